// Every window of the program on a 1366 × 768 screen: the registry windows opened from the main
// window with the navigator shown, and the editors and pickers the program opens by name, each
// fits the screen's free area (scrolling inside where it must) with every button reachable.
#include "LoggedInFixture.h"
#include "TestUi.h"

#include "app/Modules.h"
#include "clients/list/PatientsData.h"
#include "core/db/Query.h"
#include "core/db/QueryModel.h"
#include "core/db/SharedQueries.h"
#include "core/lib/BaseLib.h"
#include "core/lib/LibPickers.h"
#include "core/lib/Pickers.h"
#include "core/shell/FormsRegistry.h"
#include "core/shell/Main.h"
#include "core/shell/MainActions.h"
#include "core/shell/MainState.h"
#include "core/shell/ModuleNames.h"
#include "core/shell/RecordOpeners.h"
#include "core/ui/Dialogs.h"
#include "core/ui/GridColumns.h"
#include "core/ui/ModalRunner.h"
#include "courses/food/Ore.h"
#include "scheduling/VisData.h"
#include "scheduling/schedule/RcpsData.h"
#include "warehouse/documents/StockDocs.h"
#include "warehouse/ledger/OsfsData.h"

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QAction>
#include <QDateTime>
#include <QDockWidget>
#include <QHeaderView>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QTabBar>
#include <QTabWidget>
#include <QTableView>

#include <algorithm>
#include <cmath>
#include <iostream>
#include <map>
#include <stdexcept>
#include <vector>

namespace {

// The free area of a 1366 × 768 screen and the frame a usual desktop puts round a window.
const QRect Screen(0, 0, 1366, 768);
const QSize Frame(8, 30);

// A widget inside a scroll area's viewport is reached by scrolling, except in an item view.
bool ScrolledInto(const QWidget* w)
{
    const auto* area = qobject_cast<const QAbstractScrollArea*>(w->parentWidget());
    return area && area->viewport() == w && !area->inherits("QAbstractItemView");
}

// What keeps the visible buttons of `window` out of reach: a button outside `area` (the part of
// the screen the window is seen in, in the window's co-ordinates), cut by a parent or narrower
// than its caption. A grid must also open at its first column.
QStringList Unreachable(QWidget* window, const QRect& area)
{
    QStringList problems;
    for (QAbstractButton* b : window->findChildren<QAbstractButton*>()) {
        if (!b->isVisibleTo(window) || b->inherits("QTabBar") || b->window() != window)
            continue;
        if (b->parentWidget() && b->parentWidget()->inherits("QTabBar"))
            continue; // the tab bar's scroll arrows
        QRect r = b->rect();
        const QWidget* w = b;
        bool cut = false;
        while (w != window && !cut) {
            const QWidget* parent = w->parentWidget();
            if (ScrolledInto(parent) || ScrolledInto(w))
                break;
            r.translate(w->pos());
            cut = !parent->rect().contains(r);
            w = parent;
        }
        if (!cut && w == window)
            cut = !area.contains(r);
        const QString caption = QString(b->text()).remove(u'&');
        int needed = b->fontMetrics().horizontalAdvance(caption);
        if (!b->icon().isNull() && !caption.isEmpty())
            needed += b->iconSize().width();
        if (cut)
            problems << NameOf(b) + u'"' + caption + u'"' + QStringLiteral(" out of sight");
        else if (b->inherits("QPushButton") && b->width() - 4 < needed)
            problems << NameOf(b) + u'"' + caption + u'"' + QStringLiteral(" caption cut");
    }
    // A panel of a fixed width holds its content: nothing of it is cut at the right (a panel
    // that can widen scrolls sideways only while its window is too narrow for it).
    for (QScrollArea* scroll : window->findChildren<QScrollArea*>())
        if (scroll->isVisibleTo(window) && scroll->widget() &&
            scroll->minimumWidth() == scroll->maximumWidth() &&
            scroll->widget()->minimumSizeHint().width() > scroll->viewport()->width())
            problems << NameOf(scroll->widget()) +
                            QStringLiteral(" cut at the right (%1 of %2)")
                                .arg(scroll->viewport()->width())
                                .arg(scroll->widget()->minimumSizeHint().width());
    for (QTableView* grid : window->findChildren<QTableView*>())
        if (grid->isVisibleTo(window) && grid->horizontalScrollBar()->value() != 0)
            problems << NameOf(grid) + QStringLiteral(" not at its first column");
    return problems;
}

// Each page of each tab widget of the window in turn (the window's own state at the end).
void ForEachPage(QWidget* window, const std::function<void(const QString&)>& check)
{
    check(QString());
    for (QTabWidget* tabs : window->findChildren<QTabWidget*>()) {
        if (!tabs->isVisibleTo(window))
            continue;
        const int was = tabs->currentIndex();
        for (int i = 0; i < tabs->count(); ++i) {
            if (!tabs->isTabVisible(i) || !tabs->isTabEnabled(i) || i == was)
                continue;
            tabs->setCurrentIndex(i);
            QCoreApplication::processEvents();
            check(QStringLiteral(" page \"") + tabs->tabText(i).remove(u'&') + u'"');
        }
        tabs->setCurrentIndex(was);
    }
}

// Shows every dialog as the program's runner does on a screen of 1366 × 768, checks it and
// closes it with Cancel.
class TFitRunner : public TOffscreenRunner
{
public:
    QString Context;
    QStringList Problems;

protected:
    void BeforeShow(QDialog* d) override { FitDialogToScreen(d, Screen); }
    void Look(QDialog* d) override
    {
        FitDialogToScreen(d, Screen, Frame);
        QCoreApplication::processEvents();
        ForEachPage(d, [&](const QString& page) {
            const QString what = Context + u' ' + NameOf(d) + page;
            const QRect frame(d->pos(), d->size() + Frame);
            if (!Screen.contains(frame))
                Problems << what + QStringLiteral(": %1x%2 at %3,%4")
                                       .arg(frame.width())
                                       .arg(frame.height())
                                       .arg(frame.x())
                                       .arg(frame.y());
            for (const QString& p : Unreachable(d, d->rect()))
                Problems << what + QStringLiteral(": ") + p;
            // Scroll bars only where the screen has no more room.
            if (auto* scroll = d->findChild<QScrollArea*>(QStringLiteral("FitScrollArea"))) {
                const QSize content = scroll->widget()->minimumSizeHint();
                const QSize room = Screen.size() - Frame;
                const QSize seen = scroll->viewport()->size();
                if ((content.width() > seen.width() && d->width() < room.width()) ||
                    (content.height() > seen.height() && d->height() < room.height()))
                    Problems << what + QStringLiteral(": scrolls at %1x%2 for %3x%4")
                                           .arg(d->width())
                                           .arg(d->height())
                                           .arg(content.width())
                                           .arg(content.height());
            }
        });
    }
};

class FitScreenTest : public TLoggedInTest
{
protected:
    void SetUp() override
    {
        TLoggedInTest::SetUp();
        if (HasFatalFailure())
            return;
        // Maximised on the screen: the whole free area less the title bar.
        Main->setAttribute(Qt::WA_DontShowOnScreen);
        Main->setGeometry(QRect(Screen.topLeft(), Screen.size() - QSize(0, Frame.height())));
        Main->show();
        Main->Action(QStringLiteral("ExplorerAction"))->setChecked(true);
        QCoreApplication::processEvents();
    }

