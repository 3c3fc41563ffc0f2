/*
 * Prepares a staff database and the process-wide state that staff code reads: the shared data
 * module, the rights checker, the navigator and main states and the administrator flag. SetUp
 * installs these before it adds rows through Person, Post and Exec, and TearDown puts them back so
 * that nothing leaks into the next test. Tests grant rights through the Rights set and check
 * stored results with Count.
 */
#pragma once

// A database with the tables of staff, the staffing schedule and what refers to a person, a small
// staff: divisions 7 (with 9 below it) and 8, and the edit module.

#include "TestSql.h"
#include "clients/dicts/Dictionaries.h"
#include "clients/staff/StaffData.h"
#include "core/db/Query.h"
#include "core/db/SharedQueries.h"
#include "core/lib/BaseLib.h"
#include "core/lib/Lib.h"
#include "core/lib/UdiData.h"
#include "core/shell/MainState.h"
#include "core/shell/UserRights.h"
#include "core/ui/Dialogs.h"
#include "core/ui/ModalRunner.h"

#include <QPushButton>

#include <memory>

class TStaffTest : public TSqlDbTest
{
protected:
    void SetUp() override
    {
        TSqlDbTest::SetUp();
        // On failure SetUp ends here and the test body is skipped, but TearDown still runs, so it
        // has to cope with an empty Udi.
        ASSERT_NO_FATAL_FAILURE(CreateTables(
            {"PERSONS",     "POSPER",      "POSITIONS",    "DIVISIONS", "DIVINDEX", "CABINETS",
             "PERLISTS",    "PERLIS",      "WORKS",        "PICTURES",  "NOTES",    "SERVICE_CARDS",
             "ORDERS",      "PATSALDO",    "ORDDIA",       "ORDJOB",    "ORDSTF",   "VISITS",
             "RECEPTIONS",  "ATTACHMENTS", "SICKLISTS",    "ARMS",      "MESSAGES", "COUNTRY",
             "SETTLEMENTS", "PREFERENCES", "ORGANIZATIONS"}));
        RegisterClientsWindows();
        Udi = std::make_unique<TUdiDM>(Db(), nullptr);
        SetUdiDM(Udi.get());
        // The checker looks into Rights at each call, so a test grants a right by inserting its
        // number, at any moment and without installing anything again. It holds a pointer to this
        // fixture, which is why TearDown must remove it.
        SetUserFunctionChecker([this](int right) { return Rights.contains(right); });
        NavigatorState() = TNavigatorState();
        MainState() = TMainState();
        IsAdmin = false;

        Exec("insert into DIVISIONS (DIV_NO, DIV_NAME, DIV_COLOR) values (7, 'Терапия', 255)");
        Exec("insert into DIVISIONS (DIV_NO, DIV_NAME, DIV_COLOR) values (8, 'Хирургия', 0)");
        Exec("insert into DIVISIONS (DIV_NO, DIV_NAME, DIV_COLOR) values (9, 'Кабинеты терапии', "
             "0)");
        // One row for each division paired with itself, with a division above it and with 0 as the
        // root. Master 7 therefore yields 7 and 9, master 8 only 8, and master 0 all three. The
        // nesting of 9 under 7 is recorded only here, so a new division needs its full set of
        // pairs.
        for (auto [mas, det] : {std::pair{7, 7}, {0, 7}, {8, 8}, {0, 8}, {9, 9}, {7, 9}, {0, 9}})
            Exec("insert into DIVINDEX (DVI_MAS_NO, DVI_DET_NO) values (:M, :D)",
                 {{"M", mas}, {"D", det}});
        Exec("insert into CABINETS (CAB_NO, CAB_NAME, CAB_CODE) values (3, 'Кабинет 3', '103')");
        Exec("insert into POSITIONS (POS_NO, POS_CODE, POS_NAME, POS_SALARY) values "
             "(1, 'ВР', 'Врач', 1000)");
        Exec("insert into POSITIONS (POS_NO, POS_CODE, POS_NAME, POS_SALARY) values "
             "(2, 'МС', 'Медсестра', 600)");
        Exec("insert into POSITIONS (POS_NO, POS_CODE, POS_NAME, POS_SALARY) values "
             "(3, 'АД', 'Администратор', 700)");
        Exec("insert into PERLISTS (PLI_NO, PLI_TYPE, PLI_NAME, PLI_CODE) values "
             "(1, 1, 'Врачи', '1')");
        // 11 holds posts in 7 and 8; 12 none; 13 does not receive; 15 sits in 9; 5 is a system
        // row; 14 is a client.
        Person(11, "Иванов Иван", "A45", 1, 0);
        // Null visits, unlike the explicit 0 of person 13, and the only one put in list 1.
        Person(12, "Петров Петр", "", QVariant(), 1);
        // Matches 11 by surname only when case is ignored, and its code 45 is also a part of A45.
        Person(13, "иванова анна", "45", 0, 0);
        Person(15, "Сидоров Олег", "77", 1, 0);
        Person(5, "Система", "", 1, 0);
        // Inserted directly because Person() marks everyone it adds as staff.
        Exec("insert into PERSONS (PER_NO, PER_FULL_NAME, PER_CLIENT) values "
             "(14, 'Иванов Клиент', 'Пациент')");
        Post(1, 1, 11, 7, 3);
        Post(2, 2, 11, 8, 0);
        Post(3, 1, 15, 9, 0);
        Post(4, 2, 0, 0, 0); // a vacant post
    }

