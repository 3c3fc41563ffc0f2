/*
 * Drives the food order editor as a waiter would and checks what reached the database, the
 * register or the dialogs. A test queues a callback in Runner and calls OpenFoodOrder; the
 * callback gets the modal form and operates its controls, and the checks after it look at the
 * stored rows. Form and callbacks share the data module Dm, whose writes sit in the order's
 * transaction until OK or another commit, so Cancel can take them back. Answers, pickers and
 * nested dialogs must be queued before the click that opens them. A form result of 1 means stored,
 * 2 left without storing, 0 still open.
 */
#include "CoursesFixture.h"

#include "core/lib/LibPickers.h"
#include "core/shell/MainState.h"
#include "core/ui/PickDate.h"
#include "courses/Courses.h"
#include "courses/food/Ore.h"
#include "finance/fiscal/SparkUnit.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSpinBox>
#include <QTableView>
#include <QTableWidget>

// The food order editor over the course fixture: waiter 62 is the user, tariff 2 prices dish 202
// at 100, tables T1 (71) and place M1 (73), two menu groups.
class OreTest : public TCourseTest
{
protected:
    // Adds to the course fixture what the editor needs: the tables it opens, user 1 who is person
    // 62, a payment method, a price in tariff 2, a table, a place and two menu groups with one
    // dish each. MainState is filled before any form opens, since a new order takes its waiter
    // from the current user. Printed receipts are cleared so that none remembered from an earlier
    // test raises the repeat question.
    void SetUp() override
    {
        TCourseTest::SetUp();
        // A fatal failure inside CreateTables returns from that function only; the macro makes
        // SetUp stop too, instead of going on to insert into tables that are not there.
        ASSERT_NO_FATAL_FAILURE(CreateTables(
            {"USERS",      "NOTES",     "ORDPAS",      "ORGANIZATIONS", "RECEPTIONS", "POSPER",
             "COUNTRY",    "STATUS",    "SETTLEMENTS", "STREETS",       "TERRITORY",  "PARAMETERS",
             "PARLIS",     "CONTRACTS", "VISITS",      "VISTYPES",      "PATSALDO",   "DOCTEMPLETS",
             "TEMPGROUPS", "JOBLISTS",  "JOBLIS"}));
        Exec("insert into USERS (USE_NO, USE_NAME, USE_PER_NO, USE_ORD_NO_RUN) values "
             "(1, 'WAITER', 62, 0)");
        Exec("insert into PAYMETHODS (PMT_NO, PMT_NAME) values (120, 'Наличные')");
        Exec("insert into JOBPRICES (JPR_NO, JPR_JOB_NO, JPR_TRF_NO, JPR_COST, JPR_CURRENCY_NO) "
             "values (6, 202, 2, 100, 100)");
        Exec("insert into CABINETS (CAB_NO, CAB_CODE) values (71, 'T1'), (73, 'M1')");
        Exec("insert into JOBLISTS (JLI_NO, JLI_NAME, JLI_CODE) values (1, 'Горячее', '1'), "
             "(2, 'Напитки', '2')");
        Exec("insert into JOBLIS (JIL_JLI_NO, JIL_JOB_NO) values (1, 202), (2, 203)");
        MainState().UserNo = 1;
        MainState().UserPerNo = 62;
        RegisterCoursesWindows();
        ClearPrintedFoodReceipts();
    }
    // Resets the process-wide state a test may have changed: register, driver factory, clerk and
    // current user. Only the receipt test installs a register, but SetUp sets the user for each
    // test.
    void TearDown() override
    {
        SparkRelease();
        SetFiscalDriverFactory({});
        SparkClerk().clear();
        MainState().UserNo = MainState().UserPerNo = 0;
        TCourseTest::TearDown();
    }
    // The cast is unchecked, so it may be used only in a callback whose dialog is the order
    // editor; the date picker in the write-off test needs its own cast.
    static TOreForm* Form(QDialog* d) { return static_cast<TOreForm*>(d); }
    // The tariff and payment method a waiter picks (no settings in the tests).
    static void PickTariffAndPayment(TOreForm* f)
    {
        // The combo box items carry the database key as a double, hence findData(2.0).
        // setCurrentIndex does not emit activated, which Qt sends for a user's choice only, so the
        // signal is emitted by hand to run what the form does on a choice. The payment method's
        // handler is called directly.
        const int trf = f->TrfCB->findData(2.0);
        f->TrfCB->setCurrentIndex(trf);
        Q_EMIT f->TrfCB->activated(trf);
        f->PmtCB->setCurrentIndex(f->PmtCB->findData(120.0));
        f->PmtChosen();
    }
    // Callbacks are taken in the order they were queued, one per modal dialog, and a callback may
    // queue another one for a dialog it is about to open.
    TScriptedModalRunner Runner;
};

// Walks a new order through its whole life: table and place given to OpenFoodOrder, tariff, guests
// and coefficient set in the form, dishes from a group, closing, OK. The number is read inside the
// callback because it is known only once the form is open; the 0 it starts from makes the later
// ASSERT_GT fail if the callback did not run.
TEST_P(OreTest, NewOrderWithMenuDishesClosedAndStored)
{
    double ord = 0;
    Runner.Queue([&](QDialog* d) {
        TOreForm* f = Form(d);
        ord = Dm->OrdNo();
        EXPECT_EQ(f->windowTitle().section(u' ', 0, 2), QStringLiteral("Заказ - счет"));
        EXPECT_EQ(f->TableE->text(), QStringLiteral("T1"));
        EXPECT_EQ(f->PlaceE->text(), QStringLiteral("M1"));
        EXPECT_EQ(f->GuestsE->value(), 1);
        PickTariffAndPayment(f);
        f->GuestsE->setValue(2);
        f->KoE->setText(QStringLiteral("0,9"));
        // The menu in tariff 2: the three dishes priced in it.
        EXPECT_EQ(f->MenuG->model()->rowCount(), 3);
        f->SetByGroups(true);
        // The first group is "Горячее" by its code 1, and JOBLIS gives it dish 202 alone, so the
        // menu shrinks from three rows to one.
        f->GroupsG->selectRow(0);
        EXPECT_EQ(f->MenuG->model()->rowCount(), 1);
        f->MenuRowClick(0);
        // A second click on the same dish adds a second line; it does not raise the quantity of
        // the first.
        f->MenuRowClick(0);
        EXPECT_EQ(Dm->TabJobQuery().RecordCount(), 2);
        f->OrdCloseBtnClick();
        f->OKBtn->click();
        return 1;
    });
    EXPECT_TRUE(OpenFoodOrder(0, 71, 73));
    ASSERT_GT(ord, 0);
    EXPECT_EQ(LastNewFoodOrderNo(), ord);
    TQuery q(Db());
    q.SetSql(QStringLiteral("select ORD_TYPE, ORD_CAB_NO, ORD_PLA_NO, ORD_PERS_COUNT, ORD_FINI, "
                            "ORD_DOC1_NO, ORD_DOC2_NO, ORD_TRF_NO from ORDERS where ORD_NO = :No"));
    q.SetParam(QStringLiteral("No"), ord);
    q.Open();
    ASSERT_FALSE(q.Eof());
    EXPECT_EQ(q.Fields(0).AsInteger(), 106);
    EXPECT_DOUBLE_EQ(q.Fields(1).AsFloat(), 71);
    EXPECT_DOUBLE_EQ(q.Fields(2).AsFloat(), 73);
    EXPECT_EQ(q.Fields(3).AsInteger(), 2);
    EXPECT_FALSE(q.Fields(4).IsNull()); // closing alone is stored by OK
    EXPECT_DOUBLE_EQ(q.Fields(5).AsFloat(), 62);
    EXPECT_DOUBLE_EQ(q.Fields(6).AsFloat(), 62);
    EXPECT_DOUBLE_EQ(q.Fields(7).AsFloat(), 2);
    EXPECT_EQ(Count("select COUNT(*) from ORDJOB where OJB_ORD_NO = :No and OJB_JOB_KO = 0.9 and "
                    "OJB_JOB_PRC = 100",
                    {{"No", ord}}),
              2);
}

