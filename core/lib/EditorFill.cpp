/*
 * Keeps the editor's fill hooks and a map of record steppers by form code, so that list windows
 * and the editor reach each other only through these functions.
 */
#include "core/lib/EditorFill.h"

#include "core/db/Query.h"

#include <map>

namespace {

TEditorFillHooks& Hooks()
{
    static TEditorFillHooks hooks;
    return hooks;
}

std::map<int, TRecordStepper>& Steppers()
{
    static std::map<int, TRecordStepper> steppers;
    return steppers;
}

} // namespace

void SetEditorFillHooks(TEditorFillHooks hooks)
{
    Hooks() = std::move(hooks);
}

void RefillTemplateEditor(const TTemplateContext& keys)
{
    if (!Hooks().Following || !Hooks().Following() || !Hooks().Refill)
        return;
    // Set before Refill, which takes no arguments, and only after the checks, so an editor that is
    // not following leaves the context untouched.
    TemplateContext = keys;
    Hooks().Refill();
}

void RefillTemplateEditorKeepingContext()
{
    if (Hooks().Following && Hooks().Following() && Hooks().Refill)
        Hooks().Refill();
}

void RegisterRecordStepper(int activeFormCode, TRecordStepper stepper)
{
    if (stepper)
        Steppers()[activeFormCode] = std::move(stepper);
    else
        Steppers().erase(activeFormCode);
}

bool StepActiveRecord(int activeFormCode, int delta)
{
    const auto it = Steppers().find(activeFormCode);
    return it != Steppers().end() && it->second && it->second(delta);
}

bool StepListRecord(TQuery& list, int delta)
{
    if (!list.Active() || list.IsEmpty())
        return false;
    // Only the sign counts: -3 goes back one row, 0 goes forward.
    if (delta < 0)
        list.Prior();
    else
        list.Next();
    return true;
}
