/*
 * Runs the column imports of parameters, forms and values against the fixture's tables and
 * compares the report with the rows stored. The input is a set of parallel lists in which entries
 * of the same index make one line, and a column that is not needed may stay empty. A test queues
 * its answers before the call, because the import asks while it runs. A return value of false
 * means that the whole import stopped, while a refused line only adds a message to Skipped and the
 * call still returns true.
 */
#include "RecordsFixture.h"

#include "records/forms/ColumnImport.h"

#include <functional>

class ColumnImportTest : public TRecordsTest
{
protected:
    void SetUp() override
    {
        TRecordsTest::SetUp();
        // A fatal failure inside a helper leaves only that helper. The macro ends SetUp too, so
        // the inserts below do not run against a table that was not created.
        ASSERT_NO_FATAL_FAILURE(CreateTables({"TABLESS"}));
        Exec("insert into TABLESS (TAB_NO, TAB_CODE, TAB_KEY1, TAB_NAME, TAB_SEQ_ORA) values "
             "(150, 'PAS', 'PAS_NO', 'PARAMETERS', 'PAS_NO_SEQ'), "
             "(151, 'PIL', 'PIL_NO', 'PARLIS', 'PIL_NO_SEQ'), "
             "(186, 'UNIT', 'UNIT_NO', 'UNITS', 'UNIT_NO_SEQ')");
        // One unit is known beforehand, so a test can tell a unit found by its text (key 7) from
        // one the import has to add.
        Exec("insert into UNITS (UNIT_NO, UNIT_DENOTE) values (7, 'г/л')");
    }
};

// Four lines go in and the third is empty in every column, so three count as written and one as
// skipped. The line answered No counts as written although it creates no parameter.
TEST_P(ColumnImportTest, ParametersWithApostrophesRangesUnitsAndAnExistingName)
{
    TScriptedDialogs dialogs;
    TParColumns c;
    c.Names = {QStringLiteral("Д'Амико индекс"), QStringLiteral("жалобы"), QString(),
               QStringLiteral("Холестерин")};
    c.Codes = {QStringLiteral("A'1"), QStringLiteral("B2"), QString(), QStringLiteral("C3")};
    // The comma is a decimal sign and the separating hyphen differs from a minus: "3,5 - 5,0"
    // gives 3.5 and 5, and "-5 - 5" gives -5 and 5. An empty range is allowed.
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
    // A doubled apostrophe in the SQL text stands for one, so this finds the name and the code
    // exactly as they were given. Unit 7 shows that the stored unit was reused.
    EXPECT_EQ(Count("select count(*) from PARAMETERS where PAS_NAME = 'Д''Амико индекс' and "
                    "PAS_CODE = 'A''1' and PAS_VALMIN = 3.5 and PAS_VALMAX = 5 and PAS_UNIT_NO = 7 "
                    "and PAS_TYPE = 3"),
              1);
    EXPECT_EQ(Count("select count(*) from PARAMETERS where PAS_NAME = 'Холестерин' and "
                    "PAS_VALMIN = -5 and PAS_VALMAX = 5"),
              1);
    // This unit was not in UNITS before, so the import of the fourth line added it, and added it
    // once.
    EXPECT_EQ(Count("select count(*) from UNITS where UNIT_DENOTE = 'ммоль/л'"), 1);
    EXPECT_EQ(Count("select count(*) from PARAMETERS where UPPER(PAS_NAME) = 'ЖАЛОБЫ'"), 1);
    // Every row of the form has its own key; the existing parameter stands in the form too.
    EXPECT_EQ(Count("select count(*) from PARLIS where PIL_PLI_NO = 2 and PIL_NO is not null"), 4);
    EXPECT_EQ(Count("select count(*) from PARLIS where PIL_PLI_NO = 2 and PIL_PAS_NO = 10"), 1);
}

