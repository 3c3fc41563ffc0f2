/*
 * Copies the database to a file and deletes its data, wholly or for one payment method, for the
 * administrator. The clearing actions ask, confirm the password, offer a copy, ask once more and
 * only then call the worker; the workers repeat the administrator check and refuse to run inside
 * an open transaction. BackupDatabase picks the routine of the engine, and both routines write to
 * a ".part" file that takes the final name only after its checks. Backup failures come back in
 * TBackupResult, while the clearings throw EDatabaseError, which their actions show as a message.
 */
#include "core/shell/ServiceFunctions.h"

#include "core/db/DbError.h"
#include "core/db/Query.h"
#include "core/db/SharedQueries.h"
#include "core/lib/BaseData.h"
#include "core/lib/BaseLib.h"
#include "core/lib/Messages.h"
#include "core/lib/Paths.h"
#include "core/lib/ToolProcess.h"
#include "core/shell/MainState.h"
#include "core/shell/PasswordHash.h"
#include "core/ui/BaseLibWindows.h"
#include "core/ui/Dialogs.h"
#include "core/ui/EnterStr.h"
#include "core/ui/ModalRunner.h"
#include "core/ui/Process.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QStandardPaths>
#include <QUuid>

#include <map>

namespace {

// Holds the program set by SetPgDumpProgram for the life of the process; while it is empty,
// PgToolProgram searches the PATH.
QString& PgDumpProgram()
{
    static QString program;
    return program;
}

// Russian texts of the service messages; 104..106 are the backup's, 107..110 the clearing's.
const char* RussianText(int number)
{
    switch (number) {
    case 104:
        return "Создать резервную копию базы данных в файле ";
    case 105:
        return "Дождитесь окончания процесса резервного копирования и нажмите ОК";
    case 106:
        return "Резервное копирование базы данных завершено";
    case 107:
        return "Полная очистка удалит из базы данных клиентов, сотрудников (кроме пользователей "
               "системы), контакты, счета, платежи, материалы, услуги и журнал аудита. ";
    case 108:
        return "Продолжить работу?";
    case 109:
        return "Создать резервную копию базы данных перед удалением данных?";
    case 110:
        return "УДАЛИТЬ ВСЕ ДАННЫЕ ИЗ БАЗЫ?";
    default:
        // An unknown number gives an empty text and not a null pointer, so callers convert the
        // result without a test.
        return "";
    }
}

bool LanguageMode()
{
    // An empty Lang counts as Russian. LangOn switches the translation off only when it is exactly
    // "No"; an empty LangOn leaves it on.
    const TMainState& st = MainState();
    return !st.Lang.isEmpty() && st.Lang != u"Russian" && st.LangOn != u"No";
}

// A value of the libpq key=value form, quoted when it needs it.
QString ConnValue(const QString& value)
{
    // An empty value takes the quoted branch too, because libpq needs '' to read a key with an
    // empty value.
    if (!value.isEmpty() && !value.contains(QRegularExpression(QStringLiteral("[\\s'\\\\]"))))
        return value;
    QString quoted = value;
    // Backslashes are doubled first; in the other order the ones added before the quotes would be
    // doubled as well. The value it's db becomes 'it\'s db'.
    quoted.replace(u'\\', QStringLiteral("\\\\")).replace(u'\'', QStringLiteral("\\'"));
    return u'\'' + quoted + u'\'';
}

// The schema named by "-csearch_path=..." among the connection's options, if any.
QString SearchPathSchema(const QString& options)
{
    // Takes only the first schema of a list: "-csearch_path=kv,public" gives "kv". A quoted name,
    // or one that starts with a digit, does not match and gives an empty string.
    const QRegularExpression re(QStringLiteral("search_path=([A-Za-z_][A-Za-z0-9_]*)"));
    const QRegularExpressionMatch m = re.match(options);
    return m.hasMatch() ? m.captured(1) : QString();
}

QString SelectStrOn(TDatabase& db, const QString& sql)
{
    // Runs on the given connection and returns the first field of the first row; no row gives an
    // empty string. Database errors are left to the caller.
    TQuery q(&db);
    q.SetSql(sql);
    q.Open();
    const QString value = q.Eof() ? QString() : q.Fields(0).AsString();
    q.Close();
    return value;
}

TBackupResult Failed(const QString& file, const QString& error)
{
    TBackupResult r;
    r.FileName = file;
    r.Error = error;
    return r;
}

// Whether the file is a SQLite database holding the system's general settings.
bool SQLiteCopyOpens(const QString& fileName, QString& error)
{
    // The unique name keeps this connection apart from the program's own ones, as addDatabase
    // replaces a connection of the same name.
    const QString name = QStringLiteral("KV_BACKUP_CHECK_") + QUuid::createUuid().toString();
    bool ok = false;
    {
        // The inner block destroys the query and the handle before removeDatabase is called; Qt
        // requires that nothing still uses a connection when it is removed.
        QSqlDatabase check = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        check.setDatabaseName(fileName);
        // With read-only access a missing file is an error; by default SQLite would create an
        // empty one.
        check.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
        if (check.open()) {
            // Opening proves little, since SQLite accepts an empty file and reads the content only
            // when asked. The query forces a read and needs the PREFERENCES table; a count of 0
            // still passes, because only the presence of the result row is tested.
            QSqlQuery q(check);
            ok = q.exec(QStringLiteral("select count(*) from PREFERENCES")) && q.next();
            if (!ok)
                error = q.lastError().text();
            q.finish();
        } else {
            error = check.lastError().text();
        }
        check.close();
    }
    QSqlDatabase::removeDatabase(name);
    return ok;
}

// The copy holds the accounts: it is made empty first as only its owner's (0600), in folders made
// as only his (0700), like the live database, and written into (the engine and pg_dump keep the
// file's mode).
bool PrivateFolder(const QString& folder);

bool StartPrivateCopy(const QString& partial)
{
    // The backups' folder is made, or made again, only its owner's before a copy goes into it.
    const QString folder = QFileInfo(partial).absolutePath();
    // Only the standard backup folder gets its permissions set here; for a copy that goes
    // elsewhere the folder's mode is left alone.
    if (QDir(folder) == QDir(BackupFolder()) && !PrivateFolder(folder))
        return false;
    // A part left by an interrupted run has to go first: VACUUM INTO fails when its target exists
    // and is not empty.
    QFile::remove(partial);
    return CreatePrivateFile(partial);
}

TBackupResult BackupSQLite(TDatabase& db, const QString& fileName)
{
    // A new copy next to the old one; the old one is replaced only by a complete copy.
    const QString partial = fileName + QStringLiteral(".part");
    if (!StartPrivateCopy(partial))
        return Failed(fileName, QStringLiteral("файл не может быть записан"));
    try {
        TQuery q(&db);
        // The path is a bound value, so quotes in it need no escaping.
        q.SetSql(QStringLiteral("vacuum into :FileName"));
        q.SetParam(QStringLiteral("FileName"), partial);
        q.ExecSql();
    } catch (const EDatabaseError& e) {
        QFile::remove(partial);
        return Failed(fileName, e.Message);
    }
    QString error;
    // The copy must exist and answer the PREFERENCES query before the earlier file is touched.
    // When there is no file the error stays empty, and the general text is used.
    if (!QFileInfo(partial).isFile() || !SQLiteCopyOpens(partial, error)) {
        QFile::remove(partial);
        return Failed(fileName, error.isEmpty() ? QStringLiteral("копия не создана") : error);
    }
    // QFile::rename does not overwrite an existing file, so the earlier copy is removed just
    // before it.
    QFile::remove(fileName);
    if (!QFile::rename(partial, fileName)) {
        QFile::remove(partial);
        return Failed(fileName, QStringLiteral("файл не может быть записан"));
    }
    TBackupResult r;
    r.Ok = true;
    r.FileName = fileName;
    return r;
}

// Runs pg_dump as a child process and accepts its file only if the program ended normally with
// code 0 and the file is not empty. An error of the schema query is caught here and returned in
// the result like the other failures.
TBackupResult BackupPostgres(TDatabase& db, const QString& fileName)
{
    const QString program = PgToolProgram(QStringLiteral("pg_dump"));
    if (program.isEmpty())
        return Failed(fileName, QStringLiteral("программа pg_dump не найдена"));
    const QString partial = fileName + QStringLiteral(".part");
    if (!StartPrivateCopy(partial))
        return Failed(fileName, QStringLiteral("файл не может быть записан"));
    QProcess dump;
    dump.setProgram(program);
    // The system's tables live in the schema the connection works in: that schema is dumped
    // (the whole database when it is the default one).
    QString schema;
    try {
        // An empty answer is allowed: PgDumpArguments then looks for a schema in the connection's
        // options.
        schema = SelectStrOn(db, QStringLiteral("select current_schema()"));
    } catch (const EDatabaseError& e) {
        return Failed(fileName, e.Message);
    }
    dump.setArguments(PgDumpArguments(db.Params(), partial, schema));
    dump.setProcessEnvironment(PgDumpEnvironment(db.Params()));
    // Standard error is kept apart from the output because its text becomes the error shown to the
    // user.
    dump.setProcessChannelMode(QProcess::SeparateChannels);
    dump.start();
    // The 30000 ms limit covers only the start of the program, not the length of the dump.
    if (!dump.waitForStarted(30000)) {
        return Failed(fileName,
                      QStringLiteral("программа pg_dump не запущена: ") + dump.errorString());
    }
    // The wait window keeps painting while the dump runs.
    const QString errors = QString::fromLocal8Bit(WaitForToolEnd(dump).Err).trimmed();
    // The exit code has a meaning only after a normal exit, so a crash is tested separately. When
    // the tool wrote nothing to standard error, the message gives the code instead.
    if (dump.exitStatus() != QProcess::NormalExit || dump.exitCode() != 0) {
        QFile::remove(partial);
        return Failed(fileName,
                      errors.isEmpty()
                          ? QStringLiteral("pg_dump завершился с кодом %1").arg(dump.exitCode())
                          : errors);
    }
    if (QFileInfo(partial).size() <= 0) {
        QFile::remove(partial);
        return Failed(fileName, QStringLiteral("файл копии пуст"));
    }
    QFile::remove(fileName);
    if (!QFile::rename(partial, fileName)) {
        QFile::remove(partial);
        return Failed(fileName, QStringLiteral("файл не может быть записан"));
    }
    TBackupResult r;
    r.Ok = true;
    r.FileName = fileName;
    return r;
}

// The clearing's audit row, written with the clearing (an administrative row, event code 0).
void Log(TDatabase& db, const QString& note)
{
    // The clearings call this before their Commit and pass their own connection, so the row is
    // stored together with the deletions.
    InsLog(AuditEntry(AuditEvent::Unconditional, QStringLiteral("PREFERENCES"), AuditAction::Delete,
                      0, note),
           &db);
}

// The same text serves the actions, which show it as a warning, and the clearings, which throw it.
const QString ClearingRefusedText =
    QStringLiteral("Очистка базы данных доступна только администратору системы.");
const QString BackupRefusedText =
    QStringLiteral("Резервное копирование базы данных доступно только администратору системы.");

void RequireNoTransaction(TDatabase& db)
{
    // A clearing must own its transaction from start to end; inside another one its result would
    // depend on whether that one is committed.
    if (db.InTransaction())
        throw EDatabaseError(OpenTransactionText);
}

// Rows that belong to a cleared row and go with it: (table, column, parent table, parent key).
struct TOwned
{
    const char* Table;
    const char* Column;
    const char* Parent;
    const char* ParentKey;
};

// A table with two parents is listed twice, so a JOBSALS row goes when either its person or its
// job is missing. No table of the list is also a parent in it, so the entries can stand in any
// order.
const TOwned OwnedRows[] = {
    {"PICTURES", "PIC_PER_NO", "PERSONS", "PER_NO"},
    {"ATTACHMENTS", "ATT_PER_NO", "PERSONS", "PER_NO"},
    {"EXSTON", "EXS_PER_NO", "PERSONS", "PER_NO"},
    {"NOTES", "NOTE_PER_NO", "PERSONS", "PER_NO"},
    {"LABORATORY", "LAB_PAT_NO", "PERSONS", "PER_NO"},
    {"LABORATORY", "LAB_ORD_NO", "ORDERS", "ORD_NO"},
    {"POSPER", "PRP_PER_NO", "PERSONS", "PER_NO"},
    {"WORKS", "WRK_PER_NO", "PERSONS", "PER_NO"},
    {"SERVICE_CARDS", "SCS_PER_NO", "PERSONS", "PER_NO"},
    {"BRIPER", "BDO_PER_NO", "PERSONS", "PER_NO"},
    {"PERZON", "PEZ_PER_NO", "PERSONS", "PER_NO"},
    {"PERLIS", "PIL_PER_NO", "PERSONS", "PER_NO"},
    {"INOUT", "IOU_PER_NO", "PERSONS", "PER_NO"},
    {"RECEPTIONS", "RCP_DOC_NO", "PERSONS", "PER_NO"},
    {"JOBSALS", "JSL_PER_NO", "PERSONS", "PER_NO"},
    {"JOBSALS", "JSL_JOB_NO", "JOBS", "JOB_NO"},
    {"ORDPAS", "OPA_ORD_NO", "ORDERS", "ORD_NO"},
    {"ORDEST", "ORE_ORD_NO", "ORDERS", "ORD_NO"},
    {"ACTLIS", "AIL_VIS_NO", "VISITS", "VIS_NO"},
    {"JOBLIS", "JIL_JOB_NO", "JOBS", "JOB_NO"},
    {"JOBDIA", "JDI_JOB_NO", "JOBS", "JOB_NO"},
    {"JOBENC", "JBE_JOB_NO", "JOBS", "JOB_NO"},
};

} // namespace

