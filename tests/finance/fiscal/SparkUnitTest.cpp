// The fiscal register wrapper over the recording driver and the journal driver: units of the
// calls, the receipt sequences of every caller, failures inside and before an open document, and
// the driver made once.
#include "PsaFixture.h"

#include "core/shell/OptForm.h"
#include "finance/fiscal/SparkCtrl.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QScopeGuard>
#include <QTemporaryDir>

class SparkUnitTest : public TPsaTest
{
};

TEST_P(SparkUnitTest, PaymentReceiptsOfEachTypeSendTheirCalls)
{
    struct TCase
    {
        int Type;
        double Amount, CashIn;
        QStringList Calls;
    };
    const QString clerk = QStringLiteral("Кассиров К.К.");
    const TCase cases[] = {
        {1,
         1234.56,
         1500.00,
         {"StartDocument(1, 1, 77, " + clerk + ")", "Item(1000, 123456, Оплата, 0)",
          "Tender2(150000, 8, , )", "EndDocument()"}},
        // No cash typed: the amount itself is tendered.
        {1,
         10.005,
         0,
         {"StartDocument(1, 1, 77, " + clerk + ")", "Item(1000, 1000, Оплата, 0)",
          "Tender2(1000, 8, , )", "EndDocument()"}},
        {2, 0, 0, {"StartDocument(2, 1, 77, " + clerk + ")", "EndDocument()"}},
        {4,
         50,
         0,
         {"StartDocument(4, 1, 77, " + clerk + ")", "Tender2(5000, 8, , )", "EndDocument()"}},
        {5,
         300,
         1000,
         {"StartDocument(5, 1, 77, " + clerk + ")", "Tender2(30000, 8, , )", "EndDocument()"}},
    };
    for (const TCase& c : cases) {
        Driver->Calls.clear();
        EXPECT_EQ(SparkPrintCheck(c.Type, 1, 77, c.Amount, c.CashIn, QStringLiteral("Оплата")), 0);
        EXPECT_EQ(Driver->Calls, c.Calls) << c.Type;
    }
}

TEST_P(SparkUnitTest, CourseAndTestReceiptsFollowTheSaleSequence)
{
    TSparkSale sale;
    sale.Number = 500;
    sale.Items = {{0.5, 1000, QStringLiteral("Осмотр")}, {2, 150.25, QStringLiteral("Пломба")}};
    sale.ToPay = 700;
    EXPECT_EQ(SparkPrintSale(sale), 0);
    const QString clerk = QStringLiteral("Кассиров К.К.");
    EXPECT_EQ(Driver->Calls,
              (QStringList{"StartDocument(1, 1, 500, " + clerk + ")", "TextLine()",
                           "Item(500, 100000, Осмотр, 0)", "Item(2000, 15025, Пломба, 0)",
                           "AbsoluteCorrectionText(-10050, /*СКИДКА)", "Tender2(70000, 8, , )",
                           "EndDocument()"}));
    Driver->Calls.clear();
    EXPECT_EQ(SparkPrintTestCheck(), 0);
    EXPECT_EQ(Driver->Calls,
              (QStringList{"StartDocument(1, 1, 0, " + clerk + ")", "Item(1000, 100, Товар 1, 0)",
                           "Tender2(1000, 8, , )", "EndDocument()"}));
}

