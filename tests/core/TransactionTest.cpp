// Transactions that cannot silently vanish, on both engines: a failed statement inside a
// transaction undoes only itself, a transaction the engine ended is refused to the end, the
// main-transaction pair commits only what it began, and saving a record that another connection
// changed or deleted meanwhile is refused.
#include "TestDb.h"
#include "core/db/DbLocks.h"
#include "core/db/Query.h"
#include "core/db/SharedQueries.h"
#include "core/lib/BaseLib.h"
#include "core/lib/BaseLibEdit.h"

#include <QFile>
#include <QFileInfo>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <functional>

namespace {

class TransactionTest : public TMainDbTest
{
protected:
    void SetUp() override
    {
        TMainDbTest::SetUp();
        const TDialect& d = Db()->Dialect();
        Db()->Exec(QStringLiteral("CREATE TABLE ITEMS (IT_NO %1 PRIMARY KEY, IT_NAME %2, "
                                  "IT_CODE %2, IT_SUM %3, IT_DATE %4)")
                       .arg(d.BigIntType(), d.TextType(60), d.DoubleType(), d.DateTimeType()));
    }

    void Insert(int no, const QString& name = QStringLiteral("x"))
    {
        ExecSqlText(QStringLiteral("insert into ITEMS (IT_NO, IT_NAME) values (:No, :Name)"),
                    {{QStringLiteral("No"), no}, {QStringLiteral("Name"), name}});
    }

    // Counted on a connection of its own, so that nothing of this connection's state is seen.
    int StoredRows(const QString& where = QString())
    {
        auto other = TestDb().OpenSecond(QStringLiteral("tx_count"));
        TQuery q(other.get());
        q.SetSql(QStringLiteral("select count(*) from ITEMS ") + where);
        q.Open();
        return q.Fields(0).AsInteger();
    }

