// The statistics windows: the pass of "+" read at the next refresh, title clicks and the
// enterprise's weeks with nobody chosen.

#include "finance/statistics/SlsForms.h"
#include "TestSql.h"
#include "core/shell/UserRights.h"
#include "finance/statistics/SlsCalc.h"

#include <QCheckBox>
#include <QHeaderView>
#include <QSet>
#include <QStandardItemModel>
#include <QTableView>

class SlsFormsTest : public TSqlDbTest
{
protected:
    void SetUp() override
    {
        TSqlDbTest::SetUp();
        ASSERT_NO_FATAL_FAILURE(
            CreateTables({"PERSONS", "SALSTA", "PREFERENCES", "ORGANIZATIONS"}));
        Exec("insert into PERSONS (PER_NO, PER_FULL_NAME) values (20, 'Бобров'), (21, 'Аистов')");
        const QDate w = QDate::currentDate().addDays(-30);
        const QVariantMap p{
            {QStringLiteral("S"), QDateTime(SlsWeekStart(w), QTime(0, 0))},
            {QStringLiteral("F"), QDateTime(SlsWeekStart(w).addDays(6), QTime(0, 0))}};
        Exec("insert into SALSTA (SLS_DOC_NO, SLS_OPE_NO, SLS_PMT_NO, SLS_DATE_WS, SLS_DATE_WF,"
             " SLS_PLE, SLS_TLE, SLS_KRE_RUB, SLS_VIS) values (0, 0, 0, :S, :F, 4, 8, 1000, 10),"
             " (0, 0, 121, :S, :F, 5, 9, 1500, 12), (20, 0, 0, :S, :F, 1, 2, 500, 3),"
             " (21, 0, 0, :S, :F, 3, 1, 250, 7), (21, 0, 121, :S, :F, 3, 1, 250, 7)",
             p);
    }
    void TearDown() override
    {
        SetUserFunctionChecker({});
        TSqlDbTest::TearDown();
    }
    static void SetRights(QSet<int> rights)
    {
        SetUserFunctionChecker([rights](int no) { return rights.contains(no); });
    }
};

TEST_P(SlsFormsTest, PlusTakesEffectAtTheNextRefreshAndComputedTitlesDoNotSort)
{
    SetRights({100000});
    TSlsDocsForm form(nullptr, Db());
    ASSERT_TRUE(form.BlackCB->isChecked());
    form.Refresh();
    EXPECT_EQ(form.SvoGrid->Model->rowCount(), 1); // only 21 has rows of pass 121
    EXPECT_EQ(form.TotGrid->Model->item(0, 1)->text(), QStringLiteral("1500.00"));
    form.BlackCB->setChecked(false);
    EXPECT_EQ(form.SvoGrid->Model->rowCount(), 1);
    form.Refresh();
    ASSERT_EQ(form.SvoGrid->Model->rowCount(), 2);
    EXPECT_EQ(form.SvoGrid->Model->item(0, 0)->text(), QStringLiteral("Аистов"));

    // "ВЛ/ПЛ" (13) and "Ср=Нр/ВЛе" (5) are computed: no new order; "ПЛе" (8) sorts upwards.
    Q_EMIT form.SvoGrid->View->horizontalHeader()->sectionClicked(13);
    EXPECT_EQ(form.SvoGrid->Model->item(0, 0)->text(), QStringLiteral("Аистов"));
    Q_EMIT form.SvoGrid->View->horizontalHeader()->sectionClicked(5);
    EXPECT_EQ(form.SvoGrid->Model->item(0, 0)->text(), QStringLiteral("Аистов"));
    Q_EMIT form.SvoGrid->View->horizontalHeader()->sectionClicked(8);
    EXPECT_EQ(form.SvoGrid->Model->item(0, 0)->text(), QStringLiteral("Бобров"));

    // Nobody chosen: the enterprise's week.
    ASSERT_EQ(form.TabGrid->Model->rowCount(), 1);
    EXPECT_EQ(form.TabGrid->Model->item(0, 14)->text(), QStringLiteral("8"));
    form.ChooseSpecialist(20, QStringLiteral("Бобров"));
    EXPECT_EQ(form.TabGrid->Model->item(0, 14)->text(), QStringLiteral("2"));
}

TEST_P(SlsFormsTest, WithoutTheRightOnlyThePlainRowsAreShown)
{
    SetRights({});
    TSlsTotForm form(nullptr, Db());
    EXPECT_FALSE(form.BlackCB->isChecked());
    form.Refresh();
    ASSERT_EQ(form.VisitGrid->Model->rowCount(), 1);
    EXPECT_EQ(form.VisitGrid->Model->item(0, 3)->text(), QStringLiteral("10"));
}

KV_INSTANTIATE_ENGINES(SlsFormsTest);
