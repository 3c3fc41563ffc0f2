/*
 * Drives the accommodation window THcpsForm against a test database: a test writes stays with
 * AddStay, opens the form on a run of days in March 2024, acts through its widgets, then checks
 * both the grid model and the VISITS table. Stays are written before Open, since the form reads
 * them there. Answers for modal dialogs are queued before the action that raises them. Grid column
 * 0 is the room and column n the n-th day, so in a window that starts on 1 March the column number
 * is the day of the month.
 */
#include "StayFixture.h"

#include "core/shell/ModuleNames.h"
#include "core/db/QueryModel.h"
#include "scheduling/accommodation/HcpsForm.h"

#include <QApplication>
#include <QCheckBox>
#include <QDateEdit>
#include <QFontMetrics>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTest>

#include <algorithm>

class HcpsFormTest : public TStayTest
{
protected:
    void SetUp() override
    {
        TStayTest::SetUp();
        // AddStay writes its rows with visit type 105, and this is the catalogue row that number
        // refers to.
        Exec("insert into VISTYPES (VTY_NO, VTY_CODE, VTY_NAME) values (105, '105', 'Заселение')");
    }
    void TearDown() override
    {
        // The editor registry outlives a single test, so the fake editor one test registers under
        // this name is dropped here; for the other tests the call changes nothing they use.
        RegisterVisitEditor(QStringLiteral("TContactForm"), {});
        TStayTest::TearDown();
    }

    // The form is sized but not shown; tests that need real geometry or input show it themselves.
    // The date is set before InitRefreshQuery, so the query it runs already covers the wanted
    // days. The caller owns the form.
    std::unique_ptr<THcpsForm> Open(const QDate& first = M(1))
    {
        auto f = std::make_unique<THcpsForm>();
        f->resize(1200, 600);
        f->DateE->setDate(first);
        f->InitRefreshQuery();
        return f;
    }
    // Codes come in row order, so comparisons with this list check the order of the rooms as well
    // as their presence.
    static QStringList RoomCodes(THcpsForm& f)
    {
        QStringList out;
        for (int r = 0; r < f.GridModel().Grid().RowCount(); ++r)
            out << f.GridModel().Grid().Room(r).Code;
        return out;
    }
    // Runs the window statement alone, without form or grid, to show which stays the SQL itself
    // selects. The keys are sorted because row order is not under test; AddStay hands out rising
    // keys, so expected lists can be written in order of insertion.
    QList<double> StaysRead(const QDate& first, int days)
    {
        TStayWindow w;
        w.First = first;
        w.Days = days;
        const TStaySql sql = StaysSql(w);
        TQuery q(Db());
        PrepareStatement(q, sql.Text, sql.Params);
        QList<double> keys;
        for (q.Open(); !q.Eof(); q.Next())
            keys << q.FieldByName(QStringLiteral("VIS_NO")).AsFloat();
        std::sort(keys.begin(), keys.end());
        return keys;
    }
};

