/*
 * Extends the price-list fixture so that tests can build small webs of diagnoses, standards,
 * objects and groups. SetUp adds the further tables on top of those of TJobsTest, then routes
 * right checks to the Rights set; TearDown undoes that routing before the base cleans up. The
 * helpers insert rows with plain SQL, and those that create a keyed row return its number for use
 * in later calls. The numbers come from the inherited NewId counter, so rows made by different
 * helpers in one test don't share a key.
 */
#pragma once

// A database with the price list plus diagnoses, their groups and standards, the objects tree and
// the course tables that refer to them.

#include "JobsFixture.h"
#include "core/shell/UserRights.h"
#include "core/ui/ModalRunner.h"

#include <QSet>

class TDiasTest : public TJobsTest
{
protected:
    void SetUp() override
    {
        TJobsTest::SetUp();
        // A fatal assertion in the base SetUp only returns from that function, so without this
        // check the inserts below would run against tables that may not exist.
        if (HasFatalFailure())
            return;
        ASSERT_NO_FATAL_FAILURE(
            CreateTables({"DIAGNOSES", "DIALISTS", "DIALIS", "OBJECTS", "ORDDIA",
                          "DIVINDEX", "CABINETS", "PARAMETERS", "ORDPAS", "ORDERS"}));
        // JOBDIA is registered here although the base fixture creates its table; the other four
        // rows describe tables created just above.
        Exec("insert into TABLESS (TAB_NO, TAB_KEY1, TAB_NAME, TAB_SEQ_ORA) values "
             "(107, 'DIA_NO', 'DIAGNOSES', 'DIA_NO_SEQ'), (109, 'DLI_NO', 'DIALISTS', "
             "'DLI_NO_SEQ'), (125, 'JDI_NO', 'JOBDIA', 'JDI_NO_SEQ'), "
             "(136, 'OBJ_NO', 'OBJECTS', 'OBJ_NO_SEQ'), (138, 'ODI_NO', 'ORDDIA', 'ODI_NO_SEQ')");
        // The lambda reads Rights at each call, so a test may insert or remove rights at any time
        // after SetUp. The set starts empty, which means a right is refused until the test adds
        // it.
        SetUserFunctionChecker([this](int right) { return Rights.contains(right); });
    }
    void TearDown() override
    {
        // The checker holds a pointer to this fixture, so it has to go before the object is
        // destroyed. GoogleTest calls TearDown even when SetUp failed.
        SetUserFunctionChecker(nullptr);
        TJobsTest::TearDown();
    }

    // Without objNo the row stores 0 in DIA_OBJ_NO, not NULL.
    qint64 AddDia(const QString& code, const QString& text, qint64 objNo = 0)
    {
        const qint64 no = NewId++;
        ExecSqlText(QStringLiteral("insert into DIAGNOSES (DIA_NO, DIA_CODE, DIA_TEXT, DIA_OBJ_NO) "
                                   "values (:No, :Code, :Text, :Obj)"),
                    {{QStringLiteral("No"), no},
                     {QStringLiteral("Code"), code},
                     {QStringLiteral("Text"), text},
                     {QStringLiteral("Obj"), objNo}});
        return no;
    }
    qint64 AddDli(const QString& code, const QString& name)
    {
        const qint64 no = NewId++;
        ExecSqlText(QStringLiteral("insert into DIALISTS (DLI_NO, DLI_CODE, DLI_NAME) values "
                                   "(:No, :Code, :Name)"),
                    {{QStringLiteral("No"), no},
                     {QStringLiteral("Code"), code},
                     {QStringLiteral("Name"), name}});
        return no;
    }
    // The DIALISTS key comes first and the DIAGNOSES key second; both are qint64, so swapped
    // arguments compile and store a wrong link.
    void Join(qint64 dli, qint64 dia)
    {
        ExecSqlText(QStringLiteral("insert into DIALIS (DIL_DLI_NO, DIL_DIA_NO) values (:L, :D)"),
                    {{QStringLiteral("L"), dli}, {QStringLiteral("D"), dia}});
    }
    // Here the diagnosis comes before the job, and a quantity of 1 is stored when none is given.
    qint64 AddJdi(qint64 dia, qint64 job, double qnt = 1)
    {
        const qint64 no = NewId++;
        ExecSqlText(QStringLiteral("insert into JOBDIA (JDI_NO, JDI_DIA_NO, JDI_JOB_NO, "
                                   "JDI_JOB_QNT) values (:No, :D, :J, :Q)"),
                    {{QStringLiteral("No"), no},
                     {QStringLiteral("D"), dia},
                     {QStringLiteral("J"), job},
                     {QStringLiteral("Q"), qnt}});
        return no;
    }
    // An empty file name, null or "", is stored as NULL, so such a row differs from one with a
    // real file name.
    qint64 AddObj(qint64 parent, const QString& code, const QString& name,
                  const QString& file = QString())
    {
        const qint64 no = NewId++;
        ExecSqlText(QStringLiteral("insert into OBJECTS (OBJ_NO, OBJ_OBJ_NO, OBJ_CODE, OBJ_NAME, "
                                   "OBJ_FILENAME) values (:No, :P, :Code, :Name, :File)"),
                    {{QStringLiteral("No"), no},
                     {QStringLiteral("P"), parent},
                     {QStringLiteral("Code"), code},
                     {QStringLiteral("Name"), name},
                     {QStringLiteral("File"), file.isEmpty() ? QVariant() : QVariant(file)}});
        return no;
    }
    // Keeps the parent's JLI_CHILDS in step with the rows below it. In a fresh test AddGroup(-1,
    // ...) gives 1000 with 0 children; AddGroup(1000, ...) then gives 1001 and raises the count of
    // 1000 to 1.
    qint64 AddGroup(qint64 parent, const QString& code, const QString& name)
    {
        const qint64 no = NewId++;
        ExecSqlText(QStringLiteral("insert into JOBLISTS (JLI_NO, JLI_CODE, JLI_NAME, JLI_JLI_NO, "
                                   "JLI_CHILDS) values (:No, :Code, :Name, :P, 0)"),
                    {{QStringLiteral("No"), no},
                     {QStringLiteral("Code"), code},
                     {QStringLiteral("Name"), name},
                     {QStringLiteral("P"), parent}});
        // Parents of 0 or below are left alone, so the count of the seeded root row -1 doesn't
        // change.
        if (parent > 0)
            ExecSqlText(QStringLiteral("update JOBLISTS set JLI_CHILDS = JLI_CHILDS + 1 where "
                                       "JLI_NO = :P"),
                        {{QStringLiteral("P"), parent}});
        return no;
    }
    void Member(qint64 group, qint64 job)
    {
        ExecSqlText(QStringLiteral("insert into JOBLIS (JIL_JLI_NO, JIL_JOB_NO) values (:G, :J)"),
                    {{QStringLiteral("G"), group}, {QStringLiteral("J"), job}});
    }

    QSet<int> Rights;
    TScriptedModalRunner Runner;
};
