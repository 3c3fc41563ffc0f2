/*
 * Prepares a reduced database for the records windows: only the tables they need are created, then
 * filled with forms, their rows, parameter values and template fields. SetUp also registers the
 * windows and starts without a rights checker, and TearDown removes any checker a test has set.
 * Derived fixtures call this SetUp first and add their own tables.
 */
#pragma once

// A database with template forms, parameters, template values and the template catalogue, and the
// scripted dialogs, editors and pickers of the records windows.

#include "TestSql.h"

#include "TestUi.h"
#include "core/lib/LibData.h"
#include "core/shell/UserRights.h"
#include "core/ui/Dialogs.h"
#include "core/ui/ModalRunner.h"
#include "records/Records.h"

#include <QItemSelectionModel>
#include <QTableView>

#include <memory>

class TRecordsTest : public TSqlDbTest
{
protected:
    void SetUp() override
    {
        TSqlDbTest::SetUp();
        SetUserFunctionChecker(nullptr);
        RegisterRecordsWindows();
        ASSERT_NO_FATAL_FAILURE(CreateTables({"PARLISTS", "PARAMETERS", "PARLIS", "PARVALS",
                                              "OBJECTS", "UNITS", "TEMPGROUPS", "MESSAGES"}));
        // Form 3 is the only one not valid. The percent sign in form 2 and the apostrophe in form
        // 4 are there for searches and quoting, where both characters have a meaning in SQL.
        Exec("insert into PARLISTS (PLI_NO, PLI_CODE, PLI_NAME, PLI_VALID) values "
             "(1, 'A1', 'Анамнез', 1), (2, 'B2', 'Осмотр 100%', 1), (3, 'C3', 'Старый', 0), "
             "(4, 'O''K', 'Кавычка', 1)");
        Exec("insert into PARAMETERS (PAS_NO, PAS_CODE, PAS_NAME, PAS_TYPE) values "
             "(10, 'P10', 'Жалобы', 1), (11, 'P11', 'Заключение', 2), (12, 'P12', 'Рост', 3)");
        // Form 1 has two rows and form 2 one; forms 3 and 4 stay empty.
        Exec("insert into PARLIS (PIL_NO, PIL_PLI_NO, PIL_PAS_NO, PIL_ROW) values "
             "(1, 1, 10, 1), (2, 1, 11, 2), (3, 2, 12, 1)");
        Exec("insert into PARVALS (PRV_NO, PRV_PAR_NO, PRV_CODE, PRV_VALSTR) values "
             "(100, 10, '01', 'головная боль'), (101, 10, '02', 'слабость'), "
             "(102, 10, '03', 'тошнота'), (110, 11, '01', 'Норма')");
        // Value 110 gets a long text beside its short one: RTF with a bold part and code page 1251
        // escapes, bound as bytes so that no text conversion touches it.
        ExecSqlText(QStringLiteral("update PARVALS set PRV_VALLONG = :L where PRV_NO = 110"),
                    {{QStringLiteral("L"),
                      QByteArray("{\\rtf1\\ansi\\ansicpg1251 \\'c1\\'e5\\'e7 {\\b "
                                 "\\'ef\\'e0\\'f2\\'ee\\'eb\\'ee\\'e3\\'e8\\'e8}\\par}")}});
        Exec("insert into TEMPGROUPS (TMG_CODE, TMG_FIELD, TMG_FNAME) values "
             "('PER', '{PER.PER_FULL_NAME?}', 'ФИО'), ('PER', '{PER.PER_BIRTH#D}', 'Дата "
             "рождения'), "
             "('ORG', '{ORG.ORG_NAME?}', 'Наименование организации')");
    }

    void TearDown() override
    {
        SetUserFunctionChecker(nullptr);
        TSqlDbTest::TearDown();
    }

    // Selects the grid's rows one after another, as Ctrl+click does.
    static void SelectRows(QTableView* grid, std::initializer_list<int> rows)
    {
        // Select without Clear adds to what is already selected, and Rows widens the cell in
        // column 0 to its whole row.
        for (int row : rows)
            grid->selectionModel()->select(grid->model()->index(row, 0),
                                           QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }
};
