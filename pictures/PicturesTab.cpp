/*
 * Shows a client's pictures on one page and the files of the linked RVG folder on another, each as
 * a list beside a grid of thumbnails. TPicturesDM holds the picture rows; the table reads its
 * query directly, while the grid gets copies of the thumbnails, so every stored change is followed
 * by RefreshThumbnails and then RebuildGrid. Loading is put off: the pictures are read when the
 * tab is first shown, the RVG files when their page is first chosen. TImageGrid only paints cells
 * and reports clicks by index, and the page turns the index into a row.
 */
#include "pictures/PicturesTab.h"

#include "pictures/Pictures.h"
#include "pictures/PicturesData.h"
#include "pictures/RvgLink.h"

#include "core/db/Database.h"
#include "core/db/Query.h"
#include "core/db/QueryModel.h"
#include "core/db/SharedQueries.h"
#include "core/lib/LibData.h"
#include "core/lib/Messages.h"
#include "core/shell/ModuleNames.h"
#include "core/shell/PreData.h"
#include "core/shell/RecordOpeners.h"
#include "core/ui/Dialogs.h"
#include "core/ui/GridColumns.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QSplitter>
#include <QTabWidget>
#include <QTableView>
#include <QVBoxLayout>

#include <cmath>

namespace {

// For texts held as plain char literals, which contain Cyrillic and must be read as UTF-8.
QString U(const char* text)
{
    return QString::fromUtf8(text);
}

// A picture kept for a cell: no larger than twice the cell, so that a folder of large x-rays
// does not stay in memory at full size.
QImage ThumbnailOf(const QImage& image)
{
    const QSize most(2 * TImageGrid::CellWidth, 2 * TImageGrid::CellHeight);
    if (image.isNull() || (image.width() <= most.width() && image.height() <= most.height()))
        return image;
    // One scale is used for both sides, so the proportions survive here and the choice between
    // fitting and filling is left to painting.
    return image.scaled(most, Qt::KeepAspectRatio, Qt::SmoothTransformation);
}

} // namespace

// Places an image below the caption band, 3 pixels from the left and 17 from the top, in its own
// proportions. In a 200 by 150 cell at the origin, a 400 by 200 image gets 194 by 97, and a 200 by
// 400 one gets 65 by 130.
QRect FitImageRect(const QRect& cell, const QSize& image)
{
    // Cell edges as the grid gives them: right and bottom are one past the last pixel.
    const int left = cell.left(), top = cell.top();
    const int right = cell.left() + cell.width(), bottom = cell.top() + cell.height();
    const int l = left + 3, t = top + 17;
    // Leaves early for an empty image, which would otherwise cause a division by zero below.
    if (image.width() <= 0 || image.height() <= 0)
        return QRect(l, t, 0, 0);
    const double ratio = double(image.width()) / image.height();
    int w = 0, h = 0;
    if (image.width() >= image.height()) {
        // A wide or square image is fitted by width alone, so its height may pass the cell's
        // bottom: 400 by 400 gives 194 by 194 in a cell 150 high. The painter clips the excess.
        w = right - left - 6;
        h = int(std::lround(w / ratio));
    } else {
        h = bottom - top - 20;
        w = int(std::lround(ratio * h));
    }
    return QRect(l, t, w, h);
}

// The whole area under the caption, whatever the image's proportions: 194 by 130 pixels in a 200
// by 150 cell.
QRect FillImageRect(const QRect& cell)
{
    const int right = cell.left() + cell.width(), bottom = cell.top() + cell.height();
    // QRect built from two points includes both of them, hence the extra 1 taken off the right and
    // bottom edges.
    return QRect(QPoint(cell.left() + 3, cell.top() + 17), QPoint(right - 3 - 1, bottom - 3 - 1));
}

// --- the thumbnail grid --------------------------------------------------------------------------

TImageGrid::TImageGrid(QWidget* parent) : QWidget(parent)
{
    setMinimumSize(CellWidth, CellHeight);
}

