/*
 * Edits one call-list entry directly in the record that Udi() holds open. The payment method,
 * goal, contact count and notes travel through the field binder; dates, people and results are
 * written with Set and read back into their widgets by ShowValues. The constructor only builds and
 * wires the controls: the record is first read in FirstShown, which fills a new call with defaults
 * or shows a stored one. Two flags steer the change handling: FSyncing silences the date handler
 * while ShowValues loads, and FInitialised lets FormChange stamp the edit time only once loading
 * is over. On OK, Validate decides whether the entry may be stored.
 */
#include "scheduling/VibForm.h"

#include "core/db/Query.h"
#include "core/lib/BaseLib.h"
#include "core/lib/Localization.h"
#include "core/lib/Messages.h"
#include "core/lib/Pickers.h"
#include "core/lib/UdiData.h"
#include "core/shell/MainState.h"
#include "core/shell/UserRights.h"
#include "core/ui/Dialogs.h"
#include "core/ui/FieldBinder.h"
#include "core/ui/RequiredFields.h"
#include "scheduling/VisData.h"
#include "scheduling/VisForm.h"
#include "scheduling/VisWidgets.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QDateEdit>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

QString U(const char* text)
{
    return QString::fromUtf8(text);
}

} // namespace

TVibForm::TVibForm(QWidget* parent) : TVisEditorForm(parent)
{
    setObjectName(QStringLiteral("VibForm"));
    setWindowTitle(U("Вызов на плановый визит"));
    auto* root = new QVBoxLayout(this);
    auto* g = new QGridLayout;
    root->addLayout(g);
    int row = 0;
    // Captures row by reference, so each label lands in the row that is current at the time of the
    // call; a label therefore has to be added before the ++row that closes its line.
    const auto label = [&](const QString& text, int col = 0) {
        auto* l = new QLabel(text, this);
        g->addWidget(l, row, col);
        return l;
    };
    label(U("ID:"));
    IdE = VisReadOnlyEdit(this, "IdE");
    g->addWidget(IdE, row, 1);
    ++row;
    // The call date, the client and the specialist are required.
    Underlined(label(U("Дата вызова:")));
    DatePsE = new QDateEdit(this);
    DatePsE->setObjectName(QStringLiteral("DatePsE"));
    DatePsE->setDisplayFormat(QStringLiteral("dd.MM.yyyy"));
    g->addWidget(DatePsE, row, 1);
    DatePsBtn = VisButton(this, "DatePsBtn", QStringLiteral("..."), U("Календарь"));
    g->addWidget(DatePsBtn, row, 2);
    // The button moves the date by CallMoveDays, which is 182 days, so the half year of its hint
    // is a fixed count of days and not six calendar months.
    MoveBtn =
        VisButton(this, "MoveBtn", U("Пе&ренести..."), U("Перенести вызов на полгода вперед"));
    g->addWidget(MoveBtn, row, 3);
    ++row;
    PatL = label(U("Клиент:"));
    Underlined(PatL);
    PatE = VisReadOnlyEdit(this, "PatE");
    SetClientPicker(PatE, [this] { PatSelBtnClick(); });
    g->addWidget(PatE, row, 1, 1, 2);
    PatSelBtn = VisButton(this, "PatSelBtn", QStringLiteral("..."), U("Выбор клиента"));
    g->addWidget(PatSelBtn, row, 3);
    ++row;
    // Pointers to the members, because the loop creates the edits and has to assign them. Two
    // phones share a grid row: for i = 0 the label goes to column 0 and the edit to column 1, for
    // i = 1 they go to columns 2 and 3, and the odd index then moves on to the next row.
    QLineEdit** phones[] = {&Phone1E, &Phone2E, &Phone3E, &Phone4E};
    for (int i = 0; i < 4; ++i) {
        label(U("Телефон %1:").arg(i + 1), (i % 2) * 2);
        *phones[i] = VisReadOnlyEdit(this, "");
        (*phones[i])->setObjectName(QStringLiteral("Phone%1E").arg(i + 1));
        g->addWidget(*phones[i], row, (i % 2) * 2 + 1);
        if (i % 2)
            ++row;
    }
    Underlined(label(U("Специалист:")));
    DocE = VisReadOnlyEdit(this, "DocE");
    g->addWidget(DocE, row, 1, 1, 2);
    DocSelBtn = VisButton(this, "DocSelBtn", QStringLiteral("..."), U("Выбор специалиста"));
    g->addWidget(DocSelBtn, row, 3);
    ++row;
    label(U("Тип визита:"));
    GoalCB = new QComboBox(this);
    GoalCB->setObjectName(QStringLiteral("GoalCB"));
    // Editable, so the two entries are suggestions and another goal can be typed.
    GoalCB->setEditable(true);
    GoalCB->addItems({U("Плановый"), U("Профосмотр")});
    g->addWidget(GoalCB, row, 1);
    label(U("ФО:"), 2);
    PmtDBC = new QComboBox(this);
    PmtDBC->setObjectName(QStringLiteral("PmtDBC"));
    g->addWidget(PmtDBC, row, 3);
    ++row;

    auto* contact = new QGroupBox(U("Отметка о контакте "), this);
    auto* cg = new QGridLayout(contact);
    cg->addWidget(new QLabel(U("Дата контакта:"), contact), 0, 0);
    DateKouE = VisReadOnlyEdit(contact, "DateKouE");
    cg->addWidget(DateKouE, 0, 1);
    DateKouBtn = VisButton(contact, "DateKouBtn", QStringLiteral("..."), U("Календарь"));
    cg->addWidget(DateKouBtn, 0, 2);
    NowKouBtn = VisButton(contact, "NowKouBtn", U("&Сегодня"));
    cg->addWidget(NowKouBtn, 0, 3);
    cg->addWidget(new QLabel(U("К-во контактов:"), contact), 1, 0);
    KmE = new QLineEdit(contact);
    KmE->setObjectName(QStringLiteral("KmE"));
    cg->addWidget(KmE, 1, 1);
    g->addWidget(contact, row, 0, 1, 4);
    ++row;
    label(U("Примечание:"));
    NotesE = new QPlainTextEdit(this);
    NotesE->setObjectName(QStringLiteral("NotesE"));
    NotesE->setMaximumHeight(50);
    g->addWidget(NotesE, row, 1, 1, 3);
    ++row;
    label(U("Ответственный:"));
    OpeE = VisReadOnlyEdit(this, "OpeE");
    g->addWidget(OpeE, row, 1, 1, 2);
    OpeSelBtn = VisButton(this, "OpeSelBtn", QStringLiteral("..."), U("Выбор оператора"));
    g->addWidget(OpeSelBtn, row, 3);
    ++row;
    label(U("Дата редакции:"));
    OpeDateE = VisReadOnlyEdit(this, "OpeDateE");
    g->addWidget(OpeDateE, row, 1);
    label(U("Номер записи:"), 2);
    VisNoE = VisReadOnlyEdit(this, "VisNoE");
    g->addWidget(VisNoE, row, 3);
    ++row;

    auto* results = new QGroupBox(U("Результат контакта "), this);
    auto* rl = new QHBoxLayout(results);
    // The number beside each caption is the button's id, and the click handler stores that id as
    // it is. "Не согласился" thus writes 0 to VIS_OBR, which is a given answer and differs from a
    // null field.
    rl->addWidget(VisCodeGroup(results, "ObrGB", QString(),
                               {{"Согласился", 1}, {"Не согласился", 0}}, ObrRG));
    rl->addWidget(
        VisCodeGroup(results, "ZapGB", QString(), {{"Записался", 1}, {"Не записался", 0}}, ZapRG));
    rl->addWidget(
        VisCodeGroup(results, "KonGB", QString(), {{"Пришел", 1}, {"Не пришел", 0}}, KonRG));
    rl->addWidget(
        VisCodeGroup(results, "OrdGB", QString(), {{"Начал лечение", 1}, {"Нет", 0}}, OrdRG));
    root->addWidget(results);

    // Creates OKBtn and CancelBtn through the reference parameters, so it has to run before OKBtn
    // is disabled or connected below.
    VisOkCancelRow(this, root, OKBtn, CancelBtn);
    // Call-list entries are refused to a user with the read-only right for visits wherever they
    // are stored (the register's writes check it), so OK is off for him from the start rather
    // than refusing what he typed afterwards.
    OKBtn->setEnabled(!HasUserFunction(VisReadOnlyRight));

    // The same record that Value and Set work on, so a field changed by a button handler reaches
    // its bound control at the next Binder().Load().
    TQuery& udi = Udi();
    Binder()
        .Bind(GoalCB, &udi, QStringLiteral("VIS_GOAL"), true)
        .Bind(PmtDBC, &udi, QStringLiteral("VIS_PMT_NO"))
        .Bind(KmE, &udi, QStringLiteral("VIS_KM"))
        .Bind(NotesE, &udi, QStringLiteral("VIS_NOTES"));
    connect(&Binder(), &TFieldBinder::ChangedSet, this, &TVibForm::FormChange);
    ConnectOkCancel(OKBtn, CancelBtn);
    connect(MoveBtn, &QPushButton::clicked, this, &TVibForm::MoveBtnClick);
    connect(NowKouBtn, &QPushButton::clicked, this, &TVibForm::NowKouBtnClick);
    connect(DatePsBtn, &QPushButton::clicked, this, &TVibForm::DatePsBtnClick);
    connect(DateKouBtn, &QPushButton::clicked, this, &TVibForm::DateKouBtnClick);
    connect(PatSelBtn, &QPushButton::clicked, this, &TVibForm::PatSelBtnClick);
    connect(DocSelBtn, &QPushButton::clicked, this, &TVibForm::DocSelBtnClick);
    connect(OpeSelBtn, &QPushButton::clicked, this, &TVibForm::OpeSelBtnClick);
    // A date typed in the edit replaces only the day and keeps the stored time: 05.03.2024 14:30
    // changed to the 7th becomes 07.03.2024 14:30. The FSyncing test keeps the setDate in
    // ShowValues from writing back to the record and counting as an edit.
    connect(DatePsE, &QDateEdit::dateChanged, this, [this](const QDate& d) {
        if (FSyncing)
            return;
        Set("VIS_DATE_PS", QDateTime(d, Value("VIS_DATE_PS").toDateTime().time()));
        FormChange();
    });
    // Ties each result group to its field. The clicks need no FSyncing guard, because idClicked is
    // emitted for the user's clicks and not when ShowVisCodeGroup checks a button from code.
    const std::pair<QButtonGroup*, const char*> groups[] = {
        {ObrRG, "VIS_OBR"}, {ZapRG, "VIS_ZAP"}, {KonRG, "VIS_KON"}, {OrdRG, "VIS_ORD"}};
    // The field name is copied into the lambda as a plain pointer; it points to a string literal,
    // so it stays valid for as long as the connection lives.
    for (const auto& [group, field] : groups)
        connect(group, &QButtonGroup::idClicked, this, [this, f = field](int id) {
            Set(f, id);
            FormChange();
        });
    PauseRefreshWhileOpen();
    resize(560, 560);
    // Comes last, when all the widgets of the dialog exist.
    LocalizeForm(this);
}

