// Field sets of records from templates (all or nothing), parameter values from stored values or
// from a template of texts, reference tokens in a rich edit, and template placeholders.

#include "core/lib/TemplateFields.h"
#include "TestDb.h"

#include "core/db/Query.h"
#include "core/db/SharedQueries.h"
#include "core/lib/BaseLib.h"
#include "core/lib/LibPickers.h"
#include "core/ui/Dialogs.h"
#include "schema/SchemaDef.h"
#include "schema/SchemaSql.h"

#include <QLineEdit>
#include <QTextCursor>
#include <QTextEdit>

namespace {

// Compared in full with the message the library shows, so a change of wording there has to be made
// here too.
const QString FailText = QStringLiteral("Ошибка при попытке добавления полей по образцу.");
const QString ReplaceQuestion = QStringLiteral(
    "Содержимое записи будет ПОЛНОСТЬЮ ЗАМЕНЕНО текстом из выбранного шаблона. Продолжить работу?");

// Key of the single NOTES row; both ORDPAS rows made in SetUp belong to it.
constexpr double Note = 60;
constexpr double Template = 9;
constexpr double PlainParam = 123; // values of its own
constexpr double TextsParam = 124; // takes its value from template of texts 31
constexpr double TextsTemplate = 31;

// Builds one insert from the map. Its keys serve both as column names and as parameter names, so a
// map with NOTE_NO gives "insert into NOTES (NOTE_NO) values (:NOTE_NO)". The map must not be
// empty, as the statement would then have no columns.
void Insert(const QString& table, const QVariantMap& values)
{
    const QStringList columns = values.keys();
    // The format brings the first colon and the separator brings the others: columns A and B
    // become ":A, :B".
    ExecSqlText(
        QStringLiteral("insert into %1 (%2) values (:%3)")
            .arg(table, columns.join(QStringLiteral(", ")), columns.join(QStringLiteral(", :"))),
        values);
}

class TemplateFieldsTest : public TMainDbTest
{
protected:
    // Creates just the four tables that these tests touch, each from its schema definition in the
    // SQL of the engine being run.
    void SetUp() override
    {
        TMainDbTest::SetUp();
        for (const char* t : {"ORDPAS", "PARLIS", "NOTES", "PARAMETERS"})
            Db()->Exec(CreateTableSql(*Schema463().Table(QLatin1String(t)), Db()->Engine()));
        // The field rows inserted by hand below use numbers 1 and 2, well under the 100 given
        // here.
        Db()->CreateSequence(QStringLiteral("OPA_NO_SEQ"), 100);
        // NOTE_PLI_NO is left out, so a template number found there later can only come from the
        // filling.
        Insert(QStringLiteral("NOTES"), {{QStringLiteral("NOTE_NO"), Note}});
        // The missing PAS_PLI_NO is what sets this parameter apart from the next one, which names
        // a template of texts.
        Insert(QStringLiteral("PARAMETERS"), {{QStringLiteral("PAS_NO"), PlainParam}});
        Insert(QStringLiteral("PARAMETERS"), {{QStringLiteral("PAS_NO"), TextsParam},
                                              {QStringLiteral("PAS_PLI_NO"), TextsTemplate}});
        // Three lines of the template, and a line of another one.
        const double lines[][4] = {{501, Template, 11, 3},
                                   {502, Template, 12, 1},
                                   {503, Template, 13, 2},
                                   {504, 10, 14, 1}};
        for (const auto& l : lines)
            Insert(QStringLiteral("PARLIS"), {{QStringLiteral("PIL_NO"), l[0]},
                                              {QStringLiteral("PIL_PLI_NO"), l[1]},
                                              {QStringLiteral("PIL_PAS_NO"), l[2]},
                                              {QStringLiteral("PIL_EPA_NO"), l[2] + 100},
                                              {QStringLiteral("PIL_ROW"), l[3]}});
        // Rows the record had before.
        for (double no : {1.0, 2.0})
            Insert(QStringLiteral("ORDPAS"), {{QStringLiteral("OPA_NO"), no},
                                              {QStringLiteral("OPA_NOTE_NO"), Note},
                                              {QStringLiteral("OPA_PAS_NO"), 99.0}});
    }

