/*
 * Computes what the payment editors propose, check and show, and reads or changes the PATSALDO and
 * ORDERS rows behind them. Control runs from a type's proposal, through the account's state
 * converted into one view currency, to the checks before a store and the closing of the account.
 * Amounts are compared as whole kopecks, while the sums themselves stay doubles. A store takes the
 * account's lock inside its open transaction, before it relies on the state it compares and
 * writes. The opener's context is one shared object that callers fill before the editor opens and
 * reset after it closes.
 */
#include "finance/PsaData.h"

#include "finance/fiscal/SparkUnit.h"

#include "core/db/Database.h"
#include "core/db/DbError.h"
#include "core/db/DbLocks.h"
#include "core/db/Query.h"
#include "core/db/SharedQueries.h"
#include "core/lib/Amounts.h"
#include "core/lib/BaseData.h"
#include "core/lib/BaseLib.h"
#include "core/lib/CourseLock.h"
#include "core/lib/Messages.h"
#include "core/shell/PreData.h"
#include "core/shell/UserRights.h"
#include "core/ui/Dialogs.h"

#include <cmath>

// --- the opener's context ----------------------------------------------------------------------

TPaymentDefaults& PaymentDefaults()
{
    // One object for the whole process, created on the first call. The reference gives direct
    // access to it, so values set by one opener stay for the next until they are overwritten or
    // reset.
    static TPaymentDefaults defaults;
    return defaults;
}

void TPaymentDefaults::ResetAfterEditor(double lastPmtNo)
{
    // Amounts, names and links belong to one operation; left standing, they would be proposed
    // again for the next client. The payment form is not cleared but takes the one last used.
    ClientSaldoRub = 0;
    PresetType.clear();
    PresetName.clear();
    WithdrawalName.clear();
    PmtNo = lastPmtNo;
    PerNo = OrgNo = OrdNo = 0;
    DocNo = MedNo = Me3No = Me4No = 0;
    SumKre = SumDeb = 0;
}

// --- types -------------------------------------------------------------------------------------

bool PayTypeCharges(const QString& type)
{
    return type == u"P" || type == u"K";
}

bool PayTypePays(const QString& type)
{
    // Anything but K counts as paying, so an empty or unknown type enables the paid side and not
    // the charged one.
    return type != u"K";
}

bool PaymentMayBeNegative(const QString& type, int receiptType)
{
    // The operation type and the receipt type are independent grounds: a D operation may go below
    // zero when its receipt is of type 5, for example.
    return type == u"V" || type == u"S" || receiptType == 2 || receiptType == 5 ||
           receiptType == 6;
}

TPsaEdition PsaEditionOf(const QString& profileCode)
{
    // Starts from the default captions; the clinic and account groups change only the name
    // prefixes, the restaurant group the captions too. A code not listed here keeps the defaults
    // and empty prefixes.
    TPsaEdition e;
    if (profileCode == u"KARVELIN" || profileCode == u"KARVDENT") {
        e.PrefixP = QStringLiteral("Нач. и Опл. за леч.<");
        e.PrefixK = QStringLiteral("Нач. за леч.<");
        e.PrefixD = QStringLiteral("Опл. за леч.<");
    } else if (profileCode == u"KARVHOME" || profileCode == u"KARVSALE" ||
               profileCode == u"KARVSTAFF" || profileCode == u"KARVWARE") {
        e.PrefixP = QStringLiteral("Нач. и Опл. по счету <");
        e.PrefixK = QStringLiteral("Нач. по счету <");
        e.PrefixD = QStringLiteral("Опл. по счету <");
    } else if (profileCode == u"KARVFOOD") {
        e.DocLabel = QStringLiteral("Администратор:");
        e.MedLabel = QStringLiteral("Официант:");
        e.AccountLabel = QStringLiteral("Заказ:");
        e.PrefixP = QStringLiteral("Нач. и Опл. по счету рест. <");
        e.PrefixK = QStringLiteral("Нач. по счету рест. <");
        e.PrefixD = QStringLiteral("Опл. по счету рест. <");
    }
    return e;
}

