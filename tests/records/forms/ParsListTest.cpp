/*
 * Checks the list queries and the bulk operations on parameters and forms by calling their
 * functions directly, without opening a form. The list tests build a statement from a state
 * object, run it through Open and compare the number of rows. The other tests delete, add or
 * recode and then count rows by SQL, starting from the rows of the base fixture and their own
 * inserts. The administrator flag is global and decides whether the unguarded deletion is allowed,
 * so it is cleared before and after each test.
 */
#include "RecordsFixture.h"

#include "core/db/Query.h"
#include "core/lib/Lib.h"
#include "core/shell/MainState.h"
#include "records/forms/ParsData.h"
#include "records/forms/ParsList.h"

class ParsListTest : public TRecordsTest
{
protected:
    void SetUp() override
    {
        TRecordsTest::SetUp();
        ASSERT_NO_FATAL_FAILURE(CreateTables(
            {"EREPAR", "ORDPAS", "NOTES", "FILINN", "PREFERENCES", "DIVISIONS", "TABLESS"}));
        // Describes PARLIS with its key column and sequence; AddParametersToForm is given no keys
        // for the rows it adds.
        Exec("insert into TABLESS (TAB_NO, TAB_CODE, TAB_KEY1, TAB_NAME, TAB_SEQ_ORA) values "
             "(151, 'PIL', 'PIL_NO', 'PARLIS', 'PIL_NO_SEQ')");
        AddParsListMessages();
        NavigatorState().ByDiv = false;
        IsAdmin = false;
    }
    void TearDown() override
    {
        IsAdmin = false;
        TRecordsTest::TearDown();
    }
    // Runs a built statement and returns its number of rows. The values travel beside the text as
    // named parameters and are bound one by one, so a quote in a search text cannot break the
    // statement.
    int Open(const TParsSql& sql)
    {
        TQuery q(Db());
        q.SetSql(sql.Text);
        for (auto it = sql.Params.cbegin(); it != sql.Params.cend(); ++it)
            q.SetParam(it.key(), it.value());
        q.Open();
        return q.RecordCount();
    }
};

TEST_P(ParsListTest, ListStatementsFilterAndBindTheSearch)
{
    TPliListState forms;
    EXPECT_EQ(Open(BuildPliListSql(forms)), 3); // "Старый" is not active
    forms.ValidOnly = false;
    EXPECT_EQ(Open(BuildPliListSql(forms)), 4);
    // The search is combined with the filter as it stands, here with inactive forms included. The
    // apostrophe in the text has to match as an ordinary character.
    forms.SearchKind = QStringLiteral("по коду формы");
    forms.SearchText = QStringLiteral("O'K");
    EXPECT_EQ(Open(BuildPliListSql(forms)), 1);
    forms.SearchKind = QStringLiteral("по наименованию формы");
    forms.SearchText = QStringLiteral("100%");
    EXPECT_EQ(Open(BuildPliListSql(forms)), 1); // the percent sign is no wildcard
    // A search by number adds its condition only if the whole text is a number. "1 or 1=1" is not,
    // so the statement has no PLI_NO condition; "2" is, and finds one form.
    forms.SearchKind = QStringLiteral("по ID формы");
    forms.SearchText = QStringLiteral("1 or 1=1");
    EXPECT_EQ(BuildPliListSql(forms).Text.contains(QStringLiteral("PLI_NO =")), false);
    forms.SearchText = QStringLiteral("2");
    EXPECT_EQ(Open(BuildPliListSql(forms)), 1);
    // A parameter search leaves the forms alone.
    forms.SearchKind = QStringLiteral("по наименованию параметра");
    EXPECT_EQ(Open(BuildPliListSql(forms)), 4);

    TPasListState pars;
    // The form filter is on by default, so only the two parameters of form 1 are listed.
    pars.PliNo = 1;
    EXPECT_EQ(Open(BuildPasListSql(pars)), 2);
    // Without the form filter a parameter is listed once per form holding it.
    Exec("insert into PARLIS (PIL_NO, PIL_PLI_NO, PIL_PAS_NO, PIL_ROW) values (4, 2, 10, 5)");
    pars.ByForm = false;
    // Four rows for four PARLIS records: two in form 1, one in form 2 and the one just inserted.
    EXPECT_EQ(Open(BuildPasListSql(pars)), 4);
    pars.SearchKind = QStringLiteral("по наименованию параметра");
    pars.SearchText = QStringLiteral("жалобы");
    EXPECT_EQ(Open(BuildPasListSql(pars)), 2);
}