TVibForm::~TVibForm() = default;

// Marks the entry as changed and, once it is initialised, also renews the edit time in the record
// and on screen. Before that only the changed mark is set, so loading a stored call does not
// overwrite its VIS_OPE_DATE.
void TVibForm::FormChange()
{
    SetChanged(true);
    if (FInitialised) {
        Set("VIS_OPE_DATE", VisNow());
        OpeDateE->setText(VisTimeText(VisNow()));
    }
}

void TVibForm::FirstShown()
{
    // A stored entry of a method the list hides shows it and keeps it.
    FillVisPayMethods(PmtDBC, Udi().Database(), Tag == 1 ? QVariant() : Value("VIS_PMT_NO"));
    // Tag 1 is an insert. The payment methods are already in the combo box at this point, because
    // both branches load the bound controls through ShowValues.
    if (Tag == 1)
        InitNewCall();
    else
        ShowCall();
}

// Brings every control in line with the record. The button handlers call it after changing fields,
// so a value has to be in the record before the call or the old one is shown again.
void TVibForm::ShowValues()
{
    // Raised around the whole load, as setDate below emits dateChanged.
    FSyncing = true;
    Binder().Load();
    IdE->setText(Value("VIS_NO").toString());
    const QDateTime ps = Value("VIS_DATE_PS").toDateTime();
    // An entry without a call date shows today here, while its field stays null; CheckRequired
    // therefore tests the field and not this widget.
    DatePsE->setDate(ps.isValid() ? ps.date() : VisNow().date());
    PatE->setText(VisPersonName(Value("VIS_PAT_NO").toDouble()));
    // The phones belong to the client's row in PERSONS, so they are read afresh for whichever
    // client the entry names. With no such row all four edits are emptied, which removes the
    // phones of a client shown before.
    TQuery q(Udi().Database());
    q.SetSql(QStringLiteral("select PER_PHONE1, PER_PHONE2, PER_PHONE3, PER_PHONE4 from PERSONS "
                            "where PER_NO = :No"));
    q.SetParam(QStringLiteral("No"), Value("VIS_PAT_NO").toDouble());
    q.Open();
    QLineEdit* phones[] = {Phone1E, Phone2E, Phone3E, Phone4E};
    for (int i = 0; i < 4; ++i)
        phones[i]->setText(q.Eof() ? QString() : q.Fields(i).AsString());
    DocE->setText(VisPersonName(Value("VIS_DOC_NO").toDouble()));
    OpeE->setText(VisPersonName(Value("VIS_OPE_NO").toDouble()));
    OpeDateE->setText(VisTimeText(Value("VIS_OPE_DATE").toDateTime()));
    DateKouE->setText(Value("VIS_DATE_KOU").toDate().toString(QStringLiteral("dd.MM.yyyy")));
    ShowVisCodeGroup(ObrRG, Value("VIS_OBR"));
    ShowVisCodeGroup(ZapRG, Value("VIS_ZAP"));
    ShowVisCodeGroup(KonRG, Value("VIS_KON"));
    ShowVisCodeGroup(OrdRG, Value("VIS_ORD"));
    FSyncing = false;
}

