// The organisation card, the payment operation editor and the currencies.
#include "OrgsFixture.h"
#include "OrphanRows.h"
#include "TestUi.h"

#include "clients/orgs/Currencies.h"
#include "core/shell/ModuleNames.h"
#include "core/lib/BaseData.h"
#include "core/lib/LibPickers.h"
#include "core/lib/Pickers.h"
#include "core/rtf/RtfCodec.h"
#include "core/ui/DictForm.h"
#include "core/ui/PickDate.h"

#include <QApplication>
#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QTabWidget>
#include <QTableView>
#include <QTest>
#include <QTextDocument>
#include <QTextEdit>

#include <tuple>

using QB = QMessageBox::StandardButton;

// Drives the organisation window, the card, the payment editor and the currency list as a user
// would, then checks widgets and database rows. The calls under test open modal dialogs and block,
// so the script for a dialog is queued in Runner, and the answer to a message box in Dialogs_,
// before the call is made. Scripts are taken in queue order, and one script may queue the next for
// an editor opened from inside it. The fixture gives its tests organisation 5 with person 50 as
// its member, and OpenCard rebuilds the window on each call, so a second call shows what was
// really stored.
class OrgCardTest : public TOrgsTest
{
protected:
    void SetUp() override
    {
        // A failed ASSERT in the base SetUp returns from that function alone, so the failure has
        // to be tested here. Without the check the inserts below would run against a fixture that
        // was never completed.
        TOrgsTest::SetUp();
        if (HasFailure())
            return;
        // The type INS is what later makes the card open with TypeInsRB checked. New cards in
        // these tests get ORG instead, so the two kinds stay distinguishable.
        AddOrg(5, "Страховая", "INS");
        Exec("insert into PERSONS (PER_NO, PER_FULL_NAME, PER_OWN_ORG_NO) values (50, 'Иванов', "
             "5)");
    }
    // Opens the card of organisation 5 from the window and runs the script in it.
    bool OpenCard(TScriptedModalRunner::TScript script)
    {
        // The window is local to the call: its lists are read afresh, and UpdateOrg works on the
        // row that Locate has made current. The check is an EXPECT because an ASSERT contains a
        // bare return and does not compile in a function returning bool. The script is queued
        // last, so anything the test queued before calling OpenCard runs first.
        TOrgsForm window;
        window.RefreshGroups();
        window.RefreshOrgs();
        EXPECT_TRUE(window.Orgs->Query().Locate(QStringLiteral("ORG_NO"), 5));
        Runner.Queue(std::move(script));
        return window.UpdateOrg();
    }
};

TEST_P(OrgCardTest, NewCardFromTheWindowStartsWithTheSearchTextAndStoresWithoutEdits)
{
    // The set names the audit event whose LOG row is counted at the end of the test.
    SetRights({AuditEvent::OrgIns});
    TOrgsForm window;
    window.SearchE->setText(QStringLiteral("Новая клиника"));
    // Answers the question InsertOrg asks before the card appears. It has to be queued in advance
    // because InsertOrg does not return until the card is closed.
    Dialogs_.QueueAnswer(QB::Yes);
    Runner.Queue([](QDialog* d) {
        auto* card = static_cast<TOrgForm*>(d);
        EXPECT_EQ(card->NameE->text(), QStringLiteral("Новая клиника"));
        EXPECT_TRUE(card->TypeOrgRB->isChecked());
        // A new card counts as changed although nothing was typed, which is why OK alone stores
        // it. An existing card behaves the other way: unchanged, it closes without a write.
        EXPECT_TRUE(card->Changed());
        PressOk(d);
        return 0;
    });
    EXPECT_TRUE(window.InsertOrg());
    // ORG comes from the radio button preset on a new card, and the change date is filled by the
    // store itself, as the script enters neither.
    EXPECT_EQ(Count("select count(*) from ORGANIZATIONS where ORG_NAME = 'Новая клиника' and "
                    "ORG_TYPE = 'ORG' and ORG_DATE_CHANGE is not null"),
              1);
    EXPECT_EQ(Count("select count(*) from LOG where LOG_ACTION = 'I' and LOG_TABLE = "
                    "'ОРГАНИЗАЦИЯ'"),
              1);
    EXPECT_EQ(LastOrgName(), QStringLiteral("Новая клиника"));
}

TEST_P(OrgCardTest, UnchangedCardClosesWithoutStoringAndChangedOneIsAudited)
{
    SetRights({AuditEvent::OrgUpd});
    // OK on an untouched card closes it, but UpdateOrg reports false. The two counts that follow
    // prove that neither an audit row nor a change date was written on the way.
    EXPECT_FALSE(OpenCard([](QDialog* d) {
        EXPECT_FALSE(static_cast<TOrgForm*>(d)->Changed());
        PressOk(d);
        return 0;
    }));
    EXPECT_EQ(Count("select count(*) from LOG"), 0);
    EXPECT_EQ(Count("select count(*) from ORGANIZATIONS where ORG_DATE_CHANGE is not null"), 0);

    EXPECT_TRUE(OpenCard([](QDialog* d) {
        auto* card = static_cast<TOrgForm*>(d);
        EXPECT_EQ(card->windowTitle(), QStringLiteral("Организация: Страховая"));
        EXPECT_TRUE(card->TypeInsRB->isChecked());
        card->NameE->setText(QStringLiteral("Страховая Плюс"));
        // QLineEdit sends textEdited for typing but not for setText, so the signal is emitted by
        // hand to make the new text count as a user's edit.
        Q_EMIT card->NameE->textEdited(card->NameE->text());
        PressOk(d);
        return 0;
    }));
    EXPECT_EQ(Count("select count(*) from ORGANIZATIONS where ORG_NAME = 'Страховая Плюс'"), 1);
    // The note may hold several parts joined by " / ", and section(…, 0, 0) keeps the one before
    // the first separator. That part quotes the old name and then the new one, and the expected
    // text includes the blank before the last bracket.
    EXPECT_EQ(SelectStr(QStringLiteral("select LOG_NOTE from LOG where LOG_ACTION = 'U'"))
                  .section(QStringLiteral(" / "), 0, 0),
              QStringLiteral("Изменена: Наименование 1: <Страховая>, Наименование 2: <Страховая "
                             "Плюс >"));
    // An empty name keeps the card open.
    OpenCard([this](QDialog* d) {
        // The result of this OpenCard is ignored on purpose: what matters is that the dialog is
        // still visible after OK and that message 1233 was the last one shown. The card closes
        // when the script returns.
        auto* card = static_cast<TOrgForm*>(d);
        card->NameE->setText(QString());
        Q_EMIT card->NameE->textEdited(QString());
        PressOk(d);
        EXPECT_TRUE(d->isVisible());
        EXPECT_EQ(Dialogs_.ShownTexts().last(), GetMes(1233));
        return 0;
    });
}

TEST_P(OrgCardTest, CardChangedMeanwhileIsRefusedAndTheSecondOkStoresIt)
{
    SetRights({AuditEvent::OrgUpd});
    // This script serves the first showing of the card, and the one passed to OpenCard serves the
    // second. The order inside it matters: the row is changed in the database after the card has
    // loaded it and before OK, so the store meets a name the card never read.
    Runner.Queue([this](QDialog* d) {
        auto* card = static_cast<TOrgForm*>(d);
        card->NameE->setText(QStringLiteral("Страховая Плюс"));
        Q_EMIT card->NameE->textEdited(card->NameE->text());
        Exec("update ORGANIZATIONS set ORG_NAME = 'Страховая Другая' where ORG_NO = 5");
        PressOk(d);
        return 0;
    });
    // Runs when the card comes back after the refused store. The typed name must have survived,
    // otherwise the user would have to enter the changes again before pressing OK a second time.
    EXPECT_TRUE(OpenCard([this](QDialog* d) {
        EXPECT_TRUE(Dialogs_.ShownTexts().join(u'|').contains(
            QStringLiteral("изменена или удалена другим пользователем")));
        EXPECT_EQ(static_cast<TOrgForm*>(d)->NameE->text(), QStringLiteral("Страховая Плюс"));
        // The refused store must have ended its transaction before the card waits for the user.
        // Left open, it could hold locks for as long as the dialog stays on the screen.
        EXPECT_FALSE(Db()->InTransaction());
        PressOk(d); // over the other change, as the message offers
        return 0;
    }));
    EXPECT_TRUE(Runner.AllUsed());
    EXPECT_FALSE(Db()->InTransaction());
    EXPECT_EQ(SelectStr(QStringLiteral("select ORG_NAME from ORGANIZATIONS where ORG_NO = 5")),
              QStringLiteral("Страховая Плюс"));
    // Two presses of OK leave one audit row, so the refused attempt must not leave one of its own
    // behind.
    EXPECT_EQ(Count("select count(*) from LOG where LOG_ACTION = 'U'"), 1);
}

TEST_P(OrgCardTest, ReadOnlyUserSeesTheCardButCannotStoreOrWriteFromItsTabs)
{
    SetRights({OrgRight::ReadOnly});
    OpenCard([this](QDialog* d) {
        auto* card = static_cast<TOrgForm*>(d);
        EXPECT_FALSE(card->OKBtn->isEnabled());
        EXPECT_EQ(card->Members->Count(), 1);
        // The explicit std::function element type is needed because each lambda has a type of its
        // own and an initializer list needs one common type. Every command has to report false by
        // itself: disabling OK does not stop the tabs, which write to the database without it.
        for (const auto& command : std::initializer_list<std::function<bool()>>{
                 [card] { return card->AddPayment(); }, [card] { return card->NewContract(); },
                 [card] { return card->NewEvent(); }, [card] { return card->NewDocument(); },
                 [card] { return card->NewInvoiceEvent(); }, [card] { return card->NewInvoice(); },
                 [card] { return card->ExcludeMember(); },
                 [card] { return card->IncludeMember(51); }})
            EXPECT_FALSE(command());
        return 0;
    });
    // The member is still attached, so ExcludeMember was refused before it wrote. The count of
    // shown dialogs is 1 because the card itself is included in it.
    EXPECT_EQ(Count("select count(*) from PERSONS where PER_OWN_ORG_NO = 5"), 1);
    EXPECT_EQ(Runner.Shown(), 1) << "no editor opened from the card";
}

