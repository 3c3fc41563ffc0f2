/*
 * Checks the dental chart: codes become locations, locations become coloured regions of a tooth,
 * diagnoses and services become cells of the strips, and mouse positions become tooth numbers.
 * Most tests compare results with fixed numbers, while the drawing tests read single pixels, so
 * they depend on picture sizes, colours and the geometry in force. The drawing functions share one
 * geometry, read through ToothGeometry(); a test that draws a single tooth therefore sets it
 * first, and the loop over several geometries puts the earlier one back. A column of the chart is
 * 49 pixels wide and 16 of them make the width of 784.
 */
#include "courses/dental/ToothChart.h"
#include "catalogue/diagnoses/StandardPick.h"

#include <cstdlib>
#include <utility>

#include <gtest/gtest.h>

namespace {

// The whole set a fill is compared with. A region outside LocationRegions must stay white, so a
// region left out of this list would never be looked at.
const int AllRegions[] = {11, 12, 13, 14, 21, 22, 23, 24, 31, 32, 33, 34};

// In each row CX + R3 stays below Size (25 + 21 = 46 of 50, 33 + 25 = 58 of 60, 60 + 47 = 107 of
// 120), which keeps the probed pixels inside the image.
struct TGeometryCase
{
    const char* Name;
    int R1, R2, R3, CX, CY, Size;
};
const TGeometryCase Geometries[] = {
    {"chart", 10, 17, 21, 25, 25, 50},
    {"single tooth", 10, 20, 25, 33, 33, 60},
    {"editor", 20, 40, 47, 60, 60, 120},
};

} // namespace

TEST(ToothChartTest, ClassCodesByObjectSide)
{
    struct TCase
    {
        const char* Code;
        int On3, On12, On53;
    };
    // Objects 3 and 12 lie in opposite halves of the row, so M and D trade places: "2M" gives 23
    // on object 3 and 21 on object 12, "2D" the reverse. V and the codes without a side give the
    // same location on both. Object 53 has no sided locations: "2M" gives 0 there, while "5M"
    // falls back to 70. An unknown or empty code gives 0.
    const TCase cases[] = {
        {"1M", 52, 52, 52}, {"1D", 52, 52, 52}, {"1 ", 52, 52, 52}, {"2M", 23, 21, 0},
        {"3M", 23, 21, 0},  {"2D", 21, 23, 0},  {"3D", 21, 23, 0},  {"4M", 63, 61, 0},
        {"4D", 61, 63, 0},  {"5M", 33, 31, 70}, {"5D", 31, 33, 70}, {"2V", 25, 25, 25},
        {"3V", 25, 25, 25}, {"4V", 65, 65, 65}, {"5V", 35, 35, 35}, {"5 ", 70, 70, 70},
        {"5", 70, 70, 70},  {"2 ", 0, 0, 0},    {" D", 0, 0, 0},    {"  ", 0, 0, 0},
        {"6M", 0, 0, 0},    {"", 0, 0, 0},      {"1V", 52, 52, 52},
    };
    for (const TCase& c : cases) {
        const QString code = QString::fromLatin1(c.Code);
        EXPECT_EQ(ClassCodeToLoc(code, 3), c.On3) << c.Code;
        EXPECT_EQ(ClassCodeToLoc(code, 12), c.On12) << c.Code;
        EXPECT_EQ(ClassCodeToLoc(code, 53), c.On53) << c.Code;
    }
    // Both halves of each row: the lower row follows the upper one.
    EXPECT_EQ(ClassCodeToLoc(QStringLiteral("2M"), 20), 23);
    // Object 28 stands in column 28 - 16 = 12 of the lower row, so it answers as object 12 does.
    EXPECT_EQ(ClassCodeToLoc(QStringLiteral("2M"), 28), 21);
}

