#pragma once

#include "core/db/DbError.h"
#include "core/db/Dialect.h"

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>
#include <QStringList>
#include <QVector>

#include <functional>
#include <memory>
#include <unordered_map>
#include <vector>

class QSqlError;
class TDbFileLock;
class TQuery;

// Where a connection goes. An alias of the settings resolves to one of these.
struct TConnectionParams
{
    TEngine Engine = TEngine::SQLite;
    QString FileName; // SQLite: the database file
    QString Host;     // PostgreSQL
    int Port = 5432;
    QString DatabaseName;
    QString UserName;
    QString Password; // typed at login; never stored by the program
    QString Options;  // extra libpq options, e.g. "connect_timeout=5"

    // "host=... port=... dbname=... user=... password=..." (libpq's key=value form).
    static TConnectionParams FromPgConnString(const QString& text);
    static TConnectionParams SQLiteFile(const QString& fileName);
};

// One named Qt SQL connection with the transaction rules of the system:
// - StartTransaction starts one only when none is active;
// - a routine never commits a transaction that it did not start: helpers take a
//   TTransactionScope, which joins an open transaction and commits only what it began;
// - a failed statement rolls back what its own scope began and is thrown as EDatabaseError;
// - inside a transaction a failed statement undoes only itself (on PostgreSQL each statement of
//   the layer runs in a savepoint of its own, since the server spoils the whole transaction on an
//   error otherwise);
// - a transaction that the engine ended or spoiled by itself (a failure past the layer on
//   PostgreSQL; an I/O error, a full disk or a ROLLBACK conflict on SQLite) stays the caller's
//   until he ends it: every further statement is refused and Commit throws, so that nothing is
//   half stored while the caller believes it was all stored.
//
// An embedded database file serves one running program: the connection takes the file's lock
// (see TDbFileLock) and a second program is told who uses it. Connections of one program share
// the lock.
class TDatabase : public QObject
{
    Q_OBJECT
public:
    explicit TDatabase(const QString& connectionName, QObject* parent = nullptr);
    ~TDatabase() override;

    void Open(const TConnectionParams& params);
    void Close();
    bool Connected() const;
    QString ConnectionName() const { return FName; }
    const TConnectionParams& Params() const { return FParams; }
    TEngine Engine() const { return FDialect.Engine(); }
    const TDialect& Dialect() const { return FDialect; }
    QSqlDatabase Handle() const;

    // Transactions. StartTransaction returns true when it began one, false when one was
    // already active (the caller then joins it). Commit and Rollback act only when one is active.
    bool StartTransaction();
    void Commit();
    void Rollback();
    bool InTransaction() const;
    // The open transaction was ended or spoiled by the engine: statements are refused, Commit
    // throws, Rollback ends it quietly.
    bool TransactionAborted() const;
    // Tells transactions apart: a new number for each transaction that StartTransaction begins.
    quint64 TransactionSerial() const { return FTxSerial; }

    // Savepoints inside the active transaction (a part that must be undone alone).
    QString Savepoint();
    void ReleaseSavepoint(const QString& name);
    void RollbackToSavepoint(const QString& name);

    // Stores everything written so far in the open transaction and goes on in a new one, which
    // its owners see as the same transaction (the serial stays): their later commit or rollback
    // ends the new one, and so covers only what came after. Savepoints still set are set again
    // at the new transaction's start, so undoing to one of them undoes what came after this
    // commit. Locks held until the end of the transaction end here. This is the commit of an
    // editor opened with the database inside its caller's transaction (the edit protocol).
    // When the commit fails, the error is thrown and the caller still holds a new transaction.
    void CommitAndContinue();
    // As CommitAndContinue, for a part of the transaction set under `savepoint` (a child editor's
    // OK): the hooks run while the savepoint still stands, and when one throws, everything after
    // the savepoint is undone (the child's rows and what the hooks wrote) and the error thrown,
    // so that nothing of the refused part is stored by a later commit. Else the savepoint is
    // released and the transaction committed.
    void CommitAndContinue(const QString& savepoint);
    // How many times CommitAndContinue has stored an open transaction's work on this connection:
    // a window compares the count with the one it began with to know whether a child editor's
    // commit made part of its own work durable meanwhile.
    quint64 ContinuedCommits() const { return FContinuedCommits; }
    // Work stored with every commit of CommitAndContinue: run inside the transaction just before
    // it commits, latest first (a window writes what it keeps beside its lines, so that its
    // stored totals always equal its stored lines). A hook that throws stops the commit; the
    // transaction stays open. The id removes it again.
    int AddBeforeContinue(std::function<void()> hook);
    void RemoveBeforeContinue(int id);

    // Work done in the open transaction that must outlive its rollback (a Cancel's removal of
    // rows a commit kept, run inside a caller's transaction, which it must not commit): a
    // rollback of the whole transaction runs it again after, with no transaction open; a
    // rollback to a savepoint set before it runs it again at once; a commit keeps it and forgets
    // it. The work handles its own errors (whatever it throws is passed over).
    void RedoAfterRollback(std::function<void()> work);

