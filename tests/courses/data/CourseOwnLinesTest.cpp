// A course's material lines are its own lines, those of no stock document, on both engines. A
// store move's arriving line keeps its leaving line's key in OSF_ORD_NO, and here that key is the
// course's (500): every statement that lists, stamps, moves, reprices or deletes the course's
// materials (the course module's, the bills register's, the food order's) leaves the move whole,
// and what changes the materials stores the bill's totals with them.

#include "CoursesFixture.h"
#include "core/lib/BaseLibEdit.h"
#include "courses/food/FoodData.h"
#include "courses/register/OrvsOps.h"
#include "courses/register/OrvsSql.h"

#include <functional>

namespace {

class CourseOwnLinesTest : public TCourseTest
{
protected:
    void SetUp() override
    {
        TCourseTest::SetUp();
        // The course's own line: 2 of material 402 at 10.
        Exec("insert into ORDSTF (OSF_NO, OSF_ORD_NO, OSF_STF_NO, OSF_STF_KRE, OSF_STF_PRC, "
             "OSF_STF_CUR_NO, OSF_WAR_NO) values (10, 500, 402, 2, 10, 100, 3)");
        StoreOrdTotals(Db(), 500);
        // Move 77 from store 3 to store 4 (its sum: 5 at 7): the leaving line 500 and its
        // arriving line.
        ASSERT_NO_FATAL_FAILURE(CreateTables({"OSFSBILLS"}));
        const QVariantMap d{{QStringLiteral("D"), QDateTime(QDate(2026, 3, 1), QTime(0, 0))}};
        Exec("insert into OSFSBILLS (OSB_NO, OSB_TYPE, OSB_DATE, OSB_SUM) values (77, 'MOV', :D, "
             "35)",
             d);
        Exec("insert into ORDSTF (OSF_NO, OSF_OSB_NO, OSF_WAR_NO, OSF_STF_NO, OSF_STF_DEB, "
             "OSF_STF_PRC, OSF_STF_CUR_NO, OSF_DIV_NO_TO, OSF_DATE) values (500, 77, 3, 401, -5, "
             "7, 100, 4, :D)",
             d);
        Exec("insert into ORDSTF (OSF_NO, OSF_ORD_NO, OSF_OSB_NO, OSF_WAR_NO, OSF_STF_NO, "
             "OSF_STF_DEB, OSF_STF_PRC, OSF_STF_CUR_NO, OSF_DIV_NO_FR, OSF_DATE) values "
             "(501, 500, 77, 4, 401, 5, 7, 100, 3, :D)",
             d);
    }
    // The move's lines as stored, one text per line.
    QStringList MoveLines()
    {
        TQuery q(Db());
        q.SetSql(QStringLiteral("select OSF_NO, OSF_ORD_NO, OSF_WAR_NO, OSF_STF_DEB, OSF_STF_PRC, "
                                "OSF_STF_CUR_NO, OSF_DOC_NO, OSF_CAB_NO, OSF_PLA_NUM, OSF_DATE "
                                "from ORDSTF where OSF_OSB_NO = 77 order by OSF_NO"));
        QStringList rows;
        for (q.Open(); !q.Eof(); q.Next()) {
            QStringList row;
            for (int i = 0; i < q.FieldCount(); ++i)
                row << q.Fields(i).AsString();
            rows << row.join(u'|');
        }
        return rows;
    }
    QStringList Keys(const QString& sql, const QVariantMap& params)
    {
        return StatementColumn(Db(), sql, params, QStringLiteral("OSF_NO"));
    }
};

TEST_P(CourseOwnLinesTest, TheCoursesMaterialsAreItsOwnLinesAlone)
{
    const QStringList move = MoveLines();
    ASSERT_EQ(move.size(), 2);
    const TOrdSql course = StfListSql(500);
    EXPECT_EQ(Keys(course.Text, course.Params), QStringList{QStringLiteral("10")});
    const TOrvsSql bill = BuildOrvsStfsSql(500, false, 0);
    EXPECT_EQ(Keys(bill.Text, bill.Params), QStringList{QStringLiteral("10")});
    EXPECT_EQ(CourseStfKeys(Db(), 500), QList<double>{10});

    TStampChoices stamp;
    stamp.Date = QDate(2026, 3, 5);
    stamp.ByDoc = true;
    stamp.DocNo = 62;
    stamp.ByPla = true;
    stamp.PlaNum = QStringLiteral("РМ1");
    stamp.StoreNo = 4;
    const struct
    {
        const char* Name;
        std::function<void()> Run;
        const char* Own; // what the course's own line shows afterwards
        const char* Expected;
    } cases[] = {
        {"stamped by the register", [&] { EXPECT_TRUE(StampBillMaterials(Db(), 500, stamp)); },
         "select OSF_WAR_NO from ORDSTF where OSF_NO = 10", "4"},
        {"put in the bill's store",
         [this] {
             Exec("update ORDERS set ORD_DIV_NO = 3 where ORD_NO = 500");
             SetBillMaterialsStore(Db(), 500);
         },
         "select OSF_WAR_NO from ORDSTF where OSF_NO = 10", "3"},
        {"repriced into dollars", [this] { RepriceBillMaterials(Db(), 500, 101); },
         "select OSF_STF_CUR_NO from ORDSTF where OSF_NO = 10", "101"},
        {"repriced by the course module", [this] { Dm->RecalcStfPrices(); },
         "select OSF_STF_CUR_NO from ORDSTF where OSF_NO = 10", "100"},
        {"cleared by the register", [this] { ClearBillMaterials(Db(), 500); },
         "select COUNT(*) from ORDSTF where OSF_NO = 10", "0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        c.Run();
        EXPECT_EQ(Str(c.Own), QString::fromUtf8(c.Expected));
        EXPECT_EQ(MoveLines(), move);
    }
}

TEST_P(CourseOwnLinesTest, ADeletedFoodOrderLeavesTheMoveWhole)
{
    const QStringList move = MoveLines();
    Dialogs_.QueueAnswer(QMessageBox::Yes);
    Dialogs_.QueueAnswer(QMessageBox::Yes);
    ASSERT_TRUE(DeleteFoodOrder(Db(), 500));
    EXPECT_EQ(Count("select COUNT(*) from ORDERS where ORD_NO = 500"), 0);
    EXPECT_EQ(Count("select COUNT(*) from ORDSTF where OSF_NO = 10"), 0);
    EXPECT_EQ(MoveLines(), move);
}

// Every cascade of a course's delete (an organisation's invoice, an emergency call, a course's
// own) takes the course's material lines by the one routine, which leaves a stock document's
// line holding the course's key.
TEST_P(CourseOwnLinesTest, ACourseCascadeLeavesTheMoveWhole)
{
    const QStringList move = MoveLines();
    TQuery work(Db());
    CascadeDelete(
        work, {QStringLiteral("ORDJOB"), QStringLiteral("ORDSTF"), QStringLiteral("ORDERS")},
        {QStringLiteral("OJB_ORD_NO"), QStringLiteral("OSF_ORD_NO"), QStringLiteral("ORD_NO")}, 500,
        Db());
    EXPECT_EQ(Count("select COUNT(*) from ORDERS where ORD_NO = 500"), 0);
    EXPECT_EQ(Count("select COUNT(*) from ORDSTF where OSF_NO = 10"), 0);
    EXPECT_EQ(MoveLines(), move);
}

// The register's material operations store the bill's totals with its lines, as the course window
// does: the materials' price (and, with ORD_INC_STFS, the four totals) count the stored lines.
TEST_P(CourseOwnLinesTest, TheRegistersMaterialOperationsStoreTheBillsTotals)
{
    Exec("update ORDERS set ORD_INC_STFS = 1, ORD_STFS_PRICE = 0, ORD_TOTAL_PRC_ALL = 0 where "
         "ORD_NO = 500");
    // 2 x 10 roubles, the services 1000 + 3 x 10 dollars (900 each) + the verified 777.
    const double services = Number("select SUM(OJB_JOB_PRC * OJB_JOB_QNT) from ORDJOB where "
                                   "OJB_ORD_NO = 500");
    const struct
    {
        const char* Name;
        std::function<bool()> Run;
        double Materials;
    } cases[] = {
        {"repriced: 2 x 10 roubles stay 20",
         [this] {
             RepriceBillMaterials(Db(), 500, 100);
             return true;
         },
         20},
        // Service 202 (3 of it) brings its norms: 3 x 401 (2 dollars = 180) and 6 x 402 (10).
        {"norms added", [this] { return AddBillNormMaterials(Db(), 500); }, 20 + 3 * 180 + 6 * 10},
        {"cleared",
         [this] {
             ClearBillMaterials(Db(), 500);
             return true;
         },
         0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        ASSERT_TRUE(c.Run());
        EXPECT_DOUBLE_EQ(Number("select ORD_STFS_PRICE from ORDERS where ORD_NO = 500"),
                         c.Materials);
        EXPECT_DOUBLE_EQ(Number("select ORD_TOTAL_PRC_ALL from ORDERS where ORD_NO = 500"),
                         services + c.Materials);
    }
}

KV_INSTANTIATE_ENGINES(CourseOwnLinesTest);

} // namespace
