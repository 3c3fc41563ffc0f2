/*
 * Builds the three statistics windows (registrars, specialists, enterprise) and the grid and chart
 * helpers they share. The base form owns the toolbar, the period and the list of chart views,
 * while a derived form adds its pages and supplies Refresh and CurrentPrint. Refresh reads the
 * period from the edits, loads rows from the database, hands them to the grids and to the pie, bar
 * and line helpers, and ends with ApplyTheme, because the helpers replace the charts. Printing
 * goes the other way: CurrentPrint offers the rows of a visible grid, and failing that the visible
 * chart is printed.
 */
#include "finance/statistics/SlsForms.h"

#include "clients/groups/PatActions.h"

#include "core/db/Query.h"
#include "core/db/SharedQueries.h"
#include "core/lib/BaseLib.h"
#include "core/lib/Messages.h"
#include "core/lib/Pickers.h"
#include "core/report/Report.h"
#include "core/shell/FormsRegistry.h"
#include "core/shell/MainState.h"
#include "core/ui/BaseLibWindows.h"
#include "core/ui/Dialogs.h"
#include "core/ui/GridColumns.h"
#include "core/ui/LibWidgets.h"
#include "core/ui/ModalRunner.h"
#include "core/ui/PickDate.h"
#include "finance/statistics/AdvsForm.h"
#include "finance/statistics/CalcSls.h"
#include "finance/statistics/SlsCalc.h"

#include <QBarCategoryAxis>
#include <QBarSeries>
#include <QBarSet>
#include <QChart>
#include <QChartView>
#include <QCheckBox>
#include <QDateTimeAxis>
#include <QEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QLineSeries>
#include <QPieSeries>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QScrollBar>
#include <QStandardItemModel>
#include <QTabWidget>
#include <QTableView>
#include <QVBoxLayout>
#include <QValueAxis>

#include <iterator>

