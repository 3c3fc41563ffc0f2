/*
 * Keeps the JOBSALS norms that give a salary group its percents for one item in one tariff, and
 * holds the arithmetic that turns a norm into an accrual. The two Build functions only assemble a
 * statement and its parameters; the caller opens it. The bulk functions walk a list of items for
 * one tariff, and the creating ones skip items that already have a matching norm. A single norm is
 * read into a TJslRecord, checked by SalaryNormRefusal and then stored; storing does not repeat
 * the check, so the caller must ask for the refusal first. Functions that write call
 * RequireJobsWritable before touching the table.
 */
#include "catalogue/pricelist/JobSals.h"

#include "catalogue/CatalogueSql.h"
#include "catalogue/pricelist/JobsData.h"
#include "core/db/Database.h"
#include "core/db/Query.h"
#include "core/db/TableKeys.h"

#include <algorithm>

namespace {

using CatalogueSql::Exec;

// True when the statement returns at least one row. The map must name exactly the parameters of
// the statement, because each entry is bound by its key.
bool Exists(TDatabase& db, const QString& sql, const QVariantMap& params)
{
    TQuery q(&db);
    q.SetSql(sql);
    for (auto it = params.begin(); it != params.end(); ++it)
        q.SetParam(it.key(), it.value());
    q.Open();
    return !q.Eof();
}

} // namespace

double SalaryBase(double price, double ko, double ks, double kp)
{
    const double amount = price * ko;
    // The zero test comes first because the next operand divides by the price; the amount is then
    // 0 anyway. For price 1000, KS 0.8 and KP 0.5, a KO of 0.9 gives 900, while a KO of 0.7 falls
    // below KS and gives 1000 × 0.5 = 500.
    if (price == 0 || amount / price >= ks)
        return amount;
    return price * kp;
}

double SalaryAccrual(double percent, double base, double stfsCost, double stfsK)
{
    // The deduction comes off the base before the percent is taken: 10 percent of 1000 with
    // materials 200 × 1.5 is 10 × 700 / 100 = 70. With a base of 100 the same materials would give
    // -20, which becomes 0.
    return std::max(0.0, percent * (base - stfsCost * stfsK) / 100.0);
}

// The inner join leaves out a norm whose group is not in PERLISTS. TrfNo is bound only together
// with its condition, so the statement and the parameter map always name the same parameters.
TBuiltSql BuildJslSql(qint64 job, bool byTariff, qint64 tariff)
{
    TBuiltSql b;
    QStringList s;
    s << QStringLiteral("select P.PLI_NO, P.PLI_CODE, P.PLI_NAME, S.JSL_NO, S.JSL_TRF_NO, "
                        "S.JSL_PERC_DOC, S.JSL_PERC_MED, S.JSL_KS, S.JSL_KP");
    s << QStringLiteral("from JOBSALS S join PERLISTS P on (P.PLI_NO = S.JSL_PLI_NO)");
    s << QStringLiteral("where (S.JSL_JOB_NO = :JobNo)");
    b.Params.insert(QStringLiteral("JobNo"), job);
    if (byTariff) {
        s << QStringLiteral("and (S.JSL_TRF_NO = :TrfNo)");
        b.Params.insert(QStringLiteral("TrfNo"), tariff);
    }
    s << QStringLiteral("order by P.PLI_NAME");
    b.Sql = s.join(u'\n');
    return b;
}

TBuiltSql BuildFreeSalaryGroupsSql(qint64 job, qint64 tariff)
{
    // The subquery is tied to each group row, so a group leaves the picker once it has a norm for
    // this item and tariff, and stays in it for other tariffs.
    TBuiltSql b;
    b.Sql = QStringLiteral(
        "select * from PERLISTS P where (P.PLI_TYPE = 1) and not exists (select S.JSL_NO from "
        "JOBSALS S where (S.JSL_PLI_NO = P.PLI_NO) and (S.JSL_JOB_NO = :JobNo) and "
        "(S.JSL_TRF_NO = :TrfNo)) order by P.PLI_CODE, P.PLI_NAME");
    b.Params = {{QStringLiteral("JobNo"), job}, {QStringLiteral("TrfNo"), tariff}};
    return b;
}

