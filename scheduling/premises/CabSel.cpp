/*
 * Shows a modal dialog that picks a room from a three-level tree of premises, beside a three-level
 * tree of divisions, and registers it with the library as its room picker. Each tree is a row of
 * lists, and a list's query takes the current row of the list above it as its parent key, so the
 * lists have to be loaded from the top down. Once the first full load is done, a change of current
 * row reloads the lists below. Clicks on the room lists store the pick in the form, and the picker
 * function copies that pick and the current divisions into its result after the dialog is
 * accepted.
 */
#include "scheduling/premises/CabSel.h"

#include "scheduling/premises/PremisesData.h"
#include "scheduling/premises/PremisesGrid.h"

#include "core/db/Query.h"
#include "core/db/QueryModel.h"
#include "core/db/SharedQueries.h"
#include "core/lib/BaseLib.h"
#include "core/lib/BaseLibEdit.h"
#include "core/lib/LibPickers.h"
#include "core/lib/Localization.h"
#include "core/shell/PreData.h"
#include "core/shell/UserRights.h"
#include "core/ui/BaseLibWindows.h"
#include "core/ui/DialogButtons.h"
#include "core/ui/Dialogs.h"
#include "core/ui/GridCommands.h"
#include "core/ui/ModalRunner.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSplitter>
#include <QTableView>
#include <QVBoxLayout>

#include <exception>

namespace {

// One row of edition-dependent wording. Profile is compared with ProfileCode as Latin-1, so it has
// to stay plain ASCII; the two captions are decoded as UTF-8 and may be Russian.
struct TEditionCaptions
{
    const char* Profile;
    const char* RoomMode;
    // Becomes the title of the CAB_NAME column in the middle room list only; the lists on either
    // side of it keep their fixed titles.
    const char* RoomsColumn;
};
// A profile with no row here gets the defaults set in ApplyEditionCaptions. With KARVFOOD, for
// example, the mode button reads "По помещениям:" and the middle list is headed "Помещения".
const TEditionCaptions EditionCaptions[] = {
    {"KARVHOME", "По номерам:", "Номера"},
    {"KARVFOOD", "По помещениям:", "Помещения"},
    {"KARVELIN", "По кабинетам:", "Кабинеты"},
    {"KARVDENT", "По кабинетам", "Кабинеты"},
};

} // namespace