namespace {

// The period edits are filled in this format and read back through ParseDateText, and they are the
// only place the period is kept, so the format has to stay one that ParseDateText accepts.
const QString DateFormat = QStringLiteral("dd.MM.yyyy");

QString CellText(const QVariant& v)
{
    // A typed null still reports its type, so this test has to come first: a null double would
    // otherwise be printed as 0.00.
    if (v.isNull() || !v.isValid())
        return {};
    if (v.typeId() == QMetaType::QDateTime || v.typeId() == QMetaType::QDate)
        return v.toDate().toString(DateFormat);
    if (v.typeId() == QMetaType::Double)
        return QString::number(v.toDouble(), 'f', 2);
    return v.toString();
}

// One figure of a chart. The same pair serves the pies, the bars and the lines, and the field's
// prefix decides through AllCounts how the value axis is drawn.
struct TSeriesDef
{
    // Shown to the user, as a legend entry or as part of a chart's title.
    QString Label;
    // The key under which the figure is looked up in a row.
    QString Field;
};

// Money and ratings are the only figures that are not counts.
bool AllCounts(const QList<TSeriesDef>& defs)
{
    // All series of a chart share one value axis, so a single money or rating field is enough to
    // give up whole steps for the entire chart.
    for (const TSeriesDef& d : defs)
        if (d.Field.startsWith(u"SLS_KRE_") || d.Field.startsWith(u"SLS_DEB_") ||
            d.Field.startsWith(u"SLS_RAT_"))
            return false;
    return true;
}

// The value axis of a chart: counts go up in whole steps and are labelled without fractions,
// sums keep a tenth of room above the largest value.
void SetValueAxis(QValueAxis* y, double top, bool counts)
{
    // With a largest value of 200 the axis runs from 0 to 220. When nothing is above zero it runs
    // from 0 to 1, since a range from 0 to 0 would have no height.
    if (!counts) {
        y->setRange(0, top > 0 ? top * 1.1 : 1);
        return;
    }
    const TCountScale scale = CountScale(top);
    y->setRange(0, double(scale.Top));
    y->setTickType(QValueAxis::TicksFixed);
    // Both ends of the axis carry a tick, hence the one added: a top of 20 in steps of 5 gives 20
    // / 5 + 1 = 5 ticks, at 0, 5, 10, 15 and 20.
    y->setTickCount(int(scale.Top / scale.Step) + 1);
    y->setMinorTickCount(0);
    y->setLabelFormat(QStringLiteral("%d"));
}

// Draws one slice per person for a single figure. Rows with zero or a negative value are left out,
// as they have no share of a circle and their labels would only crowd the others; if no row is
// left, the chart keeps its title and shows no slices.
void ShowPie(QChartView* view, const QString& title, const QList<TSlsRow>& rows,
             const QString& field)
{
    auto* chart = new QChart;
    chart->setTitle(title);
    auto* series = new QPieSeries(chart);
    for (const TSlsRow& r : rows)
        if (const double v = r.value(field).toDouble(); v > 0)
            series->append(r.value(QStringLiteral("PER_FULL_NAME")).toString(), v);
    series->setLabelsVisible(true);
    chart->addSeries(series);
    // setChart gives up the view's ownership of the previous chart, so the old pointer is fetched
    // before the swap and deleted after it. Without the delete each Refresh would leave a chart
    // behind.
    QChart* old = view->chart();
    view->setChart(chart);
    delete old;
}

// Draws a group of bars per person, one bar for each figure in defs. The names and the values of
// each set are gathered in the same row order, because a bar finds its person only by position.
void ShowBars(QChartView* view, const QString& title, const QList<TSlsRow>& rows,
              const QList<TSeriesDef>& defs)
{
    auto* chart = new QChart;
    chart->setTitle(title);
    auto* series = new QBarSeries(chart);
    // The largest value over all figures, starting at zero. It is complete only after the loop
    // over defs, which is why the value axis is scaled near the end.
    double top = 0;
    QStringList names;
    for (const TSlsRow& r : rows)
        names << r.value(QStringLiteral("PER_FULL_NAME")).toString();
    for (const TSeriesDef& d : defs) {
        auto* set = new QBarSet(d.Label);
        for (const TSlsRow& r : rows) {
            const double v = r.value(d.Field).toDouble();
            top = qMax(top, v);
            *set << v;
        }
        series->append(set);
    }
    // The series and an axis must both belong to the chart before attachAxis can join them, so
    // each attach follows its addSeries and addAxis.
    chart->addSeries(series);
    auto* x = new QBarCategoryAxis(chart);
    x->append(names);
    chart->addAxis(x, Qt::AlignBottom);
    series->attachAxis(x);
    auto* y = new QValueAxis(chart);
    chart->addAxis(y, Qt::AlignLeft);
    series->attachAxis(y);
    // Two counts drawn together keep the whole-step axis; one sum among them would switch both to
    // the fractional one.
    SetValueAxis(y, top, AllCounts(defs));
    QChart* old = view->chart();
    view->setChart(chart);
    delete old;
}

// Draws one line per figure over the weeks. The rows must come in order of SLS_DATE_WF, since the
// time axis takes its range from the first and the last row without searching for the extremes.
void ShowLines(QChartView* view, const QString& title, const QList<TSlsRow>& rows,
               const QList<TSeriesDef>& defs)
{
    auto* chart = new QChart;
    chart->setTitle(title);
    auto* x = new QDateTimeAxis(chart);
    x->setFormat(QStringLiteral("dd.MM.yy"));
    auto* y = new QValueAxis(chart);
    chart->addAxis(x, Qt::AlignBottom);
    chart->addAxis(y, Qt::AlignLeft);
    double top = 0;
    for (const TSeriesDef& d : defs) {
        auto* s = new QLineSeries(chart);
        s->setName(d.Label);
        for (const TSlsRow& r : rows) {
            const double v = r.value(d.Field).toDouble();
            top = qMax(top, v);
            // A date axis measures in milliseconds since the epoch, so each week's date is turned
            // into its local midnight on that scale.
            s->append(double(QDateTime(r.value(QStringLiteral("SLS_DATE_WF")).toDate(), QTime(0, 0))
                                 .toMSecsSinceEpoch()),
                      v);
        }
        // A single week is a point: a line needs two.
        if (rows.size() == 1) {
            s->setPointsVisible(true);
            s->setMarkerSize(9);
        }
        chart->addSeries(s);
        s->attachAxis(x);
        s->attachAxis(y);
    }
    if (!rows.isEmpty()) {
        // An invalid time beside a valid date means midnight to QDateTime, so the ends of the axis
        // fall exactly on the first and last points drawn above.
        QDateTime first(rows.first().value(QStringLiteral("SLS_DATE_WF")).toDate(), {});
        QDateTime last(rows.last().value(QStringLiteral("SLS_DATE_WF")).toDate(), {});
        if (first == last) {
            // One week: the axis spans the days around it (an empty span draws nothing).
            first = first.addDays(-3);
            last = last.addDays(3);
            // Three ticks over six days put the middle one on the week itself: for a week dated
            // the 12th the axis runs from the 9th to the 15th, with ticks on the 9th, 12th and
            // 15th.
            x->setTickCount(3);
        }
        x->setRange(first, last);
    } else {
        // No weeks: no dates on the axis (its empty range would read as 01.01.70).
        x->setLabelsVisible(false);
    }
    SetValueAxis(y, top, AllCounts(defs));
    QChart* old = view->chart();
    view->setChart(chart);
    delete old;
}

// Wraps the content in a page that has no parent yet; the callers pass it straight to addTab,
// which takes it over. The content gets all the spare height and the legend only what its text
// needs.
QWidget* Page(QWidget* content, QLabel* legend = nullptr)
{
    auto* page = new QWidget;
    auto* l = new QVBoxLayout(page);
    l->setContentsMargins(2, 2, 2, 2);
    l->addWidget(content, 1);
    if (legend)
        l->addWidget(legend);
    return page;
}

// Made without a parent, so it has to be put into a layout, which adopts it. Wrapping keeps a long
// legend from forcing the window to be as wide as its text.
QLabel* LegendLabel()
{
    auto* l = new QLabel(SlsLegend());
    l->setWordWrap(true);
    return l;
}

// Reads the organisation's name from the main database for the printed reports. No database, no
// matching row and a failed query all give an empty name, so a print is not stopped for lack of
// it.
QString OurOrgName()
{
    TDatabase* db = MainDatabase();
    if (!db)
        return {};
    try {
        TQuery q(db);
        q.SetSql(QStringLiteral("select ORG_NAME from PREFERENCES, ORGANIZATIONS"
                                " where PRE_OUR_ORG_NO = ORG_NO"));
        q.Open();
        return q.Eof() ? QString() : q.Fields(0).AsString();
    } catch (const std::exception&) {
        return {};
    }
}

// A theme colours five lines and then begins again: the lines of a larger chart (the six figures
// of the visits) that would repeat a colour take colours of their own.
void KeepLinesApart(QChart* chart)
{
    // Spare colours, handed out in this order and at most once per chart.
    static const QColor own[] = {QColor(0x3d, 0x3d, 0x3d), QColor(0xe0, 0x40, 0x7b),
                                 QColor(0x1b, 0x9e, 0x77), QColor(0x8c, 0x56, 0x4b)};
    QList<QColor> used;
    // Runs on across the lines instead of starting again for each, so two repeating lines get
    // different spares.
    int next = 0;
    for (QAbstractSeries* series : chart->series()) {
        auto* line = qobject_cast<QLineSeries*>(series);
        // Pies and bars pass through ApplyTheme as well; their series are not lines and keep the
        // theme's colours.
        if (!line)
            continue;
        QColor colour = line->color();
        // With six lines on a five-colour theme the first five keep theirs and the sixth, which
        // repeats the first, takes the first spare. Once the four spares are used up, a further
        // repeat stays as it is and the loop ends.
        while (used.contains(colour) && next < int(std::size(own)))
            colour = own[next++];
        if (colour != line->color())
            line->setColor(colour);
        used << colour;
    }
}

// The weekly grids name their rows by the week: its first day takes the width the figures leave.
const QString WeekNameField = QStringLiteral("SLS_DATE_WS");

// A grid exactly as high as its titles and rows.
class TRowsHighView : public QTableView
{
public:
    using QTableView::QTableView;
    // The width is left to the table, only the height is replaced by that of the titles and rows.
    QSize sizeHint() const override { return {QTableView::sizeHint().width(), RowsHeight()}; }
    QSize minimumSizeHint() const override
    {
        // The same height as the hint, so a layout short of room cannot squeeze the rows out of
        // view; there would be no scroll bar to reach them.
        return {QTableView::minimumSizeHint().width(), RowsHeight()};
    }

protected:
    void changeEvent(QEvent* event) override
    {
        // The table takes in the change first, and only then is the layout told to ask for the
        // height again, as a new font or style can alter the titles and rows.
        QTableView::changeEvent(event);
        if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange)
            updateGeometry();
    }

private:
    int RowsHeight() const
    {
        // isHidden tells whether the header was switched off. isVisible would also be false before
        // the window is first shown, and the titles would be missing from the height the layout
        // asks for then.
        const int titles =
            horizontalHeader()->isHidden() ? 0 : horizontalHeader()->sizeHint().height();
        // The vertical header holds the row heights even while it is hidden, so its length is the
        // height of all rows. A frame of 1, titles of 24 and one row of 30 give 2 + 24 + 30 = 56.
        return 2 * frameWidth() + titles + verticalHeader()->length();
    }
};

} // namespace