// Fills the new record from the defaults the caller left in the visits module, then shows it.
// ShowValues has to follow the last Set, since it reads the names, phones and dates from the
// record.
void TVibForm::InitNewCall()
{
    TVissDM* vis = EnsureVissDM();
    const QDateTime now = VisNow();
    // A call without a date from its caller is planned for today.
    Set("VIS_DATE_PS",
        vis->DefDateS.isValid() ? vis->DefDateS : QDateTime(now.date(), QTime(0, 0)));
    // Falls back on the start just set above, so VIS_DATE_PS must be written first.
    Set("VIS_DATE_PF", vis->DefDateF.isValid() ? vis->DefDateF : Value("VIS_DATE_PS"));
    TUdiDM* udi = UdiDM();
    // A type handed over in NewVtyNo wins; without the module or with 0 there, the entry becomes
    // an ordinary call.
    Set("VIS_VTY_NO", udi && udi->NewVtyNo != 0 ? udi->NewVtyNo : double(VisType::Call));
    Set("VIS_DOC_NO", vis->DefDocNo);
    Set("VIS_PAT_NO", vis->DefPatNo);
    Set("VIS_ORD_NO", vis->DefOrdNo);
    // The user's own default payment method; with an empty option the field is left alone.
    const QString pmt = UserOption("OPT_PMT_NO");
    if (!pmt.isEmpty())
        Set("VIS_PMT_NO", pmt.toDouble());
    Set("VIS_OPE_NO", MainState().UserPerNo);
    Set("VIS_OPE_DATE", now);
    Set("VIS_CAB_NO", VisPersonRoom(vis->DefDocNo));
    ShowValues();
    // A new call counts as changed from the start, even if the user accepts the defaults without
    // typing.
    SetChanged(true);
    FInitialised = true;
}

