/*
 * Gives windows their shared behaviour: walking and locking controls, sizing forms, working
 * through grid rows, drawing colours, showing plans, printing and moving rich text. Locking and
 * unlocking both rest on one recursive walk over the window's own controls, so they agree on what
 * belongs to it. Grid commands take their rows from one selection reader and move the query
 * itself, while a guard object holds painting and puts the selection back. Little state is shared:
 * one grid font style, which is stored first and reaches a window only when applied to it, and a
 * palette filled at start. File helpers test readability first, then choose a viewer by the file's
 * extension.
 */
#include "core/ui/BaseLibWindows.h"

#include "core/lib/Paths.h"

#include "core/db/Query.h"
#include "core/db/QueryModel.h"
#include "core/lib/BaseLib.h"
#include "core/rtf/RtfCodec.h"
#include "core/ui/Dialogs.h"

#include <QChart>
#include <QChartView>
#include <QCursor>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGraphicsItem>
#include <QGraphicsLayout>
#include <QGraphicsScene>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHeaderView>
#include <QImage>
#include <QItemSelectionModel>
#include <QLabel>
#include <QMainWindow>
#include <QPainter>
#include <QPrinter>
#include <QScreen>
#include <QScrollArea>
#include <QSettings>
#include <QSplitter>
#include <QStackedWidget>
#include <QStatusBar>
#include <QSvgRenderer>
#include <QTabWidget>
#include <QTableView>
#include <QTableWidget>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextDocumentFragment>
#include <QTextEdit>
#include <QTextFrame>
#include <QToolBar>
#include <QToolBox>
#include <QTreeView>

#include <algorithm>
#include <cmath>
#include <exception>
#include <numbers>
#include <stdexcept>

// --- messages ----------------------------------------------------------------------------------

void ShowTitledMessage(const QString& title, const QString& text, QMessageBox::Icon icon)
{
    // The dialogs service titles its boxes with AppTitle: lend it the title for this one box.
    struct TTitle
    {
        // Initialised when the guard is created, so it holds the old title before the next
        // statement replaces it. The destructor puts that title back even when the message box
        // throws.
        QString Saved = AppTitle;
        ~TTitle() { AppTitle = Saved; }
    } restore;
    AppTitle = title;
    Dialogs().Message(text, icon);
}

// --- window state ------------------------------------------------------------------------------

namespace {

// The widgets a control holds that belong to the window's design rather than to the control's
// own make-up; empty for a control that is not a container.
QList<QWidget*> DesignChildren(QWidget* w, bool isRoot)
{
    // Page containers return early with their pages alone, because their other children are tab
    // bars, buttons and scroll bars made by Qt. A main window is different: its central widget
    // goes first, then the general loop below adds the rest.
    QList<QWidget*> result;
    if (auto* tabs = qobject_cast<QTabWidget*>(w)) {
        for (int i = 0; i < tabs->count(); ++i)
            result << tabs->widget(i);
        return result;
    }
    if (auto* box = qobject_cast<QToolBox*>(w)) {
        for (int i = 0; i < box->count(); ++i)
            result << box->widget(i);
        return result;
    }
    if (auto* area = qobject_cast<QScrollArea*>(w)) {
        if (area->widget())
            result << area->widget();
        return result;
    }
    if (auto* main = qobject_cast<QMainWindow*>(w); main && main->centralWidget())
        result << main->centralWidget();
    const QMetaObject* meta = w->metaObject();
    // Plain widgets and frames are matched by exact class. A cast would also accept QLabel or a
    // table view, which inherit QFrame, and their inner parts would be taken for design controls.
    // The root counts as a container whatever its class.
    const bool container = isRoot || meta == &QWidget::staticMetaObject ||
                           meta == &QFrame::staticMetaObject || qobject_cast<QGroupBox*>(w) ||
                           qobject_cast<QSplitter*>(w) || qobject_cast<QStackedWidget*>(w) ||
                           qobject_cast<QToolBar*>(w);
    if (!container)
        return result;
    for (QObject* child : w->children()) {
        auto* widget = qobject_cast<QWidget*>(child);
        // Skips dialogs that merely have this widget as parent, the central widget already added
        // above, and helpers that Qt names with the "qt_" prefix.
        if (!widget || widget->isWindow() || result.contains(widget) ||
            widget->objectName().startsWith(QLatin1String("qt_")))
            continue;
        result << widget;
    }
    return result;
}

// Adds each control before its own children, so a container stands ahead of what it holds. Only
// the first call passes isRoot as true; below it, a custom widget class is listed but not entered.
void CollectControls(QWidget* w, bool isRoot, QList<QWidget*>& controls)
{
    for (QWidget* child : DesignChildren(w, isRoot)) {
        controls << child;
        CollectControls(child, false, controls);
    }
}

} // namespace

