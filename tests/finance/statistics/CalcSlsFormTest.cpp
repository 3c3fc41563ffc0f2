// The calculation dialog: the question before a run, the run's labels and "Стоп" answered while
// the run pumps events.

#include "TestSql.h"
#include "core/lib/Messages.h"
#include "core/ui/Dialogs.h"
#include "core/ui/Process.h"
#include "finance/statistics/CalcSls.h"

#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>

// Drives the dialog through its real buttons. Message boxes are answered from a queue, so a test
// has to queue its answers before the click that asks for them.
class CalcSlsFormTest : public TSqlDbTest
{
protected:
    void SetUp() override
    {
        TSqlDbTest::SetUp();
        ASSERT_NO_FATAL_FAILURE(CreateTables({"VISITS", "PATSALDO", "PERSONS", "USERS", "SALSTA"}));
        // One specialist counted in the statistics and no users, hence no registrars. A calculated
        // week therefore has two enterprise rows and two specialist rows.
        Exec("insert into PERSONS (PER_NO, PER_FULL_NAME, PER_STAFF, PER_INCL_STAT) values"
             " (20, 'Врачев', 'Персонал', 1)");
        Exec("insert into VISITS (VIS_NO, VIS_DATE_PS, VIS_PAT_NO, VIS_DOC_NO, VIS_PMT_NO,"
             " VIS_ORD) values (1, :D, 100, 20, 1, 10)",
             {{QStringLiteral("D"), QDateTime(QDate(2026, 3, 3), QTime(9, 0))}});
        Form = std::make_unique<TCalcSlsForm>(Db());
        // The 1st is a Sunday and the 14th a Saturday, so the period is exactly two whole weeks.
        Form->SetPeriod(QDate(2026, 3, 1), QDate(2026, 3, 14));
    }
    void TearDown() override
    {
        // The form works on the test's database and has to go before the base class takes that
        // down. The running flag is global, so it is cleared here to keep a failed test from
        // affecting the next one.
        Form.reset();
        ProcessRunning = false;
        TSqlDbTest::TearDown();
    }

    TScriptedDialogs Dialogs_;
    std::unique_ptr<TCalcSlsForm> Form;
};

TEST_P(CalcSlsFormTest, RunsAfterYesAndShowsTheEnd)
{
    // Answering No must leave the table empty. The same button is then pressed again, which also
    // shows that a refusal does not block a later run.
    Dialogs_.QueueAnswer(QMessageBox::No);
    Form->RunBtn->click();
    EXPECT_EQ(Count("select count(*) from SALSTA"), 0);

    Dialogs_.QueueAnswer(QMessageBox::Yes);
    Form->RunBtn->click();
    EXPECT_TRUE(Dialogs_.AllAnswersUsed());
    EXPECT_EQ(Form->LastResult().WeeksDone, 2);
    // Two weeks, each with two enterprise rows and two specialist rows, make 8.
    EXPECT_EQ(Count("select count(*) from SALSTA"), 2 * (2 + 2));
    EXPECT_EQ(Form->Bar->value(), Form->Bar->maximum());
    EXPECT_EQ(Form->PercentLabel->text(), QStringLiteral("100.00%"));
    EXPECT_EQ(Form->StepLabel->text(), QStringLiteral("Расчет завершен"));
    EXPECT_TRUE(Form->WeekLabel->text().isEmpty());
    EXPECT_TRUE(Form->RunBtn->isEnabled());
    EXPECT_FALSE(Form->StopBtn->isEnabled());
}

TEST_P(CalcSlsFormTest, StopIsAnsweredDuringTheRun)
{
    // Answers are used in the order they are queued, so the one for the start has to come before
    // the one for the stop.
    Dialogs_.QueueAnswer(QMessageBox::Yes); // run
    Dialogs_.QueueAnswer(QMessageBox::Yes); // stop
    bool stopEnabled = false;
    // No event loop runs in this test. The timer can fire only when the run itself processes
    // events, so the click lands in the middle of the calculation.
    QTimer::singleShot(0, Form.get(), [&] {
        stopEnabled = Form->StopBtn->isEnabled();
        Form->StopBtn->click();
    });
    Form->RunBtn->click();
    EXPECT_TRUE(stopEnabled);
    EXPECT_TRUE(Form->LastResult().Stopped);
    // The stop arrives within the first week, and an unfinished week leaves no rows behind.
    EXPECT_EQ(Form->LastResult().WeeksDone, 0);
    EXPECT_EQ(Count("select count(*) from SALSTA"), 0);
    EXPECT_TRUE(Form->StepLabel->text().startsWith(QStringLiteral("Расчет прерван")));
}

TEST_P(CalcSlsFormTest, ABadDateStopsBeforeAnythingIsAsked)
{
    // The single recorded text is the error message. Had the start question been asked as well,
    // the list would hold two entries.
    Form->LastEdit->setText(QStringLiteral("32.13.2026"));
    Form->RunBtn->click();
    EXPECT_EQ(Dialogs_.ShownTexts(), QStringList{QStringLiteral("Неверный формат даты")});
    EXPECT_EQ(Count("select count(*) from SALSTA"), 0);
}

TEST_P(CalcSlsFormTest, QuestionsAndLabelsAreTheMessageTableTexts)
{
    // The texts come from the messages table; a text changed there is what the dialog shows.
    ASSERT_NO_FATAL_FAILURE(CreateTables({"MESSAGES"}));
    Exec("insert into MESSAGES (MES_NO, MES_RUS) values (994, 'Готово'), (992, 'Нед. ')");
    QStringList weekLabels;
    // Read after the table is filled, so the expected text comes from the same source as the
    // dialog's own.
    const QString question = GetMes(991);
    Dialogs_.QueueAnswer(QMessageBox::Yes);
    // The week label is empty again once a run ends, so it has to be caught while the run
    // processes events. It then reads as week 1 of 2.
    QTimer::singleShot(0, Form.get(), [&] { weekLabels << Form->WeekLabel->text(); });
    Form->RunBtn->click();
    EXPECT_EQ(Dialogs_.ShownTexts().value(0), question);
    EXPECT_FALSE(question.startsWith(QStringLiteral(" Mes("))); // a text of the program's own
    EXPECT_EQ(Form->StepLabel->text(), QStringLiteral("Готово"));
    EXPECT_EQ(weekLabels, QStringList{QStringLiteral("Нед. 1") + GetMes(993) + u'2'});

    // "Очистить все": message 996 followed by 997; No keeps the rows.
    Dialogs_.QueueAnswer(QMessageBox::No);
    Form->ClearAllBtn->click();
    const QString asked = Dialogs_.ShownTexts().last();
    EXPECT_TRUE(asked.startsWith(GetMes(996))) << asked.toStdString();
    EXPECT_TRUE(asked.endsWith(GetMes(997))) << asked.toStdString();
    // The rows of the run above are still there, so the refusal is tested on a table that has
    // something to lose.
    EXPECT_GT(Count("select count(*) from SALSTA"), 0);
}

KV_INSTANTIATE_ENGINES(CalcSlsFormTest);
