/*
 * Checks the visits module in two layers: rule functions called with plain values, then the data
 * module on a real database through the TVisTest fixture. Most database tests follow one path:
 * grant rights, register a fake editor under the name TVisForm, queue a script that plays the
 * user, call the module, then read VISITS and LOG with plain SQL. The script must be queued before
 * the call that shows the dialog, because it runs inside that call. The fixture resets rights,
 * profile and main state, but not the editor registry, so a test that registers an editor also
 * takes it off again at its end.
 */
#include "VisFixture.h"

#include "core/db/Database.h"
#include "core/lib/Messages.h"
#include "core/shell/MainTimers.h"
#include "core/shell/ModuleNames.h"
#include "schema/ProgramIndexes.h"

namespace {

// Day 10 is the default, so At(9, 40) is 10.01.2023 09:40, the very text that the log test looks
// for.
const QDateTime At(int h, int m, int day = 10)
{
    return QDateTime(QDate(2023, 1, day), QTime(h, m));
}

} // namespace

// --- rules without a database -------------------------------------------------------------------

TEST(VisRules, CodeColumnsNameOnlyTheirListedValues)
{
    struct TCase
    {
        TVisList List;
        TVisCode Code;
        int Value;
        int Message;
    };
    // The same value means different things by list and column: Obr 10 is message 1802 in the
    // register but 1811 in the client list. A Message of 0 expects no text at all, as for the
    // unlisted Obr 25.
    const TCase cases[] = {
        {TVisList::Register, TVisCode::Obr, 10, 1802},
        {TVisList::Register, TVisCode::Obr, 20, 1804},
        {TVisList::Register, TVisCode::Obr, 25, 0},
        {TVisList::Register, TVisCode::Zap, 10, 1805},
        {TVisList::Register, TVisCode::Zap, 0, 0},
        {TVisList::Register, TVisCode::Kon, 15, 1807},
        {TVisList::Register, TVisCode::Ord, 5, 1809},
        {TVisList::Register, TVisCode::Ord, 10, 1810},
        {TVisList::Client, TVisCode::Obr, 10, 1811},
        {TVisList::Client, TVisCode::Zap, 10, 1814},
        {TVisList::Client, TVisCode::Kon, 20, 1817},
        {TVisList::Client, TVisCode::Ord, 10, 1819},
    };
    // All cases share this one assertion, so the value is added to the failure text to help find
    // the row.
    for (const TCase& c : cases)
        EXPECT_EQ(VisCodeMessage(c.List, c.Code, c.Value), c.Message) << c.Value;
    EXPECT_EQ(VisCodeText(TVisList::Register, TVisCode::Obr, QVariant()), QString());
}

TEST(VisRules, CheckMarksDeltasAndDates)
{
    EXPECT_EQ(VisCheckMark(1), QStringLiteral("✔"));
    EXPECT_EQ(VisCheckMark(0), QString());
    EXPECT_EQ(VisCheckMark(QVariant()), QString());
    // From 09:40 to 11:00 is 80 minutes, shown as 01:20. With one end missing the text stays
    // empty.
    EXPECT_EQ(VisDeltaText(At(9, 40), At(11, 0)), QStringLiteral("01:20"));
    EXPECT_EQ(VisDeltaText(QDateTime(), At(11, 0)), QString());
    // A stay shows its actual start, else the planned, else the request start.
    const QDateTime plan = At(9, 0), fact = At(12, 0), request = At(8, 0, 1);
    // Type 100 keeps its planned time although an actual one is given; only the calls with type
    // 105 go through the fallback order.
    EXPECT_EQ(VisListDate(100, plan, fact, request), plan);
    EXPECT_EQ(VisListDate(105, plan, fact, request), fact);
    EXPECT_EQ(VisListDate(105, plan, QDateTime(), request), plan);
    EXPECT_EQ(VisListDate(105, QDateTime(), QDateTime(), request), request);
}

TEST(VisRules, GridTargetByProfile)
{
    EXPECT_EQ(GridVisTarget(QStringLiteral("KARVDENT")).VtyNo, 100);
    EXPECT_EQ(GridVisTarget(QStringLiteral("KARVELIN")).Kind, TGridVisTarget::Visit);
    EXPECT_EQ(GridVisTarget(QStringLiteral("KARVFOOD")).VtyNo, 106);
    EXPECT_EQ(GridVisTarget(QStringLiteral("KARVWARE")).Kind, TGridVisTarget::Contact);
    EXPECT_EQ(GridVisTarget(QStringLiteral("KARVSALE")).VtyNo, 119);
    // An empty profile code and an unknown one are different cases: the first leads to a question,
    // the second to no action.
    EXPECT_EQ(GridVisTarget(QString()).Kind, TGridVisTarget::AskProfile);
    EXPECT_EQ(GridVisTarget(QStringLiteral("OTHER")).Kind, TGridVisTarget::Nothing);
}