TPsaProposal ProposeClientType(const QString& type, const TPaymentDefaults& d,
                               const TPsaEdition& edition, double accountNo)
{
    TPsaProposal p;
    // Without an account the number is left out, and the name ends in an empty pair of brackets.
    const QString account = accountNo > 0 ? KeyText(accountNo) : QString();
    p.KreOn = PayTypeCharges(type);
    p.DebOn = PayTypePays(type);
    if (type == u"P") {
        p.SumKre = d.SumKre;
        p.SumDeb = d.SumDeb;
        // A preset name replaces the whole generated name, and does so for type P only; type S has
        // its own preset, WithdrawalName.
        p.Name = d.PresetName.isEmpty() ? edition.PrefixP + account + u'>' : d.PresetName;
    } else if (type == u"K") {
        p.SumKre = d.SumKre;
        p.Name = edition.PrefixK + account + u'>';
    } else if (type == u"D") {
        p.SumDeb = d.SumDeb;
        p.Name = edition.PrefixD + account + u'>';
    } else if (type == u"R") {
        p.SumDeb = d.SumDeb;
        p.Name = QStringLiteral("Предоплата");
    } else if (type == u"Z") {
        p.SumDeb = d.SumDeb;
        p.Name = QStringLiteral("Залог");
        // Organisation 10 marks the row as a deposit, which keeps it out of the sums of
        // AccountStateOf, so a deposit does not count as payment of the course.
        p.OrgNo = PsaDepositOrgNo;
    } else if (type == u"V") {
        // The return proposes the whole deposit with its sign turned: a balance of 500 gives a
        // paid amount of -500, which brings the deposit back to zero.
        p.SumDeb = -d.Deposit;
        p.Name = QStringLiteral("Возврат залога");
        p.OrgNo = PsaDepositOrgNo;
    } else if (type == u"S") {
        p.SumDeb = d.SumDeb;
        p.Name =
            d.WithdrawalName.isEmpty() ? QStringLiteral("Снято с предоплаты") : d.WithdrawalName;
    }
    // The proposals pass through their two-decimal text, as typed amounts do.
    p.SumKre = RoundMoney(p.SumKre);
    // RoundMoney throws EConvertError for an amount outside the money range, so a caller may get
    // an exception instead of a proposal.
    p.SumDeb = RoundMoney(p.SumDeb);
    return p;
}

TPsaProposal ProposeOrgType(const QString& type, double amount)
{
    // OrgNo is never set here and stays -1, so the organisation already chosen in the editor is
    // kept, for deposits as well.
    TPsaProposal p;
    p.KreOn = PayTypeCharges(type);
    p.DebOn = PayTypePays(type);
    amount = RoundMoney(amount);
    if (type == u"P") {
        p.SumKre = p.SumDeb = amount;
        p.Name = GetMes(1083);
    } else if (type == u"K") {
        p.SumKre = amount;
        p.Name = GetMes(1084);
    } else {
        // The caller passes the amount as a positive number; only a returned deposit turns it, so
        // 300 becomes -300.
        p.SumDeb = type == u"V" ? -amount : amount;
        if (type == u"D")
            p.Name = GetMes(1085);
        else if (type == u"R")
            p.Name = QStringLiteral("Предоплата");
        else if (type == u"S")
            p.Name = QStringLiteral("Снято с предоплаты");
        else if (type == u"Z")
            p.Name = QStringLiteral("Залог");
        else if (type == u"V")
            p.Name = QStringLiteral("Возврат залога");
    }
    return p;
}

// --- currencies ----------------------------------------------------------------------------------

double CurrencyRateOf(double curNo)
{
    return SelectFloat(QStringLiteral("select CUR_RATE_USD from CURRENCY where CURRENCY_NO = :C"),
                       {{QStringLiteral("C"), curNo}});
}

double PsaBaseCurrencyNo()
{
    // The settings module may not exist yet, hence the null test; a missing or zero setting ends
    // in currency 100 either way.
    const double base = PreDM() ? PreDM()->BaseCurNo : 0;
    return base > 0 ? base : 100;
}

double PsaCalcCurrencyNo()
{
    const double calc = PreDM() ? PreDM()->CalcCurNo : 0;
    return calc > 0 ? calc : PsaBaseCurrencyNo();
}

// --- the account ---------------------------------------------------------------------------------

qint64 Kopecks(double amount)
{
    // Beyond the money range (a stored value gone wrong) the kopecks stand at their limit, never
    // at a number wrapped round.
    if (!MoneyInRange(amount))
        return std::isnan(amount) ? 0 : amount < 0 ? -qint64(MoneyLimit * 100) : qint64(MoneyLimit * 100);
    // Whole kopecks make sums comparable: 0.1 + 0.2 and 0.3 differ as doubles, but both give 30
    // here.
    return SparkCents(amount);
}

