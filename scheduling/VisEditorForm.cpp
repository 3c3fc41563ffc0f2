#include "scheduling/VisEditorForm.h"

#include "core/db/Query.h"
#include "scheduling/VisData.h"
#include "scheduling/VisWidgets.h"

#include <QKeyEvent>
#include <QLineEdit>

TQuery& TVisEditorForm::Udi()
{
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
    if (FClientEdit && (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) &&
        (event->modifiers() & Qt::ControlModifier)) {
        FPickClient();
        return;
    }
    TEditorForm::keyPressEvent(event);
}
