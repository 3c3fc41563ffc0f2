#pragma once

// The routines that windows use around their controls: enabling and disabling a window, locking
// a back-dated document, grid column fitting, actions over grid selections, column sums, the
// rainbow colours of the booking grids, status bar text, pictures and premises plans from files,
// settings values, choosing a folder, printing a chart and copying rich text.

#include <QDateTime>
#include <QGraphicsView>
#include <QList>
#include <QMessageBox>
#include <QPageLayout>
#include <QString>
#include <QStringList>
#include <QStyledItemDelegate>

#include <array>
#include <functional>
#include <memory>

class QChartView;
class QImage;
class QLabel;
class QPrinter;
class QSettings;
class QStatusBar;
class QSvgRenderer;
class QTabWidget;
class QTableView;
class QTableWidget;
class QTextDocument;
class QTextEdit;
class TField;
class TQuery;

// --- messages ----------------------------------------------------------------------------------
// A message under a title of its own instead of AppTitle, still through the dialogs service.
void ShowTitledMessage(const QString& title, const QString& text, QMessageBox::Icon icon);

// --- window state ------------------------------------------------------------------------------
// The controls a window owns are its descendant widgets, looking into plain containers (panels,
// frames, group boxes, splitters, tab and stacked pages, scroll areas) but not into the parts of
// a composite control such as a grid, a combo box or a calendar.
QList<QWidget*> OwnedControls(QWidget* window);
// Disables every control of the window, then enables the listed ones together with the
// containers that hold them (so a Cancel button on a panel stays usable while the panel's other
// controls stay disabled). An empty list leaves all disabled.
void DisableFormExcept(QWidget* window, const QList<QWidget*>& controls);
// When `lock` is set and the document is dated before the server's today, DisableFormExcept:
// a back-dated document is read-only except for the listed controls. An undated document (an
// invalid date-time) is not back-dated.
void LockBackdatedForm(QWidget* window, bool lock, const QList<QWidget*>& controls,
                       const QDateTime& documentDate);
// Enables every control of the window.
void EnableForm(QWidget* window);
// Tabs on the left when `left` is set, on top when `top` is set (top wins); neither: unchanged.
void SetTabPosition(QTabWidget* pages, bool left, bool top);
// A window height for the screen: the screen height - 20 on screens up to 768 pixels high, else
// the height x fraction rounded; the width likewise with - 5 up to 1024 pixels wide. The first
// pair works on the screen under the mouse.
int ScaledFormHeight(double fraction);
int ScaledFormWidth(double fraction);
int ScaledFormHeight(double fraction, int screenHeight);
int ScaledFormWidth(double fraction, int screenWidth);

// --- grids -------------------------------------------------------------------------------------
// The user's choice of font style for data grids; the main window sets it at start.
struct TGridFontStyle
{
    bool Bold = false;
    bool Italic = false;
    bool Underline = false;
    bool StrikeOut = false;
    bool operator==(const TGridFontStyle&) const = default;
};
void SetGridFontStyle(const TGridFontStyle& style);
TGridFontStyle GridFontStyle();
// Every grid (table and tree view) of the window gets the grid font style.
void ApplyGridFontStyle(QWidget* window);
// Sizes the grid's columns to their contents, and again when the grid font style later changes
// the grid's font (a window gets it at its activation, after its lists were read), so that what
// was shown whole stays whole.
void FitColumnsToContents(QTableView* grid);

// The column takes what the grid's width leaves over the columns at display positions
// 0..lastColumn (each counted with 0.9 more, and 33 for the row header and scroll bar), at least
// 100. `column` is the model's column.
void FitGridColumn(QTableView* grid, int lastColumn, int column);
// The same for a string grid: 0.6 per column, nothing for the header, no minimum (never below 0).
void FitStringGridColumn(QTableWidget* grid, int lastColumn, int column);

// Rows of the grid's selection in the order they were selected.
QList<int> SelectedRowsInOrder(const QTableView* grid);
// True when rows are selected; otherwise says how to select them and returns false.
bool HasSelectedRows(const QTableView* grid);
// Runs the action once per selected row of the grid, with the list positioned on that row, in
// selection order, or once on the current row when none is selected. An empty list says so and
// returns false; the question (when not empty) is asked first and No returns false. The grid
// keeps its selection and ends on the last row processed. Returns true when the action ran.
bool ForEachSelectedRow(TQuery& list, QTableView* grid, const QString& keyField,
                        const QString& question, const std::function<void(const TField&)>& action);
// Selects every row of the query in the grid (all rows are read).
void SelectAllRows(TQuery& query, QTableView* grid);
// The sums of the named fields over all rows of the query, in the order named. The current
// record does not move.
QList<double> SumFields(TQuery& query, const QStringList& fieldNames);
// When the control is a grid over a query, moves the query to the prior (next) row and sets
// `handled` (the arrow keys of list windows while the focus is elsewhere).
void GridPriorRecord(QWidget* control, bool& handled);
void GridNextRecord(QWidget* control, bool& handled);

// Cell colours. A colour rule gives the background of a cell; an invalid colour or the grid's
// window colour leaves the cell to the grid's own drawing.
using TCellColourRule = std::function<QColor(const QModelIndex&, const QStyleOptionViewItem&)>;
// Fills the cell with the colour and draws its content over it (see the rule above).
void FillGridCell(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index,
                  const QColor& colour, const QStyledItemDelegate& delegate);
