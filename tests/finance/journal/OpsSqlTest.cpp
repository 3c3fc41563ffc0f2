/*
 * Runs the SQL of the payments journal on a small set of operations and compares the keys, sums
 * and texts that come back. The tables are filled before each test; a test then sets up a filter,
 * passes it to a builder and gets back the text with its parameters, which have to be set on the
 * query before it is opened. Most expected values follow from the ten operations of the fixture,
 * so a change to a sum, a date or a key there shifts the results of several tests.
 */
#include "OpsFixture.h"

#include <functional>
#include <random>

namespace {
// Sorts the keys a case expects, since Keys gives them in ascending order whatever order the query
// has. L({}) is the empty list, for a condition that nobody meets.
QList<double> L(std::initializer_list<double> v)
{
    QList<double> l(v);
    std::sort(l.begin(), l.end());
    return l;
}
} // namespace

class OpsSqlTest : public TOpsTest
{
protected:
    // Each operation stands at a boundary or carries a value that one of the filters looks for.
    // The sums are small and different, so a wrong total tells which operation was lost or let in.
    void SetUp() override
    {
        TOpsTest::SetUp();
        // The one operation here with a charge, a specialist 1 and a division: 100 charged and 100
        // paid. The salary, specialist 1 and division cases rest on it.
        AddOp(
            {1, At(10, 10), 100, 100, {{"PSA_PER_NO", 30}, {"PSA_DOC_NO", 20}, {"PSA_DIV_NO", 7}}});
        // The last second of 10 March: a period that ends on the 10th has to include it.
        AddOp({2,
               At(10, 23, 59, 59),
               0,
               50,
               {{"PSA_PER_NO", 31}, {"PSA_ME3_NO", 21}, {"PSA_PMT_NO", 120}, {"PSA_ORG_NO", 5}}});
        // Midnight belongs to the 11th, so an inclusive upper bound on the 10th would wrongly let
        // this one in. Operation 4 tests the lower bound in the same way, one second before the
        // 10th begins.
        AddOp({3, At(11, 0), 0, 10, {{"PSA_PER_NO", 30}, {"PSA_ME3_NO", 20}}});
        AddOp({4, At(9, 23, 59, 59), 0, 5, {{"PSA_PER_NO", 30}, {"PSA_MOVE", 1}}});
        AddOp({5, At(10, 11), 0, 1000, {{"PSA_PER_NO", 30}, {"PSA_ORG_NO", 10}}}); // deposit
        AddOp({6, At(10, 12), 0, 70, {{"PSA_PER_NO", 30}, {"PSA_PMT_NO", 121}}});  // hidden
        // Form 0 is a stored value, unlike the null of operation 10: a filter on form 0 finds this
        // operation and not that one.
        AddOp({7, At(10, 13), 0, 3, {{"PSA_PER_NO", 30}, {"PSA_PMT_NO", 0}}});
        AddOp({8, At(10, 14), 0, 0, {{"PSA_SUR_DEB", 40}, {"PSA_PER_NO", 30}}}); // expense only
        AddOp({9, At(10, 15), 0, 9, {{"PSA_CUR_NO_DEB", 999}}});                 // unknown currency
        // In SQL a comparison with null is neither true nor false, so a bare "not equal to 10" on
        // the organisation would drop this row. It has to stay in the list.
        AddOp({10, At(10, 16), 0, 2, {{"PSA_ORG_NO", QVariant()}, {"PSA_PMT_NO", QVariant()}}});
        // Books: 1 "Доходы" with nested 2; 1 holds operation 1, 2 holds 2.
        Exec("insert into PAYLISTS (PAL_NO, PAL_PAL_NO, PAL_NAME, PAL_CHILDS) values "
             "(1, 0, 'Доходы', 1), (2, 1, 'Услуги', 0)");
        // Has to follow the insert, because the index is built from the books stored by then.
        // Without the entry for book 2 under book 1, the case with nested books would find
        // operation 1 alone.
        RebuildPalIndex();
        Exec("insert into PAYLIS (PAIL_PAL_NO, PAIL_PSA_NO) values (1, 1), (2, 2)");
    }
    // The first key is the currency the sums are shown in; the other two are the rouble and the
    // dollar. Tests of other views change the first and keep 100 and 101.
    TOpsCurrencies Rub() { return {100, 100, 101}; }
};

