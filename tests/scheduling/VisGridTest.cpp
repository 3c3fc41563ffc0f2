#include "VisFixture.h"

#include "core/db/DbLocks.h"
#include "core/lib/BookingChecks.h"
#include "core/lib/EditorFill.h"
#include "core/lib/Lib.h"
#include "core/report/QuickPrint.h"
#include "core/shell/PreData.h"
#include "core/ui/BaseLibWindows.h"
#include "scheduling/grids/VisDayForm.h"

#include "core/db/SharedQueries.h"
#include "core/shell/FormsRegistry.h"
#include "scheduling/VisEditors.h"
#include "scheduling/VisForm.h"
#include "scheduling/register/VissForm.h"
#include "scheduling/schedule/RcpsData.h"
#include "scheduling/schedule/RcpsForm.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <set>

namespace {

const QDate Day(2023, 3, 14); // a Tuesday

QDateTime At(int h, int m, int dayOffset = 0)
{
    return QDateTime(Day.addDays(dayOffset), QTime(h, m));
}

std::set<double> Keys(const std::vector<TGridVisit>& visits)
{
    std::set<double> keys;
    for (const TGridVisit& v : visits)
        keys.insert(v.VisNo);
    return keys;
}

} // namespace

class VisGridTest : public TVisTest
{
protected:
    void SetUp() override
    {
        TVisTest::SetUp();
        ASSERT_NO_FATAL_FAILURE(CreateTables({"ORGANIZATIONS", "POSITIONS", "DATES"}));
        Exec("insert into OPTIONS (OPT_NO, OPT_USE_NO, OPT_VISDAY_STA, OPT_VISDAY_FIN, "
             "OPT_VISDAY_STE) values (1, 1, '09:00', '19:00', '40')");
        for (int reserve : {5, 6, 7})
            Exec("insert into PERSONS (PER_NO, PER_FULL_NAME, PER_LAS_NAME) values (:No, :N, :N)",
                 {{"No", reserve}, {"N", QStringLiteral("%1R%1").arg(reserve)}});
        Exec("insert into PERSONS (PER_NO, PER_FULL_NAME, PER_LAS_NAME) values "
             "(12, 'Сидоров Сидор', 'Сидоров')");
        Exec("insert into PERSONS (PER_NO, PER_FULL_NAME, PER_LAS_NAME) values "
             "(21, 'Ааронов Андрей', 'Ааронов')");
        Exec("insert into PERSONS (PER_NO, PER_FULL_NAME, PER_LAS_NAME, PER_INCL_VIS) values "
             "(22, 'Не ведущий', 'Неведущий', 0)");
        Exec("insert into PERSONS (PER_NO, PER_FULL_NAME, PER_LAS_NAME) values "
             "(23, 'Без часов', 'Безчасов')");
        Exec("insert into CABINETS (CAB_NO, CAB_CODE, CAB_NAME) values (31, '102', 'Второй')");
        Exec("insert into CABINETS (CAB_NO, CAB_CODE, CAB_NAME) values (40, 'К1', 'Кресло')");
        Exec("insert into POSPER (PRP_NO, PRP_PER_NO, PRP_POS_NO, PRP_DIV_NO) values (1, 20, 1, "
             "0)");
        Exec("insert into POSITIONS (POS_NO, POS_NAME) values (1, 'Врач')");
        // Specialist 20: two entries that day (the first marks his row), 21 one, 22 does not
        // lead appointments.
        AddReception(1, 20, 30, At(9, 0), At(12, 0));
        AddReception(2, 20, 31, At(14, 0), At(18, 0));
        AddReception(3, 21, 31, At(10, 0), At(16, 0));
        AddReception(4, 22, 30, At(9, 0), At(18, 0));
        for (int d = -3; d <= 40; ++d)
            Exec("insert into DATES (DAT_DATE) values (:D)",
                 {{"D", QDateTime(Day.addDays(d), {})}});
    }

    void AddReception(double no, double doc, double cab, const QDateTime& s, const QDateTime& f,
                      double cac = 0)
    {
        Exec("insert into RECEPTIONS (RCP_NO, RCP_DOC_NO, RCP_CAB_NO, RCP_CAC_NO, RCP_STA, "
             "RCP_FIN) values (:No, :Doc, :Cab, :Cac, :S, :F)",
             {{"No", no}, {"Doc", doc}, {"Cab", cab}, {"Cac", cac}, {"S", s}, {"F", f}});
    }

    double Visit(double pat, const QDateTime& s, const QDateTime& f, double doc = 20,
                 double cab = 30, double pmt = 0, QVariant vst = {})
    {
        const double key = AddVisit(100, pat, s, f, doc, cab);
        Exec("update VISITS set VIS_PMT_NO = :P, VIS_VST_NO = :V where VIS_NO = :No",
             {{"P", pmt}, {"V", vst}, {"No", key}});
        return key;
    }

    TVisDayBook DayBook(TDayRowMode mode = TDayRowMode::Specialists)
    {
        TVisDayBook book(Db());
        book.State.Date = Day;
        book.State.Mode = mode;
        book.Grid.Columns = BuildAutoColumns(QStringLiteral("09:00"), QStringLiteral("19:00"), 40);
        return book;
    }

    // A grid booking of specialist 20 in room 30.
    static TGridInsert Booking(double pat, const QDateTime& start, const QDateTime& finish)
    {
        TGridInsert in;
        in.PatNo = pat;
        in.Start = start;
        in.Finish = finish;
        in.Target.DocNo = 20;
        in.Target.CabNo = 30;
        return in;
    }

    static int Row(const TVisGridBook& book, double key)
    {
        return int(book.RowKeys.indexOf(QString::number(key, 'f', 0)));
    }

    std::vector<double> Durations()
    {
        std::vector<double> minutes;
        TQuery q(Db());
        q.SetSql(QStringLiteral("select VIS_DATE_PS, VIS_DATE_PF from VISITS order by VIS_NO"));
        for (q.Open(); !q.Eof(); q.Next())
            minutes.push_back(q.Fields(0).AsDateTime().secsTo(q.Fields(1).AsDateTime()) / 60.0);
        return minutes;
    }
};

