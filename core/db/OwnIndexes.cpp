#include "core/db/OwnIndexes.h"

#include "core/db/Database.h"
#include "core/db/DbError.h"

bool EnsureOwnIndexes(TDatabase* db, const QString& cacheKey,
                      std::initializer_list<TOwnIndex> indexes)
{
    if (!db || !db->Connected())
        return false;
    if (db->Cache().contains(cacheKey))
        return db->Cache().value(cacheKey).toBool();
    bool ok = true;
    try {
        TTransactionScope tx(db, TTransactionScope::TMode::Savepoint);
        for (const TOwnIndex& ix : indexes)
            if (db->TableExists(QLatin1String(ix.Table)))
                db->Exec(QStringLiteral("create index if not exists %1 on %2 (%3)")
                             .arg(QLatin1String(ix.Name), QLatin1String(ix.Table),
                                  QLatin1String(ix.Columns)));
        tx.Commit();
    } catch (const EDatabaseError&) {
        ok = false;
    }
    db->Cache().insert(cacheKey, ok);
    return ok;
}