// Builds a read-only table in one of two kinds: an ordinary scrolling one, or with heightOfRows
// one that is as high as its content. The view belongs to the parent and the model to the view, so
// both go with the window.
TSlsGrid::TSlsGrid(QWidget* parent, bool heightOfRows)
{
    if (heightOfRows) {
        View = new TRowsHighView(parent);
        // A fixed vertical policy makes the layout take the height from sizeHint, which is what
        // ties it to the rows.
        View->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        // A bar would take its space out of the exact height and cover a row. The bar object still
        // exists and can be moved by code, which the totals row of the specialists' form relies
        // on.
        View->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        View->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    } else {
        View = new QTableView(parent);
    }
    Model = new QStandardItemModel(View);
    View->setModel(Model);
    View->setEditTriggers(QAbstractItemView::NoEditTriggers);
    View->setSelectionBehavior(QAbstractItemView::SelectRows);
    View->verticalHeader()->hide();
    View->horizontalHeader()->setSectionsClickable(true);
    View->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
}

// Replaces the whole content of the grid. The model receives only formatted text; the rows and
// columns themselves are kept because printing takes its data from Rows and a click on a title
// finds its sort field through Columns.
void TSlsGrid::Show(const QList<TSlsRow>& rows, const QList<TSlsColumn>& columns)
{
    Columns = columns;
    Rows = rows;
    // Clearing removes the columns together with their titles and resize modes. The new ones come
    // up with the header's common ResizeToContents, so the titles, the field names and the fitted
    // column's Interactive mode are set anew each time.
    Model->clear();
    QStringList captions;
    for (const TSlsColumn& c : columns)
        captions << c.Caption;
    Model->setHorizontalHeaderLabels(captions);
    for (int c = 0; c < columns.size(); ++c) {
        // The field under each title, by which the fitted column is found.
        Model->setHeaderData(c, Qt::Horizontal, columns[c].Field, Qt::UserRole);
        if (!FFitted.isEmpty() && columns[c].Field == FFitted)
            View->horizontalHeader()->setSectionResizeMode(c, QHeaderView::Interactive);
    }
    for (const TSlsRow& r : rows) {
        QList<QStandardItem*> items;
        for (const TSlsColumn& c : columns) {
            // The column computes its value from the whole row, so it need not be a plain copy of
            // one field.
            const QVariant v = c.Value(r);
            auto* item = new QStandardItem(CellText(v));
            // Figures stand right; names and the weeks' dates read from the left.
            const int type = v.typeId();
            if (type != QMetaType::QString && type != QMetaType::QDate &&
                type != QMetaType::QDateTime)
                item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
            items << item;
        }
        // The model takes ownership of the items, and the next clear deletes them.
        Model->appendRow(items);
    }
    // The number of rows may have changed, and a grid as high as its rows has to have its height
    // asked for again.
    View->updateGeometry();
}

// The field is remembered because Show rebuilds the columns and must free this one from
// ResizeToContents each time. The forms call this once while being built, before any rows are
// shown.
void TSlsGrid::FitColumn(const QString& field, int last)
{
    FFitted = field;
    KeepColumnFitted(View, field, last);
}

