/*
 * Finds the caption label that belongs to an input field and underlines it. UnderlineCaptions
 * passes each field through FieldCaption and hands the result, possibly null, to Underlined.
 */
#include "core/ui/RequiredFields.h"

#include <QFormLayout>
#include <QLabel>

namespace {

// Searches nested layouts depth first. Spacers have a null widget, so w must not be null;
// FieldCaption ensures that.
bool LayoutHolds(QLayout* layout, const QWidget* w)
{
    if (!layout)
        return false;
    for (int i = 0; i < layout->count(); ++i) {
        QLayoutItem* item = layout->itemAt(i);
        if (item->widget() == w || LayoutHolds(item->layout(), w))
            return true;
    }
    return false;
}

} // namespace

QLabel* FieldCaption(const QWidget* field)
{
    if (!field)
        return nullptr;
    QWidget* window = field->window();
    // Buddies are tried first over the whole window, so an explicit buddy wins over the form row.
    for (QLabel* label : window->findChildren<QLabel*>())
        if (label->buddy() == field)
            return label;
    for (const QFormLayout* form : window->findChildren<QFormLayout*>())
        for (int row = 0; row < form->rowCount(); ++row) {
            QLayoutItem* item = form->itemAt(row, QFormLayout::FieldRole);
            QLayoutItem* caption = form->itemAt(row, QFormLayout::LabelRole);
            if (!item || !caption)
                continue;
            QWidget* box = item->widget();
            // A row whose caption is not a QLabel yields null through the cast.
            if (box == field || (box && box->isAncestorOf(field)) ||
                LayoutHolds(item->layout(), field))
                return qobject_cast<QLabel*>(caption->widget());
        }
    return nullptr;
}

void UnderlineCaptions(std::initializer_list<QWidget*> fields)
{
    for (QWidget* field : fields)
        Underlined(FieldCaption(field));
}

QLabel* Underlined(QLabel* label)
{
    if (label) {
        QFont f = label->font();
        f.setUnderline(true);
        label->setFont(f);
    }
    return label;
}
