#include "catalogue/Catalogue.h"

#include "catalogue/DiasForm.h"
#include "catalogue/DiasSel.h"
#include "catalogue/JobsData.h"
#include "catalogue/JobsForm.h"
#include "catalogue/JobsSel.h"
#include "catalogue/JobsSet.h"
#include "catalogue/ObjSel.h"
#include "catalogue/StuffData.h"
#include "catalogue/StuffForm.h"
#include "core/lib/Pickers.h"
#include "core/shell/FormsRegistry.h"

void RegisterCatalogueWindows()
{
    AddJobsMessages();
    AddStuffMessages();
    RegisterWindowFactory(21, [](QWidget* owner) { return new TJobsForm(owner); });
    RegisterWindowFactory(60, [](QWidget* owner) { return new TStfsForm(owner); });
    RegisterServiceSetPicker(RunServiceSetPicker);
    RegisterServicePicker(RunServicePicker);
    RegisterWindowFactory(ObjectsSlot, NewObjectsWindow);
    RegisterWindowFactory(10, [](QWidget* owner) { return new TDiasForm(owner); });
    InstallDiagnosisPicker();
}
