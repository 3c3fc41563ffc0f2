// The consumption line editor opened from the bills register, headless on both engines: the
// bill's defaults, the quantity from the packing, the sums by the VAT option, the holder rule, the
// material and lot choices, and the bill's materials repriced afterwards.

#include "warehouse/documents/OsvOut.h"
#include "TestSql.h"
#include "core/db/Query.h"
#include "core/lib/BaseLib.h"
#include "core/lib/LibData.h"
#include "core/shell/UserRights.h"
#include "core/ui/Dialogs.h"
#include "core/ui/ModalRunner.h"
#include "courses/register/OrvsForm.h"
#include "warehouse/StockUi.h"
#include "warehouse/ledger/OsfsData.h"
#include "warehouse/ledger/StockState.h"
#include "warehouse/lots/LotPick.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTest>

namespace {

// The fixture seeds one bill, number 1, and leaves the register standing on it. The tests open the
// line editor through Form->InsStfClick(), and a script queued on Runner plays the user while the
// modal dialog is up. Scripts and message box answers must be queued before the call that uses
// them.
class OsvOutTest : public TSqlDbTest
{
protected:
    void SetUp() override
    {
        TSqlDbTest::SetUp();
        // A fatal failure inside a helper only leaves that helper, so the macro is what stops
        // SetUp when a table cannot be created.
        ASSERT_NO_FATAL_FAILURE(CreateTables(
            {"TABLESS", "ORDERS", "ORDSTF", "ORDJOB", "JOBS", "PARTY", "STUFF", "UNITS", "CURRENCY",
             "DIVISIONS", "CABINETS", "PAYMETHODS", "MESSAGES", "ORGANIZATIONS", "PERSONS",
             "TARIFFS", "NOTES", "DIVINDEX", "PREFERENCES"}));
        Exec("insert into TABLESS (TAB_NO, TAB_KEY1, TAB_NAME, TAB_SEQ_ORA) values "
             "(143, 'OSF_NO', 'ORDSTF', 'OSF_NO_SEQ')");
        Exec("insert into CURRENCY (CURRENCY_NO, CUR_DENOTE, CUR_NAME, CUR_RATE_USD) values "
             "(100, 'руб', 'Рубль', 1), (101, 'USD', 'Доллар', 90)");
        Exec("insert into UNITS (UNIT_NO, UNIT_DENOTE) values (107, 'шт')");
        Exec("insert into PAYMETHODS (PMT_NO, PMT_NAME) values (120, 'Наличные'), "
             "(121, 'Скрытая')");
        Exec("insert into DIVISIONS (DIV_NO, DIV_NAME) values (11, 'Основной склад'), "
             "(12, 'Аптечный склад')");
        Exec("insert into CABINETS (CAB_NO, CAB_NAME, CAB_CODE) values (31, 'Процедурная', "
             "'101')");
        Exec("insert into PERSONS (PER_NO, PER_FULL_NAME) values (61, 'Иванов'), (70, 'Клиент')");
        Exec("insert into TARIFFS (TRF_NO, TRF_NAME) values (1, 'Основной')");
        // The 20 is the VAT the editor shows in NdsE; the sums of the VAT test rest on it.
        Exec("insert into PREFERENCES (PRE_NO, PRE_NDS) values (1, 20)");
        // Bandage at 2 dollars, gauze at 5 roubles.
        Exec("insert into STUFF (STUFF_NO, STUFF_NAME, STUFF_PRICE, STUFF_UNIT_NO, STUFF_CUR_NO) "
             "values (401, 'Бинт', 2, 107, 101), (402, 'Марля', 5, 107, 100)");
        // The lot differs from the bill's defaults on purpose-sensitive fields: division 12
        // against the bill's 11, and price 4 against the catalogue's 5. A check can therefore tell
        // which source a value came from.
        Exec("insert into PARTY (PAR_NO, PAR_CODE, PAR_STF_NO, PAR_DIV_NO, PAR_STF_PRC, "
             "PAR_CUR_NO, PAR_FAS, PAR_FAL, PAR_FAS_NO) values (501, 'П1', 402, 12, 4, 100, 10, "
             "1, 107)");
        // Doctor 61, division 11, cabinet 31 and payment method 120 are what a new line takes over
        // from the bill, so changing them here changes the defaults expected below.
        Exec("insert into ORDERS (ORD_NO, ORD_STRT, ORD_PAT_NO, ORD_PMT_NO, ORD_TRF_NO, "
             "ORD_CRN_NO, ORD_DOC1_NO, ORD_DIV_NO, ORD_CAB_NO) values (1, :T, 70, 120, 1, 100, 61, "
             "11, 31)",
             {{QStringLiteral("T"), QDateTime(QDate::currentDate(), QTime(9, 30))}});
        Lib = std::make_unique<TLibDM>(Db());
        // The global gets a bare pointer while Lib keeps ownership, so TearDown has to clear the
        // global before it destroys the object.
        SetLibDM(Lib.get());
        Dm = std::make_unique<TOsfsDM>(Db());
        // The checker reads Rights at each call, so a right added later in a test counts at once.
        // With the set empty, it refuses every right.
        SetUserFunctionChecker([this](int right) { return Rights.contains(right); });
        // The stock state outlives a single test, so it is reset here and again in TearDown;
        // otherwise one test's VAT option would reach the next.
        StockState() = TStockState();
        StockState().Options.CalcCurNo = 100;
        RoundToCentsSetting = 0;
        // Replaces the material picker: the gauze is filled in first and PickMaterial is the
        // answer, so no second dialog needs a script.
        StockPickers().Material = [this](QWidget*, const QString&, TMaterialPick& pick) {
            pick = {402, QStringLiteral("Марля"), QStringLiteral("шт"), 5, 100};
            return PickMaterial;
        };
        Form = std::make_unique<TOrvsForm>();
        Form->show();
        // Makes bill 1 the current record, the one that the new lines are attached to.
        Form->Bills().First();
    }
    void TearDown() override
    {
        // The form goes first, while the data modules and hooks it was built on still exist; they
        // are then taken down after it.
        Form.reset();
        ResetStockPickers();
        SetUserFunctionChecker(nullptr);
        StockState() = TStockState();
        Dm.reset();
        SetLibDM(nullptr);
        Lib.reset();
        TSqlDbTest::TearDown();
    }
    static TOsvOutForm* Editor(QDialog* d) { return qobject_cast<TOsvOutForm*>(d); }
    // QLineEdit::setText does not emit textEdited, so the signal is sent by hand to act as typing.
    // Tests use plain setText where a field should only receive a starting value.
    static void Type(QLineEdit* e, const QString& text)
    {
        e->setText(text);
        e->textEdited(text);
    }

