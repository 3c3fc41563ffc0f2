#pragma once

#include <QString>
#include <QStringList>

// True when the existing file lies inside one of the folders (links resolved).
bool PathInsideFolders(const QString& path, const QStringList& folders);

// Creates a new, empty file that only its owner may read and write (0600), and the folders
// missing on its way as only the owner's (0700); folders that exist are left as they are. False
// when the file exists already or cannot be made.
bool CreatePrivateFile(const QString& fileName);
