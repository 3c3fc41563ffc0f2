/*
 * Prepares the shared state that the visit tests run on and puts it back afterwards. SetUp creates
 * tables and rows, sets the current user, then publishes the hand-over module and builds the
 * visits module; TearDown takes these apart with the visits module first and the database last.
 * Queued scripts run while a dialog is shown and reach the edited record through the global
 * VissDM(), not through the dialog.
 */
#pragma once

// A database with the tables of the visit windows, a few persons (the system person 10, client 11
// "Иванов Иван Ильич", specialist 20 "Петров" with his room 30 "101"), the scripted dialogs and
// editors, and a fake editor that the tests fill through the visits module's UdiQuery.

#include "TestButtons.h"
#include "TestSql.h"
#include "core/db/Query.h"
#include "core/lib/BaseLib.h"
#include "core/lib/UdiData.h"
#include "core/shell/MainState.h"
#include "core/shell/RecordOpeners.h"
#include "core/shell/UserRights.h"
#include "core/ui/Dialogs.h"
#include "core/ui/EditorForm.h"
#include "core/ui/ModalRunner.h"
#include "scheduling/VisData.h"
#include "scheduling/VisEditors.h"

#include <QDateTime>

#include <set>

// A derived fixture calls this SetUp before it uses Vis or the tables, and this TearDown after its
// own clean-up.
class TVisTest : public TSqlDbTest
{
protected:
    void SetUp() override
    {
        TSqlDbTest::SetUp();
        SetUserFunctionChecker(nullptr);
        // If a table cannot be created, SetUp ends here. GoogleTest then skips the test body but
        // still runs TearDown, with Vis null and FUdi empty.
        ASSERT_NO_FATAL_FAILURE(CreateTables(
            {"VISITS", "PERSONS", "LOG", "CABINETS", "VISTYPES", "VISSTATUS", "RECEPTIONS",
             "OPTIONS", "MESSAGES", "PAYMETHODS", "JOBS", "POSPER", "DIVISIONS", "ORDERS"}));
        Exec("insert into PERSONS (PER_NO, PER_FULL_NAME, PER_LAS_NAME) values "
             "(10, 'ПРЕДЗАПИСЬ', 'ПРЕДЗАПИСЬ')");
        Exec("insert into PERSONS (PER_NO, PER_FULL_NAME, PER_LAS_NAME, PER_FIR_NAME) values "
             "(11, 'Иванов Иван Ильич', 'Иванов', 'Иван')");
        Exec("insert into PERSONS (PER_NO, PER_FULL_NAME, PER_LAS_NAME, PER_CAB_NO) values "
             "(20, 'Петров Петр', 'Петров', 30)");
        Exec("insert into CABINETS (CAB_NO, CAB_CODE, CAB_NAME) values (30, '101', 'Кабинет')");
        Exec("insert into VISTYPES (VTY_NO, VTY_CODE, VTY_NAME) values (100, '100', 'Прием у "
             "врача')");
        Exec("insert into VISTYPES (VTY_NO, VTY_CODE, VTY_NAME) values (104, '104', 'Вызов на "
             "прием')");
        Exec("insert into PAYMETHODS (PMT_NO, PMT_CODE, PMT_NAME) values (1, 'Н', 'Наличные')");
        MainState().UserNo = 1;
        MainState().UserPerNo = 20;
        FUdi = std::make_unique<TUdiDM>(Db(), nullptr);
        SetUdiDM(FUdi.get());
        Vis = new TVissDM(Db());
    }

    void TearDown() override
    {
        // The global pointer is cleared before FUdi destroys the object, so UdiDM() never points
        // to a dead module. Vis must not be used after this call.
        FreeVissDM();
        SetUdiDM(nullptr);
        FUdi.reset();
        SetUserFunctionChecker(nullptr);
        MainState() = TMainState();
        ProfileCode.clear();
        TSqlDbTest::TearDown();
    }

    void GrantRights(std::set<int> rights)
    {
        // The set is copied into the checker, which outlives this call. Each call replaces the
        // earlier rights: granting 105012 after 105010 leaves only 105012.
        SetUserFunctionChecker([rights](int f) { return rights.count(f) > 0; });
    }

    double AddVisit(int vty, double pat, const QDateTime& start, const QDateTime& finish,
                    double doc = 20, double cab = 30)
    {
        // An empty table gives 999 + 1 = 1000, the next visit 1001. The row is written by plain
        // SQL, past the module's rights and logging.
        const double key = Number("select coalesce(max(VIS_NO), 999) + 1 from VISITS");
        Exec("insert into VISITS (VIS_NO, VIS_VTY_NO, VIS_PAT_NO, VIS_DOC_NO, VIS_CAB_NO, "
             "VIS_DATE_PS, VIS_DATE_PF) values (:No, :Vty, :Pat, :Doc, :Cab, :S, :F)",
             {{"No", key},
              {"Vty", vty},
              {"Pat", pat},
              {"Doc", doc},
              {"Cab", cab},
              {"S", start},
              {"F", finish}});
        return key;
    }

    QDateTime TimeOf(const char* sql)
    {
        TQuery q(Db());
        q.SetSql(QString::fromUtf8(sql));
        q.Open();
        // No row gives an invalid time, which differs from any real time a test expects.
        return q.Eof() ? QDateTime() : q.Fields(0).AsDateTime();
    }

    static int LogRows(const char* action)
    {
        return Count("select count(*) from LOG where LOG_ACTION = :A",
                     {{"A", QString::fromLatin1(action)}});
    }

    TVissDM* Vis = nullptr;
    TScriptedModalRunner Runner;
    TScriptedDialogs Dialogs_;

private:
    std::unique_ptr<TUdiDM> FUdi;
};

// An editor with no widgets: the test's script writes the record and answers.
class TFakeVisEditor : public TEditorForm
{
public:
    TFakeVisEditor() { setObjectName(QStringLiteral("TFakeVisEditor")); }
};

inline void PressCancelOf(QDialog* d)
{
    // The fake editor has no buttons to click, so the handler is called directly.
    static_cast<TEditorForm*>(d)->CancelBtnClick();
}

// A script that writes fields of the visits module's record, marks it changed and presses OK.
inline TScriptedModalRunner::TScript FillAndOk(QVariantMap fields)
{
    // The fields are captured by value because the script runs later, when the dialog is shown.
    return [fields](QDialog* d) {
        auto* e = static_cast<TEditorForm*>(d);
        for (auto it = fields.begin(); it != fields.end(); ++it)
            VissDM()->UdiQuery().FieldByName(it.key()).SetValue(it.value());
        // An empty map leaves the record marked unchanged, which is how a test plays an OK without
        // edits.
        e->SetChanged(!fields.isEmpty());
        e->OKBtnClick();
        return 0;
    };
}
