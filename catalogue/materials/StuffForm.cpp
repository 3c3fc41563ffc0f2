/*
 * Shows the materials catalogue as three linked lists: groups, the subgroups of the current group,
 * and materials. Data flows down that chain: the search box and mode filter groups and materials,
 * the current group selects the subgroups, and the chosen scope decides whether the current group
 * or subgroup narrows the materials. The list loaders keep the current key across a reload and
 * block the grids' signals meanwhile, so a caller reloads dependent lists itself, in that order.
 * FRows mirrors the material grid row by row and turns rows into keys. Edits, deletions, imports
 * and links run in other modules through Guard, which turns an exception into a message, and are
 * followed by a reload.
 */
#include "catalogue/materials/StuffForm.h"

#include "catalogue/CatalogueSql.h"
#include "catalogue/ListParts.h"
#include "catalogue/materials/StuffImport.h"
#include "catalogue/materials/StuffImportForm.h"
#include "catalogue/materials/StuffPrint.h"
#include "catalogue/pricelist/GoodsFromStuff.h"
#include "catalogue/pricelist/JobsPrint.h"
#include "core/db/Query.h"
#include "core/db/SharedQueries.h"
#include "core/lib/BaseLib.h"
#include "core/lib/Lib.h"
#include "core/lib/Messages.h"
#include "core/report/QuickPrint.h"
#include "core/rtf/RtfCodec.h"
#include "core/shell/MainState.h"
#include "core/shell/PreData.h"
#include "core/ui/BaseLibWindows.h"
#include "core/ui/Dialogs.h"
#include "core/ui/FlowLayout.h"
#include "core/ui/GridColumns.h"
#include "core/ui/ListExport.h"
#include "core/ui/ModalRunner.h"

#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPrintPreviewDialog>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QTextEdit>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>

namespace {

using CatalogueSql::Str;

// The main window's active form code of the materials window.
constexpr int StfsFormSlot = 60;

TDatabase& Db()
{
    return RequireMainDatabase();
}

// A group list: "Код" and "Наименование", the key and name kept on the row's first cell.
void FillLists(QTableWidget* list, TQuery& q, bool colours = false)
{
    // Stays at -1 when colours are not asked for, and the test below then leaves the rows
    // unpainted. The subgroup list is filled this way.
    const int colourCol = colours ? q.FindFieldIndex(QStringLiteral("DIV_COLOR")) : -1;
    const int currentRow = list->currentRow();
    // The key of the current row is taken before the rows are removed. Without a current row the
    // value stays invalid, equals no key, and the choice falls to the first row.
    const QVariant current = currentRow >= 0 && list->item(currentRow, 0)
                                 ? list->item(currentRow, 0)->data(Qt::UserRole)
                                 : QVariant();
    // Clearing and refilling would otherwise fire currentCellChanged, whose handlers query
    // subgroups and materials. The price is that dependent lists do not follow by themselves after
    // a fill; the caller has to reload them.
    const QSignalBlocker block(list);
    list->setRowCount(0);
    int keep = -1;
    for (; !q.Eof(); q.Next()) {
        const int row = list->rowCount();
        list->insertRow(row);
        auto* code = new QTableWidgetItem(q.FieldByName(QStringLiteral("SLI_CODE")).AsString());
        auto* name = new QTableWidgetItem(q.FieldByName(QStringLiteral("SLI_NAME")).AsString());
        // The first cell carries the whole identity of the row: the key in UserRole and the name
        // in UserRole + 1. Key() and Name() read it from there, so column 0 must keep its item.
        code->setData(Qt::UserRole, q.FieldByName(QStringLiteral("SLI_NO")).AsLargeInt());
        code->setData(Qt::UserRole + 1, name->text());
        // A DIV_COLOR of 0 counts as no colour, so such a row keeps the normal background.
        if (colourCol >= 0 && q.Fields(colourCol).AsLargeInt() != 0)
            for (QTableWidgetItem* item : {code, name})
                item->setBackground(ColorRefToQColor(TColorRef(q.Fields(colourCol).AsLargeInt())));
        list->setItem(row, 0, code);
        list->setItem(row, 1, name);
        if (code->data(Qt::UserRole) == current)
            keep = row;
    }
    // When the remembered key is gone, for instance deleted or filtered out, the first row becomes
    // current. Only an empty list ends up without a current row, and its key then reads as 0.
    if (keep < 0 && list->rowCount() > 0)
        keep = 0;
    if (keep >= 0)
        list->setCurrentCell(keep, 0);
}

// Returns null when no row is current, which Key() and Name() turn into 0 and an empty string.
QTableWidgetItem* CurrentKeyItem(const QTableWidget* list)
{
    const int row = list->currentRow();
    return row >= 0 ? list->item(row, 0) : nullptr;
}

// Gives 0 when nothing is current; the commands of the window test for that 0 before they act on a
// group or subgroup.
qint64 Key(const QTableWidget* list)
{
    const QTableWidgetItem* item = CurrentKeyItem(list);
    return item ? item->data(Qt::UserRole).toLongLong() : 0;
}

QString Name(const QTableWidget* list)
{
    const QTableWidgetItem* item = CurrentKeyItem(list);
    return item ? item->data(Qt::UserRole + 1).toString() : QString();
}

// Creates the button, adds it to the given bar and returns it for connecting. The object name
// matters beyond styling: ApplyRight looks up the division and import buttons by it.
QPushButton* Button(QLayout* bar, QWidget* parent, const char* name, const char* text)
{
    auto* b = new QPushButton(Str(text), parent);
    b->setObjectName(QLatin1String(name));
    bar->addWidget(b);
    return b;
}

} // namespace

