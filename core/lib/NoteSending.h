#pragma once

#include <functional>

// Sends a stored medical record to the bases its examination list is addressed to. Windows call
// it after they insert or update a record. The exchange subsystem installs the sender; until then
// nothing is sent and the result is false.
using TNoteSender = std::function<bool(double noteNo)>;
void SetNoteSender(TNoteSender sender);
bool SendNoteToBases(double noteNo);
