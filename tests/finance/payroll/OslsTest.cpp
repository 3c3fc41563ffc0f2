// The payroll: the allocation formulas on the fixture's lines, the bulk filling of empty prices,
// the role views and summaries with their filters, and the general statement with hourly pay.

#include "../services/OjbsFixture.h"
#include "core/db/SharedQueries.h"
#include "finance/payroll/OslsData.h"
#include "finance/payroll/OslsSql.h"

#include <cmath>

namespace {

struct TFees
{
    double Prc, Prk, SalNum;
};

} // namespace

class OslsTest : public TOjbsTest
{
protected:
    void SetUp() override
    {
        TOjbsTest::SetUp();
        Exec("insert into TARIFFS (TRF_NO, TRF_CODE, TRF_NAME) values (1, 'T1', 'Основной')");
        Exec("insert into JOBPRICES (JPR_NO, JPR_JOB_NO, JPR_TRF_NO, JPR_COST, JPR_CURRENCY_NO, "
             "JPR_COST_DOC, JPR_COST_MED, JPR_COST_ME3, JPR_COST_ME4) values "
             "(1, 1, 1, 120, 100, 25, 10, 3, 4), (2, 2, 1, 9, 101, 2, 0, 0, 0)");
        Exec("insert into JOBSALS (JSL_NO, JSL_PLI_NO, JSL_JOB_NO, JSL_TRF_NO, JSL_PERC_DOC, "
             "JSL_PERC_MED, JSL_KS, JSL_KP) values (1, 7, 1, 1, 30, 20, 1.2, 1.1)");
        Exec("update PERSONS set PER_PLI_NO = 7, PER_DOC_KO = 0.4, PER_MED_KO = 0.2 where PER_NO "
             "in (20, 21)");
        Exec("insert into PERSONS (PER_NO, PER_FULL_NAME) values (40, 'Ежов')");
        Exec("update ORDJOB set OJB_ME3_NO = 40 where OJB_NO = 4");
    }
    static TFees Fees(int no, const char* code = "DOC")
    {
        TQuery q(&RequireMainDatabase());
        q.SetSql(QStringLiteral("select OJB_%1_PRC, OJB_%1_PRK, OJB_SAL_NUM from ORDJOB where "
                                "OJB_NO = :N")
                     .arg(QLatin1String(code)));
        q.SetParam(QStringLiteral("N"), no);
        q.Open();
        return {q.Fields(0).AsFloat(), q.Fields(1).AsFloat(), q.Fields(2).AsFloat()};
    }
    static void Reception(int doc, const QDateTime& from, const QDateTime& to)
    {
        static int no = 1;
        Exec("insert into RECEPTIONS (RCP_NO, RCP_DOC_NO, RCP_STA, RCP_FIN) values (:N, :D, :F, "
             ":T)",
             {{QStringLiteral("N"), no++},
              {QStringLiteral("D"), doc},
              {QStringLiteral("F"), from},
              {QStringLiteral("T"), to}});
    }
    static TOslsFilter DayFilter()
    {
        TOslsFilter f;
        f.From = f.To = Day;
        return f;
    }
};

