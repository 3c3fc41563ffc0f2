#pragma once

// "Служба размещения": rooms by days. The grid page shows each room of type 3 as a row and each
// day of the window as a column, every day cell split into the stays that cover it; the list page
// lists the same stays. Commands create requests, bookings, stays, repairs and unavailable periods
// through the stay dialog, mark check-outs, delete stays, open the client card and the room card,
// and create events for the resident of the chosen cell. One instance (registry slot 23).

#include "scheduling/accommodation/StayGrid.h"

#include <QWidget>

#include <memory>
#include <vector>

class QAction;
class QCheckBox;
class QDateEdit;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTabWidget;
class QTableView;
class TQuery;
class TQueryModel;

constexpr int HcpsFormSlot = 23;
constexpr int HcpsInactiveCode = 72;

// The events of the events panel: caption and visit type.
struct TStayEvent
{
    const char* Caption;
    int VtyNo;
};
const std::vector<TStayEvent>& StayEvents();

class THcpsForm : public QWidget
{
    Q_OBJECT
public:
    explicit THcpsForm(QWidget* parent = nullptr);
    ~THcpsForm() override;

    TQuery& TabVis() const { return *FStays; }
    TStayGridModel& GridModel() const { return *FModel; }
    double CurRoom() const { return FCurRoom; }
    double CurVisit() const { return FCurVisit; }
    QDate SelFirst() const { return FSelFirst; }
    QDate SelLast() const { return FSelLast; }
    bool Filled() const { return FFilled; }

    QTabWidget* PagesPC;
    QTableView* HcpG;
    QTableView* VisDBG;
    QDateEdit* DateE;
    QLineEdit* NColE;
    QPushButton *DateBtn, *LeftBtn, *RightBtn, *LeftWeekBtn, *RightWeekBtn, *QntUpBtn, *QntDnBtn;
    QPushButton *ZoomInBtn, *ZoomOutBtn, *ZoomUpBtn, *ZoomDnBtn, *RefreshBtn;
    QCheckBox *ColorCB, *FloorCB, *DivCB, *FreeCB;
    QLineEdit *FloorE, *DivE;
    QPushButton *CabSelBtn, *DivSelBtn;
    QPushButton *VisInsBtn, *VisUpdBtn, *VihDelBtn, *InsPreBtn, *InsBroBtn, *InsProBtn, *InsRemBtn,
        *InsNedBtn, *UpdDonBtn, *UpdPatBtn, *UpdCabBtn, *EventsBtn;
    QGroupBox* EventsGB;
    std::vector<QPushButton*> EventBtns;
    std::vector<QLabel*> LegendPanels;

    void InitRefreshQuery();
    void NColEChange();
    void HcpGSelectCell(int row, int column);
    void SizeListColumns();
    void ReadSelection();
    void ApplyEditionCaptions();
    void DateBtnClick();
    void MoveDays(int days); // the day and week buttons
    void QntUpBtnClick();
    void QntDnBtnClick();
    void Zoom(int width, int height);
    void CabSelBtnClick();
    void DivSelBtnClick();
    // Commands; each true when something was stored.
    bool VisInsBtnClick();
    bool VisUpdBtnClick();
    bool VihDelBtnClick();
    bool InsertStay(const QString& command); // "Pre", "Bro", "Pro", "Rem", "Ned"
    bool UpdDonBtnClick();
    void UpdPatBtnClick();
    bool UpdCabBtnClick();
    bool InsEveBtnClick(int vtyNo);
    void VisDBGCellClick(int column);
    bool RoomHeaderClick(); // the room card of the current room

protected:
    void changeEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    double ListValue(const char* field) const;
    void SetDefaults(const QString& origin);
    void UpdateCommands();
    QColor ListRowColour(int row) const;
    void FitColumns();

    std::vector<std::pair<QAction*, QPushButton*>> MenuActions;
    std::unique_ptr<TQuery> FStays;
    TStayGridModel* FModel;
    TQueryModel* FListModel;
    double FCurRoom = 0;
    double FCurVisit = 0;
    int FCurRow = -1;
    int FCurCol = -1;
    QDate FSelFirst, FSelLast;
    bool FFilled = false;
    int FZoomWidth = 0; // the day columns' steps of "Расширить/Сузить клетки" since the last fit
    double FFloorNo = 0;
    double FDivNo = 0;
};

THcpsForm* HcpsFormInstance();
void RegisterHcpsForm();
