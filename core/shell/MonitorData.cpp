/*
 * Runs the administrator's free SQL, clears catalogue tables, restarts key sequences and exports
 * field lists. The entry points that do this work pass RequireMonitorAdmin first, and table
 * numbers go through CatalogTable, which turns one into a checked name, key and sequence.
 * RunFreeSql sends a statement to RunOnFile (the main SQLite connection, under an authorizer) or
 * to RunOnServer (a second PostgreSQL connection, under a role of its own). Both fill the same
 * TFreeSqlResult, and a command is confirmed after it has run but before it is committed. The
 * outcome is journalled once the engine's part is over.
 */
#include "core/shell/MonitorData.h"

#include "core/lib/BaseData.h"

#include "core/db/MonitorRole.h"
#include "core/db/Query.h"
#include "core/db/SharedQueries.h"
#include "core/db/TableKeys.h"
#include "core/lib/BaseLib.h"
#include "core/report/ExcelLib.h"
#include "core/shell/MainState.h"
#include "core/ui/Dialogs.h"

#include <QSqlDriver>
#include <QSqlError>
#include <QSqlField>
#include <QSqlQuery>
#include <QSqlRecord>

#include <sqlite3.h>

#include <cmath>
#include <map>
#include <vector>

namespace {

// The longest journal note in characters. LogMonitorEvent cuts to it, so callers may pass text of
// any length.
constexpr int LogNoteLength = 254;
// The table number handed to NewTableKeyOn for the PATSALDO rows that ClearCatalogTable inserts.
constexpr int PatSaldoTableNo = 155;

QString UserTail()
{
    return MainState().UserName + QStringLiteral(" / ") + MainState().UserCliName;
}

// The driver's handle is a QVariant that holds a sqlite3* by value, so its data is a pointer to
// that pointer. The type name is compared before the cast; with another driver the result is
// nullptr, and the caller has to test for it.
sqlite3* SqliteOf(TDatabase& db)
{
    const QVariant v = db.Handle().driver()->handle();
    if (!v.isValid() || qstrcmp(v.typeName(), "sqlite3*") != 0)
        return nullptr;
    return *static_cast<sqlite3* const*>(v.constData());
}

// The accounts and the count of failed logins: free SQL never reaches them, nor do the monitor's
// table list, clearing and field lists.
const QStringList ClosedTables = {QStringLiteral("USERS"), QStringLiteral("LOGINFAILS")};
const QString ClosedText = QStringLiteral("Информация закрыта.");

// Trims and upper-cases first, so " users " from the catalogue and "Users" from a statement both
// match USERS.
bool IsClosedTable(const QString& name)
{
    return ClosedTables.contains(name.trimmed().toUpper());
}

// SQLite passes null for the arguments an action does not use; null counts as no closed table.
bool NamesClosedTable(const char* name)
{
    return name && IsClosedTable(QString::fromUtf8(name));
}

// Refuses, while a free statement is compiled, every access to the closed tables (read, write,
// drop, alter, index, trigger) and the statements that would reach it some other way later:
// pragmas (writable_schema), attaching files, and creating triggers and views (their bodies
// are compiled later, outside this check).
int FreeSqlAuthorizer(void* refused, int action, const char* a1, const char* a2, const char*,
                      const char*)
{
    switch (action) {
    case SQLITE_PRAGMA:
    case SQLITE_ATTACH:
    case SQLITE_DETACH:
    case SQLITE_CREATE_TRIGGER:
    case SQLITE_CREATE_TEMP_TRIGGER:
    case SQLITE_CREATE_VIEW:
    case SQLITE_CREATE_TEMP_VIEW:
        *static_cast<bool*>(refused) = true;
        // SQLITE_DENY makes the compilation fail like an ordinary SQL error; the flag lets
        // RunOnFile tell a refusal from a mistake in the statement.
        return SQLITE_DENY;
    // For a function call the second argument is the function's name, not a table's, so it leaves
    // before the name test.
    case SQLITE_FUNCTION:
        return SQLITE_OK;
    default:
        break;
    }
    // Where the table's name stands depends on the action: a read gives table and column, creating
    // an index gives index and table. Both are tested, which means a column or index named USERS
    // is refused too.
    if (NamesClosedTable(a1) || NamesClosedTable(a2)) {
        *static_cast<bool*>(refused) = true;
        return SQLITE_DENY;
    }
    return SQLITE_OK;
}

// PostgreSQL, a second line behind the monitor's role: the relations named USERS (any schema),
// taken before the statement runs (a statement that drops the table removes its catalogue row).
// The catalogue is named with its schema: no table of the session's search path stands in for it.
QStringList UsersRelations(TDatabase& db)
{
    // An oid is an unsigned 32-bit number; as bigint it stays positive above 2147483647 and reads
    // back through toLongLong.
    QSqlQuery q(db.Handle());
    if (!q.exec(QStringLiteral("select c.oid::bigint from pg_catalog.pg_class c where "
                               "pg_catalog.upper(c.relname) = 'USERS'")))
        throw EDatabaseError(q.lastError().text(), q.lastQuery());
    QStringList oids;
    while (q.next())
        oids << QString::number(q.value(0).toLongLong());
    return oids;
}

// PostgreSQL: whether this session holds any lock on one of those relations. Every statement
// that reads, writes, alters or drops a table locks it until the transaction ends.
bool UsersLocked(TDatabase& db, const QStringList& oids)
{
    // With no oids the condition would become "in ()", a syntax error in PostgreSQL.
    if (oids.isEmpty())
        return false;
    // Counts the locks of this backend alone, so other sessions working with USERS do not get the
    // statement refused. It has to be asked on the connection that ran the statement and before
    // its commit, which releases the locks.
    QSqlQuery q(db.Handle());
    // The oids are numbers read from the catalogue just before.
    if (!q.exec(QStringLiteral("select count(*) from pg_catalog.pg_locks where pid = "
                               "pg_catalog.pg_backend_pid() and relation in (%1)")
                    .arg(oids.join(u','))))
        throw EDatabaseError(q.lastError().text(), q.lastQuery());
    return q.next() && q.value(0).toInt() > 0;
}

void LogFreeSql(const QString& outcome, const QString& text)
{
    // The outcome and the user come first, so a long statement loses its tail and not these. The
    // statement is appended with + and not through arg(), so a "%1" inside it stays as typed.
    const QString note = QStringLiteral("Monitor: SQL %1 (%2): ").arg(outcome, UserTail());
    LogMonitorEvent(QStringLiteral("SQL"), QStringLiteral("S"), 0,
                    (note + text.simplified()).left(LogNoteLength));
}

} // namespace