TEST_P(OpsSqlTest, DetailedListAsATable)
{
    struct TCase
    {
        const char* Name;
        // Changes a filter that is otherwise at its defaults. The loop makes a new filter for
        // every case, so nothing carries over from one case to the next.
        std::function<void(TOpsFilter&)> Set;
        TOpsPage Page;
        QList<double> Expected;
    };
    const TCase cases[] = {
        // Deposits and method 121 out; an unknown currency out; null organisation and method in.
        {"no filter", [](TOpsFilter&) {}, TOpsPage::Both, L({1, 2, 3, 4, 7, 8, 10})},
        {"with +", [](TOpsFilter& f) { f.WithHidden = true; }, TOpsPage::Both,
         L({1, 2, 3, 4, 6, 7, 8, 10})},
        {"income page", [](TOpsFilter&) {}, TOpsPage::Income, L({1, 2, 3, 4, 7, 10})},
        {"expense page", [](TOpsFilter&) {}, TOpsPage::Expense, L({8})},
        {"one day: from 00:00 to the next 00:00",
         [](TOpsFilter& f) {
             // The same day in both dates gives the range from 10 March 00:00 up to, but not
             // including, 11 March 00:00. Operations 4 and 3 fall just outside it; operation 2 at
             // 23:59:59 is in.
             f.ByPeriod = true;
             f.From = f.To = QDate(2026, 3, 10);
         },
         TOpsPage::Both, L({1, 2, 7, 8, 10})},
        {"period ticked with an empty end",
         [](TOpsFilter& f) {
             // To stays a null date. The expected list still holds operation 4 of 9 March, so a
             // half-filled period restricts nothing, not even from its start.
             f.ByPeriod = true;
             f.From = QDate(2026, 3, 10);
         },
         TOpsPage::Both, L({1, 2, 3, 4, 7, 8, 10})},
        {"ФО ticked without a choice filters on 0", [](TOpsFilter& f) { f.Pmt.On = true; },
         TOpsPage::Both, L({7})},
        {"ФО chosen",
         [](TOpsFilter& f) {
             f.Pmt = {true, 120.0};
         },
         TOpsPage::Both, L({2})},
        {"client ticked without a value", [](TOpsFilter& f) { f.Per.On = true; }, TOpsPage::Both,
         L({1, 2, 3, 4, 7, 8, 10})},
        {"client",
         [](TOpsFilter& f) {
             // With a number the client filter works like the others. Ticked without one it lets
             // everything through, as the case above shows, while a ticked form without a number
             // looks for form 0.
             f.Per = {true, 31.0};
         },
         TOpsPage::Both, L({2})},
        {"specialist 3",
         [](TOpsFilter& f) {
             // Sp counts from zero, so index 2 is specialist 3, kept in PSA_ME3_NO. Operation 1
             // also has the key 20, but as specialist 1, and must not match.
             f.Sp[2] = {true, 20.0};
         },
         TOpsPage::Both, L({3})},
        {"organisation",
         [](TOpsFilter& f) {
             f.Org = {true, 5.0};
         },
         TOpsPage::Both, L({2})},
        {"%", [](TOpsFilter& f) { f.MovedOnly = true; }, TOpsPage::Both, L({4})},
        {"unattached", [](TOpsFilter& f) { f.Unattached = true; }, TOpsPage::Both,
         L({2, 3, 4, 7, 8, 10})},
        {"book alone",
         [](TOpsFilter& f) {
             // Book 1 holds operation 1 directly, and operation 2 lies in its nested book. The
             // "unattached" case above is not about books: operation 2 stays there although a book
             // holds it, while operation 1, the one given a division, goes.
             f.ByBook = true;
             f.BookNo = 1;
         },
         TOpsPage::Both, L({1})},
        {"book with nested books",
         [](TOpsFilter& f) {
             f.ByBook = true;
             f.BookNo = 1;
             f.WithSubBooks = true;
         },
         TOpsPage::Both, L({1, 2})},
        {"division", [](TOpsFilter& f) { f.Div = DivFilter("PSA_DIV_NO", true, 7, false); },
         TOpsPage::Both, L({1})},
        {"a book sets the division filter aside",
         [](TOpsFilter& f) {
             // Operation 2 in book 2 is not given division 7. If both conditions applied, the
             // result would be empty; finding the operation shows that the book wins.
             f.Div = DivFilter("PSA_DIV_NO", true, 7, false);
             f.ByBook = true;
             f.BookNo = 2;
         },
         TOpsPage::Both, L({2})},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TOpsFilter f;
        c.Set(f);
        const TOpsSql sql = BuildOpsSql(Dialect(), f, c.Page, Rub());
        EXPECT_EQ(Keys(sql), c.Expected);
        // The cases bring the year in through their dates alone, so finding it in the text would
        // mean that a date was written into the SQL instead of being passed as a parameter.
        EXPECT_FALSE(sql.Sql.contains(QStringLiteral("2026"))) << "values are bound";
        if (f.ByBook) {
            // A large book is asked about each operation: the same rows.
            f.ManyInBook = true;
            const TOpsSql many = BuildOpsSql(Dialect(), f, c.Page, Rub());
            EXPECT_TRUE(many.Sql.contains("exists (select 1 from PAYLIS"));
            EXPECT_EQ(Keys(many), c.Expected);
        }
    }
}

