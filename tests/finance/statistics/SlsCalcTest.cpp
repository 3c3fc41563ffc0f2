// The weekly statistics calculation: a hand-computed week, the per-row statements as reference on
// a generated month, the boxes, a stop between weeks and the period helpers.

#include "finance/statistics/SlsCalc.h"
#include "TestSql.h"
#include "core/db/Query.h"
#include "core/lib/Messages.h"

#include <QRandomGenerator>

#include <array>

namespace {

// The order is shared by TRow::Marks, the conditions in Reference and the expected lists in the
// tests. Moving one name means moving all of them. Index 8 is SLS_PLE, the divisor of the ratings,
// and index 10 is SLS_VIS.
const char* const Marks[] = {"SLS_POB", "SLS_POR", "SLS_TOB", "SLS_PZA", "SLS_TZA", "SLS_PKO",
                             "SLS_PKR", "SLS_TKO", "SLS_PLE", "SLS_TLE", "SLS_VIS"};

QDateTime At(int month, int day, int hour = 10)
{
    return QDateTime(QDate(2026, month, day), QTime(hour, 0));
}

// A week starting on Sunday 1 March 2026.
const QDate Week1(2026, 3, 1);

} // namespace

class SlsCalcTest : public TSqlDbTest
{
protected:
    void SetUp() override
    {
        TSqlDbTest::SetUp();
        ASSERT_NO_FATAL_FAILURE(CreateTables({"VISITS", "PATSALDO", "PERSONS", "USERS", "SALSTA"}));
    }

    // The stat flag makes a person a specialist of the statistics, and star together with a USERS
    // row makes a registrar. The last arguments matter for clients: the registration date picks
    // the week, regNo the person credited with it, and pmt whether pass 0 counts it.
    static void Person(qint64 no, const char* staff, int stat, int star, const char* client = "",
                       const QDateTime& reg = {}, qint64 regNo = 0, int pmt = 1)
    {
        Exec("insert into PERSONS (PER_NO, PER_FULL_NAME, PER_STAFF, PER_INCL_STAT, PER_INCL_STAR,"
             " PER_CLIENT, PER_REG_DATE, PER_REG_NO, PER_PMT_NO) values (:N, :F, :S, :T, :R, :C,"
             " :D, :G, :P)",
             {{"N", no},
              {"F", QStringLiteral("Лицо %1").arg(no)},
              {"S", QString::fromUtf8(staff)},
              {"T", stat},
              {"R", star},
              {"C", QString::fromUtf8(client)},
              {"D", reg},
              {"G", regNo},
              {"P", pmt}});
    }
    // The last four codes are what the marks are counted from. Some marks ask for one exact code
    // and others for a code up to a limit, so a lower code can count in the second kind alone.
    static void Visit(qint64 no, const QDateTime& at, qint64 pat, qint64 doc, qint64 ope, int pmt,
                      int obr, int zap, int kon, int ord)
    {
        Exec("insert into VISITS (VIS_NO, VIS_DATE_PS, VIS_PAT_NO, VIS_DOC_NO, VIS_OPE_NO,"
             " VIS_PMT_NO, VIS_OBR, VIS_ZAP, VIS_KON, VIS_ORD) values (:N, :D, :P, :C, :O, :M,"
             " :B, :Z, :K, :R)",
             {{"N", no},
              {"D", at},
              {"P", pat},
              {"C", doc},
              {"O", ope},
              {"M", pmt},
              {"B", obr},
              {"Z", zap},
              {"K", kon},
              {"R", ord}});
    }
    // Both currency rates are 1, so roubles equal the amount given and dollars are that amount
    // divided by usd: 900 at 90 is 10.
    static void Payment(qint64 no, const QDateTime& at, double kre, double deb, double usd,
                        qint64 doc, int pmt)
    {
        Exec("insert into PATSALDO (PSA_NO, PSA_DATE, PSA_SUM_KRE, PSA_CUR_RATE_KRE, PSA_SUM_DEB,"
             " PSA_CUR_RATE_DEB, PSA_USD_RATE, PSA_DOC_NO, PSA_PMT_NO) values (:N, :D, :K, 1, :B,"
             " 1, :U, :C, :M)",
             {{"N", no}, {"D", at}, {"K", kre}, {"B", deb}, {"U", usd}, {"C", doc}, {"M", pmt}});
    }