TEST_P(OslsTest, SalaryGroupFormula)
{
    // Coefficient 1.0 is below the threshold 1.2: the base is the price times 1.1.
    EXPECT_DOUBLE_EQ(SalaryGroupFee(100, 1.0, 30, 1.2, 1.1, 5), 31.5);
    EXPECT_DOUBLE_EQ(SalaryGroupFee(100, 1.3, 30, 1.2, 1.1, 5), 37.5);
    EXPECT_EQ(SalaryGroupFee(1, 1.0, 30, 1.2, 1.1, 5), 0); // materials dearer than the base
    EXPECT_EQ(SalaryGroupFee(100, NAN, 30, 1.2, 1.1, 5), 0);
    EXPECT_DOUBLE_EQ(SalRound(1.234567891), 1.23457);

    // Line 1: price 100, specialist 20 of salary group 7, materials 10 with share 0.5.
    EXPECT_EQ(RunSalOp(TSalOp::SalaryGroup, 1, {1}, true), 1);
    const TFees a = Fees(1);
    EXPECT_DOUBLE_EQ(a.Prc, 31.5);
    EXPECT_DOUBLE_EQ(a.Prk, 31.5);
    EXPECT_EQ(a.SalNum, 3);
    Exec("update ORDJOB set OJB_DOC_KO = 1.3 where OJB_NO = 1");
    EXPECT_EQ(RunSalOp(TSalOp::SalaryGroup, 1, {1}, false), 1);
    EXPECT_DOUBLE_EQ(Fees(1).Prc, 37.5);
    // A negative result is 0; a price of 0 leaves the line and its mark alone.
    Exec("update ORDJOB set OJB_JOB_PRC = 1, OJB_DOC_KO = 1 where OJB_NO = 5");
    EXPECT_EQ(RunSalOp(TSalOp::SalaryGroup, 1, {5}, true), 1);
    EXPECT_EQ(Fees(5).Prc, 0);
    EXPECT_EQ(Fees(5).SalNum, 3);
    Exec("update ORDJOB set OJB_JOB_PRC = 0, OJB_DOC_PRC = 7, OJB_SAL_NUM = 1 where OJB_NO = 8");
    EXPECT_EQ(RunSalOp(TSalOp::SalaryGroup, 1, {8}, false), 0);
    EXPECT_EQ(Fees(8).Prc, 7);
    EXPECT_EQ(Fees(8).SalNum, 1);
    // Formulas 2 and 3 do not exist for roles 3 and 4.
    EXPECT_EQ(RunSalOp(TSalOp::SalaryGroup, 3, {4}, false), 0);
    EXPECT_FALSE(SalOpAllowed(TSalOp::Ko, 4));
}

TEST_P(OslsTest, PriceAndCoefficientFormulasAndTheirGuards)
{
    struct TCase
    {
        const char* Name;
        TSalOp Op;
        int Role, Line;
        const char* Code;
        TFees Expected;
    } cases[] = {
        {"price list, role 1", TSalOp::Price, 1, 1, "DOC", {25, 25, 1}},
        {"price list, role 3", TSalOp::Price, 3, 4, "ME3", {0, 0, 1}}, // no price row: 0
        {"price list, role 4", TSalOp::Price, 4, 3, "ME4", {4, 4, 1}},
        {"personal coefficient 1", TSalOp::Ko, 1, 2, "DOC", {20, 20, 2}}, // 50 * 0.4
        {"personal coefficient 2", TSalOp::Ko, 2, 3, "MED", {2, 2, 2}},   // 10 * 0.2
    };
    for (const TCase& c : cases) {
        EXPECT_EQ(RunSalOp(c.Op, c.Role, {double(c.Line)}, true), 1) << c.Name;
        const TFees f = Fees(c.Line, c.Code);
        EXPECT_DOUBLE_EQ(f.Prc, c.Expected.Prc) << c.Name;
        EXPECT_DOUBLE_EQ(f.Prk, c.Expected.Prk) << c.Name;
        EXPECT_EQ(f.SalNum, c.Expected.SalNum) << c.Name;
    }
    // "Изменять только нулевые": a line with a fee is skipped by the formulas, not by clearing.
    EXPECT_EQ(RunSalOp(TSalOp::Ko, 1, {1}, true), 0);
    EXPECT_EQ(Fees(1).SalNum, 1);
    EXPECT_EQ(RunSalOp(TSalOp::Ko, 1, {1}, false), 1);
    EXPECT_DOUBLE_EQ(Fees(1).Prc, 40);
    EXPECT_EQ(RunSalOp(TSalOp::Clear, 1, {1, 2}, true), 2);
    EXPECT_EQ(Fees(1).Prc, 0);
    EXPECT_EQ(Fees(2).SalNum, 0);
    // A verified line keeps its fees under every operation.
    Exec("update ORDJOB set OJB_DOC_PRC = 5, OJB_CHECK = 1 where OJB_NO = 2");
    for (TSalOp op : {TSalOp::Price, TSalOp::Ko, TSalOp::SalaryGroup, TSalOp::Clear})
        for (bool onlyZero : {true, false})
            EXPECT_EQ(RunSalOp(op, 1, {2}, onlyZero), 0);
    EXPECT_EQ(Fees(2).Prc, 5);
    // Verification of several lines is one transaction.
    EXPECT_EQ(SetSalCheck({1, 3}, 1), 2);
    EXPECT_EQ(Count("select COUNT(*) from ORDJOB where OJB_CHECK = 1"), 3);
}