// Replaces all cells and makes the widget tall enough for them, so that the surrounding scroll
// area can scroll.
void TImageGrid::SetCells(QList<TCell> cells)
{
    FCells = std::move(cells);
    // Rounds up to whole rows: 7 cells in 3 columns give (7 + 2) / 3 = 3.
    const int rows = (int(FCells.size()) + ColumnCount() - 1) / std::max(1, ColumnCount());
    setMinimumHeight(std::max(1, rows) * CellHeight);
    update();
}

// At least 1, even when the widget is narrower than a cell, since CellRect and IndexAt divide or
// multiply by it.
int TImageGrid::ColumnCount() const
{
    return std::max(1, width() / CellWidth);
}

// Cells run left to right, then down: with 3 columns, index 7 lies in column 1 of row 2, both
// counted from 0.
QRect TImageGrid::CellRect(int index) const
{
    const int cols = ColumnCount();
    return QRect((index % cols) * CellWidth, (index / cols) * CellHeight, CellWidth, CellHeight);
}

// The inverse of CellRect. The index may lie past the last cell, because only the columns are
// checked here; the mouse handlers compare it with the number of cells.
int TImageGrid::IndexAt(QPoint p) const
{
    const int col = p.x() / CellWidth, row = p.y() / CellHeight;
    // The strip to the right of the last full column belongs to no cell. Without this test a click
    // there would select the first cell of the next row.
    if (col >= ColumnCount())
        return -1;
    return row * ColumnCount() + col;
}

void TImageGrid::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), Greyed ? palette().light() : palette().base());
    // The background is painted before leaving, so switching drawing off blanks the grid while the
    // cells stay in memory.
    if (Greyed || !Draw)
        return;
    QFont font(QStringLiteral("Arial"));
    font.setPointSize(8);
    p.setFont(font);
    for (int i = 0; i < FCells.size(); ++i) {
        const QRect cell = CellRect(i);
        p.setPen(Qt::gray);
        p.setBrush(QColor(192, 192, 192));
        // The caption band ends at row 16 of the cell, and both image rectangles start at row 17.
        p.drawRect(QRect(QPoint(cell.left() + 2, cell.top() + 2),
                         QPoint(cell.right() - 2, cell.top() + 16)));
        p.setPen(Qt::black);
        p.drawText(QRect(cell.left() + 3, cell.top() + 2, cell.width() - 6, 14),
                   Qt::AlignLeft | Qt::AlignVCenter, FCells[i].Caption);
        const QImage& image = FCells[i].Image;
        // Only the image is left out; the caption above is already drawn, so a file that cannot be
        // read still has its cell.
        if (image.isNull())
            continue;
        const QRect target = KeepAspect ? FitImageRect(cell, image.size()) : FillImageRect(cell);
        p.save();
        // Keeps an image that is fitted by width from running over the cell below.
        p.setClipRect(cell);
        p.drawImage(target, image);
        p.restore();
    }
}

void TImageGrid::mousePressEvent(QMouseEvent* event)
{
    const int i = IndexAt(event->position().toPoint());
    if (i >= 0 && i < FCells.size())
        Q_EMIT CellClicked(i);
}

void TImageGrid::mouseDoubleClickEvent(QMouseEvent* event)
{
    const int i = IndexAt(event->position().toPoint());
    if (i >= 0 && i < FCells.size())
        Q_EMIT CellDoubleClicked(i);
}

// --- the page ------------------------------------------------------------------------------------

