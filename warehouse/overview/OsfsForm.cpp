/*
 * Builds the window that lists stock documents, their lines, the state of the store, lot turnover,
 * the turnover sheet and the inventory. The constructor creates the queries first, because the
 * grid models take pointers to them, then builds the widgets and the menus, sets the starting
 * filters, and connects the filters' signals last, so that filling in the form starts no reading
 * of its own. After that a filter change leads to InitRefreshAll, or to one list alone when only
 * that list depends on it. The tables of names and columns are indexed by TTab, which is also the
 * page index in OsfsPC, so their order must agree.
 */
#include "warehouse/overview/OsfsForm.h"
#include "warehouse/overview/OsfsFormParts.h"

#include "clients/card/PatCard.h"
#include "core/db/Database.h"
#include "core/db/Query.h"
#include "core/db/QueryModel.h"
#include "core/db/QueryWhole.h"
#include "core/lib/BaseLib.h"
#include "core/lib/BaseLibEdit.h"
#include "core/lib/Lib.h"
#include "core/lib/LibPickers.h"
#include "core/lib/Localization.h"
#include "core/lib/Messages.h"
#include "core/report/Report.h"
#include "core/shell/FormsRegistry.h"
#include "core/shell/Main.h"
#include "core/shell/MainState.h"
#include "core/shell/PreData.h"
#include "core/shell/RecordOpeners.h"
#include "core/shell/UserRights.h"
#include "core/ui/BaseLibWindows.h"
#include "core/ui/Dialogs.h"
#include "core/ui/FlowLayout.h"
#include "core/ui/GridColumns.h"
#include "core/ui/LibWidgets.h"
#include "core/ui/ListExport.h"
#include "core/ui/NamedWidgets.h"
#include "core/ui/PickDate.h"
#include "warehouse/StockUi.h"
#include "warehouse/documents/StockDocs.h"
#include "warehouse/ledger/StockState.h"
#include "warehouse/lots/LotPick.h"
#include "warehouse/lots/ParEdit.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSplitter>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTableView>
#include <QVBoxLayout>

#include <map>

