/*
 * Exercises the food order functions without a window: adding dishes from the menu or a set,
 * marking them done, printing the fiscal receipt, building the SQL of the menus and the day list,
 * and deleting an order. Each test starts from order 600, which the fixture stores and opens in
 * the shared data module Dm, then compares what the functions return with what the tables, the
 * recorded register calls and the dialogs shown contain. Dialog answers must be queued before the
 * call that asks. Register, clerk and printed-receipt record outlive a test, so the fixture resets
 * them.
 */
#include "CoursesFixture.h"

#include "core/db/Database.h"
#include "core/shell/MainState.h"
#include "courses/food/FoodData.h"
#include "finance/fiscal/SparkUnit.h"
#include "schema/ProgramIndexes.h"

#include <cmath>

// A food order 600 (type 106, waiter 62, tariff 2, roubles, payment 120, KO 0.9) on the course
// fixture, open in the course module; tables 71 and 72 and a place 73 of the premises.
class FoodDataTest : public TCourseTest
{
protected:
    // The order of the steps matters: the base fixture provides the tables, the order and its
    // prices are inserted next, and only then does OpenCourse load order 600. Clearing the printed
    // receipts comes last because the tests reuse number 600, and a receipt remembered from an
    // earlier test would make PrintFoodReceipt ask before printing.
    void SetUp() override
    {
        TCourseTest::SetUp();
        Exec("insert into ORDERS (ORD_NO, ORD_PAT_NO, ORD_DOC1_NO, ORD_TRF_NO, ORD_CRN_NO, "
             "ORD_PMT_NO, ORD_ARGENCY_FACTOR, ORD_INC_STFS, ORD_TYPE, ORD_STRT) values "
             "(600, 0, 62, 2, 100, 120, 0.9, 0, 106, :Strt)",
             {{QStringLiteral("Strt"), QDateTime(QDate(2026, 5, 4), QTime(12, 30))}});
        Exec("insert into JOBPRICES (JPR_NO, JPR_JOB_NO, JPR_TRF_NO, JPR_COST, JPR_CURRENCY_NO) "
             "values (6, 202, 2, 100, 100), (7, 204, 2, 33.335, 100)");
        Exec("insert into CABINETS (CAB_NO, CAB_CODE) values (71, 'T1'), (72, 'T2'), (73, 'M1')");
        Dm->OpenCourse(600);
        ClearPrintedFoodReceipts();
    }
    void TearDown() override
    {
        // Takes back what InstallRegister sets: the driver is released, then its factory and the
        // clerk's name are reset. These are process-wide, so a later test would otherwise still
        // meet this test's register. It runs as well after tests that installed none.
        SparkRelease();
        SetFiscalDriverFactory({});
        SparkClerk().clear();
        TCourseTest::TearDown();
    }
    // Puts a recording driver in place of the fiscal register and returns a borrowed pointer to
    // it, through which a test reads the list of calls. Ownership leaves with the returned
    // unique_ptr, so the test must not delete it, and must take the new pointer after each
    // repeated call.
    TRecordingFiscalDriver* InstallRegister()
    {
        TRecordingFiscalDriver* reg = nullptr;
        SetFiscalDriverFactory([&reg] {
            auto d = std::make_unique<TRecordingFiscalDriver>();
            reg = d.get();
            return d;
        });
        SparkRelease();
        SparkInit();
        SparkClerk() = QStringLiteral("Кассир");
        return reg;
    }
    // Reads the first column of the first row. An empty result gives -1 and not 0, so an expected
    // count or sum of 0 cannot be met by a missing row.
    double Number(const QString& sql)
    {
        TQuery q(Db());
        q.SetSql(sql);
        q.Open();
        return q.Eof() ? -1 : q.Fields(0).AsFloat();
    }
};