// The order's client (a guest who stays in the house) is picked in the editor: the order and the
// dishes added after it are his; a cancelled picker leaves the client as it was.
TEST_P(OreTest, TheOrdersClientIsPickedAndHisDishesFollow)
{
    // One accepted and one cancelled choice are queued in the order the two clicks will take them.
    // The callback checks the name after each, and AllUsed later proves that both clicks opened a
    // picker.
    TScriptedPickers pickers;
    pickers.QueueOk({{"PER_NO", 61.0}, {"PER_FULL_NAME", QStringLiteral("Иванов Иван Иванович")}});
    pickers.QueueCancel();
    double ord = 0;
    Runner.Queue([&](QDialog* d) {
        TOreForm* f = Form(d);
        ord = Dm->OrdNo();
        PickTariffAndPayment(f);
        EXPECT_TRUE(f->PatSelBtn->isVisible());
        EXPECT_TRUE(f->PatSelBtn->isEnabled());
        f->PatSelBtn->click();
        EXPECT_EQ(f->PatE->text(), QStringLiteral("Иванов Иван Иванович"));
        // The dish is added after the client was picked, so its line takes client 61; the row
        // count below checks that.
        f->MenuRowClick(0);
        f->PatSelBtn->click(); // cancelled
        EXPECT_EQ(f->PatE->text(), QStringLiteral("Иванов Иван Иванович"));
        f->OKBtn->click();
        return 1;
    });
    EXPECT_TRUE(OpenFoodOrder(0, 71, 73));
    EXPECT_TRUE(pickers.AllUsed());
    ASSERT_EQ(pickers.Requests().size(), 2);
    EXPECT_EQ(pickers.Requests().first().Picker, TLibPicker::Pat);
    EXPECT_EQ(Number("select ORD_PAT_NO from ORDERS where ORD_NO = :No", {{"No", ord}}), 61);
    EXPECT_EQ(Count("select COUNT(*) from ORDJOB where OJB_ORD_NO = :No and OJB_PAT_NO = 61",
                    {{"No", ord}}),
              1);

    // On a stored order the pick is a change: an order in which only the client was picked again
    // keeps him at OK.
    pickers.QueueOk({{"PER_NO", 62.0}, {"PER_FULL_NAME", QStringLiteral("Петров")}});
    Runner.Queue([&](QDialog* d) {
        TOreForm* f = Form(d);
        f->PatSelBtn->click();
        Dialogs_.Clear();
        f->OKBtn->click();
        EXPECT_EQ(f->result(), 1) << Dialogs_.ShownTexts().join(u'|').toStdString();
        // OK has already ended the form with 1, so OpenFoodOrder is expected to return true
        // although the callback returns 2.
        return 2;
    });
    EXPECT_TRUE(OpenFoodOrder(ord, 71, 73));
    EXPECT_EQ(Number("select ORD_PAT_NO from ORDERS where ORD_NO = :No", {{"No", ord}}), 62);
}

// A new order nobody touched, or in which only the client was picked, is discarded by OK with
// nothing left of it.
TEST_P(OreTest, AnUntouchedNewOrderIsDiscardedByOk)
{
    // The same steps run twice, the second time with a client picked. On a new order that pick
    // alone does not count as content, unlike on a stored order, where the previous test expects
    // it to be saved.
    for (const bool pick : {false, true}) {
        SCOPED_TRACE(pick ? "client picked" : "untouched");
        TScriptedPickers pickers;
        if (pick)
            pickers.QueueOk({{"PER_NO", 61.0}, {"PER_FULL_NAME", QStringLiteral("Иванов")}});
        double ord = 0;
        Runner.Queue([&](QDialog* d) {
            TOreForm* f = Form(d);
            ord = Dm->OrdNo();
            // The required tariff and payment method, as the settings would give them.
            Dm->SetOrdValue(QStringLiteral("ORD_TRF_NO"), 2);
            // Values go straight into the data module and the combo boxes, without the activated
            // signal or PmtChosen, so the handlers of a waiter's choice do not run and the order
            // stays untouched. OK then finds no required field missing.
            Dm->SetOrdValue(QStringLiteral("ORD_PMT_NO"), 120);
            f->TrfCB->setCurrentIndex(f->TrfCB->findData(2.0));
            f->PmtCB->setCurrentIndex(f->PmtCB->findData(120.0));
            if (pick)
                f->PatSelBtn->click();
            f->OKBtn->click();
            // The result is 2 even though OK was clicked: discarding ends the form like leaving
            // it, and OpenFoodOrder returns false.
            EXPECT_EQ(f->result(), 2) << Dialogs_.ShownTexts().join(u'|').toStdString();
            return 0;
        });
        EXPECT_FALSE(OpenFoodOrder(0, 71, 73));
        ASSERT_GT(ord, 0);
        EXPECT_EQ(Count("select COUNT(*) from ORDERS where ORD_NO = :No", {{"No", ord}}), 0);
    }
}