// Builds the widgets from top to bottom, then connects them. Check boxes, radio buttons and the
// search mode get their defaults before their signals are connected, so no list is loaded here;
// the first load comes with showEvent. A default set after its connect would run queries on a
// window that is still half built.
TStfsForm::TStfsForm(QWidget* owner) : QWidget(owner)
{
    setObjectName(QStringLiteral("StfsForm"));
    setWindowTitle(Str("Материалы | Препараты | Оборудование"));
    auto* layout = new QVBoxLayout(this);
    auto* top = new QHBoxLayout;
    auto* searchBtn = Button(top, this, "SearchBtn", "Поиск данных");
    connect(Button(top, this, "PrintBtn", "Печать списка"), &QPushButton::clicked, this,
            &TStfsForm::Print);
    ModeCB = new QComboBox(this);
    // The position of an entry is its meaning: ModeOf maps index 0 to 3 to the four modes, and the
    // "*" added last falls into its default branch. A new entry or another order has to be matched
    // there.
    for (const char* m : {"по наименованию", "по коду", "по наименованию группы", "по коду группы"})
        ModeCB->addItem(Str(m));
    ModeCB->addItem(QStringLiteral("*"));
    // The search mode of the configuration file, "по наименованию" when it names none.
    SelectDefaultSearchMode(ModeCB, Str("МАТЕРИАЛЫ"), Str("по наименованию"));
    top->addWidget(ModeCB);
    SearchE = new QLineEdit(this);
    SearchE->setObjectName(QStringLiteral("SearchE"));
    top->addWidget(SearchE, 1);
    layout->addLayout(top);

    auto* middle = new QHBoxLayout;
    auto* left = new QVBoxLayout;
    GroupsL = new QLabel(Str("Группы"), this);
    left->addWidget(GroupsL);
    GroupsBar = new QWidget(this);
    auto* gbRows = new QVBoxLayout(GroupsBar);
    gbRows->setContentsMargins(0, 0, 0, 0);
    auto* gb = new QHBoxLayout;
    auto* gb2 = new QHBoxLayout;
    gbRows->addLayout(gb);
    gbRows->addLayout(gb2);
    connect(Button(gb, GroupsBar, "InsSliBtn", "Новая группа"), &QPushButton::clicked, this,
            &TStfsForm::InsSli);
    connect(Button(gb, GroupsBar, "UpdSliBtn", "Изменить группу"), &QPushButton::clicked, this,
            &TStfsForm::UpdSli);
    connect(Button(gb, GroupsBar, "DelSliBtn", "Удалить группу"), &QPushButton::clicked, this,
            &TStfsForm::DelSli);
    connect(Button(gb2, GroupsBar, "IncSliBtn", "&Включить в группу"), &QPushButton::clicked, this,
            [this] { IncludeInGroup(false); });
    connect(Button(gb2, GroupsBar, "ExcSliBtn", "&Исключить из группы"), &QPushButton::clicked,
            this, [this] { ExcludeFromGroup(false); });
    // The check box sits in the groups bar, so it disappears with the bar under the read-only
    // right while its state keeps working.
    ColourChk = new QCheckBox(Str("Цвет"), GroupsBar);
    ColourChk->setObjectName(QStringLiteral("ColourChk"));
    ColourChk->setToolTip(Str("Выделять цветом подразделения"));
    ColourChk->setChecked(true);
    gb2->addWidget(ColourChk);
    connect(ColourChk, &QCheckBox::toggled, this, &TStfsForm::InitRefreshAll);
    left->addWidget(GroupsBar);
    GroupsList = CodeNameGrid(this, "SliGrid");
    // A group's name fills its list and shows whole: a long one scrolls the list sideways.
    KeepColumnFitted(GroupsList, 1, -1, FitAtLeastContent);
    left->addWidget(GroupsList, 2);
    SubL = new QLabel(Str("Подгруппы"), this);
    left->addWidget(SubL);
    SubBar = new QWidget(this);
    auto* sbRows = new QVBoxLayout(SubBar);
    sbRows->setContentsMargins(0, 0, 0, 0);
    auto* sb = new QHBoxLayout;
    auto* sb2 = new QHBoxLayout;
    sbRows->addLayout(sb);
    sbRows->addLayout(sb2);
    connect(Button(sb, SubBar, "InsSubBtn", "Новая подгруппа"), &QPushButton::clicked, this,
            &TStfsForm::InsSub);
    connect(Button(sb, SubBar, "UpdSubBtn", "Изменить подгруппу"), &QPushButton::clicked, this,
            &TStfsForm::UpdSub);
    connect(Button(sb, SubBar, "DelSubBtn", "Удалить подгруппу"), &QPushButton::clicked, this,
            &TStfsForm::DelSub);
    connect(Button(sb2, SubBar, "IncSubBtn", "&Включить в подгруппу"), &QPushButton::clicked, this,
            [this] { IncludeInGroup(true); });
    connect(Button(sb2, SubBar, "ExcSubBtn", "&Исключить из подгруппы"), &QPushButton::clicked,
            this, [this] { ExcludeFromGroup(true); });
    left->addWidget(SubBar);
    SubList = CodeNameGrid(this, "SubGrid");
    KeepColumnFitted(SubList, 1, -1, FitAtLeastContent);
    left->addWidget(SubList, 1);
    auto* divBar = new QHBoxLayout;
    connect(Button(divBar, this, "AttachDivBtn", "Прикрепить группу к подразделению"),
            &QPushButton::clicked, this, [this] { SetGroupDivision(true); });
    connect(Button(divBar, this, "DetachDivBtn", "Открепить группу от подразделения"),
            &QPushButton::clicked, this, [this] { SetGroupDivision(false); });
    left->addLayout(divBar);
    middle->addLayout(left, 1);

    auto* right = new QVBoxLayout;
    StuffsL = new QLabel(this);
    right->addWidget(StuffsL);
    StuffsBar = new QWidget(this);
    // The bar's buttons carry long texts: the row wraps rather than widening the window.
    auto* tb = new TFlowLayout(StuffsBar);
    tb->setContentsMargins(0, 0, 0, 0);
    connect(Button(tb, StuffsBar, "InsStfBtn", "Вставить новый расход материала"),
            &QPushButton::clicked, this, &TStfsForm::InsStf);
    connect(Button(tb, StuffsBar, "UpdStfBtn", "Редактировать расход материала"),
            &QPushButton::clicked, this, &TStfsForm::UpdStf);
    connect(Button(tb, StuffsBar, "DelStfBtn", "Удалить расход материала"), &QPushButton::clicked,
            this, &TStfsForm::DelStf);
    connect(Button(tb, StuffsBar, "CreateGoodsBtn", "Создать товары..."), &QPushButton::clicked,
            this, &TStfsForm::CreateGoods);
    right->addWidget(StuffsBar);
    auto* scope = new QHBoxLayout;
    AllRB = new QRadioButton(Str("Все"), this);
    BySubRB = new QRadioButton(Str("По подгруппам"), this);
    ByGroupRB = new QRadioButton(Str("По группам"), this);
    AllRB->setChecked(true);
    for (QRadioButton* rb : {AllRB, BySubRB, ByGroupRB}) {
        scope->addWidget(rb);
        // A switch between two radio buttons emits toggled twice, once for the one going off and
        // once for the one going on. Reacting only to the latter loads the materials once.
        connect(rb, &QRadioButton::toggled, this, [this](bool on) {
            if (on)
                InitRefreshStfs();
        });
    }
    scope->addStretch(1);
    right->addLayout(scope);
    // The eight columns here, the sort fields of the header click and the field list in
    // InitRefreshStfs follow one order. A column added or moved has to change in all three places.
    StuffGrid = new QTableWidget(0, 8, this);
    StuffGrid->setObjectName(QStringLiteral("StuffGrid"));
    StuffGrid->setHorizontalHeaderLabels({Str("Наименование"), Str("Производитель"), Str("Ед."),
                                          Str("СВЦ б/НДС"), Str("СВЦ с НДС"), Str("Вал."),
                                          QStringLiteral("ID"), Str("Код")});
    StuffGrid->setSelectionBehavior(QAbstractItemView::SelectRows);
    // Several rows can be selected for including, excluding and creating goods, while editing and
    // deleting work on the current row alone.
    StuffGrid->setSelectionMode(QAbstractItemView::ExtendedSelection);
    StuffGrid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // The maker takes what the name and the short columns leave, never less than its title and
    // the makers in sight (the list scrolls sideways rather than cut them).
    for (const auto& [column, width] : std::initializer_list<std::pair<int, int>>{
             {0, 260}, {2, 40}, {3, 80}, {4, 80}, {5, 45}, {6, 60}, {7, 70}})
        StuffGrid->setColumnWidth(column, width);
    KeepColumnFitted(StuffGrid, 1, -1, FitAtLeastContent);
    right->addWidget(StuffGrid, 3);
    auto* pages = new QTabWidget(this);
    pages->setObjectName(QStringLiteral("PagesTab"));
    pages->setMaximumHeight(190);
    auto* look = new QWidget(pages);
    auto* ll = new QVBoxLayout(look);
    ShowPicChk = new QCheckBox(Str("Показывать"), look);
    ShowPicChk->setObjectName(QStringLiteral("ShowPicChk"));
    ShowPicChk->setChecked(true);
    PicView = new QTextEdit(look);
    PicView->setObjectName(QStringLiteral("PicView"));
    PicView->setReadOnly(true);
    ll->addWidget(ShowPicChk);
    ll->addWidget(PicView, 1);
    pages->addTab(look, Str("Внешний вид"));
    auto* import = new QWidget(pages);
    auto* il = new QVBoxLayout(import);
    ImportMemo = new QPlainTextEdit(import);
    il->addWidget(ImportMemo, 1);
    auto* ib = new QHBoxLayout;
    connect(Button(ib, import, "ImportTextBtn", "Импорт из текста..."), &QPushButton::clicked, this,
            &TStfsForm::ImportText);
    connect(Button(ib, import, "ImportExcelBtn", "Импорт из Excel"), &QPushButton::clicked, this,
            &TStfsForm::ImportExcel);
    ib->addStretch(1);
    il->addLayout(ib);
    pages->addTab(import, Str("Импорт данных"));
    right->addWidget(pages, 1);
    connect(ShowPicChk, &QCheckBox::toggled, this, &TStfsForm::ShowAppearance);
    connect(StuffGrid, &QTableWidget::currentCellChanged, this, &TStfsForm::ShowAppearance);
    middle->addLayout(right, 3);
    layout->addLayout(middle, 1);

    static const QStringList columns = {
        QStringLiteral("STUFF_NAME"), QStringLiteral("ORG_NAME"),    QStringLiteral("UNIT_DENOTE"),
        QStringLiteral("STUFF_PRC"),  QStringLiteral("STUFF_PRICE"), QStringLiteral("CUR_DENOTE"),
        QStringLiteral("STUFF_NO"),   QStringLiteral("STUFF_CODE")};
    // Each title click flips the direction, also when it moves to another column. From the initial
    // ascending order by name, a click on the code title gives STUFF_CODE descending, and a
    // following click on the name title gives STUFF_NAME ascending. Sorting happens in the query,
    // which keeps grid rows and FRows aligned.
    connect(StuffGrid->horizontalHeader(), &QHeaderView::sectionClicked, this, [this](int c) {
        Order = columns.value(c, QStringLiteral("STUFF_NAME"));
        Descending = !Descending;
        InitRefreshStfs();
    });
    Descending = false;
    connect(searchBtn, &QPushButton::clicked, this, &TStfsForm::InitRefreshAll);
    auto* f10 = new QAction(this);
    f10->setShortcut(QKeySequence(Qt::Key_F10));
    // F10 works only while the focus is in this window or one of its children, so other windows
    // can use the same key.
    f10->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    addAction(f10);
    connect(f10, &QAction::triggered, this, &TStfsForm::InitRefreshAll);
    // Every change of the text reloads all three lists, so each typed character costs three
    // queries.
    connect(SearchE, &QLineEdit::textChanged, this, &TStfsForm::InitRefreshAll);
    connect(ModeCB, &QComboBox::currentIndexChanged, this, &TStfsForm::InitRefreshAll);
    // The signal also fires when the cursor moves between the two cells of one row; equal row
    // numbers mean the group is the same and nothing is reloaded. The materials are reloaded only
    // if their scope depends on the group.
    connect(GroupsList, &QTableWidget::currentCellChanged, this, [this](int row, int, int before) {
        if (row == before)
            return;
        InitRefreshSub();
        if (ByGroupRB->isChecked())
            InitRefreshStfs();
    });
    connect(SubList, &QTableWidget::currentCellChanged, this, [this](int row, int, int before) {
        if (row != before && BySubRB->isChecked())
            InitRefreshStfs();
    });
    // A click on a group switches the materials to the group scope. If that scope is already on,
    // no toggled signal follows, and the reload comes from the row change handled above.
    connect(GroupsList, &QTableWidget::itemClicked, this, [this] { ByGroupRB->setChecked(true); });
    connect(SubList, &QTableWidget::itemClicked, this, [this] { BySubRB->setChecked(true); });
    connect(GroupsList, &QTableWidget::itemDoubleClicked, this, &TStfsForm::UpdSli);
    connect(SubList, &QTableWidget::itemDoubleClicked, this, &TStfsForm::UpdSub);
    // A title click sorts the list by that column.
    for (auto [grid, order] : {std::pair{GroupsList, &GroupOrder}, std::pair{SubList, &SubOrder}}) {
        grid->horizontalHeader()->setSectionsClickable(true);
        // The lambda holds a pointer to the member GroupOrder or SubOrder. That is sound because
        // the connection has this window as its context and ends with it. Unlike the material
        // list, these two have no direction: column 0 sorts by code, the other by name.
        connect(grid->horizontalHeader(), &QHeaderView::sectionClicked, this,
                [this, order = order, sub = grid == SubList](int column) {
                    *order = column == 0 ? QStringLiteral("SLI_CODE") : QStringLiteral("SLI_NAME");
                    if (sub)
                        InitRefreshSub();
                    else
                        InitRefreshSli();
                });
    }
    connect(StuffGrid, &QTableWidget::cellDoubleClicked, this, &TStfsForm::UpdStf);

    // Context menus.
    const auto item = [this](QMenu* menu, const char* text, QKeySequence key,
                             std::function<void()> command) {
        // An empty key sequence, passed as {} by many entries, leaves the action without a
        // shortcut.
        QAction* a = menu->addAction(Str(text));
        a->setShortcut(key);
        connect(a, &QAction::triggered, this, std::move(command));
    };
    StuffsMenu = new QMenu(this);
    StuffsMenu->setObjectName(QStringLiteral("StuffsMenu"));
    item(StuffsMenu, "&Добавить", QKeySequence(Qt::Key_Insert), [this] { InsStf(); });
    item(StuffsMenu, "&Изменить", QKeySequence(Qt::Key_Return), [this] { UpdStf(); });
    item(StuffsMenu, "&Удалить", QKeySequence(Qt::Key_Delete), [this] { DelStf(); });
    StuffsMenu->addSeparator();
    item(StuffsMenu, "Включить выделенные материалы в &группу", {},
         [this] { IncludeInGroup(false); });
    item(StuffsMenu, "Исключить выделенные материалы из гру&ппы", {},
         [this] { ExcludeFromGroup(false); });
    item(StuffsMenu, "Включить выделенные материалы в п&одгруппу", {},
         [this] { IncludeInGroup(true); });
    item(StuffsMenu, "Исключить выделенные материалы из подгрупп&ы", {},
         [this] { ExcludeFromGroup(true); });
    item(StuffsMenu, "&Выделить все", QKeySequence(Qt::CTRL | Qt::Key_A),
         [this] { StuffGrid->selectAll(); });
    StuffsMenu->addSeparator();
    item(StuffsMenu, "&Создать товары / услуги на основе выделенных материалов...", {},
         [this] { CreateGoods(); });
    item(StuffsMenu, "Импорт из Excel...", {}, [this] { ImportExcel(); });
    item(StuffsMenu, "Импорт из текста...", {}, [this] { ImportText(); });
    item(StuffsMenu, "&Экспорт в текст...", {}, [this] { ExportText(); });
    // The signal comes only under the CustomContextMenu policy, which ApplyRight sets. For a
    // scrolling view the point is in viewport coordinates, so it is the viewport that maps it to
    // the screen; mapping through the grid would shift the menu by the header.
    connect(StuffGrid, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& p) { StuffsMenu->popup(StuffGrid->viewport()->mapToGlobal(p)); });
    GroupsMenu = new QMenu(this);
    GroupsMenu->setObjectName(QStringLiteral("GroupsMenu"));
    item(GroupsMenu, "&Вставить", {}, [this] { InsSli(); });
    item(GroupsMenu, "&Изменить", {}, [this] { UpdSli(); });
    item(GroupsMenu, "&Удалить", {}, [this] { DelSli(); });
    item(GroupsMenu, "&Прикрепить группу к подразделению / складу", {},
         [this] { SetGroupDivision(true); });
    item(GroupsMenu, "&Открепить группу от подразделения / склада", {},
         [this] { SetGroupDivision(false); });
    connect(GroupsList, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& p) { GroupsMenu->popup(GroupsList->viewport()->mapToGlobal(p)); });
    SubMenu = new QMenu(this);
    SubMenu->setObjectName(QStringLiteral("SubMenu"));
    item(SubMenu, "&Добавить", {}, [this] { InsSub(); });
    item(SubMenu, "&Изменить", {}, [this] { UpdSub(); });
    item(SubMenu, "&Удалить", {}, [this] { DelSub(); });
    connect(SubList, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& p) { SubMenu->popup(SubList->viewport()->mapToGlobal(p)); });
    resize(1100, 700);
}