void LogMonitorEvent(const QString& table, const QString& action, double tabNo, const QString& note)
{
    LogAlways(table.left(24), action, tabNo, note.left(LogNoteLength));
}

// Shows the warning itself, so a caller that gets false can return without a message of its own.
bool RequireMonitorAdmin()
{
    if (AdministratorLoggedIn())
        return true;
    ShowWarning(QStringLiteral("Нет доступа."));
    return false;
}

// A name that fails the check throws; nothing is escaped. PostgreSQL folds unquoted names to lower
// case and takes quoted ones literally, so PERSONS has to become "persons" there, while for SQLite
// it stays "PERSONS". A PostgreSQL table created with capitals in quotes is therefore not reached.
QString QuoteIdent(const TDatabase& db, const QString& name)
{
    if (!TDatabase::IsIdentifier(name))
        throw EDatabaseError(
            QStringLiteral("Недопустимое имя объекта базы данных: \"%1\"").arg(name));
    const QString n = db.Engine() == TEngine::PostgreSQL ? name.toLower() : name;
    return u'"' + n + u'"';
}

// Compares without regard to case on both engines. A name that is not an identifier gives false,
// while a failed catalogue query throws.
bool ColumnExists(TDatabase& db, const QString& table, const QString& column)
{
    if (!TDatabase::IsIdentifier(table) || !TDatabase::IsIdentifier(column))
        return false;
    QSqlQuery q(db.Handle());
    if (db.Engine() == TEngine::SQLite) {
        q.prepare(
            QStringLiteral("select 1 from pragma_table_info(?) where upper(name) = upper(?)"));
    } else {
        // PostgreSQL stores unquoted names in lower case, hence lower() on the values. Only the
        // current schema is searched, so a table of the same name elsewhere does not count.
        q.prepare(QStringLiteral("select 1 from information_schema.columns where table_schema = "
                                 "current_schema() and table_name = lower(?) and column_name = "
                                 "lower(?)"));
    }
    // Both queries expect the table first and the column second.
    q.addBindValue(table);
    q.addBindValue(column);
    if (!q.exec())
        throw EDatabaseError(q.lastError().text(), q.lastQuery());
    return q.next();
}

