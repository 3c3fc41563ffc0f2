// The organisation card's Cancel: inside a caller's transaction it commits nothing of the
// caller's and repairs only what a child's commit kept; a new organisation kept as the
// organisation of a payment its editor stored is stored whole, with a name and the balance of its
// stored payments.
#include "OrgsFixture.h"
#include "TestDb.h"
#include "TestUi.h"

#include "core/lib/BaseData.h"
#include "core/shell/ModuleNames.h"

#include <algorithm>

using QB = QMessageBox::StandardButton;

namespace {

class OrgCardCancelTest : public TOrgsTest
{
protected:
    void SetUp() override
    {
        TOrgsTest::SetUp();
        if (HasFailure())
            return;
        AddOrg(5, "Страховая", "INS");
        Exec("insert into PERSONS (PER_NO, PER_FULL_NAME, PER_OWN_ORG_NO) values (50, 'Иванов', "
             "5)");
        SetRights({AuditEvent::OrgPsaIns, AuditEvent::OrgIns});
    }
    // The payment editor's script: 20 roubles paid, OK.
    void QueuePayment()
    {
        Runner.Queue([](QDialog* e) {
            auto* osa = static_cast<TPsaForm*>(e);
            osa->TypeCB->setCurrentIndex(osa->TypeCB->findData(QStringLiteral("D")));
            Q_EMIT osa->TypeCB->activated(osa->TypeCB->currentIndex());
            osa->SumDebE->setText(QStringLiteral("20"));
            osa->PmtCB->setCurrentIndex(osa->PmtCB->findData(120.0));
            PressOk(e);
            return 0;
        });
    }
};

// Opened inside a caller's transaction, a new card that took a member and is cancelled with no
// child's commit leaves its work to the caller: nothing of the caller's open work is committed
// by it, and the caller's rollback takes back the member with the rest.
TEST_P(OrgCardCancelTest, InsideACallersTransactionTheCancelCommitsNothingOfTheCallers)
{
    TOrgsForm window;
    ASSERT_TRUE(Db()->StartTransaction()); // the caller's
    Exec("insert into DOCTEMPLETS (DOT_NO, DOT_NAME, DOT_ORG_NO) values (71, 'Вызывающий', 0)");
    Dialogs_.QueueAnswer(QB::Yes); // the reminder before a new organisation
    Runner.Queue([&](QDialog* d) {
        auto* card = static_cast<TOrgForm*>(d);
        card->NameE->setText(QStringLiteral("Новая"));
        EXPECT_TRUE(card->IncludeMember(50));
        Dialogs_.QueueAnswer(QB::Yes); // leave without storing
        PressCancel(d);
        return 0;
    });
    EXPECT_FALSE(window.InsertOrg());
    ASSERT_TRUE(Db()->InTransaction()) << "the caller's transaction stays the caller's";
    Db()->Rollback();
    EXPECT_EQ(Count("select count(*) from DOCTEMPLETS where DOT_NO = 71"), 0);
    EXPECT_EQ(Count("select PER_OWN_ORG_NO from PERSONS where PER_NO = 50"), 5);
}

// A new organisation whose payment its editor stored stays, on Cancel, as that payment's
// organisation: stored with a name (its number's, when the card had none) and the balance of its
// stored payments, as its OK would have stored it.
TEST_P(OrgCardCancelTest, ANewOrganisationKeptByItsStoredPaymentIsStoredWhole)
{
    for (const bool named : {true, false}) {
        SCOPED_TRACE(named ? "named" : "without a name");
        TOrgsForm window;
        Dialogs_.QueueAnswer(QB::Yes); // the reminder before a new organisation
        double drawn = 0;
        Runner.Queue([&](QDialog* d) {
            auto* card = static_cast<TOrgForm*>(d);
            drawn = card->OrgNo();
            card->NameE->setText(named ? QStringLiteral("Новая клиника") : QString());
            QueuePayment();
            EXPECT_TRUE(card->AddPayment()) << Dialogs_.ShownTexts().join(u'|').toStdString();
            Dialogs_.QueueAnswer(QB::Yes); // leave without storing
            PressCancel(d);
            return 0;
        });
        EXPECT_FALSE(window.InsertOrg());
        ASSERT_NE(drawn, 0);
        const QVariantMap key{{QStringLiteral("O"), drawn}};
        EXPECT_EQ(Count("select count(*) from PATSALDO where PSA_ORG_NO = :O", key), 1);
        EXPECT_EQ(SelectStr(QStringLiteral("select ORG_NAME from ORGANIZATIONS where ORG_NO = :O"),
                            key),
                  named ? QStringLiteral("Новая клиника")
                        : QStringLiteral("Организация № %1").arg(qint64(drawn)));
        const TOrgBalance b = OrgBalance(drawn);
        EXPECT_NE(b.Rub, 0);
        EXPECT_EQ(Count("select count(*) from ORGANIZATIONS where ORG_NO = :O and ORG_SALDO_RUB "
                        "is not null",
                        key),
                  1);
        EXPECT_NEAR(SelectFloat(QStringLiteral("select ORG_SALDO_RUB from ORGANIZATIONS where "
                                               "ORG_NO = :O"),
                                key),
                    b.Rub, 0.005);
        EXPECT_NEAR(SelectFloat(QStringLiteral("select ORG_SALDO_USD from ORGANIZATIONS where "
                                               "ORG_NO = :O"),
                                key),
                    b.Usd, 0.005);
        EXPECT_FALSE(Db()->InTransaction());
    }
}

// A new card's tab command that writes a row naming the organisation (a member taken) stores the
// organisation with it, as a record of its own that another workstation sees at once. Cancel gives
// the member back and removes the organisation, named by nothing then; where another user changed
// it meanwhile (the card holds no transaction between its commands, so on both engines), the
// organisation stays as that user left it and the Cancel says so once.
TEST_P(OrgCardCancelTest, ANewOrganisationStoredWithItsFirstMemberGoesWithTheCancelUnlessChanged)
{
    const std::unique_ptr<TDatabase> other = TestDb().OpenSecond(QStringLiteral("org_other"));
    for (const bool changed : {false, true}) {
        SCOPED_TRACE(changed ? "changed by another user" : "as the card wrote it");
        TOrgsForm window;
        Dialogs_.Clear();
        Dialogs_.QueueAnswer(QB::Yes); // the reminder before a new organisation
        double drawn = 0;
        Runner.Queue([&](QDialog* d) {
            auto* card = static_cast<TOrgForm*>(d);
            drawn = card->OrgNo();
            card->NameE->setText(QStringLiteral("Новая"));
            EXPECT_TRUE(card->IncludeMember(50));
            EXPECT_FALSE(Db()->InTransaction());
            TQuery seen(other.get());
            seen.SetSql(QStringLiteral("select ORG_NAME, ORG_TYPE from ORGANIZATIONS where ORG_NO "
                                       "= :O"));
            seen.SetParam(QStringLiteral("O"), drawn);
            seen.Open();
            EXPECT_FALSE(seen.Eof()) << "stored with the member's commit";
            if (!seen.Eof()) {
                EXPECT_EQ(seen.Fields(0).AsString(), QStringLiteral("Новая"));
                EXPECT_EQ(seen.Fields(1).AsString(), QStringLiteral("ORG"));
            }
            seen.Close();
            if (changed)
                ExecSqlTextOn(QStringLiteral("update ORGANIZATIONS set ORG_NOTES = 'чужое' where "
                                             "ORG_NO = :O"),
                              other.get(), {{QStringLiteral("O"), drawn}});
            Dialogs_.QueueAnswer(QB::Yes); // leave without storing
            PressCancel(d);
            return 0;
        });
        EXPECT_FALSE(window.InsertOrg());
        ASSERT_NE(drawn, 0);
        const QVariantMap key{{QStringLiteral("O"), drawn}};
        EXPECT_EQ(Count("select PER_OWN_ORG_NO from PERSONS where PER_NO = 50"), 5);
        EXPECT_EQ(Count("select count(*) from ORGANIZATIONS where ORG_NO = :O", key),
                  changed ? 1 : 0);
        const QStringList shown = Dialogs_.ShownTexts();
        EXPECT_EQ(
            std::count_if(shown.begin(), shown.end(),
                          [](const QString& t) { return t.startsWith(u"Отмена не удалила"); }),
            changed ? 1 : 0)
            << shown.join(u'|').toStdString();
        EXPECT_FALSE(Db()->InTransaction());
        Exec("delete from ORGANIZATIONS where ORG_NO = :O", key);
        Exec("update PERSONS set PER_OWN_ORG_NO = 5 where PER_NO = 50");
    }
}

// An OK refused because another user renamed the organisation that a tab's commit stored shows
// the card again with the name typed; its Cancel then still gives back the member the first showing
// took, and keeps the organisation as the other user left it, saying so once.
TEST_P(OrgCardCancelTest, TheCancelOfACardShownAgainPutsBackWhatItsFirstShowingTook)
{
    const std::unique_ptr<TDatabase> other = TestDb().OpenSecond(QStringLiteral("org_other"));
    TOrgsForm window;
    Dialogs_.QueueAnswer(QB::Yes); // the reminder before a new organisation
    double drawn = 0;
    Runner.Queue([&](QDialog* d) {
        auto* card = static_cast<TOrgForm*>(d);
        drawn = card->OrgNo();
        card->NameE->setText(QStringLiteral("Новая"));
        EXPECT_TRUE(card->IncludeMember(50));
        // Both rename it: the other user first.
        ExecSqlTextOn(QStringLiteral("update ORGANIZATIONS set ORG_NAME = 'Чужое имя' where ORG_NO "
                                     "= :O"),
                      other.get(), {{QStringLiteral("O"), drawn}});
        card->NameE->setText(QStringLiteral("Новое имя"));
        Runner.Queue([&](QDialog* again) {
            EXPECT_EQ(static_cast<TOrgForm*>(again)->NameE->text(), QStringLiteral("Новое имя"));
            Dialogs_.QueueAnswer(QB::Yes); // leave without storing
            PressCancel(again);
            return 0;
        });
        PressOk(d);
        return 1;
    });
    EXPECT_FALSE(window.InsertOrg());
    EXPECT_TRUE(Runner.AllUsed()) << "shown again after the refused OK";
    ASSERT_NE(drawn, 0);
    EXPECT_EQ(Count("select PER_OWN_ORG_NO from PERSONS where PER_NO = 50"), 5);
    EXPECT_EQ(SelectStr(QStringLiteral("select ORG_NAME from ORGANIZATIONS where ORG_NO = :O"),
                        {{QStringLiteral("O"), drawn}}),
              QStringLiteral("Чужое имя"));
    const QStringList shown = Dialogs_.ShownTexts();
    EXPECT_EQ(std::count_if(shown.begin(), shown.end(),
                            [](const QString& t) { return t.startsWith(u"Отмена не удалила"); }),
              1)
        << shown.join(u'|').toStdString();
    EXPECT_FALSE(Db()->InTransaction());
}

KV_INSTANTIATE_ENGINES(OrgCardCancelTest);

} // namespace
