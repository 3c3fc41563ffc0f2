/*
 * Decides whether a visit or a reception period may be booked at a given time, and interpolates
 * linearly between two points. A booking check first locks the specialist's or room's day if a
 * transaction is open, then searches for a clashing row, and asks the user only when one is found.
 * A true result means go on, either because nothing clashed or because the user accepted the
 * clash. The checks share the main query, whose text and parameters each search rebuilds from
 * scratch.
 */
#include "core/lib/BookingChecks.h"

#include "core/db/Database.h"
#include "core/db/DbLocks.h"
#include "core/db/Query.h"
#include "core/db/SharedQueries.h"
#include "core/lib/BaseLib.h"
#include "core/shell/MainState.h"

#include <cmath>
#include <limits>
#include <stdexcept>

namespace {

const QString SpecialistBusy = QStringLiteral(
    "Специалист занят в выбранное время. Вы хотите сделать запись на занятое время?");
const QString RoomBusy =
    QStringLiteral("Кабинет занят в выбранное время. Вы хотите сделать запись на занятое время?");
const QString ReceptionBusy =
    QStringLiteral("Указанное время работы специалиста уже занято. Вы хотите, тем не менее, "
                   "добавить новую запись в расписание?");

// Times go into the tests to the minute, as the system writes them.
QDateTime ToMinute(const QDateTime& t)
{
    if (!t.isValid())
        return t;
    // Subtracts seconds and milliseconds together: 10:15:42.300 loses 42300 ms and becomes
    // 10:15:00.000.
    return t.addMSecs(-(qint64(t.time().second()) * 1000 + t.time().msec()));
}

// Same start, same finish, or overlap; touching does not count.
QString TimeCondition(const QString& startColumn, const QString& finishColumn)
{
    // The outer brackets keep the alternatives together, because callers append further "and"
    // conditions. For 10:00-10:30 against 10:30-11:00 neither end is equal and 10:30 > 10:30
    // fails, so there is no clash. The equality tests also catch a zero-length period that starts
    // together with another.
    return QStringLiteral("where ((%1 = :Sta) or (%2 = :Fin) or ((%1 < :Fin) and (%2 > :Sta)))")
        .arg(startColumn, finishColumn);
}

// A number given as text: empty and "0" restrict nothing.
bool Restricts(const QString& text)
{
    const QString t = text.trimmed();
    return !t.isEmpty() && t != u"0";
}

bool AnyRow(TQuery& q)
{
    // The query stays open afterwards, so the next search must close it before changing its text.
    q.Open();
    return !q.Eof();
}

// The engine locks of the busy checks, one space per thing compared.
constexpr int SpecialistDaySpace = 0x4B560003;
// Specialists and rooms are numbered separately; distinct spaces keep specialist 5 and room 5 from
// blocking each other on the same day.
constexpr int RoomDaySpace = 0x4B560004;
constexpr int ReceptionDaySpace = 0x4B560005;

qint64 SlotKey(double number, const QDate& day)
{
    // Packs number and day into one key: number 12 on 1 January 2024 (Julian day 2460311) gives 12
    // * 100000 + 60311 = 1260311. A fraction in the number is dropped, and an invalid day counts
    // as 0.
    return qint64(number) * 100000 + (day.isValid() ? day.toJulianDay() % 100000 : 0);
}

} // namespace

void LockBusySlot(TDatabase& db, TBusyCheck check, double number, const QDate& day)
{
    if (check == TBusyCheck::None)
        return;
    LockInTransactionReleasable(
        db, check == TBusyCheck::SameSpecialist ? SpecialistDaySpace : RoomDaySpace,
        SlotKey(number, day),
        check == TBusyCheck::SameSpecialist
            ? QStringLiteral("запись к этому специалисту на этот день сейчас делают на другом "
                             "рабочем месте")
            : QStringLiteral("запись в этот кабинет на этот день сейчас делают на другом рабочем "
                             "месте"));
}

void ReleaseBusySlot(TDatabase& db, TBusyCheck check, double number, const QDate& day)
{
    if (check == TBusyCheck::None)
        return;
    // Space and key must be derived exactly as in LockBusySlot, otherwise the release would name a
    // different lock.
    ReleaseTransactionLock(db,
                           check == TBusyCheck::SameSpecialist ? SpecialistDaySpace : RoomDaySpace,
                           SlotKey(number, day));
}

