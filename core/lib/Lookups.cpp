/*
 * Opens the library windows in which a record is chosen, reads names and a sum by key, counts
 * namesakes and runs one statement under a savepoint. The pickers follow two paths: PickFilter
 * hands back the key as text and ticks a filter box, PickValue hands back a numeric key; PickStuff
 * reads its result itself. The name lookups share NameByKey, and both namesake counts share
 * CountNamesakes, which works in the caller's own query. No state is kept here: results go into
 * the caller's controls, query or variables.
 */
#include "core/lib/Lookups.h"

#include "core/db/Database.h"
#include "core/db/Query.h"
#include "core/db/SharedQueries.h"
#include "core/lib/BaseLib.h"
#include "core/lib/CourseLock.h"
#include "core/lib/LibPickers.h"
#include "core/lib/Messages.h"
#include "core/ui/Dialogs.h"

#include <QCheckBox>
#include <QWidget>

namespace {

// The key and the name are written before the box is ticked, because ticking may fire the caller's
// refresh at once and that refresh must find the new key. Without a box the choice is still
// written, and the result is false.
bool PickFilter(TLibPicker picker, const char* keyField, const char* nameField, QString& key,
                QWidget* nameControl, QCheckBox* filterBox)
{
    const TLibPickResult r = LibPickers().Pick({picker});
    if (!r.Ok)
        return false;
    key = KeyText(r.Number(QLatin1String(keyField)));
    WritePickedText(nameControl, r.Text(QLatin1String(nameField)));
    if (!filterBox)
        return false;
    // Must be read before setChecked, after which it would be true in every case.
    const bool wasTicked = filterBox->isChecked();
    filterBox->setChecked(true);
    return wasTicked;
}

// The second field and its control are optional and go together; the cabinet pickers use them for
// the code. A caller tells Cancel from a choice by the 0 alone.
double PickValue(TLibPicker picker, const char* keyField, const char* nameField,
                 QWidget* nameControl, const char* secondField = nullptr,
                 QWidget* secondControl = nullptr)
{
    const TLibPickResult r = LibPickers().Pick({picker});
    if (!r.Ok)
        return 0;
    WritePickedText(nameControl, r.Text(QLatin1String(nameField)));
    if (secondField)
        WritePickedText(secondControl, r.Text(QLatin1String(secondField)));
    return r.Number(QLatin1String(keyField));
}

// The statement must call its one parameter :Key, since the value is bound under that name.
QString NameByKey(const char* statement, double key)
{
    return SelectStr(QLatin1String(statement), {{QStringLiteral("Key"), key}});
}

// Builds the statement anew with one condition for each pair, joined by "and". The column names go
// into the SQL text as they stand, so they must be constants of the program; the values are bound.
int CountNamesakes(TQuery& query, const QList<std::pair<QString, QString>>& names)
{
    // The query may still be open on another statement, so its text and parameters are dropped
    // before the new text is added.
    query.Close();
    query.ClearParams();
    query.ClearSql();
    query.AddSql(QStringLiteral(
        "select PER_NO, PER_FULL_NAME, PER_BIRTH, PER_ADDRESS1, PER_PHONE1 from PERSONS"));
    bool first = true;
    for (const auto& [column, value] : names) {
        const QString joiner = first ? QStringLiteral("where ") : QStringLiteral("  and ");
        first = false;
        // The middle part of the column name makes the parameter name: PER_LAS_NAME gives ALAS,
        // PER_FIR_NAME gives AFIR. These parts must differ within one call, or two conditions
        // would share one value.
        const QString param = QStringLiteral("A") + column.section(u'_', 1, 1);
        // An empty text is NULL in the database, so an empty name matches persons without one.
        const QString text = value.trimmed().toUpper();
        // An equality with NULL is never true in SQL, so a missing name needs its own test and
        // binds no parameter.
        if (text.isEmpty()) {
            query.AddSql(joiner + QStringLiteral("(%1 is null)").arg(column));
        } else {
            query.AddSql(joiner + QStringLiteral("(UPPER(%1) = :%2)").arg(column, param));
            query.SetParam(param, text);
        }
    }
    query.Open();
    return query.RecordCount();
}

} // namespace

