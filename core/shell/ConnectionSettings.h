#pragma once

#include "core/db/Database.h"

#include <QString>

#include <optional>

// Connection settings of the main database and the aliases they name.
//
// Sources, as the program always read them: the per-user settings first (QSettings, standing for
// the registry key "Software\KV Karvelin\": ServerAliasName, ServerUserName, ServerName, UserName),
// and karvelin.ini section SERVER (ALIAS_NAME, USER_NAME, SERVER_NAME) only when the stored alias
// is empty, with the defaults "KARVELINO", "KARVELIN" and "ORCL". The database password is never
// read from or written to either: it is typed at login, or libpq finds it itself.
//
// An alias resolves to a connection definition, looked up in the per-user settings group
// "Aliases/<ALIAS>" and then in karvelin.ini section "ALIAS <ALIAS>", with the keys
//   Driver   = SQLITE | POSTGRESQL
//   File     = path of the SQLite file (SQLITE)
//   Host, Port, Database = the PostgreSQL server and database (POSTGRESQL; the user is the
//              database user of the login dialog); Options = further libpq options
//              ("key=value;key=value", e.g. "sslmode=require")
// Without a definition, the alias "KARVELINO" is the embedded SQLite database in the user's data
// folder (DefaultDatabaseFile()).

struct TConnectionSettings
{
    QString ServerAliasName;
    QString ServerUserName;
    QString ServerName;
    QString UserName; // the last user name
};

TConnectionSettings ReadConnectionSettings();
void SaveConnectionSettings(const TConnectionSettings& settings);

QString DefaultAlias();
QString DefaultDatabaseFile();
// The connection an alias names; nothing when the alias is not defined.
std::optional<TConnectionParams> ResolveAlias(const QString& alias, const QString& user,
                                              const QString& password);
