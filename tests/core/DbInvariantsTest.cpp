// The check of the database's invariants that runs after every test: each kind of fault is found
// and named (and a whole record is not taken for one), a fixture that breaks an invariant on
// purpose says so and is let be, and a database of the program's schema that lacks a table the
// check looks for is told.
#include "OrphanRows.h"
#include "TestSql.h"

#include <vector>

class DbInvariantsTest : public TSqlDbTest
{
protected:
    void SetUp() override
    {
        TSqlDbTest::SetUp();
        ASSERT_NO_FATAL_FAILURE(
            CreateTables({"OSFSBILLS", "ORDSTF", "ORDERS", "ORDJOB", "NOTES", "ORDPAS"}));
    }
    void Clear()
    {
        for (const char* table : {"OSFSBILLS", "ORDSTF", "ORDERS", "ORDJOB", "NOTES", "ORDPAS"})
            ExecSqlText(QStringLiteral("delete from ") + QString::fromLatin1(table));
    }
    // Every invariant's faults, named by the invariant.
    QStringList Faults()
    {
        QStringList all;
        for (const TInvariant invariant : AllInvariants)
            for (const QString& fault : InvariantFaults(*Db(), invariant))
                all << QString::fromLatin1(InvariantName(invariant)) + QStringLiteral(": ") + fault;
        return all;
    }
};

// Two moves' documents (a move between stores and one between rooms) and the lines a case writes.
TEST_P(DbInvariantsTest, EachKindOfFaultIsFoundAndNamedAndAWholeRecordIsNot)
{
    struct TCase
    {
        const char* What;
        std::vector<const char*> Rows;
        QStringList Expected; // "invariant: fault"
    };
    const char* moves = "insert into OSFSBILLS (OSB_NO, OSB_TYPE, OSB_SUM) values (1, 'MOV', 0), "
                        "(2, 'MOC', 0)";
    const std::vector<TCase> cases = {
        {"a whole move pair between stores and between rooms, and a lot used up exactly",
         {moves,
          "insert into ORDSTF (OSF_NO, OSF_OSB_NO, OSF_ORD_NO, OSF_STF_NO, OSF_PAR_NO, "
          "OSF_STF_DEB, OSF_STF_GIV, OSF_STF_KRE, OSF_DOC_NO, OSF_CAB_NO, OSF_STF_PRC) values "
          "(5, null, null, 3, 7, 4, null, null, null, null, 0), "
          "(6, null, null, 3, 7, null, 4, null, 62, 31, 0), "
          "(7, null, null, 3, 7, null, null, 4, 62, 31, 0), "
          "(10, 1, null, 3, 0, -2, null, null, null, null, 0), "
          "(11, 1, 10, 3, 0, 2, null, null, null, null, 0), "
          "(12, 2, null, 3, 0, null, -1, null, null, 31, 0), "
          "(13, 2, 12, 3, 0, null, 1, null, null, 32, 0)"},
         {}},
        {"a move line that leaves without arriving",
         {moves, "insert into ORDSTF (OSF_NO, OSF_OSB_NO, OSF_STF_NO, OSF_STF_DEB, OSF_STF_PRC) "
                 "values (10, 1, 3, -2, 0)"},
         {"every move line paired with its other side: a move line that leaves without arriving: "
          "10"}},
        {"a move line that arrives without leaving (its leaving line in another document)",
         {moves, "insert into ORDSTF (OSF_NO, OSF_OSB_NO, OSF_ORD_NO, OSF_STF_NO, OSF_STF_GIV, "
                 "OSF_STF_PRC) values (12, 1, null, 3, -1, 0), (13, 2, 12, 3, 1, 0)",
          "update OSFSBILLS set OSB_TYPE = 'MOC' where OSB_NO = 1"},
         {"every move line paired with its other side: a move line that leaves without arriving: "
          "12",
          "every move line paired with its other side: a move line that arrives without leaving: "
          "13"}},
        {"a move pair whose sides move different amounts",
         {moves, "insert into ORDSTF (OSF_NO, OSF_OSB_NO, OSF_ORD_NO, OSF_STF_NO, OSF_STF_DEB, "
                 "OSF_STF_PRC) values (10, 1, null, 3, -2, 0), (11, 1, 10, 3, 3, 0)"},
         {"every move line paired with its other side: a move pair whose sides differ: 10"}},
        {"a lot issued beyond what was received",
         {"insert into ORDSTF (OSF_NO, OSF_STF_NO, OSF_PAR_NO, OSF_STF_DEB, OSF_STF_GIV, "
          "OSF_DOC_NO) values (20, 3, 7, 1, null, null), (21, 3, 7, null, 3, 62)"},
         {"no lot or holder below zero: a lot's store stock below zero: 7/0/-2"}},
        {"a specialist and a room that consumed more than they were given",
         {"insert into ORDSTF (OSF_NO, OSF_STF_NO, OSF_PAR_NO, OSF_STF_DEB, OSF_STF_GIV, "
          "OSF_STF_KRE, OSF_DOC_NO, OSF_CAB_NO) values (20, 3, 7, 5, null, null, null, null), "
          "(21, 3, 7, null, 1, null, 62, 31), (22, 3, 7, null, null, 2, 62, null), "
          "(23, 3, 7, null, null, 3, null, 31)"},
         {"no lot or holder below zero: a specialist's stock of a lot below zero: 7/62/-1",
          "no lot or holder below zero: a room's stock of a lot below zero: 7/31/-2"}},
        {"a card entry's value without its entry",
         {"insert into NOTES (NOTE_NO) values (4)",
          "insert into ORDPAS (OPA_NO, OPA_NOTE_NO) values (1, 4), (2, 5), (3, 0)"},
         {"no row whose parent is missing: ORDPAS.OPA_NOTE_NO -> NOTES: 1 row(s)"}},
        {"a course whose stored total is not its lines'",
         {"insert into ORDERS (ORD_NO, ORD_INC_STFS, ORD_TOTAL_PRC_ALL, ORD_TOTAL_PAY_ALL) values "
          "(3, 0, 100, 0)"},
         {"stored totals equal their stored lines: ORDERS.ORD_TOTAL_PRC_ALL differs from its "
          "lines: 3"}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.What);
        Clear();
        for (const char* row : c.Rows)
            ExecSqlText(QString::fromUtf8(row));
        EXPECT_EQ(Faults(), c.Expected);
    }
    Clear();
}

