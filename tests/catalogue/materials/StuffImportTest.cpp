// The materials imports: a generated workbook and sheet data, and text lines.

#include "catalogue/materials/StuffImport.h"
#include "StuffFixture.h"
#include "XlsxWriter.h"
#include "catalogue/materials/StuffImportForm.h"
#include "core/lib/SheetReader.h"

#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QTemporaryDir>

namespace {

// Checks both ways of importing materials, from a workbook and from text lines. The workbook
// import has two stages: PlanStuffImport reads the sheet and decides which rows to take without
// writing, and WriteStuffImport stores such a plan as a whole or not at all. RunStuffImport goes
// from file to closing text in one call, and TImpStfsForm does the same from its fields with a
// progress display. ImportStuffText takes lines with names only and has its own, stricter idea of
// a duplicate.
class StuffImportTest : public TStuffTest
{
protected:
    void SetUp() override
    {
        TStuffTest::SetUp();
        if (HasFatalFailure())
            return;
        Exec("insert into TABLESS (TAB_NO, TAB_KEY1, TAB_NAME, TAB_SEQ_ORA) values "
             "(105, 'CTRY_NO', 'COUNTRY', 'CTRY_NO_SEQ'), (144, 'ORG_NO', 'ORGANIZATIONS', "
             "'ORG_NO_SEQ')");
    }
    // Builds sheet data without a file. Row numbers are used as given, while cells[0] goes to
    // column 1; a row with an empty list sets no cell at all.
    static TSheetData Sheet(const std::vector<std::pair<int, QStringList>>& rows)
    {
        TSheetData d;
        for (const auto& [row, cells] : rows)
            for (int c = 0; c < cells.size(); ++c)
                d.SetCell(row, c + 1, cells[c]);
        return d;
    }
};

// The columns are code, name, country and maker. Names are compared without regard to case, both
// with the stored materials and with earlier rows of the same sheet.
TEST_P(StuffImportTest, RowsAreCheckedFirstAndEndStopsBeforeItself)
{
    AddStuff(QStringLiteral("Бинт стерильный"));
    const TSheetData sheet = Sheet({
        {1, {QStringLiteral("Код"), QStringLiteral("Наименование")}},
        {2, {QStringLiteral("A1"), QStringLiteral("Вата"), QStringLiteral("Россия")}},
        {3, {QString(), QStringLiteral("БИНТ СТЕРИЛЬНЫЙ")}}, // exists in another case
        {4, {}},                                             // empty
        {5, {QStringLiteral("X"), QString()}},               // no name
        {6, {QString(), QStringLiteral("вата")}},            // repeats row 2
        {7, {QStringLiteral("1234567"), QStringLiteral("Шприц")}},
        {8, {QStringLiteral("end"), QStringLiteral("Не импортируется")}},
        {9, {QString(), QStringLiteral("После конца")}},
    });
    TStuffImportOptions o;
    const TStuffImportPlan plan = PlanStuffImport(*Db(), sheet, o);
    // Checked with ASSERT because the next lines index into the list.
    ASSERT_EQ(plan.Rows.size(), 2);
    EXPECT_EQ(plan.Rows[0].Name, QStringLiteral("Вата"));
    EXPECT_EQ(plan.Rows[1].Code, QStringLiteral("123456")); // the code cell is cut to 6
    // Rows 2 to 7: two planned, three skipped with a reason and the empty row 4, which is counted
    // but not reported. The heading in row 1 and everything from "end" on are left out.
    EXPECT_EQ(plan.RowsRead, 6);
    ASSERT_EQ(plan.Skipped.size(), 3);
    EXPECT_TRUE(plan.Skipped[0].startsWith(QStringLiteral("Строка 3:")));
    EXPECT_TRUE(plan.Skipped[1].startsWith(QStringLiteral("Строка 5:")));
    EXPECT_TRUE(plan.Skipped[2].startsWith(QStringLiteral("Строка 6:")));
    EXPECT_EQ(Count("select COUNT(*) from STUFF"), 1); // nothing written by the plan
}

TEST_P(StuffImportTest, WorkbookImportCreatesMakersCountriesAndMemberships)
{
    // Only this country exists beforehand. "РОССИЯ" in row 2 must find it in spite of the case,
    // while "Беларусь" in row 4 must be added.
    Exec("insert into COUNTRY (CTRY_NO, CTRY_NAME) values (1, 'Россия')");
    const qint64 group = InsertStuffList(*Db(), 0, QStringLiteral("1"), QStringLiteral("Г"));
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("materials.xlsx"));
    QStringList shared;
    ASSERT_TRUE(
        WriteXlsx(file,
                  {PriceSheet(shared, QStringLiteral("1"),
                              {{1, {QStringLiteral("Код"), QStringLiteral("Наименование")}},
                               {2,
                                {QStringLiteral("7"), QStringLiteral("Бинт"),
                                 QStringLiteral("РОССИЯ"), QStringLiteral("Фабрика")}},
                               {3, {QString(), QStringLiteral("Вата"), QString(), QString()}},
                               {4,
                                {QString(), QStringLiteral("Марля"), QStringLiteral("Беларусь"),
                                 QStringLiteral("фабрика")}},
                               {5, {QStringLiteral("END")}}})},
                  shared));
    TStuffImportOptions o;
    o.TargetList = group;
    // Puts the group's key in front of a code from the sheet: with key 12, "7" would be stored as
    // "127".
    o.CodePlusGroup = true;
    // Each row is heard of as it is read (the "END" row too) and again as it is written.
    QList<int> shown;
    o.RowShown = [&shown](int row) { shown << row; };
    const QString text = RunStuffImport(*Db(), file, QStringLiteral("1"), o);
    // Reading goes through all rows before the first write, so a sheet is checked completely
    // before the database changes.
    EXPECT_EQ(shown, (QList<int>{2, 3, 4, 5, 2, 3, 4}));
    EXPECT_TRUE(text.startsWith(QStringLiteral("Обработано 3 записей"))) << text.toStdString();
    // The import has closed its own transaction.
    EXPECT_FALSE(Db()->InTransaction());
    EXPECT_EQ(Count("select COUNT(*) from STUFF"), 3);
    EXPECT_EQ(Members(group), 3);
    // One maker for both letter cases, in the country of its first row; no empty country or maker.
    EXPECT_EQ(Count("select COUNT(*) from ORGANIZATIONS"), 1);
    // Row 2 creates the maker with country 1; row 4 names it again with another country and must
    // not change it.
    EXPECT_EQ(Count("select ORG_COUNTRY_NO from ORGANIZATIONS"), 1);
    EXPECT_EQ(Str("select ORG_TYPE from ORGANIZATIONS"), QStringLiteral("ORG"));
    // The existing country plus "Беларусь"; the empty cell of row 3 adds none.
    EXPECT_EQ(Count("select COUNT(*) from COUNTRY"), 2);
    EXPECT_EQ(Str("select STUFF_CODE from STUFF where STUFF_NAME = 'Бинт'"),
              QString::number(group) + QStringLiteral("7"));
    // An empty code becomes the key; the unit exists.
    EXPECT_EQ(Str("select STUFF_CODE from STUFF where STUFF_NAME = 'Вата'"),
              QString::number(Count("select STUFF_NO from STUFF where STUFF_NAME = 'Вата'")));
    EXPECT_EQ(Count("select COUNT(*) from STUFF where STUFF_UNIT_NO = 107"), 3);
    TStuffsFilter all;
    EXPECT_EQ(Names(BuildStuffsSql(all)).size(), 3);
}