// Builds the queries, grids and buttons but loads no list: the loading waits for showEvent. The
// queries come first because each grid is made over the pointer of its own query.
TCabSelForm::TCabSelForm(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("CabSelForm"));
    setWindowTitle(QStringLiteral("Выбор подразделения или помещения"));
    setWindowFlag(Qt::WindowStaysOnTopHint);
    TDatabase* db = &RequireMainDatabase();
    for (auto* q : {&FDis, &FDio, &FDip, &FCat, &FCan, &FCac})
        *q = std::make_unique<TQuery>(db);

    const QString code = QStringLiteral("CAB_CODE");
    DisGrid =
        MakePremisesGrid(this, QStringLiteral("DisGrid"), FDis.get(),
                         {{"DIV_NAME", QStringLiteral("Службы")}}, QStringLiteral("DIV_COLOR"));
    DioGrid = MakePremisesGrid(this, QStringLiteral("DioGrid"), FDio.get(),
                               {{"DIV_NAME", QStringLiteral("Подразделения")}},
                               QStringLiteral("DIV_COLOR"));
    DipGrid =
        MakePremisesGrid(this, QStringLiteral("DipGrid"), FDip.get(),
                         {{"DIV_NAME", QStringLiteral("Отделы")}}, QStringLiteral("DIV_COLOR"));
    CatGrid = MakePremisesGrid(
        this, QStringLiteral("CatGrid"), FCat.get(),
        {{code, QStringLiteral("Код")}, {"CAB_NAME", QStringLiteral("Этажи и зоны")}},
        QStringLiteral("CAB_COLOR"));
    CanGrid =
        MakePremisesGrid(this, QStringLiteral("CanGrid"), FCan.get(),
                         {{code, QStringLiteral("Код")}, {"CAB_NAME", QStringLiteral("Кабинеты")}},
                         QStringLiteral("CAB_COLOR"));
    CacGrid =
        MakePremisesGrid(this, QStringLiteral("CacGrid"), FCac.get(),
                         {{code, QStringLiteral("Код")}, {"CAB_NAME", QStringLiteral("Комнаты")}},
                         QStringLiteral("CAB_COLOR"));

    ByDepRB = new QRadioButton(QStringLiteral("По департаментам"), this);
    ByDepRB->setObjectName(QStringLiteral("ByDepRB"));
    // Checked before the toggled handlers are connected below, so construction does not start a
    // reload of the divisions.
    ByDepRB->setChecked(true);
    ByCabRB = new QRadioButton(QStringLiteral("По номерам"), this);
    ByCabRB->setObjectName(QStringLiteral("ByCabRB"));
    AllRB = new QRadioButton(QStringLiteral("Все"), this);
    AllRB->setObjectName(QStringLiteral("AllRB"));
    for (QRadioButton* rb : {ByDepRB, ByCabRB, AllRB})
        connect(rb, &QRadioButton::toggled, this, [this](bool on) {
            // Switching modes toggles two buttons, the old one off and the new one on. Reacting
            // only to the one going on gives one reload per switch.
            if (on)
                InitRefreshDio();
        });
    RefreshBtn = new QPushButton(QStringLiteral("Поиск данных"), this);
    RefreshBtn->setObjectName(QStringLiteral("RefreshBtn"));
    connect(RefreshBtn, &QPushButton::clicked, this, &TCabSelForm::InitRefreshAll);

    auto* divs = new QWidget(this);
    divs->setObjectName(QStringLiteral("DivsPanel"));
    auto* divsLayout = new QVBoxLayout(divs);
    divsLayout->setContentsMargins(0, 0, 0, 0);
    auto* modes = new QHBoxLayout;
    for (QWidget* w : {static_cast<QWidget*>(ByDepRB), static_cast<QWidget*>(ByCabRB),
                       static_cast<QWidget*>(AllRB)})
        modes->addWidget(w);
    modes->addWidget(RefreshBtn);
    divsLayout->addLayout(modes);
    auto* divLists = new QHBoxLayout;
    for (QTableView* g : {DisGrid, DioGrid, DipGrid})
        divLists->addWidget(g);
    divsLayout->addLayout(divLists);
    auto* cabs = new QWidget(this);
    cabs->setObjectName(QStringLiteral("CabsPanel"));
    auto* cabsLayout = new QHBoxLayout(cabs);
    cabsLayout->setContentsMargins(0, 0, 0, 0);
    for (QTableView* g : {CatGrid, CanGrid, CacGrid})
        cabsLayout->addWidget(g);
    auto* split = new QSplitter(this);
    split->addWidget(divs);
    split->addWidget(cabs);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(split, 1);
    const TOkCancelButtons buttons = AddOkCancelRow(this, layout, QStringLiteral("OK"));
    OKBtn = buttons.Ok;
    OKBtn->setObjectName(QStringLiteral("OKBtn"));
    CancelBtn = buttons.Cancel;
    CancelBtn->setObjectName(QStringLiteral("CancelBtn"));
    connect(OKBtn, &QPushButton::clicked, this, &QDialog::accept);
    connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);

    // Only the room lists have click handlers. A click in a division list moves its current row
    // but leaves the picked room as it was.
    connect(CatGrid, &QTableView::clicked, this, &TCabSelForm::CatGridCellClick);
    connect(CanGrid, &QTableView::clicked, this, &TCabSelForm::CanGridCellClick);
    connect(CacGrid, &QTableView::clicked, this, &TCabSelForm::CacGridCellClick);
    // The first click of a double click has already run the cell handler of a room list, so the
    // room is stored by the time the dialog is accepted.
    for (QTableView* g : {DisGrid, DioGrid, DipGrid, CatGrid, CanGrid, CacGrid})
        connect(g, &QTableView::doubleClicked, this, &QDialog::accept);

    ApplyEditionCaptions();
    resize(1000, 560);
    LocalizeForm(this);
}

// Defined here, where TQuery is a complete type, as destroying the unique_ptr members requires.
TCabSelForm::~TCabSelForm() = default;

// Looks ProfileCode up in the caption table and falls back to the two defaults below. It runs at
// construction and again on each show, so a profile set between the two still takes effect.
void TCabSelForm::ApplyEditionCaptions()
{
    QString mode = QStringLiteral("По номерам");
    QString rooms = QStringLiteral("Кабинеты");
    for (const TEditionCaptions& e : EditionCaptions)
        if (ProfileCode == QLatin1String(e.Profile)) {
            mode = QString::fromUtf8(e.RoomMode);
            rooms = QString::fromUtf8(e.RoomsColumn);
        }
    ByCabRB->setText(mode);
    if (auto* model = qobject_cast<TQueryModel*>(CanGrid->model()))
        model->SetColumnTitle(QStringLiteral("CAB_NAME"), rooms);
}

