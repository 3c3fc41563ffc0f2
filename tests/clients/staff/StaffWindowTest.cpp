// The staff window: its lists, the group and schedule commands, the post and position editors,
// the read-only right over its commands, and its opening from the main window's action.

#include "clients/staff/StaffWindow.h"
#include "StaffFixture.h"
#include "clients/groups/PatList.h"
#include "clients/staff/DocSel.h"
#include "clients/staff/PosEditors.h"
#include "core/report/PrintLib.h"
#include "core/report/QuickPrint.h"
#include "core/report/Report.h"
#include "core/shell/FormsRegistry.h"
#include "core/shell/Login.h"
#include "core/shell/LoginData.h"
#include "core/shell/Main.h"
#include "core/shell/MainActions.h"
#include "schema/CreateDatabase.h"
#include "schema/InstallHooks.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QGroupBox>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSettings>
#include <QTabWidget>
#include <QTableView>
#include <QTemporaryDir>

namespace {

// Walks the query from its first row to the end, so the query is left past its last row. A caller
// that then needs a row has to position it again with First or Locate. Keys come back in the
// list's order with repeats kept: a member listed on two rows is returned twice.
QList<int> Keys(TQuery& q, const char* field)
{
    QList<int> keys;
    for (q.First(); !q.Eof(); q.Next())
        keys << q.FieldByName(QLatin1String(field)).AsInteger();
    return keys;
}

// Selects whole grid rows by key. The row numbers are counted along the query, which works because
// grid row n shows the query's record n. A key the query doesn't hold is passed over silently, so
// a test should check the outcome and not rely on the selection alone.
void SelectRows(QTableView* grid, TQuery& q, const char* field, const QList<int>& keys)
{
    // The rows first: moving through the query moves the grid's current row.
    QList<int> rows;
    int row = 0;
    for (q.First(); !q.Eof(); q.Next(), ++row)
        if (keys.contains(q.FieldByName(QLatin1String(field)).AsInteger()))
            rows << row;
    // Cleared after the walk, not before it, so that nothing the moving current row left selected
    // is kept along with the rows asked for.
    grid->selectionModel()->clearSelection();
    // Select without a clearing flag adds each row to those already chosen, and Rows widens the
    // cell in column 0 to its full row.
    for (int r : rows)
        grid->selectionModel()->select(grid->model()->index(r, 0),
                                       QItemSelectionModel::Select | QItemSelectionModel::Rows);
}

} // namespace

// Each test gets its own staff window, opened with the schedule right. Tests reach into the
// window's widgets and queries directly and call its commands as methods; the dialogs those
// commands open are answered from Runner and Dialogs_, which have to be filled before the command
// is called.
class StaffWindowTest : public TStaffTest
{
protected:
    void SetUp() override
    {
        TStaffTest::SetUp();
        // The rights are set before the window is built and shown, so the schedule tab is there
        // from the start. ScheduleTabNeedsItsRight covers a window opened without it.
        Rights = {StaffScheduleRight};
        Window = std::make_unique<TDocsForm>();
        // With this attribute Qt runs the show events and reports the window as visible, but puts
        // nothing on the screen.
        Window->setAttribute(Qt::WA_DontShowOnScreen);
        Window->show();
    }
    void TearDown() override
    {
        // The window goes before the base fixture is taken down, so it doesn't outlive the
        // database and the settings it was opened on.
        Window.reset();
        TStaffTest::TearDown();
    }
    std::unique_ptr<TDocsForm> Window;
};

