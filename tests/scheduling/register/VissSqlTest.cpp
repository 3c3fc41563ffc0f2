// The register's statements on a small base, on both engines: which visits each tab and filter
// lists, the summary's counts and the counters.

#include "scheduling/register/VissSql.h"
#include "../VisFixture.h"
#include "scheduling/VisData.h"
#include "schema/ProgramIndexes.h"

#include <functional>

namespace {

QDateTime At(int dayOffset, int h, int m = 0)
{
    return QDateTime(QDate(2026, 3, 10).addDays(dayOffset), QTime(h, m));
}

class VissSqlTest : public TVisTest
{
protected:
    void SetUp() override
    {
        TVisTest::SetUp();
        ASSERT_NO_FATAL_FAILURE(CreateTables({"STATES", "DIVINDEX"}));
        Exec("insert into PERSONS (PER_NO, PER_FULL_NAME) values (12, 'Сидоров')");
        Exec("insert into PERSONS (PER_NO, PER_FULL_NAME) values (21, 'Кузнецова')");
        Exec("insert into PERSONS (PER_NO, PER_FULL_NAME) values (150, 'Орлов')");
        Exec("insert into VISTYPES (VTY_NO, VTY_CODE, VTY_NAME) values (101, '101', 'Скорая')");
        Exec("insert into VISTYPES (VTY_NO, VTY_CODE, VTY_NAME) values (102, '102', 'На дом')");
        // Specialist 20 holds two posts in division 1; 21 holds none.
        Exec("insert into POSPER (PRP_NO, PRP_PER_NO, PRP_DIV_NO) values (1, 20, 1)");
        Exec("insert into POSPER (PRP_NO, PRP_PER_NO, PRP_DIV_NO) values (2, 20, 1)");
        V1 = AddVisit(100, 11, At(0, 9), At(0, 10));          // today, 20
        V2 = AddVisit(100, 12, At(0, 11), At(0, 11, 30), 21); // today, 21
        V3 = AddVisit(100, 150, At(1, 0), At(1, 1));          // 00:00 tomorrow: in
        V4 = AddVisit(100, 11, At(1, 9), At(1, 10));          // 09:00 tomorrow: out
        V5 = AddVisit(104, 11, At(0, 12), At(0, 13));         // call list
        V6 = AddVisit(100, 10, At(0, 14), At(0, 15));         // pre-booking
        V7 = AddVisit(101, 12, At(0, 15), At(0, 16));         // emergency
        V8 = AddVisit(102, 11, At(0, 16), At(0, 17));         // home call
        Exec("update VISITS set VIS_PMT_NO = 121 where VIS_NO = :N", {{"N", V2}});
        Exec("update VISITS set VIS_OBR = 10, VIS_ORD_NO = 77 where VIS_NO = :N", {{"N", V1}});
        Exec("update VISITS set VIS_DATE_KOU = :D where VIS_NO = :N",
             {{"N", V5}, {"D", At(0, 12)}});
    }

    TVissFilters Today() const
    {
        TVissFilters f;
        f.DateS = At(0, 0).date();
        f.DateF = At(1, 0).date();
        return f;
    }

