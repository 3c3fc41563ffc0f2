#pragma once

// Zipping one file beside itself and unpacking an archive into its own folder (scanned images
// and stored files). Unpacking takes archives from outside, so it refuses any entry whose name
// would leave the target folder (absolute names, "..", drive letters, links) and stops at a size
// limit; a refused archive writes nothing.

#include <QString>
#include <QStringList>

struct TUnzipLimits
{
    qint64 MaxTotalBytes = qint64(1) << 30; // what all entries may unpack to together
    int MaxEntries = 10000;
};

// Packs the file into "<name without extension>.zip" beside it (the entry is the file's own
// name); `zipName` gets that name. A missing file shows "Файл <name> не найден." and gives false.
bool ZipFile(const QString& fileName, QString& zipName);

// Unpacks every entry of the archive into the archive's own folder, overwriting files of the same
// name; `pictureName` gets the archive's name with the extension ".bmp". An archive that is
// missing or empty shows "Файл <name> не найден."; a refused one shows why. False on both.
bool UnzipFile(const QString& zipName, QString& pictureName, const TUnzipLimits& limits = {});

// The unpacking itself, without messages: true when every entry was written into `folder`; on
// false nothing was written and `error` says why.
bool UnzipTo(const QString& zipName, const QString& folder, const TUnzipLimits& limits,
             QString* error = nullptr, QStringList* written = nullptr);

// Packs the files into a new archive under the given entry names (same count), for callers that
// pack more than one file. False with `error` on failure.
bool ZipFilesAs(const QString& zipName, const QStringList& files, const QStringList& entryNames,
                QString* error = nullptr);

// The entry name made safe to join to a folder, or empty when it would leave it.
QString SafeEntryPath(const QString& entryName);
