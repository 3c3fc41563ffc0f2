// Client groups on the clients list: putting selected clients into a group (duplicates skipped
// with a warning each), taking them out, cut, copy and paste between groups, deleting a group
// with its links, groups by project, and the group editor of type 0.
#include "PatGroupsFixture.h"

#include "clients/groups/PatList.h"

#include <QApplication>
#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

// Works the groups panel and the clients list together and compares three views of the result: the
// rows in the tables, the groups and clients listed, and the texts shown to the user. The tests
// start from group 1 with clients 22 and 24, an empty group 2 and a link from group 2 to project
// 50. The panel depends on state kept outside it, namely the navigator's division and project and
// its own clipboards, so the order of setting that state, refreshing and calling a command
// matters. Answers and editor handlers are queued before the command that opens them.
class PatGroupsTest : public TPatGroupsTest
{
};

TEST_P(PatGroupsTest, PanelListsClientGroupsAndFiltersTheListByTheCurrentOne)
{
    EXPECT_EQ(Groups(), (QList<int>{1, 2})); // the salary group never shows
    EXPECT_EQ(Panel->CaptionL->text(), QStringLiteral("Группы - 2"));
    GoToGroup(1);
    // Ticking the box narrows the clients list to the members of the current group. Until then,
    // moving between groups leaves the list whole.
    Panel->ByGroupCB->setChecked(true);
    EXPECT_EQ(Panel->GroupNameL->text(), QStringLiteral("Постоянные"));
    EXPECT_EQ(Keys(List()), (QList<int>{22, 24}));
    // Moving to another group while filtered rebuilds the clients.
    Panel->PliG->setCurrentIndex(Panel->PliG->model()->index(1, 0));
    // Group 2 has no members, so an empty list shows that the filter followed the move and did not
    // keep the clients of group 1.
    EXPECT_TRUE(Keys(List()).isEmpty());
    EXPECT_EQ(Panel->GroupNameL->text(), QStringLiteral("Акция"));
    // The pictures are optional and need the environment variable. Group 1 is made current again
    // so that the window is not grabbed with an empty list.
    if (const QByteArray shots = qgetenv("KARVELIN_SHOTS"); !shots.isEmpty()) {
        Panel->PliG->setCurrentIndex(Panel->PliG->model()->index(0, 0));
        Form->resize(1300, 760);
        Form->show();
        QApplication::processEvents();
        Form->grab().save(QString::fromLocal8Bit(shots) + QStringLiteral("/groups-window.png"));
    }
}

TEST_P(PatGroupsTest, IncludingSelectedClientsSkipsThoseAlreadyInTheGroup)
{
    GoToGroup(1);
    SelectClients({21, 22, 23, 24, 25});
    // One answer is enough for five clients: the question covers the whole selection, and the
    // duplicate warnings need no choice.
    Dialogs_.QueueAnswer(QMessageBox::Yes);
    EXPECT_TRUE(Panel->IncludeSelected());
    // Clients 22 and 24 appear once each, so a duplicate is skipped without stopping the others
    // from being added.
    EXPECT_EQ(Members(1), (QList<int>{21, 22, 23, 24, 25}));
    const QStringList shown = Dialogs_.ShownTexts();
    // One question and two warnings. The warnings name the person here, while a paste reports a
    // duplicate by key.
    ASSERT_EQ(shown.size(), 3);
    EXPECT_EQ(shown[0], QStringLiteral("Включить выделенные записи в список <Постоянные> ?"));
    EXPECT_EQ(shown[1], QStringLiteral("Персона <Борисова Вера> уже существует в списке "
                                       "<Постоянные>"));
    EXPECT_EQ(shown[2], QStringLiteral("Персона <Григорьева Дарья> уже существует в списке "
                                       "<Постоянные>"));
    // The list now shows the group.
    EXPECT_TRUE(Panel->ByGroupCB->isChecked());
    EXPECT_EQ(Keys(List()).size(), 5);
}