// The limit is 5,000 links, that number included. Book 3 gets 4,999 and its nested book 4 gets the
// last one, so the two calls on book 3 stand on either side of the limit.
TEST_P(OpsSqlTest, ABookHoldsManyFromAFixedNumberOfItsOperations)
{
    Exec("insert into PAYLISTS (PAL_NO, PAL_PAL_NO, PAL_NAME, PAL_CHILDS) values "
         "(3, 0, 'Большая', 1), (4, 3, 'Вложенная', 0)");
    RebuildPalIndex();
    QVariantList pal, psa;
    for (int i = 1; i <= 5000; ++i) {
        pal << (i <= 4999 ? 3 : 4);
        // No operations exist under the keys 1001 to 6000; what is counted is the links in PAYLIS.
        psa << 1000 + i;
    }
    // One transaction around the 5,000 inserts spares a commit for each of them.
    Db()->StartTransaction();
    TQuery q(Db());
    q.SetSql("insert into PAYLIS (PAIL_PAL_NO, PAIL_PSA_NO) values (:Pal, :Psa)");
    for (int i = 0; i < pal.size(); ++i) {
        q.SetParam("Pal", pal[i]);
        q.SetParam("Psa", psa[i]);
        q.ExecSql();
    }
    Db()->Commit();
    EXPECT_FALSE(BookHoldsMany(3, false)); // 4,999
    EXPECT_TRUE(BookHoldsMany(3, true));   // 5,000 with the nested book
    // Book 1 with its nested book has two links. Book 0 has no row at all, and the answer is a
    // plain no.
    EXPECT_FALSE(BookHoldsMany(1, true));
    EXPECT_FALSE(BookHoldsMany(0, true));
}

TEST_P(OpsSqlTest, ComputedColumnsFollowTheUnifyingCurrencyByKey)
{
    // 90 dollars charged at 90 and paid in euro at 100, on a dollar rate of 90.
    AddOp({20,
           At(12, 9),
           90,
           10,
           {{"PSA_CUR_NO_KRE", 101},
            {"PSA_CUR_RATE_KRE", 90},
            {"PSA_CUR_NO_DEB", 102},
            {"PSA_CUR_RATE_DEB", 100},
            {"PSA_CHECK", 1},
            {"PSA_MOVE", 1}}});
    AddOp({21, At(12, 9), 5, 0, {{"PSA_USD_RATE", 0}}}); // no dollar rate: no division by zero
    TOpsFilter f;
    f.ByPeriod = true;
    // 12 March keeps the ten operations of the fixture out, which leaves 20 and 21.
    f.From = f.To = QDate(2026, 3, 12);
    const QStringList cols{"KRE_CALC",     "DEB_CALC",  "CUR_DENOTE",
                           "CUR_DENOTE_1", "CalcCheck", "CalcMove"};
    // Ordering by the key puts operation 20 ahead of 21, so the values checked below are those of
    // 20.
    const TOpsSort byNo{"PSA_NO", false};
    QVariantList rub = Row(BuildOpsSql(Dialect(), f, TOpsPage::Both, {100, 100, 101}, byNo), cols);
    // Charged: 90 dollars * 90 = 8100 roubles. Paid: 10 euro * 100 = 1000 roubles.
    EXPECT_DOUBLE_EQ(rub[0].toDouble(), 8100);
    EXPECT_DOUBLE_EQ(rub[1].toDouble(), 1000);
    EXPECT_EQ(rub[2].toString(), "USD");
    EXPECT_EQ(rub[3].toString(), "EUR");
    EXPECT_EQ(rub[4].toString(), "#");
    EXPECT_EQ(rub[5].toString(), "%");
    // The dollar view divides the rouble sums by the operation's dollar rate: 8100 / 90 = 90 and
    // 1000 / 90 = 11.11.
    QVariantList usd = Row(BuildOpsSql(Dialect(), f, TOpsPage::Both, {101, 100, 101}, byNo), cols);
    EXPECT_DOUBLE_EQ(usd[0].toDouble(), 90);
    EXPECT_NEAR(usd[1].toDouble(), 1000.0 / 90, 1e-9);
    // Sums are brought to roubles or dollars. Currency 102 is neither, so both computed columns
    // are null, even the payment that was made in that currency.
    QVariantList eur = Row(BuildOpsSql(Dialect(), f, TOpsPage::Both, {102, 100, 101}, byNo), cols);
    EXPECT_TRUE(eur[0].isNull());
    EXPECT_TRUE(eur[1].isNull());
    // Totals over the dollar view: the row without a dollar rate counts nothing.
    TOpsSql all = BuildOpsSql(Dialect(), f, TOpsPage::Income, {101, 100, 101});
    // The check is on the rows: operation 21 stays in the list although its dollar rate is 0.
    EXPECT_EQ(Keys(all), L({20, 21}));
}

