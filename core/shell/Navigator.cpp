/*
 * Builds the navigator panel with its divisions tree, projects grid and buttons, and turns the
 * user's clicks into calls to NavData and refreshes of the active window. Handlers that reach the
 * database run inside Guarded, which shows database errors and gathers the refreshes asked for by
 * a chain of check boxes into one. The current division or project and the filter boxes are copied
 * into NavigatorState before a window is told to refresh. FLoading marks changes the code itself
 * makes to the tree or grid, so that their signals are not taken for the user's. SetDatabase has
 * to come before AfterLogin, because the loading routines return at once without a database.
 */
#include "core/shell/Navigator.h"

#include "core/db/DbError.h"
#include "core/db/Query.h"
#include "core/db/QueryModel.h"
#include "core/lib/BaseLib.h"
#include "core/lib/Lib.h"
#include "core/shell/NavData.h"
#include "core/ui/Dialogs.h"

#include <QAction>
#include <QCheckBox>
#include <QDockWidget>
#include <QEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QIcon>
#include <QLabel>
#include <QMdiSubWindow>
#include <QMenu>
#include <QPushButton>
#include <QSplitter>
#include <QTabWidget>
#include <QTableView>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

const std::set<int>& DivRefreshSlots()
{
    // Codes of the windows that follow the division filter, compared with ActiveFormCode in
    // Refresh. Codes 13, 26 and 36 are in both sets, so those windows follow the project filter as
    // well.
    static const std::set<int> slots = {10, 9,  21, 19, 35, 33, 45, 49, 60,
                                        71, 66, 67, 64, 36, 13, 26, 34};
    return slots;
}

const std::set<int>& ProjectRefreshSlots()
{
    // Code 42, for one, is only in this set, so a change of division alone does not refresh that
    // window.
    static const std::set<int> slots = {32, 42, 1, 13, 36, 6, 26};
    return slots;
}

namespace {

// A tool button with the theme's icon of that name, or the text where the theme has none.
QToolButton* ToolButton(QWidget* parent, const char* name, const QString& text, const QString& hint,
                        const char* icon = nullptr)
{
    auto* b = new QToolButton(parent);
    b->setObjectName(QLatin1String(name));
    // Set even when there is an icon: by default a tool button shows its icon alone and falls back
    // to the text when it has none.
    b->setText(text);
    if (icon && QIcon::hasThemeIcon(QLatin1String(icon)))
        b->setIcon(QIcon::fromTheme(QLatin1String(icon)));
    b->setToolTip(hint);
    b->setAutoRaise(true);
    return b;
}

QWidget* Header(QWidget* parent, const QList<QWidget*>& boxes, QToolButton* close)
{
    auto* header = new QWidget(parent);
    auto* row = new QHBoxLayout(header);
    row->setContentsMargins(2, 2, 2, 2);
    for (QWidget* w : boxes)
        row->addWidget(w);
    // The stretch keeps the close button at the right edge however wide the panel is.
    row->addStretch();
    row->addWidget(close);
    return header;
}

// The panel that holds the navigator in the main window: closed by its own × it is closed as the
// navigator's close buttons close it, so that "Навигатор" knows it is closed and opens it again
// with one click (the panel's × alone hid it and left the action checked).
class TDockCloseWatch : public QObject
{
public:
    // The navigator is the parent, so the watch is destroyed with it, and Qt then drops it from
    // the dock's event filters.
    TDockCloseWatch(TNavigator* navigator, QDockWidget* dock)
        : QObject(navigator), FNavigator(navigator)
    {
        dock->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // A close event for a panel that is already hidden makes no request. The event is passed
        // on and not consumed, so the dock still closes. The cast holds because the filter is
        // installed on the dock alone.
        if (event->type() == QEvent::Close && static_cast<QWidget*>(watched)->isVisible())
            Q_EMIT FNavigator->CloseRequested();
        return QObject::eventFilter(watched, event);
    }

private:
    TNavigator* FNavigator;
};

QLabel* Caption(QWidget* parent, const QString& text)
{
    auto* label = new QLabel(text, parent);
    QFont f = label->font();
    f.setBold(true);
    label->setFont(f);
    label->setContentsMargins(4, 2, 4, 2);
    return label;
}

} // namespace

// Runs a handler with database errors shown instead of thrown. FBatch counts nested calls, and
// only the outermost one refreshes. Ticking the division box while the project box is on shows
// why: ByDivCBClick unticks the other box through a nested Guarded, both pending flags get set
// while FBatch is above 0, and a single Refresh(true, true) follows once it is back to 0. A
// refresh requested before an error still runs.
template <typename F> void TNavigator::Guarded(F&& step)
{
    ++FBatch;
    try {
        step();
    } catch (const EDatabaseError& e) {
        ShowError(e.Message);
    }
    if (--FBatch == 0 && (FPendingDiv || FPendingProject)) {
        const bool division = FPendingDiv;
        const bool project = FPendingProject;
        // Cleared before the refresh, so that a guarded step started from within it does not
        // repeat it.
        FPendingDiv = FPendingProject = false;
        try {
            Refresh(division, project);
        } catch (const EDatabaseError& e) {
            ShowError(e.Message);
        }
    }
}

