/*
 * Shows the premises as three linked lists (floors, rooms, places) beside an interactive plan, a
 * picture area, equipment and notes. A change of current row runs down the chain: a floor loads
 * its plan and rooms, a room its places and notes, and ColourRooms then paints fills and visit
 * icons from the room list. FReloading silences the row signals while code reopens or walks a
 * list, and the refresh method then calls the next step itself. Queries must exist before the
 * grids built on them, and a plan must be loaded before the rooms that look up elements in it.
 */
#include "scheduling/premises/HiesForm.h"

#include "scheduling/VisData.h"
#include "scheduling/premises/HieCab.h"
#include "scheduling/premises/PlanLayer.h"
#include "scheduling/premises/PremisesData.h"
#include "scheduling/premises/PremisesGrid.h"
#include "scheduling/premises/PremisesMedia.h"

#include "core/db/Query.h"
#include "core/db/QueryModel.h"
#include "core/db/SharedQueries.h"
#include "core/lib/BaseLib.h"
#include "core/lib/Lib.h"
#include "core/lib/Localization.h"
#include "core/shell/FormsRegistry.h"
#include "core/shell/Main.h"
#include "core/shell/MainState.h"
#include "core/ui/BaseLibWindows.h"
#include "core/ui/Dialogs.h"
#include "core/ui/FlowLayout.h"
#include "core/ui/GridCommands.h"
#include "core/ui/NamedWidgets.h"

#include <QAction>
#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QDateEdit>
#include <QEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSplitter>
#include <QStyledItemDelegate>
#include <QTabWidget>
#include <QTableView>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <exception>

namespace {

// The Cyrillic literals are held as UTF-8 bytes, so they need this conversion; read as Latin-1,
// each letter would become two wrong characters.
QString U(const char* text)
{
    return QString::fromUtf8(text);
}

// The parent given here is provisional: importTab moves each box to its own page. The object name
// is plain ASCII, so Latin-1 is enough for it.
QPlainTextEdit* Memo(QWidget* parent, const char* name)
{
    auto* m = new QPlainTextEdit(parent);
    m->setObjectName(QLatin1String(name));
    return m;
}

// Blank lines are dropped at the end only. An empty line in the middle stays, so the lines after
// it keep their positions against the neighbouring boxes: "A", "", "B", "" gives three entries,
// with "B" still third.
QStringList MemoLines(const QPlainTextEdit* m)
{
    QStringList lines = m->toPlainText().split(u'\n');
    while (!lines.isEmpty() && lines.last().trimmed().isEmpty())
        lines.removeLast();
    return lines;
}

// One row of captions for a set of profile codes. Title and Places are UTF-8 literals and pass
// through U before they are shown; Strip tells whether the check boxes under the plan are visible.
struct THiesCaptions
{
    QStringList Profiles;
    const char* Title;
    const char* Places; // null: unchanged
    bool Strip;
};
// A profile found in no row gets the defaults set in ApplyEditionCaptions. That loop does not stop
// at the first match, so a code listed in two rows would take its title and strip from the later
// one.
const THiesCaptions HiesCaptions[] = {
    {{"KARVHOME"}, "План помещений", "Места", true},
    {{"KARVSALE", "KARVWARE"}, "План помещений и складов", nullptr, false},
    {{"KARVSTAFF", "KARVFOOD"}, "План помещений", nullptr, false},
    {{"KARVELIN"}, "План помещений и мест", "Места", false},
    {{"KARVDENT"}, "План помещений", "Кресла", false},
};

// Pictures and plans in their widgets, videos in the video area (hidden otherwise).
void ShowPlanFile(QLabel* image, TPlanView* plan, TVideoPlayer& player, const QString& folder,
                  const QString& path)
{
    // The player is closed before every load, so a video started for the previous object does not
    // go on when the next file is a picture or a plan.
    player.Close();
    LoadPlanFile(image, plan, &player, folder, path);
}

// The quantity of the equipment list with one decimal.
class TQuantityDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    // Affects the display only; the model keeps the full value. A quantity of 12 is shown as
    // "12.0", and text that does not parse as a number is shown unchanged. The locale argument is
    // ignored, so the decimal sign is a point on every workstation.
    QString displayText(const QVariant& value, const QLocale&) const override
    {
        const auto number = TextToFloat(value.toString());
        return number ? QString::number(*number, 'f', 1) : value.toString();
    }
};

} // namespace

