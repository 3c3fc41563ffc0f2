/*
 * Runs a two-tab window over staff members, their salary groups, the job positions and the posts
 * that tie these together. The search bar serves both tabs: a change marks both as stale, reopens
 * the lists of the visible tab and leaves the other until it is shown. A refresh collects the
 * state of the controls, has a builder turn it into SQL with bound values and reopens the list's
 * query, whose signals keep the caption's count. A typical write command checks the user's right,
 * collects the selected keys, stores them in one transaction and reads the list again.
 */
#include "clients/staff/StaffWindow.h"

#include "clients/groups/PatActions.h"
#include "clients/staff/PosEditors.h"
#include "clients/staff/StaffData.h"
#include "clients/staff/StaffGrid.h"

#include "core/db/Database.h"
#include "core/db/Query.h"
#include "core/db/QueryModel.h"
#include "core/db/SharedQueries.h"
#include "core/lib/BaseLib.h"
#include "core/lib/BaseLibEdit.h"
#include "core/lib/Lib.h"
#include "core/report/PrintLib.h"
#include "core/report/Report.h"
#include "core/shell/UserRights.h"
#include "core/ui/BaseLibWindows.h"
#include "core/ui/Dialogs.h"
#include "core/ui/FlowLayout.h"
#include "core/ui/GridColumns.h"
#include "core/ui/GridCommands.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSplitter>
#include <QTabWidget>
#include <QTableView>
#include <QVBoxLayout>

namespace {

// The widest a list's short column is made for what it shows (a position or a division named in
// full); a longer text is cut at it, and the list scrolls sideways rather than cut the names.
constexpr int StaffColumnMaximum = 420;

// The staff grid and the text export share this list, so a field added here reaches both. The
// three CALC_ fields are not in the statement of BuildStaffListSql; InitRefreshDocs inserts them
// into its select.
const TGridColumns StaffColumns = {{QStringLiteral("PER_FULL_NAME"), QStringLiteral("Имя")},
                                   {QStringLiteral("PER_NO"), QStringLiteral("PIN")},
                                   {QStringLiteral("POS_NAME"), QStringLiteral("Должность")},
                                   {QStringLiteral("DIV_NAME"), QStringLiteral("Подразделение")},
                                   {QStringLiteral("CAB_CODE"), QStringLiteral("Кабинет")},
                                   {QStringLiteral("CALC_INC_STAT"), QStringLiteral("СС")},
                                   {QStringLiteral("CALC_INC_STAR"), QStringLiteral("СР")},
                                   {QStringLiteral("CALC_INC_VIS"), QStringLiteral("ВП")},
                                   {QStringLiteral("PER_BIRTH"), QStringLiteral("Дата рожд")},
                                   {QStringLiteral("PER_PHONE1"), QStringLiteral("Телефон 1")},
                                   {QStringLiteral("PER_PHONE2"), QStringLiteral("Телефон 2")}};

QPushButton* Button(QWidget* parent, const char* name, const QString& text, const QString& hint)
{
    auto* b = new QPushButton(text, parent);
    b->setObjectName(QLatin1String(name));
    b->setToolTip(hint);
    return b;
}

// With rows false single cells are selected instead of whole rows; PrpG is the one grid made that
// way. ActionsContextMenu shows the grid's own actions as its right-click menu, so adding an
// action to the grid is enough to put it there.
QTableView* Grid(QWidget* parent, const char* name, bool rows)
{
    auto* g = new QTableView(parent);
    g->setObjectName(QLatin1String(name));
    g->setSelectionBehavior(rows ? QAbstractItemView::SelectRows : QAbstractItemView::SelectItems);
    g->setSelectionMode(QAbstractItemView::ExtendedSelection);
    g->setContextMenuPolicy(Qt::ActionsContextMenu);
    return g;
}

} // namespace

// One hook serves the whole process. Callers assign to the returned reference, and a later
// assignment replaces the earlier one. It is called whenever the staff query reports a new current
// row, so what is put here should be quick and must outlive its use.
std::function<void()>& TDocsForm::CurrentMemberChangedHook()
{
    static std::function<void()> hook;
    return hook;
}

