#include "core/db/Database.h"

#include "core/db/DbFileLock.h"
#include "core/db/DbLocks.h"
#include "core/db/Query.h"

#include <QCollator>
#include <QHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

#include <libpq-fe.h>
#include <sqlite3.h>

#include <algorithm>

// ---------------------------------------------------------------------------------------------
// SQLite functions: Unicode-aware UPPER and LOWER and a LIKE that folds Cyrillic and Latin case.

namespace {

QString SqliteArgText(sqlite3_value* value)
{
    const auto* data = static_cast<const char16_t*>(sqlite3_value_text16(value));
    const int bytes = sqlite3_value_bytes16(value);
    return QString::fromUtf16(data, bytes / 2);
}

void SqliteResultText(sqlite3_context* ctx, const QString& text)
{
    sqlite3_result_text16(ctx, text.utf16(), int(text.size() * 2), SQLITE_TRANSIENT);
}

void SqliteUpper(sqlite3_context* ctx, int, sqlite3_value** argv)
{
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL) {
        sqlite3_result_null(ctx);
        return;
    }
    SqliteResultText(ctx, SqliteArgText(argv[0]).toUpper());
}

void SqliteLower(sqlite3_context* ctx, int, sqlite3_value** argv)
{
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL) {
        sqlite3_result_null(ctx);
        return;
    }
    SqliteResultText(ctx, SqliteArgText(argv[0]).toLower());
}

// LIKE pattern match with '%' and '_' and an optional escape character, case folded.
bool LikeMatch(QStringView pattern, QStringView text, QChar escape)
{
    qsizetype p = 0, t = 0, starP = -1, starT = -1;
    while (t < text.size()) {
        if (p < pattern.size()) {
            QChar pc = pattern[p];
            if (!escape.isNull() && pc == escape && p + 1 < pattern.size()) {
                if (pattern[p + 1] == text[t]) {
                    p += 2;
                    ++t;
                    continue;
                }
            } else if (pc == u'%') {
                starP = p++;
                starT = t;
                continue;
            } else if (pc == u'_' || pc == text[t]) {
                ++p;
                ++t;
                continue;
            }
        }
        if (starP < 0)
            return false;
        p = starP + 1;
        t = ++starT;
    }
    while (p < pattern.size() && pattern[p] == u'%')
        ++p;
    return p == pattern.size();
}

// like(pattern, text[, escape]) as SQLite calls it for "text LIKE pattern".
void SqliteLike(sqlite3_context* ctx, int argc, sqlite3_value** argv)
{
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL || sqlite3_value_type(argv[1]) == SQLITE_NULL) {
        sqlite3_result_null(ctx);
        return;
    }
    QChar escape;
    if (argc == 3 && sqlite3_value_type(argv[2]) != SQLITE_NULL) {
        const QString e = SqliteArgText(argv[2]);
        if (e.size() != 1) {
            sqlite3_result_error(ctx, "ESCAPE expression must be a single character", -1);
            return;
        }
        escape = e.at(0).toUpper();
    }
    const QString pattern = SqliteArgText(argv[0]).toUpper();
    const QString text = SqliteArgText(argv[1]).toUpper();
    sqlite3_result_int(ctx, LikeMatch(pattern, text, escape) ? 1 : 0);
}

// The collation RU_RU: Russian order, as a server database with a Russian collation sorts (Ё with
// Е, Cyrillic before Latin). Texts the locale's order cannot tell apart are told apart by their
// code points, so that equal means the same text.
int SqliteRussianCompare(void* collator, int bytes1, const void* text1, int bytes2,
                         const void* text2)
{
    const QStringView a(static_cast<const char16_t*>(text1), bytes1 / 2);
    const QStringView b(static_cast<const char16_t*>(text2), bytes2 / 2);
    const int c = static_cast<const QCollator*>(collator)->compare(a, b);
    if (c != 0)
        return c < 0 ? -1 : 1;
    const int d = a.compare(b, Qt::CaseSensitive);
    return d < 0 ? -1 : (d > 0 ? 1 : 0);
}

void SqliteDeleteCollator(void* collator)
{
    delete static_cast<QCollator*>(collator);
}

PGconn* PgHandle(const QSqlDatabase& db)
{
    if (!db.isValid() || !db.driver())
        return nullptr;
    const QVariant v = db.driver()->handle();
    if (!v.isValid() || qstrcmp(v.typeName(), "PGconn*") != 0)
        return nullptr;
    return *static_cast<PGconn* const*>(v.constData());
}

sqlite3* SqliteHandle(const QSqlDatabase& db)
{
    const QVariant v = db.driver()->handle();
    if (!v.isValid() || qstrcmp(v.typeName(), "sqlite3*") != 0)
        return nullptr;
    return *static_cast<sqlite3* const*>(v.constData());
}

QString ErrorText(const QSqlError& e)
{
    QString t = e.databaseText().trimmed();
    if (t.isEmpty())
        t = e.text().trimmed();
    return t;
}

// The engine's common failures of an embedded file, told in words that name the file and say what
// to do. The codes are SQLite's primary result codes.
QString SqliteErrorWords(int code, const QString& engineText, const QString& file)
{
    const QString f = QDir::toNativeSeparators(file);
    const QString text = engineText.toLower();
    if (code == SQLITE_NOTADB || text.contains(u"file is not a database"))
        return QStringLiteral("Файл «%1» не является базой данных программы или повреждён. "
                              "Проверьте путь к базе данных в настройках; если путь верен, "
                              "восстановите базу данных из резервной копии.")
            .arg(f);
    if (code == SQLITE_CORRUPT || text.contains(u"malformed"))
        return QStringLiteral("База данных «%1» повреждена. Прекратите работу с ней, "
                              "сохраните копию файла и восстановите базу данных из резервной "
                              "копии (или обратитесь к администратору).")
            .arg(f);
    if (code == SQLITE_READONLY || text.contains(u"readonly database"))
        return QStringLiteral("База данных «%1» открыта только для чтения: изменения не "
                              "сохраняются. Проверьте права на запись в файл и в его папку, "
                              "затем войдите в программу снова.")
            .arg(f);
    if (code == SQLITE_BUSY || code == SQLITE_LOCKED || text.contains(u"database is locked"))
        return QStringLiteral("База данных «%1» занята другой операцией. Повторите действие "
                              "через несколько секунд; если ошибка повторяется, закройте другие "
                              "программы, работающие с этим файлом.")
            .arg(f);
    if (code == SQLITE_CANTOPEN || text.contains(u"unable to open database"))
        return QStringLiteral("Не удалось открыть файл базы данных «%1». Проверьте, что папка "
                              "существует и доступна для записи и что путь к базе данных в "
                              "настройках указан верно.")
            .arg(f);
    if (code == SQLITE_FULL || text.contains(u"disk is full"))
        return QStringLiteral("Недостаточно места на диске для базы данных «%1»: изменения не "
                              "сохранены. Освободите место на диске и повторите действие.")
            .arg(f);
    if (code == SQLITE_IOERR || text.contains(u"disk i/o error"))
        return QStringLiteral("Ошибка чтения или записи файла базы данных «%1». Проверьте диск "
                              "и повторите действие; если ошибка повторяется, восстановите базу "
                              "данных из резервной копии.")
            .arg(f);
    return QString();
}