// The projects list is first made without a database, because BuildProjectsPage needs its query
// for the grid's model. SetDatabase replaces both.
TNavigator::TNavigator(QWidget* parent) : QWidget(parent), FCon(std::make_unique<TConList>(nullptr))
{
    setObjectName(QStringLiteral("ExplorerPanel"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* splitter = new QSplitter(Qt::Vertical, this);
    layout->addWidget(splitter);
    NavPC = new QTabWidget(splitter);
    NavPC->setObjectName(QStringLiteral("NavPC"));
    NavPC->setTabPosition(QTabWidget::South);
    NavPC->setUsesScrollButtons(false);
    StructurePage = new QWidget(NavPC);
    StructurePage->setObjectName(QStringLiteral("Структура"));
    ProjectsPage = new QWidget(NavPC);
    ProjectsPage->setObjectName(QStringLiteral("Проекты"));
    PrintPage = new QWidget(NavPC);
    PrintPage->setObjectName(QStringLiteral("Печать"));
    new QVBoxLayout(PrintPage);
    // The order of these tabs fixes the page indexes that BuildButtons counts out.
    NavPC->addTab(StructurePage, QStringLiteral("Структура"));
    NavPC->addTab(ProjectsPage, QStringLiteral("Проекты"));
    NavPC->addTab(PrintPage, QStringLiteral("Печать"));
    splitter->addWidget(NavPC);
    BuildStructurePage();
    BuildProjectsPage();
    BuildButtons();
    splitter->addWidget(ButtonsPanel);
    splitter->setStretchFactor(0, 1);
    ButtonsPanel->hide();
    resize(209, height());
    // Needed only when the direct parent is a dock, which has a close button of its own.
    if (auto* dock = qobject_cast<QDockWidget*>(parent))
        new TDockCloseWatch(this, dock);
}

TNavigator::~TNavigator() = default;

void TNavigator::SetDatabase(TDatabase* db)
{
    FDb = db;
    // The model is tied to the query of the list it was made for, so a new list needs a new model,
    // with titles, view and connection set again. A view does not delete the model it is given,
    // hence the deleteLater.
    FCon = std::make_unique<TConList>(db);
    FConModel->deleteLater();
    FConModel = new TQueryModel(&FCon->TabConQuery(), this);
    FConModel->SetColumnTitle(QStringLiteral("MARK"), QStringLiteral("+"));
    FConModel->SetColumnTitle(QStringLiteral("CNT_NO"), QStringLiteral("ID"));
    FConModel->SetColumnTitle(QStringLiteral("CNT_NAME"), QStringLiteral("Наименование"));
    FConModel->SetColumnTitle(QStringLiteral("CNT_DATE"), QStringLiteral("Дата S"));
    FConModel->SetColumnTitle(QStringLiteral("CNT_EXP_DATE"), QStringLiteral("Дата F"));
    FConModel->SetColumnTitle(QStringLiteral("ORG_NAME"), QStringLiteral("Заказчик"));
    ConG->setModel(FConModel);
    FConModel->AttachView(ConG);
    // Cursor moves made during a reload are skipped, because RefreshCon calls ConRowChanged itself
    // once the list is complete.
    connect(&FCon->TabConQuery(), &TQuery::CurrentChanged, this, [this] {
        if (!FLoading)
            Guarded([this] { ConRowChanged(); });
    });
}

// --- building ------------------------------------------------------------------------------------

void TNavigator::BuildStructurePage()
{
    auto* page = new QVBoxLayout(StructurePage);
    page->setContentsMargins(0, 0, 0, 0);
    page->setSpacing(0);
    ByDivCB = new QCheckBox(QStringLiteral("По подразделению"), StructurePage);
    ByDivCB->setObjectName(QStringLiteral("ByDivCB"));
    ByDivCB->setToolTip(QStringLiteral("Показывать данные по подразделению"));
    ByChildCB = new QCheckBox(QStringLiteral("(+)"), StructurePage);
    ByChildCB->setObjectName(QStringLiteral("ByChildCB"));
    ByChildCB->setToolTip(QStringLiteral("Включая все вложенные подразделения"));
    ByChildCB->setChecked(true);
    auto* close = ToolButton(StructurePage, "DivCloseBtn", QStringLiteral("×"),
                             QStringLiteral("Закрыть структуру предприятия"));
    page->addWidget(Header(StructurePage, {ByDivCB, ByChildCB}, close));
    page->addWidget(Caption(StructurePage, QStringLiteral("Структура")));

    auto* tools = new QWidget(StructurePage);
    auto* row = new QHBoxLayout(tools);
    row->setContentsMargins(2, 0, 2, 0);
    DtlInsBtn = ToolButton(tools, "DtlInsBtn", QStringLiteral("+"),
                           QStringLiteral("Создать подразделение на том же уровне"), "list-add");
    SubDtlInsBtn = ToolButton(tools, "SubDtlInsBtn", QStringLiteral("+↘"),
                              QStringLiteral("Создать подразделение на уровень ниже"), "go-down");
    DtlUpdBtn = ToolButton(tools, "DtlUpdBtn", QStringLiteral("✎"),
                           QStringLiteral("Изменить номенклатуру"), "document-properties");
    DtlDelBtn = ToolButton(tools, "DtlDelBtn", QStringLiteral("−"),
                           QStringLiteral("Удалить номенклатуру"), "list-remove");
    ByTreeColorCB = new QCheckBox(QStringLiteral("Цвет"), tools);
    ByTreeColorCB->setObjectName(QStringLiteral("ByTreeColorCB"));
    ByTreeColorCB->setToolTip(QStringLiteral("Выделять цветом подразделения"));
    ByTreeColorCB->setChecked(true);
    for (QWidget* w : {static_cast<QWidget*>(DtlInsBtn), static_cast<QWidget*>(SubDtlInsBtn),
                       static_cast<QWidget*>(DtlUpdBtn), static_cast<QWidget*>(DtlDelBtn)})
        row->addWidget(w);
    row->addStretch();
    row->addWidget(ByTreeColorCB);
    page->addWidget(tools);

    TreeView = new QTreeWidget(StructurePage);
    TreeView->setObjectName(QStringLiteral("TreeView"));
    TreeView->setHeaderHidden(true);
    // Renaming in place starts with the edit key or a click on the selected node, and its result
    // arrives in the itemChanged handler below.
    TreeView->setEditTriggers(QAbstractItemView::EditKeyPressed |
                              QAbstractItemView::SelectedClicked);
    TreeView->setDragDropMode(QAbstractItemView::NoDragDrop);
    TreeView->setExpandsOnDoubleClick(false); // a double click edits
    TreeView->setContextMenuPolicy(Qt::CustomContextMenu);
    page->addWidget(TreeView, 1);

    DivMenu = new QMenu(this);
    DivMenu->setObjectName(QStringLiteral("DivPopupMenu"));
    QMenu* create = DivMenu->addMenu(QStringLiteral("&Создать"));
    // The key is attached to the tree with a context limited to it. The projects grid uses Insert
    // and Return too, and a wider context would make those keys ambiguous. The handler is captured
    // by value because the connection outlives this function.
    const auto item = [this](QMenu* menu, const QString& text, const QKeySequence& key,
                             std::function<void()> handler) {
        QAction* a = menu->addAction(text);
        if (!key.isEmpty()) {
            a->setShortcut(key);
            a->setShortcutContext(Qt::WidgetWithChildrenShortcut);
            TreeView->addAction(a);
        }
        connect(a, &QAction::triggered, this, [this, handler] { Guarded(handler); });
        return a;
    };
    item(create, QStringLiteral("Подразделение на &том же уровне"), QKeySequence(Qt::Key_Insert),
         [this] { InsDiv(false); });
    item(create, QStringLiteral("Подразделение на уровне &ниже"), QKeySequence(),
         [this] { InsDiv(true); });
    item(DivMenu, QStringLiteral("&Изменить"), QKeySequence(Qt::Key_Return), [this] { UpdDiv(); });
    item(DivMenu, QStringLiteral("&Удалить"), QKeySequence(Qt::CTRL | Qt::Key_Delete),
         [this] { DelDivNode(); });
    DivMenu->addSeparator();
    item(DivMenu, QStringLiteral("Вырезать - взять в буфер обмена для переноса на другой уровень"),
         QKeySequence(), [this] { CutDiv(); });
    item(DivMenu, QStringLiteral("Вставить - перенести на тот же уровень, что и выделенный"),
         QKeySequence(), [this] { PasteDiv(false); });
    item(DivMenu, QStringLiteral("Вставить - перенести на уровень ниже выделенного"),
         QKeySequence(), [this] { PasteDiv(true); });
    DivMenu->addSeparator();
    item(DivMenu, QStringLiteral("&Обновить..."), QKeySequence(Qt::Key_F10),
         [this] { RefreshDivTree(); });
    item(DivMenu, QStringLiteral("Обновить И&НДЕКС"), QKeySequence(), [this] { RebuildIndex(); });
    DivMenu->addSeparator();
    AutoFilterItem = DivMenu->addAction(QStringLiteral(
        "Устанавливать фильтр \"По подразделению\" по клику на подразделении автоматически "));
    AutoFilterItem->setCheckable(true);
    AutoFilterItem->setChecked(true);

    connect(TreeView, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& p) { DivMenu->popup(TreeView->viewport()->mapToGlobal(p)); });
    connect(close, &QToolButton::clicked, this, &TNavigator::CloseRequested);
    // The box signals used here are clicked, which setChecked does not emit. A box changed by code
    // therefore has to go through SetBox, which calls the handler itself.
    connect(ByDivCB, &QCheckBox::clicked, this, [this] { Guarded([this] { ByDivCBClick(); }); });
    connect(ByChildCB, &QCheckBox::clicked, this,
            [this] { Guarded([this] { ByChildCBClick(); }); });
    connect(ByTreeColorCB, &QCheckBox::clicked, this, [this] { PaintColors(); });
    connect(DtlInsBtn, &QToolButton::clicked, this, [this] { Guarded([this] { InsDiv(false); }); });
    connect(SubDtlInsBtn, &QToolButton::clicked, this,
            [this] { Guarded([this] { InsDiv(true); }); });
    connect(DtlUpdBtn, &QToolButton::clicked, this, [this] { Guarded([this] { UpdDiv(); }); });
    connect(DtlDelBtn, &QToolButton::clicked, this, [this] { Guarded([this] { DelDivNode(); }); });
    connect(TreeView, &QTreeWidget::itemExpanded, this, [this](QTreeWidgetItem* node) {
        Guarded([this, node] {
            // The old value is put back instead of false, because InsDiv expands a node while its
            // own loading is still in progress and must stay muted afterwards.
            const bool loading = FLoading;
            FLoading = true;
            if (DivTree::ExpandNode(node))
                PaintColors();
            FLoading = loading;
        });
    });
    // The current division follows the current node however it became current (keys, the
    // program, the tree shown or reloaded); only a click on a node sets the filter by itself
    // (below): a node the navigator makes current when it is opened again is no choice of the
    // user's, and ticking the filter there hid from the lists what the user had just stored.
    connect(TreeView, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* node) {
        if (!FLoading)
            Guarded([this, node] { DivNodeClick(node, false); });
    });
    // A click on a node (the current one too): the auto-filter applies.
    connect(TreeView, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem* node) {
        Guarded([this, node] {
            // By the time of the click the node has already become current and its division is in
            // NavigatorState, so switching the filter on is all that is left to do.
            if (node && !DivTree::IsPlaceholder(node) && !ByDivCB->isChecked() &&
                AutoFilterItem->isChecked())
                SetByDiv(true);
        });
    });
    connect(TreeView, &QTreeWidget::itemDoubleClicked, this,
            [this] { Guarded([this] { UpdDiv(); }); });
    connect(TreeView, &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem* node) {
        // itemChanged comes for any change of a node, its background included, so changes made by
        // code are muted with FLoading and a text equal to the stored name is ignored.
        if (FLoading || DivTree::IsPlaceholder(node))
            return;
        TDivRec rec = DivTree::Rec(node);
        if (node->text(0) == rec.Name)
            return;
        Guarded([this, node, &rec] {
            FLoading = true;
            // Typed text is cleaned before it is stored: "  Lab  " becomes "Lab", and a name of 70
            // characters keeps its first 60.
            const QString name = node->text(0).trimmed().left(60);
            if (RenameDiv(rec.DivNo, name)) {
                rec.Name = name;
                if (NavigatorState().CurDivNo == rec.DivNo)
                    NavigatorState().CurDivName = name;
            }
            // Writes the record back in both cases: with the new name when it was stored, with the
            // old one when the rename was refused.
            DivTree::SetRec(node, rec);
            FLoading = false;
        });
        // Repeated outside the step, because Guarded swallows a database error that would skip the
        // reset inside.
        FLoading = false;
    });
}

