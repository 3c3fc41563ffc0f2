#include "core/ui/GridCommands.h"

#include "core/db/Query.h"

#include <QAction>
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
