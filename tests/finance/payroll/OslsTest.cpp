// The payroll: the allocation formulas on the fixture's lines, the bulk filling of empty prices,
// the role views and summaries with their filters, and the general statement with hourly pay.

#include "../services/OjbsFixture.h"
#include "core/db/DbLocks.h"
#include "core/db/OwnIndexes.h"
#include "core/db/SharedQueries.h"
#include "finance/payroll/OslsData.h"
#include "finance/payroll/OslsSql.h"
#include "finance/services/OjbsData.h"
#include "schema/ProgramIndexes.h"

#include <QScopeGuard>
#include <QSqlQuery>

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
    // The day's filter by date or not, of paid lines or not, with specialist `doc` in `role`
    // (1-4; 0: none), and payment method 121 seen or not.
    static TOslsFilter Filter(bool byDate, bool paid, int role, double doc, bool hidden)
    {
        TOslsFilter f = DayFilter();
        f.ByDate = byDate;
        f.PaidOnly = paid;
        if (role > 0) {
            f.ByDoc[role - 1] = true;
            f.DocNo[role - 1] = doc;
        }
        f.SeeHidden = hidden;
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

// The fill leaves the lines' table as fit to read as before it: its statistics tell the lines
// there are now (statistics taken before lines were added would not), and on SQLite the
// write-ahead log that the rewritten pages went to is emptied into the file (every read would
// look through it). On PostgreSQL the table is not vacuumed by the fill: a vacuum of the whole
// table would hold its upkeep lock for long, and what waits for that lock holds up the writes of
// every workstation. A run stopped after a batch leaves it so too.
TEST_P(OslsTest, BulkFillLeavesTheLinesAnalysed)
{
    const bool sqlite = Db()->Engine() == TEngine::SQLite;
    const auto counted = [sqlite] {
        // SQLite's statistics of an index begin with the rows it holds.
        return Count(sqlite ? "select MAX(cast(stat as integer)) from sqlite_stat1 where "
                              "upper(tbl) = 'ORDJOB'"
                            : "select cast(reltuples as integer) from pg_class where oid = "
                              "'ORDJOB'::regclass");
    };
    const auto addLines = [](int from, int n) {
        for (int i = 0; i < n; ++i)
            Exec("insert into ORDJOB (OJB_NO, OJB_JOB_NO, OJB_TRF_NO, OJB_JOB_CUR_NO, "
                 "OJB_DOC_PRC) values (:N, 1, 1, 100, 0)",
                 {{QStringLiteral("N"), from + i}});
    };
    const auto vacuums = [sqlite] {
        return sqlite ? 0
                      : Count("select vacuum_count from pg_stat_user_tables where relid = "
                              "'ORDJOB'::regclass");
    };
    Exec("analyze ORDJOB");
    addLines(1000, 40);
    const int lines = Count("select COUNT(*) from ORDJOB");
    const int vacuumed = vacuums();
    ASSERT_NE(counted(), lines);
    EXPECT_TRUE(FillEmptyPrices());
    EXPECT_EQ(counted(), lines);
    if (!sqlite) {
        EXPECT_EQ(vacuums(), vacuumed);
    } else {
        // A passive checkpoint's second column: the pages in the log.
        QSqlQuery log(Db()->Handle());
        ASSERT_TRUE(log.exec(QStringLiteral("PRAGMA wal_checkpoint(PASSIVE)")) && log.next());
        EXPECT_EQ(log.value(1).toInt(), 0);
    }

    addLines(60000, 30);
    EXPECT_FALSE(FillEmptyPrices([](qint64 done, qint64) { return done == 0; }));
    EXPECT_EQ(counted(), lines + 30);
}

// Another workstation opens the services register or the payroll while the lines' upkeep (an
// analysis or a vacuum of ORDJOB, here its lock held by another session) runs: the indexes there
// are found in the catalogue without asking for the table's lock, so the opening waits for
// nothing, and the lines stay writable. Asking for that lock, the opening would wait for the
// upkeep, and every write of the lines would queue behind it. An embedded file has one program,
// whose own upkeep is over before it opens anything: there the indexes are found all the same.
TEST_P(OslsTest, OpeningTheRegisterWaitsForNoUpkeepOfTheLines)
{
    ASSERT_TRUE(AddProgramIndexes(*Db()).isEmpty());
    std::unique_ptr<TDatabase> upkeep;
    if (Db()->Engine() == TEngine::PostgreSQL) {
        upkeep = TestDb().OpenSecond(QStringLiteral("upkeep"));
        upkeep->StartTransaction();
        upkeep->Exec(QStringLiteral("lock table ORDJOB in share update exclusive mode"));
    }
    const int timeout = LockTimeout(*Db());
    SetLockTimeout(*Db(), 200);
    const auto restore = qScopeGuard([&] {
        if (upkeep)
            upkeep->Rollback();
        SetLockTimeout(*Db(), timeout);
    });
    // The next login's connection asks the database again.
    ForgetOwnIndexes(*Db());
    EXPECT_TRUE(ServiceDateIndexPresent());
    EXPECT_FALSE(Db()->InTransaction());
    Exec("update ORDJOB set OJB_CHECK = 1 where OJB_NO = 1");
    EXPECT_EQ(Count("select OJB_CHECK from ORDJOB where OJB_NO = 1"), 1);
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

namespace {

// Every column of every row of a statement, in its order; numbers to six decimals (an engine
// sums in its own order).
QStringList Rows(TDatabase* db, const TOslsSql& sql)
{
    TQuery q(db);
    PrepareStatement(q, sql.Sql, sql.Params);
    QStringList rows;
    for (q.Open(); !q.Eof(); q.Next()) {
        QStringList row;
        for (int i = 0; i < q.FieldCount(); ++i) {
            const TField& f = q.Fields(i);
            bool number = false;
            const double v = f.Value().toDouble(&number);
            row << f.FieldName().toUpper() + u'=' +
                       (f.IsNull() ? QStringLiteral("null")
                        : number   ? QString::number(std::round(v * 1e6) / 1e6, 'f', 6)
                                   : f.AsString());
        }
        rows << row.join(u' ');
    }
    return rows;
}

// The specialist filters of roles first..last.
QString DocConditions(const TOslsFilter& f, int first, int last, QVariantMap& params)
{
    QString w;
    for (int role = first; role <= last; ++role)
        if (f.ByDoc[role - 1] && f.DocNo[role - 1] != 0) {
            w += QStringLiteral(" and (OJB_%1_NO = :Doc%2)").arg(OslsRoleCode(role)).arg(role);
            params.insert(QStringLiteral("Doc%1").arg(role), f.DocNo[role - 1]);
        }
    return w;
}

// The conditions the plain statements share: the specialist filters of roles first..last, the
// period, and the lines of method 121 left out by a correlated test.
QString PlainConditions(const TOslsFilter& f, int first, int last, QVariantMap& params)
{
    QString w = DocConditions(f, first, last, params);
    if (f.ByDate) {
        w += QStringLiteral(" and (OJB_DATE >= :DateFrom) and (OJB_DATE < :DateTo)");
        params.insert(QStringLiteral("DateFrom"), QDateTime(f.From, QTime(0, 0)));
        params.insert(QStringLiteral("DateTo"), QDateTime(f.To.addDays(1), QTime(0, 0)));
    }
    if (!f.SeeHidden)
        w += QStringLiteral(" and not exists (select 1 from ORDERS H where (H.ORD_NO = "
                            "OJB_ORD_NO) and (H.ORD_PMT_NO = 121))");
    return w;
}

// A role's summary as the payroll describes it: the person, the line and the service joined,
// the course too for the paid-only filter.
TOslsSql PlainSummary(const TOslsFilter& f, int role)
{
    const QString c = OslsRoleCode(role);
    TOslsSql s;
    s.Sql = QStringLiteral(
                "select PER_NO, PER_FULL_NAME, SUM(OJB_JOB_PRC*OJB_JOB_QNT*OJB_CUR_RATE) as "
                "SUM_JOB, SUM(OJB_JOB_PRC*OJB_JOB_QNT*OJB_JOB_KO*OJB_CUR_RATE) as SUM_JOB_KO, "
                "SUM(JOB_UET) as SUM_UET, SUM(OJB_%1_PRC*OJB_JOB_QNT*OJB_CUR_RATE) as SUM_PAY, "
                "SUM(OJB_%1_PRK*OJB_JOB_QNT*OJB_CUR_RATE) as SUM_PAY_KO, SUM(OJB_JOB_QNT) as "
                "SUM_QNT from PERSONS, ORDJOB, JOBS%2 where (OJB_%1_NO = PER_NO) and (OJB_%1_NO "
                "<> 0) and (OJB_JOB_NO = JOB_NO)%3")
                .arg(c, f.PaidOnly ? QStringLiteral(", ORDERS") : QString(),
                     f.PaidOnly ? QStringLiteral(" and (OJB_ORD_NO = ORD_NO) and (ORD_PAID is "
                                                 "not null)")
                                : QString()) +
            PlainConditions(f, 1, role <= 2 ? 2 : 4, s.Params) +
            QStringLiteral(" group by PER_NO, PER_FULL_NAME order by PER_FULL_NAME, PER_NO");
    return s;
}

// The general statement's piece rates, role by role over each line: the persons each role's
// lines name under the filters of specialists 1 and 2, with the sums of the lines that count in
// the role's summary and the lines that name them in the statement.
TOslsSql PlainStatement(const TOslsFilter& f)
{
    TOslsSql s;
    const QString named = QStringLiteral("(1 = 1)") + DocConditions(f, 3, 4, s.Params);
    QStringList roles;
    for (int role = 1; role <= 4; ++role) {
        const QString c = OslsRoleCode(role);
        QString counts = role <= 2 ? QStringLiteral("(1 = 1)") : named;
        if (f.PaidOnly)
            counts += QStringLiteral(" and (ORD_PAID is not null)");
        roles << QStringLiteral(
                     "select %1 as ROLE_NO, PER_NO, PER_FULL_NAME, SUM(case when %2 then "
                     "OJB_JOB_PRC*OJB_JOB_QNT*OJB_JOB_KO*OJB_CUR_RATE end) as SUM_JOB_KO, "
                     "SUM(case when %2 then OJB_%3_PRK*OJB_JOB_QNT*OJB_CUR_RATE end) as "
                     "SUM_PAY_KO, COUNT(case when %2 then 1 end) as IN_ROLE, COUNT(case when %4 "
                     "then 1 end) as IN_LIST from ORDJOB join PERSONS on (OJB_%3_NO = PER_NO) "
                     "join JOBS on (OJB_JOB_NO = JOB_NO) left join ORDERS on (OJB_ORD_NO = "
                     "ORD_NO) where (OJB_%3_NO <> 0)")
                         .arg(QString::number(role), counts, c, named) +
                     PlainConditions(f, 1, 2, s.Params) +
                     QStringLiteral(" group by PER_NO, PER_FULL_NAME");
    }
    s.Sql = roles.join(QStringLiteral(" union all ")) +
            QStringLiteral(" order by PER_FULL_NAME, PER_NO, ROLE_NO");
    return s;
}

} // namespace

// The role summaries and the general statement's piece rates of a period look each line's
// course up by key; under every filter they give the rows of the plain statements, which join the
// lines' persons, services and courses and test each line for method 121. Lines of no course, of
// a course that is gone or of no method count; lines of method 121, of a service or a person that
// is gone, do not.
TEST_P(OslsTest, PeriodSumsGiveThePlainStatementsRows)
{
    Exec("update ORDJOB set OJB_DOC_PRK = OJB_NO, OJB_MED_PRK = 2 * OJB_NO, OJB_ME3_PRK = 3, "
         "OJB_ME4_PRK = 4, OJB_DOC_PRC = 1, OJB_MED_PRC = 2");
    Exec("insert into ORDERS (ORD_NO, ORD_PAT_NO, ORD_PMT_NO, ORD_PAID) values (503, 31, null, "
         ":P)",
         {{QStringLiteral("P"), QDateTime(Day, QTime(19, 0))}});
    // no, ord, pat, doc, med, job, qnt, prc, ko, cur, rate, day offset, hour, dia
    Line(11, 999, 30, 22, 20, 1, 2, 60, 1, 100, 1, 0, 16, 0);   // a course that is gone
    Line(12, 503, 31, 21, 22, 2, 1, 70, 0.8, 100, 1, 0, 17, 0); // a course of no method
    Line(13, 503, 31, 20, 0, 99, 1, 80, 1, 100, 1, 0, 18, 0);   // a service that is gone
    Line(14, 500, 30, 77, 20, 1, 1, 90, 1, 100, 1, 0, 19, 0);   // a person who is gone
    Exec("update ORDJOB set OJB_ME4_NO = 20, OJB_ME4_PRK = 5 where OJB_NO in (12, 6)");
    Exec("update ORDJOB set OJB_ME3_NO = 22, OJB_ME3_PRK = 6 where OJB_NO = 7");
    Exec("update ORDJOB set OJB_DOC_PRK = OJB_NO, OJB_MED_PRK = 2 * OJB_NO, OJB_DOC_PRC = 1, "
         "OJB_MED_PRC = 2 where OJB_NO > 10");
    const auto filter = &OslsTest::Filter;
    const struct
    {
        const char* Name;
        TOslsFilter Filter;
    } cases[] = {
        {"the day", filter(true, false, 0, 0, false)},
        {"paid only", filter(true, true, 0, 0, false)},
        {"with method 121", filter(true, false, 0, 0, true)},
        {"specialist 1", filter(true, false, 1, 20, false)},
        {"specialist 2, paid only", filter(true, true, 2, 22, false)},
        {"specialist 3", filter(true, false, 3, 22, false)},
        {"specialist 4, with method 121", filter(true, false, 4, 20, true)},
        {"no period", filter(false, false, 0, 0, false)},
    };
    const bool sqlite = Db()->Engine() == TEngine::SQLite;
    ASSERT_TRUE(AddProgramIndexes(*Db()).isEmpty());
    for (const auto& c : cases)
        for (const TEngine engine : {TEngine::SQLite, TEngine::PostgreSQL})
            for (const bool dateIndex : {false, true}) {
                if (engine == TEngine::PostgreSQL && sqlite)
                    continue; // a lateral join: PostgreSQL's
                if (dateIndex && (engine != TEngine::SQLite || !sqlite))
                    continue; // an index named to SQLite
                SCOPED_TRACE(c.Name);
                SCOPED_TRACE(int(engine));
                SCOPED_TRACE(dateIndex);
                TOslsFilter f = c.Filter;
                f.Engine = engine;
                f.DateIndex = dateIndex;
                for (int role = 1; role <= 4; ++role) {
                    SCOPED_TRACE(role);
                    const QStringList plain = Rows(Db(), PlainSummary(f, role));
                    EXPECT_EQ(Rows(Db(), BuildOslsSummarySql(f, role)), plain);
                }
                EXPECT_EQ(Rows(Db(), BuildOslsStatementSql(f)), Rows(Db(), PlainStatement(f)));
            }
    // The day's lines that count for specialist 20 in role 1: 1, 2 (two of it) and 5, each fee
    // its line's key (13 is of a service that is gone).
    const QStringList day = Rows(Db(), PlainSummary(filter(true, false, 0, 0, false), 1));
    ASSERT_FALSE(day.isEmpty());
    EXPECT_TRUE(day[0].startsWith(QStringLiteral("PER_NO=20.000000 PER_FULL_NAME=Врачев")))
        << day[0].toStdString();
    EXPECT_TRUE(day[0].contains(QStringLiteral("SUM_PAY_KO=10.000000"))) << day[0].toStdString();
}

// The payroll's sums of a period read the period's lines first and each line's course by its key
// (on SQLite a look-up of its key after the line, on PostgreSQL a lateral look-up by the key),
// neither a count subquery run for every line nor a join that hashes every course.
TEST_P(OslsTest, PeriodSumsLookTheHiddenCourseUpByKey)
{
    const bool sqlite = Db()->Engine() == TEngine::SQLite;
    TOslsFilter f = DayFilter();
    f.Engine = Db()->Engine();
    if (sqlite) {
        ASSERT_TRUE(AddProgramIndexes(*Db()).isEmpty());
    }
    f.DateIndex = sqlite && ServiceDateIndexPresent();
    if (sqlite) {
        // The statistics of a large clinic's lines (5,000,000 of 80 specialists, 137 a moment),
        // under which SQLite would skip along the specialists' index.
        Exec("analyze ORDJOB");
        Exec("delete from sqlite_stat1");
        Exec("insert into sqlite_stat1 (tbl, idx, stat) values ('ORDJOB', 'IND_OJB_DOC_DATE', "
             "'5000000 62500 4'), ('ORDJOB', 'IND_OJB_DATE', '5000000 137'), ('ORDJOB', "
             "'IND_OJB_ORD_NO', '5000000 5'), ('ORDJOB', 'IND_OJB_JOB_NO', '5000000 1667'), "
             "('ORDJOB', 'IND_OJB_PAT_NO', '5000000 20')");
        Exec("analyze sqlite_schema");
        f.DateIndex = false;
        const TOslsSql skipping = BuildOslsStatementSql(f);
        const QString plan = StatementPlan(Db(), skipping.Sql, skipping.Params);
        EXPECT_TRUE(plan.contains(QStringLiteral("IND_OJB_DOC_DATE"))) << plan.toStdString();
        f.DateIndex = ServiceDateIndexPresent();
    }
    for (const TOslsSql& sql : {BuildOslsSummarySql(f, 1), BuildOslsStatementSql(f)}) {
        const QString plan = StatementPlan(Db(), sql.Sql, sql.Params);
        // SQLite reads the period's lines along the date index, not skipping along the
        // specialists' one.
        if (sqlite) {
            EXPECT_TRUE(plan.contains(QStringLiteral("ORDJOB USING INDEX IND_OJB_DATE ")))
                << plan.toStdString();
        }
        EXPECT_FALSE(plan.contains(QStringLiteral("CORRELATED SCALAR SUBQUERY")))
            << plan.toStdString();
        if (sqlite) {
            EXPECT_TRUE(plan.contains(QStringLiteral("SEARCH H USING INTEGER PRIMARY KEY")))
                << plan.toStdString();
            EXPECT_LT(plan.indexOf(QStringLiteral(" ORDJOB")), plan.indexOf(QStringLiteral(" H ")))
                << plan.toStdString();
        } else {
            // The line's course key is the look-up's parameter.
            EXPECT_TRUE(plan.contains(QStringLiteral("(ord_no = $"))) << plan.toStdString();
            EXPECT_FALSE(plan.contains(QStringLiteral("Anti Join"))) << plan.toStdString();
        }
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
    const auto filter = &OslsTest::Filter;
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
