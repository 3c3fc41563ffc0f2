#pragma once

// Indexes of the program's own that a module makes when it first runs on a database that lacks
// them (schema/NOTES.md lists them): each on a table that exists, all in one savepoint, asked of
// the database once per connection.

#include <QString>

#include <initializer_list>

class TDatabase;

struct TOwnIndex
{
    const char* Name;
    const char* Table;
    const char* Columns; // "A" or "A, B"
};

// Makes the missing indexes; the answer is kept in the connection's cache under `cacheKey`.
// False when they could not be made (nothing is then left half made).
bool EnsureOwnIndexes(TDatabase* db, const QString& cacheKey,
                      std::initializer_list<TOwnIndex> indexes);