// Every show reloads all six lists, so a form shown again reads the database afresh.
void TCabSelForm::showEvent(QShowEvent* event)
{
    ApplyGridFontStyle(this);
    ApplyEditionCaptions();
    InitRefreshAll();
    // Connecting again on a later show would make each change of row run the same reload several
    // times.
    if (!FChained) {
        // The chain of reloads is connected only after every list was loaded once.
        FChained = true;
        // The list of services drives the next one only in the department mode; the other two
        // modes build their query without the current service.
        connect(FDis.get(), &TQuery::CurrentChanged, this, [this] {
            if (ByDepRB->isChecked())
                InitRefreshDio();
        });
        connect(FDio.get(), &TQuery::CurrentChanged, this, &TCabSelForm::InitRefreshDip);
        connect(FCat.get(), &TQuery::CurrentChanged, this, &TCabSelForm::InitRefreshCan);
        connect(FCan.get(), &TQuery::CurrentChanged, this, &TCabSelForm::InitRefreshCac);
    }
    QDialog::showEvent(event);
}

// Reopens a query with keyField as the key to locate by. An exception is shown and stops here, so
// one failing list does not keep InitRefreshAll from loading the rest.
void TCabSelForm::Reload(TQuery& query, const QString& keyField)
{
    try {
        ReopenAndLocate(&query, keyField);
    } catch (const std::exception& e) {
        ShowError(QString::fromUtf8(e.what()));
    }
}

// The order matters within each tree: services, divisions, sub-divisions, then floors, rooms and
// places, since each step reads the current row left by the one before. The explicit calls are
// needed on the first show, when the signal chain is not yet connected.
void TCabSelForm::InitRefreshAll()
{
    InitRefreshDis();
    InitRefreshDio();
    InitRefreshDip();
    InitRefreshCat();
    InitRefreshCan();
    InitRefreshCac();
}

void TCabSelForm::InitRefreshDis()
{
    // The condition (1=1) lets either branch below append its clause starting with "and".
    FDis->SetSql(QStringLiteral("select * from DIVISIONS where (1=1)"));
    FDis->ClearParams();
    // Every service for right 100022, else the user's own division alone (none when unset). The
    // services are the top of the divisions' tree, known by their parent: the division editor
    // keeps no level, so DIV_LEVEL is empty in divisions made by this program (and 1 everywhere
    // in a database raised from an old version).
    if (HasUserFunction(AllServicesRight)) {
        FDis->AddSql(QStringLiteral("and ((DIV_DIV_NO = 0) or (DIV_DIV_NO is null))"));
    } else {
        FDis->AddSql(QStringLiteral("and (DIV_NO = :OwnDivNo)"));
        TPreDM* pre = PreDM();
        FDis->SetParam(QStringLiteral("OwnDivNo"), pre ? pre->DivNo : 0.0);
    }
    FDis->AddSql(QStringLiteral("order by DIV_NAME"));
    Reload(*FDis, QStringLiteral("DIV_NO"));
}

// Fills the second division list in one of three ways: the divisions linked to the current room
// through DIVCAB, all divisions, or the children of the current service.
void TCabSelForm::InitRefreshDio()
{
    // The modes bind different parameters (CabNo, none, DisNo), so those of the previous mode are
    // dropped before the new statement is set.
    FDio->ClearParams();
    // The services have no part in the by-room query, so their list is hidden in that mode.
    DisGrid->setVisible(!ByCabRB->isChecked());
    if (ByCabRB->isChecked()) {
        FDio->SetSql(QStringLiteral("select DIVISIONS.* from DIVISIONS, DIVCAB where (DCA_DIV_NO "
                                    "= DIV_NO) and (DCA_CAB_NO = :CabNo)"));
        FDio->SetParam(QStringLiteral("CabNo"), CurrentRowKey(*FCan, QStringLiteral("CAB_NO")));
    } else if (AllRB->isChecked()) {
        FDio->SetSql(QStringLiteral("select * from DIVISIONS"));
    } else {
        // Without the right, only the user's own division's children are reachable.
        // No current service lists nothing (top-level divisions have the parent 0 too).
        const double disNo = CurrentRowKey(*FDis, QStringLiteral("DIV_NO"));
        FDio->SetSql(QStringLiteral("select * from DIVISIONS where (DIV_DIV_NO = :DisNo)"));
        FDio->SetParam(QStringLiteral("DisNo"), disNo != 0 ? disNo : -1.0);
    }
    FDio->AddSql(QStringLiteral("order by DIV_NAME"));
    Reload(*FDio, QStringLiteral("DIV_NO"));
}

// Lists the children of the current division, whichever mode put it in the list above.
void TCabSelForm::InitRefreshDip()
{
    FDip->SetSql(
        QStringLiteral("select * from DIVISIONS where (DIV_DIV_NO = :DioNo) order by DIV_NAME"));
    const double dioNo = CurrentRowKey(*FDio, QStringLiteral("DIV_NO"));
    // Key 0 means no current division. Bound as it is, it would match the top-level divisions
    // whose parent is 0, so -1 is bound to list nothing.
    FDip->SetParam(QStringLiteral("DioNo"), dioNo != 0 ? dioNo : -1.0);
    Reload(*FDip, QStringLiteral("DIV_NO"));
}