void TNavigator::BuildProjectsPage()
{
    auto* page = new QVBoxLayout(ProjectsPage);
    page->setContentsMargins(0, 0, 0, 0);
    page->setSpacing(0);
    ByCntCB = new QCheckBox(QStringLiteral("По проекту"), ProjectsPage);
    ByCntCB->setObjectName(QStringLiteral("ByCntCB"));
    auto* close = ToolButton(ProjectsPage, "ConCloseBtn", QStringLiteral("×"),
                             QStringLiteral("Закрыть проекты"));
    page->addWidget(Header(ProjectsPage, {ByCntCB}, close));
    page->addWidget(Caption(ProjectsPage, QStringLiteral("Проекты")));
    auto* tools = new QWidget(ProjectsPage);
    auto* row = new QHBoxLayout(tools);
    row->setContentsMargins(2, 0, 2, 0);
    auto* ins =
        ToolButton(tools, "ConInsBtn", QStringLiteral("+"), QStringLiteral("Добавить"), "list-add");
    auto* upd = ToolButton(tools, "ConUpdBtn", QStringLiteral("✎"), QStringLiteral("Изменить"),
                           "document-properties");
    auto* del = ToolButton(tools, "ConDelBtn", QStringLiteral("−"), QStringLiteral("Удалить"),
                           "list-remove");
    auto* cut = ToolButton(tools, "ConCutBtn", QStringLiteral("✂"),
                           QStringLiteral("Взять проект в буфер обмена для переноса на другой "
                                          "уровень"),
                           "edit-cut");
    auto* paste = ToolButton(tools, "ConPasteBtn", QStringLiteral("Вст."),
                             QStringLiteral("Вставить ранее выделенный проект из буфера обмена на "
                                            "текущий уровень"),
                             "edit-paste");
    for (QWidget* w :
         {static_cast<QWidget*>(ins), static_cast<QWidget*>(upd), static_cast<QWidget*>(del),
          static_cast<QWidget*>(cut), static_cast<QWidget*>(paste)})
        row->addWidget(w);
    row->addStretch();
    page->addWidget(tools);
    CntDirP = new QLabel(QStringLiteral("\\"), ProjectsPage);
    CntDirP->setObjectName(QStringLiteral("CntDirP"));
    CntDirP->setContentsMargins(4, 2, 4, 2);
    page->addWidget(CntDirP);
    ConG = new QTableView(ProjectsPage);
    ConG->setObjectName(QStringLiteral("ConG"));
    ConG->setSelectionBehavior(QAbstractItemView::SelectRows);
    ConG->setSelectionMode(QAbstractItemView::SingleSelection);
    ConG->setEditTriggers(QAbstractItemView::NoEditTriggers);
    ConG->verticalHeader()->hide();
    ConG->verticalHeader()->setDefaultSectionSize(20);
    ConG->setContextMenuPolicy(Qt::CustomContextMenu);
    page->addWidget(ConG, 1);
    FConModel = new TQueryModel(&FCon->TabConQuery(), this);
    ConG->setModel(FConModel);

    ConMenu = new QMenu(this);
    ConMenu->setObjectName(QStringLiteral("ConPopupMenu"));
    // Follows the helper of the divisions menu, with member functions as handlers and the keys
    // attached to the grid.
    const auto item = [this](const QString& text, const QKeySequence& key,
                             void (TNavigator::*handler)()) {
        QAction* a = ConMenu->addAction(text);
        if (!key.isEmpty()) {
            a->setShortcut(key);
            a->setShortcutContext(Qt::WidgetWithChildrenShortcut);
            ConG->addAction(a);
        }
        connect(a, &QAction::triggered, this,
                [this, handler] { Guarded([this, handler] { (this->*handler)(); }); });
        return a;
    };
    item(QStringLiteral("&Добавить"), QKeySequence(Qt::Key_Insert), &TNavigator::ConInsert);
    item(QStringLiteral("&Изменить"), QKeySequence(Qt::Key_Return), &TNavigator::ConEdit);
    item(QStringLiteral("&Удалить"), QKeySequence(Qt::Key_Delete), &TNavigator::ConDelete);
    ConMenu->addSeparator();
    ConDownItem =
        item(QStringLiteral("Перейти на уровень вниз"), QKeySequence(), &TNavigator::ConDown);
    ConUpItem =
        item(QStringLiteral("Перейти на уровень вверх"), QKeySequence(), &TNavigator::ConUp);
    ConMenu->addSeparator();
    item(QStringLiteral("&Копировать в буфер обмена для переноса на другой уровень"),
         QKeySequence(), &TNavigator::ConCut);
    item(QStringLiteral("&Вставить из буфера обмена на текущий уровень"), QKeySequence(),
         &TNavigator::ConPaste);

    connect(ConG, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& p) { ConMenu->popup(ConG->viewport()->mapToGlobal(p)); });
    connect(close, &QToolButton::clicked, this, &TNavigator::CloseRequested);
    connect(ByCntCB, &QCheckBox::clicked, this, [this] { Guarded([this] { ByCntCBClick(); }); });
    connect(ins, &QToolButton::clicked, this, [this] { Guarded([this] { ConInsert(); }); });
    connect(upd, &QToolButton::clicked, this, [this] { Guarded([this] { ConEdit(); }); });
    connect(del, &QToolButton::clicked, this, [this] { Guarded([this] { ConDelete(); }); });
    connect(cut, &QToolButton::clicked, this, [this] { Guarded([this] { ConCut(); }); });
    connect(paste, &QToolButton::clicked, this, [this] { Guarded([this] { ConPaste(); }); });
    connect(ConG, &QTableView::doubleClicked, this, [this] { Guarded([this] { ConStep(); }); });
    // A click on a row switches the project filter on without asking the auto-filter item, which
    // applies to the tree only.
    connect(ConG, &QTableView::clicked, this, [this] {
        Guarded([this] {
            if (!ByCntCB->isChecked())
                SetByCnt(true);
        });
    });
}