// Gives nullopt, with the reason in *why when why is not null, if the number is unknown, the table
// is closed or the database lacks it. A missing key column or sequence is no failure: KeyField or
// Sequence is then left unset, and callers that need them test for that.
std::optional<TCatalogTable> CatalogTable(double tabNo, QString* why)
{
    TDatabase& db = RequireMainDatabase();
    TQuery q(&db);
    q.SetSql(QStringLiteral(
        "select TAB_NAME, TAB_KEY1, TAB_SEQ_ORA from TABLESS where TAB_NO = :TabNo"));
    q.SetParam(QStringLiteral("TabNo"), tabNo);
    q.Open();
    const auto fail = [&](const QString& reason) -> std::optional<TCatalogTable> {
        if (why)
            *why = reason;
        return std::nullopt;
    };
    if (q.Eof())
        return fail(QStringLiteral("Таблица %1 не найдена в каталоге.").arg(tabNo));
    TCatalogTable t;
    t.TabNo = tabNo;
    t.Name = q.FieldByName(QStringLiteral("TAB_NAME")).AsString().trimmed();
    const QString key = q.FieldByName(QStringLiteral("TAB_KEY1")).AsString().trimmed();
    const QString seq = q.FieldByName(QStringLiteral("TAB_SEQ_ORA")).AsString().trimmed();
    q.Close();
    // Tested before the table's existence, so a closed table gets the same answer whether or not
    // it is in the database.
    if (IsClosedTable(t.Name))
        return fail(ClosedText);
    if (!TDatabase::IsIdentifier(t.Name) || !db.TableExists(t.Name))
        return fail(QStringLiteral("Таблицы %1 нет в базе данных.").arg(t.Name));
    if (ColumnExists(db, t.Name, key))
        t.KeyField = key;
    if (TDatabase::IsIdentifier(seq) && db.SequenceExists(seq))
        t.Sequence = seq;
    return t;
}

namespace {
// A character that continues a name (PostgreSQL allows '$' after the first one).
bool IdentifierChar(const QString& text, int i)
{
    // An index outside the text counts as "not a name character", so callers can pass i - 1 or i -
    // 2 at the very start of the text.
    if (i < 0 || i >= text.size())
        return false;
    const QChar c = text.at(i);
    return c.isLetterOrNumber() || c == u'_' || c == u'$';
}
} // namespace

// Walks the text once, jumping over quoted strings, comments and dollar quotes, so a ';' inside
// them ends nothing. In "select 1; select 2" the ';' at 8 sets ended, the space at 9 passes, and
// the 's' at 10 returns true. "select 1;", "select 1;;" and "select 1; -- note" return false.
bool HasSeveralStatements(const QString& text)
{
    const int n = int(text.size());
    bool ended = false; // a ';' was met outside quotes and comments
    for (int i = 0; i < n; ++i) {
        const QChar c = text.at(i);
        if (ended && !c.isSpace() && c != u';') {
            // Comments after the last statement are harmless; anything else is a second one.
            if (c == u'-' && i + 1 < n && text.at(i + 1) == u'-') {
                // Stops on the line feed; the loop's own ++i then steps over it.
                while (i < n && text.at(i) != u'\n')
                    ++i;
                continue;
            }
            if (c == u'/' && i + 1 < n && text.at(i + 1) == u'*') {
                const int end = text.indexOf(QStringLiteral("*/"), i + 2);
                if (end < 0)
                    return false;
                // Lands on the closing '/', which the loop's ++i passes.
                i = end + 1;
                continue;
            }
            return true;
        }
        if (c == u';') {
            ended = true;
        } else if (c == u'\'' || c == u'"') {
            // A quote ends at the next one that is not doubled; in an escape string E'...' a
            // backslash takes the character after it along.
            const bool escapes = c == u'\'' && i > 0 && text.at(i - 1).toUpper() == u'E' &&
                                 !IdentifierChar(text, i - 2);
            // For 'it''s' the pair at 3 and 4 is jumped over, j goes on from 5, and the quote at 6
            // closes the string.
            int j = i + 1;
            while (j < n) {
                // In E'a\'b' the quote after the backslash is jumped over and the last one closes
                // the string. In 'a\' without the E the backslash is an ordinary character and the
                // string ends right after it.
                if (escapes && text.at(j) == u'\\') {
                    j += 2;
                    continue;
                }
                if (text.at(j) == c) {
                    if (j + 1 < n && text.at(j + 1) == c) {
                        j += 2;
                        continue;
                    }
                    break;
                }
                ++j;
            }
            // i rests on the closing quote for the loop to step past. If the quote is never
            // closed, j is at or past n and the scan ends without a second statement.
            i = j;
        } else if (c == u'-' && i + 1 < n && text.at(i + 1) == u'-') {
            while (i < n && text.at(i) != u'\n')
                ++i;
        } else if (c == u'/' && i + 1 < n && text.at(i + 1) == u'*') {
            const int end = text.indexOf(QStringLiteral("*/"), i + 2);
            i = end < 0 ? n : end + 1;
        } else if (c == u'$' && !IdentifierChar(text, i - 1)) {
            // A dollar quote $tag$ ... $tag$ (PostgreSQL function bodies); the tag is empty or
            // starts with a letter. A '$' inside a name ("A$B") or a parameter ($1) starts none.
            int j = i + 1;
            if (j < n && (text.at(j).isLetter() || text.at(j) == u'_'))
                while (j < n && (text.at(j).isLetterOrNumber() || text.at(j) == u'_'))
                    ++j;
            if (j < n && text.at(j) == u'$') {
                // The tag includes both '$' signs. In "$fn$ a; b $fn$" i is 0 and j is 3, the tag
                // has 4 characters, its second copy starts at 10, and i becomes 10 + 4 - 1 = 13,
                // the last '$'. The ';' at 6 is never looked at. For "$$" the loop above does not
                // run and the tag is the two signs.
                const QString tag = text.mid(i, j - i + 1);
                const int end = text.indexOf(tag, j + 1);
                i = end < 0 ? n : end + int(tag.size()) - 1;
            }
        }
    }
    return false;
}

