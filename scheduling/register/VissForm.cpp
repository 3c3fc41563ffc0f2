/*
 * Builds the register window of visits and runs it: six tabs, a filter panel, counters, editing,
 * export and prints. A change of a filter goes through FilterChanged() to InitRefreshAll(), where
 * Filters() takes a snapshot of the controls, TVissRegDM reopens its queries from it and the
 * counters are worked out again from the loaded rows. The five detailed tabs share one query and
 * one model, which PageChanged() moves to the grid in front; the summary has its own pair.
 * FRefreshing mutes FilterChanged() while code sets several controls, and a timer rereads the
 * detailed list of a single day.
 */
#include "scheduling/register/VissForm.h"

#include "core/ui/BaseLibWindows.h"
#include "scheduling/VisData.h"
#include "scheduling/VisForm.h"
#include "scheduling/register/VissPrint.h"

#include "core/db/Database.h"
#include "core/db/Query.h"
#include "core/lib/BaseLib.h"
#include "core/lib/EditorFill.h"
#include "core/lib/Lib.h"
#include "core/lib/LibPickers.h"
#include "core/lib/Localization.h"
#include "core/lib/Messages.h"
#include "core/lib/Pickers.h"
#include "core/report/PrintLib.h"
#include "core/shell/FormsRegistry.h"
#include "core/shell/Main.h"
#include "core/shell/MainState.h"
#include "core/shell/ModuleNames.h"
#include "core/shell/RecordOpeners.h"
#include "core/shell/UserRights.h"
#include "core/ui/Dialogs.h"
#include "core/ui/FlowLayout.h"
#include "core/ui/GridColumns.h"
#include "core/ui/LibWidgets.h"
#include "core/ui/ListExport.h"

#include <QAction>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QFile>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTabWidget>
#include <QTableView>
#include <QTimer>

#include <QVBoxLayout>
#include <algorithm>
#include <tuple>

namespace {

// Hands its argument back with its own type, so a widget can be created, named and stored in a
// member in one expression.
template <class W> W* Named(W* w, const char* name)
{
    w->setObjectName(QString::fromLatin1(name));
    return w;
}

QPushButton* Btn(QWidget* parent, const char* name, const QString& text, const QString& hint = {})
{
    auto* b = Named(new QPushButton(text, parent), name);
    if (!hint.isEmpty())
        b->setToolTip(hint);
    return b;
}

// The tick is set before the caller can connect anything to the box, so a starting value of true
// runs no slot.
QCheckBox* Box(QWidget* parent, const char* name, const QString& text, bool checked = false)
{
    auto* b = Named(new QCheckBox(text, parent), name);
    b->setChecked(checked);
    return b;
}

// The counters: object name, caption, and the tabs that show them.
enum TCounterGroup { AllDetailed, Statistics, Cards, Calls, Emergency, Summary };
// Name serves twice: as the object name of the value label and as its key in Counter. Group
// decides which panel the counter sits in, and through ShowsGroup() on which tabs it is seen.
struct TCounterDef
{
    const char* Name;
    const char* Caption;
    TCounterGroup Group;
};
// The order here is the order on screen, because the constructor puts each entry in the next free
// cell of its group. ShowVisitStatistics() and ShowSummaryTotals() look the labels up by these
// names and write to them without a check, so a name changed here has to change there too.
const std::vector<TCounterDef> CounterDefs = {
    {"TotalL", "", AllDetailed},
    {"ObrFirstL", "Обращений: Первичных:", Statistics},
    {"ObrRecomL", "По реком:", Statistics},
    {"ObrAdvL", "По рекламе:", Statistics},
    {"ObrTotalL", "Всего:", Statistics},
    {"ZapFirstL", "Записей: Первичных:", Statistics},
    {"ZapTotalL", "Всего:", Statistics},
    {"KonFirstL", "Консультаций: Первичных:", Statistics},
    {"KonRecomL", "По реком:", Statistics},
    {"KonAdvL", "По рекламе:", Statistics},
    {"KonTotalL", "Всего:", Statistics},
    {"OrdFirstL", "Лечений: Первичных:", Statistics},
    {"OrdRepeatL", "Повторных:", Statistics},
    {"OrdTotalL", "Всего:", Statistics},
    {"CardsOutL", "Выдано:", Cards},
    {"CardsInL", "Принято:", Cards},
    {"CardsNotBackL", "Не возвращено:", Cards},
    {"CallKmL", "Контактов:", Calls},
    {"CallObrL", "Согласились:", Calls},
    {"CallZapL", "Записались:", Calls},
    {"CallKonL", "Пришли:", Calls},
    {"CallOrdL", "Начали лечение:", Calls},
    {"WorkOffL", "Отработка = Нл / Пр %:", Calls},
    {"MinutesL", "Минут:", Emergency},
    {"SumL", "Сумма:", Emergency},
    {"SvoCountL", "", Summary},
    {"SvoPlanL", "Время план:", Summary},
    {"SvoFactL", "Время факт:", Summary},
    {"SvoMeanPlanL", "Время визита среднее план:", Summary},
    {"SvoMeanFactL", "Время визита среднее факт:", Summary},
};

// Which counter groups a tab shows.
bool ShowsGroup(TVissTab tab, TCounterGroup group)
{
    switch (group) {
    case AllDetailed:
        return tab != TVissTab::Summary;
    case Statistics:
        return tab == TVissTab::Detailed || tab == TVissTab::HomeCalls;
    case Cards:
        return tab == TVissTab::Cards;
    case Calls:
        return tab == TVissTab::CallList;
    case Emergency:
        return tab == TVissTab::Emergency;
    case Summary:
        return tab == TVissTab::Summary;
    }
    // Reached only by a value outside the enum, since each of its six groups returns above.
    return false;
}

// Pads to six characters, so 42 comes out with four spaces before it; a longer number is not cut.
QString Num(int n)
{
    return QString::asprintf("%6d", n);
}

// The constructor picks these by position, 0 to 5, in the order in which it adds the tabs.
// ApplyEditionCaptions() later rewrites the caption of the emergency tab.
const char* const TabCaptions[] = {"Детальный перечень",
                                   "Сводки",
                                   "Сопровождение",
                                   "Вызовы на дом",
                                   "Скорая помощь и экстренные вызовы",
                                   "Движение карт"};

} // namespace

