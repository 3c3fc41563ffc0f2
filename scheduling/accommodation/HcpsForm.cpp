/*
 * Shows rooms against days as a grid and the same stays as a list, and runs the commands that add,
 * open, check out and delete them. InitRefreshQuery is the centre: it reads the dates and filters,
 * has LoadStayGrid fill the grid and the FStays query, and returns the list to its stay. Selecting
 * a cell sets the current room, visit and days and moves FStays to that visit. The commands read
 * FStays, pass defaults to the editor through TVissDM, and mostly refresh after a stored change.
 * FFilled makes cell selections raised during a refill go unheeded.
 */
#include "scheduling/accommodation/HcpsForm.h"

#include "core/shell/ModuleNames.h"
#include "core/db/Query.h"
#include "core/db/QueryModel.h"
#include "core/db/SharedQueries.h"
#include "core/lib/BaseLib.h"
#include "core/lib/Localization.h"
#include "core/lib/UdiData.h"
#include "core/shell/DivSel.h"
#include "core/shell/FormsRegistry.h"
#include "core/shell/MainState.h"
#include "core/shell/RecordOpeners.h"
#include "core/shell/UserRights.h"
#include "core/ui/BaseLibWindows.h"
#include "core/ui/Dialogs.h"
#include "core/ui/FlowLayout.h"
#include "core/ui/GridColumns.h"
#include "core/ui/ModalRunner.h"
#include "scheduling/VisData.h"
#include "scheduling/VisEditors.h"
#include "scheduling/VisForm.h"
#include "scheduling/VisWidgets.h"
#include "scheduling/premises/CabSel.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDateEdit>
#include <QEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTabWidget>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace {

QString U(const char* text)
{
    return QString::fromUtf8(text);
}

// The QPointer becomes null by itself when the window is destroyed, so HcpsFormInstance needs no
// clearing in the destructor. A window constructed later takes the place of the earlier one.
QPointer<THcpsForm> Instance;


struct THcpsCaptions
{
    const char* Caption;
    const char* Corner;
    const char* ListPage;
    const char* ClientButton;
};

// Picks the captions by the profile code. A code without a case of its own gets the last, general
// set, so the window always has its texts.
THcpsCaptions CaptionsOf(const QString& code)
{
    if (code == u"KARVHOME")
        return {"Карта заселения", "Номера", "Список заселения", "Карта клиента"};
    if (code == u"KARVELIN" || code == u"KARVDENT")
        return {"Карта загрузки палат и помещений", "Помещения",
                "Список использования палат и помещений", "Карта пациента"};
    return {"Карта использования помещений", "Помещения", "Список использования помещений",
            "Карта клиента"};
}

// The list's columns: field and title.
const std::pair<const char*, const char*> ListColumns[] = {{"CAB_CODE", "Номер"},
                                                           {"PER_FULL_NAME", "Персона"},
                                                           {"VIS_PAT_NAME", "Тип"},
                                                           {"VIS_DATE_FS", "Прожив c"},
                                                           {"VIS_DATE_FF", "Прожив по"},
                                                           {"VIS_DATE_PAY", "Оплата по"},
                                                           {"VIS_DATE_PS", "Бронь с"},
                                                           {"VIS_DATE_PF", "Бронь по"},
                                                           {"VIS_DATE_RS", "Заявка с"},
                                                           {"VIS_DATE_RF", "Заявка по"},
                                                           {"VIS_DATE_KOU", "Карта выд"},
                                                           {"VIS_DATE_KIN", "Карта прин"},
                                                           {"VIS_NO", "ID"}};

QPushButton* Button(QWidget* parent, const char* name, const QString& text,
                    const QString& hint = QString())
{
    QPushButton* b = VisButton(parent, name, text, hint);
    // A push button's own horizontal policy, Minimum, forbids a layout to make it narrower than
    // its text; Preferred allows it.
    b->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    return b;
}

QCheckBox* Box(QWidget* parent, const char* name, const QString& text, bool checked)
{
    auto* b = new QCheckBox(text, parent);
    b->setObjectName(QLatin1String(name));
    b->setChecked(checked);
    return b;
}

} // namespace

// The order here is the order of the buttons on the events panel. The number gives the button its
// object name (105 becomes Eve105Btn) and is the visit type that InsEveBtnClick inserts. The first
// entry must remain the check-in, because HcpGSelectCell enables and disables EventBtns.front() by
// position.
const std::vector<TStayEvent>& StayEvents()
{
    // "Другое событие..." is the catalogue's type 999 "Другое событие".
    static const std::vector<TStayEvent> events = {
        {"Заселение", 105},        {"Запись на прием", 100},   {"Вызов к врачу", 104},
        {"Ресторан", 106},         {"Бассейн", 107},           {"Библиотека", 108},
        {"Экстренный вызов", 110}, {"Вызов врача", 111},       {"Заказ питания", 112},
        {"Вызов техслужбы", 113},  {"Фитобар", 114},           {"Будильник", 115},
        {"Экскурсия", 116},        {"Другое событие...", 999}, {"Поручение", 118}};
    return events;
}

THcpsForm* HcpsFormInstance()
{
    return Instance.data();
}

