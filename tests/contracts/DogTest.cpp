// The contract editor: defaults, required fields, services with their prices, the text.
#include "ContractsFixture.h"
#include "TestUi.h"

#include "clients/orgs/OrgsForms.h"
#include "contracts/Dog.h"
#include "contracts/EditorParts.h"
#include "core/shell/ModuleNames.h"
#include "core/PdfText.h"
#include "core/report/PrintLib.h"
#include "core/rtf/RtfCodec.h"
#include "core/shell/RecordOpeners.h"

#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFile>
#include <QLineEdit>
#include <QPrinter>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QTemporaryDir>
#include <QTextDocument>
#include <QTextEdit>

using QB = QMessageBox::StandardButton;

// Drives the contract editor from opening to OK or Cancel and then reads CONTRACTS and ORDJOB to
// see what stayed. A test queues a script in Runner, calls OpenRecordWindow with key 0 for a new
// contract or with a stored key, and the script works on the dialog while that call is running.
// SetAnswers feeds the service set picker, one row list per request, and SetRequests records what
// it was asked. Some tests add a commit in the middle of the editing, where Cancel has to keep the
// contract and its lines consistent with each other.
class DogTest : public TContractsTest
{
protected:
    static TDogForm* Dog(QDialog* d) { return static_cast<TDogForm*>(d); }
    // The key is already there while the window is open, even for a new contract, so the tests can
    // look for its rows after Cancel as well as after OK.
    static double Key(QDialog* d) { return Dog(d)->IdE->text().toDouble(); }
    // Picks a tariff as a user does. setCurrentIndex does not emit activated, which Qt sends for a
    // user's choice, so the helper emits it itself.
    static void ChooseTariff(TDogForm* dog, double tariff)
    {
        const int i = dog->TarDBC->findData(tariff);
        dog->TarDBC->setCurrentIndex(i);
        Q_EMIT dog->TarDBC->activated(i);
    }
    static TServiceSetRow Row(const char* name, double quantity, double job)
    {
        TServiceSetRow r;
        r.Name = QString::fromUtf8(name);
        r.Quantity = quantity;
        r.JobNo = job;
        return r;
    }
    // Reads one price, so it suits contracts that hold a single line for the service.
    double Price(double job, double contract)
    {
        return Number("select OJB_JOB_PRC from ORDJOB where OJB_JOB_NO = :J and OJB_CNT_NO = :C",
                      {{QStringLiteral("J"), job}, {QStringLiteral("C"), contract}});
    }
};

// Hand-over values are checked in the window and again in the stored row. Person 50 also becomes
// the first client, CNT_CLI_NO1, while the second and third stay 0.
TEST_P(DogTest, NewContractTakesTheHandOverValuesAndNeedsNumberTariffAndDate)
{
    Udi->NewOrgNo = 5; // as the organisation card hands it over
    Udi->NewPerNo = 50;
    Udi->NewCabNo = 7;
    Udi->NewSumPay = 1234.5;
    double key = 0;
    Runner.Queue([&](QDialog* d) {
        TDogForm* dog = Dog(d);
        key = Key(d);
        EXPECT_GT(key, 0);
        EXPECT_EQ(dog->NumberE->text(), QString::number(qint64(key)));
        EXPECT_EQ(dog->OrgE->text(), QStringLiteral("Завод"));
        EXPECT_EQ(dog->PerE->text(), QStringLiteral("Иванов Иван"));
        EXPECT_EQ(dog->TarDBC->currentText(), QStringLiteral("Основной"));
        EXPECT_EQ(dog->CurDBC->currentText(), QStringLiteral("руб."));
        EXPECT_EQ(dog->SumPayE->value(), 1234.5);
        EXPECT_EQ(dog->KoE->text(), QStringLiteral("1"));
        EXPECT_TRUE(dog->Changed());
        // Each required field in turn: the window stays.
        for (QLineEdit* e : {dog->NumberE, dog->DateSE}) {
            const QString kept = e->text();
            e->clear();
            Q_EMIT e->textEdited(QString());
            PressOk(d);
            EXPECT_TRUE(d->isVisible());
            EXPECT_EQ(d->result(), 0);
            e->setText(kept);
            Q_EMIT e->textEdited(kept);
        }
        // Item 0 of the tariff box is the empty choice, the third refusal; tariff 2 then replaces
        // the default 1 and is what the row must hold.
        dog->TarDBC->setCurrentIndex(0);
        PressOk(d);
        EXPECT_TRUE(d->isVisible());
        dog->TarDBC->setCurrentIndex(dog->TarDBC->findData(2.0));
        PressOk(d);
        return 0;
    });
    EXPECT_TRUE(OpenRecordWindow(RecordForm::Dog, 0));
    EXPECT_EQ(Dialogs_.ShownTexts(), QStringList(3, FillUnderlinedText));
    EXPECT_EQ(Count("select count(*) from CONTRACTS where CNT_NO = :K and CNT_TYPE = 1 and "
                    "CNT_ORG_NO = 5 and CNT_PER_NO = 50 and CNT_CLI_NO1 = 50 and CNT_CLI_NO2 = 0 "
                    "and CNT_CLI_NO3 = 0 and CNT_CAB_NO = 7 and CNT_TARIFF_NO = 2 and CNT_CRN_NO "
                    "= 100 and CNT_DATE is not null",
                    {{QStringLiteral("K"), key}}),
              1);
    EXPECT_EQ(
        Number("select CNT_SUMPAY from CONTRACTS where CNT_NO = :K", {{QStringLiteral("K"), key}}),
        1234.5);

    // OK on an unchanged contract still stores it.
    Runner.Queue([](QDialog* d) {
        PressOk(d);
        return 0;
    });
    EXPECT_TRUE(OpenRecordWindow(RecordForm::Dog, key));
}