TDocsForm::TDocsForm(QWidget* parent)
    : QWidget(parent), FDM(std::make_unique<TDocsDM>()),
      FPli(std::make_unique<TQuery>(&RequireMainDatabase())),
      FPos(std::make_unique<TQuery>(&RequireMainDatabase())),
      FPrp(std::make_unique<TQuery>(&RequireMainDatabase())),
      FPosUdi(std::make_unique<TQuery>(&RequireMainDatabase())),
      FPrpUdi(std::make_unique<TQuery>(&RequireMainDatabase()))
{
    setObjectName(QStringLiteral("DoctorsForm"));
    setWindowTitle(QStringLiteral("Персонал и штатное расписание работы"));
    // The editor forms work on these two queries, which fetch one record by :UdiNo from a single
    // table, rather than on FPos and FPrp, whose statements are joins. SetUpdateTable names the
    // table and the key column.
    FPosUdi->SetSql(QStringLiteral("Select * From POSITIONS Where POS_NO= :UdiNo"));
    FPosUdi->SetUpdateTable(QStringLiteral("POSITIONS"), QStringLiteral("POS_NO"));
    FPrpUdi->SetSql(QStringLiteral("Select * From POSPER Where PRP_NO= :UdiNo"));
    FPrpUdi->SetUpdateTable(QStringLiteral("POSPER"), QStringLiteral("PRP_NO"));

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(2, 2, 2, 2);
    auto* searchBar = new QHBoxLayout;
    SearchE = new QLineEdit(this);
    SearchE->setObjectName(QStringLiteral("SearchE"));
    ModeCB = new QComboBox(this);
    ModeCB->setObjectName(QStringLiteral("ModeCB"));
    // StaffState and ScheduleState cast the index of the chosen entry to TStaffSearch, so the
    // entries must keep this order: sorting them or putting one in front would change the meaning
    // of the modes.
    ModeCB->addItems(StaffSearchCaptions());
    FromStartCB = new QCheckBox(QStringLiteral("Поиск от начала"), this);
    FromStartCB->setObjectName(QStringLiteral("FromStartCB"));
    FromStartCB->setToolTip(QStringLiteral("Искать по началу слова"));
    FromStartCB->setChecked(true);
    RefreshBtn = Button(this, "RefreshBtn", QStringLiteral("Обновить"),
                        QStringLiteral("Обновить список   F10"));
    searchBar->addWidget(SearchE, 1);
    searchBar->addWidget(ModeCB);
    searchBar->addWidget(FromStartCB);
    searchBar->addWidget(RefreshBtn);
    layout->addLayout(searchBar);

    AttachPanel = new QWidget(this);
    AttachPanel->setObjectName(QStringLiteral("AttachPanel"));
    auto* body = new QHBoxLayout;
    auto* strip = new QVBoxLayout(AttachPanel);
    strip->setContentsMargins(0, 0, 0, 0);
    body->addWidget(AttachPanel);
    PageControl = new QTabWidget(this);
    PageControl->setObjectName(QStringLiteral("PageControl"));
    PageControl->setTabPosition(QTabWidget::South);
    body->addWidget(PageControl, 1);
    layout->addLayout(body, 1);

    SchedulePage = new QWidget(PageControl);
    SchedulePage->setObjectName(QStringLiteral("SchedulePage"));
    StaffPage = new QWidget(PageControl);
    StaffPage->setObjectName(QStringLiteral("StaffPage"));
    PageControl->addTab(SchedulePage, QStringLiteral("Штатное расписание"));
    PageControl->addTab(StaffPage, QStringLiteral("Персонал"));
    // The order matters: the staff page creates ColorCB, and the schedule page puts it into its
    // layout and hands it to its grid. The other way round the schedule page would use a pointer
    // that is not set yet.
    BuildStaffPage();
    BuildSchedulePage();

    auto* attach = Button(AttachPanel, "AttachBtn", QStringLiteral("Прикрепить"),
                          QStringLiteral("Прикрепить выделенные позиции штатного расписания к "
                                         "подразделению, выделенному в навигаторе"));
    auto* detach = Button(AttachPanel, "DetachBtn", QStringLiteral("Открепить"),
                          QStringLiteral("Открепить выделенные позиции от подразделения"));
    strip->addWidget(attach);
    strip->addWidget(detach);
    strip->addStretch();
    connect(attach, &QPushButton::clicked, this, &TDocsForm::AttachPosts);
    connect(detach, &QPushButton::clicked, this, &TDocsForm::DetachPosts);

    // Connected only now, after the controls have their first values: filling ModeCB and ticking
    // FromStartCB above also emit these signals, and would have started a refresh before the pages
    // existed.
    connect(SearchE, &QLineEdit::textChanged, this, &TDocsForm::InitRefreshAll);
    connect(ModeCB, &QComboBox::currentIndexChanged, this, &TDocsForm::InitRefreshAll);
    connect(FromStartCB, &QCheckBox::toggled, this, &TDocsForm::InitRefreshAll);
    connect(RefreshBtn, &QPushButton::clicked, this, &TDocsForm::InitRefreshAll);
    connect(PageControl, &QTabWidget::currentChanged, this, &TDocsForm::PageChanged);
    // The first page added, the schedule, became current by itself; this switches to the staff
    // page, and so also runs PageChanged.
    PageControl->setCurrentWidget(StaffPage);
    AttachPanel->setVisible(false);
    // The captions count the rows whoever changes a list: a refresh, an insert, a delete.
    const auto counted = [this](TQuery* list, QLabel* label, const QString& caption) {
        // The lambda outlives the constructor, so it copies the two pointers and the caption. The
        // label is the context object of the connections, which therefore end when the label is
        // deleted. A closed list counts as 0.
        const auto show = [list, label, caption] {
            label->setText(caption + QString::number(list->Active() ? list->RecordCount() : 0));
        };
        connect(list, &TQuery::Opened, label, show);
        connect(list, &TQuery::RowInserted, label, show);
        connect(list, &TQuery::RowRemoved, label, show);
    };
    counted(&TabQuery(), DocsL, QStringLiteral("Персонал - "));
    counted(FPli.get(), PliL, QStringLiteral("Зарплатные группы - "));
    counted(FPos.get(), PosL, QStringLiteral("Должности - "));
    counted(FPrp.get(), PrpL, QStringLiteral("Штатное расписание - "));
    ApplyRights();
}

// The queries and FDM are members, so they are destroyed before ~QWidget deletes the child grids
// and labels. Code that runs while the children are being deleted must not touch the queries.
TDocsForm::~TDocsForm() = default;

TQuery& TDocsForm::TabQuery()
{
    return FDM->TabQuery();
}

