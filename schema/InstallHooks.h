#pragma once

// Gives the start-up code of core the schema's creation and calendar upkeep.
void InstallSchemaHooks();