// The window of 10.03 to 21.03 (12 days) over stays with their six dates partly empty.
TEST_P(HcpsFormTest, WindowQueryOverSixDatesWithNulls)
{
    // The window is closed at its start and open at its end: 10 March plus 12 days stops before 22
    // March. A stay whose last date is the 10th therefore counts, one that begins on the 21st
    // counts too, and one that begins on the 22nd does not.
    const double inside = AddStay({.Ord = 1, .FS = M(12), .FF = M(14)});
    AddStay({.Ord = 1, .FS = M(1), .FF = M(9)});   // all before
    AddStay({.Zap = 1, .PS = M(22), .PF = M(25)}); // all on or after the end
    const double straddles = AddStay({.Obr = 1, .RS = M(5), .RF = M(10)}); // ends on the first day
    const double across = AddStay({.Obr = 1, .RS = M(1), .RF = M(31)});
    // Only one of the six dates is filled. In SQL a comparison with null is not true, so the
    // statement has to step over the empty dates or this stay would be lost.
    const double openStart = AddStay({.Zap = 1, .PF = M(15)});
    AddStay({.Kon = 1}); // no dates at all
    const double lastDay = AddStay({.Ord = 1, .FS = M(21), .FF = M(28)});
    // Inside the window, but its client's card is gone: left out, as a join with the clients
    // leaves it.
    AddStay({.Pat = 777, .Ord = 1, .FS = M(12), .FF = M(13)});
    const double other = AddStay({.Cab = 42, .Pat = 102, .Zap = 1, .PS = M(11), .PF = M(11)});
    EXPECT_EQ(StaysRead(M(10), 12),
              (QList<double>{inside, straddles, across, openStart, lastDay, other}));
    // Each stay with its own client's name.
    TStayWindow w;
    w.First = M(10);
    w.Days = 12;
    TQuery q(Db());
    // With false as the last argument, rooms without stays get no row. The stays found lie in
    // rooms 41 and 42, so the grid has two rows and room 301 is absent. The query stays open on
    // its rows, which the loop below walks again from the first.
    const TStayGrid grid = LoadStayGrid(q, w, false);
    QStringList names;
    for (q.First(); !q.Eof(); q.Next())
        names << QStringLiteral("%1 %2")
                     .arg(q.FieldByName(QStringLiteral("VIS_NO")).AsFloat())
                     .arg(q.FieldByName(QStringLiteral("PER_FULL_NAME")).AsString());
    QStringList expected;
    for (double key : {inside, straddles, across, openStart, lastDay})
        expected << QStringLiteral("%1 Сидоров Семен").arg(key);
    expected << QStringLiteral("%1 Кузнецова Анна").arg(other);
    // Both lists are sorted as text, so the check holds whatever order the grid's query returns
    // its rows in.
    names.sort();
    expected.sort();
    EXPECT_EQ(names, expected);
    ASSERT_EQ(grid.RowCount(), 2);
    EXPECT_EQ(grid.Room(1).Code, QStringLiteral("202"));
    // Columns count from the window's first day: the 10th is column 1, so the 11th is column 2.
    ASSERT_EQ(grid.Cell(1, 2).size(), size_t(1)) << "room 202 on the 11th";
    EXPECT_EQ(grid.Cell(1, 2)[0].Label, QStringLiteral("Кузнецова Анна"));
}

TEST_P(HcpsFormTest, FreeRoomsFloorsAndHiddenStays)
{
    // Rooms 301 and 202 are occupied and 201 is left free, so hiding the free rooms has exactly
    // one row to remove.
    AddStay({.Cab = 43, .Ord = 1, .FS = M(2), .FF = M(3)});
    const double hidden = AddStay({.Cab = 42, .Ord = 1, .FS = M(2), .FF = M(3), .Pmt = 121});
    // Read before Open, because opening the form switches the shared colours for the whole
    // process; the fixture's reset makes the first value predictable.
    EXPECT_EQ(StayStateColor(TStaySlot::Request), QColor(232, 232, 0));
    auto f = Open();
    // The grid's legend gives the shared colours from now on.
    EXPECT_EQ(StayStateColor(TStaySlot::Request), QColor(244, 239, 34));
    EXPECT_EQ(f->LegendPanels.size(), size_t(StaySlotCount));
    EXPECT_EQ(RoomCodes(*f), (QStringList{"201", "202", "301"}));
    // Without right 100000 a stay of method 121 still occupies its room, in the grid and the
    // list, or the room would look free for a second booking.
    EXPECT_EQ(f->GridModel().Grid().CellVisitNo(1, 2), hidden);
    ASSERT_EQ(f->GridModel().Grid().Cell(1, 2).size(), size_t(1));
    EXPECT_EQ(f->GridModel().Grid().Cell(1, 2)[0].Label, QStringLiteral("Сидоров Семен"));
    EXPECT_TRUE(f->TabVis().Locate(QStringLiteral("VIS_NO"), hidden)) << "in the list too";
    // The payment method and the sums are part of the data set but must not be visible in the
    // list. A field's index serves as the list's column number here, so the list has to keep the
    // field order.
    for (int c = 0; c < f->TabVis().FieldCount(); ++c) {
        const QString field = f->TabVis().FieldName(c);
        if (field == QLatin1String("VIS_PMT_NO") || field.startsWith(QLatin1String("VIS_SUM"))) {
            EXPECT_TRUE(f->VisDBG->isColumnHidden(c)) << qPrintable(field);
        }
    }
    // Changing the box is enough: the grid is rebuilt from its signal, with no refresh call in
    // between.
    f->FreeCB->setChecked(false);
    EXPECT_EQ(RoomCodes(*f), (QStringList{"202", "301"}));
    f->FreeCB->setChecked(true);
    // The floor of rooms 201 and 202.
    Exec("insert into OPTIONS (OPT_NO, OPT_USE_NO, OPT_CAB_NO) values (2, 2, 40)");
    // The update reaches every OPTIONS row, the fixture's and the one just added, so the result
    // does not depend on which of them the form reads.
    Exec("update OPTIONS set OPT_CAB_NO = 40");
    auto floor = Open();
    // Rooms 41 and 42 name room 40 as their parent, while 43 has none and drops out, although free
    // rooms are still shown.
    floor->FloorCB->setChecked(true);
    EXPECT_EQ(RoomCodes(*floor), (QStringList{"201", "202"}));
}