void TNavigator::BuildButtons()
{
    ButtonsPanel = new QWidget(this);
    ButtonsPanel->setObjectName(QStringLiteral("ButtonsPanel"));
    auto* column = new QVBoxLayout(ButtonsPanel);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(1);
    // Each row pairs a caption with the name of an action for RunAction; a row without a name
    // switches a page. Page rows take their indexes by position, so they must stand in the order
    // of the tabs.
    const std::pair<const char*, const char*> buttons[] = {
        {"Структура", ""},
        {"Проекты", ""},
        {"Печать", ""},
        {"Контрагенты", "OrgsAction"},
        {"Персоны", "PatsAction"},
        {"Ежедневник", "VisDayAction"},
        {"Платежи", "OpssAction"},
        {"Счета", "OrvsAction"},
        {"Договоры", "ConsAction"},
        {"Документы", "DotsAction"},
        {"Контакты", "ActsAction"},
        {"Комплексный отбор", "LabsAction"},
    };
    int page = 0;
    for (const auto& [caption, action] : buttons) {
        auto* b = new QPushButton(QString::fromUtf8(caption), ButtonsPanel);
        b->setFlat(true);
        column->addWidget(b);
        const QString name = QLatin1String(action);
        if (name.isEmpty()) {
            // Copied for the lambda, since page goes on counting after this button.
            const int index = page++;
            connect(b, &QPushButton::clicked, this,
                    [this, index] { NavPC->setCurrentIndex(index); });
        } else {
            connect(b, &QPushButton::clicked, this, [this, name] {
                // Tested at the click and not while building, so RunAction may be assigned after
                // the constructor has run.
                if (RunAction)
                    RunAction(name);
            });
        }
    }
    column->addStretch();
}