// Checks the role first, then compares the typed password with the stored hash of the logged-in
// user. Cancelling returns false without a message, while a wrong role or password shows a
// warning.
bool ConfirmAdministrator()
{
    if (!AdministratorLoggedIn()) {
        ShowWarning(ClearingRefusedText);
        return false;
    }
    TEnterStrForm enter;
    enter.setWindowTitle(QStringLiteral("Подтверждение"));
    enter.StrL->setText(QStringLiteral("Пароль администратора:"));
    enter.StrE->setEchoMode(QLineEdit::Password);
    enter.StrE->clear();
    if (ShowModal(&enter) != 1)
        return false;
    // The text is taken out and the field emptied at once, so the password does not stay in the
    // form while the hash is read.
    const QString typed = enter.StrE->text();
    enter.StrE->clear();
    const QString hash =
        SelectStr(QStringLiteral("select USE_PASSWORD from USERS where USE_NO = :UseNo"),
                  {{QStringLiteral("UseNo"), MainState().UserNo}});
    if (!VerifyPassword(hash, typed)) {
        ShowWarning(QStringLiteral("Неверный пароль."));
        return false;
    }
    return true;
}

// The result tells the caller whether it may go on: true after a finished copy and also when the
// user declines one, false only when a wanted copy failed.
bool DumpBeforeClearing(TDatabase& db)
{
    if (Dialogs().Question(ServiceText(109), QMessageBox::Yes | QMessageBox::No, QMessageBox::No) !=
        QMessageBox::Yes)
        return true;
    const QString file = BackupFolder() + BackupFileName(QDate::currentDate(), db.Engine());
    ShowProcess(ServiceText(105));
    const TBackupResult r = BackupDatabase(db, file);
    // Failures come back in the result, so the wait window is closed here before either message is
    // shown.
    CloseProcess();
    if (!r.Ok) {
        ShowError(QStringLiteral("Резервная копия базы данных не создана: ") + r.Error +
                  QStringLiteral("\nДанные не удалены."));
        return false;
    }
    ShowMessage(ServiceText(106) + QStringLiteral(": ") + r.FileName);
    return true;
}