// The order of the steps matters. The filters and tabs are built before the connections below,
// which copy the button pointers; the "+" box is set up before FillCombos(), which reads it; the
// panel width is measured once the drop-downs are filled; and LocalizeForm() comes when the
// widgets and their captions exist.
TVissForm::TVissForm(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("VissForm"));
    setWindowTitle(QStringLiteral("Общий учет приемов"));
    // The module is both a child of the window and held by FDM. The member is destroyed before the
    // QWidget base deletes its children, and a dying QObject leaves its parent's list, so it is
    // deleted once.
    FDM = std::make_unique<TVissRegDM>(EnsureVissDM(), this);
    FModel = new TVissModel(&FDM->TabVVQuery(), this);
    FSvoModel = new TVissModel(&FDM->TabSvoQuery(), this);
    // This model stays on the summary for good, while the tab of FModel is set by PageChanged().
    FSvoModel->SetTab(TVissTab::Summary);
    // The document editor follows the current visit of the lists and the current summary row;
    // the lists' walks (counters, prints) fill it once, when they are over.
    auto* follow = new QTimer(this);
    // Starting a running timer restarts it, and a zero timeout fires only when control is back in
    // the event loop. A walk that moves the current row 300 times therefore ends in one
    // FollowCurrentRow().
    follow->setSingleShot(true);
    follow->setInterval(0);
    connect(follow, &QTimer::timeout, this, [this] { FollowCurrentRow(); });
    for (TQuery* q : {&FDM->TabVVQuery(), &FDM->TabSvoQuery()})
        connect(q, &TQuery::CurrentChanged, this, [this, q, follow] {
            // The query that moved last wins, so after a refresh of both lists the editor follows
            // the one that reported a change later.
            FFollowed = q;
            follow->start();
        });

    auto* root = new QVBoxLayout(this);
    // Top panel: the period, the days, refresh, export and prints.
    auto* top = new TFlowLayout; // the rows wrap beside the navigator
    root->addLayout(top);
    PeriodCB = Box(this, "PeriodCB", QStringLiteral("За период с:"), true);
    DateSE = Named(new QDateEdit(QDate::currentDate(), this), "DateSE");
    // Today to tomorrow is the same one-day form of the period that SetDay() sets.
    DateFE = Named(new QDateEdit(QDate::currentDate().addDays(1), this), "DateFE");
    for (QDateEdit* e : {DateSE, DateFE}) {
        e->setCalendarPopup(true);
        e->setDisplayFormat(QStringLiteral("dd.MM.yyyy"));
    }
    LeftBtn = Btn(this, "LeftBtn", QStringLiteral("<"), QStringLiteral("Листать на день назад"));
    DateBtn =
        Btn(this, "DateBtn", QStringLiteral("&День"), QStringLiteral("Выбор даты приемов на день"));
    RightBtn = Btn(this, "RightBtn", QStringLiteral(">"), QStringLiteral("Листать на день вперед"));
    RefreshBtn = Btn(this, "RefreshBtn", QStringLiteral("&Обновить список"));
    ExtBtn = Btn(this, "ExtBtn", QStringLiteral("&Экспорт"), QStringLiteral("Экспорт в текст"));
    PrintDet1Btn = Btn(this, "PrintDet1Btn", QStringLiteral("&1"));
    PrintDet2Btn = Btn(this, "PrintDet2Btn", QStringLiteral("&2"));
    PrintTalonBtn = Btn(this, "PrintTalonBtn", QStringLiteral("&Талон"));
    UpdatePatientBtn = Btn(this, "UpdatePatientBtn", QStringLiteral("&Карта клиента"),
                           QStringLiteral("Открыть карту клиента"));
    top->addWidget(PeriodCB);
    top->addWidget(DateSE);
    top->addWidget(new QLabel(QStringLiteral("по:"), this));
    top->addWidget(DateFE);
    for (QPushButton* b : {LeftBtn, DateBtn, RightBtn, RefreshBtn, ExtBtn, PrintDet1Btn,
                           PrintDet2Btn, PrintTalonBtn, UpdatePatientBtn}) {
        b->setMinimumWidth(0);
        b->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
        top->addWidget(b);
    }
    for (QPushButton* b : {LeftBtn, RightBtn, PrintDet1Btn, PrintDet2Btn})
        b->setMaximumWidth(32);

    auto* body = new QHBoxLayout;
    root->addLayout(body, 1);
    VisPC = Named(new QTabWidget(this), "VisPC");
    VisPC->setTabPosition(QTabWidget::South);
    VisPC->setUsesScrollButtons(true);
    body->addWidget(VisPC, 1);
    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFixedWidth(300);
    auto* filters = Named(new QGroupBox(QStringLiteral("Фильтры"), scroll), "FilterGB");
    scroll->setWidget(filters);
    body->addWidget(scroll);
    BuildFilters(filters);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);

    // The tabs.
    VisPC->addTab(BuildTab(TVissTab::Detailed, VisGrid, QString::fromUtf8(TabCaptions[0])),
                  QString::fromUtf8(TabCaptions[0]));
    VisPC->addTab(BuildTab(TVissTab::Summary, VisSvoGrid, QString::fromUtf8(TabCaptions[1])),
                  QString::fromUtf8(TabCaptions[1]));
    VisPC->addTab(BuildTab(TVissTab::CallList, VibGrid, QString::fromUtf8(TabCaptions[2])),
                  QString::fromUtf8(TabCaptions[2]));
    VisPC->addTab(BuildTab(TVissTab::HomeCalls, VikGrid, QString::fromUtf8(TabCaptions[3])),
                  QString::fromUtf8(TabCaptions[3]));
    VisPC->addTab(BuildTab(TVissTab::Emergency, VicGrid, QString::fromUtf8(TabCaptions[4])),
                  QString::fromUtf8(TabCaptions[4]));
    VisPC->addTab(BuildTab(TVissTab::Cards, VicdGrid, QString::fromUtf8(TabCaptions[5])),
                  QString::fromUtf8(TabCaptions[5]));
    // The summary grid gets its model once, here. The other five grids stay without one until
    // PageChanged() brings FModel to them.
    VisSvoGrid->setModel(FSvoModel);
    FSvoModel->AttachView(VisSvoGrid);
    SizeColumns(VisSvoGrid, *FSvoModel);

    // The counters under the lists, a panel per group, shown by the tab.
    std::map<int, QGridLayout*> groups;
    std::map<int, int> counts;
    auto* counterRow = new QHBoxLayout;
    root->addLayout(counterRow);
    for (const TCounterDef& d : CounterDefs) {
        // The first counter of a group creates its panel, so the panels stand from left to right
        // in the order in which the groups first appear in CounterDefs.
        if (!groups.count(d.Group)) {
            auto* panel = new QWidget(this);
            groups[d.Group] = new QGridLayout(panel);
            groups[d.Group]->setContentsMargins(0, 0, 12, 0);
            counterRow->addWidget(panel);
            FCounterPanels.push_back({int(d.Group), panel});
        }
        // The running number within the group gives the cell, and a caption and its value take two
        // columns. KonTotalL is number 9 of Statistics, with four to a row: row 9 / 4 = 2, caption
        // in column (9 % 4) * 2 = 2, value in column 3.
        const int i = counts[d.Group]++;
        QGridLayout* grid = groups[d.Group];
        const int perRow = d.Group == Statistics ? 4 : 3;
        grid->addWidget(new QLabel(QString::fromUtf8(d.Caption), this), i / perRow,
                        (i % perRow) * 2, Qt::AlignRight);
        auto* value = Named(new QLabel(this), d.Name);
        grid->addWidget(value, i / perRow, (i % perRow) * 2 + 1);
        Counter[QString::fromLatin1(d.Name)] = value;
    }
    counterRow->addStretch();
    // Only the first tab's counters from the start, so the window opens at its own width.
    for (const auto& [group, panel] : FCounterPanels)
        panel->setVisible(ShowsGroup(TVissTab::Detailed, TCounterGroup(group)));

    // The automatic refresh: first tick after 5 seconds.
    Timer = new QTimer(this);
    // This interval serves for the first tick; TimerTimer() then takes over the seconds of
    // OPT_VIS_TIMER or stops the timer.
    Timer->setInterval(5000);
    RegisterVisitRefreshTimer(Timer);
    AutoItem = new QAction(QStringLiteral("Выборку на день обновлять &автоматически"), this);
    AutoItem->setObjectName(QStringLiteral("AutoItem"));
    AutoItem->setCheckable(true);
    AutoItem->setChecked(true);
    // Both grids offer the same action object, so a tick made in one context menu shows in the
    // other.
    for (QTableView* g : {VisGrid, VicdGrid}) {
        g->setContextMenuPolicy(Qt::ActionsContextMenu);
        g->addAction(AutoItem);
    }
    connect(Timer, &QTimer::timeout, this, &TVissForm::TimerTimer);
    // The signal triggered comes from the user's choice and not from setChecked(), so ticking the
    // action in code does not touch the timer.
    connect(AutoItem, &QAction::triggered, this, &TVissForm::AutoItemClick);
    Timer->start();

    // Connected after the tabs were added: the first addTab() changes the current index, and
    // PageChanged() would otherwise run with the counters and the other tabs still to be built.
    // showEvent() makes the first call instead.
    connect(VisPC, &QTabWidget::currentChanged, this, &TVissForm::PageChanged);
    connect(RefreshBtn, &QPushButton::clicked, this, &TVissForm::InitRefreshAll);
    connect(ExtBtn, &QPushButton::clicked, this, [this] { ExtBtnClick(); });
    connect(LeftBtn, &QPushButton::clicked, this, &TVissForm::LeftBtnClick);
    connect(RightBtn, &QPushButton::clicked, this, &TVissForm::RightBtnClick);
    // Cuts the period down to its first day: 3 to 10 March becomes 3 to 4 March.
    connect(DateBtn, &QPushButton::clicked, this, [this] { SetDay(DateSE->date()); });
    connect(PrintDet1Btn, &QPushButton::clicked, this, &TVissForm::PrintDet1BtnClick);
    connect(PrintDet2Btn, &QPushButton::clicked, this, &TVissForm::PrintDet2BtnClick);
    connect(PrintTalonBtn, &QPushButton::clicked, this, &TVissForm::PrintTalonBtnClick);
    connect(UpdatePatientBtn, &QPushButton::clicked, this, &TVissForm::UpdatePatientBtnClick);
    connect(VisSvoGrid, &QTableView::clicked, this,
            [this](const QModelIndex& i) { VisSvoGridCellClick(i.column()); });
    // The filter rows' buttons work the toggles of the detailed tab.
    for (auto [row, toggle, click] :
         {std::tuple{PatRowBtn, ByPatBtn, &TVissForm::ByPatBtnClick},
          std::tuple{DocRowBtn, ByDocBtn, &TVissForm::ByDocBtnClick},
          std::tuple{CabRowBtn, ByCabBtn, &TVissForm::ByCabBtnClick}})
        connect(row, &QPushButton::clicked, this, [this, toggle, click] {
            // Changing the check state in code does not emit clicked, so the toggle's slot has to
            // be called by hand. The state must change first, because the slot reads it to tell
            // filtering from clearing.
            toggle->setChecked(!toggle->isChecked());
            (this->*click)();
        });
    // The three radio buttons exclude one another, so a switch between two of them changes
    // SvoDocRB or SvoPatRB; SvoOpeRB needs no connection of its own.
    connect(SvoDocRB, &QRadioButton::toggled, this, &TVissForm::InitRefreshVisSvo);
    connect(SvoPatRB, &QRadioButton::toggled, this, &TVissForm::InitRefreshVisSvo);
    connect(VisSvoGrid->horizontalHeader(), &QHeaderView::sectionClicked, this,
            &TVissForm::VisSvoGridTitleClick);

    // Rights: the "+" box, read only, own data only.
    InitBlackCB(BlackCB);
    // This only shows the state of the right; the insert and delete methods of TVissRegDM check it
    // again. The edit buttons stay enabled because a read-only user may still open a visit to look
    // at it, and the one on the first tab gets another caption.
    if (!TVissRegDM::MayWrite()) {
        InsExeBtn->setEnabled(false);
        DelExeBtn->setEnabled(false);
        for (QPushButton* b : {VibInsBtn, VibDelBtn, VikInsBtn, VikDelBtn, VisDayBtn, VicDelBtn})
            b->setEnabled(false);
        UpdExeBtn->setText(QStringLiteral("&") + GetMes(1865));
    }
    // Pins the specialist filter to the user and locks the controls that could change it.
    // DocSelBtnClick() and ByDocBtnClick() test the same right, and Filters() sets OwnOnly
    // whatever the box says.
    if (HasUserFunction(VisOwnDataRight)) {
        FDocNo = MainState().UserPerNo;
        DocE->setText(MainState().UserCliName);
        DocCB->setChecked(true);
        for (QWidget* w : std::initializer_list<QWidget*>{DocCB, DocSelBtn, ByDocBtn, DocRowBtn})
            w->setEnabled(false);
    }
    FillCombos();
    // As wide as its filters with their drop-downs filled ("ФО:" shows "Наличный расчет" whole),
    // so none is cut at the right; it scrolls only up and down.
    scroll->setFixedWidth(std::max(300, filters->minimumSizeHint().width() +
                                            scroll->verticalScrollBar()->sizeHint().width() +
                                            2 * scroll->frameWidth()));
    // Runs late so that it meets the captions of the tabs, filters and counters alike.
    LocalizeForm(this);
    SetVissFormInstance(this);
}

void TVissForm::SizeColumns(QTableView* grid, const TVissModel& model)
{
    // A grid opens with each column as wide as what it shows; one of them then takes the rest.
    for (int c = 0; c < model.columnCount(); ++c)
        grid->setColumnWidth(c, VissColumnWidth(model.Column(c), grid->fontMetrics()));
}

