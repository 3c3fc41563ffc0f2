/*
 * Prepares the dictionary tables and windows for tests and supplies helpers that act inside an
 * open editor. A test queues the script made by EditAndOk on the runner, and the script fills the
 * fields and presses OK when the editor opens.
 */
#pragma once

// A database with the dictionary tables of the schema and the scripted dialogs and editors.

#include "TestButtons.h"
#include "TestSql.h"
#include "clients/dicts/Dictionaries.h"
#include "core/db/Query.h"
#include "core/lib/BaseLib.h"
#include "core/lib/Messages.h"
#include "core/ui/Dialogs.h"
#include "core/ui/ModalRunner.h"

#include <QComboBox>
#include <QDialog>
#include <QLineEdit>
#include <QPushButton>

#include <map>

class TDictTest : public TSqlDbTest
{
protected:
    void SetUp() override
    {
        TSqlDbTest::SetUp();
        // CreateTables can fail fatally inside its own call; the wrapper passes that on and stops
        // SetUp before the insert.
        ASSERT_NO_FATAL_FAILURE(
            CreateTables({"COUNTRY",  "TERRITORY",    "DISTRICTS", "SETTLEMENTS", "STREETS",
                          "STATUS",   "STAFF_STATUS", "TARIFFS",   "PAYMETHODS",  "UNITS",
                          "HOLIDAYS", "SECTORS",      "SECDOC",    "PERSONS",     "ORGANIZATIONS",
                          "MESSAGES", "JOBPRICES",    "ORDERS",    "STUFF",       "PARAMETERS"}));
        // The navigation row is its own parent.
        Exec("insert into STATUS (STS_NO, STS_CODE, STS_TEXT, STS_STS_NO) values "
             "(-1, '0', '[..]', -1)");
        RegisterClientsWindows();
    }

    TScriptedModalRunner Runner;
    TScriptedDialogs Dialogs_;
};

// Sets widgets of an editor by field name ("<FIELD>E") as the user would, then presses OK.
inline void SetFields(QDialog* d, const std::map<QString, QString>& fields)
{
    for (const auto& [field, text] : fields) {
        if (auto* combo = d->findChild<QComboBox*>(field + QStringLiteral("E"))) {
            // On a combo that is not editable, a text missing from its list leaves the choice
            // unchanged. The activated signal is sent by hand because Qt emits it for user choices
            // alone.
            combo->setCurrentText(text);
            Q_EMIT combo->activated(combo->currentIndex());
            continue;
        }
        auto* edit = d->findChild<QLineEdit*>(field + QStringLiteral("E"));
        if (!edit) {
            ADD_FAILURE() << "no field " << field.toStdString();
            continue;
        }
        edit->setText(text);
        Q_EMIT edit->textEdited(text);
    }
}

inline TScriptedModalRunner::TScript EditAndOk(std::map<QString, QString> fields)
{
    // The fields are captured by copy, since the script runs after this function has returned.
    return [fields](QDialog* d) {
        SetFields(d, fields);
        PressOk(d);
        return 0;
    };
}

inline QString FieldText(QDialog* d, const QString& field)
{
    auto* edit = d->findChild<QLineEdit*>(field + QStringLiteral("E"));
    // The marker tells a missing line edit from an empty one.
    return edit ? edit->text() : QStringLiteral("<none>");
}
