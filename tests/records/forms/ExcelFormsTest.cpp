#include "RecordsFixture.h"

#include "catalogue/XlsxWriter.h"
#include "core/lib/Lib.h"
#include "core/lib/UdiData.h"
#include "core/report/PrintLib.h"
#include "core/shell/MainState.h"
#include "records/forms/ExcelForms.h"
#include "records/forms/ParsData.h"
#include "records/forms/ParsForm.h"
#include "records/forms/ParsForms.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QUrl>

// Excel form 100 with two cells; parameter 10 "Жалобы" exists, 99 does not.
class ExcelFormsTest : public TRecordsTest
{
protected:
    void SetUp() override
    {
        TRecordsTest::SetUp();
        ASSERT_NO_FATAL_FAILURE(CreateTables({"EXCELREPS", "EREPAR", "TABLESS", "PLITYPES",
                                              "ORDPAS", "NOTES", "PREFERENCES", "DIVISIONS"}));
        Exec("insert into TABLESS (TAB_NO, TAB_CODE, TAB_KEY1, TAB_NAME, TAB_SEQ_ORA) values "
             "(150, 'PAS', 'PAS_NO', 'PARAMETERS', 'PAS_NO_SEQ'), "
             "(151, 'PIL', 'PIL_NO', 'PARLIS', 'PIL_NO_SEQ'), "
             "(152, 'PLI', 'PLI_NO', 'PARLISTS', 'PLI_NO_SEQ'), "
             "(186, 'UNIT', 'UNIT_NO', 'UNITS', 'UNIT_NO_SEQ')");
        Exec("insert into PLITYPES (PLT_NO, PLT_CODE, PLT_NAME) values (1, '01', 'ФОРМА'), "
             "(2, '02', 'СПРАВОЧНИК'), (3, '03', 'ЗАГОЛОВОК РАЗДЕЛА')");
        Exec("insert into UNITS (UNIT_NO, UNIT_DENOTE) values (7, 'г/л')");
        Exec("insert into EXCELREPS (ERE_NO, ERE_CODE, ERE_NAME, ERE_FILE, ERE_ROW_START) values "
             "(100, 'OAK', 'Анализ крови', 'oak.xlsx', 12), (101, 'Z''1', 'Пустая', 'e.xlsx', 1)");
        Exec("insert into EREPAR (EPA_NO, EPA_ERE_NO, EPA_PAS_NO, EPA_ROW, EPA_COL) values "
             "(1, 100, 12, 5, 3), (2, 100, 10, 4, 2), (3, 100, 99, 6, 2), (4, 100, 10, 9, 7)");
        NavigatorState().ByDiv = false;
        ParsDefaults() = TParsDefaults();
    }

    // A sheet "Sheet1" with the rows (name, value, unit, reference), one per sheet row.
    static bool WriteLayout(const QString& file, const std::vector<QStringList>& rows)
    {
        QStringList shared;
        TXlsxSheet sheet{QStringLiteral("Sheet1"), {}};
        for (size_t r = 0; r < rows.size(); ++r) {
            sheet.Xml += QStringLiteral("<row r=\"%1\">").arg(r + 1);
            for (int c = 0; c < rows[r].size(); ++c)
                if (!rows[r][c].isEmpty())
                    sheet.Xml += SharedCell(
                        shared, QString(QChar(u'A' + c)) + QString::number(r + 1), rows[r][c]);
            sheet.Xml += QStringLiteral("</row>");
        }
        return WriteXlsx(file, {sheet}, shared);
    }
};

TEST_P(ExcelFormsTest, FormIsReadWithTheCellsOfExistingParameters)
{
    TExcelForm form;
    ASSERT_TRUE(ReadExcelForm(100, form));
    EXPECT_EQ(form.RowStart, 12);
    EXPECT_EQ(form.File, QStringLiteral("oak.xlsx"));
    ASSERT_EQ(form.Cells.size(), 3); // the cell of parameter 99 is left out
    EXPECT_EQ(form.Cells[0].Row, 4);
    EXPECT_EQ(form.Cells[0].PasNo, 10);
    EXPECT_EQ(form.Cells[2].Row, 9);
    // One parameter in two cells: the first cell found gives the column.
    EXPECT_EQ(ExcelFormColumn(100, 10), 2);
    EXPECT_EQ(ExcelFormColumn(100, 11), 0);
    EXPECT_FALSE(ReadExcelForm(555, form));
    // A workbook name never reaches outside the templates folder.
    form.File = QStringLiteral("../secret.xlsx");
    QString error;
    EXPECT_TRUE(ExcelFormWorkbook(form, &error).isEmpty());
    EXPECT_FALSE(error.isEmpty());
}

