/*
 * Shows statistics of room stays in one window: a detailed list with counters, day totals by
 * person and by room, and daily figures as charts and grids. Filters() reads the controls into one
 * set of conditions, InitRefreshAll reopens the queries with it, and the models on those queries
 * feed the grids. The charts are redrawn from the two daily queries, and the printed list is built
 * from the list's model and the last counters. FRefreshing holds back refreshes while both dates
 * are being set, so one user action does not run the queries twice.
 */
#include "scheduling/accommodation/VhssForm.h"

#include "core/db/Database.h"
#include "core/db/Query.h"
#include "core/db/QueryModel.h"
#include "core/db/SchemaHooks.h"
#include "core/db/SharedQueries.h"
#include "core/lib/BaseLib.h"
#include "core/lib/BaseLibEdit.h"
#include "core/lib/LibPickers.h"
#include "core/lib/Localization.h"
#include "core/report/Report.h"
#include "core/shell/DivSel.h"
#include "core/shell/FormsRegistry.h"
#include "core/shell/MainState.h"
#include "core/shell/ModuleNames.h"
#include "core/shell/RecordOpeners.h"
#include "core/shell/UserRights.h"
#include "core/ui/BaseLibWindows.h"
#include "core/ui/DecimalsDelegate.h"
#include "core/ui/Dialogs.h"
#include "core/ui/GridColumns.h"
#include "core/ui/GridCommands.h"
#include "core/ui/LibWidgets.h"
#include "core/ui/ListExport.h"
#include "core/ui/ModalRunner.h"
#include "scheduling/VisData.h"
#include "scheduling/VisEditors.h"
#include "scheduling/VisForm.h"
#include "scheduling/VisWidgets.h"
#include "scheduling/register/VissPrint.h"

#include <QBarCategoryAxis>
#include <QBarSeries>
#include <QBarSet>
#include <QButtonGroup>
#include <QChart>
#include <QChartView>
#include <QCheckBox>
#include <QDateEdit>
#include <QEvent>
#include <QFile>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QLineSeries>
#include <QMenu>
#include <QPainter>
#include <QPointer>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QRadioButton>
#include <QSplitter>
#include <QTabWidget>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>
#include <QValueAxis>

#include <cmath>

namespace {

QString U(const char* text)
{
    return QString::fromUtf8(text);
}

// The window last constructed. QPointer turns null by itself when the widget is destroyed, so
// VhssFormInstance returns null before the first opening and after the window is gone.
QPointer<TVhssForm> Instance;

// Filters() sets WithHidden only when the user has this right and the "+" box is ticked.
constexpr int HiddenMethodRight = 100000;

const char* const ListTitle = "ДЕТАЛЬНЫЙ ОТЧЕТ О ЗАСЕЛЕНИИ";

// The array order is also the order in which InitRefreshVih arranges the list's columns, and the
// first names have to match fields of the list query. The second strings become the column titles.
const std::pair<const char*, const char*> VihColumns[] = {{"VIS_NO", "ID"},
                                                          {"CAB_CODE", "Номер"},
                                                          {"VIS_PAT_NAME", "Состояние"},
                                                          {"PER_FULL_NAME", "Персона"},
                                                          {"PER_ADDRESS1", "Адрес"},
                                                          {"VIS_DATE_FS", "Прож c:"},
                                                          {"VIS_DATE_FF", "Прож по:"},
                                                          {"DELTADAY", "Дней"},
                                                          {"VIS_DATE_PS", "Бронь с:"},
                                                          {"VIS_DATE_PF", "Бронь по:"},
                                                          {"VIS_DATE_RS", "Заявка с:"},
                                                          {"VIS_DATE_RF", "Заявка по:"},
                                                          {"PER_FULL_NAME_1", "Администратор"}};

QStringList FieldsOf(const std::pair<const char*, const char*>* columns, size_t count)
{
    QStringList out;
    for (size_t i = 0; i < count; ++i)
        out << QLatin1String(columns[i].first);
    return out;
}

QTableView* Grid(QWidget* parent, const char* name)
{
    auto* g = new QTableView(parent);
    g->setObjectName(QLatin1String(name));
    g->setSelectionBehavior(QAbstractItemView::SelectRows);
    g->setSelectionMode(QAbstractItemView::SingleSelection);
    g->setEditTriggers(QAbstractItemView::NoEditTriggers);
    g->verticalHeader()->setDefaultSectionSize(20);
    return g;
}

QPushButton* Button(QWidget* parent, const char* name, const QString& text,
                    const QString& hint = QString())
{
    QPushButton* b = VisButton(parent, name, text, hint);
    b->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    return b;
}

// The stepped line of the average stay: each day a level from its left edge to its right one.
QLineSeries* StayLengthLine(const std::vector<TDayFigure>& days,
                            const std::vector<TDayFigure>& residents)
{
    auto* line = new QLineSeries;
    line->setName(U("Среднее пребывание, дней"));
    line->setColor(QColor(240, 0, 0));
    for (size_t i = 0; i < days.size(); ++i) {
        // A day with no entry among the residents gets a level of 0, so the line drops to the axis
        // instead of skipping the day.
        double length = 0;
        for (const TDayFigure& r : residents)
            if (r.Day == days[i].Day)
                length = r.StayLength;
        // Two points per day make the step. The day with index 2 runs flat from 1.5 to 2.5,
        // exactly the width of its bar's category, and the next day starts at that same 2.5.
        line->append(double(i) - 0.5, length);
        line->append(double(i) + 0.5, length);
    }
    return line;
}

// Rebuilds the chart from nothing on each call. The bar set must be a new one each time, since the
// series takes ownership of it and the chart owns the series, which removeAllSeries deletes at the
// next call. The days give the categories and bars; the residents give only the line and the
// height of the right axis.
void FillChart(QChart* chart, QBarSet* bars, const std::vector<TDayFigure>& days,
               const std::vector<TDayFigure>& residents)
{
    chart->removeAllSeries();
    for (QAbstractAxis* a : chart->axes())
        chart->removeAxis(a);
    QStringList labels;
    // The length maximum starts at 1, so the right axis keeps a real range when there are no
    // residents or all their lengths are 0.
    double top = 0, lengthTop = 1;
    for (const TDayFigure& d : days) {
        *bars << d.Count;
        labels << d.Day.toString(QStringLiteral("dd.MM.yy"));
        top = std::max(top, d.Count);
    }
    for (const TDayFigure& r : residents)
        lengthTop = std::max(lengthTop, r.StayLength);
    auto* series = new QBarSeries;
    series->append(bars);
    chart->addSeries(series);
    QLineSeries* line = StayLengthLine(days, residents);
    chart->addSeries(line);
    auto* dates = new QBarCategoryAxis;
    dates->setObjectName(QStringLiteral("DateAxis"));
    dates->append(labels);
    dates->setLabelsAngle(-90);
    QFont small = dates->labelsFont();
    small.setPointSizeF(6.5);
    dates->setLabelsFont(small);
    dates->setTruncateLabels(false);
    chart->addAxis(dates, Qt::AlignBottom);
    series->attachAxis(dates);
    // The line has numeric x values and cannot use the category axis, so it gets a hidden value
    // axis that covers the same span. Three days give -0.5 to 2.5, which puts each step over its
    // bar. With no days the upper limit is held at 0.5, so the range does not collapse to a point.
    auto* lineX = new QValueAxis;
    lineX->setRange(-0.5, std::max<double>(double(days.size()) - 0.5, 0.5));
    lineX->setVisible(false);
    chart->addAxis(lineX, Qt::AlignBottom);
    line->attachAxis(lineX);
    // Counts climb in whole steps (1, 2 or 5 times a power of ten, at most ten of them) to the
    // first step above the largest; the days of the right axis share the same grid lines.
    const TCountScale scale = CountScale(top);
    // One tick more than there are steps, because zero has a tick as well. A top of 20 with a step
    // of 5 gives 5 ticks: 0, 5, 10, 15 and 20.
    const int ticks = int(scale.Top / scale.Step) + 1;
    auto* left = new QValueAxis;
    left->setObjectName(QStringLiteral("CountAxis"));
    left->setRange(0, double(scale.Top));
    left->setTickCount(ticks);
    left->setLabelFormat(QStringLiteral("%d"));
    chart->addAxis(left, Qt::AlignLeft);
    series->attachAxis(left);
    auto* right = new QValueAxis;
    right->setObjectName(QStringLiteral("LengthAxis"));
    // A tenth of headroom keeps the highest level of the line below the upper edge. A longest stay
    // of 10 days gives an axis up to 11, cut into the same number of parts as the count axis.
    right->setRange(0, lengthTop * 1.1);
    right->setTickCount(ticks);
    chart->addAxis(right, Qt::AlignRight);
    line->attachAxis(right);
    chart->legend()->setAlignment(Qt::AlignTop);
    chart->setMargins(QMargins(2, 2, 2, 2));
}

// Copies a daily query into plain figures for the charts. A query that is not open gives an empty
// list, and a null lengthField gives a stay length of 0 for each day.
std::vector<TDayFigure> FiguresOf(TQuery& q, const char* countField, const char* lengthField)
{
    std::vector<TDayFigure> out;
    if (!q.Active())
        return out;
    // The loop below moves the query's own cursor, and the grids' models work on the same query.
    // The row is therefore noted first and reached again afterwards by stepping from the first
    // record; a negative row means there is nothing to restore.
    const int row = q.CurrentRow();
    for (q.First(); !q.Eof(); q.Next())
        out.push_back({q.FieldByName(QStringLiteral("DAT_DATE")).AsDate(),
                       q.FieldByName(QLatin1String(countField)).AsFloat(),
                       lengthField ? q.FieldByName(QLatin1String(lengthField)).AsFloat() : 0});
    if (row >= 0) {
        q.First();
        for (int i = 0; i < row && !q.Eof(); ++i)
            q.Next();
    }
    return out;
}

} // namespace

