#include "core/shell/LoginData.h"

#include "core/db/Query.h"
#include "core/lib/BaseLib.h"
#include "core/lib/CourseLock.h"
#include "core/shell/MainState.h"
#include "core/shell/PasswordHash.h"
#include "core/shell/Rights.h"

#include <QThread>

#include <sodium.h>

namespace {
TLoginDM* Instance = nullptr;
int DelayUnit = 400;

bool IsHash(const QString& stored)
{
    return stored.startsWith(QStringLiteral("$argon2"));
}

// A stored password as typed, compared in constant time.
bool SamePlain(const QString& stored, const QString& typed)
{
    const QByteArray a = stored.trimmed().toUtf8();
    const QByteArray b = typed.trimmed().toUtf8();
    if (a.size() != b.size())
        return false;
    return a.isEmpty() || sodium_memcmp(a.constData(), b.constData(), size_t(a.size())) == 0;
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

TLoginDM::TLoginDM(TDatabase* db, QObject* parent) : QObject(parent), FDb(db)
{
    MainState().ClearUser();
}

bool TLoginDM::CheckUser(const QString& userName, const QString& password)
{
    MainState().ClearUser();
    TQuery q(FDb);
    q.SetSql(
        QStringLiteral("Select * From USERS Where (RTRIM(USE_NAME) = :UserName) Order by USE_NO"));
    q.SetParam(QStringLiteral("UserName"), userName.trimmed());
    q.Open();
    bool found = false;
    double rewriteNo = 0;
    for (; !q.Eof() && !found; q.Next()) {
        const QString stored = q.FieldByName(QStringLiteral("USE_PASSWORD")).AsString();
        const bool ok =
            IsHash(stored) ? VerifyPassword(stored, password) : SamePlain(stored, password);
        if (!ok)
            continue;
        found = true;
        TMainState& st = MainState();
        st.UserNo = q.FieldByName(QStringLiteral("USE_NO")).AsFloat();
        st.UserPerNo = q.FieldByName(QStringLiteral("USE_PER_NO")).AsFloat();
        st.UserName = q.FieldByName(QStringLiteral("USE_NAME")).AsString();
        st.UserCliName = q.FieldByName(QStringLiteral("USE_CLINAME")).AsString();
        st.OpeNo = q.FieldByName(QStringLiteral("USE_OPE_NO_LAST")).AsFloat();
        if (!IsHash(stored))
            rewriteNo = st.UserNo;
    }
    q.Close();
    if (rewriteNo != 0)
        ExecSqlText(QStringLiteral("update USERS set USE_PASSWORD = :Hash where USE_NO = :UseNo"),
                    {{QStringLiteral("Hash"), HashPassword(password)},
                     {QStringLiteral("UseNo"), rewriteNo}});
    LoadUserRights(MainState().UserNo);
    if (found) {
        // A course left locked by a workstation that ended without closing its window goes now.
        ClearUserOrderLock(*FDb, MainState().UserNo);
        FFailed = 0;
    } else {
        ++FFailed;
        QThread::msleep(ulong(DelayUnit * std::min(FFailed, 10)));
    }
    return found;
}

void TLoginDM::SaveLastOpe()
{
    ExecSqlText(QStringLiteral("update USERS set USE_OPE_NO_LAST = :OpeNo where USE_NO = :UseNo"),
                {{QStringLiteral("OpeNo"), MainState().OpeNo},
                 {QStringLiteral("UseNo"), MainState().UserNo}});
}