TEST_P(DogTest, ServicesComeFromTheSetPickerWithKoAndTheTariffsPrices)
{
    AddContract(101, "Д-1");
    // Of the four rows two survive: Осмотр with quantity 2 and Анализ with 1. Массаж has quantity
    // 0 and Без услуги has job 0.
    SetAnswers << QList<TServiceSetRow>{Row("Осмотр", 2, 11), Row("Массаж", 0, 12),
                                        Row("Без услуги", 1, 0), Row("Анализ", 1, 13)};
    Runner.Queue([&](QDialog* d) {
        TDogForm* dog = Dog(d);
        // The value is typed with a decimal comma and must be stored as 0.5 in both OJB_JOB_KO and
        // OJB_DOC_KO.
        dog->KoE->setText(QStringLiteral("0,5"));
        EXPECT_EQ(dog->InsSetBtnClick(), 2); // quantity 0 and no service are skipped
        // value(0) gives a default request when the list is empty, so a picker that was not asked
        // fails the check without an out-of-range access.
        EXPECT_EQ(SetRequests.value(0).TariffNo, 1);
        EXPECT_EQ(SetRequests.value(0).TariffName, QStringLiteral("Основной"));
        EXPECT_EQ(Keys(dog->OjbG->Query(), "OJB_NO").size(), 2);
        // Prices are shown as amounts.
        const int price = dog->OjbG->Query().FindFieldIndex(QStringLiteral("OJB_JOB_PRC"));
        auto* amounts =
            qobject_cast<QStyledItemDelegate*>(dog->OjbG->View->itemDelegateForColumn(price));
        EXPECT_NE(amounts, nullptr);
        // ASSERT macros return void and cannot be used in a lambda that returns int, hence the
        // plain null check after EXPECT_NE.
        if (amounts) {
            EXPECT_EQ(amounts->displayText(
                          dog->OjbG->View->model()->data(dog->OjbG->View->model()->index(0, price)),
                          QLocale()),
                      QStringLiteral("900.00"));
        }
        PressOk(d);
        return 0;
    });
    EXPECT_TRUE(OpenRecordWindow(RecordForm::Dog, 101));
    // Tariff 1 in roubles: 900 roubles, and 10 dollars at 90.
    EXPECT_DOUBLE_EQ(Price(11, 101), 900);
    EXPECT_DOUBLE_EQ(Price(13, 101), 900);
    EXPECT_EQ(Count("select count(*) from ORDJOB where OJB_CNT_NO = 101 and OJB_JOB_KO = 0.5 and "
                    "OJB_DOC_KO = 0.5 and OJB_ORD_NO = 0 and OJB_TRF_NO = 1 and OJB_JOB_CUR_NO = "
                    "100"),
              2);

    // A line marked checked keeps its price when the tariff changes; the others follow it, and a
    // service without a price in the new tariff keeps its own.
    Exec("update ORDJOB set OJB_CHECK = 1 where OJB_JOB_NO = 13");
    // The line starts at price 1. After the switch to tariff 2 it has to read 4500, while 11 goes
    // from 900 to 1800 and the marked 13 stays at 900.
    Exec("insert into ORDJOB (OJB_NO, OJB_CNT_NO, OJB_ORD_NO, OJB_JOB_NO, OJB_JOB_PRC, "
         "OJB_JOB_QNT, OJB_JOB_KO) values (900, 101, 0, 12, 1, 1, 1)");
    Runner.Queue([&](QDialog* d) {
        ChooseTariff(Dog(d), 2);
        PressOk(d);
        return 0;
    });
    EXPECT_TRUE(OpenRecordWindow(RecordForm::Dog, 101));
    EXPECT_DOUBLE_EQ(Price(11, 101), 1800); // 20 dollars at 90
    EXPECT_DOUBLE_EQ(Price(12, 101), 4500);
    EXPECT_DOUBLE_EQ(Price(13, 101), 900);
    EXPECT_EQ(Number("select CNT_TARIFF_NO from CONTRACTS where CNT_NO = 101"), 2);
}

