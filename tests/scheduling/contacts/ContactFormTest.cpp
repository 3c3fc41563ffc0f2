/*
 * Checks the contact editor, first the rules it relies on and then the window itself. The rules
 * for reminders, periods and attachments are called directly, without a database or a dialog. The
 * window tests queue a handler, open the editor through InsertVisitOfType, OpenVisit or a caller
 * such as the room card, let the handler act inside the modal dialog, and then read what was
 * stored in VISITS. The hand-over in UdiDM, the registered pickers and the stored rows are shared
 * between steps, so tests clear or restore them where they matter.
 */
#include "ContactFixture.h"
#include <QFileInfo>
#include <QScopeGuard>
#include "core/shell/PreData.h"

#include "core/db/Query.h"
#include "core/lib/LibPickers.h"
#include "core/lib/Pickers.h"
#include "core/rtf/RtfCodec.h"
#include "core/ui/RichEditor.h"
#include "scheduling/premises/HieCab.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTableView>
#include <QTemporaryDir>
#include <QTextDocument>
#include <QTextEdit>
#include <QTimeEdit>
#include <QTimer>

namespace {

QDateTime At(int h, int m, int day = 10)
{
    return QDateTime(QDate(2023, 3, day), QTime(h, m));
}

} // namespace

// --- rules without a window --------------------------------------------------------------------

TEST(ContactRules, ReminderEditsAsATable)
{
    // Each case applies one event to a reminder and states the tick, the state and the lead in
    // minutes expected afterwards.
    struct TCase
    {
        const char* Name;
        TReminder Before;
        TReminderEvent Event;
        QVariant Value;
        bool Alarm;
        int State;
        int Minutes;
    };
    const QDateTime start = At(10, 0);
    const TCase cases[] = {
        {"15 minutes tick the reminder",
         {start, 0, false, 0, {}},
         TReminderEvent::MinutesChosen,
         15,
         true,
         3,
         15},
        {"ticking sets state 3",
         {start, 30, false, 20, {}},
         TReminderEvent::AlarmTicked,
         {},
         true,
         3,
         30},
        {"done clears it", {start, 30, true, 3, {}}, TReminderEvent::StateChosen, 2, false, 2, 30},
        {"cancelled clears it",
         {start, 30, true, 3, {}},
         TReminderEvent::StateChosen,
         5,
         false,
         5,
         30},
        {"for information keeps it",
         {start, 30, true, 3, {}},
         TReminderEvent::StateChosen,
         0,
         true,
         0,
         30},
        {"clearing keeps the state",
         {start, 30, true, 3, {}},
         TReminderEvent::AlarmCleared,
         {},
         false,
         3,
         30},
    };
    for (const TCase& c : cases) {
        TReminder r = c.Before;
        ApplyReminder(r, c.Event, c.Value);
        EXPECT_EQ(r.Alarm, c.Alarm) << c.Name;
        EXPECT_EQ(r.State, c.State) << c.Name;
        // The moment is the start less the lead: 10:00 with 15 minutes gives 9:45, with 30 minutes
        // 9:30. Each case begins without a moment, so it has to be worked out even by events that
        // clear the tick.
        EXPECT_EQ(r.Moment, start.addSecs(-60 * c.Minutes)) << c.Name;
    }
    // A moved start takes the reminder with it and keeps the lead: 18:00 less 15 minutes is 17:45.
    TReminder moved{start, 15, true, 3, {}};
    ApplyReminder(moved, TReminderEvent::StartMoved, At(18, 0));
    EXPECT_EQ(moved.Moment, At(17, 45));
}

TEST(ContactRules, PeriodEndsFollowEachOther)
{
    QDateTime s = At(10, 0), f = At(17, 0);
    // The new start, 18:00, lies after the finish, 17:00, so the finish is pushed to 40 minutes
    // past the start, 18:40.
    MoveContactStart(s, f, At(18, 0), 40);
    EXPECT_EQ(f, At(18, 40));
    MoveContactStart(s, f, At(12, 0), 40); // the finish still lies after it
    EXPECT_EQ(f, At(18, 40));
    // The same rule backwards: a finish at 11:00 lies before the start at 12:00, so the start goes
    // back to 40 minutes before it, 10:20.
    MoveContactFinish(s, f, At(11, 0), 40);
    EXPECT_EQ(s, At(10, 20));
}

