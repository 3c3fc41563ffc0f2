/*
 * Checks the SQL that counts diagnoses set and services planned and done over a period, by running
 * it against a small hand-made data set. SetUp inserts the rows, each test builds a filter from
 * April(), and Grouped() runs the summary statement into a map keyed by diagnosis. PerRow() works
 * out the same figures with simple separate queries and serves as the yardstick for the grouped
 * statement. The user-rights checker is shared state outside the fixture, so it is reset before
 * and after each test. Expected numbers depend on the rows in SetUp, so a change there means
 * recounting them in the tests.
 */
#include "CardsFixture.h"
#include "OrphanRows.h"
#include "TestSql.h"

#include "core/shell/UserRights.h"
#include "records/standards/OdisData.h"

namespace {

// Diagnoses 1 (standard: 2 services planned in two JOBDIA rows), 2 (no JOBDIA), 3 (in group 9).
// Courses 100 (method 120, organisation 7), 101 (method 121).
class OdisDataTest : public TCardsTest
{
protected:
    void SetUp() override
    {
        // The base fixture goes first, because the inserts below need its database and the update
        // below expects person 2 to exist already.
        TCardsTest::SetUp();
        // With no checker installed the user does not hold the right to see the hidden payment
        // method; tests that need it install their own checker.
        SetUserFunctionChecker(nullptr);
        Exec("insert into PERSONS (PER_NO, PER_FULL_NAME, PER_STAFF) values (3, 'Клиент Два', "
             "null), (4, 'Врач Второй', 'Персонал')");
        Exec("update PERSONS set PER_STAFF = 'Персонал' where PER_NO = 2");
        Exec("insert into DIAGNOSES (DIA_NO, DIA_CODE, DIA_TEXT) values (1, 'K02', 'Кариес'), "
             "(2, 'K04', 'Пульпит'), (3, 'K05', 'Гингивит')");
        // Diagnosis 1 gets its standard of 2 from two rows on purpose: a statement that joined
        // JOBDIA straight to ORDDIA would count every diagnosis set twice. Diagnosis 3 has a
        // single row of 4.
        Exec("insert into JOBDIA (JDI_NO, JDI_DIA_NO, JDI_JOB_NO, JDI_JOB_QNT) values (1, 1, 50, "
             "1), (2, 1, 51, 1), (3, 3, 50, 4)");
        Exec("insert into DIALIS (DIL_DLI_NO, DIL_DIA_NO) values (9, 3)");
        // Course 102 has a null payment method. A bare "not equal to 121" condition yields null
        // for it in SQL and would drop its lines, while the tests expect them to stay.
        Exec("insert into ORDERS (ORD_NO, ORD_PMT_NO, ORD_ORG_NO) values (100, 120, 7), (101, "
             "121, 0), (102, null, 0)");
        // Kариес three times (clients 1, 1, 3; specialists 2, 2, 4), the third on the last day
        // at 23:59; Пульпит once; Гингивит once under method 121 and once on course 102.
        AddDia(1, 1, 1, 2, 100, QDateTime(QDate(2026, 4, 1), QTime(10, 0)));
        AddDia(2, 1, 1, 2, 100, QDateTime(QDate(2026, 4, 2), QTime(10, 0)));
        AddDia(3, 1, 3, 4, 100, QDateTime(QDate(2026, 4, 30), QTime(23, 59)));
        AddDia(4, 2, 3, 4, 100, QDateTime(QDate(2026, 4, 3), QTime(10, 0)));
        AddDia(5, 3, 1, 2, 101, QDateTime(QDate(2026, 4, 3), QTime(10, 0)));
        AddDia(6, 3, 3, 2, 102, QDateTime(QDate(2026, 4, 4), QTime(10, 0)));
        AddDia(7, 1, 1, 2, 100, QDateTime(QDate(2026, 5, 1), QTime(0, 0))); // after the period
        // Services: 3 under Кариес (one by another specialist), 5 under Пульпит, 2 on method 121.
        AddJob(1, 1, 2, 100, 1, QDateTime(QDate(2026, 4, 1), QTime(11, 0)));
        AddJob(2, 1, 1, 100, 3, QDateTime(QDate(2026, 4, 30), QTime(22, 0)));
        AddJob(3, 2, 5, 100, 3, QDateTime(QDate(2026, 4, 3), QTime(11, 0)));
        AddJob(4, 3, 2, 101, 1, QDateTime(QDate(2026, 4, 3), QTime(11, 0)));
        // The quantity 9 lies outside April, so it shows up only when the period is switched off:
        // diagnosis 1 then has 2 + 1 + 9 = 12 done.
        AddJob(5, 1, 9, 100, 1, QDateTime(QDate(2026, 5, 2), QTime(11, 0)));
    }
    void TearDown() override
    {
        // A test may have left its lambda installed, and it would otherwise grant the right to
        // whatever test runs next.
        SetUserFunctionChecker(nullptr);
        TCardsTest::TearDown();
    }
    // The integers are positional: line number, diagnosis, client, specialist, course. AddJob
    // takes a different order, with the quantity third and the course before the client, and
    // swapped arguments would still compile.
    void AddDia(int no, int dia, int pat, int doc, int ord, const QDateTime& date)
    {
        Exec("insert into ORDDIA (ODI_NO, ODI_DIA_NO, ODI_PAT_NO, ODI_DOC_NO, ODI_ORD_NO, "
             "ODI_DATE) values (:No, :Dia, :Pat, :Doc, :Ord, :Date)",
             {{"No", no}, {"Dia", dia}, {"Pat", pat}, {"Doc", doc}, {"Ord", ord}, {"Date", date}});
    }
    void AddJob(int no, int dia, double qnt, int ord, int pat, const QDateTime& date)
    {
        Exec("insert into ORDJOB (OJB_NO, OJB_DIA_NO, OJB_JOB_QNT, OJB_ORD_NO, OJB_PAT_NO, "
             "OJB_DATE) values (:No, :Dia, :Q, :Ord, :Pat, :Date)",
             {{"No", no}, {"Dia", dia}, {"Q", qnt}, {"Ord", ord}, {"Pat", pat}, {"Date", date}});
    }
    // Both dates belong to the period. ByPeriod is not set here, so the tests rely on its default
    // being on.
    static TOdisFilter April()
    {
        TOdisFilter f;
        f.From = QDate(2026, 4, 1);
        f.To = QDate(2026, 4, 30);
        return f;
    }
    // Plan is the diagnosis count times the standard's quantity, not the standard alone. Exact
    // comparison of doubles works because the test quantities are small whole numbers. The field
    // order matters, since rows are filled and expected by position.
    struct TRow
    {
        double Count, Clients, Docs, Plan, Fact;
        bool operator==(const TRow& o) const
        {
            return Count == o.Count && Clients == o.Clients && Docs == o.Docs && Plan == o.Plan &&
                   Fact == o.Fact;
        }
    };
    // The grouped statement's rows by DIA_NO.
    std::map<int, TRow> Grouped(const TOdisFilter& f, double docNo = 0)
    {
        std::map<int, TRow> rows;
        const TSqlText t = OdisSummarySql(f, docNo);
        TQuery q(Db());
        PrepareStatement(q, t.Sql, t.Params);
        for (q.Open(); !q.Eof(); q.Next())
            rows[q.FieldByName("DIA_NO").AsInteger()] = {
                q.FieldByName("DIA_COUNT").AsFloat(), q.FieldByName("CLIENTS").AsFloat(),
                q.FieldByName("DOCS").AsFloat(), q.FieldByName("PLAN_QNT").AsFloat(),
                q.FieldByName("FACT_QNT").AsFloat()};
        return rows;
    }
    // The same figures the way the window's description counts them: the summary, then four
    // statements for each row.
    std::map<int, TRow> PerRow(const TOdisFilter& f, double docNo = 0)
    {
        const TOdisFilterSql d = BuildDiagnosisFilter(f);
        const TOdisFilterSql s = BuildServiceFilter(f);
        // This condition goes only into the queries over ORDDIA. The sum over ORDJOB leaves it
        // out, because the specialist does not narrow the services done.
        const QString docLine =
            docNo != 0 ? QStringLiteral(" and (ODI_DOC_NO = %1)").arg(docNo) : QString();
        // Runs an aggregate without grouping, which returns exactly one row, so the field is read
        // without testing Eof. SUM over no rows is null, and the comparison with Grouped() relies
        // on it being read as 0. The filter lines are appended after the text, so a statement that
        // takes them must already end in a where condition.
        const auto one = [&](const QString& sql, const TOdisFilterSql& fs) {
            TQuery q(Db());
            PrepareStatement(q, sql + u'\n' + fs.Lines.join(u'\n'), fs.Params);
            q.Open();
            return q.Fields(0).AsFloat();
        };
        std::map<int, TRow> rows;
        TQuery list(Db());
        PrepareStatement(list,
                         QStringLiteral("select DIA_NO, COUNT(DIA_NO) from DIAGNOSES join "
                                        "ORDDIA on (ODI_DIA_NO = DIA_NO)") +
                             d.From + QStringLiteral(" where (1 = 1)") + docLine + u'\n' +
                             d.Lines.join(u'\n') + QStringLiteral("\ngroup by DIA_NO"),
                         d.Params);
        for (list.Open(); !list.Eof(); list.Next()) {
            const int dia = list.Fields(0).AsInteger();
            const double count = list.Fields(1).AsFloat();
            const QString odi = QStringLiteral(" from ORDDIA") + d.From +
                                QStringLiteral(" where (ODI_DIA_NO = %1)").arg(dia) + docLine;
            // The values follow TRow's order: count, clients, specialists, plan, fact. The plan is
            // the standard's sum times the count, for April 2 × 3 = 6 for diagnosis 1; it takes an
            // empty filter because JOBDIA holds no dates or courses.
            rows[dia] = {count, one(QStringLiteral("select COUNT(distinct ODI_PAT_NO)") + odi, d),
                         one(QStringLiteral("select COUNT(distinct ODI_DOC_NO)") + odi, d),
                         one(QStringLiteral("select SUM(JDI_JOB_QNT) from JOBDIA where "
                                            "(JDI_DIA_NO = %1)")
                                 .arg(dia),
                             {}) *
                             count,
                         one(QStringLiteral("select SUM(OJB_JOB_QNT) from ORDJOB") + s.From +
                                 QStringLiteral(" where (OJB_DIA_NO = %1)").arg(dia),
                             s)};
        }
        return rows;
    }
};

TEST_P(OdisDataTest, SummaryPlanAndFact)
{
    const std::map<int, TRow> rows = Grouped(April());
    ASSERT_EQ(rows.size(), 3u);
    // Кариес: set three times (the last minute of the end day counts), 2 clients, 2 specialists,
    // plan 3 × 2 = 6, done 3: behind the plan.
    EXPECT_EQ(rows.at(1), (TRow{3, 2, 2, 6, 3}));
    EXPECT_TRUE(OdisBehindPlan(rows.at(1).Plan, rows.at(1).Fact));
    // Пульпит: no standard, plan 0, never painted.
    EXPECT_EQ(rows.at(2), (TRow{1, 1, 1, 0, 5}));
    EXPECT_FALSE(OdisBehindPlan(rows.at(2).Plan, rows.at(2).Fact));
    // Гингивит: only the course without a payment method; method 121 is hidden.
    EXPECT_EQ(rows.at(3), (TRow{1, 1, 1, 4, 0}));

    // The specialist narrows the diagnoses, never the services done.
    const std::map<int, TRow> byDoc = Grouped(April(), 4);
    // Specialist 4 set diagnosis 1 once, so the plan shrinks to 1 × 2 = 2 while the 3 services
    // done stay.
    EXPECT_EQ(byDoc.at(1), (TRow{1, 1, 1, 2, 3}));
    EXPECT_EQ(byDoc.count(3), 0u);
}

TEST_P(OdisDataTest, HiddenMethodOnlyWithTheRight)
{
    TOdisFilter f = April();
    f.ShowHidden = true; // ticked, but the user does not hold the right
    EXPECT_EQ(Grouped(f).at(3).Count, 1);
    SetUserFunctionChecker([](int right) { return right == 100000; });
    EXPECT_EQ(Grouped(f).at(3), (TRow{2, 2, 1, 8, 2}));
    // The right alone is not enough: without the tick the method stays hidden.
    f.ShowHidden = false;
    EXPECT_EQ(Grouped(f).at(3).Count, 1);
}

TEST_P(OdisDataTest, GroupedStatementEqualsThePerRowQueries)
{
    // The right is granted for all cases, so ShowHidden alone decides whether method 121 counts.
    SetUserFunctionChecker([](int right) { return right == 100000; });
    std::vector<std::pair<const char*, TOdisFilter>> cases;
    cases.emplace_back("April", April());
    TOdisFilter f = April();
    f.ByGroup = true;
    f.GroupNo = 9;
    cases.emplace_back("group", f);
    // Each case starts again from April(); otherwise the previous condition would remain and the
    // filters would pile up.
    f = April();
    f.ByOrg = true;
    f.OrgNo = 7;
    cases.emplace_back("organisation", f);
    f = April();
    f.ShowHidden = true;
    cases.emplace_back("with 121", f);
    f = April();
    f.ByClient = true;
    f.PerNo = 3;
    cases.emplace_back("client", f);
    f = April();
    f.ByDia = true;
    f.DiaNo = 1;
    cases.emplace_back("standard", f);
    f = April();
    f.ByPeriod = false;
    f.ShowHidden = true;
    cases.emplace_back("no period", f);
    for (const auto& [name, filter] : cases) {
        // Comparing whole maps also catches a diagnosis present on one side only. The second call
        // repeats the check narrowed to specialist 2.
        EXPECT_EQ(Grouped(filter), PerRow(filter)) << name;
        EXPECT_EQ(Grouped(filter, 2), PerRow(filter, 2)) << name;
    }
    // With the group only its diagnoses count.
    f = April();
    f.ByGroup = true;
    f.GroupNo = 9;
    f.ShowHidden = true;
    EXPECT_EQ(Grouped(f).size(), 1u);
    EXPECT_EQ(Grouped(f).at(3).Fact, 2);
}

// Hiding method 121 looks each line's course up by its key; a line whose course is missing is
// left out as it is when the courses are joined for another filter, and counts once the hidden
// method is shown (no course is read then).
TEST_P(OdisDataTest, LinesOfAMissingCourseFollowTheCourseFilter)
{
    BreaksInvariant(TInvariant::Parents,
                    "the lines' course 999 is missing: that is what is tested");
    AddDia(8, 2, 1, 2, 999, QDateTime(QDate(2026, 4, 5), QTime(10, 0)));
    AddJob(6, 2, 7, 999, 1, QDateTime(QDate(2026, 4, 5), QTime(11, 0)));
    // The new line and its 7 services are left out, so the figures equal those without them.
    EXPECT_EQ(Grouped(April()).at(2), (TRow{1, 1, 1, 0, 5}));
    TOdisFilter withOrg = April();
    withOrg.ByOrg = true;
    withOrg.OrgNo = 7;
    EXPECT_EQ(Grouped(withOrg).at(2), (TRow{1, 1, 1, 0, 5}));
    const TSqlText doctors = OdisDoctorsSql(April());
    EXPECT_EQ(StatementColumn(Db(), doctors.Sql, doctors.Params, "DIA_COUNT"),
              (QStringList{"2", "3"}));
    SetUserFunctionChecker([](int right) { return right == 100000; });
    TOdisFilter all = April();
    all.ShowHidden = true;
    EXPECT_EQ(Grouped(all).at(2), (TRow{2, 2, 2, 0, 12}));
}

// A month's lines look their courses up one by one: PostgreSQL never reads the clinic's courses
// whole for them (as it did when they were joined), whatever their number.
TEST_P(OdisDataTest, HiddenMethodReadsEachLinesCourseByItsKey)
{
    if (Db()->Engine() != TEngine::PostgreSQL)
        return; // SQLite reads a joined course by its key too
    for (const TSqlText& t :
         {OdisSummarySql(April()), OdisDoctorsSql(April()), OdisDetailSql(April())}) {
        const QStringList plan = StatementPlanLines(Db(), t.Sql, t.Params);
        bool read = false;
        for (int i = 0; i < plan.size(); ++i)
            if (plan[i].contains(QStringLiteral(" on orders"), Qt::CaseInsensitive)) {
                read = true;
                // PostgreSQL prints a subplan's label directly above its top node, so the scan of
                // ORDERS must come right after it; under a join another node would stand there.
                EXPECT_TRUE(i > 0 && plan[i - 1].contains(QStringLiteral("SubPlan")))
                    << plan.join(u'\n').toStdString();
            }
        // Without this the loop would pass on a plan that never mentions ORDERS.
        EXPECT_TRUE(read) << plan.join(u'\n').toStdString();
    }
}

TEST_P(OdisDataTest, SpecialistsDetailAndStaff)
{
    const TSqlText doctors = OdisDoctorsSql(April());
    EXPECT_EQ(StatementColumn(Db(), doctors.Sql, doctors.Params, "PER_FULL_NAME"),
              (QStringList{"Врач Второй", "Доктор Айболит"}));
    EXPECT_EQ(StatementColumn(Db(), doctors.Sql, doctors.Params, "DIA_COUNT"),
              (QStringList{"2", "3"}));
    EXPECT_EQ(StatementColumn(Db(), doctors.Sql, doctors.Params, "CLIENTS"),
              (QStringList{"1", "2"}));
    const TSqlText detail = OdisDetailSql(April());
    EXPECT_EQ(StatementColumn(Db(), detail.Sql, detail.Params, "ODI_NO"),
              (QStringList{"1", "2", "4", "6", "3"}));
    const TSqlText mine = OdisDetailSql(April(), 4);
    EXPECT_EQ(StatementColumn(Db(), mine.Sql, mine.Params, "DOC_NAME"),
              (QStringList{"Врач Второй", "Врач Второй"}));
    TOdisFilter group = April();
    group.ByGroup = true;
    group.GroupNo = 9;
    const TSqlText inGroup = OdisDetailSql(group);
    EXPECT_EQ(StatementColumn(Db(), inGroup.Sql, inGroup.Params, "DIA_TEXT"),
              QStringList{"Гингивит"});

    Exec("insert into POSITIONS (POS_NO, POS_NAME) values (1, 'Терапевт')");
    Exec("insert into POSPER (PRP_NO, PRP_PER_NO, PRP_POS_NO) values (1, 4, 1)");
    const TSqlText staff = OdisStaffSql(true);
    EXPECT_EQ(StatementColumn(Db(), staff.Sql, staff.Params, "POS_NAME"), QStringList{"Терапевт"});
    const TSqlText all = OdisStaffSql(false);
    const QStringList everyone = StatementColumn(Db(), all.Sql, all.Params, "PER_NO");
    // Only the first two are pinned, in name order, so further staff after them would not break
    // the test.
    EXPECT_EQ(everyone.mid(0, 2), (QStringList{"4", "2"}));
    EXPECT_FALSE(everyone.contains(QStringLiteral("3"))); // a client is no specialist
}

TEST(OdisCaptionsTest, ByEdition)
{
    EXPECT_EQ(OdisEditionCaptions(QStringLiteral("KARVDENT")).Summary,
              QStringLiteral("Сводка по диагнозам и стандартам"));
    EXPECT_EQ(OdisEditionCaptions(QStringLiteral("KARVHOME")).Detail,
              QStringLiteral("Дорожные карты"));
    EXPECT_EQ(OdisEditionCaptions(QStringLiteral("KARVFOOD")).Detail,
              QStringLiteral("Детальный перечень стандартов"));
    EXPECT_TRUE(OdisEditionCaptions(QStringLiteral("OTHER")).Summary.isEmpty());
}

// The TEST_P bodies run only through this instantiation, once per engine; the captions test is a
// plain TEST and needs no database.
KV_INSTANTIATE_ENGINES(OdisDataTest);

} // namespace