namespace {

using TConfirm = std::function<bool(const QString&)>;
using O = TFreeSqlResult::TOutcome;

// A command that ran asks before it is committed.
bool Confirmed(const TConfirm& confirm, const QString& statement)
{
    // Only the question shows the statement in capitals; the text that ran keeps its case, string
    // literals included.
    return confirm(QStringLiteral("Выполнить команду <") + statement.toUpper() +
                   QStringLiteral("> ?"));
}

// Starts from an empty result, so columns and rows already gathered do not travel along with the
// refusal.
void Refused(TFreeSqlResult& r, const QString& why)
{
    r = TFreeSqlResult();
    r.Outcome = O::Refused;
    r.Message = why;
}

// SQLite: on the main connection, in a part of its own of the caller's transaction, under the
// authorizer.
void RunOnFile(TDatabase& db, const QString& statement, const TConfirm& confirm, TFreeSqlResult& r)
{
    bool refused = false;
    // Commit is called just for rows and for a confirmed command; in the other outcomes the scope
    // ends without it.
    TTransactionScope scope(&db, TTransactionScope::TMode::Savepoint);
    QSqlQuery q(db.Handle());
    // The rows are read once from first to last, so Qt need not keep the ones already passed.
    q.setForwardOnly(true);
    sqlite3* h = SqliteOf(db);
    if (h)
        sqlite3_set_authorizer(h, FreeSqlAuthorizer, &refused);
    // Given the text, exec() both compiles and runs it, so the authorizer has to be in place by
    // this call.
    const bool ok = q.exec(statement);
    // Taken off at once: the program's own statements on this connection do read the closed
    // tables, and the authorizer holds a pointer to the local variable refused, which would dangle
    // after the return.
    if (h)
        sqlite3_set_authorizer(h, nullptr, nullptr);
    // The whole result is read before the connection is asked anything else.
    const bool rows = ok && q.isSelect();
    if (rows) {
        const QSqlRecord rec = q.record();
        for (int i = 0; i < rec.count(); ++i)
            r.Columns << rec.fieldName(i);
        while (q.next()) {
            QVector<QVariant> row(rec.count());
            for (int i = 0; i < rec.count(); ++i)
                row[i] = q.value(i);
            r.Rows << row;
        }
    } else if (ok) {
        r.RowsAffected = q.numRowsAffected();
    }
    const QString error = q.lastError().text();
    // Resets the statement, so no cursor is left open on the connection when the scope commits or
    // rolls back.
    q.finish();
    // Comes before the test of ok, because a denied statement has failed as well and would
    // otherwise show SQLite's own error text.
    if (refused) {
        Refused(r, ClosedText);
    } else if (!ok) {
        r.Outcome = O::Failed;
        r.Message = error;
    } else if (rows) {
        r.Outcome = O::Rows;
        scope.Commit();
    } else if (Confirmed(confirm, statement)) {
        scope.Commit();
        r.Outcome = O::Command;
    } else {
        r.Outcome = O::Declined;
    }
}

// Goes up with every run and is not reset, so each TDatabase gets a fresh name: KV_SQL_MONITOR_1,
// then KV_SQL_MONITOR_2.
int MonitorConnections = 0;

// The monitor's connection works where the program's connection works.
void FollowSearchPath(TDatabase& main, TDatabase& db)
{
    QSqlQuery path(main.Handle());
    if (!path.exec(QStringLiteral("select pg_catalog.current_setting('search_path')")) ||
        !path.next())
        throw EDatabaseError(path.lastError().text(), path.lastQuery());
    QSqlQuery set(db.Handle());
    // The last argument, false, sets the path for the session and not just for the transaction, so
    // it survives the rollback that RunOnServer may do while it mends the role.
    set.prepare(QStringLiteral("select pg_catalog.set_config('search_path', ?, false)"));
    set.addBindValue(path.value(0));
    if (!set.exec())
        throw EDatabaseError(set.lastError().text(), set.lastQuery());
}

// PostgreSQL: on a connection of its own, in a transaction of its own, under the monitor's role.
// The role is made or mended first where it is not ready; where the program's role may not, the
// statement is refused with what the database's administrator runs.
void RunOnServer(TDatabase& main, const QString& statement, const TConfirm& confirm,
                 TFreeSqlResult& r)
{
    // The statement would not see the open work of this connection, and could wait for its locks.
    if (main.InTransaction())
        return Refused(r, OpenTransactionText);
    TDatabase db(QStringLiteral("KV_SQL_MONITOR_%1").arg(++MonitorConnections));
    try {
        db.Open(main.Params());
        FollowSearchPath(main, db);
        db.StartTransaction();
        // An empty list means the role is ready. Otherwise this transaction is closed before
        // PrepareMonitorRole runs, and a new one is begun in which the role is checked again;
        // faults still left go into the refusal.
        if (!MonitorRoleFaults(db).isEmpty()) {
            db.Rollback();
            PrepareMonitorRole(db);
            db.StartTransaction();
            if (const QStringList faults = MonitorRoleFaults(db); !faults.isEmpty())
                return Refused(r, QStringLiteral("SQL-монитор не может выполнить команду: ") +
                                      faults.join(QStringLiteral("; ")) + u'.');
        }
    } catch (const EDatabaseError& e) {
        // Nothing of the user's statement has run yet, so a connection or role error is a refusal
        // and not a failed command.
        return Refused(r, e.Message);
    }
    TMonitorStatement st;
    bool ran = false;
    try {
        const QStringList usersOids = UsersRelations(db);
        st = RunAsMonitorRole(db, statement);
        // True for rows and for a command alike.
        ran = st.Outcome != TMonitorStatement::TOutcome::Failed;
        // Asked only if the statement ran: after an error PostgreSQL rejects further queries in
        // the transaction until it is rolled back, and the lock query would hide the real error.
        if (ran && UsersLocked(db, usersOids))
            return Refused(r, ClosedText);
    } catch (const EDatabaseError& e) {
        r.Outcome = O::Failed;
        r.Message = e.Message;
        return;
    }
    if (!ran) {
        // The engine refused a right the role does not have.
        if (st.SqlState == u"42501")
            return Refused(r, ClosedText);
        r.Outcome = O::Failed;
        r.Message = st.Error;
    } else if (st.Outcome == TMonitorStatement::TOutcome::Rows) {
        // Here and in the branch of the confirmed command are the only commits; the other ways out
        // leave the statement's work uncommitted.
        db.Commit();
        r.Outcome = O::Rows;
        r.Columns = st.Columns;
        r.Rows = std::move(st.Rows);
    } else if (Confirmed(confirm, statement)) {
        // The transaction stayed open while the question was on the screen, so the locks of the
        // statement were held until the answer.
        db.Commit();
        r.Outcome = O::Command;
        r.RowsAffected = int(st.RowsAffected);
    } else {
        r.Outcome = O::Declined;
    }
}

} // namespace