double RoundMoney(double amount)
{
    // The range is tested before Kopecks is called, because Kopecks would quietly replace the
    // amount by the limit and a wrong sum would go on as a plausible one.
    if (!MoneyInRange(amount))
        throw EConvertError(MoneyRangeText(QString::number(amount, 'g', 17)));
    return double(Kopecks(amount)) / 100.0;
}

QString MoneyText(double amount)
{
    // An amount outside the range is printed as it stands instead of going through RoundMoney, so
    // that showing a damaged stored value does not throw.
    return QString::asprintf("%10.2f", MoneyInRange(amount) ? RoundMoney(amount) : amount)
        .trimmed();
}

TPsaView PsaViewOf(double viewCurNo)
{
    TPsaView v;
    v.CurNo = viewCurNo;
    // The rate is looked up only where PsaInView reads it; for the US dollar and the base currency
    // it stays 0 and is not used.
    if (viewCurNo != PsaUsdCurrencyNo && viewCurNo != PsaBaseCurrencyNo())
        v.Rate = CurrencyRateOf(viewCurNo);
    return v;
}

std::optional<double> PsaInView(const TPsaView& view, double sum, double curNo, double rate,
                                double usdRate)
{
    if (view.CurNo == PsaUsdCurrencyNo) {
        // A row without a dollar rate has no value in this view. Otherwise the side goes through
        // the base currency: 9000 at rate 1 with a dollar rate of 90 gives 100.
        if (usdRate == 0)
            return std::nullopt; // nothing divides by it
        return sum * rate / usdRate;
    }
    if (view.CurNo == PsaBaseCurrencyNo())
        return sum * rate;
    // Any other currency: a side in it counts as it stands, a side in another currency by its
    // value in the base currency over the view currency's rate. (Counting nothing here showed an
    // account charged in such a currency as unpaid, and proposed and closed it only when it had
    // been paid twice.)
    if (curNo == view.CurNo)
        return sum;
    // The side is not in the view currency, so a rate is needed to divide by. With a view rate of
    // 100, a sum of 9000 at rate 1 counts as 90.
    if (view.Rate <= 0)
        return std::nullopt;
    return sum * rate / view.Rate;
}

TAccountState AccountStateOf(double accountNo, double viewCurNo)
{
    TAccountState s;
    // -1 marks "no account"; the state then returns with zero sums and without touching the
    // database.
    s.AccountNo = accountNo > 0 ? accountNo : -1;
    if (s.AccountNo < 0)
        return s;
    TQuery q(&RequireMainDatabase());
    q.SetSql(QStringLiteral("select ORD_TOTAL_PAY, ORD_PAID from ORDERS where ORD_NO = :O"));
    q.SetParam(QStringLiteral("O"), accountNo);
    q.Open();
    // When the course row is not found, the total stays 0 and the account counts as open, while
    // its operations are still added up below.
    if (!q.Eof()) {
        s.Total = q.Fields(0).AsFloat();
        s.Closed = !q.Fields(1).IsNull();
    }
    q.Close();
    const TPsaView view = PsaViewOf(viewCurNo);
    // Deposits and their returns (organisation 10) are not payments of the account; a row
    // without an organisation is the client's own.
    q.SetSql(QStringLiteral(
        "select PSA_SUM_KRE, PSA_CUR_NO_KRE, PSA_CUR_RATE_KRE, PSA_SUM_DEB, PSA_CUR_NO_DEB, "
        "PSA_CUR_RATE_DEB, PSA_USD_RATE from PATSALDO join CURRENCY D on (PSA_CUR_NO_DEB = "
        "D.CURRENCY_NO) join CURRENCY K on (PSA_CUR_NO_KRE = K.CURRENCY_NO) where (PSA_ORD_NO = "
        ":O) and (coalesce(PSA_ORG_NO, 0) <> 10)"));
    // Both joins are inner, so an operation counts only if its charged and its paid currency both
    // exist in CURRENCY.
    q.SetParam(QStringLiteral("O"), accountNo);
    for (q.Open(); !q.Eof(); q.Next()) {
        const double usdRate = q.Fields(6).AsFloat();
        const auto kre = PsaInView(view, q.Fields(0).AsFloat(), q.Fields(1).AsFloat(),
                                   q.Fields(2).AsFloat(), usdRate);
        const auto deb = PsaInView(view, q.Fields(3).AsFloat(), q.Fields(4).AsFloat(),
                                   q.Fields(5).AsFloat(), usdRate);
        // A side that cannot be converted adds nothing, but the other side of the same row still
        // counts.
        s.Charged += kre.value_or(0);
        s.Paid += deb.value_or(0);
    }
    // Both differences go below zero when more was charged or paid than the total: a total of 1000
    // with 1200 paid leaves -200.
    s.Undercharged = s.Total - s.Charged;
    s.Remaining = s.Total - s.Paid;
    return s;
}