TEST_P(HcpsFormTest, DayCountAcceptsWholeNumbersFromOne)
{
    auto f = Open();
    EXPECT_EQ(f->GridModel().Grid().Days(), 12);
    // A text that is no whole number from 1 up leaves the last good count in force. The model has
    // one column more than there are days, for the room: 12 days give 13 columns, and 31 give 32.
    for (const char* text : {"0", "abc", "-3", ""}) {
        f->NColE->setText(QString::fromLatin1(text));
        f->NColEChange();
        EXPECT_EQ(f->GridModel().Grid().Days(), 12) << text;
        EXPECT_EQ(f->GridModel().columnCount(), 13) << text;
    }
    f->NColE->setText(QStringLiteral("31"));
    f->NColEChange();
    EXPECT_EQ(f->GridModel().columnCount(), 32);
    f->NColE->setText(QStringLiteral("1"));
    f->QntDnBtnClick(); // stops at 1
    EXPECT_EQ(f->NColE->text(), QStringLiteral("1"));
}

TEST_P(HcpsFormTest, BookingASelectionAndTheCellClick)
{
    // The two stays share the 4th: the first guest leaves on the day the second one's booking
    // begins.
    const double first = AddStay({.Cab = 41, .Ord = 1, .FS = M(2), .FF = M(4)});
    const double second = AddStay({.Cab = 41, .Pat = 102, .Zap = 1, .PS = M(4), .PF = M(6)});
    auto f = Open();
    f->HcpG->setCurrentIndex(f->GridModel().index(0, 4));
    f->HcpGSelectCell(0, 4);
    // On the shared day the cell stands for its first strip, the stay that is lived in. Choosing
    // the cell also moves the stays list to the same record, which the next checks rely on.
    EXPECT_EQ(f->CurVisit(), first);
    EXPECT_EQ(f->CurRoom(), 41);
    EXPECT_EQ(f->TabVis().FieldByName(QStringLiteral("VIS_NO")).AsFloat(), first);
    EXPECT_TRUE(f->UpdDonBtn->isEnabled()); // the current stay is lived in
    f->HcpGSelectCell(0, 6);
    EXPECT_EQ(f->CurVisit(), second);
    // A booking cannot be checked out, so moving from the lived-in stay to the booked one must
    // disable the button again.
    EXPECT_FALSE(f->UpdDonBtn->isEnabled());

    // Room 202 from the 8th to the 10th booked.
    QItemSelectionModel* sel = f->HcpG->selectionModel();
    // The selection has to exist before HcpGSelectCell runs, since that call turns it into dates:
    // columns 8 to 10 become 8 March to 10 March.
    sel->select(QItemSelection(f->GridModel().index(1, 8), f->GridModel().index(1, 10)),
                QItemSelectionModel::ClearAndSelect);
    f->HcpGSelectCell(1, 8);
    EXPECT_EQ(f->SelFirst(), M(8));
    EXPECT_EQ(f->SelLast(), M(10));
    // The dialog is modal and runs inside click(), so its script is queued first. It checks the
    // dates taken from the selection, presses the booking button, types a name and confirms.
    Runner.Queue([](QDialog* d) {
        auto* v = static_cast<TVihForm*>(d);
        EXPECT_EQ(v->DatePSE->text(), QStringLiteral("08.03.2024"));
        EXPECT_EQ(v->DatePFE->text(), QStringLiteral("10.03.2024"));
        v->SetPreBtn->click();
        v->PatNameE->setText(QStringLiteral("Смирнов"));
        // setText does not emit textEdited, which Qt keeps for typing by the user, so the signal
        // is sent by hand to run what the dialog does on typed names.
        Q_EMIT v->PatNameE->textEdited(QStringLiteral("Смирнов"));
        PressOk(d);
        return 0;
    });
    ASSERT_TRUE(f->InsBroBtn->isEnabled());
    f->InsBroBtn->click();
    EXPECT_EQ(Count("select count(*) from VISITS where VIS_CAB_NO = 42 and VIS_ZAP = 1"), 1);
    EXPECT_TRUE(Vis->DefOrigin.isEmpty()) << "the command is cleared afterwards";
    // Room 42 had no visit before, so this query can only find the one just booked.
    const double booked = Number("select VIS_NO from VISITS where VIS_CAB_NO = 42");
    EXPECT_EQ(f->GridModel().Grid().CellVisitNo(1, 9), booked) << "the grid was refreshed";
}