// Builds what the three windows have in common and leaves Pages empty for the derived constructor.
// A null db means the main database. Nothing is loaded here, as the grids and charts that Refresh
// fills do not exist yet; that waits for the first showEvent.
TSlsBaseForm::TSlsBaseForm(int slot, const QString& caption, QWidget* parent, TDatabase* db)
    : QWidget(parent), FSlot(slot), FDb(db ? db : MainDatabase())
{
    setWindowTitle(caption);
    auto* top = new QVBoxLayout(this);
    auto* bar = new QHBoxLayout;
    RefreshBtn = new QPushButton(QStringLiteral("Обновить"), this);
    RefreshBtn->setToolTip(QStringLiteral("Обновить данные"));
    PrintBtn = new QPushButton(QStringLiteral("Печать"), this);
    FirstEdit = new QLineEdit(this);
    LastEdit = new QLineEdit(this);
    for (QLineEdit* e : {FirstEdit, LastEdit})
        e->setMaximumWidth(90);
    FirstCalBtn = new QPushButton(QStringLiteral("..."), this);
    FirstCalBtn->setToolTip(QStringLiteral("Календарь"));
    LastCalBtn = new QPushButton(QStringLiteral("..."), this);
    LastCalBtn->setToolTip(QStringLiteral("Календарь"));
    for (QPushButton* b : {FirstCalBtn, LastCalBtn})
        b->setMaximumWidth(30);
    MonthBtn = new QPushButton(QStringLiteral("Месяц"), this);
    MonthBtn->setToolTip(QStringLiteral("Выбор диапазона на месяц"));
    CalcBtn = new QPushButton(QStringLiteral("Расчет"), this);
    CalcBtn->setToolTip(QStringLiteral("Рассчет и подготовка статистических таблиц"));
    BlackCB = new QCheckBox(QStringLiteral("+"), this);
    InitBlackCB(BlackCB);
    ThreeDCB = new QCheckBox(QStringLiteral("3D"), this);
    bar->addWidget(RefreshBtn);
    bar->addWidget(PrintBtn);
    bar->addWidget(new QLabel(QStringLiteral("За период с:"), this));
    bar->addWidget(FirstEdit);
    bar->addWidget(FirstCalBtn);
    bar->addWidget(new QLabel(QStringLiteral("по:"), this));
    bar->addWidget(LastEdit);
    bar->addWidget(LastCalBtn);
    bar->addWidget(MonthBtn);
    bar->addWidget(CalcBtn);
    bar->addWidget(BlackCB);
    bar->addWidget(ThreeDCB);
    bar->addStretch(1);
    top->addLayout(bar);
    Pages = new QTabWidget(this);
    top->addWidget(Pages, 1);

    const QDate today = QDate::currentDate();
    // Whole weeks around the last 180 days. On a Wednesday, 180 days back is a Friday, which moves
    // to the Sunday 185 days back, and the end moves 3 days on to Saturday: 189 days, or 27 weeks.
    SetPeriod(SlsWeekStart(today.addDays(-180)), SlsWeekEnd(today));

    connect(RefreshBtn, &QPushButton::clicked, this, [this] { Refresh(); });
    connect(PrintBtn, &QPushButton::clicked, this, &TSlsBaseForm::Print);
    connect(CalcBtn, &QPushButton::clicked, this, &TSlsBaseForm::Calc);
    connect(ThreeDCB, &QCheckBox::toggled, this, &TSlsBaseForm::ApplyTheme);
    // Shared by both calendar buttons, which differ in the edit they fill and in the function that
    // moves the picked day to a week's edge. The calendar opens on the date in the edit, or on
    // today if the text is no date. Cancelling changes nothing.
    auto pick = [this](QLineEdit* edit, auto snap) {
        PickDateForm()->SetDate(ParseDateText(edit->text()).isValid() ? ParseDateText(edit->text())
                                                                      : QDate::currentDate());
        if (ShowModal(PickDateForm()) != QDialog::Accepted)
            return;
        // Only a picked date is moved to a Sunday or a Saturday; a typed one is used as it stands,
        // from the next Refresh on.
        edit->setText(snap(PickDateForm()->GetDate()).toString(DateFormat));
        Refresh();
    };
    connect(FirstCalBtn, &QPushButton::clicked, this,
            [this, pick] { pick(FirstEdit, SlsWeekStart); });
    connect(LastCalBtn, &QPushButton::clicked, this, [this, pick] { pick(LastEdit, SlsWeekEnd); });
    connect(MonthBtn, &QPushButton::clicked, this, [this] {
        PickDateForm()->SetDate(Period().First.isValid() ? Period().First : QDate::currentDate());
        if (ShowModal(PickDateForm()) != QDialog::Accepted)
            return;
        // Both ends are replaced before the single Refresh. For a month of 31 days that begins on
        // a Wednesday the period starts 3 days before the 1st and ends on the 1st of the next
        // month, 35 days or 5 weeks.
        const auto [first, last] = SlsMonthPeriod(PickDateForm()->GetDate());
        SetPeriod(first, last);
        Refresh();
    });
}

// Reads the controls afresh on each call, so edits made since the last Refresh are already in the
// result. Text that is no date gives an invalid QDate, which callers can test with isValid.
TSlsPeriod TSlsBaseForm::Period() const
{
    return {ParseDateText(FirstEdit->text()), ParseDateText(LastEdit->text()),
            BlackCB->isChecked()};
}

// Only fills the edits. The caller decides when to load, so a change of both ends costs one
// Refresh.
void TSlsBaseForm::SetPeriod(const QDate& first, const QDate& last)
{
    FirstEdit->setText(first.toString(DateFormat));
    LastEdit->setText(last.toString(DateFormat));
}

// Each chart view of these windows has to be made here: FCharts is the list that ApplyTheme
// colours and CurrentChart searches, and its order of creation decides which of two visible charts
// is found first.
QChartView* TSlsBaseForm::NewChart(QWidget* parent)
{
    auto* view = new QChartView(new QChart, parent);
    view->setRenderHint(QPainter::Antialiasing);
    FCharts << view;
    return view;
}

void TSlsBaseForm::ApplyTheme()
{
    // Qt Charts draws no depth: "3D" switches to the shaded theme.
    for (QChartView* v : FCharts) {
        // The chart is asked for from the view each time, as a Refresh puts a new one there. The
        // theme goes first because changing it overwrites the colours of the series, including
        // those KeepLinesApart has set.
        v->chart()->setTheme(ThreeDCB->isChecked() ? QChart::ChartThemeBlueCerulean
                                                   : QChart::ChartThemeLight);
        KeepLinesApart(v->chart());
    }
}

void TSlsBaseForm::Calc()
{
    // Lives on the stack for the length of the modal run. It works on the same database as this
    // window and starts with the period shown here.
    TCalcSlsForm form(FDb, this);
    const TSlsPeriod p = Period();
    form.SetPeriod(p.First, p.Last);
    // The charts and tables show what the calculation wrote as soon as it ends.
    connect(&form, &TCalcSlsForm::TablesChanged, this, [this] { Refresh(); });
    ShowModal(&form);
}

// Adds a page with sub-pages of charts and returns the views in one flat list, sub-page by
// sub-page, which the Refresh methods index by position. Four sub-pages with two charts each give
// eight views, those of sub-page i at 2i and 2i + 1. Of the entries after the title only their
// number matters; their text is not read.
QList<QChartView*> TSlsBaseForm::AddChartTabs(QTabWidget* pages, const QString& title,
                                              const QList<QStringList>& subPages)
{
    auto* sub = new QTabWidget;
    QList<QChartView*> charts;
    for (const QStringList& page : subPages) {
        auto* w = new QWidget;
        auto* row = new QHBoxLayout(w);
        row->setContentsMargins(2, 2, 2, 2);
        // The first entry names the sub-page; each further one is a chart of it.
        for (int i = 1; i < page.size(); ++i) {
            auto* box = new QVBoxLayout;
            QChartView* chart = NewChart(w);
            auto* print = new QPushButton(QStringLiteral("Печать"), w);
            print->setToolTip(QStringLiteral("Печать диаграммы"));
            // Holding the view is sound here because a Refresh swaps the QChart inside it and
            // leaves the view in place.
            connect(print, &QPushButton::clicked, this, [this, chart] { PrintChartView(chart); });
            box->addWidget(chart, 1);
            box->addWidget(print, 0, Qt::AlignLeft);
            row->addLayout(box, 1);
            charts << chart;
        }
        // value(0) gives an empty title for an empty entry, where indexing would fail.
        sub->addTab(w, page.value(0));
    }
    pages->addTab(sub, title);
    return charts;
}

