/*
 * Keeps groups of clients: free routines write the groups (PERLISTS), their members (PERLIS) and
 * their project links (PLICNT), and a panel beside the clients list calls them from buttons, menus
 * and shortcuts. The panel's query FPli holds the groups, and its current row is the group that
 * the commands act on, with key 0 meaning no group. InitRefreshPli rereads the groups and ends in
 * GroupChanged, which passes the filter tick and the group key to the clients list state and
 * rereads the clients when these differ. Commands that write refuse under the read-only right,
 * most of them ask a question, run the change inside Shown and then refresh. Two clipboards, one
 * of client keys and one of a group, carry cut and copied items between groups and projects.
 */
#include "clients/groups/PatGroups.h"

#include "clients/groups/PatList.h"
#include "clients/list/Patients.h"
#include "clients/list/PatientsData.h"
#include "core/db/Database.h"
#include "core/db/Query.h"
#include "core/db/QueryModel.h"
#include "core/db/SharedQueries.h"
#include "core/lib/BaseLib.h"
#include "core/lib/BaseLibEdit.h"
#include "core/lib/Lib.h"
#include "core/lib/UdiData.h"
#include "core/shell/UserRights.h"
#include "core/ui/BaseLibWindows.h"
#include "core/ui/Dialogs.h"
#include "core/ui/FlowLayout.h"
#include "core/ui/GridColumns.h"

#include <QAction>
#include <QCheckBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QRegularExpression>
#include <QSplitter>
#include <QTableView>
#include <QVBoxLayout>

#include <functional>

namespace {

// Stands in wherever PatGroupsSql gets an order it can't use, the empty one included.
const QString DefaultOrder = QStringLiteral("PLI_CODE, PLI_NAME");

// The names must stay equal to the :PliNo and :PatNo placeholders of the PERLIS statements that
// take this map.
QVariantMap Pair(double pliNo, double perNo)
{
    return {{QStringLiteral("PliNo"), pliNo}, {QStringLiteral("PatNo"), perNo}};
}

// One statement in its own short transaction (joining one that is open).
void ExecInTransaction(const QString& sql, const QVariantMap& params)
{
    TTransactionScope scope(&RequireMainDatabase());
    ExecSqlText(sql, params);
    scope.Commit();
}

QString U(const char* text)
{
    return QString::fromUtf8(text);
}

// Says that no client is selected for `purpose` ("включения в список"); true when none is.
bool NoneSelected(const QList<TGroupMember>& chosen, const QString& purpose)
{
    if (!chosen.isEmpty())
        return false;
    ShowMessage(U("Не выделено ни одной записи для %1. Чтобы выделить записи, используйте клавиши "
                  "<Ctrl> + щелчок мыши или <Shift> + стрелки клавиатуры.")
                    .arg(purpose));
    return true;
}

// Runs a change of the groups; an error it throws is shown, and gives false.
template <typename F> bool Shown(F&& change)
{
    // The result tells only whether the change threw a std::exception. What the change itself
    // achieved goes out through a captured variable such as `stored` or `added`, so callers test
    // both.
    try {
        change();
        return true;
    } catch (const std::exception& e) {
        ShowError(QString::fromUtf8(e.what()));
        return false;
    }
}

} // namespace

// --- rules
// -----------------------------------------------------------------------------------------

QString PatGroupsSql(bool byProject, const QString& order)
{
    // The order becomes part of the SQL text, as a column name can't be a bound parameter, so it
    // must be a plain list of column names with optional directions. `PLI_NAME DESC, PLI_CODE`
    // matches; an empty text, `PLI_NAME DESC ASC` or anything with brackets or semicolons doesn't
    // and gives DefaultOrder.
    static const QRegularExpression safe(
        QStringLiteral("^[A-Za-z_][A-Za-z0-9_]*( (ASC|DESC))?(, ?[A-Za-z_][A-Za-z0-9_]*( "
                       "(ASC|DESC))?)*$"),
        QRegularExpression::CaseInsensitiveOption);
    const QString by = safe.match(order.trimmed()).hasMatch() ? order.trimmed() : DefaultOrder;
    QString sql = QStringLiteral("select PERLISTS.* from PERLISTS");
    if (byProject)
        sql += QStringLiteral(", PLICNT");
    // NewGroup sets the new list's type to the same 0 before its editor opens.
    sql += QStringLiteral(" where (PLI_TYPE = 0)");
    // The join brings in the :CntNo parameter, so the caller must bind it when byProject is true
    // and only then.
    if (byProject)
        sql += QStringLiteral(" and (PCN_PLI_NO = PLI_NO) and (PCN_CNT_NO = :CntNo)");
    return sql + QStringLiteral(" order by ") + by;
}

// Doesn't look for an existing membership itself: AddMissingToGroup asks PersonInGroup first,
// while ClientInserted calls this directly for a client just created.
void AddToGroup(double pliNo, double perNo)
{
    RequireClientsWritable();
    ExecInTransaction(
        QStringLiteral("insert into PERLIS (PIL_PLI_NO, PIL_PER_NO) values (:PliNo, :PatNo)"),
        Pair(pliNo, perNo));
}

