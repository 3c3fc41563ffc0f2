/*
 * Calls each subsystem's own registration function in turn, with the schema hooks first, and keeps
 * no state itself. No list is scanned here, so a new subsystem takes part only once its header and
 * its call are added.
 */
#include "app/Modules.h"

#include "catalogue/Catalogue.h"
#include "clients/dicts/Dictionaries.h"
#include "contracts/Contracts.h"
#include "core/shell/AdminWindows.h"
#include "courses/Courses.h"
#include "exchange/Exchange.h"
#include "finance/Finance.h"
#include "pictures/Pictures.h"
#include "records/Records.h"
#include "scheduling/Scheduling.h"
#include "schema/InstallHooks.h"
#include "warehouse/Warehouse.h"

void RegisterAllModules()
{
    InstallSchemaHooks();
    RegisterAdminWindows();
    RegisterClientsWindows();
    RegisterCatalogueWindows();
    RegisterContractsWindows();
    RegisterPicturesWindows();
    RegisterSchedulingWindows();
    RegisterWarehouseWindows();
    RegisterRecordsWindows();
    RegisterFinanceWindows();
    RegisterCoursesWindows();
    RegisterExchangeWindows();
}