QList<QWidget*> OwnedControls(QWidget* window)
{
    QList<QWidget*> controls;
    if (window)
        CollectControls(window, true, controls);
    return controls;
}

void DisableFormExcept(QWidget* window, const QList<QWidget*>& controls)
{
    // Each control is disabled explicitly, not just through its parent. Qt remembers that, so
    // enabling a container again later does not bring back the controls inside it.
    for (QWidget* w : OwnedControls(window))
        w->setEnabled(false);
    for (QWidget* control : controls) {
        // The control and the containers that hold it; their other controls stay disabled.
        for (QWidget* w = control; w && w != window; w = w->parentWidget()) {
            // Going upwards works although the parents are still disabled: the call lifts the
            // control's own ban, and it becomes usable once its last disabled container is
            // enabled. One missed container would keep the control dead.
            w->setEnabled(true);
            // A control that sits in some other window ends the climb at that window instead of
            // going on to its owner.
            if (w->isWindow())
                break;
        }
    }
}

void LockBackdatedForm(QWidget* window, bool lock, const QList<QWidget*>& controls,
                       const QDateTime& documentDate)
{
    // Does nothing for an invalid date or without the lock flag; in particular it never enables a
    // form that was locked before.
    if (!lock || !documentDate.isValid())
        return;
    // The limit is midnight at the start of the server's current day. If ServerNow gives the 15th
    // at 10:00, a document of the 14th at 23:59 is locked and one of the 15th at 00:00 stays open.
    if (documentDate < QDateTime(ServerNow().date(), QTime(0, 0)))
        DisableFormExcept(window, controls);
}

void EnableForm(QWidget* window)
{
    // No earlier state is remembered, so controls that were disabled for another reason before the
    // lock become enabled too. Such a window has to set them again afterwards.
    for (QWidget* w : OwnedControls(window))
        w->setEnabled(true);
}

void SetTabPosition(QTabWidget* pages, bool left, bool top)
{
    if (!pages)
        return;
    // The two tests are independent: with both flags set the tabs end up on top, because that call
    // comes last, and with neither they stay where they are.
    if (left)
        pages->setTabPosition(QTabWidget::West);
    if (top)
        pages->setTabPosition(QTabWidget::North);
}

namespace {

QSize CurrentScreenSize()
{
    // The screen under the mouse pointer counts, so on several monitors a form is sized for the
    // one in use. The primary screen serves when the pointer lies on none.
    QScreen* screen = QGuiApplication::screenAt(QCursor::pos());
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    return screen ? screen->geometry().size() : QSize();
}

// Delphi's Round: halves to the even neighbour.
int RoundHalfEven(double value)
{
    // Relies on the default floating-point rounding mode, in which 2.5 gives 2 and 3.5 gives 4;
    // std::round would give 3 for the first.
    return int(std::nearbyint(value));
}

} // namespace

int ScaledFormHeight(double fraction, int screenHeight)
{
    // On low screens the fraction is ignored and the form takes nearly the whole height: 768 gives
    // 748. On a screen 1080 high, a fraction of 0.8 gives 864.
    return screenHeight <= 768 ? screenHeight - 20 : RoundHalfEven(screenHeight * fraction);
}

int ScaledFormWidth(double fraction, int screenWidth)
{
    // Works like the height, with its own limit and margin: 1024 gives 1019 whatever the fraction,
    // and 1920 with 0.75 gives 1440.
    return screenWidth <= 1024 ? screenWidth - 5 : RoundHalfEven(screenWidth * fraction);
}

int ScaledFormHeight(double fraction)
{
    return ScaledFormHeight(fraction, CurrentScreenSize().height());
}

int ScaledFormWidth(double fraction)
{
    return ScaledFormWidth(fraction, CurrentScreenSize().width());
}

// --- grids -------------------------------------------------------------------------------------

namespace {
TGridFontStyle& GridStyle()
{
    // A local static is built on first use, so the style can be read or set even while other
    // static objects are still being initialised.
    static TGridFontStyle style;
    return style;
}
} // namespace

void SetGridFontStyle(const TGridFontStyle& style)
{
    // Only stores the style. Grids already on the screen keep their font until ApplyGridFontStyle
    // is called for their window.
    GridStyle() = style;
}

TGridFontStyle GridFontStyle()
{
    return GridStyle();
}

// A grid whose columns are sized to their contents (FitColumnsToContents).
constexpr const char* FitsContents = "karvelinFitsContents";