// Covers both directions: AttachContactFile turns a chosen file into the name to store, and
// ContactAttachmentPath turns a stored name back into a path that may be opened.
TEST(ContactRules, AttachmentPaths)
{
    QTemporaryDir tmp;
    const QString docs = tmp.path() + QStringLiteral("/docs");
    QDir().mkpath(docs + QStringLiteral("/sub"));
    const auto touch = [](const QString& path) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("x");
    };
    touch(docs + QStringLiteral("/sub/a.pdf"));
    touch(tmp.path() + QStringLiteral("/out.pdf"));
    touch(docs + QStringLiteral("/out.pdf")); // the name is taken inside already
    // This file and the ones outside the folder really exist, so when they are refused below it is
    // for their kind or their place and not because they are missing.
    touch(docs + QStringLiteral("/run.sh"));
    touch(tmp.path() + QStringLiteral("/tool.exe"));

    // Chosen inside: the relative name; outside: copied in under a free name.
    EXPECT_EQ(AttachContactFile(docs + QStringLiteral("/sub/a.pdf"), docs).Name,
              QStringLiteral("sub/a.pdf"));
    // The name out.pdf is taken in the folder by another file, so the copy gets the next free name
    // and the file already there is left alone.
    const TAttachment copied = AttachContactFile(tmp.path() + QStringLiteral("/out.pdf"), docs);
    EXPECT_EQ(copied.Name, QStringLiteral("out_1.pdf"));
    EXPECT_TRUE(QFile::exists(docs + QStringLiteral("/out_1.pdf")));
    // An .exe is refused on attaching, which shows as an empty name.
    EXPECT_TRUE(AttachContactFile(tmp.path() + QStringLiteral("/tool.exe"), docs).Name.isEmpty());

    struct TCase
    {
        QString Stored;
        bool Opens;
    };
    // A backslash counts as a separator, so names stored in either style open. A path that climbs
    // out of the folder is refused even when it starts inside it, as in sub/../../out.pdf.
    const TCase cases[] = {
        {QStringLiteral("sub/a.pdf"), true},
        {QStringLiteral("sub\\a.pdf"), true},
        {QStringLiteral("out_1.pdf"), true},
        {QStringLiteral("../out.pdf"), false},
        {QStringLiteral("sub/../../out.pdf"), false},
        {tmp.path() + QStringLiteral("/out.pdf"), false},
        {docs + QStringLiteral("/sub/a.pdf"), false}, // absolute even inside
        {QStringLiteral("C:/docs/a.pdf"), false},
        {QStringLiteral("run.sh"), false},
        {QStringLiteral("missing.pdf"), false},
    };
    for (const TCase& c : cases) {
        const TAttachment a = ContactAttachmentPath(c.Stored, docs);
        // Either the path or the error is filled, never both and never neither.
        EXPECT_EQ(!a.Path.isEmpty(), c.Opens) << c.Stored.toStdString();
        EXPECT_EQ(a.Error.isEmpty(), c.Opens) << c.Stored.toStdString();
    }
}

// --- the editor ----------------------------------------------------------------------------------

using ContactFormTest = TContactTest;

// The sub-types of 119 are offered for each preset tried. A preset outside them, such as 106 or
// 118, is added; 119 itself is not, and 121, which is there already, is not listed twice.
TEST_P(ContactFormTest, TypeListOffersThePresetOtherThanAContact)
{
    const auto names = [this](int preset) {
        QStringList list;
        for (const auto& [no, name] : ContactTypeList(Db(), preset))
            list << QString::number(no);
        return list.join(u',');
    };
    EXPECT_EQ(names(119), QStringLiteral("120,121,122"));
    EXPECT_EQ(names(106), QStringLiteral("106,120,121,122"));
    EXPECT_EQ(names(121), QStringLiteral("120,121,122"));
    EXPECT_EQ(names(118), QStringLiteral("118,120,121,122"));
}

