// The payroll window over the fixture's lines: its pages and captions, a formula over the
// selected lines, verification by right and the print of the general statement.

#include "finance/payroll/OslsForm.h"
#include "../services/OjbsFixture.h"
#include "core/shell/UserRights.h"
#include "core/ui/Dialogs.h"

#include <QCheckBox>
#include <QDateEdit>
#include <QLabel>
#include <QPushButton>
#include <QSet>
#include <QStandardItemModel>
#include <QTabWidget>
#include <QTableView>

class OslsFormTest : public TOjbsTest
{
protected:
    void SetUp() override
    {
        TOjbsTest::SetUp();
        Exec("insert into TARIFFS (TRF_NO, TRF_CODE, TRF_NAME) values (1, 'T1', 'Основной')");
        Exec("insert into JOBPRICES (JPR_NO, JPR_JOB_NO, JPR_TRF_NO, JPR_COST, JPR_CURRENCY_NO, "
             "JPR_COST_DOC) values (1, 1, 1, 120, 100, 25)");
        Exec("insert into RECEPTIONS (RCP_NO, RCP_DOC_NO, RCP_STA, RCP_FIN) values (1, 20, :F, "
             ":T)",
             {{QStringLiteral("F"), QDateTime(Day, QTime(8, 0))},
              {QStringLiteral("T"), QDateTime(Day, QTime(14, 0))}});
    }
    void TearDown() override
    {
        SetUserFunctionChecker({});
        TOjbsTest::TearDown();
    }
    std::unique_ptr<TOslsForm> Open()
    {
        auto f = std::make_unique<TOslsForm>();
        f->setAttribute(Qt::WA_DeleteOnClose, false);
        f->FromE->setDate(Day);
        f->ToE->setDate(Day);
        return f;
    }
};

TEST_P(OslsFormTest, RunsAFormulaOverTheSelectedLinesAndPrintsTheStatement)
{
    TScriptedDialogs dialogs;
    auto f = Open();
    EXPECT_EQ(f->RoleCaption[0]->text(),
              QStringLiteral("СПЕЦИАЛИСТЫ 1 - детальный расчет - 7 записей"));
    EXPECT_EQ(f->RoleCaption[1]->text(),
              QStringLiteral("СПЕЦИАЛИСТЫ 2 - детальный расчет - 2 записей"));
    // Rows in date order: 1, 2, 4, 5, 7, 9, 3; lines 1 and 5 are of service 1.
    TQuery& q = f->RoleView(1);
    f->RoleGrid[0]->clearSelection();
    for (int row : {0, 3})
        f->RoleGrid[0]->selectionModel()->select(f->RoleGrid[0]->model()->index(row, 0),
                                                 QItemSelectionModel::Select |
                                                     QItemSelectionModel::Rows);
    dialogs.QueueAnswer(QMessageBox::Yes);
    EXPECT_TRUE(f->RunOperation(TSalOp::Price));
    EXPECT_TRUE(dialogs.ShownTexts().first().startsWith(
        QStringLiteral("Рассчитать отчисления СПЕЦИАЛИСТАМ 1")));
    EXPECT_EQ(Count("select COUNT(*) from ORDJOB where OJB_DOC_PRC = 25 and OJB_SAL_NUM = 1"), 2);
    ASSERT_TRUE(q.Locate(QStringLiteral("OJB_NO"), 5));
    EXPECT_DOUBLE_EQ(q.FieldByName(QStringLiteral("CALC_ROLE_QNT_PRC")).AsFloat(), 25);
    // Formulas 2 and 3 do nothing on the pages of roles 3 and 4.
    f->DetailPC->setCurrentIndex(2);
    EXPECT_FALSE(f->RunOperation(TSalOp::SalaryGroup));

    f->OslsPC->setCurrentIndex(1);
    EXPECT_EQ(f->SumCaption[1]->text(), QStringLiteral("Зарплата: Сводка по специалистам 2 - 2"));
    f->OslsPC->setCurrentIndex(2);
    EXPECT_TRUE(f->PrintBtn->isEnabled());
    ASSERT_EQ(f->Statement().size(), 3);
    EXPECT_DOUBLE_EQ(f->Statement()[0].Hours, 6);
    EXPECT_DOUBLE_EQ(f->Statement()[0].HourPrc, 200);
    EXPECT_DOUBLE_EQ(f->Statement()[0].Total, 1200 + 25 + 25);
    QStandardItemModel model;
    FillStatementModel(&model, f->Statement());
    const QString text = OslSvoQRForm(&model, f->BuildFilterCaption(), f->StatementTexts(),
                                      QStringLiteral("Клиника"))
                             .Build()
                             .ToText();
    EXPECT_TRUE(text.contains(QStringLiteral("ЗАРПЛАТА: ОБЩАЯ ВЕДОМОСТЬ")));
    EXPECT_TRUE(text.contains(QStringLiteral("За период с: 10.03.2026 по: 10.03.2026")));
    EXPECT_TRUE(text.contains(QStringLiteral("1250.00"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("Итого: 1250.00")));
}

TEST_P(OslsFormTest, VerificationByRightAndOnTheFirstTwoRolesOnly)
{
    TScriptedDialogs dialogs;
    auto f = Open();
    EXPECT_FALSE(f->SetCheckMarks(1));
    SetUserFunctionChecker([](int no) { return no == 100050; });
    f->show();
    EXPECT_TRUE(f->VerifyBtn->isEnabled());
    EXPECT_FALSE(f->UnverifyBtn->isEnabled());
    f->DetailPC->setCurrentIndex(1);
    // No selection: the current line only.
    dialogs.QueueAnswer(QMessageBox::Yes);
    EXPECT_TRUE(f->SetCheckMarks(1));
    EXPECT_EQ(Count("select COUNT(*) from ORDJOB where OJB_CHECK = 1"), 1);
    f->DetailPC->setCurrentIndex(2);
    EXPECT_FALSE(f->SetCheckMarks(1));
    // An empty view says so.
    f->FromE->setDate(Day.addYears(-1));
    f->ToE->setDate(Day.addYears(-1));
    f->DetailPC->setCurrentIndex(0);
    EXPECT_FALSE(f->RunOperation(TSalOp::Price));
    EXPECT_EQ(dialogs.ShownTexts().last(), QStringLiteral("Список для выполнения действия пуст"));
}

KV_INSTANTIATE_ENGINES(OslsFormTest);
