#pragma once

// "Заказ - счет": TOreForm, the food order editor. A food order is a course of type 106 (in the
// hall) or 112 (outside it), so the editor is a course window on the base: its dishes are the
// service lines, its products the material lines, its head the waiter, cashier, tariff, payment
// method and coefficient. What it writes joins the order's transaction, which "Выполнить выбр."
// and a dish or product line editor's OK commit (the order's totals with its lines); Cancel undoes
// what came after the last such commit. It adds the restaurant's part: the table, place and guests,
// the opening, closing and payment times, the groups and the menu (a click adds a dish), the
// individual menu of a diagnosis's standard, and "&ЧЕК", which stores the order and prints its
// receipt.

#include "courses/food/FoodData.h"
#include "courses/window/OrdWindow.h"

class QSpinBox;

class TOreForm : public TOrdWindowForm
{
    Q_OBJECT
public:
    explicit TOreForm(QWidget* parent = nullptr);
    ~TOreForm() override;
    // The font size of the groups, menu and dishes: OPT_ORE_FONT_SIZE when set, else 8.
    static int ListFontSize(int option);
    static TOrdWindowParams Params();

    // The menu's modes ("По группам" and "ИНДИВИДУАЛЬНОЕ МЕНЮ:" exclude each other).
    void SetByGroups(bool on);
    void SetByDiagnosis(bool on);
    void ApplyDiagnosis(double diaNo, const QString& text);
    void DiaSelBtnClick();
    void RefreshGroups();
    void RefreshMenu();
    // The division filter of the groups and the menu: its division and "и ниже".
    void SetDivFilter(bool on, double divNo, bool withChildren);
    // A title click on the groups or the menu: sorted by that column.
    void SortGroups(int column);
    void SortMenu(int column);
    // A click on a menu row: that dish, quantity 1, with the coefficient of "СКИДКА:".
    void MenuRowClick(int row);
    // The set picker "Выбор услуг": its rows become dishes (unknown codes and zero quantities
    // skipped).
    void InsSetBtnClick();
    // "Закрыть": the closing time is now; counts as a change.
    void OrdCloseBtnClick();
    // The calendar beside "ОПЛАЧЕН:" (starting at now): the payment date; counts as a change.
    void PaidDateBtnClick();
    // "&ЧЕК": stores the order (OK) and prints its receipt once stored; an unchanged stored
    // order is printed at once.
    void ReceiptBtnClick();
    void ShowOrderTimes();
    // The client picker: the order's client, the client of its new lines and the name shown.
    void PatSelBtnClick();
    // "Выполнить выбр." and "Выполнить все": the dishes done on the order's opening date and
    // time ("ДАТА:").
    void DoneSelOjbsBtnClick();
    void DoneAllOjbsBtnClick();

    QLineEdit* TableE;
    QLineEdit* PlaceE;
    QSpinBox* GuestsE;
    QLabel* OpenL;
    QLabel* CloseL;
    QLabel* PaidL;
    QPushButton* PaidDateBtn;
    QPushButton* OrdCloseBtn;
    QPushButton* PatSelBtn;
    QPushButton* GiveBtn; // "Выдать": the selected products issued to the order's client
    QTableView* GroupsG;
    QCheckBox* DivCB;
    QLineEdit* DivE;
    QPushButton* DivSelBtn;
    QCheckBox* DivChildCB;
    QTableView* MenuG;
    QCheckBox* ByGroupsCB;
    QCheckBox* ByDiaCB;
    QLineEdit* DiaE;
    QPushButton* DiaSelBtn;
    QLabel* GroupsL;

protected:
    void NewCourseTypeAndTitle() override;
    void CourseShown() override;
    // Products are written off as the order's: its opening date, payment method, division as the
    // store, table as the room, the "МЕСТО:" text as the place, and no specialist.
    TOsfWriteOff WriteOffTarget() const override;
    // The dishes' done mark takes the width of its mark; the name the rest.
    void FitListColumns() override;

private:
    QWidget* BuildFoodPanel();
    void ShapeAsOrder();
    // The group of the current groups row (0: none).
    double CurrentGroup() const;
    std::unique_ptr<TQuery> FMenu;
    TQueryModel* FMenuModel = nullptr;
    std::unique_ptr<TQuery> FGroups;
    TQueryModel* FGroupsModel = nullptr;
    TFoodMenuMode FMode;
};

// Opens a food order (0: a new one of `type` with the table and place) in the editor; after a
// stored "&ЧЕК" prints the receipt. True when stored.
bool OpenFoodOrder(double ordNo, double cabNo = 0, double plaNo = 0,
                   int type = FoodOrder::HallType);
// The key of the last order the editor stored new.
double LastNewFoodOrderNo();