TEST_P(VisGridTest, VisitsBuilderFollowsTheFilters)
{
    const double plain = Visit(11, At(9, 40), At(11, 0));
    const double hidden = Visit(11, At(10, 20), At(11, 0), 20, 30, 121);
    const double refused = Visit(12, At(11, 0), At(11, 40), 21, 31, 0, 102);
    const double noHours = Visit(12, At(12, 0), At(12, 40), 23, 30);
    const double card = Visit(11, At(13, 0), At(13, 40), 21, 31, 1);
    Visit(11, At(0, 0, 1), At(0, 40, 1)); // 00:00 of the next day belongs to the next day
    Visit(11, At(9, 0, -1), At(9, 40, -1));
    AddVisit(104, 11, At(10, 0), At(10, 40)); // a call-list entry is never shown

    struct TCase
    {
        const char* Name;
        std::function<void(TVisDayState&)> Set;
        std::set<double> Expected;
    };
    const std::vector<TCase> cases = {
        {"defaults", [](TVisDayState&) {}, {plain, noHours, card}},
        {"the + box",
         [](TVisDayState& s) { s.Vis.WithHidden = true; },
         {plain, hidden, noHours, card}},
        {"refused shown",
         [](TVisDayState& s) { s.Vis.HideRefused = false; },
         {plain, refused, noHours, card}},
        {"ФО ticked before a method is chosen",
         [](TVisDayState& s) {
             s.Vis.ByPmt = true;
             s.Vis.PmtNo = 0;
         },
         {plain, noHours}},
        {"ФО method 1",
         [](TVisDayState& s) {
             s.Vis.ByPmt = true;
             s.Vis.PmtNo = 1;
         },
         {plain, noHours, card}},
        {"by room 102",
         [](TVisDayState& s) {
             s.ByCab = true;
             s.CabNo = 31;
         },
         {card}},
        {"only staff", [](TVisDayState& s) { s.OnlyStaff = true; }, {plain}},
        {"rooms mode",
         [](TVisDayState& s) { s.Mode = TDayRowMode::Rooms; },
         {plain, noHours, card}},
        {"workplaces mode", [](TVisDayState& s) { s.Mode = TDayRowMode::Workplaces; }, {}},
    };
    for (const TCase& c : cases) {
        TVisDayBook book = DayBook();
        c.Set(book.State);
        book.LoadVisits();
        EXPECT_EQ(Keys(book.Visits), c.Expected) << c.Name;
        // Every value is bound: the text names no key, date or method.
        const TVissSql sql = DayVisitsSql(book.State);
        EXPECT_FALSE(sql.Text.contains(QStringLiteral("2023"))) << c.Name;
        EXPECT_FALSE(sql.Text.contains(QStringLiteral("121"))) << c.Name;
    }
}

TEST_P(VisGridTest, ReceptionsMakeOneRowPerKeyMarkedByTheFirstEntry)
{
    TVisDayBook book = DayBook();
    const double noHours = Visit(12, At(12, 0), At(12, 40), 23, 30);
    const double v = Visit(11, At(9, 40), At(11, 0));
    book.InitRefreshAll();
    ASSERT_EQ(book.Grid.RowCount(), 2); // 20 and 21; 22 leads no appointments
    const int row = Row(book, 20);
    ASSERT_GT(row, 0);
    // The hours of the first entry (09:00-12:00) mark the row: 12:20 is off hours, 11:00 is not.
    EXPECT_TRUE(book.Grid.Cell(5, row).isEmpty()); // 11:40

    EXPECT_EQ(book.Grid.Cell(6, row), QStringLiteral("(*)")); // 12:20
    EXPECT_EQ(CellVisitNo(book.Grid.Cell(2, row)), v);
    EXPECT_TRUE(book.Grid.Cell(3, row).startsWith(QStringLiteral("->")));
    EXPECT_TRUE(book.Grid.Cell(0, row).contains(QStringLiteral("D<Петров Петр>D")));
    // The visit of a specialist without hours that day is loaded but not shown.
    EXPECT_EQ(book.Visits.size(), 2u);
    for (int r = 1; r <= book.Grid.RowCount(); ++r)
        for (int c = 1; c <= book.Grid.Columns.SlotCount(); ++c)
            EXPECT_NE(CellVisitNo(book.Grid.Cell(c, r)), noHours);

    book.State.OnlyLeading = false;
    book.InitRefreshAll();
    EXPECT_EQ(book.Grid.RowCount(), 3);

    // A namesake is a row of his own, and his visits stay in it.
    Exec("insert into PERSONS (PER_NO, PER_FULL_NAME, PER_LAS_NAME) values "
         "(24, 'Петров Петр', 'Петров')");
    AddReception(6, 24, 31, At(9, 0), At(18, 0));
    const double namesake = Visit(11, At(15, 0), At(15, 40), 24, 31);
    book.State.OnlyLeading = true;
    book.InitRefreshAll();
    ASSERT_EQ(book.Grid.RowCount(), 3);
    EXPECT_EQ(CellVisitNo(book.Grid.Cell(10, Row(book, 24))), namesake);
    EXPECT_EQ(CellVisitNo(book.Grid.Cell(2, Row(book, 20))), v);

    TVisDayBook rooms = DayBook(TDayRowMode::Rooms);
    rooms.State.Sort = TDaySort::ByRoom;
    rooms.InitRefreshAll();
    EXPECT_EQ(rooms.RowKeys, (QStringList{"0", "30", "31"}));
}

TEST_P(VisGridTest, WorkplacesModeBooksIntoTheWorkplaceAndShowsItThere)
{
    AddReception(5, 21, 31, At(9, 0), At(18, 0), 40);
    TVisDayBook book = DayBook(TDayRowMode::Workplaces);
    book.InitRefreshAll();
    ASSERT_EQ(book.RowKeys, (QStringList{"0", "40"}));
    ASSERT_TRUE(book.SelectCell(2, 1));
    ASSERT_TRUE(book.DropVisitAtCell(2, 1, QString(), 0, 11));
    EXPECT_EQ(Number("select VIS_CAC_NO from VISITS"), 40);
    EXPECT_EQ(Number("select VIS_CAB_NO from VISITS"), 31);
    EXPECT_EQ(Number("select VIS_DOC_NO from VISITS"), 10);
    TVissDM& vis = *EnsureVissDM();
    book.PrepareVisitDefaults(vis);
    EXPECT_EQ(vis.DefCacNo, 40);
    EXPECT_EQ(vis.DefCabNo, 31);
    book.InitRefreshAll();
    EXPECT_NE(CellVisitNo(book.Grid.Cell(2, 1)), 0); // the booking stays in its row
}

