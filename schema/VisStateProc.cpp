/*
 * Builds five conditional updates of VISITS and runs them in order inside one transaction, so the
 * database does the classifying and no rows are fetched. The time expressions are chosen first and
 * spliced into the conditions, which decides the parameters each query must bind.
 */
#include "VisStateProc.h"

#include "core/db/Database.h"
#include "core/db/Query.h"

#include <QStringList>

void VisStateProc(TDatabase& db, const QDateTime& staDate, const QDateTime& finDate,
                  const QDateTime& now)
{
    const TDialect& dialect = db.Dialect();
    // The moment compared with: a bound value when the caller gives one, else the server's clock.
    const QString nowExpr = now.isValid() ? QStringLiteral(":Now") : dialect.Now();
    const QString soonExpr = now.isValid() ? QStringLiteral(":Soon")
                                           : dialect.AddDays(dialect.Now(), QStringLiteral("2"));

    struct TStep
    {
        int State;
        QString Condition;
    };
    // Order matters because the last three conditions overlap. With now at 10 May 12:00, a planned
    // finish of 11 May gets 20, then 23; one of 9 May gets 23, then 25. Every state written
    // exceeds 5, so a row stays eligible for later steps.
    const TStep steps[] = {
        {10, QStringLiteral("VIS_DATE_FF <= VIS_DATE_PF")},
        {15, QStringLiteral("VIS_DATE_FF > VIS_DATE_PF")},
        {20, QStringLiteral("VIS_DATE_PF > %1 and VIS_DATE_FF is null").arg(nowExpr)},
        {23, QStringLiteral("VIS_DATE_PF < %1 and VIS_DATE_FF is null").arg(soonExpr)},
        {25, QStringLiteral("VIS_DATE_PF < %1 and VIS_DATE_FF is null").arg(nowExpr)},
    };

    TTransactionScope scope(&db);
    for (const TStep& step : steps) {
        TQuery q(&db);
        // A null VIS_DATE_PS fails the range test, leaving that row unchanged.
        q.SetSql(QStringList{
            QStringLiteral("update VISITS set VIS_STA_NO = :State"),
            QStringLiteral("where ((VIS_STA_NO > 5) or (VIS_STA_NO is null))"),
            QStringLiteral("  and (VIS_VTY_NO = 118)"),
            QStringLiteral("  and (VIS_DATE_PS >= :StaDate) and (VIS_DATE_PS <= :FinDate)"),
            QStringLiteral("  and %1").arg(step.Condition)}
                     .join(u'\n'));
        q.SetParam(QStringLiteral("State"), step.State);
        q.SetParam(QStringLiteral("StaDate"), staDate);
        q.SetParam(QStringLiteral("FinDate"), finDate);
        // Without a caller's moment the conditions hold no time placeholders; with one, steps 10
        // and 15 still have none.
        if (now.isValid()) {
            if (step.Condition.contains(QStringLiteral(":Now")))
                q.SetParam(QStringLiteral("Now"), now);
            if (step.Condition.contains(QStringLiteral(":Soon")))
                q.SetParam(QStringLiteral("Soon"), now.addDays(2));
        }
        q.ExecSql();
    }
    scope.Commit();
}
