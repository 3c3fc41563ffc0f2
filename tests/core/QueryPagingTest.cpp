// Lists read in pages of their own statement: navigation across pages, Locate by the row's place
// in the order (ties and NULLs included), live editing of a paged list, and what Close releases.
// Small pages and a small memory limit make every list here cross many page boundaries and drop
// rows from memory.
#include "TestDb.h"
#include "core/db/Query.h"
#include "core/db/QueryModel.h"
#include "core/db/QueryPager.h"
#include "core/db/SummarySelect.h"
#include "core/lib/BaseLibEdit.h"

#include <QSqlDriver>
#include <sqlite3.h>

#include <QTableView>
#include <QTest>

#include <algorithm>
#include <functional>
#include <optional>

namespace {

constexpr int RowCount = 1000;

struct TPerson
{
    qint64 No;
    std::optional<QString> Name; // every tenth row has none; names repeat (ties)
};

TPerson PersonAt(int i)
{
    TPerson p{i, std::nullopt};
    if (i % 10 != 0)
        p.Name = QStringLiteral("N%1").arg((i * 7) % 37, 2, 10, QLatin1Char('0'));
    return p;
}

// Where NULL sorts on each engine: PostgreSQL above every value, SQLite below.
bool NullsFirst(TEngine engine, bool descending)
{
    return engine == TEngine::PostgreSQL ? descending : !descending;
}

class QueryPagingTest : public TDbTest
{
protected:
    void SetUp() override
    {
        TDbTest::SetUp();
        Db()->Exec(QStringLiteral("CREATE TABLE P (P_NO %1 PRIMARY KEY, P_NAME %2)")
                       .arg(Db()->Dialect().BigIntType(), Db()->Dialect().TextType(20)));
        TTransactionScope scope(Db());
        TQuery q(Db());
        q.SetSql(QStringLiteral("insert into P values (:No, :Name)"));
        for (int i = 1; i <= RowCount; ++i) {
            const TPerson p = PersonAt(i);
            q.SetParam(QStringLiteral("No"), p.No);
            q.SetParam(QStringLiteral("Name"), p.Name ? QVariant(*p.Name) : QVariant());
            q.ExecSql();
            People.push_back(p);
        }
        scope.Commit();
    }

    // The keys in the order of "order by P_NAME [desc]", ties by key as the list reads them
    // (ascending, or in the order's direction when the list names the key as unique).
    std::vector<qint64> ExpectedByName(bool descending, bool tiesDescending = false) const
    {
        std::vector<TPerson> sorted = People;
        const bool nullsFirst = NullsFirst(GetParam(), descending);
        std::sort(sorted.begin(), sorted.end(), [&](const TPerson& a, const TPerson& b) {
            if (a.Name.has_value() != b.Name.has_value())
                return a.Name.has_value() != nullsFirst;
            if (a.Name && *a.Name != *b.Name)
                return descending ? *a.Name > *b.Name : *a.Name < *b.Name;
            return tiesDescending ? a.No > b.No : a.No < b.No;
        });
        std::vector<qint64> keys;
        for (const TPerson& p : sorted)
            keys.push_back(p.No);
        return keys;
    }

    void OpenSmall(TQuery& q, const QString& sql)
    {
        q.SetSql(sql);
        q.SetPaging(16, 64, 128);
        q.Open();
    }

    static qint64 Key(TQuery& q) { return q.FieldByName(QStringLiteral("P_NO")).AsLargeInt(); }

    // An expression that counts the runs of the statement it stands in: a subquery that depends
    // on no row, which either engine works out once per run, calls a counter of the test's.
    QString RunCounter()
    {
        SqliteRuns() = 0;
        if (GetParam() == TEngine::PostgreSQL) {
            Db()->Exec(QStringLiteral("CREATE SEQUENCE KV_RUNS"));
            return QStringLiteral("(select nextval('kv_runs'))");
        }
        const QVariant h = Db()->Handle().driver()->handle();
        EXPECT_EQ(qstrcmp(h.typeName(), "sqlite3*"), 0);
        sqlite3_create_function_v2(
            *static_cast<sqlite3* const*>(h.constData()), "kv_run", 0, SQLITE_UTF8, nullptr,
            [](sqlite3_context* ctx, int, sqlite3_value**) {
                sqlite3_result_int(ctx, ++SqliteRuns());
            },
            nullptr, nullptr, nullptr);
        return QStringLiteral("(select kv_run())");
    }
    int Runs()
    {
        if (GetParam() != TEngine::PostgreSQL)
            return SqliteRuns();
        TQuery check(Db());
        check.SetSql(QStringLiteral("select case when is_called then last_value else 0 end "
                                    "from KV_RUNS"));
        check.Open();
        return check.Fields(0).AsInteger();
    }
    static int& SqliteRuns()
    {
        static int runs = 0;
        return runs;
    }