// A line that cannot be written (a key that is no number, a key some parameter holds) is
// reported and left out; the lines accepted are written together.
TEST_P(ColumnImportTest, ABadLineIsReportedAndTheOthersAreWritten)
{
    TScriptedDialogs dialogs;
    TParColumns c;
    c.Names = {QStringLiteral("Первый"), QStringLiteral("Второй"), QStringLiteral("Третий"),
               QStringLiteral("Четвертый")};
    // Keys are checked against the table and against the earlier lines of the same import. 500 is
    // free at first, "5x" is no number, 10 is held already, and the second 500 clashes with the
    // first line. That leaves one line written and three skipped.
    c.Keys = {QStringLiteral("500"), QStringLiteral("5x"), QStringLiteral("10"),
              QStringLiteral("500")};
    TColumnImportReport report;
    QString error;
    EXPECT_TRUE(ImportParameterColumns(c, {}, report, &error)) << error.toStdString();
    EXPECT_EQ(report.Lines, 4);
    EXPECT_EQ(report.Written, 1);
    // This has to be an ASSERT, because the next checks index the list and would read past its end
    // if it were shorter.
    ASSERT_EQ(report.Skipped.size(), 3);
    EXPECT_TRUE(report.Skipped[0].contains(QStringLiteral("Строка 2")));
    EXPECT_TRUE(report.Skipped[1].contains(QStringLiteral("ID 10")));  // the fixture's
    EXPECT_TRUE(report.Skipped[2].contains(QStringLiteral("ID 500"))); // the first line's
    EXPECT_EQ(Count("select count(*) from PARAMETERS where PAS_NO = 500 and PAS_NAME = 'Первый'"),
              1);
    EXPECT_EQ(Count("select count(*) from PARAMETERS where PAS_NAME in ('Второй', 'Третий', "
                    "'Четвертый')"),
              0);
    // The import must end its own transaction even when some lines were refused. One left open
    // would take in the statements that follow.
    EXPECT_FALSE(Db()->InTransaction());
    // Only an offset that is no number stops the whole import.
    EXPECT_FALSE(ImportParameterColumns(c, {QStringLiteral("x")}, report, &error));
    // The number is joined to the prefix with a hyphen, beginning at the given start: "A", 1 and 3
    // give A-1 to A-3.
    EXPECT_EQ(NumberedCodes(QStringLiteral("A"), 1, 3),
              QStringList({QStringLiteral("A-1"), QStringLiteral("A-2"), QStringLiteral("A-3")}));
}