// Every location at every geometry fills exactly the regions of its anchors, and the dividers
// keep each region closed.
TEST(ToothChartTest, LocationsFillExactlyTheirRegions)
{
    // Three different channel values, so that swapped red and blue would show in the probes.
    const QColor colour(0x20, 0x80, 0xE0);
    const int locations[] = {11, 12, 13, 14, 21, 22, 23, 24, 31, 32, 33, 34, 25, 35, 41,
                             42, 43, 44, 52, 61, 63, 65, 70, 0,  -1, 5,  40, 51, 99};
    for (const TGeometryCase& g : Geometries) {
        // The geometry is shared by the whole process, so the five values are kept here and put
        // back after the last location.
        const int saved[5] = {ToothGeometry().R1, ToothGeometry().R2, ToothGeometry().R3,
                              ToothGeometry().CX, ToothGeometry().CY};
        SetToothGeometry(g.R1, g.R2, g.R3, g.CX, g.CY);
        for (const int location : locations) {
            QImage image(g.Size, g.Size, QImage::Format_RGB32);
            image.fill(Qt::white);
            // The diagnosis colour is a number with red in the lowest byte: 0x20 + 0x80 * 256 +
            // 0xE0 * 65536 = 0xE08020. QRgb has red and blue the other way round, hence the
            // comparison with colour.rgb() below.
            const qint64 ref = colour.red() + colour.green() * 256 + colour.blue() * 65536;
            DrawToothLocation(location, ref, QString(), false, image);
            // LocationRegions supplies the expectation, so a change to that list also changes what
            // the drawing must do. A location for which it lists nothing must leave all the
            // anchors white.
            const QList<int> filled = LocationRegions(location);
            for (const int region : AllRegions) {
                const QRgb at = image.pixel(ToothGeometry().Anchor(region));
                if (filled.contains(region))
                    EXPECT_EQ(at, colour.rgb()) << g.Name << " " << location << " " << region;
                else
                    EXPECT_EQ(at, QColor(Qt::white).rgb())
                        << g.Name << " " << location << " " << region;
            }
            // Nothing outside the tooth.
            EXPECT_EQ(image.pixel(0, 0), QColor(Qt::white).rgb()) << g.Name << " " << location;
        }
        SetToothGeometry(saved[0], saved[1], saved[2], saved[3], saved[4]);
    }
}

TEST(ToothChartTest, RedrawErasesTheEarlierFillAndColourZeroIsTheButtonShadow)
{
    SetSingleToothGeometry();
    QImage image(60, 60, QImage::Format_RGB32);
    image.fill(Qt::white);
    // Fills the region of anchor 11 first, so that the second drawing has something to erase.
    DrawToothLocation(52, 0x0000FF, QString(), false, image); // red
    EXPECT_EQ(image.pixel(ToothGeometry().Anchor(11)), QColor(Qt::red).rgb());
    DrawToothLocation(70, 0, QStringLiteral("K02"), true, image);
    EXPECT_EQ(image.pixel(ToothGeometry().Anchor(11)), QColor(Qt::white).rgb());
    // Colour 0 is not painted as black: the region takes whatever DiagnosisColour(0) answers.
    EXPECT_EQ(image.pixel(ToothGeometry().Anchor(32)), DiagnosisColour(0).rgb());
    // The text at the top left corner.
    bool text = false;
    // One black pixel in the 20 by 8 corner is enough, which keeps the check independent of the
    // font's exact glyphs.
    for (int x = 0; x < 20; ++x)
        for (int y = 0; y < 8; ++y)
            text = text || image.pixel(x, y) == QColor(Qt::black).rgb();
    EXPECT_TRUE(text);
}