void ApplyGridFontStyle(QWidget* window)
{
    if (!window)
        return;
    const TGridFontStyle& style = GridStyle();
    for (QAbstractItemView* view : window->findChildren<QAbstractItemView*>()) {
        // The search goes through all nested levels and finds every kind of item view; lists and
        // other views that are neither tables nor trees keep their font.
        if (!qobject_cast<QTableView*>(view) && !qobject_cast<QTreeView*>(view))
            continue;
        QFont font = view->font();
        font.setBold(style.Bold);
        font.setItalic(style.Italic);
        font.setUnderline(style.Underline);
        font.setStrikeOut(style.StrikeOut);
        // An unchanged font ends the work for this grid here. Without this, applying the same
        // style again would resize fitted columns and throw away widths the user had set by hand.
        if (font == view->font())
            continue;
        view->setFont(font);
        // Bold text is wider, so columns fitted to the old font would cut it off. Only grids
        // marked by FitColumnsToContents are fitted again.
        if (auto* table = qobject_cast<QTableView*>(view);
            table && table->property(FitsContents).toBool())
            table->resizeColumnsToContents();
    }
}

void FitColumnsToContents(QTableView* grid)
{
    // The mark stays on the grid so that a later change of font repeats the fitting. The grid must
    // not be null here.
    grid->setProperty(FitsContents, true);
    grid->resizeColumnsToContents();
}

namespace {

// Gives the column its present width plus what the grid has left over. With a grid 500 wide,
// columns of 100, 150 and 80, and 0.9 added for each, the total is 332.7, cut to 332, so the
// middle column gets 150 + 500 - 332 = 318. Note that lastColumn is a position as shown, while
// column is the model's index.
int FittedWidth(const QTableView* grid, int lastColumn, int column, double perColumn)
{
    double total = 0;
    // Columns are counted in the order shown, which differs from the model's when sections moved.
    const QHeaderView* header = grid->horizontalHeader();
    for (int i = 0; i <= lastColumn; ++i)
        total += grid->columnWidth(header->logicalIndex(i)) + perColumn;
    return grid->columnWidth(column) + grid->width() - int(std::trunc(total));
}

} // namespace

void FitGridColumn(QTableView* grid, int lastColumn, int column)
{
    if (!grid)
        return;
    // Keeps 33 pixels back from the free space and never goes below 100, so a crowded grid gets a
    // scroll bar instead of an unreadable column. A fitted width of 318 becomes 285.
    grid->setColumnWidth(column, std::max(FittedWidth(grid, lastColumn, column, 0.9) - 33, 100));
}

void FitStringGridColumn(QTableWidget* grid, int lastColumn, int column)
{
    if (!grid)
        return;
    // Nothing is held back here, and the lower bound is merely 0, which stops a negative width
    // when the other columns already overfill the grid.
    grid->setColumnWidth(column, std::max(FittedWidth(grid, lastColumn, column, 0.6), 0));
}

// A row counts once when any of its cells is selected, so a grid that selects cells gives the
// same rows as one that selects rows: every command on "the selected rows" takes them from here.
QList<int> SelectedRowsInOrder(const QTableView* grid)
{
    // Rows come in the order in which the selection holds its ranges, not sorted: ranges 5 to 6
    // and then 2 give 5, 6, 2. A missing grid or selection model gives an empty list.
    QList<int> rows;
    if (!grid || !grid->selectionModel())
        return rows;
    for (const QItemSelectionRange& range : grid->selectionModel()->selection()) {
        if (!range.isValid())
            continue;
        for (int row = range.top(); row <= range.bottom(); ++row)
            if (!rows.contains(row))
                rows << row;
    }
    return rows;
}

bool HasSelectedRows(const QTableView* grid)
{
    if (!SelectedRowsInOrder(grid).isEmpty())
        return true;
    ShowMessage(QStringLiteral(
        "Записи для проведения операции не выделены. Чтобы выбрать одну или несколько записей, "
        "используйте <Ctrl> + щелчок мыши или <Shift> + стрелки."));
    return false;
}

