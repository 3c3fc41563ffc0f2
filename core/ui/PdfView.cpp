/*
 * Shows PDF documents that a separate helper process loads and draws, so a broken or heavy file
 * stops the helper and not the window. TPdfDocument writes the bytes to the helper, then sends it
 * one request line at a time from a queue, and tells of pictures, texts and failures by signals.
 * TPdfPageView lays the pages out and asks for pictures while it paints; the control bar steers
 * that view. Text reading and printing use the same document and queue. Requests count only once
 * the status is Ready, and a new load or a close raises the generation, by which slower users see
 * that their document is gone.
 */
#include "core/ui/PdfView.h"

#include "core/report/PrintLib.h"
#include "core/ui/Dialogs.h"

#include <QBoxLayout>
#include <QCoreApplication>
#include <QDir>
#include <QDoubleValidator>
#include <QEvent>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QIcon>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPaintEvent>
#include <QPainter>
#include <QPrinter>
#include <QProcess>
#include <QRegularExpression>
#include <QScrollBar>
#include <QTextEdit>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <sys/resource.h>

#include <algorithm>
#include <cmath>
#include <csignal>
#include <cstring>
#include <utility>

const QString PdfCannotBeShownText =
    QStringLiteral("Файл PDF не может быть показан: он поврежден или слишком сложен.");

// Takes the page as people count it, from 1. The document and the viewer count from 0, so callers
// here add 1 to their index.
QString PdfPageNotShownText(int page)
{
    return QStringLiteral("Страница %1 не показана: она слишком сложна или не подготовлена "
                          "вовремя.")
        .arg(page);
}

namespace {

// Milliseconds for loading the document. The reference to a local static lets the getter and the
// setter below share one value.
int& TimeLimit()
{
    static int milliseconds = 5000;
    return milliseconds;
}

// Megabytes of address space for the helper. StartHelper reads it, so a changed limit holds from
// the next start and not for a helper already running.
int& MemoryLimit()
{
    static int megabytes = 1024;
    return megabytes;
}

QString& ProbeProgramSet()
{
    static QString program;
    return program;
}

// No picture asked of the helper is larger than this many pixels: a page zoomed beyond it is
// drawn from a smaller picture.
constexpr qint64 PicturePixelLimit = 16LL * 1024 * 1024;
// Pictures asked while scrolling and not yet rendered: the latest few are kept.
constexpr size_t QueuedPictureLimit = 8;
// Pictures a viewer keeps of pages out of its view.
constexpr int KeptPictureLimit = 24;

// The two-character break stands first in the pattern, so "a\r\nb" gives two lines; with "\r"
// first it would give three. An empty text gives a list of one empty line, which stays distinct
// from the empty list kept for a text that could not be read.
QStringList LinesOf(const QString& text)
{
    static const QRegularExpression lineBreak(QStringLiteral("\r\n|\r|\n"));
    return text.split(lineBreak);
}

} // namespace

int PdfLoadTimeLimit()
{
    return TimeLimit();
}

void SetPdfLoadTimeLimit(int milliseconds)
{
    TimeLimit() = milliseconds;
}

namespace {
int& PageTimeLimit()
{
    static int milliseconds = 0; // three times the load limit
    return milliseconds;
}
} // namespace

// With no page limit set (zero or less) it follows the load limit, later changes of that included:
// 5000 ms for loading gives 15000 ms for a page.
int PdfPageTimeLimit()
{
    return PageTimeLimit() > 0 ? PageTimeLimit() : 3 * TimeLimit();
}

void SetPdfPageTimeLimit(int milliseconds)
{
    PageTimeLimit() = milliseconds;
}

int PdfMemoryLimit()
{
    return MemoryLimit();
}

void SetPdfMemoryLimit(int megabytes)
{
    MemoryLimit() = megabytes;
}

void SetPdfProbeProgram(const QString& program)
{
    ProbeProgramSet() = program;
}

// Looks in a fixed order: the path set by the program, returned without a check, then the helper
// beside the executable, then the one named at build time. An empty answer makes StartHelper end
// in CannotBeShown.
QString PdfProbeProgram()
{
    if (!ProbeProgramSet().isEmpty())
        return ProbeProgramSet();
    const QString beside =
        QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("karvelin-pdfprobe"));
    if (QFileInfo(beside).isExecutable())
        return beside;
#ifdef KARVELIN_PDF_PROBE
    const QString built = QStringLiteral(KARVELIN_PDF_PROBE);
    if (QFileInfo(built).isExecutable())
        return built;
#endif
    return {};
}

// --- the document in the helper ------------------------------------------------------------------

TPdfDocument::TPdfDocument(QObject* parent) : QObject(parent)
{
    FClock = new QTimer(this);
    FClock->setSingleShot(true);
    connect(FClock, &QTimer::timeout, this, &TPdfDocument::TimedOut);
}

TPdfDocument::~TPdfDocument()
{
    StopHelper();
}

// Repeating the present status sends no signal. A helper restarted behind a document that is Ready
// therefore goes unnoticed by the listeners.
void TPdfDocument::SetStatus(TStatus status)
{
    if (FStatus == status)
        return;
    FStatus = status;
    Q_EMIT StatusChanged();
}

// Begins from nothing: the old helper goes first, so that no late output of it lands in the new
// document's state. The bytes are kept after the load because a helper that fails on a page is
// replaced by one that needs them again.
void TPdfDocument::Load(const QByteArray& bytes)
{
    StopHelper();
    // Texts still awaited and a running print job compare this number with the one they began
    // with, and so don't mistake the new document for theirs.
    ++FGeneration;
    FBytes = bytes;
    FPageSizes.clear();
    FPageCount = 0;
    FTexts.clear();
    FNotShown.clear();
    FQueue.clear();
    // Set without a signal, so that the next line does send one even when the former document was
    // itself still loading.
    FStatus = TStatus::Null;
    SetStatus(TStatus::Loading);
    StartHelper();
}

void TPdfDocument::Close()
{
    StopHelper();
    ++FGeneration;
    FBytes.clear();
    FPageSizes.clear();
    FPageCount = 0;
    FTexts.clear();
    FNotShown.clear();
    FQueue.clear();
    SetStatus(TStatus::Null);
}

// Sorted, because the viewer's notice names just the first five and these should be the lowest
// page numbers.
QList<int> TPdfDocument::PagesNotShown() const
{
    QList<int> pages(FNotShown.begin(), FNotShown.end());
    std::sort(pages.begin(), pages.end());
    return pages;
}

// Empty optional: not read yet. An empty list inside it: the reading failed, and asking again is
// of no use.
std::optional<QStringList> TPdfDocument::PageText(int page) const
{
    const auto found = FTexts.constFind(page);
    if (found == FTexts.constEnd())
        return std::nullopt;
    return *found;
}

// Lets go of the helper and of the request under way, but leaves the queue, the bytes and the
// status alone: the callers decide what becomes of those.
void TPdfDocument::StopHelper()
{
    FClock->stop();
    FServing = false;
    FAsked.reset();
    FOut.clear();
    if (!FHelper)
        return;
    QProcess* helper = FHelper;
    FHelper = nullptr;
    // Cut off before the kill, so the end of a helper let go on purpose does not come back through
    // HelperEnded and get taken for a failure of its successor.
    helper->disconnect(this);
    // Killed, it ends at once; it is reaped when it has, without the window waiting for it.
    if (helper->state() != QProcess::NotRunning) {
        connect(helper, &QProcess::finished, helper, &QObject::deleteLater);
        helper->kill();
        helper->setParent(nullptr); // outlives the document until it has ended
    } else {
        helper->deleteLater();
    }
}

