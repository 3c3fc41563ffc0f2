#pragma once

// The payments, payroll and statistics subsystem's windows, registered in the forms registry.

void RegisterFinanceWindows();