QString ServiceText(int number)
{
    // The clearing's questions are read from the messages table whatever the language, the
    // program's own texts standing in for rows that are missing.
    if (number >= 107 && number <= 110) {
        // The initialiser of the static runs once, on the first request for one of these four
        // numbers, so the built-in texts are registered before GetMes is asked and are not added
        // again on later calls.
        static const bool registered = [] {
            for (int n = 107; n <= 110; ++n)
                AddBuiltInMessages({{n, RussianText(n)}});
            return true;
        }();
        Q_UNUSED(registered);
        return GetMes(number);
    }
    if (LanguageMode()) {
        static const std::map<QString, const char*> columns = {
            {QStringLiteral("English"), "MES_ENG"},
            {QStringLiteral("German"), "MES_GER"},
            {QStringLiteral("Spanish"), "MES_ESP"}};
        const auto it = columns.find(MainState().Lang);
        // Only the three listed languages have a column. Another language, no database, an empty
        // cell or a database error all fall through to the Russian text at the end, so a missing
        // translation does not stop the operation.
        if (it != columns.end() && MainDatabase()) {
            try {
                // A column name cannot be bound as a parameter, so it is put into the text from
                // the fixed map; the number is bound.
                const QString text =
                    SelectStr(QStringLiteral("select %1 from MESSAGES where MES_NO = :MesNo")
                                  .arg(QLatin1String(it->second)),
                              {{QStringLiteral("MesNo"), number}});
                if (!text.isEmpty())
                    return text;
            } catch (const EDatabaseError&) {
            }
        }
    }
    return QString::fromUtf8(RussianText(number));
}

