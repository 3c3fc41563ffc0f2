// The bills register headless: today's bills with the caption count and the sums, the sort by a
// role's name, the specialist taken from the list, the lines of the current bill, the client card
// opened on the bill, and the card entries' commands.

#include "courses/register/OrvsForm.h"
#include "OrphanRows.h"
#include "TestSql.h"
#include "clients/card/PatCard.h"
#include "core/db/Query.h"
#include "core/shell/MainState.h"
#include "core/shell/ModuleNames.h"
#include "core/shell/RecordOpeners.h"
#include "core/shell/UserRights.h"
#include "core/ui/Dialogs.h"
#include "records/cards/NoteForms.h"
#include "schema/ProgramIndexes.h"

#include <QCheckBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>

namespace {

QDateTime Today(int h, int m = 0)
{
    return QDateTime(QDate::currentDate(), QTime(h, m));
}

class OrvsFormTest : public TSqlDbTest
{
protected:
    void SetUp() override
    {
        TSqlDbTest::SetUp();
        BreaksInvariant(TInvariant::Totals, "bills of totals that differ in each column, with a "
                                            "line or none: the register lists and sums the "
                                            "stored totals");
        ASSERT_NO_FATAL_FAILURE(
            CreateTables({"ORDERS", "PERSONS", "TARIFFS", "CURRENCY", "PAYMETHODS", "DIVISIONS",
                          "ORGANIZATIONS", "NOTES", "ORDJOB", "JOBS", "ORDSTF", "STUFF", "UNITS",
                          "CABINETS", "DIVINDEX", "TABLESS", "PARTY", "LOG", "PATSALDO"}));
        Exec("insert into TARIFFS (TRF_NO, TRF_NAME) values (1, 'Основной')");
        Exec("insert into CURRENCY (CURRENCY_NO, CUR_DENOTE, CUR_RATE_USD) values (100, 'руб', 1)");
        Exec("insert into PAYMETHODS (PMT_NO, PMT_NAME) values (120, 'Нал'), (121, 'Скрытая')");
        Exec("insert into PERSONS (PER_NO, PER_FULL_NAME) values (61, 'Яковлев'), "
             "(62, 'Борисов'), (71, 'Вера'), (73, 'Глеб')");
        Exec("insert into ORDERS (ORD_NO, ORD_STRT, ORD_PAT_NO, ORD_PMT_NO, ORD_TRF_NO, "
             "ORD_CRN_NO, ORD_DOC1_NO, ORD_DOC2_NO, ORD_TOTAL_PRC_ALL, ORD_TOTAL_PAY_ALL, "
             "ORD_TOTAL_PRICE, ORD_TOTAL_PAY, ORD_MOVE) values "
             "(1, :T1, 61, 120, 1, 100, 71, 73, 100, 90, 80, 70, 1), "
             "(2, :T2, 62, 120, 1, 100, 73, 71, 200, 180, 160, 140, 0), "
             "(4, :T4, 62, 120, 1, 100, 73, 71, 1000, 1000, 1000, 1000, 0)",
             {{QStringLiteral("T1"), Today(9)},
              {QStringLiteral("T2"), Today(23, 59)},
              {QStringLiteral("T4"), Today(9).addDays(-1)}});
        Exec("insert into JOBS (JOB_NO, JOB_NAME, JOB_DENOTE) values (201, 'Осмотр', 'A')");
        Exec("insert into ORDJOB (OJB_NO, OJB_ORD_NO, OJB_JOB_NO, OJB_JOB_PRC, OJB_JOB_QNT, "
             "OJB_JOB_KO) values (11, 1, 201, 100, 1, 1), (12, 2, 201, 200, 1, 1)");
        Exec("insert into NOTES (NOTE_NO, NOTE_ORD_NO, NOTE_DATE, NOTE_PER_NO) values "
             "(31, 1, :D, 61), (32, 2, :D, 62)",
             {{QStringLiteral("D"), Today(9)}});
        SetUserFunctionChecker([this](int right) { return Rights.contains(right); });
    }
    void TearDown() override
    {
        Form.reset();
        SetUserFunctionChecker(nullptr);
        TSqlDbTest::TearDown();
    }
    TOrvsForm& Open()
    {
        Form = std::make_unique<TOrvsForm>();
        Form->show();
        return *Form;
    }
    QStringList Bills()
    {
        QStringList out;
        TQuery& q = Form->Bills();
        for (q.First(); !q.Eof(); q.Next())
            out << q.FieldByName(QStringLiteral("ORD_NO")).AsString();
        q.First();
        return out;
    }
    int Section(const char* field)
    {
        return Form->Bills().FieldByName(QLatin1String(field)).Index();
    }