namespace OsfsFormParts {

// The Russian literals are taken as UTF-8 bytes, so the source must stay saved in UTF-8; in
// another encoding the captions would come out garbled.
QString U(const char* text)
{
    return QString::fromUtf8(text);
}

// Runs in the same tab order as TabNames, so a tab added or moved there needs its title moved here
// too.
const char* const ExportTitles[] = {"НАКЛАДНЫЕ", "ДВИЖЕНИЕ МАТЕРИАЛОВ", "СОСТОЯНИЕ СКЛАДА",
                                    "ПАРТИИ",    "ОБОРОТНАЯ ВЕДОМОСТЬ", "ИНВЕНТАРИЗАЦИЯ ОСТАТКОВ"};
const char* const TypeCodes[] = {"INP", "GIV", "OUT", "GIO", "MOV", "MOC"};

// Gives the field names and captions of one tab's grid. The reference stays valid for the life of
// the program, so callers may keep it.
const TGridColumns& Columns(TOsfsForm::TTab tab)
{
    // Built once, at the first call, and in TTab order. Swapping two entries would compile and
    // show one list under another list's columns, while an entry left out at the end would leave
    // the last tab with an empty column set.
    static const std::array<TGridColumns, TOsfsForm::TabCount> columns{
        TGridColumns{{"OSB_NO", U("ID")},
                     {"OSB_TYPE", U("Тип")},
                     {"OSB_NUMBER", U("Номер")},
                     {"OSB_DATE", U("Дата")},
                     {"ORG_NAME", U("Поставщик")},
                     {"DIV_CODE", U("Со скл")},
                     {"OSB_SUM", U("Сумма")},
                     {"OSB_FR_PER_NAME", U("Отпустил")},
                     {"DIV_CODE_1", U("На скл")},
                     {"CAB_CODE", U("Каб")},
                     {"OSB_TO_PER_NAME", U("Получил")}},
        TGridColumns{{"OSF_DATE", U("Дата")},       {"STUFF_NAME", U("Материал")},
                     {"OSF_WAR_NO", U("Скл")},      {"OSF_PAR_NO", U("Пар")},
                     {"OSF_OSB_NO", U("Накл")},     {"OSF_ORD_NO", U("Счет")},
                     {"OSF_UPA", U("Уп")},          {"OSF_FAS", U("Фа")},
                     {"UNIT_DENOTE", U("Ед")},      {"OSF_FAL", U("Vф")},
                     {"OSF_STF_DEB", U("Прих")},    {"OSF_STF_GIV", U("Выд")},
                     {"OSF_STF_KRE", U("Расх")},    {"UNIT_DENOTE_1", U("Ед")},
                     {"OSF_DOC_NO", U("Спец")},     {"CAB_CODE", U("Каб")},
                     {"OSF_PLA_NUM", U("РМ")},      {"OSF_STF_PRC", U("Цена")},
                     {"PRC_TOT_DEB", U("Сумма П")}, {"PRC_TOT_GIV", U("Сумма В")},
                     {"PRC_TOT_KRE", U("Сумма Р")}, {"CUR_DENOTE", U("")},
                     {"OSF_PAT_NO", U("Кли")},      {"OSF_NO", U("ID")}},
        TGridColumns{{"PAR_DIV_NO", U("Скл")},
                     {"PAR_NO", U("Партия")},
                     {"STUFF_NAME", U("Материал")},
                     {"PAR_STF_PRC", U("Цена")},
                     {"CUR_DENOTE", U("-")},
                     {"SUMDEBGIV1", U("Остаток H")},
                     {"SUMDEB", U("Прих")},
                     {"SUMGIV", U("Выд")},
                     {"SUMDEBGIV2", U("Остаток K")},
                     {"UNIT_DENOTE", U("Ед.")}},
        TGridColumns{{"PAR_DIV_NO", U("Скл")},
                     {"PAR_NO", U("Партия")},
                     {"STUFF_NAME", U("Материал")},
                     {"PAR_STF_PRC", U("Цена")},
                     {"CUR_DENOTE", U("-")},
                     {"PAR_DATE_EX", U("Годен до")},
                     {"SUMDEB", U("Приход")},
                     {"SUMGIV", U("Выдано")},
                     {"SUMKRE", U("Расход")},
                     {"UNIT_DENOTE", U("Ед.")},
                     {"SUMDEBGIV", U("Прих - Выд")},
                     {"SUMGIVKRE", U("Выд - Расх")},
                     {"SUMDEBKRE", U("Прих - Расх")}},
        TGridColumns{{"STUFF_NAME", U("Материал")},
                     {"SNAP_DATE", U("Дата Н")},
                     {"WSF_DEBGIV", U("На скл Н")},
                     {"WSF_GIVKRE", U("На рук Н")},
                     {"SUM_DEB", U("Приход")},
                     {"SUM_GIV", U("Выдано")},
                     {"SUM_KRE", U("Расход")},
                     {"DIF_DEBGIV", U("На скл К")},
                     {"DIF_GIVKRE", U("На рук К")},
                     {"UNIT_DENOTE", U("Ед.")},
                     {"STUFF_MIN_DIV", U("Min С")},
                     {"STUFF_MIN_DOC", U("Min В")},
                     {"STUFF_MIN_CAB", U("Min К")},
                     {"STUFF_MIN_PLA", U("Min М")},
                     {"STUFF_NO", U("ID")},
                     {"DIF_DEBKRE", U("Пр - Расх")}},
        TGridColumns{{"WSF_DATE", U("Дата")},
                     {"STUFF_NAME", U("Материал")},
                     {"WSF_WAR_NO", U("Скл")},
                     {"WSF_CAB_NO", U("Каб")},
                     {"WSF_DOC_NO", U("Спец")},
                     {"WSF_PLA_NUM", U("РМ")},
                     {"WSF_DEBGIV", U("На складе")},
                     {"WSF_GIVKRE", U("На руках")},
                     {"UNIT_DENOTE", U("ед.")},
                     {"WSF_STF_PRC", U("СВЦ")},
                     {"CUR_DENOTE", U("-")}}};
    // The index is not checked, so the tab must be below TabCount.
    return columns[size_t(tab)];
}

// One table serves all the lists, although no single list has all these fields. A field shared by
// two lists, such as SUMDEB of the store state and of the lots, therefore shows the same number of
// decimals in both. A new figure column needs an entry here as well as in Columns.
void ShowFigureDecimals(QTableView* grid, TQuery& list)
{
    // Quantities: of the lines, of the lots, of the turnover sheet, of the inventory, and the
    // materials' minimum stocks; then money; last the inventory's "Всего" (a quantity).
    ShowFieldDecimals(grid, list, {{"OSF_STF_DEB", 3},   {"OSF_STF_GIV", 3},   {"OSF_STF_KRE", 3},
                                   {"SUMDEBGIV1", 3},    {"SUMDEB", 3},        {"SUMGIV", 3},
                                   {"SUMKRE", 3},        {"SUMDEBGIV2", 3},    {"SUMDEBGIV", 3},
                                   {"SUMGIVKRE", 3},     {"SUMDEBKRE", 3},     {"WSF_DEBGIV", 3},
                                   {"WSF_GIVKRE", 3},    {"SUM_DEB", 3},       {"SUM_GIV", 3},
                                   {"SUM_KRE", 3},       {"DIF_DEBGIV", 3},    {"DIF_GIVKRE", 3},
                                   {"DIF_DEBKRE", 3},    {"STUFF_MIN_DIV", 3}, {"STUFF_MIN_DOC", 3},
                                   {"STUFF_MIN_CAB", 3}, {"STUFF_MIN_PLA", 3}, {"OSB_SUM", 2},
                                   {"OSF_STF_PRC", 2},   {"PRC_TOT_DEB", 2},   {"PRC_TOT_GIV", 2},
                                   {"PRC_TOT_KRE", 2},   {"PAR_STF_PRC", 2},   {"WSF_STF_PRC", 2},
                                   {"WSF_CALC_SUM", 3}});
}

// Common setup of the grids: whole rows are selected, and cells can't be edited in place. Pass
// multi for a list whose commands work on several selected rows.
QTableView* MakeGrid(QWidget* parent, const char* name, bool multi)
{
    auto* grid = new QTableView(parent);
    grid->setObjectName(QLatin1String(name));
    grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid->setSelectionMode(multi ? QAbstractItemView::ExtendedSelection
                                 : QAbstractItemView::SingleSelection);
    grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // A fixed starting height of 20 pixels for rows; BuildGroupsPanel overrides it where names
    // must wrap.
    grid->verticalHeader()->setDefaultSectionSize(20);
    grid->horizontalHeader()->setSectionsClickable(true);
    return grid;
}

QCheckBox* Box(QWidget* parent, const char* name, const QString& text, bool checked)
{
    return NamedCheckBox(parent, name, text, checked);
}

QLineEdit* Edit(QWidget* parent, const char* name, bool readOnly)
{
    return NamedLineEdit(parent, name, {}, readOnly);
}

// The object name matters beyond styling: BuildMenus finds the button by it to tie a menu item to
// the button, so a rename here must be repeated there.
QPushButton* Button(QWidget* parent, const char* name, const QString& text, const QString& tip)
{
    auto* b = new QPushButton(text, parent);
    b->setObjectName(QLatin1String(name));
    if (!tip.isEmpty())
        b->setToolTip(tip);
    return b;
}

QRadioButton* Radio(QWidget* parent, const char* name, const QString& text, bool checked)
{
    auto* r = new QRadioButton(text, parent);
    r->setObjectName(QLatin1String(name));
    r->setChecked(checked);
    return r;
}

// The form keeps its dates as text in this format. An invalid QDate gives an empty string.
QString DateText(const QDate& d)
{
    return d.toString(QStringLiteral("dd.MM.yyyy"));
}

// A field that the query doesn't have counts as 0, so the caller can't tell a missing column from
// a true zero.
double Num(TQuery& q, int row, const char* field)
{
    const int col = q.FindFieldIndex(QLatin1String(field));
    return col < 0 ? 0 : q.Value(row, col).toDouble();
}

} // namespace OsfsFormParts

