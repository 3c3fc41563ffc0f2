#include "catalogue/Catalogue.h"

#include "catalogue/JobsData.h"
#include "catalogue/JobsForm.h"
#include "catalogue/StuffData.h"
#include "catalogue/StuffForm.h"
#include "core/shell/FormsRegistry.h"

void RegisterCatalogueWindows()
{
    AddJobsMessages();
    AddStuffMessages();
    RegisterWindowFactory(21, [](QWidget* owner) { return new TJobsForm(owner); });
    RegisterWindowFactory(60, [](QWidget* owner) { return new TStfsForm(owner); });
}