TEST_P(PatGroupsTest, SelectionCommandsRefuseWithoutGroupOrSelection)
{
    GoToGroup(1);
    Form->PatG->selectionModel()->clearSelection();
    // No answer is queued because an empty selection has to be refused before the question is
    // reached.
    EXPECT_FALSE(Panel->IncludeSelected());
    EXPECT_TRUE(Dialogs_.ShownTexts().value(0).startsWith(
        QStringLiteral("Не выделено ни одной записи для включения в список.")));
    Dialogs_.Clear();
    // A "No" changes nothing.
    SelectClients({21});
    Dialogs_.QueueAnswer(QMessageBox::No);
    EXPECT_FALSE(Panel->IncludeSelected());
    EXPECT_EQ(Members(1), (QList<int>{22, 24}));
    // Taking out works only while the list shows the group.
    EXPECT_FALSE(Panel->ExcludeSelectedItem->isEnabled());
    // Exclusion acts on members, so the item becomes available once the list shows nothing but
    // members.
    Panel->ByGroupCB->setChecked(true);
    EXPECT_TRUE(Panel->ExcludeSelectedItem->isEnabled());
    // The selection is made again because ticking the box has rebuilt the list.
    SelectClients({24});
    Dialogs_.QueueAnswer(QMessageBox::Yes);
    EXPECT_TRUE(Panel->ExcludeSelected());
    EXPECT_EQ(Members(1), (QList<int>{22}));
    EXPECT_EQ(Keys(List()), (QList<int>{22}));
}

TEST_P(PatGroupsTest, CutAndPasteMovesAClientCopyIntoTheSameGroupWarnsWithHisKey)
{
    GoToGroup(1);
    GoToClient(24);
    Dialogs_.QueueAnswer(QMessageBox::Yes);
    EXPECT_TRUE(Panel->CutClient());
    EXPECT_EQ(Dialogs_.ShownTexts().value(0),
              QStringLiteral("Исключить выделенную запись из группы <Постоянные> ?"));
    // The clipboard keeps keys as doubles, and the cut has filled it before the client leaves the
    // group. Without it the next step would have nothing to paste.
    EXPECT_EQ(Panel->PersonClipboard, QList<double>{24});
    // The clipboard survives the change of group; the paste goes to whichever group is current
    // when it is called.
    GoToGroup(2);
    EXPECT_TRUE(Panel->PasteClient());
    EXPECT_EQ(Members(1), (QList<int>{22}));
    EXPECT_EQ(Members(2), (QList<int>{24}));

    Dialogs_.Clear();
    GoToClient(24);
    Panel->CopyClient();
    // False means that nothing was added. The copy asks no question, so the warning is the first
    // text shown.
    EXPECT_FALSE(Panel->PasteClient());
    EXPECT_EQ(Dialogs_.ShownTexts().value(0),
              QStringLiteral("Персона <24> уже присутствует в списке <Акция>"));
    EXPECT_EQ(Members(2), (QList<int>{24}));
}

