/*
 * Turns the course window TOrdWindowForm into a food order window and opens it. The constructor
 * rewires, renames and hides inherited controls and adds a panel with dish groups and the menu.
 * OpenFoodOrder leaves presets in the data module and the FoodOpen static before the window
 * exists; NewCourseTypeAndTitle reads them for a new order, and CourseShown fills the panel. FMode
 * holds the menu's filter and sorting, and RefreshGroups has to run before RefreshMenu because it
 * settles the current group. Edits go into the data module and are followed by Modified(), since
 * OK discards an unchanged order.
 */
#include "courses/food/Ore.h"

#include "core/db/Database.h"
#include "core/db/Query.h"
#include "core/db/QueryModel.h"
#include "core/lib/BaseLib.h"
#include "core/lib/Lib.h"
#include "core/lib/LibPickers.h"
#include "core/lib/Pickers.h"
#include "core/lib/UdiData.h"
#include "core/shell/MainState.h"
#include "core/shell/PreData.h"
#include "core/shell/UserRights.h"
#include "core/ui/BaseLibWindows.h"
#include "core/ui/Dialogs.h"
#include "core/ui/ModalRunner.h"
#include "core/ui/PickDate.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFontMetrics>
#include <QGridLayout>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSpinBox>
#include <QSplitter>
#include <QTabWidget>
#include <QTableView>
#include <QTableWidget>
#include <QVBoxLayout>

#include <optional>
#include <tuple>

namespace {

QString L(const char* text)
{
    // The literals here are UTF-8, so Cyrillic needs this conversion; the same helper gives the
    // texts that captions and column titles are compared with.
    return QString::fromUtf8(text);
}

// The presets of the next new order and the receipt asked with "&ЧЕК".
struct TFoodOpen
{
    // Set by OpenFoodOrder before the window is built and read by NewCourseTypeAndTitle; 0 means
    // no table was given.
    double CabNo = 0;
    // Raised by ReceiptBtnClick just before OK and read by OpenFoodOrder once the window has
    // closed. OpenFoodOrder lowers it both before and after the window, so a request does not
    // carry over to the next order.
    bool ReceiptAsked = false;
    // Key of the last new order that was stored; opening an existing order or cancelling a new one
    // leaves it as it was.
    double LastNew = 0;
};
TFoodOpen& FoodOpen()
{
    // One instance for the whole program, built on the first call. It outlives the form, which is
    // how a request made in the window reaches OpenFoodOrder after the window has gone.
    static TFoodOpen open;
    return open;
}

// Used for both the table and the place, as both numbers are keys of CABINETS. A zero number gives
// an empty text without a query, and so does a number with no row.
QString CabCode(TDatabase* db, double cabNo)
{
    if (cabNo == 0)
        return QString();
    TQuery q(db);
    q.SetSql(QStringLiteral("select CAB_CODE from CABINETS where CAB_NO = :No"));
    q.SetParam(QStringLiteral("No"), cabNo);
    q.Open();
    return q.Eof() ? QString() : q.Fields(0).AsString();
}

// A private setting of the user as a number (0 when there is none).
double OptionNumber(const char* field)
{
    TPreDM* pre = PreDM();
    // The settings may be not loaded, empty or without this field, and each case gives 0. A caller
    // cannot tell this from a stored 0, so 0 has to mean "not set" for each option read this way.
    if (!pre || !pre->TabOptQuery().Active() || pre->TabOptQuery().IsEmpty() ||
        !pre->TabOptQuery().HasField(QLatin1String(field)))
        return 0;
    return pre->TabOptQuery().FieldByName(QLatin1String(field)).AsFloat();
}

// The Wingdings check mark of the original is a plain check mark here.
const QString CheckMark = QStringLiteral("\u2714");

} // namespace

// Called while the base class is being initialised, before this class's members exist, so nothing
// here may depend on them. DoneAllOjbsBtnClick calls it again for the text of its question.
TOrdWindowParams TOreForm::Params()
{
    TOrdWindowParams p;
    p.OrdType = FoodOrder::HallType;
    p.Caption = L("Заказ - счет");
    p.LockedEnabled = {QStringLiteral("CheckBtn")};
    // A closed order opens for viewing, as a paid one does.
    p.FinishedLocks = true;
    // Only OK stores an order: the close box leaves as Cancel.
    p.CloseBoxCancels = true;
    p.JobsDeleteQuestion = L("Удалить выделенные блюда и связанные с ними продукты ?");
    p.JobsNoneText = L("Запись для удаления не выделена. Чтобы удалить одну или несколько записей, "
                       "предварительно выделите их с помощью клавиши <Ctrl> + щелчок мыши или "
                       "<Shift> + стрелки.");
    p.JobsDeleteOkCancel = true;
    p.JobsDeleteGuarded = false; // a verified dish is deleted as any other
    p.JobsDoneAllQuestion = L("Отметить выполнение ВСЕХ блюд?");
    p.StfsDeleteQuestion = L("Удалить выделенные продукты ?");
    // Products are issued from the order's division.
    p.GiveFromCourseDivision = true;
    p.GiveWriteFromCourseDivision = true;
    // The waiter is the user's person; no course option names him.
    p.WarnDoc1Option = false;
    // Pairs of field name and title. CALC_DONE has an empty title because its column holds just a
    // check mark, whose width FitListColumns works out.
    p.JobColumns = {{"CALC_DONE", ""},       {"JOB_NAME", "Наименование"},
                    {"OJB_JOB_PRC", "Цена"}, {"OJB_JOB_QNT", "Кол"},
                    {"OJB_JOB_KO", "КО"},    {"CALC_TOT_PRK", "Всего КО"}};
    p.StfColumns = {
        {"STUFF_NAME", "Наименование"}, {"OSF_STF_GIV", "Выд"},     {"OSF_STF_KRE", "Расх"},
        {"UNIT_DENOTE", "ед"},          {"PER_FULL_NAME", "Повар"}, {"CAB_CODE", "Ст/м"},
        {"OSF_STF_PRC", "Цена ед."},    {"CALC_TOT_PRC", "Всего"},  {"CUR_DENOTE", ""}};
    p.StfsByJobOff = L("По блюду");
    p.StfsByJobOn = L("По блюду: %1 %2");
    return p;
}