const QRegularExpression& IdentifierPattern()
{
    static const QRegularExpression re(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]{0,62}$"));
    return re;
}

} // namespace

// ---------------------------------------------------------------------------------------------

TConnectionParams TConnectionParams::FromPgConnString(const QString& text)
{
    TConnectionParams p;
    p.Engine = TEngine::PostgreSQL;
    QStringList extra;
    for (const QString& part : text.split(u' ', Qt::SkipEmptyParts)) {
        const int eq = part.indexOf(u'=');
        if (eq <= 0)
            continue;
        const QString key = part.left(eq).trimmed();
        const QString value = part.mid(eq + 1).trimmed();
        if (key == u"host")
            p.Host = value;
        else if (key == u"port")
            p.Port = value.toInt();
        else if (key == u"dbname")
            p.DatabaseName = value;
        else if (key == u"user")
            p.UserName = value;
        else if (key == u"password")
            p.Password = value;
        else
            extra << part;
    }
    p.Options = extra.join(u';');
    return p;
}

TConnectionParams TConnectionParams::SQLiteFile(const QString& fileName)
{
    TConnectionParams p;
    p.Engine = TEngine::SQLite;
    p.FileName = fileName;
    return p;
}

TDatabase::TDatabase(const QString& connectionName, QObject* parent)
    : QObject(parent), FName(connectionName)
{}

TDatabase::~TDatabase()
{
    Close();
}

bool TDatabase::IsIdentifier(const QString& text)
{
    return IdentifierPattern().match(text).hasMatch();
}

void TDatabase::CheckIdentifier(const QString& name) const
{
    if (!IsIdentifier(name))
        throw EDatabaseError(
            QStringLiteral("Недопустимое имя объекта базы данных: \"%1\"").arg(name));
}

void TDatabase::Fail(const QString& what, const QString& sql) const
{
    throw EDatabaseError(what, sql);
}

EDatabaseError TDatabase::TranslateError(const QSqlError& error, const QString& sql) const
{
    const QString engineText = ErrorText(error);
    if (Engine() == TEngine::SQLite) {
        bool ok = false;
        const int code = error.nativeErrorCode().toInt(&ok);
        const QString words =
            SqliteErrorWords(ok ? (code & 0xff) : -1, engineText, FParams.FileName);
        if (!words.isEmpty())
            return EDatabaseError(words + QStringLiteral("\n\nСообщение СУБД: ") + engineText, sql,
                                  engineText);
    }
    return EDatabaseError(engineText, sql);
}

namespace {

// PostgreSQL's "lock_not_available": a statement gave up waiting for another session's lock.
bool IsLockTimeout(const QSqlError& error)
{
    return error.nativeErrorCode() == u"55P03";
}

// What a statement that waited in vain was changing, told by the first table it names.
QString BusyWhat(const QString& sql)
{
    static const struct
    {
        const char* Table;
        const char* Words;
    } known[] = {
        {"ORDERS", "счет (курс лечения) открыт для изменения на другом рабочем месте"},
        {"ORDJOB", "строки счета (курса лечения) изменяют на другом рабочем месте"},
        {"PATSALDO", "платежные операции изменяют на другом рабочем месте"},
        {"VISITS", "записи на прием изменяют на другом рабочем месте"},
        {"RECEPTIONS", "расписание работы специалистов изменяют на другом рабочем месте"},
        {"PERSONS", "карту клиента изменяют на другом рабочем месте"},
        {"PARTY", "партию материала изменяют на другом рабочем месте"},
        {"USERS", "учетную запись пользователя изменяют на другом рабочем месте"},
    };
    static const QRegularExpression word(QStringLiteral("[A-Za-z_][A-Za-z0-9_]*"));
    for (auto it = word.globalMatch(sql); it.hasNext();) {
        const QString w = it.next().captured().toUpper();
        for (const auto& k : known)
            if (w == QLatin1String(k.Table))
                return QString::fromUtf8(k.Words);
    }
    return QStringLiteral("данные изменяют на другом рабочем месте");
}

// The connections' lock timeouts, by connection name.
QHash<QString, int>& LockTimeouts()
{
    static QHash<QString, int> timeouts;
    return timeouts;
}

ELockBusy LockBusyError(const TDatabase& db, const QString& what, const QString& sql,
                        const QString& detail)
{
    return ELockBusy(QStringLiteral("Действие не выполнено: %1. Ожидание прервано через %2 с, "
                                    "ничего не изменено. Повторите действие, когда там "
                                    "закончат работу.")
                         .arg(what)
                         .arg(QString::number(LockTimeout(db) / 1000.0, 'g', 3)),
                     sql, detail);
}

} // namespace

void TDatabase::MarkAborted(const QString& reason)
{
    if (!FTxOpen || FAborted)
        return;
    FAborted = true;
    FAbortReason = reason;
}

QString TDatabase::LostConnectionText()
{
    return QStringLiteral("Соединение с сервером базы данных потеряно: действие не выполнено, "
                          "несохраненные изменения не сохранены. Когда сервер снова станет "
                          "доступен, повторите действие: программа подключится к нему заново.");
}

bool TDatabase::NoteLostConnection()
{
    if (Engine() != TEngine::PostgreSQL || !FOpen)
        return false;
    if (!FLost) {
        // The driver closes itself on some losses; on others libpq tells.
        const QSqlDatabase db = Handle();
        PGconn* conn = db.isOpen() ? PgHandle(db) : nullptr;
        if (db.isOpen() && (!conn || PQstatus(conn) != CONNECTION_BAD))
            return false;
        FLost = true;
        // Statements read from the lost session are given up while nothing else runs.
        for (TQuery* q : std::as_const(FQueries))
            q->ConnectionLost();
    }
    if (FTxOpen && !FAborted) {
        FAborted = true;
        FAbortReason = QStringLiteral("соединение с сервером базы данных потеряно");
    }
    return true;
}

void TDatabase::Reconnect()
{
    if (!FLost || FTxOpen)
        return;
    ForgetPrepared();
    QSqlDatabase db = Handle();
    db.close();
    if (!db.open())
        throw EDatabaseError(QStringLiteral("Нет соединения с сервером базы данных. Повторите "
                                            "действие, когда сервер станет доступен."),
                             QString(), ErrorText(db.lastError()));
    FLost = false;
    FCache.clear(); // what the lost session held (its locks among them) is gone with it
    FSavepointCounter = 0;
    FPendingRelease.clear();
    try {
        ConfigureSession();
    } catch (const EDatabaseError&) {
        NoteLostConnection();
        throw;
    }
}