namespace {

// Suspends a grid's painting while its query moves from row to row, and gives it back its
// selection afterwards (moving the query moves the grid's current row, which would otherwise
// replace the selection), with the current row where the query ended.
class TGridSuspended
{
public:
    TGridSuspended(QTableView* grid, TQuery& query) : FGrid(grid), FQuery(query)
    {
        if (!FGrid)
            return;
        // The previous painting state is kept, not assumed to be on, so a grid whose updates the
        // caller had already switched off stays that way afterwards.
        FUpdates = FGrid->updatesEnabled();
        FGrid->setUpdatesEnabled(false);
        if (FGrid->selectionModel())
            FSelection = FGrid->selectionModel()->selection();
    }
    ~TGridSuspended()
    {
        if (!FGrid)
            return;
        if (QItemSelectionModel* model = FGrid->selectionModel()) {
            // The selection goes back first, and the current index then moves with NoUpdate; the
            // plain form of that call would replace the selection just restored.
            model->select(FSelection, QItemSelectionModel::ClearAndSelect);
            // The action may have closed the query or changed its size, so the row is used only if
            // the query is open and the grid still has it.
            const int row = FQuery.Active() ? FQuery.CurrentRow() : -1;
            if (row >= 0 && row < FGrid->model()->rowCount()) {
                // Keeps the user's column. Without a current cell the column is -1, which becomes
                // 0.
                const int column = std::max(0, model->currentIndex().column());
                model->setCurrentIndex(FGrid->model()->index(row, column),
                                       QItemSelectionModel::NoUpdate);
            }
        }
        FGrid->setUpdatesEnabled(FUpdates);
    }
    // A copy would restore the grid a second time, at another moment, so copying is ruled out.
    TGridSuspended(const TGridSuspended&) = delete;
    TGridSuspended& operator=(const TGridSuspended&) = delete;

private:
    // Becomes null by itself if the action destroys the grid, and the destructor then leaves it
    // alone. The query is a plain reference and must outlive this object.
    QPointer<QTableView> FGrid;
    TQuery& FQuery;
    QItemSelection FSelection;
    bool FUpdates = true;
};

} // namespace

bool ForEachSelectedRow(TQuery& list, QTableView* grid, const QString& keyField,
                        const QString& question, const std::function<void(const TField&)>& action)
{
    if (!list.Active() || list.IsEmpty()) {
        ShowMessage(QStringLiteral("Список для выполнения действия пуст"));
        return false;
    }
    if (!AskYesNo(question))
        return false;
    const TField key = list.FieldByName(keyField);
    // The rows are read before anything moves, because moving the query changes the grid's
    // selection. The action must therefore leave the order and number of rows alone, or the
    // remaining row numbers would point to other records.
    const QList<int> rows = SelectedRowsInOrder(grid);
    // Also covers failure: if the action throws, the remaining rows are not visited, but the grid
    // still gets back its painting and selection.
    TGridSuspended suspended(grid, list);
    // With nothing selected, the action runs once on the current record.
    if (rows.isEmpty()) {
        action(key);
        return true;
    }
    for (int row : rows) {
        // Records count from 1 and grid rows from 0, so row 0 is record 1. The same field object
        // is handed over each time, after the query has moved.
        list.SetRecNo(row + 1);
        action(key);
    }
    return true;
}

void SelectAllRows(TQuery& query, QTableView* grid)
{
    if (!grid || !grid->model() || !grid->selectionModel() || !query.Active())
        return;
    query.RecordCount(); // reads every row, so the grid has them all
    QAbstractItemModel* model = grid->model();
    const int rows = model->rowCount();
    const int columns = model->columnCount();
    if (rows == 0 || columns == 0)
        return;
    // One range from corner to corner covers the whole grid, which is far cheaper than selecting
    // row by row. The row count had to be taken after the full read, or only the rows loaded so
    // far would be selected.
    grid->selectionModel()->select(
        QItemSelection(model->index(0, 0), model->index(rows - 1, columns - 1)),
        QItemSelectionModel::Select | QItemSelectionModel::Rows);
}

QList<double> SumFields(TQuery& query, const QStringList& fieldNames)
{
    QList<double> sums(fieldNames.size(), 0.0);
    if (!query.Active())
        return sums;
    // Names are resolved to column numbers once, ahead of the loop. The sums keep the order of the
    // names given, and a closed query yields zeros.
    QList<int> columns;
    for (const QString& name : fieldNames)
        columns << query.FieldByName(name).Index();
    // Read from the row buffer: the current record, and the grid with it, stays where it is.
    const int count = query.RecordCount();
    for (int row = 0; row < count; ++row)
        for (qsizetype i = 0; i < columns.size(); ++i)
            sums[i] += query.Value(row, columns[i]).toDouble();
    return sums;
}

namespace {

TQuery* GridQuery(QWidget* control)
{
    auto* view = qobject_cast<QAbstractItemView*>(control);
    // The view must stand directly on a TQueryModel; behind a proxy model the cast fails and the
    // caller sees no query. A closed query counts as none, so callers may move it at once.
    auto* model = view ? qobject_cast<TQueryModel*>(view->model()) : nullptr;
    TQuery* query = model ? model->Query() : nullptr;
    return query && query->Active() ? query : nullptr;
}

} // namespace

void GridPriorRecord(QWidget* control, bool& handled)
{
    // When the control is no grid with an open query, handled keeps the caller's value, so the
    // event can take its normal course. Otherwise it is set even if the query was already on its
    // first record.
    if (TQuery* query = GridQuery(control)) {
        query->Prior();
        handled = true;
    }
}

