/*
 * Tests the orthodontic estimate in two layers. The plain tests feed CalcOrtEstimate a map of
 * fields and compare the sums and the values taken from the duration table. The form tests open
 * the estimate of course 500 four times in a row, each opening building on the row that the one
 * before it stored in ORDEST, so their order matters.
 */
#include "../CoursesFixture.h"

#include "courses/dental/OrtEst.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>

namespace {

// A form with the first choice everywhere: fourteen fields hold 1 and the five optional ones 0,
// which gives a total of 14.
QHash<QString, QVariant> FirstChoices()
{
    QHash<QString, QVariant> v;
    for (const char* c : {"ORE_11", "ORE_12", "ORE_21", "ORE_22", "ORE_31", "ORE_32", "ORE_41",
                          "ORE_42", "ORE_51", "ORE_52", "ORE_7S", "ORE_8S", "ORE_9S", "ORE_10S"})
        v.insert(QLatin1String(c), 1);
    for (const char* c : {"ORE_12S", "ORE_13S", "ORE_14S", "ORE_15S", "ORE_16S"})
        v.insert(QLatin1String(c), 0);
    return v;
}

int I(const QHash<QString, QVariant>& v, const char* c)
{
    return v.value(QLatin1String(c)).toInt();
}

} // namespace

TEST(OrtEstimateTest, TotalsAndTheDurationTable)
{
    QHash<QString, QVariant> v = FirstChoices();
    // Neither the sixth row nor ORE_11S enters the total.
    v.insert(QStringLiteral("ORE_61"), 4);
    v.insert(QStringLiteral("ORE_11S"), 9);
    CalcOrtEstimate(v);
    // ORE_1S is ORE_11 + ORE_12 = 2. Five such rows give 10 and ORE_7S to ORE_10S add 4, so the
    // total is 14 although ORE_6S is 4 and ORE_11S is 9.
    EXPECT_EQ(I(v, "ORE_1S"), 2);
    EXPECT_EQ(I(v, "ORE_6S"), 4);
    EXPECT_EQ(I(v, "ORE_SUM"), 14);
    EXPECT_EQ(I(v, "ORE_MON"), 8);
    EXPECT_EQ(I(v, "ORE_VIS"), 19);
    EXPECT_EQ(I(v, "ORE_UET"), 27);

    // "закрывания рта (1)" and "глотания" add 6.
    v.insert(QStringLiteral("ORE_12S"), 1);
    v.insert(QStringLiteral("ORE_16S"), 5);
    // The same map is calculated again: 14 + 1 + 5 = 20. The sums are made afresh, not added to
    // the earlier results.
    CalcOrtEstimate(v);
    EXPECT_EQ(I(v, "ORE_SUM"), 20);
    EXPECT_EQ(I(v, "ORE_MON"), 12);

    // An empty field counts as 0; 75 is the last row.
    QHash<QString, QVariant> top;
    top.insert(QStringLiteral("ORE_11"), QVariant());
    top.insert(QStringLiteral("ORE_7S"), 75);
    CalcOrtEstimate(top);
    EXPECT_EQ(I(top, "ORE_SUM"), 75);
    EXPECT_EQ(I(top, "ORE_MON"), 40);
    EXPECT_EQ(I(top, "ORE_VIS"), 54);
    EXPECT_EQ(I(top, "ORE_UET"), 129);
    // 76 and -1 have no row: the results stay as they were.
    for (const int total : {76, -1}) {
        // Each run starts from a copy holding the results for 75, so values left untouched can be
        // recognised: only ORE_SUM follows the new total.
        QHash<QString, QVariant> out = top;
        out.insert(QStringLiteral("ORE_7S"), total);
        CalcOrtEstimate(out);
        EXPECT_EQ(I(out, "ORE_SUM"), total);
        EXPECT_EQ(I(out, "ORE_MON"), 40) << total;
        EXPECT_EQ(I(out, "ORE_VIS"), 54) << total;
        EXPECT_EQ(I(out, "ORE_UET"), 129) << total;
    }
    // The visits as the scale has them.
    TOrtDuration row;
    ASSERT_TRUE(OrtDuration(17, row));
    EXPECT_EQ(row.Visits, 27);
    ASSERT_TRUE(OrtDuration(60, row));
    EXPECT_EQ(row.Visits, 62);
    ASSERT_TRUE(OrtDuration(0, row));
    EXPECT_EQ(row.Months, 0);
    EXPECT_FALSE(OrtDuration(76, row));
}

