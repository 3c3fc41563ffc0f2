// The busy checks of the booking grids and the work schedule under each mode of the user's
// setting, and the interpolation that turns a time into a pixel.

#include "core/lib/BookingChecks.h"
#include "TestDb.h"

#include "core/db/SharedQueries.h"
#include "core/lib/BaseLib.h"
#include "core/shell/MainState.h"
#include "core/ui/Dialogs.h"
#include "schema/SchemaDef.h"
#include "schema/SchemaSql.h"

#include <stdexcept>

namespace {

// The three question texts are matched word for word against what TScriptedDialogs recorded, so
// rewording a prompt in the checks means changing it here too.
const QString SpecialistQuestion = QStringLiteral(
    "Специалист занят в выбранное время. Вы хотите сделать запись на занятое время?");
const QString RoomQuestion =
    QStringLiteral("Кабинет занят в выбранное время. Вы хотите сделать запись на занятое время?");
const QString ReceptionQuestion =
    QStringLiteral("Указанное время работы специалиста уже занято. Вы хотите, тем не менее, "
                   "добавить новую запись в расписание?");

// The user set in MainState and the owner of the one OPTIONS row; SetUp uses the same number for
// both.
constexpr double Me = 3;
const QDate Day(2025, 3, 14);

// dayOffset shifts the date from Day, so At(0, 30, 1) is 00:30 on 15 March 2025 and At(9, 0, -400)
// lies 400 days before Day.
QDateTime At(int hour, int minute, int dayOffset = 0)
{
    return QDateTime(Day.addDays(dayOffset), QTime(hour, minute));
}

struct TSpan
{
    const char* what;
    QDateTime start;
    QDateTime finish;
    // Intervals are half-open: 11:00-12:00 against 10:00-11:00 is false, while 10:30-11:30 is
    // true. The flag holds for visits and work schedule entries alike, because both tests store
    // the same two existing intervals.
    bool overlaps;
};

// Against an existing 10:00-11:00 and an existing 23:30-00:30 across midnight.
const TSpan Spans[] = {
    {"touching after", At(11, 0), At(12, 0), false},
    {"touching before", At(9, 0), At(10, 0), false},
    {"overlapping the end", At(10, 30), At(11, 30), true},
    {"nested inside", At(10, 15), At(10, 45), true},
    {"around it", At(9, 0), At(12, 0), true},
    {"same start", At(10, 0), At(10, 30), true},
    {"same finish", At(10, 30), At(11, 0), true},
    {"equal", At(10, 0), At(11, 0), true},
    {"seconds do not count: touching", At(11, 0).addSecs(40), At(12, 0), false},
    {"after midnight inside the night visit", At(0, 0, 1), At(1, 0, 1), true},
    {"touching the night visit's end", At(0, 30, 1), At(1, 0, 1), false},
    {"before midnight inside the night visit", At(23, 0), At(23, 45), true},
    {"the day before", At(10, 0, -1), At(11, 0, -1), false},
};

// Builds each table from the schema definition in the SQL of the database's own engine. The lookup
// result is dereferenced unchecked, so the names must exist in the schema.
void CreateTables(TDatabase& db, const QStringList& tables)
{
    for (const QString& t : tables)
        db.Exec(CreateTableSql(*Schema463().Table(t), db.Engine()));
}

class BookingChecksTest : public TMainDbTest
{
protected:
    // The base SetUp comes first because Db() is used right after it, and the tables must exist
    // before the inserts.
    void SetUp() override
    {
        TMainDbTest::SetUp();
        CreateTables(*Db(), {QStringLiteral("VISITS"), QStringLiteral("RECEPTIONS"),
                             QStringLiteral("OPTIONS")});
        MainState().UserNo = Me;
        ExecSqlText(QStringLiteral("insert into OPTIONS (OPT_NO, OPT_USE_NO) values (1, :U)"),
                    {{QStringLiteral("U"), Me}});
        // Specialist 5 in room 7; a night visit of the same specialist and room.
        AddVisit(100, At(10, 0), At(11, 0), 5, 7);
        // The finish carries day offset 1; without it the visit would end 23 hours before it
        // starts.
        AddVisit(101, At(23, 30), At(0, 30, 1), 5, 7);
    }