THiesForm::THiesForm(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("HiesForm"));
    setWindowTitle(U("План помещений"));
    // Closing the window destroys the form and its queries, so nothing outside may go on using
    // pointers to its widgets after a close.
    setAttribute(Qt::WA_DeleteOnClose);
    TDatabase* db = &RequireMainDatabase();
    // The queries are created before any grid, because MakePremisesGrid below receives their raw
    // pointers. They belong to the form through unique_ptr, and the grids only refer to them.
    for (auto* q : {&FCat, &FCan, &FCac, &FSli, &FStv, &FNotes})
        *q = std::make_unique<TQuery>(db);
    EnsureVissDM();
    FFolder = ::PlansFolder();

    // --- the lists
    auto* left = new QWidget(this);
    auto* lv = new QVBoxLayout(left);
    lv->setContentsMargins(0, 0, 0, 0);
    const QList<QPair<QString, QString>> cols = {{"CAB_CODE", U("Код")},
                                                 {"CAB_NAME", U("Наименование")}};
    CatGrid = MakePremisesGrid(left, QStringLiteral("CatGrid"), FCat.get(), cols,
                               QStringLiteral("DIV_COLOR"));
    CanGrid = MakePremisesGrid(left, QStringLiteral("CanGrid"), FCan.get(), cols,
                               QStringLiteral("CAB_COLOR"));
    CanGrid->setSelectionMode(QAbstractItemView::ExtendedSelection);
    CacGrid = MakePremisesGrid(left, QStringLiteral("CacGrid"), FCac.get(), cols,
                               QStringLiteral("CAB_COLOR"));
    // Floors are coloured by their division only with "Цвет" ticked.
    ColorCB = NamedCheckBox(left, "ColorCB", U("Цвет"), true);
    // Ticking the box changes painting only, so the viewport is redrawn and the floors are not
    // read again.
    connect(ColorCB, &QCheckBox::toggled, CatGrid->viewport(),
            [this] { CatGrid->viewport()->update(); });
    // Replaces the delegate of the floors grid with one that asks for the colour at each paint.
    // The column is looked up every time because the query is reopened during the form's life, and
    // before its first opening there may be no such field. A missing column, an unticked box or a
    // stored 0 all lead to an invalid QColor, meaning no colour.
    CatGrid->setItemDelegate(new TCellColourDelegate(
        [this](const QModelIndex& index, const QStyleOptionViewItem&) {
            const int col = FCat->FindFieldIndex(QStringLiteral("DIV_COLOR"));
            const double c = col >= 0 && ColorCB->isChecked()
                                 ? index.sibling(index.row(), col).data().toDouble()
                                 : 0;
            return c != 0 ? ColorRefToQColor(TColorRef(c)) : QColor();
        },
        CatGrid));
    // Builds one list block: caption and three buttons in a row, the grid below. The buttons come
    // back through the reference parameters, and the prefix makes their object names: "Cat" gives
    // CatInsBtn, CatUpdBtn and CatDelBtn. A label pointer is passed only where the caption must be
    // changed later, as for the places.
    auto section = [&](const QString& caption, QLabel** label, QTableView* grid, QPushButton*& ins,
                       QPushButton*& upd, QPushButton*& del, const char* prefix) {
        auto* l = new QLabel(caption, left);
        if (label)
            *label = l;
        auto* bar = new QHBoxLayout;
        bar->addWidget(l, 1);
        ins = NamedButton(left, QByteArray(prefix).append("InsBtn").constData(),
                          QStringLiteral("+"), U("Добавить"));
        upd = NamedButton(left, QByteArray(prefix).append("UpdBtn").constData(),
                          QStringLiteral("…"), U("Изменить"));
        del = NamedButton(left, QByteArray(prefix).append("DelBtn").constData(),
                          QStringLiteral("−"), U("Удалить"));
        for (QPushButton* b : {ins, upd, del}) {
            b->setMaximumWidth(32);
            bar->addWidget(b);
        }
        lv->addLayout(bar);
        lv->addWidget(grid, 1);
    };
    section(U("Этажи и зоны"), nullptr, CatGrid, CatInsBtn, CatUpdBtn, CatDelBtn, "Cat");
    auto* divBar = new QHBoxLayout;
    AddDivBtn = NamedButton(left, "AddDivBtn", U("+ подр."),
                            U("Прикрепить выделенный этаж / зону к подразделению"));
    RemDivBtn = NamedButton(left, "RemDivBtn", U("− подр."),
                            U("Открепить выделенный этаж / зону от подразделения"));
    divBar->addWidget(ColorCB);
    divBar->addWidget(AddDivBtn);
    divBar->addWidget(RemDivBtn);
    lv->addLayout(divBar);
    section(U("Помещения"), nullptr, CanGrid, CanInsBtn, CanUpdBtn, CanDelBtn, "Can");
    auto* roomDiv = new QVBoxLayout;
    AddToDivBtn = NamedButton(left, "AddToDivBtn", U("&Прикрепить к подразделению"));
    RemFromDivBtn = NamedButton(left, "RemFromDivBtn", U("&Открепить от подразделения"));
    roomDiv->addWidget(AddToDivBtn);
    roomDiv->addWidget(RemFromDivBtn);
    lv->addLayout(roomDiv);
    section(U("Места"), &CacLabel, CacGrid, CacInsBtn, CacUpdBtn, CacDelBtn, "Cac");

    CopyCanItem = new QAction(U("&Копировать помещение"), this);
    CopyCanItem->setObjectName(QStringLiteral("CopyCanItem"));
    CopyCanItem->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_C));
    // The shortcut works only while the rooms grid itself has the focus. With a window-wide scope
    // Ctrl+C and Ctrl+V would compete with ordinary text copying in the import boxes.
    CopyCanItem->setShortcutContext(Qt::WidgetShortcut);
    PasteCanItem = new QAction(U("&Вставить помещение"), this);
    PasteCanItem->setObjectName(QStringLiteral("PasteCanItem"));
    PasteCanItem->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_V));
    PasteCanItem->setShortcutContext(Qt::WidgetShortcut);
    CanGrid->addAction(CopyCanItem);
    CanGrid->addAction(PasteCanItem);
    CanGrid->setContextMenuPolicy(Qt::ActionsContextMenu);
    connect(CopyCanItem, &QAction::triggered, this, &THiesForm::CopyCanItemClick);
    connect(PasteCanItem, &QAction::triggered, this, &THiesForm::PasteCanItemClick);

    // The level constants serve as indexes into these arrays and into the questions of DeleteRow,
    // so they must stay 0, 1 and 2 in the order floor, room, place. The level is captured by value
    // because the loop variable is gone when a button is clicked.
    const int levels[] = {FloorLevel, RoomLevel, PlaceLevel};
    QPushButton* const ins[] = {CatInsBtn, CanInsBtn, CacInsBtn};
    QPushButton* const upd[] = {CatUpdBtn, CanUpdBtn, CacUpdBtn};
    QPushButton* const del[] = {CatDelBtn, CanDelBtn, CacDelBtn};
    for (int level : levels) {
        connect(ins[level], &QPushButton::clicked, this, [this, level] { InsertRow(level); });
        connect(upd[level], &QPushButton::clicked, this, [this, level] { UpdateRow(level); });
        connect(del[level], &QPushButton::clicked, this, [this, level] { DeleteRow(level); });
        connect(GridOf(level), &QTableView::doubleClicked, this,
                [this, level] { UpdateRow(level); });
    }
    connect(AddToDivBtn, &QPushButton::clicked, this, &THiesForm::AddToDivBtnClick);
    connect(RemFromDivBtn, &QPushButton::clicked, this, &THiesForm::RemFromDivBtnClick);
    connect(AddDivBtn, &QPushButton::clicked, this, &THiesForm::AddDivBtnClick);
    connect(RemDivBtn, &QPushButton::clicked, this, &THiesForm::RemDivBtnClick);
    // FCanSort is joined into the SQL text as it stands, so only these two field names are let
    // through. A click on any other column leaves the order alone.
    connect(CanGrid->horizontalHeader(), &QHeaderView::sectionClicked, this, [this](int column) {
        const QString field = FCan->FieldName(column).toUpper();
        if (field == QLatin1String("CAB_CODE") || field == QLatin1String("CAB_NAME")) {
            FCanSort = field;
            InitRefreshCan();
        }
    });

    // --- the plan
    auto* middle = new QWidget(this);
    auto* mv = new QVBoxLayout(middle);
    mv->setContentsMargins(0, 0, 0, 0);
    auto* tools = new TFlowLayout; // wraps beside the navigator
    DateE = new QDateEdit(QDate::currentDate(), middle);
    DateE->setObjectName(QStringLiteral("DateE"));
    DateE->setCalendarPopup(true);
    DateE->setDisplayFormat(QStringLiteral("dd.MM.yyyy"));
    LeftBtn = NamedButton(middle, "LeftBtn", QStringLiteral("<"), U("День назад"));
    RightBtn = NamedButton(middle, "RightBtn", QStringLiteral(">"), U("День вперед"));
    ZoomInBtn = NamedButton(middle, "ZoomInBtn1", QStringLiteral("+"), U("Увеличить"));
    ZoomOutBtn = NamedButton(middle, "ZoomOutBtn", QStringLiteral("−"), U("Уменьшить"));
    sbtZoom = NamedButton(middle, "sbtZoom", U("Лупа"), U("Масштаб"));
    sbtPan = NamedButton(middle, "sbtPan", U("Рука"), U("Просмотр перетаскиванием"));
    for (QPushButton* b : {sbtZoom, sbtPan})
        b->setCheckable(true);
    for (QPushButton* b : {LeftBtn, RightBtn, ZoomInBtn, ZoomOutBtn})
        b->setMaximumWidth(28);
    ObjectE = new QLineEdit(middle);
    ObjectE->setObjectName(QStringLiteral("ObjectE"));
    ObjectE->setReadOnly(true);
    ObjectE->setMaximumWidth(90);
    LinkBtn = NamedButton(middle, "LinkBtn", U("Связать"),
                          U("Связать этаж / помещение / комнату и его графическое изображение"));
    UnLinkBtn = NamedButton(middle, "UnLinkBtn", U("Развязать"),
                            U("Развязать графический и семантический объекты"));
    // The buttons leave the focus where it is: the list whose row is bound.
    for (QPushButton* b : {LinkBtn, UnLinkBtn})
        b->setFocusPolicy(Qt::NoFocus);
    // The import panel's switch, shown whatever the profile does with the check-box strip.
    ImpItem = NamedButton(middle, "ImpItem", U("Импорт данных"));
    // The button starts unticked and the panel starts hidden, so the two agree from the beginning;
    // afterwards the toggled signal keeps them together.
    ImpItem->setCheckable(true);
    for (QWidget* w : std::initializer_list<QWidget*>{
             DateE, LeftBtn, RightBtn, ZoomInBtn, ZoomOutBtn, sbtZoom, sbtPan,
             new QLabel(U("Объект: "), middle), ObjectE, LinkBtn, UnLinkBtn, ImpItem})
        tools->addWidget(w);
    mv->addLayout(tools);
    fpMain = new TPremisesPlan(middle);
    fpMain->setObjectName(QStringLiteral("fpMain"));
    mv->addWidget(fpMain, 1);
    CheckStrip = new QWidget(middle);
    auto* strip = new QHBoxLayout(CheckStrip);
    strip->setContentsMargins(0, 0, 0, 0);
    ShowIconsCB = NamedCheckBox(CheckStrip, "ShowIconsCB", U("Показывать значки"), true);
    SelectRoomsCB = NamedCheckBox(CheckStrip, "SelectRoomsCB", U("Выделять помещения"), true);
    StayCB = NamedCheckBox(CheckStrip, "StayCB", U("Заселение"), true);
    BookingCB = NamedCheckBox(CheckStrip, "BookingCB", U("Бронь"), true);
    for (QWidget* w :
         std::initializer_list<QWidget*>{ShowIconsCB, SelectRoomsCB, StayCB, BookingCB})
        strip->addWidget(w);
    strip->addStretch();
    mv->addWidget(CheckStrip);

    ImpPanel = new QTabWidget(middle);
    ImpPanel->setObjectName(QStringLiteral("ImpPanel"));
    // Makes one import page: the captioned boxes side by side, then the import and clear buttons.
    // The boxes are created by the caller and stay reachable as form members, because the import
    // handlers read them directly; here they only change parent. The last argument is the member
    // function that the import button runs.
    auto importTab = [&](const QString& title, const QString& hint,
                         const QList<QPair<QString, QPlainTextEdit*>>& boxes, const char* button,
                         void (THiesForm::*run)()) {
        auto* page = new QWidget;
        page->setToolTip(hint);
        auto* h = new QHBoxLayout(page);
        for (const auto& [caption, memo] : boxes) {
            auto* v = new QVBoxLayout;
            v->addWidget(new QLabel(caption, page));
            memo->setParent(page);
            v->addWidget(memo);
            h->addLayout(v, 1);
        }
        auto* v = new QVBoxLayout;
        auto* go = NamedButton(page, button, U("Импортировать"), hint);
        auto* clear = NamedButton(page, "ClearMemoBtn", U("Очистить все"));
        connect(go, &QPushButton::clicked, this, run);
        // The list of boxes is captured by value. It is a parameter of importTab and no longer
        // exists when the button is pressed, so a reference would dangle.
        connect(clear, &QPushButton::clicked, this, [boxes] {
            for (const auto& b : boxes)
                b.second->clear();
        });
        v->addWidget(go);
        v->addWidget(clear);
        v->addStretch();
        h->addLayout(v);
        ImpPanel->addTab(page, title);
    };
    ImpNameM = Memo(middle, "ImpNameM");
    ImpNumM = Memo(middle, "ImpNumM");
    ImpLitM = Memo(middle, "ImpLitM");
    ImpStfNameM = Memo(middle, "ImpStfNameM");
    ImpStfCountM = Memo(middle, "ImpStfCountM");
    ImpNoteM = Memo(middle, "ImpNoteM");
    importTab(
        U("Импорт помещений"), U("Импорт номеров из текстового формата"),
        {{U("Наименование"), ImpNameM}, {U("Номер комнаты"), ImpNumM}, {U("Литера"), ImpLitM}},
        "ImpNomBtn", &THiesForm::ImpNomBtnClick);
    importTab(U("Импорт оборудования"), U("Импорт оборудования из текстового формата"),
              {{U("Наименование"), ImpStfNameM}, {U("Количество"), ImpStfCountM}}, "ImpStfBtn",
              &THiesForm::ImpStfBtnClick);
    importTab(U("Импорт заметок"), U("Импорт заметок из текстового формата"),
              {{U("Заметки"), ImpNoteM}}, "ImpNoteBtn", &THiesForm::ImpNoteBtnClick);
    ImpPanel->setFixedHeight(200);
    ImpPanel->hide();
    mv->addWidget(ImpPanel);
    connect(ImpItem, &QPushButton::toggled, ImpPanel, &QWidget::setVisible);

    // --- the right pages
    RightPC = new QTabWidget(this);
    RightPC->setObjectName(QStringLiteral("RightPC"));
    auto* view = new QWidget;
    auto* vv = new QVBoxLayout(view);
    fpSmall = new TPremisesPlan(view);
    fpSmall->setObjectName(QStringLiteral("fpSmall"));
    fpSmall->SetFrameWidth(2);
    CabImage = new QLabel(view);
    CabImage->setObjectName(QStringLiteral("CabImage"));
    CabImage->setAlignment(Qt::AlignCenter);
    CabImage->setMinimumHeight(120);
    CabImagePlan = new TPlanView(view);
    CabImagePlan->setObjectName(QStringLiteral("CabImagePlan"));
    CabImagePlan->hide();
    LoadFasadBtn =
        NamedButton(view, "LoadFasadBtn", U("Общий вид"), U("Загрузить картинку общего вида"));
    vv->addWidget(fpSmall, 1);
    vv->addWidget(LoadFasadBtn);
    vv->addWidget(CabImage, 1);
    vv->addWidget(CabImagePlan, 1);
    FPlayer = std::make_unique<TVideoPlayer>(view, vv);
    RightPC->addTab(view, U("Общий вид"));
    auto* equipment = new QWidget;
    auto* ev = new QVBoxLayout(equipment);
    // The button ids carry meaning: 0 is equipment of the floor, 1 of the room, 2 of the place.
    // InitRefreshStv chooses its key by them, and the grid click handlers and row signals test the
    // same numbers.
    StvKindRG = new QButtonGroup(this);
    const char* const kinds[] = {"Оборудование по этажам", "Оборудование по помещениям",
                                 "Оборудование по  комнатам"};
    for (int i = 0; i < 3; ++i) {
        auto* rb = new QRadioButton(U(kinds[i]), equipment);
        rb->setChecked(i == 0);
        StvKindRG->addButton(rb, i);
        ev->addWidget(rb);
    }
    ByLisCB = NamedCheckBox(equipment, "ByLisCB", U("По группам:"), false);
    ev->addWidget(ByLisCB);
    SliGrid = MakePremisesGrid(equipment, QStringLiteral("SliGrid"), FSli.get(),
                               {{"SLI_CODE", U("Код")}, {"SLI_NAME", U("Группа")}});
    ev->addWidget(SliGrid, 1);
    StvLabel = new QLabel(U("Оборудование"), equipment);
    ev->addWidget(StvLabel);
    StvGrid = MakePremisesGrid(equipment, QStringLiteral("StvGrid"), FStv.get(),
                               {{"STUFF_NAME", U("Наименование")}, {"STV_COUNT", U("К-во")}});
    ev->addWidget(StvGrid, 2);
    auto* quantity = new TQuantityDelegate(StvGrid);
    // The position of STV_COUNT is known only once the query has its fields, so the delegate is
    // assigned after each model reset instead of once here. With no such column nothing is
    // assigned.
    connect(StvGrid->model(), &QAbstractItemModel::modelReset, StvGrid, [this, quantity] {
        const int col = FStv->FindFieldIndex(QStringLiteral("STV_COUNT"));
        if (col >= 0)
            StvGrid->setItemDelegateForColumn(col, quantity);
    });
    RightPC->addTab(equipment, U("Оборудование"));
    NotesGrid = MakePremisesGrid(this, QStringLiteral("NotesGrid"), FNotes.get(),
                                 {{"NOTE_DATE", U("Дата")}, {"NOTE_NOTE", U("Заметка")}});
    RightPC->addTab(NotesGrid, U("Состояние"));
    // idClicked comes from the user's clicks only, not from setChecked in code. The handlers that
    // switch these buttons themselves therefore call InitRefreshStv on their own.
    connect(StvKindRG, &QButtonGroup::idClicked, this, &THiesForm::InitRefreshStv);
    connect(ByLisCB, &QCheckBox::toggled, this, &THiesForm::InitRefreshStv);

    auto* split = new QSplitter(this);
    split->addWidget(left);
    split->addWidget(middle);
    split->addWidget(RightPC);
    split->setStretchFactor(0, 2);
    split->setStretchFactor(1, 5);
    split->setStretchFactor(2, 2);
    split->setSizes({260, 520, 240});
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(2, 2, 2, 2);
    root->addWidget(split);

    // --- the plan's commands
    connect(DateE, &QDateEdit::dateChanged, this, &THiesForm::ColourRooms);
    // The icons are ticked before the date moves, since stepping through days is of use only with
    // the visits visible. If the box was off, the plan is coloured twice: once for the box and
    // once for the new date.
    connect(LeftBtn, &QPushButton::clicked, this, [this] {
        ShowIconsCB->setChecked(true);
        DateE->setDate(DateE->date().addDays(-1));
    });
    connect(RightBtn, &QPushButton::clicked, this, [this] {
        ShowIconsCB->setChecked(true);
        DateE->setDate(DateE->date().addDays(1));
    });
    for (QCheckBox* box : {ShowIconsCB, StayCB, BookingCB})
        connect(box, &QCheckBox::toggled, this, &THiesForm::ColourRooms);
    // The dynamic property remembers which of the two plans was used last. Until one of them is
    // activated it is unset and reads as false, so the main plan is meant. The zoom buttons, the
    // tools and LinkBtnClick all go by it.
    connect(fpMain, &TPremisesPlan::Activated, this, [this] { setProperty("smallLast", false); });
    connect(fpSmall, &TPremisesPlan::Activated, this, [this] { setProperty("smallLast", true); });
    auto plan = [this] { return property("smallLast").toBool() ? fpSmall : fpMain; };
    connect(ZoomInBtn, &QPushButton::clicked, this, [plan] { plan()->ZoomBy(5); });
    connect(ZoomOutBtn, &QPushButton::clicked, this, [plan] { plan()->ZoomBy(-5); });
    // The two tools exclude each other, and the order matters. Unticking sbtPan fires its own
    // handler at once, which sets the Select tool; the SetTool below then sets Zoom. Done the
    // other way round, the plan would end with Select while the zoom button stays pressed.
    connect(sbtZoom, &QPushButton::toggled, this, [this, plan](bool on) {
        if (on)
            sbtPan->setChecked(false);
        plan()->SetTool(on ? TPremisesPlan::TTool::Zoom : TPremisesPlan::TTool::Select);
    });
    connect(sbtPan, &QPushButton::toggled, this, [this, plan](bool on) {
        if (on)
            sbtZoom->setChecked(false);
        plan()->SetTool(on ? TPremisesPlan::TTool::Pan : TPremisesPlan::TTool::Select);
    });
    connect(LinkBtn, &QPushButton::clicked, this, &THiesForm::LinkBtnClick);
    connect(UnLinkBtn, &QPushButton::clicked, this, &THiesForm::UnLinkBtnClick);
    // Remembers which list had the focus last, as the target of the link buttons. Focus moving to
    // a widget outside the three lists changes nothing, so a click on the plan to choose an
    // element does not lose the chosen list. The focus may land on a child of the grid, hence the
    // ancestor test.
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) {
        for (int level : {FloorLevel, RoomLevel, PlaceLevel})
            if (now && (now == GridOf(level) || GridOf(level)->isAncestorOf(now)))
                FLinkLevel = level;
    });
    connect(fpMain, &TPremisesPlan::ObjectClicked, this, &THiesForm::fpMainMouseDown);
    connect(fpMain, &TPremisesPlan::ObjectDoubleClicked, this, &THiesForm::fpMainDblClick);
    // The action gives the double click's work to the Return key and the context menu. It
    // therefore works from the selected element and not from a mouse position.
    auto* openCard = new QAction(U("Открыть карту выбранного помещения"), fpMain);
    openCard->setObjectName(QStringLiteral("OpenCabItem"));
    openCard->setShortcut(QKeySequence(Qt::Key_Return));
    openCard->setShortcutContext(Qt::WidgetShortcut);
    fpMain->addAction(openCard);
    fpMain->setContextMenuPolicy(Qt::ActionsContextMenu);
    connect(openCard, &QAction::triggered, this, &THiesForm::fpMainDblClick);
    connect(fpSmall, &TPremisesPlan::ObjectClicked, this, &THiesForm::fpSmallMouseDown);
    connect(LoadFasadBtn, &QPushButton::clicked, this, [this] {
        ShowPlanFile(CabImage, CabImagePlan, *FPlayer, QString(),
                     PlanFilePath(FFolder, QStringLiteral("0View.jpg")));
    });
    // Registers the main plan outside this form. The destructor takes the registration back, so
    // the two calls belong together.
    SetIconPlan(fpMain);

    // The lists' chain: a new floor loads its plan and rooms, a new room its places.
    connect(FCat.get(), &TQuery::CurrentChanged, this, [this] {
        if (!FReloading)
            TabCatSourceDataChange();
    });
    // Skipped while FReloading is set: reopening a list or walking it in ColourRooms moves the
    // current row, and each move would otherwise reload places and notes.
    connect(FCan.get(), &TQuery::CurrentChanged, this, [this] {
        if (!FReloading)
            TabCanSourceDataChange();
    });
    // A new place affects only the equipment, and only when equipment is shown by place, so the
    // other two kinds are spared a query.
    connect(FCac.get(), &TQuery::CurrentChanged, this, [this] {
        if (!FReloading && StvKindRG->checkedId() == 2)
            InitRefreshStv();
    });
    // The group matters to the equipment list only while grouping is ticked; otherwise its SQL
    // does not mention the group at all.
    connect(FSli.get(), &TQuery::CurrentChanged, this, [this] {
        if (!FReloading && ByLisCB->isChecked())
            InitRefreshStv();
    });
    // This follows a mouse click, not every change of row, so moving by keyboard or from the small
    // plan leaves the division filter and the equipment kind as they were. When the filter really
    // changes, FollowDivisionFilter reloads everything before the equipment is switched to the
    // floor.
    connect(CatGrid, &QTableView::clicked, this, [this] {
        // A click on a floor unticks the main window's "По подразделению" (its box too).
        if (FNavigator)
            FNavigator->SetByDiv(false);
        else
            NavigatorState().ByDiv = false;
        FollowDivisionFilter();
        StvKindRG->button(0)->setChecked(true);
        InitRefreshStv();
    });
    connect(CanGrid, &QTableView::clicked, this, [this] {
        StvKindRG->button(1)->setChecked(true);
        InitRefreshStv();
    });
    connect(CacGrid, &QTableView::clicked, this, [this] {
        StvKindRG->button(2)->setChecked(true);
        InitRefreshStv();
    });

    if (MainForm())
        FollowNavigator(MainForm()->Navigator);

    // Fits the main window's area on a 1366 × 768 screen.
    resize(1040, 600);
    // Captions are set before LocalizeForm so that it works on the captions of the current
    // profile.
    ApplyEditionCaptions();
    LocalizeForm(this);
}

