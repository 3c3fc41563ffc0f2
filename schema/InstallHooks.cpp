#include "InstallHooks.h"

#include "CreateDatabase.h"
#include "VisStateProc.h"
#include "core/db/SchemaHooks.h"
#include "core/lib/LibData.h"

void InstallSchemaHooks()
{
    TSchemaHooks& hooks = SchemaHooks();
    hooks.Create = [](TDatabase& db, const QString& adminName, const QString& adminPassword,
                      const TSchemaHooks::TProgress& progress) {
        TCreateDatabaseOptions options;
        options.AdminName = adminName;
        options.AdminPassword = adminPassword;
        options.Progress = progress;
        CreateDatabase(db, options);
    };
    hooks.EnsureCalendar = [](TDatabase& db, const QDate& until) {
        return EnsureCalendar(db, until);
    };
    hooks.CalendarHorizon = [](const QDate& today) { return CalendarHorizon(today); };
    SetVisStateProc([](TDatabase& db, const QDateTime& start, const QDateTime& finish) {
        VisStateProc(db, start, finish);
    });
}
