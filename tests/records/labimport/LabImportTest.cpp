/*
 * Drives the import of laboratory results from a sheet into clients, records, parameters and
 * values, and checks the database afterwards. Some tests save a real workbook and go through
 * ImportLabResultsFromExcel with its messages and dialogs; others fill a TSheetData in memory and
 * call ImportLabResults with a callback that chooses between namesakes. Consecutive rows of one
 * person and date form a block that becomes one record. Each stored value carries its sheet row
 * number in OPA_CODE, which is how the checks, and the triggers that make chosen rows fail,
 * address single rows.
 */
#include "CardsFixture.h"

#include "core/db/ColumnWidths.h"
#include "core/lib/SheetReader.h"
#include "core/report/ExcelLib.h"
#include "core/ui/SelectExistPat.h"
#include "records/labimport/LabImport.h"

#include <QTableView>

namespace {

// НИБ, date, surname, first name, patronymic, name, value, unit, range (columns 4..12).
struct TLabRow
{
    // Ends up in PER_STAFF_CODE of a client the import creates, as the "77" check below shows.
    const char* Hist;
    // A QVariant, so that a case can put either a true date or a malformed text into the cell.
    QVariant Date;
    const char* Last;
    const char* First;
    const char* Second;
    const char* Name;
    const char* Value;
    const char* Unit;
    const char* Range;
};

class LabImportTest : public TCardsTest
{
protected:
    // Saves the rows as a workbook and returns its path. Row 1 holds only a heading, so the first
    // element lands in sheet row 2; add 2 to an element's index to get the row number used in
    // OPA_CODE and in the messages. A failed save is checked with EXPECT, because ASSERT cannot be
    // used in a function that returns a value.
    QString WriteBook(const std::vector<TLabRow>& rows)
    {
        const QString file = DocsPath(QStringLiteral("lab.xlsx"));
        TExcelSheet book;
        book.SetCell(1, 6, QStringLiteral("Параметр"));
        int r = 2;
        for (const TLabRow& row : rows) {
            const QVariant cells[] = {QString::fromUtf8(row.Hist),   row.Date,
                                      QString::fromUtf8(row.Last),   QString::fromUtf8(row.First),
                                      QString::fromUtf8(row.Second), QString::fromUtf8(row.Name),
                                      QString::fromUtf8(row.Value),  QString::fromUtf8(row.Unit),
                                      QString::fromUtf8(row.Range)};
            // The order of the array above decides the columns: index 0 goes to column 4, index 8
            // to column 12.
            for (int c = 0; c < 9; ++c)
                book.SetCell(r, 4 + c, cells[c]);
            ++r;
        }
        QString error;
        EXPECT_TRUE(book.Save(file, QStringLiteral("Sheet1"), &error)) << error.toStdString();
        return file;
    }
    QStringList Column(const char* sql, const char* field)
    {
        return StatementColumn(Db(), QString::fromUtf8(sql), {}, QString::fromLatin1(field));
    }
    static QVariant Day(int d) { return QDate(2026, 2, d); }
};

// One import covers grouping into records, creation of clients, parameters and units, and the
// conversion of values. The six rows occupy sheet rows 2 to 7, and the expected counts below
// follow from them.
TEST_P(LabImportTest, BlocksPersonsParametersAndValues)
{
    // Has the same name as a parameter in the sheet but another type, so a lookup by name alone
    // would wrongly take it for the numeric results.
    Exec("insert into PARAMETERS (PAS_NO, PAS_CODE, PAS_NAME, PAS_TYPE) values (20, 'S20', "
         "'Глюкоза', 1)");
    Exec("insert into UNITS (UNIT_NO, UNIT_DENOTE, UNIT_NAME) values (5, 'г/л', 'г/л')");
    TScriptedDialogs dialogs;
    const QString file = WriteBook({
        {"77", Day(3), "Иванов", "Иван", "Петрович", "Гемоглобин", "*12,5*", "г/л", ""},
        {"77", Day(3), "Иванов", "Иван", "Петрович", "Глюкоза", "3,5", "ммоль/л", "3,5 - 5,0"},
        {"78", Day(3), "Сидоров", "Олег", "", "глюкоза", "abc", "ммоль/л", ""},
        {"77", Day(4), "Иванов", "Иван", "Петрович", "Эритроциты", "", "", "4 5"},
        {"77", Day(4), "Иванов", "Иван", "Павлович", "Эритроциты", "4.1", "", ""},
        {"77", QString::fromLatin1("32/13/2026"), "Иванов", "Иван", "Павлович", "Лейкоциты", "6",
         "", ""},
    });
    // The parameters created by the import are added to this form, which the PARLIS check below
    // relies on.
    TLabImportSettings settings;
    settings.PliNo = 1;
    ASSERT_TRUE(ImportLabResultsFromExcel(file, settings));

    // Иванов Иван Петрович twice (a new card once), Сидоров, Иванов again, then Иванов Павлович:
    // four records; the bad date is skipped and reported.
    EXPECT_EQ(Count("select count(*) from NOTES where NOTE_VIEW = 2 and NOTE_TYPE = 'Z'"), 4);
    EXPECT_EQ(Count("select count(*) from PERSONS where PER_LAS_NAME = 'Иванов'"), 2);
    EXPECT_EQ(Str("select PER_STAFF_CODE from PERSONS where PER_SEC_NAME = 'Петрович'"),
              QStringLiteral("77"));
    EXPECT_EQ(Str("select PER_FULL_NAME from PERSONS where PER_LAS_NAME = 'Сидоров'"),
              QStringLiteral("Сидоров Олег"));
    // The same man has rows on two dates: rows 2 and 3 share one record and row 5 gets a second
    // one.
    EXPECT_EQ(Count("select count(distinct OPA_NOTE_NO) from ORDPAS join PERSONS on OPA_PAT_NO "
                    "= PER_NO where PER_SEC_NAME = 'Петрович'"),
              2);
    // Rows 2 to 6 each store a value, even the text "abc" in row 4 and the empty value in row 5.
    // Only row 7, with the impossible date, stores nothing.
    EXPECT_EQ(Count("select count(*) from ORDPAS"), 5);
    // "*12,5*" is 12.5; the string parameter "Глюкоза" is not taken: a number one is made, with
    // its range and a new unit, and found again by its upper-cased name.
    EXPECT_DOUBLE_EQ(Number("select OPA_PAS_OD from ORDPAS where OPA_CODE = '2'"), 12.5);
    EXPECT_EQ(Count("select count(*) from PARAMETERS where PAS_NAME = 'Глюкоза' and PAS_TYPE = "
                    "3 and PAS_VALMIN = 3.5 and PAS_VALMAX = 5"),
              1);
    // Row 3 creates the numeric parameter and row 4 finds it again although its name is written in
    // lower case there, so both values point to it.
    EXPECT_EQ(Count("select count(*) from ORDPAS join PARAMETERS on OPA_PAS_NO = PAS_NO where "
                    "PAS_NAME = 'Глюкоза' and PAS_TYPE = 3"),
              2);
    EXPECT_EQ(Count("select count(*) from UNITS where UNIT_DENOTE = 'ммоль/л'"), 1);
    EXPECT_EQ(Number("select PAS_UNIT_NO from PARAMETERS where PAS_NAME = 'Гемоглобин' and "
                     "PAS_NO <> 12"),
              0.0); // "Гемоглобин" of the fixture is a number parameter: taken as it is
    // "4 5" has no separator and so is no range, which leaves both limits at 0. The count of 1
    // also proves that row 6 reused the parameter made by row 5.
    EXPECT_EQ(Count("select count(*) from PARAMETERS where PAS_NAME = 'Эритроциты' and "
                    "PAS_VALMIN = 0 and PAS_VALMAX = 0"),
              1);
    EXPECT_EQ(Count("select count(*) from PARLIS where PIL_PLI_NO = 1 and PIL_PAS_NO in (select "
                    "PAS_NO from PARAMETERS where PAS_NAME in ('Глюкоза', 'Эритроциты'))"),
              2);
    // Letters keep their text; an empty value is written without a number.
    EXPECT_EQ(Str("select OPA_PAS_TEXT from ORDPAS where OPA_CODE = '4'"), QStringLiteral("abc"));
    // A text result must leave the number null; a 0 here would look like a measured value.
    EXPECT_EQ(Count("select count(*) from ORDPAS where OPA_CODE = '4' and OPA_PAS_OD is null"), 1);
    EXPECT_EQ(Count("select count(*) from ORDPAS where OPA_CODE = '5' and OPA_PAS_OD is null and "
                    "OPA_PAS_TEXT is null"),
              1);
    const QString message = dialogs.ShownTexts().join(u'\n');
    EXPECT_TRUE(message.contains(QStringLiteral("Обработаны строки с: 2 по: 8")))
        << message.toStdString();
    EXPECT_TRUE(message.contains(QStringLiteral("Строка 7: дата"))) << message.toStdString();
    EXPECT_TRUE(message.contains(QStringLiteral("Строка 4: глюкоза = \"abc\"")))
        << message.toStdString();
}

// Two stored clients fit the name in the sheet, so the import has to ask which one is meant. The
// answer must be known before the first write and must serve every later block of the same person.
TEST_P(LabImportTest, NamesakesAreAskedOnceBeforeWriting)
{
    // Clients 50 and 51 differ only in the letter case of their names, so both have to match
    // "Орлова Анна" in the sheet. Client 60 has no namesake and must be taken without a question.
    Exec("insert into PERSONS (PER_NO, PER_FULL_NAME, PER_LAS_NAME, PER_FIR_NAME, PER_SEC_NAME, "
         "PER_CLIENT) values (50, 'Орлова Анна', 'Орлова', 'Анна', null, 'Пациент'), (51, "
         "'Орлова Анна', 'ОРЛОВА', 'анна', null, 'Пациент'), (60, 'Белов Ян', 'Белов', 'Ян', "
         "null, 'Пациент')");
    TSheetData sheet;
    // Leaves the history number (column 4) and the patronymic (column 8) empty, so the surname and
    // first name alone decide the match. The date is the same in each row and is given as text, so
    // only a change of person starts a new block.
    const auto row = [&](int r, const char* last, const char* first) {
        sheet.SetCell(r, 5, QStringLiteral("01.03.2026"));
        sheet.SetCell(r, 6, QString::fromUtf8(last));
        sheet.SetCell(r, 7, QString::fromUtf8(first));
        sheet.SetCell(r, 9, QStringLiteral("Рост"));
        sheet.SetCell(r, 10, QString::number(r));
    };
    row(2, "Орлова", "Анна");
    row(3, "Белов", "Ян");
    // This client returns after another one, which starts a third block and so a third record, but
    // must not raise the question again.
    row(4, "Орлова", "Анна");
    int asked = 0;
    // The callback receives a query with the matching clients and returns the PER_NO of the chosen
    // one.
    const TLabImportReport report =
        ImportLabResults(sheet, QStringLiteral("/x/lab.xls"), {}, [&](TQuery& persons) {
            ++asked;
            EXPECT_EQ(persons.RecordCount(), 2);
            EXPECT_EQ(Count("select count(*) from NOTES"), 0); // nothing written yet
            return 51.0;
        });
    ASSERT_TRUE(report.Written) << report.Error.toStdString();
    // Two blocks need the answer, at rows 2 and 4, yet the callback runs once.
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(report.Records, 3);
    EXPECT_EQ(report.NewPersons, 0);
    EXPECT_EQ(Column("select NOTE_PER_NO from NOTES order by NOTE_NO", "NOTE_PER_NO"),
              (QStringList{"51", "60", "51"}));
    // The path passed in was "/x/lab.xls"; the note keeps the file name without the directory.
    EXPECT_EQ(Str("select NOTE_NOTE from NOTES where NOTE_PER_NO = 60"),
              QStringLiteral("Импорт lab.xls"));

    // The dialog closed without a choice: the block is skipped and said so.
    Exec("delete from NOTES");
    Exec("delete from ORDPAS");
    // A result of 0 stands for no choice. The clients are still in place from the first run, so
    // the same two namesakes come up again.
    const TLabImportReport none =
        ImportLabResults(sheet, QStringLiteral("lab.xls"), {}, [](TQuery&) { return 0.0; });
    EXPECT_EQ(none.Records, 1);
    // One entry for each block left out, at rows 2 and 4; the single record left is the one of
    // client 60.
    EXPECT_EQ(none.Skipped.size(), 2);
    EXPECT_TRUE(none.Skipped.first().startsWith(QStringLiteral("Строка 2:")));
}

// A name longer than its column is cut when stored. If the lookup used the full name from the
// sheet, it would miss the stored one and each row would create another parameter.
TEST_P(LabImportTest, AnOverlongParameterNameIsFoundAgainByTheNameItWasStoredWith)
{
    // The width is asked for instead of written as a number, so the test still overflows the
    // column when the schema changes.
    const int width = ColumnTextWidth(QStringLiteral("PARAMETERS"), QStringLiteral("PAS_NAME"));
    // With a width of 0 the name would be just the short tail, and the test would prove nothing.
    ASSERT_GT(width, 0);
    const QString name = QString(width, u'Б') + QStringLiteral(" и хвост");
    TSheetData sheet;
    // The three rows share person, date and name, so one parameter has to serve three values.
    for (int r = 2; r <= 4; ++r) {
        sheet.SetCell(r, 5, QStringLiteral("01.03.2026"));
        sheet.SetCell(r, 6, QStringLiteral("Орлова"));
        sheet.SetCell(r, 7, QStringLiteral("Анна"));
        sheet.SetCell(r, 9, name);
        sheet.SetCell(r, 10, QString::number(r));
    }
    const TLabImportReport report =
        ImportLabResults(sheet, QStringLiteral("lab.xls"), {}, [](TQuery&) { return 0.0; });
    ASSERT_TRUE(report.Written) << report.Error.toStdString();
    EXPECT_EQ(report.NewParameters, 1);
    EXPECT_EQ(Count("select count(*) from ORDPAS"), 3);
    EXPECT_EQ(Count("select count(distinct OPA_PAS_NO) from ORDPAS"), 1);
}

// A row that fails is reported with its number and the import goes on with the next row; what
// was written before it stays.
TEST_P(LabImportTest, AFailingRowIsReportedAndTheNextRowsAreImported)
{
    // The database refuses the value of sheet row 3.
    if (Db()->Engine() == TEngine::SQLite) {
        // SQLite can raise the error inside the trigger, while PostgreSQL needs a separate trigger
        // function, hence the two branches. Both refuse the insert of the value whose OPA_CODE is
        // '3'.
        Exec("create trigger REFUSE_ROW3 before insert on ORDPAS when new.OPA_CODE = '3' begin "
             "select raise(abort, 'refused'); end");
    } else {
        Exec("create function REFUSE_ROW3() returns trigger language plpgsql as $$ begin if "
             "new.OPA_CODE = '3' then raise exception 'refused'; end if; return new; end $$");
        Exec("create trigger REFUSE_ROW3 before insert on ORDPAS for each row execute function "
             "REFUSE_ROW3()");
    }
    TSheetData sheet;
    // Each row names its own parameter, so the one belonging to the refused row can be told apart
    // from those that must stay.
    for (int r = 2; r <= 5; ++r) {
        sheet.SetCell(r, 5, QStringLiteral("01.03.2026"));
        sheet.SetCell(r, 6, QStringLiteral("Орлова"));
        sheet.SetCell(r, 7, QStringLiteral("Анна"));
        sheet.SetCell(r, 9, QStringLiteral("Параметр %1").arg(r));
        sheet.SetCell(r, 10, QString::number(r));
    }
    const TLabImportReport report =
        ImportLabResults(sheet, QStringLiteral("lab.xls"), {}, [](TQuery&) { return 0.0; });
    ASSERT_TRUE(report.Written) << report.Error.toStdString();
    EXPECT_EQ(report.Values, 3);
    // Four names appear in the sheet, but the parameter of row 3 is undone with its value and must
    // not be counted either.
    EXPECT_EQ(report.NewParameters, 3);
    EXPECT_EQ(report.Skipped,
              QStringList{QStringLiteral("Ошибка при импорте данных. Файл <lab.xls>. Строка: 3")});
    EXPECT_EQ(Column("select OPA_CODE from ORDPAS order by OPA_CODE", "OPA_CODE"),
              (QStringList{QStringLiteral("2"), QStringLiteral("4"), QStringLiteral("5")}));
    // The failed row's parameter went with it.
    EXPECT_EQ(Count("select count(*) from PARAMETERS where PAS_NAME = 'Параметр 3'"), 0);
    EXPECT_TRUE(LabImportMessage(QStringLiteral("lab.xls"), report)
                    .contains(QStringLiteral("Строка: 3")));
}

// A record none of whose values could be written is not kept: neither an empty "Исследование N"
// nor the client made for it stays. When no row of the file is written, nothing is stored and the
// message says why.
TEST_P(LabImportTest, ARecordWithoutAnyValueIsNotStored)
{
    // The database refuses the values of the sheet rows named in REFUSED.
    Exec("create table REFUSED (CODE varchar(10))");
    if (Db()->Engine() == TEngine::SQLite) {
        Exec("create trigger REFUSE_ROWS before insert on ORDPAS when new.OPA_CODE in (select "
             "CODE from REFUSED) begin select raise(abort, 'refused'); end");
    } else {
        Exec("create function REFUSE_ROWS() returns trigger language plpgsql as $$ begin if "
             "exists (select 1 from REFUSED where CODE = new.OPA_CODE) then raise exception "
             "'refused'; end if; return new; end $$");
        Exec("create trigger REFUSE_ROWS before insert on ORDPAS for each row execute function "
             "REFUSE_ROWS()");
    }
    // Rows 2-3 a new client, rows 4-5 another new client.
    TSheetData sheet;
    for (int r = 2; r <= 5; ++r) {
        sheet.SetCell(r, 5, QStringLiteral("01.03.2026"));
        sheet.SetCell(r, 6, r <= 3 ? QStringLiteral("Орлова") : QStringLiteral("Белов"));
        sheet.SetCell(r, 7, r <= 3 ? QStringLiteral("Анна") : QStringLiteral("Ян"));
        sheet.SetCell(r, 9, QStringLiteral("Параметр %1").arg(r));
        sheet.SetCell(r, 10, QString::number(r));
    }
    const struct
    {
        const char* Name;
        QStringList Refused;
        bool Written;
        // Its length is also the expected number of records and of new clients, since each client
        // here is new and has one block.
        QStringList Clients; // last names of the clients with a record
    } cases[] = {
        {"every row refused", {"2", "3", "4", "5"}, false, {}},
        {"the second client's rows refused", {"4", "5"}, true, {"Орлова"}},
    };
    // Counted beforehand because the fixture may bring clients of its own.
    const int personsBefore = Count("select count(*) from PERSONS");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        Exec("delete from REFUSED");
        for (const QString& code : c.Refused)
            Exec("insert into REFUSED (CODE) values (:C)", {{"C", code}});
        const TLabImportReport report =
            ImportLabResults(sheet, QStringLiteral("lab.xls"), {}, [](TQuery&) { return 0.0; });
        // Refused rows are not a failure of the import as a whole: Error stays empty even in the
        // case where Written is false.
        EXPECT_TRUE(report.Error.isEmpty()) << report.Error.toStdString();
        EXPECT_EQ(report.Written, c.Written);
        EXPECT_EQ(report.Records, int(c.Clients.size()));
        EXPECT_EQ(report.NewPersons, int(c.Clients.size()));
        // One entry for each refused row, not for each record: four in the first case and two in
        // the second.
        EXPECT_EQ(report.Skipped.size(), c.Refused.size());
        EXPECT_EQ(Column("select PER_LAS_NAME from NOTES join PERSONS on PER_NO = NOTE_PER_NO "
                         "order by NOTE_NO",
                         "PER_LAS_NAME"),
                  c.Clients);
        EXPECT_EQ(Count("select count(*) from NOTES where NOTE_NO not in (select OPA_NOTE_NO "
                        "from ORDPAS)"),
                  0)
            << "no record without values";
        EXPECT_EQ(Count("select count(*) from PERSONS"), personsBefore + c.Clients.size())
            << "no client without his record";
        const QString message = LabImportMessage(QStringLiteral("lab.xls"), report);
        if (!c.Written) {
            // The cleanup below does not delete parameters, so the case that writes some has to
            // come last. Placed first, its leftovers would spoil this count.
            EXPECT_EQ(Count("select count(*) from PARAMETERS where PAS_NAME like 'Параметр%'"), 0);
            EXPECT_TRUE(message.startsWith(QStringLiteral(
                "Данные из файла <lab.xls> не сохранены: ни одно значение строк с 2 по 5 не "
                "удалось записать.")))
                << message.toStdString();
            EXPECT_TRUE(message.contains(QStringLiteral("Строка: 5")));
        } else {
            EXPECT_TRUE(message.contains(QStringLiteral("завершен"))) << message.toStdString();
        }
        Exec("delete from ORDPAS");
        Exec("delete from NOTES");
        // Without this the next case would find the clients already stored, and NewPersons would
        // fall short of the expected number.
        Exec("delete from PERSONS where PER_LAS_NAME in ('Орлова', 'Белов')");
    }
}

