#pragma once

#include <QString>

#include <memory>

// The lock of an embedded database file: one running program works on the file at a time.
//
// The lock is an flock(2) on the database file itself, so that it belongs to the file and not to
// a name: a hard link, a symbolic link or a relative path to the same file meets the same lock.
// Beside it the program locks "<file>.lock" next to the file's name (links resolved), which holds
// who took it (host, user, process, program) so that a second program can be told. Both are held
// while any connection of the program is open on the file (connections of one program share
// them, by whatever name); the system drops them itself when the program ends in any way, so a
// file left behind by a crash never locks anybody out.
class TDbFileLock
{
public:
    struct THolder
    {
        QString Host;
        QString User;
        QString Program;
        qint64 Pid = 0;
    };

    // Takes the lock of the database file for this program, or joins the one it already holds
    // (by any name of the file). Throws EDatabaseError when another program holds it. Returns null
    // when no lock can be kept for the file (its folder cannot be written or does not exist): the
    // engine reports that.
    static std::shared_ptr<TDbFileLock> Acquire(const QString& databaseFile);
    static QString LockFileName(const QString& databaseFile);
    // Who holds the lock according to its file (empty fields when unknown).
    static THolder ReadHolder(const QString& lockFile);
    // The words that tell a user who holds the database.
    static QString InUseText(const QString& databaseFile, const THolder& holder);

    ~TDbFileLock();
    TDbFileLock(const TDbFileLock&) = delete;
    TDbFileLock& operator=(const TDbFileLock&) = delete;

private:
    TDbFileLock(QString key, QString identity, int fd, int fileFd, bool writable);
    QString FKey;      // the name, links resolved
    QString FIdentity; // the device and inode of the file
    int FFd;           // the name's lock file
    int FFileFd;       // the database file (-1 when it cannot be opened)
    bool FWritable;
};
