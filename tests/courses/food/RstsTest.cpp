/*
 * Drives the order list window through its public calls and checks what its query returns, from
 * rows the fixture inserts with plain SQL. Before each test SetUp fills the tables, sets the
 * current user and registers the windows; a test then builds the form and either refreshes the
 * list or loads an SVG plan and clicks its shapes. The chosen table carries over from a plan click
 * into the list filter and into the new order dialog.
 */
#include "CoursesFixture.h"

#include "core/shell/MainState.h"
#include "courses/Courses.h"
#include "courses/food/Ore.h"
#include "courses/food/Rsts.h"
#include "scheduling/premises/PlanLayer.h"

#include <QCheckBox>
#include <QDateEdit>
#include <QFile>
#include <QGroupBox>
#include <QLineEdit>
#include <QTableView>
#include <QTemporaryDir>

// The food service window over the course fixture: table T1 (71) with its place M1 (73) on the
// hall plan, table T2 (72); today's orders 801 (no table, place, client or waiter: new) and 802
// at table 72, closed and not paid.
class RstsTest : public TCourseTest
{
protected:
    void SetUp() override
    {
        TCourseTest::SetUp();
        // A fatal assertion inside a helper only leaves that helper, so this wrapper stops SetUp
        // before it inserts into tables that were not created.
        ASSERT_NO_FATAL_FAILURE(CreateTables({"USERS", "VISITS", "PATSALDO"}));
        // CAB_CAB_NO is the parent row: 73 hangs under 71, while 71 and 72 hang under the hall 70.
        // This link leads from a place to its table.
        Exec("insert into CABINETS (CAB_NO, CAB_CODE, CAB_CAB_NO) values (70, 'ЗАЛ', NULL), "
             "(71, 'T1', 70), (72, 'T2', 70), (73, 'M1', 71)");
        // A fixed 00:30 keeps both orders on today's date: 802, an hour later, starts at 01:30.
        const QDateTime t(QDate::currentDate(), QTime(0, 30));
        Exec("insert into ORDERS (ORD_NO, ORD_TYPE, ORD_STRT, ORD_CRN_NO) values (801, 106, :T, "
             "100)",
             {{"T", t}});
        // 802: closed, not paid, its one dish served (180).
        Exec("insert into ORDERS (ORD_NO, ORD_TYPE, ORD_STRT, ORD_FINI, ORD_CAB_NO, ORD_DOC1_NO, "
             "ORD_CRN_NO, ORD_TOTAL_PRC_ALL, ORD_TOTAL_PAY_ALL, ORD_TOTAL_PRICE, ORD_TOTAL_PAY) "
             "values (802, 106, :T, :T, 72, 62, 100, 180, 180, 180, 180)",
             {{"T", t.addSecs(3600)}});
        Exec("insert into ORDJOB (OJB_NO, OJB_ORD_NO, OJB_JOB_NO, OJB_JOB_QNT, OJB_JOB_PRC, "
             "OJB_JOB_KO, OJB_DATE) values (810, 802, 202, 1, 180, 1, :D)",
             {{"D", t.date()}});
        MainState().UserNo = 1;
        MainState().UserPerNo = 62;
        RegisterCoursesWindows();
    }
    void TearDown() override
    {
        // This state lives outside the fixture object, so the user set in SetUp would otherwise
        // carry over into later tests.
        MainState().UserNo = MainState().UserPerNo = 0;
        TCourseTest::TearDown();
    }
    // Rewinds with First before reading, so it can be called for one field after another; it
    // leaves the form's own cursor at the end.
    static QStringList Column(TRstsForm& f, const char* field)
    {
        QStringList values;
        TQuery& q = f.TabQuery();
        for (q.First(); !q.Eof(); q.Next())
            values << q.FieldByName(QLatin1String(field)).AsString();
        return values;
    }
};

