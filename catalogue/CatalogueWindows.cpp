#include "catalogue/Catalogue.h"

#include "catalogue/JobsData.h"
#include "catalogue/JobsForm.h"
#include "core/shell/FormsRegistry.h"

void RegisterCatalogueWindows()
{
    AddJobsMessages();
    RegisterWindowFactory(21, [](QWidget* owner) { return new TJobsForm(owner); });
}
