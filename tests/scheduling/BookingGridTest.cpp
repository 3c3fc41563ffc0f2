/*
 * Checks how the booking grid lays out its day columns, writes visits into cells and paints them.
 * A cell is one string: labels, bracketed visit numbers, off-hours and reserve marks, then tags
 * with details and colours. Placing a visit maps its times to columns and edits those strings,
 * removal edits them back, and the delegate paints from the same text alone. Columns have to be
 * set before Reset and before a visit is placed, because times are resolved against them. Columns
 * and rows count from 1 here, and column 0 means that no place was found.
 */
#include "scheduling/grids/BookingGrid.h"
#include "core/ui/BaseLibWindows.h"
#include "core/ui/LibWidgets.h"
#include "scheduling/grids/BookingCellDelegate.h"

#include <QImage>
#include <QPainter>
#include <QStandardItemModel>
#include <QStyleOptionViewItem>

#include <gtest/gtest.h>

namespace {

// The range and placement functions take the day as a separate argument, so it has to be the same
// day that At() builds its times on.
const QDate Day(2023, 1, 10);

QDateTime At(int h, int m)
{
    return QDateTime(Day, QTime(h, m));
}

// These values come back literally in the expected tag strings below, each between a letter and
// its repeat, as in K<101>K. Changing a default here breaks those strings.
TVisitCellInfo Info(const char* job = "Осмотр")
{
    TVisitCellInfo info;
    info.Job = QString::fromUtf8(job);
    info.RoomCode = QStringLiteral("101");
    info.DocName = QStringLiteral("Петров");
    info.VisOrd = QStringLiteral("10");
    info.StatusColour = 32768;
    info.RoomColour = 255;
    return info;
}

} // namespace

TEST(BookingColumns, DefaultsGiveTwentyOneColumns)
{
    // From 09:00 to 23:00 is 840 minutes, and 840 / 40 gives 21 columns. The last one starts 20 *
    // 40 = 800 minutes after 09:00, at 22:20.
    const TGridColumns c = BuildAutoColumns(QStringLiteral("09:00"), QStringLiteral("23:00"), 40);
    ASSERT_EQ(c.SlotCount(), 21);
    EXPECT_EQ(c.Headers.first(), QStringLiteral("09:00"));
    EXPECT_EQ(c.Headers.last(), QStringLiteral("22:20"));
    // A slot length of zero gives no columns.
    EXPECT_EQ(BuildAutoColumns(QStringLiteral("09:00"), QStringLiteral("23:00"), 0).SlotCount(), 0);
}

TEST(BookingColumns, ManualListsAndTheirLastColumn)
{
    // Without a trailing comma the last time only closes the day: three times make two columns.
    const TGridColumns two = BuildManualColumns(QStringLiteral("09:00,10:00,11:00"), 0);
    EXPECT_EQ(two.Headers, QStringList({"09:00", "10:00"}));
    EXPECT_EQ(two.DayEnd, QTime(11, 0)); // the text after the last comma is a time
    const TGridColumns three = BuildManualColumns(QStringLiteral("09:00,10:00,11:00,"), 0);
    EXPECT_EQ(three.Headers, QStringList({"09:00", "10:00", "11:00"}));
    EXPECT_EQ(three.DayEnd, QTime(11, 40)); // the last header plus 40 minutes

    QDateTime s, e;
    // Column 3 is the third header. It has no following header, so its end is DayEnd.
    ASSERT_TRUE(CellTimeRange(three, 3, Day, s, e));
    EXPECT_EQ(s, At(11, 0));
    EXPECT_EQ(e, At(11, 40));
    ASSERT_TRUE(CellTimeRange(two, 2, Day, s, e));
    EXPECT_EQ(e, At(11, 0));
    // A column of zero length is never booked.
    const TGridColumns same = BuildManualColumns(QStringLiteral("09:00,09:00,10:00"), 0);
    EXPECT_FALSE(CellTimeRange(same, 1, Day, s, e));
    // Column 4 lies past the three headers, so there is no range to return.
    EXPECT_FALSE(CellTimeRange(three, 4, Day, s, e));
}

