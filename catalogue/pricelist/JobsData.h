#pragma once

// The price list: items (JOBS), their tariff prices (JOBPRICES), the group tree (JOBLISTS), the
// memberships of items in groups (JOBLIS) and the consumption norms (JOBSTF).
//
// The rules that need no screen are plain functions here (conversion, validity, prime cost,
// percents of accruals, code tools, the item-list statement); the routines that write run on a
// database given to them and keep their counters and dependent rows in the same transaction.

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include "core/lib/Lib.h"

#include <optional>

class TDatabase;
class TQuery;

// Catalogue numbers of the price-list tables (keys of rows created in bulk).
constexpr int JobsTableNo = 130;
constexpr int JobPricesTableNo = 129;
constexpr int JobListsTableNo = 128;
constexpr int JobStfTableNo = 132;

// "ДОСТУП / ПРАЙС-ЛИСТ / Только чтение": every routine below that writes refuses under it.
constexpr int JobsReadOnlyRight = 100045;
// Throws EDatabaseError when the user holds the read-only right of the price list.
void RequireJobsWritable();

// The navigation row of the group tree ("[..]"), listed below the top level.
constexpr qint64 JliUpRowNo = -1;

// Kinds of price-list rows (JOB_TYPE).
namespace JobKind {
inline const QString Service = QStringLiteral("У");
inline const QString Goods = QStringLiteral("Т");
inline const QString Work = QStringLiteral("Р");
inline const QString Header = QStringLiteral("З");
inline const QString Empty = QStringLiteral("П");
inline const QString Total = QStringLiteral("И");
inline const QString Comment = QStringLiteral("К");
} // namespace JobKind

// --- pure rules ----------------------------------------------------------------------------------

// A price in the chosen currency: cost × rate of the price's currency / rate of the chosen one.
// Empty when a rate is missing or the chosen rate is 0.
std::optional<double> ConvertPrice(std::optional<double> cost, std::optional<double> priceRate,
                                   std::optional<double> chosenRate);

// An item is valid while JOB_VALID is empty or not earlier than now (a date without time stops
// being valid at the start of its day).
bool IsJobValid(const QDateTime& validUntil, const QDateTime& now);

// The calculated cost fields of an item.
struct TJobCost
{
    int MatsCount = 0;               // JOB_MATS_COUNT
    std::optional<double> StfsPrice; // JOB_STFS_PRICE, empty without norm rows
    double TotalPrice = 0;           // JOB_TOTAL_PRICE
};
// JOB_TOTAL_PRICE = JOB_PRICE + JOB_JOBS_PRICE + JOB_STFS_PRICE, an empty value counting as 0.
TJobCost JobCostOf(std::optional<double> jobPrice, std::optional<double> jobsPrice, int matsCount,
                   std::optional<double> stfsSum);
// Reads the norm rows of an item (quantity × material price) and computes its cost fields.
TJobCost CalcJobCost(TDatabase& db, qint64 jobNo, std::optional<double> jobPrice,
                     std::optional<double> jobsPrice);

// An accrual as a percent of the price (empty when the price is 0) and back.
std::optional<double> AccrualPercent(double accrual, double cost);
double AccrualFromPercent(double percent, double cost);

// Automatic code of the row at `index` (from 0) of a group: group code + index × step, the
// number written with at least two digits.
QString AutoJobCode(const QString& groupCode, int index, int step);
// Pads a code shorter than `length` by inserting `fill` at `position` (from 1; beyond the end
// appends) until it is long enough. Codes already long enough stay as they are. An empty fill
// cannot lengthen a code: the caller refuses it (see AlignFillValid).
QString AlignJobCode(const QString& code, int length, const QString& fill, int position);
bool AlignFillValid(const QString& fill);

// --- the item list statement ---------------------------------------------------------------------

enum class TJobSearchMode { ByName, ByGroupName, ByCode, ByGroupCode };

struct TJobsFilter
{
    qint64 CurrencyNo = 100; // currency of the converted price
    bool ByGroup = false;    // "По группе"
    qint64 GroupNo = 0;      // the current group row
    bool OnlyValid = true;   // "Только действующие"
    QDateTime Now;           // the server's time for "Только действующие"
    bool Services = false, Goods = false, Works = false, Headers = false; // kind boxes
    bool ByRoom = false;                                                  // "Помещение:"
    qint64 RoomNo = 0;
    bool NotInGroup = false; // "Не включенные в группу"
    TJobSearchMode SearchMode = TJobSearchMode::ByName;
    QString SearchText;
    bool ByTariff = true; // "Тариф:"
    qint64 TariffNo = 0;
    bool WithNorms = false; // "Имеющие нормы расхода"
    QString Order = QStringLiteral("JOB_DENOTE");
};