namespace {
// The backups' folder is only its owner's (0700), made so or made so again.
bool PrivateFolder(const QString& folder)
{
    // The execute permission on a folder lets its owner reach the files inside, so read and write
    // alone would not be enough.
    constexpr QFile::Permissions owner = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner;
    // mkpath makes missing parents too and succeeds when the folder already exists. The
    // permissions below are set on the last folder only.
    if (!QDir().mkpath(folder))
        return false;
    QFile::setPermissions(folder, owner);
    return QFileInfo(folder).isWritable();
}
} // namespace

QString BackupFolder()
{
    return DataFolder(QString(), QStringLiteral("_ImpExp"));
}

QString BackupFileName(const QDate& day, TEngine engine)
{
    // 5 March 2024 gives "240305ka.db" with SQLite. The name holds no time of day, so a second
    // copy on the same day replaces the first.
    return day.toString(QStringLiteral("yyMMdd")) + QStringLiteral("ka") +
           (engine == TEngine::SQLite ? QStringLiteral(".db") : QStringLiteral(".dmp"));
}

// Builds one libpq connection string and passes it as --dbname. Host db1, port 5432, base "my db"
// and option "sslmode=require" give host=db1 port=5432 dbname='my db' sslmode=require. Empty
// fields and a port of 0 are left out, so libpq applies its defaults.
QStringList PgDumpArguments(const TConnectionParams& p, const QString& fileName,
                            const QString& schema)
{
    QStringList conn;
    if (!p.Host.isEmpty())
        conn << QStringLiteral("host=") + ConnValue(p.Host);
    if (p.Port > 0)
        conn << QStringLiteral("port=") + QString::number(p.Port);
    if (!p.DatabaseName.isEmpty())
        conn << QStringLiteral("dbname=") + ConnValue(p.DatabaseName);
    if (!p.UserName.isEmpty())
        conn << QStringLiteral("user=") + ConnValue(p.UserName);
    for (const QString& option : p.Options.split(u';', Qt::SkipEmptyParts)) {
        const QString key = option.section(u'=', 0, 0).trimmed();
        // A password never travels on the command line.
        if (key.isEmpty() || key.compare(QStringLiteral("password"), Qt::CaseInsensitive) == 0)
            continue;
        // Everything after the first equals sign is the value: "options=-csearch_path=kv" gives
        // the key options and the value -csearch_path=kv.
        conn << key + u'=' + ConnValue(option.section(u'=', 1).trimmed());
    }
    // With --no-password pg_dump fails when a password is needed and not supplied; otherwise it
    // could wait for input that nobody can type.
    QStringList args = {QStringLiteral("--format=custom"), QStringLiteral("--no-password"),
                        QStringLiteral("--file=") + fileName};
    // A given schema wins; the options are searched only when it is empty.
    const QString only = schema.isEmpty() ? SearchPathSchema(p.Options) : schema;
    if (!only.isEmpty() && only != u"public")
        args << QStringLiteral("--schema=") + only;
    args << QStringLiteral("--dbname=") + conn.join(u' ');
    return args;
}

