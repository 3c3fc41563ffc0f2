/*
 * Builds and runs the booking dialog for one visit record. The constructor creates the widgets,
 * applies the user's options and rights and wires the signals; FirstShown then fills the lists and
 * either sets up a new visit (Tag 1) or shows the stored one. Edits go into the record through
 * Set, MoveRange or the binder, and the read-only texts are looked up again from the keys held
 * there. On OK, Validate decides whether the visit may be stored, and AfterOk queues the writes to
 * other rows that follow from it. The free functions before the class hold the time, completeness
 * and main-specialist rules on plain values, without widgets.
 */
#include "scheduling/VisForm.h"

#include "core/db/Query.h"
#include "core/lib/BaseLib.h"
#include "core/lib/BookingChecks.h"
#include "core/lib/Localization.h"
#include "core/lib/Messages.h"
#include "core/lib/Pickers.h"
#include "core/shell/MainState.h"
#include "core/shell/UserRights.h"
#include "core/ui/Dialogs.h"
#include "core/ui/FieldBinder.h"
#include "core/ui/ModalRunner.h"
#include "core/ui/NamedWidgets.h"
#include "core/ui/PickDate.h"
#include "core/ui/RequiredFields.h"
#include "scheduling/VisData.h"
#include "scheduling/VisWidgets.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QDateEdit>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QTimeEdit>
#include <QVBoxLayout>

namespace {

// The Cyrillic literals in this source are UTF-8; QLatin1String would turn each of their bytes
// into a separate wrong character, so it serves here only for ASCII names.
QString U(const char* text)
{
    return QString::fromUtf8(text);
}

// The function-local static is built on first use, so the clock can be set at any point of
// start-up. While it is empty, VisNow falls back to the system time.
std::function<QDateTime()>& Clock()
{
    static std::function<QDateTime()> clock;
    return clock;
}

// Function numbers for HasUserFunction. The first two grant something, while the third takes
// something away: a user who has it cannot use the pre-booking button.
constexpr int CardIssueRight = 100010;
constexpr int CardReturnRight = 100015;
constexpr int NoPreBookingRight = 100025;
QFrame* Shape(QWidget* parent, const char* name, const QString& hint)
{
    auto* f = new QFrame(parent);
    f->setObjectName(QLatin1String(name));
    f->setFixedSize(14, 14);
    f->setFrameShape(QFrame::Box);
    // Paint changes the Window colour of the palette, which a plain frame shows only when it fills
    // its own background.
    f->setAutoFillBackground(true);
    f->setToolTip(hint);
    return f;
}

// palette() gives a read-only reference, so the colour is changed in a copy and the copy is set
// back.
void Paint(QFrame* f, const QColor& colour)
{
    QPalette p = f->palette();
    p.setColor(QPalette::Window, colour);
    f->setPalette(p);
}

// A group is shown unless the option clearly says no, so a user with no stored option sees it.
// Case and outer spaces do not matter: " FALSE " hides the group, while an unlisted word such as
// "off" leaves it visible.
bool OptionVisible(const QString& value)
{
    const QString v = value.trimmed().toLower();
    return v.isEmpty() || !(v == u"0" || v == u"false" || v == U("нет") || v == u"f");
}

} // namespace

// --- rules -----------------------------------------------------------------------------------

void SetVisClock(std::function<QDateTime()> clock)
{
    // Passing an empty function brings the system time back.
    Clock() = std::move(clock);
}

// The "now" of this dialog's defaults, "today" buttons and service-end warning comes from here, so
// a replaced clock moves them together.
QDateTime VisNow()
{
    return Clock() ? Clock()() : QDateTime::currentDateTime();
}

// A column name cannot be an SQL parameter, so it is put into the text itself; callers must pass
// fixed column names, not input. The user number is bound as usual. Nothing is kept between calls,
// so each call reads the current setting.
QString UserOption(const char* column)
{
    return SelectStr(QStringLiteral("select %1 from OPTIONS where OPT_USE_NO = :UseNo")
                         .arg(QLatin1String(column)),
                     {{QStringLiteral("UseNo"), MainState().UserNo}});
}

// The text must be a whole number to count: "15" gives 15, while an empty option or "abc" gives
// the default of 40.
int VisSlotMinutes()
{
    const QString text = UserOption("OPT_VISDAY_STE").trimmed();
    bool ok = false;
    const int minutes = text.toInt(&ok);
    return ok ? minutes : 40;
}

// The finish stays where it is as long as it is not before the new start, so the length may
// change. With 10:00 to 10:40 and a slot of 40, a start of 10:20 leaves 10:20 to 10:40, and a
// start of 11:00 gives 11:00 to 11:40.
void MoveVisitStart(QDateTime& start, QDateTime& finish, const QDateTime& newStart, int slotMinutes)
{
    start = newStart;
    if (!finish.isValid() || finish < start)
        finish = start.addSecs(qint64(slotMinutes) * 60);
}

// The mirror of MoveVisitStart: the finish is taken as given and the start yields. With 10:00 to
// 10:40 and a slot of 40, a finish of 10:30 keeps the start, and a finish of 09:30 moves it to
// 08:50.
void MoveVisitFinish(QDateTime& start, QDateTime& finish, const QDateTime& newFinish,
                     int slotMinutes)
{
    finish = newFinish;
    if (!start.isValid() || finish < start)
        start = finish.addSecs(-qint64(slotMinutes) * 60);
}

// Joins three demands: the statistics answers the option asks for, a person that fits the mode,
// and the fields needed in both modes. Texts of blanks count as empty.
bool VisitComplete(const TVisitCheck& c)
{
    bool statistics = true;
    // A pre-booking is exempt from the statistics, whatever the option says.
    if (c.PatNo != VisPerson::PreBooking) {
        // Counts answers by null, not by value: a code of 0, such as "Нет", is an answer, and only
        // an untouched group counts as missing.
        const int filled = int(!c.Obr.isNull()) + int(!c.Zap.isNull()) + int(!c.Kon.isNull()) +
                           int(!c.Ord.isNull());
        // Option 2 wants all four groups answered, option 1 at least one; another value asks for
        // nothing. With two groups answered, 1 passes and 2 refuses.
        if (c.Ozkl.trimmed() == u"2")
            statistics = filled == 4;
        else if (c.Ozkl.trimmed() == u"1")
            statistics = filled >= 1;
    }
    // Outside the ordinary mode the visit must belong to the pre-booking person and carry a
    // pseudonym. In the ordinary mode a real client is needed, so switching the mode alone does
    // not make a pre-booking complete.
    bool person = c.PatNo == VisPerson::PreBooking && !c.Pseudonym.trimmed().isEmpty();
    if (c.Ordinary)
        person = c.PatNo != VisPerson::PreBooking && !c.PatName.trimmed().isEmpty();
    return statistics && person && !c.DocName.trimmed().isEmpty() &&
           !c.CabCode.trimmed().isEmpty() && c.HasStart && c.HasFinish && c.HasPayMethod;
}

