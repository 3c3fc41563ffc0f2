/*
 * Carries out an upgrade run: it admits the caller, holds the lock, applies numbered steps and
 * records the version reached in PREFERENCES. The steps come from outside through SetUpgradeSteps
 * and drive a TUpgradeRun, whose Step method commits the work of a version together with its
 * number. An administrator must be logged in or admitted by AdmitUpgradeAdministrator before a run
 * is constructed; Lock follows, then the steps. AfterUpgrade finally does the work that the
 * process-wide flags ask for.
 */
#include "UpgData.h"

#include "core/db/Database.h"
#include "core/db/Query.h"
#include "core/lib/LibData.h"
#include "core/shell/MainState.h"
#include "core/shell/PasswordHash.h"

#include <QSqlError>
#include <QSqlQuery>

#include <sodium.h>

// One object serves the whole process: TUpgForm clears it, and AfterUpgrade reads it and lowers
// each flag once its work is done.
TUpgFlags& UpgFlags()
{
    static TUpgFlags flags;
    return flags;
}

namespace {

// A local static is built on first use, so the steps can be registered even during static
// initialisation. It is empty until SetUpgradeSteps is called, which TUpgForm tests before a run.
TUpgradeSteps& StepsSlot()
{
    static TUpgradeSteps steps;
    return steps;
}

// The advisory lock's key: one per database schema, so that upgrades of different schemas on one
// server do not wait for each other.
const QString LockKeySql =
    QStringLiteral("hashtext(current_database() || '.' || current_schema() || '.KV_UPGRADE')");

// The connection's mark of an administrator checked before the login.
const QString AdmittedKey = QStringLiteral("KV_UPGRADE_ADMITTED");

} // namespace

void SetUpgradeSteps(TUpgradeSteps steps)
{
    StepsSlot() = std::move(steps);
}

const TUpgradeSteps& UpgradeSteps()
{
    return StepsSlot();
}

TUpgradeRun::TUpgradeRun(TDatabase& db, int startVersion) : UpgradeVersion(startVersion), FDb(db)
{
    // Either an administrator's login or the mark left on this database by
    // AdmitUpgradeAdministrator is enough. Throwing from the constructor means that no run, and so
    // no lock, can exist without one of them.
    if (!AdministratorLoggedIn() && !db.Cache().value(AdmittedKey).toBool())
        throw EDatabaseError(UpgradeRefusedText);
}

TUpgradeRun::~TUpgradeRun()
{
    if (!FLocked)
        return;
    try {
        // PostgreSQL refuses every statement in a failed transaction, the unlocking included, so
        // an open one is rolled back first.
        if (FDb.InTransaction())
            FDb.Rollback();
        QSqlQuery q(FDb.Handle());
        q.exec(QStringLiteral("select pg_advisory_unlock(%1)").arg(LockKeySql));
    } catch (...) {
        // The lock goes with the connection in any case.
    }
}

// Does not wait: false means that another session holds the lock. Engines other than PostgreSQL
// get true without any lock being taken.
bool TUpgradeRun::Lock()
{
    // Session advisory locks are counted, so taking a held one again would need a second unlock,
    // while the destructor does just one.
    if (FLocked || FDb.Engine() != TEngine::PostgreSQL)
        return true;
    TQuery q(&FDb);
    q.SetSql(QStringLiteral("select pg_try_advisory_lock(%1) as GOT").arg(LockKeySql));
    q.Open();
    FLocked = q.Fields(0).Value().toBool();
    q.Close();
    return FLocked;
}

void TUpgradeRun::Log(const QString& line)
{
    if (OnLog)
        OnLog(line);
}

void TUpgradeRun::Warning(const QString& text)
{
    if (OnWarning)
        OnWarning(text);
    else
        Log(text);
}

// Steps must be called in rising order, since a step at or below the current version is skipped.
// From version 450, Step(450) does nothing, and Step(451) runs its body and stores 451. An empty
// body only moves the version on.
void TUpgradeRun::Step(int number, const std::function<void()>& body)
{
    if (UpgradeVersion >= number)
        return;
    TTransactionScope scope(&FDb);
    if (body)
        body();
    // The number is written inside the transaction of the work it stands for, so the two are
    // committed together. If the body throws, this line is not reached and the version stays as it
    // was.
    SetSchemaVersion(number);
    scope.Commit();
    if (OnStep)
        OnStep();
}

// Unlike Step, this opens no transaction, stores no version and needs a non-empty body. Below(400)
// runs at version 399 but not at 400.
void TUpgradeRun::Below(int number, const std::function<void()>& body)
{
    if (UpgradeVersion < number)
        body();
}