// --- the store path -----------------------------------------------------------------------------

TCloseAccount AccountClosing(const TPsaStore& s)
{
    if (s.AccountNo <= 0 || s.State.Closed)
        return TCloseAccount::No;
    // The state does not yet hold a new operation, so its amounts must equal what is open. With a
    // total of 1000, 400 charged and 300 paid, only a new row charging 600 and paying 700 closes
    // the account. An existing row's own amounts are not looked at, only whether the state shows
    // nothing due.
    const bool closes = s.IsNew
                            ? Kopecks(s.SumKre) == Kopecks(s.State.Undercharged) &&
                                  Kopecks(s.SumDeb) == Kopecks(s.State.Remaining)
                            : Kopecks(s.State.Undercharged) == 0 && Kopecks(s.State.Remaining) == 0;
    if (!closes)
        return TCloseAccount::No;
    return HasUserFunction(PsaRight::CloseSilently) ? TCloseAccount::Silently : TCloseAccount::Ask;
}

namespace {

// True means refused, with the warning already shown; callers just leave.
bool RefuseReadOnly()
{
    if (!HasUserFunction(PsaRight::ReadOnly))
        return false;
    ShowWarning(QStringLiteral("Ограничение доступа: Вам разрешен только просмотр платежных "
                               "операций."));
    return true;
}

} // namespace

bool CheckPsaStore(const TPsaStore& s, bool& closeAccount)
{
    // Set first, so that every refusal below leaves the account open whatever the caller passed
    // in.
    closeAccount = false;
    // Shared exit of the refusals: when a receipt was asked for, a second message says that it
    // will not be printed.
    const auto refuse = [&s] {
        if (s.Receipt)
            ShowWarning(QStringLiteral("Чек не может быть распечатан."));
        return false;
    };
    if (RefuseReadOnly())
        return refuse();
    // Days are compared, not times, and against the server's clock, so an operation from earlier
    // today passes. An invalid date is refused even with the back-dating right.
    if (!s.Date.isValid() ||
        (s.Date.date() < ServerNow().date() && !HasUserFunction(PsaRight::Backdate))) {
        ShowWarning(
            QStringLiteral("Ограничение доступа: Вам запрещено вводить операции задним числом."));
        return refuse();
    }
    // Tested in kopecks, so a remainder such as -0.001 rounds to zero and is not taken for a
    // negative payment.
    if (Kopecks(s.SumDeb) < 0 && !PaymentMayBeNegative(s.Type, s.ReceiptType)) {
        ShowWarning(QStringLiteral("Отрицательная сумма оплаты недопустима для операции этого "
                                   "типа. Возврат оформляется операцией \"Возврат залога\", "
                                   "\"Снято с предоплаты\" или чеком выплаты."));
        return refuse();
    }
    // Applies to new operations with a filled paid amount: with 700 remaining, 700.00 passes and
    // 700.01 is refused.
    if (s.IsNew && s.AccountNo > 0 && s.DebFilled &&
        Kopecks(s.SumDeb) > Kopecks(s.State.Remaining)) {
        ShowWarning(
            QStringLiteral("Общая сумма оплаты превышает сумму счета. Такая операция запрещена."));
        return refuse();
    }
    // Asked only after the refusals that need no answer, so that the user does not confirm
    // something that is then rejected.
    if ((s.Type == u"R" || s.Type == u"Z") &&
        !AskYesNo(QStringLiteral("После сохранения операции типа \"Предоплата\" или \"Залог\" она "
                                 "будет доступна для изменения только по специальному "
                                 "разрешению. Сохранить операцию?")))
        return refuse();
    // Comes last because it refuses nothing: answering No to the closing question still stores the
    // operation and leaves the account open.
    switch (AccountClosing(s)) {
    case TCloseAccount::No:
        break;
    case TCloseAccount::Silently:
        closeAccount = true;
        break;
    case TCloseAccount::Ask:
        closeAccount =
            AskYesNo(QStringLiteral("Счет ") + KeyText(s.AccountNo) +
                     QStringLiteral(" будет оплачен полностью. Закрыть счет, проставив "
                                    "дату его закрытия <") +
                     s.Date.toString(QStringLiteral("dd.MM.yyyy hh:mm")) + QStringLiteral(">?"));
        break;
    }
    return true;
}