bool PersonInGroup(double pliNo, double perNo)
{
    return SelectInt(QStringLiteral("select count(*) from PERLIS where (PIL_PER_NO = :PatNo) and "
                                    "(PIL_PLI_NO = :PliNo)"),
                     Pair(pliNo, perNo)) > 0;
}

namespace {

// Adds each client not in the group yet and shows the warning of each one who is.
int AddMissingToGroup(double pliNo, const QList<TGroupMember>& clients,
                      const std::function<QString(const TGroupMember&)>& duplicateText)
{
    RequireClientsWritable();
    // Each insert commits on its own unless the caller has a transaction open, so an error partway
    // leaves the earlier clients in the group. Three clients of whom one is already a member give
    // one warning and a result of 2. A key repeated in the list meets its own first insert and is
    // warned about too.
    int added = 0;
    for (const TGroupMember& c : clients) {
        if (PersonInGroup(pliNo, c.PerNo)) {
            ShowWarning(duplicateText(c));
            continue;
        }
        AddToGroup(pliNo, c.PerNo);
        ++added;
    }
    return added;
}

} // namespace

int IncludeInGroup(double pliNo, const QString& pliName, const QList<TGroupMember>& clients)
{
    return AddMissingToGroup(pliNo, clients, [&pliName](const TGroupMember& c) {
        return U("Персона <") + c.Name + U("> уже существует в списке <") + pliName + u'>';
    });
}

// Takes bare keys, since the clipboard keeps no names; the duplicate warning therefore shows the
// client's number.
int PasteIntoGroup(double pliNo, const QString& pliName, const QList<double>& perNos)
{
    QList<TGroupMember> clients;
    for (double perNo : perNos)
        clients << TGroupMember{perNo, QString()};
    return AddMissingToGroup(pliNo, clients, [&pliName](const TGroupMember& c) {
        // Format 'f' with no decimals prints the key in full: 12345678 stays 12345678, where the
        // default format would turn the double into 1.23457e+07.
        return U("Персона <") + QString::number(c.PerNo, 'f', 0) +
               U("> уже присутствует в списке <") + pliName + u'>';
    });
}

void RemoveFromGroup(double pliNo, double perNo)
{
    RequireClientsWritable();
    ExecInTransaction(
        QStringLiteral("delete from PERLIS where (PIL_PER_NO = :PatNo) and (PIL_PLI_NO = :PliNo)"),
        Pair(pliNo, perNo));
}

void DeleteClientGroup(double pliNo)
{
    RequireClientsWritable();
    // The three deletes share one transaction, so a group can't lose its members or links and yet
    // stay in the list.
    TTransactionScope scope(&RequireMainDatabase());
    const QVariantMap key = {{QStringLiteral("PliNo"), pliNo}};
    ExecSqlText(QStringLiteral("delete from PERLIS where PIL_PLI_NO = :PliNo"), key);
    // The group's project links go with it: left behind they would point at a group that no
    // longer exists (orphan rows that the projects would go on listing).
    ExecSqlText(QStringLiteral("delete from PLICNT where PCN_PLI_NO = :PliNo"), key);
    // The group's own row goes last, after the rows that refer to it by key.
    ExecSqlText(QStringLiteral("delete from PERLISTS where PLI_NO = :PliNo"), key);
    scope.Commit();
}

QString ProjectNumber(double cntNo)
{
    return SelectStr(QStringLiteral("select CNT_NUMBER from CONTRACTS where CNT_NO = :CntNo"),
                     {{QStringLiteral("CntNo"), cntNo}});
}

bool AttachGroupToProject(double cntNo, const QString& cntNumber, double pliNo,
                          const QString& pliName)
{
    RequireClientsWritable();
    const QVariantMap key = {{QStringLiteral("CntNo"), cntNo}, {QStringLiteral("PliNo"), pliNo}};
    // An existing link is a normal outcome, answered with a warning and false, and no second row
    // is written.
    if (SelectInt(QStringLiteral("select count(*) from PLICNT where (PCN_CNT_NO = :CntNo) and "
                                 "(PCN_PLI_NO = :PliNo)"),
                  key) > 0) {
        ShowWarning(U("Группа <") + pliName + U("> уже существует в проекте ") + cntNumber);
        return false;
    }
    ExecInTransaction(
        QStringLiteral("insert into PLICNT (PCN_CNT_NO, PCN_PLI_NO) values (:CntNo, :PliNo)"), key);
    return true;
}

void DetachGroupFromProject(double cntNo, double pliNo)
{
    RequireClientsWritable();
    ExecInTransaction(
        QStringLiteral("delete from PLICNT where (PCN_CNT_NO = :CntNo) and (PCN_PLI_NO = :PliNo)"),
        {{QStringLiteral("CntNo"), cntNo}, {QStringLiteral("PliNo"), pliNo}});
}

// --- the panel -----------------------------------------------------------------------------------