TEST(ToothChartTest, ChartDrawsTheLastDiagnosisOfATooth)
{
    QImage chart = BlankTeethPicture();
    ASSERT_EQ(chart.size(), QSize(784, 146));
    // The list order is date, then object code: the later line is drawn last.
    TChartDia earlier{1, 5, QStringLiteral("14"), 52, 0x0000FF, QStringLiteral("A"), {}};
    // Same tooth as the line before but another location and colour. Its drawing must wipe the red
    // of 52, which is why anchor 11 is expected white and anchor 31 blue.
    TChartDia later{2, 5, QStringLiteral("14"), 70, 0xFF0000, QStringLiteral("B"), {}};
    TChartDia deciduous{3, 60, QStringLiteral("65"), 52, 0x00FF00, QStringLiteral("C"), {}};
    // Object 40 has no centre on the chart, so this line must be passed over without painting.
    TChartDia nowhere{4, 40, QStringLiteral("X"), 52, 0x00FF00, QStringLiteral("D"), {}};
    // QImage shares its data until one copy is written to, so this copy keeps the pixels from
    // before the drawing.
    const QImage blank = chart;
    DrawDentalChart(chart, {earlier, later, deciduous, nowhere});
    QPoint c;
    ASSERT_TRUE(ChartCentre(5, c));
    EXPECT_EQ(c, QPoint(4 * 49 + 22, 29));
    const TToothGeometry g = MakeToothGeometry(10, 17, 21, c.x(), c.y());
    EXPECT_EQ(chart.pixel(g.Anchor(11)), QColor(Qt::white).rgb());
    EXPECT_EQ(chart.pixel(g.Anchor(31)), QColor(Qt::blue).rgb());
    // Object 60 takes column 13 of the upper row.
    ASSERT_TRUE(ChartCentre(60, c));
    EXPECT_EQ(c, QPoint(12 * 49 + 26, 29));
    EXPECT_EQ(chart.pixel(MakeToothGeometry(10, 17, 21, c.x(), c.y()).Anchor(13)),
              QColor(Qt::green).rgb());
    ASSERT_TRUE(ChartCentre(70, c));
    EXPECT_EQ(c, QPoint(12 * 49 + 26, 118));
    EXPECT_FALSE(ChartCentre(40, c));
    EXPECT_FALSE(ChartCentre(0, c));
    // Only teeth 5 and 60 changed.
    int changedColumns = 0;
    // Compares the upper row only, y from 0 to 72, in steps of one 49-pixel column. The first
    // differing pixel settles a column.
    for (int column = 0; column < 16; ++column) {
        bool changed = false;
        for (int x = column * 49; x < column * 49 + 49 && !changed; ++x)
            for (int y = 0; y < 73 && !changed; ++y)
                changed = chart.pixel(x, y) != blank.pixel(x, y);
        changedColumns += changed ? 1 : 0;
    }
    EXPECT_EQ(changedColumns, 2);
    // The chart leaves the shared geometry as it found it.
    SetSingleToothGeometry();
    // Each tooth is drawn round its own centre, so the single-tooth values 33 and 25 survive only
    // if the chart restores them.
    DrawDentalChart(chart, {earlier});
    EXPECT_EQ(ToothGeometry().CX, 33);
    EXPECT_EQ(ToothGeometry().R3, 25);
}

TEST(ToothChartTest, StripCells)
{
    EXPECT_EQ(ChartCellOfTooth(20, 5), QPoint(148, 33));
    EXPECT_EQ(ChartCellOfTooth(20, 4), QPoint(172, 17));
    EXPECT_EQ(ChartCellOfTooth(1, 1), QPoint(1, 1));
    EXPECT_EQ(ChartCellOfTooth(16, 2), QPoint(15 * 49 + 25, 1));
    // Objects 33 to 35 each have a line of their own with cells 16 pixels wide, so the third code
    // stands at 1 + 2 * 16 = 33.
    EXPECT_EQ(ChartCellOfTooth(33, 3), QPoint(33, 1));
    EXPECT_EQ(ChartCellOfTooth(34, 1), QPoint(1, 17));
    EXPECT_EQ(ChartCellOfTooth(35, 2), QPoint(17, 33));
}