// Runs on every show, so a reopened window gets the title of the current profile, the current
// right and fresh lists. The title given in the constructor is replaced here.
void TStfsForm::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    setWindowTitle(StuffsWindowTitle(ProfileCode));
    ApplyRight();
    InitRefreshAll();
    SearchE->setFocus();
}

void TStfsForm::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    // Each activation: the user's grid font, the active form code and the read-only right.
    if (event->type() == QEvent::ActivationChange && isActiveWindow()) {
        ApplyGridFontStyle(this);
        MainState().ActiveFormCode = StfsFormSlot;
        ApplyRight();
    }
}

// Sets both states, not just the restricted one, so it can be called again whenever the right may
// have changed. The bars are hidden as a whole; the division and import buttons lie outside them
// and are disabled one by one.
void TStfsForm::ApplyRight()
{
    const bool ro = StuffReadOnly();
    for (QWidget* bar : {GroupsBar, SubBar, StuffsBar})
        bar->setVisible(!ro);
    // Read-only: no context menus, and the division buttons do nothing that writes.
    for (QWidget* w : {static_cast<QWidget*>(StuffGrid), static_cast<QWidget*>(GroupsList),
                       static_cast<QWidget*>(SubList)})
        w->setContextMenuPolicy(ro ? Qt::NoContextMenu : Qt::CustomContextMenu);
    for (const char* name : {"AttachDivBtn", "DetachDivBtn"})
        findChild<QPushButton*>(QLatin1String(name))->setEnabled(!ro);
    findChild<QPushButton*>(QStringLiteral("ImportTextBtn"))->setEnabled(!ro);
    findChild<QPushButton*>(QStringLiteral("ImportExcelBtn"))->setEnabled(!ro);
}