TEST_P(FoodDataTest, ReceiptOfTheExampleOrder)
{
    LinesWrittenWithoutTheWindow();
    // One done dish 100 x 2 with KO 0.9 and one not done: only the done one is sold.
    const double done = InsDishLine(*Dm, 0.9, 2, 202);
    ASSERT_GT(done, 0);
    ASSERT_GT(InsDishLine(*Dm, 0.9, 1, 201), 0);
    double trf = 2;
    ASSERT_TRUE(Dm->ChgOrdTrf(trf));
    ASSERT_EQ(DoneSelectedDishes(*Dm, {done}), 1);
    TRecordingFiscalDriver* reg = InstallRegister();
    ASSERT_TRUE(PrintFoodReceipt(Db(), 600));
    // Quantities go to the register in thousandths and money in hundredths: 2 dishes are 2000, the
    // price 100 is 10000. The full amount is 2000 * 10000 / 1000 = 20000; the coefficient 0.9
    // leaves 18000 to pay, so the difference of -2000 is sent as one correction and the tender is
    // 18000. The undone dish 201 appears in no call.
    const QStringList expected{QStringLiteral("StartDocument(1, 1, 600, Кассир)"),
                               QStringLiteral("TextLine()"),
                               QStringLiteral("Item(2000, 10000, Плом, 0)"),
                               QStringLiteral("AbsoluteCorrectionText(-2000, /СКИДКА)"),
                               QStringLiteral("Tender2(18000, 8, , )"),
                               QStringLiteral("EndDocument()")};
    EXPECT_EQ(reg->Calls, expected);

    // A second receipt of the order is asked first; No prints nothing.
    reg->Calls.clear();
    Dialogs_.QueueAnswer(QMessageBox::No);
    EXPECT_FALSE(PrintFoodReceipt(Db(), 600));
    EXPECT_TRUE(reg->Calls.isEmpty());
}

// Checks that rounding does not make the receipt disagree with itself: what the register computes
// from quantities and prices, plus the correction, must equal the tender to the hundredth. The
// tender in turn is rounded line by line, not on the total.
TEST_P(FoodDataTest, ReceiptOfOddPricesAddsUpInWholeHundredths)
{
    LinesWrittenWithoutTheWindow();
    struct TCase
    {
        double Ko;
        double Qnt;
    };
    // Worked amounts to pay in hundredths, dish 204 plus dish 202: 0.93 x 3 gives 9300 + 9300 =
    // 18600; 0.875 x 1.5 gives 4375 + 8750 = 13125; 1 x 6 gives 20001 + 10000 = 30001; 0.333 x 0.3
    // gives 333 + 3330 = 3663.
    for (const TCase c : {TCase{0.93, 3}, TCase{0.875, 1.5}, TCase{1, 6}, TCase{0.333, 0.3}}) {
        Exec("delete from ORDJOB where OJB_ORD_NO = 600");
        ASSERT_GT(InsDishLine(*Dm, c.Ko, c.Qnt, 204), 0); // 33.335 each
        ASSERT_GT(InsDishLine(*Dm, c.Ko, 1, 202), 0);
        // Sets the done date straight in the table, because only done dishes are sold; without it
        // the sale would have no items and the size check of 2 would stop the test.
        Exec("update ORDJOB set OJB_DATE = :D where OJB_ORD_NO = 600",
             {{QStringLiteral("D"), QDate(2026, 5, 4)}});
        double trf = 2;
        ASSERT_TRUE(Dm->ChgOrdTrf(trf));
        const TSparkSale sale = FoodOrderSale(Db(), 600);
        ASSERT_EQ(sale.Items.size(), 2);
        TRecordingFiscalDriver* reg = InstallRegister();
        // Each case prints order 600 again. Forgetting the previous receipt keeps the repeat
        // question away, for which no answer is queued.
        ClearPrintedFoodReceipts();
        ASSERT_TRUE(PrintFoodReceipt(Db(), 600));
        qint64 items = 0, correction = 0, tender = 0;
        // Recomputes the receipt from the recorded text. For "Item(2000, 10000, Плом, 0)" the part
        // after the bracket without its last character is "2000, 10000, Плом, 0", whose first two
        // fields give 2000 * 10000 / 1000 = 20000 hundredths. The correction is already signed, so
        // it is added, not subtracted.
        for (const QString& call : reg->Calls) {
            const QString args = call.section(u'(', 1).chopped(1);
            if (call.startsWith(QStringLiteral("Item(")))
                items += std::llround(args.section(QStringLiteral(", "), 0, 0).toDouble() *
                                      args.section(QStringLiteral(", "), 1, 1).toDouble() / 1000);
            else if (call.startsWith(QStringLiteral("AbsoluteCorrectionText(")))
                correction = qint64(args.section(QStringLiteral(", "), 0, 0).toDouble());
            else if (call.startsWith(QStringLiteral("Tender2(")))
                tender = args.section(QStringLiteral(", "), 0, 0).toLongLong();
        }
        EXPECT_EQ(items + correction, tender) << c.Ko << " x " << c.Qnt;
        // The tender is the sum of the lines' amounts to pay, each in whole hundredths.
        EXPECT_EQ(tender,
                  std::llround(33.335 * c.Qnt * c.Ko * 100) + std::llround(100 * c.Ko * 100))
            << c.Ko;
    }
}

