/*
 * Checks the schedule of specialists as a book of text cells, and the form that shows it. Refresh
 * reads the entries of the period set in State into one row per specialist and room, with the
 * row's hours and pay in Side. Brush strokes and pastes write to the database, and strokes also
 * update the cells at once, so several tests compare both. The prints, the timesheet workbook and
 * the form's colours are then checked from the same kind of entries. Row 0 holds the headings,
 * column 0 the specialist and room, and the days start at column 2, so day offset n stands in
 * column n + 2.
 */
#include "VisFixture.h"
#include "catalogue/XlsxWriter.h"

#include "core/lib/SheetReader.h"
#include "core/report/ExcelLib.h"
#include "scheduling/schedule/RcpsData.h"
#include "scheduling/schedule/RcpsForm.h"
#include "scheduling/register/VissPrint.h"
#include "core/report/Report.h"

#include <QCoreApplication>
#include <QDateEdit>
#include <QLineEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QTableView>
#include <QTemporaryDir>
#include <QWheelEvent>

namespace {

const QDate Monday(2023, 3, 13);

// Offsets of 7 and more fall into the week after the default period.
QDateTime On(int dayOffset, int h, int m = 0)
{
    return QDateTime(Monday.addDays(dayOffset), QTime(h, m));
}

} // namespace

// Adds a second room and specialist to the base fixture's data, so that rows can differ in either.
// Only specialist 20 has an hourly rate.
class RcpsGridTest : public TVisTest
{
protected:
    void SetUp() override
    {
        TVisTest::SetUp();
        ASSERT_NO_FATAL_FAILURE(CreateTables({"POSITIONS"}));
        Exec("insert into CABINETS (CAB_NO, CAB_CODE, CAB_NAME) values (31, '102', 'Второй')");
        Exec("insert into PERSONS (PER_NO, PER_FULL_NAME, PER_LAS_NAME, PER_FIR_NAME) values "
             "(21, 'Ааронов Андрей', 'Ааронов', 'Андрей')");
        // The rate of 100 makes the expected pay a hundred times the hours.
        Exec("insert into POSPER (PRP_NO, PRP_PER_NO, PRP_POS_NO, PRP_CODE, PRP_PRC_HOUR) "
             "values (1, 20, 1, 'П1', 100)");
        Exec("insert into POSITIONS (POS_NO, POS_NAME) values (1, 'Врач')");
        // The row names are built from surname and initials, so the name parts have to be filled
        // in for RowOf to find them.
        Exec("update PERSONS set PER_FIR_NAME = 'Петр', PER_SEC_NAME = 'Петрович' where PER_NO = "
             "20");
        Exec("update PERSONS set PER_SEC_NAME = 'Ильич' where PER_NO = 21");
        Rcp = new TRcpsDM(Db());
    }
    void TearDown() override
    {
        FreeRcpsDM();
        TVisTest::TearDown();
    }

    // Writes the entry straight to the table and returns its key. Keys are one above the highest,
    // so this works without the sequence that the book's own inserts need.
    double Entry(double doc, double cab, const QDateTime& s, const QDateTime& f,
                 const QString& status = {})
    {
        // On an empty table the maximum is null, and coalesce makes the first key 1.
        const double key = Number("select coalesce(max(RCP_NO), 0) + 1 from RECEPTIONS");
        Exec("insert into RECEPTIONS (RCP_NO, RCP_DOC_NO, RCP_CAB_NO, RCP_STA, RCP_FIN, "
             "RCP_STATUS) values (:No, :Doc, :Cab, :S, :F, :St)",
             {{"No", key},
              {"Doc", doc},
              {"Cab", cab},
              {"S", s},
              {"F", f},
              {"St", status.isEmpty() ? QVariant() : QVariant(status)}});
        return key;
    }

    // The period has to be set before Refresh, which reads the entries for it.
    TRcpsBook Book(int days = 7)
    {
        TRcpsBook book(Db());
        book.State.First = Monday;
        book.State.Days = days;
        book.Refresh();
        return book;
    }