// A widget counts as visible only when all its parents are shown, so charts on tabs behind the
// current one drop out. Null means the page shows no chart, as on a page with only a grid.
QChartView* TSlsBaseForm::CurrentChart() const
{
    // The chart of the sub-page shown (the first one where a sub-page shows two).
    for (QChartView* chart : FCharts)
        if (chart->isVisible() && Pages->currentWidget()->isAncestorOf(chart))
            return chart;
    return nullptr;
}

// Cancelling the printer dialog prints nothing. Used by the buttons under the charts and by the
// toolbar's Print.
void TSlsBaseForm::PrintChartView(QChartView* chart)
{
    QPrinter printer(QPrinter::HighResolution);
    QPrintDialog dialog(&printer, this);
    if (ShowModal(&dialog) == QDialog::Accepted)
        PrintChart(chart, printer, QPageLayout::Landscape);
}

// A grid that can be printed as a report comes first; with no job the visible chart is printed,
// and with neither the button does nothing.
void TSlsBaseForm::Print()
{
    if (const std::optional<TSlsPrintJob> job = CurrentPrint()) {
        ShowReport(BuildSlsPrint(*job, OurOrgName(), Period(), FPassShown));
        return;
    }
    if (QChartView* chart = CurrentChart())
        PrintChartView(chart);
}

// Tells the program which of its windows is in front: the form's slot on becoming active, the
// inactive code on losing that. Activation is also the moment the grid font style is applied
// again.
void TSlsBaseForm::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() != QEvent::ActivationChange)
        return;
    if (isActiveWindow()) {
        ApplyGridFontStyle(this);
        MainState().ActiveFormCode = FSlot;
    } else {
        MainState().ActiveFormCode = SlsInactiveCode;
    }
}

void TSlsBaseForm::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Only the first showing loads the data. A window hidden and shown again keeps its rows until
    // something calls Refresh.
    if (!FActivated) {
        FActivated = true;
        Refresh();
    }
}

// --- registrars --------------------------------------------------------------------------------

TSlsOpesForm::TSlsOpesForm(QWidget* parent, TDatabase* db)
    : TSlsBaseForm(SlsOpesSlot, QStringLiteral("Статистика по регистраторам"), parent, db)
{
    // CurrentPrint goes by the page's index, so the order in which pages are added here matters: 0
    // is the summary, 1 the pies, 2 the bars and 3 the single registrar.
    setObjectName(QStringLiteral("SlsOpesForm"));
    SvoGrid = new TSlsGrid(this);
    SvoGrid->View->setObjectName(QStringLiteral("SvoOpeGrid"));
    SvoGrid->FitColumn(QStringLiteral("PER_FULL_NAME"));
    Pages->addTab(Page(SvoGrid->View, LegendLabel()), QStringLiteral("Сводка по регистраторам"));
    const QList<QStringList> subPages = {
        {QStringLiteral("Пациенты и приемы "), QString(), QString()},
        {QStringLiteral("Первичные обращения"), QString(), QString()},
        {QStringLiteral("Первичные записи"), QString(), QString()},
        {QStringLiteral("Первичные консультации и лечения"), QString(), QString()}};
    PieCharts = AddChartTabs(Pages, QStringLiteral("Диаграммы"), subPages);
    QList<QStringList> barPages;
    // The bars keep the titles of the pie pages but have one chart on each, because a pair of
    // figures shares it: eight pies, four bar charts.
    for (const QStringList& page : subPages)
        barPages << QStringList{page.front(), QString()};
    BarCharts = AddChartTabs(Pages, QStringLiteral("Тренды"), barPages);

    auto* one = new QWidget;
    auto* l = new QVBoxLayout(one);
    auto* row = new QHBoxLayout;
    row->addWidget(new QLabel(QStringLiteral("По регистратору:")));
    OpeEdit = new QLineEdit;
    OpeEdit->setReadOnly(true);
    row->addWidget(OpeEdit, 1);
    auto* pick = new QPushButton(QStringLiteral("..."));
    pick->setToolTip(QStringLiteral("Справочник врачебного персонала"));
    row->addWidget(pick);
    l->addLayout(row);
    auto* sub = new QTabWidget;
    PatientsChart = NewChart(sub);
    sub->addTab(PatientsChart, QStringLiteral("Регистрация клиентов"));
    VisitsChart = NewChart(sub);
    sub->addTab(VisitsChart, QStringLiteral("Регистрация приемов"));
    TabGrid = new TSlsGrid(sub);
    TabGrid->View->setObjectName(QStringLiteral("TabOpeGrid"));
    TabGrid->FitColumn(WeekNameField);
    sub->addTab(Page(TabGrid->View, LegendLabel()), QStringLiteral("Сводка по неделям"));
    l->addWidget(sub, 1);
    Pages->addTab(one, QStringLiteral("Статистика по регистратору"));

    // The picker opens on the registrar chosen before, and leaving it without a choice keeps him.
    connect(pick, &QPushButton::clicked, this, [this] {
        TPickRequest req;
        req.CurrentNo = double(FOpeNo);
        TPickResult res;
        if (RunPicker(TPickerKind::Doc, req, res))
            ChooseRegistrar(qint64(res.Key), res.Name);
    });
    connect(SvoGrid->View->horizontalHeader(), &QHeaderView::sectionClicked, this, [this](int c) {
        // The order comes from the query and not from the grid, which holds only text, so a click
        // stores the field and loads again. An empty field means the column cannot be sorted by.
        if (const QString f = SlsSortField(SvoGrid->Columns, c); !f.isEmpty()) {
            FSort = f;
            Refresh();
        }
    });
}

