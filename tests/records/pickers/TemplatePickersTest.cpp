/*
 * Checks the dialogs that pick forms, parameters, template values and template fields, together
 * with the queries behind them. The first tests run the built SQL directly and compare the rows it
 * returns. The later ones queue a handler in TScriptedModalRunner before the dialog opens; the
 * handler works the form as a user would, and the test then examines what the picker returns.
 * Tests that go through LibPickers, PickParamValue or InsertTemplateField call
 * InstallTemplatePickers first.
 */
#include "RecordsFixture.h"

#include "core/lib/LibPickers.h"
#include "core/lib/TemplateFields.h"
#include "core/rtf/RtfCodec.h"
#include "records/pickers/TemplatePickers.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTextEdit>

namespace {

// Runs a built query with its own parameters and returns one column, in the order the query gives.
QStringList Column(TDatabase* db, const TPickerSql& sql, const char* field)
{
    return StatementColumn(db, sql.Text, sql.Params, QString::fromLatin1(field));
}

class TemplatePickersTest : public TRecordsTest
{
};

struct TFormsCase
{
    const char* Name;
    TPliSearch Kind;
    const char* Text;
    bool OnlyValid;
    // A form number restricts the list to that form; 0 means no restriction.
    double Dict;
    // The expected codes joined with commas, so the order is checked as well as the content.
    const char* Codes;
};

TEST_P(TemplatePickersTest, FormsListedByKindAndText)
{
    // The "%" case finds only B2; treated as a wildcard it would match the other groups too. An ID
    // that is no number drops the condition instead of finding nothing, so "12a" lists the same
    // forms as an empty text. C3 is the invalid form and appears only when OnlyValid is false.
    const TFormsCase cases[] = {
        {"all valid", TPliSearch::ByName, "", true, 0, "A1,B2,O'K"},
        {"invalid too", TPliSearch::All, "", false, 0, "A1,B2,C3,O'K"},
        {"group name in another case", TPliSearch::ByGroupName, "анам", true, 0, "A1"},
        {"percent sign is a character", TPliSearch::ByGroupName, "%", true, 0, "B2"},
        {"a quote in the code", TPliSearch::ByGroupCode, "'", true, 0, "O'K"},
        {"by ID", TPliSearch::ById, "2", true, 0, "B2"},
        {"12a is no ID: no condition", TPliSearch::ById, "12a", true, 0, "A1,B2,O'K"},
        {"parameter kinds leave the forms", TPliSearch::ByName, "Жал", true, 0, "A1,B2,O'K"},
        {"one dictionary form", TPliSearch::ByName, "", false, 3, "C3"},
    };
    for (const TFormsCase& k : cases) {
        SCOPED_TRACE(k.Name);
        EXPECT_EQ(Column(Db(),
                         BuildPliFormsSql(k.Kind, QString::fromUtf8(k.Text), k.OnlyValid, k.Dict,
                                          QStringLiteral("PLI_CODE ASC")),
                         "PLI_CODE")
                      .join(QLatin1Char(',')),
                  QString::fromUtf8(k.Codes));
    }
    // An order that is no column of the grid falls back to the code.
    EXPECT_TRUE(BuildPliFormsSql(TPliSearch::All, {}, false, 0, QStringLiteral("1; drop table X"))
                    .Text.endsWith(QStringLiteral("order by PLI_CODE ASC")));
}

TEST_P(TemplatePickersTest, ParametersOfTheFormOrFound)
{
    struct TCase
    {
        const char* Name;
        TPliSearch Kind;
        const char* Text;
        // True lists the parameters that belong to form Pli, and none for form 0. False searches
        // all parameters by Kind and Text, which is why those cases pass 0 for the form.
        bool ByGroups;
        double Pli;
        const char* Codes;
    } const cases[] = {
        {"of form 1", TPliSearch::ByName, "", true, 1, "P10,P11"},
        {"of no form", TPliSearch::ByName, "", true, 0, ""},
        {"name in upper case", TPliSearch::ByName, "ЖАЛ", false, 0, "P10"},
        {"code", TPliSearch::ByCode, "P1", false, 0, "P10,P11,P12"},
        {"ID", TPliSearch::ById, "12", false, 0, "P12"},
        {"ID with letters", TPliSearch::ById, "12a", false, 0, "P10,P11,P12"},
        {"percent", TPliSearch::ByName, "%", false, 0, ""},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.Name);
        EXPECT_EQ(Column(Db(),
                         BuildPliParamsSql(k.Kind, QString::fromUtf8(k.Text), k.ByGroups, k.Pli,
                                           QStringLiteral("PAS_CODE")),
                         "PAS_CODE")
                      .join(QLatin1Char(',')),
                  QString::fromUtf8(k.Codes));
    }
}

