#include "core/lib/Paths.h"

#include <QDir>
#include <QFile>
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

bool CreatePrivateFile(const QString& fileName)
{
    const QFileInfo info(fileName);
    QStringList missing;
    for (QDir dir = info.absoluteDir(); !dir.exists(); dir.setPath(QFileInfo(dir.path()).path())) {
        missing.prepend(dir.path());
        if (dir.isRoot())
            break;
    }
    constexpr QFile::Permissions ownerDir = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner;
    for (const QString& folder : missing)
        if (!QDir().mkdir(folder, ownerDir))
            return false;
    QFile file(info.absoluteFilePath());
    return file.open(QIODevice::WriteOnly | QIODevice::NewOnly,
                     QFile::ReadOwner | QFile::WriteOwner);
}
