#pragma once

// The tooth chart of the dental profile, drawn on plain images: one tooth as a schematic of
// concentric rings whose regions are filled in a diagnosis's colour, the whole course on a picture
// of 32 teeth, the per-tooth strips of codes or pictograms, the blank pictures they start from,
// and the hit tests of the pictures. Nothing here knows a window or the database.
//
// Drawing is pixel-exact: no antialiasing, and a fill spreads over the connected pixels that are
// not black, so the black lines of the schematic bound every region.

#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QList>
#include <QPoint>
#include <QString>

// --- one tooth ---------------------------------------------------------------------------------
struct TToothGeometry
{
    int R1 = 10, R2 = 20, R3 = 25; // inner disc, middle circle, outer circle
    int CX = 33, CY = 33;
    int D1 = 0, D3 = 0; // inner and outer ends of the diagonal dividers
    // The point inside each region, by region code (11-14, 21-24, 31-34); null for other codes.
    QPoint Anchor(int region) const;
};
TToothGeometry MakeToothGeometry(int r1, int r2, int r3, int cx, int cy);

// The geometry every tooth drawing uses: whoever draws sets it first (the chart per tooth, the
// course window's single tooth, the diagnosis editor's large tooth).
void SetToothGeometry(int r1, int r2, int r3, int cx, int cy);
const TToothGeometry& ToothGeometry();
// The course window's single-tooth image (60 x 60) and the editor's tooth.
constexpr int SingleToothGeometry[5] = {10, 20, 25, 33, 33};
constexpr int EditorToothGeometry[5] = {20, 40, 47, 60, 60};
void SetSingleToothGeometry();

// The regions (anchor codes) a stored location fills; empty for 0, negatives and values the
// location table does not list.
QList<int> LocationRegions(int location);
// The location of a caries class code ("2M", "4D", "5V", "5 " ...) on an object.
int ClassCodeToLoc(const QString& classCode, double objNo);

// A stored DIA_COLOR (blue-green-red); 0 gives the palette's button shadow.
QColor DiagnosisColour(qint64 colorRef);
// The font of the chart's texts: Liberation Sans, else DejaVu Sans, 7 points.
QFont ChartFont();

// Fills the connected pixels that are not black around `at` (nothing when `at` is black or
// outside).
void FloodFillToBlack(QImage& image, QPoint at, QColor colour);
void DrawToothOutline(QImage& image);
void DrawToothLocation(int location, qint64 colorRef, const QString& text, bool showText,
                       QImage& image);

// --- the whole course ----------------------------------------------------------------------------
constexpr int ChartWidth = 784;
constexpr int ChartHeight = 146;
constexpr int ChartColumn = 49;

// A course's diagnosis line as the chart and the strips read it (list order: date, object code).
struct TChartDia
{
    qint64 OdiNo = 0;
    double ObjNo = 0;
    QString ObjCode;
    int Location = 0;
    qint64 Colour = 0;
    QString Code;   // DIA_CODE
    QByteArray Pic; // DIA_PIC
};
// A course's service line as the strips read it.
struct TChartJob
{
    qint64 OjbNo = 0;
    double ObjNo = 0;
    QString Code;   // JOB_DENOTE
    QByteArray Pic; // JOB_PIC
};

// The centre of an object on the chart; false when the object has no place there.
bool ChartCentre(int objNo, QPoint& centre);
// Every diagnosis at its tooth; each drawing starts from the empty outline, so a tooth with
// several diagnoses shows the last of them.
void DrawDentalChart(QImage& image, const QList<TChartDia>& rows);

// --- the strips ----------------------------------------------------------------------------------
constexpr int StripWidth = 784;
constexpr int StripHeight = 129;
constexpr int ServiceRowHeight = 28;
constexpr int OtherStripHeight = 49;
constexpr int OtherStripLabelWidth = 98;

// The cell of the k-th entry (from 1) on object n: two cells of 24 x 16 per row under a tooth;
// objects 33, 34 and 35 one row each, cells 16 pixels apart.
QPoint ChartCellOfTooth(int n, int k);

enum class TStrip { DiaUp, DiaDn, JobUp, JobDn, Other };
struct TStripEntry
{
    TStrip Strip = TStrip::DiaUp;
    QPoint At;
    // The cell's side of a tooth's column: a code in the left cell is written against its right
    // edge, so that it stands under the tooth and not half-way to the tooth before it.
    bool LeftCell = false;
    QString Code;
    QByteArray Pic;
};
// Where each line lands. Rows on object 0 or below get no cell; objects above 35 count as 35. In
// the strip of other objects the services continue after the diagnoses' cells of their row.
QList<TStripEntry> LayoutStrips(const QList<TChartDia>& dias, const QList<TChartJob>& jobs);

// --- the pictures --------------------------------------------------------------------------------
QImage BlankTeethPicture();   // 784 x 146: the 32 empty schematics with their numbers
QImage BlankGridPicture();    // 784 x 129: 8 rows of 16 pixels, two cells per tooth
QImage ServiceRowPicture();   // 784 x 28: the numbers of the upper and the lower teeth
QImage OtherObjectsPicture(); // 784 x 49: "Верхняя челюсть:", "Нижняя челюсть:", "Другие объекты:"

// The pictures of the chart tab, drawn from a course's lines; the chart print takes them too.
struct TDentalChartPictures
{
    QImage DiaUp, Chart, DiaDn, Job, JobUp, JobDn, Other;
};
TDentalChartPictures DrawChartPictures(const QList<TChartDia>& dias, const QList<TChartJob>& jobs,
                                       bool diaPictograms, bool jobPictograms);

// --- hit tests -----------------------------------------------------------------------------------
// The tooth under a click on the chart (upper row above Y 73) and on the service row (above Y 14).
int ChartToothAt(int x, int y);
int ServiceRowToothAt(int x, int y);