void LockAccountForStore(double accountNo)
{
    if (accountNo <= 0)
        return;
    // Needs an open transaction, as the lock lasts only as long as that. Read the account's state
    // again after this call; a state read earlier may already be outdated.
    LockRowInTransaction(
        RequireMainDatabase(), QStringLiteral("ORDERS"), QStringLiteral("ORD_NO"), accountNo,
        QStringLiteral("счет ") + KeyText(accountNo) +
            QStringLiteral(" открыт для изменения на другом рабочем месте"));
}

bool SameAccountState(const TAccountState& a, const TAccountState& b)
{
    // Undercharged and Remaining follow from the fields compared here. Charged and Paid are in the
    // view currency, so both states must have been read with the same one.
    return a.AccountNo == b.AccountNo && a.Closed == b.Closed &&
           Kopecks(a.Total) == Kopecks(b.Total) && Kopecks(a.Charged) == Kopecks(b.Charged) &&
           Kopecks(a.Paid) == Kopecks(b.Paid);
}

bool ClosePaidAccount(double accountNo, const QDateTime& date)
{
    if (accountNo <= 0 || RefuseReadOnly())
        return false;
    // The closing date is the operation's day, without its time.
    return ExecSqlText(QStringLiteral("update ORDERS set ORD_PAID = :D where ORD_NO = :O"),
                       {{QStringLiteral("D"), QDateTime(date.date(), QTime(0, 0))},
                        {QStringLiteral("O"), accountNo}}) > 0;
}

bool ConfirmCloseAccount(double accountNo, const QDateTime& date, const QString& dateText)
{
    // Only checks and asks; the closing itself is left to ClosePaidAccount. The rules are tested
    // on `date`, while `dateText` is merely what the question shows.
    if (accountNo <= 0 || RefuseReadOnly())
        return false;
    if (!date.isValid() ||
        (date.date() < ServerNow().date() && !HasUserFunction(PsaRight::Backdate))) {
        ShowWarning(
            QStringLiteral("Ограничение доступа: Вам запрещено вводить операции задним числом."));
        return false;
    }
    return AskYesNo(QStringLiteral("Вы хотите закрыть счет <") + KeyText(accountNo) +
                    QStringLiteral("> и считать его оплаченным на дату <") + dateText +
                    QStringLiteral(">?"));
}

// --- the receipt panel ---------------------------------------------------------------------------

TReceiptFields ReceiptForType(int type, double psaNo, double accountNo, double sumDeb,
                              double sumKre)
{
    TReceiptFields r;
    r.Type = type;
    r.PsaNu = psaNo;
    r.SumDeb = sumDeb;
    r.SumKre = sumKre;
    switch (type) {
    case 1:
        r.Text = QStringLiteral("Оплата по счету ") + (accountNo > 0 ? KeyText(accountNo) : "");
        r.Sum = sumDeb;
        break;
    case 2:
        // An annulment concerns another operation, so the current number and amounts are dropped;
        // PaidAmountOf supplies the paid amount once that number is known.
        r.PsaNu = 0;
        r.Text = QStringLiteral("Аннулирование продажи");
        r.Sum = r.SumDeb = r.SumKre = 0;
        r.NameFollows = true;
        break;
    case 4:
        r.Text = QStringLiteral("Внесение в кассу");
        r.Sum = sumDeb;
        r.NameFollows = true;
        break;
    case 5:
    case 6:
        r.Text = type == 5 ? QStringLiteral("Выплата из кассы")
                           : QStringLiteral("Выплата за возврат товара");
        // The absolute value makes the result independent of the sign typed: 500 and -500 both
        // give a paid amount of -500 and a receipt sum of 500.
        r.SumDeb = -std::fabs(sumDeb);
        r.Sum = -r.SumDeb;
        r.NameFollows = true;
        break;
    default:
        break;
    }
    return r;
}