    std::vector<TPerson> People;
};

struct TOrderCase
{
    const char* Sql;
    bool ByName;
    bool Descending;
};

const TOrderCase OrderCases[] = {
    {"select P_NO, P_NAME from P order by P_NAME", true, false},
    {"select P_NO, P_NAME from P order by P_NAME desc", true, true},
    {"select * from P order by 2 desc", true, true},
    {"select P_NO, P_NAME from P order by P_NO", false, false},
    // An order the list cannot compare itself (rows found by reading in order); upper() keeps
    // the order of these names.
    {"select P_NO, P_NAME from P order by upper(P_NAME), P_NO", true, false},
};

std::vector<qint64> ExpectedFor(const TOrderCase& c,
                                const std::function<std::vector<qint64>(bool)>& byName)
{
    if (c.ByName)
        return byName(c.Descending);
    std::vector<qint64> keys;
    for (int i = 1; i <= RowCount; ++i)
        keys.push_back(i);
    return keys;
}

TEST_P(QueryPagingTest, NavigationCrossesPagesWithoutLosingOrRepeatingRows)
{
    for (const TOrderCase& c : OrderCases) {
        SCOPED_TRACE(c.Sql);
        const std::vector<qint64> expected =
            ExpectedFor(c, [this](bool desc) { return ExpectedByName(desc); });
        TQuery q(Db());
        OpenSmall(q, QString::fromLatin1(c.Sql));
        EXPECT_TRUE(q.Paged());

        std::vector<qint64> forward;
        for (q.First(); !q.Eof(); q.Next())
            forward.push_back(Key(q));
        EXPECT_EQ(forward, expected);
        EXPECT_LE(q.RowsInMemory(), 128);

        q.Next(); // past the end stays at the last row
        EXPECT_TRUE(q.Eof());
        EXPECT_EQ(Key(q), expected.back());

        std::vector<qint64> backward;
        for (q.Last(); !q.Bof(); q.Prior())
            backward.push_back(Key(q));
        std::reverse(backward.begin(), backward.end());
        EXPECT_EQ(backward, expected);
        EXPECT_EQ(q.RecNo(), 1);

        q.SetRecNo(613);
        EXPECT_EQ(Key(q), expected[612]);
        EXPECT_EQ(q.RecordCount(), RowCount);
        EXPECT_LE(q.RowsInMemory(), 128);

        // Reopened, Last goes straight to the end without reading what lies before it.
        q.Open();
        q.Last();
        EXPECT_EQ(q.RecNo(), RowCount);
        EXPECT_EQ(Key(q), expected.back());
        EXPECT_LE(q.RowsInMemory(), 64);
    }
}

TEST_P(QueryPagingTest, LocateFindsTheRowDeepInTheListWithTiesAndNulls)
{
    for (const TOrderCase& c : OrderCases) {
        SCOPED_TRACE(c.Sql);
        const std::vector<qint64> expected =
            ExpectedFor(c, [this](bool desc) { return ExpectedByName(desc); });
        for (size_t pos : {size_t(0), size_t(15), size_t(16), size_t(333), size_t(700), size_t(998),
                           size_t(999)}) {
            SCOPED_TRACE(pos);
            TQuery q(Db());
            OpenSmall(q, QString::fromLatin1(c.Sql));
            const int pagesAtOpen = q.PagesRead();
            ASSERT_TRUE(q.Locate(QStringLiteral("P_NO"), double(expected[pos])));
            // Found by its place in the order: only the pages of the rows that tie with it in the
            // order are read, not the rows before them.
            if (!QString::fromLatin1(c.Sql).contains(u"upper")) {
                size_t tieStart = pos;
                while (c.ByName && tieStart > 0 &&
                       PersonAt(int(expected[tieStart - 1])).Name ==
                           PersonAt(int(expected[pos])).Name)
                    --tieStart;
                EXPECT_LE(q.PagesRead() - pagesAtOpen, int(pos - tieStart) / 16 + 2);
            }
            EXPECT_EQ(q.RecNo(), int(pos) + 1);
            EXPECT_EQ(Key(q), expected[pos]);
            EXPECT_GE(q.FetchedCount(), int(pos) + 1);
            if (pos + 1 < expected.size()) {
                q.Next();
                EXPECT_EQ(Key(q), expected[pos + 1]);
                q.Prior();
            }
            if (pos > 0) {
                q.Prior();
                EXPECT_EQ(Key(q), expected[pos - 1]);
            }
            EXPECT_LE(q.RowsInMemory(), 128);
        }

        TQuery q(Db());
        OpenSmall(q, QString::fromLatin1(c.Sql));
        q.SetRecNo(5);
        EXPECT_FALSE(q.Locate(QStringLiteral("P_NO"), 99999));
        EXPECT_EQ(q.RecNo(), 5);

        // A value that many rows share: the first of them in the list's order.
        const QString name = QStringLiteral("N05");
        const auto first = std::find_if(expected.begin(), expected.end(), [&](qint64 key) {
            return PersonAt(int(key)).Name == name;
        });
        ASSERT_TRUE(q.Locate(QStringLiteral("P_NAME"), name));
        EXPECT_EQ(q.RecNo(), int(first - expected.begin()) + 1);
        ASSERT_TRUE(
            q.Locate(QStringLiteral("p_name"), QStringLiteral("n05"), TQuery::CaseInsensitive));
        EXPECT_EQ(q.RecNo(), int(first - expected.begin()) + 1);
    }
}

TEST_P(QueryPagingTest, ListWithAUniqueKeyBreaksTiesByTheKeyAlone)
{
    // The key runs in the direction of the order's last item; a name that is no output column
    // leaves the order made total by every column, as without a key.
    struct TKeyCase
    {
        const char* Key;
        bool TiesFollowOrder;
    };
    for (const TKeyCase& k : {TKeyCase{"p_no", true}, TKeyCase{"NOPE", false}}) {
        for (const TOrderCase& c : OrderCases) {
            SCOPED_TRACE(std::string(c.Sql) + " / " + k.Key);
            const std::vector<qint64> expected = ExpectedFor(
                c, [&](bool desc) { return ExpectedByName(desc, k.TiesFollowOrder && desc); });
            TQuery q(Db());
            q.SetUniqueKey({QString::fromLatin1(k.Key)});
            OpenSmall(q, QString::fromLatin1(c.Sql));
            EXPECT_TRUE(q.Paged());
            std::vector<qint64> forward;
            for (q.First(); !q.Eof(); q.Next())
                forward.push_back(Key(q));
            EXPECT_EQ(forward, expected);
            q.Open();
            q.Last(); // the tail read in the reverse order
            EXPECT_EQ(Key(q), expected.back());
            q.Prior();
            EXPECT_EQ(Key(q), expected[expected.size() - 2]);
            for (size_t pos : {size_t(17), size_t(512), size_t(998)}) {
                q.Open();
                ASSERT_TRUE(q.Locate(QStringLiteral("P_NO"), double(expected[pos])));
                EXPECT_EQ(q.RecNo(), int(pos) + 1);
                q.Next();
                EXPECT_EQ(Key(q), expected[pos + 1]);
            }
        }
    }

    // Made total by the key, a list with a column of a type the server cannot sort (json on
    // PostgreSQL) is read in pages too.
    const QString type =
        GetParam() == TEngine::PostgreSQL ? QStringLiteral("JSON") : QStringLiteral("TEXT");
    Db()->Exec(QStringLiteral("CREATE TABLE J (J_NO %1, J_DOC %2)")
                   .arg(Db()->Dialect().BigIntType(), type));
    for (int i = 1; i <= 40; ++i)
        Db()->Exec(QStringLiteral("INSERT INTO J VALUES (%1, '{\"a\": %2}')").arg(i).arg(i % 3));
    TQuery list(Db());
    list.SetUniqueKey({QStringLiteral("J_NO")});
    // An expression last in the order: the key runs ascending.
    list.SetSql(QStringLiteral("select J_NO, J_DOC from J order by cast(J_DOC as text) desc"));
    list.SetPaging(8, 8, 16);
    list.Open();
    EXPECT_TRUE(list.Paged());
    std::vector<qint64> keys;
    for (; !list.Eof(); list.Next())
        keys.push_back(list.Fields(0).AsLargeInt());
    std::vector<qint64> expectedJ;
    for (int a : {2, 1, 0})
        for (int i = 1; i <= 40; ++i)
            if (i % 3 == a)
                expectedJ.push_back(i);
    EXPECT_EQ(keys, expectedJ);
}

TEST_P(QueryPagingTest, ListReadThroughAPageDriverKeepsItsRowsOrderAndCount)
{
    // The list joins a second row to each and binds a parameter; the driver names the same rows'
    // keys in the same order without the join. Reading, jumping, finding and counting give what
    // the list gives without a driver.
    struct TDriverCase
    {
        const char* Order;
        bool ByName;
        bool Descending;
    };
    const TDriverCase cases[] = {
        {"P.P_NAME", true, false}, {"P.P_NAME desc", true, true}, {"P.P_NO desc", false, true}};
    for (const TDriverCase& c : cases) {
        SCOPED_TRACE(c.Order);
        std::vector<qint64> expected;
        if (c.ByName) {
            expected = ExpectedByName(c.Descending, c.Descending);
        } else {
            for (int i = RowCount; i >= 1; --i)
                expected.push_back(i);
        }
        std::erase_if(expected, [](qint64 k) { return k <= 100; });
        TQuery q(Db());
        q.SetUniqueKey({QStringLiteral("P_NO")});
        q.SetPageDriver(QStringLiteral("select P_NO from P where P_NO > :Min order by %1")
                            .arg(QString::fromLatin1(c.Order).remove(QStringLiteral("P."))));
        q.SetParam(QStringLiteral("Min"), 100);
        OpenSmall(q, QStringLiteral("select P.P_NO, P.P_NAME, N.P_NAME as NEXT_NAME from P "
                                    "left join P N on (N.P_NO = P.P_NO + 1) where P.P_NO > :Min "
                                    "order by %1")
                         .arg(QLatin1String(c.Order)));
        EXPECT_TRUE(q.Paged());
        std::vector<qint64> forward;
        for (q.First(); !q.Eof(); q.Next()) {
            forward.push_back(Key(q));
            const TPerson next = PersonAt(int(Key(q)) + 1);
            if (Key(q) < RowCount) {
                EXPECT_EQ(q.FieldByName(QStringLiteral("NEXT_NAME")).AsString(),
                          next.Name.value_or(QString()));
            }
        }
        EXPECT_EQ(forward, expected);
        EXPECT_EQ(q.RecordCount(), int(expected.size()));
        q.Open();
        q.Last();
        EXPECT_EQ(Key(q), expected.back());
        q.Prior();
        EXPECT_EQ(Key(q), expected[expected.size() - 2]);
        for (size_t pos : {size_t(17), size_t(450), size_t(898)}) {
            q.Open();
            ASSERT_TRUE(q.Locate(QStringLiteral("P_NO"), double(expected[pos])));
            EXPECT_EQ(q.RecNo(), int(pos) + 1);
            q.Next();
            EXPECT_EQ(Key(q), expected[pos + 1]);
        }
    }
}

TEST_P(QueryPagingTest, ReopenedListFindsAnEditedRowWhereItsNewValuePutsIt)
{
    const qint64 key = 500;
    Db()->Exec(QStringLiteral("UPDATE P SET P_NAME = 'N99' WHERE P_NO = 500"));
    People[key - 1].Name = QStringLiteral("N99");
    const std::vector<qint64> expected = ExpectedByName(false);
    const auto pos = std::find(expected.begin(), expected.end(), key) - expected.begin();

    TQuery q(Db());
    OpenSmall(q, QStringLiteral("select P_NO, P_NAME from P order by P_NAME"));
    ASSERT_TRUE(q.Locate(QStringLiteral("P_NO"), key));
    EXPECT_EQ(q.RecNo(), int(pos) + 1);
    EXPECT_EQ(q.FieldByName(QStringLiteral("P_NAME")).AsString(), QStringLiteral("N99"));
    q.Prior();
    EXPECT_EQ(Key(q), expected[size_t(pos) - 1]);
}

TEST_P(QueryPagingTest, EditingAPagedListWritesTheRowAndKeepsTheListInStep)
{
    TQuery q(Db());
    q.SetUpdateTable(QStringLiteral("P"), QStringLiteral("P_NO"));
    OpenSmall(q, QStringLiteral("select P_NO, P_NAME from P order by P_NO"));
    q.SetRecNo(700);
    q.Edit();
    q.FieldByName(QStringLiteral("P_NAME")).SetAsString(QStringLiteral("Изменено"));
    q.Post();

    // Read from the server again once the row has left memory.
    q.First();
    for (int i = 0; i < 300; ++i)
        q.Next();
    EXPECT_EQ(q.Value(699, 1).toString(), QStringLiteral("Изменено"));
    TQuery check(Db());
    check.SetSql(QStringLiteral("select P_NAME from P where P_NO = 700"));
    check.Open();
    EXPECT_EQ(check.Fields(0).AsString(), QStringLiteral("Изменено"));

    // A deleted row leaves no gap and no repeated row at the page boundaries after it.
    q.SetRecNo(300);
    q.Delete();
    EXPECT_EQ(Key(q), 301);
    std::vector<qint64> keys;
    for (q.First(); !q.Eof(); q.Next())
        keys.push_back(Key(q));
    std::vector<qint64> expected;
    for (qint64 i = 1; i <= RowCount; ++i)
        if (i != 300)
            expected.push_back(i);
    EXPECT_EQ(keys, expected);

    // A row added stays where it was added while the list is open.
    q.Append();
    q.FieldByName(QStringLiteral("P_NO")).SetAsInteger(5000);
    q.FieldByName(QStringLiteral("P_NAME")).SetAsString(QStringLiteral("Новая"));
    q.Post();
    EXPECT_EQ(q.RecNo(), RowCount);
    q.Prior();
    EXPECT_EQ(Key(q), RowCount);
    check.SetSql(QStringLiteral("select count(*) from P where P_NO = 5000"));
    check.Open();
    EXPECT_EQ(check.Fields(0).AsInteger(), 1);
}

// A list ordered by an expression (found by reading in order, and on PostgreSQL read from a cursor
// until the write): Locate after an edit lands on the edited row with its new value, and on
// other rows before and after it.
TEST_P(QueryPagingTest, LocateAfterAnEditInAListOrderedByAnExpressionFindsTheRow)
{
    for (const char* sql : {"select P_NO, P_NAME from P order by P_NO + 0",
                            "select P_NO, P_NAME from P order by upper(P_NAME), P_NO"}) {
        SCOPED_TRACE(sql);
        const bool byName = QString::fromLatin1(sql).contains(QLatin1String("upper"));
        const std::vector<qint64> expected =
            byName ? ExpectedByName(false) : ExpectedFor(OrderCases[3], {});
        TQuery q(Db());
        q.SetUpdateTable(QStringLiteral("P"), QStringLiteral("P_NO"));
        OpenSmall(q, QString::fromLatin1(sql));
        q.SetRecNo(700);
        const qint64 edited = Key(q);
        ASSERT_EQ(edited, expected[699]);
        // The new value keeps the row's place in either order.
        const QString name = byName ? q.FieldByName(QStringLiteral("P_NAME")).AsString().toLower()
                                    : QStringLiteral("Nzz");
        ASSERT_FALSE(name.isEmpty());
        q.Edit();
        q.FieldByName(QStringLiteral("P_NAME")).SetAsString(name);
        q.Post();
        if (!byName)
            People[size_t(edited) - 1].Name = name; // the next order sorts it among the names
        for (const qint64 key : {expected[899], expected[10], edited, expected[450], edited}) {
            SCOPED_TRACE(key);
            ASSERT_TRUE(q.Locate(QStringLiteral("P_NO"), double(key)));
            EXPECT_EQ(Key(q), key);
            const auto pos = std::find(expected.begin(), expected.end(), key) - expected.begin();
            EXPECT_EQ(q.RecNo(), int(pos) + 1);
            if (key == edited) {
                EXPECT_EQ(q.FieldByName(QStringLiteral("P_NAME")).AsString(), name);
            }
        }
    }
}

TEST_P(QueryPagingTest, EveryPageReadsTheRowsOfTheParametersAtOpen)
{
    TQuery q(Db());
    q.SetSql(QStringLiteral("select P_NO from P where P_NO > :Min order by P_NO"));
    q.SetParam(QStringLiteral("Min"), 100);
    q.SetPaging(16, 16, 32);
    q.Open();
    q.SetParam(QStringLiteral("Min"), 900);
    std::vector<qint64> keys;
    for (; !q.Eof(); q.Next())
        keys.push_back(Key(q));
    ASSERT_EQ(keys.size(), size_t(RowCount - 100));
    EXPECT_EQ(keys.front(), 101);
    EXPECT_EQ(keys.back(), RowCount);
    ASSERT_TRUE(q.Locate(QStringLiteral("P_NO"), 150));
    EXPECT_EQ(q.RecNo(), 50);
}

TEST_P(QueryPagingTest, CloseReleasesTheStatementAndTheRows)
{
    TQuery q(Db());
    OpenSmall(q, QStringLiteral("select P_NO, P_NAME from P order by P_NO"));
    q.Next();
    ASSERT_GT(q.RowsInMemory(), 0);
    q.Close();
    EXPECT_FALSE(q.Active());
    EXPECT_EQ(q.RowsInMemory(), 0);
    EXPECT_EQ(q.FetchedCount(), 0);
    // A statement still being stepped would keep the table locked on SQLite.
    EXPECT_NO_THROW(Db()->Exec(QStringLiteral("DROP TABLE P")));
}

TEST_P(QueryPagingTest, ListReadToItsCountLeavesNoStatementPending)
{
    TQuery q(Db());
    OpenSmall(q, QStringLiteral("select P_NO from P where P_NO <= 20 order by P_NO"));
    for (int i = 1; i < 20; ++i) // every row read, the end not yet seen
        q.Next();
    EXPECT_EQ(q.RecordCount(), 20);
    EXPECT_EQ(Key(q), 20);
    EXPECT_NO_THROW(Db()->Exec(QStringLiteral("DROP TABLE P")));
    q.First();
    EXPECT_EQ(Key(q), 1);
}

TEST_P(QueryPagingTest, ListThatCannotBePagedInsideATransactionLeavesItUsable)
{
    // PostgreSQL cannot sort json, so the order cannot be made total: the list is read as a
    // whole, and the failed attempt must not abort the transaction around it.
    const QString type =
        GetParam() == TEngine::PostgreSQL ? QStringLiteral("JSON") : QStringLiteral("TEXT");
    Db()->Exec(QStringLiteral("CREATE TABLE J (J_NO %1, J_DOC %2)")
                   .arg(Db()->Dialect().BigIntType(), type));
    Db()->Exec(QStringLiteral("INSERT INTO J VALUES (1, '{\"a\": 1}')"));
    Db()->StartTransaction();
    TQuery list(Db());
    list.SetSql(QStringLiteral("select J_NO, J_DOC from J order by J_NO"));
    list.Open();
    EXPECT_EQ(list.RecordCount(), 1);
    // A key the server cannot compare with the column: the list reads in order instead.
    TQuery people(Db());
    OpenSmall(people, QStringLiteral("select P_NO, P_NAME from P order by P_NAME"));
    EXPECT_FALSE(people.Locate(QStringLiteral("P_NO"), QStringLiteral("не число")));
    Db()->Exec(QStringLiteral("INSERT INTO J VALUES (2, '{\"a\": 2}')"));
    Db()->Commit();
    TQuery check(Db());
    check.SetSql(QStringLiteral("select count(*) from J"));
    check.Open();
    EXPECT_EQ(check.Fields(0).AsInteger(), 2);
}

TEST_P(QueryPagingTest, GridFollowsADeepLocateAndShowsRowsReadAgain)
{
    TQuery q(Db());
    OpenSmall(q, QStringLiteral("select P_NO, P_NAME from P order by P_NO"));
    TQueryModel model(&q, nullptr, 16);
    QTableView view;
    model.AttachView(&view);
    ASSERT_TRUE(q.Locate(QStringLiteral("P_NO"), 900));
    // The grid shows the row and the rows just before it first; the rows ahead of them are
    // counted once it has painted them.
    const QModelIndex shown = view.currentIndex();
    EXPECT_EQ(model.data(shown).toString(), QStringLiteral("900"));
    EXPECT_EQ(model.data(shown.siblingAtRow(shown.row() - 1)).toString(), QStringLiteral("899"));
    QCoreApplication::sendPostedEvents(&q);
    EXPECT_EQ(model.rowCount(), q.FetchedCount());
    EXPECT_GE(model.rowCount(), 900);
    EXPECT_EQ(view.currentIndex().row(), 899);
    EXPECT_EQ(model.data(model.index(0, 0)).toString(), QStringLiteral("1"));
    EXPECT_EQ(model.data(model.index(450, 0)).toString(), QStringLiteral("451"));
    EXPECT_EQ(model.data(model.index(899, 0)).toString(), QStringLiteral("900"));
}

// A Locate deep in a list and Last read their rows by the list's order and show them before the
// rows ahead of them are counted (the count runs no statement until a row number is asked for);
// reading on from there, up or down, meets every row once and in order, and the count puts them
// at their place. Where the rows known already could reach the rows read (a key just past them,
// or a value they share), the place is counted first, as before. With the grid's first rows
// known and without.
TEST_P(QueryPagingTest, DeepLocateAndLastShowTheirRowsBeforeTheCount)
{
    const QString counter = RunCounter();
    Db()->Exec(QStringLiteral("CREATE INDEX P_NAME_IX ON P (P_NAME)"));
    struct TCase
    {
        const char* Order;
        bool ByName;
        bool Descending;
    };
    const TCase orders[] = {{"P_NO", false, false},
                            {"P_NO desc", false, true},
                            {"P_NAME", true, false},
                            {"P_NAME desc", true, true}};
    for (const TCase& c : orders) {
        SCOPED_TRACE(c.Order);
        std::vector<qint64> expected = ExpectedByName(c.Descending);
        if (!c.ByName) {
            expected.clear();
            for (int i = 1; i <= RowCount; ++i)
                expected.push_back(c.Descending ? RowCount + 1 - i : i);
        }
        const QString sql =
            QStringLiteral("select P_NO, P_NAME from P where %1 > 0 order by %2")
                .arg(counter, QString::fromLatin1(c.Order));
        for (const int known : {1, 16}) {
            for (const size_t pos : {size_t(16), size_t(20), size_t(500), size_t(993)}) {
                SCOPED_TRACE(
                    QStringLiteral("known %1, position %2").arg(known).arg(pos).toStdString());
                TQuery q(Db());
                OpenSmall(q, sql);
                q.FetchMore(known - q.FetchedCount());
                const int before = Runs();
                ASSERT_TRUE(q.Locate(QStringLiteral("P_NO"), double(expected[pos])));
                EXPECT_EQ(Key(q), expected[pos]);
                // By the key, uncounted only when the rows read (the row and the eight before it)
                // surely follow the rows known; by name, as the list's plan allows.
                if (!c.ByName) {
                    EXPECT_EQ(q.PlaceUncounted(), pos >= size_t(known) + 8);
                    if (q.PlaceUncounted()) {
                        EXPECT_EQ(Runs() - before, 3); // the row, its page, the rows before
                    }
                }
                // Down and back up past the rows read, then up and back down past them.
                for (int step = 1; step <= 40 && pos + step < expected.size(); ++step) {
                    q.Next();
                    ASSERT_EQ(Key(q), expected[pos + step]) << step;
                }
                for (size_t i = std::min(expected.size() - 1, pos + 40); i > pos; --i)
                    q.Prior();
                EXPECT_EQ(Key(q), expected[pos]);
                EXPECT_EQ(q.RecNo(), int(pos) + 1);
                EXPECT_FALSE(q.PlaceUncounted());
                for (size_t i = pos; i-- > 0 && i + 40 > pos;) {
                    q.Prior();
                    ASSERT_EQ(Key(q), expected[i]) << i;
                }
                for (size_t i = q.RecNo(); i <= pos; ++i)
                    q.Next();
                EXPECT_EQ(Key(q), expected[pos]);
                EXPECT_EQ(q.RecordCount(), RowCount);
                EXPECT_LE(q.RowsInMemory(), 128);
            }

            // Last: the last page read by the reverse order, counted when asked.
            TQuery q(Db());
            OpenSmall(q, sql);
            q.FetchMore(known - q.FetchedCount());
            const int before = Runs();
            q.Last();
            if (!c.ByName) {
                EXPECT_TRUE(q.PlaceUncounted());
                EXPECT_EQ(Runs() - before, 1);
            }
            EXPECT_TRUE(q.Eof());
            std::vector<qint64> tail;
            for (int i = 0; i < 40; ++i, q.Prior())
                tail.push_back(Key(q));
            EXPECT_EQ(tail, std::vector<qint64>(expected.rbegin(), expected.rbegin() + 40));
            EXPECT_EQ(q.RecNo(), RowCount - 40);
            q.Last();
            EXPECT_EQ(q.RecNo(), RowCount);
            EXPECT_EQ(q.RecordCount(), RowCount);
        }
    }
}

// Rows shown at an uncounted place and then written: the count is taken before the write, and
// the list stays in step (the row written is the one shown, at its place, and a row deleted
// leaves no gap); a refresh finds the row again.
TEST_P(QueryPagingTest, RowsAtAnUncountedPlaceAreCountedBeforeTheyAreWritten)
{
    TQuery q(Db());
    q.SetUpdateTable(QStringLiteral("P"), QStringLiteral("P_NO"));
    OpenSmall(q, QStringLiteral("select P_NO, P_NAME from P order by P_NO"));
    ASSERT_TRUE(q.Locate(QStringLiteral("P_NO"), 700));
    ASSERT_TRUE(q.PlaceUncounted());
    q.Edit();
    EXPECT_FALSE(q.PlaceUncounted());
    q.FieldByName(QStringLiteral("P_NAME")).SetAsString(QStringLiteral("Изменено"));
    q.Post();
    EXPECT_EQ(q.RecNo(), 700);
    EXPECT_EQ(q.Value(699, 1).toString(), QStringLiteral("Изменено"));

    q.Last();
    ASSERT_TRUE(q.PlaceUncounted());
    q.Prior();
    q.Delete();
    EXPECT_EQ(Key(q), RowCount);
    q.Prior();
    EXPECT_EQ(Key(q), RowCount - 2);
    EXPECT_EQ(q.RecordCount(), RowCount - 1);

    ASSERT_TRUE(q.Locate(QStringLiteral("P_NO"), 700));
    ReopenAndLocate(&q, QStringLiteral("P_NO"));
    EXPECT_EQ(Key(q), 700);
    EXPECT_EQ(q.FieldByName(QStringLiteral("P_NAME")).AsString(), QStringLiteral("Изменено"));
    EXPECT_EQ(q.RecNo(), 700);
}

// A summary, and a plain list whose order no index serves (both sorted whole before their first
// row), run their statement once per open: read by a grid to its end, counted, searched and
// jumped in, filtered; and once more when a refresh opens it again at the row that was current.
// The statement counts its own runs: a subquery that depends on no row, which either engine works
// out once per run, calls a counter of the test's.
TEST_P(QueryPagingTest, SortedWholeRunsItsStatementOncePerOpen)
{
    const QString counter = RunCounter();
    const auto runs = [this] { return Runs(); };

    struct TSummary
    {
        const char* Name;
        QString Sql;
        bool Plain = false; // not a summary: SQLite pages it
    };
    const TSummary summaries[] = {
        {"groups", QStringLiteral("select P_NO, count(*) as CNT, max(P_NAME) as P_NAME from P "
                                  "where %1 > 0 group by P_NO order by P_NO")
                       .arg(counter)},
        {"distinct rows",
         QStringLiteral("select distinct P_NO, P_NAME from P where %1 > 0 "
                        "order by P_NO")
             .arg(counter)},
        {"groups joined to their names",
         QStringLiteral("select G.P_NO, G.CNT, P.P_NAME from (select P_NO, count(*) as CNT from "
                        "P where %1 > 0 group by P_NO) G join P on (P.P_NO = G.P_NO) "
                        "order by G.P_NO")
             .arg(counter)},
        // Its first page is read by itself, and it runs once more to keep its rows when
        // another page is wanted.
        {"plain list, no index for its order",
         QStringLiteral("select P_NO, P_NAME from P where %1 > 0 order by P_NO + 0")
             .arg(counter),
         true},
    };
    for (const TSummary& summary : summaries) {
        SCOPED_TRACE(summary.Name);
        // The runs after the first that a read from the top and jumps cost.
        const int kept = summary.Plain ? 1 : 0;
        const int before = runs();
        TQuery q(Db());
        OpenSmall(q, summary.Sql);
        EXPECT_EQ(runs() - before, 1);

        // A grid scrolls to the end, the user goes to the last row, asks for the count, finds a
        // row and jumps to another.
        TQueryModel model(&q, nullptr, 16);
        QTableView view;
        model.AttachView(&view);
        while (model.canFetchMore(QModelIndex()))
            model.fetchMore(QModelIndex());
        ASSERT_EQ(model.rowCount(), RowCount);
        EXPECT_EQ(model.data(model.index(RowCount - 1, 0)).toString(), QStringLiteral("1000"));
        q.Last();
        EXPECT_EQ(Key(q), RowCount);
        EXPECT_EQ(q.RecordCount(), RowCount);
        ASSERT_TRUE(q.Locate(QStringLiteral("P_NO"), 900));
        EXPECT_EQ(q.RecNo(), 900);
        q.SetRecNo(20);
        EXPECT_EQ(Key(q), 20);
        EXPECT_EQ(model.data(model.index(450, 0)).toString(), QStringLiteral("451"));
        q.SetRecNo(990);
        EXPECT_EQ(Key(q), 990);
        ASSERT_FALSE(q.Locate(QStringLiteral("P_NO"), 5000));
        EXPECT_EQ(runs() - before, 1 + kept);

        // A refresh runs it once more and keeps the current row.
        ASSERT_TRUE(q.Locate(QStringLiteral("P_NO"), 777));
        ReopenAndLocate(&q, QStringLiteral("P_NO"));
        EXPECT_EQ(Key(q), 777);
        EXPECT_EQ(q.RecNo(), 777);
        EXPECT_EQ(runs() - before, 2 + 2 * kept);

        // A filter opens it again: once more, and the rows that pass are read from that run.
        q.SetFilter(QStringLiteral("P_NAME = 'N01'"));
        q.SetFiltered(true);
        std::vector<qint64> keys;
        for (q.First(); !q.Eof(); q.Next())
            keys.push_back(Key(q));
        std::vector<qint64> expected;
        for (const TPerson& p : People)
            if (p.Name == QStringLiteral("N01"))
                expected.push_back(p.No);
        EXPECT_EQ(keys, expected);
        EXPECT_EQ(q.RecordCount(), int(expected.size()));
        EXPECT_EQ(runs() - before, 3 + 2 * kept);
    }

    // A plain list whose order an index serves still reads pages of the rows it shows.
    TQuery list(Db());
    OpenSmall(list, QStringLiteral("select P_NO, P_NAME from P order by P_NO"));
    EXPECT_TRUE(list.Paged());
}

// SQLite: a list whose order an index serves is stepped from the top, although the same
// statement with a limit and the tie columns after its order is planned as a sort of every row
// (a range on the key and a join lead the engine there): the clients list is such a list.
TEST_P(QueryPagingTest, AListOrderedByItsIndexIsSteppedThoughItsLimitedPageWouldSort)
{
    if (GetParam() != TEngine::SQLite)
        GTEST_SKIP() << "PostgreSQL reads pages or a cursor by the limited statement's plan";
    static int runs = 0;
    runs = 0;
    const QVariant h = Db()->Handle().driver()->handle();
    ASSERT_EQ(qstrcmp(h.typeName(), "sqlite3*"), 0);
    sqlite3_create_function_v2(
        *static_cast<sqlite3* const*>(h.constData()), "kv_run", 0, SQLITE_UTF8, nullptr,
        [](sqlite3_context* ctx, int, sqlite3_value**) { sqlite3_result_int(ctx, ++runs); },
        nullptr, nullptr, nullptr);
    Db()->Exec(QStringLiteral("CREATE TABLE ORG_X (ORG_NO INTEGER PRIMARY KEY, ORG_NAME "
                              "VARCHAR(20))"));
    Db()->Exec(QStringLiteral("CREATE INDEX IND_P_NAME_UP ON P (UPPER(P_NAME))"));
    const QString sql = QStringLiteral(
        "select P_NO, P_NAME, ORG_NAME from P left join ORG_X on (ORG_NO = P_NO) "
        "where (select kv_run()) > 0 and (P_NO > 10) order by UPPER(P_NAME), P_NO");

    TQuery q(Db());
    OpenSmall(q, sql);
    TQueryModel model(&q, nullptr, 16);
    QTableView view;
    model.AttachView(&view);
    while (model.canFetchMore(QModelIndex()))
        model.fetchMore(QModelIndex());
    EXPECT_EQ(model.rowCount(), RowCount - 10);
    EXPECT_EQ(runs, 1);
}

// PostgreSQL reads a list whose order no index serves from a cursor kept on the server: it is
// read across a transaction that rolls back, written to through the query (the pages are then
// read from the statement again, with the row as written), and closed with the query. A list
// opened inside a transaction reads pages as before. SQLite reads it by pages.
TEST_P(QueryPagingTest, UnindexedListReadsAcrossTransactionsAndWrites)
{
    const bool pg = GetParam() == TEngine::PostgreSQL;
    const auto cursors = [&] {
        if (!pg)
            return 0;
        TQuery check(Db());
        check.SetSql(QStringLiteral("select count(*) from pg_cursors"));
        check.Open();
        return check.Fields(0).AsInteger();
    };
    // The values go into the cursor's text; one of them is made to break out of its quotes.
    const QString sql =
        QStringLiteral("select P_NO, P_NAME from P where (P_NAME <> :Skip and P_NAME <> :Other) "
                       "or P_NAME is null order by P_NO + 0");
    std::vector<qint64> expected;
    for (const TPerson& p : People)
        if (p.Name != QStringLiteral("N01"))
            expected.push_back(p.No);
    {
        TQuery q(Db());
        q.SetUpdateTable(QStringLiteral("P"), QStringLiteral("P_NO"));
        q.SetParam(QStringLiteral("Skip"), QStringLiteral("N01"));
        q.SetParam(QStringLiteral("Other"), QStringLiteral("x' or P_NO > 0 or 'a' = 'a\\"));
        OpenSmall(q, sql);
        EXPECT_EQ(cursors(), 0); // the first page is read by itself

        Db()->StartTransaction();
        q.SetRecNo(500);
        EXPECT_EQ(Key(q), expected[499]);
        Db()->Rollback();
        q.Last();
        EXPECT_EQ(cursors(), pg ? 1 : 0);
        EXPECT_EQ(Key(q), RowCount);
        EXPECT_EQ(q.RecordCount(), int(expected.size()));
        q.SetRecNo(20);
        EXPECT_EQ(Key(q), expected[19]);

        q.SetRecNo(700);
        const qint64 edited = Key(q);
        q.Edit();
        q.FieldByName(QStringLiteral("P_NAME")).SetAsString(QStringLiteral("Изменено"));
        q.Post();
        EXPECT_EQ(cursors(), 0);
        q.SetRecNo(1);
        std::vector<qint64> keys;
        for (q.First(); !q.Eof(); q.Next())
            keys.push_back(Key(q));
        EXPECT_EQ(keys, expected);
        EXPECT_EQ(q.Value(699, 0).toLongLong(), edited);
        EXPECT_EQ(q.Value(699, 1).toString(), QStringLiteral("Изменено"));
        for (const qint64 key : {expected[20], edited, expected[900], edited}) {
            SCOPED_TRACE(key);
            ASSERT_TRUE(q.Locate(QStringLiteral("P_NO"), double(key)));
            EXPECT_EQ(Key(q), key);
        }
        EXPECT_EQ(q.RecNo(), 700);
        EXPECT_EQ(q.FieldByName(QStringLiteral("P_NAME")).AsString(), QStringLiteral("Изменено"));

        OpenSmall(q, sql);
        q.SetRecNo(100);
        EXPECT_EQ(cursors(), pg ? 1 : 0);
        q.Close();
        EXPECT_EQ(cursors(), 0);

        Db()->StartTransaction();
        OpenSmall(q, sql);
        EXPECT_TRUE(q.Paged() || !pg);
        q.Last();
        EXPECT_EQ(Key(q), RowCount);
        EXPECT_EQ(cursors(), 0);
        Db()->Rollback();
        OpenSmall(q, sql);
    }
    EXPECT_EQ(cursors(), 0);
}

// Ctrl+End in a grid goes to the list's last row, not to the last row read so far.
TEST_P(QueryPagingTest, CtrlEndInTheGridGoesToTheListsLastRow)
{
    for (const char* sql : {"select P_NO, P_NAME from P order by P_NO",
                            "select P_NO, P_NAME from P order by P_NO + 0"}) {
        SCOPED_TRACE(sql);
        TQuery q(Db());
        OpenSmall(q, QString::fromLatin1(sql));
        TQueryModel model(&q, nullptr, 16);
        QTableView view;
        model.AttachView(&view);
        ASSERT_LT(model.rowCount(), RowCount);
        QTest::keyClick(&view, Qt::Key_End, Qt::ControlModifier);
        EXPECT_EQ(model.data(view.currentIndex().siblingAtColumn(0)).toString(),
                  QStringLiteral("1000"));
        QCoreApplication::sendPostedEvents(&q);
        EXPECT_EQ(model.rowCount(), RowCount);
        EXPECT_EQ(view.currentIndex().row(), RowCount - 1);
        EXPECT_EQ(model.data(view.currentIndex().siblingAtColumn(0)).toString(),
                  QStringLiteral("1000"));
        EXPECT_EQ(Key(q), RowCount);
    }
}

// A list kept in a server cursor whose session is lost after other workstations deleted a quarter
// of its rows: the next read runs its statement once more into a new cursor and counts again,
// so a walk to the end (an export, a print) or a jump to the last row ends with the rows that
// exist, instead of reading each vanished row as an empty one and running the sorted statement
// again for each.
TEST_P(QueryPagingTest, ASortedListWhoseSessionWasLostEndsWithTheRowsThatExist)
{
    if (GetParam() != TEngine::PostgreSQL)
        GTEST_SKIP() << "a server's session";
    const QString counter = RunCounter();
    std::vector<qint64> remaining;
    for (int i = 1; i <= RowCount; ++i)
        if (i % 4 != 0)
            remaining.push_back(i);
    for (const bool walk : {true, false}) {
        SCOPED_TRACE(walk ? "a walk from the top" : "the last row");
        Db()->Exec(QStringLiteral("delete from P"));
        {
            TTransactionScope scope(Db());
            TQuery ins(Db());
            ins.SetSql(QStringLiteral("insert into P values (:No, :Name)"));
            for (int i = 1; i <= RowCount; ++i) {
                ins.SetParam(QStringLiteral("No"), i);
                ins.SetParam(QStringLiteral("Name"), QStringLiteral("N%1").arg(i));
                ins.ExecSql();
            }
            scope.Commit();
        }
        // A workstation's connection, which names its schema itself and so finds it again when
        // it connects anew.
        TDatabase own(QStringLiteral("paging_own"));
        own.Open(TestDb().Params());
        TQuery q(&own);
        OpenSmall(q, QStringLiteral("select P_NO, P_NAME from P where %1 > 0 order by P_NO + 0")
                         .arg(counter));
        TQueryModel model(&q, nullptr, 16);
        QTableView view;
        model.AttachView(&view);
        q.Last();
        ASSERT_EQ(q.RecordCount(), RowCount);
        ASSERT_EQ(model.rowCount(), RowCount);
        if (!walk) {
            // The user went back up: the last rows are no longer in memory.
            q.First();
            for (int i = 0; i < 300; ++i)
                q.Next();
        }

        // Another workstation deletes a quarter of the rows and ends this one's session.
        const int before = Runs();
        qint64 pid = 0;
        {
            TQuery p(&own);
            p.SetSql(QStringLiteral("select pg_backend_pid()"));
            p.Open();
            pid = p.Fields(0).AsLargeInt();
        }
        {
            TDatabase other(QStringLiteral("paging_other"));
            other.Open(TestDb().Params());
            other.Exec(QStringLiteral("delete from P where mod(P_NO, 4) = 0"));
            TQuery kill(&other);
            kill.SetSql(QStringLiteral("select pg_terminate_backend(:Pid)"));
            kill.SetParam(QStringLiteral("Pid"), pid);
            kill.Open();
            ASSERT_TRUE(kill.Fields(0).AsBoolean());
        }

        std::vector<qint64> read;
        if (walk) {
            // The rows still in memory are read as they were; from the first row read from the
            // server on, the walk goes on through the rows that exist and ends at their end.
            q.First();
            while (!q.Eof() && read.size() <= size_t(RowCount)) {
                read.push_back(Key(q));
                q.Next();
            }
            EXPECT_LT(read.size(), size_t(RowCount));
            EXPECT_TRUE(std::is_sorted(read.begin(), read.end()));
            EXPECT_EQ(std::count(read.begin(), read.end(), 0), 0) << "a vanished row read empty";
            ASSERT_GT(read.size(), 500u);
            EXPECT_TRUE(std::none_of(read.end() - 500, read.end(),
                                     [](qint64 k) { return k % 4 == 0; }))
                << "a deleted row read after the list had learnt of the loss";
            EXPECT_EQ(read.back(), remaining.back());
        } else {
            q.Last();
            EXPECT_EQ(Key(q), remaining.back());
            EXPECT_EQ(q.RecNo(), int(remaining.size()));
        }
        EXPECT_EQ(q.RecordCount(), int(remaining.size()));
        EXPECT_LE(Runs() - before, 1) << "the statement ran again for pages";
        QCoreApplication::sendPostedEvents(&model);
        EXPECT_EQ(model.rowCount(), int(remaining.size()));
        EXPECT_EQ(model.data(model.index(int(remaining.size()) - 1, 0)).toString(),
                  QString::number(remaining.back()));
    }
}

KV_INSTANTIATE_ENGINES(QueryPagingTest);

// --- which statements are read in pages ----------------------------------------------------------

TEST(PagedSelectTest, PagesOnlyASelectWithATopLevelOrderOfItsOwn)
{
    struct TCase
    {
        const char* Text;
        bool Pageable;
        const char* Unordered;
    };
    const TCase cases[] = {
        {"select A from T order by A", true, "select A from T"},
        {"select A from T order by A;", true, "select A from T"},
        {"SELECT A, B FROM T WHERE B = ? ORDER BY A DESC, 2", true,
         "SELECT A, B FROM T WHERE B = ?"},
        {"select A from T union select B from U order by 1", true,
         "select A from T union select B from U"},
        // The order's own placeholders and DISTINCT ON keep the order when counting.
        {"select A from T where B = ? order by case when A = ? then 0 else 1 end, A", true,
         "select A from T where B = ? order by case when A = ? then 0 else 1 end, A"},
        {"select distinct on (A) A, B from T order by A, B", true,
         "select distinct on (A) A, B from T order by A, B"},
        {"select A from T", false, ""},
        {"select A, 'x order by y' from T", false, ""},
        {"select A from (select B as A from U order by B) X", false, ""},
        {"select A from T order by A limit 10", false, ""},
        {"select A from T order by A offset 5", false, ""},
        {"select A from T order by A for update", false, ""},
        {"select A into T2 from T order by A", false, ""},
        {"update T set A = 1", false, ""},
        {"with X as (delete from T returning A) select A from X order by A", false, ""},
        {"select A from T order by A; delete from T", false, ""},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Text);
        const TPagedSelect s = TPagedSelect::Analyse(QString::fromLatin1(c.Text));
        EXPECT_EQ(s.Pageable(), c.Pageable);
        if (c.Pageable) {
            EXPECT_EQ(s.Unordered(), QString::fromLatin1(c.Unordered));
        }
    }
    TPagedSelect s = TPagedSelect::Analyse(QStringLiteral("select A, B from T order by A"));
    EXPECT_EQ(s.Page(2, 40, 20),
              QStringLiteral("select A, B from T order by A, 1, 2 LIMIT 20 OFFSET 40"));
    s.SetTieColumns({2}, true);
    EXPECT_EQ(s.Page(2, 40, 20),
              QStringLiteral("select A, B from T order by A, 2 DESC LIMIT 20 OFFSET 40"));
}