TEST_P(FoodDataTest, ReceiptRefusedWithoutTheStoredRequiredFieldsOrUnderReadOnly)
{
    TRecordingFiscalDriver* reg = InstallRegister();
    // Each round empties one required field and puts all four back afterwards, so a refusal is
    // caused by exactly one missing value.
    for (const char* field : {"ORD_DOC1_NO", "ORD_TRF_NO", "ORD_CRN_NO", "ORD_PMT_NO"}) {
        Exec(QStringLiteral("update ORDERS set %1 = NULL where ORD_NO = 600")
                 .arg(QLatin1String(field))
                 .toUtf8()
                 .constData());
        EXPECT_FALSE(PrintFoodReceipt(Db(), 600)) << field;
        Exec("update ORDERS set ORD_DOC1_NO = 62, ORD_TRF_NO = 2, ORD_CRN_NO = 100, ORD_PMT_NO = "
             "120 where ORD_NO = 600");
    }
    EXPECT_FALSE(PrintFoodReceipt(Db(), 601)); // not stored
    Rights.insert(CourseRights::ReadOnly);
    EXPECT_FALSE(PrintFoodReceipt(Db(), 600));
    EXPECT_TRUE(reg->Calls.isEmpty());
    // One message per refusal: four emptied fields, the order number that is not stored, and
    // read-only access make six.
    EXPECT_EQ(Dialogs_.Shown().size(), 6u);
}

// Four rows of code and quantity go in and one line comes out: the first is valid, the second has
// an unknown code, the third a quantity of 0 and the fourth a quantity that is no number. The
// coefficient is typed text and may use a decimal comma, so "0,9" is stored as 0.9.
TEST_P(FoodDataTest, SetDishesSkipUnknownCodesAndZeroQuantitiesAndCopyTheKo)
{
    LinesWrittenWithoutTheWindow();
    Exec("update JOBS set JOB_DENOTE = 'D202' where JOB_NO = 202");
    const int added = AddSetDishes(*Dm, QStringLiteral("0,9"),
                                   {{QStringLiteral("D202"), QStringLiteral("2")},
                                    {QStringLiteral("НЕТ"), QStringLiteral("1")},
                                    {QStringLiteral("D202"), QStringLiteral("0")},
                                    {QStringLiteral("D202"), QStringLiteral("два")}});
    EXPECT_EQ(added, 1);
    TQuery q(Db());
    q.SetSql(QStringLiteral("select OJB_JOB_QNT, OJB_JOB_KO, OJB_DOC_KO, OJB_MED_KO, OJB_DOC_NO, "
                            "OJB_JOB_PRC, OJB_TRF_NO from ORDJOB where OJB_ORD_NO = 600"));
    q.Open();
    ASSERT_FALSE(q.Eof());
    EXPECT_DOUBLE_EQ(q.Fields(0).AsFloat(), 2);
    for (int i = 1; i <= 3; ++i)
        EXPECT_DOUBLE_EQ(q.Fields(i).AsFloat(), 0.9);
    EXPECT_DOUBLE_EQ(q.Fields(4).AsFloat(), 62);  // the waiter
    EXPECT_DOUBLE_EQ(q.Fields(5).AsFloat(), 100); // priced once in tariff 2
    EXPECT_DOUBLE_EQ(q.Fields(6).AsFloat(), 2);
    q.Next();
    EXPECT_TRUE(q.Eof());

    // A coefficient that is no number, and an order without a tariff, add nothing and say why.
    Dialogs_.Clear();
    EXPECT_EQ(AddMenuDish(*Dm, QStringLiteral("abc"), 202), 0);
    Dm->SetOrdValue(QStringLiteral("ORD_TRF_NO"), QVariant());
    EXPECT_EQ(
        AddSetDishes(*Dm, QStringLiteral("1"), {{QStringLiteral("D202"), QStringLiteral("1")}}), 0);
    EXPECT_EQ(Dialogs_.Shown().size(), 2u);
    EXPECT_TRUE(Dialogs_.ShownTexts().contains(QStringLiteral("Сначала укажите тариф оплаты.")));
    EXPECT_EQ(Number(QStringLiteral("select count(*) from ORDJOB where OJB_ORD_NO = 600")), 1);
}

