/*
 * Checks the function list window on each engine against what SQL returns from the same database:
 * row count, sort order and the current function. The fixture has to create the schema first,
 * because the form already holds its rows once it is constructed.
 */
#include "TestDb.h"

#include "core/lib/BaseLib.h"
#include "core/shell/FunSel.h"
#include "schema/CreateDatabase.h"

#include <QTableWidget>
#include <QTest>

namespace {

class FunSelTest : public TMainDbTest
{
protected:
    void SetUp() override
    {
        TMainDbTest::SetUp();
        TCreateDatabaseOptions options;
        options.AdminPassword = QStringLiteral("x");
        CreateDatabase(*Db(), options);
    }
};

TEST_P(FunSelTest, SortsByTheClickedColumnAndKeepsTheCurrentFunction)
{
    TFunSelForm form;
    const int total = SelectInt(QStringLiteral("select count(*) from FUNCTIONS"));
    ASSERT_EQ(form.FunsG->rowCount(), total);
    ASSERT_GT(total, 1);
    // Sorted by name at first.
    EXPECT_EQ(form.FunsG->item(0, 0)->text(),
              SelectStr(QStringLiteral("select min(FUN_NAME) from FUNCTIONS")));
    // Chosen under the name order, so the sort below has to find the same function in a different
    // row.
    form.SelectFunction(105040);
    const QString name = form.FunName();
    form.SortBy(1);
    EXPECT_EQ(form.OrderColumn(), QStringLiteral("FUN_NO"));
    // Compared as numbers, so the cell's number format does not matter.
    EXPECT_DOUBLE_EQ(form.FunsG->item(0, 1)->text().toDouble(),
                     SelectFloat(QStringLiteral("select min(FUN_NO) from FUNCTIONS")));
    EXPECT_DOUBLE_EQ(form.FunNo(), 105040);
    EXPECT_EQ(form.FunName(), name);
    form.SortBy(7); // no such column: the order stays
    EXPECT_EQ(form.OrderColumn(), QStringLiteral("FUN_NO"));

    // F10 re-reads: a function added meanwhile appears.
    ExecSqlText(QStringLiteral("insert into FUNCTIONS (FUN_NO, FUN_NAME) values (999999, 'Z')"));
    QTest::keyClick(&form, Qt::Key_F10);
    EXPECT_EQ(form.FunsG->rowCount(), total + 1);
    // A re-read must also keep the current function.
    EXPECT_DOUBLE_EQ(form.FunNo(), 105040);
}

KV_INSTANTIATE_ENGINES(FunSelTest);

} // namespace
