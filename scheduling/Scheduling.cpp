#include "scheduling/Scheduling.h"

#include "scheduling/VisEditors.h"
#include "scheduling/VisForm.h"

void RegisterSchedulingWindows()
{
    RegisterVisitEditor(QStringLiteral("TVisForm"), EditorOf<TVisForm>());
}
