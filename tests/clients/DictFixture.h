#pragma once

// A database with the dictionary tables of the schema and the scripted dialogs and editors.

#include "TestDb.h"
#include "clients/Dictionaries.h"
#include "core/db/Query.h"
#include "core/lib/BaseLib.h"
#include "core/lib/Messages.h"
#include "core/ui/Dialogs.h"
#include "core/ui/ModalRunner.h"
#include "schema/SchemaDef.h"
#include "schema/SchemaSql.h"

#include <QComboBox>
#include <QDialog>
#include <QLineEdit>
#include <QPushButton>

#include <map>

class TDictTest : public TMainDbTest
{
protected:
    void SetUp() override
    {
        TMainDbTest::SetUp();
        const TSchemaDef& schema = Schema463();
        for (const char* name :
             {"COUNTRY",  "TERRITORY",    "DISTRICTS", "SETTLEMENTS", "STREETS",
              "STATUS",   "STAFF_STATUS", "TARIFFS",   "PAYMETHODS",  "UNITS",
              "HOLIDAYS", "SECTORS",      "SECDOC",    "PERSONS",     "ORGANIZATIONS",
              "MESSAGES", "JOBPRICES",    "ORDERS",    "STUFF",       "PARAMETERS"}) {
            const TTableDef* table = schema.Table(QLatin1String(name));
            ASSERT_NE(table, nullptr) << name;
            Db()->Exec(CreateTableSql(*table, Db()->Engine()));
            for (const TSequenceDef& seq : schema.Sequences)
                if (seq.Table == table->Name)
                    Db()->CreateSequence(seq.Name, seq.Start);
        }
        Exec("insert into STATUS (STS_NO, STS_CODE, STS_TEXT, STS_STS_NO) values "
             "(-1, '0', '[..]', -1)");
        RegisterClientsWindows();
    }

    void Exec(const char* sql, const QVariantMap& params = {})
    {
        ExecSqlText(QString::fromUtf8(sql), params);
    }
    int Count(const char* sql, const QVariantMap& params = {})
    {
        return SelectInt(QString::fromUtf8(sql), params);
    }

    TScriptedModalRunner Runner;
    TScriptedDialogs Dialogs_;
};

// Sets widgets of an editor by field name ("<FIELD>E") as the user would, then presses OK.
inline void SetFields(QDialog* d, const std::map<QString, QString>& fields)
{
    for (const auto& [field, text] : fields) {
        if (auto* combo = d->findChild<QComboBox*>(field + QStringLiteral("E"))) {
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

inline void PressOk(QDialog* d)
{
    d->findChild<QPushButton*>(QStringLiteral("OKBtn"))->click();
}

inline TScriptedModalRunner::TScript EditAndOk(std::map<QString, QString> fields)
{
    return [fields](QDialog* d) {
        SetFields(d, fields);
        PressOk(d);
        return 0;
    };
}

inline QString FieldText(QDialog* d, const QString& field)
{
    auto* edit = d->findChild<QLineEdit*>(field + QStringLiteral("E"));
    return edit ? edit->text() : QStringLiteral("<none>");
}
