/*
 * Checks the courses page of the client card, first the rules that need no database, then the page
 * itself over real tables. The fixture stores three courses of client 61, gives one of them a row
 * in each detail table, and lets a test switch user rights through a set that the rights checker
 * consults. Questions are answered from a queue, so a test queues its answers before the call that
 * asks and afterwards reads the texts shown. Most page tests then compare the command's result
 * with row counts in the database, which tells a refusal from a half-done write. Record openers
 * and the rights checker are global, so whatever a test registers has to be put back.
 */
#include "clients/card/PatCardCourses.h"
#include "OrphanRows.h"
#include "TestSql.h"
#include "clients/orgs/OrgsData.h"
#include "core/lib/CourseLock.h"
#include "core/shell/MainState.h"
#include "core/shell/ModuleNames.h"
#include "core/shell/RecordOpeners.h"
#include "core/shell/UserRights.h"
#include "core/ui/Dialogs.h"

#include <QAction>
#include <QCheckBox>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QPushButton>
#include <QSet>
#include <QTableView>

#include <memory>

// --- rules
// ----------------------------------------------------------------------------------------

TEST(PatCardCoursesRules, WindowByEditionAndType)
{
    // Type 0 is looked up by edition alone, while the other rows pass both type and edition. A
    // listed type overrides the edition: 101 under KARVDENT gives TOrvForm, although a new course
    // there gets TOrdForm. Types 103 and 104 share TOrcForm.
    const struct
    {
        int Type; // 0: a new course
        const char* Edition;
        const char* Form;
    } cases[] = {
        {0, "KARVELIN", "TOrvForm"},
        {0, "KARVDENT", "TOrdForm"},
        {0, "KARVHOME", "TOrcForm"},
        {101, "KARVDENT", "TOrvForm"},
        {102, "KARVELIN", "TOrdForm"},
        {103, "KARVELIN", "TOrcForm"},
        {104, "KARVDENT", "TOrcForm"},
        {105, "KARVDENT", "TOrsForm"},
        {105, "KARVHOME", "TOrsForm"},
        // Other types keep the edition's window.
        {100, "KARVELIN", "TOrvForm"},
        {106, "KARVDENT", "TOrdForm"},
        {112, "KARVHOME", "TOrcForm"},
    };
    for (const auto& c : cases) {
        const QString edition = QLatin1String(c.Edition);
        const QString form =
            c.Type == 0 ? CourseFormByEdition(edition) : CourseFormByType(c.Type, edition);
        EXPECT_EQ(form, QLatin1String(c.Form)) << c.Type << ' ' << c.Edition;
    }
}

TEST(PatCardCoursesRules, ListStatementBindsEveryValue)
{
    TCoursesFilter f;
    // The three keys are distinctive numbers that the statement has no other reason to contain, so
    // finding one in the text would mean a value was written in instead of bound.
    f.PerNo = 4711;
    f.TrfNo = 8812;
    f.PmtNo = 9913;
    f.Finished = f.Paid = true;
    f.ByDivision = true;
    // Zero is a real division number here: ByDivision switches the condition on, not a non-zero
    // DivNo. The parameter must therefore be present and equal to 0.
    f.DivNo = 0;
    const TCoursesSql s = BuildCoursesSql(f);
    for (const char* part : {"ORD_FINI is not null", "ORD_PAID is not null", ":TrfNo", ":PmtNo",
                             "ORD_PMT_NO <> 121", ":DivNo", "order by ORD_STRT desc"})
        EXPECT_TRUE(s.Text.contains(QLatin1String(part))) << part;
    for (const char* value : {"4711", "8812", "9913"})
        EXPECT_FALSE(s.Text.contains(QLatin1String(value))) << value;
    EXPECT_EQ(s.Params.value(QStringLiteral("DivNo")).toDouble(), 0);
    // Starts from a fresh filter so that ShowHidden is the one thing set. It drops the ORD_PMT_NO
    // <> 121 condition, and the search is for the bare digits, so 121 may not appear anywhere in
    // the text.
    f = TCoursesFilter();
    f.ShowHidden = true;
    EXPECT_FALSE(BuildCoursesSql(f).Text.contains(QStringLiteral("121")));
}

