#pragma once

// PostgreSQL: the role that the SQL monitor's free statements run under, so that the engine
// itself keeps the accounts out of their reach.
//
// The role is one per database and schema (role names are the whole server's): it cannot log in,
// is a member of no role, owns no table, cannot create in the schema, has no right on USERS and
// LOGINFAILS, may only read and insert into LOG, and reads and writes the other tables of the
// schema and draws from its sequences. It owns one function of the schema, KV_SQL_MONITOR, a
// SECURITY DEFINER function that runs the statement it is given: inside it the statement runs as
// the role, and the engine refuses to change the role there (no SET ROLE, RESET ROLE or
// set_config('role', ...) gets the program's rights back). The program's role is a member of the
// role, which lets it mend the function.
//
// A free statement is parsed first on its own with the extended protocol, which the server
// refuses for several statements; its result columns are described then too. It then runs
// through the function on a connection of its own (nothing it leaves in the session outlives it)
// in the transaction that the caller opened there.

#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVector>

class TDatabase;

// The role's name for the database and schema the connection works in.
QString MonitorRoleName(TDatabase& db);

// What the database's administrator runs once where the program's role may not create roles.
QString MonitorRoleAdminText(TDatabase& db);

// What keeps the role from serving free SQL safely, in words; empty when it is ready.
QStringList MonitorRoleFaults(TDatabase& db);

// Makes the role where it is missing and gives it exactly its rights and function, in a
// transaction of its own (none may be open). Throws EDatabaseError, with the administrator's text
// where the program's role may not create or join the role.
void PrepareMonitorRole(TDatabase& db);

// Removes the role, with what it owns and the rights it holds in this database (a test database
// that goes, a schema dropped). Nothing happens when there is none.
void DropMonitorRole(TDatabase& db);

// One free statement run under the role.
struct TMonitorStatement
{
    enum class TOutcome { Rows, Command, Several, Failed };
    TOutcome Outcome = TOutcome::Failed;
    QStringList Columns;
    QVector<QVector<QVariant>> Rows;
    qint64 RowsAffected = 0;
    QString Error;    // the engine's message
    QString SqlState; // the engine's error code
};
// Runs the statement on `db` (the monitor's own connection) inside its open transaction. A
// failure leaves that transaction spoiled: the caller rolls it back.
TMonitorStatement RunAsMonitorRole(TDatabase& db, const QString& statement);