    // Specialists 20, 21, 23 in the statistics, 22 not; registrar 40 (a user), person 41 included
    // but no user, and a user without a person (0, which a person row 0 must not bring in).
    void HandFixture()
    {
        Person(20, "Персонал", 1, 0);
        Person(21, "Персонал", 1, 0);
        Person(22, "Персонал", 0, 0);
        Person(23, "Персонал", 1, 0);
        Person(40, "", 0, 1);
        Person(41, "", 0, 1);
        Person(0, "", 0, 1);
        // Users 1 and 3 point to the same person 40, who must still get one set of registrar rows
        // and not two.
        Exec("insert into USERS (USE_NO, USE_PER_NO, USE_NAME) values (1, 40, 'A'), (2, 0, 'B'),"
             " (3, 40, 'C')");
        Person(100, "", 0, 0, "Пациент", At(3, 7, 15), 40, 1); // Saturday afternoon
        Person(101, "", 0, 0, "Пациент", At(3, 2), 20, 121);   // hidden method
        Person(102, "", 0, 0, "Пациент", At(3, 8, 0), 40, 1);  // next week
        Person(103, "", 0, 0, "", At(3, 3), 40, 1);            // not a client
        Visit(1, At(3, 2), 100, 20, 40, 1, 10, 10, 10, 10);
        // The hidden method makes this visit count in pass 121 and not in pass 0. Its code 15 is
        // also what separates the marks for 15 from those for 10.
        Visit(2, At(3, 3), 100, 20, 40, 121, 15, 0, 15, 10);
        // On the afternoon of the week's last day, so a period that ended at Saturday midnight
        // would lose it.
        Visit(3, At(3, 7, 15), 101, 21, 40, 1, 25, 0, 25, 5);
        // Patient numbers below 100 are left out of the visit counts.
        Visit(4, At(3, 4), 50, 20, 40, 1, 10, 10, 10, 10);       // system person
        Visit(5, At(2, 28, 23), 100, 20, 40, 1, 10, 10, 10, 10); // week before
        // Exactly at midnight on Sunday, the first moment of week 2. Its last code is 0, which
        // leaves that week without a first treatment.
        Visit(6, At(3, 8, 0), 100, 20, 40, 1, 10, 10, 10, 0);    // next week
        // Operator 0 is nobody, so this visit counts for the enterprise and specialist 21 but for
        // no registrar.
        Visit(7, At(3, 5), 100, 21, 0, 1, 20, 10, 20, 10);
        Visit(8, At(3, 16), 100, 20, 40, 1, 10, 10, 10, 10); // third week, no payments
        Payment(1, At(3, 2), 900, 450, 90, 20, 1);
        Payment(2, At(3, 7, 15), 900, 0, 90, 21, 1);
        Payment(3, At(3, 3), 1800, 1800, 90, 20, 121);
        // Specialist 23 has charges but not a single visit, which gives a rating with no first
        // treatments to divide by.
        Payment(4, At(3, 4), 1800, 0, 90, 23, 1);
        // The only payment of week 2. It falls on the boundary itself, so it would spoil the sums
        // of week 1 if the end were inclusive.
        Payment(5, At(3, 8, 0), 5000, 0, 90, 20, 1);
    }

    // One row of SALSTA in a form that can be compared, read by Row or worked out by Reference.
    // Reference leaves the ratings at zero, so they have to be checked separately.
    struct TRow
    {
        std::array<qint64, 11> Marks{};
        qint64 Pat = 0;
        double KreRub = 0, KreUsd = 0, DebRub = 0, DebUsd = 0;
        // Roubles and dollars for pass 0 come first, then roubles and dollars for pass 121. The
        // pair that does not belong to a row's own pass stays 0.
        double Rat[4]{};
    };

    // Reads the row with this week, specialist, registrar and pass. It takes the first match and
    // would not notice a duplicate, which is why the tests also count rows.
    TRow Row(const QDate& w, qint64 doc, qint64 ope, int pmt)
    {
        TQuery q(Db());
        q.SetSql(QStringLiteral("select * from SALSTA where SLS_DATE_WS = :W and SLS_DOC_NO = :D"
                                " and SLS_OPE_NO = :O and SLS_PMT_NO = :P"));
        q.SetParam(QStringLiteral("W"), QDateTime(w, QTime(0, 0)));
        q.SetParam(QStringLiteral("D"), doc);
        q.SetParam(QStringLiteral("O"), ope);
        q.SetParam(QStringLiteral("P"), pmt);
        q.Open();
        EXPECT_FALSE(q.Eof()) << "no row " << doc << "/" << ope << "/" << pmt;
        TRow r;
        // A missing row has already been reported as a failure. Returning zeros lets the rest of
        // the test go on without reading past the end.
        if (q.Eof())
            return r;
        for (int i = 0; i < 11; ++i)
            r.Marks[i] = q.FieldByName(QString::fromLatin1(Marks[i])).AsLargeInt();
        r.Pat = q.FieldByName(QStringLiteral("SLS_PAT")).AsLargeInt();
        r.KreRub = q.FieldByName(QStringLiteral("SLS_KRE_RUB")).AsFloat();
        r.KreUsd = q.FieldByName(QStringLiteral("SLS_KRE_USD")).AsFloat();
        r.DebRub = q.FieldByName(QStringLiteral("SLS_DEB_RUB")).AsFloat();
        r.DebUsd = q.FieldByName(QStringLiteral("SLS_DEB_USD")).AsFloat();
        const char* rat[] = {"SLS_RAT_RUBW", "SLS_RAT_USDW", "SLS_RAT_RUBB", "SLS_RAT_USDB"};
        for (int i = 0; i < 4; ++i)
            r.Rat[i] = q.FieldByName(QString::fromLatin1(rat[i])).AsFloat();
        // Every row read also has its end date checked: the Saturday six days after the start,
        // although the data itself is taken up to the following midnight.
        EXPECT_EQ(q.FieldByName(QStringLiteral("SLS_DATE_WF")).AsDate(), w.addDays(6));
        return r;
    }

