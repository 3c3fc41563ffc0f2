#pragma once

// "Служба питания": TRstsForm, the food service's list window. The day's food orders with their
// filters, new, open and delete, and the hall plan ("Ресторан.svg" of the plans folder) beside the
// list: a click on a table or a place of the plan makes it the window's current one, used by the
// "По столу" and "По месту" filters and as a new order's preset.

#include "courses/food/FoodData.h"

#include <QWidget>

#include <memory>

class QCheckBox;
class QDateEdit;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QTableView;
class TPremisesPlan;
class TQuery;
class TQueryModel;

class TRstsForm : public QWidget
{
    Q_OBJECT
public:
    explicit TRstsForm(QWidget* parent = nullptr);
    ~TRstsForm() override;
    static bool Exists();

    TQuery& TabQuery() const { return *FTab; }
    TFoodListFilter Filter() const;
    double CurTable() const { return FSpot.TableNo; }
    double CurPlace() const { return FSpot.PlaceNo; }

    void InitRefreshOrds();
    void SortBy(const QString& column);
    void MoveDay(int days);
    void OrdInsResBtnClick();
    void OrdUpdBtnClick();
    void OrdDelBtnClick();
    // The hall plan: loads the file (a missing one leaves the panel empty) and takes a click.
    bool LoadPlan(const QString& fileName);
    void PlanObjectClicked(const QString& id);

    QDateEdit* DateE;
    QPushButton *LeftBtn, *RightBtn, *RefreshBtn;
    QRadioButton *HallRB, *OutsideRB, *AllRB;
    QCheckBox *ByTableCB, *ByPlaceCB, *ByRoomCB, *OrderedCB, *DoneCB, *PaidCB, *BlackCB;
    QLineEdit *TableE, *PlaceE, *RoomE;
    QPushButton *OrdInsResBtn, *OrdUpdBtn, *OrdDelBtn;
    QGroupBox* OrdsGB;
    QTableView* OrdsDBG;
    QGroupBox* PlanGB;
    TPremisesPlan* Plan;
    QPushButton *ZoomInBtn, *ZoomOutBtn;

protected:
    void changeEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    double CurrentOrder() const;
    std::unique_ptr<TQuery> FTab;
    TQueryModel* FModel = nullptr;
    QString FOrder = QStringLiteral("ORD_STRT");
    double FRoomNo = 0;
    TFoodSpot FSpot;
    bool FShown = false;
};

// Registers the window with the main window's "Служба питания".
void RegisterFoodWindows();