TEST_P(PatGroupsTest, CopyAndPasteTakeEverySelectedClientAndReportEachDuplicate)
{
    // Group 1 holds 22 and 24; group 2 is empty.
    const struct
    {
        QList<int> Selected; // none: the current client alone
        int Current;
        int Group;
        // The expected result of PasteClient: true as soon as one client was added, even if others
        // were duplicates, and false when all of them were.
        bool Added;
        QList<int> Members;
        // One text per duplicate, in the order the clients were selected. An empty list also
        // demands that no question is asked.
        QStringList Warnings;
    } cases[] = {
        {{21, 23}, 21, 1, true, {21, 22, 23, 24}, {}},
        {{21, 22},
         21,
         1,
         true,
         {21, 22, 24},
         {"Персона <22> уже присутствует в списке <Постоянные>"}},
        {{22, 24},
         22,
         1,
         false,
         {22, 24},
         {"Персона <22> уже присутствует в списке <Постоянные>",
          "Персона <24> уже присутствует в списке <Постоянные>"}},
        {{}, 25, 2, true, {25}, {}},
        {{21, 23, 25}, 23, 2, true, {21, 23, 25}, {}},
    };
    for (const auto& c : cases) {
        // Adds the group and the size of the selection to a failure message, since all cases fail
        // on the same source lines.
        SCOPED_TRACE(testing::Message()
                     << "group " << c.Group << ", " << c.Selected.size() << " selected");
        // Each case starts again from 22 and 24 in group 1. Without the reset, the 21 and 23
        // pasted by the first case would be duplicates in the next ones.
        Exec("delete from PERLIS");
        Exec("insert into PERLIS (PIL_PLI_NO, PIL_PER_NO) values (1, 22), (1, 24)");
        Dialogs_.Clear();
        Panel->ByGroupCB->setChecked(false); // a paste ticks it: the whole list again
        GoToClient(c.Current);
        // This follows GoToClient so that an empty selection leaves the current client as the only
        // one to copy. In the fourth case that is client 25.
        SelectClients(c.Selected);
        Panel->CopyClient();
        GoToGroup(c.Group);
        EXPECT_EQ(Panel->PasteClient(), c.Added);
        EXPECT_EQ(Members(c.Group), c.Members);
        EXPECT_EQ(Dialogs_.ShownTexts(), c.Warnings);
    }
}

TEST_P(PatGroupsTest, CuttingSelectedClientsMovesEveryOneOfThem)
{
    GoToGroup(1);
    Panel->ByGroupCB->setChecked(true);
    SelectClients({22, 24});
    // A single question covers both selected clients.
    Dialogs_.QueueAnswer(QMessageBox::Yes);
    EXPECT_TRUE(Panel->CutClient());
    EXPECT_TRUE(Members(1).isEmpty());
    GoToGroup(2);
    // Both keys must have reached the clipboard; keeping only the current client would bring back
    // just one of them.
    EXPECT_TRUE(Panel->PasteClient());
    EXPECT_EQ(Members(2), (QList<int>{22, 24}));
}

TEST_P(PatGroupsTest, DeletingAGroupRemovesItsMembershipsAndProjectLinksButNoPerson)
{
    GoToGroup(2);
    // Group 2 starts without members, so one is added to give the deletion a membership to remove.
    // The link to project 50 already exists.
    Exec("insert into PERLIS (PIL_PLI_NO, PIL_PER_NO) values (2, 21)");
    Dialogs_.QueueAnswer(QMessageBox::Yes);
    EXPECT_TRUE(Panel->DeleteGroup());
    EXPECT_EQ(Count("select count(*) from PERLISTS where PLI_NO = 2"), 0);
    EXPECT_EQ(Count("select count(*) from PERLIS where PIL_PLI_NO = 2"), 0);
    EXPECT_EQ(Count("select count(*) from PLICNT where PCN_PLI_NO = 2"), 0);
    // Deletion stops at the membership: the person who was in the group remains.
    EXPECT_EQ(Count("select count(*) from PERSONS where PER_NO = 21"), 1);
    EXPECT_EQ(Members(1), (QList<int>{22, 24})); // the other group is untouched
    EXPECT_EQ(Groups(), (QList<int>{1}));
}