TEST_P(TemplatePickersTest, ValuesAndTemplateFieldsFound)
{
    // This list order matters further down, where the tests select grid rows by index: 0 is
    // "головная боль" and 2 is "тошнота".
    EXPECT_EQ(Column(Db(), BuildPrvSql(10), "PRV_VALSTR").join(QLatin1Char(',')),
              QStringLiteral("головная боль,слабость,тошнота"));
    EXPECT_EQ(Column(Db(), BuildPrvSql(10, QStringLiteral("БОЛ")), "PRV_VALSTR"),
              QStringList{QStringLiteral("головная боль")});
    // The second argument chooses what the text is compared with: 1 is the name, 0 the field code,
    // and 2 leaves the text out. Letter case does not matter, as "дата" finds "Дата рождения".
    EXPECT_EQ(Column(Db(),
                     BuildTmgSql(QStringLiteral("PER"), 1, QStringLiteral("дата"),
                                 QStringLiteral("TMG_FNAME"), QStringLiteral("ASC")),
                     "TMG_FIELD"),
              QStringList{QStringLiteral("{PER.PER_BIRTH#D}")});
    // No field contains "ignored", yet both come back, which shows that the text plays no part
    // here.
    EXPECT_EQ(Column(Db(),
                     BuildTmgSql(QStringLiteral("PER"), 2, QStringLiteral("ignored"),
                                 QStringLiteral("TMG_FNAME"), QStringLiteral("DESC")),
                     "TMG_FNAME"),
              (QStringList{QStringLiteral("ФИО"), QStringLiteral("Дата рождения")}));
    EXPECT_EQ(Column(Db(),
                     BuildTmgSql(QStringLiteral("PER"), 0, QStringLiteral("per_full"),
                                 QStringLiteral("TMG_FIELD"), QStringLiteral("ASC")),
                     "TMG_FNAME"),
              QStringList{QStringLiteral("ФИО")});
}

TEST_P(TemplatePickersTest, TemplateTextsJoinTheValuesInSelectionOrder)
{
    // Registers the pickers with LibPickers, so it has to come before the Pick call.
    InstallTemplatePickers();
    TScriptedModalRunner runner;
    runner.Queue([](QDialog* d) {
        auto* form = qobject_cast<TPliSelForm*>(d);
        EXPECT_FALSE(form->PliG->isEnabled()); // a dictionary form: the forms grid is off
        EXPECT_EQ(form->FormsQuery().RecordCount(), 1);
        EXPECT_EQ(form->PasL->text(), QStringLiteral("Параметры - 2"));
        // Row 2 is selected before row 0, and the joined text has to keep that order: "тошнота,
        // головная боль".
        SelectRows(form->PrvG, {2, 0});
        form->OKBtn->click();
        return -1;
    });
    const TLibPickResult r = LibPickers().Pick({TLibPicker::TemplateTexts, 1});
    ASSERT_TRUE(r.Ok);
    EXPECT_EQ(r.Text(QStringLiteral("TEXT")), QStringLiteral("тошнота, головная боль"));
    EXPECT_EQ(r.Number(QStringLiteral("PAS_NO")), 10);
    EXPECT_EQ(r.Number(QStringLiteral("PLI_NO")), 1);
}

