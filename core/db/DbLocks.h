#pragma once

// Waiting on other workstations. An editor holds its transaction while it is shown, so its row
// locks can be held for minutes: nothing waits on them silently. On PostgreSQL every session of
// the program runs with a lock timeout; a statement that waits longer gives up with ELockBusy,
// whose message says what is busy, and the transaction it ran in stays usable (the statement is
// undone alone). A check that guards a write against other workstations takes a lock of what it
// checks first (a row lock or an engine lock), so that the check and the write are one step.
// On SQLite the file serves one program and a transaction holds its write lock from the start
// (BEGIN IMMEDIATE), which serialises the writers already.

#include "core/db/DbError.h"

#include <QString>

class TDatabase;

// A statement gave up waiting for a lock that another workstation holds (its open editor, its
// booking or payment being stored): nothing was changed by it.
class ELockBusy : public EDatabaseError
{
public:
    using EDatabaseError::EDatabaseError;
};

// How long a statement of the connection waits for another session's lock before it gives up
// (PostgreSQL); kept for the connection across reconnects, back to the default when it is opened
// again.
constexpr int DefaultLockTimeoutMs = 5000;
void SetLockTimeout(TDatabase& db, int milliseconds);
int LockTimeout(const TDatabase& db);

// TDatabase::LockInTransaction, a wait past the lock timeout telling `what` is busy (for example
// "запись к этому специалисту на этот день сейчас делают на другом рабочем месте").
void LockInTransaction(TDatabase& db, int space, qint64 key, const QString& what);
// LockInTransaction's lock, which its taker may also give back before the transaction ends: a
// check whose question was answered "No" then holds no other workstation up while the editor
// that asked stays open. Given back at the latest when the transaction ends.
void LockInTransactionReleasable(TDatabase& db, int space, qint64 key, const QString& what);
void ReleaseTransactionLock(TDatabase& db, int space, qint64 key);
// A row of a table, until the open transaction ends: on PostgreSQL "select ... for update" of the
// row (waiting for, and then holding off, every other writer of it); on SQLite the open
// transaction holds the file's write lock already. A wait past the lock timeout gives up with
// ELockBusy telling `what`. Names must be identifiers; the key is bound.
void LockRowInTransaction(TDatabase& db, const QString& table, const QString& keyField,
                          double key, const QString& what);
// Whether some connection that is still alive (this one included) holds the lock of
// TDatabase::HoldForSession: on PostgreSQL as the server's lock table shows it; on SQLite, whose
// file serves one program, when this program took it.
bool SessionLockHeld(TDatabase& db, int space, qint64 key);