// The plan is filled by hand, past the checks of the planning stage, so that the database itself
// refuses the second row. The first row is valid, and it must disappear with the failed one.
TEST_P(StuffImportTest, AFailedWriteLeavesNothing)
{
    TStuffImportPlan plan;
    plan.Rows << TStuffImportRow{
        2, QString(), QStringLiteral("Бинт"), QStringLiteral("Бинт"), QString(), QString()};
    plan.Rows << TStuffImportRow{3,         QString(), QString(1000, u'x'), QString(1000, u'x'),
                                 QString(), QString()}; // too long for the column
    if (Db()->Engine() == TEngine::SQLite)
        GTEST_SKIP() << "SQLite does not enforce column lengths";
    EXPECT_ANY_THROW(WriteStuffImport(*Db(), plan, {}));
    EXPECT_EQ(Count("select COUNT(*) from STUFF"), 0);
}

TEST_P(StuffImportTest, TextImportSkipsExactMatchesAndUsesAnExistingUnit)
{
    AddStuff(QStringLiteral("Бинт"));
    const qint64 group = InsertStuffList(*Db(), 0, QStringLiteral("1"), QStringLiteral("Г"));
    // Lines that hold only blanks count as an empty list, which is answered with a text and not
    // with an exception.
    EXPECT_EQ(ImportStuffText(*Db(), {QStringLiteral("  "), QString()}, group),
              QStringLiteral("Список для импорта пуст."));
    TStuffImportResult r;
    // Four lines count as processed, since the empty one is ignored. The first "Бинт" matches a
    // stored name exactly and the second "Вата" repeats the trimmed one, so two materials are new.
    EXPECT_EQ(ImportStuffText(*Db(),
                              {QStringLiteral("Бинт"), QStringLiteral("бинт"),
                               QStringLiteral("  Вата  "), QString(), QStringLiteral("Вата")},
                              group, &r),
              QStringLiteral("Обработано 4 записей"));
    EXPECT_EQ(r.Materials, 2); // "бинт" differs in case, so it is new; "Вата" once
    EXPECT_EQ(Members(group), 2);
    EXPECT_EQ(Count("select COUNT(*) from STUFF where STUFF_UNIT_NO = 107"), 3);

    // Without unit 107 the import falls back to another unit that exists, here 108. Once the table
    // is empty it stores nothing and says so in its text.
    Exec("delete from UNITS where UNIT_NO = 107");
    ImportStuffText(*Db(), {QStringLiteral("Шприц")}, 0);
    EXPECT_EQ(Count("select STUFF_UNIT_NO from STUFF where STUFF_NAME = 'Шприц'"), 108);
    Exec("delete from UNITS");
    EXPECT_TRUE(
        ImportStuffText(*Db(), {QStringLiteral("Игла")}, 0).contains(QStringLiteral("нет")));
    EXPECT_EQ(Count("select COUNT(*) from STUFF where STUFF_NAME = 'Игла'"), 0);
}

