// The payment editor in the client mode: paying a course closes it on the operation's date and
// prints the receipt after the row is stored; a refusal or Cancel leaves nothing; a verified
// operation opens read-only; a read-only user stores by no button.
#include "PsaFixture.h"

#include "clients/orgs/OrgsForms.h"
#include "core/db/DbLocks.h"
#include "core/lib/CourseLock.h"
#include "core/lib/LibPickers.h"
#include "core/lib/Pickers.h"
#include "core/lib/UdiData.h"
#include "core/shell/DivSel.h"

#include <QPlainTextEdit>
#include <QRadioButton>
#include <QTest>
#include <QTreeWidget>

#include <QAction>
#include <QTableWidget>

#include <functional>
#include <utility>

using QB = QMessageBox;

// Each test plays a cashier at the payment editor and then reads the tables. It fills
// PaymentDefaults with the context the editor will open on, queues a script in Runner and calls
// RunPaymentEditor, which shows the dialog and hands it to that script. The script types, clicks
// and checks the fields while the dialog is open. The tests then look at PATSALDO, ORDERS and,
// where a receipt matters, the calls recorded by Driver. Scripts, dialog answers and rights must
// be in place before the step that uses them.
class PsaFormTest : public TPsaTest
{
};

// The whole way in one pass: preset sums, receipt panel, closing question, stored row, printed
// receipt, verified row. The course costs 1234.56 and is paid in full, which is why the closing
// question comes up and an answer has to be queued for it.
TEST_P(PsaFormTest, PayingACourseClosesItAndThePrintedReceiptVerifiesTheRow)
{
    SetRights({AuditEvent::PsaIns});
    PayCourseContext();
    // The client's saldo is subtracted only in DiffL: 1234.56 - 100 = 1134.56. RemainL still shows
    // the full 1234.56 of the course.
    PaymentDefaults().ClientSaldoRub = 100;
    const QString profile = ProfileCode;
    // The changed code is wanted only while the editor runs; the old value is put back right after
    // RunPaymentEditor.
    ProfileCode = QStringLiteral("KARVELIN");
    Runner.Queue([this](QDialog* d) {
        auto* f = static_cast<TPsaForm*>(d);
        EXPECT_EQ(f->TypeCB->currentData().toString(), QStringLiteral("P"));
        EXPECT_EQ(f->SumKreE->text(), QStringLiteral("1234.56"));
        EXPECT_EQ(f->SumDebE->text(), QStringLiteral("1234.56"));
        EXPECT_EQ(f->PaytNameE->text(), QStringLiteral("Нач. и Опл. за леч.<500>"));
        EXPECT_EQ(f->StateL->text(), QStringLiteral("Открыт"));
        EXPECT_EQ(f->RemainL->text(), QStringLiteral("1234.56"));
        EXPECT_EQ(f->DiffL->text(), QStringLiteral("1134.56")) << "what the saldo leaves";
        EXPECT_TRUE(f->PrintCheckBtn->isEnabled());
        f->CheckBtn->click();
        EXPECT_TRUE(f->CheckPanel->isVisible());
        EXPECT_EQ(f->CheTextE->text(), QStringLiteral("Оплата по счету 500"));
        f->PayInnE->setText(QStringLiteral("1500"));
        // 1500 handed in less the 1234.56 paid leaves 265.44 change.
        EXPECT_EQ(f->ChangeE->text(), QStringLiteral("265.44"));
        // The answer is queued before the click because the question is asked inside click(),
        // which returns only after the answer has been used.
        Dialogs_.QueueAnswer(QB::Yes); // close the course
        f->PrintCheckBtn->click();
        return 0;
    });
    // The script returns 0 and the editor still reports true: storing has already closed the
    // dialog as accepted, so the script's result does not turn it into a cancel.
    EXPECT_TRUE(RunPaymentEditor(0, nullptr));
    ProfileCode = profile;
    EXPECT_TRUE(Runner.AllUsed());
    // An ASSERT, since the reads below take their value from a single row and mean nothing if
    // there is none or more than one.
    ASSERT_EQ(Count("select count(*) from PATSALDO"), 1);
    const double psa = Num("select PSA_NO from PATSALDO");
    // PSA_CHECK becomes 1 only when the receipt has gone through; the refused tender test below
    // shows the same row left at 0.
    EXPECT_EQ(Num("select PSA_CHECK from PATSALDO"), 1);
    EXPECT_DOUBLE_EQ(Num("select PSA_PAYINN from PATSALDO"), 1500);
    EXPECT_EQ(Count("select count(*) from ORDERS where ORD_PAID is not null"), 1);
    EXPECT_EQ(Count("select count(*) from LOG where LOG_ACTION = 'I'"), 1);
    const QString clerk = QStringLiteral("Кассиров К.К.");
    // The driver takes whole kopecks: 1234.56 becomes 123456 and 1500 becomes 150000.
    // StartDocument carries the PSA_NO of the row, so the row must have its number before printing
    // starts. The list is compared in order, so an additional or swapped call fails too.
    EXPECT_EQ(Driver->Calls,
              (QStringList{QStringLiteral("StartDocument(1, 1, %1, %2)").arg(psa).arg(clerk),
                           "Item(1000, 123456, Оплата по счету 500, 0)", "Tender2(150000, 8, , )",
                           "EndDocument()"}));
    // The context's one-time values are gone; the payment form stays for the next operation.
    EXPECT_DOUBLE_EQ(PaymentDefaults().OrdNo, 0);
    // The method survives the stored operation while the course number above is reset to 0, so the
    // next payment starts without the old course but with the same method.
    EXPECT_DOUBLE_EQ(PaymentDefaults().PmtNo, 1);
}

