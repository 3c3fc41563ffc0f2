#include "core/ui/PdfView.h"

#include "core/ui/Dialogs.h"

#include <QBuffer>
#include <QDoubleValidator>
#include <QEventLoop>
#include <QFileInfo>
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
#include <QRegularExpression>
#include <QTextCursor>
#include <QTextEdit>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {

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
    auto* view = new QPdfView(panel);
    view->setObjectName(QStringLiteral("PdfViewer"));
    view->setPageMode(QPdfView::PageMode::MultiPage);
    view->setDocument(document);
    layout->addWidget(view);
    view->show();
    viewer = view;
    return view;
}

} // namespace

bool ShowPdfFromBlob(const QByteArray& blob, QPdfDocument* document, QPointer<QPdfView>& viewer,
                     QWidget* panel)
{
    if (blob.isEmpty() || !document || !panel)
        return false;
    try {
        // The document reads from the buffer while it is shown: the buffer lives with it, in
        // place of the one of the document shown before.
        auto* buffer = new QBuffer(document);
        buffer->setObjectName(QStringLiteral("PdfBlob"));
        buffer->setData(blob);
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
        view->setZoomMode(QPdfView::ZoomMode::Custom);
        view->setZoomFactor(PdfBlobZoom / 100.0);
        view->pageNavigator()->jump(0, QPointF(), 0);
        return true;
    } catch (...) {
        return false;
    }
}

bool ShowPdfFile(const QString& fileName, QPdfDocument* document, QPointer<QPdfView>& viewer,
                 QWidget* panel)
{
    if (!document || !panel)
        return false;
    if (!QFileInfo(fileName).isFile()) {
        ShowWarning(QStringLiteral("Файл ") + fileName +
                    QStringLiteral(" не найден. Проверьте путь к директории для хранения данных в "
                                   "общих / частных настройках."));
        return false;
    }
    try {
        if (document->load(fileName) != QPdfDocument::Error::None || !WaitLoaded(document))
            return false;
        NewViewer(document, viewer, panel);
        return true;
    } catch (...) {
        return false;
    }
}

QStringList GetPdfPageText(QPdfDocument* document, int page)
{
    if (!document || document->status() != QPdfDocument::Status::Ready || page < 1 ||
        page > document->pageCount())
        return {};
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

QToolButton* BarButton(QWidget* parent, const char* name, const char* icon, const QString& hint)
{
    auto* b = new QToolButton(parent);
    b->setObjectName(QString::fromLatin1(name));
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
    ActualBtn = BarButton(this, "ActualBtn", "zoom-original", QStringLiteral("Обычный размер"));
    FitWidthBtn =
        BarButton(this, "FitWidthBtn", "zoom-fit-width", QStringLiteral("Уложить по ширине"));
    FitPageBtn =
        BarButton(this, "FitPageBtn", "zoom-fit-best", QStringLiteral("Уложить в страницу"));
    FirstBtn = BarButton(this, "FirstBtn", "go-first", QStringLiteral("First page"));
    PriorBtn = BarButton(this, "PriorBtn", "go-previous", QStringLiteral("Prior page"));
    PageE = new QLineEdit(this);
    PageE->setObjectName(QStringLiteral("PageE"));
    PageE->setValidator(new QIntValidator(1, 999999, PageE));
    PageE->setMaximumWidth(50);
    PagesL = new QLabel(QStringLiteral(" из 0"), this);
    NextBtn = BarButton(this, "NextBtn", "go-next", QStringLiteral("Next page"));
    LastBtn = BarButton(this, "LastBtn", "go-last", QStringLiteral("Last page"));
    LargerBtn = BarButton(this, "LargerBtn", "zoom-in", QStringLiteral("Увеличить масштаб"));
    SmallerBtn = BarButton(this, "SmallerBtn", "zoom-out", QStringLiteral("Уменьшить масштаб"));
    ZoomE = new QLineEdit(this);
    ZoomE->setObjectName(QStringLiteral("ZoomE"));
    ZoomE->setValidator(new QDoubleValidator(0, 10000, 2, ZoomE));
    ZoomE->setMaximumWidth(60);
    RotateBtn =
        BarButton(this, "RotateBtn", "object-rotate-right", QStringLiteral("Rotate Clockwise"));
    ResetRotBtn = BarButton(this, "ResetRotBtn", "edit-undo", QStringLiteral("Reset Rotation"));
    ActiveBtn =
        BarButton(this, "ActiveBtn", "media-playback-pause", QStringLiteral("Активировать"));
    ActiveBtn->setCheckable(true);
    StatusL = new QLabel(this);
    StatusL->setObjectName(QStringLiteral("StatusL"));
    RotatedL = new QLabel;
    RotatedL->setObjectName(QStringLiteral("RotatedL"));
    RotatedL->setAlignment(Qt::AlignCenter);
    RotatedL->hide();
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    for (QWidget* w : std::initializer_list<QWidget*>{
             ActualBtn, FitWidthBtn, FitPageBtn, FirstBtn, PriorBtn, PageE, PagesL, NextBtn,
             LastBtn, LargerBtn, SmallerBtn, ZoomE, RotateBtn, ResetRotBtn, ActiveBtn, StatusL})
        layout->addWidget(w);
    layout->addStretch(1);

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
    });
    connect(FitPageBtn, &QToolButton::clicked, this, [this] {
        if (FViewer)
            FViewer->setZoomMode(QPdfView::ZoomMode::FitInView);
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
    FViewer = viewer;
    if (FViewer) {
        connect(FViewer->pageNavigator(), &QPdfPageNavigator::currentPageChanged, this,
                &TPdfControlBar::Update, Qt::UniqueConnection);
        FViewer->setZoomMode(QPdfView::ZoomMode::Custom);
        FViewer->setZoomFactor(FZoom / 100.0);
    }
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