    // The user number set in SetUp is cleared before the base tears down, so it does not carry
    // over into the next test.
    void TearDown() override
    {
        MainState().ClearUser();
        TMainDbTest::TearDown();
    }

    static void AddVisit(double no, const QDateTime& start, const QDateTime& finish, double doc,
                         double room)
    {
        ExecSqlText(QStringLiteral("insert into VISITS (VIS_NO, VIS_DATE_PS, VIS_DATE_PF, "
                                   "VIS_DOC_NO, VIS_CAB_NO) values (:N, :S, :F, :D, :C)"),
                    {{QStringLiteral("N"), no},
                     {QStringLiteral("S"), start},
                     {QStringLiteral("F"), finish},
                     {QStringLiteral("D"), doc},
                     {QStringLiteral("C"), room}});
    }

    // There is no WHERE clause: SetUp inserted a single row, so the update reaches just that one.
    // An invalid QVariant stands for NULL, which is one of the modes tested.
    static void SetMode(const QVariant& mode)
    {
        ExecSqlText(QStringLiteral("update OPTIONS set OPT_VIS_TEST_BUSY = :M"),
                    {{QStringLiteral("M"), mode}});
    }
};

// Runs 5 modes against 13 spans. Room 7 and specialist 5 match both stored visits, so the outcome
// depends on the mode and the times alone.
TEST_P(BookingChecksTest, OverlapsAskUnderEachMode)
{
    struct Mode
    {
        QVariant setting;
        QString room;
        QString doc;
        QString question; // empty: never asks
    };
    // 0, NULL and the unknown value 9 must all let the booking through silently; 1 asks about the
    // specialist and 2 about the room.
    const Mode modes[] = {
        {0, "7", "5", {}},           {QVariant(), "7", "5", {}},
        {9, "7", "5", {}},           {1, "7", "5", SpecialistQuestion},
        {2, "7", "5", RoomQuestion},
    };
    for (const Mode& m : modes) {
        SetMode(m.setting);
        for (const TSpan& s : Spans) {
            // A fresh object for each span keeps ShownTexts limited to the question of this one
            // call.
            TScriptedDialogs dialogs;
            const bool asks = !m.question.isEmpty() && s.overlaps;
            if (asks)
                dialogs.QueueAnswer(QMessageBox::No);
            // The queued No makes the check return false; with no question it returns true. The
            // last argument, 0, means no existing visit is being moved.
            EXPECT_EQ(CheckVisitConflict(m.room, m.doc, s.start, s.finish, 0), !asks)
                << s.what << " mode " << m.setting.toString().toStdString();
            // The result alone would not show which question was asked, so the text is compared as
            // well.
            EXPECT_EQ(dialogs.ShownTexts(), asks ? QStringList{m.question} : QStringList{})
                << s.what << " mode " << m.setting.toString().toStdString();
        }
    }
}

TEST_P(BookingChecksTest, YesBooksOverABusyTime)
{
    SetMode(1);
    TScriptedDialogs dialogs;
    dialogs.QueueAnswer(QMessageBox::Yes);
    EXPECT_TRUE(CheckVisitConflict("7", "5", At(10, 0), At(11, 0), 0));
    // Proves that the question really came up; a check that never asked would also return true.
    EXPECT_TRUE(dialogs.AllAnswersUsed());
}

// This overload is given the check directly, so no mode is set. The time 10:15-10:45 lies inside
// visit 100 in each case, leaving room, specialist and own number to decide.
TEST_P(BookingChecksTest, WhoseVisitsCount)
{
    struct Case
    {
        const char* what;
        TBusyCheck check;
        QString room;
        QString doc;
        // Number of the visit being moved, which must not conflict with itself; 0 when there is
        // none.
        double own;
        QString question; // empty: true without a question
    };
    // "0" and "" differ: zero drops the filter and matches any visit, while empty skips the check.
    // Room 8 with specialist "0" still asks, since the specialist check ignores the room.
    const Case cases[] = {
        {"moving the visit itself", TBusyCheck::SameSpecialist, "7", "5", 100, {}},
        {"another specialist", TBusyCheck::SameSpecialist, "7", "6", 0, {}},
        {"no specialist counts every visit", TBusyCheck::SameSpecialist, "8", "0", 0,
         SpecialistQuestion},
        {"empty specialist never asks", TBusyCheck::SameSpecialist, "7", "", 0, {}},
        {"another room", TBusyCheck::SameRoom, "8", "5", 0, {}},
        {"room 0 counts every visit", TBusyCheck::SameRoom, "0", "6", 0, RoomQuestion},
        {"empty room never asks", TBusyCheck::SameRoom, "", "5", 0, {}},
        {"no check", TBusyCheck::None, "7", "5", 0, {}},
    };
    for (const Case& c : cases) {
        TScriptedDialogs dialogs;
        if (!c.question.isEmpty())
            dialogs.QueueAnswer(QMessageBox::No);
        EXPECT_EQ(CheckVisitConflict(c.check, c.room, c.doc, At(10, 15), At(10, 45), c.own),
                  c.question.isEmpty())
            << c.what;
        EXPECT_EQ(dialogs.ShownTexts(),
                  c.question.isEmpty() ? QStringList{} : QStringList{c.question})
            << c.what;
    }
}

// A visit without a planned finish meets a new one only by its start; a visit that ended before
// the new one starts never does, however far back.
TEST_P(BookingChecksTest, AVisitWithoutItsFinishMeetsOnlyByItsStart)
{
    // VIS_DATE_PF is left out of the insert, so visit 102 has a NULL finish.
    ExecSqlText(QStringLiteral("insert into VISITS (VIS_NO, VIS_DATE_PS, VIS_DOC_NO, VIS_CAB_NO) "
                               "values (102, :S, 5, 7)"),
                {{QStringLiteral("S"), At(14, 0)}});
    AddVisit(103, At(9, 0, -400), At(10, 0, -400), 5, 7);
    SetMode(1);
    // A new visit at 14:00 has the same start as visit 102 and asks; 13:00-14:30 contains 14:00
    // yet passes. The third span shows that the old visit 103, which has a finish, is still found
    // when the times do overlap.
    for (const auto& [start, finish, asks] :
         {std::tuple{At(14, 0), At(15, 0), true}, std::tuple{At(13, 0), At(14, 30), false},
          std::tuple{At(9, 0, -400), At(9, 30, -400), true}}) {
        TScriptedDialogs dialogs;
        if (asks)
            dialogs.QueueAnswer(QMessageBox::No);
        EXPECT_EQ(CheckVisitConflict("7", "5", start, finish, 0), !asks)
            << start.toString(Qt::ISODate).toStdString();
        EXPECT_EQ(dialogs.ShownTexts(), asks ? QStringList{SpecialistQuestion} : QStringList{});
    }
}

TEST_P(BookingChecksTest, WorkTimeConflictsOnlyWithTheSameSpecialist)
{
    auto addEntry = [](double no, const QDateTime& start, const QDateTime& finish, double doc) {
        ExecSqlText(QStringLiteral("insert into RECEPTIONS (RCP_NO, RCP_STA, RCP_FIN, RCP_DOC_NO) "
                                   "values (:N, :S, :F, :D)"),
                    {{QStringLiteral("N"), no},
                     {QStringLiteral("S"), start},
                     {QStringLiteral("F"), finish},
                     {QStringLiteral("D"), doc}});
    };
    // The same intervals as visits 100 and 101, so the overlaps flags in Spans apply unchanged.
    addEntry(200, At(10, 0), At(11, 0), 5);
    addEntry(201, At(23, 30), At(0, 30, 1), 5);
    // Covers spans expected to be free, such as 11:00-12:00; if the check ignored the specialist,
    // those would raise a question and fail.
    addEntry(202, At(8, 0), At(20, 0, 1), 6); // another specialist all the time
    for (const TSpan& s : Spans) {
        TScriptedDialogs dialogs;
        if (s.overlaps)
            dialogs.QueueAnswer(QMessageBox::No);
        EXPECT_EQ(CheckReceptionConflict(s.start, s.finish, 0, 5), !s.overlaps) << s.what;
        EXPECT_EQ(dialogs.ShownTexts(), s.overlaps ? QStringList{ReceptionQuestion} : QStringList{})
            << s.what;
    }
    // No answer is queued, since neither call below may ask: the first excludes entry 200 by its
    // own number, the second finds nothing for specialist 7.
    TScriptedDialogs dialogs;
    EXPECT_TRUE(CheckReceptionConflict(At(10, 0), At(11, 0), 200, 5)) << "the entry itself";
    EXPECT_TRUE(CheckReceptionConflict(At(10, 0), At(11, 0), 0, 7)) << "a free specialist";
    EXPECT_TRUE(dialogs.ShownTexts().isEmpty());
}

// The TEST_P bodies above need this instantiation to run; the plain TEST below uses no database
// and does not.
KV_INSTANTIATE_ENGINES(BookingChecksTest);

TEST(LinearInterpolate, RoundsHalvesToEven)
{
    struct Case
    {
        int x, x0, y0, x1, y1;
        int expected;
    };
    // The value is y0 + (x - x0) * (y1 - y0) / (x1 - x0), so the grid case gives 60 * 700 / 840 =
    // 50. Rounding applies to the whole sum: 1 + 0.5 becomes 2, whereas rounding the 0.5 first
    // would leave 1.
    const Case cases[] = {
        {1, 0, 0, 2, 1, 0},    // 0.5
        {3, 0, 0, 2, 1, 2},    // 1.5
        {5, 0, 0, 2, 1, 2},    // 2.5
        {1, 0, 0, 4, 1, 0},    // 0.25
        {3, 0, 0, 4, 1, 1},    // 0.75
        {-1, 0, 0, 2, 1, 0},   // -0.5
        {-3, 0, 0, 2, 1, -2},  // -1.5
        {1, 0, 1, 2, 2, 2},    // 1.5 from y0 = 1: the even neighbour of the sum
        {1, 0, 10, 3, 11, 10}, // 10.333
        {2, 0, 10, 3, 11, 11}, // 10.667
        {7, 0, 0, 3, 0, 0},
        {600, 540, 0, 1380, 700, 50}, // 10:00 on a 9:00-23:00 grid 700 pixels wide
        {5, 4, 20, 4, 30, 30},        // x1 = x0: y1
        {1, 2, 0, 0, 5, 2},           // descending x: 2.5
    };
    for (const Case& c : cases) {
        EXPECT_EQ(LinearInterpolateInt(c.x, c.x0, c.y0, c.x1, c.y1), c.expected)
            << c.x << " " << c.x0 << " " << c.y0 << " " << c.x1 << " " << c.y1;
        // The floating-point result may differ from the rounded one by at most half a pixel. The
        // case with x1 equal to x0 has no slope and is checked separately below.
        if (c.x1 != c.x0) {
            EXPECT_NEAR(LinearInterpolate(c.x, c.x0, c.y0, c.x1, c.y1), c.expected, 0.5);
        }
    }
    EXPECT_EQ(LinearInterpolate(3, 1, 2, 1, 9), 9);
    // The result would be 4,000,000,000, beyond the int maximum of 2,147,483,647, so it must throw
    // rather than wrap.
    EXPECT_THROW(LinearInterpolateInt(2000000000, 0, 0, 1, 2), std::range_error);
    // The largest int itself is still allowed, although the product on the way, about 4.3e18, is
    // far too big for a 32-bit int.
    EXPECT_EQ(LinearInterpolateInt(2000000000, 0, 0, 2000000000, 2147483647), 2147483647);
}

} // namespace