TEST_P(ContactFormTest, NewContactAsksForTheTypeThenStoresTheReminder)
{
    // The hand-over is a shared object that callers fill before opening the editor, so it is
    // emptied first to keep another caller's values out of this test.
    UdiDM()->ClearHandOver();
    UdiDM()->NewOrgNo = 40;
    UdiDM()->NewStart = At(10, 0);
    // The handler runs inside the dialog that InsertVisitOfType opens below. It first presses OK
    // without a type, which must leave the window open with a message, and only then fills the
    // fields in.
    Runner.Queue([this](QDialog* d) {
        TContactForm* f = Form(d);
        EXPECT_EQ(f->TypeCB->currentIndex(), -1); // 119 itself is no choice
        EXPECT_EQ(f->OrgE->text(), QStringLiteral("ООО Ромашка"));
        EXPECT_EQ(f->DocE->text(), QStringLiteral("Петров Петр")); // the user himself
        PressOk(d);
        EXPECT_TRUE(d->isVisible());
        EXPECT_TRUE(Dialogs_.ShownTexts().join(u'|').contains(QStringLiteral("Введите ТИП")));
        f->TypeCB->setCurrentIndex(f->TypeCB->findData(122));
        // Qt emits activated only for a choice made by the user, not for setCurrentIndex, so the
        // signal is sent by hand to set off what the editor does on a choice.
        Q_EMIT f->TypeCB->activated(f->TypeCB->currentIndex());
        EXPECT_EQ(f->windowTitle(), QStringLiteral("Дело"));
        f->MinutesCB->setCurrentIndex(f->MinutesCB->findData(15));
        Q_EMIT f->MinutesCB->activated(f->MinutesCB->currentIndex());
        // Choosing a lead time is enough to tick the reminder, as in the rule tested without a
        // window.
        EXPECT_TRUE(f->AlarmCB->isChecked());
        f->SourceE->setPlainText(QStringLiteral("Позвонить поставщику"));
        f->TextE->setHtml(QStringLiteral("<p><b>Договор</b> № 5</p>"));
        PressOk(d);
        return 0;
    });
    double key = 0;
    ASSERT_TRUE(InsertVisitOfType(119, nullptr, &key));
    EXPECT_EQ(Number("select VIS_VTY_NO from VISITS"), 122);
    // The start handed over was 10:00 and the lead is 15 minutes, hence 9:45. State 3 comes from
    // the reminder too: the handler never chose it.
    EXPECT_EQ(TimeOf("select VIS_DATE_RE from VISITS"), At(9, 45));
    EXPECT_EQ(Number("select VIS_ALARM from VISITS"), 1);
    EXPECT_EQ(Number("select VIS_STA_NO from VISITS"), 3);
    EXPECT_EQ(Number("select VIS_AUT_NO from VISITS"), 20);
    EXPECT_EQ(Number("select VIS_ORG_NO from VISITS"), 40);

    // The document comes back from its RTF as it was written.
    TQuery q(Db());
    q.SetSql(QStringLiteral("select VIS_TEXT from VISITS"));
    q.Open();
    const QByteArray rtf = q.Fields(0).AsBytes();
    EXPECT_TRUE(LooksLikeRtf(rtf));
    // The contact is opened a second time to see the document pass from RTF back into the editor.
    // It is left by Cancel, so OpenVisit returns false below.
    Runner.Queue([](QDialog* d) {
        TContactForm* f = Form(d);
        EXPECT_TRUE(f->TextE->toPlainText().contains(QStringLiteral("Договор № 5")));
        EXPECT_TRUE(f->TextE->document()->toHtml().contains(QStringLiteral("font-weight")));
        EXPECT_EQ(f->windowTitle(), QStringLiteral("Дело"));
        PressCancel(d);
        return 0;
    });
    EXPECT_FALSE(OpenVisit(key));
}