TEST_P(PatGroupsTest, GroupsOfTheNavigatorsProject)
{
    NavigatorState().ByCnt = true;
    // The panel does not see this assignment by itself. The refresh that follows makes it reload
    // the groups, leaving only group 2, which is linked to project 50.
    NavigatorState().CurCntNo = 50;
    Form->NavigatorRefresh(); // as the navigator asks the active clients window
    EXPECT_EQ(Groups(), (QList<int>{2}));

    // Attaching again is refused with the project's number.
    GoToGroup(2);
    EXPECT_FALSE(Panel->IncludeInProject());
    EXPECT_EQ(Dialogs_.ShownTexts().value(0),
              QStringLiteral("Группа <Акция> уже существует в проекте П-50"));

    // A group copied from one project and pasted into another.
    Panel->CopyFromProject();
    // Only the navigator's project changes between copy and paste. The paste reads it at the
    // moment of the call, so the copied group goes to 51.
    NavigatorState().CurCntNo = 51;
    EXPECT_TRUE(Panel->PasteToProject());
    // The link is new, not moved: project 50 keeps its own, as the count after the exclusion
    // shows.
    EXPECT_EQ(Count("select count(*) from PLICNT where PCN_CNT_NO = 51 and PCN_PLI_NO = 2"), 1);
    EXPECT_EQ(Groups(), (QList<int>{2}));

    // Cut out of the project.
    GoToGroup(2);
    Dialogs_.QueueAnswer(QMessageBox::Yes);
    EXPECT_TRUE(Panel->ExcludeFromProject());
    EXPECT_EQ(Dialogs_.ShownTexts().last(),
              QStringLiteral("Исключить выделенную группу из проекта <П-51> ?"));
    EXPECT_TRUE(Groups().isEmpty());
    // Two links existed and one was removed, so the one left belongs to project 50. Excluding a
    // group must not detach it from other projects.
    EXPECT_EQ(Count("select count(*) from PLICNT where PCN_PLI_NO = 2"), 1);

    // No project: nothing to attach to.
    NavigatorState().CurCntNo = 0;
    Dialogs_.Clear();
    EXPECT_FALSE(Panel->PasteToProject());
    EXPECT_EQ(Dialogs_.ShownTexts().value(0), QStringLiteral("Список проектов пуст."));
}

TEST_P(PatGroupsTest, NewClientGroupIsTypeZeroInTheDivisionAndOfferedToTheProjectOnceStored)
{
    // The new group takes its division from here, 7, and the offer at the end takes its project,
    // 51. Both must be set before the editor opens.
    NavigatorState().ByDiv = true;
    NavigatorState().CurDivNo = 7;
    NavigatorState().ByCnt = true;
    NavigatorState().CurCntNo = 51;
    Panel->InitRefreshPli();
    // Starts as true, the opposite of what is expected, so a handler that never ran would fail the
    // check.
    bool percentsShown = true;
    QString caption;
    Runner.Queue([&](QDialog* d) {
        auto* editor = qobject_cast<TPatListForm*>(d);
        EXPECT_NE(editor, nullptr);
        // isVisibleTo asks whether the box would show inside the editor, whether or not the editor
        // itself is on screen.
        percentsShown = editor->PercGB->isVisibleTo(editor);
        caption = editor->windowTitle();
        editor->NameE->setText(QStringLiteral("VIP"));
        // Qt sends textEdited only for typing, not for setText, so the signal is sent by hand to
        // make the editor notice the change.
        Q_EMIT editor->NameE->textEdited(editor->NameE->text());
        editor->OKBtn->click();
        // The returned 0 does not settle the outcome, because the handlers that press Cancel
        // return it too. The button decides.
        return 0;
    });
    Dialogs_.QueueAnswer(QMessageBox::Yes);
    ASSERT_TRUE(Panel->NewGroup());
    EXPECT_FALSE(percentsShown);
    EXPECT_EQ(caption, QStringLiteral("Группа клиентов"));
    EXPECT_EQ(Dialogs_.ShownTexts().value(0),
              QStringLiteral("Включить созданную группу в проект <П-51> ?"));
    // One joined query checks the name, type 0, division 7 and the link to project 51, so each
    // part has to be right for the row to count.
    EXPECT_EQ(Count("select count(*) from PERLISTS P, PLICNT C where P.PLI_NAME = 'VIP' and "
                    "P.PLI_TYPE = 0 and P.PLI_DIV_NO = 7 and C.PCN_PLI_NO = P.PLI_NO and "
                    "C.PCN_CNT_NO = 51"),
              1);
    // The panel moves to the group just created, so the next command acts on it.
    EXPECT_EQ(Panel->CurrentGroupName(), QStringLiteral("VIP"));

    // A cancelled editor stores nothing and asks nothing.
    Dialogs_.Clear();
    Runner.Queue([](QDialog* d) {
        auto* editor = qobject_cast<TPatListForm*>(d);
        editor->NameE->setText(QStringLiteral("Черновик"));
        Q_EMIT editor->NameE->textEdited(editor->NameE->text());
        editor->CancelBtn->click();
        return 0;
    });
    EXPECT_FALSE(Panel->NewGroup());
    // Escape likewise.
    Runner.Queue([](QDialog* d) {
        auto* editor = qobject_cast<TPatListForm*>(d);
        editor->NameE->setText(QStringLiteral("Черновик"));
        Q_EMIT editor->NameE->textEdited(editor->NameE->text());
        d->reject(); // Escape
        return 0;
    });
    EXPECT_FALSE(Panel->NewGroup());
    // Covers both ways of leaving: neither Cancel nor Escape asks whether to keep the typed name.
    EXPECT_TRUE(Dialogs_.ShownTexts().isEmpty());
    EXPECT_EQ(Count("select count(*) from PERLISTS where PLI_NAME = 'Черновик'"), 0);
}

