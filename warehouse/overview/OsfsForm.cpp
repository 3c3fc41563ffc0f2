#include "warehouse/overview/OsfsForm.h"

#include "clients/card/PatCard.h"
#include "core/db/Database.h"
#include "core/db/Query.h"
#include "core/db/QueryModel.h"
#include "core/lib/BaseLib.h"
#include "core/lib/BaseLibEdit.h"
#include "core/lib/Lib.h"
#include "core/lib/LibPickers.h"
#include "core/lib/Localization.h"
#include "core/lib/Messages.h"
#include "core/report/Report.h"
#include "core/report/XlsxWriter.h"
#include "core/shell/FormsRegistry.h"
#include "core/shell/Main.h"
#include "core/shell/MainState.h"
#include "core/shell/PreData.h"
#include "core/shell/RecordOpeners.h"
#include "core/shell/UserRights.h"
#include "core/ui/BaseLibWindows.h"
#include "core/ui/Dialogs.h"
#include "core/ui/FlowLayout.h"
#include "core/ui/LibWidgets.h"
#include "core/ui/ListExport.h"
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
#include <QSplitter>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTableView>
#include <QVBoxLayout>

#include <map>

namespace {

QString U(const char* text)
{
    return QString::fromUtf8(text);
}

const char* const TabNames[] = {"Накладные",           "Движение",
                                "Состояние склада",    "Обороты по партиям",
                                "Оборотная ведомость", "Инвентаризация"};
const char* const PageNames[] = {"Нак", "Дв", "СС", "ОП", "ОВ", "Инв"};
const char* const ExportTitles[] = {"НАКЛАДНЫЕ", "ДВИЖЕНИЕ МАТЕРИАЛОВ", "СОСТОЯНИЕ СКЛАДА",
                                    "ПАРТИИ",    "ОБОРОТНАЯ ВЕДОМОСТЬ", "ИНВЕНТАРИЗАЦИЯ ОСТАТКОВ"};
const char* const TypeCodes[] = {"INP", "GIV", "OUT", "GIO", "MOV", "MOC"};

const TGridColumns& Columns(TOsfsForm::TTab tab)
{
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
    return columns[size_t(tab)];
}

const char* const KeyFields[] = {"OSB_NO", "OSF_NO", "PAR_NO", "PAR_NO", "STUFF_NO", "WSF_NO"};

// A list model that colours cells by a rule of the window.
class TMarkedModel : public TQueryModel
{
public:
    using TRule = std::function<QVariant(int row, int column, int role)>;
    using TDisplay = std::function<QVariant(int row, int column)>;
    TMarkedModel(TQuery* query, QObject* parent, TRule rule)
        : TQueryModel(query, parent), FRule(std::move(rule))
    {}
    TDisplay FDisplay;
    QVariant data(const QModelIndex& index, int role) const override
    {
        if (FRule && (role == Qt::BackgroundRole || role == Qt::ForegroundRole) &&
            index.isValid() && index.row() < rowCount()) {
            const QVariant v = FRule(index.row(), index.column(), role);
            if (v.isValid())
                return v;
        }
        if (FDisplay && role == Qt::DisplayRole && index.isValid() && index.row() < rowCount()) {
            const QVariant v = FDisplay(index.row(), index.column());
            if (v.isValid())
                return v;
        }
        return TQueryModel::data(index, role);
    }

private:
    TRule FRule;
};

QTableView* MakeGrid(QWidget* parent, const char* name, bool multi)
{
    auto* grid = new QTableView(parent);
    grid->setObjectName(QLatin1String(name));
    grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid->setSelectionMode(multi ? QAbstractItemView::ExtendedSelection
                                 : QAbstractItemView::SingleSelection);
    grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid->verticalHeader()->setDefaultSectionSize(20);
    grid->horizontalHeader()->setSectionsClickable(true);
    return grid;
}

QCheckBox* Box(QWidget* parent, const char* name, const QString& text, bool checked = false)
{
    auto* b = new QCheckBox(text, parent);
    b->setObjectName(QLatin1String(name));
    b->setChecked(checked);
    return b;
}

QLineEdit* Edit(QWidget* parent, const char* name, bool readOnly = false)
{
    auto* e = new QLineEdit(parent);
    e->setObjectName(QLatin1String(name));
    e->setReadOnly(readOnly);
    return e;
}

QPushButton* Button(QWidget* parent, const char* name, const QString& text,
                    const QString& tip = QString())
{
    auto* b = new QPushButton(text, parent);
    b->setObjectName(QLatin1String(name));
    if (!tip.isEmpty())
        b->setToolTip(tip);
    return b;
}

QRadioButton* Radio(QWidget* parent, const char* name, const QString& text, bool checked = false)
{
    auto* r = new QRadioButton(text, parent);
    r->setObjectName(QLatin1String(name));
    r->setChecked(checked);
    return r;
}

QString DateText(const QDate& d)
{
    return d.toString(QStringLiteral("dd.MM.yyyy"));
}

double Num(TQuery& q, int row, const char* field)
{
    const int col = q.FindFieldIndex(QLatin1String(field));
    return col < 0 ? 0 : q.Value(row, col).toDouble();
}

} // namespace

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
    FOsf = std::make_unique<TQuery>(db);
    FScl = std::make_unique<TQuery>(db);
    FSvo = std::make_unique<TQuery>(db);
    FWsf1 = std::make_unique<TQuery>(db);
    FSli = std::make_unique<TQuery>(db);
    FSub = std::make_unique<TQuery>(db);
    FStale.fill(true);
    FOrders[OsbTab] = {QStringLiteral("OSB_DATE"), false};
    FOrders[OsfTab] = {QStringLiteral("OSF_DATE"), false};
    FOrders[SclTab] = {QStringLiteral("STUFF_NAME"), false};
    FOrders[ParTab] = {QStringLiteral("STUFF_NAME"), false};
    FOrders[SvoTab] = {QStringLiteral("STUFF_NAME"), false};
    FOrders[WsfTab] = {QStringLiteral("WSF_DATE"), false};
    if (TPreDM* pre = PreDM()) {
        OrgFrNo = OrgToNo = pre->OurOrgNo;
    }
    BuildUi();
    BuildMenus();
    LocalizeForm(this);
    OrgFrE->setText(StockNames::OrgName(OrgFrNo));
    OrgToE->setText(StockNames::OrgName(OrgToNo));
    InitBlackCB(BlackCB);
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
    DateSE->setText(DateText(today.addDays(-7)));
    DateFE->setText(DateText(today));
    ConnectRefreshers();
    InitRefreshSli();
    InitRefreshAll();
    resize(1280, 720);
}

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
    OsfsPC->setTabPosition(QTabWidget::South);
    for (int t = 0; t < TabCount; ++t)
        OsfsPC->addTab(BuildTab(TTab(t)), U(TabNames[t]));
    split->addWidget(OsfsPC);
    auto* side = new QWidget(split);
    auto* sideBox = new QVBoxLayout(side);
    sideBox->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new QScrollArea(side);
    scroll->setWidgetResizable(true);
    scroll->setWidget(BuildFilterColumn());
    sideBox->addWidget(scroll, 1);
    // The print and export stay in sight under the filters, which scroll; they wrap when narrow.
    auto* commands = new TFlowLayout;
    for (QPushButton* b : {PrintOsbBtn, ExtBtn, ExpExcelBtn}) {
        b->setParent(side);
        commands->addWidget(b);
    }
    sideBox->addLayout(commands);
    split->addWidget(side);
    // Explicit minimums: the navigator beside the window must not push the filters off screen.
    OsfsPC->setMinimumWidth(420);
    split->widget(0)->setMinimumWidth(100);
    side->setMinimumWidth(200);
    split->setStretchFactor(1, 1);
    split->setSizes({150, 880, 300});
    outer->addWidget(split, 1);
}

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
        auto* b = findChild<QPushButton*>(QLatin1String(button));
        QAction* a = menu->addAction(text);
        Q_ASSERT(b);
        if (!b) {
            a->setEnabled(false);
            return a;
        }
        connect(a, &QAction::triggered, b, &QPushButton::click);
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
    const auto menuOf = [this](TTab tab, const char* name) {
        auto* menu = new QMenu(this);
        menu->setObjectName(QLatin1String(name));
        QTableView* grid = Grid(tab);
        grid->setContextMenuPolicy(Qt::CustomContextMenu);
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

void TOsfsForm::SetTabPosition(QTabWidget::TabPosition position)
{
    OsfsPC->setTabPosition(position);
    (position == QTabWidget::West ? TabLeftItem : TabTopItem)->setChecked(true);
}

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
    v->addWidget(SliGrid, 2);
    ByLisCB = Box(w, "ByLisCB", U("По группам"));
    v->addWidget(ByLisCB);
    v->addWidget(new QLabel(U("Подгруппы"), w));
    SubGrid = MakeGrid(w, "SubGrid", false);
    FSubModel = new TQueryModel(FSub.get(), SubGrid);
    FSubModel->AttachView(SubGrid);
    v->addWidget(SubGrid, 1);
    BySubCB = Box(w, "BySubCB", U("По подгруппам"));
    v->addWidget(BySubCB);
    return w;
}

