#include "core/lib/CourseLock.h"

#include "core/db/Database.h"
#include "core/db/DbLocks.h"
#include "core/db/Query.h"
#include "core/db/QueryWhole.h"
#include "core/db/SharedQueries.h"
#include "core/lib/BaseLib.h"
#include "core/shell/MainState.h"
#include "core/shell/UserRights.h"
#include "core/ui/Dialogs.h"

#include <cmath>

namespace {

// The engine locks of the course lock: one per course, held while a locker decides; one per
// user, held by the workstation that took the user's lock for as long as it is connected.
constexpr int CourseLockSpace = 0x4B560001;
constexpr int UserLockSpace = 0x4B560002;

const QString OrdNoParam = QStringLiteral("OrdNo");
const QString UseNoParam = QStringLiteral("UseNo");

int Exec(TDatabase& db, const QString& sql, const QVariantMap& params)
{
    TQuery q(&db);
    q.SetSql(sql);
    for (auto it = params.cbegin(); it != params.cend(); ++it)
        q.SetParam(it.key(), it.value());
    return q.ExecSql();
}

} // namespace

QString KeyText(double key)
{
    if (std::isfinite(key) && key == std::floor(key) && std::fabs(key) < 1e15)
        return QString::number(qint64(key));
    return QString::number(key, 'g', 15);
}

namespace {

// The users whose lock on the course is stored, in key order.
QList<double> StoredHolders(TDatabase& db, double ordNo)
{
    TQuery q(&db);
    q.SetSql(
        QStringLiteral("select USE_NO from USERS where USE_ORD_NO_RUN = :OrdNo order by USE_NO"));
    q.SetParam(OrdNoParam, ordNo);
    SetReadWhole(q, true);
    QList<double> holders;
    for (q.Open(); !q.Eof(); q.Next())
        holders << q.Fields(0).AsFloat();
    return holders;
}

// A stored lock is alive while the workstation that took it is: the one whose session holds the
// user's engine lock (the rule of the login).
bool HolderAlive(TDatabase& db, double userNo)
{
    return SessionLockHeld(db, UserLockSpace, qint64(userNo));
}

} // namespace

namespace {

// A mark taken inside a caller's transaction (a course opened from another editor) is durable
// only once a commit came after it, which the course's OK or a child's OK makes with
// CommitAndContinue. Its release must then be durable at once, or the caller's Cancel undoes it
// and leaves the course marked as in use until the user logs in again. Until such a commit the
// mark and its release are undone or kept together with the caller's work.
struct TMarkInCallersTransaction
{
    const TDatabase* Db = nullptr;
    double UserNo = 0;
    double OrdNo = 0;
    quint64 Serial = 0;  // the caller's transaction
    quint64 Commits = 0; // the connection's continued commits when the mark was taken
};

QList<TMarkInCallersTransaction>& MarksInCallersTransaction()
{
    static QList<TMarkInCallersTransaction> marks;
    return marks;
}

void ForgetMarkInCallersTransaction(const TDatabase& db, double userNo)
{
    MarksInCallersTransaction().removeIf([&db, userNo](const TMarkInCallersTransaction& m) {
        return m.Db == &db && m.UserNo == userNo;
    });
}

// Whether the user's mark, taken inside the open transaction, is still only in that transaction.
bool MarkStillUncommitted(const TDatabase& db, double userNo, double ordNo)
{
    for (const TMarkInCallersTransaction& m : std::as_const(MarksInCallersTransaction()))
        if (m.Db == &db && m.UserNo == userNo && (ordNo == 0 || m.OrdNo == ordNo))
            return m.Serial == db.TransactionSerial() && m.Commits == db.ContinuedCommits();
    return false;
}

} // namespace