TClientPicturesTab::TClientPicturesTab(double perNo, bool writable, QWidget* parent)
    : QWidget(parent), FPerNo(perNo), FWritable(writable)
{
    setObjectName(QStringLiteral("PerPicTS"));
    // Created before the widgets because the table's model is built on its query. The null
    // database selects the main one.
    FDm = new TPicturesDM(nullptr, this);
    FDm->SetWritable(writable);
    auto* root = new QVBoxLayout(this);
    PicsPC = new QTabWidget(this);
    PicsPC->setObjectName(QStringLiteral("PicsPC"));
    root->addWidget(PicsPC);

    // "Снимки"
    auto* pics = new QWidget(PicsPC);
    pics->setObjectName(QStringLiteral("PicsTS"));
    auto* pl = new QVBoxLayout(pics);
    auto* bar = new QHBoxLayout;
    const auto button = [bar](QWidget* owner, const char* name, const char* text) {
        auto* b = new QPushButton(U(text), owner);
        b->setObjectName(QLatin1String(name));
        bar->addWidget(b);
        return b;
    };
    RefreshBtn = button(pics, "RefreshBtn", "Обновить");
    InsertBtn = button(pics, "InsertBtn", "Добавить...");
    UpdateBtn = button(pics, "UpdateBtn", "Изменить...");
    DeleteBtn = button(pics, "DeleteBtn", "Удалить");
    SnapshotBtn = button(pics, "SnapshotBtn", "Снимок...");
    SnapshotBtn->setToolTip(U("Открыть снимок в окне обработки"));
    bar->addStretch();
    RefreshCB = new QCheckBox(U("РВ"), pics);
    RefreshCB->setObjectName(QStringLiteral("RefreshCB"));
    RefreshCB->setChecked(true);
    AspRatioCB = new QCheckBox(U("Соблюдать пропорции"), pics);
    AspRatioCB->setObjectName(QStringLiteral("AspRatioCB"));
    bar->addWidget(RefreshCB);
    bar->addWidget(AspRatioCB);
    pl->addLayout(bar);
    auto* split = new QSplitter(Qt::Horizontal, pics);
    PicsGrid = new QTableView(split);
    PicsGrid->setObjectName(QStringLiteral("PicsGrid"));
    // The model works on the same query object that the commands use, so the table, the thumbnails
    // and the commands share one current row.
    FModel = new TQueryModel(&FDm->TabQuery(), this);
    FModel->SetColumnTitle(QStringLiteral("PIC_DATE"), U("Дата"));
    FModel->SetColumnTitle(QStringLiteral("PIC_OBJECT"), U("Об"));
    FModel->SetColumnTitle(QStringLiteral("PIC_PATH"), U("Файл"));
    PicsGrid->setModel(FModel);
    PicsGrid->setSelectionBehavior(QAbstractItemView::SelectRows);
    PicsGrid->setSelectionMode(QAbstractItemView::SingleSelection);
    PicsGrid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    PicsGrid->verticalHeader()->hide();
    FModel->AttachView(PicsGrid);
    // A reset of the model (each time the list is read again) forgets hidden and moved columns.
    connect(FModel, &QAbstractItemModel::modelReset, this, [this] { ShowListColumns(); });
    // The file's name takes what the date and the object leave.
    KeepColumnFitted(PicsGrid, QStringLiteral("PIC_PATH"), 2);
    auto* gridScroll = new QScrollArea(split);
    gridScroll->setWidgetResizable(true);
    ImageGrid = new TImageGrid(gridScroll);
    ImageGrid->setObjectName(QStringLiteral("ImageGrid"));
    gridScroll->setWidget(ImageGrid);
    split->addWidget(PicsGrid);
    split->addWidget(gridScroll);
    split->setStretchFactor(1, 2);
    pl->addWidget(split, 1);
    PicsPC->addTab(pics, U("Снимки"));

    // "Снимки RVG"
    auto* rvg = new QWidget(PicsPC);
    rvg->setObjectName(QStringLiteral("RvgTS"));
    auto* rl = new QVBoxLayout(rvg);
    auto* rbar = new QHBoxLayout;
    rbar->addWidget(new QLabel(U("ID RVG: "), rvg));
    RvgKeyE = new QLineEdit(rvg);
    RvgKeyE->setObjectName(QStringLiteral("PER_RVG_KEYE"));
    RvgKeyE->setReadOnly(true);
    RvgKeyE->setMaximumWidth(120);
    rbar->addWidget(RvgKeyE);
    rbar->addWidget(new QLabel(U("Пациент RVG:"), rvg));
    PatNameRVGE = new QLineEdit(rvg);
    PatNameRVGE->setObjectName(QStringLiteral("PatNameRVGE"));
    PatNameRVGE->setReadOnly(true);
    rbar->addWidget(PatNameRVGE, 1);
    PatSelRVGBtn = new QPushButton(U("Связать"), rvg);
    PatSelRVGBtn->setObjectName(QStringLiteral("PatSelRVGBtn"));
    rbar->addWidget(PatSelRVGBtn);
    RefreshRvgBtn = new QPushButton(U("Обновить"), rvg);
    RefreshRvgBtn->setObjectName(QStringLiteral("RefreshRvgBtn"));
    rbar->addWidget(RefreshRvgBtn);
    RefreshRvgCB = new QCheckBox(U("РВ"), rvg);
    RefreshRvgCB->setObjectName(QStringLiteral("RefreshRvgCB"));
    RefreshRvgCB->setChecked(true);
    AspRatioRvgCB = new QCheckBox(U("Соблюдать пропорции"), rvg);
    AspRatioRvgCB->setObjectName(QStringLiteral("AspRatioRvgCB"));
    rbar->addWidget(RefreshRvgCB);
    rbar->addWidget(AspRatioRvgCB);
    rl->addLayout(rbar);
    RvgCaption = new QLabel(rvg);
    RvgCaption->setObjectName(QStringLiteral("RvgCaption"));
    rl->addWidget(RvgCaption);
    auto* rsplit = new QSplitter(Qt::Horizontal, rvg);
    RVGShellListView = new QListWidget(rsplit);
    RVGShellListView->setObjectName(QStringLiteral("RVGShellListView"));
    auto* rvgScroll = new QScrollArea(rsplit);
    rvgScroll->setWidgetResizable(true);
    RVGImageGrid = new TImageGrid(rvgScroll);
    RVGImageGrid->setObjectName(QStringLiteral("RVGImageGrid"));
    rvgScroll->setWidget(RVGImageGrid);
    rsplit->addWidget(RVGShellListView);
    rsplit->addWidget(rvgScroll);
    rsplit->setStretchFactor(1, 2);
    rl->addWidget(rsplit, 1);
    PicsPC->addTab(rvg, U("Снимки RVG"));

    // Set once, at construction. The commands ask Writable again when they run, so a right that
    // changes later is still respected.
    for (QPushButton* b : {InsertBtn, UpdateBtn, DeleteBtn})
        b->setEnabled(FDm->Writable());
    // Linking writes to the client's record, so it needs the right to change as well as a working
    // RVG link with its alias set.
    PatSelRVGBtn->setEnabled(FDm->Writable() && RvgLinkOn() && PreDM() &&
                             !PreDM()->RvgAliasName.isEmpty());

    connect(RefreshBtn, &QPushButton::clicked, this, [this] { InitRefreshPics(); });
    connect(InsertBtn, &QPushButton::clicked, this, [this] { PicInsertItemClick(); });
    connect(UpdateBtn, &QPushButton::clicked, this, [this] { PicUpdateItemClick(); });
    connect(DeleteBtn, &QPushButton::clicked, this, [this] { PicDeleteItemClick(); });
    connect(SnapshotBtn, &QPushButton::clicked, this, [this] { OpenSnapshot(); });
    connect(PicsGrid, &QTableView::doubleClicked, this, [this] { PicUpdateItemClick(); });
    // Grid cells are in the order of Thumbnails, so a cell's index finds the picture's number.
    // RecNo counts from 1 and table rows from 0, hence the minus 1.
    connect(ImageGrid, &TImageGrid::CellClicked, this, [this](int i) {
        if (i < FDm->Thumbnails().size()) {
            FDm->LocatePicture(FDm->Thumbnails().at(i).PicNo);
            PicsGrid->selectRow(FDm->TabQuery().RecNo() - 1);
        }
    });
    // The cell needs no index here: the first press of a double click has already sent
    // CellClicked, which made that picture the current row.
    connect(ImageGrid, &TImageGrid::CellDoubleClicked, this, [this] { PicUpdateItemClick(); });
    // Only repaints; the cells are kept, so switching drawing on again reads no files.
    connect(RefreshCB, &QCheckBox::toggled, this, [this](bool on) {
        ImageGrid->Draw = on;
        ImageGrid->update();
    });
    connect(AspRatioCB, &QCheckBox::toggled, this, [this](bool on) {
        ImageGrid->KeepAspect = on;
        ImageGrid->update();
    });
    connect(RefreshRvgBtn, &QPushButton::clicked, this, [this] { InitRefreshRVG(); });
    connect(PatSelRVGBtn, &QPushButton::clicked, this, [this] { PatSelRVGBtnClick(); });
    connect(RefreshRvgCB, &QCheckBox::toggled, this, [this](bool on) {
        RVGImageGrid->Draw = on;
        RVGImageGrid->update();
    });
    connect(AspRatioRvgCB, &QCheckBox::toggled, this, [this](bool on) {
        RVGImageGrid->KeepAspect = on;
        RVGImageGrid->update();
    });
    // Page 1 is the RVG page, by the order of the addTab calls. Its folder is read on the first
    // visit only; later reading is left to the refresh button and to linking.
    connect(PicsPC, &QTabWidget::currentChanged, this, [this](int index) {
        if (index == 1 && !FRvgShown) {
            FRvgShown = true;
            InitRefreshRVG();
        }
    });
}

