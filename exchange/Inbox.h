#pragma once

#include "core/shell/MainTimers.h"
#include "exchange/PackageImport.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <functional>

class TDatabase;

// The exchange inbox: packages (".pkg") that the outside transport brings into this base's
// inbox folder, each beside its routing journal (the same name with ".log", an initialisation
// file in cp1251). A package is imported when its journal says this base has not imported it
// yet and the export is complete; the journal is then stamped, and once every recipient has it
// the package and its journal move to the "Архив" folder inside the inbox.

struct TInboxSettings
{
    QString Folder;         // the inbox folder as stored; "\" or "/" separators
    int InstallationNo = 0; // names this base's section "Получатель <n>" in the journals
    qint64 UserNo = 0;      // written as the importing user
    bool AcceptAll = false; // every package, journal or not
    bool SkipWait = false;  // no waiting for "Передача завершена"
    bool ShowInfo = false;  // the information window before and after
    bool MayTruncate = false;
};

// A stored folder with either separator, ending in "/".
QString InboxFolderPath(const QString& stored);
QString JournalPathOf(const QString& packagePath);
// "Нет", "нет", "Пусто": the recipient has not imported the package yet.
bool IsPendingMark(const QString& value);

bool IsPackageReady(const QString& packagePath, const TInboxSettings& settings);
// The ready packages' file names, sorted: regular, readable, non-hidden files; links skipped.
QStringList ListInboxPackages(const QString& folder, const QString& extension,
                              const QString& prefix, const TInboxSettings& settings);
// Stamps this base's section: "Импорт" and "Пользователь".
bool MarkPackageImported(const QString& journalPath, const QDateTime& time, int installationNo,
                         qint64 userNo);
// True (and "Импорт выполнен всеми получателями" = "Да" written) when no recipient's "Импорт"
// reads exactly "Нет".
bool AllRecipientsImported(const QString& journalPath);
// Moves package and journal into "Архив" (made when missing); false with the reason otherwise.
bool ArchivePackage(const QString& folder, const QString& name, QString* error);

struct TInboxHooks
{
    std::function<void(const QString&)> Status;
    // The information window: before the import (true to go on) or after it.
    std::function<bool(const QStringList& packages, bool before, const QDateTime& time)> Info;
    std::function<QDateTime()> Now;
};

// One run over the inbox. `reports` gets a line for every package not imported or not archived.
TInboxRun RunExchangeInbox(TDatabase* db, const TExchangeCatalogue& catalogue,
                           const TInboxSettings& settings, const TInboxHooks& hooks,
                           QStringList* reports = nullptr);