class OrtEstFormTest : public TCourseTest
{
protected:
    void SetUp() override
    {
        TCourseTest::SetUp();
        // OpenOrtEstimate has no form of its own to name here; the editor is registered before a
        // test opens it.
        TOrdsDM::Editors().Ore = EditorOf<TOrtEstForm>();
    }
    TScriptedModalRunner Runner;
};

TEST_P(OrtEstFormTest, OneRowPerCourseFoundByItsCourse)
{
    // A row of another course is not this course's estimate.
    Exec("insert into ORDEST (ORE_NO, ORE_ORD_NO, ORE_SUM) values (1, 499, 3)");
    Runner.Queue([](QDialog* d) {
        auto* f = static_cast<TOrtEstForm*>(d);
        for (auto it = f->Choices.begin(); it != f->Choices.end(); ++it)
            f->Choose(it.key(), 1);
        // Setting every choice to 1 must not tick the optional boxes, which add to the total.
        EXPECT_FALSE(f->Checks.value(QStringLiteral("ORE_12S"))->isChecked());
        f->OKBtn->click();
        return 0;
    });
    ASSERT_TRUE(OpenOrtEstimate(*Dm));
    EXPECT_EQ(Count("select COUNT(*) from ORDEST where ORE_ORD_NO = 500 and ORE_SUM = 14 and "
                    "ORE_MON = 8 and ORE_VIS = 19 and ORE_UET = 27 and ORE_1S = 2 and ORE_12S = 0 "
                    "and ORE_16S = 0"),
              1);

    // The second opening edits the same row; OK without a change still calculates and stores.
    Runner.Queue([](QDialog* d) {
        auto* f = static_cast<TOrtEstForm*>(d);
        EXPECT_EQ(f->Fields.value(QStringLiteral("ORE_SUM"))->text(), QStringLiteral("14"));
        EXPECT_EQ(f->Choices.value(QStringLiteral("ORE_21"))->checkedId(), 1);
        f->Checks.value(QStringLiteral("ORE_12S"))->click();
        // This box stands for 5 points, not 1, and its field must show that.
        f->Checks.value(QStringLiteral("ORE_16S"))->click();
        EXPECT_EQ(f->Fields.value(QStringLiteral("ORE_16S"))->text(), QStringLiteral("5"));
        f->CalcAllBtn->click();
        EXPECT_EQ(f->Fields.value(QStringLiteral("ORE_SUM"))->text(), QStringLiteral("20"));
        f->OKBtn->click();
        return 0;
    });
    ASSERT_TRUE(OpenOrtEstimate(*Dm));
    EXPECT_EQ(Count("select COUNT(*) from ORDEST where ORE_ORD_NO = 500"), 1);
    EXPECT_EQ(Count("select COUNT(*) from ORDEST where ORE_ORD_NO = 500 and ORE_SUM = 20 and "
                    "ORE_MON = 12 and ORE_12S = 1 and ORE_16S = 5"),
              1);

    // A total typed above 75 keeps the results; Cancel stores nothing.
    Runner.Queue([](QDialog* d) {
        auto* f = static_cast<TOrtEstForm*>(d);
        QLineEdit* e = f->Fields.value(QStringLiteral("ORE_7S"));
        e->setText(QStringLiteral("70"));
        // setText() doesn't emit textEdited(), so the script emits it as typing would.
        Q_EMIT e->textEdited(e->text());
        f->OKBtn->click();
        return 0;
    });
    ASSERT_TRUE(OpenOrtEstimate(*Dm));
    // 20 - 1 + 70 = 89 has no row in the table, so the 12 months and 25 visits of total 20 remain.
    EXPECT_EQ(Count("select COUNT(*) from ORDEST where ORE_ORD_NO = 500 and ORE_SUM = 89 and "
                    "ORE_MON = 12 and ORE_VIS = 25"),
              1);
    Runner.Queue([](QDialog* d) {
        auto* f = static_cast<TOrtEstForm*>(d);
        f->Choose(QStringLiteral("ORE_11"), 3);
        f->CancelBtn->click();
        return 0;
    });
    EXPECT_FALSE(OpenOrtEstimate(*Dm));
    // The choice of 3 was cancelled, so the row still holds the 1 from the first opening.
    EXPECT_EQ(Count("select COUNT(*) from ORDEST where ORE_ORD_NO = 500 and ORE_11 = 1"), 1);
}
KV_INSTANTIATE_ENGINES(OrtEstFormTest);
