/*
 * Edits one visit record as a room stay: the client or a pseudonym, the room, the payment method,
 * six states with their dates, and the card given out and returned. The record behind Udi() is the
 * common state: buttons write fields there, and ShowValues reads them back into the edits. A state
 * button goes through FState, where ReadState copies the fields in, the press changes them, and
 * WriteState copies them out and repaints the marks. The first show decides by Tag between a new
 * stay and an existing one. Validate checks the required fields and prepares the log text for OK.
 */
#include "scheduling/accommodation/VihForm.h"

#include "core/db/Query.h"
#include "core/db/SharedQueries.h"
#include "core/lib/BaseLib.h"
#include "core/lib/DotParams.h"
#include "core/lib/LibData.h"
#include "core/lib/Localization.h"
#include "core/lib/Messages.h"
#include "core/lib/Pickers.h"
#include "core/shell/MainState.h"
#include "core/shell/PreData.h"
#include "core/shell/UserRights.h"
#include "core/ui/Dialogs.h"
#include "core/ui/FieldBinder.h"
#include "core/ui/RequiredFields.h"
#include "scheduling/VisData.h"
#include "scheduling/VisForm.h"
#include "scheduling/VisWidgets.h"

#include <QComboBox>
#include <QDir>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// The Russian literals are plain char text in UTF-8, so they pass through here to become a
// QString.
QString U(const char* text)
{
    return QString::fromUtf8(text);
}

constexpr int CardIssueRight = 100010; // "ПРИЕМ / Отмечать выдачу медицинской карты"
constexpr int CardReturnRight = 100015; // "ПРИЕМ / Отмечать возврат медицинской карты"
constexpr int HiddenMethodRight = 100000;

// A null date gives an empty text, so a cleared field shows blank. The time of day is dropped: 5
// March 2024 14:30 shows as 05.03.2024.
QString DayText(const QVariant& value)
{
    return value.isNull() ? QString() : value.toDate().toString(QStringLiteral("dd.MM.yyyy"));
}

QString RoomText(double cabNo)
{
    if (cabNo == 0)
        return QString();
    TQuery q(MainDatabase());
    q.SetSql(QStringLiteral("select CAB_CODE, CAB_NAME from CABINETS where CAB_NO = :No"));
    q.SetParam(QStringLiteral("No"), cabNo);
    q.Open();
    if (q.Eof())
        return QString();
    const QString name = q.Fields(1).AsString();
    // Code 12 with the name Suite shows as "12  Suite"; without a name the code stands alone, with
    // no trailing spaces.
    return name.isEmpty() ? q.Fields(0).AsString()
                          : q.Fields(0).AsString() + QStringLiteral("  ") + name;
}

// The members point at string literals, so the struct can be returned by value without anyone
// owning the text.
struct TEditionCaptions
{
    const char* Caption;
    const char* StayButton;
    const char* ClientLabel;
};

// The code is compared exactly, case included. A code that matches none of the tests gets the last
// set, which differs from the KARVHOME one in the stay button alone.
TEditionCaptions EditionCaptions(const QString& code)
{
    if (code == u"KARVFOOD" || code == u"KARVSALE" || code == u"KARVSTAFF" || code == u"KARVWARE")
        return {"Запись о размещении", "Размещение", "Клиент:"};
    if (code == u"KARVHOME")
        return {"Запись о проживании", "Проживание", "Клиент:"};
    if (code == u"KARVELIN" || code == u"KARVDENT")
        return {"Запись о размещении в стационаре", "Размещение", "Пациент:"};
    return {"Запись о проживании", "Размещение", "Клиент:"};
}

} // namespace