// The administrator check and the empty text return early and leave no journal entry; from there
// on every normal return is journalled, a refusal for several statements included. The text is
// trimmed once, and that same trimmed text is checked, run, shown in the question and logged.
TFreeSqlResult RunFreeSql(const QString& text, const std::function<bool(const QString&)>& confirm)
{
    TFreeSqlResult r;
    if (!RequireMonitorAdmin()) {
        Refused(r, QStringLiteral("Нет доступа."));
        return r;
    }
    const QString statement = text.trimmed();
    if (statement.isEmpty()) {
        r.Outcome = O::Declined;
        return r;
    }
    TDatabase& db = RequireMainDatabase();
    if (HasSeveralStatements(statement))
        Refused(r, QStringLiteral("Выполняется только одна команда за раз."));
    else if (db.Engine() == TEngine::PostgreSQL)
        RunOnServer(db, statement, confirm, r);
    else
        RunOnFile(db, statement, confirm, r);
    // A refused or failed statement has been rolled back; each is journalled after that.
    static const std::map<O, const char*> outcomes = {{O::Refused, "отклонена"},
                                                      {O::Failed, "с ошибкой"},
                                                      {O::Declined, "отменена"},
                                                      {O::Rows, "выполнена"},
                                                      {O::Command, "выполнена"}};
    // at() throws for an outcome that is not in the map, so a new value of TOutcome needs an entry
    // above.
    LogFreeSql(QString::fromUtf8(outcomes.at(r.Outcome)), statement);
    return r;
}

