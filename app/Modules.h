#pragma once

// Registers every subsystem of the program with core: the schema's hooks, the list windows of the
// forms registry, the record openers, the pickers, the client card's pages and the stock document
// types. The program calls it once before its main window is made; the wiring tests call the same
// function, so they see what the program sees.
void RegisterAllModules();