    // "PAS:CODE" of each field row of the record, by code.
    QStringList Fields()
    {
        // Holds one string for each row: six numbers and an ISO date joined by bars, such as
        // "12|1|502|112|7|8|2025-02-03".
        QStringList out;
        TQuery q(Db());
        // The two starting rows tie on both sort columns, but their selected cells are equal as
        // well, so the list still compares reliably.
        q.SetSql(QStringLiteral("select OPA_PAS_NO, OPA_CODE, OPA_PIL_NO, OPA_EPA_NO, OPA_PAT_NO, "
                                "OPA_DOC_NO, OPA_DATE from ORDPAS where OPA_NOTE_NO = :N order by "
                                "OPA_CODE, OPA_PAS_NO"));
        q.SetParam(QStringLiteral("N"), Note);
        for (q.Open(); !q.Eof(); q.Next()) {
            QStringList cells;
            for (int i = 0; i < 6; ++i)
                cells << q.Fields(i).AsString();
            cells << q.Fields(6).AsDate().toString(Qt::ISODate);
            out << cells.join(u'|');
        }
        return out;
    }
};

TEST_P(TemplateFieldsTest, FieldSetReplacesTheRecordsRows)
{
    TScriptedDialogs dialogs;
    EXPECT_TRUE(FillOrdPasFromTemplate(true, Template, Note, 7, 8, QDate(2025, 2, 3)));
    EXPECT_EQ(Fields(), (QStringList{"12|1|502|112|7|8|2025-02-03", "13|2|503|113|7|8|2025-02-03",
                                     "11|3|501|111|7|8|2025-02-03"}));
    // The literal 60 is the value of Note and has to change together with it.
    EXPECT_EQ(SelectFloat(QStringLiteral("select NOTE_PLI_NO from NOTES where NOTE_NO = 60")),
              Template);
    EXPECT_TRUE(dialogs.ShownTexts().isEmpty());

    // Without the flag the record's template stays.
    EXPECT_TRUE(FillOrdPasFromTemplate(false, 10, Note, 7, 8, QDate(2025, 2, 3)));
    // Template 10 has one line, so the three rows written above are replaced by one. The flag
    // decides about NOTE_PLI_NO, not about the rows.
    EXPECT_EQ(Fields().size(), 1);
    EXPECT_EQ(SelectFloat(QStringLiteral("select NOTE_PLI_NO from NOTES where NOTE_NO = 60")),
              Template);
}

TEST_P(TemplateFieldsTest, AFailureLeavesTheRecordAsItWas)
{
    const QStringList before = Fields();
    // Without rows at the start, the comparison at the end would hold even if the old rows were
    // lost.
    ASSERT_EQ(before.size(), 2);
    // The last step fails: the record's template cannot be written.
    Db()->Exec(QStringLiteral("drop table NOTES"));
    TScriptedDialogs dialogs;
    // The flag must be true here, because it makes the call write to NOTES, the step that fails.
    // The old rows are then found again only if the changes already made to ORDPAS are rolled
    // back.
    EXPECT_FALSE(FillOrdPasFromTemplate(true, Template, Note, 7, 8, QDate(2025, 2, 3)));
    EXPECT_EQ(dialogs.ShownTexts(), QStringList{FailText});
    EXPECT_EQ(Fields(), before);
    // A transaction left open would take in the later statements of this connection.
    EXPECT_FALSE(Db()->InTransaction());
}

// Queued answers are used up in order, one for each picker that opens, and a cancelled picker is
// logged in Requests() like the others.
TEST_P(TemplateFieldsTest, ParameterValuesFromStoredValuesOrATemplateOfTexts)
{
    TScriptedDialogs dialogs;
    TScriptedPickers pickers;
    QString value = QStringLiteral("было");

    pickers.QueueCancel();
    // Cancelling returns false and leaves the caller's string alone; it starts with a text so that
    // clearing it would be noticed.
    EXPECT_FALSE(PickParamValue(value, PlainParam));
    EXPECT_EQ(value, QStringLiteral("было"));
    pickers.QueueOk({{QStringLiteral("PRV_VALSTR"), QStringLiteral("72")}});
    EXPECT_TRUE(PickParamValue(value, PlainParam));
    EXPECT_EQ(value, QStringLiteral("72"));
    // The column read depends on the source: PRV_VALSTR for stored values, TEXT for a template of
    // texts.
    pickers.QueueOk({{QStringLiteral("TEXT"), QStringLiteral("чистая, влажная")}});
    EXPECT_TRUE(PickParamValue(value, TextsParam));
    EXPECT_EQ(value, QStringLiteral("чистая, влажная"));
    // Parameter 0 returns false without opening a picker, which is why three requests are expected
    // below and not four.
    EXPECT_FALSE(PickParamValue(value, 0));
    // Request 0 is the cancelled one. The assertion stops the test on a wrong count, before at(1)
    // and at(2) can go out of range.
    ASSERT_EQ(pickers.Requests().size(), 3);
    EXPECT_EQ(pickers.Requests().at(1).Picker, TLibPicker::ParValue);
    EXPECT_EQ(pickers.Requests().at(1).Restrict, PlainParam);
    EXPECT_EQ(pickers.Requests().at(2).Picker, TLibPicker::TemplateTexts);
    // The restriction is the template's key 31, read from PAS_PLI_NO, and not the parameter's key
    // 124.
    EXPECT_EQ(pickers.Requests().at(2).Restrict, TextsTemplate);

    // Both editors start with a text, so that writing nothing and writing an empty value can be
    // told apart.
    QLineEdit shortText(QStringLiteral("было"));
    QTextEdit longText;
    longText.setPlainText(QStringLiteral("длинное было"));
    // From a template of texts, a parameter not of type 2 writes nothing.
    pickers.QueueOk({{QStringLiteral("TEXT"), QStringLiteral("а, б")},
                     {QStringLiteral("PAS_TYPE"), 1},
                     {QStringLiteral("PRV_VALLONG"), QStringLiteral("длинное")}});
    // True although neither editor changes: the result says that something was picked, not that it
    // was written.
    EXPECT_TRUE(FillParamValue(&shortText, &longText, TextsParam));
    EXPECT_EQ(shortText.text(), QStringLiteral("было"));
    EXPECT_EQ(longText.toPlainText(), QStringLiteral("длинное было"));
    // Type 2 asks first; No keeps the record, Yes replaces it.
    for (auto answer : {QMessageBox::No, QMessageBox::Yes}) {
        pickers.QueueOk({{QStringLiteral("TEXT"), QString()},
                         {QStringLiteral("PAS_TYPE"), 2},
                         {QStringLiteral("PRV_VALLONG"), QStringLiteral("Шаблонный текст")}});
        dialogs.QueueAnswer(answer);
        EXPECT_TRUE(FillParamValue(&shortText, &longText, TextsParam));
    }
    // One question from each of the two rounds and none from the pick with PAS_TYPE 1.
    EXPECT_EQ(dialogs.ShownTexts(), (QStringList{ReplaceQuestion, ReplaceQuestion}));
    EXPECT_EQ(shortText.text(), QString());
    EXPECT_EQ(longText.toPlainText(), QStringLiteral("Шаблонный текст"));
    // Stored values are written without a question.
    pickers.QueueOk({{QStringLiteral("PRV_VALSTR"), QStringLiteral("норма")},
                     {QStringLiteral("PRV_VALLONG"), QByteArray("{\\rtf1 \\ansi Norma}")}});
    // The long value arrives as RTF source in a byte array and must be converted, so the editor
    // shows "Norma" and none of the markup.
    EXPECT_TRUE(FillParamValue(&shortText, &longText, PlainParam));
    EXPECT_EQ(shortText.text(), QStringLiteral("норма"));
    EXPECT_EQ(longText.toPlainText().trimmed(), QStringLiteral("Norma"));
    EXPECT_EQ(dialogs.ShownTexts().size(), 2);
}

// The kind is recognised by its prefix in capitals even when no usable number follows. The number
// is 0 unless the whole rest is a finite number: "PAS12abc" gives 0 and not 12. A space before the
// number is allowed, and a comma is read as the decimal point.
TEST(TemplateRef, KindAndNumber)
{
    struct Case
    {
        const char* text;
        const char* kind;
        double number;
    };
    const Case cases[] = {
        {"PAS123", "PAS", 123}, {"PAS 123", "PAS", 123}, {"PAS", "PAS", 0},  {"PAS ", "PAS", 0},
        {"PASabc", "PAS", 0},   {"PAS12abc", "PAS", 0},  {"JOB7", "JOB", 7}, {"STF2,5", "STF", 2.5},
        {"PLI1", "PLI", 1},     {"DLI4", "DLI", 4},      {"DIA5", "DIA", 5}, {"JLI6", "JLI", 6},
        {"SLI8", "SLI", 8},     {"pas5", "", 0},         {"XYZ5", "", 0},    {"", "", 0},
        {"PASinf", "PAS", 0},
    };
    for (const Case& c : cases) {
        // Starts with a text, so that "pas5" or "XYZ5" passes only if the function clears the kind
        // itself.
        QString kind = QStringLiteral("old");
        EXPECT_EQ(ParseTemplateRefText(QString::fromUtf8(c.text), kind), c.number) << c.text;
        EXPECT_EQ(kind, QString::fromUtf8(c.kind)) << c.text;
    }
}

// Sets the text, selects the first occurrence of the given part and returns the same editor, so
// that the call can stand as an argument. The part must occur in the text, since indexOf gives -1
// otherwise. In "x PAS123" the anchor goes to 2 and the caret to 8.
QTextEdit* EditSelecting(QTextEdit& edit, const QString& text, const QString& selected)
{
    edit.setPlainText(text);
    QTextCursor cursor(edit.document());
    const int at = int(text.indexOf(selected));
    // This call moves anchor and caret together; the next one moves the caret alone, which makes
    // the selection.
    cursor.setPosition(at);
    cursor.setPosition(at + int(selected.size()), QTextCursor::KeepAnchor);
    // The cursor is separate from the editor's own one, so the selection takes effect only when it
    // is set.
    edit.setTextCursor(cursor);
    return &edit;
}

TEST_P(TemplateFieldsTest, ReferenceTokenOfAParameterTakesItsValue)
{
    TScriptedPickers pickers;
    QTextEdit edit;
    QString kind;
    EXPECT_EQ(ParseTemplateRef(EditSelecting(edit, "Пульс: PAS123 уд.", "PAS123"), kind), 123);
    EXPECT_EQ(kind, QStringLiteral("PAS"));

    pickers.QueueOk({{QStringLiteral("PRV_VALSTR"), QStringLiteral("72")}});
    // Relies on the token still being selected, so ParseTemplateRef has to leave the selection as
    // it found it.
    EditTemplateRef(&edit);
    EXPECT_EQ(edit.toPlainText(), QStringLiteral("Пульс: 72 уд."));
    ASSERT_EQ(pickers.Requests().size(), 1);
    // The number in the token becomes the key of the parameter whose values are offered.
    EXPECT_EQ(pickers.Requests().at(0).Restrict, PlainParam);

    // Nothing happens for PAS alone, PAS with letters, other kinds, or no selection.
    for (const char* token : {"PAS", "PASxyz", "JOB5"}) {
        EditTemplateRef(EditSelecting(edit, QStringLiteral("a %1 b").arg(QLatin1String(token)),
                                      QLatin1String(token)));
        EXPECT_EQ(edit.toPlainText(), QStringLiteral("a %1 b").arg(QLatin1String(token)));
    }
    // Setting the text drops the selection: the token is there but not selected, which must not be
    // enough.
    edit.setPlainText(QStringLiteral("PAS123"));
    EditTemplateRef(&edit);
    EXPECT_EQ(edit.toPlainText(), QStringLiteral("PAS123"));
    // Still the one request from the first part, so none of the four cases above opened a picker.
    EXPECT_EQ(pickers.Requests().size(), 1);

    // A cancelled picker leaves the token.
    pickers.QueueCancel();
    EditTemplateRef(EditSelecting(edit, "x PAS123", "PAS123"));
    EXPECT_EQ(edit.toPlainText(), QStringLiteral("x PAS123"));
}

TEST(TemplateField, InsertedAtTheCaret)
{
    TScriptedPickers pickers;
    QTextEdit edit;
    edit.setPlainText(QStringLiteral("Клиент: ."));
    QTextCursor cursor(edit.document());
    // Position 8 lies between the space and the full stop, as "Клиент: " has eight characters.
    cursor.setPosition(8);
    edit.setTextCursor(cursor);
    pickers.QueueOk({{QStringLiteral("TMG_FIELD"), QStringLiteral("{PER.PER_FULL_NAME?}")}});
    EXPECT_TRUE(InsertTemplateField(&edit));
    EXPECT_EQ(edit.toPlainText(), QStringLiteral("Клиент: {PER.PER_FULL_NAME?}."));
    pickers.QueueCancel();
    // Cancelling returns false, and the placeholder inserted before stays as the only one.
    EXPECT_FALSE(InsertTemplateField(&edit));
    EXPECT_EQ(edit.toPlainText(), QStringLiteral("Клиент: {PER.PER_FULL_NAME?}."));
    EXPECT_EQ(pickers.Requests().at(0).Picker, TLibPicker::TemplateField);
}

// Cases written with TEST_P run only for an instantiated fixture; the plain TEST cases do not
// depend on this line.
KV_INSTANTIATE_ENGINES(TemplateFieldsTest);

} // namespace