    // Matches the week's start at exactly midnight, so a row stored with another start does not
    // count.
    static int Rows(const QDate& w)
    {
        return Count("select count(*) from SALSTA where SLS_DATE_WS = :W",
                     {{"W", QDateTime(w, QTime(0, 0))}});
    }

    // The per-row form: every figure a statement of its own, the week [w, w + 7 days).
    static TRow Reference(const QDate& w, qint64 doc, qint64 ope, int pmt)
    {
        // The end is the next Sunday at midnight and is used with a strict comparison. A visit on
        // Saturday at 15:00 is in, and one on Sunday at 0:00 is out.
        const QVariantMap p{{"S", QDateTime(w, QTime(0, 0))},
                            {"E", QDateTime(w.addDays(7), QTime(0, 0))}};
        // In the order of Marks. The conditions with <= are cumulative: VIS_OBR <= 15 takes 0 and
        // 5 as well as 10 and 15, while the first condition takes just 10 and 15.
        const char* conds[] = {"and (VIS_OBR in (10,15))",
                               "and (VIS_OBR  = 15)",
                               "and (VIS_OBR <= 15)",
                               "and (VIS_ZAP  = 10)",
                               "and (VIS_ZAP <= 10)",
                               "and (VIS_KON in (10,15))",
                               "and (VIS_KON  = 15)",
                               "and (VIS_KON <= 15)",
                               "and (VIS_ORD  = 10)",
                               "and (VIS_ORD <= 10)",
                               ""};
        QString who;
        // Zero stands for no restriction, so a call with both numbers at zero gives the
        // enterprise.
        if (doc)
            who += QStringLiteral(" and (VIS_DOC_NO=%1)").arg(doc);
        if (ope)
            who += QStringLiteral(" and (VIS_OPE_NO=%1)").arg(ope);
        // Pass 0 leaves out method 121. Pass 121 adds no condition at all: it covers every method
        // together, not the hidden one alone.
        if (pmt == 0)
            who += QStringLiteral(" and (VIS_PMT_NO <> 121)");
        TRow r;
        for (int i = 0; i < 11; ++i)
            r.Marks[i] = SelectInt(QStringLiteral("select COUNT(VIS_NO) from VISITS where"
                                                  " (VIS_DATE_PS>=:S) and (VIS_DATE_PS<:E)"
                                                  " and (VIS_PAT_NO >= 100)%1 %2")
                                       .arg(who, QString::fromLatin1(conds[i])),
                                   p);
        QString pw;
        // A new client is credited to whoever registered him, specialist or registrar alike, so
        // both numbers are compared with the same column.
        if (doc)
            pw += QStringLiteral(" and (PER_REG_NO=%1)").arg(doc);
        if (ope)
            pw += QStringLiteral(" and (PER_REG_NO=%1)").arg(ope);
        if (pmt == 0)
            pw += QStringLiteral(" and (PER_PMT_NO <> 121)");
        r.Pat = SelectInt(QStringLiteral("select COUNT(PER_NO) from PERSONS where"
                                         " (PER_CLIENT='Пациент') and (PER_REG_DATE>=:S)"
                                         " and (PER_REG_DATE<:E)%1")
                              .arg(pw),
                          p);
        // Payments are narrowed by specialist but not by registrar. For a registrar this gives the
        // enterprise's sums, subject to the pass.
        QString sw;
        if (doc)
            sw += QStringLiteral(" and (PSA_DOC_NO=%1)").arg(doc);
        if (pmt == 0)
            sw += QStringLiteral(" and (PSA_PMT_NO <> 121)");
        const QString base = QStringLiteral("from PATSALDO where (PSA_DATE >=:S) and"
                                            " (PSA_DATE <:E)") +
                             sw;
        // SUM over no rows is null, and coalesce turns that into 0 for a week without payments.
        // The factor 1.0 in the dollar expressions keeps the division from being done in whole
        // numbers.
        auto sum = [&](const char* e) {
            return SelectFloat(
                QStringLiteral("select coalesce(SUM(%1), 0) %2").arg(QString::fromLatin1(e), base),
                p);
        };
        r.KreRub = sum("PSA_SUM_KRE*PSA_CUR_RATE_KRE");
        r.KreUsd = sum("PSA_SUM_KRE*PSA_CUR_RATE_KRE*1.0/PSA_USD_RATE");
        r.DebRub = sum("PSA_SUM_DEB*PSA_CUR_RATE_DEB");
        r.DebUsd = sum("PSA_SUM_DEB*PSA_CUR_RATE_DEB*1.0/PSA_USD_RATE");
        return r;
    }