TPatGroupsPanel::TPatGroupsPanel(TPatientsForm* clients, QWidget* parent)
    : QWidget(parent), FClients(clients), FPli(std::make_unique<TQuery>(MainDatabase()))
{
    setObjectName(QStringLiteral("GroupsPanel"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    CaptionL = new QLabel(U("Группы"), this);
    CaptionL->setObjectName(QStringLiteral("PliCaptionL"));
    layout->addWidget(CaptionL);

    auto* tools = new TFlowLayout;
    const auto button = [this, tools](const char* name, const char* caption, const char* hint) {
        auto* b = new QPushButton(U(caption), this);
        b->setObjectName(QLatin1String(name));
        b->setToolTip(U(hint));
        tools->addWidget(b);
        return b;
    };
    NewBtn = button("PliNewBtn", "Новый", "Новый список");
    EditBtn = button("PliEditBtn", "Изменить", "Изменить");
    DelBtn = button("PliDelBtn", "Удалить", "Удалить список");
    layout->addLayout(tools);

    PliG = new QTableView(this);
    PliG->setObjectName(QStringLiteral("PliG"));
    PliG->setSelectionBehavior(QAbstractItemView::SelectRows);
    PliG->setSelectionMode(QAbstractItemView::SingleSelection);
    PliG->setEditTriggers(QAbstractItemView::NoEditTriggers);
    PliG->verticalHeader()->hide();
    PliG->verticalHeader()->setDefaultSectionSize(20);
    FModel = new TQueryModel(FPli.get(), this);
    FModel->SetColumnTitle(QStringLiteral("PLI_NAME"), U("Наименование"));
    FModel->SetColumnTitle(QStringLiteral("PLI_CODE"), QStringLiteral("N"));
    PliG->setModel(FModel);
    FModel->AttachView(PliG);
    // Rereading the groups can move the current row as well; FRefreshing makes GroupChanged ignore
    // those moves until the reread is done.
    connect(PliG->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this] { GroupChanged(); });
    layout->addWidget(PliG, 1);
    // The name, shown first, takes what the code column leaves.
    KeepColumnFitted(PliG, QStringLiteral("PLI_NAME"), 1);

    auto* filter = new QHBoxLayout;
    ByGroupCB = new QCheckBox(U("По группе:"), this);
    ByGroupCB->setObjectName(QStringLiteral("ByGroupCB"));
    ByGroupCB->setToolTip(U("Показывать клиентов по выделенному списку"));
    GroupNameL = new QLabel(this);
    GroupNameL->setObjectName(QStringLiteral("GroupNameL"));
    filter->addWidget(ByGroupCB);
    filter->addWidget(GroupNameL, 1);
    layout->addLayout(filter);

    // The groups grid's menu.
    GroupMenu = new QMenu(this);
    GroupMenu->setObjectName(QStringLiteral("GroupMenu"));
    const auto item = [this](const char* caption, const QKeySequence& key, auto slot) {
        QAction* a = GroupMenu->addAction(U(caption), this, slot);
        if (!key.isEmpty())
            a->setShortcut(key);
        // The shortcut works only while the widget holding the action has the focus. The groups
        // grid and the clients grid both use Ctrl+X, Ctrl+C and Ctrl+V for different commands, and
        // a wider context would make these keys ambiguous.
        a->setShortcutContext(Qt::WidgetShortcut);
        // A widget shortcut needs the action on the grid itself; being in the popup menu isn't
        // enough for the key to work there.
        PliG->addAction(a);
        return a;
    };
    item("&Добавить", QKeySequence(Qt::Key_Insert), [this] { NewGroup(); });
    item("&Изменить", QKeySequence(Qt::Key_Return), [this] { EditGroup(); });
    item("&Удалить", QKeySequence(Qt::Key_Delete), [this] { DeleteGroup(); });
    GroupMenu->addSeparator();
    // Both "include" and "paste" carry Ctrl+V in the menu; the shortcut reaches the first.
    IncludeProjectItem = item("&Включить в проект", QKeySequence(Qt::CTRL | Qt::Key_V),
                              [this] { IncludeInProject(); });
    ExcludeProjectItem = item("И&сключить из проекта", {}, [this] { ExcludeFromProject(); });
    CutProjectItem = item("Выр&езать из проекта", QKeySequence(Qt::CTRL | Qt::Key_X),
                          [this] { ExcludeFromProject(); });
    CopyProjectItem = item("&Копировать из проекта", QKeySequence(Qt::CTRL | Qt::Key_C),
                           [this] { CopyFromProject(); });
    PasteProjectItem = item("Вставить в &проект", {}, [this] { PasteToProject(); });
    // Text after a tab is drawn in the menu's shortcut column but registers no key. A real second
    // Ctrl+V on this grid would be ambiguous with the include command and neither would run.
    PasteProjectItem->setText(PasteProjectItem->text() + QStringLiteral("\tCtrl+V"));
    PliG->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(PliG, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& p) { GroupMenu->popup(PliG->viewport()->mapToGlobal(p)); });

    connect(NewBtn, &QPushButton::clicked, this, [this] { NewGroup(); });
    connect(EditBtn, &QPushButton::clicked, this, [this] { EditGroup(); });
    connect(DelBtn, &QPushButton::clicked, this, [this] { DeleteGroup(); });
    connect(PliG, &QTableView::doubleClicked, this, [this] { EditGroup(); });
    connect(PliG, &QTableView::clicked, this, [this] { GroupClicked(); });
    connect(PliG->horizontalHeader(), &QHeaderView::sectionClicked, this,
            [this](int section) { SortByColumn(section); });
    connect(ByGroupCB, &QCheckBox::toggled, this, [this] { GroupChanged(); });

    // The commands on clients: buttons beside the clients toolbar and items of its menu.
    CutBtn = new QPushButton(U("Вырезать"));
    CutBtn->setObjectName(QStringLiteral("PatCutBtn"));
    CutBtn->setToolTip(U("Вырезать - исключить выделенную персону из группы / взять в буфер "
                         "обмена для переноса в другую группу"));
    CopyBtn = new QPushButton(U("Копировать"));
    CopyBtn->setObjectName(QStringLiteral("PatCopyBtn"));
    CopyBtn->setToolTip(U("Копировать - взять выделенную персону в буфер обмена для копирования, "
                          "переноса или прикрепления к другой группе"));
    PasteBtn = new QPushButton(U("Вставить"));
    PasteBtn->setObjectName(QStringLiteral("PatPasteBtn"));
    PasteBtn->setToolTip(U("Вставить - включить запись из буфера обмена в выделенную группу"));
    PanelBtn = new QPushButton(U("Списки"));
    PanelBtn->setObjectName(QStringLiteral("PanelBtn"));
    PanelBtn->setToolTip(U("Списки"));
    PanelBtn->setCheckable(true);
    connect(CutBtn, &QPushButton::clicked, this, [this] { CutClient(); });
    connect(CopyBtn, &QPushButton::clicked, this, [this] { CopyClient(); });
    connect(PasteBtn, &QPushButton::clicked, this, [this] { PasteClient(); });
    // The button is pressed while the panel is hidden, hence the negation.
    connect(PanelBtn, &QPushButton::toggled, this, [this](bool down) { SetPanelShown(!down); });

    QMenu* menu = FClients->PopupMenu;
    // value(3) gives null when the menu has fewer than four actions, and inserting before null
    // appends to the end.
    QAction* before = menu->actions().value(3); // after "Добавить", "Изменить", "Удалить"
    // Serves only to create the actions and keep their order; they are shown through the clients
    // menu, as one action may belong to several widgets.
    auto* own = new QMenu(this);
    const auto clientItem = [&](const char* caption, const QKeySequence& key, auto slot) {
        QAction* a = own->addAction(U(caption), this, slot);
        a->setShortcut(key);
        a->setShortcutContext(Qt::WidgetShortcut);
        FClients->PatG->addAction(a);
        return a;
    };
    CutItem = clientItem("&Вырезать из группы", QKeySequence(Qt::CTRL | Qt::Key_X),
                         [this] { CutClient(); });
    CopyItem = clientItem("&Копировать из группы", QKeySequence(Qt::CTRL | Qt::Key_C),
                          [this] { CopyClient(); });
    PasteItem = clientItem("В&ставить в группу", QKeySequence(Qt::CTRL | Qt::Key_V),
                           [this] { PasteClient(); });
    IncludeSelectedItem =
        clientItem("Включить выделенные в группу", QKeySequence(Qt::CTRL | Qt::Key_Insert),
                   [this] { IncludeSelected(); });
    ExcludeSelectedItem =
        clientItem("Исключить выделенные из группы", QKeySequence(Qt::CTRL | Qt::Key_Delete),
                   [this] { ExcludeSelected(); });
    // Separator and actions go before the same item, so they end up in the order of the calls: the
    // separator, then the five group commands, then the item that used to be fourth.
    menu->insertSeparator(before);
    menu->insertActions(before, own->actions());
    AutoFilterItem =
        new QAction(U("Устанавливать фильтр «По группе» по клику на группе автоматически"), this);
    AutoFilterItem->setCheckable(true);
    AutoFilterItem->setChecked(true);
    menu->insertAction(FClients->FromWordStartItem, AutoFilterItem);
    // Which of the two "selected" commands is enabled depends on this tick, so the rights are
    // applied again with the last known value.
    connect(ByGroupCB, &QCheckBox::toggled, this, [this] { ApplyReadOnly(FReadOnly); });
    connect(FClients, &TPatientsForm::ClientInserted, this, &TPatGroupsPanel::ClientInserted);
    connect(FClients, &TPatientsForm::RightsApplied, this, &TPatGroupsPanel::ApplyReadOnly);
    // The right is read again each time a menu opens, so a change made since the window was
    // created reaches the items before the user sees them.
    connect(FClients->PopupMenu, &QMenu::aboutToShow, this,
            [this] { ApplyReadOnly(HasUserFunction(ClientsReadOnlyRight)); });
    connect(GroupMenu, &QMenu::aboutToShow, this,
            [this] { ApplyReadOnly(HasUserFunction(ClientsReadOnlyRight)); });
    ApplyReadOnly(HasUserFunction(ClientsReadOnlyRight));

    // Has to come last: it fills the caption, the grid columns and the group label and reads the
    // filter tick, so all of these must exist by now.
    InitRefreshPli();
}