    // Runs an opening; a question or file dialog it asks is answered with Cancel by failing it.
    void Open(const QString& what, const std::function<void()>& open)
    {
        Fit.Context = what;
        try {
            open();
        } catch (const std::exception& e) {
            Skipped << what + QStringLiteral(" (") + QString::fromStdString(e.what()) + u')';
        }
        QCoreApplication::processEvents();
    }

    // Opens the card of a client (20) as the program shows it on the screen and hands it with its
    // page control to `look`.
    void LookAtCard(const std::function<void(QDialog*, QTabWidget*)>& look)
    {
        ExecSqlText(QStringLiteral("insert into PERSONS (PER_NO, PER_FULL_NAME, PER_LAS_NAME) "
                                   "values (20, 'Иванова Анна', 'Иванова')"));
        TScriptedModalRunner runner;
        runner.Queue([&](QDialog* d) {
            d->setAttribute(Qt::WA_DontShowOnScreen);
            FitDialogToScreen(d, Screen);
            d->show();
            QCoreApplication::processEvents();
            FitDialogToScreen(d, Screen, Frame);
            if (auto* tabs = d->findChild<QTabWidget*>(QStringLiteral("PerPageControl")))
                look(d, tabs);
            return 0;
        });
        Open(RecordForm::Patient, [&] { OpenRecordWindow(RecordForm::Patient, 20); });
        EXPECT_TRUE(runner.AllUsed());
    }

