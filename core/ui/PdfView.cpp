#include "core/ui/PdfView.h"

#include "core/ui/Dialogs.h"
#include "core/ui/PdfTextSize.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QDoubleValidator>
#include <QEvent>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QIcon>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPdfDocument>
#include <QPdfDocumentRenderOptions>
#include <QPdfPageNavigator>
#include <QPdfSelection>
#include <QPdfView>
#include <QPixmap>
#include <QProcess>
#include <QRegularExpression>
#include <QScreen>
#include <QTextCursor>
#include <QTextEdit>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <optional>

const QString PdfCannotBeShownText =
    QStringLiteral("Файл PDF не может быть показан: он поврежден или слишком сложен.");

namespace {

int& TimeLimit()
{
    static int milliseconds = 5000;
    return milliseconds;
}

QString& ProbeProgramSet()
{
    static QString program;
    return program;
}

QString ProbeProgram()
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

int& MemoryLimit()
{
    static int megabytes = 1024;
    return megabytes;
}

const QString FailedLabelName = QStringLiteral("PdfFailedL");
// What the check found of a document shown: its first page's text (the bytes checked stay with
// the document, for the text of its other pages).
const char* const PageTextProperty = "karvelinPdfPageText";

// The viewer freed, the panel saying why nothing is shown.
void ShowCannotBeShown(QPdfDocument* document, QPointer<QPdfView>& viewer, QWidget* panel)
{
    delete viewer.data();
    document->close();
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

// Waits until the document has finished loading; true when it is ready.
bool WaitLoaded(QPdfDocument* document)
{
    if (document->status() == QPdfDocument::Status::Loading) {
        QEventLoop loop;
        QObject::connect(document, &QPdfDocument::statusChanged, &loop, [&loop](auto status) {
            if (status != QPdfDocument::Status::Loading)
                loop.quit();
        });
        QTimer::singleShot(10000, &loop, &QEventLoop::quit);
        loop.exec();
    }
    return document->status() == QPdfDocument::Status::Ready && document->pageCount() > 0;
}

// A new viewer on the panel in place of the one shown there before.
QPdfView* NewViewer(QPdfDocument* document, QPointer<QPdfView>& viewer, QWidget* panel)
{
    delete viewer.data();
    auto* layout = qobject_cast<QBoxLayout*>(panel->layout());
    if (!layout) {
        delete panel->layout();
        layout = new QVBoxLayout(panel);
        layout->setContentsMargins(0, 0, 0, 0);
    }
    if (auto* failed = panel->findChild<QLabel*>(FailedLabelName, Qt::FindDirectChildrenOnly))
        failed->hide();
    auto* view = new QPdfView(panel);
    view->setObjectName(QStringLiteral("PdfViewer"));
    view->setPageMode(document->pageCount() > MaxPagesLaidOutTogether
                          ? QPdfView::PageMode::SinglePage
                          : QPdfView::PageMode::MultiPage);
    view->setDocument(document);
    layout->addWidget(view);
    view->show();
    viewer = view;
    return view;
}

} // namespace

int PdfLoadTimeLimit()
{
    return TimeLimit();
}

int PdfTextTimeLimit()
{
    return 3 * TimeLimit();
}

void SetPdfLoadTimeLimit(int milliseconds)
{
    TimeLimit() = milliseconds;
}

int PdfMemoryLimit()
{
    return MemoryLimit();
}

void SetPdfProbeProgram(const QString& program)
{
    ProbeProgramSet() = program;
}

void SetPdfMemoryLimit(int megabytes)
{
    MemoryLimit() = megabytes;
}

TPdfProbe ProbePdfOutside(const QString& fileName, const QByteArray& bytes, int page)
{
    TPdfProbe result;
    const QString program = ProbeProgram();
    if (program.isEmpty()) {
        qWarning("karvelin-pdfprobe not found: PDFs are loaded unchecked");
        return result;
    }
    QStringList args{QStringLiteral("--page=%1").arg(page),
                     QStringLiteral("--memory=%1").arg(PdfMemoryLimit())};
    if (!fileName.isEmpty())
        args << fileName;
    QProcess probe;
    probe.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    probe.start(program, args);
    if (!probe.waitForStarted(PdfLoadTimeLimit()))
        return result;
    if (fileName.isEmpty())
        probe.write(bytes);
    probe.closeWriteChannel();
    // The helper first loads the document and measures its pages (two lines: the page count and
    // the measure), within the time limit: a damaged document may never load. A page it could
    // measure, and found small enough, then has its text read within the longer text limit (the
    // text work grows with the size measured, and the helper refuses a page beyond it); the clock
    // stays the last guard, for a page whose work the measure misjudged. A page it could not
    // measure keeps the load limit for its text as well.
    // The window paints while the helper works; input waits, so that no second PDF is asked
    // for before this one is decided.
    QByteArray out;
    std::optional<bool> measured; // set once the two lines are read
    QEventLoop loop;
    QTimer limit;
    limit.setSingleShot(true);
    const auto header = [&] {
        out += probe.readAllStandardOutput();
        if (measured)
            return;
        const qsizetype first = out.indexOf('\n');
        const qsizetype second = first < 0 ? -1 : out.indexOf('\n', first + 1);
        if (second < 0)
            return;
        measured = out.mid(first + 1, second - first - 1).trimmed() != "?";
        if (*measured)
            limit.start(PdfTextTimeLimit());
    };
    QObject::connect(&probe, &QProcess::readyReadStandardOutput, &loop, header);
    QObject::connect(&probe, &QProcess::finished, &loop, &QEventLoop::quit);
    QObject::connect(&limit, &QTimer::timeout, &loop, &QEventLoop::quit);
    limit.start(PdfLoadTimeLimit());
    if (probe.state() != QProcess::NotRunning)
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    if (probe.state() != QProcess::NotRunning) {
        probe.kill();
        probe.waitForFinished(1000);
        result.Check = TPdfCheck::TooSlow;
        return result;
    }
    header();
    if (probe.exitStatus() != QProcess::NormalExit || probe.exitCode() == 3) {
        // Ended by the memory limit (or broken by the document), or a page of more text than a
        // page can be shown with: nothing of it is shown.
        result.Check = TPdfCheck::TooSlow;
        return result;
    }
    if (probe.exitCode() != 0) {
        result.Check = TPdfCheck::NotPdf;
        return result;
    }
    result.Check = TPdfCheck::Loads;
    const qsizetype first = out.indexOf('\n');
    const qsizetype second = first < 0 ? -1 : out.indexOf('\n', first + 1);
    static const QRegularExpression lineBreak(QStringLiteral("\r\n|\r|\n"));
    if (second >= 0)
        result.PageText = QString::fromUtf8(out.mid(second + 1)).split(lineBreak);
    return result;
}

TPdfCheck CheckPdfOutside(const QString& fileName, const QByteArray& bytes)
{
    return ProbePdfOutside(fileName, bytes, 1).Check;
}

namespace {

// The check before a load: false when the PDF is not to be loaded (a slow one says so on the
// panel).
// The check takes the first page's text in the helper as well: a page of millions of text
// operators would otherwise hold the window (and its memory) while the text is read here. The
// document keeps that text, for the text of page 1.
bool MayLoad(const QByteArray& bytes, QPdfDocument* document, QPointer<QPdfView>& viewer,
             QWidget* panel)
{
    const TPdfProbe probe = ProbePdfOutside(QString(), bytes, 1);
    document->setProperty(PageTextProperty, QVariant());
    switch (probe.Check) {
    case TPdfCheck::TooSlow:
        ShowCannotBeShown(document, viewer, panel);
        return false;
    case TPdfCheck::NotPdf:
        document->close(); // as a failed load leaves it
        return false;
    case TPdfCheck::Loads:
        document->setProperty(PageTextProperty, probe.PageText);
        break;
    case TPdfCheck::NotChecked:
        break;
    }
    return true;
}

// Loads the bytes checked into the document from a buffer that lives with it (in place of the one
// of the document shown before) and shows it in a new viewer; false when it is not to be shown.
bool ShowPdfBytes(const QByteArray& bytes, QPdfDocument* document, QPointer<QPdfView>& viewer,
                  QWidget* panel, std::optional<int> zoom)
{
    if (!MayLoad(bytes, document, viewer, panel))
        return false;
    try {
        auto* buffer = new QBuffer(document);
        buffer->setObjectName(QStringLiteral("PdfBlob"));
        buffer->setData(bytes);
        buffer->open(QIODevice::ReadOnly);
        const QList<QBuffer*> old = document->findChildren<QBuffer*>(QStringLiteral("PdfBlob"));
        document->load(buffer);
        if (!WaitLoaded(document)) {
            document->close();
            return false;
        }
        for (QBuffer* b : old)
            if (b != buffer)
                b->deleteLater();
        QPdfView* view = NewViewer(document, viewer, panel);
        if (zoom) {
            view->setZoomMode(QPdfView::ZoomMode::Custom);
            view->setZoomFactor(*zoom / 100.0);
            view->pageNavigator()->jump(0, QPointF(), 0);
        }
        return true;
    } catch (...) {
        return false;
    }
}

} // namespace

bool ShowPdfFromBlob(const QByteArray& blob, QPdfDocument* document, QPointer<QPdfView>& viewer,
                     QWidget* panel)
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

bool ShowPdfFile(const QString& fileName, QPdfDocument* document, QPointer<QPdfView>& viewer,
                 QWidget* panel)
{
    if (!document || !panel)
        return false;
    if (!QFileInfo(fileName).isFile()) {
        ShowWarning(MissingStoredFileMessage(fileName));
        return false;
    }
    // The file is read once, and those bytes are both checked and shown: a file replaced between
    // a check of the file and its load would be shown unchecked.
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QByteArray bytes = file.readAll();
    file.close();
    return ShowPdfBytes(bytes, document, viewer, panel, std::nullopt);
}

QStringList GetPdfPageText(QPdfDocument* document, int page)
{
    if (!document || document->status() != QPdfDocument::Status::Ready || page < 1 ||
        page > document->pageCount())
        return {};
    // A document shown after the check: its text is read by the helper too.
    const QVariant firstPage = document->property(PageTextProperty);
    if (firstPage.isValid()) {
        if (page == 1)
            return firstPage.toStringList();
        QByteArray bytes;
        if (const auto buffers = document->findChildren<QBuffer*>(QStringLiteral("PdfBlob"));
            !buffers.isEmpty())
            bytes = buffers.last()->data(); // the newest; older ones go at the next event
        const TPdfProbe probe = ProbePdfOutside(QString(), bytes, page);
        return probe.Check == TPdfCheck::Loads ? probe.PageText : QStringList();
    }
    static const QRegularExpression lineBreak(QStringLiteral("\r\n|\r|\n"));
    return document->getAllText(page - 1).text().split(lineBreak);
}

void PdfTextToRichEdit(QTextEdit* edit, QPdfDocument* document)
{
    if (!edit)
        return;
    for (const QString& line : GetPdfPageText(document, 1))
        edit->append(line);
}

// --- the window ----------------------------------------------------------------------------------

TPdfViewForm::TPdfViewForm(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("PdfViewForm"));
    setWindowTitle(QStringLiteral("Просмотр PDF"));
    FDocument = new QPdfDocument(this);
    auto* layout = new QVBoxLayout(this);
    FPanel = new QWidget(this);
    FPanel->setObjectName(QStringLiteral("PdfPanel"));
    layout->addWidget(FPanel, 1);
    FStatus = new QLabel(this);
    FStatus->setObjectName(QStringLiteral("StatusLabel"));
    layout->addWidget(FStatus);
    resize(800, 700);
}

