// Organisations: the list statements, the balance in two currencies, the deletes, groups and the
// read-only right over every write.
#include "OrgsFixture.h"

#include "core/lib/BaseData.h"

#include <functional>

using QB = QMessageBox::StandardButton;

// --- balance ---

class OrgBalanceTest : public TOrgsTest
{
};

// An operation counts as paid minus charged, each side converted at its own rate, and the dollar
// balance divides the result by the operation's own dollar rate. The expected totals for
// organisation 5 are therefore 2300 roubles and 12.5 dollars. The fourth operation adds 500 / 100
// = 5 dollars although its payment method is 121.
TEST_P(OrgBalanceTest, BalanceInBaseCurrencyAndDollarsOverAllOperations)
{
    AddOrg(5, "Страховая А", "INS");
    AddOrg(6, "Другая");
    // 1000 roubles charged, the dollar at 80: -1000 roubles, -12.5 dollars.
    AddPsa(1, 5, 1000, 100, 1, 0, 100, 1, 80);
    // 20 dollars paid at 90: +1800 roubles, +20 dollars.
    AddPsa(2, 5, 0, 101, 90, 20, 101, 90, 90);
    // 10 euros paid at 100 with no dollar rate: +1000 roubles, nothing in dollars (and no
    // division by zero).
    AddPsa(3, 5, 0, 102, 100, 10, 102, 100, 0);
    // Hidden payment method and a filter of the card do not matter for the balance.
    AddPsa(4, 5, 0, 100, 1, 500, 100, 1, 100, 0, 121);
    AddPsa(5, 6, 99999, 100, 1, 0, 100, 1, 90); // another organisation
    // Operation 5 belongs to organisation 6, so a statement that lost its filter by organisation
    // would be off by 99999 roubles here.
    const TOrgBalance b = OrgBalance(5);
    EXPECT_DOUBLE_EQ(b.Rub, -1000 + 1800 + 1000 + 500);
    EXPECT_DOUBLE_EQ(b.Usd, -12.5 + 20 + 5);
    // No organisation 77 was added and it has no operations. A sum over no rows is null in SQL,
    // and the balance must still come back as plain zeros.
    const TOrgBalance none = OrgBalance(77);
    EXPECT_DOUBLE_EQ(none.Rub, 0);
    EXPECT_DOUBLE_EQ(none.Usd, 0);
}

// This is a plain TEST because the conversion is pure arithmetic on its arguments and needs no
// database. The two sums and their rates stay the same in each case; the currency of the totals
// and the dollar rate vary.
TEST(OrgPaymentSums, ConvertedByTheTotalsCurrency)
{
    // Denote is the currency the totals are shown in. With "USD" and a rate of 80 the charge is
    // 1000 * 1 / 80 = 12.5 and the payment 20 * 90 / 80 = 22.5. With the base currency the same
    // sums stay in roubles, 1000 and 20 * 90 = 1800, and the dollar rate plays no part.
    struct TCase
    {
        const char* Denote;
        double Usd;
        bool Converted;
        double Kre, Deb;
    } cases[] = {
        {"USD", 80, true, 1000.0 * 1 / 80, 20.0 * 90 / 80},
        {"руб.", 80, true, 1000, 1800},
        {"EUR", 80, false, 0, 0},
        {"USD", 0, false, 0, 0}, // no dollar rate: nothing to divide by
    };
    for (const TCase& c : cases) {
        // Both results start at zero, so the cases that are not converted pass whether the
        // function writes zeros or leaves its outputs alone. What it must not do there is return a
        // partly converted pair.
        double kre = 0, deb = 0;
        EXPECT_EQ(ConvertPaymentSums(QString::fromUtf8(c.Denote), QStringLiteral("руб."), 1000, 1,
                                     20, 90, c.Usd, kre, deb),
                  c.Converted)
            << c.Denote << " " << c.Usd;
        EXPECT_DOUBLE_EQ(kre, c.Kre) << c.Denote;
        EXPECT_DOUBLE_EQ(deb, c.Deb) << c.Denote;
    }
}

// --- the window's statement and the picker's ---

class OrgListsSqlTest : public TOrgsTest
{
protected:
    // The six rows are built so that each filter has a row it must take and a near miss it must
    // leave: Cyrillic "альфа" against Latin "ALFA", a payment method of 121 against none, and
    // codes that differ in case or hold a wildcard.
    void SetUp() override
    {
        TOrgsTest::SetUp();
        // A failed ASSERT in the base SetUp returns from that function alone, so this one has to
        // check for it. Without the check the inserts would run against a database that was not
        // prepared.
        if (HasFailure())
            return;
        AddOrg(1, "Альфа", "ORG", 120, "AL1");
        AddOrg(2, "Бета-страх", "INS", 120, "be2");
        AddOrg(3, "Семья Ивановых", "FAM", 120, "FAM");
        AddOrg(4, "Скрытая альфа", "ORG", 121, "AL4");
        // The payment method is null here. In SQL a bare comparison with 121 is neither true nor
        // false for null, so a careless "not 121" condition would drop this row from the list.
        AddOrg(5, "Без формы ALFA", "ORG", QVariant(), "X");
        // The apostrophe in the name and the percent sign in the code would break or widen a
        // statement that took them as SQL syntax.
        AddOrg(6, "O'Brien & Co", "ORG", 120, "AL%");
    }
};