// The visit's specialist becomes the client's main one when the client came and either has no main
// specialist yet or has no other visit within the window. With 30 days, a main specialist set and
// one recent visit the answer is false; with 0 days the rule is off.
bool SetsMainSpecialist(int mainDays, bool recentEmpty, double currentMain, double statusNo)
{
    return mainDays > 0 && (recentEmpty || currentMain == 0) && statusNo == VisCameStatus;
}

// --- the dialog --------------------------------------------------------------------------------

TVisForm::TVisForm(QWidget* parent) : TVisEditorForm(parent)
{
    // Options and rights are read once while the window is built. Record values are not shown yet:
    // that waits for FirstShown.
    setObjectName(QStringLiteral("VisForm"));
    setWindowTitle(U("Запись на прием"));
    auto* root = new QVBoxLayout(this);

    // Modes.
    auto* modes = new QHBoxLayout;
    VisRedShape1 = Shape(this, "VisRedShape1", U("Запись предварительная по псевдониму"));
    VisRedBtn =
        VisButton(this, "VisRedBtn", U("Пред&запись"), U("Запись предварительная по псевдониму"));
    VisRedShape2 = Shape(this, "VisRedShape2", U("Запись предварительная по псевдониму"));
    VisYelShape1 = Shape(this, "VisYelShape1", U("Запись обычная"));
    VisYelBtn = VisButton(this, "VisYelBtn", U("&Прием"), U("Запись обычная"));
    VisYelShape2 = Shape(this, "VisYelShape2", U("Запись обычная"));
    VisGreShape1 = Shape(this, "VisGreShape1", U("Прием фактически выполнен"));
    VisGreBtn = VisButton(this, "VisGreBtn", U("&Отметить"),
                          U("Проставить фактическое время приема и считать прием выполненным"));
    VisGreShape2 = Shape(this, "VisGreShape2", U("Прием фактически выполнен"));
    // The list needs one element type, and frames and buttons share only the base class, hence the
    // casts.
    for (QWidget* w : {static_cast<QWidget*>(VisRedShape1), static_cast<QWidget*>(VisRedBtn),
                       static_cast<QWidget*>(VisRedShape2), static_cast<QWidget*>(VisYelShape1),
                       static_cast<QWidget*>(VisYelBtn), static_cast<QWidget*>(VisYelShape2),
                       static_cast<QWidget*>(VisGreShape1), static_cast<QWidget*>(VisGreBtn),
                       static_cast<QWidget*>(VisGreShape2)})
        modes->addWidget(w);
    modes->addStretch();
    root->addLayout(modes);

    auto* pages = new QTabWidget(this);
    pages->setObjectName(QStringLiteral("VisPC"));
    root->addWidget(pages, 1);
    auto* main = new QWidget(pages);
    auto* g = new QGridLayout(main);
    int row = 0;
    // Takes `row` by reference, so a label lands in the row being built at that moment; each
    // finished row must be followed by ++row or the next one overlaps it. The label is returned so
    // that the caller can mark or keep it.
    const auto label = [&](const QString& text, int col = 0) {
        auto* l = new QLabel(text, main);
        g->addWidget(l, row, col);
        return l;
    };

    label(U("ID:"));
    IdE = VisReadOnlyEdit(main, "IdE");
    g->addWidget(IdE, row, 1);
    label(U("Тип:"), 2);
    VtyCB = new QComboBox(main);
    VtyCB->setObjectName(QStringLiteral("VtyCB"));
    g->addWidget(VtyCB, row, 3, 1, 2);
    ++row;
    label(U("Дата:"));
    DateDTP = new QDateEdit(main);
    DateDTP->setObjectName(QStringLiteral("DateDTP"));
    DateDTP->setCalendarPopup(true);
    DateDTP->setDisplayFormat(QStringLiteral("dd.MM.yyyy"));
    g->addWidget(DateDTP, row, 1);
    label(U("Статус:"), 2);
    VstCB = new QComboBox(main);
    VstCB->setObjectName(QStringLiteral("VstCB"));
    g->addWidget(VstCB, row, 3, 1, 2);
    ++row;
    const auto timeEdit = [&](const char* name) {
        auto* t = new QTimeEdit(main);
        t->setObjectName(QLatin1String(name));
        t->setDisplayFormat(QStringLiteral("HH:mm"));
        return t;
    };
    // Besides the client or the pseudonym (marked by the mode), the specialist, the room, the
    // planned time and the payment method are required.
    Underlined(label(U("Время план с:")));
    TPickerPS = timeEdit("TPickerPS");
    g->addWidget(TPickerPS, row, 1);
    label(U("по:"), 2);
    TPickerPF = timeEdit("TPickerPF");
    g->addWidget(TPickerPF, row, 3);
    ++row;
    label(U("Время факт с:"));
    TPickerFS = timeEdit("TPickerFS");
    g->addWidget(TPickerFS, row, 1);
    label(U("по:"), 2);
    TPickerFF = timeEdit("TPickerFF");
    g->addWidget(TPickerFF, row, 3);
    ++row;
    PatL = label(U("Пациент:"));
    PatE = VisReadOnlyEdit(main, "PatE");
    SetClientPicker(PatE, [this] { PatSelBtnClick(); });
    g->addWidget(PatE, row, 1, 1, 3);
    PatSelBtn = VisButton(main, "PatSelBtn", QStringLiteral("..."), U("Выбор пациента"));
    g->addWidget(PatSelBtn, row, 4);
    ++row;
    PatNameL = label(U("Псевдоним:"));
    PatNameE = new QLineEdit(main);
    PatNameE->setObjectName(QStringLiteral("PatNameE"));
    g->addWidget(PatNameE, row, 1, 1, 3);
    ++row;
    Underlined(label(U("Врач:")));
    DocE = VisReadOnlyEdit(main, "DocE");
    g->addWidget(DocE, row, 1, 1, 3);
    DocSelBtn = VisButton(main, "DocSelBtn", QStringLiteral("..."), U("Выбор врача"));
    g->addWidget(DocSelBtn, row, 4);
    ++row;
    Underlined(label(U("Кабинет:")));
    CabE = VisReadOnlyEdit(main, "CabE");
    g->addWidget(CabE, row, 1);
    CabSelBtn = VisButton(main, "CabSelBtn", QStringLiteral("..."), U("Выбор кабинета"));
    g->addWidget(CabSelBtn, row, 2);
    ++row;
    label(U("Кресло:"));
    CacE = VisReadOnlyEdit(main, "CacE");
    g->addWidget(CacE, row, 1);
    CacSelBtn = VisButton(main, "CacSelBtn", QStringLiteral("..."),
                          U("Выбор кресла / прибора / рабочего места"));
    g->addWidget(CacSelBtn, row, 2);
    ++row;
    label(U("Услуга:"));
    JobE = VisReadOnlyEdit(main, "JobE");
    g->addWidget(JobE, row, 1, 1, 3);
    JobSelBtn = VisButton(main, "JobSelBtn", QStringLiteral("..."), U("Выбор услуги"));
    g->addWidget(JobSelBtn, row, 4);
    ++row;
    label(U("Цель:"));
    GoalCB = new QComboBox(main);
    GoalCB->setObjectName(QStringLiteral("GoalCB"));
    // The five goals are suggestions: an editable box also takes a goal typed by hand.
    GoalCB->setEditable(true);
    GoalCB->addItems(
        {U("Лечение"), U("Консультация"), U("Профосмотр"), U("Вакцинация"), U("Операция")});
    g->addWidget(GoalCB, row, 1);
    // The payment method takes the wide column with the one of its buttons, as the type does.
    Underlined(label(U("Форма оплаты:"), 2));
    PmtDBC = new QComboBox(main);
    PmtDBC->setObjectName(QStringLiteral("PmtDBC"));
    PmtDBC->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    g->addWidget(PmtDBC, row, 3, 1, 2);
    ++row;
    label(U("Основание и\nкомментарии:"));
    NotesE = new QPlainTextEdit(main);
    NotesE->setObjectName(QStringLiteral("NotesE"));
    NotesE->setMaximumHeight(50);
    g->addWidget(NotesE, row, 1, 1, 4);
    ++row;
    label(U("По вызову:"));
    VibE = VisReadOnlyEdit(main, "VibE");
    g->addWidget(VibE, row, 1);
    label(U("Счет:"), 2);
    OrdE = VisReadOnlyEdit(main, "OrdE");
    // The bill number is for display; no button here changes it.
    OrdE->setEnabled(false);
    g->addWidget(OrdE, row, 3);
    ++row;
    label(U("Оператор:"));
    OpeE = VisReadOnlyEdit(main, "OpeE");
    g->addWidget(OpeE, row, 1, 1, 3);
    ++row;
    // Builds one row for the card's issue or return. The widgets come back through references to
    // the member pointers, and the prefix makes the object names: "Kou" gives DateKouE,
    // DateKouBtn, NowKouBtn, DocKouE and DocKouSelBtn.
    const auto cardRow = [&](const QString& caption, QLineEdit*& date, QPushButton*& cal,
                             QPushButton*& now, QLineEdit*& name, QPushButton*& sel,
                             const char* prefix) {
        label(caption);
        date = new QLineEdit(main);
        date->setObjectName(QStringLiteral("Date%1E").arg(QLatin1String(prefix)));
        date->setReadOnly(true);
        g->addWidget(date, row, 1);
        auto* buttons = new QHBoxLayout;
        cal = VisButton(main, "", QStringLiteral("..."), U("Календарь"));
        cal->setObjectName(QStringLiteral("Date%1Btn").arg(QLatin1String(prefix)));
        now = VisButton(main, "", U("Сегодня"));
        now->setObjectName(QStringLiteral("Now%1Btn").arg(QLatin1String(prefix)));
        buttons->addWidget(cal);
        buttons->addWidget(now);
        g->addLayout(buttons, row, 2);
        name = new QLineEdit(main);
        name->setObjectName(QStringLiteral("Doc%1E").arg(QLatin1String(prefix)));
        name->setReadOnly(true);
        ShowNamesFromStart(name);
        g->addWidget(name, row, 3);
        sel = VisButton(main, "", QStringLiteral("..."), U("Выбор сотрудника"));
        sel->setObjectName(QStringLiteral("Doc%1SelBtn").arg(QLatin1String(prefix)));
        g->addWidget(sel, row, 4);
        ++row;
    };
    cardRow(U("Карта: Выдана:"), DateKouE, DateKouBtn, NowKouBtn, DocKouE, DocKouSelBtn, "Kou");
    cardRow(U("Возврат:"), DateKinE, DateKinBtn, NowKinBtn, DocKinE, DocKinSelBtn, "Kin");
    pages->addTab(main, U("Запись"));

    auto* stats = new QWidget(pages);
    auto* sg = new QGridLayout(stats);
    // The number beside each caption is the button's id in the group, and StoreCodeGroup writes
    // that id into the record. Changing a number therefore changes what is stored, and -1 cannot
    // be used because Qt returns it when nothing is checked.
    ObrGB = VisCodeGroup(stats, "ObrGB", U("Обращение"),
                         {{"Первичное", 10},
                          {"По рекомендации", 15},
                          {"По рекламе", 20},
                          {"Повторное", 25},
                          {"Не определено", 0}},
                         ObrRG);
    ZapGB = VisCodeGroup(stats, "ZapGB", U("Запись"), {{"Первичная", 10}, {"Повторная", 0}}, ZapRG);
    KonGB = VisCodeGroup(stats, "KonGB", U("Консультация"),
                         {{"Первичная", 10},
                          {"Первичная по рекомендации", 15},
                          {"Первичная по рекламе", 20},
                          {"Повторная", 25},
                          {"Нет", 0}},
                         KonRG);
    OrdGB = VisCodeGroup(stats, "OrdGB", U("Лечение"),
                         {{"Первичное", 10}, {"Повторное", 5}, {"Нет", 0}}, OrdRG);
    sg->addWidget(ObrGB, 0, 0);
    sg->addWidget(ZapGB, 0, 1);
    sg->addWidget(KonGB, 1, 0);
    sg->addWidget(OrdGB, 1, 1);
    pages->addTab(stats, U("Статистика"));

    // Read before the tab is added, because the tab's title shows the number. An empty or
    // non-numeric option gives 0, which also switches off the main-specialist rule in AfterOk.
    FMainDays = UserOption("OPT_DOC_MAIN_DAYS").toInt();
    auto* recent = new QWidget(pages);
    auto* rl = new QVBoxLayout(recent);
    // The four columns follow the order of the fields selected in InitRefreshVisN; change both
    // together.
    VisNG = new QTableWidget(0, 4, recent);
    VisNG->setObjectName(QStringLiteral("VisNG"));
    VisNG->setHorizontalHeaderLabels({U("Дата"), U("Спец"), U("Каб"), U("ID")});
    VisNG->setEditTriggers(QAbstractItemView::NoEditTriggers);
    VisNG->horizontalHeader()->setStretchLastSection(true);
    rl->addWidget(VisNG);
    RefreshVisNBtn = VisButton(recent, "RefreshVisNBtn", U("Обновить список"));
    rl->addWidget(RefreshVisNBtn);
    pages->addTab(recent, U("Приемы за %1 дней").arg(FMainDays));

    VisOkCancelRow(this, root, OKBtn, CancelBtn);

    // Settings and rights.
    const std::pair<QGroupBox*, const char*> visibility[] = {{ObrGB, "OPT_VIS_VISIBLE_O"},
                                                             {ZapGB, "OPT_VIS_VISIBLE_Z"},
                                                             {KonGB, "OPT_VIS_VISIBLE_K"},
                                                             {OrdGB, "OPT_VIS_VISIBLE_L"}};
    // Hiding a box leaves the record alone: its field keeps its value and still counts in
    // VisitComplete.
    for (const auto& [box, column] : visibility)
        box->setVisible(OptionVisible(UserOption(column)));
    // The card rights cover the date buttons; the buttons that pick the employee are not touched
    // by them.
    for (QWidget* w : {static_cast<QWidget*>(DateKouBtn), static_cast<QWidget*>(NowKouBtn)})
        w->setEnabled(HasUserFunction(CardIssueRight));
    for (QWidget* w : {static_cast<QWidget*>(DateKinBtn), static_cast<QWidget*>(NowKinBtn)})
        w->setEnabled(HasUserFunction(CardReturnRight));
    // This right works in reverse: having it disables the button.
    VisRedBtn->setEnabled(!HasUserFunction(NoPreBookingRight));
    // The same reversed sense: the read-only right takes OK away. Validate asks MayStore about
    // this button again before storing.
    OKBtn->setEnabled(!HasUserFunction(VisReadOnlyRight));
    // Kept for the window's life: the default length of a new visit and the length used when one
    // end of a range pushes the other.
    FSlot = VisSlotMinutes();

    TQuery& udi = Udi();
    // These six controls exchange their values with the record through the binder. The other
    // fields are written by Set or MoveRange in the handlers, so a new control needs one of these
    // ways or its value is not stored.
    Binder()
        .Bind(PatNameE, &udi, QStringLiteral("VIS_PAT_NAME"))
        .Bind(GoalCB, &udi, QStringLiteral("VIS_GOAL"), true)
        .Bind(NotesE, &udi, QStringLiteral("VIS_NOTES"))
        .Bind(VtyCB, &udi, QStringLiteral("VIS_VTY_NO"))
        .Bind(VstCB, &udi, QStringLiteral("VIS_VST_NO"))
        .Bind(PmtDBC, &udi, QStringLiteral("VIS_PMT_NO"));

    ConnectOkCancel(OKBtn, CancelBtn);
    connect(VisRedBtn, &QPushButton::clicked, this, &TVisForm::VisRedBtnClick);
    connect(VisYelBtn, &QPushButton::clicked, this, &TVisForm::VisYelBtnClick);
    connect(VisGreBtn, &QPushButton::clicked, this, &TVisForm::VisGreBtnClick);
    connect(PatSelBtn, &QPushButton::clicked, this, &TVisForm::PatSelBtnClick);
    connect(DocSelBtn, &QPushButton::clicked, this, &TVisForm::DocSelBtnClick);
    connect(DocKouSelBtn, &QPushButton::clicked, this, &TVisForm::DocKouSelBtnClick);
    connect(DocKinSelBtn, &QPushButton::clicked, this, &TVisForm::DocKinSelBtnClick);
    connect(JobSelBtn, &QPushButton::clicked, this, &TVisForm::JobSelBtnClick);
    PickRoomOn(CabSelBtn, false, "VIS_CAB_NO", CabE);
    PickRoomOn(CacSelBtn, true, "VIS_CAC_NO", CacE);
    connect(NowKouBtn, &QPushButton::clicked, this, &TVisForm::NowKouBtnClick);
    connect(NowKinBtn, &QPushButton::clicked, this, &TVisForm::NowKinBtnClick);
    connect(DateKouBtn, &QPushButton::clicked, this, &TVisForm::DateKouBtnClick);
    connect(DateKinBtn, &QPushButton::clicked, this, &TVisForm::DateKinBtnClick);
    connect(RefreshVisNBtn, &QPushButton::clicked, this, &TVisForm::InitRefreshVisN);
    // The date has no field of its own: a new date counts as a new planned start, made of that
    // date and the time in TPickerPS.
    connect(DateDTP, &QDateEdit::dateChanged, this, [this] { TimePicked(TPickerPS); });
    // The picker is captured by value because the loop variable is gone by the time the signal
    // arrives; it tells TimePicked which end of which range changed.
    for (QTimeEdit* picker : {TPickerPS, TPickerPF, TPickerFS, TPickerFF})
        connect(picker, &QTimeEdit::timeChanged, this, [this, picker] { TimePicked(picker); });
    // `activated` comes from the user's choice and not from code that sets the index, so loading
    // the record does not run this. The statuses depend on the type and must be read again.
    connect(VtyCB, &QComboBox::activated, this, [this] {
        LoadStatuses();
        setWindowTitle(VtyCB->currentText());
    });
    // `idClicked` also answers to the user alone, so showing stored codes does not mark the record
    // as changed. One click stores the four groups together; those still without an answer are
    // skipped in StoreCodeGroup.
    for (QButtonGroup* group : {ObrRG, ZapRG, KonRG, OrdRG})
        connect(group, &QButtonGroup::idClicked, this, [this] {
            StoreCodeGroup(ObrRG, "VIS_OBR");
            StoreCodeGroup(ZapRG, "VIS_ZAP");
            StoreCodeGroup(KonRG, "VIS_KON");
            StoreCodeGroup(OrdRG, "VIS_ORD");
            SetChanged(true);
        });
    PauseRefreshWhileOpen();
    resize(640, 600);
    LocalizeForm(this);
}

