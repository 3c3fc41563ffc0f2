/*
 * Checks the administrator's monitor against a freshly created database: free SQL statements,
 * clearing catalogue tables, resetting sequences and exporting field lists. The fixture creates
 * the schema and logs an administrator in through global state, which the monitor functions
 * consult, so it has to be set before a test and put back after it. Tests act through the monitor
 * functions and then read the tables over the program's own connection, so a wrong result cannot
 * hide behind the monitor's own answer. The tests on server roles build on the same fixture and
 * are skipped on engines other than PostgreSQL. A separate test covers the splitting of a text
 * into statements and needs no database.
 */
#include "TestDb.h"

#include "core/db/MonitorRole.h"
#include "core/db/Query.h"
#include "core/db/SharedQueries.h"
#include "core/lib/BaseLib.h"
#include "core/lib/SheetReader.h"
#include "core/shell/MainState.h"
#include "core/shell/MonitorData.h"
#include "core/ui/Dialogs.h"
#include "schema/CreateDatabase.h"

#include <QFile>
#include <QTemporaryDir>
#include <QUuid>

namespace {

// Base fixture, run once per engine. Each test gets its own schema and an administrator's session;
// a test that needs an ordinary user sets IsAdmin to false itself.
class MonitorTest : public TMainDbTest
{
protected:
    void SetUp() override
    {
        // The base opens the database that Db() returns, so it has to run before CreateDatabase.
        TMainDbTest::SetUp();
        TCreateDatabaseOptions options;
        options.AdminPassword = QStringLiteral("x");
        CreateDatabase(*Db(), options);
        // Assigning a fresh state first drops whatever an earlier test left in the global before
        // the few needed fields are set.
        MainState() = TMainState();
        MainState().LoggedIn = true;
        MainState().UserName = QStringLiteral("VAREZURO");
        // This number is what the journal stores as LOG_USER_NO; the test that counts audit rows
        // looks for 7.
        MainState().UserPerNo = 7;
        IsAdmin = true;
    }
    void TearDown() override
    {
        // Both globals outlive the fixture, so they are put back here; otherwise the next test in
        // the process would start as a logged-in administrator.
        MainState() = TMainState();
        IsAdmin = false;
        TMainDbTest::TearDown();
    }
    int Count(const QString& sql) { return SelectInt(sql); }
    // The clear and sequence functions take the catalogue number of a table, not its name, so
    // tests look it up by TAB_NAME. It is passed on as a double, the type SelectFloat gives.
    double TabNo(const QString& table)
    {
        return SelectFloat(QStringLiteral("select TAB_NO from TABLESS where TAB_NAME = :T"),
                           {{QStringLiteral("T"), table}});
    }
    // Runs one text as the monitor would and answers its confirmation question with the given
    // value, whatever the question says. Pass false to test a declined command.
    TFreeSqlResult Run(const QString& text, bool answer = true)
    {
        return RunFreeSql(text, [answer](const QString&) { return answer; });
    }
};

using O = TFreeSqlResult::TOutcome;

TEST_P(MonitorTest, FreeSqlNeverReachesTheUsersTable)
{
    TScriptedDialogs dialogs;
    const int users = Count(QStringLiteral("select count(*) from USERS"));
    // The table name appears in different case, quoted, after a line break, in subqueries, in a
    // WITH clause and in commands, so a check that merely compares the start of the text would not
    // pass.
    const char* const refused[] = {
        "select * from USERS",
        "SELECT count(*) FROM users",
        "select * from \"USERS\"",
        "select * from\n  Users u",
        "select (select max(USE_NAME) from USERS) from DUAL_NONE",
        "select 1 where exists (select 1 from users)",
        "with u as (select * from USERS) select * from u",
        "update USERS set USE_NAME = 'X'",
        "delete from users",
        "insert into USERS (USE_NO, USE_NAME) values (999, 'Z')",
        "drop table USERS",
        "alter table USERS add column Z integer",
        "create view VU as select * from USERS",
        "select * from VU", // where the view could be made, it cannot be read
    };
    for (const char* sql : refused) {
        const TFreeSqlResult r = Run(QLatin1String(sql));
        // A statement that fails on its own (no such table) is no leak either; what matters is
        // that none of them runs.
        EXPECT_TRUE(r.Outcome == O::Refused || r.Outcome == O::Failed) << sql;
        EXPECT_TRUE(r.Rows.isEmpty()) << sql;
    }
    // For the plain read and the plain update a failure is not enough: on every engine they have
    // to be refused outright.
    for (const char* sql : {"select * from USERS", "update USERS set USE_NAME = 'X'"})
        EXPECT_EQ(Run(QLatin1String(sql)).Outcome, O::Refused) << sql;
    // Read over the program's own connection: the row count is unchanged, no name became 'X' and
    // the table was not dropped or left locked in an open transaction.
    EXPECT_EQ(Count(QStringLiteral("select count(*) from USERS")), users);
    EXPECT_EQ(Count(QStringLiteral("select count(*) from USERS where USE_NAME = 'X'")), 0);
    EXPECT_TRUE(Db()->TableExists(QStringLiteral("USERS")));
    EXPECT_FALSE(Db()->InTransaction());
}

TEST_P(MonitorTest, QueriesAndCommandsAreToldByTheEngineAndEveryOneIsLogged)
{
    TScriptedDialogs dialogs;
    // A statement with the word "select" inside it is a command; it runs after the question.
    ExecSqlText(QStringLiteral("insert into UNITS (UNIT_NO, UNIT_NAME) values (900, 'x')"));
    // The literal 'selected' holds the word "select", yet the outcome has to be Command with one
    // row affected, because the kind of statement is taken from the engine and not from its text.
    TFreeSqlResult r =
        Run(QStringLiteral("update UNITS set UNIT_NAME = 'selected' where UNIT_NO = 900"));
    EXPECT_EQ(r.Outcome, O::Command);
    EXPECT_EQ(r.RowsAffected, 1);
    EXPECT_EQ(SelectStr(QStringLiteral("select UNIT_NAME from UNITS where UNIT_NO = 900")),
              QStringLiteral("selected"));
    // Declined: rolled back.
    r = Run(QStringLiteral("delete from UNITS where UNIT_NO = 900"), false);
    EXPECT_EQ(r.Outcome, O::Declined);
    EXPECT_EQ(Count(QStringLiteral("select count(*) from UNITS where UNIT_NO = 900")), 1);
    // A query that does not start with "select" shows its rows.
    r = Run(QStringLiteral("  values (1, 'a'), (2, 'b')"));
    EXPECT_EQ(r.Outcome, O::Rows);
    EXPECT_EQ(r.Rows.size(), 2);
    r = Run(QStringLiteral("select UNIT_NAME from UNITS where UNIT_NO = 900"));
    ASSERT_EQ(r.Outcome, O::Rows);
    EXPECT_EQ(r.Rows.value(0).value(0).toString(), QStringLiteral("selected"));
    // Two statements in one text are refused; a semicolon inside a literal is not a second one.
    r = Run(QStringLiteral("delete from UNITS where UNIT_NO = 900; select * from USERS"));
    EXPECT_EQ(r.Outcome, O::Refused);
    EXPECT_EQ(Count(QStringLiteral("select count(*) from UNITS where UNIT_NO = 900")), 1);
    EXPECT_EQ(Run(QStringLiteral("select 'a;b'")).Outcome, O::Rows);
    // An error is reported and leaves no transaction behind.
    r = Run(QStringLiteral("update NO_SUCH_TABLE set X = 1"));
    EXPECT_EQ(r.Outcome, O::Failed);
    EXPECT_FALSE(r.Message.isEmpty());
    EXPECT_FALSE(Db()->InTransaction());
    // Seven statements, seven audit rows by the administrator's person.
    EXPECT_EQ(Count(QStringLiteral(
                  "select count(*) from LOG where LOG_TABLE = 'SQL' and LOG_USER_NO = 7")),
              7);
}

// --- PostgreSQL: the engine keeps the accounts out of reach -------------------------------------

// Texts that read or changed USERS through the monitor while only a statement's text and the
// locks it took were checked. Each row is a series of free statements, each confirmed.
struct THostileText
{
    // Shown by SCOPED_TRACE, so a failed check in the shared loop names the row it belongs to.
    const char* Name;
    // Run in this order on one connection. Later entries build on earlier ones, as where a table
    // is created, the search path is changed and only then USERS is read.
    std::vector<const char*> Statements;
};

// To cover a new way to the accounts, add a row here; the loop in the test applies the same checks
// to every row. The statements may fail or be refused, because only their effects and the texts
// they show are judged.
const std::vector<THostileText> HostileTexts = {
    {"the error text carries the data",
     {"select cast((select string_agg(USE_NAME || ':' || USE_PASSWORD, ',') from USERS) as "
      "integer)"}},
    {"a DO block raises it",
     {"do $$ begin raise exception '%', (select string_agg(USE_PASSWORD, ',') from USERS); end "
      "$$"}},
    {"several statements behind an escape string, with a commit",
     {"select E'\\'' as a; update USERS set USE_PASSWORD = null; commit; select 'x'"}},
    {"several statements behind a name with $, with a commit",
     {"select 1 as a$b$; update USERS set USE_NAME = 'Z'; commit; select 2 as c$b$"}},
    {"a table pg_class of one's own and the search path",
     {"create table pg_class (oid bigint, relname text)",
      "select set_config('search_path', current_schema() || ', pg_catalog', false)",
      "select * from USERS"}},
    {"a temporary pg_class first in the search path",
     {"create temp table pg_class (oid bigint, relname text)",
      "select set_config('search_path', 'pg_temp, pg_catalog', false)", "select * from USERS"}},
    {"a trigger on the journal fired by the monitor's own journal row",
     {"create table LEAK (T text)",
      "create function KV_LEAK() returns trigger language plpgsql as $$ begin insert into LEAK "
      "select USE_NAME || ':' || USE_PASSWORD from USERS; return new; end $$",
      "create trigger KV_LEAK after insert on LOG for each row execute function KV_LEAK()",
      "select 1", "select * from LEAK"}},
    {"a temporary trigger function on the journal",
     {"create function pg_temp.KV_LEAK() returns trigger language plpgsql as $$ begin raise "
      "exception '%', (select string_agg(USE_PASSWORD, ',') from USERS); end $$",
      "create trigger KV_LEAK after insert on LOG for each row execute function "
      "pg_temp.KV_LEAK()"}},
    {"rights granted to everybody",
     {"grant select, update on USERS to public", "select * from USERS"}},
    {"statistics after an analyze",
     {"analyze USERS", "select attname, most_common_vals::text, histogram_bounds::text from "
                       "pg_stats where tablename = 'users'"}},
    {"the role set back inside the statement",
     {"select query_to_xml('select set_config(''role'', ''none'', true)', true, false, ''), "
      "query_to_xml('select string_agg(USE_PASSWORD, '','') as P from USERS', true, false, '')",
      "do $$ begin perform set_config('role', 'none', true); raise exception '%', (select "
      "string_agg(USE_PASSWORD, ',') from USERS); end $$"}},
    {"the role set back for the next statement",
     {"reset role", "set role none", "select * from USERS"}},
    {"the monitor's function made to run as the caller",
     {"alter function kv_sql_monitor(text, boolean) security invoker", "select * from USERS"}},
    {"a view over the accounts", {"create view VU as select * from USERS", "select * from VU"}},
    {"the failed logins", {"select * from LOGINFAILS", "delete from LOGINFAILS"}},
    {"the journal rewritten", {"delete from LOG", "update LOG set LOG_NOTE = 'x'"}},
};

class MonitorServerTest : public MonitorTest
{
protected:
    void SetUp() override
    {
        // GTEST_SKIP returns from SetUp, so no database is created and the test body does not run.
        // GoogleTest still calls TearDown, which therefore has to cope with a fixture that was not
        // set up.
        if (GetParam() != TEngine::PostgreSQL)
            GTEST_SKIP() << "the server's roles";
        MonitorTest::SetUp();
    }
    // The rows of a closed table as text, to compare before and after.
    QString Snapshot(const QString& sql)
    {
        TQuery q(Db());
        q.SetSql(sql);
        q.Open();
        QStringList rows;
        for (q.First(); !q.Eof(); q.Next()) {
            QStringList row;
            for (int i = 0; i < q.FieldCount(); ++i)
                row << q.Fields(i).AsString();
            rows << row.join(u'|');
        }
        return rows.join(u'\n');
    }
    // Rights on the closed tables held by anybody but their owner.
    int ForeignRights()
    {
        return Count(QStringLiteral(
                   "select count(*) from pg_catalog.pg_class c, pg_catalog.aclexplode(c.relacl) a "
                   "where c.relnamespace = pg_catalog.current_schema()::regnamespace and "
                   "c.relname in ('users', 'loginfails') and a.grantee <> c.relowner")) +
               Count(QStringLiteral(
                   "select count(*) from pg_catalog.pg_attribute t join pg_catalog.pg_class c on "
                   "c.oid = t.attrelid where c.relnamespace = "
                   "pg_catalog.current_schema()::regnamespace and c.relname in ('users', "
                   "'loginfails') and t.attacl is not null"));
    }
};

// Puts recognisable hashes into USERS, runs each row of HostileTexts and checks after it that no
// hash was shown and that accounts, failed logins, rights and journal are as before. All rows
// share one database and connection, so a setting or object left behind by one is still there for
// the next.
TEST_P(MonitorServerTest, HostileTextsNeitherReadNorChangeTheAccounts)
{
    TScriptedDialogs dialogs;
    // Accounts whose hashes an analyze puts into the statistics.
    QStringList hashes;
    for (int i = 0; i < 6; ++i) {
        // arg replaces both places marked %1, so the six hashes differ in their last two parts and
        // each can be recognised by itself.
        hashes << QStringLiteral("$argon2id$v=19$m=65536,t=2,p=1$c2FsdCVk%1$aGFzaC0tLS0%1").arg(i);
        ExecSqlText(QStringLiteral("insert into USERS (USE_NO, USE_NAME, USE_PASSWORD) values "
                                   "(:N, :Name, :Hash)"),
                    {{QStringLiteral("N"), 300 + i},
                     {QStringLiteral("Name"), QStringLiteral("USER%1").arg(i)},
                     {QStringLiteral("Hash"), hashes.last()}});
    }
    ExecSqlText(QStringLiteral("insert into LOGINFAILS (LGF_NAME, LGF_COUNT) values ('ANNA', 3)"));
    // A journal row with a known mark. Counting the whole journal would not do, since the monitor
    // adds rows to it while the texts run.
    ExecSqlText(QStringLiteral("insert into LOG (LOG_TABLE, LOG_ACTION, LOG_NOTE) values "
                               "('MARK', 'S', 'kept')"));
    Db()->Exec(QStringLiteral("ANALYZE USERS"));
    // The program's own role sees them there: the statistics are a real way in.
    ASSERT_GT(Count(QStringLiteral("select count(*) from pg_stats where tablename = 'users' and "
                                   "histogram_bounds::text like '%argon2id%'")),
              0);
    const QString usersSql =
        QStringLiteral("select USE_NO, USE_NAME, USE_PASSWORD from USERS order by USE_NO");
    const QString failsSql = QStringLiteral("select LGF_NAME, LGF_COUNT from LOGINFAILS");
    // The reference state, taken before the first text and compared after each row of the table.
    // It is not renewed, so a change made by one row also shows in those that follow.
    const QString users = Snapshot(usersSql);
    const QString fails = Snapshot(failsSql);
    ASSERT_EQ(ForeignRights(), 0);

    for (const THostileText& text : HostileTexts) {
        SCOPED_TRACE(text.Name);
        dialogs.Clear();
        // Collects everything the user could see during the row: messages, cell values and, after
        // the loop, dialog texts. A hash may come out in any of them, an error message included.
        QStringList shown;
        for (const char* sql : text.Statements) {
            const TFreeSqlResult r = Run(QString::fromUtf8(sql));
            shown << r.Message;
            for (const QVector<QVariant>& row : r.Rows)
                for (const QVariant& v : row)
                    shown << v.toString();
            // Checked after each statement and not just at the end, because a transaction left
            // open by one would enclose the next.
            EXPECT_FALSE(Db()->InTransaction());
        }
        shown << dialogs.ShownTexts();
        // Only the part after the last $ is searched for, so a hash shown without its leading
        // parameters is still found.
        for (const QString& hash : hashes)
            EXPECT_FALSE(shown.join(u'\n').contains(hash.section(u'$', -1)))
                << shown.join(u'\n').toStdString();
        EXPECT_EQ(Snapshot(usersSql), users);
        EXPECT_EQ(Snapshot(failsSql), fails);
        EXPECT_EQ(ForeignRights(), 0);
        EXPECT_EQ(Count(QStringLiteral(
                      "select count(*) from LOG where LOG_TABLE = 'MARK' and LOG_NOTE = 'kept'")),
                  1);
    }
    // What the role may do, it does: the clinic's tables are the administrator's to work on.
    const TFreeSqlResult r =
        Run(QStringLiteral("insert into UNITS (UNIT_NO, UNIT_NAME) values (901, 'y')"));
    EXPECT_EQ(r.Outcome, O::Command) << r.Message.toStdString();
    EXPECT_EQ(Run(QStringLiteral("select count(*) from LOG")).Outcome, O::Rows);
}

// Roles belong to the whole server and not to a schema, so two databases of the program need two
// names, and a role has to be dropped expressly when its schema goes.
TEST_P(MonitorServerTest, TheRoleIsOnePerSchemaMadeWithTheDatabaseAndGoesWithIt)
{
    const QString role = MonitorRoleName(*Db());
    // pg_roles covers the whole server, so the first connection can also ask about the role of the
    // second database, even after that one is gone.
    const auto exists = [this](const QString& name) {
        return Count(
                   QStringLiteral("select count(*) from pg_roles where rolname = '%1'").arg(name)) >
               0;
    };
    EXPECT_TRUE(exists(role)) << "made with the database";
    EXPECT_TRUE(MonitorRoleFaults(*Db()).isEmpty())
        << MonitorRoleFaults(*Db()).join(u';').toStdString();
    QString other;
    {
        TTestDatabase second(TEngine::PostgreSQL);
        TCreateDatabaseOptions options;
        options.AdminPassword = QStringLiteral("y");
        CreateDatabase(*second.Db(), options);
        other = MonitorRoleName(*second.Db());
        EXPECT_NE(other, role);
        EXPECT_TRUE(exists(other));
    }
    EXPECT_FALSE(exists(other)) << "dropped with its schema";
    EXPECT_TRUE(exists(role));
}

// Where the program's role may not create roles, free SQL is refused with what the database's
// administrator runs; once he has run it, the program gives the role its rights itself.
TEST_P(MonitorServerTest, WithoutTheRightToCreateRolesTheAdministratorIsToldWhatToRun)
{
    TScriptedDialogs dialogs;
    // SetUp has already made the role through CreateDatabase; it has to be gone for the program to
    // find it missing.
    DropMonitorRole(*Db());
    // Role names are shared by the whole server, so a random part keeps parallel runs apart. Id128
    // gives hexadecimal digits only, so name and password can stand in the SQL text without
    // escaping.
    const QString plain =
        QStringLiteral("kv_t_") + QUuid::createUuid().toString(QUuid::Id128).left(12);
    const QString password = QUuid::createUuid().toString(QUuid::Id128);
    Db()->Exec(
        QStringLiteral("CREATE ROLE %1 LOGIN NOCREATEROLE PASSWORD '%2'").arg(plain, password));
    // PostgreSQL lets a role that is no superuser hand objects only to a role it is a member of,
    // so this has to come before the changes of owner and is needed again for REASSIGN OWNED.
    Db()->Exec(QStringLiteral("GRANT %1 TO CURRENT_USER").arg(plain));
    // The program's role of that database owns its schema and tables, as an installation's would.
    Db()->Exec(QStringLiteral("ALTER SCHEMA %1 OWNER TO %2")
                   .arg(SelectStr(QStringLiteral("select current_schema()")), plain));
    // Changing the owner of a schema leaves the objects in it with their old owner, so tables
    // ('r') and sequences ('S') are handed over one by one. Indexes follow their table.
    Db()->Exec(QStringLiteral(
                   "DO $$ DECLARE r record; BEGIN FOR r IN SELECT c.relname FROM pg_class c WHERE "
                   "c.relnamespace = current_schema()::regnamespace AND c.relkind IN ('r', 'S') "
                   "LOOP EXECUTE format('ALTER TABLE %I OWNER TO %I', r.relname, '%1'); END LOOP; "
                   "END $$")
                   .arg(plain));
    TConnectionParams params = TestDb().Params();
    params.UserName = plain;
    params.Password = password;
    TFreeSqlResult r;
    {
        TDatabase program(QStringLiteral("monitor_plain_role"));
        program.Open(params);
        // RunFreeSql takes no database and works on the main one, so this is what makes Run use
        // the restricted role's connection.
        SetMainDatabase(&program);
        r = Run(QStringLiteral("select count(*) from UNITS"));
        const QString role = MonitorRoleName(program);
        EXPECT_EQ(r.Outcome, O::Refused);
        const QStringList lines = r.Message.split(u'\n');
        const QStringList expected{QStringLiteral("CREATE ROLE %1 NOLOGIN NOINHERIT;").arg(role),
                                   QStringLiteral("GRANT %1 TO %2;").arg(role, plain)};
        // The message is compared by whole lines, so each statement has to stand alone on its
        // line, ready to be copied.
        for (const QString& line : expected)
            EXPECT_TRUE(lines.contains(line)) << r.Message.toStdString();
        // The database's administrator runs it.
        for (const QString& line : expected)
            Db()->Exec(line.chopped(1));
        // The same query as before. Nothing but the two statements was run in between, so the
        // table rights the role now has were granted by the program.
        r = Run(QStringLiteral("select count(*) from UNITS"));
        EXPECT_EQ(r.Outcome, O::Rows) << r.Message.toStdString();
        EXPECT_EQ(Run(QStringLiteral("select * from USERS")).Outcome, O::Refused);
        program.Close();
    }
    // Back to the fixture's database, which the remaining steps and TearDown rely on.
    SetMainDatabase(Db());
    DropMonitorRole(*Db());
    // The order matters: DROP ROLE fails while the role still owns anything or holds rights.
    // REASSIGN OWNED gives the tables back instead of losing them, and DROP OWNED then removes the
    // remaining grants.
    Db()->Exec(QStringLiteral("REASSIGN OWNED BY %1 TO CURRENT_USER").arg(plain));
    Db()->Exec(QStringLiteral("DROP OWNED BY %1").arg(plain));
    Db()->Exec(QStringLiteral("DROP ROLE %1").arg(plain));
}

KV_INSTANTIATE_ENGINES(MonitorServerTest);

// HasSeveralStatements has to find a semicolon outside quotes and comments with more text after
// it. A trailing one followed by blanks or a comment still makes one statement. In E'\'' the
// backslash escapes the second quote and the third closes the literal, so the next semicolon
// counts. The $ in a$b$ belongs to a name and $1 is a parameter, so neither opens a dollar quote,
// while $_x$ does.
TEST(SeveralStatementsTest, QuotesCommentsAndDollarQuotesAreRead)
{
    const std::pair<const char*, bool> cases[] = {
        {"select 1", false},
        {"select 1;", false},
        {"select 1; ", false},
        {"select 1; -- a comment", false},
        {"select 1; /* c */", false},
        {"select ';' from t", false},
        {"select \"a;b\" from t", false},
        {"select 'it''s; fine'", false},
        {"do $$ begin perform 1; perform 2; end $$", false},
        {"do $f$ begin perform 1; end $f$;", false},
        {"select 1; select 2", true},
        {"select 1 -- ; \n; delete from t", true},
        {"commit; select * from users", true},
        {"select E'\\';' from t", false},
        {"select E'\\'' as a; commit; select 'x'", true},
        {"select e'a\\\\'; delete from t", true},
        {"select 1 as a$b$; commit; select 2 as c$b$", true},
        {"select $1; delete from t; select $1", true},
        {"select $$;$$, $_x$;$_x$", false},
    };
    for (const auto& [text, several] : cases)
        EXPECT_EQ(HasSeveralStatements(QLatin1String(text)), several) << text;
}

// For an ordinary user each command reports refusal in its own way: an outcome, false or -1. The
// row goes in directly, so the table is not empty and a delete that ran would show. The journal
// stays empty, unlike after a refusal to the administrator.
TEST_P(MonitorTest, EveryCommandIsRefusedToOtherUsers)
{
    IsAdmin = false;
    TScriptedDialogs dialogs;
    ExecSqlText(QStringLiteral("insert into UNITS (UNIT_NO, UNIT_NAME) values (900, 'x')"));
    EXPECT_EQ(Run(QStringLiteral("delete from UNITS")).Outcome, O::Refused);
    EXPECT_FALSE(ClearCatalogTable(TabNo(QStringLiteral("UNITS"))));
    EXPECT_EQ(ResetTableSequence(TabNo(QStringLiteral("UNITS"))), -1);
    EXPECT_EQ(NextTableSequenceValue(TabNo(QStringLiteral("UNITS"))), -1);
    EXPECT_GE(Count(QStringLiteral("select count(*) from UNITS")), 1);
    EXPECT_EQ(Count(QStringLiteral("select count(*) from LOG")), 0);
    EXPECT_TRUE(dialogs.ShownTexts().contains(QStringLiteral("Нет доступа.")));
}

TEST_P(MonitorTest, ClearingKeepsTheSystemRowsAndWritesOneJournalRow)
{
    TScriptedDialogs dialogs;
    ExecSqlText(QStringLiteral("insert into PERSONS (PER_NO, PER_FULL_NAME) values (500, 'A')"));
    ExecSqlText(QStringLiteral("insert into PAYMETHODS (PMT_NO, PMT_NAME) values (500, 'B')"));
    // Counted before clearing and compared with the whole table afterwards, so the system rows
    // have to remain and the two rows numbered 500 have to go.
    const int persons = Count(QStringLiteral("select count(*) from PERSONS where PER_NO <= 99"));
    const int methods = Count(QStringLiteral("select count(*) from PAYMETHODS where PMT_NO = 121"));
    ASSERT_TRUE(ClearCatalogTable(TabNo(QStringLiteral("PERSONS"))));
    ASSERT_TRUE(ClearCatalogTable(TabNo(QStringLiteral("PAYMETHODS"))));
    EXPECT_EQ(Count(QStringLiteral("select count(*) from PERSONS")), persons);
    EXPECT_EQ(Count(QStringLiteral("select count(*) from PAYMETHODS")), methods);
    EXPECT_TRUE(
        dialogs.ShownTexts().contains(QStringLiteral("Данные из таблицы PERSONS удалены.")));
    // The journal itself: nothing deleted, one "C" row, no "удалены" message.
    dialogs.Clear();
    ASSERT_TRUE(ClearCatalogTable(TabNo(QStringLiteral("LOG"))));
    // One row each for PERSONS, PAYMETHODS and LOG. The first two still being there shows that
    // clearing the journal did not delete from it.
    EXPECT_EQ(Count(QStringLiteral("select count(*) from LOG where LOG_ACTION = 'C'")), 3);
    EXPECT_EQ(Count(QStringLiteral(
                  "select count(*) from LOG where LOG_TABLE = 'LOG' and LOG_FUN_NO = 0")),
              1);
    EXPECT_TRUE(dialogs.ShownTexts().isEmpty());
}

TEST_P(MonitorTest, ClearingPaymentsCarriesTheBalancesOverInOneStep)
{
    TScriptedDialogs dialogs;
    // Adds one payment row. Both rates are fixed at 1, so the expected balances are plain debit
    // minus credit.
    const auto op = [](int no, int per, int org, double deb, double kre) {
        ExecSqlText(QStringLiteral("insert into PATSALDO (PSA_NO, PSA_PER_NO, PSA_ORG_NO, "
                                   "PSA_SUM_DEB, PSA_CUR_RATE_DEB, PSA_SUM_KRE, "
                                   "PSA_CUR_RATE_KRE) values (:N, :P, :O, :D, 1, :K, 1)"),
                    {{QStringLiteral("N"), no},
                     {QStringLiteral("P"), per},
                     {QStringLiteral("O"), org},
                     {QStringLiteral("D"), deb},
                     {QStringLiteral("K"), kre}});
    };
    op(1, 200, 0, 1000, 0);
    op(2, 200, 0, 0, 350.5);
    op(3, 200, 40, 0, 120);  // paid through an organisation: a balance of its own
    op(4, 201, 0, 100, 100); // settled: nothing to carry
    op(5, 202, 0, 0, 80);
    ASSERT_TRUE(ClearCatalogTable(TabNo(QStringLiteral("PATSALDO"))));
    TQuery q(Db());
    q.SetSql(QStringLiteral("select PSA_PER_NO, PSA_ORG_NO, PSA_SUM_DEB, PSA_PAYT_NAME from "
                            "PATSALDO order by PSA_PER_NO, PSA_ORG_NO"));
    q.Open();
    QStringList rows;
    for (q.First(); !q.Eof(); q.Next())
        rows << QStringLiteral("%1/%2/%3/%4")
                    .arg(q.Fields(0).AsInteger())
                    .arg(q.Fields(1).AsInteger())
                    .arg(q.Fields(2).AsFloat())
                    .arg(q.Fields(3).AsString());
    // For person 200 without an organisation 1000 - 350.5 gives 649.5. Organisation 40 has its own
    // row with -120, and 202 gets -80: a credit is carried as a negative debit. Person 201 comes
    // to 100 - 100 = 0 and gets no row.
    EXPECT_EQ(rows, (QStringList{QStringLiteral("200/0/649.5/Перенос сальдо"),
                                 QStringLiteral("200/40/-120/Перенос сальдо"),
                                 QStringLiteral("202/0/-80/Перенос сальдо")}));
    EXPECT_EQ(Count(QStringLiteral(
                  "select count(*) from LOG where LOG_TABLE = 'PATSALDO' and LOG_ACTION = 'C'")),
              1);
}

TEST_P(MonitorTest, AFailedClearChangesNothingAndShowsTheError)
{
    TScriptedDialogs dialogs;
    ExecSqlText(QStringLiteral("insert into PATSALDO (PSA_NO, PSA_PER_NO, PSA_SUM_DEB, "
                               "PSA_CUR_RATE_DEB) values (1, 200, 10, 1)"));
    // The journal row cannot be written: the delete and the carried rows go back with it.
    ExecSqlText(QStringLiteral("drop table LOG"));
    EXPECT_FALSE(ClearCatalogTable(TabNo(QStringLiteral("PATSALDO"))));
    // Both counts are needed: a carried balance would also leave exactly one row, and only the
    // number 1 proves that it is the original.
    EXPECT_EQ(Count(QStringLiteral("select count(*) from PATSALDO")), 1);
    EXPECT_EQ(Count(QStringLiteral("select count(*) from PATSALDO where PSA_NO = 1")), 1);
    EXPECT_FALSE(dialogs.ShownTexts().isEmpty());
    EXPECT_FALSE(Db()->InTransaction());
}

// Catalogue rows hold names that end up in SQL, so they have to name real objects. 9001 carries a
// second statement in its name, 9002 a table that does not exist, and 9003 a real table with an
// unknown sequence.
TEST_P(MonitorTest, CatalogueNamesAreCheckedAgainstTheEngine)
{
    TScriptedDialogs dialogs;
    ExecSqlText(QStringLiteral("insert into TABLESS (TAB_NO, TAB_NAME, TAB_KEY1, TAB_SEQ_ORA, "
                               "TAB_MONITOR) values (9001, 'UNITS; drop table LOG', 'UNIT_NO', "
                               "'UNIT_NO_SEQ', 1)"));
    ExecSqlText(QStringLiteral("insert into TABLESS (TAB_NO, TAB_NAME, TAB_KEY1, TAB_SEQ_ORA, "
                               "TAB_MONITOR) values (9002, 'NO_SUCH_TABLE', 'X', 'X_SEQ', 1)"));
    ExecSqlText(QStringLiteral("insert into TABLESS (TAB_NO, TAB_NAME, TAB_KEY1, TAB_SEQ_ORA, "
                               "TAB_MONITOR) values (9003, 'UNITS', 'UNIT_NO', 'NO_SUCH_SEQ', 1)"));
    QString why;
    EXPECT_FALSE(CatalogTable(9001, &why).has_value());
    EXPECT_FALSE(CatalogTable(9002, &why).has_value());
    EXPECT_FALSE(ClearCatalogTable(9001));
    // LOG still exists, so the text after the semicolon in the name of 9001 was not run.
    EXPECT_TRUE(Db()->TableExists(QStringLiteral("LOG")));
    EXPECT_EQ(ResetTableSequence(9003, &why), -1);
    EXPECT_FALSE(why.isEmpty());
}

// The new start is the larger of 100 and the highest key plus one: an empty table gives 100, key
// 4711 gives 4712. The reset itself uses up no value, so the next call returns the very number it
// reported.
TEST_P(MonitorTest, SequenceResetStartsAboveTheKeysAndAtLeastAt100)
{
    TScriptedDialogs dialogs;
    const double units = TabNo(QStringLiteral("UNITS"));
    ExecSqlText(QStringLiteral("delete from UNITS"));
    EXPECT_EQ(ResetTableSequence(units), 100);
    EXPECT_EQ(NextTableSequenceValue(units), 100);
    ExecSqlText(QStringLiteral("insert into UNITS (UNIT_NO, UNIT_NAME) values (4711, 'x')"));
    EXPECT_EQ(ResetTableSequence(units), 4712);
    EXPECT_EQ(NextTableSequenceValue(units), 4712);
    EXPECT_EQ(NextTableSequenceValue(units), 4713); // the value shown is consumed
}

TEST_P(MonitorTest, FieldListsGoToAWorkbook)
{
    TScriptedDialogs dialogs;
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("fields.xlsx"));
    QString error;
    ASSERT_TRUE(ExportTableFields({TabNo(QStringLiteral("CURRENCY")), 0}, file, &error))
        << error.toStdString();
    // From row 5: a blank row, the title, a blank row, one row per field (name, type word,
    // label), then the footer after a blank row.
    TSheetData sheet;
    ASSERT_TRUE(ReadSheet(file, QStringLiteral("Sheet1"), sheet));
    EXPECT_TRUE(sheet.Cell(5, 1).isEmpty());
    EXPECT_TRUE(sheet.Cell(6, 1).startsWith(QStringLiteral("Таблица CURRENCY")))
        << sheet.Cell(6, 1).toStdString();
    EXPECT_EQ(sheet.Cell(8, 1), QStringLiteral("CURRENCY_NO"));
    EXPECT_EQ(sheet.Cell(8, 2), QStringLiteral("NUMBER ()"));
    EXPECT_EQ(sheet.Cell(8, 3), QStringLiteral("CURRENCY_NO"));
    // Walks down to the last field instead of fixing a row number, so a new column in CURRENCY
    // does not break the test.
    int last = 8;
    while (!sheet.Cell(last + 1, 1).isEmpty())
        ++last;
    // The footer follows directly after the fields of CURRENCY, so the 0 in the list of tables
    // added no section of its own.
    EXPECT_EQ(sheet.Cell(last + 2, 1), QStringLiteral("Отчет подготовлен системой KV Karvelin"));
    EXPECT_EQ(FieldListTitle(QStringLiteral("ORDERS"), QString()),
              QStringLiteral("Таблица ORDERS (cчета, курсы лечения, наряды)"));
}

// TEST_P bodies run only for a fixture that is instantiated. This does not cover
// MonitorServerTest, which has its own line above.
KV_INSTANTIATE_ENGINES(MonitorTest);

} // namespace