void LockReceptionSlot(TDatabase& db, double docNo, const QDate& day)
{
    LockInTransactionReleasable(db, ReceptionDaySpace, SlotKey(docNo, day),
                         QStringLiteral("расписание этого специалиста на этот день сейчас "
                                        "изменяют на другом рабочем месте"));
}

TBusyCheck BusyCheckFromSetting(int value)
{
    switch (value) {
    case 1:
        return TBusyCheck::SameSpecialist;
    case 2:
        return TBusyCheck::SameRoom;
    // Any other stored value switches the check off.
    default:
        return TBusyCheck::None;
    }
}

TBusyCheck VisitBusyCheck()
{
    // The setting belongs to the current user and is read again at each call, so a change applies
    // to the next check.
    return BusyCheckFromSetting(
        SelectInt(QStringLiteral("select OPT_VIS_TEST_BUSY from OPTIONS where OPT_USE_NO = :UseNo"),
                  {{QStringLiteral("UseNo"), MainState().UserNo}}));
}

bool CheckVisitConflict(const QString& roomNo, const QString& docNo, const QDateTime& start,
                        const QDateTime& finish, double ownVisNo)
{
    return CheckVisitConflict(VisitBusyCheck(), roomNo, docNo, start, finish, ownVisNo);
}

bool CheckVisitConflict(TBusyCheck check, const QString& roomNo, const QString& docNo,
                        const QDateTime& start, const QDateTime& finish, double ownVisNo)
{
    if (check == TBusyCheck::None)
        return true;
    QString question;
    QString restriction;
    QVariant restrictValue;
    // Blank text leaves the question empty and ends the check with true. "0" does set the question
    // but adds no restriction, so visits of all specialists are searched; "7" searches only those
    // of specialist 7.
    if (check == TBusyCheck::SameSpecialist && !docNo.trimmed().isEmpty()) {
        question = SpecialistBusy;
        if (Restricts(docNo)) {
            restriction = QStringLiteral("and (VIS_DOC_NO = :Restrict)");
            restrictValue = StrToFloatZero(docNo.trimmed());
        }
    } else if (check == TBusyCheck::SameRoom && !roomNo.trimmed().isEmpty()) {
        question = RoomBusy;
        if (Restricts(roomNo)) {
            restriction = QStringLiteral("and (VIS_CAB_NO = :Restrict)");
            restrictValue = StrToFloatZero(roomNo.trimmed());
        }
    }
    // Nothing would be asked, so nothing needs to be read.
    if (question.isEmpty())
        return true;
    TDatabase& db = RequireMainDatabase();
    const double slot = restrictValue.isValid() ? restrictValue.toDouble() : 0;
    // The lock comes before the search, so that two workstations cannot both find the slot free
    // and then both book it. An unrestricted search locks number 0.
    if (db.InTransaction())
        LockBusySlot(db, check, slot, start.date());

    TQuery& q = MainQuery();
    const auto busy = [&](const QString& condition) {
        q.Close();
        q.ClearParams();
        q.ClearSql();
        q.AddSql(QStringLiteral("select VIS_NO from VISITS"));
        q.AddSql(condition);
        q.SetParam(QStringLiteral("Sta"), ToMinute(start));
        // The search for visits without a planned finish has no Fin in its text, so the parameter
        // is set only where it occurs.
        if (condition.contains(QStringLiteral(":Fin")))
            q.SetParam(QStringLiteral("Fin"), ToMinute(finish));
        // A visit being edited must not clash with its own stored row; 0 means there is no such
        // row yet.
        if (ownVisNo != 0) {
            q.AddSql(QStringLiteral("and (VIS_NO <> :OwnNo)"));
            q.SetParam(QStringLiteral("OwnNo"), ownVisNo);
        }
        if (!restriction.isEmpty()) {
            q.AddSql(restriction);
            q.SetParam(QStringLiteral("Restrict"), restrictValue);
        }
        return AnyRow(q);
    };
    // Every visit that meets the new one ends at or after its start: bounded so, the check reads
    // the specialist's or the room's visits from that point on (an index on the finish), not the
    // whole history before it. A visit without a planned finish meets it only by its start.
    if (!busy(TimeCondition(QStringLiteral("VIS_DATE_PS"), QStringLiteral("VIS_DATE_PF")) +
              QStringLiteral(" and (VIS_DATE_PF >= :Sta)")) &&
        !busy(QStringLiteral("where (VIS_DATE_PS = :Sta) and (VIS_DATE_PF is null)")))
        return true;
    // A free slot and a Yes both return with the lock still held, which covers the caller's write;
    // only a No gives it up here.
    if (AskYesNo(question))
        return true;
    // Nothing is booked: the editor may stay open without holding the day up elsewhere.
    if (db.InTransaction())
        ReleaseBusySlot(db, check, slot, start.date());
    return false;
}

