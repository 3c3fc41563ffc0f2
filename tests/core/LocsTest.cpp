/*
 * Checks the search, editing and deletion of stored messages and the window that edits the texts
 * of other windows. The fixture stores three messages, the third without an English text, and the
 * tests compare which keys a search returns or what a later read gives. Dialogs are answered from
 * scripts queued before the call that opens them, so no test waits for a user.
 */
#include "TestDb.h"

#include "core/db/Query.h"
#include "core/lib/BaseLib.h"
#include "core/lib/Messages.h"
#include "core/shell/Locs.h"
#include "core/shell/MainState.h"
#include "core/ui/Dialogs.h"
#include "core/ui/ModalRunner.h"
#include "schema/CreateDatabase.h"

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QTreeWidget>

namespace {

// Holds a full database with a logged-in administrator and three known messages, whose keys are
// the expected results of the searches.
class LocsTest : public TMainDbTest
{
protected:
    void SetUp() override
    {
        TMainDbTest::SetUp();
        TCreateDatabaseOptions options;
        options.AdminPassword = QStringLiteral("x");
        CreateDatabase(*Db(), options);
        MainState() = TMainState();
        MainState().LoggedIn = true;
        IsAdmin = true;
        // The texts are chosen for the search: message 1 has a percent sign in both languages,
        // message 2 an underscore in English, and message 3 no English at all.
        ExecSqlText(QStringLiteral("insert into MESSAGES (MES_NO, MES_RUS, MES_ENG) values "
                                   "(1, 'Сохранить 100%', 'Save 100%')"));
        ExecSqlText(QStringLiteral("insert into MESSAGES (MES_NO, MES_RUS, MES_ENG) values "
                                   "(2, 'Удалить запись', 'Delete_row')"));
        ExecSqlText(QStringLiteral("insert into MESSAGES (MES_NO, MES_RUS) values "
                                   "(3, 'Запись сохранена')"));
    }
    // Clears the global login state and administrator flag, which would otherwise reach the next
    // test.
    void TearDown() override
    {
        MainState() = TMainState();
        IsAdmin = false;
        TMainDbTest::TearDown();
    }
    // Runs the built statement and returns the keys in the order of the result, so it checks the
    // sorting as well as the condition.
    QList<int> Found(const QString& mode, const QString& text, const QString& sort = "MES_NO")
    {
        // The statement comes with its parameters, and each must be bound before Open. A text
        // typed by the user can travel this way without becoming part of the SQL.
        const TMesStatement s = BuildMesQuery(mode, text, sort);
        TQuery q(Db());
        q.SetSql(s.Sql);
        for (auto it = s.Params.cbegin(); it != s.Params.cend(); ++it)
            q.SetParam(it.key(), it.value());
        q.Open();
        QList<int> keys;
        for (q.First(); !q.Eof(); q.Next())
            keys << q.FieldByName(QStringLiteral("MES_NO")).AsInteger();
        return keys;
    }
};

TEST_P(LocsTest, MessageSearchBindsNumberAndText)
{
    struct TCase
    {
        const char* Mode;
        const char* Text;
        QList<int> Keys;
    };
    // An empty text in a language mode still demands a text in that language: English gives 1 and
    // 2, German nothing. Were the percent sign a wildcard, \"%\" would find message 2 as well.
    // \"ЗАПИСЬ СОХР\" shows that Cyrillic case is ignored.
    const TCase cases[] = {
        {"ID", "", {1, 2, 3}},
        {"ID", "2", {2}},
        {"ID", "2) or (1=1", {1, 2, 3}}, // not a number: no condition, and no SQL either
        {"Rus", "запис", {2, 3}},
        {"Rus", "ЗАПИСЬ СОХР", {3}},
        {"Eng", "", {1, 2}},
        {"Eng", "%", {1}},   // a percent sign is a character here
        {"Eng", "e_r", {2}}, // and so is an underscore
        {"Eng", "' or '1'='1", {}},
        {"Ger", "", {}},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(Found(QLatin1String(c.Mode), QString::fromUtf8(c.Text)), c.Keys)
            << c.Mode << " " << c.Text;
    // Sorted by the Russian text the order is Запись, Сохранить, Удалить, hence 3, 1, 2.
    EXPECT_EQ(Found(QStringLiteral("ID"), QString(), QStringLiteral("MES_RUS")),
              (QList<int>{3, 1, 2}));
    // An unknown sort column falls back to the number.
    EXPECT_EQ(Found(QStringLiteral("ID"), QString(), QStringLiteral("1; drop table LOC")),
              (QList<int>{1, 2, 3}));
}

// Walks one message through change, insertion and deletion. GetMes is called before and after the
// change, so an answer kept from the first call would be noticed.
TEST_P(LocsTest, MessageEditorStoresAndEmptiesTheCache)
{
    MainState().Lang = QStringLiteral("English");
    MainState().LangOn = QStringLiteral("Yes");
    EXPECT_EQ(GetMes(3), QStringLiteral(" Mes(3)"));
    TScriptedModalRunner runner;
    // The queued function plays the user inside the dialog. Its return value is the dialog's
    // result, and 1 equals QDialog::Accepted.
    runner.Queue([](QDialog* d) {
        auto* f = static_cast<TMesForm*>(d);
        EXPECT_EQ(f->RusM->toPlainText(), QStringLiteral("Запись сохранена"));
        f->EngM->setPlainText(QStringLiteral("Saved"));
        return 1;
    });
    EXPECT_TRUE(UpdateMessage(nullptr, 3));
    EXPECT_EQ(GetMes(3), QStringLiteral("Saved"));

    runner.Queue([](QDialog* d) {
        static_cast<TMesForm*>(d)->RusM->setPlainText(QStringLiteral("Новое"));
        return 1;
    });
    double key = 0;
    EXPECT_TRUE(InsertMessage(nullptr, &key));
    // The new key must lie at 100 or above, well apart from the messages 1 to 3 inserted with
    // fixed numbers.
    EXPECT_GE(key, 100);
    EXPECT_EQ(SelectStr(QStringLiteral("select MES_RUS from MESSAGES where MES_NO = :N"),
                        {{QStringLiteral("N"), key}}),
              QStringLiteral("Новое"));
    runner.QueueResult(QDialog::Rejected);
    EXPECT_FALSE(InsertMessage(nullptr));

    TScriptedDialogs dialogs;
    // Declining the question leaves the message in place and returns false; only the second call,
    // answered Yes, deletes it.
    dialogs.QueueAnswer(QMessageBox::No);
    EXPECT_FALSE(DeleteMessage(3));
    dialogs.QueueAnswer(QMessageBox::Yes);
    EXPECT_TRUE(DeleteMessage(3));
    EXPECT_EQ(GetMes(3), QStringLiteral(" Mes(3)"));
}

// The LOC row is inserted before the form is built, because the tree is searched for the window's
// name right after construction.
TEST_P(LocsTest, TheWindowEditsTheTextsOfAWindow)
{
    ExecSqlText(QStringLiteral("insert into LOC (LOC_NO, LOC_FORM, LOC_INDEX, LOC_TYPE, LOC_NAME, "
                               "LOC_CAPT_RUS) values (1, 'PickDateForm', 1000, 'TBitBtn', "
                               "'TodayBtn', 'Сегодня')"));
    TScriptedDialogs dialogs;
    TLocsForm form;
    EXPECT_TRUE(form.Tree2Btn->isChecked());
    EXPECT_FALSE(
        form.FormsTV
            ->findItems(QStringLiteral("PickDateForm"), Qt::MatchExactly | Qt::MatchRecursive)
            .isEmpty());
    form.OpenForm(QStringLiteral("PickDateForm"));
    EXPECT_EQ(form.CaptRusE->text(), QStringLiteral("Сегодня"));
    form.CaptEngE->setText(QStringLiteral("Today"));
    // Edits stay in the fields until PostTexts writes them, so the table is read only after this
    // call.
    form.PostTexts();
    EXPECT_EQ(SelectStr(QStringLiteral("select LOC_CAPT_ENG from LOC where LOC_NO = 1")),
              QStringLiteral("Today"));
    form.EngRB->setChecked(true);
    // Lower-case \"save\" finds \"Save 100%\" alone, as the other English text is \"Delete_row\".
    form.SchMesE->setText(QStringLiteral("save"));
    form.RefreshMessages();
    EXPECT_EQ(form.TabMesQuery().RecordCount(), 1);
}

KV_INSTANTIATE_ENGINES(LocsTest);

} // namespace
