/*
 * Builds the food service's order list and ties it to the hall plan. The controls' state and the
 * spot clicked on the plan are gathered by Filter() into one TFoodListFilter, FoodListSql turns
 * that into a query, and InitRefreshOrds runs it and refills the grid. Date, radio button, filter,
 * sorting and editing actions lead back to InitRefreshOrds, so the grid follows the controls.
 * FSpot is shared between the plan click, the table and place filters and the preset of a new
 * order. The first query waits for the first show, when the room filter and the plan have been set
 * up.
 */
#include "courses/food/Rsts.h"

#include "core/db/Query.h"
#include "core/db/QueryModel.h"
#include "core/db/SharedQueries.h"
#include "core/lib/UdiData.h"
#include "core/shell/FormsRegistry.h"
#include "core/shell/MainState.h"
#include "core/ui/BaseLibWindows.h"
#include "core/ui/GridColumns.h"
#include "core/ui/LibWidgets.h"
#include "courses/food/Ore.h"
#include "scheduling/premises/PlanLayer.h"
#include "scheduling/premises/PremisesData.h"

#include <QApplication>
#include <QCheckBox>
#include <QDateEdit>
#include <QEvent>
#include <QFileInfo>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QShortcut>
#include <QSplitter>
#include <QTableView>
#include <QVBoxLayout>

#include <iterator>

namespace {

// The literals must be stored in UTF-8: fromUtf8 decodes their bytes, whatever the system's locale
// is.
QString L(const char* text)
{
    return QString::fromUtf8(text);
}

// A function-local static keeps one flag for the whole process; the constructor sets it and the
// destructor clears it, so Exists() can answer without a pointer to the window.
bool& ExistsFlag()
{
    static bool exists = false;
    return exists;
}

const char* const PlanFile = "Ресторан.svg";

// The list's columns: field, title.
const char* const Columns[][2] = {
    {"ORD_NO", "Чек"},      {"ORD_STRT", "Дата"},       {"CAB_CODE", "Ст/м"},  {"DOC_NAME", "Офиц"},
    {"PAT_NAME", "Клиент"}, {"ORD_TOTAL_PAY", "Сумма"}, {"CUR_DENOTE", "Вал"}, {"ORD_MARK", "Ст"},
};

} // namespace

bool TRstsForm::Exists()
{
    return ExistsFlag();
}

