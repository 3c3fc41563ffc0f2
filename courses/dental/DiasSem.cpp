/*
 * Lets the user pick a tooth on a jaw picture and then add diagnoses to it with single clicks in a
 * list. Showing the window loads the groups; a change to the search text, mode, group or order
 * runs the diagnosis query again. FGroups and FDias mirror the rows of their grids, and a clicked
 * row number is looked up in them, so list and grid must be refilled together. A tooth has to be
 * chosen before a diagnosis is added; each added line is stored, reported through FAdded and
 * marked on the picture.
 */
#include "courses/dental/DiasSem.h"

#include "catalogue/ListParts.h"
#include "catalogue/diagnoses/StandardPick.h"
#include "core/db/Query.h"
#include "core/lib/Localization.h"
#include "core/lib/Messages.h"
#include "core/ui/BaseLibWindows.h"
#include "core/ui/Dialogs.h"
#include "courses/data/OrdsData.h"
#include "courses/dental/OrdDia.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QScreen>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {

// The course module's diagnosis list moves to the new line.
void RelocateCourseList(qint64 odiNo)
{
    TOrdsDM* dm = OrdsDM();
    if (!dm)
        return;
    // The new line was written to the database behind the open list, so the list is reopened
    // before the line is looked for. Without a course module there is nothing to move.
    dm->RefreshDias();
    dm->TabDiaQuery().Locate(QStringLiteral("ODI_NO"), odiNo);
}

} // namespace

// An empty callback is replaced by RelocateCourseList, so FAdded can be called without a check.
TDiasSemForm::TDiasSemForm(TDatabase& db, const TDiaCourse& course,
                           std::function<void(qint64)> added, QWidget* parent)
    : QDialog(parent, Qt::Tool | Qt::WindowStaysOnTopHint), FDb(db), FCourse(course),
      FAdded(added ? std::move(added) : RelocateCourseList)
{
    AddDentalMessages();
    setObjectName(QStringLiteral("DiasSemForm"));
    setWindowTitle(QStringLiteral("Выбор диагнозов"));

    auto* top = new QHBoxLayout;
    MakeSearchPieces(
        this, "ДИАГНОЗЫ",
        {int(TDiaSearchMode::ByCode), int(TDiaSearchMode::ByName), int(TDiaSearchMode::All)},
        SearchBtn, SearchE, ModeCB);
    ByGroupChk = new QCheckBox(QStringLiteral("По группе:"), this);
    ByGroupChk->setObjectName(QStringLiteral("ByGroupChk"));
    top->addWidget(SearchBtn);
    top->addWidget(SearchE, 1);
    top->addWidget(ModeCB);
    top->addWidget(ByGroupChk);

    GroupsCaptionL = new QLabel(QStringLiteral("Группы"), this);
    DliGrid = CodeNameGrid(this, "DliGrid");
    DliGrid->setMaximumHeight(150);
    JawImage = new QLabel(this);
    JawImage->setObjectName(QStringLiteral("JawImage"));
    // The size is fixed because clicks are passed to ToothAt in the label's own pixels, without
    // scaling.
    JawImage->setFixedSize(416, 142);
    JawImage->setCursor(Qt::PointingHandCursor);
    JawImage->installEventFilter(this);
    DiasCaptionL = new QLabel(QStringLiteral("Диагнозы"), this);
    DiasCaptionL->setObjectName(QStringLiteral("DiasCaptionL"));
    DiasGrid = CodeNameGrid(this, "DiasGrid");
    // A row may also be dragged onto the course's diagnosis list.
    DiasGrid->setDragEnabled(true);
    DiasGrid->setDragDropMode(QAbstractItemView::DragOnly);
    CloseBtn = DialogButton(this, "CloseBtn", QStringLiteral("&Выход"));
    auto* bottom = new QHBoxLayout;
    bottom->addStretch(1);
    bottom->addWidget(CloseBtn);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(GroupsCaptionL);
    layout->addWidget(DliGrid);
    layout->addWidget(JawImage, 0, Qt::AlignHCenter);
    layout->addWidget(DiasCaptionL);
    layout->addWidget(DiasGrid, 1);
    layout->addLayout(bottom);

    // FRefreshing is set while RefreshGroups refills the group grid. Without the check, the
    // current cell changing during that refill would start a search.
    const auto refresh = [this] {
        if (!FRefreshing)
            RunShowingErrors([this] { InitRefreshQuery(); });
    };
    connect(SearchBtn, &QPushButton::clicked, this, refresh);
    connect(SearchE, &QLineEdit::textChanged, this, refresh);
    connect(ModeCB, &QComboBox::currentIndexChanged, this, refresh);
    connect(ByGroupChk, &QCheckBox::toggled, this, refresh);
    connect(DliGrid, &QTableWidget::currentCellChanged, this, refresh);
    // Clicking a group also turns the group filter on. Ticking the box fires toggled, which runs
    // the search; when the box is already ticked setChecked would emit nothing, so the search is
    // called directly.
    connect(DliGrid, &QTableWidget::cellClicked, this, [this, refresh] {
        if (ByGroupChk->isChecked())
            refresh();
        else
            ByGroupChk->setChecked(true);
    });
    // Ordering is done by a new query and not by sorting the grid, which keeps grid rows in step
    // with FDias. Column 0 orders by code, any other by text.
    connect(DiasGrid->horizontalHeader(), &QHeaderView::sectionClicked, this, [this](int c) {
        FOrder = c == 0 ? QStringLiteral("DIA_CODE") : QStringLiteral("DIA_TEXT");
        RunShowingErrors([this] { InitRefreshQuery(); });
    });
    connect(DiasGrid, &QTableWidget::cellClicked, this, [this](int row) { AddDiagnosis(row); });
    connect(CloseBtn, &QPushButton::clicked, this, &QWidget::hide);

    const QScreen* screen = QGuiApplication::primaryScreen();
    const int screenHeight = screen ? screen->geometry().height() : 768;
    // Screens up to 768 high get 750; larger ones get 80 percent, so 1080 gives 864.
    resize(440, screenHeight <= 768 ? 750 : int(std::lround(screenHeight * 0.8)));
    Paint();
    LocalizeForm(this);
}

