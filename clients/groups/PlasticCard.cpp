/*
 * Builds what goes on a client's plastic card and runs the dialog that produces it. Printing and
 * encoding take separate paths: PrintSide asks, lets SideReport check the copies and lay out a
 * one-page report, and shows a preview, while WriteMagstripe turns the key into escape commands
 * and passes them to whatever CardPrinter() returns. That printer is a file-wide pointer which
 * SetCardPrinter can replace, so the dialog does not know whether the bytes reach a device or are
 * just recorded. The side designs are looked up once, when the dialog is built, and their paths
 * are kept for the reports.
 */
#include "clients/groups/PlasticCard.h"

#include "core/db/SharedQueries.h"
#include "core/lib/BaseLib.h"
#include "core/lib/LibData.h"
#include "core/lib/Localization.h"
#include "core/shell/PreData.h"
#include "core/ui/BaseLibWindows.h"
#include "core/ui/Dialogs.h"
#include "core/ui/ModalRunner.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QImageReader>
#include <QLabel>
#include <QLineEdit>
#include <QPrintPreviewDialog>
#include <QPushButton>
#include <QRadioButton>
#include <QSettings>
#include <QVBoxLayout>

namespace {

QString U(const char* text)
{
    return QString::fromUtf8(text);
}

// UTF-8 bytes, index 0 for side 1; they go through U() before they are used in a path or a label.
const char* const SideFiles[2] = {"Карта сторона 1.jpg", "Карта сторона 2.jpg"};
const QString ZebraTitle = QStringLiteral("KV Karvelin Zebra");

// The card: 86.6 x 54.1 mm; the design covers 87.3 x 54.8 mm from the corner.
constexpr double CardLong = 86.6;
constexpr double CardShort = 54.1;
constexpr double DesignOver = 0.7;
// The PIN label: 49.7 mm from the left, 24.9 mm from the top, Arial bold 10 pt, white on blue.
constexpr double PinLeft = 49.7;
constexpr double PinTop = 24.9;
const QColor PinBackground = ColorRefToQColor(11162880);

// Not owned; null means the device printer. A replacement has to live until another SetCardPrinter
// call takes it out.
ICardPrinter* CurrentPrinter = nullptr;

} // namespace

// --- card contents
// ---------------------------------------------------------------------------------

QString CardPinText(qint64 perNo)
{
    QString digits = QString::number(perNo);
    // One zero is prepended even to nine digits, and right(9) cuts it off again: 123456789 becomes
    // 0123456789 and ends as 123 456 789. Of a longer key the last nine digits remain.
    do
        digits.prepend(u'0');
    while (digits.size() < 9);
    // The mask "!000 000 000": the last nine digits, in groups of three.
    digits = digits.right(9);
    return digits.left(3) + u' ' + digits.mid(3, 3) + u' ' + digits.mid(6, 3);
}

QByteArray ZebraLine(const QByteArray& command)
{
    return QByteArray(1, '\x1b') + command + QByteArray(1, '\r');
}

QByteArray MagstripeCommands(qint64 pin)
{
    // The commands leave as one block in the order of the list. The number goes in without padding
    // or spaces, unlike the printed PIN: for 1234 the data command is ESC, "&B 2 1234", CR.
    QByteArray out;
    for (const QByteArray& c :
         {QByteArray("F"), QByteArray("+C 5"), QByteArray("&R"), QByteArray("&CDEW 0 0"),
          QByteArray("&CDER 0 0"), QByteArray("&C 1"), QByteArray("&W 0"),
          QByteArray("&B 2 ") + QByteArray::number(pin), QByteArray("&E*"), QByteArray("F"),
          QByteArray("ME")})
        out += ZebraLine(c);
    return out;
}