bool CheckReceptionConflict(const QDateTime& start, const QDateTime& finish, double ownRcpNo,
                            double docNo)
{
    TDatabase& db = RequireMainDatabase();
    // No user setting is consulted here: receptions of the specialist are checked at every call.
    if (db.InTransaction())
        LockReceptionSlot(db, docNo, start.date());
    TQuery& q = MainQuery();
    q.Close();
    q.ClearParams();
    q.ClearSql();
    q.AddSql(QStringLiteral("select RCP_NO from RECEPTIONS"));
    q.AddSql(TimeCondition(QStringLiteral("RCP_STA"), QStringLiteral("RCP_FIN")));
    q.AddSql(QStringLiteral("and (RCP_DOC_NO = :DocNo)"));
    q.SetParam(QStringLiteral("Sta"), ToMinute(start));
    q.SetParam(QStringLiteral("Fin"), ToMinute(finish));
    q.SetParam(QStringLiteral("DocNo"), docNo);
    if (ownRcpNo != 0) {
        q.AddSql(QStringLiteral("and (RCP_NO <> :OwnNo)"));
        q.SetParam(QStringLiteral("OwnNo"), ownRcpNo);
    }
    if (!AnyRow(q))
        return true;
    if (AskYesNo(ReceptionBusy))
        return true;
    if (db.InTransaction())
        ReleaseTransactionLock(db, ReceptionDaySpace, SlotKey(docNo, start.date()));
    return false;
}

double LinearInterpolate(double x, double x0, double y0, double x1, double y1)
{
    // Equal x values would divide by zero, so the second point's y is returned. An x outside the
    // two points is extrapolated, not clamped.
    if (x1 == x0)
        return y1;
    return y0 + (x - x0) / (x1 - x0) * (y1 - y0);
}

int LinearInterpolateInt(int x, int x0, int y0, int x1, int y1)
{
    if (x1 == x0)
        return y1;
    // Exact: y0 + n / d with n and d whole numbers, d > 0.
    __int128 n = __int128(qint64(x) - x0) * (qint64(y1) - y0);
    // The differences can need 33 bits each, so their product may exceed 64 bits; hence the
    // 128-bit arithmetic.
    __int128 d = qint64(x1) - x0;
    // Moving the sign to n keeps the quotient and makes d positive, which the remainder tests
    // below rely on.
    if (d < 0) {
        n = -n;
        d = -d;
    }
    __int128 q = n / d;
    __int128 r = n % d;
    // C++ division truncates towards zero: -3 / 2 gives q = -1, r = -1, corrected here to q = -2,
    // r = 1.
    if (r < 0) { // floor division
        q -= 1;
        r += d;
    }
    // Round the fraction r / d (0 <= r < d): above a half up, a half to the even neighbour.
    __int128 result = q + y0;
    // Evenness is tested after adding y0, since an odd y0 changes the parity of q. So 2.5 gives 2,
    // 3.5 gives 4 and -1.5 gives -2.
    if (2 * r > d || (2 * r == d && (result % 2 != 0)))
        result += 1;
    // Extrapolation can leave the int range; throwing prevents a silently wrapped result.
    if (result > std::numeric_limits<int>::max() || result < std::numeric_limits<int>::min())
        throw std::range_error("Range check error");
    return int(result);
}
