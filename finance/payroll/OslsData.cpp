#include "finance/payroll/OslsData.h"

#include "core/db/Database.h"
#include "core/db/Query.h"
#include "core/db/SharedQueries.h"
#include "core/lib/BaseLib.h"
#include "finance/payroll/OslsSql.h"
#include "finance/services/OjbsData.h"

#include <cmath>

namespace {

struct TSalLine
{
    bool Found = false;
    double Check = 0, JobNo = 0, TrfNo = 0, Price = 0, PerNo = 0, Ko = 0, Fee = 0, Materials = 0;
};

TSalLine ReadLine(int role, double ojbNo)
{
    const QString c = OslsRoleCode(role);
    TQuery q(&RequireMainDatabase());
    q.SetSql(QStringLiteral("select OJB_CHECK, OJB_JOB_NO, OJB_TRF_NO, OJB_JOB_PRC, OJB_%1_NO, "
                            "OJB_%1_KO, OJB_%1_PRC, JOB_STFS_COST, JOB_STFS_K\n"
                            "from ORDJOB left join JOBS on (OJB_JOB_NO = JOB_NO)\n"
                            "where OJB_NO = :N")
                 .arg(c));
    q.SetParam(QStringLiteral("N"), ojbNo);
    q.Open();
    TSalLine l;
    if (q.Eof())
        return l;
    l.Found = true;
    l.Check = q.Fields(0).AsFloat();
    l.JobNo = q.Fields(1).AsFloat();
    l.TrfNo = q.Fields(2).AsFloat();
    l.Price = q.Fields(3).AsFloat();
    l.PerNo = q.Fields(4).AsFloat();
    l.Ko = q.Fields(5).AsFloat();
    l.Fee = q.Fields(6).AsFloat();
    l.Materials = q.Fields(7).AsFloat() * q.Fields(8).AsFloat();
    return l;
}

void Write(int role, double ojbNo, double fee, double feeKo, int salNum)
{
    ExecSqlText(QStringLiteral("update ORDJOB set OJB_%1_PRC = :F, OJB_%1_PRK = :K, OJB_SAL_NUM = "
                               ":S where OJB_NO = :N")
                    .arg(OslsRoleCode(role)),
                {{QStringLiteral("F"), SalRound(fee)},
                 {QStringLiteral("K"), SalRound(feeKo)},
                 {QStringLiteral("S"), salNum},
                 {QStringLiteral("N"), ojbNo}});
}

} // namespace

bool SalOpAllowed(TSalOp op, int role)
{
    if (role < 1 || role > 4)
        return false;
    return op == TSalOp::Price || op == TSalOp::Clear || role <= 2;
}

double SalRound(double value)
{
    return QString::asprintf("%.5f", value).toDouble();
}

double SalaryGroupFee(double price, double ko, double perc, double ks, double kp, double materials)
{
    const double pk = ko * price;
    const double ratio = pk / price;
    const double base = ratio < ks ? price * kp : pk;
    const double s = perc * (base - materials) / 100;
    return std::isnan(s) || s < 0 ? 0 : s;
}

