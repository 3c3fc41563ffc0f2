/*
 * Draws teeth, strips of codes or pictograms and their blank backgrounds on images, and maps
 * clicks back to objects. DrawChartPictures leads the work: it makes the blanks, colours the chart
 * through DrawDentalChart, then lets LayoutStrips assign a cell to each line and draws the entries
 * there. The tooth drawing functions share one current geometry, which has to be set before an
 * outline or a fill; the functions that draw many teeth save it first and put it back. A fill
 * relies on the black outline being drawn before it.
 */
#include "courses/dental/ToothChart.h"

#include "catalogue/diagnoses/StandardPick.h"

#include <QFontDatabase>
#include <QGuiApplication>
#include <QPainter>
#include <QPalette>

#include <cmath>
#include <vector>

namespace {

// The one geometry shared by the drawing functions. It is created on first use with the values of
// SingleToothGeometry, so a drawing made before any call of SetToothGeometry still has valid
// radii.
TToothGeometry& Current()
{
    static TToothGeometry geometry = MakeToothGeometry(10, 20, 25, 33, 33);
    return geometry;
}

constexpr QRgb Black = 0xFF000000;

QColor Palette(QPalette::ColorRole role)
{
    return QGuiApplication::palette().color(role);
}

// Empty data and data that Qt cannot decode both leave the cell blank.
void DrawPicture(QPainter& p, QPoint at, const QByteArray& data)
{
    QImage pic;
    if (!data.isEmpty() && pic.loadFromData(data))
        p.drawImage(at, pic);
}

} // namespace

// --- one tooth -----------------------------------------------------------------------------------

QPoint TToothGeometry::Anchor(int region) const
{
    // The first digit is the ring, from the inner disc outwards. Codes 11 to 14 run clockwise from
    // the upper left quarter, 21 to 24 and 31 to 34 clockwise from the left sector. Each point
    // lies 2 pixels off the nearest black line, because a fill that starts on black does nothing.
    // With R1 = 10 and the centre at (22, 29), region 21 starts at (10, 29), just left of the
    // disc's edge at x = 12.
    switch (region) {
    case 11:
        return {CX - 2, CY - 2};
    case 12:
        return {CX + 2, CY - 2};
    case 13:
        return {CX + 2, CY + 2};
    case 14:
        return {CX - 2, CY + 2};
    case 21:
        return {CX - R1 - 2, CY};
    case 22:
        return {CX, CY - R1 - 2};
    case 23:
        return {CX + R1 + 2, CY};
    case 24:
        return {CX, CY + R1 + 2};
    case 31:
        return {CX - R2 - 2, CY};
    case 32:
        return {CX, CY - R2 - 2};
    case 33:
        return {CX + R2 + 2, CY};
    case 34:
        return {CX, CY + R2 + 2};
    default:
        return {};
    }
}

TToothGeometry MakeToothGeometry(int r1, int r2, int r3, int cx, int cy)
{
    TToothGeometry g;
    g.R1 = r1;
    g.R2 = r2;
    g.R3 = r3;
    g.CX = cx;
    g.CY = cy;
    // A circle of radius r meets the 45-degree diagonal at r / sqrt(2) along each axis: 10 gives
    // 7, where the dividers leave the inner disc.
    g.D1 = int(r1 / std::sqrt(2.0));
    // Past the outer circle, so the dividers close the sectors of both rings.
    g.D3 = int(r3 / std::sqrt(2.0)) + 2;
    return g;
}

void SetToothGeometry(int r1, int r2, int r3, int cx, int cy)
{
    // The whole geometry is rebuilt, so D1 and D3 follow the radii; changing R1 or R3 alone would
    // leave the dividers at their old ends.
    Current() = MakeToothGeometry(r1, r2, r3, cx, cy);
}

const TToothGeometry& ToothGeometry()
{
    return Current();
}

void SetSingleToothGeometry()
{
    const int* g = SingleToothGeometry;
    SetToothGeometry(g[0], g[1], g[2], g[3], g[4]);
}