    // Compares all marks and the client count without stopping at the first difference, and names
    // the row and the column in each message.
    static void ExpectMarks(const TRow& r, std::array<qint64, 11> marks, qint64 pat,
                            const char* what)
    {
        for (int i = 0; i < 11; ++i)
            EXPECT_EQ(r.Marks[i], marks[i]) << what << " " << Marks[i];
        EXPECT_EQ(r.Pat, pat) << what << " SLS_PAT";
    }
};

TEST_P(SlsCalcTest, OneWeekGivesTheHandComputedRows)
{
    HandFixture();
    // With default options both specialists and registrars are calculated, as the row count below
    // shows.
    const TSlsCalcResult res = CalcSls(Db(), Week1, Week1.addDays(6), {});
    EXPECT_EQ(res.WeeksDone, 1);
    EXPECT_EQ(res.WeeksFailed, 0);
    // 2 enterprise + 2 x 3 specialists + 2 x 1 registrar.
    EXPECT_EQ(Rows(Week1), 10);
    EXPECT_EQ(Count("select count(*) from SALSTA"), 10);

    //                          POB POR TOB PZA TZA PKO PKR TKO PLE TLE VIS
    const TRow e0 = Row(Week1, 0, 0, 0), e1 = Row(Week1, 0, 0, 121);
    ExpectMarks(e0, {1, 0, 1, 2, 3, 1, 0, 1, 2, 3, 3}, 1, "enterprise 0");
    ExpectMarks(e1, {2, 1, 2, 2, 4, 2, 1, 2, 3, 4, 4}, 2, "enterprise 121");
    // Payments 1, 2 and 4 give 900 + 900 + 1800 = 3600, which at 90 is 40 dollars. Pass 121 adds
    // payment 3 and reaches 5400.
    EXPECT_DOUBLE_EQ(e0.KreRub, 3600);
    EXPECT_DOUBLE_EQ(e0.KreUsd, 40);
    EXPECT_DOUBLE_EQ(e0.DebRub, 450);
    EXPECT_DOUBLE_EQ(e0.DebUsd, 5);
    EXPECT_DOUBLE_EQ(e1.KreRub, 5400);
    EXPECT_DOUBLE_EQ(e1.DebRub, 2250);
    // Ratings compare a specialist with the enterprise, so the enterprise's own rows have none.
    for (const TRow& r : {e0, e1})
        for (double rat : r.Rat)
            EXPECT_EQ(rat, 0);

    const TRow s20a = Row(Week1, 20, 0, 0), s20b = Row(Week1, 20, 0, 121);
    // Visit 1 alone. Client 101 was registered by this specialist but with the hidden method, so
    // he appears in pass 121 and not here.
    ExpectMarks(s20a, {1, 0, 1, 1, 1, 1, 0, 1, 1, 1, 1}, 0, "specialist 20/0");
    ExpectMarks(s20b, {2, 1, 2, 1, 2, 2, 1, 2, 2, 2, 2}, 1, "specialist 20/121");
    EXPECT_DOUBLE_EQ(s20a.KreRub, 900);
    EXPECT_DOUBLE_EQ(s20b.KreRub, 2700);
    // (900 / 3600) / (1 / 2) on pass 0; (2700 / 5400) / (2 / 3) on pass 121.
    EXPECT_DOUBLE_EQ(s20a.Rat[0], 0.5);
    EXPECT_DOUBLE_EQ(s20a.Rat[1], 0.5);
    EXPECT_EQ(s20a.Rat[2], 0);
    EXPECT_EQ(s20a.Rat[3], 0);
    EXPECT_EQ(s20b.Rat[0], 0);
    EXPECT_DOUBLE_EQ(s20b.Rat[2], 0.75);
    EXPECT_DOUBLE_EQ(s20b.Rat[3], 0.75);

    const TRow s21 = Row(Week1, 21, 0, 121);
    ExpectMarks(s21, {0, 0, 0, 1, 2, 0, 0, 0, 1, 2, 2}, 0, "specialist 21/121");
    // Specialist 21 has 900 of 5400 in charges and one of three first treatments: (1/6) / (1/3) =
    // 0.5.
    EXPECT_DOUBLE_EQ(s21.Rat[2], 0.5);
    // Charges without first treatments: rating 0.
    const TRow s23 = Row(Week1, 23, 0, 0);
    EXPECT_DOUBLE_EQ(s23.KreRub, 1800);
    EXPECT_EQ(s23.Rat[0], 0);

    const TRow r40 = Row(Week1, 0, 40, 0);
    // Visits 1 and 3, without visit 7, which has no operator. The charges are those of the whole
    // enterprise, since a payment is not tied to a registrar.
    ExpectMarks(r40, {1, 0, 1, 1, 2, 1, 0, 1, 1, 2, 2}, 1, "registrar 40/0");
    EXPECT_DOUBLE_EQ(r40.KreRub, 3600);
    for (double rat : r40.Rat)
        EXPECT_EQ(rat, 0);
    // Person 22 is not included in the statistics, and person 41 is included but has no user.
    // Neither may get rows.
    EXPECT_EQ(Count("select count(*) from SALSTA where SLS_DOC_NO = 22 or SLS_OPE_NO = 41"), 0);
}