QProcessEnvironment PgDumpEnvironment(const TConnectionParams& params)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The child inherits the program's environment, so a PGPASSWORD set there is removed first; a
    // connection without a password must not pick up a foreign one.
    env.remove(QStringLiteral("PGPASSWORD"));
    if (!params.Password.isEmpty())
        env.insert(QStringLiteral("PGPASSWORD"), params.Password);
    return env;
}

void SetPgDumpProgram(const QString& program)
{
    PgDumpProgram() = program;
}

QString PgToolProgram(const QString& tool)
{
    if (PgDumpProgram().isEmpty())
        return QStandardPaths::findExecutable(tool);
    if (tool == u"pg_dump")
        return PgDumpProgram();
    // The other tools are expected in the same folder: with "/opt/pg/bin/pg_dump" set,
    // "pg_restore" gives "/opt/pg/bin/pg_restore". The existence of that file is not checked here.
    return QFileInfo(PgDumpProgram()).dir().filePath(tool);
}

// Tests the role, the connection and the open transaction before any file is touched, so a refusal
// leaves an earlier copy as it was. VACUUM cannot run inside a transaction, and pg_dump has a
// connection of its own that would not see uncommitted changes.
TBackupResult BackupDatabase(TDatabase& db, const QString& fileName)
{
    if (!AdministratorLoggedIn())
        return Failed(fileName, BackupRefusedText);
    if (!db.Connected())
        return Failed(fileName, QStringLiteral("нет соединения с базой данных"));
    if (db.InTransaction())
        return Failed(fileName, OpenTransactionText);
    return db.Engine() == TEngine::SQLite ? BackupSQLite(db, fileName)
                                          : BackupPostgres(db, fileName);
}

