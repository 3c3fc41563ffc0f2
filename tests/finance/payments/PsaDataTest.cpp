// The payment operation's rules: types and their proposals, the account's state in each
// currency, closing a fully paid account to the kopeck, the checks that refuse before anything is
// written, the receipt amounts and the one delete routine.
#include "PsaFixture.h"

using QB = QMessageBox;

class PsaDataTest : public TPsaTest
{
};

TEST(PsaTypes, EachTypeProposesItsSumsNameAndOrganisation)
{
    TPaymentDefaults d;
    d.SumKre = 100.005; // passes through its two-decimal text
    d.SumDeb = 80;
    d.Deposit = 500;
    d.WithdrawalName = QStringLiteral("Снято с предоплаты на счет 7");
    const TPsaEdition clinic = PsaEditionOf(QStringLiteral("KARVELIN"));
    struct TCase
    {
        const char* Type;
        double Kre, Deb;
        const char* Name;
        bool KreOn, DebOn;
        double Org;
    };
    const TCase cases[] = {
        {"P", 100.0, 80, "Нач. и Опл. за леч.<7>", true, true, -1},
        {"K", 100.0, 0, "Нач. за леч.<7>", true, false, -1},
        {"D", 0, 80, "Опл. за леч.<7>", false, true, -1},
        {"R", 0, 80, "Предоплата", false, true, -1},
        {"Z", 0, 80, "Залог", false, true, 10},
        {"V", 0, -500, "Возврат залога", false, true, 10},
        {"S", 0, 80, "Снято с предоплаты на счет 7", false, true, -1},
    };
    for (const TCase& c : cases) {
        const TPsaProposal p = ProposeClientType(QString::fromUtf8(c.Type), d, clinic, 7);
        EXPECT_DOUBLE_EQ(p.SumKre, c.Kre) << c.Type;
        EXPECT_DOUBLE_EQ(p.SumDeb, c.Deb) << c.Type;
        EXPECT_EQ(p.Name, QString::fromUtf8(c.Name)) << c.Type;
        EXPECT_EQ(p.KreOn, c.KreOn) << c.Type;
        EXPECT_EQ(p.DebOn, c.DebOn) << c.Type;
        EXPECT_DOUBLE_EQ(p.OrgNo, c.Org) << c.Type;
    }
    // The opener's name of a P operation replaces the edition's; another edition's prefixes.
    d.PresetName = QStringLiteral("По счетам: 7, 8");
    EXPECT_EQ(ProposeClientType(QStringLiteral("P"), d, clinic, 7).Name, d.PresetName);
    EXPECT_EQ(
        ProposeClientType(QStringLiteral("K"), d, PsaEditionOf(QStringLiteral("KARVFOOD")), 9).Name,
        QStringLiteral("Нач. по счету рест. <9>"));
    EXPECT_EQ(PsaEditionOf(QStringLiteral("KARVFOOD")).AccountLabel, QStringLiteral("Заказ:"));
}

TEST(PsaMoney, KopecksAreDecimalWithTheHalfToTheEvenNeighbour)
{
    EXPECT_EQ(Kopecks(1234.56), 123456);
    EXPECT_EQ(Kopecks(0.125), 12);
    EXPECT_EQ(Kopecks(0.135), 14);
    EXPECT_EQ(Kopecks(2.675), 268); // 267.49999... in binary, a half as typed
    EXPECT_EQ(Kopecks(-0.125), -12);
    EXPECT_EQ(Kopecks(1000.0 - 699.7), 30030);
    EXPECT_EQ(MoneyText(-0.004), QStringLiteral("0.00")); // no negative zero
}