TEST_P(OrgListsSqlTest, WindowFiltersByKindSearchAndHiddenRows)
{
    // The lambda takes the filter by value and forces the sort to the key. The lists below can
    // then be compared in order, and the caller's filter stays unchanged for its next use.
    const auto keys = [](TOrgsFilter f) {
        f.Sort = QStringLiteral("ORG_NO");
        return Keys(BuildOrgsSql(f), QStringLiteral("ORG_NO"));
    };
    TOrgsFilter all;
    // No kind ticked: every kind; the system row 0 never; method 121 hidden without "+"; a row
    // without a payment method listed.
    EXPECT_EQ(keys(all), (QList<double>{1, 2, 3, 5, 6}));
    // Row 4 appears with the hidden rows, but the system row 0 is still left out: the two
    // exclusions are independent of each other.
    all.ShowHidden = true;
    EXPECT_EQ(keys(all), (QList<double>{1, 2, 3, 4, 5, 6}));
    TOrgsFilter fam;
    fam.Fam = true;
    EXPECT_EQ(keys(fam), (QList<double>{3}));
    TOrgsFilter orgIns;
    // Ticked kinds add up: ORG gives 1, 5 and 6, INS gives 2. Row 4 is also an ORG but stays
    // hidden because ShowHidden is off in this filter.
    orgIns.Org = orgIns.Ins = true;
    EXPECT_EQ(keys(orgIns), (QList<double>{1, 2, 5, 6}));

    TOrgsFilter name;
    name.Text = QStringLiteral("альфа");
    // Hidden rows are switched on so that there are two matches, one at the start of the name (row
    // 1) and one inside it (row 4). Row 5 is written in Latin letters and must not match.
    name.ShowHidden = true;
    EXPECT_EQ(keys(name), (QList<double>{1, 4})) << "anywhere, any case";
    name.FromWordStart = true;
    // Row 4, "Скрытая альфа", drops out although its second word begins with the text. The flag
    // ties the search to the start of the whole name, not to the start of a word within it.
    EXPECT_EQ(keys(name), (QList<double>{1}));
    // Quotes and wildcards are plain characters of the text.
    name.FromWordStart = false;
    name.Text = QStringLiteral("o'brien");
    EXPECT_EQ(keys(name), (QList<double>{6}));
    TOrgsFilter code;
    code.Mode = TOrgsMode::Code;
    code.Text = QStringLiteral("al%");
    // As a wildcard, "al%" would also have found AL1 of row 1. Finding row 6 alone shows that the
    // percent sign is matched literally and that the case of a code is ignored in this window.
    EXPECT_EQ(keys(code), (QList<double>{6}));
    TOrgsFilter pin;
    pin.Mode = TOrgsMode::Pin;
    pin.Text = QStringLiteral("3");
    EXPECT_EQ(keys(pin), (QList<double>{3}));
    pin.Text = QStringLiteral("3) or (1=1");
    // The result equals the unfiltered list, and row 4 is still missing. Had the text reached the
    // statement, its "or" could have undone the other conditions as well. The picker treats the
    // same kind of input differently and finds nothing.
    EXPECT_EQ(keys(pin), (QList<double>{1, 2, 3, 5, 6})) << "not a number: ignored";
}

// The picker offers every organisation, whatever the user's rights: the system row "N/A" and
// those of payment method 121 too.
TEST_P(OrgListsSqlTest, PickerModesOfferEveryOrganisation)
{
    // Each case gives a search mode, the typed text and the keys expected. The order of the keys
    // has no meaning, because both lists are sorted before they are compared.
    struct TCase
    {
        TOrgPickMode Mode;
        const char* Text;
        QList<double> Keys;
    } cases[] = {
        {TOrgPickMode::Name, "АЛЬФА", {4, 1}}, // contains, any case; 4 is of method 121
        {TOrgPickMode::Name, "", {5, 0, 6, 2, 1, 3, 4}},
        {TOrgPickMode::Code, "AL", {6, 1, 4}}, // starts with, case as typed
        {TOrgPickMode::Code, "al", {}},
        {TOrgPickMode::Code, "be", {2}},
        {TOrgPickMode::Pin, "2", {2}},
        {TOrgPickMode::Pin, "0", {0}}, // the system row
        {TOrgPickMode::Pin, "4", {4}},
        {TOrgPickMode::Pin, "2 or 1=1", {}}, // not a number: nothing
        {TOrgPickMode::Pin, "x'", {}},
    };
    // Each search runs without and with the right to see hidden rows, and both runs must give the
    // same keys. This keeps the picker apart from the window's list, where payment method 121 is
    // hidden by default.
    for (const bool right : {false, true}) {
        // The checker grants at most one right, ShowHidden, and refuses any other function number.
        // It captures the flag by value, so it does not depend on the loop variable staying alive.
        SetUserFunctionChecker([right](int f) { return right && f == OrgRight::ShowHidden; });
        for (const TCase& c : cases) {
            const QList<double> keys =
                Keys(BuildOrgPickerSql(c.Mode, QString::fromUtf8(c.Text), QStringLiteral("ORG_NAME")),
                     QStringLiteral("ORG_NO"));
            QList<double> expected = c.Keys;
            std::sort(expected.begin(), expected.end());
            QList<double> got = keys;
            std::sort(got.begin(), got.end());
            EXPECT_EQ(got, expected) << int(c.Mode) << " " << c.Text << " " << right;
        }
    }
    // The checker is set through a free function and outlives this test's local variables, so it
    // has to be taken off again. The loops above use EXPECT and not ASSERT, which means a mismatch
    // cannot return early and skip this line.
    SetUserFunctionChecker(nullptr);
}

