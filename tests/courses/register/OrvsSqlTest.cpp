// The bills register's statements on a small base, on both engines: which bills each filter
// lists, the sort by a role's name, the lines of a bill and the card entries.

#include "courses/register/OrvsSql.h"
#include "OrphanRows.h"
#include "TestSql.h"
#include "core/ui/ListTotals.h"
#include "courses/register/OrvsOps.h"
#include "schema/ProgramIndexes.h"

#include <functional>
#include <map>
#include <set>

namespace {

QDateTime At(int dayOffset, int h, int m = 0)
{
    return QDateTime(QDate(2026, 3, 10).addDays(dayOffset), QTime(h, m));
}

class OrvsSqlTest : public TSqlDbTest
{
protected:
    void SetUp() override
    {
        TSqlDbTest::SetUp();
        BreaksInvariant(TInvariant::Totals, "bills of totals that differ in each column and no "
                                            "lines: the register's statements list and sum the "
                                            "stored totals");
        ASSERT_NO_FATAL_FAILURE(CreateTables(
            {"ORDERS", "PERSONS", "TARIFFS", "CURRENCY", "PAYMETHODS", "DIVISIONS", "ORGANIZATIONS",
             "NOTES", "ORDJOB", "JOBS", "ORDSTF", "STUFF", "UNITS", "CABINETS", "DIVINDEX"}));
        Exec("insert into TARIFFS (TRF_NO, TRF_NAME) values (1, 'Основной')");
        Exec("insert into CURRENCY (CURRENCY_NO, CUR_DENOTE) values (100, 'руб')");
        Exec("insert into PAYMETHODS (PMT_NO, PMT_NAME) values (120, 'Нал'), (121, 'Скрытая'), "
             "(130, 'Безнал')");
        Exec("insert into DIVISIONS (DIV_NO, DIV_NAME, DIV_COLOR) values (5, 'Терапия', 255)");
        Exec("insert into ORGANIZATIONS (ORG_NO, ORG_NAME) values (7, 'Завод')");
        Exec("insert into PERSONS (PER_NO, PER_FULL_NAME, PER_ORG_NO) values "
             "(61, 'Яковлев', 7), (62, 'Борисов', NULL), (71, 'Вера', NULL), (72, 'Анна', 7), "
             "(73, 'Глеб', NULL), (74, 'Дина', NULL)");
        // 1: today, client 61, specialists 1..4 = 71..74, org 7, div 5, marked.
        AddBill(1, At(0, 9), 61, 120,
                {{"ORD_DOC1_NO", 71},
                 {"ORD_DOC3_NO", 72},
                 {"ORD_DOC2_NO", 73},
                 {"ORD_DOC4_NO", 74},
                 {"ORD_ORG_NO", 7},
                 {"ORD_DIV_NO", 5},
                 {"ORD_MOVE", 1}});
        // 2: today, client 62, method 121, division 0.
        AddBill(2, At(0, 11), 62, 121, {{"ORD_DIV_NO", 0}});
        // 3: the last minute of the day: inside it.
        AddBill(3, At(0, 23, 59), 62, 130, {{"ORD_DOC2_NO", 71}, {"ORD_DOC1_NO", 74}});
        // 4: tomorrow's midnight: outside today, which ends at the "по:" date's midnight.
        AddBill(4, At(1, 0), 61, 120, {{"ORD_DIV_NO", 5}});
        // 5: today, but without a tariff row: never listed.
        AddBill(5, At(0, 10), 61, 120, {});
        Exec("update ORDERS set ORD_TRF_NO = 99 where ORD_NO = 5");
    }

    void AddBill(int no, const QDateTime& strt, int pat, int pmt,
                 const std::map<QString, QVariant>& extra)
    {
        QString cols = QStringLiteral("ORD_NO, ORD_STRT, ORD_PAT_NO, ORD_PMT_NO, ORD_TRF_NO, "
                                      "ORD_CRN_NO, ORD_TOTAL_PRC_ALL, ORD_TOTAL_PAY_ALL, "
                                      "ORD_TOTAL_PRICE, ORD_TOTAL_PAY");
        QString vals = QStringLiteral(":No, :Strt, :Pat, :Pmt, 1, 100, :A, :B, :C, :D");
        QVariantMap p{{QStringLiteral("No"), no},      {QStringLiteral("Strt"), strt},
                      {QStringLiteral("Pat"), pat},    {QStringLiteral("Pmt"), pmt},
                      {QStringLiteral("A"), no * 100}, {QStringLiteral("B"), no * 10},
                      {QStringLiteral("C"), no * 50},  {QStringLiteral("D"), no * 5}};
        for (const auto& [col, v] : extra) {
            cols += QStringLiteral(", ") + col;
            vals += QStringLiteral(", :") + col;
            p.insert(col, v);
        }
        ExecSqlText(QStringLiteral("insert into ORDERS (%1) values (%2)").arg(cols, vals), p);
    }