QWidget* TOsfsForm::BuildFilterColumn()
{
    auto* w = new QWidget(this);
    w->setObjectName(QStringLiteral("Panel10"));
    auto* v = new QVBoxLayout(w);
    auto* common = new QGroupBox(U("Общие"), w);
    auto* form = new QGridLayout(common);
    int row = 0;
    // Each key filter has "=": the value of the current row of the current tab.
    static const std::map<QString, std::pair<const char*, TTakeKind>> takers{
        {QStringLiteral("ByDocCB"), {"SetDocBtn", TTakeKind::Doc}},
        {QStringLiteral("ByCabCB"), {"SetCabBtn", TTakeKind::Cab}},
        {QStringLiteral("ByStfCB"), {"SetStfBtn", TTakeKind::Stf}},
        {QStringLiteral("ByPatCB"), {"SetPatBtn", TTakeKind::Pat}},
        {QStringLiteral("ByParCB"), {"SetParBtn", TTakeKind::Par}}};
    const auto addRow = [&](QCheckBox* box, QWidget* value, QPushButton* pick = nullptr) {
        form->addWidget(box, row, 0);
        form->addWidget(value, row, 1);
        if (pick) {
            pick->setMaximumWidth(30);
            form->addWidget(pick, row, 2);
        }
        const auto it = takers.find(box->objectName());
        if (it != takers.end()) {
            auto* take = Button(common, it->second.first, QStringLiteral("="),
                                U("Взять значение из текущей строки списка"));
            take->setMaximumWidth(30);
            const TTakeKind kind = it->second.second;
            connect(take, &QPushButton::clicked, this, [this, kind] { TakeFromList(kind); });
            form->addWidget(take, row, 3);
        }
        ++row;
    };
    ByDocCB = Box(common, "ByDocCB", U("Специалист:"));
    DocE = Edit(common, "DocE", true);
    DocSelBtn = Button(common, "DocSelBtn", QStringLiteral("..."));
    addRow(ByDocCB, DocE, DocSelBtn);
    const QString cabCaption =
        ProfileCode == QLatin1String("KARVFOOD")
            ? U("Зал:")
            : (ProfileCode == QLatin1String("KARVELIN") || ProfileCode == QLatin1String("KARVDENT")
                   ? U("Кабинет:")
                   : U("Помещение:"));
    const QString plaCaption = ProfileCode == QLatin1String("KARVFOOD") ? U("Столик:") : U("РМ:");
    ByCabCB = Box(common, "ByCabCB", cabCaption);
    CabE = Edit(common, "CabE", true);
    auto* cabSel = Button(common, "CabSelBtn", QStringLiteral("..."));
    addRow(ByCabCB, CabE, cabSel);
    ByPlaCB = Box(common, "ByPlaCB", plaCaption);
    PlaE = Edit(common, "PlaE");
    addRow(ByPlaCB, PlaE);
    ByStfCB = Box(common, "ByStfCB", U("Материал:"));
    StfE = Edit(common, "StfE", true);
    auto* stfSel = Button(common, "StfSelBtn", QStringLiteral("..."), U("Справочник материалов"));
    addRow(ByStfCB, StfE, stfSel);
    ByPmtCB = Box(common, "ByPmtCB", U("ФО:"));
    PmtDBC = new QComboBox(common);
    PmtDBC->setObjectName(QStringLiteral("PmtDBC"));
    addRow(ByPmtCB, PmtDBC);
    BlackCB = Box(common, "BlackCB", QStringLiteral("+"));
    form->addWidget(BlackCB, row++, 0);
    ByPatCB = Box(common, "ByPatCB", U("Клиент:"));
    PatE = Edit(common, "PatE", true);
    auto* patSel = Button(common, "PatSelBtn", QStringLiteral("..."));
    addRow(ByPatCB, PatE, patSel);
    ByParCB = Box(common, "ByParCB", U("Партия:"));
    ParE = Edit(common, "ParE");
    auto* parSel = Button(common, "ParSelBtn", QStringLiteral("..."));
    addRow(ByParCB, ParE, parSel);
    ControlSumCB = Box(common, "ControlSumCB", U("Контроль неснижаемых остатков"));
    ControlSumCB->setToolTip(
        U("Контроль минимальных остатков (работает при отмеченной опции ПО СКЛАДУ)"));
    form->addWidget(ControlSumCB, row++, 0, 1, 3);
    v->addWidget(common);

    auto* types = new QGroupBox(U("По типу накладной"), w);
    auto* tv = new QVBoxLayout(types);
    const char* const typeNames[] = {"ByInpCB", "ByGivCB", "ByOutCB",
                                     "ByGioCB", "ByMovCB", "ByMocCB"};
    const QString typeTexts[] = {U("Приходные"),
                                 U("Выдачи"),
                                 U("Расходные"),
                                 U("Списания (выдача и расход)"),
                                 U("Перемещения 1 - \"Склад - Склад\""),
                                 U("Перемещения 2 - \"Помещение - Помещение\"")};
    for (int i = 0; i < 6; ++i) {
        TypeBoxes[size_t(i)] = Box(types, typeNames[i], typeTexts[i]);
        tv->addWidget(TypeBoxes[size_t(i)]);
    }
    v->addWidget(types);

    FilsPC = new QStackedWidget(w);
    FilsPC->setObjectName(QStringLiteral("FilsPC"));
    // "Нак"
    {
        auto* p = new QWidget(FilsPC);
        auto* g = new QGridLayout(p);
        int r = 0;
        const auto pair = [&](QCheckBox*& box, const char* boxName, const QString& text,
                              QLineEdit*& edit, const char* editName, bool readOnly) {
            box = Box(p, boxName, text);
            edit = Edit(p, editName, readOnly);
            g->addWidget(box, r, 0);
            g->addWidget(edit, r, 1);
            ++r;
        };
        pair(ByOsbIDCB, "ByOsbIDCB", U("ID"), OsbIDE, "OsbIDE", false);
        pair(ByOsbNumCB, "ByOsbNumCB", U("Номер"), OsbNumE, "OsbNumE", false);
        pair(ByOrgFrCB, "ByOrgFrCB", U("Поставщик:"), OrgFrE, "OrgFrE", true);
        pair(ByOrgToCB, "ByOrgToCB", U("Получатель:"), OrgToE, "OrgToE", true);
        pair(ByPerFrCB, "ByPerFrCB", U("От персоны:"), PerFrE, "PerFrE", true);
        pair(ByPerToCB, "ByPerToCB", U("К персоне:"), PerToE, "PerToE", true);
        const auto pickOrg = [this](QCheckBox* box, QLineEdit* edit, double& key) {
            PickValue(box, [&, edit] {
                double k = 0;
                QString name;
                if (!StockPickers().Org || !StockPickers().Org(k, name))
                    return false;
                key = k;
                edit->setText(name);
                return true;
            });
        };
        const auto pickPer = [this](QCheckBox* box, QLineEdit* edit, double& key) {
            PickValue(box, [&, edit] {
                double k = 0;
                QString name;
                if (!StockPickers().Person || !StockPickers().Person(k, name))
                    return false;
                key = k;
                edit->setText(name);
                return true;
            });
        };
        auto* orgFr = Button(p, "OrgFrSelBtn", QStringLiteral("..."));
        auto* orgTo = Button(p, "OrgToSelBtn", QStringLiteral("..."));
        auto* perFr = Button(p, "PerFrSelBtn", QStringLiteral("..."));
        auto* perTo = Button(p, "PerToSelBtn", QStringLiteral("..."));
        g->addWidget(orgFr, 2, 2);
        g->addWidget(orgTo, 3, 2);
        g->addWidget(perFr, 4, 2);
        g->addWidget(perTo, 5, 2);
        connect(orgFr, &QPushButton::clicked, this,
                [this, pickOrg] { pickOrg(ByOrgFrCB, OrgFrE, OrgFrNo); });
        connect(orgTo, &QPushButton::clicked, this,
                [this, pickOrg] { pickOrg(ByOrgToCB, OrgToE, OrgToNo); });
        connect(perFr, &QPushButton::clicked, this,
                [this, pickPer] { pickPer(ByPerFrCB, PerFrE, PerFrNo); });
        connect(perTo, &QPushButton::clicked, this,
                [this, pickPer] { pickPer(ByPerToCB, PerToE, PerToNo); });
        ExpBtn = Button(p, "ExpBtn", U("Экспорт..."), U("Экспорт накладной в файл PKG"));
        ImpBtn = Button(p, "ImpBtn", U("Импорт..."), U("Импорт накладной из файла PKG"));
        g->addWidget(ExpBtn, r, 0);
        g->addWidget(ImpBtn, r, 1);
        connect(ExpBtn, &QPushButton::clicked, this, [this] { ExportPackage(); });
        connect(ImpBtn, &QPushButton::clicked, this, [this] { ImportPackage(); });
        FilsPC->addWidget(p);
    }
    // "Дв"
    {
        auto* p = new QWidget(FilsPC);
        auto* l = new QVBoxLayout(p);
        ByPazCB = Box(p, "ByPazCB", U("Не привязанные к партиям"));
        LiveCB = Box(p, "LiveCB", QStringLiteral("V"));
        LiveCB->setToolTip(U("Обновлять списки после редактирования карты"));
        l->addWidget(ByPazCB);
        l->addWidget(LiveCB);
        l->addStretch(1);
        FilsPC->addWidget(p);
    }
    // "СС"
    {
        auto* p = new QWidget(FilsPC);
        auto* l = new QVBoxLayout(p);
        ByParPluRB1 = Radio(p, "ByParPluRB1", U("Партии, имеющие движение ЗА ПЕРИОД"), true);
        ByParAllRB1 = Radio(p, "ByParAllRB1", U("Все партии за все время"));
        ByParMinRB1 = Radio(p, "ByParMinRB1", U("Партии, не имеющие движение ЗА ПЕРИОД"));
        ByNotNullCB = Box(p, "ByNotNullCB", U("Только с остатками"), true);
        NotNullE = new QComboBox(p);
        NotNullE->setObjectName(QStringLiteral("NotNullE"));
        NotNullE->addItems(NotNullRelations());
        for (QWidget* c : std::initializer_list<QWidget*>{ByParPluRB1, ByParAllRB1, ByParMinRB1,
                                                          ByNotNullCB, NotNullE})
            l->addWidget(c);
        auto* help = new QLabel(U("Справка: партии с движением за период, все партии или партии "
                                  "без движения за период; остаток на начало считается до даты Н."),
                                p);
        help->setWordWrap(true);
        l->addWidget(help);
        l->addStretch(1);
        FilsPC->addWidget(p);
    }
    // "ОП"
    {
        auto* p = new QWidget(FilsPC);
        auto* l = new QVBoxLayout(p);
        ByParPluRB = Radio(p, "ByParPluRB", U("Партии, имеющие движение ЗА ПЕРИОД"), true);
        ByParAllRB = Radio(p, "ByParAllRB", U("Все партии за все время"));
        ByParMinRB = Radio(p, "ByParMinRB", U("Пустые партии (партии без движения)"));
        l->addWidget(ByParPluRB);
        l->addWidget(ByParAllRB);
        l->addWidget(ByParMinRB);
        auto* ex = new QHBoxLayout;
        ex->addWidget(new QLabel(U("Выделять истечение срока годности за:"), p));
        ExCB = new QComboBox(p);
        ExCB->setObjectName(QStringLiteral("ExCB"));
        ExCB->addItems({"1", "2", "3", "4", "5", "10", "15"});
        ExCB->setCurrentText(QStringLiteral("3"));
        ex->addWidget(ExCB);
        ex->addWidget(new QLabel(U("дн."), p));
        l->addLayout(ex);
        AddDivBtn = Button(p, "AddDivBtn", U("Прикрепить к складу"),
                           U("Прикрепить выделенные партии к складу (подразделению)"));
        RemDivBtn = Button(p, "RemDivBtn", U("Открепить от склада"),
                           U("Открепить выделенные партии от склада (подразделения)"));
        l->addWidget(AddDivBtn);
        l->addWidget(RemDivBtn);
        l->addStretch(1);
        FilsPC->addWidget(p);
    }
    // "ОВ"
    {
        auto* p = new QWidget(FilsPC);
        auto* l = new QVBoxLayout(p);
        UseInvCB = Box(p, "UseInvCB", U("Использовать инвентаризацию"));
        PlusDateCB = Box(p, "PlusDateCB", U("Включать Дату Н в расчет оборота"));
        BySvoPluRB = Radio(p, "BySvoPluRB", U("Имеющие движение ЗА ПЕРИОД"), true);
        BySvoAllRB = Radio(p, "RadioButton2", U("Все материалы"));
        BySvoMinRB = Radio(p, "BySvoMinRB", U("Не имеющие движение ЗА ПЕРИОД:"));
        ByDebSvoCB = Box(p, "ByDebSvoCB", U("Прих"), true);
        ByGivSvoCB = Box(p, "ByGivSvoCB", U("Выд"), true);
        ByKreSvoCB = Box(p, "ByKreSvoCB", U("Расх"), true);
        for (QWidget* c :
             std::initializer_list<QWidget*>{UseInvCB, PlusDateCB, BySvoPluRB, BySvoAllRB,
                                             BySvoMinRB, ByDebSvoCB, ByGivSvoCB, ByKreSvoCB})
            l->addWidget(c);
        l->addStretch(1);
        FilsPC->addWidget(p);
    }
    FilsPC->addWidget(new QWidget(FilsPC)); // "Инв"
    v->addWidget(FilsPC);

    auto* buttons = new QHBoxLayout;
    PrintOsbBtn = Button(w, "PrintOsbBtn", U("Печать..."));
    ExtBtn = Button(w, "ExtBtn", U("Экспорт в текст..."));
    ExpExcelBtn = Button(w, "ExpExcelBtn", U("Экспорт в Excel"));
    buttons->addWidget(PrintOsbBtn);
    buttons->addWidget(ExtBtn);
    buttons->addWidget(ExpExcelBtn);
    v->addLayout(buttons);
    v->addStretch(1);
    connect(PrintOsbBtn, &QPushButton::clicked, this, [this] { PrintCurrentTab(); });
    connect(ExtBtn, &QPushButton::clicked, this, [this] { ExportText(); });
    connect(ExpExcelBtn, &QPushButton::clicked, this, [this] { ExportXlsx(); });

    // Pickers of the common filters.
    connect(DocSelBtn, &QPushButton::clicked, this, [this] {
        PickValue(ByDocCB, [this] {
            double k = 0;
            QString name;
            if (!StockPickers().Person || !StockPickers().Person(k, name))
                return false;
            DocNo = k;
            DocE->setText(name);
            return true;
        });
    });
    connect(cabSel, &QPushButton::clicked, this, [this] {
        PickValue(ByCabCB, [this] {
            double k = 0;
            QString code, name;
            if (!StockPickers().Cabinet || !StockPickers().Cabinet(k, code, name))
                return false;
            CabNo = k;
            CabE->setText(code);
            return true;
        });
    });
    connect(stfSel, &QPushButton::clicked, this, [this] {
        PickValue(ByStfCB, [this] {
            TMaterialPick pick;
            if (!StockPickers().Material || !StockPickers().Material(this, QString(), pick))
                return false;
            StfNo = pick.StfNo;
            StfE->setText(pick.Name);
            UnitE1->setText(pick.Unit);
            StoreThreshold = 10;
            return true;
        });
    });
    connect(patSel, &QPushButton::clicked, this, [this] {
        PickValue(ByPatCB, [this] {
            const TLibPickResult r = LibPickers().Pick({TLibPicker::Pat});
            if (!r.Ok)
                return false;
            PatNo = r.Number(QStringLiteral("PER_NO"));
            PatE->setText(r.Text(QStringLiteral("PER_FULL_NAME")));
            return true;
        });
    });
    connect(parSel, &QPushButton::clicked, this, [this] {
        PickValue(ByParCB, [this] {
            TLotPickRequest req;
            if (NavigatorState().ByDiv)
                req.DivNo = NavigatorState().CurDivNo;
            TLotPick pick;
            if (!PickStoreLot(req, pick))
                return false;
            ParE->setText(QString::number(qint64(pick.ParNo)));
            return true;
        });
    });
    return w;
}

