/*
 * Fills and runs the editor window of one contact row held in the Udi() query. FirstShown loads
 * the lists, then fills the window with defaults for a new row (Tag 1) or from the stored values.
 * Typed fields pass through Binder(), whose Store() must run before the row is checked for width
 * or posted; links, times, type, state and reminder are written to the row by their handlers with
 * Set. FSyncing is raised while code fills widgets, so that their change signals are not taken for
 * the user's edits. Validate completes the row and copies in a pending attachment before the
 * store.
 */
#include "scheduling/contacts/ContactForm.h"

#include "core/db/Database.h"
#include "core/db/Query.h"
#include "core/lib/BaseLib.h"
#include "core/lib/BaseLibEdit.h"
#include "core/lib/LibData.h"
#include "core/lib/LibPickers.h"
#include "core/lib/Localization.h"
#include "core/lib/Lookups.h"
#include "core/lib/Pickers.h"
#include "core/lib/UdiData.h"
#include "core/report/PrintLib.h"
#include "core/rtf/RtfCodec.h"
#include "core/shell/MainState.h"
#include "core/shell/PreData.h"
#include "core/shell/UserRights.h"
#include "core/ui/Dialogs.h"
#include "core/ui/EditorOkWrites.h"
#include "core/ui/FieldBinder.h"
#include "core/ui/RichEditor.h"
#include "scheduling/VisData.h"
#include "scheduling/VisForm.h"
#include "scheduling/VisWidgets.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QFile>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSplitter>
#include <QTextDocumentWriter>
#include <QTextEdit>
#include <QTimeEdit>
#include <QVBoxLayout>

#include <utility>

namespace {

// Turns a UTF-8 literal into a QString, which the Cyrillic captions below need.
QString U(const char* text)
{
    return QString::fromUtf8(text);
}

// The step handed to the range rules in MoveTimes; the default stands in while PreDM() is null.
int VisDayStep()
{
    return PreDM() ? PreDM()->VisDayStep : TPreDM::DefaultVisDayStep;
}

// Zero is an unset link and gives an empty name without a query.
QString OrgName(double orgNo)
{
    if (orgNo == 0)
        return QString();
    return SelectStr(QStringLiteral("select ORG_NAME from ORGANIZATIONS where ORG_NO = :No"),
                     {{QStringLiteral("No"), orgNo}});
}

// Empty while PreDM() is null; callers pass it on as it is.
QString DocsDir()
{
    return PreDM() ? PreDM()->DocsDir : QString();
}

} // namespace

// Tells by exclusion: a number other than these three, an unset 0 included, counts as a contact
// type as long as none of the three has it.
bool IsContactEditorType(int vtyNo)
{
    return vtyNo != VisType::Visit && vtyNo != VisType::Call && vtyNo != VisType::Stay;
}