TEST_P(OslsTest, BulkFillChangesOnlyEmptyValues)
{
    Exec("update ORDJOB set OJB_JOB_PRC = 0, OJB_CHECK = 1 where OJB_NO = 1");
    Exec("update ORDJOB set OJB_JOB_PRC = null where OJB_NO = 2");
    Exec("update ORDJOB set OJB_DOC_PRC = 3 where OJB_NO = 5");
    const double totalBefore = Number("select SUM(OJB_JOB_PRC) from ORDJOB where OJB_NO > 2");
    FillEmptyPrices();
    // Service 1 costs 120 roubles; service 2 costs 9 dollars, in the line's roubles 810. The
    // verified line is filled too.
    EXPECT_DOUBLE_EQ(Number("select OJB_JOB_PRC from ORDJOB where OJB_NO = 1"), 120);
    EXPECT_DOUBLE_EQ(Number("select OJB_JOB_PRC from ORDJOB where OJB_NO = 2"), 810);
    EXPECT_DOUBLE_EQ(Number("select SUM(OJB_JOB_PRC) from ORDJOB where OJB_NO > 2"), totalBefore);
    EXPECT_DOUBLE_EQ(Fees(1).Prc, 25);
    EXPECT_DOUBLE_EQ(Fees(5).Prc, 3);
    EXPECT_EQ(Fees(1).Prk, 0);
    // Service 3 has no price row: its fee stays empty.
    EXPECT_EQ(Count("select COUNT(*) from ORDJOB where OJB_NO = 4 and OJB_DOC_PRC is null"), 1);
    EXPECT_DOUBLE_EQ(Fees(3, "ME4").Prc, 4);
}

namespace {

// The bulk fill as five statements over the whole table, one column each: the result the batched
// fill must give.
const char* const FillByColumns[] = {
    "update ORDJOB set OJB_JOB_PRC = (select MAX(JPR_COST*CP.CUR_RATE_USD/nullif(CI.CUR_RATE_USD, "
    "0)) from JOBPRICES, CURRENCY CP, CURRENCY CI where (JPR_JOB_NO = OJB_JOB_NO) and (JPR_TRF_NO "
    "= OJB_TRF_NO) and (CP.CURRENCY_NO = JPR_CURRENCY_NO) and (CI.CURRENCY_NO = OJB_JOB_CUR_NO)) "
    "where (OJB_JOB_PRC is null) or (OJB_JOB_PRC = 0)",
    "update ORDJOB set OJB_DOC_PRC = (select MAX(JPR_COST_DOC) from JOBPRICES where (JPR_JOB_NO = "
    "OJB_JOB_NO) and (JPR_TRF_NO = OJB_TRF_NO)) where (OJB_DOC_PRC is null) or (OJB_DOC_PRC = 0)",
    "update ORDJOB set OJB_MED_PRC = (select MAX(JPR_COST_MED) from JOBPRICES where (JPR_JOB_NO = "
    "OJB_JOB_NO) and (JPR_TRF_NO = OJB_TRF_NO)) where (OJB_MED_PRC is null) or (OJB_MED_PRC = 0)",
    "update ORDJOB set OJB_ME3_PRC = (select MAX(JPR_COST_ME3) from JOBPRICES where (JPR_JOB_NO = "
    "OJB_JOB_NO) and (JPR_TRF_NO = OJB_TRF_NO)) where (OJB_ME3_PRC is null) or (OJB_ME3_PRC = 0)",
    "update ORDJOB set OJB_ME4_PRC = (select MAX(JPR_COST_ME4) from JOBPRICES where (JPR_JOB_NO = "
    "OJB_JOB_NO) and (JPR_TRF_NO = OJB_TRF_NO)) where (OJB_ME4_PRC is null) or (OJB_ME4_PRC = 0)"};

// Every line's price and fees (and the columns the fill leaves alone), null told from 0.
QStringList FillColumns()
{
    QStringList rows;
    TQuery q(&RequireMainDatabase());
    q.SetSql(QStringLiteral("select OJB_NO, OJB_JOB_PRC, OJB_DOC_PRC, OJB_MED_PRC, OJB_ME3_PRC, "
                            "OJB_ME4_PRC, OJB_DOC_PRK, OJB_SAL_NUM from ORDJOB order by OJB_NO"));
    for (q.Open(); !q.Eof(); q.Next()) {
        QStringList row;
        for (int i = 0; i < q.FieldCount(); ++i)
            row << (q.Fields(i).IsNull() ? QStringLiteral("null")
                                         : QString::number(q.Fields(i).AsFloat(), 'g', 12));
        rows << row.join(u' ');
    }
    return rows;
}

} // namespace