bool ApplySalOp(TSalOp op, int role, double ojbNo, bool onlyZero)
{
    if (!SalOpAllowed(op, role))
        return false;
    const TSalLine l = ReadLine(role, ojbNo);
    if (!l.Found || l.Check == 1)
        return false;
    if (op == TSalOp::Clear) {
        Write(role, ojbNo, 0, 0, 0);
        return true;
    }
    if (onlyZero && l.Fee != 0)
        return false;
    const QString c = OslsRoleCode(role);
    switch (op) {
    case TSalOp::Price: {
        const double fee = SelectFloat(
            QStringLiteral("select JPR_COST_%1 from JOBPRICES where JPR_JOB_NO = :J and "
                           "JPR_TRF_NO = :T")
                .arg(c),
            {{QStringLiteral("J"), l.JobNo}, {QStringLiteral("T"), l.TrfNo}});
        Write(role, ojbNo, fee, fee * l.Ko, 1);
        return true;
    }
    case TSalOp::Ko: {
        const double k =
            SelectFloat(QStringLiteral("select PER_%1_KO from PERSONS where PER_NO = :P").arg(c),
                        {{QStringLiteral("P"), l.PerNo}});
        Write(role, ojbNo, l.Price * k, l.Price * k * l.Ko, 2);
        return true;
    }
    case TSalOp::SalaryGroup: {
        if (l.Price == 0)
            return false;
        TQuery q(&RequireMainDatabase());
        q.SetSql(QStringLiteral("select S.JSL_PERC_%1, S.JSL_KS, S.JSL_KP from JOBSALS S\n"
                                "  join PERSONS P on (S.JSL_PLI_NO = P.PER_PLI_NO)\n"
                                "where (P.PER_NO = :PerNo) and (S.JSL_JOB_NO = :JobNo) and "
                                "(S.JSL_TRF_NO = :TrfNo)\n"
                                "order by S.JSL_NO")
                     .arg(c));
        q.SetParam(QStringLiteral("PerNo"), l.PerNo);
        q.SetParam(QStringLiteral("JobNo"), l.JobNo);
        q.SetParam(QStringLiteral("TrfNo"), l.TrfNo);
        q.Open();
        double perc = 0, ks = 0, kp = 0;
        if (!q.Eof()) {
            perc = q.Fields(0).AsFloat();
            ks = q.Fields(1).AsFloat();
            kp = q.Fields(2).AsFloat();
        }
        const double fee = SalaryGroupFee(l.Price, l.Ko, perc, ks, kp, l.Materials);
        Write(role, ojbNo, fee, fee, 3);
        return true;
    }
    default:
        return false;
    }
}

int RunSalOp(TSalOp op, int role, const QList<double>& ojbNos, bool onlyZero)
{
    int n = 0;
    TTransactionScope tx(&RequireMainDatabase());
    for (double no : ojbNos)
        if (ApplySalOp(op, role, no, onlyZero))
            ++n;
    tx.Commit();
    return n;
}

int SetSalCheck(const QList<double>& ojbNos, int value)
{
    TTransactionScope tx(&RequireMainDatabase());
    int n = 0;
    for (double no : ojbNos)
        n += WriteOjbCheck(no, value);
    tx.Commit();
    return n;
}

QString FillEmptyPricesSql()
{
    // The lines of the key range whose empty price or fee the price list changes, with the new
    // values beside them: the price in the line's currency from the service's price rows whose
    // currency is known (a rate of 0 gives no price rather than a division by zero), each fee
    // from the price rows of the service and tariff; several rows give their highest value, a
    // line without a row gets no value (null). A value that is there already, or that stays as it
    // was (0 for 0), writes nothing.
    QStringList values{QStringLiteral(
        "case when coalesce(L.OJB_JOB_PRC, 0) = 0 then J.PRC else L.OJB_JOB_PRC end as NEW_JOB")};
    QStringList changed{QStringLiteral("JOB_PRC")};
    for (int role = 1; role <= 4; ++role) {
        const QString c = OslsRoleCode(role);
        values << QStringLiteral("case when coalesce(L.OJB_%1_PRC, 0) = 0 then F.COST_%1 else "
                                 "L.OJB_%1_PRC end as NEW_%1")
                      .arg(c);
        changed << c + QStringLiteral("_PRC");
    }
    QStringList differs, sets;
    for (int i = 0; i < changed.size(); ++i) {
        const QString column = QStringLiteral("L.OJB_") + changed[i];
        const QString fresh =
            i == 0 ? QStringLiteral("J.PRC") : QStringLiteral("F.COST_") + OslsRoleCode(i);
        // Empty before, and the new value tells from the old one (null from 0 too).
        differs << QStringLiteral("((coalesce(%1, 0) = 0) and ((%2 <> 0) or ((%1 is null) and "
                                  "(%2 is not null)) or ((%1 = 0) and (%2 is null))))")
                       .arg(column, fresh);
        sets << QStringLiteral("OJB_%1 = S.NEW_%2")
                    .arg(changed[i], i == 0 ? QStringLiteral("JOB") : OslsRoleCode(i));
    }
    return QStringLiteral(
               "update ORDJOB set %1\n"
               "from (select L.OJB_NO as LINE_NO, %2\n"
               "  from ORDJOB L\n"
               "  left join (select JPR_JOB_NO, JPR_TRF_NO, CI.CURRENCY_NO as CUR_NO, "
               "MAX(JPR_COST*CP.CUR_RATE_USD/nullif(CI.CUR_RATE_USD, 0)) as PRC\n"
               "    from JOBPRICES join CURRENCY CP on (CP.CURRENCY_NO = JPR_CURRENCY_NO) cross "
               "join CURRENCY CI\n"
               "    group by JPR_JOB_NO, JPR_TRF_NO, CI.CURRENCY_NO) J on (J.JPR_JOB_NO = "
               "L.OJB_JOB_NO) and (J.JPR_TRF_NO = L.OJB_TRF_NO) and (J.CUR_NO = "
               "L.OJB_JOB_CUR_NO)\n"
               "  left join (select JPR_JOB_NO, JPR_TRF_NO, MAX(JPR_COST_DOC) as COST_DOC, "
               "MAX(JPR_COST_MED) as COST_MED, MAX(JPR_COST_ME3) as COST_ME3, MAX(JPR_COST_ME4) "
               "as COST_ME4\n"
               "    from JOBPRICES group by JPR_JOB_NO, JPR_TRF_NO) F on (F.JPR_JOB_NO = "
               "L.OJB_JOB_NO) and (F.JPR_TRF_NO = L.OJB_TRF_NO)\n"
               "  where (L.OJB_NO >= :FromNo) and (L.OJB_NO < :ToNo)\n"
               "    and (%3)) S\n"
               "where (ORDJOB.OJB_NO = S.LINE_NO) and (ORDJOB.OJB_NO >= :FromNo) and "
               "(ORDJOB.OJB_NO < :ToNo)")
        .arg(sets.join(QStringLiteral(", ")), values.join(QStringLiteral(",\n    ")),
             differs.join(QStringLiteral("\n      or ")));
}