// Defined here because deleting the TQuery held by the unique_ptr needs its complete type, which
// Query.h brings in.
TPatGroupsPanel::~TPatGroupsPanel() = default;

// Copying a client or a group stays enabled under the read-only right, as it only fills a
// clipboard. Including the selected clients is offered with the group filter off and excluding
// them with it on; the handlers test the same conditions again.
void TPatGroupsPanel::ApplyReadOnly(bool readOnly)
{
    FReadOnly = readOnly;
    for (QPushButton* w : {NewBtn, EditBtn, DelBtn, CutBtn, PasteBtn})
        w->setEnabled(!readOnly);
    for (QAction* a : GroupMenu->actions())
        if (a != CopyProjectItem && !a->isSeparator())
            a->setEnabled(!readOnly);
    for (QAction* a : {CutItem, PasteItem})
        a->setEnabled(!readOnly);
    IncludeSelectedItem->setEnabled(!readOnly && !ByGroupCB->isChecked());
    ExcludeSelectedItem->setEnabled(!readOnly && ByGroupCB->isChecked());
}

// The 0 for a closed or empty list is what the callers test as "no group" before they ask or write
// anything.
double TPatGroupsPanel::CurrentGroup()
{
    if (!FPli->Active() || FPli->IsEmpty())
        return 0;
    return FPli->FieldByName(QStringLiteral("PLI_NO")).AsFloat();
}

