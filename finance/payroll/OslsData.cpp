#include "finance/payroll/OslsData.h"

#include "core/db/Database.h"
#include "core/db/Query.h"
#include "core/db/SharedQueries.h"
#include "core/lib/BaseLib.h"
#include "finance/payroll/OslsSql.h"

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
        n += ExecSqlText(QStringLiteral("update ORDJOB set OJB_CHECK = :V where OJB_NO = :N"),
                         {{QStringLiteral("V"), value ? 1 : 0}, {QStringLiteral("N"), no}});
    tx.Commit();
    return n;
}

void FillEmptyPrices()
{
    // A rate of 0 gives no price rather than a division by zero; several price rows of one
    // service and tariff give their highest value.
    ExecSqlText(QStringLiteral(
        "update ORDJOB set OJB_JOB_PRC = (select MAX(JPR_COST*CP.CUR_RATE_USD/"
        "nullif(CI.CUR_RATE_USD, 0)) from JOBPRICES, CURRENCY CP, CURRENCY CI where (JPR_JOB_NO "
        "= OJB_JOB_NO) and (JPR_TRF_NO = OJB_TRF_NO) and (CP.CURRENCY_NO = JPR_CURRENCY_NO) and "
        "(CI.CURRENCY_NO = OJB_JOB_CUR_NO))\n"
        "where (OJB_JOB_PRC is null) or (OJB_JOB_PRC = 0)"));
    for (int role = 1; role <= 4; ++role)
        ExecSqlText(QStringLiteral("update ORDJOB set OJB_%1_PRC = (select MAX(JPR_COST_%1) from "
                                   "JOBPRICES where (JPR_JOB_NO = OJB_JOB_NO) and (JPR_TRF_NO = "
                                   "OJB_TRF_NO))\n"
                                   "where (OJB_%1_PRC is null) or (OJB_%1_PRC = 0)")
                        .arg(OslsRoleCode(role)));
}