// Runs a database action and shows the text of a std::exception as an error. True means only that
// nothing was thrown: a cancelled editor or a refusal returned as text also gives true, so callers
// carry such results out through captured variables.
bool TStfsForm::Guard(const std::function<void()>& write)
{
    try {
        write();
        return true;
    } catch (const std::exception& e) {
        ShowError(QString::fromStdString(e.what()));
        return false;
    }
}

// The three radio buttons are exclusive, so two tests are enough and the remaining case is the
// whole list.
TStuffScope TStfsForm::Scope() const
{
    if (ByGroupRB->isChecked())
        return TStuffScope::ByGroup;
    if (BySubRB->isChecked())
        return TStuffScope::BySubgroup;
    return TStuffScope::All;
}

// Translates the position in ModeCB. The default branch takes the "*" entry at index 4 and also
// -1, the index of a combo box with nothing chosen.
static TStuffSearchMode ModeOf(int index)
{
    switch (index) {
    case 0:
        return TStuffSearchMode::ByName;
    case 1:
        return TStuffSearchMode::ByCode;
    case 2:
        return TStuffSearchMode::ByGroupName;
    case 3:
        return TStuffSearchMode::ByGroupCode;
    default:
        return TStuffSearchMode::All;
    }
}

// The order is required: the subgroups are queried by the group that is current after the first
// step, and the materials may be narrowed by the group or subgroup current after the first two.
// The fills emit no row changes, so nothing would correct a wrong order later.
void TStfsForm::InitRefreshAll()
{
    InitRefreshSli();
    InitRefreshSub();
    InitRefreshStfs();
}

