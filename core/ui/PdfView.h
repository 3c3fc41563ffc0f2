#pragma once

// Showing a PDF from a database BLOB or a file in a viewer placed on a panel, and taking the
// text of a page. None of these raise: a failure gives false (or nothing).

#include <QByteArray>
#include <QPdfView>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

class QPdfDocument;
class QTextEdit;

// Zoom of a PDF shown from the database, in per cent.
constexpr int PdfBlobZoom = 50;
// A document of more pages is shown one page at a time: laying out every page of a document of
// a hundred thousand pages would hold the window for many seconds.
constexpr int MaxPagesLaidOutTogether = 500;

// PDFs come from outside (laboratories, scanners, other installations), and a damaged one can
// keep the PDF library busy for ever. Before a PDF is shown it is loaded in a process of its own
// (the helper "karvelin-pdfprobe" beside the program), which is stopped at the time limit; the
// window keeps painting meanwhile.
enum class TPdfCheck {
    Loads,     // a PDF the viewer can take
    NotPdf,    // not a PDF, or one without pages
    TooSlow,   // still loading or reading at its time limit, a page larger than a page can be
               // shown with, or over the memory limit: it cannot be shown
    NotChecked // the helper is missing: the PDF is loaded as it is
};
TPdfCheck CheckPdfOutside(const QString& fileName, const QByteArray& bytes = {});
// The same check, taking the text of one page (from 1) in the helper as well: a page larger than
// PdfPageOperatorLimit (any page: the viewer draws whichever is shown), or whose text cannot be
// read within the memory limit and the time limits below, makes the PDF one that cannot be shown
// (TooSlow).
struct TPdfProbe
{
    TPdfCheck Check = TPdfCheck::NotChecked;
    QStringList PageText; // its lines, when it Loads
};
TPdfProbe ProbePdfOutside(const QString& fileName, const QByteArray& bytes, int page);
// The time limit of loading a PDF (and of reading a page's text that could not be measured), in
// milliseconds (5 s).
int PdfLoadTimeLimit();
// A page measured and small enough (PdfTextSize.h) has its text read within three times the load
// limit: far more than such a page takes on a busy computer, and still no long wait with the
// window's input held. Past it the helper is stopped, and the PDF cannot be shown.
int PdfTextTimeLimit();
void SetPdfLoadTimeLimit(int milliseconds);
// The memory the helper may take, in megabytes (1024); beyond it the PDF cannot be shown.
int PdfMemoryLimit();
void SetPdfMemoryLimit(int megabytes);
// The helper run in place of karvelin-pdfprobe (empty: that one).
void SetPdfProbeProgram(const QString& program);
// What the panel says in place of a PDF that cannot be shown.
extern const QString PdfCannotBeShownText;

// Loads the BLOB into the document and shows it in a new viewer filling the panel (the viewer
// shown there before is freed), at zoom 50 on page 1. An empty BLOB returns false at once and
// leaves the previous viewer; so does a BLOB that is not a PDF. One that cannot be loaded in the
// time limit returns false, the viewer freed and the panel saying PdfCannotBeShownText.
bool ShowPdfFromBlob(const QByteArray& blob, QPdfDocument* document, QPointer<QPdfView>& viewer,
                     QWidget* panel);
// The same from a file, at the viewer's own zoom. A missing file says so (with a hint to check
// the storage folder of the settings) and returns false. The file is read once: the bytes checked
// are the bytes shown, whatever becomes of the file meanwhile.
bool ShowPdfFile(const QString& fileName, QPdfDocument* document, QPointer<QPdfView>& viewer,
                 QWidget* panel);

// "Файл ... не найден. Проверьте путь ...": a stored file missing from the documents folder.
QString MissingStoredFileMessage(const QString& fileName);

// The text lines of a page (1 is the first); empty when no document is loaded or no such page.
// For a document shown by the functions above the text is the helper's, read under the same
// limits as the document; a document loaded otherwise is read here.
QStringList GetPdfPageText(QPdfDocument* document, int page);
// Appends the lines of page 1 to the editor; errors are ignored.
void PdfTextToRichEdit(QTextEdit* edit, QPdfDocument* document);

// A window that shows one PDF: the panel with the viewer and the page count below it.
class TPdfViewForm : public QWidget
{
    Q_OBJECT
public:
    explicit TPdfViewForm(QWidget* parent = nullptr);
    ~TPdfViewForm() override;

    bool ShowBlob(const QByteArray& blob);
    bool ShowFile(const QString& fileName);

    QPdfDocument* Document() const { return FDocument; }
    QPdfView* Viewer() const { return FViewer; }
    QWidget* Panel() const { return FPanel; }

private:
    void UpdateStatus();
    QPdfDocument* FDocument;
    QWidget* FPanel;
    QPointer<QPdfView> FViewer;
    class QLabel* FStatus;
};

// The zoom steps of the viewers' buttons, in per cent, never below 1: larger goes to the next
// multiple of 25 above the zoom, smaller to the multiple of 25 below it (60 -> 75 and 50,
// 75 -> 100 and 50); an empty zoom edit gives 25 and 1.
double PdfZoomLarger(double zoom);
double PdfZoomSmaller(double zoom);

// The controls of a PDF viewer, one bar for every window that shows a PDF: first, prior, next and
// last page, the page edit (" из " + count), zoom to actual size, page width and whole page, the
// larger and smaller zoom with the zoom edit, rotation and its reset (a rotated page is shown as a
// rendered picture), and the line "Страница %d из %d".
class TPdfControlBar : public QWidget
{
    Q_OBJECT
public:
    TPdfControlBar(QPdfDocument* document, QWidget* parent = nullptr);
    ~TPdfControlBar() override;

    // The viewer the bar drives (it may be replaced when another file is shown).
    void SetViewer(QPdfView* viewer);
    // Refreshes the buttons after a document was loaded.
    void Update();

    double Zoom() const { return FZoom; } // per cent, the one applied (fitted pages too)
    void SetZoom(double zoom);
    int Page() const; // from 1
    void GoToPage(int page);
    int Rotation() const { return FRotation; }
    void Rotate();
    void ResetRotation();

    class QToolButton* FirstBtn;
    class QToolButton* PriorBtn;
    class QToolButton* NextBtn;
    class QToolButton* LastBtn;
    class QLineEdit* PageE;
    class QLabel* PagesL;
    class QToolButton* ActualBtn;
    class QToolButton* FitWidthBtn;
    class QToolButton* FitPageBtn;
    class QToolButton* LargerBtn;
    class QToolButton* SmallerBtn;
    class QLineEdit* ZoomE;
    class QToolButton* RotateBtn;
    class QToolButton* ResetRotBtn;
    // Pressed, the viewer takes no input ("Деактивировать"); released, it does ("Активировать").
    class QToolButton* ActiveBtn;
    class QLabel* StatusL;
    // The rotated page, rendered.
    class QLabel* RotatedL;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void ShowRotated();
    // The zoom the viewer applies while it fits the page to its width or into its view.
    void FitZoom();
    QPdfDocument* FDocument;
    QPointer<QPdfView> FViewer;
    double FZoom = PdfBlobZoom;
    int FRotation = 0;
};