TOreForm::TOreForm(QWidget* parent) : TOrdWindowForm(Params(), parent)
{
    setObjectName(QStringLiteral("OreForm"));
    // Both queries must exist before BuildFoodPanel, which hands their raw pointers to the table
    // models.
    FMenu = std::make_unique<TQuery>(Dm().Database());
    FGroups = std::make_unique<TQuery>(Dm().Database());
    // The panel's controls are created through this call alone, so the window's layout has to stay
    // a QVBoxLayout: the other methods use those controls without a null check.
    if (auto* v = qobject_cast<QVBoxLayout*>(layout()))
        v->insertWidget(1, BuildFoodPanel());
    ShapeAsOrder();
    LeftPC->setTabText(LeftPC->indexOf(DiaJobTS), L("Блюда "));
    LeftPC->setTabText(LeftPC->indexOf(StfTS), L("Продукты"));
    // removeTab takes the page off the tab bar but does not delete it, so its controls still
    // exist. The index is looked up anew each time because a removal shifts the pages after it.
    LeftPC->removeTab(LeftPC->indexOf(NoteTS));
    LeftPC->removeTab(LeftPC->indexOf(TextTS));
    // An order has no diagnoses: its dishes take the page.
    if (auto* dias = findChild<QGroupBox*>(QStringLiteral("DiaP")))
        dias->hide();
    if (auto* jobs = findChild<QGroupBox*>(QStringLiteral("JobP")))
        jobs->setTitle(L("Блюда"));
    CheckBtn->setText(L("&ЧЕК"));
    CheckBtn->setToolTip(L("Сохранить заказ и напечатать чек"));
    // The order's totals by their own names.
    const std::pair<const char*, const char*> totals[] = {{"TotalPriceCapL", "ИТОГО:"},
                                                          {"TotalPayCapL", "ИТОГО С КО:"},
                                                          {"StfsPriceCapL", "ИТОГО ПРОДУКТЫ:"}};
    for (const auto& [name, text] : totals)
        if (auto* l = findChild<QLabel*>(QLatin1String(name)))
            l->setText(L(text));
    // Drops the connections from this button to the window made by the base class; otherwise one
    // click would run both the old handler and the receipt.
    disconnect(CheckBtn, nullptr, this, nullptr);
    connect(CheckBtn, &QPushButton::clicked, this, [this] { ReceiptBtnClick(); });
    // Dishes of a chosen set: the order's coefficient and waiter, one repricing.
    for (QPushButton* b : {JobAddBtn, JobsSetBtn}) {
        disconnect(b, nullptr, this, nullptr);
        connect(b, &QPushButton::clicked, this, [this] { InsSetBtnClick(); });
    }
    // The dishes list offers no insert of its own: the course window's would add services on the
    // course's terms (its tariff taken from the client's card), where an order's dishes come from
    // the menu and the set button on the order's own tariff.
    // Nor by a diagnosis's standard: an order has no diagnoses (its individual menu is chosen
    // beside the menu).
    for (const char* name : {"JobInsItem", "JobStdItem"})
        if (QAction* insert = Action(QLatin1String(name))) {
            // With no receiver named, triggered is cut from whatever it was connected to. Hiding
            // alone would leave the course window's handler attached.
            disconnect(insert, &QAction::triggered, nullptr, nullptr);
            insert->setVisible(false);
        }
    // Dishes are done on the order's opening date and time, not on the course module's date.
    for (auto [button, action, run] :
         {std::tuple{DoneBtn, "JobDoneItem", &TOreForm::DoneSelOjbsBtnClick},
          std::tuple{DoneAllBtn, "JobDoneAllItem", &TOreForm::DoneAllOjbsBtnClick}}) {
        disconnect(button, nullptr, this, nullptr);
        // run is a pointer to a member function, shared by the button and its menu item, so both
        // ways of marking dishes done end in the same handler.
        connect(button, &QPushButton::clicked, this, [this, run] { (this->*run)(); });
        if (QAction* a = Action(QLatin1String(action))) {
            disconnect(a, &QAction::triggered, nullptr, nullptr);
            connect(a, &QAction::triggered, this, [this, run] { (this->*run)(); });
        }
    }
    // The order's client (a guest staying in the house, a regular) is picked beside its name.
    PatSelBtn = new QPushButton(QStringLiteral("..."), PatE->parentWidget());
    PatSelBtn->setObjectName(QStringLiteral("PatSelBtn"));
    PatSelBtn->setToolTip(L("Выбор клиента"));
    PatSelBtn->setMaximumWidth(28);
    if (auto* head = qobject_cast<QGridLayout*>(PatE->parentWidget()->layout())) {
        int row = 0, column = 0, rows = 0, columns = 0;
        // The cell and its spans are read before PatE is removed, as the layout no longer knows
        // the widget afterwards. The edit and its button then go back together into the same cell.
        head->getItemPosition(head->indexOf(PatE), &row, &column, &rows, &columns);
        head->removeWidget(PatE);
        auto* pair = new QHBoxLayout;
        pair->setSpacing(1);
        pair->addWidget(PatE, 1);
        pair->addWidget(PatSelBtn);
        head->addLayout(pair, row, column, rows, columns);
    }
    connect(PatSelBtn, &QPushButton::clicked, this, [this] { PatSelBtnClick(); });
    // A change of the coefficient is a change of the order.
    connect(KoE, &QLineEdit::textEdited, this, [this] { Modified(); });
    // The menu is priced in the order's tariff: a new tariff reloads it (after the repricing).
    connect(TrfCB, &QComboBox::activated, this, [this] { RefreshMenu(); });
}

// JobOrder belongs to the data module and outlives the window. Empty is also the state in which
// CourseShown puts in its own default order.
TOreForm::~TOreForm()
{
    // The dishes' order is this window's; the other course windows keep their own.
    Dm().JobOrder.clear();
}