QWidget* TOsfsForm::BuildTab(TTab tab)
{
    auto* page = new QWidget(this);
    auto* v = new QVBoxLayout(page);
    v->setContentsMargins(2, 2, 2, 2);
    auto* caption = new QLabel(page);
    caption->setObjectName(QStringLiteral("Caption%1").arg(int(tab)));
    QFont bold = caption->font();
    bold.setBold(true);
    caption->setFont(bold);
    FCaptions[size_t(tab)] = caption;
    v->addWidget(caption);
    static const char* const gridNames[] = {"OsbsGrid", "OsfGrid", "SclG",
                                            "ParGrid",  "SvoG",    "WsfGrid"};
    QTableView* grid = MakeGrid(page, gridNames[tab], true);
    FGrids[size_t(tab)] = grid;
    TMarkedModel::TRule rule;
    if (tab == SvoTab)
        rule = [this](int row, int column, int role) -> QVariant {
            if (SvoRowMarked(row))
                return role == Qt::BackgroundRole ? QVariant(QColor(Qt::red))
                                                  : QVariant(QColor(Qt::white));
            if (role != Qt::BackgroundRole ||
                FSvo->Value(row, FSvo->FindFieldIndex(QStringLiteral("FLAG_INV"))).toString() !=
                    QLatin1String("+"))
                return {};
            // The opening taken from an inventory: its date and balance by the holder filter.
            const TOsfsFilter f = Filter();
            const QString field = FSvo->FieldName(column);
            const bool date = field == QLatin1String("SNAP_DATE");
            if (f.ByCab && (date || field == QLatin1String("WSF_GIVKRE")))
                return QColor(251, 225, 200);
            if (f.ByDoc && (date || field == QLatin1String("WSF_GIVKRE")))
                return QColor(191, 216, 188);
            if (f.ByDiv && (date || field == QLatin1String("WSF_DEBGIV")))
                return QColor(187, 197, 236);
            return {};
        };
    else if (tab == ParTab)
        rule = [this](int row, int column, int role) -> QVariant {
            TQuery& q = ParList();
            if (role != Qt::BackgroundRole ||
                column != q.FindFieldIndex(QStringLiteral("PAR_DATE_EX")))
                return {};
            const QDate ex = q.Value(row, column).toDate();
            if (ExpiryHighlighted(ex, ServerNow().date(), ExCB->currentText().toInt()))
                return QColor(225, 196, 255);
            return {};
        };
    TQuery* list = tab == OsbTab   ? &FDm->TabOsbQuery()
                   : tab == OsfTab ? FOsf.get()
                   : tab == SclTab ? FScl.get()
                   : tab == ParTab ? &FDm->TabParQuery()
                   : tab == SvoTab ? FSvo.get()
                                   : &FDm->TabWsfQuery();
    auto* model = new TMarkedModel(list, grid, rule);
    if (tab == SvoTab)
        model->FDisplay = [this](int row, int column) -> QVariant {
            // Without a snapshot the opening refers to the period's start.
            if (FSvo->FieldName(column) != QLatin1String("SNAP_DATE") ||
                !FSvo->Value(row, column).isNull())
                return {};
            const TOsfsFilter f = Filter();
            return f.HasPeriod() ? QVariant(DateText(f.Start())) : QVariant(QString());
        };
    model->AttachView(grid);
    FModels[size_t(tab)] = model;
    connect(grid->horizontalHeader(), &QHeaderView::sectionClicked, this,
            [this, tab](int section) { SortBy(tab, section); });
    v->addWidget(grid, 1);

    auto* bar = new QHBoxLayout;
    // A new row of buttons under the last.
    const auto nextRow = [&] {
        bar->addStretch(1);
        v->addLayout(bar);
        bar = new QHBoxLayout;
    };
    const auto add = [&](const char* name, const QString& text, std::function<void()> run) {
        auto* b = Button(page, name, text);
        connect(b, &QPushButton::clicked, this, [run] { run(); });
        bar->addWidget(b);
        return b;
    };
    switch (tab) {
    case OsbTab: {
        add("SpeedButton16", U("Приход"), [this] { NewDocument(QStringLiteral("INP")); });
        add("SpeedButton17", U("Выдача"), [this] { NewDocument(QStringLiteral("GIV")); });
        add("SpeedButton19", U("Расход"), [this] { NewDocument(QStringLiteral("OUT")); });
        add("SpeedButton18", U("Списание (В + Р)"), [this] { NewDocument(QStringLiteral("GIO")); });
        add("SpeedButton20", U("Перемещение 1"), [this] { NewDocument(QStringLiteral("MOV")); });
        add("OsbInsMocItem", U("Перемещение 2"), [this] { NewDocument(QStringLiteral("MOC")); });
        nextRow();
        add("SpeedButton9", U("Изменить"), [this] { OpenCurrentDocument(); });
        add("VisDelBtn", U("Удалить"), [this] { DeleteSelectedDocuments(); });
        bar->addStretch(1);
        bar->addWidget(new QLabel(U("Сумма всего:"), page));
        OsbSumE = Edit(page, "OsbSumE", true);
        OsbSumE->setMaximumWidth(120);
        bar->addWidget(OsbSumE);
        v->addLayout(bar);
        auto* bar2 = new QHBoxLayout;
        const auto add2 = [&](const char* name, const QString& text, std::function<void()> run) {
            auto* b = Button(page, name, text);
            connect(b, &QPushButton::clicked, this, [run] { run(); });
            bar2->addWidget(b);
            return b;
        };
        CopyInpGivBtn = add2("CopyInpGivBtn", U("Приход → Выдача"),
                             [this] { CopyCurrentDocument(TStockCopy::InpToGiv); });
        CopyInpGivBtn->setToolTip(U("Копировать \"Приходный ордер\" в \"Накладную выдачи\""));
        CopyMovGivBtn = add2("CopyMovGivBtn", U("Перемещение → Выдача"),
                             [this] { CopyCurrentDocument(TStockCopy::MovToGiv); });
        CopyMovGivBtn->setToolTip(U("Копировать \"Накладную перемещения\" в \"Накладную выдачи\""));
        CopyGivKreBtn = add2("CopyGivKreBtn", U("Выдача → Списание"),
                             [this] { CopyCurrentDocument(TStockCopy::GivToKre); });
        CopyGivKreBtn->setToolTip(U("Копировать \"Накладную выдачи\"  в \"Акт списания\""));
        bar2->addStretch(1);
        v->addLayout(bar2);
        bar2 = new QHBoxLayout;
        add2("UpdateMovAsGivItem", U("Перемещение как выдача"),
             [this] { OpenMoveAs(QStringLiteral("GIV")); });
        add2("UpdateMovAsInpItem", U("Перемещение как приход"),
             [this] { OpenMoveAs(QStringLiteral("INP")); });
        bar2->addStretch(1);
        v->addLayout(bar2);
        connect(grid, &QTableView::doubleClicked, this, [this] { OpenCurrentDocument(); });
        return page;
    }
    case OsfTab:
        OpenOsbBtn = add("OpenOsbBtn", U("Открыть накладную..."), [this] { OpenLineDocument(); });
        OpenPatBtn =
            add("OpenPatBtn", U("Открыть карту / счет..."), [this] { OpenLineClient(true); });
        UpdatePatientBtn =
            add("UpdatePatientBtn", U("Открыть карту пациента"), [this] { OpenLineClient(false); });
        nextRow();
        OsfDelAsBtn =
            add("OsfDelAsItem", U("Удалить запись (адм.)"), [this] { DeleteLineAsAdmin(); });
        OsfDelAsBtn->setToolTip(U("Удалить запись от имени администратора"));
        DisParBtn = add("DisParItem", U("Разнести по партиям"), [this] { BindSelectedLines(); });
        DisParBtn->setToolTip(U("Разнести по партиям выделенные записи"));
        RemParBtn = add("RemParItem", U("Открепить от партий"), [this] { UnbindSelectedLines(); });
        RemParBtn->setToolTip(U("Открепить от партий выделенные записи"));
        nextRow();
        OsfAllRB = Radio(page, "OsfAllRB", U("За ПРОИЗВОЛЬНЫЙ период"), true);
        OsfForWsfRB = Radio(page, "OsfForWsfRB", U("За период от ОСТАТКА ПО ИНВЕНТАРИЗАЦИИ"));
        bar->addWidget(OsfAllRB);
        bar->addWidget(OsfForWsfRB);
        connect(OsfForWsfRB, &QRadioButton::clicked, this, [this] {
            SyncStartWithInventory();
            InitRefreshAll();
        });
        connect(OsfAllRB, &QRadioButton::clicked, this, [this] { SyncStartWithInventory(); });
        add("WsfUpBtn", QStringLiteral("▲"), [this] {
            StepInventory(-1);
        })->setToolTip(U("Предыдущий остаток"));
        add("WsfDnBtn", QStringLiteral("▼"), [this] {
            StepInventory(1);
        })->setToolTip(U("Следующий остаток"));
        bar->addStretch(1);
        v->addLayout(bar);
        v->addLayout(BuildMovementTotals(page));
        return page;
    case SclTab:
        connect(grid, &QTableView::doubleClicked, this, [this] {
            const double par = CurrentNumber(*FScl, "PAR_NO");
            if (par != 0 && UpdateViaFormKey(FDm->UdiParQuery(), FScl.get(), FDm->Database(),
                                             QStringLiteral("PAR_NO"), EditorOf<TParForm>(), par))
                MarkTabsStale();
        });
        break;
    case ParTab:
        add("SpeedButton5", U("Добавить"), [this] {
            PrepareNewDocPresets();
            if (FDm->InsertLot())
                MarkTabsStale(), RefreshTab(ParTab);
        });
        add("SpeedButton6", U("Изменить"), [this] {
            if (FDm->UpdateLot())
                MarkTabsStale(), RefreshTab(ParTab);
        });
        add("SpeedButton7", U("Удалить"), [this] {
            if (FDm->DeleteLot())
                MarkTabsStale(), RefreshTab(ParTab);
        });
        break;
    case SvoTab: {
        View1RB = Radio(page, "View1RB", U("Вид 1"));
        View2RB = Radio(page, "View2RB", U("Вид 2"), true);
        bar->addWidget(View1RB);
        bar->addWidget(View2RB);
        connect(View1RB, &QRadioButton::toggled, this, [this] { ApplySvoView(); });
        add("NewWsfOBtn", U("Занести остаток в инвентаризацию"), [this] { SvoToInventory(); });
        bar->addWidget(new QLabel(U("На дату:"), page));
        DateWsfE = Edit(page, "DateWsfE");
        DateWsfE->setMaximumWidth(90);
        DateWsfE->setText(DateText(QDate::currentDate()));
        bar->addWidget(DateWsfE);
        DateWsfBtn = Button(page, "DateWsfBtn", QStringLiteral("..."), U("Календарь"));
        DateWsfBtn->setMaximumWidth(28);
        bar->addWidget(DateWsfBtn);
        connect(DateWsfBtn, &QPushButton::clicked, this, [this] {
            if (PickEditDateChecked(DateWsfE, false))
                Q_EMIT DateWsfE->editingFinished();
        });
        bar->addStretch(1);
        v->addLayout(bar);
        // The inventory rows under the sheet, with their own commands.
        WsfGrid1 = MakeGrid(page, "WsfGrid1", false);
        FWsf1Model = new TQueryModel(FWsf1.get(), WsfGrid1);
        FWsf1Model->AttachView(WsfGrid1);
        WsfGrid1->setMaximumHeight(160);
        v->addWidget(WsfGrid1);
        auto* wsfBar = new QHBoxLayout;
        const char* const names[] = {"SpeedButton10", "SpeedButton11", "SpeedButton12"};
        const char* const texts[] = {"Добавить", "Изменить", "Удалить"};
        for (int i = 0; i < 3; ++i) {
            auto* b = Button(page, names[i], U(texts[i]));
            connect(b, &QPushButton::clicked, this, [this, i] { Wsf1Command(i); });
            wsfBar->addWidget(b);
        }
        auto* find = Button(page, "SpeedButton15", U("Поиск данных"));
        connect(find, &QPushButton::clicked, this, [this] { RefreshWsfs(); });
        wsfBar->addWidget(find);
        wsfBar->addStretch(1);
        v->addLayout(wsfBar);
        connect(grid, &QTableView::clicked, this, &TOsfsForm::SvoClicked);
        connect(WsfGrid1, &QTableView::clicked, this, &TOsfsForm::Wsf1Clicked);
        connect(WsfGrid1, &QTableView::doubleClicked, this, [this] { Wsf1Command(1); });
        return page;
    }
    case WsfTab:
        add("SpeedButton8", U("Добавить"), [this] {
            if (AddInventoryRow())
                MarkTabsStale(), RefreshTab(WsfTab);
        });
        add("SpeedButton13", U("Изменить"), [this] {
            if (FDm->UpdateInventoryRow())
                MarkTabsStale(), RefreshTab(WsfTab);
        });
        add("SpeedButton14", U("Удалить"), [this] {
            if (FDm->DeleteInventoryRow())
                MarkTabsStale(), RefreshTab(WsfTab);
        });
        add("WsfToParItem", U("Преобразование остатков в партии..."),
            [this] { InventoryToLots(); });
        break;
    default:
        break;
    }
    bar->addStretch(1);
    v->addLayout(bar);
    return page;
}

