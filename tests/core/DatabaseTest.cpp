// The database layer on both engines: transactions, keys, NULL for empty text, Cyrillic case
// folding, dates, navigation and live editing.
#include "TestDb.h"
#include "core/db/Query.h"
#include "core/db/QueryWhole.h"

#include <QSqlQuery>

namespace {

// Runs the database layer through one small table, PERSONS, which is created anew for each test
// with column types taken from the engine's dialect, so the same test bodies hold for SQLite and
// PostgreSQL. The helpers Insert and Count open their own TQuery on the shared connection Db(), so
// they take part in whatever transaction a test has open there. That is why a count after a
// rollback shows what the transaction really undid, and why a repeated PER_NO serves as the
// ready-made database error.
class DatabaseTest : public TDbTest
{
protected:
    void SetUp() override
    {
        TDbTest::SetUp();
        Db()->Exec(QStringLiteral("CREATE TABLE PERSONS (PER_NO %1 PRIMARY KEY, "
                                  "PER_LAS_NAME %2, PER_BIRTH %3, PER_SUM %4)")
                       .arg(Db()->Dialect().BigIntType(), Db()->Dialect().TextType(60),
                            Db()->Dialect().DateTimeType(), Db()->Dialect().DoubleType()));
    }

    // Leaves PER_BIRTH and PER_SUM null. A number already in the table breaks the primary key and
    // ends in EDatabaseError, which several tests use to make a transaction fail halfway.
    void Insert(qint64 no, const QString& name)
    {
        TQuery q(Db());
        q.SetSql(QStringLiteral("insert into PERSONS (PER_NO, PER_LAS_NAME) values (:No, :Name)"));
        q.SetParam(QStringLiteral("No"), no);
        q.SetParam(QStringLiteral("Name"), name);
        q.ExecSql();
    }