// Initial states are set before the signals are connected, so checking AllRB or setting today's
// date runs no query here. The table stays closed until showEvent.
TRstsForm::TRstsForm(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("RstsForm"));
    setWindowTitle(L("Служба питания"));
    // Closing destroys the window, which runs the destructor and clears the flag behind Exists().
    // A pointer to the window must not be used after it closes.
    setAttribute(Qt::WA_DeleteOnClose);
    ExistsFlag() = true;
    // The cast gives both branches of the conditional one type, QObject*. The application object
    // serves as the parent when UdiDM() is null.
    EnsureOrdsDM(UdiDM() ? static_cast<QObject*>(UdiDM()) : qApp);
    FTab = std::make_unique<TQuery>(&RequireMainDatabase());

    auto* top = new QHBoxLayout;
    DateE = new QDateEdit(QDate::currentDate(), this);
    DateE->setObjectName(QStringLiteral("DateE"));
    DateE->setDisplayFormat(QStringLiteral("dd.MM.yyyy"));
    DateE->setCalendarPopup(true);
    DateE->setToolTip(L("Выбор даты приемов на день"));
    auto button = [this](const char* name, const QString& text, const QString& hint) {
        auto* b = new QPushButton(text, this);
        b->setObjectName(QLatin1String(name));
        b->setToolTip(hint);
        return b;
    };
    LeftBtn = button("LeftBtn", QStringLiteral("<"), L("На день назад"));
    RightBtn = button("RightBtn", QStringLiteral(">"), L("На день вперед"));
    RefreshBtn = button("RefreshBtn", L("Обновить"), L("Обновить список   F10"));
    HallRB = new QRadioButton(L("Заказы в зале"), this);
    OutsideRB = new QRadioButton(L("Заказы вне зала"), this);
    AllRB = new QRadioButton(L("Все заказы"), this);
    AllRB->setChecked(true);
    for (QWidget* w : std::initializer_list<QWidget*>{DateE, LeftBtn, RightBtn, HallRB, OutsideRB,
                                                      AllRB, RefreshBtn})
        top->addWidget(w);
    top->addStretch(1);

    auto* filters = new QHBoxLayout;
    auto box = [this](const char* name, const QString& text) {
        auto* b = new QCheckBox(text, this);
        b->setObjectName(QLatin1String(name));
        return b;
    };
    auto edit = [this](const char* name) {
        auto* e = new QLineEdit(this);
        e->setObjectName(QLatin1String(name));
        e->setReadOnly(true);
        e->setMaximumWidth(80);
        return e;
    };
    ByTableCB = box("ByTableCB", L("По столу"));
    TableE = edit("TableE");
    ByPlaceCB = box("ByPlaceCB", L("По месту"));
    PlaceE = edit("PlaceE");
    ByRoomCB = box("ByRoomCB", L("По помещению:"));
    ByRoomCB->setEnabled(false);
    RoomE = edit("RoomE");
    RoomE->setMaximumWidth(160);
    OrderedCB = box("OrderedCB", L("Заказанные"));
    // Checked and disabled, so it is a fixed indication: Filter() does not read it and no signal
    // is connected to it.
    OrderedCB->setChecked(true);
    OrderedCB->setEnabled(false);
    DoneCB = box("DoneCB", L("Выполненные"));
    PaidCB = box("PaidCB", L("Оплаченные"));
    BlackCB = box("BlackCB", QStringLiteral("+"));
    InitBlackCB(BlackCB);
    for (QWidget* w :
         std::initializer_list<QWidget*>{ByTableCB, TableE, ByPlaceCB, PlaceE, ByRoomCB, RoomE,
                                         OrderedCB, DoneCB, PaidCB, BlackCB})
        filters->addWidget(w);
    filters->addStretch(1);

    auto* commands = new QHBoxLayout;
    OrdInsResBtn = button("OrdInsResBtn", L("Новый"), L("Новый чек-заказ"));
    OrdUpdBtn = button("OrdUpdBtn", L("Изменить"), L("Изменить чек-заказ"));
    OrdDelBtn = button("OrdDelBtn", L("Удалить"), L("Удалить чек-заказ"));
    commands->addWidget(OrdInsResBtn);
    commands->addWidget(OrdUpdBtn);
    commands->addWidget(OrdDelBtn);
    commands->addStretch(1);

    OrdsGB = new QGroupBox(L("Счета - заказы"), this);
    auto* ordsL = new QVBoxLayout(OrdsGB);
    ordsL->addLayout(commands);
    OrdsDBG = new QTableView(OrdsGB);
    OrdsDBG->setObjectName(QStringLiteral("OrdsDBG"));
    OrdsDBG->setSelectionBehavior(QAbstractItemView::SelectRows);
    OrdsDBG->setSelectionMode(QAbstractItemView::SingleSelection);
    OrdsDBG->setEditTriggers(QAbstractItemView::NoEditTriggers);
    OrdsDBG->verticalHeader()->hide();
    ordsL->addWidget(OrdsDBG);
    // The model reads through the raw FTab pointer, so FTab has to be created first. Titles are
    // tied to field names, not positions, and can be set before the query is opened.
    FModel = new TQueryModel(FTab.get(), this);
    for (const auto& c : Columns)
        FModel->SetColumnTitle(QLatin1String(c[0]), L(c[1]));
    OrdsDBG->setModel(FModel);
    FModel->AttachView(OrdsDBG);
    // The waiter's column takes what the list's other columns leave.
    KeepColumnFitted(OrdsDBG, QStringLiteral("DOC_NAME"), int(std::size(Columns)) - 1);

    PlanGB = new QGroupBox(L("План зала"), this);
    auto* planL = new QVBoxLayout(PlanGB);
    auto* zoom = new QHBoxLayout;
    ZoomInBtn = button("ZoomInBtn", QStringLiteral("+"), L("Увеличить"));
    ZoomOutBtn = button("ZoomOutBtn", QStringLiteral("-"), L("Уменьшить"));
    zoom->addWidget(ZoomInBtn);
    zoom->addWidget(ZoomOutBtn);
    zoom->addStretch(1);
    planL->addLayout(zoom);
    Plan = new TPremisesPlan(PlanGB);
    Plan->setObjectName(QStringLiteral("PlanFP"));
    planL->addWidget(Plan);

    auto* split = new QSplitter(Qt::Horizontal, this);
    split->addWidget(OrdsGB);
    split->addWidget(PlanGB);
    // Spare width is shared 3 to 2 between the list and the plan.
    split->setStretchFactor(0, 3);
    split->setStretchFactor(1, 2);
    auto* main = new QVBoxLayout(this);
    main->addLayout(top);
    main->addLayout(filters);
    main->addWidget(split, 1);

    // Covers the calendar, typing and the day buttons alike, since MoveDay only sets the date.
    // Setting the date already shown emits nothing; F10 or RefreshBtn rereads the same day.
    connect(DateE, &QDateEdit::dateChanged, this, [this] { InitRefreshOrds(); });
    connect(LeftBtn, &QPushButton::clicked, this, [this] { MoveDay(-1); });
    connect(RightBtn, &QPushButton::clicked, this, [this] { MoveDay(1); });
    connect(RefreshBtn, &QPushButton::clicked, this, [this] { InitRefreshOrds(); });
    auto* f10 = new QShortcut(QKeySequence(Qt::Key_F10), this);
    connect(f10, &QShortcut::activated, this, [this] { InitRefreshOrds(); });
    // Changing the choice toggles two buttons, one off and one on. Acting on the checked one alone
    // gives one query per change.
    for (QRadioButton* r : {HallRB, OutsideRB, AllRB})
        connect(r, &QRadioButton::toggled, this, [this](bool on) {
            if (on)
                InitRefreshOrds();
        });
    // These use clicked rather than toggled, so a state set from code does not start a query; such
    // code has to call InitRefreshOrds itself.
    for (QCheckBox* b : {ByTableCB, ByPlaceCB, DoneCB, PaidCB, BlackCB})
        connect(b, &QCheckBox::clicked, this, [this] { InitRefreshOrds(); });
    connect(OrdInsResBtn, &QPushButton::clicked, this, [this] { OrdInsResBtnClick(); });
    connect(OrdUpdBtn, &QPushButton::clicked, this, [this] { OrdUpdBtnClick(); });
    connect(OrdDelBtn, &QPushButton::clicked, this, [this] { OrdDelBtnClick(); });
    // A single click on a row already opens that order in the editor, the same as OrdUpdBtn.
    connect(OrdsDBG, &QTableView::clicked, this, [this] { OrdUpdBtnClick(); });
    // Model columns match the query's fields by index, hidden ones included, so the clicked
    // section's logical index gives the field name directly.
    connect(OrdsDBG->horizontalHeader(), &QHeaderView::sectionClicked, this,
            [this](int section) { SortBy(FTab->FieldName(section)); });
    connect(ZoomInBtn, &QPushButton::clicked, this, [this] { Plan->ZoomBy(5); });
    connect(ZoomOutBtn, &QPushButton::clicked, this, [this] { Plan->ZoomBy(-5); });
    connect(Plan, &TPremisesPlan::ObjectClicked, this,
            [this](const QString& id) { PlanObjectClicked(id); });
}

