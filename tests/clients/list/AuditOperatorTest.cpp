// Every audit row names its operator by his person key: the rows the program's writers leave (the
// client card's store, a contact deleted on the card, the client data module's payment row and
// the administrator's clearing) are found by the audit viewer's operator filter, and the account
// key finds none of them.
#include "PatCardFixture.h"
#include "TestDb.h"

#include "clients/card/PatCard.h"
#include "clients/card/PatCardContacts.h"
#include "clients/dicts/Dictionaries.h"
#include "clients/list/PatientsData.h"
#include "core/db/Query.h"
#include "core/lib/BaseLib.h"
#include "core/shell/Auds.h"
#include "core/shell/MainState.h"
#include "core/shell/ServiceFunctions.h"
#include "core/shell/UserRights.h"
#include "core/ui/Dialogs.h"
#include "core/ui/ModalRunner.h"
#include "schema/CreateDatabase.h"

namespace {

// A registrar whose account key differs from his person key (500), and the administrator, whose
// person is 600.
constexpr double RegistrarPerson = 500;
constexpr double AdminPerson = 600;

class AuditOperatorTest : public TMainDbTest
{
protected:
    void SetUp() override
    {
        TMainDbTest::SetUp();
        TCreateDatabaseOptions options;
        options.AdminPassword = QStringLiteral("пароль");
        Admin = double(CreateDatabase(*Db(), options).AdminUserNo);
        RegistrarAccount = Admin + 1;
        RegisterClientsWindows();
        const auto person = [](double no, const char* name) {
            ExecSqlText(
                QStringLiteral("insert into PERSONS (PER_NO, PER_FULL_NAME, PER_LAS_NAME, "
                               "PER_CLIENT) values (:No, :Name, :Name, 'Пациент')"),
                {{QStringLiteral("No"), no}, {QStringLiteral("Name"), QString::fromUtf8(name)}});
        };
        person(11, "Иванов");
        person(20, "Врач");
        person(RegistrarPerson, "Регистратор");
        person(AdminPerson, "Администратор");
        ExecSqlText(QStringLiteral("update USERS set USE_PER_NO = :P where USE_NO = :U"),
                    {{QStringLiteral("P"), AdminPerson}, {QStringLiteral("U"), Admin}});
        ExecSqlText(
            QStringLiteral("insert into VISITS (VIS_NO, VIS_PAT_NO, VIS_DOC_NO, VIS_ORD_NO, "
                           "VIS_VTY_NO, VIS_DATE_PS) values (200, 11, 20, 0, 104, :D)"),
            {{QStringLiteral("D"), QDateTime(QDate(2026, 3, 1), QTime(10, 0))}});
        ExecSqlText(QStringLiteral("insert into PATSALDO (PSA_NO, PSA_PER_NO, PSA_DOC_NO, "
                                   "PSA_ORD_NO, PSA_ORG_NO, PSA_SUM_DEB) values (300, 11, 20, 0, "
                                   "0, 100)"));
        // Every audit switch is held.
        SetUserFunctionChecker([](int f) { return f >= 105005 && f <= 105052; });
        MainState().LoggedIn = true;
    }
    void TearDown() override
    {
        SetUserFunctionChecker(nullptr);
        IsAdmin = false;
        MainState() = TMainState();
        TMainDbTest::TearDown();
    }

    void LogInAs(double account, double person, bool admin)
    {
        MainState().UserNo = account;
        MainState().UserPerNo = person;
        IsAdmin = admin;
    }

    // The audit viewer's list filtered by operator, as LOG_TABLE / LOG_ACTION texts.
    QStringList ViewerRowsOf(double operatorNo)
    {
        TAudsFilter f;
        f.ByOperator = true;
        f.OperatorNo = QString::number(qint64(operatorNo));
        const TAudsStatement s = BuildAudsQuery(f);
        TQuery q(Db());
        q.SetSql(s.Sql);
        for (auto it = s.Params.cbegin(); it != s.Params.cend(); ++it)
            q.SetParam(it.key(), it.value());
        QStringList rows;
        for (q.Open(); !q.Eof(); q.Next())
            rows << q.FieldByName(QStringLiteral("LOG_TABLE")).AsString() + u'/' +
                        q.FieldByName(QStringLiteral("LOG_ACTION")).AsString();
        rows.sort();
        return rows;
    }

    double Admin = 0;
    double RegistrarAccount = 0;
    TScriptedModalRunner Runner;
    TScriptedDialogs Dialogs_;
};

TEST_P(AuditOperatorTest, ViewerFindsEveryWritersRowsByTheOperatorsPerson)
{
    // The administrator clears the rows of the hidden payment method.
    LogInAs(Admin, AdminPerson, true);
    ClearBasePartial(*Db());

    // The registrar edits the client's card, deletes one of his contacts on it and records a
    // change of a payment.
    LogInAs(RegistrarAccount, RegistrarPerson, false);
    TPatsDM module;
    Runner.Queue([this](QDialog* d) {
        auto* card = qobject_cast<TPatientForm*>(d);
        EXPECT_NE(card, nullptr);
        if (!card)
            return 2;
        card->ShowPage(QStringLiteral("PerVisTS"));
        EXPECT_NE(card->Contacts, nullptr);
        if (card->Contacts) {
            Dialogs_.QueueAnswer(QMessageBox::Yes);
            EXPECT_TRUE(card->Contacts->VisDeleteItemClick());
        }
        CardType(card, {{QStringLiteral("PerSecNameDBE"), QStringLiteral("Ильич")}});
        card->OKBtnClick();
        return 0;
    });
    EXPECT_TRUE(OpenClientCard(11));
    TPatsDM* dm = &module;
    dm->UdiPsaQuery().SetSql(QStringLiteral("select * from PATSALDO where PSA_NO = :UdiNo"));
    dm->UdiPsaQuery().SetParam(QStringLiteral("UdiNo"), 300);
    dm->UdiPsaQuery().Open();
    dm->LogPaymentChange(QStringLiteral("U"));

    EXPECT_EQ(ViewerRowsOf(RegistrarPerson), (QStringList{QStringLiteral("КАРТА КЛИЕНТА/U"),
                                                          QStringLiteral("ПЛАТЕЖНАЯ ОПЕРАЦИЯ/U"),
                                                          QStringLiteral("ПРИЕМ / КОНТАКТ/D")}));
    EXPECT_EQ(ViewerRowsOf(AdminPerson), QStringList{QStringLiteral("PREFERENCES/D")});
    // The account keys name nobody.
    EXPECT_TRUE(ViewerRowsOf(RegistrarAccount).isEmpty());
    EXPECT_TRUE(ViewerRowsOf(Admin).isEmpty());
    EXPECT_FALSE(Db()->InTransaction());
}

KV_INSTANTIATE_ENGINES(AuditOperatorTest);

} // namespace