TVissForm::~TVissForm()
{
    // Compared before clearing, so that a window registered later is not forgotten when an older
    // one is destroyed.
    if (VissFormInstance() == this)
        SetVissFormInstance(nullptr);
}

// Creates one page and stores its grid through the reference, so the member is set before the page
// is in the tab widget. The switch adds what is special to the tab: the buttons and their slots,
// and on some tabs a heading. The common layout below then puts the button row and the grid under
// it.
QWidget* TVissForm::BuildTab(TVissTab tab, QTableView*& grid, const QString& caption)
{
    auto* page = new QWidget(this);
    auto* lay = new QVBoxLayout(page);
    auto* buttons = new TFlowLayout;
    grid = new QTableView(page);
    grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    // Only the call list deletes several rows at once, in VibDelItemClick(); the commands of the
    // other tabs work on the current row.
    grid->setSelectionMode(tab == TVissTab::CallList ? QAbstractItemView::ExtendedSelection
                                                     : QAbstractItemView::SingleSelection);
    grid->verticalHeader()->hide();
    grid->verticalHeader()->setDefaultSectionSize(22);
    grid->horizontalHeader()->setDefaultSectionSize(70);
    grid->setWordWrap(false);
    grid->horizontalHeader()->setSectionsClickable(true);
    QTableView* g = grid;
    switch (tab) {
    case TVissTab::Detailed: {
        grid->setObjectName(QStringLiteral("VisGrid"));
        DetPanel =
            Named(new QLabel(QStringLiteral("Приемы - детальный перечень"), page), "DetPanel");
        lay->addWidget(DetPanel);
        InsExeBtn = Btn(page, "InsExeBtn", QStringLiteral("&Добавить"),
                        QStringLiteral("Добавить новый прием"));
        UpdExeBtn = Btn(page, "UpdExeBtn", QStringLiteral("&Изменить"));
        DelExeBtn =
            Btn(page, "DelExeBtn", QStringLiteral("&Удалить"), QStringLiteral("Удалить прием"));
        ByPatBtn = Btn(page, "ByPatBtn", QStringLiteral("По клиенту"));
        ByDocBtn = Btn(page, "ByDocBtn", QStringLiteral("По специалисту"));
        ByCabBtn = Btn(page, "ByCabBtn", QStringLiteral("По кабинету"));
        for (QPushButton* b : {ByPatBtn, ByDocBtn, ByCabBtn})
            b->setCheckable(true);
        for (QPushButton* b : {InsExeBtn, UpdExeBtn, DelExeBtn, ByPatBtn, ByDocBtn, ByCabBtn})
            buttons->addWidget(b);
        connect(InsExeBtn, &QPushButton::clicked, this, &TVissForm::InsExeBtnClick);
        connect(UpdExeBtn, &QPushButton::clicked, this, &TVissForm::UpdExeBtnClick);
        connect(DelExeBtn, &QPushButton::clicked, this, &TVissForm::DelExeBtnClick);
        connect(ByPatBtn, &QPushButton::clicked, this, &TVissForm::ByPatBtnClick);
        connect(ByDocBtn, &QPushButton::clicked, this, &TVissForm::ByDocBtnClick);
        connect(ByCabBtn, &QPushButton::clicked, this, &TVissForm::ByCabBtnClick);
        // Qt drops the cell index the signal carries and the bool the slot returns, so one method
        // serves the button and the double click.
        connect(grid, &QTableView::doubleClicked, this, &TVissForm::UpdExeBtnClick);
        break;
    }
    case TVissTab::Summary: {
        grid->setObjectName(QStringLiteral("VisSvoGrid"));
        SvoPanel = Named(new QLabel(page), "SvoPanel");
        lay->addWidget(SvoPanel);
        SvoDocRB = Named(new QRadioButton(QStringLiteral("По специалистам"), page), "SvoDocRB");
        SvoPatRB = Named(new QRadioButton(QStringLiteral("По клиентам"), page), "SvoPatRB");
        SvoOpeRB = Named(new QRadioButton(QStringLiteral("По регистраторам"), page), "SvoOpeRB");
        SvoDocRB->setChecked(true);
        PrintSPBtn = Btn(page, "PrintSPBtn", QStringLiteral("&Печать"),
                         QStringLiteral("Печать сводки или детального перечня "));
        connect(PrintSPBtn, &QPushButton::clicked, this, &TVissForm::PrintSPBtnClick);
        // The element type is spelled out because buttons of different classes give the compiler
        // no common type to deduce.
        for (QWidget* w : std::initializer_list<QWidget*>{SvoDocRB, SvoPatRB, SvoOpeRB, PrintSPBtn})
            buttons->addWidget(w);
        break;
    }
    case TVissTab::CallList: {
        grid->setObjectName(QStringLiteral("VibGrid"));
        VibPanel =
            Named(new QLabel(QStringLiteral("Сопровождение - список обзвонов (Call - лист)"), page),
                  "VibPanel");
        lay->addWidget(VibPanel);
        VibInsBtn = Btn(page, "VibInsBtn", QStringLiteral("&Новый вызов"));
        VibUpdBtn = Btn(page, "VibUpdBtn", QStringLiteral("&Изменить вызов"));
        VibDelBtn = Btn(page, "VibDelBtn", QStringLiteral("&Удалить вызов"));
        VisDayBtn = Btn(page, "VisDayBtn", QStringLiteral("&Записать"), QStringLiteral("Записать"));
        NotDoneCB = Box(page, "NotDoneCB", QStringLiteral("Не выполненные"));
        for (QWidget* w :
             std::initializer_list<QWidget*>{VibInsBtn, VibUpdBtn, VibDelBtn, VisDayBtn, NotDoneCB})
            buttons->addWidget(w);
        connect(VibInsBtn, &QPushButton::clicked, this, &TVissForm::VibInsItemClick);
        connect(VibUpdBtn, &QPushButton::clicked, this, &TVissForm::VibUpdItemClick);
        connect(VibDelBtn, &QPushButton::clicked, this, &TVissForm::VibDelItemClick);
        connect(VisDayBtn, &QPushButton::clicked, this, &TVissForm::VisDayBtnClick);
        // Refreshes the list alone, unlike the boxes of the filter panel, which refresh the
        // summary too.
        connect(NotDoneCB, &QCheckBox::toggled, this, &TVissForm::InitRefreshVis);
        connect(grid, &QTableView::doubleClicked, this, &TVissForm::VibUpdItemClick);
        break;
    }
    case TVissTab::HomeCalls: {
        grid->setObjectName(QStringLiteral("VikGrid"));
        VikInsBtn = Btn(page, "VikInsBtn", QStringLiteral("&Добавить"),
                        QStringLiteral("Добавить новый вызов на дом"));
        VikUpdBtn = Btn(page, "VikUpdBtn", QStringLiteral("&Изменить"));
        VikDelBtn = Btn(page, "VikDelBtn", QStringLiteral("&Удалить"),
                        QStringLiteral("Удалить вызов на дом"));
        for (QPushButton* b : {VikInsBtn, VikUpdBtn, VikDelBtn})
            buttons->addWidget(b);
        // Home calls go through the slots of the detailed tab. These take the visit from the
        // shared query, and InsExeBtnClick() looks at the active tab to choose the type of a new
        // record.
        connect(VikInsBtn, &QPushButton::clicked, this, &TVissForm::InsExeBtnClick);
        connect(VikUpdBtn, &QPushButton::clicked, this, &TVissForm::UpdExeBtnClick);
        connect(VikDelBtn, &QPushButton::clicked, this, &TVissForm::DelExeBtnClick);
        connect(grid, &QTableView::doubleClicked, this, &TVissForm::UpdExeBtnClick);
        break;
    }
    case TVissTab::Emergency: {
        grid->setObjectName(QStringLiteral("VicGrid"));
        VicInsBtn = Btn(page, "VicInsBtn", QStringLiteral("&Новый вызов"),
                        QStringLiteral("Вставить новый прием"));
        VicUpdBtn = Btn(page, "VicUpdBtn", QStringLiteral("&Изменить вызов"));
        VicDelBtn = Btn(page, "VicDelBtn", QStringLiteral("&Удалить вызов"));
        connect(VicDelBtn, &QPushButton::clicked, this, &TVissForm::VicDelItemClick);
        PrintVicsQRBtn = Btn(page, "PrintVicsQRBtn", QStringLiteral("Детальный отчет"),
                             QStringLiteral("Печать детального отчета по вызовам скорой помощи"));
        VirsQRBtn = Btn(page, "VirsQRBtn", QStringLiteral("Реестр"),
                        QStringLiteral("Печать реестра оказанной скорой помощи по организации"));
        // Stays off until the organisation filter is ticked; EnableRegistry() switches it after
        // each filter change that FilterChanged() handles.
        VirsQRBtn->setEnabled(false);
        PrintCallCardBtn = Btn(page, "PrintCallCardBtn", QStringLiteral("Карта вызова"),
                               QStringLiteral("Печать карты вызова скорой помощи"));
        PrintMinutesCB = Box(page, "PrintMinutesCB", QStringLiteral("Печатать минуты"), true);
        PrintServicesCB =
            Box(page, "PrintServicesCB", QStringLiteral("Печатать карту с услугами"), true);
        for (QPushButton* b :
             {VicInsBtn, VicUpdBtn, VicDelBtn, PrintCallCardBtn, PrintVicsQRBtn, VirsQRBtn})
            buttons->addWidget(b);
        auto* marks = new QHBoxLayout;
        marks->addWidget(PrintMinutesCB);
        marks->addWidget(PrintServicesCB);
        marks->addStretch();
        lay->addLayout(marks);
        connect(VicInsBtn, &QPushButton::clicked, this, &TVissForm::VicInsItemClick);
        connect(VicUpdBtn, &QPushButton::clicked, this, &TVissForm::VicUpdItemClick);
        connect(PrintCallCardBtn, &QPushButton::clicked, this, &TVissForm::PrintCallCardClick);
        connect(PrintVicsQRBtn, &QPushButton::clicked, this, &TVissForm::PrintVicsQRBtnClick);
        connect(VirsQRBtn, &QPushButton::clicked, this, &TVissForm::VirsQRBtnClick);
        connect(grid, &QTableView::doubleClicked, this, &TVissForm::VicUpdItemClick);
        break;
    }
    case TVissTab::Cards:
        grid->setObjectName(QStringLiteral("VicdGrid"));
        connect(grid, &QTableView::doubleClicked, this, &TVissForm::UpdExeBtnClick);
        break;
    }
    lay->addLayout(buttons);
    lay->addWidget(grid, 1);
    // One column of each tab's grid takes the free width, on resize and whenever the list comes
    // to the grid at a change of tab: the service, the name, the registrar, the client, the room.
    // The others are as wide as their titles and the values in sight need (a specialist's or a
    // client's full name), the list scrolling sideways rather than cut them.
    static const std::map<TVissTab, const char*> fitted = {
        {TVissTab::Detailed, "JOB_NAME"},   {TVissTab::Summary, "PER_FULL_NAME"},
        {TVissTab::CallList, "VIS_OPE_NO"}, {TVissTab::HomeCalls, "PAT_NAME"},
        {TVissTab::Emergency, "PAT_NAME"},  {TVissTab::Cards, "CAB_CODE"}};
    // All six tabs have an entry in the map. A new tab without one would make at() throw
    // std::out_of_range while the window is being built.
    KeepColumnsSizedAndFitted(grid, QLatin1String(fitted.at(tab)), -1, 420);
    // The summary's header is connected in the constructor to a slot of its own, since the two
    // lists keep separate sort orders.
    if (tab != TVissTab::Summary)
        connect(grid->horizontalHeader(), &QHeaderView::sectionClicked, this,
                &TVissForm::VisGridTitleClick);
    Q_UNUSED(caption);
    Q_UNUSED(g);
    return page;
}

