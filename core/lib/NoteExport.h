#pragma once

// Sending a stored card entry to the exchange addressees of the installation. The data exchange
// installs the routine; until then nothing is sent and nothing fails.

#include <functional>

using TNoteExporter = std::function<void(double noteNo)>;
// Installs the routine; returns the previous one.
TNoteExporter SetNoteExporter(TNoteExporter exporter);
void ExportNoteToBases(double noteNo);