    // Makes the engine end the open transaction by itself, past the layer's own statements:
    // SQLite rolls the whole transaction back on an OR ROLLBACK conflict; PostgreSQL aborts it on
    // any failed statement.
    void EngineEndsTheTransaction()
    {
        QSqlQuery raw(Db()->Handle());
        if (Db()->Engine() == TEngine::SQLite)
            EXPECT_FALSE(
                raw.exec(QStringLiteral("insert or rollback into ITEMS (IT_NO) values (1)")));
        else
            EXPECT_FALSE(raw.exec(QStringLiteral("select NO_SUCH_COLUMN from ITEMS")));
    }
};

// A statement blocked by another workstation's lock gives up after the lock timeout with a message
// that says what is busy; the transaction it ran in stays usable and commits what it did.
TEST_P(TransactionTest, StatementBlockedByAnotherWorkstationGivesUpAndSaysWhatIsBusy)
{
    if (Db()->Engine() != TEngine::PostgreSQL)
        GTEST_SKIP() << "an embedded file takes one writer at a time";
    Insert(1);
    Insert(2);
    auto other = TestDb().OpenSecond(QStringLiteral("holder"));
    other->StartTransaction();
    LockRowInTransaction(*other, QStringLiteral("ITEMS"), QStringLiteral("IT_NO"), 1,
                                QStringLiteral("x"));
    EXPECT_EQ(LockTimeout(*Db()), DefaultLockTimeoutMs);
    SetLockTimeout(*Db(), 200);
    TTransactionScope scope(Db());
    ExecSqlText(QStringLiteral("update ITEMS set IT_CODE = 'b' where IT_NO = 2"));
    try {
        LockRowInTransaction(*Db(), QStringLiteral("ITEMS"), QStringLiteral("IT_NO"), 1,
                                   QStringLiteral("строка 1 открыта на другом рабочем месте"));
        ADD_FAILURE() << "the row lock did not wait";
    } catch (const ELockBusy& e) {
        EXPECT_TRUE(e.Message.startsWith(
            QStringLiteral("Действие не выполнено: строка 1 открыта на другом рабочем месте.")))
            << e.Message.toStdString();
    }
    EXPECT_THROW(ExecSqlText(QStringLiteral("update ITEMS set IT_CODE = 'a' where IT_NO = 1")),
                 ELockBusy);
    EXPECT_FALSE(Db()->TransactionAborted());
    scope.Commit();
    EXPECT_EQ(StoredRows(QStringLiteral("where IT_CODE = 'b'")), 1);
    other->Rollback();
    // Once the other workstation is done, the same statement goes through.
    EXPECT_EQ(ExecSqlText(QStringLiteral("update ITEMS set IT_CODE = 'a' where IT_NO = 1")), 1);
}

TEST_P(TransactionTest, CaughtFailureOfAHelperUndoesOnlyItself)
{
    // Each helper fails on the server inside the caller's transaction; the caller catches it and
    // goes on. Both rows of the caller must be stored by its commit.
    const std::vector<std::pair<const char*, std::function<void()>>> failures = {
        {"SelectInt",
         [this] {
             // A number compared with a non-numeric text fails on PostgreSQL only.
             if (Db()->Engine() == TEngine::PostgreSQL)
                 SelectInt(QStringLiteral("select count(*) from ITEMS where IT_NO = 'abc'"));
             else
                 SelectInt(QStringLiteral("select count(*) from NO_SUCH_TABLE"));
         }},
        {"SelectStr", [] { SelectStr(QStringLiteral("select NO_COL from ITEMS")); }},
        {"SelectFloat", [] { SelectFloat(QStringLiteral("select sum(IT_SUM) from NO_TABLE")); }},
        {"TQuery::Open",
         [this] {
             TQuery q(Db());
             q.SetSql(QStringLiteral("select NO_COL from ITEMS"));
             q.Open();
         }},
        {"ExecSqlText",
         [] { ExecSqlText(QStringLiteral("insert into ITEMS (IT_NO) values (1)")); }}, // duplicate
        {"TDatabase::Exec",
         [this] { Db()->Exec(QStringLiteral("CREATE TABLE ITEMS (A INTEGER)")); }},
        {"a key of a missing sequence",
         [this] { Db()->NextSequenceValue(QStringLiteral("NO_SUCH_SEQ")); }},
    };
    for (const auto& [what, fail] : failures) {
        SCOPED_TRACE(what);
        ExecSqlText(QStringLiteral("delete from ITEMS"));
        ASSERT_TRUE(Db()->StartTransaction());
        Insert(1);
        EXPECT_THROW(fail(), EDatabaseError);
        Insert(2);
        EXPECT_EQ(SelectInt(QStringLiteral("select count(*) from ITEMS")), 2);
        EXPECT_NO_THROW(Db()->Commit());
        EXPECT_FALSE(Db()->InTransaction());
        EXPECT_EQ(StoredRows(), 2);
    }
}

TEST_P(TransactionTest, TransactionEndedByTheEngineIsRefusedUntilItsOwnerEndsIt)
{
    ASSERT_TRUE(Db()->StartTransaction());
    Insert(1);
    EngineEndsTheTransaction();

    // The layer still counts the transaction as the caller's: no helper begins and commits one of
    // its own, every further statement is refused with a clear reason.
    EXPECT_TRUE(Db()->InTransaction());
    try {
        Insert(2);
        ADD_FAILURE() << "a statement ran on a transaction the engine had ended";
    } catch (const EDatabaseError& e) {
        EXPECT_TRUE(e.Message.contains(QStringLiteral("Транзакция прервана"))) << e.what();
    }
    EXPECT_THROW(SelectInt(QStringLiteral("select count(*) from ITEMS")), EDatabaseError);
    EXPECT_THROW(Db()->Savepoint(), EDatabaseError);

    // The owner's commit reports that nothing was stored.
    EXPECT_THROW(Db()->Commit(), EDatabaseError);
    EXPECT_FALSE(Db()->InTransaction());
    EXPECT_EQ(StoredRows(), 0);

    // The connection is usable again afterwards.
    Db()->StartTransaction();
    Insert(3);
    Db()->Commit();
    EXPECT_EQ(StoredRows(), 1);
}

TEST_P(TransactionTest, CommitRightAfterTheEngineEndedTheTransactionThrows)
{
    // No statement of the layer ran after the failure: the commit itself must tell.
    Db()->StartTransaction();
    Insert(1);
    EngineEndsTheTransaction();
    EXPECT_THROW(Db()->Commit(), EDatabaseError);
    EXPECT_FALSE(Db()->InTransaction());
    EXPECT_EQ(StoredRows(), 0);
}

TEST_P(TransactionTest, RollbackOfAnEndedTransactionIsQuiet)
{
    Db()->StartTransaction();
    Insert(1);
    EngineEndsTheTransaction();
    EXPECT_NO_THROW(Db()->Rollback());
    EXPECT_FALSE(Db()->InTransaction());
    Insert(2); // a helper on its own again
    EXPECT_EQ(StoredRows(), 1);
}

TEST_P(TransactionTest, SavepointScopeRecoversTheTransactionItsPartSpoiled)
{
    // A part run in a savepoint scope fails past the layer (on PostgreSQL this aborts the
    // transaction); undoing the part makes the caller's transaction usable again.
    Db()->StartTransaction();
    Insert(1);
    {
        TTransactionScope part(Db(), TTransactionScope::TMode::Savepoint);
        QSqlQuery raw(Db()->Handle());
        EXPECT_FALSE(raw.exec(QStringLiteral("select NO_SUCH_COLUMN from ITEMS")));
    }
    Insert(2);
    Db()->Commit();
    EXPECT_EQ(StoredRows(), 2);
}

// Statements, savepoints and failed statements interleaved in one transaction: undoing to a
// savepoint undoes what came after it, a failed statement only itself, and releasing a savepoint
// keeps what came after it.
TEST_P(TransactionTest, SavepointsAndFailedStatementsInterleavedUndoOnlyTheirOwn)
{
    Db()->StartTransaction();
    Insert(1);
    const QString first = Db()->Savepoint();
    Insert(2);
    EXPECT_THROW(Insert(1), EDatabaseError);
    Insert(3);
    Db()->RollbackToSavepoint(first);
    Insert(4);
    const QString second = Db()->Savepoint();
    Insert(5);
    Db()->ReleaseSavepoint(second);
    EXPECT_THROW(Insert(5), EDatabaseError);
    Insert(6);
    const QString third = Db()->Savepoint();
    Db()->RollbackToSavepoint(third);
    Insert(7);
    Db()->Commit();
    TQuery q(Db());
    q.SetSql(QStringLiteral("select IT_NO from ITEMS order by IT_NO"));
    QList<int> stored;
    for (q.Open(); !q.Eof(); q.Next())
        stored << q.Fields(0).AsInteger();
    EXPECT_EQ(stored, (QList<int>{1, 4, 5, 6, 7}));
}

TEST_P(TransactionTest, MainTransactionPairCommitsOnlyWhatItBegan)
{
    // Inside a caller's transaction the pair leaves it alone.
    Db()->StartTransaction();
    Insert(1);
    StartMainTransaction();
    Insert(2);
    CommitMainTransaction();
    EXPECT_TRUE(Db()->InTransaction());
    Db()->Rollback();
    EXPECT_EQ(StoredRows(), 0);

    // Alone, it commits; nested pairs commit at the outer end only.
    StartMainTransaction();
    Insert(3);
    StartMainTransaction();
    Insert(4);
    CommitMainTransaction();
    EXPECT_TRUE(Db()->InTransaction());
    CommitMainTransaction();
    EXPECT_FALSE(Db()->InTransaction());
    EXPECT_EQ(StoredRows(), 2);

    // A commit without a start never ends somebody else's transaction.
    Db()->StartTransaction();
    CommitMainTransaction();
    EXPECT_TRUE(Db()->InTransaction());
    Db()->Rollback();

    // Nor does the commit of a pair whose transaction its owner rolled back meanwhile.
    StartMainTransaction();
    Db()->Rollback();
    Db()->StartTransaction();
    CommitMainTransaction();
    EXPECT_TRUE(Db()->InTransaction());
    Db()->Rollback();
}

// An inner editor's commit inside its caller's transaction stores everything so far and goes on
// in a new transaction that its owners still hold as theirs: the serial stays, so the main pair
// commits it; a savepoint set before is set again, so undoing to it undoes only what came after;
// a lock held until the end of the transaction ends with the commit.
TEST_P(TransactionTest, CommitAndContinueStoresSoFarAndTheOwnersGoOn)
{
    StartMainTransaction();
    const quint64 serial = Db()->TransactionSerial();
    Insert(1);
    const QString savepoint = Db()->Savepoint();
    Insert(2);
    if (Db()->Engine() == TEngine::PostgreSQL)
        Db()->LockInTransaction(41, 77);
    Db()->CommitAndContinue();
    EXPECT_TRUE(Db()->InTransaction());
    EXPECT_EQ(Db()->TransactionSerial(), serial);
    EXPECT_EQ(StoredRows(), 2);
    if (Db()->Engine() == TEngine::PostgreSQL) {
        auto other = TestDb().OpenSecond(QStringLiteral("tx_lock"));
        other->StartTransaction();
        SetLockTimeout(*other, 200);
        EXPECT_NO_THROW(LockInTransaction(*other, 41, 77, QStringLiteral("счет")));
        other->Rollback();
    }

    Insert(3);
    Db()->RollbackToSavepoint(savepoint); // what came after the commit only
    EXPECT_TRUE(Db()->InTransaction());
    Insert(4);
    CommitMainTransaction();
    EXPECT_FALSE(Db()->InTransaction());
    EXPECT_EQ(StoredRows(), 3);
    EXPECT_EQ(StoredRows(QStringLiteral("where IT_NO = 3")), 0);

    // The owner's rollback after such a commit undoes only what came after it.
    Db()->StartTransaction();
    Insert(5);
    Db()->CommitAndContinue();
    Insert(6);
    Db()->Rollback();
    EXPECT_EQ(StoredRows(QStringLiteral("where IT_NO in (5, 6)")), 1);
}

// Files follow the rows of the transaction: a file whose row is deleted goes at the commit and
// stays at a rollback; a file written for a new row stays at the commit and goes when the row is
// undone, by a rollback or by a rollback to a savepoint set before it; outside a transaction the
// row is settled already.
TEST_P(TransactionTest, FilesFollowTheRowsOfTheTransaction)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const auto file = [&dir](const char* name) {
        const QString path = dir.filePath(QString::fromLatin1(name));
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("x");
        return path;
    };
    const auto exists = [](const QString& path) { return QFileInfo::exists(path); };