TEST_P(OrgCardTest, MembersAndWindowsOfOtherSubsystems)
{
    // Two flags are kept because they answer different questions: exists is what the registered
    // check reports, created records that the factory ran. OpenMember has to call the factory
    // first and the record opener second, which the opener verifies when it is called.
    bool created = false;
    bool exists = false;
    RegisterClientModule([&exists] { return exists; }, [&] { created = exists = true; });
    double opened = -1;
    // The previous opener is kept because registrations outlive the test and must be put back at
    // its end.
    const TRecordOpener previous =
        RegisterRecordOpener(RecordForm::Patient, [&](double key) {
            EXPECT_TRUE(exists) << "the client module exists before the client card opens";
            opened = key;
            return false;
        });
    OpenCard([&](QDialog* d) {
        auto* card = static_cast<TOrgForm*>(d);
        // False is the opener's own answer passed through, not a sign that nothing happened:
        // opened has received 50, the key of the card's only member.
        EXPECT_FALSE(card->OpenMember());
        EXPECT_TRUE(created);
        EXPECT_EQ(opened, 50);
        // A window not built yet says so.
        Dialogs_.Clear();
        // The recorded messages were cleared just before, so last() can only be text produced by
        // this command.
        EXPECT_FALSE(card->NewContract());
        EXPECT_TRUE(Dialogs_.ShownTexts().last().contains(QStringLiteral("Договор")));
        // Exclude keeps the person.
        Dialogs_.QueueAnswer(QB::Yes);
        // Excluding detaches the person from the organisation and leaves the PERSONS row in place.
        // That is why IncludeMember(50) can bring the same person back and the final count still
        // finds one row.
        EXPECT_TRUE(card->ExcludeMember());
        EXPECT_EQ(card->Members->Count(), 0);
        EXPECT_TRUE(card->IncludeMember(50));
        EXPECT_EQ(card->Members->Count(), 1);
        return 0;
    });
    // Both registrations hold lambdas that refer to local variables of this test, so they have to
    // be replaced before it returns. The test uses EXPECT and no ASSERT, so a failed check does
    // not skip these lines.
    RegisterRecordOpener(RecordForm::Patient, previous);
    RegisterClientModule({}, {});
    EXPECT_EQ(Count("select count(*) from PERSONS where PER_NO = 50"), 1);
}

// Needs no database and is a plain TEST, so it runs once and not per engine. Type 100 is the case
// where the profile decides: KARVELIN gives TOrvForm, KARVDENT gives TOrdForm and KARVHOME gives
// TOrcForm. The other types are checked with one profile each.
TEST(OrgCourseWindows, ChosenByTypeAndProfile)
{
    struct TCase
    {
        int Type;
        const char* Profile;
        const char* Form;
    } cases[] = {{100, "KARVELIN", "TOrvForm"}, {100, "KARVDENT", "TOrdForm"},
                 {100, "KARVHOME", "TOrcForm"}, {101, "KARVDENT", "TOrvForm"},
                 {102, "KARVELIN", "TOrdForm"}, {103, "KARVELIN", "TOrcForm"},
                 {104, "KARVELIN", "TOrcForm"}, {105, "KARVELIN", "TOrsForm"},
                 {106, "KARVDENT", "TOrcForm"}};
    for (const TCase& c : cases)
        EXPECT_EQ(OrderFormByType(c.Type, QLatin1String(c.Profile)), QLatin1String(c.Form))
            << c.Type << " " << c.Profile;
}

TEST_P(OrgCardTest, InvoiceTotalsShowNotApplicableForTwoCurrencies)
{
    BreaksInvariant(TInvariant::Totals, "invoices of totals without lines: the card's sums over "
                                        "stored totals are under test");
    Exec("insert into TARIFFS (TRF_NO, TRF_NAME) values (1, 'Базовый')");
    Exec("insert into PERSONS (PER_NO, PER_FULL_NAME) values (7, 'Врач')");
    // Invoice 30 is unpaid, in currency 100, with a price of 100 and 90 to pay. The two sums
    // differ so that a label reading the wrong column shows up.
    Exec("insert into ORDERS (ORD_NO, ORD_ORG_NO, ORD_DOC1_NO, ORD_TRF_NO, ORD_CRN_NO, "
         "ORD_TOTAL_PRICE, ORD_TOTAL_PAY, ORD_PMT_NO, ORD_PAT_NO) values (30, 5, 7, 1, 100, 100, "
         "90, 120, 0)");
    // Invoice 31 has the same currency and carries a payment date, which is what moves its 50 from
    // the open sums to the closed ones.
    Exec("insert into ORDERS (ORD_NO, ORD_ORG_NO, ORD_DOC1_NO, ORD_TRF_NO, ORD_CRN_NO, "
         "ORD_TOTAL_PRICE, ORD_TOTAL_PAY, ORD_PMT_NO, ORD_PAT_NO, ORD_PAID) values (31, 5, 7, 1, "
         "100, 50, 50, 120, 0, :Paid)",
         {{QStringLiteral("Paid"), QDateTime(QDate(2026, 12, 1), QTime())}});
    // Invoice 32 differs in two ways: payment method 121 keeps it out of the list at first, and
    // currency 101 makes the totals impossible to add once it is shown.
    Exec("insert into ORDERS (ORD_NO, ORD_ORG_NO, ORD_DOC1_NO, ORD_TRF_NO, ORD_CRN_NO, "
         "ORD_TOTAL_PRICE, ORD_TOTAL_PAY, ORD_PMT_NO, ORD_PAT_NO) values (32, 5, 7, 1, 101, 10, "
         "10, 121, 0)");
    OpenCard([](QDialog* d) {
        auto* card = static_cast<TOrgForm*>(d);
        // With invoice 32 hidden the sums are in one currency: the total is 100 + 50 = 150, the
        // closed part is the paid 50, and the open amount to pay is the 90 of invoice 30.
        EXPECT_EQ(card->Invoices->Count(), 2) << "method 121 hidden";
        EXPECT_EQ(card->InvTotalL->text(), QStringLiteral("150.00"));
        EXPECT_EQ(card->InvClosedL->text(), QStringLiteral("50.00"));
        EXPECT_EQ(card->InvOpenKoL->text(), QStringLiteral("90.00"));
        // Showing method 121 brings in the third invoice and with it a second currency. A sum over
        // 100, 50 and 10 would mix units, so all six labels turn to N/A.
        card->BlackCB->setChecked(true);
        EXPECT_EQ(card->Invoices->Count(), 3);
        for (QLabel* l : {card->InvTotalL, card->InvTotalKoL, card->InvClosedL, card->InvClosedKoL,
                          card->InvOpenL, card->InvOpenKoL})
            EXPECT_EQ(l->text(), QStringLiteral("N/A"));
        // The filters combine: the box for method 121 is still checked, and of the three invoices
        // only number 31 has a payment date.
        card->PaidCB->setChecked(true);
        EXPECT_EQ(card->Invoices->Count(), 1);
        return 0;
    });
}

// --- payment operations ---

