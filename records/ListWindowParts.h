#pragma once

// What the records' list windows (the registry, the standards control, the file storage, the
// examinations) share beyond core's named widgets: the check the client card makes that the
// clients list is open, and the ID filter with its note.

#include <QString>
#include <QVariantMap>

class QLabel;
class QWidget;

// The client card opens only while the clients list is open; otherwise the user is told to open
// it and false is returned.
bool ClientsListOpen();

// The ID typed into a list window's filter. An empty text adds no condition; a whole number
// gives `condition` (which names :Id) with the number bound as Id; any other text gives a
// condition that lists nothing, and the note that says why.
struct TIdFilter
{
    QString Line;       // the condition; empty: none
    QString NotANumber; // the note; empty when the text was a number or empty
};
TIdFilter IdFilter(const QString& text, const QString& condition, QVariantMap& params);

// The red note among a list window's filters that says why the list is empty; hidden while
// there is none.
QLabel* NumberNoteLabel(QWidget* parent);
void ShowNumberNote(QLabel* label, const QString& note);
