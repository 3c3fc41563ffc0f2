/*
 * Edits one row of CABINETS in a tabbed card and lists beside it what belongs to that room: stays,
 * events, notes, materials and pictures. InsertRoom and UpdateRoom both go through RunRoomCard,
 * which opens the row, puts it into append or edit state, shows THieCabForm over it and posts it
 * after OK. The form's fields are bound to that one row query, while the lists have queries of
 * their own, filtered by RoomNo and rebuilt by the InitRefresh methods. Tag tells the form which
 * case it is in, 1 for a new room and 2 for a stored one. For a new room the shared
 * RoomCardContext must be filled before the card opens.
 */
#include "scheduling/premises/HieCab.h"

#include "scheduling/VisData.h"
#include "scheduling/VisEditors.h"
#include "scheduling/premises/PlanLayer.h"
#include "scheduling/premises/PremisesData.h"
#include "scheduling/premises/PremisesGrid.h"
#include "scheduling/premises/PremisesMedia.h"

#include "core/db/Database.h"
#include "core/db/Query.h"
#include "core/db/SharedQueries.h"
#include "core/lib/BaseLib.h"
#include "core/lib/BaseLibEdit.h"
#include "core/lib/Localization.h"
#include "core/lib/UdiData.h"
#include "core/shell/ModuleNames.h"
#include "core/shell/RecordOpeners.h"
#include "core/shell/UserRights.h"
#include "core/ui/BaseLibWindows.h"
#include "core/ui/Dialogs.h"
#include "core/ui/FieldBinder.h"
#include "core/ui/GridCommands.h"
#include "core/ui/ModalRunner.h"
#include "core/ui/NamedWidgets.h"
#include "core/ui/RequiredFields.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QDateEdit>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QScreen>
#include <QScrollArea>
#include <QStyledItemDelegate>
#include <QTabWidget>
#include <QTableView>
#include <QVBoxLayout>

#include <exception>

namespace {

// Cyrillic captions are narrow literals in UTF-8, so they need this conversion; QLatin1String
// would garble them and is kept for ASCII names.
QString U(const char* text)
{
    return QString::fromUtf8(text);
}

// The kinds of the "Тип" group, in the order of its items.
const QList<QPair<const char*, int>> RoomTypes = {
    {"Этаж", 6}, {"Помещение", 4}, {"Номер", 3}, {"Кабинет", 1}, {"Палата", 2}};

// One row of edition-dependent captions. The texts are UTF-8 literals and go through U() before
// they reach a widget.
struct TCardCaptions
{
    // Compared with ProfileCode as whole strings and with case. A code should stand in one row
    // only: ApplyEditionCaptions does not stop at the first match, so a later row would win.
    QStringList Profiles;
    const char* StaysPage;
    const char* StaysCaption;
    const char* RoomsNum;
};
// A profile found in no row keeps the defaults written in ApplyEditionCaptions.
const TCardCaptions CardCaptions[] = {
    {{"KARVHOME"}, "Проживание", "Информация о проживании", "Кол-во комнат:"},
    {{"KARVSALE", "KARVWARE", "KARVSTAFF", "KARVFOOD", "KARVDENT"},
     "Использование",
     "Использование помещения",
     "Кол-во мест:"},
    {{"KARVELIN"}, "Использование", "Использование помещения", "Кол-во коек:"},
};

// The list is only a set of suggestions: the box is editable, so other text can be typed too. The
// empty first item of the callers' lists lets a value be taken back.
QComboBox* Combo(QWidget* parent, const char* name, const QStringList& items)
{
    auto* c = new QComboBox(parent);
    c->setObjectName(QLatin1String(name));
    c->setEditable(true);
    c->addItems(items);
    return c;
}

// The done mark of both visit lists: a visit with VIS_ORD 2 is closed.
const QString DoneMark =
    QStringLiteral("case when VIS_ORD = 2 then '\u2714' else null end VIS_DONE");

// Times of the events list as "HH:MM" (the grid hands over the value as it shows it).
class TTimeDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    // Tries the text as date with time first, then as a bare date, which counts as midnight. So a
    // text ending in 14:30 shows "14:30" and a bare date shows "00:00". Text in neither format,
    // and empty text, shows as a blank cell.
    QString displayText(const QVariant& value, const QLocale&) const override
    {
        const QString text = value.toString();
        QDateTime time = QDateTime::fromString(text, QStringLiteral("dd.MM.yyyy HH:mm"));
        if (!time.isValid())
            time = QDateTime(QDate::fromString(text, QStringLiteral("dd.MM.yyyy")), QTime(0, 0));
        return text.isEmpty() || !time.isValid() ? QString()
                                                 : time.toString(QStringLiteral("HH:mm"));
    }
};

} // namespace

// One instance for the whole program, made at the first call. showEvent reads Level, FloorNo and
// RoomNo from it when the card of a new room appears, so the caller sets them before InsertRoom;
// they stay as they are until someone overwrites them.
TRoomCardContext& RoomCardContext()
{
    static TRoomCardContext context;
    return context;
}

namespace {

// The card on one row. The row is stored in a transaction of its own when the card closes with
// 1, so the stays and events the card of an existing room writes meanwhile (each committed by its
// own dialog) stay written whatever the card's result; a row another user changed meanwhile is
// refused by the post. A new room's card writes none: its row is not stored until its OK.
bool RunRoomCard(int mode, double key, TQuery* list)
{
    // Returns true only when the row has been stored. Mode 1 appends a row under a key taken
    // beforehand, mode 2 edits the row that has the key. Errors are shown here, so the callers
    // need not report them again.
    TDatabase* db = &RequireMainDatabase();
    TQuery udi(db);
    udi.SetSql(QStringLiteral("select * from CABINETS where CAB_NO = :UdiNo"));
    try {
        udi.SetParam(QStringLiteral("UdiNo"), key);
        udi.Open();
        if (mode == 1) {
            // The select by a fresh key is expected to find nothing; it is opened to give the
            // append its fields. The key is set at once because RoomNo and the lists of the card
            // read CAB_NO from this row.
            udi.Append();
            udi.FieldByName(QStringLiteral("CAB_NO")).SetValue(key);
        } else {
            // Without this check an edit would start on an empty result. The exception is caught
            // just below and shown as a message, and no card opens.
            if (udi.Eof())
                throw std::runtime_error(
                    "Запись не найдена: возможно, она удалена другим пользователем");
            // The row has to be in edit state before the card is built, since the card's handlers
            // write straight into its fields.
            udi.Edit();
        }
    } catch (const std::exception& e) {
        ShowError(QString::fromUtf8(e.what()));
        return false;
    }
    // The card keeps a reference to udi, not a copy. udi is declared first and so outlives the
    // card.
    THieCabForm card(udi);
    // Set before the card is shown: showEvent chooses by Tag between presets for a new room and
    // loading the lists of a stored one.
    card.Tag = mode;
    if (ShowModal(&card) != 1) {
        udi.Cancel();
        return false;
    }
    try {
        // The right is checked again at the moment of storing, apart from the disabled OK button
        // and Validate. It stands inside the try, so a refusal by exception ends like a failed
        // post: the row is cancelled and the message shown.
        RequirePremisesWrite();
        TTransactionScope tx(db);
        udi.Post();
        tx.Commit();
    } catch (const std::exception& e) {
        // The failed row is dropped from the query. The card has already closed by now, so the
        // caller gets false and the list is left as it was.
        udi.Cancel();
        ShowError(QString::fromUtf8(e.what()));
        return false;
    }
    // The list is optional, and one that was not open stays closed. Otherwise it is read again and
    // placed on the stored room, which for a new room is a row it did not have before.
    if (list && list->Active())
        ReopenAndLocateKey(list, QStringLiteral("CAB_NO"), key);
    return true;
}

} // namespace

