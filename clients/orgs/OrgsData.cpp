// Organisations: statements, balance, deletes, groups and payment presets.
#include "clients/orgs/OrgsData.h"

#include "core/db/Database.h"
#include "core/db/DbError.h"
#include "core/db/Query.h"
#include "core/db/SharedQueries.h"
#include "core/lib/BaseData.h"
#include "core/lib/BaseLib.h"
#include "core/lib/BaseLibEdit.h"
#include "core/lib/CourseLock.h"
#include "core/lib/Messages.h"
#include "core/shell/MainState.h"
#include "core/shell/UserRights.h"
#include "core/ui/Dialogs.h"

namespace {

// Holds the database side of the organisation screens: SQL for the lists, balances and currency
// conversion, guarded deletes, and the links of organisations to members, documents, groups and
// projects. Changes to organisation data first ask OrgWriteRefused, which shows its own warning,
// and deletes go on to check references or rights and ask the user. Deletes that span several
// tables run through InOneTransaction, so a database error leaves none of them half done. Invoice
// deletion is shared by several callers, which pass in their own warning texts and an optional
// refusal test. AddOrgMessages registers the numbered texts that GetMes looks up here and in the
// payment editor.
const QString ReadOnlyText =
    QStringLiteral("Ограничение доступа: Вы имеете право только просматривать организации "
                   "(#100097)");

// Trims the padding that width 10 adds, so 950 gives "950.00".
QString Money(double v)
{
    return QString::asprintf("%10.2f", v).trimmed();
}

// Runs `work` in one transaction; a database error is shown and undoes all of it.
template <typename F> bool InOneTransaction(F work)
{
    TDatabase& db = RequireMainDatabase();
    try {
        // The scope ends before the catch block runs, so the transaction is already over while the
        // error box waits for the user.
        TTransactionScope scope(&db);
        work(db);
        scope.Commit();
        return true;
    } catch (const EDatabaseError& e) {
        ShowError(e.Message);
        return false;
    }
}

// True when a row already has f1 = v1 and f2 = v2. Fields and values are matched by position, so
// swapping one pair without the other would test the wrong link. The message is handed to the
// checker for the case where the row exists.
bool PairExists(const QString& table, const QString& f1, const QString& f2, double v1, double v2,
                const QString& message)
{
    TQuery check(&RequireMainDatabase());
    return !CheckNoRefsAnd(check, table, {f1, f2}, message, {v1, v2});
}

// Older tables an installation may lack, or keep without their organisation column.
bool HasColumn(TDatabase& db, const QString& table, const QString& column)
{
    // Must come first, because the select below would fail on a table that is not there.
    if (!db.TableExists(table))
        return false;
    TQuery q(&db);
    // The false condition returns no rows but still describes the columns, which is all that is
    // needed.
    q.SetSql(QStringLiteral("select * from ") + table + QStringLiteral(" where 1 = 0"));
    q.Open();
    const bool has = q.FindFieldIndex(column) >= 0;
    q.Close();
    return has;
}

} // namespace

// True means stop. The warning is shown here, so callers simply return. Where the call follows a
// test for an empty key, as in "perNo == 0 || OrgWriteRefused()", an empty key ends the operation
// silently.
bool OrgWriteRefused()
{
    if (!HasUserFunction(OrgRight::ReadOnly))
        return false;
    ShowWarning(ReadOnlyText);
    return true;
}

// --- statements ----------------------------------------------------------------------------------