TPdfViewForm::~TPdfViewForm() = default;

bool TPdfViewForm::ShowBlob(const QByteArray& blob)
{
    const bool shown = ShowPdfFromBlob(blob, FDocument, FViewer, FPanel);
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
    FStatus->setText(FViewer && FDocument->status() == QPdfDocument::Status::Ready
                         ? QStringLiteral("Страниц: %1").arg(FDocument->pageCount())
                         : QString());
}

// --- the viewer's controls -----------------------------------------------------------------------

double PdfZoomLarger(double zoom)
{
    if (zoom <= 0)
        return 25;
    return std::floor(zoom / 25) * 25 + 25;
}

double PdfZoomSmaller(double zoom)
{
    if (zoom <= 0)
        return 1;
    const double multiple = std::floor(zoom / 25) * 25;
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
    ~TFlowLayout() override { qDeleteAll(FItems); }

    void addItem(QLayoutItem* item) override { FItems.append(item); }
    int count() const override { return int(FItems.size()); }
    QLayoutItem* itemAt(int index) const override { return FItems.value(index); }
    QLayoutItem* takeAt(int index) override
    {
        return index >= 0 && index < FItems.size() ? FItems.takeAt(index) : nullptr;
    }
    Qt::Orientations expandingDirections() const override { return {}; }
    bool hasHeightForWidth() const override { return true; }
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
    int Arrange(const QRect& rect, bool place) const
    {
        int x = rect.x(), y = rect.y(), rowHeight = 0;
        for (QLayoutItem* item : FItems) {
            if (item->isEmpty())
                continue;
            const QSize size = item->sizeHint();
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

TPdfControlBar::TPdfControlBar(QPdfDocument* document, QWidget* parent)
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
    RotatedL = new QLabel;
    RotatedL->setObjectName(QStringLiteral("RotatedL"));
    RotatedL->setAlignment(Qt::AlignCenter);
    RotatedL->hide();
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
            [this] { GoToPage(FDocument ? FDocument->pageCount() : 1); });
    // 500 ms after a key (or at once on Enter) the viewer goes to the typed page.
    auto* pageTimer = new QTimer(this);
    pageTimer->setSingleShot(true);
    pageTimer->setInterval(500);
    const auto goToTyped = [this] {
        bool ok = false;
        const int page = PageE->text().toInt(&ok);
        GoToPage(ok ? page : 1);
    };
    connect(pageTimer, &QTimer::timeout, this, goToTyped);
    connect(PageE, &QLineEdit::textEdited, pageTimer, qOverload<>(&QTimer::start));
    connect(PageE, &QLineEdit::returnPressed, this, [pageTimer, goToTyped] {
        pageTimer->stop();
        goToTyped();
    });
    connect(LargerBtn, &QToolButton::clicked, this,
            [this] { SetZoom(PdfZoomLarger(ZoomE->text().isEmpty() ? 0 : FZoom)); });
    connect(SmallerBtn, &QToolButton::clicked, this,
            [this] { SetZoom(PdfZoomSmaller(ZoomE->text().isEmpty() ? 0 : FZoom)); });
    connect(ZoomE, &QLineEdit::editingFinished, this, [this] {
        bool ok = false;
        const double zoom = QLocale::c().toDouble(ZoomE->text().replace(u',', u'.'), &ok);
        SetZoom(ok && zoom >= 1 ? zoom : 1);
    });
    connect(ActualBtn, &QToolButton::clicked, this, [this] { SetZoom(100); });
    connect(FitWidthBtn, &QToolButton::clicked, this, [this] {
        if (FViewer)
            FViewer->setZoomMode(QPdfView::ZoomMode::FitToWidth);
        FitZoom();
    });
    connect(FitPageBtn, &QToolButton::clicked, this, [this] {
        if (FViewer)
            FViewer->setZoomMode(QPdfView::ZoomMode::FitInView);
        FitZoom();
    });
    connect(ActiveBtn, &QToolButton::toggled, this, [this](bool pressed) {
        ActiveBtn->setToolTip(pressed ? QStringLiteral("Деактивировать")
                                      : QStringLiteral("Активировать"));
        if (FViewer)
            FViewer->setEnabled(!pressed);
    });
    connect(RotateBtn, &QToolButton::clicked, this, &TPdfControlBar::Rotate);
    connect(ResetRotBtn, &QToolButton::clicked, this, &TPdfControlBar::ResetRotation);
    Update();
}

TPdfControlBar::~TPdfControlBar()
{
    delete RotatedL;
}

void TPdfControlBar::SetViewer(QPdfView* viewer)
{
    if (FViewer && FViewer != viewer)
        FViewer->viewport()->removeEventFilter(this);
    FViewer = viewer;
    if (FViewer) {
        // A page fitted to the viewer follows its size: the zoom edit follows with it.
        FViewer->viewport()->installEventFilter(this);
        connect(FViewer->pageNavigator(), &QPdfPageNavigator::currentPageChanged, this,
                &TPdfControlBar::Update, Qt::UniqueConnection);
        FViewer->setZoomMode(QPdfView::ZoomMode::Custom);
        FViewer->setZoomFactor(FZoom / 100.0);
    }
    Update();
}

bool TPdfControlBar::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::Resize && FViewer && watched == FViewer->viewport() &&
        FViewer->zoomMode() != QPdfView::ZoomMode::Custom)
        FitZoom();
    return QWidget::eventFilter(watched, event);
}