TClientPicturesTab::~TClientPicturesTab() = default;

// A hidden tab costs no query and no file reading. The flag is set before loading, so another show
// event during an error message does not start a second load.
void TClientPicturesTab::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (!FOpened) {
        FOpened = true;
        InitRefreshPics();
    }
}

// Reads every file again and scales it down. A file that cannot be read still gets a cell, which
// keeps cell indexes equal to thumbnail indexes, as the click handler requires.
void TClientPicturesTab::RebuildGrid()
{
    QList<TImageGrid::TCell> cells;
    for (const TThumbnail& t : FDm->Thumbnails())
        cells << TImageGrid::TCell{t.Caption, t.Path, ThumbnailOf(ReadPictureQuietly(t.Path))};
    ImageGrid->SetCells(cells);
}

// Queries the database again, unlike the insert, update and delete handlers, which only rebuild
// the thumbnails from the open list.
void TClientPicturesTab::InitRefreshPics()
{
    const bool draw = RefreshCB->isChecked();
    // If the box was off, its toggled handler turns drawing on for the reload. The last line puts
    // the user's choice back, so a refresh does not change it.
    RefreshCB->setChecked(true);
    try {
        FDm->OpenClientPictures(FPerNo);
    } catch (const std::exception& e) {
        // After a failure the page is still rebuilt, from whatever thumbnails the data module
        // holds then.
        ShowError(QString::fromUtf8(e.what()));
    }
    RebuildGrid();
    ShowListColumns();
    RefreshCB->setChecked(draw);
}