QString TPatGroupsPanel::CurrentGroupName()
{
    if (CurrentGroup() == 0)
        return QString();
    return FPli->FieldByName(QStringLiteral("PLI_NAME")).AsString();
}

// Remembers the current group's key, runs the query for the current order and navigator mode, and
// returns to that key. GroupChanged is held off meanwhile and called once at the end, so the
// clients aren't reread for rows passed on the way.
void TPatGroupsPanel::InitRefreshPli()
{
    if (!MainDatabase())
        return;
    FRefreshing = true;
    // Must be read before Close, after which CurrentGroup gives 0.
    const double key = CurrentGroup();
    const TNavigatorState& nav = NavigatorState();
    FPli->Close();
    // The previous statement may have had :CntNo while the new one lacks it, so the parameters
    // start afresh with each text.
    FPli->ClearParams();
    FPli->SetSql(
        PatGroupsSql(nav.ByCnt, FOrder + (FDirection.isEmpty() ? QString() : u' ' + FDirection)));
    if (nav.ByCnt)
        FPli->SetParam(QStringLiteral("CntNo"), nav.CurCntNo);
    try {
        FPli->Open();
    } catch (const std::exception& e) {
        // The flag has to be cleared on this way out too, or GroupChanged would ignore every later
        // selection.
        FRefreshing = false;
        CaptionL->setText(U("Группы"));
        ShowError(QString::fromUtf8(e.what()));
        return;
    }
    // The remembered group may be gone, through a deletion or because the project filter now
    // leaves it out; the first row then becomes current.
    if (key == 0 || !FPli->Locate(QStringLiteral("PLI_NO"), key))
        FPli->First();
    // The name comes first, the code after it.
    ArrangeGridColumns(PliG, *FPli, {QStringLiteral("PLI_NAME"), QStringLiteral("PLI_CODE")}, 0);
    if (const int code = FPli->FindFieldIndex(QStringLiteral("PLI_CODE")); code >= 0)
        PliG->setColumnWidth(code, 40);
    CaptionL->setText(U("Группы - ") + QString::number(FPli->RecordCount()));
    FRefreshing = false;
    GroupChanged();
}

void TPatGroupsPanel::SortByColumn(int column)
{
    const QString field = FPli->FieldName(column);
    if (field.isEmpty())
        return;
    // ToggleSortOrder works on a copy so that FOrder keeps the bare field name. InitRefreshPli
    // appends FDirection to it, and a direction already in the name would give two, which
    // PatGroupsSql turns down.
    QString clause = field;
    ToggleSortOrder(clause, FDirection);
    FOrder = field;
    InitRefreshPli();
    FClients->InitRefreshPats();
}

// Brings the clients list in line with the tick and the current group. It may be called freely,
// from a click and from the row change that goes with it, because it rereads the clients only when
// the state really differs.
void TPatGroupsPanel::GroupChanged()
{
    if (FRefreshing)
        return;
    GroupNameL->setText(CurrentGroupName());
    TPatListState& s = FClients->State();
    const bool by = ByGroupCB->isChecked();
    const double group = CurrentGroup();
    // With the filter off, a move from group 5 to group 7 changes only the label, and the state
    // keeps its old GroupNo. Ticking the filter then makes ByGroup differ, so 7 is stored and the
    // clients are read. With the filter on, the same move rereads them at once.
    if (s.ByGroup == by && (!by || s.GroupNo == group))
        return;
    s.ByGroup = by;
    s.GroupNo = group;
    FClients->InitRefreshPats();
}

void TPatGroupsPanel::GroupClicked()
{
    // Ticking the box calls GroupChanged through its toggled signal, so the direct call is needed
    // only in the other branch.
    if (AutoFilterItem->isChecked() && !ByGroupCB->isChecked() && CurrentGroup() != 0)
        ByGroupCB->setChecked(true);
    else
        GroupChanged();
}

