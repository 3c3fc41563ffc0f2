/*
 * Lets the user pick one service, product or work from a list shown either as a grid or as cards.
 * RefreshJobs reads the rows for the current filter and fills the grid, then the cards, from the
 * same Jobs() list, so row n is the same job in both. The grid's current cell carries the
 * selection for both views. The ways of accepting meet in Choose, which closes with 1, and
 * RunServicePicker then hands the current job to its caller.
 */
#include "catalogue/pickers/JobsSel.h"

#include "catalogue/CatalogueSql.h"
#include "core/db/SharedQueries.h"
#include "core/ui/BaseLibWindows.h"
#include "core/ui/GridColumns.h"
#include "core/ui/ModalRunner.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSplitter>
#include <QStackedWidget>
#include <QTableWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

using CatalogueSql::Str;

// An invalid date gives an empty text, so a job without an end date shows a blank cell; 5 March
// 2024 gives "05.03.2024".
QString DateText(const QDate& d)
{
    return d.isValid() ? d.toString(QStringLiteral("dd.MM.yyyy")) : QString();
}

} // namespace

TJobsSelForm::TJobsSelForm(TDatabase& db, QWidget* parent) : TJobsPickForm(db, true, parent)
{
    setObjectName(QStringLiteral("JobsSelForm"));
    setWindowTitle(Str("Выбор услуги / товара"));

    auto* kinds = new QHBoxLayout;
    ServicesChk = new QCheckBox(Str("Услуги"), this);
    ServicesChk->setObjectName(QStringLiteral("ServicesChk"));
    GoodsChk = new QCheckBox(Str("Товары"), this);
    GoodsChk->setObjectName(QStringLiteral("GoodsChk"));
    WorksChk = new QCheckBox(Str("Работы"), this);
    WorksChk->setObjectName(QStringLiteral("WorksChk"));
    View1Btn = new QToolButton(this);
    View1Btn->setText(Str("Вид 1"));
    View1Btn->setObjectName(QStringLiteral("View1Btn"));
    View2Btn = new QToolButton(this);
    View2Btn->setText(Str("Вид 2"));
    View2Btn->setObjectName(QStringLiteral("View2Btn"));
    for (QToolButton* b : {View1Btn, View2Btn})
        b->setCheckable(true);
    View1Btn->setChecked(true);
    // The ids 0 and 1 are also the page numbers in Views, where the grid is added first and the
    // cards second, so the clicked id can be used as the page index.
    auto* views = new QButtonGroup(this);
    views->addButton(View1Btn, 0);
    views->addButton(View2Btn, 1);
    RowsL = new QLabel(this);
    RowsL->setObjectName(QStringLiteral("RowsL"));
    RowsUpBtn = new QPushButton(QStringLiteral("+"), this);
    RowsUpBtn->setObjectName(QStringLiteral("RowsUpBtn"));
    // Without this, Enter pressed in the dialog could trigger the button as the default one.
    RowsUpBtn->setAutoDefault(false);
    RowsDownBtn = new QPushButton(QStringLiteral("-"), this);
    RowsDownBtn->setObjectName(QStringLiteral("RowsDownBtn"));
    RowsDownBtn->setAutoDefault(false);
    kinds->addWidget(ServicesChk);
    kinds->addWidget(GoodsChk);
    kinds->addWidget(WorksChk);
    kinds->addStretch(1);
    kinds->addWidget(View1Btn);
    kinds->addWidget(View2Btn);
    kinds->addWidget(RowsL);
    kinds->addWidget(RowsUpBtn);
    kinds->addWidget(RowsDownBtn);

    // The column order is shared by three places that must change together: these captions, the
    // cells built in RefreshJobs and the field names used for sorting by a header click.
    JobsGrid->setColumnCount(5);
    JobsGrid->setHorizontalHeaderLabels(
        {Str("Код"), Str("Наименование"), Str("Цена"), Str("Вал."), Str("Действ. до")});
    JobsGrid->setSelectionMode(QAbstractItemView::SingleSelection);
    JobsGrid->setColumnWidth(0, 80);
    KeepColumnFitted(JobsGrid, 1);
    Cards = new QListWidget(this);
    Cards->setObjectName(QStringLiteral("Cards"));
    Cards->setWordWrap(true);
    Cards->setAlternatingRowColors(true);
    Views = new QStackedWidget(this);
    Views->addWidget(JobsGrid);
    Views->addWidget(Cards);
    NotesMemo = new QPlainTextEdit(this);
    NotesMemo->setObjectName(QStringLiteral("NotesMemo"));
    NotesMemo->setReadOnly(true);
    NotesMemo->setMaximumHeight(50);

    auto* middle = new QWidget(this);
    auto* mid = new QVBoxLayout(middle);
    mid->setContentsMargins(0, 0, 0, 0);
    mid->addLayout(kinds);
    mid->addWidget(JobsCaptionL);
    mid->addWidget(Views, 1);
    mid->addWidget(NotesMemo);

    auto* split = new QSplitter(this);
    split->addWidget(GroupsPanel);
    split->addWidget(middle);
    split->setStretchFactor(0, 1);
    split->setStretchFactor(1, 3);

    PlaceParts(split, Str("&OK"), OKBtn, CancelBtn);

    for (QCheckBox* box : {ServicesChk, GoodsChk, WorksChk})
        connect(box, &QCheckBox::toggled, this, [this] { Guarded([this] { RefreshJobs(); }); });
    // idClicked reports clicks by the user, so the starting state for the grid view is set by hand
    // at the end of the constructor.
    connect(views, &QButtonGroup::idClicked, this, [this](int id) {
        Views->setCurrentIndex(id);
        RowsL->setVisible(id == 1);
        RowsUpBtn->setVisible(id == 1);
        RowsDownBtn->setVisible(id == 1);
    });
    connect(RowsUpBtn, &QPushButton::clicked, this, [this] { SetCardsPerPage(FCardsPerPage + 1); });
    connect(RowsDownBtn, &QPushButton::clicked, this,
            [this] { SetCardsPerPage(FCardsPerPage - 1); });
    connect(JobsGrid, &QTableWidget::cellClicked, this, [this] { Choose(); });
    connect(Cards, &QListWidget::itemClicked, this, [this](QListWidgetItem* item) {
        // The card's row is made current in the grid first, because Choose looks at the current
        // job and not at the card.
        JobsGrid->setCurrentCell(Cards->row(item), 0);
        Choose();
    });
    connect(JobsGrid, &QTableWidget::currentCellChanged, this,
            [this] { NotesMemo->setPlainText(CurrentJob().Notes); });
    // A header click changes the sort field and reads the list again instead of sorting the grid
    // in place. That keeps the grid rows, the cards and Jobs() in the same order, on which
    // selecting by row number depends.
    connect(JobsGrid->horizontalHeader(), &QHeaderView::sectionClicked, this, [this](int col) {
        static const char* fields[] = {"JOB_DENOTE", "JOB_NAME", "JPR_COST", "CUR_DENOTE",
                                       "JOB_VALID"};
        if (col >= 0 && col < 5) {
            JobsOrder = QLatin1String(fields[col]);
            Guarded([this] { RefreshJobs(); });
        }
    });
    connect(OKBtn, &QPushButton::clicked, this, &TJobsSelForm::Choose);
    connect(CancelBtn, &QPushButton::clicked, this, [this] { done(2); });

    resize(1000, std::max(560, ScaledFormHeight(0.9)));
    // Starts with about one card per 40 pixels of height, rounded to the nearest whole number: 590
    // pixels give 14.75 and so 15 cards. This also sets the label and builds the cards for the
    // first time.
    SetCardsPerPage(std::max(1, int(std::lround(Cards->height() / 40.0))));
    RowsL->setVisible(false);
    RowsUpBtn->setVisible(false);
    RowsDownBtn->setVisible(false);
}