// The order of construction matters: FStays has to exist before the list model takes its pointer,
// the buttons before the menu items that click them, and everything before the closing
// InitRefreshQuery, which uses both models, both views and the filters.
THcpsForm::THcpsForm(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("HcpsForm"));
    setWindowTitle(U("Служба размещения"));
    EnsureVissDM();
    FStays = std::make_unique<TQuery>(MainDatabase());
    // The user's own floor and division are preset, but both filter boxes start unlit, so
    // InitRefreshQuery passes 0 for them until a box is lit.
    FFloorNo = UserOption("OPT_CAB_NO").toDouble();
    FDivNo = UserOption("OPT_DIV_NO").toDouble();

    auto* root = new QVBoxLayout(this);
    // The days and the filters.
    auto* top = new QHBoxLayout;
    root->addLayout(top);
    DateE = new QDateEdit(VisNow().date(), this);
    DateE->setObjectName(QStringLiteral("DateE"));
    DateE->setDisplayFormat(QStringLiteral("dd.MM.yyyy"));
    DateBtn = Button(this, "DateBtn", QStringLiteral("..."), U("Выбор даты"));
    LeftWeekBtn = Button(this, "LeftWeekBtn", QStringLiteral("<<"), U("Листать на неделю назад"));
    LeftBtn = Button(this, "LeftBtn", QStringLiteral("<"), U("Листать на день назад"));
    RightBtn = Button(this, "RightBtn", QStringLiteral(">"), U("Листать на день вперед"));
    RightWeekBtn =
        Button(this, "RightWeekBtn", QStringLiteral(">>"), U("Листать на неделю вперед"));
    NColE = new QLineEdit(QStringLiteral("12"), this);
    NColE->setObjectName(QStringLiteral("NColE"));
    NColE->setMaximumWidth(40);
    QntUpBtn = Button(this, "QntUpBtn", QStringLiteral("+"), U("Больше дней"));
    QntDnBtn = Button(this, "QntDnBtn", QStringLiteral("-"), U("Меньше дней"));
    ZoomInBtn =
        Button(this, "ZoomInBtn", QStringLiteral("↔"), U("Расширить клетки по горизонтали"));
    ZoomOutBtn = Button(this, "ZoomOutBtn", QStringLiteral("→←"), U("Сузить клетки горизонтали"));
    ZoomUpBtn = Button(this, "ZoomUpBtn", QStringLiteral("↕"), U("Расширить клетки по вертикали"));
    ZoomDnBtn = Button(this, "ZoomDnBtn", QStringLiteral("↓↑"), U("Сузить клетки по вертикали"));
    RefreshBtn = Button(this, "RefreshBtn", U("&Обновить все"));
    top->addWidget(new QLabel(U("С:"), this));
    top->addWidget(DateE);
    for (QWidget* w :
         std::initializer_list<QWidget*>{DateBtn, LeftWeekBtn, LeftBtn, RightBtn, RightWeekBtn})
        top->addWidget(w);
    top->addWidget(new QLabel(U("Дней:"), this));
    for (QWidget* w : std::initializer_list<QWidget*>{NColE, QntUpBtn, QntDnBtn, ZoomInBtn,
                                                      ZoomOutBtn, ZoomUpBtn, ZoomDnBtn, RefreshBtn})
        top->addWidget(w);
    for (QPushButton* b : {DateBtn, LeftWeekBtn, LeftBtn, RightBtn, RightWeekBtn, QntUpBtn,
                           QntDnBtn, ZoomInBtn, ZoomOutBtn, ZoomUpBtn, ZoomDnBtn})
        b->setMaximumWidth(34);
    top->addStretch();

    auto* filters = new TFlowLayout; // the filter and command rows wrap beside the navigator
    root->addLayout(filters);
    ColorCB = Box(this, "ColorCB", U("Цвет"), true);
    FloorCB = Box(this, "FloorCB", U("Этаж / зона:"), false);
    FloorE = VisReadOnlyEdit(this, "FloorE");
    FloorE->setMaximumWidth(90);
    FloorE->setText(VisRoomCode(FFloorNo));
    CabSelBtn = Button(this, "CabSelBtn", QStringLiteral("..."), U("Выбор этажа или зоны"));
    CabSelBtn->setMaximumWidth(28);
    DivCB = Box(this, "DivCB", U("Подразделение:"), false);
    DivE = VisReadOnlyEdit(this, "DivE");
    DivE->setMaximumWidth(140);
    if (FDivNo != 0)
        DivE->setText(SelectStr(QStringLiteral("select DIV_NAME from DIVISIONS where DIV_NO = :No"),
                                {{QStringLiteral("No"), FDivNo}}));
    DivSelBtn = Button(this, "DivSelBtn", QStringLiteral("..."), U("Выбор подразделения"));
    DivSelBtn->setMaximumWidth(28);
    FreeCB = Box(this, "FreeCB", U("Включая свободные помещения"), true);
    for (QWidget* w : std::initializer_list<QWidget*>{ColorCB, FloorCB, FloorE, CabSelBtn, DivCB,
                                                      DivE, DivSelBtn, FreeCB})
        filters->addWidget(w);
    // The legend: the six state colours of the grid.
    ApplyGridLegendColors();
    // The panels take their colours from StayStateColor, as ListRowColour does, so the legend and
    // the list cannot drift apart.
    for (int i = 0; i < StaySlotCount; ++i) {
        auto* panel = new QLabel(StayStateWord(TStaySlot(i)), this);
        panel->setObjectName(QStringLiteral("Legend%1P").arg(i + 1));
        panel->setAlignment(Qt::AlignCenter);
        panel->setStyleSheet(
            QStringLiteral("background: %1; border: 1px solid gray; padding: 1px 4px")
                .arg(StayStateColor(TStaySlot(i)).name()));
        LegendPanels.push_back(panel);
        filters->addWidget(panel);
    }

    // The commands.
    auto* commands = new TFlowLayout;
    root->addLayout(commands);
    VisInsBtn = Button(this, "VisInsBtn", U("&Добавить..."), U("Добавить новую запись"));
    VisUpdBtn = Button(this, "VisUpdBtn", U("&Изменить"), U("Редактировать выбранную запись"));
    VihDelBtn = Button(this, "VihDelBtn", U("&Удалить"), U("Удалить запись"));
    InsPreBtn = Button(this, "InsPreBtn", U("Заявка"), U("Добавить новую заявку..."));
    InsBroBtn = Button(this, "InsBroBtn", U("Бронь"), U("Добавить новую бронь..."));
    InsProBtn = Button(this, "InsProBtn", U("Проживание"), U("Добавить новое проживание..."));
    InsRemBtn = Button(this, "InsRemBtn", U("Ремонт"), U("Добавить новый ремонт..."));
    InsNedBtn = Button(this, "InsNedBtn", U("Резерв"), U("Добавить новый недоступный..."));
    UpdDonBtn = Button(this, "UpdDonBtn", U("Выписка"), U("Отметить выписку..."));
    UpdPatBtn = Button(this, "UpdPatBtn", U("Карта клиента"), U("Открыть карту клиента"));
    UpdCabBtn = Button(this, "UpdCabBtn", U("Карта номера"), U("Открыть карту номера"));
    EventsBtn = Button(this, "EventsBtn", U("Панель событий"));
    EventsBtn->setCheckable(true);
    for (QPushButton* b : {VisInsBtn, VisUpdBtn, VihDelBtn, InsPreBtn, InsBroBtn, InsProBtn,
                           InsRemBtn, InsNedBtn, UpdDonBtn, UpdPatBtn, UpdCabBtn, EventsBtn})
        commands->addWidget(b);

    auto* body = new QHBoxLayout;
    root->addLayout(body, 1);
    PagesPC = new QTabWidget(this);
    PagesPC->setObjectName(QStringLiteral("PagesPC"));
    body->addWidget(PagesPC, 1);
    HcpG = new QTableView(this);
    HcpG->setObjectName(QStringLiteral("HcpG"));
    FModel = new TStayGridModel(this);
    HcpG->setModel(FModel);
    HcpG->setItemDelegate(new TStayCellDelegate(HcpG));
    HcpG->verticalHeader()->hide();
    HcpG->verticalHeader()->setDefaultSectionSize(30);
    HcpG->horizontalHeader()->setDefaultSectionSize(60);
    HcpG->horizontalHeader()->setMinimumHeight(24);
    // The user marks one block of cells; ReadSelection makes its leftmost and rightmost day
    // columns the dates of a new stay.
    HcpG->setSelectionMode(QAbstractItemView::ContiguousSelection);
    HcpG->setEditTriggers(QAbstractItemView::NoEditTriggers);
    HcpG->setWordWrap(false);
    PagesPC->addTab(HcpG, windowTitle());
    VisDBG = new QTableView(this);
    VisDBG->setObjectName(QStringLiteral("VisDBG"));
    FListModel = new TQueryModel(FStays.get(), this);
    for (const auto& [field, title] : ListColumns)
        FListModel->SetColumnTitle(QLatin1String(field), U(title));
    VisDBG->setModel(FListModel);
    FListModel->AttachView(VisDBG);
    // The stay's "ID", the list's last column, takes the free width.
    KeepColumnFitted(VisDBG, QStringLiteral("VIS_NO"), int(std::size(ListColumns)) - 1);
    VisDBG->setSelectionBehavior(QAbstractItemView::SelectRows);
    VisDBG->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // The colour is asked for while a row is drawn and is kept nowhere, so it follows the record's
    // current marks.
    VisDBG->setItemDelegate(new TCellColourDelegate(
        [this](const QModelIndex& index, const QStyleOptionViewItem&) {
            return ListRowColour(index.row());
        },
        VisDBG));
    PagesPC->addTab(VisDBG, U("Список"));
    // The list measures its values only in sight: it is sized again once its page is laid out.
    connect(PagesPC, &QTabWidget::currentChanged, this, [this] {
        if (PagesPC->currentWidget() == VisDBG)
            QTimer::singleShot(0, this, [this] { SizeListColumns(); });
    });

    EventsGB = new QGroupBox(U("События:"), this);
    EventsGB->setObjectName(QStringLiteral("EventsGB"));
    auto* events = new QVBoxLayout(EventsGB);
    for (const TStayEvent& e : StayEvents()) {
        auto* b = new QPushButton(U(e.Caption), EventsGB);
        b->setObjectName(QStringLiteral("Eve%1Btn").arg(e.VtyNo));
        events->addWidget(b);
        EventBtns.push_back(b);
        connect(b, &QPushButton::clicked, this, [this, vty = e.VtyNo] { InsEveBtnClick(vty); });
    }
    events->addStretch();
    EventsGB->setVisible(false);
    body->addWidget(EventsGB);

    connect(RefreshBtn, &QPushButton::clicked, this, &THcpsForm::InitRefreshQuery);
    // Each toggle refreshes the window. Code that lights a filter box, such as CabSelBtnClick,
    // therefore must not refresh as well, or the data would be read twice.
    for (QCheckBox* b : {ColorCB, FloorCB, DivCB, FreeCB})
        connect(b, &QCheckBox::toggled, this, &THcpsForm::InitRefreshQuery);
    // This signal also follows setDate, which is why MoveDays and DateBtnClick only set the date
    // and do not refresh.
    connect(DateE, &QDateEdit::dateChanged, this, &THcpsForm::InitRefreshQuery);
    // textEdited reports the user's typing but not setText, so the "+" and "-" handlers call
    // NColEChange themselves.
    connect(NColE, &QLineEdit::textEdited, this, &THcpsForm::NColEChange);
    connect(DateBtn, &QPushButton::clicked, this, &THcpsForm::DateBtnClick);
    connect(LeftBtn, &QPushButton::clicked, this, [this] { MoveDays(-1); });
    connect(RightBtn, &QPushButton::clicked, this, [this] { MoveDays(1); });
    connect(LeftWeekBtn, &QPushButton::clicked, this, [this] { MoveDays(-7); });
    connect(RightWeekBtn, &QPushButton::clicked, this, [this] { MoveDays(7); });
    connect(QntUpBtn, &QPushButton::clicked, this, &THcpsForm::QntUpBtnClick);
    connect(QntDnBtn, &QPushButton::clicked, this, &THcpsForm::QntDnBtnClick);
    connect(ZoomInBtn, &QPushButton::clicked, this, [this] { Zoom(2, 0); });
    connect(ZoomOutBtn, &QPushButton::clicked, this, [this] { Zoom(-2, 0); });
    connect(ZoomUpBtn, &QPushButton::clicked, this, [this] { Zoom(0, 1); });
    connect(ZoomDnBtn, &QPushButton::clicked, this, [this] { Zoom(0, -1); });
    connect(CabSelBtn, &QPushButton::clicked, this, &THcpsForm::CabSelBtnClick);
    connect(DivSelBtn, &QPushButton::clicked, this, &THcpsForm::DivSelBtnClick);
    connect(VisInsBtn, &QPushButton::clicked, this, &THcpsForm::VisInsBtnClick);
    connect(VisUpdBtn, &QPushButton::clicked, this, &THcpsForm::VisUpdBtnClick);
    connect(VihDelBtn, &QPushButton::clicked, this, &THcpsForm::VihDelBtnClick);
    const std::pair<QPushButton*, const char*> inserts[] = {{InsPreBtn, "Pre"},
                                                            {InsBroBtn, "Bro"},
                                                            {InsProBtn, "Pro"},
                                                            {InsRemBtn, "Rem"},
                                                            {InsNedBtn, "Ned"}};
    for (const auto& [button, command] : inserts)
        connect(button, &QPushButton::clicked, this,
                [this, c = command] { InsertStay(QLatin1String(c)); });
    connect(UpdDonBtn, &QPushButton::clicked, this, &THcpsForm::UpdDonBtnClick);
    connect(UpdPatBtn, &QPushButton::clicked, this, &THcpsForm::UpdPatBtnClick);
    connect(UpdCabBtn, &QPushButton::clicked, this, &THcpsForm::UpdCabBtnClick);
    connect(EventsBtn, &QPushButton::toggled, EventsGB, &QWidget::setVisible);
    // This and the next connection overlap on purpose of coverage: currentChanged follows the
    // arrow keys, while a click on the cell that is already current raises only clicked. A click
    // in column 0, the room column, also opens the room's card.
    connect(HcpG, &QTableView::clicked, this, [this](const QModelIndex& i) {
        HcpGSelectCell(i.row(), i.column());
        if (i.column() == 0)
            RoomHeaderClick();
    });
    connect(HcpG->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex& i) {
                if (i.isValid())
                    HcpGSelectCell(i.row(), i.column());
            });
    connect(HcpG, &QTableView::doubleClicked, this, [this](const QModelIndex& i) {
        // Column 0 is left out because a single click there already opens the room.
        if (i.column() > 0)
            VisUpdBtnClick();
    });
    connect(VisDBG, &QTableView::clicked, this,
            [this](const QModelIndex& i) { VisDBGCellClick(i.column()); });
    // After a click on a column title the query is reopened and the same stay is found again by
    // its number.
    connect(VisDBG->horizontalHeader(), &QHeaderView::sectionClicked, this,
            [this] { ReopenAndLocate(FStays.get(), QStringLiteral("VIS_NO")); });
    // Whether check-out applies depends on the list's current stay, so the commands are checked
    // again whenever the record moves, from the list or from the grid.
    connect(FStays.get(), &TQuery::CurrentChanged, this, [this] { UpdateCommands(); });

    // The pop-up menu of both pages, with the keys of its commands.
    const std::tuple<const char*, QKeySequence, QPushButton*> items[] = {
        {"&Добавить...", QKeySequence(Qt::Key_Insert), VisInsBtn},
        {"&Изменить", QKeySequence(Qt::Key_Return), VisUpdBtn},
        {"&Удалить", QKeySequence(Qt::Key_Delete), VihDelBtn},
        {"Добавить новую заявку...", QKeySequence(), InsPreBtn},
        {"Добавить новую бронь...", QKeySequence(), InsBroBtn},
        {"Добавить новое проживание...", QKeySequence(), InsProBtn},
        {"Добавить новый ремонт...", QKeySequence(), InsRemBtn},
        {"Добавить новый недоступный...", QKeySequence(), InsNedBtn},
        {"Отметить выписку...", QKeySequence(), UpdDonBtn},
        {"Открыть карту клиента", QKeySequence(Qt::SHIFT | Qt::Key_Return), UpdPatBtn},
        {"Открыть карту номера", QKeySequence(Qt::CTRL | Qt::Key_Return), UpdCabBtn}};
    // The menu items click the buttons instead of calling the methods. QPushButton::click does
    // nothing on a disabled button, so a command refused there is refused in the menu and by its
    // key too. MenuActions keeps the pairs for UpdateCommands.
    for (const auto& [text, key, button] : items) {
        auto* a = new QAction(U(text), this);
        a->setShortcut(key);
        // One action serves both grids, and its key works only while one of them has the focus. In
        // the day count field Delete and Enter keep their usual meaning.
        a->setShortcutContext(Qt::WidgetWithChildrenShortcut);
        connect(a, &QAction::triggered, button, &QPushButton::click);
        MenuActions.push_back({a, button});
        for (QTableView* grid : {HcpG, VisDBG}) {
            grid->setContextMenuPolicy(Qt::ActionsContextMenu);
            grid->addAction(a);
        }
    }

    // The writing commands are switched off here once for a read-only user, and UpdateCommands
    // carries that state over to the menu. VisUpdBtn is not among them, so a stay can still be
    // opened. UpdDonBtn is decided anew at every UpdateCommands, which repeats the check of the
    // right.
    const bool readOnly = HasUserFunction(StayReadOnlyRight);
    for (QPushButton* b :
         {VisInsBtn, VihDelBtn, InsPreBtn, InsBroBtn, InsProBtn, InsRemBtn, InsNedBtn, UpdDonBtn})
        b->setEnabled(!readOnly);
    LocalizeForm(this);
    // The edition's captions are put on after the form has been localized, so they are the ones
    // that remain.
    ApplyEditionCaptions();
    Instance = this;
    InitRefreshQuery();
}