void TOreForm::ShapeAsOrder()
{
    // The course window's head and panels, shown as an order: its own captions, and nothing of a
    // course that an order has not (organisation, specialists 3 and 4, division, room, contract,
    // finish and payment dates, which the order's panel shows as ЗАКРЫТ: and ОПЛАЧЕН:, currency,
    // warranty, the totals of all lines, the code entry and the course's other additions).
    // Captions by their object name, or by their text among the head's, the functions panel's
    // and the window's own (not its pages').
    QWidget* head = PatE->parentWidget();
    QWidget* functions = findChild<QWidget*>(QStringLiteral("JobsPage"));
    // Looks for an object name anywhere in the window first, then for a label text among the
    // direct children of the three scopes, in that order. "KoCapL" is found by name, "Клиент:" by
    // its text. A caption that is not found gives nullptr, and the callers skip it.
    const auto caption = [&](const char* text) -> QLabel* {
        if (auto* named = findChild<QLabel*>(QLatin1String(text)))
            return named;
        const QString shown = L(text);
        for (QWidget* scope : {head, functions, static_cast<QWidget*>(this)})
            if (scope)
                for (QLabel* l : scope->findChildren<QLabel*>(Qt::FindDirectChildrenOnly))
                    if (l->text() == shown)
                        return l;
        return nullptr;
    };
    // On the left is the object name or the text the course window shows, on the right the new
    // caption. If a caption changes in the course window, its entry here has to follow, or the
    // rename silently does nothing.
    const std::pair<const char*, const char*> renamed[] = {
        {"Клиент:", "КЛИЕНТ:"}, {"Специалист 1:", "ОФИЦ:"}, {"Специалист 2:", "КАССИР:"},
        {"KoCapL", "СКИДКА:"},  {"Тариф:", "ТАРИФ:"},       {"Дата нач.", "ДАТА:"},
        {"Номер:", "НОМЕР:"}};
    for (const auto& [from, to] : renamed)
        if (QLabel* l = caption(from))
            l->setText(L(to));
    KoE->setToolTip(L("Коэффициент оплаты"));
    PmtCB->setToolTip(L("Форма оплаты"));
    DoneBtn->setText(L("Выполнить выбр."));
    // An order has no diagnoses to list its dishes by.
    JobsByDiaCB->hide();
    JobUpdBtn->setToolTip(L("Редактировать услугу"));
    JobDelBtn->setToolTip(L("Удалить услугу из курса лечения"));
    JobsSetBtn->setToolTip(L("Самый удобный ввод - выбор услуг из предварительно составленного "
                             "списка и/или с использованием плановых перечней"));
    // Products: the order's own commands; they are written off as the order's (its date,
    // division, table and place), so the course's write-off fields have nothing to say here.
    NormsOneBtn->setText(L("Вст. П1Б"));
    NormsOneBtn->setToolTip(L("Вставить плановый перечень материалов по услуге"));
    NormsAllBtn->setText(L("Вст. ПВБ"));
    NormsAllBtn->setToolTip(L("Вставить плановый перечень материалов по всем услугам из списка "
                              "услуг"));
    WriteBtn->setToolTip(L("Списать выделенные материалы на врача, кабинет или рабочее место"));
    GiveWriteBtn->setText(L("Выдать + списать"));
    GiveBtn = new QPushButton(L("Выдать"), GiveWriteBtn->parentWidget());
    GiveBtn->setObjectName(QStringLiteral("GiveBtn"));
    GiveBtn->setToolTip(L("Выдать выделенные материалы НА ПАЦИЕНТА"));
    // Puts the new button directly above GiveWriteBtn by inserting it at that button's own index.
    if (auto* column = qobject_cast<QVBoxLayout*>(GiveWriteBtn->parentWidget()->layout()))
        column->insertWidget(column->indexOf(GiveWriteBtn), GiveBtn);
    // The button fires the menu item instead of repeating its work, so both follow one path. The
    // item is looked up at the click, and a disabled one stays without effect.
    connect(GiveBtn, &QPushButton::clicked, this, [this] {
        if (QAction* give = Action(QStringLiteral("StfGiveItem")))
            give->trigger();
    });
    for (QWidget* w :
         std::initializer_list<QWidget*>{OsfDateE, OsfDateBtn, OsfWarE, OsfWarBtn, OsfDocCB,
                                         OsfDocE, OsfDocBtn, OsfCabCB, OsfCabE, OsfPlaCB, OsfPlaE})
        w->hide();
    // Hides the labels lying directly on the products page, which named the fields hidden above.
    // Labels inside nested containers are not touched.
    if (QWidget* products = findChild<QWidget*>(QStringLiteral("StfsPage")))
        for (QLabel* l : products->findChildren<QLabel*>(Qt::FindDirectChildrenOnly))
            l->hide();

    // These are looked up after the renaming, so an entry must give the text as it stands by then;
    // none of them is among the renamed captions.
    for (const char* text :
         {"Организация:", "Специалист 3:", "Специалист 4:", "Подразделение:", "CabCapL",
          "Договор:", "Окончено", "PaidCapL", "CurCapL", "Гарантия:", "мес.", "TotalPrcAllCapL",
          "TotalPayAllCapL", "Ввод по кодам:", "Дата вып."})
        if (QLabel* l = caption(text))
            l->hide();
    // DivE and DivSelBtn are qualified because this class has its own members of the same names:
    // unqualified, they would hide the division field of the food panel. DocE and DocBtn count
    // from 0, so indexes 2 and 3 are specialists 3 and 4.
    for (QWidget* w : std::initializer_list<QWidget*>{TitleE,
                                                      OrgE,
                                                      OrgSelBtn,
                                                      DocE[2],
                                                      DocBtn[2],
                                                      DocE[3],
                                                      DocBtn[3],
                                                      TOrdWindowForm::DivE,
                                                      TOrdWindowForm::DivSelBtn,
                                                      CabE,
                                                      CabSelBtn,
                                                      CntE,
                                                      FiniE,
                                                      FiniBtn,
                                                      PaidE,
                                                      PaidBtn,
                                                      CurCB,
                                                      WarrantyCB,
                                                      TotalPrcAllL,
                                                      TotalPayAllL,
                                                      CodeG,
                                                      CodeInsBtn,
                                                      CodeAddRowBtn,
                                                      CodeDelRowBtn,
                                                      StdBtn,
                                                      EncJobsBtn,
                                                      ExcelBtn,
                                                      DoneDateE,
                                                      DoneDateBtn})
        w->hide();
}

void TOreForm::FitListColumns()
{
    // Measures the check mark in the grid's current font and adds 12 pixels. This is skipped while
    // the query is closed or has no CALC_DONE field; the base class's fitting runs in either case,
    // and runs last.
    if (auto* model = qobject_cast<TQueryModel*>(JobG->model());
        model && model->Query() && model->Query()->Active()) {
        const int done = model->Query()->FindFieldIndex(QStringLiteral("CALC_DONE"));
        if (done >= 0)
            JobG->setColumnWidth(done, JobG->fontMetrics().horizontalAdvance(CheckMark) + 12);
    }
    TOrdWindowForm::FitListColumns();
}

