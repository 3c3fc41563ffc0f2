#pragma once

// Logging in to the real main window in tests: the test database becomes the alias TESTBASE of
// the per-user settings, and a modal-runner script fills the login dialog for the administrator.

#include "TestDb.h"
#include "core/db/Database.h"
#include "core/shell/LoginData.h"
#include "core/shell/MainState.h"
#include "core/ui/ModalRunner.h"
#include "schema/CreateDatabase.h"
#include "schema/InstallHooks.h"

#include <QString>

// Defines the alias TESTBASE (and makes it the current one) for the database `p` names. LoginAs
// answers with the server account of `p`.
void UseTestAlias(const TConnectionParams& p);

// Answers the login dialog: alias TESTBASE, the database's user and password, the administrator
// VAREZURO with `adminPassword`.
TScriptedModalRunner::TScript AdminLogin(const TConnectionParams& p, const QString& adminPassword);

// Answers the login dialog: the alias, the server account of the database last given to
// UseTestAlias, and the user `user` with `password`.
TScriptedModalRunner::TScript LoginAs(const QString& user, const QString& password,
                                      const QString& alias = QStringLiteral("TESTBASE"));

// The start of a test that logs in to the main window: the system's tables created in the test's
// database with the administrator's password, the database made the alias TESTBASE, failed
// logins not delayed and the program's state cleared.
inline void PrepareLoginBase(TTestDatabase& db, const QString& adminPassword)
{
    InstallSchemaHooks();
    TLoginDM::SetFailureDelayUnit(0);
    TCreateDatabaseOptions options;
    options.AdminPassword = adminPassword;
    CreateDatabase(*db.Db(), options);
    UseTestAlias(db.Params());
    MainState() = TMainState();
}