    void TearDown() override
    {
        SetUserFunctionChecker(nullptr);
        // The global pointer is cleared before the module is destroyed, and the module goes before
        // the base class tears down the database it was built on.
        SetUdiDM(nullptr);
        Udi.reset();
        NavigatorState() = TNavigatorState();
        MainState() = TMainState();
        IsAdmin = false;
        TSqlDbTest::TearDown();
    }

    // The surname is the first word of the name: "Иванов Иван" gives "Иванов". An invalid QVariant
    // for visits is stored as null.
    void Person(int no, const char* name, const char* code, const QVariant& visits, int group)
    {
        Exec("insert into PERSONS (PER_NO, PER_FULL_NAME, PER_LAS_NAME, PER_STAFF, "
             "PER_STAFF_CODE, PER_INCL_VIS, PER_PLI_NO) values (:No, :Name, :Las, 'Персонал', "
             ":Code, :Vis, :Pli)",
             {{"No", no},
              {"Name", QString::fromUtf8(name)},
              {"Las", QString::fromUtf8(name).section(u' ', 0, 0)},
              {"Code", QString::fromUtf8(code)},
              {"Vis", visits},
              {"Pli", group}});
    }
    // A zero person or room becomes null, while a zero division is stored as 0. The code comes
    // from the number, so post 3 gets "P3".
    void Post(int no, int pos, int per, int div, int cab)
    {
        Exec(
            "insert into POSPER (PRP_NO, PRP_POS_NO, PRP_PER_NO, PRP_DIV_NO, PRP_CAB_NO, PRP_CODE) "
            "values (:No, :Pos, :Per, :Div, :Cab, :Code)",
            {{"No", no},
             {"Pos", pos},
             {"Per", per == 0 ? QVariant() : QVariant(per)},
             {"Div", div},
             {"Cab", cab == 0 ? QVariant() : QVariant(cab)},
             {"Code", QStringLiteral("P%1").arg(no)}});
    }

    // Parameter names are given without the colon that marks them in the SQL. The text is read as
    // UTF-8 because the statements contain Cyrillic literals.
    void Exec(const char* sql, const std::map<const char*, QVariant>& params = {})
    {
        QVariantMap p;
        for (const auto& [k, v] : params)
            p.insert(QLatin1String(k), v);
        ExecSqlText(QString::fromUtf8(sql), p);
    }
    int Count(const char* sql, const std::map<const char*, QVariant>& params = {})
    {
        QVariantMap p;
        for (const auto& [k, v] : params)
            p.insert(QLatin1String(k), v);
        return SelectInt(QString::fromUtf8(sql), p);
    }

    std::unique_ptr<TUdiDM> Udi;
    // Empty at the start of each test, since every test gets a fixture object of its own.
    QSet<int> Rights;
    TScriptedModalRunner Runner;
    TScriptedDialogs Dialogs_;
};

// The dialog must contain a push button with this object name. On a disabled button click() does
// nothing, so a test should check the effect.
inline void Click(QDialog* d, const char* button)
{
    d->findChild<QPushButton*>(QLatin1String(button))->click();
}
