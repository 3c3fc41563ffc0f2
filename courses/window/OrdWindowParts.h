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

} // namespace OrdWindowParts