// The dialog shows "Обработка строки: " and the row in work beside its progress; a failed write
// leaves the row at which it stopped on the line.
TEST_P(StuffImportTest, DialogShowsTheRowInWorkAndWhereAFailureStopped)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("materials.xlsx"));
    QStringList shared;
    // Only row 3 names a country, which decides where the second run fails.
    ASSERT_TRUE(WriteXlsx(
        file,
        {PriceSheet(shared, QStringLiteral("1"),
                    {{2, {QStringLiteral("1"), QStringLiteral("Бинт")}},
                     {3, {QStringLiteral("2"), QStringLiteral("Вата"), QStringLiteral("Россия")}},
                     {4, {QStringLiteral("3"), QStringLiteral("Марля")}}})},
        shared));
    TImpStfsForm form(*Db(), 0, 0);
    form.FileE->setText(file);
    form.ToE->setText(QStringLiteral("4"));
    Dialogs_.QueueAnswer(QMessageBox::Yes);
    ASSERT_TRUE(form.Import());
    // The bar stands at the number of the last row, 4, although three materials were added.
    EXPECT_EQ(form.Progress->value(), 4);
    EXPECT_EQ(form.RowL->text(), QString()); // cleared with the closing count
    EXPECT_EQ(Dialogs_.ShownTexts().last(),
              QStringLiteral("Обработано 3 записей, добавлено материалов: 3"));

    // The countries cannot be read: the write stops at row 3, the first with a country.
    Exec("delete from STUFF");
    // The materials were deleted first, otherwise all three names would be skipped as existing and
    // nothing would be written. Row 2 has no country and is written before row 3 fails; the final
    // count of 0 shows that it was rolled back.
    Exec("drop table COUNTRY");
    Dialogs_.QueueAnswer(QMessageBox::Yes);
    EXPECT_FALSE(form.Import());
    // Reading had already reached row 4, so the 3 left on the line comes from the writing stage.
    EXPECT_EQ(form.RowL->text(), QStringLiteral("Обработка строки: 3"));
    EXPECT_EQ(form.Progress->value(), 3);
    EXPECT_EQ(Count("select COUNT(*) from STUFF"), 0);
}

// The right is enforced in the import functions themselves, so a caller that does not go through a
// window is refused too, with an exception and before any row is stored.
TEST_P(StuffImportTest, ReadOnlyRightRefusesBothImports)
{
    Rights.insert(StuffReadOnlyRight);
    TStuffImportPlan plan;
    plan.Rows << TStuffImportRow{
        2, QString(), QStringLiteral("Бинт"), QStringLiteral("Бинт"), QString(), QString()};
    EXPECT_THROW(WriteStuffImport(*Db(), plan, {}), EStuffReadOnly);
    EXPECT_THROW(ImportStuffText(*Db(), {QStringLiteral("Вата")}, 0), EStuffReadOnly);
    EXPECT_EQ(Count("select COUNT(*) from STUFF"), 0);
}

KV_INSTANTIATE_ENGINES(StuffImportTest);

} // namespace