// Serves the first load and a restart after a failed page alike. On a restart the status stays
// Ready and the queue waits until ReadHead has seen the new helper's head.
void TPdfDocument::StartHelper()
{
    const QString program = PdfProbeProgram();
    if (program.isEmpty()) {
        qWarning("karvelin-pdfprobe not found: PDFs cannot be shown");
        FQueue.clear();
        SetStatus(TStatus::CannotBeShown);
        return;
    }
    // A helper stopped while the document or a request was still being written to it must not
    // take the program with it: a write to its closed pipe fails instead of ending the program
    // (said again at every start: other libraries set the signal's handling back and forth).
    std::signal(SIGPIPE, SIG_IGN);
    FHelper = new QProcess(this);
    FHelper->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // The memory limit is set in the helper's process before it runs anything of its own.
    const rlim_t bytes = rlim_t(PdfMemoryLimit()) * 1024 * 1024;
    // Runs in the child between fork and exec, so it makes one plain system call and carries its
    // number by copy. The cast to rlim_t comes before the multiplication: 1024 megabytes are
    // 1073741824 bytes, and a few times that would no longer fit an int.
    FHelper->setChildProcessModifier([bytes] {
        // The soft and the hard limit are equal, so the helper has no room to raise its own limit
        // later.
        const rlimit limit{bytes, bytes};
        setrlimit(RLIMIT_AS, &limit);
    });
    connect(FHelper, &QProcess::readyReadStandardOutput, this, &TPdfDocument::ReadOutput);
    connect(FHelper, &QProcess::finished, this, &TPdfDocument::HelperEnded);
    // A program that could not be started sends no finished signal, so its end is handled from
    // here. After a crash finished does come, and handling that error here too would count the end
    // twice.
    connect(FHelper, &QProcess::errorOccurred, this, [this](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart)
            HelperEnded();
    });
    FServing = false;
    FOut.clear();
    // Measures the whole load, from the start of the process to a complete head; ReadHead stops
    // it. The same clock times the single requests afterwards.
    FClock->start(PdfLoadTimeLimit());
    FHelper->start(program, {});
    // The document goes to the helper as it reads it; the window does not wait for that.
    FHelper->write(QByteArray::number(FBytes.size()) + '\n');
    // The size goes ahead in decimal on a line of its own, because the channel stays open for
    // requests and its closing can't mark the document's end.
    FHelper->write(FBytes);
}

// Output comes in pieces of whatever length, so it gathers in FOut. The two readers below take
// from it when a whole head or answer is there, and otherwise leave it as it is for the next call.
void TPdfDocument::ReadOutput()
{
    if (!FHelper)
        return;
    FOut += FHelper->readAllStandardOutput();
    if (!FServing) {
        if (!ReadHead())
            return;
    }
    // ReadAnswer may send the next request itself, so the condition is looked at afresh each time.
    // A slot that closes the document clears FAsked, and that ends the loop too.
    while (FAsked && ReadAnswer()) {
    }
}

// Takes the helper's first message. With "pages 10 3" there are 10 pages and three lines of width
// and height follow. False means either that the head is not complete yet or that it was refused.
bool TPdfDocument::ReadHead()
{
    // "pages N S", then a line for each of the first S pages.
    const qsizetype firstEnd = FOut.indexOf('\n');
    if (firstEnd < 0)
        return false;
    const QList<QByteArray> first = FOut.left(firstEnd).split(' ');
    // A wrong word or a wrong number of words gives -1 and an unreadable number gives 0; the check
    // below refuses both in the same way.
    const int count = first.size() == 3 && first[0] == "pages" ? first[1].toInt() : -1;
    const int sized = first.value(2).toInt();
    if (count <= 0 || sized < 1 || sized > count) {
        StopHelper();
        SetStatus(TStatus::NotPdf);
        return false;
    }
    qsizetype at = firstEnd + 1;
    // Finds the end of the last size line before anything is stored or removed, so a head cut off
    // in the middle is read again from its beginning when more arrives.
    for (int lines = 0; lines < sized; ++lines) {
        const qsizetype end = FOut.indexOf('\n', at);
        if (end < 0)
            return false;
        at = end + 1;
    }
    // A restarted helper sends its head again while the status is Ready. The sizes are already
    // known then, and adding them once more would double the list.
    if (FStatus == TStatus::Loading) {
        FPageCount = count;
        // The 2 taken off leaves out the last line break, which would make an extra empty entry.
        // For "pages 2 2" with two lines "595 842", firstEnd is 9 and at is 26, so 15 characters
        // remain: both lines and the break between them.
        const QList<QByteArray> sizes = FOut.mid(firstEnd + 1, at - firstEnd - 2).split('\n');
        for (const QByteArray& line : sizes) {
            const QList<QByteArray> wh = line.split(' ');
            FPageSizes << QSizeF(wh.value(0).toDouble(), wh.value(1).toDouble());
        }
    }
    FOut.remove(0, at);
    FClock->stop();
    // Comes before the status signal, because its listeners may ask for pages at once and Pump
    // sends nothing while this is false. The Pump after it is for a restart, where no signal goes
    // out but requests are waiting.
    FServing = true;
    SetStatus(TStatus::Ready);
    Pump();
    return true;
}

// Takes one answer: a header line, then as many bytes as it announces. False leaves FOut untouched
// until the rest has come; true means that an answer was used up, a good one or a failed one.
bool TPdfDocument::ReadAnswer()
{
    const qsizetype end = FOut.indexOf('\n');
    if (end < 0)
        return false;
    const QList<QByteArray> words = FOut.left(end).split(' ');
    // A copy, since FAsked is emptied before the outcome is told and Failed still needs to know
    // what was asked.
    const TRequest asked = *FAsked;
    const int page = words.value(1).toInt();
    if (words.value(0) == "image" && words.size() == 4) {
        const int width = words[2].toInt(), height = words[3].toInt();
        // Four bytes a pixel without padding: "image 0 800 600" is followed by 1920000 bytes. The
        // cast comes first so that the product is not worked out in int.
        const qsizetype length = qsizetype(width) * height * 4;
        if (FOut.size() - end - 1 < length)
            return false;
        QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
        if (!image.isNull())
            for (int y = 0; y < height; ++y)
                std::memcpy(image.scanLine(y), FOut.constData() + end + 1 + qsizetype(y) * width * 4,
                            size_t(width) * 4);
        // The answer is removed and the request closed before any signal goes out: a slot may ask
        // for the next page or load another document, and must find the state ready for that.
        FOut.remove(0, end + 1 + length);
        FClock->stop();
        FAsked.reset();
        // An image that could not be made, by a size of zero or for want of memory, and an answer
        // for another page both count as a failure of the page that was asked.
        if (image.isNull() || page != asked.Page)
            Failed(asked);
        else
            Q_EMIT PageRendered(page, asked.Rotation, image);
    } else if (words.value(0) == "text" && words.size() == 3) {
        // The length is in bytes of UTF-8, not in characters, so the bytes are cut out first and
        // decoded afterwards.
        const qsizetype length = words[2].toLongLong();
        if (FOut.size() - end - 1 < length)
            return false;
        FTexts.insert(page, LinesOf(QString::fromUtf8(FOut.mid(end + 1, length))));
        FOut.remove(0, end + 1 + length);
        FClock->stop();
        FAsked.reset();
        Q_EMIT TextRead(page);
    } else {
        // A header of any other form takes just its own line and fails the request. The helper
        // stays in service for the next one.
        FOut.remove(0, end + 1);
        FClock->stop();
        FAsked.reset();
        Failed(asked);
    }
    // A slot may already have sent the next request, in which case this does nothing.
    Pump();
    return true;
}

// Remembers the failure, so that the same thing is not tried again before the next load. A text is
// stored as an empty list; a page whose picture failed is barred at every size, also for printing.
void TPdfDocument::Failed(const TRequest& request)
{
    if (request.Text) {
        FTexts.insert(request.Page, QStringList());
        Q_EMIT TextRead(request.Page);
    } else {
        FNotShown.insert(request.Page);
        // Every other picture asked of this page is dropped with it.
        std::erase_if(FQueue, [&](const TRequest& r) { return !r.Text && r.Page == request.Page; });
        Q_EMIT PageNotRendered(request.Page);
    }
}

// Reached when the process has finished or could not be started.
void TPdfDocument::HelperEnded()
{
    if (!FHelper)
        return;
    // What it wrote before it ended is read first (and nothing more is asked of it).
    FEnding = true;
    // The answer to the last request may still be waiting in the pipe. FEnding holds Pump back
    // meanwhile, which would otherwise write the next request to a process that is gone.
    ReadOutput();
    FEnding = false;
    if (!FHelper)
        return;
    // Stopped by the memory limit, broken by the document, or a document it refused.
    const int code = FHelper->exitStatus() == QProcess::NormalExit ? FHelper->exitCode() : -1;
    // Exit code 1 means that the helper did not take the bytes for a PDF; a crash was turned into
    // -1 above. The status is used only when the first load was under way.
    GiveUpHelper(code == 1 ? TStatus::NotPdf : TStatus::CannotBeShown);
}

