/*
 * Builds a client list form over a filled test database and gives tests handles on its parts.
 * SetUp goes from tables to the shared data module, then the rows, and only then the form, whose
 * groups panel and actions are looked up among its children. The helpers move the form's own
 * queries or its grid selection, while Members reads the stored rows directly, so a test can
 * compare what is shown with what was saved.
 */
#pragma once

// The clients list with its groups panel and actions on a small base: five clients, two client
// groups (one holding two of them), a salary group that must never show, and two projects.

#include "PatientsFixture.h"
#include "clients/groups/PatActions.h"
#include "clients/groups/PatGroups.h"
#include "clients/list/Patients.h"
#include "clients/list/PatientsData.h"
#include "core/lib/Lib.h"
#include "core/lib/UdiData.h"

#include <QItemSelectionModel>
#include <QTableView>

class TPatGroupsTest : public TPatientsTest
{
protected:
    void SetUp() override
    {
        TPatientsTest::SetUp();
        // A failed ASSERT in the base SetUp returns from that function only, so the failure has to
        // be checked again here.
        if (HasFailure())
            return;
        ASSERT_NO_FATAL_FAILURE(
            CreateTables({"PLICNT", "CONTRACTS", "PREFERENCES", "PARLIS", "PARVALS", "CURRENCY"}));
        Udi = std::make_unique<TUdiDM>(Db(), nullptr);
        SetUdiDM(Udi.get());
        NavigatorState() = TNavigatorState();
        AddPerson(21, "Алексеев Андрей");
        AddPerson(22, "Борисова Вера");
        AddPerson(23, "Васильев Глеб");
        AddPerson(24, "Григорьева Дарья");
        AddPerson(25, "Дмитриев Егор");
        Exec("insert into PERLISTS (PLI_NO, PLI_TYPE, PLI_CODE, PLI_NAME) values "
             "(1, 0, '1', 'Постоянные'), (2, 0, '2', 'Акция'), (3, 1, '3', 'Врачи')");
        // Group 1 holds 22 and 24. Group 2 has no members but is the one tied to contract 50, and
        // 51 has no group.
        Exec("insert into PERLIS (PIL_PLI_NO, PIL_PER_NO) values (1, 22), (1, 24)");
        Exec("insert into CONTRACTS (CNT_NO, CNT_NUMBER) values (50, 'П-50'), (51, 'П-51')");
        Exec("insert into PLICNT (PCN_CNT_NO, PCN_PLI_NO) values (50, 2)");
        Form = std::make_unique<TPatientsForm>();
        Form->InitRefreshPats();
        Panel = Form->findChild<TPatGroupsPanel*>();
        ASSERT_NE(Panel, nullptr);
        Actions = Form->findChild<TPatActions*>();
        ASSERT_NE(Actions, nullptr);
    }

    void TearDown() override
    {
        // The form goes while the module is still installed, and the global pointer is cleared
        // before the module it points to is destroyed.
        Form.reset();
        SetUdiDM(nullptr);
        Udi.reset();
        NavigatorState() = TNavigatorState();
        TPatientsTest::TearDown();
    }

    TQuery& List() { return Form->Data().TabQuery(); }

    // Takes a row's position in the query as its row in the grid: if the list runs 21 to 25, keys
    // {22, 24} select rows 1 and 3. Keys not in the list are skipped, and the walk leaves the
    // query past its last row.
    void SelectClients(const QList<int>& keys)
    {
        TQuery& q = List();
        QList<int> rows;
        int row = 0;
        for (q.First(); !q.Eof(); q.Next(), ++row)
            if (keys.contains(q.FieldByName(QStringLiteral("PER_NO")).AsInteger()))
                rows << row;
        QTableView* grid = Form->PatG;
        grid->selectionModel()->clearSelection();
        for (int r : rows)
            grid->selectionModel()->select(grid->model()->index(r, 0),
                                           QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }
    void GoToClient(int key) { ASSERT_TRUE(List().Locate(QStringLiteral("PER_NO"), key)); }
    void GoToGroup(int key)
    {
        ASSERT_TRUE(Panel->GroupQuery().Locate(QStringLiteral("PLI_NO"), key));
    }
    QList<int> Members(int group)
    {
        QList<int> keys;
        TQuery q(Db());
        q.SetSql(QStringLiteral(
            "select PIL_PER_NO from PERLIS where PIL_PLI_NO = :G order by PIL_PER_NO"));
        q.SetParam(QStringLiteral("G"), group);
        for (q.Open(); !q.Eof(); q.Next())
            keys << q.Fields(0).AsInteger();
        return keys;
    }
    // Walks the panel's own query and so loses its current group; call GoToGroup afterwards if one
    // is needed.
    QList<int> Groups()
    {
        QList<int> keys;
        TQuery& q = Panel->GroupQuery();
        for (q.First(); !q.Eof(); q.Next())
            keys << q.FieldByName(QStringLiteral("PLI_NO")).AsInteger();
        return keys;
    }

    std::unique_ptr<TUdiDM> Udi;
    std::unique_ptr<TPatientsForm> Form;
    // Both belong to Form and are valid only while it lives.
    TPatGroupsPanel* Panel = nullptr;
    TPatActions* Actions = nullptr;
};
