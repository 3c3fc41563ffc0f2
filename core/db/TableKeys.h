#pragma once

#include <QString>

class TDatabase;

// Record keys by table number. The table catalogue TABLESS maps the number to its key column; the
// key's sequence is the key column + "_SEQ", or, where no such sequence exists, the one the
// catalogue names in TAB_SEQ_ORA (CURRENCY, EREPAR, STFLIS and STUFF draw that way). A table with
// neither fails with a message naming it. Drawing a key is never undone by a rollback (see
// TDatabase::NextSequenceValue for what SQLite does).
double TableSeqNextVal(int tableNo);
double NewTableKey(int tableNo);
// The same key as text without decimals, for the places that need it in SQL text.
QString NewTableKeyStr(int tableNo);

// The sequence a table number draws from, on a given database (resolved once per connection).
QString TableKeySequence(TDatabase& db, int tableNo);
qint64 NewTableKeyOn(TDatabase& db, int tableNo);
