/*
 * Gives list windows a check that the clients list exists and an ID filter that returns a
 * condition, binds the number into the caller's parameters and supplies the note that
 * ShowNumberNote displays.
 */
#include "records/ListWindowParts.h"

#include "core/db/NumberText.h"
#include "core/shell/FormsRegistry.h"
#include "core/ui/Dialogs.h"

#include <QLabel>

bool ClientsListOpen()
{
    if (FormsRegistry().Created(ClientsSlot))
        return true;
    ShowMessage(QStringLiteral("Для работы этой функции список клиентов должен быть активирован. "
                               "Просто откройте список клиентов и снова вернитесь в эту форму."));
    return false;
}

TIdFilter IdFilter(const QString& text, const QString& condition, QVariantMap& params)
{
    const QString typed = text.trimmed();
    if (typed.isEmpty())
        return {};
    bool ok = false;
    const qlonglong id = typed.toLongLong(&ok);
    // Text such as "12a" leaves `params` untouched, so this condition must not name :Id; being
    // false for each row, it empties the list.
    if (!ok)
        return {QStringLiteral("and (1 = 0)"),
                QStringLiteral("ID: ") + NotANumberMessage(typed, true)};
    params.insert(QStringLiteral("Id"), id);
    return {condition, QString()};
}

QLabel* NumberNoteLabel(QWidget* parent)
{
    auto* label = new QLabel(parent);
    label->setObjectName(QStringLiteral("NumberNoteL"));
    label->setStyleSheet(QStringLiteral("color: #c00000"));
    label->hide();
    return label;
}

void ShowNumberNote(QLabel* label, const QString& note)
{
    label->setText(note);
    label->setVisible(!note.isEmpty());
}
