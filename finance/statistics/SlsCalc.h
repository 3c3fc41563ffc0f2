#pragma once

// The weekly statistics of SALSTA: visit counts by the statistics marks, new clients, charged and
// paid income and the specialists' ratings, for the enterprise, every specialist and every
// registrar included in the statistics. Each kind of row is written twice a week: SLS_PMT_NO 0
// (everything of payment method 121 left out) and SLS_PMT_NO 121 (everything counted).
//
// A week is [w, w + 7 days): an event late on its Saturday belongs to it. Each week is computed
// by a few grouped statements and written in one transaction with the deletion of its old rows,
// so a stop or an error leaves the week as it was.

#include <QDate>
#include <QString>
#include <QStringList>

#include <functional>

class TDatabase;

// The payment method whose figures only the 121 rows hold.
constexpr int SlsHiddenPmtNo = 121;

struct TSlsCalcOptions
{
    bool BySpecialists = true; // "По специалистам": rewrite the specialists' rows
    bool ByRegistrars = true;  // "По регистраторам": rewrite the registrars' rows
};

// What the calculation reports between its steps. Returning false from the callback stops the
// run: between weeks before the next one, inside a week (at a step's label) with that week as it
// was.
struct TSlsProgress
{
    QString Step;    // what is being done
    int Week = 0;    // 1-based counter of the current week
    int Weeks = 0;   // weeks of the period
    QDate WeekStart; // first day of the current week
    int Done = 0;    // steps done (two per week)
    int Total = 0;   // all steps
};
using TSlsProgressFn = std::function<bool(const TSlsProgress&)>;

struct TSlsCalcResult
{
    int WeeksDone = 0;
    int WeeksFailed = 0;
    bool Stopped = false;
    QStringList Errors; // one line per failed week
};

// The numbered texts of the calculation and its dialog.
void AddSlsMessages();

// The number of weeks the calculation of [first, last] computes: from first in steps of 7 days
// while the week starts no later than last.
int SlsWeekCount(const QDate& first, const QDate& last);

// Told the text of each step of a week (the enterprise and the specialists, the registrars, the
// old rows deleted and the new written), each before the step; false stops the run there, before
// anything of the week is written.
using TSlsStepFn = std::function<bool(const QString&)>;

// Computes and writes one week starting at `weekStart`; throws on a database error or a stop
// inside it, after which the week is as it was.
void CalcSlsWeek(TDatabase* db, const QDate& weekStart, const TSlsCalcOptions& options,
                 const TSlsStepFn& step = {});

// Computes every week of [first, last]; a week that fails is rolled back, counted and logged and
// the run goes on with the next one.
TSlsCalcResult CalcSls(TDatabase* db, const QDate& first, const QDate& last,
                       const TSlsCalcOptions& options, const TSlsProgressFn& progress = {});

// Deletes the rows of the weeks that start within [first, last]; returns how many.
int DeleteSlsPeriod(TDatabase* db, const QDate& first, const QDate& last);
// Empties SALSTA.
void ClearSls(TDatabase* db);

// The date helpers of the period edits: back to a Sunday, forward to a Saturday, and the month
// of a date (its 1st back to a Sunday, its last day forward to a Saturday).
QDate SlsWeekStart(const QDate& date);
QDate SlsWeekEnd(const QDate& date);
QPair<QDate, QDate> SlsMonthPeriod(const QDate& date);
