#pragma once

// The payment operation: one PATSALDO row, an amount charged to a client (or an organisation)
// and/or an amount paid by it, each in its own currency and rate, optionally tied to one course
// (the "account", ORDERS). Every balance is a sum over these rows: a saldo in the base currency is
// the sum of PSA_SUM_DEB * PSA_CUR_RATE_DEB minus the sum of PSA_SUM_KRE * PSA_CUR_RATE_KRE, so a
// positive saldo means more was paid than charged. Currency 101 is the US dollar; organisation 10
// holds deposits (types Z and V).
//
// The rules of the editor that can be computed without a screen live here as plain functions: the
// opener's context, the types and their proposals, rates, the account's state, the checks of the
// store path (all run before anything is written), the receipt amounts, and the one delete routine
// of every list that deletes operations.

#include <QDateTime>
#include <QString>

#include <optional>

class TQuery;

// Rights read by the payment operations.
namespace PsaRight {
constexpr int SeeHidden = 100000;     // payment method 121
constexpr int Backdate = 100002;      // operations dated before today
constexpr int ReadOnly = 100040;      // "ДОСТУП / ОПЛАТА / Только чтение"
constexpr int Verify = 100051;        // may tick "Верифицировано"
constexpr int PrepayOnly = 100061;    // may enter prepayments only
constexpr int Unverify = 100064;      // may untick "Верифицировано"
constexpr int CloseSilently = 100099; // a fully paid account closes without the question
} // namespace PsaRight

constexpr double PsaUsdCurrencyNo = 101;
constexpr double PsaDepositOrgNo = 10;
constexpr double PsaHiddenPayMethod = 121;

// --- the opener's context ----------------------------------------------------------------------
// What the client card (or the journal) hands the editor of a new operation. The specialists are
// the course's ORD_DOC1_NO, ORD_DOC3_NO, ORD_DOC2_NO, ORD_DOC4_NO, written into PSA_DOC_NO,
// PSA_MED_NO, PSA_ME3_NO, PSA_ME4_NO.
struct TPaymentDefaults
{
    double PerNo = 0;
    double OrgNo = 0;
    double PmtNo = 0;
    double DivNo = 0;
    double OrdNo = 0;
    double DocNo = 0, MedNo = 0, Me3No = 0, Me4No = 0;
    double CurKreNo = 0; // 0: the calculation currency of the settings
    double CurDebNo = 0;
    double SumKre = 0;  // proposed charged amount
    double SumDeb = 0;  // proposed paid amount
    double Deposit = 0; // the client's deposit balance ("Залог:" of the card)
    double ClientSaldoRub = 0;
    QString PresetType;     // "R" or "S": replaces the type of a new operation
    QString PresetName;     // the name of a type P operation
    QString WithdrawalName; // the name of a type S operation
    // What the editor's close resets: the one-time values and the links of the operation; the
    // payment form, division and currencies stay as the defaults of the next operation.
    void ResetAfterEditor(double lastPmtNo);
};
TPaymentDefaults& PaymentDefaults();

// --- types -------------------------------------------------------------------------------------
// Which sums a type enables: P both; K charged only; D, R, Z, V, S paid only.
bool PayTypeCharges(const QString& type);
bool PayTypePays(const QString& type);
// Whether a paid amount below zero is what the operation is: a deposit returned (V), a prepayment
// taken off (S), or a receipt that annuls a sale or pays out of the till (receipt types 2, 5, 6).
bool PaymentMayBeNegative(const QString& type, int receiptType);

// Name prefixes and captions of the editions (by profile code).
struct TPsaEdition
{
    QString DocLabel = QStringLiteral("Специалист 1:");
    QString MedLabel = QStringLiteral("Специалист 2:");
    QString AccountLabel = QStringLiteral("Счет:");
    QString PrefixP, PrefixK, PrefixD;
};
TPsaEdition PsaEditionOf(const QString& profileCode);

// What choosing a type writes into a new row.
struct TPsaProposal
{
    double SumKre = 0;
    double SumDeb = 0;
    QString Name;
    bool KreOn = true;
    bool DebOn = true;
    double OrgNo = -1; // -1: unchanged
};
// The client editor's proposal: amounts from the context, names by the edition and account.
TPsaProposal ProposeClientType(const QString& type, const TPaymentDefaults& d,
                               const TPsaEdition& edition, double accountNo);
// The organisation editor's proposal: one amount, the names of messages 1083-1085.
TPsaProposal ProposeOrgType(const QString& type, double amount);

// --- currencies ----------------------------------------------------------------------------------
// The current rate of a currency (CUR_RATE_USD), 0 when there is no such row.
double CurrencyRateOf(double curNo);
// The base currency of the settings (PRE_BASE_CUR_NO), 100 when the settings name none.
double PsaBaseCurrencyNo();
// The calculation currency of the settings (PRE_CALC_CUR_NO), the base currency when none.
double PsaCalcCurrencyNo();

