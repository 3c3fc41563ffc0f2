#pragma once

// The ruler over the RTF document editor: three markers show the indents of the paragraph under
// the caret (the first line, the other lines, the right edge) and, dragged, set them for the
// selected paragraphs. Positions follow the editor's own rule: indents in points, pixels at
// 4/3 of a point, truncated; the text area keeps 6 pixels on either side.

#include <QWidget>

class QTextEdit;

// The paragraph's indents as the document keeps them (QTextBlockFormat, in pixels): the margin of
// every line but the first, the first line's own offset from it, and the right margin.
struct TRulerIndents
{
    double LeftMargin = 0;
    double TextIndent = 0;
    double RightMargin = 0;
};

// The markers' left edges on a ruler `width` pixels wide.
struct TRulerMarks
{
    int First = 0;
    int Left = 0;
    int Right = 0;
};

TRulerMarks RulerMarks(const TRulerIndents& indents, int width);
// The indents the markers give back when released (each grabbed at its centre, `halfMarker`
// pixels from its left edge); none below 0.
TRulerIndents RulerIndents(const TRulerMarks& marks, int width, int halfMarker);

class TIndentRuler : public QWidget
{
    Q_OBJECT
public:
    explicit TIndentRuler(QTextEdit* edit, QWidget* parent = nullptr);

    static constexpr int MarkerWidth = 9;
    TRulerMarks Marks() const { return FMarks; }
    // Shows the indents of the paragraph under the caret.
    void ShowParagraph();
    // Moves marker 0 (first line), 1 (other lines) or 2 (right edge) to `x` and sets the
    // paragraphs' indents from the markers, as a drag released there does.
    void DropMarker(int marker, int x);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    int& MarkerAt(int marker);
    QTextEdit* FEdit;
    TRulerMarks FMarks;
    int FDragged = -1;
};