// Runs one table of bad inputs through all three imports. Where a case has two lines, the bad
// entry is in the second, so the first shows whether the rest goes on or the whole import stops.
TEST_P(ColumnImportTest, NonFiniteNumbersAndOverlongKeysAreNamedNotStored)
{
    struct TCase
    {
        const char* Name;
        // The cases call imports with different arguments. Wrapping each in the same signature
        // lets a single loop run them.
        std::function<bool(TColumnImportReport&, QString*)> Import;
        const char* Error;
        // A bad line is reported and left out while the others go on; a bad range stops the
        // import before anything is written.
        bool LineOnly = true;
    };
    // Takes the columns by value, so the default names go into a copy and the caller's object
    // stays as it was. Names are filled in only when the case brings none.
    const auto parameters = [](TParColumns c) {
        if (c.Names.isEmpty())
            c.Names = {QStringLiteral("Первый"), QStringLiteral("Второй")};
        // The columns are captured by value because the returned function runs later, in the loop,
        // when the helper's parameter no longer exists.
        return [c](TColumnImportReport& r, QString* e) {
            return ImportParameterColumns(c, {}, r, e);
        };
    };
    // Puts the case's parameter and number in the second line. The first line's number 2 is what
    // the loop looks for in PARVALS.
    const auto values = [](const QString& parameter, const QString& number) {
        TValueColumns c;
        c.Parameters = {QStringLiteral("1"), parameter};
        c.Numbers = {QStringLiteral("2"), number};
        return [c](TColumnImportReport& r, QString* e) {
            return ImportValueColumns(c, QStringLiteral("0"), r, e);
        };
    };
    TParColumns nanLimits, infLimit, longKey, longParent;
    nanLimits.Ranges = {QStringLiteral("1 - 2"), QStringLiteral("nan")};
    infLimit.Ranges = {QStringLiteral("1 - 2"), QStringLiteral("-inf - 5")};
    // Twelve characters are the limit for a key, and this one has 13. The first key, 500, is
    // valid, so only the second line is refused.
    longKey.Keys = {QStringLiteral("500"), QStringLiteral("1234567890123")};
    longParent.Parents = {QString(), QStringLiteral("9999999999999")};
    TFormColumns forms;
    forms.Keys = {QStringLiteral("1234567890123")};
    forms.Names = {QStringLiteral("Форма")};
    // Copies the form with its name and then changes only the key, so the negative key is the sole
    // difference from the case before it.
    TFormColumns negativeForm = forms;
    negativeForm.Keys = {QStringLiteral("-5")};
    TParColumns negativeParForm;
    negativeParForm.Forms = {QStringLiteral("1"), QStringLiteral("-2")};
    const TCase cases[] = {
        {"limits \"nan\"", parameters(nanLimits), "\"nan\" не является числом", false},
        {"a limit \"-inf\"", parameters(infLimit), "не является числом", false},
        {"a key of 13 characters", parameters(longKey), "длиннее 12 знаков (PAS_NO)"},
        {"a parent of 13 characters", parameters(longParent), "длиннее 12 знаков (родитель)"},
        {"a form key of 13 characters",
         [forms](TColumnImportReport& r, QString* e) {
             return ImportFormColumns(forms, QStringLiteral("0"), 0, r, e);
         },
         "длиннее 12 знаков (ID)"},
        {"a negative form key",
         [negativeForm](TColumnImportReport& r, QString* e) {
             return ImportFormColumns(negativeForm, QStringLiteral("0"), 0, r, e);
         },
         "ID формы -5 меньше нуля"},
        {"a parameter's negative form",
         [negativeParForm](TColumnImportReport& r, QString* e) {
             // The captured columns are const inside the lambda, so the names are added to a local
             // copy.
             TParColumns c = negativeParForm;
             c.Names = {QStringLiteral("Первый"), QStringLiteral("Второй")};
             TParImportOptions o;
             o.AttachToForm = false;
             return ImportParameterColumns(c, o, r, e);
         },
         "ID формы -2 меньше нуля"},
        {"a value \"inf\"", values(QStringLiteral("1"), QStringLiteral("inf")),
         "\"inf\" не является числом"},
        {"a value \"nan\"", values(QStringLiteral("1"), QStringLiteral("nan")),
         "\"nan\" не является числом"},
        {"a value's parameter of 13 characters", values(QStringLiteral("1000000000001"), QStringLiteral("1")),
         "длиннее 12 знаков (параметр)"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        // Report and error are new for each case, so a message from an earlier case cannot satisfy
        // the checks of this one.
        TColumnImportReport report;
        QString error;
        if (c.LineOnly) {
            EXPECT_TRUE(c.Import(report, &error)) << error.toStdString();
            // The messages are joined, so the check does not depend on which entry holds the
            // expected text.
            const QString skipped = report.Skipped.join(u'\n');
            EXPECT_TRUE(skipped.contains(QString::fromUtf8(c.Error))) << skipped.toStdString();
            // The three counts are shared by all kinds of import. A case that does not touch one
            // of these tables passes that check trivially.
            EXPECT_EQ(Count("select count(*) from PARAMETERS where PAS_NAME = 'Второй'"), 0);
            EXPECT_EQ(Count("select count(*) from PARLISTS where PLI_NAME = 'Форма'"), 0);
            EXPECT_EQ(Count("select count(*) from PARVALS where PRV_VALNUM = 2"), 0);
            // The first parameter is removed so that the next case can import the same name again;
            // an existing name would raise a question that has no queued answer. The PARLIS rows
            // go first, because they are found through the parameter's name.
            Exec("delete from PARLIS where PIL_PAS_NO in "
                 "(select PAS_NO from PARAMETERS where PAS_NAME = 'Первый')");
            Exec("delete from PARAMETERS where PAS_NAME = 'Первый'");
            continue;
        }
        EXPECT_FALSE(c.Import(report, &error));
        EXPECT_TRUE(error.contains(QString::fromUtf8(c.Error))) << error.toStdString();
        // Here even the good first line must be missing, which shows that the ranges are checked
        // before anything is written.
        EXPECT_EQ(Count("select count(*) from PARAMETERS where PAS_NAME = 'Первый'"), 0);
        EXPECT_EQ(Count("select count(*) from PARLISTS where PLI_NAME = 'Форма'"), 0);
        EXPECT_EQ(Count("select count(*) from PARVALS where PRV_VALNUM = 2"), 0);
    }
}

TEST_P(ColumnImportTest, FormsWithApostrophesDrawnKeysAndACancelledCode)
{
    TScriptedDialogs dialogs;
    // An empty key is drawn by the import, while a given key is shifted by the offset of 1000: 7
    // becomes 1007, and -999 becomes 1, which an existing form holds.
    TFormColumns c;
    // Forms 1 (A1) and 4 (O'K) exist.
    c.Keys = {QString(), QStringLiteral("7"), QString(), QStringLiteral("-999"), QString()};
    c.Codes = {QStringLiteral("O'K"), QStringLiteral("Z1"), QStringLiteral("A1"),
               QStringLiteral("X"), QString()};
    c.Names = {QStringLiteral("Д'Анамнез"), QStringLiteral("Сдвинутая"),
               QStringLiteral("Вторая A1"), QStringLiteral("Занятый ключ"),
               QStringLiteral("Без кода")};
    // "O'K" exists: Yes adds it; "A1" exists: Cancel skips only that line.
    dialogs.QueueAnswer(QMessageBox::Yes);
    // Answers are used in the order of the lines. Yes belongs to the first line and Cancel to the
    // third, so swapping the two would change which form is stored.
    dialogs.QueueAnswer(QMessageBox::Cancel);
    TColumnImportReport report;
    QString error;
    ASSERT_TRUE(ImportFormColumns(c, QStringLiteral("1000"), 0, report, &error))
        << error.toStdString();
    EXPECT_TRUE(dialogs.AllAnswersUsed());
    EXPECT_EQ(report.Lines, 5);
    EXPECT_EQ(report.Written, 3);
    EXPECT_EQ(report.Skipped.size(), 2); // the cancelled code; the key -999 + 1000 is taken
    // The drawn key is 100 or higher, and the kind 0 passed to the import is stored as null.
    EXPECT_EQ(Count("select count(*) from PARLISTS where PLI_CODE = 'O''K' and PLI_NAME = "
                    "'Д''Анамнез' and PLI_NO >= 100 and PLI_PLT_NO is null"),
              1);
    EXPECT_EQ(Count("select count(*) from PARLISTS where PLI_NO = 1007 and PLI_CODE = 'Z1'"), 1);
    EXPECT_EQ(Count("select count(*) from PARLISTS where PLI_NAME = 'Вторая A1'"), 0);
    EXPECT_EQ(Count("select count(*) from PARLISTS where PLI_NAME = 'Без кода'"), 1);

    // A key some form holds (after the offset) is skipped; a kind is stored when given.
    c = {};
    // Relies on the first import, which stored form 1007. With the same offset 7 gives 1007 again
    // and is refused, while 8 gives the free key 1008.
    c.Keys = {QStringLiteral("7"), QStringLiteral("8")};
    c.Codes = {QStringLiteral("K7"), QStringLiteral("K8")};
    c.Names = {QStringLiteral("Повтор"), QStringLiteral("Новая")};
    ASSERT_TRUE(ImportFormColumns(c, QStringLiteral("1000"), 2, report, &error));
    // The report object is reused, so a count of 1 also shows that the import starts its counts
    // afresh.
    EXPECT_EQ(report.Written, 1);
    EXPECT_EQ(report.Skipped.size(), 1);
    EXPECT_TRUE(report.Skipped[0].contains(QStringLiteral("1007")));
    EXPECT_EQ(Count("select count(*) from PARLISTS where PLI_NO = 1008 and PLI_PLT_NO = 2"), 1);
    // An offset that is no number is named, nothing written.
    EXPECT_FALSE(ImportFormColumns(c, QStringLiteral("1o"), 0, report, &error));
    EXPECT_TRUE(error.contains(QStringLiteral("смещение ID форм")));
}

TEST_P(ColumnImportTest, ValuesWithApostrophesNumbersAndSkippedLines)
{
    Db()->ResetSequence(QStringLiteral("PRV_NO_SEQ"), 200); // past the fixture's values
    TValueColumns c;
    // With the offset 10 these become parameters 10, 11, 12, 100 and 10. One parameter may occur
    // in several lines, and each line gives its own value.
    c.Parameters = {QStringLiteral("0"), QStringLiteral("1"), QStringLiteral("2"),
                    QStringLiteral("90"), QStringLiteral("0")};
    c.Numbers = {QString(), QStringLiteral("3,5"), QString(), QStringLiteral("1"), QString()};
    // Blanks around a text are cut off, so the last line is stored as "слабость". A line needs a
    // number or a text, and the third has neither.
    c.Texts = {QStringLiteral("д'Артаньян"), QString(), QString(), QStringLiteral("нет такого"),
               QStringLiteral("  слабость  ")};
    TColumnImportReport report;
    QString error;
    ASSERT_TRUE(ImportValueColumns(c, QStringLiteral("10"), report, &error)) << error.toStdString();
    EXPECT_EQ(report.Lines, 5);
    EXPECT_EQ(report.Written, 3);
    EXPECT_EQ(report.Skipped.size(), 2); // no value; parameter 100 does not exist
    EXPECT_EQ(Count("select count(*) from PARVALS where PRV_PAR_NO = 10 and PRV_VALSTR = "
                    "'д''Артаньян' and PRV_VALNUM is null"),
              1);
    // A line with only a number may leave the text either empty or null, and the check accepts
    // both.
    EXPECT_EQ(Count("select count(*) from PARVALS where PRV_PAR_NO = 11 and PRV_VALNUM = 3.5 and "
                    "(PRV_VALSTR = '' or PRV_VALSTR is null)"),
              1);
    EXPECT_EQ(Count("select count(*) from PARVALS where PRV_PAR_NO = 10 and PRV_VALSTR = "
                    "'слабость' and PRV_NO >= 100"),
              2); // one of the fixture's and the new one
    // A number or a parameter that is no number leaves its line out, named; the rest is written.
    c.Numbers[1] = QStringLiteral("3,5 мг");
    EXPECT_TRUE(ImportValueColumns(c, QStringLiteral("10"), report, &error));
    EXPECT_TRUE(report.Skipped.join(u'\n').contains(QStringLiteral("Строка 2")))
        << report.Skipped.join(u'\n').toStdString();
    // The second run stores the first and last lines again, since equal values are not refused.
    // The second line now fails on its number, so parameter 11 gains no row.
    EXPECT_EQ(report.Written, 2);
    EXPECT_EQ(Count("select count(*) from PARVALS where PRV_PAR_NO = 11"), 2);
}

// Tests declared with TEST_P run only when the suite is instantiated, so without this line none of
// the above would be executed.
KV_INSTANTIATE_ENGINES(ColumnImportTest);