void TVibForm::ShowCall()
{
    ShowValues();
    // Keeps the values as they were before any edit; LogVis later writes them after "Было " in the
    // log note.
    EnsureVissDM()->LogOldText = LogValues(1767, 1768);
    // Looks for a visit that names this call in VIS_VIB_NO. If there is one, its number is shown
    // on red, so that the user sees that the client is already booked.
    const QString booked = SelectStr(
        QStringLiteral("select VIS_NO from VISITS where VIS_VIB_NO = :No order by VIS_NO"),
        {{QStringLiteral("No"), Value("VIS_NO").toDouble()}});
    VisNoE->setText(booked);
    VisNoE->setStyleSheet(booked.isEmpty() ? QString()
                                           : QStringLiteral("background: #e10000; color: white"));
    // After the load, so that filling the controls does not count as an edit. FInitialised
    // follows, and from then on each change stamps the edit time.
    SetChanged(false);
    FInitialised = true;
}

void TVibForm::MoveBtnClick()
{
    // Counts from the stored call date and keeps its time: 01.03.2024 becomes 30.08.2024.
    Set("VIS_DATE_PS", Value("VIS_DATE_PS").toDateTime().addDays(CallMoveDays));
    ShowValues();
    // A second press would add another 182 days to the date already moved.
    MoveBtn->setEnabled(false);
    FormChange();
}