THcpsForm::~THcpsForm() = default;

void THcpsForm::ApplyEditionCaptions()
{
    const THcpsCaptions c = CaptionsOf(ProfileCode);
    setWindowTitle(U(c.Caption));
    FModel->Corner = U(c.Corner);
    PagesPC->setTabText(0, U(c.Caption));
    PagesPC->setTabText(1, U(c.ListPage));
    UpdPatBtn->setText(U(c.ClientButton));
    // Corner is a plain member, and assigning it tells the view nothing; the signal makes the
    // header ask for its title again.
    FModel->headerDataChanged(Qt::Horizontal, 0, 0);
}

void THcpsForm::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    // The event comes both when the window gains activation and when it loses it, and
    // isActiveWindow tells the two apart. Gaining it applies the captions and the grid font again,
    // so a change made elsewhere shows on return; either way ActiveFormCode is set to match.
    if (event->type() != QEvent::ActivationChange)
        return;
    if (isActiveWindow()) {
        ApplyEditionCaptions();
        ApplyGridFontStyle(this);
        SizeListColumns(); // the grid font (bold) widens what the values need
        MainState().ActiveFormCode = HcpsFormSlot;
    } else {
        MainState().ActiveFormCode = HcpsInactiveCode;
    }
}

void THcpsForm::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // A resize takes the same path as a new day count: the columns are fitted to the new width,
    // the horizontal zoom is dropped and the stays are read again.
    NColEChange();
}

