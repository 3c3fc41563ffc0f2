#pragma once

// "Print Preview": the pages of a rich-text document as the printer will print them, with page
// paging, printer setup, printing and a zoom box. One instance serves the whole run
// (frmPreview()); callers hand it the document and show it modally.

#include <QDialog>
#include <QPointer>
#include <QTextDocument>

#include <memory>

class QComboBox;
class QLabel;
class QPrintPreviewWidget;
class QPrinter;
class QPushButton;

class TfrmPreview : public QDialog
{
    Q_OBJECT
public:
    // The printer is the one the pages are laid out for and printed on; null: one of its own.
    explicit TfrmPreview(QPrinter* printer = nullptr, QWidget* parent = nullptr);
    ~TfrmPreview() override;

    // The document to preview (not owned); its pages are laid out again at once.
    void SetDocument(QTextDocument* document);
    QTextDocument* Document() const { return FDocument; }
    QPrinter* Printer() const { return FPrinter; }

    // The zoom box's rule: "Page width", "Full page", or a percentage of 10 to 500 with or
    // without "%"; anything else shows the "Scale" error and leaves the zoom as it was.
    void ApplyZoomText();
    // The page label: "<current> of <count>".
    void UpdatePageLabel();

    QPrintPreviewWidget* Preview;
    QLabel* PageL;
    QPushButton* FirstBtn;
    QPushButton* PriorBtn;
    QPushButton* NextBtn;
    QPushButton* LastBtn;
    QPushButton* SetupBtn;
    QPushButton* PrintBtn;
    QComboBox* ZoomBox;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void GoToPage(int page);
    void PreviewChanged();
    void ShowZoom();
    void SetupBtnClick();
    void PrintBtnClick();

    std::unique_ptr<QPrinter> FOwnPrinter;
    QPrinter* FPrinter;
    QPointer<QTextDocument> FDocument;
    int FShownZoom = -1;
};

// The program's one preview, created on first use.
TfrmPreview* frmPreview();