TEST_P(OrgCardTest, PaymentRecordedInTheEditorShowsTheBalanceInBothCurrencies)
{
    SetRights({AuditEvent::OrgPsaIns, AuditEvent::OrgPsaUpd, AuditEvent::OrgUpd});
    // The arguments after the operation and organisation numbers are the charged sum with its
    // currency and rate, the paid sum with its currency and rate, and the dollar rate of the
    // operation. Here 1000 is charged in currency 100 at rate 1, nothing is paid, and the dollar
    // stands at 80.
    AddPsa(1, 5, 1000, 100, 1, 0, 100, 1, 80); // 1000 roubles charged
    EXPECT_TRUE(OpenCard([this](QDialog* d) {
        auto* card = static_cast<TOrgForm*>(d);
        // The balance is paid minus charged: 0 - 1000 = -1000 roubles, and -1000 / 80 = -12.50
        // dollars at the operation's own rate. Showing it does not mark the card as changed.
        EXPECT_EQ(card->SaldoRubE->text(), QStringLiteral("-1000.00"));
        EXPECT_EQ(card->SaldoUsdE->text(), QStringLiteral("-12.50"));
        EXPECT_FALSE(card->Changed());
        // A new operation: type P, both sums the proposed amount, the cashless method; then paid
        // in dollars: the dollar's rate becomes the operation's dollar rate.
        Runner.Queue([](QDialog* e) {
            auto* osa = static_cast<TPsaForm*>(e);
            EXPECT_EQ(osa->TypeCB->currentData().toString(), QStringLiteral("P"));
            EXPECT_EQ(osa->SumKreE->text(), QStringLiteral("0.00"));
            EXPECT_EQ(osa->PaytNameE->text(), GetMes(1083));
            EXPECT_EQ(osa->windowTitle(),
                      QStringLiteral("Платежная операция по организации: Страховая"));
            // QComboBox sends activated for a choice made by the user and not for setCurrentIndex,
            // so the test emits it to run the editor's reaction. Type D is a payment, which locks
            // the charged sum.
            osa->TypeCB->setCurrentIndex(osa->TypeCB->findData(QStringLiteral("D")));
            Q_EMIT osa->TypeCB->activated(osa->TypeCB->currentIndex());
            EXPECT_FALSE(osa->SumKreE->isEnabled());
            // Choosing the dollar as the paid currency fills two fields from the same currency
            // row: the rate of the paid side and the dollar rate of the operation, both 90.
            osa->CurDebCB->setCurrentIndex(osa->CurDebCB->findData(101.0));
            Q_EMIT osa->CurDebCB->activated(osa->CurDebCB->currentIndex());
            EXPECT_EQ(osa->UsdRateE->text(), QStringLiteral("90"));
            EXPECT_EQ(osa->RateDebE->text(), QStringLiteral("90"));
            osa->SumDebE->setText(QStringLiteral("20"));
            osa->PmtCB->setCurrentIndex(osa->PmtCB->findData(120.0));
            PressOk(e);
            return 0;
        });
        // AddPayment opens the editor, so the script queued above runs inside this call while the
        // card's own script is still in progress.
        EXPECT_TRUE(card->AddPayment());
        EXPECT_TRUE(card->Changed()) << "the new balance is stored with the card";
        // The payment adds 20 * 90 = 1800 roubles to -1000, giving 800, and 20 dollars to -12.50,
        // giving 7.50. Each operation is converted at its own dollar rate, so 7.50 is not 800
        // divided by today's 90.
        EXPECT_EQ(card->SaldoRubE->text(), QStringLiteral("800.00"));
        EXPECT_EQ(card->SaldoUsdE->text(), QStringLiteral("7.50"));
        card->TotalsCurCB->setCurrentIndex(card->TotalsCurCB->findText(QStringLiteral("USD")));
        EXPECT_EQ(card->PaySaldoL->text(), QStringLiteral("7.50"));
        card->TotalsCurCB->setCurrentIndex(card->TotalsCurCB->findText(QStringLiteral("EUR")));
        EXPECT_EQ(card->PaySaldoL->text(), QStringLiteral("0.00"));
        PressOk(d);
        return 0;
    }));
    // Checks the operation as its editor stored it. The two balance columns checked next belong to
    // the organisation's row, which the card wrote on its own OK.
    EXPECT_EQ(Count("select count(*) from PATSALDO where PSA_ORG_NO = 5 and PSA_PAYT_TYPE = 'D' "
                    "and PSA_SUM_DEB = 20 and PSA_CUR_NO_DEB = 101 and PSA_USD_RATE = 90"),
              1);
    EXPECT_DOUBLE_EQ(SelectFloat(QStringLiteral("select ORG_SALDO_RUB from ORGANIZATIONS where "
                                                "ORG_NO = 5")),
                     800);
    EXPECT_DOUBLE_EQ(SelectFloat(QStringLiteral("select ORG_SALDO_USD from ORGANIZATIONS where "
                                                "ORG_NO = 5")),
                     7.5);
    EXPECT_EQ(Count("select count(*) from LOG where LOG_ACTION = 'I' and LOG_ORG_NO = 5"), 1);
}

// The tabs write at once. Cancel on a new organisation gives the member and the document it took
// back to what they belonged to; Cancel on a stored one after a payment its editor stored leaves
// the stored balance equal to the stored payments.
TEST_P(OrgCardTest, CancelPutsBackWhatANewCardTookAndKeepsTheBalanceOfTheStoredPayments)
{
    SetRights({AuditEvent::OrgPsaIns, AuditEvent::OrgIns});
    // Template 70 starts with organisation 0, so putting it back means returning to 0, while
    // person 50 has to return to organisation 5. The two different origins show that the earlier
    // owner is restored and not merely cleared.
    Exec("insert into DOCTEMPLETS (DOT_NO, DOT_NAME, DOT_ORG_NO) values (70, 'Акт', 0)");
    {
        TOrgsForm window;
        Dialogs_.QueueAnswer(QB::Yes); // the reminder before a new organisation
        // Receives the key the card already has before its row is stored. The tabs need that key
        // at once, since they write it into the rows they take.
        double drawn = 0;
        Runner.Queue([&](QDialog* d) {
            auto* card = static_cast<TOrgForm*>(d);
            drawn = card->OrgNo();
            // Both commands write immediately, and the count below proves it for the person while
            // the card is still open. Cancel therefore has real database changes to reverse.
            EXPECT_TRUE(card->IncludeMember(50));
            EXPECT_TRUE(card->AttachDocument(70));
            EXPECT_EQ(Count("select count(*) from PERSONS where PER_NO = 50 and PER_OWN_ORG_NO = "
                            ":O",
                            {{QStringLiteral("O"), drawn}}),
                      1);
            Dialogs_.QueueAnswer(QB::Yes); // leave without storing
            PressCancel(d);
            return 0;
        });
        EXPECT_FALSE(window.InsertOrg());
        // If the script never ran, drawn would still be 0 and a search for organisation 0 would
        // find nothing, so the next check would pass without testing anything.
        ASSERT_NE(drawn, 0);
        EXPECT_EQ(Count("select count(*) from ORGANIZATIONS where ORG_NO = :O",
                        {{QStringLiteral("O"), drawn}}),
                  0);
        // Count returns the number in the first column of the result, so here it reads the stored
        // owner and does not count rows.
        EXPECT_EQ(Count("select PER_OWN_ORG_NO from PERSONS where PER_NO = 50"), 5);
        EXPECT_EQ(Count("select DOT_ORG_NO from DOCTEMPLETS where DOT_NO = 70"), 0);
    }

    AddPsa(1, 5, 1000, 100, 1, 0, 100, 1, 80); // 1000 roubles charged
    // Gives the row the balance of the operation just added, -1000 and -1000 / 80 = -12.5, so that
    // the stored figures are consistent before the card opens.
    Exec("update ORGANIZATIONS set ORG_SALDO_RUB = -1000, ORG_SALDO_USD = -12.5 where ORG_NO = 5");
    // The card is cancelled, so OpenCard returns false, yet the payment made through it stays: its
    // editor had already stored it. The stored balance must follow to -1000 + 1800 = 800 roubles
    // and -12.5 + 20 = 7.5 dollars, or it would disagree with PATSALDO.
    EXPECT_FALSE(OpenCard([this](QDialog* d) {
        auto* card = static_cast<TOrgForm*>(d);
        Runner.Queue([](QDialog* e) {
            auto* osa = static_cast<TPsaForm*>(e);
            osa->TypeCB->setCurrentIndex(osa->TypeCB->findData(QStringLiteral("D")));
            Q_EMIT osa->TypeCB->activated(osa->TypeCB->currentIndex());
            osa->CurDebCB->setCurrentIndex(osa->CurDebCB->findData(101.0));
            Q_EMIT osa->CurDebCB->activated(osa->CurDebCB->currentIndex());
            osa->SumDebE->setText(QStringLiteral("20"));
            osa->PmtCB->setCurrentIndex(osa->PmtCB->findData(120.0));
            PressOk(e);
            return 0;
        });
        EXPECT_TRUE(card->AddPayment());
        Dialogs_.QueueAnswer(QB::Yes); // leave without storing
        PressCancel(d);
        return 0;
    }));
    EXPECT_EQ(Count("select count(*) from PATSALDO where PSA_ORG_NO = 5"), 2);
    EXPECT_DOUBLE_EQ(SelectFloat(QStringLiteral("select ORG_SALDO_RUB from ORGANIZATIONS where "
                                                "ORG_NO = 5")),
                     800);
    EXPECT_DOUBLE_EQ(SelectFloat(QStringLiteral("select ORG_SALDO_USD from ORGANIZATIONS where "
                                                "ORG_NO = 5")),
                     7.5);
}

// Cancel on a new organisation whose payments tab stored a payment in its own editor: the payment
// stays, and so does the organisation it names, with the card's name and type; the member the
// card took goes back where it was.
TEST_P(OrgCardTest, CancelKeepsANewOrganisationThatAStoredPaymentNames)
{
    SetRights({AuditEvent::OrgPsaIns, AuditEvent::OrgIns});
    TOrgsForm window;
    Dialogs_.QueueAnswer(QB::Yes); // the reminder before a new organisation
    double drawn = 0;
    Runner.Queue([&](QDialog* d) {
        auto* card = static_cast<TOrgForm*>(d);
        drawn = card->OrgNo();
        // The name is set without OK ever being pressed. Cancel has to take it from the field when
        // it keeps the organisation for the sake of the payment.
        card->NameE->setText(QStringLiteral("Новая клиника"));
        EXPECT_TRUE(card->IncludeMember(50));
        Runner.Queue([](QDialog* e) {
            auto* osa = static_cast<TPsaForm*>(e);
            osa->TypeCB->setCurrentIndex(osa->TypeCB->findData(QStringLiteral("D")));
            Q_EMIT osa->TypeCB->activated(osa->TypeCB->currentIndex());
            osa->SumDebE->setText(QStringLiteral("20"));
            osa->PmtCB->setCurrentIndex(osa->PmtCB->findData(120.0));
            PressOk(e);
            return 0;
        });
        // The collected message texts are added to a failure here because a refusal by the editor
        // is reported in a message box and would otherwise be invisible in the test output.
        EXPECT_TRUE(card->AddPayment()) << Dialogs_.ShownTexts().join(u'|').toStdString();
        Dialogs_.QueueAnswer(QB::Yes); // leave without storing
        PressCancel(d);
        return 0;
    });
    // InsertOrg still reports false although a row now exists, because the user left the card
    // without storing it.
    EXPECT_FALSE(window.InsertOrg());
    ASSERT_NE(drawn, 0);
    const QVariantMap key{{QStringLiteral("O"), drawn}};
    EXPECT_EQ(Count("select count(*) from PATSALDO where PSA_ORG_NO = :O", key), 1);
    EXPECT_EQ(SelectStr(QStringLiteral("select ORG_NAME from ORGANIZATIONS where ORG_NO = :O"), key),
              QStringLiteral("Новая клиника"));
    EXPECT_EQ(SelectStr(QStringLiteral("select ORG_TYPE from ORGANIZATIONS where ORG_NO = :O"), key),
              QStringLiteral("ORG"));
    // Keeping the organisation does not mean keeping what the card took: person 50 is back in
    // organisation 5.
    EXPECT_EQ(Count("select PER_OWN_ORG_NO from PERSONS where PER_NO = 50"), 5);
}