TDictSql BuildOrgsSql(const TOrgsFilter& f)
{
    // Text typed by the user reaches the statement only as bound parameters. Each condition line
    // starts with "and", which is why the where clause always opens with a condition of its own.
    TDictSql s;
    QStringList l;
    l << QStringLiteral("select ORG_NO, ORG_NAME, ORG_CODE, ORG_ADDRESS1, ORG_PHONE1, ORG_TYPE, "
                        "SETT_NAME, ORG_SALDO_USD, ORG_SALDO_RUB, ORG_COLOR");
    // A negative group number means no group filter; 0 already counts as a group.
    const bool byGroup = f.GroupNo >= 0;
    l << (byGroup ? QStringLiteral("from ORGANIZATIONS left join SETTLEMENTS on "
                                   "(ORG_CIT_NO = SETT_NO), ORGLIS")
                  : QStringLiteral("from ORGANIZATIONS left join SETTLEMENTS on "
                                   "(ORG_CIT_NO = SETT_NO)"));
    l << QStringLiteral("where (ORG_NO > 0)");
    if (byGroup) {
        // ORGLIS is joined by a comma, so these two conditions are the whole join. Without the
        // second, each organisation would be repeated for every member of the group.
        l << QStringLiteral("and (OIL_OLI_NO = :OliNo)")
          << QStringLiteral("and (OIL_ORG_NO = ORG_NO)");
        s.Params.insert(QStringLiteral("OliNo"), f.GroupNo);
    }
    // With no kind ticked there is no filter and all kinds are listed. The (1=0) start lets each
    // kind simply add an "or": Org with Fam gives "and ((1=0) or (ORG_TYPE='ORG') or
    // (ORG_TYPE='FAM'))".
    if (f.Org || f.Ins || f.Fam) {
        QString kinds = QStringLiteral("and ((1=0)");
        if (f.Org)
            kinds += QStringLiteral(" or (ORG_TYPE='ORG')");
        if (f.Ins)
            kinds += QStringLiteral(" or (ORG_TYPE='INS')");
        if (f.Fam)
            kinds += QStringLiteral(" or (ORG_TYPE='FAM')");
        l << kinds + QStringLiteral(")");
    }
    const QString text = f.Text;
    switch (f.Mode) {
    case TOrgsMode::Pin: {
        bool ok = false;
        const qlonglong n = text.trimmed().toLongLong(&ok);
        // Text that is not a whole number, or is -1, adds no condition, so the list stays
        // complete. The picker below treats a non-number the other way and finds nothing.
        if (ok && n != -1) {
            l << QStringLiteral("and (ORG_NO = :Pin)");
            s.Params.insert(QStringLiteral("Pin"), n);
        }
        break;
    }
    case TOrgsMode::Name:
    case TOrgsMode::Code:
        if (!text.isEmpty()) {
            // Both sides are in upper case, so the search ignores case. The escape clause lets a
            // typed % or _ stand for itself.
            l << QStringLiteral("and (UPPER(%1) like :Text escape '\\')")
                     .arg(f.Mode == TOrgsMode::Name ? QStringLiteral("ORG_NAME")
                                                    : QStringLiteral("ORG_CODE"));
            // For the text "abc" the pattern is "ABC%" with FromWordStart, which matches only the
            // beginning of the column, and "%ABC%" without it.
            s.Params.insert(QStringLiteral("Text"),
                            (f.FromWordStart ? QString() : QStringLiteral("%")) +
                                EscapeLike(text.toUpper()) + QStringLiteral("%"));
        }
        break;
    case TOrgsMode::Phone1:
    case TOrgsMode::Phone2:
        if (!text.isEmpty()) {
            l << QStringLiteral("and (%1 like :Text escape '\\')")
                     .arg(f.Mode == TOrgsMode::Phone1 ? QStringLiteral("ORG_PHONE1")
                                                      : QStringLiteral("ORG_PHONE2"));
            // Phones are searched anywhere in the number, whatever FromWordStart says.
            s.Params.insert(QStringLiteral("Text"),
                            QStringLiteral("%") + EscapeLike(text) + QStringLiteral("%"));
        }
        break;
    }
    // The NULL test is needed because NULL <> 121 is not true in SQL; without it, organisations
    // with no payment method would vanish from the list.
    if (!f.ShowHidden)
        l << QStringLiteral("and ((ORG_PMT_NO <> 121) or (ORG_PMT_NO is NULL))");
    // A column name cannot be a bound parameter and is joined into the statement as text, so only
    // names from this list get through.
    static const QStringList sortable = {
        QStringLiteral("ORG_NAME"),     QStringLiteral("ORG_CODE"),
        QStringLiteral("SETT_NAME"),    QStringLiteral("ORG_ADDRESS1"),
        QStringLiteral("ORG_PHONE1"),   QStringLiteral("ORG_TYPE"),
        QStringLiteral("ORG_NO"),       QStringLiteral("ORG_SALDO_RUB"),
        QStringLiteral("ORG_SALDO_USD")};
    QString sort = f.Sort.trimmed();
    // "org_code desc" gives ORG_CODE and DESC. An unknown column falls back to ORG_NAME but keeps
    // its direction, so "abc desc" sorts by ORG_NAME DESC.
    const QString column = sort.section(u' ', 0, 0).toUpper();
    const QString dir = sort.section(u' ', 1, 1).toUpper();
    sort = sortable.contains(column) ? column : QStringLiteral("ORG_NAME");
    if (dir == QStringLiteral("DESC"))
        sort += QStringLiteral(" DESC");
    l << QStringLiteral("order by ") + sort;
    s.Text = l.join(u'\n');
    return s;
}

// Empty text lists everything in each mode. Unlike BuildOrgsSql, it does not leave out
// organisations with payment method 121 or with numbers of zero and below.
TDictSql BuildOrgPickerSql(TOrgPickMode mode, const QString& text, const QString& sort)
{
    TDictSql s;
    QStringList l{QStringLiteral("select * from ORGANIZATIONS"), QStringLiteral("where (1=1)")};
    switch (mode) {
    case TOrgPickMode::Name:
        if (!text.isEmpty()) {
            l << QStringLiteral("and (UPPER(ORG_NAME) like :Text escape '\\')");
            s.Params.insert(QStringLiteral("Text"),
                            QStringLiteral("%") + EscapeLike(text.toUpper()) + QStringLiteral("%"));
        }
        break;
    case TOrgPickMode::Code:
        if (!text.isEmpty()) {
            // Case as typed, on every engine (LIKE ignores case on some).
            l << QStringLiteral("and (ORG_CODE like :Text escape '\\')")
              << QStringLiteral("and (substr(ORG_CODE, 1, :Len) = :Prefix)");
            // LIKE narrows the rows and the prefix test then settles the case. For "Ab" the length
            // is 2, and a code "ABC" that passes a case-blind LIKE is dropped because its first
            // two characters are "AB".
            s.Params.insert(QStringLiteral("Text"), EscapeLike(text) + QStringLiteral("%"));
            s.Params.insert(QStringLiteral("Len"), int(text.size()));
            s.Params.insert(QStringLiteral("Prefix"), text);
        }
        break;
    case TOrgPickMode::Pin: {
        // A blank number is no filter, while text that is not a number must find nothing, so the
        // two are told apart before parsing.
        if (text.trimmed().isEmpty())
            break;
        bool ok = false;
        const qlonglong n = text.trimmed().toLongLong(&ok);
        if (ok) {
            l << QStringLiteral("and (ORG_NO = :Pin)");
            s.Params.insert(QStringLiteral("Pin"), n);
        } else {
            l << QStringLiteral("and (1=0)"); // not a number: nothing has it
        }
        break;
    }
    }
    // Only the exact name ORG_NO is accepted; "ORG_NO DESC" does not match and sorts by ORG_NAME.
    const QString column = sort.trimmed().toUpper();
    l << QStringLiteral("order by ") +
             (column == QStringLiteral("ORG_NO") ? column : QStringLiteral("ORG_NAME"));
    s.Text = l.join(u'\n');
    return s;
}