// A new order without a tariff in the settings shows none; both ways of adding dishes ask for it
// in the order's words, and the dishes list has no insert of the course window's, which sent the
// waiter to the client's card for a tariff.
TEST_P(OreTest, AnOrderWithoutATariffShowsNoneAndAsksForItsOwn)
{
    Runner.Queue([&](QDialog* d) {
        TOreForm* f = Form(d);
        // A missing tariff reads as 0 through OrdNumber, while the combo box shows it as index -1
        // with empty text and stays enabled for a choice.
        EXPECT_EQ(Dm->OrdNumber(QStringLiteral("ORD_TRF_NO")), 0);
        EXPECT_EQ(f->TrfCB->currentIndex(), -1);
        EXPECT_TRUE(f->TrfCB->currentText().isEmpty());
        EXPECT_TRUE(f->TrfCB->isEnabled());
        QAction* insert = f->Action(QStringLiteral("JobInsItem"));
        EXPECT_TRUE(insert && !insert->isVisible());
        QAction* byStandard = f->Action(QStringLiteral("JobStdItem"));
        EXPECT_TRUE(byStandard && !byStandard->isVisible());
        // EXPECT does not stop the callback, so the pointer is tested once more before it is used.
        if (!insert)
            return 0;
        insert->trigger();
        EXPECT_TRUE(Dialogs_.ShownTexts().isEmpty())
            << Dialogs_.ShownTexts().join(u'|').toStdString();
        for (QPushButton* add : {f->JobsSetBtn, f->JobAddBtn}) {
            SCOPED_TRACE(add->objectName().toStdString());
            Dialogs_.Clear();
            add->click();
            EXPECT_EQ(Dialogs_.ShownTexts(),
                      QStringList{QStringLiteral("Сначала укажите тариф оплаты.")});
        }
        return 0;
    });
    OpenFoodOrder(0, 71, 73);
}

// The order is shown as an order: its own captions, the dishes and products by the order's
// columns, a done dish marked, and nothing of a course that an order has not; no course option
// warning about specialist 1 comes up.
TEST_P(OreTest, TheOrderShowsItsOwnCaptionsColumnsAndNoCourseFields)
{
    Runner.Queue([&](QDialog* d) {
        TOreForm* f = Form(d);
        PickTariffAndPayment(f);
        // One dish is added and marked done, with OK queued for the question of DoneAllBtn, so
        // that the grid has a row whose mark can be read at the end.
        f->MenuRowClick(0);
        Dialogs_.QueueAnswer(QMessageBox::Ok);
        f->DoneAllBtn->click();
        QStringList captions;
        // isVisibleTo(f) asks whether a label would be seen with the form shown, so the result
        // does not depend on the form being on screen.
        for (QLabel* l : f->findChildren<QLabel*>())
            if (l->isVisibleTo(f))
                captions << l->text();
        for (const char* text :
             {"КЛИЕНТ:", "ОФИЦ:", "КАССИР:", "СКИДКА:", "ТАРИФ:", "ФО:", "ДАТА:", "НОМЕР:", "СТОЛ:",
              "МЕСТО:", "ГОСТЕЙ:", "ОТКРЫТ:", "ЗАКРЫТ:", "ОПЛАЧЕН:", "ИТОГО:", "ИТОГО С КО:"})
            EXPECT_TRUE(captions.contains(QString::fromUtf8(text))) << text;
        for (const char* text : {"Организация:", "Специалист 3:", "Договор:", "Гарантия:",
                                 "Валюта:", "Ввод по кодам:", "На дату:", "Со склада:"})
            EXPECT_FALSE(captions.contains(QString::fromUtf8(text))) << text;
        for (QWidget* w :
             std::initializer_list<QWidget*>{f->OrgE, f->CntE, f->WarrantyCB, f->CurCB, f->CodeG,
                                             f->StdBtn, f->OsfDateE, f->JobsByDiaCB})
            EXPECT_FALSE(w->isVisibleTo(f)) << w->objectName().toStdString();
        EXPECT_EQ(f->KoE->toolTip(), QStringLiteral("Коэффициент оплаты"));
        EXPECT_EQ(f->DoneBtn->text(), QStringLiteral("Выполнить выбр."));
        EXPECT_EQ(f->GiveBtn->text(), QStringLiteral("Выдать"));
        // Collects the titles as the user sees them: v is the position on screen, logicalIndex
        // turns it into the model's column, and hidden sections are left out. Reading the model's
        // columns directly would ignore that columns can be moved and hidden.
        const auto shownColumns = [](QTableView* grid) {
            QStringList titles;
            QHeaderView* h = grid->horizontalHeader();
            for (int v = 0; v < h->count(); ++v) {
                const int logical = h->logicalIndex(v);
                if (!h->isSectionHidden(logical))
                    titles << grid->model()->headerData(logical, Qt::Horizontal).toString();
            }
            return titles;
        };
        EXPECT_EQ(shownColumns(f->JobG),
                  (QStringList{"", "Наименование", "Цена", "Кол", "КО", "Всего КО"}));
        EXPECT_EQ(shownColumns(f->StfG), (QStringList{"Наименование", "Выд", "Расх", "ед", "Повар",
                                                      "Ст/м", "Цена ед.", "Всего", ""}));
        // Position 0 is the column with the empty title; its logical index has to be looked up
        // because the shown order may differ from the model's.
        const int done = f->JobG->horizontalHeader()->logicalIndex(0);
        EXPECT_EQ(f->JobG->model()->index(0, done).data().toString(), QStringLiteral("\u2714"));
        return 0;
    });
    OpenFoodOrder(0, 71, 73);
    EXPECT_FALSE(Dialogs_.ShownTexts().join(u'|').contains(QStringLiteral("Специалист")))
        << Dialogs_.ShownTexts().join(u'|').toStdString();
}