    std::set<double> Keys(const TVissSql& sql, const char* keyField = "VIS_NO")
    {
        TQuery q(Db());
        q.SetSql(sql.Text);
        for (auto it = sql.Params.begin(); it != sql.Params.end(); ++it)
            q.ParamByName(it.key()).SetValue(it.value());
        q.Open();
        std::set<double> keys;
        for (; !q.Eof(); q.Next())
            keys.insert(q.FieldByName(QString::fromLatin1(keyField)).AsFloat());
        return keys;
    }

public:
    double V1 = 0, V2 = 0, V3 = 0, V4 = 0, V5 = 0, V6 = 0, V7 = 0, V8 = 0;
};

TEST_P(VissSqlTest, EachTabAndFilterListsItsVisits)
{
    struct TCase
    {
        const char* Name;
        TVissTab Tab;
        std::function<void(TVissFilters&)> Set;
        std::function<std::set<double>(VissSqlTest&)> Expect;
    };
    const std::vector<TCase> cases = {
        {"default period: 00:00 tomorrow in, 09:00 out", TVissTab::Detailed, nullptr,
         [](VissSqlTest& t) {
             return std::set<double>{t.V1, t.V3, t.V6};
         }},
        {"payment 121 with the + box", TVissTab::Detailed,
         [](TVissFilters& f) { f.WithHidden = true; },
         [](VissSqlTest& t) {
             return std::set<double>{t.V1, t.V2, t.V3, t.V6};
         }},
        {"without pre-bookings (clients from 100 on)", TVissTab::Detailed,
         [](TVissFilters& f) { f.WithPreBooking = false; },
         [](VissSqlTest& t) { return std::set<double>{t.V3}; }},
        {"period off", TVissTab::Detailed, [](TVissFilters& f) { f.ByPeriod = false; },
         [](VissSqlTest& t) {
             return std::set<double>{t.V1, t.V3, t.V4, t.V6};
         }},
        {"period with an empty end is left out", TVissTab::Detailed,
         [](TVissFilters& f) { f.DateF = QDate(); },
         [](VissSqlTest& t) {
             return std::set<double>{t.V1, t.V3, t.V4, t.V6};
         }},
        {"call list", TVissTab::CallList, nullptr,
         [](VissSqlTest& t) { return std::set<double>{t.V5}; }},
        {"call list, not done", TVissTab::CallList, [](TVissFilters& f) { f.NotDone = true; },
         [](VissSqlTest&) { return std::set<double>{}; }},
        {"emergency", TVissTab::Emergency, nullptr,
         [](VissSqlTest& t) { return std::set<double>{t.V7}; }},
        {"home calls", TVissTab::HomeCalls, nullptr,
         [](VissSqlTest& t) { return std::set<double>{t.V8}; }},
        {"ID as a number", TVissTab::Detailed,
         [](TVissFilters& f) {
             f.ByVisNo = true;
             f.VisNoText = QStringLiteral(" 1000 ");
         },
         [](VissSqlTest& t) { return std::set<double>{t.V1}; }},
        {"ID not a number lists nothing", TVissTab::Detailed,
         [](TVissFilters& f) {
             f.ByVisNo = true;
             f.VisNoText = QStringLiteral("1' or '1'='1");
         },
         [](VissSqlTest&) { return std::set<double>{}; }},
        {"ID ticked and empty lists nothing", TVissTab::Detailed,
         [](TVissFilters& f) {
             f.ByVisNo = true;
             f.VisNoText = QStringLiteral("  ");
         },
         [](VissSqlTest&) { return std::set<double>{}; }},
        {"course number ticked and empty lists nothing", TVissTab::Detailed,
         [](TVissFilters& f) {
             f.ByOrd = true;
             f.OrdText = QString();
         },
         [](VissSqlTest&) { return std::set<double>{}; }},
        {"course number not a number lists nothing", TVissTab::Detailed,
         [](TVissFilters& f) {
             f.ByOrd = true;
             f.OrdText = QStringLiteral("77а");
         },
         [](VissSqlTest&) { return std::set<double>{}; }},
        {"by course number", TVissTab::Detailed,
         [](TVissFilters& f) {
             f.ByOrd = true;
             f.OrdText = QStringLiteral("77");
         },
         [](VissSqlTest& t) { return std::set<double>{t.V1}; }},
        {"specialist filter", TVissTab::Detailed,
         [](TVissFilters& f) {
             f.WithHidden = true;
             f.ByDoc = true;
             f.DocNo = 21;
         },
         [](VissSqlTest& t) { return std::set<double>{t.V2}; }},
        {"right 100024 forces the own specialist over any filter", TVissTab::Detailed,
         [](TVissFilters& f) {
             f.WithHidden = true;
             f.ByDoc = true;
             f.DocNo = 20;
             f.OwnOnly = true;
             f.OwnPerNo = 21;
         },
         [](VissSqlTest& t) { return std::set<double>{t.V2}; }},
        {"right 100024 with the filter box off", TVissTab::Detailed,
         [](TVissFilters& f) {
             f.WithHidden = true;
             f.OwnOnly = true;
             f.OwnPerNo = 21;
         },
         [](VissSqlTest& t) { return std::set<double>{t.V2}; }},
        {"only staff, once per visit", TVissTab::Detailed,
         [](TVissFilters& f) {
             f.WithHidden = true;
             f.OnlyStaff = true;
         },
         [](VissSqlTest& t) {
             return std::set<double>{t.V1, t.V3, t.V6};
         }},
        {"division filter", TVissTab::Detailed,
         [](TVissFilters& f) {
             f.WithHidden = true;
             f.Div = DivFilter(QStringLiteral("PRP_DIV_NO"), true, 1, false);
         },
         [](VissSqlTest& t) {
             return std::set<double>{t.V1, t.V3, t.V6};
         }},
        {"room 0 is a filter too", TVissTab::Detailed,
         [](TVissFilters& f) {
             f.ByCab = true;
             f.CabNo = 0;
         },
         [](VissSqlTest&) { return std::set<double>{}; }},
        {"statistics box Обращения П", TVissTab::Detailed,
         [](TVissFilters& f) {
             f.StatBoxes.assign(VissStatBoxes().size(), false);
             f.StatBoxes[0] = true;
         },
         [](VissSqlTest& t) { return std::set<double>{t.V1}; }},
        {"card not returned", TVissTab::CallList, [](TVissFilters& f) { f.CardsOut = true; },
         [](VissSqlTest& t) { return std::set<double>{t.V5}; }},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TVissFilters f = Today();
        if (c.Set)
            c.Set(f);
        QString said;
        const TVissSql sql = BuildVissListSql(Db()->Dialect(), c.Tab, f, VissDefaultOrder, &said);
        EXPECT_FALSE(sql.Text.contains(QStringLiteral("1'"))) << "typed text in the SQL";
        EXPECT_EQ(Keys(sql), c.Expect(*this));
        // Only a number filter's text that is no number is said.
        const bool noNumber = QString::fromUtf8(c.Name).contains(QStringLiteral("not a number"));
        EXPECT_EQ(said.isEmpty(), !noNumber) << said.toStdString();
    }
    // The summary takes "По счету:" too and says so.
    TVissFilters f = Today();
    f.ByOrd = true;
    f.OrdText = QStringLiteral("семь");
    QString said;
    const TVissSql svo =
        BuildVissSvoSql(Db()->Dialect(), TVissSvoBy::Doc, f, VissSvoDefaultOrder, &said);
    EXPECT_TRUE(said.startsWith(QStringLiteral("По счету:"))) << said.toStdString();
    EXPECT_TRUE(Keys(svo, "PER_NO").empty());
}

TEST_P(VissSqlTest, SummaryCountsAVisitOnceWhateverThePostsOfItsSpecialist)
{
    TVissFilters f = Today();
    f.WithHidden = true;
    f.OnlyStaff = true;
    f.Div = DivFilter(QStringLiteral("PRP_DIV_NO"), true, 1, false);
    TVissSql sql = BuildVissSvoSql(Db()->Dialect(), TVissSvoBy::Doc, f);
    TQuery q(Db());
    q.SetSql(sql.Text);
    for (auto it = sql.Params.begin(); it != sql.Params.end(); ++it)
        q.ParamByName(it.key()).SetValue(it.value());
    q.Open();
    ASSERT_FALSE(q.Eof());
    EXPECT_EQ(q.FieldByName("PER_NO").AsFloat(), 20);
    // V1, V3, V5, V6, V7, V8 (the type is no condition here), an hour each.
    EXPECT_EQ(q.FieldByName("VIS_COUNT").AsInteger(), 6);
    EXPECT_NEAR(q.FieldByName("HOURS_PLAN").AsFloat(), 6.0, 1e-6);
    EXPECT_NEAR(q.FieldByName("MEAN_PLAN").AsFloat(), 1.0, 1e-6);
    q.Next();
    EXPECT_TRUE(q.Eof()) << "specialist 21 holds no post";

    // By type, by client.
    f = Today();
    f.ByVty = true;
    f.VtyNo = 100;
    EXPECT_EQ(Keys(BuildVissSvoSql(Db()->Dialect(), TVissSvoBy::Pat, f), "PER_NO"),
              (std::set<double>{10, 11, 150}));
}

// Each grouping of the summary: one row per person with its name, the visits counted once, the
// hours summed; by administrator, the visits without one (or whose administrator is gone) make
// one row without a name.
TEST_P(VissSqlTest, SummaryRowsOfEachGrouping)
{
    Exec("update VISITS set VIS_OPE_NO = 12 where VIS_NO in (:A, :B)", {{"A", V1}, {"B", V5}});
    Exec("update VISITS set VIS_OPE_NO = 999 where VIS_NO = :N", {{"N", V3}});
    const auto rows = [this](TVissSvoBy by, const QString& order) {
        TVissFilters f = Today();
        f.WithHidden = true;
        const TVissSql sql = BuildVissSvoSql(Db()->Dialect(), by, f, order);
        TQuery q(Db());
        PrepareStatement(q, sql.Text, sql.Params);
        QStringList out;
        for (q.Open(); !q.Eof(); q.Next())
            out << QStringLiteral("%1 %2 %3 %4 %5")
                       .arg(q.FieldByName("PER_NO").AsFloat())
                       .arg(q.FieldByName("PER_FULL_NAME").AsString())
                       .arg(q.FieldByName("VIS_COUNT").AsInteger())
                       .arg(q.FieldByName("HOURS_PLAN").AsFloat(), 0, 'f', 2)
                       .arg(q.FieldByName("MEAN_PLAN").AsFloat(), 0, 'f', 2);
        return out;
    };
    EXPECT_EQ(rows(TVissSvoBy::Doc, VissSvoDefaultOrder),
              (QStringList{"21 Кузнецова 1 0.50 0.50", "20 Петров Петр 6 6.00 1.00"}));
    EXPECT_EQ(rows(TVissSvoBy::Pat, VissSvoDefaultOrder),
              (QStringList{"11 Иванов Иван Ильич 3 3.00 1.00", "150 Орлов 1 1.00 1.00",
                           "10 ПРЕДЗАПИСЬ 1 1.00 1.00", "12 Сидоров 2 1.50 0.75"}));
    EXPECT_EQ(rows(TVissSvoBy::Pat, QStringLiteral("VIS_COUNT desc, PER_NO")).first(),
              QStringLiteral("11 Иванов Иван Ильич 3 3.00 1.00"));
    QStringList byOpe = rows(TVissSvoBy::Ope, QStringLiteral("VIS_COUNT"));
    EXPECT_EQ(byOpe, (QStringList{"12 Сидоров 2 2.00 1.00", "0  5 4.50 0.90"}));
}

// The summary as it was written before its visits were grouped ahead of their persons: each
// visit joined to its specialist, client and registrar, then grouped; `lines` are the case's
// own conditions.
QString OldSummarySql(const TDialect& d, TVissSvoBy by, const QString& lines, const QString& order)
{
    const QString key = by == TVissSvoBy::Doc   ? QStringLiteral("VIS_DOC_NO")
                        : by == TVissSvoBy::Pat ? QStringLiteral("VIS_PAT_NO")
                                                : QStringLiteral("R.PER_NO");
    const QString plan =
        d.DaysBetween(QStringLiteral("VIS_DATE_PF"), QStringLiteral("VIS_DATE_PS"));
    const QString fact =
        d.DaysBetween(QStringLiteral("VIS_DATE_FF"), QStringLiteral("VIS_DATE_FS"));
    return QStringLiteral(
               "select %1 as PER_NO, (select N.PER_FULL_NAME from PERSONS N where N.PER_NO = %1) "
               "as PER_FULL_NAME, COUNT(VIS_NO) as VIS_COUNT, SUM(%2)*24.0 as HOURS_PLAN, "
               "SUM(%3)*24.0 as HOURS_FACT, SUM(%2)*24.0/COUNT(VIS_NO) as MEAN_PLAN, "
               "SUM(%3)*24.0/COUNT(VIS_NO) as MEAN_FACT\n"
               "from VISITS\n"
               "  join PERSONS D on VIS_DOC_NO = D.PER_NO\n"
               "  join PERSONS P on VIS_PAT_NO = P.PER_NO\n"
               "  left join PERSONS R on VIS_OPE_NO = R.PER_NO\n"
               "where (+VIS_PAT_NO >= :MinPat)\n"
               "%4\n"
               "and (VIS_DATE_PS >= :DateS) and (VIS_DATE_PS <= :DateF)\n"
               "and (VIS_DATE_PS > :ZeroDate)\n"
               "group by %1\n"
               "order by %5")
        .arg(key, plan, fact, lines, order);
}

// A summary's rows as text, the numbers to the last digits a double holds alike however they
// were added up.
QStringList SummaryRows(TDatabase* db, const QString& sql, const QVariantMap& params)
{
    TQuery q(db);
    PrepareStatement(q, sql, params);
    QStringList out;
    const auto number = [&q](const char* field) {
        const TField& f = q.FieldByName(QString::fromLatin1(field));
        return f.IsNull() ? QStringLiteral("null") : QString::number(f.AsFloat(), 'g', 12);
    };
    for (q.Open(); !q.Eof(); q.Next())
        out << QStringList{number("PER_NO"),     q.FieldByName("PER_FULL_NAME").AsString(),
                           number("VIS_COUNT"),  number("HOURS_PLAN"),
                           number("HOURS_FACT"), number("MEAN_PLAN"),
                           number("MEAN_FACT")}
                   .join(QStringLiteral(" | "));
    return out;
}

// The summary counts each visit by its person's key first and joins the person after: it lists
// what the summary that joined every visit to its persons listed, in the same order, by
// specialist, client and registrar, for every filter that acts on it: visits of a client or a
// specialist whose card is gone left out, those of a registrar who is gone counted with those
// that have none, the period's first and last instant in, hidden payments and pre-bookings as
// the boxes say, a client's card filter, fact dates missing on some visits, a name starting
// with Ё placed as before (by code point), and a client with visits only outside the period.
TEST_P(VissSqlTest, SummaryListsWhatJoiningEveryVisitListed)
{
    Exec("insert into PERSONS (PER_NO, PER_FULL_NAME, PER_ORG_NO) values (13, 'Ёлкин', 5)");
    Exec("insert into PERSONS (PER_NO, PER_FULL_NAME) values (14, 'Алексеев')");
    Exec("insert into PERSONS (PER_NO, PER_FULL_NAME, PER_ORG_NO) values (160, 'Белова', 5)");
    Exec("update PERSONS set PER_ORG_NO = 5 where PER_NO = 11");
    const double first = AddVisit(100, 13, At(0, 0), At(0, 0, 45), 21);
    const double fact = AddVisit(100, 14, At(0, 10), At(0, 10, 20));
    AddVisit(100, 777, At(0, 8), At(0, 9));       // the client's card is gone
    AddVisit(100, 11, At(0, 18), At(0, 19), 888); // the specialist's card is gone
    const double org = AddVisit(100, 160, At(0, 20), At(0, 21), 21);
    AddVisit(100, 160, At(-1, 10), At(-1, 11), 21); // the day before
    AddVisit(100, 14, At(2, 9), At(2, 10));         // after the period
    Exec("update VISITS set VIS_DATE_FS = :S, VIS_DATE_FF = :F where VIS_NO in (:A, :B)",
         {{"S", At(0, 10, 5)}, {"F", At(0, 10, 35)}, {"A", fact}, {"B", V1}});
    Exec("update VISITS set VIS_OPE_NO = 12 where VIS_NO in (:A, :B, :C)",
         {{"A", V1}, {"B", V5}, {"C", org}});
    Exec("update VISITS set VIS_OPE_NO = 20 where VIS_NO = :N", {{"N", fact}});
    Exec("update VISITS set VIS_OPE_NO = 999 where VIS_NO in (:A, :B)", {{"A", V3}, {"B", first}});

    const QString hidden = QStringLiteral("and ((VIS_PMT_NO is null) or (VIS_PMT_NO <> 121))");
    struct TCase
    {
        const char* Name;
        std::function<void(TVissFilters&)> Set;
        QString OldLines;
    };
    const std::vector<TCase> cases = {
        {"as opened", nullptr, hidden},
        {"hidden payments too", [](TVissFilters& f) { f.WithHidden = true; }, QString()},
        {"without pre-bookings", [](TVissFilters& f) { f.WithPreBooking = false; }, hidden},
        {"a client's organisation",
         [](TVissFilters& f) {
             f.ByOrg = true;
             f.OrgNo = 5;
         },
         QStringLiteral("and (P.PER_ORG_NO = :FltOrg)\n") + hidden},
        {"a specialist",
         [](TVissFilters& f) {
             f.ByDoc = true;
             f.DocNo = 20;
         },
         QStringLiteral("and (VIS_DOC_NO = :FltDoc)\n") + hidden},
        {"a type",
         [](TVissFilters& f) {
             f.ByVty = true;
             f.VtyNo = 100;
         },
         QStringLiteral("and (VIS_VTY_NO = :FltVty)\n") + hidden},
        {"fact", [](TVissFilters& f) { f.Fact = true; },
         hidden + QStringLiteral("\nand (VIS_DATE_FS > :ZeroDateF)")},
        {"staff only", [](TVissFilters& f) { f.OnlyStaff = true; },
         hidden + QStringLiteral("\nand exists (select 1 from POSPER where (PRP_PER_NO = "
                                 "VIS_DOC_NO) )")},
    };
    for (const TCase& c : cases) {
        for (TVissSvoBy by : {TVissSvoBy::Doc, TVissSvoBy::Pat, TVissSvoBy::Ope}) {
            for (const QString& order :
                 {VissSvoDefaultOrder, QStringLiteral("VIS_COUNT desc, PER_NO")}) {
                SCOPED_TRACE(::testing::Message()
                             << c.Name << ", by " << int(by) << ", " << order.toStdString());
                TVissFilters f = Today();
                if (c.Set)
                    c.Set(f);
                const TVissSql sql = BuildVissSvoSql(Db()->Dialect(), by, f, order);
                const QStringList old = SummaryRows(
                    Db(), OldSummarySql(Db()->Dialect(), by, c.OldLines, order), sql.Params);
                EXPECT_FALSE(old.isEmpty());
                EXPECT_EQ(SummaryRows(Db(), sql.Text, sql.Params), old);
            }
        }
    }
}

// On SQLite without statistics a month's summary by specialist walks the period's index, finds
// each visit's client in the persons' keys alone, not in their whole rows, and looks each
// specialist up once, after the visits are grouped.
TEST_P(VissSqlTest, SummaryLooksTheSpecialistUpAfterGrouping)
{
    if (Db()->Engine() != TEngine::SQLite)
        GTEST_SKIP() << "PostgreSQL chooses by its statistics";
    ASSERT_TRUE(AddProgramIndexes(*Db()).isEmpty());
    const TVissSql sql = BuildVissSvoSql(Db()->Dialect(), TVissSvoBy::Doc, Today());
    const QString plan = StatementPlan(Db(), sql.Text, sql.Params);
    EXPECT_TRUE(plan.contains(QStringLiteral("SEARCH VISITS USING INDEX IND_VIS_DATE_PS")))
        << plan.toStdString();
    EXPECT_TRUE(plan.contains(QStringLiteral("SEARCH P USING COVERING INDEX IND_PER_NO_KEY")))
        << plan.toStdString();
    const qsizetype grouped = plan.indexOf(QStringLiteral("TEMP B-TREE FOR GROUP BY"));
    ASSERT_GE(grouped, 0) << plan.toStdString();
    EXPECT_GT(plan.indexOf(QStringLiteral("SEARCH D ")), grouped) << plan.toStdString();
}

// The detailed and the cards tabs list in the planned start's order, a period or none; on SQLite
// without statistics (as a clinic's file may be) their first rows come straight from the period's
// index, not from the types' index with a sort of every visit after it.
TEST_P(VissSqlTest, DetailedAndCardsTabsWalkThePeriodIndexWithoutStatistics)
{
    ASSERT_TRUE(AddProgramIndexes(*Db()).isEmpty());
    for (TVissTab tab : {TVissTab::Detailed, TVissTab::Cards}) {
        for (bool period : {true, false}) {
            SCOPED_TRACE(::testing::Message() << int(tab) << (period ? " a day" : " no period"));
            TVissFilters f = Today();
            f.ByPeriod = period;
            const TVissSql sql = BuildVissListSql(Db()->Dialect(), tab, f);
            QStringList expected{QString::number(V1), QString::number(V6), QString::number(V3)};
            if (!period)
                expected << QString::number(V4);
            EXPECT_EQ(StatementColumn(Db(), sql.Text, sql.Params, QStringLiteral("VIS_NO")),
                      expected);
            if (Db()->Engine() != TEngine::SQLite)
                continue; // PostgreSQL chooses by its statistics
            const QString plan =
                StatementColumn(Db(), QStringLiteral("explain query plan ") + sql.Text, sql.Params,
                                QStringLiteral("detail"))
                    .join(u'\n');
            EXPECT_TRUE(plan.contains(QStringLiteral("INDEX IND_VIS_DATE_PS_FS")))
                << plan.toStdString();
            EXPECT_FALSE(plan.contains(QStringLiteral("TEMP B-TREE"))) << plan.toStdString();
        }
    }
}

// The names and codes a visit has at most one of come the same whether joined (SQLite) or looked
// up by key (PostgreSQL, where a join of nine tables took longer to plan than the page to read),
// empty where the visit has none, and the author's name sorts in the names' own collation.
TEST_P(VissSqlTest, LookedUpNamesAndCodesAreThoseOfTheJoins)
{
    Exec("insert into PERSONS (PER_NO, PER_FULL_NAME) values (31, 'Ёлкин')");
    Exec("insert into PERSONS (PER_NO, PER_FULL_NAME) values (32, 'Андреев')");
    Exec("insert into STATES (STA_NO, STA_NAME) values (5, 'Пришел')");
    Exec("insert into JOBS (JOB_NO, JOB_NAME) values (7, 'Осмотр')");
    Exec("insert into ORDERS (ORD_NO, ORD_TOTAL_PAY, ORD_NOTE, ORD_CRN_NO) "
         "values (77, 1500.5, 'Счет', 3)");
    Exec("update VISITS set VIS_AUT_NO = 31, VIS_STA_NO = 5, VIS_JOB_NO = 7 where VIS_NO = :N",
         {{"N", V1}});
    Exec("update VISITS set VIS_AUT_NO = 32, VIS_CAB_NO = null, VIS_VTY_NO = null "
         "where VIS_NO = :N",
         {{"N", V3}});
    Exec("update VISITS set VIS_AUT_NO = 12 where VIS_NO = :N", {{"N", V6}});
    const TDialect& d = Db()->Dialect();
    const TVissSql sql = BuildVissListSql(d, TVissTab::Detailed, Today(),
                                          VissOrderOf(d, QStringLiteral("AUT_NAME")));
    QStringList rows;
    TQuery q(Db());
    q.SetSql(sql.Text);
    for (auto it = sql.Params.begin(); it != sql.Params.end(); ++it)
        q.SetParam(it.key(), it.value());
    q.Open();
    for (; !q.Eof(); q.Next()) {
        QStringList row{QString::number(q.FieldByName(QStringLiteral("VIS_NO")).AsFloat())};
        for (const char* field : {"AUT_NAME", "CAB_CODE", "VTY_NAME", "STA_NAME", "ORD_TOTAL_PAY",
                                  "ORD_NOTE", "ORD_CRN_NO", "JOB_NAME"})
            row << q.FieldByName(QLatin1String(field)).AsString();
        rows << row.join(u'|');
    }
    EXPECT_EQ(rows.join(u'\n').toStdString(),
              QStringList({QString::number(V3) + "|Андреев|||||||",
                           QString::number(V1) + "|Ёлкин|101|Прием у врача|Пришел|1500.5|Счет|3|"
                                                 "Осмотр",
                           QString::number(V6) + "|Сидоров|101|Прием у врача|||||"})
                  .join(u'\n')
                  .toStdString());
    // On PostgreSQL the names and codes are looked up by key, the course once for its three
    // columns.
    if (Db()->Engine() == TEngine::PostgreSQL) {
        const QString plan = StatementPlan(Db(), sql.Text, sql.Params);
        EXPECT_EQ(plan.count(QStringLiteral("Left Join")), 1) << plan.toStdString();
        EXPECT_TRUE(plan.contains(QStringLiteral("SubPlan"))) << plan.toStdString();
        EXPECT_EQ(plan.count(QStringLiteral(" on orders")), 1) << plan.toStdString();
    }
}

TEST_P(VissSqlTest, TitleClicksSortByRealColumnsOnly)
{
    const TDialect& d = Db()->Dialect();
    for (const char* field : {"DatePS", "DOC_NAME", "PAT_NAME", "PER_NO", "VisObr", "DeltaP",
                              "DeltaF", "ChkKon", "CAB_CODE", "VIS_NOTES", "VIS_NO"}) {
        SCOPED_TRACE(field);
        const QString order = VissOrderOf(d, QString::fromLatin1(field));
        ASSERT_FALSE(order.isEmpty());
        TVissFilters f = Today();
        EXPECT_EQ(Keys(BuildVissListSql(d, TVissTab::Detailed, f, order + " desc")).size(), 3u);
    }
    EXPECT_TRUE(VissOrderOf(d, QStringLiteral("VIS_NO; drop table VISITS")).isEmpty());
    EXPECT_TRUE(VissOrderOf(d, QStringLiteral("Unknown")).isEmpty());
    EXPECT_EQ(VissSvoOrderOf(QStringLiteral("VIS_COUNT")), QStringLiteral("VIS_COUNT"));
    EXPECT_TRUE(VissSvoOrderOf(QStringLiteral("1")).isEmpty());
}

KV_INSTANTIATE_ENGINES(VissSqlTest);

TEST(VissCounters, CountsAsTheRegisterShowsThem)
{
    auto row = [](int obr, int zap, int kon, int ord) {
        TVissRow r;
        r.Obr = obr;
        r.Zap = zap;
        r.Kon = kon;
        r.Ord = ord;
        return r;
    };
    // VIS_OBR 25 is listed but not counted.
    TVissCounters c = CountVisits({row(10, 10, 10, 10), row(15, 0, 20, 5), row(25, 0, 0, 0)});
    EXPECT_EQ(c.Rows, 3);
    EXPECT_EQ(c.TotalText(), QStringLiteral("ВСЕГО: 3"));
    EXPECT_EQ(c.ObrTotal, 2);
    EXPECT_EQ(c.KonTotal, 2);
    EXPECT_EQ(c.OrdTotal, 2);
    EXPECT_EQ(c.ZapFirst, 1);

    // Call list: came 1, 1, 1 and began treatment 1, 1, 0.
    c = CountVisits({row(1, 1, 1, 1), row(1, 1, 1, 1), row(0, 0, 1, 0)});
    EXPECT_EQ(c.WorkOffText(), QStringLiteral(" 66.67"));
    c = CountVisits({row(1, 1, 0, 1)});
    EXPECT_EQ(c.WorkOffText(), QString());

    // Emergency: mixed currencies, minutes still summed.
    TVissRow a, b;
    a.Minutes = 30;
    a.TotalPay = 100;
    a.CrnNo = 1;
    b.Minutes = 15.5;
    b.TotalPay = 50;
    b.CrnNo = 101;
    c = CountVisits({a, b});
    EXPECT_TRUE(c.MixedCurrencies);
    EXPECT_DOUBLE_EQ(c.Minutes, 45.5);
    b.CrnNo = 1;
    EXPECT_FALSE(CountVisits({a, b}).MixedCurrencies);

    // Cards.
    a.CardOut = true;
    a.CardIn = true;
    b.CardOut = true;
    c = CountVisits({a, b});
    EXPECT_EQ(c.CardsNotBack(), 1);

    TVissSvoTotals t;
    EXPECT_EQ(t.MeanPlanText(), QStringLiteral("-"));
    t.Count = 4;
    t.Plan = 3;
    EXPECT_EQ(t.MeanPlanText(), QStringLiteral("      0.7500"));
    EXPECT_EQ(t.CountText(), QStringLiteral("Кол-во:          4"));
}

} // namespace
