// Import of a price list from a spreadsheet, on both engines, from small generated workbooks.

#include "catalogue/pricelist/JobsImport.h"
#include "JobsFixture.h"
#include "XlsWriter.h"
#include "XlsxWriter.h"
#include "core/lib/SheetReader.h"

#include <QTemporaryDir>

namespace {

using TRows = std::vector<std::pair<int, QStringList>>;

// Fixture for tests that follow one path: Book writes a small workbook, Sheet reads it back,
// PlanJobsImport turns the rows into a plan without touching the tables, WriteJobsImport stores
// the plan, and Items reads the result for comparison. The tests of the dialogs and of the old
// format call RunJobsImport instead, which does all of it from a file name.
class JobsImportTest : public TJobsTest
{
protected:
    // The counter gives each call its own file, price1.xlsx, price2.xlsx and so on, so a test may
    // build several books. A failed write is recorded as a non-fatal failure and the name is still
    // returned.
    QString Book(const TRows& rows)
    {
        QStringList shared;
        const QString name = Dir.filePath(QStringLiteral("price%1.xlsx").arg(++Books));
        EXPECT_TRUE(WriteXlsx(name, {PriceSheet(shared, QStringLiteral("Лист1"), rows)}, shared));
        return name;
    }
    TSheetData Sheet(const TRows& rows)
    {
        TSheetData data;
        QString error;
        // The sheet is named "Лист1" but asked for as "1", so this relies on sheets being found by
        // position. The run through the dialogs also asks by name.
        EXPECT_TRUE(ReadSheet(Book(rows), QStringLiteral("1"), data, &error))
            << error.toStdString();
        return data;
    }
    // Items checks every price row against this tariff and currency, so a test that changes either
    // cannot compare through Items.
    TJobsImportOptions Options()
    {
        TJobsImportOptions o;
        o.TariffNo = 1;
        o.CurrencyNo = 100;
        return o;
    }
    // Questions are answered from a queue; asking with none queued fails the test.
    TImportAsk Answers(std::vector<QMessageBox::StandardButton> answers)
    {
        // The queue belongs to the fixture, not to the callback, so a new call replaces answers
        // left from the previous one. Asked is not reset here; a test that counts questions in
        // several steps clears it itself.
        Queue = std::move(answers);
        // The callback holds a pointer to the fixture and must not outlive the test.
        return [this](const QString& question) {
            Asked << question;
            if (Queue.empty()) {
                ADD_FAILURE() << "unexpected question " << question.toStdString();
                // ADD_FAILURE does not leave the function, so an answer is still needed; Cancel
                // stops the import instead of letting it go on with a guess.
                return QMessageBox::Cancel;
            }
            const QMessageBox::StandardButton a = Queue.front();
            Queue.erase(Queue.begin());
            return a;
        };
    }
    // "code|name|price|group codes" for every item, in code order.
    QStringList Items()
    {
        TQuery q(Db());
        // The left join keeps items that have no price, and an item with two prices would give two
        // lines. Sorting by the item key gives the order in which the items were inserted.
        q.SetSql(QStringLiteral(
            "select J.JOB_NO, J.JOB_DENOTE, J.JOB_NAME, J.JOB_TYPE, P.JPR_COST, P.JPR_TRF_NO, "
            "P.JPR_CURRENCY_NO from JOBS J left join JOBPRICES P on (P.JPR_JOB_NO = J.JOB_NO) "
            "order by J.JOB_NO"));
        q.Open();
        QStringList out;
        for (; !q.Eof(); q.Next()) {
            const qint64 no = q.FieldByName(QStringLiteral("JOB_NO")).AsLargeInt();
            QString code = q.FieldByName(QStringLiteral("JOB_DENOTE")).AsString();
            // An item without a usable code of its own gets its key as the code. The key comes
            // from the database, so it is masked to keep the expected lines fixed. An item whose
            // real code happened to equal its key would be masked too.
            if (code == QString::number(no))
                code = QStringLiteral("<key>");
            TQuery g(Db());
            g.SetSql(QStringLiteral("select L.JLI_CODE from JOBLIS M join JOBLISTS L on "
                                    "(L.JLI_NO = M.JIL_JLI_NO) where M.JIL_JOB_NO = :J"));
            g.SetParam(QStringLiteral("J"), no);
            g.Open();
            // Only the first group found is shown, and an item in no group ends with an empty
            // field, as in "1|До группы|У|10|".
            const QString group = g.Eof() ? QString() : g.Fields(0).AsString();
            // The five fields are code, name, kind, price and group. All are filled in by one arg
            // call, so a percent sign in a name is not taken for a placeholder. QString::number
            // keeps six significant digits, enough for 1250.5 but not for much longer prices.
            out << QStringLiteral("%1|%2|%3|%4|%5")
                       .arg(code, q.FieldByName(QStringLiteral("JOB_NAME")).AsString(),
                            q.FieldByName(QStringLiteral("JOB_TYPE")).AsString(),
                            QString::number(q.FieldByName(QStringLiteral("JPR_COST")).AsFloat()),
                            group);
            EXPECT_EQ(q.FieldByName(QStringLiteral("JPR_TRF_NO")).AsInteger(), 1);
            EXPECT_EQ(q.FieldByName(QStringLiteral("JPR_CURRENCY_NO")).AsInteger(), 100);
        }
        return out;
    }