TEST_P(SparkUnitTest, FailuresEndTheSequenceAndReachTheCaller)
{
    // A failed start: told with the driver's comment, nothing more is sent.
    Driver->Results[QStringLiteral("StartDocument")] = 7;
    EXPECT_EQ(SparkPrintCheck(1, 1, 77, 10, 10, QStringLiteral("x")), 7);
    EXPECT_EQ(Driver->Calls.size(), 1);
    EXPECT_EQ(Dialogs_.ShownTexts().last(),
              QStringLiteral("Karvelin - Spark: Открытие документа не прошло. Ошибка 7: ошибка 7"));
    // A failed item inside the document: the document is still ended, the tender not sent.
    Driver->Results.clear();
    Driver->Results[QStringLiteral("Item")] = 3;
    Driver->Calls.clear();
    EXPECT_EQ(SparkPrintCheck(1, 1, 77, 10, 10, QStringLiteral("x")), 3);
    EXPECT_EQ(Driver->Calls.last(), QStringLiteral("EndDocument()"));
    EXPECT_FALSE(Driver->Calls.join(u'|').contains(QStringLiteral("Tender2")));
    // A refused tender: told, its code comes back, the document ended; the same for the course
    // and food receipts.
    Driver->Results.clear();
    Driver->Results[QStringLiteral("Tender2")] = 5;
    Driver->Calls.clear();
    EXPECT_EQ(SparkPrintCheck(4, 1, 77, 10, 0, QStringLiteral("x")), 5);
    EXPECT_EQ(Driver->Calls.last(), QStringLiteral("EndDocument()"));
    const QString tenderRefused =
        QStringLiteral("Karvelin - Spark: Оплата по чеку не прошла. Ошибка 5: ошибка 5");
    EXPECT_EQ(Dialogs_.ShownTexts().last(), tenderRefused);
    Dialogs_.Clear();
    Driver->Calls.clear();
    EXPECT_EQ(SparkPrintSale({77, {{1, 10, QStringLiteral("Блюдо")}}, 10}), 5);
    EXPECT_EQ(Driver->Calls.last(), QStringLiteral("EndDocument()"));
    EXPECT_EQ(Dialogs_.ShownTexts(), QStringList{tenderRefused});
}

// Before the device's initialisation the clerk is empty: every receipt goes to the register with
// the clerk as it stands, and one that needs a clerk answers with its own code, which is told.
TEST_P(SparkUnitTest, ReceiptsGoToTheRegisterWithTheClerkAsItStands)
{
    SparkClerk().clear();
    EXPECT_EQ(SparkPrintCheck(1, 1, 77, 10, 10, QStringLiteral("x")), 0);
    EXPECT_EQ(SparkPrintSale({78, {{1, 10, QStringLiteral("Блюдо")}}, 10}), 0);
    EXPECT_EQ(SparkPrintTestCheck(), 0);
    EXPECT_EQ(Driver->Calls.filter(QStringLiteral("StartDocument")),
              (QStringList{"StartDocument(1, 1, 77, )", "StartDocument(1, 1, 78, )",
                           "StartDocument(1, 1, 0, )"}));
    EXPECT_EQ(Driver->Calls.filter(QStringLiteral("Tender2")).size(), 3);
    EXPECT_TRUE(Dialogs_.ShownTexts().isEmpty()) << Dialogs_.ShownTexts().join(u'|').toStdString();
    Driver->Results[QStringLiteral("StartDocument")] = 9;
    EXPECT_EQ(SparkPrintCheck(1, 1, 79, 10, 10, QStringLiteral("x")), 9);
    EXPECT_EQ(Dialogs_.ShownTexts(),
              QStringList{QStringLiteral(
                  "Karvelin - Spark: Открытие документа не прошло. Ошибка 9: ошибка 9")});
}