bool PickOrgFilter(QString& key, QWidget* nameControl, QCheckBox* filterBox)
{
    return PickFilter(TLibPicker::Org, "ORG_NO", "ORG_NAME", key, nameControl, filterBox);
}

bool PickDocFilter(QString& key, QWidget* nameControl, QCheckBox* filterBox)
{
    return PickFilter(TLibPicker::Doc, "PER_NO", "PER_FULL_NAME", key, nameControl, filterBox);
}

bool PickPatFilter(QString& key, QWidget* nameControl, QCheckBox* filterBox)
{
    return PickFilter(TLibPicker::Pat, "PER_NO", "PER_FULL_NAME", key, nameControl, filterBox);
}

bool PickPliFilter(QString& key, QWidget* nameControl, QCheckBox* filterBox)
{
    return PickFilter(TLibPicker::Pli, "PLI_NO", "PLI_NAME", key, nameControl, filterBox);
}

bool PickPasFilter(QString& key, QWidget* nameControl, QCheckBox* filterBox)
{
    return PickFilter(TLibPicker::Pas, "PAS_NO", "PAS_NAME", key, nameControl, filterBox);
}

bool PickDiaFilter(QString& key, QWidget* nameControl, QCheckBox* filterBox)
{
    return PickFilter(TLibPicker::Dia, "DIA_NO", "DIA_TEXT", key, nameControl, filterBox);
}

bool PickDliFilter(QString& key, QWidget* nameControl, QCheckBox* filterBox)
{
    return PickFilter(TLibPicker::Dli, "DLI_NO", "DLI_NAME", key, nameControl, filterBox);
}

double PickTariff(QWidget* nameControl)
{
    return PickValue(TLibPicker::Tariff, "TRF_NO", "TRF_NAME", nameControl);
}

double PickPayMethod(QWidget* nameControl)
{
    return PickValue(TLibPicker::PayMethod, "PMT_NO", "PMT_NAME", nameControl);
}

// Does not go through PickValue because ok has to tell Cancel from OK, which a returned 0 does not
// show.
double PickStuff(QWidget* nameControl, QWidget* unitControl, int& ok)
{
    const TLibPickResult r = LibPickers().Pick({TLibPicker::Stuff});
    ok = r.Ok ? 1 : 0;
    if (!r.Ok)
        return 0;
    WritePickedText(nameControl, r.Text(QStringLiteral("STUFF_NAME")));
    WritePickedText(unitControl, r.Text(QStringLiteral("UNIT_DENOTE")));
    return r.Number(QStringLiteral("STUFF_NO"));
}

double PickCabinet(QWidget* nameControl, QWidget* codeControl)
{
    return PickValue(TLibPicker::Cabinet, "CAB_NO", "CAB_NAME", nameControl, "CAB_CODE",
                     codeControl);
}

double PickCabinetRow(QWidget* nameControl, QWidget* codeControl)
{
    return PickValue(TLibPicker::CabinetRow, "CAB_NO", "CAB_NAME", nameControl, "CAB_CODE",
                     codeControl);
}

double PickParList(QWidget* nameControl)
{
    return PickValue(TLibPicker::ParList, "PLI_NO", "PLI_NAME", nameControl);
}

double PickParameter(QWidget* nameControl)
{
    return PickValue(TLibPicker::Pas, "PAS_NO", "PAS_NAME", nameControl);
}

QString GetSettlementName(double settNo)
{
    return NameByKey("select SETT_NAME from SETTLEMENTS where SETT_NO = :Key", settNo);
}

QString GetCountryName(double ctryNo)
{
    return NameByKey("select CTRY_NAME from COUNTRY where CTRY_NO = :Key", ctryNo);
}

QString GetPerListName(double pliNo)
{
    return NameByKey("select PLI_NAME from PERLISTS where PLI_NO = :Key", pliNo);
}