// A positive setting wins, and zero or less gives 8: 11 stays 11, while the 0 that OptionNumber
// returns for a missing setting becomes 8. The result is thus valid for setPointSize, which needs
// a value above zero.
int TOreForm::ListFontSize(int option)
{
    return option > 0 ? option : 8;
}

// Returns the strip with table, place, guests and times for the constructor to insert. The groups
// and the menu go elsewhere, into the central splitter, or into this strip when there is no
// splitter. The widgets belong to their Qt parents.
QWidget* TOreForm::BuildFoodPanel()
{
    auto* box = new QGroupBox(L("Заказ"), this);
    box->setObjectName(QStringLiteral("FoodP"));
    auto* g = new QGridLayout(box);
    // These fields are read-only: their text comes from code, and the user changes the values
    // through buttons.
    auto edit = [box](const char* name) {
        auto* e = new QLineEdit(box);
        e->setObjectName(QLatin1String(name));
        e->setReadOnly(true);
        e->setMaximumWidth(90);
        return e;
    };
    auto label = [box](const char* name) {
        auto* l = new QLabel(box);
        l->setObjectName(QLatin1String(name));
        return l;
    };
    TableE = edit("TableE");
    PlaceE = edit("PlaceE");
    GuestsE = new QSpinBox(box);
    GuestsE->setObjectName(QStringLiteral("GuestsE"));
    GuestsE->setRange(0, 999);
    OpenL = label("OpenL");
    CloseL = label("CloseL");
    PaidL = label("PaidL");
    PaidDateBtn = new QPushButton(QStringLiteral("..."), box);
    PaidDateBtn->setObjectName(QStringLiteral("PaidDateBtn"));
    PaidDateBtn->setToolTip(L("Дата оплаты"));
    OrdCloseBtn = new QPushButton(L("Закрыть"), box);
    OrdCloseBtn->setObjectName(QStringLiteral("OrdCloseBtn"));
    OrdCloseBtn->setToolTip(L("Закрыть заказ: время закрытия - сейчас"));
    // Counts the grid columns used. Six pairs of caption and field take columns 0 to 11 and the
    // two buttons 12 and 13, so c ends at 14, the width the menu panel spans when it has to go
    // into row 1.
    int c = 0;
    for (const auto& [text, w] :
         std::initializer_list<std::pair<const char*, QWidget*>>{{"СТОЛ:", TableE},
                                                                 {"МЕСТО:", PlaceE},
                                                                 {"ГОСТЕЙ:", GuestsE},
                                                                 {"ОТКРЫТ:", OpenL},
                                                                 {"ЗАКРЫТ:", CloseL},
                                                                 {"ОПЛАЧЕН:", PaidL}}) {
        g->addWidget(new QLabel(L(text), box), 0, c++);
        g->addWidget(w, 0, c++);
    }
    g->addWidget(PaidDateBtn, 0, c++);
    g->addWidget(OrdCloseBtn, 0, c++);

    GroupsL = new QLabel(L("Группы"), box);
    auto grid = [box](const char* name) {
        auto* view = new QTableView(box);
        view->setObjectName(QLatin1String(name));
        view->setSelectionBehavior(QAbstractItemView::SelectRows);
        view->setSelectionMode(QAbstractItemView::SingleSelection);
        view->setEditTriggers(QAbstractItemView::NoEditTriggers);
        view->verticalHeader()->hide();
        view->horizontalHeader()->setSectionsClickable(true);
        return view;
    };
    GroupsG = grid("GroupsG");
    // The model keeps working on this one query; a refresh changes the query's SQL and does not
    // replace the model, so the titles and the selection connection below are set up once.
    FGroupsModel = new TQueryModel(FGroups.get(), this);
    FGroupsModel->SetColumnTitle(QStringLiteral("JLI_NAME"), L("Наименование"));
    FGroupsModel->SetColumnTitle(QStringLiteral("JLI_CODE"), QStringLiteral("#"));
    GroupsG->setModel(FGroupsModel);
    DivCB = new QCheckBox(L("ПОДРАЗДЕЛЕНИЕ:"), box);
    DivCB->setObjectName(QStringLiteral("DivCB"));
    DivE = edit("DivE");
    // Lifts the 90 pixel limit set by the edit helper, so that the field can take the row's free
    // width.
    DivE->setMaximumWidth(QWIDGETSIZE_MAX);
    DivSelBtn = new QPushButton(QStringLiteral("..."), box);
    DivSelBtn->setObjectName(QStringLiteral("DivSelBtn"));
    DivSelBtn->setEnabled(false); // the division comes from the settings
    DivChildCB = new QCheckBox(L("и ниже"), box);
    DivChildCB->setObjectName(QStringLiteral("DivChildCB"));
    ByGroupsCB = new QCheckBox(L("По группам"), box);
    ByGroupsCB->setObjectName(QStringLiteral("ByGroupsCB"));
    ByDiaCB = new QCheckBox(L("ИНДИВИДУАЛЬНОЕ МЕНЮ:"), box);
    ByDiaCB->setObjectName(QStringLiteral("ByDiaCB"));
    DiaE = edit("DiaE");
    DiaE->setMaximumWidth(QWIDGETSIZE_MAX);
    DiaSelBtn = new QPushButton(QStringLiteral("..."), box);
    DiaSelBtn->setObjectName(QStringLiteral("DiaSelBtn"));
    DiaSelBtn->setToolTip(L("Выбор диагнозов"));
    MenuG = grid("MenuG");
    MenuG->setToolTip(L("Щелчок по блюду добавляет его в заказ"));
    FMenuModel = new TQueryModel(FMenu.get(), this);
    // These three titles also decide which menu columns are seen: RefreshMenu hides a column whose
    // header is none of them. A title changed here must be changed there too.
    FMenuModel->SetColumnTitle(QStringLiteral("JOB_NAME"), L("Наименование"));
    FMenuModel->SetColumnTitle(QStringLiteral("JPR_COST"), L("Цена"));
    FMenuModel->SetColumnTitle(QStringLiteral("JOB_DENOTE"), QStringLiteral("#"));
    MenuG->setModel(FMenuModel);

    auto* groupsCol = new QVBoxLayout;
    auto* divRow = new QHBoxLayout;
    divRow->addWidget(DivCB);
    divRow->addWidget(DivE, 1);
    divRow->addWidget(DivSelBtn);
    divRow->addWidget(DivChildCB);
    groupsCol->addLayout(divRow);
    groupsCol->addWidget(GroupsL);
    groupsCol->addWidget(GroupsG);
    groupsCol->addWidget(ByGroupsCB);
    auto* menuCol = new QVBoxLayout;
    auto* diaRow = new QHBoxLayout;
    diaRow->addWidget(ByDiaCB);
    diaRow->addWidget(DiaE, 1);
    diaRow->addWidget(DiaSelBtn);
    menuCol->addWidget(new QLabel(L("Меню"), box));
    menuCol->addWidget(MenuG);
    menuCol->addLayout(diaRow);
    // The groups above the menu, in a column beside the dishes: on a screen of 768 lines the
    // order's totals and its buttons stay in sight below them.
    auto* menuPanel = new QWidget(this);
    menuPanel->setObjectName(QStringLiteral("MenuP"));
    auto* menuLayout = new QVBoxLayout(menuPanel);
    menuLayout->setContentsMargins(0, 0, 0, 0);
    // The stretch factors share spare height 2 to 3: of 500 free pixels the groups get about 200
    // and the menu about 300.
    menuLayout->addLayout(groupsCol, 2);
    menuLayout->addLayout(menuCol, 3);
    if (auto* central = findChild<QSplitter*>(QStringLiteral("CentralSplitter"))) {
        // Index 0 places the menu to the left of the dishes. Its stretch of 0 leaves the extra
        // width of a growing window to panes that have a stretch factor.
        central->insertWidget(0, menuPanel);
        central->setStretchFactor(0, 0);
    } else {
        g->addWidget(menuPanel, 1, 0, 1, c);
    }

    connect(GuestsE, &QSpinBox::valueChanged, this, [this](int v) {
        // A value equal to the stored one is no edit; without this test it would mark the order as
        // changed.
        if (Dm().OrdNumber(QStringLiteral("ORD_PERS_COUNT")) == v)
            return;
        Dm().SetOrdValue(QStringLiteral("ORD_PERS_COUNT"), v);
        Modified();
    });
    connect(OrdCloseBtn, &QPushButton::clicked, this, [this] { OrdCloseBtnClick(); });
    connect(PaidDateBtn, &QPushButton::clicked, this, [this] { PaidDateBtnClick(); });
    // The check boxes use clicked, which Qt emits for the user's action but not for setChecked.
    // The handlers can therefore write the boxes' state back without calling themselves again.
    connect(ByGroupsCB, &QCheckBox::clicked, this, [this](bool on) { SetByGroups(on); });
    connect(ByDiaCB, &QCheckBox::clicked, this, [this](bool on) { SetByDiagnosis(on); });
    connect(DiaSelBtn, &QPushButton::clicked, this, [this] { DiaSelBtnClick(); });
    // Must come after setModel, which gives the view a new selection model. The group is
    // remembered even while the menu is not limited by groups, so turning "По группам" on starts
    // from the highlighted row.
    connect(GroupsG->selectionModel(), &QItemSelectionModel::currentRowChanged, this, [this] {
        FMode.GroupNo = CurrentGroup();
        if (FMode.ByGroups)
            RefreshMenu();
    });
    connect(GroupsG->horizontalHeader(), &QHeaderView::sectionClicked, this,
            [this](int column) { SortGroups(column); });
    connect(MenuG->horizontalHeader(), &QHeaderView::sectionClicked, this,
            [this](int column) { SortMenu(column); });
    // The user can switch the filter and its "и ниже" part but not the division itself, so both
    // handlers pass on the number already held in FMode.
    connect(DivCB, &QCheckBox::clicked, this,
            [this](bool on) { SetDivFilter(on, FMode.DivNo, DivChildCB->isChecked()); });
    connect(DivChildCB, &QCheckBox::clicked, this,
            [this](bool on) { SetDivFilter(DivCB->isChecked(), FMode.DivNo, on); });
    connect(MenuG, &QTableView::clicked, this,
            [this](const QModelIndex& i) { MenuRowClick(i.row()); });
    return box;
}

