#pragma once

// The program's own indexes (schema/NOTES.md lists them) are made by the schema: with a new
// database and by the administrator's upkeep of an older one (schema/ProgramIndexes.h), never by
// a window, since a "create index" waits for every open transaction on its table and every write
// of the table queues behind it. A module that chooses its statement by whether one of them is
// there asks the catalogue here, which takes no lock of any table.

#include <QSet>
#include <QString>

#include <initializer_list>

class TDatabase;

// The upper-cased names of the indexes the connection's schema holds; on SQLite also of its
// tables and triggers (the full-text tables that stand for PostgreSQL's trigram indexes).
QSet<QString> OwnCatalogueNames(TDatabase& db);

// Whether every one of `names` is in the catalogue. Asked of the database once per connection
// (the answer is kept in the connection's cache); false without a connection.
bool OwnIndexesPresent(TDatabase* db, std::initializer_list<const char*> names);

// Forgets the kept answers (after indexes were made on this connection).
void ForgetOwnIndexes(TDatabase& db);
