// Routines around windows and their controls: window state, grids and their selections, colours,
// the status bar, pictures and plans from files, settings values, chart printing and rich text.
#include "core/ui/BaseLibWindows.h"
#include "TestDb.h"
#include "core/db/Query.h"
#include "core/db/QueryModel.h"
#include "core/db/SharedQueries.h"
#include "core/lib/BaseLib.h"
#include "core/ui/Dialogs.h"
#include "core/ui/GridColumns.h"

#include <QBuffer>
#include <QChart>
#include <QChartView>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QLineSeries>
#include <QListView>
#include <QPainter>
#include <QPrinter>
#include <QPushButton>
#include <QRegularExpression>
#include <QSettings>
#include <QStandardItemModel>
#include <QStatusBar>
#include <QSvgRenderer>
#include <QTabWidget>
#include <QTableView>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>
#include <QTextTable>
#include <QTreeView>
#include <QVBoxLayout>

#include <cstdlib>

namespace {

// --- window state ------------------------------------------------------------------------------

TEST(ScaledFormSize, SmallScreensTakeAlmostAllLargeOnesTheFraction)
{
    struct Case
    {
        double fraction;
        int screen;
        int height;
        int width;
    };
    // A small screen loses a fixed margin: 20 in height (768 to 748) and 5 in width (768 to 763).
    // At 1024 the two rules part, as height already takes the fraction while width is still
    // counted as small.
    const Case cases[] = {
        {0.8, 768, 748, 763},   // height: a small screen
        {0.8, 1024, 819, 1019}, // 819.2; width: still a small screen
        {0.8, 600, 580, 595},   {0.9, 1280, 1152, 1152},
        {0.5, 1025, 512, 512}, // 512.5 rounds to even
        {0.5, 1027, 514, 514}, // 513.5 rounds to even
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ScaledFormHeight(c.fraction, c.screen), c.height)
            << c.fraction << " " << c.screen;
        EXPECT_EQ(ScaledFormWidth(c.fraction, c.screen), c.width) << c.fraction << " " << c.screen;
    }
}

// A window as editors have them: fields, a group box, a grid, a combo box and a bottom panel
// with OK and Cancel.
class TEditorWindow : public QDialog
{
public:
    // Parents matter here: Check belongs to Group, and Ok and Cancel to Panel. Disabling a parent
    // disables its children in Qt, which is the situation the window state tests need.
    TEditorWindow()
    {
        Edit = new QLineEdit(this);
        Group = new QGroupBox(QStringLiteral("Параметры"), this);
        Check = new QCheckBox(QStringLiteral("Флаг"), Group);
        (new QVBoxLayout(Group))->addWidget(Check);
        Grid = new QTableView(this);
        Combo = new QComboBox(this);
        // An editable combo box has a line edit inside. It gives the search for controls something
        // that it must not count as a control of the window.
        Combo->setEditable(true);
        Panel = new QWidget(this);
        Ok = new QPushButton(QStringLiteral("OK"), Panel);
        Cancel = new QPushButton(QStringLiteral("Отмена"), Panel);
        auto* buttons = new QHBoxLayout(Panel);
        buttons->addWidget(Ok);
        buttons->addWidget(Cancel);
        auto* layout = new QVBoxLayout(this);
        for (QWidget* w : std::initializer_list<QWidget*>{Edit, Group, Grid, Combo, Panel})
            layout->addWidget(w);
    }
    // The order is fixed, and Usable keeps it, so the tests can compare whole lists instead of
    // sets.
    QList<QWidget*> Controls() const
    {
        return {Edit, Group, Check, Grid, Combo, Panel, Ok, Cancel};
    }
    // The controls a user can use (effectively enabled).
    QList<QWidget*> Usable() const
    {
        QList<QWidget*> usable;
        // In Qt isEnabled is false as soon as any parent is disabled, so this finds what a user
        // can really reach, whatever each control's own flag says.
        for (QWidget* w : Controls())
            if (w->isEnabled())
                usable << w;
        return usable;
    }

    // The widgets are owned by their Qt parents and go with the window, so these pointers must not
    // be used after it or deleted.
    QLineEdit* Edit;
    QGroupBox* Group;
    QCheckBox* Check;
    QTableView* Grid;
    QComboBox* Combo;
    QWidget* Panel;
    QPushButton* Ok;
    QPushButton* Cancel;
};

TEST(WindowState, DisableExceptKeepsListedControlsUsableInsidePanels)
{
    TEditorWindow w;
    // Eight controls are expected: those of nested panels count, the inner widgets of the grid and
    // the combo box do not.
    EXPECT_EQ(OwnedControls(&w).size(), w.Controls().size()); // not the grid's or combo's parts

    // Cancel can stay usable only if its panel stays enabled, so the panel remains while its other
    // button, Ok, is disabled.
    DisableFormExcept(&w, {w.Cancel});
    EXPECT_EQ(w.Usable(), (QList<QWidget*>{w.Panel, w.Cancel}));
    EXPECT_TRUE(w.isEnabled());

    // With nothing to keep, the panel goes as well.
    DisableFormExcept(&w, {});
    EXPECT_TRUE(w.Usable().isEmpty());

    EnableForm(&w);
    EXPECT_EQ(w.Usable(), w.Controls());
    // The inner line edit is not in the list of controls, so it is checked apart: it must come
    // back together with its combo box.
    EXPECT_TRUE(w.Combo->lineEdit()->isEnabled());
}

TEST(WindowState, TabPosition)
{
    struct Case
    {
        bool left;
        bool top;
        QTabWidget::TabPosition expected;
    };
    // When both flags are set, the top wins over the left.
    const Case cases[] = {
        {false, false, QTabWidget::South}, // neither: unchanged
        {true, false, QTabWidget::West},
        {false, true, QTabWidget::North},
        {true, true, QTabWidget::North},
    };
    for (const Case& c : cases) {
        QTabWidget pages;
        // Starting from South makes both outcomes visible: Qt's default is North, which would hide
        // whether the call had set it.
        pages.setTabPosition(QTabWidget::South);
        SetTabPosition(&pages, c.left, c.top);
        EXPECT_EQ(pages.tabPosition(), c.expected) << c.left << c.top;
    }
}

// Adds nothing to its base; it gives these tests a suite name of their own, which the
// instantiation below needs.
class ServerDateTest : public TMainDbTest
{
};