// Takes back the plan registered in the constructor, because fpMain is destroyed together with
// this form and the pointer would otherwise outlive it.
THiesForm::~THiesForm()
{
    SetIconPlan(nullptr);
}

// Files and lists are read at the first show, not in the constructor, so a form that is created
// but not shown costs no such reading. FShown is set before the loading. A later show reloads only
// if the division filter has changed in the meantime.
void THiesForm::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    MainState().ActiveFormCode = HiesFormSlot;
    if (!FShown) {
        FShown = true;
        const QString fasad = PlanFilePath(FFolder, QStringLiteral("fasad.svg"));
        // The picture of the whole building is optional: with no readable file the small plan
        // stays as it is, and no warning is given.
        if (!fasad.isEmpty() && FileReadable(fasad))
            fpSmall->Load(fasad, FFolder);
        const QString view = PlanFilePath(FFolder, QStringLiteral("0View.jpg"));
        if (!view.isEmpty() && FileReadable(view))
            ShowPlanFile(CabImage, CabImagePlan, *FPlayer, QString(), view);
        ApplyRights();
        ApplyGridFontStyle(this);
        InitRefreshAll();
    } else {
        FollowDivisionFilter();
    }
}

// Connects the form to a navigator, which may also be absent: a null pointer is ignored, and the
// floors click then changes the shared state directly. The signals only prompt a comparison;
// whether anything is reloaded is decided in FollowDivisionFilter.
void THiesForm::FollowNavigator(TNavigator* navigator)
{
    if (!navigator)
        return;
    FNavigator = navigator;
    // Queued: the navigator's state takes the box's new value after the box has changed.
    for (QCheckBox* box : {navigator->ByDivCB, navigator->ByChildCB})
        connect(box, &QCheckBox::toggled, this, &THiesForm::FollowDivisionFilter,
                Qt::QueuedConnection);
    connect(navigator->TreeView, &QTreeWidget::currentItemChanged, this,
            &THiesForm::FollowDivisionFilter, Qt::QueuedConnection);
}