TEST_P(PatGroupsTest, GroupEditorNeedsANameAndStoresNothingUnchanged)
{
    GoToGroup(1);
    // Three states: -1 if the handler never ran, 0 if the editor closed on the empty name, 1 if it
    // stayed open.
    int shownEmpty = -1;
    Runner.Queue([&](QDialog* d) {
        auto* editor = qobject_cast<TPatListForm*>(d);
        editor->NameE->clear();
        Q_EMIT editor->NameE->textEdited(QString());
        editor->OKBtn->click();
        shownEmpty = editor->isVisible() ? 1 : 0; // still open after the refusal
        // The editor is still open after the refusal, so it has to be closed here for EditGroup to
        // return.
        editor->CancelBtn->click();
        return 0;
    });
    EXPECT_FALSE(Panel->EditGroup());
    EXPECT_EQ(shownEmpty, 1);
    EXPECT_EQ(Dialogs_.ShownTexts().value(0),
              QStringLiteral("Введите наименование. Для отказа от ввода нажмите \"Отмена\""));
    EXPECT_EQ(Count("select count(*) from PERLISTS where PLI_NAME = 'Постоянные'"), 1);

    // OK without an edit stores nothing, and EditGroup reports false just as it does for a cancel.
    Runner.Queue([](QDialog* d) {
        qobject_cast<TPatListForm*>(d)->OKBtn->click();
        return 0;
    });
    EXPECT_FALSE(Panel->EditGroup());

    Runner.Queue([](QDialog* d) {
        auto* editor = qobject_cast<TPatListForm*>(d);
        editor->NameE->setText(QStringLiteral("Постоянные клиенты"));
        Q_EMIT editor->NameE->textEdited(editor->NameE->text());
        editor->OKBtn->click();
        return 0;
    });
    EXPECT_TRUE(Panel->EditGroup());
    // The panel's own label has to follow the new name, not just the table.
    EXPECT_EQ(Panel->GroupNameL->text(), QStringLiteral("Постоянные клиенты"));
}

TEST_P(PatGroupsTest, TitleClickTogglesTheGroupOrderAndTheSwitchHidesThePanel)
{
    const int name = Panel->GroupQuery().FindFieldIndex(QStringLiteral("PLI_NAME"));
    // The first click sorts descending (the shared toggle), the next ascending.
    Panel->SortByColumn(name);
    EXPECT_EQ(Groups(), (QList<int>{1, 2})); // Постоянные, Акция
    Panel->SortByColumn(name);
    EXPECT_EQ(Groups(), (QList<int>{2, 1}));

    Form->resize(1200, 700);
    // The form has to be on screen: isVisible is false for any child of a hidden window, and the
    // width is settled only after the layout has run.
    Form->show();
    QApplication::processEvents();
    const int shown = Panel->width();
    EXPECT_GT(shown, 0);
    Panel->PanelBtn->setChecked(true);
    EXPECT_FALSE(Panel->isVisible());
    Panel->PanelBtn->setChecked(false);
    QApplication::processEvents();
    EXPECT_TRUE(Panel->isVisible());
    // Hiding and showing again must give back the earlier width, not a default one.
    EXPECT_EQ(Panel->width(), shown);
    Form->hide();
}