TEST_P(HcpsFormTest, DeleteWithItsLogRowAndReadOnly)
{
    const double key = AddStay({.Ord = 1, .FS = M(2), .FF = M(4)});
    auto f = Open();
    f->HcpGSelectCell(0, 2);
    // The read-only right outweighs the right to delete: with both granted and a Yes queued, the
    // stay remains and no log row is written.
    GrantRights({105012, StayReadOnlyRight});
    Dialogs_.QueueAnswer(QMessageBox::Yes);
    EXPECT_FALSE(f->VihDelBtnClick());
    EXPECT_EQ(Count("select count(*) from VISITS"), 1);
    EXPECT_EQ(LogRows("D"), 0);
    GrantRights({105012});
    // Refusing the question also returns false, so a caller can tell by the result whether the
    // stay is gone.
    Dialogs_.QueueAnswer(QMessageBox::No);
    EXPECT_FALSE(f->VihDelBtnClick());
    Dialogs_.QueueAnswer(QMessageBox::Yes);
    EXPECT_TRUE(f->VihDelBtnClick());
    EXPECT_EQ(Count("select count(*) from VISITS where VIS_NO = :K", {{"K", key}}), 0);
    EXPECT_EQ(LogRows("D"), 1);
    // The grid is read again by the command itself; without that the deleted stay would still be
    // drawn.
    EXPECT_TRUE(f->GridModel().Grid().Cell(0, 2).empty());
}