TEST_P(VisGridTest, ReservesGoOnlyIntoEmptyCellsAndClientsJoinOccupiedOnes)
{
    TVisDayBook book = DayBook();
    book.InitRefreshAll();
    const int row = Row(book, 20);
    ASSERT_TRUE(book.DropVisitAtCell(1, row, QString(), 0, 5));
    EXPECT_TRUE(book.Grid.Cell(1, row).startsWith(QStringLiteral(" (5R")));
    EXPECT_EQ(Number("select VIS_CAB_NO from VISITS"), 30); // the specialist's room of the day
    // A second reserve on the occupied cell is refused; a client may join it.
    EXPECT_FALSE(book.DropVisitAtCell(1, row, QString(), 0, 5));
    EXPECT_EQ(Dialogs_.Beeps(), 1);
    EXPECT_TRUE(book.DropVisitAtCell(1, row, QString(), 0, 11));
    EXPECT_EQ(Count("select count(*) from VISITS"), 2);
    // Deleting the reserve leaves the client.
    ASSERT_TRUE(book.DeleteReserve(1, row));
    EXPECT_EQ(Count("select count(*) from VISITS where VIS_PAT_NO = 5"), 0);
    EXPECT_FALSE(book.Grid.Cell(1, row).contains(QStringLiteral("(5R")));
    EXPECT_FALSE(book.DeleteReserve(1, row));
    EXPECT_EQ(Dialogs_.Beeps(), 2);
}

TEST_P(VisGridTest, CutAndPasteMovesTheVisitToTheCellsLength)
{
    const double v = Visit(11, At(9, 0), At(10, 20)); // 80 minutes
    TVisDayBook book = DayBook();
    book.InitRefreshAll();
    const int from = Row(book, 20), to = Row(book, 21);
    ASSERT_TRUE(book.SelectCell(1, from));
    ASSERT_TRUE(book.Cut());
    EXPECT_TRUE(book.Grid.Cell(1, from).endsWith(QStringLiteral(" Cut")));
    ASSERT_TRUE(book.SelectCell(3, to)); // 10:20 of specialist 21
    ASSERT_TRUE(book.Paste());
    EXPECT_EQ(Number("select VIS_DOC_NO from VISITS"), 21);
    EXPECT_EQ(Number("select VIS_CAB_NO from VISITS"), 30); // the visit keeps its room
    EXPECT_EQ(Durations(), std::vector<double>{40});
    EXPECT_EQ(CellVisitNo(book.Grid.Cell(3, to)), v);
    EXPECT_EQ(CellVisitNo(book.Grid.Cell(1, from)), 0);
    EXPECT_FALSE(book.CutPending);
    // Nothing pending: a beep.
    EXPECT_FALSE(book.Paste());
    EXPECT_EQ(Dialogs_.Beeps(), 1);
}

TEST_P(VisGridTest, PastedCopyTakesTheRowsSpecialistAndRoomNotTheTargetsVisit)
{
    Exec("update VISITS set VIS_PAT_NAME = null");
    const double v = Visit(11, At(9, 0), At(9, 40));
    Exec("update VISITS set VIS_PMT_NO = 1 where VIS_NO = :V", {{"V", v}});
    const double other = Visit(12, At(10, 20), At(11, 0), 21, 30); // in room 101, not 21's room
    TVisDayBook book = DayBook();
    book.InitRefreshAll();
    ASSERT_TRUE(book.SelectCell(1, Row(book, 20)));
    ASSERT_TRUE(book.Copy());
    // Into the cell that holds the other visit, and into an empty one.
    for (int col : {3, 5}) {
        ASSERT_TRUE(book.SelectCell(col, Row(book, 21)));
        ASSERT_TRUE(book.Paste()) << col;
    }
    TQuery q(Db());
    q.SetSql(QStringLiteral("select VIS_PAT_NO, VIS_DOC_NO, VIS_CAB_NO, VIS_PMT_NO, VIS_VTY_NO "
                            "from VISITS where VIS_NO <> :V and VIS_NO <> :Other"));
    q.SetParam(QStringLiteral("V"), v);
    q.SetParam(QStringLiteral("Other"), other);
    int copies = 0;
    for (q.Open(); !q.Eof(); q.Next(), ++copies) {
        EXPECT_EQ(q.Fields(0).AsFloat(), 11);
        EXPECT_EQ(q.Fields(1).AsFloat(), 21);
        EXPECT_EQ(q.Fields(2).AsFloat(), 31); // 21's room of the day
        EXPECT_EQ(q.Fields(3).AsFloat(), 1);
        EXPECT_EQ(q.Fields(4).AsInteger(), 100);
    }
    EXPECT_EQ(copies, 2);
}