    // Files that follow the rows of the open transaction: a file whose row this transaction
    // deletes is removed when the transaction is committed, and a file written for a row this
    // transaction inserts is removed when that row is undone (a rollback, or a rollback to a
    // savepoint set before the file was named). Outside a transaction the row's fate is settled
    // already: the first is removed at once, the second kept.
    void RemoveFileOnCommit(const QString& path);
    void RemoveFileOnRollback(const QString& path);

    // Runs one statement without parameters (DDL, transaction control of the layer itself).
    void Exec(const QString& sql);
    // Brings the engine's statistics up to date where the engine leaves it to the program
    // (SQLite: on closing, and after a large import). Never fails.
    void RefreshStatistics();

    // The decimal character of numbers in SQL text. Both engines read '.', so it is fixed per
    // connection and never asked of the server per call.
    QChar DecimalChar() const { return u'.'; }

    // Sequences: native on PostgreSQL; a table KV_SEQUENCES on SQLite.
    void CreateSequence(const QString& name, qint64 start);
    bool SequenceExists(const QString& name);
    qint64 NextSequenceValue(const QString& name);
    // Whether this connection drew the value from the sequence (a row keyed by it was written by
    // this program, never by another workstation).
    bool DrewSequenceValue(const QString& name, qint64 value) const;
    // The value the next draw would return, without drawing it.
    qint64 PeekSequenceValue(const QString& name);
    void ResetSequence(const QString& name, qint64 next);
    void DropSequence(const QString& name);

    bool TableExists(const QString& table);

    // Locks the engine keeps for this connection, named by a space (what kind of thing is
    // locked) and a key within it; other connections wait for or see them.
    // - Until the open transaction ends: a second connection taking the same lock waits until
    //   the first has committed or rolled back. (On SQLite a write transaction is one at a time
    //   already, so nothing more is needed.)
    void LockInTransaction(int space, qint64 key);
    // - For as long as this connection lives: true when this connection holds the lock, taken now
    //   or before; false when another connection that is still alive holds it. On SQLite, whose
    //   file serves one program, always true.
    bool HoldForSession(int space, qint64 key);

    // Open queries register themselves so that closing the connection closes them first.
    void RegisterQuery(TQuery* query);
    void UnregisterQuery(TQuery* query);

    static bool IsIdentifier(const QString& text);


    // Guards one statement run on this connection: refuses it on a spoiled transaction, and on
    // PostgreSQL inside a transaction sets a savepoint so that its failure undoes only itself.
    //   TDatabase::TStatement st(db);
    //   if (!q.exec(...)) st.Fail(q.lastError(), sql);
    //   st.Done();
    class TStatement
    {
    public:
        explicit TStatement(TDatabase* db);
        ~TStatement();
        TStatement(const TStatement&) = delete;
        TStatement& operator=(const TStatement&) = delete;
        void Done();
        [[noreturn]] void Fail(const QSqlError& error, const QString& sql);
        // The statement failed and is run again under the same guard: what its failure did is
        // undone first (inside a transaction, back to its savepoint).
        void Again();

    private:
        void Undo() noexcept;
        TDatabase* FDb;
        QString FSavepoint;
        bool FDone = false;
    };

    // A run of a statement. Statements with values stay prepared on a PostgreSQL connection
    // between their runs, kept by their text: a run takes the one kept for its text and gives it
    // back when the run is done with (reset or gone). Each run is still planned for its own
    // values, as a statement prepared anew is.
    struct TGiveBack
    {
        QPointer<TDatabase> Db;
        QString Sql; // the text it is kept for; empty: freed
        quint64 Generation = 0;
        void operator()(QSqlQuery* query) const;
    };
    using TRun = std::unique_ptr<QSqlQuery, TGiveBack>;
    // Runs `sql` with `binds` by place under the guard `st`, which it fails with the engine's
    // error and `shown` as the statement told.
    TRun Run(const QString& sql, const QVector<QVariant>& binds, bool forwardOnly,
             TStatement& st, const QString& shown);

    // The error thrown for a failed statement: the engine's common failures are told in words
    // that name the file and what to do, with the engine's text as detail.
    EDatabaseError TranslateError(const QSqlError& error, const QString& sql) const;
    // Notes what a failed statement did to the open transaction and throws its error.
    [[noreturn]] void FailStatement(const QSqlError& error, const QString& sql,
                                    bool undoneAlone = false);

    // The connection to the server was lost (the server stopped or the network failed): the
    // statement that found it failed with a message that says so, an open transaction is lost
    // (refused and not committed), and the next statement outside a transaction connects again.
    bool ConnectionLost() const { return FLost; }
    // The message of a lost connection.
    static QString LostConnectionText();