// The search mode and text apply here as well as to the materials, together with a division filter
// on SLI_DIV_NO. Only the group list is reloaded; if the current group can change, the caller also
// needs InitRefreshSub.
void TStfsForm::InitRefreshSli()
{
    TQuery q(&Db());
    OpenBuilt(q, BuildStuffGroupsSql(ModeOf(ModeCB->currentIndex()), SearchE->text(), GroupOrder,
                                     MainDivFilter(QStringLiteral("SLI_DIV_NO"))));
    FillLists(GroupsList, q, ColourChk->isChecked());
    GroupsL->setText(Str("Группы - ") + QString::number(GroupsList->rowCount()));
}

// Depends on the current group alone, not on the search text. With an empty group list the key
// passed is 0.
void TStfsForm::InitRefreshSub()
{
    TQuery q(&Db());
    OpenBuilt(q, BuildStuffSubgroupsSql(CurrentGroup(), SubOrder));
    FillLists(SubList, q);
    SubL->setText(Str("Подгруппы - ") + QString::number(SubList->rowCount()));
}

void TStfsForm::InitRefreshStfs()
{
    TStuffsFilter f;
    f.Mode = ModeOf(ModeCB->currentIndex());
    f.Text = SearchE->text();
    f.Scope = Scope();
    // The group key is used only under the group scope; in the other two cases the subgroup key is
    // passed, also for the whole list.
    f.ListNo = f.Scope == TStuffScope::ByGroup ? CurrentGroup() : CurrentSub();
    f.Order = Order;
    f.Descending = Descending;
    // Must be read before FRows is cleared, because CurrentStuff finds the key through FRows;
    // afterwards it would give 0 and the position would be lost.
    const qint64 current = CurrentStuff();
    TQuery q(&Db());
    OpenBuilt(q, BuildStuffsSql(f));
    FRows.clear();
    // Without the block, removing rows and setting the current cell would each run ShowAppearance
    // and its query. It is called once at the end instead.
    const QSignalBlocker block(StuffGrid);
    StuffGrid->setRowCount(0);
    int again = -1;
    static const char* fields[] = {"STUFF_NAME",  "ORG_NAME",   "UNIT_DENOTE", "STUFF_PRC",
                                   "STUFF_PRICE", "CUR_DENOTE", "STUFF_NO",    "STUFF_CODE"};
    for (int r = 0; !q.Eof(); q.Next(), ++r) {
        const qint64 no = q.FieldByName(QStringLiteral("STUFF_NO")).AsLargeInt();
        // Grid row r and FRows[r] are filled in the same step and must stay the same material.
        // Sorting inside the grid would break this, and commands would then act on the wrong key.
        FRows << TStuffRef{no, q.FieldByName(QStringLiteral("STUFF_NAME")).AsString()};
        StuffGrid->insertRow(r);
        for (int c = 0; c < 8; ++c)
            StuffGrid->setItem(
                r, c, new QTableWidgetItem(q.FieldByName(QLatin1String(fields[c])).AsString()));
        if (no == current)
            again = r;
    }
    // If the earlier material is no longer in the result, the first one becomes current. A
    // selection of several rows does not survive a reload, since the rows themselves are replaced.
    if (again < 0 && !FRows.isEmpty())
        again = 0;
    if (again >= 0)
        StuffGrid->setCurrentCell(again, 0);
    const QString listName = f.Scope == TStuffScope::ByGroup
                                 ? Name(GroupsList)
                                 : (f.Scope == TStuffScope::BySubgroup ? Name(SubList) : QString());
    StuffsL->setText(StuffsCaption(f.Scope, listName, int(FRows.size())));
    ShowAppearance();
}