TVisForm::~TVisForm() = default;

void TVisForm::LoadLists()
{
    TDatabase* db = Udi().Database();
    // Expects the key in the first field and the caption in the second. The key becomes the item's
    // data as a double, the type LoadStatuses searches with in its own list. The box is emptied
    // first, so a repeated call does not double the entries.
    const auto fill = [db](QComboBox* combo, const QString& sql, const QVariantMap& params) {
        combo->clear();
        TQuery q(db);
        q.SetSql(sql);
        for (auto it = params.begin(); it != params.end(); ++it)
            q.SetParam(it.key(), it.value());
        for (q.Open(); !q.Eof(); q.Next())
            combo->addItem(q.Fields(1).AsString(), q.Fields(0).AsFloat());
    };
    // A stored visit of a method the list hides shows it and keeps it.
    FillVisPayMethods(PmtDBC, db, Tag == 1 ? QVariant() : Value("VIS_PMT_NO"));
    fill(VtyCB, QStringLiteral("select VTY_NO, VTY_NAME from VISTYPES order by VTY_CODE"), {});
}

void TVisForm::LoadStatuses()
{
    // Read before the list is emptied, since the box is bound to this field and the old status
    // must still be known when it is selected again.
    const QVariant keep = Value("VIS_VST_NO");
    VstCB->clear();
    TQuery q(Udi().Database());
    q.SetSql(QStringLiteral("select VST_NO, VST_NAME from VISSTATUS where VST_VTY_NO = :Vty "
                            "order by VST_CODE"));
    // The type chosen in the box comes first, so a type just picked counts at once; the record's
    // type serves while the box has no selection.
    q.SetParam(QStringLiteral("Vty"),
               VtyCB->currentData().isValid() ? VtyCB->currentData() : Value("VIS_VTY_NO"));
    for (q.Open(); !q.Eof(); q.Next())
        VstCB->addItem(q.Fields(1).AsString(), q.Fields(0).AsFloat());
    VstCB->setCurrentIndex(keep.isNull() ? -1 : VstCB->findData(keep.toDouble()));
}