// The titles a grid shows, left to right.
static QStringList VisibleTitles(QTableView* view)
{
    QStringList titles;
    QHeaderView* h = view->horizontalHeader();
    for (int visual = 0; visual < h->count(); ++visual) {
        // The visual position is turned into the model's column number, because header data and
        // the hidden flag go by the latter. Once columns are arranged differently from the model,
        // using the visual index directly would return the wrong titles.
        const int logical = h->logicalIndex(visual);
        if (!h->isSectionHidden(logical))
            titles << view->model()->headerData(logical, Qt::Horizontal).toString();
    }
    return titles;
}

TEST_P(OrgCardTest, PaymentRowsShowTheirSumsConvertedToTheTotalsCurrency)
{
    // Three operations cover the conversions: a rouble charge with a dollar rate, a dollar payment
    // at its own rate, and a rouble payment whose dollar rate of 0 allows no conversion to
    // dollars.
    AddPsa(1, 5, 1000, 100, 1, 0, 100, 1, 80); // 1000 roubles charged, dollar at 80
    AddPsa(2, 5, 0, 101, 90, 20, 101, 90, 90); // 20 dollars paid at 90
    AddPsa(3, 5, 0, 100, 1, 500, 100, 1, 0);   // no dollar rate: no dollar sums
    OpenCard([](QDialog* d) {
        auto* card = static_cast<TOrgForm*>(d);
        EXPECT_TRUE(VisibleTitles(card->Payments->View).contains(QStringLiteral("Начисл'")));
        EXPECT_TRUE(VisibleTitles(card->Payments->View).contains(QStringLiteral("Оплач'")));
        // A null value marks a cell that must stay empty, as opposed to 0.0, which is a real
        // result.
        const QVariant none;
        // The arrays are indexed by operation number minus one. In dollars: 1000 / 80 = 12.5
        // charged, 20 paid, and empty cells for operation 3, so the balance is 20 - 12.5 = 7.50.
        // In roubles: 1000 charged, 20 * 90 = 1800 and 500 paid, so the balance is 2300 - 1000 =
        // 1300. In euros the cells are empty and the totals 0.00.
        const struct
        {
            QString Currency;
            QVariant Kre[3], Deb[3];
            const char *KreTotal, *DebTotal, *Saldo;
        } cases[] = {
            {QStringLiteral("USD"), {12.5, 0.0, none}, {0.0, 20.0, none}, "12.50", "20.00", "7.50"},
            {GetMes(1255),
             {1000.0, 0.0, 0.0},
             {0.0, 1800.0, 500.0},
             "1000.00",
             "2300.00",
             "1300.00"},
            {QStringLiteral("EUR"), {none, none, none}, {none, none, none}, "0.00", "0.00", "0.00"},
        };
        for (const auto& c : cases) {
            SCOPED_TRACE(c.Currency.toStdString());
            card->TotalsCurCB->setCurrentIndex(card->TotalsCurCB->findText(c.Currency));
            TQuery& q = card->Payments->Query();
            for (int no = 1; no <= 3; ++no) {
                EXPECT_TRUE(q.Locate(QStringLiteral("PSA_NO"), no));
                const TField kre = q.FieldByName(QStringLiteral("KRE_CALC"));
                const TField deb = q.FieldByName(QStringLiteral("DEB_CALC"));
                // Emptiness is compared separately because a null reads as 0 in the numeric
                // comparison below. On its own that comparison could not tell a missing sum from a
                // zero one.
                EXPECT_EQ(kre.IsNull(), c.Kre[no - 1].isNull()) << no;
                EXPECT_EQ(deb.IsNull(), c.Deb[no - 1].isNull()) << no;
                EXPECT_NEAR(kre.AsFloat(), c.Kre[no - 1].toDouble(), 1e-9) << no;
                EXPECT_NEAR(deb.AsFloat(), c.Deb[no - 1].toDouble(), 1e-9) << no;
            }
            EXPECT_EQ(card->PayKreL->text(), QString::fromLatin1(c.KreTotal));
            EXPECT_EQ(card->PayDebL->text(), QString::fromLatin1(c.DebTotal));
            EXPECT_EQ(card->PaySaldoL->text(), QString::fromLatin1(c.Saldo));
        }
        return 0;
    });
}

TEST_P(OrgCardTest, PaymentsFilterByPeriodWithItsWholeLastDayAndByMethod)
{
    Exec("insert into PAYMETHODS (PMT_NO, PMT_CODE, PMT_NAME) values (122, 'Н', 'Наличные')");
    // The charges of 10, 20 and 30 have distinct sizes, and the third alone uses method 122, so
    // the method filter has exactly one match.
    AddPsa(1, 5, 10, 100, 1, 0, 100, 1, 80);
    AddPsa(2, 5, 20, 100, 1, 0, 100, 1, 80);
    AddPsa(3, 5, 30, 100, 1, 0, 100, 1, 80, 0, 122);
    // The times sit on the edges of the period from 1 to 5 December: one minute before it begins,
    // its very first moment, and 18:00 on the last day. The last one is found only if the end date
    // covers the whole day and not just its midnight.
    const QDateTime dates[] = {QDateTime(QDate(2026, 11, 30), QTime(23, 59)),
                               QDateTime(QDate(2026, 12, 1), QTime(0, 0)),
                               QDateTime(QDate(2026, 12, 5), QTime(18, 0))};
    for (int i = 0; i < 3; ++i)
        Exec("update PATSALDO set PSA_DATE = :D where PSA_NO = :N",
             {{QStringLiteral("D"), dates[i]}, {QStringLiteral("N"), i + 1}});
    TScriptedPickers pickers;
    OpenCard([this, &pickers](QDialog* d) {
        auto* card = static_cast<TOrgForm*>(d);
        EXPECT_EQ(card->PayCaptionL->text(), QStringLiteral("Начисления и платежи - 3"));
        // Queues the calendar's script, so it has to be called before PickPeriodDate opens the
        // calendar. The date is captured by value because the script runs after this lambda has
        // returned. No button is pressed, so the script itself returns Accepted.
        const auto pickDate = [this](QDate date) {
            Runner.Queue([date](QDialog* c) {
                static_cast<TPickDateForm*>(c)->SetDate(date);
                return int(QDialog::Accepted);
            });
        };
        // The first date ticks the box; the period counts once both ends are there.
        pickDate(QDate(2026, 12, 1));
        EXPECT_TRUE(card->PickPeriodDate(card->FromE));
        EXPECT_TRUE(card->PeriodCB->isChecked());
        // With one end of the period missing the box is already checked, yet the three operations
        // are still listed.
        EXPECT_EQ(card->Payments->Count(), 3);
        pickDate(QDate(2026, 12, 5));
        EXPECT_TRUE(card->PickPeriodDate(card->ToE));
        EXPECT_EQ(card->ToE->text(), QStringLiteral("05.12.2026"));
        EXPECT_EQ(card->Payments->SelectedKeys(), QList<double>{3});
        // Operations 2 and 3 fall inside the period. The caption counts the filtered rows, so it
        // has to change with them.
        EXPECT_EQ(card->Payments->Count(), 2);
        EXPECT_EQ(card->PayCaptionL->text(), QStringLiteral("Начисления и платежи - 2"));
        // A cancelled calendar changes nothing.
        Runner.QueueResult(QDialog::Rejected);
        EXPECT_FALSE(card->PickPeriodDate(card->ToE));
        EXPECT_EQ(card->ToE->text(), QStringLiteral("05.12.2026"));

        pickers.QueueOk(
            {{QStringLiteral("PMT_NO"), 122}, {QStringLiteral("PMT_NAME"), "Наличные"}});
        EXPECT_TRUE(card->PickPmtFilter());
        EXPECT_TRUE(card->PmtFilterCB->isChecked());
        EXPECT_EQ(card->PmtFilterE->text(), QStringLiteral("Наличные"));
        // Both filters apply together, and operation 3 is the one that passes the period and the
        // method.
        EXPECT_EQ(card->Payments->Count(), 1);
        // Unchecking the boxes is enough to bring the three rows back; the dates and the method
        // need not be emptied. The balance is then -(10 + 20 + 30) = -60.
        card->PeriodCB->setChecked(false);
        card->PmtFilterCB->setChecked(false);
        EXPECT_EQ(card->Payments->Count(), 3);
        // The balance is of every operation, whatever the filters show.
        EXPECT_EQ(card->SaldoRubE->text(), QStringLiteral("-60.00"));
        return 0;
    });
}