using namespace OsfsFormParts;

namespace {

// The filter column scrolls up and down only: it is never narrower than its filters need, so no
// filter is cut or reached by a sideways scroll.
class TFilterScroll : public QScrollArea
{
public:
    using QScrollArea::QScrollArea;
    QSize minimumSizeHint() const override
    {
        // The height stays that of the plain scroll area, so the column can still shrink
        // vertically and scroll. Only the width is raised: filters that need 260, a scroll bar of
        // 16 and a frame of 1 give 260 + 16 + 2 = 278. The bar's width is counted even while it is
        // hidden, so its appearance doesn't cover the filters. Before setWidget() there is no
        // content and the base size is returned.
        QSize size = QScrollArea::minimumSizeHint();
        if (const QWidget* content = widget())
            size.setWidth(std::max(size.width(), content->minimumSizeHint().width() +
                                                     verticalScrollBar()->sizeHint().width() +
                                                     2 * frameWidth()));
        return size;
    }
};

// BuildUi reads one name for each value below TabCount, so a new tab without a name here would
// read past the end of the array.
const char* const TabNames[] = {"Накладные",           "Движение",
                                "Состояние склада",    "Обороты по партиям",
                                "Оборотная ведомость", "Инвентаризация"};
const char* const PageNames[] = {"Нак", "Дв", "СС", "ОП", "ОВ", "Инв"};
// In tab order. The store state and the lots both use PAR_NO, and WSF_NO has no column in the
// inventory grid, so a key can't be assumed to be among the visible columns.
const char* const KeyFields[] = {"OSB_NO", "OSF_NO", "PAR_NO", "PAR_NO", "STUFF_NO", "WSF_NO"};

} // namespace

// One set of hooks for the whole program, created at the first call. It is returned by reference,
// so what one caller sets, the others see.
TOsfsExchangeHooks& OsfsExchangeHooks()
{
    static TOsfsExchangeHooks hooks;
    return hooks;
}

// --- construction -------------------------------------------------------------------------------