// The cash handed in and the change typed before the receipt panel is opened, or another receipt
// type chosen that leaves the paid amount, stay as typed; a type that changes the paid amount
// carries it into the cash as typing it would.
TEST_P(PsaFormTest, OpeningTheReceiptPanelKeepsTheCashTyped)
{
    PayCourseContext();
    Runner.Queue([](QDialog* d) {
        auto* f = static_cast<TPsaForm*>(d);
        // Text the script types stays as typed ("1000"), while a sum the form writes itself has
        // two decimals ("1000.00"). The comparisons below use this to tell whether the form has
        // rewritten a field.
        f->SumDebE->setText(QStringLiteral("1000"));
        f->PayInnE->setText(QStringLiteral("5000"));
        EXPECT_EQ(f->ChangeE->text(), QStringLiteral("4000.00"));
        f->CheckBtn->click();
        EXPECT_EQ(f->CheTypeRG->checkedId(), 1);
        EXPECT_EQ(f->PayInnE->text(), QStringLiteral("5000"));
        EXPECT_EQ(f->ChangeE->text(), QStringLiteral("4000.00"));
        EXPECT_EQ(f->CheSumE->text(), QStringLiteral("1000.00"));
        // Type 4 leaves the paid amount at 1000, so neither SumDebE nor the cash of 5000 is
        // touched.
        f->CheTypeRG->button(4)->click();
        EXPECT_EQ(f->PayInnE->text(), QStringLiteral("5000"));
        EXPECT_EQ(f->SumDebE->text(), QStringLiteral("1000"));
        // Type 5 turns the paid amount from 1000 to -1000.00. The typed 5000 no longer fits it,
        // and the cash is overwritten with the same -1000.00.
        f->CheTypeRG->button(5)->click();
        EXPECT_EQ(f->SumDebE->text(), QStringLiteral("-1000.00"));
        EXPECT_EQ(f->PayInnE->text(), QStringLiteral("-1000.00"));
        return 0;
    });
    // The script leaves without pressing a storing button, so its 0, the value of
    // QDialog::Rejected, ends the editor as cancelled.
    EXPECT_FALSE(RunPaymentEditor(0, nullptr));
    EXPECT_TRUE(Runner.AllUsed());
}

// The payment form's box shows its longest method whole.
TEST_P(PsaFormTest, ThePaymentFormBoxShowsItsLongestMethodWhole)
{
    const QString longest = QStringLiteral("Безнал. по договору");
    // The long name goes in before the editor opens, so that the box is filled and laid out with
    // it.
    Exec("insert into PAYMETHODS (PMT_NO, PMT_CODE, PMT_NAME) values (2, 'Д', :N)",
         {{"N", longest}});
    PayCourseContext();
    Runner.Queue([&longest](QDialog* d) {
        QComboBox* box = static_cast<TPsaForm*>(d)->PmtCB;
        EXPECT_GE(box->findText(longest), 0);
        // Checked before the width because a widget that is not shown may not have been laid out,
        // and its width would then prove nothing.
        EXPECT_TRUE(box->isVisible());
        // The text and the box's arrow.
        EXPECT_GE(box->width(), box->fontMetrics().horizontalAdvance(longest) + 16)
            << box->width();
        return 0;
    });
    EXPECT_FALSE(RunPaymentEditor(0, nullptr));
    EXPECT_TRUE(Runner.AllUsed());
}

// Method 121 is offered only to holders of right 100000, yet a row's own 121 is shown by its name
// and kept for a user without it: a new payment preset to the client's 121 and a stored one are
// stored with it by OK. Another row's list does not offer it.
TEST_P(PsaFormTest, TheHiddenMethodOfTheRowIsKeptForAUserWhoMayNotSeeIt)
{
    // Right 100000 is left out on purpose; with it method 121 would be offered for every row and
    // the third case below would fail.
    SetRights({AuditEvent::PsaIns, AuditEvent::PsaUpd});
    // The arguments run: number, type, charged sum with its currency and rate, paid sum with its
    // currency and rate, dollar rate. Here 10 is charged and 10 paid, both in currency 100 at rate
    // 1.
    AddPsa(1, "P", 10, 100, 1, 10, 100, 1, 90);
    Exec("update PATSALDO set PSA_PMT_NO = 121");
    // Opens the editor, checks whether 121 is in the list, stores by OK and returns the method of
    // the stored row. Key 0 makes a new operation and another key opens that row. The key of the
    // row that was stored comes back through the last argument, so a new row can be found without
    // knowing its number.
    const auto open = [this](double key, double presetPmt, bool offered) {
        PayCourseContext();
        PaymentDefaults().PmtNo = presetPmt;
        Runner.Queue([offered](QDialog* d) {
            auto* f = static_cast<TPsaForm*>(d);
            EXPECT_EQ(f->PmtCB->findData(121) >= 0, offered);
            if (offered) {
                EXPECT_EQ(f->PmtCB->currentText(), QStringLiteral("Скрытая"));
            }
            f->SumDebE->setText(QStringLiteral("10"));
            f->TextE->setPlainText(QStringLiteral("Оплата"));
            PressOk(d);
            return int(QDialog::Rejected); // when OK was refused
        });
        double stored = 0;
        EXPECT_TRUE(RunPaymentEditor(key, nullptr, TPsaMode::Client, 0, &stored)) << key;
        EXPECT_TRUE(Runner.AllUsed());
        return Num("select PSA_PMT_NO from PATSALDO where PSA_NO = :N", {{"N", stored}});
    };
    EXPECT_EQ(open(0, 121, true), 121) << "a new payment preset to the client's method";
    // The preset method is 1 here, yet the row's own 121 must win: the defaults are for new
    // operations and must not change a stored one.
    EXPECT_EQ(open(1, 1, true), 121) << "a stored one";
    EXPECT_EQ(open(0, 1, false), 1) << "another method's row";
}

// Storing and printing are separate steps: when the printer refuses, the money is still recorded
// and the row merely stays unverified. The editor therefore reports true although the receipt
// failed.
TEST_P(PsaFormTest, RefusedTenderLeavesTheStoredRowUnverified)
{
    PayCourseContext();
    // Makes the driver answer Tender2 with 5, which the editor takes as a failure. The refusal
    // comes in the middle of the receipt, after the row has been stored.
    Driver->Results[QStringLiteral("Tender2")] = 5;
    Runner.Queue([this](QDialog* d) {
        auto* f = static_cast<TPsaForm*>(d);
        // 100 of 1234.56 does not pay the course off, so no closing question is expected and none
        // is answered here.
        f->SumDebE->setText(QStringLiteral("100"));
        f->CheckBtn->click();
        f->PrintCheckBtn->click();
        return 0;
    });
    EXPECT_TRUE(RunPaymentEditor(0, nullptr));
    EXPECT_EQ(Count("select count(*) from PATSALDO where PSA_CHECK = 0"), 1);
    EXPECT_TRUE(Dialogs_.ShownTexts().last().startsWith(QStringLiteral("Чек не напечатан")));
    EXPECT_EQ(Count("select count(*) from ORDERS where ORD_PAID is not null"), 0);
}