// Deletes in three steps that depend on their order: the main tables, the persons, then the rows
// whose parent has gone. An exception on the way skips the Commit.
void ClearBaseFull(TDatabase& db)
{
    if (!AdministratorLoggedIn())
        throw EDatabaseError(ClearingRefusedText);
    RequireNoTransaction(db);
    TTransactionScope scope(&db);
    struct TCleared
    {
        const char* Table;
        const char* Key; // rows below 100 are the system's; none: every row goes
    };
    const TCleared cleared[] = {
        {"PATSALDO", "PSA_NO"},  {"SALSTA", nullptr},  {"VISITS", "VIS_NO"},
        {"LOG", nullptr},        {"ORDDIA", "ODI_NO"}, {"ORDJOB", "OJB_NO"},
        {"ORDSTF", "OSF_NO"},    {"ORDERS", "ORD_NO"}, {"WARSTF", "WSF_NO"},
        {"OSFSBILLS", "OSB_NO"}, {"PARTY", "PAR_NO"},  {"JOBPRICES", "JPR_NO"},
        {"JOBS", "JOB_NO"},
    };
    // {"VISITS", "VIS_NO"} becomes "delete from VISITS where VIS_NO >= 100", so row 99 stays and
    // row 100 goes; {"SALSTA", nullptr} has no condition and empties the table.
    for (const TCleared& c : cleared) {
        QString sql = QStringLiteral("delete from ") + QLatin1String(c.Table);
        if (c.Key)
            sql += QStringLiteral(" where ") + QLatin1String(c.Key) + QStringLiteral(" >= 100");
        ExecSqlText(sql);
    }
    // The persons of the users stay, so that everybody can still log in.
    ExecSqlText(QStringLiteral("delete from PERSONS where PER_NO >= 100 and PER_NO not in "
                               "(select USE_PER_NO from USERS where USE_PER_NO is not null)"));
    // Rows are found by a parent that no longer exists, so this must follow the deletions above.
    // With person 150 deleted, a NOTES row with NOTE_PER_NO 150 goes; one with 0 or null names no
    // parent and stays, as do the rows of the users' persons.
    for (const TOwned& o : OwnedRows)
        ExecSqlText(QStringLiteral("delete from %1 where %2 > 0 and not exists "
                                   "(select 1 from %3 where %3.%4 = %1.%2)")
                        .arg(QLatin1String(o.Table), QLatin1String(o.Column),
                             QLatin1String(o.Parent), QLatin1String(o.ParentKey)));
    // Written after the loop, which empties LOG and would delete this row too.
    Log(db, QStringLiteral("Полная очистка базы данных"));
    scope.Commit();
}