void FillResidentsChart(QChart* chart, const std::vector<TDayFigure>& residents)
{
    auto* bars = new QBarSet(U("Количество проживающих"));
    bars->setColor(QColor(0, 128, 0));
    // The same figures serve twice, as the day counts for the bars and as the stay lengths for the
    // line.
    FillChart(chart, bars, residents, residents);
}

void FillRoomsChart(QChart* chart, const std::vector<TDayFigure>& rooms,
                    const std::vector<TDayFigure>& residents)
{
    auto* bars = new QBarSet(U("Количество помещений"));
    // The gradient runs from 0 to 1 in object coordinates, so it stretches across the shape being
    // filled and not across the whole chart.
    QLinearGradient gradient(0, 0, 1, 0);
    gradient.setCoordinateMode(QGradient::ObjectMode);
    gradient.setColorAt(0, QColor(0, 91, 136).lighter(150));
    gradient.setColorAt(1, QColor(0, 91, 136));
    bars->setBrush(gradient);
    bars->setColor(QColor(0, 91, 136));
    bars->setBrush(gradient);
    // The room days decide which days are shown. A resident figure for a day missing here is not
    // drawn, though its length still counts for the height of the right axis.
    FillChart(chart, bars, rooms, residents);
}

void PrintStayCharts(QChartView* residents, QChartView* rooms, QPrinter& printer)
{
    // The orientation has to be set before the painter begins, because the page size read below
    // depends on it. If the painter cannot start on the printer, the function returns without
    // printing.
    printer.setPageOrientation(QPageLayout::Landscape);
    QPainter painter;
    if (!painter.begin(&printer))
        return;
    const QRect page = printer.pageLayout().paintRectPixels(printer.resolution());
    const int w = page.width();
    const int h = page.height();
    // Each chart gets half of the page height, with 10 pixels left free above and to the left. On
    // a page 4000 pixels high the first runs from 10 to 1999 and the second from 2010 to 3999.
    residents->render(&painter, QRectF(QPointF(10, 10), QPointF(w - 1, h / 2 - 1)));
    rooms->render(&painter, QRectF(QPointF(10, h / 2 + 10), QPointF(w - 1, h - 1)));
    painter.end();
}

// --- the window ---------------------------------------------------------------------------------

TVhssForm* VhssFormInstance()
{
    return Instance.data();
}