// Widgets are built first, then bound, then connected, so the values set while building reach no
// handler. The row is not read here; FirstShown does that.
TContactForm::TContactForm(QWidget* parent) : TVisEditorForm(parent)
{
    setObjectName(QStringLiteral("ContactForm"));
    setWindowTitle(U("Событие / Документ"));
    auto* root = new QVBoxLayout(this);
    auto* g = new QGridLayout;
    root->addLayout(g);
    const auto label = [&](const QString& text, int row, int col) {
        g->addWidget(new QLabel(text, this), row, col);
    };
    // Takes three grid columns from col: label, read-only name, button. The call with row 2 and
    // col 3 fills columns 3, 4 and 5, beside the finish time in columns 0 to 2. A null button name
    // leaves b null and the third column empty.
    const auto nameRow = [&](const QString& text, int row, int col, const char* edit, QLineEdit*& e,
                             const char* button, QPushButton*& b, const QString& hint) {
        label(text, row, col);
        e = VisReadOnlyEdit(this, edit);
        g->addWidget(e, row, col + 1);
        b = button ? VisButton(this, button, QStringLiteral("..."), hint) : nullptr;
        if (b)
            g->addWidget(b, row, col + 2);
    };

    label(U("ID:"), 0, 0);
    IdE = VisReadOnlyEdit(this, "IdE");
    g->addWidget(IdE, 0, 1);
    label(U("Тип:"), 0, 3);
    TypeCB = new QComboBox(this);
    TypeCB->setObjectName(QStringLiteral("TypeCB"));
    g->addWidget(TypeCB, 0, 4);
    label(U("Состояние:"), 0, 6);
    StateCB = new QComboBox(this);
    StateCB->setObjectName(QStringLiteral("StateCB"));
    g->addWidget(StateCB, 0, 7);

    // Date, time and the now button share one box over columns 1 and 2. The prefix makes the
    // object names: "Start" gives StartDateE, StartTimeE and StartNowBtn.
    const auto period = [&](const QString& text, int row, QDateEdit*& date, QTimeEdit*& time,
                            QPushButton*& now, const char* prefix) {
        label(text, row, 0);
        auto* box = new QHBoxLayout;
        date = new QDateEdit(this);
        date->setObjectName(QLatin1String(prefix) + QStringLiteral("DateE"));
        date->setDisplayFormat(QStringLiteral("dd.MM.yyyy"));
        date->setCalendarPopup(true);
        time = new QTimeEdit(this);
        time->setObjectName(QLatin1String(prefix) + QStringLiteral("TimeE"));
        time->setDisplayFormat(QStringLiteral("HH:mm"));
        now = new QPushButton(U("Сейчас"), this);
        now->setObjectName(QLatin1String(prefix) + QStringLiteral("NowBtn"));
        box->addWidget(date);
        box->addWidget(time);
        box->addWidget(now);
        g->addLayout(box, row, 1, 1, 2);
    };
    period(U("Начало:"), 1, StartDateE, StartTimeE, StartNowBtn, "Start");
    period(U("Окончание:"), 2, FinishDateE, FinishTimeE, FinishNowBtn, "Finish");
    AlarmCB = new QCheckBox(U("Напомнить за:"), this);
    AlarmCB->setObjectName(QStringLiteral("AlarmCB"));
    g->addWidget(AlarmCB, 1, 3);
    MinutesCB = new QComboBox(this);
    MinutesCB->setObjectName(QStringLiteral("MinutesCB"));
    // The number is kept as item data too, because the handlers and findData work with the data,
    // not with the text. A stored value outside this list is added by ShowNames.
    for (int m : {0, 5, 10, 15, 30, 45, 60})
        MinutesCB->addItem(QString::number(m), m);
    g->addWidget(MinutesCB, 1, 4);
    label(U("мин."), 1, 5);

    nameRow(U("Персона:"), 3, 0, "PatE", PatE, "PatBtn", PatBtn, U("Выбор персоны    Shift+Enter"));
    nameRow(U("Организация:"), 4, 0, "OrgE", OrgE, "OrgBtn", OrgBtn, U("Выбор организации"));
    nameRow(U("Помещение:"), 5, 0, "CabE", CabE, "CabBtn", CabBtn, U("Выбор кабинета"));
    nameRow(U("Исполнитель:"), 2, 3, "DocE", DocE, "DocBtn", DocBtn, U("Выбор врача"));
    nameRow(U("Поручитель:"), 3, 3, "AutE", AutE, "AutBtn", AutBtn, U("Выбор поручителя"));
    nameRow(U("Поручено:"), 4, 3, "DateKouE", DateKouE, "DateKouBtn", DateKouBtn, U("Календарь"));
    // nameRow needs a variable to bind its button reference to; the operator has no button, so
    // this one stays null.
    QPushButton* none = nullptr;
    nameRow(U("Оператор:"), 5, 3, "OpeE", OpeE, nullptr, none, QString());

    // Despite its name it makes a plain line edit with no validator, and the comment field uses it
    // as well.
    const auto numberEdit = [&](const QString& text, int row, int col, const char* name) {
        label(text, row, col);
        auto* e = new QLineEdit(this);
        e->setObjectName(QLatin1String(name));
        g->addWidget(e, row, col + 1);
        return e;
    };
    OrdE = numberEdit(U("Счет:"), 6, 0, "OrdE");
    PsaE = numberEdit(U("Оплата:"), 6, 3, "PsaE");
    CntE = numberEdit(U("Договор:"), 6, 6, "CntE");
    MinutesE = numberEdit(U("Общее время:"), 7, 0, "MinutesE");
    KmE = numberEdit(U("Расстояние:"), 7, 3, "KmE");
    label(U("ФО:"), 7, 6);
    PmtCB = new QComboBox(this);
    PmtCB->setObjectName(QStringLiteral("PmtCB"));
    g->addWidget(PmtCB, 7, 7);
    DebE = numberEdit(U("Доход:"), 8, 0, "DebE");
    KreE = numberEdit(U("Расход:"), 8, 3, "KreE");
    NotesE = numberEdit(U("Комментарий:"), 8, 6, "NotesE");

    auto* fileRow = new QHBoxLayout;
    FileBtn = VisButton(this, "FileBtn", U("Вложение..."));
    FileE = VisReadOnlyEdit(this, "FileE");
    OpenFileBtn = VisButton(this, "OpenFileBtn", QStringLiteral("..."),
                            U("Открыть прикрепленный документ во внешнем редакторе"));
    fileRow->addWidget(FileBtn);
    fileRow->addWidget(FileE, 1);
    fileRow->addWidget(OpenFileBtn);
    root->addLayout(fileRow);

    auto* texts = new QHBoxLayout;
    auto* src = new QVBoxLayout;
    src->addWidget(new QLabel(U("Краткое содержание"), this));
    SourceE = new QPlainTextEdit(this);
    SourceE->setObjectName(QStringLiteral("SourceE"));
    src->addWidget(SourceE);
    auto* res = new QVBoxLayout;
    res->addWidget(new QLabel(U("Результат"), this));
    PlaceToE = new QPlainTextEdit(this);
    PlaceToE->setObjectName(QStringLiteral("PlaceToE"));
    res->addWidget(PlaceToE);
    texts->addLayout(src, 1);
    texts->addLayout(res, 1);
    root->addLayout(texts, 1);

    auto* docBar = new QHBoxLayout;
    docBar->addWidget(new QLabel(U("Полное содержание"), this));
    docBar->addStretch();
    TemplateBtn = VisButton(this, "TemplateBtn", U("Заполнить по шаблону..."));
    docBar->addWidget(TemplateBtn);
    root->addLayout(docBar);
    TextRE = new TRichEditor(this);
    TextRE->setObjectName(QStringLiteral("TextRE"));
    TextRE->SetFileFolder(DocsDir());
    TextE = TextRE->Editor();
    TextE->setObjectName(QStringLiteral("TextE"));
    root->addWidget(TextRE, 2);
    AddDocumentCommands();

    VisOkCancelRow(this, root, OKBtn, CancelBtn);
    // Enter is a new line in the texts, not OK.
    OKBtn->setDefault(false);
    // The same button is passed to MayStore in Validate, so the right matters there as well as
    // here.
    OKBtn->setEnabled(!HasUserFunction(VisReadOnlyRight));

    // Bound are the fields the user types into, and the payment method. The remaining widgets show
    // values that need a lookup or a rule, so ShowNames, ShowReminder and SyncTimePickers fill
    // them instead.
    TQuery& udi = Udi();
    Binder()
        .Bind(SourceE, &udi, QStringLiteral("VIS_SOURCE"))
        .Bind(PlaceToE, &udi, QStringLiteral("VIS_PLACETO"))
        .Bind(OrdE, &udi, QStringLiteral("VIS_ORD_NO"))
        .Bind(PsaE, &udi, QStringLiteral("VIS_PSA_NO"))
        .Bind(CntE, &udi, QStringLiteral("VIS_CNT_NO"))
        .Bind(MinutesE, &udi, QStringLiteral("VIS_MINUTES"))
        .Bind(DebE, &udi, QStringLiteral("VIS_DEB"))
        .Bind(KreE, &udi, QStringLiteral("VIS_KRE"))
        .Bind(KmE, &udi, QStringLiteral("VIS_KM"))
        .Bind(NotesE, &udi, QStringLiteral("VIS_NOTES"))
        .Bind(PmtCB, &udi, QStringLiteral("VIS_PMT_NO"));
    TextRE->Bind(Binder(), &udi, QStringLiteral("VIS_TEXT"));
    connect(&Binder(), &TFieldBinder::ChangedSet, this, [this] { SetChanged(true); });
    ConnectOkCancel(OKBtn, CancelBtn);
    // dateChanged and timeChanged also fire when code sets a picker, so StartChanged and
    // FinishChanged must test FSyncing.
    connect(StartDateE, &QDateEdit::dateChanged, this, &TContactForm::StartChanged);
    connect(StartTimeE, &QTimeEdit::timeChanged, this, &TContactForm::StartChanged);
    connect(FinishDateE, &QDateEdit::dateChanged, this, &TContactForm::FinishChanged);
    connect(FinishTimeE, &QTimeEdit::timeChanged, this, &TContactForm::FinishChanged);
    // The now buttons take the same path as an edit in the pickers, so the other end of the range
    // is adjusted by the same rules.
    connect(StartNowBtn, &QPushButton::clicked, this, [this] { MoveTimes(false, VisNow()); });
    connect(FinishNowBtn, &QPushButton::clicked, this, [this] { MoveTimes(true, VisNow()); });
    // activated fires on the user's choice and not on setCurrentIndex, so the minutes, state and
    // type handlers need no FSyncing test against their own updates.
    connect(MinutesCB, &QComboBox::activated, this,
            [this](int i) { MinutesChosen(MinutesCB->itemData(i).toInt()); });
    // toggled, unlike activated, also fires on setChecked; AlarmToggled filters those calls out.
    connect(AlarmCB, &QCheckBox::toggled, this, &TContactForm::AlarmToggled);
    connect(StateCB, &QComboBox::activated, this, &TContactForm::StateChosen);
    connect(TypeCB, &QComboBox::activated, this, &TContactForm::TypeChosen);
    connect(PatBtn, &QPushButton::clicked, this, &TContactForm::PatBtnClick);
    connect(OrgBtn, &QPushButton::clicked, this, &TContactForm::OrgBtnClick);
    connect(DocBtn, &QPushButton::clicked, this, &TContactForm::DocBtnClick);
    connect(AutBtn, &QPushButton::clicked, this, &TContactForm::AutBtnClick);
    connect(CabBtn, &QPushButton::clicked, this, &TContactForm::CabBtnClick);
    connect(DateKouBtn, &QPushButton::clicked, this, &TContactForm::DateKouBtnClick);
    connect(FileBtn, &QPushButton::clicked, this, &TContactForm::FileBtnClick);
    connect(OpenFileBtn, &QPushButton::clicked, this, &TContactForm::OpenFileBtnClick);
    connect(TemplateBtn, &QPushButton::clicked, this, &TContactForm::FillByTemplate);
    PauseRefreshWhileOpen();
    resize(900, 680);
    LocalizeForm(this);
}