// Shows the clients after a change of a group's members. GroupChanged alone wouldn't do: with the
// same group and the filter already on, it sees no difference and returns without rereading. With
// the filter off, the tick itself starts the reread.
void TPatGroupsPanel::RefreshOrTick()
{
    if (ByGroupCB->isChecked()) {
        FClients->State().GroupNo = CurrentGroup();
        FClients->InitRefreshPats();
    } else {
        ByGroupCB->setChecked(true);
    }
}

void TPatGroupsPanel::RefreshByProject()
{
    // After a change of project links the list switches to the groups of the current project,
    // where the change can be seen.
    NavigatorState().ByCnt = true;
    InitRefreshPli();
}

double ListedClient(TPatientsForm& clients)
{
    TQuery& list = clients.Data().TabQuery();
    if (!list.Active() || list.IsEmpty())
        return 0;
    return list.FieldByName(QStringLiteral("PER_NO")).AsFloat();
}

QList<TGroupMember> SelectedListedClients(TPatientsForm& clients)
{
    QList<TGroupMember> out;
    TQuery& list = clients.Data().TabQuery();
    const int key = list.FindFieldIndex(QStringLiteral("PER_NO"));
    // Without a PER_NO column no row can be identified, so the selection counts as empty.
    if (key < 0)
        return out;
    const int name = list.FindFieldIndex(QStringLiteral("PER_FULL_NAME"));
    for (int row : SelectedRowsInOrder(clients.PatG))
        out << TGroupMember{list.Value(row, key).toDouble(), list.Value(row, name).toString()};
    return out;
}

double TPatGroupsPanel::ClientKey()
{
    return ListedClient(*FClients);
}

QList<TGroupMember> TPatGroupsPanel::SelectedClients()
{
    return SelectedListedClients(*FClients);
}

bool TPatGroupsPanel::NeedProject(double& cntNo, QString& cntNumber)
{
    // The number is looked up only once a project is known; on false, cntNumber is left as it was.
    cntNo = NavigatorState().CurCntNo;
    if (cntNo == 0) {
        ShowMessage(U("Список проектов пуст."));
        return false;
    }
    cntNumber = ProjectNumber(cntNo);
    return true;
}

bool TPatGroupsPanel::GroupAndProject(TGroupInProject& choice)
{
    if (RefuseClientsReadOnly())
        return false;
    choice.Group = CurrentGroup();
    // The group is tested first, so without one the command ends silently and the message about
    // projects doesn't appear.
    return choice.Group != 0 && NeedProject(choice.CntNo, choice.Number);
}

// --- groups
// ----------------------------------------------------------------------------------------

bool TPatGroupsPanel::NewGroup()
{
    if (RefuseClientsReadOnly())
        return false;
    NewPersonListType() = 0;
    double key = 0;
    bool stored = false;
    // Two results are kept apart: Shown gives false when storing threw an error, already shown to
    // the user, and `stored` is false when the form ended without saving.
    if (!Shown([&] {
            stored = InsertViaFormKey(UdiDM()->Query(QStringLiteral("UdiPliQuery")), nullptr,
                                      QStringLiteral("PELI_NO_SEQ"), QStringLiteral("PLI_NO"),
                                      EditorOf<TPatListForm>(), MainDatabase(), key);
        }))
        return false;
    if (!stored)
        return false;
    // The reread returns to the group that was current before, so the new one has to be located by
    // its key.
    InitRefreshPli();
    FPli->Locate(QStringLiteral("PLI_NO"), key);
    const TNavigatorState& nav = NavigatorState();
    // Asked only while the list is limited to a project, where a group without a link to that
    // project isn't listed.
    if (nav.ByCnt && nav.CurCntNo != 0 &&
        AskYesNo(U("Включить созданную группу в проект <") + ProjectNumber(nav.CurCntNo) +
                 U("> ?"))) {
        AttachGroupToProject(nav.CurCntNo, ProjectNumber(nav.CurCntNo), key,
                             FPli->FieldByName(QStringLiteral("PLI_NAME")).AsString());
        // The new group can enter the project's list only now that its PLICNT row exists, so it is
        // read and located once more.
        InitRefreshPli();
        FPli->Locate(QStringLiteral("PLI_NO"), key);
    }
    // The call inside InitRefreshPli was made for the row current before Locate; this one passes
    // on the new group.
    GroupChanged();
    return true;
}

bool TPatGroupsPanel::EditGroup()
{
    if (RefuseClientsReadOnly())
        return false;
    if (CurrentGroup() == 0)
        return false;
    bool stored = false;
    if (!Shown([&] {
            stored = UpdateViaForm(UdiDM()->Query(QStringLiteral("UdiPliQuery")), *FPli,
                                   QStringLiteral("PLI_NO"), QStringLiteral("PLI_NO"),
                                   EditorOf<TPatListForm>(), MainDatabase());
        }))
        return false;
    // An edit keeps the key, so the clients filter still holds and only the name on the label
    // needs renewing.
    if (stored)
        GroupNameL->setText(CurrentGroupName());
    return stored;
}