// Builds the window from top to bottom and then runs the first refresh. The queries come before
// the models that hold pointers to them, and the start values of the controls are set before their
// signals are connected, so setting them starts no refresh. The own-division rule and the first
// refresh come last because they need all of it in place.
TVhssForm::TVhssForm(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("VhssForm"));
    setWindowTitle(U("Статистика по заселению"));
    EnsureVissDM();
    // The calendar is extended up to its horizon before the daily queries run. Both hooks and the
    // database are tested first, since the window can be built without them.
    if (SchemaHooks().EnsureCalendar && SchemaHooks().CalendarHorizon && MainDatabase())
        SchemaHooks().EnsureCalendar(*MainDatabase(),
                                     SchemaHooks().CalendarHorizon(QDate::currentDate()));
    for (auto* q : {&FSvp, &FSvn, &FVih, &FVip, &FVin, &FCount})
        *q = std::make_unique<TQuery>(MainDatabase());
    FVih->SetUniqueKey({QStringLiteral("VIS_NO")}); // a stay a row: its order is made total by it
    // The division and room saved in the user's options are only remembered here. They start to
    // filter when their box is ticked, and a value of 0 filters nothing even then.
    FDivNo = UserOption("OPT_DIV_NO").toDouble();
    FCabNo = UserOption("OPT_CAB_NO").toDouble();

    auto* root = new QVBoxLayout(this);
    TitleP = new QLabel(this);
    TitleP->setObjectName(QStringLiteral("TitleP"));
    QFont titleFont = TitleP->font();
    titleFont.setBold(true);
    TitleP->setFont(titleFont);
    root->addWidget(TitleP);
    auto* top = new QHBoxLayout;
    root->addLayout(top);
    const QDate today = VisNow().date();
    PeriodCB = new QCheckBox(U("За период с:"), this);
    PeriodCB->setObjectName(QStringLiteral("PeriodCB"));
    PeriodCB->setChecked(true);
    // The period starts 91 days back and ends tomorrow. On 1 June that is 2 March to 2 June.
    DateSE = new QDateEdit(today.addDays(-91), this);
    DateSE->setObjectName(QStringLiteral("DateSE"));
    DateFE = new QDateEdit(today.addDays(1), this);
    DateFE->setObjectName(QStringLiteral("DateFE"));
    for (QDateEdit* e : {DateSE, DateFE})
        e->setDisplayFormat(QStringLiteral("dd.MM.yyyy"));
    DateSEBtn = Button(this, "DateSEBtn", QStringLiteral("..."), U("Календарь"));
    DateFEBtn = Button(this, "DateFEBtn", QStringLiteral("..."), U("Календарь"));
    DayLeftBtn = Button(this, "DayLeftBtn", QStringLiteral("<"), U("Листать на день назад"));
    DateBtn = Button(this, "DateBtn", U("&День"), U("Выбор даты"));
    DayRightBtn = Button(this, "DayRightBtn", QStringLiteral(">"), U("Листать на день вперед"));
    RefreshBtn = Button(this, "RefreshBtn", U("&Обновить"), U("Обновить результаты поиска"));
    ExtVihBtn = Button(this, "ExtVihBtn", U("&Экспорт"), U("Экспорт в текст"));
    top->addWidget(PeriodCB);
    top->addWidget(DateSE);
    top->addWidget(DateSEBtn);
    top->addWidget(new QLabel(U("по:"), this));
    for (QWidget* w : std::initializer_list<QWidget*>{DateFE, DateFEBtn, DayLeftBtn, DateBtn,
                                                      DayRightBtn, RefreshBtn, ExtVihBtn})
        top->addWidget(w);
    for (QPushButton* b : {DateSEBtn, DateFEBtn, DayLeftBtn, DayRightBtn})
        b->setMaximumWidth(30);
    top->addStretch();

    auto* filters = new QHBoxLayout;
    root->addLayout(filters);
    StateRG = new QButtonGroup(this);
    const char* const states[] = {"Все",        "Заявки",     "Бронь",
                                  "Проживание", "Выписанные", "Проживание и выписанные",
                                  "Ремонт",     "Недоступные"};
    // The button ids 0 to 7 are cast to TVhssState in Filters(), so the captions above must stay
    // in the order of that enumeration.
    for (int i = 0; i < 8; ++i) {
        auto* rb = new QRadioButton(U(states[i]), this);
        rb->setObjectName(QStringLiteral("State%1RB").arg(i));
        StateRG->addButton(rb, i);
        filters->addWidget(rb);
    }
    StateRG->button(0)->setChecked(true);
    filters->addStretch();
    auto* places = new QHBoxLayout;
    root->addLayout(places);
    DivCB = new QCheckBox(U("Отделение:"), this);
    DivCB->setObjectName(QStringLiteral("DivCB"));
    DivE = VisReadOnlyEdit(this, "DivE");
    if (FDivNo != 0)
        DivE->setText(SelectStr(QStringLiteral("select DIV_NAME from DIVISIONS where DIV_NO = :No"),
                                {{QStringLiteral("No"), FDivNo}}));
    DivSelBtn = Button(this, "DivSelBtn", QStringLiteral("..."), U("Выбор отделения"));
    CabCB = new QCheckBox(U("Помещение:"), this);
    CabCB->setObjectName(QStringLiteral("CabCB"));
    CabE = VisReadOnlyEdit(this, "CabE");
    CabE->setText(VisRoomCode(FCabNo));
    CanSelBtn = Button(this, "CanSelBtn", QStringLiteral("..."), U("Выбор помещения"));
    BlackCB = new QCheckBox(QStringLiteral("+"), this);
    BlackCB->setObjectName(QStringLiteral("BlackCB"));
    InitBlackCB(BlackCB);
    for (QWidget* w :
         std::initializer_list<QWidget*>{DivCB, DivE, DivSelBtn, CabCB, CabE, CanSelBtn, BlackCB})
        places->addWidget(w);
    DivSelBtn->setMaximumWidth(30);
    CanSelBtn->setMaximumWidth(30);
    places->addStretch();

    VhssPC = new QTabWidget(this);
    VhssPC->setObjectName(QStringLiteral("VhssPC"));
    root->addWidget(VhssPC, 1);

    // "Сводки".
    auto* summaries = new QWidget(VhssPC);
    auto* sl = new QHBoxLayout(summaries);
    // Builds one summary column. The title, grid and button arrive as references to the members'
    // pointers, so the call fills the members themselves; they have no widget before it.
    const auto summary = [&](QLabel*& title, const QString& text, QTableView*& grid,
                             const char* gridName, QPushButton*& button, const char* buttonName,
                             const QString& caption) {
        auto* box = new QVBoxLayout;
        title = new QLabel(text, summaries);
        box->addWidget(title);
        grid = Grid(summaries, gridName);
        box->addWidget(grid, 1);
        button = Button(summaries, buttonName, caption);
        box->addWidget(button, 0, Qt::AlignLeft);
        sl->addLayout(box);
    };
    summary(VipTitle, U("Сводка по персонам"), VipGrid, "VipGrid", UpdatePatVihBtn,
            "UpdatePatVihBtn", U("Открыть карту клиента"));
    summary(VinTitle, U("Сводка по помещениям"), VinGrid, "VinGrid", UpdCabVihBtn, "UpdCabVihBtn",
            U("Открыть карту номера"));
    VhssPC->addTab(summaries, U("Сводки"));

    // "Список заселения".
    auto* list = new QWidget(VhssPC);
    auto* ll = new QVBoxLayout(list);
    ll->addWidget(new QLabel(U("Детальный список заселения"), list));
    VihGrid = Grid(list, "VihGrid");
    ll->addWidget(VihGrid, 1);
    CountersL = new QLabel(list);
    CountersL->setObjectName(QStringLiteral("CountersL"));
    ll->addWidget(CountersL);
    auto* lb = new QHBoxLayout;
    UpdatePatBtn2 = Button(list, "UpdatePatBtn2", U("Карта клиента"));
    UpdCabBtn2 = Button(list, "UpdCabBtn2", U("Карта помещения"));
    UpdVihBtn = Button(list, "UpdVihBtn", U("Открыть"));
    PrintBtn = Button(list, "PrintBtn", U("Печать"));
    for (QPushButton* b : {UpdatePatBtn2, UpdCabBtn2, UpdVihBtn, PrintBtn})
        lb->addWidget(b);
    lb->addStretch();
    ll->addLayout(lb);
    VhssPC->addTab(list, U("Список заселения"));
    // The list measures its values only in sight: it is sized again once its page is laid out.
    connect(VhssPC, &QTabWidget::currentChanged, this, [this, list] {
        if (VhssPC->currentWidget() == list)
            QTimer::singleShot(0, this, [this] { SizeVihColumns(); });
    });

    // "По дням": the charts with their grids, and the day summaries.
    DaysPC = new QTabWidget(VhssPC);
    DaysPC->setObjectName(QStringLiteral("DaysPC"));
    auto* trends = new QWidget(DaysPC);
    auto* tl = new QVBoxLayout(trends);
    const auto chartRow = [&](const QString& caption, QChartView*& view, const char* viewName,
                              QTableView*& grid, const char* gridName, QPushButton*& print,
                              const char* printName) {
        auto* row = new QHBoxLayout;
        auto* left = new QVBoxLayout;
        auto* head = new QHBoxLayout;
        head->addWidget(new QLabel(caption, trends));
        print = Button(trends, printName, U("Печать отчета"));
        head->addWidget(print);
        head->addStretch();
        left->addLayout(head);
        view = new QChartView(new QChart, trends);
        view->setObjectName(QLatin1String(viewName));
        view->setRenderHint(QPainter::Antialiasing);
        // Without this policy the view would not emit customContextMenuRequested, and the print
        // menu connected further down would not appear.
        view->setContextMenuPolicy(Qt::CustomContextMenu);
        left->addWidget(view, 1);
        row->addLayout(left, 1);
        grid = Grid(trends, gridName);
        grid->setMaximumWidth(290);
        grid->horizontalHeader()->setDefaultSectionSize(80);
        row->addWidget(grid);
        tl->addLayout(row, 1);
    };
    chartRow(U("Количество проживающих"), SvpChart, "SvpChart", SvpGrid, "SvpGrid", PrintSvdBtn,
             "PrintSvdBtn");
    chartRow(U("Количество помещений"), SvnChart, "SvnChart", SvnGrid, "SvnGrid", PrintSvnBtn,
             "PrintSvnBtn");
    DaysPC->addTab(trends, U("Тренды по дням"));
    auto* dayGrids = new QWidget(DaysPC);
    auto* dl = new QHBoxLayout(dayGrids);
    SvnDayGrid = Grid(dayGrids, "SvnDayGrid");
    SvpDayGrid = Grid(dayGrids, "SvpDayGrid");
    dl->addWidget(SvnDayGrid);
    dl->addWidget(SvpDayGrid);
    DaysPC->addTab(dayGrids, U("Сводка по дням"));
    VhssPC->addTab(DaysPC, U("По дням"));
    // "По неделям" ... "По годам" hold nothing: they are not shown.

    FVihModel = new TQueryModel(FVih.get(), this);
    FVipModel = new TQueryModel(FVip.get(), this);
    FVinModel = new TQueryModel(FVin.get(), this);
    FSvpModel = new TQueryModel(FSvp.get(), this);
    FSvnModel = new TQueryModel(FSvn.get(), this);
    for (const auto& [field, title] : VihColumns)
        FVihModel->SetColumnTitle(QLatin1String(field), U(title));
    const std::pair<TQueryModel*, std::vector<std::pair<const char*, const char*>>> titles[] = {
        {FVipModel, {{"PER_FULL_NAME", "Персона"}, {"SUMDAYS", "Всего дней"}, {"PER_NO", "PIN"}}},
        {FVinModel,
         {{"CAB_CODE", "Помещение"},
          {"CAB_NAME", "Наименование"},
          {"SUMDAYS", "Всего дней"},
          {"CAB_NO", "ID"}}},
        {FSvpModel, {{"DAT_DATE", "Дата"}, {"SUMVIS", "К-во"}, {"STAYLENGTH", "Ср.пр"}}},
        {FSvnModel, {{"DAT_DATE", "Дата"}, {"ROOMS", "К-во"}}}};
    for (const auto& [model, list_] : titles)
        for (const auto& [field, title] : list_)
            model->SetColumnTitle(QLatin1String(field), U(title));
    VihGrid->setModel(FVihModel);
    FVihModel->AttachView(VihGrid);
    VipGrid->setModel(FVipModel);
    FVipModel->AttachView(VipGrid);
    VinGrid->setModel(FVinModel);
    FVinModel->AttachView(VinGrid);
    // The address, the person's and the room's names take what their lists' other columns leave.
    KeepColumnFitted(VihGrid, QStringLiteral("PER_ADDRESS1"), -1, 170);
    KeepColumnFitted(VipGrid, QStringLiteral("PER_FULL_NAME"), 2);
    KeepColumnFitted(VinGrid, QStringLiteral("CAB_NAME"), 3, 260);
    SvpGrid->setModel(FSvpModel);
    SvnGrid->setModel(FSvnModel);
    // The day summaries: the same queries under their own titles.
    auto* svnDay = new TQueryModel(FSvn.get(), this);
    svnDay->SetColumnTitle(QStringLiteral("DAT_DATE"), U("Дата"));
    svnDay->SetColumnTitle(QStringLiteral("ROOMS"), U("Занято помещений"));
    auto* svpDay = new TQueryModel(FSvp.get(), this);
    svpDay->SetColumnTitle(QStringLiteral("DAT_DATE"), U("Дата"));
    svpDay->SetColumnTitle(QStringLiteral("SUMVIS"), U("К-во прож."));
    svpDay->SetColumnTitle(QStringLiteral("STAYLENGTH"), U("Ср. прож."));
    SvnDayGrid->setModel(svnDay);
    SvpDayGrid->setModel(svpDay);
    // The average stay in days shows "0.00".
    for (QTableView* grid : {SvpGrid, SvpDayGrid})
        SetColumnDecimals(grid, {{2, 2}});

    // The charts' menu.
    for (QChartView* view : {SvpChart, SvnChart})
        connect(view, &QWidget::customContextMenuRequested, this, [this, view](const QPoint& at) {
            // The menu lives on the stack, which works because exec returns only after it has
            // closed. The signal gives the position in the view's coordinates, so it is mapped to
            // the screen.
            QMenu menu(this);
            menu.addAction(U("Печать графиков количества проживающих и проданных номеров"), this,
                           [this] { PrintSvdnItemClick(); });
            menu.addAction(U("Печать графика количества проживающих"), this,
                           [this] { PrintSvdBtnClick(); });
            menu.addAction(U("Печать графика проданных номеров"), this,
                           [this] { PrintSvnBtnClick(); });
            menu.exec(view->mapToGlobal(at));
        });

    connect(RefreshBtn, &QPushButton::clicked, this, &TVhssForm::InitRefreshAll);
    connect(PeriodCB, &QCheckBox::toggled, this, &TVhssForm::InitRefreshAll);
    for (QCheckBox* b : {DivCB, CabCB, BlackCB})
        connect(b, &QCheckBox::toggled, this, &TVhssForm::InitRefreshAll);
    // A change of state toggles two buttons, one off and one on. Acting only on the second gives
    // one refresh for each choice.
    connect(StateRG, &QButtonGroup::idToggled, this, [this](int, bool on) {
        if (on)
            InitRefreshAll();
    });
    for (QDateEdit* e : {DateSE, DateFE})
        connect(e, &QDateEdit::dateChanged, this, [this] {
            // DateBtnClick and MoveDays set both dates with the flag up and refresh once at the
            // end. A date edited by hand, or put in by the calendar buttons, refreshes from here.
            if (!FRefreshing)
                InitRefreshAll();
        });
    connect(DateSEBtn, &QPushButton::clicked, this, [this] {
        QDate d;
        if (VisPickDate(DateSE->date(), d))
            DateSE->setDate(d);
    });
    connect(DateFEBtn, &QPushButton::clicked, this, [this] {
        QDate d;
        if (VisPickDate(DateFE->date(), d))
            DateFE->setDate(d);
    });
    connect(DateBtn, &QPushButton::clicked, this, [this] {
        QDate d;
        if (VisPickDate(DateSE->date(), d))
            DateBtnClick(d);
    });
    connect(DayLeftBtn, &QPushButton::clicked, this, [this] { MoveDays(-1); });
    connect(DayRightBtn, &QPushButton::clicked, this, [this] { MoveDays(1); });
    connect(ExtVihBtn, &QPushButton::clicked, this, [this] { ExtVihBtnClick(); });
    connect(DivSelBtn, &QPushButton::clicked, this, &TVhssForm::DivSelBtnClick);
    connect(CanSelBtn, &QPushButton::clicked, this, &TVhssForm::CanSelBtnClick);
    connect(VihGrid->horizontalHeader(), &QHeaderView::sectionClicked, this,
            &TVhssForm::VihGridTitleClick);
    connect(VipGrid->horizontalHeader(), &QHeaderView::sectionClicked, this,
            &TVhssForm::VipGridTitleClick);
    connect(VinGrid->horizontalHeader(), &QHeaderView::sectionClicked, this,
            &TVhssForm::VinGridTitleClick);
    connect(VihGrid, &QTableView::doubleClicked, this, [this] { UpdVihBtnClick(); });
    connect(UpdVihBtn, &QPushButton::clicked, this, [this] { UpdVihBtnClick(); });
    // The list and the summaries name their keys differently: the person is VIS_PAT_NO in the list
    // and PER_NO in the summary, and the room is VIS_CAB_NO or CAB_NO. Each button reads the key
    // from its own query.
    connect(UpdatePatBtn2, &QPushButton::clicked, this,
            [this] { UpdatePatVihBtnClick(CurrentRowKey(*FVih, QStringLiteral("VIS_PAT_NO"))); });
    connect(UpdatePatVihBtn, &QPushButton::clicked, this,
            [this] { UpdatePatVihBtnClick(CurrentRowKey(*FVip, QStringLiteral("PER_NO"))); });
    connect(UpdCabBtn2, &QPushButton::clicked, this,
            [this] { UpdCabVihBtnClick(CurrentRowKey(*FVih, QStringLiteral("VIS_CAB_NO"))); });
    connect(UpdCabVihBtn, &QPushButton::clicked, this,
            [this] { UpdCabVihBtnClick(CurrentRowKey(*FVin, QStringLiteral("CAB_NO"))); });
    connect(PrintBtn, &QPushButton::clicked, this, &TVhssForm::PrintBtnClick);
    connect(PrintSvdBtn, &QPushButton::clicked, this, [this] { PrintSvdBtnClick(); });
    connect(PrintSvnBtn, &QPushButton::clicked, this, [this] { PrintSvnBtnClick(); });

    // Right 100020: the own division only.
    if (HasUserFunction(OwnDivisionRight)) {
        // The signals are already connected, so ticking the box runs a full refresh with the own
        // division. The box and its button are then disabled, so the user cannot lift the filter
        // or choose another division.
        DivCB->setChecked(true);
        DivCB->setEnabled(false);
        DivSelBtn->setEnabled(false);
    }
    LocalizeForm(this);
    // The caption that depends on the profile is set after the form is localized, so it is the
    // text that remains.
    ApplyEditionCaptions();
    Instance = this;
    InitRefreshAll();
}