TEST_P(ServerDateTest, LockBackdatedFormLocksOnlyDocumentsBeforeToday)
{
    // Today comes from the database's clock, so the cases stay right where this machine's date
    // differs from the server's.
    const QDate today = ServerNow().date();
    struct Case
    {
        bool lock;
        QDateTime date;
        bool locked;
    };
    // Whole days are compared, not times: today at 00:00 stays open, while yesterday at 23:59, one
    // minute earlier, is locked. Without the lock flag even a document thirty days old stays open.
    const Case cases[] = {
        {true, QDateTime(today, QTime(0, 0)), false},
        {true, QDateTime(today, QTime(23, 59)), false},
        {true, QDateTime(today.addDays(-1), QTime(23, 59)), true},
        {false, QDateTime(today.addDays(-30), QTime(10, 0)), false},
        {true, QDateTime(), false}, // not dated yet
    };
    for (const Case& c : cases) {
        // Each case gets a new window, because a locked one would carry its disabled controls into
        // the next case.
        TEditorWindow w;
        LockBackdatedForm(&w, c.lock, {w.Cancel}, c.date);
        // A locked window keeps Cancel and the panel holding it, as DisableFormExcept does; an
        // open one keeps everything.
        const QList<QWidget*> expected =
            c.locked ? QList<QWidget*>{w.Panel, w.Cancel} : w.Controls();
        EXPECT_EQ(w.Usable(), expected) << c.date.toString(Qt::ISODate).toStdString();
    }
}

KV_INSTANTIATE_ENGINES(ServerDateTest);

// --- grids -------------------------------------------------------------------------------------

TEST(Grids, ApplyGridFontStyleToTablesAndTreesOnly)
{
    // The style is a setting for the whole program. It is put back right after use so that later
    // tests start plain; fonts already given to the grids stay.
    SetGridFontStyle({.Bold = true, .Italic = true});
    QWidget window;
    auto* table = new QTableView(&window);
    auto* box = new QGroupBox(&window);
    // The tree sits inside a group box, so the search for grids has to go deeper than the window's
    // direct children.
    auto* tree = new QTreeView(box);
    auto* list = new QListView(&window);
    ApplyGridFontStyle(&window);
    SetGridFontStyle({});
    for (QWidget* grid : std::initializer_list<QWidget*>{table, tree}) {
        EXPECT_TRUE(grid->font().bold());
        EXPECT_TRUE(grid->font().italic());
        EXPECT_FALSE(grid->font().underline());
    }
    // A list view is an item view too but does not count as a grid here, so it keeps its font.
    EXPECT_FALSE(list->font().bold());
}

// A grid sized to its contents before the user's bold grid font came (a window gets it at its
// activation) keeps its cells whole; one sized otherwise keeps its widths.
TEST(Grids, ColumnsFittedToContentsStayWholeUnderTheGridFont)
{
    const QString text = QStringLiteral("Администратор системы VAREZURO");
    QStandardItemModel model(1, 1);
    model.setItem(0, 0, new QStandardItem(text));
    QWidget window;
    auto* fitted = new QTableView(&window);
    auto* fixed = new QTableView(&window);
    for (QTableView* grid : {fitted, fixed})
        grid->setModel(&model);
    // Sized while the font is still plain. Bold letters are wider, so the same width would cut the
    // text unless applying the font measures again.
    FitColumnsToContents(fitted);
    fixed->setColumnWidth(0, 40);
    SetGridFontStyle({.Bold = true});
    ApplyGridFontStyle(&window);
    SetGridFontStyle({});
    ASSERT_TRUE(fitted->font().bold());
    // The column may be wider than its text because a cell also has margins, hence "at least". The
    // second grid was given 40 by hand and must keep it.
    EXPECT_GE(fitted->columnWidth(0), fitted->fontMetrics().horizontalAdvance(text));
    EXPECT_EQ(fixed->columnWidth(0), 40);
}

TEST(Grids, FitColumnTakesWhatTheGridLeaves)
{
    QStandardItemModel model(2, 3);
    QTableView grid;
    grid.setModel(&model);
    QTableWidget strings(2, 3);
    // A QTableWidget is also a QTableView, so both grids can start from the same widths of 50, 60
    // and 70.
    for (QTableView* g : {&grid, static_cast<QTableView*>(&strings)}) {
        g->setColumnWidth(0, 50);
        g->setColumnWidth(1, 60);
        g->setColumnWidth(2, 70);
    }
    // Σ (w + 0.9) = 182.7, Σ (w + 0.6) = 181.8.
    grid.resize(600, 200);
    // The arguments are the last position counted and the column to fit. The sum is cut to whole
    // pixels and 33 are held back: 60 + 600 - 182 - 33 = 445.
    FitGridColumn(&grid, 2, 1);
    EXPECT_EQ(grid.columnWidth(1), 60 + 600 - 182 - 33);
    // Now 600 has become 150 and column 1 is 445 wide, so the count gives 445 + 150 - 567 - 33 =
    // -5. A width like that is replaced by 100.
    grid.resize(150, 200);
    FitGridColumn(&grid, 2, 1);
    EXPECT_EQ(grid.columnWidth(1), 100);
    // Moved sections: the columns are counted in the order shown. Shown 2, 0, 1: positions 0..1
    // are the columns 2 and 0; Σ (w + 0.9) = 121.8.
    grid.setColumnWidth(1, 60);
    // Moves the section at position 2 to the front. From here on the number of a column and its
    // place on screen differ.
    grid.horizontalHeader()->moveSection(2, 0);
    grid.resize(600, 200);
    // Only the two leading positions are counted, 70 + 50 + 1.8 = 121.8, and the fitted column is
    // not among them. Its own 60 is added all the same, which gives 506.
    FitGridColumn(&grid, 1, 1);
    EXPECT_EQ(grid.columnWidth(1), 60 + 600 - 121 - 33);

    strings.resize(600, 200);
    // The string grid has its own count: 0.6 for each column and nothing held back, so 60 + 600 -
    // 181 = 479.
    FitStringGridColumn(&strings, 2, 1);
    EXPECT_EQ(strings.columnWidth(1), 60 + 600 - 181);
    strings.setColumnWidth(1, 60);
    strings.resize(150, 200);
    FitStringGridColumn(&strings, 2, 1);
    // There is no lower limit of 100 here: the narrow grid leaves 29 and the column takes it.
    EXPECT_EQ(strings.columnWidth(1), 60 + 150 - 181);
}