    TFitRunner Fit;
    QStringList Skipped;
};

TEST_P(FitScreenTest, RegistryWindowsFitBesideTheNavigator)
{
    ASSERT_TRUE(Main->NavigatorDock->isVisible());
    QMdiArea* mdi = Main->MdiArea;
    for (const TMainActionDef& def : MainActionDefs()) {
        if (def.Slot < 0 || def.Open == TMainActionDef::TOpen::None || !WindowFactory(def.Slot))
            continue;
        QAction* action = Main->Action(QLatin1String(def.Name));
        if (!action || !action->isEnabled())
            continue;
        const QString what = QLatin1String(def.Name);
        Open(what, [&] { action->trigger(); });
        if (def.Open == TMainActionDef::TOpen::Modal)
            continue; // checked by the runner
        auto* sub = qobject_cast<QMdiSubWindow*>(FormsRegistry().Window(def.Slot));
        if (!sub || !sub->widget())
            continue; // a window of its own
        QCoreApplication::processEvents();
        ForEachPage(sub->widget(), [&](const QString& page) {
            // What of the window the area shows, in the window's co-ordinates.
            const QRect seen(sub->widget()->mapFrom(mdi->viewport(), QPoint(0, 0)),
                             mdi->viewport()->size());
            const QSize needed = sub->widget()->minimumSizeHint();
            if (needed.width() > mdi->viewport()->width() ||
                needed.height() > mdi->viewport()->height())
                Fit.Problems << what + page +
                                    QStringLiteral(": needs %1x%2 in %3x%4")
                                        .arg(needed.width())
                                        .arg(needed.height())
                                        .arg(mdi->viewport()->width())
                                        .arg(mdi->viewport()->height());
            for (const QString& p : Unreachable(sub->widget(), seen))
                Fit.Problems << what + page + QStringLiteral(": ") + p;
            // A window wider than the area widens the main window past the screen, and every
            // other window then seems to fit.
            if (Main->width() > Screen.width())
                Fit.Problems
                    << what + page +
                           QStringLiteral(": the main window widened to %1").arg(Main->width());
        });
        sub->showMinimized();
    }
    EXPECT_TRUE(Fit.Problems.isEmpty()) << Fit.Problems.join(u'\n').toStdString();
    if (!Skipped.isEmpty())
        std::cout << "not opened: " << Skipped.join(u'\n').toStdString() << std::endl;
}

TEST_P(FitScreenTest, EditorsAndPickersFitTheScreen)
{
    for (const QString& form : RecordForm::All())
        Open(form, [&] { OpenRecordWindow(form, 0); });
    // The client card with each of its pages.
    ExecSqlText(QStringLiteral("insert into PERSONS (PER_NO, PER_FULL_NAME, PER_LAS_NAME) "
                               "values (20, 'Иванова Анна', 'Иванова')"));
    Open(RecordForm::Patient, [&] { OpenRecordWindow(RecordForm::Patient, 20); });
    for (TLibPicker picker : AllLibPickers)
        Open(LibPickerTitle(picker), [&] { LibPickers().Pick({picker}); });
    for (TPickerKind kind : AllPickerKinds)
        Open(QStringLiteral("picker %1").arg(int(kind)), [&] {
            TPickResult result;
            RunPicker(kind, {}, result);
        });
    Open(QStringLiteral("services"), [] {
        TServicePick pick;
        PickService(0, pick);
    });
    for (const QString& type : StockDocType::All())
        Open(type, [&] { NewStockDocument(type, nullptr); });
    EXPECT_TRUE(Fit.Problems.isEmpty()) << Fit.Problems.join(u'\n').toStdString();
    // The windows the openings above are known to show were checked.
    for (const char* name :
         {"PatientForm", "DoctorForm", "DiasSelForm", "JobsSelForm", "OsbInpForm"})
        EXPECT_TRUE(Fit.Names.contains(QLatin1String(name))) << name;
    if (!Skipped.isEmpty())
        std::cout << "not opened: " << Skipped.join(u'\n').toStdString() << std::endl;
}

// The client card's page "Лечение и оплата" holds the courses above the payments: on the screen the
// course list shows rows, however tall the payments' panel is, and so does the payments list.
TEST_P(FitScreenTest, TheCardsCourseListSharesItsPageWithThePayments)
{
    QMap<QString, int> rows;
    LookAtCard([&](QDialog* d, QTabWidget* tabs) {
        auto* page = d->findChild<QWidget*>(QStringLiteral("PerOrdTS"));
        if (!page)
            return;
        tabs->setCurrentWidget(page);
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
        for (const char* name : {"OrdsDBG", "PsaDBG"})
            if (auto* grid = d->findChild<QTableView*>(QLatin1String(name));
                grid && grid->isVisible())
                rows[QLatin1String(name)] =
                    grid->viewport()->height() / grid->verticalHeader()->defaultSectionSize();
    });
    EXPECT_GE(rows.value(QStringLiteral("OrdsDBG")), 6) << "courses";
    EXPECT_GE(rows.value(QStringLiteral("PsaDBG")), 6) << "payments";
}

// The food order on the screen: its totals, "&ЧЕК" and OK stand in sight without scrolling (a large
// dialog scrolls its pages, not its buttons), and the window fits the screen's free area.
TEST_P(FitScreenTest, TheFoodOrderShowsItsTotalsAndButtonsWithoutScrolling)
{
    QStringList problems;
    bool shown = false;
    TScriptedModalRunner runner;
    runner.Queue([&](QDialog* d) {
        shown = NameOf(d) == QLatin1String("OreForm");
        d->setAttribute(Qt::WA_DontShowOnScreen);
        FitDialogToScreen(d, Screen);
        d->show();
        QCoreApplication::processEvents();
        FitDialogToScreen(d, Screen, Frame);
        QCoreApplication::processEvents();
        if (!Screen.contains(QRect(d->pos(), d->size() + Frame)))
            problems << QStringLiteral("%1x%2 at %3,%4")
                            .arg(d->width())
                            .arg(d->height())
                            .arg(d->x())
                            .arg(d->y());
        for (const char* name : {"TotalPriceL", "TotalPayL", "CheckBtn", "OKBtn", "CancelBtn"}) {
            auto* w = d->findChild<QWidget*>(QLatin1String(name));
            if (!w || !w->isVisibleTo(d)) {
                problems << QLatin1String(name) + QStringLiteral(" not shown");
                continue;
            }
            for (const QWidget* p = w->parentWidget(); p && p != d; p = p->parentWidget())
                if (qobject_cast<const QScrollArea*>(p))
                    problems << QLatin1String(name) + QStringLiteral(" inside a scroll area");
            if (!d->rect().contains(QRect(w->mapTo(d, QPoint(0, 0)), w->size())))
                problems << QLatin1String(name) + QStringLiteral(" out of the window");
        }
        const auto* check = d->findChild<QPushButton*>(QStringLiteral("CheckBtn"));
        if (check && check->text() != QStringLiteral("&ЧЕК"))
            problems << QStringLiteral("CheckBtn reads ") + check->text();
        return 0;
    });
    Open(QStringLiteral("OreForm"), [] { OpenFoodOrder(0); });
    EXPECT_TRUE(shown) << runner.ShownNames().join(u',').toStdString();
    EXPECT_TRUE(problems.isEmpty()) << problems.join(u'\n').toStdString();
}

// The stock overview beside the navigator: its filter column scrolls up and down only, on every
// tab (each shows its own page of filters), so no filter is cut at the right or out of reach.
TEST_P(FitScreenTest, TheStockOverviewsFiltersScrollOnlyDownwards)
{
    const QString name = QStringLiteral("OsfsAction");
    Open(name, [&] { Main->Action(name)->trigger(); });
    const auto& defs = MainActionDefs();
    const auto def = std::find_if(defs.begin(), defs.end(), [&](const TMainActionDef& d) {
        return name == QLatin1String(d.Name);
    });
    ASSERT_NE(def, defs.end());
    auto* sub = qobject_cast<QMdiSubWindow*>(FormsRegistry().Window(def->Slot));
    ASSERT_TRUE(sub);
    sub->showMaximized();
    QCoreApplication::processEvents();
    QScrollArea* filters = nullptr;
    for (QScrollArea* scroll : sub->findChildren<QScrollArea*>())
        if (scroll->widget() && scroll->widget()->objectName() == QLatin1String("Panel10"))
            filters = scroll;
    ASSERT_TRUE(filters);
    auto* tabs = sub->findChild<QTabWidget*>(QStringLiteral("OsfsPC"));
    ASSERT_TRUE(tabs);
    for (int i = 0; i < tabs->count(); ++i) {
        tabs->setCurrentIndex(i);
        QCoreApplication::processEvents();
        EXPECT_LE(filters->widget()->minimumSizeHint().width(), filters->viewport()->width())
            << tabs->tabText(i).toStdString();
        EXPECT_EQ(filters->horizontalScrollBar()->maximum(), 0) << tabs->tabText(i).toStdString();
    }
    EXPECT_LE(sub->width(), Main->MdiArea->viewport()->width());
    sub->showMinimized();
}

// The pages of the client card, on the screen, show their whole width: what the other modules put
// on a page ("Медицинские записи" with its rows of buttons, the documents) wraps or gives way
// rather than scroll sideways.
TEST_P(FitScreenTest, TheCardsPagesNeedNoSidewaysScrolling)
{
    QStringList wide;
    QStringList seen;
    LookAtCard([&](QDialog*, QTabWidget* tabs) {
        for (int i = 0; i < tabs->count(); ++i) {
            if (!tabs->isTabVisible(i))
                continue;
            tabs->setCurrentIndex(i);
            QCoreApplication::processEvents();
            QCoreApplication::processEvents();
            for (QScrollArea* scroll : tabs->widget(i)->findChildren<QScrollArea*>()) {
                if (!scroll->isVisible() || !scroll->widget() ||
                    scroll->objectName() != QLatin1String("PageScroll"))
                    continue;
                seen << tabs->widget(i)->objectName();
                const int needed = scroll->widget()->minimumSizeHint().width();
                const QWidget* part =
                    scroll->widget()->findChildren<QWidget*>(Qt::FindDirectChildrenOnly).value(0);
                if (needed > scroll->viewport()->width())
                    wide << QStringLiteral("%1 (%2) needs %3 in %4")
                                .arg(tabs->tabText(i), part ? part->objectName() : QString())
                                .arg(needed)
                                .arg(scroll->viewport()->width());
            }
        }
    });
    for (const char* page : {"PerLabTS", "PerOrdTS"})
        EXPECT_TRUE(seen.contains(QLatin1String(page))) << seen.join(u' ').toStdString();
    EXPECT_TRUE(wide.isEmpty()) << wide.join(u'\n').toStdString();
}

// What keeps a name column from filling its grid: the columns at display positions 0..last leave
// the grid's width less 33 to it (each counted 0.9 wider), or it stands at its floor. A column
// the header stretches fills when the columns end at the grid's right edge. `field` names the
// column of a query's grid; a grid of its own cells names it by `column`.
QString NotFilled(QTableView* grid, const QString& field, int column, int last, int floor)
{
    if (!field.isEmpty()) {
        auto* model = qobject_cast<TQueryModel*>(grid->model());
        if (model && (!model->Query() || !model->Query()->Active()))
            return QStringLiteral("no open list");
        column = GridFieldColumn(grid, field);
        if (column < 0)
            return QStringLiteral("no column ") + field;
    }
    const QString name = field.isEmpty() ? QString::number(column) : field;
    const QHeaderView* header = grid->horizontalHeader();
    if (column < 0 || column >= header->count())
        return QStringLiteral("no column ") + name;
    if (header->sectionResizeMode(column) == QHeaderView::Stretch) {
        if (std::abs(header->length() - grid->viewport()->width()) <= 1)
            return {};
        return QStringLiteral("%1 stretched, columns end at %2 in a grid of %3")
            .arg(name)
            .arg(header->length())
            .arg(grid->viewport()->width());
    }
    if (last < 0)
        last = header->count() - 1;
    // A last column that the header stretches, counted among the fitted ones, takes the room
    // the fit leaves to the column.
    int lastShown = -1;
    for (int i = 0; i < header->count(); ++i)
        lastShown = header->isSectionHidden(header->logicalIndex(i)) ? lastShown : i;
    if (header->stretchLastSection() && lastShown <= last &&
        lastShown != header->visualIndex(column))
        return QStringLiteral("%1 is %2 wide beside a stretched last column")
            .arg(name)
            .arg(grid->columnWidth(column));
    double taken = 0;
    for (int i = 0; i <= last; ++i)
        taken += grid->columnWidth(header->logicalIndex(i)) + 0.9;
    const int left = grid->width() - int(taken) - 33;
    const int width = grid->columnWidth(column);
    // A grid wider than its window leaves the column at its floor: its content, or a width.
    const int least =
        std::max(100, floor != FitAtLeastContent ? floor : GridColumnContentWidth(grid, column));
    // Filling is no use to a column that the others leave narrower than its floor: it is cut.
    if (width < least)
        return QStringLiteral("%1 is %2 wide, under its floor of %3")
            .arg(name)
            .arg(width)
            .arg(least);
    // Where positions 0..last hold every shown column, a column fitted above its floor leaves no
    // shown column past the grid's right edge.
    int shown = 0;
    for (int c = 0; c < header->count(); ++c)
        shown += header->isSectionHidden(c) ? 0 : 1;
    if (std::abs(left) <= 1 && width > least && last >= shown - 1 &&
        header->length() > grid->viewport()->width())
        return QStringLiteral("%1 is %2 wide, the columns end at %3 in a grid of %4")
            .arg(name)
            .arg(width)
            .arg(header->length())
            .arg(grid->viewport()->width());
    if (std::abs(left) <= 1 || (left < 0 && width == least))
        return {};
    return QStringLiteral("%1 is %2 wide, %3 left in a grid of %4")
        .arg(name)
        .arg(width)
        .arg(left)
        .arg(grid->width());
}

// Makes the pages that hold `w` current in their tab widgets, up to `window`.
void ShowPagesOf(QWidget* w, QWidget* window)
{
    for (; w && w != window; w = w->parentWidget())
        if (auto* tabs = qobject_cast<QTabWidget*>(
                w->parentWidget() ? w->parentWidget()->parentWidget() : nullptr);
            tabs && tabs->indexOf(w) >= 0) {
            tabs->setCurrentWidget(w);
            QCoreApplication::processEvents();
        }
}

// The grids whose name or date column fills what the other columns leave, checked at two widths of
// their window: registry windows beside the navigator, a card's pages, pickers, a stock document.
TEST_P(FitScreenTest, NameColumnsFillTheirGrids)
{
    struct TCase
    {
        QString Window; // a main window action, or the dialog its opening shows
        QString Grid;
        QString Field; // the column's field in a query's grid
        int Column;    // ... or its column in a grid of its own cells
        int Last;
        int Floor;
    };
    const auto field = [](const char* window, const char* grid, const char* name, int last,
                          int floor = 0) {
        return TCase{
            QLatin1String(window), QLatin1String(grid), QLatin1String(name), -1, last, floor};
    };
    const auto cell = [](const char* window, const char* grid, int column, int last,
                         int floor = 0) {
        return TCase{QLatin1String(window), QLatin1String(grid), QString(), column, last, floor};
    };
    const TCase cases[] = {
        field("PatsAction", "PatG", "PER_FULL_NAME", 8, 260),
        field("PatsAction", "PliG", "PLI_NAME", 1),
        field("ParsAction", "PasG", "PAS_NAME", 5, 220),
        field("PatientForm", "PsaDBG", "PSA_PAYT_NAME", 14),
        field("PatientForm", "OrdsDBG", "PER_FULL_NAME", 12),
        field("PatientForm", "VisG", "PER_FULL_NAME", 10),
        field("PatientForm", "PicsGrid", "PIC_PATH", 2),
        field("PatientForm", "NotsG1", "NOTE_TITLE", 3),
        field("PatientForm", "LabsG", "LLI_NAME", 2),
        field("PatientForm", "NotsG2", "NOTE_TITLE", 4),
        field("DocSelForm", "DocG", "PER_FULL_NAME", 4, FitAtLeastContent),
        field("OsbInpForm", "LinesGrid", "STUFF_NAME", 16),
        // The materials: the maker fills the catalogue's grid (never narrower than its title), the
        // name the picker's.
        cell("StfsAction", "StuffGrid", 1, -1, FitAtLeastContent),
        cell("StfsAction", "SliGrid", 1, -1, FitAtLeastContent),
        cell("StfSelForm", "StuffGrid", 1, -1),
        // The services pickers' name column.
        cell("JobsSelForm", "JobsGrid", 1, -1),
        cell("JobsSetForm", "JobsGrid", 1, -1),
        cell("JobsSetForm", "SelGrid", 1, -1),
        // The bills register's service and material lines.
        field("OrvsAction", "JobGrid", "JOB_NAME", 13, 200),
        field("OrvsAction", "StfGrid", "STUFF_NAME", 12, 200),
        // The contracts browser's payments and a programme's services.
        field("ConsAction", "PsaG", "PSA_PAYT_NAME", -1),
        field("ConsAction", "JobG", "JOB_NAME", -1),
    };
    // The back office's and the registers' windows: a grid whose list moves between the grids of
    // the tabs (the visits register), a grid that changes its list (the service summary), lists
    // the program fills itself (the payroll statements, the advertising statistics), lists shown
    // through a colouring proxy (standards control).
    const TCase backOffice[] = {
        field("VisAction", "VisGrid", "JOB_NAME", -1, FitAtLeastContent),
        field("VisAction", "VisSvoGrid", "PER_FULL_NAME", -1, FitAtLeastContent),
        field("VisAction", "VibGrid", "VIS_OPE_NO", -1, FitAtLeastContent),
        field("VisAction", "VikGrid", "PAT_NAME", -1, FitAtLeastContent),
        field("VisAction", "VicGrid", "PAT_NAME", -1, FitAtLeastContent),
        field("VisAction", "VicdGrid", "CAB_CODE", -1, FitAtLeastContent),
        field("OjbsAction", "OjbSvoGrid", "JOB_NAME", -1, FitAtLeastContent),
        field("OjbsAction", "SvvGrid", "PER_FULL_NAME", -1, FitAtLeastContent),
        field("OjbsAction", "OjbGrid", "JOB_NAME", -1, FitAtLeastContent),
        field("OslsAction", "DocGrid", "JOB_NAME", 18, FitAtLeastContent),
        field("OslsAction", "TavDocGrid", "PER_FULL_NAME", 6, 0),
        field("OslsAction", "TavG", "PER_FULL_NAME", 16, FitAtLeastContent),
        field("OslsAction", "TacG", "PER_FULL_NAME", 4, 0),
        field("RstsAction", "OrdsDBG", "DOC_NAME", 7, 0),
        field("AdvsAction", "PerAdgGrid", "ADG_NAME", -1, 0),
        field("AdvsAction", "PerAdsGrid", "ADS_NAME", -1, 0),
        field("SlsOpesAction", "SvoOpeGrid", "PER_FULL_NAME", -1, 0),
        field("SlsDocsAction", "SvoDocGrid", "PER_FULL_NAME", -1, 0),
        field("SlsDocsAction", "SvoRatGrid", "PER_FULL_NAME", -1, 0),
        field("ActsAction", "AliG", "ALI_NAME", 1, 0),
        field("ActsAction", "ConG", "STA_NAME", 8, 0),
        field("OdisAction", "SvoG", "DIA_TEXT", 7, 200),
        field("OdisAction", "PrpGrid", "PER_FULL_NAME", 1, 0),
        field("HcpsAction", "VisDBG", "VIS_NO", 12, 0),
        field("VhssAction", "VihGrid", "PER_ADDRESS1", -1, 170),
        field("VhssAction", "VipGrid", "PER_FULL_NAME", 2, 0),
        field("VhssAction", "VinGrid", "CAB_NAME", 3, 260),
        field("ParsAction", "EpaG", "PAS_NAME", 7, 220),
        field("OsbMovForm", "InGrid", "STUFF_NAME", 11, 0),
        field("OsbGioForm", "SliGrid", "SLI_NAME", 1, 0),
        // The stock: the overview's groups, the lines of a document over the columns they show.
        field("OsfsAction", "SliGrid", "SLI_NAME", 1, FitAtLeastContent),
        field("OsfsAction", "SubGrid", "SLI_NAME", 1, FitAtLeastContent),
        field("OsbMovForm", "LinesGrid", "STUFF_NAME", 11, 0),
        field("OsbGivForm", "LinesGrid", "STUFF_NAME", 17, 0),
        // The examinations' lists show a long name whole; the statistics' weekly grids are named
        // by the week's first day.
        field("LabsAction", "LliG", "LLI_NAME", 3, FitAtLeastContent),
        field("LabsAction", "NotG", "PAS_NAME", 4, 0),
        field("SlsOpesAction", "TabOpeGrid", "SLS_DATE_WS", -1, 0),
        field("SlsDocsAction", "TabDocGrid", "SLS_DATE_WS", -1, 0),
        field("SlsTotAction", "TabVisGrid", "SLS_DATE_WS", -1, 0),
        field("SlsTotAction", "TabIncGrid", "SLS_DATE_WS", -1, 0),
        // The staff window: members, salary groups, the schedule and the positions; the client
        // card's identity documents and a record's parameter table (behind a proxy, between
        // hidden columns).
        field("DocsAction", "DocG", "PER_FULL_NAME", 8, FitAtLeastContent),
        field("DocsAction", "PliG", "PLI_NAME", 1, 0),
        field("DocsAction", "PrpG", "POS_NAME", 6, FitAtLeastContent),
        field("DocsAction", "PosG", "POS_NAME", 3, FitAtLeastContent),
        field("PatientForm", "DocG", "DTPS_NAME", 4, 0),
        field("PatientForm", "OpaG", "PAS_NAME", -1, FitAtLeastContent),
    };
    // How each dialog of the table is opened.
    const std::map<QString, std::function<void()>> openers{
        {QStringLiteral("PatientForm"),
         [&] {
             ExecSqlText(QStringLiteral("delete from PERSONS where PER_NO = 20"));
             ExecSqlText(QStringLiteral("insert into PERSONS (PER_NO, PER_FULL_NAME, "
                                        "PER_LAS_NAME) values (20, 'Иванова Анна', 'Иванова')"));
             OpenRecordWindow(RecordForm::Patient, 20);
         }},
        {QStringLiteral("DocSelForm"),
         [] {
             TPickResult result;
             RunPicker(TPickerKind::Doc, {}, result);
         }},
        {QStringLiteral("OsbInpForm"), [] { NewStockDocument(StockDocType::Receipt, nullptr); }},
        {QStringLiteral("OsbMovForm"), [] { NewStockDocument(StockDocType::Move, nullptr); }},
        {QStringLiteral("OsbGioForm"), [] { NewStockDocument(StockDocType::WriteOff, nullptr); }},
        {QStringLiteral("OsbGivForm"), [] { NewStockDocument(StockDocType::Issue, nullptr); }},
        {QStringLiteral("StfSelForm"), [] { LibPickers().Pick({TLibPicker::Stuff}); }},
        {QStringLiteral("JobsSelForm"),
         [] {
             TServicePick pick;
             PickService(0, pick);
         }},
        {QStringLiteral("JobsSetForm"), [] {
             QList<TServiceSetRow> rows;
             PickServiceSet({}, rows);
         }}};
    // Rows whose names are long: staff with their positions and a salary group; the card's
    // client (20) with an identity document and a record whose parameter table is shown.
    for (const char* sql :
         {"insert into DIVISIONS (DIV_NO, DIV_NAME, DIV_CODE, DIV_DIV_NO, DIV_LEVEL, DIV_CHILDS) "
          "values (900, 'Терапевтическое отделение', 'ТЕР', 0, 1, 0)",
          "insert into PERSONS (PER_NO, PER_FULL_NAME, PER_LAS_NAME, PER_STAFF, PER_DIV_NO, "
          "PER_STAFF_CODE, PER_INCL_STAT) values (901, 'Константинопольская Александра "
          "Вениаминовна', 'Константинопольская', 'Персонал', 900, 'T-01', 1)",
          "insert into PERSONS (PER_NO, PER_FULL_NAME, PER_LAS_NAME, PER_STAFF, PER_DIV_NO) "
          "values (902, 'Петров Сергей Иванович', 'Петров', 'Персонал', 900)",
          "insert into POSITIONS (POS_NO, POS_CODE, POS_NAME, POS_SALARY) values (903, 'ВСТ', "
          "'Врач-стоматолог-терапевт высшей категории', 85000)",
          "insert into POSPER (PRP_NO, PRP_CODE, PRP_POS_NO, PRP_PER_NO, PRP_DIV_NO) values "
          "(904, '1', 903, 901, 900)",
          "insert into PERLISTS (PLI_NO, PLI_TYPE, PLI_CODE, PLI_NAME) values (905, 1, '1', "
          "'Врачи-стоматологи терапевтического отделения')",
          "insert into DOCTYPES (DTPS_NO, DTPS_NAME) values (906, 'Паспорт гражданина РФ')",
          "insert into SERVICE_CARDS (SCS_NO, SCS_PER_NO, SCS_DTPS_NO, SCS_SER, SCS_NUMBER, "
          "SCS_ORG_NAME, SCS_MAIN) values (907, 20, 906, '4509', '123456', 'ОВД района "
          "Хамовники г. Москвы', 1)",
          "insert into PARAMETERS (PAS_NO, PAS_CODE, PAS_NAME, PAS_TYPE, PAS_VALMIN, "
          "PAS_VALMAX) values (908, 'WBC', 'Лейкоциты периферической крови', 3, 4, 9)",
          "insert into NOTES (NOTE_NO, NOTE_PER_NO, NOTE_TYPE, NOTE_TITLE, NOTE_VIEW, "
          "NOTE_CODE) values (909, 20, 'Z', 'Осмотр с анализом крови', 3, '1')",
          "insert into ORDPAS (OPA_NO, OPA_NOTE_NO, OPA_PAS_NO, OPA_PAT_NO, OPA_PAS_OD) "
          "values (910, 909, 908, 20, 11.2)"})
        ExecSqlText(QString::fromUtf8(sql));
    QStringList problems;
    QStringList checked;
    // Widens and narrows the window; the case's grid, on whichever page holds it, fills each time.
    const auto check = [&](QWidget* window, const TCase& c) {
        // A page builds its grid when first shown.
        auto* grid = window->findChild<QTableView*>(c.Grid);
        for (QTabWidget* tabs : window->findChildren<QTabWidget*>())
            for (int i = 0; i < tabs->count() && !(grid && grid->isVisible()); ++i) {
                tabs->setCurrentIndex(i);
                QCoreApplication::processEvents();
                grid = window->findChild<QTableView*>(c.Grid);
            }
        if (!grid)
            return;
        ShowPagesOf(grid, window);
        const int column = c.Field.isEmpty() ? c.Column : GridFieldColumn(grid, c.Field);
        for (const QSize size : {QSize(1300, 700), QSize(1000, 700)}) {
            // A column left narrow (by the user, or by a grid's default widths) is widened again
            // when its grid is resized: with its window, or alone when a panel beside it moves.
            if (column >= 0)
                grid->setColumnWidth(column, 37);
            const QSize was = grid->size();
            window->resize(size - QSize(20, 0));
            QCoreApplication::processEvents();
            window->resize(size);
            QCoreApplication::processEvents();
            if (grid->size() == was) {
                QResizeEvent moved(was, was);
                QCoreApplication::sendEvent(grid, &moved);
            }
            QCoreApplication::processEvents();
            QCoreApplication::processEvents();
            const QString problem = grid->isVisible()
                                        ? NotFilled(grid, c.Field, c.Column, c.Last, c.Floor)
                                        : QStringLiteral("not shown");
            if (!problem.isEmpty())
                problems << c.Window + u' ' + c.Grid +
                                QStringLiteral(" at %1: ").arg(size.width()) + problem;
        }
        checked << c.Window + u' ' + c.Grid;
    };
    // An examination list named longer than the grid's other columns leave.
    {
        TQuery list(&RequireMainDatabase());
        list.SetSql(QStringLiteral("insert into LABLISTS (LLI_NO, LLI_CODE, LLI_NAME, LLI_DATE_S) "
                                   "values (90, 'ПМО', :Name, :Today)"));
        list.SetParam(QStringLiteral("Name"),
                      QStringLiteral("Периодический медицинский осмотр сотрудников, декабрь"));
        list.SetParam(QStringLiteral("Today"), QDateTime(QDate::currentDate(), QTime()));
        list.ExecSql();
    }
    std::vector<TCase> all(std::begin(cases), std::end(cases));
    all.insert(all.end(), std::begin(backOffice), std::end(backOffice));
    for (const TCase& c : all) {
        if (c.Window.endsWith(QLatin1String("Action"))) {
            Open(c.Window, [&] { Main->Action(c.Window)->trigger(); });
            const auto& defs = MainActionDefs();
            const auto def = std::find_if(defs.begin(), defs.end(), [&](const TMainActionDef& d) {
                return c.Window == QLatin1String(d.Name);
            });
            ASSERT_NE(def, defs.end()) << c.Window.toStdString();
            auto* sub = qobject_cast<QMdiSubWindow*>(FormsRegistry().Window(def->Slot));
            ASSERT_TRUE(sub) << c.Window.toStdString();
            sub->showNormal();
            check(sub, c);
            sub->showMinimized();
            continue;
        }
        TScriptedModalRunner runner;
        runner.Queue([&](QDialog* d) {
            if (d->objectName() == c.Window)
                check(d, c);
            return 0;
        });
        const auto opener = openers.find(c.Window);
        ASSERT_NE(opener, openers.end()) << c.Window.toStdString();
        Open(c.Window, opener->second);
    }
    EXPECT_TRUE(problems.isEmpty()) << problems.join(u'\n').toStdString();
    for (const TCase& c : all)
        EXPECT_TRUE(checked.contains(c.Window + u' ' + c.Grid))
            << c.Window.toStdString() << ' ' << c.Grid.toStdString();
}

// The payroll's vertical role tabs ("Специалисты 1" to "4") show their captions whole beside the
// navigator, none scrolled away or cut.
TEST_P(FitScreenTest, PayrollRoleTabsShowTheirCaptionsWhole)
{
    Open(QStringLiteral("OslsAction"),
         [&] { Main->Action(QStringLiteral("OslsAction"))->trigger(); });
    QTabWidget* detail = nullptr;
    for (QMdiSubWindow* sub : Main->MdiArea->subWindowList())
        if (auto* tabs = sub->findChild<QTabWidget*>(QStringLiteral("DetailPC"))) {
            sub->showMaximized();
            detail = tabs;
        }
    ASSERT_TRUE(detail);
    QCoreApplication::processEvents();
    const QTabBar* bar = detail->tabBar();
    ASSERT_EQ(bar->count(), 4);
    for (int i = 0; i < bar->count(); ++i) {
        const QRect tab = bar->tabRect(i);
        const int text = bar->fontMetrics().horizontalAdvance(bar->tabText(i));
        EXPECT_TRUE(bar->rect().contains(tab) && tab.height() >= text)
            << bar->tabText(i).toStdString() << ": tab " << tab.y() << '+' << tab.height()
            << " for a caption of " << text << " in a bar of " << bar->height();
    }
}

} // namespace

KV_INSTANTIATE_ENGINES(FitScreenTest);