// Two registrars booking one specialist's slot on a server: the busy check and the insert are one
// step under the lock of the specialist's day, so the second registrar never books past the
// first. While the first is between its check and its commit the second is held up only for the
// lock timeout and told so; after the commit the second gets the busy question.
TEST_P(VisGridTest, SecondRegistrarOfTheSameSlotGetsTheBusyQuestion)
{
    if (Db()->Engine() != TEngine::PostgreSQL)
        GTEST_SKIP() << "an embedded file takes one writer at a time";
    Exec("update OPTIONS set OPT_VIS_TEST_BUSY = 1 where OPT_USE_NO = 1");
    auto other = TestDb().OpenSecond(QStringLiteral("registrar2"));
    other->StartTransaction();
    LockBusySlot(*other, TBusyCheck::SameSpecialist, 20, Day);
    TQuery booked(other.get());
    booked.SetSql(QStringLiteral(
        "insert into VISITS (VIS_NO, VIS_VTY_NO, VIS_PAT_NO, VIS_DOC_NO, VIS_CAB_NO, VIS_DATE_PS, "
        "VIS_DATE_PF) values (9001, 100, 11, 20, 30, :S, :F)"));
    booked.SetParam(QStringLiteral("S"), At(10, 0));
    booked.SetParam(QStringLiteral("F"), At(10, 40));
    booked.ExecSql();
    SetLockTimeout(*Db(), 200);
    const TGridInsert in = Booking(12, At(10, 0), At(10, 40));
    EXPECT_EQ(GridInsertVisit(Db(), *EnsureVissDM(), in), 0);
    ASSERT_FALSE(Dialogs_.ShownTexts().isEmpty());
    EXPECT_TRUE(Dialogs_.ShownTexts().last().contains(
        QStringLiteral("запись к этому специалисту на этот день сейчас делают на другом рабочем "
                       "месте")))
        << Dialogs_.ShownTexts().last().toStdString();
    other->Commit();
    Dialogs_.QueueAnswer(QMessageBox::No);
    EXPECT_EQ(GridInsertVisit(Db(), *EnsureVissDM(), in), 0);
    EXPECT_EQ(Dialogs_.ShownTexts().last(),
              QStringLiteral("Специалист занят в выбранное время. Вы хотите сделать запись на "
                             "занятое время?"));
    EXPECT_EQ(Count("select count(*) from VISITS"), 1);
    EXPECT_FALSE(Db()->InTransaction());
}

// A busy question answered "No" books nothing, and the editor that asked may stay open with its
// transaction without holding the specialist's day up on other workstations; a "Yes" holds it
// until the booking is committed or dropped.
TEST_P(VisGridTest, BusyQuestionAnsweredNoHoldsTheDayUpNowhere)
{
    if (Db()->Engine() != TEngine::PostgreSQL)
        GTEST_SKIP() << "an embedded file takes one writer at a time";
    Visit(11, At(10, 0), At(10, 40));
    auto other = TestDb().OpenSecond(QStringLiteral("registrar2"));
    SetLockTimeout(*other, 200);
    const auto otherBooks = [&other] {
        other->StartTransaction();
        bool taken = true;
        try {
            LockBusySlot(*other, TBusyCheck::SameSpecialist, 20, Day);
        } catch (const ELockBusy&) {
            taken = false;
        }
        other->Rollback();
        return taken;
    };
    for (const QMessageBox::StandardButton answer : {QMessageBox::No, QMessageBox::Yes}) {
        SCOPED_TRACE(answer == QMessageBox::No ? "No" : "Yes");
        Db()->StartTransaction(); // the open editor's
        Dialogs_.QueueAnswer(answer);
        EXPECT_EQ(CheckVisitConflict(TBusyCheck::SameSpecialist, QStringLiteral("30"),
                                     QStringLiteral("20"), At(10, 0), At(10, 40), 0),
                  answer == QMessageBox::Yes);
        EXPECT_EQ(otherBooks(), answer == QMessageBox::No);
        Db()->Rollback();
        EXPECT_TRUE(otherBooks()) << "the end of the transaction gives the day back";
    }
}

// A grid booking that the database refuses is shown, and nothing of it stays.
TEST_P(VisGridTest, FailedGridBookingIsShownAndLeavesNothing)
{
    Db()->DropSequence(QStringLiteral("VIS_NO_SEQ"));
    const TGridInsert in = Booking(11, At(15, 0), At(15, 40));
    EXPECT_EQ(GridInsertVisit(Db(), *EnsureVissDM(), in), 0);
    EXPECT_EQ(Dialogs_.ShownTexts().size(), 1);
    EXPECT_EQ(Count("select count(*) from VISITS"), 0);
    EXPECT_FALSE(Db()->InTransaction());
}

TEST_P(VisGridTest, ReadOnlyRightRefusesEveryGridWriteInTheDataLayer)
{
    const double v = Visit(11, At(9, 0), At(9, 40));
    TVisDayBook book = DayBook();
    book.InitRefreshAll();
    const int row = Row(book, 20);
    ASSERT_TRUE(book.DropVisitAtCell(3, row, QString(), 0, 5));
    const double reserve = CellReserveNo(book.Grid.Cell(3, row));
    GrantRights({VisReadOnlyRight});
    const int before = Count("select count(*) from VISITS");
    EXPECT_FALSE(book.DropVisitAtCell(2, row, QString(), 0, 5));
    EXPECT_FALSE(book.DropVisitAtCell(1, row, QString(), 0, 11));
    EXPECT_FALSE(book.DeleteReserve(3, row));
    TBookingTarget t;
    t.DocNo = 21;
    t.SetsDoc = true;
    EXPECT_FALSE(GridMoveVisit(Db(), *EnsureVissDM(), v, t, At(15, 0), At(15, 40)));
    EXPECT_FALSE(GridDeleteReserve(Db(), *EnsureVissDM(), reserve));
    ASSERT_TRUE(book.SelectCell(1, row));
    EXPECT_FALSE(book.Cut());
    EXPECT_FALSE(book.Copy());
    EXPECT_EQ(Count("select count(*) from VISITS"), before);
    EXPECT_EQ(Number("select VIS_DOC_NO from VISITS where VIS_NO = :V", {{"V", v}}), 20);
}

TEST_P(VisGridTest, GridWritesAreLoggedUnderTheAuditSwitches)
{
    TVisDayBook book = DayBook();
    book.InitRefreshAll();
    const int row = Row(book, 20);
    EnsureVissDM()->LogNewText = QStringLiteral("из прошлого диалога");
    GrantRights({105010, 105011, 105012});
    ASSERT_TRUE(book.DropVisitAtCell(1, row, QString(), 0, 11));
    ASSERT_TRUE(book.DropVisitAtCell(2, row, QString(), 0, 6));
    ASSERT_TRUE(book.SelectCell(1, row));
    ASSERT_TRUE(book.Cut());
    ASSERT_TRUE(book.SelectCell(4, row));
    ASSERT_TRUE(book.Paste());
    ASSERT_TRUE(book.DeleteReserve(2, row));
    EXPECT_EQ(LogRows("I"), 2);
    EXPECT_EQ(LogRows("U"), 1);
    EXPECT_EQ(LogRows("D"), 1);
    EXPECT_EQ(Count("select count(*) from LOG where LOG_NOTE like :N",
                    {{"N", QStringLiteral("%прошлого%")}}),
              0);
    // Without the switches nothing is logged.
    GrantRights({});
    ASSERT_TRUE(book.DropVisitAtCell(5, row, QString(), 0, 11));
    EXPECT_EQ(Count("select count(*) from LOG"), 4);
}