// Describes the division filter as one comparable text. Division 12 with its children gives "12+",
// without them "12" and a space, and a filter that is off gives an empty string. Two equal texts
// mean the floors list is already right, so a new part of the filter must be added here too, or
// its change will go unnoticed.
QString THiesForm::FloorsFilter() const
{
    const TNavigatorState& s = NavigatorState();
    if (!s.ByDiv)
        return QString();
    return QString::number(s.CurDivNo, 'f', 0) + (s.ByChild ? u'+' : u' ');
}

// Cheap to call from many places: it does nothing before the first show or when the filter equals
// the one recorded by InitRefreshCat. That is why several signals for one change of the navigator
// lead to a single reload.
void THiesForm::FollowDivisionFilter()
{
    if (FShown && FloorsFilter() != FFloorsFilter)
        InitRefreshAll();
}

void THiesForm::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    // The main window's activation reaches every window inside it: only the active one of its
    // area is the active form (the navigator's filter changes go to that one).
    auto* sub = qobject_cast<QMdiSubWindow*>(parentWidget());
    // A form that stands outside an MDI area counts as current, so it also works as a plain
    // window.
    const bool current = !sub || !sub->mdiArea() || sub->mdiArea()->activeSubWindow() == sub;
    if (event->type() == QEvent::ActivationChange && isActiveWindow() && current) {
        MainState().ActiveFormCode = HiesFormSlot;
        ApplyEditionCaptions();
        ApplyRights();
        FollowDivisionFilter();
    }
}

