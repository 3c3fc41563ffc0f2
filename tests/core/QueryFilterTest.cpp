// The client-side filter of a query: the conditions it reads and how it compares values, and
// a filtered list seen through navigation, the record count, Locate, deletes and the grid model,
// read in pages (small pages and memory, so that the list crosses many page boundaries) or as
// a whole, on both engines.
#include "core/db/QueryFilter.h"
#include "TestDb.h"
#include "core/db/Query.h"
#include "core/db/QueryModel.h"
#include "core/lib/Lookups.h"

#include <QTableView>

namespace {

// --- conditions ----------------------------------------------------------------------------------

const QStringList Columns = {QStringLiteral("PMT_NO"), QStringLiteral("NAME"),
                             QStringLiteral("SUMKRE"), QStringLiteral("DAY"),
                             QStringLiteral("MY FIELD")};

QVector<QVariant> Row(QVariant no, QVariant name, QVariant sum, QVariant day = QVariant(),
                      QVariant other = QVariant())
{
    return {no, name, sum, day, other};
}

struct TFilterCase
{
    const char* Filter;
    QVector<QVariant> Row;
    bool Passes;
};

TEST(QueryFilterTest, ConditionsCompareAsTheListsWriteThem)
{
    const QDateTime day(QDate(2026, 3, 5), QTime(0, 0));
    const QDateTime noon(QDate(2026, 3, 5), QTime(12, 30));
    const TFilterCase cases[] = {
        // A quoted number against a numeric key compares by value.
        {"PMT_NO<>'121'", Row(121.0, "a", 1), false},
        {"PMT_NO<>'121'", Row(qint64(12), "a", 1), true},
        {"PMT_NO = 121", Row(QStringLiteral("121"), "a", 1), true},
        // Sum bands with both ends included; a comma before the decimals as well as a point.
        {"(SUMKRE  >= 100)and (SUMKRE  <= 500)", Row(1, "a", 100.0), true},
        {"(SUMKRE  >= 100)and (SUMKRE  <= 500)", Row(1, "a", 500.0), true},
        {"(SUMKRE  >= 100)and (SUMKRE  <= 500)", Row(1, "a", 500.01), false},
        {"SUMKRE > 99,5", Row(1, "a", 99.6), true},
        {"SUMKRE > -1 and SUMKRE < .5", Row(1, "a", 0.25), true},
        // An empty field fails every comparison, <> included; IS NULL and = NULL find it.
        {"SUMKRE <> 5", Row(1, "a", QVariant()), false},
        {"SUMKRE is null", Row(1, "a", QVariant()), true},
        {"SUMKRE = NULL", Row(1, "a", QVariant()), true},
        {"SUMKRE IS NOT NULL", Row(1, "a", QVariant()), false},
        {"NULL <> SUMKRE", Row(1, "a", 3), true},
        // Texts: with regard to case; '*' matches any run; a quote doubled inside.
        {"NAME = 'Страх*'", Row(1, QStringLiteral("Страховая компания"), 1), true},
        {"NAME = 'страх*'", Row(1, QStringLiteral("Страховая компания"), 1), false},
        {"NAME <> '*компания'", Row(1, QStringLiteral("Страховая компания"), 1), false},
        {"NAME = 'O''Brien'", Row(1, QStringLiteral("O'Brien"), 1), true},
        {"'Б' < NAME", Row(1, QStringLiteral("В"), 1), true},
        {"NAME >= 'В'", Row(1, QStringLiteral("Б"), 1), false},
        // Dates against the forms the system writes them in.
        {"DAY = '05.03.2026'", Row(1, "a", 1, day), true},
        {"DAY > '2026-03-05'", Row(1, "a", 1, noon), true},
        {"DAY < '05.03.2026 12:00'", Row(1, "a", 1, noon), false},
        {"DAY = 'вчера'", Row(1, "a", 1, day), false},
        // Precedence: NOT before AND before OR; words in any case; names in brackets.
        {"not PMT_NO = 1 and NAME = 'a' or SUMKRE = 9", Row(1, "a", 9), true},
        {"not (PMT_NO = 1 and NAME = 'a' or SUMKRE = 9)", Row(1, "a", 9), false},
        {"NOT PMT_NO = 1 AND NAME = 'a'", Row(2, "a", 0), true},
        {"[My Field] = 'x' Or \"pmt_no\" = 7", Row(7, "a", 0, QVariant(), "y"), true},
        {"[My Field] = 'x'", Row(7, "a", 0, QVariant(), "x"), true},
    };
    for (const TFilterCase& c : cases) {
        SCOPED_TRACE(c.Filter);
        TQueryFilter f = TQueryFilter::Parse(QString::fromUtf8(c.Filter));
        f.Bind(Columns);
        EXPECT_EQ(f.Accept(c.Row), c.Passes);
    }
}

// Brackets, NOTs and conditions beyond a fixed limit are refused with a message: a filter a
// million brackets deep would otherwise overflow the stack.
TEST(QueryFilterTest, DeepOrLongConditionsAreRefusedNotOverflowed)
{
    const auto nested = [](int depth, const QString& open, const QString& close) {
        return open.repeated(depth) + QStringLiteral("PMT_NO = 1") + close.repeated(depth);
    };
    EXPECT_NO_THROW(TQueryFilter::Parse(nested(60, QStringLiteral("("), QStringLiteral(")"))));
    EXPECT_NO_THROW(TQueryFilter::Parse(nested(60, QStringLiteral("not "), QString())));
    for (const QString& text :
         {nested(65, QStringLiteral("("), QStringLiteral(")")),
          nested(1000000, QStringLiteral("("), QStringLiteral(")")),
          nested(1000000, QStringLiteral("not "), QString()),
          nested(1000000, QStringLiteral("(not "), QStringLiteral(")")),
          QStringLiteral("PMT_NO = 1") + QStringLiteral(" and PMT_NO = 1").repeated(200000)}) {
        try {
            TQueryFilter::Parse(text);
            FAIL() << "accepted " << text.left(40).toStdString();
        } catch (const EDatabaseError& e) {
            EXPECT_TRUE(e.Message.contains(QStringLiteral("больше"))) << e.Message.left(200).toStdString();
        }
    }
    TQueryFilter chain = TQueryFilter::Parse(QStringLiteral("PMT_NO = 1") +
                                             QStringLiteral(" or PMT_NO = 2").repeated(999));
    chain.Bind(Columns);
    EXPECT_TRUE(chain.Accept(Row(2, QVariant(), QVariant())));
}

TEST(QueryFilterTest, MistakesAreRefusedWithTheirPlace)
{
    const char* const wrong[] = {
        "",      "PMT_NO <>", "(PMT_NO = 1", "NAME = 'a", "PMT_NO",    "PMT_NO = 1 NAME",
        "A ~ 1", "A < NULL",  "A = 1 and",   "[NAME",     "A = 12abc", "A = 1; drop table X",
    };
    for (const char* text : wrong) {
        SCOPED_TRACE(text);
        EXPECT_THROW(TQueryFilter::Parse(QString::fromUtf8(text)), EDatabaseError);
    }
    TQueryFilter f = TQueryFilter::Parse(QStringLiteral("NO_SUCH = 1 or PMT_NO = 2"));
    EXPECT_EQ(f.FieldNames(), QStringList({QStringLiteral("NO_SUCH"), QStringLiteral("PMT_NO")}));
    try {
        f.Bind(Columns);
        FAIL() << "an unknown field was bound";
    } catch (const EDatabaseError& e) {
        EXPECT_TRUE(e.Message.contains(QStringLiteral("NO_SUCH"))) << e.Message.toStdString();
    }
}

// --- filtered lists
// --------------------------------------------------------------------------------

constexpr int RowCount = 1000;

class QueryFilterListTest : public TDbTest
{
protected:
    void SetUp() override
    {
        TDbTest::SetUp();
        Db()->Exec(QStringLiteral("CREATE TABLE F (F_NO %1 PRIMARY KEY, F_KIND %2, F_SUM %3)")
                       .arg(Db()->Dialect().BigIntType(), Db()->Dialect().TextType(10),
                            Db()->Dialect().DoubleType()));
        TTransactionScope scope(Db());
        TQuery q(Db());
        q.SetSql(QStringLiteral("insert into F values (:No, :Kind, :Sum)"));
        for (int i = 1; i <= RowCount; ++i) {
            q.SetParam(QStringLiteral("No"), i);
            q.SetParam(QStringLiteral("Kind"), Kind(i));
            q.SetParam(QStringLiteral("Sum"), i % 10 == 0 ? QVariant() : QVariant(i * 1.5));
            q.ExecSql();
        }
        scope.Commit();
    }