// The lambda puts the end date the given number of days after 10.01.2023. With 0, 3 or 5 days left
// the text counts the days, with 6 it is empty, and with -1 it names the past date, 09.01.2023.
TEST(VisRules, ServiceEndWarningAtThreeFiveSixDaysAndPast)
{
    const QDate today(2023, 1, 10);
    const auto warn = [&](int days) {
        return ServiceEndWarning(today.addDays(days), today, QStringLiteral("E "),
                                 QStringLiteral("L "), QStringLiteral(" d"));
    };
    EXPECT_EQ(warn(3), QStringLiteral("L 3 d"));
    EXPECT_EQ(warn(5), QStringLiteral("L 5 d"));
    EXPECT_EQ(warn(0), QStringLiteral("L 0 d"));
    EXPECT_EQ(warn(6), QString());
    EXPECT_EQ(warn(-1), QStringLiteral("E 09.01.2023"));
    // An unset end date gives no warning, so it is not mistaken for a date in the past.
    EXPECT_EQ(ServiceEndWarning(QDate(), today, {}, {}, {}), QString());
}

// --- the data module on both engines ------------------------------------------------------------

class VisDataTest : public TVisTest
{
};

TEST_P(VisDataTest, TheSchemasIndexesServeTheDayRange)
{
    EXPECT_TRUE(AddProgramIndexes(*Db()).isEmpty());
    // With the connection's cache emptied, the second run cannot lean on anything kept there by
    // the first.
    Db()->Cache().clear();
    EXPECT_TRUE(AddProgramIndexes(*Db()).isEmpty()); // already there: nothing fails
    if (Db()->Engine() != TEngine::SQLite)
        return; // PostgreSQL chooses by its statistics
    // The busy checks of a specialist and a room (their statement): the visits that end after
    // the new one's start are read from the index, not the specialist's or the room's whole
    // history before it.
    for (const char* column : {"VIS_DOC_NO", "VIS_CAB_NO"}) {
        // The three alternatives are same start, same finish, or a real overlap. For a visit that
        // does not end before it starts, each of them already implies VIS_DATE_PF >= :Sta, so the
        // extra condition drops no match; it gives the planner one plain range on the end date
        // outside the "or".
        const QString sql =
            QStringLiteral("explain query plan select VIS_NO from VISITS where ((VIS_DATE_PS = "
                           ":Sta) or (VIS_DATE_PF = :Fin) or ((VIS_DATE_PS < :Fin) and "
                           "(VIS_DATE_PF > :Sta))) and (VIS_DATE_PF >= :Sta) and (%1 = :Restrict)")
                .arg(QLatin1String(column));
        const QString plan =
            StatementColumn(Db(), sql,
                            {{QStringLiteral("Sta"), QDateTime(QDate(2026, 6, 1), QTime(10, 0))},
                             {QStringLiteral("Fin"), QDateTime(QDate(2026, 6, 1), QTime(11, 0))},
                             {QStringLiteral("Restrict"), 20}},
                            QStringLiteral("detail"))
                .join(u'\n');
        // SQLite names the index constraints in the detail text and writes >= as ">?" there, so
        // this matches the :Sta bound on the end date.
        EXPECT_TRUE(plan.contains(QStringLiteral("VIS_DATE_PF>?"))) << plan.toStdString();
        EXPECT_FALSE(plan.contains(QStringLiteral("VIS_DATE_PS<?"))) << plan.toStdString();
    }
}