TEST_P(HcpsFormTest, OtherEventPresetsTheCatalogueType)
{
    AddStay({.Ord = 1, .FS = M(2), .FF = M(4)});
    // The command needs an editor registered under this name. The fake one lets the test look at
    // the presets without the real dialog.
    RegisterVisitEditor(QStringLiteral("TContactForm"), EditorOf<TFakeVisEditor>());
    auto f = Open();
    f->HcpGSelectCell(0, 3);
    // The presets are checked while the editor is open. Client and room come from the chosen
    // cell's stay and row, and the start from its column: column 3 is 3 March.
    Runner.Queue([](QDialog*) {
        EXPECT_EQ(UdiDM()->NewVtyNo, 999);
        EXPECT_EQ(UdiDM()->NewPerNo, 101);
        EXPECT_EQ(UdiDM()->NewCabNo, 41);
        EXPECT_EQ(UdiDM()->NewStart.date(), QDate(2024, 3, 3));
        return 2;
    });
    // The button is found by its object name, which carries the visit type's number, 999.
    QPushButton* other = f->findChild<QPushButton*>(QStringLiteral("Eve999Btn"));
    ASSERT_NE(other, nullptr);
    EXPECT_EQ(other->text(), QStringLiteral("Другое событие..."));
    other->click();
    EXPECT_EQ(Runner.Shown(), 1);
    EXPECT_FALSE(f->EventBtns.front()->isEnabled()) << "the resident is a client";
}

TEST_P(HcpsFormTest, RoomHeaderOpensTheRoomCardAndKeysRunTheCommands)
{
    AddStay({.Ord = 1, .FS = M(2), .FF = M(4)});
    QList<double> opened;
    // The recorder replaces the registered room card and notes the key it is asked for. It holds a
    // reference to the local list, so the former opener must be put back before this test ends.
    const TRecordOpener old = RegisterRecordOpener(RecordForm::HieCab, [&](double key) {
        opened << key;
        return false;
    });
    auto f = Open();
    // visualRect and the mouse clicks need a view that has been laid out, so the form is shown
    // here. Clicks go to the viewport, where an item view receives its mouse events.
    f->show();
    QTest::mouseClick(f->HcpG->viewport(), Qt::LeftButton, {},
                      f->HcpG->visualRect(f->GridModel().index(1, 0)).center());
    EXPECT_EQ(opened, QList<double>{42});
    QTest::mouseClick(f->HcpG->viewport(), Qt::LeftButton, {},
                      f->HcpG->visualRect(f->GridModel().index(0, 3)).center());
    EXPECT_EQ(opened.size(), 1) << "a day cell opens no card";
    EXPECT_EQ(f->CurRoom(), 41);
    // The refusal is queued before the key is pressed, so Delete gets as far as its question and
    // the stay is still there afterwards.
    Dialogs_.QueueAnswer(QMessageBox::No);
    QApplication::setActiveWindow(f.get());
    f->HcpG->setFocus();
    QTest::keyClick(f->HcpG, Qt::Key_Delete);
    EXPECT_TRUE(
        Dialogs_.ShownTexts().join(u'|').contains(QStringLiteral("Удалить данные о заселении?")));
    EXPECT_EQ(Count("select count(*) from VISITS"), 1);
    RegisterRecordOpener(RecordForm::HieCab, old);
}