TEST_P(OslsTest, BatchedBulkFillGivesWhatTheColumnStatementsGive)
{
    // Lines in three batches of keys, with every kind of price row: two rows of service 1 in two
    // currencies (the highest counts), a price in a currency nobody knows (service 4), lines in a
    // currency of rate 0 and in an unknown one, a tariff without prices, nulls and zeros and
    // values in every column, a verified line.
    Exec("insert into JOBPRICES (JPR_NO, JPR_JOB_NO, JPR_TRF_NO, JPR_COST, JPR_CURRENCY_NO, "
         "JPR_COST_DOC, JPR_COST_MED, JPR_COST_ME3, JPR_COST_ME4) values "
         "(3, 1, 1, 2, 101, 20, null, 5, 0), (4, 4, 1, 50, 109, 6, 7, 8, 9)");
    Exec("insert into CURRENCY (CURRENCY_NO, CUR_DENOTE, CUR_NAME, CUR_RATE_USD) values "
         "(103, 'ZZ', 'Без курса', 0)");
    Exec("update ORDJOB set OJB_MED_PRC = null, OJB_ME3_PRC = 0, OJB_ME4_PRC = null where "
         "OJB_NO in (1, 3, 5)");
    Exec("update ORDJOB set OJB_JOB_PRC = 0, OJB_DOC_PRC = 0, OJB_MED_PRC = 0, OJB_ME3_PRC = 0, "
         "OJB_ME4_PRC = 0 where OJB_NO in (2, 4, 6, 8)");
    Exec("update ORDJOB set OJB_JOB_PRC = null, OJB_CHECK = 1, OJB_DOC_PRC = 11, OJB_ME4_PRC = "
         "null where OJB_NO = 9");
    const auto copy = [](int from, int to, const char* set) {
        ExecSqlText(QStringLiteral("insert into ORDJOB (OJB_NO, OJB_JOB_NO, OJB_TRF_NO, "
                                   "OJB_JOB_CUR_NO, OJB_JOB_PRC, OJB_DOC_PRC, OJB_MED_PRC, "
                                   "OJB_ME3_PRC, OJB_ME4_PRC, OJB_DOC_PRK, OJB_SAL_NUM, OJB_CHECK) "
                                   "select %1, OJB_JOB_NO, OJB_TRF_NO, OJB_JOB_CUR_NO, "
                                   "OJB_JOB_PRC, OJB_DOC_PRC, OJB_MED_PRC, OJB_ME3_PRC, "
                                   "OJB_ME4_PRC, OJB_DOC_PRK, OJB_SAL_NUM, OJB_CHECK from ORDJOB "
                                   "where OJB_NO = %2")
                        .arg(to)
                        .arg(from));
        Exec(set, {{QStringLiteral("No"), to}});
    };
    copy(2, 60000, "update ORDJOB set OJB_JOB_NO = 4 where OJB_NO = :No");
    copy(4, 60001, "update ORDJOB set OJB_JOB_CUR_NO = 103, OJB_JOB_NO = 1 where OJB_NO = :No");
    copy(6, 60002, "update ORDJOB set OJB_JOB_CUR_NO = 108, OJB_JOB_NO = 1 where OJB_NO = :No");
    copy(8, 120001, "update ORDJOB set OJB_TRF_NO = 2, OJB_JOB_PRC = null where OJB_NO = :No");
    copy(1, 120002, "update ORDJOB set OJB_DOC_PRK = 3, OJB_SAL_NUM = 2 where OJB_NO = :No");
    const QStringList before = FillColumns();

    TDatabase* db = Db();
    db->StartTransaction();
    for (const char* sql : FillByColumns)
        Exec(sql);
    const QStringList expected = FillColumns();
    db->Rollback();
    ASSERT_EQ(FillColumns(), before);
    ASSERT_NE(expected, before);

    QList<qint64> asked;
    EXPECT_TRUE(FillEmptyPrices([&asked](qint64 done, qint64 total) {
        asked << done;
        EXPECT_EQ(total, 120002);
        return true;
    }));
    EXPECT_EQ(FillColumns(), expected);
    // Before each of the three batches, and once at the end.
    EXPECT_EQ(asked, QList<qint64>({0, 50000, 100000, 120002}));
    // A second run finds nothing left to fill and changes nothing.
    EXPECT_TRUE(FillEmptyPrices());
    EXPECT_EQ(FillColumns(), expected);
}

