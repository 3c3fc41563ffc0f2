#pragma once

// The rules that keep a course of treatment (an ORDERS row, also the invoice) and its payment
// operations (PATSALDO) from changing under a user's feet: the per-user course lock kept in
// USERS.USE_ORD_NO_RUN, and the tests run before a payment operation is added, edited or deleted.
// Refusals are messages (through the dialogs service) plus a false result; the tests change
// nothing in the database.

#include <QString>

class TDatabase;

// Rights read here.
constexpr int RightSeeHiddenMethod = 100000;   // payment method 121 and the "+" box
constexpr int RightEditBackdated = 100002;     // payment operations dated before today
constexpr int RightEditPrepayDeposit = 100003; // operations of type "R" and "Z"
constexpr int RightOwnPaymentsOnly = 100019;   // restriction: only the user's own operations

// --- the course lock ----------------------------------------------------------------------------
// Takes the lock on `ordNo` for `userNo` (one lock per user: taking a second course replaces the
// first). The lock is taken only when no other user holds the course, decided by one conditional
// update of the user's row, checked by its row count; lockers of the same course are serialised
// by an engine lock on the course's number first (stored or not), so two workstations can never
// both take it. True when taken (also
// when the user held it already). Runs in a transaction of its own, or joins the caller's.
bool TakeOrderLock(TDatabase& db, double userNo, double ordNo);
// Releases the user's lock on `ordNo` (any course when 0); a lock the user has meanwhile moved to
// another course stays.
void ReleaseOrderLock(TDatabase& db, double userNo, double ordNo);
// Releases whatever course the user holds when the workstation that took the lock is gone:
// called when the user logs in, so that a lock left by a workstation that ended without closing
// its course window goes with the next login, while a workstation of the same user that is still
// connected keeps its lock (on PostgreSQL the taking workstation holds an engine lock for as long
// as its server session lives; an embedded file serves one program at a time).
void ClearUserOrderLock(TDatabase& db, double userNo);
// The user holding `ordNo`, 0 when nobody holds it.
double OrderLockHolder(TDatabase& db, double ordNo);

// The same for the logged-in user on the main database. With the flag, the lock is taken (false
// when another user holds the course, and then nothing changes); without it, it is released.
bool SetOrderLock(bool hold, double ordNo);
// True when some user (the logged-in one included) holds the course; then shows
// "Счет N занят пользователем <name>. " followed by the reason. Course 0 is never locked.
bool IsOrderLocked(const QString& reason, double ordNo);

// --- payment operations -------------------------------------------------------------------------
// True when a new payment operation may be entered for the course (0: none, always allowed).
bool CanAddPayment(double ordNo);
// True when the payment operation may be edited or deleted. Every test runs and shows its own
// message; the result is true only when all pass.
bool CanEditPayment(double psaNo);

// A key as the messages write it ("1234", without decimals).
QString KeyText(double key);