// A dish added from the menu or the set is the dish line alone, whatever rights mark a course's
// new line done and give it its norm materials: dish 202 has two norm products.
TEST_P(FoodDataTest, ADishIsNeitherMarkedDoneNorGivenItsNormProductsByTheCourseRights)
{
    LinesWrittenWithoutTheWindow();
    Exec("update JOBS set JOB_DENOTE = 'D202' where JOB_NO = 202");
    Rights << CourseRights::AutoDone << CourseRights::AutoNorms;
    ASSERT_GT(AddMenuDish(*Dm, QStringLiteral("1"), 202), 0);
    ASSERT_EQ(
        AddSetDishes(*Dm, QStringLiteral("1"), {{QStringLiteral("D202"), QStringLiteral("2")}}), 1);
    EXPECT_EQ(Number(QStringLiteral("select count(*) from ORDJOB where OJB_ORD_NO = 600")), 2);
    EXPECT_EQ(Number(QStringLiteral("select count(*) from ORDJOB where OJB_ORD_NO = 600 and "
                                    "OJB_DATE is not null")),
              0);
    EXPECT_EQ(Number(QStringLiteral("select count(*) from ORDSTF where OSF_ORD_NO = 600")), 0);
    // ORD_TOTAL_PRICE is 0 although two priced lines exist, since neither is marked done.
    EXPECT_EQ(Number(QStringLiteral("select ORD_TOTAL_PRICE from ORDERS where ORD_NO = 600")), 0);
}

// Follows one transaction through the functions: dish lines are written inside the transaction the
// caller opened, a savepoint can be undone without losing them, marking dishes done commits and
// opens the next transaction, and a later rollback reaches back only to that commit.
TEST_P(FoodDataTest, WritesJoinTheOrdersTransaction)
{
    LinesWrittenWithoutTheWindow();
    // The editor's transaction: dishes, marks and a nested line cancelled by its savepoint.
    ASSERT_TRUE(Db()->StartTransaction());
    const double a = AddMenuDish(*Dm, QStringLiteral("1"), 202);
    ASSERT_GT(a, 0);
    {
        // Leaving the block without a commit makes the scope's destructor roll back to the
        // savepoint. Row 900 of ORDSTF disappears while dish a, written before the savepoint,
        // stays in the outer transaction.
        TTransactionScope nested(Db(), TTransactionScope::TMode::Savepoint);
        Exec("insert into ORDSTF (OSF_NO, OSF_ORD_NO, OSF_OJB_NO, OSF_STF_NO) values "
             "(900, 600, :Ojb, 401)",
             {{QStringLiteral("Ojb"), a}});
        // Cancelled: not committed.
    }
    // Marking the selected dishes commits the order's transaction: the dish and its mark stay
    // whatever the order does next, and the order goes on in a new transaction.
    EXPECT_EQ(DoneSelectedDishes(*Dm, {a}), 1);
    EXPECT_TRUE(Db()->InTransaction());
    EXPECT_EQ(Number(QStringLiteral("select count(*) from ORDSTF where OSF_ORD_NO = 600")), 0);
    const double b = AddMenuDish(*Dm, QStringLiteral("1"), 202);
    ASSERT_GT(b, 0);
    Db()->Rollback(); // Cancel of the order: only the dish added after the marks goes
    EXPECT_EQ(Number(QStringLiteral("select count(*) from ORDJOB where OJB_ORD_NO = 600")), 1);
    EXPECT_EQ(Number(QStringLiteral("select count(*) from ORDJOB where OJB_NO = %1 and "
                                    "OJB_DATE is not null")
                         .arg(a, 0, 'f', 0)),
              1);

    // Under read-only nothing is written.
    Rights.insert(CourseRights::ReadOnly);
    EXPECT_EQ(AddMenuDish(*Dm, QStringLiteral("1"), 202), 0);
    EXPECT_EQ(DoneSelectedDishes(*Dm, {a}), 0);
    EXPECT_EQ(Number(QStringLiteral("select count(*) from ORDJOB where OJB_ORD_NO = 600")), 1);
}