TEST_P(ExcelFormsTest, LayoutImportCreatesParametersAndUnitsAndASecondRunOnlyAddsCells)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("lab.xlsx"));
    ASSERT_TRUE(WriteLayout(
        file, {{QStringLiteral("Общий анализ крови")},
               {QStringLiteral("Д'Эритроциты: (RBC)"), QString(), QStringLiteral("10^12/л"),
                QStringLiteral("3,9 - 5,0")},
               {QStringLiteral("Примечание:")},
               {QStringLiteral("жалобы:"), QString(), QString(), QStringLiteral("5")}}));
    TLayoutImportReport report;
    QString error;
    ASSERT_TRUE(ImportExcelFormLayout(101, file, {}, report, &error)) << error.toStdString();
    EXPECT_EQ(report.Cells, 3);
    EXPECT_EQ(report.NewParameters, 2);
    EXPECT_EQ(report.NewUnits, 1);
    // A number with its unit and bounds read with decimal commas.
    EXPECT_EQ(Count("select count(*) from PARAMETERS join UNITS on PAS_UNIT_NO = UNIT_NO where "
                    "PAS_NAME = 'Д''Эритроциты' and PAS_TYPE = 3 and PAS_VALMIN = 3.9 and "
                    "PAS_VALMAX = 5 and UNIT_DENOTE = '10^12/л' and UNIT_NAME = '10^12/л'"),
              1);
    // A heading with a colon and no unit: a string without bounds or unit.
    EXPECT_EQ(Count("select count(*) from PARAMETERS where PAS_NAME = 'Примечание' and PAS_TYPE "
                    "= 1 and PAS_VALMIN = 0 and PAS_VALMAX = 0 and PAS_UNIT_NO = 0"),
              1);
    // An existing name in other letters: its cell, in the value column at the sheet's row.
    EXPECT_EQ(Count("select count(*) from EREPAR where EPA_ERE_NO = 101 and EPA_PAS_NO = 10 and "
                    "EPA_ROW = 4 and EPA_COL = 2"),
              1);
    EXPECT_EQ(Count("select count(*) from EREPAR where EPA_ERE_NO = 101 and EPA_ROW = 1"), 0);
    EXPECT_EQ(Count("select count(*) from EREPAR where EPA_ERE_NO = 101 and EPA_NO >= 200"), 3);

    ASSERT_TRUE(ImportExcelFormLayout(101, file, {}, report, &error));
    EXPECT_EQ(report.Cells, 3);
    EXPECT_EQ(report.NewParameters, 0);
    EXPECT_EQ(report.NewUnits, 0);
    EXPECT_EQ(Count("select count(*) from EREPAR where EPA_ERE_NO = 101"), 6);
    EXPECT_EQ(Count("select count(*) from PARAMETERS where PAS_NAME = 'Д''Эритроциты'"), 1);

    // Without cutting at the colon the whole text is the name; a missing file writes nothing.
    TLayoutImportOptions whole;
    whole.CutAfterColon = false;
    whole.Rows = 2;
    ASSERT_TRUE(ImportExcelFormLayout(101, file, whole, report, &error));
    EXPECT_EQ(Count("select count(*) from PARAMETERS where PAS_NAME = 'Д''Эритроциты: (RBC)'"), 1);
    EXPECT_FALSE(
        ImportExcelFormLayout(101, dir.filePath(QStringLiteral("none.xlsx")), {}, report, &error));
    EXPECT_EQ(Count("select count(*) from EREPAR where EPA_ERE_NO = 101"), 7);
}