// A list window's query over T (T_NO 1..rows, T_SUM) and its grid.
class GridListTest : public TDbTest
{
protected:
    void SetUp() override
    {
        TDbTest::SetUp();
        const TDialect& d = Db()->Dialect();
        Db()->Exec(QStringLiteral("CREATE TABLE T (T_NO %1, T_SUM %2, T_QTY %1)")
                       .arg(d.BigIntType(), d.DoubleType()));
    }
    // Makes predictable rows: the sum is 1.25 times the number, and the quantity is 2 but empty in
    // every third row. Call it before OpenList, which reads the table.
    void Fill(int rows)
    {
        TTransactionScope scope(Db());
        TQuery q(Db());
        q.SetSql(QStringLiteral("insert into T values (:No, :Sum, :Qty)"));
        for (int i = 1; i <= rows; ++i) {
            q.SetParam(QStringLiteral("No"), i);
            q.SetParam(QStringLiteral("Sum"), i * 1.25);
            q.SetParam(QStringLiteral("Qty"), i % 3 == 0 ? QVariant() : QVariant(2));
            q.ExecSql();
        }
        scope.Commit();
    }
    // The query is opened first, then wrapped by the model and shown in the grid. Rows are
    // selected whole and several at a time, which the tests of selections start from.
    void OpenList()
    {
        List.SetDatabase(Db());
        List.SetSql(QStringLiteral("select * from T order by T_NO"));
        List.Open();
        Model = std::make_unique<TQueryModel>(&List);
        Model->AttachView(&Grid);
        Grid.setSelectionBehavior(QAbstractItemView::SelectRows);
        Grid.setSelectionMode(QAbstractItemView::ExtendedSelection);
    }
    // Selects row by row in the order given, because the order of selection is what the tests
    // check. Rows count from 0, so row 3 holds key 4.
    void SelectRows(std::initializer_list<int> rows)
    {
        Grid.clearSelection();
        for (int row : rows)
            Grid.selectionModel()->select(Model->index(row, 0),
                                          QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }
    // Reads the key at the query's current record, which shows where an operation has left the
    // list.
    int Key() { return List.FieldByName(QStringLiteral("T_NO")).AsInteger(); }

    // The order of these members matters: they are destroyed from the last to the first, so the
    // model goes before the grid and the query it uses.
    TQuery List;
    QTableView Grid;
    std::unique_ptr<TQueryModel> Model;
    TScriptedDialogs Dialogs;
};

// The column kept fitted fills the grid when the grid is resized and again after its list is read
// anew (a reopen gives the columns their default widths).
TEST_P(GridListTest, AFittedColumnFillsTheGridAfterResizeAndReopen)
{
    Fill(3);
    OpenList();
    KeepColumnFitted(&Grid, QStringLiteral("T_SUM"));
    // The grid passes through showing and layout without a window appearing, so resize events
    // arrive as they do in use.
    Grid.setAttribute(Qt::WA_DontShowOnScreen);
    Grid.show();
    // Measured anew at each call, because a reopen may change the other columns as well.
    const auto others = [this] { return Grid.columnWidth(0) + Grid.columnWidth(2); };
    for (int width : {800, 500}) {
        Grid.resize(width, 200);
        // The fit answers events, so they must be handled before the width is read. With 200 taken
        // by the other columns, a grid of 800 leaves 800 - 202 - 33 = 565.
        QCoreApplication::processEvents();
        // Σ (w + 0.9) over the three columns, the fitted one counted too, and 33 kept.
        EXPECT_EQ(Grid.columnWidth(1), width - int(others() + 2.7) - 33) << width;
    }
    List.Close();
    List.Open();
    // Set after the reopen, so a fit made inside Open would be lost. The correct width below shows
    // that the list is fitted again once events are handled.
    Grid.setColumnWidth(1, 60);
    QCoreApplication::processEvents();
    EXPECT_EQ(Grid.columnWidth(1), 500 - int(others() + 2.7) - 33);
}

// What the fitted column still leaves of the grid: 0 when the columns fill it (FitGridColumn's
// count: each column 0.9 wider, 33 kept).
int LeftOfGrid(const QTableView& grid)
{
    // Example: columns of 100 and 466 take 567.8, cut to 567, and a grid of 600 leaves 600 - 567 -
    // 33 = 0. A negative result means that the columns are wider than the grid.
    double taken = 0;
    for (int c = 0; c < grid.model()->columnCount(); ++c)
        taken += grid.columnWidth(c) + 0.9;
    return grid.width() - int(taken) - 33;
}

// A grid handed another model (a window that moves one list between the grids of its tabs, a list
// with the field elsewhere) keeps the same field filling it, found where that model shows it,
// also when that list is read anew.
TEST_P(GridListTest, AFittedColumnFollowsTheModelTheGridShows)
{
    Fill(3);
    OpenList();
    KeepColumnFitted(&Grid, QStringLiteral("T_SUM"));
    Grid.setAttribute(Qt::WA_DontShowOnScreen);
    Grid.resize(600, 200);
    Grid.show();
    QCoreApplication::processEvents();
    // One pixel either way is allowed, since the widths are cut to whole numbers.
    EXPECT_LE(std::abs(LeftOfGrid(Grid)), 1);

    TQuery other(Db());
    // The sum comes first here and second in the other list. A fit that remembered the column's
    // number instead of its field would widen T_NO.
    other.SetSql(QStringLiteral("select T_SUM, T_NO from T order by T_NO"));
    other.Open();
    TQueryModel otherModel(&other);
    Grid.setModel(&otherModel);
    QCoreApplication::processEvents();
    EXPECT_LE(std::abs(LeftOfGrid(Grid)), 1);
    // Read anew with narrower columns, and no resize.
    Grid.setColumnWidth(0, 60);
    // The grid's size does not change from here on, so only reading the list anew can bring about
    // the next fit.
    other.Close();
    other.Open();
    QCoreApplication::processEvents();
    EXPECT_LE(std::abs(LeftOfGrid(Grid)), 1);
}

// A detailed list wider than its grid keeps its fitted column as wide as its values need; a grid
// with room fills.
TEST(GridColumnsTest, AColumnFittedAtLeastToItsContentIsNotCut)
{
    const QString name =
        QStringLiteral("Лечение глубокого кариеса с наложением лечебной прокладки");
    QStandardItemModel model(1, 6);
    model.setItem(0, 0, new QStandardItem(name));
    // The field name is kept in the header under Qt::UserRole, and the column to fit is found by
    // it. Without this line the name would not be known to the grid.
    model.setHeaderData(0, Qt::Horizontal, QStringLiteral("JOB_NAME"), Qt::UserRole);
    QTableView grid;
    grid.setModel(&model);
    // Five other columns of 120 take 600, more than the grid's 400. Nothing is left for the name,
    // so only the rule about its content can keep it whole.
    grid.horizontalHeader()->setDefaultSectionSize(120);
    KeepColumnFitted(&grid, QStringLiteral("JOB_NAME"), -1, FitAtLeastContent);
    grid.setAttribute(Qt::WA_DontShowOnScreen);
    grid.resize(400, 200);
    grid.show();
    QCoreApplication::processEvents();
    EXPECT_GE(grid.columnWidth(0), grid.fontMetrics().horizontalAdvance(name));
    // With room the filling rule takes over: 2000 - 605 - 33 leaves 1362 for the name.
    grid.resize(2000, 200);
    QCoreApplication::processEvents();
    EXPECT_LE(std::abs(LeftOfGrid(grid)), 1);
}

// A list whose short columns are sized to their values: a date and a sum read whole, on a page
// still hidden when its rows were read too, and the name takes what they leave.
TEST(GridColumnsTest, ShortColumnsShowTheirValuesWholeAndTheNameTakesTheRest)
{
    const QString date = QStringLiteral("10.12.2026 14:30:00");
    const QString sum = QStringLiteral("1234567.89");
    QStandardItemModel model(1, 3);
    model.setItem(0, 0, new QStandardItem(date));
    model.setItem(0, 1, new QStandardItem(QStringLiteral("Петрова Анна Сергеевна")));
    model.setItem(0, 2, new QStandardItem(sum));
    model.setHeaderData(1, Qt::Horizontal, QStringLiteral("PER_FULL_NAME"), Qt::UserRole);
    QTableView grid;
    // 60 pixels are too few for the date and for the sum, so the columns show their values whole
    // only if they have been sized.
    grid.horizontalHeader()->setDefaultSectionSize(60);
    grid.setModel(&model);
    KeepColumnsSizedAndFitted(&grid, QStringLiteral("PER_FULL_NAME"), -1, 200);
    grid.setAttribute(Qt::WA_DontShowOnScreen);
    grid.resize(700, 200);
    grid.show();
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    EXPECT_GE(grid.columnWidth(0), grid.fontMetrics().horizontalAdvance(date));
    EXPECT_GE(grid.columnWidth(2), grid.fontMetrics().horizontalAdvance(sum));
    // Sizing the short columns changes what is left, so the name must be fitted after them for the
    // grid to come out full.
    EXPECT_LE(std::abs(LeftOfGrid(grid)), 1);
    // The rows read again with a longer date: the column follows.
    const QString longer = QStringLiteral("10.12.2026 14:30:00 (пятница)");
    model.item(0, 0)->setText(longer);
    // Changing the text of an item announces only that item. This signal tells the grid that the
    // rows were read anew, which is what makes it measure again.
    Q_EMIT model.layoutChanged();
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    EXPECT_GE(grid.columnWidth(0), grid.fontMetrics().horizontalAdvance(longer));
}

TEST_P(GridListTest, ForEachSelectedRowInSelectionOrder)
{
    Fill(5);
    OpenList();
    QList<int> done;
    auto action = [&](const TField& key) { done << key.AsInteger(); };

    // Row 3 is selected before row 1, so the keys must come as 4 and 2. Working from top to bottom
    // would give 2 and 4.
    SelectRows({3, 1});
    EXPECT_TRUE(HasSelectedRows(&Grid));
    Dialogs.QueueAnswer(QMessageBox::Yes);
    EXPECT_TRUE(ForEachSelectedRow(List, &Grid, QStringLiteral("T_NO"),
                                   QStringLiteral("Провести выбранные записи?"), action));
    EXPECT_EQ(done, (QList<int>{4, 2}));
    // The query and the grid's current row both stay on the last record handled and do not return
    // to the starting one. Row 1 holds key 2.
    EXPECT_EQ(Key(), 2); // on the last one processed
    EXPECT_EQ(Grid.currentIndex().row(), 1);
    EXPECT_EQ(SelectedRowsInOrder(&Grid), (QList<int>{3, 1})); // the selection stays

    // Nothing selected: once, on the current row; an empty question asks nothing.
    done.clear();
    // Record numbers count from 1, so this is key 3, the record that a call without a selection
    // must use.
    List.SetRecNo(3);
    Grid.clearSelection();
    EXPECT_TRUE(ForEachSelectedRow(List, &Grid, QStringLiteral("T_NO"), QString(), action));
    EXPECT_EQ(done, (QList<int>{3}));

    // No to the question: nothing runs.
    done.clear();
    // No returns false and leaves the action unrun, so a caller can tell a refusal from work done.
    Dialogs.QueueAnswer(QMessageBox::No);
    EXPECT_FALSE(ForEachSelectedRow(List, &Grid, QStringLiteral("T_NO"), QStringLiteral("Удалить?"),
                                    action));
    EXPECT_TRUE(done.isEmpty());
    // An answer left over would mean that an expected question had not been asked.
    EXPECT_TRUE(Dialogs.AllAnswersUsed());
}

// A grid that selects cells: a row counts once, whichever of its cells are selected, in the
// order selected.
TEST_P(GridListTest, CellsSelectTheirRows)
{
    Fill(5);
    OpenList();
    Grid.setSelectionBehavior(QAbstractItemView::SelectItems);
    // Leaves a current cell but no selection. The current cell alone must not count as a selected
    // row.
    Grid.setCurrentIndex(Model->index(2, 0));
    Grid.clearSelection();
    EXPECT_TRUE(SelectedRowsInOrder(&Grid).isEmpty());

    QItemSelectionModel* selection = Grid.selectionModel();
    // Row 4 is selected through two cells with row 0 between them. It keeps the place of its first
    // cell and is not repeated, which gives 4, 0 and then the keys 5, 1.
    selection->select(Model->index(4, 1), QItemSelectionModel::Select);
    selection->select(Model->index(0, 0), QItemSelectionModel::Select);
    selection->select(Model->index(4, 0), QItemSelectionModel::Select);
    EXPECT_EQ(SelectedRowsInOrder(&Grid), (QList<int>{4, 0}));

    QList<int> done;
    Dialogs.QueueAnswer(QMessageBox::Yes);
    EXPECT_TRUE(ForEachSelectedRow(List, &Grid, QStringLiteral("T_NO"), QStringLiteral("Провести?"),
                                   [&](const TField& key) { done << key.AsInteger(); }));
    EXPECT_EQ(done, (QList<int>{5, 1}));
}

// Fill is not called, so the list has no rows. ForEachSelectedRow says so without asking its
// question, and HasSelectedRows gives its own hint, which makes two texts in this order.
TEST_P(GridListTest, EmptyListAndNoSelectionAreSaid)
{
    OpenList();
    bool ran = false;
    EXPECT_FALSE(ForEachSelectedRow(List, &Grid, QStringLiteral("T_NO"), QStringLiteral("Удалить?"),
                                    [&](const TField&) { ran = true; }));
    EXPECT_FALSE(ran);
    EXPECT_FALSE(HasSelectedRows(&Grid));
    EXPECT_EQ(Dialogs.ShownTexts(),
              (QStringList{QStringLiteral("Список для выполнения действия пуст"),
                           QStringLiteral("Записи для проведения операции не выделены. Чтобы "
                                          "выбрать одну или несколько записей, используйте <Ctrl> "
                                          "+ щелчок мыши или <Shift> + стрелки.")}));
}

TEST_P(GridListTest, SelectAllSumsAndArrowKeys)
{
    Fill(600); // more than the grid reads at once
    OpenList();
    // Moves off the first record, so that a sum or a selection that lost its place would be
    // noticed.
    List.SetRecNo(10);

    // Field names are found whatever their case, as "t_qty" shows. The results come in the order
    // of the names.
    const QList<double> sums = SumFields(List, {QStringLiteral("T_SUM"), QStringLiteral("t_qty")});
    ASSERT_EQ(sums.size(), 2);
    // The numbers 1 to 600 add up to 180300, and 1.25 times that is 225375. Every third of the 600
    // quantities is empty, which leaves 400 times 2.
    EXPECT_DOUBLE_EQ(sums[0], 1.25 * 600 * 601 / 2);
    EXPECT_DOUBLE_EQ(sums[1], 2 * 400); // empty quantities count 0
    EXPECT_EQ(Key(), 10);

    SelectAllRows(List, &Grid);
    // All 600 must be selected, including those the grid had not read yet, and the current record
    // must stay where it was.
    EXPECT_EQ(SelectedRowsInOrder(&Grid).size(), 600);
    EXPECT_EQ(Key(), 10);

    bool handled = false;
    // Sets the flag when the key was used, so the caller knows not to pass it on. It moves the
    // query's record, not only the grid's highlight.
    GridNextRecord(&Grid, handled);
    EXPECT_TRUE(handled);
    EXPECT_EQ(Key(), 11);
    GridPriorRecord(&Grid, handled);
    GridPriorRecord(&Grid, handled);
    EXPECT_EQ(Key(), 9);
    QLineEdit edit;
    handled = false;
    // A line edit is no grid: the flag stays false, the key is left to the edit, and the list does
    // not move.
    GridNextRecord(&edit, handled);
    EXPECT_FALSE(handled);
    EXPECT_EQ(Key(), 9);
}

KV_INSTANTIATE_ENGINES(GridListTest);

TEST(Grids, CellColourFillsUnlessItIsTheWindowColour)
{
    QStandardItemModel model(3, 2);
    QTableView grid;
    grid.setModel(&model);
    grid.resize(300, 200);
    const QColor base = grid.palette().color(QPalette::Base);
    // The callback gives one row a colour, one the window's own colour and one no valid colour at
    // all. The delegate stands after its parent grid on the stack, so it is destroyed first and
    // the grid does not delete it.
    TCellColourDelegate delegate(
        [&](const QModelIndex& index, const QStyleOptionViewItem&) {
            return index.row() == 0 ? QColor(Qt::red) : index.row() == 1 ? base : QColor();
        },
        &grid);
    grid.setItemDelegate(&delegate);
    grid.show();
    const QImage shot = grid.viewport()->grab().toImage();
    auto colourAt = [&](int row) {
        // Takes the pixel in the middle of a cell without text, so only the background can decide
        // the colour.
        return QColor(shot.pixel(grid.visualRect(model.index(row, 1)).center()));
    };
    EXPECT_EQ(colourAt(0), QColor(Qt::red));
    // A colour equal to the background and an invalid colour must look the same: both leave the
    // cell as the grid paints it.
    EXPECT_EQ(colourAt(1), base);
    EXPECT_EQ(colourAt(2), base);
}

// --- colours, names and the status bar ---------------------------------------------------------

TEST(Colours, RainbowPaletteRunsFromVioletToRed)
{
    // The braces zero the palette first, so an entry that was not filled would show as zero.
    TRainbowPalette palette{};
    FillRainbowPalette(palette);
    // Entry 0 at position 0.05, entry 255 at 255 / 256 * 0.9 + 0.05.
    EXPECT_EQ(palette[0], MakeColor(225, 8, 148));
    EXPECT_EQ(palette[255], MakeColor(254, 59, 67));
    // Red is in the lowest byte and blue in the third: 1, 2, 3 gives 3 * 65536 + 2 * 256 + 1.
    // QColor orders them the other way, so values must pass through ColorRefToQColor.
    EXPECT_EQ(MakeColor(1, 2, 3), 0x030201u);
    EXPECT_EQ(ColorRefToQColor(MakeColor(225, 8, 148)), QColor(225, 8, 148));
    // The program's own palette is filled before anything draws with it.
    EXPECT_EQ(RainbowPalette, palette);
}

TEST(Names, WeekDaysFromSundayWithTheirBlanks)
{
    // The names are indexed from 1 for Sunday, the same numbering that PrevWeekDay and NextWeekDay
    // use.
    EXPECT_EQ(WeekDayNames[1], QStringLiteral("Воскресенье"));
    // The trailing blank belongs to some of the names. Code that compares them or joins them to
    // text has to allow for it.
    EXPECT_EQ(WeekDayNames[3], QStringLiteral("Вторник "));
    EXPECT_EQ(WeekDayNames[4], QStringLiteral("Среда "));
    EXPECT_EQ(WeekDayNames[7], QStringLiteral("Суббота"));
}

TEST(StatusBar, PanelsInOrderEachFollowedByTheSeparator)
{
    QStatusBar bar;
    bar.addWidget(new QLabel(QStringLiteral("Иванов")));
    bar.addWidget(new QLabel);
    bar.addPermanentWidget(new QLabel(QStringLiteral("12")));
    // A button is no panel: it adds neither text nor a separator.
    bar.addWidget(new QPushButton(QStringLiteral("не панель")));
    // An empty label still gets its separator, and so does the last one. The position of a text
    // therefore tells its panel.
    EXPECT_EQ(StatusBarText(&bar), QStringLiteral("Иванов\t\t12\t"));
    EXPECT_EQ(StatusBarTextSep(&bar, QStringLiteral("; ")), QStringLiteral("Иванов; ; 12; "));
}

// --- files and pictures ------------------------------------------------------------------------

// Writes a file of the folder.
QString WriteFile(const QTemporaryDir& dir, const QString& name, const QByteArray& data)
{
    // Returns the full path, so that a test can hand it straight to the routine it checks.
    const QString path = dir.filePath(name);
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    file.write(data);
    return path;
}

QByteArray PictureBytes(const char* format)
{
    QImage image(4, 3, QImage::Format_RGB32);
    image.fill(Qt::green);
    // The buffer writes into this array, so the array is declared first and outlives it.
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}

// The id room12 is what the plan test looks for later, to prove that the rooms of a loaded plan
// can be addressed.
const QByteArray PlanSvg = "<svg xmlns='http://www.w3.org/2000/svg' width='200' height='100'>"
                           "<rect id='room12' x='10' y='10' width='80' height='50'/></svg>";

TEST(Files, ReadableAndChosenFolders)
{
    QTemporaryDir dir;
    const QString file = WriteFile(dir, QStringLiteral("a.txt"), "x");
    EXPECT_TRUE(FileReadable(file));
    EXPECT_FALSE(FileReadable(QString()));
    EXPECT_FALSE(FileReadable(dir.filePath(QStringLiteral("missing.txt"))));
    EXPECT_FALSE(FileReadable(dir.path())); // a folder is no file

    TScriptedDialogs dialogs;
    QString folder = QStringLiteral("/old/");
    // Stands for the user's choice in the folder dialog; answers are used up in the order queued.
    dialogs.QueueFileName(QStringLiteral("/data/pictures"));
    EXPECT_TRUE(ChooseDirectory(QStringLiteral("/data"), folder));
    // A slash is added so that callers can append a file name directly. The next choice already
    // ends in one and gets no second.
    EXPECT_EQ(folder, QStringLiteral("/data/pictures/"));
    dialogs.QueueFileName(QStringLiteral("/data/"));
    EXPECT_TRUE(ChooseDirectory(QString(), folder));
    EXPECT_EQ(folder, QStringLiteral("/data/"));
    // Cancelling returns false and leaves the folder of the earlier choice in place.
    dialogs.QueueFileName(QString()); // cancelled
    EXPECT_FALSE(ChooseDirectory(QString(), folder));
    EXPECT_EQ(folder, QStringLiteral("/data/"));
}

TEST(Files, LoadImageFileByExtension)
{
    QTemporaryDir dir;
    struct Case
    {
        QString name;
        QByteArray data;
        bool loaded;
    };
    // Both name and content must fit. The extension is accepted in any case (b.JPG), a .jpg
    // without a picture in it fails, and a .gif fails by its name although its bytes are a valid
    // PNG.
    const Case cases[] = {
        {QStringLiteral("a.bmp"), PictureBytes("BMP"), true},
        {QStringLiteral("b.JPG"), PictureBytes("JPG"), true},
        {QStringLiteral("c.jpeg"), PictureBytes("JPG"), true},
        {QStringLiteral("d.png"), PictureBytes("PNG"), true},
        {QStringLiteral("e.jpg"), "not a picture", false},
        {QStringLiteral("f.gif"), PictureBytes("PNG"), false}, // not a picture extension
    };
    TScriptedDialogs dialogs;
    for (const Case& c : cases) {
        const QString path = WriteFile(dir, c.name, c.data);
        QLabel image;
        // Starts with a picture in the label, so that a failed load can be seen to clear it.
        image.setPixmap(QPixmap(1, 1));
        EXPECT_EQ(LoadImageFile(&image, path), c.loaded) << c.name.toStdString();
        EXPECT_EQ(image.pixmap().isNull(), !c.loaded) << c.name.toStdString();
    }
    // Content that cannot be shown is not reported by a message; the caller learns of it only from
    // the result.
    EXPECT_TRUE(dialogs.Shown().empty());

    // A file that cannot be read is said and leaves the picture as it was.
    QImage image(2, 2, QImage::Format_RGB32);
    const QString missing = dir.filePath(QStringLiteral("missing.bmp"));
    // This form fills a QImage. Unlike damaged content in a label, a missing file leaves the
    // earlier picture alone.
    EXPECT_FALSE(LoadImageFile(image, missing));
    EXPECT_FALSE(image.isNull());
    EXPECT_EQ(dialogs.ShownTexts(),
              QStringList{QStringLiteral("Файл ") + missing +
                          QStringLiteral(" не найден. Проверьте путь к директории для хранения "
                                         "данных в общих / частных настройках.")});
}

// Records what it was told to play.
class TRecordingPlayer : public TMediaPlayer
{
public:
    QStringList Calls;
    void SetFileName(const QString& fileName) override
    {
        // The base is called as well, so that FileName still answers. The other three methods only
        // note the call, and no sound is opened or played.
        TMediaPlayer::SetFileName(fileName);
        Calls << QStringLiteral("file");
    }
    void Close() override { Calls << QStringLiteral("close"); }
    void Open() override { Calls << QStringLiteral("open"); }
    void Play() override { Calls << QStringLiteral("play"); }
};

class PlanFileTest : public ::testing::Test
{
protected:
    // Each kind of file that the loader tells apart gets one example. The second is cut off in the
    // middle of its first tag, so it has the right extension but no readable plan.
    PlanFileTest()
    {
        WriteFile(Dir, QStringLiteral("plan.svg"), PlanSvg);
        WriteFile(Dir, QStringLiteral("broken.svg"), "<svg");
        WriteFile(Dir, QStringLiteral("photo.jpg"), PictureBytes("JPG"));
        WriteFile(Dir, QStringLiteral("old.fxd"), "FXD");
        WriteFile(Dir, QStringLiteral("guide.wav"), "RIFF");
    }
    // The same three targets serve all loads within a test, so each load also shows what it does
    // with the result of the one before.
    TPlanShown Load(const QString& folder, const QString& name)
    {
        return LoadPlanFile(&Image, &Plan, &Player, folder, name);
    }