// The clock ran out on a load or on a single request. GiveUpHelper tells the two apart by
// FServing.
void TPdfDocument::TimedOut()
{
    if (!FHelper)
        return;
    FHelper->kill(); // HelperEnded follows with the page or the load that took too long
    GiveUpHelper(TStatus::CannotBeShown);
}

// Three outcomes: a failed first load becomes the document's status; a failed restart fails what
// was queued; a failure in service costs the one request that was under way, and the rest goes on
// with a new helper.
void TPdfDocument::GiveUpHelper(TStatus loadFailure)
{
    // Both are read before StopHelper, which resets them.
    const bool loading = !FServing;
    const std::optional<TRequest> asked = FAsked;
    StopHelper();
    if (loading) {
        if (FStatus == TStatus::Loading) {
            SetStatus(loadFailure);
            return;
        }
        // Started again for more pages, it could not load the document this time: what was
        // asked is not shown.
        const std::deque<TRequest> queue = std::exchange(FQueue, {});
        // Works on a queue taken out of the member, since Failed erases from FQueue and its
        // signals may add to it. No Pump follows, so a helper that can't load is not started over
        // and over for these requests.
        for (const TRequest& r : queue)
            Failed(r);
        return;
    }
    // The lost request is failed and not put back: a page that brings the helper down would do the
    // same to each new one.
    if (asked)
        Failed(*asked);
    // Starts a new helper if something is still queued; otherwise none runs until the next
    // request.
    Pump();
}

// Asks for a picture of a page, counted from 0, at a size in pixels. The answer comes as
// PageRendered or PageNotRendered, but a request refused here gets no signal, nor does one pushed
// out of the queue later. With keep, as for printing, it is not pushed out by newer ones.
void TPdfDocument::RequestPage(int page, const QSize& size, int rotation, bool keep)
{
    if (FStatus != TStatus::Ready || page < 0 || page >= PageCount() || size.isEmpty() ||
        FNotShown.contains(page))
        return;
    const auto same = [&](const TRequest& r) {
        return !r.Text && r.Page == page && r.Size == size && r.Rotation == rotation;
    };
    if (FAsked && same(*FAsked))
        return;
    const auto queued = std::find_if(FQueue.begin(), FQueue.end(), same);
    if (queued != FQueue.end()) {
        // Once kept, a request stays so, even if a viewer asks for the same picture without keep.
        queued->Keep = queued->Keep || keep;
        if (queued == FQueue.begin())
            return;
        // Copied before the erase, which makes the iterator invalid. Asked again, the picture
        // moves to the front, because the newest wish is served first.
        const TRequest r = *queued;
        FQueue.erase(queued);
        FQueue.push_front(r);
    } else {
        // A picture of the page at another size, asked by a viewer before a zoom, is not wanted
        // any more.
        if (!keep)
            std::erase_if(FQueue, [&](const TRequest& r) {
                return !r.Text && !r.Keep && r.Page == page;
            });
        FQueue.push_front({false, page, size, rotation, keep});
    }
    size_t pictures = 0;
    // Walks from the front, the newest end, so the oldest requests go: of nine plain pictures the
    // ninth is erased. Texts and kept pictures are neither counted nor dropped. A page dropped
    // here is asked for again when the viewer paints it.
    for (auto it = FQueue.begin(); it != FQueue.end();) {
        if (!it->Text && !it->Keep && ++pictures > QueuedPictureLimit)
            it = FQueue.erase(it);
        else
            ++it;
    }
    Pump();
}

// The answer comes as TextRead and is then found by PageText. A text already stored, a failed one
// included, is not asked for again and sends no new signal.
void TPdfDocument::RequestText(int page)
{
    if (FStatus != TStatus::Ready || page < 0 || page >= PageCount() || FTexts.contains(page))
        return;
    const auto same = [&](const TRequest& r) { return r.Text && r.Page == page; };
    if ((FAsked && same(*FAsked)) || std::any_of(FQueue.begin(), FQueue.end(), same))
        return;
    FQueue.push_front({true, page, {}, 0, true});
    Pump();
}

// Sends the next request if the state allows it. One at a time is under way, which lets an answer
// be matched with FAsked and gives each request the whole time limit. It may be called after any
// change, since it does nothing when there is nothing to send.
void TPdfDocument::Pump()
{
    if (FStatus != TStatus::Ready || FAsked || FQueue.empty() || FEnding)
        return;
    if (!FHelper) {
        // Stopped after a page it did not finish: a new one loads the document again.
        StartHelper();
        return;
    }
    if (!FServing)
        return;
    const TRequest r = FQueue.front();
    FQueue.pop_front();
    FAsked = r;
    FClock->start(PdfPageTimeLimit());
    // One line a request, with pages counted from 0: "text 4", or "render 4 800 600 90" for width,
    // height and rotation.
    if (r.Text)
        FHelper->write("text " + QByteArray::number(r.Page) + '\n');
    else
        FHelper->write("render " + QByteArray::number(r.Page) + ' ' +
                       QByteArray::number(r.Size.width()) + ' ' +
                       QByteArray::number(r.Size.height()) + ' ' + QByteArray::number(r.Rotation) +
                       '\n');
}

// --- the pages -----------------------------------------------------------------------------------

TPdfPageView::TPdfPageView(TPdfDocument* document, QWidget* parent)
    : QAbstractScrollArea(parent), FDocument(document)
{
    setObjectName(QStringLiteral("PdfViewer"));
    viewport()->setBackgroundRole(QPalette::Dark);
    viewport()->setAutoFillBackground(true);
    FNotice = new QLabel(this);
    FNotice->setObjectName(QStringLiteral("PdfNoticeL"));
    FNotice->setWordWrap(true);
    FNotice->setMargin(4);
    FNotice->hide();
    verticalScrollBar()->setSingleStep(20);
    horizontalScrollBar()->setSingleStep(20);
    connect(FDocument, &TPdfDocument::StatusChanged, this, &TPdfPageView::DocumentChanged);
    connect(FDocument, &TPdfDocument::PageRendered, this, &TPdfPageView::PageArrived);
    // Pages fail for a print job too, so the page may lie outside the present layout. The notice
    // names it all the same, but a repaint is needed only for a page laid out here.
    connect(FDocument, &TPdfDocument::PageNotRendered, this, [this](int page) {
        UpdateNotice();
        if (PageRect(page).isValid())
            viewport()->update();
    });
    // The document may have been loaded before this view was made, and then no signal would tell
    // of it.
    DocumentChanged();
}

TPdfPageView::~TPdfPageView() = default;

// Pictures of the former state are useless now. The notice is set before the layout because it
// takes height from the viewport. With no pages the clamp gives page 0.
void TPdfPageView::DocumentChanged()
{
    FPictures.clear();
    if (FDocument->Status() == TPdfDocument::TStatus::Ready)
        FPageMode = FDocument->PageCount() > MaxPagesLaidOutTogether ? TPageMode::SinglePage
                                                                     : TPageMode::MultiPage;
    FCurrent = std::clamp(FCurrent, 0, std::max(FDocument->PageCount() - 1, 0));
    UpdateNotice();
    Relayout();
}

void TPdfPageView::SetZoomMode(TZoomMode mode)
{
    FZoomMode = mode;
    Relayout();
}

void TPdfPageView::SetZoomFactor(double factor)
{
    // A factor of 1 is 100 %. The lower bound keeps a zero or negative factor from giving pages
    // without a size.
    FZoomFactor = std::max(factor, 0.01);
    Relayout();
}

void TPdfPageView::SetRotation(int degrees)
{
    // Brought into 0 to 270 and down to a quarter turn: -90 becomes 270, 450 becomes 90, 100
    // becomes 90.
    FRotation = ((degrees % 360) + 360) % 360 / 90 * 90;
    Relayout();
}