// Gathers the defaults of a new order: values already in the order, then the presets of
// OpenFoodOrder, then the user. If the order names no first person and the user's person is 17,
// both Doc1No and Doc2No become 17. The client stays 0 until one is picked.
void TOreForm::NewCourseTypeAndTitle()
{
    TOrdsDM& dm = Dm();
    TFoodOrderDefaults d;
    d.Start = dm.UdiQuery().FieldByName(QStringLiteral("ORD_STRT")).AsDateTime();
    d.PatNo = 0;
    d.Doc1No = dm.OrdNumber(QStringLiteral("ORD_DOC1_NO"));
    if (d.Doc1No == 0)
        d.Doc1No = MainState().UserPerNo;
    d.Doc2No = MainState().UserPerNo;
    d.CabNo = FoodOpen().CabNo;
    d.PlaNo = dm.FoodPlaNo;
    d.DivNo = dm.OrdNumber(QStringLiteral("ORD_DIV_NO"));
    // A type of 0 means the caller named none, and the hall type is taken.
    d.Type = dm.FoodOrdType != 0 ? dm.FoodOrdType : FoodOrder::HallType;
    d.TrfNo = dm.OrdNumber(QStringLiteral("ORD_TRF_NO"));
    d.PmtNo = dm.OrdNumber(QStringLiteral("ORD_PMT_NO"));
    d.CurNo = dm.OrdNumber(QStringLiteral("ORD_CRN_NO"));
    // The defaults are no change: a new order nobody touched is discarded by OK.
    InitNewFoodOrder(dm, d);
}

void TOreForm::DoneSelOjbsBtnClick()
{
    TOrdsDM& dm = Dm();
    if (HasUserFunction(CourseWindowRight::NoDone))
        return;
    TQuery& jobs = dm.TabJobQuery();
    if (!jobs.Active() || jobs.IsEmpty())
        return;
    // The selected lines, read in place (moving the list would move the grid's selection).
    QList<double> keys;
    const int column = jobs.FindFieldIndex(QStringLiteral("OJB_NO"));
    for (int row : SelectedRowsInOrder(JobG))
        keys << jobs.Value(row, column).toDouble();
    // With nothing selected or nothing done, the list is not reloaded and the order is not marked
    // as changed.
    if (keys.isEmpty() || DoneSelectedDishes(dm, keys) == 0)
        return;
    RefreshJobs();
    Modified();
}