// The room card's "Добавить новое событие" after another caller's event: the editor opens with
// the card's room and nothing of the earlier hand-over, and the event lists under the room.
TEST_P(ContactFormTest, RoomCardEventAfterAnotherCallersHandOver)
{
    // The room card reads these tables, which the contact fixture does not create.
    ASSERT_NO_FATAL_FAILURE(
        CreateTables({"DIVCAB", "NOTES", "ORDSTF", "STUFF", "STFLIS", "STFLISTS"}));
    // A second room with its own code is needed: the first caller hands over room 30, shown as
    // 101, and the card is for room 31, shown as 102, so a leftover room would be seen at once.
    Exec("insert into CABINETS (CAB_NO, CAB_CODE, CAB_NAME, CAB_LEVEL, CAB_CAB_NO, CAB_TYPE) "
         "values (31, '102', 'Номер у окна', 1, -1, 3)");
    // An earlier caller (the accommodation grid's "Ресторан") hands over a client, a room and times.
    UdiDM()->ClearHandOver();
    UdiDM()->NewPerNo = 11;
    UdiDM()->NewCabNo = 30;
    UdiDM()->NewStart = At(8, 0);
    UdiDM()->NewFinish = At(8, 30);
    Runner.Queue([](QDialog* d) {
        EXPECT_EQ(Form(d)->CabE->text(), QStringLiteral("101"));
        PressOk(d);
        return 0;
    });
    // The first caller's editor is completed with OK, after which the client and the room handed
    // over must be back at 0.
    ASSERT_TRUE(InsertVisitOfType(VisType::Food));
    EXPECT_EQ(UdiDM()->NewPerNo, 0) << "cleared after use";
    EXPECT_EQ(UdiDM()->NewCabNo, 0);

    // Leftovers of a caller that set a hand-over and never used it: the card sets its own whole.
    UdiDM()->NewPerNo = 11;
    UdiDM()->NewStart = At(8, 0);
    double shownKey = 0;
    Runner.Queue([&](QDialog* d) {
        auto* card = qobject_cast<THieCabForm*>(d);
        // With the period filter off, the new event cannot be missing from the card's list merely
        // because of its date.
        card->VioPeriodCB->setChecked(false);
        // Queued from within the card's own handler and before the click, since the click opens
        // the editor on top of the card and comes back only when that is closed.
        Runner.Queue([](QDialog* e) {
            TContactForm* f = Form(e);
            EXPECT_EQ(f->CabE->text(), QStringLiteral("102"));
            EXPECT_TRUE(f->PatE->text().isEmpty());
            f->TypeCB->setCurrentIndex(f->TypeCB->findData(122));
            Q_EMIT f->TypeCB->activated(f->TypeCB->currentIndex());
            PressOk(e);
            return 0;
        });
        card->VioInsBtn->click();
        // The earlier caller's event is stored in the same table, so the highest key picks out the
        // one just added.
        shownKey = Number("select max(VIS_NO) from VISITS");
        EXPECT_TRUE(card->TabVio().Locate(QStringLiteral("VIS_NO"), shownKey));
        return int(QDialog::Rejected);
    });
    UpdateRoom(31);
    EXPECT_EQ(Number("select VIS_CAB_NO from VISITS where VIS_NO = :N", {{"N", shownKey}}), 31);
    // The coalesce lets a missing client pass whether it is stored as null or as 0.
    EXPECT_EQ(Number("select coalesce(VIS_PAT_NO, 0) from VISITS where VIS_NO = :N",
                     {{"N", shownKey}}),
              0);
    // The leftover start was 8:00; the fixture's clock says 9:00, which is what a start set afresh
    // gives.
    EXPECT_EQ(TimeOf("select VIS_DATE_PS from VISITS where VIS_NO = (select max(VIS_NO) from "
                     "VISITS)"),
              At(9, 0)); // now, not the leftover 8:00
}

TEST_P(ContactFormTest, TheEditorPausesTheRefreshOfTheRegisterAndTheGrids)
{
    QTimer running;
    // Only isActive is looked at, so the interval need not run out during the test.
    running.setInterval(5000);
    running.start();
    RegisterVisitRefreshTimer(&running);
    Runner.Queue([&](QDialog* d) {
        EXPECT_FALSE(running.isActive());
        PressCancel(d);
        return 0;
    });
    // The timer must be stopped while the dialog is open and run again once the call returns, even
    // though the editor was cancelled.
    InsertVisitOfType(VisType::Food);
    EXPECT_TRUE(running.isActive());
}