// A rating divides by the enterprise's charges, by its first treatments and by the specialist's
// own. Any of these at zero must give a rating of 0 and not a failed statement or an infinite
// value.
TEST_P(SlsCalcTest, ZeroDivisorsGiveRatingZero)
{
    HandFixture();
    // Week 2: charges of specialist 20 but no first treatments anywhere; week 3: a first
    // treatment of 20 but no charges in the enterprise.
    CalcSls(Db(), Week1.addDays(7), Week1.addDays(20), {});
    for (int week : {1, 2})
        for (int pmt : {0, 121}) {
            const TRow r = Row(Week1.addDays(7 * week), 20, 0, pmt);
            for (double rat : r.Rat)
                EXPECT_EQ(rat, 0) << "week " << week << " pass " << pmt;
        }
    // These two checks show that the zeros above are not caused by empty weeks: week 2 does have
    // 5000 in charges, and week 3 does have a first treatment.
    EXPECT_DOUBLE_EQ(Row(Week1.addDays(7), 20, 0, 0).KreRub, 5000);
    EXPECT_EQ(Row(Week1.addDays(14), 20, 0, 0).Marks[8], 1);
}

// The enterprise rows are rewritten with either box. Each visit added between the runs shows which
// rows were calculated again and which kept their old counts.
TEST_P(SlsCalcTest, TheBoxesRewriteOnlyTheirKindAndNeverDoubleTheEnterprise)
{
    HandFixture();
    CalcSls(Db(), Week1, Week1.addDays(6), {});
    // A new visit booked by registrar 40 with specialist 20.
    Visit(9, At(3, 6), 100, 20, 40, 1, 0, 0, 0, 0);

    // The first option is for specialists, the second for registrars. Visit 9 takes the enterprise
    // from 3 visits to 4 and specialist 20 from 1 to 2, while registrar 40 keeps the old 2.
    CalcSls(Db(), Week1, Week1.addDays(6), {true, false});
    EXPECT_EQ(Rows(Week1), 10);
    EXPECT_EQ(Row(Week1, 0, 0, 0).Marks[10], 4);
    EXPECT_EQ(Row(Week1, 20, 0, 0).Marks[10], 2);
    EXPECT_EQ(Row(Week1, 0, 40, 0).Marks[10], 2); // untouched

    Visit(10, At(3, 6, 12), 100, 21, 40, 1, 0, 0, 0, 0);
    CalcSls(Db(), Week1, Week1.addDays(6), {false, true});
    EXPECT_EQ(Rows(Week1), 10);
    EXPECT_EQ(Row(Week1, 0, 0, 0).Marks[10], 5);
    EXPECT_EQ(Row(Week1, 21, 0, 0).Marks[10], 2); // untouched
    // The registrar jumps from 2 to 4, because visit 9, skipped by the previous run, is picked up
    // together with visit 10.
    EXPECT_EQ(Row(Week1, 0, 40, 0).Marks[10], 4);

    // With both boxes off the number of rows stays the same, and the enterprise still has one row
    // for each pass.
    CalcSls(Db(), Week1, Week1.addDays(6), {false, false});
    EXPECT_EQ(Rows(Week1), 10);
    EXPECT_EQ(Count("select count(*) from SALSTA where SLS_DOC_NO = 0 and SLS_OPE_NO = 0"), 2);
}