    // Finds a row by the name and room tags of its first cell, starting after the headings. The
    // result is -1 if there is none, so callers check it before using it as an index.
    int RowOf(const TRcpsBook& book, const char* name, const char* room)
    {
        for (int r = 1; r < book.RowCount(); ++r)
            if (RcpsTag(book.Cell(0, r), 'N') == QString::fromUtf8(name) &&
                RcpsTag(book.Cell(0, r), 'R') == QString::fromUtf8(room))
                return r;
        return -1;
    }

    TRcpsDM* Rcp = nullptr;
};

TEST_P(RcpsGridTest, RowsBySpecialistAndRoomWithTheirHoursAndPay)
{
    Entry(20, 30, On(0, 9), On(0, 13));
    Entry(20, 31, On(0, 14), On(0, 18));
    Entry(20, 30, On(1, 9), On(1, 12));
    Entry(20, 30, On(1, 15), On(1, 17)); // a second entry that day: shown, both counted
    Entry(21, 31, On(2, 0), On(2, 0), QStringLiteral("ОТП"));
    Entry(21, 31, On(7, 0), On(7, 1)); // from 00:00 after the last day: the next period's
    TRcpsBook book = Book();
    // The headings and three rows: specialist 20 has one for each of two rooms, specialist 21 has
    // one.
    ASSERT_EQ(book.RowCount(), 4);
    const int r101 = RowOf(book, "Петров П.П.", "101");
    const int r102 = RowOf(book, "Петров П.П.", "102");
    const int other = RowOf(book, "Ааронов А.И.", "102");
    ASSERT_GT(r101, 0);
    ASSERT_GT(r102, 0);
    ASSERT_GT(other, 0);
    // Tuesday has two entries in this row, and the cell shows the later one.
    EXPECT_EQ(RcpsTag(book.Cell(3, r101), 'T'), QStringLiteral("15:00-17:00"));
    // Both Tuesday entries count although one is shown: 4 + 3 + 2 = 9 hours, at 100 each.
    EXPECT_EQ(RcpsTag(book.Side[r101], 'S').trimmed(), QStringLiteral("9.00"));
    EXPECT_EQ(RcpsTag(book.Side[r101], 'P').trimmed(), QStringLiteral("900.00"));
    EXPECT_EQ(RcpsTag(book.Side[r102], 'S').trimmed(), QStringLiteral("4.00"));
    EXPECT_EQ(RcpsTag(book.Cell(4, other), 'U'), QStringLiteral("ОТП"));
    // An entry from midnight to midnight has zero length. It still gets a cell for its status but
    // adds no hours.
    EXPECT_EQ(RcpsTag(book.Cell(4, other), 'H'), QStringLiteral("00:00"));
    EXPECT_EQ(RcpsTag(book.Side[other], 'S').trimmed(), QStringLiteral("0.00"));
    EXPECT_EQ(book.Cell(7, 0), QStringLiteral("18.03 сб *"));
    // RowDocs is indexed by the same row numbers as the cells.
    EXPECT_EQ(book.RowDocs[size_t(r102)], 20);

    // No entries: one empty row.
    TRcpsBook empty(Db());
    empty.State.First = Monday.addDays(100);
    empty.Refresh();
    EXPECT_EQ(empty.RowCount(), 2);
    // Both the headings and the empty row carry specialist 0.
    EXPECT_EQ(empty.RowDocs, (std::vector<double>{0, 0}));
}

// A night shift from 00:00 of the day after a period belongs to the next period: its hours and
// pay are counted there, in its first day's column, and not in the period before as well.
TEST_P(RcpsGridTest, AShiftFromMidnightAfterThePeriodCountsInTheNextPeriodOnly)
{
    Entry(20, 30, On(6, 20), On(6, 23)); // the last day of the first week
    Entry(20, 30, On(7, 0), On(7, 8));   // the next Monday from 00:00
    struct TCase
    {
        int FirstDay;
        const char* Hours;
        const char* Pay;
        int Column; // of the shift's day, 0 none
    };
    // The first week counts only Sunday's 20:00-23:00, and the next one only the 8 hours from
    // midnight, which stand in its first day column.
    for (const TCase& c : {TCase{0, "3.00", "300.00", 0}, TCase{7, "8.00", "800.00", 2}}) {
        SCOPED_TRACE(c.FirstDay);
        TRcpsBook book(Db());
        book.State.First = Monday.addDays(c.FirstDay);
        book.State.Days = 7;
        book.Refresh();
        const int row = RowOf(book, "Петров П.П.", "101");
        ASSERT_GT(row, 0);
        EXPECT_EQ(RcpsTag(book.Side[row], 'S').trimmed(), QString::fromUtf8(c.Hours));
        EXPECT_EQ(RcpsTag(book.Side[row], 'P').trimmed(), QString::fromUtf8(c.Pay));
        if (c.Column) {
            // Column 0 in a case means that the shift must not be looked for.
            EXPECT_EQ(RcpsTag(book.Cell(c.Column, row), 'T'), QStringLiteral("00:00-08:00"));
        }
    }
}

