/*
 * Reads a numeric key from a query's current row and fills a widget's action list with commands
 * and separators. A command that mirrors a button is built like a plain one and then tied to the
 * button's enabled state. The owner widget is parent to the actions, so they go when it goes.
 */
#include "core/ui/GridCommands.h"

#include "core/db/Query.h"

#include <QAbstractButton>
#include <QAction>
#include <QEvent>
#include <QPointer>
#include <QWidget>

double CurrentRowKey(TQuery& query, const QString& field)
{
    return query.Active() && !query.IsEmpty() ? query.FieldByName(field).AsFloat() : 0;
}

QAction* AddGridAction(QWidget* owner, const char* name, const QString& text,
                       const QKeySequence& key, std::function<void()> run)
{
    auto* action = new QAction(text, owner);
    action->setObjectName(QLatin1String(name));
    if (!key.isEmpty()) {
        action->setShortcut(key);
        // With Qt's default window-wide context, two grids in one window using the same key would
        // make it ambiguous, and neither command would run.
        action->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    }
    QObject::connect(action, &QAction::triggered, owner, [run = std::move(run)] { run(); });
    owner->addAction(action);
    return action;
}

void AddGridSeparator(QWidget* owner)
{
    auto* separator = new QAction(owner);
    separator->setSeparator(true);
    owner->addAction(separator);
}

namespace {

// Keeps a menu command enabled exactly while its button is.
class TEnabledFollower : public QObject
{
public:
    TEnabledFollower(QAbstractButton* button, QAction* action) : QObject(action), FAction(action)
    {
        action->setEnabled(button->isEnabled());
        button->installEventFilter(this);
    }
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // Qt also sends this event when a parent widget is disabled, so the command follows the
        // button's effective state.
        if (event->type() == QEvent::EnabledChange)
            FAction->setEnabled(static_cast<QWidget*>(watched)->isEnabled());
        return false;
    }

private:
    QAction* FAction;
};

} // namespace

QAction* AddButtonItem(QWidget* owner, const char* name, const QString& text,
                       QAbstractButton* button)
{
    // The action belongs to the owner and can outlive the button; the guarded pointer then turns
    // the command into a no-op.
    QAction* action =
        AddGridAction(owner, name, text, {}, [button = QPointer<QAbstractButton>(button)] {
            if (button && button->isEnabled())
                button->click();
        });
    new TEnabledFollower(button, action);
    return action;
}