// A driver that throws inside an open document: told, the receipt fails, and the register's
// document is closed all the same.
TEST_P(SparkUnitTest, DriverThatThrowsStillClosesTheDocument)
{
    class TThrowingDriver : public TRecordingFiscalDriver
    {
    public:
        int Item(qint64 quantity, qint64 price, const QString& name, int department) override
        {
            TRecordingFiscalDriver::Item(quantity, price, name, department);
            throw std::runtime_error("port closed");
        }
    };
    TThrowingDriver* driver = nullptr;
    SparkRelease();
    SetFiscalDriverFactory([&driver] {
        auto d = std::make_unique<TThrowingDriver>();
        driver = d.get();
        return d;
    });
    SparkInit();
    ASSERT_NE(driver, nullptr);
    EXPECT_NE(SparkPrintSale({77, {{1, 10, QStringLiteral("Блюдо")}}, 10}), 0);
    EXPECT_NE(SparkPrintCheck(1, 1, 77, 10, 10, QStringLiteral("x")), 0);
    EXPECT_EQ(driver->Calls.filter(QStringLiteral("StartDocument")).size(), 2);
    EXPECT_EQ(driver->Calls.filter(QStringLiteral("EndDocument")).size(), 2);
    EXPECT_FALSE(driver->Calls.join(u'|').contains(QStringLiteral("Tender2")));
    EXPECT_EQ(Dialogs_.ShownTexts().last(),
              QStringLiteral("Karvelin - Spark: Ошибка драйвера фискального регистратора: port "
                             "closed"));
}

TEST_P(SparkUnitTest, InitMakesTheDriverOnceOrSaysItIsMissing)
{
    EXPECT_EQ(DriversMade, 1);
    SparkInit();
    EXPECT_EQ(DriversMade, 1);
    EXPECT_TRUE(SparkReady());
    // No driver installed: the message, and the ready flag stays as it was.
    SparkRelease();
    SetFiscalDriverFactory([] { return std::unique_ptr<IFiscalDriver>(); });
    SparkReady() = false;
    SparkInit();
    EXPECT_EQ(SparkDriver(), nullptr);
    EXPECT_FALSE(SparkReady());
    EXPECT_TRUE(Dialogs_.ShownTexts().last().startsWith(
        QStringLiteral("Драйвер Spark не установлен. Установите драйвер")));
}

// The register starts by the user's private setting: unticked, nothing is tried and nothing
// said about a driver; ticked, a missing driver is reported.
TEST_P(SparkUnitTest, StartByTheOptionSaysNothingWhenItIsUnticked)
{
    SparkRelease();
    SetFiscalDriverFactory([] { return std::unique_ptr<IFiscalDriver>(); });
    const QString missing = QStringLiteral("Драйвер Spark не установлен");
    for (const QVariant& option : {QVariant(), QVariant(0), QVariant(1)}) {
        Exec("delete from OPTIONS");
        Exec("insert into OPTIONS (OPT_NO, OPT_USE_NO, OPT_SPARK) values (1, :U, :S)",
             {{"U", MainState().UserNo}, {"S", option}});
        Pre->LoadOpt();
        Dialogs_.Clear();
        SparkInitByOption();
        EXPECT_EQ(Dialogs_.ShownTexts().join(u'|').contains(missing), option == QVariant(1))
            << option.toString().toStdString();
        EXPECT_EQ(SparkDriver(), nullptr);
    }
}

// The journal's lines of documents started: "StartDocument<TAB>type<TAB>...<TAB>clerk".
QStringList JournalStarts(const QString& file)
{
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    QStringList starts;
    for (const QString& line : QString::fromUtf8(f.readAll()).split(u'\n'))
        if (line.contains(QStringLiteral("\tStartDocument\t")))
            starts << line.section(u'\t', 1);
    return starts;
}