// Picker scripts are queued before the call that opens the window, because that call does not
// return until the window is closed. Three outcomes are followed: OK, a dismissal with no script,
// and Cancel with a prefilled search.
TEST_P(OrgListsSqlTest, PickerHandsBackKeyAndNameAndCancelKeepsTheCallersValue)
{
    // SelectOrg of the library opens this window.
    Runner.Queue([](QDialog* d) {
        auto* form = static_cast<TOrgSelForm*>(d);
        EXPECT_EQ(form->SearchE->text(), QString());
        form->ModeCB->setCurrentIndex(1); // by PIN
        form->SearchE->setText(QStringLiteral("2"));
        // No search button is pressed: changing the text is enough to refresh the list and make
        // the match current.
        EXPECT_EQ(form->CurrentNo(), 2);
        PressOk(d);
        // The script returns 0 even though OK was pressed, and RunPicker still reports success.
        // The result set by the button is the one that counts.
        return 0;
    });
    TPickResult r;
    ASSERT_TRUE(RunPicker(TPickerKind::Org, {}, r));
    EXPECT_EQ(Runner.ShownNames().last(), QStringLiteral("OrgSelForm"));
    EXPECT_EQ(r.Key, 2);
    EXPECT_EQ(r.Name, QStringLiteral("Бета-страх"));
    Runner.QueueResult(0);
    EXPECT_FALSE(RunPicker(TPickerKind::Org, {}, r));
    // The second call is dismissed, and r still holds the key of the first. A caller may therefore
    // pass in its current value and keep it when the user changes his mind.
    EXPECT_EQ(r.Key, 2);

    // The starting values match no organisation of the fixture, so any write to them on the
    // cancelled path would show.
    double key = 9;
    QString name = QStringLiteral("прежнее");
    Runner.Queue([](QDialog* d) {
        auto* form = static_cast<TOrgSelForm*>(d);
        // The caller's text is already in the search box and already applied: "семья" finds "Семья
        // Ивановых" whatever the case, and row 3 is current before anything is typed.
        EXPECT_EQ(form->SearchE->text(), QStringLiteral("семья"));
        EXPECT_EQ(form->CurrentNo(), 3);
        return 0; // cancelled
    });
    EXPECT_FALSE(SelectOrganisation(QStringLiteral("семья"), key, name));
    EXPECT_EQ(key, 9);
    EXPECT_EQ(name, QStringLiteral("прежнее"));
}

// Two modal windows are nested here: the picker's script queues the card's script and then calls
// NewOrg, which opens the card. Queuing it after that call would be too late.
TEST_P(OrgListsSqlTest, PickerNewOrganisationIsCurrentAfterTheCard)
{
    Runner.Queue([this](QDialog* d) {
        auto* form = static_cast<TOrgSelForm*>(d);
        form->SearchE->setText(QStringLiteral("Гамма"));
        EXPECT_TRUE(form->Grid->IsEmpty());
        Dialogs_.QueueAnswer(QB::Yes); // the reminder
        Runner.Queue([](QDialog* card) {
            auto* org = static_cast<TOrgForm*>(card);
            // The text that found nothing becomes the name of the new organisation, so the user
            // does not type it twice.
            EXPECT_EQ(org->NameE->text(), QStringLiteral("Гамма"));
            PressOk(card);
            return 0;
        });
        EXPECT_TRUE(form->NewOrg());
        // After the card is stored the picker has to read its list again and stand on the new row,
        // otherwise OK would hand back nothing or another organisation.
        EXPECT_EQ(form->CurrentName(), QStringLiteral("Гамма"));
        PressOk(d);
        return 0;
    });
    double key = 0;
    QString name;
    ASSERT_TRUE(SelectOrganisation(QString(), key, name));
    EXPECT_EQ(name, QStringLiteral("Гамма"));
    // The key handed back must be that of the stored row. Nothing in the script chose a kind, so
    // ORG is what a new organisation gets when it is made from the picker.
    EXPECT_EQ(Count("select count(*) from ORGANIZATIONS where ORG_NO = :K AND ORG_TYPE = 'ORG'",
                    {{QStringLiteral("K"), key}}),
              1);
}

// --- deletes ---

class OrgDeleteTest : public TOrgsTest
{
protected:
    // Organisation 5 starts with two links that do not block its delete: a group membership and
    // person 50, who belongs to it through PER_OWN_ORG_NO. The references that do block it are
    // added case by case in the tests.
    void SetUp() override
    {
        TOrgsTest::SetUp();
        if (HasFailure())
            return;
        AddOrg(5, "Страховая", "INS");
        Exec("insert into ORGLISTS (OLI_NO, OLI_NAME) values (1, 'Группа')");
        Exec("insert into ORGLIS (OIL_OLI_NO, OIL_ORG_NO) values (1, 5)");
        Exec("insert into PERSONS (PER_NO, PER_FULL_NAME, PER_OWN_ORG_NO) values (50, 'Член', 5)");
        // The tests below that look for a row in LOG run with the matching audit event in this
        // set. A test that calls SetRights again has to bring its event back before it expects
        // such a row.
        SetRights({AuditEvent::OrgDel, AuditEvent::OrdDel});
    }
};

