/*
 * Builds and writes the rows of the LOG table and holds the base data module. AuditEntry fills a
 * row with the server time and the logged-in user, and InsLog puts it into the database;
 * LogIfRight checks the user's rights before these two, while LogAlways goes straight through
 * them. TBaseDM owns two queries on one database and is reached through a global pointer that
 * SetBaseDM sets without taking ownership.
 */
#include "core/lib/BaseData.h"

#include "core/db/Database.h"
#include "core/db/Query.h"
#include "core/db/SharedQueries.h"
#include "core/lib/BaseLib.h"
#include "core/shell/MainState.h"
#include "core/shell/UserRights.h"

#include <QPointer>
#include <QSettings>

namespace {

// Turns null by itself when the module is destroyed, so BaseDM never returns a dead address.
QPointer<TBaseDM> BaseInstance;

constexpr int LogTableLength = 24;
constexpr int LogNoteLength = 254;

const char* const InsLogSql =
    "insert into LOG (LOG_DATE, LOG_USER_NO, LOG_TABLE, LOG_TAB_NO, LOG_ACTION, LOG_PAT_NO, "
    "LOG_DOC_NO, LOG_ORD_NO, LOG_ORG_NO, LOG_FUN_NO, LOG_NOTE) values (:Date, :UserNo, "
    ":TableName, :TabNo, :Action, :PatNo, :DocNo, :OrdNo, :OrgNo, :FunNo, :Note)";

} // namespace

TLogEntry AuditEntry(int event, const QString& table, const QString& action, double tabNo,
                     const QString& note, double patNo, double docNo, double ordNo, double orgNo)
{
    TLogEntry e;
    e.Table = table;
    e.Action = action;
    // Read from the main database, even when InsLog later writes the row to another one.
    e.Date = ServerNow();
    e.TabNo = tabNo;
    e.UserNo = MainState().UserPerNo;
    e.PatNo = patNo;
    e.DocNo = docNo;
    e.OrdNo = ordNo;
    e.OrgNo = orgNo;
    e.Note = note;
    e.FunNo = event;
    return e;
}

int AuditEventOf(int insertCode, const QString& action)
{
    // Relies on the three codes of a kind being consecutive: from 105005, "U" gives 105006 and "D"
    // gives 105007. Letters such as "C" or "M" give 0, which LogIfRight takes as nothing to log.
    if (action == AuditAction::Insert)
        return insertCode;
    if (action == AuditAction::Update)
        return insertCode + 1;
    if (action == AuditAction::Delete)
        return insertCode + 2;
    return 0;
}

void InsLog(const TLogEntry& entry, TDatabase* db)
{
    TDatabase& database = db ? *db : RequireMainDatabase();
    // A savepoint inside a caller's transaction: a failing audit row is undone alone.
    TTransactionScope scope(&database, TTransactionScope::TMode::Savepoint);
    TQuery q(&database);
    q.SetSql(QString::fromLatin1(InsLogSql));
    q.SetParam(QStringLiteral("Date"), entry.Date);
    q.SetParam(QStringLiteral("UserNo"), entry.UserNo);
    q.SetParam(QStringLiteral("TableName"), entry.Table.left(LogTableLength));
    q.SetParam(QStringLiteral("TabNo"), entry.TabNo);
    q.SetParam(QStringLiteral("Action"), entry.Action);
    q.SetParam(QStringLiteral("PatNo"), entry.PatNo);
    q.SetParam(QStringLiteral("DocNo"), entry.DocNo);
    q.SetParam(QStringLiteral("OrdNo"), entry.OrdNo);
    q.SetParam(QStringLiteral("OrgNo"), entry.OrgNo);
    q.SetParam(QStringLiteral("FunNo"), entry.FunNo);
    q.SetParam(QStringLiteral("Note"), entry.Note.left(LogNoteLength));
    q.ExecSql();
    scope.Commit();
}

bool LogIfRight(int event, const QString& table, const QString& action, double tabNo,
                const QString& note, double patNo, double docNo, double ordNo, double orgNo)
{
    if (event == 0 || !HasUserFunction(event))
        return false;
    InsLog(AuditEntry(event, table, action, tabNo, note, patNo, docNo, ordNo, orgNo));
    return true;
}

void LogAlways(const QString& table, const QString& action, double tabNo, const QString& note,
               double patNo, double docNo, double ordNo, double orgNo)
{
    InsLog(AuditEntry(AuditEvent::Unconditional, table, action, tabNo, note, patNo, docNo, ordNo,
                      orgNo));
}

QString AuditNote(const QString& text)
{
    // InsLog keeps the first 254 characters of a note, so with a long text this tail is the first
    // part to be cut.
    return text + QStringLiteral(" / ") + StatusUserText;
}

// --- TBaseDM
// ---------------------------------------------------------------------------------------

TBaseDM* BaseDM()
{
    return BaseInstance;
}

void SetBaseDM(TBaseDM* module)
{
    BaseInstance = module;
}

// FDb is declared before the queries, so it is already set when they are built from it.
TBaseDM::TBaseDM(TDatabase* db, QObject* parent)
    : QObject(parent), FDb(db ? db : MainDatabase()), FNowQuery(std::make_unique<TQuery>(FDb)),
      FQuery(std::make_unique<TQuery>(FDb))
{
    setObjectName(QStringLiteral("BaseDM"));
    FNowQuery->setObjectName(QStringLiteral("NowQuery"));
    FQuery->setObjectName(QStringLiteral("Query"));
}

TBaseDM::~TBaseDM()
{
    // Clears the global only if it points here: destroying an older module leaves a newer one
    // registered.
    if (BaseInstance == this)
        BaseInstance = nullptr;
}

QDateTime TBaseDM::ServerNow()
{
    TQuery& q = *FNowQuery;
    q.Close();
    q.SetSql(QStringLiteral("SELECT %1 AS SYSDATE").arg(FDb->Dialect().Now()));
    q.Open();
    const QDateTime now = q.FieldByName(QStringLiteral("SYSDATE")).AsDateTime();
    q.Close();
    return now;
}

bool TBaseDM::DelRegValue(QSettings& settings, const QString& keyPath, const QString& valueName)
{
    // QSettings separates groups with "/", so "\\A\\B\\" becomes "A/B". An empty path leaves the
    // bare value name as the key.
    QString group = keyPath;
    group.replace(u'\\', u'/');
    while (group.startsWith(u'/'))
        group.remove(0, 1);
    while (group.endsWith(u'/'))
        group.chop(1);
    const QString key = group.isEmpty() ? valueName : group + u'/' + valueName;
    // The empty name is turned away before remove, because QSettings::remove with an empty string
    // deletes all keys of the current group.
    if (valueName.isEmpty() || !settings.contains(key))
        return false;
    settings.remove(key);
    settings.sync();
    return true;
}

bool TBaseDM::DelRegValue(const QString& keyPath, const QString& valueName)
{
    QSettings settings(QStringLiteral("KV Karvelin"), QStringLiteral("Karvelin"));
    return DelRegValue(settings, keyPath, valueName);
}
