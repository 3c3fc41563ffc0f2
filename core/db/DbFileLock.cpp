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
#include <unistd.h>

namespace {

QMutex& RegistryMutex()
{
    static QMutex mutex;
    return mutex;
}

// The locks this program holds, by the database file's absolute path.
QHash<QString, std::weak_ptr<TDbFileLock>>& Registry()
{
    static QHash<QString, std::weak_ptr<TDbFileLock>> locks;
    return locks;
}

QString Key(const QString& databaseFile)
{
    const QFileInfo info(databaseFile);
    const QString dir = QFileInfo(info.absolutePath()).canonicalFilePath();
    return dir.isEmpty() ? info.absoluteFilePath() : QDir(dir).filePath(info.fileName());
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

    const QByteArray path = QFile::encodeName(LockFileName(key));
    bool writable = true;
    int fd = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0 && errno == EACCES) {
        // Somebody else's lock file in a shared folder: a read-only descriptor locks as well.
        writable = false;
        fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
    }
    if (fd < 0)
        return nullptr; // no folder or no rights: opening the database itself reports it
    int rc;
    do {
        rc = flock(fd, LOCK_EX | LOCK_NB);
    } while (rc != 0 && errno == EINTR);
    if (rc != 0) {
        const int err = errno;
        ::close(fd);
        if (err == EWOULDBLOCK)
            throw EDatabaseError(InUseText(databaseFile, ReadHolder(LockFileName(key))));
        return nullptr; // a file system without locks
    }
    if (writable)
        WriteHolder(fd);
    std::shared_ptr<TDbFileLock> lock(new TDbFileLock(key, fd, writable));
    Registry().insert(key, lock);
    return lock;
}

TDbFileLock::TDbFileLock(QString key, int fd, bool writable)
    : FKey(std::move(key)), FFd(fd), FWritable(writable)
{}

TDbFileLock::~TDbFileLock()
{
    QMutexLocker locker(&RegistryMutex());
    if (Registry().value(FKey).expired())
        Registry().remove(FKey);
    if (FWritable)
        (void)!ftruncate(FFd, 0); // nobody holds it any more
    ::close(FFd);
}
