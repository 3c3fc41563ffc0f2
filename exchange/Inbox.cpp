/*
 * Takes exchange packages from a folder into the database and records the outcome in the journal
 * beside each one. RunExchangeInbox lists the ready packages, imports them one by one, stamps this
 * base's section in the journal and, when no recipient is still waiting, moves package and journal
 * to the archive. The journal on disk is what carries progress from one run to the next, so
 * stamping has to follow a successful import and precede the check of the other recipients.
 * Window, status line and clock come in through optional hooks.
 */
#include "exchange/Inbox.h"

#include "core/lib/IniFile.h"
#include "core/lib/Paths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

const QString PendingNo = QStringLiteral("Нет");
const QString PendingEmpty = QStringLiteral("Пусто");
const QString JournalSection = QStringLiteral("Журнал");
const QString RecipientPrefix = QStringLiteral("Получатель");

// Installation 7 gives "Получатель 7", the same section name that WriteRoutingJournal writes for
// base 7.
QString RecipientSection(int installationNo)
{
    return RecipientPrefix + u' ' + QString::number(installationNo);
}

// Starts with a space and writes the hour without a leading zero: 5 March 2024, 9:07:03 becomes "
// 05.03.2024 9:07:03". Code that compares journal values has to allow for that space.
QString StampText(const QDateTime& time)
{
    return u' ' + time.toString(QStringLiteral("dd.MM.yyyy H:mm:ss"));
}

bool IsYes(const QString& value)
{
    return value.trimmed().compare(QStringLiteral("Да"), Qt::CaseInsensitive) == 0;
}

// A journal may be read and written when it is a regular file of the inbox, or not there at all
// (one is then made). A symbolic link is never followed: writing through it would change a file
// outside the inbox.
bool JournalUsable(const QString& journalPath)
{
    // exists() follows links, so a link whose target is gone looks like a missing file; the
    // isSymLink test keeps such a link from passing as "no journal yet".
    const QFileInfo info(journalPath);
    if (!info.exists() && !info.isSymLink())
        return true;
    return IsRegularFileIn(journalPath, info.absolutePath());
}

// QFile::rename does not overwrite, so a file of the same name at the target has to be removed
// before the move.
bool MoveReplacing(const QString& from, const QString& to, QString* error)
{
    if (QFile::exists(to) && !QFile::remove(to)) {
        if (error)
            *error = QStringLiteral("Не удалось заменить файл %1.").arg(to);
        return false;
    }
    QFile file(from);
    if (!file.rename(to)) {
        if (error)
            *error =
                QStringLiteral("Не удалось перенести %1 в архив: %2").arg(from, file.errorString());
        return false;
    }
    return true;
}

} // namespace

QString InboxFolderPath(const QString& stored)
{
    // Separators are unified before the ending is tested, so "C:\In\" becomes "C:/In/" and not
    // "C:/In//". Empty text stays empty, which lets RunExchangeInbox recognise that no folder is
    // set.
    QString path = stored.trimmed();
    path.replace(u'\\', u'/');
    if (!path.isEmpty() && !path.endsWith(u'/'))
        path += u'/';
    return path;
}

QString JournalPathOf(const QString& packagePath)
{
    // Only the last suffix is replaced: "a.b.pkg" is paired with "a.b.log".
    const QFileInfo info(packagePath);
    return info.dir().filePath(info.completeBaseName() + QStringLiteral(".log"));
}

bool IsPendingMark(const QString& value)
{
    // Trimming accepts both "Импорт=Нет" and "Импорт = Нет". An empty value is not a pending mark,
    // so a journal without a mark for this base does not offer it the package.
    const QString v = value.trimmed();
    return v.compare(PendingNo, Qt::CaseInsensitive) == 0 ||
           v.compare(PendingEmpty, Qt::CaseInsensitive) == 0;
}