QList<int> LocationRegions(int location)
{
    // Codes from 11 to 34 that name a region stand for themselves, the others for groups. 41 to 44
    // are the top, bottom, left and right halves of the inner disc and 52 is all of it. 61 is the
    // left half with the left sectors of both rings, 63 its mirror image, 65 both together, and 70
    // the whole outer ring.
    switch (location) {
    case 11:
    case 12:
    case 13:
    case 14:
    case 21:
    case 22:
    case 23:
    case 24:
    case 31:
    case 32:
    case 33:
    case 34:
        return {location};
    case 25:
        return {21, 23};
    case 35:
        return {31, 33};
    case 41:
        return {11, 12};
    case 42:
        return {13, 14};
    case 43:
        return {11, 14};
    case 44:
        return {12, 13};
    case 52:
        return {11, 12, 13, 14};
    case 61:
        return {11, 14, 21, 31};
    case 63:
        return {12, 13, 23, 33};
    case 65:
        return {11, 12, 13, 14, 21, 23, 31, 33};
    case 70:
        return {31, 32, 33, 34};
    default:
        return {};
    }
}

int ClassCodeToLoc(const QString& classCode, double objNo)
{
    // Padding to two characters makes both indexes below valid for an empty or one-character code;
    // a missing side then reads as a space.
    const QString code = classCode.leftJustified(2, QLatin1Char(' ')).left(2);
    const QChar cls = code[0];
    const QChar side = code[1];
    if (cls == QLatin1Char('1'))
        return 52;
    const int n = int(std::lround(objNo));
    // The mesial side is the right one of the drawing for the left half of each row.
    const bool rightMesial = (n >= 1 && n <= 8) || (n >= 17 && n <= 24);
    const bool leftMesial = (n >= 9 && n <= 16) || (n >= 25 && n <= 32);
    // Picks the drawing's side by the tooth's half of the row; `other` serves objects outside 1 to
    // 32. For example "2M" gives 23 on object 3 and 21 on object 12, and "2D" the reverse.
    const auto bySide = [&](int right, int left, int other) {
        return rightMesial ? right : leftMesial ? left : other;
    };
    // V fills the left and right sectors alike, so the object does not matter here.
    if (side == QLatin1Char('V')) {
        if (cls == QLatin1Char('2') || cls == QLatin1Char('3'))
            return 25;
        if (cls == QLatin1Char('4'))
            return 65;
        if (cls == QLatin1Char('5'))
            return 35;
        return 0;
    }
    const bool m = side == QLatin1Char('M');
    const bool d = side == QLatin1Char('D');
    // This has to precede the test for M and D, which would turn a class 5 code without a side
    // into 0.
    if (cls == QLatin1Char('5') && side == QLatin1Char(' '))
        return 70;
    if (!m && !d)
        return 0;
    if (cls == QLatin1Char('2') || cls == QLatin1Char('3'))
        return m ? bySide(23, 21, 0) : bySide(21, 23, 0);
    if (cls == QLatin1Char('4'))
        return m ? bySide(63, 61, 0) : bySide(61, 63, 0);
    if (cls == QLatin1Char('5'))
        return m ? bySide(33, 31, 70) : bySide(31, 33, 70);
    return 0;
}

QColor DiagnosisColour(qint64 colorRef)
{
    if (colorRef == 0)
        return Palette(QPalette::Dark);
    // The lowest byte is red, so 0x0000FF is pure red; the byte above blue is ignored.
    const auto c = quint32(colorRef);
    return QColor(int(c & 0xFF), int((c >> 8) & 0xFF), int((c >> 16) & 0xFF));
}

QFont ChartFont()
{
    // The list of font families is searched once and the result kept for later calls.
    static const QString family = [] {
        const QStringList families = QFontDatabase::families();
        return families.contains(QStringLiteral("Liberation Sans"))
                   ? QStringLiteral("Liberation Sans")
                   : QStringLiteral("DejaVu Sans");
    }();
    QFont font(family);
    font.setPointSize(7);
    // Without antialiasing the letters are pure black, like the outlines, with no grey edge pixels
    // for a fill to paint over.
    font.setStyleStrategy(QFont::NoAntialias);
    return font;
}