QSizeF TPdfPageView::PageSize(int page, double zoom) const
{
    // 100 % is the page at its size on the screen: its points at the screen's resolution.
    const double dpi = logicalDpiX() > 0 ? logicalDpiX() : 96;
    // At 96 dpi a page 595 points wide is 595 * 96 / 72, about 793 pixels, at zoom 1.
    QSizeF size = FDocument->PagePointSize(page) * zoom * dpi / 72.0;
    if (FRotation == 90 || FRotation == 270)
        size.transpose();
    return size;
}

// Works out from scratch where the pages stand, then the scroll ranges, and brings the current
// page back to the top. Zoom, rotation, size and document changes end here. FTops and FSizes cover
// all pages, or the current one alone in single page mode.
void TPdfPageView::Relayout()
{
    FTops.clear();
    FSizes.clear();
    const int count = FDocument->Status() == TPdfDocument::TStatus::Ready
                          ? FDocument->PageCount()
                          : 0;
    // Stays in force when the zoom is custom, and also when a fit can't be worked out because the
    // page or the room has no size.
    FApplied = FZoomFactor;
    const QMargins m = DocumentMargins();
    if (count > 0 && FZoomMode != TZoomMode::Custom) {
        const QSizeF one = PageSize(FCurrent, 1);
        const QSize room = viewport()->size();
        if (one.width() > 0 && one.height() > 0) {
            // The current page decides the fit for all pages laid out. A page 600 wide with 900
            // between the margins gives 1.5; if its height allows only 0.75, fitting the whole
            // page takes the smaller number.
            double fit = (room.width() - m.left() - m.right()) / one.width();
            if (FZoomMode == TZoomMode::FitInView)
                fit = std::min(fit, (room.height() - m.top() - m.bottom()) / one.height());
            if (fit > 0)
                FApplied = fit;
        }
    }
    FWidth = 0;
    int y = m.top();
    const int first = FPageMode == TPageMode::SinglePage ? FCurrent : 0;
    const int last = FPageMode == TPageMode::SinglePage ? std::min(FCurrent + 1, count) : count;
    for (int page = first; page < last; ++page) {
        // At least one pixel each way, so that PageRect stays valid and a request for the page is
        // not refused as empty.
        const QSize size = PageSize(page, FApplied).toSize().expandedTo(QSize(1, 1));
        FTops << y;
        FSizes << size;
        y += size.height() + PageSpacing();
        FWidth = std::max(FWidth, size.width());
    }
    FWidth += m.left() + m.right();
    // The loop adds a gap after each page, and the one after the last page is taken off again.
    FHeight = y - (last > first ? PageSpacing() : 0) + m.bottom();
    const QSize room = viewport()->size();
    // Setting ranges and values calls scrollContentsBy, which would take the half-changed position
    // for the user's scrolling and choose another current page.
    FScrolling = true;
    horizontalScrollBar()->setRange(0, std::max(0, FWidth - room.width()));
    horizontalScrollBar()->setPageStep(room.width());
    verticalScrollBar()->setRange(0, std::max(0, FHeight - room.height()));
    verticalScrollBar()->setPageStep(room.height());
    // The top margin is taken off, so the first page gives the value 0 and keeps its margin in
    // view.
    if (FPageMode == TPageMode::MultiPage && FCurrent < FTops.size())
        verticalScrollBar()->setValue(FTops[FCurrent] - m.top());
    FScrolling = false;
    viewport()->update();
    Q_EMIT LaidOut();
}

// The place of a page in the whole laid out content, before scrolling. A page not laid out gives
// an invalid rectangle, which callers check for.
QRect TPdfPageView::PageRect(int page) const
{
    const int index = FPageMode == TPageMode::SinglePage ? page - FCurrent : page;
    if (index < 0 || index >= FTops.size())
        return {};
    // Centred in the wider of content and viewport, but not closer to the edge than the margin.
    const int left = std::max(DocumentMargins().left(), (std::max(FWidth, viewport()->width()) -
                                                         FSizes[index].width()) / 2);
    return QRect(QPoint(left, FTops[index]), FSizes[index]);
}

QList<int> TPdfPageView::VisiblePages() const
{
    QList<int> pages;
    const int top = verticalScrollBar()->value();
    const int bottom = top + viewport()->height();
    const int first = FPageMode == TPageMode::SinglePage ? FCurrent : 0;
    // The first page reaching into the view, by halving: a long document is not walked whole.
    const auto from = std::upper_bound(FTops.begin(), FTops.end(), top);
    // Goes one step back from the first page that starts below the top. With tops 0, 110, 220,
    // pages 100 high and a view from 150, the search gives index 2 and the walk begins at 1, which
    // reaches to 210. From 105, in a gap, page 0 is looked at and left out.
    for (qsizetype i = std::max<qsizetype>(from - FTops.begin() - 1, 0); i < FTops.size(); ++i) {
        if (FTops[i] >= bottom)
            break;
        if (FTops[i] + FSizes[i].height() > top)
            pages << first + int(i);
    }
    return pages;
}

QSize TPdfPageView::WantedSize(int page) const
{
    // The picture at the size the page is drawn, on this screen, within the pixel limit.
    QSize wanted = (QSizeF(PageRect(page).size()) * devicePixelRatioF()).toSize();
    // The box has exactly as many pixels as the limit, so whatever fits into it is within the
    // limit: 8000 by 6000 becomes 4096 by 3072. Requests and the checks of arriving pictures all
    // use this method; sizes worked out in two ways would make pictures be refused and asked for
    // without end.
    if (qint64(wanted.width()) * wanted.height() > PicturePixelLimit)
        wanted.scale(QSize(4096, 4096), Qt::KeepAspectRatio);
    return wanted;
}

// True only for a picture of the present size and rotation. An older one may still be painted
// meanwhile, but a new one is asked for.
bool TPdfPageView::PageShown(int page) const
{
    const auto found = FPictures.constFind(page);
    return found != FPictures.constEnd() && PageRect(page).isValid() &&
           found->Rotation == FRotation && found->Image.size() == WantedSize(page);
}

// Puts a label above the pages for those that could not be shown, and moves the viewport down by
// its height so that it covers none of them.
void TPdfPageView::UpdateNotice()
{
    const QList<int> pages = FDocument->PagesNotShown();
    if (pages.isEmpty()) {
        FNotice->hide();
        setViewportMargins(0, 0, 0, 0);
        return;
    }
    QStringList lines;
    for (int page : pages.mid(0, 5))
        lines << PdfPageNotShownText(page + 1);
    // With seven such pages there are five lines and a sixth giving the total, 7.
    if (pages.size() > 5)
        lines << QStringLiteral("Не показано страниц: %1.").arg(pages.size());
    FNotice->setText(lines.join(u'\n'));
    // The wrapped text needs a height that depends on the width; where the label gives none, its
    // size hint serves.
    const int height = FNotice->heightForWidth(width()) > 0 ? FNotice->heightForWidth(width())
                                                            : FNotice->sizeHint().height();
    FNotice->setGeometry(0, 0, width(), height);
    FNotice->show();
    setViewportMargins(0, height, 0, 0);
}

void TPdfPageView::PageArrived(int page, int rotation, const QImage& image)
{
    const QRect rect = PageRect(page);
    // Drops a picture asked for before a zoom or a turn, and those made for a print job, which
    // come by the same signal. Painting asks for the right one.
    if (!rect.isValid() || rotation != FRotation || image.size() != WantedSize(page))
        return;
    FPictures.insert(page, {image, rotation});
    // Pictures of pages far out of the view go first.
    if (FPictures.size() > KeptPictureLimit) {
        // Erases pages that are both out of view and more than 12 away from the one that came:
        // when page 50 arrives, 37 goes and 38 stays. Nearby pages are kept for scrolling back, so
        // the number can stay a little above the limit.
        const QList<int> visible = VisiblePages();
        for (auto it = FPictures.begin(); it != FPictures.end();)
            if (!visible.contains(it.key()) && std::abs(it.key() - page) > KeptPictureLimit / 2)
                it = FPictures.erase(it);
            else
                ++it;
    }
    viewport()->update(rect.translated(-horizontalScrollBar()->value(),
                                       -verticalScrollBar()->value()));
}

