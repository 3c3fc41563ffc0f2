#pragma once

// Installs the exchange subsystem into the main window: the inbox check that its import timer
// and "Проверить буфер обмена" run.
void RegisterExchangeWindows();
