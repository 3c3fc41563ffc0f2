#pragma once

// The working-time window on a database with three employees (20 "Петров Петр", 21 "Сидорова
// Анна", 22 "Орлов Олег"), a user "PETROV" of employee 20, the scripted dialogs and dialogs
// runner, the fake reader in place of libfprint and a fingerprints folder of its own.

#include "TestSql.h"
#include "core/shell/LoginData.h"
#include "core/shell/MainState.h"
#include "core/shell/PasswordHash.h"
#include "core/shell/UserRights.h"
#include "core/ui/Dialogs.h"
#include "core/ui/ModalRunner.h"
#include "finance/biometrics/BiosForm.h"
#include "finance/biometrics/FakeFingerprintReader.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QTemporaryDir>

#include <memory>
#include <set>

class TBiosTest : public TSqlDbTest
{
protected:
    void SetUp() override
    {
        TSqlDbTest::SetUp();
        ASSERT_NO_FATAL_FAILURE(
            CreateTables({"INOUT", "PERSONS", "RECEPTIONS", "PICTURES", "USERS", "LOGINFAILS",
                          "POSPER", "POSITIONS", "DIVISIONS", "TABLESS"}));
        Exec("insert into TABLESS (TAB_NO, TAB_KEY1, TAB_NAME, TAB_SEQ_ORA) values "
             "(124, 'IOU_NO', 'INOUT', 'IOU_NO_SEQ'), (164, 'PIC_NO', 'PICTURES', 'PIC_NO_SEQ')");
        Exec("insert into PERSONS (PER_NO, PER_FULL_NAME, PER_LAS_NAME, PER_FIR_NAME, "
             "PER_SEC_NAME, PER_STAFF, PER_STAFF_CODE) values "
             "(20, 'Петров Петр Петрович', 'Петров', 'Петр', 'Петрович', 'Персонал', 'T20'), "
             "(21, 'Сидорова Анна', 'Сидорова', 'Анна', NULL, 'Персонал', 'T21'), "
             "(22, 'Орлов Олег', 'Орлов', 'Олег', NULL, 'Персонал', '5'), "
             "(30, 'Клиентов Карл', 'Клиентов', 'Карл', NULL, 'Пациент', NULL)");
        Exec("insert into USERS (USE_NO, USE_NAME, USE_PASSWORD, USE_PER_NO) values "
             "(1, 'PETROV', :Hash, 20)",
             {{"Hash", HashPassword(QStringLiteral("секрет"))}});
        TLoginDM::SetFailureDelayUnit(100);
        TLoginDM::SetPause([this](int ms) { Pauses.push_back(ms); });
        SetFingerprintReaderFactory([this] {
            auto reader = std::make_unique<TFakeFingerprintReader>();
            Fake = reader.get();
            return reader;
        });
        IsAdmin = true;
        InfoShown.clear();
        Form = std::make_unique<TBiosForm>(nullptr, Db());
        Form->Data().SetFolder(Folder.path() + QStringLiteral("/prints"));
        Form->InitBtnClick();
        ASSERT_NE(Fake, nullptr);
    }

    void TearDown() override
    {
        Form.reset();
        SetFingerprintReaderFactory(nullptr);
        TLoginDM::SetPause(nullptr);
        TLoginDM::SetFailureDelayUnit(0);
        SetUserFunctionChecker(nullptr);
        IsAdmin = false;
        MainState() = TMainState();
        TSqlDbTest::TearDown();
    }

    // A sample of the employee stored through the data module (template bytes `print`).
    qint64 Enrolled(double perNo, const QByteArray& print)
    {
        return Form->Data().StoreSample(perNo, {print, FakeFingerImage(int(print.size()))});
    }

    // A working-hours entry of the employee today, from `start` to `finish` (times of the day).
    double Entry(double perNo, const QTime& start, const QTime& finish)
    {
        const double key = Number("select coalesce(max(RCP_NO), 99) + 1 from RECEPTIONS");
        const QDate today = ServerNow().date();
        Exec("insert into RECEPTIONS (RCP_NO, RCP_DOC_NO, RCP_STA, RCP_FIN, RCP_STATUS) "
             "values (:No, :Doc, :Sta, :Fin, 'ДЕЖ')",
             {{"No", key},
              {"Doc", perNo},
              {"Sta", QDateTime(today, start)},
              {"Fin", QDateTime(today, finish)}});
        return key;
    }

    // Presses a scanner button with the finger that `print` stands for.
    void Touch(QPushButton* button, const QList<QByteArray>& prints, bool registers = true)
    {
        Fake->Touches.push_back(prints);
        if (registers)
            ExpectInfo();
        button->click();
    }

    // The next "Результат идентификации" is noted as its event and the employee's last name.
    void ExpectInfo()
    {
        Runner.Queue([](QDialog* d) {
            InfoShown.append(d->findChild<QLabel*>(QStringLiteral("TypeL"))->text() + u' ' +
                             d->findChild<QLabel*>(QStringLiteral("LastNameL"))->text());
            return int(QDialog::Accepted);
        });
    }

    QStringList JournalColumn(int column)
    {
        QStringList out;
        for (int r = 0; r < Form->JournalG->rowCount(); ++r)
            out << Form->JournalG->item(r, column)->text();
        return out;
    }

    QTemporaryDir Folder;
    TScriptedDialogs Dialogs;
    TScriptedModalRunner Runner;
    TFakeFingerprintReader* Fake = nullptr;
    std::unique_ptr<TBiosForm> Form;
    std::vector<int> Pauses;
    static inline QStringList InfoShown;
};
