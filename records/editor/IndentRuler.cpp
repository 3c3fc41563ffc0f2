#include "records/editor/IndentRuler.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPolygon>
#include <QTextBlockFormat>
#include <QTextCursor>
#include <QTextEdit>

#include <algorithm>

namespace {

// Points to pixels and back, as the editor measures its ruler.
constexpr double PixelsPerPoint = 1.3333333333333333334;

double Points(double pixels)
{
    return pixels * 0.75;
}

int PointsToRuler(double points)
{
    return int(points * PixelsPerPoint);
}

int RulerToPoints(double pixels)
{
    return int(pixels / PixelsPerPoint);
}

} // namespace

TRulerMarks RulerMarks(const TRulerIndents& indents, int width)
{
    // The first line stands at the margin plus its own offset; the other lines at the margin.
    const double first = Points(indents.LeftMargin + indents.TextIndent);
    const double left = Points(indents.LeftMargin) - first;
    TRulerMarks m;
    m.First = PointsToRuler(first) + 2;
    m.Left = PointsToRuler(left + first) + 2;
    m.Right = width - (PointsToRuler(Points(indents.RightMargin)) + 6) - 6;
    return m;
}

TRulerIndents RulerIndents(const TRulerMarks& marks, int width, int halfMarker)
{
    const int first = std::max(0, RulerToPoints(marks.First + halfMarker - 6));
    const int left = std::max(-first, RulerToPoints(marks.Left + halfMarker - 6) - first);
    const int right = std::max(0, RulerToPoints(width + halfMarker - marks.Right - 2) - 12);
    TRulerIndents indents;
    indents.LeftMargin = (first + left) * PixelsPerPoint;
    indents.TextIndent = -left * PixelsPerPoint;
    indents.RightMargin = right * PixelsPerPoint;
    return indents;
}

TIndentRuler::TIndentRuler(QTextEdit* edit, QWidget* parent) : QWidget(parent), FEdit(edit)
{
    setObjectName(QStringLiteral("Ruler"));
    setMouseTracking(false);
    connect(edit, &QTextEdit::cursorPositionChanged, this, &TIndentRuler::ShowParagraph);
    ShowParagraph();
}

QSize TIndentRuler::sizeHint() const
{
    return {200, 22};
}

int& TIndentRuler::MarkerAt(int marker)
{
    return marker == 0 ? FMarks.First : marker == 1 ? FMarks.Left : FMarks.Right;
}

void TIndentRuler::ShowParagraph()
{
    const QTextBlockFormat f = FEdit->textCursor().blockFormat();
    FMarks = RulerMarks({f.leftMargin(), f.textIndent(), f.rightMargin()}, width());
    update();
}

void TIndentRuler::DropMarker(int marker, int x)
{
    MarkerAt(marker) = std::clamp(x, 0, std::max(0, width() - MarkerWidth));
    const TRulerIndents indents = RulerIndents(FMarks, width(), MarkerWidth / 2);
    if (!FEdit->isReadOnly()) {
        // A marker sets only what it stands for: the left ones the first line and the others,
        // the right one the right edge.
        QTextBlockFormat f;
        if (marker == 2) {
            f.setRightMargin(indents.RightMargin);
        } else {
            f.setLeftMargin(indents.LeftMargin);
            f.setTextIndent(indents.TextIndent);
        }
        FEdit->textCursor().mergeBlockFormat(f);
    }
    ShowParagraph();
}

void TIndentRuler::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    ShowParagraph();
}

void TIndentRuler::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), palette().base());
    p.setPen(palette().mid().color());
    // A tick every quarter centimetre (about 9.45 pixels), longer every centimetre.
    for (int i = 0; 6 + i * 9.45 < width(); ++i) {
        const int x = 6 + int(i * 9.45);
        p.drawLine(x, height() - (i % 4 == 0 ? 8 : 4), x, height() - 1);
    }
    p.setPen(palette().text().color());
    p.setBrush(palette().button());
    const int h = height();
    const auto down = [&](int x) { // the first line's marker, pointing down, at the top
        p.drawPolygon(QPolygon({QPoint(x, 0), QPoint(x + MarkerWidth - 1, 0),
                                QPoint(x + MarkerWidth / 2, h / 2 - 1)}));
    };
    const auto up = [&](int x) { // the other markers, pointing up, at the bottom
        p.drawPolygon(QPolygon({QPoint(x + MarkerWidth / 2, h / 2), QPoint(x, h - 1),
                                QPoint(x + MarkerWidth - 1, h - 1)}));
    };
    down(FMarks.First);
    up(FMarks.Left);
    up(FMarks.Right);
}

void TIndentRuler::mousePressEvent(QMouseEvent* event)
{
    const int x = event->position().toPoint().x();
    const bool top = event->position().y() < height() / 2;
    FDragged = -1;
    // The first line's marker hangs from the top; the others stand on the bottom.
    const int candidates[] = {top ? 0 : 1, 2};
    for (int marker : candidates)
        if (x >= MarkerAt(marker) && x < MarkerAt(marker) + MarkerWidth) {
            FDragged = marker;
            break;
        }
}

void TIndentRuler::mouseMoveEvent(QMouseEvent* event)
{
    if (FDragged < 0)
        return;
    // Grabbed at its centre.
    MarkerAt(FDragged) = event->position().toPoint().x() - MarkerWidth / 2;
    update();
}

void TIndentRuler::mouseReleaseEvent(QMouseEvent* event)
{
    if (FDragged < 0)
        return;
    const int marker = FDragged;
    FDragged = -1;
    DropMarker(marker, event->position().toPoint().x() - MarkerWidth / 2);
}
