#include "core/ui/PdfView.h"

#include "core/ui/Dialogs.h"

#include <QBuffer>
#include <QEventLoop>
#include <QFileInfo>
#include <QLabel>
#include <QPdfDocument>
#include <QPdfPageNavigator>
#include <QPdfSelection>
#include <QPdfView>
#include <QRegularExpression>
#include <QTextCursor>
#include <QTextEdit>
#include <QTimer>
#include <QVBoxLayout>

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
