/*
 * Announces the stay dialog as a visit editor, then lets the grid and the statistics window
 * register themselves.
 */
#include "scheduling/accommodation/Accommodation.h"

#include "scheduling/VisEditors.h"
#include "scheduling/accommodation/HcpsForm.h"
#include "scheduling/accommodation/VhssForm.h"
#include "scheduling/accommodation/VihForm.h"

void RegisterAccommodationWindows()
{
    RegisterVisitEditor(QStringLiteral("TVihForm"), EditorOf<TVihForm>());
    RegisterHcpsForm();
    RegisterVhssForm();
}
