/*
 * Builds the modal service picker, which gathers services from the price list into an editable
 * selection. RefreshJobs turns the filter into SQL and fills the left grid, AddSelected copies
 * rows of that grid into FSelection, and ShowSelection redraws the right grid from it. FSelection
 * is the master copy: the right grid mirrors it row by row, and hand edits of code and quantity
 * are written back at once. Quantities stay text until TakeResult converts them.
 * RunServiceSetPicker sets tariff and diagnosis first, shows the dialog, and takes the rows only
 * when it closed with 1.
 */
#include "catalogue/pickers/JobsSet.h"

#include "catalogue/CatalogueSql.h"
#include "core/db/Query.h"
#include "core/db/SharedQueries.h"
#include "core/lib/BaseLib.h"
#include "core/lib/Messages.h"
#include "core/shell/UserRights.h"
#include "core/ui/BaseLibWindows.h"
#include "core/ui/Dialogs.h"
#include "core/ui/GridColumns.h"
#include "core/ui/ModalRunner.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSplitter>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {

using CatalogueSql::Str;

// "ОПЦИИ / ВЫБОР УСЛУГ / Выбирать по стандарту обслуживания".
constexpr int ByStandardRight = 100008;

// Gives an empty text both for "no diagnosis" (0, answered without a query) and for a key that
// DIAGNOSES does not hold.
QString DiagnosisText(TDatabase& db, qint64 diaNo)
{
    if (diaNo == 0)
        return {};
    TQuery q(&db);
    q.SetSql(QStringLiteral("select DIA_TEXT from DIAGNOSES where DIA_NO = :DiaNo"));
    q.SetParam(QStringLiteral("DiaNo"), diaNo);
    q.Open();
    return q.Eof() ? QString() : q.Fields(0).AsString();
}

// The parent owns the memo, so no caller deletes it. The name becomes the object name, under which
// the widget can be found.
QPlainTextEdit* Memo(QWidget* parent, const char* name, int height)
{
    auto* memo = new QPlainTextEdit(parent);
    memo->setObjectName(QLatin1String(name));
    memo->setReadOnly(true);
    memo->setMaximumHeight(height);
    return memo;
}

} // namespace