void TOreForm::DoneAllOjbsBtnClick()
{
    if (!Dm().CanWriteLines(TOrdLineKind::Jobs))
        return;
    // Cancel is the default button, so a stray Enter does not mark the whole order as done.
    if (Dialogs().Question(Params().JobsDoneAllQuestion, QMessageBox::Ok | QMessageBox::Cancel,
                           QMessageBox::Cancel) != QMessageBox::Ok)
        return;
    DoneAllDishes(Dm());
    RefreshJobs();
    Modified();
}

void TOreForm::PatSelBtnClick()
{
    const TLibPickResult r = LibPickers().Pick({TLibPicker::Pat});
    if (!r.Ok)
        return;
    TOrdsDM& dm = Dm();
    const double perNo = r.Number(QStringLiteral("PER_NO"));
    dm.SetOrdValue(QStringLiteral("ORD_PAT_NO"), perNo);
    // The order's client and LinePatNo take the same number; setting just one would leave the data
    // module with two different clients.
    dm.LinePatNo = perNo;
    PatE->setText(r.Text(QStringLiteral("PER_FULL_NAME")));
    // Shows the beginning of a long name instead of its end.
    PatE->setCursorPosition(0);
    // A new order in which only the client was chosen is no order yet: OK discards it. A stored
    // order's new client is a change, which OK would otherwise roll back without a word.
    if (Tag != 1)
        Modified();
}

// Brings the panel in line with the order. The steps depend on each other: the locks come before
// the division box is adjusted, and the division, mode and fonts before the lists are read.
void TOreForm::CourseShown()
{
    TOrdsDM& dm = Dm();
    TableE->setText(CabCode(dm.Database(), dm.OrdNumber(QStringLiteral("ORD_CAB_NO"))));
    PlaceE->setText(CabCode(dm.Database(), dm.OrdNumber(QStringLiteral("ORD_PLA_NO"))));
    {
        // Filling the box must not count as an edit. With a stored count of 1200 the box would
        // clamp to 999, and the unblocked signal would write 999 back and mark the order as
        // changed.
        const QSignalBlocker block(GuestsE);
        GuestsE->setValue(int(dm.OrdNumber(QStringLiteral("ORD_PERS_COUNT"))));
    }
    ShowOrderTimes();
    // Depends on the right alone and not on whether the order is closed, so the receipt of a
    // closed order can still be printed.
    CheckBtn->setEnabled(!HasUserFunction(CourseRights::ReadOnly));
    // A finish time is enough to close the order for input, even when it is not locked otherwise.
    const bool closed = !dm.UdiQuery().FieldByName(QStringLiteral("ORD_FINI")).IsNull() || Locked();
    for (QWidget* w :
         std::initializer_list<QWidget*>{GuestsE, OrdCloseBtn, PaidDateBtn, PatSelBtn, GroupsG,
                                         MenuG, ByGroupsCB, ByDiaCB, DiaSelBtn, DivCB, DivChildCB})
        w->setEnabled(!closed && !HasUserFunction(CourseRights::ReadOnly));
    // The groups and menu of the settings' division; "По группам" when the settings say so.
    double divNo = 0;
    InitJobDivFilter(divNo, DivCB, DivE);
    FMode.DivNo = divNo;
    FMode.ByDiv = DivCB->isChecked();
    // Comes after the loop above because it reads the state set there: the box is usable when
    // there is a division and the order is open for changes.
    DivCB->setEnabled(divNo != 0 && DivCB->isEnabled());
    // Goes to FMode directly, as the form's own SetByGroups would also reload the menu, before
    // RefreshGroups has settled the group.
    FMode.SetByGroups(OptionNumber("OPT_JOB_BY_GRP") == 1);
    ByGroupsCB->setChecked(FMode.ByGroups);
    // The lists' font size of the settings, else 8.
    for (QTableView* g : {GroupsG, MenuG, JobG}) {
        QFont f = g->font();
        f.setPointSize(ListFontSize(int(OptionNumber("OPT_ORE_FONT_SIZE"))));
        g->setFont(f);
        // Row height follows the font: a font 13 pixels high gives rows of 19.
        g->verticalHeader()->setDefaultSectionSize(QFontMetrics(f).height() + 6);
    }
    // Dishes by their code until a title says otherwise.
    if (Dm().JobOrder.isEmpty()) {
        Dm().JobOrder = QStringLiteral("JOB_DENOTE");
        RefreshJobs();
    }
    // Groups first: this call settles FMode.GroupNo, from which the menu's SQL is then built.
    RefreshGroups();
    RefreshMenu();
}

double TOreForm::CurrentGroup() const
{
    const QModelIndex i = GroupsG->currentIndex();
    if (!i.isValid() || !FGroups->Active())
        return 0;
    // Grid rows count from 0 and records from 1, so row 2 is record 3. Although the method is
    // const, it moves the cursor of FGroups.
    FGroups->SetRecNo(i.row() + 1);
    return FGroups->FieldByName(QStringLiteral("JLI_NO")).AsFloat();
}

// The filter can be on only with a division: on with divNo 0 ends as off. The boxes are then set
// from FMode, so a tick that had no effect disappears again.
void TOreForm::SetDivFilter(bool on, double divNo, bool withChildren)
{
    FMode.ByDiv = on && divNo != 0;
    FMode.DivNo = divNo;
    FMode.WithChildren = withChildren;
    DivCB->setChecked(FMode.ByDiv);
    DivCB->setEnabled(divNo != 0 && !Locked() && !HasUserFunction(CourseRights::ReadOnly));
    DivChildCB->setChecked(withChildren);
    DivE->clear();
    if (divNo != 0) {
        TQuery q(Dm().Database());
        q.SetSql(QStringLiteral("select DIV_NAME from DIVISIONS where DIV_NO = :No"));
        q.SetParam(QStringLiteral("No"), divNo);
        q.Open();
        if (!q.Eof())
            DivE->setText(q.Fields(0).AsString());
    }
    RefreshGroups();
    RefreshMenu();
}

void TOreForm::SortGroups(int column)
{
    if (!FGroups->Active() || column < 0 || column >= FGroups->FieldCount())
        return;
    // A column index is also a field index of the query, so the clicked title gives the field to
    // sort by, and the list is read again in that order.
    FMode.GroupOrder = FGroups->FieldName(column).toUpper();
    RefreshGroups();
}