// --- balance -------------------------------------------------------------------------------------

TOrgBalance OrgBalance(double orgNo)
{
    // The balance is payments minus accruals, so a positive figure means more was paid than
    // accrued. With 100 roubles accrued at rate 1 and 10 dollars paid at rate 50, both with a
    // dollar rate of 50, Rub is 500 - 100 = 400 and Usd is 10 - 2 = 8.
    TQuery q(&RequireMainDatabase());
    // COALESCE turns a missing sum or rate into 0; otherwise a side with only NULLs would make the
    // whole difference NULL. Operations without a positive dollar rate add nothing to the dollar
    // balance, which avoids dividing by zero, but still count in roubles.
    q.SetSql(QStringLiteral(
        "select SUM(case when PSA_USD_RATE > 0 then COALESCE(PSA_SUM_DEB, 0) * "
        "COALESCE(PSA_CUR_RATE_DEB, 0) / PSA_USD_RATE else 0 end) - "
        "SUM(case when PSA_USD_RATE > 0 then COALESCE(PSA_SUM_KRE, 0) * "
        "COALESCE(PSA_CUR_RATE_KRE, 0) / PSA_USD_RATE else 0 end) SUM_SALDO_USD,\n"
        "       SUM(COALESCE(PSA_SUM_DEB, 0) * COALESCE(PSA_CUR_RATE_DEB, 0)) - "
        "SUM(COALESCE(PSA_SUM_KRE, 0) * COALESCE(PSA_CUR_RATE_KRE, 0)) SUM_SALDO_RUB\n"
        "from PATSALDO\n"
        "where (PSA_ORG_NO = :OrgNo)"));
    q.SetParam(QStringLiteral("OrgNo"), orgNo);
    q.Open();
    TOrgBalance b;
    // An aggregate without "group by" returns one row even for an organisation with no operations;
    // its sums are then NULL.
    if (!q.IsEmpty()) {
        b.Usd = q.FieldByName(QStringLiteral("SUM_SALDO_USD")).AsFloat();
        b.Rub = q.FieldByName(QStringLiteral("SUM_SALDO_RUB")).AsFloat();
    }
    q.Close();
    return b;
}

// Converts one operation's sums to the currency of the totals, going through roubles: 20 at rate
// 100 with a dollar rate of 80 gives 20 * 100 / 80 = 25 dollars. Only USD and the base currency
// are supported. On false, kre and deb are left untouched, so the caller must not use them.
bool ConvertPaymentSums(const QString& totalsDenote, const QString& baseDenote, double sumKre,
                        double rateKre, double sumDeb, double rateDeb, double usdRate, double& kre,
                        double& deb)
{
    if (totalsDenote.trimmed() == QStringLiteral("USD")) {
        // Written as "not above zero" so that a NaN rate is refused along with zero and negative
        // ones.
        if (!(usdRate > 0))
            return false;
        kre = sumKre * rateKre / usdRate;
        deb = sumDeb * rateDeb / usdRate;
        return true;
    }
    // An empty base currency name must not match empty totals, hence the first test. USD is
    // handled earlier, so it is divided by the dollar rate even if it is also the base currency.
    if (!baseDenote.isEmpty() && totalsDenote.trimmed() == baseDenote.trimmed()) {
        kre = sumKre * rateKre;
        deb = sumDeb * rateDeb;
        return true;
    }
    return false;
}

// The same conversion as ConvertPaymentSums, as select items for a list; the two must change
// together or the rows and the totals will disagree. Where that function returns false, the
// columns here are NULL.
QString PaymentCalcItems(const QString& totalsDenote, const QString& baseDenote)
{
    if (totalsDenote.trimmed() == QStringLiteral("USD"))
        return QStringLiteral(
            "case when PSA_USD_RATE > 0 then PSA_SUM_KRE * PSA_CUR_RATE_KRE / PSA_USD_RATE end "
            "KRE_CALC, case when PSA_USD_RATE > 0 then PSA_SUM_DEB * PSA_CUR_RATE_DEB / "
            "PSA_USD_RATE end DEB_CALC");
    if (!baseDenote.isEmpty() && totalsDenote.trimmed() == baseDenote.trimmed())
        return QStringLiteral("PSA_SUM_KRE * PSA_CUR_RATE_KRE KRE_CALC, "
                              "PSA_SUM_DEB * PSA_CUR_RATE_DEB DEB_CALC");
    // The columns are still produced for other currencies, so code reading KRE_CALC and DEB_CALC
    // finds them. The cast gives them a number type, and arg() fills in both %1 places.
    return QStringLiteral("cast(NULL as %1) KRE_CALC, cast(NULL as %1) DEB_CALC")
        .arg(RequireMainDatabase().Dialect().DoubleType());
}

// --- deletes -------------------------------------------------------------------------------------

