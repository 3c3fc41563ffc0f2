/*
 * Registers with core the callbacks through which it reaches the schema code: creation, later
 * additions, indexes, the calendar, upgrade steps and column facts. Installing them touches no
 * database; each callback does its work on the TDatabase it is given when called. The column
 * lookups answer from tables built out of Schema463.
 */
#include "InstallHooks.h"

#include "CreateDatabase.h"
#include "ProgramIndexes.h"
#include "SchemaDef.h"
#include "SchemaSql.h"
#include "UpgradeSteps.h"
#include "VisStateProc.h"
#include "core/db/ColumnWidths.h"
#include "core/db/SchemaHooks.h"
#include "core/lib/LibData.h"
#include "core/shell/UpgData.h"

#include <QHash>

void InstallColumnWidths()
{
    // The hash is built on the first lookup and kept for the life of the process. Keys match by
    // exact letter case, and a column that is unknown, not text or of type Long gives 0.
    SetColumnWidthSource([](const QString& table, const QString& column) {
        // "TABLE.COLUMN" -> characters, for the text columns with a width.
        static const QHash<QString, int> widths = [] {
            QHash<QString, int> w;
            for (const TTableDef& t : Schema463().Tables)
                for (const TColumnDef& c : t.Columns)
                    if (c.IsText() && c.Type != TOraType::Long)
                        w.insert(t.Name + u'.' + c.Name, c.Length > 0 ? c.Length : DefaultTextSize);
            return w;
        }();
        return widths.value(table + u'.' + column);
    });
    // A column missing from the hash gives None, so an unknown name and a text column look the
    // same to the caller.
    SetNumericColumnSource([](const QString& table, const QString& column) {
        // "TABLE.COLUMN" of every NUMBER and INTEGER column.
        static const QHash<QString, TColumnNumber> numbers = [] {
            QHash<QString, TColumnNumber> n;
            for (const TTableDef& t : Schema463().Tables)
                for (const TColumnDef& c : t.Columns)
                    if (c.IsNumber())
                        n.insert(t.Name + u'.' + c.Name,
                                 c.IsWholeNumber() ? TColumnNumber::Whole : TColumnNumber::Number);
            return n;
        }();
        return numbers.value(table + u'.' + column, TColumnNumber::None);
    });
}

void InstallSchemaHooks()
{
    InstallColumnWidths();
    TSchemaHooks& hooks = SchemaHooks();
    // CreationDay stays unset, so the calendar counts from today. The keys and dates
    // CreateDatabase returns are dropped; failure reaches the caller as an exception.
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
    // Passes on the names of the indexes that could not be made or dropped; no log is given.
    hooks.AddIndexes = [](TDatabase& db) { return AddProgramIndexes(db); };
    hooks.EnsureCalendar = [](TDatabase& db, const QDate& until) {
        return EnsureCalendar(db, until);
    };
    hooks.CalendarHorizon = [](const QDate& today) { return CalendarHorizon(today); };
    SetUpgradeSteps([](TUpgradeRun& run) { RunUpgradeSteps(run); });
    SetVisStateProc([](TDatabase& db, const QDateTime& start, const QDateTime& finish) {
        VisStateProc(db, start, finish);
    });
}