void TNavigator::SetButtonsVisible(bool visible)
{
    ButtonsPanel->setVisible(visible);
}

// --- filters -------------------------------------------------------------------------------------

void TNavigator::Refresh(bool division, bool project)
{
    // Without a callback the code is -1, which neither set contains, so nothing is refreshed.
    const int code = ActiveFormCode ? ActiveFormCode() : -1;
    const bool wanted = (division && DivRefreshSlots().count(code)) ||
                        (project && ProjectRefreshSlots().count(code));
    if (!wanted || !SlotWindow)
        return;
    QWidget* window = SlotWindow(code);
    if (!window)
        return; // the code can name a window that no longer exists
    // In the MDI area the slot may hold the frame; the window that can follow the navigator is the
    // widget inside it.
    if (auto* sub = qobject_cast<QMdiSubWindow*>(window))
        window = sub->widget();
    // A window that does not implement INavigatorFollower is passed over silently, even when its
    // code is in one of the sets.
    if (auto* follower = dynamic_cast<INavigatorFollower*>(window))
        follower->NavigatorRefresh();
}

void TNavigator::RefreshActiveForm()
{
    // Inside a guarded step the wish is only noted and Guarded carries it out at the end; outside
    // one the refresh runs at once.
    if (FBatch > 0)
        FPendingDiv = true;
    else
        Refresh(true, false);
}

