#pragma once

// Working the client card from a test: typing into its edits by their names, as a user would, and
// pressing its OK; and the database the card works on (TPatCardTest).

#include "PatientsFixture.h"

#include "clients/card/PatCard.h"
#include "clients/list/PatientsData.h"
#include "core/ui/ModalRunner.h"

#include <QApplication>
#include <QDialog>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>

#include <map>

// Types the text at the end of the edit, key by key (Cyrillic included).
inline void CardKeys(QLineEdit* edit, const QString& text)
{
    edit->end(false);
    for (const QChar c : text) {
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
        QApplication::sendEvent(edit, &press);
        QKeyEvent release(QEvent::KeyRelease, 0, Qt::NoModifier, QString(c));
        QApplication::sendEvent(edit, &release);
    }
}

// Types into the card's edits by object name ("PerFirstNameDBE" ...).
inline void CardType(QDialog* card, const std::map<QString, QString>& edits)
{
    for (const auto& [name, text] : edits) {
        auto* edit = card->findChild<QLineEdit*>(name);
        if (!edit) {
            ADD_FAILURE() << "no edit " << name.toStdString();
            continue;
        }
        CardKeys(edit, text);
    }
}

inline QString CardText(QDialog* card, const QString& name)
{
    auto* edit = card->findChild<QLineEdit*>(name);
    return edit ? edit->text() : QStringLiteral("<none>");
}

inline TScriptedModalRunner::TScript CardTypeAndOk(std::map<QString, QString> edits)
{
    return [edits](QDialog* card) {
        CardType(card, edits);
        card->findChild<QPushButton*>(QStringLiteral("OKBtn"))->click();
        return 0;
    };
}

// The client card's tables, a system person 10 and the client 11 "Иванов Иван Ильич".
class TPatCardTest : public TPatientsTest
{
protected:
    void SetUp() override
    {
        TPatientsTest::SetUp();
        if (HasFailure())
            return;
        const TSchemaDef& schema = Schema463();
        for (const char* name :
             {"CONTRACTS", "ENCLOSURES", "JOBENC", "CABINETS", "VISTYPES", "FIR_NAME", "SEC_NAME",
              "ACTLIS", "CURRENCY", "PREFERENCES", "DIAGNOSES", "OBJECTS", "JOBS", "POSPER",
              "POSITIONS", "DIVISIONS"}) {
            const TTableDef* table = schema.Table(QLatin1String(name));
            ASSERT_NE(table, nullptr) << name;
            Db()->Exec(CreateTableSql(*table, Db()->Engine()));
            for (const TSequenceDef& seq : schema.Sequences)
                if (seq.Table == table->Name)
                    Db()->CreateSequence(seq.Name, seq.Start);
        }
        AddPerson(10, "Система");
        AddPerson(11, "Иванов Иван Ильич",
                  {{QStringLiteral("PER_LAS_NAME"), QStringLiteral("Иванов")},
                   {QStringLiteral("PER_FIR_NAME"), QStringLiteral("Иван")},
                   {QStringLiteral("PER_SEC_NAME"), QStringLiteral("Ильич")},
                   {QStringLiteral("PER_BIRTH"), QDate(1980, 3, 9)}});
        DM = std::make_unique<TPatsDM>();
    }
    void TearDown() override
    {
        DM.reset();
        TPatientsTest::TearDown();
    }

    bool NewCard(double& key) { return RunClientCard(*DM, nullptr, 0, &key); }

    std::unique_ptr<TPatsDM> DM;
};
