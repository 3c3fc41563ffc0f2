/*
 * Tests whether paths lie in given folders, opens incoming files without following a link, creates
 * private files and turns configured folder names into full paths. UserDataFolder is the base for
 * relative names in DataFolder, and ExchangeDialogFolder builds on DataFolder, adding the creation
 * and write test of Usable. OpenRegularFileIn first asks IsRegularFileIn about the name and then
 * checks the opened descriptor again.
 */
#include "core/lib/Paths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStandardPaths>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

bool PathInsideFolders(const QString& path, const QStringList& folders)
{
    // The canonical path is empty for a file that does not exist, so such a path lies inside no
    // folder.
    const QString real = QFileInfo(path).canonicalFilePath();
    if (real.isEmpty())
        return false;
    for (const QString& folder : folders) {
        if (folder.isEmpty())
            continue;
        QString base = QFileInfo(folder).canonicalFilePath();
        if (base.isEmpty() || !QFileInfo(base).isDir())
            continue;
        // The closing slash keeps neighbours out: without it /data/in would also match
        // /data/inbox/a.txt.
        if (!base.endsWith(u'/'))
            base += u'/';
        if (real.startsWith(base))
            return true;
    }
    return false;
}

bool IsRegularFileIn(const QString& path, const QString& folder)
{
    const QFileInfo info(path);
    if (info.isSymLink() || !info.isFile())
        return false;
    const QString base = QFileInfo(folder).canonicalFilePath();
    // Equality of the parent folders, not a common beginning, is what shuts out files in
    // subfolders.
    return !base.isEmpty() && QFileInfo(info.absolutePath()).canonicalFilePath() == base;
}

bool OpenRegularFileIn(QFile& file, const QString& folder)
{
    file.close();
    const QString path = file.fileName();
    if (!IsRegularFileIn(path, folder))
        return false;
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return false;
    // fstat asks about the descriptor already open, so the answer holds for the file that will be
    // read, whatever the name points to by now.
    struct stat st = {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) ||
        !file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return false;
    }
    return true;
}

bool CreatePrivateFile(const QString& fileName)
{
    const QFileInfo info(fileName);
    QStringList missing;
    // Climbs to the first folder that exists and lists the missing ones outermost first, the order
    // mkdir needs: with /a present, /a/b/c/f.txt gives /a/b, then /a/b/c.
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

QString UserDataFolder()
{
    QString dir = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    if (dir.isEmpty())
        dir = QDir::homePath() + QStringLiteral("/.karvelin");
    return dir;
}

QString DataFolder(const QString& configured, const QString& defaultName)
{
    QString dir = configured.trimmed();
    if (dir.isEmpty())
        dir = defaultName;
    if (QDir::isRelativePath(dir))
        dir = QDir(UserDataFolder()).filePath(dir);
    if (!dir.endsWith(u'/') && !dir.endsWith(u'\\'))
        dir += u'/';
    return dir;
}

namespace {

// "C:\Обмен", "d:/out", "\\server\share": names that mean nothing here.
bool WrittenOnWindows(const QString& folder)
{
    static const QRegularExpression drive(QStringLiteral(R"(^[A-Za-z]:([\\/]|$))"));
    return drive.match(folder).hasMatch() || folder.startsWith(QStringLiteral("\\\\"));
}

bool Usable(const QString& folder)
{
    // mkpath also succeeds for a folder that exists; a missing one is really created, so this test
    // has a side effect.
    if (!QDir().mkpath(folder))
        return false;
    const QFileInfo info(folder);
    return info.isDir() && info.isWritable();
}

} // namespace

QString ExchangeDialogFolder(const QString& stored)
{
    QString folder = stored.trimmed();
    // The test must come before the backslashes are replaced: "\\server\share" would become
    // "//server/share" and pass for an absolute path.
    if (!folder.isEmpty() && !WrittenOnWindows(folder)) {
        folder.replace(u'\\', u'/');
        folder = DataFolder(folder, QString());
        if (Usable(folder))
            return folder;
    }
    const QString fallback = DataFolder(QString(), QStringLiteral("_Обмены"));
    if (Usable(fallback))
        return fallback;
    return QDir::homePath() + u'/';
}