// Builds the widgets, binds the fields and connects the buttons, but loads no values: that waits
// for the first showEvent, when Tag and the defaults of the caller are read.
TVihForm::TVihForm(QWidget* parent) : TVisEditorForm(parent)
{
    setObjectName(QStringLiteral("VihForm"));
    auto* root = new QVBoxLayout(this);
    auto* head = new QGridLayout;
    root->addLayout(head);
    const auto label = [this](QGridLayout* g, const QString& text, int row, int col) {
        auto* l = new QLabel(text, this);
        g->addWidget(l, row, col);
        return l;
    };
    const auto pick = [this](const char* name, const QString& hint) {
        QPushButton* b = VisButton(this, name, QStringLiteral("..."), hint);
        b->setMaximumWidth(28);
        return b;
    };
    // The room, the client (or the pseudonym, once chosen) and the payment method are required.
    Underlined(label(head, U("Номер:"), 0, 0));
    CabE = VisReadOnlyEdit(this, "CabE");
    head->addWidget(CabE, 0, 1);
    CabSelBtn = pick("CabSelBtn", U("Выбор кабинета"));
    head->addWidget(CabSelBtn, 0, 2);
    label(head, U("ID:"), 0, 3);
    IdE = VisReadOnlyEdit(this, "IdE");
    head->addWidget(IdE, 0, 4);
    PatL = label(head, U("Клиент:"), 1, 0);
    PatL->setObjectName(QStringLiteral("PatL"));
    Underlined(PatL);
    PatE = VisReadOnlyEdit(this, "PatE");
    head->addWidget(PatE, 1, 1);
    PatSelBtn = pick("PatSelBtn", U("Выбор клиента"));
    head->addWidget(PatSelBtn, 1, 2);
    PatNameL = label(head, U("Псевдоним:"), 2, 0);
    PatNameL->setObjectName(QStringLiteral("PatNameL"));
    PatNameE = new QLineEdit(this);
    PatNameE->setObjectName(QStringLiteral("PatNameE"));
    PatNameE->setMaxLength(64);
    head->addWidget(PatNameE, 2, 1);
    SetPreBtn = VisButton(this, "SetPreBtn", U("Записать по псевдониму"));
    head->addWidget(SetPreBtn, 2, 2, 1, 3);
    label(head, U("Цель:"), 3, 0);
    GoalCB = new QComboBox(this);
    GoalCB->setObjectName(QStringLiteral("GoalCB"));
    GoalCB->setEditable(true);
    GoalCB->addItems({U("Постоянное проживание"), U("Гость"), U("Лечение")});
    head->addWidget(GoalCB, 3, 1);
    Underlined(label(head, U("Форма оплаты:"), 3, 3));
    PmtDBC = new QComboBox(this);
    PmtDBC->setObjectName(QStringLiteral("PmtDBC"));
    head->addWidget(PmtDBC, 3, 4);

    // The states: a button, its round mark and its range.
    StateGB = new QGroupBox(U("Состояние "), this);
    StateGB->setObjectName(QStringLiteral("StateGB"));
    auto* sg = new QGridLayout(StateGB);
    root->addWidget(StateGB);
    // Builds one state row and stores the new widgets through the references to the form's
    // members. A null "to" makes a row with a single date: the lambda then returns before it
    // touches toBtn, which may be null as well.
    const auto dateRow = [&](int row, QPushButton*& state, const char* stateName,
                             const QString& caption, TStaySlot slot, QLineEdit*& from,
                             const char* fromName, QPushButton*& fromBtn, const char* fromBtnName,
                             QLineEdit** to, const char* toName, QPushButton** toBtn,
                             const char* toBtnName) {
        state = VisButton(StateGB, stateName, caption);
        sg->addWidget(state, row, 0);
        auto* mark = new QLabel(StateGB);
        mark->setFixedSize(16, 16);
        mark->setObjectName(
            QString::fromLatin1(stateName).replace(QStringLiteral("Btn"), QStringLiteral("Mark")));
        // Filed by slot and not by grid row, because PaintMarks walks the slots. A row added with
        // a wrong slot would light up another state's mark.
        Marks[size_t(slot)] = mark;
        sg->addWidget(mark, row, 1);
        if (to)
            sg->addWidget(new QLabel(U("с:"), StateGB), row, 2);
        // A date is set through the calendar button beside it, which keeps the state's mark and
        // colours with it; the field only shows the date.
        from = VisReadOnlyEdit(StateGB, fromName);
        sg->addWidget(from, row, 3);
        fromBtn = VisButton(StateGB, fromBtnName, QStringLiteral("..."), U("Календарь"));
        fromBtn->setMaximumWidth(28);
        sg->addWidget(fromBtn, row, 4);
        if (!to)
            return;
        sg->addWidget(new QLabel(U("по:"), StateGB), row, 5);
        *to = VisReadOnlyEdit(StateGB, toName);
        sg->addWidget(*to, row, 6);
        *toBtn = VisButton(StateGB, toBtnName, QStringLiteral("..."), U("Календарь"));
        (*toBtn)->setMaximumWidth(28);
        sg->addWidget(*toBtn, row, 7);
    };
    dateRow(0, PreBtn, "PreBtn", U("Заявка:"), TStaySlot::Request, DateRSE, "DateRSE", DateRSBtn,
            "DateRSBtn", &DateRFE, "DateRFE", &DateRFBtn, "DateRFBtn");
    dateRow(1, BroBtn, "BroBtn", U("Бронирование"), TStaySlot::Booking, DatePSE, "DatePSE",
            DatePSBtn, "DatePSBtn", &DatePFE, "DatePFE", &DatePFBtn, "DatePFBtn");
    dateRow(2, ProBtn, "ProBtn", U("Размещение"), TStaySlot::Stay, DateFSE, "DateFSE", DateFSBtn,
            "DateFSBtn", &DateFFE, "DateFFE", &DateFFBtn, "DateFFBtn");
    // Checking out has no range of its own here: its one date is VIS_DATE_PAY, while the end of
    // the stay itself is VIS_DATE_FF in the row above.
    dateRow(3, DonBtn, "DonBtn", U("Выписка"), TStaySlot::CheckedOut, DatePayE, "DatePayE",
            DatePayBtn, "DatePayBtn", nullptr, nullptr, nullptr, nullptr);
    sg->addWidget(new QLabel(U("Оплата до:"), StateGB), 3, 2); // over the "с:" of the row
    dateRow(4, RemBtn, "RemBtn", U("Ремонт"), TStaySlot::Repair, DateKsE, "DateKsE", DateKsBtn,
            "DateKsBtn", &DateKfE, "DateKfE", &DateKfBtn, "DateKfBtn");
    dateRow(5, NedBtn, "NedBtn", U("Недоступен"), TStaySlot::Unavailable, DateNsE, "DateNsE",
            DateNsBtn, "DateNsBtn", &DateNfE, "DateNfE", &DateNfBtn, "DateNfBtn");
    ClearAllBtn = VisButton(StateGB, "ClearAllBtn", U("Сбросить все"));
    sg->addWidget(ClearAllBtn, 6, 0);

    // The card issued and taken back.
    auto* card = new QGroupBox(U("Карта"), this);
    card->setObjectName(QStringLiteral("CardGB"));
    auto* cg = new QGridLayout(card);
    root->addWidget(card);
    // Builds one card row, with a date, a button for today, a calendar, and the specialist with a
    // picker. Both rows share it, so a change here alters the issue and the return alike.
    const auto cardRow = [&](int row, const QString& caption, QLineEdit*& date,
                             const char* dateName, QPushButton*& now, const char* nowName,
                             QPushButton*& cal, const char* calName, QLineEdit*& doc,
                             const char* docName, QPushButton*& docBtn, const char* docBtnName) {
        cg->addWidget(new QLabel(caption, card), row, 0);
        date = VisReadOnlyEdit(card, dateName);
        cg->addWidget(date, row, 1);
        now = VisButton(card, nowName, U("Сегодня"));
        cg->addWidget(now, row, 2);
        cal = VisButton(card, calName, QStringLiteral("..."), U("Календарь"));
        cal->setMaximumWidth(28);
        cg->addWidget(cal, row, 3);
        doc = VisReadOnlyEdit(card, docName);
        cg->addWidget(doc, row, 4);
        docBtn = VisButton(card, docBtnName, QStringLiteral("..."), U("Выбор специалиста"));
        docBtn->setMaximumWidth(28);
        cg->addWidget(docBtn, row, 5);
    };
    cardRow(0, U("Выдана:"), DateKouE, "DateKouE", NowKouBtn, "NowKouBtn", DateKouBtn, "DateKouBtn",
            DocKouE, "DocKouE", DocKouSelBtn, "DocKouSelBtn");
    cardRow(1, U("Возврат:"), DateKinE, "DateKinE", NowKinBtn, "NowKinBtn", DateKinBtn,
            "DateKinBtn", DocKinE, "DocKinE", DocKinSelBtn, "DocKinSelBtn");

    auto* tail = new QGridLayout;
    root->addLayout(tail);
    label(tail, U("Администратор:"), 0, 0);
    OpeE = VisReadOnlyEdit(this, "OpeE");
    tail->addWidget(OpeE, 0, 1);
    label(tail, U("Комментарии:"), 1, 0);
    NotesE = new QPlainTextEdit(this);
    NotesE->setObjectName(QStringLiteral("NotesE"));
    NotesE->setMaximumHeight(48);
    tail->addWidget(NotesE, 1, 1);

    auto* buttons = new QHBoxLayout;
    RichPrintBtn = VisButton(this, "RichPrintBtn", U("Печать..."));
    OKBtn = VisButton(this, "OKBtn", U("&OK"));
    // Enter belongs to the client picker, see keyPressEvent. As a default button OK could take
    // that key and close the form before a client is chosen.
    OKBtn->setDefault(false);
    OKBtn->setAutoDefault(false);
    CancelBtn = VisButton(this, "CancelBtn", U("От&мена"));
    buttons->addWidget(RichPrintBtn);
    buttons->addStretch();
    buttons->addWidget(OKBtn);
    buttons->addWidget(CancelBtn);
    root->addLayout(buttons);

    // Rights: the card rows, and read only.
    for (QWidget* w : std::initializer_list<QWidget*>{DateKouE, NowKouBtn, DateKouBtn})
        w->setEnabled(HasUserFunction(CardIssueRight));
    for (QWidget* w : std::initializer_list<QWidget*>{DateKinE, NowKinBtn, DateKinBtn})
        w->setEnabled(HasUserFunction(CardReturnRight));
    // This right works in reverse: a user who holds it loses OK. Validate tests it again, so that
    // a call which does not come from the button is refused too.
    OKBtn->setEnabled(!HasUserFunction(StayReadOnlyRight));

    TQuery& udi = Udi();
    // These three widgets exchange their values with the record through the binder. The other
    // fields are written with Set and shown by ShowValues.
    Binder()
        .Bind(GoalCB, &udi, QStringLiteral("VIS_GOAL"), true)
        .Bind(PmtDBC, &udi, QStringLiteral("VIS_PMT_NO"))
        .Bind(NotesE, &udi, QStringLiteral("VIS_NOTES"));
    connect(&Binder(), &TFieldBinder::ChangedSet, this, [this] { SetChanged(true); });
    // textEdited fires for typing and not for setText, so ShowValues can fill this field without
    // marking the record as changed. An emptied field is stored as null and not as an empty
    // string.
    connect(PatNameE, &QLineEdit::textEdited, this, [this](const QString& text) {
        Set("VIS_PAT_NAME", text.isEmpty() ? QVariant() : QVariant(text));
        SetChanged(true);
    });
    connect(OKBtn, &QPushButton::clicked, this, &TVihForm::OKBtnClick);
    // The flag is cleared first, so that CancelBtnClick already finds the record unchanged.
    connect(CancelBtn, &QPushButton::clicked, this, [this] {
        SetChanged(false);
        CancelBtnClick();
    });
    connect(PatSelBtn, &QPushButton::clicked, this, &TVihForm::PatSelBtnClick);
    connect(SetPreBtn, &QPushButton::clicked, this, &TVihForm::SetPreBtnClick);
    connect(CabSelBtn, &QPushButton::clicked, this, &TVihForm::CabSelBtnClick);
    const std::pair<QPushButton*, TStayCommand> states[] = {
        {PreBtn, TStayCommand::Request}, {BroBtn, TStayCommand::Booking},
        {ProBtn, TStayCommand::Stay},    {DonBtn, TStayCommand::CheckOut},
        {RemBtn, TStayCommand::Repair},  {NedBtn, TStayCommand::Unavailable}};
    // The init capture copies the command into the lambda. The loop's binding is gone by the time
    // of the click, and C++17 does not let a lambda capture a structured binding directly.
    for (const auto& [button, command] : states)
        connect(button, &QPushButton::clicked, this, [this, c = command] { StateBtnClick(c); });
    connect(ClearAllBtn, &QPushButton::clicked, this, &TVihForm::ClearAllBtnClick);
    // Three rows work on the same pair of fields: request, repair and unavailable all use
    // VIS_DATE_RS and VIS_DATE_RF. A date picked in one of them therefore appears in the other two
    // after ShowValues.
    const std::pair<QPushButton*, const char*> dates[] = {
        {DateRSBtn, "VIS_DATE_RS"},   {DateRFBtn, "VIS_DATE_RF"}, {DatePSBtn, "VIS_DATE_PS"},
        {DatePFBtn, "VIS_DATE_PF"},   {DateFSBtn, "VIS_DATE_FS"}, {DateFFBtn, "VIS_DATE_FF"},
        {DatePayBtn, "VIS_DATE_PAY"}, {DateKsBtn, "VIS_DATE_RS"}, {DateKfBtn, "VIS_DATE_RF"},
        {DateNsBtn, "VIS_DATE_RS"},   {DateNfBtn, "VIS_DATE_RF"}, {DateKouBtn, "VIS_DATE_KOU"},
        {DateKinBtn, "VIS_DATE_KIN"}};
    for (const auto& [button, field] : dates)
        connect(button, &QPushButton::clicked, this, [this, f = field] { DateBtnClick(f); });
    connect(NowKouBtn, &QPushButton::clicked, this, [this] { NowBtnClick("VIS_DATE_KOU"); });
    connect(NowKinBtn, &QPushButton::clicked, this, [this] { NowBtnClick("VIS_DATE_KIN"); });
    connect(DocKouSelBtn, &QPushButton::clicked, this,
            [this] { DocSelBtnClick("VIS_DOC_NO_KOU"); });
    connect(DocKinSelBtn, &QPushButton::clicked, this,
            [this] { DocSelBtnClick("VIS_DOC_NO_KIN"); });
    connect(RichPrintBtn, &QPushButton::clicked, this, &TVihForm::RichPrintBtnClick);
    LocalizeForm(this);
    // Comes after LocalizeForm, so the captions of the edition are the last ones set on the title,
    // the stay button and the client label.
    ApplyEditionCaptions();
    PaintMarks();
    resize(640, 600);
}