// Starts from the defaults and overrides them from the table, so the result does not depend on
// what an earlier call left. A null Places keeps the default caption for the third list.
void THiesForm::ApplyEditionCaptions()
{
    QString title = U("План помещений");
    QString places = U("Места");
    bool strip = true;
    for (const THiesCaptions& c : HiesCaptions)
        if (c.Profiles.contains(ProfileCode)) {
            title = U(c.Title);
            if (c.Places)
                places = U(c.Places);
            strip = c.Strip;
        }
    setWindowTitle(title);
    CacLabel->setText(places);
    // Hidden boxes keep their state: the icons are drawn all the same.
    CheckStrip->setVisible(strip);
}

// Commands that change data follow the write right. The three edit buttons stay enabled, because a
// card is also the way to look at a row, and copying stays enabled because it only remembers a
// key. Called at the first show and at each activation, so a changed right is taken over without
// reopening the window.
void THiesForm::ApplyRights()
{
    const bool writable = PremisesWritable();
    for (QWidget* w : std::initializer_list<QWidget*>{
             CatInsBtn, CatDelBtn, CanInsBtn, CanDelBtn, CacInsBtn, CacDelBtn, AddToDivBtn,
             RemFromDivBtn, AddDivBtn, RemDivBtn, ColorCB, ImpPanel, LinkBtn, UnLinkBtn})
        w->setEnabled(writable);
    PasteCanItem->setEnabled(writable);
}

// Any level other than floor or room means the places. GridOf makes the same choice and must stay
// in step, since callers use both for the same level.
TQuery& THiesForm::ListOf(int level) const
{
    return level == FloorLevel ? *FCat : level == RoomLevel ? *FCan : *FCac;
}

QTableView* THiesForm::GridOf(int level) const
{
    return level == FloorLevel ? CatGrid : level == RoomLevel ? CanGrid : CacGrid;
}

// The key of the current floor. Callers take 0 as "no floor" and must test for it where a floor is
// required.
double THiesForm::FloorNo() const
{
    return CurrentRowKey(*FCat, QStringLiteral("CAB_NO"));
}

double THiesForm::RoomNo() const
{
    return CurrentRowKey(*FCan, QStringLiteral("CAB_NO"));
}

// --- the lists ------------------------------------------------------------------------------

void THiesForm::InitRefreshAll()
{
    // The room and place are noted first, because reopening the floors reloads both lists through
    // the chain, and by then the current rows may be others. They are looked up again afterwards;
    // a row that is no longer listed is simply not found.
    const double room = RoomNo();
    const double place = CurrentRowKey(*FCac, QStringLiteral("CAB_NO"));
    InitRefreshCat();
    if (room != 0)
        FCan->Locate(QStringLiteral("CAB_NO"), room);
    if (place != 0)
        FCac->Locate(QStringLiteral("CAB_NO"), place);
    InitRefreshSli();
    InitRefreshStv();
    InitRefreshNotes();
}

// Rebuilds the query text at every call, since the division filter may add a table as well as a
// condition. The left join keeps floors that belong to no division. The current key must be read
// before Close, as it comes from the open list.
void THiesForm::InitRefreshCat()
{
    const double keep = FloorNo();
    QString tables = QStringLiteral("CABINETS C left join DIVISIONS on (CAB_DIV_NO = DIV_NO)");
    AddMainDivTable(tables);
    FCat->Close();
    FCat->ClearParams();
    FCat->SetSql(QStringLiteral("select C.*, DIV_COLOR from ") + tables);
    FCat->AddSql(QStringLiteral("where (CAB_LEVEL = 0)"));
    AddMainDivFilter(*FCat, QStringLiteral("CAB_DIV_NO"));
    FCat->AddSql(QStringLiteral("order by CAB_CODE"));
    // Records the filter the floors are being read with. FollowDivisionFilter compares against it,
    // so leaving this out would reload the window at every activation.
    FFloorsFilter = FloorsFilter();
    // The row signals are muted while the list reopens, and the next step is called once by hand
    // afterwards. This also covers a reopening that ends on the same floor, or on none. FReloading
    // is a plain flag and not a counter: a refresh nested inside another would clear it too early,
    // so the chain starts only after it is down.
    FReloading = true;
    ReopenPremisesList(*FCat, QStringLiteral("CAB_NO"), keep);
    FReloading = false;
    TabCatSourceDataChange();
}

// Reads the rooms of the current floor and tries to stay on the same room. After a change of floor
// the old key is not among the new rows, so the reopening decides where the list stands. The chain
// then goes on to the places and notes.
void THiesForm::InitRefreshCan()
{
    const double keep = RoomNo();
    FCan->Close();
    FCan->SetSql(QStringLiteral("select * from CABINETS where (CAB_CAB_NO = :Floor) order by ") +
                 FCanSort);
    FCan->SetParam(QStringLiteral("Floor"), FloorNo());
    FReloading = true;
    ReopenPremisesList(*FCan, QStringLiteral("CAB_NO"), keep);
    FReloading = false;
    TabCanSourceDataChange();
}

// Last link of the chain: the places of the current room. No further step is called here, and the
// row signal is muted, so a caller that needs the equipment of the new place must refresh it
// itself.
void THiesForm::InitRefreshCac()
{
    const double keep = CurrentRowKey(*FCac, QStringLiteral("CAB_NO"));
    FCac->Close();
    FCac->SetSql(
        QStringLiteral("select * from CABINETS where (CAB_CAB_NO = :Room) order by CAB_CODE"));
    FCac->SetParam(QStringLiteral("Room"), RoomNo());
    FReloading = true;
    ReopenPremisesList(*FCac, QStringLiteral("CAB_NO"), keep);
    FReloading = false;
}

void THiesForm::InitRefreshSli()
{
    FSli->Close();
    // Reads only the top groups, those whose parent number is 0.
    FSli->SetSql(QStringLiteral("select * from STFLISTS where (SLI_SLI_NO = 0) order by SLI_CODE"));
    FReloading = true;
    ReopenPremisesList(*FSli);
    FReloading = false;
}

