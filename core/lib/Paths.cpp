#include "core/lib/Paths.h"

#include <QFileInfo>

bool PathInsideFolders(const QString& path, const QStringList& folders)
{
    const QString real = QFileInfo(path).canonicalFilePath();
    if (real.isEmpty())
        return false;
    for (const QString& folder : folders) {
        if (folder.isEmpty())
            continue;
        QString base = QFileInfo(folder).canonicalFilePath();
        if (base.isEmpty() || !QFileInfo(base).isDir())
            continue;
        if (!base.endsWith(u'/'))
            base += u'/';
        if (real.startsWith(base))
            return true;
    }
    return false;
}