TVihForm::~TVihForm() = default;

// Replaces the fields alone. The marks and the default dates in FState stay as they were, which is
// why InitNewStay resets the marks itself.
void TVihForm::ReadState()
{
    FState.F = TStayFields::Read(Udi());
}

// The fields must reach the record first, because ShowValues draws from the record and not from
// FState.
void TVihForm::WriteState()
{
    FState.F.Write(Udi());
    ShowValues();
    PaintMarks();
}

// The title set here holds for an existing stay; InitNewStay replaces it with one for a new
// record.
void TVihForm::ApplyEditionCaptions()
{
    const TEditionCaptions c = EditionCaptions(ProfileCode);
    setWindowTitle(U(c.Caption));
    ProBtn->setText(U(c.StayButton));
    PatL->setText(U(c.ClientLabel));
}

// Both callers run this before the values are loaded into the combo box, and after VIS_PMT_NO has
// its value, since that value is passed along to the fill.
void TVihForm::FillPayMethods()
{
    // A record that carries a method the list hides still shows its name.
    FillVisPayMethods(PmtDBC, Udi().Database(), Value("VIS_PMT_NO"));
}

// The set-up runs at the first show only. Without the guard, hiding and showing the form again
// would start the stay anew and overwrite what the user has entered.
void TVihForm::showEvent(QShowEvent* event)
{
    TEditorForm::showEvent(event);
    if (FShownOnce)
        return;
    FShownOnce = true;
    TVissDM* vis = EnsureVissDM();
    const QDate today = VisNow().date();
    // Each end of the range falls back to today by itself: with a start of 5 March and no valid
    // finish, the finish is today's date.
    FState.DefStart = vis->DefDateS.isValid() ? vis->DefDateS.date() : today;
    FState.DefFinish = vis->DefDateF.isValid() ? vis->DefDateF.date() : today;
    // Tag 1 stands for a new record, any other value for an existing one. Validate relies on the
    // same distinction.
    if (Tag == 1)
        InitNewStay();
    else
        ShowStay();
}