    QTemporaryDir Dir;
    QLabel Image;
    TPlanView Plan;
    TRecordingPlayer Player;
    TScriptedDialogs Dialogs;
};

TEST_F(PlanFileTest, NamesWithoutFolderAreLookedForInTheFolder)
{
    EXPECT_EQ(Load(Dir.path(), QStringLiteral("plan.svg")), TPlanShown::Plan);
    EXPECT_FALSE(Plan.IsEmpty());
    // The plan keeps the full path, not the bare name that it was asked for.
    EXPECT_EQ(Plan.FileName(), Dir.filePath(QStringLiteral("plan.svg")));
    // Plan and picture share one place on screen: showing one must hide the other, as the load of
    // the photo shows in reverse.
    EXPECT_FALSE(Plan.isHidden());
    EXPECT_TRUE(Image.isHidden());
    ASSERT_NE(Plan.Renderer(), nullptr);
    EXPECT_TRUE(Plan.Renderer()->elementExists(QStringLiteral("room12")));

    // A name with its folder is taken as it is, as long as it lies in the plans folder.
    EXPECT_EQ(Load(Dir.path(), Dir.filePath(QStringLiteral("photo.jpg"))), TPlanShown::Picture);
    EXPECT_FALSE(Image.pixmap().isNull());
    EXPECT_FALSE(Image.isHidden());
    EXPECT_TRUE(Plan.isHidden());
    EXPECT_TRUE(Dialogs.Shown().empty());

    // One that leads outside it is refused.
    QTemporaryDir other;
    WriteFile(other, QStringLiteral("elsewhere.svg"), PlanSvg);
    EXPECT_EQ(Load(Dir.path(), other.filePath(QStringLiteral("elsewhere.svg"))),
              TPlanShown::Nothing);
    // Both temporary folders normally lie side by side, so "../" with the other one's name leads
    // to a real file. The refusal comes from where the file lies, not from a file that is missing.
    EXPECT_EQ(Load(Dir.path(), QStringLiteral("../") + QFileInfo(other.path()).fileName() +
                                   QStringLiteral("/elsewhere.svg")),
              TPlanShown::Nothing);
    ASSERT_EQ(Dialogs.Shown().size(), 2u);
    EXPECT_TRUE(Dialogs.ShownTexts().front().contains(QStringLiteral("вне папки")));
    // Drops the two refusals, so that the next comparison sees only its own message.
    Dialogs.Clear();

    // Not in the folder: said with the path looked at.
    EXPECT_EQ(Load(Dir.path() + u'/', QStringLiteral("other.svg")), TPlanShown::Nothing);
    // The folder was given with a trailing slash, yet the path in the message has just one.
    EXPECT_EQ(Dialogs.ShownTexts(),
              QStringList{FileNotFoundText(Dir.filePath(QStringLiteral("other.svg")))});
}

TEST_F(PlanFileTest, OldPlansDamagedPlansAndSounds)
{
    // A good plan is loaded first, so that the damaged one has something to clear.
    EXPECT_EQ(Load(Dir.path(), QStringLiteral("plan.svg")), TPlanShown::Plan);
    // A damaged plan still counts as a plan and gives no message. The caller has to ask IsEmpty to
    // learn that there is nothing to see.
    EXPECT_EQ(Load(Dir.path(), QStringLiteral("broken.svg")), TPlanShown::Plan);
    EXPECT_TRUE(Plan.IsEmpty());
    EXPECT_TRUE(Dialogs.Shown().empty());

    // The old format is turned down with a message, and the view stays empty instead of keeping an
    // earlier plan.
    EXPECT_EQ(Load(Dir.path(), QStringLiteral("old.fxd")), TPlanShown::Nothing);
    EXPECT_TRUE(Plan.IsEmpty());
    ASSERT_EQ(Dialogs.Shown().size(), 1u);
    EXPECT_TRUE(Dialogs.ShownTexts().front().contains(QStringLiteral("не поддерживается")));

    EXPECT_EQ(Load(Dir.path(), QStringLiteral("guide.wav")), TPlanShown::Media);
    EXPECT_EQ(Player.FileName(), Dir.filePath(QStringLiteral("guide.wav")));
    // The order counts: the name is set, what was open is closed, and only then is the new file
    // opened and played.
    EXPECT_EQ(Player.Calls.join(u' '), QStringLiteral("file close open play"));
    EXPECT_TRUE(Image.isHidden());
    EXPECT_TRUE(Plan.isHidden());
}

TEST(Settings, ReadRegStringReadsOnlyTextValues)
{
    QTemporaryDir dir;
    // An INI file in a temporary folder keeps the test away from the user's real settings.
    QSettings settings(dir.filePath(QStringLiteral("user.ini")), QSettings::IniFormat);
    settings.setValue(QStringLiteral("Software/KV Karvelin/Options/DataPath"),
                      QStringLiteral("/srv/karvelin/данные"));
    settings.setValue(QStringLiteral("Software/KV Karvelin/Options/Printers"),
                      QStringList{QStringLiteral("a"), QStringLiteral("b")});
    settings.sync();

    QString text = QStringLiteral("как было");
    // The path is written with backslashes and is turned into the slashes that QSettings groups
    // use. It works with a backslash at the end, as here, and is given without one further down.
    EXPECT_TRUE(ReadRegString(settings, QStringLiteral("Software\\KV Karvelin\\Options\\"),
                              QStringLiteral("DataPath"), text));
    EXPECT_EQ(text, QStringLiteral("/srv/karvelin/данные"));

    text = QStringLiteral("как было");
    // Three ways to fail: no such value, no such group, and a value that is a list and not a text.
    // In each the variable keeps its content, so a caller can put a default there before the call.
    for (const auto& [path, value] : {std::pair{"Software\\KV Karvelin\\Options", "Missing"},
                                      std::pair{"Software\\KV Karvelin\\Other", "DataPath"},
                                      std::pair{"Software\\KV Karvelin\\Options", "Printers"}}) {
        EXPECT_FALSE(
            ReadRegString(settings, QString::fromLatin1(path), QString::fromLatin1(value), text))
            << value;
        EXPECT_EQ(text, QStringLiteral("как было"));
    }
}

// --- printing and rich text --------------------------------------------------------------------

// The page size of the first page of a PDF written by Qt, in points.
QSizeF PdfMediaBox(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    // Latin-1 turns every byte into one character, so the binary parts of the file do not disturb
    // the search. The first match is taken, and without one the size is empty.
    const auto match = QRegularExpression(QStringLiteral("/MediaBox \\[0 0 ([0-9.]+) ([0-9.]+)\\]"))
                           .match(QString::fromLatin1(file.readAll()));
    return match.hasMatch() ? QSizeF(match.captured(1).toDouble(), match.captured(2).toDouble())
                            : QSizeF();
}

class PrintChartTest : public ::testing::Test
{
protected:
    PrintChartTest()
    {
        auto* series = new QLineSeries;
        for (int i = 0; i < 10; ++i)
            series->append(i, i * i);
        auto* chart = new QChart;
        chart->setTitle(QStringLiteral("Посещения"));
        // The default axes are made from the series, so the series must be in the chart before
        // them. The chart takes over the series, and the view takes over the chart.
        chart->addSeries(series);
        chart->createDefaultAxes();
        View.setChart(chart);
        View.resize(400, 300);
        Printer.setOutputFormat(QPrinter::PdfFormat);
        // Portrait at the start differs from the landscape asked for later, so a missing return to
        // the old orientation would be seen.
        Printer.setPageOrientation(QPageLayout::Portrait);
    }
    QTemporaryDir Dir;
    QChartView View;
    QPrinter Printer{QPrinter::HighResolution};
};

TEST_F(PrintChartTest, OnePageInTheJobsOrientationThenRestored)
{
    // Remembered because the chart has to fit the page for printing; on screen it must have its
    // old size again.
    const QSizeF chartSize = View.chart()->size();
    Printer.setOutputFileName(Dir.filePath(QStringLiteral("chart.pdf")));
    PrintChart(&View, Printer, QPageLayout::Landscape);
    // The file is read right after the call, so PrintChart must have finished the document by the
    // time it returns.
    const QSizeF page = PdfMediaBox(Printer.outputFileName());
    EXPECT_GT(page.width(), page.height()); // printed landscape
    EXPECT_EQ(Printer.pageLayout().orientation(), QPageLayout::Portrait);
    // No override cursor may be left, or the whole program would go on showing it.
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
    EXPECT_EQ(View.chart()->size(), chartSize);
}

TEST_F(PrintChartTest, FailureIsThrownWithCursorAndOrientationRestored)
{
    // The folder does not exist, so the output file cannot be created and the job fails.
    Printer.setOutputFileName(QStringLiteral("/nonexistent-folder/chart.pdf"));
    // The caller gets an exception, and the clean-up must happen on that path as well, which the
    // two lines below check.
    EXPECT_THROW(PrintChart(&View, Printer, QPageLayout::Landscape), std::runtime_error);
    EXPECT_EQ(Printer.pageLayout().orientation(), QPageLayout::Portrait);
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
}

// A document with a centred bold heading, a table and a picture.
void FillRichDocument(QTextDocument& doc)
{
    QImage picture(8, 8, QImage::Format_RGB32);
    picture.fill(Qt::blue);
    // The picture lies in the document's resources under a name, and the text refers only to that
    // name. A copy of the text alone would show no picture.
    doc.addResource(QTextDocument::ImageResource, QUrl(QStringLiteral("pic:1")), picture);
    QTextCursor c(&doc);
    QTextBlockFormat centred;
    centred.setAlignment(Qt::AlignHCenter);
    c.setBlockFormat(centred);
    QTextCharFormat bold;
    bold.setFontWeight(QFont::Bold);
    c.insertText(QStringLiteral("Заключение"), bold);
    // A new block with empty formats ends the centring and the bold; without it the text that
    // follows would inherit both.
    c.insertBlock(QTextBlockFormat(), QTextCharFormat());
    QTextTable* table = c.insertTable(2, 2);
    table->cellAt(1, 1).firstCursorPosition().insertText(QStringLiteral("ячейка"));
    // Inserting a table leaves the cursor in its first cell. Moving to the end puts the picture
    // after the table and not inside it.
    c.movePosition(QTextCursor::End);
    QTextImageFormat image;
    image.setName(QStringLiteral("pic:1"));
    c.insertImage(image);
}

TEST(RichText, CopyRichViewCopiesFormatsTablesAndPictures)
{
    QTextDocument source;
    FillRichDocument(source);
    QTextDocument target;
    // Text that was there before must be replaced and not added to, which the comparison of the
    // whole text proves.
    target.setPlainText(QStringLiteral("прежний текст"));
    CopyRichView(&source, &target);

    EXPECT_EQ(target.toPlainText(), source.toPlainText());
    const QTextBlock first = target.begin();
    EXPECT_EQ(first.text(), QStringLiteral("Заключение"));
    EXPECT_EQ(first.blockFormat().alignment(), Qt::AlignHCenter);
    EXPECT_EQ(first.begin().fragment().charFormat().fontWeight(), QFont::Bold);
    // Qt treats a table as a frame of the document, so exactly one child frame is expected, and it
    // must be a real table, not its text alone.
    const QList<QTextFrame*> frames = target.rootFrame()->childFrames();
    ASSERT_EQ(frames.size(), 1);
    auto* table = qobject_cast<QTextTable*>(frames.front());
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(table->cellAt(1, 1).firstCursorPosition().block().text(), QStringLiteral("ячейка"));
    // The picture is asked for in the target by its name, and the colour of a pixel shows that its
    // data came along.
    const QImage copied =
        target.resource(QTextDocument::ImageResource, QUrl(QStringLiteral("pic:1")))
            .value<QImage>();
    ASSERT_FALSE(copied.isNull());
    EXPECT_EQ(copied.pixelColor(0, 0), QColor(Qt::blue));
}

class RichBlobTest : public TDbTest
{
protected:
    // The column types come from the dialect, so the same tests run on each engine they are
    // instantiated for. The query is only prepared here; each test opens it for the note it needs.
    void SetUp() override
    {
        TDbTest::SetUp();
        const TDialect& d = Db()->Dialect();
        Db()->Exec(QStringLiteral("CREATE TABLE NOTES (NOTE_NO %1 PRIMARY KEY, NOTE_TEXT %2)")
                       .arg(d.BigIntType(), d.BlobType()));
        Q.SetDatabase(Db());
        Q.SetSql(QStringLiteral("select * from NOTES where NOTE_NO = :No"));
    }
    // Looks the field up at each call, so it refers to the record open at that moment.
    TField Text() { return Q.FieldByName(QStringLiteral("NOTE_TEXT")); }
    void OpenNote(int no)
    {
        // The query is closed before the parameter changes, so opening it reads from the database
        // again and not from what was just edited.
        Q.Close();
        Q.SetParam(QStringLiteral("No"), no);
        Q.Open();
    }
    TQuery Q;
};

TEST_P(RichBlobTest, EditorToBlobAndBackKeepsFormatting)
{
    QTextEdit editor;
    QTextCursor c(editor.document());
    QTextCharFormat bold;
    bold.setFontWeight(QFont::Bold);
    c.insertText(QStringLiteral("Жалобы: "), bold);
    // The plain format is given explicitly, because the cursor would otherwise go on in bold.
    c.insertText(QStringLiteral("нет"), QTextCharFormat());

    // There is no note 1 yet. Opening gives an empty result, and the new record is appended to it.
    OpenNote(1);
    Q.Append();
    Q.FieldByName(QStringLiteral("NOTE_NO")).SetValue(1);
    // Goes between Append and Post: it fills the field of the record being edited, and Post stores
    // it.
    RichEditToBlob(&editor, Text());
    Q.Post();

    OpenNote(1);
    // The text is stored as RTF, and its opening mark sets it apart from old plain text.
    EXPECT_TRUE(Text().AsBytes().startsWith("{\\rtf"));
    QTextEdit loaded;
    loaded.setPlainText(QStringLiteral("прежнее"));
    // Loading replaces what the editor held. Comparing text and first weight shows that the way
    // there and back lost neither.
    BlobToRichEdit(Text(), &loaded);
    EXPECT_EQ(loaded.toPlainText(), QStringLiteral("Жалобы: нет"));
    EXPECT_EQ(loaded.document()->begin().begin().fragment().charFormat().fontWeight(), QFont::Bold);

    QTextDocument band;
    // Copies from the editor straight into a document, without the database between them, and has
    // to keep the same formats.
    RichEditToQRRichText(&editor, &band);
    EXPECT_EQ(band.toPlainText(), QStringLiteral("Жалобы: нет"));
    EXPECT_EQ(band.begin().begin().fragment().charFormat().fontWeight(), QFont::Bold);
}

TEST_P(RichBlobTest, OldPlainTextAndEmptyValues)
{
    TQuery insert(Db());
    insert.SetSql(QStringLiteral("insert into NOTES values (:No, :Text)"));
    insert.SetParam(QStringLiteral("No"), 2);
    // Bytes without the RTF mark are read as plain text in that code page: these six give the six
    // letters of "Данные".
    insert.SetParam(QStringLiteral("Text"), QByteArray("\xC4\xE0\xED\xED\xFB\xE5")); // cp1251
    insert.ExecSql();
    insert.SetParam(QStringLiteral("No"), 3);
    insert.SetParam(QStringLiteral("Text"), QVariant());
    insert.ExecSql();

    QTextEdit editor;
    OpenNote(2);
    BlobToRichEdit(Text(), &editor);
    EXPECT_EQ(editor.toPlainText(), QStringLiteral("Данные"));
    OpenNote(3);
    // The editor still shows the text of note 2. An empty value must clear it, or one note would
    // appear under another.
    BlobToRichEdit(Text(), &editor);
    EXPECT_TRUE(editor.toPlainText().isEmpty());
}

KV_INSTANTIATE_ENGINES(RichBlobTest);

} // namespace
