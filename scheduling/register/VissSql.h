#pragma once

// The statements of the visits register as plain functions: the register's filters in, SQL text
// and its bound values out. Every key, number and date is a bound value; orders come from a fixed
// mapping of the grids' fields to real columns. Also the register's counters over the rows of its
// detailed list, without a window.

#include "core/lib/Lib.h"

#include <QDate>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <vector>

class TDialect;

// The tabs of the register, in the order of its page control.
enum class TVissTab { Detailed = 0, Summary, CallList, HomeCalls, Emergency, Cards };

// The summary's grouping: "По специалистам", "По клиентам", "По регистраторам".
enum class TVissSvoBy { Doc, Pat, Ope };

// The statistics boxes: the column and the value each one lists.
struct TVisStatBox
{
    const char* Column;
    int Value;
};
// In the order of the panel: Обращения П, ПР, РК, ПВТ; Записи П; Консультации П, ПР, РК, ПВТ;
// Лечения П, Л.
const std::vector<TVisStatBox>& VissStatBoxes();

struct TVissFilters
{
    bool ByPeriod = true; // "За период с:"
    QDate DateS, DateF;   // start day 00:00 to end day 00:00, both listed
    bool ByCab = false;   // "Помещ:" (room 0 included)
    double CabNo = 0;
    bool ByVty = false; // "Тип:" (summary only)
    double VtyNo = 0;
    bool ByPat = false; // "Клиент:"
    double PatNo = 0;
    bool ByOrg = false; // "Организация:"
    double OrgNo = 0;
    bool ByOpe = false; // "Регистратор:"
    double OpeNo = 0;
    bool ByPmt = false; // "ФО:"
    double PmtNo = 0;
    bool WithHidden = false; // the "+" box: payment method 121 included
    bool ByDoc = false;      // "Специалист:"
    double DocNo = 0;
    bool OnlyStaff = false; // "Только штатные"
    bool ByAdg = false;     // "Рекл. группа:"
    double AdgNo = 0;
    bool ByAds = false; // "Рекл. источ.:"
    double AdsNo = 0;
    bool WithPreBooking = true; // "Включая предзапись"
    bool Fact = false;          // "Факт" ("План" is always on)
    bool CardsOut = false;      // "Невозврат карт"
    bool ByOrd = false;         // "По счету:"
    QString OrdText;
    bool ByVisNo = false; // "ID:"
    QString VisNoText;
    bool NotDone = false;        // "Не выполненные" of the call list
    std::vector<bool> StatBoxes; // ticked boxes, by the index of VissStatBoxes()
    TSqlFilter Div;              // the main window's division filter on PRP_DIV_NO
    // Right 100024: only the user's own visits, whatever the specialist filter says.
    bool OwnOnly = false;
    double OwnPerNo = 0;
};

struct TVissSql
{
    QString Text;
    QVariantMap Params;
};

// The default orders.
inline const QString VissDefaultOrder = QStringLiteral("VIS_DATE_PS, VIS_DATE_FS");
inline const QString VissSvoDefaultOrder = QStringLiteral("PER_FULL_NAME");

// The detailed list of a tab (every tab but the summary). `order` is a clause given by
// VissOrderOf or the default, with its direction.
// "По счету:" or "ID:" ticked with a text that is no whole number lists nothing, and
// `notANumber` (when given) says why; it is emptied otherwise.
TVissSql BuildVissListSql(const TDialect& dialect, TVissTab tab, const TVissFilters& f,
                          const QString& order = VissDefaultOrder, QString* notANumber = nullptr);
// The summary by specialist, client or registrar: PER_NO, PER_FULL_NAME, VIS_COUNT,
// HOURS_PLAN, HOURS_FACT, MEAN_PLAN, MEAN_FACT. "По счету:" as in the list.
TVissSql BuildVissSvoSql(const TDialect& dialect, TVissSvoBy by, const TVissFilters& f,
                         const QString& order = VissSvoDefaultOrder, QString* notANumber = nullptr);

// The order a title click on a grid field gives (a calculated field by the column it shows);
// empty for a field the list does not sort by.
QString VissOrderOf(const TDialect& dialect, const QString& field);
QString VissSvoOrderOf(const QString& field);

// The period of one day: start and the day after.
bool VissIsOneDay(const TVissFilters& f);

// --- counters -----------------------------------------------------------------------------------

// What the counters read of one row of the detailed list.
struct TVissRow
{
    QVariant Obr, Zap, Kon, Ord; // VIS_OBR ... VIS_ORD
    QVariant Km;                 // VIS_KM
    bool CardOut = false;        // VIS_DATE_KOU filled
    bool CardIn = false;         // VIS_DATE_KIN filled
    QVariant Minutes;            // VIS_MINUTES
    QVariant TotalPay;           // ORD_TOTAL_PAY
    QVariant CrnNo;              // ORD_CRN_NO
};

struct TVissCounters
{
    int Rows = 0;
    int ObrFirst = 0, ObrRecom = 0, ObrAdv = 0, ObrTotal = 0;
    int ZapFirst = 0;
    int KonFirst = 0, KonRecom = 0, KonAdv = 0, KonTotal = 0;
    int OrdFirst = 0, OrdRepeat = 0, OrdTotal = 0;
    int CardsOut = 0, CardsIn = 0;
    // The call list's sums of the code columns.
    int SumKm = 0, SumObr = 0, SumZap = 0, SumKon = 0, SumOrd = 0;
    double Minutes = 0;
    double TotalPay = 0;
    bool MixedCurrencies = false;

    int CardsNotBack() const { return CardsOut - CardsIn; }
    // "Отработка = Нл / Пр %:": empty when nobody came.
    QString WorkOffText() const;
    QString TotalText() const { return QStringLiteral("ВСЕГО: %1").arg(Rows); }
};
TVissCounters CountVisits(const std::vector<TVissRow>& rows);

// The summary's totals.
struct TVissSvoTotals
{
    double Count = 0, Plan = 0, Fact = 0;
    QString CountText() const;
    QString PlanText() const;
    QString FactText() const;
    QString MeanPlanText() const; // "-" when nothing was counted
    QString MeanFactText() const;
};

// The title of the text export of a tab.
QString VissExportTitle(TVissTab tab);