TEST(BookingColumns, ChoiceBySettings)
{
    const TGridColumns none;
    const QString start = QStringLiteral("09:00"), end = QStringLiteral("23:00");
    // The first list wins even though the start, end and 40-minute slot would give automatic
    // columns as well.
    EXPECT_EQ(ChooseColumns(none, QStringLiteral("08:00,09:00,"), QString(), start, end, 40).Mode,
              TGridColumns::Manual);
    // The second list is only a fallback: usable automatic settings come before it, and it is
    // taken once the slot length is 0, as in the next check.
    EXPECT_EQ(ChooseColumns(none, QString(), QStringLiteral("08:00,09:00,"), start, end, 40).Mode,
              TGridColumns::Auto);
    EXPECT_EQ(ChooseColumns(none, QString(), QStringLiteral("08:00,09:00,"), start, end, 0).Mode,
              TGridColumns::Manual);
    EXPECT_EQ(ChooseColumns(none, QString(), QString(), start, end, 0).Mode, TGridColumns::None);
}

TEST(BookingColumns, VisitsOnBoundaries)
{
    const TGridColumns autoCols =
        BuildAutoColumns(QStringLiteral("09:00"), QStringLiteral("23:00"), 40);
    const TGridColumns manual = BuildManualColumns(QStringLiteral("09:00,10:00,11:00,12:00,"), 0);
    // First and Last are inclusive column numbers, and 0 in both means the visit has no place.
    struct TCase
    {
        const TGridColumns* Columns;
        QTime Start, Finish;
        int First, Last;
    };
    // The finish is exclusive. 09:40-11:00 fills the slots from 09:40 and 10:20 and stops short of
    // the one from 11:00, while 10:00-11:20 starts inside column 2 and ends inside column 4.
    const TCase cases[] = {
        {&autoCols, {9, 40}, {11, 0}, 2, 3},     {&autoCols, {10, 0}, {11, 20}, 2, 4},
        {&autoCols, {8, 30}, {9, 10}, 1, 1},     // less than a slot before the day: column 1
        {&autoCols, {22, 20}, {23, 30}, 21, 21}, // the last slot, cut at the grid's end
        {&autoCols, {23, 0}, {23, 40}, 0, 0},    // after the last slot: not placed
        {&manual, {10, 0}, {11, 0}, 2, 2},       // exactly on the headers
        {&manual, {10, 30}, {12, 10}, 2, 4},     {&manual, {8, 0}, {9, 0}, 1, 1},
    };
    for (const TCase& c : cases) {
        const TVisitSpan span =
            VisitColumns(*c.Columns, QDateTime(Day, c.Start), QDateTime(Day, c.Finish), Day);
        EXPECT_EQ(span.First, c.First) << c.Start.toString().toStdString();
        EXPECT_EQ(span.Last, c.Last) << c.Start.toString().toStdString();
    }
    // With no columns at all the search returns 0 whatever the time is.
    EXPECT_EQ(ColumnOfTime(TGridColumns(), At(10, 0), StartTolerance, Day), 0);
}

