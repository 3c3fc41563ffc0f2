// The enterprise statistics after "Расчет": its charts show what the calculation dialog left in
// the statistics tables as soon as the dialog's work ends, without "Обновить".

#include "finance/statistics/CalcSls.h"
#include "finance/statistics/SlsCalc.h"
#include "finance/statistics/SlsForms.h"
#include "TestSql.h"
#include "core/shell/UserRights.h"
#include "core/ui/Dialogs.h"
#include "core/ui/ModalRunner.h"

#include <QChart>
#include <QChartView>
#include <QLineSeries>
#include <QPushButton>

class SlsAfterCalcTest : public TSqlDbTest
{
protected:
    void SetUp() override
    {
        TSqlDbTest::SetUp();
        ASSERT_NO_FATAL_FAILURE(
            CreateTables({"PERSONS", "SALSTA", "PREFERENCES", "ORGANIZATIONS"}));
        // Denies every user right, so the form does not depend on a logged-in user. The checker is
        // shared by the whole process, and TearDown therefore sets it back to an empty one.
        SetUserFunctionChecker([](int) { return false; });
        // The form's period is not set in this test, so the row is dated relative to today and not
        // to a fixed day.
        const QDate w = QDate::currentDate().addDays(-30);
        Exec("insert into SALSTA (SLS_DOC_NO, SLS_OPE_NO, SLS_PMT_NO, SLS_DATE_WS, SLS_DATE_WF,"
             " SLS_KRE_USD, SLS_KRE_RUB) values (0, 0, 0, :S, :F, 20, 1000)",
             {{QStringLiteral("S"), QDateTime(SlsWeekStart(w), QTime(0, 0))},
              {QStringLiteral("F"), QDateTime(SlsWeekStart(w).addDays(6), QTime(0, 0))}});
    }
    void TearDown() override
    {
        SetUserFunctionChecker({});
        TSqlDbTest::TearDown();
    }
    // Returns -1 when the chart has no line series, which keeps a missing series apart from a line
    // with no points.
    static int Points(QChartView* view)
    {
        auto* line = qobject_cast<QLineSeries*>(view->chart()->series().value(0));
        return line ? int(line->count()) : -1;
    }
    TScriptedDialogs Dialogs_;
    TScriptedModalRunner Runner;
};

TEST_P(SlsAfterCalcTest, ChartsShowTheTablesAsTheCalculationDialogLeavesThem)
{
    TSlsTotForm tot(nullptr, Db());
    tot.Refresh();
    // One stored week gives one point. Without this check, the later zero could come from a chart
    // that never showed anything.
    ASSERT_EQ(Points(tot.IncomeUsdChart), 1);
    int shownInDialog = -1;
    // The queued function runs in place of the dialog's modal loop when the button opens it. It
    // returns a value, so a fatal assertion cannot be used inside; the null check returns by hand.
    Runner.Queue([&](QDialog* d) {
        auto* calc = qobject_cast<TCalcSlsForm*>(d);
        EXPECT_NE(calc, nullptr);
        if (!calc)
            return 0;
        Dialogs_.QueueAnswer(QMessageBox::Yes);
        calc->ClearAllBtn->click();
        // Behind the dialog the window already shows the emptied tables.
        shownInDialog = Points(tot.IncomeUsdChart);
        return 0;
    });
    tot.CalcBtn->click();
    // Proves that the queued function really ran.
    EXPECT_EQ(Runner.Shown(), 1);
    EXPECT_EQ(Count("select count(*) from SALSTA"), 0);
    EXPECT_EQ(shownInDialog, 0);
    EXPECT_EQ(Points(tot.IncomeUsdChart), 0);
}

KV_INSTANTIATE_ENGINES(SlsAfterCalcTest);
