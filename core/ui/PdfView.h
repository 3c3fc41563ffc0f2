#pragma once

// Showing a PDF from a database BLOB or a file in a viewer placed on a panel, printing it, and
// taking the text of a page.
//
// PDFs come from outside (laboratories, scanners, other installations), and the cost of a page
// cannot be told from the size of its file: patterns, glyph procedures, forms and filters can keep
// the PDF library busy for minutes, or take all the memory it can get. So the library never sees
// a PDF inside the program: the helper "karvelin-pdfprobe" beside the program loads it, renders
// its pages as pictures at the size asked and reads their text, under a time limit per page and a
// memory limit, and the window shows what came back. Nothing here waits for the helper: the window
// goes on while it works, a page not rendered in time is said in its place, and the other pages
// and the next PDF are shown as usual.

#include <QAbstractScrollArea>
#include <QByteArray>
#include <QHash>
#include <QImage>
#include <QList>
#include <QPointer>
#include <QSet>
#include <QSizeF>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <deque>
#include <functional>
#include <optional>

class QLabel;
class QProcess;
class QTextEdit;
class QTimer;

// Zoom of a PDF shown from the database, in per cent.
constexpr int PdfBlobZoom = 50;
// A document of more pages is shown one page at a time: laying out every page of a document of
// a hundred thousand pages would hold the window for many seconds.
constexpr int MaxPagesLaidOutTogether = 500;

// The time limit of loading a PDF in the helper, in milliseconds (5 s).
int PdfLoadTimeLimit();
void SetPdfLoadTimeLimit(int milliseconds);
// The time limit of rendering one page or reading its text: three times the load limit, far more
// than an ordinary page takes on a busy computer. Past it the helper is stopped and the page is
// said not to be shown; the helper is started again for the other pages.
int PdfPageTimeLimit();
// Sets the page limit apart from the load limit; 0 puts back three times the load limit.
void SetPdfPageTimeLimit(int milliseconds);
// The memory the helper may take (its address space), in megabytes (1024). A page that needs more
// is not shown either.
int PdfMemoryLimit();
void SetPdfMemoryLimit(int megabytes);
// The helper run in place of karvelin-pdfprobe (empty: that one).
void SetPdfProbeProgram(const QString& program);
// The helper that is run: karvelin-pdfprobe beside the program (or in the build tree), unless
// another was set; empty when there is none.
QString PdfProbeProgram();

// What the panel says in place of a PDF that cannot be shown at all.
extern const QString PdfCannotBeShownText;
// What the viewer says in place of a page (from 1) that was not rendered within its limits.
QString PdfPageNotShownText(int page);

// A PDF as the helper holds it. Loading, pictures and text all come back later, by the signals.
class TPdfDocument : public QObject
{
    Q_OBJECT
public:
    enum class TStatus {
        Null,          // nothing loaded
        Loading,       // the helper is loading it
        Ready,         // its pages are known
        NotPdf,        // not a PDF, or one without pages
        CannotBeShown, // not loaded in time, beyond the memory, or a page larger than a page can
                       // be shown with (PdfTextSize.h); also when the helper is missing
    };

    explicit TPdfDocument(QObject* parent = nullptr);
    ~TPdfDocument() override;

    // Starts loading the bytes in a new helper (the one of the document before is stopped).
    void Load(const QByteArray& bytes);
    void Close();

    TStatus Status() const { return FStatus; }
    int PageCount() const { return FPageCount; }
    // The size of a page (from 0) in points; empty for no such page. Of a document longer than
    // MaxPagesLaidOutTogether the pages beyond those are taken to be as large as the last of them.
    QSizeF PagePointSize(int page) const
    {
        return page < 0 || page >= FPageCount ? QSizeF()
                                              : FPageSizes.value(page, FPageSizes.last());
    }
    const QByteArray& Bytes() const { return FBytes; }
    // Changes at every load and close: what was asked of the document before is dropped.
    quint64 Generation() const { return FGeneration; }