TEST_P(StaffWindowTest, ListsFollowTheFiltersAndTheNavigator)
{
    EXPECT_EQ(Keys(Window->TabQuery(), "PER_NO").size(), 5);
    // The number in the caption has to agree with the rows of the query: five in both.
    EXPECT_EQ(Window->DocsL->text(), QStringLiteral("Персонал - 5"));
    EXPECT_EQ(Window->PliG->model()->rowCount(), 1) << "the salary groups are shown";
    // The enum value is used as the combo's index, so the combo's items must stand in the order of
    // TStaffSearch. No refresh is called after the text is set: the change of text must filter the
    // list by itself.
    Window->ModeCB->setCurrentIndex(int(TStaffSearch::Pin));
    Window->SearchE->setText(QStringLiteral("12"));
    EXPECT_EQ(Keys(Window->TabQuery(), "PER_NO"), QList<int>{12});
    // The search text stays as typed; with the mode at All the list is narrowed by the division
    // alone.
    Window->ModeCB->setCurrentIndex(int(TStaffSearch::All));
    // The navigator's state is shared and set here directly, which tells the window nothing.
    // NavigatorRefresh is the call that makes it read the division and fill the list again.
    NavigatorState().ByDiv = true;
    NavigatorState().CurDivNo = 8;
    Window->NavigatorRefresh();
    EXPECT_EQ(Keys(Window->TabQuery(), "PER_NO"), QList<int>{11});
    // The flag marks.
    Window->TabQuery().First();
    // The column shows the flag as a mark, not as a number. Keys left the query past its end,
    // hence the First before this check.
    EXPECT_EQ(Window->TabQuery().FieldByName(QStringLiteral("CALC_INC_VIS")).AsString(),
              QStringLiteral("+"));
}

TEST_P(StaffWindowTest, GroupCommandsChangeTheSelectedMembers)
{
    // The reference is taken once and read again after the command: the window refills this same
    // query and doesn't replace it.
    TQuery& list = Window->TabQuery();
    SelectRows(Window->DocG, list, "PER_NO", {11, 13});
    // Queued ahead of the call, because the question is modal and has to be answered while
    // IncludeInGroup is still running.
    Dialogs_.QueueAnswer(QMessageBox::Yes);
    ASSERT_TRUE(Window->IncludeInGroup());
    // The group named in the question is the window's current salary group, here the single one in
    // the list.
    EXPECT_EQ(Dialogs_.ShownTexts().value(0),
              QStringLiteral("Включить выделенных специалистов в зарплатную группу <Врачи> ?"));
    // Including members also switches the list to the group, so the keys read below are the
    // group's members and no longer the whole staff.
    EXPECT_TRUE(Window->ByGroupCB->isChecked());
    // Sorted because the order isn't under test. Member 12 wasn't selected, so it was in the group
    // before; 11 fills two rows and is therefore returned twice.
    QList<int> listed = Keys(list, "PER_NO");
    std::sort(listed.begin(), listed.end());
    EXPECT_EQ(listed, (QList<int>{11, 11, 12, 13}));

    // A flag changes the current row only.
    ASSERT_TRUE(list.Locate(QStringLiteral("PER_NO"), 13));
    // SetFlag works on the record the query stands on, so the Locate before it decides who is
    // changed.
    ASSERT_TRUE(Window->SetFlag(QStringLiteral("PER_INCL_VIS"), 1));
    // Persons who already had the flag are counted too, which is how the total reaches 4 after one
    // row was set.
    EXPECT_EQ(Count("select count(*) from PERSONS where PER_INCL_VIS = 1"), 4);
}