// Takes the route a user takes: the file is read from disk, two namesakes open the selection form,
// and a missing file is reported as a message.
TEST_P(LabImportTest, NamesakeDialogAndFailures)
{
    Exec("insert into PERSONS (PER_NO, PER_FULL_NAME, PER_LAS_NAME, PER_FIR_NAME, PER_CLIENT) "
         "values (50, 'Орлова Анна', 'Орлова', 'Анна', 'Пациент'), (51, 'Орлова Анна 2', "
         "'Орлова', 'Анна', 'Пациент')");
    const QString file = WriteBook({{"", Day(5), "Орлова", "Анна", "", "Рост", "170", "", ""}});
    TScriptedDialogs dialogs;
    TScriptedModalRunner runner;
    // Acts for the user once the form is shown: picks the second row and accepts. The pointer is
    // tested with EXPECT plus an if, because ASSERT cannot be used in a lambda that returns a
    // value.
    runner.Queue([](QDialog* d) {
        auto* form = qobject_cast<TSelectExistPatForm*>(d);
        EXPECT_NE(form, nullptr);
        if (form)
            form->PersGrid->selectRow(1);
        return int(QDialog::Accepted);
    });
    ASSERT_TRUE(ImportLabResultsFromExcel(file, {}));
    EXPECT_EQ(runner.Shown(), 1);
    // Either namesake is accepted, so the check does not depend on the order of rows in the grid.
    EXPECT_EQ(Count("select count(*) from NOTES where NOTE_PER_NO in (50, 51)"), 1);

    // A file that is not there.
    dialogs.Clear();
    EXPECT_FALSE(ImportLabResultsFromExcel(DocsPath(QStringLiteral("none.xlsx")), {}));
    EXPECT_TRUE(dialogs.ShownTexts().join(u' ').contains(QStringLiteral("не найден")));
}