// The end date is stored as midnight but counts as a whole day: with an end of 10 March, 18:00
// that day is still in force and 00:00 on 11 March is not. The start moment itself is included.
TEST(PatCardCoursesRules, ProgrammeOfferedThroughItsWholeEndDay)
{
    const QDateTime from(QDate(2026, 1, 1), QTime(0, 0));
    const QDateTime to(QDate(2026, 3, 10), QTime(0, 0)); // an end date without a time
    EXPECT_TRUE(ProgrammeInForce(from, to, QDateTime(QDate(2026, 3, 10), QTime(18, 0))));
    EXPECT_TRUE(ProgrammeInForce(from, to, from));
    EXPECT_FALSE(ProgrammeInForce(from, to, QDateTime(QDate(2026, 3, 11), QTime(0, 0))));
    EXPECT_FALSE(ProgrammeInForce(from, to, QDateTime(QDate(2025, 12, 31), QTime(23, 0))));
    // A programme without a start date is not in force, even though the moment asked about lies
    // before its end.
    EXPECT_FALSE(ProgrammeInForce(QDateTime(), to, from));
}

// --- the page
// ---------------------------------------------------------------------------------------

class PatCardCoursesTest : public TSqlDbTest
{
protected:
    void SetUp() override
    {
        TSqlDbTest::SetUp();
        // Leaves SetUp at once if a table cannot be created, instead of running the inserts below
        // against missing tables.
        ASSERT_NO_FATAL_FAILURE(
            CreateTables({"ORDERS", "ORDDIA", "ORDJOB", "ORDSTF", "ORDEST", "ORDPAS", "PERSONS",
                          "TARIFFS", "CURRENCY", "DIVISIONS", "PAYMETHODS", "ORGANIZATIONS",
                          "PATSALDO", "USERS", "LOG", "ENCLOSURES", "ATTACHMENTS", "VISITS"}));
        Exec("insert into PERSONS (PER_NO, PER_FULL_NAME) values (61, 'Иванов'), (62, 'Врач')");
        Exec("insert into CURRENCY (CURRENCY_NO, CUR_DENOTE) values (100, 'руб'), (101, 'USD')");
        Exec("insert into TARIFFS (TRF_NO, TRF_NAME) values (1, 'Основной')");
        Exec("insert into PAYMETHODS (PMT_NO, PMT_NAME) values (120, 'Наличные')");
        // User 1 is person 62, the doctor of the seeded courses; user 2 is person 61. The
        // ownership and lock tests rely on this pairing.
        Exec("insert into USERS (USE_NO, USE_NAME, USE_PER_NO, USE_ORD_NO_RUN) values "
             "(1, 'DOC', 62, 0), (2, 'OTHER', 61, 0)");
        // Courses 501 and 503 are open and 502 is closed, all in currency 100. The amounts to pay
        // are 900, 400 and 300, so the sums of open, closed and all courses differ: 1200, 400 and
        // 1600.
        AddCourse(501, QDate(2026, 3, 1), 100, 1000, 900, false);
        AddCourse(502, QDate(2026, 3, 2), 100, 500, 400, true);
        AddCourse(503, QDate(2026, 3, 3), 100, 300, 300, false);
        // Each entry is the tail of an insert, giving course 501 one row in each detail table and
        // one payment row. No other course has such rows, so the delete tests can count whole
        // tables.
        for (const char* t : {"ORDDIA (ODI_NO, ODI_ORD_NO) values (1, 501)",
                              "ORDJOB (OJB_NO, OJB_ORD_NO, OJB_JOB_NO) values (1, 501, 1)",
                              "ORDSTF (OSF_NO, OSF_ORD_NO, OSF_STF_NO) values (1, 501, 1)",
                              "ORDEST (ORE_NO, ORE_ORD_NO) values (1, 501)",
                              "ORDPAS (OPA_NO, OPA_ORD_NO) values (1, 501)",
                              "PATSALDO (PSA_NO, PSA_ORD_NO, PSA_PER_NO) values (1, 501, 61)"})
            Exec((QByteArray("insert into ") + t).constData());
        // The checker looks into Rights at each call, so a test may change the set while a page is
        // open. It captures the fixture, which is why TearDown removes it before the fixture goes
        // away.
        SetUserFunctionChecker([this](int right) { return Rights.contains(right); });
        MainState().UserNo = 1;
        MainState().UserPerNo = 62;
    }
    void TearDown() override
    {
        SetUserFunctionChecker(nullptr);
        MainState().UserNo = MainState().UserPerNo = 0;
        TSqlDbTest::TearDown();
    }
    // An open course is one whose ORD_PAID is null, so an unpaid course binds an empty QVariant; a
    // paid one gets noon of its start day. Type 101, tariff 1 and payment method 120 are the same
    // for all courses.
    static void AddCourse(int no, const QDate& start, int cur, double price, double pay, bool paid)
    {
        BreaksInvariant(TInvariant::Totals, "courses of totals without lines: the page's lists and "
                                            "sums over stored totals are under test");
        Exec(
            "insert into ORDERS (ORD_NO, ORD_PAT_NO, ORD_DOC1_NO, ORD_TRF_NO, ORD_CRN_NO, "
            "ORD_PMT_NO, ORD_STRT, ORD_PAID, ORD_TOTAL_PRICE, ORD_TOTAL_PAY, ORD_TYPE) values "
            "(:No, "
            "61, 62, 1, :Cur, 120, :Strt, :Paid, :Price, :Pay, 101)",
            {{QStringLiteral("No"), no},
             {QStringLiteral("Cur"), cur},
             {QStringLiteral("Strt"), QDateTime(start, QTime(10, 0))},
             {QStringLiteral("Paid"), paid ? QVariant(QDateTime(start, QTime(12, 0))) : QVariant()},
             {QStringLiteral("Price"), price},
             {QStringLiteral("Pay"), pay}});
    }
    // Finds the rows first and selects them afterwards, since Locate moves the current record.
    // RecNo counts from 1 and model rows from 0, hence the subtraction. The query is left on the
    // last key given, so a test that needs another current course must call Locate again.
    void Select(TPatCardCourses& page, std::initializer_list<double> keys)
    {
        QList<int> rows;
        for (double k : keys) {
            page.TabQuery().Locate(QStringLiteral("ORD_NO"), k);
            rows << page.TabQuery().RecNo() - 1;
        }
        page.OrdsDBG->clearSelection();
        for (int r : rows)
            page.OrdsDBG->selectionModel()->select(page.OrdsDBG->model()->index(r, 0),
                                                   QItemSelectionModel::Select |
                                                       QItemSelectionModel::Rows);
    }
    // Numbers for which the checker answers yes. Several of them are prohibitions, such as 100056,
    // which forbids deleting courses, so adding a number can take a permission away.
    QSet<int> Rights;
    TScriptedDialogs Dialogs_;
};