TEST_P(RcpsGridTest, OverlappingPasteKeepsTheCopiedEntriesAndOthersDays)
{
    Entry(20, 30, On(0, 9), On(0, 13));
    Entry(20, 30, On(1, 10), On(1, 14));
    // It lies on Wednesday, which the paste below overwrites for specialist 20 only.
    const double foreign = Entry(21, 31, On(2, 8), On(2, 9)); // another specialist's target day
    TRcpsBook book = Book();
    const int row = RowOf(book, "Петров П.П.", "101");
    book.CopyRange(2, row, 3, row); // Monday and Tuesday
    ASSERT_EQ(book.CopyKeys.size(), 2u);
    // Tuesday is both a source and a target. Its old entry has to be read before the target days
    // are cleared, or Wednesday would get nothing.
    ASSERT_TRUE(book.Paste(Monday.addDays(1))); // onto Tuesday and Wednesday
    TQuery q(Db());
    q.SetSql(QStringLiteral("select RCP_STA, RCP_FIN from RECEPTIONS where RCP_DOC_NO = 20 "
                            "order by RCP_STA"));
    QStringList got;
    for (q.Open(); !q.Eof(); q.Next())
        got << q.Fields(0).AsDateTime().toString(QStringLiteral("ddd HH:mm")) + u'-' +
                   q.Fields(1).AsDateTime().toString(QStringLiteral("HH:mm"));
    const QLocale c = QLocale::c();
    // Monday's original and the two pasted entries. The list of times is there to explain a
    // failure; the cells below check the hours.
    EXPECT_EQ(got.size(), 3) << got.join(u',').toStdString();
    EXPECT_EQ(Number("select count(*) from RECEPTIONS where RCP_NO = :K", {{"K", foreign}}), 1);
    book.Refresh();
    EXPECT_EQ(RcpsTag(book.Cell(2, row), 'T'), QStringLiteral("09:00-13:00"));
    EXPECT_EQ(RcpsTag(book.Cell(3, row), 'T'), QStringLiteral("09:00-13:00"));
    EXPECT_EQ(RcpsTag(book.Cell(4, row), 'T'), QStringLiteral("10:00-14:00"));
    (void)c;
    // An empty buffer deletes nothing.
    book.CopyRange(8, row, 8, row);
    EXPECT_TRUE(book.CopyKeys.empty());
    // Pasting nothing succeeds and leaves Monday's entry in place: three entries of specialist 20
    // and the foreign one make 4.
    EXPECT_TRUE(book.Paste(Monday));
    EXPECT_EQ(Count("select count(*) from RECEPTIONS"), 4);
}