// The name must be in the edit before Refresh runs, as the chart titles are put together from the
// edit's text; the printed weekly form takes it from there too.
void TSlsOpesForm::ChooseRegistrar(qint64 key, const QString& name)
{
    FOpeNo = key;
    OpeEdit->setText(name);
    Refresh();
}

// Loads the summary for the first three pages and, for the chosen registrar, his weeks for the
// last. The rows are queried once and shared by the grid, the pies and the bars, so all of them
// show the same figures in the same order.
void TSlsOpesForm::Refresh()
{
    const TSlsPeriod p = Period();
    // Kept for Print, since the box can be switched after the rows were loaded.
    FPassShown = p.Hidden;
    const QList<TSlsRow> rows = SlsOpesSummary(Db(), p, FSort);
    SvoGrid->Show(rows, SlsOpesColumns());
    // The eight figures in pairs: a pie each on "Диаграммы", a pair of bars on "Тренды".
    const QList<TSeriesDef> figures = {
        {QStringLiteral("Регистрация приемов (всех)"), QStringLiteral("SLS_VIS")},
        {QStringLiteral("Регистрация новых клиентов"), QStringLiteral("SLS_PAT")},
        {QStringLiteral("Первичные обращения"), QStringLiteral("SLS_POB")},
        {QStringLiteral("Первичные обращения по рекомендации"), QStringLiteral("SLS_POR")},
        {QStringLiteral("Первичные записи"), QStringLiteral("SLS_PZA")},
        {QStringLiteral("Всего обращений"), QStringLiteral("SLS_TOB")},
        {QStringLiteral("Первичные консультации"), QStringLiteral("SLS_PKO")},
        {QStringLiteral("Первичные лечения"), QStringLiteral("SLS_PLE")}};
    for (int i = 0; i < figures.size(); ++i)
        ShowPie(PieCharts[i], figures[i].Label, rows, figures[i].Field);
    // Chart i takes figures 2i and 2i + 1, so chart 1 shows first contacts beside those by
    // recommendation. Adding a figure to the list means adding its pie and keeping the pairs
    // whole.
    for (int i = 0; i < BarCharts.size(); ++i)
        ShowBars(BarCharts[i],
                 figures[2 * i].Label + QStringLiteral(" / ") + figures[2 * i + 1].Label, rows,
                 {figures[2 * i], figures[2 * i + 1]});
    // With nobody chosen the list is left empty on purpose: SlsWeeks called with both keys zero
    // returns the weeks of the enterprise, which would then stand under a registrar's heading.
    const QList<TSlsRow> weeks = FOpeNo ? SlsWeeks(Db(), p, 0, FOpeNo) : QList<TSlsRow>();
    TabGrid->Show(weeks, SlsOpeWeekColumns());
    // Done ahead of the GetMes lookups for the titles below.
    AddSlsMessages();
    ShowLines(PatientsChart, GetMes(1027) + OpeEdit->text() + GetMes(1028), weeks,
              {{QStringLiteral("Новых клиентов"), QStringLiteral("SLS_PAT")}});
    ShowLines(VisitsChart, GetMes(1025) + OpeEdit->text() + GetMes(1026), weeks,
              {{QStringLiteral("Перв. обращения"), QStringLiteral("SLS_POB")},
               {QStringLiteral("Перв. обращения по рек."), QStringLiteral("SLS_POR")},
               {QStringLiteral("Перв. запись"), QStringLiteral("SLS_PZA")},
               {QStringLiteral("Перв. консультации"), QStringLiteral("SLS_PKO")},
               {QStringLiteral("Перв. лечения"), QStringLiteral("SLS_PLE")},
               {QStringLiteral("Приемов всего"), QStringLiteral("SLS_VIS")}});
    // Has to come last: the charts just made carry the default theme, and the six lines of the
    // visits chart still repeat a colour.
    ApplyTheme();
}

// Page 3 has tabs of its own, so its index alone is not enough: the weekly grid is printed only
// while it is in view. On its chart tabs the empty result lets Print turn to the chart.
std::optional<TSlsPrintJob> TSlsOpesForm::CurrentPrint() const
{
    if (Pages->currentIndex() == 0)
        return TSlsPrintJob{SlsOpesPrintForm(), SvoGrid->Rows, std::nullopt};
    if (Pages->currentIndex() == 3 && TabGrid->View->isVisible())
        return TSlsPrintJob{SlsOpeWeeksPrintForm(OpeEdit->text()), TabGrid->Rows, std::nullopt};
    return std::nullopt;
}

// --- specialists -------------------------------------------------------------------------------