TEST_P(OslsTest, StoppedBulkFillKeepsTheBatchesDone)
{
    // Service 1 (lines 1, 3, 5, 7, 10 and 70000) has the fee 25 for specialist 1.
    Exec("insert into ORDJOB (OJB_NO, OJB_JOB_NO, OJB_TRF_NO, OJB_JOB_CUR_NO, OJB_DOC_PRC) values "
         "(70000, 1, 1, 100, 0)");
    const char* filled = "select COUNT(*) from ORDJOB where OJB_DOC_PRC = 25";
    // Stopped before the first batch: nothing is written.
    EXPECT_FALSE(FillEmptyPrices([](qint64, qint64) { return false; }));
    EXPECT_EQ(Count(filled), 0);
    // Stopped after the first batch: its lines are filled and committed, the second's are not.
    EXPECT_FALSE(FillEmptyPrices([](qint64 done, qint64) { return done == 0; }));
    EXPECT_FALSE(Db()->InTransaction());
    EXPECT_EQ(Count(filled), 5);
    EXPECT_EQ(Count("select COUNT(*) from ORDJOB where OJB_NO = 70000 and OJB_DOC_PRC = 0"), 1);
    // An empty table is filled at once.
    Exec("delete from ORDJOB");
    EXPECT_TRUE(FillEmptyPrices());
}

TEST_P(OslsTest, RoleViewsAndSummaries)
{
    const auto keys = [this](const TOslsSql& sql, const char* field = "OJB_NO") {
        return StatementColumn(Db(), sql.Sql, sql.Params, QLatin1String(field));
    };
    TOslsFilter f = DayFilter();
    // Line 2 has no specialist 2: role 1 only. Line 6 (method 121) is left out without the right.
    EXPECT_EQ(keys(BuildOslsRoleSql(f, 1)), QStringList({"1", "2", "4", "5", "7", "9", "3"}));
    EXPECT_EQ(keys(BuildOslsRoleSql(f, 2)), QStringList({"1", "3"}));
    f.SeeHidden = true;
    EXPECT_EQ(keys(BuildOslsRoleSql(f, 1)).size(), 8);
    f.PaidOnly = true;
    EXPECT_EQ(keys(BuildOslsRoleSql(f, 1)), QStringList({"4", "5", "6", "9"}));
    // Sorting by the name of specialist 3 in role 2's view.
    Exec("update ORDJOB set OJB_ME3_NO = 22 where OJB_NO = 1");
    Exec("update ORDJOB set OJB_ME3_NO = 21 where OJB_NO = 3");
    EXPECT_EQ(keys(BuildOslsRoleSql(DayFilter(), 2, QStringLiteral("ME3_NAME"))),
              QStringList({"3", "1"}));
    EXPECT_TRUE(OslsOrderOf(QStringLiteral("CalcCheck")).isEmpty());
    EXPECT_EQ(keys(BuildOslsRoleSql(DayFilter(), 1, QStringLiteral("PAT_NAME"))).first(),
              QStringLiteral("1"));

    // The summary of role 1 ignores "Сп3:", that of role 3 honours "Сп1:".
    TOslsFilter g = DayFilter();
    g.ByDoc[2] = true;
    g.DocNo[2] = 40;
    EXPECT_EQ(keys(BuildOslsSummarySql(g, 1), "PER_FULL_NAME"),
              QStringList({"Врачев", "Гусев", "Дьяконов"}));
    EXPECT_EQ(keys(BuildOslsSummarySql(g, 3), "PER_FULL_NAME"), QStringList({"Ежов"}));
    g.ByDoc[0] = true;
    g.DocNo[0] = 20;
    EXPECT_TRUE(keys(BuildOslsSummarySql(g, 3), "PER_FULL_NAME").isEmpty());
    EXPECT_EQ(keys(BuildOslsSummarySql(g, 1), "PER_FULL_NAME"), QStringList({"Врачев"}));
    Exec("update ORDJOB set OJB_DOC_PRK = 10 where OJB_NO = 5");
    TQuery q(Db());
    const TOslsSql s = BuildOslsSummarySql(DayFilter(), 1);
    PrepareStatement(q, s.Sql, s.Params);
    q.Open();
    ASSERT_TRUE(q.Locate(QStringLiteral("PER_NO"), 20));
    EXPECT_DOUBLE_EQ(q.FieldByName(QStringLiteral("SUM_JOB")).AsFloat(), 300);
    EXPECT_DOUBLE_EQ(q.FieldByName(QStringLiteral("SUM_PAY_KO")).AsFloat(), 10);
}