void TVisForm::FirstShown()
{
    // The order matters: the lists must be filled before the binder can select in them, and a new
    // visit needs its defaults set before the binder reads the record.
    LoadLists();
    if (Tag == 1)
        InitNewVisit();
    else
        ShowVisit();
    Binder().Load();
    // Follows the binder's load, because the statuses are chosen by the type that is then
    // selected.
    LoadStatuses();
    ShowNames();
    ShowCodeGroups();
    ShowMarks();
    IdE->setText(Value("VIS_NO").toString());
    // Replaces the title that the mode functions may have set above with the name of the visit's
    // type.
    setWindowTitle(SelectStr(QStringLiteral("select VTY_NAME from VISTYPES where VTY_NO = :No"),
                             {{QStringLiteral("No"), Value("VIS_VTY_NO")}}));
    // A visit made from a call shows the call's number on red.
    const bool fromCall = Value("VIS_VIB_NO").toDouble() != 0;
    VibE->setStyleSheet(fromCall ? QStringLiteral("background: #e10000; color: white") : QString());
    // Stands last because setting the mode and the marks reports a change each time. A stored
    // visit must open as unchanged, while a new one counts as changed even if nothing is touched.
    if (Tag == 1)
        SetChanged(true);
    else
        SetChanged(false);
}