TEST_P(StaffWindowTest, NewSalaryGroupTakesTypeAndNavigatorDivision)
{
    // With the navigator on a division, the new group has to be stored with that division, 7,
    // though the editor's script never enters it.
    NavigatorState().ByDiv = true;
    NavigatorState().CurDivNo = 7;
    bool percentsShown = false;
    // The script runs inside NewGroup, when the editor opens. It may hold percentsShown by
    // reference because NewGroup returns before this test's locals go.
    Runner.Queue([&](QDialog* d) {
        auto* editor = qobject_cast<TPatListForm*>(d);
        EXPECT_NE(editor, nullptr);
        // isVisibleTo asks whether the box would show once the editor does, so the answer doesn't
        // depend on the dialog being on the screen.
        percentsShown = editor->PercGB->isVisibleTo(editor);
        editor->NameE->setText(QStringLiteral("Сестры"));
        // Qt sends textEdited for a user's typing but not for setText. It is emitted by hand so
        // that the name counts as typed.
        Q_EMIT editor->NameE->textEdited(editor->NameE->text());
        editor->OKBtn->click();
        return 0;
    });
    ASSERT_TRUE(Window->NewGroup());
    // The flag starts as false, so this check also fails if the editor never opened.
    EXPECT_TRUE(percentsShown);
    EXPECT_EQ(Count("select count(*) from PERLISTS where PLI_NAME = 'Сестры' and PLI_TYPE = 1 "
                    "and PLI_DIV_NO = 7"),
              1);
    // The caption counts the new group without a refresh being asked for: one before, two now.
    EXPECT_EQ(Window->PliL->text(), QStringLiteral("Зарплатные группы - 2"));
    // OK on an unchanged group writes nothing.
    Runner.Queue([](QDialog* d) {
        qobject_cast<TPatListForm*>(d)->OKBtn->click();
        return 0;
    });
    // False although OK was clicked: the result tells whether something was stored, not which
    // button closed the editor.
    EXPECT_FALSE(Window->EditGroup());
    // Shows that the group editor did open, so the false above isn't a refusal to open it.
    EXPECT_EQ(Runner.ShownNames().last(), QStringLiteral("PatListForm"));
}

TEST_P(StaffWindowTest, IncludedPositionsBecomePostsWithTheirCodeAndSalary)
{
    Window->PageControl->setCurrentWidget(Window->SchedulePage);
    // Three positions are selected, and each is to become one post of its own.
    SelectRows(Window->PosG, Window->PosQuery(), "POS_NO", {1, 2, 3});
    Dialogs_.QueueAnswer(QMessageBox::Yes);
    ASSERT_TRUE(Window->IncludePositions());
    // The posts at hand are numbered up to 4, so PRP_NO > 4 picks the new ones. The join compares
    // each with its position; as null equals nothing in SQL, a code or salary left empty would
    // drop out of the count as well. The new posts are vacant, hence no person.
    EXPECT_EQ(Count("select count(*) from POSPER P inner join POSITIONS S on P.PRP_POS_NO = "
                    "S.POS_NO where P.PRP_NO > 4 and P.PRP_CODE = S.POS_CODE and P.PRP_SALARY = "
                    "S.POS_SALARY and P.PRP_PER_NO is null"),
              3);
    // Four posts before and three added make seven, in the list as well as in the table.
    EXPECT_EQ(Window->PrpQuery().RecordCount(), 7);

    // Remember a post and paste it into the navigator's division.
    ASSERT_TRUE(Window->PrpQuery().Locate(QStringLiteral("PRP_NO"), 4));
    EXPECT_FALSE(Window->PastePost()) << "nothing remembered yet";
    // Takes the current post, number 4 from the Locate above; the selected rows play no part in
    // the check.
    Window->RememberPost();
    // No NavigatorRefresh follows, as the paste reads the navigator's division at the moment it is
    // called.
    NavigatorState().CurDivNo = 8;
    ASSERT_TRUE(Window->PastePost());
    // Pasting moves the remembered post and doesn't copy it: number 4 itself now has division 8.
    EXPECT_EQ(Count("select PRP_DIV_NO from POSPER where PRP_NO = 4"), 8);

    SelectRows(Window->PrpG, Window->PrpQuery(), "PRP_NO", {4});
    Dialogs_.QueueAnswer(QMessageBox::Yes);
    ASSERT_TRUE(Window->ExcludePosts());
    // Excluding deletes the post's record; it doesn't just take the division off it.
    EXPECT_EQ(Count("select count(*) from POSPER where PRP_NO = 4"), 0);
}