// Adds the selection panel to the widgets inherited from TJobsPickForm and connects them. The
// order matters: the captions can be changed only after SelCaptionL exists, and the buttons can be
// connected only after PlaceParts.
TJobsSetForm::TJobsSetForm(TDatabase& db, QWidget* parent) : TJobsPickForm(db, false, parent)
{
    setObjectName(QStringLiteral("JobsSetForm"));
    setWindowTitle(Str("Выбор услуг"));

    // The column order is shared by three places: these headers, the cells built in RefreshJobs
    // and the sort fields of the header click. A change in one must be made in all three.
    JobsGrid->setColumnCount(4);
    JobsGrid->setHorizontalHeaderLabels(
        {Str("Код"), Str("Наименование"), Str("Цена"), Str("Действ. до")});
    // Several services can be marked at once, and AddSelected takes them all.
    JobsGrid->setSelectionMode(QAbstractItemView::ExtendedSelection);
    JobsGrid->setColumnWidth(0, 80);
    KeepColumnFitted(JobsGrid, 1);
    NameMemo = Memo(this, "NameMemo", 44);
    NotesMemo = Memo(this, "NotesMemo", 44);

    auto* middle = new QWidget(this);
    auto* mid = new QVBoxLayout(middle);
    mid->setContentsMargins(0, 0, 0, 0);
    mid->addWidget(JobsCaptionL);
    mid->addWidget(JobsGrid, 1);
    mid->addWidget(NameMemo);
    mid->addWidget(NotesMemo);

    auto* right = new QWidget(this);
    auto* rl = new QVBoxLayout(right);
    rl->setContentsMargins(0, 0, 0, 0);
    SelCaptionL = new QLabel(Str("Выбранные услуги"), right);
    SelCaptionL->setObjectName(QStringLiteral("SelCaptionL"));
    auto* std = new QHBoxLayout;
    ByStdChk = new QCheckBox(Str("По стандарту:"), right);
    ByStdChk->setObjectName(QStringLiteral("ByStdChk"));
    DiaE = new QLineEdit(right);
    DiaE->setObjectName(QStringLiteral("DiaE"));
    DiaE->setReadOnly(true);
    std->addWidget(ByStdChk);
    std->addWidget(DiaE, 1);
    auto* tools = new QHBoxLayout;
    AddBtn = new QPushButton(Str("Выбрать услугу в список"), right);
    AddBtn->setObjectName(QStringLiteral("AddBtn"));
    // Push buttons in a QDialog are auto-default unless told otherwise, so Enter in another field
    // could press this one.
    AddBtn->setAutoDefault(false);
    DelBtn = new QPushButton(Str("Удалить услугу из списка"), right);
    DelBtn->setObjectName(QStringLiteral("DelBtn"));
    DelBtn->setAutoDefault(false);
    tools->addWidget(AddBtn);
    tools->addWidget(DelBtn);
    SelGrid = new QTableWidget(1, 4, right);
    SelGrid->setObjectName(QStringLiteral("SelGrid"));
    SelGrid->setHorizontalHeaderLabels({GetMes(1341), GetMes(1342), GetMes(1343), QString()});
    // The hidden column carries the service key as text. It is for display only:
    // FSelection.Row(r).JobNo stays the value in use.
    SelGrid->setColumnHidden(3, true);
    SelGrid->setColumnWidth(0, 70);
    SelGrid->horizontalHeader()->setSectionResizeMode(1, QHeaderView::Stretch);
    SelGrid->verticalHeader()->hide();
    SelGrid->setToolTip(Str("Выбранный набор услуг для добавления в курс лечения. Дополнительно в "
                            "этом списке вы можете вручную корректировать код услуги и ее "
                            "количество"));
    CellMemo = Memo(right, "CellMemo", 60);
    rl->addWidget(SelCaptionL);
    rl->addLayout(std);
    rl->addLayout(tools);
    rl->addWidget(SelGrid, 1);
    rl->addWidget(CellMemo);

    auto* split = new QSplitter(this);
    split->addWidget(GroupsPanel);
    split->addWidget(middle);
    split->addWidget(right);
    // Spare width is shared about 2:5:3, so 1000 extra pixels give the groups 200, the price list
    // 500 and the selection 300.
    split->setStretchFactor(0, 2);
    split->setStretchFactor(1, 5);
    split->setStretchFactor(2, 3);

    // OKBtn and CancelBtn get their values here. Nothing else in the constructor sets them, so the
    // connections to them must come later.
    PlaceParts(split, Str("&Добавить"), OKBtn, CancelBtn);

    ShowSelection();
    ApplyProfileCaptions();

    // With the standard box ticked, its signal is blocked while it is cleared. Its own handler
    // therefore does not run, and the diagnosis text and the list are brought up to date here,
    // once.
    connect(ByGroupChk, &QCheckBox::toggled, this, [this](bool on) {
        if (on && ByStdChk->isChecked()) {
            const QSignalBlocker block(ByStdChk);
            ByStdChk->setChecked(false);
            DiaE->clear();
            Guarded([this] { RefreshJobs(); });
        }
    });
    // The boxes exclude each other.
    connect(ByStdChk, &QCheckBox::toggled, this, [this](bool on) {
        if (on && ByGroupChk->isChecked()) {
            const QSignalBlocker block(ByGroupChk);
            ByGroupChk->setChecked(false);
        }
        // The diagnosis is read again on each tick, since the other branch empties the field.
        // FDiaNo itself is kept, so the box can be ticked again later.
        DiaE->setText(on ? DiagnosisText(FDb, FDiaNo) : QString());
        Guarded([this] { RefreshJobs(); });
    });
    connect(AddBtn, &QPushButton::clicked, this, &TJobsSetForm::AddSelected);
    connect(JobsGrid, &QTableWidget::cellDoubleClicked, this, &TJobsSetForm::AddSelected);
    connect(DelBtn, &QPushButton::clicked, this, &TJobsSetForm::RemoveCurrent);
    connect(JobsGrid, &QTableWidget::currentCellChanged, this, [this] {
        const TServicePick p = CurrentJob();
        NameMemo->setPlainText(p.Name);
        NotesMemo->setPlainText(p.Notes);
    });
    // The memo shows the whole text of a cell that may be too narrow for it. A cell without an
    // item gives an empty memo.
    connect(SelGrid, &QTableWidget::currentCellChanged, this, [this](int row, int col) {
        const QTableWidgetItem* item = SelGrid->item(row, col);
        CellMemo->setPlainText(item ? item->text() : QString());
    });
    // Writes a hand edit back to FSelection, where columns 0 and 2 are the editable ones.
    // ShowSelection blocks the grid's signals, so filling the cells by program does not come
    // through here.
    connect(SelGrid, &QTableWidget::cellChanged, this, [this](int row, int col) {
        if (row < 0 || row >= FSelection.Count())
            return;
        const QString text = SelGrid->item(row, col) ? SelGrid->item(row, col)->text() : QString();
        TJobSelection::TRow& r = FSelection.Row(row);
        if (col == 0)
            r.Code = text;
        else if (col == 2)
            r.Quantity = text;
        // Editing a cell does not change the current cell, so the memo has to be updated here too.
        if (row == SelGrid->currentRow() && col == SelGrid->currentColumn())
            CellMemo->setPlainText(text);
    });
    // The clicked column picks the sort field by its index: column 2, the price, gives JPR_COST.
    // The list is then queried again instead of being sorted in the grid.
    connect(JobsGrid->horizontalHeader(), &QHeaderView::sectionClicked, this, [this](int col) {
        static const char* fields[] = {"JOB_DENOTE", "JOB_NAME", "JPR_COST", "JOB_VALID"};
        if (col >= 0 && col < 4) {
            JobsOrder = QLatin1String(fields[col]);
            Guarded([this] { RefreshJobs(); });
        }
    });
    // The quantities are checked while the dialog is still open, so a bad one leaves the user at
    // the faulty cell. RunServiceSetPicker accepts only the code 1; the 2 of the cancel button
    // counts as a refusal.
    connect(OKBtn, &QPushButton::clicked, this, [this] {
        if (TakeResult(FResult))
            done(1);
    });
    connect(CancelBtn, &QPushButton::clicked, this, [this] { done(2); });
    // The fixed figures are lower limits: a scaled width of 800 still gives 900, while 1600 is
    // used as it is.
    resize(std::max(900, ScaledFormWidth(0.85)), std::max(560, ScaledFormHeight(0.8)));
}

