#include "scheduling/Scheduling.h"

#include "scheduling/VibForm.h"
#include "scheduling/VisEditors.h"
#include "scheduling/VisForm.h"

void RegisterSchedulingWindows()
{
    RegisterVisitEditor(QStringLiteral("TVisForm"), EditorOf<TVisForm>());
    RegisterVisitEditor(QStringLiteral("TVibForm"), EditorOf<TVibForm>());
}
