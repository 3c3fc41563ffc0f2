#include "core/db/MonitorRole.h"

#include "core/db/Database.h"

#include <QCryptographicHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>

#include <libpq-fe.h>

#include <memory>

namespace {

// The function that runs a statement as the role. Called with the statement and whether it
// returns rows (as its description said): each row comes back as a JSON array of its values in
// the text the engine writes them in; a command gives one row, the number of rows it touched.
// Inside it the statement runs as the role, and the engine refuses any change of the role there.
const QString FunctionName = QStringLiteral("kv_sql_monitor");
const QString FunctionBody = QStringLiteral(R"(
DECLARE
  r record;
  n bigint;
BEGIN
  IF with_rows THEN
    FOR r IN EXECUTE statement LOOP
      RETURN NEXT (SELECT pg_catalog.json_agg(e.value ORDER BY e.ord)
                   FROM pg_catalog.json_each_text(pg_catalog.row_to_json(r))
                        WITH ORDINALITY AS e(key, value, ord));
    END LOOP;
  ELSE
    EXECUTE statement;
    GET DIAGNOSTICS n = ROW_COUNT;
    RETURN NEXT pg_catalog.to_json(n);
  END IF;
END
)");

// The tables the role has no right on, and the journal it may only read and add to.
const QStringList ClosedTables = {QStringLiteral("users"), QStringLiteral("loginfails")};
const QString JournalTable = QStringLiteral("log");

// A text as an SQL literal (standard strings: only the quote is doubled).
QString Literal(QString text)
{
    return u'\'' + text.replace(u'\'', QStringLiteral("''")) + u'\'';
}

QString InList(const QStringList& names)
{
    QStringList literals;
    for (const QString& n : names)
        literals << Literal(n);
    return literals.join(QStringLiteral(", "));
}

[[noreturn]] void Throw(const QSqlQuery& q)
{
    throw EDatabaseError(q.lastError().text(), q.lastQuery());
}

// Runs a statement of the layer itself with bound values; throws on failure.
QSqlQuery Run(TDatabase& db, const QString& sql, const QVariantMap& values = {})
{
    QSqlQuery q(db.Handle());
    if (!q.prepare(sql))
        Throw(q);
    for (auto it = values.cbegin(); it != values.cend(); ++it)
        q.bindValue(u':' + it.key(), it.value());
    if (!q.exec())
        Throw(q);
    return q;
}

QVariant Value(TDatabase& db, const QString& sql, const QVariantMap& values = {})
{
    QSqlQuery q = Run(db, sql, values);
    return q.next() ? q.value(0) : QVariant();
}

QStringList Column(TDatabase& db, const QString& sql, const QVariantMap& values = {})
{
    QSqlQuery q = Run(db, sql, values);
    QStringList result;
    while (q.next())
        result << q.value(0).toString();
    return result;
}

// Where the connection works: the database and its current schema (as an identifier for SQL).
struct TPlace
{
    QString Database;
    QString Schema;
    QString QuotedSchema;
};

TPlace Place(TDatabase& db)
{
    QSqlQuery q = Run(db, QStringLiteral("select pg_catalog.current_database(), "
                                         "pg_catalog.current_schema(), "
                                         "pg_catalog.quote_ident(pg_catalog.current_schema())"));
    if (!q.next() || q.value(1).isNull())
        throw EDatabaseError(QStringLiteral("Схема базы данных не определена."));
    return {q.value(0).toString(), q.value(1).toString(), q.value(2).toString()};
}

QString RoleName(const TPlace& place)
{
    const QByteArray digest =
        QCryptographicHash::hash((place.Database + u'.' + place.Schema).toUtf8(),
                                 QCryptographicHash::Md5)
            .toHex();
    return QStringLiteral("kv_sqlmon_") + QString::fromLatin1(digest.left(16));
}

// The role's name as an identifier: it is ours, made of lower-case letters, digits and '_'.
QString Ident(const QString& role)
{
    static const QRegularExpression re(QStringLiteral("^kv_sqlmon_[0-9a-f]{16}$"));
    if (!re.match(role).hasMatch())
        throw EDatabaseError(QStringLiteral("Недопустимое имя роли: %1").arg(role));
    return u'"' + role + u'"';
}

QString FunctionSignature(const TPlace& place)
{
    return place.QuotedSchema + u'.' + FunctionName + QStringLiteral("(text, boolean)");
}

// The checks of the role: each reads true when all is well. `k` gives the role's name and the
// schema's oid; catalogue names are qualified, so no table of the session's search path stands
// in for them.
struct TCheck
{
    const char* Fault;
    const char* Sql;
};

const TCheck Checks[] = {
    {"роль может входить в базу данных или имеет права администратора",
     "not r.rolsuper and not r.rolcreaterole and not r.rolcreatedb and not r.rolcanlogin and "
     "not r.rolreplication and not r.rolbypassrls"},
    {"роль входит в другие роли",
     "not exists (select 1 from pg_catalog.pg_auth_members m where m.member = r.oid)"},
    {"у роли есть права на таблицы USERS или LOGINFAILS",
     "not exists (select 1 from pg_catalog.pg_class c where c.relnamespace = k.nsp and "
     "c.relname in ('users', 'loginfails') and (pg_catalog.has_table_privilege(r.oid, c.oid, "
     "'SELECT, INSERT, UPDATE, DELETE, TRUNCATE, REFERENCES, TRIGGER') or "
     "pg_catalog.has_any_column_privilege(r.oid, c.oid, 'SELECT, INSERT, UPDATE, REFERENCES')))"},
    {"роль может изменять журнал LOG",
     "not exists (select 1 from pg_catalog.pg_class c where c.relnamespace = k.nsp and "
     "c.relname = 'log' and (pg_catalog.has_table_privilege(r.oid, c.oid, 'UPDATE, DELETE, "
     "TRUNCATE, REFERENCES, TRIGGER') or pg_catalog.has_any_column_privilege(r.oid, c.oid, "
     "'UPDATE, REFERENCES')))"},
    {"роль владеет объектами базы данных",
     "not exists (select 1 from pg_catalog.pg_class c where c.relowner = r.oid) and "
     "not exists (select 1 from pg_catalog.pg_namespace n where n.nspowner = r.oid) and "
     "not exists (select 1 from pg_catalog.pg_proc p where p.proowner = r.oid and "
     "p.oid <> k.fun)"},
    {"роль может создавать объекты в схеме или не может ею пользоваться",
     "pg_catalog.has_schema_privilege(r.oid, k.nsp, 'USAGE') and "
     "not pg_catalog.has_schema_privilege(r.oid, k.nsp, 'CREATE')"},
    {"функция KV_SQL_MONITOR отсутствует или изменена",
     "exists (select 1 from pg_catalog.pg_proc p where p.oid = k.fun and p.proowner = r.oid and "
     "p.prosecdef and p.prolang = (select l.oid from pg_catalog.pg_language l where "
     "l.lanname = 'plpgsql') and p.prosrc = k.body and p.proconfig = array['search_path=' || "
     "pg_catalog.quote_ident(pg_catalog.current_schema())] and "
     "not pg_catalog.has_function_privilege('public', p.oid, 'EXECUTE') and "
     "pg_catalog.has_function_privilege(current_user, p.oid, 'EXECUTE'))"},
    {"роли доступны функции SECURITY DEFINER других владельцев",
     "not exists (select 1 from pg_catalog.pg_proc p where p.prosecdef and p.proowner <> r.oid "
     "and pg_catalog.has_schema_privilege(r.oid, p.pronamespace, 'USAGE') and "
     "pg_catalog.has_function_privilege(r.oid, p.oid, 'EXECUTE'))"},
    {"роли не даны права на таблицы схемы",
     "not exists (select 1 from pg_catalog.pg_class c where c.relnamespace = k.nsp and "
     "c.relkind in ('r', 'p') and c.relname not in ('users', 'loginfails') and "
     "not pg_catalog.has_table_privilege(r.oid, c.oid, 'SELECT'))"},
};

PGconn* PgConn(TDatabase& db)
{
    // Qt's PostgreSQL driver hands its connection out as "PGconn*" (the name of libpq's
    // struct, "pg_conn*", in some builds).
    const QVariant v = db.Handle().driver()->handle();
    if (!v.isValid() ||
        (qstrcmp(v.typeName(), "PGconn*") != 0 && qstrcmp(v.typeName(), "pg_conn*") != 0))
        throw EDatabaseError(QStringLiteral("Соединение не является соединением PostgreSQL."));
    return *static_cast<PGconn* const*>(v.constData());
}

using TResult = std::unique_ptr<PGresult, decltype(&PQclear)>;

TResult Wrap(PGresult* r)
{
    return TResult(r, &PQclear);
}

bool Failed(const TResult& r, TMonitorStatement& out)
{
    const ExecStatusType status = r ? PQresultStatus(r.get()) : PGRES_FATAL_ERROR;
    if (status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK)
        return false;
    out.Outcome = TMonitorStatement::TOutcome::Failed;
    out.Error = QString::fromUtf8(r ? PQresultErrorField(r.get(), PG_DIAG_MESSAGE_PRIMARY)
                                    : "нет ответа сервера")
                    .trimmed();
    if (out.Error.isEmpty() && r)
        out.Error = QString::fromUtf8(PQresultErrorMessage(r.get())).trimmed();
    if (r)
        out.SqlState = QString::fromLatin1(PQresultErrorField(r.get(), PG_DIAG_SQLSTATE));
    return true;
}

// A value in the text the engine wrote it in (JSON's for dates and times), as the type the
// statement's description gives.
QVariant Typed(const QJsonValue& v, Oid type)
{
    if (v.isNull() || v.isUndefined())
        return QVariant();
    const QString s = v.toString();
    switch (type) {
    case 16: // bool
        return s == u"true";
    case 20: // int8
    case 21: // int2
    case 23: // int4
    case 26: // oid
        return s.toLongLong();
    case 700:  // float4
    case 701:  // float8
    case 1700: // numeric
        return s.toDouble();
    case 1082: // date
        return QDate::fromString(s, Qt::ISODate);
    case 1114: // timestamp
    case 1184: // timestamptz
        return QDateTime::fromString(s, Qt::ISODateWithMs);
    case 17: // bytea, written as \x and hex digits
        return QByteArray::fromHex(s.mid(2).toLatin1());
    default:
        return s;
    }
}

} // namespace