TEST_P(OrgCardTest, CombinedPageFollowsTheCurrentInvoiceAndContract)
{
    BreaksInvariant(TInvariant::Totals, "invoices of totals without lines: the page follows "
                                        "the current one");
    Exec("insert into TARIFFS (TRF_NO, TRF_NAME) values (1, 'Базовый')");
    Exec("insert into PERSONS (PER_NO, PER_FULL_NAME) values (7, 'Врач')");
    Exec("insert into VISTYPES (VTY_NO, VTY_NAME) values (1, 'Звонок')");
    Exec("insert into STATES (STA_NO, STA_NAME) values (1, 'Выполнено')");
    // The contract text is bound as UTF-8 bytes, and both text fields of the card must show it as
    // readable text.
    Exec("insert into CONTRACTS (CNT_NO, CNT_ORG_NO, CNT_NUMBER, CNT_NAME, CNT_TEXT) values (60, "
         "5, 'Д-1', 'Обслуживание', :T)",
         {{QStringLiteral("T"), QStringLiteral("Текст договора").toUtf8()}});
    // The day is derived from the number: invoice 30 falls on 10 December and invoice 31 on 11
    // December. That makes 31 the newest and therefore the first row.
    for (int ord : {30, 31})
        Exec("insert into ORDERS (ORD_NO, ORD_ORG_NO, ORD_DOC1_NO, ORD_TRF_NO, ORD_CRN_NO, "
             "ORD_TOTAL_PRICE, ORD_TOTAL_PAY, ORD_PMT_NO, ORD_PAT_NO, ORD_STRT, ORD_TITLE) values "
             "(:N, 5, 7, 1, 100, 10, 10, 120, 0, :S, 'Счет')",
             {{QStringLiteral("N"), ord},
              {QStringLiteral("S"), QDateTime(QDate(2026, 12, ord - 20), QTime(0, 0))}});
    // An event of each invoice, and one of the organisation alone.
    for (const auto& [vis, ord] : {std::pair{70, 30}, {71, 31}, {72, 0}})
        Exec("insert into VISITS (VIS_NO, VIS_ORG_NO, VIS_ORD_NO, VIS_DOC_NO, VIS_VTY_NO, "
             "VIS_STA_NO, VIS_SOURCE, VIS_TEXT) values (:V, 5, :O, 7, 1, 1, 'Событие', :T)",
             {{QStringLiteral("V"), vis},
              {QStringLiteral("O"), ord},
              {QStringLiteral("T"), QStringLiteral("Заметка %1").arg(vis).toUtf8()}});
    // One operation belongs to each invoice, through the tenth argument, so filtering by an
    // invoice must leave exactly one.
    AddPsa(1, 5, 10, 100, 1, 0, 100, 1, 80, 30);
    AddPsa(2, 5, 10, 100, 1, 0, 100, 1, 80, 31);
    OpenCard([](QDialog* d) {
        auto* card = static_cast<TOrgForm*>(d);
        EXPECT_EQ(card->Pages->widget(1), card->CombinedPage);
        EXPECT_EQ(card->Pages->tabText(1), QStringLiteral("Договоры - Счета - Оплата - Документы"));
        auto* invView =
            card->CombinedPage->findChild<QTableView*>(QStringLiteral("InvoicesShortGrid"));
        auto* payView =
            card->CombinedPage->findChild<QTableView*>(QStringLiteral("PaymentsShortGrid"));
        auto* cntView =
            card->CombinedPage->findChild<QTableView*>(QStringLiteral("ContractsShortGrid"));
        // A missing grid is reported and the script left, because the checks below dereference
        // these pointers. ASSERT cannot be used here, as the lambda returns int.
        if (!invView || !payView || !cntView) {
            ADD_FAILURE() << "short grids missing";
            return 0;
        }
        // Short grids with their own titles over the same rows as the full ones.
        EXPECT_EQ(
            VisibleTitles(invView),
            QStringList({QStringLiteral("Дата"), QStringLiteral("Номер"), QStringLiteral("Сумма"),
                         QStringLiteral("Сумма КО"), QStringLiteral("Титул")}));
        // value() gives an empty string when the position is missing, so a grid with fewer columns
        // fails the comparison and does not read past the end of the list.
        EXPECT_EQ(VisibleTitles(card->Invoices->View).value(7), QStringLiteral("К оплате"));
        EXPECT_EQ(VisibleTitles(payView).value(1), QStringLiteral("Ном"));
        EXPECT_EQ(payView->model()->rowCount(), 2);
        EXPECT_EQ(card->CntTextE->toPlainText(), QStringLiteral("Текст договора"));
        EXPECT_EQ(card->CntText2E->toPlainText(), QStringLiteral("Текст договора"));

        // The newest invoice is current, with its own event only.
        EXPECT_EQ(card->Invoices->CurrentKey(), 31);
        EXPECT_EQ(card->InvEvents->SelectedKeys(), QList<double>{71});
        EXPECT_EQ(card->InvEventsL->text(), QStringLiteral("Документы и события по счету - 1"));
        EXPECT_EQ(card->InvEventTextE->toPlainText(), QStringLiteral("Заметка 71"));

        // A row chosen in the short grid is the invoice of the whole card.
        invView->setCurrentIndex(invView->model()->index(1, 0));
        // Row 1 of the short grid is invoice 30, since 31 comes first. The choice has to reach the
        // full grid as well as the events and their text; otherwise commands on one page would act
        // on another invoice than the one highlighted.
        EXPECT_EQ(card->Invoices->CurrentKey(), 30);
        EXPECT_EQ(card->Invoices->View->currentIndex().row(), 1);
        EXPECT_EQ(card->InvEvents->SelectedKeys(), QList<double>{70});
        EXPECT_EQ(card->InvEventTextE->toPlainText(), QStringLiteral("Заметка 70"));

        // Either "По счету" checks the other and filters the payments by the invoice.
        card->ByInvoiceCB2->setChecked(true);
        // The paired boxes on the two pages must agree in both directions: checking the second
        // sets the first, and clearing the first clears the second. The label carries the number
        // of the invoice that is filtered by.
        EXPECT_TRUE(card->ByInvoiceCB->isChecked());
        EXPECT_EQ(card->ByInvoiceCB2->text(), QStringLiteral("По счету 30"));
        EXPECT_EQ(card->Payments->SelectedKeys(), QList<double>{1});
        EXPECT_EQ(payView->model()->rowCount(), 1);
        card->ByInvoiceCB->setChecked(false);
        EXPECT_FALSE(card->ByInvoiceCB2->isChecked());
        EXPECT_EQ(card->Payments->Count(), 2);
        card->ByContractCB2->setChecked(true);
        EXPECT_TRUE(card->ByContractCB->isChecked());
        EXPECT_EQ(card->ByContractCB2->text(), QStringLiteral("По договору 60"));
        // The invoices were inserted without a contract, so filtering by contract 60 empties the
        // list. With no current invoice left, the event list has to become empty too and must not
        // keep the rows of invoice 30.
        EXPECT_EQ(card->Invoices->Count(), 0) << "no invoice names the contract";
        EXPECT_EQ(card->InvEvents->Count(), 0);
        return 0;
    });
}

TEST_P(OrgCardTest, InvoiceEventCommandsWorkOnTheCurrentInvoice)
{
    Exec("insert into TARIFFS (TRF_NO, TRF_NAME) values (1, 'Базовый')");
    Exec("insert into PERSONS (PER_NO, PER_FULL_NAME) values (7, 'Врач')");
    Exec("insert into VISTYPES (VTY_NO, VTY_NAME) values (1, 'Звонок')");
    Exec("insert into STATES (STA_NO, STA_NAME) values (1, 'Выполнено')");
    Exec("insert into ORDERS (ORD_NO, ORD_ORG_NO, ORD_DOC1_NO, ORD_TRF_NO, ORD_CRN_NO, "
         "ORD_PMT_NO, ORD_PAT_NO) values (30, 5, 7, 1, 100, 120, 0)");
    // The event names both the organisation and the invoice, so the same row appears in two lists
    // of the card, InvEvents and Events.
    Exec("insert into VISITS (VIS_NO, VIS_ORG_NO, VIS_ORD_NO, VIS_DOC_NO, VIS_VTY_NO, VIS_STA_NO) "
         "values (70, 5, 30, 7, 1, 1)");
    OpenCard([this](QDialog* d) {
        auto* card = static_cast<TOrgForm*>(d);
        // The event editor belongs to another subsystem: the card says it is not there yet.
        EXPECT_FALSE(card->NewInvoiceEvent());
        // The answer No must leave the event alone, otherwise the second delete would have nothing
        // to work on. The deletion is tried again with Yes.
        Dialogs_.QueueAnswer(QB::No);
        EXPECT_FALSE(card->DeleteInvoiceEvent());
        Dialogs_.QueueAnswer(QB::Yes);
        EXPECT_TRUE(card->DeleteInvoiceEvent());
        EXPECT_TRUE(
            Dialogs_.ShownTexts().contains(QStringLiteral("Удалить документ / событие по счету?")));
        // One deleted row has to disappear from both lists; refreshing just the list the command
        // belongs to would leave a dead row in the other.
        EXPECT_EQ(card->InvEvents->Count(), 0);
        EXPECT_EQ(card->Events->Count(), 0);
        return 0;
    });
    EXPECT_EQ(Count("select count(*) from VISITS"), 0);
}