bool TakeOrderLock(TDatabase& db, double userNo, double ordNo)
{
    TTransactionScope scope(&db);
    // Every locker of this course passes through the course's engine lock, whether or not its
    // row is stored yet: a second workstation waits here until the first has committed, and then
    // sees its lock.
    LockInTransaction(db, CourseLockSpace, qint64(ordNo),
                         QStringLiteral("счет ") + KeyText(ordNo) +
                             QStringLiteral(" сейчас открывают на другом рабочем месте"));
    // A lock left by a workstation that is gone (killed, cut off) is free.
    if (ordNo != 0)
        for (double holder : StoredHolders(db, ordNo))
            if (holder != userNo && !HolderAlive(db, holder))
                Exec(db,
                     QStringLiteral("update USERS set USE_ORD_NO_RUN = 0 where (USE_NO = :UseNo) "
                                    "and (USE_ORD_NO_RUN = :OrdNo)"),
                     {{UseNoParam, holder}, {OrdNoParam, ordNo}});
    const int taken = Exec(
        db,
        QStringLiteral("update USERS set USE_ORD_NO_RUN = :OrdNo where (USE_NO = :UseNo) and not "
                       "exists (select 1 from USERS H where (H.USE_ORD_NO_RUN = :OrdNo) and "
                       "(H.USE_NO <> :UseNo))"),
        {{OrdNoParam, ordNo}, {UseNoParam, userNo}});
    if (taken > 0)
        db.HoldForSession(UserLockSpace, qint64(userNo)); // the lock is this workstation's
    scope.Commit();
    ForgetMarkInCallersTransaction(db, userNo);
    if (taken > 0 && !scope.Began())
        MarksInCallersTransaction().append(
            {&db, userNo, ordNo, db.TransactionSerial(), db.ContinuedCommits()});
    return taken > 0;
}

void ReleaseOrderLock(TDatabase& db, double userNo, double ordNo)
{
    TTransactionScope scope(&db);
    const bool uncommitted = !scope.Began() && MarkStillUncommitted(db, userNo, ordNo);
    int released = 0;
    if (ordNo == 0)
        released =
            Exec(db, QStringLiteral("update USERS set USE_ORD_NO_RUN = 0 where USE_NO = :UseNo"),
                 {{UseNoParam, userNo}});
    else
        released = Exec(db,
                        QStringLiteral("update USERS set USE_ORD_NO_RUN = 0 where (USE_NO = "
                                       ":UseNo) and (USE_ORD_NO_RUN = :OrdNo)"),
                        {{UseNoParam, userNo}, {OrdNoParam, ordNo}});
    scope.Commit();
    ForgetMarkInCallersTransaction(db, userNo);
    // Inside a caller's transaction a mark that a commit made durable is released as durably, so
    // that no rollback of the caller brings it back: the release is stored as a child editor's OK
    // is (nothing of the caller's is open since the commit that stored the mark, as the course's
    // window was shown in between).
    if (released > 0 && !scope.Began() && !uncommitted && db.InTransaction())
        db.CommitAndContinue();
}

void ClearUserOrderLock(TDatabase& db, double userNo)
{
    // Another workstation of the same user that is still connected keeps its lock.
    if (db.HoldForSession(UserLockSpace, qint64(userNo)))
        ReleaseOrderLock(db, userNo, 0);
}

double OrderLockHolder(TDatabase& db, double ordNo)
{
    if (ordNo == 0)
        return 0;
    for (double holder : StoredHolders(db, ordNo))
        if (HolderAlive(db, holder))
            return holder;
    return 0;
}

bool SetOrderLock(bool hold, double ordNo)
{
    TDatabase& db = RequireMainDatabase();
    if (!hold) {
        ReleaseOrderLock(db, MainState().UserNo, ordNo);
        return true;
    }
    return TakeOrderLock(db, MainState().UserNo, ordNo);
}

