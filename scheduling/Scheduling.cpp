#include "scheduling/Scheduling.h"

#include "scheduling/VibForm.h"
#include "scheduling/VisEditors.h"
#include "scheduling/VisForm.h"
#include "scheduling/accommodation/Accommodation.h"
#include "scheduling/premises/CabSel.h"
#include "scheduling/premises/HieCab.h"
#include "scheduling/premises/HiesForm.h"
#include "scheduling/register/VissForm.h"
#include "scheduling/contacts/Contacts.h"
#include "scheduling/schedule/RcpsData.h"
#include "scheduling/grids/VisDayForm.h"
#include "scheduling/schedule/RcpsForm.h"

#include "core/shell/ModuleNames.h"
#include "core/shell/RecordOpeners.h"

void RegisterSchedulingWindows()
{
    InstallCabinetPicker();
    RegisterPremisesWindows();
    // The room card, from the premises window, the booking grid and the accommodation windows.
    RegisterRecordOpener(RecordForm::HieCab, [](double key) {
        return key != 0 ? UpdateRoom(key) : InsertRoom(nullptr);
    });
    // A specialist's working hours open in their dialog wherever the system names them.
    RegisterRecordOpener(RecordForm::Rcp, [](double key) {
        return key != 0 ? EnsureRcpsDM()->UpdateReception(key) : EnsureRcpsDM()->InsertReception();
    });
    RegisterVisitEditor(QStringLiteral("TVisForm"), EditorOf<TVisForm>());
    RegisterVisitEditor(QStringLiteral("TVibForm"), EditorOf<TVibForm>());
    RegisterVissForm();
    RegisterContactWindows();
    RegisterVisGridWindows();
    RegisterRcpsForm();
    RegisterAccommodationWindows();
}