// Three refused attempts in one open dialog, then Cancel. After each refusal the dialog must still
// be visible, and at the end there may be no payment, no log entry, no closed course and no
// printer call.
TEST_P(PsaFormTest, RefusalsAndCancelWriteNothing)
{
    SetRights({AuditEvent::PsaIns});
    PayCourseContext();
    Runner.Queue([this](QDialog* d) {
        auto* f = static_cast<TPsaForm*>(d);
        // A kopeck too much: refused, the dialog stays.
        f->SumDebE->setText(QStringLiteral("1234.57"));
        PressOk(d);
        EXPECT_TRUE(d->isVisible());
        EXPECT_TRUE(Dialogs_.ShownTexts().last().startsWith(QStringLiteral("Общая сумма оплаты")));
        // Back-dated without the right.
        f->SumDebE->setText(QStringLiteral("10"));
        // Two days back with only the right to insert; the small sum set above keeps the amount
        // check from being the one that refuses.
        f->DateE->setText(ServerNow().addDays(-2).toString(QStringLiteral("dd.MM.yyyy hh:mm")));
        PressOk(d);
        EXPECT_TRUE(d->isVisible());
        // Missing name: message 1100.
        f->PaytNameE->clear();
        PressOk(d);
        EXPECT_TRUE(d->isVisible());
        return QDialog::Rejected;
    });
    EXPECT_FALSE(RunPaymentEditor(0, nullptr));
    EXPECT_EQ(Count("select count(*) from PATSALDO"), 0);
    EXPECT_EQ(Count("select count(*) from LOG"), 0);
    EXPECT_EQ(Count("select count(*) from ORDERS where ORD_PAID is not null"), 0);
    EXPECT_TRUE(Driver->Calls.isEmpty());
}

// Two different locks on the same row. A verified row disables its fields but leaves OK enabled; a
// closed course disables OK and the closing button but leaves the sum field enabled. Testing them
// one after the other keeps them from being merged into a single read-only state.
TEST_P(PsaFormTest, ClosedCourseAndVerifiedRowOpenReadOnly)
{
    // Opened by its key, the row brings its course along, so no course context is set up here.
    AddPsa(1, "P", 10, 100, 1, 10, 100, 1, 90);
    Exec("update PATSALDO set PSA_CHECK = 1");
    Runner.Queue([](QDialog* d) {
        auto* f = static_cast<TPsaForm*>(d);
        EXPECT_FALSE(f->SumKreE->isEnabled());
        EXPECT_FALSE(f->PaytNameE->isEnabled());
        EXPECT_FALSE(f->PrintCheckBtn->isEnabled());
        EXPECT_TRUE(f->OKBtn->isEnabled());
        EXPECT_FALSE(f->CheckCB->isEnabled()) << "no right to unverify";
        return QDialog::Rejected;
    });
    RunPaymentEditor(1, nullptr);
    // A closed course keeps OK and "Закрыть счет" disabled, whatever the rows.
    Exec("update PATSALDO set PSA_CHECK = 0");
    Exec("update ORDERS set ORD_PAID = :D", {{"D", ServerNow()}});
    Runner.Queue([](QDialog* d) {
        auto* f = static_cast<TPsaForm*>(d);
        EXPECT_EQ(f->StateL->text(), QStringLiteral("Закрыт"));
        EXPECT_FALSE(f->OKBtn->isEnabled());
        EXPECT_FALSE(f->OrdPaidBtn->isEnabled());
        EXPECT_TRUE(f->SumKreE->isEnabled());
        return QDialog::Rejected;
    });
    RunPaymentEditor(1, nullptr);
    EXPECT_TRUE(Runner.AllUsed());
}

// Disabled buttons are only half of the protection: the handler called directly must refuse as
// well, because a store can be started without a click on the button.
TEST_P(PsaFormTest, ReadOnlyUserStoresByNoButton)
{
    SetRights({PsaRight::ReadOnly});
    PayCourseContext();
    Runner.Queue([](QDialog* d) {
        auto* f = static_cast<TPsaForm*>(d);
        EXPECT_FALSE(f->OKBtn->isEnabled());
        EXPECT_FALSE(f->PrintCheckBtn->isEnabled());
        EXPECT_FALSE(f->OrdPaidBtn->isEnabled());
        // Even pressed by other means, the store path refuses.
        f->OKBtnClick();
        EXPECT_TRUE(d->isVisible());
        return QDialog::Rejected;
    });
    EXPECT_FALSE(RunPaymentEditor(0, nullptr));
    EXPECT_EQ(Count("select count(*) from PATSALDO"), 0);
}

// With a cashless method the charge is proposed in full (1234.56) and the paid sum as 0.00.
// Choosing type V then replaces the paid sum with the client's deposit, negated: 700 becomes
// -700.00.
TEST_P(PsaFormTest, CashlessClientOpensWithNothingPaidAndDepositReturnGoesToTen)
{
    PayCourseContext();
    PaymentDefaults().PerNo = 31;
    PaymentDefaults().PmtNo = 120;
    PaymentDefaults().Deposit = 700;
    Runner.Queue([](QDialog* d) {
        auto* f = static_cast<TPsaForm*>(d);
        EXPECT_EQ(f->SumDebE->text(), QStringLiteral("0.00"));
        EXPECT_EQ(f->SumKreE->text(), QStringLiteral("1234.56"));
        EXPECT_TRUE(f->OrgL->font().bold()) << "the organisation is required";
        f->TypeCB->setCurrentIndex(f->TypeCB->findData(QStringLiteral("V")));
        // setCurrentIndex does not emit activated, which Qt sends only for a choice made by the
        // user. It is emitted by hand so that the form reacts to the new type.
        Q_EMIT f->TypeCB->activated(f->TypeCB->currentIndex());
        EXPECT_EQ(f->SumDebE->text(), QStringLiteral("-700.00"));
        EXPECT_EQ(f->OrgE->text(), QStringLiteral("Залоги"));
        EXPECT_FALSE(f->SumKreE->isEnabled());
        return QDialog::Rejected;
    });
    RunPaymentEditor(0, nullptr);
    EXPECT_TRUE(Runner.AllUsed());
}