// A post whose person and hourly rate were changed: OK stores them; Cancel, Escape and the close
// box ask "Сохранить изменения?" as the position editor does, and store only on Yes.
TEST_P(StaffWindowTest, PostEditorStoresOnOkAndAsksBeforeCancelStores)
{
    Window->PageControl->setCurrentWidget(Window->SchedulePage);
    // The four ways the script can close the editor. Cancel, Escape and the close box must behave
    // alike, so they share the question.
    enum class TEnd { Ok, Cancel, Escape, CloseBox };
    struct TCase
    {
        const char* Name;
        TEnd End;
        QMessageBox::StandardButton Answer; // NoButton: no question expected
        // Serves twice: as the expected result of EditPost and as the expected state of the
        // record.
        bool Stored;
    };
    // Answering Cancel to the question counts as No: nothing is stored, and the editor still
    // closes, as the isVisible check in the script demands for every row of this table.
    const TCase cases[] = {
        {"OK", TEnd::Ok, QMessageBox::NoButton, true},
        {"Cancel, Yes", TEnd::Cancel, QMessageBox::Yes, true},
        {"Cancel, No", TEnd::Cancel, QMessageBox::No, false},
        {"Cancel, Cancel", TEnd::Cancel, QMessageBox::Cancel, false},
        {"Escape, No", TEnd::Escape, QMessageBox::No, false},
        {"close box, No", TEnd::CloseBox, QMessageBox::No, false},
        {"close box, Yes", TEnd::CloseBox, QMessageBox::Yes, true},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        // Puts post 4 back to vacant with a rate of 100, since a case that stored leaves person 12
        // and 250 behind. Without it the next case would start with nothing to change.
        ExecSqlText(QStringLiteral(
            "update POSPER set PRP_PER_NO = null, PRP_PRC_HOUR = 100 where PRP_NO = 4"));
        // The update went past the window, so the list is read again before the editor takes its
        // values from it.
        Window->InitRefreshPrps();
        // Drops the texts of the case before, so the comparison at the end of the loop sees this
        // case's question alone.
        Dialogs_.Clear();
        ASSERT_TRUE(Window->PrpQuery().Locate(QStringLiteral("PRP_NO"), 4));
        Runner.Queue([&](QDialog* d) {
            auto* editor = qobject_cast<TPrpForm*>(d);
            EXPECT_NE(editor, nullptr);
            // EXPECT_NE records a failure but goes on, so the script has to leave by itself before
            // using the pointer.
            if (!editor)
                return 2;
            // Queued from inside the running script because the picker is the next dialog to open,
            // from PerClick below. The two scripts nest just as the two dialogs do.
            Runner.Queue([](QDialog* picker) {
                auto* form = qobject_cast<TDocSelForm*>(picker);
                TQuery& q = form->TabQuery();
                int row = 0;
                // Stops on person 12 with row holding its place in the query, which is also its
                // row in the picker's grid.
                for (q.First(); !q.Eof(); q.Next(), ++row)
                    if (q.FieldByName(QStringLiteral("PER_NO")).AsInteger() == 12)
                        break;
                const QModelIndex cell = form->DocG->model()->index(row, 1);
                // Making the cell current doesn't send clicked, so the signal the picker answers
                // to is emitted separately.
                form->DocG->setCurrentIndex(cell);
                Q_EMIT form->DocG->clicked(cell); // one click picks
                return 2;
            });
            EXPECT_TRUE(editor->PerClick());
            EXPECT_EQ(editor->PerNameE->text(), QStringLiteral("Петров Петр"));
            editor->PrcHourE->setValue(250);
            // Must be queued before the editor is closed: the question comes up inside the click,
            // reject or close call below. The OK case queues nothing, since no question is
            // expected there.
            if (c.Answer != QMessageBox::NoButton)
                Dialogs_.QueueAnswer(c.Answer);
            switch (c.End) {
            case TEnd::Ok:
                editor->OKBtn->click();
                break;
            case TEnd::Cancel:
                editor->CancelBtn->click();
                break;
            case TEnd::Escape: // as Qt runs it for the Escape key
                // Called through QDialog, where reject is public. As it is virtual, an override in
                // the editor's class still runs.
                static_cast<QDialog*>(editor)->reject();
                break;
            case TEnd::CloseBox:
                // Sends the window a close event, the same as its close box does.
                editor->close();
                break;
            }
            EXPECT_FALSE(editor->isVisible());
            return 0;
        });
        EXPECT_EQ(Window->EditPost(), c.Stored);
        EXPECT_EQ(Count("select count(*) from POSPER where PRP_NO = 4 and PRP_PER_NO = 12 and "
                        "PRP_PRC_HOUR = 250"),
                  c.Stored ? 1 : 0);
        // Read together with the count above: 1 and 0 when stored, 0 and 1 when not. A record with
        // just one of the two fields changed would give 0 and 0, and fail either way.
        EXPECT_EQ(Count("select count(*) from POSPER where PRP_NO = 4 and PRP_PER_NO is null and "
                        "PRP_PRC_HOUR = 100"),
                  c.Stored ? 0 : 1);
        // Compares the whole list, so a question asked twice fails as well as one not asked.
        EXPECT_EQ(Dialogs_.ShownTexts(), c.Answer == QMessageBox::NoButton
                                             ? QStringList()
                                             : QStringList{QStringLiteral("Сохранить изменения?")});
    }
}