    static QString Kind(int i) { return i % 7 == 0 ? QStringLiteral("Б%1").arg(i % 3) : "A"; }

    // The keys that pass "F_KIND = 'Б*' and F_SUM > 300", in descending key order.
    static std::vector<qint64> Passing()
    {
        std::vector<qint64> keys;
        for (int i = RowCount; i >= 1; --i)
            if (i % 7 == 0 && i % 10 != 0 && i * 1.5 > 300)
                keys.push_back(i);
        return keys;
    }

    static qint64 Key(TQuery& q) { return q.FieldByName(QStringLiteral("F_NO")).AsLargeInt(); }

    static std::vector<qint64> ReadForward(TQuery& q)
    {
        std::vector<qint64> keys;
        for (q.First(); !q.Eof(); q.Next())
            keys.push_back(Key(q));
        return keys;
    }
};

const char* const FilterText = "F_KIND = 'Б*' and F_SUM > 300";

TEST_P(QueryFilterListTest, FilteredListShowsOnlyPassingRowsAcrossPages)
{
    const std::vector<qint64> expected = Passing();
    ASSERT_GT(expected.size(), 64u); // more than a page, more than the rows kept in memory
    // Read in pages (an order of its own) and read as a whole (none).
    const struct
    {
        const char* Sql;
        bool Paged;
    } lists[] = {
        {"select F_NO, F_KIND, F_SUM from F order by F_NO desc", true},
        {"select F_NO, F_KIND, F_SUM from F where F_NO > 0 group by F_NO, F_KIND, F_SUM", false},
    };
    for (const auto& list : lists) {
        SCOPED_TRACE(list.Sql);
        TQuery q(Db());
        q.SetSql(QString::fromLatin1(list.Sql));
        q.SetPaging(16, 32, 64);
        SetQueryFilter(q, QString::fromUtf8(FilterText), true);
        EXPECT_EQ(q.Paged(), list.Paged);

        std::vector<qint64> forward = ReadForward(q);
        if (!list.Paged)
            std::sort(forward.rbegin(), forward.rend());
        EXPECT_EQ(forward, expected);
        EXPECT_EQ(q.RecordCount(), int(expected.size()));
        if (!list.Paged)
            continue;
        EXPECT_LE(q.RowsInMemory(), 64);

        std::vector<qint64> backward;
        for (q.Last(); !q.Bof(); q.Prior())
            backward.push_back(Key(q));
        std::reverse(backward.begin(), backward.end());
        EXPECT_EQ(backward, expected);

        // Locate finds a passing row deep in the list at its place, and never one filtered out.
        const qint64 deep = expected[expected.size() - 5];
        ASSERT_TRUE(q.Locate(QStringLiteral("F_NO"), deep));
        EXPECT_EQ(Key(q), deep);
        EXPECT_EQ(q.RecNo(), int(expected.size()) - 4);
        EXPECT_FALSE(q.Locate(QStringLiteral("F_NO"), 700)); // a 'Б' row of sum 0: no sum
        EXPECT_FALSE(q.Locate(QStringLiteral("F_NO"), 999)); // kind 'A'
        q.SetRecNo(37);
        EXPECT_EQ(Key(q), expected[36]);

        // Reopened at once at the end, and as a whole again once the filter is cleared.
        q.Close();
        q.Open();
        q.Last();
        EXPECT_EQ(Key(q), expected.back());
        ClearQueryFilter(q, true);
        EXPECT_EQ(q.RecordCount(), RowCount);
        EXPECT_EQ(Key(q), RowCount);
    }
}

TEST_P(QueryFilterListTest, EmptyTextLeavesTheListWholeAndAMistakeKeepsTheOldFilter)
{
    TQuery q(Db());
    q.SetSql(QStringLiteral("select F_NO, F_KIND, F_SUM from F order by F_NO"));
    SetQueryFilter(q, QStringLiteral("F_NO <= 3"), true);
    EXPECT_TRUE(q.Filtered());
    EXPECT_EQ(q.RecordCount(), 3);

    SetQueryFilter(q, QStringLiteral("  "), true);
    EXPECT_FALSE(q.Filtered());
    EXPECT_EQ(q.RecordCount(), RowCount);

    SetQueryFilter(q, QStringLiteral("F_NO <= 3"), false);
    EXPECT_FALSE(q.Active());
    EXPECT_THROW(SetQueryFilter(q, QStringLiteral("F_NO <="), true), EDatabaseError);
    EXPECT_EQ(q.Filter(), QStringLiteral("F_NO <= 3"));
    q.Open();
    EXPECT_EQ(q.RecordCount(), 3);

    // A field the statement does not have is named when the query opens.
    q.Close();
    q.SetFilter(QStringLiteral("F_NOPE = 1"));
    EXPECT_THROW(q.Open(), EDatabaseError);
    EXPECT_FALSE(q.Active());

    // Switching an open query's filter shows the new rows at once.
    q.SetFilter(QString());
    q.Open();
    q.SetFilter(QStringLiteral("F_NO = 5 or F_NO = 6"));
    EXPECT_EQ(q.RecordCount(), 2);
    q.SetFiltered(false);
    EXPECT_EQ(q.RecordCount(), RowCount);
}

TEST_P(QueryFilterListTest, DeletingFromAFilteredPagedListKeepsTheRowsAfterIt)
{
    std::vector<qint64> expected = Passing();
    TQuery q(Db());
    q.SetSql(QStringLiteral("select F_NO, F_KIND, F_SUM from F order by F_NO desc"));
    q.SetUpdateTable(QStringLiteral("F"), QStringLiteral("F_NO"));
    q.SetPaging(16, 32, 64);
    SetQueryFilter(q, QString::fromUtf8(FilterText), true);
    q.SetRecNo(20);
    ASSERT_EQ(Key(q), expected[19]);
    q.Delete();
    expected.erase(expected.begin() + 19);
    EXPECT_EQ(Key(q), expected[19]);

    // Rows dropped from memory are read again at their places.
    std::vector<qint64> keys = ReadForward(q);
    EXPECT_EQ(keys, expected);
    q.Open();
    EXPECT_EQ(ReadForward(q), expected);
}

TEST_P(QueryFilterListTest, GridShowsTheFilteredRowsAndFollowsLocate)
{
    const std::vector<qint64> expected = Passing();
    TQuery q(Db());
    q.SetSql(QStringLiteral("select F_NO, F_KIND, F_SUM from F order by F_NO desc"));
    q.SetPaging(16, 32, 64);
    q.SetFilter(QString::fromUtf8(FilterText));
    q.SetFiltered(true);
    TQueryModel model(&q, nullptr, 16);
    QTableView view;
    model.AttachView(&view);
    q.Open();
    EXPECT_EQ(model.rowCount(), 16);
    while (model.canFetchMore(QModelIndex()))
        model.fetchMore(QModelIndex());
    ASSERT_EQ(model.rowCount(), int(expected.size()));
    for (int row : {0, 15, 16, int(expected.size()) - 1})
        EXPECT_EQ(model.data(model.index(row, 0), Qt::EditRole).toLongLong(),
                  expected[size_t(row)]);

    ASSERT_TRUE(q.Locate(QStringLiteral("F_NO"), expected[50]));
    EXPECT_EQ(view.currentIndex().row(), 50);
}

KV_INSTANTIATE_ENGINES(QueryFilterListTest);

} // namespace