// The type box is locked for this user in both rounds; only the value differs. An empty preset
// gives R, and the preset "S" is kept.
TEST_P(PsaFormTest, PrepaymentOnlyUserGetsTypeRUnlessTheOpenerPresetsAnother)
{
    SetRights({PsaRight::PrepayOnly});
    PaymentDefaults().PerNo = 30;
    for (const char* preset : {"", "S"}) {
        // Set again in each round, so that the second opening does not depend on what the first
        // one left in the defaults.
        PaymentDefaults().PerNo = 30;
        PaymentDefaults().PresetType = QString::fromUtf8(preset);
        Runner.Queue([preset](QDialog* d) {
            auto* f = static_cast<TPsaForm*>(d);
            EXPECT_EQ(f->TypeCB->currentData().toString(),
                      *preset ? QString::fromUtf8(preset) : QStringLiteral("R"));
            EXPECT_FALSE(f->TypeCB->isEnabled());
            return QDialog::Rejected;
        });
        RunPaymentEditor(0, nullptr);
    }
    EXPECT_TRUE(Runner.AllUsed());
}

// The editor opens without a course, and the number typed later must fetch the same proposals as a
// preset course. The charge is the whole 1234.56, and the paid sum is what is left after the
// stored 234.56: 1000.00.
TEST_P(PsaFormTest, AccountTypedIntoANewOperationProposesWhatIsDue)
{
    PaymentDefaults().PerNo = 30;
    AddPsa(1, "D", 0, 100, 1, 234.56, 100, 1, 90);
    Runner.Queue([](QDialog* d) {
        auto* f = static_cast<TPsaForm*>(d);
        EXPECT_EQ(f->StateL->text(), QString());
        f->OrdE->setText(QStringLiteral("500"));
        // setText does not emit editingFinished, so the script sends it in place of the user
        // leaving the field.
        Q_EMIT f->OrdE->editingFinished();
        EXPECT_EQ(f->StateL->text(), QStringLiteral("Открыт"));
        EXPECT_EQ(f->SumKreE->text(), QStringLiteral("1234.56"));
        EXPECT_EQ(f->SumDebE->text(), QStringLiteral("1000.00"));
        EXPECT_TRUE(f->PaytNameE->text().endsWith(QStringLiteral("500>")));
        return QDialog::Rejected;
    });
    RunPaymentEditor(0, nullptr);
    EXPECT_TRUE(Runner.AllUsed());
}

// The closing button changes only what the editor shows until the operation is stored: OK writes
// the payment and the closing together, and Cancel drops both. Only 100 of 1234.56 is paid, so
// closing by hand does not depend on full payment.
TEST_P(PsaFormTest, ClosingByHandGoesWithTheStoredRowAndCancelUndoesIt)
{
    // Cancel goes first: if it left the course closed, the closing button would be disabled when
    // the second round opens and the first check there would fail.
    for (bool store : {false, true}) {
        PayCourseContext();
        Runner.Queue([this, store](QDialog* d) {
            auto* f = static_cast<TPsaForm*>(d);
            EXPECT_TRUE(f->OrdPaidBtn->isEnabled());
            f->SumDebE->setText(QStringLiteral("100"));
            Dialogs_.QueueAnswer(QMessageBox::Yes);
            f->OrdPaidBtn->click();
            EXPECT_EQ(f->StateL->text(), QStringLiteral("Закрыт"));
            EXPECT_FALSE(f->OrdPaidBtn->isEnabled());
            EXPECT_TRUE(f->OKBtn->isEnabled()) << "the closing waits for this operation";
            if (store)
                PressOk(d);
            return store ? 0 : int(QDialog::Rejected);
        });
        EXPECT_EQ(RunPaymentEditor(0, nullptr), store);
        EXPECT_EQ(Count("select count(*) from ORDERS where ORD_PAID is not null"), store ? 1 : 0);
        EXPECT_EQ(Count("select count(*) from PATSALDO"), store ? 1 : 0);
    }
    EXPECT_TRUE(Dialogs_.AllAnswersUsed());
}

TEST_P(PsaFormTest, ServiceNameOrganisationPopupAndAccountListOrder)
{
    // Stands in for the service list and picks service 9 at once. The registration outlives the
    // editor, so the previous picker is kept and put back at the end of the test.
    const TServicePicker previous = RegisterServicePicker([](double, TServicePick& pick) {
        pick.JobNo = 9;
        pick.Name = QStringLiteral("Консультация");
        return true;
    });
    PayCourseContext();
    // Row 1 pays 900 today and row 2, moved back a day below, pays 50. Ascending by amount
    // therefore puts row 2 first, and descending by date puts row 1 first.
    AddPsa(1, "D", 0, 100, 1, 900, 100, 1, 90);
    AddPsa(2, "D", 0, 100, 1, 50, 100, 1, 90);
    Exec("update PATSALDO set PSA_DATE = :D where PSA_NO = 2", {{"D", ServerNow().addDays(-1)}});
    Runner.Queue([this](QDialog* d) {
        auto* f = static_cast<TPsaForm*>(d);
        // Found by object name; findChild gives null if the button is renamed in the form, and the
        // script would crash here.
        f->findChild<QPushButton*>(QStringLiteral("JobSelBtn"))->click();
        EXPECT_EQ(f->PaytNameE->text(), QStringLiteral("Консультация"));
        // The client's card names no paying organisation: said so, nothing changes.
        f->findChild<QAction*>(QStringLiteral("OrgPatItem"))->trigger();
        EXPECT_TRUE(Dialogs_.ShownTexts().last().startsWith(QStringLiteral("В карте клиента")));
        // The card is changed while the editor is open, and the second trigger must find the
        // organisation: the menu item has to read the card anew and not keep what it found the
        // first time.
        Exec("update PERSONS set PER_ORG_NO = 5 where PER_NO = 30");
        f->findChild<QAction*>(QStringLiteral("OrgPatItem"))->trigger();
        EXPECT_EQ(f->OrgE->text(), QStringLiteral("Страховая"));
        f->findChild<QAction*>(QStringLiteral("ClearOrgItem"))->trigger();
        EXPECT_EQ(f->OrgE->text(), QString());
        // The account's operations sort by paid amount and by date as values.
        f->OpssDBG->sortItems(4, Qt::AscendingOrder);
        EXPECT_EQ(f->OpssDBG->item(0, 0)->text(), QStringLiteral("2"));
        f->OpssDBG->sortItems(1, Qt::DescendingOrder);
        EXPECT_EQ(f->OpssDBG->item(0, 0)->text(), QStringLiteral("1"));
        return QDialog::Rejected;
    });
    RunPaymentEditor(0, nullptr);
    EXPECT_TRUE(Runner.AllUsed());
    RegisterServicePicker(previous);
}