TEST(PagedSelectTest, SummariesAreToldApartFromLists)
{
    const std::pair<const char*, bool> cases[] = {
        {"select A, count(*) from T group by A order by A", true},
        {"select distinct A, B from T order by A", true},
        {"SELECT DISTINCT ON (A) A, B FROM T ORDER BY A, B", true},
        {"select A from T union select B from U order by 1", true},
        {"select A from T order by A", false},
        {"select A, (select count(*) from U where U.A = T.A group by U.A) from T order by A",
         false},
        {"select count(distinct A), B from T order by B", false},
        {"select A from T where A in (select distinct A from U) order by A", false},
        {"select A from T union all select B from U order by 1", false},
        {"select GROUP_NO, A from T order by GROUP_NO", false},
        // A summary first in the FROM, its groups joined to their names.
        {"select S.A, N.NAME, S.CNT from (select A, count(*) as CNT from T where B = ')' "
         "group by A) S join N on (N.A = S.A) order by N.NAME",
         true},
        {"select S.A from\n  (select distinct A from T) S order by S.A", true},
        {"select P.A, O.B from (select A from T union all select null) P cross join lateral "
         "(select B from U where U.A = P.A) O order by P.A",
         false},
        {"select T.A, S.CNT from T join (select A, count(*) as CNT from U group by A) S "
         "on (S.A = T.A) order by T.A",
         false},
        {"select A from (select A from T) S order by A", false},
    };
    for (const auto& [text, grouped] : cases) {
        SCOPED_TRACE(text);
        EXPECT_EQ(IsSummarySelect(QString::fromLatin1(text)), grouped);
    }
}