double ReceiptSumFor(int type, double sumDeb, double current)
{
    if (type == 1 || type == 4)
        return sumDeb;
    // A payout is stored below zero but printed as a positive sum, so a paid amount of -500 gives
    // 500.
    if (type == 5 || type == 6)
        return -sumDeb;
    return current;
}

double PaidAmountOf(double psaNo)
{
    if (psaNo <= 0)
        return 0;
    return SelectFloat(QStringLiteral("select PSA_SUM_DEB from PATSALDO where PSA_NO = :N"),
                       {{QStringLiteral("N"), psaNo}});
}

// --- delete
// ---------------------------------------------------------------------------------------

bool DeletePaymentOperation(double psaNo, const TPsaDeleteTexts& texts)
{
    if (psaNo <= 0 || RefuseReadOnly())
        return false;
    TQuery q(&RequireMainDatabase());
    q.SetSql(QStringLiteral("select PSA_DATE, PSA_SUM_KRE, PSA_SUM_DEB, PSA_ORG_NO, PSA_ORD_NO, "
                            "PSA_DOC_NO, PSA_PER_NO, PSA_CHECK from PATSALDO where PSA_NO = :N"));
    q.SetParam(QStringLiteral("N"), psaNo);
    q.Open();
    // The row may have been deleted since the list was loaded; the result is then false without a
    // message.
    if (q.Eof())
        return false;
    const QDateTime date = q.Fields(0).AsDateTime();
    const double kre = q.Fields(1).AsFloat(), deb = q.Fields(2).AsFloat();
    const double org = q.Fields(3).AsFloat(), ord = q.Fields(4).AsFloat();
    const double doc = q.Fields(5).AsFloat(), per = q.Fields(6).AsFloat();
    const bool verified = q.Fields(7).AsInteger() == 1;
    q.Close();
    // Tested before the question, so the user is not asked about a row that cannot be deleted.
    if (verified) {
        ShowWarning(QStringLiteral("Операция верифицирована (по ней напечатан чек): удалить ее "
                                   "нельзя."));
        return false;
    }
    if (!CanEditPayment(psaNo))
        return false;
    // Cancel is the default button, so a stray Enter does not delete.
    if (Dialogs().Question(texts.Question, QMessageBox::Ok | QMessageBox::Cancel,
                           QMessageBox::Cancel) != QMessageBox::Ok)
        return false;
    // Built from the values read above, as the audit text must still tell the date and amounts
    // once the row is gone.
    const QString note = texts.NotePrefix + date.toString(QStringLiteral("dd.MM.yyyy hh:mm")) +
                         texts.NoteKre + MoneyText(kre) + texts.NoteDeb + MoneyText(deb) +
                         QStringLiteral(">");
    TDatabase& db = RequireMainDatabase();
    // The audit row and the delete share one transaction, and Commit is reached only if neither
    // throws, so the log does not report a deletion that did not happen.
    TTransactionScope scope(&db);
    LogIfRight(texts.Event, texts.Label, AuditAction::Delete, psaNo, AuditNote(note), per, doc, ord,
               org);
    ExecSqlText(QStringLiteral("delete from PATSALDO where PSA_NO = :N"),
                {{QStringLiteral("N"), psaNo}});
    scope.Commit();
    return true;
}

// --- the client's balances ----------------------------------------------------------------------

namespace {

double SaldoOf(double perNo, bool org)
{
    // SUM over no rows is null, and null minus a number is null, hence a coalesce around each sum.
    // 1000 paid and 1500 charged at rate 1 give -500. The two conditions split the client's rows
    // without overlap, so both saldos together make his full balance.
    return SelectFloat(
        QStringLiteral("select coalesce(SUM(PSA_SUM_DEB * PSA_CUR_RATE_DEB), 0) - "
                       "coalesce(SUM(PSA_SUM_KRE * PSA_CUR_RATE_KRE), 0) from PATSALDO where "
                       "(PSA_PER_NO = :P) and ") +
            (org ? QStringLiteral("(coalesce(PSA_ORG_NO, 0) <> 0)")
                 : QStringLiteral("(coalesce(PSA_ORG_NO, 0) = 0)")),
        {{QStringLiteral("P"), perNo}});
}

} // namespace

double ClientOwnSaldo(double perNo)
{
    return SaldoOf(perNo, false);
}

double ClientOrgSaldo(double perNo)
{
    // Deposits carry organisation 10, so they count here and not in ClientOwnSaldo.
    return SaldoOf(perNo, true);
}