QLayout* TOsfsForm::BuildMovementTotals(QWidget* page)
{
    const auto figure = [page](const char* name) {
        QLineEdit* e = Edit(page, name, true);
        e->setMaximumWidth(90);
        e->setAlignment(Qt::AlignRight);
        return e;
    };
    // A balance: its date, the store and the on-hand figures.
    const auto balance = [&](const char* panel, const char* title, const char* dateCaption,
                             const char* const (&names)[3], std::array<QLineEdit**, 3> edits) {
        auto* box = new QGroupBox(U(title), page);
        box->setObjectName(QLatin1String(panel));
        auto* form = new QFormLayout(box);
        const char* const captions[] = {dateCaption, "На складе:", "На руках:"};
        for (size_t i = 0; i < 3; ++i) {
            *edits[i] = figure(names[i]);
            form->addRow(U(captions[i]), *edits[i]);
        }
        return std::pair{box, form};
    };
    auto* row = new QHBoxLayout;
    const char* const openNames[] = {"Date1DBE", "DebGiv1DBE", "GivKre1DBE"};
    row->addWidget(balance("OpenPanel", "Остаток на начало", "Дата с:", openNames,
                           {&Date1DBE, &DebGiv1DBE, &GivKre1DBE})
                       .first);

    auto* period = new QGroupBox(U("Движение за период:"), page);
    period->setObjectName(QStringLiteral("PeriodPanel"));
    auto* pg = new QGridLayout(period);
    DebE = figure("DebE");
    GivE = figure("GivE");
    KreE = figure("KreE");
    SunDebE = figure("SunDebE");
    SunGivE = figure("SunGivE");
    SunKreE = figure("SunKreE");
    const char* const captions[] = {"Приход:", "Выдача:", "Расход:"};
    QLineEdit* const quantities[] = {DebE, GivE, KreE};
    QLineEdit* const money[] = {SunDebE, SunGivE, SunKreE};
    for (int i = 0; i < 3; ++i) {
        pg->addWidget(new QLabel(U(captions[i]), period), i, 0);
        pg->addWidget(quantities[i], i, 1);
        pg->addWidget(money[i], i, 2);
    }
    UnitE1 = Edit(period, "UnitE1", true);
    UnitE1->setMaximumWidth(50);
    pg->addWidget(UnitE1, 0, 3);
    pg->addWidget(new QLabel(U("ед."), period), 1, 3);
    SunMesE = new QLabel(period);
    SunMesE->setObjectName(QStringLiteral("SunMesE"));
    SunMesE->setStyleSheet(QStringLiteral("color: red"));
    SunMesE->setWordWrap(true);
    pg->addWidget(SunMesE, 3, 0, 1, 4);
    row->addWidget(period);

    const char* const closeNames[] = {"Date2E", "DebGiv2E", "GivKre2E"};
    const auto [close, cf] = balance("ClosePanel", "Остаток на конец", "Дата по:", closeNames,
                                     {&Date2E, &DebGiv2E, &GivKre2E});
    auto* newWsf = Button(close, "NewWsfBtn", U("В инвентаризацию ..."));
    connect(newWsf, &QPushButton::clicked, this, [this] { NewInventoryFromTotals(); });
    cf->addRow(newWsf);
    row->addWidget(close);
    row->addStretch(1);
    return row;
}

void TOsfsForm::ConnectRefreshers()
{
    const auto all = [this] { InitRefreshAll(); };
    for (QCheckBox* b : {ByDateCB, ByDocCB, ByCabCB, ByPlaCB, ByStfCB, ByPmtCB, BlackCB, ByPatCB,
                         ByParCB, ControlSumCB, ByLisCB, BySubCB})
        connect(b, &QCheckBox::toggled, this, all);
    for (QCheckBox* b : TypeBoxes)
        connect(b, &QCheckBox::toggled, this, all);
    for (QCheckBox* b : {ByOsbIDCB, ByOsbNumCB, ByOrgFrCB, ByOrgToCB, ByPerFrCB, ByPerToCB}) {
        connect(b, &QCheckBox::toggled, this, [this] {
            FStale[OsbTab] = true;
            if (CurrentTab() == OsbTab)
                RefreshTab(OsbTab);
        });
    }
    for (QLineEdit* e : {OsbIDE, OsbNumE})
        connect(e, &QLineEdit::textChanged, this, [this, e] {
            QCheckBox* box = e == OsbIDE ? ByOsbIDCB : ByOsbNumCB;
            if (box->isChecked())
                RefreshTab(OsbTab);
            else
                box->setChecked(true);
        });
    connect(ByPazCB, &QCheckBox::toggled, this, [this] { RefreshTab(OsfTab); });
    for (QRadioButton* r : {ByParPluRB1, ByParAllRB1, ByParMinRB1, ByParPluRB, ByParAllRB,
                            ByParMinRB, BySvoPluRB, BySvoAllRB, BySvoMinRB})
        connect(r, &QRadioButton::toggled, this, [this, all](bool on) {
            if (on)
                all();
        });
    for (QCheckBox* b : {ByNotNullCB, UseInvCB, PlusDateCB, ByDebSvoCB, ByGivSvoCB, ByKreSvoCB})
        connect(b, &QCheckBox::toggled, this, all);
    connect(NotNullE, &QComboBox::currentTextChanged, this, all);
    connect(ExCB, &QComboBox::currentTextChanged, this,
            [this] { Grid(ParTab)->viewport()->update(); });
    connect(SchE, &QLineEdit::textChanged, this, all);
    connect(QTypeCB, &QComboBox::currentIndexChanged, this, all);
    connect(PlaE, &QLineEdit::editingFinished, this, [this, all] {
        if (ByPlaCB->isChecked())
            all();
    });
    connect(ParE, &QLineEdit::editingFinished, this, [this, all] {
        if (ByParCB->isChecked())
            all();
    });
    for (QLineEdit* e : {DateSE, DateFE})
        connect(e, &QLineEdit::editingFinished, this, all);
    connect(DateWsfE, &QLineEdit::editingFinished, this, [this] {
        Date2E->setText(DateFE->text());
        SyncStartWithInventory();
        InitRefreshAll();
    });
    FillPaymentCombo(FDm->Database(), PmtDBC, BlackCB->isChecked());
    connect(PmtDBC, &QComboBox::activated, this, all);
    connect(OsfsPC, &QTabWidget::currentChanged, this, &TOsfsForm::OnTabChanged);
    connect(SliGrid->selectionModel(), &QItemSelectionModel::currentRowChanged, this, [this] {
        InitRefreshSub();
        if (ByLisCB->isChecked())
            InitRefreshAll();
    });
    connect(SubGrid->selectionModel(), &QItemSelectionModel::currentRowChanged, this, [this] {
        if (BySubCB->isChecked())
            InitRefreshAll();
    });
    connect(SliGrid, &QTableView::pressed, this, [this] {
        if (!ByLisCB->isChecked()) {
            const QSignalBlocker block(BySubCB);
            BySubCB->setChecked(false);
            ByLisCB->setChecked(true);
        }
    });
    connect(SubGrid, &QTableView::pressed, this, [this] {
        if (!BySubCB->isChecked()) {
            const QSignalBlocker block(ByLisCB);
            ByLisCB->setChecked(false);
            BySubCB->setChecked(true);
        }
    });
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
    OnTabChanged(OsfsPC->currentIndex());
}

// --- state ---------------------------------------------------------------------------------------

TOsfsFilter TOsfsForm::Filter() const
{
    TOsfsFilter f;
    f.ByDate = ByDateCB->isChecked();
    f.DateSText = DateSE->text();
    f.DateFText = DateFE->text();
    const TNavigatorState& nav = NavigatorState();
    f.ByDiv = nav.ByDiv;
    f.DivNo = nav.CurDivNo;
    f.WithChildren = nav.ByChild;
    f.ByDoc = ByDocCB->isChecked();
    f.DocNo = DocNo;
    f.ByCab = ByCabCB->isChecked();
    f.CabNo = CabNo;
    f.ByPla = ByPlaCB->isChecked() && !PlaE->text().trimmed().isEmpty();
    f.PlaText = PlaE->text();
    f.ByStf = ByStfCB->isChecked();
    f.StfNo = StfNo;
    f.ByPmt = ByPmtCB->isChecked() && ComboKey(PmtDBC) != 0;
    f.PmtNo = ComboKey(PmtDBC);
    f.ShowHidden = BlackCB->isChecked() && HasUserFunction(StockRights::SeeHiddenPayment);
    f.ByPat = ByPatCB->isChecked();
    f.PatNo = PatNo;
    f.ByPar = ByParCB->isChecked();
    f.ParText = ParE->text();
    for (int i = 0; i < 6; ++i)
        if (TypeBoxes[size_t(i)]->isChecked())
            f.Types.insert(QLatin1String(TypeCodes[i]));
    if (BySubCB->isChecked() && FSub->Active() && !FSub->IsEmpty()) {
        f.Group = TOsfsGroup::SubGroup;
        f.SliNo = FSub->FieldByName(QStringLiteral("SLI_NO")).AsFloat();
    } else if (ByLisCB->isChecked()) {
        f.Group = TOsfsGroup::Group;
        f.SliNo = CurrentGroupNo();
    }
    f.SearchKind = TOsfsSearch(QTypeCB->currentIndex());
    f.SearchText = SchE->text();
    return f;
}

TOsbPageFilter TOsfsForm::OsbPageFilter() const
{
    TOsbPageFilter p;
    p.ById = ByOsbIDCB->isChecked();
    p.IdText = OsbIDE->text();
    p.ByNumber = ByOsbNumCB->isChecked();
    p.NumberText = OsbNumE->text();
    p.ByOrgFr = ByOrgFrCB->isChecked();
    p.OrgFrNo = OrgFrNo;
    p.ByOrgTo = ByOrgToCB->isChecked();
    p.OrgToNo = OrgToNo;
    p.ByPerFr = ByPerFrCB->isChecked();
    p.PerFrNo = PerFrNo;
    p.ByPerTo = ByPerToCB->isChecked();
    p.PerToNo = PerToNo;
    return p;
}