TEST_P(VisGridTest, DaysGridRowsAreTheDatesOfThePeriod)
{
    const double last = Visit(11, At(10, 0, 6), At(10, 40, 6));
    const double before = Visit(11, At(10, 0, -1), At(10, 40, -1));
    const double other = Visit(12, At(11, 0, 2), At(11, 40, 2), 21, 31);
    TVisDaysBook book(Db());
    book.Grid.Columns = BuildAutoColumns(QStringLiteral("09:00"), QStringLiteral("19:00"), 40);
    book.State.DateS = Day;
    book.State.DateF = Day.addDays(6);
    book.State.DocNo = 20;
    book.InitRefreshAll();
    ASSERT_EQ(book.Grid.RowCount(), 7);
    EXPECT_EQ(CellVisitNo(book.Grid.Cell(2, 7)), last); // 10:00 of the last date
    EXPECT_EQ(Keys(book.Visits), std::set<double>{last});
    EXPECT_EQ(book.RowColors[5], -2); // Saturday 18.03
    EXPECT_EQ(book.RowColors[6], -2);
    EXPECT_EQ(book.RowColors[1], -1);
    EXPECT_TRUE(book.Grid.Cell(0, 5).contains(QStringLiteral("W<Суббота>W")));
    // Nobody chosen: every visit of the period, but no booking.
    book.State.DocNo = 0;
    book.InitRefreshAll();
    EXPECT_EQ(Keys(book.Visits), (std::set<double>{last, other}));
    EXPECT_FALSE(book.DropVisitAtCell(1, 1, QString(), 0, 11));
    EXPECT_EQ(Dialogs_.Beeps(), 1);
    // A booking for the chosen specialist takes his room of that date.
    book.State.DocNo = 21;
    ASSERT_TRUE(book.DropVisitAtCell(1, 1, QString(), 0, 11));
    EXPECT_EQ(Number("select VIS_CAB_NO from VISITS where VIS_PAT_NO = 11 and VIS_DOC_NO = 21"),
              31);
    // A period outside DATES: no rows, no visits placed.
    book.State.DateS = Day.addDays(100);
    book.State.DateF = Day.addDays(130);
    book.InitRefreshAll();
    EXPECT_EQ(book.Grid.RowCount(), 0);
    (void)before;
}

TEST_P(VisGridTest, TimerReloadsOnlyAsTheActiveWindowWithoutCutOrCopy)
{
    TVisDayForm form(nullptr, Db());
    form.DateE->setDate(Day);
    form.InitRefreshCells();
    EXPECT_TRUE(form.Timer->isActive());
    const int row = Row(form.Book(), 20);
    ASSERT_GT(row, 0);
    Visit(11, At(9, 0), At(9, 40));
    MainState().ActiveFormCode = 64; // another window is active
    form.TimerTimer();
    EXPECT_EQ(form.Book().Visits.size(), 0u);
    MainState().ActiveFormCode = VisDayFormSlot;
    Exec("update OPTIONS set OPT_VIS_TIMER = '7'");
    form.TimerTimer();
    EXPECT_EQ(form.Book().Visits.size(), 1u);
    EXPECT_EQ(form.Timer->interval(), 7000);
    // A pending copy holds the reload back.
    form.Book().SelectCell(1, row);
    ASSERT_TRUE(form.Book().Copy());
    Visit(12, At(11, 0), At(11, 40));
    form.TimerTimer();
    EXPECT_EQ(form.Book().Visits.size(), 1u);
    form.Book().ReleaseBuffers();
    // A reload selects the cell again without setting a reserve there.
    form.SelectCell(5, row);
    form.Res5Btn->setChecked(true);
    form.TimerTimer();
    EXPECT_EQ(Count("select count(*) from VISITS where VIS_PAT_NO = 5"), 0);
    form.Res5Btn->setChecked(false);
    // An empty interval stops the timer after its tick.
    Exec("update OPTIONS set OPT_VIS_TIMER = null");
    form.TimerTimer();
    EXPECT_EQ(form.Book().Visits.size(), 2u);
    EXPECT_FALSE(form.Timer->isActive());
}

TEST_P(VisGridTest, WindowRightsAndProfileCaptions)
{
    GrantRights({VisReadOnlyRight, VisHiddenPmtRight});
    ProfileCode = QStringLiteral("KARVSALE");
    TVisDayForm form(nullptr, Db());
    form.ApplyProfileCaptions();
    EXPECT_FALSE(form.InsBtn->isEnabled());
    EXPECT_FALSE(form.CutBtn->isEnabled());
    EXPECT_FALSE(form.PasteItem->isEnabled());
    EXPECT_TRUE(form.HiddenPmtCB->isVisibleTo(&form));
    EXPECT_EQ(form.PatBtn->text(), QStringLiteral("Карта клиента"));
    EXPECT_EQ(form.Model->HeaderCaption, QStringLiteral("Специалисты"));
    EXPECT_FALSE(form.InsertItemClick());
}

// Payment method 121 is named in "ФО:" only while the "+" box lists its rows: never to a user
// without right 100000, to one with it while the box is ticked.
TEST_P(VisGridTest, ThePayMethodListNames121OnlyWithThePlusBox)
{
    Exec("insert into PAYMETHODS (PMT_NO, PMT_CODE, PMT_NAME) values (121, 'Ч', 'Скрытая')");
    for (const bool right : {false, true}) {
        SCOPED_TRACE(right);
        GrantRights(right ? std::set<int>{VisHiddenPmtRight} : std::set<int>{});
        TVisDayForm form(nullptr, Db());
        form.show();
        EXPECT_GE(form.PmtDBC->findData(1.0), 0);
        EXPECT_EQ(form.PmtDBC->findData(121.0) >= 0, right);
        if (!right)
            continue;
        // Chosen, then no longer offered: the box is left without a method.
        form.PmtDBC->setCurrentIndex(form.PmtDBC->findData(121.0));
        form.HiddenPmtCB->click();
        EXPECT_LT(form.PmtDBC->findData(121.0), 0);
        EXPECT_EQ(form.PmtDBC->currentIndex(), -1);
        form.HiddenPmtCB->click();
        EXPECT_GE(form.PmtDBC->findData(121.0), 0);
    }
}