struct TBuiltSql
{
    QString Sql;
    QVariantMap Params;
};

// Sets a built statement with its values on `q` and opens it.
void OpenBuilt(TQuery& q, const TBuiltSql& b);
// Reopens `q` (closed, its old values cleared) on a built statement and goes back to the row whose
// `keyField` is `keep` (0: the first row).
void ReopenBuilt(TQuery& q, const TBuiltSql& b, const QString& keyField, qint64 keep);

// The statement of the price-list window's item list; every value is bound. The order is taken
// from a fixed list of columns (anything else falls back to the code).
TBuiltSql BuildJobsSql(const TJobsFilter& filter);
// The caption prefix for the ticked kind boxes; empty when none is ticked.
QString JobKindsPrefix(const TJobsFilter& filter);
// The group list of one level ("[..]" comes with the children below the top level), with the
// column PLUS_CALC: "▶" on a group with subgroups, "▲" on "[..]", empty otherwise.
// At the top level `topFilter` narrows the groups further (the main window's division filter
// on JLI_DIV_NO, the window's room filter on JLI_CAB_NO).
TBuiltSql BuildJobListsSql(qint64 level, TJobSearchMode mode, const QString& searchText,
                           const QString& order = QStringLiteral("JLI_CODE, JLI_NAME"),
                           const TSqlFilter& topFilter = {});

// --- writes --------------------------------------------------------------------------------------

// The first reference to an item from a course service line or a material line, as the refusal
// text to show; empty when nothing refers to it.
QString JobReferenceMessage(TDatabase& db, qint64 jobNo);
// Deletes an item with its norms, prices and memberships in one transaction.
void DeleteJobRows(TDatabase& db, qint64 jobNo);
// Makes an item a member of a group (nothing when it already is).
void AddJobToGroup(TDatabase& db, qint64 groupNo, qint64 jobNo);

// Memberships of the cut, copy and include commands. Include skips the items already in the
// group and returns a warning for each; the "[..]" row (or no group) takes no items.
void ExcludeJobsFromGroup(TDatabase& db, qint64 groupNo, const QList<qint64>& jobs);
QStringList IncludeJobsInGroup(TDatabase& db, qint64 groupNo, const QString& groupName,
                               const QList<qint64>& jobs);

// Group tree. All of them run in one transaction with the parent's counter.
// The division and room a group or item is bound to ("Привязка"); 0 is none.
struct TJobBinding
{
    qint64 DivNo = 0;
    qint64 CabNo = 0;
};
// What a new group or item is bound to: the main window's division when its division filter is
// ticked, the price-list window's room when its room filter is ticked.
TJobBinding JobBindingPreset(bool byDiv, qint64 divNo, bool byRoom, qint64 roomNo);

// Inserts a group under `parent` (0: top level) and returns its key.
qint64 InsertJobGroup(TDatabase& db, qint64 parent, const QString& code, const QString& name,
                      const TJobBinding& binding = {});
// True when `node` is `group` or lies below it.
bool IsInJobSubtree(TDatabase& db, qint64 group, qint64 node);
// Refusal text when a group cannot be moved to `newParent`, empty when it can.
QString JobGroupMoveRefusal(TDatabase& db, qint64 group, qint64 newParent);
// Moves a group (refused as above: returns the refusal text, empty on success).
QString MoveJobGroup(TDatabase& db, qint64 group, qint64 newParent);
// Deletes a group without subgroups together with its memberships; returns the refusal text,
// empty on success.
QString DeleteJobGroup(TDatabase& db, qint64 group);

// Changes the code and name of a group (never the "[..]" row).
// With a binding given, the group's division and room change too.
void UpdateJobGroup(TDatabase& db, qint64 group, const QString& code, const QString& name,
                    const std::optional<TJobBinding>& binding = std::nullopt);
// Binds groups to a division (0 detaches them) in one transaction; the "[..]" row is left alone.
void SetJobGroupsDivision(TDatabase& db, const QList<qint64>& groups, qint64 divNo);

// Copies every norm row of one item to another and recomputes the target's count and cost of
// norms, in one transaction. Returns the number of rows copied; refuses (returns -1) to copy an
// item onto itself.
int CopyJobNorms(TDatabase& db, qint64 fromJob, qint64 toJob);

// The remembered values of the item and price editors (they last as long as the window).
struct TJobsMemory
{
    QString LastJobCode;
    qint64 LastPriceTariff = 0;
};

// Messages of the price list (added to the built-in message table).
void AddJobsMessages();