    struct TCase
    {
        const char* Name;
        std::function<void()> End; // how the transaction ends
        bool DeletedRowsFileStays;
        bool NewRowsFileStays;
    };
    const std::vector<TCase> cases = {
        {"commit", [this] { Db()->Commit(); }, false, true},
        {"rollback", [this] { Db()->Rollback(); }, true, false},
        {"commit and continue, then rollback",
         [this] {
             Db()->CommitAndContinue();
             Db()->Rollback();
         },
         false, true},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        const QString deleted = file("deleted");
        const QString added = file("added");
        Db()->StartTransaction();
        Db()->RemoveFileOnCommit(deleted);
        Db()->RemoveFileOnRollback(added);
        EXPECT_TRUE(exists(deleted) && exists(added)); // nothing happens before the end
        c.End();
        EXPECT_EQ(exists(deleted), c.DeletedRowsFileStays);
        EXPECT_EQ(exists(added), c.NewRowsFileStays);
    }

    // A rollback to a savepoint undoes only what was named after it; a commit and continue keeps
    // the savepoint, and what is named after the commit follows the rollback to it.
    const QString before = file("before"), after = file("after"), gone = file("gone");
    const QString later = file("later");
    Db()->StartTransaction();
    Db()->RemoveFileOnRollback(before);
    const QString savepoint = Db()->Savepoint();
    Db()->RemoveFileOnRollback(after);
    Db()->RemoveFileOnCommit(gone);
    Db()->RollbackToSavepoint(savepoint);
    EXPECT_FALSE(exists(after));
    EXPECT_TRUE(exists(gone)); // its row's delete was undone
    const QString again = Db()->Savepoint();
    Db()->CommitAndContinue();
    Db()->RemoveFileOnRollback(later);
    Db()->RollbackToSavepoint(again);
    EXPECT_FALSE(exists(later));
    Db()->Commit();
    EXPECT_TRUE(exists(before) && exists(gone));

