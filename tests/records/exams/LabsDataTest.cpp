/*
 * Checks the data layer of the examinations window: the statements built from filter states, the
 * edition captions, the text helpers, the writes and deletes of TLabsDM, and the filling of the
 * Excel report. The TEST_P cases run on a database supplied by the fixture, whose lists 70 and 71
 * and person records 701, 702 and 711 are the rows the expected keys refer to. A statement test
 * fills a state struct, passes it to a Build function and compares the keys that come back in
 * order; a write test calls TLabsDM and then counts rows directly. The plain TEST cases touch no
 * database.
 */
#include "ExamsFixture.h"

#include "core/report/ExcelLib.h"
#include "records/exams/LabsData.h"

namespace {

class LabsDataTest : public TExamsTest
{
protected:
    // Runs a built statement with its own bound parameters and returns one column as text, in the
    // order of the rows. Since the lists are compared whole, an expectation checks the filter and
    // the sort order together.
    QStringList Keys(const TLabsSql& sql, const char* field)
    {
        return StatementColumn(Db(), sql.Text, sql.Params, QString::fromLatin1(field));
    }
};

// Each case changes a default TLliListState and names the lists that must remain. The same two
// lists serve all the cases, so a result of both keys means that no condition was added, and an
// empty result means that a condition was added that nothing meets.
TEST_P(LabsDataTest, ListsStatementFilters)
{
    struct Case
    {
        const char* what;
        // Sets only the fields the case is about; the rest keep the defaults of a new state, so a
        // changed default can move the expected keys of several cases at once.
        std::function<void(TLliListState&)> set;
        // The expected LLI_NO values in order: {"71", "70"} and {"70", "71"} are different results
        // here.
        QStringList keys;
    };
    const std::vector<Case> cases{
        {"everything", [](TLliListState&) {}, {"70", "71"}},
        {"period of the start date",
         [](TLliListState& s) {
             // A tick and both dates are needed for the condition. With April 2026 only list 71
             // remains, so its start date lies in that month and that of list 70 does not.
             s.ByPeriod = true;
             s.From = QDate(2026, 4, 1);
             s.To = QDate(2026, 4, 30);
         },
         {"71"}},
        {"period with one date missing adds nothing",
         [](TLliListState& s) {
             s.ByPeriod = true;
             s.From = QDate(2026, 4, 1);
         },
         {"70", "71"}},
        {"a name with a quote, any case",
         [](TLliListState& s) {
             // The typed name is in lower case with an apostrophe and must still find list 71, so
             // the comparison ignores case and the quote must not end the text inside the
             // statement.
             s.ByName = true;
             s.Name = QStringLiteral("о'нил");
         },
         {"71"}},
        {"a name with a percent sign is literal",
         [](TLliListState& s) {
             // As a pattern, a percent sign would match both names. Taken as an ordinary character
             // it matches neither, hence the empty result.
             s.ByName = true;
             s.Name = QStringLiteral("%");
         },
         {}},
        {"ID as a number",
         [](TLliListState& s) {
             // The spaces around the number are dropped before it is read, so " 71 " means 71.
             s.ById = true;
             s.Id = QStringLiteral(" 71 ");
         },
         {"71"}},
        {"ID 12a lists nothing",
         [](TLliListState& s) {
             // Text that is not wholly a number is not cut down to 12 and does not drop the filter
             // either: the statement has to return no rows.
             s.ById = true;
             s.Id = QStringLiteral("12a");
         },
         {}},
        {"an empty ID adds no condition",
         [](TLliListState& s) { s.ById = true; },
         {"70", "71"}},
        {"organisation",
         [](TLliListState& s) {
             s.ByOrg = true;
             s.OrgNo = 40;
         },
         {"70"}},
        {"project",
         [](TLliListState& s) {
             s.ByProject = true;
             s.CntNo = 5;
         },
         {"70"}},
        {"order by name",
         [](TLliListState& s) { s.Order = QStringLiteral("LLI_NAME"); },
         {"71", "70"}},
        {"an order that is no field list falls back",
         [](TLliListState& s) { s.Order = QStringLiteral("1; drop table LABLISTS"); },
         {"70", "71"}},
    };
    for (const Case& c : cases) {
        // A new state for each case keeps the ticks of one case from leaking into the next.
        TLliListState s;
        c.set(s);
        EXPECT_EQ(Keys(BuildLliListSql(s), "LLI_NO"), c.keys) << c.what;
    }
    // The window says why an ID that is no number lists nothing.
    TLliListState id;
    // The same state that lists nothing must also carry the message, with the typed text quoted in
    // it. A valid number has to leave NotANumber empty, because the window shows its note from
    // this field.
    id.ById = true;
    id.Id = QStringLiteral("12a");
    EXPECT_EQ(BuildLliListSql(id).NotANumber,
              QStringLiteral("ID: \"12a\" не является целым числом."));
    id.Id = QStringLiteral("71");
    EXPECT_TRUE(BuildLliListSql(id).NotANumber.isEmpty());
    // The order case above held a second statement in its text. Two rows still in the table show
    // that this text was not executed.
    EXPECT_EQ(Count("select count(*) from LABLISTS"), 2);
}

// Follows the two lower levels of the window, the persons of a list and then the values of a
// person or of the list, by changing one state step by step. Fields set earlier stay in force, so
// the order of the steps matters to what is expected.
TEST_P(LabsDataTest, PersonsAndValuesStatements)
{
    // The arguments are the value's key, its person record, its list, its parameter, its text and
    // its unread mark. 801 and 802 hang on person record 701, while 803 has no person and belongs
    // to list 70 itself.
    AddValue(801, 701, 0, 10, "жалоб нет", 2);
    AddValue(802, 701, 0, 12, "140", 0);
    AddValue(803, 0, 70, 10, "общий", 1);
    // Gives 802 a client and a specialist different from those of 801, so that sorting by one full
    // name puts the two values in the opposite order to sorting by the other.
    Exec("update NOTES set NOTE_PER_NO = 3, NOTE_DOC_NO = 1 where NOTE_NO = 802");

    TLabListState p;
    p.LliNo = 70;
    EXPECT_EQ(Keys(BuildLabListSql(p), "LAB_NO"), (QStringList{"702", "701"}))
        << "by full name: Д'Артаньян before Смирнов";
    // Without the tie to the list the records of both lists come back: 701, 702 and 711.
    p.ByList = false;
    EXPECT_EQ(Keys(BuildLabListSql(p), "LAB_NO").size(), 3) << "По КО unticked, no period";
    p.ByPeriod = true;
    p.From = QDate(2026, 4, 1);
    p.To = QDate(2026, 4, 2);
    EXPECT_EQ(Keys(BuildLabListSql(p), "LAB_NO"), QStringList{"711"});
    // The period of 1 to 2 April is still set and by itself leaves only 711. With the list ticked
    // again, 702 is found by its person number 3, so the dates no longer count.
    p.ByList = true;
    p.ByClient = true;
    p.PatNo = 3;
    EXPECT_EQ(Keys(BuildLabListSql(p), "LAB_NO"), QStringList{"702"}) << "period ignored by list";

    TNotListState v;
    v.LabNo = 701;
    v.LliNo = 70;
    EXPECT_EQ(Keys(BuildNotListSql(v), "NOTE_NO"), (QStringList{"801", "802"})) << "Персона";
    // The switch decides which key is used: LabNo 701 gives 801 and 802, and LliNo 70 gives 803.
    // Both keys stay filled all the time, so the one not chosen must be left out of the condition.
    v.ByPerson = false;
    EXPECT_EQ(Keys(BuildNotListSql(v), "NOTE_NO"), QStringList{"803"}) << "Процесс";
    v.ByPerson = true;
    // 801 has mark 2 and 802 has mark 0, so only 801 is unread among the values of the person.
    v.UnreadOnly = true;
    EXPECT_EQ(Keys(BuildNotListSql(v), "NOTE_NO"), QStringList{"801"});
    v.UnreadOnly = false;
    // Key 0 stands for no current person. It must not be compared as an ordinary key, since values
    // on the list level have no person either and could then appear under "Персона".
    v.LabNo = 0;
    EXPECT_TRUE(Keys(BuildNotListSql(v), "NOTE_NO").isEmpty()) << "no person, no values";

    // The two full names of the values: specialist and client, and their title orders.
    v.LabNo = 701;
    // Both names come from a persons table joined twice, so a field name from the grid has to be
    // turned into the right alias. P follows NOTE_PER_NO and puts 802 first (Д'Артаньян before
    // Смирнов); D follows NOTE_DOC_NO and puts 801 first (Доктор Айболит before Смирнов).
    v.Order = TitleOrder(2, QStringLiteral("PER_FULL_NAME_1"));
    EXPECT_EQ(v.Order, QStringLiteral("P.PER_FULL_NAME"));
    EXPECT_EQ(Keys(BuildNotListSql(v), "PER_FULL_NAME_1"),
              (QStringList{QStringLiteral("Д'Артаньян Шарль"), QStringLiteral("Смирнов Иван")}));
    v.Order = TitleOrder(2, QStringLiteral("PER_FULL_NAME"));
    EXPECT_EQ(v.Order, QStringLiteral("D.PER_FULL_NAME"));
    EXPECT_EQ(Keys(BuildNotListSql(v), "PER_FULL_NAME"),
              (QStringList{QStringLiteral("Доктор Айболит"), QStringLiteral("Смирнов Иван")}));
    // A column that cannot be sorted by gives an empty order rather than its bare name.
    EXPECT_EQ(TitleOrder(0, QStringLiteral("LLI_HEADER")), QString());
}

// Compares the captions and starting ticks the window takes for each edition code. The text in the
// table is UTF-8 and is converted as such; only the codes are plain Latin letters.
TEST(LabsEditionCaptions, ByEdition)
{
    struct Case
    {
        const char* code;
        const char* window;
        const char* lists;
        const char* persons;
        const char* contents;
        const char* kind;
        const char* prefix;
        // Checked against two fields: the period tick equals it and the project tick is its
        // opposite. Of these editions only KARVSTAFF starts with the project ticked and the period
        // not.
        bool period;
    };
    const Case cases[] = {
        {"KARVELIN", "Комплексные обследования", "Комплексные обследования", "Обследования персон",
         "Состав обследования", "комплексное обследование", "Обследование ", true},
        {"KARVDENT", "Комплексные обследования", "Комплексные обследования", "Обследования персон",
         "Состав обследования", "комплексное обследование", "Обследование ", true},
        {"KARVHOME", "Управление делами", "Наборы данных", "Персоны", "Состав дела", "список", "",
         true},
        {"KARVSALE", "Управление делами", "Наборы данных", "Персоны", "Состав дела", "список", "",
         true},
        {"KARVSTAFF", "ДЕЛА ПО ОТБОРУ ПЕРСОНАЛА", "Дела и бизнес-процессы", "Соискатели",
         "Состав дела", "список", "Дело / бизнес процесс ", false},
        {"KARVFOOD", "Комплексные обследования", "Комплексные обследования", "Обследования персон",
         "Состав обследования", "комплексное обследование", "", true},
    };
    for (const Case& c : cases) {
        const TLabsCaptions w = LabsEditionCaptions(QString::fromLatin1(c.code));
        EXPECT_EQ(w.Window, QString::fromUtf8(c.window)) << c.code;
        EXPECT_EQ(w.Lists, QString::fromUtf8(c.lists)) << c.code;
        EXPECT_EQ(w.Persons, QString::fromUtf8(c.persons)) << c.code;
        EXPECT_EQ(w.Contents, QString::fromUtf8(c.contents)) << c.code;
        EXPECT_EQ(w.KindWord, QString::fromUtf8(c.kind)) << c.code;
        EXPECT_EQ(w.NamePrefix, QString::fromUtf8(c.prefix)) << c.code;
        EXPECT_EQ(w.PeriodTicked, c.period) << c.code;
        EXPECT_EQ(w.ByProject, !c.period) << c.code;
    }
    EXPECT_EQ(LabsEditionCaptions(QStringLiteral("KARVSTAFF")).ListDialog,
              QStringLiteral("Дело / бизнес процесс"));
    EXPECT_EQ(LabsEditionCaptions(QStringLiteral("KARVSTAFF")).TextCaption,
              QStringLiteral("Содержание документа"));
}

// Each pair becomes its name, a space, its value and CR LF, with the line end after the last pair
// as well.
TEST(LabsLines, CollectAndSafeNames)
{
    EXPECT_EQ(CollectedLines({{QStringLiteral("Рост"), QStringLiteral("180")},
                              {QStringLiteral("ФИО"), QStringLiteral("О'Нил")}}),
              QStringLiteral("Рост 180\r\nФИО О'Нил\r\n"));
    // Only the part after the last slash is kept, so a name built from a person's data cannot lead
    // into another folder.
    EXPECT_EQ(SafeBaseName(QStringLiteral("70_701_../../etc/passwd")), QStringLiteral("passwd"));
    EXPECT_EQ(SafeBaseName(QStringLiteral("70_701_Иванов И.И.")),
              QStringLiteral("70_701_Иванов И.И."));
    // A backslash separates folders too, which leaves "a:b?.rtf"; the characters a file name may
    // not hold then become underscores, giving "a_b_.rtf".
    EXPECT_EQ(SafeBaseName(QStringLiteral("C:\\x\\a:b?.rtf")), QStringLiteral("a_b_.rtf"));
    // Two dots would name the parent folder, so a fixed word takes their place.
    EXPECT_EQ(SafeBaseName(QStringLiteral("..")), QStringLiteral("record"));
}

TEST_P(LabsDataTest, FillingFromAFormTwiceDoublesTheValues)
{
    TLabsDM dm(Db());
    // Each pair is a person record and its person. Form 2 has three parameters, so two records
    // give 2 x 3 = 6 values, and the result is the number of values written. The person goes into
    // NOTE_PER_NO, which the count for record 702 and person 3 checks.
    EXPECT_EQ(dm.FillPersonsFromForm({{701, 1}, {702, 3}}, 2), 6);
    EXPECT_EQ(dm.FillListsFromForm({70}, 2), 3);
    EXPECT_EQ(Count("select count(*) from NOTES where NOTE_LAB_NO = 702 and NOTE_PER_NO = 3"), 3);
    EXPECT_EQ(Str("select NOTE_TITLE from NOTES where NOTE_LAB_NO = 701 and NOTE_PAS_NO = 11"),
              QStringLiteral("Заключение"));
    EXPECT_EQ(Str("select NOTE_CODE from NOTES where NOTE_LAB_NO = 701 and NOTE_PAS_NO = 12"),
              QStringLiteral("P12"));
    // A value on the list level may hold either 0 or null as its person record, so both are
    // accepted.
    EXPECT_EQ(Count("select count(*) from NOTES where NOTE_LLI_NO = 70 and (NOTE_LAB_NO = 0 or "
                    "NOTE_LAB_NO is null)"),
              3);
    // Filling adds and does not look for what is there: the 3 values of record 701 become 6.
    EXPECT_EQ(dm.FillPersonsFromForm({{701, 1}}, 2), 3);
    EXPECT_EQ(Count("select count(*) from NOTES where NOTE_LAB_NO = 701"), 6);
}

// Builds rows on each path that leads from list 70, with neighbours that must survive. A new table
// that refers to a list, a person record or a value needs its own row and count here.
TEST_P(LabsDataTest, DeletingAListTakesItsPersonsItsOwnValuesAndItsAddressees)
{
    AddValue(801, 701, 0, 10, "a");
    AddValue(802, 702, 0, 10, "b");
    AddValue(803, 0, 70, 10, "list-level");
    AddValue(804, 711, 0, 10, "other list");
    // Creates file 900 and ties it to value 801. Deleting the value must remove the tie in FILINN,
    // while the file itself stays in FILES.
    AddFile(900, "scan.pdf", "PDF", 801);
    // The two ORDPAS rows hang on different parents, one on value 803 and the other on person
    // record 701, so the delete has to follow both columns.
    Exec("insert into ORDPAS (OPA_NO, OPA_NOTE_NO, OPA_PAS_NO) values (1, 803, 10)");
    Exec("insert into ORDPAS (OPA_NO, OPA_LAB_NO, OPA_PAS_NO) values (2, 701, 10)");
    Exec("insert into LLICNT (LCN_CNT_NO, LCN_LLI_NO) values (6, 70), (6, 71)");

    TLabsDM(Db()).DeleteList(70);
    EXPECT_EQ(Count("select count(*) from LABLISTS where LLI_NO = 70"), 0);
    EXPECT_EQ(Count("select count(*) from LABORATORY where LAB_LLI_NO = 70"), 0);
    EXPECT_EQ(Count("select count(*) from NOTES where NOTE_LAB_NO in (701, 702)"), 0);
    EXPECT_EQ(Count("select count(*) from ORDPAS where OPA_LAB_NO = 701"), 0);
    EXPECT_EQ(Count("select count(*) from FILINN where FIN_TAB_NO = 801"), 0);
    EXPECT_EQ(Count("select count(*) from LLICNT where LCN_LLI_NO = 70"), 0);
    // The list-level values (with their parameter values) and the addressees go with it.
    EXPECT_EQ(Count("select count(*) from NOTES where NOTE_LLI_NO = 70"), 0);
    EXPECT_EQ(Count("select count(*) from ORDPAS where OPA_NOTE_NO = 803"), 0);
    EXPECT_EQ(Count("select count(*) from BASDIS where BDI_TAB_NO = 70"), 0);
    // The other list keeps everything.
    EXPECT_EQ(Count("select count(*) from NOTES where NOTE_NO = 804"), 1);
    EXPECT_EQ(Count("select count(*) from LLICNT where LCN_LLI_NO = 71"), 1);
    EXPECT_EQ(Count("select count(*) from FILES where FIL_NO = 900"), 1);
}

// RemovePersons takes the current list and pairs of person record and person. The record says
// whose values go, and the list together with the person says which record goes; the two differ
// when the selected row comes from another list.
TEST_P(LabsDataTest, RemovingPersonsTakesTheirRecordsInTheCurrentListOnly)
{
    AddValue(801, 701, 0, 10, "a");
    AddValue(802, 711, 0, 10, "b");
    AddValue(803, 702, 0, 10, "c");
    // "По КО" unticked: the selection holds person 1's record of list 71, while list 70 is
    // current; that row's values go, and person 1's record in list 70, not the row's own.
    TLabsDM(Db()).RemovePersons(70, {{711, 1}});
    EXPECT_EQ(Count("select count(*) from NOTES where NOTE_NO = 802"), 0);
    EXPECT_EQ(Count("select count(*) from LABORATORY where LAB_NO = 711"), 1);
    EXPECT_EQ(Count("select count(*) from LABORATORY where LAB_NO = 701"), 0);
    EXPECT_EQ(Count("select count(*) from LABORATORY where LAB_NO = 702"), 1);
    // "По КО" ticked: the rows are the list's own.
    TLabsDM(Db()).RemovePersons(71, {{711, 1}});
    TLabsDM(Db()).RemovePersons(70, {{702, 3}});
    // 701 went in the first call, and 711 and 702 in the next two, so no record is left.
    EXPECT_EQ(Count("select count(*) from LABORATORY"), 0);
    EXPECT_EQ(Count("select count(*) from NOTES where NOTE_NO = 803"), 0);
}

// Deleting one value and deleting all values of persons are two separate rights. A refusal is an
// exception thrown before anything is deleted, which the unchanged count of 2 confirms.
TEST_P(LabsDataTest, ValueDeletesNeedTheirRights)
{
    AddValue(801, 701, 0, 10, "a");
    AddValue(802, 702, 0, 10, "b");
    TLabsDM dm(Db());
    EXPECT_THROW(dm.DeleteValue(801), ERightRefused);
    EXPECT_THROW(dm.DeletePersonValues({701, 702}), ERightRefused);
    EXPECT_EQ(Count("select count(*) from NOTES"), 2);
    // The checker is global and is asked at the time of each call, so the same dm object changes
    // its answers without being made again.
    SetUserFunctionChecker([](int right) { return right == RightDeleteValue; });
    dm.DeleteValue(801);
    EXPECT_EQ(Count("select count(*) from NOTES"), 1);
    EXPECT_THROW(dm.DeletePersonValues({702}), ERightRefused);
    GrantAll();
    dm.DeletePersonValues({701, 702});
    EXPECT_EQ(Count("select count(*) from NOTES"), 0);
}

TEST_P(LabsDataTest, UnreadMarksAndFullName)
{
    AddValue(801, 701, 0, 10, "a", 2);
    AddValue(802, 701, 0, 10, "ФИО", 0);
    TLabsDM dm(Db());
    // The mark goes from 2 (new) to 1 (seen) to 0 (read). MarkSeen acts only on 2 and returns true
    // only when it changed the row, so it cannot turn a read value back into an unread one.
    EXPECT_TRUE(dm.MarkSeen(801));
    EXPECT_EQ(Count("select NOTE_UNREAD from NOTES where NOTE_NO = 801"), 1);
    EXPECT_FALSE(dm.MarkSeen(801)) << "a seen value stays seen";
    EXPECT_FALSE(dm.MarkSeen(802)) << "a read value stays read";
    EXPECT_EQ(Count("select NOTE_UNREAD from NOTES where NOTE_NO = 802"), 0);
    EXPECT_TRUE(dm.MarkRead(801));
    EXPECT_EQ(Count("select NOTE_UNREAD from NOTES where NOTE_NO = 801"), 0);

    dm.WriteFullName(802, QStringLiteral("Д'Артаньян Шарль"));
    EXPECT_EQ(Str("select NOTE_TITLE from NOTES where NOTE_NO = 802"),
              QStringLiteral("Д'Артаньян Шарль"));
}

TEST_P(LabsDataTest, AddresseesAndProjects)
{
    TLabsDM dm(Db());
    QString message;
    // A refusal is a false result with the text in message, not an exception. Base 1 is already an
    // addressee of list 70 in the fixture's data, so only base 2 can be added.
    EXPECT_FALSE(dm.AddAddressee(70, 1, QStringLiteral("Филиал"), &message));
    EXPECT_EQ(message,
              QStringLiteral("Адресат <Филиал> уже присутствует в списке \"Назначенные\""));
    EXPECT_TRUE(dm.AddAddressee(70, 2, QStringLiteral("Центр"), &message));
    EXPECT_EQ(dm.AddresseeCount(70), 2);
    dm.RemoveAddressee(70, 1);
    EXPECT_EQ(dm.AddresseeCount(70), 1);

    EXPECT_FALSE(
        dm.IncludeInProject(5, QStringLiteral("П-5"), 70, QStringLiteral("Медосмотр"), &message));
    EXPECT_EQ(message, QStringLiteral("Список <Медосмотр> уже существует в проекте П-5"));
    EXPECT_TRUE(dm.IncludeInProject(6, QStringLiteral("П-6"), 70, QString(), &message));
    dm.ExcludeFromProject(5, 70);
    EXPECT_EQ(Count("select count(*) from LLICNT where LCN_LLI_NO = 70"), 1);
    // Count returns the first field as a number, so this reads the project key of the one row
    // left: 5 was excluded and 6 remains.
    EXPECT_EQ(Count("select LCN_CNT_NO from LLICNT where LCN_LLI_NO = 70"), 6);
}

// Loading goes through two checks in turn, the row of form 100 and then its workbook, and the
// message names whichever is absent. The text is cleared between the two so that the second check
// cannot pass on the first message.
TEST_P(LabsDataTest, ExcelFormIsCheckedBeforeWriting)
{
    TExamExcelForm form;
    QString error;
    EXPECT_FALSE(LoadExamExcelForm(form, nullptr, &error));
    EXPECT_TRUE(error.contains(QStringLiteral("100"))) << error.toStdString();
    Exec("insert into EXCELREPS (ERE_NO, ERE_NAME, ERE_FILE, ERE_ROW_START) values (100, "
         "'Осмотр', 'osmotr.xlsx', 3)");
    Pre->TemplatesDir = Docs.path() + u'/';
    error.clear();
    EXPECT_FALSE(LoadExamExcelForm(form, nullptr, &error)) << "no workbook";
    EXPECT_TRUE(error.contains(QStringLiteral("osmotr.xlsx")));
}

// Row 3 of the template is a sample that two persons replace. The line below it moves from row 4
// to 4 + 2 - 1 = 5, and the footer starts in row 3 + 2 + 1 = 6, with the date one row lower.
TEST(LabsExcel, OneRowPerPersonAndTheFooter)
{
    TExcelSheet sheet;
    sheet.SetCell(1, 1, QStringLiteral("Отчет"));
    sheet.SetCell(3, 1, QStringLiteral("образец"));
    sheet.SetCell(4, 1, QStringLiteral("итог шаблона"));
    TExamExcelForm form;
    form.RowStart = 3;
    // Pairs of parameter and sheet column: parameter 10 goes to column 2 and 11 to column 3.
    // Parameter 12 has no pair, so its value must be dropped.
    form.Columns = {{10, 2}, {11, 3}};
    const QList<QList<TExamValue>> persons{
        {{10, 1, QStringLiteral("жалоб нет")},
         {11, 2, QStringLiteral("строка 1\nстрока 2")},
         {12, 3, QStringLiteral("140")}},
        {{10, 1, QStringLiteral("кашель")}},
    };
    FillExamSheet(sheet, form, persons, QDateTime(QDate(2026, 5, 1), QTime(9, 30)));
    EXPECT_EQ(sheet.Cell(1, 1).toString(), QStringLiteral("Отчет"));
    EXPECT_EQ(sheet.Cell(3, 2).toString(), QStringLiteral("жалоб нет"));
    EXPECT_EQ(sheet.Cell(3, 3).toString(), QStringLiteral("строка 1\nстрока 2"));
    EXPECT_EQ(sheet.Cell(4, 2).toString(), QStringLiteral("кашель"));
    // The range reaches column 12 so that a value written to the column of its parameter number
    // would be noticed too.
    for (int c = 1; c <= 12; ++c)
        EXPECT_NE(sheet.Cell(3, c).toString(), QStringLiteral("140")) << "no column for 12";
    EXPECT_EQ(sheet.Cell(5, 1).toString(), QStringLiteral("итог шаблона"))
        << "the sample row is gone";
    EXPECT_EQ(sheet.Cell(6, 11).toString(),
              QStringLiteral("Отчет подготовлен системой KV Karvelin"));
    EXPECT_EQ(sheet.Cell(7, 11).toString(), QStringLiteral("01.05.2026 09:30:00"));
}

// Supplies the engine parameters for the TEST_P cases above; the cases are only patterns until
// this line gives them values.
KV_INSTANTIATE_ENGINES(LabsDataTest);

} // namespace