TEST_P(PatCardCoursesTest, TotalsSelectionAndTwoCurrencies)
{
    {
        TPatCardCourses page(61, true);
        EXPECT_EQ(page.TabQuery().RecordCount(), 3);
        // The Ko fields sum the amounts to pay: 900 + 400 + 300 = 1600 in all, 400 closed, 1200
        // open. OrdSumE sums the prices instead: 1000 + 500 + 300 = 1800.
        EXPECT_EQ(page.OrdSumKoE->text(), QStringLiteral("1600.00"));
        EXPECT_EQ(page.OrzSumKoE->text(), QStringLiteral("400.00"));
        EXPECT_EQ(page.OrnSumKoE->text(), QStringLiteral("1200.00"));
        EXPECT_EQ(page.OrdSumE->text(), QStringLiteral("1800.00"));
        Select(page, {501, 503});
        // 900 + 300, the amounts to pay; the prices of the same two courses would give 1300.
        EXPECT_DOUBLE_EQ(page.SelectedCoursesTotal(), 1200);
        page.OrdsCellClick();
        EXPECT_EQ(page.SumSelKoE->text(), QStringLiteral("1200.00"));
        EXPECT_EQ(page.SelectedCoursesText(), QStringLiteral("501, 503"));
        // Painting the colours leaves the current row and the selection as they were.
        page.ColorCB->setChecked(true);
        const double current = page.CurrentCourse();
        page.resize(900, 500);
        // grab() renders the grid into a pixmap, which runs the painting code without showing a
        // window.
        page.OrdsDBG->grab();
        EXPECT_EQ(page.CurrentCourse(), current);
        EXPECT_EQ(page.SelectedCourses(), (QList<double>{501, 503}));
        // The filters.
        page.ByOrdPaidCB->setChecked(true);
        // Rereads the list with the filter just ticked; 502 is the one closed course, so a single
        // row remains.
        page.InitRefreshOrd();
        EXPECT_EQ(page.TabQuery().RecordCount(), 1);
    }
    // A course in currency 101 makes the list mixed. Amounts in different currencies cannot be
    // added up, so all six sums show a plain "0", not a total of some of the courses.
    AddCourse(504, QDate(2026, 3, 4), 101, 10, 10, false);
    TPatCardCourses page(61, true);
    for (QLineEdit* e :
         {page.OrdSumKoE, page.OrzSumKoE, page.OrnSumKoE, page.OrdSumE, page.OrzSumE, page.OrnSumE})
        EXPECT_EQ(e->text(), QStringLiteral("0")) << e->objectName().toStdString();
}