// Each case adds one reference to organisation 5 and expects a refusal that names the place of the
// reference. No answer is queued, so the refusal has to come before the question whether to
// delete.
TEST_P(OrgDeleteTest, EachReferenceRefusesTheDeleteWithItsMessage)
{
    struct TCase
    {
        const char* Insert;
        const char* Message;
    } cases[] = {
        {"insert into PERSONS (PER_NO, PER_ORG_NO) values (60, 5)", "ПЕРСОНЫ"},
        {"insert into CONTRACTS (CNT_NO, CNT_ORG_NO) values (60, 5)", "ДОГОВОРЫ"},
        {"insert into OSFSBILLS (OSB_NO, OSB_TO_ORG_NO) values (60, 5)", "НАКЛАДНЫЕ"},
        {"insert into PATSALDO (PSA_NO, PSA_ORG_NO) values (60, 5)", "ПЛАТЕЖНЫЕ"},
        {"insert into PREFERENCES (PRE_NO, PRE_OUR_ORG_NO) values (60, 5)", "УСТАНОВКИ"},
        {"insert into VISITS (VIS_NO, VIS_ORG_NO) values (60, 5)", "КОНТАКТЫ"},
        {"insert into SERVICE_CARDS (SCS_NO, SCS_ORG_NO) values (60, 5)", "ПОЛИСЫ"},
    };
    for (const TCase& c : cases) {
        Exec(c.Insert);
        // Messages pile up over the loop, so they are cleared to make sure the last one belongs to
        // this case.
        Dialogs_.Clear();
        EXPECT_FALSE(DeleteOrganisation(5)) << c.Message;
        // This is an ASSERT because the next line takes the last element, which an empty list does
        // not have.
        ASSERT_FALSE(Dialogs_.ShownTexts().isEmpty()) << c.Message;
        EXPECT_TRUE(Dialogs_.ShownTexts().last().contains(QString::fromUtf8(c.Message)))
            << Dialogs_.ShownTexts().last().toStdString();
        EXPECT_EQ(Count("select count(*) from ORGANIZATIONS where ORG_NO = 5"), 1);
        EXPECT_EQ(Count("select count(*) from LOG"), 0);
        // Clear the reference for the next case.
        const QString table = QString::fromUtf8(c.Insert).section(u' ', 2, 2);
        // The table name is the third word of the insert, at index 2 counting from zero: "insert
        // into VISITS (..." gives VISITS. The whole table is emptied, so the first case also
        // removes person 50 of the fixture, on whom the later cases do not depend.
        ExecSqlText(QStringLiteral("delete from ") + table);
    }
}

TEST_P(OrgDeleteTest, DeleteTakesMembershipsAndAuditInOneTransaction)
{
    // A failing step undoes all of it, the audit row included.
    Db()->Exec(QStringLiteral("drop table ORGLIS"));
    // The question is answered with Yes, so the False below comes from the missing table and not
    // from the user.
    Dialogs_.QueueAnswer(QB::Yes);
    EXPECT_FALSE(DeleteOrganisation(5));
    EXPECT_EQ(Count("select count(*) from ORGANIZATIONS where ORG_NO = 5"), 1);
    EXPECT_EQ(Count("select count(*) from LOG"), 0);

    // The table is created again from the schema description. Dropping it took the membership row
    // along, so that row has to be inserted once more for the delete to have something to remove.
    Db()->Exec(CreateTableSql(*Schema463().Table(QStringLiteral("ORGLIS")), Db()->Engine()));
    Exec("insert into ORGLIS (OIL_OLI_NO, OIL_ORG_NO) values (1, 5)");
    Dialogs_.QueueAnswer(QB::Yes);
    EXPECT_TRUE(DeleteOrganisation(5));
    // The wording follows the kind of the organisation: number 5 is of kind INS, so the question
    // speaks of an insurance company.
    EXPECT_TRUE(Dialogs_.ShownTexts().contains(QStringLiteral("Удалить страховую компанию?")));
    EXPECT_EQ(Count("select count(*) from ORGANIZATIONS where ORG_NO = 5"), 0);
    EXPECT_EQ(Count("select count(*) from ORGLIS"), 0);
    EXPECT_EQ(Count("select count(*) from ORGLISTS"), 1) << "the group stays";
    EXPECT_EQ(Count("select count(*) from PERSONS where PER_NO = 50"), 1) << "members stay";
    EXPECT_EQ(Count("select count(*) from LOG where LOG_ACTION = 'D' and LOG_ORG_NO = 5 and "
                    "LOG_TABLE = 'ОРГАНИЗАЦИЯ'"),
              1);
    // The system row is never deleted.
    EXPECT_FALSE(DeleteOrganisation(0));
}