// An unchanged post closes by Cancel without a question and stores nothing.
TEST_P(StaffWindowTest, UnchangedPostClosesByCancelWithoutAQuestion)
{
    Window->PageControl->setCurrentWidget(Window->SchedulePage);
    ASSERT_TRUE(Window->PrpQuery().Locate(QStringLiteral("PRP_NO"), 4));
    Runner.Queue([](QDialog* d) {
        // No answer is queued, because nothing was changed and nothing should be asked.
        qobject_cast<TPrpForm*>(d)->CancelBtn->click();
        return 0;
    });
    EXPECT_FALSE(Window->EditPost());
    EXPECT_TRUE(Dialogs_.ShownTexts().isEmpty());
}

TEST_P(StaffWindowTest, PositionEditorChecksNameAndWorkplaceNeedsTheAdministrator)
{
    Window->PageControl->setCurrentWidget(Window->SchedulePage);
    for (const bool admin : {false, true}) {
        // Set before the editor opens, since the script looks at the workplace button as soon as
        // the dialog is up.
        IsAdmin = admin;
        Runner.Queue([admin](QDialog* d) {
            auto* editor = qobject_cast<TPosForm*>(d);
            EXPECT_EQ(editor->ArmBtn->isEnabled(), admin);
            editor->NameM->setPlainText(QStringLiteral("Врач"));
            // The editor's change mark is set directly, so the test doesn't depend on the text's
            // own signal to have Cancel ask.
            editor->SetChanged(true);
            editor->OKBtn->click();
            // A refused OK leaves the editor open, which is why the script still has to close it
            // with Cancel.
            EXPECT_TRUE(editor->isVisible()) << "a second \"Врач\" is refused";
            editor->CancelBtn->click(); // asks to store: No
            return 0;
        });
        // One answer for each pass, meant for the question that Cancel asks.
        Dialogs_.QueueAnswer(QMessageBox::No);
        EXPECT_FALSE(Window->NewPosition());
    }
    // The second pass left the administrator on; the rest of the test runs as an ordinary user.
    IsAdmin = false;
    // Neither pass stored its position: still the three from the start.
    EXPECT_EQ(Count("select count(*) from POSITIONS"), 3);
    EXPECT_TRUE(
        Dialogs_.ShownTexts().contains(QStringLiteral("Должность с таким наименованием уже есть")));

    // A position with posts stays.
    ASSERT_TRUE(Window->PosQuery().Locate(QStringLiteral("POS_NO"), 1));
    Dialogs_.Clear();
    // No answer is queued. The exact text list below shows that the refusal comes at once, with no
    // question about deleting before it.
    EXPECT_FALSE(Window->DeletePosition());
    EXPECT_EQ(Dialogs_.ShownTexts(),
              QStringList{"Удаление невозможно. На указанную ДОЛЖНОСТЬ ссылается ШТАТНОЕ "
                          "РАСПИСАНИЕ"});
    // Position 3 has no posts, so it goes after a Yes, and 3 - 1 leaves 2.
    ASSERT_TRUE(Window->PosQuery().Locate(QStringLiteral("POS_NO"), 3));
    Dialogs_.QueueAnswer(QMessageBox::Yes);
    EXPECT_TRUE(Window->DeletePosition());
    EXPECT_EQ(Count("select count(*) from POSITIONS"), 2);
}