    std::unique_ptr<TLibDM> Lib;
    std::unique_ptr<TOsfsDM> Dm;
    QSet<int> Rights;
    bool PickMaterial = true;
    std::unique_ptr<TOrvsForm> Form;
    TScriptedModalRunner Runner;
    TScriptedDialogs Dialogs_;
};

TEST_P(OsvOutTest, NewLineFromTheBillPackedAndRepriced)
{
    // The script runs inside InsStfClick() below. It returns 0 here just as the cancelled scripts
    // do, so it is the click on OKBtn that makes the line accepted.
    Runner.Queue([&](QDialog* d) {
        TOsvOutForm* f = Editor(d);
        EXPECT_EQ(f->windowTitle(), QStringLiteral("Расход материала или оборудования"));
        EXPECT_EQ(f->DateE->text(), QDate::currentDate().toString(QStringLiteral("dd.MM.yyyy")));
        EXPECT_TRUE(f->DateE->isReadOnly());
        EXPECT_FALSE(f->DateBtn->isVisible());
        EXPECT_EQ(f->DivE->text(), QStringLiteral("Основной склад"));
        EXPECT_EQ(f->PerE->text(), QStringLiteral("Иванов"));
        EXPECT_EQ(f->CabE->text(), QStringLiteral("101"));
        EXPECT_EQ(f->NdsE->text().toDouble(), 20);
        f->StfBtn->click();
        EXPECT_EQ(f->StfE->text(), QStringLiteral("Марля"));
        f->UpaE->setText(QStringLiteral("2"));
        f->FasE->setText(QStringLiteral("10"));
        // A click into "Всего:" takes the quantity from the packing, as the button does.
        f->FalE->setText(QStringLiteral("1"));
        // A line edit has no click(), so a real mouse event is sent. The quantity is 2 x 10 x 1 =
        // 20.
        QTest::mouseClick(f->KreE, Qt::LeftButton);
        EXPECT_EQ(f->KreE->text(), QStringLiteral("20"));
        // A part of a package counts too: 2 x 10 x 0.5 = 10, and this is the quantity stored.
        f->FalE->setText(QStringLiteral("0.5"));
        f->CalcBtn->click();
        EXPECT_EQ(f->KreE->text(), QStringLiteral("10"));
        f->PrcE->setText(QStringLiteral("7"));
        f->OKBtn->click();
        return 0;
    });
    ASSERT_TRUE(Form->InsStfClick());
    EXPECT_TRUE(Runner.AllUsed());
    EXPECT_EQ(Number("select OSF_STF_KRE from ORDSTF where OSF_ORD_NO = 1"), 10);
    // The warehouse, the holder and the payment method were never entered in the script; they come
    // from the bill.
    EXPECT_EQ(Number("select OSF_WAR_NO from ORDSTF where OSF_ORD_NO = 1"), 11);
    EXPECT_EQ(Number("select OSF_DOC_NO from ORDSTF where OSF_ORD_NO = 1"), 61);
    EXPECT_EQ(Number("select OSF_PMT_NO from ORDSTF where OSF_ORD_NO = 1"), 120);
    // The typed 7 gives way to the catalogue's 5 in the bill's currency.
    EXPECT_EQ(Number("select OSF_STF_PRC from ORDSTF where OSF_ORD_NO = 1"), 5);
    EXPECT_EQ(Form->Stfs().RecordCount(), 1);
}

TEST_P(OsvOutTest, QuantityChangeFollowsTheVatOption)
{
    struct TCase
    {
        int Option;
        const char* Prc;
        const char* Total;
    };
    // Price 10 and total 120 at VAT 20; the quantity becomes 2: under 1 the total follows the
    // price (2 x 10 + 20%), under 2 the price follows the total (120 / 1.2 / 2).
    const TCase cases[] = {{0, "10", "120.00"}, {1, "10", "24.00"}, {2, "50", "120.00"}};
    // Option 0 is the control case: the new quantity leaves both the price 10 and the total 120.00
    // alone.
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Option);
        StockState().Options.NakNdsType = c.Option;
        Runner.Queue([&](QDialog* d) {
            TOsvOutForm* f = Editor(d);
            // Price and total are set without textEdited, so the typed quantity is the one edit
            // whose effect is checked.
            f->PrcE->setText(QStringLiteral("10"));
            f->TotalE->setText(QStringLiteral("120.00"));
            Type(f->KreE, QStringLiteral("2"));
            // The fields are compared as text, so the format counts as well: a price of 50 reads
            // "50", a total carries two decimals.
            EXPECT_EQ(f->PrcE->text(), QString::fromLatin1(c.Prc));
            EXPECT_EQ(f->TotalE->text(), QString::fromLatin1(c.Total));
            return 0;
        });
        EXPECT_FALSE(Form->InsStfClick());
    }
    EXPECT_EQ(Count("select count(*) from ORDSTF"), 0) << "cancelled without a question";
    EXPECT_TRUE(Dialogs_.Shown().empty());
}