void TVibForm::NowKouBtnClick()
{
    // Logs one more contact, made today. A null count reads as 0, so the first contact gives 1.
    // The button is then switched off, so the same contact is not counted twice by a repeated
    // press.
    Set("VIS_KM", Value("VIS_KM").toInt() + 1);
    Set("VIS_DATE_KOU", QDateTime(VisNow().date(), QTime(0, 0)));
    ShowValues();
    NowKouBtn->setEnabled(false);
    FormChange();
}

void TVibForm::DatePsBtnClick()
{
    // The calendar opens at the contact date if there is one, otherwise at today. A picked date is
    // stored at midnight, unlike a date typed in the edit, which keeps the stored time.
    const QDate kou = Value("VIS_DATE_KOU").toDate();
    QDate d;
    if (!VisPickDate(kou.isValid() ? kou : VisNow().date(), d))
        return;
    Set("VIS_DATE_PS", QDateTime(d, QTime(0, 0)));
    ShowValues();
    FormChange();
}

void TVibForm::DateKouBtnClick()
{
    // Mirrors the call date's button: the calendar opens at the planned call date. The count of
    // contacts is not touched here; NowKouBtn raises it.
    const QDate ps = Value("VIS_DATE_PS").toDate();
    QDate d;
    if (!VisPickDate(ps.isValid() ? ps : VisNow().date(), d))
        return;
    Set("VIS_DATE_KOU", QDateTime(d, QTime(0, 0)));
    ShowValues();
    FormChange();
}

void TVibForm::PatSelBtnClick()
{
    double patNo = 0;
    if (!PickKey(TPickerKind::Pat, "VIS_PAT_NO", patNo))
        return;
    ShowValues();
    FormChange();
    // Only informs: the client is already chosen and stays chosen, even if his service has ended.
    if (EnsureVissDM()->WarnServiceEnd) {
        const QString warning = ServiceEndWarning(
            VisServiceEnd(patNo), VisNow().date(), U("Обслуживание клиента закончено "),
            U("Обслуживание клиента заканчивается через "), GetMes(1774));
        if (!warning.isEmpty())
            ShowMessage(warning);
    }
    PatL->setVisible(true);
}

void TVibForm::DocSelBtnClick()
{
    double docNo = 0;
    if (!PickKey(TPickerKind::Doc, "VIS_DOC_NO", docNo, false))
        return;
    // One choice fills three specialist fields, and the room is replaced by that of the new
    // specialist, so the entry does not keep a room that belonged to the previous one.
    for (const char* f : {"VIS_DOC_NO_KOU", "VIS_DOC_NO_KIN"})
        Set(f, docNo);
    Set("VIS_CAB_NO", VisPersonRoom(docNo));
    ShowValues();
    FormChange();
}

void TVibForm::OpeSelBtnClick()
{
    double opeNo = 0;
    if (!PickKey(TPickerKind::Doc, "VIS_OPE_NO", opeNo, false))
        return;
    ShowValues();
    FormChange();
}

// Returns 1 when the entry is complete and 0 after telling the user otherwise. The client and the
// specialist are judged by the names shown, so a key for which no name was found counts as
// missing.
int TVibForm::CheckRequired()
{
    if (PatE->text().trimmed().isEmpty() || DocE->text().trimmed().isEmpty() ||
        Value("VIS_DATE_PS").isNull()) {
        ShowMessage(U("Введите все подчеркнутые поля и признаки. Для отказа от ввода нажмите "
                      "\"Отмена\""));
        return 0;
    }
    return 1;
}

bool TVibForm::Validate()
{
    // The order matters: the right to store comes first, then the required fields, and
    // LogAcceptedVisit is reached only by an entry that passed both.
    return MayStore(OKBtn) && CheckRequired() == 1 && LogAcceptedVisit(1770, 1771);
}

void TVibForm::AfterOk()
{
    // Leaves the client of the stored call in the visits module for the windows that go on from
    // it.
    EnsureVissDM()->CurPatNo = Value("VIS_PAT_NO").toDouble();
}

void TVibForm::Closing()
{
    // Changes signalled while the dialog closes no longer stamp the edit time.
    FInitialised = false;
}
