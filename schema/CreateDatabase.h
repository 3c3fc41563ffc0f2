#pragma once

#include <QDate>
#include <QString>

#include <functional>

class TDatabase;

// Creation of a new database at the schema version the program requires, and the upkeep of the
// calendar table DATES.

constexpr int SchemaVersion = 463;
// DATES of a new database: from the creation day minus CalendarDaysBack, CalendarDays days.
constexpr int CalendarDaysBack = 365;
constexpr int CalendarDays = 3651;
// The calendar reaches this many days past today (nine years, as a new database starts).
constexpr int CalendarDaysAhead = 3285;
// The administrator account's name unless the settings give another.
inline constexpr char DefaultAdminName[] = "VAREZURO";
// The workplace that holds every form; the workplaces window protects it by this name.
inline constexpr char AdminWorkplaceName[] = "Администратор системы";

// Progress of a long operation: `done` of `total` steps, the step now running.
using TProgressCallback = std::function<void(int done, int total, const QString& step)>;

struct TCreateDatabaseOptions
{
    QString AdminName = QString::fromLatin1(DefaultAdminName);
    // Chosen by whoever creates the database (a dialog, or a parameter for tests and scripts);
    // only its Argon2id hash is stored.
    QString AdminPassword;
    // The day the calendar is counted from; today when not set.
    QDate CreationDay;
    TProgressCallback Progress;
    // Runs last, inside the creation's transaction (the program builds the catalogue of template
    // fields here): its failure undoes the whole creation.
    std::function<void()> Finish;
};

struct TCreatedDatabase
{
    qint64 AdminUserNo = 0;
    qint64 AdminWorkplaceNo = 0;
    QDate CalendarFirst;
    QDate CalendarLast;
};

// Creates the whole schema of version 463 in an empty database: every table, index and sequence
// of the description, its fixed rows, PREFERENCES row 100 with PRE_VERSION 463, the calendar, and
// the administrator (USERS, OPTIONS, the workplace with every form, OPERATORS, USEFUNS with every
// right). All of it runs in one transaction (joined when the caller has one open): a failure
// leaves nothing behind. Throws EDatabaseError when the database already holds the schema, when
// the name or password is empty, or on any failure of the engine.
TCreatedDatabase CreateDatabase(TDatabase& db, const TCreateDatabaseOptions& options);

// True for a right that restricts its holder ("Только чтение", "Запретить ...", "только свои",
// "только предоплату", "Отключить ...", "... недоступна"): a new database's administrator is
// granted every right but these.
bool IsRestrictingRight(const QString& functionName);

// What this program added to the schema of version 463 (schema/NOTES.md): the table LOGINFAILS
// and the unique index on the upper-cased user name. A new database has them; a database made
// before them gets them here, each on its own, and keeps going without what cannot be added (the
// index, while two accounts share a name in different letter case). The stored stock of the lots
// (LotStock.h) comes here too, its rows computed once.
void EnsureSchemaAdditions(TDatabase& db);

// Adds the days missing from DATES after its last day, up to and including `until`, and returns
// how many were added. An empty DATES is filled from a year before the earlier of today and
// `until`. Safe when two workstations run it at once (the unique index on DAT_DATE refuses a
// second copy of a day; the run that loses finds the days there and adds nothing).
int EnsureCalendar(TDatabase& db, const QDate& until);

// The day the calendar should reach, seen from `today`.
inline QDate CalendarHorizon(const QDate& today)
{
    return today.addDays(CalendarDaysAhead);
}