TEST_P(DogTest, OnAFreshInstallServicesTakeTheChosenTariffsPricesAndTheSum)
{
    // A new database names neither a default tariff nor a calculation currency.
    Pre->TrfNo = 0;
    Pre->CalcCurNo = 0;
    struct TCase
    {
        const char* What;
        double Tariff; // chosen in "Тариф:" before adding; 0 = none
        QList<TServiceSetRow> Rows;
        // The lines expected in ORDJOB; a service missing from the tariff is still added, with
        // price and tariff 0.
        QMap<double, std::pair<double, double>> Lines; // service -> price, tariff (0 = none)
        double Sum;
    };
    // The sums are quantity times price over the lines: 2 x 900 + 1 x 900 = 2700, and 1 x 1800 + 3
    // x 0 = 1800.
    const std::vector<TCase> cases = {
        {"tariff chosen before adding",
         1,
         {Row("Осмотр", 2, 11), Row("Анализ", 1, 13)},
         {{11, {900, 1}}, {13, {900, 1}}}, // 10 dollars at 90
         2700},
        {"a service without a price in the tariff",
         2,
         {Row("Осмотр", 1, 11), Row("Анализ", 3, 13)},
         {{11, {1800, 2}}, {13, {0, 0}}},
         1800},
        {"no tariff", 0, {Row("Осмотр", 1, 11)}, {}, 0},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.What);
        // The cases share one database, so lines and contracts of the previous case go first; the
        // total count of ORDJOB below relies on it.
        Exec("delete from ORDJOB");
        Exec("delete from CONTRACTS");
        SetAnswers = {c.Rows};
        double key = 0;
        Runner.Queue([&](QDialog* d) {
            TDogForm* dog = Dog(d);
            key = Key(d);
            EXPECT_EQ(dog->CurDBC->currentText(), QStringLiteral("руб."));
            if (c.Tariff != 0)
                ChooseTariff(dog, c.Tariff);
            // Without a tariff the call adds nothing; otherwise it returns the number of rows, the
            // unpriced one included.
            EXPECT_EQ(dog->InsSetBtnClick(), c.Tariff != 0 ? c.Rows.size() : 0);
            if (c.Tariff == 0) // the number, tariff and date are required: nothing to store
                return 2;
            EXPECT_DOUBLE_EQ(dog->SumPayE->value(), c.Sum);
            PressOk(d);
            return 0;
        });
        OpenRecordWindow(RecordForm::Dog, 0);
        for (auto it = c.Lines.begin(); it != c.Lines.end(); ++it) {
            const QVariantMap p{{QStringLiteral("J"), it.key()}, {QStringLiteral("C"), key}};
            EXPECT_DOUBLE_EQ(Price(it.key(), key), it.value().first) << it.key();
            EXPECT_EQ(Number("select OJB_TRF_NO from ORDJOB where OJB_JOB_NO = :J and "
                             "OJB_CNT_NO = :C",
                             p),
                      it.value().second)
                << it.key();
        }
        // Counts the whole table, so stray lines under another contract or key 0 would show too.
        EXPECT_EQ(Count("select count(*) from ORDJOB"), int(c.Lines.size()));
        if (c.Tariff == 0) {
            EXPECT_EQ(Count("select count(*) from CONTRACTS"), 0);
            continue;
        }
        EXPECT_DOUBLE_EQ(Number("select CNT_SUMPAY from CONTRACTS where CNT_NO = :K",
                                {{QStringLiteral("K"), key}}),
                         c.Sum);
        // Reopened, refreshed and stored again: the prices and the sum stay.
        Runner.Queue([&](QDialog* d) {
            TDogForm* dog = Dog(d);
            EXPECT_DOUBLE_EQ(dog->SumPayE->value(), c.Sum);
            // Refresh must not price the lines again into something else: the expected price and
            // sum are the ones stored by the first OK.
            dog->RefreshBtn->click();
            PressOk(d);
            return 0;
        });
        EXPECT_TRUE(OpenRecordWindow(RecordForm::Dog, key));
        EXPECT_DOUBLE_EQ(Price(11, key), c.Lines.value(11).first);
        EXPECT_DOUBLE_EQ(Number("select CNT_SUMPAY from CONTRACTS where CNT_NO = :K",
                                {{QStringLiteral("K"), key}}),
                         c.Sum);
    }
}

