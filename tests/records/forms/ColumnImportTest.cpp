#include "RecordsFixture.h"

#include "records/forms/ColumnImport.h"

class ColumnImportTest : public TRecordsTest
{
protected:
    void SetUp() override
    {
        TRecordsTest::SetUp();
        ASSERT_NO_FATAL_FAILURE(CreateTables({"TABLESS"}));
        Exec("insert into TABLESS (TAB_NO, TAB_CODE, TAB_KEY1, TAB_NAME, TAB_SEQ_ORA) values "
             "(150, 'PAS', 'PAS_NO', 'PARAMETERS', 'PAS_NO_SEQ'), "
             "(151, 'PIL', 'PIL_NO', 'PARLIS', 'PIL_NO_SEQ'), "
             "(186, 'UNIT', 'UNIT_NO', 'UNITS', 'UNIT_NO_SEQ')");
        Exec("insert into UNITS (UNIT_NO, UNIT_DENOTE) values (7, 'г/л')");
    }
};

TEST_P(ColumnImportTest, ParametersWithApostrophesRangesUnitsAndAnExistingName)
{
    TScriptedDialogs dialogs;
    TParColumns c;
    c.Names = {QStringLiteral("Д'Амико индекс"), QStringLiteral("жалобы"), QString(),
               QStringLiteral("Холестерин")};
    c.Codes = {QStringLiteral("A'1"), QStringLiteral("B2"), QString(), QStringLiteral("C3")};
    c.Ranges = {QStringLiteral("3,5 - 5,0"), QString(), QString(), QStringLiteral("-5 - 5")};
    c.Units = {QStringLiteral("г/л"), QString(), QString(), QStringLiteral("ммоль/л")};
    TParImportOptions o;
    o.FormNo = 2;
    // "жалобы" exists as "Жалобы": No uses the existing parameter.
    dialogs.QueueAnswer(QMessageBox::No);
    TColumnImportReport report;
    QString error;
    ASSERT_TRUE(ImportParameterColumns(c, o, report, &error)) << error.toStdString();
    EXPECT_EQ(report.Lines, 4);
    EXPECT_EQ(report.Written, 3);
    EXPECT_EQ(report.Skipped.size(), 1);
    EXPECT_EQ(Count("select count(*) from PARAMETERS where PAS_NAME = 'Д''Амико индекс' and "
                    "PAS_CODE = 'A''1' and PAS_VALMIN = 3.5 and PAS_VALMAX = 5 and PAS_UNIT_NO = 7 "
                    "and PAS_TYPE = 3"),
              1);
    EXPECT_EQ(Count("select count(*) from PARAMETERS where PAS_NAME = 'Холестерин' and "
                    "PAS_VALMIN = -5 and PAS_VALMAX = 5"),
              1);
    EXPECT_EQ(Count("select count(*) from UNITS where UNIT_DENOTE = 'ммоль/л'"), 1);
    EXPECT_EQ(Count("select count(*) from PARAMETERS where UPPER(PAS_NAME) = 'ЖАЛОБЫ'"), 1);
    // Every row of the form has its own key; the existing parameter stands in the form too.
    EXPECT_EQ(Count("select count(*) from PARLIS where PIL_PLI_NO = 2 and PIL_NO is not null"), 4);
    EXPECT_EQ(Count("select count(*) from PARLIS where PIL_PLI_NO = 2 and PIL_PAS_NO = 10"), 1);
}

TEST_P(ColumnImportTest, ABadKeyStopsBeforeAnythingIsWritten)
{
    TScriptedDialogs dialogs;
    TParColumns c;
    c.Names = {QStringLiteral("Первый"), QStringLiteral("Второй")};
    c.Keys = {QStringLiteral("500"), QStringLiteral("5x")};
    TColumnImportReport report;
    QString error;
    EXPECT_FALSE(ImportParameterColumns(c, {}, report, &error));
    EXPECT_TRUE(error.contains(QStringLiteral("Строка 2"))) << error.toStdString();
    EXPECT_EQ(Count("select count(*) from PARAMETERS where PAS_NAME = 'Первый'"), 0);
    EXPECT_EQ(NumberedCodes(QStringLiteral("A"), 1, 3),
              QStringList({QStringLiteral("A-1"), QStringLiteral("A-2"), QStringLiteral("A-3")}));
}

KV_INSTANTIATE_ENGINES(ColumnImportTest);
