#pragma once

// "Расписание работы" (registry slot 49): the working-hours entries of a period as a grid of
// specialists by days, beside it the side grid of each row's hours, rate and pay (both scroll
// together). Entries are added and changed in their dialog or painted with the brush from the
// entry template, deleted with one click, a selected week is copied onto other days; the
// schedule prints for a week or a month and exports the timesheet workbook.

#include "core/shell/Navigator.h"
#include "scheduling/schedule/RcpsGrid.h"

#include <QAbstractTableModel>
#include <QWidget>

#include <memory>

class QAction;
class QCheckBox;
class QDateEdit;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QSpinBox;
class QTableView;
class TRcpsDM;

constexpr int RcpsFormSlot = 49;

class TRcpsModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    TRcpsModel(TRcpsBook& book, bool side, QObject* parent);
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    void Reload();

private:
    TRcpsBook& FBook;
    bool FSide;
};

class TRcpsForm : public QWidget, public INavigatorFollower
{
    Q_OBJECT
public:
    explicit TRcpsForm(QWidget* parent = nullptr, TDatabase* db = nullptr);
    ~TRcpsForm() override;

    TRcpsBook& Book() { return FBook; }
    void InitRefreshAll();
    void NavigatorRefresh() override { InitRefreshAll(); }
    void ApplyRights();

    void SelectCell(int col, int row);
    bool InsertItemClick();
    bool UpdateItemClick();
    bool DocUpdItemClick();
    bool DeleteItemClick();
    void CopyWeekBtnClick();
    bool PastWeekBtnClick();
    void Print7BtnClick();
    void Print31BtnClick();
    bool PrintExcelBtnClick(const QString& fileName = QString());
    void MoveFirstDay(int days);

    QTableView *RcpG, *SalG;
    TRcpsModel *RcpModel, *SalModel;
    QWidget* RcpP;
    QPushButton *DelBtn, *UpdBtn, *InsBtn, *OneClickDelBtn, *BrushBtn, *PasteWeekBtn, *CopyWeekBtn,
        *PrintBtn, *Print7Btn, *ExcelBtn;
    QPushButton *DateBtn, *DayBackBtn, *DayFwdBtn, *WeekBackBtn, *WeekFwdBtn, *DaysUpBtn,
        *DaysDnBtn, *RefreshBtn, *HelpBtn;
    QPushButton *WiderBtn, *NarrowerBtn, *TallerBtn, *LowerBtn, *EvenBtn;
    QDateEdit* DateE;
    QLineEdit* NColE;
    QRadioButton *HoursMinutesRB, *ColonRB;
    QCheckBox *OnlyStaffCB, *ColourCB, *CabCB;
    QLineEdit* CabCodeE;
    QPushButton* CabSelBtn;
    QAction *InsItem, *UpdItem, *DelItem, *DocItem;
    int SelCol = 0, SelRow = 0;
    double RoomFilterNo = 0;

protected:
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void ReleaseModes();
    void PrepareTemplate();
    void ReadState();

    TRcpsBook FBook;
    TRcpsDM* FDM;
    bool FShown = false;
};

void RegisterRcpsForm();
