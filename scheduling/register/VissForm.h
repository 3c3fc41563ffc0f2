#pragma once

// "Общий учет приемов": the general account of visits and events over a period. Five detailed
// tabs (appointments, the call list, home calls, emergency calls, card movement) and a summary
// by specialist, client or registrar, one panel of filters for all of them, the counters under
// the lists, the commands of each tab through the visits module's editors, prints and the text
// export. One instance (registry slot 64); its lists live in the register's data module.

#include "scheduling/register/VissData.h"
#include "scheduling/register/VissGrid.h"

#include <QWidget>

#include <functional>
#include <map>
#include <memory>

class QAction;
class QButtonGroup;
class QCheckBox;
class QComboBox;
class QDateEdit;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class TQuery;
class QTabWidget;
class QTableView;
class QTimer;

constexpr int VissFormSlot = 64;
constexpr int VisOwnDataRight = 100024; // "ДОСТУП / Доступ только к своим данным"
constexpr int VisDayFormSlot = 66;

// The print of an emergency call card (the courses module installs it): the client, the call's
// visit, its course, and whether the services are printed.
using TCallCardPrint =
    std::function<void(double patNo, double visNo, double ordNo, bool withServices)>;
void SetCallCardPrint(TCallCardPrint print);
bool HasCallCardPrint();

class TVissForm : public QWidget
{
    Q_OBJECT
public:
    explicit TVissForm(QWidget* parent = nullptr);
    ~TVissForm() override;

    TVissRegDM& RegDM() { return *FDM; }
    TVissTab ActiveTab() const;
    void SetActiveTab(TVissTab tab);
    QString ActiveTabCaption() const;
    // The register's state as the builders take it (right 100024 and the division filter in).
    TVissFilters Filters() const;
    TVissSvoBy SvoBy() const;
    QString Order() const { return FOrder; }
    QString SvoOrder() const { return FSvoOrder; }
    QTableView* ActiveGrid() const;

    void InitRefreshAll();
    void InitRefreshVis();
    void InitRefreshVisSvo();
    void ShowVisitStatistics();
    void ShowNumberNote();
    void ShowSummaryTotals();
    void ApplyEditionCaptions();
    const TVissCounters& LastCounters() const { return FCounters; }

    // Commands; each true when it changed something.
    bool InsExeBtnClick();  // a new appointment (detailed tab) or home call
    bool UpdExeBtnClick();  // the editor of the row's type
    bool DelExeBtnClick();  // "Удалить запись ?"
    bool VibInsItemClick(); // a new call-list entry
    bool VibUpdItemClick();
    bool VibDelItemClick(); // the selected rows
    void VisDayBtnClick();  // "Записать": the call-list entry booked in the day grid
    void VicInsItemClick(); // emergency calls: the call card
    void VicUpdItemClick();
    bool VicDelItemClick();
    void PrintCallCardClick();
    void UpdatePatientBtnClick(); // "Карта клиента"
    // A click on the summary's name column: the specialist's or the client's card.
    void VisSvoGridCellClick(int column);
    bool ExtBtnClick(const QString& fileName = QString());
    void LeftBtnClick();
    void RightBtnClick();
    void SetDay(const QDate& day); // "Выбор даты приемов на день"
    void VisGridTitleClick(int section);
    void VisSvoGridTitleClick(int section);
    void TimerTimer();
    void AutoItemClick();
    void ByPatBtnClick();
    void ByDocBtnClick();
    void ByCabBtnClick();
    void PatSelBtnClick();
    void DocSelBtnClick();
    void OrgSelBtnClick();
    void OpeSelBtnClick();
    void CabSelBtnClick();
    void PrintDet1BtnClick();
    void PrintDet2BtnClick();
    void PrintTalonBtnClick();
    void PrintSPBtnClick();
    void PrintVicsQRBtnClick();
    void VirsQRBtnClick();

