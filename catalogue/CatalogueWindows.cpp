#include "catalogue/Catalogue.h"

#include "catalogue/JobsData.h"

void RegisterCatalogueWindows()
{
    AddJobsMessages();
}