TOsfsForm::TOsfsForm(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("OsfsForm"));
    setWindowTitle(U("Общий учет материалов и оборудования"));
    LoadStockOptions();
    FDm = EnsureOsfsDM(qApp);
    TDatabase* db = FDm->Database();
    // The queries must exist before BuildUi, since BuildGroupsPanel hands the raw pointers of FSli
    // and FSub to its models. The form owns them through std::unique_ptr; the models only refer to
    // them.
    FOsf = std::make_unique<TQuery>(db);
    FScl = std::make_unique<TQuery>(db);
    FSvo = std::make_unique<TQuery>(db);
    // The turnover summary works out every material of the period before its first row, and has a
    // row at most for each material: one run gives its rows and the count its caption shows, where
    // each page and the count would run all of it again.
    SetReadWhole(*FSvo, true);
    FWsf1 = std::make_unique<TQuery>(db);
    FSli = std::make_unique<TQuery>(db);
    FSub = std::make_unique<TQuery>(db);
    // All lists start out of date, since none has been read yet. Later a filter can mark a hidden
    // list here instead of reading it at once, as the document filters do in ConnectRefreshers.
    FStale.fill(true);
    // The starting order: by date for documents, lines and inventory, by material name for the
    // other three. Each field is one of that tab's entries in Columns.
    FOrders[OsbTab] = {QStringLiteral("OSB_DATE"), false};
    FOrders[OsfTab] = {QStringLiteral("OSF_DATE"), false};
    FOrders[SclTab] = {QStringLiteral("STUFF_NAME"), false};
    FOrders[ParTab] = {QStringLiteral("STUFF_NAME"), false};
    FOrders[SvoTab] = {QStringLiteral("STUFF_NAME"), false};
    FOrders[WsfTab] = {QStringLiteral("WSF_DATE"), false};
    // Both organisation filters start from our own organisation. Without the PreDM module the two
    // numbers keep their initial values. The names are put into the edits only after BuildUi,
    // which creates those edits.
    if (TPreDM* pre = PreDM()) {
        OrgFrNo = OrgToNo = pre->OurOrgNo;
    }
    // BuildMenus looks up buttons and grids that BuildUi creates, so these two can't change
    // places.
    BuildUi();
    BuildMenus();
    LocalizeForm(this);
    OrgFrE->setText(StockNames::OrgName(OrgFrNo));
    OrgToE->setText(StockNames::OrgName(OrgToNo));
    InitBlackCB(BlackCB);
    // A user with this function sees the form fixed to their own person: the specialist filter is
    // filled and ticked, and every control handled here that could change it is disabled. It runs
    // before ConnectRefreshers, so ticking the box doesn't start a search yet.
    if (HasUserFunction(OsfsOwnDataRight)) {
        DocNo = MainState().UserPerNo;
        DocE->setText(StockNames::PersonName(DocNo));
        ByDocCB->setChecked(true);
        ByDocCB->setEnabled(false);
        DocSelBtn->setEnabled(false);
        if (auto* take = findChild<QPushButton*>(QStringLiteral("SetDocBtn")))
            take->setEnabled(false);
    }
    connect(FOsf.get(), &TQuery::CurrentChanged, this, &TOsfsForm::UpdateLineButtons);
    const QDate today = QDate::currentDate();
    // The period starts a week back: opened on the 15th, the form shows the 8th to the 15th. Both
    // edits must be filled before the first InitRefreshAll below.
    DateSE->setText(DateText(today.addDays(-7)));
    DateFE->setText(DateText(today));
    // Comes after the starting values, so that setting them triggers nothing, and after
    // InitBlackCB, whose result decides how the payment list is filled.
    ConnectRefreshers();
    // The groups are read before the lists, because the group filter follows the row that is
    // current in the groups grid.
    InitRefreshSli();
    InitRefreshAll();
    resize(1280, 720);
}

// Defined here, where TQuery is a complete type: deleting through std::unique_ptr<TQuery> needs
// that.
TOsfsForm::~TOsfsForm() = default;

void TOsfsForm::BuildUi()
{
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(2, 2, 2, 2);
    outer->addWidget(BuildTopStrip());
    auto* split = new QSplitter(Qt::Horizontal, this);
    split->addWidget(BuildGroupsPanel());
    OsfsPC = new QTabWidget(split);
    OsfsPC->setObjectName(QStringLiteral("OsfsPC"));
    // The tabs start at the bottom, a position the menu doesn't offer, so neither "Сверху" nor
    // "Слева" is ticked until the user picks one.
    OsfsPC->setTabPosition(QTabWidget::South);
    // Pages are added in TTab order, which lets a page index be turned straight into a TTab.
    // Inserting a page elsewhere would break that link for every table indexed by tab.
    for (int t = 0; t < TabCount; ++t)
        OsfsPC->addTab(BuildTab(TTab(t)), U(TabNames[t]));
    split->addWidget(OsfsPC);
    auto* side = new QWidget(split);
    auto* sideBox = new QVBoxLayout(side);
    sideBox->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new TFilterScroll(side);
    scroll->setObjectName(QStringLiteral("FilterScroll"));
    scroll->setWidgetResizable(true);
    scroll->setWidget(BuildFilterColumn());
    sideBox->addWidget(scroll, 1);
    // The print and export stay in sight under the filters, which scroll; they wrap when narrow.
    auto* commands = new TFlowLayout;
    // The three buttons are made by the builders called above, so this loop must stay after them.
    // They are moved to the side panel, out of whatever parent they were created with.
    for (QPushButton* b : {PrintOsbBtn, ExtBtn, ExpExcelBtn}) {
        b->setParent(side);
        commands->addWidget(b);
    }
    sideBox->addLayout(commands);
    split->addWidget(side);
    // Explicit minimums: the navigator beside the window must not push the filters off screen.
    // The filter column keeps the width its filters need; the lists give way.
    OsfsPC->setMinimumWidth(420);
    // Index 0 is the groups panel, the first widget added to the splitter.
    split->widget(0)->setMinimumWidth(100);
    // Index 1 is the tabs: extra width on resizing goes to the lists, while the groups and the
    // filters keep theirs.
    split->setStretchFactor(1, 1);
    // The groups panel holds a long word of a group's name ("стоматологические") in bold beside
    // its code.
    split->setSizes({240, 790, 300});
    outer->addWidget(split, 1);
}

