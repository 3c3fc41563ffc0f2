/*
 * Builds the small widgets the visit windows have in common and answers their lookups of names,
 * rooms and dates. The builders return a widget directly or through reference arguments, and Qt
 * parents own what is created; placing it is left to the caller, except for the OK row and the
 * inside of a radio group. The lookups run short queries by a record's number. The pickers write
 * the caller's variables only after a confirmed choice, so a cancelled one changes nothing.
 */
#include "scheduling/VisWidgets.h"

#include "core/db/Query.h"
#include "core/db/SharedQueries.h"
#include "core/lib/BaseLib.h"
#include "core/lib/LibPickers.h"
#include "core/shell/UserRights.h"
#include "core/ui/ModalRunner.h"
#include "core/ui/PickDate.h"

#include <QAction>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace {

constexpr int HiddenPayMethodRight = 100000;

QVariantMap Key(double no)
{
    return {{QStringLiteral("No"), no}};
}

} // namespace

QLineEdit* VisReadOnlyEdit(QWidget* parent, const char* name)
{
    auto* e = new QLineEdit(parent);
    e->setObjectName(QLatin1String(name));
    e->setReadOnly(true);
    // A name longer than the field shows from its beginning, not its tail, and whole as the tip.
    QObject::connect(e, &QLineEdit::textChanged, e, [e](const QString& text) {
        e->setCursorPosition(0);
        e->setToolTip(text);
    });
    return e;
}

QPushButton* VisButton(QWidget* parent, const char* name, const QString& text, const QString& hint)
{
    auto* b = new QPushButton(text, parent);
    b->setObjectName(QLatin1String(name));
    b->setToolTip(hint);
    // A focused auto-default button would take Enter in a dialog; with this off, Enter still goes
    // to the dialog's default button.
    b->setAutoDefault(false);
    if (text == u"...")
        b->setFixedWidth(32);
    return b;
}

QPushButton* VisBarButton(QWidget* parent, const char* name, const QString& text,
                          const QString& hint)
{
    auto* b = VisNamed(new QPushButton(text, parent), name);
    b->setToolTip(hint);
    return b;
}

void VisPagingPair(QWidget* parent, bool forward, QPushButton*& week, QPushButton*& day,
                   const std::function<void(int)>& move)
{
    const QString weekHint =
        QString::fromUtf8(forward ? "Листать на неделю вперед" : "Листать на неделю назад");
    const QString dayHint =
        QString::fromUtf8(forward ? "Листать на день вперед" : "Листать на день назад");
    // The buttons are created from left to right as they stand in the bar, because Qt's default
    // tab order follows creation order.
    if (forward) {
        day = VisBarButton(parent, "DayFwdBtn", QStringLiteral(">"), dayHint);
        week = VisBarButton(parent, "WeekFwdBtn", QStringLiteral(">>"), weekHint);
    } else {
        week = VisBarButton(parent, "WeekBackBtn", QStringLiteral("<<"), weekHint);
        day = VisBarButton(parent, "DayBackBtn", QStringLiteral("<"), dayHint);
    }
    const int sign = forward ? 1 : -1;
    // Sign times step gives the shift: the back week button calls move(-7), the forward day button
    // move(1). The function is copied into each connection, so the caller's object need not
    // outlive this call.
    for (const auto& [button, days] : {std::pair{week, 7}, std::pair{day, 1}}) {
        button->setMaximumWidth(32);
        QObject::connect(button, &QPushButton::clicked, parent,
                         [move, shift = sign * days] { move(shift); });
    }
}

void VisRoomFilter(QWidget* parent, QLineEdit*& codeE, QPushButton*& selBtn)
{
    codeE = VisNamed(new QLineEdit(parent), "CabCodeE");
    codeE->setReadOnly(true);
    codeE->setMaximumWidth(60);
    selBtn = VisBarButton(parent, "CabSelBtn", QStringLiteral("..."),
                          QString::fromUtf8("Выбор помещения"));
    selBtn->setMaximumWidth(32);
}

void ConnectVisRoomFilter(QWidget* window, QPushButton* selBtn, double& roomNo, QLineEdit* codeE,
                          QCheckBox* filterCB, const std::function<void()>& refresh)
{
    // The room number is captured by reference and written at click time, so the variable must
    // live as long as the connection does, for instance as a member of the window, whose
    // destruction ends it.
    QObject::connect(selBtn, &QPushButton::clicked, window, [&roomNo, codeE, filterCB, refresh] {
        const TLibPickResult r = LibPickers().Pick({TLibPicker::Cabinet, 0});
        if (!r.Ok)
            return;
        roomNo = r.Number(QStringLiteral("CAB_NO"));
        codeE->setText(r.Text(QStringLiteral("CAB_CODE")));
        // Clicking a lit box would put the filter out, so here the refresh is called directly. An
        // unlit box is clicked instead, and the refresh is left to what the window connected to
        // it.
        if (filterCB->isChecked())
            refresh();
        else
            filterCB->click();
    });
}

QAction* VisGridAction(QWidget* window, QWidget* grid, const QString& text, const QKeySequence& key,
                       const std::function<void()>& slot)
{
    auto* a = new QAction(text, window);
    a->setShortcut(key);
    a->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    QObject::connect(a, &QAction::triggered, window, slot);
    grid->addAction(a);
    return a;
}