bool InsertRoom(TQuery* list, double* newKey)
{
    // The key is drawn before the card opens, because the card shows it as ID and uses it as the
    // first code. A cancelled card leaves its number unused, so room numbers can have gaps.
    const double key =
        double(RequireMainDatabase().NextSequenceValue(QStringLiteral("CAB_NO_SEQ")));
    const bool stored = RunRoomCard(1, key, list);
    // newKey is written only on success; after a cancel or an error the caller's variable keeps
    // its old value.
    if (stored && newKey)
        *newKey = key;
    return stored;
}

// The result is true only if the row was posted, not merely because the card was opened. A key
// without a row ends in the "not found" message of RunRoomCard.
bool UpdateRoom(double cabNo, TQuery* list)
{
    return RunRoomCard(2, cabNo, list);
}

// Expects udi open and already in append or edit state. Builds the queries, then the five pages
// with their grids and signals, then binds the edits to the row, and sets the captions last. No
// list is read here: that waits for showEvent, when Tag is known.
THieCabForm::THieCabForm(TQuery& udi, QWidget* parent) : TEditorForm(parent), FUdi(udi)
{
    setObjectName(QStringLiteral("HieCabForm"));
    setWindowTitle(U("Помещение"));
    TDatabase* db = udi.Database();
    // Made before the pages, since the grids below are given plain pointers to these queries. The
    // form keeps the ownership.
    for (auto* q : {&FVis, &FVio, &FNot, &FSli, &FPar})
        *q = std::make_unique<TQuery>(db);

    CabPC = new QTabWidget(this);
    CabPC->setObjectName(QStringLiteral("CabPC"));

    // --- "Общие сведения"
    auto* general = new QWidget;
    auto* g = new QGridLayout(general);
    int row = 0;
    // Puts a caption in column col and its field in the next one of a four-column grid. With col 2
    // the pair takes columns 2 and 3; with col 0 and span 3 the field fills columns 1 to 3. The
    // row does not advance here: each caller raises it once its line is full.
    auto add = [&](const QString& caption, QWidget* w, int col = 0, int span = 1) {
        auto* label = new QLabel(caption, general);
        label->setBuddy(w);
        g->addWidget(label, row, col);
        g->addWidget(w, row, col + 1, 1, span);
    };
    CodeE = NamedLineEdit(general, "CodeE");
    NameE = NamedLineEdit(general, "NameE");
    PrcSprE = NamedLineEdit(general, "PrcSprE");
    IdE = NamedLineEdit(general, "IdE");
    IdE->setReadOnly(true);
    add(U("Код:"), CodeE);
    add(U("ID:"), IdE, 2);
    ++row;
    add(U("Наименование:"), NameE, 0, 3);
    ++row;
    // The same two fields that CheckRequired tests; its message speaks of the underlined ones. A
    // new required field has to be added in both places.
    UnderlineCaptions({CodeE, NameE});
    add(U("Инф. строка:"), PrcSprE, 0, 3);
    ++row;
    GoalCB = Combo(general, "GoalCB",
                   {"", "Для пожилых граждан", "Инвалидное", "Специальное (льготное)"});
    RoomsKindCB =
        Combo(general, "RoomsKindCB",
              {"", "гостиная, столовая, спальня", "столовая, спальня", "спальня со столовой"});
    CategoryCB = Combo(general, "CategoryCB", {"", "Сюит", "Апартамент", "Люкс", "Студия"});
    PlanTypeE = NamedLineEdit(general, "PlanTypeE");
    add(U("Назначение:"), GoalCB);
    add(U("Тип помещений:"), RoomsKindCB, 2);
    ++row;
    add(U("Категория:"), CategoryCB);
    add(U("Планировка:"), PlanTypeE, 2);
    ++row;
    SquareE = NamedLineEdit(general, "SquareE");
    add(U("Площадь:"), SquareE);
    // Placed by hand rather than through add(), because ApplyEditionCaptions needs the label later
    // to change its text.
    RoomsNumL = new QLabel(U("К-во комнат:"), general);
    RoomsNumE = NamedLineEdit(general, "RoomsNumE");
    g->addWidget(RoomsNumL, row, 2);
    g->addWidget(RoomsNumE, row, 3);
    ++row;
    ClassCB = Combo(general, "ClassCB", {"", "1", "2", "3", "4"});
    add(U("Класс:"), ClassCB);
    ++row;
    DecorE = NamedLineEdit(general, "DecorE");
    AddsE = NamedLineEdit(general, "AddsE");
    NotesE = NamedLineEdit(general, "NotesE");
    add(U("Отделка:"), DecorE, 0, 3);
    ++row;
    add(U("Преимущества:"), AddsE, 0, 3);
    ++row;
    add(U("Примечания:"), NotesE, 0, 3);
    ++row;
    auto* typeBox = new QGroupBox(U("Тип"), general);
    typeBox->setObjectName(QStringLiteral("TypeRG"));
    auto* typeLayout = new QHBoxLayout(typeBox);
    TypeRG = new QButtonGroup(this);
    for (const auto& [caption, value] : RoomTypes) {
        auto* rb = new QRadioButton(U(caption), typeBox);
        // The button's id is the CAB_TYPE value itself, so the click handler stores the id and
        // showEvent finds the button by the stored type without a table of its own.
        TypeRG->addButton(rb, value);
        typeLayout->addWidget(rb);
    }
    // idClicked answers a click of the user and not setChecked, so marking the stored type in
    // showEvent neither writes the field nor marks the card as changed.
    connect(TypeRG, &QButtonGroup::idClicked, this, [this](int value) {
        FUdi.FieldByName(QStringLiteral("CAB_TYPE")).SetValue(value);
        SetChanged(true);
    });
    g->addWidget(typeBox, row++, 0, 1, 4);
    ColorPanel = new QLabel(general);
    ColorPanel->setObjectName(QStringLiteral("ColorPanel"));
    // PaintColour sets the Window colour of the label's palette, and a label paints that
    // background only with this switched on.
    ColorPanel->setAutoFillBackground(true);
    ColorPanel->setMinimumSize(60, 20);
    SetColorBtn = NamedButton(general, "SetColorBtn", QStringLiteral("..."), U("Цвет"));
    connect(SetColorBtn, &QPushButton::clicked, this, &THieCabForm::SetColorBtnClick);
    g->addWidget(new QLabel(U("Цвет: "), general), row, 0);
    g->addWidget(ColorPanel, row, 1);
    g->addWidget(SetColorBtn, row++, 2);
    auto* bind = new QGroupBox(U("Привязка "), general);
    auto* b = new QGridLayout(bind);
    FlexFileE = NamedLineEdit(bind, "FlexFileE");
    OpenFlexBtn = NamedButton(bind, "OpenFlexBtn", QStringLiteral("..."));
    connect(OpenFlexBtn, &QPushButton::clicked, this, &THieCabForm::OpenFlexBtnClick);
    FlexLayerE = NamedLineEdit(bind, "FlexLayerE");
    FlexSchemeE = NamedLineEdit(bind, "FlexSchemeE");
    FlexIdE = NamedLineEdit(bind, "FlexIdE");
    // The id of the plan's element is a whole number: only digits are typed.
    FlexIdE->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("\\d{0,12}")), FlexIdE));
    ParentE = NamedLineEdit(bind, "ParentE");
    LevelE = NamedLineEdit(bind, "LevelE");
    b->addWidget(new QLabel(U("Файл FXD:"), bind), 0, 0);
    b->addWidget(FlexFileE, 0, 1);
    b->addWidget(OpenFlexBtn, 0, 2);
    const QList<QPair<const char*, QLineEdit*>> bindRows = {{"Flex Layer:", FlexLayerE},
                                                            {"Flex Scheme:", FlexSchemeE},
                                                            {"Flex ID:", FlexIdE},
                                                            {"ID родителя:", ParentE},
                                                            {"Уровень:", LevelE}};
    // Row 0 of the box belongs to the file name and its button, so these five lines start at row
    // 1.
    for (int i = 0; i < bindRows.size(); ++i) {
        b->addWidget(new QLabel(U(bindRows[i].first), bind), i + 1, 0);
        b->addWidget(bindRows[i].second, i + 1, 1);
    }
    g->addWidget(bind, row++, 0, 1, 4);
    NotGrid = MakePremisesGrid(general, QStringLiteral("NotGrid"), FNot.get(),
                               {{"NOTE_DATE", U("Дата")}, {"NOTE_NOTE", U("Содержание")}});
    NotGrid->setMinimumHeight(80);
    g->addWidget(NotGrid, row++, 0, 1, 4);
    auto* scroll = new QScrollArea;
    scroll->setWidget(general);
    scroll->setWidgetResizable(true);
    CabPC->addTab(scroll, U("Общие сведения"));

    // --- stays
    auto* stays = new QWidget;
    auto* sv = new QVBoxLayout(stays);
    auto* sbar = new QHBoxLayout;
    // Off at first, so the card opens with the room's stays of every period; the date beside it
    // matters only once the box is ticked.
    VisPeriodCB = new QCheckBox(U("За период с:"), stays);
    VisPeriodCB->setObjectName(QStringLiteral("VisPeriodCB"));
    DateSE = new QDateEdit(QDate::currentDate().addDays(-90), stays);
    DateSE->setObjectName(QStringLiteral("DateSE"));
    DateSE->setCalendarPopup(true);
    DateSE->setDisplayFormat(QStringLiteral("dd.MM.yyyy"));
    ColorCB = new QCheckBox(U("Цвет"), stays);
    ColorCB->setObjectName(QStringLiteral("ColorCB"));
    ColorCB->setChecked(true);
    VisInsBtn =
        NamedButton(stays, "VisInsBtn", U("&Добавить"), U("Добавить новую запись о заселении"));
    VisUpdBtn = NamedButton(stays, "VisUpdBtn", U("&Изменить"), U("Измененить запись о заселении"));
    VisDelBtn = NamedButton(stays, "VisDelBtn", U("&Удалить"), U("Удалить запись о заселении"));
    for (QWidget* w : {static_cast<QWidget*>(VisPeriodCB), static_cast<QWidget*>(DateSE),
                       static_cast<QWidget*>(ColorCB), static_cast<QWidget*>(VisInsBtn)})
        sbar->addWidget(w);
    // The entry kinds of the accommodation dialog; a check-out is entered from the stay itself.
    const QList<QPair<const char*, const char*>> kinds = {
        {"Pre", "Заявка"}, {"Bro", "Бронь"},  {"Pro", "Заселение"},
        {"Don", "Выезд"},  {"Rem", "Ремонт"}, {"Ned", "Недоступно"}};
    // One button for each way a stay can begin. The code of the kind goes to InsertStay as the
    // origin: "Pro" makes the button InsProBtn, and its click presets DefOrigin with "Pro".
    for (const auto& [origin, caption] : kinds) {
        auto* kb = NamedButton(stays, QByteArray("Ins").append(origin).append("Btn").constData(),
                               U(caption));
        kb->setObjectName(QStringLiteral("Ins%1Btn").arg(QLatin1String(origin)));
        kb->setEnabled(QLatin1String(origin) != QLatin1String("Don"));
        // The lambda holds its own string, since the loop variables are gone by the time the
        // button is clicked.
        const QString o = QLatin1String(origin);
        connect(kb, &QPushButton::clicked, this, [this, o] { InsertStay(o); });
        sbar->addWidget(kb);
        // showEvent switches off everything in this list for a new room, so a further button that
        // adds stays or events belongs in it too.
        FAddButtons << kb;
    }
    sbar->addWidget(VisUpdBtn);
    sbar->addWidget(VisDelBtn);
    auto* pat1 = NamedButton(stays, "UpdPat1Btn", U("Открыть карту персоны"));
    sbar->addWidget(pat1);
    connect(pat1, &QPushButton::clicked, this, [this] { OpenPersonCard(*FVis); });
    sbar->addStretch();
    sv->addLayout(sbar);
    VisCaptionL = new QLabel(stays);
    VisCaptionL->setObjectName(QStringLiteral("VisCaptionL"));
    sv->addWidget(VisCaptionL);
    // The field names must match those of the select in InitRefreshVis, including VIS_DONE, which
    // exists only as the alias given by DoneMark.
    VisDBG = MakePremisesGrid(stays, QStringLiteral("VisDBG"), FVis.get(),
                              {{"VIS_NO", U("ID")},
                               {"VIS_DATE_RS", U("Заявка с:")},
                               {"VIS_DATE_RF", U("Заявка по:")},
                               {"VIS_DATE_PS", U("Бронь с:")},
                               {"VIS_DATE_PF", U("Бронь по:")},
                               {"VIS_DATE_FS", U("Прожив c:")},
                               {"VIS_DATE_FF", U("Прожив по:")},
                               {"VIS_DONE", U("Вып")},
                               {"PER_FULL_NAME", U("Персона")},
                               {"VIS_PAT_NAME", U("Псевдоним")},
                               {"VIS_DATE_KOU", U("Карта выд")},
                               {"VIS_DATE_KIN", U("Карта прин")}});
    sv->addWidget(VisDBG);
    // The plain button passes an empty origin, so no kind is preset in the dialog.
    connect(VisInsBtn, &QPushButton::clicked, this, [this] { InsertStay(QString()); });
    connect(VisUpdBtn, &QPushButton::clicked, this, &THieCabForm::VisUpdBtnClick);
    connect(VisDelBtn, &QPushButton::clicked, this, &THieCabForm::VisDelBtnClick);
    connect(VisDBG, &QTableView::doubleClicked, this, &THieCabForm::VisUpdBtnClick);
    // A title click sorts the stays by that column ("Вып" by VIS_ORD); only the list's own date,
    // key and name columns can become the sort column.
    connect(VisDBG->horizontalHeader(), &QHeaderView::sectionClicked, this, [this](int column) {
        // The chosen name is joined into the SQL text as it stands, because a sort column cannot
        // be passed as a parameter. The select returns the whole visit row, and a field outside
        // this list is ignored.
        static const QStringList sortable = {"VIS_NO",       "VIS_DATE_RS",   "VIS_DATE_RF",
                                             "VIS_DATE_PS",  "VIS_DATE_PF",   "VIS_DATE_FS",
                                             "VIS_DATE_FF",  "PER_FULL_NAME", "VIS_PAT_NAME",
                                             "VIS_DATE_KOU", "VIS_DATE_KIN"};
        // The section number serves as the index of the query's field. The name is put in capitals
        // because the list above and the comparisons below are written so.
        QString field = FVis->FieldName(column).toUpper();
        // VIS_DONE is only a mark made from VIS_ORD, so the number itself is sorted: a click on
        // "Вып" gives "order by VIS_ORD DESC".
        if (field == QLatin1String("VIS_DONE"))
            field = QStringLiteral("VIS_ORD");
        if (field != QLatin1String("VIS_ORD") && !sortable.contains(field))
            return;
        // InitRefreshVis adds DESC to whatever stands here, so a second click on the same title
        // reads the list again in the same order and does not turn it round.
        FVisSort = field;
        InitRefreshVis();
    });
    for (QObject* o : {static_cast<QObject*>(VisPeriodCB)})
        connect(static_cast<QCheckBox*>(o), &QCheckBox::toggled, this,
                &THieCabForm::InitRefreshVis);
    connect(DateSE, &QDateEdit::dateChanged, this, &THieCabForm::InitRefreshVis);
    CabPC->addTab(stays, U("Проживание"));

    // --- events
    auto* events = new QWidget;
    auto* ev = new QVBoxLayout(events);
    auto* ebar = new QHBoxLayout;
    VioPeriodCB = new QCheckBox(U("За период с:"), events);
    VioPeriodCB->setObjectName(QStringLiteral("VioPeriodCB"));
    // Ticked before its signal is connected further down, so building the form starts no query.
    // The same holds for the choice of the actual date below.
    VioPeriodCB->setChecked(true);
    // Neither date of this page reloads the list by itself, unlike DateSE on the stays page. A new
    // period takes effect with the refresh button, the period box, the radio buttons or after an
    // event is added or edited.
    DateSEo = new QDateEdit(QDate::currentDate().addDays(-90), events);
    DateSEo->setObjectName(QStringLiteral("DateSEo"));
    DateSEo->setCalendarPopup(true);
    DateSEo->setDisplayFormat(QStringLiteral("dd.MM.yyyy"));
    DateFEo = new QDateEdit(QDate::currentDate().addDays(30), events);
    DateFEo->setObjectName(QStringLiteral("DateFEo"));
    DateFEo->setCalendarPopup(true);
    DateFEo->setDisplayFormat(QStringLiteral("dd.MM.yyyy"));
    VioDateRG = new QButtonGroup(this);
    auto* byPlan = new QRadioButton(U("По дате план"), events);
    auto* byFact = new QRadioButton(U("По дате факт"), events);
    byFact->setChecked(true);
    // InitRefreshVio reads these ids: 0 filters by the planned start, 1 by the actual one.
    VioDateRG->addButton(byPlan, 0);
    VioDateRG->addButton(byFact, 1);
    auto* vioRefresh =
        NamedButton(events, "VioRefreshBtn", U("Обновить"), U("Обновить список событий"));
    VioInsBtn = NamedButton(events, "VioInsBtn", U("Добавить"), U("Добавить новое событие"));
    VioUpdBtn =
        NamedButton(events, "VioUpdBtn", U("Изменить"), U("Редактировать выбранное событие"));
    VioDelBtn = NamedButton(events, "VioDelBtn", U("Удалить"), U("Удалить событие"));
    for (QWidget* w : std::initializer_list<QWidget*>{VioPeriodCB, DateSEo, DateFEo, byPlan, byFact,
                                                      vioRefresh, VioInsBtn, VioUpdBtn, VioDelBtn})
        ebar->addWidget(w);
    ebar->addStretch();
    ev->addLayout(ebar);
    VioDBG = MakePremisesGrid(events, QStringLiteral("VioDBG"), FVio.get(),
                              {{"VIS_NO", U("ID")},
                               {"VIS_DATE_PS", U("Дата")},
                               {"VTY_NAME", U("Тип")},
                               {"VIS_NOTES", U("Описание")},
                               {"PLAN_S", U("План с:")},
                               {"PLAN_F", U("План по:")},
                               {"FACT_S", U("Факт c:")},
                               {"FACT_F", U("Факт по:")},
                               {"VIS_DONE", U("Закр")},
                               {"PER_FULL_NAME", U("Персона")},
                               {"VIS_PAT_NAME", U("Псевдоним")}});
    ev->addWidget(VioDBG);
    auto* times = new TTimeDelegate(VioDBG);
    // The columns are looked up at each reset of the model, because their positions are known only
    // once the query has its fields. The view does not own a delegate; this one belongs to the
    // grid as its child.
    connect(VioDBG->model(), &QAbstractItemModel::modelReset, VioDBG, [this, times] {
        for (const char* field : {"PLAN_S", "PLAN_F", "FACT_S", "FACT_F"}) {
            const int col = FVio->FindFieldIndex(QLatin1String(field));
            // A negative index means the field is not in the current result, so there is no column
            // to dress.
            if (col >= 0)
                VioDBG->setItemDelegateForColumn(col, times);
        }
    });
    auto* pat2 = NamedButton(events, "UpdPat2Btn", U("Открыть карту персоны"));
    // The last item of the bar is the stretch; inserting before it keeps this button beside the
    // others instead of at the right edge.
    ebar->insertWidget(ebar->count() - 1, pat2);
    connect(pat2, &QPushButton::clicked, this, [this] { OpenPersonCard(*FVio); });
    connect(vioRefresh, &QPushButton::clicked, this, &THieCabForm::InitRefreshVio);
    connect(VioPeriodCB, &QCheckBox::toggled, this, &THieCabForm::InitRefreshVio);
    connect(VioDateRG, &QButtonGroup::idClicked, this, &THieCabForm::InitRefreshVio);
    connect(VioInsBtn, &QPushButton::clicked, this, &THieCabForm::VioInsBtnClick);
    // The two plain add buttons join the stay kinds, so a new room's card disables the adding of
    // events as well.
    FAddButtons << VisInsBtn << VioInsBtn;
    connect(VioUpdBtn, &QPushButton::clicked, this, &THieCabForm::VioUpdBtnClick);
    connect(VioDelBtn, &QPushButton::clicked, this, &THieCabForm::VioDelBtnClick);
    connect(VioDBG, &QTableView::doubleClicked, this, &THieCabForm::VioUpdBtnClick);
    CabPC->addTab(events, U("События"));

    // --- materials
    auto* materials = new QWidget;
    auto* mv = new QVBoxLayout(materials);
    auto* mbar = new QHBoxLayout;
    ByLisCB = new QCheckBox(U("По группам"), materials);
    ByLisCB->setObjectName(QStringLiteral("ByLisCB"));
    auto* parRefresh = NamedButton(materials, "ParRefreshBtn", U("Обновить"));
    mbar->addWidget(ByLisCB);
    mbar->addWidget(parRefresh);
    mbar->addStretch();
    mv->addLayout(mbar);
    auto* mlists = new QHBoxLayout;
    SliGrid = MakePremisesGrid(materials, QStringLiteral("SliGrid"), FSli.get(),
                               {{"SLI_CODE", U("Код")}, {"SLI_NAME", U("Наименование")}});
    ParGrid = MakePremisesGrid(materials, QStringLiteral("ParGrid"), FPar.get(),
                               {{"PAR_DIV_NO", U("Скл")},
                                {"PAR_CODE", U("Партия")},
                                {"STUFF_NAME", U("Материал")},
                                {"PAR_STF_PRC", U("Цена")},
                                {"CUR_DENOTE", QString()},
                                {"SUM_GIV", U("Выд")},
                                {"SUM_KRE", U("Расх")},
                                {"UNIT_DENOTE", U("Ед.")}});
    mlists->addWidget(SliGrid, 1);
    mlists->addWidget(ParGrid, 3);
    mv->addLayout(mlists);
    // The groups come first: with "По группам" ticked the materials are filtered by the current
    // group row. This page is not filled when the card opens; it waits for this button or for the
    // box.
    connect(parRefresh, &QPushButton::clicked, this, [this] {
        InitRefreshSli();
        InitRefreshPar();
    });
    connect(ByLisCB, &QCheckBox::toggled, this, &THieCabForm::InitRefreshPar);
    // Without the box the list of materials does not depend on the group, so moving through the
    // groups then costs no query.
    connect(FSli.get(), &TQuery::CurrentChanged, this, [this] {
        if (ByLisCB->isChecked())
            InitRefreshPar();
    });
    CabPC->addTab(materials, U("Материалы и оборудование"));

    // --- pictures
    auto* pictures = new QWidget;
    auto* pv = new QVBoxLayout(pictures);
    auto* pbar = new QHBoxLayout;
    JpegFileE = NamedLineEdit(pictures, "JpegFileE");
    OpenJpegBtn = NamedButton(pictures, "OpenJpegBtn", QStringLiteral("..."));
    connect(OpenJpegBtn, &QPushButton::clicked, this, &THieCabForm::OpenJpegBtnClick);
    pbar->addWidget(new QLabel(U("Файл обстановки:"), pictures));
    pbar->addWidget(JpegFileE, 1);
    pbar->addWidget(OpenJpegBtn);
    pv->addLayout(pbar);
    JpegImage = new QLabel(pictures);
    JpegImage->setObjectName(QStringLiteral("JpegImage"));
    JpegImage->setAlignment(Qt::AlignCenter);
    // Three viewers share this page: the label, the plan view and the player. ShowJpeg hands them
    // all to LoadPlanFile; the plan view starts hidden.
    JpegPlan = new TPlanView(pictures);
    JpegPlan->setObjectName(QStringLiteral("JpegPlan"));
    JpegPlan->hide();
    pv->addWidget(JpegImage, 1);
    pv->addWidget(JpegPlan, 1);
    FPlayer = std::make_unique<TVideoPlayer>(pictures, pv);
    CabPC->addTab(pictures, U("Общий вид и фотографии"));
    // Connected after the last addTab, as adding the first page already changes the current one.
    // Pictures are loaded on each visit to their page. Stays are read here only if their list is
    // not open yet, which is the case for a new room, where showEvent skips ShowRoomData.
    connect(CabPC, &QTabWidget::currentChanged, this, [this, pictures, stays](int) {
        if (CabPC->currentWidget() == pictures)
            ShowJpeg();
        else if (CabPC->currentWidget() == stays && !FVis->Active())
            InitRefreshVis();
    });

    auto* root = new QVBoxLayout(this);
    root->addWidget(CabPC, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    OKBtn = NamedButton(this, "OKBtn", QStringLiteral("OK"));
    CancelBtn = NamedButton(this, "CancelBtn", U("Отмена"));
    buttons->addWidget(OKBtn);
    buttons->addWidget(CancelBtn);
    root->addLayout(buttons);
    connect(OKBtn, &QPushButton::clicked, this, &TEditorForm::OKBtnClick);
    connect(CancelBtn, &QPushButton::clicked, this, &TEditorForm::CancelBtnClick);

    const QString none;
    // Ties each edit to its field of the row query. CAB_TYPE and CAB_COLOR have no edit and are
    // missing here: the type buttons and SetColorBtnClick write them directly and mark the card as
    // changed themselves.
    Binder()
        .Bind(CodeE, &FUdi, QStringLiteral("CAB_CODE"))
        .Bind(NameE, &FUdi, QStringLiteral("CAB_NAME"))
        .Bind(PrcSprE, &FUdi, QStringLiteral("CAB_PRC_SPR"))
        .Bind(IdE, &FUdi, QStringLiteral("CAB_NO"))
        .Bind(GoalCB, &FUdi, QStringLiteral("CAB_GOAL"), true)
        .Bind(RoomsKindCB, &FUdi, QStringLiteral("CAB_ROOMS_KIND"), true)
        .Bind(CategoryCB, &FUdi, QStringLiteral("CAB_CATEGORY"), true)
        .Bind(PlanTypeE, &FUdi, QStringLiteral("CAB_PLAN_TYPE"))
        .Bind(SquareE, &FUdi, QStringLiteral("CAB_SQUARE"))
        .Bind(RoomsNumE, &FUdi, QStringLiteral("CAB_ROOMS_NUM"))
        .Bind(ClassCB, &FUdi, QStringLiteral("CAB_CLASS"), true)
        .Bind(DecorE, &FUdi, QStringLiteral("CAB_DECOR_LEVEL"))
        .Bind(AddsE, &FUdi, QStringLiteral("CAB_ADDS"))
        .Bind(NotesE, &FUdi, QStringLiteral("CAB_NOTES"))
        .Bind(FlexFileE, &FUdi, QStringLiteral("CAB_FLEX_FILE"))
        .Bind(FlexLayerE, &FUdi, QStringLiteral("CAB_FLEX_LAYER"))
        .Bind(FlexSchemeE, &FUdi, QStringLiteral("CAB_FLEX_SCHEME"))
        .Bind(FlexIdE, &FUdi, QStringLiteral("CAB_FLEX_ID"))
        .Bind(ParentE, &FUdi, QStringLiteral("CAB_CAB_NO"))
        .Bind(LevelE, &FUdi, QStringLiteral("CAB_LEVEL"))
        .Bind(JpegFileE, &FUdi, QStringLiteral("CAB_JPEG_FILE"));

    // Fields can be changed on screen under the read-only right, but never stored.
    OKBtn->setEnabled(PremisesWritable());
    ApplyEditionCaptions();
    resize(900, 640);
    // Comes after the captions of the edition are set, so that they are on the widgets when the
    // form is localized.
    LocalizeForm(this);
}

