#pragma once

// The visit editors by visit type. A visit opens in the editor of its type (100 the booking
// dialog, 104 the call dialog, 105 the stay dialog, any other the contact editor: ContactWindowOf)
// and a new visit of a type is inserted through that editor. Each editor registers as the record
// opener of its form name; an editor not registered yet says that it is not available.

#include "core/lib/BaseLibEdit.h"

#include <QString>

class TQuery;
class TUdiDM;
class TVissDM;

// Registers the editor of a form name ("TVisForm") and its record opener.
void RegisterVisitEditor(const QString& formName, TEditorFactory editor);
bool HasVisitEditor(const QString& formName);

// Both clear the visits module's defaults and the shared module's hand-over when the editor has
// closed. Opens the stored visit in the editor of its type. True when stored.
bool OpenVisit(double visNo, TQuery* list = nullptr);
// A new visit of the type through its editor, from the visits module's defaults. True when
// stored; `newKey` takes the new row's key.
bool InsertVisitOfType(int vtyNo, TQuery* list = nullptr, double* newKey = nullptr);

// The hand-over values of the shared edit module (a client card's new visit) as the visits
// module's defaults: client, course, specialist (and his own room when no room is handed over),
// times and the dialog's mode ("Pat" from the card).
void ApplyVisitHandOver(TVissDM& vis, const TUdiDM& udi);