// Lays out the filter panel row by row and connects its controls at the end. Starting ticks are
// given while the boxes are created, before those connections, so building the panel starts no
// refresh; the tabs and labels a refresh writes to do not exist yet at this point.
void TVissForm::BuildFilters(QWidget* panel)
{
    auto* g = new QGridLayout(panel);
    int row = 0;
    // Puts up to three widgets in the next grid row and moves on. A fourth one, such as the "<"
    // buttons, is added afterwards at row - 1, because row already points past the line just laid.
    auto line = [&](QWidget* a, QWidget* b = nullptr, QWidget* c = nullptr) {
        g->addWidget(a, row, 0);
        if (b)
            g->addWidget(b, row, 1);
        if (c)
            g->addWidget(c, row, 2);
        ++row;
    };
    // These fields show the name that belongs to a key held in a member such as FPatNo. They are
    // read only because typed text would not change that key; the pickers and row buttons set both
    // together.
    auto ro = [panel](const char* name) {
        auto* e = Named(new QLineEdit(panel), name);
        e->setReadOnly(true);
        return e;
    };
    CabCB = Box(panel, "CabCB", QStringLiteral("Помещ:"));
    CabCodeE = ro("CabCodeE");
    CabNameE = ro("CabNameE");
    CabSelBtn = Btn(panel, "CabSelBtn", QStringLiteral("..."));
    CabRowBtn = Btn(panel, "CabRowBtn", QStringLiteral("<"),
                    QStringLiteral("Отфильтровать по кабинету из списка"));
    line(CabCB, CabCodeE, CabSelBtn);
    g->addWidget(CabRowBtn, row - 1, 3);
    line(new QLabel(panel), CabNameE);
    VisTypeCB = Box(panel, "VisTypeCB", QStringLiteral("Тип:"));
    VisTypeCombo = Named(new QComboBox(panel), "VisTypeCombo");
    line(VisTypeCB, VisTypeCombo);
    PatCB = Box(panel, "PatCB", QStringLiteral("Клиент:"));
    PatE = ro("PatE");
    PatSelBtn = Btn(panel, "PatSelBtn", QStringLiteral("..."));
    line(PatCB, PatE, PatSelBtn);
    PatRowBtn = Btn(panel, "PatRowBtn", QStringLiteral("<"),
                    QStringLiteral("Отфильтровать по клиенту из списка"));
    g->addWidget(PatRowBtn, row - 1, 3);
    OrgCB = Box(panel, "OrgCB", QStringLiteral("Организация:"));
    OrgCB->setToolTip(
        QStringLiteral("По пациентам оплачивающей организации или страховой компании"));
    OrgE = ro("OrgE");
    OrgSelBtn = Btn(panel, "OrgSelBtn", QStringLiteral("..."));
    line(OrgCB, OrgE, OrgSelBtn);
    OpeCB = Box(panel, "OpeCB", QStringLiteral("Регистратор:"));
    OpeCB->setToolTip(QStringLiteral("По регистратору"));
    OpeE = ro("OpeE");
    OpeSelBtn = Btn(panel, "OpeSelBtn", QStringLiteral("..."));
    line(OpeCB, OpeE, OpeSelBtn);
    PmtCB = Box(panel, "PmtCB", QStringLiteral("ФО:"));
    PmtDBC = Named(new QComboBox(panel), "PmtDBC");
    BlackCB = Box(panel, "BlackCB", QStringLiteral("+"));
    line(PmtCB, PmtDBC, BlackCB);
    DocCB = Box(panel, "DocCB", QStringLiteral("Специалист:"));
    DocE = ro("DocE");
    DocSelBtn = Btn(panel, "DocSelBtn", QStringLiteral("..."));
    line(DocCB, DocE, DocSelBtn);
    DocRowBtn = Btn(panel, "DocRowBtn", QStringLiteral("<"),
                    QStringLiteral("Отфильтровать по специалисту 1 из списка"));
    g->addWidget(DocRowBtn, row - 1, 3);
    StaffCB = Box(panel, "StaffCB", QStringLiteral("Только штатные"));
    line(StaffCB);
    AdgCB = Box(panel, "AdgCB", QStringLiteral("Рекл. группа:"));
    AdgLCB = Named(new QComboBox(panel), "AdgLCB");
    line(AdgCB, AdgLCB);
    AdsCB = Box(panel, "AdsCB", QStringLiteral("Рекл. источ.:"));
    AdsLCB = Named(new QComboBox(panel), "AdsLCB");
    line(AdsCB, AdsLCB);
    PreCB = Box(panel, "PreCB", QStringLiteral("Включая предзапись"), true);
    line(PreCB);
    PlanCB = Box(panel, "PlanCB", QStringLiteral("План"), true);
    // Shown ticked and locked: Filters() reads FactCB alone to choose between plan and fact.
    PlanCB->setEnabled(false);
    FactCB = Box(panel, "FactCB", QStringLiteral("Факт"));
    line(PlanCB, FactCB);
    CardsCB = Box(panel, "CardsCB", QStringLiteral("Невозврат карт"));
    line(CardsCB);
    OrdCB = Box(panel, "OrdCB", QStringLiteral("По счету:"));
    // Typing here starts no refresh; Filters() takes the text at the next one.
    OrdE = Named(new QLineEdit(panel), "OrdE");
    line(OrdCB, OrdE);
    VisNoCB = Box(panel, "VisNoCB", QStringLiteral("ID:"));
    VisNoE = Named(new QLineEdit(panel), "VisNoE");
    VisNoE->setToolTip(QStringLiteral("По номеру приема / вызова"));
    line(VisNoCB, VisNoE);
    // A number filter whose text is no number lists nothing; this says why.
    NumberNoteL = Named(new QLabel(panel), "NumberNoteL");
    NumberNoteL->setWordWrap(true);
    NumberNoteL->setStyleSheet(QStringLiteral("color: #c00000"));
    NumberNoteL->hide();
    g->addWidget(NumberNoteL, row++, 0, 1, 3);
    StatGB = Named(new QGroupBox(panel), "StatGB");
    auto* sg = new QGridLayout(StatGB);
    const char* groups[] = {"Обращения:", "Записи:", "Консультац:", "Лечения:"};
    // The rows hold 4, 1, 4 and 2 boxes, numbered through in StatCBs: requests 0 to 3, records 4,
    // consultations 5 to 8, treatments 9 and 10. Filters() passes the ticks on in this order and
    // ApplyEditionCaptions() addresses number 4, so a box inserted here shifts the meaning of
    // those behind it.
    const std::vector<std::vector<const char*>> boxes = {
        {"П", "ПР", "РК", "ПВТ"}, {"П"}, {"П", "ПР", "РК", "ПВТ"}, {"П", "Л"}};
    for (int r = 0; r < 4; ++r) {
        StatGroupLs.push_back(new QLabel(QString::fromUtf8(groups[r]), StatGB));
        sg->addWidget(StatGroupLs.back(), r, 0);
        for (size_t c = 0; c < boxes[size_t(r)].size(); ++c) {
            auto* b = new QCheckBox(QString::fromUtf8(boxes[size_t(r)][c]), StatGB);
            b->setObjectName(QStringLiteral("StatCB%1").arg(StatCBs.size()));
            StatCBs.push_back(b);
            sg->addWidget(b, r, int(c) + 1);
        }
    }
    g->addWidget(StatGB, row++, 0, 1, 3);
    // The empty row after the last one takes the free height and keeps the filters together at the
    // top.
    g->setRowStretch(row, 1);

    // Ticking a box refreshes both lists; "ID:" refreshes nothing by itself.
    for (QCheckBox* b : {PeriodCB, CabCB, VisTypeCB, PatCB, OrgCB, OpeCB, PmtCB, BlackCB, DocCB,
                         StaffCB, AdgCB, AdsCB, PreCB, FactCB, CardsCB, OrdCB})
        connect(b, &QCheckBox::toggled, this, &TVissForm::FilterChanged);
    for (QCheckBox* b : StatCBs)
        connect(b, &QCheckBox::toggled, this, &TVissForm::FilterChanged);
    // The signal textEdited comes from the user's typing only, so text set by code would not tick
    // the box.
    connect(VisNoE, &QLineEdit::textEdited, this, [this] { VisNoCB->setChecked(true); });
    connect(DateSE, &QDateEdit::dateChanged, this, &TVissForm::FilterChanged);
    connect(DateFE, &QDateEdit::dateChanged, this, &TVissForm::FilterChanged);
    connect(PatSelBtn, &QPushButton::clicked, this, &TVissForm::PatSelBtnClick);
    connect(DocSelBtn, &QPushButton::clicked, this, &TVissForm::DocSelBtnClick);
    connect(OrgSelBtn, &QPushButton::clicked, this, &TVissForm::OrgSelBtnClick);
    connect(OpeSelBtn, &QPushButton::clicked, this, &TVissForm::OpeSelBtnClick);
    connect(CabSelBtn, &QPushButton::clicked, this, &TVissForm::CabSelBtnClick);
    // Closing a drop-down takes its value; the group, source and type ones tick their boxes.
    connect(PmtDBC, &QComboBox::activated, this, &TVissForm::FilterChanged);
    // The sources depend on the group, so FillCombos() reloads them before the closing
    // FilterChanged() reads the chosen source. Refilling cannot come back here, because activated
    // is sent for the user's choice and not for setCurrentIndex().
    connect(AdgLCB, &QComboBox::activated, this, [this] {
        AdgCB->setChecked(true);
        FillCombos();
        FilterChanged();
    });
    connect(AdsLCB, &QComboBox::activated, this, [this] {
        AdsCB->setChecked(true);
        FilterChanged();
    });
    connect(VisTypeCombo, &QComboBox::activated, this, [this] {
        VisTypeCB->setChecked(true);
        FilterChanged();
    });
}