    // The condition is appended as plain text, so it must bring its own "where"; the empty default
    // counts the whole table. Rows not yet committed on this connection are counted too.
    qint64 Count(const QString& where = QString())
    {
        TQuery q(Db());
        q.SetSql(QStringLiteral("select count(*) from PERSONS ") + where);
        q.Open();
        return q.Fields(0).AsLargeInt();
    }
};

TEST_P(DatabaseTest, TransactionStartsOnlyWhenNoneIsActive)
{
    EXPECT_FALSE(Db()->InTransaction());
    EXPECT_TRUE(Db()->StartTransaction());
    EXPECT_FALSE(Db()->StartTransaction()); // joins
    Insert(1, QStringLiteral("А"));
    // One Rollback is enough although StartTransaction was called twice: the second call returned
    // false and added no level that would need its own end.
    Db()->Rollback();
    EXPECT_FALSE(Db()->InTransaction());
    EXPECT_EQ(Count(), 0);
}

TEST_P(DatabaseTest, ScopeNeverCommitsWhatItDidNotBegin)
{
    Db()->StartTransaction();
    {
        // The inner block makes the scope's destructor run before InTransaction is checked, so
        // both its Commit and its destruction are shown to leave the caller's transaction open.
        TTransactionScope inner(Db());
        EXPECT_FALSE(inner.Began());
        Insert(1, QStringLiteral("Иванов"));
        inner.Commit();
    }
    EXPECT_TRUE(Db()->InTransaction()); // the caller's transaction is still open
    Db()->Rollback();
    EXPECT_EQ(Count(), 0); // and the caller's rollback undid the inner work

    {
        // With no transaction open the scope begins one, and now its Commit is a real one. The
        // count of 1 is Петров alone, as Иванов went with the rollback above.
        TTransactionScope own(Db());
        EXPECT_TRUE(own.Began());
        Insert(2, QStringLiteral("Петров"));
        own.Commit();
    }
    EXPECT_FALSE(Db()->InTransaction());
    EXPECT_EQ(Count(), 1);
}

TEST_P(DatabaseTest, ErrorRollsBackWhatTheScopeBegan)
{
    // The work sits in a lambda so that the exception leaves the scope and destroys it before the
    // checks below. Commit is not reached, and the destructor must also take back the first row,
    // which was inserted without error: the count is 0, not 1.
    auto failing = [&] {
        TTransactionScope scope(Db());
        Insert(1, QStringLiteral("A"));
        Insert(1, QStringLiteral("B")); // duplicate key
        scope.Commit();
    };
    EXPECT_THROW(failing(), EDatabaseError);
    EXPECT_FALSE(Db()->InTransaction());
    EXPECT_EQ(Count(), 0);
}

TEST_P(DatabaseTest, SavepointScopeUndoesOnlyItsPartAndKeepsCallerUsable)
{
    Db()->StartTransaction();
    Insert(1, QStringLiteral("A"));
    try {
        // The second insert of 2 throws, and the scope is destroyed on the way to the catch, going
        // back to the savepoint only. PostgreSQL refuses further statements in a transaction after
        // an error until such a step back, so without it the insert of 3 would fail. Rows 1 and 3
        // remain, hence the count of 2.
        TTransactionScope part(Db(), TTransactionScope::TMode::Savepoint);
        Insert(2, QStringLiteral("B"));
        Insert(2, QStringLiteral("B")); // fails
        part.Commit();
    } catch (const EDatabaseError&) {
    }
    EXPECT_TRUE(Db()->InTransaction());
    Insert(3, QStringLiteral("C")); // the transaction is still usable (PostgreSQL too)
    Db()->Commit();
    EXPECT_EQ(Count(), 2);
}

TEST_P(DatabaseTest, SequenceKeysIncreaseAcrossRollback)
{
    Db()->CreateSequence(QStringLiteral("PER_NO_SEQ"), 100);
    EXPECT_TRUE(Db()->SequenceExists(QStringLiteral("PER_NO_SEQ")));
    EXPECT_FALSE(Db()->SequenceExists(QStringLiteral("NO_SUCH_SEQ")));
    // The number given to CreateSequence is the first one handed out, not the last one used.
    // Peeking does not use it up, as the next call still returns 100.
    EXPECT_EQ(Db()->PeekSequenceValue(QStringLiteral("PER_NO_SEQ")), 100);
    const qint64 a = Db()->NextSequenceValue(QStringLiteral("PER_NO_SEQ"));
    EXPECT_EQ(a, 100);
    // The key taken inside the transaction is not given out again after the rollback, so c must be
    // above b. The checks ask only for growth, not for 101 and 102, because keys may have gaps.
    Db()->StartTransaction();
    const qint64 b = Db()->NextSequenceValue(QStringLiteral("PER_NO_SEQ"));
    Db()->Rollback();
    const qint64 c = Db()->NextSequenceValue(QStringLiteral("PER_NO_SEQ"));
    EXPECT_GT(b, a);
    EXPECT_GT(c, b);
    Db()->ResetSequence(QStringLiteral("PER_NO_SEQ"), 500);
    EXPECT_EQ(Db()->NextSequenceValue(QStringLiteral("PER_NO_SEQ")), 500);
    EXPECT_THROW(Db()->NextSequenceValue(QStringLiteral("NO_SUCH_SEQ")), EDatabaseError);
    EXPECT_THROW(Db()->NextSequenceValue(QStringLiteral("X; drop table PERSONS")), EDatabaseError);
}

TEST_P(DatabaseTest, EmptyTextIsStoredAsNull)
{
    // QString("") is empty but not null in Qt, so this shows that the parameter itself is turned
    // into NULL on its way to the database.
    Insert(1, QString(""));
    EXPECT_EQ(Count(QStringLiteral("where PER_LAS_NAME is null")), 1);
    TQuery q(Db());
    q.SetSql(QStringLiteral("select * from PERSONS where PER_NO = :UdiNo"));
    // The key is passed as a double on purpose: 1.0 must find the integer key 1.
    q.SetParam(QStringLiteral("UdiNo"), 1.0);
    q.Open();
    q.Edit();
    // A real text is posted first. Without it the field would still be NULL from the insert, and
    // the last count would be 1 even if the second Post wrote nothing.
    q.FieldByName(QStringLiteral("PER_LAS_NAME")).SetAsString(QStringLiteral("X"));
    q.Post();
    q.Edit();
    q.FieldByName(QStringLiteral("PER_LAS_NAME")).SetAsString(QString(""));
    q.Post();
    EXPECT_EQ(Count(QStringLiteral("where PER_LAS_NAME is null")), 1);
}

TEST_P(DatabaseTest, CyrillicUpperAndCaseInsensitiveLike)
{
    Insert(1, QStringLiteral("иванов"));
    Insert(2, QStringLiteral("Ёлкин"));
    Insert(3, QStringLiteral("smith"));
    TQuery q(Db());
    // SQLite's built-in upper() changes ASCII letters only, so the Cyrillic results depend on the
    // connection bringing its own folding. Ё is tried separately because its code lies outside the
    // run of А to Я.
    q.SetSql(QStringLiteral("select upper(PER_LAS_NAME) from PERSONS order by PER_NO"));
    q.Open();
    EXPECT_EQ(q.Fields(0).AsString(), QStringLiteral("ИВАНОВ"));
    q.Next();
    EXPECT_EQ(q.Fields(0).AsString(), QStringLiteral("ЁЛКИН"));
    q.Next();
    EXPECT_EQ(q.Fields(0).AsString(), QStringLiteral("SMITH"));

    struct Case
    {
        QString pattern;
        qint64 count;
    };
    // Both sides go through upper(), so the pattern may come in either case: "%ёл%" becomes "%ЁЛ%"
    // and finds Ёлкин. The underscore stands for exactly one character, the "m" of smith, and a
    // lone "%" matches all three rows.
    for (const Case& c : {Case{QStringLiteral("ИВАН%"), 1}, Case{QStringLiteral("%ёл%"), 1},
                          Case{QStringLiteral("S_ITH"), 1}, Case{QStringLiteral("%"), 3},
                          Case{QStringLiteral("ПЕТР%"), 0}}) {
        q.SetSql(QStringLiteral(
            "select count(*) from PERSONS where upper(PER_LAS_NAME) like upper(:P)"));
        q.SetParam(QStringLiteral("P"), c.pattern);
        q.Open();
        EXPECT_EQ(q.Fields(0).AsLargeInt(), c.count) << c.pattern.toStdString();
    }
    // Here the column is not wrapped in upper(), yet the pattern in capitals must find "иванов".
    // PostgreSQL's LIKE tells case apart, so the check is left to SQLite.
    if (GetParam() == TEngine::SQLite) { // LIKE itself folds case on SQLite
        EXPECT_EQ(Count(QStringLiteral("where PER_LAS_NAME like 'ИВАН%'")), 1);
    }
}

// Names sort as Russian is sorted, on both engines alike: Ё with Е (not before А), Cyrillic
// before Latin, lower case before upper case of one letter; equal only when the same text.
TEST_P(DatabaseTest, NamesSortAsRussianIsSorted)
{
    // The expected order, and the source of the names inserted below. Sorting by character code
    // would fail it: Latin would come first, Ё before А and ё after я. Here "ёж" stands between
    // "еда" and "Ежевика" because ё is compared as е.
    const QStringList sorted = {
        QStringLiteral("Абрикос"), QStringLiteral("еда"),    QStringLiteral("ёж"),
        QStringLiteral("Ежевика"), QStringLiteral("Ёлка"),   QStringLiteral("ель"),
        QStringLiteral("Ель"),     QStringLiteral("Яблоко"), QStringLiteral("N/A"),
        QStringLiteral("Zebra")};
    qint64 no = 0;
    // Each name goes in once, in mixed order and with rising numbers, so neither the order of
    // insertion nor that of the key can pass for the sorted one.
    for (const QString& name : {sorted[6], sorted[3], sorted[8], sorted[0], sorted[9], sorted[4],
                                sorted[1], sorted[7], sorted[2], sorted[5]})
        Insert(++no, name);
    TQuery q(Db());
    q.SetSql(QStringLiteral("select PER_LAS_NAME from PERSONS order by PER_LAS_NAME"));
    q.Open();
    QStringList names;
    for (; !q.Eof(); q.Next())
        names << q.Fields(0).AsString();
    EXPECT_EQ(names, sorted);
    // "ель" and "Ель" are neighbours in the order but not equal, so one row is found, not two.
    EXPECT_EQ(Count(QStringLiteral("where PER_LAS_NAME = 'ель'")), 1);
    // The seven names from Абрикос to Ель come before Ж. Яблоко and the two Latin names come after
    // it.
    EXPECT_EQ(Count(QStringLiteral("where PER_LAS_NAME < 'Ж'")), 7);
}

TEST_P(DatabaseTest, DatesRoundTripAndDayArithmetic)
{
    const QDateTime when(QDate(2024, 12, 31), QTime(14, 5, 7));
    TQuery q(Db());
    q.SetSql(QStringLiteral("insert into PERSONS (PER_NO, PER_BIRTH) values (1, :D)"));
    q.SetParam(QStringLiteral("D"), when);
    q.ExecSql();
    q.SetParam(QStringLiteral("D"), QDate(2025, 1, 2));
    q.SetSql(QStringLiteral("insert into PERSONS (PER_NO, PER_BIRTH) values (2, :D)"));
    q.SetParam(QStringLiteral("D"), QDate(2025, 1, 2));
    q.ExecSql();

    const TDialect& d = Db()->Dialect();
    const QString lateEvening = d.DateTimeLiteral(QDateTime(QDate(2024, 12, 29), QTime(23, 0)));
    // For the first row, T is the start of its day, N the exact time left until 3 January, A the
    // moment 36 hours later, and W the count of calendar days since 29 December. W is 2 although
    // only about 1.63 days passed between 29 December 23:00 and 31 December 14:05:07.
    q.SetSql(
        QStringLiteral(
            "select PER_BIRTH, %1 as T, %2 as N, %3 as A, %4 as W from PERSONS order by PER_NO")
            .arg(d.TruncDay(QStringLiteral("PER_BIRTH")),
                 d.DaysBetween(d.DateLiteral(QDate(2025, 1, 3)), QStringLiteral("PER_BIRTH")),
                 d.AddDays(QStringLiteral("PER_BIRTH"), QStringLiteral("1.5")),
                 d.DaysBetweenDays(QStringLiteral("PER_BIRTH"), lateEvening)));
    q.Open();
    EXPECT_EQ(q.FieldByName(QStringLiteral("PER_BIRTH")).AsDateTime(), when);
    EXPECT_EQ(q.FieldByName(QStringLiteral("T")).AsDateTime(),
              QDateTime(QDate(2024, 12, 31), QTime(0, 0)));
    // From 31 December 14:05:07 to midnight is 9:54:53, and two full days follow until 3 January,
    // about 2.4131 in all. The tolerance of 1e-6 of a day is just under a tenth of a second.
    EXPECT_NEAR(q.FieldByName(QStringLiteral("N")).AsFloat(),
                2.0 + (9 * 3600 + 54 * 60 + 53) / 86400.0, 1e-6);
    EXPECT_EQ(q.FieldByName(QStringLiteral("A")).AsDateTime(),
              QDateTime(QDate(2025, 1, 2), QTime(2, 5, 7)));
    // Whole days between the two days, whatever the hours.
    EXPECT_DOUBLE_EQ(q.FieldByName(QStringLiteral("W")).AsFloat(), 2.0);
    q.Next();
    EXPECT_EQ(q.FieldByName(QStringLiteral("PER_BIRTH")).AsDate(), QDate(2025, 1, 2));
    EXPECT_EQ(q.FieldByName(QStringLiteral("PER_BIRTH")).AsString(), QStringLiteral("02.01.2025"));

    // Comparison and ordering against a bound date work the same on both engines.
    q.SetSql(
        QStringLiteral("select PER_NO from PERSONS where PER_BIRTH >= :D order by PER_BIRTH desc"));
    q.SetParam(QStringLiteral("D"), QDate(2025, 1, 1));
    q.Open();
    EXPECT_EQ(q.RecordCount(), 1);
    EXPECT_EQ(q.Fields(0).AsInteger(), 2);

    q.SetSql(QStringLiteral("select %1 from PERSONS where PER_NO = 1").arg(d.Now()));
    q.Open();
    // The difference is taken without its sign, as either clock may be ahead. Two minutes allow
    // for a slow run but would not hide an answer in another time zone.
    EXPECT_LT(std::abs(q.Fields(0).AsDateTime().secsTo(QDateTime::currentDateTime())), 120);

    // Days between two moments are a double on both engines, as SQLite's are: summed over a
    // month's visits they are added as doubles, not as PostgreSQL's decimals.
    if (Db()->Engine() == TEngine::PostgreSQL) {
        q.SetSql(QStringLiteral("select pg_typeof(%1)::text from PERSONS where PER_NO = 1")
                     .arg(d.DaysBetween(d.Now(), QStringLiteral("PER_BIRTH"))));
        q.Open();
        EXPECT_EQ(q.Fields(0).AsString(), QStringLiteral("double precision"));
    }
}

TEST_P(DatabaseTest, NavigationAndLocate)
{
    // The keys run 10 to 50 so that a key cannot be mistaken for a record number: key 30 is record
    // 3.
    for (int i = 1; i <= 5; ++i)
        Insert(i * 10, QStringLiteral("Имя %1").arg(i));
    TQuery q(Db());
    q.SetSql(QStringLiteral("select PER_NO, PER_LAS_NAME from PERSONS order by PER_NO"));
    q.Open();
    EXPECT_TRUE(q.Bof());
    EXPECT_FALSE(q.Eof());
    EXPECT_EQ(q.RecNo(), 1);
    int seen = 0;
    for (q.First(); !q.Eof(); q.Next())
        ++seen;
    EXPECT_EQ(seen, 5);
    EXPECT_EQ(q.FieldByName(QStringLiteral("PER_NO")).AsInteger(), 50); // stays on the last row
    // Eof became true while the cursor stayed on record 5, so one step back leads to 4, not to 5.
    q.Prior();
    EXPECT_EQ(q.RecNo(), 4);
    EXPECT_TRUE(q.Locate(QStringLiteral("PER_NO"), 30.0)); // a float key finds the integer
    EXPECT_EQ(q.RecNo(), 3);
    EXPECT_EQ(q.FieldByName(QStringLiteral("PER_NO")).AsFloat(), 30.0);
    EXPECT_TRUE(
        q.Locate(QStringLiteral("PER_LAS_NAME"), QStringLiteral("имя 5"), TQuery::CaseInsensitive));
    EXPECT_EQ(q.RecNo(), 5);
    EXPECT_FALSE(q.Locate(QStringLiteral("PER_NO"), 35));
    q.Last();
    // Last sets Eof at once, without a further Next, so a loop testing Eof would not run from
    // here.
    EXPECT_TRUE(q.Eof());
    EXPECT_EQ(q.RecordCount(), 5);
    EXPECT_THROW(q.FieldByName(QStringLiteral("NOPE")), EDatabaseError);

    q.SetSql(QStringLiteral("select * from PERSONS where PER_NO < 0"));
    q.Open();
    EXPECT_TRUE(q.Eof());
    EXPECT_TRUE(q.IsEmpty());
    EXPECT_EQ(q.RecNo(), 0);
}

TEST_P(DatabaseTest, LiveEditInsertUpdateDelete)
{
    TQuery q(Db());
    q.SetSql(QStringLiteral("Select * From PERSONS Where PER_NO= :UdiNo"));
    // UdiNo has no value yet. The query still opens and knows its table and key, which is all that
    // Append needs to add a record.
    q.Open();
    EXPECT_EQ(q.UpdateTable(), QStringLiteral("PERSONS"));
    EXPECT_EQ(q.KeyField(), QStringLiteral("PER_NO"));
    q.Append();
    q.FieldByName(QStringLiteral("PER_NO")).SetAsFloat(101);
    q.FieldByName(QStringLiteral("PER_LAS_NAME")).SetAsString(QStringLiteral("Сидоров"));
    q.FieldByName(QStringLiteral("PER_SUM")).SetAsFloat(12.5);
    EXPECT_TRUE(q.Modified());
    q.Post();
    EXPECT_EQ(Count(), 1);

    q.SetParam(QStringLiteral("UdiNo"), 101.0);
    q.Open();
    ASSERT_FALSE(q.Eof());
    EXPECT_DOUBLE_EQ(q.FieldByName(QStringLiteral("PER_SUM")).AsFloat(), 12.5);
    q.Edit();
    q.FieldByName(QStringLiteral("PER_LAS_NAME")).SetAsString(QStringLiteral("Сидорова"));
    // Cancel must bring back the value read by Open. The same change is then made again and
    // posted, to show that only Post writes it.
    q.Cancel();
    EXPECT_EQ(q.FieldByName(QStringLiteral("PER_LAS_NAME")).AsString(), QStringLiteral("Сидоров"));
    q.Edit();
    q.FieldByName(QStringLiteral("PER_LAS_NAME")).SetAsString(QStringLiteral("Сидорова"));
    q.Post();
    EXPECT_EQ(Count(QStringLiteral("where PER_LAS_NAME = 'Сидорова'")), 1);

    EXPECT_THROW(q.FieldByName(QStringLiteral("PER_LAS_NAME")).SetAsString(QStringLiteral("x")),
                 EDatabaseError); // not in edit state
    q.Delete();
    EXPECT_EQ(Count(), 0);
    EXPECT_TRUE(q.Eof());

    // A refused insert leaves the record in insert state for the caller to handle.
    Insert(7, QStringLiteral("A"));
    q.Append();
    // Key 7 was inserted through another query, so the clash comes up only when Post reaches the
    // database.
    q.FieldByName(QStringLiteral("PER_NO")).SetAsInteger(7);
    EXPECT_THROW(q.Post(), EDatabaseError);
    EXPECT_EQ(q.State(), TQuery::TState::Insert);
    q.Cancel();
}

TEST_P(DatabaseTest, ParametersIgnoreQuotesCommentsAndCasts)
{
    Insert(1, QStringLiteral("a:b"));
    TQuery q(Db());
    // The colon in the comment and the one inside the quoted text must not start a parameter, and
    // :No, used twice, is listed once. The line break ends the SQL comment; without it the
    // condition would be part of the comment.
    q.SetSql(QStringLiteral("select PER_NO from PERSONS -- :NotAParam\n"
                            "where PER_LAS_NAME = 'a:b' and PER_NO = :No and PER_NO = :No"));
    EXPECT_EQ(q.ParamNames(), QStringList{QStringLiteral("No")});
    // Parameter names are matched without regard to case, and the one value serves both places
    // where :No stands.
    q.SetParam(QStringLiteral("no"), 1);
    q.Open();
    EXPECT_EQ(q.RecordCount(), 1);
}

TEST_P(DatabaseTest, PendingCursorSurvivesOtherStatementsAndRollback)
{
    // There must be more rows than Open fetches at once, or the list would be complete before the
    // other statements run and the test would prove nothing.
    for (int i = 1; i <= 600; ++i)
        Insert(i, QStringLiteral("N%1").arg(i));
    TQuery list(Db());
    list.SetSql(QStringLiteral("select PER_NO from PERSONS order by PER_NO"));
    list.Open();
    EXPECT_LT(list.FetchedCount(), 600); // lazy
    Db()->StartTransaction();
    Insert(1000, QStringLiteral("X"));
    TQuery other(Db());
    other.SetSql(QStringLiteral("select count(*) from PERSONS"));
    other.Open();
    EXPECT_EQ(other.Fields(0).AsInteger(), 601);
    Db()->Rollback();
    int n = 0;
    // The rows not fetched before the rollback must still come. Row 1000 would sort last, so if it
    // leaked into the list the count would be 601.
    for (list.First(); !list.Eof(); list.Next())
        ++n;
    EXPECT_EQ(n, 600);
}

// A session of the program runs no JIT and no parallel workers on PostgreSQL; SQLite's statistics are brought up to date
// for the tables the connection's statements searched, and on closing.
TEST_P(DatabaseTest, SessionsSkipJitAndKeepSqliteStatistics)
{
    if (Db()->Engine() == TEngine::PostgreSQL) {
        TQuery q(Db());
        q.SetSql(QStringLiteral("show jit"));
        q.Open();
        EXPECT_EQ(q.Fields(0).AsString(), QStringLiteral("off"));
        q.SetSql(QStringLiteral("show max_parallel_workers_per_gather"));
        q.Open();
        EXPECT_EQ(q.Fields(0).AsString(), QStringLiteral("0")) << "no parallel workers either";
        Db()->RefreshStatistics(); // nothing to do there, and no error
        return;
    }
    Db()->Exec(QStringLiteral("CREATE INDEX IND_PER_NAME ON PERSONS (PER_LAS_NAME)"));
    Db()->StartTransaction();
    // The remainder by 20 gives twenty different names with ten rows each; "Фамилия 3" comes from
    // 3, 23 and so on up to 183.
    for (int i = 1; i <= 200; ++i)
        Insert(i, QStringLiteral("Фамилия %1").arg(i % 20));
    Db()->Commit();
    // More than a check of the data: this is a search of PERSONS by its indexed column, and
    // statistics are refreshed for tables that were searched.
    EXPECT_EQ(Count(QStringLiteral("where PER_LAS_NAME = 'Фамилия 3'")), 10);
    // SQLite creates sqlite_stat1 only when statistics are first gathered, and selecting from it
    // earlier is an error. So its presence is looked up first, and 0 stands both for no such table
    // and for no rows about PERSONS.
    const auto statRows = [this] {
        TQuery q(Db());
        q.SetSql(QStringLiteral("select count(*) from sqlite_master where name = 'sqlite_stat1'"));
        q.Open();
        if (q.Fields(0).AsLargeInt() == 0)
            return qint64(0);
        q.SetSql(QStringLiteral("select count(*) from sqlite_stat1 where tbl = 'PERSONS'"));
        q.Open();
        return q.Fields(0).AsLargeInt();
    };
    EXPECT_EQ(statRows(), 0);
    // Inside a transaction it waits for a later occasion.
    Db()->StartTransaction();
    Db()->RefreshStatistics();
    Db()->Rollback();
    EXPECT_EQ(statRows(), 0);
    Db()->RefreshStatistics();
    EXPECT_GT(statRows(), 0);
}

// A statement run again reads the rows of its new values, also while a run of the same text is
// still being read, and reads its table as the table is now after a column was added to it (a
// statement kept prepared between runs is prepared again), in a transaction too without undoing
// the transaction's work. Read whole and read by pages alike.
TEST_P(DatabaseTest, StatementRunAgainReadsItsNewValuesAndItsTableAsItIsNow)
{
    for (int i = 1; i <= 3; ++i)
        Insert(i, QStringLiteral("N%1").arg(i));
    const QString sql = QStringLiteral("select * from PERSONS where PER_NO >= :From order by PER_NO");
    bool whole = true;
    // Each call makes a new TQuery with the same text, which is what lets a statement kept from an
    // earlier run be used again. The variable whole is captured by reference, so changing it
    // switches later calls between the two ways of reading.
    const auto names = [&](const QVariant& from) {
        TQuery q(Db());
        SetReadWhole(q, whole);
        q.SetSql(sql);
        q.SetParam(QStringLiteral("From"), from);
        QStringList out;
        for (q.Open(); !q.Eof(); q.Next())
            out << q.FieldByName(QStringLiteral("PER_LAS_NAME")).AsString();
        return out;
    };
    EXPECT_EQ(names(2), (QStringList{QStringLiteral("N2"), QStringLiteral("N3")}));
    EXPECT_EQ(names(3), QStringList{QStringLiteral("N3")});
    // A comparison with NULL is never true in SQL, so no row is returned. The next call shows that
    // the NULL does not linger in the following run.
    EXPECT_EQ(names(QVariant()), QStringList{});
    EXPECT_EQ(names(1).size(), 3);
    whole = false;
    EXPECT_EQ(names(2).size(), 2);
    whole = true;

    // Both queries are open at once with the same text but different values, so b must neither
    // take over a's rows nor read with a's value: 3 rows against 1.
    TQuery a(Db()), b(Db());
    SetReadWhole(a, true);
    SetReadWhole(b, true);
    a.SetSql(sql);
    b.SetSql(sql);
    a.SetParam(QStringLiteral("From"), 1);
    b.SetParam(QStringLiteral("From"), 3);
    a.Open();
    b.Open();
    EXPECT_EQ(a.RecordCount(), 3);
    EXPECT_EQ(b.RecordCount(), 1);
    EXPECT_EQ(b.FieldByName(QStringLiteral("PER_LAS_NAME")).AsString(), QStringLiteral("N3"));
    a.Close();
    b.Close();

    const TDialect& d = Db()->Dialect();
    Db()->Exec(QStringLiteral("ALTER TABLE PERSONS ADD PER_CODE %1").arg(d.TextType(10)));
    Db()->Exec(QStringLiteral("update PERSONS set PER_CODE = 'c' || PER_LAS_NAME"));
    // The text is the same as before the column was added. A statement still describing the old
    // table would have no PER_CODE, and FieldByName would throw.
    for (const bool w : {true, false}) {
        TQuery q(Db());
        SetReadWhole(q, w);
        q.SetSql(sql);
        q.SetParam(QStringLiteral("From"), 3);
        q.Open();
        EXPECT_EQ(q.FieldByName(QStringLiteral("PER_CODE")).AsString(), QStringLiteral("cN3"));
    }

    // On PostgreSQL a statement that fails inside a transaction spoils all of it, so preparing
    // again must not cost row 10 or the new column. The count after Commit confirms that both were
    // kept.
    Db()->StartTransaction();
    Insert(10, QStringLiteral("T"));
    Db()->Exec(QStringLiteral("ALTER TABLE PERSONS ADD PER_MORE %1").arg(d.TextType(10)));
    Db()->Exec(QStringLiteral("update PERSONS set PER_MORE = 'm' where PER_NO = 10"));
    EXPECT_EQ(names(10), QStringList{QStringLiteral("T")});
    {
        TQuery q(Db());
        SetReadWhole(q, true);
        q.SetSql(sql);
        q.SetParam(QStringLiteral("From"), 10);
        q.Open();
        EXPECT_EQ(q.FieldByName(QStringLiteral("PER_MORE")).AsString(), QStringLiteral("m"));
    }
    Db()->Commit();
    EXPECT_EQ(Count(QStringLiteral("where PER_MORE = 'm'")), 1);
}

KV_INSTANTIATE_ENGINES(DatabaseTest);

} // namespace