TContactForm::~TContactForm() = default;

// Marks the editor as changed unless the change came from code filling the window. Handlers call
// it after FSyncing is restored, or the mark would be lost.
void TContactForm::Changed_()
{
    if (!FSyncing)
        SetChanged(true);
}

// Selects the type the row holds, so VIS_VTY_NO must be set before the call. A type missing from
// the list gives index -1 and an empty box, and CheckRequired then refuses the row.
void TContactForm::FillTypes(int preset)
{
    TypeCB->clear();
    for (const auto& [no, name] : ContactTypeList(Udi().Database(), preset))
        TypeCB->addItem(name, no);
    TypeCB->setCurrentIndex(TypeCB->findData(Value("VIS_VTY_NO").toInt()));
}

// Fills the lists before the values, because ShowNames finds the state by its number in StateCB
// and the binder loads the payment method into PmtCB.
void TContactForm::FirstShown()
{
    FSyncing = true;
    TDatabase* db = Udi().Database();
    // A stored row of a method the list hides shows it and keeps it.
    FillVisPayMethods(PmtCB, db, Tag == 1 ? QVariant() : Value("VIS_PMT_NO"));
    StateCB->clear();
    TQuery st(db);
    // Four states are offered here; the number goes into the item data and the name into the text.
    st.SetSql(QStringLiteral(
        "select STA_NO, STA_NAME from STATES where STA_NO in (0, 2, 3, 5) order by STA_NO"));
    st.Open();
    for (; !st.Eof(); st.Next())
        StateCB->addItem(st.Fields(1).AsString(), st.Fields(0).AsInteger());
    FSyncing = false;
    // Shown again after a refused store: the values the user left are kept, no defaults over them.
    if (EditorShownAgain(this)) {
        // Serves a new row too at this point: it reads the row back and sets no defaults, so Tag
        // is not consulted.
        InitEditEvent();
        return;
    }
    // A child editor that commits (a new client or organisation from the pickers) makes the
    // contact's work so far durable: an OK the database refuses afterwards then shows the window
    // again with the user's work (see FillByTemplate for what its Cancel removes).
    SetCancelRepair(Udi(), TCancelRepair());
    if (Tag == 1)
        InitNewEvent();
    else
        InitEditEvent();
}

