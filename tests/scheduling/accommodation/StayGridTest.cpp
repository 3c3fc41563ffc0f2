/*
 * Checks how stays become coloured strips in the cells of TStayGrid, with no database and no
 * window. Rows are built in memory, the grid is filled for one room or a few, and the tests read
 * cells, headers and texts back. Day columns count from 1, so with a window from 1 March the
 * column equals the day. State colours are shared by the process and are reset around each test.
 */
#include "scheduling/accommodation/StayGrid.h"

#include <gtest/gtest.h>

namespace {

QDate D(int day, int month = 3)
{
    return QDate(2024, month, day);
}

// A bare stay in room 41. It draws nothing until the caller sets a state flag together with that
// state's dates.
TStayRow Stay(double visNo, const QString& name)
{
    TStayRow r;
    r.VisNo = visNo;
    r.CabNo = 41;
    r.PatNo = 101;
    r.PatName = name;
    return r;
}

TStayGrid GridOf(const std::vector<TStayRow>& stays, int days = 12)
{
    TStayGrid g;
    // Reset comes first, because it sets the first day and the number of columns that filling
    // places the strips in. The single room is row 0.
    g.Reset(D(1), days);
    g.FillAllRooms({{41, QStringLiteral("201"), QString(), QColor(), QString()}}, stays);
    return g;
}

QStringList Labels(const TStayCell& cell)
{
    QStringList out;
    for (const TStayStrip& s : cell)
        out << s.Label;
    return out;
}

} // namespace

class StayGridTest : public ::testing::Test
{
protected:
    // Other tests in the same process may have switched to the legend's colours, so the defaults
    // are restored before each test as well as after it.
    void SetUp() override { ResetStayStateColors(); }
    void TearDown() override { ResetStayStateColors(); }
};

TEST_F(StayGridTest, TwoStaysOnADayGiveTwoStripsAndTheFirstIsTaken)
{
    // The first stay ends on the 4th and the booking begins that day, so only column 4 holds two
    // strips.
    TStayRow a = Stay(1001, QStringLiteral("Сидоров"));
    a.Ord = 1;
    a.FS = D(2);
    a.FF = D(4);
    TStayRow b = Stay(1002, QStringLiteral("Кузнецова"));
    b.Zap = 1;
    b.PS = D(4);
    b.PF = D(6);
    const TStayGrid g = GridOf({a, b});
    const TStayCell& cell = g.Cell(0, 4); // the 4th
    ASSERT_EQ(cell.size(), 2u);
    // A colour is written as red + green * 256 + blue * 65536: the stay colour (136, 136, 255)
    // gives 16746632, and the booking's green of 196 gives 50176.
    const qint64 stay = 136 + 136 * 256 + 255 * 65536;
    const qint64 booking = 196 * 256;
    // The text starts with the number of strips in braces. Each strip's own number then brackets
    // its label, its colour (C) and its visit key (V).
    EXPECT_EQ(AccommodationCellText(cell),
              QStringLiteral("{2} 1<Сидоров>1C<%1>C1V<1001>V1 2<Кузнецова>2C<%2>C2V<1002>V2")
                  .arg(stay)
                  .arg(booking));
    EXPECT_EQ(g.CellVisitNo(0, 4), 1001);
    EXPECT_EQ(g.CellVisitNo(0, 5), 1002);
    // A free day answers with visit 0 and an empty text, without even a zero count.
    EXPECT_EQ(g.CellVisitNo(0, 1), 0);
    EXPECT_EQ(AccommodationCellText(g.Cell(0, 1)), QString());
}

TEST_F(StayGridTest, StateRule)
{
    // A repair that is also a request is shown twice over the request days.
    TStayRow repair = Stay(1, QStringLiteral("Сидоров"));
    // Both states read the same pair of dates, so the 3rd and 4th carry two strips: the repair
    // first, under its own word, then the request under the client's name.
    repair.Kon = 1;
    repair.Obr = 1;
    repair.RS = D(3);
    repair.RF = D(4);
    // A checked-out stay is drawn over its stay range in the stay colour.
    TStayRow out = Stay(2, QStringLiteral("Кузнецова"));
    // Once Ord is set the booking range no longer counts, even with Zap still on. Of the 8th to
    // the 12th only the 9th and 10th, the stay's own days, are drawn.
    out.Ord = 2;
    out.Zap = 1;
    out.PS = D(8);
    out.PF = D(12);
    out.FS = D(9);
    out.FF = D(10);
    const TStayGrid g = GridOf({repair, out});
    EXPECT_EQ(Labels(g.Cell(0, 3)),
              (QStringList{QStringLiteral("РЕМОНТ"), QStringLiteral("Сидоров")}));
    EXPECT_EQ(g.Cell(0, 3)[0].Slot, TStaySlot::Repair);
    EXPECT_EQ(g.Cell(0, 3)[1].Slot, TStaySlot::Request);
    EXPECT_TRUE(g.Cell(0, 5).empty());
    EXPECT_TRUE(g.Cell(0, 8).empty()) << "the booking range of a stay is not drawn";
    ASSERT_EQ(g.Cell(0, 9).size(), 1u);
    EXPECT_EQ(g.Cell(0, 9)[0].Slot, TStaySlot::Stay);
    EXPECT_EQ(g.Cell(0, 9)[0].Colour, QColor(136, 136, 255));
    EXPECT_TRUE(g.Cell(0, 11).empty());
}