TEST_P(FoodDataTest, MenusExcludeEachOtherAndTheIndividualMenuIsTheStandard)
{
    // The two modes exclude each other through their setters: switching one on switches the other
    // off. Assigning ByGroups or ByDiagnosis directly would bypass that. The last call leaves the
    // diagnosis mode on, which the query below depends on.
    TFoodMenuMode m;
    m.SetByGroups(true);
    m.SetByDiagnosis(true);
    EXPECT_FALSE(m.ByGroups);
    m.SetByGroups(true);
    EXPECT_FALSE(m.ByDiagnosis);
    m.SetByDiagnosis(true);
    m.DiaNo = 301; // standard: 201 and 202; priced in tariff 2: both
    const TOrdSql s = FoodMenuSql(m, 2);
    TQuery q(Db());
    q.SetSql(s.Text);
    for (auto it = s.Params.begin(); it != s.Params.end(); ++it)
        q.SetParam(it.key(), it.value());
    QStringList names;
    for (q.Open(); !q.Eof(); q.Next())
        names << q.FieldByName(QStringLiteral("JOB_NAME")).AsString();
    EXPECT_EQ(names, (QStringList{QStringLiteral("Осмотр"), QStringLiteral("Пломба")}));
}

TEST_P(FoodDataTest, GroupsAndMenuKeepToTheDivisionAndSortByTheirColumns)
{
    ASSERT_NO_FATAL_FAILURE(CreateTables({"JOBLISTS", "JOBLIS", "DIVINDEX"}));
    Exec("insert into JOBLISTS (JLI_NO, JLI_NAME, JLI_CODE, JLI_DIV_NO) values "
         "(0, 'Все', '0', NULL), (1, 'Горячее', '2', 5), (2, 'Напитки', '1', 6), "
         "(3, 'Десерты', '3', 7)");
    Exec("update JOBS set JOB_DIV_NO = 5 where JOB_NO in (201, 202)");
    Exec("update JOBS set JOB_DIV_NO = 6 where JOB_NO = 203");
    // The kitchen 5 with its bar 6 below it; the pastry shop 7 apart.
    Exec("insert into DIVINDEX (DVI_MAS_NO, DVI_DET_NO) values (5, 5), (5, 6), (6, 6), (7, 7)");
    auto rows = [this](const TOrdSql& s, const char* field) {
        TQuery q(Db());
        q.SetSql(s.Text);
        for (auto it = s.Params.begin(); it != s.Params.end(); ++it)
            q.SetParam(it.key(), it.value());
        QStringList list;
        for (q.Open(); !q.Eof(); q.Next())
            list << q.FieldByName(QLatin1String(field)).AsString();
        return list;
    };
    const auto groups = [&](const TFoodMenuMode& m) { return rows(FoodGroupsSql(m), "JLI_NAME"); };
    const auto menu = [&](const TFoodMenuMode& m) { return rows(FoodMenuSql(m, 2), "JOB_NAME"); };
    const QString hot = QStringLiteral("Горячее"), drinks = QStringLiteral("Напитки"),
                  sweets = QStringLiteral("Десерты"), exam = QStringLiteral("Осмотр"),
                  filling = QStringLiteral("Пломба"), talk = QStringLiteral("Консультация"),
                  xray = QStringLiteral("Снимок");
    TFoodMenuMode m;
    // No filter: every group but the root, by code; the whole menu, by the dish's code.
    EXPECT_EQ(groups(m), (QStringList{drinks, hot, sweets}));
    EXPECT_EQ(menu(m), (QStringList{exam, filling, talk, xray}));
    m.ByDiv = true;
    m.DivNo = 5;
    EXPECT_EQ(groups(m), (QStringList{hot}));
    EXPECT_EQ(menu(m), (QStringList{exam, filling}));
    // DIVINDEX pairs master 5 with 5 itself and with 6, so the filter now also lets through the
    // drinks group and dish 203, both of division 6. Division 7 stays out.
    m.WithChildren = true; // "и ниже"
    EXPECT_EQ(groups(m), (QStringList{drinks, hot}));
    EXPECT_EQ(menu(m), (QStringList{exam, filling, talk}));
    // A group chooses the dishes itself: the division applies to the whole menu only.
    Exec("insert into JOBLIS (JIL_JLI_NO, JIL_JOB_NO) values (3, 204)");
    // Dish 204 belongs to group 3 and has been given no division by this test, yet it is listed
    // with the filter on division 5 still set, because a chosen group replaces that filter for the
    // menu.
    m.SetByGroups(true);
    m.GroupNo = 3;
    EXPECT_EQ(menu(m), (QStringList{xray}));
    m.SetByGroups(false);
    // Title clicks: a column of the list sorts it; anything else keeps the designed order.
    m.GroupOrder = QStringLiteral("JLI_NAME");
    EXPECT_EQ(groups(m), (QStringList{hot, drinks}));
    m.MenuOrder = QStringLiteral("JPR_COST");
    EXPECT_EQ(menu(m), (QStringList{filling, talk, exam}));
    m.MenuOrder = QStringLiteral("JOB_NAME; delete from JOBS");
    // JLI_DIV_NO is a real column of the table but none the groups can be sorted by: it would give
    // hot (5) before drinks (6), and the expected order is again the one by code.
    m.GroupOrder = QStringLiteral("JLI_DIV_NO");
    EXPECT_EQ(menu(m), (QStringList{exam, filling, talk}));
    EXPECT_EQ(groups(m), (QStringList{drinks, hot}));
}