TSvoOptions TOsfsForm::SvoOptions() const
{
    TSvoOptions o;
    o.UseInventory = UseInvCB->isChecked();
    o.PlusDate = PlusDateCB->isChecked();
    o.Rows = BySvoPluRB->isChecked()   ? TSvoRows::WithMovement
             : BySvoAllRB->isChecked() ? TSvoRows::All
                                       : TSvoRows::WithoutMovement;
    o.KindDeb = ByDebSvoCB->isChecked();
    o.KindGiv = ByGivSvoCB->isChecked();
    o.KindKre = ByKreSvoCB->isChecked();
    return o;
}

TSclOptions TOsfsForm::SclOptions() const
{
    TSclOptions o;
    o.Rows = ByParPluRB1->isChecked()   ? TLotRows::WithMovement
             : ByParAllRB1->isChecked() ? TLotRows::All
                                        : TLotRows::WithoutMovement;
    o.OnlyWithBalance = ByNotNullCB->isChecked();
    o.Relation = NotNullE->currentText();
    return o;
}

TParRows TOsfsForm::ParRows() const
{
    return ByParPluRB->isChecked()   ? TParRows::WithMovement
           : ByParAllRB->isChecked() ? TParRows::All
                                     : TParRows::Empty;
}

TOsfsCaptionState TOsfsForm::CaptionState() const
{
    TOsfsCaptionState s;
    const TOsfsFilter f = Filter();
    s.ByDate = f.ByDate;
    s.DateSText = DateSE->text();
    s.DateFText = DateFE->text();
    s.ByDiv = f.ByDiv;
    s.DivName = NavigatorState().CurDivName;
    s.ByGroup = f.Group == TOsfsGroup::Group;
    s.BySubGroup = f.Group == TOsfsGroup::SubGroup;
    if (FSli->Active() && !FSli->IsEmpty())
        s.GroupName = FSli->FieldByName(QStringLiteral("SLI_NAME")).AsString();
    if (FSub->Active() && !FSub->IsEmpty())
        s.SubGroupName = FSub->FieldByName(QStringLiteral("SLI_NAME")).AsString();
    s.ByStf = f.ByStf, s.StfText = StfE->text();
    s.ByDoc = f.ByDoc, s.DocText = DocE->text();
    s.ByCab = f.ByCab, s.CabText = CabE->text();
    s.ByPla = ByPlaCB->isChecked(), s.PlaText = PlaE->text();
    s.ByPat = f.ByPat, s.PatText = PatE->text();
    s.ByPar = f.ByPar, s.ParText = ParE->text();
    s.ByPmt = ByPmtCB->isChecked(), s.PmtText = PmtDBC->currentText();
    return s;
}

TOsfsForm::TTab TOsfsForm::CurrentTab() const
{
    return TTab(OsfsPC->currentIndex());
}

void TOsfsForm::SetCurrentTab(TTab tab)
{
    OsfsPC->setCurrentIndex(int(tab));
}

TQuery& TOsfsForm::OsbList()
{
    return FDm->TabOsbQuery();
}

TQuery& TOsfsForm::ParList()
{
    return FDm->TabParQuery();
}

TQuery& TOsfsForm::WsfList()
{
    return FDm->TabWsfQuery();
}

QString TOsfsForm::TabTitle(TTab tab) const
{
    return U(ExportTitles[tab]);
}

double TOsfsForm::CurrentGroupNo() const
{
    if (!FSli->Active() || FSli->IsEmpty())
        return 0;
    return FSli->FieldByName(QStringLiteral("SLI_NO")).AsFloat();
}

// --- refreshing
// -----------------------------------------------------------------------------------

void TOsfsForm::MarkTabsStale()
{
    FStale.fill(true);
    FWsfStale = true;
}

void TOsfsForm::InitRefreshAll()
{
    if (FRefreshing)
        return;
    MarkTabsStale();
    RefreshTab(CurrentTab());
}

void TOsfsForm::InitRefreshSli()
{
    const TStockSql s = BuildSliListSql(Filter());
    FSli->Close();
    FSli->SetSql(s.Sql);
    FSli->ClearParams();
    for (auto it = s.Params.begin(); it != s.Params.end(); ++it)
        FSli->SetParam(it.key(), it.value());
    try {
        ReopenAndLocate(FSli.get(), QStringLiteral("SLI_NO"));
        ShowGridColumns(SliGrid, FSliModel, *FSli,
                        {{QStringLiteral("SLI_NAME"), U("Наименование")},
                         {QStringLiteral("SLI_CODE"), U("Код")}});
    } catch (const EDatabaseError& e) {
        ShowError(e.Message);
    }
    InitRefreshSub();
}

void TOsfsForm::InitRefreshSub()
{
    const TStockSql s = BuildSubListSql(CurrentGroupNo());
    FSub->Close();
    FSub->SetSql(s.Sql);
    FSub->ClearParams();
    for (auto it = s.Params.begin(); it != s.Params.end(); ++it)
        FSub->SetParam(it.key(), it.value());
    try {
        ReopenAndLocate(FSub.get(), QStringLiteral("SLI_NO"));
        ShowGridColumns(SubGrid, FSubModel, *FSub,
                        {{QStringLiteral("SLI_NAME"), U("Наименование")},
                         {QStringLiteral("SLI_CODE"), U("Код")}});
    } catch (const EDatabaseError& e) {
        ShowError(e.Message);
    }
}

namespace {

// Sets the statement on the list and reopens it on the row it stood on.
bool Reopen(TQuery& list, const TStockSql& s, const char* key)
{
    const QString keyField = QLatin1String(key);
    double current = 0;
    if (list.Active() && !list.IsEmpty() && list.HasField(keyField))
        current = list.FieldByName(keyField).AsFloat();
    list.Close();
    list.SetSql(s.Sql);
    list.ClearParams();
    for (auto it = s.Params.begin(); it != s.Params.end(); ++it)
        list.SetParam(it.key(), it.value());
    try {
        list.Open();
        if (current != 0)
            list.Locate(keyField, current);
    } catch (const EDatabaseError& e) {
        ShowError(e.Message);
        return false;
    }
    return true;
}

} // namespace

void TOsfsForm::RefreshTab(TTab tab)
{
    ++FRefreshing;
    switch (tab) {
    case OsbTab:
        RefreshOsbs();
        break;
    case OsfTab:
        RefreshOsfs();
        break;
    case SclTab:
        RefreshScl();
        break;
    case ParTab:
        RefreshPars();
        break;
    case SvoTab:
        RefreshSvo();
        RefreshWsfs();
        break;
    case WsfTab:
        RefreshWsfs();
        break;
    default:
        break;
    }
    --FRefreshing;
}

void TOsfsForm::RefreshOsbs()
{
    if (Reopen(OsbList(), BuildOsbListSql(Filter(), OsbPageFilter(), FOrders[OsbTab]), "OSB_NO")) {
        ShowColumns(OsbTab);
        ShowDocumentsTotal();
    }
    FStale[OsbTab] = false;
}

void TOsfsForm::RefreshOsfs()
{
    // The opening of the movement totals is the current inventory row.
    if (FWsfStale)
        RefreshWsfs();
    if (Reopen(*FOsf, BuildOsfListSql(Filter(), ByPazCB->isChecked(), FOrders[OsfTab]), "OSF_NO")) {
        ShowColumns(OsfTab);
        ShowMovementTotals();
    }
    UpdateLineButtons();
    FStale[OsfTab] = false;
}

void TOsfsForm::RefreshScl()
{
    if (Reopen(*FScl, BuildSclSql(Filter(), SclOptions(), FOrders[SclTab]), "PAR_NO"))
        ShowColumns(SclTab);
    FStale[SclTab] = false;
}

void TOsfsForm::RefreshPars()
{
    if (Reopen(ParList(), BuildParTurnoverSql(Filter(), ParRows(), FOrders[ParTab]), "PAR_NO"))
        ShowColumns(ParTab);
    FStale[ParTab] = false;
}

void TOsfsForm::RefreshSvo()
{
    if (Reopen(*FSvo, BuildSvoSql(Filter(), SvoOptions(), FOrders[SvoTab]), "STUFF_NO")) {
        ShowColumns(SvoTab);
        ApplySvoView();
    }
    FStale[SvoTab] = false;
}

void TOsfsForm::RefreshWsfs()
{
    const TStockSql s = BuildWsfListSql(Filter(), FOrders[WsfTab]);
    if (Reopen(WsfList(), s, "WSF_NO"))
        ShowColumns(WsfTab);
    if (Reopen(*FWsf1, s, "WSF_NO"))
        ShowGridColumns(WsfGrid1, FWsf1Model, *FWsf1, Columns(WsfTab));
    FStale[WsfTab] = false;
    FWsfStale = false;
}

void TOsfsForm::ShowColumns(TTab tab)
{
    TQuery* list = static_cast<TQueryModel*>(FModels[size_t(tab)])->Query();
    if (!list || !list->Active())
        return;
    ShowGridColumns(FGrids[size_t(tab)], FModels[size_t(tab)], *list, Columns(tab));
    SetCaption(tab, list->RecordCount());
}

void TOsfsForm::SetCaption(TTab tab, int rows)
{
    static const char* const captions[] = {
        "Накладные - ",          "Движение по материалам - ", "Состояние по партиям - ",
        "Обороты по партиям - ", "Оборотная ведомость - ",    "Инвентаризация "};
    QString text = U(captions[tab]);
    const TOsfsFilter f = Filter();
    if (f.ByDiv && tab != OsbTab && tab != WsfTab)
        text = NavigatorState().CurDivName + QStringLiteral(": ") + text;
    if (tab == WsfTab) {
        const int holders = int(f.ByDoc) + int(f.ByCab) + int(f.ByPla);
        if (f.ByDiv && holders == 0)
            text += U("по складу <") + NavigatorState().CurDivName + QStringLiteral("> - ");
        else if (!f.ByDiv && holders == 1 && f.ByDoc)
            text += U("по специалисту <") + DocE->text() + QStringLiteral("> - ");
        else if (!f.ByDiv && holders == 1 && f.ByCab)
            text += U("по кабинету <") + CabE->text() + QStringLiteral("> - ");
        else if (!f.ByDiv && holders == 1 && f.ByPla)
            text += U("по РМ <") + PlaE->text() + QStringLiteral("> - ");
    }
    FCaptions[size_t(tab)]->setText(text + QString::number(rows));
}

void TOsfsForm::ApplySvoView()
{
    if (!FSvo->Active())
        return;
    const TSvoView view = SvoViewOf(Filter(), View2RB->isChecked());
    const auto show = [this](const char* field, bool visible) {
        const int col = FSvo->FindFieldIndex(QLatin1String(field));
        if (col >= 0)
            Grid(SvoTab)->setColumnHidden(col, !visible);
    };
    show("WSF_DEBGIV", view.StoreOpen);
    show("DIF_DEBGIV", view.StoreOpen);
    show("WSF_GIVKRE", view.OnHandOpen);
    show("DIF_GIVKRE", view.OnHandOpen);
    show("SUM_DEB", view.Deb);
    show("SUM_KRE", view.Kre);
}

bool TOsfsForm::SvoRowMarked(int row) const
{
    if (!ControlSumCB->isChecked() || !FSvo->Active())
        return false;
    const TSvoMinimum m = SvoMinimumOf(Filter());
    if (m.MinColumn.isEmpty())
        return false;
    const int minCol = FSvo->FindFieldIndex(m.MinColumn);
    const int closeCol = FSvo->FindFieldIndex(m.ClosingColumn);
    if (minCol < 0 || closeCol < 0)
        return false;
    return SvoBelowMinimum(FSvo->Value(row, minCol).toDouble(),
                           FSvo->Value(row, closeCol).toDouble(), false);
}

void TOsfsForm::ShowDocumentsTotal()
{
    const QList<double> sums = SumFields(OsbList(), {QStringLiteral("OSB_SUM")});
    OsbSumE->setText(QString::asprintf("%10.2f", sums.value(0)).trimmed());
}