void TDatabase::ConfigureSession()
{
    Exec(QStringLiteral("SET client_encoding TO 'UTF8'"));
    Exec(QStringLiteral("SET datestyle TO ISO, DMY"));
    Exec(QStringLiteral("SET client_min_messages TO WARNING"));
    // Nothing waits silently on another workstation's lock.
    Exec(QStringLiteral("SET lock_timeout TO %1").arg(LockTimeout(*this)));
    // The program's statements are short: compiling them costs more than it saves, and so does
    // starting parallel workers (on a busy server a day's grid or a month's summary waited
    // hundreds of milliseconds for them, each redoing the same index scan).
    Exec(QStringLiteral("SET jit TO off"));
    Exec(QStringLiteral("SET max_parallel_workers_per_gather TO 0"));
    // A statement kept prepared (TakePrepared) is planned for each run's values, as a statement
    // prepared for one run is: a plan made once for any values can read a month the way it would
    // read ten years. A server without the setting (before version 12) keeps none.
    try {
        Exec(QStringLiteral("SET plan_cache_mode TO force_custom_plan"));
        FKeepsPlans = true;
    } catch (const EDatabaseError&) {
        FKeepsPlans = false;
    }
}

void TDatabase::RefreshStatistics()
{
    // PostgreSQL's autovacuum keeps its statistics; SQLite's are kept as SQLite recommends, by
    // PRAGMA optimize, which analyses only what the connection's statements would profit from.
    if (!FOpen || Engine() != TEngine::SQLite || InTransaction())
        return;
    try {
        Exec(QStringLiteral("PRAGMA optimize"));
    } catch (const EDatabaseError&) {
        // statistics are an aid: a read-only or busy file goes on without them
    }
}

void SetLockTimeout(TDatabase& db, int milliseconds)
{
    LockTimeouts().insert(db.ConnectionName(), std::max(0, milliseconds));
    if (db.Connected() && db.Engine() == TEngine::PostgreSQL)
        db.Exec(QStringLiteral("SET lock_timeout TO %1").arg(LockTimeout(db)));
}

int LockTimeout(const TDatabase& db)
{
    return LockTimeouts().value(db.ConnectionName(), DefaultLockTimeoutMs);
}

void TDatabase::FailStatement(const QSqlError& error, const QString& sql, bool undoneAlone)
{
    if (NoteLostConnection())
        throw EDatabaseError(LostConnectionText(), sql, ErrorText(error));
    if (FTxOpen && FOpen) {
        // PostgreSQL spoils the whole transaction on a failed statement that was not undone
        // alone; SQLite ends it by itself on some failures (disk full, I/O errors).
        if (Engine() == TEngine::PostgreSQL ? !undoneAlone : TransactionAborted())
            MarkAborted(ErrorText(error));
    }
    if (Engine() == TEngine::PostgreSQL && IsLockTimeout(error))
        throw LockBusyError(*this, BusyWhat(sql), sql, ErrorText(error));
    throw TranslateError(error, sql);
}

void TDatabase::CheckUsable(const QString& sql) const
{
    if (!FOpen)
        Fail(QStringLiteral("Нет соединения с базой данных"), sql);
    if (TransactionAborted())
        throw EDatabaseError(
            QStringLiteral("Транзакция прервана из-за ошибки базы данных, её изменения не будут "
                           "сохранены. Отмените действие и выполните его заново.") +
                (FAbortReason.isEmpty() ? QString()
                                        : QStringLiteral("\n\nПричина: ") + FAbortReason),
            sql, FAbortReason);
}

// --- statement guard ------------------------------------------------------------------------

TDatabase::TStatement::TStatement(TDatabase* db) : FDb(db)
{
    FDb->Reconnect();
    FDb->CheckUsable(QString());
    if (FDb->FTxOpen && FDb->Engine() == TEngine::PostgreSQL) {
        const QString name = QStringLiteral("KV_ST%1").arg(++FDb->FSavepointCounter);
        try {
            FDb->SetStatementSavepoint(name);
        } catch (const EDatabaseError&) {
            // The server refuses even a savepoint when a statement past the layer spoiled the
            // transaction: told as such.
            FDb->CheckUsable(QString());
            throw;
        }
        FSavepoint = name;
    }
}

void TDatabase::TStatement::Done()
{
    if (FDone)
        return;
    FDone = true;
    // Released with the next statement's savepoint, or ended by the transaction's end.
    if (!FSavepoint.isEmpty() && FDb->FOpen)
        FDb->FPendingRelease = FSavepoint;
}

void TDatabase::TStatement::Again()
{
    if (FDone || FSavepoint.isEmpty() || !FDb->FOpen)
        return;
    FDb->RunControl(QStringLiteral("ROLLBACK TO SAVEPOINT ") + FSavepoint);
}

void TDatabase::TStatement::Undo() noexcept
{
    if (FDone)
        return;
    FDone = true;
    if (FSavepoint.isEmpty() || !FDb->FOpen)
        return;
    // A statement's own savepoint is the innermost: whatever is pending is inside it.
    FDb->FPendingRelease.clear();
    try {
        FDb->RunControl(QStringLiteral("ROLLBACK TO SAVEPOINT %1; RELEASE SAVEPOINT %1")
                            .arg(FSavepoint));
    } catch (const EDatabaseError& e) {
        FDb->MarkAborted(e.Message);
    }
}

void TDatabase::TStatement::Fail(const QSqlError& error, const QString& sql)
{
    const bool guarded = !FSavepoint.isEmpty();
    Undo();
    FDb->FailStatement(error, sql, guarded && !FDb->FAborted);
}

TDatabase::TStatement::~TStatement()
{
    // Left without Done(): an exception of the caller's own; the statement counts as failed.
    Undo();
}

QSqlDatabase TDatabase::Handle() const
{
    return QSqlDatabase::database(FName, false);
}

namespace {
bool IsPlainFile(const QString& fileName)
{
    return !fileName.isEmpty() && fileName != u":memory:" &&
           !fileName.startsWith(QStringLiteral("file:"));
}
} // namespace

void TDatabase::Open(const TConnectionParams& params)
{
    Close();
    FParams = params;
    FDialect = TDialect(params.Engine);
    // One program per embedded file: refused here, before the engine touches the file.
    std::shared_ptr<TDbFileLock> fileLock;
    if (params.Engine == TEngine::SQLite && IsPlainFile(params.FileName))
        fileLock = TDbFileLock::Acquire(params.FileName);
    QSqlDatabase db = QSqlDatabase::addDatabase(
        params.Engine == TEngine::SQLite ? QStringLiteral("QSQLITE") : QStringLiteral("QPSQL"),
        FName);
    if (!db.isValid()) {
        QSqlDatabase::removeDatabase(FName);
        Fail(QStringLiteral("Драйвер базы данных недоступен"), QString());
    }
    if (params.Engine == TEngine::SQLite) {
        db.setDatabaseName(params.FileName);
        // A file opened only to be read (a dump) asks for that in its options.
        db.setConnectOptions(
            params.Options.contains(QStringLiteral("QSQLITE_OPEN_READONLY"))
                ? QStringLiteral("QSQLITE_BUSY_TIMEOUT=10000;QSQLITE_OPEN_READONLY")
                : QStringLiteral("QSQLITE_BUSY_TIMEOUT=10000"));
    } else {
        db.setHostName(params.Host);
        db.setPort(params.Port);
        db.setDatabaseName(params.DatabaseName);
        db.setUserName(params.UserName);
        if (!params.Password.isEmpty())
            db.setPassword(params.Password);
        QString options = params.Options;
        if (!options.contains(QStringLiteral("connect_timeout")))
            options += (options.isEmpty() ? QString() : QStringLiteral(";")) +
                       QStringLiteral("connect_timeout=10");
        db.setConnectOptions(options);
    }
    db.setNumericalPrecisionPolicy(QSql::LowPrecisionDouble);
    if (!db.open()) {
        const QSqlError error = db.lastError();
        db = QSqlDatabase();
        QSqlDatabase::removeDatabase(FName);
        if (params.Engine == TEngine::SQLite)
            throw TranslateError(error, QString());
        Fail(QStringLiteral("Не удалось подключиться к базе данных: %1").arg(ErrorText(error)),
             QString());
    }
    db = QSqlDatabase(); // Close() below may remove the connection
    FOpen = true;
    FFileLock = std::move(fileLock);
    FTxOpen = false;
    FAborted = false;
    FLost = false;
    FAbortReason.clear();
    FHighWater.clear();
    FCache.clear();
    FPendingRelease.clear();
    ++FGeneration;
    FSequenceTableChecked = false;
    LockTimeouts().remove(FName); // each opening starts at the default
    try {
        if (params.Engine == TEngine::SQLite)
            ConfigureSQLite();
        else
            ConfigureSession();
    } catch (...) {
        // A file that is no database, a damaged one: no half-open connection stays behind.
        Close();
        throw;
    }
}