void TVisForm::InitNewVisit()
{
    TVissDM* vis = EnsureVissDM();
    const QDateTime now = VisNow();
    Set("VIS_VTY_NO", VisType::Visit);
    Set("VIS_DATE_PS", vis->DefDateS.isValid() ? vis->DefDateS : now);
    // Without defaults the visit starts now and lasts one slot: at 10:00 with 40 minutes it ends
    // at 10:40.
    Set("VIS_DATE_PF", vis->DefDateF.isValid() ? vis->DefDateF : now.addSecs(qint64(FSlot) * 60));
    // The default specialist is also entered as the one who issues and takes back the card; each
    // can be changed later on its own.
    for (const char* f : {"VIS_DOC_NO", "VIS_DOC_NO_KOU", "VIS_DOC_NO_KIN"})
        Set(f, vis->DefDocNo);
    Set("VIS_CAB_NO", vis->DefCabNo);
    Set("VIS_CAC_NO", vis->DefCacNo);
    Set("VIS_PAT_NO", vis->DefPatNo);
    Set("VIS_ORD_NO", vis->DefOrdNo);
    Set("VIS_OPE_NO", MainState().UserPerNo);
    Set("VIS_OPE_DATE", now);
    const QString pmt = UserOption("OPT_PMT_NO");
    // An empty option leaves the payment method null. Converting it would store 0, and a field
    // holding 0 is no longer null for CheckVisit.
    if (!pmt.isEmpty())
        Set("VIS_PMT_NO", pmt.toDouble());
    // 0 stands for "not from a call", and the field is then left as it is.
    if (vis->DefVibNo != 0)
        Set("VIS_VIB_NO", vis->DefVibNo);
    // The pickers take their values from the fields just set; until then they do not show the new
    // visit's times.
    SyncTimePickers();
    // The origin decides the starting mode. With any other origin neither mode is entered here,
    // and the user picks one by button.
    if (vis->DefOrigin == u"Pse")
        VisRedBtnClick();
    else if (vis->DefOrigin == u"Pat")
        SetPatientMode();
}

void TVisForm::ShowVisit()
{
    SyncTimePickers();
    // The mode is not stored as such; it follows from whether the client is the shared pre-booking
    // person.
    if (Value("VIS_PAT_NO").toDouble() != VisPerson::PreBooking)
        SetPatientMode();
    else
        SetPseudonymMode();
    // An actual start is the sign of a visit that took place.
    if (!Value("VIS_DATE_FS").isNull())
        ShowDoneMarks();
    // Taken before the user can edit anything, so that it describes the visit as it was stored.
    EnsureVissDM()->LogOldText = LogValues(1786, 1787);
}