// The counts in the captions follow an insert and a delete, not only a refresh.
TEST_P(StaffWindowTest, CaptionsCountTheRowsAfterAnInsertAndADelete)
{
    Window->PageControl->setCurrentWidget(Window->SchedulePage);
    // The caption is expected to go 3, 4, 3 through the insert and the delete, with no refresh
    // called in between.
    EXPECT_EQ(Window->PosL->text(), QStringLiteral("Должности - 3"));
    Runner.Queue([](QDialog* d) {
        auto* editor = qobject_cast<TPosForm*>(d);
        editor->NameM->setPlainText(QStringLiteral("Санитар"));
        editor->SetChanged(true);
        editor->OKBtn->click();
        return 0;
    });
    ASSERT_TRUE(Window->NewPosition());
    EXPECT_EQ(Window->PosL->text(), QStringLiteral("Должности - 4"));
    ASSERT_TRUE(Window->PosQuery().Locate(QStringLiteral("POS_NO"), 3));
    Dialogs_.QueueAnswer(QMessageBox::Yes);
    ASSERT_TRUE(Window->DeletePosition());
    EXPECT_EQ(Window->PosL->text(), QStringLiteral("Должности - 3"));
}

// Activating the window opens the navigator whenever it is hidden, whatever the user's option
// ("2": hidden at the workplace's opening), and leaves an open one alone.
TEST_P(StaffWindowTest, ActivationOpensTheHiddenNavigator)
{
    // The table is made here for this test. The macro is needed because a fatal failure inside a
    // helper ends just the helper, and the test would go on without the table.
    ASSERT_NO_FATAL_FAILURE(CreateTables({"OPTIONS"}));
    // The option is stored under the current user's number; for another user it would say nothing
    // about this window.
    Exec("insert into OPTIONS (OPT_NO, OPT_USE_NO, OPT_SHOW_NAV) values (1, :U, 2)",
         {{"U", MainState().UserNo}});
    int opened = 0;
    // The counter stands in for the navigator: the first hook reports it open once the counter is
    // above 0, the second opens it by adding 1.
    SetNavigatorHooks({[&opened] { return opened > 0; }, [&opened] { ++opened; }});
    // Qt sends ActivationChange both on gaining and on losing activation, so the window is made
    // the active one before the events are sent.
    QApplication::setActiveWindow(Window.get());
    // The first activation opens the navigator; by the second it is open, so the counter has to
    // stay at 1.
    for (int i = 0; i < 2; ++i) {
        QEvent activation(QEvent::ActivationChange);
        QApplication::sendEvent(Window.get(), &activation);
    }
    // The hooks hold a reference to the local counter, so they are taken off before it goes out of
    // scope.
    SetNavigatorHooks({});
    EXPECT_EQ(opened, 1);
}

// The schedule's attach item carries its hint.
TEST_P(StaffWindowTest, AttachItemSaysWhereThePositionsGo)
{
    QAction* attach = nullptr;
    // The item is found by its text, accelerator mark included, among the actions attached to the
    // schedule's grid.
    for (QAction* a : Window->PrpG->actions())
        if (a->text() == QStringLiteral("&Прикрепить к подразделению"))
            attach = a;
    ASSERT_NE(attach, nullptr);
    EXPECT_EQ(attach->toolTip(), QStringLiteral("Прикрепить позиции штатного расписания к "
                                                "выбранному в навигаторе подразделению"));
}