QString MonitorRoleName(TDatabase& db)
{
    return RoleName(Place(db));
}

QString MonitorRoleAdminText(TDatabase& db)
{
    const QString role = MonitorRoleName(db);
    const QString user =
        Value(db, QStringLiteral("select pg_catalog.quote_ident(current_user)")).toString();
    return QStringLiteral(
               "Свободные запросы SQL-монитора к базе PostgreSQL выполняются от имени отдельной "
               "роли без прав на учетные записи. Роли программы %1 не разрешено создавать роли, "
               "поэтому администратор базы данных выполняет один раз:\n"
               "CREATE ROLE %2 NOLOGIN NOINHERIT;\n"
               "GRANT %2 TO %1;\n"
               "Права роли программа выдает сама.")
        .arg(user, role);
}

QStringList MonitorRoleFaults(TDatabase& db)
{
    const TPlace place = Place(db);
    const QString role = RoleName(place);
    const QString k =
        QStringLiteral("with k as (select n.oid as nsp, cast(:Body as text) as body, "
                       "pg_catalog.to_regprocedure(pg_catalog.quote_ident(n.nspname) || '.%1(text, "
                       "boolean)') as fun from pg_catalog.pg_namespace n where n.nspname = "
                       "pg_catalog.current_schema()) select %2 from k, pg_catalog.pg_roles r where "
                       "r.rolname = :Role")
            .arg(FunctionName);
    const QVariantMap values{{QStringLiteral("Role"), role},
                             {QStringLiteral("Body"), FunctionBody}};
    if (!Value(db, k.arg(QStringLiteral("true")), values).toBool())
        return {QStringLiteral("роль %1 не создана").arg(role)};
    QStringList faults;
    for (const TCheck& c : Checks)
        if (!Value(db, k.arg(QLatin1String(c.Sql)), values).toBool())
            faults << QString::fromUtf8(c.Fault);
    return faults;
}

