/*
 * Plugs the catalogue into the rest of the program with a single call: messages are added, window
 * factories are registered under numbered slots, and the service, diagnosis and library pickers
 * are handed over as functions. The lambdas build nothing at registration; each makes a new window
 * when it is called, for the owner passed to it then.
 */
#include "catalogue/Catalogue.h"

#include "catalogue/diagnoses/DiasForm.h"
#include "catalogue/diagnoses/DiasSel.h"
#include "catalogue/pricelist/JobsData.h"
#include "catalogue/pricelist/JobsForm.h"
#include "catalogue/pickers/JobsSel.h"
#include "catalogue/pickers/JobsSet.h"
#include "catalogue/objects/ObjSel.h"
#include "catalogue/materials/StuffData.h"
#include "catalogue/materials/StuffForm.h"
#include "catalogue/materials/StuffSel.h"
#include "core/lib/LibPickers.h"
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
    RegisterLibPicker(TLibPicker::Stuff, PickLibraryStuff);
    RegisterLibPicker(TLibPicker::Obj, PickLibraryObject);
}