TEST_P(SlsCalcTest, AStopBetweenWeeksLeavesTheFirstWholeAndTheSecondUntouched)
{
    HandFixture();
    // Old rows with values that the fixture cannot produce. A 99 or 77 that survives proves its
    // week was not touched.
    Exec("insert into SALSTA (SLS_DOC_NO, SLS_OPE_NO, SLS_PMT_NO, SLS_DATE_WS, SLS_VIS) values"
         " (0, 0, 0, :W1, 99), (0, 0, 0, :W2, 77)",
         {{"W1", QDateTime(Week1, QTime(0, 0))}, {"W2", QDateTime(Week1.addDays(7), QTime(0, 0))}});
    QList<int> weeks;
    const TSlsCalcResult res =
        CalcSls(Db(), Week1, Week1.addDays(13), {}, [&](const TSlsProgress& p) {
            weeks << p.Week;
            EXPECT_EQ(p.Weeks, 2);
            EXPECT_EQ(p.Total, 4);
            // Returning false asks for a stop. Two weeks have four steps in total, so two steps
            // done means the first week is complete and the second has not been written.
            return p.Done < 2;
        });
    EXPECT_TRUE(res.Stopped);
    EXPECT_EQ(res.WeeksDone, 1);
    EXPECT_EQ(Rows(Week1), 10);
    // The old 99 was replaced by the counted 3 and did not stay beside the new rows, as the count
    // of 10 confirms.
    EXPECT_EQ(Row(Week1, 0, 0, 0).Marks[10], 3);
    EXPECT_EQ(Rows(Week1.addDays(7)), 1);
    EXPECT_EQ(Count("select SLS_VIS from SALSTA where SLS_DATE_WS = :W",
                    {{"W", QDateTime(Week1.addDays(7), QTime(0, 0))}}),
              77);
}

TEST_P(SlsCalcTest, StepLabelsComeBeforeTheirStepsAndAStopAtOneLeavesTheWeekAsItWas)
{
    HandFixture();
    Exec("insert into SALSTA (SLS_DOC_NO, SLS_OPE_NO, SLS_PMT_NO, SLS_DATE_WS, SLS_VIS) values"
         " (0, 0, 0, :W1, 99)",
         {{"W1", QDateTime(Week1, QTime(0, 0))}});
    AddSlsMessages();
    // A choice of boxes and the labels expected for it, in the order they are reported.
    struct TCase
    {
        TSlsCalcOptions Options;
        QStringList Steps;
    };
    // Each registrar (person 0 is none) is named by message 1004.
    const QString registrar = QStringLiteral("Расчет по регистратору: Лицо 40");
    // Ties the literal used in the cases to the message it is built from, so a change of that text
    // fails here and not in a long comparison of labels.
    EXPECT_EQ(GetMes(1004) + QStringLiteral("Лицо 40"), registrar);
    const TCase cases[] = {
        {{true, true},
         {QStringLiteral("..."), QStringLiteral("Расчет по предприятию и по специалистам..."),
          GetMes(1003), registrar, GetMes(998), QStringLiteral("...")}},
        {{true, false},
         {QStringLiteral("..."), QStringLiteral("Расчет по предприятию и по специалистам..."),
          QStringLiteral("Удаление старых данных по персоналу..."), QStringLiteral("...")}},
        {{false, true},
         {QStringLiteral("..."), QStringLiteral("Расчет по предприятию..."), GetMes(1003),
          registrar, GetMes(998), QStringLiteral("...")}},
    };
    // The cases share one table and are not cleaned in between. The first one starts from the
    // single old row, and the later ones from the full week left by the case before.
    for (const TCase& c : cases) {
        // Stopped at the registrars' label: nothing of the week is written, its old row stays.
        QStringList steps;
        const int before = Rows(Week1); // the old row alone at first, then a whole week
        // A single day is enough to calculate the whole week it belongs to.
        TSlsCalcResult res = CalcSls(Db(), Week1, Week1, c.Options, [&](const TSlsProgress& p) {
            steps << p.Step;
            return p.Step != GetMes(1003);
        });
        // Without registrars the label that triggers the stop never comes, so in that case the
        // first run goes to its end and there is nothing to check.
        if (c.Options.ByRegistrars) {
            EXPECT_TRUE(res.Stopped);
            EXPECT_EQ(res.WeeksDone, 0);
            EXPECT_EQ(Rows(Week1), before);
            // The label of the refused step is itself reported, so the list ends with it and has
            // three entries.
            EXPECT_EQ(steps, c.Steps.mid(0, 3));
        }
        steps.clear();
        // The same week is run again without a stop, which shows that the interrupted run left
        // nothing that blocks the next one.
        res = CalcSls(Db(), Week1, Week1, c.Options, [&](const TSlsProgress& p) {
            steps << p.Step;
            return true;
        });
        EXPECT_FALSE(res.Stopped);
        EXPECT_EQ(steps, c.Steps);
    }
}

