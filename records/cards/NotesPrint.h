#pragma once

// "Печать списка": the list of a client's records (TNotesQRForm): date, title, specialist and
// parameter of every record of the list as it stands, under the title.

#include <QString>

class TQuery;
class TReport;
class QAbstractItemModel;

// The report over a model of the records list (NOTE_DATE, NOTE_TITLE, PER_FULL_NAME, PAS_NAME
// among its columns).
TReport NotesListReport(QAbstractItemModel* model, const QString& title);
// The report's text, for checking and export.
QString NotesListText(TQuery& list, const QString& title);
// The preview of the list. False when the list is empty.
bool PrintNotesList(TQuery& list, const QString& title);