// --- two cashiers on one course -------------------------------------------------------------
// Each cashier is a workstation of its own: the test's main connection runs the editor, a second
// connection stands for the other workstation. An embedded file takes one writer at a time (the
// editor's transaction holds it from the start), so the race exists only on a server.

namespace {

// Runs `meanwhile` once, when the next question is asked, before the queued answer is given.
class TQuestionMeanwhile : public TScriptedDialogs
{
public:
    // An empty function means nothing is to be done, so the object then behaves like its base.
    std::function<void()> Meanwhile;
    QMessageBox::StandardButton Question(const QString& text, QMessageBox::StandardButtons buttons,
                                         QMessageBox::StandardButton defaultButton,
                                         QMessageBox::Icon icon) override
    {
        // The function is moved out before it runs, which leaves Meanwhile empty. A later
        // question, or one asked from inside the function, therefore does not run it again.
        if (auto run = std::exchange(Meanwhile, {}))
            run();
        return TScriptedDialogs::Question(text, buttons, defaultButton, icon);
    }
};

// The other cashier pays the whole course at once.
void PayWholeCourseOn(TDatabase& db)
{
    // No transaction is started on this connection: the row has to be visible to the editor's
    // connection as soon as ExecSql returns, while the question is still waiting for its answer.
    TQuery q(&db);
    // Number 9001 marks the other cashier's row, so the test can recognise it in the editor's
    // list. The row pays 1234.56, the full price of course 500, leaving nothing for a second
    // payment.
    q.SetSql(QStringLiteral(
        "insert into PATSALDO (PSA_NO, PSA_PER_NO, PSA_ORG_NO, PSA_DATE, PSA_PAYT_NAME, "
        "PSA_PAYT_TYPE, PSA_SUM_KRE, PSA_CUR_NO_KRE, PSA_CUR_RATE_KRE, PSA_SUM_DEB, "
        "PSA_CUR_NO_DEB, PSA_CUR_RATE_DEB, PSA_USD_RATE, PSA_ORD_NO, PSA_PMT_NO, PSA_CHECK) "
        "values (9001, 30, 0, :D, 'оп', 'P', 1234.56, 100, 1, 1234.56, 100, 1, 90, 500, 1, 0)"));
    q.SetParam(QStringLiteral("D"), QDateTime::currentDateTime());
    q.ExecSql();
}

} // namespace

// The closing question sits between the check and the store: a payment made elsewhere while it
// is open is seen when the answer comes, and the second payment is refused.
TEST_P(PsaFormTest, SecondCashierIsRefusedTheCoursePaidWhileTheQuestionWasOpen)
{
    if (Db()->Engine() != TEngine::PostgreSQL)
        GTEST_SKIP() << "an embedded file takes one writer at a time";
    auto other = TestDb().OpenSecond(QStringLiteral("cashier2"));
    PayCourseContext();
    // Declared after the second connection and so destroyed before it, as Meanwhile holds a
    // reference to that connection. The shown texts are read from this object and not from
    // Dialogs_.
    TQuestionMeanwhile dialogs;
    dialogs.Meanwhile = [&other] { PayWholeCourseOn(*other); };
    dialogs.QueueAnswer(QB::Yes); // close the course
    Runner.Queue([&dialogs](QDialog* d) {
        // OK offers the preset 1234.56, which still fits when it is first checked. The question
        // then lets the other payment in, and only a second check after the answer can see that
        // 1234.56 + 1234.56 exceeds the course.
        PressOk(d);
        EXPECT_TRUE(d->isVisible());
        EXPECT_TRUE(
            dialogs.ShownTexts().last().startsWith(QStringLiteral("Общая сумма оплаты превышает")))
            << dialogs.ShownTexts().join(u'|').toStdString();
        auto* f = static_cast<TPsaForm*>(d);
        EXPECT_EQ(f->RemainL->text(), QStringLiteral("0.00"));
        // The editor stays open: the account's operations are listed as they now stand.
        EXPECT_EQ(f->OpssDBG->rowCount(), 1);
        // A failed EXPECT does not stop the script, so the row is tested again before item(0, 0)
        // is used; on an empty table that would be a null pointer.
        if (f->OpssDBG->rowCount() == 1) {
            EXPECT_EQ(f->OpssDBG->item(0, 0)->text(), QStringLiteral("9001"));
        }
        return QDialog::Rejected;
    });
    EXPECT_FALSE(RunPaymentEditor(0, nullptr));
    EXPECT_TRUE(dialogs.AllAnswersUsed());
    // Only the other cashier's payment is there. The check below adds that the Yes to the closing
    // question did not close the course once the payment was refused.
    EXPECT_DOUBLE_EQ(Num("select SUM(PSA_SUM_DEB) from PATSALDO"), 1234.56);
    EXPECT_EQ(Count("select count(*) from ORDERS where ORD_PAID is not null"), 0);
}

