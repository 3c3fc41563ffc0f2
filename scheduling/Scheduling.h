#pragma once

// The scheduling subsystem's windows: the visit editors by visit type (registered as the record
// openers of their form names, so the client card and the registers reach them), the booking and
// call dialogs, and the working-hours dialog.

void RegisterSchedulingWindows();
