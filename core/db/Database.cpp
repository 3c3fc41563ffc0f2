#include "core/db/Database.h"

#include "core/db/Query.h"

#include <QRegularExpression>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

#include <sqlite3.h>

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

QSqlDatabase TDatabase::Handle() const
{
    return QSqlDatabase::database(FName, false);
}

void TDatabase::Open(const TConnectionParams& params)
{
    Close();
    FParams = params;
    FDialect = TDialect(params.Engine);
    QSqlDatabase db = QSqlDatabase::addDatabase(
        params.Engine == TEngine::SQLite ? QStringLiteral("QSQLITE") : QStringLiteral("QPSQL"),
        FName);
    if (!db.isValid()) {
        QSqlDatabase::removeDatabase(FName);
        Fail(QStringLiteral("Драйвер базы данных недоступен"), QString());
    }
    if (params.Engine == TEngine::SQLite) {
        db.setDatabaseName(params.FileName);
        db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=10000"));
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
        const QString err = ErrorText(db.lastError());
        db = QSqlDatabase();
        QSqlDatabase::removeDatabase(FName);
        Fail(QStringLiteral("Не удалось подключиться к базе данных: %1").arg(err), QString());
    }
    FOpen = true;
    FPgInTransaction = false;
    FHighWater.clear();
    FCache.clear();
    FSequenceTableChecked = false;
    if (params.Engine == TEngine::SQLite)
        ConfigureSQLite();
    else {
        Exec(QStringLiteral("SET client_encoding TO 'UTF8'"));
        Exec(QStringLiteral("SET datestyle TO ISO, DMY"));
        Exec(QStringLiteral("SET client_min_messages TO WARNING"));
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
    Exec(QStringLiteral("PRAGMA journal_mode=WAL"));
    Exec(QStringLiteral("PRAGMA synchronous=NORMAL"));
    Exec(QStringLiteral("PRAGMA busy_timeout=10000"));
    Exec(QStringLiteral("PRAGMA foreign_keys=OFF"));
}

void TDatabase::Close()
{
    if (!FOpen)
        return;
    for (TQuery* q : std::as_const(FQueries))
        q->DatabaseClosing();
    FQueries.clear();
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
    FOpen = false;
}

bool TDatabase::Connected() const
{
    return FOpen;
}

void TDatabase::Exec(const QString& sql)
{
    if (!FOpen)
        Fail(QStringLiteral("Нет соединения с базой данных"), sql);
    QSqlQuery q(Handle());
    if (!q.exec(sql))
        Fail(ErrorText(q.lastError()), sql);
}

bool TDatabase::InTransaction() const
{
    if (!FOpen)
        return false;
    if (Engine() == TEngine::SQLite) {
        sqlite3* h = SqliteHandle(Handle());
        return h && sqlite3_get_autocommit(h) == 0;
    }
    return FPgInTransaction;
}

bool TDatabase::StartTransaction()
{
    if (InTransaction())
        return false;
    // IMMEDIATE takes the write lock at once, so two programs on one file wait for each other
    // instead of failing midway through a transaction.
    Exec(Engine() == TEngine::SQLite ? QStringLiteral("BEGIN IMMEDIATE") : QStringLiteral("BEGIN"));
    FPgInTransaction = Engine() == TEngine::PostgreSQL;
    FSavepointCounter = 0;
    return true;
}

void TDatabase::Commit()
{
    if (!InTransaction())
        return;
    try {
        Exec(QStringLiteral("COMMIT"));
    } catch (...) {
        // A failed COMMIT on PostgreSQL ends the transaction; on SQLite it stays open and is
        // rolled back here so that no transaction is left behind an error.
        if (Engine() == TEngine::SQLite && InTransaction()) {
            QSqlQuery q(Handle());
            q.exec(QStringLiteral("ROLLBACK"));
        }
        FPgInTransaction = false;
        throw;
    }
    FPgInTransaction = false;
}

void TDatabase::Rollback()
{
    if (!InTransaction())
        return;
    FPgInTransaction = false;
    Exec(QStringLiteral("ROLLBACK"));
}

QString TDatabase::Savepoint()
{
    if (!InTransaction())
        Fail(QStringLiteral("Точка сохранения вне транзакции"), QString());
    const QString name = QStringLiteral("KV_SP%1").arg(++FSavepointCounter);
    Exec(QStringLiteral("SAVEPOINT ") + name);
    return name;
}

void TDatabase::ReleaseSavepoint(const QString& name)
{
    CheckIdentifier(name);
    Exec(QStringLiteral("RELEASE SAVEPOINT ") + name);
}

void TDatabase::RollbackToSavepoint(const QString& name)
{
    CheckIdentifier(name);
    Exec(QStringLiteral("ROLLBACK TO SAVEPOINT ") + name);
    Exec(QStringLiteral("RELEASE SAVEPOINT ") + name);
}

bool TDatabase::TableExists(const QString& table)
{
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
        Fail(ErrorText(q.lastError()), q.lastQuery());
    return q.next();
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
    QSqlQuery q(Handle());
    q.prepare(QStringLiteral("INSERT INTO KV_SEQUENCES (SEQ_NAME, SEQ_NEXT) VALUES (?, ?)"));
    q.addBindValue(name.toUpper());
    q.addBindValue(start);
    if (!q.exec())
        Fail(QStringLiteral("Последовательность %1 уже существует или не создана: %2")
                 .arg(name, ErrorText(q.lastError())),
             q.lastQuery());
}

bool TDatabase::SequenceExists(const QString& name)
{
    if (!IsIdentifier(name))
        return false;
    QSqlQuery q(Handle());
    if (Engine() == TEngine::PostgreSQL) {
        q.prepare(
            QStringLiteral("SELECT 1 FROM pg_sequences "
                           "WHERE schemaname = current_schema() AND sequencename = lower(?)"));
    } else {
        if (!TableExists(QStringLiteral("KV_SEQUENCES")))
            return false;
        q.prepare(QStringLiteral("SELECT 1 FROM KV_SEQUENCES WHERE SEQ_NAME = upper(?)"));
    }
    q.addBindValue(name);
    if (!q.exec())
        Fail(ErrorText(q.lastError()), q.lastQuery());
    return q.next();
}

qint64 TDatabase::NextSequenceValue(const QString& name)
{
    CheckIdentifier(name);
    QSqlQuery q(Handle());
    if (Engine() == TEngine::PostgreSQL) {
        // nextval is never undone by a rollback: a key drawn is never handed out twice.
        // Inside a caller's transaction a failed draw would spoil it; guard it with a savepoint.
        const bool inTx = InTransaction();
        const QString sp = inTx ? Savepoint() : QString();
        q.prepare(QStringLiteral("SELECT nextval(CAST(lower(?) AS regclass))"));
        q.addBindValue(name);
        if (!q.exec() || !q.next()) {
            const QString err = ErrorText(q.lastError());
            if (inTx)
                RollbackToSavepoint(sp);
            Fail(QStringLiteral("Нет последовательности %1: %2").arg(name, err), q.lastQuery());
        }
        const qint64 v = q.value(0).toLongLong();
        if (inTx)
            ReleaseSavepoint(sp);
        return v;
    }
    // SQLite: the sequence row is updated in the connection's transaction when one is open (the
    // file has one writer, and a second connection could not write past it). See FHighWater.
    EnsureSequenceTable();
    const QString key = name.toUpper();
    q.prepare(QStringLiteral("UPDATE KV_SEQUENCES SET SEQ_NEXT = max(SEQ_NEXT, ?) + 1 "
                             "WHERE SEQ_NAME = ? RETURNING SEQ_NEXT - 1"));
    q.addBindValue(FHighWater.value(key, std::numeric_limits<qint64>::min() / 2) + 1);
    q.addBindValue(key);
    if (!q.exec())
        Fail(ErrorText(q.lastError()), q.lastQuery());
    if (!q.next())
        Fail(QStringLiteral("Нет последовательности %1").arg(name), q.lastQuery());
    const qint64 v = q.value(0).toLongLong();
    q.finish();
    FHighWater[key] = v;
    return v;
}

qint64 TDatabase::PeekSequenceValue(const QString& name)
{
    CheckIdentifier(name);
    QSqlQuery q(Handle());
    if (Engine() == TEngine::PostgreSQL) {
        if (!q.exec(QStringLiteral("SELECT s.last_value, s.is_called, p.increment_by FROM %1 s, "
                                   "pg_sequences p WHERE p.schemaname = current_schema() "
                                   "AND p.sequencename = '%2'")
                        .arg(name, name.toLower())) ||
            !q.next())
            Fail(QStringLiteral("Нет последовательности %1").arg(name), q.lastQuery());
        const qint64 last = q.value(0).toLongLong();
        return q.value(1).toBool() ? last + q.value(2).toLongLong() : last;
    }
    EnsureSequenceTable();
    q.prepare(QStringLiteral("SELECT SEQ_NEXT FROM KV_SEQUENCES WHERE SEQ_NAME = ?"));
    q.addBindValue(name.toUpper());
    if (!q.exec() || !q.next())
        Fail(QStringLiteral("Нет последовательности %1").arg(name), q.lastQuery());
    return std::max(q.value(0).toLongLong(), FHighWater.value(name.toUpper(), 0) + 1);
}

void TDatabase::ResetSequence(const QString& name, qint64 next)
{
    CheckIdentifier(name);
    QSqlQuery q(Handle());
    if (Engine() == TEngine::PostgreSQL) {
        q.prepare(QStringLiteral("SELECT setval(lower(?), ?, false)"));
        q.addBindValue(name);
        q.addBindValue(next);
    } else {
        EnsureSequenceTable();
        FHighWater.remove(name.toUpper());
        q.prepare(QStringLiteral("UPDATE KV_SEQUENCES SET SEQ_NEXT = ? WHERE SEQ_NAME = ?"));
        q.addBindValue(next);
        q.addBindValue(name.toUpper());
    }
    if (!q.exec())
        Fail(ErrorText(q.lastError()), q.lastQuery());
    if (Engine() == TEngine::SQLite && q.numRowsAffected() != 1)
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
    QSqlQuery q(Handle());
    q.prepare(QStringLiteral("DELETE FROM KV_SEQUENCES WHERE SEQ_NAME = ?"));
    q.addBindValue(name.toUpper());
    if (!q.exec())
        Fail(ErrorText(q.lastError()), q.lastQuery());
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
