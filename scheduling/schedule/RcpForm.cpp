/*
 * Edits one working-hours record by writing the query's fields first and then redrawing the
 * pickers from them, so the record and not the widgets holds the current values. A user's change
 * to the date, start, finish or status goes through MoveTimes, which applies one of the reception
 * rules to start and finish together, since moving one end can move the other. FSyncing marks the
 * redraw, because setting a picker fires the same signals as typing in it. FirstShown fills a new
 * record from the entry template, and AfterOk writes the stored values back to it.
 */
#include "scheduling/schedule/RcpForm.h"

#include "core/db/Query.h"
#include "core/lib/BookingChecks.h"
#include "core/lib/Localization.h"
#include "core/lib/Messages.h"
#include "core/lib/Pickers.h"
#include "core/ui/Dialogs.h"
#include "core/ui/TypedTime.h"
#include "scheduling/VisForm.h"
#include "scheduling/VisWidgets.h"
#include "scheduling/schedule/RcpsData.h"

#include <QButtonGroup>
#include <QDateEdit>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTimeEdit>
#include <QVBoxLayout>

TRcpForm::TRcpForm(QWidget* parent) : TVisEditorForm(parent)
{
    setObjectName(QStringLiteral("RcpForm"));
    setWindowTitle(QStringLiteral("Часы работы"));
    setWindowFlag(Qt::MSWindowsFixedSizeDialogHint);
    auto* root = new QVBoxLayout(this);
    auto* g = new QGridLayout;
    root->addLayout(g);
    // The edits and buttons are passed by reference so that each call sets the form's own
    // pointers; the three calls must therefore come before the connections below.
    const auto pickerRow = [&](int row, const QString& caption, QLineEdit*& edit, const char* name,
                               QPushButton*& button, const char* buttonName, const QString& hint) {
        g->addWidget(new QLabel(caption, this), row, 0);
        edit = VisReadOnlyEdit(this, name);
        g->addWidget(edit, row, 1, 1, 3);
        button = VisButton(this, buttonName, QStringLiteral("..."), hint);
        g->addWidget(button, row, 4);
    };
    pickerRow(0, QStringLiteral("Специалист:"), DocE, "DocE", DocSelBtn, "DocSelBtn",
              QStringLiteral("Выбор специалиста"));
    pickerRow(1, QStringLiteral("Кабинет:"), CabE, "CabE", CabSelBtn, "CabSelBtn",
              QStringLiteral("Выбор помещения"));
    pickerRow(2, QStringLiteral("Кресло:"), CacE, "CacE", CacSelBtn, "CacSelBtn",
              QStringLiteral("Выбор рабочего места / прибора"));
    g->addWidget(new QLabel(QStringLiteral("Дата:"), this), 3, 0);
    DateDTP = new QDateEdit(this);
    DateDTP->setObjectName(QStringLiteral("DateDTP"));
    DateDTP->setCalendarPopup(true);
    DateDTP->setDisplayFormat(QStringLiteral("dd.MM.yyyy"));
    g->addWidget(DateDTP, 3, 1);
    const auto timeEdit = [this](const char* name) {
        auto* t = new QTimeEdit(this);
        t->setObjectName(QLatin1String(name));
        t->setDisplayFormat(QStringLiteral("HH:mm"));
        TypeIntoSections(t);
        return t;
    };
    TPickerSta = timeEdit("TPickerSta");
    TPickerFin = timeEdit("TPickerFin");
    TPickerSta1 = timeEdit("TPickerSta1");
    TPickerFin1 = timeEdit("TPickerFin1");
    // The actual times are for display only: these two pickers are disabled and have no change
    // handler, and SyncPickers fills them from RCP_STA1 and RCP_FIN1.
    TPickerSta1->setEnabled(false);
    TPickerFin1->setEnabled(false);
    g->addWidget(new QLabel(QStringLiteral("Время план с:"), this), 4, 0);
    g->addWidget(TPickerSta, 4, 1);
    g->addWidget(new QLabel(QStringLiteral("по:"), this), 4, 2);
    g->addWidget(TPickerFin, 4, 3);
    g->addWidget(new QLabel(QStringLiteral("Время факт с:"), this), 5, 0);
    g->addWidget(TPickerSta1, 5, 1);
    g->addWidget(new QLabel(QStringLiteral("по:"), this), 5, 2);
    g->addWidget(TPickerFin1, 5, 3);

    auto* statusBox = new QGroupBox(this);
    statusBox->setObjectName(QStringLiteral("StatusRG"));
    auto* sl = new QVBoxLayout(statusBox);
    StatusRG = new QButtonGroup(statusBox);
    for (int i = 0; i < ReceptionStatusItems().size(); ++i) {
        auto* r = new QRadioButton(ReceptionStatusItems()[i], statusBox);
        sl->addWidget(r);
        // The button's id is its index in both status lists, so the two must keep the same order:
        // id 1 shows "Больничный" and stores "БОЛ".
        StatusRG->addButton(r, i);
    }
    ResetBtn = VisButton(statusBox, "ResetBtn", QStringLiteral("Сброс"),
                         QStringLiteral("Сбросить отметки"));
    sl->addWidget(ResetBtn);
    root->addWidget(statusBox);

    VisOkCancelRow(this, root, OKBtn, CancelBtn);

    connect(OKBtn, &QPushButton::clicked, this, &TRcpForm::OKBtnClick);
    connect(CancelBtn, &QPushButton::clicked, this, &TRcpForm::CancelBtnClick);
    connect(DocSelBtn, &QPushButton::clicked, this, &TRcpForm::DocSelBtnClick);
    PickRoomOn(CabSelBtn, false, "RCP_CAB_NO", CabE);
    PickRoomOn(CacSelBtn, true, "RCP_CAC_NO", CacE);
    connect(ResetBtn, &QPushButton::clicked, this, &TRcpForm::ResetBtnClick);
    // idClicked comes from a click and not from setChecked, so marking the stored status in
    // FirstShown does not run StatusClick and clear the hours.
    connect(StatusRG, &QButtonGroup::idClicked, this, &TRcpForm::StatusClick);
    connect(DateDTP, &QDateEdit::dateChanged, this, [this] { DateChanged(); });
    connect(TPickerSta, &QTimeEdit::timeChanged, this, [this] { StartChanged(); });
    connect(TPickerFin, &QTimeEdit::timeChanged, this, [this] { FinishChanged(); });
    LocalizeForm(this);
}