// Clears the view first, so the picture of the previous material never stays beside a row that has
// none. The blob is read separately for the current material, which keeps it out of the list
// query; with the check box off no query is made.
void TStfsForm::ShowAppearance()
{
    PicView->clear();
    const qint64 no = CurrentStuff();
    if (!ShowPicChk->isChecked() || no == 0)
        return;
    const QByteArray pic =
        CatalogueSql::Value(Db(),
                            QStringLiteral("select STUFF_PIC from STUFF where STUFF_NO = :No"),
                            {{QStringLiteral("No"), no}})
            .toByteArray();
    if (!pic.isEmpty())
        BlobToRichText(pic, PicView->document());
}

// Gives 0 without a current row or when the row has no entry in FRows. Callers treat 0 as nothing
// to do.
qint64 TStfsForm::CurrentStuff() const
{
    const int r = StuffGrid->currentRow();
    return r >= 0 && r < FRows.size() ? FRows[r].No : 0;
}

qint64 TStfsForm::CurrentGroup() const
{
    return Key(GroupsList);
}

qint64 TStfsForm::CurrentSub() const
{
    return Key(SubList);
}

QList<qint64> TStfsForm::SelectedStuffs() const
{
    QList<int> rows = SelectedRowsInOrder(StuffGrid);
    // Sorted by row number, the keys come out in the order seen on screen, whatever order the rows
    // were selected in.
    std::sort(rows.begin(), rows.end());
    QList<qint64> out;
    for (int r : rows)
        if (r < FRows.size())
            out << FRows[r].No;
    return out;
}

// The empty record makes EditStuff insert, and the editor fills in the key and name used below.
// The new material is then linked to the group or subgroup in view, as otherwise a narrowed list
// would not show it. FMemory passes on what the editor remembers from one material to the next.
void TStfsForm::InsStf()
{
    TStuffRecord r;
    bool stored = false;
    if (!Guard([&] { stored = EditStuff(Db(), this, r, FMemory); }) || !stored)
        return;
    const TStuffScope s = Scope();
    const qint64 list = s == TStuffScope::ByGroup
                            ? CurrentGroup()
                            : (s == TStuffScope::BySubgroup ? CurrentSub() : 0);
    // Guarded separately from the insert: if the link fails, the material is already stored, and
    // the list is still reloaded and searched for it.
    if (list != 0)
        Guard([&] { IncludeStuffsInList(Db(), list, QString(), {{r.No, r.Name}}); });
    InitRefreshStfs();
    // The new row is made current if the search lets it through; otherwise the position chosen by
    // the reload stays.
    for (int i = 0; i < FRows.size(); ++i)
        if (FRows[i].No == r.No)
            StuffGrid->setCurrentCell(i, 0);
    StuffGrid->setFocus();
}

void TStfsForm::UpdStf()
{
    const qint64 no = CurrentStuff();
    if (no == 0)
        return;
    TStuffRecord r = ReadStuff(Db(), no);
    bool stored = false;
    // Both conditions count: Guard reports that nothing was thrown, stored that the user did not
    // cancel. The list is reloaded only after a real change.
    if (Guard([&] { stored = EditStuff(Db(), this, r, FMemory); }) && stored)
        InitRefreshStfs();
}

// Deletes the current material only, even when several rows are selected. References to it are
// checked before the question, so the user is not asked to confirm something that will be refused.
// No is the default answer.
void TStfsForm::DelStf()
{
    const qint64 no = CurrentStuff();
    if (no == 0)
        return;
    const QString refusal = StuffReferenceMessage(Db(), no);
    if (!refusal.isEmpty()) {
        ShowWarning(refusal);
        return;
    }
    if (Dialogs().Question(GetMes(908), QMessageBox::Yes | QMessageBox::No, QMessageBox::No) !=
        QMessageBox::Yes)
        return;
    Guard([&] { DeleteStuff(Db(), no); });
    InitRefreshStfs();
}