// A course held open on another workstation (its editor's transaction changed the course) holds
// the payment up only for the lock timeout: then the cashier is told, the editor stays usable and
// stores once the other workstation is done.
TEST_P(PsaFormTest, PaymentForACourseHeldOpenElsewhereIsToldNotWaitedOn)
{
    if (Db()->Engine() != TEngine::PostgreSQL)
        GTEST_SKIP() << "an embedded file takes one writer at a time";
    auto other = TestDb().OpenSecond(QStringLiteral("courseWindow"));
    // The row lock taken by the update lasts until this transaction ends, so it must stay open
    // until the script rolls it back.
    other->StartTransaction();
    TQuery hold(other.get());
    // Setting the column to itself changes no value, but PostgreSQL locks the row as for a real
    // change.
    hold.SetSql(QStringLiteral(
        "update ORDERS set ORD_TOTAL_PAY = ORD_TOTAL_PAY where ORD_NO = 500"));
    hold.ExecSql();
    // The limit is set on the editor's connection. The lock is released further down in the same
    // script that presses OK, so an unlimited wait in the first OK would never end.
    SetLockTimeout(*Db(), 200);
    PayCourseContext();
    Runner.Queue([this, &other](QDialog* d) {
        static_cast<TPsaForm*>(d)->SumDebE->setText(QStringLiteral("100"));
        PressOk(d);
        EXPECT_TRUE(d->isVisible());
        EXPECT_TRUE(Dialogs_.ShownTexts().last().contains(
            QStringLiteral("счет 500 открыт для изменения на другом рабочем месте")))
            << Dialogs_.ShownTexts().join(u'|').toStdString();
        EXPECT_EQ(Count("select count(*) from PATSALDO"), 0);
        // Releases the row lock. The second OK uses the same dialog with the sum still typed in,
        // which shows that the timeout left the editor able to store.
        other->Rollback();
        PressOk(d);
        EXPECT_FALSE(d->isVisible());
        return 0;
    });
    EXPECT_TRUE(RunPaymentEditor(0, nullptr));
    EXPECT_TRUE(Runner.AllUsed());
    EXPECT_DOUBLE_EQ(Num("select SUM(PSA_SUM_DEB) from PATSALDO"), 100);
}

// The course taken into its editor on another workstation while the payment editor was open:
// the payment is refused as it would have been on opening, and stores once that editor is closed.
TEST_P(PsaFormTest, PaymentWaitsForACourseTakenIntoItsEditorMeanwhile)
{
    if (Db()->Engine() != TEngine::PostgreSQL)
        GTEST_SKIP() << "an embedded file serves one workstation";
    Exec("insert into USERS (USE_NO, USE_NAME, USE_PER_NO) values (77, 'DOCTOR2', 30)");
    auto other = TestDb().OpenSecond(QStringLiteral("courseWindow"));
    PayCourseContext();
    Runner.Queue([this, &other](QDialog* d) {
        // Taken inside the script, after the editor has opened, so that it is the check at OK that
        // meets the lock. Unlike the row lock in the previous test, this one is taken and given
        // back by calls naming user 77 and course 500.
        EXPECT_TRUE(TakeOrderLock(*other, 77, 500));
        static_cast<TPsaForm*>(d)->SumDebE->setText(QStringLiteral("100"));
        PressOk(d);
        EXPECT_TRUE(d->isVisible());
        // Only the beginning and the end of the message are compared; the text between them is
        // left open.
        EXPECT_TRUE(Dialogs_.ShownTexts().last().startsWith(QStringLiteral("Счет 500 занят")) &&
                    Dialogs_.ShownTexts().last().endsWith(
                        QStringLiteral("Ввод новых платежных операций по нему заблокирован.")))
            << Dialogs_.ShownTexts().join(u'|').toStdString();
        EXPECT_EQ(Count("select count(*) from PATSALDO"), 0);
        // Released with the same user and course it was taken with, after which the unchanged
        // dialog must store on the next OK.
        ReleaseOrderLock(*other, 77, 500);
        PressOk(d);
        EXPECT_FALSE(d->isVisible());
        return 0;
    });
    EXPECT_TRUE(RunPaymentEditor(0, nullptr));
    EXPECT_TRUE(Runner.AllUsed());
    EXPECT_DOUBLE_EQ(Num("select SUM(PSA_SUM_DEB) from PATSALDO"), 100);
}

// Amounts the money columns cannot hold are refused at their field, whatever the type.
TEST_P(PsaFormTest, AmountsOutOfTheMoneyRangeAreRefusedAtTheField)
{
    // One amount typed into one field, and whether OK must refuse it.
    struct Case
    {
        const char* Field;
        const char* Text;
        bool Refused;
    };
    // The largest amount accepted is 9999999999999.99; 10000000000000 is just past it, and -1e13
    // shows that the limit holds for negative sums too. 1e17 roubles would be 1e19 kopecks, more
    // than a signed 64-bit integer holds (about 9.2e18), so the range has to be checked before any
    // such conversion.
    const Case cases[] = {
        {"SumDebE", "1e17", true},           {"SumDebE", "-1e13", true},
        {"SumKreE", "10000000000000", true}, {"PayInnE", "1e300", true},
        {"SumKreE", "9999999999999.99", false},
    };
    SetRights({PsaRight::CloseSilently});
    for (const Case& c : cases) {
        // Emptied in each round, so the count after the run is that of this case alone: 0 when
        // refused, 1 when stored.
        Exec("delete from PATSALDO");
        // A fresh object for each case, so the last shown text cannot be left over from the case
        // before.
        TScriptedDialogs dialogs;
        Runner.Queue([&c, &dialogs](QDialog* d) {
            auto* f = static_cast<TPsaForm*>(d);
            f->TypeCB->setCurrentIndex(f->TypeCB->findData(QStringLiteral("P")));
            // Both sums get a valid 1 first; the field under test is then overwritten, so it is
            // the only one that can be out of range.
            f->SumKreE->setText(QStringLiteral("1"));
            f->SumDebE->setText(QStringLiteral("1"));
            auto* field = f->findChild<QLineEdit*>(QLatin1String(c.Field));
            field->setText(QLatin1String(c.Text));
            PressOk(d);
            EXPECT_EQ(d->isVisible(), c.Refused) << c.Field << " " << c.Text;
            if (c.Refused) {
                // The list is tested for emptiness first because last() must not be called on an
                // empty list. The message quotes the text as typed, for example "1e17", and not a
                // reformatted number.
                EXPECT_TRUE(!dialogs.ShownTexts().isEmpty() &&
                            dialogs.ShownTexts().last().startsWith(
                                QStringLiteral("Сумма ") + QLatin1String(c.Text) +
                                QStringLiteral(" вне допустимого диапазона")))
                    << c.Text << ": " << dialogs.ShownTexts().join(u'|').toStdString();
            }
            return c.Refused ? int(QDialog::Rejected) : 0;
        });
        PaymentDefaults().PerNo = 30;
        PaymentDefaults().PmtNo = 1;
        RunPaymentEditor(0, nullptr);
        EXPECT_EQ(Count("select count(*) from PATSALDO"), c.Refused ? 0 : 1) << c.Text;
    }
    EXPECT_TRUE(Runner.AllUsed());
    // Nothing stored was wrapped round into a negative amount.
    EXPECT_EQ(Count("select count(*) from PATSALDO where PSA_SUM_KRE < 0 or PSA_SUM_DEB < 0"), 0);
}