    // Today as the register's default and day commands give it: today..tomorrow.
    static TOrvsFilters Today()
    {
        TOrvsFilters f;
        f.DateS = At(0, 0).date();
        f.DateF = At(1, 0).date();
        return f;
    }

    QStringList Column(const TOrvsSql& sql, const char* field)
    {
        return StatementColumn(Db(), sql.Text, sql.Params, QString::fromLatin1(field));
    }
    std::set<int> Bills(const TOrvsSql& sql)
    {
        std::set<int> out;
        for (const QString& s : Column(sql, "ORD_NO"))
            out.insert(s.toInt());
        return out;
    }
};

TEST_P(OrvsSqlTest, EachFilterListsItsBills)
{
    struct TCase
    {
        const char* Name;
        std::function<void(TOrvsFilters&)> Set;
        std::set<int> Expect;
    };
    const std::vector<TCase> cases = {
        // Bills of every payment method, 121 among them; a bill without its tariff never.
        {"today up to tomorrow's midnight; no tariff never", nullptr, {1, 2, 3}},
        {"tomorrow: its midnight",
         [](TOrvsFilters& f) {
             f.DateS = At(1, 0).date();
             f.DateF = At(2, 0).date();
         },
         {4}},
        {"the same date in both: no day", [](TOrvsFilters& f) { f.DateF = f.DateS; }, {}},
        {"period off", [](TOrvsFilters& f) { f.ByPeriod = false; }, {1, 2, 3, 4}},
        {"empty end date: no period", [](TOrvsFilters& f) { f.DateF = QDate(); }, {1, 2, 3, 4}},
        {"ID as a number",
         [](TOrvsFilters& f) {
             f.ByNo = true;
             f.NoText = QStringLiteral(" 3 ");
         },
         {3}},
        {"ID 12a lists nothing",
         [](TOrvsFilters& f) {
             f.ByNo = true;
             f.NoText = QStringLiteral("12a");
         },
         {}},
        {"ID emptied adds nothing", [](TOrvsFilters& f) { f.ByNo = true; }, {1, 2, 3}},
        {"client",
         [](TOrvsFilters& f) {
             f.ByPat = true;
             f.PatNo = 62;
         },
         {2, 3}},
        {"client ticked, none chosen", [](TOrvsFilters& f) { f.ByPat = true; }, {1, 2, 3}},
        {"organisation",
         [](TOrvsFilters& f) {
             f.ByOrg = true;
             f.OrgNo = 7;
         },
         {1}},
        {"specialist 1 is ORD_DOC1_NO",
         [](TOrvsFilters& f) {
             f.ByDoc[0] = true;
             f.DocNo[0] = 74;
         },
         {3}},
        {"specialist 2 is ORD_DOC3_NO",
         [](TOrvsFilters& f) {
             f.ByDoc[1] = true;
             f.DocNo[1] = 72;
         },
         {1}},
        {"specialist 3 is ORD_DOC2_NO",
         [](TOrvsFilters& f) {
             f.ByDoc[2] = true;
             f.DocNo[2] = 71;
         },
         {3}},
        {"specialist 4 is ORD_DOC4_NO",
         [](TOrvsFilters& f) {
             f.ByDoc[3] = true;
             f.DocNo[3] = 74;
         },
         {1}},
        {"method",
         [](TOrvsFilters& f) {
             f.ByPmt = true;
             f.PmtNo = 130;
         },
         {3}},
        {"method 121",
         [](TOrvsFilters& f) {
             f.ByPmt = true;
             f.PmtNo = 121;
         },
         {2}},
        {"no division: null or 0", [](TOrvsFilters& f) { f.NoDiv = true; }, {2, 3}},
        {"marked %", [](TOrvsFilters& f) { f.Marked = true; }, {1}},
        {"main division filter",
         [](TOrvsFilters& f) { f.Div = DivFilter(QStringLiteral("ORD_DIV_NO"), true, 5, false); },
         {1}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TOrvsFilters f = Today();
        if (c.Set)
            c.Set(f);
        EXPECT_EQ(Bills(BuildOrvsListSql(f)), c.Expect);
    }
}

TEST_P(OrvsSqlTest, PersonColumnsSortByTheNameInTheirRole)
{
    // Bill 2 has no specialists: where empty names sort is the engine's (see below).
    Exec("delete from ORDERS where ORD_NO = 2");
    TOrvsFilters f = Today();
    // "Спец 3" is ORD_DOC2_NO: bill 1 has Глеб, bill 3 Вера.
    const QString o = OrvsOrderOf(QStringLiteral("DOC3_NAME"));
    EXPECT_EQ(o, QStringLiteral("D3.PER_FULL_NAME"));
    EXPECT_EQ(Column(BuildOrvsListSql(f, o), "ORD_NO"), (QStringList{"3", "1"}));
    EXPECT_EQ(Column(BuildOrvsListSql(f, o + QStringLiteral(" DESC")), "ORD_NO"),
              (QStringList{"1", "3"}));
    f.ByPeriod = false;
    EXPECT_EQ(Column(BuildOrvsListSql(f, OrvsOrderOf(QStringLiteral("PAT_NAME"))), "PAT_NAME"),
              (QStringList{"Борисов", "Яковлев", "Яковлев"}));
    EXPECT_EQ(OrvsOrderOf(QStringLiteral("MOVE_MARK")), QStringLiteral("ORD_MOVE"));
    // A field the list does not know gives no order, never the text itself.
    EXPECT_TRUE(OrvsOrderOf(QStringLiteral("ORD_NO; drop table ORDERS")).isEmpty());
}

// Whatever the order, the list holds the same bills with the names of their persons by role,
// also a bill whose specialist has no row (its name stays empty) and one without specialist 2.
TEST_P(OrvsSqlTest, EveryOrderListsTheSameBillsWithTheirNames)
{
    AddBill(6, At(0, 12), 61, 120, {{"ORD_DOC1_NO", 99}, {"ORD_ORG_NO", 7}});
    // Each bill's names straight from the persons.
    std::map<QString, QStringList> expected;
    {
        TQuery q(Db());
        q.SetSql(QStringLiteral(
            "select ORD_NO, P.PER_FULL_NAME, D1.PER_FULL_NAME, D2.PER_FULL_NAME, "
            "D3.PER_FULL_NAME, D4.PER_FULL_NAME from ORDERS "
            "left join PERSONS P on P.PER_NO = ORD_PAT_NO "
            "left join PERSONS D1 on D1.PER_NO = ORD_DOC1_NO "
            "left join PERSONS D2 on D2.PER_NO = ORD_DOC3_NO "
            "left join PERSONS D3 on D3.PER_NO = ORD_DOC2_NO "
            "left join PERSONS D4 on D4.PER_NO = ORD_DOC4_NO where ORD_NO in (1, 2, 3, 6)"));
        for (q.Open(); !q.Eof(); q.Next())
            for (int i = 1; i <= 5; ++i)
                expected[q.Fields(0).AsString()] << q.Fields(i).AsString();
    }
    ASSERT_EQ(expected.size(), 4u);
    for (const char* field : {"PAT_NAME", "DOC1_NAME", "DOC2_NAME", "DOC3_NAME", "DOC4_NAME",
                              "ORG_NAME", "ORD_TOTAL_PRICE", "MOVE_MARK", "ORD_STRT"}) {
        for (const char* dir : {"", " DESC"}) {
            SCOPED_TRACE(std::string(field) + dir);
            const TOrvsSql sql =
                BuildOrvsListSql(Today(), OrvsOrderOf(QLatin1String(field)) + QLatin1String(dir));
            TQuery q(Db());
            PrepareStatement(q, sql.Text, sql.Params);
            std::map<QString, QStringList> listed;
            for (q.Open(); !q.Eof(); q.Next())
                for (const char* name :
                     {"PAT_NAME", "DOC1_NAME", "DOC2_NAME", "DOC3_NAME", "DOC4_NAME"})
                    listed[q.FieldByName(QStringLiteral("ORD_NO")).AsString()]
                        << q.FieldByName(QLatin1String(name)).AsString();
            EXPECT_EQ(listed, expected);
        }
    }
    // The joined name sorts: bill 6's unknown specialist 1 and bill 2's none are empty, the others
    // by name.
    const QStringList byDoc1 =
        Column(BuildOrvsListSql(Today(), OrvsOrderOf(QStringLiteral("DOC1_NAME"))), "ORD_NO");
    EXPECT_EQ(byDoc1.mid(Db()->Engine() == TEngine::SQLite ? 2 : 0, 2),
              (QStringList{"1", "3"})); // Вера before Дина
}

// Organisation 0 is the row that stands for none ("N/A"): a bill of no organisation shows no name.
TEST_P(OrvsSqlTest, BillOfNoOrganisationShowsNone)
{
    Exec("insert into ORGANIZATIONS (ORG_NO, ORG_NAME) values (0, 'N/A')");
    Exec("update ORDERS set ORD_ORG_NO = 0 where ORD_NO = 2");
    for (const char* dir : {"", " DESC"}) {
        SCOPED_TRACE(dir);
        const TOrvsSql sql =
            BuildOrvsListSql(Today(), OrvsOrderOf(QStringLiteral("ORG_NAME")) + QLatin1String(dir));
        std::map<QString, QString> names;
        const QStringList bills = Column(sql, "ORD_NO");
        const QStringList orgs = Column(sql, "ORG_NAME");
        for (qsizetype i = 0; i < bills.size(); ++i)
            names[bills[i]] = orgs.value(i);
        EXPECT_EQ(names, (std::map<QString, QString>{
                             {"1", QStringLiteral("Завод")}, {"2", QString()}, {"3", QString()}}));
    }
}

// Every order the window offers lists the bills in the order of the plain statement (every
// person joined, the order's column, the key last in the same direction, NULLs where the engine
// puts them), as the register reads the list: in small pages, through its driver when it has
// one. Among the bills: one without a client, one with client key 0, one whose client has no
// name, namesakes whose bills interleave by number, bills without a specialist 2; with and
// without a period, and with filters that keep or leave the walk through the clients' names.
TEST_P(OrvsSqlTest, EveryOrderListsTheBillsInThePlainOrder)
{
    ASSERT_TRUE(AddProgramIndexes(*Db()).isEmpty());
    Exec("insert into PERSONS (PER_NO, PER_FULL_NAME) values (63, 'Борисов'), (64, NULL)");
    Exec("insert into DIVINDEX (DVI_MAS_NO, DVI_DET_NO) values (5, 5)");
    AddBill(6, At(0, 8), 63, 120, {{"ORD_DIV_NO", 5}}); // Борисов's namesake
    AddBill(7, At(-3, 8), 61, 120, {{"ORD_DOC1_NO", 72}, {"ORD_MOVE", 1}});
    AddBill(8, At(-2, 8), 64, 120, {{"ORD_DIV_NO", 5}}); // a client without a name
    AddBill(9, At(0, 7), 62, 120, {});
    AddBill(10, At(0, 6), 0, 120, {{"ORD_MOVE", 1}}); // client key 0
    AddBill(11, At(-1, 6), 0, 120, {{"ORD_DIV_NO", 5}});
    Exec("update ORDERS set ORD_PAT_NO = NULL where ORD_NO = 11"); // no client at all
    // Organisation 0, the row that stands for none: sorted as no organisation.
    Exec("insert into ORGANIZATIONS (ORG_NO, ORG_NAME) values (0, 'N/A')");
    AddBill(12, At(0, 5), 62, 120, {{"ORD_ORG_NO", 0}});

    const auto noPeriod = [] {
        TOrvsFilters f;
        f.ByPeriod = false;
        return f;
    };
    struct TFilterCase
    {
        const char* Name;
        TOrvsFilters Filters;
    };
    // A month: the client's name walked from the clients' names, each client's bills of the
    // period by the bills' client index.
    TOrvsFilters month;
    month.DateS = At(-20, 0).date();
    month.DateF = At(10, 0).date();
    std::vector<TFilterCase> filters = {
        {"today", Today()}, {"a month", month}, {"no period", noPeriod()}};
    filters.push_back({"no period, marked", noPeriod()});
    filters.back().Filters.Marked = true;
    filters.push_back({"no period, division with its children", noPeriod()});
    filters.back().Filters.Div = DivFilter(QStringLiteral("ORD_DIV_NO"), true, 5, true);
    filters.push_back({"no period, method", noPeriod()});
    filters.back().Filters.ByPmt = true;
    filters.back().Filters.PmtNo = 120;

    // The column each order sorts by in the plain statement.
    const std::map<QString, QString> plainColumns = {
        {QStringLiteral("PAT_NAME"), QStringLiteral("P.PER_FULL_NAME")},
        {QStringLiteral("DOC1_NAME"), QStringLiteral("D1.PER_FULL_NAME")},
        {QStringLiteral("DOC2_NAME"), QStringLiteral("D2.PER_FULL_NAME")},
        {QStringLiteral("DOC3_NAME"), QStringLiteral("D3.PER_FULL_NAME")},
        {QStringLiteral("DOC4_NAME"), QStringLiteral("D4.PER_FULL_NAME")},
        {QStringLiteral("MOVE_MARK"), QStringLiteral("L.ORD_MOVE")},
        {QStringLiteral("ORD_NO"), QStringLiteral("L.ORD_NO")},
        {QStringLiteral("ORD_STRT"), QStringLiteral("L.ORD_STRT")},
        {QStringLiteral("ORG_NAME"), QStringLiteral("L.ORG_NAME")},
        {QStringLiteral("ORD_TOTAL_PRICE"), QStringLiteral("L.ORD_TOTAL_PRICE")},
        {QStringLiteral("ORD_DOC3_NO"), QStringLiteral("L.ORD_DOC3_NO")}};
    for (const TFilterCase& fc : filters) {
        // The bills of the filter in the plain form (no order of a name: never walked).
        const TOrvsSql plain = BuildOrvsListSql(fc.Filters, QStringLiteral("ORD_NO"));
        const QString rows = plain.Text.section(QStringLiteral("\norder by "), 0, 0);
        for (const auto& [field, column] : plainColumns) {
            for (const QString& dir : {QString(), QStringLiteral(" DESC")}) {
                SCOPED_TRACE(std::string(fc.Name) + ", " + field.toStdString() + dir.toStdString());
                const QStringList expected =
                    Column({QStringLiteral("select L.ORD_NO from (%1) L\n"
                                           "  left join PERSONS P on P.PER_NO = L.ORD_PAT_NO\n"
                                           "  left join PERSONS D1 on D1.PER_NO = L.ORD_DOC1_NO\n"
                                           "  left join PERSONS D2 on D2.PER_NO = L.ORD_DOC3_NO\n"
                                           "  left join PERSONS D3 on D3.PER_NO = L.ORD_DOC2_NO\n"
                                           "  left join PERSONS D4 on D4.PER_NO = L.ORD_DOC4_NO\n"
                                           "order by %2%3, L.ORD_NO%3")
                                .arg(rows, column, dir),
                            plain.Params},
                           "ORD_NO");
                ASSERT_FALSE(expected.isEmpty());
                const QString order = OrvsOrderOf(field) + dir;
                const TOrvsSql sql = BuildOrvsListSql(fc.Filters, order, Db()->Dialect());
                const TOrvsSql driver = BuildOrvsDriverSql(fc.Filters, order, Db()->Dialect());
                // As the register reads it, a few rows a page.
                TQuery q(Db());
                q.SetUniqueKey({QStringLiteral("ORD_NO")});
                q.SetPageDriver(driver.Text);
                q.SetPaging(2, 2, 4);
                PrepareStatement(q, sql.Text, sql.Params);
                QStringList listed;
                for (q.Open(); !q.Eof(); q.Next())
                    listed << q.FieldByName(QStringLiteral("ORD_NO")).AsString();
                EXPECT_EQ(listed, expected);
                // The driver's keys alone, in its order with the key last.
                if (!driver.Text.isEmpty()) {
                    EXPECT_EQ(
                        Column({driver.Text + QStringLiteral(", ORD_NO") + dir, driver.Params},
                               "ORD_NO"),
                        expected);
                }
            }
        }
    }
}

// The client's name with no period, or over a month or more, is walked from the clients' name
// index, each client's bills by the bills' client index: no sort of all the bills before the
// first rows; a shorter period's keys are sorted by the key-only driver.
TEST_P(OrvsSqlTest, ClientNameOrderWalksTheNameIndex)
{
    // Made here, whatever an earlier test on this connection noted as made.
    Db()->Cache().remove(QStringLiteral("bills.indexes"));
    ASSERT_TRUE(AddProgramIndexes(*Db()).isEmpty());
    TOrvsFilters month;
    month.DateS = At(-27, 0).date(); // 28 days
    month.DateF = At(1, 0).date();
    TOrvsFilters weeks = month;
    weeks.DateS = At(-26, 0).date(); // 27 days
    TOrvsFilters none;
    none.ByPeriod = false;
    for (const auto& [f, dir] :
         {std::pair{none, ""}, std::pair{none, " DESC"}, std::pair{month, ""},
          std::pair{month, " DESC"}, std::pair{weeks, ""}, std::pair{weeks, " DESC"}}) {
        const bool walked = !f.ByPeriod || f.DateS == month.DateS;
        SCOPED_TRACE(std::string(dir) + (!f.ByPeriod ? "" : walked ? ", a month" : ", 27 days"));
        const QString order = OrvsOrderOf(QStringLiteral("PAT_NAME")) + QLatin1String(dir);
        const TOrvsSql sql = BuildOrvsListSql(f, order, Db()->Dialect());
        // The walk has no driver; the shorter period has its keys sorted by the driver.
        EXPECT_EQ(BuildOrvsDriverSql(f, order, Db()->Dialect()).Text.isEmpty(), walked);
        if (!walked)
            continue;
        QString plan;
        if (Db()->Engine() == TEngine::SQLite) {
            plan = StatementPlan(Db(), sql.Text, sql.Params);
        } else {
            // A table of a few rows is read whole, whatever its indexes: the plan is asked as
            // for a table too large to read so, over statistics of its own rather than whatever
            // the server's background analysis has taken by then.
            Db()->Exec(QStringLiteral("analyze ORDERS"));
            Db()->Exec(QStringLiteral("analyze PERSONS"));
            Db()->Exec(QStringLiteral("set enable_seqscan = off"));
            plan = StatementPlan(Db(), sql.Text, sql.Params);
            Db()->Exec(QStringLiteral("reset enable_seqscan"));
        }
        EXPECT_TRUE(plan.contains(QStringLiteral("IND_PER_FULL_NAME"), Qt::CaseInsensitive))
            << plan.toStdString();
        // How PostgreSQL reads each client's bills from a table of a few rows is not steady
        // between servers (a whole read was seen on a fresh cluster even with sequential reads
        // priced out); the benchmark shows the walk at full size there.
        if (Db()->Engine() == TEngine::SQLite) {
            EXPECT_TRUE(plan.contains(QStringLiteral("IND_ORD_PAT_STRT"), Qt::CaseInsensitive))
                << plan.toStdString();
        }
    }
}

// A specialist's, a payment method's or an organisation's bills, and those without a division,
// are read in the default order from an index in that order, with or without a period: the
// first rows come without a sort of all the filter's bills, on a file without the engine's
// statistics too (as this one is).
TEST_P(OrvsSqlTest, FiltersReadTheirBillsInDateOrder)
{
    Db()->Cache().remove(QStringLiteral("bills.indexes"));
    ASSERT_TRUE(AddProgramIndexes(*Db()).isEmpty());
    if (Db()->Engine() != TEngine::SQLite)
        return; // PostgreSQL chooses by its statistics
    struct TCase
    {
        QString Index;
        std::function<void(TOrvsFilters&)> Set;
    };
    std::vector<TCase> cases;
    for (int role = 0; role < 4; ++role)
        cases.push_back({QStringLiteral("IND_ORD_") +
                             QString::fromLatin1(OrvsDocColumns()[size_t(role)]).mid(4, 4) +
                             QStringLiteral("_STRT"),
                         [role](TOrvsFilters& f) {
                             f.ByDoc[size_t(role)] = true;
                             f.DocNo[size_t(role)] = 71;
                         }});
    cases.push_back({QStringLiteral("IND_ORD_PMT_STRT"), [](TOrvsFilters& f) {
                         f.ByPmt = true;
                         f.PmtNo = 130;
                     }});
    cases.push_back({QStringLiteral("IND_ORD_ORG_STRT"), [](TOrvsFilters& f) {
                         f.ByOrg = true;
                         f.OrgNo = 7;
                     }});
    cases.push_back(
        {QStringLiteral("IND_ORD_NODIV_STRT"), [](TOrvsFilters& f) { f.NoDiv = true; }});
    for (const TCase& c : cases) {
        for (const bool period : {false, true}) {
            SCOPED_TRACE(c.Index.toStdString() + (period ? ", a period" : ""));
            TOrvsFilters f = Today();
            f.ByPeriod = period;
            c.Set(f);
            const TOrvsSql sql = BuildOrvsListSql(f);
            const QString plan = StatementPlan(Db(), sql.Text, sql.Params);
            EXPECT_TRUE(plan.contains(QStringLiteral("INDEX ") + c.Index)) << plan.toStdString();
            EXPECT_FALSE(plan.contains(QStringLiteral("TEMP B-TREE"))) << plan.toStdString();
        }
    }
}

// Every order the window offers over a period other than the default one is read through the
// list's key-only driver: the period's bills by an index of the date, their keys sorted with only
// the join the order needs, so that the names and the other joins are read for a page alone.
TEST_P(OrvsSqlTest, PeriodSortsReadTheirKeysByThePeriod)
{
    Db()->Cache().remove(QStringLiteral("bills.indexes"));
    ASSERT_TRUE(AddProgramIndexes(*Db()).isEmpty());
    // The field, and the table of names its order joins (none for a bill's own column).
    const std::vector<std::pair<const char*, const char*>> cases = {
        {"PAT_NAME", "P"},         {"DOC1_NAME", "D1"},
        {"DOC2_NAME", "D2"},       {"DOC3_NAME", "D3"},
        {"DOC4_NAME", "D4"},       {"ORG_NAME", "ORGANIZATIONS"},
        {"DIV_NAME", "DIVISIONS"}, {"MOVE_MARK", nullptr},
        {"ORD_NO", nullptr},       {"ORD_TOTAL_PRICE", nullptr},
        {"ORD_PAID", nullptr},     {"ORD_DOC3_NO", nullptr},
        {"PMT_NAME", nullptr}};
    for (const auto& [field, joined] : cases) {
        SCOPED_TRACE(field);
        const QString order = OrvsOrderOf(QLatin1String(field)) + QStringLiteral(" DESC");
        const TOrvsSql driver = BuildOrvsDriverSql(Today(), order);
        ASSERT_FALSE(driver.Text.isEmpty());
        if (Db()->Engine() != TEngine::SQLite)
            continue; // PostgreSQL chooses by its statistics
        const QStringList plan = StatementPlanLines(Db(), driver.Text, driver.Params);
        std::set<QString> read;
        for (const QString& line : plan)
            if (line.startsWith(QLatin1String("SEARCH ")) ||
                line.startsWith(QLatin1String("SCAN ")))
                read.insert(line.section(u' ', 1, 1));
        std::set<QString> expected = {QStringLiteral("ORDERS"), QStringLiteral("TARIFFS"),
                                      QStringLiteral("CURRENCY"), QStringLiteral("PAYMETHODS")};
        if (joined)
            expected.insert(QLatin1String(joined));
        EXPECT_EQ(read, expected) << plan.join(u'\n').toStdString();
        // By the date index, or (as SQLite may choose with statistics) by the payment method's
        // index with the date, a range of the period each.
        EXPECT_TRUE(std::any_of(plan.begin(), plan.end(), [](const QString& line) {
            return line.startsWith(QLatin1String("SEARCH ORDERS USING INDEX ")) &&
                   line.contains(QLatin1String("ORD_STRT>? AND ORD_STRT<?"));
        })) << plan.join(u'\n').toStdString();
    }
    // The default order is read from the date index as it stands.
    EXPECT_TRUE(BuildOrvsDriverSql(Today(), OrvsDefaultOrder).Text.isEmpty());
}

TEST_P(OrvsSqlTest, TotalsAndMarks)
{
    const TListTotals t = ListTotals(Db(), BuildOrvsListSql(Today()).Text,
                                     BuildOrvsListSql(Today()).Params, OrvsSumFields());
    EXPECT_EQ(t.Rows, 3);
    ASSERT_EQ(t.Sums.size(), 4);
    EXPECT_DOUBLE_EQ(t.Sums[0], 600);
    EXPECT_DOUBLE_EQ(t.Sums[3], 30);
    EXPECT_EQ(OrvsSumText(0, 400), QStringLiteral("Всего:   400.00"));
    EXPECT_EQ(OrvsMoveMark(QVariant()), QStringLiteral("-"));
    EXPECT_EQ(OrvsMoveMark(0), QStringLiteral("-"));
    EXPECT_EQ(OrvsMoveMark(1), QStringLiteral("%"));
    EXPECT_EQ(OrvsMoveMark(2), QString());
    EXPECT_EQ(OrvsByJobCaption(true, QStringLiteral("Осмотр"), QStringLiteral("A")),
              QStringLiteral("По услуге: Осмотр, код A"));
    EXPECT_EQ(OrvsByJobCaption(false, QStringLiteral("Осмотр"), QStringLiteral("A")),
              QStringLiteral("По услуге"));
}

TEST_P(OrvsSqlTest, LinesOfTheBill)
{
    Exec("insert into JOBS (JOB_NO, JOB_NAME, JOB_DENOTE) values (201, 'Осмотр', 'A')");
    Exec("insert into ORDJOB (OJB_NO, OJB_ORD_NO, OJB_JOB_NO, OJB_JOB_PRC, OJB_JOB_QNT, "
         "OJB_JOB_KO) values (11, 1, 201, 100, 2, 0.5), (12, 1, 201, 10, 1, 1), "
         "(13, 3, 201, 1, 1, 1)");
    Exec("insert into UNITS (UNIT_NO, UNIT_DENOTE) values (107, 'шт')");
    Exec("insert into STUFF (STUFF_NO, STUFF_NAME, STUFF_UNIT_NO) values (401, 'Бинт', 107)");
    Exec("insert into ORDSTF (OSF_NO, OSF_ORD_NO, OSF_OJB_NO, OSF_STF_NO, OSF_STF_PRC, "
         "OSF_STF_KRE) values (21, 1, 11, 401, 3, 2), (22, 1, 12, 401, 1, 1), "
         "(23, 1, NULL, 401, 1, 1)");
    const TOrvsSql jobs = BuildOrvsJobsSql(1);
    EXPECT_EQ(Column(jobs, "OJB_NO"), (QStringList{"11", "12"}));
    EXPECT_EQ(Column(jobs, "OJB_SUM_KO").first().toDouble(), 100);
    EXPECT_TRUE(Column(BuildOrvsJobsSql(0), "OJB_NO").isEmpty());
    EXPECT_EQ(Column(BuildOrvsStfsSql(1, true, 11), "OSF_NO"), (QStringList{"21"}));
    EXPECT_EQ(Column(BuildOrvsStfsSql(1, true, 11), "OSF_SUM").first().toDouble(), 6);
    // "По услуге:" without a current service line: all materials of the bill.
    EXPECT_EQ(Column(BuildOrvsStfsSql(1, true, 0), "OSF_NO").size(), 3);
    EXPECT_EQ(Column(BuildOrvsStfsSql(1, false, 11), "OSF_NO").size(), 3);
    EXPECT_TRUE(Column(BuildOrvsStfsSql(0, false, 0), "OSF_NO").isEmpty());
}

TEST_P(OrvsSqlTest, CardEntries)
{
    // Entry 31 of bill 1 (client 61 of organisation 7, specialist 71 of none); 32 of no bill,
    // today (client 62, specialist 72 of organisation 7); 33 yesterday; 34 at tomorrow's
    // midnight, outside today as the bills are.
    Exec("insert into NOTES (NOTE_NO, NOTE_ORD_NO, NOTE_DATE, NOTE_PER_NO, NOTE_DOC_NO) values "
         "(31, 1, :D1, 61, 71), (32, NULL, :D2, 62, 72), (33, NULL, :D3, 61, 71), "
         "(34, NULL, :D4, 62, 71)",
         {{QStringLiteral("D1"), At(-5, 9)},
          {QStringLiteral("D2"), At(0, 23, 30)},
          {QStringLiteral("D3"), At(-1, 9)},
          {QStringLiteral("D4"), At(1, 0)}});
    const TOrvsFilters today = Today();
    auto notes = [&](const TOrvsSql& sql) { return Column(sql, "NOTE_NO"); };
    EXPECT_EQ(notes(BuildOrvsNotesSql(today, true, 1)), (QStringList{"31"}));
    // "По счету" with an empty list (bill 0) falls back to the period.
    EXPECT_EQ(notes(BuildOrvsNotesSql(today, true, 0)), (QStringList{"32"}));
    EXPECT_EQ(notes(BuildOrvsNotesSql(today, false, 1)), (QStringList{"32"}));
    TOrvsFilters org = today;
    org.ByPeriod = false;
    org.ByOrg = true;
    org.OrgNo = 7;
    // The organisation is the entry's client's, not its specialist's.
    EXPECT_EQ(notes(BuildOrvsNotesSql(org, false, 0, QStringLiteral("NOTE_DATE DESC"))),
              (QStringList{"33", "31"}));
    TOrvsFilters doc = today;
    doc.ByPeriod = false;
    doc.ByDoc[0] = true;
    doc.DocNo[0] = 72;
    EXPECT_EQ(notes(BuildOrvsNotesSql(doc, false, 0)), (QStringList{"32"}));
}

KV_INSTANTIATE_ENGINES(OrvsSqlTest);

} // namespace