TEST_P(RstsTest, ListsNewOrdersAndMarksClosedUnpaidOnes)
{
    TRstsForm f;
    f.InitRefreshOrds(); // no hall plan: the list is filled all the same
    // The later start comes first: 802 at 01:30, then 801 at 00:30.
    EXPECT_EQ(Column(f, "ORD_NO"), (QStringList{QStringLiteral("802"), QStringLiteral("801")}));
    EXPECT_EQ(Column(f, "ORD_MARK"), (QStringList{QStringLiteral("\u2714"), QString()}));
    EXPECT_EQ(Column(f, "CAB_CODE"), (QStringList{QStringLiteral("T2/"), QStringLiteral("/")}));
    EXPECT_EQ(f.OrdsGB->title(), QStringLiteral("Счета - заказы - 2"));
    // No refresh call follows, so MoveDay itself must reload the list; both orders are today's,
    // hence tomorrow is empty.
    f.MoveDay(1);
    EXPECT_TRUE(f.TabQuery().IsEmpty());
}

TEST_P(RstsTest, APlanClickChoosesTheTableOrThePlaceAndFilters)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("hall.svg"));
    QFile svg(file);
    ASSERT_TRUE(svg.open(QIODevice::WriteOnly));
    // Each id is "cab-" plus a CAB_CODE, which ties a shape to its row.
    svg.write(R"svg(<svg xmlns="http://www.w3.org/2000/svg" width="300" height="100">
<rect id="cab-T1" x="0" y="0" width="100" height="100"/>
<rect id="cab-M1" x="10" y="10" width="20" height="20"/>
<rect id="cab-T2" x="200" y="0" width="100" height="100"/>
</svg>)svg");
    // Closing flushes the buffered text to disk before LoadPlan reads the file.
    svg.close();
    TRstsForm f;
    EXPECT_FALSE(f.LoadPlan(dir.filePath(QStringLiteral("missing.svg"))));
    ASSERT_TRUE(f.LoadPlan(file));
    f.PlanObjectClicked(QStringLiteral("cab-M1")); // a place: its table is T1
    EXPECT_EQ(f.CurTable(), 71);
    EXPECT_EQ(f.CurPlace(), 73);
    EXPECT_EQ(f.PlaceE->text(), QStringLiteral("M1"));
    f.PlanObjectClicked(QStringLiteral("cab-T2")); // a table: no place
    EXPECT_EQ(f.CurTable(), 72);
    EXPECT_EQ(f.CurPlace(), 0);
    // Order 801 has no table, so the filter on 72 leaves 802 alone.
    f.ByTableCB->setChecked(true);
    f.InitRefreshOrds();
    EXPECT_EQ(Column(f, "ORD_NO"), QStringList{QStringLiteral("802")});
}

TEST_P(RstsTest, NewOrderTakesTheChosenTable)
{
    TScriptedModalRunner runner;
    // Queued before the click, because the callback has to be ready when the modal dialog opens.
    runner.Queue([&](QDialog* d) {
        auto* f = static_cast<TOreForm*>(d);
        EXPECT_EQ(f->TableE->text(), QStringLiteral("T2"));
        return 2;
    });
    TRstsForm f;
    QTemporaryDir dir;
    QFile svg(dir.filePath(QStringLiteral("hall.svg")));
    ASSERT_TRUE(svg.open(QIODevice::WriteOnly));
    svg.write(R"svg(<svg xmlns="http://www.w3.org/2000/svg" width="100" height="100">
<rect id="cab-T2" x="0" y="0" width="100" height="100"/></svg>)svg");
    svg.close();
    ASSERT_TRUE(f.LoadPlan(svg.fileName()));
    f.PlanObjectClicked(QStringLiteral("cab-T2"));
    f.OrdInsResBtnClick();
    // Proves the callback ran; without a dialog its check of TableE would be skipped unnoticed.
    EXPECT_EQ(runner.Shown(), 1);
}

KV_INSTANTIATE_ENGINES(RstsTest);