// The payroll's sums of a period read each line's course by its key to leave method 121 out (a
// correlated look-up in the plan), not by a join that hashes every course.
TEST_P(OslsTest, PeriodSumsLookTheHiddenCourseUpByKey)
{
    const bool sqlite = Db()->Engine() == TEngine::SQLite;
    const QString lookUp =
        sqlite ? QStringLiteral("CORRELATED SCALAR SUBQUERY") : QStringLiteral("SubPlan");
    for (const TOslsSql& sql :
         {BuildOslsSummarySql(DayFilter(), 1), BuildOslsStatementSql(DayFilter())}) {
        const QString plan = StatementPlan(Db(), sql.Sql, sql.Params);
        EXPECT_TRUE(plan.contains(lookUp)) << plan.toStdString();
    }
}

TEST_P(OslsTest, GeneralStatementAddsHourlyPay)
{
    const QDateTime d(Day, QTime(0, 0));
    Reception(20, d.addSecs(8 * 3600), d.addSecs(16 * 3600));              // 8 hours
    Reception(40, d.addSecs(9 * 3600), d.addSecs(13 * 3600));              // 4 hours
    Reception(40, d.addSecs(22 * 3600), d.addSecs(26 * 3600));             // ends the next day
    Reception(40, d.addSecs(-14 * 3600), d.addSecs(-12 * 3600));           // the day before
    Reception(21, d.addDays(1).addSecs(3600), d.addDays(1).addSecs(7200)); // the day after
    Exec("update ORDJOB set OJB_DOC_PRK = 10 where OJB_NO = 1");
    TOslsFilter f = DayFilter();
    f.PaidOnly = true; // not applied to the persons
    const QList<TOslsRow> rows = OslsGeneralStatement(Db(), f);
    QStringList names;
    for (const TOslsRow& r : rows)
        names << r.Name;
    EXPECT_EQ(names, QStringList({"Врачев", "Гусев", "Дьяконов", "Ежов"}));
    const TOslsRow& doc = rows[0];
    EXPECT_DOUBLE_EQ(doc.Hours, 8);
    EXPECT_DOUBLE_EQ(doc.HourPrc, 200); // the first staffing row
    EXPECT_DOUBLE_EQ(doc.SumRcps, 1600);
    // Paid only: course 500's line 1 does not count in the piece rates.
    EXPECT_EQ(doc.Pay[0], 0);
    f.PaidOnly = false;
    const QList<TOslsRow> all = OslsGeneralStatement(Db(), f);
    EXPECT_DOUBLE_EQ(all[0].Pay[0], 10);
    EXPECT_DOUBLE_EQ(all[0].Total, 1610);
    EXPECT_FALSE(all[3].InRole[0]);
    EXPECT_TRUE(all[3].InRole[2]);
    EXPECT_DOUBLE_EQ(all[3].Hours, 4);
    EXPECT_EQ(OslsStatementTexts(all).last(), QStringLiteral("Итого:  1610.00"));

    // Specialist 3 alone with working hours: in the hourly-only list too.
    const QList<TOslsRow> hourly = OslsHourlyOnly(Db(), f);
    ASSERT_EQ(hourly.size(), 1);
    EXPECT_EQ(hourly[0].Name, QStringLiteral("Ежов"));
    EXPECT_DOUBLE_EQ(hourly[0].Hours, 4);
    EXPECT_EQ(OslsHourlyTexts({}).value(2), QStringLiteral("Ср. р/час.:     0.00"));
    EXPECT_EQ(OslsHourlyTexts(hourly).value(1), QStringLiteral("Всего часов:     4.00"));
}