bool IsPackageReady(const QString& packagePath, const TInboxSettings& settings)
{
    // AcceptAll skips every journal test below, including the one for an unfinished export.
    if (settings.AcceptAll)
        return true;
    const QString journalPath = JournalPathOf(packagePath);
    if (!IsRegularFileIn(journalPath, QFileInfo(packagePath).absolutePath()))
        return false;
    const TIniFile journal(journalPath);
    bool ready = true;
    if (!IsPendingMark(journal.ReadString(RecipientSection(settings.InstallationNo),
                                          QStringLiteral("Импорт"))))
        ready = false;
    // An empty value means the export is still under way; exporters here write the time once the
    // package is complete.
    if (journal.ReadString(JournalSection, QStringLiteral("Экспорт завершен")).trimmed().isEmpty())
        ready = false;
    // The package waits only when both options say "Да" and the transfer mark is "Нет".
    // WriteRoutingJournal writes exactly that combination, so a fresh package is held until the
    // mark changes or SkipWait is set; a missing mark does not hold it.
    if (!settings.SkipWait &&
        IsYes(journal.ReadString(QStringLiteral("Опции"),
                                 QStringLiteral("Передавать для импорта"))) &&
        IsYes(journal.ReadString(QStringLiteral("Опции"),
                                 QStringLiteral("Ждать завершения передачи"))) &&
        journal.ReadString(JournalSection, QStringLiteral("Передача завершена"))
                .trimmed()
                .compare(PendingNo, Qt::CaseInsensitive) == 0)
        ready = false;
    return ready;
}

QStringList ListInboxPackages(const QString& folder, const QString& extension,
                              const QString& prefix, const TInboxSettings& settings)
{
    const QDir dir(InboxFolderPath(folder));
    QStringList names;
    // The name order chosen here is also the order in which RunExchangeInbox imports.
    const QFileInfoList entries =
        dir.entryInfoList({prefix + u'*' + extension}, QDir::Files | QDir::NoSymLinks, QDir::Name);
    for (const QFileInfo& info : entries) {
        if (info.isSymLink() || info.isHidden() || !info.isFile() || !info.isReadable())
            continue;
        if (IsPackageReady(info.filePath(), settings))
            names << info.fileName();
    }
    return names;
}

bool MarkPackageImported(const QString& journalPath, const QDateTime& time, int installationNo,
                         qint64 userNo)
{
    TIniFile journal(journalPath);
    journal.SetCp1251(true);
    const QString section = RecipientSection(installationNo);
    // The chain stops at the first failure, so Save is reached only after both values were
    // accepted.
    return journal.WriteString(section, QStringLiteral("Импорт"), StampText(time)) &&
           journal.WriteString(section, QStringLiteral("Пользователь"),
                               u' ' + QString::number(userNo)) &&
           journal.Save();
}

// With recipients 3 and 7, the stamp of base 3 leaves "Нет" under 7, so the result is false and
// the package stays in the inbox. False also comes back when the closing mark cannot be saved, and
// the caller then does not archive.
bool AllRecipientsImported(const QString& journalPath)
{
    TIniFile journal(journalPath);
    for (const QString& section : journal.Sections()) {
        if (!section.contains(RecipientPrefix))
            continue;
        // Only a recipient whose mark reads exactly "Нет" holds the package back: "Пусто" (and
        // "нет") let a base import it, but do not wait for that base.
        if (journal.ReadString(section, QStringLiteral("Импорт")) == PendingNo)
            return false;
    }
    journal.SetCp1251(true);
    return journal.WriteString(JournalSection, QStringLiteral("Импорт выполнен всеми получателями"),
                               QStringLiteral("Да")) &&
           journal.Save();
}

bool ArchivePackage(const QString& folder, const QString& name, QString* error)
{
    const QDir inbox(InboxFolderPath(folder));
    const QString archive = inbox.filePath(QStringLiteral("Архив"));
    // A link named as the archive is refused because the files would end up outside the inbox.
    // mkpath also succeeds when the folder already exists.
    if (QFileInfo(archive).isSymLink() || !QDir().mkpath(archive)) {
        if (error)
            *error = QStringLiteral("Не удалось создать папку %1.").arg(archive);
        return false;
    }
    const QString package = inbox.filePath(name);
    const QString journalPath = JournalPathOf(package);
    // The package goes first: if it cannot be moved, its journal stays unchanged beside it.
    if (!MoveReplacing(package, QDir(archive).filePath(name), error))
        return false;
    // A package without a journal is fully archived at this point; a dangling link is not taken
    // for a missing journal.
    if (!QFileInfo::exists(journalPath) && !QFileInfo(journalPath).isSymLink())
        return true;
    if (!JournalUsable(journalPath)) {
        if (error)
            *error = QStringLiteral("Журнал %1 не обычный файл папки обмена: он не изменен.")
                         .arg(journalPath);
        return false;
    }
    TIniFile journal(journalPath);
    journal.SetCp1251(true);
    // Stamped before the move, so the archived copy carries the time.
    journal.WriteString(JournalSection, QStringLiteral("Отправлено в архив"),
                        StampText(QDateTime::currentDateTime()));
    journal.Save();
    return MoveReplacing(journalPath, QDir(archive).filePath(QFileInfo(journalPath).fileName()),
                         error);
}