void THcpsForm::NColEChange()
{
    bool ok = false;
    const int n = NColE->text().trimmed().toInt(&ok);
    if (!ok || n < 1)
        return; // anything but a whole number from 1 leaves the grid as it is
    // InitRefreshQuery makes the same test of the day count, so it does not return early here, and
    // it sets the flag again when it has finished.
    FFilled = false;
    // The zoom is an offset from the fitted width; as the fit is about to change, it starts again
    // from zero.
    FZoomWidth = 0;
    InitRefreshQuery(); // the columns are fitted to the rooms it reads
}

// The room column is as wide as its headers need (the code, the price, the corner's title), at
// least 60 pixels; the days share what it leaves of the grid less 20 pixels, each widened or
// narrowed by the zoom's steps since.
void THcpsForm::FitColumns()
{
    QHeaderView* header = HcpG->horizontalHeader();
    const int rooms =
        std::max({60, TStayCellDelegate::RoomColumnWidth(FModel->Grid(), HcpG->font()),
                  header->sectionSizeHint(0)});
    // A grid without days gives nothing to divide by, so only the room column is set.
    if (const int n = FModel->Grid().Days(); n > 0) {
        // For example, a viewport of 1000 pixels, a room column of 80 and 12 days give (1000 - 80
        // - 20) / 12 = 75 pixels a day; two presses of ZoomInBtn add 2 each and make 79. The fit
        // itself does not go below 20, but zooming out may take a column down to 4.
        const int fitted = std::max((HcpG->viewport()->width() - rooms - 20) / n, 20);
        header->setDefaultSectionSize(std::max(fitted + FZoomWidth, 4)); // every column ...
    }
    HcpG->setColumnWidth(0, rooms); // ... and then the rooms'
}