TRcpForm::~TRcpForm() = default;

TQuery& TRcpForm::Udi()
{
    return EnsureRcpsDM()->UdiQuery();
}

// Tag 1 fills the new record from the template; with another tag the record is shown as it was
// read. A new entry ends up marked changed even if nobody touches it, so Validate does not pass it
// over as unchanged.
void TRcpForm::FirstShown()
{
    TRcpsDM* rcp = EnsureRcpsDM();
    if (Tag == 1) {
        Set("RCP_DOC_NO", rcp->DefDocNo);
        // A room of 0 in the template stands for the specialist's own room, looked up here.
        Set("RCP_CAB_NO", rcp->DefCabNo != 0 ? rcp->DefCabNo : VisPersonRoom(rcp->DefDocNo));
        const QDateTime now = VisNow();
        Set("RCP_STA", rcp->DefSta.isValid() ? rcp->DefSta : now);
        Set("RCP_FIN", rcp->DefFin.isValid() ? rcp->DefFin : now);
        Set("RCP_STATUS", rcp->DefStatus.isEmpty() ? QVariant() : QVariant(rcp->DefStatus));
    }
    DocE->setText(VisPersonName(Value("RCP_DOC_NO").toDouble()));
    CabE->setText(VisRoomCode(Value("RCP_CAB_NO").toDouble()));
    CacE->setText(VisRoomCode(Value("RCP_CAC_NO").toDouble()));
    // An empty or unknown code gives -1, which matches no button, so none is marked. The group is
    // made non-exclusive meanwhile because an exclusive one does not let its checked button be
    // cleared.
    const int item = ReceptionStatusCodes().indexOf(Value("RCP_STATUS").toString());
    StatusRG->setExclusive(false);
    for (QAbstractButton* b : StatusRG->buttons())
        b->setChecked(StatusRG->id(b) == item);
    StatusRG->setExclusive(true);
    SyncPickers();
    SetChanged(Tag == 1);
}

void TRcpForm::SyncPickers()
{
    FSyncing = true;
    // A picker that already shows its value is left alone: setting it again would put the caret
    // back while the user types the time digit by digit.
    const auto setTime = [](QTimeEdit* picker, const QTime& time) {
        if (picker->time() != time)
            picker->setTime(time);
    };
    // The date comes from the start alone, today if there is none; of the finish only the time of
    // day is shown.
    const QDateTime sta = Value("RCP_STA").toDateTime();
    const QDate day = sta.isValid() ? sta.date() : VisNow().date();
    if (DateDTP->date() != day)
        DateDTP->setDate(day);
    setTime(TPickerSta, sta.time());
    setTime(TPickerFin, Value("RCP_FIN").toDateTime().time());
    const auto timeOf = [this](const char* f) {
        return Value(f).isNull() ? QTime(0, 0) : Value(f).toDateTime().time();
    };
    setTime(TPickerSta1, timeOf("RCP_STA1"));
    setTime(TPickerFin1, timeOf("RCP_FIN1"));
    FSyncing = false;
}