THieCabForm::~THieCabForm() = default;

// The key by which every list of the card but the groups is filtered. It works for a new room too,
// since RunRoomCard sets CAB_NO before the card exists; with a closed query it is 0.
double THieCabForm::RoomNo() const
{
    return FUdi.Active() ? FUdi.FieldByName(QStringLiteral("CAB_NO")).AsFloat() : 0;
}

void THieCabForm::ApplyEditionCaptions()
{
    // The defaults for a profile without a row in CardCaptions. With KARVSALE, for instance, the
    // page becomes "Использование" and the rooms label "Кол-во мест:".
    QString page = U("Проживание"), caption = U("Информация о проживании"),
            rooms = U("К-во комнат:");
    for (const TCardCaptions& c : CardCaptions)
        if (c.Profiles.contains(ProfileCode)) {
            page = U(c.StaysPage);
            caption = U(c.StaysCaption);
            rooms = U(c.RoomsNum);
        }
    // Page 1 is the stays page by the order of the addTab calls in the constructor; a page put
    // before it would shift this index.
    CabPC->setTabText(1, page);
    VisCaptionL->setText(caption);
    RoomsNumL->setText(rooms);
}

// Writes the first values of a new room straight into the row. Level and parent come from
// NewRoomPreset, which works them out from the place in the tree where the room is being added.
void THieCabForm::InitNewRoom(int level, double floorNo, double roomNo)
{
    const TNewRoomPreset preset = NewRoomPreset(level, floorNo, roomNo);
    FUdi.FieldByName(QStringLiteral("CAB_LEVEL")).SetValue(preset.Level);
    FUdi.FieldByName(QStringLiteral("CAB_CAB_NO")).SetValue(preset.Parent);
    // The code starts as the room's own key. The cast to a whole number matters: QString::number
    // on a double keeps six digits, so 1234567 would turn into "1.23457e+06". The user can replace
    // the code before OK.
    FUdi.FieldByName(QStringLiteral("CAB_CODE"))
        .SetValue(QString::number(qint64(FUdi.FieldByName(QStringLiteral("CAB_NO")).AsFloat())));
    // Type 0 matches no entry of RoomTypes, so no button is ticked and the title stays "Помещение"
    // until a type is chosen and stored.
    FUdi.FieldByName(QStringLiteral("CAB_TYPE")).SetValue(0);
}