void GridNextRecord(QWidget* control, bool& handled)
{
    if (TQuery* query = GridQuery(control)) {
        query->Next();
        handled = true;
    }
}

void FillGridCell(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index,
                  const QColor& colour, const QStyledItemDelegate& delegate)
{
    // An invalid colour means no rule applies, and the base colour needs no filling. The fill
    // comes before the standard painting, which then draws text and selection over it.
    if (colour.isValid() && colour != option.palette.color(QPalette::Base))
        painter->fillRect(option.rect, colour);
    // The qualified name bypasses the virtual call. A plain paint() on a TCellColourDelegate would
    // come back to this function and recurse without end.
    delegate.QStyledItemDelegate::paint(painter, option, index);
}

TCellColourDelegate::TCellColourDelegate(TCellColourRule rule, QObject* parent)
    : QStyledItemDelegate(parent), FRule(std::move(rule))
{}

void TCellColourDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                const QModelIndex& index) const
{
    FillGridCell(painter, option, index, FRule ? FRule(index, option) : QColor(), *this);
}

// --- colours -----------------------------------------------------------------------------------

// Filled once as the program starts, before any grid draws with it.
TRainbowPalette RainbowPalette = [] {
    // Runs during static initialisation; the functions it calls use only arithmetic and no other
    // global object, so the order of initialisation does not matter.
    TRainbowPalette colours{};
    FillRainbowPalette(colours);
    return colours;
}();

// Indexed from 1 for Sunday to 7 for Saturday, with an empty entry at 0. QDate::dayOfWeek counts
// Monday as 1 and Sunday as 7, so it needs converting: day % 7 + 1.
const std::array<QString, 8> WeekDayNames = {
    QString(),
    QStringLiteral("Воскресенье"),
    QStringLiteral("Понедельник"),
    QStringLiteral("Вторник "),
    QStringLiteral("Среда "),
    QStringLiteral("Четверг"),
    QStringLiteral("Пятница"),
    QStringLiteral("Суббота"),
};

void RainbowRGB(quint8& red, quint8& green, quint8& blue, double position, double saturation,
                double brightness)
{
    constexpr double Pi = std::numbers::pi;
    // Position 0 to 1 is one full turn, and the channels are sine waves a third of a turn apart.
    // At position 17/28, with saturation and brightness 1, green peaks at 255 while red and blue
    // stand at 63. Saturation 0 makes all three equal, a grey of 127.
    const double d = 2 * Pi * position - 2.2439947525641380; // 5π/7
    auto channel = [&](double angle) {
        // Kept as a byte, as the original stored the truncated value.
        return quint8(qint64(std::trunc(127.5 * brightness * (saturation * std::sin(angle) + 1))));
    };
    red = channel(d - 2 * Pi / 3);
    green = channel(d);
    blue = channel(d + 2 * Pi / 3);
}

TColorRef MakeColor(int red, int green, int blue)
{
    // Red sits in the lowest byte, the reverse of the usual RGB notation: 255, 128, 0 gives 255 +
    // 32768 = 33023. Each part must lie within 0 to 255, or it spills into the next one.
    return TColorRef(red) + TColorRef(green) * 256 + TColorRef(blue) * 65536;
}

QColor ColorRefToQColor(TColorRef colour)
{
    return QColor(int(colour & 0xFF), int((colour >> 8) & 0xFF), int((colour >> 16) & 0xFF));
}

void FillRainbowPalette(TRainbowPalette& colours)
{
    for (int i = 0; i < 256; ++i) {
        quint8 red = 0;
        quint8 green = 0;
        quint8 blue = 0;
        // Positions run from 0.05 to about 0.946. Positions 0 and 1 give the same colour, so
        // leaving out both ends keeps the first and last entries apart.
        RainbowRGB(red, green, blue, i / 256.0 * 0.9 + 0.05, 1, 1);
        colours[size_t(i)] = MakeColor(red, green, blue);
    }
}

// --- status bar --------------------------------------------------------------------------------

QString StatusBarTextSep(const QStatusBar* bar, const QString& separator)
{
    QString text;
    if (!bar)
        return text;
    // Takes the bar's direct child labels in child order and puts the separator after each one,
    // the last included: "A" and "B" with ";" give "A;B;".
    for (QObject* child : bar->children())
        if (auto* panel = qobject_cast<QLabel*>(child))
            text += panel->text() + separator;
    return text;
}

QString StatusBarText(const QStatusBar* bar)
{
    return StatusBarTextSep(bar, StatusSeparator);
}

// --- files and pictures ------------------------------------------------------------------------

bool FileReadable(const QString& fileName)
{
    if (fileName.isEmpty())
        return false;
    // Opening the file tests access rights as well as existence. It closes again when the function
    // returns.
    QFile file(fileName);
    return file.open(QIODevice::ReadOnly); // a folder does not open
}