TEST_P(ExcelFormsTest, TemplateFormFromAnExcelFormAndDeletes)
{
    const double pliNo = CreateFormFromExcelForm(100);
    EXPECT_EQ(Count("select count(*) from PARLISTS where PLI_NO = :P and PLI_CODE = 'OAK' and "
                    "PLI_NAME = 'Анализ крови' and PLI_PLT_NO = 1 and PLI_VALID = 1 and "
                    "PLI_ERE_NO = 100",
                    {{QStringLiteral("P"), pliNo}}),
              1);
    // One row per cell, the cell's row as the code, each with its own key.
    EXPECT_EQ(Count("select count(*) from PARLIS join EREPAR on PIL_EPA_NO = EPA_NO where "
                    "PIL_PLI_NO = :P and PIL_PAS_NO = EPA_PAS_NO and PIL_ROW = EPA_ROW",
                    {{QStringLiteral("P"), pliNo}}),
              4);
    EXPECT_EQ(Count("select count(distinct PIL_NO) from PARLIS where PIL_PLI_NO = :P",
                    {{QStringLiteral("P"), pliNo}}),
              4);
    // An Excel form without cells gives an empty active form; apostrophes are kept.
    const double empty = CreateFormFromExcelForm(101);
    EXPECT_EQ(Count("select count(*) from PARLISTS where PLI_NO = :P and PLI_CODE = 'Z''1' and "
                    "PLI_VALID = 1",
                    {{QStringLiteral("P"), empty}}),
              1);
    EXPECT_EQ(
        Count("select count(*) from PARLIS where PIL_PLI_NO = :P", {{QStringLiteral("P"), empty}}),
        0);

    DeleteExcelForm(100);
    EXPECT_EQ(Count("select count(*) from EXCELREPS where ERE_NO = 100"), 0);
    EXPECT_EQ(Count("select count(*) from EREPAR where EPA_ERE_NO = 100"), 0);
    // The template form made from it stays as it is.
    EXPECT_EQ(
        Count("select count(*) from PARLIS where PIL_PLI_NO = :P", {{QStringLiteral("P"), pliNo}}),
        4);
}

// The tab "Формы Excel" of the window.
class ExcelTabTest : public ExcelFormsTest
{
protected:
    void SetUp() override
    {
        ExcelFormsTest::SetUp();
        Db()->ResetSequence(QStringLiteral("ERE_NO_SEQ"), 200); // past the fixture's forms
        Udi = std::make_unique<TUdiDM>(Db(), nullptr);
        SetUdiDM(Udi.get());
    }
    void TearDown() override
    {
        SetUdiDM(nullptr);
        Udi.reset();
        ExcelFormsTest::TearDown();
    }
    std::unique_ptr<TUdiDM> Udi;
};

TEST_P(ExcelTabTest, CellsFollowTheFormAndTheDialogsCheckTheirFields)
{
    TScriptedDialogs dialogs;
    TScriptedModalRunner runner;
    TParsForm f;
    EXPECT_EQ(f.EreG->model()->rowCount(), 2);
    EXPECT_EQ(f.CurrentEreNo(), 100); // by code
    EXPECT_EQ(f.EpaG->model()->rowCount(), 3);
    EXPECT_EQ(f.EpaG->model()->index(0, 3).data().toInt(), 1); // the type, shown as a letter

    // A new cell: the parameter is required, then it joins the current form.
    runner.Queue([&](QDialog* d) {
        auto* e = qobject_cast<TEpaForm*>(d);
        EXPECT_NE(e, nullptr);
        e->EpaColE->setText(QStringLiteral("4"));
        e->EpaColE->textEdited(e->EpaColE->text());
        e->OKBtn->click();
        EXPECT_TRUE(e->isVisible() || d->result() == 0);
        EXPECT_TRUE(dialogs.Shown().back().Text.contains(QStringLiteral("Введите все поля")));
        e->EpaPasNoE->setText(QStringLiteral("11"));
        e->EpaPasNoE->textEdited(e->EpaPasNoE->text());
        e->EpaPasNoE->editingFinished();
        EXPECT_EQ(e->PasNameE->text(), QStringLiteral("Заключение"));
        e->EpaRowE->setText(QStringLiteral("8"));
        e->EpaRowE->textEdited(e->EpaRowE->text());
        e->OKBtn->click();
        return d->result();
    });
    f.EpaInsBtnClick();
    EXPECT_EQ(Count("select count(*) from EREPAR where EPA_ERE_NO = 100 and EPA_PAS_NO = 11 and "
                    "EPA_ROW = 8 and EPA_COL = 4"),
              1);
    EXPECT_EQ(f.EpaG->model()->rowCount(), 4);

    // An Excel form needs a name and a workbook inside the templates folder.
    runner.Queue([&](QDialog* d) {
        auto* e = qobject_cast<TEreForm*>(d);
        EXPECT_NE(e, nullptr);
        e->EreNameE->setText(QStringLiteral("Биохимия"));
        e->EreNameE->textEdited(e->EreNameE->text());
        e->OKBtn->click();
        EXPECT_TRUE(dialogs.Shown().back().Text.contains(QStringLiteral("Введите все поля")));
        e->EreFileE->setText(QStringLiteral("bio.xlsx"));
        e->EreFileE->textEdited(e->EreFileE->text());
        e->OKBtn->click();
        return d->result();
    });
    f.EreInsBtnClick();
    EXPECT_EQ(Count("select count(*) from EXCELREPS where ERE_NAME = 'Биохимия' and ERE_FILE = "
                    "'bio.xlsx'"),
              1);

    // Excluding the selected cells, then deleting the form: its cells go, its file stays.
    f.EreG->setCurrentIndex(f.EreG->model()->index(f.EreG->model()->rowCount() - 1, 0));
    while (f.CurrentEreNo() != 100)
        f.EreG->setCurrentIndex(f.EreG->model()->index(f.EreG->currentIndex().row() - 1, 0));
    SelectRows(f.EpaG, {0, 1});
    dialogs.QueueAnswer(QMessageBox::Yes);
    f.EpaDelBtnClick();
    EXPECT_EQ(Count("select count(*) from EREPAR where EPA_ERE_NO = 100"), 3);
    dialogs.QueueAnswer(QMessageBox::Yes);
    f.EreDelBtnClick();
    EXPECT_EQ(Count("select count(*) from EREPAR where EPA_ERE_NO = 100"), 0);
    EXPECT_EQ(Count("select count(*) from EXCELREPS where ERE_NO = 100"), 0);
    EXPECT_TRUE(runner.AllUsed());
}