bool TPatGroupsPanel::DeleteGroup()
{
    if (RefuseClientsReadOnly())
        return false;
    const double group = CurrentGroup();
    if (group == 0)
        return false;
    if (!AskYesNo(U("При удалении группы удаляется только запись группы и ее связи с персонами. "
                    "Сами персоны из базы данных УДАЛЕНЫ НЕ БУДУТ. Удалить группу ?")))
        return false;
    if (!Shown([&] { DeleteClientGroup(group); }))
        return false;
    // Steps to the row above so that InitRefreshPli remembers a key that still exists. With groups
    // 3, 5 and 9, deleting 5 leaves 3 current; when the first row is deleted its key isn't found
    // and the new first row is taken.
    FPli->Prior();
    InitRefreshPli();
    if (ByGroupCB->isChecked())
        FClients->InitRefreshPats();
    return true;
}

bool TPatGroupsPanel::IncludeInProject()
{
    TGroupInProject p;
    if (!GroupAndProject(p))
        return false;
    bool added = false;
    if (!Shown(
            [&] { added = AttachGroupToProject(p.CntNo, p.Number, p.Group, CurrentGroupName()); }))
        return false;
    // Runs for a link that existed already as well: the list switches to the project though the
    // result is false.
    RefreshByProject();
    return added;
}

bool TPatGroupsPanel::ExcludeFromProject()
{
    TGroupInProject p;
    if (!GroupAndProject(p))
        return false;
    // The group is copied before the question, so even after a "no" it can be pasted into another
    // project. The "cut" item relies on this, as it runs this same method.
    GroupClipboard = p.Group;
    GroupClipboardName = CurrentGroupName();
    if (!AskYesNo(U("Исключить выделенную группу из проекта <") + p.Number + U("> ?")))
        return false;
    if (!Shown([&] { DetachGroupFromProject(p.CntNo, p.Group); }))
        return false;
    RefreshByProject();
    return true;
}

void TPatGroupsPanel::CopyFromProject()
{
    // Asks for neither the write right nor a project, since nothing in the database changes.
    if (CurrentGroup() == 0)
        return;
    GroupClipboard = CurrentGroup();
    GroupClipboardName = CurrentGroupName();
}

bool TPatGroupsPanel::PasteToProject()
{
    if (RefuseClientsReadOnly())
        return false;
    double cntNo = 0;
    QString number;
    if (!NeedProject(cntNo, number))
        return false;
    // With an empty clipboard, paste takes the current group and so acts like "include in
    // project". The clipboard isn't emptied afterwards, so one copied group can be pasted into
    // several projects in turn.
    if (GroupClipboard == 0) {
        GroupClipboard = CurrentGroup();
        GroupClipboardName = CurrentGroupName();
    }
    if (GroupClipboard == 0)
        return false;
    bool added = false;
    if (!Shown([&] {
            added = AttachGroupToProject(cntNo, number, GroupClipboard, GroupClipboardName);
        }))
        return false;
    RefreshByProject();
    return added;
}

// --- clients
// ---------------------------------------------------------------------------------------

QList<double> TPatGroupsPanel::ChosenClients()
{
    // Cut and copy work on the selected rows or, with none selected, on the current one. An empty
    // result means there is no client at all.
    QList<double> keys;
    for (const TGroupMember& c : SelectedClients())
        keys << c.PerNo;
    if (keys.isEmpty())
        if (const double client = ClientKey(); client != 0)
            keys << client;
    return keys;
}

bool TPatGroupsPanel::ClientInserted(double perNo)
{
    const double group = CurrentGroup();
    // The offer is made only while the list is filtered by a group, where a client outside that
    // group isn't listed.
    if (!ByGroupCB->isChecked() || group == 0 || perNo == 0)
        return false;
    if (!AskYesNo(U("Включить персону <") + LastCardFullName + U("> в список <") +
                  CurrentGroupName() + U("> ?")))
        return false;
    if (!Shown([&] { AddToGroup(group, perNo); }))
        return false;
    return true;
}

bool TPatGroupsPanel::CutClient()
{
    if (RefuseClientsReadOnly())
        return false;
    const QList<double> clients = ChosenClients();
    if (clients.isEmpty())
        return false;
    // Filled before the checks and the question, so a refused exclusion still leaves the clients
    // copied.
    PersonClipboard = clients;
    const double group = CurrentGroup();
    if (group == 0) {
        ShowMessage(U("Список групп пуст."));
        return false;
    }
    if (!AskYesNo(U("Исключить выделенную запись из группы <") + CurrentGroupName() + U("> ?")))
        return false;
    if (!Shown([&] {
            for (double client : clients)
                RemoveFromGroup(group, client);
        }))
        return false;
    RefreshOrTick();
    return true;
}

void TPatGroupsPanel::CopyClient()
{
    if (const QList<double> clients = ChosenClients(); !clients.isEmpty())
        PersonClipboard = clients;
}

bool TPatGroupsPanel::PasteClient()
{
    if (RefuseClientsReadOnly())
        return false;
    const double group = CurrentGroup();
    if (group == 0) {
        ShowMessage(U("Список групп пуст"));
        return false;
    }
    if (PersonClipboard.isEmpty())
        return false;
    int added = 0;
    // The outcome of Shown is passed over on purpose of the refresh below: clients added before an
    // error stay in the group and have to appear in the list.
    Shown([&] { added = PasteIntoGroup(group, CurrentGroupName(), PersonClipboard); });
    RefreshOrTick();
    // False when every client on the clipboard was a member already, though the warnings have been
    // shown.
    return added > 0;
}

