/*
 * Shows a text document laid out for a printer, in a dialog built around Qt's preview widget.
 * Setting a document makes the widget lay its pages out again: it asks for them through
 * paintRequested, and the handler prints the document into the printer it is given. When the
 * widget reports a change, the page label and the zoom text follow it. Zoom text typed or picked
 * by the user goes the other way, through ApplyZoomText. The document is held by a guarded
 * pointer, so one deleted elsewhere is simply no longer painted.
 */
#include "core/report/PreviewForm.h"

#include "core/lib/Localization.h"
#include "core/ui/BaseLibWindows.h"
#include "core/ui/ModalRunner.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QFocusEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPageSetupDialog>
#include <QPrintDialog>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QPushButton>
#include <QTextDocument>
#include <QVBoxLayout>

#include <cmath>

namespace {
const QString PageWidthText = QStringLiteral("Page width");
const QString FullPageText = QStringLiteral("Full page");
} // namespace

TfrmPreview::TfrmPreview(QPrinter* printer, QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmPreview"));
    setWindowTitle(QStringLiteral("Print Preview"));
    if (!printer) {
        // The program's print object: 20 mm left, 15 mm right, 20 mm top and bottom.
        FOwnPrinter = std::make_unique<QPrinter>(QPrinter::HighResolution);
        FOwnPrinter->setPageMargins(QMarginsF(20, 20, 15, 20), QPageLayout::Millimeter);
        printer = FOwnPrinter.get();
    }
    FPrinter = printer;

    auto makeButton = [this](const char* name, const QString& text) {
        auto* button = new QPushButton(text, this);
        button->setObjectName(QLatin1String(name));
        // Push buttons in a QDialog are auto-default unless told otherwise, and Enter could then
        // click one of them.
        button->setAutoDefault(false);
        return button;
    };
    FirstBtn = makeButton("FirstBtn", QStringLiteral("Первая..."));
    PriorBtn = makeButton("PriorBtn", QStringLiteral("Предыдущая"));
    NextBtn = makeButton("NextBtn", QStringLiteral("Следующая"));
    LastBtn = makeButton("LastBtn", QStringLiteral("Последняя"));
    SetupBtn = makeButton("SetupBtn", QStringLiteral("Настройка печати..."));
    PrintBtn = makeButton("PrintBtn", QStringLiteral("Печать..."));
    PageL = new QLabel(this);
    PageL->setObjectName(QStringLiteral("PageL"));

    ZoomBox = new QComboBox(this);
    ZoomBox->setObjectName(QStringLiteral("ZoomBox"));
    ZoomBox->setEditable(true);
    ZoomBox->setInsertPolicy(QComboBox::NoInsert);
    ZoomBox->addItems({QStringLiteral("200%"), QStringLiteral("150%"), QStringLiteral("100%"),
                       QStringLiteral("75%"), QStringLiteral("50%"), QStringLiteral("25%"),
                       QStringLiteral("10%"), PageWidthText, FullPageText});
    // No entry is picked at the start; the box stays blank until a zoom is reported or entered.
    ZoomBox->setCurrentIndex(-1);
    // Keys and focus reach the box or its edit depending on how they come; both are watched.
    ZoomBox->installEventFilter(this);
    ZoomBox->lineEdit()->installEventFilter(this);

    Preview = new QPrintPreviewWidget(FPrinter, this);
    Preview->setObjectName(QStringLiteral("Preview"));

    auto* bar = new QHBoxLayout;
    for (QWidget* w : std::initializer_list<QWidget*>{FirstBtn, PriorBtn, PageL, NextBtn, LastBtn})
        bar->addWidget(w);
    bar->addSpacing(12);
    bar->addWidget(ZoomBox);
    bar->addStretch();
    bar->addWidget(SetupBtn);
    bar->addWidget(PrintBtn);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(bar);
    layout->addWidget(Preview, 1);

    // The widget raises this when it needs the pages anew; with no document set nothing is
    // painted.
    connect(Preview, &QPrintPreviewWidget::paintRequested, this, [this](QPrinter* target) {
        if (FDocument)
            FDocument->print(target);
    });
    connect(Preview, &QPrintPreviewWidget::previewChanged, this, &TfrmPreview::PreviewChanged);
    connect(FirstBtn, &QPushButton::clicked, this, [this] { GoToPage(1); });
    connect(PriorBtn, &QPushButton::clicked, this,
            [this] { GoToPage(Preview->currentPage() - 1); });
    connect(NextBtn, &QPushButton::clicked, this, [this] { GoToPage(Preview->currentPage() + 1); });
    connect(LastBtn, &QPushButton::clicked, this, [this] { GoToPage(Preview->pageCount()); });
    connect(SetupBtn, &QPushButton::clicked, this, &TfrmPreview::SetupBtnClick);
    connect(PrintBtn, &QPushButton::clicked, this, &TfrmPreview::PrintBtnClick);
    // textActivated comes from a user's pick and not from setEditText, so ShowZoom can write into
    // the box without starting this again.
    connect(ZoomBox, &QComboBox::textActivated, this, [this] { ApplyZoomText(); });

    resize(800, 600);
    LocalizeForm(this);
}