TEST_P(OsvOutTest, LineWithoutHolderIsRefused)
{
    Runner.Queue([&](QDialog* d) {
        TOsvOutForm* f = Editor(d);
        f->StfBtn->click();
        Type(f->KreE, QStringLiteral("1"));
        // The bill has already supplied holder 61 and cabinet 31. Both are cleared straight in the
        // record being edited, because the line is refused only for want of a holder and either
        // might serve as one.
        Dm->UdiQuery().FieldByName(QStringLiteral("OSF_DOC_NO")).Clear();
        Dm->UdiQuery().FieldByName(QStringLiteral("OSF_CAB_NO")).Clear();
        f->OKBtn->click();
        EXPECT_TRUE(f->isVisible()) << "the dialog stays";
        return 0;
    });
    // The script ends with the dialog still open after the refusal, so the command reports that no
    // line was added.
    EXPECT_FALSE(Form->InsStfClick());
    ASSERT_EQ(Dialogs_.Shown().size(), 1);
    EXPECT_TRUE(Dialogs_.Shown().front().Text.contains(QStringLiteral("привязку к персоне")));
    EXPECT_EQ(Count("select count(*) from ORDSTF"), 0);
}

TEST_P(OsvOutTest, LotAndMaterialButtons)
{
    TFakeLotPickers lots;
    TLotPick lot;
    lot.ParNo = 501;
    lot.StfNo = 402;
    lot.DivNo = 12;
    lot.Prc = 4;
    lot.CurNo = 100;
    lot.Fas = 10;
    lot.Fal = 1;
    lot.FasNo = 107;
    lots.QueueLot(lot);
    Runner.Queue([&](QDialog* d) {
        TOsvOutForm* f = Editor(d);
        // The lot brings its own values over the bill's and the catalogue's: division 12 instead
        // of 11, and price 4 instead of 5.
        f->ParBtn->click();
        EXPECT_EQ(f->ParE->text(), QStringLiteral("501"));
        EXPECT_EQ(f->DivE->text(), QStringLiteral("Аптечный склад"));
        EXPECT_EQ(f->FasE->text(), QStringLiteral("10"));
        EXPECT_EQ(f->PrcE->text().toDouble(), 4);
        EXPECT_FALSE(f->StfBtn->isEnabled()) << "a line with a lot takes the lot's material";
        // Clicking a disabled button does nothing in Qt, so the test zeroes the lot number and
        // enables the button itself to reach the material choice.
        Dm->UdiQuery().FieldByName(QStringLiteral("OSF_PAR_NO")).SetValue(0);
        f->StfBtn->setEnabled(true);
        f->StfBtn->click();
        EXPECT_TRUE(f->ParE->text().isEmpty()) << "a chosen material clears the lot";
        EXPECT_TRUE(f->StfBtn->isEnabled());
        return 0;
    });
    Form->InsStfClick();
    ASSERT_EQ(lots.Requests().size(), 1);
    // The picker was asked for lots of the bill's division 11, although the lot it gave back lies
    // in division 12.
    EXPECT_EQ(lots.Requests().first().DivNo, 11);
}