// The contract's rows form a tree: enclosure 11 hangs on contract 10, the attachment and the
// JOBENC row hang on the enclosure, and the ORDJOB row on the contract itself. Attachments and
// JOBENC rows are found through ENCLOSURES, so they must go before it.
TEST_P(OrgDeleteTest, ContractDeleteCascadesInOneTransactionAndKeepsInvoices)
{
    const auto fill = [this] {
        Exec("insert into CONTRACTS (CNT_NO, CNT_ORG_NO) values (10, 5)");
        Exec("insert into ENCLOSURES (ENC_NO, ENC_CNT_NO) values (11, 10)");
        Exec("insert into ATTACHMENTS (ATT_NO, ATT_ENC_NO) values (12, 11)");
        Exec("insert into JOBENC (JBE_JOB_NO, JBE_ENC_NO) values (13, 11)");
        Exec("insert into ORDJOB (OJB_NO, OJB_CNT_NO) values (14, 10)");
    };
    fill();
    // The invoice refers to the contract but is not part of the tree. It has to outlive the
    // contract with its number intact, as the last check shows.
    Exec("insert into ORDERS (ORD_NO, ORD_CNT_NO, ORD_ORG_NO) values (20, 10, 5)");
    Db()->Exec(QStringLiteral("drop table ORDJOB")); // the fourth statement fails
    Dialogs_.QueueAnswer(QB::Yes);
    EXPECT_FALSE(DeleteOrgContract(10));
    // The attachment is one of the rows that go before ORDJOB is reached. Finding it again shows
    // that the earlier deletes were rolled back and not merely left unfinished.
    EXPECT_EQ(Count("select count(*) from ATTACHMENTS"), 1) << "nothing half-deleted";
    EXPECT_EQ(Count("select count(*) from ENCLOSURES"), 1);

    Db()->Exec(CreateTableSql(*Schema463().Table(QStringLiteral("ORDJOB")), Db()->Engine()));
    Exec("insert into ORDJOB (OJB_NO, OJB_CNT_NO) values (14, 10)");
    // "No" is tried while every table is in place again, so the False here can only come from the
    // answer.
    Dialogs_.QueueAnswer(QB::No);
    EXPECT_FALSE(DeleteOrgContract(10));
    EXPECT_EQ(Count("select count(*) from CONTRACTS"), 1);
    Dialogs_.QueueAnswer(QB::Yes);
    EXPECT_TRUE(DeleteOrgContract(10));
    // The tables hold nothing but this contract's rows, so a count without a condition is enough
    // to prove that the whole tree has gone.
    for (const char* table : {"CONTRACTS", "ENCLOSURES", "ATTACHMENTS", "JOBENC", "ORDJOB"})
        EXPECT_EQ(SelectInt(QStringLiteral("select count(*) from ") + QLatin1String(table)), 0)
            << table;
    EXPECT_EQ(Count("select count(*) from ORDERS where ORD_CNT_NO = 10"), 1);
}

// One invoice goes through all the outcomes in turn: a failing statement, two refusals, a delete
// that keeps its payment operations and one that removes them. The steps share the rows and the
// order matters, because each starts from what the one before left behind.
TEST_P(OrgDeleteTest, InvoiceDeleteRemovesLinesAndHeaderTogether)
{
    // The invoice header and one row in each of four line tables. ORDPAS is left out because the
    // test drops and recreates it; its row is added by hand afterwards.
    const auto fill = [this] {
        Exec("insert into ORDERS (ORD_NO, ORD_ORG_NO, ORD_DOC1_NO, ORD_TOTAL_PRICE) values (30, "
             "5, 7, 150)");
        Exec("insert into ORDDIA (ODI_NO, ODI_ORD_NO) values (31, 30)");
        Exec("insert into ORDJOB (OJB_NO, OJB_ORD_NO) values (32, 30)");
        Exec("insert into ORDSTF (OSF_NO, OSF_ORD_NO) values (33, 30)");
        Exec("insert into ORDEST (ORE_NO, ORE_ORD_NO) values (34, 30)");
    };
    fill();
    // The last argument ties the operation to invoice 30, which makes it an invoice with payments
    // for the right checked below.
    AddPsa(35, 5, 150, 100, 1, 0, 100, 1, 90, 30);
    TInvoiceRow row{30, false, 7, 0, 150, {}};
    // A failing line table undoes the audit row, the lines and the header.
    Db()->Exec(QStringLiteral("drop table ORDPAS"));
    Dialogs_.QueueAnswer(QB::Yes);
    Dialogs_.QueueAnswer(QB::Yes);
    // Two answers are enough for this run, while a full delete takes three. The question about the
    // operations is therefore reached only after the line tables have been dealt with.
    EXPECT_FALSE(DeleteOrgInvoice(row));
    EXPECT_EQ(Count("select count(*) from ORDERS"), 1);
    EXPECT_EQ(Count("select count(*) from ORDDIA"), 1);
    EXPECT_EQ(Count("select count(*) from LOG"), 0);
    Db()->Exec(CreateTableSql(*Schema463().Table(QStringLiteral("ORDPAS")), Db()->Engine()));
    Exec("insert into ORDPAS (OPA_NO, OPA_ORD_NO) values (36, 30)");

    // Refusals: a closed invoice; a user who may not delete invoices with payments.
    row.Paid = true;
    // The flag is set in the row passed in and not in ORDERS, so the refusal is decided by what
    // the caller's row says. A caller with a stale row would get a stale decision.
    EXPECT_FALSE(DeleteOrgInvoice(row));
    EXPECT_TRUE(Dialogs_.ShownTexts().last().contains(QStringLiteral("Закрыт")));
    row.Paid = false;
    SetRights({OrgRight::NoPaidInvoiceDelete});
    // Invoice 30 has operation 35, so this right stops the delete. As with the closed invoice no
    // answer is queued, and the refusal has to come before any question.
    EXPECT_FALSE(DeleteOrgInvoice(row));
    EXPECT_TRUE(Dialogs_.ShownTexts().last().contains(QStringLiteral("#100057")));
    // The audit event was replaced together with the other rights above, and the LOG row checked
    // below needs it back.
    SetRights({AuditEvent::OrdDel});

    // "No" about the operations keeps them.
    Dialogs_.QueueAnswer(QB::Yes);
    Dialogs_.QueueAnswer(QB::Yes);
    Dialogs_.QueueAnswer(QB::No);
    EXPECT_TRUE(DeleteOrgInvoice(row));
    for (const char* table : {"ORDERS", "ORDDIA", "ORDJOB", "ORDSTF", "ORDEST", "ORDPAS"})
        EXPECT_EQ(SelectInt(QStringLiteral("select count(*) from ") + QLatin1String(table)), 0)
            << table;
    // Operation 35 survives and still carries the number of the deleted invoice. The next run
    // relies on that.
    EXPECT_EQ(Count("select count(*) from PATSALDO"), 1);
    EXPECT_EQ(Count("select count(*) from LOG where LOG_ORD_NO = 30 and LOG_ACTION = 'D'"), 1);
    // "Yes" removes them.
    fill();
    // Only the invoice and its lines were filled in again. The operation to be removed is the one
    // kept by the "No" above, found once more through invoice number 30.
    Dialogs_.QueueAnswer(QB::Yes);
    Dialogs_.QueueAnswer(QB::Yes);
    Dialogs_.QueueAnswer(QB::Yes);
    EXPECT_TRUE(DeleteOrgInvoice(row));
    EXPECT_EQ(Count("select count(*) from PATSALDO"), 0);
    // Eight answers were queued: two for the failed run and three for each full one. An unused
    // answer would mean that a question was skipped somewhere along the way.
    EXPECT_TRUE(Dialogs_.AllAnswersUsed());
}