// Painting is what makes the viewer ask for pictures, so a page that doesn't come into view costs
// the helper nothing. Repeated paints are harmless, since the document ignores a request already
// under way or next in turn.
void TPdfPageView::paintEvent(QPaintEvent* event)
{
    QPainter painter(viewport());
    const QPoint offset(-horizontalScrollBar()->value(), -verticalScrollBar()->value());
    const TPdfDocument::TStatus status = FDocument->Status();
    if (status == TPdfDocument::TStatus::Loading) {
        painter.setPen(palette().color(QPalette::BrightText));
        painter.drawText(viewport()->rect(), Qt::AlignCenter, QStringLiteral("Загрузка..."));
        return;
    }
    for (int page : VisiblePages()) {
        const QRect rect = PageRect(page).translated(offset);
        if (!rect.intersects(event->rect()))
            continue;
        painter.fillRect(rect, Qt::white);
        // Known to have failed: the text takes the picture's place and nothing is asked.
        if (FDocument->PageNotShown(page)) {
            painter.setPen(Qt::darkRed);
            painter.drawText(rect.adjusted(12, 12, -12, -12), Qt::AlignCenter | Qt::TextWordWrap,
                             PdfPageNotShownText(page + 1));
            continue;
        }
        const auto found = FPictures.constFind(page);
        if (found != FPictures.constEnd()) {
            painter.drawImage(rect, found->Image); // the picture at another zoom meanwhile
        } else {
            painter.setPen(Qt::gray);
            painter.drawText(rect, Qt::AlignCenter, QStringLiteral("Подготовка страницы..."));
        }
        if (PageShown(page))
            continue;
        // New requests go to the front of the queue. With an idle helper and pages 3, 4 and 5 in
        // view, 3 is sent at once, then 5 comes before 4.
        FDocument->RequestPage(page, WantedSize(page), FRotation);
    }
}

void TPdfPageView::resizeEvent(QResizeEvent* event)
{
    QAbstractScrollArea::resizeEvent(event);
    // Another width wraps the notice differently, so its height is settled before the pages are
    // laid out below it.
    if (FNotice->isVisible())
        UpdateNotice();
    Relayout();
}

void TPdfPageView::scrollContentsBy(int, int)
{
    viewport()->update();
    if (FScrolling || FPageMode == TPageMode::SinglePage || FTops.isEmpty())
        return;
    // The current page is the one at the top of the view (the last one once the view is at the
    // end).
    const int y = verticalScrollBar()->value() + DocumentMargins().top();
    int page = int(std::upper_bound(FTops.begin(), FTops.end(), y) - FTops.begin()) - 1;
    // A short last page can't be scrolled up to the top, so the end of the range stands for it.
    // The test for a maximum above 0 leaves the first page current when everything fits and there
    // is nothing to scroll.
    if (verticalScrollBar()->value() == verticalScrollBar()->maximum() &&
        verticalScrollBar()->maximum() > 0)
        page = int(FTops.size()) - 1;
    SetCurrent(std::max(page, 0));
}

// For scrolling: it records the page and tells of it, but does not lay out, which would pull the
// view back to the top of that page. A fitted zoom takes the new page into account at the next
// layout.
void TPdfPageView::SetCurrent(int page)
{
    if (page == FCurrent)
        return;
    FCurrent = page;
    Q_EMIT CurrentPageChanged(page);
}

// Goes to a page counted from 0, brought into range; without pages it does nothing. FCurrent is
// set first because Relayout measures and places by it.
void TPdfPageView::GoToPage(int page)
{
    const int count = FDocument->PageCount();
    if (count == 0)
        return;
    page = std::clamp(page, 0, count - 1);
    const bool changed = page != FCurrent;
    FCurrent = page;
    // Single page mode has another page to lay out, and a fitted zoom may differ from page to
    // page. With a custom zoom it is enough to scroll.
    if (FPageMode == TPageMode::SinglePage || FZoomMode != TZoomMode::Custom) {
        Relayout();
        if (FPageMode == TPageMode::SinglePage) {
            FScrolling = true;
            verticalScrollBar()->setValue(0);
            FScrolling = false;
        }
    } else {
        // Near the end the scroll bar may stop short of the page's top, and scrollContentsBy would
        // then name another page than the one asked for.
        FScrolling = true;
        verticalScrollBar()->setValue(FTops.value(page) - DocumentMargins().top());
        FScrolling = false;
        viewport()->update();
    }
    if (changed)
        Q_EMIT CurrentPageChanged(page);
}

// --- showing a PDF -------------------------------------------------------------------------------

namespace {

// The label is found again by this name, so repeated failures use one label and a later document
// can hide it.
const QString FailedLabelName = QStringLiteral("PdfFailedL");

// The panel saying why nothing is shown.
void SayCannotBeShown(QWidget* panel)
{
    auto* label = panel->findChild<QLabel*>(FailedLabelName, Qt::FindDirectChildrenOnly);
    if (!label) {
        label = new QLabel(panel);
        label->setObjectName(FailedLabelName);
        label->setAlignment(Qt::AlignCenter);
        label->setWordWrap(true);
        if (!panel->layout()) {
            auto* layout = new QVBoxLayout(panel);
            layout->setContentsMargins(0, 0, 0, 0);
        }
        panel->layout()->addWidget(label);
    }
    label->setText(PdfCannotBeShownText);
    label->show();
}

// What the PDF library takes for a PDF: "%PDF-" within the first kilobyte.
bool BeginsAsPdf(const QByteArray& bytes)
{
    return bytes.left(1024).contains("%PDF-");
}

// A new viewer on the panel in place of the one shown there before, while the document loads in
// the helper; freed, with the panel saying so, when it cannot be shown.
bool ShowPdfBytes(const QByteArray& bytes, TPdfDocument* document, QPointer<TPdfPageView>& viewer,
                  QWidget* panel, std::optional<int> zoom)
{
    if (!BeginsAsPdf(bytes)) {
        document->Close(); // as a failed load leaves it
        return false;
    }
    // The old view goes before the new load, so it doesn't react to the status changes of a
    // document it no longer shows. The guarded pointer may be empty here.
    delete viewer.data();
    auto* layout = qobject_cast<QBoxLayout*>(panel->layout());
    if (!layout) {
        // A widget takes a new layout only once its former one is deleted.
        delete panel->layout();
        layout = new QVBoxLayout(panel);
        layout->setContentsMargins(0, 0, 0, 0);
    }
    if (auto* failed = panel->findChild<QLabel*>(FailedLabelName, Qt::FindDirectChildrenOnly))
        failed->hide();
    auto* view = new TPdfPageView(document, panel);
    if (zoom)
        view->SetZoomFactor(*zoom / 100.0);
    layout->addWidget(view);
    view->show();
    viewer = view;
    // Connected before Load, because a load can fail inside that call, when no helper program is
    // found. With the view as context the connection ends with it.
    QObject::connect(document, &TPdfDocument::StatusChanged, view, [document, view, panel] {
        const TPdfDocument::TStatus status = document->Status();
        if (status != TPdfDocument::TStatus::NotPdf &&
            status != TPdfDocument::TStatus::CannotBeShown)
            return;
        QWidget* const shownOn = panel; // the capture goes with the viewer
        delete view;
        SayCannotBeShown(shownOn);
    });
    document->Load(bytes);
    // True means that loading has begun, not that pages are shown. A failure after that deletes
    // the view and empties the caller's pointer, so the pointer must be checked before use.
    return true;
}

} // namespace

// An empty blob leaves the document and the viewer as they were; bytes that don't begin as a PDF
// close the document.
bool ShowPdfFromBlob(const QByteArray& blob, TPdfDocument* document,
                     QPointer<TPdfPageView>& viewer, QWidget* panel)
{
    if (blob.isEmpty() || !document || !panel)
        return false;
    return ShowPdfBytes(blob, document, viewer, panel, PdfBlobZoom);
}

QString MissingStoredFileMessage(const QString& fileName)
{
    return QStringLiteral("Файл ") + fileName +
           QStringLiteral(" не найден. Проверьте путь к директории для хранения данных в общих / "
                          "частных настройках.");
}