// Changes the three captions to suit the profile. The code is compared trimmed and in upper case,
// and a profile not listed keeps the captions set before.
void TJobsSetForm::ApplyProfileCaptions()
{
    static const QStringList sale{QStringLiteral("KARVHOME"), QStringLiteral("KARVSALE"),
                                  QStringLiteral("KARVSTAFF"), QStringLiteral("KARVWARE")};
    const QString p = ProfileCode.trimmed().toUpper();
    const char* titles[3] = {nullptr, nullptr, nullptr};
    if (sale.contains(p)) {
        titles[0] = "Выбор услуг и товаров";
        titles[1] = "Услуги и товары";
        titles[2] = "Выбранные услуги и товары";
    } else if (p == QLatin1String("KARVFOOD")) {
        titles[0] = "Выбор блюд и услуг";
        titles[1] = "Блюда и услуги";
        titles[2] = "Выбранные блюда и услуги";
    } else if (p == QLatin1String("KARVELIN") || p == QLatin1String("KARVDENT")) {
        titles[0] = "Выбор услуг";
        titles[1] = "Услуги";
        titles[2] = "Выбранные услуги";
    }
    // The three titles are set together in each branch, so testing the first is enough.
    if (!titles[0])
        return;
    setWindowTitle(Str(titles[0]));
    JobsCaptionL->setText(Str(titles[1]));
    SelCaptionL->setText(Str(titles[2]));
}

// Must be called before the first load of the list, because BeforeFirstRefresh decides by FDiaNo.
// It does not reload the list itself.
void TJobsSetForm::SetDiagnosis(qint64 diaNo)
{
    FDiaNo = diaNo;
    DiaE->setText(DiagnosisText(FDb, diaNo));
}

void TJobsSetForm::BeforeFirstRefresh()
{
    // Without a diagnosis there is no standard to choose from: the box would empty the list (as
    // when the standard itself is being composed in the diagnoses window).
    if (!HasUserFunction(ByStandardRight) || FDiaNo == 0)
        return;
    // Without the blockers each change would run a toggled handler and load the list before the
    // first refresh proper. The diagnosis text is already in place from SetDiagnosis.
    const QSignalBlocker block(ByStdChk), block2(ByGroupChk);
    ByStdChk->setChecked(true);
    ByGroupChk->setChecked(false);
}

