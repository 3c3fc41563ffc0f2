/*
 * Builds and configures the standard widgets of a window, so that callers only lay them out and
 * connect them. The factories create a widget under the given parent and set its object name,
 * which is how QObject::findChild can later reach it. The other functions work on widgets or a
 * model the caller already holds, and nothing is kept between calls.
 */
#include "core/ui/NamedWidgets.h"

#include "core/db/Query.h"
#include "core/db/QueryModel.h"
#include "core/db/SharedQueries.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QIcon>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTableView>

QPushButton* NamedButton(QWidget* parent, const char* name, const QString& text,
                         const QString& hint, const char* icon)
{
    auto* b = new QPushButton(text, parent);
    b->setObjectName(QString::fromLatin1(name));
    if (icon)
        b->setIcon(QIcon::fromTheme(QString::fromLatin1(icon)));
    if (!hint.isEmpty())
        b->setToolTip(hint);
    return b;
}

QCheckBox* NamedCheckBox(QWidget* parent, const char* name, const QString& text, bool checked)
{
    auto* b = new QCheckBox(text, parent);
    b->setObjectName(QString::fromLatin1(name));
    // Set before the caller can connect anything, so the initial state triggers no slot.
    b->setChecked(checked);
    return b;
}

QRadioButton* NamedRadioButton(QWidget* parent, const char* name, const QString& text)
{
    auto* b = new QRadioButton(text, parent);
    b->setObjectName(QString::fromLatin1(name));
    return b;
}

QWidget* ButtonPanel(QWidget* parent, std::initializer_list<QAbstractButton*> buttons)
{
    auto* panel = new QWidget(parent);
    auto* row = new QHBoxLayout(panel);
    row->setContentsMargins(0, 0, 0, 0);
    // addWidget moves each button under the panel, whatever parent it was made with; radio buttons
    // exclude one another by parent.
    for (QAbstractButton* b : buttons)
        row->addWidget(b);
    return panel;
}

QHBoxLayout* LeftRow(std::initializer_list<QWidget*> widgets)
{
    // Made without a parent, so it belongs to the caller until it is installed in a widget or
    // another layout.
    auto* row = new QHBoxLayout;
    for (QWidget* w : widgets)
        row->addWidget(w);
    row->addStretch(1);
    return row;
}

QLineEdit* NamedLineEdit(QWidget* parent, const char* name, const QString& text, bool readOnly)
{
    auto* e = new QLineEdit(text, parent);
    e->setObjectName(QString::fromLatin1(name));
    e->setReadOnly(readOnly);
    return e;
}

void ShowNamesFromStart(QLineEdit* edit)
{
    // Only later changes are caught: text the box already holds gets no tip, so connect before
    // filling it.
    QObject::connect(edit, &QLineEdit::textChanged, edit, [edit](const QString& text) {
        edit->setCursorPosition(0);
        edit->setToolTip(text);
    });
}

void SetupRowGrid(QTableView* grid, int rowHeight)
{
    grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid->setSelectionMode(QAbstractItemView::SingleSelection);
    grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid->verticalHeader()->hide();
    if (rowHeight > 0)
        grid->verticalHeader()->setDefaultSectionSize(rowHeight);
}

QTableView* NamedRowGrid(QWidget* parent, const char* name, int rowHeight)
{
    auto* grid = new QTableView(parent);
    grid->setObjectName(QString::fromLatin1(name));
    SetupRowGrid(grid, rowHeight);
    return grid;
}

void AddQueryItems(QComboBox* box, const QString& sql, const char* textField, const char* keyField)
{
    TQuery q(MainDatabase());
    q.SetSql(sql);
    // Items are appended to those already in the box, so a second call adds to the list. Keys are
    // stored as floating-point values.
    for (q.Open(); !q.Eof(); q.Next())
        box->addItem(q.FieldByName(QLatin1String(textField)).AsString(),
                     q.FieldByName(QLatin1String(keyField)).AsFloat());
}

void TitleColumns(TQueryModel* model,
                  std::initializer_list<std::pair<const char*, const char*>> titles)
{
    // Field names are read as Latin-1, but titles as UTF-8, so they may hold any script.
    for (const auto& [field, title] : titles)
        model->SetColumnTitle(QString::fromLatin1(field), QString::fromUtf8(title));
}