TVhssForm::~TVhssForm() = default;

// Collects the conditions from the controls at the moment of the call; nothing is cached. Each
// refresh method and the printed report ask for them anew.
TVhssFilters TVhssForm::Filters() const
{
    TVhssFilters f;
    f.PeriodOn = PeriodCB->isChecked();
    f.Start = DateSE->date();
    f.End = DateFE->date();
    // checkedId gives -1 when no button is checked. The maximum turns that into 0, the state that
    // shows all stays.
    f.State = TVhssState(std::max(StateRG->checkedId(), 0));
    // An unticked box gives 0, which means no filter, while the chosen number stays in FCabNo for
    // the next time the box is ticked. The division below works in the same way.
    f.CabNo = CabCB->isChecked() ? FCabNo : 0;
    f.DivNo = DivCB->isChecked() ? FDivNo : 0;
    f.WithHidden = BlackCB->isChecked() && HasUserFunction(HiddenMethodRight);
    return f;
}

void TVhssForm::ApplyEditionCaptions()
{
    const QString code = ProfileCode;
    const char* caption = code == u"KARVHOME" ? "Общие показатели заселения"
                          : code == u"KARVELIN"
                              ? "Общие показатели использования помещений / загрузки палат"
                              : "Общие показатели использования помещений";
    TitleP->setText(U(caption));
}

