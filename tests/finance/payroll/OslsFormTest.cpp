// The payroll window over the fixture's lines: its pages and captions, a formula over the
// selected lines, verification by right and the print of the general statement.

#include "finance/payroll/OslsForm.h"
#include "../ShippedBooks.h"
#include "../services/OjbsFixture.h"
#include "TestUi.h"
#include "clients/staff/StaffCard.h"
#include "core/lib/UdiData.h"
#include "core/shell/MainState.h"
#include "core/shell/UserRights.h"
#include "core/ui/BaseLibWindows.h"
#include "core/ui/Dialogs.h"
#include "core/ui/GridColumns.h"
#include "core/ui/ModalRunner.h"
#include "core/ui/PickDate.h"
#include "core/ui/Process.h"
#include "finance/services/OjbsForm.h"

#include <QApplication>
#include <QCheckBox>
#include <QDateEdit>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QSet>
#include <QStandardItemModel>
#include <QTabWidget>
#include <QTableView>
#include <QTemporaryDir>
#include <QTimer>

// Drives the payroll window through its widgets and methods and checks what comes out: captions
// and grids, the rows of ORDJOB, the dialog texts, the printed statement and the exported files.
// The fixture adds one tariff, one price row and one reception to the base class's lines, and most
// tests get their window from Open(), with both dates on Day. Modal windows are answered by
// scripted objects, so an answer has to be queued before the call that asks for it. Some tests
// change state shared by the whole process, such as the rights checker, the grid font or the
// login, and it is put back afterwards.
class OslsFormTest : public TOjbsTest
{
protected:
    void SetUp() override
    {
        TOjbsTest::SetUp();
        Exec("insert into TARIFFS (TRF_NO, TRF_CODE, TRF_NAME) values (1, 'T1', 'Основной')");
        // The fee of 25 for service 1 under tariff 1 is the figure the price formula and the bulk
        // fill are checked against below.
        Exec("insert into JOBPRICES (JPR_NO, JPR_JOB_NO, JPR_TRF_NO, JPR_COST, JPR_CURRENCY_NO, "
             "JPR_COST_DOC) values (1, 1, 1, 120, 100, 25)");
        // 8:00 to 14:00 gives specialist 20 the six hours that the general statement pays by the
        // hour.
        Exec("insert into RECEPTIONS (RCP_NO, RCP_DOC_NO, RCP_STA, RCP_FIN) values (1, 20, :F, "
             ":T)",
             {{QStringLiteral("F"), QDateTime(Day, QTime(8, 0))},
              {QStringLiteral("T"), QDateTime(Day, QTime(14, 0))}});
    }
    // The checker is reset here and not in the test that sets it, because TearDown runs even when
    // a fatal assertion has ended the test early.
    void TearDown() override
    {
        SetUserFunctionChecker({});
        TOjbsTest::TearDown();
    }
    // Returns the window not yet shown and owned by the caller; a test that needs real layout or
    // activation calls show() itself.
    std::unique_ptr<TOslsForm> Open()
    {
        auto f = std::make_unique<TOslsForm>();
        // The unique_ptr owns the window; if closing deleted it as well, it would be destroyed
        // twice.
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
    // Whatever is selected at opening would be added to the rows picked below and change the
    // number of lines written.
    f->RoleGrid[0]->clearSelection();
    for (int row : {0, 3})
        f->RoleGrid[0]->selectionModel()->select(f->RoleGrid[0]->model()->index(row, 0),
                                                 QItemSelectionModel::Select |
                                                     QItemSelectionModel::Rows);
    dialogs.QueueAnswer(QMessageBox::Yes);
    EXPECT_TRUE(f->RunOperation(TSalOp::Price));
    EXPECT_TRUE(dialogs.ShownTexts().first().startsWith(
        QStringLiteral("Рассчитать отчисления СПЕЦИАЛИСТАМ 1")));
    // The formula leaves its own mark in OJB_SAL_NUM, 1 for the price list, so the two selected
    // lines are told from a line that merely has the same fee.
    EXPECT_EQ(Count("select COUNT(*) from ORDJOB where OJB_DOC_PRC = 25 and OJB_SAL_NUM = 1"), 2);
    ASSERT_TRUE(q.Locate(QStringLiteral("OJB_NO"), 5));
    EXPECT_DOUBLE_EQ(q.FieldByName(QStringLiteral("CALC_ROLE_QNT_PRC")).AsFloat(), 25);
    // Formulas 2 and 3 do nothing on the pages of roles 3 and 4.
    f->DetailPC->setCurrentIndex(2);
    // No answer is queued for this call: it has to be refused without one.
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
    // The report is built from a model of its own and turned into text, so its content can be
    // checked without a printer.
    const QString text = OslSvoQRForm(&model, f->BuildFilterCaption(), f->StatementTexts(),
                                      QStringLiteral("Клиника"))
                             .Build()
                             .ToText();
    EXPECT_TRUE(text.contains(QStringLiteral("ЗАРПЛАТА: ОБЩАЯ ВЕДОМОСТЬ")));
    EXPECT_TRUE(text.contains(QStringLiteral("За период с: 10.03.2026 по: 10.03.2026")));
    EXPECT_TRUE(text.contains(QStringLiteral("1250.00"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("Итого: 1250.00")));
}

// The detail grids show titled columns only: the keys read for the cards stay hidden.
TEST_P(OslsFormTest, DetailGridsShowNoBareFieldNames)
{
    TScriptedDialogs dialogs;
    auto f = Open();
    // Roles count from 1 and the grid array from 0, hence role - 1 below.
    for (int role = 1; role <= 4; ++role) {
        TQuery& q = f->RoleView(role);
        const QTableView* grid = f->RoleGrid[role - 1];
        // One index serves both the query's fields and the grid's columns, so the check relies on
        // the two having the same order.
        for (int c = 0; c < q.FieldCount(); ++c) {
            const QString field = q.Fields(c).FieldName();
            if (!grid->isColumnHidden(c)) {
                // A header equal to the field name means that the column was shown without being
                // given a title.
                EXPECT_NE(grid->model()->headerData(c, Qt::Horizontal).toString(), field)
                    << "role " << role << ": " << field.toStdString();
            }
        }
    }
}

TEST_P(OslsFormTest, BulkFillRunsUnderTheWaitWindowAndStopsOnItsButton)
{
    TScriptedDialogs dialogs;
    auto f = Open();
    // Counts lines by the fee of the price row; the zero checked after the stopped run shows that
    // no line has this value beforehand.
    const char* filled = "select COUNT(*) from ORDJOB where OJB_DOC_PRC = 25";
    // Cancelled: nothing happens.
    dialogs.QueueAnswer(QMessageBox::Cancel);
    EXPECT_FALSE(f->FillPrices());
    // "Прервать" of the wait window, clicked as soon as it shows: no batch is run, and the stop
    // is said.
    dialogs.QueueAnswer(QMessageBox::Ok);
    // The timer can fire only once events are processed, which happens inside FillPrices. If no
    // wait window is up at that moment nothing is clicked, and the checks for a stopped run fail.
    QTimer::singleShot(0, [] {
        if (TProcessForm* p = ProcessForm())
            p->StopBtn->click();
    });
    // True although the run was stopped: the result is false for a refused question, not for an
    // unfinished fill. The count and the last text tell how the run ended.
    EXPECT_TRUE(f->FillPrices());
    EXPECT_EQ(Count(filled), 0);
    EXPECT_TRUE(
        dialogs.ShownTexts().last().startsWith(QStringLiteral("Заполнение пустых цен прервано.")));
    // Neither the window nor the running flag may outlast a stopped run, since the same window
    // starts a second fill below.
    EXPECT_EQ(ProcessForm(), nullptr);
    EXPECT_FALSE(ProcessRunning);
    // Run to its end: service 1's five lines get the fee, and the views show it.
    dialogs.Clear();
    dialogs.QueueAnswer(QMessageBox::Ok);
    EXPECT_TRUE(f->FillPrices());
    EXPECT_EQ(Count(filled), 5);
    EXPECT_EQ(dialogs.ShownTexts().size(), 1); // the question only
    EXPECT_EQ(ProcessForm(), nullptr);
    ASSERT_TRUE(f->RoleView(1).Locate(QStringLiteral("OJB_NO"), 5));
    EXPECT_DOUBLE_EQ(f->RoleView(1).FieldByName(QStringLiteral("CALC_ROLE_PRC")).AsFloat(), 25);
}

// Every grid of the window shows its names, dates and sums whole, also after the grid font turns
// bold: the named column fills what the others leave, the others are as wide as their titles and
// values need, and a grid opens scrolled to its first column.
TEST_P(OslsFormTest, GridsShowNamesDatesAndSumsWhole)
{
    TScriptedDialogs dialogs;
    // The names are lengthened before the window opens, so that its views read them and the name
    // column needs far more room than usual.
    Exec(
        "update PERSONS set PER_FULL_NAME = PER_FULL_NAME || ' Константинопольская-Длинноимённая'");
    auto f = Open();
    // The window is laid out as if visible, which gives the columns real widths, but does not
    // appear on the screen.
    f->setAttribute(Qt::WA_DontShowOnScreen);
    f->resize(1366, 700);
    f->show();
    SetGridFontStyle({.Bold = true});
    ApplyGridFontStyle(f.get()); // as the window's activation does
    // A fatal assertion in here leaves only this lambda, so the remaining grids are still checked;
    // the trace names the grid that failed.
    const auto check = [&](QTableView* grid, const char* field) {
        SCOPED_TRACE(grid->objectName().toStdString());
        QApplication::processEvents();
        // Events posted while the first pass runs may be left for this one, and the widths must
        // have settled before they are measured.
        QApplication::processEvents();
        ASSERT_GT(grid->model()->rowCount(), 0);
        // The index only proves that the named column exists in the grid; the widths are checked
        // for every shown column alike.
        const int fitted = GridFieldColumn(grid, QString::fromLatin1(field));
        ASSERT_GE(fitted, 0);
        // Adds up the shown widths to find unused room: with the row header they may fall at most
        // 40 pixels short of the viewport, so a viewport of 1000 needs at least 960.
        int shown = 0;
        for (int c = 0; c < grid->model()->columnCount(); ++c) {
            if (grid->isColumnHidden(c))
                continue;
            shown += grid->columnWidth(c);
            EXPECT_GE(grid->columnWidth(c), GridColumnContentWidth(grid, c))
                << grid->model()->headerData(c, Qt::Horizontal).toString().toStdString();
        }
        // The named column takes the room the others leave.
        EXPECT_GE(shown + grid->verticalHeader()->width(), grid->viewport()->width() - 40);
        EXPECT_EQ(grid->horizontalScrollBar()->value(), 0);
    };
    // Each grid is measured while its own page is in front. The pages of roles 3 and 4 are opened
    // too, but their grids are not measured.
    for (int i = 0; i < 4; ++i) {
        f->OslsPC->setCurrentIndex(0);
        f->DetailPC->setCurrentIndex(i);
        if (i < 2)
            check(f->RoleGrid[i], "JOB_NAME");
        f->OslsPC->setCurrentIndex(1);
        f->SumPC->setCurrentIndex(i);
        if (i < 2)
            check(f->SumGrid[i], "PER_FULL_NAME");
    }
    f->OslsPC->setCurrentIndex(2);
    check(f->TavG, "PER_FULL_NAME");
    // The grid font style is shared, so bold left on would change the widths in later tests.
    SetGridFontStyle({});
}

TEST_P(OslsFormTest, OneViewingDayGoesIntoBothDates)
{
    auto f = Open();
    // Cleared first, so that the tick found at the end can only come from the accepted choice and
    // a rejected one can be seen to leave it alone.
    f->ByDateCB->setChecked(false);
    TScriptedModalRunner runner;
    runner.QueueResult(QDialog::Rejected);
    EXPECT_FALSE(f->PickViewDay());
    EXPECT_FALSE(f->ByDateCB->isChecked());
    // Runs in place of the dialog's modal loop. The day after Day is chosen because Open() has
    // already put Day into both fields, where an unchanged date would go unnoticed.
    runner.Queue([](QDialog* d) {
        static_cast<TPickDateForm*>(d)->SetDate(Day.addDays(1));
        return int(QDialog::Accepted);
    });
    EXPECT_TRUE(f->PickViewDay());
    EXPECT_EQ(f->FromE->date(), Day.addDays(1));
    EXPECT_EQ(f->ToE->date(), Day.addDays(1));
    EXPECT_TRUE(f->ByDateCB->isChecked());
    EXPECT_TRUE(runner.AllUsed());
}

TEST_P(OslsFormTest, VerificationByRightAndOnTheFirstTwoRolesOnly)
{
    TScriptedDialogs dialogs;
    auto f = Open();
    EXPECT_FALSE(f->SetCheckMarks(1));
    // Grants one right only, which must enable verifying and leave its undoing disabled: the two
    // depend on different rights.
    SetUserFunctionChecker([](int no) { return no == 100050; });
    f->show();
    EXPECT_TRUE(f->VerifyBtn->isEnabled());
    EXPECT_FALSE(f->UnverifyBtn->isEnabled());
    f->DetailPC->setCurrentIndex(1);
    // No selection: the current line only.
    dialogs.QueueAnswer(QMessageBox::Yes);
    EXPECT_TRUE(f->SetCheckMarks(1));
    // Role 2's page lists two lines of the day, so a count of 1 proves that the whole list was not
    // marked.
    EXPECT_EQ(Count("select COUNT(*) from ORDJOB where OJB_CHECK = 1"), 1);
    f->DetailPC->setCurrentIndex(2);
    // The right is still granted here, so the refusal comes from the page, which is role 3's.
    EXPECT_FALSE(f->SetCheckMarks(1));
    // An empty view says so.
    f->FromE->setDate(Day.addYears(-1));
    f->ToE->setDate(Day.addYears(-1));
    f->DetailPC->setCurrentIndex(0);
    // A year earlier there are no lines, so the operation ends with a notice instead of its
    // question, and no answer is queued.
    EXPECT_FALSE(f->RunOperation(TSalOp::Price));
    EXPECT_EQ(dialogs.ShownTexts().last(), QStringLiteral("Список для выполнения действия пуст"));
}

KV_INSTANTIATE_ENGINES(OslsFormTest);

TEST_P(OslsFormTest, TextExportHoldsRolesOneAndTwoUnderTheirCaptions)
{
    TScriptedDialogs dialogs;
    QTemporaryDir dir;
    auto f = Open();
    // The captions are compared exactly, with their row counts; on the summary page only the
    // second one carries the word "Зарплата:".
    const struct
    {
        int Page;
        QString First, Second;
    } cases[] = {
        {0, QStringLiteral("РАСЧЕТ ЗАРПЛАТЫ - СПЕЦИАЛИСТЫ 1 - детальный расчет - 7 записей"),
         QStringLiteral("РАСЧЕТ ЗАРПЛАТЫ - СПЕЦИАЛИСТЫ 2 - детальный расчет - 2 записей")},
        {1, QStringLiteral("РАСЧЕТ ЗАРПЛАТЫ - Сводка по специалистам 1 - 3"),
         QStringLiteral("РАСЧЕТ ЗАРПЛАТЫ - Зарплата: Сводка по специалистам 2 - 2")},
    };
    for (const auto& c : cases) {
        f->OslsPC->setCurrentIndex(c.Page);
        const QString file = dir.filePath(QStringLiteral("page%1.txt").arg(c.Page));
        dialogs.QueueFileName(file);
        f->ExportText();
        QFile in(file);
        ASSERT_TRUE(in.open(QIODevice::ReadOnly)) << c.Page;
        const QString text = QString::fromUtf8(in.readAll());
        const qsizetype first = text.indexOf(c.First), second = text.indexOf(c.Second);
        EXPECT_GE(first, 0) << text.toStdString();
        // Also fails when the second caption is missing: indexOf then gives -1, which is below any
        // position of the first.
        EXPECT_GT(second, first) << text.toStdString();
        // Role 3's grid is not exported, nor are helper files left behind.
        EXPECT_FALSE(text.contains(QStringLiteral("СПЕЦИАЛИСТЫ 3")));
        EXPECT_FALSE(QFile::exists(file + QStringLiteral(".part")));
    }
    // The general statement exports no text.
    f->OslsPC->setCurrentIndex(2);
    const QString none = dir.filePath(QStringLiteral("none.txt"));
    // A name is offered all the same, so that an export made by mistake would leave a file to be
    // found.
    dialogs.QueueFileName(none);
    f->ExportText();
    EXPECT_FALSE(QFile::exists(none));
}

TEST_P(OslsFormTest, ExcelExportFillsTheGridsShippedWorkbookFromRow5)
{
    // A fatal assertion inside CreateTables returns only from that function; the wrapper ends the
    // test as well.
    ASSERT_NO_FATAL_FAILURE(CreateTables({"OPTIONS"}));
    TScriptedDialogs dialogs;
    TShippedBooks books(Db());
    auto f = Open();
    // Page is the outer tab and Sub the role's tab within it; the general statement on page 2 has
    // no inner tabs and ignores Sub.
    const struct
    {
        int Page, Sub;
        const char* Workbook;
    } cases[] = {
        {0, 0, "Статистика по зарплате - детальный перечень по специалистам 1.xls"},
        {0, 1, "Статистика по зарплате - детальный перечень по специалистам 2.xls"},
        {1, 0, "Статистика по зарплате - сводка по специалистам 1.xls"},
        {1, 1, "Статистика по зарплате - сводка по специалистам 2.xls"},
        {2, 0, "Статистика по зарплате - общая ведомость.xls"},
    };
    for (const auto& c : cases) {
        f->OslsPC->setCurrentIndex(c.Page);
        QTableView* grid = f->TavG;
        if (c.Page == 0) {
            f->DetailPC->setCurrentIndex(c.Sub);
            grid = f->RoleGrid[c.Sub];
        } else if (c.Page == 1) {
            f->SumPC->setCurrentIndex(c.Sub);
            grid = f->SumGrid[c.Sub];
        }
        // With an empty grid the comparison with the workbook would prove nothing.
        ASSERT_GT(grid->model()->rowCount(), 0) << c.Workbook;
        books.ExpectFilled(
            dialogs, [&] { f->ExportExcel(); }, *grid, QString::fromUtf8(c.Workbook));
    }
    // The general statement's columns go out under their field names, with their values.
    TSheetData data;
    // The last workbook opened is the general statement's only because its case stands last in the
    // table above.
    ASSERT_TRUE(ReadSheet(books.Opened.last(), QStringLiteral("Sheet1"), data));
    EXPECT_EQ(data.Cell(6, 2), QStringLiteral("PER_FULL_NAME"));
    EXPECT_EQ(data.Cell(6, 14), QStringLiteral("TotSum"));
    // Row 6 holds the field names and row 8 the first record; the sheet's column 2 corresponds to
    // the model's column 1.
    EXPECT_EQ(data.Cell(8, 2), f->TavG->model()->index(0, 1).data().toString());
    // Roles 3 and 4 are not exported.
    f->OslsPC->setCurrentIndex(0);
    f->DetailPC->setCurrentIndex(2);
    // The number of workbooks opened so far; an export from role 3's page must not add to it.
    const qsizetype opened = books.Opened.size();
    f->ExportExcel();
    EXPECT_EQ(books.Opened.size(), opened);
}

TEST_P(OslsFormTest, SpecialistCardOfTheShownRole)
{
    ASSERT_NO_FATAL_FAILURE(
        CreateTables({"POSITIONS", "CABINETS", "PERLISTS", "PERLIS", "WORKS", "PICTURES", "NOTES",
                      "SERVICE_CARDS", "PATSALDO", "ORDDIA", "VISITS", "ATTACHMENTS", "SICKLISTS",
                      "ARMS", "MESSAGES", "COUNTRY", "SETTLEMENTS"}));
    TUdiDM udi(Db(), nullptr);
    // The shared pointer now refers to a local object, so it has to be cleared before the test
    // returns.
    SetUdiDM(&udi);
    TScriptedDialogs dialogs;
    TScriptedModalRunner runner;
    auto f = Open();
    // Role 1 opens specialist 1 of the current line, role 2 specialist 2 (line 1: 20 and 21).
    for (const auto& [role, person] : {std::pair{0, 20.0}, std::pair{1, 21.0}}) {
        f->DetailPC->setCurrentIndex(role);
        // No person has this key, so the comparison below fails if the card never opens.
        double shown = -1;
        // The person is read while the card is open, from the query of the shared data module.
        runner.Queue([&](QDialog* d) {
            EXPECT_NE(qobject_cast<TDoctorForm*>(d), nullptr);
            shown = udi.Query(QStringLiteral("UdiDocQuery"))
                        .FieldByName(QStringLiteral("PER_NO"))
                        .AsFloat();
            return 0;
        });
        f->OpenSpecialistCard();
        // The runner counts over the whole test: 1 after role 1's card and 2 after role 2's. The
        // count must still be 2 after the attempt on role 3's page.
        EXPECT_EQ(runner.Shown(), role + 1);
        EXPECT_EQ(shown, person) << "role " << role + 1;
    }
    // Roles 3 and 4 open no card.
    f->DetailPC->setCurrentIndex(2);
    f->OpenSpecialistCard();
    EXPECT_EQ(runner.Shown(), 2);
    SetUdiDM(nullptr);
}

// The key word typed in either window registers its texts under its components' names.
TEST_P(OslsFormTest, KeyWordRegistersTheTextsOfBothWindows)
{
    ASSERT_NO_FATAL_FAILURE(CreateTables({"LOC"}));
    // The key word is typed as a logged-in administrator; both settings are global and are reset
    // after the loop.
    IsAdmin = true;
    MainState().LoggedIn = true;
    const struct
    {
        std::function<QWidget*()> Make;
        const char* Form;
        const char* Component;
        const char* Text;
    } cases[] = {
        {[] { return new TOslsForm; }, "OslsForm", "ByPaidCB", "Только оплаченные счета"},
        {[] { return new TOjbsForm; }, "OjbsForm", "HelpBtn", "Помощь"},
    };
    for (const auto& c : cases) {
        std::unique_ptr<QWidget> w(c.Make());
        w->setAttribute(Qt::WA_DeleteOnClose, false);
        w->show();
        // Typed keys go to the widget with the focus, so the window is made active first; if
        // nothing in it takes the focus, the window itself receives them.
        QApplication::setActiveWindow(w.get());
        TScriptedDialogs dialogs;
        dialogs.QueueAnswer(QMessageBox::Yes);
        QWidget* focus = QApplication::focusWidget() ? QApplication::focusWidget() : w.get();
        TypeText(focus, QStringLiteral("=zorq"));
        // Expects exactly one row for the form, component and text together, so a text registered
        // twice fails as well as a missing one.
        EXPECT_EQ(Count("select COUNT(*) from LOC where LOC_FORM = :F and LOC_NAME = :N and "
                        "LOC_CAPT_RUS = :T",
                        {{QStringLiteral("F"), QLatin1String(c.Form)},
                         {QStringLiteral("N"), QLatin1String(c.Component)},
                         {QStringLiteral("T"), QString::fromUtf8(c.Text)}}),
                  1)
            << c.Form;
    }
    IsAdmin = false;
    MainState() = TMainState();
}