void TDatabase::ConfigureSQLite()
{
    sqlite3* h = SqliteHandle(Handle());
    if (!h)
        Fail(QStringLiteral("Нет доступа к соединению SQLite"), QString());
    const int flags = SQLITE_UTF8 | SQLITE_DETERMINISTIC;
    sqlite3_create_function_v2(h, "upper", 1, flags, nullptr, SqliteUpper, nullptr, nullptr,
                               nullptr);
    sqlite3_create_function_v2(h, "lower", 1, flags, nullptr, SqliteLower, nullptr, nullptr,
                               nullptr);
    sqlite3_create_function_v2(h, "like", 2, flags, nullptr, SqliteLike, nullptr, nullptr, nullptr);
    sqlite3_create_function_v2(h, "like", 3, flags, nullptr, SqliteLike, nullptr, nullptr, nullptr);
    sqlite3_create_collation_v2(h, "RU_RU", SQLITE_UTF16_ALIGNED,
                                new QCollator(QLocale(QLocale::Russian, QLocale::Russia)),
                                SqliteRussianCompare, SqliteDeleteCollator);
    Exec(QStringLiteral("PRAGMA journal_mode=WAL"));
    Exec(QStringLiteral("PRAGMA synchronous=NORMAL"));
    Exec(QStringLiteral("PRAGMA busy_timeout=10000"));
    Exec(QStringLiteral("PRAGMA foreign_keys=OFF"));
    // Up to 64 MB of the file's pages kept between statements (the default is 2 MB, which a
    // month's summary over a clinic's years of lines reads past again at every run); the cache
    // grows only as pages are read.
    Exec(QStringLiteral("PRAGMA cache_size=-65536"));
}

namespace {
QHash<QString, QList<QPair<int, qint64>>>& ReleasableLocks();
} // namespace

