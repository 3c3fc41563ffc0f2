// Bulk tools of the price list on both engines.

#include "catalogue/pricelist/JobsTools.h"
#include "JobsFixture.h"

#include "core/db/DbError.h"
#include "core/lib/Messages.h"

#include <functional>

namespace {

// Runs the bulk operations on codes, prices and headers against a database and compares the stored
// rows before and after. Codes and Prices turn rows into short strings, so that a whole result is
// checked in one comparison. Besides the intended change, the tests look at neighbours that must
// stay as they were: other tariffs, unselected items, and prices after a failed run. Steps within
// a test build on each other, so their order matters.
class JobsToolsTest : public TJobsTest
{
protected:
    // Reads one item at a time to keep the order of the given list, which an SQL set would not
    // promise. A null code and an empty one look alike here.
    QStringList Codes(const QList<qint64>& jobs)
    {
        QStringList out;
        for (const qint64 j : jobs)
            out << SelectStr(QStringLiteral("select JOB_DENOTE from JOBS where JOB_NO = :J"),
                             {{QStringLiteral("J"), j}});
        return out;
    }
    // "tariff:cost/doc/med" of an item's prices, by tariff.
    QStringList Prices(qint64 job)
    {
        // Sorting by tariff is what lets the tests use first() for tariff 1 and last() for tariff
        // 2. Numbers print without trailing zeros, so 150 appears as "150" and 7.5 as "7.5".
        TQuery q(Db());
        q.SetSql(QStringLiteral("select JPR_TRF_NO, JPR_COST, JPR_COST_DOC, JPR_COST_MED from "
                                "JOBPRICES where JPR_JOB_NO = :J order by JPR_TRF_NO"));
        q.SetParam(QStringLiteral("J"), job);
        QStringList out;
        for (q.Open(); !q.Eof(); q.Next())
            out << QStringLiteral("%1:%2/%3/%4")
                       .arg(q.Fields(0).AsInteger())
                       .arg(q.Fields(1).AsFloat())
                       .arg(q.Fields(2).AsFloat())
                       .arg(q.Fields(3).AsFloat());
        return out;
    }
};

TEST_P(JobsToolsTest, CodesOfAGroup)
{
    QList<qint64> jobs;
    // Twelve items take the index past 9, where the numbering needs its second digit.
    for (int i = 0; i < 12; ++i)
        jobs << AddJob(QStringLiteral("old"), QStringLiteral("Услуга %1").arg(i));
    const qint64 header = AddJob(QStringLiteral("x"), QStringLiteral("=== Р ==="), JobKind::Header);

    // The code is the group's prefix plus index × step in at least two digits: 0, 10 and 20 give
    // 0100, 0110 and 0120.
    RecodeJobs(*Db(), jobs.mid(0, 3), QStringLiteral("01"), 10);
    EXPECT_EQ(Codes(jobs.mid(0, 3)), (QStringList{QStringLiteral("0100"), QStringLiteral("0110"),
                                                  QStringLiteral("0120")}));
    RecodeJobs(*Db(), jobs, QStringLiteral("7"), 1);
    const QStringList codes = Codes(jobs);
    EXPECT_EQ(codes.first(), QStringLiteral("700"));
    EXPECT_EQ(codes[9], QStringLiteral("709"));
    EXPECT_EQ(codes[10], QStringLiteral("710"));
    EXPECT_EQ(codes.last(), QStringLiteral("711"));

    // An empty fill could never lengthen a code, so it is refused with a text; an empty result
    // means success.
    EXPECT_EQ(AlignJobCodes(*Db(), jobs.mid(0, 1), 6, QString(), 3),
              QStringLiteral("Укажите символ, которым дополняются коды."));
    // Zeros go in before the second character until the length is 5: 701 becomes 7001 and then
    // 70001.
    EXPECT_EQ(AlignJobCodes(*Db(), jobs.mid(0, 2), 5, QStringLiteral("0"), 2), QString());
    EXPECT_EQ(Codes(jobs.mid(0, 2)),
              (QStringList{QStringLiteral("70000"), QStringLiteral("70001")}));
    EXPECT_EQ(AlignJobCodes(*Db(), jobs.mid(0, 1), 4, QStringLiteral("9"), 1), QString());
    EXPECT_EQ(Codes(jobs.mid(0, 1)), QStringList{QStringLiteral("70000")}); // long enough

    ClearJobCodes(*Db(), {jobs[0], header});
    // Clearing depends on the kind of item: a service loses its code, while a header gets "0".
    EXPECT_EQ(Codes({jobs[0], header}), (QStringList{QString(), QStringLiteral("0")}));
    // Tells null from an empty string, which the comparison above cannot do.
    EXPECT_EQ(Count("select COUNT(*) from JOBS where JOB_DENOTE is null"), 1);
}

TEST_P(JobsToolsTest, ValidUntilAndRounding)
{
    const qint64 a = AddJob(QStringLiteral("1"), QStringLiteral("A"), JobKind::Service,
                            {{1, 100.5, 100}, {2, 99.4, 100}});
    // Halves and a value just below a half: 10.5 must give 11, where rounding to even would give
    // 10, and 2.49 must give 2.
    Exec("update JOBPRICES set JPR_COST_DOC = 10.5, JPR_COST_MED = 2.49");
    // The last argument is the tariff, so the prices of tariff 1 keep their fractions until the
    // second call.
    RoundJobPrices(*Db(), {a}, 2);
    EXPECT_EQ(Prices(a),
              (QStringList{QStringLiteral("1:100.5/10.5/2.49"), QStringLiteral("2:99/11/2")}));
    RoundJobPrices(*Db(), {a}, 1);
    EXPECT_EQ(Prices(a).first(), QStringLiteral("1:101/11/2")); // halves away from zero

    SetJobsValidUntil(*Db(), {a}, QDate(2026, 5, 31));
    TQuery q(Db());
    q.SetSql(QStringLiteral("select JOB_VALID from JOBS"));
    q.Open();
    // The date is stored as midnight at the start of the day, without a time of day.
    EXPECT_EQ(q.Fields(0).AsDateTime(), QDateTime(QDate(2026, 5, 31), QTime(0, 0)));
}

TEST_P(JobsToolsTest, HeaderFromAGroup)
{
    const qint64 group = InsertJobGroup(*Db(), 0, QStringLiteral("05"), QStringLiteral("Гигиена"));
    const qint64 job = HeaderFromGroup(*Db(), group, 2, 100);
    // Zero means that no header was made; the queries below need a real number, so the test stops
    // here in that case.
    ASSERT_NE(job, 0);
    const QVariantMap p{{QStringLiteral("J"), job}};
    // The header's code is the group's code with a 0 in front, 05 becoming 005.
    EXPECT_EQ(Str("select JOB_DENOTE from JOBS where JOB_NO = :J", p), QStringLiteral("005"));
    EXPECT_EQ(Str("select JOB_TYPE from JOBS where JOB_NO = :J", p), QStringLiteral("З"));
    EXPECT_EQ(Str("select JOB_NAME from JOBS where JOB_NO = :J", p),
              QStringLiteral("===   ГИГИЕНА ==="));
    EXPECT_EQ(Str("select JOB_NAME_SHORT from JOBS where JOB_NO = :J", p),
              QStringLiteral("=== Гигиена ==="));
    // The header gets a zero price in the requested tariff and in no other.
    EXPECT_EQ(Prices(job), QStringList{QStringLiteral("2:0/0/0")});
    // The new header is also linked to the group it was made from.
    EXPECT_EQ(Count("select JIL_JLI_NO from JOBLIS where JIL_JOB_NO = :J", p), group);
    EXPECT_EQ(HeaderFromGroup(*Db(), JliUpRowNo, 2, 100), 0); // not from "[..]"
}

TEST_P(JobsToolsTest, PricesOfWholeTariffs)
{
    const qint64 a = AddJob(QStringLiteral("1"), QStringLiteral("A"), JobKind::Service,
                            {{1, 100, 100}, {2, 1, 100}});
    const qint64 b = AddJob(QStringLiteral("2"), QStringLiteral("B"), JobKind::Service,
                            {{2, 555, 101}}); // no price in tariff 1
    Exec("update JOBPRICES set JPR_COST_DOC = 20, JPR_COST_MED = 5 where JPR_TRF_NO = 1");

    EXPECT_EQ(
        CreateTariffPrices(*Db(), 1, 1, 1.5),
        QStringLiteral("Тариф 1 и Тариф 2 совпадают. Укажите тариф 2, отличный от Тарифа 1."));
    // Two unset tariffs count as equal and get the same refusal.
    EXPECT_EQ(CreateTariffPrices(*Db(), 0, 0, 1.5), CreateTariffPrices(*Db(), 1, 1, 1.5));
    // Starting at -1 shows whether the call really fills both counters.
    int written = -1, replaced = -1;
    EXPECT_EQ(CreateTariffPrices(*Db(), 1, 2, 1.5, &written, &replaced), QString());
    // Cost and both accruals are multiplied alike: 100/20/5 × 1.5 = 150/30/7.5, in place of the
    // old price of 1.
    EXPECT_EQ(Prices(a),
              (QStringList{QStringLiteral("1:100/20/5"), QStringLiteral("2:150/30/7.5")}));
    // An item without a tariff-1 price keeps its tariff-2 price.
    EXPECT_EQ(Prices(b), QStringList{QStringLiteral("2:555/0/0")});
    EXPECT_EQ(written, 1);
    EXPECT_EQ(replaced, 1);
    // Again: the one price written replaces the one made before.
    EXPECT_EQ(CreateTariffPrices(*Db(), 1, 2, 2, &written, &replaced), QString());
    // Computed from tariff 1 again, 100 × 2 = 200; working from the previous result would have
    // given 300.
    EXPECT_EQ(Prices(a).last(), QStringLiteral("2:200/40/10"));
    EXPECT_EQ(Count("select COUNT(*) from JOBPRICES where JPR_TRF_NO = 2"), 2);
    EXPECT_EQ(replaced, 1);

    // Prices that cannot be deleted say so by message 1308, with the database's reason; the
    // run stops there with every price as it was.
    if (Db()->Engine() == TEngine::SQLite) {
        // Each engine needs its own trigger syntax, but both fail with the same text, so the
        // checks below serve both. In PL/pgSQL the function has to exist before the trigger that
        // calls it.
        Exec("CREATE TRIGGER KV_KEEP_PRICES BEFORE DELETE ON JOBPRICES BEGIN "
             "SELECT RAISE(ABORT, 'цены заблокированы'); END");
    } else {
        Exec("CREATE OR REPLACE FUNCTION kv_keep_prices() RETURNS trigger AS $$ BEGIN RAISE "
             "EXCEPTION 'цены заблокированы'; END $$ LANGUAGE plpgsql");
        Exec("CREATE TRIGGER KV_KEEP_PRICES BEFORE DELETE ON JOBPRICES FOR EACH ROW EXECUTE "
             "FUNCTION kv_keep_prices()");
    }
    const QStringList before = Prices(a);
    // Creating prices is included because it deletes the old ones first and so meets the same
    // trigger.
    for (const auto& run : std::initializer_list<std::function<void()>>{
             [this] { DeleteTariffPrices(*Db(), 2); },
             [this] { CreateTariffPrices(*Db(), 1, 2, 2); }}) {
        try {
            run();
            ADD_FAILURE() << "no refusal";
        } catch (const EDatabaseError& e) {
            EXPECT_TRUE(e.Message.startsWith(GetMes(1308) + u'\n')) << e.Message.toStdString();
            EXPECT_TRUE(e.Message.contains(QStringLiteral("цены заблокированы")));
        }
        EXPECT_EQ(Prices(a), before);
        // The failed run must have closed its transaction; one left open would spill into the
        // following steps.
        EXPECT_FALSE(Db()->InTransaction());
    }
    EXPECT_EQ(GetMes(1308), QStringLiteral("Не удалось удалить цены."));
    // PostgreSQL requires the table name when dropping a trigger. It has to go before the real
    // deletion below.
    Exec(Db()->Engine() == TEngine::SQLite ? "DROP TRIGGER KV_KEEP_PRICES"
                                           : "DROP TRIGGER KV_KEEP_PRICES ON JOBPRICES");

    DeleteTariffPrices(*Db(), 2);
    EXPECT_EQ(Count("select COUNT(*) from JOBPRICES where JPR_TRF_NO = 2"), 0);
    // What remains is the tariff-1 price of the first item, the source of the copies.
    EXPECT_EQ(Count("select COUNT(*) from JOBPRICES"), 1);
}

TEST_P(JobsToolsTest, PricesOfSelectedItems)
{
    const qint64 a =
        AddJob(QStringLiteral("1"), QStringLiteral("A"), JobKind::Service, {{1, 100, 100}});
    const qint64 b = AddJob(QStringLiteral("2"), QStringLiteral("B"), JobKind::Service,
                            {{1, 200, 100}, {2, 7, 100}});
    const qint64 c =
        AddJob(QStringLiteral("3"), QStringLiteral("C"), JobKind::Service, {{1, 300, 100}});
    // Create: b keeps its own tariff-2 price; c is not selected.
    EXPECT_EQ(CreateSelectedPrices(*Db(), {a, b}, 1, 2, 2.0), 1);
    // The missing tariff-2 price is made from tariff 1: 100 × 2.0 = 200.
    EXPECT_EQ(Prices(a), (QStringList{QStringLiteral("1:100/0/0"), QStringLiteral("2:200/0/0")}));
    EXPECT_EQ(Prices(b).last(), QStringLiteral("2:7/0/0"));
    EXPECT_EQ(Prices(c).size(), 1);

    // Update: exactly the rows given.
    Exec("update JOBPRICES set JPR_COST_DOC = 10, JPR_COST_MED = 4");
    // UpdateSelectedPrices takes numbers of price rows, not of items, so the row for one item and
    // one tariff is looked up first.
    const qint64 row = SelectInt(
        QStringLiteral("select JPR_NO from JOBPRICES where JPR_JOB_NO = :J and JPR_TRF_NO = 1"),
        {{QStringLiteral("J"), b}});
    // Cost, doctor's and assistant's parts each have their own factor: 200 × 1.1 = 220, 10 × 2 =
    // 20, 4 × 1 = 4.
    UpdateSelectedPrices(*Db(), {row}, 1.1, 2, 1);
    EXPECT_EQ(Prices(b).first(), QStringLiteral("1:220/20/4"));
    EXPECT_EQ(Prices(a).first(), QStringLiteral("1:100/10/4"));

    // Delete: the chosen tariff of the selected items only.
    EXPECT_EQ(DeleteSelectedPrices(*Db(), {a, b}, 2), 2);
    EXPECT_EQ(Count("select COUNT(*) from JOBPRICES where JPR_TRF_NO = 2"), 0);
    // The three tariff-1 prices survive, including that of the item that was never selected.
    EXPECT_EQ(Count("select COUNT(*) from JOBPRICES"), 3);
}

// Without this line the tests above would be defined but not run on any engine.
KV_INSTANTIATE_ENGINES(JobsToolsTest);

} // namespace