// Parameter 10 starts with a reference of each of the four kinds. Each round must name the first
// one left, which is then cleared so that the next becomes visible.
TEST_P(ParsListTest, GuardedDeletionRefusesInOrderAndKeepsTheValues)
{
    TScriptedDialogs dialogs;
    Exec("insert into EREPAR (EPA_NO, EPA_ERE_NO, EPA_PAS_NO) values (1, 1, 10)");
    Exec("insert into ORDPAS (OPA_NO, OPA_PAS_NO) values (1, 10)");
    Exec("insert into NOTES (NOTE_NO, NOTE_PAS_NO) values (1, 10)");
    const char* expected[] = {"ФОРМА KARVELIN", "ФОРМА EXCEL", "ЗАПИСЬ или СЧЕТ - НАРЯД",
                              "ЗАПИСЬ В КАРТЕ"};
    // Runs parallel to the expected texts: statement i removes just the reference that message i
    // reports.
    const char* clear[] = {
        "delete from PARLIS where PIL_PAS_NO = 10", "delete from EREPAR where EPA_PAS_NO = 10",
        "delete from ORDPAS where OPA_PAS_NO = 10", "delete from NOTES where NOTE_PAS_NO = 10"};
    for (int i = 0; i < 4; ++i) {
        EXPECT_FALSE(DeleteParameterRow(10));
        EXPECT_EQ(dialogs.Shown().back().Text,
                  QStringLiteral("Удаление параметра 10 невозможно. На указанный ПАРАМЕТР "
                                 "ссылается ") +
                      QString::fromUtf8(expected[i]));
        Exec(clear[i]);
    }
    EXPECT_TRUE(DeleteParameterRow(10));
    EXPECT_EQ(Count("select count(*) from PARAMETERS where PAS_NO = 10"), 0);
    // The guarded deletion does not touch PARVALS, so the three values outlive their parameter.
    EXPECT_EQ(Count("select count(*) from PARVALS where PRV_PAR_NO = 10"), 3);
}

TEST_P(ParsListTest, UnguardedDeletionIsTheAdministratorsAndTakesTheEntries)
{
    TScriptedDialogs dialogs;
    // Entry 7 belongs to parameter 11, which is deleted, and entry 8 to parameter 12, which stays.
    // Each gets a file link below.
    Exec("insert into NOTES (NOTE_NO, NOTE_PAS_NO) values (7, 11), (8, 12)");
    // Entry 7 is the parameter's own (its value of parameter 10 goes with it); value 3 is the
    // parameter's in another entry; entry 8 and its value stay.
    Exec("insert into ORDPAS (OPA_NO, OPA_PAS_NO, OPA_NOTE_NO) values (1, 10, 7), (2, 12, 8), "
         "(3, 11, 8)");
    Exec("insert into FILINN (FIN_TAB_KEY, FIN_FIL_NO, FIN_TAB_NO) values ('NOTE', 1, 7), "
         "('NOTE', 2, 8)");
    // Without the administrator flag the call returns false and the parameter is still there.
    EXPECT_FALSE(DeleteParameterUnguarded(11));
    EXPECT_EQ(Count("select count(*) from PARAMETERS where PAS_NO = 11"), 1);
    IsAdmin = true;
    EXPECT_TRUE(DeleteParameterUnguarded(11));
    EXPECT_EQ(Count("select count(*) from PARAMETERS where PAS_NO = 11"), 0);
    EXPECT_EQ(Count("select count(*) from PARLIS where PIL_PAS_NO = 11"), 0);
    EXPECT_EQ(Count("select count(*) from NOTES"), 1);
    // Of three values one remains: value 1 went with entry 7 and value 3 with its parameter, which
    // leaves value 2.
    EXPECT_EQ(Count("select count(*) from ORDPAS"), 1);
    EXPECT_EQ(Count("select count(*) from ORDPAS where OPA_NO = 2"), 1);
    // The file link of entry 7 goes with the entry; that of entry 8 stays.
    EXPECT_EQ(Count("select count(*) from FILINN"), 1);
}

