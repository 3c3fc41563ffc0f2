// What list windows share about a grid: the current row's key, the commands of its own menu, and
// a step that shows its error instead of breaking the window.
#include "core/ui/GridCommands.h"
#include "TestDb.h"
#include "core/db/Query.h"
#include "core/ui/Dialogs.h"
#include "core/ui/Guarded.h"

#include <QAction>
#include <QTableView>

#include <stdexcept>

namespace {

class GridCommandsTest : public TDbTest
{
};

TEST_P(GridCommandsTest, CurrentRowKeyIsTheCurrentRowsKeyOrZero)
{
    Db()->Exec(QStringLiteral("CREATE TABLE T (T_NO %1)").arg(Db()->Dialect().BigIntType()));
    Db()->Exec(QStringLiteral("insert into T values (7)"));
    Db()->Exec(QStringLiteral("insert into T values (9)"));
    TQuery q(Db());
    q.SetSql(QStringLiteral("select T_NO from T order by T_NO"));
    EXPECT_EQ(CurrentRowKey(q, QStringLiteral("T_NO")), 0) << "a closed query";
    q.Open();
    EXPECT_EQ(CurrentRowKey(q, QStringLiteral("T_NO")), 7);
    q.Next();
    EXPECT_EQ(CurrentRowKey(q, QStringLiteral("T_NO")), 9);
    q.Close();
    q.SetSql(QStringLiteral("select T_NO from T where T_NO < 0"));
    q.Open();
    EXPECT_EQ(CurrentRowKey(q, QStringLiteral("T_NO")), 0) << "an empty list";
}

KV_INSTANTIATE_ENGINES(GridCommandsTest);

TEST(GridCommands, AGridActionIsNamedKeyedToTheGridAndRunsItsCommand)
{
    QTableView grid;
    int runs = 0;
    QAction* add = AddGridAction(&grid, "AddItem", QStringLiteral("&Добавить"),
                                 QKeySequence(Qt::Key_Insert), [&runs] { ++runs; });
    AddGridSeparator(&grid);
    QAction* edit =
        AddGridAction(&grid, "", QStringLiteral("&Изменить"), {}, [&runs] { runs += 10; });
    ASSERT_EQ(grid.actions().size(), 3);
    EXPECT_EQ(grid.actions()[0], add);
    EXPECT_TRUE(grid.actions()[1]->isSeparator());
    EXPECT_EQ(grid.actions()[2], edit);
    EXPECT_EQ(add->objectName(), QStringLiteral("AddItem"));
    EXPECT_EQ(add->text(), QStringLiteral("&Добавить"));
    EXPECT_EQ(add->shortcut(), QKeySequence(Qt::Key_Insert));
    // The key works while the grid (or a child of it) has the focus, not in the whole window.
    EXPECT_EQ(add->shortcutContext(), Qt::WidgetWithChildrenShortcut);
    EXPECT_TRUE(edit->objectName().isEmpty());
    EXPECT_TRUE(edit->shortcut().isEmpty());
    add->trigger();
    edit->trigger();
    EXPECT_EQ(runs, 11);
}

TEST(GridCommands, AGuardedStepShowsItsErrorAndGivesAnEmptyValue)
{
    TScriptedDialogs dialogs;
    EXPECT_EQ(Guarded([] { return 5; }), 5);
    EXPECT_TRUE(dialogs.ShownTexts().isEmpty());
    EXPECT_FALSE(Guarded([]() -> bool { throw std::runtime_error("Нет связи с базой"); }));
    EXPECT_EQ(dialogs.ShownTexts(), QStringList{QStringLiteral("Нет связи с базой")});
}

} // namespace
