#include "finance/Finance.h"

#include "finance/PsaForm.h"
#include "finance/biometrics/BiosForm.h"

void RegisterFinanceWindows()
{
    RegisterBiosWindow();
    RegisterPaymentEditor();
}
