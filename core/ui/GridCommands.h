#pragma once

// What the list windows ask of a grid's current row and of its own menu: the key of the current
// row, and the commands of a grid's popup menu (the widget's actions, shown with
// Qt::ActionsContextMenu) with keys that work while the grid has the focus.

#include <QKeySequence>
#include <QString>

#include <functional>

class QAbstractButton;
class QAction;
class QWidget;
class TQuery;

// The value of a key field of the query's current row; 0 when the query is closed or empty.
double CurrentRowKey(TQuery& query, const QString& field);

// A command added to the widget's actions, named (an empty name leaves it unnamed); a key given
// works while the widget or one of its children has the focus.
QAction* AddGridAction(QWidget* owner, const char* name, const QString& text,
                       const QKeySequence& key, std::function<void()> run);
// A separator line between the widget's commands.
void AddGridSeparator(QWidget* owner);

// A command of the widget's menu that does what the button does, enabled while the button is.
QAction* AddButtonItem(QWidget* owner, const char* name, const QString& text,
                       QAbstractButton* button);