TRstsForm::~TRstsForm()
{
    ExistsFlag() = false;
}

// The event comes again whenever the window is hidden and shown, so FShown limits the setup to the
// first time. The room filter is prepared before InitRefreshOrds so that FRoomNo and ByRoomCB
// already count in the first query.
void TRstsForm::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (FShown)
        return;
    FShown = true;
    InitJobCabFilter(FRoomNo, ByRoomCB, RoomE);
    // The join adds no separator and counts on PlansFolder() ending with one. The result is
    // ignored, because the list works without a plan.
    LoadPlan(PlansFolder() + QString::fromUtf8(PlanFile));
    InitRefreshOrds();
}

// ActivationChange arrives both when the window gains and when it loses activation;
// isActiveWindow() keeps the losing side from claiming ActiveFormCode.
void TRstsForm::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::ActivationChange && isActiveWindow()) {
        MainState().ActiveFormCode = FoodOrder::WindowCode;
        ApplyGridFontStyle(this);
    }
}

// A checked box is not enough for the table, place and room filters: a nonzero key is needed too.
// With ByTableCB checked before any plan click, TableNo is 0 and ByTable stays false, so the list
// is not narrowed to a table that does not exist. Type is 0 when neither HallRB nor OutsideRB is
// checked.
TFoodListFilter TRstsForm::Filter() const
{
    TFoodListFilter f;
    f.Day = DateE->date();
    f.Type = HallRB->isChecked() ? FoodOrder::HallType
                                 : (OutsideRB->isChecked() ? FoodOrder::OutsideType : 0);
    f.ByTable = ByTableCB->isChecked() && FSpot.TableNo != 0;
    f.TableNo = FSpot.TableNo;
    f.ByPlace = ByPlaceCB->isChecked() && FSpot.PlaceNo != 0;
    f.PlaceNo = FSpot.PlaceNo;
    f.ByRoom = ByRoomCB->isChecked() && FRoomNo != 0;
    f.RoomNo = FRoomNo;
    f.Done = DoneCB->isChecked();
    f.Paid = PaidCB->isChecked();
    f.Plus = BlackCB->isChecked();
    f.Div = MainDivFilter(QStringLiteral("ORD_DIV_NO"));
    f.Order = FOrder;
    return f;
}

// Returns 0 for "no order", both while the query is closed, as on the first refresh, and when the
// list is empty. Callers test for 0 before opening or deleting.
double TRstsForm::CurrentOrder() const
{
    if (!FTab->Active() || FTab->IsEmpty())
        return 0;
    return FTab->FieldByName(QStringLiteral("ORD_NO")).AsFloat();
}

