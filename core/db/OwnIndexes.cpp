#include "core/db/OwnIndexes.h"

#include "core/db/Database.h"
#include "core/db/DbError.h"
#include "core/db/Query.h"

#include <vector>

namespace {

// Asked of the catalogue, which takes no lock of the table: "create index if not exists" waits
// for the table's lock even when the index is there, and while it waits every write of the
// table queues behind it (on a server, behind another workstation's upkeep of that table).
bool IndexExists(TDatabase* db, const QString& name)
{
    TQuery q(db);
    q.SetSql(db->Engine() == TEngine::PostgreSQL
                 ? QStringLiteral("select 1 from pg_indexes where schemaname = current_schema() "
                                  "and indexname = lower(:Name)")
                 : QStringLiteral("select 1 from sqlite_master where type = 'index' and "
                                  "upper(name) = upper(:Name)"));
    q.SetParam(QStringLiteral("Name"), name);
    q.Open();
    return !q.Eof();
}

} // namespace

bool EnsureOwnIndexes(TDatabase* db, const QString& cacheKey,
                      std::initializer_list<TOwnIndex> indexes)
{
    if (!db || !db->Connected())
        return false;
    if (db->Cache().contains(cacheKey))
        return db->Cache().value(cacheKey).toBool();
    bool ok = true;
    try {
        std::vector<TOwnIndex> missing;
        for (const TOwnIndex& ix : indexes)
            if (db->TableExists(QLatin1String(ix.Table)) &&
                !IndexExists(db, QLatin1String(ix.Name)))
                missing.push_back(ix);
        if (!missing.empty()) {
            TTransactionScope tx(db, TTransactionScope::TMode::Savepoint);
            for (const TOwnIndex& ix : missing)
                db->Exec(QStringLiteral("create index if not exists %1 on %2 (%3)")
                             .arg(QLatin1String(ix.Name), QLatin1String(ix.Table),
                                  QLatin1String(ix.Columns)));
            tx.Commit();
        }
    } catch (const EDatabaseError&) {
        ok = false;
    }
    db->Cache().insert(cacheKey, ok);
    return ok;
}