void TNavigator::RefreshForProject()
{
    if (FBatch > 0)
        FPendingProject = true;
    else
        Refresh(false, true);
}

void TNavigator::SetBox(QCheckBox* box, bool checked, void (TNavigator::*click)())
{
    // Leaving when nothing changes ends the mutual calls between the filter boxes: each unticks
    // the other, and an unticked box asks for nothing more.
    if (box->isChecked() == checked)
        return;
    Guarded([&] {
        // The box is changed before the handler runs, because the handler reads the new state from
        // the box.
        box->setChecked(checked);
        (this->*click)();
    });
}

void TNavigator::SetByDiv(bool checked)
{
    SetBox(ByDivCB, checked, &TNavigator::ByDivCBClick);
}

void TNavigator::SetByChild(bool checked)
{
    SetBox(ByChildCB, checked, &TNavigator::ByChildCBClick);
}

void TNavigator::SetByCnt(bool checked)
{
    SetBox(ByCntCB, checked, &TNavigator::ByCntCBClick);
}

void TNavigator::ByDivCBClick()
{
    NavigatorState().ByDiv = ByDivCB->isChecked();
    // The two filters exclude each other. The project box goes off through its own handler, so
    // NavigatorState follows it.
    if (ByDivCB->isChecked() && ByCntCB->isChecked())
        SetByCnt(false);
    // The sub-divisions box follows the division box. Either path asks for the division refresh:
    // directly when the box already matches, otherwise through ByChildCBClick.
    if (ByDivCB->isChecked()) {
        if (ByChildCB->isChecked())
            RefreshActiveForm();
        else
            SetByChild(true);
    } else {
        if (ByChildCB->isChecked())
            SetByChild(false);
        else
            RefreshActiveForm();
    }
}

void TNavigator::ByChildCBClick()
{
    NavigatorState().ByChild = ByChildCB->isChecked();
    RefreshActiveForm();
}

void TNavigator::ByCntCBClick()
{
    NavigatorState().ByCnt = ByCntCB->isChecked();
    // Unticking the division box runs ByDivCBClick, which in turn unticks the sub-divisions box,
    // so both flags are off before the project refresh.
    if (ByCntCB->isChecked() && ByDivCB->isChecked())
        SetByDiv(false);
    RefreshForProject();
}

void TNavigator::SetCurrentDiv(const TDivRec& rec)
{
    TNavigatorState& s = NavigatorState();
    s.CurDivNo = rec.DivNo;
    s.CurDivParentNo = rec.DivDivNo;
    s.CurDivCode = rec.Code;
    s.CurDivName = rec.Name;
}

void TNavigator::DivNodeClick(QTreeWidgetItem* item, bool byUser)
{
    if (!item || DivTree::IsPlaceholder(item))
        return;
    // The state is set before any refresh, since the windows being refreshed read the division
    // from there. With the filter off and byUser false, nothing else happens.
    SetCurrentDiv(DivTree::Rec(item));
    if (ByDivCB->isChecked())
        RefreshActiveForm();
    else if (byUser && AutoFilterItem->isChecked())
        SetByDiv(true);
}

// --- the divisions tree --------------------------------------------------------------------------

QTreeWidgetItem* TNavigator::SelectedNode() const
{
    // The placeholder that stands for unloaded children counts as no selection, so callers need to
    // test for null only.
    QTreeWidgetItem* item = TreeView->currentItem();
    return item && !DivTree::IsPlaceholder(item) ? item : nullptr;
}

void TNavigator::RefreshDivTree()
{
    if (!FDb)
        return;
    const bool all = AllDivisions && AllDivisions();
    const double own = OwnDivNo ? OwnDivNo() : 0;
    // Remembered before the tree is cleared, so the same division can be made current again
    // afterwards.
    const double current = NavigatorState().CurDivNo;
    FLoading = true;
    try {
        TreeView->clear();
        // A user with all divisions gets the level under 0. For others the first load goes through
        // LoadRoot with their own division, and later ones read the level that division is on: for
        // division 12 under 5, the rows with DIV_DIV_NO = 5.
        if (all || !FFirstLoad)
            DivTree::LoadLevel(TreeView, nullptr, QStringLiteral("(DIV_DIV_NO = :DivNo)"),
                               {{QStringLiteral("DivNo"), all ? 0.0 : GetParentDivNo(own)}});
        else
            DivTree::LoadRoot(TreeView, false, own);
    } catch (...) {
        // Reset before the error travels on to Guarded, since otherwise the tree would stay deaf
        // to the user's clicks.
        FLoading = false;
        throw;
    }
    FFirstLoad = false;
    QTreeWidgetItem* item = DivTree::FindNode(TreeView, current);
    if (!item)
        item = TreeView->topLevelItem(0);
    TreeView->setCurrentItem(item);
    // Called directly, because currentItemChanged is muted while loading.
    SetCurrentDiv(DivTree::Rec(item));
    PaintColors();
    FLoading = false;
}