bool ChooseDirectory(const QString& initialFolder, QString& folder)
{
    QString chosen = Dialogs().ExistingDirectory(QString(), initialFolder);
    if (chosen.isEmpty())
        return false;
    // The closing slash lets callers append a file name directly; a root folder such as "C:/"
    // already has it. A cancelled dialog returned earlier, leaving the caller's folder untouched.
    if (!chosen.endsWith(QLatin1Char('/')))
        chosen += QLatin1Char('/');
    folder = chosen;
    return true;
}

QString FileNotFoundText(const QString& fileName)
{
    return QStringLiteral("Файл ") + fileName +
           QStringLiteral(" не найден. Проверьте путь к директории для хранения данных в общих "
                          "/ частных настройках.");
}

namespace {

QString UpperExtension(const QString& fileName)
{
    // Only the part after the last dot counts: "plan.v2.jpg" gives ".JPG", and a name without a
    // dot gives an empty string.
    const QString suffix = QFileInfo(fileName).suffix();
    return suffix.isEmpty() ? QString() : QLatin1Char('.') + suffix.toUpper();
}

bool IsPictureExtension(const QString& extension)
{
    static const QStringList pictures = {QStringLiteral(".BMP"), QStringLiteral(".JPG"),
                                         QStringLiteral(".JPEG"), QStringLiteral(".PNG")};
    return pictures.contains(extension);
}

} // namespace

bool LoadImageFile(QImage& image, const QString& fileName)
{
    if (!FileReadable(fileName)) {
        ShowMessage(FileNotFoundText(fileName));
        return false;
    }
    QImage loaded;
    // Failures differ: an unreadable file brings a message and leaves the old image, while a wrong
    // extension or a damaged picture silently empties it. The extension is tested first, so
    // formats that Qt could read but the list lacks are refused.
    if (!IsPictureExtension(UpperExtension(fileName)) || !loaded.load(fileName)) {
        image = QImage();
        return false;
    }
    image = loaded;
    return true;
}

bool LoadImageFile(QLabel* image, const QString& fileName)
{
    if (!image)
        return false;
    // Tested here as well as in the overload below, so that a missing file leaves the label's
    // present picture in place; going straight to the overload would end in clear().
    if (!FileReadable(fileName)) {
        ShowMessage(FileNotFoundText(fileName));
        return false;
    }
    QImage picture;
    const bool loaded = LoadImageFile(picture, fileName);
    if (loaded)
        image->setPixmap(QPixmap::fromImage(picture));
    else
        image->clear();
    return loaded;
}

namespace {

// The drawing of a plan on the scene.
class TSvgPlanItem : public QGraphicsItem
{
public:
    // The renderer is borrowed, not owned: whoever deletes it must remove this item from the scene
    // first.
    explicit TSvgPlanItem(QSvgRenderer* renderer) : FRenderer(renderer) {}
    QRectF boundingRect() const override { return QRectF(QPointF(0, 0), FRenderer->defaultSize()); }
    void paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*) override
    {
        FRenderer->render(painter, boundingRect());
    }

private:
    QSvgRenderer* FRenderer;
};

} // namespace

TPlanView::TPlanView(QWidget* parent) : QGraphicsView(parent)
{
    setObjectName(QStringLiteral("PlanView"));
    setScene(new QGraphicsScene(this));
    setRenderHint(QPainter::Antialiasing);
}

TPlanView::~TPlanView()
{
    // FRenderer is destroyed right after this body, but the scene, a child object, goes only in
    // the base class destructor, so without this call the item would briefly hold a dangling
    // pointer.
    scene()->clear(); // the item paints with the renderer: it goes first
}

void TPlanView::Clear()
{
    scene()->clear();
    FRenderer.reset();
    FFileName.clear();
}

bool TPlanView::LoadPlan(const QString& fileName)
{
    // The old plan goes before the new one is tried, so a failed load leaves an empty view and an
    // empty file name.
    Clear();
    auto renderer = std::make_unique<QSvgRenderer>(fileName);
    if (!renderer->isValid())
        return false;
    FRenderer = std::move(renderer);
    FFileName = fileName;
    scene()->addItem(new TSvgPlanItem(FRenderer.get()));
    // Set explicitly because a scene's automatic rectangle only grows: after a large plan, a small
    // one would otherwise keep the old scroll area.
    scene()->setSceneRect(QRectF(QPointF(0, 0), FRenderer->defaultSize()));
    return true;
}

bool TPlanView::IsEmpty() const
{
    return !FRenderer;
}