TEST_P(PsaDataTest, AccountStateCountsEachCurrencyByItsKey)
{
    SetCourseDue(10000);
    AddPsa(1, "K", 10000, 100, 1, 0, 100, 1, 90);                   // charged in roubles
    AddPsa(2, "D", 0, 100, 1, 300, 100, 1, 90);                     // paid in roubles
    AddPsa(3, "D", 0, 101, 90, 90, 101, 90, 90);                    // paid 90 dollars
    AddPsa(4, "Z", 0, 100, 1, 5000, 100, 1, 90, 500, 10);           // a deposit: not the account's
    AddPsa(5, "D", 0, 100, 1, 100, 100, 1, 90, 501);                // another course
    Exec("update PATSALDO set PSA_ORG_NO = NULL where PSA_NO = 2"); // the client's own
    const TAccountState base = AccountStateOf(500, 100);
    EXPECT_DOUBLE_EQ(base.Total, 10000);
    EXPECT_DOUBLE_EQ(base.Charged, 10000);
    EXPECT_DOUBLE_EQ(base.Paid, 8400);
    EXPECT_DOUBLE_EQ(base.Remaining, 1600);
    EXPECT_DOUBLE_EQ(base.Undercharged, 0);
    EXPECT_FALSE(base.Closed);
    const TAccountState usd = AccountStateOf(500, 101);
    EXPECT_EQ(Kopecks(usd.Charged), 11111);
    EXPECT_EQ(Kopecks(usd.Paid), 9333);
    // A third currency counts each side by its value over that currency's rate (100).
    const TAccountState eur = AccountStateOf(500, 102);
    EXPECT_DOUBLE_EQ(eur.Charged, 100);
    EXPECT_DOUBLE_EQ(eur.Paid, 84);
    // No account: an empty state.
    EXPECT_DOUBLE_EQ(AccountStateOf(0, 100).AccountNo, -1);
    Exec("update ORDERS set ORD_PAID = :D where ORD_NO = 500", {{"D", ServerNow()}});
    EXPECT_TRUE(AccountStateOf(500, 100).Closed);
}

// An account charged in a currency that is neither the dollar nor the base one shows what was
// paid: in that currency as it stands, in another by its value. Only what is left is proposed
// and closes the account; paying the whole total again is refused.
TEST_P(PsaDataTest, AccountInAThirdCurrencyCountsWhatWasPaid)
{
    SetCourseDue(100, 102);
    AddPsa(1, "K", 100, 102, 100, 0, 102, 100, 90); // 100 euros charged
    AddPsa(2, "D", 0, 102, 100, 60, 102, 100, 90);  // 60 euros paid
    AddPsa(3, "D", 0, 102, 100, 2000, 100, 1, 90);  // and 2000 roubles: 20 euros
    TPsaStore s;
    s.Type = QStringLiteral("D");
    s.Date = ServerNow();
    s.AccountNo = 500;
    s.State = AccountStateOf(500, 102);
    EXPECT_DOUBLE_EQ(s.State.Charged, 100);
    EXPECT_DOUBLE_EQ(s.State.Paid, 80);
    EXPECT_DOUBLE_EQ(s.State.Undercharged, 0);
    EXPECT_DOUBLE_EQ(s.State.Remaining, 20);
    s.SumDeb = 100;
    bool close = false;
    EXPECT_FALSE(CheckPsaStore(s, close));
    EXPECT_TRUE(Dialogs_.ShownTexts().last().startsWith(QStringLiteral("Общая сумма оплаты")));
    s.SumDeb = 20;
    EXPECT_EQ(AccountClosing(s), TCloseAccount::Ask);
}

TEST_P(PsaDataTest, AccountClosesOnExactlyWhatIsDueNotAKopeckOff)
{
    SetCourseDue(1000);
    AddPsa(1, "P", 699.7, 100, 1, 699.7, 100, 1, 90);
    TPsaStore s;
    s.AccountNo = 500;
    s.State = AccountStateOf(500, 100);
    s.SumKre = 300.30; // 1000 - 699.7 is 300.2999... in binary
    s.SumDeb = 300.30;
    EXPECT_EQ(AccountClosing(s), TCloseAccount::Ask);
    SetRights({PsaRight::CloseSilently});
    EXPECT_EQ(AccountClosing(s), TCloseAccount::Silently);
    for (double off : {0.01, -0.01}) {
        s.SumDeb = 300.30 + off;
        EXPECT_EQ(AccountClosing(s), TCloseAccount::No) << off;
    }
    // An existing operation closes when nothing stays due; a closed account never again.
    s.IsNew = false;
    s.State.Undercharged = s.State.Remaining = 0.000001;
    EXPECT_EQ(AccountClosing(s), TCloseAccount::Silently);
    s.State.Closed = true;
    EXPECT_EQ(AccountClosing(s), TCloseAccount::No);
}