// Reads the window's data anew from what the controls show. While the day count is not a whole
// number from 1 it does nothing, and the previous grid stays. The commands call it after a stored
// change; the filters and the date call it through their signals.
void THcpsForm::InitRefreshQuery()
{
    bool ok = false;
    const int n = NColE->text().trimmed().toInt(&ok);
    if (!ok || n < 1)
        return;
    // From here to the end of the load, replacing the model may raise selection changes for rows
    // that are being exchanged, and HcpGSelectCell ignores them.
    FFilled = false;
    TStayWindow w;
    w.First = DateE->date();
    w.Days = n;
    // A floor or division of 0 stands for no filter, so a lit box with nothing chosen yet passes
    // the same value as an unlit one.
    w.FloorNo = FloorCB->isChecked() ? FFloorNo : 0;
    w.DivNo = DivCB->isChecked() ? FDivNo : 0;
    // The current stay's number has to be taken before LoadStayGrid refills FStays; it is used
    // below to return to that stay.
    const double visit = FStays->Active() && !FStays->IsEmpty()
                             ? FStays->FieldByName(QStringLiteral("VIS_NO")).AsFloat()
                             : 0;
    TStayGrid grid = LoadStayGrid(*FStays, w, FreeCB->isChecked());
    FModel->SetGrid(std::move(grid));
    FitColumns();
    ArrangeGridColumns(
        VisDBG, *FStays,
        [] {
            QStringList fields;
            for (const auto& c : ListColumns)
                fields << QLatin1String(c.first);
            return fields;
        }(),
        0);
    SizeListColumns();
    if (visit != 0)
        FStays->Locate(QStringLiteral("VIS_NO"), visit);
    else
        FStays->First();
    FFilled = true;
    UpdateCommands();
}