// Organisation 0 is the row that stands for none ("N/A"): a course of none shows no organisation.
TEST_P(PatCardCoursesTest, CourseOfNoOrganisationShowsNone)
{
    Exec("insert into ORGANIZATIONS (ORG_NO, ORG_NAME) values (0, 'N/A'), (7, 'Завод')");
    Exec("update ORDERS set ORD_ORG_NO = 0 where ORD_NO = 501");
    Exec("update ORDERS set ORD_ORG_NO = 7 where ORD_NO = 502");
    TPatCardCourses page(61, true);
    TQuery& list = page.TabQuery();
    // 501 points at organisation 0, whose stored name must not come through; 503 has no
    // organisation number at all. Both have to read as empty, while 502 shows that a real name
    // still arrives.
    const std::pair<double, const char*> cases[] = {{501, ""}, {502, "Завод"}, {503, ""}};
    for (const auto& [course, name] : cases) {
        ASSERT_TRUE(list.Locate(QStringLiteral("ORD_NO"), course));
        EXPECT_EQ(list.FieldByName(QStringLiteral("ORG_NAME")).AsString(), QString::fromUtf8(name))
            << course;
    }
}

TEST_P(PatCardCoursesTest, DeleteRefusals)
{
    // The starts are set relative to the server's clock because the backdating rule depends on the
    // current day. 503 becomes yesterday's course, and 501 today's, so that its refusals come from
    // the other rights.
    Exec("update ORDERS set ORD_STRT = :D where ORD_NO = 503",
         {{QStringLiteral("D"), ServerNow().addDays(-1)}});
    Exec("update ORDERS set ORD_STRT = :D where ORD_NO = 501",
         {{QStringLiteral("D"), ServerNow()}});
    // Right 0 stands for none: closed course 502 is refused whatever the rights. The case of
    // 100057 works on 501 because that course has the payment row seeded in PATSALDO.
    const struct
    {
        double OrdNo;
        int Right;
        const char* Text;
    } cases[] = {
        {502, 0, "#Счет находится в состоянии \"Закрыт\". Удаление запрещено."},
        {501, 100056, "Ограничение доступа: #100056 Запрет удалять счета"},
        {501, 100057, "Ограничение доступа: #100057 Запрет удалять счета, у которых есть платежи"},
        {503, 100067, "Ограничение доступа: #100067 Запрет удалять счета задним числом"},
    };
    TPatCardCourses page(61, true);
    for (const auto& c : cases) {
        // One right at a time, so that the first text shown can be traced to the rule under test.
        Rights = {c.Right};
        Dialogs_.Clear();
        page.TabQuery().Locate(QStringLiteral("ORD_NO"), c.OrdNo);
        EXPECT_FALSE(page.OrdDeleteItemClick()) << c.Text;
        ASSERT_FALSE(Dialogs_.ShownTexts().isEmpty()) << c.Text;
        EXPECT_TRUE(Dialogs_.ShownTexts().first().startsWith(QString::fromUtf8(c.Text)))
            << Dialogs_.ShownTexts().first().toStdString();
    }
    // Own courses only, and a course another user holds.
    Rights = {100019};
    // Moves the course from the current user's person 62 to person 61, which makes it someone
    // else's under right 100019. The page was filled before this update, so the list is refreshed
    // and the course located again.
    Exec("update ORDERS set ORD_DOC1_NO = 61 where ORD_NO = 501");
    page.InitRefreshOrd();
    page.TabQuery().Locate(QStringLiteral("ORD_NO"), 501);
    Dialogs_.Clear();
    EXPECT_FALSE(page.OrdDeleteItemClick());
    EXPECT_EQ(Dialogs_.ShownTexts().value(0),
              QStringLiteral("Ограничение доступа: #100019 Видеть все записи, но редактировать "
                             "только свои"));
    // Without this, right 100019 would still apply to the course, and the refusal could come from
    // ownership instead of the lock that user 2 takes next.
    Rights.clear();
    ASSERT_TRUE(TakeOrderLock(*Db(), 2, 501)); // on a workstation still connected
    Dialogs_.Clear();
    EXPECT_FALSE(page.OrdDeleteItemClick());
    EXPECT_TRUE(
        Dialogs_.ShownTexts().value(0).endsWith(QStringLiteral("Удаление счета заблокировано.")));
    // None of the refusals above removed a course.
    EXPECT_EQ(Count("select COUNT(*) from ORDERS"), 3);
}