TEST_P(RcpsGridTest, BrushNeedsATemplateRoomAndTheRightToWrite)
{
    Entry(20, 30, On(0, 9), On(0, 13));
    TRcpsBook book = Book();
    const int row = RowOf(book, "Петров П.П.", "101");
    // A template without a room cannot be brushed. The refusal is a beep and writes nothing.
    Rcp->DefCabNo = 0;
    EXPECT_FALSE(book.InsertReceptionAtCell(3, row, *Rcp));
    EXPECT_EQ(Dialogs_.Beeps(), 1);
    Rcp->DefCabNo = 31;
    Rcp->DefCabCode = QStringLiteral("102");
    Rcp->DefStaTime = QStringLiteral("10:00");
    Rcp->DefFinTime = QStringLiteral("16:30");
    // The stroke is made in the row of room 101 but stores the template's room 31, and the text
    // goes into the cell that was struck.
    ASSERT_TRUE(book.InsertReceptionAtCell(3, row, *Rcp));
    EXPECT_EQ(RcpsTag(book.Cell(3, row), 'H'), QStringLiteral("06:30"));
    EXPECT_EQ(Number("select RCP_CAB_NO from RECEPTIONS where RCP_STA = :S", {{"S", On(1, 10)}}),
              31);
    // An update gives Monday's existing entry the template's room as well, so both entries are now
    // in room 31.
    ASSERT_TRUE(book.UpdateReceptionAtCell(2, row, *Rcp));
    EXPECT_EQ(Count("select count(*) from RECEPTIONS where RCP_CAB_NO = 31"), 2);

    // Holding this right forbids writing: the insert, delete and paste below must leave both
    // entries as they are.
    GrantRights({RcpsReadOnlyRight});
    EXPECT_FALSE(book.InsertReceptionAtCell(4, row, *Rcp));
    EXPECT_FALSE(book.DeleteReceptionAtCell(2, row));
    book.CopyRange(2, row, 3, row);
    EXPECT_FALSE(book.Paste(Monday.addDays(3)));
    EXPECT_EQ(Count("select count(*) from RECEPTIONS"), 2);
    GrantRights({});
    ASSERT_TRUE(book.DeleteReceptionAtCell(2, row));
    EXPECT_EQ(Count("select count(*) from RECEPTIONS"), 1);
    // The cell is emptied by the stroke itself, without a refresh.
    EXPECT_TRUE(book.Cell(2, row).isEmpty());
}

// A brush stroke or a paste that the database refuses is undone whole and said; the cell keeps
// its text.
TEST_P(RcpsGridTest, FailedStrokesAndPastesAreUndoneAndSaid)
{
    Entry(20, 30, On(0, 9), On(0, 13));
    TRcpsBook book = Book();
    const int row = RowOf(book, "Петров П.П.", "101");
    ASSERT_GT(row, 0);
    Rcp->DefCabNo = 30;
    Rcp->DefCabCode = QStringLiteral("101");
    Rcp->DefStaTime = QStringLiteral("10:00");
    Rcp->DefFinTime = QStringLiteral("16:30");
    // The copy is made while everything still works, so that the paste below has an entry to
    // insert.
    book.CopyRange(2, row, 2, row);
    // New entries take their keys from this sequence, so dropping it makes each later insert fail
    // in the database.
    Db()->DropSequence(QStringLiteral("RCP_NO_SEQ"));
    EXPECT_FALSE(book.InsertReceptionAtCell(3, row, *Rcp));
    EXPECT_TRUE(book.Cell(3, row).isEmpty());
    EXPECT_FALSE(book.Paste(Monday.addDays(2)));
    // One message for the stroke and one for the paste.
    EXPECT_EQ(Dialogs_.ShownTexts().size(), 2);
    EXPECT_EQ(Count("select count(*) from RECEPTIONS"), 1);
    // A transaction left open here would hold back or swallow later work on the same connection.
    EXPECT_FALSE(Db()->InTransaction());
}

// Each stroke of the brush and of one-click delete moves its row's hours and pay at once, to what
// a refresh reads back.
TEST_P(RcpsGridTest, BrushStrokesMoveTheRowsHoursAtOnce)
{
    Entry(20, 30, On(0, 9), On(0, 13));
    TRcpsBook book = Book();
    const int row = RowOf(book, "Петров П.П.", "101");
    ASSERT_GT(row, 0);
    Rcp->DefCabNo = 30;
    Rcp->DefCabCode = QStringLiteral("101");
    Rcp->DefStaTime = QStringLiteral("10:00");
    Rcp->DefFinTime = QStringLiteral("16:30");
    // Read anew at each call, because every stroke rewrites the text in Side.
    const auto hours = [&] { return RcpsTag(book.Side[row], 'S').trimmed(); };
    const auto pay = [&] { return RcpsTag(book.Side[row], 'P').trimmed(); };
    ASSERT_EQ(hours(), QStringLiteral("4.00"));
    ASSERT_TRUE(book.InsertReceptionAtCell(3, row, *Rcp));
    // The stroke adds 10:00-16:30, so 4 + 6.5 = 10.5 hours.
    EXPECT_EQ(hours(), QStringLiteral("10.50"));
    EXPECT_EQ(pay(), QStringLiteral("1050.00"));
    ASSERT_TRUE(book.UpdateReceptionAtCell(2, row, *Rcp)); // 4 hours become 6.5
    // An update has to take off the old length before adding the new one: 10.5 - 4 + 6.5 = 13.
    EXPECT_EQ(hours(), QStringLiteral("13.00"));
    ASSERT_TRUE(book.DeleteReceptionAtCell(3, row));
    EXPECT_EQ(hours(), QStringLiteral("6.50"));
    EXPECT_EQ(pay(), QStringLiteral("650.00"));
    const QString shown = book.Side[row];
    book.Refresh();
    // The whole text is compared, padding included, so a stroke has to format the totals just as
    // Refresh does. The row is looked up again because Refresh rebuilds the rows.
    EXPECT_EQ(book.Side[RowOf(book, "Петров П.П.", "101")], shown);
}