TEST_P(DogTest, OnA1366x768ScreenTheEditorFitsWithItsButtonsInside)
{
    AddContract(101, "Д-1");
    const QRect screen(0, 0, 1366, 768);
    Runner.Queue([&](QDialog* d) {
        d->resize(900, 850); // as tall as on a large screen
        // The last argument is the room for the window frame: 8 wide and 30 high. With it the
        // dialog's own height may be at most 768 - 30 = 738, so the 850 set above has to shrink.
        FitDialogToScreen(d, screen, QSize(8, 30));
        EXPECT_TRUE(screen.contains(QRect(d->pos(), d->size() + QSize(8, 30))));
        for (QPushButton* b : {Dog(d)->OKBtn, Dog(d)->CancelBtn}) {
            EXPECT_TRUE(b->isVisibleTo(d));
            // The button's rectangle is mapped into dialog coordinates, because its own position
            // is relative to its direct parent.
            EXPECT_TRUE(d->rect().contains(QRect(b->mapTo(d, QPoint(0, 0)), b->size())));
        }
        PressCancel(d);
        return 2;
    });
    OpenRecordWindow(RecordForm::Dog, 101);
}

TEST_P(DogTest, WithoutACurrencyTheLinesKeepTheirPrices)
{
    // Repricing into no currency would leave every line without a price.
    AddContract(101, "Д-1");
    // The currency is set to null while the line holds price 5. Choosing tariff 2 would otherwise
    // bring 1800, as for job 11 in the tests above.
    Exec("update CONTRACTS set CNT_CRN_NO = null where CNT_NO = 101");
    Exec("insert into ORDJOB (OJB_NO, OJB_CNT_NO, OJB_ORD_NO, OJB_JOB_NO, OJB_JOB_PRC, "
         "OJB_JOB_QNT, OJB_JOB_KO) values (900, 101, 0, 11, 5, 1, 1)");
    Runner.Queue([&](QDialog* d) {
        ChooseTariff(Dog(d), 2);
        PressOk(d);
        return 0;
    });
    EXPECT_TRUE(OpenRecordWindow(RecordForm::Dog, 101));
    EXPECT_DOUBLE_EQ(Price(11, 101), 5);
}

// Two ways to be refused before the picker is asked: first no tariff, then a tariff with text that
// is not a number. Each returns 0 and shows one message.
TEST_P(DogTest, NoTariffOrABadKoOpensNoPicker)
{
    AddContract(101, "Д-1", 0, 0, 0);
    Runner.Queue([&](QDialog* d) {
        TDogForm* dog = Dog(d);
        EXPECT_EQ(dog->InsSetBtnClick(), 0);
        ChooseTariff(dog, 1);
        dog->KoE->setText(QStringLiteral("половина"));
        EXPECT_EQ(dog->InsSetBtnClick(), 0);
        PressCancel(d);
        return 0;
    });
    OpenRecordWindow(RecordForm::Dog, 101);
    EXPECT_TRUE(SetRequests.isEmpty());
    ASSERT_EQ(Dialogs_.ShownTexts().size(), 2);
    EXPECT_TRUE(Dialogs_.ShownTexts()[0].startsWith(QStringLiteral("Для вставки группы услуг")));
    EXPECT_EQ(Count("select count(*) from ORDJOB"), 0);
}