// A type that has no button must survive the editor. The row with 7 opens with nothing checked,
// stays so when the panel is opened and is stored as 7 again. Only a row without a type gets type
// 1 from the panel.
TEST_P(PsaFormTest, AStoredReceiptTypeWithoutItsButtonOpensWithNoneChecked)
{
    AddPsa(1, "D", 0, 100, 1, 50, 100, 1, 90);
    // (stored PSA_CHE_TYPE, the button checked; -1 none)
    const struct
    {
        // A QVariant, because the column may be null and null has to differ from -1, which is also
        // tested as a stored number.
        QVariant Stored;
        int Checked;
    } cases[] = {{QVariant(), -1}, {4, 4}, {7, -1}, {9, -1}, {-1, -1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Stored.toString().toStdString());
        // For the null case an Int variant without a value is bound, so the parameter is null but
        // still has a type.
        Exec("update PATSALDO set PSA_CHE_TYPE = :T where PSA_NO = 1",
             {{"T", c.Stored.isValid() ? c.Stored : QVariant(QMetaType(QMetaType::Int))}});
        Runner.Queue([&c](QDialog* d) {
            auto* f = static_cast<TPsaForm*>(d);
            // checkedId() gives -1 when no button of the group is checked, so the unknown types 7
            // and 9 and the stored -1 all compare with -1 here.
            EXPECT_EQ(f->CheTypeRG->checkedId(), c.Checked);
            f->CheckBtn->click(); // the panel: type 1 only for a row without a type
            EXPECT_EQ(f->CheTypeRG->checkedId(), c.Stored.isValid() ? c.Checked : 1);
            f->TextE->setPlainText("принято по обмену");
            f->OKBtn->click();
            return 0;
        });
        EXPECT_TRUE(RunPaymentEditor(1, nullptr));
        // Stored as it came unless a button was chosen.
        EXPECT_EQ(Num("select coalesce(PSA_CHE_TYPE, 0) from PATSALDO where PSA_NO = 1"),
                  c.Stored.isValid() ? c.Stored.toInt() : 1);
    }
}

// The list shows each sum twice: in roubles near the front and as entered further on. A charge of
// 10 in currency 101 at rate 90 appears as 900.00 and again as 10.00 USD; the paid 20 at rate 1 is
// 20.00 in both places.
TEST_P(PsaFormTest, AccountListShowsTheRowsLinksAndRawSums)
{
    PayCourseContext();
    AddPsa(1, "P", 10, 101, 90, 20, 100, 1, 90, 500, 5);
    Exec("update PATSALDO set PSA_MED_NO = 31 where PSA_NO = 1");
    Runner.Queue([](QDialog* d) {
        auto* f = static_cast<TPsaForm*>(d);
        QStringList titles, cells;
        // Walks the columns the table really has, so one added, dropped or moved changes the lists
        // and fails the comparison.
        for (int c = 0; c < f->OpssDBG->columnCount(); ++c) {
            titles << f->OpssDBG->horizontalHeaderItem(c)->text();
            cells << f->OpssDBG->item(0, c)->text();
        }
        EXPECT_EQ(titles, QStringList({"Номер", "Дата", "Операция", "Начисл", "Оплач", "Вал", "ФО",
                                       "Клиент", "Счет", "Организация", "Спец1", "Спец2", "Начисл",
                                       "Вал", "Оплач", "Вал", "Курс", "Кли", "Орг"}));
        cells[1].clear(); // the time of day
        EXPECT_EQ(cells, QStringList({"1", "", "оп", "900.00", "20.00", "руб.", "Наличные",
                                      "Клиентов Карл", "500", "Страховая", "20", "31", "10.00",
                                      "USD", "20.00", "руб.", "90", "30", "5"}));
        return QDialog::Rejected;
    });
    RunPaymentEditor(0, nullptr);
    EXPECT_TRUE(Runner.AllUsed());
}