// The bill's stored material total follows its lines through the register's commands: a line
// added (3 x 5), then deleted.
TEST_P(OsvOutTest, TheBillsTotalsAreStoredWithItsMaterialLines)
{
    Runner.Queue([&](QDialog* d) {
        TOsvOutForm* f = Editor(d);
        f->StfBtn->click();
        Type(f->KreE, QStringLiteral("3"));
        f->OKBtn->click();
        return 0;
    });
    ASSERT_TRUE(Form->InsStfClick());
    // The command must finish its own transaction; one left open would also hold up the deletion
    // that follows.
    EXPECT_FALSE(Db()->InTransaction());
    EXPECT_EQ(Number("select ORD_STFS_PRICE from ORDERS where ORD_NO = 1"), 15);
    // The count adds up quantities, not lines: one line of 3 pieces gives 3.
    EXPECT_EQ(Number("select ORD_MATS_COUNT from ORDERS where ORD_NO = 1"), 3);
    // The deletion works on the grid's selection and asks first, so both the selection and the
    // answer are prepared before the call.
    Form->StfGrid->selectAll();
    Dialogs_.QueueAnswer(QMessageBox::Yes);
    ASSERT_TRUE(Form->DelStfClick());
    EXPECT_FALSE(Db()->InTransaction());
    EXPECT_EQ(Count("select count(*) from ORDSTF"), 0);
    EXPECT_EQ(Number("select ORD_STFS_PRICE from ORDERS where ORD_NO = 1"), 0);
}

// TEST_P only defines the tests; they run once they are instantiated here for the engines.
KV_INSTANTIATE_ENGINES(OsvOutTest);

} // namespace