void THcpsForm::SizeListColumns()
{
    // Each column as wide as its title and values (whole names and dates); the stay's "ID" takes
    // what they leave.
    if (!FStays->Active())
        return;
    SizeColumnsToContent(VisDBG, FStays->FindFieldIndex(QStringLiteral("VIS_NO")), 320);
    // A hidden page has no final width to share out. The currentChanged handler calls this method
    // again once the list is in sight.
    if (VisDBG->isVisible())
        FitGridColumn(VisDBG, int(std::size(ListColumns)) - 1,
                      GridFieldColumn(VisDBG, QStringLiteral("VIS_NO")));
}

// Turns the selected day columns into dates, column 1 being the date in DateE. With 10.03 there
// and columns 3 to 5 selected, the range is 12.03 to 14.03. The current column is the starting
// value of both ends, so it counts even when nothing is selected. Only columns matter: a block
// over several rows still gives one range, and the room comes from FCurRoom. Without any day
// column both dates are that of DateE.
void THcpsForm::ReadSelection()
{
    int left = FCurCol, right = FCurCol;
    for (const QModelIndex& i : HcpG->selectionModel()->selectedIndexes()) {
        if (i.column() < 1)
            continue;
        // A left end below 1 means no day column has been met yet; taking the minimum with it
        // would keep the room column as the start.
        left = left < 1 ? i.column() : std::min(left, i.column());
        right = std::max(right, i.column());
    }
    if (left < 1) {
        FSelFirst = FSelLast = DateE->date();
        return;
    }
    FSelFirst = DateE->date().addDays(left - 1);
    FSelLast = DateE->date().addDays(right - 1);
}

void THcpsForm::HcpGSelectCell(int row, int column)
{
    if (!FFilled)
        return;
    const TStayGrid& grid = FModel->Grid();
    // A row outside the grid gives room 0, which RoomHeaderClick takes as no room.
    FCurRoom = row >= 0 && row < grid.RowCount() ? grid.Room(row).CabNo : 0;
    FCurVisit = grid.CellVisitNo(row, column);
    FCurRow = row;
    FCurCol = column;
    ReadSelection();
    // FStays is moved to this visit only further down, so the client is read by the visit's key
    // and not from the list.
    const double client =
        FCurVisit == 0
            ? 0
            : SelectFloat(QStringLiteral("select VIS_PAT_NO from VISITS where VIS_NO = :No"),
                          {{QStringLiteral("No"), FCurVisit}});
    // The first button is the check-in. It stays enabled on an empty cell, where the client is 0,
    // and for client numbers below 100; from 100 up it is disabled.
    if (!EventBtns.empty())
        EventBtns.front()->setEnabled(client < 100);
    if (FCurVisit != 0)
        FStays->Locate(QStringLiteral("VIS_NO"), FCurVisit);
    UpdateCommands();
}

// Gives a number from the list's current stay, not from the grid cell. A closed or empty list
// gives 0, which the commands take as nothing to work on.
double THcpsForm::ListValue(const char* field) const
{
    if (!FStays->Active() || FStays->IsEmpty())
        return 0;
    return FStays->FieldByName(QLatin1String(field)).AsFloat();
}

void THcpsForm::UpdateCommands()
{
    const bool readOnly = HasUserFunction(StayReadOnlyRight);
    // VIS_ORD 1 is the state that ListRowColour shows as a stay in progress, the only one that can
    // be checked out.
    UpdDonBtn->setEnabled(!readOnly && ListValue("VIS_ORD") == 1);
    // The button is the one source of the state; set it before this loop, or the menu item keeps
    // the old one.
    for (const auto& [action, button] : MenuActions)
        action->setEnabled(button->isEnabled());
}