// Rows are chosen by payment method 121 alone, without the key limit of 100 that the full clearing
// has. The course lines are found through their order's method, and ORDSTF rows with an OSF_OSB_NO
// are left in place.
void ClearBasePartial(TDatabase& db)
{
    if (!AdministratorLoggedIn())
        throw EDatabaseError(ClearingRefusedText);
    RequireNoTransaction(db);
    TTransactionScope scope(&db);
    for (const char* sql :
         {"delete from PATSALDO where PSA_PMT_NO = 121",
          "delete from SALSTA where SLS_PMT_NO = 121", "delete from PERSONS where PER_PMT_NO = 121",
          "delete from VISITS where VIS_PMT_NO = 121",
          // The lines of every course of the method go before the courses.
          "delete from ORDDIA where ODI_ORD_NO in "
          "(select ORD_NO from ORDERS where ORD_PMT_NO = 121)",
          "delete from ORDJOB where OJB_ORD_NO in "
          "(select ORD_NO from ORDERS where ORD_PMT_NO = 121)",
          "delete from ORDSTF where OSF_OSB_NO is null and OSF_ORD_NO in "
          "(select ORD_NO from ORDERS where ORD_PMT_NO = 121)",
          "delete from ORDERS where ORD_PMT_NO = 121", "delete from WARSTF where WSF_PMT_NO = 121",
          "delete from OSFSBILLS where OSB_PMT_NO = 121",
          "delete from PARTY where PAR_PMT_NO = 121"})
        ExecSqlText(QString::fromUtf8(sql));
    Log(db, QStringLiteral("Частичная очистка базы данных (форма оплаты 121)"));
    scope.Commit();
}