namespace {

// The fill rewrites nearly every line of a clinic's history: the table's statistics, taken when
// it held other lines, are taken again once the last batch is committed (outside any transaction;
// one the caller holds open leaves it to the engine's own upkeep). On PostgreSQL the lines are
// analysed only: a vacuum of the whole table runs for long on this workstation's thread and
// holds the table's upkeep lock all the while, so that whatever asks for a lock that conflicts
// with it (an index made on another workstation) waits, and every write of the lines that comes
// after such a waiter queues behind it; the old versions of the rewritten lines are left to
// autovacuum, which gives way to others.
// On SQLite the lines are rewritten in place; the rewritten pages went to the write-ahead log,
// which every read of the file looks through page by page while it holds them (a month's
// summaries read after the fill took half as long again), so the log is emptied into the file
// and cut back. The table stays readable and writable meanwhile; a failure only leaves the table
// as the fill left it.
void TidyLines(TDatabase* db)
{
    if (db->InTransaction())
        return;
    try {
        db->Exec(QStringLiteral("analyze ORDJOB"));
        if (db->Engine() == TEngine::SQLite)
            db->Exec(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"));
    } catch (const EDatabaseError&) {
        // the table's upkeep is an aid: the fill's lines are stored all the same
    }
}

} // namespace

bool FillEmptyPrices(const TFillProgress& progress)
{
    TDatabase* db = &RequireMainDatabase();
    TQuery range(db);
    range.SetSql(QStringLiteral("select MIN(OJB_NO), MAX(OJB_NO) from ORDJOB"));
    range.Open();
    if (range.Eof() || range.Fields(0).IsNull())
        return !progress || progress(0, 0);
    const qint64 first = std::llround(std::floor(range.Fields(0).AsFloat()));
    const qint64 last = std::llround(std::ceil(range.Fields(1).AsFloat()));
    range.Close();
    const qint64 total = last - first + 1;
    const QString sql = FillEmptyPricesSql();
    bool whole = true, written = false;
    for (qint64 from = first; from <= last; from += FillBatchKeys) {
        if (progress && !progress(from - first, total)) {
            whole = false;
            break;
        }
        // Each batch whole or not at all; the batches done stay when the run is stopped.
        TTransactionScope tx(db);
        ExecSqlText(sql, {{QStringLiteral("FromNo"), from},
                          {QStringLiteral("ToNo"), from + FillBatchKeys}});
        tx.Commit();
        written = true;
    }
    if (written)
        TidyLines(db);
    return whole && (!progress || progress(total, total));
}