// The events tab lists the organisation's events (not those of payment method 121 without the
// right) under "Дела - События - Контакты - Документы - " and their count, which follows a delete.
TEST_P(OrgCardTest, EventsTabShowsTheOrganisationsEventsAndTheirCount)
{
    AddOrg(6, "Другая", "ORG");
    Exec("insert into PERSONS (PER_NO, PER_FULL_NAME) values (7, 'Врач')");
    Exec("insert into VISTYPES (VTY_NO, VTY_NAME) values (1, 'Звонок')");
    Exec("insert into STATES (STA_NO, STA_NAME) values (1, 'Выполнено')");
    // The rows are chosen for the filter: 80 and 81 belong to organisation 5 and are visible, 82
    // has the hidden method 121, and 83 belongs to organisation 6. The label must therefore say 2
    // out of four.
    for (const auto& [vis, org, pmt, day] :
         {std::tuple{80, 5, 120, 3}, {81, 5, 120, 5}, {82, 5, 121, 6}, {83, 6, 120, 7}})
        Exec("insert into VISITS (VIS_NO, VIS_ORG_NO, VIS_PAT_NO, VIS_DOC_NO, VIS_VTY_NO, "
             "VIS_STA_NO, VIS_PMT_NO, VIS_SOURCE, VIS_DATE_PS, VIS_DATE_PF) values (:V, :O, 50, 7, "
             "1, 1, :P, 'Переговоры', :S, :F)",
             {{QStringLiteral("V"), vis},
              {QStringLiteral("O"), org},
              {QStringLiteral("P"), pmt},
              {QStringLiteral("S"), QDateTime(QDate(2026, 11, day), QTime(10, 0))},
              {QStringLiteral("F"), QDateTime(QDate(2026, 11, day), QTime(10, 30))}});
    OpenCard([this](QDialog* d) {
        auto* card = static_cast<TOrgForm*>(d);
        // The page is reached through the label that sits on it, so the check on its title does
        // not depend on the tab's position.
        QWidget* page = card->EventsL->parentWidget();
        EXPECT_EQ(card->Pages->tabText(card->Pages->indexOf(page)),
                  QStringLiteral("События - Документы"));
        EXPECT_EQ(card->EventsL->text(),
                  QStringLiteral("Дела - События - Контакты - Документы - 2"));
        EXPECT_EQ(VisibleTitles(card->Events->View),
                  QStringList({QStringLiteral("Дата"), QStringLiteral("c:"), QStringLiteral("по:"),
                               QStringLiteral("Тип"), QStringLiteral("Содержание"),
                               QStringLiteral("Персона"), QStringLiteral("Состояние"),
                               QStringLiteral("Исполнитель")}));
        // The newest first; the date and the times of the start and the end.
        EXPECT_EQ(card->Events->CurrentKey(), 81);
        QAbstractItemModel* m = card->Events->View->model();
        // Finds a visible column by its title and returns the text of the first row as the grid
        // displays it: the raw value goes through CellText, which turns a full timestamp into a
        // date or a time of day. An unknown title gives an empty string, and the comparison fails.
        const auto shown = [m, card](const char* title) {
            const QHeaderView* h = card->Events->View->horizontalHeader();
            for (int c = 0; c < m->columnCount(); ++c)
                if (!h->isSectionHidden(c) &&
                    m->headerData(c, Qt::Horizontal).toString() == QString::fromUtf8(title))
                    return card->Events->CellText(0, c, m->index(0, c).data().toString());
            return QString();
        };
        EXPECT_EQ(shown("Дата"), QStringLiteral("05.11.2026"));
        EXPECT_EQ(shown("c:"), QStringLiteral("10:00"));
        EXPECT_EQ(shown("по:"), QStringLiteral("10:30"));
        // The tab has to be current and the card sized and shown before the picture is taken, so
        // that the picture holds this page.
        card->Pages->setCurrentWidget(page);
        card->resize(1100, 600);
        card->show();
        SaveShot(*card, "org-card-events");
        Dialogs_.QueueAnswer(QB::Yes);
        EXPECT_TRUE(card->DeleteEvent());
        EXPECT_EQ(card->EventsL->text(),
                  QStringLiteral("Дела - События - Контакты - Документы - 1"));
        return 0;
    });
    // Only event 81 was deleted. The other event of the organisation, the one hidden from the list
    // and the one of organisation 6 are still stored.
    EXPECT_EQ(Count("select count(*) from VISITS"), 3);
}

TEST_P(OrgCardTest, ColourDateAndDescriptionAreStoredWithTheCard)
{
    EXPECT_TRUE(OpenCard([this](QDialog* d) {
        auto* card = static_cast<TOrgForm*>(d);
        // The script sets the colour and accepts the dialog itself. The cast relies on PickColor
        // opening a QColorDialog, as the base class pointer carries no check.
        Runner.Queue([](QDialog* c) {
            auto* dialog = static_cast<QColorDialog*>(c);
            dialog->setCurrentColor(QColor(255, 128, 0));
            dialog->accept();
            return int(QDialog::Accepted);
        });
        EXPECT_TRUE(card->PickColor());
        // Stored as the system stores colours: red in the low byte.
        EXPECT_EQ(card->ColorE->text(), QString::number(255 + 128 * 256));
        // The number and the style use opposite byte orders: 255 + 128 * 256 = 33023 in the field
        // is #ff8000 in the style sheet, where red comes first. Swapped bytes would turn the
        // orange into a blue.
        EXPECT_TRUE(card->ColorE->styleSheet().contains(QStringLiteral("#ff8000")));
        Runner.QueueResult(QDialog::Rejected);
        EXPECT_FALSE(card->PickColor());
        EXPECT_EQ(card->ColorE->text(), QString::number(255 + 128 * 256));

        Runner.Queue([](QDialog* c) {
            // With no mailing date stored, the calendar opens on the current day.
            EXPECT_EQ(static_cast<TPickDateForm*>(c)->GetDate(), QDate::currentDate());
            static_cast<TPickDateForm*>(c)->SetDate(QDate(2026, 5, 4));
            return int(QDialog::Accepted);
        });
        EXPECT_TRUE(card->PickMailerDate());
        EXPECT_EQ(card->MailerE->text(), QStringLiteral("04.05.2026"));

        card->DescriptionE->setPlainText(QStringLiteral("Страхование сотрудников"));
        EXPECT_TRUE(card->Changed());
        PressOk(d);
        return 0;
    }));
    TQuery q(MainDatabase());
    q.SetSql(QStringLiteral("select ORG_COLOR, ORG_DATE_MAILER, ORG_TEXT from ORGANIZATIONS "
                            "where ORG_NO = 5"));
    q.Open();
    EXPECT_EQ(q.FieldByName(QStringLiteral("ORG_COLOR")).AsInteger(), 255 + 128 * 256);
    EXPECT_EQ(q.FieldByName(QStringLiteral("ORG_DATE_MAILER")).AsDate(), QDate(2026, 5, 4));
    // The description was typed as plain text but is stored as RTF, so the column is read as bytes
    // and tested for its format and not compared with the text.
    const QByteArray text = q.FieldByName(QStringLiteral("ORG_TEXT")).AsBytes();
    EXPECT_TRUE(LooksLikeRtf(text));
    q.Close();

    // Opened again: the description reads back and the card counts as unchanged.
    OpenCard([](QDialog* d) {
        auto* card = static_cast<TOrgForm*>(d);
        EXPECT_EQ(card->DescriptionE->toPlainText().trimmed(),
                  QStringLiteral("Страхование сотрудников"));
        EXPECT_TRUE(card->ColorE->styleSheet().contains(QStringLiteral("#ff8000")));
        // Loading converts the stored RTF back for display. That conversion must not look like an
        // edit, or merely opening and closing the card would rewrite the row.
        EXPECT_FALSE(card->Changed());
        return 0;
    });
}

TEST_P(OrgCardTest, AdvertisingGroupOffersItsOwnSources)
{
    Exec("insert into ADVGROUPS (ADG_NO, ADG_NAME) values (1, 'Интернет'), (2, 'Пресса')");
    Exec("insert into ADVSOURCES (ADS_NO, ADS_ADG_NO, ADS_NAME) values (10, 1, 'Сайт'), "
         "(11, 1, 'Соцсети'), (20, 2, 'Газета')");
    // Chooses an entry by its key the way a user does: it sets the index and then emits activated,
    // which setCurrentIndex does not send. The ASSERT leaves only this lambda, and it keeps an
    // unknown key, for which findData returns -1, from being selected.
    const auto pick = [](QComboBox* combo, const QVariant& key) {
        const int index = combo->findData(key);
        ASSERT_GE(index, 0);
        combo->setCurrentIndex(index);
        Q_EMIT combo->activated(index);
    };
    EXPECT_TRUE(OpenCard([&](QDialog* d) {
        auto* card = static_cast<TOrgForm*>(d);
        pick(card->AdgCB, 2);
        // Group 2 has one source and group 1 has two, so the count shows that the list is refilled
        // for each group and not extended.
        EXPECT_EQ(card->AdsCB->count(), 1);
        pick(card->AdgCB, 1);
        EXPECT_EQ(card->AdsCB->count(), 2); // only the group's sources
        pick(card->AdsCB, 11);
        PressOk(d);
        return 0;
    }));
    EXPECT_EQ(Count("select count(*) from ORGANIZATIONS where ORG_NO = 5 and ORG_ADG_NO = 1 and "
                    "ORG_ADS_NO = 11"),
              1);
    // Opened again: both are shown; another group clears the source.
    EXPECT_TRUE(OpenCard([&](QDialog* d) {
        auto* card = static_cast<TOrgForm*>(d);
        EXPECT_EQ(card->AdgCB->currentText(), QStringLiteral("Интернет"));
        EXPECT_EQ(card->AdsCB->currentText(), QStringLiteral("Соцсети"));
        EXPECT_FALSE(card->Changed());
        // Moving to group 2 must drop source 11, which belongs to group 1. The stored source is
        // then null, so no row pairs a group with a source from another one.
        pick(card->AdgCB, 2);
        PressOk(d);
        return 0;
    }));
    EXPECT_EQ(Count("select count(*) from ORGANIZATIONS where ORG_NO = 5 and ORG_ADG_NO = 2 and "
                    "ORG_ADS_NO is null"),
              1);
}

