/*
 * Gives each premises test a freshly filled set of tables and a known state of rights. SetUp runs
 * the base set-up first, then creates the tables, inserts the rows and clears the rights checker;
 * a test that needs rights calls GrantRights afterwards. The checker lives outside the fixture, so
 * it is cleared again in TearDown and cannot reach the next test.
 */
#pragma once

// A premises tree on both engines: floor 1 "Этаж 1" (code "1"), its rooms 10 "Кабинет 101" and
// 11 "Кабинет 102", place 90 "Кресло" in room 10, and an empty floor 2; divisions 500 (service)
// with child 501; the user's own division 500. Rights are granted per test.

#include "TestSql.h"
#include "core/shell/PreData.h"
#include "core/shell/UserRights.h"

#include <set>

class TPremisesTest : public TSqlDbTest
{
protected:
    void SetUp() override
    {
        TSqlDbTest::SetUp();
        // A fatal failure inside CreateTables would not stop this function by itself; the macro
        // returns before the inserts run against missing tables.
        ASSERT_NO_FATAL_FAILURE(CreateTables({"CABINETS", "DIVCAB", "DIVISIONS", "PERSONS", "JOBS",
                                              "VISITS", "RECEPTIONS", "ORDSTF", "NOTES", "ORDERS",
                                              "STUFF", "STFLIS", "STFLISTS", "VISTYPES"}));
        Exec("insert into CABINETS (CAB_NO, CAB_CODE, CAB_NAME, CAB_LEVEL, CAB_CAB_NO, CAB_TYPE, "
             "CAB_COLOR) values (1, '1', 'Этаж 1', 0, -1, 6, 0)");
        Exec("insert into CABINETS (CAB_NO, CAB_CODE, CAB_NAME, CAB_LEVEL, CAB_CAB_NO) values "
             "(2, '2', 'Этаж 2', 0, -1)");
        // Only this room has a CAB_FLEX_ID, and its colour is 255: the paste test needs both to
        // tell copied columns from dropped ones.
        Exec("insert into CABINETS (CAB_NO, CAB_CODE, CAB_NAME, CAB_LEVEL, CAB_CAB_NO, CAB_TYPE, "
             "CAB_COLOR, CAB_FLEX_ID) values (10, '101', 'Кабинет 101', 1, 1, 1, 255, 7)");
        // Has no places under it, so it can be deleted once nothing else refers to it.
        Exec("insert into CABINETS (CAB_NO, CAB_CODE, CAB_NAME, CAB_LEVEL, CAB_CAB_NO) values "
             "(11, '102', 'Кабинет 102', 1, 1)");
        Exec("insert into CABINETS (CAB_NO, CAB_CODE, CAB_NAME, CAB_LEVEL, CAB_CAB_NO) values "
             "(90, '1', 'Кресло', 2, 10)");
        Exec("insert into DIVISIONS (DIV_NO, DIV_NAME, DIV_LEVEL, DIV_DIV_NO) values "
             "(500, 'Служба', 0, 0)");
        Exec("insert into DIVISIONS (DIV_NO, DIV_NAME, DIV_LEVEL, DIV_DIV_NO) values "
             "(501, 'Отделение', 1, 500)");
        // A second top division, outside the branch of 500.
        Exec("insert into DIVISIONS (DIV_NO, DIV_NAME, DIV_LEVEL, DIV_DIV_NO) values "
             "(600, 'Другая служба', 0, 0)");
        SetUserFunctionChecker(nullptr);
    }

    void TearDown() override
    {
        SetUserFunctionChecker(nullptr);
        TSqlDbTest::TearDown();
    }

    void GrantRights(std::set<int> rights)
    {
        // The set is captured by value because the checker is called after this function has
        // returned. A right missing from the set is answered with false.
        SetUserFunctionChecker([rights](int f) { return rights.count(f) > 0; });
    }
};