// Refills the four drop-downs and keeps the user's choice where its key is still among the rows.
// It runs once while the window is built and again when another advertising group is picked.
void TVissForm::FillCombos()
{
    auto fill = [this](QComboBox* box, const QString& sql, const QVariantMap& params = {}) {
        const QVariant kept = box->currentData();
        box->clear();
        TQuery q(FDM->Vis().Database());
        q.SetSql(sql);
        for (auto it = params.begin(); it != params.end(); ++it)
            q.SetParam(it.key(), it.value());
        try {
            q.Open();
            // The first column of each statement is the key stored with the item, the second the
            // text shown. Keys are stored as floating-point numbers, which is also how Filters()
            // reads them back.
            for (; !q.Eof(); q.Next())
                box->addItem(q.Fields(1).AsString(), q.Fields(0).AsFloat());
        } catch (const EDatabaseError&) {
            return; // a table this base lacks leaves its drop-down empty
        }
        const int at = box->findData(kept);
        if (at >= 0)
            box->setCurrentIndex(at);
    };
    // Method 121 is left out of the list unless the "+" box is ticked when the drop-down is
    // filled.
    QString pmt = QStringLiteral("select PMT_NO, PMT_NAME from PAYMETHODS");
    if (!BlackCB->isChecked())
        pmt += QStringLiteral(" where PMT_NO <> 121");
    fill(PmtDBC, pmt + QStringLiteral(" order by PMT_NAME"));
    fill(VisTypeCombo, QStringLiteral("select VTY_NO, VTY_NAME from VISTYPES order by VTY_CODE"));
    fill(AdgLCB, QStringLiteral("select ADG_NO, ADG_NAME from ADVGROUPS order by ADG_NAME"));
    // Must come after the fill of AdgLCB, whose current key is bound here. With no group in the
    // box the key is 0.
    fill(AdsLCB,
         QStringLiteral("select ADS_NO, ADS_NAME from ADVSOURCES where ADS_ADG_NO = :Adg "
                        "order by ADS_NAME"),
         {{QStringLiteral("Adg"), AdgLCB->currentData().toDouble()}});
}

TVissTab TVissForm::ActiveTab() const
{
    // The tab index is the enum value, so the tabs have to be added in the order of TVissTab. A
    // hidden tab keeps its index, which lets ApplyEditionCaptions() hide tabs without upsetting
    // this.
    return TVissTab(VisPC->currentIndex());
}

void TVissForm::SetActiveTab(TVissTab tab)
{
    VisPC->setCurrentIndex(int(tab));
}

QString TVissForm::ActiveTabCaption() const
{
    return VisPC->tabText(VisPC->currentIndex());
}

QTableView* TVissForm::ActiveGrid() const
{
    // Same order as the addTab() calls in the constructor; the tab index picks the grid.
    QTableView* grids[] = {VisGrid, VisSvoGrid, VibGrid, VikGrid, VicGrid, VicdGrid};
    return grids[VisPC->currentIndex()];
}

// Takes a copy of the filter controls for one refresh. Keys and texts are copied whether or not
// their box is ticked, and the By flags say which of them count. The timer and both refreshes use
// it, so a new control has to be read here to have an effect.
TVissFilters TVissForm::Filters() const
{
    TVissFilters f;
    f.ByPeriod = PeriodCB->isChecked();
    f.DateS = DateSE->date();
    f.DateF = DateFE->date();
    f.ByCab = CabCB->isChecked();
    f.CabNo = FCabNo;
    f.ByVty = VisTypeCB->isChecked();
    f.VtyNo = VisTypeCombo->currentData().toDouble();
    f.ByPat = PatCB->isChecked();
    f.PatNo = FPatNo;
    f.ByOrg = OrgCB->isChecked();
    f.OrgNo = FOrgNo;
    f.ByOpe = OpeCB->isChecked();
    f.OpeNo = FOpeNo;
    f.ByPmt = PmtCB->isChecked();
    f.PmtNo = PmtDBC->currentData().toDouble();
    // Needs the right as well as the tick, so a ticked box alone does not bring the hidden rows
    // in.
    f.WithHidden = BlackCB->isChecked() && HasUserFunction(100000);
    f.ByDoc = DocCB->isChecked();
    f.DocNo = FDocNo;
    f.OnlyStaff = StaffCB->isChecked();
    f.ByAdg = AdgCB->isChecked();
    f.AdgNo = AdgLCB->currentData().toDouble();
    f.ByAds = AdsCB->isChecked();
    f.AdsNo = AdsLCB->currentData().toDouble();
    f.WithPreBooking = PreCB->isChecked();
    f.Fact = FactCB->isChecked();
    f.CardsOut = CardsCB->isChecked();
    f.ByOrd = OrdCB->isChecked();
    f.OrdText = OrdE->text();
    const TVissTab tab = TVissTab(VisPC->currentIndex());
    // With the summary in front the visit number is left aside even when its box is ticked, as a
    // summary row stands for a person and not for one visit.
    f.ByVisNo = VisNoCB->isChecked() && tab != TVissTab::Summary;
    f.VisNoText = VisNoE->text();
    f.NotDone = NotDoneCB->isChecked();
    for (QCheckBox* b : StatCBs)
        f.StatBoxes.push_back(b->isChecked());
    f.Div = MainDivFilter(QStringLiteral("PRP_DIV_NO"));
    // Own data only: whatever the controls say.
    f.OwnOnly = HasUserFunction(VisOwnDataRight);
    f.OwnPerNo = MainState().UserPerNo;
    return f;
}

// SvoDocRB is not asked: specialists are what remains when neither of the other two is chosen.
TVissSvoBy TVissForm::SvoBy() const
{
    return SvoPatRB->isChecked()   ? TVissSvoBy::Pat
           : SvoOpeRB->isChecked() ? TVissSvoBy::Ope
                                   : TVissSvoBy::Doc;
}

void TVissForm::FilterChanged()
{
    // Code that sets several controls raises FRefreshing first and refreshes once at the end.
    // Without this test SetDay() could reread both lists for each date and for the tick as well.
    if (FRefreshing)
        return;
    EnableRegistry();
    InitRefreshAll();
}

void TVissForm::EnableRegistry()
{
    VirsQRBtn->setEnabled(OrgCB->isChecked());
}

void TVissForm::InitRefreshAll()
{
    InitRefreshVis();
    InitRefreshVisSvo();
}

// Rereads the detailed list with the current filters and sort order, then the note and the
// counters. A failed refresh leaves the query closed, for which Counters() returns an empty set,
// so the labels do not keep the figures of the previous list.
void TVissForm::InitRefreshVis()
{
    // The summary has no detailed list of its own, so the one last shown is refreshed behind it.
    // Going from the call list to the summary and changing a filter there rereads the call list,
    // because FModel is still on that tab; if it has been on none of them, the first tab's list is
    // used.
    TVissTab tab = ActiveTab();
    if (tab == TVissTab::Summary)
        tab = FModel->Tab() == TVissTab::Summary ? TVissTab::Detailed : FModel->Tab();
    FDM->RefreshList(tab, Filters(), FOrder);
    ShowNumberNote();
    ShowVisitStatistics();
}

void TVissForm::ShowNumberNote()
{
    const QString note = FDM->NotANumber();
    NumberNoteL->setText(note);
    NumberNoteL->setVisible(!note.isEmpty());
}

// Rereads the summary, then sets the title of its first column, the heading with the number of
// rows, and the totals. The note is updated before the test for failure, so it matches the filters
// in either case.
void TVissForm::InitRefreshVisSvo()
{
    const bool opened = FDM->RefreshSvo(SvoBy(), Filters(), FSvoOrder);
    ShowNumberNote();
    if (!opened)
        return;
    static const char* titles[] = {"Специалисты", "Клиенты", "Регистраторы"};
    static const char* panels[] = {"Сводка по специалистам - ", "Сводка по клиентам - ",
                                   "Сводка по регистраторам - "};
    // Used as an index into both arrays above, which must therefore follow the order of
    // TVissSvoBy: specialists, clients, registrars.
    const int by = int(SvoBy());
    FSvoModel->SetFirstTitle(QString::fromUtf8(titles[by]));
    SvoPanel->setText(QString::fromUtf8(panels[by]) +
                      QString::number(FDM->TabSvoQuery().RecordCount()) +
                      QStringLiteral(" записей"));
    ShowSummaryTotals();
}