TEST_P(SlsCalcTest, GroupedStatementsEqualThePerRowStatementsOnAGeneratedMonth)
{
    // A fixed seed gives the same data on each run, so a failure can be repeated.
    QRandomGenerator rng(52);
    // Person 25 is left out of the statistics, which leaves five specialists. Visits, payments and
    // registrations may still name him and must count for the enterprise.
    for (int d = 20; d < 26; ++d)
        Person(d, "Персонал", d == 25 ? 0 : 1, 0);
    for (int o = 40; o < 43; ++o)
        Person(o, "", 0, 1);
    Exec("insert into USERS (USE_NO, USE_PER_NO, USE_NAME) values (1, 40, 'A'), (2, 41, 'B'),"
         " (3, 42, 'C')");
    const int codes[] = {0, 5, 10, 15, 20, 25};
    // Every seventh person is not a client and every fourth has the hidden method. Two thirds are
    // registered by staff and the rest by registrars, so both kinds of row get new clients.
    for (int i = 0; i < 60; ++i)
        Person(100 + i, "", 0, 0, i % 7 ? "Пациент" : "",
               QDateTime(Week1.addDays(rng.bounded(35)), QTime(rng.bounded(24), 0)),
               i % 3 ? 20 + rng.bounded(6) : 40 + rng.bounded(3), i % 4 ? 1 : 121);
    // Dates spread over 35 days while 28 are calculated, so the fifth week must stay out. About a
    // tenth of the visits go to patient 50, and doctor 26 and operator 43 have no rows of their
    // own, yet their visits belong to the enterprise.
    for (int i = 0; i < 400; ++i)
        Visit(i + 1, QDateTime(Week1.addDays(rng.bounded(35)), QTime(rng.bounded(24), 30)),
              rng.bounded(10) ? 100 + rng.bounded(60) : 50, 20 + rng.bounded(7),
              40 + rng.bounded(4), rng.bounded(4) ? 1 : 121, codes[rng.bounded(6)],
              codes[rng.bounded(6)], codes[rng.bounded(6)], codes[rng.bounded(6)]);
    // Methods are 1, 120 and 121. The neighbour 120 checks that pass 0 excludes exactly 121 and
    // not everything from 120 up. Payments on the full hour can also fall on a week's boundary at
    // midnight.
    for (int i = 0; i < 200; ++i)
        Payment(i + 1, QDateTime(Week1.addDays(rng.bounded(35)), QTime(rng.bounded(24), 0)),
                rng.bounded(5) ? rng.bounded(1000) : 0, rng.bounded(1000), 90, 20 + rng.bounded(7),
                rng.bounded(4) ? 1 : 120 + rng.bounded(2));

    const QDate last = Week1.addDays(27);
    ASSERT_EQ(CalcSls(Db(), Week1, last, {}).WeeksDone, 4);
    // Four weeks, two passes, and one enterprise, five specialists and three registrars: 4 * 2 * 9
    // = 72 rows.
    EXPECT_EQ(Count("select count(*) from SALSTA"), 4 * 2 * (1 + 5 + 3));
    for (QDate w = Week1; w <= last; w = w.addDays(7)) {
        // Calculated once for each week, since the registrars' income and the specialists' ratings
        // both need the enterprise's figures of the same pass.
        const TRow ent[2] = {Reference(w, 0, 0, 0), Reference(w, 0, 0, 121)};
        auto compare = [&](qint64 doc, qint64 ope) {
            for (int pass = 0; pass < 2; ++pass) {
                const int pmt = pass ? 121 : 0;
                TRow want = Reference(w, doc, ope, pmt);
                if (ope) { // a registrar's row carries the enterprise's income
                    want.KreRub = ent[pass].KreRub;
                    want.KreUsd = ent[pass].KreUsd;
                    want.DebRub = ent[pass].DebRub;
                    want.DebUsd = ent[pass].DebUsd;
                }
                const TRow got = Row(w, doc, ope, pmt);
                const QString what = QStringLiteral("%1 %2/%3/%4")
                                         .arg(w.toString(Qt::ISODate))
                                         .arg(doc)
                                         .arg(ope)
                                         .arg(pmt);
                ExpectMarks(got, want.Marks, want.Pat, qPrintable(what));
                // Grouped and separate statements may add the amounts in a different order, so the
                // sums can differ in the last digits and are compared with a tolerance.
                EXPECT_NEAR(got.KreRub, want.KreRub, 1e-6) << qPrintable(what);
                EXPECT_NEAR(got.KreUsd, want.KreUsd, 1e-6) << qPrintable(what);
                EXPECT_NEAR(got.DebRub, want.DebRub, 1e-6) << qPrintable(what);
                EXPECT_NEAR(got.DebUsd, want.DebUsd, 1e-6) << qPrintable(what);
                // The rating is worked out from the reference figures and not from the stored row,
                // so an error in the stored charges cannot hide itself. The zero tests come first
                // because each of the three values ends up as a divisor.
                if (doc) {
                    const double ple = want.Marks[8], entPle = ent[pass].Marks[8];
                    const double rat = ent[pass].KreRub == 0 || ple == 0 || entPle == 0
                                           ? 0
                                           : (want.KreRub / ent[pass].KreRub) / (ple / entPle);
                    // Pass 0 fills the rouble rating at index 0 and pass 121 the one at index 2.
                    // The one that belongs to the other pass must be zero.
                    EXPECT_NEAR(got.Rat[pass ? 2 : 0], rat, 1e-9) << qPrintable(what);
                    EXPECT_EQ(got.Rat[pass ? 0 : 2], 0) << qPrintable(what);
                }
            }
        };
        compare(0, 0);
        for (int d = 20; d < 25; ++d)
            compare(d, 0);
        for (int o = 40; o < 43; ++o)
            compare(0, o);
    }
}