bool DeleteOrganisation(double orgNo)
{
    // Number 0 means no organisation is selected and ends the call without a message.
    if (orgNo == 0 || OrgWriteRefused())
        return false;
    TDatabase& db = RequireMainDatabase();
    TQuery check(&db);
    // Each entry holds a table, its organisation fields separated by commas, and the refusal text.
    // These are the tables whose rows block the delete, as opposed to those cleared along with the
    // organisation further down.
    const QString refs[][3] = {
        {QStringLiteral("PERSONS"), QStringLiteral("PER_ORG_NO"), GetMes(1248)},
        {QStringLiteral("CONTRACTS"), QStringLiteral("CNT_ORG_NO"), GetMes(1249)},
        {QStringLiteral("OSFSBILLS"), QStringLiteral("OSB_FR_ORG_NO,OSB_TO_ORG_NO"), GetMes(1250)},
        {QStringLiteral("PATSALDO"), QStringLiteral("PSA_ORG_NO"), GetMes(1251)},
        {QStringLiteral("PREFERENCES"), QStringLiteral("PRE_OUR_ORG_NO"), GetMes(1252)},
        {QStringLiteral("VISITS"), QStringLiteral("VIS_ORG_NO"),
         QStringLiteral("Удаление невозможно. На указанную ОРГАНИЗАЦИЮ ссылаются КОНТАКТЫ")},
        {QStringLiteral("SERVICE_CARDS"), QStringLiteral("SCS_ORG_NO"), GetMes(1253)}};
    for (const auto& r : refs) {
        // A table this database lacks cannot refer to the organisation, and querying it would
        // fail.
        if (!db.TableExists(r[0]))
            continue;
        const QStringList fields = r[1].split(u',');
        QList<double> values;
        // The checker takes one value for each field. OSFSBILLS has two fields, so it gets the
        // organisation number twice and a match on either one blocks the delete.
        for (int i = 0; i < fields.size(); ++i)
            values << orgNo;
        if (!CheckNoRefsOr(check, r[0], fields, r[2], values))
            return false;
    }
    const QString kind =
        SelectStr(QStringLiteral("select ORG_TYPE from ORGANIZATIONS where ORG_NO = :OrgNo"),
                  {{QStringLiteral("OrgNo"), orgNo}});
    // Read before the delete, because the audit note needs the name and the row will be gone.
    const QString name =
        SelectStr(QStringLiteral("select ORG_NAME from ORGANIZATIONS where ORG_NO = :OrgNo"),
                  {{QStringLiteral("OrgNo"), orgNo}});
    // Only INS and FAM have questions of their own; any other type, or none, gets the general one.
    const int question = kind == QStringLiteral("INS")   ? 1246
                         : kind == QStringLiteral("FAM") ? 1247
                                                         : 1245;
    if (!AskYesNo(GetMes(question)))
        return false;
    return InOneTransaction([&](TDatabase& d) {
        LogIfRight(AuditEvent::OrgDel, AuditLabel::Org, AuditAction::Delete, orgNo,
                   AuditNote(QStringLiteral("Удалена: <") + name + QStringLiteral(" >")), 0, 0, 0,
                   orgNo);
        // The two lists run in parallel: the field at a given position belongs to the table at the
        // same position. ORGLIS is taken as present, while the other two are added only if they
        // exist with the expected column.
        QStringList tables{QStringLiteral("ORGLIS")}, fields{QStringLiteral("OIL_ORG_NO")};
        for (const auto& [t, f] :
             {std::pair{"ACCOUNTS", "ACC_ORG_NO"}, std::pair{"DEPARTMENTS", "DEP_ORG_NO"}})
            if (HasColumn(d, QLatin1String(t), QLatin1String(f))) {
                tables << QLatin1String(t);
                fields << QLatin1String(f);
            }
        TQuery work(&d);
        CascadeDelete(work, tables, fields, orgNo, &d);
        // The organisation goes last, after the rows that refer to it.
        ExecSqlText(QStringLiteral("delete from ORGANIZATIONS where ORG_NO = :OrgNo"),
                    {{QStringLiteral("OrgNo"), orgNo}});
    });
}

// Removes a contract with its enclosures and what hangs on them. The zero test and the access
// right come before the question, so the user is not asked about something that will be refused.
bool DeleteOrgContract(double cntNo)
{
    if (cntNo == 0 || OrgWriteRefused())
        return false;
    if (!AskYesNo(QStringLiteral("Если с договором были связаны программы обслуживания, они "
                                 "также будут удалены. Удалить договор ?")))
        return false;
    return InOneTransaction([&](TDatabase&) {
        const QVariantMap p{{QStringLiteral("CntNo"), cntNo}};
        // Attachments and JOBENC rows are found through ENCLOSURES, so both must go before it.
        // Once the enclosures are deleted, the subselect would return nothing and these rows would
        // stay behind.
        ExecSqlText(QStringLiteral("delete from ATTACHMENTS where ATT_ENC_NO in (select ENC_NO "
                                   "from ENCLOSURES where ENC_CNT_NO = :CntNo)"),
                    p);
        ExecSqlText(QStringLiteral("delete from JOBENC where JBE_ENC_NO in (select ENC_NO from "
                                   "ENCLOSURES where ENC_CNT_NO = :CntNo)"),
                    p);
        ExecSqlText(QStringLiteral("delete from ENCLOSURES where ENC_CNT_NO = :CntNo"), p);
        ExecSqlText(QStringLiteral("delete from ORDJOB where OJB_CNT_NO = :CntNo"), p);
        ExecSqlText(QStringLiteral("delete from CONTRACTS where CNT_NO = :CntNo"), p);
    });
}

// A null row, as well as order number 0, is answered as an empty list. The lock test is last, so
// it is reached only when the user may edit the invoice at all; the result is negated because
// IsOrderLocked returns true for a busy invoice.
bool CanEditOrgInvoice(const TInvoiceRow* row)
{
    if (!row || row->OrdNo == 0) {
        ShowWarning(QStringLiteral("Список счетов пуст."));
        return false;
    }
    if (HasUserFunction(OrgRight::OwnOnly) && row->Doc1No != MainState().UserPerNo) {
        ShowWarning(QStringLiteral("Ограничение доступа: Вы имеете право редактировать только "
                                   "свои записи (#100019)"));
        return false;
    }
    return !IsOrderLocked(QStringLiteral("Редактирование счета заблокировано."), row->OrdNo);
}