// "Удалить" of the dishes: nothing selected is refused with its text and no question, the current
// dish kept; OK to the OK/Cancel question deletes every selected dish, a verified one too, with
// its products.
TEST_P(OreTest, DeletingDishesNeedsASelectionAndTakesTheirProducts)
{
    Exec("insert into ORDERS (ORD_NO, ORD_PAT_NO, ORD_DOC1_NO, ORD_TRF_NO, ORD_CRN_NO, "
         "ORD_PMT_NO, ORD_ARGENCY_FACTOR, ORD_INC_STFS, ORD_TYPE, ORD_STRT) values "
         "(630, 0, 62, 2, 100, 120, 1, 0, 106, :Strt)",
         {{"Strt", QDateTime(QDate::currentDate(), QTime(12, 0))}});
    // Dish 31 is verified (OJB_CHECK 1) and owns product 41 through OSF_OJB_NO; dish 32 is neither
    // verified nor has products. Deleting both therefore covers the verified dish and the products
    // that go with it.
    Exec(
        "insert into ORDJOB (OJB_NO, OJB_ORD_NO, OJB_JOB_NO, OJB_JOB_PRC, OJB_JOB_QNT, "
        "OJB_JOB_KO, OJB_CHECK) values (31, 630, 202, 100, 1, 1, 1), (32, 630, 202, 100, 2, 1, 0)");
    Exec("insert into ORDSTF (OSF_NO, OSF_ORD_NO, OSF_OJB_NO, OSF_STF_NO, OSF_STF_KRE) values "
         "(41, 630, 31, 401, 1)");
    Runner.Queue([this](QDialog* d) -> int {
        TOreForm* f = Form(d);
        EXPECT_EQ(Dm->TabJobQuery().RecordCount(), 2);
        f->JobG->clearSelection();
        Dialogs_.Clear();
        f->JobDelBtn->click();
        EXPECT_EQ(Dialogs_.Shown().size(), 1u);
        // The empty() test comes first so that front() is not called on an empty list; a failed
        // EXPECT above does not end the callback.
        EXPECT_FALSE(Dialogs_.Shown().empty() || Dialogs_.Shown().front().IsQuestion);
        EXPECT_TRUE(Dialogs_.ShownTexts().value(0).startsWith(
            QStringLiteral("Запись для удаления не выделена.")));
        EXPECT_EQ(Count("select COUNT(*) from ORDJOB where OJB_ORD_NO = 630"), 2);

        f->JobG->selectAll();
        // Cancel keeps both dishes. They are selected again for the second attempt, which is
        // answered with OK and must show that one question only.
        Dialogs_.QueueAnswer(QMessageBox::Cancel);
        f->JobDelBtn->click();
        EXPECT_EQ(Count("select COUNT(*) from ORDJOB where OJB_ORD_NO = 630"), 2);
        f->JobG->selectAll();
        Dialogs_.Clear();
        Dialogs_.QueueAnswer(QMessageBox::Ok);
        f->JobDelBtn->click();
        EXPECT_EQ(Dialogs_.ShownTexts(),
                  QStringList{QStringLiteral("Удалить выделенные блюда и связанные с ними "
                                             "продукты ?")});
        EXPECT_EQ(Count("select COUNT(*) from ORDJOB where OJB_ORD_NO = 630"), 0);
        EXPECT_EQ(Count("select COUNT(*) from ORDSTF where OSF_ORD_NO = 630"), 0);
        f->OKBtn->click();
        return 1;
    });
    EXPECT_TRUE(OpenFoodOrder(630));
    EXPECT_TRUE(Dialogs_.AllAnswersUsed());
    EXPECT_EQ(Count("select COUNT(*) from ORDJOB where OJB_ORD_NO = 630"), 0);
}

TEST_P(OreTest, AMenuThatCannotBeReadIsReportedAndTheOrderGoesOn)
{
    // The groups' dish table is gone: the menu by groups cannot be read. (SQLite drops a table
    // only while no statement of the connection is reading.)
    for (TQuery* q : {&Dm->UdiQuery(), &Dm->TabDiaQuery(), &Dm->TabJobQuery(), &Dm->TabStfQuery(),
                      &Dm->TabOreQuery()})
        q->Close();
    Exec("drop table JOBLIS");
    double ord = 0;
    Runner.Queue([&](QDialog* d) {
        TOreForm* f = Form(d);
        ord = Dm->OrdNo();
        PickTariffAndPayment(f);
        EXPECT_EQ(f->MenuG->model()->rowCount(), 3);
        Dialogs_.Clear();
        // Switching to groups needs JOBLIS, so this read fails: one message, an empty menu, and
        // the form goes on working. The click on row 0 of the empty menu must add nothing, which
        // the final count of one line confirms.
        f->SetByGroups(true);
        const QStringList shown = Dialogs_.ShownTexts();
        EXPECT_EQ(shown.size(), 1);
        EXPECT_TRUE(!shown.isEmpty() && shown[0].startsWith(QStringLiteral("Меню не прочитано: ")))
            << shown.join(u'|').toStdString();
        EXPECT_EQ(f->MenuG->model()->rowCount(), 0);
        f->MenuRowClick(0); // nothing to add
        // The whole price list again, in the same order's transaction.
        f->SetByGroups(false);
        EXPECT_EQ(f->MenuG->model()->rowCount(), 3);
        f->MenuRowClick(0);
        f->OKBtn->click();
        return 1;
    });
    EXPECT_TRUE(OpenFoodOrder(0, 71, 73));
    ASSERT_GT(ord, 0);
    EXPECT_EQ(Count("select COUNT(*) from ORDERS where ORD_NO = :No", {{"No", ord}}), 1);
    EXPECT_EQ(Count("select COUNT(*) from ORDJOB where OJB_ORD_NO = :No", {{"No", ord}}), 1);
}

TEST_P(OreTest, CancelOfANewOrderLeavesNoLines)
{
    double ord = 0;
    Runner.Queue([&](QDialog* d) {
        TOreForm* f = Form(d);
        ord = Dm->OrdNo();
        PickTariffAndPayment(f);
        f->MenuRowClick(0);
        // The line is already among the order's dishes; Yes to the leaving question has to take it
        // back together with the new order itself, which the two counts below check.
        EXPECT_EQ(Dm->TabJobQuery().RecordCount(), 1);
        Dialogs_.QueueAnswer(QMessageBox::Yes); // "Выйти без сохранения изменений?"
        f->CancelBtn->click();
        return 2;
    });
    EXPECT_FALSE(OpenFoodOrder(0, 71, 73));
    ASSERT_GT(ord, 0);
    EXPECT_EQ(Count("select COUNT(*) from ORDERS where ORD_NO = :No", {{"No", ord}}), 0);
    EXPECT_EQ(Count("select COUNT(*) from ORDJOB where OJB_ORD_NO = :No", {{"No", ord}}), 0);
}