TEST_P(TemplatePickersTest, ARecordParameterGivesItsRichTextAndJoinsNothing)
{
    TScriptedModalRunner runner;
    TScriptedDialogs dialogs;
    TPliSelForm form;
    form.DictionaryPliNo = 1;
    runner.Queue([](QDialog* d) {
        auto* f = qobject_cast<TPliSelForm*>(d);
        // Moving to parameter 11 changes its values from a list of short texts to stored rich
        // text, so the grid allows a single selection and the preview shows the entry.
        f->ParamsQuery().Locate(QStringLiteral("PAS_NO"), 11);
        EXPECT_EQ(f->PrvG->selectionMode(), QAbstractItemView::SingleSelection);
        EXPECT_EQ(f->PrvL->text(), QStringLiteral("Шаблонные записи"));
        EXPECT_EQ(f->PrvRE->toPlainText(), QStringLiteral("Без патологии"));
        f->OKBtn->click();
        return -1;
    });
    ASSERT_EQ(ShowModal(&form), QDialog::Accepted);
    EXPECT_EQ(form.PickedPasType, 2);
    EXPECT_TRUE(form.JoinedValues.isEmpty());
    // The preview shows plain text, but the caller receives the entry with its formatting.
    EXPECT_TRUE(LooksLikeRtf(form.CurrentValueLong()));
    EXPECT_EQ(form.ValuesQuery().FieldByName(QStringLiteral("PRV_VALSTR")).AsString(),
              QStringLiteral("Норма"));
}

// OK goes on with a parameter that has no template values: it says nothing about the empty list
// (the card entry's "Заполнить по шаблону..." picks such a parameter and fills the entry).
TEST_P(TemplatePickersTest, OkWithoutValuesReturnsTheParameterWithoutAMessage)
{
    TScriptedModalRunner runner;
    TScriptedDialogs dialogs;
    TPliSelForm form;
    runner.Queue([](QDialog* d) {
        auto* f = qobject_cast<TPliSelForm*>(d);
        // Moving to form 2 also moves the parameters query, so parameter 12 is the current one
        // when OK is clicked.
        f->FormsQuery().Locate(QStringLiteral("PLI_NO"), 2); // Рост, no values
        f->OKBtn->click();
        return -1;
    });
    ASSERT_EQ(ShowModal(&form), QDialog::Accepted);
    EXPECT_EQ(form.ParamsQuery().FieldByName(QStringLiteral("PAS_NO")).AsInteger(), 12);
    EXPECT_TRUE(form.JoinedValues.isEmpty());
    EXPECT_TRUE(dialogs.ShownTexts().isEmpty()) << dialogs.ShownTexts().join(u'|').toStdString();
}

TEST_P(TemplatePickersTest, KindPliShowsNoValuesAndReturnsTheForm)
{
    InstallTemplatePickers();
    TScriptedModalRunner runner;
    runner.Queue([](QDialog* d) {
        auto* f = qobject_cast<TPliSelForm*>(d);
        EXPECT_TRUE(f->PrvPanel->isHidden());
        EXPECT_EQ(f->width(), 606);
        // The caller's own title.
        EXPECT_EQ(f->windowTitle(), QStringLiteral("Выбор справочника накопительных скидок"));
        f->FormsQuery().Locate(QStringLiteral("PLI_NO"), 2);
        f->OKBtn->click();
        return -1;
    });
    const TLibPickResult r = LibPickers().Pick(
        {TLibPicker::ParList, 0, QStringLiteral("Выбор справочника накопительных скидок")});
    ASSERT_TRUE(r.Ok);
    EXPECT_EQ(r.Number(QStringLiteral("PLI_NO")), 2);
    EXPECT_EQ(r.Text(QStringLiteral("PLI_NAME")), QStringLiteral("Осмотр 100%"));
    // The key is absent rather than empty, because this kind of pick has no values to join.
    EXPECT_FALSE(r.Values.contains(QStringLiteral("TEXT")));
}