// BackdatedRight is not set here and keeps its default; CanDeleteInvoice skips the backdating rule
// when it is 0.
TInvoiceTexts OrgInvoiceTexts()
{
    TInvoiceTexts t;
    t.OwnOnly = QStringLiteral("Ограничение доступа: #100019 Право редактировать и удалять только "
                               "свои записи");
    t.NoDelete = QStringLiteral("Ограничение доступа: Вы не имеете права удалять счета (#100056)");
    t.NoPaidDelete = QStringLiteral("Ограничение доступа: Вы не имеете права удалять счета, у "
                                    "которых есть платежи (#100057)");
    return t;
}

// Differs from OrgInvoiceTexts in wording and in turning on the backdating rule by naming the
// right that controls it.
TInvoiceTexts CardInvoiceTexts()
{
    TInvoiceTexts t;
    t.OwnOnly = QStringLiteral("Ограничение доступа: #100019 Видеть все записи, но редактировать "
                               "только свои");
    t.NoDelete = QStringLiteral("Ограничение доступа: #100056 Запрет удалять счета");
    t.NoPaidDelete = QStringLiteral("Ограничение доступа: #100057 Запрет удалять счета, у которых "
                                    "есть платежи");
    t.BackdatedRight = 100067;
    t.Backdated = QStringLiteral("Ограничение доступа: #100067 Запрет удалять счета задним числом");
    return t;
}

// Goes through the reasons to refuse in order, and the first that applies shows its warning and
// ends the check. State that nobody may override comes first, then the user's rights, then the
// lock. The rights tested here are prohibitions: holding one takes an ability away.
bool CanDeleteInvoice(const TInvoiceRow& row, const TInvoiceTexts& texts)
{
    if (row.OrdNo == 0) {
        ShowWarning(QStringLiteral("Список счетов пуст."));
        return false;
    }
    // Blocks every user whatever their rights. It looks at the invoice's own state, while the
    // check for payments further down counts PATSALDO rows.
    if (row.Paid) {
        ShowWarning(QStringLiteral("#Счет находится в состоянии \"Закрыт\". Удаление запрещено. "
                                   "Чтобы изменить состояние счета, обратитесь к администратору "
                                   "системы."));
        return false;
    }
    if (HasUserFunction(OrgRight::OwnOnly) && row.Doc1No != MainState().UserPerNo) {
        ShowWarning(texts.OwnOnly);
        return false;
    }
    if (HasUserFunction(OrgRight::NoInvoiceDelete)) {
        ShowWarning(texts.NoDelete);
        return false;
    }
    // The count runs only for users under this restriction, since && stops at the first false
    // part. A single payment operation is enough to refuse.
    if (HasUserFunction(OrgRight::NoPaidInvoiceDelete) &&
        SelectInt(QStringLiteral("select count(*) from PATSALDO where PSA_ORD_NO = :OrdNo"),
                  {{QStringLiteral("OrdNo"), row.OrdNo}}) > 0) {
        ShowWarning(texts.NoPaidDelete);
        return false;
    }
    // Only the dates are compared, by the server's clock: an invoice begun at 09:00 can still be
    // deleted at 18:00 the same day, but one begun at 23:59 is refused two minutes later. An
    // invoice without a valid start is not held back by this rule.
    if (texts.BackdatedRight != 0 && HasUserFunction(texts.BackdatedRight) && row.Start.isValid() &&
        row.Start.date() < ServerNow().date()) {
        ShowWarning(texts.Backdated);
        return false;
    }
    return !IsOrderLocked(QStringLiteral("Удаление счета заблокировано."), row.OrdNo);
}

bool CanDeleteOrgInvoice(const TInvoiceRow& row)
{
    return CanDeleteInvoice(row, OrgInvoiceTexts());
}

