#pragma once

// What a window's Cancel must never leave behind, whatever its child editors committed: rows that
// exist only as parts of a record that is not there (an entry's values, a contract's or a
// course's lines, a person's employment rows, a list's addressees, a document's lines, the lots a
// receipt made), and stored totals that differ from the lines that are stored.

#include <QString>
#include <QStringList>

class TDatabase;

// One line per fault found ("ORDPAS.OPA_NOTE_NO -> NOTES: 1 row"); empty when all is whole.
QStringList OrphanRows(TDatabase& db);

// Each lot's stored stock (PARSTOCK) against the lot's lines: one line naming the lots whose sums
// or count differ, or whose lines have no stored row; empty when all agree or nothing is stored.
QStringList LotStockFaults(TDatabase& db);
