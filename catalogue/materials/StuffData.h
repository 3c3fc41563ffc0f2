#pragma once

// The materials catalogue: materials (STUFF), their groups and subgroups (two levels of
// STFLISTS) and the memberships of materials in them (STFLIS).
//
// Every routine that writes first checks the read-only right of the materials dictionary and
// refuses with EStuffReadOnly; the writes that touch several tables run in one transaction.

#include "catalogue/pricelist/JobsData.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

#include <stdexcept>

class TDatabase;

// Catalogue numbers of the materials tables.
constexpr int StuffTableNo = 183;
constexpr int StfListsTableNo = 181;
constexpr int StfLisTableNo = 180;

// "ДОСТУП / СПРАВОЧНИК МАТЕРИАЛОВ / Только чтение".
constexpr int StuffReadOnlyRight = 100046;

// Thrown by a write when the user holds the read-only right.
class EStuffReadOnly : public std::runtime_error
{
public:
    EStuffReadOnly();
};

bool StuffReadOnly();

// The current VAT rate held by the program: stock receipts set it from their document's VAT and
// the bills register from the general setting; 0 until one of them ran. A new material takes it.
double& CurrentVatRate();

// --- VAT arithmetic ------------------------------------------------------------------------------

// Price with VAT from the price without it: VAT amount = cents(rate × price / 100), result =
// cents(price + VAT amount). `roundSetting` is the user's money rounding (0 rounds to cents).
double StuffPriceWithVat(double priceWithoutVat, double vatRate, int roundSetting = 0);
// Price without VAT from the price with it: VAT amount = cents(rate × price / (rate + 100)),
// result = price − VAT amount (not rounded again).
double StuffPriceWithoutVat(double priceWithVat, double vatRate, int roundSetting = 0);

// --- list statements -----------------------------------------------------------------------------

enum class TStuffSearchMode { ByName, ByCode, ByGroupName, ByGroupCode, All };
enum class TStuffScope { All, ByGroup, BySubgroup };

struct TStuffsFilter
{
    TStuffSearchMode Mode = TStuffSearchMode::ByName;
    QString Text;
    TStuffScope Scope = TStuffScope::All;
    qint64 ListNo = 0; // the current group (ByGroup) or subgroup (BySubgroup)
    QString Order = QStringLiteral("STUFF_NAME");
    bool Descending = false;
    bool ForPicker = false; // the picker's narrower column list, code search case-insensitive
};

// The materials list. Search texts and keys are bound; the order comes from a fixed column list.
TBuiltSql BuildStuffsSql(const TStuffsFilter& filter);
// The group list (top level); the group modes filter it by name or code.
// `divFilter` is the main window's division filter on SLI_DIV_NO.
TBuiltSql BuildStuffGroupsSql(TStuffSearchMode mode, const QString& text,
                              const QString& order = QStringLiteral("SLI_CODE"),
                              const TSqlFilter& divFilter = {});
// The subgroups of a group.
TBuiltSql BuildStuffSubgroupsSql(qint64 groupNo, const QString& order = QStringLiteral("SLI_CODE"));
// "Группы - N", or the materials caption for the scope.
QString StuffsCaption(TStuffScope scope, const QString& listName, int count);

// --- checks --------------------------------------------------------------------------------------

// The refusal when a stock row refers to the material (WARSTF before ORDSTF); empty when none.
QString StuffReferenceMessage(TDatabase& db, qint64 stuffNo);
// True when another material (not `exceptNo`) has this code (when not empty) or trade name.
bool StuffDuplicateExists(TDatabase& db, const QString& code, const QString& name,
                          qint64 exceptNo = 0);

// --- writes --------------------------------------------------------------------------------------

// Deletes a material with its consumption norms and memberships in one transaction; returns the
// refusal text (a stock reference), empty on success.
QString DeleteStuff(TDatabase& db, qint64 stuffNo);

// Inserts a group (parent 0) or subgroup and returns its key.
qint64 InsertStuffList(TDatabase& db, qint64 parent, const QString& code, const QString& name);
void UpdateStuffList(TDatabase& db, qint64 sliNo, const QString& code, const QString& name);
// Why a group or subgroup cannot be deleted (a group that still has subgroups), empty when it can.
QString StuffListRefusal(TDatabase& db, qint64 sliNo);
// Deletes a group or subgroup with its memberships (one transaction) and returns the refusal
// text, empty on success: a group with subgroups is refused and nothing is deleted. The
// materials stay.
QString DeleteStuffList(TDatabase& db, qint64 sliNo);
// Binds groups to a division (0 detaches them).
void SetStuffListsDivision(TDatabase& db, const QList<qint64>& lists, qint64 divNo);

struct TStuffRef
{
    qint64 No = 0;
    QString Name;
};
// Adds the materials to a group or subgroup, skipping (with a warning each) those already there.
QStringList IncludeStuffsInList(TDatabase& db, qint64 sliNo, const QString& listName,
                                const QList<TStuffRef>& stuffs);
void ExcludeStuffsFromList(TDatabase& db, qint64 sliNo, const QList<qint64>& stuffs);

// The fields of a material that the editor writes.
struct TStuffRecord
{
    qint64 No = 0;
    QString Code, Name, FullName, NameLat, NameRus, Articul, Notes;
    QString LecForm, LecGroup, Sizing, Dosage;
    std::optional<double> PriceWithoutVat; // STUFF_PRC
    std::optional<double> Price;           // STUFF_PRICE, required
    std::optional<double> Vat;             // STUFF_NDS
    qint64 CurrencyNo = 0;                 // required
    qint64 UnitNo = 0;                     // required
    qint64 OrgNo = 0;
    // "Минимальные остатки": on the store, at a person, in a room, at a workplace.
    std::optional<double> MinDiv, MinDoc, MinCab, MinPla;
    QByteArray Pic; // "Внешний вид", RTF
};
TStuffRecord ReadStuff(TDatabase& db, qint64 stuffNo);
// The refusal of a record that cannot be stored, empty when it can: the required fields first,
// then (for a new material, or a changed code or name) a material with the same code or name.
QString StuffStoreRefusal(TDatabase& db, const TStuffRecord& r);
// Inserts (No = 0; the key is drawn from STF_NO_SEQ and written back) or updates a material.
void StoreStuff(TDatabase& db, TStuffRecord& r);

// A material stored in its own editor, and the group or subgroup a new one joined (0: none).
struct TStoredStuff
{
    TStuffRecord Record;
    bool Inserted = false;
    qint64 ListNo = 0;
};
// Stores the materials again, in order and in one transaction of their own, after the transaction
// they were first stored in was rolled back: a new one draws a new key (later edits of it follow
// the new key) and joins its group again.
void StoreStuffsAgain(TDatabase& db, const QList<TStoredStuff>& stuffs);

// The trade profiles, whose windows speak of goods and equipment instead of drugs.
bool StuffTradeProfile(const QString& profileCode);

// Messages of the materials catalogue (904, 905, 902, 908 and the refusals).
void AddStuffMessages();