// The count does not go below 1, because ShowCards divides by it; pressing "-" at 1 leaves 1.
void TJobsSelForm::SetCardsPerPage(int count)
{
    FCardsPerPage = std::max(1, count);
    RowsL->setText(Str("Кол-во строк: ") + QString::number(FCardsPerPage));
    ShowCards();
}

// Grid clicks, card clicks, the OK button and Enter all come through here.
void TJobsSelForm::Choose()
{
    // Nothing to choose in an empty list: the dialog stays open.
    if (CurrentJob().JobNo != 0)
        done(1);
}

// The three check boxes are added to the common filter, the list is read, and then the grid, the
// notes, the caption and the cards are rebuilt in that order. The cards come from Jobs(), so they
// must follow LoadJobs.
void TJobsSelForm::RefreshJobs()
{
    TPickJobsFilter f = Filter();
    f.Services = ServicesChk->isChecked();
    f.Goods = GoodsChk->isChecked();
    f.Works = WorksChk->isChecked();
    // The result is the row to make current again after the read; a negative value means there is
    // none.
    const int again = LoadJobs(BuildPickJobsSql(f));
    {
        // Keeps currentCellChanged silent while the rows are replaced, since the grid and Jobs()
        // do not match until the loop ends. The notes are therefore set by hand after the block.
        const QSignalBlocker block(JobsGrid);
        JobsGrid->clearContents();
        JobsGrid->setRowCount(int(Jobs().size()));
        for (int r = 0; r < Jobs().size(); ++r) {
            const TServicePick& p = Jobs()[r];
            const QStringList cells{p.Denote, p.Name, QString::number(p.Cost, 'f', 2), p.CurDenote,
                                    DateText(p.Valid)};
            for (int c = 0; c < cells.size(); ++c)
                JobsGrid->setItem(r, c, new QTableWidgetItem(cells[c]));
        }
        if (again >= 0)
            JobsGrid->setCurrentCell(again, 0);
    }
    NotesMemo->setPlainText(CurrentJob().Notes);
    JobsCaptionL->setText(PickKindsCaption(f.Services, f.Goods, f.Works) +
                          QString::number(Jobs().size()));
    ShowCards();
}

