// The embedded database file: one running program at a time (connections of that program share
// it), and the engine's common failures told in words that name the file and what to do.
#include "TestDb.h"
#include "core/db/DbFileLock.h"
#include "core/db/Query.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <fcntl.h>
#include <functional>
#include <iostream>
#include <sys/file.h>
#include <unistd.h>

namespace {

int ConnectionNo = 0;

std::unique_ptr<TDatabase> OpenFile(const QString& file)
{
    auto db = std::make_unique<TDatabase>(QStringLiteral("embedded_%1").arg(++ConnectionNo));
    db->Open(TConnectionParams::SQLiteFile(file));
    return db;
}

QString OpenError(const QString& file)
{
    try {
        OpenFile(file);
    } catch (const EDatabaseError& e) {
        return e.Message;
    }
    return QString();
}

// Another program's hold on the lock: flock works per open file, so a descriptor of our own
// stands for it in this process.
class TForeignHolder
{
public:
    explicit TForeignHolder(const QString& databaseFile)
    {
        const QByteArray path = QFile::encodeName(TDbFileLock::LockFileName(databaseFile));
        FFd = ::open(path.constData(), O_RDWR | O_CREAT, 0600);
    }
    ~TForeignHolder()
    {
        if (FFd >= 0)
            ::close(FFd);
    }
    bool TryLock(const QByteArray& holderText = QByteArray())
    {
        if (FFd < 0 || flock(FFd, LOCK_EX | LOCK_NB) != 0)
            return false;
        if (!holderText.isEmpty()) {
            EXPECT_EQ(ftruncate(FFd, 0), 0);
            EXPECT_EQ(pwrite(FFd, holderText.constData(), size_t(holderText.size()), 0),
                      holderText.size());
        }
        return true;
    }

private:
    int FFd = -1;
};

bool AnotherProgramCouldTakeIt(const QString& databaseFile)
{
    return TForeignHolder(databaseFile).TryLock();
}

TEST(EmbeddedFileLock, ConnectionsOfOneProgramShareTheLockThatKeepsOthersOut)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("clinic.db"));
    EXPECT_TRUE(AnotherProgramCouldTakeIt(file));
    auto first = OpenFile(file);
    auto second = OpenFile(file); // a second connection of the same program works
    first->Exec(QStringLiteral("CREATE TABLE T (A INTEGER)"));
    second->Exec(QStringLiteral("INSERT INTO T VALUES (1)"));
    EXPECT_FALSE(AnotherProgramCouldTakeIt(file));
    first->Close();
    EXPECT_FALSE(AnotherProgramCouldTakeIt(file)); // still held for the second connection
    second->Close();
    EXPECT_TRUE(AnotherProgramCouldTakeIt(file));
    // Reopened on the same object, the lock is taken again.
    second->Open(TConnectionParams::SQLiteFile(file));
    EXPECT_FALSE(AnotherProgramCouldTakeIt(file));
}

TEST(EmbeddedFileLock, SecondProgramIsToldWhoUsesTheDatabase)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("clinic.db"));
    {
        TForeignHolder other(file);
        ASSERT_TRUE(other.TryLock("4242\nreception-pc\nivanova\nkarvelin\n"));
        const QString message = OpenError(file);
        for (const QString& part :
             {QStringLiteral("уже используется"), QDir::toNativeSeparators(file),
              QStringLiteral("reception-pc"), QStringLiteral("ivanova"), QStringLiteral("4242")})
            EXPECT_TRUE(message.contains(part))
                << message.toStdString() << " lacks " << part.toStdString();
        EXPECT_FALSE(QFile::exists(file)); // refused before the engine touched the file
    }
    // The other program ended (however it ended: the system drops its lock); the file it left
    // behind locks nobody out.
    EXPECT_TRUE(QFile::exists(TDbFileLock::LockFileName(file)));
    EXPECT_EQ(OpenError(file), QString());
}

// Runs in a second process started by the test below: opens the database named in the
// environment, reports, and when it got the database holds it until told to go.
TEST(EmbeddedFileLockChild, DISABLED_OpenAndHold)
{
    const QString file = qEnvironmentVariable("KARVELIN_LOCK_CHILD_DB");
    if (file.isEmpty())
        GTEST_SKIP();
    std::unique_ptr<TDatabase> db;
    try {
        db = OpenFile(file);
    } catch (const EDatabaseError& e) {
        std::cout << "LOCKCHILD REFUSED " << e.Message.simplified().toStdString() << std::endl;
        return;
    }
    std::cout << "LOCKCHILD OPENED " << QCoreApplication::applicationPid() << std::endl;
    std::string line;
    std::getline(std::cin, line);
}