TEST_P(PatCardCoursesTest, DeleteTakesEveryDetailRowOrNothing)
{
    TPatCardCourses page(61, true);
    // A detail table that cannot be written stops the delete: nothing of it stays done.
    Exec("drop table ORDPAS");
    page.TabQuery().Locate(QStringLiteral("ORD_NO"), 501);
    Dialogs_.QueueAnswer(QMessageBox::Yes);
    Dialogs_.QueueAnswer(QMessageBox::Yes);
    EXPECT_FALSE(page.OrdDeleteItemClick());
    // Each detail table held exactly one row, that of 501, so a count of 1 after the failed delete
    // shows that the deletes already made were rolled back with the rest.
    for (const char* t : {"ORDERS where ORD_NO = 501", "ORDDIA", "ORDJOB", "ORDSTF", "ORDEST"})
        EXPECT_EQ(Count((QByteArray("select COUNT(*) from ") + t).constData()), 1) << t;

    // Puts the dropped table back from the schema in the dialect of the engine under test, with
    // its row, so that the same delete can now go through to the end.
    Db()->Exec(CreateTableSql(*Schema463().Table(QStringLiteral("ORDPAS")), Db()->Engine()));
    Exec("insert into ORDPAS (OPA_NO, OPA_ORD_NO) values (1, 501)");
    Dialogs_.QueueAnswer(QMessageBox::Yes);
    Dialogs_.QueueAnswer(QMessageBox::Yes);
    Dialogs_.QueueAnswer(QMessageBox::No); // the payments stay
    EXPECT_TRUE(page.OrdDeleteItemClick());
    // ORDERS needs the condition because 502 and 503 stay; the detail tables had rows of 501 alone
    // and must end up empty.
    for (const char* t :
         {"ORDERS where ORD_NO = 501", "ORDDIA", "ORDJOB", "ORDSTF", "ORDEST", "ORDPAS"})
        EXPECT_EQ(Count((QByteArray("select COUNT(*) from ") + t).constData()), 0) << t;
    // The payment row outlives its course because the third question was answered No. The page's
    // own list has already dropped the deleted course.
    EXPECT_EQ(Count("select COUNT(*) from PATSALDO"), 1);
    EXPECT_EQ(page.TabQuery().RecordCount(), 2);
}

TEST_P(PatCardCoursesTest, CloseSelectedUnlockAndReadOnlyCard)
{
    {
        TPatCardCourses page(61, false); // a read-only card writes nothing
        EXPECT_FALSE(page.InsOrdBtn->isEnabled());
        EXPECT_FALSE(page.CloseSelBtn->isEnabled());
        // Two open courses are selected, so the close below is refused for the read-only card and
        // not for want of a selection.
        Select(page, {501, 503});
        EXPECT_FALSE(page.OrdCloseSelItemClick());
        EXPECT_FALSE(page.OrdDeleteItemClick());
        EXPECT_EQ(Count("select COUNT(*) from ORDERS where ORD_PAID is null"), 2);
    }
    // Right 100027 keeps only the client's own data from being stored: his courses are written.
    Rights = {100027};
    {
        TPatCardCourses page(61, true);
        for (QPushButton* b : {page.InsOrdBtn, page.DelOrdBtn, page.CloseSelBtn})
            EXPECT_TRUE(b->isEnabled()) << b->objectName().toStdString();
        Select(page, {501});
        Dialogs_.QueueAnswer(QMessageBox::Yes);
        EXPECT_TRUE(page.OrdCloseSelItemClick());
        // Of the two open courses only the selected 501 is closed; 503 stays open for the next
        // block.
        EXPECT_EQ(Count("select COUNT(*) from ORDERS where ORD_PAID is null"), 1);
    }
    Rights = {100018};
    TPatCardCourses page(61, true);
    // 501 was closed in the block above, so the selection mixes a closed course with an open one.
    // The command still succeeds and leaves no course open.
    Select(page, {501, 503});
    Dialogs_.QueueAnswer(QMessageBox::Yes);
    EXPECT_TRUE(page.OrdCloseSelItemClick());
    EXPECT_EQ(Count("select COUNT(*) from ORDERS where ORD_PAID is null"), 0);
    // Unlocking acts on the current row, so the course is located explicitly. It sets ORD_PAID
    // back to null for 503, and 501 stays closed.
    page.TabQuery().Locate(QStringLiteral("ORD_NO"), 503);
    Dialogs_.QueueAnswer(QMessageBox::Yes);
    EXPECT_TRUE(page.ClearPaidItemClick());
    EXPECT_EQ(Count("select COUNT(*) from ORDERS where ORD_PAID is null and ORD_NO = 503"), 1);
    EXPECT_TRUE(Dialogs_.ShownTexts().contains(QStringLiteral("Счет <503> разблокирован.")));
}

