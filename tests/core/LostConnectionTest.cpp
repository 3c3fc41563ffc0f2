// A PostgreSQL server that stops under a connection and starts again: the user is told that the
// connection was lost, nothing is reported as stored that was not, and the next action after the
// server is back connects again. The test runs a private server of its own (initdb into a
// temporary folder, its own port), and is skipped where none can be started.
#include "core/db/Database.h"
#include "core/db/Query.h"

#include <QDir>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <unistd.h>

namespace {

class TPrivateServer
{
public:
    ~TPrivateServer()
    {
        if (FStarted)
            Run(QStringLiteral("pg_ctl"), {QStringLiteral("-D"), FDir.path(), QStringLiteral("-m"),
                                           QStringLiteral("immediate"), QStringLiteral("stop")});
    }

    // Empty when running; else why not.
    QString Create()
    {
        FBin = qEnvironmentVariable("KARVELIN_PG_BIN");
        if (FBin.isEmpty()) {
            QStringList versions = QDir(QStringLiteral("/usr/lib/postgresql"))
                                       .entryList(QDir::Dirs | QDir::NoDotAndDotDot);
            std::sort(versions.begin(), versions.end(),
                      [](const QString& a, const QString& b) { return a.toInt() < b.toInt(); });
            if (!versions.isEmpty())
                FBin = QStringLiteral("/usr/lib/postgresql/%1/bin").arg(versions.last());
        }
        if (!QFileInfo(FBin + QStringLiteral("/pg_ctl")).isExecutable())
            return QStringLiteral("no PostgreSQL server programs");
        if (!FDir.isValid())
            return QStringLiteral("no temporary folder");
        FAsRoot = geteuid() == 0;
        if (FAsRoot) {
            if (QStandardPaths::findExecutable(QStringLiteral("runuser")).isEmpty() ||
                QProcess::execute(QStringLiteral("chown"),
                                  {QStringLiteral("postgres"), FDir.path()}) != 0)
                return QStringLiteral("cannot run the server as postgres");
        }
        if (!Run(QStringLiteral("initdb"),
                 {QStringLiteral("-D"), FDir.path(), QStringLiteral("-A"), QStringLiteral("trust"),
                  QStringLiteral("-U"), QStringLiteral("postgres"), QStringLiteral("-E"),
                  QStringLiteral("UTF8"), QStringLiteral("--locale=C.UTF-8")}))
            return QStringLiteral("initdb failed");
        // A port of its own, never the shared server's.
        for (int i = 0; i < 20; ++i) {
            FPort = 40000 + int((getpid() + i * 7919) % 20000);
            if (FPort != 55432 && Start())
                return QString();
        }
        return QStringLiteral("the server did not start");
    }

    bool Start()
    {
        FStarted = Run(QStringLiteral("pg_ctl"),
                       {QStringLiteral("-D"), FDir.path(), QStringLiteral("-o"),
                        QStringLiteral("-p %1 -k %2 -c listen_addresses=127.0.0.1 -c fsync=off")
                            .arg(FPort)
                            .arg(FDir.path()),
                        QStringLiteral("-l"), FDir.filePath(QStringLiteral("server.log")),
                        QStringLiteral("-w"), QStringLiteral("start")});
        return FStarted;
    }

    bool Stop()
    {
        const bool stopped =
            Run(QStringLiteral("pg_ctl"),
                {QStringLiteral("-D"), FDir.path(), QStringLiteral("-m"), QStringLiteral("fast"),
                 QStringLiteral("-w"), QStringLiteral("stop")});
        FStarted = !stopped;
        return stopped;
    }

    TConnectionParams Params() const
    {
        TConnectionParams p;
        p.Engine = TEngine::PostgreSQL;
        p.Host = QStringLiteral("127.0.0.1");
        p.Port = FPort;
        p.DatabaseName = QStringLiteral("postgres");
        p.UserName = QStringLiteral("postgres");
        p.Options = QStringLiteral("connect_timeout=5");
        return p;
    }

private:
    bool Run(const QString& program, const QStringList& args) const
    {
        QProcess p;
        const QString path = FBin + u'/' + program;
        if (FAsRoot)
            p.start(QStringLiteral("runuser"),
                    QStringList{QStringLiteral("-u"), QStringLiteral("postgres"),
                                QStringLiteral("--"), path} +
                        args);
        else
            p.start(path, args);
        return p.waitForFinished(60000) && p.exitStatus() == QProcess::NormalExit &&
               p.exitCode() == 0;
    }

    QString FBin;
    QTemporaryDir FDir;
    bool FAsRoot = false;
    bool FStarted = false;
    int FPort = 0;
};

qint64 Count(TDatabase& db)
{
    TQuery q(&db);
    q.SetSql(QStringLiteral("select count(*) from T"));
    q.Open();
    return q.Fields(0).AsLargeInt();
}

void Insert(TDatabase& db, int n)
{
    TQuery q(&db);
    q.SetSql(QStringLiteral("insert into T (N) values (:N)"));
    q.SetParam(QStringLiteral("N"), n);
    q.ExecSql();
}

TEST(LostConnection, ServerStoppedAndStartedAgain)
{
    TPrivateServer server;
    const QString why = server.Create();
    if (!why.isEmpty())
        GTEST_SKIP() << "no private PostgreSQL server: " << why.toStdString();
    TDatabase db(QStringLiteral("lost_connection"));
    db.Open(server.Params());
    db.Exec(QStringLiteral("create table T (N integer primary key)"));
    Insert(db, 1);

    // The server stops: the statement fails with words that say what happened, and so does the
    // next one while the server is away (never an empty message).
    ASSERT_TRUE(server.Stop());
    try {
        Insert(db, 2);
        FAIL() << "stored on a stopped server";
    } catch (const EDatabaseError& e) {
        EXPECT_EQ(e.Message, TDatabase::LostConnectionText());
    }
    EXPECT_TRUE(db.ConnectionLost());
    try {
        Count(db);
        FAIL() << "read from a stopped server";
    } catch (const EDatabaseError& e) {
        EXPECT_TRUE(e.Message.contains(QStringLiteral("соединения с сервером")))
            << e.Message.toStdString();
    }

    // Back: the next action connects again.
    ASSERT_TRUE(server.Start());
    Insert(db, 3);
    EXPECT_FALSE(db.ConnectionLost());
    EXPECT_EQ(Count(db), 2);

    // A transaction that loses its server is neither stored nor reported as stored.
    {
        TTransactionScope scope(&db);
        Insert(db, 4);
        ASSERT_TRUE(server.Stop());
        EXPECT_THROW(Insert(db, 5), EDatabaseError);
        try {
            scope.Commit();
            FAIL() << "a lost transaction was committed";
        } catch (const EDatabaseError& e) {
            EXPECT_FALSE(e.Message.isEmpty());
        }
    }
    EXPECT_FALSE(db.InTransaction());
    ASSERT_TRUE(server.Start());
    EXPECT_EQ(Count(db), 2);

    // Lost at the commit itself: reported as possibly not stored, never as stored.
    db.StartTransaction();
    Insert(db, 6);
    ASSERT_TRUE(server.Stop());
    try {
        db.Commit();
        FAIL() << "a commit on a stopped server succeeded";
    } catch (const EDatabaseError& e) {
        EXPECT_TRUE(e.Message.contains(QStringLiteral("потеряно"))) << e.Message.toStdString();
    }
    db.Rollback();
    ASSERT_TRUE(server.Start());
    EXPECT_EQ(Count(db), 2);
    db.Close();
}

} // namespace