TEST_P(PsaDataTest, StoreChecksRefuseInOrderAndAnswerTheClosing)
{
    TPsaStore s;
    s.Type = QStringLiteral("P");
    s.Date = ServerNow();
    s.AccountNo = 500;
    s.State = AccountStateOf(500, 100);
    s.SumKre = s.SumDeb = 1234.56;
    bool close = false;
    // Read-only: refused, and a receipt says it cannot be printed.
    SetRights({PsaRight::ReadOnly});
    s.Receipt = true;
    EXPECT_FALSE(CheckPsaStore(s, close));
    EXPECT_EQ(Dialogs_.ShownTexts().last(), QStringLiteral("Чек не может быть распечатан."));
    SetRights({});
    s.Receipt = false;
    // Back-dated without the right.
    s.Date = ServerNow().addDays(-1);
    EXPECT_FALSE(CheckPsaStore(s, close));
    EXPECT_EQ(Dialogs_.ShownTexts().last(),
              QStringLiteral("Ограничение доступа: Вам запрещено вводить операции задним числом."));
    SetRights({PsaRight::Backdate});
    // A kopeck above what remains.
    s.SumDeb = 1234.57;
    EXPECT_FALSE(CheckPsaStore(s, close));
    EXPECT_TRUE(Dialogs_.ShownTexts().last().startsWith(QStringLiteral("Общая сумма оплаты")));
    // Exactly what remains: asked whether to close; No still stores.
    s.SumDeb = 1234.56;
    Dialogs_.QueueAnswer(QB::No);
    EXPECT_TRUE(CheckPsaStore(s, close));
    EXPECT_FALSE(close);
    Dialogs_.QueueAnswer(QB::Yes);
    EXPECT_TRUE(CheckPsaStore(s, close));
    EXPECT_TRUE(close);
    // A prepayment asks first; No refuses.
    s.Type = QStringLiteral("R");
    s.AccountNo = 0;
    Dialogs_.QueueAnswer(QB::No);
    EXPECT_FALSE(CheckPsaStore(s, close));
    EXPECT_TRUE(Dialogs_.AllAnswersUsed());
    // Nothing of it wrote a row.
    EXPECT_EQ(Count("select count(*) from PATSALDO"), 0);
    EXPECT_EQ(Num("select count(*) from ORDERS where ORD_PAID is not null"), 0);
}

// A paid amount below zero is refused unless the operation gives money back.
TEST_P(PsaDataTest, NegativePaymentOnlyWhereTheTypeGivesMoneyBack)
{
    struct Case
    {
        const char* Type;
        int ReceiptType;
        bool Allowed;
    };
    const Case cases[] = {
        {"P", 0, false}, {"K", 0, false}, {"D", 0, false}, {"R", 0, false}, {"Z", 0, false},
        {"P", 1, false}, {"P", 4, false}, {"V", 0, true},  {"S", 0, true},  {"P", 2, true},
        {"D", 5, true},  {"P", 6, true},
    };
    for (const Case& c : cases) {
        TPsaStore s;
        s.Type = QLatin1String(c.Type);
        s.ReceiptType = c.ReceiptType;
        s.Date = ServerNow();
        s.SumDeb = -10;
        bool close = false;
        Dialogs_.Clear();
        // Refused before the prepayment's question is asked.
        EXPECT_EQ(CheckPsaStore(s, close), c.Allowed) << c.Type << c.ReceiptType;
        EXPECT_EQ(!Dialogs_.ShownTexts().isEmpty() &&
                      Dialogs_.ShownTexts().first().startsWith(
                          QStringLiteral("Отрицательная сумма оплаты недопустима")),
                  !c.Allowed)
            << c.Type << c.ReceiptType;
        // Zero and positive amounts pass whatever the type.
        s.SumDeb = 0;
        if (s.Type == u"R" || s.Type == u"Z")
            Dialogs_.QueueAnswer(QB::Yes);
        EXPECT_TRUE(CheckPsaStore(s, close)) << c.Type;
    }
    EXPECT_TRUE(Dialogs_.AllAnswersUsed());
}