TEST_P(RcpsGridTest, WeekPrintAndTimesheetReadBack)
{
    Entry(20, 30, On(0, 9), On(0, 13));
    Entry(20, 30, On(1, 0), On(1, 0), QStringLiteral("БОЛ"));
    TRcpsBook book = Book();
    const QStringList lines = book.WeekLines();
    // The heading line and one line for the only row.
    ASSERT_EQ(lines.size(), 2);
    EXPECT_EQ(lines[0].left(19), QStringLiteral("Специалисты       |"));
    // Day fields are 15 characters wide, which a time range, a space and a three-character room
    // fill exactly. A status without hours is padded, and the five days without entries become
    // dashes.
    EXPECT_EQ(lines[1], QStringLiteral("Петров П.П.       |09:00-13:00 101|БОЛ            |") +
                            QStringList(5, QString(15, u'-')).join(u'|'));
    const QStringList month = book.MonthLines();
    EXPECT_TRUE(month[0].startsWith(QStringLiteral("Специалисты       |13|14|15")));
    // The month has two characters for a day: whole hours as 04, or the first two letters of the
    // status.
    EXPECT_TRUE(month[1].startsWith(QStringLiteral("Петров П.П.       |04|БО|  ")));

    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("t.xlsx"));
    // The template path names no file; the timesheet is written all the same, without a head.
    ASSERT_TRUE(book.WriteTimesheet(file, dir.filePath(QStringLiteral("missing.xlsx"))));
    TSheetData data;
    ASSERT_TRUE(ReadSheet(file, QStringLiteral("Sheet1"), data));
    // The period line stands in row 5 with or without a template, which leaves the rows above it
    // for the template's head.
    EXPECT_EQ(data.Cell(5, 1), QStringLiteral("На период с 13.03.2023 по 19.03.2023 (7 дней)"));
    EXPECT_EQ(data.Cell(7, 2), QStringLiteral("Сотрудник"));
    EXPECT_EQ(data.Cell(9, 1), QStringLiteral("П1"));
    EXPECT_EQ(data.Cell(9, 2), QStringLiteral("Петров П.П. (101)"));
    // Days start at column 4 here, not at column 2 as in the book. Seven of them end at column 10,
    // and the total hours follow in column 11.
    EXPECT_EQ(data.Cell(9, 4), QStringLiteral("04:00"));
    EXPECT_EQ(data.Cell(9, 5), QStringLiteral("БОЛ"));
    EXPECT_EQ(data.Cell(9, 11), QStringLiteral("4"));
    // 4 hours at 100; the sick day adds nothing.
    EXPECT_EQ(data.Cell(9, 13), QStringLiteral("400"));

    // The template's rows above the period line come along.
    const QString tmpl = dir.filePath(QStringLiteral("Табель.xlsx"));
    {
        // The inner block ends the sheet object before its file is used as a template.
        TExcelSheet t;
        t.SetCell(1, 1, QStringLiteral("ТАБЕЛЬ УЧЕТА"));
        ASSERT_TRUE(t.Save(tmpl, QStringLiteral("Sheet1")));
    }
    ASSERT_TRUE(book.WriteTimesheet(file, tmpl));
    ASSERT_TRUE(ReadSheet(file, QStringLiteral("Sheet1"), data));
    EXPECT_EQ(data.Cell(1, 1), QStringLiteral("ТАБЕЛЬ УЧЕТА"));

    // The head comes from the sheet "Sheet1", wherever it stands in the workbook.
    const QString twoSheets = dir.filePath(QStringLiteral("two.xlsx"));
    // The wanted sheet is put second, so that taking simply the first one would bring the wrong
    // title.
    ASSERT_TRUE(
        WriteTitledSheets(twoSheets, {{QStringLiteral("Титул"), QStringLiteral("ТИТУЛ")},
                                      {QStringLiteral("Sheet1"), QStringLiteral("ТАБЕЛЬ")}}));
    ASSERT_TRUE(book.WriteTimesheet(file, twoSheets));
    ASSERT_TRUE(ReadSheet(file, QStringLiteral("Sheet1"), data));
    EXPECT_EQ(data.Cell(1, 1), QStringLiteral("ТАБЕЛЬ"));
    // The shipped timesheet workbook holds its head on that sheet.
    const QString shipped = dir.filePath(QStringLiteral("Табель.xls"));
    // The workbook is a built-in resource, so it is copied out to an ordinary file first.
    ASSERT_TRUE(QFile::copy(QStringLiteral(":/templates/Табель.xls"), shipped));
    TSheetData head;
    ASSERT_TRUE(ReadSheet(shipped, QStringLiteral("Sheet1"), head));
    // An empty cell here would let the last comparison pass on two empty texts.
    ASSERT_FALSE(head.Cell(1, 1).isEmpty());
    ASSERT_TRUE(book.WriteTimesheet(file, shipped));
    ASSERT_TRUE(ReadSheet(file, QStringLiteral("Sheet1"), data));
    EXPECT_EQ(data.Cell(1, 1), head.Cell(1, 1));
}