// Stars and outer spaces are removed and the first comma becomes a point, so "*12,5*" gives
// "12.5". In "1,2,3" only the first comma changes, which leaves "1.2,3", and that is no number. A
// lone separator is reduced to an empty text.
TEST(LabImportRulesTest, NumberTexts)
{
    struct TCase
    {
        const char* Text;
        const char* Clean;
        bool Number;
    };
    for (const TCase& c : std::initializer_list<TCase>{{"*12,5*", "12.5", true},
                                                       {" 3,5 ", "3.5", true},
                                                       {"7.25", "7.25", true},
                                                       {"**", "", false},
                                                       {",", "", false},
                                                       {".", "", false},
                                                       {"abc", "abc", false},
                                                       {"1,2,3", "1.2,3", false},
                                                       {"nan", "nan", false}}) {
        // Starts as true, so an expected false can only come from the function having set it.
        bool number = true;
        EXPECT_EQ(CleanNumberText(QString::fromUtf8(c.Text), &number), QString::fromUtf8(c.Clean))
            << c.Text;
        EXPECT_EQ(number, c.Number) << c.Text;
    }
}

// A TEST_P body runs only when its suite is instantiated; the plain TEST above does not depend on
// this line.
KV_INSTANTIATE_ENGINES(LabImportTest);

} // namespace