TEST_P(PsaDataTest, ReadOnlyUserClosesNoAccountInTheDataLayer)
{
    SetRights({PsaRight::ReadOnly});
    EXPECT_FALSE(ClosePaidAccount(500, ServerNow()));
    EXPECT_FALSE(ConfirmCloseAccount(500, ServerNow(), QStringLiteral("сегодня")));
    EXPECT_EQ(Count("select count(*) from ORDERS where ORD_PAID is not null"), 0);
    SetRights({});
    // Back-dated without the right: refused before the question.
    EXPECT_FALSE(ConfirmCloseAccount(500, ServerNow().addDays(-3), QStringLiteral("давно")));
    Dialogs_.QueueAnswer(QB::Yes);
    EXPECT_TRUE(ConfirmCloseAccount(500, ServerNow(), QStringLiteral("сегодня")));
    EXPECT_TRUE(Dialogs_.AllAnswersUsed());
    EXPECT_TRUE(ClosePaidAccount(500, ServerNow()));
    EXPECT_EQ(Count("select count(*) from ORDERS where ORD_PAID is not null"), 1);
}

TEST(PsaReceipt, TypesSetTheirTextsAndAmounts)
{
    const TReceiptFields sale = ReceiptForType(1, 77, 500, 1234.56, 1234.56);
    EXPECT_EQ(sale.Text, QStringLiteral("Оплата по счету 500"));
    EXPECT_DOUBLE_EQ(sale.Sum, 1234.56);
    EXPECT_FALSE(sale.NameFollows);
    const TReceiptFields annul = ReceiptForType(2, 77, 500, 1234.56, 1234.56);
    EXPECT_DOUBLE_EQ(annul.PsaNu, 0);
    EXPECT_DOUBLE_EQ(annul.SumDeb, 0);
    EXPECT_DOUBLE_EQ(annul.SumKre, 0);
    const TReceiptFields out = ReceiptForType(5, 77, 0, 300, 0);
    EXPECT_DOUBLE_EQ(out.SumDeb, -300);
    EXPECT_DOUBLE_EQ(out.Sum, 300);
    EXPECT_EQ(out.Text, QStringLiteral("Выплата из кассы"));
    EXPECT_DOUBLE_EQ(ReceiptSumFor(6, -300, 0), 300);
    EXPECT_DOUBLE_EQ(ReceiptSumFor(4, 50, 0), 50);
    EXPECT_DOUBLE_EQ(ReceiptSumFor(2, 50, 7), 7);
}

TEST_P(PsaDataTest, DeleteRefusesAVerifiedOperationAndAuditsTheOther)
{
    SetRights({AuditEvent::PsaDel});
    AddPsa(1, "P", 10, 100, 1, 10, 100, 1, 90);
    AddPsa(2, "P", 20, 100, 1, 20, 100, 1, 90);
    Exec("update PATSALDO set PSA_CHECK = 1 where PSA_NO = 1");
    EXPECT_FALSE(DeletePaymentOperation(1));
    Dialogs_.QueueAnswer(QB::Cancel);
    EXPECT_FALSE(DeletePaymentOperation(2));
    Dialogs_.QueueAnswer(QB::Ok);
    EXPECT_TRUE(DeletePaymentOperation(2));
    EXPECT_EQ(Count("select count(*) from PATSALDO"), 1);
    EXPECT_EQ(Count("select count(*) from LOG where LOG_ACTION = 'D' and LOG_TAB_NO = 2 and "
                    "LOG_FUN_NO = 105022"),
              1);
    // A read-only user deletes nothing, even through the routine.
    Exec("update PATSALDO set PSA_CHECK = 0");
    SetRights({PsaRight::ReadOnly});
    EXPECT_FALSE(DeletePaymentOperation(1));
    EXPECT_EQ(Count("select count(*) from PATSALDO"), 1);
}

TEST_P(PsaDataTest, ClientSaldosSplitOwnAndOrganisationPaid)
{
    AddPsa(1, "P", 100, 100, 1, 40, 100, 1, 90);
    AddPsa(2, "P", 10, 101, 90, 0, 101, 90, 90, 0, 5);
    Exec("update PATSALDO set PSA_ORG_NO = NULL where PSA_NO = 1");
    EXPECT_DOUBLE_EQ(ClientOwnSaldo(30), -60);
    EXPECT_DOUBLE_EQ(ClientOrgSaldo(30), -900);
}

KV_INSTANTIATE_ENGINES(PsaDataTest);
