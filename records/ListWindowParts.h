#pragma once

// What the records' list windows (the registry, the standards control, the file storage) share
// beyond core's named widgets: the check the client card makes that the clients list is open.

// The client card opens only while the clients list is open; otherwise the user is told to open
// it and false is returned.
bool ClientsListOpen();
