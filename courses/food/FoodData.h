#pragma once

// The food service's rules: a food order is a course (ORDERS of type 106 in the hall or 112
// outside it) whose dishes are service lines and whose products are material lines, read and
// written through the course module. Here: the order's defaults, the menu and the day's list
// statements, adding dishes (one by one and from a chosen set), marking them done, the order's
// receipt and the order's delete. Every key and value of a statement is bound; every write joins
// the transaction that is open (the order editor's), a savepoint inside it where a part must be
// undone alone; "Выполнить выбр." alone commits it (DoneSelectedDishes).

#include "core/lib/Lib.h"
#include "courses/data/OrdsData.h"
#include "finance/fiscal/SparkUnit.h"

#include <QDate>
#include <QList>
#include <QPair>
#include <QString>

namespace FoodOrder {
constexpr int HallType = 106;    // "Заказы в зале"
constexpr int OutsideType = 112; // "Заказы вне зала"
constexpr int HiddenPmt = 121;   // payment method hidden without "+"
constexpr int DeleteAudit = 105017;
constexpr int WindowCode = 50;
} // namespace FoodOrder

// The values of a new order. `presets` are the window's table, place and type.
struct TFoodOrderDefaults
{
    QDateTime Start;
    double PatNo = 0;
    double Doc1No = 0;
    double Doc2No = 0;
    double CabNo = 0;
    double PlaNo = 0;
    double DivNo = 0;
    int Type = FoodOrder::HallType;
    double TrfNo = 0;
    double PmtNo = 0;
    double CurNo = 0;
};
// Fills the new order's row (the edit protocol's single-record query): now, one guest, no client,
// the user as waiter and cashier, the presets, KO 1, products outside the totals.
void InitNewFoodOrder(TOrdsDM& dm, const TFoodOrderDefaults& d);

// The coefficient typed in "СКИДКА:" (a comma or a point); false with a message when it is no
// number or not above 0.
bool ParseFoodKo(const QString& text, double& ko);

// --- the menu ------------------------------------------------------------------------------------
// "По группам" and "ИНДИВИДУАЛЬНОЕ МЕНЮ:" exclude each other: ticking one unticks the other.
struct TFoodMenuMode
{
    bool ByGroups = false;
    bool ByDiagnosis = false;
    double GroupNo = 0;
    double DiaNo = 0;
    void SetByGroups(bool on)
    {
        ByGroups = on;
        if (on)
            ByDiagnosis = false;
    }
    void SetByDiagnosis(bool on)
    {
        ByDiagnosis = on;
        if (on)
            ByGroups = false;
    }
    // The division filter of the groups and of the whole menu ("ПОДРАЗДЕЛЕНИЕ:", "и ниже").
    bool ByDiv = false;
    bool WithChildren = false;
    double DivNo = 0;
    // The sort columns chosen by a title click (a column of the list's own, else the designed
    // order: groups by code, the menu by the dish's code).
    QString GroupOrder;
    QString MenuOrder;
};
// The dishes priced in `trfNo`, of the current group or of the diagnosis's standard; the whole
// menu keeps to the division filter.
TOrdSql FoodMenuSql(const TFoodMenuMode& mode, double trfNo);
// The groups (the root left out) of the division filter.
TOrdSql FoodGroupsSql(const TFoodMenuMode& mode);

// --- dishes --------------------------------------------------------------------------------------
// One dish line of the open order with the coefficient in its three KO columns and the order's
// waiter; not priced (the caller reprices once). 0 when refused (no tariff, read-only, closed).
double InsDishLine(TOrdsDM& dm, double ko, double quantity, double jobNo);
// A dish from the menu: the line, then the repricing. The new line's key or 0.
double AddMenuDish(TOrdsDM& dm, const QString& koText, double jobNo);
// The chosen set's rows as (code, quantity text): codes not in the price list and quantities that
// are 0 or no number are skipped; one repricing after. Returns the number of lines added.
int AddSetDishes(TOrdsDM& dm, const QString& koText, const QList<QPair<QString, QString>>& rows);
// Marks the lines done with the order's opening date and time (ORD_STRT, not the course module's
// done-date) and the course module's specialists, and commits the order's open transaction at
// once (a transaction of its own when none is open): the marks and everything the order wrote
// before them stay whatever its window does next, the order's totals counted from its stored
// lines stored with them (the order's window stores them with every such commit), and the window
// goes on in a new transaction. Verified lines are left alone. Returns the number of lines marked.
int DoneSelectedDishes(TOrdsDM& dm, const QList<double>& ojbNos);
// Every dish line of the order the same way, inside a savepoint of the open transaction: nothing is
// committed for the order. Each verified line is named in a warning.
int DoneAllDishes(TOrdsDM& dm);

// --- the receipt ---------------------------------------------------------------------------------
// The sale of a stored order: the done dishes (in the dishes list's order) and their total with
// the coefficient; the correction text "/СКИДКА".
TSparkSale FoodOrderSale(TDatabase* db, double ordNo);
// Prints the receipt of the stored order through the fiscal register. Refused under 100035, when
// the order is not stored or lacks a required field (waiter, tariff, currency, payment method);
// a second receipt of an order in one run is asked first. True when the register took it.
bool PrintFoodReceipt(TDatabase* db, double ordNo);
// Forgets the receipts printed in this run (tests).
void ClearPrintedFoodReceipts();

// --- the day's list ------------------------------------------------------------------------------
struct TFoodListFilter
{
    QDate Day;
    int Type = 0; // 0 both, else 106 or 112
    double TableNo = 0;
    bool ByTable = false;
    double PlaceNo = 0;
    bool ByPlace = false;
    double RoomNo = 0;
    bool ByRoom = false;
    bool Done = false;
    bool Paid = false;
    bool Plus = true; // unticked: payment method 121 hidden
    TSqlFilter Div;   // the main window's division filter (MainDivFilter("ORD_DIV_NO"))
    QString Order;    // a column of the list; always descending
};
// Orders opened from the day's 00:00 to the next day's 00:00, both included; the table, place,
// client, waiter and currency are outer-joined, so an order without them is listed.
TOrdSql FoodListSql(const TFoodListFilter& f);

// The table and place a click on the hall plan chooses: a room whose parent room is on the plan
// too is a place at that table; any other room is a table (no place). Codes are CAB_CODE.
struct TFoodSpot
{
    double TableNo = 0;
    double PlaceNo = 0;
    QString TableCode, PlaceCode;
};
TFoodSpot FoodSpotOfCode(TDatabase* db, const QString& code, const QStringList& planCodes);

// Deletes the order with its dishes and products after two questions: refused under 100035
// (read-only access); the audit row (with 105017) and the deletes share one transaction.
bool DeleteFoodOrder(TDatabase* db, double ordNo);