// An existing operation is stored by OK as it stands, changed or not.
TEST_P(OrgCardTest, ExistingOperationIsStoredByOkChangedOrNot)
{
    SetRights({AuditEvent::OrgPsaUpd, AuditEvent::OrgPsaDel});
    AddPsa(1, 5, 1000, 100, 1, 0, 100, 1, 80);
    OpenCard([this](QDialog* d) {
        auto* card = static_cast<TOrgForm*>(d);
        Runner.Queue([](QDialog* e) {
            // An existing operation reports itself changed as soon as it opens, unlike the
            // organisation card. OK therefore stores it and writes an audit row without any edit.
            EXPECT_TRUE(static_cast<TPsaForm*>(e)->Changed());
            PressOk(e);
            return 0;
        });
        EXPECT_TRUE(card->ChangePayment());
        EXPECT_EQ(Count("select count(*) from LOG where LOG_ACTION = 'U' and LOG_TAB_NO = 1"), 1);
        Runner.Queue([](QDialog* e) {
            auto* osa = static_cast<TPsaForm*>(e);
            // Type K is a charge, so its paid sum has to be locked. The condition is written so
            // that the check applies to that type alone.
            EXPECT_FALSE(osa->SumDebE->isEnabled() && osa->TypeCB->currentData() == "K");
            osa->SumKreE->setText(QStringLiteral("1200"));
            Q_EMIT osa->SumKreE->textEdited(osa->SumKreE->text());
            PressOk(e);
            return 0;
        });
        EXPECT_TRUE(card->ChangePayment()) << Dialogs_.ShownTexts().join(u'|').toStdString();
        EXPECT_EQ(Count("select count(*) from LOG where LOG_ACTION = 'U' and LOG_TAB_NO = 1"), 2);
        // A zero dollar rate is refused: everything divides by it.
        Runner.Queue([this](QDialog* e) {
            auto* osa = static_cast<TPsaForm*>(e);
            // The rate is overwritten with 0 and OK pressed. The editor must stay open with
            // message 1087, and ChangePayment reports false because nothing was stored.
            osa->UsdRateE->setText(QStringLiteral("0"));
            Q_EMIT osa->UsdRateE->textEdited(QStringLiteral("0"));
            PressOk(e);
            EXPECT_TRUE(e->isVisible());
            EXPECT_EQ(Dialogs_.ShownTexts().last(), GetMes(1087));
            return 0;
        });
        EXPECT_FALSE(card->ChangePayment());
        // Delete asks OK/Cancel and writes its audit row with the delete.
        Dialogs_.QueueAnswer(QB::Ok);
        // The expected answer is Ok and not Yes, as this question uses different buttons from the
        // other deletions in these tests.
        EXPECT_TRUE(card->DeletePayment());
        EXPECT_EQ(Count("select count(*) from PATSALDO"), 0);
        EXPECT_EQ(Count("select count(*) from LOG where LOG_ACTION = 'D'"), 1);
        return 0;
    });
    EXPECT_TRUE(Runner.AllUsed());
}

TEST_P(OrgCardTest, VerifiedOperationIsLockedAndOnlyTheRightUnlocksIt)
{
    AddPsa(1, 5, 1000, 100, 1, 0, 100, 1, 80);
    // Marks the operation as verified directly in the table. Both passes of the loop use this one
    // row, first without the right to remove the mark and then with it.
    Exec("update PATSALDO set PSA_CHECK = 1");
    for (bool mayUnverify : {false, true}) {
        SetRights(mayUnverify ? QSet<int>{OrgRight::Unverify} : QSet<int>{});
        OpenCard([&](QDialog* d) {
            auto* card = static_cast<TOrgForm*>(d);
            EXPECT_FALSE(card->PsaDelBtn->isEnabled()) << "a verified operation stays";
            Runner.Queue([&](QDialog* e) {
                auto* osa = static_cast<TPsaForm*>(e);
                EXPECT_FALSE(osa->SumKreE->isEnabled());
                EXPECT_FALSE(osa->PaytNameE->isEnabled());
                // OK stays enabled although the fields are locked, because a user with the right
                // needs it to store the removed mark.
                EXPECT_TRUE(osa->OKBtn->isEnabled());
                EXPECT_EQ(osa->CheckCB->isEnabled(), mayUnverify);
                if (mayUnverify) {
                    // click() acts like the mouse and does nothing on a disabled box, so it also
                    // depends on the check just above. Removing the mark unlocks the fields at
                    // once, and the box then locks itself because setting the mark again takes
                    // another right.
                    osa->CheckCB->click();
                    EXPECT_TRUE(osa->PaytNameE->isEnabled());
                    EXPECT_FALSE(osa->CheckCB->isEnabled()) << "no right to verify again";
                }
                // The script returns without pressing OK, so the removed mark is never stored and
                // the row is still verified.
                return 0;
            });
            card->ChangePayment();
            return 0;
        });
        EXPECT_TRUE(Runner.AllUsed());
    }
}

TEST_P(OrgCardTest, GridKeysRunTheirPageCommandsOnlyWhileTheyAreEnabled)
{
    AddPsa(1, 5, 1000, 100, 1, 0, 100, 1, 80);
    AddPsa(2, 5, 500, 100, 1, 0, 100, 1, 80);
    Exec("update PATSALDO set PSA_CHECK = 1 where PSA_NO = 2");
    OpenCard([this](QDialog* d) {
        auto* card = static_cast<TOrgForm*>(d);
        QTableView* grid = card->Payments->View;
        // Sends the key to the grid itself and then processes pending events, so a command that
        // was posted and not run directly has also finished before the database is checked.
        const auto press = [grid](Qt::Key key) {
            QTest::keyClick(grid, key);
            QApplication::processEvents();
        };
        // The verified operation: Del is refused as its button is.
        EXPECT_TRUE(card->Payments->Query().Locate(QStringLiteral("PSA_NO"), 2));
        press(Qt::Key_Delete);
        EXPECT_EQ(Count("select count(*) from PATSALDO"), 2);
        // The other one: Del asks and deletes.
        EXPECT_TRUE(card->Payments->Query().Locate(QStringLiteral("PSA_NO"), 1));
        Dialogs_.QueueAnswer(QB::Ok);
        press(Qt::Key_Delete);
        EXPECT_EQ(Count("select count(*) from PATSALDO"), 1);
        // The used answer proves that the confirmation was really asked; the count alone would
        // also fit a deletion without a question.
        EXPECT_TRUE(Dialogs_.AllAnswersUsed());
        // Enter in a grid opens the row; it never presses the card's OK.
        Runner.QueueResult(QDialog::Rejected);
        press(Qt::Key_Return);
        // Return would normally trigger a dialog's default button. The card being still visible
        // shows that the grid kept the key for itself.
        EXPECT_TRUE(d->isVisible());
        EXPECT_TRUE(Runner.AllUsed()) << "Enter opened the operation";
        return 0;
    });
}

TEST_P(OrgCardTest, ColumnTitleOrdersAListAndASecondClickTurnsIt)
{
    // Numbers and dates are given different orders: by number the keys run 60, 61, 62, and by date
    // 61, 60, 62. A click that sorted by the wrong column would be noticed.
    Exec("insert into CONTRACTS (CNT_NO, CNT_ORG_NO, CNT_NUMBER, CNT_DATE) values (60, 5, 'A', :D)",
         {{QStringLiteral("D"), QDateTime(QDate(2026, 2, 1), QTime(0, 0))}});
    Exec("insert into CONTRACTS (CNT_NO, CNT_ORG_NO, CNT_NUMBER, CNT_DATE) values (61, 5, 'B', :D)",
         {{QStringLiteral("D"), QDateTime(QDate(2026, 1, 1), QTime(0, 0))}});
    Exec("insert into CONTRACTS (CNT_NO, CNT_ORG_NO, CNT_NUMBER, CNT_DATE) values (62, 5, 'C', :D)",
         {{QStringLiteral("D"), QDateTime(QDate(2026, 3, 1), QTime(0, 0))}});
    OpenCard([](QDialog* d) {
        auto* card = static_cast<TOrgForm*>(d);
        TQuery& q = card->Contracts->Query();
        // Reads the keys row by row by index, so the current record is not moved while the order
        // is being inspected.
        const auto keys = [&q] {
            QList<double> k;
            for (int row = 0; row < q.RecordCount(); ++row)
                k << q.Value(row, q.FindFieldIndex(QStringLiteral("CNT_NO"))).toDouble();
            return k;
        };
        // Emits the header's signal directly in place of a mouse click. It relies on the grid's
        // column numbers being the same as the field indexes of the query.
        const auto click = [card, &q](const char* field) {
            Q_EMIT card->Contracts->View->horizontalHeader()->sectionClicked(
                q.FindFieldIndex(QLatin1String(field)));
        };
        EXPECT_EQ(keys(), (QList<double>{62, 61, 60})) << "number, descending at first";
        // The list starts in descending order, so the first click on the number gives ascending
        // order and the second turns it back. A click on another column starts ascending again,
        // for which Sort() is the bare field name.
        click("CNT_NUMBER");
        EXPECT_EQ(keys(), (QList<double>{60, 61, 62}));
        click("CNT_NUMBER");
        EXPECT_EQ(keys(), (QList<double>{62, 61, 60}));
        click("CNT_DATE");
        EXPECT_EQ(keys(), (QList<double>{61, 60, 62}));
        EXPECT_EQ(card->Contracts->Sort(), QStringLiteral("CNT_DATE"));
        return 0;
    });
}

TEST_P(OrgCardTest, PrepaymentOnlyRightLocksTheTypeOfAnExistingOperationOnly)
{
    // The same right gives different results in the two editors: the type can be chosen while an
    // operation is being created and is fixed once it exists. Both scripts return Rejected, so
    // nothing is stored between them.
    SetRights({OrgRight::PrepayOnly});
    AddPsa(1, 5, 1000, 100, 1, 0, 100, 1, 80);
    OpenCard([this](QDialog* d) {
        auto* card = static_cast<TOrgForm*>(d);
        Runner.Queue([](QDialog* e) {
            EXPECT_TRUE(static_cast<TPsaForm*>(e)->TypeCB->isEnabled()) << "a new operation";
            return int(QDialog::Rejected);
        });
        card->AddPayment();
        Runner.Queue([](QDialog* e) {
            EXPECT_FALSE(static_cast<TPsaForm*>(e)->TypeCB->isEnabled());
            return int(QDialog::Rejected);
        });
        card->ChangePayment();
        return 0;
    });
    EXPECT_TRUE(Runner.AllUsed());
}

