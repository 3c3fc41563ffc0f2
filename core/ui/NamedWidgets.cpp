#include "core/ui/NamedWidgets.h"

#include "core/db/Query.h"
#include "core/db/QueryModel.h"

#include <QCheckBox>
#include <QHeaderView>
#include <QIcon>
#include <QLineEdit>
#include <QPushButton>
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
    b->setChecked(checked);
    return b;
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
    QObject::connect(edit, &QLineEdit::textChanged, edit, [edit](const QString& text) {
        edit->setCursorPosition(0);
        edit->setToolTip(text);
    });
}

void SetupRowGrid(QTableView* grid)
{
    grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid->setSelectionMode(QAbstractItemView::SingleSelection);
    grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid->verticalHeader()->hide();
    grid->verticalHeader()->setDefaultSectionSize(20);
}

QTableView* NamedRowGrid(QWidget* parent, const char* name)
{
    auto* grid = new QTableView(parent);
    grid->setObjectName(QString::fromLatin1(name));
    SetupRowGrid(grid);
    return grid;
}

void TitleColumns(TQueryModel* model,
                  std::initializer_list<std::pair<const char*, const char*>> titles)
{
    for (const auto& [field, title] : titles)
        model->SetColumnTitle(QString::fromLatin1(field), QString::fromUtf8(title));
}
