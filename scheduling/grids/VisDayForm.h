#pragma once

// The booking grids as windows. "Запись к специалистам" (TVisDayForm, registry slot 66): one
// date, a row per specialist, room or workplace with working hours that day. "Запись по дням"
// (TVisDaysForm, slot 67): a row per date of the period, for the chosen specialist or room. Both
// book, move, copy and delete visits on the cells through the grid book (VisGridData.h), open the
// visit editors by type and the cards, mark reserve time, print tickets and quick-print
// templates, and reload their visits on a timer while they are the active window.

#include "core/shell/FormsRegistry.h"
#include "core/shell/Navigator.h"
#include "scheduling/grids/BookingCellDelegate.h"
#include "scheduling/grids/VisGridData.h"

#include <QAbstractTableModel>
#include <QWidget>

#include <memory>

class QAction;
class QCheckBox;
class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QSpinBox;
class QStackedWidget;
class QTableView;
class QTimer;
class QToolButton;
class TQuickPrintPanel;
struct TTemplateContext;

constexpr int VisDaysFormSlot = 67;
constexpr int VisGridsReadOnlyRight = 100030;
constexpr int VisPreBookingRight = 100025;
constexpr int VisHiddenPmtRight = 100000;

// The cells of a grid book as a table model (the delegate draws them).
class TBookingGridModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    TBookingGridModel(TVisGridBook& book, QObject* parent);
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    void Reload();
    void CellChanged(int col, int row);
    QString HeaderCaption; // cells (0, 0) and (N+1, 0)

private:
    TVisGridBook& FBook;
};

class TVisGridForm : public QWidget, public INavigatorFollower, public ISavesWithMainWindow
{
    Q_OBJECT
public:
    TVisGridForm(std::unique_ptr<TVisGridBook> book, int slot, QWidget* parent);
    ~TVisGridForm() override;

    TVisGridBook& Book() { return *FBook; }
    int Slot() const { return FSlot; }

    // Columns from the settings, then everything; rows, visits and cells.
    void InitRefreshCells();
    void InitRefreshAll();
    void NavigatorRefresh() override { InitRefreshCells(); }
    void SetPrintContext(TTemplateContext& context) const;
    void SaveQuickPrint();
    void SaveWithMainWindow() override { SaveQuickPrint(); }

    // Commands.
    void SelectCell(int col, int row);
    bool InsertItemClick();
    bool PreBookingClick();
    bool UpdateItemClick();
    bool DeleteItemClick();
    void CutClick();
    void CopyClick();
    void PasteClick();
    void Talon1Click();
    void Talon2Click();
    void PatCardClick();
    void OrgCardClick();
    void TimerTimer();
    void AutoItemClick();
    void ApplyRights();
    void ApplyProfileCaptions();

    // Widgets by their names.
    QLabel* CaptionP;
    QTableView* VisG;
    TBookingGridModel* Model;
    TBookingCellDelegate* Delegate;
    QPushButton *InsBtn, *PreBtn, *UpdBtn, *DelBtn, *CutBtn, *CopyBtn, *PasteBtn;
    QPushButton *Res5Btn, *Res6Btn, *Res7Btn, *ResDelBtn;
    QPushButton *Talon1Btn, *Talon2Btn, *PatBtn, *OrgBtn, *RefreshBtn, *HelpBtn, *PanelBtn;
    QPushButton *WiderBtn, *NarrowerBtn, *TallerBtn, *LowerBtn, *EvenBtn;
    QCheckBox *HideRefusedCB, *PmtCB, *HiddenPmtCB;
    QComboBox* PmtDBC;
    QCheckBox *RoomColoursCB, *RainbowCB, *WhiteFontCB;
    // The colour scale under the options: the rainbow while "Радуга:" is ticked, else white.
    QLabel* PaletteImg;
    void DrawRainbowPalette(bool on);
    QSpinBox* DeltaColE;
    QAction *InsItem, *UpdItem, *DelItem, *CutItem, *CopyItem, *PasteItem, *AutoItem;
    QStackedWidget* DetailsPC;
    QLabel *PatDetailsL, *ConDetailsL;
    TQuickPrintPanel* QuickPrint;
    QWidget* RightP;
    QTimer* Timer;

protected:
    // The window's own controls into the book's state.
    virtual void ReadState() = 0;
    virtual QString Title() const = 0;
    virtual int HeaderWidth() const = 0;
    // How the cells' second and third lines and the row headers are drawn.
    virtual TBookingCellDelegate::TRowMode CellRowMode() const = 0;
    // A double-click or "Изменить" on a row header cell.
    virtual bool EditRowHeader(int row);
    void AddFilterRow(QWidget* w);
    void Refreshed();
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

    QWidget* TopP;     // the window's own date and mode controls
    QWidget* FiltersP; // the filter line

private:
    void BuildCommon();
    void ShowDetails();
    void Paused(const std::function<void()>& work);
    void ReserveToggled(QPushButton* button, bool down);
    void FillPmtCombo();
    void Reselect();

    std::unique_ptr<TVisGridBook> FBook;
    int FSlot;
    bool FShown = false;
    bool FReselecting = false;
};

class TVisDayForm : public TVisGridForm
{
    Q_OBJECT
public:
    explicit TVisDayForm(QWidget* parent = nullptr, TDatabase* db = nullptr);

    TVisDayBook& DayBook() { return static_cast<TVisDayBook&>(Book()); }
    void SetDate(const QDate& date);
    void MoveDate(int days);

    QDateEdit* DateE;
    QPushButton *WeekdayBtn, *DayBackBtn, *DayFwdBtn, *WeekBackBtn, *WeekFwdBtn;
    QRadioButton *DocsRB, *CabsRB, *CacsRB;
    QCheckBox *OnlyLeadingCB, *OnlyStaffCB, *CabCB;
    QLineEdit* CabCodeE;
    QPushButton* CabSelBtn;
    TDaySort Sort = TDaySort::ByDivision;
    double RoomFilterNo = 0;

protected:
    void ReadState() override;
    QString Title() const override;
    int HeaderWidth() const override { return 130; }
    TBookingCellDelegate::TRowMode CellRowMode() const override;
    bool EditRowHeader(int row) override;
};

class TVisDaysForm : public TVisGridForm
{
    Q_OBJECT
public:
    explicit TVisDaysForm(QWidget* parent = nullptr, TDatabase* db = nullptr);

    TVisDaysBook& DaysBook() { return static_cast<TVisDaysBook&>(Book()); }
    void MovePeriod(int days);
    void SetDoc(double docNo, const QString& name);
    void SetRoom(double cabNo, const QString& code);

    QRadioButton *ByDocRB, *ByCabRB;
    QLineEdit *DocE, *CabCodeE;
    QPushButton *DocSelBtn, *CabSelBtn;
    QDateEdit *DateSE, *DateFE;
    QPushButton *DayBackBtn, *DayFwdBtn, *WeekBackBtn, *WeekFwdBtn, *DateBtn;
    double DocFilterNo = 0;
    double RoomFilterNo = 0;

protected:
    void ReadState() override;
    QString Title() const override;
    int HeaderWidth() const override { return 100; }
    TBookingCellDelegate::TRowMode CellRowMode() const override;
};

// Registers both grids in the forms registry.
void RegisterVisGridWindows();
