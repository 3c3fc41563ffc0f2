/*
 * Keeps the main connection and three queries bound to it, which SetMainDatabase replaces
 * together. Callbacks registered beforehand run once, when the connection changes. The query
 * getters check the connection first, so without one they throw instead of dereferencing an empty
 * pointer.
 */
#include "core/db/SharedQueries.h"

#include "core/db/Database.h"
#include "core/db/MainDatabaseModules.h"
#include "core/db/Query.h"

#include <QList>

#include <memory>
#include <utility>

namespace {
struct TShared
{
    TDatabase* Db = nullptr;
    std::unique_ptr<TQuery> Main;
    std::unique_ptr<TQuery> Base;
    std::unique_ptr<TQuery> Now;
    // What goes when the main connection changes (see AtMainDatabaseChange).
    QList<std::pair<QPointer<QObject>, std::function<void()>>> Releases;
};

TShared& Shared()
{
    static TShared shared;
    return shared;
}

TQuery& Get(std::unique_ptr<TQuery>& q)
{
    RequireMainDatabase();
    return *q;
}
} // namespace

void AtMainDatabaseChange(QObject* context, std::function<void()> release)
{
    Shared().Releases.append({QPointer<QObject>(context), std::move(release)});
}

void SetMainDatabase(TDatabase* db)
{
    TShared& s = Shared();
    if (db != s.Db) {
        // The list is emptied before the callbacks run, so one that registers again does not
        // disturb this loop. The old connection and queries are still in place here.
        const auto releases = std::exchange(s.Releases, {});
        for (const auto& [context, release] : releases)
            if (context)
                release();
    }
    // The queries are rebuilt even for the same connection, so no reference to them may be kept
    // across this call.
    s.Main.reset();
    s.Base.reset();
    s.Now.reset();
    s.Db = db;
    if (!db)
        return;
    s.Main = std::make_unique<TQuery>(db);
    s.Base = std::make_unique<TQuery>(db);
    s.Now = std::make_unique<TQuery>(db);
}

TDatabase* MainDatabase()
{
    return Shared().Db;
}

TDatabase& RequireMainDatabase()
{
    if (!Shared().Db)
        throw EDatabaseError(QStringLiteral("Нет соединения с базой данных"));
    return *Shared().Db;
}

TQuery& MainQuery()
{
    return Get(Shared().Main);
}

TQuery& BaseQuery()
{
    return Get(Shared().Base);
}

TQuery& NowQuery()
{
    return Get(Shared().Now);
}