// The set-up the README gives, on a fresh installation (no driver in the per-user settings, the
// register's box unticked): the settings window's box ticked, the journal driver chosen, OK. The
// driver runs without a new login, and the payment editor's "Печать чека" of a cash payment that
// closes its course puts the receipt into the journal and verifies the payment, before the
// register panel was ever opened (its clerk empty). The window names no cashier: the panel's
// device initialisation names the person linked to the user, whose name the next receipts carry;
// the next login waits for the initialisation again.
TEST_P(SparkUnitTest, SettingsWindowSetsTheRegisterUpAndAPaymentPrintsItsReceipt)
{
    ASSERT_NO_FATAL_FAILURE(CreateTables({"TARIFFS", "CABINETS", "PARAMETERS"}));
    SparkRelease();
    SparkReady() = false;
    SparkClerk().clear();
    SetFiscalDriverFactory({});
    SetFiscalDriverSetting(QString());
    const auto restore = qScopeGuard([] { SetFiscalDriverSetting(QString()); });
    Exec("update PERSONS set PER_LAS_NAME = 'Врачев', PER_FIR_NAME = 'Виктор' where PER_NO = 20");
    Exec("insert into USERS (USE_NO, USE_NAME, USE_PER_NO) values (1, 'КАССА', 20)");
    Exec("insert into OPTIONS (OPT_NO, OPT_USE_NO) values (1, 1)");
    MainState().UserNo = 1;
    Pre->OptUserNo = 1;
    Pre->LoadOpt();
    SparkStartByLogin();
    EXPECT_EQ(SparkDriver(), nullptr);

    Runner.Queue([](QDialog* d) {
        auto* f = qobject_cast<TOptForm*>(d);
        EXPECT_NE(f, nullptr);
        if (!f)
            return 0;
        EXPECT_EQ(f->findChild<QLineEdit*>(QStringLiteral("SparkClerkE")), nullptr);
        for (const QLabel* l : f->findChildren<QLabel*>())
            EXPECT_NE(l->text(), QStringLiteral("Кассир:"));
        f->findChild<QCheckBox*>(QStringLiteral("SparkCB"))->click();
        f->SparkDriverCB->setCurrentIndex(f->SparkDriverCB->findData(QStringLiteral("journal")));
        f->OKBtnClick();
        return 0;
    });
    ASSERT_TRUE(Pre->EditOpt([this] { return std::unique_ptr<TEditorForm>(new TOptForm(*Pre)); }));
    auto* journal = dynamic_cast<TJournalFiscalDriver*>(SparkDriver());
    ASSERT_NE(journal, nullptr);
    const QString file = journal->FileName();
    QFile::remove(file);
    const auto removeJournal = qScopeGuard([file] { QFile::remove(file); });
    EXPECT_TRUE(SparkReady());
    EXPECT_TRUE(SparkClerk().isEmpty());

    // A cash payment of the whole course with its receipt: the course closes on the store.
    const auto pay = [this] {
        PayCourseContext();
        Runner.Queue([this](QDialog* d) {
            auto* f = static_cast<TPsaForm*>(d);
            EXPECT_TRUE(f->PrintCheckBtn->isEnabled());
            f->CheckBtn->click();
            Dialogs_.QueueAnswer(QMessageBox::Yes); // close the course
            f->PrintCheckBtn->click();
            return 0;
        });
        double psa = 0;
        EXPECT_TRUE(RunPaymentEditor(0, nullptr, TPsaMode::Client, 0, &psa));
        EXPECT_TRUE(Runner.AllUsed());
        return psa;
    };
    const double first = pay();
    EXPECT_EQ(Num("select PSA_CHECK from PATSALDO where PSA_NO = :N", {{"N", first}}), 1);
    EXPECT_EQ(Count("select count(*) from ORDERS where ORD_NO = 500 and ORD_PAID is not null"), 1);
    EXPECT_EQ(JournalStarts(file),
              QStringList{QStringLiteral("StartDocument\t1\t1\t%1\t").arg(qint64(first))});

    {
        TSparkForm panel;
        panel.show();
        EXPECT_EQ(panel.ClerkE->text(), QStringLiteral("Кассир не указан"));
        panel.InitSparkBtn->click();
        EXPECT_EQ(panel.ClerkE->text(), QStringLiteral("Врачев В."));
    }
    EXPECT_EQ(SparkClerk(), QStringLiteral("Врачев В."));
    Exec("update ORDERS set ORD_PAID = null");
    Exec("delete from PATSALDO");
    const double second = pay();
    EXPECT_EQ(JournalStarts(file).value(1),
              QStringLiteral("StartDocument\t1\t1\t%1\tВрачев В.").arg(qint64(second)));

    // The next login takes the same driver; its clerk waits for the initialisation.
    SparkRelease();
    SparkStartByLogin();
    EXPECT_NE(dynamic_cast<TJournalFiscalDriver*>(SparkDriver()), nullptr);
    EXPECT_TRUE(SparkClerk().isEmpty());
}