class TChild
{
public:
    explicit TChild(const QString& file)
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("KARVELIN_LOCK_CHILD_DB"), file);
        // The child runs its one test whatever shard of the suite started it.
        env.remove(QStringLiteral("GTEST_TOTAL_SHARDS"));
        env.remove(QStringLiteral("GTEST_SHARD_INDEX"));
        FProcess.setProcessEnvironment(env);
        FProcess.setProcessChannelMode(QProcess::SeparateChannels);
        FProcess.start(
            QCoreApplication::applicationFilePath(),
            {QStringLiteral("--gtest_also_run_disabled_tests"),
             QStringLiteral("--gtest_filter=EmbeddedFileLockChild.DISABLED_OpenAndHold")});
    }
    ~TChild()
    {
        if (FProcess.state() != QProcess::NotRunning) {
            FProcess.write("\n");
            FProcess.closeWriteChannel();
            if (!FProcess.waitForFinished(10000))
                FProcess.kill();
        }
    }
    // The child's report line, without its marker.
    QString Report()
    {
        QByteArray out;
        for (int waited = 0; waited < 30000; waited += 100) {
            out += FProcess.readAllStandardOutput();
            const int at = out.indexOf("LOCKCHILD ");
            if (at >= 0 && out.indexOf('\n', at) > at)
                return QString::fromUtf8(out.mid(at + 10, out.indexOf('\n', at) - at - 10));
            if (!FProcess.waitForReadyRead(100) && FProcess.state() == QProcess::NotRunning)
                break;
        }
        return QStringLiteral("no report: ") + QString::fromUtf8(out);
    }
    qint64 Pid() const { return FProcess.processId(); }

private:
    QProcess FProcess;
};

TEST(EmbeddedFileLock, SecondProcessIsRefusedBothWays)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("clinic.db"));
    {
        auto db = OpenFile(file);
        TChild child(file);
        const QString report = child.Report();
        EXPECT_TRUE(report.startsWith(QStringLiteral("REFUSED"))) << report.toStdString();
        EXPECT_TRUE(report.contains(QString::number(QCoreApplication::applicationPid())))
            << report.toStdString();
    }
    TChild child(file);
    const QString report = child.Report();
    ASSERT_TRUE(report.startsWith(QStringLiteral("OPENED"))) << report.toStdString();
    const QString message = OpenError(file);
    EXPECT_TRUE(message.contains(QStringLiteral("уже используется"))) << message.toStdString();
    EXPECT_TRUE(message.contains(QString::number(child.Pid()))) << message.toStdString();
}

// Another name of the same file is the same file: a hard link, a symbolic link and a relative
// path are refused to a second program like the name itself, both ways; a second connection of
// the same program works by any of them.
TEST(EmbeddedFileLock, EveryNameOfTheFileIsRefusedToASecondProcess)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("clinic.db"));
    OpenFile(file)->Exec(QStringLiteral("CREATE TABLE T (A INTEGER)"));
    const QString hard = dir.filePath(QStringLiteral("hard.db"));
    ASSERT_EQ(::link(QFile::encodeName(file).constData(), QFile::encodeName(hard).constData()), 0);
    const QString soft = dir.filePath(QStringLiteral("soft.db"));
    ASSERT_TRUE(QFile::link(file, soft));
    const struct
    {
        const char* Kind;
        QString Name;
    } names[] = {
        {"hard link", hard},
        {"symbolic link", soft},
        // The child starts in the folder the test runs in.
        {"relative path", QDir::current().relativeFilePath(file)},
    };
    for (const auto& n : names) {
        SCOPED_TRACE(n.Kind);
        {
            auto db = OpenFile(file);
            auto again = OpenFile(n.Name); // this program's second connection
            again->Exec(QStringLiteral("INSERT INTO T VALUES (1)"));
            TChild child(n.Name);
            const QString report = child.Report();
            EXPECT_TRUE(report.startsWith(QStringLiteral("REFUSED"))) << report.toStdString();
        }
        TChild child(n.Name);
        const QString report = child.Report();
        ASSERT_TRUE(report.startsWith(QStringLiteral("OPENED"))) << report.toStdString();
        const QString message = OpenError(file);
        EXPECT_TRUE(message.contains(QStringLiteral("уже используется"))) << message.toStdString();
    }
}

// --- the engine's failures in words -------------------------------------------------------------

struct TFailureCase
{
    const char* Name;
    const char* Words;      // a part of the message the user reads
    const char* EngineText; // a part of the engine's own text, kept as detail
    // Makes the failure happen on the file (in a folder of its own) and throws it.
    std::function<void(const QString& file)> Provoke;
};