TPlanShown LoadPlanFile(QLabel* image, TPlanView* plan, TMediaPlayer* player, const QString& folder,
                        const QString& fileName)
{
    QString path = fileName;
    // An absolute name is used as it stands; a relative one is joined to the folder with exactly
    // one separator, whichever slash the folder ends with.
    if (QDir::isRelativePath(fileName) && !folder.isEmpty())
        path = folder.endsWith(QLatin1Char('/')) || folder.endsWith(QLatin1Char('\\'))
                   ? folder + fileName
                   : folder + QLatin1Char('/') + fileName;
    if (!FileReadable(path)) {
        ShowMessage(FileNotFoundText(path));
        return TPlanShown::Nothing;
    }
    // A name from the database may carry a folder of its own; it must still lie in the plans
    // folder.
    if (!folder.isEmpty() && !PathInsideFolders(path, {folder})) {
        ShowWarning(
            QStringLiteral("Файл %1 находится вне папки %2 и не будет открыт.").arg(path, folder));
        return TPlanShown::Nothing;
    }
    const QString extension = UpperExtension(path);
    if (IsPictureExtension(extension)) {
        if (!image)
            return TPlanShown::Nothing;
        image->show();
        if (plan)
            plan->hide();
        // The result is not passed on: a damaged picture empties the label, yet the function still
        // reports Picture, since the label is what is now shown.
        LoadImageFile(image, path);
        return TPlanShown::Picture;
    }
    if (extension == QLatin1String(".SVG") || extension == QLatin1String(".FXD")) {
        if (!plan)
            return TPlanShown::Nothing;
        if (image)
            image->hide();
        plan->show();
        // The plan view is already visible at this point and is emptied, so the previous plan does
        // not remain on the screen beside the message.
        if (extension == QLatin1String(".FXD")) {
            plan->Clear();
            ShowMessage(QStringLiteral("Формат плана FXD не поддерживается. Сохраните план ") +
                        path + QStringLiteral(" в формате SVG."));
            return TPlanShown::Nothing;
        }
        plan->LoadPlan(path); // a damaged plan leaves it empty
        return TPlanShown::Plan;
    }
    // Any other extension is left to the player. A name without one is refused before the viewers
    // are hidden, so the present picture or plan stays.
    if (!player || extension.isEmpty())
        return TPlanShown::Nothing;
    if (image)
        image->hide();
    if (plan)
        plan->hide();
    try {
        player->SetFileName(path);
        player->Close();
        player->Open();
        player->Play();
    } catch (const std::exception&) {
        // A file the player cannot play is not worth a message.
    }
    return TPlanShown::Media;
}

bool ReadRegString(QSettings& settings, const QString& keyPath, const QString& valueName,
                   QString& text)
{
    QString key = keyPath;
    // QSettings separates groups with "/", so a path written as "\Software\App\" with the value
    // "Path" is read as "Software/App/Path". An empty path looks for the value at the top level.
    key.replace(QLatin1Char('\\'), QLatin1Char('/'));
    while (key.endsWith(QLatin1Char('/')))
        key.chop(1);
    while (key.startsWith(QLatin1Char('/')))
        key.remove(0, 1);
    key = key.isEmpty() ? valueName : key + QLatin1Char('/') + valueName;
    if (!settings.contains(key))
        return false;
    const QVariant value = settings.value(key);
    // Only a stored string is accepted; a registry number, for instance, is refused rather than
    // converted. On any refusal the caller's text stays as it was.
    if (value.typeId() != QMetaType::QString)
        return false;
    text = value.toString();
    return true;
}

// --- printing and rich text --------------------------------------------------------------------

void PrintChart(QChartView* chartView, QPrinter& printer, QPageLayout::Orientation orientation)
{
    if (!chartView || !chartView->chart())
        return;
    struct TRestore
    {
        QPrinter& Printer;
        QPageLayout::Orientation Orientation;
        // The orientation is remembered before the change below. The painter is declared after
        // this guard and so is destroyed first, which means the orientation goes back only once
        // painting has ended, on failure too.
        TRestore(QPrinter& p) : Printer(p), Orientation(p.pageLayout().orientation())
        {
            QGuiApplication::setOverrideCursor(Qt::WaitCursor);
        }
        ~TRestore()
        {
            Printer.setPageOrientation(Orientation);
            QGuiApplication::restoreOverrideCursor();
        }
    } restore(printer);
    printer.setPageOrientation(orientation);

    QChart* chart = chartView->chart();
    const QSizeF chartSize = chart->size();
    QPainter painter;
    if (!painter.begin(&printer))
        throw std::runtime_error("Не удалось начать печать: принтер недоступен");
    try {
        const int width = printer.width();
        const int height = printer.height();
        // Leaves a fortieth of the page free on each side, in whole pixels: a width of 4960 gives
        // margins of 124 and a target 4712 wide.
        const QRectF target(width / 40, height / 40, width - 2 * (width / 40),
                            height - 2 * (height / 40));
        // The chart is laid out again at the page's proportions, as drawn on the screen, and
        // scaled up to the printer's resolution.
        const qreal scale = printer.resolution() / qreal(std::max(1, chartView->logicalDpiX()));
        // At 600 dots per inch against 96 on the screen the scale is 6.25, so that target is laid
        // out 753.92 wide. Fonts and lines thus keep their screen proportions to the page instead
        // of shrinking to hairlines.
        const QSizeF laidOut(target.width() / scale, target.height() / scale);
        chart->resize(laidOut);
        // A resized layout normally waits for the event loop; activating it here makes the chart
        // take its new shape before it is rendered.
        if (chart->layout())
            chart->layout()->activate();
        chart->scene()->render(&painter, target, QRectF(chart->pos(), laidOut),
                               Qt::KeepAspectRatio);
        chart->resize(chartSize);
        painter.end();
    } catch (...) {
        // The chart on the screen gets its size back on this path too. The print job is then
        // dropped, and the caller receives the same exception.
        chart->resize(chartSize);
        printer.abort();
        throw;
    }
}