TSlsDocsForm::TSlsDocsForm(QWidget* parent, TDatabase* db)
    : TSlsBaseForm(SlsDocsSlot, QStringLiteral("Статистика по специалистам"), parent, db)
{
    // The order of the pages is what CurrentPrint counts on: 0 is the summary, 1 the rating, 2 the
    // pies, 3 the bars and 4 the single specialist.
    setObjectName(QStringLiteral("SlsDocsForm"));
    auto* svo = new QWidget;
    auto* sl = new QVBoxLayout(svo);
    // The totals stand in a grid of their own, as high as its one row, so they stay in view while
    // the specialists below are scrolled.
    TotGrid = new TSlsGrid(svo, true);
    SvoGrid = new TSlsGrid(svo);
    // The totals row has no scroll bar of its own: it follows the specialists sideways.
    connect(SvoGrid->View->horizontalScrollBar(), &QScrollBar::valueChanged,
            TotGrid->View->horizontalScrollBar(), &QScrollBar::setValue);
    SvoGrid->View->setObjectName(QStringLiteral("SvoDocGrid"));
    // The specialist's name takes the free width, in the totals row above as well, so that the
    // two grids' columns stand one under the other.
    for (TSlsGrid* grid : {TotGrid, SvoGrid})
        grid->FitColumn(QStringLiteral("PER_FULL_NAME"));
    sl->addWidget(TotGrid->View);
    sl->addWidget(SvoGrid->View, 1);
    sl->addWidget(LegendLabel());
    Pages->addTab(svo, QStringLiteral("Сводка по специалистам"));
    RatGrid = new TSlsGrid(this);
    RatGrid->View->setObjectName(QStringLiteral("SvoRatGrid"));
    RatGrid->FitColumn(QStringLiteral("PER_FULL_NAME"));
    Pages->addTab(Page(RatGrid->View), QStringLiteral("Рейтинг"));
    QList<QStringList> subPages;
    for (const char* title :
         {"Доход", "Первичные лечения", "Лечения", "Консультации", "Консультации по рекомендации"})
        subPages << QStringList{QString::fromUtf8(title), QString()};
    // The pies and the bars use the same five titles with one chart each, in the order of the
    // figures in Refresh, so one index serves both lists.
    PieCharts = AddChartTabs(Pages, QStringLiteral("Диаграммы"), subPages);
    BarCharts = AddChartTabs(Pages, QStringLiteral("Тренды"), subPages);

    auto* one = new QWidget;
    auto* l = new QVBoxLayout(one);
    auto* row = new QHBoxLayout;
    row->addWidget(new QLabel(QStringLiteral("Специалист:")));
    DocEdit = new QLineEdit;
    DocEdit->setReadOnly(true);
    row->addWidget(DocEdit, 1);
    auto* pick = new QPushButton(QStringLiteral("..."));
    pick->setToolTip(QStringLiteral("Справочник врачебного персонала"));
    row->addWidget(pick);
    l->addLayout(row);
    auto* sub = new QTabWidget;
    VisitsChart = NewChart(sub);
    sub->addTab(VisitsChart, QStringLiteral("Приемы"));
    RatingChart = NewChart(sub);
    sub->addTab(RatingChart, QStringLiteral("Рейтинг"));
    TabGrid = new TSlsGrid(sub);
    TabGrid->View->setObjectName(QStringLiteral("TabDocGrid"));
    TabGrid->FitColumn(WeekNameField);
    sub->addTab(TabGrid->View, QStringLiteral("Сводка по неделям"));
    IncomeChart = NewChart(sub);
    sub->addTab(IncomeChart, QStringLiteral("Доход"));
    l->addWidget(sub, 1);
    Pages->addTab(one, QStringLiteral("Статистика по специалисту"));

    connect(pick, &QPushButton::clicked, this, [this] {
        TPickRequest req;
        req.CurrentNo = double(FDocNo);
        TPickResult res;
        if (RunPicker(TPickerKind::Doc, req, res))
            ChooseSpecialist(qint64(res.Key), res.Name);
    });
    // The three grids share one sort order, so a click on a title of any of them also reorders the
    // others. The grid goes along with the column number, since the rating grid has other columns
    // under the same numbers.
    for (TSlsGrid* g : {TotGrid, SvoGrid, RatGrid})
        connect(g->View->horizontalHeader(), &QHeaderView::sectionClicked, this,
                [this, g](int c) { SortBy(g, c); });
}

void TSlsDocsForm::SortBy(const TSlsGrid* grid, int column)
{
    const QString f = SlsSortField(grid->Columns, column);
    // An empty field marks a column without an order of its own; the click then leaves the current
    // order and spares the queries.
    if (f.isEmpty())
        return;
    FSort = f;
    Refresh();
}

// The name is kept apart from the edit for the chart titles and the printed form, and both are set
// before Refresh uses them.
void TSlsDocsForm::ChooseSpecialist(qint64 key, const QString& name)
{
    FDocNo = key;
    FDocName = name;
    DocEdit->setText(name);
    Refresh();
}

void TSlsDocsForm::Refresh()
{
    const TSlsPeriod p = Period();
    FPassShown = p.Hidden;
    // The totals are loaded before the grids are filled because the rating grid builds its columns
    // from them. They are also kept in FTotals for the printed summary.
    const TSlsRow totals = SlsDocsTotals(Db(), p);
    FTotals = totals;
    // A list of one row with the same columns as the specialists' grid, which keeps the two grids
    // in line.
    TotGrid->Show({totals}, SlsDocsColumns());
    const QList<TSlsRow> rows = SlsDocsSummary(Db(), p, FSort);
    SvoGrid->Show(rows, SlsDocsColumns());
    RatGrid->Show(rows, SlsRatingColumns(totals));
    const QList<TSeriesDef> figures = {
        {QStringLiteral("Доход по врачам (начислено)"), QStringLiteral("SLS_KRE_RUB")},
        {QStringLiteral("Первичные лечения"), QStringLiteral("SLS_PLE")},
        {QStringLiteral("Лечения всего"), QStringLiteral("SLS_TLE")},
        {QStringLiteral("Первичные консультации"), QStringLiteral("SLS_PKO")},
        {QStringLiteral("Консультации по рекомендации"), QStringLiteral("SLS_PKR")}};
    // Each figure gets a pie and a bar chart. Only the first is money and has the fractional axis;
    // the other four are counts and go up in whole steps.
    for (int i = 0; i < figures.size(); ++i) {
        ShowPie(PieCharts[i], figures[i].Label, rows, figures[i].Field);
        ShowBars(BarCharts[i], figures[i].Label, rows, {figures[i]});
    }
    // With nobody chosen the weekly page shows the enterprise's weeks.
    const QList<TSlsRow> weeks = SlsWeeks(Db(), p, FDocNo, 0);
    TabGrid->Show(weeks, SlsDocWeekColumns());
    // Titled by messages 1018 and 1019 until a specialist is chosen; the visits chart then
    // names him after its own words, and the rating chart keeps its title as it was made.
    AddSlsMessages();
    ShowLines(VisitsChart,
              (FDocNo == 0 ? GetMes(1018) : QStringLiteral("Работа специалиста: ")) + FDocName,
              weeks,
              {{QStringLiteral("Перв. консультации"), QStringLiteral("SLS_PKO")},
               {QStringLiteral("Перв. консульт. по рек."), QStringLiteral("SLS_PKR")},
               {QStringLiteral("Перв. лечения"), QStringLiteral("SLS_PLE")},
               {QStringLiteral("Лечений всего"), QStringLiteral("SLS_TLE")}});
    // All four lines are ratings, so they share the axis for sums, scaled to the largest of them
    // whichever currency it is in.
    ShowLines(RatingChart, GetMes(1019), weeks,
              {{QStringLiteral("Рейтинг, руб."), QStringLiteral("SLS_RAT_RUBW")},
               {QStringLiteral("Рейтинг, $"), QStringLiteral("SLS_RAT_USDW")},
               {QStringLiteral("Рейтинг', руб."), QStringLiteral("SLS_RAT_RUBB")},
               {QStringLiteral("Рейтинг', $"), QStringLiteral("SLS_RAT_USDB")}});
    ShowLines(IncomeChart, QStringLiteral("Доход специалиста: ") + FDocName, weeks,
              {{QStringLiteral("Доход (начислено), руб."), QStringLiteral("SLS_KRE_RUB")},
               {QStringLiteral("Доход (оплачено), руб."), QStringLiteral("SLS_DEB_RUB")},
               {QStringLiteral("Доход (начислено), USD"), QStringLiteral("SLS_KRE_USD")},
               {QStringLiteral("Доход (оплачено), USD"), QStringLiteral("SLS_DEB_USD")}});
    // Comes after the last Show call, as each of these put in a new chart that does not yet follow
    // the 3D box.
    ApplyTheme();
}