// Writes the defaults into the row first and then shows them, so the window and the row start out
// equal. The caller's presets come from UdiDM(); without it the numbers are 0 and the times are
// the current moment.
void TContactForm::InitNewEvent()
{
    FSyncing = true;
    const TUdiDM* udi = UdiDM();
    const double user = MainState().UserPerNo;
    // Reads one preset through a pointer to member, so the null test on udi stands in one place.
    const auto preset = [udi](double TUdiDM::*field) { return udi ? udi->*field : 0.0; };
    Set("VIS_MINU_RE", 0);
    Set("VIS_VTY_NO", preset(&TUdiDM::NewVtyNo));
    Set("VIS_STA_NO", ContactState::Info);
    Set("VIS_ALARM", 0);
    Set("VIS_CAB_NO", preset(&TUdiDM::NewCabNo));
    Set("VIS_PAT_NO", preset(&TUdiDM::NewPerNo));
    Set("VIS_ORG_NO", preset(&TUdiDM::NewOrgNo));
    // Without PreDM() the payment method is left as the row has it.
    if (PreDM())
        Set("VIS_PMT_NO", PreDM()->PmtNo);
    Set("VIS_ORD_NO", preset(&TUdiDM::NewOrdNo));
    Set("VIS_OPE_NO", user);
    Set("VIS_AUT_NO", user);
    // The executor falls back to the current user when the caller gave none; author and operator
    // start as the current user regardless.
    const double doc = preset(&TUdiDM::NewDocNo);
    Set("VIS_DOC_NO", doc != 0 ? doc : user);
    const QDateTime s = udi && udi->NewStart.isValid() ? udi->NewStart : VisNow();
    // A missing finish takes the start, so a preset start of 10:00 alone gives a range from 10:00
    // to 10:00.
    const QDateTime f = udi && udi->NewFinish.isValid() ? udi->NewFinish : s;
    Set("VIS_DATE_PS", s);
    Set("VIS_DATE_PF", f);
    // Has to follow the Set of VIS_VTY_NO above, which FillTypes reads to select the item.
    FillTypes(int(preset(&TUdiDM::NewVtyNo)));
    Binder().Load();
    ShowNames();
    SyncTimePickers();
    FSyncing = false;
    SourceE->setFocus();
    // A new row counts as changed from the start, even if the user touches nothing.
    SetChanged(true);
}

// Shows the row as it stands. The changed mark is cleared last, after the widgets have been
// filled, so loading does not count as an edit.
void TContactForm::InitEditEvent()
{
    FSyncing = true;
    FillTypes(Value("VIS_VTY_NO").toInt());
    // A type that is not in the list leaves the window title as it was.
    if (TypeCB->currentIndex() >= 0)
        setWindowTitle(TypeCB->currentText());
    Binder().Load();
    ShowNames();
    SyncTimePickers();
    FSyncing = false;
    SetChanged(false);
}