// Loads the services and redraws the grid. Grid row r always shows Jobs()[r], and AddSelected
// relies on that match.
void TJobsSetForm::RefreshJobs()
{
    TPickJobsFilter f = Filter();
    f.ByStandard = ByStdChk->isChecked();
    f.DiagnosisNo = FDiaNo;
    const int again = LoadJobs(BuildPickJobsSql(f));
    // While the grid is rebuilt its currentCellChanged is held back, so the handler never reads a
    // half-filled grid. The price of this is that both memos must be filled by hand at the end.
    const QSignalBlocker block(JobsGrid);
    JobsGrid->clearContents();
    JobsGrid->setRowCount(int(Jobs().size()));
    for (int r = 0; r < Jobs().size(); ++r) {
        const TServicePick& p = Jobs()[r];
        // Prices show two decimals, so 1250.5 becomes "1250.50". A service without an end date
        // gets an empty cell.
        const QStringList cells{p.Denote, p.Name, QString::number(p.Cost, 'f', 2),
                                p.Valid.isValid() ? p.Valid.toString(QStringLiteral("dd.MM.yyyy"))
                                                  : QString()};
        for (int c = 0; c < cells.size(); ++c)
            JobsGrid->setItem(r, c, new QTableWidgetItem(cells[c]));
    }
    // LoadJobs answers with the row to make current again; a negative answer leaves the current
    // cell as it is.
    if (again >= 0)
        JobsGrid->setCurrentCell(again, 0);
    const TServicePick p = CurrentJob();
    NameMemo->setPlainText(p.Name);
    NotesMemo->setPlainText(p.Notes);
}

void TJobsSetForm::AddSelected()
{
    // With no row selected the current one is taken, so the button and a double click still have
    // something to add.
    QList<int> rows = SelectedRowsInOrder(JobsGrid);
    if (rows.isEmpty() && JobsGrid->currentRow() >= 0)
        rows << JobsGrid->currentRow();
    for (int r : rows)
        if (r >= 0 && r < Jobs().size())
            FSelection.Add(Jobs()[r].Denote, Jobs()[r].Name, qint64(Jobs()[r].JobNo));
    ShowSelection();
}

// The grid row is also the index in FSelection, so it can be passed on directly.
void TJobsSetForm::RemoveCurrent()
{
    FSelection.Remove(SelGrid->currentRow());
    ShowSelection();
}

// Redraws the whole grid from FSelection and must follow each change made to it by program. The
// blocker keeps the new items from being taken for hand edits.
void TJobsSetForm::ShowSelection()
{
    const QSignalBlocker block(SelGrid);
    const int current = SelGrid->currentRow();
    SelGrid->setRowCount(FSelection.Count());
    for (int r = 0; r < FSelection.Count(); ++r) {
        const TJobSelection::TRow& row = FSelection.Rows()[r];
        const QStringList cells{row.Code, row.Name, row.Quantity,
                                row.JobNo != 0 ? QString::number(row.JobNo) : QString()};
        for (int c = 0; c < cells.size(); ++c) {
            auto* item = new QTableWidgetItem(cells[c]);
            // Name and key come from the price list and are locked; code and quantity stay
            // editable.
            if (c == 1 || c == 3)
                item->setFlags(item->flags() & ~Qt::ItemIsEditable);
            SelGrid->setItem(r, c, item);
        }
    }
    // The row number read before the redraw is brought back into range: if the last of three rows
    // was current (2) and one was removed, row 1 becomes current. A grid without a current row
    // (-1) starts at row 0.
    SelGrid->setCurrentCell(std::clamp(current, 0, FSelection.Count() - 1), 1);
}

// Converts the selection into result rows. The row number reported in bad counts from 1 for the
// message, so 3 means grid row 2, where the quantity cell is made current.
bool TJobsSetForm::TakeResult(QList<TServiceSetRow>& rows)
{
    int bad = 0;
    if (!FSelection.ToResult(rows, bad)) {
        ShowWarning(Str("Количество в строке ") + QString::number(bad) +
                    Str(" списка выбранных услуг не является числом."));
        SelGrid->setCurrentCell(bad - 1, 2);
        return false;
    }
    return true;
}

void TJobsSetForm::keyPressEvent(QKeyEvent* event)
{
    // F10 loads the list again by hand.
    if (event->key() == Qt::Key_F10) {
        Guarded([this] { RefreshJobs(); });
        return;
    }
    // Enter in the search text must not press a button.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && !OKBtn->hasFocus() &&
        !CancelBtn->hasFocus())
        return;
    TJobsPickForm::keyPressEvent(event);
}

// A cancelled dialog returns before rows is touched. The selection has already passed the check of
// the OK button when it is converted again for the caller.
bool RunServiceSetPicker(const TServiceSetRequest& request, QList<TServiceSetRow>& rows)
{
    TJobsSetForm form(RequireMainDatabase());
    form.SetTariff(qint64(request.TariffNo));
    // The caller's tariff name, if given, replaces whatever SetTariff left in the field.
    if (!request.TariffName.isEmpty())
        form.TrfE->setText(request.TariffName);
    form.SetDiagnosis(qint64(request.DiagnosisNo));
    if (ShowModal(&form) != 1)
        return false;
    return form.TakeResult(rows);
}