// Connects only the buttons of the strip. The check box, the date edits and the search fields are
// connected in ConnectRefreshers, after the constructor has given them their starting values.
QWidget* TOsfsForm::BuildTopStrip()
{
    auto* w = new QWidget(this);
    auto* h = new QHBoxLayout(w);
    h->setContentsMargins(0, 0, 0, 0);
    auto* search = Button(w, "SchOsfBtn", U("Поиск данных"), U("Поиск данных (F10)"));
    connect(search, &QPushButton::clicked, this, &TOsfsForm::InitRefreshAll);
    h->addWidget(search);
    ByDateCB = Box(w, "ByDateCB", U("За период с (Н):"), true);
    DateSE = Edit(w, "DateSE");
    DateFE = Edit(w, "DateFE");
    DateSE->setMaximumWidth(90);
    DateFE->setMaximumWidth(90);
    DateSBtn = Button(w, "DateSBtn", QStringLiteral("..."), U("Календарь"));
    DateFBtn = Button(w, "DateFBtn", QStringLiteral("..."), U("Календарь"));
    for (QPushButton* b : {DateSBtn, DateFBtn})
        b->setMaximumWidth(28);
    // Both calendar buttons share PickPeriodDate and differ only in the edit that receives the
    // date.
    connect(DateSBtn, &QPushButton::clicked, this, [this] { PickPeriodDate(DateSE); });
    connect(DateFBtn, &QPushButton::clicked, this, [this] { PickPeriodDate(DateFE); });
    h->addWidget(ByDateCB);
    h->addWidget(DateSE);
    h->addWidget(DateSBtn);
    h->addWidget(new QLabel(U("по (К):"), w));
    h->addWidget(DateFE);
    h->addWidget(DateFBtn);
    auto* left = Button(w, "LeftBtn", QStringLiteral("<"), U("Листать на день назад"));
    auto* right = Button(w, "RightBtn", QStringLiteral(">"), U("Листать на день вперед"));
    left->setMaximumWidth(28);
    right->setMaximumWidth(28);
    connect(left, &QPushButton::clicked, this, [this] { StepDay(-1); });
    connect(right, &QPushButton::clicked, this, [this] { StepDay(1); });
    DateBtn = Button(w, "DateBtn", U("Дата..."), U("Выбор даты просмотра"));
    connect(DateBtn, &QPushButton::clicked, this, [this] { PickViewDate(); });
    h->addWidget(left);
    h->addWidget(right);
    h->addWidget(DateBtn);
    h->addStretch(1);
    SchE = Edit(w, "SchE");
    SchE->setPlaceholderText(U("Поиск"));
    QTypeCB = new QComboBox(w);
    QTypeCB->setObjectName(QStringLiteral("QTypeCB"));
    // The first added item makes the combo box change its index from -1 to 0. That goes unnoticed
    // because currentIndexChanged is connected later.
    QTypeCB->addItems({U("по наименованию материала"), U("по номеру партии"), U("по коду партии"),
                       QStringLiteral("*")});
    h->addWidget(SchE);
    h->addWidget(QTypeCB);
    HelpBtn = Button(w, "HelpBtn", U("Помощь"));
    connect(HelpBtn, &QPushButton::clicked, this,
            [] { ShowMessage(U("Справка в этой версии программы недоступна.")); });
    h->addWidget(HelpBtn);
    return w;
}

