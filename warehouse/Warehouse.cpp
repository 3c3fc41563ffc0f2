/*
 * One call runs the module's set-up steps in turn: the stock messages first, then the registration
 * of six document windows and of the Osfs window.
 */
#include "warehouse/Warehouse.h"

#include "warehouse/documents/OsbGiv.h"
#include "warehouse/documents/OsbInp.h"
#include "warehouse/documents/OsbMoc.h"
#include "warehouse/documents/OsbMov.h"
#include "warehouse/ledger/OsfsData.h"
#include "warehouse/overview/OsfsForm.h"

void RegisterWarehouseWindows()
{
    AddStockMessages();
    RegisterReceiptOrder();
    RegisterRequisitionInvoice();
    RegisterConsumptionAct();
    RegisterWriteOffAct();
    RegisterStoreMove();
    RegisterRoomMove();
    RegisterOsfsWindow();
}
