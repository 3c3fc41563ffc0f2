/*
 * Packs files into a zip archive and unpacks archives so that a failure puts the earlier files
 * back where it can. ZipFile and UnzipFile are the variants that show messages; they derive the
 * second name and leave the work to ZipFilesAs and UnzipTo, which report through an error string.
 * Unpacking goes in stages: check the names and sizes, unpack into a scratch folder, check the
 * destinations, then move. Both directions rely on this order, with the final place touched last.
 */
#include "core/lib/Zip.h"

#include "core/ui/Dialogs.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QSet>
#include <QTemporaryDir>

#include <quazip/quazip.h>
#include <quazip/quazipfile.h>
#include <quazip/quazipfileinfo.h>
#include <quazip/quazipnewinfo.h>

namespace {

// Only the last extension is replaced: "docs/a.b.txt" with ".zip" gives "docs/a.b.zip". QFileInfo
// reports "." as the path of a bare name, so "a.txt" gives "a.zip" without a folder, while
// "./a.txt" keeps its "./".
QString WithExtension(const QString& fileName, const QString& extension)
{
    const QFileInfo info(fileName);
    const QString dir = info.path();
    const QString base = info.completeBaseName();
    return (dir == QLatin1String(".") && !fileName.startsWith(QLatin1String("./")) ? QString()
                                                                                   : dir + u'/') +
           base + extension;
}

// Returns false so that a caller can set the text and leave in one statement; a null `error` drops
// the text.
bool Fail(QString* error, const QString& text)
{
    if (error)
        *error = text;
    return false;
}

} // namespace

// Turns an entry name into a relative path below the target folder, or an empty string if it is
// refused. "a\b//./c.txt" becomes "a/b/c.txt"; "/x", "C:/x" and "a/../b" are refused. A name such
// as "./" also ends up empty, and UnzipTo refuses it as well.
QString SafeEntryPath(const QString& entryName)
{
    QString name = entryName;
    // Backslashes are turned first, so that "\x" meets the leading slash test and "..\x" the test
    // for "..".
    name.replace(u'\\', u'/');
    if (name.isEmpty() || name.startsWith(u'/') || name.contains(QChar(0)))
        return QString();
    // A drive letter or any other colon ("C:", "C:/x", "file:x").
    if (name.contains(u':'))
        return QString();
    QStringList parts;
    for (const QString& part : name.split(u'/', Qt::SkipEmptyParts)) {
        if (part == QLatin1String(".."))
            return QString();
        if (part != QLatin1String("."))
            parts << part;
    }
    return parts.join(u'/');
}

bool ZipFilesAs(const QString& zipName, const QStringList& files, const QStringList& entryNames,
                QString* error)
{
    // The two lists are paired by index: files[i] is stored under entryNames[i].
    if (files.size() != entryNames.size())
        return Fail(error, QStringLiteral("Разное число файлов и имен"));
    // The archive is written beside its place and takes it only when whole: a failure leaves an
    // earlier file of that name as it was.
    QSaveFile out(zipName);
    if (!out.open(QIODevice::WriteOnly))
        return Fail(error, QStringLiteral("Не удалось создать архив %1").arg(zipName));
    QuaZip zip(&out);
    zip.setUtf8Enabled(true);
    if (!zip.open(QuaZip::mdCreate)) {
        out.cancelWriting();
        return Fail(error, QStringLiteral("Не удалось создать архив %1").arg(zipName));
    }
    const auto fail = [&](const QString& text) {
        // Cancelling must come before closing, since closing the zip would otherwise commit the
        // half-written archive over the old one.
        out.cancelWriting();
        zip.close();
        return Fail(error, text);
    };
    for (int i = 0; i < files.size(); ++i) {
        QFile in(files[i]);
        if (!in.open(QIODevice::ReadOnly))
            return fail(QStringLiteral("Не удалось прочитать файл %1").arg(files[i]));
        QuaZipFile entry(&zip);
        if (!entry.open(QIODevice::WriteOnly, QuaZipNewInfo(entryNames[i], files[i])))
            return fail(QStringLiteral("Не удалось записать архив %1").arg(zipName));
        // Copying in pieces of 65536 bytes keeps memory use independent of the file's size.
        while (!in.atEnd()) {
            const QByteArray chunk = in.read(1 << 16);
            if (entry.write(chunk) != chunk.size()) {
                entry.close();
                return fail(QStringLiteral("Не удалось записать архив %1").arg(zipName));
            }
        }
        // Closing writes out what the compressor still holds, so an error may show up only after
        // it and is asked for here.
        entry.close();
        if (entry.getZipError() != 0)
            return fail(QStringLiteral("Не удалось записать архив %1").arg(zipName));
    }
    zip.close(); // QuaZip commits a save file as it closes it
    // If the zip's close has already committed the file, it is no longer open and a second commit
    // is skipped.
    if (out.isOpen() && !out.commit())
        return Fail(error, QStringLiteral("Не удалось записать архив %1").arg(zipName));
    // Whoever made the commit, success is also judged by the zip's own error and by the archive
    // being in its place.
    if (zip.getZipError() != 0 || !QFileInfo::exists(zipName))
        return Fail(error, QStringLiteral("Не удалось записать архив %1").arg(zipName));
    return true;
}