// "Удалить" with no visit in the selected cell says message 1845.
TEST_P(VisGridTest, DeleteWithoutAVisitSaysItsMessage)
{
    Exec("insert into MESSAGES (MES_NO, MES_RUS) values (1845, 'Не выбран прием для удаления')");
    TVisDayForm form(nullptr, Db());
    EXPECT_FALSE(form.DeleteItemClick());
    EXPECT_EQ(Dialogs_.ShownTexts(), QStringList{QStringLiteral("Не выбран прием для удаления")});
}

KV_INSTANTIATE_ENGINES(VisGridTest);

// The grids' quick print keeps its own templates and copies (OPT_DOV_*, else PRE_DOV_*): closing
// a grid leaves the main window's (OPT_DOT_*) as they were.
TEST_P(VisGridTest, QuickPrintKeepsTheGridsOwnSettings)
{
    ASSERT_NO_FATAL_FAILURE(CreateTables({"PREFERENCES", "DOCTEMPLETS"}));
    Exec("insert into DOCTEMPLETS (DOT_NO, DOT_NAME, DOT_FILENAME) values (5, 'Договор', "
         "'contract.rtf'), (7, 'Талон', 'ticket.rtf'), (8, 'Направление', 'referral.rtf')");
    Exec("insert into PREFERENCES (PRE_NO, PRE_DOT_NO2, PRE_DOV_NO2) values (100, 5, 8)");
    Exec("update OPTIONS set OPT_DOT_NO1 = 5, OPT_DOT_COPIES1 = 2, OPT_DOV_NO1 = 7 where "
         "OPT_USE_NO = 1");
    QTemporaryDir templates;
    TPreDM pre(Db());
    pre.TemplatesDir = templates.path() + u'/';
    SetPreDM(&pre);
    {
        TVisDayForm form(nullptr, Db());
        form.resize(1200, 700);
        form.show();
        // The private slot 1, and the general slot 2 where the private one is empty.
        EXPECT_EQ(form.QuickPrint->Button(1).PrintBtn->text(), QStringLiteral("Талон"));
        EXPECT_EQ(form.QuickPrint->Button(2).PrintBtn->text(), QStringLiteral("Направление"));
        form.QuickPrint->Button(1).CopiesE->setValue(3);
        form.close();
    }
    SetPreDM(nullptr);
    EXPECT_EQ(Count("select count(*) from OPTIONS where OPT_USE_NO = 1 and OPT_DOT_NO1 = 5 and "
                    "OPT_DOT_COPIES1 = 2 and OPT_DOT_NO2 is null"),
              1)
        << "the main window's choices are unchanged";
    EXPECT_EQ(Count("select count(*) from OPTIONS where OPT_USE_NO = 1 and OPT_DOV_NO1 = 7 and "
                    "OPT_DOV_COPIES1 = 3 and OPT_DOV_NO2 = 8"),
              1);
    EXPECT_EQ(Count("select count(*) from PREFERENCES where PRE_DOT_NO1 is null and "
                    "PRE_DOV_NO1 = 7 and PRE_DOV_NO2 = 8"),
              1);
}

TEST_P(VisGridTest, NewRecordAndPreBookingOpenTheDialogWithTheCellsDefaults)
{
    ProfileCode = QStringLiteral("KARVELIN");
    RegisterVisitEditor(QStringLiteral("TVisForm"), EditorOf<TFakeVisEditor>());
    TVisDayForm form(nullptr, Db());
    form.DateE->setDate(Day);
    form.InitRefreshCells();
    const int row = Row(form.Book(), 21);
    form.SelectCell(3, row); // 10:20 of specialist 21
    // A call-list entry handed over by the register keeps its client; the dialog stores it.
    Vis->DefPatNo = 12;
    Vis->DefVibNo = 0;
    TVissDM seen;
    Runner.Queue([&](QDialog* d) {
        seen.DefPatNo = Vis->DefPatNo;
        seen.DefDocNo = Vis->DefDocNo;
        seen.DefCabNo = Vis->DefCabNo;
        seen.DefDateS = Vis->DefDateS;
        seen.DefOrigin = Vis->DefOrigin;
        return FillAndOk({{"VIS_PAT_NO", 11},
                          {"VIS_VTY_NO", 100},
                          {"VIS_DOC_NO", Vis->DefDocNo},
                          {"VIS_CAB_NO", Vis->DefCabNo},
                          {"VIS_DATE_PS", Vis->DefDateS},
                          {"VIS_DATE_PF", Vis->DefDateF}})(d);
    });
    ASSERT_TRUE(form.InsertItemClick());
    EXPECT_EQ(seen.DefPatNo, 0); // no hand-over: the grid starts without a client
    EXPECT_EQ(seen.DefDocNo, 21);
    EXPECT_EQ(seen.DefCabNo, 31);
    EXPECT_EQ(seen.DefDateS, At(10, 20));
    EXPECT_EQ(seen.DefOrigin, QStringLiteral("Pat"));
    EXPECT_EQ(CellVisitNo(form.Book().Grid.Cell(3, row)), Number("select max(VIS_NO) from VISITS"));

    Vis->DefPatNo = 12;
    Vis->DefVibNo = 77;
    form.SelectCell(4, row);
    Runner.Queue([&](QDialog* d) {
        seen.DefPatNo = Vis->DefPatNo;
        static_cast<TEditorForm*>(d)->CancelBtnClick();
        return 0;
    });
    EXPECT_FALSE(form.InsertItemClick());
    EXPECT_EQ(seen.DefPatNo, 12);

    Vis->DefVibNo = 0;
    Runner.Queue([&](QDialog* d) {
        seen.DefOrigin = Vis->DefOrigin;
        static_cast<TEditorForm*>(d)->CancelBtnClick();
        return 0;
    });
    EXPECT_FALSE(form.PreBookingClick());
    EXPECT_EQ(seen.DefOrigin, QStringLiteral("Pse"));
    EXPECT_TRUE(Vis->DefOrigin.isEmpty());
    RegisterVisitEditor(QStringLiteral("TVisForm"), {});
}

