#include "finance/Finance.h"

#include "finance/biometrics/BiosForm.h"

void RegisterFinanceWindows()
{
    RegisterBiosWindow();
}