void FloodFillToBlack(QImage& image, QPoint at, QColor colour)
{
    // The rows below are written as 32-bit pixels, so other formats are converted first; the
    // caller's image then changes its format.
    if (image.format() != QImage::Format_RGB32 && image.format() != QImage::Format_ARGB32)
        image = image.convertToFormat(QImage::Format_RGB32);
    const int w = image.width(), h = image.height();
    // Setting the alpha bits makes the comparison depend on the colour alone.
    if (!image.rect().contains(at) || (image.pixel(at) | 0xFF000000) == Black)
        return;
    const QRgb fill = colour.rgb();
    // A filled pixel is usually still not black, so the colour cannot show that it is done.
    // Without these marks the fill would keep returning to the same pixels.
    std::vector<bool> seen(size_t(w) * size_t(h), false);
    const auto open = [&](int x, int y) {
        return !seen[size_t(y) * size_t(w) + size_t(x)] &&
               (image.pixel(x, y) | 0xFF000000) != Black;
    };
    std::vector<QPoint> stack{at};
    while (!stack.empty()) {
        const QPoint p = stack.back();
        stack.pop_back();
        // A pixel can be reached by another run after it was pushed, so it is tested again here.
        if (!open(p.x(), p.y()))
            continue;
        // Widens the point to the whole open run of its row, which is then painted in one pass.
        int left = p.x(), right = p.x();
        while (left > 0 && open(left - 1, p.y()))
            --left;
        while (right < w - 1 && open(right + 1, p.y()))
            ++right;
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(p.y()));
        for (int x = left; x <= right; ++x) {
            line[x] = fill;
            seen[size_t(p.y()) * size_t(w) + size_t(x)] = true;
        }
        for (const int y : {p.y() - 1, p.y() + 1}) {
            if (y < 0 || y >= h)
                continue;
            // Pushes one point for each open run in the row above or below, at the run's first
            // pixel within the span. If 3 to 5 and 8 to 9 are open under a span from 2 to 9, only
            // 3 and 8 are pushed. Parts outside the span are found when the point is widened. Only
            // vertical and horizontal neighbours count, so a fill does not slip diagonally through
            // a one-pixel line.
            for (int x = left; x <= right; ++x)
                if (open(x, y) && (x == left || !open(x - 1, y)))
                    stack.push_back({x, y});
        }
    }
}

void DrawToothOutline(QImage& image)
{
    const TToothGeometry& g = Current();
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing, false);
    p.setPen(QPen(Qt::black, 0));
    p.setBrush(Qt::white);
    // The largest circle goes first, because each one is filled with white and would cover the
    // smaller ones. The white also removes the colours of an earlier drawing at this place.
    for (const int r : {g.R3, g.R2, g.R1})
        p.drawEllipse(QPoint(g.CX, g.CY), r, r);
    // The diagonals start at the inner disc and split both rings into four sectors; the last two
    // lines quarter the disc itself.
    const int d1 = g.D1, d3 = g.D3;
    p.drawLine(g.CX - d1, g.CY + d1, g.CX - d3, g.CY + d3);
    p.drawLine(g.CX + d1, g.CY + d1, g.CX + d3, g.CY + d3);
    p.drawLine(g.CX + d1, g.CY - d1, g.CX + d3, g.CY - d3);
    p.drawLine(g.CX - d1, g.CY - d1, g.CX - d3, g.CY - d3);
    p.drawLine(g.CX - g.R1, g.CY, g.CX + g.R1, g.CY);
    p.drawLine(g.CX, g.CY - g.R1, g.CX, g.CY + g.R1);
}

void DrawToothLocation(int location, qint64 colorRef, const QString& text, bool showText,
                       QImage& image)
{
    DrawToothOutline(image);
    // The text comes before the fills: its black pixels act as borders and stay readable where it
    // crosses a region.
    if (showText) {
        QPainter p(&image);
        p.setFont(ChartFont());
        p.setPen(Qt::black);
        p.drawText(QRect(0, 0, image.width(), 14), Qt::AlignLeft | Qt::AlignTop, text);
    }
    const QColor colour = DiagnosisColour(colorRef);
    for (const int region : LocationRegions(location))
        FloodFillToBlack(image, Current().Anchor(region), colour);
}

// --- the whole course ----------------------------------------------------------------------------