TEST_P(OpsSqlTest, SortComesFromTheKnownColumnsOnly)
{
    TOpsFilter f;
    // Returns the SQL text together with the keys in the order they arrive. Keys would not do
    // here, because it sorts them and the order is what is tested.
    const auto order = [&](const QString& col, bool desc) {
        TQuery q(Db());
        const TOpsSql sql = BuildOpsSql(Dialect(), f, TOpsPage::Both, Rub(), {col, desc});
        q.SetSql(sql.Sql);
        for (auto it = sql.Params.begin(); it != sql.Params.end(); ++it)
            q.SetParam(it.key(), it.value());
        q.Open();
        QList<double> keys;
        for (; !q.Eof(); q.Next())
            keys << q.FieldByName("PSA_NO").AsFloat();
        return std::make_pair(sql.Sql, keys);
    };
    EXPECT_EQ(order("PSA_NO", true).second, QList<double>({10, 8, 7, 4, 3, 2, 1}));
    // A computed column sorts by its sum; an unknown text gives the default, never reaching SQL.
    EXPECT_TRUE(order("DEB_CALC", false).first.contains("order by PSA_SUM_DEB"));
    const auto hostile = order("PSA_NO; drop table PATSALDO", false);
    EXPECT_FALSE(hostile.first.contains("drop"));
    EXPECT_EQ(hostile.second.first(), 3); // PSA_DATE desc: 11 March 00:00
    // The day expression is accepted as a sort name and is mapped to the column PSA_DAY.
    EXPECT_EQ(OpsSortColumn("TRUNC(PSA_DATE)"), "PSA_DAY");
}

TEST_P(OpsSqlTest, PaymentFormColumnShowsTheFormsName)
{
    TOpsFilter f;
    // Operation 6 has the hidden form 121 and is listed with this flag only, so the name "Прочие"
    // could not be checked without it.
    f.WithHidden = true;
    TQuery q(Db());
    const TOpsSql sql = BuildOpsSql(Dialect(), f, TOpsPage::Both, Rub(), {"PMT_NAME", false});
    EXPECT_TRUE(sql.Sql.contains("order by PMT_NAME"));
    q.SetSql(sql.Sql);
    for (auto it = sql.Params.begin(); it != sql.Params.end(); ++it)
        q.SetParam(it.key(), it.value());
    q.Open();
    QMap<double, QString> names;
    for (; !q.Eof(); q.Next())
        names[q.FieldByName("PSA_NO").AsFloat()] = q.FieldByName("PMT_NAME").AsString();
    EXPECT_EQ(names.value(1), "Наличные");
    EXPECT_EQ(names.value(2), "Безналичные");
    EXPECT_EQ(names.value(6), "Прочие");
    // An operation without a form (or with one not in the list) stays, its name empty.
    ASSERT_TRUE(names.contains(7));
    // For a missing key value() gives an empty text too, so the presence is asserted first.
    // Otherwise a query that lost the operation when joining the forms would pass.
    EXPECT_EQ(names.value(7), "");
    ASSERT_TRUE(names.contains(10));
    EXPECT_EQ(names.value(10), "");
}