TEST_P(VisDataTest, InsertLogsFromTheNewRowNeverFromAnEarlierDialog)
{
    GrantRights({105010});
    RegisterVisitEditor(QStringLiteral("TVisForm"), EditorOf<TFakeVisEditor>());
    // Plants a text as if an earlier dialog had left it; the log note must come from the stored
    // row instead.
    Vis->LogNewText = QStringLiteral("STALE TEXT");
    Runner.Queue(FillAndOk({{"VIS_PAT_NO", 11},
                            {"VIS_DOC_NO", 20},
                            {"VIS_ORD_NO", 0},
                            {"VIS_DATE_PS", At(9, 40)},
                            {"VIS_DATE_PF", At(11, 0)}}));
    double key = 0;
    ASSERT_TRUE(InsertVisitOfType(100, nullptr, &key));
    // The key handed back must be the number of the stored row; the log row is checked against the
    // same key below.
    EXPECT_EQ(
        Count("select count(*) from VISITS where VIS_NO = :K and VIS_PAT_NO = 11", {{"K", key}}),
        1);
    // This one is fatal because the reads below take the log row without a condition and need
    // exactly one.
    ASSERT_EQ(LogRows("I"), 1);
    const QString note = Str("select LOG_NOTE from LOG");
    EXPECT_FALSE(note.contains(QStringLiteral("STALE")));
    EXPECT_TRUE(note.contains(QStringLiteral("10.01.2023 09:40"))) << note.toStdString();
    EXPECT_EQ(Number("select LOG_PAT_NO from LOG"), 11);
    EXPECT_EQ(Number("select LOG_TAB_NO from LOG"), key);
    RegisterVisitEditor(QStringLiteral("TVisForm"), {});
}

TEST_P(VisDataTest, CancelStoresNothingButKeepsTheCloseWrites)
{
    GrantRights({105010, 105011});
    // This older call is the target of both queued writes, so their effect can be seen although
    // the new visit is never stored.
    const double entry = AddVisit(104, 11, At(9, 0), At(9, 0));
    RegisterVisitEditor(QStringLiteral("TVisForm"), EditorOf<TFakeVisEditor>());
    Runner.Queue([entry](QDialog* d) {
        // Two queues with different fates: a close write runs even when the dialog is cancelled, a
        // store write only goes with a stored record. After Cancel VIS_KON is therefore 1 while
        // VIS_ZAP stays unset.
        VissDM()->QueueCloseWrite(
            QStringLiteral("update VISITS set VIS_KON = 1 where VIS_NO = :No"),
            {{QStringLiteral("No"), entry}});
        VissDM()->QueueStoreWrite(
            QStringLiteral("update VISITS set VIS_ZAP = 1 where VIS_NO = :No"),
            {{QStringLiteral("No"), entry}});
        static_cast<TEditorForm*>(d)->SetChanged(false);
        PressCancelOf(d);
        return 2;
    });
    EXPECT_FALSE(InsertVisitOfType(100));
    EXPECT_EQ(Count("select count(*) from VISITS"), 1);
    EXPECT_EQ(Number("select VIS_KON from VISITS where VIS_NO = :No", {{"No", entry}}), 1);
    EXPECT_EQ(Count("select count(*) from VISITS where VIS_ZAP = 1"), 0);
    // Both log rights are granted, so the empty log is due to Cancel and not to a missing right.
    EXPECT_EQ(Count("select count(*) from LOG"), 0);
    EXPECT_FALSE(Db()->InTransaction());
    RegisterVisitEditor(QStringLiteral("TVisForm"), {});
}

// An unchanged OK stores nothing; its "U" row is written when the editor says that OK was
// pressed (the visit dialogs do), in a transaction of its own. Cancel logs nothing.
TEST_P(VisDataTest, AnUnchangedOkLogsTheUpdateWithoutStoringIt)
{
    GrantRights({105011});
    const double key = AddVisit(100, 11, At(9, 0), At(9, 40));
    RegisterVisitEditor(QStringLiteral("TVisForm"), EditorOf<TFakeVisEditor>());
    Runner.Queue([](QDialog* d) {
        // The mark has to be set before OK is pressed. The empty field map then leaves the record
        // unchanged, so OpenVisit returns false while the "U" row is still written.
        VissDM()->MarkUnchangedOk();
        return FillAndOk({})(d);
    });
    EXPECT_FALSE(OpenVisit(key));
    EXPECT_EQ(LogRows("U"), 1);
    EXPECT_FALSE(Db()->InTransaction());
    Runner.Queue([](QDialog* d) {
        PressCancelOf(d);
        return 0;
    });
    EXPECT_FALSE(OpenVisit(key));
    EXPECT_EQ(LogRows("U"), 1);
    // A real change is stored and logged without the mark, which takes the count from 1 to 2.
    Runner.Queue(FillAndOk({{"VIS_NOTES", QStringLiteral("перенос")}}));
    EXPECT_TRUE(OpenVisit(key));
    EXPECT_EQ(LogRows("U"), 2);
    RegisterVisitEditor(QStringLiteral("TVisForm"), {});
}