// Shows the stock of the floor, room or place chosen by the radio buttons. It is booked to exactly
// that row: the equipment of a floor does not include that of its rooms. No FReloading is needed,
// since this form has no handler on the rows of FStv.
void THiesForm::InitRefreshStv()
{
    const double keep = CurrentRowKey(*FStv, QStringLiteral("OSF_STF_NO"));
    const int kind = StvKindRG->checkedId();
    const double key = kind == 0   ? FloorNo()
                       : kind == 1 ? RoomNo()
                                   : CurrentRowKey(*FCac, QStringLiteral("CAB_NO"));
    FStv->Close();
    FStv->ClearParams();
    // One line per item, summed over its bookings. STV_COUNT is given minus returned by the column
    // pair: sums of 10 and 3 show 7. The coalesce matters because SUM over nothing but nulls is
    // null, and 10 minus null would be null instead of 10.
    FStv->SetSql(QStringLiteral(
        "select OSF_STF_NO, STUFF_NAME, SUM(OSF_STF_DEB) SUM_DEB, SUM(OSF_STF_GIV) SUM_GIV, "
        "SUM(OSF_STF_KRE) SUM_KRE, coalesce(SUM(OSF_STF_GIV), 0) - coalesce(SUM(OSF_STF_KRE), 0) "
        "STV_COUNT"));
    FStv->AddSql(QStringLiteral("from ORDSTF join STUFF on (OSF_STF_NO = STUFF_NO)"));
    // The join is added only with grouping ticked. Its parameter is set in the same branch, so
    // text and parameters stay matched; ClearParams above removes the one left from a grouped run.
    if (ByLisCB->isChecked()) {
        FStv->AddSql(
            QStringLiteral("join STFLIS on (SIL_STF_NO = OSF_STF_NO and SIL_SLI_NO = :Sli)"));
        FStv->SetParam(QStringLiteral("Sli"), CurrentRowKey(*FSli, QStringLiteral("SLI_NO")));
    }
    FStv->AddSql(QStringLiteral("where (OSF_CAB_NO = :Cab)"));
    FStv->SetParam(QStringLiteral("Cab"), key);
    FStv->AddSql(QStringLiteral("group by OSF_STF_NO, STUFF_NAME order by STUFF_NAME"));
    ReopenPremisesList(*FStv, QStringLiteral("OSF_STF_NO"), keep);
    StvLabel->setText(U("Оборудование - ") +
                      QString::number(FStv->Active() ? FStv->RecordCount() : 0));
}

// The notes belong to the room, not to the floor or place, and the newest come first.
void THiesForm::InitRefreshNotes()
{
    FNotes->Close();
    FNotes->SetSql(QStringLiteral(
        "select * from NOTES where (NOTE_CAB_NO = :CAB_NO) order by NOTE_DATE DESC"));
    FNotes->SetParam(QStringLiteral("CAB_NO"), RoomNo());
    ReopenPremisesList(*FNotes);
}

// --- the plan -------------------------------------------------------------------------------

void THiesForm::TabCatSourceDataChange()
{
    // Selections and icons belong to the floor being left, so they are cleared before anything is
    // decided about the new plan, also when the old plan stays on screen.
    fpMain->DeselectPlanObject();
    fpSmall->DeselectPlanObject();
    fpMain->Document().ClearFlexIcons();
    const double floorId = FCat->Active() && !FCat->IsEmpty()
                               ? FCat->FieldByName(QStringLiteral("CAB_FLEX_ID")).AsFloat()
                               : 0;
    // A number of 0 means the floor is bound to no element. An unknown number gives an empty id,
    // and then nothing is selected.
    if (SelectRoomsCB->isChecked() && floorId != 0) {
        const QString id = fpSmall->Document().IdOfFlexId(floorId);
        if (!id.isEmpty())
            fpSmall->SelectPlanObject(id);
    }
    const QString file = FCat->Active() && !FCat->IsEmpty()
                             ? FCat->FieldByName(QStringLiteral("CAB_FLEX_FILE")).AsString()
                             : QString();
    // A floor whose plan cannot be read keeps the plan on screen and says why: a typed name of no
    // readable plan left the plan blank (or another floor's) without a word. It is said once for
    // the floor and its file, not again at each refresh that finds the same floor.
    const QString asked = QString::number(FloorNo(), 'f', 0) + u'|' + file;
    // For floor 5 and file "a.svg" the text is "5|a.svg". A refresh that finds the same text stays
    // silent, while another floor or a corrected file name differs and may warn again.
    const bool again = asked == FPlanAsked;
    FPlanAsked = asked;
    const QString problem = PlanFileProblem(FFolder, file, true);
    if (!problem.isEmpty()) {
        if (!again)
            ShowWarning(problem);
    } else if (!file.trimmed().isEmpty()) {
        QApplication::setOverrideCursor(Qt::WaitCursor);
        // The plan is loaded before the rooms are read, because TabCanSourceDataChange looks for
        // the room's element in the document of fpMain and would otherwise search the plan of the
        // previous floor.
        fpMain->Load(PlanFilePath(FFolder, file), FFolder);
        QApplication::restoreOverrideCursor();
    }
    // The rooms are always those of the floor shown, whatever the division filter.
    InitRefreshCan();
    // Comes after both the plan and the rooms, since it draws the current room list onto the
    // current document.
    ColourRooms();
}

// Runs once for each new current room. The element on the plan is selected only if the box is
// ticked and the room is bound. Places and notes are reloaded in any case, equipment only when it
// is shown by room.
void THiesForm::TabCanSourceDataChange()
{
    const double roomId = FCan->Active() && !FCan->IsEmpty()
                              ? FCan->FieldByName(QStringLiteral("CAB_FLEX_ID")).AsFloat()
                              : 0;
    if (SelectRoomsCB->isChecked() && roomId != 0) {
        const QString id = fpMain->Document().IdOfFlexId(roomId);
        if (!id.isEmpty())
            fpMain->SelectPlanObject(id);
    }
    InitRefreshCac();
    InitRefreshNotes();
    if (StvKindRG->checkedId() == 1)
        InitRefreshStv();
}

// Paints the whole room list onto the plan for the chosen date. Icons are removed and set anew at
// every call, so repeated calls do not pile them up. A colour of 0 means none is set and leaves
// the fill untouched. An empty document ends the method at once, as there is nothing to draw on.
void THiesForm::ColourRooms()
{
    TPlanDocument& doc = fpMain->Document();
    if (doc.IsEmpty())
        return;
    doc.SetText(QStringLiteral("DateText"), DateE->date().toString(QStringLiteral("dd.MM.yyyy")));
    doc.ClearFlexIcons();
    if (FCan->Active()) {
        // The loop moves the current row of the visible list itself. The row is therefore noted,
        // the signals are muted and the row is restored; without this, each step would reload
        // places and notes and the user would lose the selected room. Row numbers start at 1, so
        // with 0 there is nothing to restore.
        const int keep = FCan->RecNo();
        FReloading = true;
        for (FCan->First(); !FCan->Eof(); FCan->Next()) {
            const QString id =
                doc.IdOfFlexId(FCan->FieldByName(QStringLiteral("CAB_FLEX_ID")).AsFloat());
            // A room that is not bound to an element of this plan has neither fill nor icons.
            if (id.isEmpty())
                continue;
            const double colour = FCan->FieldByName(QStringLiteral("CAB_COLOR")).AsFloat();
            if (colour != 0)
                doc.SetFill(id, ColorRefToQColor(TColorRef(colour)));
            if (ShowIconsCB->isChecked())
                PlaceVisitIcons(id, FCan->FieldByName(QStringLiteral("CAB_NO")).AsFloat());
        }
        if (keep > 0)
            FCan->SetRecNo(keep);
        FReloading = false;
    }
    fpMain->Redraw();
}

// Runs its own query for each bound room, so the cost of colouring grows with the number of rooms.
// A failure is shown for this room, and ColourRooms goes on with the next one.
void THiesForm::PlaceVisitIcons(const QString& roomId, double cabNo)
{
    if (!DateE->date().isValid())
        return;
    TQuery q(FCat->Database());
    PrepareVisitIconsQuery(q, DateE->date(), BookingCB->isChecked(), StayCB->isChecked(), cabNo);
    try {
        int k = 0;
        // The counter shifts each further icon of the room by one, so that they do not cover each
        // other fully: with VTY_FLEX_DX of 10 in each row, three visits are placed at 10, 11 and
        // 12.
        for (q.Open(); !q.Eof(); q.Next(), ++k) {
            const QString icon =
                VisitIconName(q.FieldByName(QStringLiteral("VTY_FLEX_ICON")).AsString(),
                              q.FieldByName(QStringLiteral("PER_SEX")).AsString());
            fpMain->Document().AddFlexIcon(
                roomId, icon, q.FieldByName(QStringLiteral("VIS_NO")).AsFloat(),
                q.FieldByName(QStringLiteral("VTY_FLEX_DX")).AsInteger() + k,
                q.FieldByName(QStringLiteral("VTY_FLEX_DY")).AsInteger(),
                q.FieldByName(QStringLiteral("VTY_FLEX_LAYER")).AsString());
        }
    } catch (const std::exception& e) {
        ShowError(QString::fromUtf8(e.what()));
    }
}