// --- groups ---

class OrgGroupsTest : public TOrgsTest
{
protected:
    // Group 1 starts with all four organisations and group 2 empty, so whatever is later found in
    // group 2 was put there by the test.
    void SetUp() override
    {
        TOrgsTest::SetUp();
        if (HasFailure())
            return;
        // AddOrg takes a C string. The temporary byte array behind constData() lives until the end
        // of the full statement, which is long enough for the call.
        for (int i = 1; i <= 4; ++i)
            AddOrg(i, QStringLiteral("Орг %1").arg(i).toUtf8().constData());
        Exec("insert into ORGLISTS (OLI_NO, OLI_NAME, OLI_CODE) values (1, 'A', '1')");
        Exec("insert into ORGLISTS (OLI_NO, OLI_NAME, OLI_CODE) values (2, 'B', '2')");
        for (int i = 1; i <= 4; ++i)
            Exec("insert into ORGLIS (OIL_OLI_NO, OIL_ORG_NO) values (1, :O)",
                 {{QStringLiteral("O"), i}});
    }
    // The members are read with the window's own statement and not straight from ORGLIS. A wrong
    // group filter would therefore show here as well as a wrong membership.
    QList<double> Members(double group)
    {
        TOrgsFilter f;
        f.GroupNo = group;
        f.Sort = QStringLiteral("ORG_NO");
        return Keys(BuildOrgsSql(f), QStringLiteral("ORG_NO"));
    }
};

TEST_P(OrgGroupsTest, CutFromOneGroupAndPasteIntoAnotherMovesThem)
{
    TOrgsForm form;
    form.RefreshGroups();
    // The group list's current row decides which group the window works with. Locate moves it to
    // group 1 the way a click would.
    ASSERT_TRUE(form.Groups->Query().Locate(QStringLiteral("OLI_NO"), 1));
    // Ticking the box limits the organisations to the current group. All four are in group 1, and
    // the system row is not among them.
    form.GroupCB->setChecked(true);
    EXPECT_EQ(form.Orgs->Count(), 4);
    form.Orgs->View->selectRow(0);
    // A second selectRow would replace the selection. Adding to the selection model with Select
    // and Rows keeps the first row and builds up a selection of three.
    form.Orgs->View->selectionModel()->select(form.Orgs->View->model()->index(1, 0),
                                              QItemSelectionModel::Select |
                                                  QItemSelectionModel::Rows);
    form.Orgs->View->selectionModel()->select(form.Orgs->View->model()->index(2, 0),
                                              QItemSelectionModel::Select |
                                                  QItemSelectionModel::Rows);
    // One answer covers the whole cut, not one for each organisation.
    Dialogs_.QueueAnswer(QB::Yes);
    form.CutOrgs();
    // Cutting takes the memberships out at once and remembers the three keys in the form. Until
    // they are pasted the organisations belong to neither group, but they are not deleted.
    EXPECT_EQ(form.Clipboard.size(), 3);
    EXPECT_EQ(Members(1).size(), 1);
    ASSERT_TRUE(form.Groups->Query().Locate(QStringLiteral("OLI_NO"), 2));
    // No answer is queued for the paste, so it must go through without a question.
    form.PasteOrgs();
    EXPECT_EQ(Members(2).size(), 3);
    EXPECT_EQ(form.Orgs->Count(), 3) << "the window shows group B";
    // Pasting again reports each as already there and writes nothing.
    Dialogs_.Clear();
    // The first paste did not empty the clipboard, so the same three keys are tried again. The
    // duplicates are reported one by one, which gives three messages and still three members.
    form.PasteOrgs();
    EXPECT_EQ(Dialogs_.ShownTexts().size(), 3);
    EXPECT_EQ(Members(2).size(), 3);
    EXPECT_TRUE(Dialogs_.AllAnswersUsed());
}