TEST(ToothChartTest, StripLayoutSkipsObjectsWithoutPlaceAndSharesTheOtherRows)
{
    QList<TChartDia> dias;
    for (int i = 0; i < 5; ++i)
        dias << TChartDia{i + 1, 20, QStringLiteral("43"), 0, 0, QStringLiteral("D%1").arg(i), {}};
    dias << TChartDia{10, 0, QStringLiteral("="), 0, 0, QStringLiteral("Z0"), {}};
    dias << TChartDia{11, -1, QString(), 0, 0, QStringLiteral("Z1"), {}};
    dias << TChartDia{12, 60, QStringLiteral("65"), 0, 0, QStringLiteral("O1"), {}};
    dias << TChartDia{13, 33, QStringLiteral("ВЧ"), 0, 0, QStringLiteral("U1"), {}};
    QList<TChartJob> jobs{{1, 3, QStringLiteral("J1"), {}},
                          {2, 99, QStringLiteral("J2"), {}},
                          {3, 20, QStringLiteral("J3"), {}},
                          {4, 0, QStringLiteral("J4"), {}}};
    // Seven of the nine diagnoses and three of the four services have a place, which makes ten
    // entries, diagnoses first.
    const QList<TStripEntry> e = LayoutStrips(dias, jobs);
    ASSERT_EQ(e.size(), 10);
    EXPECT_EQ(e[3].Strip, TStrip::DiaDn);
    EXPECT_EQ(e[3].At, QPoint(172, 17));
    EXPECT_EQ(e[4].At, QPoint(148, 33));
    // Objects 0 and -1 get no cell; object 60 is among the other objects.
    EXPECT_EQ(e[5].Code, QStringLiteral("O1"));
    EXPECT_EQ(e[5].Strip, TStrip::Other);
    EXPECT_EQ(e[5].At, QPoint(98 + 1, 33));
    EXPECT_EQ(e[6].At, QPoint(98 + 1, 1));
    // Services count from 1 on the teeth, but follow the diagnoses on the other objects.
    EXPECT_EQ(e[7].Strip, TStrip::JobUp);
    EXPECT_EQ(e[7].At, QPoint(2 * 49 + 1, 1));
    EXPECT_EQ(e[8].Code, QStringLiteral("J2"));
    // Object 99 shares the third line with object 60, whose diagnosis O1 already holds the first
    // cell; J2 therefore moves one cell of 16 pixels to the right.
    EXPECT_EQ(e[8].At, QPoint(98 + 17, 33));
    EXPECT_EQ(e[9].Strip, TStrip::JobDn);
    EXPECT_EQ(e[9].At, QPoint(3 * 49 + 1, 1));
}

TEST(ToothChartTest, ChartPicturesHaveTheirSizesAndCodesLand)
{
    const TDentalChartPictures pics =
        DrawChartPictures({{1, 20, QStringLiteral("43"), 52, 0, QStringLiteral("K02"), {}}},
                          {{1, 60, QStringLiteral("A"), {}}}, false, false);
    EXPECT_EQ(pics.DiaUp.size(), QSize(784, 129));
    EXPECT_EQ(pics.DiaDn.size(), QSize(784, 129));
    EXPECT_EQ(pics.JobUp.size(), QSize(784, 129));
    EXPECT_EQ(pics.Chart.size(), QSize(784, 146));
    EXPECT_EQ(pics.Job.size(), QSize(784, 28));
    EXPECT_EQ(pics.Other.size(), QSize(784, 49));
    EXPECT_EQ(JawPicture().size(), QSize(416, 142));
    // Looks for pure black only. QRect's right() and bottom() are the last pixels inside it, hence
    // the <= in both loops.
    const auto inked = [](const QImage& image, const QRect& r) {
        for (int x = r.left(); x <= r.right(); ++x)
            for (int y = r.top(); y <= r.bottom(); ++y)
                if (image.pixel(x, y) == QColor(Qt::black).rgb())
                    return true;
        return false;
    };
    EXPECT_TRUE(inked(pics.DiaDn, QRect(3 * 49 + 2, 2, 20, 13)));
    EXPECT_FALSE(inked(pics.DiaUp, QRect(3 * 49 + 2, 2, 20, 13)));
    EXPECT_TRUE(inked(pics.Other, QRect(98 + 2, 34, 12, 13)));
}