// Key 0 asks the editor for a new entry and parent 0 makes it a top-level group. The result is not
// looked at, so the lists are reloaded after a cancel too.
void TStfsForm::InsSli()
{
    if (Guard([&] { EditStuffList(Db(), this, 0, 0); }))
        InitRefreshAll();
}

void TStfsForm::UpdSli()
{
    if (CurrentGroup() != 0 && Guard([&] { EditStuffList(Db(), this, CurrentGroup(), 0); }))
        InitRefreshSli();
}

void TStfsForm::UpdSub()
{
    if (CurrentSub() != 0 &&
        Guard([&] { EditStuffList(Db(), this, CurrentSub(), CurrentGroup()); }))
        InitRefreshSub();
}

// A subgroup needs a parent, so without a current group the command does nothing.
void TStfsForm::InsSub()
{
    if (CurrentGroup() != 0 && Guard([&] { EditStuffList(Db(), this, 0, CurrentGroup()); }))
        InitRefreshSub();
}

void TStfsForm::DelSli()
{
    if (CurrentGroup() == 0)
        return;
    // A group with subgroups is refused before the question (and again by the delete).
    QString refusal = StuffListRefusal(Db(), CurrentGroup());
    if (!refusal.isEmpty()) {
        ShowWarning(refusal);
        return;
    }
    if (Dialogs().Question(
            Str("При удалении группы удаляется только группа и ее связи с материалами / "
                "оборудованием. Сами материалы и оборудование из базы данных УДАЛЕНЫ НЕ БУДУТ. "
                "Удалить группу материалов или оборудования ?"),
            QMessageBox::Yes | QMessageBox::No, QMessageBox::No) != QMessageBox::Yes)
        return;
    // The refusal is empty at this point, and the delete may fill it if the group can no longer be
    // removed. If the delete throws, it stays empty and the user sees only the message from Guard.
    Guard([&] { refusal = DeleteStuffList(Db(), CurrentGroup()); });
    if (!refusal.isEmpty())
        ShowWarning(refusal);
    // Another group becomes current after the deletion, so subgroups and materials are reloaded
    // with it.
    InitRefreshAll();
}

void TStfsForm::DelSub()
{
    if (CurrentSub() == 0)
        return;
    if (Dialogs().Question(
            Str("При удалении подгруппы удаляется только сама подгруппа и ее связи с материалами и "
                "оборудованием. Сами материалы и оборудование из базы данных УДАЛЕНЫ НЕ БУДУТ. "
                "Удалить подгруппу материалов или оборудования ?"),
            QMessageBox::Yes | QMessageBox::No, QMessageBox::No) != QMessageBox::Yes)
        return;
    Guard([&] { DeleteStuffList(Db(), CurrentSub()); });
    // Subgroups first, since under the subgroup scope the materials are read by the key this
    // reload makes current. The groups are not affected.
    InitRefreshSub();
    InitRefreshStfs();
}

// Serves groups and subgroups alike; the flag picks the list, the texts and the scope shown
// afterwards. The target is checked before the selection, and both before the question.
void TStfsForm::IncludeInGroup(bool subgroup)
{
    const qint64 list = subgroup ? CurrentSub() : CurrentGroup();
    const QString name = subgroup ? Name(SubList) : Name(GroupsList);
    if (list == 0) {
        ShowWarning(Str("Список групп для включения пуст."));
        return;
    }
    const QList<qint64> selected = SelectedStuffs();
    if (selected.isEmpty()) {
        ShowWarning(Str("Не выделено ни одной записи для включения в группу. Чтобы выделить "
                        "записи, используйте клавиши <Ctrl> + щелчок мыши или <Shift> + стрелки "
                        "клавиатуры."));
        return;
    }
    const QString q = subgroup ? Str("Включить выделенные материалы / оборудование в подгруппу <")
                               : Str("Включить выделенные материалы / оборудование в группу <");
    if (Dialogs().Question(q + name + QStringLiteral("> ?"), QMessageBox::Ok | QMessageBox::Cancel,
                           QMessageBox::Cancel) != QMessageBox::Ok)
        return;
    // The callee takes key and name together, so the selected keys are matched back to FRows. The
    // entries keep the order of the list.
    QList<TStuffRef> refs;
    for (const TStuffRef& r : FRows)
        if (selected.contains(r.No))
            refs << r;
    QStringList warnings;
    if (!Guard([&] { warnings = IncludeStuffsInList(Db(), list, name, refs); }))
        return;
    for (const QString& w : warnings)
        ShowWarning(w);
    (subgroup ? BySubRB : ByGroupRB)->setChecked(true);
    // Switching the radio button reloads the materials only if its state changes. When that scope
    // was already on, no signal comes, and this call is what shows the newly included ones.
    InitRefreshStfs();
}

// Removes the links of the selected materials to the current group or subgroup. Unlike including,
// it leaves the scope as it is, so under the whole list the rows remain visible.
void TStfsForm::ExcludeFromGroup(bool subgroup)
{
    const qint64 list = subgroup ? CurrentSub() : CurrentGroup();
    const QList<qint64> selected = SelectedStuffs();
    if (selected.isEmpty()) {
        ShowWarning(Str("Не выделено ни одной записи для исключения из группы. Чтобы выделить "
                        "записи, используйте клавиши <Ctrl> + щелчок мыши или <Shift> + стрелки "
                        "клавиатуры."));
        return;
    }
    if (list == 0)
        return;
    const QString q = subgroup ? Str("Исключить выделенные записи из подгруппы <")
                               : Str("Исключить выделенные записи из группы <");
    if (Dialogs().Question(
            q + (subgroup ? Name(SubList) : Name(GroupsList)) + QStringLiteral("> ?"),
            QMessageBox::Ok | QMessageBox::Cancel, QMessageBox::Cancel) != QMessageBox::Ok)
        return;
    Guard([&] { ExcludeStuffsFromList(Db(), list, selected); });
    InitRefreshStfs();
}

