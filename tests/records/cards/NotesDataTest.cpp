/*
 * Checks the rules and data operations behind card entries without opening an editor. The first
 * tests call plain functions for the defaults of a new entry, the text and range of values, import
 * clean-up, zoom steps and comment encoding, and need no database. The NotesDataTest group fills
 * the tables through the fixture's helpers, runs an import or a delete and then counts rows. Its
 * delete tests keep neighbouring records beside the deleted ones, because what must stay matters
 * as much as what must go.
 */
#include "CardsFixture.h"

#include "core/db/Database.h"
#include "core/db/DbError.h"
#include "core/lib/IniFile.h"
#include "core/lib/SheetReader.h"
#include "core/ui/PdfView.h"
#include "records/cards/NotesData.h"

namespace {

// --- rules without a database
// ----------------------------------------------------------------------

TEST(NewNoteRules, AsATable)
{
    // The fields up to DocNo are inputs; View and those after it are the expected results.
    struct TCase
    {
        const char* Name;
        double OrdNo;
        bool Ban;
        const char* Kind;
        int OptPasNo;
        double DocNo;
        int View;
        bool OnlyCancel;
        bool Ask;
        double PasNo;
        double ExpectedDoc;
    };
    // Txt, Tab and Txb lead to views 1, 2 and 3. Template type 0 stays 0 and asks, specialist 0
    // becomes user 99, and the ban leaves just Cancel when there is no course: OrdNo 0 is blocked,
    // 30 is not.
    const TCase cases[] = {
        {"text request", 0, false, "Txt", 7, 5, 1, false, false, 7, 5},
        {"table request", 0, false, "Tab", 7, 5, 2, false, false, 7, 5},
        {"both", 0, false, "Txb", 7, 5, 3, false, false, 7, 5},
        {"course kind D leaves the text", 30, false, "D", 7, 5, 1, false, false, 7, 5},
        {"no template type asks", 0, false, "Txt", 0, 5, 1, false, true, 0, 5},
        {"specialist 0 is the user", 0, false, "Txt", 7, 0, 1, false, false, 7, 99},
        {"right 100070 without course", 0, true, "Txt", 7, 5, 1, true, false, 7, 5},
        {"right 100070 with course", 30, true, "Txt", 7, 5, 1, false, false, 7, 5},
    };
    for (const TCase& c : cases) {
        TNewNoteInput in;
        in.PerNo = 1;
        in.OrdNo = c.OrdNo;
        in.NoCourseBan = c.Ban;
        in.Kind = QString::fromLatin1(c.Kind);
        in.OptPasNo = c.OptPasNo;
        in.DocNo = c.DocNo;
        in.UserPerNo = 99;
        in.Today = QDate(2026, 3, 1);
        const TNewNoteValues v = NewNoteValues(in);
        EXPECT_EQ(v.View, c.View) << c.Name;
        EXPECT_EQ(v.OnlyCancel, c.OnlyCancel) << c.Name;
        EXPECT_EQ(v.AskForTemplateType, c.Ask) << c.Name;
        EXPECT_EQ(v.PasNo, c.PasNo) << c.Name;
        EXPECT_EQ(v.DocNo, c.ExpectedDoc) << c.Name;
        // The stored type is Z whatever kind was requested, D included.
        EXPECT_EQ(v.Type, QStringLiteral("Z")) << c.Name;
        EXPECT_EQ(v.Date, QDate(2026, 3, 1)) << c.Name;
    }
}

// View 1 is text, 2 is table and 3 is both. The last argument is the current view, used only when
// both boxes are empty: (false, false, 2) gives 2.
TEST(NewNoteRules, ViewBoxesKeepTheViewWhenNeitherIsTicked)
{
    EXPECT_EQ(ViewOfBoxes(true, false, 3), 1);
    EXPECT_EQ(ViewOfBoxes(false, true, 1), 2);
    EXPECT_EQ(ViewOfBoxes(true, true, 1), 3);
    EXPECT_EQ(ViewOfBoxes(false, false, 2), 2);
    bool text = true, table = true;
    ViewBoxes(4, text, table); // a file entry leaves the boxes
    EXPECT_TRUE(text && table);
    ViewBoxes(2, text, table);
    EXPECT_FALSE(text);
    EXPECT_TRUE(table);
}

// ValueOutOfRange takes the type, the value, the lower and the upper bound. With bounds 1 and 5
// the number 7 is outside and 4 is inside.
TEST(ValueRules, TextAndOutOfRangeColour)
{
    EXPECT_TRUE(ValueOutOfRange(3, 7, 1, 5));
    EXPECT_FALSE(ValueOutOfRange(3, 4, 1, 5));
    // An empty bound is no bound: 3 without a maximum is in range, and only an empty bound is
    // left out (a bound of 0 is one).
    EXPECT_FALSE(ValueOutOfRange(3, 3, QVariant(), QVariant()));
    EXPECT_FALSE(ValueOutOfRange(3, 30, 1, QVariant()));
    EXPECT_TRUE(ValueOutOfRange(3, 0.5, 1, QVariant()));
    EXPECT_FALSE(ValueOutOfRange(3, -4, QVariant(), 5));
    EXPECT_TRUE(ValueOutOfRange(3, 3, QVariant(), 0));
    EXPECT_FALSE(ValueOutOfRange(3, QVariant(), 1, 5)); // no value, no colour
    EXPECT_FALSE(ValueOutOfRange(1, 7, 1, 5));          // only numbers
    // A number is shown from its numeric argument, so the text 7 is ignored and 12.5 appears. A
    // date likewise comes from the date argument.
    EXPECT_EQ(ValueText(3, "7", 12.5, QVariant()), QStringLiteral("12.5"));
    EXPECT_EQ(ValueText(2, "Вывод", QVariant(), QVariant()),
              QStringLiteral("Вывод <БОЛЬШОЙ ТЕКСТ>"));
    EXPECT_EQ(ValueText(4, "", QVariant(), QDate(2026, 2, 3)), QStringLiteral("03.02.2026"));
    EXPECT_EQ(ValueText(0, "", QVariant(), QVariant()), QStringLiteral("-"));
    EXPECT_EQ(ValueText(-1, "", QVariant(), QVariant()), QStringLiteral("--"));
    EXPECT_EQ(PasTypeCalc(-1), QStringLiteral("З2"));
    EXPECT_EQ(PasTypeCalc(3), QStringLiteral("Ч"));
}

TEST(ValueRules, ImportCleanUp)
{
    // C1 and C2 are the first and last character to keep, counted from 1: 2 and 4 cut A123B to
    // 123, while a C1 of 0 cuts nothing. Skip lists characters to drop, so the dash goes from x-7,
    // along with the outer spaces.
    struct TCase
    {
        int Type;
        const char* Cell;
        int C1, C2;
        const char* Skip;
        const char* Expected;
    };
    const TCase cases[] = {
        {1, "12,5*", 0, 0, "", "12.5"}, {3, "12.5**", 0, 0, "", "12.5"},
        {1, "A123B", 2, 4, "", "123"},  {1, "a*b*c*", 0, 0, "", "a b c*"},
        {1, " x-7 ", 0, 0, "-", "x7"},  {1, "AB", 0, 1, "", "AB"},
        {3, "1,25", 0, 0, "", "1,25"}, // a number keeps its comma for the number parser
    };
    for (const TCase& c : cases)
        EXPECT_EQ(CleanImportedValue(c.Type, QString::fromUtf8(c.Cell), c.C1, c.C2,
                                     QString::fromUtf8(c.Skip)),
                  QString::fromUtf8(c.Expected))
            << c.Cell;
}

// Each step goes to the next multiple of 25 in its direction: 60 grows to 75 and shrinks to 50.
// Where shrinking would reach 0, as from 25, the result is 1.
TEST(PdfZoom, StepsOf25NeverBelow1)
{
    EXPECT_EQ(PdfZoomLarger(60), 75);
    EXPECT_EQ(PdfZoomLarger(75), 100);
    EXPECT_EQ(PdfZoomSmaller(75), 50);
    EXPECT_EQ(PdfZoomSmaller(60), 50);
    EXPECT_EQ(PdfZoomSmaller(25), 1);
    EXPECT_EQ(PdfZoomSmaller(10), 1);
    EXPECT_EQ(PdfZoomSmaller(1), 1);
    EXPECT_EQ(PdfZoomLarger(0), 25); // an empty zoom edit
    EXPECT_EQ(PdfZoomSmaller(0), 1);
}

// Covers the way there and back, the length limit and refused input. Both functions return false
// on failure and leave the output argument as it was.
TEST(NoteEncoding, RoundTripLimitsAndBadInput)
{
    QString encoded, decoded, reason;
    const QString text = QStringLiteral("Диагноз: гастрит");
    ASSERT_TRUE(EncodeNoteText(text, encoded));
    EXPECT_NE(encoded, text);
    ASSERT_TRUE(DecodeNoteText(encoded, decoded));
    EXPECT_EQ(decoded, text);
    // cp1251 bytes, as old notes were written: "Да" is C4 E0.
    ASSERT_TRUE(EncodeNoteText(QStringLiteral("Да"), encoded));
    EXPECT_EQ(encoded, QString::fromLatin1(QByteArray("\xC4\xE0", 2).toBase64()));
    // An empty comment stays empty.
    ASSERT_TRUE(EncodeNoteText(QString(), encoded));
    EXPECT_TRUE(encoded.isEmpty());
    // 189 characters fit into 252; 190 would need 256 and are refused, the text untouched.
    EXPECT_TRUE(EncodeNoteText(QString(189, u'ж'), encoded));
    // One cp1251 byte per character makes 189 bytes, which is 63 groups of three, each written as
    // four characters.
    EXPECT_EQ(encoded.size(), 252);
    // A marker value, which shows whether the failing call writes to its output.
    encoded = QStringLiteral("kept");
    EXPECT_FALSE(EncodeNoteText(QString(190, u'ж'), encoded, &reason));
    EXPECT_EQ(encoded, QStringLiteral("kept"));
    EXPECT_FALSE(reason.isEmpty());
    // Not Base64: the text stays and the reason is given.
    decoded = QStringLiteral("kept");
    EXPECT_FALSE(DecodeNoteText(QStringLiteral("Не шифр!"), decoded, &reason));
    // Three characters are no complete Base64 group of four. The reason argument is left out here,
    // as it is optional.
    EXPECT_FALSE(DecodeNoteText(QStringLiteral("abc"), decoded));
    EXPECT_EQ(decoded, QStringLiteral("kept"));
}

TEST(NoteEncoding, PasswordIsASetting)
{
    EXPECT_EQ(NotePassword(), QStringLiteral("8k40962"));
}

// --- with a database
// -------------------------------------------------------------------------------

class NotesDataTest : public TCardsTest
{
};

// Imports three cells into the values of entry 50: one string and one number are stored, and one
// unreadable number is reported without stopping the others.
TEST_P(NotesDataTest, ImportWritesTheCleanCellsInOneGoAndReportsTheRest)
{
    AddNote(50);
    AddValues(50);
    // Gives this form row a cut from character 2 to 4, which turns A123B into 123 below.
    Exec("update PARLIS set PIL_C1 = 2, PIL_C2 = 4 where PIL_NO = 2");
    TSheetData sheet;
    sheet.SetCell(2, 1, QStringLiteral("A123B")); // string, cut to 123
    sheet.SetCell(3, 2, QStringLiteral("7,5*"));  // number
    sheet.SetCell(4, 2, QStringLiteral("много")); // not a number: reported
    const TImportReport report = ImportValuesFromSheet(50, sheet);
    EXPECT_EQ(report.Written, 2);
    EXPECT_EQ(report.SkippedNoCell, 0); // the heading and the date are not imported at all
    // ASSERT, because the next line reads the first error and needs it to exist.
    ASSERT_EQ(report.Errors.size(), 1);
    EXPECT_TRUE(report.Errors[0].contains(QStringLiteral("Рост")));
    EXPECT_EQ(Str("select OPA_PAS_TEXT from ORDPAS where OPA_NOTE_NO = 50 and OPA_PAS_NO = 10"),
              QStringLiteral("123"));
    // Strings are stored in OPA_PAS_TEXT and numbers in OPA_PAS_OD; the cell 7,5* arrives as 7.5.
    EXPECT_DOUBLE_EQ(
        Number("select OPA_PAS_OD from ORDPAS where OPA_NOTE_NO = 50 and OPA_PAS_NO = 12"), 7.5);
    // The rejected cell must leave the number empty and not store a 0.
    EXPECT_EQ(Count("select count(*) from ORDPAS where OPA_NOTE_NO = 50 and OPA_PAS_NO = 13 and "
                    "OPA_PAS_OD is not null"),
              0);
    // A row whose form row names no cell is skipped and counted.
    Exec("update ORDPAS set OPA_EPA_NO = null where OPA_NOTE_NO = 50 and OPA_PAS_NO = 10");
    EXPECT_EQ(ImportValuesFromSheet(50, sheet).SkippedNoCell, 1);
}

// Deletes an entry, a stored file and an examination in turn, each time checking that dependent
// rows go and that neighbouring rows stay.
TEST_P(NotesDataTest, DeletesTakeValuesAndLinksAlong)
{
    AddNote(50);
    AddValues(50);
    AddNote(51);
    AddValues(51);
    AddFile(300, "a.pdf", "DATA", 50);
    AddFile(301, "b.pdf", "DATA", 51);
    // File 300 now belongs to both entries, so deleting entry 50 must remove its own link and keep
    // the file.
    Exec("insert into FILINN (FIN_FIL_NO, FIN_TAB_NO, FIN_TAB_KEY) values (300, 51, 'NOTE')");
    DeleteNote(50);
    EXPECT_EQ(Count("select count(*) from NOTES where NOTE_NO = 50"), 0);
    EXPECT_EQ(Count("select count(*) from ORDPAS where OPA_NOTE_NO = 50"), 0);
    EXPECT_EQ(Count("select count(*) from FILINN where FIN_TAB_NO = 50"), 0);
    // AddValues gives an entry five values; those of entry 51 must be untouched.
    EXPECT_EQ(Count("select count(*) from ORDPAS where OPA_NOTE_NO = 51"), 5);
    EXPECT_EQ(Count("select count(*) from FILES where FIL_NO = 300"), 1); // the file stays

    // A stored file goes with every link of it.
    EXPECT_EQ(DeleteStoredFile(300), QStringLiteral("a.pdf"));
    EXPECT_EQ(Count("select count(*) from FILINN where FIN_FIL_NO = 300"), 0);
    EXPECT_EQ(Count("select count(*) from FILINN where FIN_FIL_NO = 301"), 1);

    // An examination with its entries, their values and links.
    Exec("insert into LABORATORY (LAB_NO, LAB_PAT_NO, LAB_NAME) values (7, 1, 'Обследование')");
    // Entry 51 now belongs to the examination, while entry 52, added next, does not and must
    // survive.
    Exec("update NOTES set NOTE_LAB_NO = 7 where NOTE_NO = 51");
    AddNote(52);
    DeleteExamination(7);
    EXPECT_EQ(Count("select count(*) from LABORATORY"), 0);
    EXPECT_EQ(Count("select count(*) from NOTES where NOTE_NO = 51"), 0);
    EXPECT_EQ(Count("select count(*) from ORDPAS where OPA_NOTE_NO = 51"), 0);
    EXPECT_EQ(Count("select count(*) from FILINN where FIN_TAB_NO = 51"), 0);
    EXPECT_EQ(Count("select count(*) from NOTES where NOTE_NO = 52"), 1);
}

// An examination whose own row cannot be deleted keeps its records: the records and the row go
// together or not at all.
TEST_P(NotesDataTest, AnExaminationIsNeverLeftWithoutItsRecords)
{
    Exec("insert into LABORATORY (LAB_NO, LAB_PAT_NO, LAB_NAME) values (7, 1, 'Обследование')");
    AddNote(51);
    AddValues(51);
    Exec("update NOTES set NOTE_LAB_NO = 7 where NOTE_NO = 51");
    // Just the examination's table is out of reach, while entries and values can still be deleted,
    // so a delete done in part would show in the counts below.
    Exec("alter table LABORATORY rename to LAB_AWAY"); // the row's delete fails
    EXPECT_THROW(DeleteExamination(7), EDatabaseError);
    // The failed call must close its transaction, or the statements that follow would run inside
    // it.
    EXPECT_FALSE(Db()->InTransaction());
    Exec("alter table LAB_AWAY rename to LABORATORY");
    EXPECT_EQ(Count("select count(*) from NOTES where NOTE_LAB_NO = 7"), 1);
    EXPECT_EQ(Count("select count(*) from ORDPAS where OPA_NOTE_NO = 51"), 5);
    // The same call succeeds once the table is back, so the records kept by the failure can still
    // be deleted.
    DeleteExamination(7);
    EXPECT_EQ(Count("select count(*) from LABORATORY"), 0);
    EXPECT_EQ(Count("select count(*) from NOTES where NOTE_LAB_NO = 7"), 0);
}

// Runs the database group on the supplied engines; the plain TEST cases above run once and do not
// depend on it.
KV_INSTANTIATE_ENGINES(NotesDataTest);

} // namespace