void SaveBaseAction(TDatabase& db)
{
    if (!AdministratorLoggedIn()) {
        ShowWarning(BackupRefusedText);
        return;
    }
    // The name is built once, so the file in the question is the one written even if the date
    // changes while the dialog is open.
    const QString file = BackupFolder() + BackupFileName(QDate::currentDate(), db.Engine());
    if (Dialogs().Question(ServiceText(104) + file + QStringLiteral(" ?"),
                           QMessageBox::Yes | QMessageBox::No, QMessageBox::Yes,
                           QMessageBox::Question) != QMessageBox::Yes)
        return;
    ShowProcess(ServiceText(105));
    const TBackupResult r = BackupDatabase(db, file);
    CloseProcess();
    if (r.Ok)
        Dialogs().Message(ServiceText(106) + QStringLiteral(": ") + r.FileName,
                          QMessageBox::Information);
    else
        ShowError(QStringLiteral("Резервная копия базы данных не создана: ") + r.Error);
}

// Nothing is deleted until the user has passed the first question, the password, the offer of a
// copy and the last question; leaving at any of them returns with the data unchanged. No is the
// default button of both questions.
void ClearBaseAction(TDatabase& db)
{
    if (!AdministratorLoggedIn()) {
        ShowWarning(ClearingRefusedText);
        return;
    }
    if (Dialogs().Question(ServiceText(107) + ServiceText(108), QMessageBox::Yes | QMessageBox::No,
                           QMessageBox::No) != QMessageBox::Yes)
        return;
    // The order matters: the copy is offered only after the password was accepted, and a failed
    // copy ends the action.
    if (!ConfirmAdministrator() || !DumpBeforeClearing(db))
        return;
    if (Dialogs().Question(ServiceText(110), QMessageBox::Yes | QMessageBox::No, QMessageBox::No) !=
        QMessageBox::Yes)
        return;
    // Refusals and an open transaction arrive as the same exception as SQL errors, so one handler
    // shows them all; the closing message is reached only after the Commit.
    try {
        ClearBaseFull(db);
    } catch (const EDatabaseError& e) {
        ShowError(e.Message);
        return;
    }
    ShowMessage(QStringLiteral("Очистка базы данных завершена."));
}

// Follows the same steps as ClearBaseAction around ClearBasePartial, but its first and last
// questions are fixed here and do not come from ServiceText.
void ClearBAction(TDatabase& db)
{
    if (!AdministratorLoggedIn()) {
        ShowWarning(ClearingRefusedText);
        return;
    }
    if (Dialogs().Question(
            QStringLiteral("Ваши действия могут привести к УДАЛЕНИЮ ДАННЫХ ИЗ БАЗЫ. Продолжайте "
                           "работу только в том случае, если Вы уверены в своих действиях. Перед "
                           "началом удаления данных из базы Вам будет предложено сделать ее "
                           "резервную копию. Если Вы не уверены в дальнейших действиях, нажмите "
                           "НЕТ. Продолжить работу?"),
            QMessageBox::Yes | QMessageBox::No, QMessageBox::No) != QMessageBox::Yes)
        return;
    if (!ConfirmAdministrator() || !DumpBeforeClearing(db))
        return;
    if (Dialogs().Question(QStringLiteral("УДАЛИТЬ ЧАСТИЧНО ДАННЫЕ ИЗ БАЗЫ?"),
                           QMessageBox::Yes | QMessageBox::No, QMessageBox::No) != QMessageBox::Yes)
        return;
    try {
        ClearBasePartial(db);
    } catch (const EDatabaseError& e) {
        ShowError(e.Message);
        return;
    }
    ShowMessage(QStringLiteral("Очистка базы данных завершена."));
}

void FlexEditorAction()
{
    const QString path = QDir(MainState().ProgramDir).filePath(QStringLiteral("karvFlexEditor"));
    if (!FileReadable(path)) {
        AskYesNo(QStringLiteral("Файл ") + path + QStringLiteral(" не найден"));
        return;
    }
    // The editor runs detached, with the program's folder as its working directory, and goes on
    // after this program closes. Only a failure to start is reported; its exit code is not
    // awaited.
    if (!QProcess::startDetached(path, {}, MainState().ProgramDir))
        ShowError(QStringLiteral("Не удалось запустить ") + path);
}