TReportDocument BuildCardReport(const QString& pinText, const QString& sideFile, int copies,
                                bool landscape)
{
    TReport r;
    // The custom size is given upright, short side first, and the orientation set next decides how
    // it lies. A copy count below 1 is raised to 1 for callers that do not check it as SideReport
    // does.
    r.Page()
        .Paper(TPaper::Custom)
        .CustomSize(CardShort, CardLong)
        .Margins(0)
        .Copies(qMax(1, copies));
    if (landscape)
        r.Page().Landscape();
    else
        r.Page().Portrait();
    r.Page().JobTitle(ZebraTitle);
    // Asked for after the orientation is set, because the band height and the design's rectangle
    // are measured from it.
    const QSizeF page = r.Page().PaperSizeMm();
    TReportBand& band = r.Title(page.height());
    QImageReader reader(sideFile);
    // A missing or unreadable file gives a null image; the page is then built without a design
    // instead of failing.
    const QImage design = reader.read();
    if (!design.isNull()) {
        // Stretched over the whole card: the design is scaled to the page's shape first.
        const QSize pixels(qRound((page.width() + DesignOver) * 12),
                           qRound((page.height() + DesignOver) * 12));
        // The picture has twelve pixels to the millimetre: a page of 86.6 x 54.1 mm gives 87.3 *
        // 12 = 1047.6, so 1048 pixels across, and 54.8 * 12 = 657.6, so 658 down.
        band.Image(QRectF(0, 0, page.width() + DesignOver, page.height() + DesignOver),
                   design.scaled(pixels, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
    }
    if (!pinText.isEmpty()) {
        QFont font(QStringLiteral("Arial"));
        font.setPointSizeF(10);
        font.setBold(true);
        // The label grows with its text, 2.3 mm a character plus 1 mm: the eleven characters of
        // "000 001 234" take 26.3 mm.
        const double w = pinText.size() * 2.3 + 1;
        band.Text(QRectF(PinLeft, PinTop, w, 4.6), pinText)
            .Font(font)
            .Color(Qt::white)
            .Fill(PinBackground)
            .Center();
    }
    return r.Build();
}

// --- the card printer
// ------------------------------------------------------------------------------

QString TDeviceCardPrinter::DevicePath(const QString& port)
{
    // LPT1 is recognised in any letter case; every other name is taken as the second port.
    const bool first = port.compare(QStringLiteral("LPT1"), Qt::CaseInsensitive) == 0;
    QSettings settings;
    return settings
        .value(first ? QStringLiteral("CardPrinter/LPT1") : QStringLiteral("CardPrinter/LPT2"),
               first ? QStringLiteral("/dev/lp0") : QStringLiteral("/dev/lp1"))
        .toString();
}

bool TDeviceCardPrinter::Send(const QString& port, const QByteArray& bytes, QString* error)
{
    const QString path = DevicePath(port);
    QFile device(path);
    // A device is written as it is; it is never created as an ordinary file.
    if (!QFileInfo::exists(path) || !device.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) {
        if (error)
            *error = U("Не удалось открыть устройство ") + path +
                     (device.errorString().isEmpty() ? QString() : U(": ") + device.errorString());
        return false;
    }
    // A write that takes fewer bytes than asked counts as a failure, though part of the commands
    // may have reached the device by then.
    const bool written = device.write(bytes) == bytes.size();
    if (!written && error)
        *error = U("Не удалось записать на устройство ") + path + U(": ") + device.errorString();
    device.close();
    return written;
}

bool TRecordingCardPrinter::Send(const QString& port, const QByteArray& bytes, QString* error)
{
    // A failure leaves both lists as they were, so a port and its bytes stay at the same index.
    if (Fail) {
        if (error)
            *error = U("Устройство недоступно");
        return false;
    }
    Ports << port;
    Sent << bytes;
    return true;
}

ICardPrinter* SetCardPrinter(ICardPrinter* printer)
{
    // The caller can restore the earlier printer by passing the returned pointer back; it is null
    // if the device printer was in use.
    ICardPrinter* previous = CurrentPrinter;
    CurrentPrinter = printer;
    return previous;
}

ICardPrinter& CardPrinter()
{
    // Built at the first call and kept from then on. Ask for the printer again at each send, since
    // SetCardPrinter changes what the next call returns.
    static TDeviceCardPrinter device;
    return CurrentPrinter ? *CurrentPrinter : device;
}

// --- the dialog
// ------------------------------------------------------------------------------------

TPrintCardForm::TPrintCardForm(double perNo, const QString& templatesDir, QWidget* parent)
    : QDialog(parent), FPerNo(perNo)
{
    setObjectName(QStringLiteral("PrintCardForm"));
    setWindowTitle(U("KV Karvelin Zebra - Печать пластиковых карт"));
    auto* root = new QVBoxLayout(this);
    auto* previews = new QHBoxLayout;
    Side1L = new QLabel(this);
    Side2L = new QLabel(this);
    for (QLabel* l : {Side1L, Side2L}) {
        // Close to the card's own proportion: 260 / 162 and 86.6 / 54.1 are both about 1.6.
        l->setFixedSize(260, 162);
        l->setFrameShape(QFrame::Box);
        l->setAlignment(Qt::AlignCenter);
        previews->addWidget(l);
    }
    Side1L->setObjectName(QStringLiteral("Side1L"));
    Side2L->setObjectName(QStringLiteral("Side2L"));
    root->addLayout(previews);

    auto* grid = new QGridLayout;
    PersonL = new QLabel(this);
    PersonL->setObjectName(QStringLiteral("PersonL"));
    PinL = new QLabel(this);
    PinL->setObjectName(QStringLiteral("PinL"));
    grid->addWidget(PersonL, 0, 0, 1, 2);
    grid->addWidget(PinL, 1, 0, 1, 2);
    grid->addWidget(new QLabel(U("Кол-во копий:"), this), 2, 0);
    CopiesE = new QLineEdit(QStringLiteral("1"), this);
    CopiesE->setObjectName(QStringLiteral("CopiesE"));
    CopiesE->setMaximumWidth(60);
    grid->addWidget(CopiesE, 2, 1);
    auto* portGB = new QGroupBox(U("Порт принтера"), this);
    auto* portL = new QHBoxLayout(portGB);
    // Radio buttons exclude each other within a common parent, so the port pair and the
    // orientation pair each need a group box. Under one parent, choosing a port would clear the
    // orientation.
    Lpt1RB = new QRadioButton(QStringLiteral("LPT1"), portGB);
    Lpt1RB->setObjectName(QStringLiteral("Lpt1RB"));
    Lpt2RB = new QRadioButton(QStringLiteral("LPT2"), portGB);
    Lpt2RB->setObjectName(QStringLiteral("Lpt2RB"));
    Lpt2RB->setChecked(true);
    portL->addWidget(Lpt1RB);
    portL->addWidget(Lpt2RB);
    auto* orientGB = new QGroupBox(U("Ориентация "), this);
    auto* orientL = new QHBoxLayout(orientGB);
    LandscapeRB = new QRadioButton(U("Ландшафт"), orientGB);
    LandscapeRB->setObjectName(QStringLiteral("LandscapeRB"));
    LandscapeRB->setChecked(true);
    PortraitRB = new QRadioButton(U("Портрет"), orientGB);
    PortraitRB->setObjectName(QStringLiteral("PortraitRB"));
    orientL->addWidget(LandscapeRB);
    orientL->addWidget(PortraitRB);
    grid->addWidget(portGB, 3, 0);
    grid->addWidget(orientGB, 3, 1);
    root->addLayout(grid);

    auto* buttons = new QHBoxLayout;
    Side1Btn = new QPushButton(U("Печать сторона 1"), this);
    Side1Btn->setObjectName(QStringLiteral("Side1Btn"));
    Side2Btn = new QPushButton(U("Печать сторона 2"), this);
    Side2Btn->setObjectName(QStringLiteral("Side2Btn"));
    MagBtn = new QPushButton(U("Записать магнитный код"), this);
    MagBtn->setObjectName(QStringLiteral("MagBtn"));
    ReadBackE = new QLineEdit(this);
    ReadBackE->setObjectName(QStringLiteral("ReadBackE"));
    ExitBtn = new QPushButton(U("&Выход"), this);
    ExitBtn->setObjectName(QStringLiteral("ExitBtn"));
    for (QWidget* w : {static_cast<QWidget*>(Side1Btn), static_cast<QWidget*>(Side2Btn),
                       static_cast<QWidget*>(MagBtn)})
        buttons->addWidget(w);
    buttons->addWidget(ReadBackE, 1);
    buttons->addWidget(ExitBtn);
    root->addLayout(buttons);

    connect(Side1Btn, &QPushButton::clicked, this, [this] { PrintSide(1); });
    connect(Side2Btn, &QPushButton::clicked, this, [this] { PrintSide(2); });
    connect(MagBtn, &QPushButton::clicked, this, [this] { WriteMagstripe(); });
    connect(ExitBtn, &QPushButton::clicked, this, &QDialog::accept);

    // The side designs: a side whose file cannot be read cannot be printed.
    QPushButton* sideButtons[2] = {Side1Btn, Side2Btn};
    QLabel* sideLabels[2] = {Side1L, Side2L};
    for (int i = 0; i < 2; ++i) {
        // The path is kept even if the image cannot be read; the disabled button is what keeps the
        // user from printing that side.
        FSideFile[i] = QDir(templatesDir).filePath(U(SideFiles[i]));
        const QImage image(FSideFile[i]);
        sideButtons[i]->setEnabled(!image.isNull());
        if (!image.isNull())
            sideLabels[i]->setPixmap(
                QPixmap::fromImage(image.scaled(sideLabels[i]->size() - QSize(2, 2),
                                                Qt::KeepAspectRatio, Qt::SmoothTransformation)));
        else
            sideLabels[i]->setText(U("Нет файла ") + U(SideFiles[i]));
    }
    // The library module supplies the name when it exists, otherwise PERSONS is read directly.
    // With neither module nor database the label stays without a name.
    QString initials;
    if (TLibDM* lib = LibDM())
        initials = lib->GetPerInitials(perNo);
    else if (MainDatabase())
        initials =
            SelectStr(QStringLiteral("select PER_FULL_NAME from PERSONS where PER_NO = :PerNo"),
                      {{QStringLiteral("PerNo"), perNo}});
    PersonL->setText(U("Персона: ") + initials);
    // The bare key, with the same digits that go on the stripe, not the grouped form printed on
    // the card.
    PinL->setText(U("PIN: ") + QString::number(qint64(perNo)));
    // Comes last, when all the captions set above are in place.
    LocalizeForm(this);
}

TReportDocument TPrintCardForm::SideReport(int side)
{
    bool ok = false;
    // Spaces around the number are accepted. An empty field, "abc", "0" or "-1" ends in the
    // exception, which PrintSide turns into a message.
    const int copies = CopiesE->text().trimmed().toInt(&ok);
    if (!ok || copies < 1)
        throw EConvertError(U("'") + CopiesE->text() + U("' - неверное количество копий"));
    // The PIN belongs to side 1; any other number gets the second design and no PIN.
    const QString pin = side == 1 ? CardPinText(qint64(FPerNo)) : QString();
    return BuildCardReport(pin, FSideFile[side == 1 ? 0 : 1], copies, LandscapeRB->isChecked());
}

bool TPrintCardForm::PrintSide(int side)
{
    const QString question =
        U("Печатать пластиковую карту, сторона ") + QString::number(side) + u'?';
    // "No" is the default button, so a careless Enter prints nothing.
    if (Dialogs().Question(question, QMessageBox::Yes | QMessageBox::No, QMessageBox::No,
                           QMessageBox::Question) != QMessageBox::Yes)
        return false;
    try {
        // Declared before the preview and so destroyed after it: the report outlives the window
        // that shows it.
        const TReportDocument doc = SideReport(side);
        const std::unique_ptr<QPrintPreviewDialog> preview = doc.CreatePreview(this);
        preview->setObjectName(QStringLiteral("CardPreview"));
        ShowModal(preview.get());
    } catch (const EConvertError& e) {
        ShowError(e.Message);
        return false;
    }
    // True means that the preview was shown and closed, not that a card was printed.
    return true;
}

bool TPrintCardForm::WriteMagstripe()
{
    const QString port = Lpt1RB->isChecked() ? QStringLiteral("LPT1") : QStringLiteral("LPT2");
    QString error;
    const bool sent = CardPrinter().Send(port, MagstripeCommands(qRound64(FPerNo)), &error);
    if (!sent)
        ShowError(error);
    // Done after a failed send too. The empty, focused field takes whatever is typed next, which
    // is also where a reader working as a keyboard would put the card's number.
    ReadBackE->clear();
    ReadBackE->setFocus();
    return sent;
}

void ShowPlasticCard(double perNo, QWidget* parent)
{
    const QString templates = PreDM() ? PreDM()->TemplatesDir : QString();
    TPrintCardForm form(perNo, templates, parent);
    ShowModal(&form);
}
