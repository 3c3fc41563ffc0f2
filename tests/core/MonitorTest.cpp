#include "TestDb.h"

#include "core/db/Query.h"
#include "core/lib/BaseLib.h"
#include "core/shell/MainState.h"
#include "core/shell/MonitorData.h"
#include "core/ui/Dialogs.h"
#include "schema/CreateDatabase.h"

#include <QFile>
#include <QTemporaryDir>

namespace {

class MonitorTest : public TMainDbTest
{
protected:
    void SetUp() override
    {
        TMainDbTest::SetUp();
        TCreateDatabaseOptions options;
        options.AdminPassword = QStringLiteral("x");
        CreateDatabase(*Db(), options);
        MainState() = TMainState();
        MainState().LoggedIn = true;
        MainState().UserName = QStringLiteral("VAREZURO");
        MainState().UserPerNo = 7;
        IsAdmin = true;
    }
    void TearDown() override
    {
        MainState() = TMainState();
        IsAdmin = false;
        TMainDbTest::TearDown();
    }
    int Count(const QString& sql) { return SelectInt(sql); }
    double TabNo(const QString& table)
    {
        return SelectFloat(QStringLiteral("select TAB_NO from TABLESS where TAB_NAME = :T"),
                           {{QStringLiteral("T"), table}});
    }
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
    for (const char* sql : {"select * from USERS", "update USERS set USE_NAME = 'X'"})
        EXPECT_EQ(Run(QLatin1String(sql)).Outcome, O::Refused) << sql;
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
    };
    for (const auto& [text, several] : cases)
        EXPECT_EQ(HasSeveralStatements(QLatin1String(text)), several) << text;
}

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
    EXPECT_EQ(Count(QStringLiteral("select count(*) from LOG where LOG_ACTION = 'C'")), 3);
    EXPECT_EQ(Count(QStringLiteral(
                  "select count(*) from LOG where LOG_TABLE = 'LOG' and LOG_FUN_NO = 0")),
              1);
    EXPECT_TRUE(dialogs.ShownTexts().isEmpty());
}

TEST_P(MonitorTest, ClearingPaymentsCarriesTheBalancesOverInOneStep)
{
    TScriptedDialogs dialogs;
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
    EXPECT_EQ(Count(QStringLiteral("select count(*) from PATSALDO")), 1);
    EXPECT_EQ(Count(QStringLiteral("select count(*) from PATSALDO where PSA_NO = 1")), 1);
    EXPECT_FALSE(dialogs.ShownTexts().isEmpty());
    EXPECT_FALSE(Db()->InTransaction());
}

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
    EXPECT_TRUE(Db()->TableExists(QStringLiteral("LOG")));
    EXPECT_EQ(ResetTableSequence(9003, &why), -1);
    EXPECT_FALSE(why.isEmpty());
}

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
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_TRUE(f.read(2) == "PK"); // a zip container
    EXPECT_GT(f.size(), 1000);
    EXPECT_EQ(FieldListTitle(QStringLiteral("ORDERS"), QString()),
              QStringLiteral("Таблица ORDERS (cчета, курсы лечения, наряды)"));
}

KV_INSTANTIATE_ENGINES(MonitorTest);

} // namespace