    // The directory and the books in it are deleted together with the fixture.
    QTemporaryDir Dir;
    int Books = 0;
    std::vector<QMessageBox::StandardButton> Queue;
    QStringList Asked;
};

// A nullptr cell becomes a null string, while "" becomes an empty but non-null one, so a row can
// hold either.
QStringList R(std::initializer_list<const char*> cells)
{
    QStringList out;
    for (const char* c : cells)
        out << (c ? QString::fromUtf8(c) : QString());
    return out;
}

// One sheet covers the ways a row is classed. " 01001 " is trimmed and opens a group for the rows
// below it; "x" without a price becomes a heading of kind З; "ABCD" gives no item even though it
// has a price; "1234567" is kept as a code; an empty code is replaced by the key.
TEST_P(JobsImportTest, GroupsItemsHeadersAndTheEnd)
{
    const TSheetData sheet = Sheet({
        {2, R({"99999", "не читается", nullptr})}, // above the first row asked
        {3, R({"1", "До группы", "10"})},
        {4, R({" 01001 ", "Терапия", nullptr})},
        {5, R({"1", "Осмотр", "125,50"})},
        {6, R({"2", "Пломба 'световая'", "300"})},
        {7, R({"x", "Раздел", nullptr})},
        {8, R({"ABCD", "четыре знака", "1"})},
        {9, R({"1234567", "Семь знаков", "7"})},
        {10, R({"", "Без кода", "5"})},
        {12, R({"END", nullptr, nullptr})},
        {13, R({"3", "После конца", "1"})},
    });
    const TJobsImportPlan plan = PlanJobsImport(*Db(), sheet, Options(), Answers({}));
    EXPECT_EQ(plan.RowsRead, 9); // rows 3 to 11, the empty row 11 included, "END" not
    // The "ABCD" row is passed over silently: it is neither an item nor reported here.
    EXPECT_TRUE(plan.Skipped.isEmpty()) << plan.Skipped.join(u'\n').toStdString();
    const TJobsImportResult result = WriteJobsImport(*Db(), plan, Options());
    EXPECT_EQ(result.Groups, 1);
    // Rows 3, 5, 6, 7, 9 and 10 become items; row 4 is the group, row 8 is passed over and row 11
    // is empty.
    EXPECT_EQ(result.Items, 6);
    EXPECT_FALSE(Db()->InTransaction());
    // The sheet has "Терапия"; group names are stored in upper case.
    EXPECT_EQ(Str("select JLI_NAME from JOBLISTS where JLI_CODE = '01001'"),
              QStringLiteral("ТЕРАПИЯ"));
    // The query returns the parent key itself, not a number of rows: 0 means the new group is at
    // the top level.
    EXPECT_EQ(Count("select JLI_JLI_NO from JOBLISTS where JLI_CODE = '01001'"), 0);
    // Row 3 comes before any group row, so its item belongs to none. The price "125,50" is read
    // with a decimal comma.
    EXPECT_EQ(Items(), (QStringList{
                           QStringLiteral("1|До группы|У|10|"),
                           QStringLiteral("1|Осмотр|У|125.5|01001"),
                           QStringLiteral("2|Пломба 'световая'|У|300|01001"),
                           QStringLiteral("<key>|Раздел|З|0|01001"),
                           QStringLiteral("1234567|Семь знаков|У|7|01001"),
                           QStringLiteral("<key>|Без кода|У|5|01001"),
                       }));
}

// Reported are a price that is not a number, a numeric code without a price, an item without a
// name and a group without a name. The empty row 7 is not reported, and "1 250,5" is a good price,
// 1250.5, once the space is dropped.
TEST_P(JobsImportTest, BadRowsAreReportedAndSkipped)
{
    const TSheetData sheet = Sheet({
        {3, R({"01001", "Терапия", nullptr})},
        {4, R({"1", "Осмотр", "сто"})},
        {5, R({"2", "Пломба", nullptr})},
        {6, R({"3", nullptr, "10"})},
        {7, R({nullptr, nullptr, nullptr})},
        {8, R({"4", "Снимок", "1 250,5"})},
        {9, R({"01002", nullptr, nullptr})},
    });
    const TJobsImportPlan plan = PlanJobsImport(*Db(), sheet, Options(), Answers({}));
    // Fatal on a wrong size, because the lines below index the list up to 3.
    ASSERT_EQ(plan.Skipped.size(), 4) << plan.Skipped.join(u'\n').toStdString();
    // Messages come in sheet order and start with the row number of the sheet, so the user can
    // find the row.
    EXPECT_TRUE(plan.Skipped[0].startsWith(QStringLiteral("Строка 4:")));
    EXPECT_TRUE(plan.Skipped[0].contains(QStringLiteral("сто")));
    EXPECT_TRUE(plan.Skipped[1].startsWith(QStringLiteral("Строка 5:")));
    EXPECT_TRUE(plan.Skipped[2].startsWith(QStringLiteral("Строка 6:")));
    EXPECT_TRUE(plan.Skipped[3].startsWith(QStringLiteral("Строка 9:")));
    WriteJobsImport(*Db(), plan, Options());
    EXPECT_EQ(Items(), QStringList{QStringLiteral("4|Снимок|У|1250.5|01001")});
}

TEST_P(JobsImportTest, AFailedWriteLeavesNothing)
{
    const TSheetData sheet = Sheet({
        {3, R({"01001", "Терапия", nullptr})},
        {4, R({"1", "Осмотр", "100"})},
    });
    const TJobsImportPlan plan = PlanJobsImport(*Db(), sheet, Options(), Answers({}));
    // The table is dropped after planning, so the plan is complete and the failure falls in the
    // middle of the write.
    Exec("drop table JOBLIS"); // the membership of the first item fails
    // The error must reach the caller, and the transaction must already be closed by then, as the
    // next check requires.
    EXPECT_THROW(WriteJobsImport(*Db(), plan, Options()), EDatabaseError);
    EXPECT_FALSE(Db()->InTransaction());
    EXPECT_EQ(Count("select COUNT(*) from JOBS"), 0);
    EXPECT_EQ(Count("select COUNT(*) from JOBPRICES"), 0);
    // A group row left behind by the failed write would make this 2.
    EXPECT_EQ(Count("select COUNT(*) from JOBLISTS"), 1); // "[..]" only
}

// The blocks share one database, so each one starts from the groups and items that the blocks
// before it wrote.
TEST_P(JobsImportTest, DuplicateGroups)
{
    const qint64 existing =
        InsertJobGroup(*Db(), 0, QStringLiteral("01001"), QStringLiteral("ТЕРАПИЯ"));
    const TRows rows = {
        {3, R({"01001", "терапия", nullptr})},
        {4, R({"1", "Осмотр", "100"})},
    };
    // Declined: the items join the group that exists.
    {
        const TJobsImportPlan plan =
            PlanJobsImport(*Db(), Sheet(rows), Options(), Answers({QMessageBox::No}));
        ASSERT_EQ(Asked.size(), 1);
        // The question quotes the name in upper case although the sheet has "терапия", so the
        // comparison with existing groups ignores case.
        EXPECT_EQ(Asked[0], QStringLiteral("Группа с наименованием <ТЕРАПИЯ> уже существует. Вы "
                                           "хотите добавить еще одну запись с тем же "
                                           "наименованием?"));
        EXPECT_EQ(WriteJobsImport(*Db(), plan, Options()).Groups, 0);
        // The table holds a single membership at this point, so reading one value is enough.
        EXPECT_EQ(SelectInt(QStringLiteral("select JIL_JLI_NO from JOBLIS")), existing);
    }
    // Accepted twice (name, then code): a second group of the same name and code.
    Asked.clear();
    {
        const TJobsImportPlan plan = PlanJobsImport(*Db(), Sheet(rows), Options(),
                                                    Answers({QMessageBox::Yes, QMessageBox::Yes}));
        // One group row leads to two questions here, as both its name and its code are already
        // taken.
        EXPECT_EQ(Asked.size(), 2);
        EXPECT_EQ(WriteJobsImport(*Db(), plan, Options()).Groups, 1);
        EXPECT_EQ(Count("select COUNT(*) from JOBLISTS where JLI_CODE = '01001'"), 2);
    }
    // Cancel stops the import before anything is written.
    Asked.clear();
    {
        // A single answer is queued, so a further question after Cancel would fail the test.
        const TJobsImportPlan plan =
            PlanJobsImport(*Db(), Sheet(rows), Options(), Answers({QMessageBox::Cancel}));
        EXPECT_TRUE(plan.Cancelled);
    }
    // A group repeated in the same sheet asks too; declined, its items join the first one.
    Asked.clear();
    {
        // The codes differ and only the name repeats, hence one question. Nothing of this sheet is
        // in the database while planning, so the plan must also compare a group with those it has
        // planned itself.
        const TJobsImportPlan plan = PlanJobsImport(*Db(),
                                                    Sheet({
                                                        {3, R({"02001", "Хирургия", nullptr})},
                                                        {4, R({"1", "Удаление", "100"})},
                                                        {5, R({"02002", "хирургия", nullptr})},
                                                        {6, R({"2", "Шов", "50"})},
                                                    }),
                                                    Options(), Answers({QMessageBox::No}));
        EXPECT_EQ(WriteJobsImport(*Db(), plan, Options()).Groups, 1);
        // The item names limit the count to this sheet, as the table still holds memberships from
        // the earlier blocks.
        EXPECT_EQ(Count("select COUNT(DISTINCT JIL_JLI_NO) from JOBLIS M join JOBS J on "
                        "(J.JOB_NO = M.JIL_JOB_NO) where J.JOB_NAME in ('Удаление', 'Шов')"),
                  1);
    }
}

TEST_P(JobsImportTest, CodeWithGroupKeyAndAttachToSelected)
{
    // Fixes the key of the next group at 240, so the expected code can be written out: group key
    // "240" followed by the sheet code "15" gives "24015".
    Db()->ResetSequence(QStringLiteral("JLI_NO_SEQ"), 240);
    TJobsImportOptions o = Options();
    o.CodePlusGroup = true;
    WriteJobsImport(
        *Db(),
        PlanJobsImport(
            *Db(), Sheet({{3, R({"01001", "Терапия", nullptr})}, {4, R({"15", "Осмотр", "100"})}}),
            o, Answers({})),
        o);
    EXPECT_EQ(Str("select JOB_DENOTE from JOBS"), QStringLiteral("24015"));

    // Clears the first import so that JOBLIS holds one row below. The group 01001 stays in the
    // database.
    Exec("delete from JOBS");
    Exec("delete from JOBLIS");
    const qint64 selected = InsertJobGroup(*Db(), 0, QStringLiteral("09"), QStringLiteral("ВЫБР"));
    TJobsImportOptions a = Options();
    a.AttachToSelected = true;
    a.SelectedGroup = selected;
    // The name and code of the group row already exist, yet no question may be asked, because with
    // AttachToSelected the sheet's groups are not created.
    const TJobsImportPlan plan = PlanJobsImport(
        *Db(), Sheet({{3, R({"01001", "Терапия", nullptr})}, {4, R({"1", "Осмотр", "100"})}}), a,
        Answers({}));
    EXPECT_EQ(WriteJobsImport(*Db(), plan, a).Groups, 0);
    EXPECT_EQ(SelectInt(QStringLiteral("select JIL_JLI_NO from JOBLIS")), selected);
    // The group row is reported as skipped, while the item under it goes to the selected group.
    EXPECT_EQ(plan.Skipped.size(), 1);
}

// With rows 4 to 2 asked, only row 4 is read; row 5 is there to show that reading stops after it.
TEST_P(JobsImportTest, FirstRowIsReadEvenWhenLastIsSmaller)
{
    TJobsImportOptions o = Options();
    o.FirstRow = 4;
    o.LastRow = 2;
    const TJobsImportPlan plan = PlanJobsImport(
        *Db(), Sheet({{4, R({"1", "Осмотр", "100"})}, {5, R({"2", "Нет", "1"})}}), o, Answers({}));
    EXPECT_EQ(plan.RowsRead, 1);
    EXPECT_EQ(plan.Rows.size(), 1);
}

TEST_P(JobsImportTest, TheWholeRunThroughTheDialogs)
{
    TJobsImportOptions o = Options();
    o.TariffNo = 0;
    // The file does not exist, so the message about the tariff also shows that options are checked
    // before the book is opened. The text is both returned and shown.
    EXPECT_EQ(RunJobsImport(*Db(), QStringLiteral("none.xlsx"), QStringLiteral("1"), o),
              QStringLiteral("Тариф не задан."));
    EXPECT_EQ(Dialogs_.ShownTexts().value(0), QStringLiteral("Тариф не задан."));

    const QString book = Book({{3, R({"01001", "Терапия", nullptr})},
                               {4, R({"1", "Осмотр", "сто"})},
                               {5, R({"2", "Пломба", "300"})},
                               {6, R({"END", nullptr, nullptr})}});
    Dialogs_.QueueAnswer(QMessageBox::No);
    // Answering No gives an empty result text and leaves the tables as they were.
    EXPECT_EQ(RunJobsImport(*Db(), book, QStringLiteral("1"), Options()), QString());
    EXPECT_EQ(Count("select COUNT(*) from JOBS"), 0);

    // The dialog hears of each row as it is read (up to the "END" row) and again as it is
    // written (the group and the item; row 4 was skipped).
    QList<int> shown;
    TJobsImportOptions heard = Options();
    // The lambda refers to the local list, which lives until after the run.
    heard.RowShown = [&shown](int row) { shown << row; };
    Dialogs_.QueueAnswer(QMessageBox::Yes);
    const QString text = RunJobsImport(*Db(), book, QStringLiteral("Лист1"), heard);
    EXPECT_EQ(shown, (QList<int>{3, 4, 5, 6, 3, 5}));
    // The number counts rows read, 3 to 5 without "END", not items written: only one item is
    // stored.
    EXPECT_TRUE(text.startsWith(QStringLiteral("Обработано 3 записей"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("Строка 4:"))) << text.toStdString();
    EXPECT_EQ(Count("select COUNT(*) from JOBS"), 1);
    EXPECT_TRUE(Dialogs_.AllAnswersUsed());
}

TEST_P(JobsImportTest, OldFormatWorkbook)
{
    const QString book = Dir.filePath(QStringLiteral("price.xls"));
    // Cells are given as row, column and value. The code 1.0 is a number cell and must come out as
    // "1", while the price is text with a decimal comma.
    ASSERT_TRUE(WriteXls(book, QStringLiteral("1"),
                         {{3, 1, QStringLiteral("01001")},
                          {3, 2, QStringLiteral("Терапия")},
                          {4, 1, 1.0},
                          {4, 2, QStringLiteral("Осмотр")},
                          {4, 3, QStringLiteral("125,50")},
                          {5, 1, QStringLiteral("x")},
                          {5, 2, QStringLiteral("Раздел")},
                          {6, 1, QStringLiteral("END")},
                          {7, 1, 2.0},
                          {7, 2, QStringLiteral("После конца")},
                          {7, 3, 10.0}}));
    Dialogs_.QueueAnswer(QMessageBox::Yes);
    // No row is skipped, so the whole text is compared. Rows 3 to 5 make the three records; the
    // numeric row 7 lies after "END".
    EXPECT_EQ(RunJobsImport(*Db(), book, QStringLiteral("1"), Options()),
              QStringLiteral("Обработано 3 записей"));
    EXPECT_EQ(Items(), (QStringList{QStringLiteral("1|Осмотр|У|125.5|01001"),
                                    QStringLiteral("<key>|Раздел|З|0|01001")}));
}

// TEST_P only defines the tests; this line makes them run, once for each engine.
KV_INSTANTIATE_ENGINES(JobsImportTest);

} // namespace
