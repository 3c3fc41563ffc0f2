#pragma once

#include <QString>
#include <QStringList>

// True when the existing file lies inside one of the folders (links resolved).
bool PathInsideFolders(const QString& path, const QStringList& folders);
