/*
 * Runs the same kind of list by two paths, so that their costs can be set side by side. The layer
 * path sets up a TQuery and reads it through a TQueryModel; the bare path prepares, binds and
 * steps a QSqlQuery on the same database's handle. The list readers of both take their parameters
 * as one map of names to values. The timing functions repeat a path once per benchmark iteration
 * and return summed milliseconds, which RecordMillis later divides by the iterations.
 */
#include "bench/BenchLists.h"

#include "bench/BenchReport.h"

#include "core/db/Query.h"
#include "core/db/QueryModel.h"
#include "core/ui/ListTotals.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>

#include <algorithm>

void SetBenchStatement(TQuery& q, const QString& sql, const QVariantMap& params)
{
    q.SetSql(sql);
    for (auto it = params.begin(); it != params.end(); ++it)
        q.SetParam(it.key(), it.value());
}

int ReadModelRows(TQuery& q, int rows, bool all)
{
    TQueryModel model(&q, nullptr, rows);
    if (all)
        while (model.canFetchMore({}))
            model.fetchMore({});
    // With 100 rows asked and 7 in the list, 7 are read and returned; the loop below never asks
    // the model for a row it lacks.
    const int read = all ? model.rowCount() : std::min(rows, model.rowCount());
    for (int r = 0; r < read; ++r)
        for (int c = 0; c < model.columnCount(); ++c)
            benchmark::DoNotOptimize(model.data(model.index(r, c)));
    return read;
}

int ReadLayerList(TDatabase& db, const QString& sql, const QVariantMap& params, int rows,
                  const QStringList& uniqueKey)
{
    TQuery q(&db);
    if (!uniqueKey.isEmpty())
        q.SetUniqueKey(uniqueKey);
    SetBenchStatement(q, sql, params);
    q.Open();
    return ReadModelRows(q, rows);
}

QVariant BenchAsIs(const QVariant& v)
{
    return v;
}

bool ExecBare(QSqlQuery& q, const QString& sql, const QVariantMap& params, TBenchBind bind)
{
    // Qt wants forward-only mode set before the statement is run.
    q.setForwardOnly(true);
    q.prepare(sql);
    // The map's keys carry no colon, so a key "from" is bound as ":from"; SetBenchStatement takes
    // the same map as it stands.
    for (auto it = params.begin(); it != params.end(); ++it)
        q.bindValue(u':' + it.key(), bind(it.value()));
    return q.exec();
}

bool ExecBareOrSkip(benchmark::State& state, QSqlQuery& q, const QString& sql,
                    const QVariantMap& params, TBenchBind bind)
{
    if (ExecBare(q, sql, params, bind))
        return true;
    // Held in a variable so that the pointer from c_str() stays valid through the call.
    const std::string error = q.lastError().text().toStdString();
    state.SkipWithError(error.c_str());
    return false;
}

int ReadBareRows(QSqlQuery& q, int rows, int columns)
{
    const int cols = columns > 0 ? columns : q.record().count();
    int read = 0;
    // The count is tested before next(), so after 100 of 100 rows no further one is fetched; a
    // negative count reads to the end.
    for (; (rows < 0 || read < rows) && q.next(); ++read)
        for (int c = 0; c < cols; ++c)
            benchmark::DoNotOptimize(q.value(c).toString());
    return read;
}

bool ReadBareList(benchmark::State& state, TDatabase& db, const QString& sql,
                  const QVariantMap& params, int rows, int columns, TBenchBind bind)
{
    QSqlQuery q(db.Handle());
    if (!ExecBareOrSkip(state, q, sql, params, bind))
        return false;
    ReadBareRows(q, rows, columns);
    return true;
}

double TimeLayerList(benchmark::State& state, TDatabase& db, const QString& sql,
                     const QVariantMap& params, int rows, const QStringList& uniqueKey)
{
    double total = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        // The query is local to ReadLayerList, so its opening, reading and destruction all fall
        // within the measured time.
        ReadLayerList(db, sql, params, rows, uniqueKey);
        total += Since(start);
    }
    return total;
}

double TimeBareList(benchmark::State& state, TDatabase& db, const QString& sql,
                    const QVariantMap& params, int rows, int columns, TBenchBind bind)
{
    double total = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        // The benchmark library requires leaving the loop after SkipWithError; the failed
        // iteration adds nothing to the sum.
        if (!ReadBareList(state, db, sql, params, rows, columns, bind))
            break;
        total += Since(start);
    }
    return total;
}

double TimeListTotals(benchmark::State& state, TDatabase& db, const QString& sql,
                      const QVariantMap& params, const QStringList& fields, const char* empty)
{
    double total = 0;
    for (auto _ : state)
        total += TimedMs([&] {
            const TListTotals t = ListTotals(&db, sql, params, fields);
            benchmark::DoNotOptimize(t);
            if (empty && t.Rows == 0)
                state.SkipWithError(empty);
        });
    return total;
}

double TimeBarePeriodSums(benchmark::State& state, TDatabase& db, const QString& sql, QDate from,
                          QDate to)
{
    double total = 0;
    for (auto _ : state)
        total += TimedMs([&] {
            QSqlQuery q(db.Handle());
            q.prepare(sql);
            q.addBindValue(BenchBindable(QDateTime(from, QTime(0, 0))));
            // For a `to` of 31 May this binds 1 June 00:00, so a statement comparing with "<"
            // takes the whole last day.
            q.addBindValue(BenchBindable(QDateTime(to.addDays(1), QTime(0, 0))));
            q.exec();
            q.next();
            benchmark::DoNotOptimize(q.value(1));
        });
    return total;
}