// Handles a click on the main plan: shows the element's id, makes the bound room current and shows
// its picture. An element without a number ends it after the id.
void THiesForm::fpMainMouseDown(const QString& id)
{
    ObjectE->setText(id);
    const double flexId = FlexIdOfElement(id);
    if (flexId == 0 || !FCan->Active())
        return;
    // The room of the current floor bound to the element.
    FCan->Locate(QStringLiteral("CAB_FLEX_ID"), flexId);
    // The file is asked from the database by element and floor, not taken from the current row,
    // because Locate may have found no room and the current row would then be another one. The
    // floor is part of the condition since element numbers are matched within one floor here.
    const QString file =
        SelectStr(QStringLiteral("select CAB_JPEG_FILE from CABINETS where (CAB_FLEX_ID = :Id) "
                                 "and (CAB_CAB_NO = :Floor)"),
                  {{"Id", flexId}, {"Floor", FloorNo()}});
    if (file.isEmpty()) {
        CabImage->clear();
        return;
    }
    // A file that cannot be shown is said, and the view keeps what it showed (a damaged plan
    // blanked it, a refused name was passed over without a word).
    const QString problem = PlanFileProblem(FFolder, file);
    if (!problem.isEmpty()) {
        ShowWarning(problem);
        return;
    }
    ShowPlanFile(CabImage, CabImagePlan, *FPlayer, QString(), PlanFilePath(FFolder, file));
}

// Serves the double click, the Return key and the menu alike. The plan is coloured again only if
// the card stored something, as the colour or the visits' room may then look different.
void THiesForm::fpMainDblClick()
{
    const double flexId = FlexIdOfElement(fpMain->SelectedId());
    if (flexId == 0)
        return;
    const double key =
        SelectFloat(QStringLiteral("select CAB_NO from CABINETS where (CAB_FLEX_ID = :Id) "
                                   "and (CAB_CAB_NO = :Floor)"),
                    {{"Id", flexId}, {"Floor", FloorNo()}});
    if (key != 0 && UpdateRoom(key, FCan.get()))
        ColourRooms();
}

void THiesForm::fpSmallMouseDown(const QString& id)
{
    const double flexId = FlexIdOfElement(id);
    if (flexId == 0)
        return;
    // Floors are recognised here by the parent number -1, so a room bound to the same element
    // number is not taken for a floor.
    const double floor = SelectFloat(
        QStringLiteral(
            "select CAB_NO from CABINETS where (CAB_FLEX_ID = :Id) and (CAB_CAB_NO = -1)"),
        {{"Id", flexId}});
    if (floor == 0)
        return;
    // The box is unticked while the floor changes, so that the chain does not select elements on
    // its own, and is then put back as the user had it. This causes no redraw, because the form
    // has no handler on this box.
    const bool select = SelectRoomsCB->isChecked();
    SelectRoomsCB->setChecked(false);
    FCat->Locate(QStringLiteral("CAB_NO"), floor);
    SelectRoomsCB->setChecked(select);
    // The floor change drops the selections; the clicked floor stays framed.
    fpSmall->SelectPlanObject(id);
}

// Needs three things: the write right, a list that had the focus (FLinkLevel is negative until
// then) and an element selected on the plan used last. The right is tested here as well as in
// ApplyRights, as it may have changed since the buttons were enabled.
void THiesForm::LinkBtnClick()
{
    if (!PremisesWritable() || FLinkLevel < 0)
        return;
    // The element selected on the current plan (the one clicked last).
    TPremisesPlan* plan = property("smallLast").toBool() ? fpSmall : fpMain;
    const QString element = plan->SelectedId();
    const double flexId = FlexIdOfElement(element);
    TQuery& list = ListOf(FLinkLevel);
    const double key = CurrentRowKey(list, QStringLiteral("CAB_NO"));
    if (flexId == 0 || key == 0)
        return;
    // The keys are doubles and are cast to whole numbers for the text. QString::number on the
    // double 1234567 would give "1.23457e+06", which the user could not recognise.
    const QString question =
        U("Связать графический объект <") + plan->Document().NameOf(element) + U("/ID=") +
        QString::number(qint64(flexId)) + U("> с помещением <") +
        list.FieldByName(QStringLiteral("CAB_NAME")).AsString() + U("/ID=") +
        QString::number(qint64(key)) + U(">?");
    if (!AskYesNo(question))
        return;
    // A failed update ends here, so the list is not reloaded as though the binding had been
    // stored.
    if (!ExecSqlText(QStringLiteral("update CABINETS set CAB_FLEX_ID = :Id where CAB_NO = :No"),
                     {{QStringLiteral("Id"), flexId}, {QStringLiteral("No"), key}}))
        return;
    // The list has to be read again, because clicks on the plan find the room through the
    // CAB_FLEX_ID held in it.
    RefreshLevelAt(FLinkLevel, key);
}

// Works for rooms and places only; with the floors list as the last focused one it does nothing.
// Unbinding stores 0, the value which the plan code takes as "no element".
void THiesForm::UnLinkBtnClick()
{
    if (!PremisesWritable() || (FLinkLevel != RoomLevel && FLinkLevel != PlaceLevel))
        return;
    TQuery& list = ListOf(FLinkLevel);
    const double key = CurrentRowKey(list, QStringLiteral("CAB_NO"));
    if (key == 0)
        return;
    if (!AskYesNo(U("Удалить связь помещения <") +
                  list.FieldByName(QStringLiteral("CAB_NAME")).AsString() + U("/ID=") +
                  QString::number(qint64(key)) + U(" с графическим объектом?")))
        return;
    ExecSqlText(QStringLiteral("update CABINETS set CAB_FLEX_ID = 0 where CAB_NO = :No"),
                {{QStringLiteral("No"), key}});
}

// --- rows -----------------------------------------------------------------------------------

void THiesForm::RefreshLevel(int level)
{
    if (level == FloorLevel)
        InitRefreshCat();
    else if (level == RoomLevel)
        InitRefreshCan();
    else
        InitRefreshCac();
}

// The refresh alone would return to the row that was current before, so the wanted key is looked
// up afterwards. Rooms are coloured again because a new or newly bound room appears on the plan
// only through the reloaded list.
void THiesForm::RefreshLevelAt(int level, double key)
{
    RefreshLevel(level);
    ListOf(level).Locate(QStringLiteral("CAB_NO"), key);
    if (level == RoomLevel)
        ColourRooms();
}

void THiesForm::InsertRow(int level)
{
    // The card takes level, floor and room from this shared context, so it must be filled before
    // InsertRoom. The test below refuses a room without a current floor and a place without a
    // current room, since the new row would have no parent.
    RoomCardContext() = {level, FloorNo(), RoomNo()};
    if (level != FloorLevel && (level == RoomLevel ? FloorNo() : RoomNo()) == 0)
        return;
    double key = 0;
    if (!InsertRoom(nullptr, &key))
        return;
    RefreshLevelAt(level, key);
}

// The floors are read again after a stored change because their list carries the colour of the
// joined division and is ordered by code. For a room the plan is repainted instead.
void THiesForm::UpdateRow(int level)
{
    const double key = CurrentRowKey(ListOf(level), QStringLiteral("CAB_NO"));
    if (key == 0)
        return;
    RoomCardContext() = {level, FloorNo(), RoomNo()};
    if (!UpdateRoom(key, &ListOf(level)))
        return;
    if (level == FloorLevel)
        InitRefreshCat();
    else if (level == RoomLevel)
        ColourRooms();
}