void TOreForm::SortMenu(int column)
{
    if (!FMenu->Active() || column < 0 || column >= FMenu->FieldCount())
        return;
    // Sorting the menu does not affect the groups, so only the menu is read again.
    FMode.MenuOrder = FMenu->FieldName(column).toUpper();
    RefreshMenu();
}

// A null time shows as blank. Just hours and minutes are shown, so an order opened at 23:10 and
// closed after midnight reads 23:10 and 00:30. Payment shows as a check mark, without its date.
void TOreForm::ShowOrderTimes()
{
    TQuery& u = Dm().UdiQuery();
    auto time = [&u](const char* f) {
        const TField& x = u.FieldByName(QLatin1String(f));
        return x.IsNull() ? QString() : x.AsDateTime().toString(QStringLiteral("HH:mm"));
    };
    OpenL->setText(time("ORD_STRT"));
    CloseL->setText(time("ORD_FINI"));
    PaidL->setText(u.FieldByName(QStringLiteral("ORD_PAID")).IsNull() ? QString() : CheckMark);
}

void TOreForm::OrdCloseBtnClick()
{
    // Takes the time from ServerNow. Pressing the button again replaces the earlier finish time.
    // The panel's controls are disabled in CourseShown, not here.
    Dm().SetOrdValue(QStringLiteral("ORD_FINI"), ServerNow());
    ShowOrderTimes();
    Modified();
}

void TOreForm::PaidDateBtnClick()
{
    const QDateTime now = ServerNow();
    // The date form is preset on each call, so it opens on today and not on a date picked earlier.
    PickDateForm()->SetDate(now.date());
    if (ShowModal(PickDateForm()) != QDialog::Accepted)
        return;
    // Only a date is picked, so the payment is stored with the time 00:00.
    Dm().SetOrdValue(QStringLiteral("ORD_PAID"), QDateTime(PickDateForm()->GetDate(), QTime(0, 0)));
    ShowOrderTimes();
    // Not a change in the original, but an unchanged order is discarded by OK: the date would be
    // lost with it.
    Modified();
}

// Builds the write-off from the order's own fields, as the course window's fields for it are
// hidden. The warehouse number is the order's division.
TOsfWriteOff TOreForm::WriteOffTarget() const
{
    TOrdsDM& dm = Dm();
    TOsfWriteOff t;
    t.Date = dm.UdiQuery().FieldByName(QStringLiteral("ORD_STRT")).AsDateTime().date();
    t.PmtNo = dm.OrdNumber(QStringLiteral("ORD_PMT_NO"));
    t.WarNo = dm.OrdNumber(QStringLiteral("ORD_DIV_NO"));
    t.CabNo = dm.OrdNumber(QStringLiteral("ORD_CAB_NO"));
    t.DocNo = 0;
    // Takes the code shown in the panel, not a number from the order, so CourseShown must have
    // filled PlaceE first.
    t.PlaNum = PlaceE->text();
    t.ToDoc = t.ToCab = t.ToPla = true;
    return t;
}

void TOreForm::SetByGroups(bool on)
{
    // FMode decides how the two ways of filtering go together; both boxes are then copied from it,
    // whichever one was clicked.
    FMode.SetByGroups(on);
    ByGroupsCB->setChecked(FMode.ByGroups);
    ByDiaCB->setChecked(FMode.ByDiagnosis);
    RefreshMenu();
}

void TOreForm::SetByDiagnosis(bool on)
{
    // Without a diagnosis there is nothing to filter by, so the picker opens first. Its answer
    // comes back through ApplyDiagnosis, which calls this method again with DiaNo set, so it goes
    // on below the second time.
    if (on && FMode.DiaNo == 0) {
        DiaSelBtnClick();
        return;
    }
    FMode.SetByDiagnosis(on);
    ByGroupsCB->setChecked(FMode.ByGroups);
    ByDiaCB->setChecked(FMode.ByDiagnosis);
    RefreshMenu();
}

void TOreForm::ApplyDiagnosis(double diaNo, const QString& text)
{
    if (diaNo == 0)
        return;
    // Must be set before SetByDiagnosis(true), which would otherwise find 0 and open the picker
    // again.
    FMode.DiaNo = diaNo;
    DiaE->setText(text);
    Modified();
    SetByDiagnosis(true);
}

void TOreForm::DiaSelBtnClick()
{
    const TLibPickResult r = LibPickers().Pick({TLibPicker::Dia, 0});
    if (r.Ok)
        ApplyDiagnosis(r.Number(QStringLiteral("DIA_NO")), r.Text(QStringLiteral("DIA_TEXT")));
    else {
        // The click has already flipped the box; a cancelled choice puts it back to the filter
        // really in force.
        ByDiaCB->setChecked(FMode.ByDiagnosis);
    }
}

namespace {
// Inside the order's transaction a failed read is undone alone (a savepoint): the order can still
// be stored or cancelled.
void OpenInOrder(TQuery& q)
{
    TDatabase* db = q.Database();
    std::optional<TTransactionScope> read;
    // The scope is made only inside a running transaction. If Open throws, it is left without a
    // Commit and takes back just this read; outside a transaction the query runs on its own.
    if (db && db->InTransaction())
        read.emplace(db, TTransactionScope::TMode::Savepoint);
    q.Open();
    if (read)
        read->Commit();
}
} // namespace

// Reads the groups again for the current filter and sorting and settles FMode.GroupNo. It does not
// read the menu, so callers follow it with RefreshMenu, except when only the group order changed.
void TOreForm::RefreshGroups()
{
    const double current = FMode.GroupNo;
    const TOrdSql sql = FoodGroupsSql(FMode);
    FGroups->Close();
    FGroups->SetSql(sql.Text);
    for (auto it = sql.Params.begin(); it != sql.Params.end(); ++it)
        FGroups->SetParam(it.key(), it.value());
    try {
        OpenInOrder(*FGroups);
    } catch (const std::exception&) {
        // No groups in this database: the menu is the whole price list.
    }
    // row stays 0 unless the earlier group turns up. With groups 5, 8 and 9 and current 8, row
    // becomes 1; if 8 is gone, row 0 selects group 5. After a failed read, count stays 0.
    int count = 0, row = 0;
    if (FGroups->Active())
        for (FGroups->First(); !FGroups->Eof(); FGroups->Next(), ++count)
            if (FGroups->FieldByName(QStringLiteral("JLI_NO")).AsFloat() == current)
                row = count;
    // The key column is hidden from the user but stays in the query, where CurrentGroup reads it.
    for (int i = 0; i < FGroupsModel->columnCount(); ++i)
        GroupsG->setColumnHidden(i, FGroups->FieldName(i).toUpper() == u"JLI_NO");
    GroupsG->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    GroupsL->setText(L("Группы - ") + QString::number(count));
    // The group current before stays current when it is still listed; else the first.
    {
        // Selecting a row would otherwise fire currentRowChanged, and with the group filter on the
        // menu would be read here and again by the caller.
        const QSignalBlocker block(GroupsG->selectionModel());
        if (count > 0)
            GroupsG->selectRow(row);
    }
    // The blocked signal could not update the group, so it is taken from the selected row here; 0
    // stands for no group.
    FMode.GroupNo = count > 0 ? CurrentGroup() : 0;
}

