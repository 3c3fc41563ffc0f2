/*
 * Answers whether named indexes exist by reading the engine's catalogue once and keeping the yes
 * or no in the connection's cache, from which later calls with the same names are served until the
 * kept answers are dropped.
 */
#include "core/db/OwnIndexes.h"

#include "core/db/Database.h"
#include "core/db/DbError.h"
#include "core/db/Query.h"

#include <QStringList>

namespace {
const QString CachePrefix = QStringLiteral("own.indexes:");
} // namespace

QSet<QString> OwnCatalogueNames(TDatabase& db)
{
    TQuery q(&db);
    q.SetSql(db.Engine() == TEngine::PostgreSQL
                 ? QStringLiteral("select indexname from pg_indexes where schemaname = "
                                  "current_schema()")
                 : QStringLiteral("select name from sqlite_master where type in ('index', "
                                  "'table', 'trigger')"));
    q.Open();
    QSet<QString> names;
    // Upper case on both sides makes the match ignore case, as PostgreSQL folds unquoted names to
    // lower case.
    for (; !q.Eof(); q.Next())
        names.insert(q.Fields(0).AsString().toUpper());
    q.Close();
    return names;
}

bool OwnIndexesPresent(TDatabase* db, std::initializer_list<const char*> names)
{
    if (!db || !db->Connected())
        return false;
    QStringList wanted;
    for (const char* name : names)
        wanted << QLatin1String(name);
    // The names in the order given form the key: "a", "b" gives "own.indexes:a,b", so another
    // order is asked and kept separately.
    const QString key = CachePrefix + wanted.join(u',');
    if (db->Cache().contains(key))
        return db->Cache().value(key).toBool();
    bool present = false;
    try {
        const QSet<QString> have = OwnCatalogueNames(*db);
        present = true;
        for (const QString& name : wanted)
            present = present && have.contains(name.toUpper());
    } catch (const EDatabaseError&) {
        // A failed catalogue read counts as absent, and that answer is kept too.
        present = false;
    }
    db->Cache().insert(key, present);
    return present;
}

void ForgetOwnIndexes(TDatabase& db)
{
    for (auto it = db.Cache().begin(); it != db.Cache().end();) {
        // Other entries share this cache, so only keys with the prefix go; erase returns the next
        // entry.
        if (it.key().startsWith(CachePrefix))
            it = db.Cache().erase(it);
        else
            ++it;
    }
}
