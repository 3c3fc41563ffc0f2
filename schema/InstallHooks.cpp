#include "InstallHooks.h"

#include "CreateDatabase.h"
#include "UpgradeSteps.h"
#include "VisStateProc.h"
#include "core/db/SchemaHooks.h"
#include "core/lib/LibData.h"
#include "core/shell/UpgData.h"

void InstallSchemaHooks()
{
    TSchemaHooks& hooks = SchemaHooks();
    hooks.Create = [](TDatabase& db, const QString& adminName, const QString& adminPassword,
                      const TSchemaHooks::TProgress& progress,
                      const std::function<void()>& finish) {
        TCreateDatabaseOptions options;
        options.AdminName = adminName;
        options.AdminPassword = adminPassword;
        options.Progress = progress;
        options.Finish = finish;
        CreateDatabase(db, options);
    };
    hooks.EnsureAdditions = [](TDatabase& db) { EnsureSchemaAdditions(db); };
    hooks.EnsureCalendar = [](TDatabase& db, const QDate& until) {
        return EnsureCalendar(db, until);
    };
    hooks.CalendarHorizon = [](const QDate& today) { return CalendarHorizon(today); };
    SetUpgradeSteps([](TUpgradeRun& run) { RunUpgradeSteps(run); });
    SetVisStateProc([](TDatabase& db, const QDateTime& start, const QDateTime& finish) {
        VisStateProc(db, start, finish);
    });
}