    // Outside a transaction: the deleted row's file goes at once, the new row's file stays.
    Db()->RemoveFileOnCommit(gone);
    Db()->RemoveFileOnRollback(before);
    EXPECT_FALSE(exists(gone));
    EXPECT_TRUE(exists(before));
}

// --- saving a record that another connection changed ------------------------------------------

class RecordConflictTest : public TransactionTest
{
protected:
    void SetUp() override
    {
        TransactionTest::SetUp();
        ExecSqlText(QStringLiteral("insert into ITEMS values (1, 'Первый', 'A1', 10.1, :D)"),
                    {{QStringLiteral("D"), QDateTime(QDate(2024, 3, 1), QTime(9, 30))}});
        ExecSqlText(QStringLiteral("insert into ITEMS (IT_NO, IT_NAME) values (2, 'Второй')"));
        Other = TestDb().OpenSecond(QStringLiteral("tx_other"));
    }
    void TearDown() override
    {
        Other.reset();
        TransactionTest::TearDown();
    }
    // The record opened for editing as the edit protocol does.
    void OpenForEdit(TQuery& q, int key)
    {
        q.SetSql(QStringLiteral("Select * From ITEMS Where IT_NO= :UdiNo"));
        q.SetParam(QStringLiteral("UdiNo"), key);
        q.Open();
        // Read to the end, as a single-record query is: an SQLite read left open would hold an
        // old snapshot that no write of this connection may pass.
        q.RecordCount();
        q.Edit();
    }
    void OtherExec(const QString& sql)
    {
        TQuery q(Other.get());
        q.SetSql(sql);
        q.ExecSql();
    }
    QString Stored(const QString& column, int key = 1)
    {
        TQuery q(Other.get());
        q.SetSql(QStringLiteral("select %1 from ITEMS where IT_NO = %2").arg(column).arg(key));
        q.Open();
        return q.Eof() ? QStringLiteral("<none>") : q.Fields(0).AsString();
    }
    std::unique_ptr<TDatabase> Other;
};