TInboxRun RunExchangeInbox(TDatabase* db, const TExchangeCatalogue& catalogue,
                           const TInboxSettings& settings, const TInboxHooks& hooks,
                           QStringList* reports)
{
    TInboxRun run;
    const QString folder = InboxFolderPath(settings.Folder);
    // Without this exit an empty path would make QDir list the current directory.
    if (folder.isEmpty())
        return run;
    const QStringList packages =
        ListInboxPackages(folder, QStringLiteral(".pkg"), QString(), settings);
    // Found counts the packages that were ready, so it can exceed Imported when the user declines
    // or some are refused.
    run.Found = int(packages.size());
    if (packages.isEmpty())
        return run;
    if (settings.ShowInfo && hooks.Info && !hooks.Info(packages, true, QDateTime()))
        return run;

    const auto status = [&](const QString& text) {
        if (hooks.Status)
            hooks.Status(text);
    };
    const auto report = [&](const QString& text) {
        if (reports)
            *reports << text;
    };
    // Stays invalid until a package is imported; the closing window receives it as it is.
    QDateTime last;
    const int n = int(packages.size());
    try {
        for (int i = 0; i < n; ++i) {
            const QString& name = packages[i];
            status(QStringLiteral("Импорт: %1 из %2").arg(i + 1).arg(n));
            TImportOptions options;
            options.MayTruncate = false; // the inbox never empties a table
            // Only regular files of the inbox are opened, never what a link points at.
            const QString journal = JournalPathOf(folder + name);
            // Tested before the import, because a package whose journal must not be written could
            // not be marked as imported afterwards.
            if (!JournalUsable(journal)) {
                report(QStringLiteral("%1: журнал не обычный файл папки обмена, пакет не "
                                      "импортирован.")
                           .arg(name));
                continue;
            }
            QFile package(folder + name);
            if (!OpenRegularFileIn(package, folder)) {
                report(QStringLiteral("%1: не обычный файл папки обмена, не импортирован.")
                           .arg(name));
                continue;
            }
            // The import reads from the file already opened and checked above. It is closed right
            // after, since ArchivePackage may rename it and some platforms refuse that for an open
            // file.
            const TImportResult result =
                ImportExchangeFile(db, catalogue, QString(), &package, folder + name, options);
            package.close();
            if (!result.Imported) {
                report(QStringLiteral("%1: %2").arg(name, result.Refusal));
                continue; // left in the inbox
            }
            ++run.Imported;
            if (!result.Skipped.isEmpty())
                report(QStringLiteral("%1: %2").arg(name, ImportReportText(result)));
            // One reading of the clock serves both the journal stamp and the closing window.
            const QDateTime time = hooks.Now ? hooks.Now() : QDateTime::currentDateTime();
            last = time;
            // A package taken without a journal gets one here, so that it is archived and not
            // imported again at the next run.
            if (!JournalUsable(journal) ||
                !MarkPackageImported(journal, time, settings.InstallationNo, settings.UserNo)) {
                // The data is in the database by now, so the package still counts as imported; it
                // is only not archived.
                report(QStringLiteral("%1: не удалось отметить импорт в журнале.").arg(name));
            } else if (AllRecipientsImported(journal)) {
                QString error;
                if (!ArchivePackage(folder, name, &error))
                    report(QStringLiteral("%1: %2").arg(name, error));
            }
            status(QStringLiteral("Принято: %1 из %2").arg(i + 1).arg(n));
        }
    } catch (...) {
        // Earlier packages may already be imported when one throws, so the user still gets the
        // closing window and the status is cleared before the exception goes on.
        if (settings.ShowInfo && hooks.Info)
            hooks.Info(packages, false, last);
        status(QString());
        throw;
    }
    if (settings.ShowInfo && hooks.Info)
        hooks.Info(packages, false, last);
    status(QString());
    return run;
}