TEST_P(ContactFormTest, DoneClearsTheReminderAndTheStartMovesTheFinish)
{
    const double key = AddContact(121, At(10, 0), 3);
    // The row gets a ticked reminder 15 minutes ahead before the editor opens, so that there is
    // something for the state to clear.
    Exec("update VISITS set VIS_ALARM = 1, VIS_MINU_RE = 15 where VIS_NO = :No", {{"No", key}});
    Runner.Queue([](QDialog* d) {
        TContactForm* f = Form(d);
        EXPECT_TRUE(f->AlarmCB->isChecked());
        f->StartTimeE->setTime(QTime(18, 0)); // the finish was 11:00
        // The new start lies past the finish at 11:00, so the finish is set 40 minutes after it,
        // at 18:40.
        EXPECT_EQ(f->FinishTimeE->time(), QTime(18, 40));
        f->StateCB->setCurrentIndex(f->StateCB->findData(2));
        Q_EMIT f->StateCB->activated(f->StateCB->currentIndex());
        EXPECT_FALSE(f->AlarmCB->isChecked());
        PressOk(d);
        return 0;
    });
    ASSERT_TRUE(OpenVisit(key));
    EXPECT_EQ(Number("select VIS_ALARM from VISITS"), 0);
    EXPECT_EQ(Number("select VIS_STA_NO from VISITS"), 2);
    EXPECT_EQ(TimeOf("select VIS_DATE_PF from VISITS"), At(18, 40));
    // The moment still follows the start, 18:00 less 15 minutes, although the reminder itself was
    // cleared.
    EXPECT_EQ(TimeOf("select VIS_DATE_RE from VISITS"), At(17, 45));
}

// The performer's field is narrower than a long name: it shows the name's beginning, and the whole
// name as its tip.
TEST_P(ContactFormTest, ALongPerformersNameShowsFromItsBeginning)
{
    const QString name = QStringLiteral("Константинопольская-Задунайская Александра Владимировна");
    Exec("update PERSONS set PER_FULL_NAME = :Name where PER_NO = 20", {{"Name", name}});
    const double key = AddContact(118, At(10, 0));
    Runner.Queue([&](QDialog* d) {
        TContactForm* f = Form(d);
        EXPECT_EQ(f->DocE->text(), name);
        // A QLineEdit scrolls to its cursor, and setting a text leaves the cursor at the end. Only
        // with the cursor back at 0 does a name too long for the field show from its first letter.
        EXPECT_EQ(f->DocE->cursorPosition(), 0);
        EXPECT_EQ(f->DocE->toolTip(), name);
        PressCancel(d);
        return 0;
    });
    OpenVisit(key);
}

// A stored contact of the hidden payment method 121, changed by a user without right 100000: the
// method shows and stays; so does a state the editor does not offer (set by the state procedure).
TEST_P(ContactFormTest, HiddenMethodAndAStateNotOfferedStayAsStored)
{
    Exec("insert into PAYMETHODS (PMT_NO, PMT_CODE, PMT_NAME) values (121, 'С', 'Особая')");
    const double key = AddContact(121, At(10, 0), 20, QStringLiteral("Было"));
    Exec("update VISITS set VIS_PMT_NO = 121 where VIS_NO = :No", {{"No", key}});
    Runner.Queue([](QDialog* d) {
        TContactForm* f = Form(d);
        EXPECT_EQ(f->PmtCB->currentText(), QStringLiteral("Особая"));
        // The edit gives the editor something to store. The point is that the method and the
        // state, which the user did not touch, are written back unchanged and not replaced by an
        // offered value.
        f->SourceE->setPlainText(QStringLiteral("Стало"));
        PressOk(d);
        return 0;
    });
    ASSERT_TRUE(OpenVisit(key));
    EXPECT_EQ(Str("select VIS_SOURCE from VISITS"), QStringLiteral("Стало"));
    EXPECT_EQ(Number("select VIS_PMT_NO from VISITS"), 121);
    EXPECT_EQ(Number("select VIS_STA_NO from VISITS"), 20);
}