TEST_P(OpsSqlTest, PersonsSummaryGroupsAndFiltersEachSpecialistByItsOwnColumn)
{
    TOpsFilter f;
    f.Sp[2] = {true, 21.0};
    // The specialist-3 filter keeps operation 2 only, whatever the grouping.
    EXPECT_EQ(Keys(BuildSvoSql(Dialect(), f, TOpsGroup::Client), "PER_NO"), L({31}));
    EXPECT_EQ(Keys(BuildSvoSql(Dialect(), f, TOpsGroup::Sp3), "PER_NO"), L({21}));

    TOpsFilter none;
    const TOpsSql sp1 = BuildSvoSql(Dialect(), none, TOpsGroup::Sp1, {"PER_NO", false});
    // Operation 1 by specialist 20 (100 paid, tariff 0.5); the rest have no specialist 1.
    QVariantList doc;
    {
        TQuery q(Db());
        q.SetSql(sp1.Sql);
        for (auto it = sp1.Params.begin(); it != sp1.Params.end(); ++it)
            q.SetParam(it.key(), it.value());
        q.Open();
        for (; !q.Eof(); q.Next())
            if (q.FieldByName("PER_NO").AsFloat() == 20)
                doc = {q.FieldByName("SUMKRE").AsFloat(), q.FieldByName("SUMDEB").AsFloat(),
                       q.FieldByName("SUMDEB1").AsFloat(), q.FieldByName("SALARY").AsFloat()};
    }
    // The list stays empty if no row has the key 20, and the lines below would then index past its
    // end.
    ASSERT_EQ(doc.size(), 4);
    EXPECT_DOUBLE_EQ(doc[0].toDouble(), 100);
    EXPECT_DOUBLE_EQ(doc[1].toDouble(), 100);
    EXPECT_NEAR(doc[2].toDouble(), 100.0 / 90, 1e-9);
    EXPECT_DOUBLE_EQ(doc[3].toDouble(), 50);
}