TEST_P(OreTest, ReceiptButtonStoresFirstThenPrintsTheDoneDishes)
{
    TRecordingFiscalDriver* reg = nullptr;
    SetFiscalDriverFactory([&reg] {
        auto d = std::make_unique<TRecordingFiscalDriver>();
        reg = d.get();
        return d;
    });
    // A driver left by anything earlier is released so that SparkInit creates one through this
    // factory and reg is filled before the form opens.
    SparkRelease();
    SparkInit();
    SparkClerk() = QStringLiteral("Кассир");
    double ord = 0;
    Runner.Queue([&](QDialog* d) {
        TOreForm* f = Form(d);
        ord = Dm->OrdNo();
        PickTariffAndPayment(f);
        f->KoE->setText(QStringLiteral("0.9"));
        f->SetByGroups(true);
        f->MenuRowClick(0);
        // Quantity and done date are written past the form, straight into the table. The receipt
        // takes done dishes only, and with quantity 2, price 100 and coefficient 0.9 it becomes
        // 20000 - 2000 = 18000 hundredths.
        Exec("update ORDJOB set OJB_JOB_QNT = 2, OJB_DATE = :D where OJB_ORD_NO = :No",
             {{"D", QDate::currentDate()}, {"No", ord}});
        // Nothing is printed before the order is stored.
        EXPECT_TRUE(reg->Calls.isEmpty());
        // CheckBtn does not print by itself: the call list is still empty right after the click,
        // and the receipt is found once OpenFoodOrder has returned, when the order is stored.
        f->CheckBtn->click();
        EXPECT_TRUE(reg->Calls.isEmpty());
        return 1;
    });
    EXPECT_TRUE(OpenFoodOrder(0, 71, 73));
    // ord is a double; as qint64 it is printed in full, where arg with a double uses six
    // significant digits and would write 1234567 as 1.23457e+06.
    const QStringList expected{QStringLiteral("StartDocument(1, 1, %1, Кассир)").arg(qint64(ord)),
                               QStringLiteral("TextLine()"),
                               QStringLiteral("Item(2000, 10000, Плом, 0)"),
                               QStringLiteral("AbsoluteCorrectionText(-2000, /СКИДКА)"),
                               QStringLiteral("Tender2(18000, 8, , )"),
                               QStringLiteral("EndDocument()")};
    EXPECT_EQ(reg->Calls, expected);
}

TEST_P(OreTest, SetPickerRowsBecomeDishesWithTheOrdersCoefficient)
{
    Exec("update JOBS set JOB_DENOTE = 'K1' where JOB_NO = 202");
    // Stands in for the set window: it checks that the request carries the order's tariff, fills
    // three rows and returns true for a confirmed choice. Of the rows only the first becomes a
    // dish; the second has an unknown code and the third a quantity of 0.
    RegisterServiceSetPicker([](const TServiceSetRequest& req, QList<TServiceSetRow>& rows) {
        EXPECT_EQ(req.TariffNo, 2);
        rows = {{QStringLiteral("K1"), QString(), 2, 0},
                {QStringLiteral("НЕТ"), QString(), 1, 0},
                {QStringLiteral("K1"), QString(), 0, 0}};
        return true;
    });
    double ord = 0;
    Runner.Queue([&](QDialog* d) {
        TOreForm* f = Form(d);
        ord = Dm->OrdNo();
        PickTariffAndPayment(f);
        f->KoE->setText(QStringLiteral("0.5"));
        f->JobsSetBtn->click();
        EXPECT_EQ(Dm->TabJobQuery().RecordCount(), 1);
        f->OKBtn->click();
        return 1;
    });
    EXPECT_TRUE(OpenFoodOrder(0));
    // The picker is registered globally, so it is taken back here and not left to the next test.
    RegisterServiceSetPicker(nullptr);
    EXPECT_EQ(Count("select COUNT(*) from ORDJOB where OJB_ORD_NO = :No and OJB_JOB_QNT = 2 and "
                    "OJB_JOB_KO = 0.5 and OJB_DOC_NO = 62 and OJB_JOB_PRC = 100",
                    {{"No", ord}}),
              1);
}

// Four openings of order 610: closing it is stored by OK; closed, it opens locked; with ORD_FINI
// cleared in the table it is editable again; and a closing left through the close box is not
// stored.
TEST_P(OreTest, ClosingAloneIsStoredByOk)
{
    Exec("insert into ORDERS (ORD_NO, ORD_PAT_NO, ORD_DOC1_NO, ORD_TRF_NO, ORD_CRN_NO, "
         "ORD_PMT_NO, ORD_ARGENCY_FACTOR, ORD_INC_STFS, ORD_TYPE, ORD_STRT) values "
         "(610, 0, 62, 2, 100, 120, 1, 0, 106, :Strt)",
         {{"Strt", QDateTime(QDate::currentDate(), QTime(12, 0))}});
    Runner.Queue([&](QDialog* d) {
        TOreForm* f = Form(d);
        EXPECT_TRUE(f->CloseL->text().isEmpty());
        f->OrdCloseBtnClick();
        EXPECT_FALSE(f->CloseL->text().isEmpty());
        f->OKBtn->click();
        return 1;
    });
    EXPECT_TRUE(OpenFoodOrder(610));
    EXPECT_EQ(Count("select COUNT(*) from ORDERS where ORD_NO = 610 and ORD_FINI is not null"), 1);

    // Closed, it opens for viewing: the pages, the dishes and products and the receipt stay.
    Runner.Queue([](QDialog* d) {
        TOreForm* f = Form(d);
        EXPECT_TRUE(f->Locked());
        for (QWidget* w : std::initializer_list<QWidget*>{
                 f->OKBtn, f->GuestsE, f->OrdCloseBtn, f->MenuG, f->GroupsG, f->JobAddBtn,
                 f->JobDelBtn, f->DoneAllBtn, f->StfAddBtn, f->KoE, f->TrfCB, f->PmtCB, f->DivCB})
            EXPECT_FALSE(w->isEnabled()) << w->objectName().toStdString();
        for (QWidget* w : std::initializer_list<QWidget*>{f->CheckBtn, f->LeftPC, f->JobG, f->StfG})
            EXPECT_TRUE(w->isEnabled()) << w->objectName().toStdString();
        // Switching the context menus off matters because the grids themselves stay enabled, so a
        // menu on them could still offer changes.
        EXPECT_EQ(f->JobG->contextMenuPolicy(), Qt::NoContextMenu);
        EXPECT_EQ(f->StfG->contextMenuPolicy(), Qt::NoContextMenu);
        return 2;
    });
    OpenFoodOrder(610);
    // An open order of the same day is not locked.
    Exec("update ORDERS set ORD_FINI = NULL where ORD_NO = 610");
    Runner.Queue([](QDialog* d) {
        EXPECT_FALSE(Form(d)->Locked());
        EXPECT_TRUE(Form(d)->OKBtn->isEnabled());
        return 2;
    });
    OpenFoodOrder(610);

    // The close box leaves as Cancel: after the question, the closing is not stored.
    Runner.Queue([this](QDialog* d) {
        TOreForm* f = Form(d);
        f->OrdCloseBtnClick();
        // Answers are queued one at a time, each just before the close that asks. No leaves the
        // result at 0, the form still open; Yes ends it with 2, as Cancel does.
        Dialogs_.QueueAnswer(QMessageBox::No); // stays open
        f->close();
        EXPECT_EQ(f->result(), 0);
        Dialogs_.QueueAnswer(QMessageBox::Yes);
        f->close();
        EXPECT_EQ(f->result(), 2);
        return 0;
    });
    EXPECT_FALSE(OpenFoodOrder(610));
    EXPECT_EQ(Count("select COUNT(*) from ORDERS where ORD_NO = 610 and ORD_FINI is not null"), 0);
}

