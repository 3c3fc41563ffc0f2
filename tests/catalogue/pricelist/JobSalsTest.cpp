// Salary deduction norms: payroll's base and accrual, and the bulk creation and deletion.

#include "catalogue/pricelist/JobSals.h"
#include "JobsFixture.h"

namespace {

TEST(JobSalsRules, BaseAndAccrual)
{
    struct TCase
    {
        double price, ko, ks, kp, base;
    } cases[] = {
        {1000, 0.8, 0.9, 0.95, 950},  // below the threshold: price × KP
        {1000, 0.95, 0.9, 0.95, 950}, // at or above: the amount to pay
        {1000, 1, 0.9, 0.95, 1000},   {1000, 0.9, 0.9, 0.95, 900}, // exactly the threshold
        {0, 1, 0.9, 0.95, 0},
    };
    for (const TCase& c : cases)
        EXPECT_DOUBLE_EQ(SalaryBase(c.price, c.ko, c.ks, c.kp), c.base) << c.ko;
    EXPECT_DOUBLE_EQ(SalaryAccrual(20, 950), 190);
    EXPECT_DOUBLE_EQ(SalaryAccrual(20, 950, 100, 0.5), 180); // less the material deduction
    EXPECT_DOUBLE_EQ(SalaryAccrual(20, 100, 300, 1), 0);     // never below 0
}

class JobSalsTest : public TJobsTest
{
protected:
    void SetUp() override
    {
        TJobsTest::SetUp();
        if (HasFatalFailure())
            return;
        Exec("insert into PERLISTS (PLI_NO, PLI_CODE, PLI_NAME, PLI_TYPE, PLI_PERC_DOC, "
             "PLI_PERC_MED, PLI_KS, PLI_KP) values (1, '01', 'Врачи', 1, 20, 5, 0.9, 0.95), "
             "(2, '02', 'Ассистенты', 1, 10, 3, 1, 1), (3, '03', 'Отдел', 2, 0, 0, 1, 1)");
        A = AddJob(QStringLiteral("1"), QStringLiteral("A"));
        B = AddJob(QStringLiteral("2"), QStringLiteral("B"));
    }
    QStringList Norms(qint64 job, bool byTariff = false, qint64 tariff = 0)
    {
        const TBuiltSql b = BuildJslSql(job, byTariff, tariff);
        TQuery q(Db());
        q.SetSql(b.Sql);
        for (auto it = b.Params.begin(); it != b.Params.end(); ++it)
            q.SetParam(it.key(), it.value());
        QStringList out;
        for (q.Open(); !q.Eof(); q.Next())
            out << QStringLiteral("%1/%2:%3/%4")
                       .arg(q.FieldByName(QStringLiteral("PLI_NAME")).AsString())
                       .arg(q.FieldByName(QStringLiteral("JSL_TRF_NO")).AsInteger())
                       .arg(q.FieldByName(QStringLiteral("JSL_PERC_DOC")).AsFloat())
                       .arg(q.FieldByName(QStringLiteral("JSL_PERC_MED")).AsFloat());
        return out;
    }
    qint64 A = 0, B = 0;
};

TEST_P(JobSalsTest, AllGroupsAndOneGroup)
{
    // One group with the values shown: 25 % and 7 %, not the group's defaults.
    EXPECT_EQ(CreateSalaryNormsForGroup(*Db(), {A}, 1, 1, {25, 7, 0.9, 0.95}), 1);
    EXPECT_EQ(Norms(A), QStringList{QStringLiteral("Врачи/1:25/7")});
    // All groups: A already has a norm in tariff 1 and is skipped as a whole.
    EXPECT_EQ(CreateSalaryNormsAllGroups(*Db(), {A, B}, 1), 1);
    EXPECT_EQ(Norms(A), QStringList{QStringLiteral("Врачи/1:25/7")});
    EXPECT_EQ(Norms(B),
              (QStringList{QStringLiteral("Ассистенты/1:10/3"), QStringLiteral("Врачи/1:20/5")}));
    // One group again: only the items without it.
    EXPECT_EQ(CreateSalaryNormsForGroup(*Db(), {A, B}, 2, 2, {1, 1, 1, 1}), 2);
    EXPECT_EQ(CreateSalaryNormsForGroup(*Db(), {A, B}, 2, 2, {1, 1, 1, 1}), 0);
    EXPECT_EQ(Norms(A, true, 2), QStringList{QStringLiteral("Ассистенты/2:1/1")});
    EXPECT_EQ(Norms(A).size(), 2); // all tariffs

    // The editor's picker offers only groups without a norm for the item and tariff.
    const TBuiltSql free = BuildFreeSalaryGroupsSql(B, 1);
    TQuery q(Db());
    q.SetSql(free.Sql);
    for (auto it = free.Params.begin(); it != free.Params.end(); ++it)
        q.SetParam(it.key(), it.value());
    q.Open();
    EXPECT_TRUE(q.Eof()); // exhausted

    DeleteSalaryNormsForGroup(*Db(), {A, B}, 2, 2);
    EXPECT_EQ(Count("select COUNT(*) from JOBSALS where JSL_TRF_NO = 2"), 0);
    DeleteSalaryNormsAllGroups(*Db(), {B}, 1);
    EXPECT_TRUE(Norms(B).isEmpty());
    EXPECT_EQ(Norms(A).size(), 1);
}

KV_INSTANTIATE_ENGINES(JobSalsTest);

} // namespace