// Only a missing file brings up a warning; one that can't be opened or isn't a PDF gives just
// false. Without a zoom given, the viewer keeps the one it starts with.
bool ShowPdfFile(const QString& fileName, TPdfDocument* document, QPointer<TPdfPageView>& viewer,
                 QWidget* panel)
{
    if (!document || !panel)
        return false;
    if (!QFileInfo(fileName).isFile()) {
        ShowWarning(MissingStoredFileMessage(fileName));
        return false;
    }
    // The file is read once, and those bytes are both loaded and shown: a file replaced meanwhile
    // changes nothing.
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QByteArray bytes = file.readAll();
    file.close();
    return ShowPdfBytes(bytes, document, viewer, panel, std::nullopt);
}

// --- the text of a page --------------------------------------------------------------------------

void WithPdfPageText(TPdfDocument* document, int page, QObject* context,
                     const std::function<void(const QStringList&)>& done)
{
    // Pages count from 1 here. The lines go to done, possibly before this function returns; an
    // empty list stands for a failure or a page that doesn't exist. If the document is replaced or
    // destroyed first, done is not called.
    if (!context)
        return;
    if (!document) {
        done({});
        return;
    }
    const quint64 generation = document->Generation();
    const int index = page - 1;
    const QPointer<TPdfDocument> guard(document);
    // Tries to settle the matter and says whether waiting is over. It is called once directly and
    // then again by the signals, so it must bear repetition: RequestText ignores a text already
    // asked for.
    const auto answer = [guard, generation, index, done]() -> bool {
        if (!guard || guard->Generation() != generation)
            return true; // nothing more to wait for
        switch (guard->Status()) {
        case TPdfDocument::TStatus::Loading:
            return false;
        case TPdfDocument::TStatus::Ready:
            if (index < 0 || index >= guard->PageCount()) {
                done({});
                return true;
            }
            if (const std::optional<QStringList> text = guard->PageText(index)) {
                done(*text);
                return true;
            }
            guard->RequestText(index);
            return false;
        // Covers a document that is not loaded as well as one that failed, so Load has to come
        // before this call.
        default:
            done({});
            return true;
        }
    };
    if (answer())
        return;
    // Waits for the document and its text; the connections go once answered.
    auto* waiter = new QObject(context);
    // The waiter belongs to the context, so the connections end with it and done does not touch a
    // widget already deleted.
    const auto again = [waiter, answer] {
        if (answer())
            waiter->deleteLater();
    };
    QObject::connect(document, &TPdfDocument::StatusChanged, waiter, again);
    QObject::connect(document, &TPdfDocument::TextRead, waiter, [again, index](int read) {
        if (read == index)
            again();
    });
    QObject::connect(document, &QObject::destroyed, waiter, &QObject::deleteLater);
}

void PdfTextToRichEdit(QTextEdit* edit, TPdfDocument* document)
{
    if (!edit)
        return;
    // The edit is the context too, which is what makes it right to capture its bare pointer. Lines
    // are appended to what it already holds.
    WithPdfPageText(document, 1, edit, [edit](const QStringList& lines) {
        for (const QString& line : lines)
            edit->append(line);
    });
}

// --- printing ------------------------------------------------------------------------------------

namespace {

// Prints the pages one by one as the helper renders them.
class TPdfPrintJob : public QObject
{
public:
    // A child of the document, so it goes when the document does, and PdfPrinting finds it there
    // by its name. The printer is held by reference and must outlive the job.
    TPdfPrintJob(TPdfDocument* document, QPrinter& printer)
        : QObject(document), FDocument(document), FPrinter(printer),
          FGeneration(document->Generation())
    {
        setObjectName(QStringLiteral("PdfPrintJob"));
        // The viewer's pictures come by the same signal, hence the comparison of page, rotation
        // and size with what Ask wanted.
        connect(document, &TPdfDocument::PageRendered, this,
                [this](int page, int rotation, const QImage& image) {
                    if (page == FPage && rotation == 0 && image.size() == FRendered)
                        Print(&image);
                });
        connect(document, &TPdfDocument::PageNotRendered, this, [this](int page) {
            if (page == FPage)
                Print(nullptr);
        });
        // Another document or a closed one ends the job with the pages printed so far. A helper
        // restarted after a bad page changes no status, so printing goes on through that.
        connect(document, &TPdfDocument::StatusChanged, this, [this] {
            if (FDocument->Generation() != FGeneration ||
                FDocument->Status() != TPdfDocument::TStatus::Ready)
                Finish();
        });
    }

    // Returns after asking for the first page; the rest is driven by the document's signals. When
    // false, the job still exists and the caller deletes it.
    bool Start()
    {
        if (!FPainter.begin(&FPrinter))
            return false;
        Ask();
        return true;
    }

private:
    void Ask()
    {
        // The page fitted into the printable area, rendered at no more than 300 dpi.
        const QRect area = FPainter.viewport();
        const QSizeF points = FDocument->PagePointSize(FPage);
        FTarget = (points * FPrinter.resolution() / 72.0).toSize();
        // Enlarges as well as shrinks, so a small page also fills the printable area in one
        // direction, with its proportions kept.
        FTarget.scale(area.size(), Qt::KeepAspectRatio);
        const double dpi = std::min(300, FPrinter.resolution());
        FRendered = (points * dpi / 72.0).toSize();
        FRendered.scale(FTarget, Qt::KeepAspectRatio);
        // RequestPage refuses an empty size without a signal, and the job would then wait forever.
        FRendered = FRendered.expandedTo(QSize(1, 1));
        // For a page already known to fail no signal would come either, so the job goes on by
        // itself. The timer lets Ask return first; a long run of such pages would otherwise nest
        // Print and Ask ever deeper.
        if (FDocument->PageNotShown(FPage))
            QTimer::singleShot(0, this, [this] { Print(nullptr); });
        else
            FDocument->RequestPage(FPage, FRendered, 0, true);
    }

    // Without an image the notice is printed in the page's place, so the sheets still match the
    // document's pages.
    void Print(const QImage* image)
    {
        if (image)
            FPainter.drawImage(QRect(QPoint(0, 0), FTarget), *image);
        else
            FPainter.drawText(QRect(QPoint(0, 0), FTarget), Qt::AlignCenter | Qt::TextWordWrap,
                              PdfPageNotShownText(FPage + 1));
        // The new sheet is begun only when another page follows, which keeps a blank one from
        // coming out at the end.
        if (++FPage >= FDocument->PageCount()) {
            Finish();
            return;
        }
        FPrinter.newPage();
        Ask();
    }

    // Ending the painter completes the print. The signals are cut off because the object lives on
    // until the event loop deletes it; until then PdfPrinting still answers true.
    void Finish()
    {
        if (FPainter.isActive())
            FPainter.end();
        disconnect(FDocument, nullptr, this, nullptr);
        deleteLater();
    }

    TPdfDocument* FDocument;
    QPrinter& FPrinter;
    quint64 FGeneration;
    QPainter FPainter;
    int FPage = 0;
    QSize FTarget;
    QSize FRendered;
};

} // namespace

// Starts a print and returns while it is still running; true means begun. One job at a time is
// allowed for a document, because a job is driven by its signals and draws on the shared printer.
bool PrintPdf(TPdfDocument* document, const QString& title)
{
    if (!document || document->Status() != TPdfDocument::TStatus::Ready ||
        document->PageCount() <= 0 || PdfPrinting(document))
        return false;
    if (!RichPrinterSetup())
        return false;
    QPrinter& printer = RichPrinter();
    printer.setDocName(title);
    printer.setCopyCount(1);
    printer.setCollateCopies(false);
    auto* job = new TPdfPrintJob(document, printer);
    if (!job->Start()) {
        delete job;
        return false;
    }
    return true;
}

bool PdfPrinting(const TPdfDocument* document)
{
    return document && document->findChild<QObject*>(QStringLiteral("PdfPrintJob"),
                                                      Qt::FindDirectChildrenOnly);
}

// --- the window ----------------------------------------------------------------------------------