TEST_P(DogTest, CancelledNewContractLeavesNoLinesEvenAfterALineWasRemoved)
{
    SetAnswers << QList<TServiceSetRow>{Row("Осмотр", 1, 11), Row("Массаж", 3, 12)};
    double key = 0;
    Runner.Queue([&](QDialog* d) {
        TDogForm* dog = Dog(d);
        key = Key(d);
        EXPECT_EQ(dog->InsSetBtnClick(), 2);
        Dialogs_.QueueAnswer(QB::Yes);
        EXPECT_TRUE(dog->DelJobBtnClick());
        EXPECT_EQ(Keys(dog->OjbG->Query(), "OJB_NO").size(), 1);
        PressCancel(d);
        return 0;
    });
    EXPECT_FALSE(OpenRecordWindow(RecordForm::Dog, 0));
    EXPECT_GT(key, 0);
    // The editor has to end its transaction on Cancel. If it stayed open, the counts below would
    // read uncommitted data and prove nothing about the stored rows.
    EXPECT_FALSE(MainDatabase()->InTransaction());
    EXPECT_EQ(Count("select count(*) from CONTRACTS"), 0);
    EXPECT_EQ(Count("select count(*) from ORDJOB"), 0);
    EXPECT_EQ(Dialogs_.ShownTexts().last(),
              QStringLiteral("Удалить выделенную услугу / товар по договору?"));

    // A removal cancelled with the editor of a stored contract comes back too.
    AddContract(101, "Д-1");
    Exec("insert into ORDJOB (OJB_NO, OJB_CNT_NO, OJB_ORD_NO, OJB_JOB_NO) values (900, 101, 0, "
         "11)");
    Runner.Queue([&](QDialog* d) {
        Dialogs_.QueueAnswer(QB::Yes);
        EXPECT_TRUE(Dog(d)->DelJobBtnClick());
        PressCancel(d);
        return 0;
    });
    OpenRecordWindow(RecordForm::Dog, 101);
    // The line was deleted in the window but inside the transaction, so Cancel restores it under
    // its old key.
    EXPECT_EQ(Count("select count(*) from ORDJOB where OJB_NO = 900"), 1);
}

// A child editor's OK (a client or an organisation made from the pickers) commits the contract's
// transaction, and with it the lines added so far; here it is that commit alone. Cancel on a new
// contract leaves none of its lines; a stored contract keeps the lines of before the commit,
// loses those of after it, and its "Сумма" equals the lines that stay; OK stores everything.
TEST_P(DogTest, CancelAfterAChildsCommitKeepsTheContractAndItsLinesTogether)
{
    struct TCase
    {
        const char* What;
        bool New;
        bool Ok;
        int Lines;  // of the contract afterwards
        double Sum; // its stored "Сумма"
    };
    // The stored contract starts with one "Осмотр" (900); each addition is one "Массаж" (1800).
    const TCase cases[] = {
        {"new, Cancel", true, false, 0, 0},
        {"stored, Cancel", false, false, 2, 2700},
        {"stored, OK", false, true, 3, 4500},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.What);
        Exec("delete from ORDJOB");
        Exec("delete from CONTRACTS");
        if (!c.New) {
            AddContract(101, "Д-1");
            Exec("update CONTRACTS set CNT_SUMPAY = 900 where CNT_NO = 101");
            Exec("insert into ORDJOB (OJB_NO, OJB_CNT_NO, OJB_ORD_NO, OJB_JOB_NO, OJB_JOB_PRC, "
                 "OJB_JOB_QNT, OJB_JOB_KO) values (900, 101, 0, 11, 900, 1, 1)");
        }
        // One answer for each InsSetBtnClick, one before the commit and one after it.
        SetAnswers = {{Row("Массаж", 1, 12)}, {Row("Массаж", 1, 12)}};
        double key = 0;
        Runner.Queue([&](QDialog* d) {
            TDogForm* dog = Dog(d);
            key = Key(d);
            EXPECT_EQ(dog->InsSetBtnClick(), 1);
            MainDatabase()->CommitAndContinue(); // a child editor's OK
            // This second line lies past the commit. On a stored contract Cancel takes back this
            // one alone, leaving 900 + 1800 = 2700 in two lines; OK keeps both, 900 + 2 x 1800 =
            // 4500 in three.
            EXPECT_EQ(dog->InsSetBtnClick(), 1);
            (c.Ok ? PressOk : PressCancel)(d);
            return 0;
        });
        EXPECT_EQ(OpenRecordWindow(RecordForm::Dog, c.New ? 0 : 101), c.Ok)
            << Dialogs_.ShownTexts().join(u'|').toStdString();
        EXPECT_FALSE(MainDatabase()->InTransaction());
        // Key 0 would mean the script did not run or found no key, and the counts for a cancelled
        // new contract would then be 0 for the wrong reason.
        ASSERT_NE(key, 0);
        const QVariantMap k{{QStringLiteral("K"), key}};
        EXPECT_EQ(Count("select count(*) from ORDJOB where OJB_CNT_NO = :K", k), c.Lines);
        // A cancelled new contract must go even though a commit has already reached the database,
        // so a rollback alone is not enough.
        EXPECT_EQ(Count("select count(*) from CONTRACTS where CNT_NO = :K", k), c.New ? 0 : 1);
        if (!c.New) {
            EXPECT_DOUBLE_EQ(Number("select CNT_SUMPAY from CONTRACTS where CNT_NO = :K", k),
                             c.Sum);
        }
    }
}