// Works by field name, so it does not depend on the column order that "select *" returns. It can
// be repeated freely, and runs after each model reset.
void TClientPicturesTab::ShowListColumns()
{
    // The list shows the date, the object and the file, in this order.
    TQuery& q = FDm->TabQuery();
    const QStringList shown = {QStringLiteral("PIC_DATE"), QStringLiteral("PIC_OBJECT"),
                               QStringLiteral("PIC_PATH")};
    for (int i = 0; i < q.FieldCount(); ++i)
        PicsGrid->setColumnHidden(i, !shown.contains(q.FieldName(i).toUpper()));
    QHeaderView* header = PicsGrid->horizontalHeader();
    for (int to = 0; to < shown.size(); ++to) {
        const int field = q.FindFieldIndex(shown.at(to));
        if (field < 0)
            continue;
        // Places are filled from the left, so a later move does not disturb an earlier one. With
        // fields NO, PATH, DATE, OBJECT the order becomes DATE, NO, PATH, OBJECT, then DATE,
        // OBJECT, NO, PATH, then DATE, OBJECT, PATH, NO.
        header->moveSection(header->visualIndex(field), to);
        // Widths are set by field index, not by place on screen; place 1 is the short object
        // column.
        PicsGrid->setColumnWidth(field, to == 1 ? 50 : 90);
    }
}

// The thumbnails are rebuilt only when something was stored, so a cancelled form costs no file
// reading.
void TClientPicturesTab::PicInsertItemClick()
{
    if (FDm->InsertPicture()) {
        FDm->RefreshThumbnails();
        RebuildGrid();
    }
}

// On an empty list UpdatePicture adds a picture instead, and the same refresh covers that case.
void TClientPicturesTab::PicUpdateItemClick()
{
    if (FDm->UpdatePicture()) {
        FDm->RefreshThumbnails();
        RebuildGrid();
    }
}

void TClientPicturesTab::PicDeleteItemClick()
{
    if (FDm->DeletePicture()) {
        FDm->RefreshThumbnails();
        RebuildGrid();
    }
}