bool THcpsForm::RoomHeaderClick()
{
    if (FCurRoom == 0)
        return false;
    const bool stored = OpenRecordWindow(RecordForm::HieCab, FCurRoom);
    // The grid shows data of the room itself, such as its code and price, so a stored card calls
    // for a new reading.
    if (stored)
        InitRefreshQuery();
    return stored;
}

// The marks are tested from the latest stage to the earliest and the first match wins. A stay with
// VIS_OBR 1 and VIS_ZAP 1 but no VIS_ORD is coloured as a booking; once VIS_ORD becomes 1 it is
// coloured as a stay. An invalid colour means that the row has none of its own.
QColor THcpsForm::ListRowColour(int row) const
{
    if (!ColorCB->isChecked())
        return QColor();
    const auto value = [&](const char* field) {
        const int column = FStays->FindFieldIndex(QLatin1String(field));
        // The value is read by row index without moving the current record, which would raise
        // CurrentChanged while the list is being drawn. An absent column gives an empty QVariant,
        // whose toInt() is 0 and matches no state.
        return column < 0 ? QVariant() : FStays->Value(row, column);
    };
    const QVariant ord = value("VIS_ORD");
    const QVariant zap = value("VIS_ZAP");
    const QVariant obr = value("VIS_OBR");
    const QVariant kon = value("VIS_KON");
    if (ord.toInt() == 2)
        return StayStateColor(TStaySlot::CheckedOut);
    if (ord.toInt() == 1)
        return StayStateColor(TStaySlot::Stay);
    if (zap.toInt() == 1)
        return StayStateColor(TStaySlot::Booking);
    if (obr.toInt() == 1)
        return StayStateColor(TStaySlot::Request);
    if (kon.toInt() == 2)
        return StayStateColor(TStaySlot::Unavailable);
    if (kon.toInt() == 1)
        return StayStateColor(TStaySlot::Repair);
    return QColor();
}

void THcpsForm::DateBtnClick()
{
    QDate d;
    if (!VisPickDate(DateE->date().isValid() ? DateE->date() : VisNow().date(), d))
        return;
    DateE->setDate(d);
}

void THcpsForm::MoveDays(int days)
{
    const QDate from = DateE->date().isValid() ? DateE->date() : VisNow().date();
    DateE->setDate(from.addDays(days));
}

void THcpsForm::QntUpBtnClick()
{
    bool ok = false;
    const int n = NColE->text().trimmed().toInt(&ok);
    // An unusable text is replaced by 12, the count the window opens with; otherwise 12 becomes
    // 13. QntDnBtnClick leaves such a text alone and stops at 1.
    NColE->setText(QString::number(ok && n >= 1 ? n + 1 : 12));
    NColEChange();
}

void THcpsForm::QntDnBtnClick()
{
    bool ok = false;
    const int n = NColE->text().trimmed().toInt(&ok);
    if (!ok || n - 1 < 1)
        return;
    NColE->setText(QString::number(n - 1));
    NColEChange();
}

void THcpsForm::Zoom(int width, int height)
{
    QHeaderView* h = HcpG->horizontalHeader();
    QHeaderView* v = HcpG->verticalHeader();
    if (width != 0) {
        // The steps are added up in FZoomWidth and applied by FitColumns, so the zoom survives a
        // refresh, which fits the columns again. A width set straight on the header would be lost
        // there.
        FZoomWidth += width;
        FitColumns();
    }
    if (height != 0) {
        v->setDefaultSectionSize(std::max(v->defaultSectionSize() + height, 4));
        h->setMinimumHeight(32);
    }
}

void THcpsForm::CabSelBtnClick()
{
    TCabSelForm picker;
    if (ShowModal(&picker) != QDialog::Accepted)
        return;
    const double floor = picker.TabCat().Active() && !picker.TabCat().IsEmpty()
                             ? picker.TabCat().FieldByName(QStringLiteral("CAB_NO")).AsFloat()
                             : 0;
    FloorE->setText(picker.TabCan().Active() && !picker.TabCan().IsEmpty()
                        ? picker.TabCan().FieldByName(QStringLiteral("CAB_CODE")).AsString()
                        : picker.SelCabCode);
    FFloorNo = floor;
    // Setting a lit box again changes nothing and raises no signal, so the refresh is called
    // directly; lighting an unlit one refreshes through toggled. DivSelBtnClick ends in the same
    // way.
    if (FloorCB->isChecked())
        InitRefreshQuery();
    else
        FloorCB->setChecked(true);
}

void THcpsForm::DivSelBtnClick()
{
    int ok = 0;
    const double div = PickDivision(DivE, ok);
    // The separate flag tells a cancelled pick from a confirmed one, since the division's number
    // may itself be 0.
    if (!ok)
        return;
    FDivNo = div;
    if (div == 0)
        return;
    if (DivCB->isChecked())
        InitRefreshQuery();
    else
        DivCB->setChecked(true);
}

// Prepares TVissDM for the next dialog. Old defaults are cleared first, so nothing of an earlier
// command carries over; a caller that also wants the client must set DefPatNo after this call. The
// selection is read again because the block or DateE may have changed since a cell was last made
// current. Both dates are passed at midnight.
void THcpsForm::SetDefaults(const QString& origin)
{
    ReadSelection();
    TVissDM* vis = EnsureVissDM();
    vis->ClearDefaults();
    vis->DefCabNo = FCurRoom;
    vis->DefDateS = QDateTime(FSelFirst, QTime(0, 0));
    vis->DefDateF = QDateTime(FSelLast, QTime(0, 0));
    vis->DefOrigin = origin;
}