TPdfViewForm::TPdfViewForm(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("PdfViewForm"));
    setWindowTitle(QStringLiteral("Просмотр PDF"));
    FDocument = new TPdfDocument(this);
    auto* layout = new QVBoxLayout(this);
    FPanel = new QWidget(this);
    FPanel->setObjectName(QStringLiteral("PdfPanel"));
    layout->addWidget(FPanel, 1);
    FStatus = new QLabel(this);
    FStatus->setObjectName(QStringLiteral("StatusLabel"));
    layout->addWidget(FStatus);
    connect(FDocument, &TPdfDocument::StatusChanged, this, &TPdfViewForm::UpdateStatus);
    resize(800, 700);
}

TPdfViewForm::~TPdfViewForm() = default;

bool TPdfViewForm::ShowBlob(const QByteArray& blob)
{
    const bool shown = ShowPdfFromBlob(blob, FDocument, FViewer, FPanel);
    // Also called directly, since showing can fail without any change of the document's status.
    UpdateStatus();
    return shown;
}

bool TPdfViewForm::ShowFile(const QString& fileName)
{
    const bool shown = ShowPdfFile(fileName, FDocument, FViewer, FPanel);
    UpdateStatus();
    return shown;
}

void TPdfViewForm::UpdateStatus()
{
    FStatus->setText(FDocument->Status() == TPdfDocument::TStatus::Ready
                         ? QStringLiteral("Страниц: %1").arg(FDocument->PageCount())
                         : QString());
}

// --- the viewer's controls -----------------------------------------------------------------------

double PdfZoomLarger(double zoom)
{
    if (zoom <= 0)
        return 25;
    // The next multiple of 25 above: 100 gives 125, and so does 110.
    return std::floor(zoom / 25) * 25 + 25;
}

double PdfZoomSmaller(double zoom)
{
    if (zoom <= 0)
        return 1;
    const double multiple = std::floor(zoom / 25) * 25;
    // On a multiple it goes a whole step down, otherwise to the multiple below: 100 gives 75, 110
    // gives 100. From 25 or 10 the result would be 0, and the lower bound makes it 1.
    const double next = multiple == zoom ? zoom - 25 : multiple;
    return std::max(next, 1.0);
}

namespace {

// Lays its widgets out in rows, left to right, beginning a new row where the next one does not
// fit: a narrow panel wraps the viewer's bar instead of cutting its last buttons off.
class TFlowLayout : public QLayout
{
public:
    explicit TFlowLayout(QWidget* parent, int spacing) : QLayout(parent), FSpacing(spacing)
    {
        setContentsMargins(0, 0, 0, 0);
    }
    // The layout owns its items; one taken out by takeAt belongs to the caller. The widgets
    // themselves belong to their parent.
    ~TFlowLayout() override { qDeleteAll(FItems); }

    void addItem(QLayoutItem* item) override { FItems.append(item); }
    int count() const override { return int(FItems.size()); }
    QLayoutItem* itemAt(int index) const override { return FItems.value(index); }
    QLayoutItem* takeAt(int index) override
    {
        // Null past the end is what Qt's layouts expect, as their callers loop until they get it.
        return index >= 0 && index < FItems.size() ? FItems.takeAt(index) : nullptr;
    }
    Qt::Orientations expandingDirections() const override { return {}; }
    bool hasHeightForWidth() const override { return true; }
    // A trial run of the same arranging that setGeometry does, so the height promised and the rows
    // placed agree.
    int heightForWidth(int width) const override { return Arrange(QRect(0, 0, width, 0), false); }
    void setGeometry(const QRect& rect) override
    {
        QLayout::setGeometry(rect);
        Arrange(rect, true);
    }
    QSize sizeHint() const override
    {
        // One row when there is room for it.
        int width = 0, height = 0;
        for (QLayoutItem* item : FItems) {
            if (item->isEmpty())
                continue;
            width += (width > 0 ? FSpacing : 0) + item->sizeHint().width();
            height = std::max(height, item->sizeHint().height());
        }
        return QSize(width, height);
    }
    QSize minimumSize() const override
    {
        // As narrow as its widest widget.
        QSize size;
        for (QLayoutItem* item : FItems)
            if (!item->isEmpty())
                size = size.expandedTo(item->minimumSize());
        return size;
    }

private:
    // Walks the visible items, placing them only on request, and returns the height used. With a
    // width of 100, a spacing of 2 and three items 40 wide, they start at 0 and 42; the third
    // would end at 124, so it begins a new row.
    int Arrange(const QRect& rect, bool place) const
    {
        int x = rect.x(), y = rect.y(), rowHeight = 0;
        for (QLayoutItem* item : FItems) {
            if (item->isEmpty())
                continue;
            const QSize size = item->sizeHint();
            // The first item of a row stays there even if it is too wide, or an empty row would
            // come before it. The 1 is added because QRect::right() lies one less than x plus
            // width.
            if (x > rect.x() && x + size.width() > rect.right() + 1) {
                x = rect.x();
                y += rowHeight + FSpacing;
                rowHeight = 0;
            }
            if (place)
                item->setGeometry(QRect(QPoint(x, y), size));
            x += size.width() + FSpacing;
            rowHeight = std::max(rowHeight, size.height());
        }
        return y + rowHeight - rect.y();
    }
    QList<QLayoutItem*> FItems;
    int FSpacing;
};

// A button of the bar: its theme icon, or its short text where the desktop has no such icon.
QToolButton* BarButton(QWidget* parent, const char* name, const char* icon, const QString& hint,
                       const QString& text)
{
    auto* b = new QToolButton(parent);
    b->setObjectName(QString::fromLatin1(name));
    b->setText(text);
    b->setIcon(QIcon::fromTheme(QString::fromLatin1(icon)));
    b->setToolTip(hint);
    b->setAutoRaise(true);
    return b;
}

} // namespace