    QSet<int> Rights;
    std::unique_ptr<TOrvsForm> Form;
    TScriptedDialogs Dialogs_;
};

TEST_P(OrvsFormTest, TodaysBillsWithTheCountAndTheSums)
{
    TOrvsForm& f = Open();
    // The period opens as today..tomorrow.
    EXPECT_TRUE(f.PeriodCB->isChecked());
    EXPECT_EQ(f.DateSE->text(), QDate::currentDate().toString(QStringLiteral("dd.MM.yyyy")));
    EXPECT_EQ(f.DateFE->text(),
              QDate::currentDate().addDays(1).toString(QStringLiteral("dd.MM.yyyy")));
    EXPECT_EQ(Bills(), (QStringList{"1", "2"}));
    EXPECT_EQ(f.windowTitle(), QStringLiteral("Счета - 2"));
    EXPECT_EQ(f.StatusPanel(1)->text(), QStringLiteral("Всего:   300.00"));
    EXPECT_EQ(f.StatusPanel(4)->text(), QStringLiteral("К оплате КО:   210.00"));
    EXPECT_FALSE(f.BlackCB->isVisible());
    // The "%" column reads the mark, in red.
    const QModelIndex mark = f.OrvGrid->model()->index(0, Section("ORD_MOVE"));
    EXPECT_EQ(mark.data().toString(), QStringLiteral("%"));
    EXPECT_EQ(f.OrvGrid->model()->index(1, Section("ORD_MOVE")).data().toString(),
              QStringLiteral("-"));

    // "Спец 3" (ORD_DOC2_NO) sorts by the name: the first click gives DESC.
    f.OrvGrid->horizontalHeader()->sectionClicked(Section("DOC3_NAME"));
    EXPECT_EQ(Bills(), (QStringList{"1", "2"})); // Глеб, Вера
    f.OrvGrid->horizontalHeader()->sectionClicked(Section("DOC3_NAME"));
    EXPECT_EQ(Bills(), (QStringList{"2", "1"}));
}

// The register lists the bills of every payment method, 121 among them, whoever looks and
// whatever its "+" box says: the box (a holder's of right 100000) only ticks "ФО:".
TEST_P(OrvsFormTest, BillsOfThePaymentMethod121AreListedToEveryone)
{
    Exec("insert into ORDERS (ORD_NO, ORD_STRT, ORD_PAT_NO, ORD_PMT_NO, ORD_TRF_NO, ORD_CRN_NO, "
         "ORD_TOTAL_PRC_ALL, ORD_TOTAL_PAY_ALL, ORD_TOTAL_PRICE, ORD_TOTAL_PAY) values "
         "(3, :T, 62, 121, 1, 100, 1000, 1000, 1000, 1000)",
         {{QStringLiteral("T"), Today(10)}});
    for (const bool holder : {false, true}) {
        SCOPED_TRACE(holder);
        Rights = holder ? QSet<int>{100000} : QSet<int>{};
        TOrvsForm& f = Open();
        EXPECT_EQ(f.BlackCB->isVisible(), holder);
        EXPECT_EQ(Bills(), (QStringList{"1", "3", "2"}));
        EXPECT_EQ(f.StatusPanel(1)->text(), QStringLiteral("Всего:  1300.00"));
        if (holder) {
            f.BlackCB->click();
            EXPECT_FALSE(f.BlackCB->isChecked());
            EXPECT_TRUE(f.PmtCB->isChecked());
            EXPECT_EQ(Bills(), (QStringList{"1", "3", "2"}));
        }
    }
}

// With no period the client's name is walked from the names: a bill without a client keeps its
// place (where the engine sorts an empty name), a refresh keeps the current bill, and the sums
// stay those of the listed bills.
TEST_P(OrvsFormTest, ClientNameSortWithoutPeriod)
{
    Exec("insert into ORDERS (ORD_NO, ORD_STRT, ORD_PAT_NO, ORD_PMT_NO, ORD_TRF_NO, ORD_CRN_NO, "
         "ORD_TOTAL_PRC_ALL, ORD_TOTAL_PAY_ALL, ORD_TOTAL_PRICE, ORD_TOTAL_PAY) values "
         "(5, :T, NULL, 120, 1, 100, 5, 5, 5, 5)",
         {{QStringLiteral("T"), Today(8)}});
    TOrvsForm& f = Open();
    f.PeriodCB->setChecked(false);
    EXPECT_EQ(f.windowTitle(), QStringLiteral("Счета - 4"));
    const QString sums = f.StatusPanel(1)->text();
    f.OrvGrid->horizontalHeader()->sectionClicked(Section("PAT_NAME")); // DESC first
    const bool lite = Db()->Engine() == TEngine::SQLite;
    // Яковлев, Борисов's two bills, and the bill without a client: last on SQLite, first on
    // PostgreSQL, which sort an empty name below and above every name.
    EXPECT_EQ(Bills(),
              lite ? QStringList({"1", "4", "2", "5"}) : QStringList({"5", "1", "4", "2"}));
    ASSERT_TRUE(f.Bills().Locate(QStringLiteral("ORD_NO"), 4));
    f.InitRefreshOrv();
    EXPECT_EQ(f.Bills().FieldByName(QStringLiteral("ORD_NO")).AsInteger(), 4);
    EXPECT_EQ(f.StatusPanel(1)->text(), sums);
    f.OrvGrid->horizontalHeader()->sectionClicked(Section("PAT_NAME"));
    EXPECT_EQ(Bills(),
              lite ? QStringList({"5", "2", "4", "1"}) : QStringList({"2", "4", "1", "5"}));
}

// The register's indexes are the program's own: opening the window makes none of them (a
// "create index" waits for every open transaction on its table), the program's index set has
// them all.
TEST_P(OrvsFormTest, TheRegistersIndexesComeWithTheProgramNotWithTheWindow)
{
    const bool lite = Db()->Engine() == TEngine::SQLite;
    const auto indexes = [&](int expected) {
        for (const char* name :
             {"ind_ord_strt", "ind_ord_doc1_strt", "ind_ord_doc3_strt", "ind_ord_doc2_strt",
              "ind_ord_doc4_strt", "ind_ord_pmt_strt", "ind_ord_org_strt", "ind_ord_nodiv_strt",
              "ind_note_ord_no_from", "ind_per_full_name", "ind_ord_pat_strt"})
            EXPECT_EQ(Count(lite ? "select count(*) from sqlite_master where type = 'index' and "
                                   "lower(name) = :N"
                                 : "select count(*) from pg_indexes where schemaname = "
                                   "current_schema() and lower(indexname) = :N",
                            {{"N", QString::fromLatin1(name)}}),
                      expected)
                << name;
    };
    Open();
    indexes(0);
    EXPECT_TRUE(AddProgramIndexes(*Db()).isEmpty());
    indexes(1);
}

TEST_P(OrvsFormTest, FiltersFromTheListAndTheBillsLines)
{
    TOrvsForm& f = Open();
    f.Bills().First();
    // Specialist 3 of the current bill (Глеб on bill 1).
    f.DocFromBtn[2]->click();
    EXPECT_TRUE(f.DocCB[2]->isChecked());
    EXPECT_EQ(f.DocE[2]->text(), QStringLiteral("Глеб"));
    EXPECT_EQ(Bills(), (QStringList{"1"}));
    EXPECT_EQ(f.Jobs().FieldByName(QStringLiteral("OJB_NO")).AsInteger(), 11);
    f.DocCB[2]->setChecked(false);
    // "ID:" typed ticks the box; a text that is no number lists nothing and says why.
    f.NoE->setText(QStringLiteral("2"));
    f.NoE->textEdited(QStringLiteral("2"));
    EXPECT_TRUE(f.NoCB->isChecked());
    EXPECT_EQ(Bills(), (QStringList{"2"}));
    EXPECT_EQ(f.Jobs().FieldByName(QStringLiteral("OJB_NO")).AsInteger(), 12);
    f.NoE->setText(QStringLiteral("12a"));
    f.NoE->textEdited(QStringLiteral("12a"));
    EXPECT_EQ(Bills(), QStringList());
    EXPECT_TRUE(f.NumberNoteL->isVisibleTo(&f));
    EXPECT_TRUE(f.NumberNoteL->text().startsWith(QStringLiteral("ID: ")));
    EXPECT_TRUE(f.NumberNoteL->text().contains(QStringLiteral("12a")));
    // Emptied: no number condition, and no note.
    f.NoE->setText(QString());
    f.NoE->textEdited(QString());
    EXPECT_EQ(Bills(), (QStringList{"1", "2"}));
    EXPECT_FALSE(f.NumberNoteL->isVisibleTo(&f));
    // The card entries of the bill.
    f.BottomPC->setCurrentIndex(1);
    f.Bills().First();
    f.InitRefreshNots();
    EXPECT_EQ(f.Notes().RecordCount(), 1);
    EXPECT_EQ(f.NotCaption->text(), QStringLiteral("Записи в карте - 1"));
}

TEST_P(OrvsFormTest, ClientCardOnTheBill)
{
    TOrvsForm& f = Open();
    double opened = 0, located = 0;
    QString page;
    const TRecordOpener old = RegisterRecordOpener(RecordForm::Patient, [&](double key) {
        opened = key;
        located = CardStartOrderNo;
        page = CardStartPage;
        return true;
    });
    f.Bills().First();
    f.Bills().Next();
    EXPECT_TRUE(f.PatCardClick());
    RegisterRecordOpener(RecordForm::Patient, old);
    EXPECT_EQ(opened, 62);
    EXPECT_EQ(located, 2);
    EXPECT_EQ(page, QStringLiteral("PerOrdTS"));
    EXPECT_EQ(CardStartOrderNo, 0);
    EXPECT_TRUE(CardStartPage.isEmpty());
}

// The selected entries go as the card deletes them: with their values and attachment links.
TEST_P(OrvsFormTest, CardEntriesDeletedBySelection)
{
    ASSERT_NO_FATAL_FAILURE(CreateTables({"ORDPAS", "FILINN"}));
    Exec("insert into ORDPAS (OPA_NO, OPA_NOTE_NO, OPA_PAS_TEXT) values (1, 31, 'да'), "
         "(2, 32, 'нет')");
    Exec("insert into FILINN (FIN_FIL_NO, FIN_TAB_KEY, FIN_TAB_NO) values (5, 'NOTE', 31), "
         "(5, 'PERS', 61)");
    RegisterNoteFormOpeners(); // the records subsystem installs the card's delete
    TOrvsForm& f = Open();
    f.BottomPC->setCurrentIndex(1);
    f.ByOrdCB->setChecked(false);
    f.InitRefreshNots();
    ASSERT_EQ(f.Notes().RecordCount(), 2);
    Dialogs_.QueueAnswer(QMessageBox::Yes);
    f.NotGrid->selectAll();
    EXPECT_TRUE(f.DelNoteClick());
    EXPECT_EQ(Count("select count(*) from NOTES"), 0);
    EXPECT_EQ(Count("select count(*) from ORDPAS"), 0);
    // The link of the client's own file stays.
    EXPECT_EQ(Count("select count(*) from FILINN"), 1);
    EXPECT_EQ(Count("select count(*) from FILINN where FIN_TAB_KEY = 'PERS'"), 1);
    InstallCardEntryDelete(nullptr);
}

// The period ends at the "по:" date's midnight: with the default today..tomorrow and the day
// commands (both dates a day on or back) each day's bills are listed once, a bill stamped at
// midnight in the day it opens.
TEST_P(OrvsFormTest, TheDayCommandsListEachDayOnce)
{
    Exec("insert into ORDERS (ORD_NO, ORD_STRT, ORD_PAT_NO, ORD_PMT_NO, ORD_TRF_NO, ORD_CRN_NO) "
         "values (5, :T, 61, 120, 1, 100), (6, :M, 61, 120, 1, 100)",
         {{QStringLiteral("T"), Today(0).addDays(1)}, {QStringLiteral("M"), Today(0)}});
    TOrvsForm& f = Open();
    EXPECT_EQ(Bills(), (QStringList{"6", "1", "2"}));
    f.RightBtnClick();
    EXPECT_EQ(f.DateFE->text(),
              QDate::currentDate().addDays(2).toString(QStringLiteral("dd.MM.yyyy")));
    EXPECT_EQ(Bills(), (QStringList{"5"}));
    f.LeftBtnClick();
    f.LeftBtnClick();
    EXPECT_EQ(Bills(), (QStringList{"4"}));
}

TEST_P(OrvsFormTest, StampRefusesABadDateBeforeAsking)
{
    TOrvsForm& f = Open();
    Exec("insert into UNITS (UNIT_NO, UNIT_DENOTE) values (107, 'шт')");
    Exec("insert into STUFF (STUFF_NO, STUFF_NAME, STUFF_UNIT_NO) values (401, 'Бинт', 107)");
    Exec("insert into ORDSTF (OSF_NO, OSF_ORD_NO, OSF_STF_NO, OSF_WAR_NO) values (21, 1, 401, 9)");
    f.WoDateE->setText(QStringLiteral("31.02.2026"));
    EXPECT_FALSE(f.StampClick());
    ASSERT_EQ(Dialogs_.Shown().size(), 1);
    EXPECT_FALSE(Dialogs_.Shown().front().IsQuestion);
    EXPECT_EQ(Number("select OSF_WAR_NO from ORDSTF where OSF_NO = 21"), 9);
    // Emptied: the bill's own date; the store from the bill (none: 0).
    f.WoDateE->clear();
    Dialogs_.QueueAnswer(QMessageBox::Yes);
    f.Bills().First();
    EXPECT_TRUE(f.StampClick());
    EXPECT_EQ(Number("select OSF_WAR_NO from ORDSTF where OSF_NO = 21"), 0);
    EXPECT_EQ(Count("select count(*) from ORDSTF where OSF_DATE = :D", {{"D", Today(9)}}), 1);
}

TEST_P(OrvsFormTest, TransferMarkNeedsTheRightAndASelection)
{
    TOrvsForm& f = Open();
    Exec("insert into PATSALDO (PSA_NO, PSA_ORD_NO, PSA_MOVE) values (1, 2, 1), (2, 2, 1)");
    EXPECT_FALSE(f.SetMoveClick(0)) << "without right 100086";
    EXPECT_TRUE(Dialogs_.Shown().empty());
    Rights.insert(OrvClearMoveRight);
    f.show();
    Dialogs_.QueueAnswer(QMessageBox::Yes);
    f.OrvGrid->clearSelection();
    EXPECT_FALSE(f.SetMoveClick(0)) << "no row selected: only the message";
    EXPECT_EQ(Number("select ORD_MOVE from ORDERS where ORD_NO = 1"), 1);
    f.OrvGrid->selectAll();
    Dialogs_.QueueAnswer(QMessageBox::Yes);
    EXPECT_TRUE(f.SetMoveClick(0));
    EXPECT_EQ(Number("select ORD_MOVE from ORDERS where ORD_NO = 1"), 0);
    // The list is reloaded on the last bill it worked on.
    EXPECT_EQ(f.CurrentOrdNo(), 2);
    EXPECT_EQ(f.OrvGrid->currentIndex().row(), 1);
    EXPECT_EQ(Count("select count(*) from PATSALDO where PSA_MOVE = 1"), 0);
}

TEST_P(OrvsFormTest, CourseTextMovedOnceByTheAdministrator)
{
    TOrvsForm& f = Open();
    Exec("update ORDERS set ORD_TEXT = :T where ORD_NO = 1", {{"T", QByteArray("Жалобы на боль")}});
    int transfers = 0;
    const TRecordOpener old =
        RegisterRecordOpener(RecordForm::CourseTextTransfer, [&](double ordNo) {
            ++transfers;
            Exec("insert into NOTES (NOTE_NO, NOTE_ORD_NO_FROM) values (99, :O)", {{"O", ordNo}});
            return true;
        });
    IsAdmin = false;
    EXPECT_FALSE(f.MoveTextClick()) << "not the administrator";
    IsAdmin = true;
    f.OrvGrid->selectAll();
    Dialogs_.QueueAnswer(QMessageBox::Yes);
    EXPECT_TRUE(f.MoveTextClick());
    EXPECT_EQ(transfers, 1) << "bill 2 has no text";
    // The second run names the bill and makes nothing.
    Dialogs_.Clear();
    Dialogs_.QueueAnswer(QMessageBox::Yes);
    EXPECT_TRUE(f.MoveTextClick());
    EXPECT_EQ(transfers, 1);
    bool named = false;
    for (const auto& shown : Dialogs_.Shown())
        named = named || shown.Text.contains(QStringLiteral("<1> уже была импортирована"));
    EXPECT_TRUE(named);
    IsAdmin = false;
    RegisterRecordOpener(RecordForm::CourseTextTransfer, old);
}

KV_INSTANTIATE_ENGINES(OrvsFormTest);

} // namespace