TEST_P(OrgGroupsTest, WindowPaintsRowsInTheirColourAndShowsSumsWithTwoDecimals)
{
    // The colour is stored as one number: 255 + 128 * 256 = 33023. Its low byte is red 255, the
    // next one green 128, and the third, blue, is 0.
    Exec("update ORGANIZATIONS set ORG_COLOR = 255 + 128 * 256 where ORG_NO = 2");
    Exec("update ORGANIZATIONS set ORG_SALDO_RUB = 12.5, ORG_SALDO_USD = -7.5 where ORG_NO = 1");
    TOrgsForm form;
    form.RefreshOrgs();
    TQuery& q = form.Orgs->Query();
    // Locate moves the cursor and RecNo counts from 1, while the grid's rows count from 0, hence
    // the subtraction.
    const auto rowOf = [&q](int orgNo) {
        EXPECT_TRUE(q.Locate(QStringLiteral("ORG_NO"), orgNo));
        return q.RecNo() - 1;
    };
    const int rub = q.FindFieldIndex(QStringLiteral("ORG_SALDO_RUB"));
    const int usd = q.FindFieldIndex(QStringLiteral("ORG_SALDO_USD"));
    const int type = q.FindFieldIndex(QStringLiteral("ORG_TYPE"));
    // Stored colours keep red in the low byte.
    EXPECT_EQ(form.Orgs->RowColour(rowOf(2)), QColor(255, 128, 0));
    // Organisation 1 has no colour of its own. An invalid QColor stands for "no colour", so the
    // grid can keep its normal background.
    EXPECT_FALSE(form.Orgs->RowColour(rowOf(1)).isValid());
    EXPECT_EQ(form.Orgs->CellText(rowOf(1), rub, QStringLiteral("12.5")), QStringLiteral("12.50"));
    EXPECT_EQ(form.Orgs->CellText(rowOf(1), usd, QStringLiteral("-7.5")), QStringLiteral("-7.50"));
    // A sum that was never set stays blank. It must not turn into 0.00, which would read as a
    // settled balance.
    EXPECT_EQ(form.Orgs->CellText(rowOf(3), rub, QString()), QString());
    // The text colour depends on the column alone: the kind is drawn in red for all rows, and the
    // sums have no colour of their own.
    EXPECT_EQ(form.Orgs->CellTextColour(type), QColor(Qt::red));
    EXPECT_FALSE(form.Orgs->CellTextColour(rub).isValid());
    // The box turns row colours off for display. Row 2 keeps its stored number and merely stops
    // being painted.
    form.ColorCB->setChecked(false);
    EXPECT_FALSE(form.Orgs->RowColour(rowOf(2)).isValid());
}

TEST_P(OrgGroupsTest, GroupDeleteKeepsOrganisationsAndProjectsLinkGroups)
{
    Dialogs_.QueueAnswer(QB::Yes);
    EXPECT_TRUE(DeleteOrgGroup(1));
    EXPECT_EQ(Count("select count(*) from ORGLIS"), 0);
    EXPECT_EQ(Count("select count(*) from ORGLISTS"), 1);
    // The count is five because the fixture also holds the system organisation, number 0, next to
    // the four added here.
    EXPECT_EQ(Count("select count(*) from ORGANIZATIONS"), 5);

    Dialogs_.QueueAnswer(QB::Yes);
    // The return value counts the groups really added. The second call asks its question again,
    // finds the link in place, says so and returns 0 instead of storing a duplicate.
    EXPECT_EQ(IncludeGroupsInProject(40, QStringLiteral("П-1"), {{2, QStringLiteral("B")}}), 1);
    Dialogs_.QueueAnswer(QB::Yes);
    EXPECT_EQ(IncludeGroupsInProject(40, QStringLiteral("П-1"), {{2, QStringLiteral("B")}}), 0);
    EXPECT_TRUE(Dialogs_.ShownTexts().last().contains(QStringLiteral("уже существует в проекте")));
    Dialogs_.QueueAnswer(QB::Yes);
    EXPECT_EQ(ExcludeGroupsFromProject(40, QStringLiteral("П-1"), {2}), 1);
    EXPECT_EQ(Count("select count(*) from OLICNT"), 0);
    // Without a project there is nothing to ask about: no answer is queued, and the call must stop
    // with a message before its question.
    EXPECT_EQ(IncludeGroupsInProject(0, QString(), {{2, QStringLiteral("B")}}), 0);
    EXPECT_EQ(Dialogs_.ShownTexts().last(), QStringLiteral("Отсутствует проект для включения"));
}