// The room column shows each room's code and price whole; the days share what it leaves, so the
// grid needs no sideways scrolling, and the zoom's steps survive a new fit of the columns.
TEST_P(HcpsFormTest, RoomColumnShowsItsHeadersAndTheDaysFitBesideIt)
{
    // A room with a long code and a long price, so that the first column has to grow for both
    // texts and not just for its short neighbours.
    Exec("insert into CABINETS (CAB_NO, CAB_CODE, CAB_NAME, CAB_TYPE, CAB_PRC_SPR) values "
         "(44, 'Люкс 401 А', 'Люкс двухместный', 3, '5400 руб./сут.')");
    auto f = Open();
    // The window is laid out as if shown but does not appear on the screen, which gives real
    // widths to measure.
    f->setAttribute(Qt::WA_DontShowOnScreen);
    f->show();
    QApplication::processEvents();
    QHeaderView* header = f->HcpG->horizontalHeader();
    QFont bold = f->HcpG->font();
    bold.setBold(true);
    // The code is measured in bold and the price in the plain font; the wider of the two sets the
    // least width for the column.
    const int code = QFontMetrics(bold).horizontalAdvance(QStringLiteral("Люкс 401 А"));
    const int price =
        QFontMetrics(f->HcpG->font()).horizontalAdvance(QStringLiteral("5400 руб./сут."));
    // The columns must fill the view without passing it. An equal share in whole pixels among 31
    // days can leave up to 30 pixels over, which the allowance of 40 covers.
    for (const char* days : {"12", "31"}) {
        f->NColE->setText(QLatin1String(days));
        f->NColEChange();
        EXPECT_GT(f->HcpG->columnWidth(0), std::max(code, price) + 2) << days;
        EXPECT_GE(f->HcpG->columnWidth(0), header->sectionSizeHint(0)) << days << " corner";
        EXPECT_LE(header->length(), f->HcpG->viewport()->width()) << days;
        EXPECT_GT(header->length(), f->HcpG->viewport()->width() - 40) << days;
    }
    const int room = f->HcpG->columnWidth(0);
    const int day = f->HcpG->columnWidth(1);
    // Steps add up and touch the day columns only: two calls of 2 make each day 4 pixels wider,
    // and the room column keeps its width.
    f->Zoom(2, 0);
    f->Zoom(2, 0);
    f->DateE->setDate(M(8)); // read again: the columns are fitted anew
    EXPECT_EQ(f->HcpG->columnWidth(0), room);
    EXPECT_EQ(f->HcpG->columnWidth(1), day + 4);
}

namespace {
void ApplyGridFontStyleTo(QTableView* grid)
{
    QFont bold = grid->font();
    bold.setBold(true);
    grid->setFont(bold);
}
} // namespace

// The stays list shows whole names, types and dates; the stay's "ID" takes the free width.
TEST_P(HcpsFormTest, StaysListShowsWholeNamesAndDates)
{
    Exec("update PERSONS set PER_FULL_NAME = 'Константинопольская Александра' where PER_NO = 102");
    AddStay({.Cab = 41, .Pat = 102, .Ord = 1, .FS = M(10), .FF = M(12)});
    auto f = Open(M(9));
    f->resize(1366, 700); // the window maximised on the screen
    f->setAttribute(Qt::WA_DontShowOnScreen);
    f->show();
    // Lets the first layout finish, so that the font change below meets columns that were already
    // fitted to the narrower font.
    QApplication::processEvents();
    // The grid font (bold) comes at the window's activation, while the list's page is hidden.
    ApplyGridFontStyleTo(f->VisDBG);
    f->PagesPC->setCurrentWidget(f->VisDBG);
    // Two passes, so that work posted while the first one runs is also done before the widths are
    // measured.
    QApplication::processEvents();
    QApplication::processEvents();
    QTableView* g = f->VisDBG;
    ASSERT_GT(g->model()->rowCount(), 0);
    // Taken after the switch to bold; texts measured in the earlier font would be narrower and
    // could hide a column that is cut off.
    const QFontMetrics fm(g->font());
    const auto column = [&f](const char* field) {
        return f->TabVis().FindFieldIndex(QLatin1String(field));
    };
    for (const auto& [field, text] :
         {std::pair{"PER_FULL_NAME", QStringLiteral("Константинопольская Александра")},
          std::pair{"VIS_PAT_NAME", QStringLiteral("ПРОЖИВАНИЕ")},
          std::pair{"VIS_DATE_FS", QStringLiteral("10.03.2024")}})
        EXPECT_GT(g->columnWidth(column(field)), fm.horizontalAdvance(text)) << field;
    // The free width goes to the stay's key, the last column, and no further.
    EXPECT_GE(g->horizontalHeader()->length(), g->viewport()->width() - 40);
    // The total may not pass the view either, or the list would need sideways scrolling.
    EXPECT_LE(g->horizontalHeader()->length(), g->viewport()->width());
}

// TEST_P bodies run only for the parameters supplied here, so each test above is repeated for each
// database engine.
KV_INSTANTIATE_ENGINES(HcpsFormTest);