// Right 100035 makes the courses read-only: the commands that write are off (their menu items
// with them), "&Изменить" opens to look, and the routines refuse whoever calls them. Right 100018
// unlocks a closed course all the same.
TEST_P(PatCardCoursesTest, CoursesReadOnlyRightWritesNoCourse)
{
    // The menu actions are children of the grid and are found by object name, so renaming an
    // action in the page breaks these lookups.
    const auto item = [](TPatCardCourses& page, const char* name) {
        QAction* a = page.OrdsDBG->findChild<QAction*>(QLatin1String(name));
        EXPECT_NE(a, nullptr) << name;
        return a;
    };
    // The counter is shared with the opener, which is kept in a registry outside this function and
    // so holds its own reference to it.
    const auto opened = std::make_shared<int>(0);
    const TRecordOpener previous = RegisterRecordOpener(RecordForm::Orc, [opened](double) {
        ++*opened;
        return false;
    });
    for (const bool readOnly : {false, true}) {
        // Right 100018 is present in both passes, so 100035 is the only difference between them
        // and the unlock command must stay enabled in both.
        Rights = readOnly ? QSet<int>{100035, 100018} : QSet<int>{100018};
        TPatCardCourses page(61, true);
        for (QPushButton* b : {page.InsOrdBtn, page.DelOrdBtn, page.CloseSelBtn})
            EXPECT_EQ(b->isEnabled(), !readOnly) << b->objectName().toStdString();
        for (const char* name : {"OrdInsertItem", "OrdDeleteItem", "OrdCloseSelItem"})
            EXPECT_EQ(item(page, name)->isEnabled(), !readOnly) << name;
        EXPECT_TRUE(page.ClearPaidBtn->isEnabled());
        EXPECT_TRUE(item(page, "ClearPaidItem")->isEnabled());
        EXPECT_EQ(page.UpdOrdBtn->text(),
                  readOnly ? QStringLiteral("Открыть для просмотра") : QStringLiteral("&Изменить"));
        EXPECT_EQ(item(page, "OrdUpdateItem")->text(), page.UpdOrdBtn->text());
        // Looking and a new contract stay.
        EXPECT_TRUE(page.UpdOrdBtn->isEnabled());
        EXPECT_TRUE(page.InsConBtn->isEnabled());
    }
    // Rights still holds the set of the last pass, so this page is built with the courses
    // read-only.
    TPatCardCourses page(61, true);
    page.TabQuery().Locate(QStringLiteral("ORD_NO"), 501);
    Dialogs_.Clear();
    EXPECT_FALSE(page.OrdInsertItemClick());
    EXPECT_FALSE(page.OrdDeleteItemClick());
    EXPECT_FALSE(page.OrdCloseSelItemClick());
    EXPECT_EQ(*opened, 0);
    // The routines themselves, as any window would call them.
    TInvoiceRow row;
    row.OrdNo = 501;
    row.PatNo = 61;
    // Yes is ready for any question, so a refusal has to come from the right itself and not from
    // an unanswered confirmation.
    Dialogs_.QueueAnswer(QMessageBox::Yes);
    Dialogs_.QueueAnswer(QMessageBox::Yes);
    EXPECT_FALSE(DeleteInvoice(row, CardInvoiceTexts(), {}));
    EXPECT_FALSE(CloseCourses({501, 503}));
    EXPECT_TRUE(Dialogs_.ShownTexts().contains(
        QStringLiteral("Право доступа к счетам только для чтения.")));
    // The direct calls changed nothing either: three courses, the detail row of 501, and the two
    // open courses are all still there.
    EXPECT_EQ(Count("select COUNT(*) from ORDERS"), 3);
    EXPECT_EQ(Count("select COUNT(*) from ORDJOB"), 1);
    EXPECT_EQ(Count("select COUNT(*) from ORDERS where ORD_PAID is null"), 2);
    // The closed course 502 is unlocked.
    page.TabQuery().Locate(QStringLiteral("ORD_NO"), 502);
    Dialogs_.QueueAnswer(QMessageBox::Yes);
    EXPECT_TRUE(page.ClearPaidItemClick());
    // Open courses go from two to three: 100018 lets the closed one be unlocked although 100035
    // forbids the other writes.
    EXPECT_EQ(Count("select COUNT(*) from ORDERS where ORD_PAID is null"), 3);
    RegisterRecordOpener(RecordForm::Orc, previous);
}