    // Widgets by their names.
    QTabWidget* VisPC;
    QTableView *VisGrid, *VisSvoGrid, *VibGrid, *VikGrid, *VicGrid, *VicdGrid;
    QLabel *DetPanel, *SvoPanel, *VibPanel;
    QCheckBox* PeriodCB;
    QDateEdit *DateSE, *DateFE;
    QPushButton *LeftBtn, *RightBtn, *DateBtn, *RefreshBtn, *ExtBtn;
    QCheckBox* CabCB;
    QLineEdit *CabCodeE, *CabNameE;
    QCheckBox* VisTypeCB;
    QComboBox* VisTypeCombo;
    QCheckBox* PatCB;
    QLineEdit* PatE;
    QCheckBox* OrgCB;
    QLineEdit* OrgE;
    QCheckBox* OpeCB;
    QLineEdit* OpeE;
    QCheckBox* PmtCB;
    QComboBox* PmtDBC;
    QCheckBox* BlackCB;
    QCheckBox* DocCB;
    QLineEdit* DocE;
    QPushButton *PatSelBtn, *DocSelBtn, *OrgSelBtn, *OpeSelBtn, *CabSelBtn;
    QPushButton *ByPatBtn, *ByDocBtn, *ByCabBtn;
    // The filter rows' "... из списка": the toggles' work from beside the filter.
    QPushButton *PatRowBtn, *DocRowBtn, *CabRowBtn;
    QCheckBox* StaffCB;
    QCheckBox* AdgCB;
    QComboBox* AdgLCB;
    QCheckBox* AdsCB;
    QComboBox* AdsLCB;
    QCheckBox *PreCB, *PlanCB, *FactCB, *CardsCB;
    QCheckBox* OrdCB;
    QLineEdit* OrdE;
    QCheckBox* VisNoCB;
    QLineEdit* VisNoE;
    QLabel* NumberNoteL; // why a number filter lists nothing
    QCheckBox* NotDoneCB;
    QGroupBox* StatGB;
    std::vector<QCheckBox*> StatCBs;
    std::vector<QLabel*> StatGroupLs; // "Обращения:", "Записи:", "Консультац:", "Лечения:"
    QRadioButton *SvoDocRB, *SvoPatRB, *SvoOpeRB;
    QPushButton *InsExeBtn, *UpdExeBtn, *DelExeBtn;
    QPushButton *VibInsBtn, *VibUpdBtn, *VibDelBtn, *VisDayBtn;
    QPushButton *VikInsBtn, *VikUpdBtn, *VikDelBtn;
    QPushButton *VicInsBtn, *VicUpdBtn, *VicDelBtn;
    QPushButton *PrintDet1Btn, *PrintDet2Btn, *PrintTalonBtn, *PrintSPBtn, *PrintVicsQRBtn,
        *VirsQRBtn, *UpdatePatientBtn;
    QCheckBox *PrintMinutesCB, *PrintServicesCB;
    QPushButton* PrintCallCardBtn = nullptr;
    QAction* AutoItem;
    QTimer* Timer;
    // The counters by their captions ("Первичных:" of "Обращений:" is "ObrFirstL", ...).
    std::map<QString, QLabel*> Counter;

protected:
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void BuildFilters(QWidget* panel);
    QWidget* BuildTab(TVissTab tab, QTableView*& grid, const QString& caption);
    static void SizeColumns(QTableView* grid, const TVissModel& model);
    void FilterChanged();
    void FillCombos();
    void PageChanged();
    double RowNumber(const char* field);
    bool RequireClientsWindow() const;
    void PrepareDefaults();
    // The document editor's fields from the current row of the list that moved last.
    void FollowCurrentRow();
    void EnableRegistry();
    void Paused(const std::function<void()>& work);
    void PickFilter(int kind, double& key, QLineEdit* name, QCheckBox* box);

    std::unique_ptr<TVissRegDM> FDM;
    TVissModel* FModel;
    TVissModel* FSvoModel;
    QString FOrder = VissDefaultOrder;
    QString FOrderDir;
    QString FSvoOrder = VissSvoDefaultOrder;
    QString FSvoOrderDir;
    double FCabNo = 0, FPatNo = 0, FOrgNo = 0, FOpeNo = 0, FDocNo = 0;
    TVissCounters FCounters;
    std::vector<std::pair<int, QWidget*>> FCounterPanels;
    bool FShown = false;
    bool FRefreshing = false;
    TQuery* FFollowed = nullptr;
};

// Registers the register window in the forms registry.
void RegisterVissForm();