void TClientPicturesTab::OpenSnapshot()
{
    TQuery& q = FDm->TabQuery();
    if (!q.Active() || q.IsEmpty())
        return;
    // The snapshot window works on a copy: the pictures stay as they are.
    OpenRecordWindow(RecordForm::Styler, q.FieldByName(QStringLiteral("PIC_NO")).AsFloat());
}

// Reads one column of the client's PERSONS row, and gives an empty string when there is no
// database or no such row.
QString TClientPicturesTab::ClientField(const char* field) const
{
    TDatabase* db = FDm->Database();
    if (!db)
        return QString();
    TQuery q(db);
    // A column name cannot be bound as a parameter, so it goes into the SQL text itself. Pass only
    // fixed names from the code, never typed text; the client's number is bound.
    q.SetSql(
        QStringLiteral("select %1 from PERSONS where PER_NO = :PerNo").arg(QLatin1String(field)));
    q.SetParam(QStringLiteral("PerNo"), FPerNo);
    q.Open();
    return q.IsEmpty() ? QString() : q.Fields(0).AsString();
}

// Reads the key from the database each time, so it also picks up a link that PatSelRVGBtnClick has
// just stored.
void TClientPicturesTab::InitRefreshRVG()
{
    const QString key = ClientField("PER_RVG_KEY").trimmed();
    RvgKeyE->setText(key);
    // The list and the folder are cleared before the test below, so nothing of an earlier link
    // remains in them when the key is gone.
    RVGShellListView->clear();
    FRvgFolder.clear();
    if (!RvgLinkOn() || key.isEmpty()) {
        RVGImageGrid->Greyed = true;
        RVGImageGrid->SetCells({});
        return;
    }
    RVGImageGrid->Greyed = false;
    QString name;
    // The patient's name is only for display: if looking it up fails, the error is shown and the
    // files are still listed.
    if (LibDM()) {
        try {
            LibDM()->GetPerRVGName(key, name);
        } catch (const std::exception& e) {
            ShowError(QString::fromUtf8(e.what()));
        }
    }
    PatNameRVGE->setText(name);
    const QString root = PreDM() ? PreDM()->RvgDir : QString();
    FRvgFolder = RvgFolder(root, key);
    RvgCaption->setText(GetMes(1613) + FRvgFolder);
    QList<TImageGrid::TCell> cells;
    for (const TRvgFile& f : ListRvgFolder(FRvgFolder)) {
        RVGShellListView->addItem(f.Name);
        // Each file is listed, but only images get a cell, so list rows and cell numbers need not
        // agree.
        if (f.Image)
            cells << TImageGrid::TCell{f.Name + QStringLiteral(" / ") +
                                           f.Date.toString(QStringLiteral("dd.MM.yyyy")),
                                       f.FullName, ThumbnailOf(ReadPictureQuietly(f.FullName))};
    }
    RVGImageGrid->SetCells(cells);
}

// Stores the chosen RVG patient's key in the client's record, tells listeners, and then loads the
// page for the new key.
void TClientPicturesTab::PatSelRVGBtnClick()
{
    if (!FDm->Writable())
        return;
    // The client's last name is handed to the picker. An empty result leaves the present link as
    // it was.
    const QString key = PickRvgPatient(ClientField("PER_LAS_NAME"), this);
    if (key.isEmpty())
        return;
    TQuery q(FDm->Database());
    q.SetSql(QStringLiteral("update PERSONS set PER_RVG_KEY = :Key where PER_NO = :PerNo"));
    // The key is cut to 24 characters, and the signal below carries the same cut value, so
    // listeners hold what was stored.
    q.SetParam(QStringLiteral("Key"), key.left(24));
    q.SetParam(QStringLiteral("PerNo"), FPerNo);
    q.ExecSql();
    Q_EMIT RvgKeyChanged(key.left(24));
    InitRefreshRVG();
}

// Lets a caller create the page as a plain QWidget. The page loads nothing until it is shown.
QWidget* CreateClientPicturesTab(double perNo, bool writable, QWidget* parent)
{
    return new TClientPicturesTab(perNo, writable, parent);
}