void PrepareMonitorRole(TDatabase& db)
{
    if (db.InTransaction())
        throw EDatabaseError(QStringLiteral("Роль SQL-монитора готовится вне транзакции."));
    TTransactionScope scope(&db);
    const TPlace place = Place(db);
    const QString role = RoleName(place);
    const QString ident = Ident(role);
    const QVariantMap byRole{{QStringLiteral("Role"), role}};
    const QString schema = place.QuotedSchema;
    // Workstations that prepare the role at the same moment take turns.
    Run(db, QStringLiteral("select pg_catalog.pg_advisory_xact_lock(pg_catalog.hashtext("
                           "'KV_SQL_MONITOR.' || pg_catalog.current_database() || '.' || "
                           "pg_catalog.current_schema()))"));
    const auto adminNeeded = [&db] { throw EDatabaseError(MonitorRoleAdminText(db)); };
    const bool mayCreateRoles =
        Value(db, QStringLiteral("select rolcreaterole or rolsuper from pg_catalog.pg_roles "
                                 "where rolname = current_user"))
            .toBool();
    const bool exists =
        Value(db, QStringLiteral("select count(*) from pg_catalog.pg_roles where rolname = :Role"),
              byRole)
            .toInt() > 0;
    if (!exists) {
        if (!mayCreateRoles)
            adminNeeded();
        db.Exec(QStringLiteral("CREATE ROLE %1 NOLOGIN NOINHERIT").arg(ident));
        db.Exec(QStringLiteral("COMMENT ON ROLE %1 IS %2")
                    .arg(ident, Literal(QStringLiteral("KV Karvelin: free SQL of the SQL monitor "
                                                       "(database %1, schema %2)")
                                            .arg(place.Database, place.Schema))));
    } else if (mayCreateRoles) {
        // (Replication and bypassing row security only a superuser gives or takes: the checks
        // refuse a role that has them.)
        db.Exec(
            QStringLiteral("ALTER ROLE %1 NOLOGIN NOINHERIT NOCREATEDB NOCREATEROLE").arg(ident));
    }
    if (!Value(db, QStringLiteral("select pg_catalog.pg_has_role(current_user, :Role, 'MEMBER')"),
               byRole)
             .toBool()) {
        if (!mayCreateRoles)
            adminNeeded();
        db.Exec(QStringLiteral("GRANT %1 TO CURRENT_USER").arg(ident));
    }
    // No way back to any other role's rights.
    for (const QString& group :
         Column(db,
                QStringLiteral("select pg_catalog.quote_ident(g.rolname) from "
                               "pg_catalog.pg_auth_members m join pg_catalog.pg_roles g on g.oid "
                               "= m.roleid join pg_catalog.pg_roles r on r.oid = m.member where "
                               "r.rolname = :Role"),
                byRole))
        db.Exec(QStringLiteral("REVOKE %1 FROM %2").arg(group, ident));
    // It owns nothing but its function (which is made again below).
    db.Exec(QStringLiteral("REASSIGN OWNED BY %1 TO CURRENT_USER").arg(ident));

    // The tables: none of the accounts, the journal to read and add to, the rest to work on.
    const QString tablesSql = QStringLiteral(
        "select pg_catalog.quote_ident(n.nspname) || '.' || pg_catalog.quote_ident(c.relname) "
        "from pg_catalog.pg_class c join pg_catalog.pg_namespace n on n.oid = c.relnamespace "
        "where n.nspname = pg_catalog.current_schema() and c.relkind in ('r', 'p') and %1 "
        "order by 1");
    db.Exec(QStringLiteral("REVOKE ALL ON ALL TABLES IN SCHEMA %1 FROM %2").arg(schema, ident));
    const QStringList closed =
        Column(db, tablesSql.arg(QStringLiteral("c.relname in (%1)").arg(InList(ClosedTables))));
    if (!closed.isEmpty())
        db.Exec(QStringLiteral("REVOKE ALL ON TABLE %1 FROM PUBLIC").arg(closed.join(u',')));
    const QStringList open =
        Column(db, tablesSql.arg(QStringLiteral("c.relname not in (%1)")
                                     .arg(InList(QStringList(ClosedTables) << JournalTable))));
    if (!open.isEmpty())
        db.Exec(QStringLiteral("GRANT SELECT, INSERT, UPDATE, DELETE, TRUNCATE ON TABLE %1 TO %2")
                    .arg(open.join(u','), ident));
    const QStringList journal =
        Column(db, tablesSql.arg(QStringLiteral("c.relname in (%1)").arg(InList({JournalTable}))));
    if (!journal.isEmpty())
        db.Exec(QStringLiteral("GRANT SELECT, INSERT ON TABLE %1 TO %2")
                    .arg(journal.join(u','), ident));
    db.Exec(QStringLiteral("GRANT USAGE, SELECT, UPDATE ON ALL SEQUENCES IN SCHEMA %1 TO %2")
                .arg(schema, ident));

    // The schema: to use, never to create in (not even through PUBLIC).
    db.Exec(QStringLiteral("GRANT USAGE ON SCHEMA %1 TO %2").arg(schema, ident));
    db.Exec(QStringLiteral("REVOKE CREATE ON SCHEMA %1 FROM %2").arg(schema, ident));
    if (Value(db,
              QStringLiteral("select pg_catalog.has_schema_privilege(:Role, "
                             "pg_catalog.current_schema(), 'CREATE')"),
              byRole)
            .toBool())
        db.Exec(QStringLiteral("REVOKE CREATE ON SCHEMA %1 FROM PUBLIC").arg(schema));

    // The function, owned by the role; the role may own it only while it may create in the
    // schema, which it may not afterwards.
    const QString signature = FunctionSignature(place);
    db.Exec(QStringLiteral("CREATE OR REPLACE FUNCTION %1.%2(statement text, with_rows boolean) "
                           "RETURNS SETOF json LANGUAGE plpgsql SECURITY DEFINER "
                           "SET search_path = %1 AS $kv_sql_monitor$%3$kv_sql_monitor$")
                .arg(schema, FunctionName, FunctionBody));
    db.Exec(QStringLiteral("GRANT CREATE ON SCHEMA %1 TO %2").arg(schema, ident));
    db.Exec(QStringLiteral("ALTER FUNCTION %1 OWNER TO %2").arg(signature, ident));
    db.Exec(QStringLiteral("REVOKE CREATE ON SCHEMA %1 FROM %2").arg(schema, ident));
    db.Exec(QStringLiteral("REVOKE ALL ON FUNCTION %1 FROM PUBLIC").arg(signature));
    db.Exec(QStringLiteral("GRANT EXECUTE ON FUNCTION %1 TO CURRENT_USER").arg(signature));
    scope.Commit();
}