void TVissForm::ShowVisitStatistics()
{
    // The tabs are locked while Counters() moves through the query that the five grids share, so
    // the user cannot switch lists in the middle of the walk.
    VisPC->setEnabled(false);
    FCounters = FDM->Counters();
    VisPC->setEnabled(true);
    const TVissCounters& c = FCounters;
    // Writes the counters of the five detailed tabs at once, though only the groups of the current
    // tab are visible. Amounts are padded to ten characters with two decimals, so 1500 becomes
    // "1500.00" after three spaces. With several currencies in the list the sum is replaced by
    // message 1879, as adding them up would mean nothing.
    const std::vector<std::pair<const char*, QString>> values = {
        {"TotalL", c.TotalText()},
        {"ObrFirstL", Num(c.ObrFirst)},
        {"ObrRecomL", Num(c.ObrRecom)},
        {"ObrAdvL", Num(c.ObrAdv)},
        {"ObrTotalL", Num(c.ObrTotal)},
        {"ZapFirstL", Num(c.ZapFirst)},
        {"ZapTotalL", Num(c.ZapFirst)},
        {"KonFirstL", Num(c.KonFirst)},
        {"KonRecomL", Num(c.KonRecom)},
        {"KonAdvL", Num(c.KonAdv)},
        {"KonTotalL", Num(c.KonTotal)},
        {"OrdFirstL", Num(c.OrdFirst)},
        {"OrdRepeatL", Num(c.OrdRepeat)},
        {"OrdTotalL", Num(c.OrdTotal)},
        {"CardsOutL", Num(c.CardsOut)},
        {"CardsInL", Num(c.CardsIn)},
        {"CardsNotBackL", Num(c.CardsNotBack())},
        {"CallKmL", Num(c.SumKm)},
        {"CallObrL", Num(c.SumObr)},
        {"CallZapL", Num(c.SumZap)},
        {"CallKonL", Num(c.SumKon)},
        {"CallOrdL", Num(c.SumOrd)},
        {"WorkOffL", c.WorkOffText()},
        {"MinutesL", QString::asprintf("%10.2f", c.Minutes)},
        {"SumL", c.MixedCurrencies ? GetMes(1879) : QString::asprintf("%10.2f", c.TotalPay)},
    };
    for (const auto& [name, text] : values)
        Counter[QString::fromLatin1(name)]->setText(text);
}

void TVissForm::ShowSummaryTotals()
{
    const TVissSvoTotals t = FDM->SvoTotals();
    Counter[QStringLiteral("SvoCountL")]->setText(t.CountText());
    Counter[QStringLiteral("SvoPlanL")]->setText(t.PlanText());
    Counter[QStringLiteral("SvoFactL")]->setText(t.FactText());
    Counter[QStringLiteral("SvoMeanPlanL")]->setText(t.MeanPlanText());
    Counter[QStringLiteral("SvoMeanFactL")]->setText(t.MeanFactText());
}

// Brings the shared model to the grid of the tab now in front and rereads the list for it. The
// counter panels are switched first, so this happens for the summary too.
void TVissForm::PageChanged()
{
    const TVissTab tab = ActiveTab();
    for (const auto& [group, panel] : FCounterPanels)
        panel->setVisible(ShowsGroup(tab, TCounterGroup(group)));
    // The summary has its own grid and model. FModel keeps its tab and its grid, which
    // InitRefreshVis() relies on while the summary is in front.
    if (tab == TVissTab::Summary)
        return;
    QTableView* grid = ActiveGrid();
    // Takes the model away from the grid that had it, so a hidden grid does not follow columns and
    // rows meant for another tab.
    for (QTableView* g : {VisGrid, VibGrid, VikGrid, VicGrid, VicdGrid})
        if (g != grid && g->model() == FModel)
            g->setModel(nullptr);
    // The tab is set before the model reaches the grid, because SizeColumns() measures the columns
    // the model has at that moment.
    FModel->SetTab(tab);
    // Returning from the summary to the same list finds the model still attached, so the column
    // widths the user has set survive. Coming from another detailed tab attaches it anew and sizes
    // the columns again.
    if (grid->model() != FModel) {
        grid->setModel(FModel);
        FModel->AttachView(grid);
        SizeColumns(grid, *FModel);
    }
    InitRefreshVis();
}

void TVissForm::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // A window can be shown many times; the preset and the first load belong to the first time
    // only.
    if (FShown)
        return;
    FShown = true;
    // The room filter preset of the settings.
    if (FCabNo == 0 && UserOption("OPT_JOB_BY_CAB").trimmed() == QLatin1String("1")) {
        // Text that is no number gives 0, and then no preset is made.
        FCabNo = UserOption("OPT_CAB_NO").toDouble();
        if (FCabNo != 0) {
            // The tick must not start a refresh of its own, since both lists are loaded at the end
            // of this method.
            FRefreshing = true;
            CabCB->setChecked(true);
            FRefreshing = false;
            CabNameE->setText(SelectStr(QStringLiteral("select CAB_NAME from CABINETS where "
                                                       "CAB_NO = :No"),
                                        {{QStringLiteral("No"), FCabNo}}));
        }
    }
    // Called by hand, because the first tab was current before the signal was connected. It loads
    // the detailed list; the summary needs the separate call below.
    PageChanged();
    InitRefreshVisSvo();
}

void TVissForm::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    // The event comes when the window gains activation and when it loses it; isActiveWindow()
    // leaves the first case. The form code stored here is what TimerTimer() compares before it
    // refreshes.
    if (event->type() == QEvent::ActivationChange && isActiveWindow()) {
        MainState().ActiveFormCode = VissFormSlot;
        ApplyEditionCaptions();
        ShowNavigatorWhenHidden();
    }
}

void TVissForm::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_F10) {
        InitRefreshAll();
        // Returning without the base call keeps the key event accepted, so F10 does not travel on
        // to the parent widget.
        return;
    }
    QWidget::keyPressEvent(event);
}

// Fits captions, visible tabs and tooltips to the installed edition. It runs at every activation
// of the window, so it has to give the same result when repeated; that is why most texts are set
// in both cases and not just changed for one.
void TVissForm::ApplyEditionCaptions()
{
    // The code falls into one of three groups or into none; an unlisted code keeps the general
    // captions set below.
    const QString code = ProfileCode;
    const bool clinic = code == QLatin1String("KARVELIN") || code == QLatin1String("KARVDENT");
    const bool home = code == QLatin1String("KARVHOME");
    const bool trade = code == QLatin1String("KARVFOOD") || code == QLatin1String("KARVSALE") ||
                       code == QLatin1String("KARVSTAFF") || code == QLatin1String("KARVWARE");
    QString caption = QStringLiteral("Общий учет приемов");
    QString det = QStringLiteral("Контакты и события - детальный перечень");
    QString vib = QStringLiteral("Сопровождение - список обзвонов (Call - лист)");
    if (clinic) {
        det = QStringLiteral("Приемы - детальный перечень");
        vib = QStringLiteral("Сопровождение - вызовы на прием (Call-лист)");
    } else if (home || trade) {
        caption = QStringLiteral("Общий учет контактов");
        det = QStringLiteral("Контакты - детальный перечень");
    }
    setWindowTitle(caption);
    if (parentWidget())
        parentWidget()->setWindowTitle(caption);
    DetPanel->setText(det);
    VibPanel->setText(vib);
    VisPC->setTabText(int(TVissTab::Emergency),
                      home ? QStringLiteral("Экстренные вызовы")
                           : QStringLiteral("Скорая помощь и экстренные вызовы"));
    // The trade group keeps the summary alone. Tabs are hidden and not removed, so their indexes
    // still match TVissTab.
    for (int i = 0; i < VisPC->count(); ++i)
        VisPC->setTabVisible(i, !trade || i == int(TVissTab::Summary));
    if (trade && ActiveTab() != TVissTab::Summary)
        SetActiveTab(TVissTab::Summary);
    StatGB->setVisible(!trade);
    CabCB->setText(clinic ? QStringLiteral("Кабинет:")
                   : home ? QStringLiteral("По помещению:")
                          : QStringLiteral("Помещ:"));
    PreCB->setText(home ? QStringLiteral("Включая псевдонимы")
                        : QStringLiteral("Включая предзапись"));
    PlanCB->setText(home ? QStringLiteral("Бронь") : QStringLiteral("План"));
    FactCB->setText(home ? QStringLiteral("Заселение") : QStringLiteral("Факт"));
    CardsCB->setText(home ? QStringLiteral("Невозврат ключей") : QStringLiteral("Невозврат карт"));
    PatCB->setText(home ? QStringLiteral("По клиенту:") : QStringLiteral("Клиент:"));
    OrdCB->setText(home ? QStringLiteral("По наряду:") : QStringLiteral("По счету:"));
    SvoPatRB->setText(home ? QStringLiteral("Сводка по клиентам") : QStringLiteral("По клиентам"));
    // The statistics groups: requests, bookings and stays of a residence.
    const char* const groups[2][4] = {{"Обращения:", "Записи:", "Консультац:", "Лечения:"},
                                      {"Заявки", "Бронь", "-", "Заселения:"}};
    // The second bound belongs to the arrays above, which have four captions per edition.
    for (size_t i = 0; i < StatGroupLs.size() && i < 4; ++i)
        StatGroupLs[i]->setText(QString::fromUtf8(groups[home ? 1 : 0][i]));
    // The records' box ("Записи:" П).
    if (StatCBs.size() > 4)
        StatCBs[4]->setToolTip(home ? QStringLiteral("Обычная") : QString());
    // Checking a radio button that is already checked emits nothing, so repeated activations do
    // not reread the summary.
    if (home) {
        SvoPatRB->setChecked(true);
        UpdatePatientBtn->setToolTip(QStringLiteral("Открыть карту проживающего"));
    }
    // A residence opens its residents' cards only while the clients window is open.
    UpdatePatientBtn->setEnabled(!home || ClientModuleExists());
}

// --- commands -----------------------------------------------------------------------------------

double TVissForm::RowNumber(const char* field)
{
    // Zero stands for "no record" in the callers: it is returned for a closed or empty list and
    // for a list without this column. The value comes from the row that is current now, so a
    // command reads it before it refreshes.
    TQuery& q = FDM->TabVVQuery();
    if (!q.Active() || q.IsEmpty() || !q.HasField(QString::fromLatin1(field)))
        return 0;
    return q.FieldByName(QString::fromLatin1(field)).AsFloat();
}