bool TPatGroupsPanel::IncludeSelected()
{
    if (RefuseClientsReadOnly())
        return false;
    if (ByGroupCB->isChecked())
        return false;
    const double group = CurrentGroup();
    if (group == 0) {
        ShowMessage(U("Отсутствует группа для включения"));
        return false;
    }
    // Unlike cut and copy, this doesn't fall back to the current row: with nothing selected the
    // user is told how to select.
    const QList<TGroupMember> chosen = SelectedClients();
    if (NoneSelected(chosen, U("включения в список")))
        return false;
    const QString name = CurrentGroupName();
    if (!AskYesNo(U("Включить выделенные записи в список <") + name + U("> ?")))
        return false;
    int added = 0;
    Shown([&] { added = IncludeInGroup(group, name, chosen); });
    RefreshOrTick();
    return added > 0;
}

bool TPatGroupsPanel::ExcludeSelected()
{
    if (RefuseClientsReadOnly())
        return false;
    // With the filter off, the selected rows may be clients from outside the group, so the command
    // works only on the filtered list.
    if (!ByGroupCB->isChecked())
        return false;
    const double group = CurrentGroup();
    if (group == 0) {
        ShowMessage(U("Список групп пуст."));
        return false;
    }
    const QList<TGroupMember> chosen = SelectedClients();
    if (NoneSelected(chosen, U("исключения из группы")))
        return false;
    if (!AskYesNo(U("Исключить выделенные записи из группы <") + CurrentGroupName() + U("> ?")))
        return false;
    Shown([&] {
        for (const TGroupMember& c : chosen)
            RemoveFromGroup(group, c.PerNo);
    });
    RefreshOrTick();
    return true;
}

// --- layout
// ----------------------------------------------------------------------------------------

void TPatGroupsPanel::SetPanelShown(bool shown)
{
    // Hiding means handing the width over to the neighbour, which only a splitter can do; under
    // another parent the call does nothing.
    auto* split = qobject_cast<QSplitter*>(parentWidget());
    if (!split)
        return;
    QList<int> sizes = split->sizes();
    // The code below uses the widget at index + 1, so the panel must not be the splitter's last
    // one. InstallGroupsPanel puts it first.
    const int index = split->indexOf(this);
    if (!shown) {
        if (width() > 0)
            FRememberedWidth = sizes.value(index);
        // The neighbour gets exactly the width given up: sizes 200 and 800 become 0 and 1000, and
        // showing the panel again takes the remembered 200 back.
        const int freed = sizes[index];
        sizes[index] = 0;
        sizes[index + 1] += freed;
        split->setHandleWidth(0);
        hide();
    } else {
        // Made visible before the sizes are set, as a hidden widget takes no space in a splitter.
        show();
        const int width = FRememberedWidth > 0 ? FRememberedWidth : 176;
        sizes[index] = width;
        // A neighbour narrower than the panel stops at 0 instead of going negative: with 100 left
        // and a width of 176 the sizes asked for are 176 and 0, which the splitter then fits to
        // its own width.
        sizes[index + 1] = qMax(0, sizes[index + 1] - width);
        split->setHandleWidth(4);
    }
    split->setSizes(sizes);
}

// The same 176 that SetPanelShown uses when no width has been remembered.
QSize TPatGroupsPanel::sizeHint() const
{
    return QSize(176, QWidget::sizeHint().height());
}

// A clients window without a groups panel has nothing to reread here, so a failed search is simply
// passed over.
void TPatientsForm::NavigatorRefresh()
{
    if (auto* groups = findChild<TPatGroupsPanel*>())
        groups->InitRefreshPli();
}

TPatGroupsPanel* InstallGroupsPanel(TPatientsForm* clients)
{
    auto* split = clients->findChild<QSplitter*>();
    auto* panel = new TPatGroupsPanel(clients);
    if (split) {
        split->insertWidget(0, panel);
        // When the window is resized the clients list takes the change and the panel keeps its
        // width.
        split->setStretchFactor(0, 0);
        split->setStretchFactor(1, 1);
    }
    // The clipboard buttons and the panel switch join the clients toolbar.
    if (auto* tools = clients->DelBtn->parentWidget()->layout()) {
        // Looks for the flow row that holds the delete button. Items that are plain widgets give a
        // null layout and are skipped, as are other rows.
        for (int i = 0; i < tools->count(); ++i) {
            auto* row = dynamic_cast<TFlowLayout*>(tools->itemAt(i)->layout());
            if (!row || row->indexOf(clients->DelBtn) < 0)
                continue;
            // With the delete button at 2, cut, copy and paste go to 3, 4 and 5. The panel switch
            // is inserted at 0 only after them, since it moves every position by one and would
            // make `at` wrong.
            int at = row->indexOf(clients->DelBtn) + 1;
            for (QPushButton* b : {panel->CutBtn, panel->CopyBtn, panel->PasteBtn})
                row->InsertWidget(at++, b);
            row->InsertWidget(0, panel->PanelBtn);
            break;
        }
    }
    return panel;
}