// The month's print names its period by message 1048 (the program's own text when the table has
// none), the week's by its own words.
TEST_P(RcpsGridTest, MonthPrintNamesItsPeriodByItsMessage)
{
    Entry(20, 30, On(0, 9), On(0, 13));
    // Declared before the hook that captures it by reference, so it outlives the hook's use.
    QStringList printed;
    const TReportPreviewHook previous = SetReportPreviewHook(
        [&printed](const TReportDocument& doc, const QString&) { printed << doc.ToText(); });
    // The guard puts the earlier hook back even when a fatal assertion leaves the test early.
    const auto restore = qScopeGuard([&previous] { SetReportPreviewHook(previous); });
    TRcpsForm form(nullptr, Db());
    form.DateE->setDate(Monday);
    // Setting the date from code does not emit this signal, so it is sent by hand as if the user
    // had left the field.
    Q_EMIT form.DateE->editingFinished();
    form.Print31BtnClick();
    // The message is added while the form is open: the second print has to read it then and not
    // reuse the text of the first.
    Exec("insert into MESSAGES (MES_NO, MES_RUS) values (1048, 'Месяц, начиная с ')");
    form.Print31BtnClick();
    form.Print7BtnClick();
    ASSERT_EQ(printed.size(), 3);
    EXPECT_TRUE(printed[0].contains(QStringLiteral("На месяц с: 13.03.2023")))
        << printed[0].toStdString();
    EXPECT_TRUE(printed[1].contains(QStringLiteral("Месяц, начиная с 13.03.2023")))
        << printed[1].toStdString();
    EXPECT_TRUE(printed[2].contains(QStringLiteral("На неделю с: 13.03.2023 по: 19.03.2023")));
}