TEST_P(ContactFormTest, ReadOnlyRightKeepsTheRowAndACancelledPickerChangesNothing)
{
    const double key = AddContact(121, At(10, 0), 0, QStringLiteral("Было"));
    GrantRights({100030});
    Runner.Queue([](QDialog* d) {
        TContactForm* f = Form(d);
        EXPECT_FALSE(f->OKBtn->isEnabled());
        f->SourceE->setPlainText(QStringLiteral("Стало"));
        // Calls the handler directly, past the disabled button, so the row must be kept by the
        // handler itself and not only by the button's look.
        f->OKBtnClick();
        return 0;
    });
    EXPECT_FALSE(OpenVisit(key));
    EXPECT_EQ(Count("select count(*) from VISITS where VIS_SOURCE = 'Было'"), 1);

    // The rights are set back before the second half, where OK has to work again.
    GrantRights({});
    // The registered picker answers each request with a cancel. Pressing the button must then
    // leave the client as it was and must not mark the form as changed.
    RegisterPicker(TPickerKind::Pat, [] {
        struct TCancel : IPicker
        {
            bool Execute(const TPickRequest&, TPickResult&) override { return false; }
        };
        return std::make_unique<TCancel>();
    });
    Runner.Queue([](QDialog* d) {
        TContactForm* f = Form(d);
        f->PatBtn->click();
        EXPECT_EQ(f->PatE->text(), QStringLiteral("Иванов Иван Ильич"));
        EXPECT_FALSE(f->Changed());
        PressOk(d);
        return 0;
    });
    EXPECT_FALSE(OpenVisit(key)); // nothing changed, nothing stored
    EXPECT_EQ(Number("select VIS_PAT_NO from VISITS"), 11);
    // The registration outlives the test, so the cancelling picker is taken out again.
    RegisterPicker(TPickerKind::Pat, {});
}

// --- the reminder timer ------------------------------------------------------------------------

TEST_P(ContactFormTest, TimerOpensDueRowsInTurnUntilDone)
{
    GrantRights({});
    const double first = AddContact(121, At(9, 10), 3);
    const double second = AddContact(122, At(9, 20), 20);
    const double later = AddContact(122, At(12, 0), 3);
    const double other = AddContact(122, At(9, 0), 3, {}, 11); // another performer's
    // Each reminder is set 15 minutes before its start: 8:55, 9:05, 11:45 and 8:45. At 9:10 the
    // first two are due, the third is not, and the fourth is due but is not the user's.
    for (double k : {first, second, later, other})
        Exec("update VISITS set VIS_ALARM = 1, VIS_MINU_RE = 15, VIS_DATE_RE = :Re where "
             "VIS_NO = :No",
             {{"Re", TimeOf(QStringLiteral("select VIS_DATE_PS from VISITS where VIS_NO = %1")
                                .arg(k)
                                .toUtf8()
                                .constData())
                         .addSecs(-15 * 60)},
              {"No", k}});
    QDateTime now = At(9, 10);
    // The clock reads the variable by reference, so assigning to now later on moves the time for
    // the timers as well.
    TMainTimers timers(Db(), {[&now] { return now; }, {}, {}, {}});
    timers.SetAlarm(true);

    QList<double> opened;
    // Makes a handler that notes the key of the opened contact and then either cancels or sets
    // state 2. Setting the state clears the tick, which is what stops the contact from coming
    // back.
    const auto record = [&opened](bool done) {
        return [&opened, done](QDialog* d) {
            TContactForm* f = Form(d);
            opened << f->IdE->text().toDouble();
            if (!done) {
                PressCancel(d);
                return 0;
            }
            f->PlaceToE->setPlainText(QStringLiteral("Сделано"));
            f->StateCB->setCurrentIndex(f->StateCB->findData(2));
            Q_EMIT f->StateCB->activated(f->StateCB->currentIndex());
            PressOk(d);
            return 0;
        };
    };
    Runner.Queue(record(false)); // the first is put off
    Runner.Queue(record(true));  // the second is done
    // A single tick opens both due contacts one after the other, which uses up both queued
    // handlers.
    timers.ReminderTick();
    EXPECT_EQ(opened, (QList<double>{first, second}));

    Runner.Queue(record(true));
    // One minute later the cancelled contact is still ticked and due, so it is shown again; the
    // finished one is not.
    now = At(9, 11);
    timers.ReminderTick(); // only the first comes back
    EXPECT_EQ(opened, (QList<double>{first, second, first}));

    // No handler is queued for this tick, and the number of opened contacts must stay at 3.
    timers.ReminderTick(); // nothing due any more
    EXPECT_EQ(opened.size(), 3);
    EXPECT_EQ(Count("select count(*) from VISITS where VIS_STA_NO = 2 and VIS_ALARM = 0"), 2);
    timers.StopAll();
}