void TPdfControlBar::FitZoom()
{
    // The viewer keeps its own zoom factor while it fits the page; the zoom it applies is the
    // one it lays the current page out with (its resolution is the screen's, at 72 points an
    // inch).
    if (!FViewer || !FDocument || FDocument->pageCount() == 0 ||
        FViewer->zoomMode() == QPdfView::ZoomMode::Custom)
        return;
    const QScreen* screen = QGuiApplication::primaryScreen();
    const double resolution = (screen ? screen->logicalDotsPerInch() : 96.0) / 72.0;
    const QSizeF page = FDocument->pagePointSize(Page() - 1) * resolution;
    if (page.width() <= 0 || page.height() <= 0)
        return;
    const QMargins margins = FViewer->documentMargins();
    const QSize room = FViewer->viewport()->size();
    const double width = room.width() - margins.left() - margins.right();
    double factor = width / page.width();
    if (FViewer->zoomMode() == QPdfView::ZoomMode::FitInView)
        factor = std::min(factor, (room.height() - FViewer->pageSpacing()) / page.height());
    if (factor <= 0)
        return;
    FZoom = std::max(std::round(factor * 10000) / 100, 1.0);
    Update();
}

int TPdfControlBar::Page() const
{
    return FViewer ? FViewer->pageNavigator()->currentPage() + 1 : 1;
}