QString GetParListName(double pliNo)
{
    return NameByKey("select PLI_NAME from PARLISTS where PLI_NO = :Key", pliNo);
}

QString GetParameterName(double pasNo)
{
    return NameByKey("select PAS_NAME from PARAMETERS where PAS_NO = :Key", pasNo);
}

QString GetContractName(double cntNo)
{
    return NameByKey("select CNT_NAME from CONTRACTS where CNT_NO = :Key", cntNo);
}

// Each row is converted at its own rate before the sum: 100 at rate 1 and 10 at rate 90 give 1000.
// NULL needs its own test beside 0, since a comparison of NULL with 0 is not true.
double GetClientDebitSum(double perNo)
{
    return SelectFloat(QStringLiteral("select SUM(PSA_SUM_DEB * PSA_CUR_RATE_DEB) SUM_RUB from "
                                      "PATSALDO where (PSA_PER_NO = :PerNo) and ((PSA_ORG_NO = 0) "
                                      "or (PSA_ORG_NO is null))"),
                       {{QStringLiteral("PerNo"), perNo}});
}

int CountSamePersons(TQuery& query, const QString& lastName, const QString& firstName,
                     const QString& secondName)
{
    return CountNamesakes(query, {{QStringLiteral("PER_LAS_NAME"), lastName},
                                  {QStringLiteral("PER_FIR_NAME"), firstName},
                                  {QStringLiteral("PER_SEC_NAME"), secondName}});
}

int CountSameSurname(TQuery& query, const QString& lastName)
{
    return CountNamesakes(query, {{QStringLiteral("PER_LAS_NAME"), lastName}});
}

// "Петров", "Иван", "Сергеевич" give "Петров И.С.". The parts are trimmed first, so a name of
// blanks counts as missing, and the blank after the surname is added only when an initial follows.
QString MakeShortName(const QString& lastName, const QString& firstName, const QString& secondName)
{
    // A name that is missing gives no initial: "Петров Иван" is "Петров И.", not "Петров И. .".
    QString initials;
    for (const QString& name : {firstName, secondName}) {
        const QString t = name.trimmed();
        if (!t.isEmpty())
            initials += t.at(0) + QStringLiteral(".");
    }
    return initials.isEmpty() ? lastName.trimmed() : lastName.trimmed() + u' ' + initials;
}

void MakeShortName(const QString& lastName, const QString& firstName, const QString& secondName,
                   QString& result)
{
    result = MakeShortName(lastName, firstName, secondName);
}

// SetFilter comes before SetFiltered, so a text it refuses leaves the switch untouched as well. A
// text of blanks is still handed over but counts as empty, and filtering goes off.
void SetQueryFilter(TQuery& query, const QString& filter, bool reopen)
{
    query.Close();
    query.SetFilter(filter);
    query.SetFiltered(!filter.trimmed().isEmpty());
    if (reopen)
        query.Open();
}

// Only the switch is changed here; the filter text itself is not touched.
void ClearQueryFilter(TQuery& query, bool reopen)
{
    query.Close();
    query.SetFiltered(false);
    if (reopen)
        query.Open();
}

bool ExecQueryTrans(TQuery& query)
{
    // A query without a database of its own is taken to belong to the main one, so that the scope
    // has a connection to work on.
    TDatabase* db = query.Database() ? query.Database() : &RequireMainDatabase();
    {
        // Inside a caller's transaction a failure undoes this statement alone.
        TTransactionScope scope(db, TTransactionScope::TMode::Savepoint);
        // Commit stands inside the try as well, so an error from it gives the message and false
        // just like one from the statement. The catch has nothing to do: leaving the scope without
        // a commit undoes the work.
        try {
            query.ExecSql();
            scope.Commit();
            return true;
        } catch (const EDatabaseError&) {
        }
    }
    // Shown once the failed work is undone, so that the message can still be read.
    ShowError(GetMes(730));
    return false;
}