TEST_P(VisDataTest, DeleteLogsOnlyWhatWasDeletedAndOnlyBySwitch)
{
    const double a = AddVisit(100, 11, At(9, 0), At(9, 40));
    const double b = AddVisit(100, 11, At(10, 0), At(10, 40));
    // Without the switch: the row goes, no log row.
    EXPECT_TRUE(Vis->DeleteVisit(a));
    EXPECT_EQ(Count("select count(*) from LOG"), 0);
    GrantRights({105012});
    // The row went in the first call, so the log right alone must not produce an entry.
    EXPECT_FALSE(Vis->DeleteVisit(a)); // nothing left to delete: no "D" row either
    EXPECT_EQ(LogRows("D"), 0);
    // DelGridVis takes its visit from GridVisNo and asks first, so both the number and the answer
    // must be in place before the call.
    Vis->GridVisNo = b;
    Dialogs_.QueueAnswer(QMessageBox::Yes);
    EXPECT_TRUE(Vis->DelGridVis());
    EXPECT_EQ(LogRows("D"), 1);
    // The visit itself is gone by now; the log row has to carry the client and the specialist on
    // its own.
    EXPECT_EQ(Number("select LOG_PAT_NO from LOG"), 11);
    EXPECT_EQ(Number("select LOG_DOC_NO from LOG"), 20);
    EXPECT_EQ(Count("select count(*) from VISITS"), 0);
}

TEST_P(VisDataTest, ReadOnlyRightRefusesAppointmentAndCallWrites)
{
    GrantRights({VisReadOnlyRight});
    const double call = AddVisit(104, 11, At(9, 0), At(9, 0));
    const double other = AddVisit(119, 11, At(9, 0), At(9, 0));
    // With an editor registered, the refused insert comes from the right and not from a missing
    // editor; the runner's count of 0 shows that no dialog was opened.
    RegisterVisitEditor(QStringLiteral("TVisForm"), EditorOf<TFakeVisEditor>());
    EXPECT_FALSE(InsertVisitOfType(100));
    EXPECT_EQ(Runner.Shown(), 0);
    EXPECT_FALSE(Vis->DeleteVisit(call));
    // The read-only right covers types 100 and 104 here, while a visit of type 119 can still be
    // deleted. The one row left is the call.
    EXPECT_TRUE(Vis->DeleteVisit(other));
    EXPECT_EQ(Count("select count(*) from VISITS"), 1);
    RegisterVisitEditor(QStringLiteral("TVisForm"), {});
}

TEST_P(VisDataTest, DelVisEventAsksNothingOnAnEmptyList)
{
    // No visit was added, so the list opens empty and the method must return before it asks.
    TQuery list(Db());
    list.SetSql(QStringLiteral("select VIS_NO from VISITS"));
    list.Open();
    EXPECT_FALSE(Vis->DelVisEvent(list, QStringLiteral("VIS_NO")));
    EXPECT_TRUE(Dialogs_.Shown().empty());
}

// The visits' delete question and audit note have one text each, the same here as in the client
// card, whichever module tells its texts first.
TEST_P(VisDataTest, TheDeleteQuestionAndNoteOfAVisitHaveOneTextEach)
{
    EXPECT_EQ(GetMes(1800), QStringLiteral("Удалить запись о приеме / контакте?"));
    EXPECT_EQ(GetMes(1830), QStringLiteral("Удален прием / контакт"));
}

