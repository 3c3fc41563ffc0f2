#pragma once

// Gives the start-up code of core the schema's creation and calendar upkeep.
void InstallSchemaHooks();

// Gives core the width of every text column of the description (ColumnTextWidth) and which columns
// hold numbers (NumericColumn); part of InstallSchemaHooks.
void InstallColumnWidths();