void TOreForm::RefreshMenu()
{
    // Prices depend on the tariff, so its number is read from the order at each refresh and not
    // kept in FMode.
    const TOrdSql s = FoodMenuSql(FMode, Dm().OrdNumber(QStringLiteral("ORD_TRF_NO")));
    FMenu->Close();
    FMenu->SetSql(s.Text);
    for (auto it = s.Params.begin(); it != s.Params.end(); ++it)
        FMenu->SetParam(it.key(), it.value());
    try {
        OpenInOrder(*FMenu);
    } catch (const EDatabaseError& e) {
        // Leaves the menu closed after a database error, and MenuRowClick then ignores clicks. The
        // order stays open and can still be stored or cancelled.
        FMenu->Close();
        ShowError(L("Меню не прочитано: ") + e.Message);
    }
    for (int i = 0; i < FMenuModel->columnCount(); ++i) {
        const QString f = FMenuModel->headerData(i, Qt::Horizontal).toString();
        // The dish key JOB_NO has none of the three titles, so its column is hidden, yet
        // MenuRowClick still reads it from the query.
        MenuG->setColumnHidden(i, f != L("Наименование") && f != L("Цена") && f != u'#');
    }
    MenuG->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
}

void TOreForm::MenuRowClick(int row)
{
    if (!FMenu->Active() || row < 0)
        return;
    FMenu->First();
    // Walks from the first record to the clicked one: row 3 takes three steps and ends on the
    // fourth record. Reaching the end earlier means the row no longer exists, and nothing is
    // added.
    for (int i = 0; i < row && !FMenu->Eof(); ++i)
        FMenu->Next();
    if (FMenu->Eof())
        return;
    // The coefficient goes in as typed, even if it has not been stored yet. A result of 0 means no
    // dish was added, so lists, totals and the changed mark stay as they are.
    if (AddMenuDish(Dm(), KoE->text(), FMenu->FieldByName(QStringLiteral("JOB_NO")).AsFloat()) == 0)
        return;
    RefreshJobs();
    ShowTotals();
    Modified();
}

void TOreForm::InsSetBtnClick()
{
    TOrdsDM& dm = Dm();
    if (!dm.CanWriteLines(false))
        return;
    // The set is chosen under the order's tariff, so a missing one is reported before the picker
    // opens.
    if (dm.OrdNumber(QStringLiteral("ORD_TRF_NO")) == 0) {
        ShowWarning(L("Сначала укажите тариф оплаты."));
        return;
    }
    TServiceSetRequest req;
    req.TariffNo = dm.OrdNumber(QStringLiteral("ORD_TRF_NO"));
    req.TariffName = TrfCB->currentText();
    QList<TServiceSetRow> rows;
    if (!PickServiceSet(req, rows))
        return;
    QList<QPair<QString, QString>> set;
    // Quantities travel as text with up to 12 significant digits: 2 becomes "2", and a sum such as
    // 0.1 + 0.2 becomes "0.3" without the tail of binary rounding.
    for (const TServiceSetRow& r : std::as_const(rows))
        set.append({r.Code, QString::number(r.Quantity, 'g', 12)});
    if (AddSetDishes(dm, KoE->text(), set) == 0)
        return;
    RefreshJobs();
    ShowTotals();
    Modified();
}

void TOreForm::ReceiptBtnClick()
{
    if (HasUserFunction(CourseRights::ReadOnly)) {
        ShowWarning(L("Право доступа к счетам только для чтения."));
        return;
    }
    // A stored order without changes prints what is stored; otherwise it is stored first.
    if (Tag == 2 && !Changed()) {
        PrintFoodReceipt(Dm().Database(), Dm().OrdNo());
        return;
    }
    // Must be raised before OK, which may close the window. OpenFoodOrder does the printing
    // afterwards, when a new order has its key.
    FoodOpen().ReceiptAsked = true;
    OKBtnClick();
    // A result other than 1 (accepted) means the order was not stored. The request is withdrawn,
    // so that a later plain OK does not print a receipt.
    if (result() != 1)
        FoodOpen().ReceiptAsked = false;
}

// Stays 0 until a new order has been stored in this run of the program.
double LastNewFoodOrderNo()
{
    return FoodOpen().LastNew;
}

// An ordNo of 0 asks for a new order. Returns whether the order was stored; cabNo, plaNo and type
// are presets that NewCourseTypeAndTitle picks up.
bool OpenFoodOrder(double ordNo, double cabNo, double plaNo, int type)
{
    TOrdsDM* dm = EnsureOrdsDM(UdiDM() ? static_cast<QObject*>(UdiDM()) : qApp);
    // The presets have to be in place before OpenCourseWindow, as the window reads them while it
    // is being opened.
    dm->FoodPlaNo = plaNo;
    dm->FoodOrdType = type;
    FoodOpen().CabNo = cabNo;
    FoodOpen().ReceiptAsked = false;
    const bool stored =
        OpenCourseWindow([] { return std::unique_ptr<TEditorForm>(new TOreForm()); }, type, ordNo);
    // An existing order 42 keeps key 42, a new stored one takes the key from LastNewCourseNo, and
    // a cancelled new one gives 0, which is neither remembered nor printed.
    const double key = ordNo != 0 ? ordNo : (stored ? LastNewCourseNo() : 0);
    if (ordNo == 0 && stored)
        FoodOpen().LastNew = key;
    // The receipt of what was stored, and only then.
    if (stored && FoodOpen().ReceiptAsked)
        PrintFoodReceipt(dm->Database(), key);
    FoodOpen().ReceiptAsked = false;
    return stored;
}