// Puts the salary groups with their filters on the left and the members on the right. For each
// grid the order is the same: create it, give it its model and columns with SetupStaffGrid, then
// fit columns by field name and add actions.
void TDocsForm::BuildStaffPage()
{
    auto* layout = new QHBoxLayout(StaffPage);
    auto* split = new QSplitter(StaffPage);
    layout->addWidget(split);

    // Salary groups and filters.
    auto* left = new QWidget(split);
    auto* ll = new QVBoxLayout(left);
    PliL = new QLabel(QStringLiteral("Зарплатные группы"), left);
    PliL->setObjectName(QStringLiteral("PliL"));
    ll->addWidget(PliL);
    auto* pliBar = new QHBoxLayout;
    PliInsBtn = Button(left, "PliInsBtn", QStringLiteral("+"), QStringLiteral("Новый список"));
    PliUpdBtn = Button(left, "PliUpdBtn", QStringLiteral("..."), QStringLiteral("Изменить"));
    PliDelBtn = Button(left, "PliDelBtn", QStringLiteral("-"), QStringLiteral("Удалить список"));
    pliBar->addWidget(PliInsBtn);
    pliBar->addWidget(PliUpdBtn);
    pliBar->addWidget(PliDelBtn);
    pliBar->addStretch();
    ll->addLayout(pliBar);
    PliG = Grid(left, "PliG", true);
    // The filter and the group commands work with one current group, so the extended selection
    // that Grid sets is taken back here.
    PliG->setSelectionMode(QAbstractItemView::SingleSelection);
    ll->addWidget(PliG, 1);
    SetupStaffGrid(PliG, FPli.get(),
                   {{QStringLiteral("PLI_NAME"), QStringLiteral("Наименование")},
                    {QStringLiteral("PLI_CODE"), QStringLiteral("N")}},
                   nullptr);
    // The name fills what the code leaves (a stretched code would take it all).
    KeepColumnFitted(PliG, QStringLiteral("PLI_NAME"), 1);
    auto* filters = new QGroupBox(QStringLiteral("Фильтры"), left);
    auto* fl = new QVBoxLayout(filters);
    OnlyVisCB = new QCheckBox(QStringLiteral("Только ведущие прием"), filters);
    OnlyVisCB->setObjectName(QStringLiteral("OnlyVisCB"));
    ByGroupCB = new QCheckBox(QStringLiteral("По зарплатной группе"), filters);
    ByGroupCB->setObjectName(QStringLiteral("ByGroupCB"));
    ByGroupCB->setToolTip(QStringLiteral("Показывать клиентов по выделенному списку"));
    fl->addWidget(OnlyVisCB);
    fl->addWidget(ByGroupCB);
    ll->addWidget(filters);
    AddGridAction(PliG, "", QStringLiteral("&Добавить"), QKeySequence(Qt::Key_Insert),
                  [this] { NewGroup(); });
    AddGridAction(PliG, "", QStringLiteral("&Изменить"), QKeySequence(Qt::Key_Return),
                  [this] { EditGroup(); });
    AddGridAction(PliG, "", QStringLiteral("&Удалить"), QKeySequence(Qt::Key_Delete),
                  [this] { DeleteGroup(); });
    // Takes the actions PliG has at this moment, so this line must stay after the three above; an
    // action added to PliG later has to be put into WriteActions by hand.
    WriteActions << PliG->actions();
    connect(PliInsBtn, &QPushButton::clicked, this, &TDocsForm::NewGroup);
    connect(PliUpdBtn, &QPushButton::clicked, this, &TDocsForm::EditGroup);
    connect(PliDelBtn, &QPushButton::clicked, this, &TDocsForm::DeleteGroup);
    connect(PliG, &QTableView::doubleClicked, this, &TDocsForm::EditGroup);
    // A click on a group shows its members: ticking the box emits toggled, which reopens the staff
    // list. If the box is already ticked nothing happens here, and a change of group reaches the
    // list through CurrentChanged below.
    connect(PliG, &QTableView::clicked, this, [this] {
        if (!ByGroupCB->isChecked())
            ByGroupCB->setChecked(true);
    });
    // While FStaffStale is set the list is going to be reopened anyway or the groups are just
    // being read, so the moves of the current row are ignored. InitRefreshPlis sets the flag for
    // this purpose.
    connect(FPli.get(), &TQuery::CurrentChanged, this, [this] {
        if (!FStaffStale)
            InitRefreshDocs();
    });
    connect(OnlyVisCB, &QCheckBox::toggled, this, &TDocsForm::InitRefreshDocs);
    connect(ByGroupCB, &QCheckBox::toggled, this, &TDocsForm::InitRefreshDocs);

    // Staff members.
    auto* right = new QWidget(split);
    auto* rl = new QVBoxLayout(right);
    auto* bar = new QHBoxLayout;
    DocsL = new QLabel(QStringLiteral("Персонал"), right);
    DocsL->setObjectName(QStringLiteral("DocsL"));
    InsBtn = Button(right, "InsBtn", QStringLiteral("Добавить"),
                    QStringLiteral("Вставить нового сотрудника"));
    UpdBtn = Button(right, "UpdBtn", QStringLiteral("Изменить"),
                    QStringLiteral("Открыть карту сотрудника для редактирования"));
    DelBtn =
        Button(right, "DelBtn", QStringLiteral("Удалить"), QStringLiteral("Удалить сотрудника"));
    bar->addWidget(DocsL, 1);
    bar->addWidget(InsBtn);
    bar->addWidget(UpdBtn);
    bar->addWidget(DelBtn);
    rl->addLayout(bar);
    DocG = Grid(right, "DocG", true);
    rl->addWidget(DocG, 1);
    split->addWidget(left);
    split->addWidget(right);
    split->setStretchFactor(1, 4);

    // The colour box sits on the schedule tab and governs both grids.
    ColorCB = new QCheckBox(QStringLiteral("Выделять цветом"), this);
    ColorCB->setObjectName(QStringLiteral("ColorCB"));
    ColorCB->setToolTip(QStringLiteral("Выделять цветом подразделения"));
    ColorCB->setChecked(true);
    SetupStaffGrid(DocG, &FDM->TabQuery(), StaffColumns, ColorCB);
    DocG->horizontalHeader()->setStretchLastSection(true);
    // The positions, divisions, dates and phones show whole; the names take what the grid leaves,
    // and never less than they need (the list scrolls sideways rather than cut a name).
    KeepColumnsSizedAndFitted(DocG, QStringLiteral("PER_FULL_NAME"), 8, StaffColumnMaximum);

    QWidget* m = DocG;
    // These three are kept as members rather than in WriteActions because ApplyRights handles them
    // one by one: the edit action stays enabled for a user who may only read, under another text.
    InsAction = AddGridAction(m, "", QStringLiteral("&Добавить"), QKeySequence(Qt::Key_Insert),
                              [this] { NewDoc(); });
    UpdAction = AddGridAction(m, "", QStringLiteral("&Изменить"), QKeySequence(Qt::Key_Return),
                              [this] { EditDoc(); });
    DelAction = AddGridAction(m, "", QStringLiteral("&Удалить"), QKeySequence(Qt::Key_Delete),
                              [this] { DeleteDoc(); });
    AddGridSeparator(m);
    WriteActions << AddGridAction(m, "", QStringLiteral("Включить в зарплатную группу"),
                                  QKeySequence(Qt::CTRL | Qt::Key_Insert),
                                  [this] { IncludeInGroup(); });
    WriteActions << AddGridAction(m, "", QStringLiteral("Исключить из зарплатной группы"),
                                  QKeySequence(Qt::CTRL | Qt::Key_Delete),
                                  [this] { ExcludeFromGroup(); });
    const struct
    {
        const char* Field;
        QString On;
        QString Off;
    } flags[] = {
        {"PER_INCL_STAT", QStringLiteral("Включить в статистику по специалистам"),
         QStringLiteral("Исключить из статистики по специалистам")},
        {"PER_INCL_STAR", QStringLiteral("Включить в статистику по регистраторам"),
         QStringLiteral("Исключить из статистики по регистраторам")},
        {"PER_INCL_VIS", QStringLiteral("Включить признак \"Ведет прием\""),
         QStringLiteral("Отключить признак \"Ведет прием\"")},
    };
    for (const auto& f : flags) {
        AddGridSeparator(m);
        // The actions fire long after this loop and the local array are gone, so each lambda holds
        // its own copy of the field name. Every flag gets a pair of actions, one that writes 1 and
        // one that writes 0.
        const QString field = QLatin1String(f.Field);
        WriteActions << AddGridAction(m, "", f.On, {}, [this, field] { SetFlag(field, 1); });
        WriteActions << AddGridAction(m, "", f.Off, {}, [this, field] { SetFlag(field, 0); });
    }
    AddGridSeparator(m);
    AddGridAction(m, "", QStringLiteral("&Печать списка"), QKeySequence(Qt::Key_F9),
                  [this] { PrintList(); });
    AddGridAction(m, "", QStringLiteral("Экспорт в текстовый файл"), QKeySequence(Qt::Key_F5),
                  [this] { ExportList(); });
    AddGridSeparator(m);
    // The menu's own action is added to the grid, which makes it a submenu of the right-click
    // menu. Only the entry inside goes into WriteActions, so for a read-only user the submenu
    // still opens with its entry disabled.
    auto* service = new QMenu(QStringLiteral("Служебные функции"), this);
    QAction* clear = service->addAction(QStringLiteral("Очистить фотографию..."));
    connect(clear, &QAction::triggered, this, &TDocsForm::ClearPhoto);
    WriteActions << clear;
    m->addAction(service->menuAction());

    connect(InsBtn, &QPushButton::clicked, this, &TDocsForm::NewDoc);
    connect(UpdBtn, &QPushButton::clicked, this, &TDocsForm::EditDoc);
    connect(DelBtn, &QPushButton::clicked, this, &TDocsForm::DeleteDoc);
    connect(DocG, &QTableView::doubleClicked, this, &TDocsForm::EditDoc);
    // A title without a sort clause leaves the order as it is. Otherwise FDocDir carries the
    // direction from click to click, and the result is stored in FDocSort, so that later refreshes
    // by search or filter keep the chosen order.
    connect(DocG->horizontalHeader(), &QHeaderView::sectionClicked, this, [this](int logical) {
        QString clause = StaffSortClause(GridFieldAt(DocG, &TabQuery(), logical));
        if (clause.isEmpty())
            return;
        ToggleSortOrder(clause, FDocDir);
        FDocSort = clause;
        InitRefreshDocs();
    });
    // The hook is looked up at each signal, not when connecting, so it may be set after the window
    // was made. The test is needed because calling an empty std::function throws.
    connect(&FDM->TabQuery(), &TQuery::CurrentChanged, this, [] {
        if (auto& hook = CurrentMemberChangedHook())
            hook();
    });
}