void TVhssForm::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    // The event comes when the window loses activation as well as when it gains it, so the second
    // test limits the work to gaining it. The grid font is applied before the columns are
    // measured, as the widths depend on it.
    if (event->type() == QEvent::ActivationChange && isActiveWindow()) {
        MainState().ActiveFormCode = VhssFormSlot;
        ApplyEditionCaptions();
        ApplyGridFontStyle(this);
        SizeVihColumns(); // the grid font (bold) widens what the values need
    }
}

void TVhssForm::Open(TQuery& query, const TStaySql& sql, const QString& keyField)
{
    ReopenStatement(query, sql.Text, sql.Params, keyField);
}

// The single entry for a full refresh, reached from the filters, the date buttons and the record
// windows. While FRefreshing is set it does nothing, and whoever set the flag has to call it
// afterwards.
void TVhssForm::InitRefreshAll()
{
    if (FRefreshing)
        return;
    InitRefreshSvp();
    InitRefreshSvn();
    InitRefreshVih();
    InitRefreshVip();
    InitRefreshVin();
}

void TVhssForm::InitRefreshSvp()
{
    Open(*FSvp, ResidentsSql(FSvp->Database()->Dialect(), Filters()), QString());
    VipTitle->setText(U("Сводка по персонам - ") + QString::number(FSvp->RecordCount()));
    FitColumnsToContents(SvpGrid);
    // At this point in a full refresh the rooms query is still closed or holds the rows of the
    // previous filter. InitRefreshSvn redraws the charts once more, and only then do both sets of
    // figures belong together.
    RedrawCharts();
}

