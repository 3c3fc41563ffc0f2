/*
 * Gives the contact tests a known starting state and helpers to add a contact and reach its
 * editor. SetUp extends the visit fixture with tables, rows, the editor's registration and a
 * stopped clock; TearDown takes back the settings that outlive a single test before the base
 * fixture closes down.
 */
#pragma once

// The visit windows' database with what contacts need: the contact types (119 and a few of its
// sub-types, plus 106 and 118), the states of the editor and of the stored procedure, the groups'
// tables and an organisation; the contact editor registered.

#include "../VisFixture.h"
#include "scheduling/contacts/ContactForm.h"
#include "scheduling/contacts/Contacts.h"

#include "core/shell/MainTimers.h"
#include "scheduling/VisForm.h"

class TContactTest : public TVisTest
{
protected:
    void SetUp() override
    {
        TVisTest::SetUp();
        // A fatal failure inside a helper ends only that helper, so the macro is needed to leave
        // SetUp before inserting into tables that were not made.
        ASSERT_NO_FATAL_FAILURE(CreateTables(
            {"STATES", "ACTLISTS", "ACTLIS", "ALICNT", "ORGANIZATIONS", "SETTLEMENTS"}));
        // The second column is the parent type. An empty one is stored as null, which makes 119,
        // 118 and 106 top-level types.
        const char* types[][4] = {{"119", "", "119", "Контакт"},    {"121", "119", "121", "Звонок"},
                                  {"120", "119", "120", "Встреча"}, {"122", "119", "122", "Дело"},
                                  {"118", "", "18", "Поручение"},   {"106", "", "106", "Ресторан"}};
        for (const auto& t : types)
            Exec("insert into VISTYPES (VTY_NO, VTY_VTY_NO, VTY_CODE, VTY_NAME) values "
                 "(:No, :Parent, :Code, :Name)",
                 {{"No", QString::fromUtf8(t[0]).toInt()},
                  {"Parent", *t[1] ? QVariant(QString::fromUtf8(t[1]).toInt()) : QVariant()},
                  {"Code", QString::fromUtf8(t[2])},
                  {"Name", QString::fromUtf8(t[3])}});
        const char* states[][2] = {{"0", "Для сведения"}, {"2", "Выполнено"},
                                   {"3", "Не выполнено"}, {"5", "Отменено"},
                                   {"7", "На контроле"},  {"10", "Выполнено в срок"},
                                   {"20", "В работе"},    {"25", "Просрочено"}};
        for (const auto& s : states)
            Exec("insert into STATES (STA_NO, STA_NAME) values (:No, :Name)",
                 {{"No", QString::fromUtf8(s[0]).toInt()}, {"Name", QString::fromUtf8(s[1])}});
        Exec("insert into ORGANIZATIONS (ORG_NO, ORG_NAME) values (40, 'ООО Ромашка')");
        RegisterContactWindows();
        // "Now" is 9:00 on 10 March 2023 in each test, so defaults and reminders give repeatable
        // times.
        SetVisClock([] { return QDateTime(QDate(2023, 3, 10), QTime(9, 0)); });
    }
    void TearDown() override
    {
        SetVisClock(nullptr);
        SetReminderViewer({});
        RegisterVisitEditor(QStringLiteral("TContactForm"), {});
        TVisTest::TearDown();
    }

    // A contact row of the performer 20.
    double AddContact(int vty, const QDateTime& start, int state = 0, const QString& source = {},
                      double doc = 20)
    {
        // The finish is one hour after the start: a contact from 10:00 ends at 11:00.
        const double key = AddVisit(vty, 11, start, start.addSecs(3600), doc, 30);
        Exec("update VISITS set VIS_STA_NO = :St, VIS_SOURCE = :Src where VIS_NO = :No",
             {{"St", state},
              {"Src", source.isEmpty() ? QVariant() : QVariant(source)},
              {"No", key}});
        return key;
    }

    // The cast is unchecked, so the dialog must really be a contact editor.
    static TContactForm* Form(QDialog* d) { return static_cast<TContactForm*>(d); }
};
