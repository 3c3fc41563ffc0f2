#pragma once

#include <QDate>
#include <QString>
#include <QStringList>

#include <functional>

class TDatabase;

// The schema's creation and upkeep live in schema/, which is built on core; the start-up code of
// core reaches them through these hooks, which the program's main (and the tests) install.
struct TSchemaHooks
{
    using TProgress = std::function<void(int done, int total, const QString& step)>;
    // Builds a new database at the required version with one administrator account; `finish`
    // (when given) runs last, inside the creation's transaction.
    std::function<void(TDatabase& db, const QString& adminName, const QString& adminPassword,
                       const TProgress& progress, const std::function<void()>& finish)>
        Create;
    // Extends the calendar table to the given day; returns the days added.
    std::function<int(TDatabase& db, const QDate& until)> EnsureCalendar;
    // The day the calendar should reach, seen from today.
    std::function<QDate(const QDate& today)> CalendarHorizon;
    // Adds what this program put into the schema of 463 (its own tables and indexes) to a
    // database made before them; what cannot be added is left as it is.
    std::function<void(TDatabase& db)> EnsureAdditions;
    // Makes the program's own indexes that the database lacks; run at the administrator's login
    // only (no other login and no window makes an index). Returns the names not made.
    std::function<QStringList(TDatabase& db)> AddIndexes;
};

TSchemaHooks& SchemaHooks();