// Each item is committed in its own transaction, so items finished before an exception keep their
// norms. An item is counted once its pass ends, even if PERLISTS has no group of type 1 to copy.
int CreateSalaryNormsAllGroups(TDatabase& db, const QList<qint64>& jobs, qint64 tariff)
{
    RequireJobsWritable();
    int done = 0;
    TQuery groups(&db);
    groups.SetSql(QStringLiteral("select PLI_NO, PLI_PERC_DOC, PLI_PERC_MED, PLI_KS, PLI_KP from "
                                 "PERLISTS where PLI_TYPE = 1 order by PLI_NO"));
    for (const qint64 job : jobs) {
        if (Exists(db,
                   QStringLiteral("select JSL_NO from JOBSALS where (JSL_JOB_NO = :JobNo) and "
                                  "(JSL_TRF_NO = :TrfNo)"),
                   {{QStringLiteral("JobNo"), job}, {QStringLiteral("TrfNo"), tariff}}))
            continue;
        TTransactionScope tx(&db);
        // The one groups query serves all items: its text is set once, and it is closed and opened
        // again to start from the first group.
        groups.Close();
        for (groups.Open(); !groups.Eof(); groups.Next())
            Exec(db,
                 QStringLiteral("insert into JOBSALS (JSL_NO, JSL_PLI_NO, JSL_JOB_NO, JSL_TRF_NO, "
                                "JSL_PERC_DOC, JSL_PERC_MED, JSL_KS, JSL_KP) values (:JslNo, "
                                ":PliNo, :JobNo, :TrfNo, :Doc, :Med, :Ks, :Kp)"),
                 {{QStringLiteral("JslNo"), NewTableKeyOn(db, JobSalsTableNo)},
                  {QStringLiteral("PliNo"), groups.Fields(0).AsLargeInt()},
                  {QStringLiteral("JobNo"), job},
                  {QStringLiteral("TrfNo"), tariff},
                  {QStringLiteral("Doc"), groups.Fields(1).Value()},
                  {QStringLiteral("Med"), groups.Fields(2).Value()},
                  {QStringLiteral("Ks"), groups.Fields(3).Value()},
                  {QStringLiteral("Kp"), groups.Fields(4).Value()}});
        tx.Commit();
        ++done;
    }
    return done;
}

// Removes the norms of all groups for these items in the given tariff, however they were created;
// norms in other tariffs stay.
void DeleteSalaryNormsAllGroups(TDatabase& db, const QList<qint64>& jobs, qint64 tariff)
{
    RequireJobsWritable();
    for (const qint64 job : jobs)
        Exec(db,
             QStringLiteral(
                 "delete from JOBSALS where (JSL_JOB_NO = :JobNo) and (JSL_TRF_NO = :TrfNo)"),
             {{QStringLiteral("JobNo"), job}, {QStringLiteral("TrfNo"), tariff}});
}

int CreateSalaryNormsForGroup(TDatabase& db, const QList<qint64>& jobs, qint64 tariff, qint64 group,
                              const TSalaryNorm& norm)
{
    RequireJobsWritable();
    int done = 0;
    for (const qint64 job : jobs) {
        // These three parameters are kept apart from the insert's, because the existence check
        // binds every entry of its map and its statement knows only these names.
        const QVariantMap key{{QStringLiteral("JobNo"), job},
                              {QStringLiteral("TrfNo"), tariff},
                              {QStringLiteral("PliNo"), group}};
        if (Exists(db,
                   QStringLiteral("select JSL_NO from JOBSALS where (JSL_JOB_NO = :JobNo) and "
                                  "(JSL_TRF_NO = :TrfNo) and (JSL_PLI_NO = :PliNo)"),
                   key))
            continue;
        // The copy adds the insert's own parameters to the key. A table key is drawn only here,
        // after the check, so skipped items use none up.
        QVariantMap p = key;
        p.insert(QStringLiteral("JslNo"), NewTableKeyOn(db, JobSalsTableNo));
        p.insert(QStringLiteral("Doc"), norm.PercDoc);
        p.insert(QStringLiteral("Med"), norm.PercMed);
        p.insert(QStringLiteral("Ks"), norm.Ks);
        p.insert(QStringLiteral("Kp"), norm.Kp);
        Exec(db,
             QStringLiteral("insert into JOBSALS (JSL_NO, JSL_PLI_NO, JSL_JOB_NO, JSL_TRF_NO, "
                            "JSL_PERC_DOC, JSL_PERC_MED, JSL_KS, JSL_KP) values (:JslNo, :PliNo, "
                            ":JobNo, :TrfNo, :Doc, :Med, :Ks, :Kp)"),
             p);
        ++done;
    }
    return done;
}

void DeleteSalaryNormsForGroup(TDatabase& db, const QList<qint64>& jobs, qint64 tariff,
                               qint64 group)
{
    RequireJobsWritable();
    for (const qint64 job : jobs)
        Exec(db,
             QStringLiteral("delete from JOBSALS where (JSL_JOB_NO = :JobNo) and (JSL_TRF_NO = "
                            ":TrfNo) and (JSL_PLI_NO = :PliNo)"),
             {{QStringLiteral("JobNo"), job},
              {QStringLiteral("TrfNo"), tariff},
              {QStringLiteral("PliNo"), group}});
}