// Gives context menus to four tabs: documents, lines, lots and inventory. Most items hold no logic
// of their own but press a button of the form, so a command is written once and its menu item
// follows the button's state.
void TOsfsForm::BuildMenus()
{
    // "Положение закладок": one pair of items, shared by the menus, toggled against each other.
    auto* positions = new QActionGroup(this);
    positions->setExclusive(true);
    TabTopItem = new QAction(U("Сверху"), positions);
    TabTopItem->setObjectName(QStringLiteral("TabTopItem"));
    TabLeftItem = new QAction(U("Слева"), positions);
    TabLeftItem->setObjectName(QStringLiteral("TabLeftItem"));
    for (QAction* a : {TabTopItem, TabLeftItem})
        a->setCheckable(true);
    connect(TabTopItem, &QAction::triggered, this, [this] { SetTabPosition(QTabWidget::North); });
    connect(TabLeftItem, &QAction::triggered, this, [this] { SetTabPosition(QTabWidget::West); });

    // Items that run a button of the tab: enabled as the button is when the menu opens.
    const auto item = [this](QMenu* menu, const QString& text, const char* button) {
        // The lookup is by object name and only finds a QPushButton, so the names ending in "Item"
        // are buttons as well.
        auto* b = findChild<QPushButton*>(QLatin1String(button));
        QAction* a = menu->addAction(text);
        Q_ASSERT(b);
        // With a wrong name a debug build stops at the assertion; a release build still shows the
        // item, but greyed out, instead of connecting to a null pointer.
        if (!b) {
            a->setEnabled(false);
            return a;
        }
        // click() does nothing on a disabled button, so the item can't run a command that the
        // button refuses.
        connect(a, &QAction::triggered, b, &QPushButton::click);
        // The state is copied each time the menu is about to open, so code that enables or
        // disables a button needn't know of the menu item.
        connect(menu, &QMenu::aboutToShow, a, [a, b] { a->setEnabled(b->isEnabled()); });
        return a;
    };
    const auto selectAll = [this](QMenu* menu, TTab tab, const char* name) {
        QAction* a = menu->addAction(U("Выделить все"));
        a->setObjectName(QLatin1String(name));
        a->setShortcut(QKeySequence::SelectAll);
        a->setShortcutVisibleInContextMenu(true);
        // Ctrl+A in the grid selects every row of the list, not only those fetched so far.
        a->setShortcutContext(Qt::WidgetShortcut);
        // The menu owns the action, but a shortcut of the WidgetShortcut kind works only while a
        // widget that holds the action has the focus. Without this line Ctrl+A would not reach
        // this action from the grid.
        Grid(tab)->addAction(a);
        connect(a, &QAction::triggered, this,
                [this, tab] { SelectAllRows(*FModels[size_t(tab)]->Query(), Grid(tab)); });
    };
    const auto positionsMenu = [this](QMenu* menu) {
        menu->addSeparator();
        QMenu* sub = menu->addMenu(U("Положение закладок"));
        sub->addAction(TabTopItem);
        sub->addAction(TabLeftItem);
    };
    // Creates the tab's menu, opens it on a right click in the tab's grid and keeps it in FMenus
    // under the tab's index.
    const auto menuOf = [this](TTab tab, const char* name) {
        auto* menu = new QMenu(this);
        menu->setObjectName(QLatin1String(name));
        QTableView* grid = Grid(tab);
        grid->setContextMenuPolicy(Qt::CustomContextMenu);
        // A scroll area reports the click in the coordinates of its viewport, so the viewport does
        // the mapping; mapping through the grid itself would shift the menu by the size of the
        // headers.
        connect(grid, &QWidget::customContextMenuRequested, menu,
                [menu, grid](const QPoint& at) { menu->popup(grid->viewport()->mapToGlobal(at)); });
        FMenus[size_t(tab)] = menu;
        return menu;
    };

    QMenu* osb = menuOf(OsbTab, "OsbMenu");
    item(osb, U("&Приходный ордер (приход)"), "SpeedButton16");
    item(osb, U("Накладная - требование (&выдача)"), "SpeedButton17");
    item(osb, U("&Расходная накладная (расход)"), "SpeedButton19");
    item(osb, U("Акт списания (выдача и расход)"), "SpeedButton18");
    item(osb, U("Накладная п&еремещения"), "SpeedButton20");
    item(osb, U("Перемещение 2"), "OsbInsMocItem");
    osb->addSeparator();
    item(osb, U("&Редактировать"), "SpeedButton9");
    item(osb, U("&Удалить"), "VisDelBtn");
    osb->addSeparator();
    item(osb, U("Копировать \"Приходный ордер\" в \"Накладную выдачи\""), "CopyInpGivBtn");
    item(osb, U("Копировать \"Накладную перемещения\" в \"Накладную выдачи\""), "CopyMovGivBtn");
    item(osb, U("Копировать \"Накладную выдачи\"  в \"Акт списания\""), "CopyGivKreBtn");
    item(osb, U("Открыть \"Накладную перемещения\" в форме \"Выдачи\" для разноски по партиям"),
         "UpdateMovAsGivItem");
    item(osb, U("Открыть \"Накладную перемещения\" в форме \"Прихода\" для разноски по партиям"),
         "UpdateMovAsInpItem");
    osb->addSeparator();
    item(osb, U("&Экспорт накладной в файл PKG"), "ExpBtn");
    item(osb, U("И&мпорт накладной из файла PKG"), "ImpBtn");
    osb->addSeparator();
    selectAll(osb, OsbTab, "SelectAllItem");
    positionsMenu(osb);

    QMenu* osf = menuOf(OsfTab, "OsfMenu");
    item(osf, U("Открыть накладную..."), "OpenOsbBtn");
    item(osf, U("Открыть карту / счет..."), "OpenPatBtn");
    osf->addSeparator();
    item(osf, U("Удалить запись от &имени администратора"), "OsfDelAsItem");
    item(osf, U("&Разнести по партиям выделенные записи"), "DisParItem");
    item(osf, U("&Открепить от партий выделенные записи"), "RemParItem");
    osf->addSeparator();
    selectAll(osf, OsfTab, "SelectAllOsf");
    positionsMenu(osf);

    QMenu* par = menuOf(ParTab, "ParMenu");
    item(par, U("&Добавить"), "SpeedButton5");
    item(par, U("&Изменить"), "SpeedButton6");
    item(par, U("&Удалить"), "SpeedButton7");
    par->addSeparator();
    item(par, U("Прикрепить выделенные партии к складу (подразделению)"), "AddDivBtn");
    item(par, U("Открепить выделенные партии от склада (подразделения)"), "RemDivBtn");
    positionsMenu(par);

    QMenu* wsf = menuOf(WsfTab, "WsfMenu");
    item(wsf, U("&Добавить"), "SpeedButton8");
    item(wsf, U("&Изменить"), "SpeedButton13");
    item(wsf, U("&Удалить"), "SpeedButton14");
    wsf->addSeparator();
    item(wsf, U("&Преобразование остатков в партии..."), "WsfToParItem");
    positionsMenu(wsf);
}