    // Asks for the picture of a page (from 0) of that size (turned by the rotation, clockwise),
    // answered by PageRendered or PageNotRendered. The latest requests come first; of many asked
    // while scrolling only the latest few are kept, unless `keep` (printing) says otherwise.
    void RequestPage(int page, const QSize& size, int rotation, bool keep = false);
    // Asks for the text of a page (from 0), answered by TextRead.
    void RequestText(int page);
    // The text lines of a page as the helper read them; empty when not read (yet), and an empty
    // list when it could not be read.
    std::optional<QStringList> PageText(int page) const;
    // A page the helper did not render within its limits: it is not asked for again.
    bool PageNotShown(int page) const { return FNotShown.contains(page); }
    QList<int> PagesNotShown() const;

Q_SIGNALS:
    void StatusChanged();
    void PageRendered(int page, int rotation, const QImage& image);
    void PageNotRendered(int page);
    void TextRead(int page);

private:
    struct TRequest
    {
        bool Text = false;
        int Page = 0;
        QSize Size;
        int Rotation = 0;
        bool Keep = false;
    };
    void SetStatus(TStatus status);
    void StartHelper();
    void StopHelper();
    void Pump();
    void ReadOutput();
    bool ReadHead();
    bool ReadAnswer();
    void HelperEnded();
    void TimedOut();
    // The helper stopped (ended, or was stopped by the clock): the load ends with `loadFailure`,
    // or the page asked is said not to be shown, and the rest goes on.
    void GiveUpHelper(TStatus loadFailure);
    void Failed(const TRequest& request);

    TStatus FStatus = TStatus::Null;
    QByteArray FBytes;
    quint64 FGeneration = 0;
    int FPageCount = 0;
    QList<QSizeF> FPageSizes;
    QProcess* FHelper = nullptr;
    QTimer* FClock = nullptr;
    QByteArray FOut;
    bool FServing = false; // the helper has loaded the document and takes requests
    bool FEnding = false;  // the helper has ended: what it wrote is read, nothing more asked
    std::deque<TRequest> FQueue;
    std::optional<TRequest> FAsked; // the request the helper works on
    QHash<int, QStringList> FTexts;
    QSet<int> FNotShown;
};

// The pages of a document as the helper renders them, one under the other (or one at a time for
// a document of more than MaxPagesLaidOutTogether pages). Pages not rendered within their limits
// are said in their place and in a line above the pages.
class TPdfPageView : public QAbstractScrollArea
{
    Q_OBJECT
public:
    enum class TZoomMode { Custom, FitToWidth, FitInView };
    enum class TPageMode { SinglePage, MultiPage };

    explicit TPdfPageView(TPdfDocument* document, QWidget* parent = nullptr);
    ~TPdfPageView() override;

    TPdfDocument* Document() const { return FDocument; }
    TZoomMode ZoomMode() const { return FZoomMode; }
    void SetZoomMode(TZoomMode mode);
    // The zoom of one's own, 1 being the page at its size on the screen.
    double ZoomFactor() const { return FZoomFactor; }
    void SetZoomFactor(double factor);
    // The zoom the pages are laid out with: the fitted one while a page is fitted.
    double AppliedZoom() const { return FApplied; }
    TPageMode PageMode() const { return FPageMode; }
    int Rotation() const { return FRotation; } // 0, 90, 180 or 270 degrees, clockwise
    void SetRotation(int degrees);
    int CurrentPage() const { return FCurrent; } // from 0
    void GoToPage(int page);
    QMargins DocumentMargins() const { return QMargins(6, 6, 6, 6); }
    int PageSpacing() const { return 3; }
    // The line above the pages that names the pages not shown (hidden while there are none).
    QLabel* Notice() const { return FNotice; }
    // Whether the page (from 0) is shown as rendered at the present zoom and rotation.
    bool PageShown(int page) const;
    // Where a page (from 0) is laid out, in the document's pixels (the view scrolls over them);
    // empty for a page not laid out.
    QRect PageRect(int page) const;

Q_SIGNALS:
    void CurrentPageChanged(int page);
    // The pages were laid out anew (a load, a zoom, a fit to a new size, a rotation).
    void LaidOut();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;

private:
    struct TPicture
    {
        QImage Image;
        int Rotation = 0;
    };
    void DocumentChanged();
    void Relayout();
    QSizeF PageSize(int page, double zoom) const; // in pixels, turned
    QSize WantedSize(int page) const;             // of its picture
    QList<int> VisiblePages() const;
    void UpdateNotice();
    void PageArrived(int page, int rotation, const QImage& image);
    void SetCurrent(int page);

