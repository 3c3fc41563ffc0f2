#pragma once

// "Общий учет материалов и оборудования": the warehouse's one list window (registry slot 34).
// Six tabs — documents, movements, stock by lots, lot turnover, turnover sheet, inventory — under
// one set of filters; each list is built by its statement builder, queried only when its tab is
// shown and the list is stale. Documents are created, opened, copied and deleted here through
// the document framework; the lot and inventory editors run through the stock module.

#include "core/report/Report.h"
#include "core/shell/Navigator.h"
#include "warehouse/ledger/OsfsData.h"
#include "warehouse/overview/OsfsOps.h"
#include "warehouse/overview/OsfsSql.h"

#include <QTabWidget>
#include <QWidget>

#include <array>
#include <functional>
#include <memory>
#include <optional>

class QAction;
class QCheckBox;
class QComboBox;
class QLabel;
class QLayout;
class QLineEdit;
class QMenu;
class QPushButton;
class QRadioButton;
class QStackedWidget;
class QTableView;
class TQuery;
class TQueryModel;

constexpr int OsfsFormSlot = 34;
constexpr int OsfsOwnDataRight = 100024; // the user sees his own data only

// The package commands of the documents tab; the exchange module installs them at start-up.
struct TOsfsExchangeHooks
{
    std::function<bool(QWidget* parent, double osbNo)> ExportDocument;
    std::function<bool(QWidget* parent)> ImportDocuments;
};
TOsfsExchangeHooks& OsfsExchangeHooks();

class TOsfsForm : public QWidget, public INavigatorFollower
{
    Q_OBJECT
public:
    enum TTab { OsbTab = 0, OsfTab, SclTab, ParTab, SvoTab, WsfTab, TabCount };
    enum class TTakeKind { Stf, Doc, Cab, Pat, Par };

    explicit TOsfsForm(QWidget* parent = nullptr);
    ~TOsfsForm() override;

    // The filter state as the builders take it (the navigator's division filter included).
    TOsfsFilter Filter() const;
    TOsbPageFilter OsbPageFilter() const;
    TSvoOptions SvoOptions() const;
    TSclOptions SclOptions() const;
    TParRows ParRows() const;
    TOsfsCaptionState CaptionState() const;

    TTab CurrentTab() const;
    void SetCurrentTab(TTab tab);
    bool Stale(TTab tab) const { return FStale[size_t(tab)]; }
    bool WsfStale() const { return FWsfStale; }

    // Every list stale; the current tab's list refreshed.
    void InitRefreshAll();
    void MarkTabsStale();
    void InitRefreshSli();
    void InitRefreshSub();
    void RefreshTab(TTab tab);
    void NavigatorRefresh() override { InitRefreshAll(); }

    // Commands; each true when it did something.
    bool NewDocument(const QString& type);
    bool OpenCurrentDocument();
    bool OpenMoveAs(const QString& headerType); // "GIV" or "INP"
    bool CopyCurrentDocument(TStockCopy kind);
    bool DeleteSelectedDocuments();
    bool OpenLineDocument();
    bool OpenLineClient(bool atCourse);
    bool DeleteLineAsAdmin();
    bool BindSelectedLines();
    bool UnbindSelectedLines();
    bool ExportPackage();
    bool ImportPackage();
    void PrepareNewDocPresets();
    // A filter's key from the current row of the current tab; the filter is ticked (or the lists
    // refreshed when it was). False when the tab has no such value or the row none.
    bool TakeFromList(TTakeKind kind);
    // "За период от ОСТАТКА ПО ИНВЕНТАРИЗАЦИИ": the start is the current inventory row's date and
    // cannot be edited; the arrows step through the rows and show the movements since each.
    void SyncStartWithInventory();
    void StepInventory(int step);
    // "В инвентаризацию ...": a new inventory row of the material proposed from the closing.
    bool NewInventoryFromTotals();
    // "Занести остаток в инвентаризацию": one new inventory row per selected material of the
    // turnover sheet, dated "На дату:" and proposed from its closing balances.
    bool SvoToInventory();
    // "Преобразование остатков в партии...": the selected inventory rows become lots.
    bool InventoryToLots();
    // The calendar beside a period date; "Выбор даты просмотра" (one day, start and end).
    bool PickPeriodDate(QLineEdit* edit);
    bool PickViewDate();
    // The linked navigation of the turnover sheet and the inventory grid below it.
    void SvoClicked();
    void Wsf1Clicked();
    // The inventory commands of the grid under the turnover sheet: on its current row.
    bool Wsf1Command(int command); // 0 add, 1 change, 2 delete
    bool ExportText(const QString& fileName = QString());
    bool ExportXlsx(const QString& fileName = QString());
    // The print of the current tab: into the PDF file when one is named, else the preview.
    bool PrintCurrentTab(const QString& pdfFile = QString());
    // The print of the current tab; none on the documents tab.
    std::optional<TReportDocument> BuildTabReport();
    // The turnover sheet's materials at or under their minimum, marked red.
    bool SvoRowMarked(int row) const;
    const TOsfTotals& MovementTotals() const { return FTotals; }

