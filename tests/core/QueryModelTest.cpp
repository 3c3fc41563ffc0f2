// The grid model: lazy fetching as the view scrolls and the current row kept in step.
#include "core/db/QueryModel.h"
#include "TestDb.h"
#include "core/db/Query.h"
#include "core/ui/GridColumns.h"

#include <QScrollBar>
#include <QTableView>
#include <QTest>

namespace {

// Checks a grid model laid over an open query and mostly shown in a table view, on data that SetUp
// writes afresh. Control runs both ways: scrolling or selecting in the view moves the query, while
// Locate, Close, Open and edits on the query must show in the model and view. Keys run from 1
// without gaps and the lists are ordered by them, so the row at index n holds key n + 1 until
// something is deleted. Each test opens its query before it builds the model and attaches a view.
class QueryModelTest : public TDbTest
{
protected:
    void SetUp() override
    {
        TDbTest::SetUp();
        Db()->Exec(QStringLiteral("CREATE TABLE T (T_NO %1, T_NAME %2, T_DATE %3)")
                       .arg(Db()->Dialect().BigIntType(), Db()->Dialect().TextType(20),
                            Db()->Dialect().DateTimeType()));
        TTransactionScope scope(Db());
        TQuery q(Db());
        q.SetSql(QStringLiteral("insert into T values (:No, :Name, :D)"));
        for (int i = 1; i <= 5000; ++i) {
            q.SetParam(QStringLiteral("No"), i);
            q.SetParam(QStringLiteral("Name"), QStringLiteral("Строка %1").arg(i));
            // Row 1 gets 2 January 2024, the date the first test expects at the top; the dates
            // start again at 1 January with row 300.
            q.SetParam(QStringLiteral("D"), QDate(2024, 1, 1).addDays(i % 300));
            q.ExecSql();
        }
        scope.Commit();
    }
};

TEST_P(QueryModelTest, FetchesAsTheViewScrolls)
{
    TQuery q(Db());
    q.SetSql(QStringLiteral("select * from T order by T_NO"));
    q.Open();
    // The model is given the query's address, so the query is declared first and destroyed last.
    TQueryModel model(&q);
    model.SetColumnTitle(QStringLiteral("T_NAME"), QStringLiteral("Наименование"));
    QTableView view;
    view.resize(400, 300);
    model.AttachView(&view);
    view.show();
    QCoreApplication::processEvents();
    EXPECT_EQ(model.rowCount(), 256); // the first page only
    EXPECT_EQ(model.headerData(1, Qt::Horizontal).toString(), QStringLiteral("Наименование"));
    EXPECT_EQ(model.data(model.index(0, 2)).toString(), QStringLiteral("02.01.2024"));
    EXPECT_EQ(model.data(model.index(0, 0)).toString(), QStringLiteral("1"));

    // The test itself never calls fetchMore; the rows must come from the view's scrolling. In
    // pages of 256, 5000 rows take 20, so the limit of 100 only turns a stalled fetch into a
    // failure instead of an endless loop.
    for (int i = 0; i < 100 && model.canFetchMore(QModelIndex()); ++i) {
        view.scrollToBottom();
        QCoreApplication::processEvents();
    }
    EXPECT_EQ(model.rowCount(), 5000);
    EXPECT_EQ(q.FetchedCount(), 5000);
}

// Numbers stand right, texts left, whatever kind of number the engine gives a key as.
TEST_P(QueryModelTest, NumbersAreAlignedRight)
{
    TQuery q(Db());
    // On PostgreSQL the cast makes K a numeric beside the bigint T_NO, so two number types are
    // checked.
    q.SetSql(Db()->Engine() == TEngine::PostgreSQL
                 ? QStringLiteral("select T_NO, cast(T_NO as numeric(12)) as K, T_NAME from T "
                                  "where T_NO = 7")
                 : QStringLiteral("select T_NO, T_NO as K, T_NAME from T where T_NO = 7"));
    q.Open();
    TQueryModel model(&q);
    for (int c : {0, 1})
        EXPECT_EQ(model.data(model.index(0, c), Qt::TextAlignmentRole).toInt(),
                  int(Qt::AlignRight | Qt::AlignVCenter))
            << c << " " << model.data(model.index(0, c), Qt::EditRole).typeName();
    // An invalid value leaves the alignment to the view's default.
    EXPECT_FALSE(model.data(model.index(0, 2), Qt::TextAlignmentRole).isValid());
}

TEST_P(QueryModelTest, CurrentRowFollowsBothWays)
{
    TQuery q(Db());
    q.SetSql(QStringLiteral("select * from T order by T_NO"));
    q.Open();
    TQueryModel model(&q);
    QTableView view;
    model.AttachView(&view);

    view.setCurrentIndex(model.index(7, 1));
    EXPECT_EQ(q.FieldByName(QStringLiteral("T_NO")).AsInteger(), 8);

    // Key 3000 is at index 2999, far past the first 256 rows, so the model has to grow before the
    // view can select it.
    ASSERT_TRUE(q.Locate(QStringLiteral("T_NO"), 3000)); // beyond what the view has seen
    EXPECT_EQ(view.currentIndex().row(), 2999);
    EXPECT_EQ(model.rowCount(), q.FetchedCount());

    // The same model and view stay attached through the close and reopen.
    q.Close();
    EXPECT_EQ(model.rowCount(), 0);
    q.Open();
    EXPECT_GT(model.rowCount(), 0);
    EXPECT_EQ(view.currentIndex().row(), 0);
}

// A list shows its key column last, right of a wide name: neither a reopen nor the query moving
// to another row scrolls the grid sideways, and the current cell is in the first column shown.
TEST_P(QueryModelTest, GridStaysAtItsFirstColumn)
{
    TQuery q(Db());
    q.SetSql(QStringLiteral("select * from T order by T_NO"));
    q.Open();
    TQueryModel model(&q);
    QTableView view;
    view.setAttribute(Qt::WA_DontShowOnScreen);
    view.resize(300, 200);
    model.AttachView(&view);
    view.show();
    const QStringList shown = {QStringLiteral("T_NAME"), QStringLiteral("T_DATE"),
                               QStringLiteral("T_NO")};
    // The second pass repeats the checks on the reopened query.
    for (int pass = 0; pass < 2; ++pass) {
        ArrangeGridColumns(&view, q, shown, 260);
        QCoreApplication::processEvents();
        // Column 1 is T_NAME's place in the statement, although the grid shows it first.
        EXPECT_EQ(view.currentIndex().column(), 1) << pass;
        ASSERT_TRUE(q.Locate(QStringLiteral("T_NO"), 40));
        QCoreApplication::processEvents();
        EXPECT_EQ(view.currentIndex().row(), 39) << pass;
        EXPECT_EQ(view.horizontalScrollBar()->value(), 0) << pass;
        q.Close(); // reopened as a list window does
        q.Open();
        QCoreApplication::processEvents();
        EXPECT_EQ(view.horizontalScrollBar()->value(), 0) << pass;
    }
}

TEST_P(QueryModelTest, LiveEditsReachTheGrid)
{
    TQuery q(Db());
    q.SetSql(QStringLiteral("select * from T where T_NO <= 3 order by T_NO"));
    q.SetUpdateTable(QStringLiteral("T"), QStringLiteral("T_NO"));
    q.Open();
    TQueryModel model(&q);
    EXPECT_EQ(model.rowCount(), 3);
    q.Append();
    // The new row counts before it is posted.
    EXPECT_EQ(model.rowCount(), 4);
    q.FieldByName(QStringLiteral("T_NO")).SetAsInteger(9000);
    q.FieldByName(QStringLiteral("T_NAME")).SetAsString(QStringLiteral("Новая"));
    q.Post();
    // Key 9000 fails the statement's condition, yet the row stays at index 3 because the query is
    // not reopened.
    EXPECT_EQ(model.data(model.index(3, 1)).toString(), QStringLiteral("Новая"));
    q.First();
    q.Delete();
    EXPECT_EQ(model.rowCount(), 3);
    EXPECT_EQ(model.data(model.index(0, 0)).toString(), QStringLiteral("2"));
}

KV_INSTANTIATE_ENGINES(QueryModelTest);

} // namespace