TEST(BookingCells, PutPutRemoveWithOffHoursAndReserve)
{
    TBookingGrid grid;
    grid.Columns = BuildAutoColumns(QStringLiteral("09:00"), QStringLiteral("23:00"), 40);
    grid.Reset(1);
    // Working hours are 10:00-14:00, and only slots wholly outside them are marked. Column 2
    // (09:40-10:20) and column 8 (13:40-14:20) overlap them partly and stay empty; column 9 starts
    // at 14:20 and is marked.
    grid.MarkOffHours(1, At(10, 0), At(14, 0), QString(), Day);
    EXPECT_EQ(grid.Cell(1, 1), QStringLiteral("(*)"));
    EXPECT_EQ(grid.Cell(2, 1), QString());
    EXPECT_EQ(grid.Cell(8, 1), QString());
    EXPECT_EQ(grid.Cell(9, 1), QStringLiteral("(*)"));

    const QString sp = CellSpacer;
    const QString tagsA = QStringLiteral("J<Осмотр>JK<101>KD<Петров>DV<10>VS<32768>SC<255>C");
    const QString tagsB = QStringLiteral("J<Снимок>JK<101>KD<Петров>DV<10>VS<32768>SC<255>C");
    // The mark already in the cell is kept: the label and number go before it, the tags after it.
    grid.PutVisitInCell(1, 1, false, QStringLiteral("501"), QStringLiteral("11"), Info());
    EXPECT_EQ(grid.Cell(1, 1), QStringLiteral("11") + sp + QStringLiteral("[501] (*)") + tagsA);
    // A further visit puts its label and number in front, but its tags at the end. Numbers
    // therefore run newest first and tags oldest first.
    grid.PutVisitInCell(1, 1, false, QStringLiteral("502"), QStringLiteral("# Аня"),
                        Info("Снимок"));
    const QString two =
        QStringLiteral("# Аня/11") + sp + QStringLiteral("[502][501] (*)") + tagsA + tagsB;
    EXPECT_EQ(grid.Cell(1, 1), two);
    EXPECT_EQ(CellVisitNo(grid.Cell(1, 1)), 502);
    // A label of the form 5R5 makes a reserve. It is appended as its own mark with its tags and
    // leaves the visit labels and numbers alone.
    grid.PutVisitInCell(1, 1, false, QStringLiteral("503"), QStringLiteral("5R5"), Info());
    EXPECT_EQ(grid.Cell(1, 1), two + QStringLiteral(" (5R503R)") + tagsA);
    EXPECT_EQ(CellReserveNo(grid.Cell(1, 1)), 503);

    // Removal takes the front visit, 502, with its label. The tag blocks stay as they were, so
    // their count need not match the visits left.
    const QString removed = RemoveVisitFromCellText(grid.Cell(1, 1));
    EXPECT_EQ(removed, QStringLiteral("11") + sp + QStringLiteral("[501] (*)") + tagsA + tagsB +
                           QStringLiteral(" (5R503R)") + tagsA);
    EXPECT_EQ(CellVisitNo(removed), 501);
    // The last visit goes: the reserve mark stays, without tags.
    EXPECT_EQ(RemoveVisitFromCellText(removed), QStringLiteral("(5R503R)"));
    // Only the bracketed reserve mark goes; the space before it and its tags remain while the cell
    // still holds a visit.
    EXPECT_EQ(RemoveReserveFromCellText(removed), QStringLiteral("11") + sp +
                                                      QStringLiteral("[501] (*)") + tagsA + tagsB +
                                                      u' ' + tagsA);
    // With no visit left, the leftover tags go too and the cell becomes truly empty.
    EXPECT_EQ(RemoveReserveFromCellText(QStringLiteral(" (6R9R)") + tagsA), QString());
    EXPECT_EQ(RemoveVisitFromCellText(QStringLiteral("11") + sp + QStringLiteral("[501] ")),
              QString());
    EXPECT_EQ(ClearCutMarkText(QStringLiteral("x [1] Cut")), QStringLiteral("x [1] "));
    EXPECT_EQ(CellVisitNo(QStringLiteral("(*)")), 0);
    // Of several reserve marks the last one gives the number, whereas for visits the first does.
    EXPECT_EQ(CellReserveNo(QStringLiteral(" (6R7R) (7R8R)")), 8);
}

