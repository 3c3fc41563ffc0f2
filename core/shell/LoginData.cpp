#include "core/shell/LoginData.h"

#include "core/db/Database.h"
#include "core/db/Query.h"
#include "core/lib/BaseLib.h"
#include "core/lib/CourseLock.h"
#include "core/shell/MainState.h"
#include "core/shell/PasswordHash.h"
#include "core/shell/Rights.h"

#include <QDateTime>
#include <QHash>
#include <QSysInfo>
#include <QThread>

#include <sodium.h>

#include <algorithm>

namespace {
TLoginDM* Instance = nullptr;
int DelayUnit = 400;
// Attempts counted while the database has no LOGINFAILS (it could not be added to an older one).
QHash<QString, int> FailuresHere;
constexpr int MaxNameKey = 255;

TLoginDM::TPause& PauseSlot()
{
    static TLoginDM::TPause pause;
    return pause;
}

bool IsHash(const QString& stored)
{
    return stored.startsWith(QStringLiteral("$argon2"));
}

// A stored password as typed, compared in constant time; an empty one never matches.
bool SamePlain(const QString& stored, const QString& typed)
{
    const QByteArray a = stored.trimmed().toUtf8();
    const QByteArray b = typed.trimmed().toUtf8();
    if (a.isEmpty() || a.size() != b.size())
        return false;
    return sodium_memcmp(a.constData(), b.constData(), size_t(a.size())) == 0;
}

// A hash of nothing anybody types, verified in place of an account's when there is none, so that
// a name without an account takes as long as a wrong password.
const QString& DummyHash()
{
    static const QString hash = [] {
        unsigned char random[32];
        randombytes_buf(random, sizeof random);
        return HashPassword(QString::fromLatin1(
            QByteArray(reinterpret_cast<const char*>(random), sizeof random).toHex()));
    }();
    return hash;
}

// The counter's key: the name as the user typed it, without the blanks around it, upper-cased
// (names are unique without regard to case).
QString NameKey(const QString& userName)
{
    return userName.trimmed().toUpper().left(MaxNameKey);
}

// The counter's key of this workstation: it begins with a blank, which no name's key does.
QString WorkstationKey()
{
    return (QStringLiteral(" WORKSTATION ") + QSysInfo::machineHostName().toUpper())
        .left(MaxNameKey);
}
} // namespace

TLoginDM* LoginDM()
{
    return Instance;
}

void SetLoginDM(TLoginDM* module)
{
    Instance = module;
}

void TLoginDM::SetFailureDelayUnit(int milliseconds)
{
    DelayUnit = milliseconds;
}

TLoginDM::TPause TLoginDM::SetPause(TPause pause)
{
    return std::exchange(PauseSlot(), std::move(pause));
}

TLoginDM::TLoginDM(TDatabase* db, QObject* parent) : QObject(parent), FDb(db)
{
    MainState().ClearUser();
}

bool TLoginDM::CheckUser(const QString& userName, const QString& password)
{
    MainState().ClearUser();
    const bool found = Authenticate(userName, password, [](TQuery& q) {
        TMainState& st = MainState();
        st.UserNo = q.FieldByName(QStringLiteral("USE_NO")).AsFloat();
        st.UserPerNo = q.FieldByName(QStringLiteral("USE_PER_NO")).AsFloat();
        st.UserName = q.FieldByName(QStringLiteral("USE_NAME")).AsString();
        st.UserCliName = q.FieldByName(QStringLiteral("USE_CLINAME")).AsString();
        st.OpeNo = q.FieldByName(QStringLiteral("USE_OPE_NO_LAST")).AsFloat();
    });
    LoadUserRights(MainState().UserNo);
    // A course left locked by a workstation that ended without closing its window goes now.
    if (found)
        ClearUserOrderLock(*FDb, MainState().UserNo);
    return found;
}

double TLoginDM::VerifyUser(const QString& userName, const QString& password)
{
    double perNo = 0;
    Authenticate(userName, password, [&perNo](TQuery& q) {
        perNo = q.FieldByName(QStringLiteral("USE_PER_NO")).AsFloat();
    });
    return perNo;
}