// A child's commit on a new contract with lines stores the contract whole with them, its number
// and date as the window holds them (the key and today when left empty): a program killed then
// leaves a contract a user can find and delete, never lines of none. Cancel still removes it all;
// OK stores the rest over it.
TEST_P(DogTest, ANewContractIsStoredWholeWithItsFirstLines)
{
    const struct
    {
        const char* What;
        const char* Number; // typed; empty: cleared
        bool Ok;
    } cases[] = {
        {"number typed, Cancel", "Д-77", false},
        {"number cleared, Cancel", "", false},
        {"number typed, OK", "Д-78", true},
    };
    // A second connection sees just what has been committed, while the editor's own connection
    // would also see its pending changes.
    std::unique_ptr<TDatabase> other = TestDb().OpenSecond(QStringLiteral("dog_crash"));
    const auto committed = [&other](const char* sql, double key) {
        TQuery q(other.get());
        q.SetSql(QString::fromUtf8(sql));
        q.SetParam(QStringLiteral("K"), key);
        q.Open();
        return q.IsEmpty() ? QVariant() : q.Fields(0).Value();
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.What);
        Exec("delete from ORDJOB");
        Exec("delete from CONTRACTS");
        SetAnswers = {{Row("Массаж", 1, 12)}};
        double key = 0;
        Runner.Queue([&](QDialog* d) {
            TDogForm* dog = Dog(d);
            key = Key(d);
            // The box opens with the key in it, so it is emptied before the case's own number is
            // typed.
            dog->NumberE->clear();
            TypeText(dog->NumberE, QString::fromUtf8(c.Number));
            EXPECT_EQ(dog->InsSetBtnClick(), 1);
            MainDatabase()->CommitAndContinue(); // a child editor's OK
            // What a program killed now leaves, as another workstation reads it.
            EXPECT_EQ(committed("select count(*) from ORDJOB where OJB_CNT_NO = :K", key).toInt(),
                      1);
            // A window with no number falls back on the key, which is also what a new contract
            // shows at the start.
            EXPECT_EQ(committed("select CNT_NUMBER from CONTRACTS where CNT_NO = :K", key)
                          .toString(),
                      *c.Number ? QString::fromUtf8(c.Number) : QString::number(qint64(key)));
            EXPECT_FALSE(
                committed("select CNT_DATE from CONTRACTS where CNT_NO = :K", key).isNull());
            EXPECT_DOUBLE_EQ(
                committed("select CNT_SUMPAY from CONTRACTS where CNT_NO = :K", key).toDouble(),
                1800);
            (c.Ok ? PressOk : PressCancel)(d);
            return 0;
        });
        EXPECT_EQ(OpenRecordWindow(RecordForm::Dog, 0), c.Ok)
            << Dialogs_.ShownTexts().join(u'|').toStdString();
        // Confirms that the script was really run; without it the checks inside the lambda would
        // be skipped silently.
        EXPECT_TRUE(Runner.AllUsed());
        EXPECT_FALSE(MainDatabase()->InTransaction());
        ASSERT_NE(key, 0);
        const QVariantMap k{{QStringLiteral("K"), key}};
        EXPECT_EQ(Count("select count(*) from CONTRACTS where CNT_NO = :K", k), c.Ok ? 1 : 0);
        // OK and Cancel leave contract and line together: 1 and 1, or 0 and 0.
        EXPECT_EQ(Count("select count(*) from ORDJOB where OJB_CNT_NO = :K", k), c.Ok ? 1 : 0);
        if (c.Ok) {
            EXPECT_EQ(Str("select CNT_NUMBER from CONTRACTS where CNT_NO = :K", k),
                      QString::fromUtf8(c.Number));
        }
    }
}

