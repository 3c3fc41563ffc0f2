#pragma once

// The busy checks run before a visit is booked or moved and before a specialist's work-time entry
// is stored, and the interpolation with which the booking grids turn a time into a pixel.
//
// A visit conflicts with another when both start at the same moment, or both end at the same
// moment, or they overlap (one starts before the other ends and ends after the other starts);
// touching intervals (one ends exactly when the other starts) do not. Times count to the minute.

#include <QDateTime>
#include <QString>

class TDatabase;

// OPTIONS.OPT_VIS_TEST_BUSY: which visits a new booking is tested against.
enum class TBusyCheck { None = 0, SameSpecialist = 1, SameRoom = 2 };
// The logged-in user's setting; any value other than 1 or 2 is None.
TBusyCheck VisitBusyCheck();
TBusyCheck BusyCheckFromSetting(int value);

// True when the visit may be booked. The room and specialist are the numbers as the callers
// format them ("0" or empty when not set); `ownVisNo` is the visit being moved (0 for a new one)
// and never conflicts with itself. With the specialist check and a specialist given, an
// overlapping visit of that specialist asks "Специалист занят ..."; with the room check and a room
// given, one of that room asks "Кабинет занят ..."; a Yes books anyway. Inside a transaction the
// slot's lock (LockBusySlot) is taken before the visits are read. A "0" restricts nothing, so
// every visit of the base counts and the question is still asked; an empty text never asks.
bool CheckVisitConflict(const QString& roomNo, const QString& docNo, const QDateTime& start,
                        const QDateTime& finish, double ownVisNo);
// The same under a given check instead of the user's setting.
bool CheckVisitConflict(TBusyCheck check, const QString& roomNo, const QString& docNo,
                        const QDateTime& start, const QDateTime& finish, double ownVisNo);

// The lock of what a busy check compares, taken before the check when a transaction is open and
// held until it ends, so that two workstations never both find a slot free and both book it: a
// specialist's day (SameSpecialist), a room's day (SameRoom), a specialist's working hours of a
// day (the work-time check). The number is the one the check restricts by (0: the whole day).
// A wait past the lock timeout gives up with ELockBusy saying that the slot is being booked
// elsewhere. CheckVisitConflict and CheckReceptionConflict take it themselves, and give it back at
// once when their question is answered "No" (nothing is booked, and the editor that asked may stay
// open without holding the day up elsewhere); a caller stores its row in the same transaction.
void LockBusySlot(TDatabase& db, TBusyCheck check, double number, const QDate& day);
void LockReceptionSlot(TDatabase& db, double docNo, const QDate& day);

// True when the work-time entry may be stored: no entry of the same specialist overlaps it (the
// entry `ownRcpNo` itself aside), or the user answers Yes to the question.
bool CheckReceptionConflict(const QDateTime& start, const QDateTime& finish, double ownRcpNo,
                            double docNo);

// y0 + (x - x0) / (x1 - x0) * (y1 - y0); y1 when x1 = x0.
double LinearInterpolate(double x, double x0, double y0, double x1, double y1);
// The same on integers, computed exactly and rounded to the nearest integer with halves to even;
// y1 when x1 = x0. A result outside the 32-bit range throws std::range_error.
int LinearInterpolateInt(int x, int x0, int y0, int x1, int y1);