TEST_P(FoodDataTest, DayListFilters)
{
    AddProgramIndexes(*Db());
    // 601 a new order without table, place or client; 602 at 00:00 of the next day, closed and
    // paid; 603 closed only, outside the hall, payment 121; 604 of another day.
    const QDate day(2026, 5, 4);
    // Stores an order with place 73 and waiter 62 filled in; a null QVariant leaves the closing,
    // payment or table column NULL. Order 601 then has place and waiter emptied, so it is listed
    // only if the query keeps orders without them.
    auto add = [&](int no, int type, const QDateTime& at, QVariant fini, QVariant paid, int pmt,
                   QVariant cab) {
        Exec("insert into ORDERS (ORD_NO, ORD_TYPE, ORD_STRT, ORD_FINI, ORD_PAID, ORD_PMT_NO, "
             "ORD_CAB_NO, ORD_PLA_NO, ORD_DOC1_NO, ORD_CRN_NO) values (:No, :Type, :At, :Fini, "
             ":Paid, :Pmt, :Cab, 73, 62, 100)",
             {{QStringLiteral("No"), no},
              {QStringLiteral("Type"), type},
              {QStringLiteral("At"), at},
              {QStringLiteral("Fini"), fini},
              {QStringLiteral("Paid"), paid},
              {QStringLiteral("Pmt"), pmt},
              {QStringLiteral("Cab"), cab}});
    };
    const QDateTime t(day, QTime(13, 0));
    add(601, 106, t, {}, {}, 120, {});
    Exec("update ORDERS set ORD_PLA_NO = NULL, ORD_DOC1_NO = NULL where ORD_NO = 601");
    add(602, 106, QDateTime(day.addDays(1), QTime(0, 0)), t, t, 120, 71);
    add(603, 112, t, t, {}, 121, 72);
    add(604, 106, QDateTime(day.addDays(3), QTime(9, 0)), {}, {}, 120, 71);
    auto list = [&](TFoodListFilter f) {
        const TOrdSql s = FoodListSql(f);
        TQuery q(Db());
        q.SetSql(s.Text);
        for (auto it = s.Params.begin(); it != s.Params.end(); ++it)
            q.SetParam(it.key(), it.value());
        QList<int> keys;
        for (q.Open(); !q.Eof(); q.Next())
            keys << q.FieldByName(QStringLiteral("ORD_NO")).AsInteger();
        return keys;
    };
    struct TCase
    {
        const char* Name;
        TFoodListFilter F;
        QList<int> Keys;
    };
    auto f = [&](auto change) {
        TFoodListFilter x;
        x.Day = day;
        change(x);
        return x;
    };
    // Expected keys follow from the time, newest first: 602 at 00:00 on 5 May, 603 and 601 at
    // 13:00, 600 at 12:30. The upper bound of the day is inclusive, which is why 602 is listed
    // under 4 May and under 5 May. Order 604, three days later, must appear nowhere. Without Plus
    // the order with payment 121 drops out. The lower-case column name is accepted as a sort,
    // while "1; drop" falls back to the time.
    const TCase cases[] = {
        {"all", f([](auto&) {}), {602, 603, 601, 600}},
        {"next day too", f([&](auto& x) { x.Day = day.addDays(1); }), {602}},
        {"hall", f([](auto& x) { x.Type = 106; }), {602, 601, 600}},
        {"outside", f([](auto& x) { x.Type = 112; }), {603}},
        {"done", f([](auto& x) { x.Done = true; }), {602, 603}},
        {"done and paid", f([](auto& x) { x.Done = x.Paid = true; }), {602}},
        {"no plus", f([](auto& x) { x.Plus = false; }), {602, 601, 600}},
        {"by table",
         f([](auto& x) {
             x.ByTable = true;
             x.TableNo = 72;
         }),
         {603}},
        {"by place",
         f([](auto& x) {
             x.ByPlace = true;
             x.PlaceNo = 73;
         }),
         {602, 603}},
        {"by number", f([](auto& x) { x.Order = QStringLiteral("ord_no"); }), {603, 602, 601, 600}},
        {"bad order",
         f([](auto& x) { x.Order = QStringLiteral("1; drop"); }),
         {602, 603, 601, 600}},
    };
    for (const TCase& c : cases) {
        QList<int> keys = list(c.F);
        // Orders of the same time come by key, highest first.
        EXPECT_EQ(keys, c.Keys) << c.Name;
    }
}