// --- the read-only right ---

TEST_P(OrgGroupsTest, ReadOnlyRightRefusesEveryWrite)
{
    // These rows give the commands something to change. Deleting a contract that does not exist
    // would leave the counts alone too, and the comparison would then prove nothing.
    Exec("insert into PERSONS (PER_NO, PER_OWN_ORG_NO) values (50, 1)");
    Exec("insert into CONTRACTS (CNT_NO, CNT_ORG_NO) values (10, 1)");
    Exec("insert into DOCTEMPLETS (DOT_NO, DOT_NAME, DOT_ORG_NO) values (70, 'Док', 1)");
    Exec("insert into ORDERS (ORD_NO, ORD_ORG_NO) values (30, 1)");
    Exec("insert into OLICNT (OCN_CNT_NO, OCN_OLI_NO) values (40, 1)");
    SetRights({OrgRight::ReadOnly});
    // The counts are taken before the commands and after each one. Those with a condition on
    // DOT_ORG_NO and PER_OWN_ORG_NO are there because detaching changes a column and leaves the
    // number of rows in the table as it was.
    const auto snapshot = [this] {
        QStringList s;
        for (const char* sql : {"select count(*) from ORGANIZATIONS", "select count(*) from ORGLIS",
                                "select count(*) from ORGLISTS", "select count(*) from OLICNT",
                                "select count(*) from CONTRACTS", "select count(*) from ORDERS",
                                "select count(*) from DOCTEMPLETS where DOT_ORG_NO = 1",
                                "select count(*) from PERSONS where PER_OWN_ORG_NO = 1",
                                "select count(*) from PATSALDO"})
            s << QString::number(SelectInt(QString::fromUtf8(sql)));
        return s;
    };
    const QStringList before = snapshot();
    TOrgsForm window;
    window.SearchE->setText(QStringLiteral("x"));
    window.RefreshGroups();
    // The commands are kept as std::function because lambdas have different types, and the last
    // three also capture the window. A new writing command belongs in this table, together with a
    // count in the snapshot if it touches another table.
    const std::pair<const char*, std::function<void()>> commands[] = {
        {"delete organisation", [] { DeleteOrganisation(1); }},
        {"delete contract", [] { DeleteOrgContract(10); }},
        {"delete invoice",
         [] {
             DeleteOrgInvoice({30, false, 0, 0, 0, {}});
         }},
        {"include member", [] { IncludeOrgMember(1, 51); }},
        {"exclude member", [] { ExcludeOrgMember(50); }},
        {"attach document", [] { AttachOrgDocument(2, 70); }},
        {"detach document", [] { DetachOrgDocument(70, QStringLiteral("Док")); }},
        {"include in group",
         [] {
             IncludeOrgsInGroup(2, QStringLiteral("B"), {{1, QStringLiteral("Орг 1")}});
         }},
        {"exclude from group", [] { ExcludeOrgsFromGroup(1, QStringLiteral("A"), {1}); }},
        {"paste into group",
         [] {
             PasteOrgsIntoGroup(2, QStringLiteral("B"), {1, 2});
         }},
        {"delete group", [] { DeleteOrgGroup(1); }},
        {"include in project",
         [] {
             IncludeGroupsInProject(40, QStringLiteral("П"), {{2, QStringLiteral("B")}});
         }},
        {"exclude from project", [] { ExcludeGroupsFromProject(40, QStringLiteral("П"), {1}); }},
        {"window: new organisation", [&window] { window.InsertOrg(); }},
        {"window: new group", [&window] { window.InsertGroup(); }},
        {"window: change group", [&window] { window.UpdateGroup(); }},
    };
    for (const auto& [name, command] : commands) {
        Dialogs_.Clear();
        command(); // no question is queued: a question would fail the test
        EXPECT_EQ(snapshot(), before) << name;
        // Exactly one message is expected, so a command may not refuse twice on its way through
        // nested calls. The ASSERT also protects first() on the next line from an empty list.
        ASSERT_EQ(Dialogs_.ShownTexts().size(), 1) << name;
        EXPECT_TRUE(Dialogs_.ShownTexts().first().contains(QStringLiteral("#100097"))) << name;
    }
    // The refusal comes before the card or the group editor opens, so the user is not left filling
    // in a window he cannot store.
    EXPECT_EQ(Runner.Shown(), 0);
    EXPECT_FALSE(window.InsBtn->isEnabled());
    EXPECT_FALSE(window.DelBtn->isEnabled());
    // The card can still be opened for reading: the button is relabelled to say "view" where
    // insert and delete are disabled.
    EXPECT_EQ(window.UpdBtn->text(), QStringLiteral("Просмотреть"));
}

// A TEST_P class needs an instantiation to run its tests, so a new fixture class in this list of
// tests needs its own line here. OrgPaymentSums is a plain TEST and needs none.
KV_INSTANTIATE_ENGINES(OrgBalanceTest);
KV_INSTANTIATE_ENGINES(OrgListsSqlTest);
KV_INSTANTIATE_ENGINES(OrgDeleteTest);
KV_INSTANTIATE_ENGINES(OrgGroupsTest);
