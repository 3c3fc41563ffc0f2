#pragma once

// The administrative windows of core in the forms registry: the audit log viewer, the
// localisation window and the SQL monitor. The main window calls this once; the monitor is
// refused to anyone but the administrator where it opens (and by each of its commands).
void RegisterAdminWindows();