// A one-letter code on tooth 36 (object 30) or 45 (object 20) is written under that tooth, not
// half-way to its neighbour; a second code on the same tooth stands on the other side of its
// middle.
TEST(ToothChartTest, StripCodesStandUnderTheirTooth)
{
    // Gives the first and last column with dark pixels between the two lines, or -1 for both when
    // there are none. The grey limit also accepts the softened edges of letters.
    const auto inkedColumns = [](const QImage& image, int top, int bottom) {
        int first = -1, last = -1;
        for (int x = 0; x < image.width(); ++x)
            for (int y = top; y <= bottom; ++y)
                if (qGray(image.pixel(x, y)) < 100) {
                    first = first < 0 ? x : first;
                    last = x;
                    break;
                }
        return std::pair{first, last};
    };
    for (const int obj : {30, 20}) {
        SCOPED_TRACE(obj);
        QPoint centre;
        ASSERT_TRUE(ChartCentre(obj, centre));
        const QImage one = DrawChartPictures({{1, double(obj), {}, 0, 0, QStringLiteral("C"), {}}},
                                             {}, false, false)
                               .DiaDn;
        const auto [first, last] = inkedColumns(one, 2, 14);
        ASSERT_GE(first, 0);
        EXPECT_LE(std::abs((first + last) / 2 - centre.x()), 12) << first << ".." << last;
        const QImage two =
            DrawChartPictures({{1, double(obj), {}, 0, 0, QStringLiteral("C"), {}},
                               {2, double(obj), {}, 0, 0, QStringLiteral("K"), {}}},
                              {}, false, false)
                .DiaDn;
        const auto [from, to] = inkedColumns(two, 2, 14);
        EXPECT_LT(from, centre.x());
        EXPECT_GT(to, centre.x());
        EXPECT_LE(to - from, 30) << "both codes by the tooth: " << from << ".." << to;
    }
}

TEST(ToothChartTest, HitTests)
{
    struct TCase
    {
        int X, Y, Jaw, Chart, Row;
    };
    // Each function divides its own picture. The jaw is 416 wide, 26 a tooth, so x = 49 is tooth 2
    // and x = 415 tooth 16; the chart has 49 a tooth, so 415 is tooth 9. The lower row starts at y
    // = 69, 73 and 14 respectively. Positions outside are pulled to the nearest tooth: -5 gives 1
    // and 2000 gives 32.
    const TCase cases[] = {
        {0, 0, 1, 1, 1},         {0, 68, 1, 1, 17},    {0, 69, 17, 1, 17},     {415, 0, 16, 9, 9},
        {415, 141, 32, 25, 25},  {0, 72, 17, 1, 17},   {0, 73, 17, 17, 17},    {0, 13, 1, 1, 1},
        {0, 14, 1, 1, 17},       {783, 0, 16, 16, 16}, {783, 100, 32, 32, 32}, {-5, 0, 1, 1, 1},
        {2000, 145, 32, 32, 32}, {49, 0, 2, 2, 2},
    };
    for (const TCase& c : cases) {
        EXPECT_EQ(ToothAt(c.X, c.Y), c.Jaw) << c.X << "," << c.Y;
        EXPECT_EQ(ChartToothAt(c.X, c.Y), c.Chart) << c.X << "," << c.Y;
        EXPECT_EQ(ServiceRowToothAt(c.X, c.Y), c.Row) << c.X << "," << c.Y;
    }
}