void THieCabForm::showEvent(QShowEvent* event)
{
    // The block runs at the first showing only; a later show event must not write the presets
    // again over what the user has entered.
    if (!FShown) {
        FShown = true;
        if (Tag == 1) {
            const TRoomCardContext& c = RoomCardContext();
            InitNewRoom(c.Level, c.FloorNo, c.RoomNo);
            // Stays and events are stored for a room that exists: a new room's are added once
            // the room is stored (they would otherwise be left in a room that a Cancel never
            // stores).
            for (QPushButton* add : std::as_const(FAddButtons))
                add->setEnabled(false);
        } else {
            ShowRoomData();
        }
        const int type = FUdi.FieldByName(QStringLiteral("CAB_TYPE")).AsInteger();
        // The group returns null for a type it has no button for, such as the 0 of a new room;
        // then nothing is ticked.
        if (QAbstractButton* rb = TypeRG->button(type))
            rb->setChecked(true);
        // Starts with the general word and takes the caption of the matching type. A room of type
        // 1 named "Регистратура" gets the title "Кабинет: Регистратура".
        QString title = U("Помещение");
        for (const auto& [caption, value] : RoomTypes)
            if (value == type)
                title = U(caption);
        setWindowTitle(title + QStringLiteral(": ") +
                       FUdi.FieldByName(QStringLiteral("CAB_NAME")).AsString());
        PaintColour();
        InitRefreshNot();
        // Nine tenths of the usable screen height but at most 720: with 1040 available, 936 is cut
        // to 720; with 728 available the card becomes 655 high.
        if (const QScreen* s = screen())
            resize(width(), std::min(s->availableGeometry().height() * 9 / 10, 720));
    }
    TEditorForm::showEvent(event);
    // Follows the filling of the card, so that presets and loaded values do not count as changes
    // made by the user.
    SetChanged(false);
    NameE->setFocus();
}

