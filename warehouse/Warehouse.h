#pragma once

// The warehouse: registers its windows with the forms registry and its document types.
void RegisterWarehouseWindows();
