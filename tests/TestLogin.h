#pragma once

// Logging in to the real main window in tests: the test database becomes the alias TESTBASE of
// the per-user settings, and a modal-runner script fills the login dialog for the administrator.

#include "core/db/Database.h"
#include "core/ui/ModalRunner.h"

#include <QString>

// Defines the alias TESTBASE (and makes it the current one) for the database `p` names.
void UseTestAlias(const TConnectionParams& p);

// Answers the login dialog: alias TESTBASE, the database's user and password, the administrator
// VAREZURO with `adminPassword`.
TScriptedModalRunner::TScript AdminLogin(const TConnectionParams& p, const QString& adminPassword);