// Redraws the whole form from the record. Call it after any Set that changes a displayed field,
// because the read-only edits do not follow the record by themselves.
void TVihForm::ShowValues()
{
    FSyncing = true;
    Binder().Load();
    IdE->setText(Value("VIS_NO").toString());
    CabE->setText(RoomText(Value("VIS_CAB_NO").toDouble()));
    const double pat = Value("VIS_PAT_NO").toDouble();
    // For a pseudonym record this edit holds a prompt and not a name, so its text being filled
    // does not prove that a client is chosen. CheckRequired allows for that.
    PatE->setText(pat == StayNoClient ? U("Предзапись - введите псевдоним:") : VisPersonName(pat));
    PatNameE->setText(Value("VIS_PAT_NAME").toString());
    DocKouE->setText(VisPersonName(Value("VIS_DOC_NO_KOU").toDouble()));
    DocKinE->setText(VisPersonName(Value("VIS_DOC_NO_KIN").toDouble()));
    OpeE->setText(VisPersonName(Value("VIS_OPE_NO").toDouble()));
    // The same pairs of edit and field as for the calendar buttons in the constructor; a date
    // added to one table needs its entry in the other.
    const std::pair<QLineEdit*, const char*> dates[] = {
        {DateRSE, "VIS_DATE_RS"},   {DateRFE, "VIS_DATE_RF"}, {DatePSE, "VIS_DATE_PS"},
        {DatePFE, "VIS_DATE_PF"},   {DateFSE, "VIS_DATE_FS"}, {DateFFE, "VIS_DATE_FF"},
        {DatePayE, "VIS_DATE_PAY"}, {DateKsE, "VIS_DATE_RS"}, {DateKfE, "VIS_DATE_RF"},
        {DateNsE, "VIS_DATE_RS"},   {DateNfE, "VIS_DATE_RF"}, {DateKouE, "VIS_DATE_KOU"},
        {DateKinE, "VIS_DATE_KIN"}};
    for (const auto& [edit, field] : dates)
        edit->setText(DayText(Value(field)));
    FSyncing = false;
}