// Works out debits minus credits, each multiplied by its own rate, per person and organization. A
// debit of 10 at rate 30 and a credit of 100 at rate 1 give 300 - 100 = 200. A null organization
// counts as 0, and rows without a person are left out.
QList<TCarriedBalance> CarriedBalances()
{
    TQuery q(&RequireMainDatabase());
    q.SetSql(QStringLiteral("select PSA_PER_NO, coalesce(PSA_ORG_NO, 0) as ORG_NO, "
                            "coalesce(sum(PSA_SUM_DEB * PSA_CUR_RATE_DEB), 0) as DEB, "
                            "coalesce(sum(PSA_SUM_KRE * PSA_CUR_RATE_KRE), 0) as KRE "
                            "from PATSALDO where PSA_PER_NO is not null "
                            "group by PSA_PER_NO, coalesce(PSA_ORG_NO, 0) order by PSA_PER_NO, 2"));
    q.Open();
    QList<TCarriedBalance> result;
    for (q.First(); !q.Eof(); q.Next()) {
        TCarriedBalance b;
        b.PerNo = q.FieldByName(QStringLiteral("PSA_PER_NO")).AsFloat();
        b.OrgNo = q.FieldByName(QStringLiteral("ORG_NO")).AsFloat();
        b.Balance = RoundToCents(q.FieldByName(QStringLiteral("DEB")).AsFloat() -
                                     q.FieldByName(QStringLiteral("KRE")).AsFloat(),
                                 0);
        // Tested after rounding, so a remainder of floating-point arithmetic does not carry a
        // settled balance over.
        if (b.Balance != 0)
            result << b;
    }
    return result;
}

// Deletes according to the table: some keep their low-numbered or special rows, PATSALDO is
// replaced by one row per open balance, LOG loses nothing here and just gets the event, and the
// rest are emptied. Database errors inside the try are shown to the user and give false, with the
// scope left uncommitted.
bool ClearCatalogTable(double tabNo)
{
    if (!RequireMonitorAdmin())
        return false;
    QString why;
    const std::optional<TCatalogTable> t = CatalogTable(tabNo, &why);
    if (!t) {
        ShowError(why);
        return false;
    }
    TDatabase& db = RequireMainDatabase();
    // In capitals to match the keys of the map and the names compared below; the quoted form keeps
    // the catalogue's spelling for QuoteIdent to adapt.
    const QString name = t->Name.toUpper();
    const QString quoted = QuoteIdent(db, t->Name);
    try {
        TTransactionScope scope(&db, TTransactionScope::TMode::Savepoint);
        // The conditions pick the rows to delete, not those that stay: with "PER_NO > 99" person
        // 99 remains and person 100 goes.
        static const std::map<QString, QString> kept = {
            {QStringLiteral("PERSONS"), QStringLiteral("PER_NO > 99")},
            {QStringLiteral("ORGANIZATIONS"), QStringLiteral("ORG_NO > 99")},
            {QStringLiteral("PAYMETHODS"), QStringLiteral("PMT_NO <> 121")},
            {QStringLiteral("CURRENCY"), QStringLiteral("CURRENCY_NO > 101")},
            {QStringLiteral("JOBLISTS"), QStringLiteral("JLI_NO > 0")},
        };
        if (const auto it = kept.find(name); it != kept.end()) {
            ExecSqlText(QStringLiteral("delete from %1 where %2").arg(quoted, it->second));
        } else if (name == QLatin1String("PATSALDO")) {
            // The balances are worked out from the operations before they go.
            const QList<TCarriedBalance> balances = CarriedBalances();
            // Read once, so the carried rows share one date.
            const QDateTime now = ServerNow();
            ExecSqlText(QStringLiteral("delete from PATSALDO"));
            TQuery ins(&db);
            // The balance goes in as a debit at rate 1 with a credit of 0, even when it is
            // negative: -50 * 1 - 0 * 1 is -50 again. CarriedBalances therefore gives the same
            // amounts after the clearing as before it.
            ins.SetSql(QStringLiteral(
                "insert into PATSALDO (PSA_NO, PSA_PER_NO, PSA_DATE, PSA_PAYT_NAME, "
                "PSA_PAYT_TYPE, PSA_SUM_DEB, PSA_CUR_NO_DEB, PSA_CUR_RATE_DEB, PSA_SUM_KRE, "
                "PSA_CUR_NO_KRE, PSA_CUR_RATE_KRE, PSA_PMT_NO, PSA_ORD_NO, PSA_TEXT, PSA_USD_RATE, "
                "PSA_DOC_NO, PSA_ORG_NO, PSA_MED_NO) values (:PsaNo, :PerNo, :Date, "
                "'Перенос сальдо', 'P', :Sum, 100, 1, 0, 100, 1, 120, 0, 'Перенос сальдо', 30, 0, "
                ":OrgNo, 0)"));
            for (const TCarriedBalance& b : balances) {
                ins.SetParam(QStringLiteral("PsaNo"), NewTableKeyOn(db, PatSaldoTableNo));
                ins.SetParam(QStringLiteral("PerNo"), b.PerNo);
                ins.SetParam(QStringLiteral("Date"), now);
                ins.SetParam(QStringLiteral("Sum"), b.Balance);
                ins.SetParam(QStringLiteral("OrgNo"), b.OrgNo);
                ins.ExecSql();
            }
        } else if (name != QLatin1String("LOG")) {
            // SQLite has no TRUNCATE. In PostgreSQL it can be rolled back like a delete, but it
            // refuses a table that foreign keys of other tables refer to; that error ends in the
            // catch below.
            ExecSqlText((db.Engine() == TEngine::PostgreSQL ? QStringLiteral("truncate table ")
                                                            : QStringLiteral("delete from ")) +
                        quoted);
        }
        // Written before the commit, so a database error thrown here leaves the clearing
        // uncommitted too.
        LogMonitorEvent(name, QStringLiteral("C"), 0,
                        QStringLiteral("Monitor: Полная очистка таблицы. Выполнена "
                                       "пользователем: ") +
                            UserTail());
        scope.Commit();
    } catch (const EDatabaseError& e) {
        ShowError(e.Message);
        return false;
    }
    if (name != QLatin1String("LOG"))
        ShowMessage(QStringLiteral("Данные из таблицы ") + name + QStringLiteral(" удалены."));
    return true;
}