bool ChartCentre(int n, QPoint& c)
{
    // Columns are 49 pixels wide, and the right half stands 4 pixels further right, so 8 and 9 are
    // 53 apart (365 and 418). Objects 51 to 60 take the places of 4 to 13, and 61 to 70 those of
    // 20 to 29: 51 gives (51 - 48) * 49 + 22 = 169, the same as object 4. On false `c` is
    // unchanged.
    if (n >= 1 && n <= 8)
        c = {(n - 1) * 49 + 22, 29};
    else if (n >= 9 && n <= 16)
        c = {(n - 1) * 49 + 26, 29};
    else if (n >= 17 && n <= 24)
        c = {(n - 17) * 49 + 22, 118};
    else if (n >= 25 && n <= 32)
        c = {(n - 17) * 49 + 26, 118};
    else if (n >= 51 && n <= 55)
        c = {(n - 48) * 49 + 22, 29};
    else if (n >= 56 && n <= 60)
        c = {(n - 48) * 49 + 26, 29};
    else if (n >= 61 && n <= 65)
        c = {(n - 58) * 49 + 22, 118};
    else if (n >= 66 && n <= 70)
        c = {(n - 58) * 49 + 26, 118};
    else
        return false;
    return true;
}

void DrawDentalChart(QImage& image, const QList<TChartDia>& rows)
{
    const TToothGeometry kept = Current();
    for (const TChartDia& row : rows) {
        QPoint c;
        if (!ChartCentre(int(std::lround(row.ObjNo)), c))
            continue;
        // An outer radius of 21 keeps a tooth within its 49-pixel column. No text is asked for,
        // since DrawToothLocation writes it at the image's top left corner, not at the tooth.
        SetToothGeometry(10, 17, 21, c.x(), c.y());
        DrawToothLocation(row.Location, row.Colour, row.ObjCode, false, image);
    }
    // The single-tooth image and the editor draw with their own geometry again.
    Current() = kept;
}

// --- the strips ----------------------------------------------------------------------------------

QPoint ChartCellOfTooth(int n, int k)
{
    // These cells are counted from the strip's left edge; LayoutStrips adds the width of the
    // labels.
    if (n >= 33 && n <= 35)
        return {(k - 1) * 16 + 1, (n - 33) * 16 + 1};
    // Both jaws use the same 16 columns, and the added 1 steps inside the grid line. Object 18
    // with k = 3 gives base 50, row 1, left cell: (50, 17). A strip's 8 rows hold 16 entries per
    // tooth; a 17th would start at y = 129, below the picture.
    const int base = n <= 16 ? (n - 1) * 49 + 1 : (n - 17) * 49 + 1;
    const int r = (k - 1) / 2, c = (k - 1) % 2;
    return {base + c * 24, r * 16 + 1};
}

QList<TStripEntry> LayoutStrips(const QList<TChartDia>& dias, const QList<TChartJob>& jobs)
{
    QList<TStripEntry> out;
    // 36 counters, so that objects 1 to 35 index them directly.
    int diaCount[36] = {};
    int jobCount[36] = {};
    const auto place = [&](double objNo, int* counter, TStrip up, TStrip dn, const QString& code,
                           const QByteArray& pic) {
        int n = int(std::lround(objNo));
        if (n <= 0)
            return; // no place on the strips
        n = std::min(n, 35);
        // The count is raised before use, since cells are numbered from 1; an odd count therefore
        // means the left cell.
        const QPoint cell = ChartCellOfTooth(n, ++counter[n]);
        TStripEntry e;
        e.Code = code;
        e.Pic = pic;
        if (n <= 16) {
            e.Strip = up;
            e.At = cell;
            e.LeftCell = (counter[n] - 1) % 2 == 0;
        } else if (n <= 32) {
            e.Strip = dn;
            e.At = cell;
            e.LeftCell = (counter[n] - 1) % 2 == 0;
        } else {
            e.Strip = TStrip::Other;
            e.At = cell + QPoint(OtherStripLabelWidth, 0);
        }
        out << e;
    };
    // The diagnoses are placed before the services, and DrawChartPictures relies on that order to
    // tell the two apart.
    for (const TChartDia& d : dias)
        place(d.ObjNo, diaCount, TStrip::DiaUp, TStrip::DiaDn, d.Code, d.Pic);
    // The rows of other objects are shared: the services follow the diagnoses' cells.
    for (int n = 33; n <= 35; ++n)
        jobCount[n] = diaCount[n];
    for (const TChartJob& j : jobs)
        place(j.ObjNo, jobCount, TStrip::JobUp, TStrip::JobDn, j.Code, j.Pic);
    return out;
}