void TVihForm::PaintMarks()
{
    const QString face = palette().color(QPalette::Button).name();
    // The lists stand in the order of TStaySlot, since the loop uses one index for the edits, the
    // marks and the colour. Checking out has one edit, the other slots two.
    const std::array<std::vector<QLineEdit*>, StaySlotCount> edits = {
        std::vector<QLineEdit*>{DateRSE, DateRFE},
        {DatePSE, DatePFE},
        {DateFSE, DateFFE},
        {DatePayE},
        {DateKsE, DateKfE},
        {DateNsE, DateNfE}};
    for (int i = 0; i < StaySlotCount; ++i) {
        // An unmarked state takes the button colour of the palette, so its round mark blends into
        // the form. Its edits get an empty style sheet, which brings back their normal look after
        // an earlier press.
        const QString colour =
            FState.Marked[size_t(i)] ? StayStateColor(TStaySlot(i)).name() : face;
        Marks[size_t(i)]->setStyleSheet(
            QStringLiteral("background: %1; border: 1px solid gray; border-radius: 8px")
                .arg(colour));
        for (QLineEdit* e : edits[size_t(i)])
            e->setStyleSheet(FState.Marked[size_t(i)] ? QStringLiteral("background: %1").arg(colour)
                                                      : QString());
    }
}

