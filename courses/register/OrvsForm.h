#pragma once

// "Счета": the bills register. Every client's courses as bills over a period, filtered by client,
// specialists, number, payment method, organisation, division and the transfer mark, with the
// caption count and the four sums of the status bar; under the list the service lines, material
// lines and card entries of the current bill. One instance (registry slot 35).

#include "core/shell/Navigator.h"
#include "courses/register/OrvsOps.h"
#include "courses/register/OrvsSql.h"

#include <QWidget>

#include <array>
#include <memory>

class QCheckBox;
class QAction;
class QLabel;
class QMenu;
class QProgressBar;
class QLineEdit;
class QPushButton;
class QTabWidget;
class QTableView;
class QTextEdit;
class TQuery;
class TQueryModel;

constexpr int OrvsFormSlot = 35;

class TOrvsForm : public QWidget, public INavigatorFollower
{
    Q_OBJECT
public:
    explicit TOrvsForm(QWidget* parent = nullptr);
    ~TOrvsForm() override;

    // The window's filters as the builders take them (the navigator's division filter in).
    TOrvsFilters Filters() const;
    QString Order() const { return FOrder + FOrderDir; }
    TQuery& Bills() { return *FOrv; }
    TQuery& Jobs() { return *FJob; }
    TQuery& Stfs() { return *FStf; }
    TQuery& Notes() { return *FNot; }
    double CurrentOrdNo() const;

    void InitRefreshAll();
    void InitRefreshOrv();
    void InitRefreshNots();
    void InitRefreshJobs();
    void InitRefreshStfs();
    void NavigatorRefresh() override { InitRefreshAll(); }

    // Commands.
    void OrvGridTitleClick(int section);
    void NotGridTitleClick(int section);
    bool PatCardClick(); // "Карта клиента"
    void PatSelBtnClick();
    void DocSelBtnClick(int role); // 0..3
    void DocFromBtnClick(int role); // "Отфильтровать по специалисту n из списка"
    void PmtSelBtnClick();
    void OrgSelBtnClick();
    void LeftBtnClick();
    void RightBtnClick();
    void DayBtnClick();
    void DateBtnClick(bool to);
    bool InsNoteClick();
    bool UpdNoteClick();
    bool DelNoteClick();
    bool InsStfClick(); // the consumption line editor with the bill's defaults
    bool UpdStfClick();
    bool DelStfClick();

    // The write-off page and the service functions of the bills list.
    TStampChoices StampChoices() const;
    bool AddNormsClick(); // "Добавить МПС"
    bool StampClick();    // "Списать МПС"
    bool ClearClick();    // "Очистить МПС"
    bool SetMoveClick(int value);
    bool DivFromDocClick(bool onlyEmpty);
    bool StfsStoreClick();
    bool OrgClick();
    bool MoveTextClick(); // the administrator's transfer of course texts into card entries
    void WoDocBtnClick();
    void WoCabBtnClick();
    void WoStoreBtnClick();
    void WoFromBillBtnClick();

    QLabel* StatusPanel(int i) const { return FPanels[size_t(i)]; }

    // Widgets by their names.
    QPushButton* RefreshBtn;
    QCheckBox* PeriodCB;
    QLineEdit *DateSE, *DateFE;
    QPushButton *DateSBtn, *DateFBtn, *LeftBtn, *RightBtn, *DayBtn;
    QCheckBox* ColorCB;
    QCheckBox* PatCB;
    QLineEdit* PatE;
    QPushButton *PatSelBtn, *PatCardBtn;
    std::array<QCheckBox*, 4> DocCB;
    std::array<QLineEdit*, 4> DocE;
    std::array<QPushButton*, 4> DocSelBtn, DocFromBtn;
    QCheckBox* NoCB;
    QLineEdit* NoE;
    QLabel* NumberNoteL; // why the list is empty: "ID:" holds no whole number
    QCheckBox* PmtCB;
    QLineEdit* PmtE;
    QPushButton* PmtSelBtn;
    QCheckBox* BlackCB;
    QCheckBox* OrgCB;
    QLineEdit* OrgE;
    QPushButton* OrgSelBtn;
    QCheckBox *NoDivCB, *MarkCB;
    QTableView *OrvGrid, *JobGrid, *StfGrid, *NotGrid;
    QTabWidget *BottomPC, *LeftPC;
    QCheckBox *ByJobCB, *ByOrdCB;
    QPushButton *StfInsBtn, *StfUpdBtn, *StfDelBtn;
    QPushButton *NotInsBtn, *NotUpdBtn, *NotDelBtn, *NotRefreshBtn;
    QLabel* NotCaption;
    QLineEdit* WoDateE;
    QPushButton *WoDateBtn, *WoTodayBtn;
    QCheckBox* WoDocCB;
    QLineEdit* WoDocE;
    QPushButton* WoDocBtn;
    QCheckBox* WoCabCB;
    QLineEdit* WoCabE;
    QPushButton* WoCabBtn;
    QCheckBox* WoPlaCB;
    QLineEdit* WoPlaE;
    QCheckBox* WoStoreCB;
    QLineEdit *WoStoreE, *WoStoreCodeE;
    QPushButton *WoStoreBtn, *WoFromBillBtn;
    QPushButton *AddNormsBtn, *StampBtn, *ClearBtn;
    QMenu* ServiceMenu;
    QAction *SetMoveItem, *ClearMoveItem, *AttachDivItem, *DetachDivItem, *DivEmptyItem,
        *DivAllItem, *StfsStoreItem, *OrgItem, *MoveTextItem;
    QProgressBar* Progress;
    QTextEdit *OrdTextE, *NoteTextE;

protected:
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void BuildTop(QWidget* panel);
    void BuildFilters(QWidget* panel);
    QWidget* BuildBottom();
    QWidget* BuildWriteOff(QWidget* parent);
    void BuildServiceMenu();
    void Activate();
    void TickOrRefresh(QCheckBox* box);
    void CurrentBillChanged();
    void CurrentJobChanged();
    void ShowBillTotals();
    void ShowDetailTexts();
    void AfterStfsChanged(double ordNo, double curNo);

    std::unique_ptr<TQuery> FOrv, FJob, FStf, FNot;
    TQueryModel *FOrvModel, *FJobModel, *FStfModel, *FNotModel;
    std::array<QLabel*, 5> FPanels{};
    QString FOrder = OrvsDefaultOrder;
    QString FOrderDir;
    QString FNotOrder = OrvsNotesDefaultOrder;
    QString FNotOrderDir;
    double FPatNo = 0, FOrgNo = 0, FPmtNo = 0;
    std::array<double, 4> FDocNo{};
    double FShownOrdNo = -1;
    double FWoDocNo = 0, FWoCabNo = 0, FWoStoreNo = 0;
    bool FRefreshing = false;
};

// Registers the register in the forms registry.
void RegisterOrvsForm();