// The lists that make sense only for a stored room. Notes are read by showEvent in both cases, and
// materials wait for their page.
void THieCabForm::ShowRoomData()
{
    InitRefreshVis();
    InitRefreshVio();
}

void THieCabForm::PaintColour()
{
    // 0 stands for "no colour": the panel then takes the form's own window colour and looks empty.
    const double c = FUdi.FieldByName(QStringLiteral("CAB_COLOR")).AsFloat();
    QPalette p = ColorPanel->palette();
    p.setColor(QPalette::Window,
               c != 0 ? ColorRefToQColor(TColorRef(c)) : palette().window().color());
    ColorPanel->setPalette(p);
}

// Text of blanks alone counts as empty. Reads the edits and not the row's fields, so it judges
// what is on the screen now.
bool THieCabForm::CheckRequired()
{
    if (CodeE->text().trimmed().isEmpty() || NameE->text().trimmed().isEmpty()) {
        ShowWarning(U("Введите все подчеркнутые поля. Для отказа от ввода нажмите \"Отмена\""));
        return false;
    }
    return true;
}

// Checks the right first, then the required fields, then the numbers, and stops at the first
// problem, so the user sees one message at a time.
bool THieCabForm::Validate()
{
    if (!PremisesWritable()) {
        ShowWarning(EPremisesReadOnly().what());
        return false;
    }
    if (!CheckRequired())
        return false;
    // These edits are bound to numeric values but take free text. An empty one passes; the first
    // that is not a number gets the focus. The filter on FlexIdE limits typing to digits, and the
    // field is tested here with the rest all the same.
    for (QLineEdit* e : {SquareE, RoomsNumE, FlexIdE, ParentE, LevelE})
        if (!e->text().trimmed().isEmpty() && !TextToFloat(e->text())) {
            ShowWarning(U("Введите число: ") + e->text());
            e->setFocus();
            return false;
        }
    return true;
}

