#include "InstallHooks.h"

#include "CreateDatabase.h"
#include "core/db/SchemaHooks.h"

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
}