// Returns the number the sequence was set to, or -1 with the reason in *why; when the
// administrator check fails, why stays untouched. Database errors are not caught here and reach
// the caller.
qint64 ResetTableSequence(double tabNo, QString* why)
{
    if (!RequireMonitorAdmin())
        return -1;
    const std::optional<TCatalogTable> t = CatalogTable(tabNo, why);
    if (!t)
        return -1;
    if (t->Sequence.isEmpty() || t->KeyField.isEmpty()) {
        if (why)
            *why = QStringLiteral("У таблицы %1 нет генератора ключей.").arg(t->Name);
        return -1;
    }
    TDatabase& db = RequireMainDatabase();
    TTransactionScope scope(&db);
    const double max = SelectFloat(QStringLiteral("select coalesce(max(%1), 0) from %2")
                                       .arg(QuoteIdent(db, t->KeyField), QuoteIdent(db, t->Name)));
    // Never below 100: an empty table gives 0 + 1 = 1, raised to 100; a highest key of 57 also
    // gives 100, and 250 gives 251. llround brings the key back from double to a whole number.
    const qint64 next = std::max<qint64>(qint64(std::llround(max)) + 1, 100);
    db.ResetSequence(t->Sequence, next);
    scope.Commit();
    return next;
}

// Needs a sequence but no key column, unlike ResetTableSequence. Failures give -1 in the same way.
qint64 NextTableSequenceValue(double tabNo, QString* why)
{
    if (!RequireMonitorAdmin())
        return -1;
    const std::optional<TCatalogTable> t = CatalogTable(tabNo, why);
    if (!t)
        return -1;
    if (t->Sequence.isEmpty()) {
        if (why)
            *why = QStringLiteral("У таблицы %1 нет генератора ключей.").arg(t->Name);
        return -1;
    }
    return RequireMainDatabase().NextSequenceValue(t->Sequence);
}

