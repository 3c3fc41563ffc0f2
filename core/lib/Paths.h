#pragma once

#include <QString>
#include <QStringList>

class QFile;

// True when the existing file lies inside one of the folders (links resolved).
bool PathInsideFolders(const QString& path, const QStringList& folders);

// Files that arrive from outside (an inbox): true when `path` is a regular file itself, not a
// symbolic link, lying directly in `folder`.
bool IsRegularFileIn(const QString& path, const QString& folder);
// Opens such a file for reading, refusing a link even when one was put in its place after the
// check; false (the file closed) for anything else.
bool OpenRegularFileIn(QFile& file, const QString& folder);

// Creates a new, empty file that only its owner may read and write (0600), and the folders
// missing on its way as only the owner's (0700); folders that exist are left as they are. False
// when the file exists already or cannot be made.
bool CreatePrivateFile(const QString& fileName);

// The user's data folder, where the embedded database lives
// (~/.local/share/KV Karvelin/Karvelin). Nothing is created.
QString UserDataFolder();
// A working folder of the settings, with a separator at its end: an absolute folder as it stands;
// a relative one, or the default name when none is set, under the user's data folder (never the
// program's own folder). Nothing is created: the folder is made where a file is first written.
QString DataFolder(const QString& configured, const QString& defaultName);

// The folder a file dialog of the exchange (packages of forms, examination lists and records)
// opens in, from the folder the general settings store (PRE_EXP_DIR, PRE_IMP_DIR): the stored
// folder when it can be used on this machine, an absolute folder as it stands, a relative one
// under the user's data folder, made when missing. An empty value, a folder written on Windows (a
// drive letter or a network share, from an older database) or one that cannot be made or written
// gives "_Обмены" in the user's data folder instead. The result ends with a separator and exists;
// the stored value is not changed.
QString ExchangeDialogFolder(const QString& stored);