void TVhssForm::InitRefreshSvn()
{
    Open(*FSvn, RoomsSoldSql(FSvn->Database()->Dialect(), Filters()), QString());
    VinTitle->setText(U("Сводка по помещениям - ") + QString::number(FSvn->RecordCount()));
    FitColumnsToContents(SvnGrid);
    RedrawCharts();
}

void TVhssForm::InitRefreshVih()
{
    QString order = FVihOrder;
    Open(*FVih, StayListSql(FVih->Database()->Dialect(), Filters(), order),
         QStringLiteral("VIS_NO"));
    // The fields are known only after the open, so the columns are arranged here and measured
    // after that. The counters come last and use the same filters.
    ArrangeGridColumns(VihGrid, *FVih, FieldsOf(VihColumns, std::size(VihColumns)), 0);
    SizeVihColumns();
    ShowStayCounters();
}

void TVhssForm::SizeVihColumns()
{
    // Each column as wide as its title and values (whole states, names and dates); the address
    // takes what they leave, at least 170 pixels.
    if (!FVih->Active())
        return;
    const int address = FVih->FindFieldIndex(QStringLiteral("PER_ADDRESS1"));
    SizeColumnsToContent(VihGrid, address, 320);
    // The address starts from its least width before the rest of the space is given out. The
    // fitting runs only for a visible grid, because a hidden one may not have its final width yet.
    // If the other columns leave just 100 pixels, the last step puts the address back to 170 and
    // the grid becomes wider than its view.
    VihGrid->setColumnWidth(address, 170);
    if (VihGrid->isVisible())
        FitGridColumn(VihGrid, VihGrid->horizontalHeader()->count() - 1,
                      GridFieldColumn(VihGrid, QStringLiteral("PER_ADDRESS1")));
    if (VihGrid->columnWidth(address) < 170)
        VihGrid->setColumnWidth(address, 170);
}

void TVhssForm::InitRefreshVip()
{
    Open(*FVip, PersonDaysSql(FVip->Database()->Dialect(), Filters(), FVipOrder),
         QStringLiteral("PER_NO"));
    ArrangeGridColumns(
        VipGrid, *FVip,
        {QStringLiteral("PER_FULL_NAME"), QStringLiteral("SUMDAYS"), QStringLiteral("PER_NO")});
}

void TVhssForm::InitRefreshVin()
{
    Open(*FVin, RoomDaysSql(FVin->Database()->Dialect(), Filters(), FVinOrder),
         QStringLiteral("CAB_NO"));
    ArrangeGridColumns(VinGrid, *FVin,
                       {QStringLiteral("CAB_CODE"), QStringLiteral("CAB_NAME"),
                        QStringLiteral("SUMDAYS"), QStringLiteral("CAB_NO")},
                       90);
}

void TVhssForm::ShowStayCounters()
{
    const TStaySql sql = StayCountersSql(FCount->Database()->Dialect(), Filters());
    Open(*FCount, sql, QString());
    // The counters are cleared before reading, so a query without a row shows zeros and not the
    // figures of the previous filter.
    FCounters = TStayCounters();
    if (!FCount->Eof()) {
        // The values are read by position, so this order must match the order of columns in
        // StayCountersSql. The days are read as a large integer, unlike the seven counts.
        FCounters.Total = FCount->Fields(0).AsInteger();
        FCounters.Requests = FCount->Fields(1).AsInteger();
        FCounters.Bookings = FCount->Fields(2).AsInteger();
        FCounters.Stays = FCount->Fields(3).AsInteger();
        FCounters.CheckedOut = FCount->Fields(4).AsInteger();
        FCounters.Repairs = FCount->Fields(5).AsInteger();
        FCounters.Unavailable = FCount->Fields(6).AsInteger();
        FCounters.Days = FCount->Fields(7).AsLargeInt();
    }
    FCount->Close();
    const TStayCounters& c = FCounters;
    // Each arg call fills the lowest number still open, so the calls must follow the order from %1
    // to %8.
    CountersL->setText(U("Всего записей: %1   Заявок: %2   Броней: %3   Проживаний: %4   "
                         "Выписанных: %5   Ремонтов: %6   Недоступных: %7   Общее проживание: "
                         "%8 дней")
                           .arg(c.Total)
                           .arg(c.Requests)
                           .arg(c.Bookings)
                           .arg(c.Stays)
                           .arg(c.CheckedOut)
                           .arg(c.Repairs)
                           .arg(c.Unavailable)
                           .arg(c.Days));
}

std::vector<TDayFigure> TVhssForm::Residents() const
{
    return FiguresOf(*FSvp, "SUMVIS", "STAYLENGTH");
}

std::vector<TDayFigure> TVhssForm::RoomsSold() const
{
    // The rooms query is read without a length field, so StayLength is 0 in these figures and the
    // line of both charts comes from Residents().
    return FiguresOf(*FSvn, "ROOMS", nullptr);
}

// Reads both daily queries as they stand, without reopening them. The residents are read once and
// passed to both charts, since the line of average stay appears in each.
void TVhssForm::RedrawCharts()
{
    const std::vector<TDayFigure> residents = Residents();
    FillResidentsChart(SvpChart->chart(), residents);
    FillRoomsChart(SvnChart->chart(), RoomsSold(), residents);
}

