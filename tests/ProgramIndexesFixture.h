#pragma once

// A database made before the program's own indexes: a new one with all of them taken away.

#include "core/db/Database.h"
#include "core/db/OwnIndexes.h"
#include "schema/ProgramIndexes.h"

#include <QSet>
#include <QStringList>

// Drops every index of ProgramIndexNames that `db` holds (on SQLite the full-text tables with
// their triggers) and returns the names dropped, sorted.
inline QStringList DropProgramIndexes(TDatabase& db)
{
    const QSet<QString> have = OwnCatalogueNames(db);
    QStringList dropped;
    for (const QString& name : ProgramIndexNames(db.Engine())) {
        if (!have.contains(name))
            continue;
        if (ProgramIndexSql(name, db.Engine()).startsWith(QStringLiteral("create virtual"))) {
            for (const char* suffix : {"_AI", "_AD", "_AU"})
                db.Exec(QStringLiteral("drop trigger if exists ") + name + QLatin1String(suffix));
            db.Exec(QStringLiteral("drop table ") + name);
        } else {
            db.Exec(QStringLiteral("drop index ") + name);
        }
        dropped << name;
    }
    ForgetOwnIndexes(db);
    dropped.sort();
    return dropped;
}

inline QStringList SortedMissingProgramIndexes(TDatabase& db)
{
    QStringList missing = MissingProgramIndexes(db);
    missing.sort();
    return missing;
}