// For work that may fail without stopping the upgrade: the exception ends here, and the failure
// shows only in the log and the result. The savepoint matters on PostgreSQL, where a failed
// statement otherwise blocks the rest of the transaction.
bool TUpgradeRun::RunUpgradeAction(const QString& text, const std::function<void()>& action)
{
    bool ok = false;
    try {
        TTransactionScope scope(&FDb, TTransactionScope::TMode::Savepoint);
        action();
        scope.Commit();
        ok = true;
    } catch (const std::exception&) {
        ok = false;
    }
    Log(text + (ok ? QStringLiteral(" -> OK") : UpgErrorSuffix));
    return ok;
}

bool TUpgradeRun::RunUpgradeStatement(const QString& text)
{
    return RunUpgradeAction(text, [&] {
        TQuery q(&FDb);
        q.SetSql(text);
        q.ExecSql();
    });
}

void TUpgradeRun::StartUpgradeStatement()
{
    FBlock.clear();
}

void TUpgradeRun::AddUpgradeLine(const QString& line)
{
    FBlock << line;
    Log(line);
}

// Runs the lines gathered by AddUpgradeLine since StartUpgradeStatement as one statement. An error
// is not caught here, so unlike RunUpgradeAction it reaches the calling step.
void TUpgradeRun::RunUpgradeBlock()
{
    TTransactionScope scope(&FDb, TTransactionScope::TMode::Savepoint);
    TQuery q(&FDb);
    q.SetSql(FBlock.join(u'\n'));
    // Cleared before the statement runs, so that a failing block does not leave its lines to the
    // next one.
    FBlock.clear();
    q.ExecSql();
    scope.Commit();
    Log(QStringLiteral("-> OK"));
}

void TUpgradeRun::SetSchemaVersion(int number)
{
    TTransactionScope scope(&FDb);
    TQuery q(&FDb);
    q.SetSql(QStringLiteral("update PREFERENCES\nset PRE_VERSION=:VerNo"));
    q.SetParam(QStringLiteral("VerNo"), double(number));
    q.ExecSql();
    scope.Commit();
    // Changed last, so a failed update leaves the number in memory as it was.
    UpgradeVersion = number;
}

void TUpgradeRun::LogReleaseNote(const QDate&, const QString& title, const QString&, const QString&)
{
    Log(QStringLiteral("->") + title);
}

// Gives -1 when PREFERENCES has no row; with several rows the one with the lowest PRE_NO counts.
int StoredSchemaVersion(TDatabase& db)
{
    TQuery q(&db);
    q.SetSql(QStringLiteral("select PRE_VERSION from PREFERENCES order by PRE_NO"));
    q.Open();
    const int version = q.Eof() ? -1 : int(q.Fields(0).AsFloat());
    q.Close();
    return version;
}

bool IsAdministratorLogin(TDatabase& db, const QString& userName, const QString& password)
{
    // A name that is not an administrator's, or a blank password, is refused without asking the
    // database.
    if (!IsAdminName(userName.trimmed()) || password.trimmed().isEmpty())
        return false;
    TQuery q(&db);
    // The name as the login compares it: exactly, blanks around it aside.
    q.SetSql(QStringLiteral("select USE_PASSWORD from USERS where RTRIM(USE_NAME) = :Name"));
    q.SetParam(QStringLiteral("Name"), userName.trimmed());
    q.Open();
    bool ok = false;
    // More than one row can match once trailing blanks are trimmed; the first one whose password
    // fits ends the loop.
    for (; !q.Eof() && !ok; q.Next()) {
        const QString stored = q.Fields(0).AsString().trimmed();
        // A stored value starting with "$argon2" is checked as a hash against the password as
        // typed. Other values are compared byte for byte with the trimmed password, and an empty
        // one matches nothing.
        if (stored.startsWith(QStringLiteral("$argon2"))) {
            ok = VerifyPassword(stored, password);
        } else if (!stored.isEmpty()) {
            const QByteArray a = stored.toUtf8();
            const QByteArray b = password.trimmed().toUtf8();
            // The sizes must be equal before the call, because sodium_memcmp reads the same number
            // of bytes from both buffers.
            ok = a.size() == b.size() && sodium_memcmp(a.constData(), b.constData(), a.size()) == 0;
        }
    }
    q.Close();
    return ok;
}