void THieCabForm::SetColorBtnClick()
{
    QColorDialog dialog(this);
    dialog.setObjectName(QStringLiteral("ColorDialog"));
    const double c = FUdi.FieldByName(QStringLiteral("CAB_COLOR")).AsFloat();
    // With no colour stored the dialog keeps its own starting colour.
    if (c != 0)
        dialog.setCurrentColor(ColorRefToQColor(TColorRef(c)));
    if (ShowModal(&dialog) != QDialog::Accepted)
        return;
    const QColor chosen = dialog.currentColor();
    // The colour has no bound edit, so the field is written here, and the changed mark set, before
    // PaintColour reads the new value back from the row.
    FUdi.FieldByName(QStringLiteral("CAB_COLOR"))
        .SetValue(double(MakeColor(chosen.red(), chosen.green(), chosen.blue())));
    SetChanged(true);
    PaintColour();
}

namespace {

// A file chosen in the plans folder (or copied into it); its name relative to the folder.
QString ChoosePlanFile(const QString& filter)
{
    const QString folder = PlansFolder();
    const QString chosen = Dialogs().OpenFileName(U("Открыть"), folder, filter);
    if (chosen.isEmpty())
        return QString();
    QString error;
    const QString name = AdoptPlanFile(folder, chosen, &error);
    if (name.isEmpty())
        ShowWarning(error);
    return name;
}

} // namespace

void THieCabForm::OpenFlexBtnClick()
{
    const QString name = ChoosePlanFile(U("Планы SVG (*.svg);;Все файлы (*)"));
    if (name.isEmpty())
        return;
    // The edit and the field are set side by side, so the row has the name without depending on
    // what the edit signals when its text is set by code.
    FlexFileE->setText(name);
    FUdi.FieldByName(QStringLiteral("CAB_FLEX_FILE")).SetValue(name);
    SetChanged(true);
}