void TOsfsForm::ShowMovementTotals()
{
    double storeOpen = 0, onHandOpen = 0;
    TQuery& wsf = WsfList();
    const bool opening = wsf.Active() && !wsf.IsEmpty();
    if (opening) {
        storeOpen = wsf.FieldByName(QStringLiteral("WSF_DEBGIV")).AsFloat();
        onHandOpen = wsf.FieldByName(QStringLiteral("WSF_GIVKRE")).AsFloat();
    }
    QList<TOsfTotalsLine> lines;
    const int n = FOsf->RecordCount();
    for (int r = 0; r < n; ++r) {
        TOsfTotalsLine l;
        l.Deb = Num(*FOsf, r, "OSF_STF_DEB");
        l.Giv = Num(*FOsf, r, "OSF_STF_GIV");
        l.Kre = Num(*FOsf, r, "OSF_STF_KRE");
        l.SumDeb = Num(*FOsf, r, "PRC_TOT_DEB");
        l.SumGiv = Num(*FOsf, r, "PRC_TOT_GIV");
        l.SumKre = Num(*FOsf, r, "PRC_TOT_KRE");
        l.Currency = FOsf->Value(r, FOsf->FindFieldIndex(QStringLiteral("CUR_DENOTE"))).toString();
        lines << l;
    }
    const TOsfsFilter f = Filter();
    FTotals = ComputeOsfTotals(lines, f, storeOpen, onHandOpen);
    const auto n2 = [](double v) { return QString::asprintf("%10.2f", v).trimmed(); };
    // Receipts and the store balance say nothing of a holder.
    const bool holder = f.ByHolder();
    Date1DBE->setText(
        opening ? DateText(wsf.FieldByName(QStringLiteral("WSF_DATE")).AsDate()) : QString());
    DebGiv1DBE->setText(opening ? n2(storeOpen) : QString());
    GivKre1DBE->setText(opening ? n2(onHandOpen) : QString());
    DebE->setText(holder ? QString() : n2(FTotals.Deb));
    GivE->setText(n2(FTotals.Giv));
    KreE->setText(n2(FTotals.Kre));
    SunDebE->setText(n2(FTotals.SumDeb));
    SunGivE->setText(n2(FTotals.SumGiv));
    SunKreE->setText(n2(FTotals.SumKre));
    Date2E->setText(DateFE->text());
    DebGiv2E->setText(holder ? QString() : n2(FTotals.StoreClose));
    GivKre2E->setText(n2(FTotals.OnHandClose));
    QPalette store = DebGiv2E->palette();
    store.setColor(QPalette::Text, FTotals.StoreClose >= StoreThreshold ? QColor(0, 128, 0)
                                                                        : QColor(255, 0, 0));
    DebGiv2E->setPalette(store);
    SunMesE->setText(FTotals.MixedCurrencies ? U("Сумма недостоверна. Операции в разных валютах.")
                                             : QString());
}

void TOsfsForm::OnTabChanged(int index)
{
    const TTab tab = TTab(index);
    FilsPC->setCurrentIndex(index);
    ControlSumCB->setVisible(tab == SclTab || tab == SvoTab);
    AddDivBtn->setEnabled(tab == ParTab);
    RemDivBtn->setEnabled(tab == ParTab);
    PrintOsbBtn->setEnabled(tab != OsbTab);
    ExpBtn->setEnabled(tab == OsbTab);
    if (tab == SclTab && !NavigatorState().ByDiv && MainForm()) {
        // The stock state is a store's: the navigator's division filter goes on (and the main
        // window refreshes the active list).
        MainForm()->Navigator->SetByDiv(true);
    }
    if (Stale(tab) || (tab == SvoTab && FWsfStale))
        RefreshTab(tab);
}

void TOsfsForm::SortBy(TTab tab, int section)
{
    TQuery* list = static_cast<TQueryModel*>(FModels[size_t(tab)])->Query();
    if (!list || !list->Active())
        return;
    const QString field = list->FieldName(section);
    TOsfsOrder& o = FOrders[size_t(tab)];
    o.Descending = (o.Field == field) ? !o.Descending : false;
    o.Field = field;
    RefreshTab(tab);
}

void TOsfsForm::PickValue(QCheckBox* box, const std::function<bool()>& pick)
{
    if (!pick())
        return;
    if (box->isChecked())
        InitRefreshAll();
    else
        box->setChecked(true);
}

void TOsfsForm::StepDay(int days)
{
    QDate d = QDate::fromString(DateSE->text().trimmed(), QStringLiteral("dd.MM.yyyy"));
    if (!d.isValid())
        d = QDate::currentDate();
    else
        d = d.addDays(days);
    ++FRefreshing;
    DateSE->setText(DateText(d));
    DateFE->setText(DateText(d));
    ByDateCB->setChecked(true);
    --FRefreshing;
    InitRefreshAll();
}

void TOsfsForm::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_F10) {
        InitRefreshAll();
        return;
    }
    QWidget::keyPressEvent(event);
}

void TOsfsForm::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    MainState().ActiveFormCode = OsfsFormSlot;
    ApplyGridFontStyle(this);
    // The administrator's repairs of stock lines.
    for (QPushButton* b : {OsfDelAsBtn, DisParBtn, RemParBtn})
        b->setEnabled(IsAdmin);
}

// --- commands
// -------------------------------------------------------------------------------------

void TOsfsForm::SyncStartWithInventory()
{
    if (!OsfForWsfRB || !OsfForWsfRB->isChecked()) {
        DateSE->setReadOnly(false);
        return;
    }
    TQuery& wsf = WsfList();
    if (FWsfStale || !wsf.Active())
        RefreshWsfs();
    if (!wsf.Active() || wsf.IsEmpty() || wsf.FieldByName(QStringLiteral("WSF_DATE")).IsNull()) {
        ShowMessage(U("Нет строки инвентаризации, от которой считать период: выберите остаток в "
                      "списке инвентаризации."));
        DateSE->setReadOnly(false);
        return;
    }
    ++FRefreshing;
    DateSE->setText(DateText(wsf.FieldByName(QStringLiteral("WSF_DATE")).AsDate()));
    ByDateCB->setChecked(true);
    --FRefreshing;
    DateSE->setReadOnly(true);
}

void TOsfsForm::StepInventory(int step)
{
    ++FRefreshing;
    OsfForWsfRB->setChecked(true);
    --FRefreshing;
    TQuery& wsf = WsfList();
    if (FWsfStale || !wsf.Active())
        RefreshWsfs();
    if (wsf.Active()) {
        if (step < 0)
            wsf.Prior();
        else
            wsf.Next();
    }
    SyncStartWithInventory();
    RefreshOsfs();
}

bool TOsfsForm::NewInventoryFromTotals()
{
    if (!ByStfCB->isChecked())
        return false;
    PrepareNewDocPresets();
    TStockContext& c = StockState().Context;
    const QDate end = QDate::fromString(DateFE->text().trimmed(), QStringLiteral("dd.MM.yyyy"));
    c.DocDate = end.isValid() ? end : QDate::currentDate();
    c.ProposedStoreQnt = FTotals.StoreClose;
    c.ProposedOnHandQnt = FTotals.OnHandClose;
    const bool stored = FDm->InsertInventoryRow();
    c.PresetStfNo = 0;
    if (stored)
        MarkTabsStale();
    return stored;
}

bool TOsfsForm::AddInventoryRow()
{
    StockState().Context.DocDate = QDate::currentDate();
    PrepareNewDocPresets();
    StockState().Context.ProposedStoreQnt = 0;
    StockState().Context.ProposedOnHandQnt = 0;
    return FDm->InsertInventoryRow();
}

bool TOsfsForm::SvoToInventory()
{
    const QList<int> rows = SelectedRowsInOrder(Grid(SvoTab));
    if (rows.isEmpty() || !FSvo->Active()) {
        ShowMessage(U("Записи в оборотной ведомости не выделены. Чтобы занести результаты "
                      "в инвентаризацию, выделите записи в оборотной ведомости с помощью "
                      "клавиш <Ctrl> + щелчок мыши или <Shift> + стрелки."));
        return false;
    }
    // Each row read before the first editor: the editors' refreshes leave the sheet alone.
    struct TProposal
    {
        double StfNo, Store, OnHand;
    };
    QList<TProposal> proposals;
    for (int row : rows)
        proposals << TProposal{Num(*FSvo, row, "STUFF_NO"), Num(*FSvo, row, "DIF_DEBGIV"),
                               Num(*FSvo, row, "DIF_GIVKRE")};
    bool stored = false;
    for (const TProposal& p : proposals) {
        PrepareNewDocPresets();
        TStockContext& c = StockState().Context;
        c.DocDate = ParseDateText(DateWsfE->text());
        c.PresetStfNo = p.StfNo;
        c.ProposedStoreQnt = p.Store;
        c.ProposedOnHandQnt = p.OnHand;
        if (FDm->InsertInventoryRow())
            stored = true;
        c.PresetStfNo = 0;
    }
    FWsfStale = true;
    FStale[WsfTab] = true;
    RefreshTab(SvoTab);
    return stored;
}

bool TOsfsForm::InventoryToLots()
{
    if (SelectedRowsInOrder(Grid(WsfTab)).isEmpty()) {
        ShowMessage(GetMes(1208));
        return false;
    }
    TQuery& list = WsfList();
    if (!list.Active() || list.IsEmpty() || list.FieldByName(QStringLiteral("WSF_NO")).IsNull())
        return false;
    const QList<double> keys = SelectedKeys(WsfTab, "WSF_NO");
    if (!AskYesNo(GetMes(1209) + GetMes(1210)))
        return false;
    for (double k : keys)
        FDm->ConvertInventoryToLots(FDm->Database(), k);
    MarkTabsStale();
    RefreshTab(WsfTab);
    return true;
}

bool TOsfsForm::PickPeriodDate(QLineEdit* edit)
{
    bool picked = false;
    if (!edit->isReadOnly() && PickEditDate(edit)) {
        picked = true;
        if (edit == DateFE)
            Date2E->setText(DateFE->text());
        SyncStartWithInventory();
        if (ByDateCB->isChecked())
            InitRefreshAll();
        else
            ByDateCB->setChecked(true);
    }
    // "На дату:" of the turnover sheet follows the end of the period, also after Cancel.
    if (edit == DateFE)
        DateWsfE->setText(DateFE->text());
    return picked;
}

bool TOsfsForm::PickViewDate()
{
    QLineEdit day;
    day.setText(DateSE->text());
    if (!PickEditDate(&day))
        return false;
    ++FRefreshing;
    DateSE->setText(day.text());
    DateFE->setText(day.text());
    ByDateCB->setChecked(true);
    --FRefreshing;
    InitRefreshAll();
    return true;
}

void TOsfsForm::SvoClicked()
{
    if (!FSvo->Active() || FSvo->IsEmpty() || !FWsf1->Active())
        return;
    const double wsf = FSvo->FieldByName(QStringLiteral("WSF_NO")).AsFloat();
    if (wsf != 0)
        FWsf1->Locate(QStringLiteral("WSF_NO"), wsf);
}

void TOsfsForm::Wsf1Clicked()
{
    if (!FWsf1->Active() || FWsf1->IsEmpty() || !FSvo->Active())
        return;
    const double stf = FWsf1->FieldByName(QStringLiteral("WSF_STF_NO")).AsFloat();
    if (stf != 0)
        FSvo->Locate(QStringLiteral("STUFF_NO"), stf);
}

bool TOsfsForm::Wsf1Command(int command)
{
    bool done = false;
    if (command == 0) {
        done = AddInventoryRow();
    } else {
        // The stock module edits the row of its inventory list: the one current here.
        if (!FWsf1->Active() || FWsf1->IsEmpty())
            return false;
        TQuery& list = WsfList();
        if (FWsfStale || !list.Active())
            RefreshWsfs();
        if (!list.Locate(QStringLiteral("WSF_NO"),
                         FWsf1->FieldByName(QStringLiteral("WSF_NO")).AsFloat()))
            return false;
        done = command == 1 ? FDm->UpdateInventoryRow() : FDm->DeleteInventoryRow();
    }
    if (done) {
        MarkTabsStale();
        RefreshTab(SvoTab);
    }
    return done;
}

