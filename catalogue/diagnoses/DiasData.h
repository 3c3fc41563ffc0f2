#pragma once

// Diagnoses (DIAGNOSES), their groups (DIALISTS), the memberships (DIALIS) and the treatment
// standards (JOBDIA): the list statements of the diagnoses window and picker, and the writes of
// its commands. Every value is bound; the writes that touch several tables run in one
// transaction.

#include "catalogue/pricelist/JobsData.h"
#include "core/lib/Pickers.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

class TDatabase;

constexpr int DiagnosesTableNo = 107;
constexpr int DiaListsTableNo = 109;
constexpr int JobDiaTableNo = 125;
constexpr int OrdDiaTableNo = 138;

// Right "ДОСТУП / СПРАВОЧНИК ДИАГНОЗОВ / Только чтение".
constexpr int DiasReadOnlyRight = 100044;
// Throws EDatabaseError under the read-only right: every routine below that writes calls it.
void RequireDiasWritable();

enum class TDiaSearchMode { ByCode, ByName, All };

// The group list of the diagnoses window and picker.
struct TDliFilter
{
    bool ByDiv = false;
    qint64 DivNo = 0;
    bool WithChildren = true;
    bool ByRoom = false;
    qint64 RoomNo = 0;
    QString Order = QStringLiteral("DLI_CODE");
};
TBuiltSql BuildDliSql(const TDliFilter& filter);

// The diagnosis list.
struct TDiaFilter
{
    TDiaSearchMode Mode = TDiaSearchMode::ByName;
    QString Text;
    bool ByGroup = false;
    qint64 GroupNo = 0; // 0 with ByGroup: nothing is listed
    bool ByObject = false;
    qint64 ObjectNo = 0;
    bool WithStandard = false; // "Только имеющие стандарт"
    bool ByDiv = false;        // applies without ByGroup
    qint64 DivNo = 0;
    bool WithChildren = true;
    bool ByRoom = false;
    qint64 RoomNo = 0;
    QString Order = QStringLiteral("DIA_CODE");
};
TBuiltSql BuildDiaSql(const TDiaFilter& filter);

// The standard rows of a diagnosis, by service code.
TBuiltSql BuildJdiSql(qint64 diaNo);

// Profile words of the diagnoses window.
struct TDiasCaptions
{
    QString Window, List, Standard, StandardColumn;
};
TDiasCaptions DiasCaptions(const QString& profileCode);

// --- records
// --------------------------------------------------------------------------------------

struct TDiaRecord
{
    qint64 No = 0;
    QString Code;
    QString Text;
    QByteArray Pic;
    qint64 Color = 0;
    qint64 ObjNo = 0;
    qint64 DivNo = 0;
    qint64 CabNo = 0;
};
TDiaRecord ReadDia(TDatabase& db, qint64 diaNo);
// Inserts (No == 0: a new key is drawn into it) or updates.
void StoreDia(TDatabase& db, TDiaRecord& record);
// Another diagnosis with the same trimmed code or name (a new one: any).
bool DiaCodeOrNameTaken(TDatabase& db, const QString& code, const QString& text,
                        qint64 exceptNo = 0);

struct TDliRecord
{
    qint64 No = 0;
    QString Code;
    QString Name;
    qint64 DivNo = 0;
    qint64 CabNo = 0;
};
TDliRecord ReadDli(TDatabase& db, qint64 dliNo);
void StoreDli(TDatabase& db, TDliRecord& record);

struct TJdiRecord
{
    qint64 No = 0;
    qint64 DiaNo = 0;
    qint64 JobNo = 0;
    double Quantity = 1;
    QString JobName; // read only
};
TJdiRecord ReadJdi(TDatabase& db, qint64 jdiNo);
void StoreJdi(TDatabase& db, TJdiRecord& record);
bool JdiExists(TDatabase& db, qint64 diaNo, qint64 jobNo);
// The largest quantity a standard row holds.
constexpr double MaxJdiQuantity = 999999;

// --- commands
// -------------------------------------------------------------------------------------

// The refusal when a course diagnosis or a course service line refers to the diagnosis; empty
// when nothing does.
QString DiaReferenceMessage(TDatabase& db, qint64 diaNo);
// Deletes a diagnosis with its standard rows and memberships, in one transaction.
void DeleteDia(TDatabase& db, qint64 diaNo);
// Deletes a group with its memberships (the diagnoses stay), in one transaction.
void DeleteDli(TDatabase& db, qint64 dliNo);
void DeleteJdi(TDatabase& db, qint64 jdiNo);
// Membership of one diagnosis (nothing when it already is a member / is not).
void InsDiaLis(TDatabase& db, qint64 dliNo, qint64 diaNo);
void DelDiaLis(TDatabase& db, qint64 dliNo, qint64 diaNo);
bool IsInDiaList(TDatabase& db, qint64 dliNo, qint64 diaNo);

// Includes diagnoses (key, text) in a group; those already in it are skipped, each with the
// warning returned.
QStringList IncludeDiasInGroup(TDatabase& db, qint64 dliNo, const QString& dliName,
                               const QList<std::pair<qint64, QString>>& dias);

// The rows of the services set picker as standard rows of a diagnosis: each row with a service
// and a quantity above 0 (the quantity as typed, at most MaxJdiQuantity) is added; the others are
// skipped, and so is a service the standard has already (the row editor refuses it too), whose
// name goes into `present`. Returns the number added. All rows are added in one transaction.
int AddStandardRows(TDatabase& db, qint64 diaNo, const QList<TServiceSetRow>& rows,
                    QStringList* present = nullptr);

void AddDiasMessages();