void THieCabForm::OpenJpegBtnClick()
{
    const QString name =
        ChoosePlanFile(U("Рисунки и планы (*.svg *.bmp *.jpg *.jpeg *.png *.avi);;Все файлы (*)"));
    if (name.isEmpty())
        return;
    // Must come before ShowJpeg, which takes the name from this edit and not from the row.
    JpegFileE->setText(name);
    FUdi.FieldByName(QStringLiteral("CAB_JPEG_FILE")).SetValue(name);
    SetChanged(true);
    ShowJpeg();
}

void THieCabForm::ShowJpeg()
{
    const QString folder = PlansFolder();
    // The name is read from the screen, so a name just typed can be looked at before the card is
    // stored.
    const QString name = JpegFileE->text().trimmed();
    const QString path = PlanFilePath(folder, name);
    if (path.isEmpty()) {
        JpegImage->clear();
        // An empty name names the folder itself, as the message has it.
        ShowWarning(FileNotFoundText(name.isEmpty() ? folder : folder + name));
        return;
    }
    // A file that cannot be shown is said, and the view keeps what it showed: a damaged plan
    // left the view blank without a word.
    const QString problem = PlanFileProblem(folder, name);
    if (!problem.isEmpty()) {
        ShowWarning(problem);
        return;
    }
    // Whatever the player still holds is closed before the next file is loaded, and only after the
    // checks above, so that a refused file does not interrupt it.
    FPlayer->Close();
    LoadPlanFile(JpegImage, JpegPlan, FPlayer.get(), QString(), path);
}

void THieCabForm::InitRefreshVis()
{
    // The key is taken before Close, while the current row still exists; the reopened list is then
    // placed on the same stay.
    const double keep = CurrentRowKey(*FVis, QStringLiteral("VIS_NO"));
    FVis->Close();
    // DateS is set only with the period box ticked, so the parameters of the last run are dropped
    // before the text changes.
    FVis->ClearParams();
    FVis->SetSql(QStringLiteral("select V.*, PER_FULL_NAME, ") + DoneMark +
                 QStringLiteral(" from VISITS V, PERSONS, CABINETS"));
    // An inner join: a stay whose person is not in PERSONS is not listed. Events differ here and
    // use a left join. The two lists divide the room's visits by VIS_VTY_NO, 105 here and the
    // others in InitRefreshVio.
    FVis->AddSql(QStringLiteral("where (VIS_PAT_NO = PER_NO)"));
    FVis->AddSql(QStringLiteral("  and (VIS_CAB_NO = CAB_NO)"));
    FVis->AddSql(QStringLiteral("  and (VIS_VTY_NO = 105)"));
    FVis->AddSql(QStringLiteral("  and (VIS_CAB_NO = :CabNo)"));
    FVis->SetParam(QStringLiteral("CabNo"), RoomNo());
    if (VisPeriodCB->isChecked()) {
        // Either start is enough: with the limit on the 10th, a stay planned for the 8th that
        // began on the 11th is listed. One with both starts before the limit is not, even if the
        // guest is still there.
        FVis->AddSql(QStringLiteral("and ((VIS_DATE_PS >= :DateS) or (VIS_DATE_FS >= :DateS))"));
        FVis->SetParam(QStringLiteral("DateS"), QDateTime(DateSE->date(), QTime(0, 0)));
    }
    // The sort column is one of the list's own fields.
    FVis->AddSql(QStringLiteral("order by ") + FVisSort + QStringLiteral(" DESC"));
    ReopenPremisesList(*FVis, QStringLiteral("VIS_NO"), keep);
}

void THieCabForm::InitRefreshVio()
{
    const double keep = CurrentRowKey(*FVio, QStringLiteral("VIS_NO"));
    FVio->Close();
    FVio->ClearParams();
    // The four dates are selected a second time under the names PLAN_S to FACT_F. The time format
    // is attached to these names, so VIS_DATE_PS can show its date in "Дата" while PLAN_S shows
    // the time of the same value.
    FVio->SetSql(QStringLiteral("select V.*, PER_FULL_NAME, VTY_NAME, VIS_DATE_PS PLAN_S, "
                                "VIS_DATE_PF PLAN_F, VIS_DATE_FS FACT_S, VIS_DATE_FF FACT_F, ") +
                 DoneMark + QStringLiteral(" from VISITS V"));
    FVio->AddSql(QStringLiteral("join CABINETS on (VIS_CAB_NO = CAB_NO)"));
    FVio->AddSql(QStringLiteral("join VISTYPES on (VIS_VTY_NO = VTY_NO)"));
    // An event of the room itself (a technician's call) concerns nobody and is listed too.
    FVio->AddSql(QStringLiteral("left join PERSONS on (VIS_PAT_NO = PER_NO)"));
    FVio->AddSql(QStringLiteral("where (VIS_VTY_NO <> 105)"));
    FVio->AddSql(QStringLiteral("  and (VIS_CAB_NO = :CabNo)"));
    FVio->SetParam(QStringLiteral("CabNo"), RoomNo());
    // An event without the chosen date is left out while the period applies, since a comparison
    // with null is not true. Under "По дате факт" that hides events that are planned but have no
    // actual start.
    if (VioPeriodCB->isChecked()) {
        const QString column = VioDateRG->checkedId() == 0 ? QStringLiteral("VIS_DATE_PS")
                                                           : QStringLiteral("VIS_DATE_FS");
        // The column is one of the two names above and never typed text, so it may be put into the
        // SQL. The upper limit is exclusive: with the 10th as last day, DateF is midnight of the
        // 11th, and an event at 23:30 on the 10th is still listed.
        FVio->AddSql(QStringLiteral("and (%1 >= :DateS)").arg(column));
        FVio->AddSql(QStringLiteral("and (%1 < :DateF)").arg(column));
        FVio->SetParam(QStringLiteral("DateS"), QDateTime(DateSEo->date(), QTime(0, 0)));
        // The whole last day.
        FVio->SetParam(QStringLiteral("DateF"), QDateTime(DateFEo->date().addDays(1), QTime(0, 0)));
    }
    FVio->AddSql(QStringLiteral("order by VIS_DATE_PS DESC, VIS_DATE_FS DESC"));
    ReopenPremisesList(*FVio, QStringLiteral("VIS_NO"), keep);
}

// Read once, from showEvent. The card has no buttons for notes, so nothing here can make the list
// out of date.
void THieCabForm::InitRefreshNot()
{
    FNot->Close();
    FNot->SetSql(QStringLiteral(
        "select * from NOTES where (NOTE_CAB_NO = :CAB_NO) order by NOTE_DATE DESC"));
    FNot->SetParam(QStringLiteral("CAB_NO"), RoomNo());
    ReopenPremisesList(*FNot);
}

// Lists the top groups only, those with parent number 0. Replacing the rows may move the current
// one, and the constructor's handler reloads the materials on such a move when the box is ticked.
void THieCabForm::InitRefreshSli()
{
    FSli->Close();
    FSli->SetSql(QStringLiteral("select SLI_NO, SLI_CODE, SLI_NAME from STFLISTS where "
                                "(SLI_SLI_NO = 0) order by SLI_CODE, SLI_NAME"));
    ReopenPremisesList(*FSli);
}