TEST_P(PatGroupsTest, NewClientMadeWhileFilteredByAGroupIsOfferedToIt)
{
    GoToGroup(1);
    Panel->ByGroupCB->setChecked(true);
    // Makes a client through the whole path: the reminder, the card, then the offer of the group.
    // The two message-box answers are used in the order they are queued, so Yes for the reminder
    // comes first. The key is looked up by last name, which therefore has to be unique in each
    // call.
    const auto newClient = [this](const QString& lastName, QMessageBox::StandardButton answer) {
        Dialogs_.Clear();
        Dialogs_.QueueAnswer(QMessageBox::Yes); // the reminder
        Runner.Queue([lastName](QDialog* d) {
            auto* edit = d->findChild<QLineEdit*>(QStringLiteral("PerLastNameDBE"));
            edit->setText(lastName);
            Q_EMIT edit->textEdited(lastName);
            d->findChild<QPushButton*>(QStringLiteral("OKBtn"))->click();
            return 0;
        });
        Dialogs_.QueueAnswer(answer);
        EXPECT_TRUE(Form->NewClient()) << Dialogs_.ShownTexts().join(u'|').toStdString();
        return SelectInt(QStringLiteral("select PER_NO from PERSONS where PER_LAS_NAME = :N"),
                         {{QStringLiteral("N"), lastName}});
    };
    const int joined = newClient(QStringLiteral("Новиков"), QMessageBox::Yes);
    EXPECT_EQ(Dialogs_.ShownTexts().value(1), QStringLiteral("Включить персону <") +
                                                  LastCardFullName +
                                                  QStringLiteral("> в список <Постоянные> ?"));
    // The membership is stored with the key the new client was given, next to the two existing
    // ones.
    EXPECT_EQ(Members(1), (QList<int>{22, 24, joined}));
    // The list shows the group's members with the new client among them.
    EXPECT_EQ(List().FieldByName(QStringLiteral("PER_NO")).AsInteger(), joined);

    const int refused = newClient(QStringLiteral("Орлов"), QMessageBox::No);
    // A key other than 0 shows that the client himself was stored; refusing the offer affects only
    // the membership.
    EXPECT_NE(refused, 0);
    EXPECT_FALSE(Members(1).contains(refused));

    // Without the group filter nothing is asked.
    Panel->ByGroupCB->setChecked(false);
    Dialogs_.Clear();
    Dialogs_.QueueAnswer(QMessageBox::Yes);
    Runner.Queue([](QDialog* d) {
        auto* edit = d->findChild<QLineEdit*>(QStringLiteral("PerLastNameDBE"));
        edit->setText(QStringLiteral("Павлов"));
        Q_EMIT edit->textEdited(edit->text());
        d->findChild<QPushButton*>(QStringLiteral("OKBtn"))->click();
        return 0;
    });
    EXPECT_TRUE(Form->NewClient());
    // The reminder is the one text shown. A second would be the offer, which depends on the list
    // being filtered by a group.
    EXPECT_EQ(Dialogs_.ShownTexts().size(), 1);
    // Three are 22, 24 and the client who accepted the offer; the later two stayed out.
    EXPECT_EQ(Members(1).size(), 3);
}

// Kept separate from the other suite: each parameterised class needs an instantiation of its own.
KV_INSTANTIATE_ENGINES(PatGroupsTest);