void TOsfsForm::UpdateLineButtons()
{
    const bool line = FOsf->Active() && !FOsf->IsEmpty();
    const auto has = [this, line](const char* field) {
        return line && CurrentNumber(*FOsf, field) != 0;
    };
    OpenOsbBtn->setEnabled(has("OSF_OSB_NO"));
    OpenPatBtn->setEnabled(has("OSF_ORD_NO") && has("OSF_PAT_NO"));
    UpdatePatientBtn->setEnabled(has("OSF_PAT_NO"));
}

bool TOsfsForm::TakeFromList(TTakeKind kind)
{
    // The user's own specialist filter (right 100024) stays as it is.
    if (kind == TTakeKind::Doc && !ByDocCB->isEnabled())
        return false;
    const TTab tab = CurrentTab();
    TQuery* list = static_cast<TQueryModel*>(FModels[size_t(tab)])->Query();
    if (tab == SvoTab && kind != TTakeKind::Stf)
        list = FWsf1.get(); // the holders of the turnover sheet are its inventory rows'
    const auto field = [&]() -> QString {
        switch (kind) {
        case TTakeKind::Stf:
            return tab == SclTab || tab == ParTab ? QStringLiteral("PAR_STF_NO")
                   : tab == SvoTab                ? QStringLiteral("STUFF_NO")
                   : tab == WsfTab                ? QStringLiteral("WSF_STF_NO")
                   : tab == OsfTab                ? QStringLiteral("OSF_STF_NO")
                                                  : QString();
        case TTakeKind::Doc:
            return tab == OsfTab                    ? QStringLiteral("OSF_DOC_NO")
                   : tab == SvoTab || tab == WsfTab ? QStringLiteral("WSF_DOC_NO")
                                                    : QString();
        case TTakeKind::Cab:
            return tab == OsfTab                    ? QStringLiteral("OSF_CAB_NO")
                   : tab == SvoTab || tab == WsfTab ? QStringLiteral("WSF_CAB_NO")
                                                    : QString();
        case TTakeKind::Pat:
            return tab == OsfTab ? QStringLiteral("OSF_PAT_NO") : QString();
        case TTakeKind::Par:
            return tab == SclTab || tab == ParTab ? QStringLiteral("PAR_NO")
                   : tab == OsfTab                ? QStringLiteral("OSF_PAR_NO")
                                                  : QString();
        }
        return {};
    }();
    if (field.isEmpty() || !list || !list->Active() || list->IsEmpty() || !list->HasField(field))
        return false;
    const double key = list->FieldByName(field).AsFloat();
    if (key == 0)
        return false;
    QCheckBox* box = nullptr;
    switch (kind) {
    case TTakeKind::Stf: {
        StfNo = key;
        QString unit;
        StfE->setText(StockNames::StuffName(key, &unit));
        UnitE1->setText(unit);
        StoreThreshold = 10;
        box = ByStfCB;
        break;
    }
    case TTakeKind::Doc:
        DocNo = key;
        DocE->setText(StockNames::PersonName(key));
        box = ByDocCB;
        break;
    case TTakeKind::Cab:
        CabNo = key;
        CabE->setText(StockNames::CabinetCode(key));
        box = ByCabCB;
        break;
    case TTakeKind::Pat:
        PatNo = key;
        PatE->setText(StockNames::PersonName(key));
        box = ByPatCB;
        break;
    case TTakeKind::Par:
        ParE->setText(QString::number(qint64(key)));
        box = ByParCB;
        break;
    }
    if (box->isChecked())
        InitRefreshAll();
    else
        box->setChecked(true);
    return true;
}

double TOsfsForm::CurrentNumber(TQuery& list, const char* field) const
{
    if (!list.Active() || list.IsEmpty())
        return 0;
    return list.FieldByName(QLatin1String(field)).AsFloat();
}

QList<double> TOsfsForm::SelectedKeys(TTab tab, const char* keyField)
{
    TQuery* list = static_cast<TQueryModel*>(FModels[size_t(tab)])->Query();
    QList<double> keys;
    if (!list || !list->Active() || list->IsEmpty())
        return keys;
    const int col = list->FindFieldIndex(QLatin1String(keyField));
    const QList<int> rows = SelectedRowsInOrder(Grid(tab));
    if (rows.isEmpty())
        keys << list->FieldByName(QLatin1String(keyField)).AsFloat();
    for (int r : rows)
        keys << list->Value(r, col).toDouble();
    return keys;
}

void TOsfsForm::PrepareNewDocPresets()
{
    TStockState& st = StockState();
    const TFilterOptions opt = TFilterOptions::FromSettings();
    const double store = NavigatorState().CurDivNo != 0 ? NavigatorState().CurDivNo : opt.DivNo;
    st.LineDefaults.CurrentStore = store;
    st.Context.PresetDivNo = store;
    st.Context.PresetStfNo = ByStfCB->isChecked() ? StfNo : 0;
    st.Context.PresetDocNo = ByDocCB->isChecked() ? DocNo : 0;
    st.Context.PresetCabNo = ByCabCB->isChecked() ? CabNo : opt.CabNo;
    st.Context.PresetPlaNum = ByPlaCB->isChecked() ? PlaE->text() : QString();
    st.Context.PresetPmtNo = ByPmtCB->isChecked() ? ComboKey(PmtDBC) : st.Options.PmtNo;
    st.LineDefaults.CurNo = st.Options.CalcCurNo;
    st.Context.PresetCurNo = st.Options.CalcCurNo;
    TOsfsFilter f = Filter();
    st.Context.ByDivFilter = f.ByDiv;
    st.Context.ByDocFilter = f.ByDoc;
    st.Context.ByCabFilter = f.ByCab;
    st.Context.ByPlaFilter = f.ByPla;
}

bool TOsfsForm::NewDocument(const QString& type)
{
    PrepareNewDocPresets();
    if (!OsbList().Active())
        RefreshOsbs();
    const bool stored = NewStockDocument(type, &OsbList());
    if (stored) {
        MarkTabsStale();
        FStale[OsbTab] = false;
        ShowColumns(OsbTab);
        ShowDocumentsTotal();
    }
    return stored;
}

bool TOsfsForm::OpenCurrentDocument()
{
    const double osb = CurrentNumber(OsbList(), "OSB_NO");
    if (osb == 0)
        return false;
    const bool stored = OpenStockDocument(osb, &OsbList());
    MarkTabsStale();
    FStale[OsbTab] = false;
    ShowColumns(OsbTab);
    return stored;
}

bool TOsfsForm::OpenMoveAs(const QString& headerType)
{
    TQuery& list = OsbList();
    if (!list.Active() || list.IsEmpty() ||
        list.FieldByName(QStringLiteral("OSB_TYPE")).AsString() != QLatin1String("MOV"))
        return false;
    const TStockDocKind* kind = StockDocEditor(headerType);
    if (!kind) {
        ShowMessage(U("Окно документов этого вида (%1) пока недоступно.").arg(headerType));
        return false;
    }
    StockState().StockDocMode = QStringLiteral("MOV");
    const double osb = list.FieldByName(QStringLiteral("OSB_NO")).AsFloat();
    bool stored = false;
    try {
        stored = UpdateViaFormKey(FDm->UdiOsbQuery(), &list, FDm->Database(),
                                  QStringLiteral("OSB_NO"), kind->Header, osb);
    } catch (...) {
        StockState().StockDocMode.clear();
        throw;
    }
    StockState().StockDocMode.clear();
    MarkTabsStale();
    return stored;
}

bool TOsfsForm::CopyCurrentDocument(TStockCopy kind)
{
    TQuery& list = OsbList();
    if (!list.Active() || list.IsEmpty())
        return false;
    const QString type = list.FieldByName(QStringLiteral("OSB_TYPE")).AsString();
    if (!CopyOfferedFor(kind, type)) {
        static const char* const sources[] = {"Приходный ордер", "Накладную перемещения",
                                              "Накладную выдачи"};
        ShowWarning(U("Эта копия делается только из документа \"%1\".").arg(U(sources[int(kind)])));
        return false;
    }
    double newKey = 0;
    try {
        newKey = FDm->CopyDocument(kind, list.FieldByName(QStringLiteral("OSB_NO")).AsFloat(),
                                   list.FieldByName(QStringLiteral("OSB_TO_DIV_NO")).AsFloat());
    } catch (const EDatabaseError& e) {
        ShowError(e.Message);
        return false;
    }
    MarkTabsStale();
    ++FRefreshing;
    RefreshOsbs();
    --FRefreshing;
    list.Locate(QStringLiteral("OSB_NO"), newKey);
    return true;
}

bool TOsfsForm::DeleteSelectedDocuments()
{
    TQuery& list = OsbList();
    if (!list.Active() || list.IsEmpty())
        return false;
    QList<TDocToDelete> docs;
    const int keyCol = list.FindFieldIndex(QStringLiteral("OSB_NO"));
    const int dateCol = list.FindFieldIndex(QStringLiteral("OSB_DATE"));
    QList<int> rows = SelectedRowsInOrder(Grid(OsbTab));
    if (rows.isEmpty())
        rows << list.RecNo() - 1;
    for (int r : rows)
        docs << TDocToDelete{list.Value(r, keyCol).toDouble(), list.Value(r, dateCol).toDate()};
    if (!AskYesNo(U("Выделенные накладные будут навсегда удалены из базы данных. При удалении "
                    "НАКЛАДНОЙ будут удалены также и все связанные с ней записи о движении "
                    "материалов. Удалить выделенные НАКЛАДНЫЕ ?")))
        return false;
    if (!DeleteStockDocuments(FDm->Database(), docs))
        return false;
    Grid(OsbTab)->clearSelection();
    MarkTabsStale();
    RefreshOsbs();
    return true;
}

bool TOsfsForm::OpenLineDocument()
{
    const double osb = CurrentNumber(*FOsf, "OSF_OSB_NO");
    if (osb == 0)
        return false;
    StockState().FocusOsfNo = CurrentNumber(*FOsf, "OSF_NO");
    bool stored = false;
    try {
        stored = OpenStockDocument(osb, nullptr);
    } catch (...) {
        StockState().FocusOsfNo = 0;
        throw;
    }
    StockState().FocusOsfNo = 0;
    if (stored)
        InitRefreshAll();
    return stored;
}

bool TOsfsForm::OpenLineClient(bool atCourse)
{
    const double pat = CurrentNumber(*FOsf, "OSF_PAT_NO");
    if (pat == 0)
        return false;
    if (!ClientModuleExists()) {
        ShowMessage(ClientsListClosedText());
        return false;
    }
    if (atCourse) {
        CardStartOrderNo = CurrentNumber(*FOsf, "OSF_ORD_NO");
        CardStartPage = QStringLiteral("PerOrdTS");
    }
    bool stored = false;
    try {
        stored = OpenClientCard(pat);
    } catch (...) {
        CardStartOrderNo = 0;
        CardStartPage.clear();
        throw;
    }
    CardStartOrderNo = 0;
    CardStartPage.clear();
    if (stored && (!atCourse || LiveCB->isChecked()))
        RefreshTab(OsfTab);
    return stored;
}

bool TOsfsForm::ConfirmAdmin() const
{
    if (IsAdmin)
        return true;
    ShowWarning(U("Команда доступна только администратору."));
    return false;
}

bool TOsfsForm::DeleteLineAsAdmin()
{
    if (!ConfirmAdmin() || !FOsf->Active() || FOsf->IsEmpty())
        return false;
    if (!AskYesNo(U("Выбранная запись имеет ссылки на накладную <%1> и счет <%2>. Вы хотите "
                    "удалить эту запись?")
                      .arg(FOsf->FieldByName(QStringLiteral("OSF_OSB_NO")).AsString(),
                           FOsf->FieldByName(QStringLiteral("OSF_ORD_NO")).AsString())))
        return false;
    DeleteByKey(FDm->UdiQuery(), nullptr, QStringLiteral("OSF_NO"), CurrentNumber(*FOsf, "OSF_NO"),
                FDm->Database());
    MarkTabsStale();
    RefreshTab(OsfTab);
    return true;
}