void TVhssForm::VihGridTitleClick(int section)
{
    if (!FVih->Active() || section < 0 || section >= FVih->FieldCount())
        return;
    // The section number is a logical index, which stays the field's index even when the columns
    // are shown in another order. An empty result from StayListOrderOf means the column cannot be
    // sorted, and the click is ignored.
    QString order = StayListOrderOf(FVih->Fields(section).FieldName());
    if (order.isEmpty())
        return;
    // FVihDir carries the direction from one click to the next. The order is stored after this
    // call, because InitRefreshVih builds its statement from FVihOrder.
    ToggleSortOrder(order, FVihDir);
    FVihOrder = order;
    InitRefreshVih();
}

void TVhssForm::VipGridTitleClick(int section)
{
    if (!FVip->Active() || section < 0 || section >= FVip->FieldCount())
        return;
    // The summary orders by its own column.
    QString order = FVip->Fields(section).FieldName().toUpper();
    ToggleSortOrder(order, FVipDir);
    FVipOrder = order;
    InitRefreshVip();
}

void TVhssForm::VinGridTitleClick(int section)
{
    if (!FVin->Active() || section < 0 || section >= FVin->FieldCount())
        return;
    QString order = FVin->Fields(section).FieldName().toUpper();
    ToggleSortOrder(order, FVinDir);
    FVinOrder = order;
    InitRefreshVin();
}

// Narrows the period to one day, with the following day as its end: choosing 5 March sets 5 and 6
// March. The flag silences the two date signals until both dates are in place.
void TVhssForm::DateBtnClick(const QDate& day)
{
    FRefreshing = true;
    DateSE->setDate(day);
    DateFE->setDate(day.addDays(1));
    FRefreshing = false;
    // With the period already on, ticking the box would emit no signal, so the refresh is called
    // directly. With it off, ticking the box starts the refresh through its toggled signal, and a
    // direct call as well would run it twice.
    if (PeriodCB->isChecked())
        InitRefreshAll();
    else
        PeriodCB->setChecked(true);
}

// Moves both ends by the same number of days, so the length of the period is kept: 10 to 17 March
// moved by -1 becomes 9 to 16 March.
void TVhssForm::MoveDays(int days)
{
    FRefreshing = true;
    DateSE->setDate(DateSE->date().addDays(days));
    DateFE->setDate(DateFE->date().addDays(days));
    FRefreshing = false;
    InitRefreshAll();
}

void TVhssForm::DivSelBtnClick()
{
    int ok = 0;
    const double div = PickDivision(DivE, ok);
    // A cancelled choice leaves the remembered division and the grids as they were.
    if (!ok)
        return;
    FDivNo = div;
    if (div == 0)
        return;
    // As in DateBtnClick, either the direct call or the signal of the box runs the refresh, never
    // both. Choosing a division thus also switches its filter on.
    if (DivCB->isChecked())
        InitRefreshAll();
    else
        DivCB->setChecked(true);
}

void TVhssForm::CanSelBtnClick()
{
    const TLibPickResult r = LibPickers().Pick({TLibPicker::Cabinet, 0});
    // Cancelling returns before FCabNo and the shown code are changed, so the two keep describing
    // the same room.
    if (!r.Ok)
        return;
    FCabNo = r.Number(QStringLiteral("CAB_NO"));
    CabE->setText(r.Text(QStringLiteral("CAB_CODE")));
    if (FCabNo == 0)
        return;
    if (CabCB->isChecked())
        InitRefreshAll();
    else
        CabCB->setChecked(true);
}

bool TVhssForm::UpdVihBtnClick()
{
    // A key of 0 means the list has no current stay to open.
    const double key = CurrentRowKey(*FVih, QStringLiteral("VIS_NO"));
    if (key == 0)
        return false;
    // An origin left behind by an earlier caller is cleared first, so that its state command is
    // not carried over to the stay opened here.
    EnsureVissDM()->DefOrigin.clear();
    const bool stored = OpenVisit(key);
    // The queries are run again only when the visit was stored. A change to a stay can alter the
    // list, the totals and the charts alike, so all of them are refreshed.
    if (stored)
        InitRefreshAll();
    return stored;
}

void TVhssForm::UpdatePatVihBtnClick(double perNo)
{
    // Person 10 is StayNoClient, which repairs and unavailable rooms carry instead of a client. It
    // has no card to open, nor does the 0 of an empty row.
    if (perNo > 10)
        OpenRecordWindow(RecordForm::Patient, perNo);
}

void TVhssForm::UpdCabVihBtnClick(double cabNo)
{
    // For a key of 0 the second condition is not evaluated, so no window opens. The refresh
    // follows only when the room window reports success.
    if (cabNo != 0 && OpenRecordWindow(RecordForm::HieCab, cabNo))
        InitRefreshAll();
}

namespace {

// A printer chosen through the print dialog; null when cancelled.
std::unique_ptr<QPrinter> ChoosePrinter()
{
    // The dialog works on this very object, so the choices the user makes in it are already in the
    // printer that is returned. The landscape setting is made first and is what the dialog starts
    // from.
    auto printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
    printer->setPageOrientation(QPageLayout::Landscape);
    QPrintDialog dialog(printer.get());
    if (ShowModal(&dialog) != QDialog::Accepted)
        return nullptr;
    return printer;
}

} // namespace

bool TVhssForm::PrintSvdnItemClick(QPrinter* printer)
{
    if (!AskYesNo(U("Вы хотите вывести графики количества проживающих и проданных номеров на "
                    "печать?")))
        return false;
    // The local pointer owns a printer chosen here and keeps it alive until the charts are drawn.
    // A printer passed in by the caller is used without a dialog and stays the caller's; a
    // cancelled dialog leaves null and ends in false.
    std::unique_ptr<QPrinter> own;
    if (!printer) {
        own = ChoosePrinter();
        printer = own.get();
    }
    if (!printer)
        return false;
    PrintStayCharts(SvpChart, SvnChart, *printer);
    return true;
}

bool TVhssForm::PrintOneChart(QChartView* chart, const QString& question, QPrinter* printer)
{
    // The question comes before the choice of a printer and is asked even when the caller supplies
    // one. The result is false both for a refusal and for a cancelled printer dialog.
    if (!AskYesNo(question))
        return false;
    std::unique_ptr<QPrinter> own;
    if (!printer) {
        own = ChoosePrinter();
        printer = own.get();
    }
    if (!printer)
        return false;
    PrintChart(chart, *printer, QPageLayout::Landscape);
    return true;
}

bool TVhssForm::PrintSvdBtnClick(QPrinter* printer)
{
    return PrintOneChart(SvpChart, U("Вы хотите вывести график количества проживающих на печать?"),
                         printer);
}