void THiesForm::DeleteRow(int level)
{
    const double key = CurrentRowKey(ListOf(level), QStringLiteral("CAB_NO"));
    if (key == 0)
        return;
    // Indexed by level, in the order floor, room, place.
    const char* const questions[] = {"Вы хотите удалить выделенный этаж / зону?",
                                     "Вы хотите удалить выделенное помещение / кабинет?",
                                     "Вы хотите удалить выделенную комнату?"};
    try {
        // The references are checked before the question, so the user is not asked to confirm a
        // deletion that will be refused. DeleteRoom can still refuse and gives its reason in why;
        // its result must be tested, because such a refusal is no exception.
        const QString refusal = RoomReferenceMessage(FCat->Database(), key);
        if (!refusal.isEmpty()) {
            ShowWarning(refusal);
            return;
        }
        if (!AskYesNo(U(questions[level])))
            return;
        QString why;
        if (!DeleteRoom(FCat->Database(), key, &why)) {
            ShowWarning(why);
            return;
        }
    } catch (const std::exception& e) {
        ShowError(QString::fromUtf8(e.what()));
        return;
    }
    // The deleted key cannot be found again, so the position is kept instead. After deleting row 5
    // of 5 the list has 4 rows and the smaller number, 4, becomes current; after deleting row 2
    // the next row moves up into its place. An empty list is left alone.
    const int row = ListOf(level).RecNo();
    RefreshLevel(level);
    TQuery& list = ListOf(level);
    if (list.Active() && !list.IsEmpty())
        list.SetRecNo(std::min(row, list.RecordCount()));
    if (level == RoomLevel)
        ColourRooms();
}

void THiesForm::CopyCanItemClick()
{
    // Only the key is remembered, not the room's data, so a paste takes the room as it is stored
    // at that moment. With no current room the key is 0, and pasting does nothing.
    FCopiedNo = RoomNo();
}

void THiesForm::PasteCanItemClick()
{
    // Needs a copied room and a floor to put it on. The floor is the current one at the time of
    // pasting, so a room can be copied to another floor.
    if (FCopiedNo == 0 || FloorNo() == 0)
        return;
    double key = 0;
    try {
        // A missing right is caught separately and shown as a warning; other failures are shown as
        // errors. In both cases the lists are left as they were.
        key = PasteRoom(FCat->Database(), FCopiedNo, FloorNo());
    } catch (const EPremisesReadOnly& e) {
        ShowWarning(QString::fromUtf8(e.what()));
        return;
    } catch (const std::exception& e) {
        // Rolled back; the user learns why nothing was pasted (the copied room deleted
        // meanwhile on another workstation, a database error).
        ShowError(QString::fromUtf8(e.what()));
        return;
    }
    InitRefreshCan();
    FCan->Locate(QStringLiteral("CAB_NO"), key);
    ColourRooms();
}

// Reads the keys through the grid's model instead of moving the current row of FCan, which would
// start the chain of places and notes for every selected room. Without the key field the result is
// empty, and the callers treat that as no selection.
QList<double> THiesForm::SelectedRooms() const
{
    QList<double> keys;
    const int col = FCan->FindFieldIndex(QStringLiteral("CAB_NO"));
    if (col < 0)
        return keys;
    for (int row : SelectedRowsInOrder(CanGrid))
        keys << CanGrid->model()->index(row, col).data().toDouble();
    return keys;
}

void THiesForm::AddToDivBtnClick()
{
    const QList<double> rooms = SelectedRooms();
    if (rooms.isEmpty()) {
        ShowMessage(U("Не выделено ни одного помещения для прикрепления к подразделению. Чтобы "
                      "выделить помещения, используйте клавиши <Ctrl> + щелчок мыши или <Shift> + "
                      "стрелки клавиатуры."));
        return;
    }
    const QString div = NavigatorState().CurDivName;
    if (!AskYesNo(U("Прикрепить выделенные помещения к подразделению <") + div +
                  QStringLiteral(">?")))
        return;
    try {
        // The rooms are attached one by one. A false result means that the room was attached
        // already: the user is told its name and the loop goes on. An exception ends the loop and
        // skips the closing message.
        for (double room : rooms)
            if (!AttachRoomToDivision(FCat->Database(), NavigatorState().CurDivNo, room))
                ShowMessage(
                    U("Помещение ") +
                    SelectStr(QStringLiteral("select CAB_NAME from CABINETS where CAB_NO = :N"),
                              {{"N", room}}) +
                    U(" уже прикреплено к подразделению  ") + div);
    } catch (const std::exception& e) {
        ShowError(QString::fromUtf8(e.what()));
        return;
    }
    ShowMessage(U("Выделенные помещения были прикреплены к подразделению <") + div +
                QStringLiteral(">"));
}

void THiesForm::RemFromDivBtnClick()
{
    const QList<double> rooms = SelectedRooms();
    if (rooms.isEmpty()) {
        ShowMessage(U("Не выделено ни одного помещения для открепления от подразделения. Чтобы "
                      "выделить помещения, используйте клавиши <Ctrl> + щелчок мыши или <Shift> + "
                      "стрелки клавиатуры."));
        return;
    }
    if (!AskYesNo(U("Открепить выделенные помещения от подразделения <") +
                  NavigatorState().CurDivName + QStringLiteral(">?")))
        return;
    try {
        for (double room : rooms)
            DetachRoomFromDivision(FCat->Database(), NavigatorState().CurDivNo, room);
    } catch (const std::exception& e) {
        ShowError(QString::fromUtf8(e.what()));
        return;
    }
    InitRefreshCan();
}

void THiesForm::AddDivBtnClick()
{
    try {
        // Throws when the right is missing, and the handler below shows the reason. Unlike the
        // rooms, which go through AttachRoomToDivision, a floor carries its division in its own
        // CAB_DIV_NO, so the list is reloaded to show the new colour.
        RequirePremisesWrite();
        if (AttachToDivision(CatGrid, *FCat, QStringLiteral("CABINETS"), QStringLiteral("CAB_NO"),
                             QStringLiteral("CAB_DIV_NO")))
            InitRefreshCat();
    } catch (const std::exception& e) {
        ShowError(QString::fromUtf8(e.what()));
    }
}

void THiesForm::RemDivBtnClick()
{
    try {
        RequirePremisesWrite();
        if (DetachFromDivision(CatGrid, *FCat, QStringLiteral("CABINETS"), QStringLiteral("CAB_NO"),
                               QStringLiteral("CAB_DIV_NO")))
            InitRefreshCat();
    } catch (const std::exception& e) {
        ShowError(QString::fromUtf8(e.what()));
    }
}

// --- imports --------------------------------------------------------------------------------

void THiesForm::ImpNomBtnClick()
{
    try {
        // The three boxes are passed as parallel lists, and the new rooms go to the current floor.
        // The callback is asked about a name that exists already; its default button is No, so a
        // hasty Enter does not create a duplicate.
        const TImportReport r = ImportRooms(
            FCat->Database(), MemoLines(ImpNameM), MemoLines(ImpNumM), MemoLines(ImpLitM),
            FloorNo(), [](const QString& name) {
                return AskYesNoCancel(U("Номер с наименованием ") + name +
                                          U(" уже существует. Хотите все равно его добавить как "
                                            "новую запись в базу данных?"),
                                      QMessageBox::No);
            });
        ShowMessage(ImportReportText(r));
    } catch (const std::exception& e) {
        ShowError(QString::fromUtf8(e.what()));
    }
    // Stands after the handler, so the list and the plan are brought up to date after a failed
    // import as well.
    InitRefreshCan();
    ColourRooms();
}

void THiesForm::ImpStfBtnClick()
{
    try {
        // The target depends on two current rows: the equipment group in the groups list and the
        // room. The group counts here even when grouping is unticked for display.
        const TImportReport r =
            ImportEquipment(FCat->Database(), MemoLines(ImpStfNameM), MemoLines(ImpStfCountM),
                            CurrentRowKey(*FSli, QStringLiteral("SLI_NO")), RoomNo());
        ShowMessage(ImportReportText(r));
    } catch (const std::exception& e) {
        ShowError(QString::fromUtf8(e.what()));
    }
    InitRefreshStv();
}

void THiesForm::ImpNoteBtnClick()
{
    try {
        // The notes are added to the current room, the same one whose notes the refresh below
        // shows.
        const TImportReport r = ImportNotes(FCat->Database(), MemoLines(ImpNoteM), RoomNo());
        ShowMessage(ImportReportText(r));
    } catch (const std::exception& e) {
        ShowError(QString::fromUtf8(e.what()));
    }
    InitRefreshNotes();
}

// Must run before the shell is asked for this window slot. The factory hands over a bare pointer:
// the owner is its parent, and the form also deletes itself when closed.
void RegisterPremisesWindows()
{
    RegisterWindowFactory(HiesFormSlot, [](QWidget* owner) { return new THiesForm(owner); });
}
