/*
 * Drives the material line editor through the course module and checks the rows it leaves in
 * ORDSTF and LOG. SetUp makes TOrdStfForm the module's editor and gives the module store 11 for
 * new lines. A test queues a batch or a cancel on TFakeLotPickers and a lambda on Runner, then
 * calls InsOsf or UpdOsf. The lambda presses the batch button, which takes the queued answer,
 * fills in the quantities and closes the window. The chosen batch brings the material, the store
 * and the price into the line.
 */
#include "CoursesFixture.h"

#include "core/lib/Messages.h"
#include "courses/lines/OrdStf.h"
#include "warehouse/ledger/StockState.h"
#include "warehouse/lots/LotPick.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

class OrdStfTest : public TCourseTest
{
protected:
    void SetUp() override
    {
        TCourseTest::SetUp();
        TOrdsDM::Editors().Stf = EditorOf<TOrdStfForm>();
        Exec("insert into DIVISIONS (DIV_NO, DIV_NAME, DIV_CODE) values (11, 'Основной склад', "
             "'ОС'), (12, 'Аптечный склад', 'АС')");
        // A warehouse window's last store is not the course's: the window hands over its own.
        StockState().LineDefaults.CurrentStore = 12;
        Dm->NewOsfWarNo = 11;
    }
    void TearDown() override
    {
        // The stock state is shared by the whole program, so the store set in SetUp must not stay
        // for later tests.
        StockState().LineDefaults = TStockLineDefaults();
        TCourseTest::TearDown();
    }
    static TOrdStfForm* Form(QDialog* d) { return static_cast<TOrdStfForm*>(d); }
    // A batch kept in store 12, while new lines start in store 11, so a test can see the store
    // change with the pick. Its balance in the store, 5, differs from the one on hand, 2, so the
    // two cannot be mistaken for each other.
    static TLotPick Lot()
    {
        TLotPick lot;
        lot.ParNo = 77;
        lot.StfNo = 401;
        lot.DivNo = 12;
        lot.Prc = 150;
        lot.CurNo = 101;
        lot.Fas = 10;
        lot.Fal = 1;
        lot.FasNo = 3;
        lot.StoreBalance = 5;
        lot.OnHandBalance = 2;
        return lot;
    }
    TScriptedModalRunner Runner;
};

TEST_P(OrdStfTest, NewLineTakesTheBatchAndLinkedQuantities)
{
    LinesWrittenWithoutTheWindow();
    // The lot's 5 in store 12 that the picker offers.
    Exec("insert into ORDSTF (OSF_NO, OSF_PAR_NO, OSF_STF_NO, OSF_WAR_NO, OSF_STF_DEB) values "
         "(9001, 77, 401, 12, 5)");
    Rights << CourseAudit::OsfInsert;
    Dm->NewOsfDocNo = 62;
    Dm->LineDate = QDate(2026, 3, 6);
    TFakeLotPickers lots;
    lots.QueueLot(Lot());
    Runner.Queue([&lots](QDialog* d) {
        TOrdStfForm* f = Form(d);
        EXPECT_EQ(f->WarE->text(), QStringLiteral("Основной склад"));
        EXPECT_EQ(f->PrcE->text(), QStringLiteral("0"));
        EXPECT_EQ(f->CurE->text(), QStringLiteral("Рубль"));
        EXPECT_EQ(f->DocE->text(), QStringLiteral("Петров Петр Петрович"));
        EXPECT_FALSE(f->BalanceGB->isVisibleTo(f));
        f->ParSelBtn->click();
        // The picker is asked for the line's store as it was before the pick, and for material 0
        // because none is chosen yet.
        EXPECT_DOUBLE_EQ(lots.Requests().value(0).DivNo, 11);
        EXPECT_DOUBLE_EQ(lots.Requests().value(0).StfNo, 0);
        EXPECT_EQ(f->WarE->text(), QStringLiteral("Аптечный склад"));
        EXPECT_EQ(f->StfNameE->text(), QStringLiteral("Анестетик"));
        EXPECT_EQ(f->UnitE->text(), QStringLiteral("шт"));
        EXPECT_EQ(f->PrcE->text(), QStringLiteral("150"));
        // The balance box was hidden while the line had no batch; the pick brings it up with the
        // batch's number in its title.
        EXPECT_TRUE(f->BalanceGB->isVisibleTo(f));
        EXPECT_EQ(f->BalanceGB->title(), QStringLiteral("Остаток в партии 77"));
        EXPECT_EQ(f->StoreBalanceL->text(), QStringLiteral("5"));
        // Once linked, the two quantities move together: the 3 typed into GivE also appears in
        // KreE. The total is 3 x 150 = 450.00.
        f->LinkBtn->click();
        EXPECT_TRUE(f->LinkCB->isChecked());
        f->GivE->setText(QStringLiteral("3")); // more than the batch holds is accepted
        EXPECT_EQ(f->KreE->text(), QStringLiteral("3"));
        EXPECT_EQ(f->TotalL->text(), QStringLiteral("450.00"));
        f->OKBtn->click();
        return 0;
    });
    ASSERT_TRUE(Dm->InsOsf());
    // The course, client and payment method come from the open course, the doctor from
    // NewOsfDocNo, and the store from the batch: 12, not the 11 the window opened with.
    EXPECT_EQ(Count("select COUNT(*) from ORDSTF where OSF_ORD_NO = 500 and OSF_PAT_NO = 61 and "
                    "OSF_PMT_NO = 120 and OSF_WAR_NO = 12 and OSF_PAR_NO = 77 and OSF_STF_NO = 401 "
                    "and OSF_STF_PRC = 150 and OSF_STF_CUR_NO = 101 and OSF_FAS = 10 and "
                    "OSF_FAS_NO = 3 and OSF_STF_KRE = 3 and OSF_STF_GIV = 3 and OSF_DOC_NO = 62"),
              1);
    EXPECT_DOUBLE_EQ(Dm->Totals.StfsPrice, 450);
    EXPECT_EQ(Count("select COUNT(*) from LOG where LOG_FUN_NO = 105035"), 1);
}