// Runs at every showing, so groups edited while the window was hidden appear when it is shown
// again.
void TDiasSemForm::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    ApplyGridFontStyle(this);
    RunShowingErrors([this] { RefreshGroups(); });
    SearchE->setFocus();
}

void TDiasSemForm::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_F10) {
        RunShowingErrors([this] { InitRefreshQuery(); });
        return;
    }
    // Enter is swallowed because QDialog would otherwise press its default button. Other keys,
    // Escape among them, keep their usual dialog behaviour.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)
        return;
    QDialog::keyPressEvent(event);
}

// A QLabel has no click signal, so presses on the picture are caught here. Returning true ends
// their handling.
bool TDiasSemForm::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == JawImage && event->type() == QEvent::MouseButtonPress) {
        const auto* e = static_cast<QMouseEvent*>(event);
        ChooseTooth(int(e->position().x()), int(e->position().y()));
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

// Gives 0 when no row is current or the row lies outside FGroups, as it can between clearing the
// list and refilling the grid.
qint64 TDiasSemForm::CurrentGroup() const
{
    const int row = DliGrid->currentRow();
    return row >= 0 && row < FGroups.size() ? FGroups[row].No : 0;
}

void TDiasSemForm::RefreshGroups()
{
    // Reopened without rebuilding the diagnoses: that waits for the first search.
    const qint64 current = CurrentGroup();
    TQuery q(&FDb);
    q.SetSql(QStringLiteral("select * from DIALISTS order by DLI_CODE"));
    FGroups.clear();
    for (q.Open(); !q.Eof(); q.Next())
        FGroups << TRow{q.FieldByName(QStringLiteral("DLI_NO")).AsLargeInt(),
                        q.FieldByName(QStringLiteral("DLI_CODE")).AsString(),
                        q.FieldByName(QStringLiteral("DLI_NAME")).AsString()};
    FRefreshing = true;
    ShowCodeNameRows(DliGrid, FGroups, current);
    FRefreshing = false;
}

// Rebuilds the diagnosis list from the present state of the controls. The group number is passed
// even when the group filter is off; ByGroup tells BuildDiaSql which case it is.
void TDiasSemForm::InitRefreshQuery()
{
    TDiaFilter f;
    f.Mode = TDiaSearchMode(ModeCB->currentData().toInt());
    f.Text = SearchE->text();
    f.ByGroup = ByGroupChk->isChecked();
    f.GroupNo = CurrentGroup();
    f.Order = FOrder;
    const TBuiltSql b = BuildDiaSql(f);
    const int row = DiasGrid->currentRow();
    // The selected diagnosis must be read before FDias is cleared, since the grid knows only row
    // numbers.
    const qint64 current = row >= 0 && row < FDias.size() ? FDias[row].No : 0;
    TQuery q(&FDb);
    FDias.clear();
    for (OpenBuilt(q, b); !q.Eof(); q.Next())
        FDias << TRow{q.FieldByName(QStringLiteral("DIA_NO")).AsLargeInt(),
                      q.FieldByName(QStringLiteral("DIA_CODE")).AsString(),
                      q.FieldByName(QStringLiteral("DIA_TEXT")).AsString()};
    // Keeps the grid from emitting signals while its rows are replaced.
    const QSignalBlocker block(DiasGrid);
    ShowCodeNameRows(DiasGrid, FDias, current);
    DiasCaptionL->setText(QStringLiteral("Диагнозы - ") + QString::number(FDias.size()));
}

// The chosen tooth stays in force until the next click on the picture, so several diagnoses can be
// added to it in a row.
void TDiasSemForm::ChooseTooth(int x, int y)
{
    FTooth = ToothAt(x, y);
    FFrame = ToothFrame(FTooth);
    Paint();
}

// Returns true once the line is stored. Tooth 0 means none has been chosen and brings up message
// 1489; a row outside the list, or one without a number, is ignored silently.
bool TDiasSemForm::AddDiagnosis(int row)
{
    if (FTooth == 0) {
        ShowMessage(GetMes(1489));
        return false;
    }
    if (row < 0 || row >= FDias.size() || FDias[row].No == 0)
        return false;
    bool added = false;
    RunShowingErrors([&] {
        const qint64 odi =
            AddCourseDiagnosis(FDb, FCourse, FDias[row].No, FTooth, WholeDiscLocation);
        // Set between storing and reporting on purpose: if FAdded throws, the error is shown, but
        // the line exists, so the tooth is still marked and the result is true.
        added = true;
        FAdded(odi);
    });
    if (!added)
        return false;
    const QRect mark = ToothMark(FTooth);
    // A second diagnosis on the same tooth gives the same rectangle, which is kept only once.
    // Teeth without a mark rectangle add nothing.
    if (!mark.isNull() && !FMarks.contains(mark))
        FMarks << mark;
    Paint();
    return true;
}

// Redraws the whole picture from the current frame and all marks gathered so far, so callers only
// change those two and call this.
void TDiasSemForm::Paint()
{
    JawImage->setPixmap(QPixmap::fromImage(JawPicture(FFrame, FMarks)));
}