TEST_P(PatCardCoursesTest, NewCoursesHandTheirContextToTheCourseWindow)
{
    Exec("insert into VISITS (VIS_NO, VIS_PAT_NO, VIS_DOC_NO, VIS_DATE_FS, VIS_CAB_NO) values "
         "(70, 61, 62, :Fs, 7)",
         {{QStringLiteral("Fs"), QDateTime(QDate(2026, 3, 5), QTime(11, 0))}});
    Exec("insert into ENCLOSURES (ENC_NO, ENC_NUMBER, ENC_DATE) values (80, 'Программа', :D)",
         {{QStringLiteral("D"), QDateTime(QDate(2026, 1, 1), QTime(0, 0))}});
    // The attachment began ten days ago and ends at today's midnight, a moment normally already
    // past, so the button stays enabled only if the end date counts as a whole day. Tariff 5 and
    // payment method 6 belong to the attachment and should reach the new course.
    Exec("insert into ATTACHMENTS (ATT_NO, ATT_ENC_NO, ATT_PER_NO, ATT_DATE_STA, ATT_DATE_FIN, "
         "ATT_TRF_NO, ATT_PMT_NO) values (1, 80, 61, :Sta, :Fin, 5, 6)",
         {{QStringLiteral("Sta"), ServerNow().addDays(-10)},
          {QStringLiteral("Fin"), QDateTime(ServerNow().date(), QTime(0, 0))}});
    QList<TCardCourseHandOver> seen;
    // Stands in for the course window: it expects key 0, a new course, records the context handed
    // over and returns false. Orv is the opener to replace because the KARVELIN profile set below
    // gives new courses TOrvForm.
    const TRecordOpener previous =
        RegisterRecordOpener(RecordForm::Orv, [&seen](double key) {
            EXPECT_EQ(key, 0);
            seen << CardCourseHandOver();
            return false;
        });
    ::ProfileCode = QStringLiteral("KARVELIN");
    TPatCardCourses page(61, true);
    page.NewCourseFromVisit(70);
    // The programme ends today: still offered.
    EXPECT_TRUE(page.InsOrd2Btn->isEnabled());
    // The argument asks for a course under the client's programme, so the context carries the
    // attachment's programme, tariff and payment method.
    page.OrdInsertItemClick(true);
    // The opener captures a local list by reference, so it must leave the registry before this
    // test returns.
    RegisterRecordOpener(RecordForm::Orv, previous);
    ::ProfileCode.clear();
    // ASSERT, because the checks below index both entries: the first comes from the visit, the
    // second from the programme.
    ASSERT_EQ(seen.size(), 2);
    EXPECT_TRUE(seen[0].Set);
    EXPECT_EQ(seen[0].PerNo, 61);
    EXPECT_EQ(seen[0].DocNo, 62);
    EXPECT_EQ(seen[0].VisNo, 70);
    EXPECT_EQ(seen[0].CabNo, 7);
    // The start is the visit's own time, not the moment the command ran.
    EXPECT_EQ(seen[0].Start, QDateTime(QDate(2026, 3, 5), QTime(11, 0)));
    EXPECT_EQ(seen[1].EncNo, 80);
    EXPECT_EQ(seen[1].TrfNo, 5);
    EXPECT_EQ(seen[1].PmtNo, 6);
    // Read once: nothing reaches the next opener.
    EXPECT_FALSE(CardCourseHandOver().Set);
}

// Runs the TEST_P cases on the database engines; the PatCardCoursesRules tests are plain TESTs and
// run without it.
KV_INSTANTIATE_ENGINES(PatCardCoursesTest);