// Prepares a new record and then presses the state the caller asked for, as if the user had
// clicked it. The fields must be set before ReadState, because WriteState later puts the copy in
// FState back into the record.
void TVihForm::InitNewStay()
{
    TVissDM* vis = EnsureVissDM();
    const TStayCommand command = StayCommandOf(vis->DefOrigin);
    setWindowTitle(command == TStayCommand::Repair ? U("Новая запись о ремонте")
                   : command == TStayCommand::Unavailable ? U("Новая запись о состоянии номера")
                                                          : U("Новая запись о проживании"));
    Set("VIS_VTY_NO", VisType::Stay);
    // Without this user option the payment method is left alone, and CheckRequired insists on one
    // being chosen.
    const QString pmt = UserOption("OPT_PMT_NO");
    if (!pmt.isEmpty())
        Set("VIS_PMT_NO", pmt.toDouble());
    Set("VIS_DOC_NO", StayNoClient);
    // The current user is entered as the one who issues the card, though no issue date is set
    // here; the specialist can be changed with the picker.
    Set("VIS_DOC_NO_KOU", MainState().UserPerNo);
    Set("VIS_OPE_NO", MainState().UserPerNo);
    Set("VIS_OPE_DATE", VisNow());
    Set("VIS_CAB_NO", vis->DefCabNo);
    // No client is taken from the caller: the resident is picked here.
    Set("VIS_PAT_NO", 0);
    // The state flags start from zero, so that the press below meets a record without any state.
    for (const char* f : {"VIS_OBR", "VIS_ZAP", "VIS_ORD", "VIS_KON"})
        Set(f, 0);
    FillPayMethods();
    ReadState();
    FState.Marked = {};
    FState.Press(command);
    WriteState();
    // A new record counts as changed from the start. Otherwise OK on untouched defaults would be
    // taken for no change and store nothing.
    SetChanged(true);
}

