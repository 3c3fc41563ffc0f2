#pragma once

// The RTF document editor (records subsystem) follows the current record of the list windows:
// while its box "Заполнять шаблонные поля " is ticked, a list window that changes its current
// record hands over the record's keys and the editor fills its placeholders. Its buttons "Перейти
// к предыдущей / следующей записи" step the list of the active window one row, through the
// stepper that window registers under its active-form code.

#include "core/lib/LibData.h"

#include <functional>

// Installed by the editor: whether it follows the lists now, and the filling itself.
struct TEditorFillHooks
{
    std::function<bool()> Following;
    std::function<void()> Refill; // shows the editor and fills from TemplateContext
};
void SetEditorFillHooks(TEditorFillHooks hooks);

// A list window's current record changed: when the editor follows, TemplateContext takes the keys
// (0 for those the window does not have) and the editor fills. Nothing otherwise.
void RefillTemplateEditor(const TTemplateContext& keys);
// The same keeping the context as it is (the staff list).
void RefillTemplateEditorKeepingContext();

// A list window's one-row step (delta -1 or +1): false when its list is not open.
using TRecordStepper = std::function<bool(int delta)>;
void RegisterRecordStepper(int activeFormCode, TRecordStepper stepper);
// Steps the list of the window named by the code; false (nothing done) when none is registered or
// its list is not open.
bool StepActiveRecord(int activeFormCode, int delta);
// One row back or forward in an open list; false when it is not open or empty.
class TQuery;
bool StepListRecord(TQuery& list, int delta);
