#pragma once

// "Клиенты": the clients list, the registrar's window. The search bar above the grid searches as
// the user types in one of eleven modes, a magnetic card reader types the client's key, the
// filter panel on the right narrows the list, and the toolbar opens, creates and deletes clients
// through the client card. The list statement comes from BuildPatientsSql (PatientsQuery.h).

#include "clients/list/PatientsQuery.h"
#include "core/shell/Navigator.h"

#include <QWidget>

#include <functional>
#include <memory>
#include <vector>

class QAction;
class QButtonGroup;
class QCheckBox;
class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QRadioButton;
class QTableView;
class TEditorForm;
class TPatsDM;
class TQuery;
class TQueryModel;

class TPatientsForm : public QWidget, public INavigatorFollower
{
    Q_OBJECT
public:
    explicit TPatientsForm(QWidget* parent = nullptr);
    ~TPatientsForm() override;

    TPatsDM& Data() { return *FDM; }
    TPatListState& State() { return FState; }

    // Rebuilds the statement from the window's state, reopens it and stays on the current client.
    void InitRefreshPats();
    void InitRefreshAll() { InitRefreshPats(); }
    // The navigator's project changed: the groups panel follows it (PatGroups.cpp).
    void NavigatorRefresh() override;
    // "Сальдо всего: ..." over every row of the list.
    void ShowSaldoTotal();
    // Shows the grid columns of the list (and only those), in their order.
    void ArrangeColumns();
    // Rights and profile words; run at every activation.
    void ApplyRightsAndEdition();

    // Commands; each true when it changed the list.
    bool OpenClient();   // "&Изменить" / "&Просмотреть"
    bool NewClient();    // "&Добавить"
    bool DeleteClient(); // "&Удалить"
    // A title click: that column becomes the order, the direction toggles.
    void SortByColumn(int column);
    // One character from the keyboard through the card-reader check; true when it completed a
    // card code (the list then shows that client).
    bool CardReaderChar(QChar typed);
    // The narrow strip's button: shows the main window's navigator, or hides it when shown.
    void ToggleNavigator();
    // The mode chosen in the search-mode box.
    TPatSearchMode Mode() const;
    void SetMode(TPatSearchMode mode);

    // --- widgets, by their names ---
    QWidget* NavStrip; // the narrow strip on the left with the navigator's button
    QPushButton* NavBtn;
    QPushButton* HelpBtn;
    QLineEdit* SearchE;
    QComboBox* SearchModeCB;
    QPushButton* RefreshBtn;
    QLabel* CaptionL;
    QLabel* NumberNoteL; // a number typed that is not one (PIN, smart card, account number)
    QPushButton* NewBtn;
    QPushButton* OpenBtn;
    QPushButton* DelBtn;
    QTableView* PatG;
    QLabel* SaldoL;
    QMenu* PopupMenu;
    QAction* FromWordStartItem;
    QAction* CaseSensitiveItem;
    QAction* OrgColumnPayItem;
    QAction* OrgColumnWorkItem;
    QAction* OpenItem;
    QAction* NewItem;
    QAction* DelItem;
    QAction* RefreshItem;

    // Filter panel.
    QWidget* FilterPanel;
    QCheckBox* IncludeNACB;
    QCheckBox* SexCB;
    QComboBox* SexBox;
    QCheckBox* DateCB;
    QComboBox* DateTypeCB;
    QRadioButton* DayMonthRB;
    QRadioButton* DayMonthYearRB;
    QDateEdit* DateFromE;
    QDateEdit* DateToE;
    QPushButton* DayBackBtn;
    QPushButton* OneDayBtn;
    QPushButton* DayForwardBtn;
    QCheckBox* CallListCB;
    QCheckBox* AccNumberCB;
    QLineEdit* AccNumberE;
    QCheckBox* AccDatesCB;
    QComboBox* AccDatesModeCB;
    QDateEdit* AccFromE;
    QDateEdit* AccToE;
    QCheckBox* AccStateCB;
    QComboBox* AccStateModeCB;
    QDateEdit* StateFromE;
    QDateEdit* StateToE;
    QCheckBox* LeadCB;
    QCheckBox* LeadDefinedCB;
    QLineEdit* LeadE;
    QCheckBox* SaldoCB;
    QComboBox* SaldoModeCB;
    QLineEdit* SaldoE;
    QCheckBox* PmtCB;
    QComboBox* PmtBox;
    QCheckBox* BlackCB; // "+"
    QCheckBox* AdvGroupCB;
    QComboBox* AdvGroupBox;
    QCheckBox* AdvSourceCB;
    QComboBox* AdvSourceBox;
    QWidget* AccountRow;
    QPushButton* ExportBtn;

    // The key filters with a picker, by their box names ("OrgCB", "StatusCB", ...).
    struct TKeyRow
    {
        QCheckBox* Box = nullptr;
        QLineEdit* NameE = nullptr;
        QPushButton* Btn = nullptr;
        TPatKeyFilter TPatListState::*Target = nullptr;
        std::function<bool(double& key, QString& name)> Pick;
    };
    std::vector<TKeyRow> KeyRows;
    // Sets a key filter as its picker would (the box is ticked, which rebuilds the list).
    void SetKeyFilter(const QString& boxName, double key, const QString& name);

Q_SIGNALS:
    // Every time the rights are applied (on activation): true for a read-only user (right 100027).
    void RightsApplied(bool readOnly);
    // A new client was stored through the list (before the list is read again).
    void ClientInserted(double perNo);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void BuildWidgets();
    QWidget* BuildFilterPanel();
    void ReadFilters();
    // A value of a filter changed: rebuild when its box is ticked, else tick it.
    void FilterValueChanged(QCheckBox* box);
    void UpdateAccStateEdits();
    void LoadLookups();
    void LoadAdvSources();
    void ShiftDay(int days);

    TPatsDM* FDM;
    TPatListState FState;
    TQueryModel* FModel = nullptr;
    QString FCardBuffer;
    bool FRefreshing = false;
    bool FShown = false;
    bool FLookupsLoaded = false;
    bool FTyping = false;       // the refresh comes from a keystroke of the search edit
    class QTimer* FTotalsTimer; // the totals once typing pauses
};

// Registers the clients list window (slot 42) and the document types window with the forms
// registry.
void RegisterPatientsWindows();