// Puts the schedule's posts on the left and the catalogue of positions on the right. The commands
// between them cross over: including reads the selection of PosG and adds posts, excluding reads
// the selection of PrpG and deletes posts, whichever grid or button started them.
void TDocsForm::BuildSchedulePage()
{
    auto* layout = new QVBoxLayout(SchedulePage);
    auto* split = new QSplitter(SchedulePage);
    layout->addWidget(split, 1);

    auto* left = new QWidget(split);
    auto* ll = new QVBoxLayout(left);
    auto* bar = new TFlowLayout; // the bars wrap beside the navigator
    PrpL = new QLabel(QStringLiteral("Штатное расписание"), left);
    PrpL->setObjectName(QStringLiteral("PrpL"));
    auto* edit = Button(left, "PrpUpdBtn", QStringLiteral("Изменить"),
                        QStringLiteral("Редактировать позицию штатного расписания"));
    auto* remember = Button(left, "RememberBtn", QStringLiteral("Запомнить"),
                            QStringLiteral("Запомнить выделенную должность для прикрепления к "
                                           "подразделению"));
    auto* paste = Button(left, "PasteBtn", QStringLiteral("Вставить"),
                         QStringLiteral("Вставить выделенные услуги в группу"));
    auto* print = Button(left, "PrintBtn", QStringLiteral("Печать"), QString());
    bar->addWidget(PrpL);
    for (QWidget* w : std::initializer_list<QWidget*>{edit, remember, paste, print})
        bar->addWidget(w);
    ll->addLayout(bar);
    PrpG = Grid(left, "PrpG", false);
    ll->addWidget(PrpG, 1);
    split->addWidget(left);

    auto* right = new QWidget(split);
    auto* rl = new QVBoxLayout(right);
    auto* pbar = new TFlowLayout;
    PosL = new QLabel(QStringLiteral("Должности"), right);
    PosL->setObjectName(QStringLiteral("PosL"));
    auto* include = Button(right, "IncludeBtn", QStringLiteral("<<"),
                           QStringLiteral("Включить выделенные позиции в штатное расписание"));
    auto* exclude = Button(right, "ExcludeBtn", QStringLiteral(">>"),
                           QStringLiteral("Исключить выделенные позиции из штатного расписания"));
    auto* posIns =
        Button(right, "PosInsBtn", QStringLiteral("+"), QStringLiteral("Добавить новую должность"));
    auto* posUpd = Button(right, "PosUpdBtn", QStringLiteral("..."), QStringLiteral("Изменить"));
    auto* posDel = Button(right, "PosDelBtn", QStringLiteral("-"), QStringLiteral("Удалить"));
    pbar->addWidget(include);
    pbar->addWidget(exclude);
    pbar->addWidget(PosL);
    pbar->addWidget(posIns);
    pbar->addWidget(posUpd);
    pbar->addWidget(posDel);
    rl->addLayout(pbar);
    PosG = Grid(right, "PosG", true);
    rl->addWidget(PosG, 1);
    split->addWidget(right);
    // The schedule, with its divisions and specialists, takes the larger part.
    split->setStretchFactor(0, 3);
    split->setStretchFactor(1, 2);
    layout->addWidget(ColorCB);

    SetupStaffGrid(PrpG, FPrp.get(),
                   {{QStringLiteral("PRP_CODE"), QStringLiteral("Код")},
                    {QStringLiteral("POS_NAME"), QStringLiteral("Должность")},
                    {QStringLiteral("DIV_NAME"), QStringLiteral("Подразд")},
                    {QStringLiteral("CAB_CODE"), QStringLiteral("Каб")},
                    {QStringLiteral("PER_FULL_NAME"), QStringLiteral("Специалист")},
                    {QStringLiteral("PER_STAFF_CODE"), QStringLiteral("Таб #")},
                    {QStringLiteral("PRP_NOTE"), QStringLiteral("Комментарий")},
                    {QStringLiteral("PRP_NO"), QStringLiteral("ID")}},
                   ColorCB);
    SetupStaffGrid(PosG, FPos.get(),
                   {{QStringLiteral("POS_CODE"), QStringLiteral("Код")},
                    {QStringLiteral("POS_NAME"), QStringLiteral("Наименование")},
                    {QStringLiteral("POS_SALARY"), QStringLiteral("Оклад")},
                    {QStringLiteral("ARM_NAME"), QStringLiteral("АРМ")}},
                   nullptr);
    // The schedule's "ID" lies past the fitted columns and stretches; the positions' last column
    // is one of the fitted ones, and stretched it would take the name's room.
    PrpG->horizontalHeader()->setStretchLastSection(true);
    // The divisions and the specialists show whole beside the positions.
    KeepColumnsSizedAndFitted(PrpG, QStringLiteral("POS_NAME"), 6, StaffColumnMaximum);
    KeepColumnFitted(PosG, QStringLiteral("POS_NAME"), 3, FitAtLeastContent);

    WriteActions << AddGridAction(PosG, "", QStringLiteral("&Добавить"),
                                  QKeySequence(Qt::Key_Insert), [this] { NewPosition(); });
    AddGridAction(PosG, "", QStringLiteral("&Изменить"), QKeySequence(Qt::Key_Return),
                  [this] { EditPosition(); });
    WriteActions << AddGridAction(PosG, "", QStringLiteral("&Удалить"),
                                  QKeySequence(Qt::Key_Delete), [this] { DeletePosition(); });
    AddGridSeparator(PosG);
    WriteActions << AddGridAction(
        PosG, "", QStringLiteral("&Включить выделенные позиции в штатное расписание"),
        QKeySequence(Qt::CTRL | Qt::Key_Insert), [this] { IncludePositions(); });
    WriteActions << AddGridAction(
        PosG, "", QStringLiteral("И&сключить выделенные позиции из штатного расписания"),
        QKeySequence(Qt::CTRL | Qt::Key_Delete), [this] { ExcludePosts(); });
    // Insert in the schedule grid adds the positions selected in the other grid, PosG; a post is
    // not typed in by hand but made from a position.
    WriteActions << AddGridAction(PrpG, "", QStringLiteral("&Добавить"),
                                  QKeySequence(Qt::Key_Insert), [this] { IncludePositions(); });
    AddGridAction(PrpG, "", QStringLiteral("&Изменить"), QKeySequence(Qt::Key_Return),
                  [this] { EditPost(); });
    WriteActions << AddGridAction(PrpG, "", QStringLiteral("&Удалить"),
                                  QKeySequence(Qt::Key_Delete), [this] { ExcludePosts(); });
    AddGridSeparator(PrpG);
    WriteActions << AddGridAction(PrpG, "", QStringLiteral("&Прикрепить к подразделению"), {},
                                  [this] { AttachPosts(); });
    // last() is the attach action added just above, so nothing may be appended to WriteActions
    // between the two statements.
    WriteActions.last()->setToolTip(QStringLiteral(
        "Прикрепить позиции штатного расписания к выбранному в навигаторе подразделению"));
    WriteActions << AddGridAction(PrpG, "", QStringLiteral("&Открепить от подразделения"), {},
                                  [this] { DetachPosts(); });
    AddGridSeparator(PrpG);
    // The report is built only after a file name was chosen; a cancelled dialog gives an empty
    // name and ends the command. The action only reads, so it is not among WriteActions.
    AddGridAction(PrpG, "", QStringLiteral("Экспорт в текстовый файл"), QKeySequence(Qt::Key_F5),
                  [this] {
                      const QString file = Dialogs().SaveFileName(
                          QStringLiteral("Экспорт"), QString(), QStringLiteral("Text (*.txt)"));
                      if (!file.isEmpty())
                          ScheduleReport().SaveAs(file);
                  });

    connect(edit, &QPushButton::clicked, this, &TDocsForm::EditPost);
    connect(remember, &QPushButton::clicked, this, &TDocsForm::RememberPost);
    connect(paste, &QPushButton::clicked, this, &TDocsForm::PastePost);
    connect(print, &QPushButton::clicked, this, &TDocsForm::PrintSchedule);
    connect(include, &QPushButton::clicked, this, &TDocsForm::IncludePositions);
    connect(exclude, &QPushButton::clicked, this, &TDocsForm::ExcludePosts);
    connect(posIns, &QPushButton::clicked, this, &TDocsForm::NewPosition);
    connect(posUpd, &QPushButton::clicked, this, &TDocsForm::EditPosition);
    connect(posDel, &QPushButton::clicked, this, &TDocsForm::DeletePosition);
    connect(PrpG, &QTableView::doubleClicked, this, &TDocsForm::EditPost);
    connect(PosG, &QTableView::doubleClicked, this, &TDocsForm::EditPosition);
    // Works like the title click of the staff list, with a direction and a clause of its own, so
    // sorting the positions does not disturb the order of the schedule or the staff.
    connect(PosG->horizontalHeader(), &QHeaderView::sectionClicked, this, [this](int logical) {
        QString clause = PositionsSortClause(GridFieldAt(PosG, FPos.get(), logical));
        if (clause.isEmpty())
            return;
        ToggleSortOrder(clause, FPosDir);
        FPosSort = clause;
        InitRefreshPoss();
    });
    connect(PrpG->horizontalHeader(), &QHeaderView::sectionClicked, this, [this](int logical) {
        QString clause = ScheduleSortClause(GridFieldAt(PrpG, FPrp.get(), logical));
        if (clause.isEmpty())
            return;
        ToggleSortOrder(clause, FPrpDir);
        FPrpSort = clause;
        InitRefreshPrps();
    });
}