// "Списать" and "Выдать + списать" write the products off as the order's, whatever the course
// window's write-off page holds; the editor asks its own questions and takes the payment date.
TEST_P(OreTest, ProductsAreWrittenOffAsTheOrdersAndTheEditorAsksOfDishes)
{
    Exec("insert into ORDERS (ORD_NO, ORD_PAT_NO, ORD_DOC1_NO, ORD_TRF_NO, ORD_CRN_NO, "
         "ORD_PMT_NO, ORD_ARGENCY_FACTOR, ORD_INC_STFS, ORD_TYPE, ORD_STRT, ORD_DIV_NO, "
         "ORD_CAB_NO, ORD_PLA_NO) values "
         "(620, 0, 62, 2, 100, 120, 1, 0, 106, :Strt, 7, 71, 73)",
         {{"Strt", QDateTime(QDate(2026, 3, 5), QTime(12, 0))}});
    Exec("insert into ORDSTF (OSF_NO, OSF_ORD_NO, OSF_STF_NO, OSF_STF_KRE) values "
         "(11, 620, 401, 2), (12, 620, 402, 3)");
    Runner.Queue([this](QDialog* d) {
        TOreForm* f = Form(d);
        // The page's own values, which the order's replace.
        f->SetWriteOffDoc(63);
        f->SetWriteOffStore(4);
        f->OsfDocCB->setChecked(true);
        f->OsfPlaCB->setChecked(true);
        f->OsfPlaE->setText(QStringLiteral("РМ5"));
        f->OsfDateE->setText(QStringLiteral("20.03.2026"));
        TQuery& stfs = Dm->TabStfQuery();
        // Locate moves the query to the product and RecNo counts from 1, while grid rows count
        // from 0, hence the - 1. The ASSERT leaves only this lambda, which has to return void for
        // it.
        auto select = [&](double key) {
            ASSERT_TRUE(stfs.Locate(QStringLiteral("OSF_NO"), key));
            f->StfG->clearSelection();
            f->StfG->selectRow(stfs.RecNo() - 1);
        };
        // Product 11 is only written off, product 12 given out and written off in one step; the
        // checks at the end tell them apart by OSF_STF_GIV.
        select(11);
        f->WriteBtn->click();
        select(12);
        f->GiveWriteBtn->click();
        // The editor's own questions (cancelled).
        Dialogs_.QueueAnswer(QMessageBox::Cancel);
        f->DoneAllBtn->click();
        Dialogs_.QueueAnswer(QMessageBox::Cancel);
        f->StfDelBtn->click();
        const QString asked = Dialogs_.ShownTexts().join(u'|');
        EXPECT_TRUE(asked.contains(QStringLiteral("Отметить выполнение ВСЕХ блюд?")))
            << asked.toStdString();
        EXPECT_TRUE(asked.contains(QStringLiteral("Удалить выделенные продукты ?")))
            << asked.toStdString();
        // "ОПЛАЧЕН:": the chosen date and its mark.
        Runner.Queue([](QDialog* picker) {
            // Runs inside the editor's own callback: PaidDateBtn opens a second modal dialog, so
            // its step has to be queued before the click.
            static_cast<TPickDateForm*>(picker)->SetDate(QDate(2026, 3, 6));
            return int(QDialog::Accepted);
        });
        f->PaidDateBtn->click();
        EXPECT_FALSE(f->PaidL->text().isEmpty());
        f->OKBtn->click();
        return 1;
    });
    EXPECT_TRUE(OpenFoodOrder(620));
    struct TCase
    {
        double OsfNo;
        double Giv;
    };
    // Expected values come from the order: 5 March from ORD_STRT, payment 120, OSF_WAR_NO 7 from
    // ORD_DIV_NO, table 71, and place 73 by its code "M1". The page's 63, 4, "РМ5" and 20 March
    // must not appear. Giv is 0 for the product only written off and 3, its whole quantity, for
    // the one also given out.
    for (const TCase& c : {TCase{11, 0}, TCase{12, 3}}) {
        TQuery q(Db());
        q.SetSql(QStringLiteral("select OSF_DATE, OSF_PMT_NO, OSF_WAR_NO, OSF_CAB_NO, "
                                "OSF_PLA_NUM, OSF_DOC_NO, coalesce(OSF_STF_GIV, 0) from ORDSTF "
                                "where OSF_NO = :No"));
        q.SetParam(QStringLiteral("No"), c.OsfNo);
        q.Open();
        ASSERT_FALSE(q.Eof());
        EXPECT_EQ(q.Fields(0).AsDateTime().date(), QDate(2026, 3, 5)) << c.OsfNo;
        EXPECT_DOUBLE_EQ(q.Fields(1).AsFloat(), 120) << c.OsfNo;
        EXPECT_DOUBLE_EQ(q.Fields(2).AsFloat(), 7) << c.OsfNo;
        EXPECT_DOUBLE_EQ(q.Fields(3).AsFloat(), 71) << c.OsfNo;
        EXPECT_EQ(q.Fields(4).AsString(), QStringLiteral("M1")) << c.OsfNo;
        EXPECT_DOUBLE_EQ(q.Fields(5).AsFloat(), 0) << c.OsfNo;
        EXPECT_DOUBLE_EQ(q.Fields(6).AsFloat(), c.Giv) << c.OsfNo;
    }
    EXPECT_EQ(Count("select COUNT(*) from ORDERS where ORD_NO = 620 and ORD_PAID = :Paid",
                    {{"Paid", QDateTime(QDate(2026, 3, 6), QTime(0, 0))}}),
              1);
}

