/*
 * Makes typed digits replace a whole section of a date or time field by adjusting the selection
 * just before the field handles the key. One filter object watches both the field and its inner
 * line edit, and an application-wide filter attaches it when a field is shown. The filters pass
 * events on, so the field still does its own parsing and range checks.
 */
#include "core/ui/TypedTime.h"

#include <QApplication>
#include <QDateTimeEdit>
#include <QEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QObject>
#include <QTimer>

namespace {

class TSectionTyping : public QObject
{
public:
    TSectionTyping(QDateTimeEdit* edit, QLineEdit* line) : QObject(edit), FEdit(edit), FLine(line)
    {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if ((watched == FLine || watched == FEdit) && event->type() == QEvent::MouseButtonRelease) {
            const auto* mouse = static_cast<QMouseEvent*>(event);
            // A selection already made, by dragging for instance, is left as the user made it.
            if (mouse->button() == Qt::LeftButton && !FLine->hasSelectedText()) {
                // The flag outlives the timer call, so the first digit can still select the
                // section if nothing is selected by then.
                FClicked = true;
                // Shown selected once the click has placed the caret and so chosen the section.
                QTimer::singleShot(0, FEdit, [this] { SelectCurrentSection(); });
            }
        } else if (watched == FEdit && event->type() == QEvent::KeyPress) {
            const auto* key = static_cast<QKeyEvent*>(event);
            const QString text = key->text();
            const bool typing = !text.isEmpty() && text.at(0).isDigit() &&
                                !(key->modifiers() & (Qt::ControlModifier | Qt::AltModifier));
            // With all 10 characters of "12.05.2024" selected, a typed 3 goes to the first
            // section. A field with a single section is left alone, since there the whole text may
            // be just that section.
            if (typing && FLine->hasSelectedText() &&
                FLine->selectedText().size() == FLine->text().size() && FEdit->sectionCount() > 1)
                FEdit->setSelectedSection(FEdit->sectionAt(0));
            else if (typing && FClicked)
                SelectCurrentSection();
            // Any key ends the effect of the click. Otherwise, in typing 12, the 2 could select
            // the section again and replace the 1.
            FClicked = false;
        }
        return QObject::eventFilter(watched, event);
    }

private:
    // The first digit after a click replaces the clicked section.
    void SelectCurrentSection()
    {
        if (FClicked && !FLine->hasSelectedText() &&
            FEdit->currentSection() != QDateTimeEdit::NoSection)
            FEdit->setSelectedSection(FEdit->currentSection());
    }

    QDateTimeEdit* FEdit;
    QLineEdit* FLine;
    bool FClicked = false;
};

// Gives each date or time field its typing the first time it is shown.
class TSectionTypingEverywhere : public QObject
{
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Show)
            if (auto* edit = qobject_cast<QDateTimeEdit*>(watched))
                TypeIntoSections(edit);
        return QObject::eventFilter(watched, event);
    }
};

const char* const TypingProperty = "KarvelinSectionTyping";

} // namespace

void TypeIntoSections(QDateTimeEdit* edit)
{
    auto* line = edit ? edit->findChild<QLineEdit*>() : nullptr;
    // A field can be shown many times; the property mark keeps a second filter from being
    // installed. A null field is skipped too.
    if (!line || edit->property(TypingProperty).toBool())
        return;
    edit->setProperty(TypingProperty, true);
    auto* typing = new TSectionTyping(edit, line);
    line->installEventFilter(typing);
    edit->installEventFilter(typing);
}

void TypeIntoSectionsEverywhere()
{
    // Does nothing until the application object exists, so it has to be called after that; the
    // application then owns the filter.
    if (qApp)
        qApp->installEventFilter(new TSectionTypingEverywhere(qApp));
}