TEST_P(OrdStfTest, MaterialAndConsumptionAreRequiredAndACancelledPickLeavesTheLine)
{
    TFakeLotPickers lots;
    lots.QueueCancel();
    Runner.Queue([this](QDialog* d) {
        TOrdStfForm* f = Form(d);
        f->ParSelBtn->click();
        EXPECT_TRUE(f->StfNameE->text().isEmpty());
        EXPECT_EQ(f->WarE->text(), QStringLiteral("Основной склад"));
        // With a quantity given, the missing material is what is left for OK to refuse.
        f->KreE->setText(QStringLiteral("1"));
        f->OKBtn->click();
        EXPECT_TRUE(f->isVisible());
        EXPECT_EQ(Dialogs_.ShownTexts(), QStringList{GetMes(590)});
        // The answer is queued before the click because Cancel asks its question during it.
        Dialogs_.QueueAnswer(QMessageBox::Yes);
        f->CancelBtn->click(); // changed: "Выйти без сохранения изменений?"
        return 0;
    });
    EXPECT_FALSE(Dm->InsOsf());
    EXPECT_EQ(Count("select COUNT(*) from ORDSTF"), 0);
    EXPECT_EQ(Count("select COUNT(*) from LOG"), 0);
}

TEST_P(OrdStfTest, ByServiceModeBindsTheLineToTheCurrentService)
{
    LinesWrittenWithoutTheWindow();
    Dm->StfsByJobMode = true;
    Dm->RefreshJobs();
    ASSERT_TRUE(Dm->TabJobQuery().Locate(QStringLiteral("OJB_NO"), 2));
    TFakeLotPickers lots;
    lots.QueueLot(Lot());
    Runner.Queue([](QDialog* d) {
        TOrdStfForm* f = Form(d);
        EXPECT_EQ(f->JobCodeE->text(), QStringLiteral("B"));
        // The service is filled in from the job line and locked; the stored row keeps both the job
        // line's number, 2, and its service, 202.
        EXPECT_FALSE(f->JobCodeE->isEnabled());
        EXPECT_FALSE(f->JobBtn->isEnabled());
        f->ParSelBtn->click();
        f->KreE->setText(QStringLiteral("2"));
        f->OKBtn->click();
        return 0;
    });
    ASSERT_TRUE(Dm->InsOsf());
    EXPECT_EQ(Count("select COUNT(*) from ORDSTF where OSF_OJB_NO = 2 and OSF_JOB_NO = 202"), 1);
    // The line again, another batch: material and store follow it; the old text is kept.
    Rights << CourseAudit::OsfUpdate;
    TLotPick other = Lot();
    other.ParNo = 78;
    other.StfNo = 402;
    other.DivNo = 11;
    other.Prc = 10;
    lots.QueueLot(other);
    Runner.Queue([](QDialog* d) {
        TOrdStfForm* f = Form(d);
        f->ParSelBtn->click();
        EXPECT_EQ(f->StfNameE->text(), QStringLiteral("Перчатки"));
        f->OKBtn->click();
        return 0;
    });
    // No Locate is needed here: the line just inserted is still the current one.
    ASSERT_TRUE(Dm->UpdOsf());
    EXPECT_EQ(Count("select COUNT(*) from ORDSTF where OSF_STF_NO = 402 and OSF_WAR_NO = 11"), 1);
    // The note begins with the line as it was before the change: 2 x 150 = 300.00 for the first
    // batch's material, not the new batch at 10.
    EXPECT_TRUE(Str("select LOG_NOTE from LOG where LOG_FUN_NO = 105036")
                    .startsWith(QStringLiteral("Материал ID1: << Анестетик / Сумма: 300.00 >")));
}

KV_INSTANTIATE_ENGINES(OrdStfTest);
