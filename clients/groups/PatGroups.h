#pragma once

// Client groups (PERLISTS of type 0, members in PERLIS) and their attachment to projects
// (PLICNT): the rules as free routines on the main database, and the groups panel on the left of
// the clients list. A group is a stored selection: the list can be restricted to it, selected
// clients are put into or taken out of it, single clients are cut, copied and pasted between
// groups, and groups are attached to the navigator's current project.

#include <QList>
#include <QString>
#include <QWidget>

#include <memory>

class QAction;
class QCheckBox;
class QLabel;
class QMenu;
class QPushButton;
class QTableView;
class TPatientsForm;
class TQuery;
class TQueryModel;

// --- rules
// -----------------------------------------------------------------------------------------

// A client of a selection: his key and his full name (for the warnings).
struct TGroupMember
{
    double PerNo = 0;
    QString Name;
};

// The statement of the groups panel: client groups only, those of the project when one is given
// (its key bound as :CntNo), in the given order ("PLI_CODE, PLI_NAME" and the like; identifiers,
// commas, blanks and ASC/DESC only — anything else falls back to that order).
QString PatGroupsSql(bool byProject, const QString& order);
// Puts the client into the group: a parameterised insert in its own transaction (joining one that
// is open).
void AddToGroup(double pliNo, double perNo);
bool PersonInGroup(double pliNo, double perNo);
// Each client not in the group yet is added; the others are skipped with "Персона <name> уже
// существует в списке <group>". Returns the rows added. A database error stops at that client
// (thrown), the earlier rows staying written.
int IncludeInGroup(double pliNo, const QString& pliName, const QList<TGroupMember>& clients);
// The same for the person clipboard's clients, whose warning names the key: "Персона <key> уже
// присутствует в списке <group>".
int PasteIntoGroup(double pliNo, const QString& pliName, const QList<double>& perNos);
void RemoveFromGroup(double pliNo, double perNo);
// The group row, its memberships and its project links, in one transaction.
void DeleteClientGroup(double pliNo);
// CNT_NUMBER of a project ("" when unknown).
QString ProjectNumber(double cntNo);
// Attaches the group unless it is attached already ("Группа <name> уже существует в проекте N");
// true when a row was added.
bool AttachGroupToProject(double cntNo, const QString& cntNumber, double pliNo,
                          const QString& pliName);
void DetachGroupFromProject(double cntNo, double pliNo);

// The clients list's current client (0 on an empty list) and its selected clients, in the order
// they are shown.
double ListedClient(TPatientsForm& clients);
QList<TGroupMember> SelectedListedClients(TPatientsForm& clients);

// --- the panel -----------------------------------------------------------------------------------

class TPatGroupsPanel : public QWidget
{
    Q_OBJECT
public:
    // Builds the panel and its commands on the clients grid; the clients window owns it.
    explicit TPatGroupsPanel(TPatientsForm* clients, QWidget* parent = nullptr);
    ~TPatGroupsPanel() override;

    TQuery& GroupQuery() { return *FPli; }
    double CurrentGroup();
    QString CurrentGroupName();

    // Reads the groups again (by the navigator's project when "По проекту" is ticked there),
    // staying on the current group.
    void InitRefreshPli();
    // A click on a title: that field becomes the order, the direction toggles.
    void SortByColumn(int column);

    // Commands of the groups grid; each true when it changed something.
    bool NewGroup();
    bool EditGroup();
    bool DeleteGroup();
    bool IncludeInProject();
    bool ExcludeFromProject();
    void CopyFromProject();
    bool PasteToProject();

    // Commands on clients.
    bool CutClient();
    void CopyClient();
    bool PasteClient();
    bool IncludeSelected();
    bool ExcludeSelected();
    // A client made through the list while "По группе:" is ticked: asked, he joins the group.
    bool ClientInserted(double perNo);

    // Right 100027: every command that changes groups or memberships is disabled (and refuses
    // when called); copying stays.
    void ApplyReadOnly(bool readOnly);

    // The panel switch: hidden keeps its width for the next showing.
    void SetPanelShown(bool shown);

    // The clients that cut or copy took: the selected ones, or the current one when none is.
    QList<double> PersonClipboard;
    double GroupClipboard = 0;
    QString GroupClipboardName;

    QLabel* CaptionL;
    QTableView* PliG;
    QPushButton* NewBtn;
    QPushButton* EditBtn;
    QPushButton* DelBtn;
    QCheckBox* ByGroupCB; // "По группе:"
    QLabel* GroupNameL;
    QMenu* GroupMenu;
    QAction* IncludeProjectItem;
    QAction* ExcludeProjectItem;
    QAction* CutProjectItem;
    QAction* CopyProjectItem;
    QAction* PasteProjectItem;
    // On the clients grid.
    QPushButton* CutBtn;
    QPushButton* CopyBtn;
    QPushButton* PasteBtn;
    QPushButton* PanelBtn; // the panel switch "Списки"
    QAction* CutItem;
    QAction* CopyItem;
    QAction* PasteItem;
    QAction* IncludeSelectedItem;
    QAction* ExcludeSelectedItem;
    QAction* AutoFilterItem; // the group filter set by a click on a group

    QSize sizeHint() const override;

private:
    void GroupChanged();
    void GroupClicked();
    // Rebuilds the clients when "По группе:" is ticked, else ticks it (which rebuilds them).
    void RefreshOrTick();
    // Refreshes the groups when the navigator's "По проекту" is ticked, else ticks it.
    void RefreshByProject();
    double ClientKey();
    QList<TGroupMember> SelectedClients();
    QList<double> ChosenClients();
    bool NeedProject(double& cntNo, QString& cntNumber);
    // The current group and the current project, for a change of the one in the other: refused to
    // a read-only user, and false without a group or a project.
    struct TGroupInProject
    {
        double Group = 0;
        double CntNo = 0;
        QString Number;
    };
    bool GroupAndProject(TGroupInProject& choice);

    TPatientsForm* FClients;
    std::unique_ptr<TQuery> FPli;
    TQueryModel* FModel;
    QString FOrder = QStringLiteral("PLI_CODE, PLI_NAME");
    QString FDirection;
    int FRememberedWidth = 0;
    bool FRefreshing = false;
    bool FReadOnly = false;
};

// Puts the groups panel on the left of the clients list; returns it.
TPatGroupsPanel* InstallGroupsPanel(TPatientsForm* clients);
