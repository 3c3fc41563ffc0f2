#pragma once

// Record windows of other subsystems, opened by their form name ("TPatientForm", "TDogForm",
// "TOrvForm", ...). The subsystem that builds a window registers its opener; until then a command
// that needs it tells the user that the window is not available in this version.

#include <QString>

#include <functional>

// key 0: a new record (the opener takes what it needs from its own defaults). True when stored.
using TRecordOpener = std::function<bool(double key)>;
// Registers the opener of a form name; an empty opener removes it. Returns the previous one.
TRecordOpener RegisterRecordOpener(const QString& formName, TRecordOpener opener);
bool HasRecordOpener(const QString& formName);
// Opens the record window; says so and returns false when no subsystem provides it.
bool OpenRecordWindow(const QString& formName, double key);
// The caption of a record window, for the "not available" message and for menu items.
QString RecordWindowTitle(const QString& formName);

// The record window of a visit type (VISITS.VIS_VTY_NO): 100 "TVisForm", 104 "TVibForm", 105
// "TVihForm", any other "TContactForm".
QString ContactWindowOf(int visTypeNo);

// The client data module, which the client card works on. The clients window (or another owner)
// creates it; `exists` tells whether it lives now, and `create`, when given, makes it on demand.
void RegisterClientModule(std::function<bool()> exists, std::function<void()> create);
// True while the client data module lives (the clients list is open).
bool ClientModuleExists();
// Creates the client data module when it does not exist and something can create it; false when
// it does not exist afterwards.
bool EnsureClientModule();
// What the user is told when the client card needs the clients list and it is closed.
QString ClientsListClosedText();