// The register's driver is this computer's: the settings window of another user (an
// administrator at work) shows it disabled and writes nothing of it; the user's own window
// writes it only when it was changed there.
TEST_P(SparkUnitTest, OnlyThisComputersOwnSettingsWindowWritesItsRegister)
{
    ASSERT_NO_FATAL_FAILURE(CreateTables({"TARIFFS", "CABINETS", "PARAMETERS"}));
    SetFiscalDriverSetting(QStringLiteral("journal"));
    const auto restore = qScopeGuard([] { SetFiscalDriverSetting(QString()); });
    Exec("insert into USERS (USE_NO, USE_NAME, USE_PER_NO) values (1, 'АДМИН', 20), "
         "(2, 'ДРУГОЙ', 20)");
    Exec("insert into OPTIONS (OPT_NO, OPT_USE_NO) values (1, 1), (2, 2)");
    MainState().UserNo = 1;
    const auto edit = [this](double useNo, const std::function<void(TOptForm*)>& act) {
        Pre->OptUserNo = useNo;
        Runner.Queue([&act](QDialog* d) {
            auto* f = qobject_cast<TOptForm*>(d);
            EXPECT_NE(f, nullptr);
            if (!f)
                return 0;
            act(f);
            f->findChild<QCheckBox*>(QStringLiteral("SparkCB"))->click(); // a change to store
            f->OKBtnClick();
            return 0;
        });
        EXPECT_TRUE(
            Pre->EditOpt([this] { return std::unique_ptr<TEditorForm>(new TOptForm(*Pre)); }));
    };
    edit(2, [](TOptForm* f) {
        EXPECT_FALSE(f->SparkDriverCB->isEnabled());
        f->SparkDriverCB->setCurrentIndex(0);
    });
    EXPECT_EQ(FiscalDriverSetting(), QStringLiteral("journal"));
    // The own window, the register left alone in it: a driver written meanwhile (on this
    // computer, by another session) stays.
    edit(1, [](TOptForm* f) {
        EXPECT_TRUE(f->SparkDriverCB->isEnabled());
        SetFiscalDriverSetting(QString());
    });
    EXPECT_EQ(FiscalDriverSetting(), QString());
    edit(1, [](TOptForm* f) {
        f->SparkDriverCB->setCurrentIndex(f->SparkDriverCB->findData(QStringLiteral("journal")));
    });
    EXPECT_EQ(FiscalDriverSetting(), QStringLiteral("journal"));
}

TEST(FiscalJournal, AppendsEachCallKeepsTheSessionAndHidesTheKey)
{
    QTemporaryDir dir;
    TJournalFiscalDriver d(dir.filePath(QStringLiteral("j/journal.txt")));
    EXPECT_EQ(d.SetAccessKey(QStringLiteral("826153")), 0);
    EXPECT_EQ(d.GetDeviceInfo(4), 0);
    EXPECT_EQ(d.StartSession(QStringLiteral("Кассиров К.К."), 1), 0);
    EXPECT_EQ(d.GetDeviceInfo(4), 1);
    EXPECT_EQ(d.GetDeviceInfo(101), 1);
    EXPECT_EQ(d.Item(1000, 250, QStringLiteral("Осмотр"), 0), 0);
    EXPECT_EQ(d.EndSession(), 0);
    EXPECT_EQ(d.GetDeviceInfo(4), 0);
    QFile f(d.FileName());
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(f.readAll());
    const QStringList lines = text.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 4);
    EXPECT_TRUE(lines[2].endsWith(QStringLiteral("Item\t1000\t250\tОсмотр\t0")));
    EXPECT_FALSE(text.contains(QStringLiteral("826153")));
}

KV_INSTANTIATE_ENGINES(SparkUnitTest);
