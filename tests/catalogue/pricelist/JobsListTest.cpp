// The item list statement of the price-list window, run on both engines against a small price
// list: which rows each filter combination lists.

#include "JobsFixture.h"

#include <algorithm>

namespace {

// Fixture with a price list in which each item stands out in one respect, so the codes returned
// show which conditions a filter applied. Codes builds the statement with BuildJobsSql, binds its
// parameters and runs it, so a statement that an engine rejects fails as well as a wrong result.
class JobsListTest : public TJobsTest
{
protected:
    void SetUp() override
    {
        TJobsTest::SetUp();
        // A fatal failure in the base SetUp only returns from that function, so without this check
        // the inserts would run on a half-prepared database.
        if (HasFatalFailure())
            return;
        // Prices are tariff, cost and currency. S1 is the only item with two, so it is listed
        // twice when the tariff is not filtered, and it alone appears under tariff 2.
        Service = AddJob(QStringLiteral("S1"), QStringLiteral("Пломба световая"), JobKind::Service,
                         {{1, 100, 100}, {2, 5, 101}});
        AddJob(QStringLiteral("G1"), QStringLiteral("Щетка"), JobKind::Goods, {{1, 200, 100}});
        AddJob(QStringLiteral("H1"), QStringLiteral("=== ТЕРАПИЯ ==="), JobKind::Header,
               {{1, 0, 100}});
        AddJob(QStringLiteral("E1"), QString(), JobKind::Empty, {{1, 0, 100}});
        // No price at all: this item shows only when the tariff filter is off.
        AddJob(QStringLiteral("N1"), QStringLiteral("Без цены"));
        const qint64 old = AddJob(QStringLiteral("O1"), QStringLiteral("Старая"), JobKind::Service,
                                  {{1, 10, 100}});
        // The quote and the percent sign would break or widen a search whose text was pasted into
        // the statement.
        AddJob(QStringLiteral("Q'1"), QStringLiteral("Зуб 'мудрости' 50%"), JobKind::Service,
               {{1, 70, 100}});
        ExecSqlText(
            QStringLiteral("update JOBS set JOB_VALID = :D where JOB_NO = :J"),
            {{QStringLiteral("D"), QDate::currentDate().addDays(-1)}, {QStringLiteral("J"), old}});
        // Only G1 has a room and materials, so the room and norms filters must each return it
        // alone.
        Exec("update JOBS set JOB_MATS_COUNT = 2, JOB_CAB_NO = 5 where JOB_DENOTE = 'G1'");
        Group = InsertJobGroup(*Db(), 0, QStringLiteral("01"), QStringLiteral("ТЕРАПИЯ"));
        AddJobToGroup(*Db(), Group, Service);
    }

    // The codes listed, in the list's order (the code order).
    QStringList Codes(const TJobsFilter& filter,
                      const QString& column = QStringLiteral("JOB_DENOTE"))
    {
        // Order matters when comparing, as the rows are taken as they come. The column can be
        // changed to read prices or currencies from the same statement.
        const TBuiltSql b = BuildJobsSql(filter);
        TQuery q(Db());
        q.SetSql(b.Sql);
        for (auto it = b.Params.begin(); it != b.Params.end(); ++it)
            q.SetParam(it.key(), it.value());
        q.Open();
        QStringList out;
        for (; !q.Eof(); q.Next())
            out << q.FieldByName(column).AsString();
        return out;
    }

    // Sets only the tariff and the currency; the other fields keep their defaults, which the first
    // case of the table checks.
    TJobsFilter Base() const
    {
        TJobsFilter f;
        f.TariffNo = 1;
        f.CurrencyNo = 100;
        return f;
    }