// --- the pictures --------------------------------------------------------------------------------

QImage BlankTeethPicture()
{
    QImage image(ChartWidth, ChartHeight, QImage::Format_RGB32);
    image.fill(Qt::white);
    const TToothGeometry kept = Current();
    const QColor grey(0xC0, 0xC0, 0xC0);
    for (int n = 1; n <= 32; ++n) {
        QPoint c;
        // The result needs no check, as objects 1 to 32 all have a place.
        ChartCentre(n, c);
        SetToothGeometry(10, 17, 21, c.x(), c.y());
        DrawToothOutline(image);
        // The inner disc of the incisors and canines (13 to 23, 43 to 33) is grey.
        const int number = ToothNumber(n);
        // The cross divides the disc into four closed quarters, so each one needs its own fill.
        // The last digit decides: 13 is filled, 14 stays white.
        if (number % 10 <= 3)
            for (const int region : {11, 12, 13, 14})
                FloodFillToBlack(image, Current().Anchor(region), grey);
    }
    Current() = kept;
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing, false);
    p.setFont(ChartFont());
    p.setPen(Qt::black);
    for (int n = 1; n <= 32; ++n) {
        const int column = (n - 1) % 16;
        const bool upper = n <= 16;
        // Selects the offsets that mirror the two halves. The small box, 8 wide, starts at 18 or
        // 22, so its middle falls on 22 or 26, the same centres as in ChartCentre.
        const bool outerLeft = column < 8;
        // The number at the tooth's outer corner.
        const QRect box(column * ChartColumn + (outerLeft ? 1 : 34), upper ? 0 : ChartHeight - 11,
                        14, 11);
        p.drawText(box, Qt::AlignCenter, QString::number(ToothNumber(n)));
        // A small box between the rows.
        p.drawRect(column * ChartColumn + (outerLeft ? 18 : 22), upper ? 60 : 79, 8, 6);
    }
    p.setPen(Qt::red);
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(QPoint(ChartWidth / 2, ChartHeight / 2), 3, 3);
    return image;
}