    TQuery& OsbList();
    TQuery& OsfList() { return *FOsf; }
    TQuery& SclList() { return *FScl; }
    TQuery& ParList();
    TQuery& SvoList() { return *FSvo; }
    TQuery& WsfList();
    QTableView* Grid(TTab tab) const { return FGrids[size_t(tab)]; }
    // The grid's context menu: documents, movements, lot turnover and inventory; none elsewhere.
    QMenu* Menu(TTab tab) const { return FMenus[size_t(tab)]; }
    // "Положение закладок": the tabs on top or on the left (at the bottom until chosen).
    void SetTabPosition(QTabWidget::TabPosition position);
    QString TabTitle(TTab tab) const;

    // Controls (names as the users' documentation gives them).
    QTabWidget* OsfsPC = nullptr;
    QStackedWidget* FilsPC = nullptr;
    QCheckBox* ByDateCB = nullptr;
    QLineEdit* DateSE = nullptr;
    QLineEdit* DateFE = nullptr;
    QLineEdit* SchE = nullptr;
    QComboBox* QTypeCB = nullptr;
    QCheckBox *ByDocCB = nullptr, *ByCabCB = nullptr, *ByPlaCB = nullptr, *ByStfCB = nullptr,
              *ByPmtCB = nullptr, *BlackCB = nullptr, *ByPatCB = nullptr, *ByParCB = nullptr,
              *ControlSumCB = nullptr;
    QLineEdit *DocE = nullptr, *CabE = nullptr, *PlaE = nullptr, *StfE = nullptr, *PatE = nullptr,
              *ParE = nullptr;
    QComboBox* PmtDBC = nullptr;
    QPushButton* DocSelBtn = nullptr;
    std::array<QCheckBox*, 6> TypeBoxes{}; // INP, GIV, OUT, GIO, MOV, MOC
    QCheckBox *ByLisCB = nullptr, *BySubCB = nullptr;
    QTableView *SliGrid = nullptr, *SubGrid = nullptr;
    // Documents page.
    QCheckBox *ByOsbIDCB = nullptr, *ByOsbNumCB = nullptr, *ByOrgFrCB = nullptr,
              *ByOrgToCB = nullptr, *ByPerFrCB = nullptr, *ByPerToCB = nullptr;
    QLineEdit *OsbIDE = nullptr, *OsbNumE = nullptr, *OrgFrE = nullptr, *OrgToE = nullptr,
              *PerFrE = nullptr, *PerToE = nullptr;
    QLineEdit* OsbSumE = nullptr;
    QPushButton *ExpBtn = nullptr, *ImpBtn = nullptr;
    QPushButton *CopyInpGivBtn = nullptr, *CopyMovGivBtn = nullptr, *CopyGivKreBtn = nullptr;
    // Movements page.
    QCheckBox *ByPazCB = nullptr, *LiveCB = nullptr;
    QPushButton *OpenOsbBtn = nullptr, *OpenPatBtn = nullptr, *UpdatePatientBtn = nullptr;
    QPushButton *DateSBtn = nullptr, *DateFBtn = nullptr, *DateBtn = nullptr;
    QPushButton *OsfDelAsBtn = nullptr, *DisParBtn = nullptr, *RemParBtn = nullptr;
    QRadioButton *OsfAllRB = nullptr, *OsfForWsfRB = nullptr;
    // The movement totals: "Остаток на начало", "Движение за период:", "Остаток на конец".
    QLineEdit *Date1DBE = nullptr, *DebGiv1DBE = nullptr, *GivKre1DBE = nullptr;
    QLineEdit *DebE = nullptr, *GivE = nullptr, *KreE = nullptr, *UnitE1 = nullptr;
    QLineEdit *SunDebE = nullptr, *SunGivE = nullptr, *SunKreE = nullptr;
    QLineEdit *Date2E = nullptr, *DebGiv2E = nullptr, *GivKre2E = nullptr;
    QLabel* SunMesE = nullptr;
    // The closing store balance is green from this on, red below; 10 once a material is chosen.
    double StoreThreshold = 0;
    // Stock by lots page.
    QRadioButton *ByParPluRB1 = nullptr, *ByParAllRB1 = nullptr, *ByParMinRB1 = nullptr;
    QCheckBox* ByNotNullCB = nullptr;
    QComboBox* NotNullE = nullptr;
    // Lot turnover page.
    QRadioButton *ByParPluRB = nullptr, *ByParAllRB = nullptr, *ByParMinRB = nullptr;
    QComboBox* ExCB = nullptr;
    QPushButton *AddDivBtn = nullptr, *RemDivBtn = nullptr;
    // Turnover sheet page.
    QCheckBox *UseInvCB = nullptr, *PlusDateCB = nullptr;
    QRadioButton *BySvoPluRB = nullptr, *BySvoAllRB = nullptr, *BySvoMinRB = nullptr;
    QCheckBox *ByDebSvoCB = nullptr, *ByKreSvoCB = nullptr, *ByGivSvoCB = nullptr;
    QRadioButton *View1RB = nullptr, *View2RB = nullptr;
    QTableView* WsfGrid1 = nullptr;
    QLineEdit* DateWsfE = nullptr;
    QPushButton* DateWsfBtn = nullptr;
    QPushButton *PrintOsbBtn = nullptr, *ExtBtn = nullptr, *ExpExcelBtn = nullptr;
    QPushButton* HelpBtn = nullptr;
    QAction *TabTopItem = nullptr, *TabLeftItem = nullptr;