// Rebuilds the query from scratch, since the filters change its text as well as its parameters.
// The current order's key is taken before Close, when the row can still be read, and is looked up
// again after Open, because its row number may have changed.
void TRstsForm::InitRefreshOrds()
{
    const double before = CurrentOrder();
    const TOrdSql s = FoodListSql(Filter());
    FTab->Close();
    FTab->SetSql(s.Text);
    for (auto it = s.Params.begin(); it != s.Params.end(); ++it)
        FTab->SetParam(it.key(), it.value());
    FTab->Open();
    // Only the list's own columns are shown.
    for (int i = 0; i < FModel->columnCount(); ++i) {
        const QString f = FTab->FieldName(i);
        bool shown = false;
        for (const auto& c : Columns)
            shown = shown || f.compare(QLatin1String(c[0]), Qt::CaseInsensitive) == 0;
        OrdsDBG->setColumnHidden(i, !shown);
    }
    if (before != 0)
        FTab->Locate(QStringLiteral("ORD_NO"), before);
    OrdsGB->setTitle(L("Счета - заказы - ") + QString::number(FTab->RecordCount()));
}

// The field name goes to Filter() as the order and stays there for later refreshes. ORD_MARK is
// replaced by ORD_PAID, so a click on the "Ст" title sorts by payment; other fields sort by
// themselves.
void TRstsForm::SortBy(const QString& column)
{
    FOrder = column.compare(QStringLiteral("ORD_MARK"), Qt::CaseInsensitive) == 0
                 ? QStringLiteral("ORD_PAID")
                 : column;
    InitRefreshOrds();
}

// Goes through DateE, whose dateChanged signal refreshes the list; a refresh here as well would
// query twice. QDate carries over month ends: 31.01 plus 1 gives 01.02.
void TRstsForm::MoveDay(int days)
{
    DateE->setDate(DateE->date().addDays(days));
}

// The last spot clicked on the plan is the preset even when its filters are unchecked; without a
// click both keys are 0. The type is HallType whichever radio button is checked. The new order is
// located after the refresh, because InitRefreshOrds itself returns to the previously current one.
void TRstsForm::OrdInsResBtnClick()
{
    if (!OpenFoodOrder(0, FSpot.TableNo, FSpot.PlaceNo, FoodOrder::HallType))
        return;
    InitRefreshOrds();
    FTab->Locate(QStringLiteral("ORD_NO"), LastNewFoodOrderNo());
}

void TRstsForm::OrdUpdBtnClick()
{
    const double ord = CurrentOrder();
    if (ord == 0)
        return;
    // The result is not tested: the editor can commit part of its work before Cancel, so the list
    // is reread either way.
    OpenFoodOrder(ord);
    InitRefreshOrds();
}

void TRstsForm::OrdDelBtnClick()
{
    const double ord = CurrentOrder();
    if (ord == 0)
        return;
    if (DeleteFoodOrder(FTab->Database(), ord))
        InitRefreshOrds();
}

// False means a missing file or a failed Load; the caller in showEvent treats both alike.
bool TRstsForm::LoadPlan(const QString& fileName)
{
    // A missing plan leaves the panel empty; the list is filled all the same.
    if (!QFileInfo::exists(fileName))
        return false;
    return Plan->Load(fileName, PlansFolder());
}

// Turns a clicked drawing element into the current table and place. Elements without a room code,
// and codes that give no table, leave the previous spot as it was.
void TRstsForm::PlanObjectClicked(const QString& id)
{
    const QString code = RoomCodeOfElement(id);
    if (code.isEmpty())
        return;
    // The codes of the whole plan go along with the clicked one, so FoodSpotOfCode can judge it
    // against the others drawn there.
    QStringList codes;
    for (const QString& e : Plan->Document().Ids()) {
        const QString c = RoomCodeOfElement(e);
        if (!c.isEmpty())
            codes << c;
    }
    const TFoodSpot spot = FoodSpotOfCode(FTab->Database(), code, codes);
    if (spot.TableNo == 0)
        return;
    // The spot is replaced as a whole, so a place from an earlier click cannot stay paired with
    // another table.
    FSpot = spot;
    TableE->setText(spot.TableCode);
    PlaceE->setText(spot.PlaceCode);
    // With both filters off the spot does not affect the list; it is just kept for the next new
    // order.
    if (ByTableCB->isChecked() || ByPlaceCB->isChecked())
        InitRefreshOrds();
}

// Ties the window code to a factory, so the window can be created by code without its caller
// knowing TRstsForm. It must run before the window is first requested.
void RegisterFoodWindows()
{
    RegisterWindowFactory(FoodOrder::WindowCode,
                          [](QWidget* owner) -> QWidget* { return new TRstsForm(owner); });
}
