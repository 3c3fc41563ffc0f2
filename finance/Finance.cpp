/*
 * Runs the registration functions of the payment, card, fiscal, journal, services, payroll and
 * statistics windows one after another, so that a caller needs one call for the whole subsystem.
 */
#include "finance/Finance.h"

#include "finance/PsaForm.h"
#include "finance/biometrics/BiosForm.h"
#include "finance/card/PsaTab.h"
#include "finance/fiscal/SparkCtrl.h"
#include "finance/journal/OpssForm.h"
#include "finance/payroll/OslsForm.h"
#include "finance/services/OjbsForm.h"
#include "finance/statistics/SlsForms.h"

void RegisterFinanceWindows()
{
    RegisterBiosWindow();
    RegisterPaymentEditor();
    RegisterSparkPanel();
    RegisterCardPayments();
    RegisterJournalWindow();
    RegisterServicesWindow();
    RegisterPayrollWindow();
    RegisterStatisticsWindows();
}