// Shows the row values that are not bound: keys become names through lookups, and state, alarm and
// minutes are set in their boxes. It changes widgets and not the row; both callers hold FSyncing,
// because setChecked would otherwise run AlarmToggled.
void TContactForm::ShowNames()
{
    IdE->setText(Value("VIS_NO").toString());
    PatE->setText(VisPersonName(Value("VIS_PAT_NO").toDouble()));
    OrgE->setText(OrgName(Value("VIS_ORG_NO").toDouble()));
    DocE->setText(VisPersonName(Value("VIS_DOC_NO").toDouble()));
    AutE->setText(VisPersonName(Value("VIS_AUT_NO").toDouble()));
    OpeE->setText(VisPersonName(Value("VIS_OPE_NO").toDouble()));
    CabE->setText(VisRoomCode(Value("VIS_CAB_NO").toDouble()));
    const QDateTime kou = Value("VIS_DATE_KOU").toDateTime();
    DateKouE->setText(kou.isValid() ? kou.toString(QStringLiteral("dd.MM.yyyy")) : QString());
    FileE->setText(Value("VIS_FILENAME").toString());
    // Opening needs a file name; FileBtnClick enables the button again once one is chosen.
    OpenFileBtn->setEnabled(!FileE->text().isEmpty());
    StateCB->setCurrentIndex(StateCB->findData(Value("VIS_STA_NO").toInt()));
    AlarmCB->setChecked(Value("VIS_ALARM").toInt() != 0);
    const int minutes = Value("VIS_MINU_RE").toInt();
    int i = MinutesCB->findData(minutes);
    // A stored number outside the list is appended so that it can be shown. With 20 minutes
    // findData gives -1, the item is added after the seven standard ones, and index 7 is selected.
    if (i < 0) {
        MinutesCB->addItem(QString::number(minutes), minutes);
        i = MinutesCB->count() - 1;
    }
    MinutesCB->setCurrentIndex(i);
}

// Takes the reminder from the row and not from the widgets, so a handler starts from the values
// before the user's latest choice. Moment is not filled in here.
TReminder TContactForm::Reminder()
{
    TReminder r;
    r.Start = Value("VIS_DATE_PS").toDateTime();
    r.Minutes = Value("VIS_MINU_RE").toInt();
    r.Alarm = Value("VIS_ALARM").toInt() != 0;
    r.State = Value("VIS_STA_NO").toInt();
    return r;
}

// Writes the reminder to the row and to the widgets together. The former FSyncing is put back
// instead of false, so a call made during an outer fill does not end that fill's protection.
void TContactForm::ShowReminder(const TReminder& r)
{
    const bool was = FSyncing;
    FSyncing = true;
    Set("VIS_MINU_RE", r.Minutes);
    Set("VIS_ALARM", r.Alarm ? 1 : 0);
    Set("VIS_STA_NO", r.State);
    Set("VIS_DATE_RE", r.Moment);
    AlarmCB->setChecked(r.Alarm);
    StateCB->setCurrentIndex(StateCB->findData(r.State));
    MinutesCB->setCurrentIndex(MinutesCB->findData(r.Minutes));
    FSyncing = was;
}

// Copies both times from the row to the four pickers. Without FSyncing, setting the date alone
// would fire StartChanged with the new date and the old time: going from 1 May 10:00 to 2 May
// 09:00, it would first move the start to 2 May 10:00.
void TContactForm::SyncTimePickers()
{
    const bool was = FSyncing;
    FSyncing = true;
    const QDateTime s = Value("VIS_DATE_PS").toDateTime();
    const QDateTime f = Value("VIS_DATE_PF").toDateTime();
    StartDateE->setDate(s.date());
    StartTimeE->setTime(s.time());
    FinishDateE->setDate(f.date());
    FinishTimeE->setTime(f.time());
    // The reminder moment depends on the start, so it is derived again whenever the times are
    // shown.
    Set("VIS_DATE_RE", ReminderMoment(s, Value("VIS_MINU_RE").toInt()));
    FSyncing = was;
}

// Moves one end of the range to the given moment. The rule receives both ends by reference and may
// change both, so the pickers are read back from the row afterwards. Changed_ comes last, when
// FSyncing is down again.
void TContactForm::MoveTimes(bool finish, const QDateTime& at)
{
    const int step = VisDayStep();
    MoveRange("VIS_DATE_PS", "VIS_DATE_PF", [&](QDateTime& s, QDateTime& f) {
        if (finish)
            MoveContactFinish(s, f, at, step);
        else
            MoveContactStart(s, f, at, step);
    });
    SyncTimePickers();
    Changed_();
}

// Joins date and time, so a change in either picker passes on the full moment. Ignored while
// SyncTimePickers is setting the pickers.
void TContactForm::StartChanged()
{
    if (!FSyncing)
        MoveTimes(false, QDateTime(StartDateE->date(), StartTimeE->time()));
}

// The counterpart of StartChanged for the end of the range, with the same guard.
void TContactForm::FinishChanged()
{
    if (!FSyncing)
        MoveTimes(true, QDateTime(FinishDateE->date(), FinishTimeE->time()));
}

// The reminder handlers share one cycle: take the reminder from the row, apply the event, show the
// result. The complete result is shown because one event may alter minutes, alarm and state
// together.
void TContactForm::MinutesChosen(int minutes)
{
    TReminder r = Reminder();
    ApplyReminder(r, TReminderEvent::MinutesChosen, minutes);
    ShowReminder(r);
    Changed_();
}

// Skips the toggles that come from ShowNames and ShowReminder, and those that arrive once Closing
// has run.
void TContactForm::AlarmToggled(bool on)
{
    if (FSyncing || FClosing)
        return;
    TReminder r = Reminder();
    ApplyReminder(r, on ? TReminderEvent::AlarmTicked : TReminderEvent::AlarmCleared);
    ShowReminder(r);
    Changed_();
}