TfrmPreview::~TfrmPreview() = default;

// Null is accepted and detaches the current document. The pointer must change before
// updatePreview, because the paintRequested handler reads it.
void TfrmPreview::SetDocument(QTextDocument* document)
{
    FDocument = document;
    Preview->updatePreview();
    Preview->setCurrentPage(1);
    UpdatePageLabel();
}

void TfrmPreview::GoToPage(int page)
{
    const int count = Preview->pageCount();
    // std::clamp needs a lower bound no greater than the upper one, so a count of 0 must not reach
    // it. With five pages, going back from page 1 asks for 0 and gets 1; going on from page 5 asks
    // for 6 and gets 5.
    if (count > 0)
        Preview->setCurrentPage(std::clamp(page, 1, count));
    UpdatePageLabel();
}

void TfrmPreview::UpdatePageLabel()
{
    PageL->setText(
        QStringLiteral("%1 of %2").arg(Preview->currentPage()).arg(Preview->pageCount()));
}

void TfrmPreview::PreviewChanged()
{
    UpdatePageLabel();
    // Comparing whole percents keeps a page turn from overwriting the box while the zoom stands
    // still. FShownZoom starts at -1, so the first report differs and is shown.
    if (int(std::lround(Preview->zoomFactor() * 100)) != FShownZoom)
        ShowZoom();
}

void TfrmPreview::ShowZoom()
{
    FShownZoom = int(std::lround(Preview->zoomFactor() * 100));
    ZoomBox->setEditText(QString::number(FShownZoom) + QLatin1Char('%'));
}

void TfrmPreview::ApplyZoomText()
{
    const QString text = ZoomBox->currentText().trimmed();
    if (text == PageWidthText) {
        Preview->setZoomMode(QPrintPreviewWidget::FitToWidth);
        return;
    }
    if (text == FullPageText) {
        Preview->setZoomMode(QPrintPreviewWidget::FitInView);
        return;
    }
    // "75 %" loses its sign, then the blank, and gives 75. "12.5" is no integer, so it becomes 0
    // and fails the range test, as does an empty box.
    QString number = text;
    if (number.endsWith(QLatin1Char('%')))
        number.chop(1);
    bool ok = false;
    int percent = number.trimmed().toInt(&ok);
    if (!ok)
        percent = 0;
    if (percent < 10 || percent > 500) {
        ShowTitledMessage(QStringLiteral("Scale"),
                          QStringLiteral("Please enter number from 10 to 500"),
                          QMessageBox::Critical);
        return;
    }
    Preview->setZoomFactor(percent / 100.0);
    ShowZoom(); // the preview reports only the zoom of its fitting modes
}

bool TfrmPreview::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == ZoomBox || watched == ZoomBox->lineEdit()) {
        if (event->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent*>(event)->key();
            if (key == Qt::Key_Return || key == Qt::Key_Enter) {
                ApplyZoomText();
                return true; // Enter sets the zoom and does not close the window
            }
        } else if (event->type() == QEvent::FocusOut) {
            // Only a move to another control of the window: a message box or the box's own
            // list taking the focus is no leaving.
            const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
            // Without this test the error message of ApplyZoomText would itself take the focus and
            // set off the same check again.
            if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason)
                ApplyZoomText();
        }
    }
    return QDialog::eventFilter(watched, event);
}

void TfrmPreview::SetupBtnClick()
{
    QPageSetupDialog dialog(FPrinter, this);
    if (ShowModal(&dialog) != QDialog::Accepted)
        return;
    // The new layout can make PreviewChanged overwrite the box, so its text is kept, put back and
    // applied again. "Page width" then fits the new paper instead of freezing at a percentage.
    const QString zoom = ZoomBox->currentText();
    Preview->updatePreview();
    ZoomBox->setEditText(zoom);
    ApplyZoomText();
    UpdatePageLabel();
}

void TfrmPreview::PrintBtnClick()
{
    QPrintDialog dialog(FPrinter, this);
    if (ShowModal(&dialog) != QDialog::Accepted)
        return;
    // The preview was built on the same FPrinter, so print() uses what the dialog has just set.
    if (Preview->pageCount() >= 1)
        Preview->print();
}

TfrmPreview* frmPreview()
{
    // The guarded pointer turns null if the window is deleted elsewhere, and the next call then
    // builds a new one.
    static QPointer<TfrmPreview> form;
    if (!form) {
        form = new TfrmPreview;
        // Post routines run while the application object is being destroyed, so the window goes
        // before it is gone. A routine is a plain function pointer, so the lambda cannot capture;
        // it reaches the pointer because that is static. Deleting null does nothing.
        qAddPostRoutine([] { delete form.data(); });
    }
    return form;
}