TEST_P(ExcelTabTest, ImportFromTheTabAndATemplateFormMadeFromIt)
{
    TScriptedDialogs dialogs;
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("lab.xlsx"));
    ASSERT_TRUE(WriteLayout(file, {{QString(), QStringLiteral("Гемоглобин:"), QString(),
                                    QStringLiteral("г/л"), QStringLiteral("120 - 160")}}));
    QList<QUrl> opened;
    const TShellOpener previous = SetShellOpener([&](const QUrl& url) {
        opened << url;
        return true;
    });
    TParsForm f;
    // A column that is no number stops the import before anything is read.
    f.ImpNameColE->setText(QStringLiteral("B?"));
    f.ImpExcelBtnClick(file);
    EXPECT_TRUE(dialogs.Shown().back().Text.contains(QStringLiteral("Наименование параметра:")));
    EXPECT_EQ(Count("select count(*) from EREPAR where EPA_ERE_NO = 100"), 4);
    f.ImpNameColE->setText(QStringLiteral("2"));
    f.ImpValueColE->setText(QStringLiteral("3"));
    f.ImpUnitColE->setText(QStringLiteral("4"));
    f.ImpRefColE->setText(QStringLiteral("5"));
    f.ImpExcelBtnClick(file);
    SetShellOpener(previous);
    EXPECT_EQ(opened.size(), 1);
    EXPECT_EQ(Count("select count(*) from EREPAR join PARAMETERS on EPA_PAS_NO = PAS_NO where "
                    "EPA_ERE_NO = 100 and PAS_NAME = 'Гемоглобин' and PAS_UNIT_NO = 7 and "
                    "PAS_VALMAX = 160 and EPA_COL = 3 and EPA_ROW = 1"),
              1);
    EXPECT_EQ(f.EpaG->model()->rowCount(), 4);

    // The template form: the first tab shows it as the current form, kind "ФОРМА".
    f.PageControl->setCurrentIndex(1);
    dialogs.QueueAnswer(QMessageBox::Yes);
    f.SaveAsKarvItemClick();
    EXPECT_EQ(f.PageControl->currentIndex(), 0);
    EXPECT_EQ(Count("select count(*) from PARLISTS where PLI_NO = :P and PLI_ERE_NO = 100 and "
                    "PLI_PLT_NO = 1",
                    {{QStringLiteral("P"), f.CurrentPliNo()}}),
              1);
    EXPECT_EQ(f.PasG->model()->rowCount(), 4);
    // Without an answer Yes nothing is made.
    dialogs.QueueAnswer(QMessageBox::No);
    f.SaveAsKarvItemClick();
    EXPECT_EQ(Count("select count(*) from PARLISTS where PLI_ERE_NO = 100"), 1);
}