TEST(BookingCells, ContinuationCellsAndPlacement)
{
    TBookingGrid grid;
    grid.Columns = BuildAutoColumns(QStringLiteral("09:00"), QStringLiteral("23:00"), 40);
    grid.Reset(1);
    grid.VisitCount = 2;
    // The visit covers columns 2 and 3. The first gets the plain label, the second the same label
    // behind an arrow, and column 4 starts just at the finish and stays empty.
    EXPECT_TRUE(grid.PlaceVisit(1, At(9, 40), At(11, 0), Day, QStringLiteral("7"),
                                QStringLiteral("11"), Info()));
    EXPECT_TRUE(grid.Cell(2, 1).startsWith(QStringLiteral("11 ")));
    EXPECT_TRUE(grid.Cell(3, 1).startsWith(QStringLiteral("->11 ")));
    EXPECT_EQ(grid.Cell(4, 1), QString());
    EXPECT_EQ(grid.ColorCounter, 1); // continuations count nothing
    grid.PutVisitInCell(3, 1, false, QStringLiteral("8"), QStringLiteral("12"), Info());
    EXPECT_TRUE(grid.Cell(3, 1).startsWith(QStringLiteral("12/->11 ")));
    EXPECT_EQ(CellVisitNo(grid.Cell(3, 1)), 8);
    // 23:00 is the end of the grid, so no column takes this start and the call reports failure.
    EXPECT_FALSE(grid.PlaceVisit(1, At(23, 0), At(23, 30), Day, QStringLiteral("9"),
                                 QStringLiteral("13"), Info()));
    EXPECT_FALSE(grid.PlaceVisit(2, At(10, 0), At(10, 30), Day, QStringLiteral("9"),
                                 QStringLiteral("13"), Info())); // no such row
}

TEST(BookingCells, RainbowWrapsWithStepTwo)
{
    EXPECT_EQ(RainbowIndex(2, 4), 128); // 127.5, half to even
    EXPECT_EQ(RainbowIndex(4, 4), 255);
    // The scale has 256 entries, so 382 wraps to 382 - 256 = 126.
    EXPECT_EQ(RainbowIndex(6, 4), 126); // 382.5 -> 382, past the end of the scale
    EXPECT_EQ(RainbowIndex(8, 4), 254);
    // A visit count of zero gives index 0 instead of a division by it.
    EXPECT_EQ(RainbowIndex(3, 0), 0);
    TBookingGrid grid;
    grid.Columns = BuildAutoColumns(QStringLiteral("09:00"), QStringLiteral("23:00"), 40);
    grid.Reset(1);
    grid.Rainbow = true;
    grid.ColorStep = 2;
    grid.VisitCount = 4;
    // With step 2 the third visit stands at 3 * 2 = 6 of 4, which is index 126 as checked above.
    // The palette colour replaces the room colour 255 that Info() supplies.
    for (int k = 1; k <= 3; ++k)
        grid.PutVisitInCell(k, 1, false, QString::number(k), QStringLiteral("1"), Info());
    const QString colour = CellTagText(grid.Cell(3, 1), QStringLiteral("C<"), QStringLiteral(">C"));
    EXPECT_EQ(colour.toLongLong(), qint64(RainbowPalette[126]));
}

TEST(BookingCells, LabelsByMode)
{
    // The mode text picks which of the passed values becomes the label; an unknown mode gives an
    // empty one.
    const QString surname = QStringLiteral("Фамилия"), card = QStringLiteral("Медкарта");
    EXPECT_EQ(PatientLabel(surname, 11, QStringLiteral("Иванов"), QStringLiteral("K-7"), {}),
              QStringLiteral("Иванов"));
    EXPECT_EQ(PatientLabel(card, 11, QStringLiteral("Иванов"), QStringLiteral("K-7"), {}),
              QStringLiteral("K-7"));
    EXPECT_EQ(PatientLabel(QStringLiteral("PIN"), 11, {}, {}, {}), QStringLiteral("11"));
    EXPECT_EQ(PatientLabel(QStringLiteral("?"), 11, QStringLiteral("Иванов"), {}, {}), QString());
    // Number 10 is labelled from the last argument with a # in front, although the mode asks for
    // the surname.
    EXPECT_EQ(PatientLabel(surname, 10, {}, {}, QStringLiteral("Аня")), QStringLiteral("# Аня"));
    EXPECT_EQ(ReserveOfLabel(PatientLabel(QStringLiteral("PIN"), 6, {}, {}, {})), '6');
    EXPECT_EQ(ReserveOfLabel(QStringLiteral("7R7")), '7');
    // Without the letter R between the digits the label is an ordinary one, and the result is 0.
    EXPECT_EQ(ReserveOfLabel(QStringLiteral("57")), 0);
}

