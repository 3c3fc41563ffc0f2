// Plastic cards: the PIN as printed, the exact stripe command bytes (against a golden file written
// by hand from the printer's command list), the card printer device and its recording stand-in,
// and the dialog: side designs, copies and orientation, the port.
#include "PatientsFixture.h"

#include "clients/groups/PlasticCard.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSettings>
#include <QTemporaryDir>

namespace {

// Reads a whole golden file as raw bytes. A file that does not open fails the calling test without
// stopping it, because EXPECT_TRUE goes on; the comparison then runs against an empty array and
// fails as well.
QByteArray Golden(const char* name)
{
    // The build may compile this file under a relative path, so the folder comes from the build.
    QFile f(QStringLiteral(QT_TESTCASE_SOURCEDIR "/clients/golden/") + QLatin1String(name));
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << f.fileName().toStdString();
    return f.readAll();
}

// Installs a recording printer for the scope.
struct TFakePrinter
{
    // SetCardPrinter hands back the printer it replaces. Previous keeps that pointer so the
    // destructor can reinstall it; otherwise the program would be left pointing at Printer after
    // this struct is gone.
    TFakePrinter() { Previous = SetCardPrinter(&Printer); }
    ~TFakePrinter() { SetCardPrinter(Previous); }
    TRecordingCardPrinter Printer;
    ICardPrinter* Previous;
};

} // namespace

// The key is filled with leading zeros to nine digits and then cut into threes: 1234 becomes
// 000001234 and prints as "000 001 234". The cases also cover zero, a key that needs no padding
// and one that is a single digit short.
TEST(PlasticCardTest, PinIsPaddedToNineDigitsInGroupsOfThree)
{
    const std::pair<qint64, const char*> cases[] = {{1234, "000 001 234"},
                                                    {7, "000 000 007"},
                                                    {0, "000 000 000"},
                                                    {123456789, "123 456 789"},
                                                    {12345678, "012 345 678"}};
    for (const auto& [key, text] : cases)
        EXPECT_EQ(CardPinText(key), QString::fromUtf8(text)) << key;
}

TEST(PlasticCardTest, StripeCommandsMatchTheGoldenBytes)
{
    const QByteArray bytes = MagstripeCommands(1234);
    EXPECT_EQ(bytes, Golden("zebra-stripe-1234.bin"));
    EXPECT_FALSE(bytes.contains('\n'));
    // The escape byte opens a command, as in the track 2 command below, so the count notices a
    // dropped or doubled command even if the golden file was changed along with the code.
    EXPECT_EQ(bytes.count('\x1b'), 11);
    // Track 2 holds the bare key, without leading zeros.
    EXPECT_TRUE(MagstripeCommands(7).contains(QByteArray("\x1b&B 2 7\r")));
}

// Runs the real device printer against a path in a temporary folder, first with nothing there and
// then with a plain file, so no hardware is needed.
TEST(PlasticCardTest, DevicePrinterWritesOnlyToAnExistingDevice)
{
    QTemporaryDir dir;
    const QString device = dir.filePath(QStringLiteral("lp1"));
    // A "CardPrinter/<port>" setting overrides the path of that port. LPT1 gets no such setting
    // here and so resolves to /dev/lp0.
    QSettings().setValue(QStringLiteral("CardPrinter/LPT2"), device);
    EXPECT_EQ(TDeviceCardPrinter::DevicePath(QStringLiteral("LPT2")), device);
    EXPECT_EQ(TDeviceCardPrinter::DevicePath(QStringLiteral("LPT1")), QStringLiteral("/dev/lp0"));

    TDeviceCardPrinter printer;
    QString error;
    // A device that is not there is reported and never created as a file.
    EXPECT_FALSE(printer.Send(QStringLiteral("LPT2"), MagstripeCommands(1234), &error));
    // The message has to name the path that was tried, not just the port.
    EXPECT_TRUE(error.contains(device));
    EXPECT_FALSE(QFileInfo::exists(device));

    // An existing device node (a file standing in for it) receives the bytes as they are.
    {
        // Opening for writing creates the empty file, and the braces close it again before Send
        // opens the same path.
        QFile f(device);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    EXPECT_TRUE(printer.Send(QStringLiteral("LPT2"), MagstripeCommands(1234), &error));
    QFile f(device);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), Golden("zebra-stripe-1234.bin"));
    // Removing the group key deletes the entries under it, so the LPT2 override does not reach
    // tests that run later.
    QSettings().remove(QStringLiteral("CardPrinter"));
}