std::optional<TSlsPrintJob> TSlsDocsForm::CurrentPrint() const
{
    // The summary and the rating page print the same form: the specialists' rows in their current
    // order, with the totals.
    if (Pages->currentIndex() <= 1)
        return TSlsPrintJob{SlsDocsPrintForm(FTotals), SvoGrid->Rows, FTotals};
    if (Pages->currentIndex() == 4 && TabGrid->View->isVisible())
        return TSlsPrintJob{SlsDocWeeksPrintForm(FDocName), TabGrid->Rows, std::nullopt};
    return std::nullopt;
}

// --- enterprise --------------------------------------------------------------------------------

TSlsTotForm::TSlsTotForm(QWidget* parent, TDatabase* db)
    : TSlsBaseForm(SlsTotSlot, QStringLiteral("Статистика по предприятию"), parent, db)
{
    // The order of the pages is free here, since no index is tested: printing finds the visible
    // chart by itself.
    setObjectName(QStringLiteral("SlsTotForm"));
    MarksChart = NewChart(this);
    Pages->addTab(Page(MarksChart), QStringLiteral("Общая статистика"));
    VisitsChart = NewChart(this);
    Pages->addTab(Page(VisitsChart), QStringLiteral("Приемы"));
    PatientsChart = NewChart(this);
    Pages->addTab(Page(PatientsChart), QStringLiteral("Клиенты"));
    const QList<QChartView*> income =
        AddChartTabs(Pages, QStringLiteral("Доход"),
                     {{QStringLiteral("Рубли"), QString()}, {QStringLiteral("USD"), QString()}});
    // The views come back in the order of the sub-pages given above, roubles first and USD second.
    IncomeChart = income[0];
    IncomeUsdChart = income[1];
    VisitGrid = new TSlsGrid(this);
    VisitGrid->View->setObjectName(QStringLiteral("TabVisGrid"));
    VisitGrid->FitColumn(WeekNameField);
    Pages->addTab(Page(VisitGrid->View, LegendLabel()), QStringLiteral("Сводка по приемам"));
    IncomeGrid = new TSlsGrid(this);
    IncomeGrid->View->setObjectName(QStringLiteral("TabIncGrid"));
    IncomeGrid->FitColumn(WeekNameField);
    Pages->addTab(Page(IncomeGrid->View), QStringLiteral("Сводка по доходу"));
}

// A single query for the weeks of the enterprise, asked for by two zero keys, feeds the five
// charts and both grids, so they cannot disagree with one another.
void TSlsTotForm::Refresh()
{
    const TSlsPeriod p = Period();
    FPassShown = p.Hidden;
    const QList<TSlsRow> weeks = SlsWeeks(Db(), p, 0, 0);
    ShowLines(MarksChart, QStringLiteral("Общая статистика"), weeks,
              {{QStringLiteral("Перв. обращения"), QStringLiteral("SLS_POB")},
               {QStringLiteral("Перв. запись"), QStringLiteral("SLS_PZA")},
               {QStringLiteral("Перв. консультации"), QStringLiteral("SLS_PKO")},
               {QStringLiteral("Перв. консульт. по рек."), QStringLiteral("SLS_PKR")},
               {QStringLiteral("Перв. лечения"), QStringLiteral("SLS_PLE")},
               {QStringLiteral("Лечений всего"), QStringLiteral("SLS_TLE")}});
    ShowLines(VisitsChart, QStringLiteral("Приемы всего"), weeks,
              {{QStringLiteral("Приемы всего"), QStringLiteral("SLS_VIS")}});
    ShowLines(PatientsChart, QStringLiteral("Вновь зарегистрированные клиенты всего"), weeks,
              {{QStringLiteral("Новые клиенты"), QStringLiteral("SLS_PAT")}});
    ShowLines(IncomeChart, QStringLiteral("Доход по клинике, руб"), weeks,
              {{QStringLiteral("Начислено"), QStringLiteral("SLS_KRE_RUB")},
               {QStringLiteral("Оплачено"), QStringLiteral("SLS_DEB_RUB")}});
    ShowLines(IncomeUsdChart, QStringLiteral("Доход по клинике, USD"), weeks,
              {{QStringLiteral("Начислено"), QStringLiteral("SLS_KRE_USD")},
               {QStringLiteral("Оплачено"), QStringLiteral("SLS_DEB_USD")}});
    VisitGrid->Show(weeks, SlsTotVisitColumns());
    IncomeGrid->Show(weeks, SlsTotIncomeColumns());
    ApplyTheme();
}

std::optional<TSlsPrintJob> TSlsTotForm::CurrentPrint() const
{
    return std::nullopt; // its charts print; the two grid pages print nothing
}

// Ties each slot to a function that builds its window, so nothing is created or loaded until the
// window is asked for. The slot is the same number the form passes to its base class and reports
// as the active form's code, so the two have to be changed together.
void RegisterStatisticsWindows()
{
    RegisterWindowFactory(SlsOpesSlot, [](QWidget* owner) { return new TSlsOpesForm(owner); });
    RegisterWindowFactory(SlsDocsSlot, [](QWidget* owner) { return new TSlsDocsForm(owner); });
    RegisterWindowFactory(SlsTotSlot, [](QWidget* owner) { return new TSlsTotForm(owner); });
    RegisterAdvsWindow();
}
