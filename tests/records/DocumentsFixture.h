/*
 * Adds the document catalogue to the records database and installs the edit and library modules
 * that the windows reach through globals. SetUp creates the tables, fills in persons and an
 * organisation, and only then sets the modules and the current user; TearDown undoes this in
 * reverse. Tests put in their own documents with AddDot.
 */
#pragma once

// The records database with documents, folders, persons and organisations, the shared edit module
// and a logged-in user with a person of his own.

#include "RecordsFixture.h"

#include "core/lib/UdiData.h"
#include "core/shell/MainState.h"

class TDocumentsTest : public TRecordsTest
{
protected:
    // Has to match the key of the first person inserted in SetUp.
    static constexpr double UserPerson = 7;

    void SetUp() override
    {
        TRecordsTest::SetUp();
        // A fatal failure inside CreateTables leaves only that function; the wrapper makes SetUp
        // stop as well, before inserts into tables that do not exist.
        ASSERT_NO_FATAL_FAILURE(
            CreateTables({"DOCTEMPLETS", "DOTLISTS", "DOTLIS", "DLICNT", "PERSONS", "ORGANIZATIONS",
                          "DIVINDEX", "DIVISIONS", "CABINETS"}));
        Exec("insert into PERSONS (PER_NO, PER_FULL_NAME, PER_LAS_NAME) values "
             "(7, 'Регистратор Ирина', 'Регистратор'), (11, 'Иванова Анна', 'Иванова'), "
             "(12, 'Петров Пётр', 'Петров')");
        Exec("insert into ORGANIZATIONS (ORG_NO, ORG_NAME) values (5, 'ООО Ромашка')");
        Udi = std::make_unique<TUdiDM>(Db(), nullptr);
        SetUdiDM(Udi.get());
        Lib = std::make_unique<TLibDM>(Db());
        SetLibDM(Lib.get());
        MainState().UserPerNo = UserPerson;
    }

    void TearDown() override
    {
        MainState().UserPerNo = 0;
        // Each global is cleared before its module is destroyed.
        SetLibDM(nullptr);
        Lib.reset();
        SetUdiDM(nullptr);
        Udi.reset();
        TRecordsTest::TearDown();
    }

    // A document row: type 0 template, owner 0 common.
    static void AddDot(int no, const char* code, const char* name, int type, double owner,
                       const QVariant& file = {})
    {
        // With UserPerson as owner the row belongs to the logged-in user. Without a file argument
        // an invalid QVariant is bound, not an empty string.
        ExecSqlText(QStringLiteral("insert into DOCTEMPLETS (DOT_NO, DOT_CODE, DOT_NAME, DOT_TYPE, "
                                   "DOT_USE_NO, DOT_FILENAME, DOT_PAPSIZE) values (:No, :Code, "
                                   ":Name, :Type, :Owner, :File, 'A4')"),
                    {{QStringLiteral("No"), no},
                     {QStringLiteral("Code"), QString::fromUtf8(code)},
                     {QStringLiteral("Name"), QString::fromUtf8(name)},
                     {QStringLiteral("Type"), type},
                     {QStringLiteral("Owner"), owner},
                     {QStringLiteral("File"), file}});
    }

    std::unique_ptr<TUdiDM> Udi;
    std::unique_ptr<TLibDM> Lib;
};