// Anything other than West ticks "Сверху", which suits the two positions passed by the menu.
// setChecked() doesn't emit triggered, so ticking the item doesn't call this method again. The
// items must exist, so it can't be used before BuildMenus.
void TOsfsForm::SetTabPosition(QTabWidget::TabPosition position)
{
    OsfsPC->setTabPosition(position);
    (position == QTabWidget::West ? TabLeftItem : TabTopItem)->setChecked(true);
}

// Stacks the groups over the subgroups, each with a check box that turns its filter on. The grids
// stay empty here: the constructor has the groups read once the signals are connected.
QWidget* TOsfsForm::BuildGroupsPanel()
{
    auto* w = new QWidget(this);
    w->setObjectName(QStringLiteral("SliPanel"));
    auto* v = new QVBoxLayout(w);
    v->setContentsMargins(0, 0, 0, 0);
    v->addWidget(new QLabel(U("Группы"), w));
    SliGrid = MakeGrid(w, "SliGrid", false);
    FSliModel = new TQueryModel(FSli.get(), SliGrid);
    FSliModel->AttachView(SliGrid);
    // The group names take the width the codes leave and wrap there: a name longer than the
    // panel is wide shows whole on two or three lines rather than run past the panel's edge
    // (the columns' modes are set as the lists are read, InitRefreshSli). No row numbers in so
    // narrow a panel.
    const auto wrapNames = [](QTableView* grid) {
        grid->verticalHeader()->hide();
        // The row height still comes from the vertical header although it is hidden: this mode
        // lets a row grow to the lines of its wrapped name, where the fixed 20 pixels of MakeGrid
        // would cut it.
        grid->verticalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
        grid->setWordWrap(true);
        grid->setTextElideMode(Qt::ElideNone);
        // With no sideways scrolling, a name has to fit by wrapping; turning word wrap off would
        // leave its end out of reach.
        grid->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    };
    wrapNames(SliGrid);
    v->addWidget(SliGrid, 2);
    ByLisCB = Box(w, "ByLisCB", U("По группам"));
    v->addWidget(ByLisCB);
    v->addWidget(new QLabel(U("Подгруппы"), w));
    SubGrid = MakeGrid(w, "SubGrid", false);
    FSubModel = new TQueryModel(FSub.get(), SubGrid);
    FSubModel->AttachView(SubGrid);
    wrapNames(SubGrid);
    v->addWidget(SubGrid, 1);
    BySubCB = Box(w, "BySubCB", U("По подгруппам"));
    v->addWidget(BySubCB);
    return w;
}