bool TVhssForm::PrintSvnBtnClick(QPrinter* printer)
{
    return PrintOneChart(SvnChart, U("Вы хотите вывести график проданных номеров на печать?"),
                         printer);
}

void TVhssForm::PrintBtnClick()
{
    PreviewReportDocument(BuildVihsReport(*this), U(ListTitle));
}

bool TVhssForm::ExtVihBtnClick(const QString& fileName)
{
    QString name = fileName;
    // A caller that gives a file name skips the dialog. An empty name coming back from the dialog
    // means the user cancelled, and nothing is written.
    if (name.isEmpty()) {
        name = Dialogs().SaveFileName(U("Экспорт в текст"), QString(),
                                      U("Текст (*.txt);;Все файлы (*)"));
        if (name.isEmpty())
            return false;
    }
    QString error;
    // The grid itself is exported, so the text comes from the list as last refreshed. A failure
    // shows the returned error and gives false.
    if (!ExportGridText(VihGrid, name, &error, U(ListTitle))) {
        ShowError(error);
        return false;
    }
    return true;
}

// --- the print of the list ----------------------------------------------------------------------

TReportDocument BuildVihsReport(TVhssForm& form)
{
    TQuery& list = form.TabVihQuery();
    TQueryModel& model = form.VihModel();
    // The model loads its rows in portions as the grid is scrolled. The report reads the same
    // model, so the remaining rows are fetched first; otherwise the print would end where the user
    // stopped scrolling.
    while (model.canFetchMore(QModelIndex()))
        model.fetchMore(QModelIndex());
    const auto column = [&](const char* field) {
        return list.FindFieldIndex(QLatin1String(field));
    };
    const TVhssFilters f = form.Filters();
    TReport r;
    r.Page().Landscape();
    r.SetModel(&model);
    const double w = r.Width();
    auto& title = r.Title(30);
    title
        .Text(QRectF(0, 0, w, 6), ProfileCode == u"KARVHOME"
                                      ? U("ДЕТАЛЬНЫЙ ОТЧЕТ О ЗАСЕЛЕНИИ")
                                      : U("ДЕТАЛЬНЫЙ ОТЧЕТ ОБ ИСПОЛЬЗОВАНИИ ПОМЕЩЕНИЙ"))
        .Bold()
        .Size(12)
        .Center();
    title
        .Text(QRectF(0, 7, w, 5),
              SelectStr(QStringLiteral("select ORG_NAME from PREFERENCES, ORGANIZATIONS where "
                                       "(PRE_OUR_ORG_NO = ORG_NO)")))
        .Center();
    // With the period switched off, both dates are printed as a dash, although the date fields on
    // the window still hold values.
    const bool period = f.PeriodOn;
    const QString dash = QStringLiteral("-");
    title.Text(QRectF(0, 13, w, 5),
               U("За период с ") +
                   (period ? f.Start.toString(QStringLiteral("dd.MM.yyyy")) : dash) + U(" по: ") +
                   (period ? f.End.toString(QStringLiteral("dd.MM.yyyy")) : dash));
    title.Text(QRectF(0, 18, w, 5),
               U("По отделению: ") + (form.DivCB->isChecked() ? form.DivE->text() : dash) +
                   U("   По номеру: ") + (form.CabCB->isChecked() ? form.CabE->text() : dash) +
                   U("   По клиенту: -   По администратору: -"));
    struct TCol
    {
        const char* Field;
        const char* Title;
        double Width;
        bool Date;
    };
    // The widths add up to 270, which has to stay within the report's width when a column is added
    // or widened. The date columns are marked so that they get the short format below.
    const TCol cols[] = {
        {"CAB_CODE", "Ном", 14, false},         {"VIS_PAT_NAME", "Состояние", 26, false},
        {"PER_FULL_NAME", "Клиент", 44, false}, {"PER_ADDRESS1", "Адрес", 40, false},
        {"VIS_DATE_FS", "Прож с:", 16, true},   {"VIS_DATE_FF", "по:", 16, true},
        {"DELTADAY", "Дней", 10, false},        {"VIS_DATE_PS", "Бронь с:", 16, true},
        {"VIS_DATE_PF", "по:", 16, true},       {"VIS_DATE_RS", "Заявка с:", 16, true},
        {"VIS_DATE_RF", "по:", 16, true},       {"PER_FULL_NAME_1", "Администратор", 40, false}};
    auto& head = r.ColumnHeader(6);
    auto& row = r.Detail(5);
    // The running left edge of the columns. The first starts at 0, the second at 14 and the third
    // at 40, and the heading and the detail cell use the same edge so that their frames line up.
    double x = 0;
    for (const TCol& c : cols) {
        head.Cell(x, c.Width, U(c.Title)).Frame().Bold();
        auto& cell = row.Field(column(c.Field), x, c.Width).Frame();
        // A text value is cut to its first ten characters before it is read as a date, which drops
        // a time that may follow: "05.03.2024 10:00" prints as 05.03.24. A value that gives no
        // valid date prints as an empty cell.
        if (c.Date)
            cell.Format([](const QVariant& v, const QLocale&) {
                // The grid model gives its shown text; the print has two-digit years.
                const QDate d =
                    v.typeId() == QMetaType::QString
                        ? QDate::fromString(v.toString().left(10), QStringLiteral("dd.MM.yyyy"))
                        : v.toDate();
                return d.isValid() ? d.toString(QStringLiteral("dd.MM.yy")) : QString();
            });
        x += c.Width;
    }
    // These are the counters of the last refresh, not a new count, so the summary agrees with the
    // line under the list.
    const TStayCounters& n = form.Counters();
    auto& sum = r.Summary(26);
    sum.Text(QRectF(0, 0, w, 5), U("Всего записей: %1   Из них ->").arg(n.Total));
    sum.Text(QRectF(0, 6, w, 5),
             U("Заявок: %1   Броней: %2   Проживаний: %3   Выписанных: %4   Ремонтов: %5   "
               "Недоступных: %6   Общее проживание: %7 дней")
                 .arg(n.Requests)
                 .arg(n.Bookings)
                 .arg(n.Stays)
                 .arg(n.CheckedOut)
                 .arg(n.Repairs)
                 .arg(n.Unavailable)
                 .arg(n.Days));
    sum.Text(QRectF(0, 16, w, 5), U("Заместитель директора ______________________"));
    return r.Build();
}

void RegisterVhssForm()
{
    // The factory creates a new window with the given owner as its parent, so Qt deletes the
    // window together with the owner. The slot is the same one that changeEvent reports as the
    // active form.
    RegisterWindowFactory(VhssFormSlot, [](QWidget* owner) { return new TVhssForm(owner); });
}
