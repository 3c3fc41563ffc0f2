/*
 * Gives dialogs that edit one row of a live query their shared behaviour. Fields are read and
 * written straight through the query, so no copy of the row is held here. The first show takes the
 * refresh pause and then fills the dialog; closing runs the dialog's own step, then the base's,
 * then releases the pause. OK hands the log text to the visits module.
 */
#include "scheduling/VisEditorForm.h"

#include "core/db/Query.h"
#include "core/shell/UserRights.h"
#include "scheduling/VisData.h"
#include "scheduling/VisWidgets.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>

TVisEditorForm::TVisEditorForm(QWidget* parent) : TEditorForm(parent) {}

TVisEditorForm::~TVisEditorForm() = default;

TQuery& TVisEditorForm::Udi()
{
    // Overriding this redirects the field access and pickers, while LogAcceptedVisit still writes
    // to the visits module.
    return EnsureVissDM()->UdiQuery();
}

QVariant TVisEditorForm::Value(const char* field)
{
    return Udi().FieldByName(QLatin1String(field)).Value();
}

void TVisEditorForm::Set(const char* field, const QVariant& value)
{
    Udi().FieldByName(QLatin1String(field)).SetValue(value);
}

QString TVisEditorForm::LogValues(int startMessage, int cardMessage)
{
    return VisLogValues(Value("VIS_DATE_PS").toDateTime(), startMessage,
                        Value("VIS_DATE_KOU").toDateTime(), cardMessage,
                        Value("VIS_DATE_KIN").toDateTime());
}

void TVisEditorForm::PickRoom(bool places, const char* field, QLineEdit* edit)
{
    if (VisPickRoom(places, Udi(), field, edit))
        SetChanged(true);
}

bool TVisEditorForm::PickKey(TPickerKind kind, const char* field, double& key, bool positioned,
                             const QString& startText)
{
    TPickRequest request;
    if (positioned)
        request.CurrentNo = Value(field).toDouble();
    request.StartText = startText;
    TPickResult r;
    // Cancelling leaves the caller's key untouched too. Unlike PickRoom, success does not call
    // SetChanged here.
    if (!RunPicker(kind, request, r))
        return false;
    key = r.Key;
    Set(field, key);
    return true;
}

void TVisEditorForm::PickRoomOn(QPushButton* button, bool places, const char* field,
                                QLineEdit* edit)
{
    // The field name is captured as a bare pointer, so it must outlive the connection, as a string
    // literal does.
    connect(button, &QPushButton::clicked, this,
            [this, places, field, edit] { PickRoom(places, field, edit); });
}

void TVisEditorForm::MoveRange(const char* startField, const char* finishField,
                               const std::function<void(QDateTime&, QDateTime&)>& move)
{
    // Both ends are read before either is written: a move adding 30 minutes turns 10:00-11:00 into
    // 10:30-11:30. An empty field reaches the move as an invalid time.
    QDateTime start = Value(startField).toDateTime(), finish = Value(finishField).toDateTime();
    move(start, finish);
    Set(startField, start);
    Set(finishField, finish);
}

void TVisEditorForm::ConnectOkCancel(QPushButton* ok, QPushButton* cancel)
{
    connect(ok, &QPushButton::clicked, this, &TVisEditorForm::OKBtnClick);
    connect(cancel, &QPushButton::clicked, this, [this] {
        SetChanged(false);
        CancelBtnClick();
    });
}

bool TVisEditorForm::MayStore(const QPushButton* ok) const
{
    return ok->isEnabled() && !HasUserFunction(VisReadOnlyRight);
}

bool TVisEditorForm::LogAcceptedVisit(int startMessage, int cardMessage)
{
    EnsureVissDM()->LogNewText = LogValues(startMessage, cardMessage);
    if (Tag != 1 && !Changed())
        EnsureVissDM()->MarkUnchangedOk();
    return true;
}

void TVisEditorForm::showEvent(QShowEvent* event)
{
    TEditorForm::showEvent(event);
    if (FShownOnce)
        return;
    // Set before FirstShown, so a show event raised during the filling cannot start it again.
    FShownOnce = true;
    if (FPauseRefresh)
        FRefreshPause = std::make_unique<TVisitRefreshPause>();
    FirstShown();
}

void TVisEditorForm::done(int result)
{
    Closing();
    TEditorForm::done(result);
    // A dialog still visible here has stayed open and keeps its pause; Closing may therefore run
    // more than once.
    if (!isVisible())
        FRefreshPause.reset();
}

void TVisEditorForm::SetClientPicker(QLineEdit* edit, std::function<void()> pick)
{
    FClientEdit = edit;
    FPickClient = std::move(pick);
    edit->installEventFilter(this);
}

bool TVisEditorForm::eventFilter(QObject* watched, QEvent* event)
{
    if (FClientEdit && watched == FClientEdit && event->type() == QEvent::MouseButtonPress) {
        FPickClient();
        return true;
    }
    return TEditorForm::eventFilter(watched, event);
}

void TVisEditorForm::keyPressEvent(QKeyEvent* event)
{
    // The mask test also accepts Ctrl with further modifiers, such as the keypad's.
    if (FClientEdit && (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) &&
        (event->modifiers() & Qt::ControlModifier)) {
        FPickClient();
        return;
    }
    TEditorForm::keyPressEvent(event);
}