QImage BlankGridPicture()
{
    QImage image(StripWidth, StripHeight, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter p(&image);
    p.setPen(QColor(0xC0, 0xC0, 0xC0));
    // The height of 129 is 8 rows of 16 plus one pixel, so the last line, at y = 128, closes the
    // bottom row.
    for (int y = 0; y < StripHeight; y += 16)
        p.drawLine(0, y, StripWidth - 1, y);
    for (int column = 0; column < 16; ++column) {
        p.drawLine(column * ChartColumn, 0, column * ChartColumn, StripHeight - 1);
        p.drawLine(column * ChartColumn + 24, 0, column * ChartColumn + 24, StripHeight - 1);
    }
    // The column lines mark only left edges and middles, so the right border is drawn separately.
    p.drawLine(StripWidth - 1, 0, StripWidth - 1, StripHeight - 1);
    return image;
}

QImage ServiceRowPicture()
{
    QImage image(StripWidth, ServiceRowHeight, QImage::Format_RGB32);
    image.fill(Palette(QPalette::Button));
    QPainter p(&image);
    p.setFont(ChartFont());
    for (int n = 1; n <= 32; ++n) {
        const int column = (n - 1) % 16;
        const QRect cell(column * ChartColumn, n <= 16 ? 0 : 14, ChartColumn, 14);
        p.setPen(QColor(0x80, 0x80, 0x80));
        // A rectangle drawn with a one-pixel pen covers one pixel more than its size each way; the
        // adjustment keeps the border inside the cell.
        p.drawRect(cell.adjusted(0, 0, -1, -1));
        p.setPen(Qt::black);
        p.drawText(cell, Qt::AlignCenter, QString::number(ToothNumber(n)));
    }
    return image;
}

QImage OtherObjectsPicture()
{
    QImage image(StripWidth, OtherStripHeight, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter p(&image);
    p.setFont(ChartFont());
    // The order matches objects 33, 34 and 35, whose row in ChartCellOfTooth is n - 33.
    // LayoutStrips also puts higher objects in the last row.
    const QString labels[] = {QStringLiteral("Верхняя челюсть:"), QStringLiteral("Нижняя челюсть:"),
                              QStringLiteral("Другие объекты:")};
    for (int row = 0; row < 3; ++row) {
        p.setPen(QColor(0xC0, 0xC0, 0xC0));
        p.drawLine(0, row * 16, StripWidth - 1, row * 16);
        p.setPen(Qt::black);
        p.drawText(QRect(2, row * 16 + 1, OtherStripLabelWidth - 4, 15),
                   Qt::AlignLeft | Qt::AlignVCenter, labels[row]);
    }
    p.setPen(QColor(0xC0, 0xC0, 0xC0));
    p.drawLine(0, 48, StripWidth - 1, 48);
    // The lines start where the labels end, one pixel left of each cell that LayoutStrips assigns.
    for (int x = OtherStripLabelWidth; x < StripWidth; x += 16)
        p.drawLine(x, 0, x, OtherStripHeight - 1);
    return image;
}

TDentalChartPictures DrawChartPictures(const QList<TChartDia>& dias, const QList<TChartJob>& jobs,
                                       bool diaPictograms, bool jobPictograms)
{
    TDentalChartPictures pics;
    // The four images share their pixels only until one is painted on; Qt then gives that one its
    // own copy.
    pics.DiaUp = pics.DiaDn = pics.JobUp = pics.JobDn = BlankGridPicture();
    pics.Other = OtherObjectsPicture();
    pics.Chart = BlankTeethPicture();
    pics.Job = ServiceRowPicture();
    DrawDentalChart(pics.Chart, dias);
    // Indexed by the value of TStrip, so the order here must stay that of the enumerators.
    QImage* targets[] = {&pics.DiaUp, &pics.DiaDn, &pics.JobUp, &pics.JobDn, &pics.Other};
    // Counts the diagnoses that receive an entry, by the same rounding and test as in
    // LayoutStrips. The two must agree: with objects 0, 5 and 34 the count is 2, and entries from
    // index 2 on are services. The strip cannot decide this, since Other holds both kinds.
    const int diaEntries = [&] {
        int count = 0;
        for (const TChartDia& d : dias)
            if (std::lround(d.ObjNo) > 0)
                ++count;
        return count;
    }();
    const QList<TStripEntry> entries = LayoutStrips(dias, jobs);
    for (int i = 0; i < entries.size(); ++i) {
        const TStripEntry& e = entries[i];
        const bool pictogram = i < diaEntries ? diaPictograms : jobPictograms;
        QPainter p(targets[int(e.Strip)]);
        p.setFont(ChartFont());
        p.setPen(Qt::black);
        if (pictogram)
            DrawPicture(p, e.At, e.Pic);
        else {
            // The two cells under a tooth meet at its middle: each code leans towards it, a
            // code longer than its cell starts at the cell's left edge.
            const QRect cell(e.At, QSize(e.Strip == TStrip::Other ? 15 : 23, 15));
            // The width is measured in the font set on this painter. Entries of the Other strip
            // never have LeftCell set, so their codes start at the left.
            const bool lean = e.LeftCell && p.fontMetrics().horizontalAdvance(e.Code) <= cell.width();
            p.drawText(cell, (lean ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter, e.Code);
        }
    }
    return pics;
}

// --- hit tests -----------------------------------------------------------------------------------

int ChartToothAt(int x, int y)
{
    // Clamping gives clicks beyond the left or right edge to the first or last column, so the
    // result stays within 1 to 32. For example (100, 80) is column 2 in the lower row, object 19.
    const int column = std::clamp(x, 0, ChartWidth - 1) / ChartColumn;
    return y < 73 ? column + 1 : column + 17;
}

int ServiceRowToothAt(int x, int y)
{
    // Same columns as the chart, but the rows are 14 pixels high, as ServiceRowPicture draws them:
    // (60, 20) gives object 18.
    const int column = std::clamp(x, 0, StripWidth - 1) / ChartColumn;
    return y < 14 ? column + 1 : column + 17;
}