void TContactForm::StateChosen()
{
    TReminder r = Reminder();
    // The new state travels as the event's value, since r still holds the old one: the row is not
    // changed until ShowReminder.
    ApplyReminder(r, TReminderEvent::StateChosen, StateCB->currentData());
    ShowReminder(r);
    Changed_();
}

// The type goes straight to the row, where CheckRequired reads it; the title follows it.
void TContactForm::TypeChosen()
{
    if (TypeCB->currentIndex() < 0)
        return;
    Set("VIS_VTY_NO", TypeCB->currentData());
    setWindowTitle(TypeCB->currentText());
    Changed_();
}

// A cancelled picker leaves the link and its shown name as they were.
void TContactForm::PatBtnClick()
{
    TPickRequest req;
    req.OrgNo = Value("VIS_ORG_NO").toDouble();
    req.CurrentNo = Value("VIS_PAT_NO").toDouble();
    TPickResult res;
    if (!RunPicker(TPickerKind::Pat, req, res) || res.Key == 0)
        return;
    Set("VIS_PAT_NO", res.Key);
    PatE->setText(VisPersonName(res.Key));
    // A contact without an organisation takes the person's own one; an organisation already chosen
    // is kept.
    if (Value("VIS_ORG_NO").toDouble() == 0) {
        const double org =
            SelectFloat(QStringLiteral("select PER_OWN_ORG_NO from PERSONS where PER_NO = :No"),
                        {{QStringLiteral("No"), res.Key}});
        Set("VIS_ORG_NO", org);
        OrgE->setText(OrgName(org));
    }
    Changed_();
}

void TContactForm::OrgBtnClick()
{
    TPickRequest req;
    req.CurrentNo = Value("VIS_ORG_NO").toDouble();
    TPickResult res;
    if (!RunPicker(TPickerKind::Org, req, res) || res.Key == 0)
        return;
    Set("VIS_ORG_NO", res.Key);
    // Uses the name the picker returned and queries for it when that is empty.
    OrgE->setText(res.Name.isEmpty() ? OrgName(res.Key) : res.Name);
    Changed_();
}

void TContactForm::DocBtnClick()
{
    TPickRequest req;
    req.CurrentNo = Value("VIS_DOC_NO").toDouble();
    TPickResult res;
    if (!RunPicker(TPickerKind::Doc, req, res) || res.Key == 0)
        return;
    // The chosen executor goes into three fields of the row, which this editor keeps equal when a
    // choice is made.
    Set("VIS_DOC_NO", res.Key);
    Set("VIS_DOC_NO_KOU", res.Key);
    Set("VIS_DOC_NO_KIN", res.Key);
    DocE->setText(VisPersonName(res.Key));
    Changed_();
}

void TContactForm::AutBtnClick()
{
    TPickRequest req;
    req.CurrentNo = Value("VIS_AUT_NO").toDouble();
    TPickResult res;
    // Authors are chosen with the same picker kind as executors, but the key goes into VIS_AUT_NO
    // alone.
    if (!RunPicker(TPickerKind::Doc, req, res) || res.Key == 0)
        return;
    Set("VIS_AUT_NO", res.Key);
    AutE->setText(VisPersonName(res.Key));
    Changed_();
}

void TContactForm::CabBtnClick()
{
    // PickCabinet is given the edit itself, so the text is remembered and put back when no room
    // was chosen; otherwise the name shown could differ from the row's link.
    const QString shown = CabE->text();
    const double cab = PickCabinet(nullptr, CabE);
    if (cab == 0) {
        CabE->setText(shown);
        return;
    }
    Set("VIS_CAB_NO", cab);
    Changed_();
}

void TContactForm::DateKouBtnClick()
{
    const QDateTime kou = Value("VIS_DATE_KOU").toDateTime();
    QDate chosen;
    // The calendar opens on the stored day, or on the current one when none is stored.
    if (!VisPickDate(kou.isValid() ? kou.date() : VisNow().date(), chosen))
        return;
    // Stored as midnight of the chosen day, since just the day is picked and shown.
    Set("VIS_DATE_KOU", QDateTime(chosen, QTime(0, 0)));
    DateKouE->setText(chosen.toString(QStringLiteral("dd.MM.yyyy")));
    Changed_();
}

// An empty a.Name marks a file outside the documents folder. A file inside is stored by that name
// at once; for one outside, the row gets the bare file name, the field shows the full path and
// FPendingFile keeps it for Validate.
void TContactForm::FileBtnClick()
{
    const QString chosen = Dialogs().OpenFileName(U("Вложение"), DocsDir(), QString());
    if (chosen.isEmpty())
        return;
    const TAttachment a = CheckContactFile(chosen, DocsDir());
    if (!a.Error.isEmpty()) {
        ShowWarning(a.Error);
        return;
    }
    // A file from outside the documents folder is copied in when the contact is stored, so that
    // a cancelled editor leaves no copy behind; until then the field shows where it lies.
    FPendingFile = a.Name.isEmpty() ? a.Path : QString();
    // A copy made for an earlier choice does not stand for this file; with FCopied empty, Validate
    // copies the new one.
    FCopied.clear();
    Set("VIS_FILENAME", a.Name.isEmpty() ? QFileInfo(a.Path).fileName() : a.Name);
    FileE->setText(a.Name.isEmpty() ? a.Path : a.Name);
    OpenFileBtn->setEnabled(true);
    Changed_();
}