// Called at the end of the constructor, at each show and at each activation of the window, so a
// change of rights takes effect without reopening it. It can run any number of times, because
// every state is set from scratch and not toggled.
void TDocsForm::ApplyRights()
{
    const bool readOnly = StaffReadOnly();
    InsAction->setEnabled(!readOnly);
    UpdAction->setText(readOnly ? QStringLiteral("&Просмотреть") : QStringLiteral("&Изменить"));
    DelAction->setEnabled(!readOnly);
    InsBtn->setEnabled(!readOnly);
    DelBtn->setEnabled(!readOnly);
    for (QAction* a : WriteActions)
        a->setEnabled(!readOnly);
    for (QPushButton* b : {PliInsBtn, PliDelBtn})
        b->setEnabled(!readOnly);
    // The tab is hidden, not removed, so SchedulePage keeps its index and its lists. If it is the
    // current tab when hidden, QTabWidget moves to the other one and PageChanged follows.
    PageControl->setTabVisible(PageControl->indexOf(SchedulePage),
                               HasUserFunction(StaffScheduleRight));
}

// The lists are loaded at the first show only; FShown keeps later shows, for instance after
// minimising, from running the queries again. The rights are applied before loading.
void TDocsForm::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    ApplyRights();
    if (!FShown) {
        FShown = true;
        InitRefreshAll();
    }
}

void TDocsForm::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    // ActivationChange comes both when the window gains and when it loses activation;
    // isActiveWindow lets only the gain through.
    if (event->type() == QEvent::ActivationChange && isActiveWindow()) {
        ApplyRights();
        ShowNavigatorWhenHidden();
    }
}

void TDocsForm::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_F10) {
        InitRefreshDocs();
        return;
    }
    // Keys such as the arrows or Shift carry no text, so the test must come before at(0). The key
    // still goes on to QWidget afterwards, unlike F10 above, which ends here.
    if (!event->text().isEmpty())
        KeyWordTyped(event->text().at(0), QStringLiteral("zorq"));
    QWidget::keyPressEvent(event);
}

// Reopens lists only for the visible tab and only if they are stale. Typing in the search box on
// the staff tab, for example, marks both tabs but queries the groups and members alone; the
// schedule and positions wait until their tab is chosen. Switching back and forth without a change
// costs no query.
void TDocsForm::PageChanged(int)
{
    const bool schedule = PageControl->currentWidget() == SchedulePage;
    AttachPanel->setVisible(schedule);
    if (schedule && FScheduleStale) {
        InitRefreshPrps();
        InitRefreshPoss();
    } else if (!schedule && FStaffStale) {
        // The groups come first because StaffState takes the current group's key from FPli, and
        // the staff statement must see the key from the fresh list.
        InitRefreshPlis();
        InitRefreshDocs();
    }
}

// The entry point for anything that concerns both tabs: the search text, its mode, the box beside
// it and the refresh button. Both flags must be set before PageChanged, which does nothing for a
// tab that is not stale.
void TDocsForm::InitRefreshAll()
{
    FStaffStale = true;
    FScheduleStale = true;
    PageChanged(PageControl->currentIndex());
}

