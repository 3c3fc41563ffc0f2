#pragma once

// The service functions of the main window ("Сервис" - "Служебные функции"): the backup of the
// database, the full and the partial clearing, and the companion vector editor.
//
// Backup: SQLite copies the database with VACUUM INTO (the file name bound, the copy checked by
// opening it); PostgreSQL runs pg_dump without a shell, the password only in the PGPASSWORD of
// that process. Both wait for the end and report the real outcome.

#include "core/db/Database.h"

#include <QDate>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

struct TBackupResult
{
    bool Ok = false;
    QString FileName;
    QString Error; // why it failed, for the message
};

// The folder backups and the dumps before a clearing go to: \"_ImpExp\" in the user's data folder,
// made only its owner's (0700) when the first copy is written into it.
QString BackupFolder();
// "yymmdd" + "ka" and the engine's extension (".db" for SQLite, ".dmp" for PostgreSQL).
QString BackupFileName(const QDate& day, TEngine engine);

// The arguments of pg_dump for the connection (no password among them) and its environment
// (PGPASSWORD when the connection has one). A schema other than "public" (given, or named by
// the connection's search_path option) restricts the dump to it.
QStringList PgDumpArguments(const TConnectionParams& params, const QString& fileName,
                            const QString& schema = QString());
QProcessEnvironment PgDumpEnvironment(const TConnectionParams& params);
// The program pg_dump is run as; tests may point it elsewhere (empty: found on the PATH).
void SetPgDumpProgram(const QString& program);
// The program of a PostgreSQL client tool ("pg_dump", "pg_restore"): beside the pg_dump set above
// when one is set, else found on the PATH; empty when there is none.
QString PgToolProgram(const QString& tool);

// Copies the database into the file (replacing it only when the new copy is complete). The copy
// holds the accounts: it is the administrator's (refused for anybody else) and only its owner's
// (0600, in folders made 0700). Refused while a transaction is open. Waits for the end.
TBackupResult BackupDatabase(TDatabase& db, const QString& fileName);

// Before a clearing or a replacement of data: asks the administrator's password again (false, with
// the reason shown, for anybody else or a wrong password), and offers a backup first (false when
// one was wanted and failed; nothing may then be changed).
bool ConfirmAdministrator();
bool DumpBeforeClearing(TDatabase& db);

// The clearings, each in one transaction of its own (refused while another is open), logged in
// LOG; the administrator's alone (refused for anybody else). They do not ask: the actions below
// ask first.
// Full: clients, staff, visits, courses with their lines, payments, stock and services go, with
// the rows that belong to them; the system rows (keys below 100) and the persons of the users
// stay.
void ClearBaseFull(TDatabase& db);
// Partial: the data of the hidden payment method 121.
void ClearBasePartial(TDatabase& db);

// The actions, with their questions and messages through the dialogs service.
void SaveBaseAction(TDatabase& db);
void ClearBaseAction(TDatabase& db); // full
void ClearBAction(TDatabase& db);    // partial
void FlexEditorAction();

// The texts of the backup in the user's language: messages 104..106 when the interface language
// is active and not Russian, else the Russian texts; the clearing's messages 107..110 as the
// messages table holds them (GetMes).
QString ServiceText(int number);
