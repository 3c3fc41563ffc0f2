#pragma once

// The stored stock of each lot (ours, schema/NOTES.md): the table PARSTOCK, one row per lot key
// that stock lines ever named (`PST_PAR_NO`), with the sums of its lines' received, issued and
// consumed quantities (`PST_DEB`, `PST_GIV`, `PST_KRE`, an empty quantity counting 0) and the
// number of its lines (`PST_LINES`). Triggers on ORDSTF keep it in the transaction of every
// insert, delete and change of a line that names a lot (a lot key 0 or none is no lot), whatever
// writes the line, so that a list shows a lot's stock without summing its history.

class TDatabase;

// The table (where missing) and its triggers, its rows computed once from the lines; in the
// caller's transaction. A new database gets it with its tables.
void CreateLotStock(TDatabase& db);
// Whether the triggers that keep the table are in place.
bool LotStockKept(TDatabase& db);
// A database made before: the table, its triggers and its rows, in a transaction of their own,
// when the triggers are missing. Leaves the database as it was when that fails.
void EnsureLotStock(TDatabase& db);