// A database error is shown to the user and ends here, so the refresh methods go on to their
// captions and flags. Exceptions of other types pass through to the caller.
void TDocsForm::Reopen(TQuery& query, const TStaffSql& sql, const QString& keyField)
{
    try {
        ReopenStatement(query, sql.Text, sql.Params, keyField);
    } catch (const EDatabaseError& e) {
        ShowError(e.Message);
    }
}

// Takes a snapshot of everything the staff statement depends on, so BuildStaffListSql needs no
// access to widgets. A new filter needs a field in the state, a line here, and a signal that leads
// to InitRefreshDocs.
TStaffListState TDocsForm::StaffState() const
{
    TStaffListState s;
    s.SearchText = SearchE->text();
    // An index of -1, a combo box without a choice, is treated as the search by name.
    s.Mode = TStaffSearch(qMax(0, ModeCB->currentIndex()));
    s.FromStart = FromStartCB->isChecked();
    s.ByGroup = ByGroupCB->isChecked();
    s.GroupNo = CurrentRowKey(*FPli, QStringLiteral("PLI_NO"));
    s.OnlyReceiving = OnlyVisCB->isChecked();
    s.Div = MainDivFilter(QStringLiteral("PRP_DIV_NO"));
    s.Sort = FDocSort;
    return s;
}

// The schedule shares the search bar and the navigator's division with the staff list, but the
// salary group and the "receiving" box do not narrow it.
TScheduleState TDocsForm::ScheduleState() const
{
    TScheduleState s;
    s.SearchText = SearchE->text();
    s.Mode = TStaffSearch(qMax(0, ModeCB->currentIndex()));
    s.FromStart = FromStartCB->isChecked();
    s.Div = MainDivFilter(QStringLiteral("PRP_DIV_NO"));
    s.Sort = FPrpSort;
    return s;
}

void TDocsForm::InitRefreshDocs()
{
    // The replacement below relies on "POS_NAME" plus a line break occurring at the end of the
    // select list. A member with PER_INCL_STAT = 1 gets "+" in CALC_INC_STAT; for 0 or NULL the
    // case has no else and gives NULL, an empty cell.
    TStaffSql sql = BuildStaffListSql(StaffState());
    // The three marks of the flags, "+" for 1.
    sql.Text.replace(QStringLiteral("POS_NAME\n"),
                     QStringLiteral("POS_NAME,\n       case when PER_INCL_STAT = 1 then '+' end as "
                                    "CALC_INC_STAT,\n       case when PER_INCL_STAR = 1 then '+' "
                                    "end as CALC_INC_STAR,\n       case when PER_INCL_VIS = 1 then "
                                    "'+' end as CALC_INC_VIS\n"));
    Reopen(TabQuery(), sql, QStringLiteral("PER_NO"));
    // The statement gives one row per post, so the number counts rows: a member with two posts
    // adds 2.
    DocsL->setText(QStringLiteral("Персонал - ") + QString::number(TabQuery().RecordCount()));
    // Cleared only after the query was reopened, so the signals it sends meanwhile still find the
    // list marked as stale.
    FStaffStale = false;
}

// Reads the groups with the staff list's reaction switched off, then puts the flag back as it was
// instead of clearing it: if the staff list was waiting for a refresh before, it still is, and
// PageChanged's next call does it.
void TDocsForm::InitRefreshPlis()
{
    // The staff list follows the current group, but not while the groups are read again.
    const bool stale = FStaffStale;
    FStaffStale = true;
    Reopen(*FPli,
           {QStringLiteral("select * from PERLISTS where (PLI_TYPE = 1) order by ") + FPliSort, {}},
           QStringLiteral("PLI_NO"));
    PliL->setText(QStringLiteral("Зарплатные группы - ") + QString::number(FPli->RecordCount()));
    FStaffStale = stale;
}

void TDocsForm::InitRefreshPoss()
{
    // The builder uses the text only in the modes by name and by code, so a PIN typed for the
    // staff list does not empty the positions.
    Reopen(
        *FPos,
        BuildPositionsSql(SearchE->text(), TStaffSearch(qMax(0, ModeCB->currentIndex())), FPosSort),
        QStringLiteral("POS_NO"));
    PosL->setText(QStringLiteral("Должности - ") + QString::number(FPos->RecordCount()));
}

// Also called directly by the commands that change posts. It clears the stale flag for the whole
// tab, so PageChanged, which tests the flag once, must go on to the positions itself.
void TDocsForm::InitRefreshPrps()
{
    Reopen(*FPrp, BuildScheduleSql(ScheduleState()), QStringLiteral("PRP_NO"));
    PrpL->setText(QStringLiteral("Штатное расписание - ") + QString::number(FPrp->RecordCount()));
    FScheduleStale = false;
}

// --- staff members -------------------------------------------------------------------------------

bool TDocsForm::NewDoc()
{
    // The right is checked before the reminder, so a user who may not write is not asked a
    // question whose answer would not count.
    if (StaffWriteRefused())
        return false;
    if (!AskYesNo(QStringLiteral("НАПОМИНАНИЕ: Перед добавлением НОВОЙ ПЕРСОНЫ рекомендуем "
                                 "предварительно проверить, что такой ПЕРСОНЫ еще нет в базе "
                                 "данных. Продолжить работу? ")))
        return false;
    return FDM->InsertSpecialist();
}

bool TDocsForm::EditDoc()
{
    // Without a current member, as in an empty list, Return or a double click starts a new
    // member's card instead of doing nothing.
    if (FDM->CurrentKey() == 0)
        return FDM->InsertSpecialist();
    return FDM->UpdateSpecialist();
}

bool TDocsForm::DeleteDoc()
{
    return FDM->DeleteSpecialist();
}

bool TDocsForm::IncludeInGroup()
{
    return MoveSelectedToGroup(true);
}

bool TDocsForm::ExcludeFromGroup()
{
    return MoveSelectedToGroup(false);
}

// Serves both directions: including stores the key of the current group, excluding stores 0 as the
// group. It stops with false if the user may not write, if no group is current or if the question
// is not confirmed.
bool TDocsForm::MoveSelectedToGroup(bool include)
{
    if (StaffWriteRefused())
        return false;
    const double group = CurrentRowKey(*FPli, QStringLiteral("PLI_NO"));
    if (group == 0)
        return false;
    // The keys are collected first and stored in one call afterwards, so the selection is not read
    // from a list that is being changed.
    QList<double> members;
    const QString name = FPli->FieldByName(QStringLiteral("PLI_NAME")).AsString();
    const QString question =
        include ? QStringLiteral("Включить выделенных специалистов в зарплатную группу <")
                : QStringLiteral("Исключить выделенных специалистов из зарплатной группы <");
    if (!ForEachSelectedRow(TabQuery(), DocG, QStringLiteral("PER_NO"),
                            question + name + QStringLiteral("> ?"),
                            [&](const TField& key) { members << key.AsFloat(); }))
        return false;
    const bool done = SetSpecialistsGroup(members, include ? group : 0);
    // Either branch reopens the staff list once. Ticking the box emits toggled, which calls
    // InitRefreshDocs, and so the list ends up showing the group just worked on; calling it here
    // as well would run the query twice.
    if (ByGroupCB->isChecked())
        InitRefreshDocs();
    else
        ByGroupCB->setChecked(true);
    return done;
}