// Adds up the issue rows of the room by lot and material: two rows of one lot with 5 and 3 issued
// become one row with SUM_GIV 8. Rows without a lot are kept by the left join on PARTY; the other
// joins need a match.
void THieCabForm::InitRefreshPar()
{
    FPar->Close();
    FPar->ClearParams();
    FPar->SetSql(QStringLiteral(
        "select PAR_NO, PAR_CODE, PAR_DIV_NO, PAR_STF_NO, PAR_STF_PRC, STUFF_NO, STUFF_NAME, "
        "UNIT_DENOTE, CURRENCY_NO, CUR_DENOTE, SUM(OSF_STF_GIV) SUM_GIV, SUM(OSF_STF_KRE) "
        "SUM_KRE"));
    FPar->AddSql(QStringLiteral("from ORDSTF"));
    FPar->AddSql(QStringLiteral("left join PARTY on (OSF_PAR_NO = PAR_NO)"));
    FPar->AddSql(QStringLiteral("join STUFF on (OSF_STF_NO = STUFF_NO)"));
    FPar->AddSql(QStringLiteral("join CURRENCY on (OSF_STF_CUR_NO = CURRENCY_NO)"));
    FPar->AddSql(QStringLiteral("join UNITS on (STUFF_UNIT_NO = UNIT_NO)"));
    // The join has to be added before the where clause. Its parameter is set under the same
    // condition below, so that the text and the parameters always agree.
    if (ByLisCB->isChecked())
        FPar->AddSql(
            QStringLiteral("join STFLIS on (SIL_STF_NO = STUFF_NO and SIL_SLI_NO = :SliNo)"));
    FPar->AddSql(QStringLiteral("where (OSF_CAB_NO = :CabNo)"));
    // Repeats each selected column that is not a sum. A column added to the select has to be added
    // here as well, or the database may refuse the query.
    FPar->AddSql(QStringLiteral("group by PAR_NO, PAR_CODE, PAR_DIV_NO, PAR_STF_NO, PAR_STF_PRC, "
                                "STUFF_NO, STUFF_NAME, UNIT_DENOTE, CURRENCY_NO, CUR_DENOTE"));
    FPar->AddSql(QStringLiteral("order by STUFF_NAME, PAR_STF_PRC"));
    FPar->SetParam(QStringLiteral("CabNo"), RoomNo());
    if (ByLisCB->isChecked())
        FPar->SetParam(QStringLiteral("SliNo"), CurrentRowKey(*FSli, QStringLiteral("SLI_NO")));
    ReopenPremisesList(*FPar);
}

void THieCabForm::MarkVisitsChanged()
{
    // The visits are already stored by their own dialogs; this only marks the card itself as
    // changed.
    SetChanged(true);
}

// Opens the dialog for a new stay in this room. An origin such as "Bro" presets its kind; an empty
// one presets none.
void THieCabForm::InsertStay(const QString& origin)
{
    if (Tag == 1)
        return; // the room is not stored yet
    // This right restricts: the user who has it may not change stays. It is tested before the
    // shared presets are touched.
    if (HasUserFunction(StaysReadOnlyRight)) {
        ShowWarning(U("Нет права на изменение плана размещения (только чтение)."));
        return;
    }
    TVissDM* vis = EnsureVissDM();
    // The presets live in a module shared with other screens. They are cleared first, so nothing
    // left by an earlier call gets into this stay, and then the room and origin are set.
    vis->ClearDefaults();
    vis->DefCabNo = RoomNo();
    vis->DefOrigin = origin;
    if (InsertVisitOfType(VisType::Stay, FVis.get()))
        MarkVisitsChanged();
    // Runs whether or not a stay was added, so the list shows the current state of the database
    // after the dialog closes.
    InitRefreshVis();
}

// Serves both the button and a double click in the grid. The key is 0 when there is no current
// row, and then nothing opens.
void THieCabForm::VisUpdBtnClick()
{
    const double key = CurrentRowKey(*FVis, QStringLiteral("VIS_NO"));
    if (key == 0)
        return;
    // Under the read-only right the stay still opens to be read: its editor keeps OK disabled
    // and the visits module stores nothing of it.
    if (OpenVisit(key, FVis.get()))
        MarkVisitsChanged();
    InitRefreshVis();
}

// Common to both lists. The caller tests the right that goes with its list and reloads that list
// on true; false means no row, a refusal by the user or a failed delete.
bool THieCabForm::DeleteVisitRow(TQuery& list, const QString& question)
{
    const double key = CurrentRowKey(list, QStringLiteral("VIS_NO"));
    if (key == 0 || !AskYesNo(question))
        return false;
    TVissDM* vis = EnsureVissDM();
    if (!vis->DeleteVisit(key))
        return false;
    // Done only after the delete has succeeded, so a visit that stays in the database keeps its
    // icon on the plan.
    FreePlanIcon(key);
    MarkVisitsChanged();
    return true;
}

// Reloads only after a real delete; otherwise the list and its current row are left alone.
void THieCabForm::VisDelBtnClick()
{
    if (HasUserFunction(StaysReadOnlyRight)) {
        ShowWarning(U("Нет права на изменение плана размещения (только чтение)."));
        return;
    }
    if (DeleteVisitRow(*FVis, U("Удалить данные о проживании?")))
        InitRefreshVis();
}

void THieCabForm::VioInsBtnClick()
{
    if (Tag == 1)
        return; // the room is not stored yet
    // Events are ruled by another right than stays, so a user may be barred from one list and
    // still change the other.
    if (HasUserFunction(VisReadOnlyRight)) {
        ShowWarning(U("Нет права на изменение приемов и контактов (только чтение)."));
        return;
    }
    // The contact editor takes its presets from the shared module: this room and nothing else.
    EnsureVissDM()->ClearDefaults();
    // The module may be absent, hence the test; the editor then opens without the room preset. The
    // hand-over is cleared before the room number is set, as the reverse order could wipe it
    // again.
    if (TUdiDM* udi = UdiDM()) {
        udi->ClearHandOver();
        udi->NewCabNo = RoomNo();
    }
    if (InsertVisitOfType(VisType::Contact, FVio.get()))
        MarkVisitsChanged();
    InitRefreshVio();
}

// Serves the button and a double click. The list is read again even after a cancel, and returns to
// the same event by its key.
void THieCabForm::VioUpdBtnClick()
{
    const double key = CurrentRowKey(*FVio, QStringLiteral("VIS_NO"));
    if (key == 0)
        return;
    // Opened to be looked at under the read-only right too: its editor then keeps OK off.
    if (OpenVisit(key, FVio.get()))
        MarkVisitsChanged();
    InitRefreshVio();
}

void THieCabForm::VioDelBtnClick()
{
    if (HasUserFunction(VisReadOnlyRight)) {
        ShowWarning(U("Нет права на изменение приемов и контактов (только чтение)."));
        return;
    }
    if (DeleteVisitRow(*FVio, U("Удалить событие?")))
        InitRefreshVio();
}

// Used by both visit lists, each passing its own query, and takes the person from the current row.
// With no current row the key is 0, which the limit below turns away as well.
void THieCabForm::OpenPersonCard(TQuery& list)
{
    // System persons (10 and below) have no card.
    const double person = CurrentRowKey(list, QStringLiteral("VIS_PAT_NO"));
    if (person > 10)
        OpenRecordWindow(RecordForm::Patient, person);
}