    // Values worked out once per connection (resolved key sequences and the like); emptied
    // whenever the connection is opened again.
    QHash<QString, QVariant>& Cache() { return FCache; }

private:
    void ConfigureSQLite();
    void EnsureSequenceTable();
    void CheckIdentifier(const QString& name) const;
    [[noreturn]] void Fail(const QString& what, const QString& sql) const;
    // Transaction control and savepoints: never guarded, never refused.
    void RunControl(const QString& sql);
    void ForgetSavepoint(const QString& name);
    void CheckUsable(const QString& sql) const;
    void MarkAborted(const QString& reason);
    // PostgreSQL: whether the server connection is broken; marks it lost when it is.
    bool NoteLostConnection();
    // Connects again when the connection was lost and no transaction is left open on it; throws
    // when the server cannot be reached yet.
    void Reconnect();
    void ConfigureSession();

    QString FName;
    TConnectionParams FParams;
    TDialect FDialect{TEngine::SQLite};
    bool FOpen = false;
    bool FTxOpen = false;  // a transaction begun by StartTransaction is open
    bool FAborted = false; // ... and spoiled (see TransactionAborted)
    bool FLost = false;    // the server connection was lost (see ConnectionLost)
    QString FAbortReason;
    quint64 FTxSerial = 0;
    quint64 FContinuedCommits = 0;
    int FHookCounter = 0;
    std::vector<std::pair<int, std::function<void()>>> FBeforeContinue;
    // Runs the hooks of CommitAndContinue; one that throws leaves what it wrote undone.
    void RunBeforeContinue();
    void CommitContinuing();
    // RedoAfterRollback's work, with the number of savepoints set when it was named.
    struct TRedo
    {
        qsizetype Depth;
        std::function<void()> Work;
    };
    std::vector<TRedo> FRedo;
    static void RunRedo(const std::vector<TRedo>& redo) noexcept;
    void CommitTransaction();
    std::shared_ptr<TDbFileLock> FFileLock;
    int FSavepointCounter = 0;
    QStringList FSavepoints; // set by Savepoint() and not yet released, oldest first
    // PostgreSQL: the savepoint of the last statement run in the transaction, released together
    // with the next statement's savepoint (one message to the server in place of two). It is the
    // innermost savepoint: releasing or undoing to any other ends it too.
    QString FPendingRelease;
    void SetStatementSavepoint(const QString& name);
    // The prepared statements kept (see TakePrepared), each with when it was last given back.
    struct TKeptStatement
    {
        std::unique_ptr<QSqlQuery> Query;
        quint64 Used = 0;
    };
    std::unordered_map<QString, TKeptStatement> FPrepared;
    quint64 FPreparedUse = 0;
    quint64 FGeneration = 0; // changes whenever the connection is made again or closed
    bool FKeepsPlans = false; // the session plans each run of a kept statement anew
    bool KeepsPrepared() const;
    std::unique_ptr<QSqlQuery> TakePrepared(const QString& sql);
    void GivePrepared(const QString& sql, std::unique_ptr<QSqlQuery> query, quint64 generation);
    void ForgetPrepared() noexcept;
    // The files of RemoveFileOnCommit / RemoveFileOnRollback, in the order named, and for each
    // savepoint how many had been named when it was set.
    struct TTxFile
    {
        QString Path;
        bool OnCommit;
    };
    QList<TTxFile> FTxFiles;
    QHash<QString, qsizetype> FSavepointFiles;
    // The transaction ended: committed or not, its files are dealt with and forgotten.
    void EndTxFiles(bool committed) noexcept;
    bool FSequenceTableChecked = false;
    // SQLite only: the highest key handed out per sequence in this run. A rollback undoes the
    // sequence table's update together with everything else; this mark keeps keys handed out
    // before the rollback from being handed out again in this run. (A key rolled back before the
    // program ends was never stored anywhere in the database, so a later run may reuse it.)
    QHash<QString, qint64> FHighWater;
    // Every value each sequence handed out to this connection (see DrewSequenceValue).
    QHash<QString, QSet<qint64>> FDrawn;
    QSet<TQuery*> FQueries;
    QHash<QString, QVariant> FCache;
};

// A transaction scope that never commits what it did not begin.
// - Join: begins a transaction when none is active and then owns it; inside a caller's
//   transaction it joins it and leaves commit and rollback to the caller.
// - Savepoint: as Join, but inside a caller's transaction it sets a savepoint, so that a failure
//   of this part is undone alone and the caller's transaction stays usable.
// Leaving the scope without Commit() rolls back what the scope began.
class TTransactionScope
{
public:
    enum class TMode { Join, Savepoint };
    explicit TTransactionScope(TDatabase* db, TMode mode = TMode::Join);
    ~TTransactionScope();
    TTransactionScope(const TTransactionScope&) = delete;
    TTransactionScope& operator=(const TTransactionScope&) = delete;

    void Commit();
    bool Began() const { return FBegan; }

private:
    TDatabase* FDb;
    bool FBegan = false;
    QString FSavepoint;
    bool FDone = false;
};