// One payment is put together through the pickers and the expense panel, and a single query at the
// end checks that the division, organisation, method, currency and both expense sums reached the
// same row.
TEST_P(PsaFormTest, PickersLinksAndTheExpensePanel)
{
    SetRights({100022}); // every division in the picker
    PayCourseContext();
    Exec("insert into DIVISIONS (DIV_NO, DIV_DIV_NO, DIV_NAME, DIV_CODE, DIV_CHILDS) values "
         "(4, 0, 'Терапия', '1', 0)");
    Exec("update PERSONS set PER_ORG_NO = 5 where PER_NO = 30");
    TScriptedPickers pickers;
    pickers.QueueOk({{"PMT_NO", 120}, {"PMT_NAME", "Безнал"}});
    Runner.Queue([this](QDialog* d) {
        auto* f = static_cast<TPsaForm*>(d);
        EXPECT_EQ(f->CheTypeRG->button(2)->text(), "-");
        // "Выбор формы оплаты": the cashless form brings the client's organisation along.
        f->findChild<QPushButton*>("PmtSelBtn")->click();
        EXPECT_EQ(f->PmtCB->currentText(), "Безнал");
        EXPECT_EQ(f->OrgE->text(), "Страховая");
        // The division picker.
        Runner.Queue([](QDialog* p) {
            // A checked cast: if some other dialog came up, the script leaves it with 0 instead of
            // using it as a division picker.
            auto* sel = qobject_cast<TDivSelForm*>(p);
            EXPECT_NE(sel, nullptr);
            if (!sel)
                return 0;
            sel->RefreshList();
            if (sel->TreeView->topLevelItemCount() > 0)
                sel->TreeView->setCurrentItem(sel->TreeView->topLevelItem(0));
            PressOk(p);
            return 1;
        });
        QPushButton* divBtn = f->findChild<QPushButton*>("DivEBtn");
        EXPECT_TRUE(divBtn->isEnabled());
        divBtn->click();
        EXPECT_EQ(f->DivE->text(), "Терапия");
        // Either link button ties the two sums, on either panel.
        f->LinkBtn->click();
        EXPECT_TRUE(f->SimultCB->isChecked());
        EXPECT_TRUE(f->LinkSurBtn->isChecked());
        f->ExpenseRB->setChecked(true);
        // Choosing EUR on the expense panel must carry over to the main panel's currency box and
        // rate. The stored row has it as PSA_CUR_NO_KRE 102.
        f->SurCurKreCB->setCurrentIndex(f->SurCurKreCB->findText("EUR"));
        Q_EMIT f->SurCurKreCB->activated(f->SurCurKreCB->currentIndex());
        EXPECT_EQ(f->CurKreCB->currentText(), "EUR");
        EXPECT_EQ(f->RateKreE->text(), "100");
        f->SurKreE->setText("");
        // Typed with key events, since setText does not emit textEdited; with the sums linked, 70
        // must appear in SurDebE as well.
        QTest::keyClicks(f->SurKreE, "70");
        EXPECT_EQ(f->SurDebE->text(), "70");
        f->LinkSurBtn->click();
        EXPECT_FALSE(f->SimultCB->isChecked());
        f->OKBtn->click();
        return 0;
    });
    EXPECT_TRUE(RunPaymentEditor(0, nullptr));
    EXPECT_TRUE(pickers.AllUsed());
    EXPECT_EQ(Count("select count(*) from PATSALDO where PSA_DIV_NO = 4 and PSA_ORG_NO = 5 and "
                    "PSA_PMT_NO = 120 and PSA_CUR_NO_KRE = 102 and PSA_SUR_KRE = 70 and "
                    "PSA_SUR_DEB = 70"),
              1);
}

// The organisation card opened from the payment editor stores at its OK: the payment's Cancel
// afterwards leaves the organisation as the card stored it.
TEST_P(PsaFormTest, AClickOnTheOrganisationOpensItsCardWhoseOkOutlivesThePaymentsCancel)
{
    // What the organisation card reads.
    ASSERT_NO_FATAL_FAILURE(CreateTables(
        {"SETTLEMENTS", "ORGLISTS", "ORGLIS",        "OLICNT",    "CONTRACTS", "ENCLOSURES",
         "ATTACHMENTS", "JOBENC",   "ORDDIA",        "ORDSTF",    "ORDEST",    "ORDPAS",
         "OSFSBILLS",   "VISITS",   "SERVICE_CARDS", "ACCOUNTS",  "JOBPRICES", "TARIFFS",
         "DOCTEMPLETS", "VISTYPES", "STATES",        "ADVGROUPS", "ADVSOURCES"}));
    // The module lives on the stack of this test, so SetUdiDM(nullptr) must follow the editor's
    // run before the test ends, or a dangling pointer would stay behind.
    TUdiDM udi(Db(), nullptr);
    SetUdiDM(&udi);
    PayCourseContext();
    PaymentDefaults().OrgNo = 5;
    Runner.Queue([this](QDialog* d) {
        auto* f = static_cast<TPsaForm*>(d);
        // The card opens inside the mouse click below, so its script has to be queued by then.
        Runner.Queue([](QDialog* c) {
            auto* card = static_cast<TOrgForm*>(c);
            card->NameE->setText(QStringLiteral("Страховая Плюс"));
            // setText alone sends no textEdited, so it is emitted to make the card see the name as
            // edited by the user.
            Q_EMIT card->NameE->textEdited(card->NameE->text());
            PressOk(c);
            return 0;
        });
        QTest::mouseClick(f->OrgE, Qt::LeftButton);
        // Two dialogs have been shown, the editor and the card. Without this a click that opened
        // nothing would be noticed only through the unchanged name.
        EXPECT_EQ(Runner.Shown(), 2);
        EXPECT_EQ(f->OrgE->text(), "Страховая Плюс");
        return QDialog::Rejected;
    });
    EXPECT_FALSE(RunPaymentEditor(0, nullptr));
    SetUdiDM(nullptr);
    EXPECT_TRUE(Runner.AllUsed());
    // After Cancel no transaction may be left open on the connection; otherwise the name read
    // below could still be uncommitted.
    EXPECT_FALSE(Db()->InTransaction());
    EXPECT_EQ(Count("select count(*) from ORGANIZATIONS where ORG_NO = 5 and ORG_NAME = "
                    "'Страховая Плюс'"),
              1);
    EXPECT_EQ(Count("select count(*) from PATSALDO"), 0);
}

// The payment is made at 15:45, and the course must be closed with the same day at 00:00, the time
// being dropped on the way to ORD_PAID.
TEST_P(PsaFormTest, ClosingTheAccountKeepsTheDayWithoutItsTime)
{
    PayCourseContext();
    Runner.Queue([this](QDialog* d) {
        auto* f = static_cast<TPsaForm*>(d);
        // Today's date is used, as the test concerns the time of day and an earlier day would
        // bring in the check on back-dating.
        f->DateE->setText(
            QDateTime(QDate::currentDate(), QTime(15, 45)).toString("dd.MM.yyyy hh:mm"));
        Dialogs_.QueueAnswer(QMessageBox::Yes);
        f->OKBtn->click();
        return 0;
    });
    EXPECT_TRUE(RunPaymentEditor(0, nullptr));
    TQuery q(Db());
    q.SetSql("select ORD_PAID from ORDERS where ORD_NO = 500");
    q.Open();
    EXPECT_EQ(q.Fields(0).AsDateTime(), QDateTime(QDate::currentDate(), QTime(0, 0)));
}

// TEST_P bodies run only once they are instantiated with parameters. The tests with two
// workstations skip themselves when the engine is not PostgreSQL.
KV_INSTANTIATE_ENGINES(PsaFormTest);
