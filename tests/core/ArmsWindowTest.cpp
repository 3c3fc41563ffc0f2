/*
 * Drives the workplace window and its record dialog against a newly created database and checks
 * the result both in the widgets and in the ARMS table. No dialog waits for a person: a test
 * queues a script in TScriptedModalRunner, or an answer in TScriptedDialogs, and then calls the
 * command that uses it. Commands act on the current workplace, so tests keep its key and select it
 * again before the next step. The login state lives in the globals MainState() and IsAdmin, which
 * the fixture sets before each test and resets afterwards.
 */
#include "TestDb.h"

#include "core/lib/BaseLib.h"
#include "core/shell/Arms.h"
#include "core/shell/MainState.h"
#include "core/shell/UsersData.h"
#include "core/ui/Dialogs.h"
#include "core/ui/ModalRunner.h"
#include "schema/CreateDatabase.h"

#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>

namespace {

QString U(const char* text)
{
    return QString::fromUtf8(text);
}

class ArmsWindowTest : public TMainDbTest
{
protected:
    void SetUp() override
    {
        // The base set-up comes first because the lines below already work on Db().
        TMainDbTest::SetUp();
        TCreateDatabaseOptions options;
        options.AdminPassword = QStringLiteral("x");
        CreateDatabase(*Db(), options);
        // The whole state is replaced before the login is filled in, so nothing that an earlier
        // test left in the global shows through.
        MainState() = TMainState();
        MainState().LoggedIn = true;
        MainState().UserName = QStringLiteral("VAREZURO");
        IsAdmin = true;
    }
    void TearDown() override
    {
        // MainState() and IsAdmin outlive the fixture object; without this reset the next test in
        // the process would start logged in as an administrator.
        MainState() = TMainState();
        IsAdmin = false;
        TMainDbTest::TearDown();
    }
    // The record dialog takes the name and is closed with OK.
    static void Answer(TScriptedModalRunner& runner, const QString& name)
    {
        // The name is captured by value: the script runs later, inside the command that opens the
        // dialog, when the caller's temporary string is already gone.
        runner.Queue([name](QDialog* d) {
            auto* f = qobject_cast<TArmForm*>(d);
            // An ASSERT macro returns without a value and cannot be used in a lambda that returns
            // one, hence the EXPECT followed by an explicit test of the pointer.
            EXPECT_NE(f, nullptr);
            if (f) {
                f->NameE->setText(name);
                f->OKBtn->click();
            }
            // The tests using this script expect the name to be stored although Rejected is
            // returned, so the click on OK has to decide the outcome, not this value.
            return QDialog::Rejected;
        });
    }
    // Finds the entry by the form number kept in its item data, not by row or text, so it also
    // works in the table view, where the text changes. If no entry has the number, the selection
    // ends up empty.
    static void SelectOnly(QListWidget* list, int ind)
    {
        list->clearSelection();
        for (int i = 0; i < list->count(); ++i)
            if (list->item(i)->data(Qt::UserRole + 1).toInt() == ind)
                list->item(i)->setSelected(true);
    }
};

// Picture index 0 is shared by the main form and a few forms without a picture; the lowest
// FORM_NO (the main form) is the one connected.
TEST_P(ArmsWindowTest, EveryAvailableFormIsInTheCatalogue)
{
    for (const TArmFormEntry& e : AvailableArmForms())
        EXPECT_GE(SelectInt(QStringLiteral("select count(*) from FORMS where FORM_IND = :I"),
                            {{QStringLiteral("I"), QString::number(e.Ind)}}),
                  1)
            << e.Caption;
}

TEST_P(ArmsWindowTest, AddConnectDisconnectAndDelete)
{
    TScriptedDialogs dialogs;
    TScriptedModalRunner runner;
    TArmsForm form;
    // The script has to be queued before the command, because the dialog opens and closes within
    // that call.
    Answer(runner, U("Касса"));
    form.AddArmCommand();
    const double arm = form.CurrentArmNo();
    // The key is needed by the statements and selections below, so the test stops here if no
    // workplace was added.
    ASSERT_GT(arm, 0);
    EXPECT_EQ(form.ArmsL->currentItem()->text(), U("Касса"));
    EXPECT_EQ(form.ArmFormsL->count(), 0);

    auto* connectB = form.findChild<QPushButton*>(QStringLiteral("ConnectB"));
    // The button follows the selection in the list of available forms: disabled with none
    // selected, enabled once form 20 is.
    EXPECT_FALSE(connectB->isEnabled());
    SelectOnly(form.FormsL, 20);
    EXPECT_TRUE(connectB->isEnabled());
    form.ConnectForms();
    ASSERT_EQ(form.ArmFormsL->count(), 1);
    form.ConnectForms(); // a second time: the message, nothing added
    EXPECT_EQ(form.ArmFormsL->count(), 1);
    // One text in total also shows that the first, successful connection gave no message.
    EXPECT_EQ(dialogs.ShownTexts().size(), 1);

    // A second workplace with the same name is discarded after the message.
    dialogs.Clear();
    Answer(runner, U("Касса"));
    form.AddArmCommand();
    // The complete list of texts is compared, which works because the message of the repeated
    // connection was cleared above.
    EXPECT_EQ(dialogs.ShownTexts(), QStringList{U("АРМ с таким именем уже есть")});
    EXPECT_EQ(SelectInt(QStringLiteral("select count(*) from ARMS where ARM_NAME = :N"),
                        {{QStringLiteral("N"), U("Касса")}}),
              1);

    // The refused addition may have moved the current row, so the first workplace is selected
    // again by key before its connected form is removed.
    form.SelectArm(arm);
    form.ArmFormsL->item(0)->setSelected(true);
    form.DisconnectForms();
    EXPECT_EQ(form.ArmFormsL->count(), 0);

    // Deletion is tried twice: Cancel must leave the row in ARMS, and Ok must then remove it.
    dialogs.QueueAnswer(QMessageBox::Cancel);
    form.DeleteArmCommand();
    EXPECT_EQ(SelectInt(QStringLiteral("select count(*) from ARMS where ARM_NO = :A"),
                        {{QStringLiteral("A"), arm}}),
              1);
    form.SelectArm(arm);
    dialogs.QueueAnswer(QMessageBox::Ok);
    form.DeleteArmCommand();
    EXPECT_EQ(SelectInt(QStringLiteral("select count(*) from ARMS where ARM_NO = :A"),
                        {{QStringLiteral("A"), arm}}),
              0);
    // Both queued answers are gone, so each of the two deletions really asked its question.
    EXPECT_TRUE(dialogs.AllAnswersUsed());
}

// A workplace is added and renamed in its record dialog, whose "ID:" shows the new workplace's
// key; OK with an empty name is refused and the dialog stays open.
TEST_P(ArmsWindowTest, TheRecordDialogAddsAndRenamesAndWantsAName)
{
    TScriptedDialogs dialogs;
    TScriptedModalRunner runner;
    TArmsForm form;
    QString shownKey;
    // Capturing by reference works here because the script runs inside AddArmCommand below, while
    // shownKey and dialogs still exist.
    runner.Queue([&](QDialog* d) {
        auto* f = qobject_cast<TArmForm*>(d);
        EXPECT_NE(f, nullptr);
        if (!f)
            return QDialog::Rejected;
        EXPECT_EQ(f->windowTitle(), U("Рабочее место"));
        shownKey = f->IdE->text();
        // The key is already shown before a name has been accepted, and it must be the one the
        // stored workplace gets.
        EXPECT_FALSE(shownKey.isEmpty());
        EXPECT_TRUE(f->IdE->isReadOnly());
        // Two blanks count as an empty name, so the check cannot be a plain test for zero length.
        f->NameE->setText(QStringLiteral("  "));
        f->OKBtn->click();
        EXPECT_EQ(dialogs.ShownTexts(), QStringList{U("Следует заполнить поле Наименование")});
        EXPECT_TRUE(f->isVisible());
        // A result of 0 together with a visible dialog means that the refused click neither
        // accepted nor closed it.
        EXPECT_EQ(f->result(), 0);
        f->NameE->setText(U("Процедурный кабинет"));
        f->OKBtn->click();
        EXPECT_FALSE(f->isVisible());
        return QDialog::Rejected;
    });
    form.AddArmCommand();
    const double arm = form.CurrentArmNo();
    ASSERT_GT(arm, 0);
    // The key is a double. The cast to qint64 gives its plain digits, whereas QString::number on a
    // double keeps six significant digits and would turn 1234567 into 1.23457e+06.
    EXPECT_EQ(QString::number(qint64(arm)), shownKey);
    EXPECT_EQ(form.ArmsL->currentItem()->text(), U("Процедурный кабинет"));

    runner.Queue([&](QDialog* d) {
        auto* f = qobject_cast<TArmForm*>(d);
        EXPECT_NE(f, nullptr);
        if (!f)
            return QDialog::Rejected;
        EXPECT_EQ(f->IdE->text(), QString::number(qint64(arm)));
        EXPECT_EQ(f->NameE->text(), U("Процедурный кабинет"));
        f->NameE->setText(U("Перевязочная"));
        f->OKBtn->click();
        return QDialog::Rejected;
    });
    form.EditArmCommand();
    EXPECT_EQ(SelectStr(QStringLiteral("select ARM_NAME from ARMS where ARM_NO = :A"),
                        {{QStringLiteral("A"), arm}}),
              U("Перевязочная"));

    // Cancel keeps the name.
    runner.QueueResult(QDialog::Rejected);
    form.EditArmCommand();
    EXPECT_EQ(SelectStr(QStringLiteral("select ARM_NAME from ARMS where ARM_NO = :A"),
                        {{QStringLiteral("A"), arm}}),
              U("Перевязочная"));
    // Three scripts were queued, for adding, renaming and cancelling, and each of them must have
    // met its dialog.
    EXPECT_TRUE(runner.AllUsed());
}

TEST_P(ArmsWindowTest, TheProtectedWorkplaceIsRefusedBeforeAnyDialog)
{
    TScriptedDialogs dialogs;
    TScriptedModalRunner runner;
    TArmsForm form;
    // The protected workplace is the one with the lowest ARM_NO in the new database.
    form.SelectArm(SelectFloat(QStringLiteral("select min(ARM_NO) from ARMS")));
    form.EditArmCommand();
    form.DeleteArmCommand();
    // No script is queued, and the count of zero shows that the refusal comes before the record
    // dialog is opened.
    EXPECT_EQ(runner.Shown(), 0);
    EXPECT_EQ(dialogs.ShownTexts(),
              (QStringList{U("АРМ \"Администратор системы\" изменять нельзя"),
                           U("АРМ \"Администратор системы\" удалять нельзя")}));
}

TEST_P(ArmsWindowTest, ViewChoicesShowBothListsAndKeepTheirEntries)
{
    TScriptedDialogs dialogs;
    TScriptedModalRunner runner;
    TArmsForm form;
    Answer(runner, U("Регистратура"));
    form.AddArmCommand();
    SelectOnly(form.FormsL, 22);
    form.ConnectForms();
    ASSERT_EQ(form.ArmFormsL->count(), 1);
    // The caption is read in the initial view and serves as the reference for the texts in the
    // other views.
    const QString caption = form.ArmFormsL->item(0)->text();

    // The combo and the view style are checked in both directions: here the combo changes the
    // style, and below SetViewStyle moves the combo.
    form.ViewCB->setCurrentIndex(TArmsForm::LargeIconsView);
    EXPECT_EQ(form.ViewStyle(), TArmsForm::LargeIconsView);
    for (QListWidget* list : {form.FormsL, form.ArmFormsL})
        EXPECT_EQ(list->viewMode(), QListView::IconMode);

    form.SetViewStyle(TArmsForm::TableView);
    EXPECT_EQ(form.ViewCB->currentIndex(), int(TArmsForm::TableView));
    for (QListWidget* list : {form.FormsL, form.ArmFormsL}) {
        EXPECT_EQ(list->viewMode(), QListView::ListMode);
        EXPECT_FALSE(list->isWrapping());
    }
    // The table view puts the form number before the caption, so the text ends with the old
    // caption and also contains 22.
    EXPECT_TRUE(form.ArmFormsL->item(0)->text().endsWith(caption));
    EXPECT_TRUE(form.ArmFormsL->item(0)->text().contains(QStringLiteral("22")));
    // The entries still act in this view, also those read after it was chosen.
    SelectOnly(form.FormsL, 20);
    form.ConnectForms();
    EXPECT_EQ(form.ArmFormsL->count(), 2);
    // Both the entry that was converted and the one read afterwards must start with their number;
    // blanks before it are ignored.
    for (int i = 0; i < form.ArmFormsL->count(); ++i)
        EXPECT_TRUE(form.ArmFormsL->item(i)->text().trimmed().front().isDigit()) << i;

    form.SetViewStyle(TArmsForm::ListView);
    EXPECT_TRUE(form.FormsL->isWrapping());
    bool found = false;
    // The position of form 22 among the two entries is not assumed, so the rows are searched.
    // Equality with the first caption shows that the number has been taken off again.
    for (int i = 0; i < form.ArmFormsL->count(); ++i)
        found = found || form.ArmFormsL->item(i)->text() == caption;
    EXPECT_TRUE(found);
}

// TEST_P bodies run only through an instantiation, which this line supplies.
KV_INSTANTIATE_ENGINES(ArmsWindowTest);

} // namespace