// Deletes an invoice and its dependent rows, then offers to delete its payments as a second,
// separate step. An empty refused function means there is no extra test. The result is true once
// the invoice itself is gone, whatever happens to the payments.
bool DeleteInvoice(const TInvoiceRow& row, const TInvoiceTexts& texts,
                   const std::function<bool()>& refused)
{
    if (refused && refused())
        return false;
    if (HasUserFunction(OrgRight::CoursesReadOnly)) {
        ShowWarning(QStringLiteral("Право доступа к счетам только для чтения."));
        return false;
    }
    if (!CanDeleteInvoice(row, texts))
        return false;
    // The second question appears only after a yes to the first; a no to either stops before
    // anything is touched.
    if (!AskYesNo(QStringLiteral("При удалении СЧЕТА будет удалена ВСЯ СВЯЗАННАЯ С НИМ "
                                 "ИНФОРМАЦИЯ. Удалить СЧЕТ ?")) ||
        !AskYesNo(QStringLiteral("ВЫ УВЕРЕНЫ ?")))
        return false;
    const double ordNo = row.OrdNo;
    const bool deleted = InOneTransaction([&](TDatabase& d) {
        // The price and people are taken from the row passed in, so the note does not depend on
        // data that is about to be deleted.
        LogIfRight(AuditEvent::OrdDel, AuditLabel::OrdDeleted, AuditAction::Delete, ordNo,
                   AuditNote(QStringLiteral("Стоимость: < ") + Money(row.TotalPrice) +
                             QStringLiteral(" >")),
                   row.PatNo, row.Doc1No, ordNo, 0);
        QStringList tables, fields;
        for (const auto& [t, f] :
             {std::pair{"ORDDIA", "ODI_ORD_NO"}, std::pair{"ORDJOB", "OJB_ORD_NO"},
              std::pair{"ORDSTF", "OSF_ORD_NO"}, std::pair{"ORDEST", "ORE_ORD_NO"},
              std::pair{"ORDPAS", "OPA_ORD_NO"}}) {
            tables << QLatin1String(t);
            fields << QLatin1String(f);
        }
        // The invoice itself is placed at the end of the lists, behind the rows that depend on it.
        tables << QStringLiteral("ORDERS");
        fields << QStringLiteral("ORD_NO");
        TQuery work(&d);
        CascadeDelete(work, tables, fields, ordNo, &d);
    });
    if (!deleted)
        return false;
    // Asked after the first transaction has ended, so no transaction is held open while the user
    // decides. A no, or an error in this step, leaves the payments in place and the invoice
    // deleted, which is why its result is not used.
    if (AskYesNo(QStringLiteral("Счет номер ") + KeyText(ordNo) +
                 QStringLiteral(" удален. УДАЛИТЬ ВСЕ СВЯЗАННЫЕ С НИМ ПЛАТЕЖНЫЕ ОПЕРАЦИИ ?")))
        InOneTransaction([&](TDatabase&) {
            ExecSqlText(QStringLiteral("delete from PATSALDO where PSA_ORD_NO = :OrdNo"),
                        {{QStringLiteral("OrdNo"), ordNo}});
        });
    return true;
}

// Adds the organisation read-only right, which DeleteInvoice itself knows nothing about, as the
// refusal test.
bool DeleteOrgInvoice(const TInvoiceRow& row)
{
    return DeleteInvoice(row, OrgInvoiceTexts(), [] { return OrgWriteRefused(); });
}

// Clears a busy mark by hand. Lacking the right, or order number 0, ends it without a message.
bool ReleaseInvoiceLock(double ordNo)
{
    if (ordNo == 0 || !HasUserFunction(OrgRight::ReleaseLock))
        return false;
    if (!AskYesNo(QStringLiteral("Вы хотите снять признак занятости у счета <") + KeyText(ordNo) +
                  QStringLiteral(">?")))
        return false;
    // The mark is kept with the users, as the number of the order each has open, so this clears it
    // for every user who has this invoice.
    ExecSqlText(QStringLiteral("update USERS set USE_ORD_NO_RUN = 0 where USE_ORD_NO_RUN = :OrdNo"),
                {{QStringLiteral("OrdNo"), ordNo}});
    ShowMessage(QStringLiteral("Признак занятости у счета <") + KeyText(ordNo) +
                QStringLiteral("> снят."));
    return true;
}

// --- members, documents --------------------------------------------------------------------------

bool IncludeOrgMember(double orgNo, double perNo)
{
    // Membership is a single column of the person, so including someone who belongs to another
    // organisation moves them here without asking.
    if (perNo == 0 || OrgWriteRefused())
        return false;
    ExecSqlText(QStringLiteral("update PERSONS set PER_OWN_ORG_NO = :OrgNo where PER_NO = :PerNo"),
                {{QStringLiteral("OrgNo"), orgNo}, {QStringLiteral("PerNo"), perNo}});
    return true;
}

// Sets the organisation of the person to 0 and keeps the person. It does not ask which
// organisation they belonged to, so the caller must pass someone from the list on screen.
bool ExcludeOrgMember(double perNo)
{
    if (perNo == 0 || OrgWriteRefused())
        return false;
    if (!AskYesNo(QStringLiteral("Сотрудник будет исключен из списка компании. Из базы данных он "
                                 "удален НЕ БУДЕТ. Исключить сотрудника из списка компании?")))
        return false;
    ExecSqlText(QStringLiteral("update PERSONS set PER_OWN_ORG_NO = 0 where PER_NO = :PerNo"),
                {{QStringLiteral("PerNo"), perNo}});
    return true;
}

// A document has one organisation field as well, so attaching it here takes it away from an
// earlier organisation.
bool AttachOrgDocument(double orgNo, double dotNo)
{
    if (dotNo == 0 || OrgWriteRefused())
        return false;
    ExecSqlText(QStringLiteral("update DOCTEMPLETS set DOT_ORG_NO = :OrgNo where DOT_NO = :DotNo"),
                {{QStringLiteral("OrgNo"), orgNo}, {QStringLiteral("DotNo"), dotNo}});
    return true;
}

// The name serves only the question; the document is found by its number and stays in the database
// with organisation 0.
bool DetachOrgDocument(double dotNo, const QString& dotName)
{
    if (dotNo == 0 || OrgWriteRefused())
        return false;
    if (!AskYesNo(QStringLiteral("При откреплении документа от организации сам документ из базы "
                                 "данных удален не будет. Открепить документ <") +
                  dotName + QStringLiteral("> от организации ?")))
        return false;
    ExecSqlText(QStringLiteral("update DOCTEMPLETS set DOT_ORG_NO = 0 where DOT_NO = :DotNo"),
                {{QStringLiteral("DotNo"), dotNo}});
    return true;
}

// --- groups and projects -------------------------------------------------------------------------

namespace {
// Does no check of its own, so callers test PairExists first.
void InsertOrgPair(double oliNo, double orgNo)
{
    ExecSqlText(QStringLiteral("insert into ORGLIS (OIL_OLI_NO, OIL_ORG_NO) values (:OliNo, "
                               ":OrgNo)"),
                {{QStringLiteral("OliNo"), oliNo}, {QStringLiteral("OrgNo"), orgNo}});
}
} // namespace