TEST(BookingCells, OffHoursColoursFollowTheStatusTexts)
{
    EXPECT_EQ(OffHoursMark(QString()), QStringLiteral("(*)"));
    EXPECT_EQ(OffHoursMark(QStringLiteral("ОТП")), QStringLiteral("(ОТП)"));
    // The position in this list decides the colour, not the wording, so the order has to match the
    // cases below.
    const QStringList texts{QStringLiteral("(ДЕЖ)"), QStringLiteral("(БОЛ)"),
                            QStringLiteral("(ОТП)"), QStringLiteral("(КОМ)")};
    const struct
    {
        const char* Cell;
        qint64 Colour;
    } cases[] = {
        {"(ДЕЖ)", MakeColor(172, 255, 172)},
        {"(БОЛ)", MakeColor(255, 255, 128)},
        {"(ОТП)", MakeColor(187, 221, 255)},
        {"(КОМ)", MakeColor(255, 157, 157)},
        {"(КОМ) (ДЕЖ)", MakeColor(255, 157, 157)}, // the later text of the list wins
        {"(*)", 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(OffHoursColour(QString::fromUtf8(c.Cell), texts), c.Colour) << c.Cell;
    // Texts other than the codes: the codes alone colour nothing; an empty text marks nothing.
    EXPECT_EQ(OffHoursColour(QStringLiteral("(ДЕЖ)"), {QStringLiteral("(Дежурство)")}), 0);
    EXPECT_EQ(OffHoursColour(QStringLiteral("(Дежурство)"), {QStringLiteral("(Дежурство)")}),
              qint64(MakeColor(172, 255, 172)));
    EXPECT_EQ(OffHoursColour(QStringLiteral("(*)"), {QString(), QString()}), 0);
}

TEST(BookingCells, DelegateDrawsFromTheText)
{
    // Row 0 and column 0 are left blank; the painted cells are in row 1.
    QStandardItemModel model(2, 4);
    const QString visit = QStringLiteral("11") + CellSpacer +
                          QStringLiteral("[5] (ОТП)J<x>JK<1>KD<d>DV<10>VS<0>SC<16711680>C");
    model.setData(model.index(1, 1), QStringLiteral(" (5R9R)"));
    model.setData(model.index(1, 2), visit);
    TBookingCellDelegate delegate;
    // With room colours on, the fill is taken from the C tag: 16711680 is 0xFF0000, which is pure
    // blue when read as BGR.
    delegate.RoomColours = true;
    QImage image(60, 40, QImage::Format_RGB32);
    const auto draw = [&](int column) {
        // The black ground keeps pixels of the previous drawing from satisfying a later check. The
        // painter ends with the lambda, before the image is read.
        image.fill(Qt::black);
        QPainter p(&image);
        QStyleOptionViewItem option;
        option.rect = QRect(0, 0, 60, 40);
        delegate.paint(&p, option, model.index(1, column));
    };
    draw(2);
    EXPECT_EQ(image.pixelColor(20, 8), QColor(0, 0, 255));  // the visit's colour (BGR value)
    EXPECT_EQ(image.pixelColor(0, 20), QColor(Qt::red));    // the visit's frame
    EXPECT_EQ(image.pixelColor(52, 34), QColor(230, 0, 0)); // the primary treatment's dot
    draw(1);
    // Where a hatch line crosses the row depends on the pattern, so one pixel of its colour
    // anywhere along the row is enough.
    bool hatched = false;
    for (int x = 1; x < 59 && !hatched; ++x)
        hatched = image.pixelColor(x, 20) == QColor(228, 14, 19);
    EXPECT_TRUE(hatched);
}
