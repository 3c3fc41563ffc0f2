#include "core/db/DbFileLock.h"

#include "core/db/DbError.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QMutex>
#include <QSysInfo>

#include <cerrno>
#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QMutex& RegistryMutex()
{
    static QMutex mutex;
    return mutex;
}

// The locks this program holds, by the database file's name (links resolved) and by its identity.
QHash<QString, std::weak_ptr<TDbFileLock>>& Registry()
{
    static QHash<QString, std::weak_ptr<TDbFileLock>> locks;
    return locks;
}

// The database file's name with every link on its way resolved (the file itself may not exist
// yet: then its folder's).
QString Key(const QString& databaseFile)
{
    const QFileInfo info(databaseFile);
    const QString real = info.canonicalFilePath();
    if (!real.isEmpty())
        return real;
    const QString dir = QFileInfo(info.absolutePath()).canonicalFilePath();
    return dir.isEmpty() ? info.absoluteFilePath() : QDir(dir).filePath(info.fileName());
}

// The file itself, whatever its name: the device and the inode.
QString Identity(int fd)
{
    struct stat st;
    if (fstat(fd, &st) != 0)
        return QString();
    return QStringLiteral("#%1:%2").arg(qulonglong(st.st_dev)).arg(qulonglong(st.st_ino));
}

int OpenFile(const QByteArray& path, int flags, mode_t mode = 0)
{
    int fd;
    do {
        fd = ::open(path.constData(), flags | O_CLOEXEC, mode);
    } while (fd < 0 && errno == EINTR);
    return fd;
}

// An exclusive lock of the open file, without waiting: 0, or the error.
int LockExclusive(int fd)
{
    int rc;
    do {
        rc = flock(fd, LOCK_EX | LOCK_NB);
    } while (rc != 0 && errno == EINTR);
    return rc == 0 ? 0 : errno;
}

QString UserName()
{
    if (const passwd* pw = getpwuid(geteuid()))
        return QString::fromLocal8Bit(pw->pw_name);
    return qEnvironmentVariable("USER");
}

void WriteHolder(int fd)
{
    const QString program = QCoreApplication::instance()
                                ? QFileInfo(QCoreApplication::applicationFilePath()).fileName()
                                : QString();
    const QByteArray text = QStringLiteral("%1\n%2\n%3\n%4\n")
                                .arg(QCoreApplication::applicationPid())
                                .arg(QSysInfo::machineHostName(), UserName(), program)
                                .toUtf8();
    if (ftruncate(fd, 0) != 0)
        return;
    (void)!pwrite(fd, text.constData(), size_t(text.size()), 0);
}

} // namespace

QString TDbFileLock::LockFileName(const QString& databaseFile)
{
    return databaseFile + QStringLiteral(".lock");
}

TDbFileLock::THolder TDbFileLock::ReadHolder(const QString& lockFile)
{
    THolder holder;
    QFile f(lockFile);
    if (!f.open(QIODevice::ReadOnly))
        return holder;
    const QStringList lines = QString::fromUtf8(f.read(4096)).split(u'\n');
    holder.Pid = lines.value(0).trimmed().toLongLong();
    holder.Host = lines.value(1).trimmed();
    holder.User = lines.value(2).trimmed();
    holder.Program = lines.value(3).trimmed();
    return holder;
}

QString TDbFileLock::InUseText(const QString& databaseFile, const THolder& holder)
{
    QStringList who;
    if (!holder.Host.isEmpty())
        who << QStringLiteral("компьютер %1").arg(holder.Host);
    if (!holder.User.isEmpty())
        who << QStringLiteral("пользователь %1").arg(holder.User);
    if (holder.Pid > 0)
        who << QStringLiteral("процесс %1").arg(holder.Pid);
    if (!holder.Program.isEmpty())
        who << QStringLiteral("программа %1").arg(holder.Program);
    return QStringLiteral("База данных «%1» уже используется другой программой%2.\n"
                          "Встроенная база данных рассчитана на одну работающую программу: "
                          "закройте программу, которая с ней работает, и повторите вход. "
                          "Для работы нескольких рабочих мест используйте сервер PostgreSQL.")
        .arg(QDir::toNativeSeparators(databaseFile),
             who.isEmpty()
                 ? QString()
                 : QStringLiteral(" (") + who.join(QStringLiteral(", ")) + QStringLiteral(")"));
}

std::shared_ptr<TDbFileLock> TDbFileLock::Acquire(const QString& databaseFile)
{
    const QString key = Key(databaseFile);
    QMutexLocker locker(&RegistryMutex());
    if (auto held = Registry().value(key).lock())
        return held;

    // The name's lock, with the note of who holds it.
    const QByteArray path = QFile::encodeName(LockFileName(key));
    bool writable = true;
    int fd = OpenFile(path, O_RDWR | O_CREAT, 0600);
    if (fd < 0 && errno == EACCES) {
        // Somebody else's lock file in a shared folder: a read-only descriptor locks as well.
        writable = false;
        fd = OpenFile(path, O_RDONLY);
    }
    if (fd < 0)
        return nullptr; // no folder or no rights: opening the database itself reports it
    if (const int err = LockExclusive(fd); err != 0) {
        ::close(fd);
        if (err == EWOULDBLOCK)
            throw EDatabaseError(InUseText(databaseFile, ReadHolder(LockFileName(key))));
        return nullptr; // a file system without locks
    }

    // The file's own lock: every other name of it (a hard link) meets it too. The file is made
    // here when it is new, as only its owner's, so that it is locked before the engine opens it.
    const QByteArray file = QFile::encodeName(key);
    int fileFd = OpenFile(file, O_RDWR | O_CREAT, 0600);
    if (fileFd < 0 && (errno == EACCES || errno == EROFS))
        fileFd = OpenFile(file, O_RDONLY);
    const QString identity = fileFd >= 0 ? Identity(fileFd) : QString();
    if (!identity.isEmpty()) {
        if (auto held = Registry().value(identity).lock()) {
            // This program has the file already, by another name.
            ::close(fileFd);
            ::close(fd);
            return held;
        }
        if (LockExclusive(fileFd) == EWOULDBLOCK) {
            ::close(fileFd);
            ::close(fd);
            // Held through another name: who holds it is noted under that name.
            throw EDatabaseError(InUseText(databaseFile, THolder()));
        }
    }
    if (writable)
        WriteHolder(fd);
    std::shared_ptr<TDbFileLock> lock(new TDbFileLock(key, identity, fd, fileFd, writable));
    Registry().insert(key, lock);
    if (!identity.isEmpty())
        Registry().insert(identity, lock);
    return lock;
}

TDbFileLock::TDbFileLock(QString key, QString identity, int fd, int fileFd, bool writable)
    : FKey(std::move(key)), FIdentity(std::move(identity)), FFd(fd), FFileFd(fileFd),
      FWritable(writable)
{}

TDbFileLock::~TDbFileLock()
{
    QMutexLocker locker(&RegistryMutex());
    for (const QString& key : {FKey, FIdentity})
        if (!key.isEmpty() && Registry().value(key).expired())
            Registry().remove(key);
    if (FWritable)
        (void)!ftruncate(FFd, 0); // nobody holds it any more
    if (FFileFd >= 0)
        ::close(FFileFd);
    ::close(FFd);
}