void VisOkCancelRow(QWidget* dialog, QBoxLayout* layout, QPushButton*& ok, QPushButton*& cancel)
{
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    ok = VisButton(dialog, "OKBtn", QStringLiteral("OK"));
    ok->setDefault(true);
    cancel = VisButton(dialog, "CancelBtn", QString::fromUtf8("Отмена"));
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    layout->addLayout(buttons);
}

QGroupBox* VisCodeGroup(QWidget* parent, const char* name, const QString& caption,
                        const std::vector<std::pair<const char*, int>>& items, QButtonGroup*& group)
{
    auto* box = new QGroupBox(caption, parent);
    box->setObjectName(QLatin1String(name));
    auto* layout = new QVBoxLayout(box);
    // The stored value serves as the button's id, which is how ShowVisCodeGroup finds the button
    // again. A value of -1 cannot be used: QButtonGroup would assign an id of its own, and its
    // checkedId() returns -1 for no choice.
    group = new QButtonGroup(box);
    for (const auto& [text, value] : items) {
        auto* r = new QRadioButton(QString::fromUtf8(text), box);
        layout->addWidget(r);
        group->addButton(r, value);
    }
    return box;
}

void ShowVisCodeGroup(QButtonGroup* group, const QVariant& value)
{
    QAbstractButton* b = value.isNull() ? nullptr : group->button(value.toInt());
    // An exclusive group does not let its checked button be unchecked, so exclusivity is lifted
    // while the marks are set. Otherwise a null value, or a code without a button, would leave the
    // previous record's mark standing.
    group->setExclusive(false);
    for (QAbstractButton* each : group->buttons())
        each->setChecked(each == b);
    group->setExclusive(true);
}

void FillVisPayMethods(QComboBox* combo, TDatabase* db, const QVariant& stored)
{
    combo->clear();
    TQuery q(db);
    q.SetSql(HasUserFunction(HiddenPayMethodRight)
                 ? QStringLiteral("select PMT_NO, PMT_NAME from PAYMETHODS order by PMT_CODE")
                 : QStringLiteral("select PMT_NO, PMT_NAME from PAYMETHODS where PMT_NO <> 121 "
                                  "order by PMT_CODE"));
    for (q.Open(); !q.Eof(); q.Next())
        combo->addItem(q.Fields(1).AsString(), q.Fields(0).AsFloat());
    // A record stored with method 121 and shown to a user without the right is the usual case: the
    // list lacks 121, findData gives -1, and the name is read and appended after the ordered
    // methods. Item data are doubles, so searches have to pass a double too. A number with no row
    // in PAYMETHODS adds nothing.
    if (!stored.isNull() && combo->findData(stored.toDouble()) < 0) {
        TQuery name(db);
        name.SetSql(QStringLiteral("select PMT_NAME from PAYMETHODS where PMT_NO = :No"));
        name.SetParam(QStringLiteral("No"), stored.toDouble());
        name.Open();
        if (!name.Eof())
            combo->addItem(name.Fields(0).AsString(), stored.toDouble());
    }
}

QString VisPersonName(double perNo)
{
    // Key 0 is the system's "no person" row: nobody is chosen.
    if (perNo == 0)
        return QString();
    return SelectStr(QStringLiteral("select PER_FULL_NAME from PERSONS where PER_NO = :No"),
                     Key(perNo));
}

QString VisRoomCode(double cabNo)
{
    // Room 0 means no room, so the code is empty without a query.
    if (cabNo == 0)
        return QString();
    return SelectStr(QStringLiteral("select CAB_CODE from CABINETS where CAB_NO = :No"),
                     Key(cabNo));
}

double VisPersonRoom(double perNo)
{
    return SelectFloat(QStringLiteral("select PER_CAB_NO from PERSONS where PER_NO = :No"),
                       Key(perNo));
}

QDate VisServiceEnd(double perNo)
{
    TQuery q(MainDatabase());
    q.SetSql(QStringLiteral("select PER_PASPORT_DATE from PERSONS where PER_NO = :No"));
    q.SetParam(QStringLiteral("No"), perNo);
    q.Open();
    // An invalid date stands both for an unknown person and for an empty column; test isValid()
    // before comparing with it.
    return q.Eof() || q.Fields(0).IsNull() ? QDate() : q.Fields(0).AsDate();
}

bool VisPickDate(const QDate& start, QDate& chosen)
{
    TPickDateForm picker;
    picker.SetDate(start);
    if (ShowModal(&picker) != QDialog::Accepted)
        return false;
    // After OK the date is written even when it is invalid, so callers have to go by the returned
    // value.
    chosen = picker.GetDate();
    return chosen.isValid();
}

bool VisPickRoom(bool place, TQuery& record, const char* field, QLineEdit* codeE)
{
    const TLibPickResult r =
        LibPickers().Pick({place ? TLibPicker::CabinetRow : TLibPicker::Cabinet, 0});
    if (!r.Ok)
        return false;
    // The record receives the room's number, while the code goes to the edit for display only.
    record.FieldByName(QLatin1String(field)).SetValue(r.Number(QStringLiteral("CAB_NO")));
    codeE->setText(r.Text(QStringLiteral("CAB_CODE")));
    return true;
}