TEST_P(OrgCardTest, HiddenPaymentMethodIsNotOfferedWithoutTheRight)
{
    // The loop variable stands for the right to see hidden methods. findData returns -1 for a
    // missing entry, so the comparison with 0 says whether method 121 is offered.
    for (bool hidden : {false, true}) {
        SetRights(hidden ? QSet<int>{OrgRight::ShowHidden} : QSet<int>{});
        OpenCard([&](QDialog* d) {
            Runner.Queue([&](QDialog* e) {
                auto* osa = static_cast<TPsaForm*>(e);
                EXPECT_EQ(osa->PmtCB->findData(121.0) >= 0, hidden);
                return 0;
            });
            static_cast<TOrgForm*>(d)->AddPayment();
            return 0;
        });
        EXPECT_TRUE(Runner.AllUsed());
    }
}

namespace {
// A client picker that remembers the organisation it was limited to.
class TFakePatPicker : public IPicker
{
public:
    explicit TFakePatPicker(double* orgNo) : FOrgNo(orgNo) {}
    // Replies at once without showing a window: it notes the organisation in the request, fills in
    // person 50 and returns true, as if the user had chosen that client.
    bool Execute(const TPickRequest& request, TPickResult& result) override
    {
        *FOrgNo = request.OrgNo;
        result.Key = 50;
        result.Name = QStringLiteral("Иванов");
        return true;
    }

private:
    // Not owned. It points to a local variable of the test, so the factory that hands it out must
    // be unregistered before that variable goes out of scope.
    double* FOrgNo;
};
} // namespace

TEST_P(OrgCardTest, PaymentClientIsChosenAmongTheOrganisationsClients)
{
    // -1 is not an organisation number used here, so a picker that was never called cannot be
    // mistaken for one limited to organisation 5.
    double limitedTo = -1;
    const TPickerFactory previous = RegisterPicker(TPickerKind::Pat, [&limitedTo] {
        return std::unique_ptr<IPicker>(new TFakePatPicker(&limitedTo));
    });
    AddPsa(1, 5, 1000, 100, 1, 0, 100, 1, 80);
    OpenCard([this](QDialog* d) {
        Runner.Queue([](QDialog* e) {
            auto* osa = static_cast<TPsaForm*>(e);
            // The button has no member to reach it by in this test and is looked up by its object
            // name. A null result is reported and the click skipped, so the script still finishes
            // and the dialog closes.
            auto* pick = e->findChild<QPushButton*>(QStringLiteral("PatEBtn"));
            EXPECT_NE(pick, nullptr);
            if (pick)
                pick->click();
            EXPECT_EQ(osa->PatE->text(), QStringLiteral("Иванов"));
            EXPECT_TRUE(osa->Changed());
            PressOk(e);
            return 0;
        });
        static_cast<TOrgForm*>(d)->ChangePayment();
        return 0; // the card itself is cancelled: what its tabs wrote stays
    });
    // Puts the previous picker back, since the registered factory refers to a local variable. The
    // number 5 then shows that the editor passed on the organisation of its card.
    RegisterPicker(TPickerKind::Pat, previous);
    EXPECT_EQ(limitedTo, 5);
    EXPECT_EQ(Count("select count(*) from PATSALDO where PSA_PER_NO = 50"), 1);
}

// --- currencies ---

class CurrenciesTest : public TOrgsTest
{
};

// Both the comma and the point are accepted as the decimal separator: "92,5" gives 92.5 and "0.01"
// gives 0.01. Zero, a negative number, an empty text and plain letters are refused, and the result
// is then 0.
TEST(CurrencyRate, OnlyNumbersAboveZeroAreRates)
{
    struct TCase
    {
        const char* Text;
        bool Ok;
        double Rate;
    } cases[] = {{"92,5", true, 92.5}, {"0.01", true, 0.01}, {"0", false, 0},
                 {"-3", false, 0},     {"", false, 0},       {"abc", false, 0}};
    for (const TCase& c : cases) {
        double rate = 0;
        EXPECT_EQ(ParseCurrencyRate(QString::fromUtf8(c.Text), rate), c.Ok) << c.Text;
        EXPECT_DOUBLE_EQ(rate, c.Rate) << c.Text;
    }
}

TEST_P(CurrenciesTest, EditorRefusesRatesNotAboveZeroAndLocksTheSystemRows)
{
    TCursForm form;
    form.Panel->Refresh();
    for (const char* bad : {"0", "-1", "x"}) {
        // The text is captured by value because the script runs later, inside InsertRecord. The
        // editor's fields are found by object name, which is the column name with an E added.
        Runner.Queue([this, bad](QDialog* d) {
            // The two adjacent literals are joined into CUR_DENOTEE, the same name that is written
            // in one piece further down.
            d->findChild<QLineEdit*>(QStringLiteral("CUR_DENOTE"
                                                    "E"))
                ->setText(QStringLiteral("GBP"));
            d->findChild<QLineEdit*>(QStringLiteral("CUR_NAMEE"))->setText(QStringLiteral("Фунт"));
            auto* rate = d->findChild<QLineEdit*>(QStringLiteral("CUR_RATE_USDE"));
            rate->setText(QString::fromUtf8(bad));
            // Emits the signal for all line edits after the values are set, since setText does not
            // send it and the editor would not see them as typed.
            for (auto* e : d->findChildren<QLineEdit*>())
                Q_EMIT e->textEdited(e->text());
            PressOk(d);
            EXPECT_TRUE(d->isVisible()) << bad;
            EXPECT_FALSE(Dialogs_.ShownTexts().isEmpty());
            return 0;
        });
        EXPECT_FALSE(form.Panel->InsertRecord()) << bad;
    }
    // Three refused attempts leave the three currencies the fixture starts with: 100, 101 and 102.
    EXPECT_EQ(Count("select count(*) from CURRENCY"), 3);
    Runner.Queue([](QDialog* d) {
        d->findChild<QLineEdit*>(QStringLiteral("CUR_DENOTEE"))->setText(QStringLiteral("GBP"));
        d->findChild<QLineEdit*>(QStringLiteral("CUR_NAMEE"))->setText(QStringLiteral("Фунт"));
        // The rate is typed with a comma and must reach the column as the number 115.5.
        d->findChild<QLineEdit*>(QStringLiteral("CUR_RATE_USDE"))->setText(QStringLiteral("115,5"));
        for (auto* e : d->findChildren<QLineEdit*>())
            Q_EMIT e->textEdited(e->text());
        PressOk(d);
        return 0;
    });
    EXPECT_TRUE(form.Panel->InsertRecord());
    EXPECT_DOUBLE_EQ(
        SelectFloat(QStringLiteral("select CUR_RATE_USD from CURRENCY where CUR_DENOTE = 'GBP'")),
        115.5);

    // The base currency: neither denotation nor rate; the dollar: its rate only.
    struct TCase
    {
        double Key;
        bool Denote, Rate;
    } cases[] = {{100, false, false}, {101, false, true}, {102, true, true}};
    for (const TCase& c : cases) {
        // An ASSERT, because a failed search would leave another row current and the checks in the
        // script would then describe the wrong currency.
        ASSERT_TRUE(form.Panel->List().Locate(QStringLiteral("CURRENCY_NO"), c.Key));
        Runner.Queue([c](QDialog* d) {
            EXPECT_EQ(d->findChild<QLineEdit*>(QStringLiteral("CUR_DENOTEE"))->isEnabled(),
                      c.Denote)
                << c.Key;
            EXPECT_EQ(d->findChild<QLineEdit*>(QStringLiteral("CUR_RATE_USDE"))->isEnabled(),
                      c.Rate)
                << c.Key;
            return 0;
        });
        form.Panel->UpdateRecord();
    }
}

TEST_P(CurrenciesTest, SystemCurrenciesStayAndReferencesRefuseTheDelete)
{
    TCursForm form;
    form.Panel->Refresh();
    // Moving the query does not by itself guarantee fresh buttons, so UpdateCommands is called
    // before the button is read. DeleteCurrency is also called directly, to show that the refusal
    // does not depend on the button alone.
    for (double key : {100.0, 101.0}) {
        ASSERT_TRUE(form.Panel->List().Locate(QStringLiteral("CURRENCY_NO"), key));
        form.UpdateCommands();
        EXPECT_FALSE(form.Panel->DelBtn->isEnabled()) << key;
        EXPECT_FALSE(form.DeleteCurrency()) << key;
    }
    // Referred to by the charged side of an operation only.
    AddPsa(1, 0, 10, 102, 100, 0, 100, 1, 90);
    // Currency 102 is not a system row, so its button is enabled and the refusal comes from the
    // reference check: the operation above is charged in 102 while its paid side is in 100. The
    // message names the table that still refers to it.
    ASSERT_TRUE(form.Panel->List().Locate(QStringLiteral("CURRENCY_NO"), 102.0));
    form.UpdateCommands();
    EXPECT_TRUE(form.Panel->DelBtn->isEnabled());
    EXPECT_FALSE(form.DeleteCurrency());
    EXPECT_TRUE(Dialogs_.ShownTexts().last().contains(QStringLiteral("ПЛАТЕЖНЫЕ ОПЕРАЦИИ")));
    // With the operation gone nothing refers to the currency, and the same call now asks for
    // confirmation and succeeds, leaving the two system rows.
    Exec("delete from PATSALDO");
    Dialogs_.QueueAnswer(QB::Yes);
    EXPECT_TRUE(form.DeleteCurrency());
    EXPECT_EQ(Count("select count(*) from CURRENCY"), 2);
}

// TEST_P cases do not run until their suite is instantiated, so each of the two fixtures needs its
// own line here. The plain TEST cases above need none.
KV_INSTANTIATE_ENGINES(OrgCardTest);
KV_INSTANTIATE_ENGINES(CurrenciesTest);