TEST_P(DogTest, TextIsLoadedFromAnRtfTemplateFilledAndPrinted)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QTextDocument templ;
    // Both placeholders name a table and a field; person 50 and organisation 5 of contract 101
    // fill them.
    templ.setPlainText(QStringLiteral("Заказчик: {PER.PER_FULL_NAME?}, {ORG.ORG_NAME?}."));
    const QString rtf = dir.filePath(QStringLiteral("договор.rtf")); // lower-case extension
    {
        QFile f(rtf);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(DocumentToRtf(&templ));
    }
    const QString other = dir.filePath(QStringLiteral("договор.txt"));
    {
        QFile f(other);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // The content begins like RTF, so the refusal has to come from the file's extension.
        f.write("{\\rtf1 not taken}");
    }
    const QString pdf = dir.filePath(QStringLiteral("печать.pdf"));
    // Directs the print into a PDF without a setup window. The lambda refers to locals of this
    // test, so the previous hook is put back before they go away.
    const TPrintSetupHook previous = SetPrintSetupHook([&](QPrinter& printer) {
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(pdf);
        return true;
    });
    AddContract(101, "Д-1", 5);
    Exec("update CONTRACTS set CNT_PER_NO = 50 where CNT_NO = 101");
    Runner.Queue([&](QDialog* d) {
        TDogForm* dog = Dog(d);
        Dialogs_.QueueFileName(other);
        EXPECT_FALSE(dog->OpenFile1BtnClick());
        EXPECT_EQ(Dialogs_.ShownTexts().last(),
                  QStringLiteral("Выбранный файл не является файлом формата RTF."));
        EXPECT_TRUE(dog->TextE->toPlainText().trimmed().isEmpty());
        Dialogs_.QueueFileName(rtf);
        EXPECT_TRUE(dog->OpenFile1BtnClick());
        EXPECT_EQ(dog->TextE->toPlainText().trimmed(),
                  QStringLiteral("Заказчик: Иванов Иван, Завод."));
        EXPECT_TRUE(dog->PrintBtnClick());
        PressOk(d);
        return 0;
    });
    EXPECT_TRUE(OpenRecordWindow(RecordForm::Dog, 101));
    SetPrintSetupHook(previous);
    EXPECT_TRUE(PdfPageTexts(pdf).join(u' ').contains(QStringLiteral("Иванов Иван")));

    TQuery q(MainDatabase());
    q.SetSql(QStringLiteral("select CNT_TEXT from CONTRACTS where CNT_NO = 101"));
    q.Open();
    const QByteArray stored = q.FieldByName(QStringLiteral("CNT_TEXT")).AsBytes();
    // The stored text is checked twice: first that the blob is RTF, then that decoding it gives
    // the filled-in text and not the placeholders.
    EXPECT_TRUE(LooksLikeRtf(stored));
    QTextDocument back;
    ASSERT_TRUE(BlobToRichText(stored, &back));
    EXPECT_EQ(back.toPlainText().trimmed(), QStringLiteral("Заказчик: Иванов Иван, Завод."));
}

// Supplies the parameters the TEST_P bodies above need in order to run.
KV_INSTANTIATE_ENGINES(DogTest);
