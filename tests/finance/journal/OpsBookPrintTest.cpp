/*
 * Reads the printed form of a book of operations from seeded rows and checks both the figures and
 * the text built from them. Each test first calls ReadBookPrint for a parent book, which yields
 * one section for each direct child, then hands the result and an empty item model to
 * BookPrintReport and searches the rendered text. The model is declared before the report and
 * outlives it.
 */
#include "OpsFixture.h"

#include "core/report/Report.h"
#include "finance/journal/OpsBookPrint.h"

#include <QStandardItemModel>

class OpsBookPrintTest : public TOpsTest
{
protected:
    void SetUp() override
    {
        // The base set-up comes first because it creates the tables that the operations and books
        // below are inserted into.
        TOpsTest::SetUp();
        AddOp({1, At(2, 10), 0, 100, {{"PSA_DOCUMENT", "ПКО 1"}, {"PSA_PAYT_NAME", "Прием"}}});
        AddOp({2, At(1, 10), 0, 50, {{"PSA_CUR_RATE_DEB", 2}}});
        AddOp({3, At(3, 10), 0, 7, {{"PSA_PMT_NO", 121}}});
        // "Доходы" with two sub-books; operation 1 filed in both.
        Exec("insert into PAYLISTS (PAL_NO, PAL_PAL_NO, PAL_CODE, PAL_NAME, PAL_CHILDS, "
             "PAL_TOTSTR1) values (1, 0, '1', 'Доходы', 2, null), (2, 1, '1', 'Услуги', 0, "
             "'Итого по услугам'), (3, 1, '2', 'Товары', 0, null), (4, 0, '2', 'Пустая', 0, null)");
        // Filing is a separate link row, so operation 1 belongs to books 2 and 3 at once, while
        // book 4 gets none.
        Exec("insert into PAYLIS (PAIL_PAL_NO, PAIL_PSA_NO) values (2, 1), (2, 2), (2, 3), (3, 1)");
    }
};

TEST_P(OpsBookPrintTest, NumbersRunAcrossBooksAndAnOperationInTwoCountsTwice)
{
    const TBookPrint p = ReadBookPrint(1, false);
    ASSERT_EQ(p.Sections.size(), 2);
    EXPECT_EQ(p.Sections[0].Name, "Услуги");
    ASSERT_EQ(p.Sections[0].Lines.size(), 2); // method 121 left out
    EXPECT_EQ(p.Sections[0].Lines[0].No, 1);
    // Operation 2 is dated 1 March and operation 1 the 2nd, so the line of 50 comes first although
    // its key is higher.
    EXPECT_EQ(p.Sections[0].Lines[0].Deb, 50); // by date
    EXPECT_EQ(p.Sections[1].Lines[0].No, 3);
    EXPECT_DOUBLE_EQ(p.Sections[0].Total, 200); // 50 at rate 2 + 100
    EXPECT_DOUBLE_EQ(p.Sections[1].Total, 100);
    // Running carries the earlier sections along: 200 from the first plus 100 here. Line numbers
    // do the same, which is why this section starts at 3.
    EXPECT_DOUBLE_EQ(p.Sections[1].Running, 300);
    EXPECT_DOUBLE_EQ(p.Total, 300);
    // The second argument brings method 121 back in, so operation 3 joins the two lines counted
    // above.
    EXPECT_EQ(ReadBookPrint(1, true).Sections[0].Lines.size(), 3);

    QStandardItemModel model;
    const QString text = BookPrintReport(p, model).Build().ToText();
    EXPECT_EQ(text.count("I. Доходы и расходы"), 2);
    EXPECT_TRUE(text.contains("Итого по услугам")) << qPrintable(text);
    EXPECT_TRUE(text.contains("ПКО 1"));
    EXPECT_TRUE(text.contains("300.00"));
    EXPECT_TRUE(text.contains("Справка к разделу I:"));
}

TEST_P(OpsBookPrintTest, ABookWithoutChildrenPrintsItsHeadersAndZero)
{
    const TBookPrint p = ReadBookPrint(4, false);
    EXPECT_TRUE(p.Sections.isEmpty());
    QStandardItemModel model;
    const QString text = BookPrintReport(p, model).Build().ToText();
    EXPECT_TRUE(text.contains("Книга учета доходов и расходов"));
    EXPECT_TRUE(text.contains("010 Сумма полученных доходов за налоговый период"));
    EXPECT_TRUE(text.contains("0.00")) << qPrintable(text);
    // A child book without operations keeps its heading and a total of 0.00.
    const TBookPrint leaf = ReadBookPrint(0, false);
    QStandardItemModel m2;
    const QString t2 = BookPrintReport(leaf, m2).Build().ToText();
    // Parent 0 yields the two top-level books, 1 and 4, and the heading is printed once for each
    // of them.
    EXPECT_EQ(t2.count("I. Доходы и расходы"), 2) << qPrintable(t2);
    EXPECT_TRUE(t2.contains("Пустая"));
}

KV_INSTANTIATE_ENGINES(OpsBookPrintTest);