void TNavigator::AfterLogin()
{
    const bool readOnly = DivisionsReadOnly();
    for (QWidget* w : {static_cast<QWidget*>(DtlInsBtn), static_cast<QWidget*>(SubDtlInsBtn),
                       static_cast<QWidget*>(DtlDelBtn)})
        w->setEnabled(!readOnly);
    // Makes the next tree load start from the division of the user who has just logged in.
    FFirstLoad = true;
    FCon->ConLevel = FCon->ConPrevLevel = 0;
    FCon->ConPath.clear();
    // With the query closed, RefreshCon finds no current row to restore, so nothing of the
    // previous position is carried over.
    FCon->TabConQuery().Close();
    Guarded([this] {
        RefreshDivTree();
        RefreshCon();
    });
}

void TNavigator::PaintColors()
{
    const bool on = ByTreeColorCB->isChecked();
    // Setting a background emits itemChanged, so it is muted here. The old value is restored
    // because this is also called in the middle of loading.
    const bool loading = FLoading;
    FLoading = true;
    for (QTreeWidgetItemIterator it(TreeView); *it; ++it) {
        if (DivTree::IsPlaceholder(*it))
            continue;
        // The colour is stored with red in the lowest byte: 0xFF8000 gives red 0, green 128, blue
        // 255. Zero means no colour of its own, and the background is then cleared.
        const int c = DivTree::Rec(*it).Color;
        if (on && c != 0)
            (*it)->setBackground(0, QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF));
        else
            (*it)->setBackground(0, QBrush());
    }
    FLoading = loading;
}

void TNavigator::InsDiv(bool below)
{
    QTreeWidgetItem* selected = SelectedNode();
    // -1 stands for "no place chosen". With division 7 under 3 selected, the new one goes under 7
    // when below is true and under 3 otherwise; an empty tree gives 0, the top.
    double parent = -1;
    if (TreeView->topLevelItemCount() == 0)
        parent = 0;
    else if (selected)
        parent = below ? DivTree::Rec(selected).DivNo : DivTree::Rec(selected).DivDivNo;
    if (parent == -1) {
        ShowMessage(QStringLiteral("Сначала выделите любую запись на том уровне иерархии, куда вы "
                                   "хотите добавить новое подразделение."));
        return;
    }
    double key = 0;
    if (!InsDivRecord(parent, &key))
        return;
    // Code, name and colour are taken from the state the editor leaves behind; only the key and
    // the parent are known here.
    const TNavigatorState& s = NavigatorState();
    TDivRec rec;
    rec.DivNo = key;
    rec.DivDivNo = parent;
    rec.Code = s.EditedDivCode;
    rec.Name = s.EditedDivName;
    rec.Color = s.EditedDivColor;
    // Inserting, flagging and selecting nodes all raise tree signals, so the whole update is muted
    // and the current division is set by hand at the end.
    FLoading = true;
    QTreeWidgetItem* node = nullptr;
    if (!selected) {
        node = new QTreeWidgetItem(TreeView);
    } else if (below) {
        // Keeps the count held in the node equal to the counter that InsDivRecord has just raised
        // in the database.
        TDivRec up = DivTree::Rec(selected);
        ++up.Childs;
        DivTree::SetRec(selected, up);
        if (selected->childCount() > 0 && DivTree::IsPlaceholder(selected->child(0))) {
            // Not loaded yet: loading it now brings the new division with the others.
            DivTree::ExpandNode(selected);
            node = DivTree::FindNode(TreeView, key);
        } else {
            node = new QTreeWidgetItem;
            selected->insertChild(0, node);
        }
        selected->setExpanded(true);
    } else {
        // Put next to the selected node for a start; PlaceByCode then gives it its place among its
        // siblings.
        node = new QTreeWidgetItem;
        if (QTreeWidgetItem* up = selected->parent())
            up->insertChild(up->indexOfChild(selected), node);
        else
            TreeView->insertTopLevelItem(TreeView->indexOfTopLevelItem(selected), node);
    }
    if (node) {
        DivTree::SetRec(node, rec);
        node->setFlags(node->flags() | Qt::ItemIsEditable);
        DivTree::PlaceByCode(node);
        TreeView->setCurrentItem(node);
        SetCurrentDiv(rec);
    }
    PaintColors();
    FLoading = false;
}

void TNavigator::UpdDiv()
{
    QTreeWidgetItem* node = SelectedNode();
    if (!node) {
        ShowMessage(QStringLiteral("Запись для редактирования не выделена."));
        return;
    }
    TDivRec rec = DivTree::Rec(node);
    // False leaves the node as it was, so a cancelled edit changes nothing in the tree.
    if (!UpdDivRecord(rec.DivNo))
        return;
    const TNavigatorState& s = NavigatorState();
    // Only what the editor can change is replaced; key, parent and child count stay as the node
    // had them.
    rec.Code = s.EditedDivCode;
    rec.Name = s.EditedDivName;
    rec.Color = s.EditedDivColor;
    FLoading = true;
    DivTree::SetRec(node, rec);
    FLoading = false;
    // Editing a division changes no filter: the boxes stay as the user left them.
    DivNodeClick(node, false);
    PaintColors();
    TreeView->setFocus();
}