TEST_P(VisDataTest, GridNewRecordByProfile)
{
    RegisterVisitEditor(QStringLiteral("TVisForm"), EditorOf<TFakeVisEditor>());
    double contactType = 0;
    // Stands in for the contact window: it notes the type handed over in UdiDM and returns false,
    // as if nothing was stored. The opener it replaces is kept for the end of the test.
    const TRecordOpener previous =
        RegisterRecordOpener(RecordForm::Contact, [&](double) {
            contactType = UdiDM()->NewVtyNo;
            return false;
        });
    ProfileCode = QStringLiteral("KARVFOOD");
    EXPECT_FALSE(Vis->InsGridVis());
    EXPECT_EQ(contactType, 106);
    ProfileCode = QStringLiteral("KARVDENT");
    Runner.Queue(FillAndOk({{"VIS_PAT_NO", 11}}));
    EXPECT_TRUE(Vis->InsGridVis());
    EXPECT_EQ(Number("select VIS_PAT_NO from VISITS"), 11);
    ProfileCode.clear();
    // Without a profile InsGridVis returns false even when the question is answered with Yes.
    Dialogs_.QueueAnswer(QMessageBox::Yes);
    EXPECT_FALSE(Vis->InsGridVis());
    ASSERT_EQ(Dialogs_.Shown().size(), 1u);
    EXPECT_TRUE(
        Dialogs_.Shown()[0].Text.startsWith(QStringLiteral("Профиль пользователя не задан")));
    RegisterRecordOpener(RecordForm::Contact, previous);
    RegisterVisitEditor(QStringLiteral("TVisForm"), {});
}

TEST_P(VisDataTest, CardHandOverBecomesTheDefaults)
{
    TUdiDM* udi = UdiDM();
    udi->ClearHandOver();
    udi->NewPerNo = 11;
    udi->NewDocNo = 20;
    udi->NewCaption = QStringLiteral("Pat");
    ApplyVisitHandOver(*Vis, *udi);
    EXPECT_EQ(Vis->DefPatNo, 11);
    // The hand-over names no room; 30 comes from PER_CAB_NO of specialist 20.
    EXPECT_EQ(Vis->DefCabNo, 30); // the specialist's own room
    EXPECT_EQ(Vis->DefOrigin, QStringLiteral("Pat"));
    // An editor not built yet says so.
    EXPECT_FALSE(OpenRecordWindow(RecordForm::Vih, 0));
    EXPECT_EQ(Dialogs_.Shown().size(), 1u);
}

TEST_P(VisDataTest, ClientListAndSummaryByEngine)
{
    AddVisit(100, 11, At(9, 40), At(11, 0));
    AddVisit(100, 11, At(12, 0), At(12, 40));
    // Actual times are copied from the planned ones so that the averages over actual times have
    // data.
    Exec("update VISITS set VIS_DATE_FS = VIS_DATE_PS, VIS_DATE_FF = VIS_DATE_PF");
    TQuery& list = Vis->TabVPQuery();
    list.SetParam(QStringLiteral("PerNo"), 11);
    list.Open();
    EXPECT_EQ(list.RecordCount(), 2);
    EXPECT_EQ(list.FieldByName(QStringLiteral("CAB_CODE")).AsString(), QStringLiteral("101"));
    TQuery& svo = Vis->TabSvoQuery();
    svo.Open();
    ASSERT_FALSE(svo.Eof());
    EXPECT_EQ(svo.FieldByName(QStringLiteral("VIS_COUNT")).AsInteger(), 2);
    // The visits last 80 and 40 minutes: 2 hours in all, 1 hour on average. The tolerance allows
    // for rounding in each engine's date arithmetic.
    EXPECT_NEAR(svo.FieldByName(QStringLiteral("HOURS_P")).AsFloat(), 2.0, 1e-6);
    EXPECT_NEAR(svo.FieldByName(QStringLiteral("AVG_F")).AsFloat(), 1.0, 1e-6);
}

TEST_P(VisDataTest, ReminderTimerPausedWhileTheEditorIsOpen)
{
    TMainTimers timers(Db(), {});
    Vis->ReminderTimers = &timers;
    RegisterVisitEditor(QStringLiteral("TVisForm"), EditorOf<TFakeVisEditor>());
    for (const bool alarm : {true, false}) {
        timers.SetAlarm(alarm);
        // Starts as true, so the check below fails if the script never runs.
        bool activeInside = true;
        Runner.Queue([&](QDialog* d) {
            activeInside = timers.Timer1.isActive();
            // FillAndOk only builds a script; the second pair of brackets runs it at once on this
            // dialog.
            return FillAndOk({{"VIS_PAT_NO", 11}})(d);
        });
        EXPECT_TRUE(InsertVisitOfType(100));
        EXPECT_FALSE(activeInside);
        EXPECT_EQ(timers.Timer1.isActive(), alarm); // runs again exactly when the control is on
    }
    RegisterVisitEditor(QStringLiteral("TVisForm"), {});
    // The module holds a plain pointer to the local timers and lives until TearDown, so the
    // pointer is cleared before they go.
    Vis->ReminderTimers = nullptr;
}

KV_INSTANTIATE_ENGINES(VisDataTest);