TEST_P(FoodDataTest, DeleteAsksTwiceAuditsAndRefusesOnlyReadOnlyAccess)
{
    ASSERT_GT(InsDishLine(*Dm, 1, 1, 202), 0);
    Exec("insert into ORDSTF (OSF_NO, OSF_ORD_NO, OSF_STF_NO) values (901, 600, 401)");
    // The user is made person 63, different from waiter 62, and DeleteAudit is switched on; the
    // LOG row checked below carries that right's number in LOG_FUN_NO.
    MainState().UserPerNo = 63;
    Rights.insert(FoodOrder::DeleteAudit);

    // No to the second question keeps everything.
    Dialogs_.QueueAnswer(QMessageBox::Yes);
    Dialogs_.QueueAnswer(QMessageBox::No);
    EXPECT_FALSE(DeleteFoodOrder(Db(), 600));
    EXPECT_EQ(Number(QStringLiteral("select count(*) from ORDERS where ORD_NO = 600")), 1);

    Dialogs_.QueueAnswer(QMessageBox::Yes);
    Dialogs_.QueueAnswer(QMessageBox::Yes);
    EXPECT_TRUE(DeleteFoodOrder(Db(), 600));
    EXPECT_FALSE(Db()->InTransaction());
    for (const char* sql : {"select count(*) from ORDERS where ORD_NO = 600",
                            "select count(*) from ORDJOB where OJB_ORD_NO = 600",
                            "select count(*) from ORDSTF where OSF_ORD_NO = 600"})
        EXPECT_EQ(Number(QString::fromUtf8(sql)), 0) << sql;
    TQuery log(Db());
    log.SetSql(QStringLiteral("select LOG_TABLE, LOG_ACTION, LOG_TAB_NO, LOG_FUN_NO, LOG_NOTE "
                              "from LOG"));
    log.Open();
    ASSERT_FALSE(log.Eof());
    EXPECT_EQ(log.Fields(0).AsString(), QStringLiteral("Удален счет"));
    EXPECT_EQ(log.Fields(1).AsString(), QStringLiteral("D"));
    EXPECT_DOUBLE_EQ(log.Fields(2).AsFloat(), 600);
    EXPECT_EQ(log.Fields(3).AsInteger(), FoodOrder::DeleteAudit);
    EXPECT_TRUE(log.Fields(4).AsString().startsWith(QStringLiteral("Стоимость: < ")));

    // Read-only access is refused before any question.
    Rights.insert(CourseRights::ReadOnly);
    EXPECT_FALSE(DeleteFoodOrder(Db(), 500));
    EXPECT_TRUE(Dialogs_.AllAnswersUsed());
    EXPECT_EQ(Number(QStringLiteral("select count(*) from ORDERS where ORD_NO = 500")), 1);
    // A paid order goes as any other once both questions are answered.
    Rights.remove(CourseRights::ReadOnly);
    Exec("update ORDERS set ORD_PAID = :P where ORD_NO = 500",
         {{QStringLiteral("P"), QDate(2026, 3, 3)}});
    Dialogs_.QueueAnswer(QMessageBox::Yes);
    Dialogs_.QueueAnswer(QMessageBox::Yes);
    EXPECT_TRUE(DeleteFoodOrder(Db(), 500));
    EXPECT_EQ(Number(QStringLiteral("select count(*) from ORDERS where ORD_NO = 500")), 0);
    MainState().UserPerNo = 0;
}

// TEST_P only declares the bodies; this line supplies the parameter values they run with, and
// without it none of them would run.
KV_INSTANTIATE_ENGINES(FoodDataTest);