void TVissForm::FollowCurrentRow()
{
    if (!FFollowed)
        return;
    TQuery& q = *FFollowed;
    // With no row to follow the keys stay at their defaults, and the editor is refilled with those
    // instead of keeping the previous client. A summary row gives a person and no visit.
    TTemplateContext keys;
    if (q.Active() && !q.IsEmpty()) {
        keys.PerNo = q.FieldByName(QStringLiteral("PER_NO")).AsFloat();
        if (FFollowed == &FDM->TabVVQuery())
            keys.VisNo = q.FieldByName(QStringLiteral("VIS_NO")).AsFloat();
    }
    RefillTemplateEditor(keys);
}

// Turns the active filters into the starting values of a new record. The module keeps these values
// between commands, so they are cleared first; otherwise the client of an earlier insert could
// slip into this one. A ticked filter without a key sets nothing.
void TVissForm::PrepareDefaults()
{
    TVissDM& vis = FDM->Vis();
    vis.ClearDefaults();
    if (PatCB->isChecked() && FPatNo != 0)
        vis.DefPatNo = FPatNo;
    if (DocCB->isChecked() && FDocNo != 0)
        vis.DefDocNo = FDocNo;
    if (CabCB->isChecked() && FCabNo != 0)
        vis.DefCabNo = FCabNo;
    // The start is midnight of the period's end date and the end lies one slot later: with 5 March
    // and 30 minutes, 00:00 to 00:30. The cast makes the multiplication 64 bits wide.
    vis.DefDateS = QDateTime(DateFE->date(), QTime(0, 0));
    vis.DefDateF = vis.DefDateS.addSecs(qint64(VisSlotMinutes()) * 60);
}

bool TVissForm::InsExeBtnClick()
{
    PrepareDefaults();
    // A new home call gets the type its tab lists.
    const int vty = ActiveTab() == TVissTab::HomeCalls ? 102 : VisType::Visit;
    double key = 0;
    const bool stored = FDM->InsertVisit(vty, &key);
    if (stored) {
        // Refreshed first, because the refresh returns to the row that was current before; only
        // then can the list be moved to the new visit.
        InitRefreshVis();
        FDM->TabVVQuery().Locate(QStringLiteral("VIS_NO"), key);
    }
    return stored;
}

bool TVissForm::UpdExeBtnClick()
{
    // The key is 0 when the list has no current row, and then no editor opens.
    const double key = RowNumber("VIS_NO");
    if (key == 0)
        return false;
    const bool stored = FDM->EditVisit(key);
    if (stored)
        ShowVisitStatistics();
    return stored;
}

bool TVissForm::DelExeBtnClick()
{
    // DeleteVisit() turns down a key of 0 and reopens the list itself after a successful delete,
    // so just the counters are left to do.
    const bool done = FDM->DeleteVisit(RowNumber("VIS_NO"));
    if (done)
        ShowVisitStatistics();
    return done;
}

bool TVissForm::VibInsItemClick()
{
    PrepareDefaults();
    // A call is created without a room, even when PrepareDefaults() has just taken one from the
    // room filter.
    FDM->Vis().DefCabNo = 0;
    double key = 0;
    const bool stored = FDM->InsertVisit(VisType::Call, &key);
    if (stored) {
        InitRefreshVis();
        FDM->TabVVQuery().Locate(QStringLiteral("VIS_NO"), key);
    }
    return stored;
}

bool TVissForm::VibUpdItemClick()
{
    return UpdExeBtnClick();
}

bool TVissForm::VibDelItemClick()
{
    std::vector<double> keys;
    TQuery& q = FDM->TabVVQuery();
    // These are row numbers in the grid, used below as row numbers of the query; that holds
    // because the model shows the query's rows in their own order.
    const QList<int> rows = SelectedRowsInOrder(VibGrid);
    if (rows.isEmpty()) {
        ShowMessage(QStringLiteral("Выделите записи для удаления с помощью клавиш Ctrl + щелчок "
                                   "мыши или Shift + стрелки клавиатуры."));
        return false;
    }
    if (RowNumber("VIS_NO") == 0 || !AskYesNo(QStringLiteral("Удалить выделенные записи?")))
        return false;
    const int c = q.FindFieldIndex(QStringLiteral("VIS_NO"));
    // Reads by row and column without moving the current row. The keys are collected before the
    // delete, since the row numbers lose their meaning once the list is reread.
    for (int row : rows)
        keys.push_back(q.Value(row, c).toDouble());
    if (!FDM->DeleteCalls(keys))
        return false;
    // A refresh looks for the current row by its key. Stepping back gives it a neighbour that may
    // still exist: after deleting row 5 it looks for row 4.
    if (q.RecNo() > 1)
        q.Prior();
    InitRefreshVis();
    return true;
}

void TVissForm::VisDayBtnClick()
{
    const double key = RowNumber("VIS_NO");
    if (key == 0)
        return;
    // This command writes nothing through TVissRegDM, whose checks therefore do not cover it, so
    // the right is tested here before the day window opens.
    if (!TVissRegDM::MayWrite()) {
        ShowWarning(QStringLiteral("Нет права на изменение записей приема (только чтение)."));
        return;
    }
    TVissDM& vis = FDM->Vis();
    // The day window gets no arguments. It is handed the client, the origin and the number of the
    // call through the defaults of the visits module, which must be set before it opens.
    vis.DefPatNo = RowNumber("VIS_PAT_NO");
    vis.DefOrigin = QStringLiteral("Pat");
    vis.DefVibNo = key;
    if (!WindowFactory(VisDayFormSlot) || !MainForm()) {
        ShowMessage(QStringLiteral("Окно \"") + FormsRegistry().Title(VisDayFormSlot) +
                    QStringLiteral("\" в этой версии программы еще недоступно."));
        return;
    }
    // A window not open yet starts maximised; one already open keeps the state the user gave it.
    if (!FormsRegistry().Window(VisDayFormSlot))
        MainForm()->OpenSlotWindow(VisDayFormSlot, true);
    else
        MainForm()->OpenSlotWindow(VisDayFormSlot,
                                   FormsRegistry().Window(VisDayFormSlot)->isMaximized());
}

void TVissForm::VicInsItemClick()
{
    // An unticked filter writes 0 and so wipes out a client or specialist left by an earlier
    // command.
    FDM->Vis().DefPatNo = PatCB->isChecked() ? FPatNo : 0;
    FDM->Vis().DefDocNo = DocCB->isChecked() ? FDocNo : 0;
    if (OpenRecordWindow(RecordForm::Ors, 0))
        InitRefreshVis();
}

void TVissForm::VicUpdItemClick()
{
    const double ord = RowNumber("VIS_ORD_NO");
    // The test for 0 matters, because VicInsItemClick() uses 0 with the same call to start a new
    // record.
    if (ord != 0 && OpenRecordWindow(RecordForm::Ors, ord))
        InitRefreshVis();
}

namespace {

TCallCardPrint& CallCardPrint()
{
    // Created at the first call, so it is ready whenever SetCallCardPrint() runs, even during the
    // start of the program. It holds no function until then, which HasCallCardPrint() reports and
    // PrintCallCardClick() tests.
    static TCallCardPrint print;
    return print;
}

} // namespace

bool HasCallCardPrint()
{
    return bool(CallCardPrint());
}

void SetCallCardPrint(TCallCardPrint print)
{
    CallCardPrint() = std::move(print);
}

void TVissForm::PrintCallCardClick()
{
    const double ord = RowNumber("VIS_ORD_NO");
    if (ord == 0)
        return;
    if (!CallCardPrint()) {
        ShowMessage(QStringLiteral("Печать карты вызова недоступна."));
        return;
    }
    CallCardPrint()(RowNumber("VIS_PAT_NO"), RowNumber("VIS_NO"), ord,
                    PrintServicesCB->isChecked());
}

bool TVissForm::VicDelItemClick()
{
    // DeleteEmergency() refuses a key of 0 and rereads an open list itself; the counters follow
    // here.
    const bool done = FDM->DeleteEmergency(RowNumber("VIS_ORD_NO"));
    if (done)
        ShowVisitStatistics();
    return done;
}

void TVissForm::UpdatePatientBtnClick()
{
    // A tick while the card is open would reread the list behind it, so the timer rests and starts
    // again at the end if automatic refresh is ticked.
    Timer->stop();
    if (ActiveTab() == TVissTab::Summary) {
        TQuery& s = FDM->TabSvoQuery();
        // A summary by registrars opens no card here: the two branches below cover clients and
        // specialists.
        const double per =
            s.Active() && !s.IsEmpty() ? s.FieldByName(QStringLiteral("PER_NO")).AsFloat() : 0;
        if (per != 0 && SvoBy() == TVissSvoBy::Pat)
            OpenRecordWindow(RecordForm::Patient, per);
        else if (per != 0 && SvoBy() == TVissSvoBy::Doc)
            OpenRecordWindow(RecordForm::Doctor, per);
    } else if (const double pat = RowNumber("VIS_PAT_NO"); pat != 0) {
        OpenRecordWindow(RecordForm::Patient, pat);
    }
    // What the card changed shows at the row the list stood on: a course made there from the
    // visit ("Создать счет") gives the row its "Счет", where the list kept the number it had
    // read before the card opened.
    InitRefreshAll();
    if (AutoItem->isChecked())
        Timer->start();
}

void TVissForm::VisSvoGridCellClick(int column)
{
    TQuery& s = FDM->TabSvoQuery();
    // The clicked column is taken as the field number of the query, and only the name column opens
    // a card. Case is ignored because databases differ in how they return column names.
    if (!s.Active() || s.IsEmpty() ||
        s.FieldName(column).compare(QLatin1String("PER_FULL_NAME"), Qt::CaseInsensitive) != 0)
        return;
    const double per = s.FieldByName(QStringLiteral("PER_NO")).AsFloat();
    if (per == 0)
        return;
    Paused([&] {
        // Registrars open in the specialist's card as well. A client's card opens only when the
        // clients module is there.
        if (SvoBy() != TVissSvoBy::Pat)
            OpenRecordWindow(RecordForm::Doctor, per);
        else if (ClientModuleExists())
            OpenRecordWindow(RecordForm::Patient, per);
    });
}