TEST(PlasticCardTest, CardReportAppliesCopiesAndOrientation)
{
    QTemporaryDir dir;
    const QString design = dir.filePath(QStringLiteral("side.jpg"));
    // The picture has nearly the card's proportions: 346 / 216 is about 1.602 and 86.6 / 54.1
    // about 1.601.
    QImage image(346, 216, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    ASSERT_TRUE(image.save(design));

    const TReportDocument landscape = BuildCardReport(CardPinText(1234), design, 1, true);
    EXPECT_NEAR(landscape.Setup().PaperSizeMm().width(), 86.6, 0.01);
    EXPECT_NEAR(landscape.Setup().PaperSizeMm().height(), 54.1, 0.01);
    EXPECT_EQ(landscape.Setup().CopyCount(), 1);
    EXPECT_EQ(landscape.PageCount(), 1);
    EXPECT_TRUE(landscape.ToText().contains(QStringLiteral("000 001 234")));

    // An empty PIN text, three copies and portrait: the paper's width becomes the 54.1 mm that was
    // the height in landscape.
    const TReportDocument portrait = BuildCardReport(QString(), design, 3, false);
    EXPECT_NEAR(portrait.Setup().PaperSizeMm().width(), 54.1, 0.01);
    EXPECT_EQ(portrait.Setup().CopyCount(), 3);
    // Copies are a print setting and not repeated pages, so three copies still make a one-page
    // document.
    EXPECT_EQ(portrait.PageCount(), 1);
    // A padded key below 1000000 begins with "000", so its absence shows that an empty PIN text
    // prints no number.
    EXPECT_FALSE(portrait.ToText().contains(QStringLiteral("000")));
    const QString pdf = dir.filePath(QStringLiteral("card.pdf"));
    EXPECT_TRUE(landscape.ExportPdf(pdf));
    EXPECT_GT(QFileInfo(pdf).size(), 500);
}

// Gives each dialog test one client and an empty templates folder. The tests put in the side
// designs they need before they build the form on that folder.
class PlasticCardFormTest : public TPatientsTest
{
protected:
    void SetUp() override
    {
        TPatientsTest::SetUp();
        // A failed ASSERT in the base SetUp only leaves that function, so the failure has to be
        // checked here before the database is used.
        if (HasFailure())
            return;
        // The key doubles as the PIN, and 1234 is the key the golden stripe file was written for.
        AddPerson(1234, "Карточкин Олег",
                  {{QStringLiteral("PER_LAS_NAME"), QStringLiteral("Карточкин")}});
    }
    // Saves a design under the file name the form looks for. Side 1 becomes "Карта сторона 1.jpg",
    // and without its file a side's button stays disabled.
    void AddSide(int side)
    {
        QImage image(346, 216, QImage::Format_RGB32);
        image.fill(side == 1 ? QColor(0, 90, 170) : QColor(230, 230, 230));
        ASSERT_TRUE(image.save(Templates.filePath(QStringLiteral("Карта сторона %1.jpg").arg(side)),
                               "JPG"));
    }
    QTemporaryDir Templates;
};

TEST_P(PlasticCardFormTest, SidesWithoutADesignCannotBePrinted)
{
    AddSide(1);
    TPrintCardForm form(1234, Templates.path());
    EXPECT_TRUE(form.Side1Btn->isEnabled());
    EXPECT_FALSE(form.Side2Btn->isEnabled());
    // The dialog shows the bare key, while the card itself carries the padded form "000 001 234".
    EXPECT_EQ(form.PinL->text(), QStringLiteral("PIN: 1234"));
    EXPECT_EQ(form.PersonL->text(), QStringLiteral("Персона: Карточкин Олег"));
    // The stripe test relies on this default: it writes to LPT2 without choosing a port.
    EXPECT_TRUE(form.Lpt2RB->isChecked());
    EXPECT_TRUE(form.LandscapeRB->isChecked());
}

TEST_P(PlasticCardFormTest, PrintingASideAsksThenPreviewsWithTheChosenCopies)
{
    AddSide(1);
    AddSide(2);
    TPrintCardForm form(1234, Templates.path());
    // Saves a picture of the dialog only when KARVELIN_SHOTS names a folder; an ordinary run skips
    // this.
    if (const QByteArray shots = qgetenv("KARVELIN_SHOTS"); !shots.isEmpty()) {
        form.show();
        form.grab().save(QString::fromLocal8Bit(shots) +
                         QStringLiteral("/groups-plastic-card.png"));
        form.hide();
    }
    // "No" (the default) ends.
    Dialogs_.QueueAnswer(QMessageBox::No);
    EXPECT_FALSE(form.PrintSide(1));
    EXPECT_EQ(Dialogs_.ShownTexts().value(0),
              QStringLiteral("Печатать пластиковую карту, сторона 1?"));
    // The refusal ends the print before a preview is opened.
    EXPECT_EQ(Runner.Shown(), 0);

    form.CopiesE->setText(QStringLiteral("2"));
    form.PortraitRB->setChecked(true);
    Dialogs_.QueueAnswer(QMessageBox::Yes);
    Runner.QueueResult(0);
    EXPECT_TRUE(form.PrintSide(2));
    EXPECT_EQ(Runner.ShownNames().value(0), QStringLiteral("CardPreview"));
    // SideReport reads the controls as they stand, so it shows the copies and orientation chosen
    // above.
    const TReportDocument side2 = form.SideReport(2);
    EXPECT_EQ(side2.Setup().CopyCount(), 2);
    EXPECT_FALSE(side2.Setup().IsLandscape());
    EXPECT_TRUE(form.SideReport(1).ToText().contains(QStringLiteral("000 001 234")));

    // Copies that are not a number stop the print.
    Dialogs_.Clear();
    form.CopiesE->setText(QStringLiteral("два"));
    // The question is answered "Yes", so the refusal below can come only from the copies text.
    Dialogs_.QueueAnswer(QMessageBox::Yes);
    EXPECT_FALSE(form.PrintSide(1));
    // Still the one preview from side 2: the bad number is caught before another opens.
    EXPECT_EQ(Runner.Shown(), 1);
    EXPECT_EQ(Dialogs_.Shown().back().Icon, QMessageBox::Critical);
}

// No side design is added here: writing the stripe does not depend on the templates.
TEST_P(PlasticCardFormTest, StripeGoesToTheChosenPortOnly)
{
    TFakePrinter fake;
    TPrintCardForm form(1234, Templates.path());
    EXPECT_TRUE(form.WriteMagstripe());
    EXPECT_EQ(fake.Printer.Ports, QStringList{QStringLiteral("LPT2")});
    EXPECT_EQ(fake.Printer.Sent.value(0), Golden("zebra-stripe-1234.bin"));

    form.Lpt1RB->setChecked(true);
    EXPECT_TRUE(form.WriteMagstripe());
    // The recorder keeps adding to its lists, so index 1 is the second write.
    EXPECT_EQ(fake.Printer.Ports.value(1), QStringLiteral("LPT1"));

    fake.Printer.Fail = true;
    EXPECT_FALSE(form.WriteMagstripe());
    // Being the first text shown, it also proves that the two successful writes opened no message.
    EXPECT_EQ(Dialogs_.ShownTexts().value(0), QStringLiteral("Устройство недоступно"));
    // Nothing is written beside the program.
    EXPECT_FALSE(QFileInfo::exists(
        QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("Zebratmp.txt"))));
}

// TEST_P bodies run only once they are instantiated; the plain TEST cases above do not depend on
// this line.
KV_INSTANTIATE_ENGINES(PlasticCardFormTest);