namespace {

struct TLateForm
{
    const char* No;
    const char* Name;
    const char* Title;
    const char* Code;
    const char* Ind;
};

// The forms of the later windows that an upgraded database must hold.
const TLateForm LateForms[] = {
    {"1022", "DotsForm", "Документы", "051", "75"},
    {"1023", "DoctorsForm", "Специалисты и штатное расписание", "050", "21"},
    {"1024", "SlsDocsForm", "Статистика по специалистам", "160", "25"},
    {"1025", "SlsOpesForm", "Статистика по администраторам", "170", "24"},
    {"1026", "SlsTotForm", "Статистика по предприятию", "150", "27"},
    {"1027", "ParsForm", "Шаблонные формы", "180", "28"},
    {"1028", "EditorForm", "Редактор документов", "220", "6"},
    {"1029", "ObjsForm", "Объекты работы", "300", "31"},
    {"1030", "AudsForm", "Аудит работы пользователей", "440", "26"},
    {"1031", "FlexEditorForm", "Редактор векторной графики", "1031", "62"},
};

qint64 CountRows(TDatabase& db, const QString& sql, const QVariantMap& params)
{
    TQuery q(&db);
    q.SetSql(sql);
    for (auto it = params.cbegin(); it != params.cend(); ++it)
        q.SetParam(it.key(), it.value());
    q.Open();
    const qint64 n = q.Eof() ? 0 : q.Fields(0).AsLargeInt();
    q.Close();
    return n;
}

void Exec(TDatabase& db, const QString& sql, const QVariantMap& params = {})
{
    TQuery q(&db);
    q.SetSql(sql);
    for (auto it = params.cbegin(); it != params.cend(); ++it)
        q.SetParam(it.key(), it.value());
    q.ExecSql();
}

// A form is looked up by name, so a repeated run inserts nothing twice. All the rows go into one
// transaction.
void AddLateForms(TDatabase& db)
{
    TTransactionScope scope(&db);
    for (const TLateForm& f : LateForms) {
        const QString name = QString::fromUtf8(f.Name);
        if (CountRows(db, QStringLiteral("select count(*) from FORMS where FORM_NAME = :Name"),
                      {{QStringLiteral("Name"), name}}) == 0) {
            // The number is the one the later windows know; in a database where another form
            // holds it already, the row takes the next number of the forms' sequence instead.
            qint64 no = QByteArray(f.No).toLongLong();
            if (CountRows(db, QStringLiteral("select count(*) from FORMS where FORM_NO = :No"),
                          {{QStringLiteral("No"), no}}) > 0)
                no = db.NextSequenceValue(QStringLiteral("FORM_NO_SEQ"));
            Exec(db,
                 QStringLiteral("insert into FORMS (FORM_NO, FORM_NAME, FORM_TITLE, FORM_CODE, "
                                "FORM_IND) values (:No, :Name, :Title, :Code, :Ind)"),
                 {{QStringLiteral("No"), no},
                  {QStringLiteral("Name"), name},
                  {QStringLiteral("Title"), QString::fromUtf8(f.Title)},
                  {QStringLiteral("Code"), QString::fromUtf8(f.Code)},
                  {QStringLiteral("Ind"), QString::fromUtf8(f.Ind)}});
        }
        // Applied to rows just inserted as well as to old ones: a new DotsForm row enters with
        // code 051 and index 75 and ends with 052 and 68.
        if (name == u"DotsForm")
            Exec(db, QStringLiteral("update FORMS set FORM_TITLE='Документы', FORM_IND=68, "
                                    "FORM_CODE='052' where FORM_NAME = 'DotsForm'"));
        else if (name == u"DoctorsForm")
            Exec(db, QStringLiteral("update FORMS set FORM_TITLE='Специалисты и штатное "
                                    "расписание' where FORM_NAME = 'DoctorsForm'"));
    }
    scope.Commit();
}

} // namespace

// Each flag is lowered only after its work has returned, so an exception leaves it set and the
// next call repeats that part, while finished parts are skipped.
void AfterUpgrade(TLibDM& lib)
{
    TUpgFlags& flags = UpgFlags();
    TDatabase& db = *lib.Database();
    if (flags.UpgFlag335) {
        lib.BuildTmgCatalog();
        flags.UpgFlag335 = false;
        // The rebuild of step 378 would only repeat this one.
        flags.UpgFlag378 = false;
    }
    if (flags.UpgFlag345) {
        AddLateForms(db);
        flags.UpgFlag345 = false;
    }
    if (flags.UpgFlag378) {
        lib.BuildTmgCatalog();
        flags.UpgFlag378 = false;
    }
    if (flags.UpgFlag385) {
        RunStep385(lib);
        flags.UpgFlag385 = false;
    }
}

bool AdmitUpgradeAdministrator(TDatabase& db, const QString& userName, const QString& password)
{
    const bool admitted = IsAdministratorLogin(db, userName, password);
    // A refusal is stored too, so a failed attempt cancels an earlier admission on the same
    // database object.
    db.Cache().insert(AdmittedKey, admitted);
    return admitted;
}