bool ZipFile(const QString& fileName, QString& zipName)
{
    // Set before the checks, so the caller gets the archive's name even when the result is false.
    zipName = WithExtension(fileName, QStringLiteral(".zip"));
    if (!QFileInfo(fileName).isFile()) {
        ShowWarning(QStringLiteral("Файл ") + fileName + QStringLiteral(" не найден."));
        return false;
    }
    QString error;
    // The entry carries the bare file name, so the folders of the source path do not get into the
    // archive.
    if (!ZipFilesAs(zipName, {fileName}, {QFileInfo(fileName).fileName()}, &error)) {
        ShowError(error);
        return false;
    }
    return true;
}

// Returns true only when the files are in place. `written` receives their full paths, without
// folders, and is left alone on failure; new paths are added to what it already holds.
bool UnzipTo(const QString& zipName, const QString& folder, const TUnzipLimits& limits,
             QString* error, QStringList* written)
{
    QuaZip zip(zipName);
    if (!zip.open(QuaZip::mdUnzip))
        return Fail(error, QStringLiteral("Не удалось открыть архив %1").arg(zipName));

    // Every name and the declared sizes are checked before anything is written.
    struct TEntry
    {
        QString Name;
        QString Path;
        bool IsDir;
    };
    std::vector<TEntry> entries;
    qint64 declared = 0;
    for (bool more = zip.goToFirstFile(); more; more = zip.goToNextFile()) {
        QuaZipFileInfo64 info;
        if (!zip.getCurrentFileInfo(&info))
            return Fail(error, QStringLiteral("Архив %1 поврежден").arg(zipName));
        // Tested before the entry is added: with a limit of 2 the third entry is refused. Folder
        // entries count too.
        if (int(entries.size()) >= limits.MaxEntries)
            return Fail(error, QStringLiteral("В архиве больше %1 файлов").arg(limits.MaxEntries));
        const QString path = SafeEntryPath(info.name);
        if (path.isEmpty() || info.isSymbolicLink())
            return Fail(error, QStringLiteral("Недопустимое имя в архиве: %1").arg(info.name));
        declared += qint64(info.uncompressedSize);
        if (declared > limits.MaxTotalBytes)
            return Fail(error, QStringLiteral("Архив %1 слишком велик").arg(zipName));
        // The raw name is kept to find the entry in the archive again; the checked path is the one
        // used on disk.
        entries.push_back({info.name, path, info.name.endsWith(u'/')});
    }

    // Unpack into a scratch folder beside the target; move into place only when all went well.
    QDir target(folder);
    if (!target.exists() && !QDir().mkpath(folder))
        return Fail(error, QStringLiteral("Не удалось создать папку %1").arg(folder));
    // Made inside the target folder, so the moves at the end are normally renames on one volume.
    // It is deleted on each return, along with whatever is still in it.
    QTemporaryDir scratch(target.filePath(QStringLiteral(".unzip-XXXXXX")));
    if (!scratch.isValid())
        return Fail(error, QStringLiteral("Не удалось распаковать в папку %1").arg(folder));
    qint64 total = 0;
    for (const TEntry& e : entries) {
        const QString dest = scratch.filePath(e.Path);
        if (e.IsDir) {
            QDir().mkpath(dest);
            continue;
        }
        // An archive need not list its folders, so the file's parent is made here in any case.
        QDir().mkpath(QFileInfo(dest).path());
        if (!zip.setCurrentFile(e.Name))
            return Fail(error, QStringLiteral("Архив %1 поврежден").arg(zipName));
        QuaZipFile in(&zip);
        if (!in.open(QIODevice::ReadOnly))
            return Fail(error, QStringLiteral("Архив %1 поврежден").arg(zipName));
        QFile out(dest);
        if (!out.open(QIODevice::WriteOnly))
            return Fail(error, QStringLiteral("Не удалось записать файл %1").arg(e.Path));
        // The declared size may lie: the bytes actually unpacked count.
        char buffer[1 << 16];
        for (;;) {
            const qint64 n = in.read(buffer, sizeof buffer);
            if (n < 0)
                return Fail(error, QStringLiteral("Архив %1 поврежден").arg(zipName));
            if (n == 0)
                break;
            // The sum runs over all entries, not per file, and a total equal to the limit still
            // passes.
            total += n;
            if (total > limits.MaxTotalBytes)
                return Fail(error, QStringLiteral("Архив %1 слишком велик").arg(zipName));
            if (out.write(buffer, n) != n)
                return Fail(error, QStringLiteral("Не удалось записать файл %1").arg(e.Path));
        }
        // The checksum is compared when the entry is closed, so damaged content can show only now,
        // after the last byte was read.
        in.close();
        if (in.getZipError() != 0)
            return Fail(error, QStringLiteral("Архив %1 поврежден").arg(zipName));
    }
    zip.close();

    // Every place is checked before the first file moves: a refusal found while moving would
    // leave the files moved before it replaced.
    std::vector<const TEntry*> files; // an entry name given twice: the later one was unpacked
    QSet<QString> seen;               // over the first
    for (const TEntry& e : entries) {
        // Paths are compared after cleaning, so "a.txt" and "./a.txt" count as one file and it is
        // moved once.
        if (e.IsDir || seen.contains(e.Path))
            continue;
        seen.insert(e.Path);
        files.push_back(&e);
        const QStringList parts = e.Path.split(u'/');
        // For "a/b/c.txt" this looks at "a" and then "a/b"; either may be missing, but not be a
        // file.
        for (qsizetype i = 1; i < parts.size(); ++i) {
            const QFileInfo parent(target.filePath(parts.mid(0, i).join(u'/')));
            if (parent.exists() && !parent.isDir())
                return Fail(error, QStringLiteral("Файл с именем папки %1 уже есть")
                                       .arg(parts.mid(0, i).join(u'/')));
        }
        if (QFileInfo(target.filePath(e.Path)).isDir())
            return Fail(error, QStringLiteral("Папка с именем файла %1 уже есть").arg(e.Path));
    }

    // Files replaced are kept in the scratch folder until all are in place; a failure puts them
    // back and takes away the folders made for the archive.
    struct TMoved
    {
        QString Dest;
        QString Backup; // empty: nothing was there before
    };
    std::vector<TMoved> done;
    QStringList madeDirs;
    // Climbs from the path to the nearest existing folder, then creates the missing ones from the
    // outside in. With "t" present, "t/a/b" makes "t/a" and then "t/a/b". Each is noted at once,
    // so undo also knows the folders made before a failure.
    const auto makePath = [&madeDirs](const QString& path) {
        QStringList missing;
        for (QFileInfo p(path); !p.exists(); p = QFileInfo(p.path()))
            missing.prepend(p.filePath());
        for (const QString& m : std::as_const(missing)) {
            if (!QDir().mkdir(m))
                return false;
            madeDirs << m;
        }
        return true;
    };
    // Goes backwards: files leave first, then inner folders before outer ones, because rmdir
    // removes only empty folders.
    const auto undo = [&] {
        for (auto it = done.rbegin(); it != done.rend(); ++it) {
            QFile::remove(it->Dest);
            if (!it->Backup.isEmpty())
                QFile::rename(it->Backup, it->Dest);
        }
        for (auto it = madeDirs.crbegin(); it != madeDirs.crend(); ++it)
            QDir().rmdir(*it);
    };
    const QString backups = scratch.filePath(QStringLiteral(".replaced"));
    QDir().mkpath(backups);
    for (const TEntry& e : entries)
        if (e.IsDir && !makePath(target.filePath(e.Path))) {
            undo();
            return Fail(error, QStringLiteral("Не удалось создать папку %1").arg(e.Path));
        }
    for (const TEntry* e : files) {
        const QString dest = target.filePath(e->Path);
        TMoved m{dest, QString()};
        if (!makePath(QFileInfo(dest).path())) {
            undo();
            return Fail(error, QStringLiteral("Не удалось записать файл %1").arg(e->Path));
        }
        if (QFileInfo::exists(dest)) {
            // Numbered by the files already moved, so the third file's backup is called "2" and
            // equal names from different folders do not collide.
            m.Backup = backups + QStringLiteral("/%1").arg(done.size());
            if (!QFile::rename(dest, m.Backup)) {
                undo();
                return Fail(error, QStringLiteral("Не удалось заменить файл %1").arg(e->Path));
            }
        }
        if (!QFile::rename(scratch.filePath(e->Path), dest)) {
            // This file is not in `done` yet, so undo would not restore it; its backup goes back
            // here first.
            if (!m.Backup.isEmpty())
                QFile::rename(m.Backup, dest);
            undo();
            return Fail(error, QStringLiteral("Не удалось записать файл %1").arg(e->Path));
        }
        done.push_back(m);
    }
    if (written)
        for (const TMoved& m : done)
            *written << m.Dest;
    return true;
}

// `pictureName` is derived from the archive's name, not from its content: "x/scan.zip" gives
// "x/scan.bmp". It is set even when the result is false.
bool UnzipFile(const QString& zipName, QString& pictureName, const TUnzipLimits& limits)
{
    pictureName = WithExtension(zipName, QStringLiteral(".bmp"));
    bool hasEntries = false;
    {
        // The inner block ends this first look at the archive before UnzipTo opens it again.
        QuaZip zip(zipName);
        if (QFileInfo(zipName).isFile() && zip.open(QuaZip::mdUnzip)) {
            hasEntries = zip.getEntriesCount() > 0;
            zip.close();
        }
    }
    // A missing file, an unreadable archive and one without entries all get the same message.
    if (!hasEntries) {
        ShowWarning(QStringLiteral("Файл ") + zipName + QStringLiteral(" не найден."));
        return false;
    }
    QString error;
    // The content goes into the folder where the archive lies, and files of the same names there
    // are replaced.
    if (!UnzipTo(zipName, QFileInfo(zipName).absolutePath(), limits, &error)) {
        ShowError(error);
        return false;
    }
    return true;
}