TEST_P(RecordConflictTest, SaveOverAnotherUsersChangeIsRefusedAndKeepsTheEdit)
{
    // What the other connection does between our read and our save.
    const std::vector<std::pair<const char*, const char*>> cases = {
        {"changed the same column", "update ITEMS set IT_NAME = 'Чужое' where IT_NO = 1"},
        {"deleted the record", "delete from ITEMS where IT_NO = 1"},
    };
    for (const auto& [what, sql] : cases) {
        SCOPED_TRACE(what);
        ExecSqlText(QStringLiteral("delete from ITEMS where IT_NO = 1"));
        ExecSqlText(QStringLiteral("insert into ITEMS (IT_NO, IT_NAME) values (1, 'Первый')"));
        TQuery q(Db());
        OpenForEdit(q, 1);
        q.FieldByName(QStringLiteral("IT_NAME")).SetAsString(QStringLiteral("Моё"));
        OtherExec(QString::fromUtf8(sql));
        try {
            q.Post();
            ADD_FAILURE() << "the save reported success";
        } catch (const EDatabaseError& e) {
            EXPECT_TRUE(e.Message.contains(
                QStringLiteral("Запись изменена или удалена другим пользователем")))
                << e.what();
        }
        // The user's values stay in the record, still in edit state.
        EXPECT_EQ(q.State(), TQuery::TState::Edit);
        EXPECT_EQ(q.FieldByName(QStringLiteral("IT_NAME")).AsString(), QStringLiteral("Моё"));
        EXPECT_NE(Stored(QStringLiteral("IT_NAME")), QStringLiteral("Моё"));
        q.Cancel();
    }
}

TEST_P(RecordConflictTest, ChangesOfOtherColumnsAreKeptAndTypedValuesCompareExactly)
{
    TQuery q(Db());
    OpenForEdit(q, 1);
    // Changed by us: name, sum, date; the other connection changes only the code meanwhile.
    q.FieldByName(QStringLiteral("IT_NAME")).SetAsString(QStringLiteral("Моё"));
    q.FieldByName(QStringLiteral("IT_SUM")).SetAsFloat(20.2);
    q.FieldByName(QStringLiteral("IT_DATE"))
        .SetAsDateTime(QDateTime(QDate(2024, 3, 2), QTime(8, 0)));
    OtherExec(QStringLiteral("update ITEMS set IT_CODE = 'B2' where IT_NO = 1"));
    EXPECT_NO_THROW(q.Post());
    EXPECT_EQ(Stored(QStringLiteral("IT_NAME")), QStringLiteral("Моё"));
    EXPECT_EQ(Stored(QStringLiteral("IT_CODE")), QStringLiteral("B2"));
    EXPECT_EQ(Stored(QStringLiteral("IT_SUM")), QStringLiteral("20.2"));

    // NULL originals (record 2 has no code, sum or date) match as NULL.
    TQuery q2(Db());
    OpenForEdit(q2, 2);
    q2.FieldByName(QStringLiteral("IT_CODE")).SetAsString(QStringLiteral("C3"));
    q2.FieldByName(QStringLiteral("IT_SUM")).SetAsFloat(1.5);
    EXPECT_NO_THROW(q2.Post());
    EXPECT_EQ(Stored(QStringLiteral("IT_CODE"), 2), QStringLiteral("C3"));

    // A NULL original that another connection filled meanwhile is a conflict too.
    OpenForEdit(q2, 2);
    q2.FieldByName(QStringLiteral("IT_DATE")).SetAsDateTime(QDateTime(QDate(2025, 1, 1), QTime()));
    OtherExec(QStringLiteral("update ITEMS set IT_DATE = IT_DATE where IT_NO = 2")); // no change
    EXPECT_NO_THROW(q2.Post());
    OpenForEdit(q2, 2);
    q2.FieldByName(QStringLiteral("IT_NAME")).SetAsString(QStringLiteral("Моё 2"));
    OtherExec(QStringLiteral("update ITEMS set IT_NAME = NULL where IT_NO = 2"));
    EXPECT_THROW(q2.Post(), EDatabaseError);
}

KV_INSTANTIATE_ENGINES(TransactionTest);
KV_INSTANTIATE_ENGINES(RecordConflictTest);

} // namespace