TEST_P(ContactFormTest, TemplateFillTakesTheChosenValuesDocumentWithTheEditorsTableCommands)
{
    const double key = AddContact(121, At(10, 0), 3);
    TScriptedPickers pickers;
    // The answers are used in the order they are queued: the first filling is cancelled and the
    // second one gets the document below.
    pickers.QueueCancel();
    QTextDocument value;
    value.setPlainText(QStringLiteral("Акт сверки на дату"));
    // The short text lacks the words "на дату", so finding them in the body shows that the long
    // document was taken and not the caption.
    pickers.QueueOk({{QStringLiteral("PRV_VALLONG"), DocumentToRtf(&value)},
                     {QStringLiteral("TEXT"), QStringLiteral("Акт сверки")}});
    Runner.Queue([](QDialog* d) {
        TContactForm* f = Form(d);
        // The shared editor brings its table operations; the filling heads its popup menu.
        EXPECT_NE(f->TextRE->Command(QStringLiteral("TableRowAboveItem")), nullptr);
        QAction* fill =
            f->TextRE->PopupMenu()->findChild<QAction*>(QStringLiteral("FillTemplateItem"));
        // The handler returns a value, so a gtest ASSERT cannot be used in it. The failure is
        // added by hand and the dialog is cancelled, which avoids using a null action.
        if (!fill) {
            ADD_FAILURE() << "no FillTemplateItem";
            PressCancel(d);
            return 0;
        }
        EXPECT_EQ(f->TextRE->PopupMenu()->actions().value(0), fill);
        f->TextE->setPlainText(QStringLiteral("Черновик"));
        fill->trigger(); // cancelled: the body stays
        EXPECT_EQ(f->TextE->toPlainText(), QStringLiteral("Черновик"));
        fill->trigger();
        EXPECT_TRUE(f->TextE->toPlainText().contains(QStringLiteral("Акт сверки на дату")));
        PressOk(d);
        return 0;
    });
    ASSERT_TRUE(OpenVisit(key));
    // Both fillings must have asked for a picker, the cancelled one included.
    ASSERT_EQ(pickers.Requests().size(), 2);
    EXPECT_EQ(pickers.Requests()[1].Picker, TLibPicker::Pas);
    TQuery q(Db());
    q.SetSql(QStringLiteral("select VIS_TEXT from VISITS where VIS_NO = :No"));
    q.SetParam(QStringLiteral("No"), key);
    q.Open();
    QTextDocument stored;
    // The stored body is decoded into a separate document, so the check rests on the database and
    // not on what the window still holds.
    BlobToRichText(q.Fields(0).AsBytes(), &stored);
    EXPECT_TRUE(stored.toPlainText().contains(QStringLiteral("Акт сверки на дату")));
}

// "Заполнить по шаблону..." posts a new contact inside the caller's transaction; a child editor's
// OK afterwards (a client or organisation made from the pickers; here that commit alone) stores
// it. Cancelling still takes the row back, and OK stores it once.
TEST_P(ContactFormTest, CancelAfterAChildsCommitStillTakesThePostedContactBack)
{
    // The steps are the same for both endings up to the last button, so a difference in the result
    // comes from that button alone.
    for (const bool ok : {false, true}) {
        SCOPED_TRACE(ok ? "OK" : "Cancel");
        Exec("delete from VISITS");
        UdiDM()->ClearHandOver();
        UdiDM()->NewStart = At(10, 0);
        TScriptedPickers pickers;
        pickers.QueueCancel(); // the template picker: the row is posted before it
        double posted = 0;
        Runner.Queue([&](QDialog* d) {
            TContactForm* f = Form(d);
            f->SourceE->setPlainText(QStringLiteral("Согласовать акт"));
            f->TemplateBtn->click();
            // The key is noted while the window is open, and a value other than 0 later shows that
            // the row had been given its key by then.
            posted = f->IdE->text().toDouble();
            EXPECT_EQ(Count("select count(*) from VISITS"), 1);
            // After this commit a rollback can no longer undo the insert, so a cancelled window
            // has to delete the row itself.
            Db()->CommitAndContinue(); // a child editor's OK
            (ok ? PressOk : PressCancel)(d);
            return 0;
        });
        double key = 0;
        EXPECT_EQ(InsertVisitOfType(122, nullptr, &key), ok);
        EXPECT_TRUE(pickers.AllUsed());
        // Neither ending may leave a transaction open for the caller.
        EXPECT_FALSE(Db()->InTransaction());
        EXPECT_NE(posted, 0);
        EXPECT_EQ(Count("select count(*) from VISITS"), ok ? 1 : 0);
        if (ok) {
            EXPECT_EQ(Count("select count(*) from VISITS where VIS_SOURCE = 'Согласовать акт'"), 1);
        }
    }
}