// Returns how many links were added, not how many were asked for: with 5 selected and 2 already in
// the group the result is 3. An organisation listed twice is added once, because the second pass
// finds the row just inserted. The inserts do not share a transaction, so those made before an
// error are not undone here.
int IncludeOrgsInGroup(double oliNo, const QString& oliName, const QList<TOrgRef>& orgs)
{
    if (OrgWriteRefused())
        return 0;
    if (oliNo <= 0) {
        ShowWarning(QStringLiteral("Список групп для включения пуст"));
        return 0;
    }
    if (orgs.isEmpty()) {
        ShowWarning(QStringLiteral(
            "Не выделено ни одной записи для включения в список. Чтобы выделить записи, "
            "используйте клавиши <Ctrl> + щелчок мыши или <Shift> + стрелки клавиатуры."));
        return 0;
    }
    if (!AskYesNo(QStringLiteral("Включить выделенные записи в список <") + oliName +
                  QStringLiteral("> ?")))
        return 0;
    int done = 0;
    for (const TOrgRef& org : orgs) {
        // A duplicate is reported and skipped, and the rest of the selection still goes through.
        if (PairExists(QStringLiteral("ORGLIS"), QStringLiteral("OIL_ORG_NO"),
                       QStringLiteral("OIL_OLI_NO"), org.OrgNo, oliNo,
                       QStringLiteral("Организация <") + org.Name +
                           QStringLiteral("> уже существует в списке <") + oliName +
                           QStringLiteral(">")))
            continue;
        InsertOrgPair(oliNo, org.OrgNo);
        ++done;
    }
    return done;
}

// Passing ask as false skips the question, for a caller that needs none. The result adds up what
// each delete returns instead of counting the organisations passed in.
int ExcludeOrgsFromGroup(double oliNo, const QString& oliName, const QList<double>& orgs, bool ask)
{
    if (OrgWriteRefused())
        return 0;
    if (oliNo <= 0) {
        ShowWarning(QStringLiteral("Список групп пуст."));
        return 0;
    }
    if (orgs.isEmpty()) {
        ShowWarning(QStringLiteral(
            "Не выделено ни одной записи для исключения из группы. Чтобы выделить записи, "
            "используйте клавиши <Ctrl> + щелчок мыши или <Shift> + стрелки клавиатуры."));
        return 0;
    }
    if (ask && !AskYesNo(QStringLiteral("Исключить выделенные записи из группы <") + oliName +
                         QStringLiteral("> ?")))
        return 0;
    int done = 0;
    for (double org : orgs)
        done += ExecSqlText(
            QStringLiteral("delete from ORGLIS where (OIL_ORG_NO = :OrgNo) and (OIL_OLI_NO = "
                           ":OliNo)"),
            {{QStringLiteral("OliNo"), oliNo}, {QStringLiteral("OrgNo"), org}});
    return done;
}

// Works like IncludeOrgsInGroup but without a question, and stays silent when there is no group or
// nothing to paste. The clipboard holds only numbers, so the duplicate message shows the
// organisation's number instead of its name.
int PasteOrgsIntoGroup(double oliNo, const QString& oliName, const QList<double>& clipboard)
{
    if (oliNo <= 0 || OrgWriteRefused())
        return 0;
    int done = 0;
    for (double org : clipboard) {
        if (PairExists(QStringLiteral("ORGLIS"), QStringLiteral("OIL_OLI_NO"),
                       QStringLiteral("OIL_ORG_NO"), oliNo, org,
                       QStringLiteral("Организация <") + KeyText(org) +
                           QStringLiteral("> в группе <") + oliName +
                           QStringLiteral("> уже существует")))
            continue;
        InsertOrgPair(oliNo, org);
        ++done;
    }
    return done;
}

// Removes the group and its links, but not the organisations in it.
bool DeleteOrgGroup(double oliNo)
{
    if (oliNo <= 0 || OrgWriteRefused())
        return false;
    if (!AskYesNo(QStringLiteral("При удалении группы удаляется только запись группы и ее связи с "
                                 "организациями. Сами организации из базы данных УДАЛЕНЫ НЕ "
                                 "БУДУТ. Удалить список ?")))
        return false;
    return InOneTransaction([&](TDatabase& d) {
        TQuery work(&d);
        // Tables and fields are paired by position, as the same group number is stored as
        // OIL_OLI_NO in the links and as OLI_NO in the group. The links are listed ahead of the
        // group.
        CascadeDelete(work, {QStringLiteral("ORGLIS"), QStringLiteral("ORGLISTS")},
                      {QStringLiteral("OIL_OLI_NO"), QStringLiteral("OLI_NO")}, oliNo, &d);
    });
}

// Links groups to a project, which is identified here by a contract number. As with organisations
// in a group, existing links are reported and skipped, and the result counts only new ones.
int IncludeGroupsInProject(double cntNo, const QString& cntNumber, const QList<TOrgRef>& groups)
{
    if (OrgWriteRefused())
        return 0;
    if (cntNo <= 0) {
        ShowWarning(QStringLiteral("Отсутствует проект для включения"));
        return 0;
    }
    if (groups.isEmpty()) {
        ShowWarning(QStringLiteral(
            "Не выделено ни одной группы для включения в проект. Чтобы выделить записи, "
            "используйте клавиши <Ctrl> + щелчок мыши или <Shift> + стрелки клавиатуры."));
        return 0;
    }
    if (!AskYesNo(QStringLiteral("Включить выделенные группы в проект <") + cntNumber +
                  QStringLiteral("> ?")))
        return 0;
    int done = 0;
    for (const TOrgRef& g : groups) {
        // TOrgRef is reused for groups here, so its OrgNo field carries the group number.
        if (PairExists(QStringLiteral("OLICNT"), QStringLiteral("OCN_CNT_NO"),
                       QStringLiteral("OCN_OLI_NO"), cntNo, g.OrgNo,
                       QStringLiteral("Группа ") + g.Name +
                           QStringLiteral(" уже существует в проекте ") + cntNumber))
            continue;
        ExecSqlText(QStringLiteral("insert into OLICNT (OCN_CNT_NO, OCN_OLI_NO) values (:CntNo, "
                                   ":OliNo)"),
                    {{QStringLiteral("CntNo"), cntNo}, {QStringLiteral("OliNo"), g.OrgNo}});
        ++done;
    }
    return done;
}