// Works on the current member, not on all selected rows. The list is read again only if the flag
// was stored, so that its "+" mark follows the new value.
bool TDocsForm::SetFlag(const QString& field, int value)
{
    if (!SetSpecialistFlag(field, FDM->CurrentKey(), value))
        return false;
    InitRefreshDocs();
    return true;
}

bool TDocsForm::ClearPhoto()
{
    return ClearSpecialistPhoto(FDM->CurrentKey());
}

// A key of 0 means that nothing was added, for instance after a cancelled form. Otherwise the
// groups are read again, which puts the new one at its place in the sort order.
bool TDocsForm::NewGroup()
{
    const double key = InsertSalaryGroup(FPli.get());
    if (key != 0)
        InitRefreshPlis();
    return key != 0;
}

bool TDocsForm::EditGroup()
{
    return UpdateSalaryGroup(CurrentRowKey(*FPli, QStringLiteral("PLI_NO")), FPli.get());
}

bool TDocsForm::DeleteGroup()
{
    const bool done = DeleteSalaryGroup(CurrentRowKey(*FPli, QStringLiteral("PLI_NO")), FPli.get());
    // The group that was current is gone, so a staff list filtered by it has to be read with the
    // key of the group that is current now.
    if (done)
        InitRefreshDocs();
    return done;
}

// A given file name is used as it is, without a dialog; with an empty one the user is asked.
// Returns false if he cancels, otherwise the result of saving.
bool TDocsForm::ExportList(const QString& fileName)
{
    QString file = fileName;
    if (file.isEmpty())
        file = Dialogs().SaveFileName(QStringLiteral("Экспорт в текстовый файл"), QString(),
                                      QStringLiteral("Text (*.txt)"));
    if (file.isEmpty())
        return false;
    std::vector<TListColumn> columns;
    // The position of a field in the query serves as the column in the grid's model. The order is
    // that of StaffColumns, so moving columns on screen does not change the file. HasField passes
    // over a field the open statement lacks, such as the CALC_ fields before the first refresh.
    for (const auto& [field, title] : StaffColumns)
        if (TabQuery().HasField(field))
            columns.emplace_back(TabQuery().FindFieldIndex(field), title);
    return MakeListReport(DocG->model(), QStringLiteral("СПИСОК ПЕРСОНАЛА"), columns)
        .Build()
        .SaveAs(file);
}

void TDocsForm::PrintList()
{
    // The printed list has its own columns and order, independent of StaffColumns: the three flag
    // marks are left out, and the PIN follows the first phone.
    std::vector<TListColumn> columns;
    for (const auto& [field, title] :
         TGridColumns{{QStringLiteral("PER_FULL_NAME"), QStringLiteral("Имя")},
                      {QStringLiteral("POS_NAME"), QStringLiteral("Должность")},
                      {QStringLiteral("PER_BIRTH"), QStringLiteral("Дата рожд.")},
                      {QStringLiteral("PER_PHONE1"), QStringLiteral("Телефон 1")},
                      {QStringLiteral("PER_NO"), QStringLiteral("PIN")},
                      {QStringLiteral("DIV_NAME"), QStringLiteral("Подразделение")},
                      {QStringLiteral("PER_PHONE2"), QStringLiteral("Телефон 2")},
                      {QStringLiteral("CAB_CODE"), QStringLiteral("Кабинет")}})
        if (TabQuery().HasField(field))
            columns.emplace_back(TabQuery().FindFieldIndex(field), title);
    const QString org = SelectStr(QStringLiteral(
        "select ORG_NAME from PREFERENCES inner join ORGANIZATIONS on PRE_OUR_ORG_NO = ORG_NO"));
    TPageSetup page;
    page.Landscape().Margins(10);
    TReport report =
        MakeListReport(DocG->model(), QStringLiteral("СОТРУДНИКИ\n") + org, columns, page);
    // The header's filter lines under the title: the list prints unfiltered, so each filter keeps
    // its "-" and the dismissed are always left out.
    const double width = report.Width();
    TReportBand& filters = report.Title(10).Child(10);
    const QStringList labels{QStringLiteral("По службе:"), QStringLiteral("По кабинету:"),
                             QStringLiteral("По отделению:"), QStringLiteral("По подразделению:")};
    // The four labels share the width equally on the first line: at a width of 280 they start at
    // 0, 70, 140 and 210. The line about the dismissed goes below them, from 5 to 10.
    for (int i = 0; i < labels.size(); ++i)
        filters.Text(QRectF(width / 4 * i, 0, width / 4, 5), labels[i] + QStringLiteral(" -"))
            .Size(9);
    filters.Text(QRectF(0, 5, width, 5), QStringLiteral("Исключая уволенных")).Size(9);
    ShowReport(report.Build());
}

// --- staffing schedule ---------------------------------------------------------------------------

TReportDocument TDocsForm::ScheduleReport() const
{
    // The columns the grid shows, in its order, under its titles.
    std::vector<TListColumn> columns;
    const QHeaderView* header = PrpG->horizontalHeader();
    // Walks the columns as they stand on screen and translates each place into the model's column.
    // If the first column on screen is the model's column 5, visual 0 gives logical 5, and the
    // report prints column 5 first. Hidden fields of the statement, mostly keys, must be skipped
    // here because the model still contains them.
    for (int visual = 0; visual < header->count(); ++visual) {
        const int logical = header->logicalIndex(visual);
        if (!PrpG->isColumnHidden(logical))
            columns.emplace_back(logical,
                                 PrpG->model()->headerData(logical, Qt::Horizontal).toString());
    }
    return MakeListReport(PrpG->model(), QStringLiteral("ШТАТНОЕ РАСПИСАНИЕ"), columns).Build();
}

void TDocsForm::PrintSchedule()
{
    // The schedule as its grid shows it; its preview exports it to a text file as well.
    ShowReport(ScheduleReport());
}

// Makes one new post for each selected position. Nothing checks whether the position already has a
// post, so including it twice gives two posts, as a schedule with several places for one job
// needs.
bool TDocsForm::IncludePositions()
{
    if (StaffWriteRefused())
        return false;
    QList<double> positions;
    if (!ForEachSelectedRow(*FPos, PosG, QStringLiteral("POS_NO"),
                            QStringLiteral("Включить выделенные позиции в штатное расписание?"),
                            [&](const TField& key) { positions << key.AsFloat(); }))
        return false;
    // The code and salary are copied into the post, which then keeps its own values. Person,
    // division and cabinet are not given, so they have to be filled in by editing or attaching. As
    // the row comes from a select, a position deleted in the meantime adds nothing.
    const bool done = RunStaffTransaction([&] {
        TDatabase& db = RequireMainDatabase();
        for (double pos : positions)
            ExecSqlText(QStringLiteral("insert into POSPER (PRP_NO, PRP_CODE, PRP_POS_NO, "
                                       "PRP_SALARY)\nselect :PrpNo, POS_CODE, POS_NO, POS_SALARY "
                                       "from POSITIONS where POS_NO = :PosNo"),
                        {{QStringLiteral("PrpNo"),
                          double(db.NextSequenceValue(QStringLiteral("PRP_NO_SEQ")))},
                         {QStringLiteral("PosNo"), pos}});
    });
    // Runs even if the transaction failed, so the grid shows what the database holds and not what
    // was attempted.
    InitRefreshPrps();
    return done;
}