bool TLoginDM::Authenticate(const QString& userName, const QString& password,
                            const std::function<void(TQuery&)>& onFound)
{
    TQuery q(FDb);
    q.SetSql(
        QStringLiteral("Select * From USERS Where (RTRIM(USE_NAME) = :UserName) Order by USE_NO"));
    q.SetParam(QStringLiteral("UserName"), userName.trimmed());
    q.Open();
    bool found = false;
    bool verified = false; // a hash has been verified for this attempt
    double rewriteNo = 0;
    for (; !q.Eof() && !found; q.Next()) {
        const QString stored = q.FieldByName(QStringLiteral("USE_PASSWORD")).AsString().trimmed();
        bool ok = false;
        if (stored.isEmpty()) {
            // No password: nobody gets in, and nothing tells it from a wrong one.
        } else if (IsHash(stored)) {
            ok = VerifyPassword(stored, password);
            verified = true;
        } else {
            ok = SamePlain(stored, password);
        }
        if (!ok)
            continue;
        found = true;
        onFound(q);
        if (!IsHash(stored))
            rewriteNo = q.FieldByName(QStringLiteral("USE_NO")).AsFloat();
    }
    q.Close();
    if (!verified)
        VerifyPassword(DummyHash(), password);
    if (rewriteNo != 0)
        ExecSqlText(QStringLiteral("update USERS set USE_PASSWORD = :Hash where USE_NO = :UseNo"),
                    {{QStringLiteral("Hash"), HashPassword(password)},
                     {QStringLiteral("UseNo"), rewriteNo}});
    const QString key = NameKey(userName);
    if (found) {
        ClearFailures(key);
        ClearFailures(WorkstationKey());
    } else {
        const int nameFailures = RecordFailure(key);
        const int workstationFailures = RecordFailure(WorkstationKey());
        const int failures = std::max(nameFailures, workstationFailures);
        const int pause = DelayUnit * std::min(failures, 10);
        if (PauseSlot())
            PauseSlot()(pause);
        else if (pause > 0)
            QThread::msleep(ulong(pause));
    }
    return found;
}

bool TLoginDM::FailuresInDatabase()
{
    return FDb && FDb->TableExists(QStringLiteral("LOGINFAILS"));
}

int TLoginDM::FailedAttempts(const QString& userName)
{
    return FailuresOf(NameKey(userName));
}

int TLoginDM::WorkstationFailures()
{
    return FailuresOf(WorkstationKey());
}

int TLoginDM::FailuresOf(const QString& key)
{
    if (!FailuresInDatabase())
        return FailuresHere.value(key);
    TQuery q(FDb);
    q.SetSql(QStringLiteral("select LGF_COUNT from LOGINFAILS where LGF_NAME = :Name"));
    q.SetParam(QStringLiteral("Name"), key);
    q.Open();
    const int count = q.Eof() ? 0 : q.Fields(0).AsInteger();
    q.Close();
    return count;
}

int TLoginDM::RecordFailure(const QString& key)
{
    // A database that refuses the count (no right to write it) must not lock anybody out: the
    // count is then kept here for this run.
    try {
        if (FailuresInDatabase())
            if (const int count = RecordFailureInDatabase(key); count > 0)
                return count;
    } catch (const EDatabaseError&) {
    }
    return ++FailuresHere[key];
}

int TLoginDM::RecordFailureInDatabase(const QString& key)
{
    const QVariantMap params{{QStringLiteral("Name"), key},
                             {QStringLiteral("Now"), QDateTime::currentDateTime()}};
    const auto exec = [this, &params](const QString& sql) {
        TQuery q(FDb);
        q.SetSql(sql);
        for (auto it = params.cbegin(); it != params.cend(); ++it)
            if (sql.contains(u':' + it.key()))
                q.SetParam(it.key(), it.value());
        return q.ExecSql();
    };
    const QString update = QStringLiteral("update LOGINFAILS set LGF_COUNT = LGF_COUNT + 1, "
                                          "LGF_DATE = :Now where LGF_NAME = :Name");
    TTransactionScope scope(FDb);
    if (exec(update) == 0) {
        // The first failure of this name; another workstation may count it at the same moment.
        try {
            TTransactionScope insert(FDb, TTransactionScope::TMode::Savepoint);
            exec(QStringLiteral("insert into LOGINFAILS (LGF_NAME, LGF_COUNT, LGF_DATE) "
                                "values (:Name, 1, :Now)"));
            insert.Commit();
        } catch (const EDatabaseError&) {
            exec(update);
        }
    }
    scope.Commit();
    return FailuresOf(key);
}

void TLoginDM::ClearFailures(const QString& key)
{
    FailuresHere.remove(key);
    try {
        if (!FailuresInDatabase())
            return;
        TTransactionScope scope(FDb);
        TQuery q(FDb);
        q.SetSql(QStringLiteral("delete from LOGINFAILS where LGF_NAME = :Name"));
        q.SetParam(QStringLiteral("Name"), key);
        q.ExecSql();
        scope.Commit();
    } catch (const EDatabaseError&) {
        // The count stays; the user is in all the same.
    }
}

void TLoginDM::SaveLastOpe()
{
    ExecSqlText(QStringLiteral("update USERS set USE_OPE_NO_LAST = :OpeNo where USE_NO = :UseNo"),
                {{QStringLiteral("OpeNo"), MainState().OpeNo},
                 {QStringLiteral("UseNo"), MainState().UserNo}});
}