void TJobsSelForm::ShowCards()
{
    Cards->clear();
    // The visible height is shared among the wanted number of cards, but a card is at least 40
    // pixels high. With 600 pixels, 12 cards get 50 each, while 20 would get 30 and are raised to
    // 40, so the list scrolls.
    const int height = std::max(40, Cards->viewport()->height() / FCardsPerPage);
    for (const TServicePick& p : Jobs()) {
        auto* item = new QListWidgetItem(
            p.Type + QStringLiteral("   ") + p.Denote + QStringLiteral("   ID ") +
            QString::number(qint64(p.JobNo)) + u'\n' + p.Name + u'\n' + Str("Действ. до: ") +
            QString::number(p.Cost, 'f', 2) + u' ' + p.CurDenote + QStringLiteral("   ") +
            DateText(p.Valid));
        item->setSizeHint(QSize(0, height));
        Cards->addItem(item);
    }
}

// Enter reads the list again from the search field and chooses from the grid or the OK button.
// With the focus elsewhere it is swallowed when it gets here, so the dialog's own default-button
// handling does not close the window by accident.
void TJobsSelForm::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        if (SearchE->hasFocus())
            Guarded([this] { RefreshJobs(); });
        else if (OKBtn->hasFocus() || JobsGrid->hasFocus())
            Choose();
        return;
    }
    if (event->key() == Qt::Key_F10) {
        InitRefreshAll();
        return;
    }
    TJobsPickForm::keyPressEvent(event);
}

// The tariff is set before the dialog is shown. Pick is written on success alone; after a cancel
// or without a current job it keeps its old value and the result is false.
bool RunServicePicker(double tariffNo, TServicePick& pick)
{
    TJobsSelForm form(RequireMainDatabase());
    form.SetTariff(qint64(tariffNo));
    if (ShowModal(&form) != 1 || form.CurrentJob().JobNo == 0)
        return false;
    pick = form.CurrentJob();
    return true;
}