// A pending file has not been copied yet, so it is opened from where it lies; a stored one is
// looked up by name in the documents folder.
void TContactForm::OpenFileBtnClick()
{
    const TAttachment a = FPendingFile.isEmpty()
                              ? ContactAttachmentPath(Value("VIS_FILENAME").toString(), DocsDir())
                              : CheckContactFile(FPendingFile, DocsDir());
    if (a.Path.isEmpty()) {
        ShowWarning(a.Error);
        return;
    }
    // No is the default answer, so a stray Enter does not start the external program.
    if (Dialogs().Question(U("Открыть файл ") + a.Name + U(" во внешней программе?"),
                           QMessageBox::Yes | QMessageBox::No, QMessageBox::No) != QMessageBox::Yes)
        return;
    // A pending file is opened with its own folder, a stored one with the documents folder.
    const QString folder = FPendingFile.isEmpty() ? DocsDir() : QFileInfo(a.Path).absolutePath();
    OpenFileInShell(a.Path, folder, {folder});
}

void TContactForm::FillByTemplate()
{
    // The row must exist before the template's fields can name it; it stays in the caller's
    // transaction, so Cancel still takes it back. A child editor that commits afterwards (a new
    // client or organisation from the pickers) stores it with the caller's work: the edit
    // protocol's repair then removes it, however the window ends without its store (a Cancel, a
    // close, a failure), unless another user changed it meanwhile: then it stays, and the user
    // is told so.
    if (Tag == 1 && Udi().State() == TQuery::TState::Insert) {
        // The row is about to be posted, so it has to pass the same required-field check as on OK.
        if (!CheckRequired())
            return;
        // Store brings the typed values into the row before Post writes it. Post ends the insert,
        // and Edit reopens the row so that the later Set calls can work. A second call finds the
        // state no longer Insert and skips this block.
        Binder().Store();
        Udi().Post();
        Udi().Edit();
        const double visNo = Value("VIS_NO").toDouble();
        // visNo is captured by value, because the repair can run long after this method has
        // returned.
        SetCancelRepair(Udi(), [visNo](TDatabase& db, const TWrittenRows& written) {
            TWrittenRecord record;
            record.Caption = QStringLiteral("контакт ID %1").arg(qint64(visNo));
            record.Parts = {{QStringLiteral("VISITS"),
                             QStringLiteral("VIS_NO"),
                             QStringLiteral("select VIS_NO from VISITS where VIS_NO = :VisNo"),
                             {{QStringLiteral("VisNo"), visNo}}}};
            RemoveWrittenRecord(db, written, record);
        });
        NoteWrittenRow(Udi().Database(), QStringLiteral("VISITS"), QStringLiteral("VIS_NO"), visNo);
    }
    // The template picker: form, parameter and value; the value's document becomes the body
    // (the values chosen, as text, when the value has no document of its own).
    const TLibPickResult pick = LibPickers().Pick({TLibPicker::Pas, 0});
    // Cancelling the picker leaves the body alone, but a row posted above stays posted and open
    // for editing.
    if (!pick.Ok)
        return;
    const QByteArray text = pick.Values.value(QStringLiteral("PRV_VALLONG")).toByteArray();
    if (!text.isEmpty())
        TextRE->SetBlob(text);
    else
        TextE->setPlainText(pick.Text(QStringLiteral("TEXT")));
    Q_EMIT TextRE->Replaced();
    FillTemplateFields();
    // Written at once: the body was replaced without an edit of the user's, and the binder's
    // store compares long values by their shown text, which one document shares with another.
    const QByteArray blob = TextRE->Blob();
    // Taken after the fields were filled, so the row gets the finished text; an empty document is
    // stored as null.
    Set("VIS_TEXT", blob.isEmpty() ? QVariant() : QVariant(blob));
    Changed_();
}

// Fills the fields in the current body, using the keys found in the row. Runs from the popup menu
// and as the last step on the text in FillByTemplate. A document the editor could not read is left
// untouched.
void TContactForm::FillTemplateFields()
{
    if (TextRE->Unreadable())
        return;
    if (TLibDM* lib = LibDM())
        lib->FillRVTemplate(TextE, Value("VIS_PAT_NO").toDouble(), Value("VIS_ORD_NO").toDouble(),
                            Value("VIS_PSA_NO").toDouble(), Value("VIS_ORG_NO").toDouble(),
                            Value("VIS_NO").toDouble(), Value("VIS_CNT_NO").toDouble(), 0, 0);
    Changed_();
}