TEST_P(StaffWindowTest, ReadOnlyRightDisablesAndRefusesTheWindowsWrites)
{
    Rights = {StaffScheduleRight, StaffReadOnlyRight};
    // The window was opened with full rights in SetUp. Hiding and showing it again makes it apply
    // the new ones.
    Window->hide();
    Window->show();
    EXPECT_FALSE(Window->InsAction->isEnabled());
    EXPECT_FALSE(Window->DelAction->isEnabled());
    // The update command isn't taken away but turns into viewing, so its text is what changes.
    EXPECT_EQ(Window->UpdAction->text(), QStringLiteral("&Просмотреть"));
    EXPECT_FALSE(Window->InsBtn->isEnabled());
    for (QAction* a : Window->WriteActions)
        EXPECT_FALSE(a->isEnabled()) << a->text().toStdString();

    // Rows are selected in all three grids and a post is remembered, so that each command below
    // has something to work on and can be refused only for the right.
    SelectRows(Window->DocG, Window->TabQuery(), "PER_NO", {11, 12});
    Window->PageControl->setCurrentWidget(Window->SchedulePage);
    SelectRows(Window->PosG, Window->PosQuery(), "POS_NO", {1});
    SelectRows(Window->PrpG, Window->PrpQuery(), "PRP_NO", {1});
    Window->RememberPost();
    // The commands are called directly, past their disabled actions: each has to refuse by itself.
    // The names are there to tell which one failed.
    const std::vector<std::pair<const char*, std::function<bool()>>> writes = {
        {"new member", [this] { return Window->NewDoc(); }},
        {"into group", [this] { return Window->IncludeInGroup(); }},
        {"out of group", [this] { return Window->ExcludeFromGroup(); }},
        {"include positions", [this] { return Window->IncludePositions(); }},
        {"exclude posts", [this] { return Window->ExcludePosts(); }},
        {"attach", [this] { return Window->AttachPosts(); }},
        {"detach", [this] { return Window->DetachPosts(); }},
        {"paste", [this] { return Window->PastePost(); }},
        {"edit post", [this] { return Window->EditPost(); }},
        {"new position", [this] { return Window->NewPosition(); }},
        {"edit position", [this] { return Window->EditPosition(); }},
        {"delete position", [this] { return Window->DeletePosition(); }},
    };
    for (const auto& [name, write] : writes)
        EXPECT_FALSE(write()) << name;
    // Neither an editor nor a question may come up. A plain message is allowed, so only questions
    // are looked for.
    EXPECT_EQ(Runner.Shown(), 0);
    for (const auto& shown : Dialogs_.Shown())
        EXPECT_FALSE(shown.IsQuestion);
    // Four posts and one group member, as before the commands, even though 11 and 12 were selected
    // for the group.
    EXPECT_EQ(Count("select count(*) from POSPER"), 4);
    EXPECT_EQ(Count("select count(*) from PERSONS where PER_PLI_NO = 1"), 1);
}

TEST_P(StaffWindowTest, ScheduleTabNeedsItsRight)
{
    // The second window is built after the rights are cleared. The first was shown while it had
    // the right and keeps its tab, because the tab is settled when a window opens.
    Rights.clear();
    TDocsForm window;
    window.setAttribute(Qt::WA_DontShowOnScreen);
    window.show();
    EXPECT_FALSE(
        window.PageControl->isTabVisible(window.PageControl->indexOf(window.SchedulePage)));
    EXPECT_TRUE(
        Window->PageControl->isTabVisible(Window->PageControl->indexOf(Window->SchedulePage)));
}

TEST_P(StaffWindowTest, ExportWritesTheListedMembers)
{
    // The directory removes itself together with the exported file when the test ends.
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("staff.txt"));
    ASSERT_TRUE(Window->ExportList(file));
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(f.readAll());
    EXPECT_TRUE(text.contains(QStringLiteral("СПИСОК ПЕРСОНАЛА")));
    EXPECT_TRUE(text.contains(QStringLiteral("Сидоров Олег")));
    EXPECT_FALSE(text.contains(QStringLiteral("Иванов Клиент")));
}