TPdfControlBar::TPdfControlBar(TPdfDocument* document, QWidget* parent)
    : QWidget(parent), FDocument(document)
{
    setObjectName(QStringLiteral("PdfControlBar"));
    ActualBtn = BarButton(this, "ActualBtn", "zoom-original", QStringLiteral("Обычный размер"),
                          QStringLiteral("1:1"));
    FitWidthBtn = BarButton(this, "FitWidthBtn", "zoom-fit-width",
                            QStringLiteral("Уложить по ширине"), QStringLiteral("↔"));
    FitPageBtn = BarButton(this, "FitPageBtn", "zoom-fit-best",
                           QStringLiteral("Уложить в страницу"), QStringLiteral("▢"));
    FirstBtn =
        BarButton(this, "FirstBtn", "go-first", QStringLiteral("First page"), QStringLiteral("|◀"));
    PriorBtn = BarButton(this, "PriorBtn", "go-previous", QStringLiteral("Prior page"),
                         QStringLiteral("◀"));
    PageE = new QLineEdit(this);
    PageE->setObjectName(QStringLiteral("PageE"));
    // Lets through numbers that may exceed the document; GoToPage brings them into range.
    PageE->setValidator(new QIntValidator(1, 999999, PageE));
    PageE->setMaximumWidth(50);
    PagesL = new QLabel(QStringLiteral(" из 0"), this);
    NextBtn =
        BarButton(this, "NextBtn", "go-next", QStringLiteral("Next page"), QStringLiteral("▶"));
    LastBtn =
        BarButton(this, "LastBtn", "go-last", QStringLiteral("Last page"), QStringLiteral("▶|"));
    LargerBtn = BarButton(this, "LargerBtn", "zoom-in", QStringLiteral("Увеличить масштаб"),
                          QStringLiteral("+"));
    SmallerBtn = BarButton(this, "SmallerBtn", "zoom-out", QStringLiteral("Уменьшить масштаб"),
                           QStringLiteral("−"));
    ZoomE = new QLineEdit(this);
    ZoomE->setObjectName(QStringLiteral("ZoomE"));
    ZoomE->setValidator(new QDoubleValidator(0, 10000, 2, ZoomE));
    ZoomE->setMaximumWidth(60);
    RotateBtn = BarButton(this, "RotateBtn", "object-rotate-right",
                          QStringLiteral("Rotate Clockwise"), QStringLiteral("↻"));
    ResetRotBtn = BarButton(this, "ResetRotBtn", "edit-undo", QStringLiteral("Reset Rotation"),
                            QStringLiteral("↺"));
    ActiveBtn = BarButton(this, "ActiveBtn", "media-playback-pause", QStringLiteral("Активировать"),
                          QStringLiteral("‖"));
    ActiveBtn->setCheckable(true);
    StatusL = new QLabel(this);
    StatusL->setObjectName(QStringLiteral("StatusL"));
    // The bar wraps on a narrow panel: every control stays in reach.
    auto* layout = new TFlowLayout(this, 2);
    for (QWidget* w : std::initializer_list<QWidget*>{
             ActualBtn, FitWidthBtn, FitPageBtn, FirstBtn, PriorBtn, PageE, PagesL, NextBtn,
             LastBtn, LargerBtn, SmallerBtn, ZoomE, RotateBtn, ResetRotBtn, ActiveBtn, StatusL})
        layout->addWidget(w);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);

    connect(FirstBtn, &QToolButton::clicked, this, [this] { GoToPage(1); });
    connect(PriorBtn, &QToolButton::clicked, this, [this] { GoToPage(Page() - 1); });
    connect(NextBtn, &QToolButton::clicked, this, [this] { GoToPage(Page() + 1); });
    connect(LastBtn, &QToolButton::clicked, this,
            [this] { GoToPage(FDocument ? FDocument->PageCount() : 1); });
    // 500 ms after a key (or at once on Enter) the viewer goes to the typed page.
    auto* pageTimer = new QTimer(this);
    pageTimer->setSingleShot(true);
    pageTimer->setInterval(500);
    const auto goToTyped = [this] {
        bool ok = false;
        const int page = PageE->text().toInt(&ok);
        // An empty or unreadable entry leads to the first page.
        GoToPage(ok ? page : 1);
    };
    connect(pageTimer, &QTimer::timeout, this, goToTyped);
    // textEdited comes from typing and not from setText, so Update writing the page number doesn't
    // start the timer. Each key starts it anew, and the viewer moves once the typing pauses.
    connect(PageE, &QLineEdit::textEdited, pageTimer, qOverload<>(&QTimer::start));
    connect(PageE, &QLineEdit::returnPressed, this, [pageTimer, goToTyped] {
        // Without this the timer would go to the page a second time after Enter.
        pageTimer->stop();
        goToTyped();
    });
    // An empty zoom edit counts as 0, from which the larger step gives 25 and the smaller one 1.
    connect(LargerBtn, &QToolButton::clicked, this,
            [this] { SetZoom(PdfZoomLarger(ZoomE->text().isEmpty() ? 0 : FZoom)); });
    connect(SmallerBtn, &QToolButton::clicked, this,
            [this] { SetZoom(PdfZoomSmaller(ZoomE->text().isEmpty() ? 0 : FZoom)); });
    connect(ZoomE, &QLineEdit::editingFinished, this, [this] {
        bool ok = false;
        // A comma is taken as a decimal point, whatever the desktop's language: "12,5" is 12.5.
        // Unreadable text and numbers below 1 become 1.
        const double zoom = QLocale::c().toDouble(ZoomE->text().replace(u',', u'.'), &ok);
        SetZoom(ok && zoom >= 1 ? zoom : 1);
    });
    connect(ActualBtn, &QToolButton::clicked, this, [this] { SetZoom(100); });
    connect(FitWidthBtn, &QToolButton::clicked, this, [this] {
        if (FViewer)
            FViewer->SetZoomMode(TPdfPageView::TZoomMode::FitToWidth);
        FollowViewer();
    });
    connect(FitPageBtn, &QToolButton::clicked, this, [this] {
        if (FViewer)
            FViewer->SetZoomMode(TPdfPageView::TZoomMode::FitInView);
        FollowViewer();
    });
    // Pressed means paused: the viewer is disabled and the hint offers the opposite action.
    // SetViewer carries the state over to the next viewer.
    connect(ActiveBtn, &QToolButton::toggled, this, [this](bool pressed) {
        ActiveBtn->setToolTip(pressed ? QStringLiteral("Деактивировать")
                                      : QStringLiteral("Активировать"));
        if (FViewer)
            FViewer->setEnabled(!pressed);
    });
    connect(RotateBtn, &QToolButton::clicked, this, &TPdfControlBar::Rotate);
    connect(ResetRotBtn, &QToolButton::clicked, this, &TPdfControlBar::ResetRotation);
    // The document's pages come from the helper some time after it was shown.
    if (FDocument)
        connect(FDocument, &TPdfDocument::StatusChanged, this, &TPdfControlBar::FollowViewer);
    Update();
}

TPdfControlBar::~TPdfControlBar() = default;

// The bar keeps zoom, rotation and pause itself and gives them to each new viewer. Unique
// connections allow the same viewer to be set twice without doubled signals.
void TPdfControlBar::SetViewer(TPdfPageView* viewer)
{
    if (FViewer && FViewer != viewer)
        FViewer->disconnect(this);
    FViewer = viewer;
    if (FViewer) {
        // A page fitted to the viewer follows its size: the zoom edit follows with it.
        connect(FViewer, &TPdfPageView::LaidOut, this, &TPdfControlBar::FollowViewer,
                Qt::UniqueConnection);
        connect(FViewer, &TPdfPageView::CurrentPageChanged, this, &TPdfControlBar::Update,
                Qt::UniqueConnection);
        // The mode goes first. Its layout already calls FollowViewer, which leaves FZoom alone in
        // custom mode; in a fitted mode it would overwrite the number that the next line passes
        // on.
        FViewer->SetZoomMode(TPdfPageView::TZoomMode::Custom);
        FViewer->SetZoomFactor(FZoom / 100.0);
        FViewer->SetRotation(FRotation);
        FViewer->setEnabled(!ActiveBtn->isChecked());
    }
    Update();
}

// In a fitted mode the viewer decides the zoom, and the bar takes it over in percent with two
// decimals: 0.83333 becomes 83.33. With a custom zoom the bar's own number holds.
void TPdfControlBar::FollowViewer()
{
    if (FViewer && FViewer->ZoomMode() != TPdfPageView::TZoomMode::Custom &&
        FDocument && FDocument->Status() == TPdfDocument::TStatus::Ready)
        FZoom = std::max(std::round(FViewer->AppliedZoom() * 10000) / 100, 1.0);
    Update();
}

int TPdfControlBar::Page() const
{
    return FViewer ? FViewer->CurrentPage() + 1 : 1;
}

// Takes a page from 1, while the viewer counts from 0. Update follows even if the page stays the
// same, so a typed number out of range gives way to the real one.
void TPdfControlBar::GoToPage(int page)
{
    const int count = FDocument ? FDocument->PageCount() : 0;
    if (!FViewer || count == 0)
        return;
    FViewer->GoToPage(std::clamp(page, 1, count) - 1);
    Update();
}

// Setting a number ends a fitted mode, or the viewer would go on using its own zoom.
void TPdfControlBar::SetZoom(double zoom)
{
    FZoom = std::max(zoom, 1.0);
    if (FViewer) {
        FViewer->SetZoomMode(TPdfPageView::TZoomMode::Custom);
        FViewer->SetZoomFactor(FZoom / 100.0);
    }
    Update();
}

void TPdfControlBar::Rotate()
{
    // Kept even without a viewer, for the next one to start with.
    FRotation = (FRotation + 90) % 360;
    if (FViewer)
        FViewer->SetRotation(FRotation);
}

void TPdfControlBar::ResetRotation()
{
    FRotation = 0;
    if (FViewer)
        FViewer->SetRotation(FRotation);
}

// Brings the controls in line with the document and the viewer. Without pages both numbers are 0,
// so neither comparison holds and the four page buttons are off.
void TPdfControlBar::Update()
{
    const int count = FDocument ? FDocument->PageCount() : 0;
    const int page = count > 0 ? Page() : 0;
    FirstBtn->setEnabled(page > 1);
    PriorBtn->setEnabled(page > 1);
    NextBtn->setEnabled(page < count);
    LastBtn->setEnabled(page < count);
    SmallerBtn->setEnabled(FZoom > 1);
    PageE->setText(count > 0 ? QString::number(page) : QString());
    PagesL->setText(QStringLiteral(" из ") + QString::number(count));
    ZoomE->setText(QLocale::c().toString(FZoom, 'g', 6));
    StatusL->setText(QStringLiteral("Страница %1 из %2").arg(page).arg(count));
}