// Opens an existing stay. The marks are derived from the stored fields by ShowMarks, without a
// press, so merely looking at a stay writes no state back.
void TVihForm::ShowStay()
{
    FillPayMethods();
    ReadState();
    FState.ShowMarks();
    ShowValues();
    PaintMarks();
    TVissDM* vis = EnsureVissDM();
    // The form can be opened with the purpose of checking the resident out; the checkout is then
    // pressed at once, on top of the stay just loaded.
    if (StayCommandOf(vis->DefOrigin) == TStayCommand::CheckOut) {
        FState.PressCheckout();
        WriteState();
    }
    // This is the old side of the log entry; Validate makes the new side when the form is
    // confirmed.
    vis->LogOldText = LogValues(1786, 1787);
    FState.Changed = false;
    // Comes last, to settle the flag whatever the loading did to it. A checkout already counts as
    // a change, so OK stores it without further input.
    SetChanged(StayCommandOf(vis->DefOrigin) == TStayCommand::CheckOut);
}

// The record is read first because DateBtnClick writes dates there without telling FState.
// Skipping ReadState would let WriteState put the older dates back.
void TVihForm::StateBtnClick(TStayCommand command)
{
    ReadState();
    FState.Press(command);
    WriteState();
    SetChanged(true);
}

void TVihForm::ClearAllBtnClick()
{
    ReadState();
    FState.ClearAll();
    WriteState();
    SetChanged(true);
}

// Replaces the client, or turns a pseudonym record into one with a real client. Closing the picker
// without a choice leaves the record and the labels alone.
void TVihForm::PatSelBtnClick()
{
    TPickRequest request;
    request.CurrentNo = Value("VIS_PAT_NO").toDouble();
    const QString pseudonym = PatNameE->text().trimmed();
    // The search starts from the first word of the pseudonym: "Anna Maria" gives "Anna", and an
    // empty pseudonym gives an empty start.
    request.StartText = pseudonym.section(u' ', 0, 0);
    TPickResult r;
    if (!RunPicker(TPickerKind::Pat, request, r))
        return;
    Set("VIS_PAT_NO", r.Key);
    ShowValues();
    SetChanged(true);
    // The underline marks the required field, so it moves to the client label while the pseudonym
    // label stays bold without it. SetPreBtnClick does the reverse.
    QFont bold = PatL->font();
    bold.setBold(true);
    QFont underlined = bold;
    underlined.setUnderline(true);
    PatL->setFont(underlined);
    PatNameL->setFont(bold);
    if (EnsureVissDM()->WarnServiceEnd) {
        // The end of service comes from the picker's row if it has one, and is looked up by the
        // client's key otherwise. The message only informs: the client is already set by then.
        const QDate end = r.ServiceTo.isValid() ? r.ServiceTo : VisServiceEnd(r.Key);
        const QString warning =
            ServiceEndWarning(end, VisNow().date(), U("Обслуживание клиента закончено "),
                              U("Обслуживание клиента заканчивается через "), U(" дней"));
        if (!warning.isEmpty())
            ShowMessage(warning);
    }
}