// --- the account ---------------------------------------------------------------------------------
struct TAccountState
{
    double AccountNo = -1; // -1: the operation has none
    double Total = 0;      // ORD_TOTAL_PAY
    double Charged = 0;    // "Всего начислено:"
    double Paid = 0;       // "Оплачено ранее:"
    double Undercharged = 0;
    double Remaining = 0;
    bool Closed = false; // ORD_PAID set
};
// The currency an account's operations are shown in (the charged currency of the operation
// edited), with the current rate of a currency that is neither the US dollar nor the base one.
struct TPsaView
{
    double CurNo = 0;
    double Rate = 0;
};
TPsaView PsaViewOf(double viewCurNo);
// One side of an operation (its sum, currency and rate, and the row's PSA_USD_RATE) in the view
// currency: the US dollar by the row's PSA_USD_RATE, the base currency by the side's rate, any
// other currency as the sum itself when the side is in it, else by the side's rate over the view
// currency's rate. Empty when a rate to divide by is 0.
std::optional<double> PsaInView(const TPsaView& view, double sum, double curNo, double rate,
                                double usdRate);
// The account's stored operations (deposits aside) converted into the view currency (PsaInView).
TAccountState AccountStateOf(double accountNo, double viewCurNo);
// Amounts in kopecks, for comparisons that must not depend on binary fractions (an amount past
// the money range counts as the range's limit).
qint64 Kopecks(double amount);
// The same rounded the system's way: to two decimals, a half to the even neighbour; an amount
// past the money range throws EConvertError.
double RoundMoney(double amount);
// "%10.2f" without the padding.
QString MoneyText(double amount);

// --- the store path -----------------------------------------------------------------------------
struct TPsaStore
{
    bool IsNew = true;
    QString Type;
    QDateTime Date;
    double AccountNo = 0;
    double SumKre = 0;
    double SumDeb = 0;
    bool DebFilled = true;
    bool Receipt = false; // "Печать чека" rather than OK
    int ReceiptType = 0;  // the receipt panel's type, 0 when none is chosen
    TAccountState State;  // as last shown
};
enum class TCloseAccount { No, Silently, Ask };
// Whether storing this operation closes its open account: a new one that charges and pays exactly
// what is still due, or an existing one after which nothing is due (to the kopeck).
TCloseAccount AccountClosing(const TPsaStore& s);
// Every refusal of the store path, each with its message, before anything is written: right
// 100040, back-dating without right 100002, a paid amount below zero that the type does not take
// (PaymentMayBeNegative), an unconfirmed R or Z, a payment above the account's remaining amount. On true, `closeAccount` says whether the account is to be closed (asked under
// the user's rights); a receipt refused is told "Чек не может быть распечатан.".
bool CheckPsaStore(const TPsaStore& s, bool& closeAccount);
// Locks the account's ORDERS row for the rest of the open transaction (the editor's), so that no
// other workstation pays or changes it between this store's last check and its commit; a course
// held open elsewhere longer than the lock timeout gives ELockBusy saying so.
void LockAccountForStore(double accountNo);
// The same account with the same total, charged, paid (to the kopeck) and closing state.
bool SameAccountState(const TAccountState& a, const TAccountState& b);
// Closes the account on the operation's date, in the caller's transaction (right 100040 refuses).
bool ClosePaidAccount(double accountNo, const QDateTime& date);
// "Закрыть счет": the same refusals as the store path (read-only, back-dating), then the question.
// True when the account is to be closed with the operation's store.
bool ConfirmCloseAccount(double accountNo, const QDateTime& date, const QString& dateText);

// --- the receipt panel ---------------------------------------------------------------------------
struct TReceiptFields
{
    int Type = 1;
    double PsaNu = 0; // number of the operation (or the one to annul)
    QString Text;
    double Sum = 0;
    double SumDeb = 0;
    double SumKre = 0;
    bool NameFollows = false; // the text is copied into the operation's name
};
// What choosing a receipt type sets, from the operation's current values.
TReceiptFields ReceiptForType(int type, double psaNo, double accountNo, double sumDeb,
                              double sumKre);
// The receipt amount that follows a typed paid amount (types 1 and 4: the amount; 5 and 6 its
// negative; other types leave `current`).
double ReceiptSumFor(int type, double sumDeb, double current);
// Annulment: the paid amount of the operation to annul (the number is bound), 0 without one.
double PaidAmountOf(double psaNo);

// --- delete
// ---------------------------------------------------------------------------------------
struct TPsaDeleteTexts
{
    QString Question = QStringLiteral("Удалить платежную операцию?");
    int Event = 105022;
    QString Label = QStringLiteral("ПЛАТЕЖНАЯ ОПЕРАЦИЯ");
    QString NotePrefix = QStringLiteral("ДАТА: <");
    QString NoteKre = QStringLiteral(" / НАЧИСЛЕНО: ");
    QString NoteDeb = QStringLiteral(" ОПЛАЧЕНО: ");
};
// Deletes one operation of a list: refused when it is verified (PSA_CHECK 1), when the user may
// only read payments, or when CanEditPayment refuses; asks OK/Cancel; then the audit row and the
// delete in one transaction. True when deleted.
bool DeletePaymentOperation(double psaNo, const TPsaDeleteTexts& texts = {});

// --- the client's balances ----------------------------------------------------------------------
// The client's own saldo (operations without a paying organisation) and the organisation-paid
// saldo, over all his operations, in the base currency.
double ClientOwnSaldo(double perNo);
double ClientOrgSaldo(double perNo);
