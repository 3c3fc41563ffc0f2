#pragma once

// The statements of the stock overview's lists, built from the window's filter state alone: a
// fixed select, one condition per ticked filter, the order from a fixed list of columns. Every
// value is bound: keys as numbers, a typed ID or lot number parsed (empty or not a whole number:
// no condition), searches as escaped LIKE patterns, the workplace as text. A period exists only
// when its box is ticked and both dates are valid; otherwise no date condition is added.
//
// The turnover sheet, the stock by lots and the lot turnover are each one grouped statement: the
// opening and the period are conditional sums over the stock lines of each material or lot, the
// opening from an inventory snapshot a join on the snapshot chosen per material. On PostgreSQL
// the sheet of a period and the stock by lots sum each listed row's lines apart (a lateral join),
// and on SQLite the sheet of a period without an opening (a sum a column), so that the list
// walked in its order shows its first rows before every row is summed.

#include "core/db/Dialect.h"
#include "warehouse/lots/ParSelSql.h"

#include <QDate>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVariantMap>

// The six document types in the order the type filter lists them.
const QStringList& OsfsDocTypes();

enum class TOsfsGroup { None, Group, SubGroup };
enum class TOsfsSearch { StuffName, ParNo, ParCode, Any }; // the kinds of `QTypeCB`

// The filters the lists share, as the window holds them.
struct TOsfsFilter
{
    bool ByDate = false;
    QString DateSText; // "dd.mm.yyyy"
    QString DateFText;
    bool ByDiv = false; // the main window's "По подразделению"
    double DivNo = 0;
    bool WithChildren = false; // "(+)"
    bool ByDoc = false;
    double DocNo = 0;
    bool ByCab = false;
    double CabNo = 0;
    bool ByPla = false;
    QString PlaText;
    bool ByStf = false;
    double StfNo = 0;
    bool ByPmt = false;
    double PmtNo = 0;
    bool ShowHidden = false; // "+" ticked (only a holder of right 100000 can tick it)
    bool ByPat = false;
    double PatNo = 0;
    bool ByPar = false;
    QString ParText;
    QSet<QString> Types; // none: every type
    TOsfsGroup Group = TOsfsGroup::None;
    double SliNo = 0; // the current group or subgroup row
    TOsfsSearch SearchKind = TOsfsSearch::StuffName;
    QString SearchText;

    // The period's bounds; both invalid when there is no period.
    bool HasPeriod() const;
    QDate Start() const;
    QDate End() const;
    // One of the specialist, room and workplace filters is on.
    bool ByHolder() const { return ByDoc || ByCab || ByPla; }
};

// Filters of the documents page ("Нак").
struct TOsbPageFilter
{
    bool ById = false;
    QString IdText;
    bool ByNumber = false;
    QString NumberText;
    bool ByOrgFr = false;
    double OrgFrNo = 0;
    bool ByOrgTo = false;
    double OrgToNo = 0;
    bool ByPerFr = false;
    double PerFrNo = 0;
    bool ByPerTo = false;
    double PerToNo = 0;
};

// A list's order: a field among the list's own, descending or not.
struct TOsfsOrder
{
    QString Field;
    bool Descending = false;
};

TStockSql BuildOsbListSql(const TOsfsFilter& f, const TOsbPageFilter& page,
                          const TOsfsOrder& order = {});
// `unboundOnly`: "Не привязанные к партиям".
TStockSql BuildOsfListSql(const TOsfsFilter& f, bool unboundOnly, const TOsfsOrder& order = {});
TStockSql BuildWsfListSql(const TOsfsFilter& f, const TOsfsOrder& order = {});
// Groups (of the main window's division when its filter is on) and the subgroups of a group.
TStockSql BuildSliListSql(const TOsfsFilter& f);
TStockSql BuildSubListSql(double groupNo);

// --- turnover sheet ---------------------------------------------------------------------------
enum class TSvoRows { WithMovement, All, WithoutMovement };
struct TSvoOptions
{
    bool UseInventory = false; // "Использовать инвентаризацию"
    bool PlusDate = false;     // "Включать Дату Н в расчет оборота"
    TSvoRows Rows = TSvoRows::WithMovement;
    bool KindDeb = true, KindGiv = true, KindKre = true;
};
// Columns: STUFF_NO, STUFF_NAME, STUFF_MIN_DIV/DOC/CAB/PLA, UNIT_DENOTE, SNAP_DATE (the
// snapshot's date, empty when the opening is not from one: it refers to the start), WSF_NO,
// FLAG_INV, WSF_DEBGIV, WSF_GIVKRE, SUM_DEB, SUM_GIV, SUM_KRE, DIF_DEBGIV, DIF_GIVKRE,
// DIF_DEBKRE.
TStockSql BuildSvoSql(const TOsfsFilter& f, const TSvoOptions& o, const TOsfsOrder& order,
                      const TDialect& dialect);