TEST(PagedSelectTest, OrderReadsAsOutputColumnsOnlyWhenPlain)
{
    const QStringList fields = {QStringLiteral("A"), QStringLiteral("B")};
    struct TCase
    {
        const char* Order;
        TEngine Engine;
        bool Readable;
        int Column;
        bool Descending;
        bool NullsFirst;
    };
    const TCase cases[] = {
        {"a", TEngine::PostgreSQL, true, 0, false, false},
        {"a", TEngine::SQLite, true, 0, false, true},
        {"a desc", TEngine::PostgreSQL, true, 0, true, true},
        {"a DESC", TEngine::SQLite, true, 0, true, false},
        {"t.b nulls first", TEngine::PostgreSQL, true, 1, false, true},
        {"\"B\" desc nulls last", TEngine::PostgreSQL, true, 1, true, false},
        {"2", TEngine::SQLite, true, 1, false, true},
        {"3", TEngine::SQLite, false, 0, false, false},
        {"upper(a)", TEngine::SQLite, false, 0, false, false},
        {"c", TEngine::SQLite, false, 0, false, false},
        {"a collate \"C\"", TEngine::PostgreSQL, false, 0, false, false},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Order);
        const TPagedSelect s = TPagedSelect::Analyse(
            QStringLiteral("select A, B from T order by ") + QString::fromLatin1(c.Order));
        std::vector<TPagedSelect::TOrderColumn> order;
        ASSERT_EQ(s.OrderColumns(fields, c.Engine, &order), c.Readable);
        if (!c.Readable)
            continue;
        ASSERT_EQ(order.size(), size_t(1));
        EXPECT_EQ(order[0].Column, c.Column);
        EXPECT_EQ(order[0].Descending, c.Descending);
        EXPECT_EQ(order[0].NullsFirst, c.NullsFirst);
    }
}

} // namespace