// Decides which lists each filter reloads. Check boxes, radio buttons and the search line act at
// once, while edits with dates, workplace or lot wait until editing is finished, so that
// half-typed values aren't searched. It ends by preparing the current tab.
void TOsfsForm::ConnectRefreshers()
{
    const auto all = [this] { InitRefreshAll(); };
    for (QCheckBox* b : {ByDateCB, ByDocCB, ByCabCB, ByPlaCB, ByStfCB, ByPmtCB, BlackCB, ByPatCB,
                         ByParCB, ControlSumCB, ByLisCB, BySubCB})
        connect(b, &QCheckBox::toggled, this, all);
    for (QCheckBox* b : TypeBoxes)
        connect(b, &QCheckBox::toggled, this, all);
    // These filters concern the documents alone, so the other lists stay as read. If another tab
    // is open, the documents are only marked out of date, which saves a query nobody would see.
    for (QCheckBox* b : {ByOsbIDCB, ByOsbNumCB, ByOrgFrCB, ByOrgToCB, ByPerFrCB, ByPerToCB}) {
        connect(b, &QCheckBox::toggled, this, [this] {
            FStale[OsbTab] = true;
            if (CurrentTab() == OsbTab)
                RefreshTab(OsbTab);
        });
    }
    // Typing switches the filter on by itself, with one refresh per change. The first digit in
    // OsbNumE finds ByOsbNumCB unticked and ticks it, and the handler above refreshes; the second
    // finds it ticked and refreshes directly. Clearing the text leaves the box ticked.
    for (QLineEdit* e : {OsbIDE, OsbNumE})
        connect(e, &QLineEdit::textChanged, this, [this, e] {
            QCheckBox* box = e == OsbIDE ? ByOsbIDCB : ByOsbNumCB;
            if (box->isChecked())
                RefreshTab(OsbTab);
            else
                box->setChecked(true);
        });
    connect(ByPazCB, &QCheckBox::toggled, this, [this] { RefreshTab(OsfTab); });
    // Choosing another radio button emits toggled twice, once for the button going off and once
    // for the one going on. Testing for on keeps that to a single refresh.
    for (QRadioButton* r : {ByParPluRB1, ByParAllRB1, ByParMinRB1, ByParPluRB, ByParAllRB,
                            ByParMinRB, BySvoPluRB, BySvoAllRB, BySvoMinRB})
        connect(r, &QRadioButton::toggled, this, [this, all](bool on) {
            if (on)
                all();
        });
    for (QCheckBox* b : {ByNotNullCB, UseInvCB, PlusDateCB, ByDebSvoCB, ByGivSvoCB, ByKreSvoCB})
        connect(b, &QCheckBox::toggled, this, all);
    connect(NotNullE, &QComboBox::currentTextChanged, this, all);
    // Only repaints the lots already read, without a query: the choice affects how rows are drawn.
    // The viewport is updated because that is where a table view paints.
    connect(ExCB, &QComboBox::currentTextChanged, this,
            [this] { Grid(ParTab)->viewport()->update(); });
    connect(SchE, &QLineEdit::textChanged, this, all);
    connect(QTypeCB, &QComboBox::currentIndexChanged, this, all);
    // With the box unticked the typed value simply waits; ticking the box later applies it through
    // the handler that the box already has. The lot field below works the same way.
    connect(PlaE, &QLineEdit::editingFinished, this, [this, all] {
        if (ByPlaCB->isChecked())
            all();
    });
    connect(ParE, &QLineEdit::editingFinished, this, [this, all] {
        if (ByParCB->isChecked())
            all();
    });
    // Fires on Enter or on leaving the field. Text set from code doesn't emit editingFinished, so
    // code that writes a date here has to ask for the refresh itself.
    for (QLineEdit* e : {DateSE, DateFE})
        connect(e, &QLineEdit::editingFinished, this, all);
    // The two dates are brought into line before the refresh, so that the lists are read with the
    // dates already changed.
    connect(DateWsfE, &QLineEdit::editingFinished, this, [this] {
        Date2E->setText(DateFE->text());
        SyncStartWithInventory();
        InitRefreshAll();
    });
    FillPaymentCombo(FDm->Database(), PmtDBC, BlackCB->isChecked());
    // The activated signal comes only from a choice by the user, so filling the list from code, as
    // just above, doesn't start a refresh.
    connect(PmtDBC, &QComboBox::activated, this, all);
    connect(OsfsPC, &QTabWidget::currentChanged, this, &TOsfsForm::OnTabChanged);
    // The subgroups belong to the current group and are read again on every change of row, even
    // with the group filter off. The lists follow only when that filter is on. selectionModel()
    // exists only once the grid has a model, and giving the grid another model later would drop
    // this connection.
    connect(SliGrid->selectionModel(), &QItemSelectionModel::currentRowChanged, this, [this] {
        InitRefreshSub();
        if (ByLisCB->isChecked())
            InitRefreshAll();
    });
    connect(SubGrid->selectionModel(), &QItemSelectionModel::currentRowChanged, this, [this] {
        if (BySubCB->isChecked())
            InitRefreshAll();
    });
    // A press on a group turns its filter on and the subgroup filter off. Signals of BySubCB are
    // blocked meanwhile, so only ticking ByLisCB causes a refresh, not both changes. The row has
    // already changed when pressed arrives, so that refresh uses the new group. With the filter
    // already on, the row change above does the work.
    connect(SliGrid, &QTableView::pressed, this, [this] {
        if (!ByLisCB->isChecked()) {
            const QSignalBlocker block(BySubCB);
            BySubCB->setChecked(false);
            ByLisCB->setChecked(true);
        }
    });
    // The mirror of the group case: a press on a subgroup replaces the group filter, again with
    // one refresh.
    connect(SubGrid, &QTableView::pressed, this, [this] {
        if (!BySubCB->isChecked()) {
            const QSignalBlocker block(ByLisCB);
            ByLisCB->setChecked(false);
            BySubCB->setChecked(true);
        }
    });
    // Works on the lots selected in the grid and reloads only the lots list, and only when the
    // call reports true. The button below does the same for detaching.
    connect(AddDivBtn, &QPushButton::clicked, this, [this] {
        if (AttachToDivision(Grid(ParTab), ParList(), QStringLiteral("PARTY"),
                             QStringLiteral("PAR_NO"), QStringLiteral("PAR_DIV_NO")))
            RefreshTab(ParTab);
    });
    connect(RemDivBtn, &QPushButton::clicked, this, [this] {
        if (DetachFromDivision(Grid(ParTab), ParList(), QStringLiteral("PARTY"),
                               QStringLiteral("PAR_NO"), QStringLiteral("PAR_DIV_NO")))
            RefreshTab(ParTab);
    });
    // Connecting currentChanged doesn't report the tab that is already open, so it is handled once
    // by hand.
    OnTabChanged(OsfsPC->currentIndex());
}

// --- registration --------------------------------------------------------------------------------

void RegisterOsfsWindow()
{
    // Registers a way to make the window rather than a window: each call of the factory builds a
    // new form, with the given owner as its Qt parent. Registration must come before anything asks
    // for this slot.
    RegisterWindowFactory(OsfsFormSlot, [](QWidget* owner) { return new TOsfsForm(owner); });
}