void TDatabase::Close()
{
    if (!FOpen)
        return;
    for (TQuery* q : std::as_const(FQueries))
        q->DatabaseClosing();
    FQueries.clear();
    if (!FLost && !InTransaction())
        RefreshStatistics();
    ForgetPrepared();
    FPendingRelease.clear();
    {
        QSqlDatabase db = Handle();
        if (InTransaction()) {
            try {
                Rollback();
            } catch (const EDatabaseError&) {
            }
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(FName);
    ReleasableLocks().remove(FName); // the session's locks end with it
    FOpen = false;
    FTxOpen = false;
    FAborted = false;
    FFileLock.reset();
}

bool TDatabase::Connected() const
{
    return FOpen;
}

void TDatabase::Exec(const QString& sql)
{
    TStatement st(this);
    QSqlQuery q(Handle());
    if (!q.exec(sql))
        st.Fail(q.lastError(), sql);
    st.Done();
}

void TDatabase::RunControl(const QString& sql)
{
    if (!FOpen)
        Fail(QStringLiteral("Нет соединения с базой данных"), sql);
    QSqlQuery q(Handle());
    if (!q.exec(sql))
        FailStatement(q.lastError(), sql);
}

void TDatabase::SetStatementSavepoint(const QString& name)
{
    const QString release = std::exchange(FPendingRelease, QString());
    RunControl(release.isEmpty()
                   ? QStringLiteral("SAVEPOINT ") + name
                   : QStringLiteral("RELEASE SAVEPOINT %1; SAVEPOINT %2").arg(release, name));
}

// --- prepared statements kept ---------------------------------------------------------------

namespace {
// As many as the windows of a working day run again and again; a statement past them is
// prepared for its run and freed after, as any statement on SQLite is.
constexpr size_t KeptStatements = 128;
} // namespace

bool TDatabase::KeepsPrepared() const
{
    return FOpen && !FLost && FKeepsPlans && Engine() == TEngine::PostgreSQL;
}

std::unique_ptr<QSqlQuery> TDatabase::TakePrepared(const QString& sql)
{
    if (!KeepsPrepared())
        return nullptr;
    const auto it = FPrepared.find(sql);
    if (it == FPrepared.end())
        return nullptr;
    std::unique_ptr<QSqlQuery> q = std::move(it->second.Query);
    FPrepared.erase(it);
    return q;
}

void TDatabase::GivePrepared(const QString& sql, std::unique_ptr<QSqlQuery> query,
                             quint64 generation)
{
    if (!query)
        return;
    query->finish();
    // A statement of a connection made before, or a second copy of one kept, is freed.
    if (!KeepsPrepared() || generation != FGeneration || FPrepared.count(sql) != 0)
        return;
    FPrepared.emplace(sql, TKeptStatement{std::move(query), ++FPreparedUse});
    if (FPrepared.size() <= KeptStatements)
        return;
    auto oldest = FPrepared.begin();
    for (auto it = FPrepared.begin(); it != FPrepared.end(); ++it)
        if (it->second.Used < oldest->second.Used)
            oldest = it;
    FPrepared.erase(oldest);
}

void TDatabase::ForgetPrepared() noexcept
{
    FPrepared.clear();
    ++FGeneration;
}

void TDatabase::TGiveBack::operator()(QSqlQuery* query) const
{
    std::unique_ptr<QSqlQuery> owned(query);
    if (Db && !Sql.isEmpty())
        Db->GivePrepared(Sql, std::move(owned), Generation);
}

namespace {
// A statement kept prepared whose tables changed since (a column added, the schema upgraded by
// another workstation), or that the server no longer has.
bool PreparedIsStale(const QSqlError& error)
{
    const QString code = error.nativeErrorCode();
    return code == u"0A000" || code == u"26000";
}
} // namespace

TDatabase::TRun TDatabase::Run(const QString& sql, const QVector<QVariant>& binds,
                               bool forwardOnly, TStatement& st, const QString& shown)
{
    const bool keep = !binds.isEmpty() && KeepsPrepared();
    TRun q(keep ? TakePrepared(sql).release() : nullptr,
           TGiveBack{this, keep ? sql : QString(), FGeneration});
    const auto bind = [&] {
        for (int i = 0; i < binds.size(); ++i)
            q->bindValue(i, binds[i]);
    };
    const auto runNew = [&] {
        q.reset(new QSqlQuery(Handle()));
        q->setForwardOnly(forwardOnly);
        if (binds.isEmpty())
            return q->exec(sql);
        if (!q->prepare(sql))
            return false;
        bind();
        return q->exec();
    };
    bool ok;
    if (q) {
        q->setForwardOnly(forwardOnly);
        bind();
        ok = q->exec();
        if (!ok && PreparedIsStale(q->lastError())) {
            st.Again();
            ok = runNew();
        }
    } else {
        ok = runNew();
    }
    if (!ok) {
        const QSqlError error = q->lastError();
        // A statement that failed is not kept.
        q.get_deleter().Sql.clear();
        st.Fail(error, shown);
    }
    return q;
}

bool TDatabase::InTransaction() const
{
    if (!FOpen)
        return false;
    if (FTxOpen)
        return true; // also when the engine ended it: it stays the caller's until he ends it
    if (Engine() == TEngine::SQLite) {
        // A transaction begun past the layer.
        sqlite3* h = SqliteHandle(Handle());
        return h && sqlite3_get_autocommit(h) == 0;
    }
    return false;
}

bool TDatabase::TransactionAborted() const
{
    if (!FOpen || !FTxOpen)
        return false;
    if (FAborted)
        return true;
    if (Engine() == TEngine::SQLite) {
        sqlite3* h = SqliteHandle(Handle());
        return h && sqlite3_get_autocommit(h) != 0; // the engine rolled it back by itself
    }
    return false;
}

bool TDatabase::StartTransaction()
{
    if (InTransaction())
        return false;
    Reconnect();
    // IMMEDIATE takes the write lock at once, so two connections on one file wait for each other
    // instead of failing midway through a transaction.
    RunControl(Engine() == TEngine::SQLite ? QStringLiteral("BEGIN IMMEDIATE")
                                           : QStringLiteral("BEGIN"));
    FTxOpen = true;
    FAborted = false;
    FAbortReason.clear();
    FSavepointCounter = 0;
    FSavepoints.clear();
    FPendingRelease.clear();
    ++FTxSerial;
    return true;
}

namespace {

// Locks of LockInTransactionReleasable still held, by connection: engine locks of the session
// that the end of the transaction gives back (PostgreSQL).
QHash<QString, QList<QPair<int, qint64>>>& ReleasableLocks()
{
    static QHash<QString, QList<QPair<int, qint64>>> locks;
    return locks;
}

bool UnlockSessionLock(TDatabase& db, int space, qint64 key);
bool AdvisoryLockCall(TDatabase& db, const char* function, int space, qint64 key);

// The end of a transaction: its releasable locks go with it. A session that is gone took them
// with it.
void EndReleasableLocks(TDatabase& db)
{
    const QList<QPair<int, qint64>> held = ReleasableLocks().take(db.ConnectionName());
    if (db.ConnectionLost())
        return;
    for (const auto& [space, key] : held) {
        try {
            UnlockSessionLock(db, space, key);
        } catch (const EDatabaseError&) {
            return; // the session is failing: its locks end with it
        }
    }
}

} // namespace

void TDatabase::RedoAfterRollback(std::function<void()> work)
{
    if (InTransaction() && work)
        FRedo.push_back({FSavepoints.size(), std::move(work)});
}

void TDatabase::RunRedo(const std::vector<TRedo>& redo) noexcept
{
    for (const TRedo& r : redo) {
        try {
            r.Work();
        } catch (...) {
            // The work says its own failures.
        }
    }
}

void TDatabase::Commit()
{
    if (!InTransaction())
        return;
    // Committed, the work is kept; a commit that fails ends the transaction undone, and the work
    // is done again.
    const std::vector<TRedo> redo = std::exchange(FRedo, {});
    try {
        CommitTransaction();
    } catch (...) {
        if (!InTransaction())
            RunRedo(redo);
        else
            FRedo = redo;
        throw;
    }
}

void TDatabase::CommitTransaction()
{
    if (TransactionAborted()) {
        const QString reason = FAbortReason;
        try {
            Rollback();
        } catch (const EDatabaseError&) {
        }
        throw EDatabaseError(
            QStringLiteral(
                "Транзакция прервана из-за ошибки базы данных: изменения не сохранены.") +
                (reason.isEmpty() ? QString() : QStringLiteral("\n\nПричина: ") + reason),
            QStringLiteral("COMMIT"), reason);
    }
    FTxOpen = false;
    FSavepoints.clear();
    FPendingRelease.clear(); // committed with the transaction
    if (Engine() == TEngine::PostgreSQL) {
        // The driver's commit tells a COMMIT that the server answered with a rollback.
        QSqlDatabase db = Handle();
        const bool committed = db.commit();
        EndReleasableLocks(*this);
        EndTxFiles(committed);
        if (!committed) {
            if (NoteLostConnection())
                throw EDatabaseError(
                    QStringLiteral("Соединение с сервером базы данных потеряно при сохранении: "
                                   "изменения могли не сохраниться. Когда сервер снова станет "
                                   "доступен, проверьте данные и при необходимости повторите "
                                   "действие."),
                    QStringLiteral("COMMIT"), ErrorText(db.lastError()));
            throw EDatabaseError(QStringLiteral("Сервер отменил транзакцию: изменения не "
                                                "сохранены.\n\nСообщение СУБД: ") +
                                     ErrorText(db.lastError()),
                                 QStringLiteral("COMMIT"), ErrorText(db.lastError()));
        }
        return;
    }
    try {
        RunControl(QStringLiteral("COMMIT"));
    } catch (...) {
        // A failed COMMIT on SQLite leaves the transaction open: it is rolled back here so that
        // no transaction is left behind an error.
        sqlite3* h = SqliteHandle(Handle());
        if (h && sqlite3_get_autocommit(h) == 0) {
            QSqlQuery q(Handle());
            q.exec(QStringLiteral("ROLLBACK"));
        }
        EndTxFiles(false);
        throw;
    }
    EndTxFiles(true);
}

void TDatabase::Rollback()
{
    if (!InTransaction())
        return;
    bool engineHasIt = true;
    if (Engine() == TEngine::SQLite) {
        sqlite3* h = SqliteHandle(Handle());
        engineHasIt = h && sqlite3_get_autocommit(h) == 0;
    }
    if (FLost)
        engineHasIt = false; // the server ended the transaction with the session
    const std::vector<TRedo> redo = std::exchange(FRedo, {});
    FTxOpen = false;
    FAborted = false;
    FAbortReason.clear();
    FSavepoints.clear();
    FPendingRelease.clear();
    EndTxFiles(false);
    if (engineHasIt)
        RunControl(QStringLiteral("ROLLBACK"));
    if (Engine() == TEngine::PostgreSQL)
        EndReleasableLocks(*this);
    RunRedo(redo);
}

QString TDatabase::Savepoint()
{
    if (!InTransaction())
        Fail(QStringLiteral("Точка сохранения вне транзакции"), QString());
    CheckUsable(QString());
    const QString name = QStringLiteral("KV_SP%1").arg(++FSavepointCounter);
    SetStatementSavepoint(name);
    FSavepoints.append(name);
    FSavepointFiles.insert(name, FTxFiles.size());
    return name;
}

void TDatabase::ForgetSavepoint(const QString& name)
{
    // Releasing or undoing to a savepoint ends it and every savepoint set after it.
    const qsizetype at = FSavepoints.indexOf(name);
    if (at >= 0)
        FSavepoints.erase(FSavepoints.begin() + at, FSavepoints.end());
}

void TDatabase::ReleaseSavepoint(const QString& name)
{
    CheckIdentifier(name);
    CheckUsable(QString());
    FPendingRelease.clear(); // inside the savepoint: released with it
    RunControl(QStringLiteral("RELEASE SAVEPOINT ") + name);
    ForgetSavepoint(name);
}

void TDatabase::RollbackToSavepoint(const QString& name)
{
    CheckIdentifier(name);
    if (TransactionAborted() && Engine() == TEngine::SQLite)
        return; // the engine undid the whole transaction, the savepoint with it
    // The work named after the savepoint is undone with it and done again below.
    std::vector<TRedo> redo;
    if (const qsizetype at = FSavepoints.indexOf(name); at >= 0)
        for (auto it = FRedo.begin(); it != FRedo.end();) {
            if (it->Depth > at) {
                redo.push_back(std::move(*it));
                it = FRedo.erase(it);
            } else {
                ++it;
            }
        }
    FPendingRelease.clear(); // inside the savepoint: undone with it
    if (Engine() == TEngine::PostgreSQL) {
        RunControl(QStringLiteral("ROLLBACK TO SAVEPOINT %1; RELEASE SAVEPOINT %1").arg(name));
    } else {
        RunControl(QStringLiteral("ROLLBACK TO SAVEPOINT ") + name);
        RunControl(QStringLiteral("RELEASE SAVEPOINT ") + name);
    }
    // The rows written after the savepoint are undone: their new files go, and the files of the
    // rows they deleted stay.
    const qsizetype mark = std::min(FSavepointFiles.value(name, 0), FTxFiles.size());
    for (qsizetype i = mark; i < FTxFiles.size(); ++i)
        if (!FTxFiles[i].OnCommit)
            QFile::remove(FTxFiles[i].Path);
    FTxFiles.erase(FTxFiles.begin() + mark, FTxFiles.end());
    ForgetSavepoint(name);
    // On PostgreSQL undoing to a savepoint set before the failure makes the transaction usable.
    FAborted = false;
    FAbortReason.clear();
    RunRedo(redo);
}

void TDatabase::RunBeforeContinue()
{
    if (FBeforeContinue.empty())
        return;
    // What the windows on the stack keep beside their lines goes with this commit. A hook that
    // fails leaves nothing of what it wrote for a later commit to store.
    const QString mark = Savepoint();
    try {
        const auto hooks = FBeforeContinue;
        for (auto it = hooks.rbegin(); it != hooks.rend(); ++it)
            it->second();
    } catch (...) {
        try {
            RollbackToSavepoint(mark);
        } catch (const EDatabaseError&) {
            // Already failing; the hook's error is the one told.
        }
        throw;
    }
    ReleaseSavepoint(mark);
}

void TDatabase::CommitAndContinue()
{
    if (!InTransaction())
        return;
    RunBeforeContinue();
    CommitContinuing();
}

void TDatabase::CommitAndContinue(const QString& savepoint)
{
    if (!InTransaction())
        return;
    try {
        RunBeforeContinue();
    } catch (...) {
        try {
            if (InTransaction() && FSavepoints.contains(savepoint))
                RollbackToSavepoint(savepoint);
        } catch (const EDatabaseError&) {
            // Already failing; the hook's error is the one told.
        }
        throw;
    }
    ReleaseSavepoint(savepoint);
    CommitContinuing();
}

void TDatabase::CommitContinuing()
{
    const QStringList savepoints = FSavepoints;
    const quint64 serial = FTxSerial;
    const int counter = FSavepointCounter;
    // The owners' transaction goes on whatever the commit's outcome: a new one under the same
    // serial, with the savepoints they hold set again at its start.
    auto goOn = [&] {
        StartTransaction();
        FTxSerial = serial;
        FSavepointCounter = counter;
        for (const QString& name : savepoints) {
            RunControl(QStringLiteral("SAVEPOINT ") + name);
            FSavepoints.append(name);
            FSavepointFiles.insert(name, 0); // everything named after the commit follows it
        }
    };
    try {
        Commit();
        ++FContinuedCommits;
    } catch (const EDatabaseError& e) {
        try {
            goOn();
        } catch (const EDatabaseError&) {
            // Nothing can be begun (the server is gone): the owners keep a spoiled transaction,
            // whose statements are refused and whose rollback ends it quietly.
            FTxOpen = true;
            FTxSerial = serial;
            FSavepoints.clear();
            FAborted = true;
            FAbortReason = e.Message;
        }
        throw;
    }
    goOn();
}

int TDatabase::AddBeforeContinue(std::function<void()> hook)
{
    const int id = ++FHookCounter;
    FBeforeContinue.emplace_back(id, std::move(hook));
    return id;
}

void TDatabase::RemoveBeforeContinue(int id)
{
    std::erase_if(FBeforeContinue, [id](const auto& hook) { return hook.first == id; });
}

void TDatabase::RemoveFileOnCommit(const QString& path)
{
    if (path.isEmpty())
        return;
    if (InTransaction())
        FTxFiles.append({path, true});
    else
        QFile::remove(path);
}

void TDatabase::RemoveFileOnRollback(const QString& path)
{
    if (!path.isEmpty() && InTransaction())
        FTxFiles.append({path, false});
}

void TDatabase::EndTxFiles(bool committed) noexcept
{
    for (const TTxFile& file : std::as_const(FTxFiles))
        if (file.OnCommit == committed)
            QFile::remove(file.Path);
    FTxFiles.clear();
    FSavepointFiles.clear();
}

bool TDatabase::TableExists(const QString& table)
{
    TStatement st(this);
    QSqlQuery q(Handle());
    if (Engine() == TEngine::SQLite)
        q.prepare(QStringLiteral(
            "SELECT 1 FROM sqlite_master WHERE type = 'table' AND upper(name) = upper(?)"));
    else
        q.prepare(
            QStringLiteral("SELECT 1 FROM information_schema.tables "
                           "WHERE table_schema = current_schema() AND table_name = lower(?)"));
    q.addBindValue(table);
    if (!q.exec())
        st.Fail(q.lastError(), q.lastQuery());
    const bool found = q.next();
    q.finish();
    st.Done();
    return found;
}

// --- engine locks -----------------------------------------------------------------------------

namespace {
int LockKey(qint64 key)
{
    return int(key % 2147483647); // two keys that meet here only wait for each other
}
// On PostgreSQL the locks are the server's advisory locks of the database, told apart by the
// schema, so that two schemas of one database never share them.
} // namespace

void TDatabase::LockInTransaction(int space, qint64 key)
{
    if (!InTransaction())
        Fail(QStringLiteral("Блокировка вне транзакции"), QString());
    if (Engine() != TEngine::PostgreSQL)
        return;
    AdvisoryLockCall(*this, "pg_advisory_xact_lock", space, key);
}

void LockInTransaction(TDatabase& db, int space, qint64 key, const QString& what)
{
    try {
        db.LockInTransaction(space, key);
    } catch (const ELockBusy& e) {
        throw LockBusyError(db, what, e.Sql, e.Detail);
    }
}

void LockInTransactionReleasable(TDatabase& db, int space, qint64 key, const QString& what)
{
    if (!db.InTransaction())
        throw EDatabaseError(QStringLiteral("Блокировка вне транзакции"));
    if (db.Engine() != TEngine::PostgreSQL)
        return; // the open transaction holds the file's write lock
    try {
        AdvisoryLockCall(db, "pg_advisory_lock", space, key);
    } catch (const ELockBusy& e) {
        throw LockBusyError(db, what, e.Sql, e.Detail);
    }
    ReleasableLocks()[db.ConnectionName()].append({space, key});
}

void ReleaseTransactionLock(TDatabase& db, int space, qint64 key)
{
    if (db.Engine() != TEngine::PostgreSQL)
        return;
    auto it = ReleasableLocks().find(db.ConnectionName());
    if (it == ReleasableLocks().end() || !it->contains({space, key}))
        return;
    // Taken as often as it is given back: each taking of this transaction goes now.
    const qsizetype times = it->removeAll({space, key});
    for (qsizetype i = 0; i < times; ++i)
        UnlockSessionLock(db, space, key);
}

namespace {

// Runs one of PostgreSQL's advisory lock functions on the lock of `space` and `key`: its answer
// for those that answer true or false, false for those that wait and answer nothing.
bool AdvisoryLockCall(TDatabase& db, const char* function, int space, qint64 key)
{
    TDatabase::TStatement st(&db);
    QSqlQuery q(db.Handle());
    q.prepare(QStringLiteral("SELECT %1(? # hashtext(current_schema()), ?)")
                  .arg(QLatin1String(function)));
    q.addBindValue(space);
    q.addBindValue(LockKey(key));
    if (!q.exec() || !q.next())
        st.Fail(q.lastError(), q.lastQuery());
    const bool answer = q.value(0).toBool();
    q.finish();
    st.Done();
    return answer;
}

bool UnlockSessionLock(TDatabase& db, int space, qint64 key)
{
    return AdvisoryLockCall(db, "pg_advisory_unlock", space, key);
}

} // namespace

void LockRowInTransaction(TDatabase& db, const QString& table, const QString& keyField,
                          double key, const QString& what)
{
    if (!db.InTransaction())
        throw EDatabaseError(QStringLiteral("Блокировка вне транзакции"));
    if (!TDatabase::IsIdentifier(table) || !TDatabase::IsIdentifier(keyField))
        throw EDatabaseError(
            QStringLiteral("Недопустимое имя объекта базы данных: \"%1.%2\"").arg(table, keyField));
    if (db.Engine() != TEngine::PostgreSQL)
        return; // the open transaction holds the file's write lock (BEGIN IMMEDIATE)
    try {
        TDatabase::TStatement st(&db);
        QSqlQuery q(db.Handle());
        q.prepare(QStringLiteral("SELECT %2 FROM %1 WHERE %2 = ? FOR UPDATE").arg(table, keyField));
        q.addBindValue(key);
        if (!q.exec())
            st.Fail(q.lastError(), q.lastQuery());
        q.finish();
        st.Done();
    } catch (const ELockBusy& e) {
        throw LockBusyError(db, what.isEmpty() ? BusyWhat(table) : what, e.Sql, e.Detail);
    }
}

namespace {
// SQLite: the session locks this program took, by database file. The file serves one program, so
// a lock is alive exactly when this program took it.
QSet<QString>& SqliteSessionLocks()
{
    static QSet<QString> locks;
    return locks;
}

QString SessionLockMark(const TDatabase& db, int space, qint64 key)
{
    return QStringLiteral("%1|%2|%3")
        .arg(QFileInfo(db.Params().FileName).absoluteFilePath())
        .arg(space)
        .arg(LockKey(key));
}

} // namespace

bool SessionLockHeld(TDatabase& db, int space, qint64 key)
{
    if (db.Engine() != TEngine::PostgreSQL)
        return SqliteSessionLocks().contains(SessionLockMark(db, space, key));
    // An advisory lock on two keys shows the first as classid (an oid: the key's 32 bits read
    // unsigned) and the second as objid, with objsubid 2.
    TDatabase::TStatement st(&db);
    QSqlQuery q(db.Handle());
    q.prepare(QStringLiteral(
        "SELECT count(*) FROM pg_locks WHERE locktype = 'advisory' AND granted AND "
        "database = (SELECT oid FROM pg_database WHERE datname = current_database()) AND "
        "objsubid = 2 AND classid::bigint = ((? # hashtext(current_schema()))::bigint & "
        "4294967295) AND objid::bigint = ?"));
    q.addBindValue(space);
    q.addBindValue(LockKey(key));
    if (!q.exec() || !q.next())
        st.Fail(q.lastError(), q.lastQuery());
    const bool held = q.value(0).toLongLong() > 0;
    q.finish();
    st.Done();
    return held;
}

bool TDatabase::HoldForSession(int space, qint64 key)
{
    if (Engine() != TEngine::PostgreSQL) {
        SqliteSessionLocks().insert(SessionLockMark(*this, space, key));
        return true;
    }
    const QString mark = QStringLiteral("session.lock.%1.%2").arg(space).arg(LockKey(key));
    if (FCache.contains(mark))
        return true;
    const bool held = AdvisoryLockCall(*this, "pg_try_advisory_lock", space, key);
    if (held)
        FCache.insert(mark, true);
    return held;
}

// --- sequences --------------------------------------------------------------------------------

void TDatabase::EnsureSequenceTable()
{
    if (FSequenceTableChecked)
        return;
    Exec(QStringLiteral("CREATE TABLE IF NOT EXISTS KV_SEQUENCES ("
                        "SEQ_NAME TEXT PRIMARY KEY, SEQ_NEXT INTEGER NOT NULL)"));
    FSequenceTableChecked = true;
}

void TDatabase::CreateSequence(const QString& name, qint64 start)
{
    CheckIdentifier(name);
    if (Engine() == TEngine::PostgreSQL) {
        Exec(
            QStringLiteral("CREATE SEQUENCE %1 INCREMENT BY 1 START WITH %2").arg(name).arg(start));
        return;
    }
    EnsureSequenceTable();
    TStatement st(this);
    QSqlQuery q(Handle());
    q.prepare(QStringLiteral("INSERT INTO KV_SEQUENCES (SEQ_NAME, SEQ_NEXT) VALUES (?, ?)"));
    q.addBindValue(name.toUpper());
    q.addBindValue(start);
    if (!q.exec())
        st.Fail(q.lastError(), q.lastQuery());
    st.Done();
}

bool TDatabase::SequenceExists(const QString& name)
{
    if (!IsIdentifier(name))
        return false;
    if (Engine() == TEngine::SQLite && !TableExists(QStringLiteral("KV_SEQUENCES")))
        return false;
    TStatement st(this);
    QSqlQuery q(Handle());
    if (Engine() == TEngine::PostgreSQL) {
        q.prepare(
            QStringLiteral("SELECT 1 FROM pg_sequences "
                           "WHERE schemaname = current_schema() AND sequencename = lower(?)"));
    } else {
        q.prepare(QStringLiteral("SELECT 1 FROM KV_SEQUENCES WHERE SEQ_NAME = upper(?)"));
    }
    q.addBindValue(name);
    if (!q.exec())
        st.Fail(q.lastError(), q.lastQuery());
    const bool found = q.next();
    q.finish();
    st.Done();
    return found;
}

qint64 TDatabase::NextSequenceValue(const QString& name)
{
    CheckIdentifier(name);
    if (Engine() == TEngine::PostgreSQL) {
        // nextval is never undone by a rollback: a key drawn is never handed out twice.
        // Inside a caller's transaction a failed draw undoes only itself (see TStatement).
        TStatement st(this);
        QSqlQuery q(Handle());
        q.prepare(QStringLiteral("SELECT nextval(CAST(lower(?) AS regclass))"));
        q.addBindValue(name);
        if (!q.exec() || !q.next())
            st.Fail(q.lastError(), q.lastQuery());
        const qint64 v = q.value(0).toLongLong();
        q.finish();
        st.Done();
        FDrawn[name.toUpper()].insert(v);
        return v;
    }
    // SQLite: the sequence row is updated in the connection's transaction when one is open (the
    // file has one writer, and a second connection could not write past it). See FHighWater.
    EnsureSequenceTable();
    TStatement st(this);
    QSqlQuery q(Handle());
    const QString key = name.toUpper();
    q.prepare(QStringLiteral("UPDATE KV_SEQUENCES SET SEQ_NEXT = max(SEQ_NEXT, ?) + 1 "
                             "WHERE SEQ_NAME = ? RETURNING SEQ_NEXT - 1"));
    q.addBindValue(FHighWater.value(key, std::numeric_limits<qint64>::min() / 2) + 1);
    q.addBindValue(key);
    if (!q.exec())
        st.Fail(q.lastError(), q.lastQuery());
    if (!q.next())
        Fail(QStringLiteral("Нет последовательности %1").arg(name), q.lastQuery());
    const qint64 v = q.value(0).toLongLong();
    q.finish();
    st.Done();
    FHighWater[key] = v;
    FDrawn[key].insert(v);
    return v;
}

bool TDatabase::DrewSequenceValue(const QString& name, qint64 value) const
{
    const auto it = FDrawn.constFind(name.toUpper());
    return it != FDrawn.cend() && it->contains(value);
}

qint64 TDatabase::PeekSequenceValue(const QString& name)
{
    CheckIdentifier(name);
    if (Engine() == TEngine::SQLite)
        EnsureSequenceTable();
    TStatement st(this);
    QSqlQuery q(Handle());
    if (Engine() == TEngine::PostgreSQL) {
        if (!q.exec(QStringLiteral("SELECT s.last_value, s.is_called, p.increment_by FROM %1 s, "
                                   "pg_sequences p WHERE p.schemaname = current_schema() "
                                   "AND p.sequencename = '%2'")
                        .arg(name, name.toLower())) ||
            !q.next())
            st.Fail(q.lastError(), q.lastQuery()); // also when there is no such sequence
        const qint64 last = q.value(0).toLongLong();
        const qint64 next = q.value(1).toBool() ? last + q.value(2).toLongLong() : last;
        q.finish();
        st.Done();
        return next;
    }
    q.prepare(QStringLiteral("SELECT SEQ_NEXT FROM KV_SEQUENCES WHERE SEQ_NAME = ?"));
    q.addBindValue(name.toUpper());
    if (!q.exec())
        st.Fail(q.lastError(), q.lastQuery());
    if (!q.next())
        Fail(QStringLiteral("Нет последовательности %1").arg(name), q.lastQuery());
    const qint64 next = std::max(q.value(0).toLongLong(), FHighWater.value(name.toUpper(), 0) + 1);
    q.finish();
    st.Done();
    return next;
}

void TDatabase::ResetSequence(const QString& name, qint64 next)
{
    CheckIdentifier(name);
    if (Engine() == TEngine::SQLite)
        EnsureSequenceTable();
    TStatement st(this);
    QSqlQuery q(Handle());
    if (Engine() == TEngine::PostgreSQL) {
        q.prepare(QStringLiteral("SELECT setval(lower(?), ?, false)"));
        q.addBindValue(name);
        q.addBindValue(next);
    } else {
        FHighWater.remove(name.toUpper());
        q.prepare(QStringLiteral("UPDATE KV_SEQUENCES SET SEQ_NEXT = ? WHERE SEQ_NAME = ?"));
        q.addBindValue(next);
        q.addBindValue(name.toUpper());
    }
    if (!q.exec())
        st.Fail(q.lastError(), q.lastQuery());
    const int affected = q.numRowsAffected();
    q.finish();
    st.Done();
    if (Engine() == TEngine::SQLite && affected != 1)
        Fail(QStringLiteral("Нет последовательности %1").arg(name), q.lastQuery());
}

void TDatabase::DropSequence(const QString& name)
{
    CheckIdentifier(name);
    if (Engine() == TEngine::PostgreSQL) {
        Exec(QStringLiteral("DROP SEQUENCE IF EXISTS ") + name);
        return;
    }
    EnsureSequenceTable();
    FHighWater.remove(name.toUpper());
    TStatement st(this);
    QSqlQuery q(Handle());
    q.prepare(QStringLiteral("DELETE FROM KV_SEQUENCES WHERE SEQ_NAME = ?"));
    q.addBindValue(name.toUpper());
    if (!q.exec())
        st.Fail(q.lastError(), q.lastQuery());
    st.Done();
}

void TDatabase::RegisterQuery(TQuery* query)
{
    FQueries.insert(query);
}

void TDatabase::UnregisterQuery(TQuery* query)
{
    FQueries.remove(query);
}

// --- transaction scope ------------------------------------------------------------------------

TTransactionScope::TTransactionScope(TDatabase* db, TMode mode) : FDb(db)
{
    if (!FDb)
        return;
    FBegan = FDb->StartTransaction();
    if (!FBegan && mode == TMode::Savepoint)
        FSavepoint = FDb->Savepoint();
}

void TTransactionScope::Commit()
{
    if (!FDb || FDone)
        return;
    FDone = true;
    if (FBegan)
        FDb->Commit();
    else if (!FSavepoint.isEmpty())
        FDb->ReleaseSavepoint(FSavepoint);
}

TTransactionScope::~TTransactionScope()
{
    if (!FDb || FDone)
        return;
    try {
        if (FBegan)
            FDb->Rollback();
        else if (!FSavepoint.isEmpty() && FDb->InTransaction())
            FDb->RollbackToSavepoint(FSavepoint);
    } catch (const EDatabaseError&) {
        // Leaving the scope on an error already in flight: nothing more can be done here.
    }
}