TEST_P(SlsCalcTest, DeletingAPeriodKeepsTheOtherWeeksAndClearingEmptiesAll)
{
    HandFixture();
    CalcSls(Db(), Week1, Week1.addDays(20), {});
    // The result is the number of deleted rows. The middle week goes as a whole, and the weeks
    // that touch it on both sides keep all ten.
    EXPECT_EQ(DeleteSlsPeriod(Db(), Week1.addDays(7), Week1.addDays(13)), 10);
    EXPECT_EQ(Rows(Week1), 10);
    EXPECT_EQ(Rows(Week1.addDays(7)), 0);
    EXPECT_EQ(Rows(Week1.addDays(14)), 10);
    ClearSls(Db());
    EXPECT_EQ(Count("select count(*) from SALSTA"), 0);
}

KV_INSTANTIATE_ENGINES(SlsCalcTest);

TEST(SlsPeriod, DatesSnapToWholeWeeks)
{
    // Weeks run from Sunday to Saturday. The 4th is a Wednesday and moves back to the 1st, and a
    // day already on the edge stays where it is.
    EXPECT_EQ(SlsWeekStart(QDate(2026, 3, 4)), QDate(2026, 3, 1));
    EXPECT_EQ(SlsWeekStart(QDate(2026, 3, 1)), QDate(2026, 3, 1));
    EXPECT_EQ(SlsWeekEnd(QDate(2026, 3, 4)), QDate(2026, 3, 7));
    EXPECT_EQ(SlsWeekEnd(QDate(2026, 3, 7)), QDate(2026, 3, 7));
    // The month's last day, February's 28th or 29th and the 31st included.
    EXPECT_EQ(SlsMonthPeriod(QDate(2026, 2, 10)), qMakePair(QDate(2026, 2, 1), QDate(2026, 2, 28)));
    // The month's last day is widened to the end of its week: 31 March is a Tuesday, so the period
    // ends on Saturday 4 April. February 2026 needs no widening, as it starts on a Sunday and ends
    // on a Saturday.
    EXPECT_EQ(SlsMonthPeriod(QDate(2026, 3, 10)), qMakePair(QDate(2026, 3, 1), QDate(2026, 4, 4)));
    // In a leap year the last day is the 29th, here a Tuesday, which leads to 4 March.
    EXPECT_EQ(SlsMonthPeriod(QDate(2028, 2, 10)).second, QDate(2028, 3, 4));
    EXPECT_EQ(SlsWeekCount(QDate(2026, 3, 1), QDate(2026, 3, 7)), 1);
    // A started week counts as a whole one, so eight days give 2.
    EXPECT_EQ(SlsWeekCount(QDate(2026, 3, 1), QDate(2026, 3, 8)), 2);
    // A period whose end comes before its start has no weeks, and the count does not go negative.
    EXPECT_EQ(SlsWeekCount(QDate(2026, 3, 8), QDate(2026, 3, 1)), 0);
}