// An attachment chosen from outside the documents folder is copied in when the contact is
// stored: Cancel (also after a child's commit) leaves no copy, OK stores the copy's name.
TEST_P(ContactFormTest, AnAttachmentFromOutsideIsCopiedInOnlyWhenTheContactIsStored)
{
    QTemporaryDir tmp;
    const QString docs = tmp.path() + QStringLiteral("/docs");
    ASSERT_TRUE(QDir().mkpath(docs));
    const QString outside = tmp.path() + QStringLiteral("/акт.pdf");
    {
        // The inner block closes the file before it is attached, so its content is on disk by
        // then.
        QFile f(outside);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("pdf");
    }
    ASSERT_NO_FATAL_FAILURE(CreateTables({"PREFERENCES"}));
    TPreDM pre(Db());
    pre.DocsDir = docs + u'/';
    SetPreDM(&pre);
    // The guard clears the global pointer even when an ASSERT leaves the test early. It is
    // declared after the object it points to, so it runs before that object is destroyed.
    const auto restore = qScopeGuard([] { SetPreDM(nullptr); });
    // Pairs each ending with and without a commit in between, as the commit changes how a
    // cancelled contact has to be taken back.
    for (const auto& [ok, childCommit] :
         {std::pair{false, false}, {false, true}, {true, false}, {true, true}}) {
        SCOPED_TRACE(std::string(ok ? "OK" : "Cancel") + (childCommit ? " after a commit" : ""));
        Exec("delete from VISITS");
        UdiDM()->ClearHandOver();
        UdiDM()->NewStart = At(10, 0);
        // Answers the file dialog that the button opens, so it has to be queued before the click.
        Dialogs_.QueueFileName(outside);
        Runner.Queue([&](QDialog* d) {
            TContactForm* f = Form(d);
            f->SourceE->setPlainText(QStringLiteral("Акт"));
            f->FileBtn->click();
            // Until the contact is stored the field holds the full path of the chosen file; the
            // short name comes only with the copy.
            EXPECT_EQ(f->FileE->text(), QFileInfo(outside).canonicalFilePath());
            EXPECT_TRUE(QDir(docs).isEmpty()) << "nothing is copied before the store";
            if (childCommit)
                Db()->CommitAndContinue();
            (ok ? PressOk : PressCancel)(d);
            return 0;
        });
        double key = 0;
        EXPECT_EQ(InsertVisitOfType(122, nullptr, &key), ok);
        const QStringList copies = QDir(docs).entryList(QDir::Files);
        if (ok) {
            ASSERT_EQ(copies.size(), 1);
            // The stored name is compared with the file really found in the folder, so the test
            // does not lay down how the copy is named.
            EXPECT_EQ(SelectStr(QStringLiteral("select VIS_FILENAME from VISITS")), copies.first());
            // The copy is removed so that the next round again starts from an empty folder, which
            // the check inside the handler relies on.
            QFile::remove(docs + u'/' + copies.first());
        } else {
            EXPECT_TRUE(copies.isEmpty()) << copies.join(u' ').toStdString();
        }
        // The file is copied and not moved, so the original must be there after each ending.
        EXPECT_TRUE(QFile::exists(outside));
    }
}

// Runs the editor's tests once per engine; the ContactRules tests need no database and run once.
KV_INSTANTIATE_ENGINES(ContactFormTest);