void TPdfControlBar::GoToPage(int page)
{
    const int count = FDocument ? FDocument->pageCount() : 0;
    if (!FViewer || count == 0)
        return;
    page = std::clamp(page, 1, count);
    FViewer->pageNavigator()->jump(page - 1, {}, FViewer->pageNavigator()->currentZoom());
    Update();
    if (FRotation != 0)
        ShowRotated();
}

void TPdfControlBar::SetZoom(double zoom)
{
    FZoom = std::max(zoom, 1.0);
    if (FViewer) {
        FViewer->setZoomMode(QPdfView::ZoomMode::Custom);
        FViewer->setZoomFactor(FZoom / 100.0);
    }
    Update();
    if (FRotation != 0)
        ShowRotated();
}

void TPdfControlBar::Rotate()
{
    FRotation = (FRotation + 90) % 360;
    ShowRotated();
}

void TPdfControlBar::ResetRotation()
{
    FRotation = 0;
    ShowRotated();
}

void TPdfControlBar::ShowRotated()
{
    // Qt's viewer has no rotated view: a rotated page is rendered and shown in its place.
    if (!FViewer)
        return;
    QWidget* panel = FViewer->parentWidget();
    if (FRotation == 0 || !FDocument || FDocument->pageCount() == 0) {
        RotatedL->hide();
        FViewer->show();
        return;
    }
    if (panel && RotatedL->parentWidget() != panel) {
        RotatedL->setParent(panel);
        if (panel->layout())
            panel->layout()->addWidget(RotatedL);
    }
    const int page = Page() - 1;
    const QSizeF points = FDocument->pagePointSize(page);
    const QSize size = (points * FZoom / 100.0 * 96.0 / 72.0).toSize();
    QPdfDocumentRenderOptions options;
    options.setRotation(FRotation == 90    ? QPdfDocumentRenderOptions::Rotation::Clockwise90
                        : FRotation == 180 ? QPdfDocumentRenderOptions::Rotation::Clockwise180
                                           : QPdfDocumentRenderOptions::Rotation::Clockwise270);
    const QSize target = FRotation == 180 ? size : size.transposed();
    RotatedL->setPixmap(QPixmap::fromImage(FDocument->render(page, target, options)));
    FViewer->hide();
    RotatedL->show();
}

void TPdfControlBar::Update()
{
    const int count = FDocument ? FDocument->pageCount() : 0;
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