TEST_P(OreTest, ListsSortByTitleKeepToTheDivisionAndOfferTariffsInForce)
{
    Exec("insert into TARIFFS (TRF_NO, TRF_NAME, TRF_ON_OFF) values (9, 'Старый', '-')");
    // Code 3 puts "Горячее" after "Напитки" with code 2, the reverse of their order by name, so a
    // title click has a visible effect.
    Exec("update JOBLISTS set JLI_CODE = '3' where JLI_NO = 1");
    Exec("update JOBLISTS set JLI_DIV_NO = 5 where JLI_NO = 2");
    Exec("insert into DIVISIONS (DIV_NO, DIV_NAME) values (5, 'Кухня')");
    Runner.Queue([](QDialog* d) {
        TOreForm* f = Form(d);
        EXPECT_EQ(f->TrfCB->findData(9.0), -1); // not in force
        EXPECT_GE(f->TrfCB->findData(2.0), 0);
        // No setting of the user: the lists' font size is 8.
        for (QTableView* g : {f->GroupsG, f->MenuG, f->JobG})
            EXPECT_EQ(g->font().pointSize(), 8) << g->objectName().toStdString();
        EXPECT_EQ(TOreForm::ListFontSize(11), 11);
        auto column = [](QTableView* g, const QString& title) {
            for (int c = 0; c < g->model()->columnCount(); ++c)
                if (g->model()->headerData(c, Qt::Horizontal).toString() == title)
                    return c;
            return -1;
        };
        auto names = [&column](QTableView* g) {
            QStringList l;
            const int c = column(g, QStringLiteral("Наименование"));
            for (int r = 0; r < g->model()->rowCount(); ++r)
                l << g->model()->index(r, c).data().toString();
            return l;
        };
        const QString hot = QStringLiteral("Горячее"), drinks = QStringLiteral("Напитки");
        EXPECT_EQ(names(f->GroupsG), (QStringList{drinks, hot})); // by code
        Q_EMIT f->GroupsG->horizontalHeader()->sectionClicked(
            column(f->GroupsG, QStringLiteral("Наименование")));
        EXPECT_EQ(names(f->GroupsG), (QStringList{hot, drinks}));
        PickTariffAndPayment(f);
        Q_EMIT f->MenuG->horizontalHeader()->sectionClicked(
            column(f->MenuG, QStringLiteral("Цена")));
        EXPECT_EQ(names(f->MenuG),
                  (QStringList{QStringLiteral("Пломба"), QStringLiteral("Консультация"),
                               QStringLiteral("Осмотр")}));
        // The division of the groups (and, without groups, of the menu).
        f->SetDivFilter(true, 5, false);
        EXPECT_EQ(names(f->GroupsG), (QStringList{drinks}));
        EXPECT_EQ(f->GroupsL->text(), QStringLiteral("Группы - 1"));
        EXPECT_TRUE(f->DivCB->isChecked());
        EXPECT_TRUE(f->DivCB->isEnabled());
        EXPECT_EQ(f->DivE->text(), QStringLiteral("Кухня"));
        EXPECT_EQ(f->MenuG->model()->rowCount(), 0); // no dish of division 5
        // Division 5 holds one group and no dish, so the filter leaves 1 and 0 rows; switching it
        // off brings both groups back, although the same division number is passed.
        f->SetDivFilter(false, 5, false);
        EXPECT_EQ(names(f->GroupsG).size(), 2);
        return 2;
    });
    OpenFoodOrder(0, 71, 73);
}

// An order opened yesterday evening and served today: "Выполнить выбр." and "Выполнить все" stamp
// yesterday's opening time; a verified dish is left alone and named.
TEST_P(OreTest, DishesAreDoneOnTheOrdersOpeningDateAndTime)
{
    // Yesterday's date keeps the opening apart from the data module's LineDate, which is today;
    // with an order opened today both would give the same day, and the day could not tell which
    // was used.
    const QDateTime opened(QDate::currentDate().addDays(-1), QTime(21, 30));
    Exec("insert into ORDERS (ORD_NO, ORD_PAT_NO, ORD_DOC1_NO, ORD_TRF_NO, ORD_CRN_NO, "
         "ORD_PMT_NO, ORD_ARGENCY_FACTOR, ORD_INC_STFS, ORD_TYPE, ORD_STRT) values "
         "(630, 0, 62, 2, 100, 120, 1, 0, 106, :Strt)",
         {{"Strt", opened}});
    // Dish 11 is for the button that marks the selection, 12 for the one that marks all, and 13
    // has OJB_CHECK 1, so marking all has to pass it by and name it.
    Exec("insert into ORDJOB (OJB_NO, OJB_ORD_NO, OJB_PAT_NO, OJB_JOB_NO, OJB_JOB_QNT, "
         "OJB_JOB_KO, OJB_CHECK, OJB_JOB_PRC) values (11, 630, 0, 202, 1, 1, 0, 100), "
         "(12, 630, 0, 202, 2, 1, 0, 100), (13, 630, 0, 201, 1, 1, 1, 50)");
    Runner.Queue([this, opened](QDialog* d) {
        auto* f = static_cast<TOreForm*>(d);
        TQuery& jobs = Dm->TabJobQuery();
        EXPECT_NE(Dm->LineDate, opened.date()); // the module's own date is today
        EXPECT_TRUE(jobs.Locate(QStringLiteral("OJB_NO"), 11));
        f->JobG->clearSelection();
        f->JobG->selectRow(jobs.RecNo() - 1);
        f->DoneBtn->click();
        EXPECT_EQ(Line(11, "OJB_DATE").toDateTime(), opened);
        EXPECT_FALSE(Line(12, "OJB_DATE").toDateTime().isValid());
        Dialogs_.QueueAnswer(QMessageBox::Ok);
        f->DoneAllBtn->click();
        f->OKBtn->click();
        return 1;
    });
    EXPECT_TRUE(OpenFoodOrder(630));
    EXPECT_EQ(Line(11, "OJB_DATE").toDateTime(), opened);
    EXPECT_EQ(Line(12, "OJB_DATE").toDateTime(), opened);
    EXPECT_FALSE(Line(13, "OJB_DATE").toDateTime().isValid());
    EXPECT_TRUE(Dialogs_.ShownTexts().join(u'|').contains(QStringLiteral("Услуга <Осмотр/A>")))
        << Dialogs_.ShownTexts().join(u'|').toStdString();
}