void FillTable(const QString& file, int rows)
{
    auto db = OpenFile(file);
    db->Exec(QStringLiteral("CREATE TABLE T (A INTEGER, B TEXT)"));
    db->StartTransaction();
    for (int i = 0; i < rows; ++i)
        db->Exec(QStringLiteral("INSERT INTO T VALUES (%1, '%2')").arg(i).arg(QString(200, u'x')));
    db->Commit();
}

TEST(EmbeddedFileErrors, CommonFailuresNameTheFileAndWhatToDo)
{
    const std::vector<TFailureCase> cases = {
        {"not a database", "не является базой данных", "file is not a database",
         [](const QString& file) {
             QFile f(file);
             ASSERT_TRUE(f.open(QIODevice::WriteOnly));
             f.write(QByteArray(8192, 'z'));
             f.close();
             OpenFile(file);
         }},
        {"damaged", "повреждена", "malformed",
         [](const QString& file) {
             FillTable(file, 200);
             QFile f(file);
             ASSERT_TRUE(f.open(QIODevice::ReadWrite));
             const qint64 size = f.size();
             ASSERT_GT(size, 4 * 4096);
             f.seek(4096); // every page after the first (the schema) is overwritten
             f.write(QByteArray(int(size - 4096), '\x5a'));
             f.close();
             auto db = OpenFile(file);
             TQuery q(db.get());
             q.SetSql(QStringLiteral("select A, B from T"));
             q.Open();
             q.RecordCount();
         }},
        {"read only", "только для чтения", "readonly",
         [](const QString& file) {
             auto db = OpenFile(file);
             db->Exec(QStringLiteral("CREATE TABLE T (A INTEGER)"));
             db->Exec(QStringLiteral("PRAGMA query_only = 1"));
             db->Exec(QStringLiteral("INSERT INTO T VALUES (1)"));
         }},
        {"locked", "занята", "locked",
         [](const QString& file) {
             auto db = OpenFile(file);
             db->Exec(QStringLiteral("CREATE TABLE T (A INTEGER)"));
             db->Exec(QStringLiteral("PRAGMA busy_timeout = 50"));
             // A writer past the program's own lock (a tool on the file, say).
             {
                 QSqlDatabase raw = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"),
                                                              QStringLiteral("raw_writer"));
                 raw.setDatabaseName(file);
                 ASSERT_TRUE(raw.open());
                 QSqlQuery q(raw);
                 ASSERT_TRUE(q.exec(QStringLiteral("BEGIN IMMEDIATE")));
                 try {
                     db->Exec(QStringLiteral("INSERT INTO T VALUES (1)"));
                 } catch (...) {
                     q.exec(QStringLiteral("ROLLBACK"));
                     q = QSqlQuery();
                     raw.close();
                     raw = QSqlDatabase();
                     QSqlDatabase::removeDatabase(QStringLiteral("raw_writer"));
                     throw;
                 }
             }
         }},
        {"cannot open", "Не удалось открыть файл базы данных", "unable to open",
         [](const QString& file) { OpenFile(file + QStringLiteral("/no-such-folder/x.db")); }},
        {"disk full", "Недостаточно места на диске", "full",
         [](const QString& file) {
             auto db = OpenFile(file);
             db->Exec(QStringLiteral("CREATE TABLE T (A INTEGER, B TEXT)"));
             TQuery pages(db.get());
             pages.SetSql(QStringLiteral("PRAGMA page_count"));
             pages.Open();
             db->Exec(
                 QStringLiteral("PRAGMA max_page_count = %1").arg(pages.Fields(0).AsInteger() + 1));
             pages.Close();
             db->Exec(QStringLiteral("INSERT INTO T VALUES (1, '%1')").arg(QString(100000, u'y')));
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("clinic.db"));
        try {
            c.Provoke(file);
            ADD_FAILURE() << "no error";
        } catch (const EDatabaseError& e) {
            EXPECT_TRUE(e.Message.contains(QString::fromUtf8(c.Words))) << e.what();
            EXPECT_TRUE(e.Message.contains(QDir::toNativeSeparators(file))) << e.what();
            EXPECT_TRUE(e.Detail.contains(QString::fromUtf8(c.EngineText), Qt::CaseInsensitive))
                << e.Detail.toStdString();
            EXPECT_TRUE(e.Message.contains(e.Detail)) << e.what(); // the engine's words too
        }
        // Whatever failed, the file is free again for the program.
        if (QFile::exists(file)) {
            EXPECT_TRUE(AnotherProgramCouldTakeIt(file));
        }
    }
}

} // namespace