// A database that holds the program's schema must hold every table the check looks for; one that
// holds only the tables its test made is checked where its tables allow, and is not told.
TEST_P(DbInvariantsTest, AMissingTableIsToldInADatabaseOfTheProgramsSchema)
{
    EXPECT_EQ(InvariantFaults(*Db(), TInvariant::Tables), QStringList());
    ASSERT_NO_FATAL_FAILURE(CreateTables({"PREFERENCES"}));
    Exec("insert into PREFERENCES (PRE_NO, PRE_VERSION) values (100, 463)");
    const QStringList faults = InvariantFaults(*Db(), TInvariant::Tables);
    EXPECT_TRUE(faults.contains(QStringLiteral(
        "table WORKS is missing from a database of the program's schema")))
        << faults.join(u'\n').toStdString();
    EXPECT_FALSE(faults.join(u'\n').contains(QStringLiteral("ORDSTF")));
    Exec("delete from PREFERENCES");
}

// The check after this test leaves the stock out, as the test says; it still checks the rest.
TEST_P(DbInvariantsTest, AFixtureThatTakesALotBelowZeroOnPurposeSaysSo)
{
    BreaksInvariant(TInvariant::Stock, "an issue of 3 from a lot that received 1, with no check");
    Exec("insert into ORDSTF (OSF_NO, OSF_STF_NO, OSF_PAR_NO, OSF_STF_DEB, OSF_STF_GIV) values "
         "(20, 3, 7, 1, null), (21, 3, 7, null, 3)");
    EXPECT_EQ(InvariantFaults(*Db(), TInvariant::Stock).size(), 1);
}

KV_INSTANTIATE_ENGINES(DbInvariantsTest);
