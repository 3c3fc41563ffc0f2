#pragma once

// The stock overview's "Экспорт..." and "Импорт..." of documents as exchange packages: installed
// into the overview's hooks when the exchange module registers its windows.
void InstallOsfsPackageCommands();