TEST_P(OslsTest, GeneralStatementAgreesWithTheSummariesUnderEveryFilter)
{
    // Fees in every role, and line 9 with a specialist 4.
    Exec("update ORDJOB set OJB_DOC_PRK = OJB_NO, OJB_MED_PRK = 2 * OJB_NO, OJB_ME3_PRK = 3, "
         "OJB_ME4_PRK = 4");
    Exec("update ORDJOB set OJB_ME4_NO = 22 where OJB_NO = 9");
    const auto filter = [](bool byDate, bool paid, int role, double doc, bool hidden) {
        TOslsFilter f = DayFilter();
        f.ByDate = byDate;
        f.PaidOnly = paid;
        if (role > 0) {
            f.ByDoc[role - 1] = true;
            f.DocNo[role - 1] = doc;
        }
        f.SeeHidden = hidden;
        return f;
    };
    const QStringList all{"Врачев", "Гусев", "Дьяконов", "Ежов"};
    struct TCase
    {
        const char* Name;
        TOslsFilter Filter;
        QStringList Persons;
    } cases[] = {
        {"the day", filter(true, false, 0, 0, false), all},
        {"paid only (not for the persons)", filter(true, true, 0, 0, false), all},
        {"specialist 3", filter(true, false, 3, 40, false), {"Дьяконов", "Ежов"}},
        {"specialist 1", filter(true, false, 1, 20, false), {"Врачев", "Гусев"}},
        {"specialist 2, paid only", filter(true, true, 2, 20, false), {"Врачев", "Гусев"}},
        {"specialist 4", filter(true, false, 4, 22, false), {"Гусев", "Дьяконов"}},
        {"with method 121", filter(true, false, 0, 0, true), all},
        {"no period", filter(false, false, 0, 0, false), all},
        {"nobody", filter(true, false, 1, 40, false), {}},
    };
    for (const TCase& c : cases) {
        const QList<TOslsRow> rows = OslsGeneralStatement(Db(), c.Filter);
        QStringList names;
        for (const TOslsRow& r : rows)
            names << r.Name;
        EXPECT_EQ(names, c.Persons) << c.Name;
        // Each role's piece rates are what the role's summary shows for the person.
        for (int role = 1; role <= 4; ++role) {
            TQuery q(Db());
            const TOslsSql s = BuildOslsSummarySql(c.Filter, role);
            PrepareStatement(q, s.Sql, s.Params);
            q.Open();
            for (const TOslsRow& r : rows) {
                const bool found = q.Locate(QStringLiteral("PER_NO"), r.PerNo);
                EXPECT_EQ(r.InRole[role - 1], found) << c.Name << ' ' << role << ' ' << r.PerNo;
                EXPECT_DOUBLE_EQ(r.Job[role - 1],
                                 found ? q.FieldByName(QStringLiteral("SUM_JOB_KO")).AsFloat() : 0)
                    << c.Name << ' ' << role << ' ' << r.PerNo;
                EXPECT_DOUBLE_EQ(r.Pay[role - 1],
                                 found ? q.FieldByName(QStringLiteral("SUM_PAY_KO")).AsFloat() : 0)
                    << c.Name << ' ' << role << ' ' << r.PerNo;
            }
        }
    }
    // Specialist 2 on paid courses only: line 3 of the unpaid course names both persons and
    // counts in no summary.
    const QList<TOslsRow> paid = OslsGeneralStatement(Db(), filter(true, true, 2, 20, false));
    ASSERT_EQ(paid.size(), 2);
    EXPECT_EQ(paid[0].InRole, (std::array<bool, 4>{}));
    EXPECT_EQ(paid[0].Total, 0);
}

KV_INSTANTIATE_ENGINES(OslsTest);
