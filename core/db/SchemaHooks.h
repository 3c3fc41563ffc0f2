#pragma once

#include <QDate>
#include <QString>

#include <functional>

class TDatabase;

// The schema's creation and upkeep live in schema/, which is built on core; the start-up code of
// core reaches them through these hooks, which the program's main (and the tests) install.
struct TSchemaHooks
{
    using TProgress = std::function<void(int done, int total, const QString& step)>;
    // Builds a new database at the required version with one administrator account.
    std::function<void(TDatabase& db, const QString& adminName, const QString& adminPassword,
                       const TProgress& progress)>
        Create;
    // Extends the calendar table to the given day; returns the days added.
    std::function<int(TDatabase& db, const QDate& until)> EnsureCalendar;
    // The day the calendar should reach, seen from today.
    std::function<QDate(const QDate& today)> CalendarHorizon;
};

TSchemaHooks& SchemaHooks();