// The persons summary sums per person's key and names the persons after: the operations of no
// person and those of a person who is gone still make one row of no person, and each person's
// sums and salary are those of the person's operations.
TEST_P(OpsSqlTest, PersonsSummaryKeepsOneRowOfNoPerson)
{
    // Neither key has a person behind it, so the 4 has to land in the row of no person. By client
    // it joins operations 9 and 10: 9 + 2 + 4 = 15.
    AddOp({11, At(10, 17), 0, 4, {{"PSA_PER_NO", 99}, {"PSA_DOC_NO", 98}}}); // both gone
    struct TCase
    {
        TOpsGroup Group;
        QMap<QString, QList<double>> Rows; // by PER_NO ("" for none): SUMKRE, SUMDEB, SALARY
    };
    // The payments add up to 183 in every grouping: 118 + 50 + 15, 100 + 83 and 10 + 50 + 123. The
    // deposit's 1000 and the hidden 70 stay out, while the 9 in an unknown currency counts here,
    // though the detailed list drops it.
    const TCase cases[] = {
        {TOpsGroup::Client, {{"30", {100, 118, 0}}, {"31", {0, 50, 0}}, {"", {0, 9 + 2 + 4, 0}}}},
        {TOpsGroup::Sp1, {{"20", {100, 100, 50}}, {"", {0, 10 + 5 + 3 + 9 + 2 + 50 + 4, 0}}}},
        {TOpsGroup::Sp3,
         {{"20", {0, 10, 5}}, {"21", {0, 50, 5}}, {"", {100, 100 + 5 + 3 + 9 + 2 + 4, 0}}}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(int(c.Group));
        const TOpsSql sql = BuildSvoSql(Dialect(), TOpsFilter{}, c.Group);
        TQuery q(Db());
        q.SetSql(sql.Sql);
        for (auto it = sql.Params.begin(); it != sql.Params.end(); ++it)
            q.SetParam(it.key(), it.value());
        QMap<QString, QList<double>> rows;
        // Two rows of no person would share the key "" in the map, the second replacing the first.
        // Counting the rows as they are read reveals that.
        int count = 0;
        for (q.Open(); !q.Eof(); q.Next(), ++count)
            rows[q.FieldByName("PER_NO").IsNull() ? QString()
                                                  : q.FieldByName("PER_NO").AsString()] = {
                q.FieldByName("SUMKRE").AsFloat(), q.FieldByName("SUMDEB").AsFloat(),
                q.FieldByName("SALARY").AsFloat()};
        EXPECT_EQ(count, c.Rows.size());
        EXPECT_EQ(rows, c.Rows);
    }
}

TEST_P(OpsSqlTest, SumFilterComparesRoublesOrDollarsByTheCalculationCurrency)
{
    // Clients: 30 paid 100 + 10 + 5 + 3 = 118 roubles (1.31 dollars), 31 paid 50 (0.56).
    const TOpsSql sql = BuildSvoSql(Dialect(), TOpsFilter{}, TOpsGroup::Client);
    // The filter becomes a text condition laid over the finished summary, since the sums it
    // compares exist only after grouping. SUMDEB holds roubles and SUMDEB1 dollars, and CurNo
    // decides which is compared.
    TOpsSumFilter s;
    s.ByDeb = true;
    s.DebLow = 60;
    s.DebHigh = 200;
    s.CurNo = 100;
    EXPECT_EQ(OpsSumFilterText(s, 100), "(SUMDEB >= 60.00) and (SUMDEB <= 200.00)");
    EXPECT_EQ(Keys(sql, "PER_NO", OpsSumFilterText(s, 100)), L({30}));
    s.CurNo = 101; // dollars: 60..200 dollars is nobody
    EXPECT_EQ(Keys(sql, "PER_NO", OpsSumFilterText(s, 100)), L({}));
    s.DebLow = 0.5;
    s.DebHigh = 1;
    EXPECT_EQ(Keys(sql, "PER_NO", OpsSumFilterText(s, 100)), L({31}));
    // The bounds of the charge are left as they are by default, 0 and 100. The charge comes first
    // in the text although it was ticked second.
    s.ByKre = true; // and charged 0..100 dollars: both boxes joined
    EXPECT_EQ(OpsSumFilterText(s, 100),
              "(SUMKRE1 >= 0.00) and (SUMKRE1 <= 100.00) and (SUMDEB1 >= 0.50) and "
              "(SUMDEB1 <= 1.00)");
    EXPECT_EQ(OpsSumFilterText(TOpsSumFilter{}, 100), "");
}

TEST_P(OpsSqlTest, DaysSummarySumsCalendarDays)
{
    TOpsFilter f;
    f.ByPeriod = true;
    f.From = QDate(2026, 3, 9);
    f.To = QDate(2026, 3, 10);
    TQuery q(Db());
    const TOpsSql sql = BuildSvdSql(Dialect(), f);
    q.SetSql(sql.Sql);
    for (auto it = sql.Params.begin(); it != sql.Params.end(); ++it)
        q.SetParam(it.key(), it.value());
    q.Open();
    QList<std::pair<QDate, double>> days;
    for (; !q.Eof(); q.Next())
        days << std::make_pair(q.FieldByName("PSA_DAY").AsDate(),
                               q.FieldByName("SUMDEB").AsFloat());
    // Day 10: operations 1, 2, 7, 8, 10 and the unknown currency's 9 (its own rate): 100+50+3+9+2.
    ASSERT_EQ(days.size(), 2);
    // The days come oldest first. Operation 4, one second before midnight, makes up the 9th alone;
    // operation 3 at 00:00 on the 11th is past the end.
    EXPECT_EQ(days[0], std::make_pair(QDate(2026, 3, 9), 5.0));
    EXPECT_EQ(days[1], std::make_pair(QDate(2026, 3, 10), 164.0));
}

TEST_P(OpsSqlTest, StatusTextsOfTheSubPages)
{
    EXPECT_EQ(OpsTotalFields(TOpsPage::Expense), QStringList({"KRE_CALR", "DEB_CALR"}));
    // The balance is paid less charged, 40.50 - 100.00 = -59.50, and the numbers are padded to a
    // common width.
    EXPECT_EQ(OpsStatusTexts(TOpsPage::Income, 100, 40.5),
              QStringList({"Начислено:   100.00", "Оплачено:    40.50", "Сальдо доход:   -59.50"}));
}

// A TEST_P suite has to be instantiated for its tests to run; the engine is the parameter.
KV_INSTANTIATE_ENGINES(OpsSqlTest);
