#pragma once

// The database's invariants, which no test may leave broken and a window's Cancel must never break
// whatever its child editors committed:
// - no row that exists only as a part of another record without that record (an entry's values, a
//   contract's or a course's lines, a person's employment rows, a list's addressees, a document's
//   lines, the lots a receipt made);
// - no stored total that differs from the lines that are stored;
// - every line of a move paired with its other side (what leaves one store or room arrives in
//   the other, as much of the same material);
// - no lot below zero in its store, and no specialist or room holding less than nothing of a lot;
// - every table the check looks for is there when the database holds the program's schema (a
//   database that holds only the tables its test named is checked where its tables allow).
// The tests' main runs every one of them on each test's databases (TTestDatabase) before they are
// dropped; BreaksInvariant below is for a fixture that breaks one on purpose.

#include <QString>
#include <QStringList>

#include <map>
#include <string>

class TDatabase;

enum class TInvariant {
    Parents,
    Totals,
    MovePairs,
    Stock,
    Tables,
    LotStock, // each lot's stored stock (PARSTOCK) against its lines
};

inline constexpr TInvariant AllInvariants[] = {TInvariant::Tables, TInvariant::Parents,
                                               TInvariant::Totals, TInvariant::MovePairs,
                                               TInvariant::Stock, TInvariant::LotStock};

const char* InvariantName(TInvariant invariant);

// One line per fault of the invariant ("ORDPAS.OPA_NOTE_NO -> NOTES: 1 row"); empty when it holds.
QStringList InvariantFaults(TDatabase& db, TInvariant invariant);

// The faults of every invariant; empty when all is whole.
QStringList OrphanRows(TDatabase& db);

// Each lot's stored stock (PARSTOCK) against the lot's lines: one line naming the lots whose sums
// or count differ, or whose lines have no stored row; empty when all agree or nothing is stored.
QStringList LotStockFaults(TDatabase& db);

// A test that builds a state breaking one of the database's invariants on purpose says so, naming
// the invariant and why (a fixture of raw rows that issues from a lot it never received, a test
// that unticks "Контроль остатков" to take a lot below zero): the check after the test leaves that
// invariant out, for this test only.
void BreaksInvariant(TInvariant invariant, const char* why);

// For the tests' main: the invariants the running test said it breaks, with their reasons.
const std::map<TInvariant, std::string>& InvariantsBrokenOnPurpose();
void ForgetInvariantsBrokenOnPurpose();