// Switches the record to the placeholder client. A pseudonym typed earlier is kept, and the focus
// goes to its field so that it can be entered or corrected.
void TVihForm::SetPreBtnClick()
{
    Set("VIS_PAT_NO", StayNoClient);
    ShowValues();
    SetChanged(true);
    QFont bold = PatNameL->font();
    bold.setBold(true);
    QFont underlined = bold;
    underlined.setUnderline(true);
    PatNameL->setFont(underlined);
    PatL->setFont(bold);
    PatNameE->setFocus();
}

void TVihForm::CabSelBtnClick()
{
    // A throwaway edit for the picker's text. The room in CabE is drawn by ShowValues from
    // VIS_CAB_NO, together with its name.
    QLineEdit code;
    if (!VisPickRoom(false, Udi(), "VIS_CAB_NO", &code))
        return;
    ShowValues();
    SetChanged(true);
}

// Writes the picked day at midnight straight into the record and leaves the state and its marks as
// they are. The calendar opens on the stored date, or on today when the field is empty.
void TVihForm::DateBtnClick(const char* field)
{
    const QDate current = Value(field).toDate();
    QDate d;
    if (!VisPickDate(current.isValid() ? current : VisNow().date(), d))
        return;
    Set(field, QDateTime(d, QTime(0, 0)));
    ShowValues();
    SetChanged(true);
}

// Stores today at midnight, like a picked date, so both ways of entry give the same kind of value.
void TVihForm::NowBtnClick(const char* field)
{
    Set(field, QDateTime(VisNow().date(), QTime(0, 0)));
    ShowValues();
    SetChanged(true);
}

// Serves the issue and the return of the card; the field name decides which specialist is
// replaced.
void TVihForm::DocSelBtnClick(const char* field)
{
    TPickResult r;
    if (!RunPicker(TPickerKind::Doc, TPickRequest(), r))
        return;
    Set(field, r.Key);
    ShowValues();
    SetChanged(true);
}

void TVihForm::RichPrintBtnClick()
{
    // The context is emptied first, so that no key from an earlier print remains in it. The keys
    // come from the record as it stands in the form, unsaved changes included.
    TemplateContext = TTemplateContext();
    TemplateContext.PerNo = Value("VIS_PAT_NO").toDouble();
    TemplateContext.VisNo = Value("VIS_NO").toDouble();
    TemplateContext.OrdNo = Value("VIS_ORD_NO").toDouble();
    const QString dir = PreDM() ? PreDM()->TemplatesDir : QString();
    PrintRtfFile(QDir(dir).filePath(U("Талон поселения.rtf")), 11, 1, 0);
}

bool TVihForm::CheckRequired()
{
    ReadState();
    // For a pseudonym record PatE holds the prompt, which would pass for a client's name. An empty
    // text is handed over instead, and Complete has to judge by the fields.
    const QString client =
        Value("VIS_PAT_NO").toDouble() == StayNoClient ? QString() : PatE->text();
    if (TStayState::Complete(FState.F, client, CabE->text(), !Value("VIS_PMT_NO").isNull()))
        return true;
    ShowMessage(U("Введите все подчеркнутые поля и укажите состояние номера. Для отказа от ввода "
                  "нажмите <Отмена>"));
    return false;
}

// Returning false refuses the confirmation. The log text is made last, so a record that fails the
// checks leaves the earlier text untouched.
bool TVihForm::Validate()
{
    if (!OKBtn->isEnabled() || HasUserFunction(StayReadOnlyRight))
        return false;
    if (!CheckRequired())
        return false;
    // A new record has no old side, as LogOldText is taken in ShowStay alone, so it gets no new
    // side here either.
    if (Tag != 1) {
        EnsureVissDM()->LogNewText = LogValues(1789, 1790);
        // OK without a change stores nothing and still logs the update.
        if (!Changed())
            EnsureVissDM()->MarkUnchangedOk();
    }
    return true;
}

void TVihForm::keyPressEvent(QKeyEvent* event)
{
    // Both Enter keys open the client picker instead of confirming the form. A child that consumes
    // the key itself, such as the notes field with its line breaks, keeps it, and the form never
    // sees it.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        PatSelBtnClick();
        return;
    }
    TEditorForm::keyPressEvent(event);
}
