#pragma once

// The small routines the course window base's files (OrdWindow*.cpp) share; not for other code.

#include "courses/window/OrdWindow.h"

#include <QList>
#include <QMap>
#include <QString>
#include <QVariant>
#include <QVariantMap>

class TDatabase;

namespace OrdWindowParts {

QString L(const char* s);

extern const QString OrdNoF;

TProgrammeServicesPicker& ProgrammePicker();
TDiagnosisListPrint& DiaListPrint();

QString Money(double v);

// The key as a bound value: NULL for 0.
QVariant Key(double k);

// The name `sql` selects for the key (:No), empty for 0.
QString Name(const char* sql, double key);

// A private setting of the logged-in user, empty when there is none.
QString OptionText(const char* field);

QString PersonName(double perNo);

// The course columns of the four specialists in the order of the head's fields.
extern const char* const DocField[4];

// Card entries are the client's records, stored by their own editor: an entry the user confirmed
// there stays whatever the course window does next. Each entry a window's command stored or
// deleted is noted as it stands right then; when the course is then left without being stored
// (its transaction, the entries' writes with it, rolled back), the opener writes them again.
struct TKeptCardEntry
{
    bool Exists = false;       // false: deleted
    QVariantMap Note;          // the NOTES row
    QList<QVariantMap> Params; // its ORDPAS rows (OPA_NOTE_NO)
};
QMap<double, TKeptCardEntry>& KeptCardEntries();
// Notes the entry as the database holds it now (absent: deleted).
void KeepCardEntry(TDatabase& db, double noteNo);
// Writes the noted entries again in a transaction of their own and forgets them.
void RestoreKeptCardEntries(TDatabase& db);

} // namespace OrdWindowParts