TEST_P(ExcelTabTest, ColumnImportsFromTheTabKeepApostrophesAndACancelSkipsItsLine)
{
    TScriptedDialogs dialogs;
    TParsForm f;
    ASSERT_EQ(f.CurrentPliNo(), 1); // "A1"
    // Codes from the current form's code, after the lines the box holds.
    f.ImpPasCodeM->setPlainText(QStringLiteral("X"));
    f.ImpPasNameM->setPlainText(QStringLiteral("Д'Артериальное давление\nжалобы\nРост\n"));
    f.CodeStartE->setText(QStringLiteral("1"));
    f.SetCodeBtnClick();
    EXPECT_EQ(f.ImpPasCodeM->toPlainText(), QStringLiteral("X\nA1-1\nA1-2\nA1-3"));

    // Parameters into the current form: an existing name answered No is used as it is.
    f.ImpPasCodeM->setPlainText(QStringLiteral("D'1\nP10\nP12"));
    f.ImpPasRangeM->setPlainText(QStringLiteral("-5 - 5\n\n"));
    f.TypeStrRB->setChecked(true);
    dialogs.QueueAnswer(QMessageBox::No); // "жалобы"
    dialogs.QueueAnswer(QMessageBox::No); // "Рост"
    f.ImpPasBtnClick();
    EXPECT_TRUE(dialogs.AllAnswersUsed());
    EXPECT_EQ(dialogs.Shown().back().Text, QStringLiteral("Обработано 3 записей"));
    EXPECT_EQ(Count("select count(*) from PARAMETERS join PARLIS on PIL_PAS_NO = PAS_NO where "
                    "PAS_NAME = 'Д''Артериальное давление' and PAS_CODE = 'D''1' and PAS_TYPE = 1 "
                    "and PAS_VALMIN = -5 and PAS_VALMAX = 5 and PIL_PLI_NO = 1"),
              1);
    EXPECT_EQ(Count("select count(*) from PARLIS where PIL_PLI_NO = 1 and PIL_PAS_NO = 12"), 1);
    // With no current form the rows would belong to none: the import is refused.
    f.SearchKindC->setCurrentText(QStringLiteral("по ID формы"));
    f.SearchE->setText(QStringLiteral("999"));
    ASSERT_EQ(f.CurrentPliNo(), 0);
    f.ImpPasBtnClick();
    EXPECT_EQ(dialogs.Shown().back().Text, QStringLiteral("Не выбрана форма Karvelin."));
    f.SearchE->clear();

    // Forms: the code "B2" exists and Cancel skips only that line; the report names it.
    f.ImpPliCodeM->setPlainText(QStringLiteral("B2\nN'1"));
    f.ImpPliNameM->setPlainText(QStringLiteral("Повтор B2\nНовая 'форма'"));
    dialogs.QueueAnswer(QMessageBox::Cancel);
    f.ImpPliBtnClick();
    EXPECT_TRUE(dialogs.Shown().back().Text.startsWith(QStringLiteral("Обработано 2 записей")));
    EXPECT_TRUE(dialogs.Shown().back().Text.contains(QStringLiteral("B2")));
    EXPECT_EQ(Count("select count(*) from PARLISTS where PLI_NAME = 'Повтор B2'"), 0);
    EXPECT_EQ(Count("select count(*) from PARLISTS where PLI_CODE = 'N''1' and PLI_NAME = "
                    "'Новая ''форма'''"),
              1);

    // Values with the parameters' offset; a bad offset is named and nothing is written.
    Db()->ResetSequence(QStringLiteral("PRV_NO_SEQ"), 500);
    f.ImpValParM->setPlainText(QStringLiteral("2\n1"));
    f.ImpValNumM->setPlainText(QStringLiteral("\n36,6"));
    f.ImpValStrM->setPlainText(QStringLiteral("д'Эффект\n"));
    f.PasOffsetE->setText(QStringLiteral("x"));
    f.ImpValBtnClick();
    EXPECT_TRUE(dialogs.Shown().back().Text.contains(QStringLiteral("смещение ID параметров")));
    EXPECT_EQ(Count("select count(*) from PARVALS where PRV_NO >= 500"), 0);
    f.PasOffsetE->setText(QStringLiteral("10"));
    f.ImpValBtnClick();
    EXPECT_EQ(Count("select count(*) from PARVALS where PRV_PAR_NO = 12 and PRV_VALSTR = "
                    "'д''Эффект'"),
              1);
    EXPECT_EQ(Count("select count(*) from PARVALS where PRV_PAR_NO = 11 and PRV_VALNUM = 36.6"), 1);
}

KV_INSTANTIATE_ENGINES(ExcelFormsTest);
KV_INSTANTIATE_ENGINES(ExcelTabTest);