class TCellColourDelegate : public QStyledItemDelegate
{
    Q_OBJECT
public:
    TCellColourDelegate(TCellColourRule rule, QObject* parent);
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    // Draws the cell the grid's own way.
    void PaintDefault(QPainter* painter, const QStyleOptionViewItem& option,
                      const QModelIndex& index) const;

private:
    TCellColourRule FRule;
};

// --- colours -----------------------------------------------------------------------------------
// Colours are kept as the system stores them: red + green * 256 + blue * 65536.
using TColorRef = quint32;
void RainbowRGB(quint8& red, quint8& green, quint8& blue, double position, double saturation,
                double brightness);
TColorRef MakeColor(int red, int green, int blue);
QColor ColorRefToQColor(TColorRef colour);
// 256 colours of the booking grids, indexed by a byte; filled once at start.
using TRainbowPalette = std::array<TColorRef, 256>;
extern TRainbowPalette RainbowPalette;
void FillRainbowPalette(TRainbowPalette& colours);

// Weekday names by weekday number 1..7, 1 being Sunday (index 0 is empty).
extern const std::array<QString, 8> WeekDayNames;

// --- status bar --------------------------------------------------------------------------------
// The panels of a status bar are the QLabel widgets added to it (addWidget or
// addPermanentWidget), in the order they were added.
inline const QString StatusSeparator = QStringLiteral("\t");
// Every panel's text followed by the separator, concatenated.
QString StatusBarText(const QStatusBar* bar);
QString StatusBarTextSep(const QStatusBar* bar, const QString& separator);

// --- files and pictures ------------------------------------------------------------------------
// True when the file exists and can be opened for reading; false for an empty name.
bool FileReadable(const QString& fileName);
// The folder chooser; on OK the folder with a trailing "/" in `folder` and true.
bool ChooseDirectory(const QString& initialFolder, QString& folder);

// The text shown when a picture or plan file cannot be read.
QString FileNotFoundText(const QString& fileName);
// Pictures (.BMP, .JPG, .JPEG, .PNG) into the image; a file that is no valid picture, or of any
// other kind, leaves the image empty. A file that cannot be read is reported and leaves the
// image as it was. Returns whether a picture was loaded.
bool LoadImageFile(QImage& image, const QString& fileName);
bool LoadImageFile(QLabel* image, const QString& fileName);

// A premises plan: an SVG drawing on a graphics scene; its elements keep their ids.
class TPlanView : public QGraphicsView
{
    Q_OBJECT
public:
    explicit TPlanView(QWidget* parent = nullptr);
    ~TPlanView() override;
    // Loads the SVG file; a file that is no valid SVG leaves the plan empty. Returns success.
    bool LoadPlan(const QString& fileName);
    void Clear();
    bool IsEmpty() const;
    QString FileName() const { return FFileName; }
    // The drawing (null when empty): bounds of elements by id for binding rooms.
    QSvgRenderer* Renderer() const { return FRenderer.get(); }

private:
    std::unique_ptr<QSvgRenderer> FRenderer;
    QString FFileName;
};

// Plays sound and video files of plans. This build has no playback: the calls are recorded and
// do nothing; a player of the multimedia module takes its place where there is one.
class TMediaPlayer
{
public:
    virtual ~TMediaPlayer() = default;
    virtual void SetFileName(const QString& fileName) { FFileName = fileName; }
    virtual void Close() {}
    virtual void Open() {}
    virtual void Play() {}
    QString FileName() const { return FFileName; }

private:
    QString FFileName;
};

// What LoadPlanFile showed.
enum class TPlanShown { Nothing, Picture, Plan, Media };
// Loads a plan file: a name without a folder is looked for in `folder`. Pictures go to the
// image (the plan hidden), ".SVG" plans to the plan view (the image hidden), any other file to
// the player. ".FXD" plans of the old vector editor cannot be read here: the user is told and
// the plan stays empty. Any of image, plan and player may be null.
TPlanShown LoadPlanFile(QLabel* image, TPlanView* plan, TMediaPlayer* player, const QString& folder,
                        const QString& fileName);

// Reads a text value of the settings: the key path's "\" separate groups (as the registry's
// "Software\KV Karvelin\..."). The text is left unchanged, and false returned, when the key or
// value is missing or holds no text.
bool ReadRegString(QSettings& settings, const QString& keyPath, const QString& valueName,
                   QString& text);

// --- printing and rich text --------------------------------------------------------------------
// Prints the chart on one page of the printer with margins of 1/40 of the page's width and
// height, in the orientation given for this job. The wait cursor and the printer's orientation
// are restored in every case; a failure aborts the job and is thrown again.
void PrintChart(QChartView* chart, QPrinter& printer, QPageLayout::Orientation orientation);

// The scale of a chart of counts: from 0 to the first whole step above the largest value (so that
// the largest stays inside the chart), in steps of 1, 2 or 5 times a power of ten, at most
// `maxSteps` of them (an empty chart: 0 to 1).
struct TCountScale
{
    qint64 Top = 1;
    qint64 Step = 1;
};
TCountScale CountScale(double top, int maxSteps = 10);

// Copies the whole document (text, formats, tables and pictures) into the target.
void CopyRichView(const QTextDocument* source, QTextDocument* target);
// Rich text between editors, BLOB fields and report documents, through the RTF the system
// stores (older plain-text values still load).
void BlobToRichEdit(const TField& field, QTextEdit* edit);
void RichEditToBlob(const QTextEdit* edit, const TField& field);
void RichEditToQRRichText(const QTextEdit* edit, QTextDocument* band);