bool THcpsForm::InsertStay(const QString& command)
{
    SetDefaults(command);
    TVissDM* vis = EnsureVissDM();
    // The plain "Add" has an empty command and proposes the client of the list's current stay; the
    // named commands set no client here.
    if (command.isEmpty())
        vis->DefPatNo = ListValue("VIS_PAT_NO");
    const bool stored = InsertVisitOfType(VisType::Stay);
    // Cleared whether or not the stay was stored, so that a visit opened next is not taken for a
    // continuation of this command.
    vis->DefOrigin.clear();
    if (stored)
        InitRefreshQuery();
    return stored;
}

bool THcpsForm::VisInsBtnClick()
{
    return InsertStay(QString());
}

bool THcpsForm::VisUpdBtnClick()
{
    if (FCurCol < 1)
        return false;
    // An empty cell has nothing to open, so the same command adds a stay there; a double click on
    // a day thus either opens or creates.
    if (FCurVisit == 0)
        return VisInsBtnClick();
    const double key = ListValue("VIS_NO");
    EnsureVissDM()->DefOrigin.clear();
    const bool stored = key != 0 && OpenVisit(key);
    if (stored)
        InitRefreshQuery();
    return stored;
}

bool THcpsForm::VihDelBtnClick()
{
    const double key = ListValue("VIS_NO");
    // Without a current stay there is nothing to ask about. The result is false here as it is
    // after a "no" and after a failed deletion; only a completed deletion refreshes the window.
    if (key == 0) {
        QApplication::beep();
        return false;
    }
    if (!AskYesNo(U("Удалить данные о заселении?")))
        return false;
    // The stay and its log row go in one transaction; a read-only user is refused there too.
    if (!EnsureVissDM()->DeleteVisit(key))
        return false;
    InitRefreshQuery();
    return true;
}

bool THcpsForm::UpdDonBtnClick()
{
    // The button is disabled for other states, but the test here makes a direct call obey the same
    // rule.
    if (ListValue("VIS_ORD") != 1)
        return false;
    // Check-out opens the stored stay like any other visit; only the origin "Don" in the defaults
    // marks it, and it is cleared as soon as the dialog returns.
    SetDefaults(QStringLiteral("Don"));
    const double key = ListValue("VIS_NO");
    const bool stored = key != 0 && OpenVisit(key);
    EnsureVissDM()->DefOrigin.clear();
    if (stored)
        InitRefreshQuery();
    return stored;
}

void THcpsForm::UpdPatBtnClick()
{
    const double person = ListValue("VIS_PAT_NO");
    // Numbers up to 10, among them the 0 that stands for nobody, open no card.
    if (person > 10)
        OpenRecordWindow(RecordForm::Patient, person);
}

bool THcpsForm::UpdCabBtnClick()
{
    // The room of the list's stay comes first; the selected grid room serves when the list is
    // closed or empty, for example when every room shown is free.
    const double room = FStays->Active() && !FStays->IsEmpty() ? ListValue("VIS_CAB_NO") : FCurRoom;
    if (room == 0)
        return false;
    const bool stored = OpenRecordWindow(RecordForm::HieCab, room);
    if (stored)
        InitRefreshQuery();
    return stored;
}

bool THcpsForm::InsEveBtnClick(int vtyNo)
{
    SetDefaults(QStringLiteral("Pre"));
    TVissDM* vis = EnsureVissDM();
    vis->DefPatNo = ListValue("VIS_PAT_NO");
    // UdiDM() may give null, and then only the defaults of TVissDM are set. Otherwise its previous
    // hand-over is cleared and it receives the same client, room and days, together with the
    // event's type.
    if (TUdiDM* udi = UdiDM()) {
        udi->ClearHandOver();
        udi->NewPerNo = vis->DefPatNo;
        udi->NewCabNo = vis->DefCabNo;
        udi->NewStart = vis->DefDateS;
        udi->NewFinish = vis->DefDateF;
        udi->NewVtyNo = vtyNo;
    }
    // The window is not refreshed after an event.
    return InsertVisitOfType(vtyNo);
}

void THcpsForm::VisDBGCellClick(int column)
{
    if (!FStays->Active() || FStays->IsEmpty())
        return;
    // The current room and visit follow the list's stay, so the commands that use them agree with
    // the row clicked and not with an earlier grid cell.
    FCurRoom = ListValue("VIS_CAB_NO");
    FCurVisit = ListValue("VIS_NO");
    // The column of a model index is the logical one, so the field is found correctly whatever
    // order the columns have on the screen.
    const QString field = FStays->Fields(column).FieldName();
    if (field == u"CAB_CODE") {
        UpdCabBtnClick();
    } else if (field == u"PER_FULL_NAME") {
        UpdPatBtnClick();
    } else {
        // Opening from the list belongs to no command, so an origin still set is removed first.
        EnsureVissDM()->DefOrigin.clear();
        if (OpenVisit(FCurVisit))
            InitRefreshQuery();
    }
}

void RegisterHcpsForm()
{
    // Every call of the factory builds a new window, with the owner as its Qt parent.
    RegisterWindowFactory(HcpsFormSlot, [](QWidget* owner) { return new THcpsForm(owner); });
}