TEST_P(ParsListTest, AddingAutoCodingAndRecoding)
{
    TScriptedDialogs dialogs;
    Exec("insert into PARAMETERS (PAS_NO, PAS_CODE, PAS_NAME, PAS_TYPE) values "
         "(13, 'X', 'Вес', 3)");
    // Three selected, the second present in form 2 already.
    const QStringList warnings = AddParametersToForm(2, {10, 12, 13}, 100, 5, true);
    // A fatal check, because the next line reads the first element.
    ASSERT_EQ(warnings.size(), 1);
    EXPECT_EQ(warnings[0], QStringLiteral("Параметр <12> в форме <Осмотр 100%> уже существует"));
    EXPECT_EQ(Count("select count(*) from PARLIS where PIL_PLI_NO = 2 and PIL_PAS_NO = 10 and "
                    "PIL_ROW = 100"),
              1);
    // A parameter already present still uses up its number: 10 gets 100, 12 is skipped at 105, and
    // 13 gets 110.
    EXPECT_EQ(Count("select count(*) from PARLIS where PIL_PLI_NO = 2 and PIL_PAS_NO = 13 and "
                    "PIL_ROW = 110"),
              1);
    // value(0) gives an empty string for an empty list, where indexing would not be allowed. The
    // same call repeated below finds parameter 11 in the form and warns.
    EXPECT_EQ(AddParametersToForm(2, {11}, 0, 5, false).value(0),
              QString()); // not present: no warning
    EXPECT_TRUE(AddParametersToForm(2, {11}, 0, 5, false)
                    .value(0)
                    .startsWith(QStringLiteral("Параметр <Заключение")));

    // Four rows in list order: 000, 005, 010, 015, then the parameters take those codes.
    QList<double> rows;
    TQuery q(Db());
    q.SetSql(
        QStringLiteral("select PIL_NO from PARLIS where PIL_PLI_NO = 2 order by PIL_ROW, PIL_NO"));
    q.Open();
    for (; !q.Eof(); q.Next())
        rows << q.FieldByName(QStringLiteral("PIL_NO")).AsFloat();
    // Parameters 12, 10, 13 and 11; the repeated addition of 11 made no fifth row.
    ASSERT_EQ(rows.size(), 4);
    AutoCodeFormRows(rows, 0, 5);
    // The rows are numbered from 0 in steps of 5, so the sum is 0 + 5 + 10 + 15 = 30.
    EXPECT_EQ(Count("select sum(PIL_ROW) from PARLIS where PIL_PLI_NO = 2"), 30);
    // Has to follow the numbering, as each parameter takes its row number as code, padded to three
    // digits: row 5 gives '005'.
    RecodeParameterCodes(rows);
    EXPECT_EQ(Count("select count(*) from PARAMETERS where PAS_CODE in ('000', '005', '010', "
                    "'015')"),
              4);
    int step = 0;
    // A text that is only partly a number is refused as a whole, and the message contains the
    // field name passed in.
    EXPECT_FALSE(ParseParsNumber(QStringLiteral("5a"), QStringLiteral("Автокод c шагом"), step));
    EXPECT_TRUE(dialogs.Shown().back().Text.contains(QStringLiteral("Автокод c шагом")));

    // Value 100 is moved to parameter 12, which then has exactly one value.
    MoveTemplateValue(100, 12);
    EXPECT_EQ(Count("select count(*) from PARVALS where PRV_PAR_NO = 12"), 1);
}

KV_INSTANTIATE_ENGINES(ParsListTest);