// With the document editor following, selecting a cell fills it from the cell's visit.
TEST_P(VisGridTest, TheDocumentEditorFollowsTheSelectedCell)
{
    const double visit = Visit(12, At(10, 20), At(11, 0), 21, 31);
    QList<TTemplateContext> filled;
    SetEditorFillHooks({[] { return true; }, [&] { filled << TemplateContext; }});
    {
        TVisDayForm form(nullptr, Db());
        form.DateE->setDate(Day);
        form.InitRefreshCells();
        const int row = Row(form.Book(), 21);
        filled.clear();
        form.SelectCell(3, row);
        ASSERT_FALSE(filled.isEmpty());
        EXPECT_EQ(filled.last().PerNo, 12);
        EXPECT_EQ(filled.last().VisNo, visit);
        form.SelectCell(1, row); // an empty cell
        EXPECT_EQ(filled.last().PerNo, 0);
        EXPECT_EQ(filled.last().VisNo, 0);
    }
    SetEditorFillHooks({});
}

// A registrar's round with the program's own dialog runner (exec, no script): the ticket of the
// selected visit is previewed and closed, and the visit's commands still open their windows:
// "Изменить", a double click on the visit and the ticket again.
TEST_P(VisGridTest, AfterATicketPreviewTheVisitsCommandsStillOpenTheirWindows)
{
    RegisterVisitEditor(QStringLiteral("TVisForm"), EditorOf<TVisForm>());
    const double visit = Visit(12, At(10, 20), At(11, 0), 21, 31);
    TVisDayForm form(nullptr, Db());
    form.resize(1300, 700);
    form.show();
    form.DateE->setDate(Day);
    form.InitRefreshCells();
    const QModelIndex cell = form.VisG->model()->index(Row(form.Book(), 21), 3);
    QTest::mouseClick(form.VisG->viewport(), Qt::LeftButton, {},
                      form.VisG->visualRect(cell).center());
    ASSERT_EQ(form.Book().SelVisNo, visit);

    IModalRunner* scripted = SetModalRunner(nullptr);
    QStringList shown;
    // Each modal window is closed by its close box once it is up, as the registrar closes it.
    QTimer closer;
    closer.setInterval(20);
    QObject::connect(&closer, &QTimer::timeout, [&shown] {
        if (QWidget* w = QApplication::activeModalWidget()) {
            shown << QString::fromLatin1(w->metaObject()->className());
            w->close();
        }
    });
    closer.start();
    form.Talon1Btn->click();
    form.UpdItem->trigger();
    QTest::mouseDClick(form.VisG->viewport(), Qt::LeftButton, {},
                       form.VisG->visualRect(cell).center());
    form.Talon1Btn->click();
    closer.stop();
    SetModalRunner(scripted);
    RegisterVisitEditor(QStringLiteral("TVisForm"), {});
    EXPECT_EQ(shown,
              (QStringList{"QPrintPreviewDialog", "TVisForm", "TVisForm", "QPrintPreviewDialog"}));
    EXPECT_EQ(form.Book().SelVisNo, visit);
}

// The row headers are as wide as the longest specialist's name drawn bold, so a long name shows
// whole, and the evened columns leave them that width.
TEST_P(VisGridTest, ALongSpecialistsNameShowsWholeInItsRowHeader)
{
    const QString name = QStringLiteral("Константинопольская Александра Владимировна");
    Exec("update PERSONS set PER_FULL_NAME = :N where PER_NO = 21", {{"N", name}});
    TVisDayForm form(nullptr, Db());
    form.resize(1300, 700);
    form.show();
    form.DateE->setDate(Day);
    form.InitRefreshCells();
    ASSERT_GE(Row(form.Book(), 21), 1);
    QFont bold = form.VisG->viewport()->font();
    bold.setBold(true);
    EXPECT_GE(form.VisG->columnWidth(0), QFontMetrics(bold).horizontalAdvance(name) + 4);

    // "Упорядочить равномерно по ширине": the other columns share what that wide header leaves.
    const int header = form.VisG->columnWidth(0);
    ASSERT_GT(header, 130);
    const int cols = form.VisG->model()->columnCount();
    form.EvenBtn->click();
    EXPECT_EQ(form.VisG->columnWidth(0), header);
    EXPECT_EQ(form.VisG->horizontalHeader()->defaultSectionSize(),
              std::max(8, qRound(double(form.VisG->viewport()->width() - header) / (cols - 1))));
}