namespace {

void CopyImageResources(const QTextDocument* source, QTextDocument* target)
{
    // Text holds only the names of its pictures; the data lies in the document's resources, so
    // each image fragment is looked up and its data added to the target under the same name.
    for (QTextBlock block = source->begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextCharFormat format = it.fragment().charFormat();
            if (!format.isImageFormat())
                continue;
            const QUrl name(format.toImageFormat().name());
            const QVariant image = source->resource(QTextDocument::ImageResource, name);
            if (image.isValid())
                target->addResource(QTextDocument::ImageResource, name, image);
            // The bytes an RTF picture came in, so that it is written back unchanged.
            const QUrl original(QStringLiteral("rtf-original:") + name.path());
            const QVariant bytes = source->resource(QTextDocument::UserResource, original);
            if (bytes.isValid())
                target->addResource(QTextDocument::UserResource, original, bytes);
        }
    }
}

} // namespace

void CopyRichView(const QTextDocument* source, QTextDocument* target)
{
    // Copying a document onto itself is refused because the clearing below would destroy the text
    // before it was read.
    if (!source || !target || source == target)
        return;
    target->clear();
    target->setDefaultFont(source->defaultFont());
    target->setDefaultStyleSheet(source->defaultStyleSheet());
    target->setDefaultTextOption(source->defaultTextOption());
    target->setDocumentMargin(source->documentMargin());
    target->setIndentWidth(source->indentWidth());
    target->setPageSize(source->pageSize());
    target->rootFrame()->setFrameFormat(source->rootFrame()->frameFormat());
    // Pictures go in before the text, so that each name can already be resolved when the inserted
    // text is laid out.
    CopyImageResources(source, target);
    QTextCursor cursor(target);
    cursor.insertFragment(QTextDocumentFragment(source));
}

void BlobToRichEdit(const TField& field, QTextEdit* edit)
{
    if (!edit)
        return;
    const QByteArray blob = field.IsNull() ? QByteArray() : field.AsBytes();
    // A null or empty field clears the editor, so text from the previous record does not stay
    // visible.
    if (blob.isEmpty())
        edit->clear();
    else
        BlobToRichText(blob, edit->document());
}

void RichEditToBlob(const QTextEdit* edit, const TField& field)
{
    if (edit)
        field.SetValue(RichTextToBlob(edit->document()));
}

void RichEditToQRRichText(const QTextEdit* edit, QTextDocument* band)
{
    if (!edit || !band)
        return;
    // Goes through the stored form instead of copying the document, so the band shows what saving
    // the text and loading it again would give.
    BlobToRichText(RichTextToBlob(edit->document()), band);
}

TCountScale CountScale(double top, int maxSteps)
{
    // Written as a negation so that NaN is caught along with zero and negative values; each gives
    // an empty scale.
    if (!(top > 0))
        return {};
    // Tries steps 1, 2, 5, 10, 20, 50 and so on, and takes the first that needs no more than
    // maxSteps. For 37 with at most 5, steps 1, 2 and 5 need 38, 19 and 8, while 10 needs 4, so
    // the scale runs to 40. maxSteps must be at least 1, or the loop cannot end.
    for (qint64 power = 1;; power *= 10)
        for (const qint64 factor : {1, 2, 5}) {
            const qint64 step = factor * power;
            // The added one keeps the end of the scale above the value even on an exact multiple:
            // 40 with step 10 gives 5 steps and an end of 50.
            const qint64 steps = qint64(std::floor(top / double(step))) + 1;
            if (steps <= maxSteps)
                return {steps * step, step};
        }
}