void TNavigator::DelDivNode()
{
    QTreeWidgetItem* node = SelectedNode();
    if (!node) {
        ShowMessage(QStringLiteral("Запись для удаления не выделена."));
        return;
    }
    // A copy, because the node is deleted below while its parent and name are needed for the
    // question and the deletion.
    const TDivRec rec = DivTree::Rec(node);
    if (!DelDiv(rec.DivDivNo, rec.DivNo, rec.Name))
        return;
    FLoading = true;
    if (QTreeWidgetItem* up = node->parent()) {
        TDivRec parentRec = DivTree::Rec(up);
        // Follows the counter lowered by DelDiv; the floor of 0 covers a node whose loaded count
        // was already out of date.
        parentRec.Childs = std::max(0, parentRec.Childs - 1);
        DivTree::SetRec(up, parentRec);
    }
    // Deleting an item takes it out of the tree, and the tree then picks another current node
    // while signals are muted.
    delete node;
    FLoading = false;
    // Publishes the node that is current now. After the last node is gone there is none, and the
    // call returns without touching the state.
    DivNodeClick(SelectedNode(), false);
}

void TNavigator::CutDiv()
{
    QTreeWidgetItem* node = SelectedNode();
    if (!node)
        return;
    const TDivRec rec = DivTree::Rec(node);
    // The key identifies the division at the paste, and the name is kept only for the question
    // asked then.
    CutDivNo = rec.DivNo;
    CutDivName = rec.Name;
}

void TNavigator::PasteDiv(bool below)
{
    QTreeWidgetItem* node = SelectedNode();
    if (CutDivNo == 0 || !node)
        return;
    const TDivRec target = DivTree::Rec(node);
    const QString question =
        below ? QStringLiteral("Вы хотите перенести подразделение <") + CutDivName +
                    QStringLiteral("> НА УРОВЕНЬ НИЖЕ подразделения <") + target.Name +
                    QStringLiteral("> ?")
              : QStringLiteral("Вы хотите перенести подразделение <") + CutDivName +
                    QStringLiteral("> НА ТОТ ЖЕ УРОВЕНЬ, что и подразделение <") + target.Name +
                    QStringLiteral("> ?");
    if (!AskYesNo(question))
        return;
    // The same level means the parent of the target: with target 7 under 3, the division goes
    // under 3, or under 7 when below is true.
    if (!MoveDiv(CutDivNo, below ? target.DivNo : target.DivDivNo))
        return;
    // The target branch may not be loaded yet and two counters have changed, so the tree is read
    // again instead of moving the node.
    RefreshDivTree();
}

void TNavigator::RebuildIndex()
{
    RebuildDivIndex();
}

// --- projects
// --------------------------------------------------------------------------------------

void TNavigator::RefreshCon()
{
    if (!FDb)
        return;
    FLoading = true;
    try {
        FCon->RefreshCon();
    } catch (...) {
        // As in RefreshDivTree, the flag must not stay set when the query fails, or row changes
        // would be ignored from then on.
        FLoading = false;
        throw;
    }
    FLoading = false;
    // Columns are found by field name, so the order of the select list in TConList can change
    // without touching this code.
    for (const char* hidden : {"CNT_CODE", "CNT_NUMBER", "CNT_CHILDS", "CNT_CNT_NO"})
        ConG->setColumnHidden(FCon->TabConQuery().FindFieldIndex(QLatin1String(hidden)), true);
    ConG->setColumnWidth(FCon->TabConQuery().FindFieldIndex(QStringLiteral("MARK")), 22);
    ConG->setColumnWidth(FCon->TabConQuery().FindFieldIndex(QStringLiteral("CNT_NO")), 44);
    ConG->setColumnWidth(FCon->TabConQuery().FindFieldIndex(QStringLiteral("CNT_NAME")), 140);
    // Called by hand because the signals of the reload were muted; it brings path, menu and filter
    // up to date once.
    ConRowChanged();
}

void TNavigator::ConRowChanged()
{
    NavigatorState().CurCntNo = FCon->CurrentNo();
    NavigatorState().CurCntName = FCon->CurrentName();
    CntDirP->setText(FCon->PathText());
    ConUpItem->setEnabled(true);
    // There is no level below the ".." row, so going down is offered only on other rows.
    ConDownItem->setEnabled(!FCon->OnDotDotRow());
    if (ByCntCB->isChecked())
        RefreshForProject();
}

void TNavigator::ConStep()
{
    if (FCon->OnDotDotRow())
        ConUp();
    else
        ConDown();
}

void TNavigator::ConDown()
{
    // Muted because Down closes and reopens the query. RefreshCon afterwards sets up the columns
    // and reports the new row once.
    FLoading = true;
    FCon->Down();
    FLoading = false;
    RefreshCon();
}

void TNavigator::ConUp()
{
    // Up leaves the cursor on the project just left, and the reload that follows keeps it there,
    // since it restores the current key.
    FLoading = true;
    FCon->Up();
    FLoading = false;
    RefreshCon();
}

void TNavigator::ConInsert()
{
    if (FCon->Insert())
        RefreshCon();
}

void TNavigator::ConEdit()
{
    // TConList::Edit does not reopen the list, so this reload is what brings the changed fields
    // into the grid.
    if (FCon->Edit())
        RefreshCon();
}

void TNavigator::ConDelete()
{
    if (FCon->Delete())
        RefreshCon();
}

void TNavigator::ConCut()
{
    FCon->Cut();
}

void TNavigator::ConPaste()
{
    // A refused paste returns false and leaves the grid as it is.
    if (FCon->Paste())
        RefreshCon();
}