    // Filter keys (the edits show names).
    double DocNo = 0, CabNo = 0, StfNo = 0, PatNo = 0, PerFrNo = 0, PerToNo = 0;
    double OrgFrNo = 0, OrgToNo = 0;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void BuildUi();
    void BuildMenus();
    QWidget* BuildTopStrip();
    QWidget* BuildGroupsPanel();
    QWidget* BuildFilterColumn();
    QWidget* BuildTab(TTab tab);
    void ConnectRefreshers();
    void OnTabChanged(int index);
    void RefreshOsbs();
    void RefreshOsfs();
    void RefreshScl();
    void RefreshPars();
    void RefreshSvo();
    void RefreshWsfs();
    void ShowColumns(TTab tab);
    void ApplySvoView();
    void ShowDocumentsTotal();
    void ShowMovementTotals();
    void UpdateLineButtons();
    bool AddInventoryRow();
    QLayout* BuildMovementTotals(QWidget* page);
    void AddMovementSummary(TReport& report);
    void SetCaption(TTab tab, int rows);
    void SortBy(TTab tab, int section);
    void MarkSvoPrintRows(TReport& report, const std::vector<QString>& fields);
    void PickValue(QCheckBox* box, const std::function<bool()>& pick);
    void StepDay(int days);
    // The window became the active one: the slot, the grid font, the edition's captions, the
    // navigator, the rights.
    void Activated();
    // The room and workplace filters' captions of the user's edition.
    void ApplyProfileCaptions();
    double CurrentNumber(TQuery& list, const char* field) const;
    QList<double> SelectedKeys(TTab tab, const char* keyField);
    bool ConfirmAdmin() const;
    double CurrentGroupNo() const;

    TOsfsDM* FDm = nullptr;
    std::unique_ptr<TQuery> FOsf, FScl, FSvo, FWsf1, FSli, FSub;
    std::array<QTableView*, TabCount> FGrids{};
    std::array<QMenu*, TabCount> FMenus{};
    std::array<TQueryModel*, TabCount> FModels{};
    std::array<QLabel*, TabCount> FCaptions{};
    std::array<bool, TabCount> FStale{};
    bool FWsfStale = true;
    // The stock state has switched the navigator's division filter on once: the user's choice
    // after that is kept when the tab is shown again.
    bool FSclDivTicked = false;
    std::array<TOsfsOrder, TabCount> FOrders{};
    TQueryModel *FSliModel = nullptr, *FSubModel = nullptr, *FWsf1Model = nullptr;
    TOsfTotals FTotals;
    int FRefreshing = 0;
};

void RegisterOsfsWindow();