QString FieldListTitle(const QString& table, const QString& text)
{
    static const std::map<QString, const char*> titles = {
        {QStringLiteral("CURRENCY"), "Таблица CURRENCY (валюты)"},
        {QStringLiteral("DOCTEMPLETS"), "Таблица DOCTEMPLETS (документы и шаблоны)"},
        {QStringLiteral("FILES"), "Таблица FILES (файловые данные)"},
        {QStringLiteral("LABLISTS"), "Таблица LABLISTS (комплексное обследование персон)"},
        {QStringLiteral("LABORATORY"), "Таблица LABORATORY (комплексное обследование персоны)"},
        {QStringLiteral("NOTES"), "Таблица NOTES (результаты обследования, записи в карте)"},
        {QStringLiteral("ORGANIZATIONS"), "Таблица ORGANIZATIONS (организации - контрагенты)"},
        {QStringLiteral("ORDERS"), "Таблица ORDERS (cчета, курсы лечения, наряды)"},
        {QStringLiteral("ORDPAS"), "Таблица ORDPAS (табличная форма представления данных)"},
        {QStringLiteral("PARLIS"), "Таблица PARLIS (параметр в модели)"},
        {QStringLiteral("PARLISTS"),
         "Таблица PARLISTS (модели протоколов (настраиваемые формы данных))"},
        {QStringLiteral("PARAMETERS"),
         "Таблица PARAMETERS (параметры состояния / формы (протокола тестирования))"},
        {QStringLiteral("PARVALS"), "Таблица PARVALS (значения параметров состояния)"},
        {QStringLiteral("PATSALDO"), "Таблица PATSALDO (платежные операции)"},
        {QStringLiteral("PERSONS"), "Таблица PERSONS (персоны - контрагенты)"},
        {QStringLiteral("VISITS"), "Таблица VISITS (приемы, контакты, задачи, дела, поручения)"},
    };
    const auto it = titles.find(table.toUpper());
    if (it != titles.end())
        return QString::fromUtf8(it->second);
    // Both values go into one arg() call, so a "%1" or "%2" inside the catalogue's text is not
    // replaced.
    return QStringLiteral("Таблица %1 (%2)").arg(table.toUpper(), text);
}

namespace {

// Built on the first call, so a source can be registered even while other files' static objects
// are being initialized.
std::vector<TFieldLabelSource>& FieldLabelSources()
{
    static std::vector<TFieldLabelSource> sources;
    return sources;
}

// Sources are asked in the order they were added and the first non-empty label wins; with none,
// the field's own name serves as its label.
QString FieldLabel(const QString& table, const QString& field)
{
    for (const TFieldLabelSource& source : FieldLabelSources()) {
        const QString label = source(table, field);
        if (!label.isEmpty())
            return label;
    }
    return field;
}

} // namespace

// Sources are not removed again, so whatever one captures has to stay alive as long as field lists
// may be exported.
void AddFieldLabelSource(TFieldLabelSource source)
{
    FieldLabelSources().push_back(std::move(source));
}

// Numbers that are 0, that CatalogTable turns down or whose table cannot be selected from are
// passed over, and the export goes on with the next. False comes from the administrator check, a
// template that does not load or a failed save.
bool ExportTableFields(const QList<double>& tabNos, const QString& fileName, QString* error)
{
    if (!RequireMonitorAdmin())
        return false;
    TDatabase& db = RequireMainDatabase();
    // The template workbook's cells stay; the lists go on "Sheet1" from row 5.
    TExcelSheet sheet;
    const QString templatePath = ExcelTemplatePath(QStringLiteral("Отчет Excel 1.xls"));
    // Without a template path the lists go into an empty sheet; a template that is found but
    // cannot be loaded stops the export.
    if (!templatePath.isEmpty() && !sheet.Load(templatePath, QStringLiteral("Sheet1"), error))
        return false;
    int row = 5;
    for (double tabNo : tabNos) {
        if (tabNo == 0)
            continue;
        const std::optional<TCatalogTable> t = CatalogTable(tabNo);
        if (!t)
            continue;
        const QString text =
            SelectStr(QStringLiteral("select TAB_TEXT from TABLESS where TAB_NO = :TabNo"),
                      {{QStringLiteral("TabNo"), tabNo}});
        QSqlQuery q(db.Handle());
        if (!q.exec(QStringLiteral("select * from %1 where 1 = 0").arg(QuoteIdent(db, t->Name))))
            continue;
        // The query returns no rows, but its record still describes the columns, so empty tables
        // are listed as well.
        const QSqlRecord rec = q.record();
        QList<TExcelField> fields;
        for (int i = 0; i < rec.count(); ++i) {
            // PostgreSQL reports names in lower case; capitals make the lists and the label lookup
            // the same on both engines.
            const QString name = rec.fieldName(i).toUpper();
            // The QVariant made from the column's type holds no value and serves to tell
            // ExcelTypeWord the type.
            fields << TExcelField{name, ExcelTypeWord(QVariant(rec.field(i).metaType())),
                                  FieldLabel(t->Name, name)};
        }
        ExportFieldsToExcel(sheet, fields, row, 1, FieldListTitle(t->Name, text));
    }
    WriteExcelFooter(sheet, row + 1);
    return sheet.Save(fileName, QStringLiteral("Sheet1"), error);
}