bool IsOrderLocked(const QString& reason, double ordNo)
{
    if (ordNo == 0)
        return false;
    const double holder = OrderLockHolder(RequireMainDatabase(), ordNo);
    if (holder == 0)
        return false;
    const QString name = SelectStr(
        QStringLiteral("select PER_FULL_NAME from PERSONS, USERS where (USE_PER_NO = PER_NO) and "
                       "(USE_NO = :UseNo)"),
        {{UseNoParam, holder}});
    ShowMessage(QStringLiteral("Счет ") + KeyText(ordNo) + QStringLiteral(" занят пользователем ") +
                u'<' + name + QStringLiteral(">. ") + reason);
    return true;
}

namespace {

// Closed and paid: any date set in ORD_PAID.
bool OrderPaid(double ordNo)
{
    return SelectInt(QStringLiteral("select count(*) from ORDERS where (ORD_NO = :OrdNo) and "
                                    "(ORD_PAID is not null)"),
                     {{OrdNoParam, ordNo}}) > 0;
}

} // namespace

bool CanAddPayment(double ordNo)
{
    if (ordNo == 0)
        return true;
    bool result = true;
    if (OrderPaid(ordNo)) {
        ShowMessage(
            QStringLiteral("Счет ") + KeyText(ordNo) +
            QStringLiteral(" находится в состоянии \"Закрыт и оплачен\". Проведение по нему новых "
                           "платежных операций заблокировано. Если Вы все же хотите открыть счет "
                           "для редактирования, обратитесь к администратору системы."));
        result = false;
    }
    if (IsOrderLocked(QStringLiteral("Ввод новых платежных операций по нему заблокирован."), ordNo))
        result = false;
    return result;
}

bool CanEditPayment(double psaNo)
{
    double docNo = 0;
    double ordNo = 0;
    QString type;
    QDateTime date;
    {
        TQuery q(&RequireMainDatabase());
        q.SetSql(QStringLiteral("select PSA_DOC_NO, PSA_ORD_NO, PSA_PAYT_TYPE, PSA_DATE from "
                                "PATSALDO where PSA_NO = :PsaNo"));
        q.SetParam(QStringLiteral("PsaNo"), psaNo);
        q.Open();
        if (!q.Eof()) {
            docNo = q.Fields(0).AsFloat();
            ordNo = q.Fields(1).AsFloat();
            type = q.Fields(2).AsString();
            date = q.Fields(3).AsDateTime();
        }
    }
    bool result = true;
    if (HasUserFunction(RightOwnPaymentsOnly) && docNo != MainState().UserPerNo) {
        ShowMessage(QStringLiteral("Ограничение доступа: Вы имеете право редактировать только "
                                   "свои записи (#100019)"));
        result = false;
    }
    if (ordNo != 0 && OrderPaid(ordNo)) {
        ShowMessage(QStringLiteral("Ограничение доступа: Связанный с этой платежной операцией "
                                   "счет <") +
                    KeyText(ordNo) +
                    QStringLiteral("> находится в состоянии \"Закрыт и оплачен\". Редактирование "
                                   "связанных с ним платежных операций запрещено. Для снятия "
                                   "ограничения обратитесь к администратору системы."));
        result = false;
    }
    if ((type == u"R" || type == u"Z") && !HasUserFunction(RightEditPrepayDeposit)) {
        ShowMessage(QStringLiteral("Ограничение доступа: Вам запрещено редактировать операции "
                                   "типа \"Предоплата\" или \"Залог\"."));
        result = false;
    }
    // An operation without a date counts as dated long ago, as the date's zero did.
    const bool backdated = !date.isValid() || date.date() < ServerNow().date();
    if (backdated && !HasUserFunction(RightEditBackdated)) {
        ShowMessage(QStringLiteral(
            "Ограничение доступа: Вам запрещено редактировать операции задним числом."));
        result = false;
    }
    if (IsOrderLocked(
            QStringLiteral("Редактирование и удаление платежных операций по нему заблокировано."),
            ordNo))
        result = false;
    return result;
}