// The day grid's label modes are recognised by the words of messages 1837 and 1838 (loaded
// visits) and 1839 and 1840 (a visit booked in a cell), and its off-hours cells coloured by the
// texts of 1841-1844: an interface whose messages say "Surname" labels by surname under that
// setting, where the Russian word alone would give no label.
TEST_P(VisGridTest, DayGridWordsAndStatusColoursAreItsMessages)
{
    Exec("update RECEPTIONS set RCP_STATUS = 'ДЕЖ' where RCP_NO = 1");
    Visit(12, At(9, 40), At(10, 20));
    struct TSeen
    {
        QString Loaded, Booked;
        QColor OffHours;
    };
    const auto seen = [this] {
        TVisDayForm form(nullptr, Db());
        form.setAttribute(Qt::WA_DontShowOnScreen);
        form.resize(1300, 700);
        form.show();
        form.DateE->setDate(Day);
        form.InitRefreshAll();
        QCoreApplication::processEvents();
        TSeen s;
        const int row = Row(form.Book(), 20);
        if (row < 1)
            return s;
        s.Loaded = form.Book().Grid.Cell(2, row);
        // 12:20 is off the hours of the row's first entry, whose status is "ДЕЖ".
        const QRect r = form.VisG->visualRect(form.VisG->model()->index(row, 6));
        const QImage image = form.VisG->viewport()->grab().toImage();
        s.OffHours = image.pixelColor(r.center() * image.devicePixelRatio());
        if (form.Book().SelectCell(7, row) && form.Book().DropVisitAtCell(7, row, {}, 0, 21))
            s.Booked = form.Book().Grid.Cell(7, row);
        return s;
    };
    EnsureVissDM()->PatLabelMode = QStringLiteral("Фамилия");
    const TSeen russian = seen();
    EXPECT_TRUE(russian.Loaded.contains(QStringLiteral("Сидоров"))) << russian.Loaded.toStdString();
    EXPECT_TRUE(russian.Booked.contains(QStringLiteral("Ааронов"))) << russian.Booked.toStdString();
    EXPECT_EQ(russian.OffHours, QColor(172, 255, 172));

    Exec("delete from VISITS where VIS_PAT_NO = 21");
    for (const auto& [no, text] : {std::pair{1837, "Surname"},
                                   {1838, "Card"},
                                   {1839, "Surname"},
                                   {1840, "Card"},
                                   {1844, "(ДЕЖ)"}})
        Exec("insert into MESSAGES (MES_NO, MES_RUS) values (:No, :T)",
             {{"No", no}, {"T", QString::fromUtf8(text)}});
    EnsureVissDM()->PatLabelMode = QStringLiteral("Surname");
    const TSeen english = seen();
    EXPECT_TRUE(english.Loaded.contains(QStringLiteral("Сидоров"))) << english.Loaded.toStdString();
    EXPECT_TRUE(english.Booked.contains(QStringLiteral("Ааронов"))) << english.Booked.toStdString();
    EXPECT_EQ(english.OffHours, QColor(255, 157, 157)); // the last text found wins
}

// The days grid's label modes are recognised by the words of messages 1833 and 1834 (loaded
// visits) and 1835 and 1836 (a visit booked in a cell): an interface whose messages say
// "Surname" labels by surname under that setting, where the Russian word alone gives no label.
TEST_P(VisGridTest, DaysGridWordsAreItsMessages)
{
    Visit(11, At(10, 0), At(10, 40));
    for (const auto& [no, text] : {std::pair{1833, "Surname"},
                                   {1834, "Card"},
                                   {1835, "Surname"},
                                   {1836, "Card"}})
        Exec("insert into MESSAGES (MES_NO, MES_RUS) values (:No, :T)",
             {{"No", no}, {"T", QString::fromUtf8(text)}});
    EnsureVissDM()->PatLabelMode = QStringLiteral("Surname");
    TVisDaysForm form(nullptr, Db());
    TVisDaysBook& book = form.DaysBook();
    book.Grid.Columns = BuildAutoColumns(QStringLiteral("09:00"), QStringLiteral("19:00"), 40);
    book.State.DateS = Day;
    book.State.DateF = Day;
    book.State.DocNo = 20;
    book.InitRefreshAll();
    ASSERT_EQ(book.Grid.RowCount(), 1);
    EXPECT_TRUE(book.Grid.Cell(2, 1).startsWith(QStringLiteral("Иванов")))
        << book.Grid.Cell(2, 1).toStdString();
    ASSERT_TRUE(book.SelectCell(5, 1) && book.DropVisitAtCell(5, 1, {}, 0, 11));
    EXPECT_TRUE(book.Grid.Cell(5, 1).startsWith(QStringLiteral("Иванов")))
        << book.Grid.Cell(5, 1).toStdString();
}

// Beside the navigator the days grid's "Специалист:" shows a long name whole (the edit grows up to
// a third of the screen's width).
TEST_P(VisGridTest, DaysGridShowsTheSpecialistWhole)
{
    TVisDaysForm form(nullptr, Db());
    form.setAttribute(Qt::WA_DontShowOnScreen);
    form.resize(1366 - 240, 650);
    form.show();
    const QString name = QStringLiteral("Константинопольская Анастасия А.");
    form.SetDoc(20, name);
    QCoreApplication::processEvents();
    EXPECT_GE(form.DocE->contentsRect().width(), form.DocE->fontMetrics().horizontalAdvance(name));
    EXPECT_LE(form.DocE->geometry().right(), form.width());
}

// The colour scale under the options: the rainbow, white once "Радуга:" is cleared.
TEST_P(VisGridTest, RainbowScaleFollowsItsBox)
{
    TVisDayForm form(nullptr, Db());
    const auto at = [&form](int x) { return form.PaletteImg->pixmap().toImage().pixelColor(x, 5); };
    EXPECT_EQ(at(40), ColorRefToQColor(RainbowPalette[0]));
    EXPECT_EQ(at(40 + 100), ColorRefToQColor(RainbowPalette[200]));
    form.RainbowCB->click();
    EXPECT_EQ(at(40 + 100), QColor(Qt::white));
    form.RainbowCB->click();
    EXPECT_EQ(at(40 + 100), ColorRefToQColor(RainbowPalette[200]));
}

TEST_P(VisGridTest, RegistrySlotsOpenTheGridsAndTheSchedule)
{
    RegisterVisGridWindows();
    RegisterRcpsForm();
    SetMainDatabase(Db());
    // The register's "Записать" and the main window's actions open these slots.
    std::unique_ptr<QWidget> day(WindowFactory(VisDayFormSlot)(nullptr));
    std::unique_ptr<QWidget> days(WindowFactory(VisDaysFormSlot)(nullptr));
    std::unique_ptr<QWidget> schedule(WindowFactory(RcpsFormSlot)(nullptr));
    SetMainDatabase(nullptr);
    EXPECT_TRUE(dynamic_cast<TVisDayForm*>(day.get()));
    // The days grid starts with the logged-in user's person and his room of the day.
    auto* daysForm = dynamic_cast<TVisDaysForm*>(days.get());
    ASSERT_TRUE(daysForm);
    EXPECT_EQ(daysForm->DocFilterNo, 20);
    EXPECT_EQ(daysForm->DocE->text(), QStringLiteral("Петров Петр"));
    EXPECT_TRUE(dynamic_cast<TRcpsForm*>(schedule.get()));
    schedule.reset();
    FreeRcpsDM();
}