void TStfsForm::ImportText()
{
    const QStringList lines = ImportMemo->toPlainText().split(u'\n');
    bool any = false;
    // One line with something other than white space is enough to go on. The blank ones are not
    // removed here and reach the import with the rest.
    for (const QString& l : lines)
        any = any || !l.trimmed().isEmpty();
    if (!any) {
        ShowWarning(Str("Список для импорта пуст."));
        return;
    }
    if (Dialogs().Question(Str("Импортировать новые записи в справочник материалов?"),
                           QMessageBox::Yes | QMessageBox::No, QMessageBox::No) != QMessageBox::Yes)
        return;
    // Imported materials go to the group or subgroup in view; under the whole list the key is 0,
    // naming no list.
    const TStuffScope s = Scope();
    const qint64 list = s == TStuffScope::ByGroup
                            ? CurrentGroup()
                            : (s == TStuffScope::BySubgroup ? CurrentSub() : 0);
    QString text;
    if (Guard([&] { text = ImportStuffText(Db(), lines, list); }))
        ShowMessage(text);
    InitRefreshStfs();
}

void TStfsForm::ImportExcel()
{
    // The dialog gets both keys whatever the scope is, and either may be 0. The list is reloaded
    // however the dialog was closed.
    TImpStfsForm form(Db(), CurrentGroup(), CurrentSub(), this);
    ShowModal(&form);
    InitRefreshStfs();
}

void TStfsForm::CreateGoods()
{
    // Goods made of materials are a write of this window: refused under its read-only right.
    if (!Guard([] {
            if (StuffReadOnly())
                throw EStuffReadOnly();
        }))
        return;
    if (FRows.isEmpty()) {
        ShowMessage(Str("Список для выполнения действия пуст"));
        return;
    }
    // Uses the selected rows, or the current one when nothing is selected.
    QList<qint64> stuffs = SelectedStuffs();
    if (stuffs.isEmpty() && CurrentStuff() != 0)
        stuffs << CurrentStuff();
    TNewGoodsForm form(this);
    if (ShowModal(&form) != QDialog::Accepted)
        return;
    TGoodsFromStuffOptions o;
    o.GroupNo = form.GroupNo();
    o.TariffNo = form.TariffNo();
    const TPreDM* pre = PreDM();
    // The calculation currency of the settings is used when they are loaded and hold a positive
    // key; otherwise the key is 100. A CalcCurNo of 0 therefore gives 100.
    o.CurrencyNo = pre && pre->CalcCurNo > 0 ? qint64(pre->CalcCurNo) : 100;
    QList<qint64> created;
    if (!Guard([&] { created = CreateGoodsFromStuffs(Db(), stuffs, o); }))
        return;
    ShowMessage(Str("Создано товаров: %1").arg(created.size()));
    InitRefreshStfs();
}

// Builds the same filter as InitRefreshStfs, including order and direction, so the report follows
// what the window shows. It is built from the database rather than from the grid, and a new filter
// field has to be set in both methods.
void TStfsForm::Print()
{
    TStuffsFilter f;
    f.Mode = ModeOf(ModeCB->currentIndex());
    f.Text = SearchE->text();
    f.Scope = Scope();
    f.ListNo = f.Scope == TStuffScope::ByGroup ? CurrentGroup() : CurrentSub();
    f.Order = Order;
    f.Descending = Descending;
    TStuffPrintOptions o;
    o.OrgName = OurOrganisationName(Db());
    o.SearchModeText = ModeCB->currentText();
    o.SearchText = SearchE->text();
    // Declared outside the lambda so that the preview outlives the guarded build. After an error
    // the pointer is still empty, and ShowModal is skipped.
    std::unique_ptr<QPrintPreviewDialog> preview;
    if (Guard([&] { preview = CreateReportPreview(BuildStuffsReport(Db(), f, o), this); }))
        ShowModal(preview.get());
}

void TStfsForm::ExportText()
{
    ExportGridTextAsk(StuffGrid, Str("МАТЕРИАЛЫ И ОБОРУДОВАНИЕ"));
}

// Attaches the current group to the division chosen in the navigator, or detaches it. Works on one
// group, the current one, not on a selection.
void TStfsForm::SetGroupDivision(bool attach)
{
    const qint64 group = CurrentGroup();
    if (group == 0) {
        ShowMessage(Str("Список для выполнения действия пуст"));
        return;
    }
    const QString div = NavigatorState().CurDivName;
    const QString question =
        attach ? Str("Прикрепить выделенные записи к подразделению <") + div + Str(">?")
               : Str("Открепить выделенные записи от подразделения <") + div + Str(">?");
    if (Dialogs().Question(question, QMessageBox::Yes | QMessageBox::No, QMessageBox::No) !=
        QMessageBox::Yes)
        return;
    // Detaching stores 0 instead of a division key, whatever division is current. The groups are
    // then reloaded, because both their division filter and their colour may give another result.
    const qint64 divNo = attach ? qint64(NavigatorState().CurDivNo) : 0;
    if (Guard([&] { SetStuffListsDivision(Db(), {group}, divNo); }))
        InitRefreshSli();
}

// The trade profiles are tested first, then two codes compared exactly, including case; any other
// code gets the general title. showEvent applies the result.
QString StuffsWindowTitle(const QString& profileCode)
{
    if (StuffTradeProfile(profileCode))
        return Str("Материалы и оборудование");
    if (profileCode == u"KARVELIN" || profileCode == u"KARVDENT")
        return Str("Материалы и препараты");
    return Str("Материалы | Препараты | Оборудование");
}
