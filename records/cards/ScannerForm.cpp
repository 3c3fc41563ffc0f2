/*
 * Runs a dialog that takes one picture from a scanner and hands it to the caller. RunScannerDialog
 * opens the form; the scan button checks the typed settings, passes them to the shared Scanner()
 * and acquires from the chosen source. A good scan is kept at full size, shown scaled down in the
 * preview, and unlocks OK. The caller's picture changes only when the dialog closes with OK.
 */
#include "records/cards/ScannerForm.h"

#include "core/lib/Localization.h"
#include "core/ui/DialogButtons.h"
#include "core/ui/Dialogs.h"
#include "core/ui/ModalRunner.h"
#include "pictures/Scanner.h"

#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

TScannerForm::TScannerForm(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("ScannerForm"));
    setWindowTitle(QStringLiteral("KV Karvelin Сканер"));
    SourceCB = new QComboBox(this);
    SourceCB->setObjectName(QStringLiteral("SourceCB"));
    ResolutionE = new QLineEdit(QStringLiteral("200"), this);
    ResolutionE->setObjectName(QStringLiteral("ResolutionE"));
    BrightnessE = new QLineEdit(QStringLiteral("0"), this);
    BrightnessE->setObjectName(QStringLiteral("BrightnessE"));
    ContrastE = new QLineEdit(QStringLiteral("100"), this);
    ContrastE->setObjectName(QStringLiteral("ContrastE"));
    auto* colour = new QGroupBox(QStringLiteral("Цвет "), this);
    // The three buttons share the group box as parent, which makes them exclude one another.
    BwRB = new QRadioButton(QStringLiteral("Монохромное (бинарное)"), colour);
    GreyRB = new QRadioButton(QStringLiteral("Черно-белое полутоновое"), colour);
    ColourRB = new QRadioButton(QStringLiteral("Полноцветное"), colour);
    ColourRB->setChecked(true);
    auto* cl = new QVBoxLayout(colour);
    cl->addWidget(BwRB);
    cl->addWidget(GreyRB);
    cl->addWidget(ColourRB);
    ScanBtn = new QPushButton(QStringLiteral("Сканировать..."), this);
    ScanBtn->setObjectName(QStringLiteral("ScanBtn"));
    ImageL = new QLabel(QStringLiteral("Изображение"), this);
    ImageL->setObjectName(QStringLiteral("ImageL"));
    ImageL->setMinimumSize(320, 320);
    ImageL->setAlignment(Qt::AlignCenter);
    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("Сканер:"), SourceCB);
    form->addRow(QStringLiteral("Разрешение: (dpi)"), ResolutionE);
    form->addRow(QStringLiteral("Яркость:"), BrightnessE);
    form->addRow(QStringLiteral("Контраст:"), ContrastE);
    auto* left = new QVBoxLayout;
    left->addLayout(form);
    left->addWidget(colour);
    left->addWidget(ScanBtn);
    left->addStretch(1);
    auto* top = new QHBoxLayout;
    top->addLayout(left);
    top->addWidget(ImageL, 1);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top, 1);
    const TOkCancelButtons buttons = AddOkCancelRow(this, layout);
    OKBtn = buttons.Ok;
    CancelBtn = buttons.Cancel;
    // Stays off until the first good scan, so OK cannot be clicked without a picture.
    OKBtn->setEnabled(false);
    // RunScannerDialog accepts only the code 1; the 2 of Cancel counts as no picture.
    connect(OKBtn, &QPushButton::clicked, this, [this] { done(1); });
    connect(CancelBtn, &QPushButton::clicked, this, [this] { done(2); });
    connect(ScanBtn, &QPushButton::clicked, this, [this] { ScanBtnClick(); });
    // The sources are read once, as the form is built.
    SourceCB->addItems(Scanner().Sources());
    LocalizeForm(this);
}

bool TScannerForm::ScanBtnClick()
{
    bool okR = false, okB = false, okC = false;
    TScanSettings settings;
    // toInt() reports failure for an empty text or for "200.5", and either leads to the warning
    // below.
    settings.Resolution = ResolutionE->text().trimmed().toInt(&okR);
    settings.Brightness = BrightnessE->text().trimmed().toInt(&okB);
    settings.Contrast = ContrastE->text().trimmed().toInt(&okC);
    settings.PixelType = BwRB->isChecked() ? 0 : GreyRB->isChecked() ? 1 : 2;
    // Only the resolution has a lower limit here; a brightness of -50 passes.
    if (!okR || !okB || !okC || settings.Resolution <= 0) {
        ShowWarning(QStringLiteral("Разрешение, яркость и контраст должны быть целыми числами."));
        return false;
    }
    Scanner().SetSettings(settings);
    QString error;
    const QImage picture = Scanner().Acquire(SourceCB->currentText(), error);
    // A null picture without an error text ends quietly. The earlier scan, if there was one, stays
    // in FPicture with OK still enabled.
    if (picture.isNull()) {
        if (!error.isEmpty())
            ShowError(error);
        return false;
    }
    FPicture = picture;
    // Only the preview is scaled: a scan of 1600 x 2400 in a label of 320 x 320 is drawn at 213 x
    // 320.
    ImageL->setPixmap(QPixmap::fromImage(picture).scaled(ImageL->size(), Qt::KeepAspectRatio));
    OKBtn->setEnabled(true);
    return true;
}

bool RunScannerDialog(QImage& picture, QWidget* parent)
{
    TScannerForm form(parent);
    if (ShowModal(&form) != 1 || form.Picture().isNull())
        return false;
    picture = form.Picture();
    return true;
}
