#pragma once

// How the benchmark programs read a list: through the query class and its grid model as a window
// shows one ("layer"), or through bare Qt SQL ("bare").

#include "bench/BenchData.h"

#include <benchmark/benchmark.h>

class QSqlQuery;
class TQuery;

// The statement and its parameters set on a query as a window sets them.
void SetBenchStatement(TQuery& q, const QString& sql, const QVariantMap& params);
// The first `rows` rows of an opened query read through a grid model asked for that many (when
// `all`, every row, the model made to fetch them all), every column of them; the rows read.
int ReadModelRows(TQuery& q, int rows, bool all = false);
// A list opened through the query class (its rows told apart by `uniqueKey` when given) and its
// first `rows` rows read through the grid model; the rows read.
int ReadLayerList(TDatabase& db, const QString& sql, const QVariantMap& params, int rows,
                  const QStringList& uniqueKey = {});

// How a bare statement binds a value: as it is, or as the query class or the data set-up does
// (TQuery::ToBindValue, BenchBindable).
using TBenchBind = QVariant (*)(const QVariant&);
QVariant BenchAsIs(const QVariant& v);

// A statement prepared forward only, its parameters bound by name through `bind`, and run.
bool ExecBare(QSqlQuery& q, const QString& sql, const QVariantMap& params,
              TBenchBind bind = BenchAsIs);
// The same, the case skipped with the driver's error when the statement fails (false).
bool ExecBareOrSkip(benchmark::State& state, QSqlQuery& q, const QString& sql,
                    const QVariantMap& params, TBenchBind bind = BenchAsIs);
// The first `rows` rows of a run statement (every row when negative) read as text, their first
// `columns` columns (every column when 0); the rows read.
int ReadBareRows(QSqlQuery& q, int rows, int columns = 0);
// A list run through bare Qt SQL and its first rows read as ReadBareRows does; false, the case
// skipped, when the statement fails.
bool ReadBareList(benchmark::State& state, TDatabase& db, const QString& sql,
                  const QVariantMap& params, int rows, int columns = 0,
                  TBenchBind bind = BenchAsIs);

// A list case measured: every iteration reads the list's first rows, through the layer
// (ReadLayerList) or bare (ReadBareList; the first failure skips the case); the summed
// milliseconds.
double TimeLayerList(benchmark::State& state, TDatabase& db, const QString& sql,
                     const QVariantMap& params, int rows, const QStringList& uniqueKey = {});
double TimeBareList(benchmark::State& state, TDatabase& db, const QString& sql,
                    const QVariantMap& params, int rows, int columns = 0,
                    TBenchBind bind = BenchAsIs);

// A list's status-bar totals measured through ListTotals (the case skipped with `empty`, when
// given, if the list has no rows); the summed milliseconds.
double TimeListTotals(benchmark::State& state, TDatabase& db, const QString& sql,
                      const QVariantMap& params, const QStringList& fields,
                      const char* empty = nullptr);
// The same sums of a period asked bare: the statement with its two bounds (from, and up to the
// day after `to`) bound as the data set-up binds them, its one row read; the summed milliseconds.
double TimeBarePeriodSums(benchmark::State& state, TDatabase& db, const QString& sql, QDate from,
                          QDate to);
