#pragma once

#include <QString>
#include <QStringList>

#include <functional>

class TDatabase;
enum class TEngine;

// The indexes of the program's own (schema/NOTES.md): the windows' searches, filters and orders
// that the schema of version 463 has no index for. On PostgreSQL the searches inside a text have
// trigram indexes, which need the extension pg_trgm; on SQLite a full-text table kept by triggers
// stands for them.
//
// They are made by the schema alone: with a new database (CreateDatabase), by the upgrade of an
// older one, and, for a database of version 463 made before them, at the administrator's login
// (the hook TSchemaHooks::AddIndexes). No window and no other user's login makes one: a
// "create index" waits for every open transaction on its table, and every write of the table
// queues behind it.

// One line of the log for each object made or refused.
using TIndexLog = std::function<void(const QString& line)>;

// Makes what the database lacks of them, on the tables it has, each in a savepoint of its own (a
// failure undoes that one only; on PostgreSQL a table another workstation holds gives up after
// the lock timeout). The trigram indexes are made only where the extension is installed or this
// user may install it; elsewhere the searches read the rows. Returns the names that could not
// be made, or the older indexes they stand for that could not be dropped (empty when everything
// is as it should be).
QStringList AddProgramIndexes(TDatabase& db, const TIndexLog& log = {});

// On PostgreSQL, outside a transaction: installs pg_trgm where it is missing and this user may,
// in a transaction of its own (so that another connection that waits for it waits only for that).
// False when it is not there afterwards.
bool InstallTrigramExtension(TDatabase& db);

// The names of those the database lacks (on the tables it has), and of the older ones they stand
// for that it still holds; the trigram indexes count only where the extension is installed.
QStringList MissingProgramIndexes(TDatabase& db);

// Every name of them on an engine (a full-text table counts as one with its triggers).
QStringList ProgramIndexNames(TEngine engine);

// The statement that makes one (the full-text tables: their creation), empty for a name of
// another engine.
QString ProgramIndexSql(const QString& name, TEngine engine);