// Deletes posts, not positions: the catalogue on the right is unchanged. The row of a post also
// holds its person, division and cabinet, so these links disappear with it.
bool TDocsForm::ExcludePosts()
{
    if (StaffWriteRefused())
        return false;
    QList<double> posts;
    if (!ForEachSelectedRow(*FPrp, PrpG, QStringLiteral("PRP_NO"),
                            QStringLiteral("Исключить выделенные позиции из штатного расписания?"),
                            [&](const TField& key) { posts << key.AsFloat(); }))
        return false;
    const bool done = RunStaffTransaction([&] {
        for (double post : posts)
            ExecSqlText(QStringLiteral("delete from POSPER where PRP_NO = :No"),
                        {{QStringLiteral("No"), post}});
    });
    InitRefreshPrps();
    return done;
}

// The helper receives the table, its key and its division column by name, so the same code can
// serve other lists. The schedule is read again only if it reports success; a false result leaves
// grid and selection alone.
bool TDocsForm::AttachPosts()
{
    if (StaffWriteRefused())
        return false;
    if (!AttachToDivision(PrpG, *FPrp, QStringLiteral("POSPER"), QStringLiteral("PRP_NO"),
                          QStringLiteral("PRP_DIV_NO")))
        return false;
    InitRefreshPrps();
    return true;
}

bool TDocsForm::DetachPosts()
{
    if (StaffWriteRefused())
        return false;
    if (!DetachFromDivision(PrpG, *FPrp, QStringLiteral("POSPER"), QStringLiteral("PRP_NO"),
                            QStringLiteral("PRP_DIV_NO")))
        return false;
    InitRefreshPrps();
    return true;
}

// Keeps only the key of the current post, one at a time; remembering another replaces it, and with
// no current post the key is cleared to 0, which PastePost refuses.
void TDocsForm::RememberPost()
{
    FRemembered = CurrentRowKey(*FPrp, QStringLiteral("PRP_NO"));
}

// Moves the remembered post to the navigator's current division; it does not make a copy. The key
// stays remembered afterwards, so the same post can be moved on to a further division without
// being marked again.
bool TDocsForm::PastePost()
{
    if (FRemembered == 0 || StaffWriteRefused())
        return false;
    const bool done = RunStaffTransaction([this] {
        ExecSqlText(QStringLiteral("update POSPER set PRP_DIV_NO = :Div where PRP_NO = :No"),
                    {{QStringLiteral("Div"), NavigatorState().CurDivNo},
                     {QStringLiteral("No"), FRemembered}});
    });
    InitRefreshPrps();
    return done;
}

bool TDocsForm::EditPost()
{
    // The key is tested before the right, so a double click on an empty grid ends quietly.
    const double key = CurrentRowKey(*FPrp, QStringLiteral("PRP_NO"));
    if (key == 0 || StaffWriteRefused())
        return false;
    // The form is made by a function that UpdateViaFormKey calls when it needs it. The lambda may
    // hold the query by reference because FPrpUdi is a member and lives longer than the call.
    TQuery& udi = *FPrpUdi;
    return UpdateViaFormKey(
        udi, FPrp.get(), &RequireMainDatabase(), QStringLiteral("PRP_NO"),
        [&udi] { return std::unique_ptr<TEditorForm>(new TPrpForm(udi)); }, key);
}

bool TDocsForm::NewPosition()
{
    if (StaffWriteRefused())
        return false;
    TQuery& udi = *FPosUdi;
    // The new key comes from the sequence POS_NO_SEQ. The positions list is handed over along with
    // the record's query, so no refresh follows here.
    return InsertViaForm(
        udi, FPos.get(), QStringLiteral("POS_NO_SEQ"), QStringLiteral("POS_NO"),
        [&udi] { return std::unique_ptr<TEditorForm>(new TPosForm(udi, QString())); },
        &RequireMainDatabase());
}

bool TDocsForm::EditPosition()
{
    const double key = CurrentRowKey(*FPos, QStringLiteral("POS_NO"));
    if (key == 0 || StaffWriteRefused())
        return false;
    TQuery& udi = *FPosUdi;
    // The name is read from the list now and copied into the lambda, so the form gets the name as
    // it was when the command started.
    const QString name = FPos->FieldByName(QStringLiteral("POS_NAME")).AsString();
    const bool stored = UpdateViaFormKey(
        udi, FPos.get(), &RequireMainDatabase(), QStringLiteral("POS_NO"),
        [&udi, name] { return std::unique_ptr<TEditorForm>(new TPosForm(udi, name)); }, key);
    // The schedule takes POS_NAME from POSITIONS through its join, so a renamed position must show
    // there too. The posts' own code and salary are copies and do not follow the edit.
    if (stored)
        InitRefreshPrps();
    return stored;
}

// Goes from the cheapest refusal to the final one: no current position or no right, then posts
// that still use the position, then the user's answer. Only after all three is the row deleted, so
// nobody confirms a deletion that is bound to be refused.
bool TDocsForm::DeletePosition()
{
    const double key = CurrentRowKey(*FPos, QStringLiteral("POS_NO"));
    if (key == 0 || StaffWriteRefused())
        return false;
    // The check runs on a query of its own, which leaves the open list FPos and its current row as
    // they are; the name for the question below is read from that row.
    TQuery check(&RequireMainDatabase());
    if (!CheckNoRefsOr(check, QStringLiteral("POSPER"), {QStringLiteral("PRP_POS_NO")},
                       QStringLiteral("Удаление невозможно. На указанную ДОЛЖНОСТЬ ссылается "
                                      "ШТАТНОЕ РАСПИСАНИЕ"),
                       {key}))
        return false;
    if (!AskYesNo(QStringLiteral("Удалить должность <") +
                  FPos->FieldByName(QStringLiteral("POS_NAME")).AsString() + QStringLiteral(">?")))
        return false;
    const bool done = RunStaffTransaction([key] {
        ExecSqlText(QStringLiteral("delete from POSITIONS where POS_NO = :No"),
                    {{QStringLiteral("No"), key}});
    });
    // Only the positions are reopened: the check above found no post that uses this one, so the
    // schedule has nothing to update.
    if (done)
        ReopenAfterDelete(FPos.get(), QStringLiteral("POS_NO"));
    return done;
}