// The minimum a row is held against, by the filter that applies (the last wins, as in the print):
// the column and the closing balance column; empty when none applies.
struct TSvoMinimum
{
    QString MinColumn;
    QString ClosingColumn;
    int HeaderMessage = 0; // the print's header of the minimum column (1220 to 1223)
};
TSvoMinimum SvoMinimumOf(const TOsfsFilter& f);
// Whether a row is marked red: the minimum is at least the closing balance; on screen a zero
// minimum never marks, in print it does.
bool SvoBelowMinimum(double minimum, double closing, bool forPrint);

// The print's marks of a turnover row under "Контроль неснижаемых остатков": the store closing
// against the store's minimum under the division filter, the on-hand closing against the
// minimum of each holder filter that is on; the material's name whenever either is marked.
struct TSvoRowValues
{
    double MinDiv = 0, MinDoc = 0, MinCab = 0, MinPla = 0;
    double StoreClose = 0, OnHandClose = 0;
};
struct TSvoPrintMarks
{
    bool Store = false, OnHand = false;
    bool Name() const { return Store || OnHand; }
};
TSvoPrintMarks SvoPrintMarksOf(const TOsfsFilter& f, const TSvoRowValues& v);

// The columns of the turnover sheet that the view shows ("Вид 1" all; "Вид 2" by the filters).
struct TSvoView
{
    bool StoreOpen = true, OnHandOpen = true, Deb = true, Kre = true;
};
TSvoView SvoViewOf(const TOsfsFilter& f, bool view2);

// --- stock by lots ---------------------------------------------------------------------------
enum class TLotRows { WithMovement, All, WithoutMovement };
// "Только с остатками" relations of the closing store balance to 0.
const QStringList& NotNullRelations(); // "> 0", "<> 0", "< 0", "= 0", "<= 0", ">= 0"
struct TSclOptions
{
    TLotRows Rows = TLotRows::WithMovement;
    bool OnlyWithBalance = true;
    QString Relation = QStringLiteral("> 0"); // not in the list: no lot
};
// Columns: PAR_NO, PAR_CODE, PAR_DIV_NO, PAR_STF_NO, PAR_STF_PRC, STUFF_NO, STUFF_NAME,
// UNIT_DENOTE, CURRENCY_NO, CUR_DENOTE, SUMDEBGIV1, SUMDEB, SUMGIV, SUMDEBGIV2. In the form of
// `dialect`'s engine (the same rows on both).
TStockSql BuildSclSql(const TOsfsFilter& f, const TSclOptions& o, const TOsfsOrder& order,
                      const TDialect& dialect);

// --- lot turnover ------------------------------------------------------------------------------
enum class TParRows { WithMovement, All, Empty };
// Columns: PAR_NO, PAR_DATE_EX, PAR_DATE_L, PAR_CODE, PAR_DIV_NO, PAR_STF_NO, PAR_STF_PRC,
// PAR_PMT_NO, PAR_CUR_NO, STUFF_NAME, UNIT_DENOTE, CUR_DENOTE, DIV_COLOR, SUMDEB, SUMGIV, SUMKRE,
// SUMDEBGIV, SUMGIVKRE, SUMDEBKRE.
TStockSql BuildParTurnoverSql(const TOsfsFilter& f, TParRows rows, const TOsfsOrder& order = {});

// --- movement totals --------------------------------------------------------------------------
struct TOsfTotalsLine
{
    double Deb = 0, Giv = 0, Kre = 0;          // quantities (empty: 0)
    double SumDeb = 0, SumGiv = 0, SumKre = 0; // money
    QString Currency;
};
struct TOsfTotals
{
    double Deb = 0, Giv = 0, Kre = 0;
    double SumDeb = 0, SumGiv = 0, SumKre = 0;
    double StoreClose = 0, OnHandClose = 0;
    bool MixedCurrencies = false;
};
// The quantities add up only with the material or lot filter on (different materials are not
// added); the money always; `storeOpen` and `onHandOpen` come from the current inventory row.
TOsfTotals ComputeOsfTotals(const QList<TOsfTotalsLine>& lines, const TOsfsFilter& f,
                            double storeOpen, double onHandOpen);