    TPdfDocument* FDocument;
    QLabel* FNotice;
    TZoomMode FZoomMode = TZoomMode::Custom;
    TPageMode FPageMode = TPageMode::MultiPage;
    double FZoomFactor = 1;
    double FApplied = 1;
    int FRotation = 0;
    int FCurrent = 0;
    bool FScrolling = false;
    QList<int> FTops;      // the top of every page laid out
    QList<QSize> FSizes;   // its size
    int FWidth = 0;        // of the laid-out document
    int FHeight = 0;
    QHash<int, TPicture> FPictures;
};

// Loads the BLOB in the helper and shows it in a new viewer filling the panel (the viewer shown
// there before is freed), at zoom 50 on page 1. True when it is being loaded: the viewer shows
// the pages when they come, and when the PDF turns out not to be one that can be shown the viewer
// is freed and the panel says PdfCannotBeShownText. An empty BLOB, or bytes that do not begin as
// a PDF, return false at once and leave the viewer shown before.
bool ShowPdfFromBlob(const QByteArray& blob, TPdfDocument* document,
                     QPointer<TPdfPageView>& viewer, QWidget* panel);
// The same from a file, at the viewer's own zoom. A missing file says so (with a hint to check
// the storage folder of the settings) and returns false. The file is read once: the bytes the
// helper loads are the bytes shown, whatever becomes of the file meanwhile.
bool ShowPdfFile(const QString& fileName, TPdfDocument* document, QPointer<TPdfPageView>& viewer,
                 QWidget* panel);

// "Файл ... не найден. Проверьте путь ...": a stored file missing from the documents folder.
QString MissingStoredFileMessage(const QString& fileName);

// Calls `done` with the text lines of a page (1 is the first) once the helper has read them
// (at once when it has): an empty list when there is no document or no such page, or its text
// could not be read.
// Nothing is called when the document is loaded anew, closed or freed first, or `context` is
// freed.
void WithPdfPageText(TPdfDocument* document, int page, QObject* context,
                     const std::function<void(const QStringList&)>& done);
// Appends the lines of page 1 to the editor when they come; errors are ignored.
void PdfTextToRichEdit(QTextEdit* edit, TPdfDocument* document);

// Prints a document that is shown, through the printer set-up of the print object, page by page
// fitted to the paper, under the title; each page is rendered by the helper as it is printed (a
// page it could not render is printed with PdfPageNotShownText). True when printing began; it
// goes on while the window does.
bool PrintPdf(TPdfDocument* document, const QString& title);
// Whether the document is being printed.
bool PdfPrinting(const TPdfDocument* document);

// A window that shows one PDF: the panel with the viewer and the page count below it.
class TPdfViewForm : public QWidget
{
    Q_OBJECT
public:
    explicit TPdfViewForm(QWidget* parent = nullptr);
    ~TPdfViewForm() override;

    bool ShowBlob(const QByteArray& blob);
    bool ShowFile(const QString& fileName);

    TPdfDocument* Document() const { return FDocument; }
    TPdfPageView* Viewer() const { return FViewer; }
    QWidget* Panel() const { return FPanel; }
    QLabel* Status() const { return FStatus; }

private:
    void UpdateStatus();
    TPdfDocument* FDocument;
    QWidget* FPanel;
    QPointer<TPdfPageView> FViewer;
    QLabel* FStatus;
};

// The zoom steps of the viewers' buttons, in per cent, never below 1: larger goes to the next
// multiple of 25 above the zoom, smaller to the multiple of 25 below it (60 -> 75 and 50,
// 75 -> 100 and 50); an empty zoom edit gives 25 and 1.
double PdfZoomLarger(double zoom);
double PdfZoomSmaller(double zoom);

// The controls of a PDF viewer, one bar for every window that shows a PDF: first, prior, next and
// last page, the page edit (" из " + count), zoom to actual size, page width and whole page, the
// larger and smaller zoom with the zoom edit, rotation and its reset, and the line
// "Страница %d из %d".
class TPdfControlBar : public QWidget
{
    Q_OBJECT
public:
    TPdfControlBar(TPdfDocument* document, QWidget* parent = nullptr);
    ~TPdfControlBar() override;

    // The viewer the bar drives (it may be replaced when another file is shown).
    void SetViewer(TPdfPageView* viewer);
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

private:
    // The zoom the viewer applies while it fits the page to its width or into its view.
    void FollowViewer();
    TPdfDocument* FDocument;
    QPointer<TPdfPageView> FViewer;
    double FZoom = PdfBlobZoom;
    int FRotation = 0;
};