TEST_F(StayGridTest, RangesAreWalkedOverTheWindowOnly)
{
    struct TCase
    {
        const char* Name;
        QDate First, Last;
        QList<int> Columns; // the columns the strip covers
    };
    // The window is 1 to 12 March. An empty start reaches back to the first column, but an empty
    // end does not run on: it marks the start day alone. The range of two centuries is some 73,000
    // days, of which only the 12 in the window may be marked.
    const TCase cases[] = {
        {"inside", D(3), D(5), {3, 4, 5}},
        {"empty start covers every column up to the end", QDate(), D(3), {1, 2, 3}},
        {"empty end marks only the start day", D(6), QDate(), {6}},
        {"no dates at all", QDate(), QDate(), {}},
        {"over the whole window, from a century away",
         QDate(1900, 1, 1),
         QDate(2100, 1, 1),
         {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}},
        {"before the window", D(1, 1), D(29, 2), {}},
        {"on the last day and after", D(12), D(20), {12}},
        {"end before start", D(5), D(3), {}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        // A grid with the room but no stays, so every strip found below comes from the one call
        // under test.
        TStayGrid g = GridOf({});
        g.PutStripInCells(0, {7, QStringLiteral("X"), TStaySlot::Stay, QColor()}, c.First, c.Last);
        QList<int> columns;
        for (int col = 1; col <= g.Days(); ++col)
            if (!g.Cell(0, col).empty())
                columns << col;
        EXPECT_EQ(columns, c.Columns);
    }
}

TEST_F(StayGridTest, TenStaysInACellAreAllKept)
{
    std::vector<TStayRow> stays;
    for (int i = 1; i <= 10; ++i) {
        TStayRow s = Stay(100 + i, QStringLiteral("Гость %1").arg(i));
        s.Obr = 1;
        // One-day ranges put all ten stays in column 2 and nowhere else.
        s.RS = s.RF = D(2);
        stays.push_back(s);
    }
    const TStayGrid g = GridOf(stays);
    ASSERT_EQ(g.Cell(0, 2).size(), 10u);
    const QString text = AccommodationCellText(g.Cell(0, 2));
    EXPECT_TRUE(text.startsWith(QStringLiteral("{10} 1<Гость 1>")));
    EXPECT_TRUE(text.endsWith(QStringLiteral("10V<110>V10")));
    // Strips keep 15 pixels while they fit, and narrow when they would not.
    EXPECT_EQ(TStayCellDelegate::StripHeight(30, 2, 11), 15);
    // Two strips of 15 just fill the 30 pixels; ten have to share them, 30 / 10 = 3 each.
    EXPECT_EQ(TStayCellDelegate::StripHeight(30, 10, 11), 3);
}

TEST_F(StayGridTest, HeadersAndColumns)
{
    EXPECT_EQ(ColumnOfDay(D(1), D(1)), 1);
    // The count crosses the month's end: 3 April is three days after 31 March, hence column 4.
    EXPECT_EQ(ColumnOfDay(D(3, 4), D(31, 3)), 4);
    // The star marks the weekend: 2 and 3 March 2024 carry it, Monday the 4th does not.
    EXPECT_TRUE(DayHeaderText(D(2)).startsWith(QStringLiteral("02.03 "))); // a Saturday
    EXPECT_TRUE(DayHeaderText(D(2)).endsWith(QStringLiteral(" *")));
    EXPECT_TRUE(DayHeaderText(D(3)).endsWith(QStringLiteral(" *")));
    // Russian day names whatever the workstation's locale.
    EXPECT_EQ(DayHeaderText(D(2)), QStringLiteral("02.03 сб *"));
    EXPECT_FALSE(DayHeaderText(D(4)).endsWith(QStringLiteral(" *")));
    // Behind the code and a run of blanks come tagged values: the room's number, its colour and
    // its price.
    EXPECT_EQ(RoomHeaderText(QStringLiteral("201"), 41, 255, QStringLiteral("3000")),
              QStringLiteral("201") + QString(23, u' ') +
                  QStringLiteral(" N<41>N 1C<255>C1 P<3000>P"));
    // Free rooms hidden: a row per room of the stays, in their order.
    TStayRow a = Stay(1, QStringLiteral("А"));
    a.Ord = 1;
    a.FS = a.FF = D(2);
    TStayRow b = a;
    b.VisNo = 2;
    TStayRow c = a;
    c.VisNo = 3;
    c.CabNo = 43;
    TStayGrid g;
    g.Reset(D(1), 5);
    // The rooms run parallel to the stays, one entry for each. Neighbouring entries of the same
    // room share a row, so three pairs give two rows, and the first holds both stays of room 41.
    g.FillOccupiedRooms({{41, QStringLiteral("201"), {}, {}, {}},
                         {41, QStringLiteral("201"), {}, {}, {}},
                         {43, QStringLiteral("301"), {}, {}, {}}},
                        {a, b, c});
    ASSERT_EQ(g.RowCount(), 2);
    EXPECT_EQ(g.Cell(0, 2).size(), 2u);
    EXPECT_EQ(g.Room(1).Code, QStringLiteral("301"));
}