// The extension picks the format: .rtf in upper or lower case gives RTF, and other names, such as
// one ending in .txt, get HTML. A failure is shown here, so callers need not report it.
bool TContactForm::SaveDocumentAs(const QString& fileName)
{
    bool ok = false;
    if (fileName.endsWith(QStringLiteral(".rtf"), Qt::CaseInsensitive)) {
        QFile f(fileName);
        // write returns -1 on failure, so zero bytes still count as written.
        ok = f.open(QIODevice::WriteOnly) && f.write(DocumentToRtf(TextE->document())) >= 0;
    } else {
        QTextDocumentWriter w(fileName, "HTML");
        ok = w.write(TextE->document());
    }
    if (!ok)
        ShowError(U("Не могу сохранить файл ") + fileName);
    return ok;
}

void TContactForm::SaveAsClick()
{
    const QString name =
        Dialogs().SaveFileName(U("Сохранить как"), DocsDir(), U("RTF (*.rtf);;HTML (*.html)"));
    // An empty name means the dialog was cancelled.
    if (!name.isEmpty())
        SaveDocumentAs(name);
}

void TContactForm::AddDocumentCommands()
{
    // The filling commands head the editor's popup menu; "Сохранить как..." writes RTF or HTML,
    // and print jobs are titled with the type's name.
    QMenu* popup = TextRE->PopupMenu();
    // Null when the menu is empty; Qt then appends the new actions instead of inserting them
    // before the first.
    QAction* first = popup->actions().value(0);
    auto* fill = new QAction(U("Заполнить по шаблону..."), popup);
    fill->setObjectName(QStringLiteral("FillTemplateItem"));
    connect(fill, &QAction::triggered, this, &TContactForm::FillByTemplate);
    auto* fields = new QAction(U("Заполнить шаблонные поля..."), popup);
    fields->setObjectName(QStringLiteral("FillFieldsItem"));
    connect(fields, &QAction::triggered, this, &TContactForm::FillTemplateFields);
    popup->insertActions(first, {fill, fields});
    popup->insertSeparator(first);
    if (QAction* saveAs = TextRE->Command(QStringLiteral("SaveAsItem"))) {
        // Drops the connections the editor made to this action, or its own save would run along
        // with SaveAsClick.
        disconnect(saveAs, &QAction::triggered, nullptr, nullptr);
        connect(saveAs, &QAction::triggered, this, &TContactForm::SaveAsClick);
    }
    // currentTextChanged also fires when code selects the type, so the print title is right as
    // soon as FillTypes has run.
    connect(TypeCB, &QComboBox::currentTextChanged, TextRE,
            [this](const QString& type) { TextRE->SetPrintTitle(type); });
}

// Shared by Validate and FillByTemplate, the two places that let the row be written. It reads the
// row, where the type and time handlers have already put their values, so it can run before
// Binder().Store().
bool TContactForm::CheckRequired()
{
    const int type = Value("VIS_VTY_NO").toInt();
    // The general Contact type is refused even if the list offers it: the user has to choose a
    // specific one.
    if (TypeCB->findData(type) < 0 || type == VisType::Contact) {
        ShowMessage(U("Введите ТИП контакта/события. Чтобы тип контакта заполнялся автоматически, "
                      "включите фильтр \"Тип\" в основной форме \"Контакты и поручения\". Для "
                      "отказа от ввода нажмите <Отмена>"));
        return false;
    }
    if (!Value("VIS_DATE_PS").toDateTime().isValid() ||
        !Value("VIS_DATE_PF").toDateTime().isValid()) {
        ShowMessage(U("Введите все обязательные поля. Для отказа от ввода нажмите <Отмена>"));
        return false;
    }
    return true;
}

// The order matters: rights and required fields come first, then the typed values enter the row,
// then widths are checked on the stored values. The file is copied last, so a refusal by the
// earlier checks leaves no copy behind.
bool TContactForm::Validate()
{
    if (!MayStore(OKBtn) || !CheckRequired())
        return false;
    Binder().Store();
    // Derived once more from the final start and minutes, so the stored moment agrees with them.
    Set("VIS_DATE_RE",
        ReminderMoment(Value("VIS_DATE_PS").toDateTime(), Value("VIS_MINU_RE").toInt()));
    if (!Binder().CheckTextWidths())
        return false;
    // The attachment from outside is copied in with the store; the copy goes again when the
    // store is undone.
    if (!FPendingFile.isEmpty() && (FCopied.isEmpty() || !QFileInfo::exists(FCopied))) {
        const TAttachment a = AttachContactFile(FPendingFile, DocsDir());
        if (a.Name.isEmpty()) {
            ShowWarning(a.Error);
            return false;
        }
        FCopied = a.Path;
        // Replaces the bare name set by FileBtnClick with the name the copy was actually given.
        Set("VIS_FILENAME", a.Name);
        if (TDatabase* db = Udi().Database())
            db->RemoveFileOnRollback(a.Path);
    }
    return true;
}

// Return is the main key and Enter the keypad one. The Shift bit alone is tested, so
// Ctrl+Shift+Enter picks the person too. Other keys go on to TEditorForm.
void TContactForm::keyPressEvent(QKeyEvent* event)
{
    // Shift+Enter picks the person; a plain Enter stays a new line in the texts.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) &&
        (event->modifiers() & Qt::ShiftModifier)) {
        PatBtnClick();
        return;
    }
    TEditorForm::keyPressEvent(event);
}

// From here on AlarmToggled ignores the check box, so a toggle during closing no longer alters the
// row.
void TContactForm::Closing()
{
    FClosing = true;
}