void DropMonitorRole(TDatabase& db)
{
    const QString role = MonitorRoleName(db);
    if (Value(db, QStringLiteral("select count(*) from pg_catalog.pg_roles where rolname = :Role"),
              {{QStringLiteral("Role"), role}})
            .toInt() == 0)
        return;
    TTransactionScope scope(&db);
    // What the role owns goes by the rights of a member (the administrator may have made it
    // without this program's role among its members).
    if (!Value(db, QStringLiteral("select pg_catalog.pg_has_role(current_user, :Role, 'USAGE')"),
               {{QStringLiteral("Role"), role}})
             .toBool())
        db.Exec(QStringLiteral("GRANT %1 TO CURRENT_USER").arg(Ident(role)));
    db.Exec(QStringLiteral("DROP OWNED BY %1").arg(Ident(role)));
    db.Exec(QStringLiteral("DROP ROLE %1").arg(Ident(role)));
    scope.Commit();
}

TMonitorStatement RunAsMonitorRole(TDatabase& db, const QString& statement)
{
    using O = TMonitorStatement::TOutcome;
    TMonitorStatement out;
    PGconn* conn = PgConn(db);
    const QByteArray call = QStringLiteral("select * from %1.%2($1, $2)")
                                .arg(Place(db).QuotedSchema, FunctionName)
                                .toUtf8();
    const QByteArray text = statement.toUtf8();
    // Parsed alone: the extended protocol takes one statement, never several.
    const TResult parsed = Wrap(PQprepare(conn, "", text.constData(), 0, nullptr));
    if (Failed(parsed, out))
        return out;
    const TResult described = Wrap(PQdescribePrepared(conn, ""));
    if (Failed(described, out))
        return out;
    const int columns = PQnfields(described.get());
    QVector<Oid> types;
    for (int i = 0; i < columns; ++i) {
        out.Columns << QString::fromUtf8(PQfname(described.get(), i));
        types << PQftype(described.get(), i);
    }

    const Oid paramTypes[] = {25 /* text */, 16 /* boolean */};
    const char* const values[] = {text.constData(), columns > 0 ? "t" : "f"};
    const TResult result =
        Wrap(PQexecParams(conn, call.constData(), 2, paramTypes, values, nullptr, nullptr, 0));
    if (Failed(result, out))
        return out;
    const int rows = PQntuples(result.get());
    if (columns == 0) {
        out.Outcome = O::Command;
        out.RowsAffected = rows > 0 ? QByteArray(PQgetvalue(result.get(), 0, 0)).toLongLong() : 0;
        return out;
    }
    out.Outcome = O::Rows;
    out.Rows.reserve(rows);
    for (int i = 0; i < rows; ++i) {
        const QJsonArray array =
            QJsonDocument::fromJson(QByteArray(PQgetvalue(result.get(), i, 0))).array();
        QVector<QVariant> row(columns);
        for (int c = 0; c < columns && c < array.size(); ++c)
            row[c] = Typed(array.at(c), types.at(c));
        out.Rows << row;
    }
    return out;
}