    qint64 Service = 0;
    // Filled in SetUp, so cases that need it capture the fixture and read it when they run.
    qint64 Group = 0;
};

TEST_P(JobsListTest, FilterCombinations)
{
    struct TCase
    {
        const char* what;
        // Changes a fresh copy of Base, so no case inherits settings from the one before.
        std::function<void(TJobsFilter&)> set;
        QStringList codes;
    };
    const auto S = [](const char* c) { return QString::fromUtf8(c); };
    // Expected codes are in code order. Headings are listed along with services, goods or works,
    // and choosing Headers together with Services narrows the list to headings alone.
    const TCase cases[] = {
        {"defaults: tariff 1, valid only, every kind",
         [](TJobsFilter&) {},
         {S("E1"), S("G1"), S("H1"), S("Q'1"), S("S1")}},
        {"without tariff an item is listed once per price, or once without one",
         [](TJobsFilter& f) { f.ByTariff = false; },
         {S("E1"), S("G1"), S("H1"), S("N1"), S("Q'1"), S("S1"), S("S1")}},
        {"valid and invalid",
         [](TJobsFilter& f) { f.OnlyValid = false; },
         {S("E1"), S("G1"), S("H1"), S("O1"), S("Q'1"), S("S1")}},
        {"headers with services: headers only",
         [](TJobsFilter& f) { f.Headers = f.Services = true; },
         {S("H1")}},
        {"services: headers and services",
         [](TJobsFilter& f) { f.Services = true; },
         {S("H1"), S("Q'1"), S("S1")}},
        {"goods and works", [](TJobsFilter& f) { f.Goods = f.Works = true; }, {S("G1"), S("H1")}},
        {"by group",
         [this](TJobsFilter& f) {
             f.ByGroup = true;
             f.GroupNo = Group;
         },
         {S("S1")}},
        {"by group on the [..] row: empty",
         [](TJobsFilter& f) {
             f.ByGroup = true;
             // The [..] row leads up a level and is not a group with items, so the list must be
             // empty instead of showing everything.
             f.GroupNo = JliUpRowNo;
         },
         {}},
        {"not in a group",
         [](TJobsFilter& f) { f.NotInGroup = true; },
         {S("E1"), S("G1"), S("H1"), S("Q'1")}},
        {"room",
         [](TJobsFilter& f) {
             f.ByRoom = true;
             f.RoomNo = 5;
         },
         {S("G1")}},
        {"with norms", [](TJobsFilter& f) { f.WithNorms = true; }, {S("G1")}},
        {"name, any case",
         [](TJobsFilter& f) { f.SearchText = QStringLiteral("пломба"); },
         {S("S1")}},
        {"name with a quote is a value",
         [](TJobsFilter& f) { f.SearchText = QStringLiteral("'мудр"); },
         {S("Q'1")}},
        {"percent sign is matched literally",
         [](TJobsFilter& f) { f.SearchText = QStringLiteral("0%"); },
         {S("Q'1")}},
        {"code",
         [](TJobsFilter& f) {
             f.SearchMode = TJobSearchMode::ByCode;
             f.SearchText = QStringLiteral("'");
         },
         {S("Q'1")}},
        {"group modes leave the items alone",
         [](TJobsFilter& f) {
             f.SearchMode = TJobSearchMode::ByGroupName;
             // No item matches "zzz"; the full list shows that a group search does not filter
             // items.
             f.SearchText = QStringLiteral("zzz");
         },
         {S("E1"), S("G1"), S("H1"), S("Q'1"), S("S1")}},
    };
    for (const TCase& c : cases) {
        TJobsFilter f = Base();
        c.set(f);
        EXPECT_EQ(Codes(f), c.codes) << c.what;
        const TBuiltSql b = BuildJobsSql(f);
        // The search text is bound, never part of the statement.
        if (f.SearchText.size() > 1) {
            EXPECT_FALSE(b.Sql.contains(f.SearchText)) << c.what;
        }
    }
}

TEST_P(JobsListTest, ConvertedPriceInTheChosenCurrency)
{
    TJobsFilter f = Base();
    f.TariffNo = 2; // S1 costs 5 dollars
    EXPECT_EQ(Codes(f, QStringLiteral("CUR_DENOTE")), QStringList{QStringLiteral("USD")});
    const QStringList roubles = Codes(f, QStringLiteral("JPR_COST_CUR"));
    ASSERT_EQ(roubles.size(), 1);
    // 5 dollars give 450 roubles, so the fixture's rate is 90.
    EXPECT_DOUBLE_EQ(roubles[0].toDouble(), 450);
    f.CurrencyNo = 101;
    // With the price already in the chosen currency the amount stays 5. An empty list would read
    // as 0 and fail without an index error.
    EXPECT_DOUBLE_EQ(Codes(f, QStringLiteral("JPR_COST_CUR")).value(0).toDouble(), 5);
    f.CurrencyNo = 999; // no such currency: no converted price, the row stays
    EXPECT_EQ(Codes(f, QStringLiteral("JPR_COST_CUR")), QStringList{QString()});
}

TEST_P(JobsListTest, OrderComesFromTheColumnList)
{
    TJobsFilter f = Base();
    f.Order = QStringLiteral("JPR_COST");
    // G1 costs 200, the highest price under tariff 1; the text order of codes would put S1 last.
    EXPECT_EQ(Codes(f).last(), QStringLiteral("G1"));
    f.Order = QStringLiteral("JOB_NAME; drop table JOBS");
    // A text that is not a known column is dropped and the code order used, so nothing from Order
    // reaches the statement unchecked.
    EXPECT_TRUE(BuildJobsSql(f).Sql.endsWith(QStringLiteral("order by JOB_DENOTE")));
    EXPECT_EQ(Codes(f).size(), 5);
}

// Needs no database, hence a plain TEST that runs once. The prefix follows a fixed order,
// whichever flag was set first, and is empty with no kind chosen.
TEST(JobsListCaption, KindPrefix)
{
    TJobsFilter f;
    EXPECT_EQ(JobKindsPrefix(f), QString());
    f.Services = f.Headers = true;
    EXPECT_EQ(JobKindsPrefix(f), QStringLiteral("Услуги - Заголовки - "));
}

TEST_P(JobsListTest, GroupLevels)
{
    const qint64 sub =
        InsertJobGroup(*Db(), Group, QStringLiteral("0101"), QStringLiteral("Кариес"));
    InsertJobGroup(*Db(), 0, QStringLiteral("02"), QStringLiteral("ХИРУРГИЯ"));
    // Does for groups what Codes does for items: level is the key of the parent group, with 0 for
    // the top.
    const auto names = [this](qint64 level, TJobSearchMode mode, const QString& text) {
        const TBuiltSql b = BuildJobListsSql(level, mode, text);
        TQuery q(Db());
        q.SetSql(b.Sql);
        for (auto it = b.Params.begin(); it != b.Params.end(); ++it)
            q.SetParam(it.key(), it.value());
        q.Open();
        QStringList out;
        for (; !q.Eof(); q.Next())
            out << q.FieldByName(QStringLiteral("JLI_NAME")).AsString();
        return out;
    };
    EXPECT_EQ(names(0, TJobSearchMode::ByName, {}),
              (QStringList{QStringLiteral("ТЕРАПИЯ"), QStringLiteral("ХИРУРГИЯ")}));
    // Below the top level the [..] row comes first, before the subgroups; at level 0 there is
    // nothing above and it is absent.
    EXPECT_EQ(names(Group, TJobSearchMode::ByName, {}),
              (QStringList{QStringLiteral("[..]"), QStringLiteral("Кариес")}));
    EXPECT_EQ(names(0, TJobSearchMode::ByGroupName, QStringLiteral("хир")),
              QStringList{QStringLiteral("ХИРУРГИЯ")});
    // The lone quote must be taken as a value: no match and no statement error.
    EXPECT_EQ(names(0, TJobSearchMode::ByGroupCode, QStringLiteral("'")), QStringList{});
    // Adding the subgroup must also update the parent's row, which holds 1 after one insert.
    EXPECT_EQ(SelectInt(QStringLiteral("select JLI_CHILDS from JOBLISTS where JLI_NO = :G"),
                        {{QStringLiteral("G"), Group}}),
              1);
    (void)sub;
}

KV_INSTANTIATE_ENGINES(JobsListTest);

} // namespace