// Always asks first, unlike ExcludeOrgsFromGroup, and only removes links; the groups and the
// project remain.
int ExcludeGroupsFromProject(double cntNo, const QString& cntNumber, const QList<double>& groups)
{
    if (OrgWriteRefused())
        return 0;
    if (cntNo <= 0) {
        ShowWarning(QStringLiteral("Проект не выделен"));
        return 0;
    }
    if (groups.isEmpty()) {
        ShowWarning(QStringLiteral(
            "Не выделено ни одной группы для исключения из проекта. Чтобы выделить записи, "
            "используйте клавиши <Ctrl> + щелчок мыши или <Shift> + стрелки клавиатуры."));
        return 0;
    }
    if (!AskYesNo(QStringLiteral("Исключить выделенные группы из проекта <") + cntNumber +
                  QStringLiteral("> ?")))
        return 0;
    int done = 0;
    for (double g : groups)
        done += ExecSqlText(
            QStringLiteral("delete from OLICNT where (OCN_CNT_NO = :CntNo) and (OCN_OLI_NO = "
                           ":OliNo)"),
            {{QStringLiteral("CntNo"), cntNo}, {QStringLiteral("OliNo"), g}});
    return done;
}

// --- payment operations --------------------------------------------------------------------------

void LogOrgPaymentChange(const QString& kind, double orgNo, double psaNo, double ordNo,
                         double docNo, double perNo, const QString& text)
{
    // The kind selects both the audit event and its label, so that inserts, updates and deletes
    // can be logged under separate events.
    int event = 0;
    QString label;
    if (kind == AuditAction::Insert) {
        event = AuditEvent::OrgPsaIns;
        label = GetMes(1256);
    } else if (kind == AuditAction::Update) {
        event = AuditEvent::OrgPsaUpd;
        label = GetMes(1258);
    } else if (kind == AuditAction::Delete) {
        event = AuditEvent::OrgPsaDel;
        label = GetMes(1261);
    } else {
        // An unknown kind is dropped without a trace in the log, so callers must pass one of the
        // three AuditAction values.
        return;
    }
    // LogIfRight takes the person, the specialist, the order and then the organisation, almost the
    // reverse of this function's own parameters. All are doubles, so the compiler would not notice
    // a swap.
    LogIfRight(event, label, kind, psaNo, AuditNote(text), perNo, docNo, ordNo, orgNo);
}

// Must run before GetMes is asked for any of these numbers, both here and in the payment editor.
void AddOrgMessages()
{
    // Several entries are fragments joined directly to values, so their leading and trailing
    // spaces matter: without them " Начислено: " would run into the date before it and the sum
    // after it.
    AddBuiltInMessages({
        {1081, " Начислено: "},
        {1082, " Оплачено: "},
        {1083, "Начислено и оплачено"},
        {1084, "Начислено"},
        {1085, "Оплачено"},
        {1087, "Введите все обязательные поля. Для отказа от ввода нажмите <Отмена>"},
        {1088, " Начислено: "},
        {1089, " Оплачено: "},
        {1233, "Введите наименование и тип. Для отказа от ввода нажмите <Отмена>"},
        {1245, "Удалить организацию?"},
        {1246, "Удалить страховую компанию?"},
        {1247, "Удалить семью?"},
        {1248, "Удаление невозможно. На указанную ОРГАНИЗАЦИЮ ссылаются ПЕРСОНЫ"},
        {1249, "Удаление невозможно. На указанную ОРГАНИЗАЦИЮ ссылаются ДОГОВОРЫ"},
        {1250, "Удаление невозможно. На указанную ОРГАНИЗАЦИЮ ссылаются НАКЛАДНЫЕ"},
        {1251, "Удаление невозможно. На указанную ОРГАНИЗАЦИЮ ссылаются ПЛАТЕЖНЫЕ ОПЕРАЦИИ"},
        {1252, "Удаление невозможно. На указанную ОРГАНИЗАЦИЮ ссылаются УСТАНОВКИ СИСТЕМЫ"},
        {1253, "Удаление невозможно. На указанную ОРГАНИЗАЦИЮ ссылаются ПОЛИСЫ"},
        {1254, "Удалить платежную операцию?"},
        {1255, "руб."},
        {1256, "ОРГАНИЗАЦИЯ / ОПЛАТА"},
        {1257, "Новая: "},
        {1258, "ОРГАНИЗАЦИЯ / ОПЛАТА"},
        {1259, "Изменена: было "},
        {1260, " стало "},
        {1261, "ОРГАНИЗАЦИЯ / ОПЛАТА"},
        {1262, "Удалена: < "},
        {1263, " Начислено: "},
        {1264, " Оплачено: "},
        {1265, "по имени"},
        {1266, "по коду"},
        {1267, "по PIN"},
    });
}