// The pickers are read back after the move because the rule may have changed the other end too:
// with 09:00-18:00, a start of 19:00 gives a finish of 03:00 the next day, and the finish picker
// must show it.
void TRcpForm::MoveTimes(const std::function<void(QDateTime&, QDateTime&)>& move)
{
    MoveRange("RCP_STA", "RCP_FIN", move);
    SyncPickers();
    SetChanged(true);
}

void TRcpForm::StartChanged()
{
    if (FSyncing)
        return;
    const QDateTime at(DateDTP->date(), TPickerSta->time());
    MoveTimes([&at](QDateTime& s, QDateTime& f) { MoveReceptionStart(s, f, at); });
}

void TRcpForm::DateChanged()
{
    if (FSyncing)
        return;
    const QDate day = DateDTP->date();
    MoveTimes([&day](QDateTime& s, QDateTime& f) { MoveReceptionDate(s, f, day); });
}

// The finish is taken on the day shown. With 09:00-18:00, typing 08:00 pulls the start along and
// leaves 08:00-08:00.
void TRcpForm::FinishChanged()
{
    if (FSyncing)
        return;
    const QDateTime at(DateDTP->date(), TPickerFin->time());
    MoveTimes([&at](QDateTime& s, QDateTime& f) { MoveReceptionFinish(s, f, at); });
}

void TRcpForm::StatusClick(int item)
{
    if (item < 0 || item >= ReceptionStatusCodes().size())
        return;
    const QString code = ReceptionStatusCodes()[item];
    Set("RCP_STATUS", code);
    // A duty code changes no time, but the call is still needed to mark the entry changed.
    MoveTimes([&code](QDateTime& s, QDateTime& f) { ApplyReceptionStatus(code, s, f); });
}

// Only the status is cleared. The hours stay as they are, so an entry that "БОЛ" set to 00:00
// keeps 00:00 until new times are typed.
void TRcpForm::ResetBtnClick()
{
    StatusRG->setExclusive(false);
    for (QAbstractButton* b : StatusRG->buttons())
        b->setChecked(false);
    StatusRG->setExclusive(true);
    Set("RCP_STATUS", QVariant());
    SetChanged(true);
}

void TRcpForm::DocSelBtnClick()
{
    double docNo = 0;
    if (!PickKey(TPickerKind::Doc, "RCP_DOC_NO", docNo))
        return;
    DocE->setText(VisPersonName(docNo));
    // The specialist's own room replaces the chosen one; 0 means there is none, and the room
    // already in the record stays.
    const double room = VisPersonRoom(docNo);
    if (room != 0) {
        Set("RCP_CAB_NO", room);
        CabE->setText(VisRoomCode(room));
    }
    SetChanged(true);
}

bool TRcpForm::Validate()
{
    if (DocE->text().trimmed().isEmpty() || CabE->text().trimmed().isEmpty()) {
        ShowMessage(GetMes(1034));
        return false;
    }
    // An unchanged entry is not stored, so there is nothing to ask about.
    if (!Changed())
        return true;
    return CheckReceptionConflict(Value("RCP_STA").toDateTime(), Value("RCP_FIN").toDateTime(),
                                  Value("RCP_NO").toDouble(), Value("RCP_DOC_NO").toDouble());
}

// Times are kept as text without a day, because the schedule joins them to the day of the selected
// column before the next entry. The specialist is not kept here: the schedule takes that from the
// selected row.
void TRcpForm::AfterOk()
{
    TRcpsDM* rcp = EnsureRcpsDM();
    rcp->DefCabNo = Value("RCP_CAB_NO").toDouble();
    rcp->DefCabCode = CabE->text();
    rcp->DefStatus = Value("RCP_STATUS").toString();
    rcp->DefStaTime = Value("RCP_STA").toDateTime().time().toString(QStringLiteral("hh:mm"));
    rcp->DefFinTime = Value("RCP_FIN").toDateTime().time().toString(QStringLiteral("hh:mm"));
}