// A day cell is filled by its status only where the status's message text occurs in the cell:
// the built-in texts are the codes themselves; a messages table whose texts differ leaves the
// duty day silver and another status unfilled, and of several texts found the last one wins.
TEST_P(RcpsGridTest, StatusColoursFollowTheTextsOfTheirMessages)
{
    // The names are those of the statuses the colours stand for; silver and white are what a day
    // gets when no text is found in it.
    const QColor duty(255, 157, 157), sick(172, 255, 172), leave(255, 255, 128),
        trip(187, 221, 255), silver(192, 192, 192), white(Qt::white);
    Entry(20, 30, On(0, 9), On(0, 10), QStringLiteral("ДЕЖ"));
    Entry(20, 30, On(1, 9), On(1, 10), QStringLiteral("БОЛ"));
    Entry(20, 30, On(2, 9), On(2, 10), QStringLiteral("ОТП"));
    // Thursday has hours but no status, and it stays white in both rounds.
    Entry(20, 30, On(3, 9), On(3, 10));
    // The colour near the bottom right corner of each day (the time bar covers only its left).
    const auto colours = [this] {
        // A new form for each round, so that texts kept from the first one cannot hide the changed
        // messages table.
        TRcpsForm form(nullptr, Db());
        form.setAttribute(Qt::WA_DontShowOnScreen);
        form.resize(1400, 600);
        form.show();
        form.DateE->setDate(Monday);
        Q_EMIT form.DateE->editingFinished();
        // Lets the pending layout and reload finish before the grid is grabbed.
        QCoreApplication::processEvents();
        const QImage image = form.RcpG->viewport()->grab().toImage();
        std::vector<QColor> found;
        for (int day = 0; day < 4; ++day) {
            const QRect r = form.RcpG->visualRect(form.RcpG->model()->index(1, day + 2));
            // The cell rectangle is in logical pixels and the image in device pixels, hence the
            // scaling. The step of 4 inward keeps clear of the grid lines.
            found.push_back(image.pixelColor(
                QPoint(r.right(), r.bottom()) * image.devicePixelRatio() - QPoint(4, 4)));
        }
        return found;
    };
    EXPECT_EQ(colours(), (std::vector<QColor>{duty, sick, leave, white}));
    Exec("insert into MESSAGES (MES_NO, MES_RUS) values (1043, 'Дежурство')");
    Exec("insert into MESSAGES (MES_NO, MES_RUS) values (1044, 'Больничный')");
    Exec("insert into MESSAGES (MES_NO, MES_RUS) values (1046, 'ОТП')");
    // The first two cells hold only the codes, and the longer new texts do not occur in them. The
    // third matches its own built-in text and now message 1046 too, and the later one gives it the
    // trip colour.
    EXPECT_EQ(colours(), (std::vector<QColor>{silver, white, trip, white}));
}

TEST_P(RcpsGridTest, DaysCountMustBeAPositiveWholeNumber)
{
    Entry(20, 30, On(0, 9), On(0, 13));
    TRcpsForm form(nullptr, Db());
    form.DateE->setDate(Monday);
    form.NColE->setText(QStringLiteral("7"));
    // Seven days and the two columns before them.
    EXPECT_EQ(form.Book().ColumnCount(), 9);
    // Counted from here, because setting up the form may already have beeped.
    const int beeps = Dialogs_.Beeps();
    for (const char* bad : {"abc", "0", "-3", "2.5"}) {
        // The text is taken over as it changes, so a refused value must leave the previous columns
        // standing.
        form.NColE->setText(QString::fromLatin1(bad));
        EXPECT_EQ(form.Book().ColumnCount(), 9) << bad;
    }
    EXPECT_EQ(Dialogs_.Beeps(), beeps + 4);
    form.NColE->setText(QStringLiteral("1"));
    // The button stops at one day instead of going down to a refused zero.
    form.DaysDnBtn->click();
    EXPECT_EQ(form.NColE->text(), QStringLiteral("1"));

    // The brush needs a template room; a wheel turn over the grid releases it.
    Rcp->DefCabNo = 0;
    form.BrushBtn->click();
    // The click checks the button, and the refusal has to release it again.
    EXPECT_FALSE(form.BrushBtn->isChecked());
    Rcp->DefCabNo = 30;
    form.BrushBtn->click();
    ASSERT_TRUE(form.BrushBtn->isChecked());
    // A turn of 120 is one ordinary wheel step upwards. It goes to the viewport because that is
    // the widget under the pointer in a table.
    QWheelEvent wheel(QPointF(5, 5), QPointF(5, 5), QPoint(), QPoint(0, 120), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(form.RcpG->viewport(), &wheel);
    EXPECT_FALSE(form.BrushBtn->isChecked());
    GrantRights({RcpsReadOnlyRight});
    // The form is already open when the right changes, so it has to be told to read the rights
    // again.
    form.ApplyRights();
    EXPECT_FALSE(form.RcpP->isEnabled());
    // The command is also refused when called directly and not only through the disabled panel.
    EXPECT_FALSE(form.InsertItemClick());
}

// Runs the whole set once for each configured engine; without it the parameterized tests above
// would not run.
KV_INSTANTIATE_ENGINES(RcpsGridTest);