// A given file name skips the dialog, so the export can also be run from code. False stands for a
// cancelled dialog, which shows no message, and for a failed export, which does.
bool TVissForm::ExtBtnClick(const QString& fileName)
{
    const TVissTab tab = ActiveTab();
    QString name = fileName;
    if (name.isEmpty()) {
        name = Dialogs().SaveFileName(QStringLiteral("Экспорт в текст"), QString(),
                                      QStringLiteral("Текст (*.txt);;Все файлы (*)"));
        if (name.isEmpty())
            return false;
    }
    QString error;
    if (!ExportGridText(ActiveGrid(), name, &error, VissExportTitle(tab))) {
        ShowError(error);
        return false;
    }
    return true;
}

void TVissForm::SetDay(const QDate& day)
{
    // The three setters below may each signal a change; muted, they lead to the one refresh at the
    // end.
    FRefreshing = true;
    DateSE->setDate(day);
    DateFE->setDate(day.addDays(1));
    PeriodCB->setChecked(true);
    FRefreshing = false;
    InitRefreshAll();
}

void TVissForm::LeftBtnClick()
{
    const QDate start = DateSE->date().isValid() ? DateSE->date() : QDate::currentDate();
    FRefreshing = true;
    // The old start becomes the end: 10 to 15 March turns into 9 to 10 March, so a longer period
    // shrinks to the day before it.
    DateFE->setDate(start);
    DateSE->setDate(start.addDays(-1));
    FRefreshing = false;
    InitRefreshAll();
}

void TVissForm::RightBtnClick()
{
    const QDate end = DateFE->date().isValid() ? DateFE->date() : QDate::currentDate().addDays(1);
    FRefreshing = true;
    // The mirror case: 10 to 15 March turns into 15 to 16 March, the day that begins at the old
    // end.
    DateSE->setDate(end);
    DateFE->setDate(end.addDays(1));
    FRefreshing = false;
    InitRefreshAll();
}

void TVissForm::VisGridTitleClick(int section)
{
    if (section < 0 || section >= FModel->columnCount())
        return;
    QString clause =
        VissOrderOf(FDM->Vis().Database()->Dialect(), VissSortField(FModel->Column(section)));
    // An empty clause marks a column that cannot be sorted by; the present order then stays.
    if (clause.isEmpty())
        return;
    ToggleSortOrder(clause, FOrderDir);
    // Kept in a member, so later refreshes, the timer's among them, use the same order.
    FOrder = clause;
    InitRefreshVis();
}

void TVissForm::VisSvoGridTitleClick(int section)
{
    if (section < 0 || section >= FSvoModel->columnCount())
        return;
    QString clause = VissSvoOrderOf(QString::fromLatin1(FSvoModel->Column(section).Field));
    if (clause.isEmpty())
        return;
    // The direction is separate from FOrderDir, so sorting the summary does not turn the detailed
    // list round.
    ToggleSortOrder(clause, FSvoOrderDir);
    FSvoOrder = clause;
    InitRefreshVisSvo();
}

void TVissForm::TimerTimer()
{
    const TVissFilters f = Filters();
    // The list is reread only for a one-day period, with the action ticked, while this window was
    // the last to report itself active and the detailed tab is in front.
    if (VissIsOneDay(f) && AutoItem->isChecked() && MainState().ActiveFormCode == VissFormSlot &&
        ActiveTab() == TVissTab::Detailed)
        InitRefreshVis();
    // Read again at each tick, so a changed option takes effect without reopening the window: 30
    // gives 30000 ms. Zero, a negative number or text that is no number stops the timer, but after
    // this tick has done its refresh.
    const int seconds = UserOption("OPT_VIS_TIMER").toInt();
    if (seconds <= 0) {
        Timer->stop();
        return;
    }
    Timer->setInterval(seconds * 1000);
}

void TVissForm::AutoItemClick()
{
    const int seconds = UserOption("OPT_VIS_TIMER").toInt();
    // Ticking the action with no positive interval in the options leaves the timer stopped.
    if (AutoItem->isChecked() && seconds > 0) {
        Timer->setInterval(seconds * 1000);
        Timer->start();
    } else {
        Timer->stop();
    }
}

// --- row buttons and pickers ------------------------------------------------------------------

void TVissForm::ByPatBtnClick()
{
    // A pressed button takes the client of the current row, a released one clears the filter. With
    // no current row the key is 0, so the box below is left unticked.
    FPatNo = ByPatBtn->isChecked() ? RowNumber("VIS_PAT_NO") : 0;
    TQuery& q = FDM->TabVVQuery();
    PatE->setText(ByPatBtn->isChecked() && FPatNo != 0
                      ? q.FieldByName(QStringLiteral("PAT_NAME")).AsString()
                      : QString());
    // Comes after the name was read: a change of the box runs FilterChanged(), which rereads the
    // list and may change the current row.
    PatCB->setChecked(ByPatBtn->isChecked() && FPatNo != 0);
    InitRefreshAll();
}

void TVissForm::ByDocBtnClick()
{
    // Under the own-data right FDocNo holds the user's own number and must not be replaced from a
    // row.
    if (HasUserFunction(VisOwnDataRight))
        return;
    FDocNo = ByDocBtn->isChecked() ? RowNumber("VIS_DOC_NO") : 0;
    TQuery& q = FDM->TabVVQuery();
    DocE->setText(ByDocBtn->isChecked() && FDocNo != 0
                      ? q.FieldByName(QStringLiteral("DOC_NAME")).AsString()
                      : QString());
    DocCB->setChecked(ByDocBtn->isChecked() && FDocNo != 0);
    InitRefreshAll();
}

void TVissForm::ByCabBtnClick()
{
    const bool down = ByCabBtn->isChecked();
    FCabNo = down ? RowNumber("VIS_CAB_NO") : 0;
    CabCodeE->setText(down ? FDM->TabVVQuery().FieldByName(QStringLiteral("CAB_CODE")).AsString()
                           : QString());
    if (!down)
        CabNameE->clear();
    // As with the client filter, key and code are taken from the row before this tick can start a
    // refresh.
    CabCB->setChecked(down);
    InitRefreshAll();
}

namespace {

// Key and name are written only after a confirmed choice, so the two stay in step.
bool Pick(TPickerKind kind, double current, double& key, QLineEdit* name)
{
    TPickRequest request;
    request.CurrentNo = current;
    TPickResult result;
    if (!RunPicker(kind, request, result))
        return false; // a cancelled picker changes nothing
    key = result.Key;
    name->setText(result.Name);
    return true;
}

} // namespace

void TVissForm::PickFilter(int kind, double& key, QLineEdit* name, QCheckBox* box)
{
    // The key goes in twice, by value as the current choice and by reference for the result, so
    // the picker starts from the old one.
    if (!Pick(TPickerKind(kind), key, key, name))
        return;
    FRefreshing = true;
    box->setChecked(true);
    FRefreshing = false;
    // Called directly, because a box that was already ticked emits nothing although another key
    // was picked. The mute above prevents a second refresh when it was not.
    FilterChanged();
}

void TVissForm::PatSelBtnClick()
{
    PickFilter(int(TPickerKind::Pat), FPatNo, PatE, PatCB);
}

void TVissForm::DocSelBtnClick()
{
    if (!HasUserFunction(VisOwnDataRight))
        PickFilter(int(TPickerKind::Doc), FDocNo, DocE, DocCB);
}

void TVissForm::OrgSelBtnClick()
{
    PickFilter(int(TPickerKind::Org), FOrgNo, OrgE, OrgCB);
}

void TVissForm::OpeSelBtnClick()
{
    // Registrars are chosen with the same picker as specialists; the number lands in FOpeNo.
    PickFilter(int(TPickerKind::Doc), FOpeNo, OpeE, OpeCB);
}

void TVissForm::CabSelBtnClick()
{
    // Rooms come from another picker, which returns its fields by name and gives a code besides
    // the name, so PickFilter() does not fit. The mute and the single FilterChanged() follow the
    // same pattern.
    const TLibPickResult r = LibPickers().Pick({TLibPicker::Cabinet, 0});
    if (!r.Ok)
        return;
    FCabNo = r.Number(QStringLiteral("CAB_NO"));
    CabCodeE->setText(r.Text(QStringLiteral("CAB_CODE")));
    CabNameE->setText(r.Text(QStringLiteral("CAB_NAME")));
    FRefreshing = true;
    CabCB->setChecked(true);
    FRefreshing = false;
    FilterChanged();
}

// --- prints
// ---------------------------------------------------------------------------------------

void TVissForm::Paused(const std::function<void()>& work)
{
    // The window's timer rests while a preview or a card is shown.
    Timer->stop();
    // The work has to block until the preview or card is closed, since the timer starts again as
    // soon as it returns.
    work();
    if (AutoItem->isChecked())
        Timer->start();
}

void TVissForm::PrintDet1BtnClick()
{
    Paused([this] { PreviewVissReport(*this, TVissReport::Det1); });
}

void TVissForm::PrintDet2BtnClick()
{
    Paused([this] { PreviewVissReport(*this, TVissReport::Det2); });
}

void TVissForm::PrintTalonBtnClick()
{
    // Without a current visit there is nothing to print and the timer is left running.
    if (const double key = RowNumber("VIS_NO"); key != 0)
        Paused([this, key] { FDM->Vis().PrintTalon(key); });
}

void TVissForm::PrintSPBtnClick()
{
    // The summary query belongs to the visits module, so the module is asked to print it.
    Paused([this] { FDM->Vis().PrintSvo(); });
}

void TVissForm::PrintVicsQRBtnClick()
{
    // No pause is needed: this button and the next stand on the emergency tab, and TimerTimer()
    // rereads the list only with the detailed tab in front.
    PreviewVissReport(*this, TVissReport::Vics);
}

void TVissForm::VirsQRBtnClick()
{
    PreviewVissReport(*this, TVissReport::Virs);
}

// --- registration
// ---------------------------------------------------------------------------------

void RegisterVissForm()
{
    // The owner passed in becomes the parent widget, which then deletes the window.
    RegisterWindowFactory(VissFormSlot, [](QWidget* owner) { return new TVissForm(owner); });
}