TEST_P(TemplatePickersTest, ValuePickerJoinsInListOrderAndCancelKeepsTheText)
{
    InstallTemplatePickers();
    TScriptedModalRunner runner;
    runner.Queue([](QDialog* d) {
        auto* f = qobject_cast<TPrvSelForm*>(d);
        EXPECT_EQ(f->windowTitle(), QStringLiteral("Выбор шаблонного значения"));
        // Selected in the same reversed order as in the form picker, but this dialog joins by
        // position in the list, so row 0 comes first.
        SelectRows(f->PrvG, {2, 0});
        f->OKBtn->click();
        return -1;
    });
    QString value = QStringLiteral("прежнее");
    ASSERT_TRUE(PickParamValue(value, 10));
    EXPECT_EQ(value, QStringLiteral("головная боль, тошнота"));

    // The second call starts from the text picked by the first one, and a cancelled dialog must
    // leave it as it was.
    runner.QueueResult(QDialog::Rejected);
    EXPECT_FALSE(PickParamValue(value, 10));
    EXPECT_EQ(value, QStringLiteral("головная боль, тошнота"));
}

// An initial group "NOT" opens on the person group instead, while "ORG" is kept. The date button
// closes the dialog at once with a fixed field that carries no group prefix.
TEST_P(TemplatePickersTest, FieldPickerStartsOnThePersonForNotesAndDatesAreFixed)
{
    TScriptedModalRunner runner;
    {
        TTmgSelForm form;
        form.InitialGroup = QStringLiteral("NOT");
        runner.Queue([](QDialog* d) {
            auto* f = qobject_cast<TTmgSelForm*>(d);
            EXPECT_TRUE(f->GroupRB[0]->isChecked());
            EXPECT_EQ(f->TmgQuery().RecordCount(), 2);
            f->DateBtn->click();
            return -1;
        });
        ASSERT_EQ(ShowModal(&form), QDialog::Accepted);
        EXPECT_EQ(form.PickedField, QStringLiteral("{DATE#D}"));
        EXPECT_EQ(form.CurrentGroup, QStringLiteral("PER"));
    }
    {
        TTmgSelForm form;
        form.InitialGroup = QStringLiteral("ORG");
        runner.Queue([](QDialog* d) {
            auto* f = qobject_cast<TTmgSelForm*>(d);
            // Nothing is selected by hand, so OK returns the field the form starts on.
            f->OKBtn->click();
            return -1;
        });
        ASSERT_EQ(ShowModal(&form), QDialog::Accepted);
        EXPECT_EQ(form.PickedField, QStringLiteral("{ORG.ORG_NAME?}"));
    }
    // The flag decides the ending of the field: true gives "#D", false gives "?".
    EXPECT_EQ(TemplateFieldLine(QStringLiteral("Дата рождения"), QStringLiteral("PER_BIRTH"), true),
              QStringLiteral("Дата рождения: {PER_BIRTH#D}"));
    EXPECT_EQ(TemplateFieldLine(QStringLiteral("ФИО"), QStringLiteral("PER_FULL_NAME"), false),
              QStringLiteral("ФИО: {PER_FULL_NAME?}"));
}

TEST_P(TemplatePickersTest, InsertedFieldGoesToTheCaret)
{
    InstallTemplatePickers();
    TScriptedModalRunner runner;
    runner.Queue([](QDialog* d) {
        qobject_cast<TTmgSelForm*>(d)->TimeBtn->click();
        return -1;
    });
    QTextEdit edit;
    edit.setPlainText(QStringLiteral("Время: "));
    // setPlainText leaves the caret at the start of the text; without this move the field would be
    // inserted before "Время: ".
    edit.moveCursor(QTextCursor::End);
    ASSERT_TRUE(InsertTemplateField(&edit));
    EXPECT_EQ(edit.toPlainText(), QStringLiteral("Время: {TIME#H}"));
}

KV_INSTANTIATE_ENGINES(TemplatePickersTest);

} // namespace