// A stored order with two dishes of 100 not yet done: "Выполнить выбр." on both (which stores the
// order's transaction at once), or a product stored by its line editor (whose OK stores it too);
// then another dish from the menu and the order left without storing. The order's stored totals
// count the lines that are stored, so the food window's "Сумма" shows the marked dishes' 200; the
// later dish is gone.
TEST_P(OreTest, AStoredOrdersTotalsCountTheLinesACommitKeptWhenItIsCancelled)
{
    // Replaces the product line editor by an empty form. Its callback is queued at the moment the
    // form is created, so it serves this nested dialog while the order editor's callback is still
    // running. It fills the line itself, 2 of product 402 at 10, and done(1) accepts it; that is
    // where the 20 in the second case comes from.
    TOrdsDM::Editors().Stf = [this] {
        Runner.Queue([this](QDialog* d) {
            TQuery& udi = Dm->UdiStfQuery();
            udi.FieldByName(QStringLiteral("OSF_ORD_NO")).SetAsFloat(Dm->OrdNo());
            udi.FieldByName(QStringLiteral("OSF_STF_NO")).SetAsFloat(402);
            udi.FieldByName(QStringLiteral("OSF_STF_KRE")).SetAsFloat(2);
            udi.FieldByName(QStringLiteral("OSF_STF_PRC")).SetAsFloat(10);
            static_cast<TEditorForm*>(d)->done(1);
            return 0;
        });
        return std::make_unique<TEditorForm>();
    };
    // Price is the total of done dishes, PrcAll of all dishes, Stfs of products. Both dishes
    // marked give 200 and 200; with only a product stored the done total stays 0 while PrcAll is
    // still 200. The third dish would make PrcAll 300, so 200 also shows that it was rolled back
    // and not counted.
    const struct
    {
        const char* What;
        bool Done; // "Выполнить выбр."; else the product's editor
        double Price, PrcAll, Stfs;
    } cases[] = {{"Выполнить выбр.", true, 200, 200, 0},
                 {"product line editor", false, 0, 200, 20}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.What);
        Exec("delete from ORDSTF");
        Exec("delete from ORDJOB where OJB_ORD_NO = 631");
        Exec("delete from ORDERS where ORD_NO = 631");
        Exec("insert into ORDERS (ORD_NO, ORD_PAT_NO, ORD_DOC1_NO, ORD_TRF_NO, ORD_CRN_NO, "
             "ORD_PMT_NO, ORD_ARGENCY_FACTOR, ORD_INC_STFS, ORD_TYPE, ORD_STRT) values "
             "(631, 0, 62, 2, 100, 120, 1, 0, 106, :Strt)",
             {{"Strt", QDateTime(QDate::currentDate(), QTime(12, 0))}});
        Exec("insert into ORDJOB (OJB_NO, OJB_ORD_NO, OJB_PAT_NO, OJB_JOB_NO, OJB_JOB_QNT, "
             "OJB_JOB_KO, OJB_CHECK, OJB_JOB_PRC) values (21, 631, 0, 202, 1, 1, 0, 100), "
             "(22, 631, 0, 202, 1, 1, 0, 100)");
        Runner.Queue([&](QDialog* d) {
            TOreForm* f = Form(d);
            if (c.Done) {
                f->JobG->selectAll();
                f->DoneBtn->click();
            } else {
                EXPECT_TRUE(Dm->InsOsf());
            }
            f->MenuRowClick(0);
            EXPECT_EQ(Dm->TabJobQuery().RecordCount(), 3);
            Dialogs_.QueueAnswer(QMessageBox::Yes); // "Выйти без сохранения изменений?"
            f->CancelBtn->click();
            return 2;
        });
        EXPECT_FALSE(OpenFoodOrder(631));
        EXPECT_TRUE(Dialogs_.AllAnswersUsed());
        EXPECT_FALSE(Db()->InTransaction());
        EXPECT_EQ(Count("select COUNT(*) from ORDJOB where OJB_ORD_NO = 631"), 2);
        EXPECT_EQ(Count("select COUNT(*) from ORDJOB where OJB_ORD_NO = 631 and OJB_DATE is not "
                        "null"),
                  c.Done ? 2 : 0);
        EXPECT_EQ(Number("select ORD_TOTAL_PRICE from ORDERS where ORD_NO = 631"), c.Price);
        EXPECT_EQ(Number("select ORD_TOTAL_PAY from ORDERS where ORD_NO = 631"), c.Price);
        EXPECT_EQ(Number("select ORD_TOTAL_PRC_ALL from ORDERS where ORD_NO = 631"), c.PrcAll);
        EXPECT_EQ(Number("select ORD_STFS_PRICE from ORDERS where ORD_NO = 631"), c.Stfs);
    }
}

// A stored order repriced by another tariff (its dish repriced in the database at once), the dish
// marked by "Выполнить выбр." (which stores the order's transaction), then left without storing:
// the stored order has the tariff its stored dish was priced by.
TEST_P(OreTest, AStoredOrderKeepsTheTariffItsStoredDishesWerePricedBy)
{
    Exec("insert into ORDERS (ORD_NO, ORD_PAT_NO, ORD_DOC1_NO, ORD_TRF_NO, ORD_CRN_NO, "
         "ORD_PMT_NO, ORD_ARGENCY_FACTOR, ORD_INC_STFS, ORD_TYPE, ORD_STRT) values "
         "(632, 0, 62, 2, 100, 120, 1, 0, 106, :Strt)",
         {{"Strt", QDateTime(QDate::currentDate(), QTime(12, 0))}});
    Exec("insert into ORDJOB (OJB_NO, OJB_ORD_NO, OJB_PAT_NO, OJB_JOB_NO, OJB_JOB_QNT, "
         "OJB_JOB_KO, OJB_CHECK, OJB_JOB_PRC, OJB_TRF_NO) values "
         "(31, 632, 0, 202, 1, 1, 0, 100, 2)");
    Runner.Queue([&](QDialog* d) {
        TOreForm* f = Form(d);
        // Choosing the tariff rewrites the price of dish 31 from 100 to 900 at once, inside the
        // order's transaction. DoneBtn then commits that price, so the tariff has to be committed
        // with it; otherwise the stored order would show tariff 2 over a dish priced by tariff 1
        // after Cancel.
        const int trf = f->TrfCB->findData(1.0);
        f->TrfCB->setCurrentIndex(trf);
        Q_EMIT f->TrfCB->activated(trf);
        EXPECT_EQ(Line(31, "OJB_JOB_PRC").toDouble(), 900); // 10 dollars at 90
        f->JobG->selectAll();
        f->DoneBtn->click();
        Dialogs_.QueueAnswer(QMessageBox::Yes); // "Выйти без сохранения изменений?"
        f->CancelBtn->click();
        return 2;
    });
    EXPECT_FALSE(OpenFoodOrder(632));
    EXPECT_TRUE(Dialogs_.AllAnswersUsed());
    EXPECT_EQ(Line(31, "OJB_JOB_PRC").toDouble(), 900);
    EXPECT_EQ(Number("select ORD_TRF_NO from ORDERS where ORD_NO = 632"), 1);
    EXPECT_EQ(Number("select ORD_TOTAL_PRICE from ORDERS where ORD_NO = 632"), 900);
}

// Supplies the parameter values for the TEST_P bodies above, which would not run without it.
KV_INSTANTIATE_ENGINES(OreTest);