// "Печать" on the schedule tab prints the schedule as its grid shows it, not the staff list.
TEST_P(StaffWindowTest, SchedulePrintShowsTheScheduleGrid)
{
    Window->PageControl->setCurrentWidget(Window->SchedulePage);
    QStringList printed;
    // The sink receives the finished report in place of a printer and keeps its text. The sink set
    // before is returned, to be put back.
    const TReportSink previous =
        SetReportSink([&](const TReportDocument& doc) { printed << doc.ToText(); });
    // Looked for under the schedule page alone, so a button of the same name elsewhere in the
    // window can't be taken for it.
    auto* print = Window->SchedulePage->findChild<QPushButton*>(QStringLiteral("PrintBtn"));
    ASSERT_NE(print, nullptr);
    print->click();
    // Put back before the first assertion that could leave the test, as the sink refers to the
    // local list.
    SetReportSink(previous);
    ASSERT_EQ(printed.size(), 1);
    const QString text = printed.first();
    EXPECT_TRUE(text.contains(QStringLiteral("ШТАТНОЕ РАСПИСАНИЕ"))) << text.toStdString();
    EXPECT_FALSE(text.contains(QStringLiteral("СОТРУДНИКИ"))) << text.toStdString();
    // The schedule's own columns and rows: the vacant nurse's post, the posts' divisions.
    for (const char* shown :
         {"Должность", "Подразд", "Медсестра", "Хирургия", "Кабинеты терапии", "Сидоров Олег"})
        EXPECT_TRUE(text.contains(QString::fromUtf8(shown))) << shown;
    EXPECT_FALSE(text.contains(QStringLiteral("Петров Петр"))) << "he holds no post";
    // Only the grid's own columns, in its order: no hidden key or salary columns.
    EXPECT_FALSE(text.contains(QStringLiteral("POS_"))) << text.toStdString();
    // Field names start with these prefixes, so finding one in the text would mean a column that
    // the grid doesn't show was printed.
    EXPECT_FALSE(text.contains(QStringLiteral("PRP_"))) << text.toStdString();
    // The order is compared within the first four lines, where the column headers stand, so that
    // words in the rows can't decide it.
    const QString head = text.section(u'\n', 0, 3);
    EXPECT_LT(head.indexOf(QStringLiteral("Должность")), head.indexOf(QStringLiteral("Подразд")));
}

// "&Печать списка" prints the staff list under its title, the clinic's name and the header's
// filter lines: each filter with its "-" (the list prints unfiltered) and "Исключая уволенных".
TEST_P(StaffWindowTest, ListPrintShowsTheFilterLinesUnderTheTitle)
{
    QAction* print = nullptr;
    for (QAction* a : Window->DocG->actions())
        if (a->text() == QStringLiteral("&Печать списка"))
            print = a;
    ASSERT_NE(print, nullptr);
    QStringList printed;
    const TReportSink previous =
        SetReportSink([&](const TReportDocument& doc) { printed << doc.ToText(); });
    print->trigger();
    SetReportSink(previous);
    ASSERT_EQ(printed.size(), 1);
    const QString text = printed.first();
    for (const char* line : {"По службе: -", "По кабинету: -", "По отделению: -",
                             "По подразделению: -", "Исключая уволенных"}) {
        const QString shown = QString::fromUtf8(line);
        EXPECT_TRUE(text.contains(shown)) << line << "\n" << text.toStdString();
        // Above the column headers, below the title.
        EXPECT_GT(text.indexOf(shown), text.indexOf(QStringLiteral("СОТРУДНИКИ"))) << line;
        // With the check above it fixes the order of the page: title, filter lines, column
        // headers. The positions are those of the first occurrence in the text.
        EXPECT_LT(text.indexOf(shown), text.indexOf(QStringLiteral("Дата рожд."))) << line;
    }
    EXPECT_TRUE(text.contains(QStringLiteral("Сидоров Олег"))) << text.toStdString();
}

// Tests written with TEST_P run only once they are instantiated, and then once for each parameter.
KV_INSTANTIATE_ENGINES(StaffWindowTest);