// The top of the premises tree is found by CAB_LEVEL = 0, unlike the services, which are found by
// their parent. The two lists below follow CAB_CAB_NO.
void TCabSelForm::InitRefreshCat()
{
    FCat->SetSql(QStringLiteral("select * from CABINETS where CAB_LEVEL = 0 order by CAB_CODE"));
    Reload(*FCat, QStringLiteral("CAB_NO"));
}

void TCabSelForm::InitRefreshCan()
{
    FCan->SetSql(
        QStringLiteral("select * from CABINETS where (CAB_CAB_NO = :CatNo) order by CAB_CODE"));
    FCan->SetParam(QStringLiteral("CatNo"), CurrentRowKey(*FCat, QStringLiteral("CAB_NO")));
    Reload(*FCan, QStringLiteral("CAB_NO"));
}

void TCabSelForm::InitRefreshCac()
{
    FCac->SetSql(
        QStringLiteral("select * from CABINETS where (CAB_CAB_NO = :CanNo) order by CAB_CODE"));
    FCac->SetParam(QStringLiteral("CanNo"), CurrentRowKey(*FCan, QStringLiteral("CAB_NO")));
    Reload(*FCac, QStringLiteral("CAB_NO"));
}

// Stores the key, name and code of the query's current row as the pick. The three room lists share
// these fields, so the last click wins: a click on floor 5 and then on its room 12 leaves SelCabNo
// at 12. With a closed or empty query the earlier pick stays.
void TCabSelForm::PickRow(TQuery& query)
{
    if (!query.Active() || query.IsEmpty())
        return;
    SelCabNo = query.FieldByName(QStringLiteral("CAB_NO")).AsFloat();
    SelCabName = query.FieldByName(QStringLiteral("CAB_NAME")).AsString();
    SelCabCode = query.FieldByName(QStringLiteral("CAB_CODE")).AsString();
}

void TCabSelForm::CatGridCellClick()
{
    PickRow(*FCat);
}

void TCabSelForm::CanGridCellClick()
{
    PickRow(*FCan);
}

void TCabSelForm::CacGridCellClick()
{
    PickRow(*FCac);
}

// --- the library's room pickers -------------------------------------------------------------

namespace {

// Serves both room pickers of the library and tells them apart by request.Picker. On cancel it
// returns Ok false with no values. The form is a local object, so everything is read from its
// queries before the function returns.
TLibPickResult PickLibraryCabinet(const TLibPickRequest& request)
{
    TCabSelForm form;
    TLibPickResult result;
    result.Ok = ShowModal(&form) == QDialog::Accepted;
    if (!result.Ok)
        return result;
    double key = form.SelCabNo;
    QString name = form.SelCabName;
    QString code = form.SelCabCode;
    // This kind of request ignores the clicked room and takes the current row of the last list,
    // clicked or not. When that list is closed or empty, the key is 0 and the texts are empty.
    if (request.Picker == TLibPicker::CabinetRow) {
        TQuery& places = form.TabCac();
        const bool any = places.Active() && !places.IsEmpty();
        key = any ? places.FieldByName(QStringLiteral("CAB_NO")).AsFloat() : 0;
        name = any ? places.FieldByName(QStringLiteral("CAB_NAME")).AsString() : QString();
        code = any ? places.FieldByName(QStringLiteral("CAB_CODE")).AsString() : QString();
    }
    result.Values.insert(QStringLiteral("CAB_NO"), key);
    result.Values.insert(QStringLiteral("CAB_NAME"), name);
    result.Values.insert(QStringLiteral("CAB_CODE"), code);
    // The service, division and sub-division current in the left half, 0 where none.
    const std::pair<const char*, TQuery*> divisions[] = {
        {"DIS_NO", &form.TabDis()}, {"DIV_NO", &form.TabDio()}, {"DIP_NO", &form.TabDip()}};
    // All three lists read the same column, DIV_NO; only the name in the result differs. A service
    // 3 with its division 8 and no sub-division gives DIS_NO 3, DIV_NO 8 and DIP_NO 0.
    for (const auto& [field, list] : divisions)
        result.Values.insert(QLatin1String(field),
                             list->Active() && !list->IsEmpty()
                                 ? list->FieldByName(QStringLiteral("DIV_NO")).AsFloat()
                                 : 0.0);
    return result;
}

} // namespace

// Has to run before the library is asked for either kind of room picker. Both kinds get the same
// function, which branches on the request.
void InstallCabinetPicker()
{
    RegisterLibPicker(TLibPicker::Cabinet, PickLibraryCabinet);
    RegisterLibPicker(TLibPicker::CabinetRow, PickLibraryCabinet);
}