// Rebuilds the read-only texts from the keys in the record, so it can be called after any change.
// It replaces texts and writes no field.
void TVisForm::ShowNames()
{
    PatE->setText(VisPersonName(Value("VIS_PAT_NO").toDouble()));
    DocE->setText(VisPersonName(Value("VIS_DOC_NO").toDouble()));
    DocKouE->setText(VisPersonName(Value("VIS_DOC_NO_KOU").toDouble()));
    DocKinE->setText(VisPersonName(Value("VIS_DOC_NO_KIN").toDouble()));
    OpeE->setText(VisPersonName(Value("VIS_OPE_NO").toDouble()));
    CabE->setText(VisRoomCode(Value("VIS_CAB_NO").toDouble()));
    CacE->setText(VisRoomCode(Value("VIS_CAC_NO").toDouble()));
    JobE->setText(SelectStr(QStringLiteral("select JOB_NAME from JOBS where JOB_NO = :No"),
                            {{QStringLiteral("No"), Value("VIS_JOB_NO").toDouble()}}));
    const double vib = Value("VIS_VIB_NO").toDouble();
    // Keys are doubles. Without the 'f' format and zero decimals, 1234567 would appear as
    // 1.23457e+06.
    VibE->setText(vib != 0 ? QString::number(vib, 'f', 0) : QString());
    const double ord = Value("VIS_ORD_NO").toDouble();
    OrdE->setText(ord != 0 ? QString::number(ord, 'f', 0) : QString());
    // A null date becomes an invalid one, and its text is empty.
    DateKouE->setText(Value("VIS_DATE_KOU").toDate().toString(QStringLiteral("dd.MM.yyyy")));
    DateKinE->setText(Value("VIS_DATE_KIN").toDate().toString(QStringLiteral("dd.MM.yyyy")));
}

void TVisForm::ShowCodeGroups()
{
    ShowVisCodeGroup(ObrRG, Value("VIS_OBR"));
    ShowVisCodeGroup(ZapRG, Value("VIS_ZAP"));
    ShowVisCodeGroup(KonRG, Value("VIS_KON"));
    ShowVisCodeGroup(OrdRG, Value("VIS_ORD"));
}

void TVisForm::StoreCodeGroup(QButtonGroup* group, const char* field)
{
    // With nothing checked the field keeps its null, which VisitComplete needs to tell an
    // unanswered group from a stored 0.
    if (group->checkedId() != -1)
        Set(field, group->checkedId());
}

// Paints the three pairs from the flags alone, so a caller must set the flags first. Red and
// yellow exclude each other because the mode functions set both flags; green is independent of
// them.
void TVisForm::ShowMarks()
{
    const QColor white(Qt::white);
    Paint(VisRedShape1, FPseudo ? QColor(Qt::red) : white);
    Paint(VisRedShape2, FPseudo ? QColor(Qt::red) : white);
    Paint(VisYelShape1, FOrdinary ? QColor(Qt::yellow) : white);
    Paint(VisYelShape2, FOrdinary ? QColor(Qt::yellow) : white);
    Paint(VisGreShape1, FDone ? QColor(0, 255, 0) : white);
    Paint(VisGreShape2, FDone ? QColor(0, 255, 0) : white);
}

void TVisForm::SyncTimePickers()
{
    // Setting the date and times below fires the same signals as the user's edits. The flag makes
    // TimePicked ignore them; otherwise showing the values would move the ranges and call this
    // method again.
    FSyncing = true;
    const QDateTime ps = Value("VIS_DATE_PS").toDateTime();
    DateDTP->setDate(ps.isValid() ? ps.date() : VisNow().date());
    TPickerPS->setTime(ps.time());
    TPickerPF->setTime(Value("VIS_DATE_PF").toDateTime().time());
    // A missing actual time appears as 00:00, but the field itself stays null.
    TPickerFS->setTime(Value("VIS_DATE_FS").isNull() ? QTime(0, 0)
                                                     : Value("VIS_DATE_FS").toDateTime().time());
    TPickerFF->setTime(Value("VIS_DATE_FF").isNull() ? QTime(0, 0)
                                                     : Value("VIS_DATE_FF").toDateTime().time());
    FSyncing = false;
    // The list of recent visits ends at the planned start, so it is read again whenever the times
    // are shown.
    InitRefreshVisN();
}

// The one date box serves all four time pickers, so a picked planned or actual time falls on that
// day.
QDateTime TVisForm::PickedTime(QTimeEdit* edit) const
{
    return QDateTime(DateDTP->date(), edit->time());
}

void TVisForm::TimePicked(QTimeEdit* picker)
{
    if (FSyncing)
        return;
    // The planned pair moves the planned range, the actual pair the actual one; a new start moves
    // the finish after it, a new finish the start before it.
    const bool fact = picker == TPickerFS || picker == TPickerFF;
    const bool finish = picker == TPickerPF || picker == TPickerFF;
    const QDateTime at = PickedTime(picker);
    // The pair of fields is chosen here, and the lambda applies the rule to their two values.
    // Moving the actual times therefore leaves the planned ones alone, and the other way round.
    MoveRange(fact ? "VIS_DATE_FS" : "VIS_DATE_PS", fact ? "VIS_DATE_FF" : "VIS_DATE_PF",
              [&](QDateTime& s, QDateTime& f) {
                  if (finish)
                      MoveVisitFinish(s, f, at, FSlot);
                  else
                      MoveVisitStart(s, f, at, FSlot);
              });
    // The rule may have moved the other end too, so the pickers are shown again from the record.
    SyncTimePickers();
    // Entering an actual time by hand marks the visit as done, just as the button does.
    // ShowDoneMarks reports the change itself.
    if (fact)
        ShowDoneMarks();
    else
        SetChanged(true);
}

void TVisForm::VisRedBtnClick()
{
    // Going back to a pre-booking replaces the client with the shared pre-booking person and drops
    // the actual times, as such a visit has not taken place. The pseudonym already typed stays.
    Set("VIS_PAT_NO", VisPerson::PreBooking);
    PatE->setText(VisPersonName(VisPerson::PreBooking));
    Set("VIS_DATE_FS", QVariant());
    Set("VIS_DATE_FF", QVariant());
    SyncTimePickers();
    SetPseudonymMode();
    FDone = false;
    // SetPseudonymMode has painted the marks while FDone could still be true, so they are painted
    // again to clear the green.
    ShowMarks();
}