TJslRecord ReadSalaryNorm(TDatabase& db, qint64 jslNo)
{
    TJslRecord r;
    TQuery q(&db);
    q.SetSql(QStringLiteral("select * from JOBSALS where JSL_NO = :JslNo"));
    q.SetParam(QStringLiteral("JslNo"), jslNo);
    q.Open();
    // A missing norm gives the default record with No still 0, which StoreSalaryNorm would insert
    // as a new one; a caller should test No after reading.
    if (q.Eof())
        return r;
    const auto f = [&q](const char* name) { return q.FieldByName(QLatin1String(name)); };
    r.No = jslNo;
    r.JobNo = f("JSL_JOB_NO").AsLargeInt();
    r.TrfNo = f("JSL_TRF_NO").AsLargeInt();
    r.PliNo = f("JSL_PLI_NO").AsLargeInt();
    r.PercDoc = f("JSL_PERC_DOC").AsFloat();
    r.PercMed = f("JSL_PERC_MED").AsFloat();
    r.PercMe3 = f("JSL_PERC_ME3").AsFloat();
    r.PercMe4 = f("JSL_PERC_ME4").AsFloat();
    r.Ks = f("JSL_KS").AsFloat();
    r.Kp = f("JSL_KP").AsFloat();
    return r;
}

QString SalaryNormRefusal(TDatabase& db, const TJslRecord& r)
{
    if (r.JobNo == 0 || r.TrfNo == 0 || r.PliNo == 0)
        return QStringLiteral(
            "Введите все подчеркнутые поля. Для отказа от ввода нажмите \"Отмена\"");
    // The norm's own key is excluded, so saving an existing norm unchanged is not refused as its
    // own duplicate. Moving it to a group and tariff that another norm of the item holds is
    // refused.
    if (Exists(db,
               QStringLiteral("select JSL_NO from JOBSALS where (JSL_JOB_NO = :JobNo) and "
                              "(JSL_TRF_NO = :TrfNo) and (JSL_PLI_NO = :PliNo) and (JSL_NO <> "
                              ":JslNo)"),
               {{QStringLiteral("JobNo"), r.JobNo},
                {QStringLiteral("TrfNo"), r.TrfNo},
                {QStringLiteral("PliNo"), r.PliNo},
                {QStringLiteral("JslNo"), r.No}}))
        return QStringLiteral("Норматив по этой зарплатной группе и тарифу для услуги уже задан.");
    return {};
}

void StoreSalaryNorm(TDatabase& db, TJslRecord& r)
{
    RequireJobsWritable();
    const bool isNew = r.No == 0;
    const qint64 key = isNew ? NewTableKeyOn(db, JobSalsTableNo) : r.No;
    // Both statements use the same ten parameter names, so one map serves the insert and the
    // update.
    Exec(db,
         isNew ? QStringLiteral("insert into JOBSALS (JSL_NO, JSL_JOB_NO, JSL_TRF_NO, JSL_PLI_NO, "
                                "JSL_PERC_DOC, JSL_PERC_MED, JSL_PERC_ME3, JSL_PERC_ME4, JSL_KS, "
                                "JSL_KP) values (:JslNo, :JobNo, :TrfNo, :PliNo, :Doc, :Med, :Me3, "
                                ":Me4, :Ks, :Kp)")
               : QStringLiteral("update JOBSALS set JSL_JOB_NO = :JobNo, JSL_TRF_NO = :TrfNo, "
                                "JSL_PLI_NO = :PliNo, JSL_PERC_DOC = :Doc, JSL_PERC_MED = :Med, "
                                "JSL_PERC_ME3 = :Me3, JSL_PERC_ME4 = :Me4, JSL_KS = :Ks, JSL_KP = "
                                ":Kp where JSL_NO = :JslNo"),
         {{QStringLiteral("JslNo"), key},
          {QStringLiteral("JobNo"), r.JobNo},
          {QStringLiteral("TrfNo"), r.TrfNo},
          {QStringLiteral("PliNo"), r.PliNo},
          {QStringLiteral("Doc"), r.PercDoc},
          {QStringLiteral("Med"), r.PercMed},
          {QStringLiteral("Me3"), r.PercMe3},
          {QStringLiteral("Me4"), r.PercMe4},
          {QStringLiteral("Ks"), r.Ks},
          {QStringLiteral("Kp"), r.Kp}});
    // The key is written back only after the statement succeeded. If it throws, a new record still
    // has No = 0 and a second attempt inserts again instead of updating a row that does not exist.
    r.No = key;
}

void DeleteSalaryNorm(TDatabase& db, qint64 jslNo)
{
    RequireJobsWritable();
    Exec(db, QStringLiteral("delete from JOBSALS where JSL_NO = :JslNo"),
         {{QStringLiteral("JslNo"), jslNo}});
}