bool TOsfsForm::BindSelectedLines()
{
    if (!ConfirmAdmin())
        return false;
    if (!FOsf->Active() || FOsf->IsEmpty()) {
        ShowMessage(U("Список для выполнения действия пуст"));
        return false;
    }
    if (!HasSelectedRows(Grid(OsfTab)))
        return false;
    if (!AskYesNo(
            U("Разнести выделенные операции ПО ПАРТИЯМ? Эту служебную операцию рекомендуем "
              "проводить ЗДЕСЬ только для операций ПРИХОДА (см. фильтр \"Приходные\"). Для выбора "
              "операций без партий используйте фильтр \"Не привязанные к партиям\". Операции "
              "ВЫДАЧИ будут привязаны без учета текущих остатков по партиям (только по цене). "
              "Операции РАСХОДА будут ПРОИГНОРИРОВАНЫ. Операции выдачи и расхода лучше привязывать "
              "к партиям в соответствующей накладной-требовании или акте списания (там "
              "контролируются остатки). Продолжить операцию?")))
        return false;
    try {
        BindLinesToLots(FDm->Database(), SelectedKeys(OsfTab, "OSF_NO"));
    } catch (const EDatabaseError& e) {
        ShowError(e.Message);
        return false;
    }
    MarkTabsStale();
    if (AskYesNo(U("Операция автоматической разноски по партиям закончена. Обновить список?")))
        RefreshTab(OsfTab);
    return true;
}

bool TOsfsForm::UnbindSelectedLines()
{
    if (!ConfirmAdmin() || !FOsf->Active() || FOsf->IsEmpty())
        return false;
    if (!AskYesNo(U("Открепить выделенные операции от партий?")))
        return false;
    try {
        UnbindLinesFromLots(FDm->Database(), SelectedKeys(OsfTab, "OSF_NO"));
    } catch (const EDatabaseError& e) {
        ShowError(e.Message);
        return false;
    }
    MarkTabsStale();
    RefreshTab(OsfTab);
    return true;
}

bool TOsfsForm::ExportPackage()
{
    const double osb = CurrentNumber(OsbList(), "OSB_NO");
    if (!OsfsExchangeHooks().ExportDocument) {
        ShowMessage(U("Экспорт накладных в пакеты обмена в этой версии недоступен."));
        return false;
    }
    if (osb == 0)
        return false;
    return OsfsExchangeHooks().ExportDocument(this, osb);
}

bool TOsfsForm::ImportPackage()
{
    if (!OsfsExchangeHooks().ImportDocuments) {
        ShowMessage(U("Импорт накладных из пакетов обмена в этой версии недоступен."));
        return false;
    }
    const bool imported = OsfsExchangeHooks().ImportDocuments(this);
    if (imported) {
        MarkTabsStale();
        RefreshTab(CurrentTab());
    }
    return imported;
}

bool TOsfsForm::ExportText(const QString& fileName)
{
    QString name = fileName;
    if (name.isEmpty()) {
        name = Dialogs().SaveFileName(U("Экспорт в текстовый файл"), QString(),
                                      U("Текст (*.txt);;Все файлы (*)"));
        if (name.isEmpty())
            return false;
    }
    QString error;
    if (!ExportGridText(Grid(CurrentTab()), name, &error)) {
        ShowError(error);
        return false;
    }
    // The tab's title above its columns.
    QFile f(name);
    if (!f.open(QIODevice::ReadOnly))
        return false;
    const QByteArray body = f.readAll();
    f.close();
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        ShowError(f.errorString());
        return false;
    }
    f.write(TabTitle(CurrentTab()).toUtf8() + '\n');
    f.write(body);
    return true;
}

bool TOsfsForm::ExportXlsx(const QString& fileName)
{
    QString name = fileName;
    if (name.isEmpty()) {
        name = Dialogs().SaveFileName(U("Экспорт в Excel"), QString(), U("Excel (*.xlsx)"));
        if (name.isEmpty())
            return false;
    }
    const TTab tab = CurrentTab();
    QTableView* grid = Grid(tab);
    QList<int> hidden;
    for (int c = 0; c < grid->model()->columnCount(); ++c)
        if (grid->isColumnHidden(c))
            hidden << c;
    QString error;
    if (!ExportModelToXlsx(*grid->model(), name, QStringLiteral("Sheet1"), TabTitle(tab), &error,
                           hidden)) {
        ShowError(error);
        return false;
    }
    return true;
}

std::optional<TReportDocument> TOsfsForm::BuildTabReport()
{
    const TTab tab = CurrentTab();
    if (tab == OsbTab)
        return std::nullopt;
    QTableView* grid = Grid(tab);
    TQuery* list = static_cast<TQueryModel*>(FModels[size_t(tab)])->Query();
    if (!list || !list->Active())
        return std::nullopt;
    const QString org = SelectStr(QStringLiteral(
        "select ORG_NAME from PREFERENCES inner join ORGANIZATIONS on PRE_OUR_ORG_NO = ORG_NO"));
    QStringList title{org};
    const TOsfsCaptionState caption = CaptionState();
    if (tab == WsfTab) {
        const TWsfPrintHeader h = WsfPrintHeaderOf(caption);
        title << U("По складу: %1   По форме оплаты: %2").arg(h.Div, h.Pmt)
              << U("По врачу: %1   По кабинету: %2   По креслу: %3").arg(h.Doc, h.Cab, h.Pla)
              << U("За период с: %1 по: %2").arg(h.DateS, h.DateF);
    } else {
        title << BuildFilterCaption(caption);
    }
    std::vector<TListColumn> columns;
    const TSvoView view = SvoViewOf(Filter(), View2RB->isChecked());
    const TSvoMinimum minimum = SvoMinimumOf(Filter());
    std::vector<QString> fields; // of each printed column
    for (const auto& [field, head] : Columns(tab)) {
        int col = list->FindFieldIndex(field);
        if (col < 0)
            continue;
        QString header = head;
        TFormatFn format;
        if (tab == SvoTab) {
            const bool emptied = (!view.StoreOpen && (field == QLatin1String("WSF_DEBGIV") ||
                                                      field == QLatin1String("DIF_DEBGIV") ||
                                                      field == QLatin1String("SUM_DEB"))) ||
                                 (!view.OnHandOpen && (field == QLatin1String("WSF_GIVKRE") ||
                                                       field == QLatin1String("DIF_GIVKRE") ||
                                                       field == QLatin1String("SUM_KRE")));
            if (emptied) {
                format = [](const QVariant&, const QLocale&) { return QString(); };
                if (field.startsWith(QLatin1String("WSF_")) ||
                    field.startsWith(QLatin1String("DIF_")))
                    header = QStringLiteral(" "); // an empty title would take the grid's
            }
            if (field == QLatin1String("STUFF_NO") || field == QLatin1String("DIF_DEBKRE"))
                continue;
            // The first minimum column is the one of the filter that applies.
            if (field == QLatin1String("STUFF_MIN_DIV") && !minimum.MinColumn.isEmpty()) {
                col = list->FindFieldIndex(minimum.MinColumn);
                header = GetMes(minimum.HeaderMessage);
            }
        }
        if (tab == WsfTab && field == QLatin1String("CUR_DENOTE"))
            header = U("Вал");
        // The material's name gets the room a name needs; the figures share what is left.
        const double width = field == QLatin1String("STUFF_NAME") ? 60 : 0;
        columns.emplace_back(col, header, width, Qt::AlignLeft, format);
        fields.push_back(field);
    }
    if (tab == WsfTab)
        columns.emplace_back(list->FindFieldIndex(QStringLiteral("WSF_CALC_SUM")), U("Всего"), 0,
                             Qt::AlignRight, TFormatFn{});
    TPageSetup page;
    if (tab == WsfTab)
        page.Portrait().Margins(10);
    else
        page.Landscape().Margins(10);
    // The organisation as the title; the filters, one line each, in a band of their own below it.
    const QString head = title.takeFirst();
    TReport report =
        MakeListReport(grid->model(), head.isEmpty() ? TabTitle(tab) : head, columns, page);
    if (tab == SvoTab && ControlSumCB->isChecked())
        MarkSvoPrintRows(report, fields);
    if (tab == OsfTab)
        AddMovementSummary(report);
    title.removeAll(QString());
    if (!title.isEmpty())
        report.Title(10)
            .Child(5.0 * title.size() + 2)
            .Cell(0, report.Width(), title.join(u'\n'))
            .Bold();
    return report.Build();
}

void TOsfsForm::MarkSvoPrintRows(TReport& report, const std::vector<QString>& fields)
{
    const TOsfsFilter f = Filter();
    const auto marksOf = [this, f](int row) {
        const auto value = [this, row](const char* field) {
            return FSvo->Value(row, FSvo->FindFieldIndex(QLatin1String(field))).toDouble();
        };
        return SvoPrintMarksOf(f, {value("STUFF_MIN_DIV"), value("STUFF_MIN_DOC"),
                                   value("STUFF_MIN_CAB"), value("STUFF_MIN_PLA"),
                                   value("DIF_DEBGIV"), value("DIF_GIVKRE")});
    };
    // The detail band holds one field per printed column, in their order.
    const auto& cells = report.Detail(5).Elements();
    for (size_t i = 0; i < fields.size() && i < cells.size(); ++i) {
        auto* cell = dynamic_cast<TReportText*>(cells[i].get());
        const QString& field = fields[i];
        std::function<bool(const TSvoPrintMarks&)> marked;
        if (field == QLatin1String("STUFF_NAME"))
            marked = &TSvoPrintMarks::Name;
        else if (field == QLatin1String("DIF_DEBGIV"))
            marked = [](const TSvoPrintMarks& m) { return m.Store; };
        else if (field == QLatin1String("DIF_GIVKRE"))
            marked = [](const TSvoPrintMarks& m) { return m.OnHand; };
        if (!cell || !marked)
            continue;
        cell->ColorsBy(
            [marksOf, marked](const TReportContext& ctx) -> std::optional<TReportText::TColors> {
                if (!marked(marksOf(ctx.Row())))
                    return std::nullopt;
                return TReportText::TColors{Qt::white, Qt::red};
            });
    }
}

void TOsfsForm::AddMovementSummary(TReport& report)
{
    // The totals under the movements as the screen shows them (emptied figures print empty).
    TReportBand& band = report.Summary(34);
    band.Line(0, 0, report.Width(), 0);
    const auto text = [&band](double x, double y, double w, const QString& t, bool bold = false) {
        TReportText& cell = band.Text(QRectF(x, y, w, 5), t);
        if (bold)
            cell.Bold();
        return &cell;
    };
    const auto figure = [&band](double x, double y, const QLineEdit* e) {
        band.Text(QRectF(x, y, 25, 5), e->text()).Right();
    };
    text(0, 1, 60, U("Остаток на начало периода:"), true);
    text(62, 1, 15, U("Дата Н:"));
    text(77, 1, 25, Date1DBE->text());
    text(105, 1, 20, U("На складе:"));
    figure(125, 1, DebGiv1DBE);
    text(155, 1, 20, U("На руках:"));
    figure(175, 1, GivKre1DBE);
    text(0, 7, 60, U("Движение за период:"), true);
    text(62, 7, 25, U("Приход:"));
    text(92, 7, 25, U("Выдача:"));
    text(122, 7, 25, U("Расход:"));
    text(0, 13, 60, U("Кол-во:"));
    figure(62, 13, DebE);
    figure(92, 13, GivE);
    figure(122, 13, KreE);
    text(150, 13, 15, U("ед."));
    text(0, 19, 60, U("Стоимость:"));
    figure(62, 19, SunDebE);
    figure(92, 19, SunGivE);
    figure(122, 19, SunKreE);
    text(150, 19, 15, U("руб."));
    text(0, 26, 60, U("Остаток на конец периода:"), true);
    text(62, 26, 15, U("Дата К:"));
    text(77, 26, 25, Date2E->text());
    text(105, 26, 20, U("На складе:"));
    figure(125, 26, DebGiv2E);
    text(155, 26, 20, U("На руках:"));
    figure(175, 26, GivKre2E);
}

bool TOsfsForm::PrintCurrentTab(const QString& pdfFile)
{
    const std::optional<TReportDocument> doc = BuildTabReport();
    if (!doc)
        return false;
    if (!pdfFile.isEmpty())
        return doc->ExportPdf(pdfFile);
    doc->ShowPreview(this);
    return true;
}

// --- registration --------------------------------------------------------------------------------

void RegisterOsfsWindow()
{
    RegisterWindowFactory(OsfsFormSlot, [](QWidget* owner) { return new TOsfsForm(owner); });
}