// Changes the flags and the look alone. The client number in the record is the caller's matter:
// VisRedBtnClick sets it first, and ShowVisit has just read it.
void TVisForm::SetPseudonymMode()
{
    FPseudo = true;
    FOrdinary = false;
    ShowMarks();
    setWindowTitle(GetMes(1797));
    PatL->setVisible(false);
    PatNameL->setStyleSheet(QStringLiteral("font-weight: bold; text-decoration: underline; "
                                           "color: maroon"));
    PatNameE->setFocus();
    SetChanged(true);
}

void TVisForm::VisYelBtnClick()
{
    // The record still holds the pre-booking person if it did before, so CheckVisit refuses the
    // visit until a client is picked.
    SetPatientMode();
}

void TVisForm::SetPatientMode()
{
    FPseudo = false;
    FOrdinary = true;
    ShowMarks();
    setWindowTitle(GetMes(1798));
    PatL->setVisible(true);
    PatL->setStyleSheet(QStringLiteral("font-weight: bold; text-decoration: underline; "
                                       "color: maroon"));
    // The pseudonym is no longer required, so its caption turns grey. Its box stays usable, and
    // PatSelBtnClick takes its search word from there.
    PatNameL->setStyleSheet(QStringLiteral("font-weight: bold; color: grey"));
    SetChanged(true);
}

void TVisForm::VisGreBtnClick()
{
    // The planned range is copied as the actual one: a visit planned for 10:00 to 10:40 is
    // recorded as held then. The pickers can correct it afterwards.
    Set("VIS_DATE_FS", Value("VIS_DATE_PS"));
    Set("VIS_DATE_FF", Value("VIS_DATE_PF"));
    SyncTimePickers();
    ShowDoneMarks();
    const double vib = Value("VIS_VIB_NO").toDouble();
    // When the visit came from a call, that call's own row is marked as well. The write goes into
    // the visits module's queue and is not run here.
    if (vib != 0)
        EnsureVissDM()->QueueCloseWrite(
            QStringLiteral("update VISITS set VIS_KON = 1 where VIS_NO = :No"),
            {{QStringLiteral("No"), vib}});
}

void TVisForm::ShowDoneMarks()
{
    FDone = true;
    ShowMarks();
    SetChanged(true);
}

void TVisForm::PatSelBtnClick()
{
    // The picker searches for the pseudonym's first word (a pre-booking's client found).
    double patNo = 0;
    // The text is trimmed before the first word is cut off, as a leading space would give an empty
    // word: " blue coat" searches for "blue". Without a choice the method ends before changing the
    // mode.
    if (!PickKey(TPickerKind::Pat, "VIS_PAT_NO", patNo, true,
                 PatNameE->text().trimmed().section(u' ', 0, 0)))
        return;
    PatE->setText(VisPersonName(patNo));
    // Picking a client turns a pre-booking into an ordinary visit.
    SetPatientMode();
    // The warning informs and does not block: the client is already set, and an empty text means
    // there is nothing to say.
    if (EnsureVissDM()->WarnServiceEnd) {
        const QDate end = VisServiceEnd(patNo);
        const QString warning =
            ServiceEndWarning(end, VisNow().date(), GetMes(1791), GetMes(1792), GetMes(1793));
        if (!warning.isEmpty())
            ShowMessage(warning);
    }
    PatL->setVisible(true);
}

void TVisForm::DocSelBtnClick()
{
    double docNo = 0;
    if (!PickKey(TPickerKind::Doc, "VIS_DOC_NO", docNo))
        return;
    // A new specialist also replaces those of the card's issue and return, including ones picked
    // separately before.
    for (const char* f : {"VIS_DOC_NO_KOU", "VIS_DOC_NO_KIN"})
        Set(f, docNo);
    const QString name = VisPersonName(docNo);
    DocE->setText(name);
    DocKouE->setText(name);
    DocKinE->setText(name);
    // The room follows the specialist and overwrites the one chosen earlier, so a different room
    // has to be picked after the specialist. If no room code results, the empty text makes
    // VisitComplete refuse the visit.
    const double cab =
        SelectFloat(QStringLiteral("select PER_CAB_NO from PERSONS where PER_NO = :No"),
                    {{QStringLiteral("No"), docNo}});
    Set("VIS_CAB_NO", cab);
    CabE->setText(VisRoomCode(cab));
    SetChanged(true);
}

void TVisForm::DocKouSelBtnClick()
{
    // Changes the one who issues the card; the visit's specialist and room stay. DocKinSelBtnClick
    // does the same for the return.
    double docNo = 0;
    if (!PickKey(TPickerKind::Doc, "VIS_DOC_NO_KOU", docNo, false))
        return;
    DocKouE->setText(VisPersonName(docNo));
    SetChanged(true);
}

void TVisForm::DocKinSelBtnClick()
{
    double docNo = 0;
    if (!PickKey(TPickerKind::Doc, "VIS_DOC_NO_KIN", docNo, false))
        return;
    DocKinE->setText(VisPersonName(docNo));
    SetChanged(true);
}

void TVisForm::JobSelBtnClick()
{
    TServicePick pick;
    // The option's number goes to the service picker; an empty option is passed as 0. The record
    // changes after a service has been chosen.
    if (!PickService(UserOption("OPT_TRF_NO").toDouble(), pick))
        return;
    Set("VIS_JOB_NO", pick.JobNo);
    JobE->setText(pick.Name);
    SetChanged(true);
}

void TVisForm::NowKouBtnClick()
{
    // The card dates are days without a time, so midnight is stored. ShowNames then brings the
    // date's text up to date.
    Set("VIS_DATE_KOU", QDateTime(VisNow().date(), QTime(0, 0)));
    ShowNames();
    SetChanged(true);
}

void TVisForm::NowKinBtnClick()
{
    Set("VIS_DATE_KIN", QDateTime(VisNow().date(), QTime(0, 0)));
    ShowNames();
    SetChanged(true);
}

void TVisForm::DateKouBtnClick()
{
    QDate d;
    const QDate at = Value("VIS_DATE_KOU").toDate();
    // The calendar opens on the stored date, or on today when there is none. Leaving it without a
    // choice keeps the old date.
    if (!VisPickDate(at.isValid() ? at : VisNow().date(), d))
        return;
    Set("VIS_DATE_KOU", QDateTime(d, QTime(0, 0)));
    ShowNames();
    SetChanged(true);
}

void TVisForm::DateKinBtnClick()
{
    QDate d;
    const QDate at = Value("VIS_DATE_KIN").toDate();
    if (!VisPickDate(at.isValid() ? at : VisNow().date(), d))
        return;
    Set("VIS_DATE_KIN", QDateTime(d, QTime(0, 0)));
    ShowNames();
    SetChanged(true);
}

void TVisForm::InitRefreshVisN()
{
    // Emptied before the start is checked, so a visit without a planned start shows no rows left
    // from an earlier fill.
    VisNG->setRowCount(0);
    const QDateTime ps = Value("VIS_DATE_PS").toDateTime();
    if (!ps.isValid())
        return;
    TQuery q(Udi().Database());
    // Lists the client's other visits of type 100, leaving out this visit's own row. A visit
    // without a matching specialist drops out through the inner join, while one without a room
    // stays with an empty cell.
    q.SetSql(
        QStringLiteral("select VIS_DATE_PS, PER_FULL_NAME, CAB_CODE, VIS_NO\n"
                       "from VISITS\n"
                       "join PERSONS on (VIS_DOC_NO = PER_NO)\n"
                       "left join CABINETS on (VIS_CAB_NO = CAB_NO)\n"
                       "where (VIS_VTY_NO = 100) and (VIS_PAT_NO = :PatNo) and (VIS_NO <> :Own)\n"
                       "  and (VIS_DATE_PS between :ADate1 and :ADate2)\n"
                       "order by VIS_DATE_PS"));
    q.SetParam(QStringLiteral("PatNo"), Value("VIS_PAT_NO").toDouble());
    q.SetParam(QStringLiteral("Own"), Value("VIS_NO").toDouble());
    // Both ends of the window are included and carry the time of day. With 30 days and a start on
    // 31 March at 10:00, it runs from 1 March at 10:00.
    q.SetParam(QStringLiteral("ADate1"), ps.addDays(-FMainDays));
    q.SetParam(QStringLiteral("ADate2"), ps);
    for (q.Open(); !q.Eof(); q.Next()) {
        const int r = VisNG->rowCount();
        VisNG->insertRow(r);
        VisNG->setItem(r, 0, new QTableWidgetItem(VisTimeText(q.Fields(0).AsDateTime())));
        for (int c = 1; c < 4; ++c)
            VisNG->setItem(r, c, new QTableWidgetItem(q.Fields(c).AsString()));
    }
}

// Gives 1 when the visit may be stored and 0 when it may not. Completeness comes first, so the
// conflict check gets a room, a specialist and both times.
int TVisForm::CheckVisit()
{
    TVisitCheck c;
    c.PatNo = Value("VIS_PAT_NO").toDouble();
    // Names and the room code are taken from the shown texts, so a key that leads to no name
    // counts as missing even though the field has a value.
    c.PatName = PatE->text();
    c.Pseudonym = PatNameE->text();
    c.Ordinary = FOrdinary;
    c.DocName = DocE->text();
    c.CabCode = CabE->text();
    c.HasStart = !Value("VIS_DATE_PS").isNull();
    c.HasFinish = !Value("VIS_DATE_PF").isNull();
    // The method must be in the record and also selected in the list; a stored key the list does
    // not show is not enough.
    c.HasPayMethod = !Value("VIS_PMT_NO").isNull() && PmtDBC->currentIndex() >= 0;
    c.Ozkl = UserOption("OPT_VIS_OZKL");
    c.Obr = Value("VIS_OBR");
    c.Zap = Value("VIS_ZAP");
    c.Kon = Value("VIS_KON");
    c.Ord = Value("VIS_ORD");
    if (!VisitComplete(c)) {
        ShowMessage(GetMes(1788));
        return 0;
    }
    // The conflict check takes the keys as text, so they are written in full, without decimals or
    // an exponent.
    const auto text = [this](const char* field) {
        return QString::number(Value(field).toDouble(), 'f', 0);
    };
    return CheckVisitConflict(text("VIS_CAB_NO"), text("VIS_DOC_NO"),
                              Value("VIS_DATE_PS").toDateTime(), Value("VIS_DATE_PF").toDateTime(),
                              Value("VIS_NO").toDouble())
               ? 1
               : 0;
}

bool TVisForm::Validate()
{
    // Each step runs only if the one before it passed. The log entry stands last, so a visit
    // refused for a missing field or a conflict is not logged as accepted.
    return MayStore(OKBtn) && CheckVisit() == 1 && LogAcceptedVisit(1789, 1790);
}

void TVisForm::AfterOk()
{
    TVissDM* vis = EnsureVissDM();
    const double patNo = Value("VIS_PAT_NO").toDouble();
    vis->CurPatNo = patNo;
    const double vib = Value("VIS_VIB_NO").toDouble();
    // A visit made from a call marks the call's row in VIS_ZAP; VisGreBtnClick marks the same row
    // in VIS_KON once the visit is done.
    if (vib != 0)
        vis->QueueStoreWrite(QStringLiteral("update VISITS set VIS_ZAP = 1 where VIS_NO = :No"),
                             {{QStringLiteral("No"), vib}});
    if (FMainDays > 0) {
        // Picking a client does not refresh the list, so it may still show another client's
        // visits. It is read again because its row count decides below.
        InitRefreshVisN();
        const double main =
            SelectFloat(QStringLiteral("select PER_DOC_NO_MAIN from PERSONS where PER_NO = :No"),
                        {{QStringLiteral("No"), patNo}});
        // No rows means no other visit of type 100 in the window. With 30 days, an empty list and
        // the status of a client who came, this visit's specialist replaces even a main specialist
        // already set.
        if (SetsMainSpecialist(FMainDays, VisNG->rowCount() == 0, main,
                               Value("VIS_VST_NO").toDouble()))
            vis->QueueStoreWrite(
                QStringLiteral("update PERSONS set PER_DOC_NO_MAIN = :Doc where PER_NO = :Pat"),
                {{QStringLiteral("Doc"), Value("VIS_DOC_NO").toDouble()},
                 {QStringLiteral("Pat"), patNo}});
    }
}

void TVisForm::Closing()
{
    // InitNewVisit links a new visit to a call whenever this number is not 0, so it must not
    // outlast the dialog it was meant for.
    EnsureVissDM()->DefVibNo = 0;
}
