/*
 * Turns the state of the journal's filter panel into statement text and the values bound to it.
 * OpsConditions opens the where clause that the three builders share; each builder puts its own
 * select list and tables in front of it and appends the division or book condition, any grouping
 * and the order after it. Text and values travel together in one TOpsSql, so a fragment that names
 * a parameter has to add its value under the same name. Sort requests reach the text through the
 * SortColumns table and a list of columns the statement really has. The remaining functions supply
 * the client-side sum filter, the fields to total and the status texts.
 */
#include "finance/journal/OpsSql.h"

#include "finance/PsaData.h"

#include <QDateTime>

namespace {

// Appends to a where clause that is already open, since the text starts with "and". Column and
// parameter names go into the statement as they are, so callers pass literals; the key itself is
// bound.
void AddKey(TOpsSql& t, const TOpsKeyFilter& k, const char* column, const char* param)
{
    // A ticked box with no key beside it leaves the list unfiltered rather than empty. Key 0
    // counts as a key: ticked with its default 0, Pmt asks for PSA_PMT_NO = 0.
    if (!k.Applies())
        return;
    // A ticked Per with key 15 gives "and (PSA_PER_NO = :PerNo)" and PerNo = 15.
    t.Sql += QStringLiteral("\n  and (%1 = :%2)").arg(QLatin1String(column), QLatin1String(param));
    t.Params.insert(QLatin1String(param), *k.No);
}

// Adds the conditions and values but not f.Tables: the caller must already have put those into the
// from clause, or the lines name tables the statement lacks.
void AddFilter(TOpsSql& t, const TSqlFilter& f)
{
    // The lines follow a finished condition with nothing but white space between, so each must
    // bring its own "and".
    for (const QString& line : f.Lines)
        t.Sql += QStringLiteral("\n  ") + line;
    // Inserting under a name already in the map replaces the earlier value, so a filter's
    // parameter names must differ from those OpsConditions uses (CabNo, DateFrom and so on).
    for (auto it = f.Params.begin(); it != f.Params.end(); ++it)
        t.Params.insert(it.key(), it.value());
}

// The book filter as a semi-join over the links (and the closure for nested books), so that the
// first rows come without reading the whole result: a large book is asked about each operation
// in the list's order (EXISTS, by the links' index on the operation), a small one gives its
// operations first (IN).
void AddBook(TOpsSql& t, const TOpsFilter& f)
{
    // Both forms below use the same tables, lines and values, so ManyInBook changes how the rows
    // are reached and not which rows come.
    const TSqlFilter pal = PalFilter(f.WithSubBooks, f.BookNo);
    if (f.ManyInBook)
        t.Sql += QStringLiteral("\n  and exists (select 1 from PAYLIS") + pal.Tables +
                 QStringLiteral(" where (PAIL_PSA_NO = PSA_NO)");
    else
        t.Sql += QStringLiteral("\n  and PSA_NO in (select PAIL_PSA_NO from PAYLIS") + pal.Tables +
                 QStringLiteral(" where (1 = 1)");
    // Both branches have opened a where clause that these lines continue; "(1 = 1)" stands in the
    // IN form for that alone.
    for (const QString& line : pal.Lines)
        t.Sql += u' ' + line;
    // Closes the bracket opened by "exists (" or "in (" above.
    t.Sql += u')';
    for (auto it = pal.Params.begin(); it != pal.Params.end(); ++it)
        t.Params.insert(it.key(), it.value());
}

// One accepted sort request. Title is matched exactly, with case; Sql goes into the order clause
// as it stands, so it must be a name that is valid there.
struct TSortEntry
{
    const char* Title; // what the window asks by
    const char* Sql;   // what the statement sorts by
};
// The sort columns of the three lists; the computed columns sort by the sums they come from.
const TSortEntry SortColumns[] = {
    {"PSA_NO", "PSA_NO"},
    {"PSA_DATE", "PSA_DATE"},
    {"PSA_DOCUMENT", "PSA_DOCUMENT"},
    {"PSA_PAYT_NAME", "PSA_PAYT_NAME"},
    {"PSA_SUM_KRE", "PSA_SUM_KRE"},
    {"PSA_SUM_DEB", "PSA_SUM_DEB"},
    {"PSA_SUR_KRE", "PSA_SUR_KRE"},
    {"PSA_SUR_DEB", "PSA_SUR_DEB"},
    {"KRE_CALC", "PSA_SUM_KRE"},
    {"DEB_CALC", "PSA_SUM_DEB"},
    {"KRE_CALR", "PSA_SUR_KRE"},
    {"DEB_CALR", "PSA_SUR_DEB"},
    {"CalcCheck", "PSA_CHECK"},
    {"PSA_CHECK", "PSA_CHECK"},
    {"CalcMove", "PSA_MOVE"},
    {"PSA_MOVE", "PSA_MOVE"},
    {"CUR_DENOTE", "K.CUR_DENOTE"},
    {"CUR_DENOTE_1", "D.CUR_DENOTE"},
    {"PSA_PMT_NO", "PSA_PMT_NO"},
    {"PMT_NAME", "PMT_NAME"},
    {"PSA_ORD_NO", "PSA_ORD_NO"},
    {"ORG_NAME", "ORG_NAME"},
    {"PER_FULL_NAME", "PER_FULL_NAME"},
    {"PSA_DOC_NO", "PSA_DOC_NO"},
    {"PSA_MED_NO", "PSA_MED_NO"},
    {"PSA_ME3_NO", "PSA_ME3_NO"},
    {"PSA_ME4_NO", "PSA_ME4_NO"},
    {"PSA_TEXT", "PSA_TEXT"},
    {"PSA_USD_RATE", "PSA_USD_RATE"},
    {"PSA_PER_NO", "PSA_PER_NO"},
    {"PSA_DIV_NO", "PSA_DIV_NO"},
    {"PER_NO", "PER_NO"},
    {"PER_STAFF_TARIF", "PER_STAFF_TARIF"},
    {"SUMKRE", "SUMKRE"},
    {"SUMKRE1", "SUMKRE1"},
    {"SUMDEB", "SUMDEB"},
    {"SUMDEB1", "SUMDEB1"},
    {"SALARY", "SALARY"},
    {"SALARY1", "SALARY1"},
    {"TRUNC(PSA_DATE)", "PSA_DAY"},
    {"PSA_DAY", "PSA_DAY"},
    {"DIFF1", "DIFF1"},
};

// Adds the direction only to a column it accepts; the fallback carries its own and sort.Desc is
// then ignored. In the detailed list KRE_CALC with Desc gives "order by PSA_SUM_KRE desc", while
// SALARY, a column that list lacks, gives "order by PSA_DATE desc". Callers may append further
// columns to the result.
QString OrderBy(const TOpsSort& sort, const QStringList& allowed, const QString& fallback)
{
    // The title is translated first because `allowed` holds the names used in statements, not the
    // titles.
    QString column = OpsSortColumn(sort.Column);
    if (column.isEmpty() || !allowed.contains(column))
        return QStringLiteral("\norder by ") + fallback;
    return QStringLiteral("\norder by ") + column +
           (sort.Desc ? QStringLiteral(" desc") : QString());
}

// A dollar rate of 0 becomes null, which SUM skips instead of failing on a division by zero. The
// dollar sums can therefore cover fewer operations than the others: charges of 100 at currency
// rate 1, one with dollar rate 50 and one with 0, give SUMKRE 200 but SUMKRE1 2. The text ends
// without a comma, for the caller to continue.
QString SumColumns()
{
    return QStringLiteral(
        "SUM(PSA_SUM_KRE * PSA_CUR_RATE_KRE) as SUMKRE, "
        "SUM(PSA_SUM_KRE * PSA_CUR_RATE_KRE / nullif(PSA_USD_RATE, 0)) as SUMKRE1, "
        "SUM(PSA_SUM_DEB * PSA_CUR_RATE_DEB) as SUMDEB, "
        "SUM(PSA_SUM_DEB * PSA_CUR_RATE_DEB / nullif(PSA_USD_RATE, 0)) as SUMDEB1");
}

} // namespace

// The empty result serves as the test for a sortable column: OrderBy then takes its fallback, and
// the window ignores a click on such a header.
QString OpsSortColumn(const QString& column)
{
    for (const TSortEntry& e : SortColumns)
        if (column == QLatin1String(e.Title))
            return QLatin1String(e.Sql);
    return {};
}

TOpsSql OpsConditions(const TOpsFilter& f)
{
    TOpsSql t;
    // Without coalesce, an operation of no organisation would drop out, because comparing null
    // with 10 is not true. This first condition also lets everything after it start with "and".
    t.Sql = QStringLiteral("where (coalesce(PSA_ORG_NO, 0) <> 10)");
    // One invalid date switches the whole period off, not just its own bound.
    if (f.ByPeriod && f.From.isValid() && f.To.isValid()) {
        t.Sql += QStringLiteral("\n  and (PSA_DATE >= :DateFrom)\n  and (PSA_DATE < :DateTo)");
        t.Params.insert(QStringLiteral("DateFrom"), QDateTime(f.From, QTime(0, 0)));
        // The upper bound is exclusive, so that the last day counts to its end: From and To both 5
        // March select from 5 March 00:00 up to, not including, 6 March 00:00, and an operation at
        // 23:59:59 is in.
        t.Params.insert(QStringLiteral("DateTo"), QDateTime(f.To.addDays(1), QTime(0, 0)));
    }
    AddKey(t, f.Cab, "PSA_CAB_NO", "CabNo");
    AddKey(t, f.Per, "PSA_PER_NO", "PerNo");
    AddKey(t, f.Sp[0], "PSA_DOC_NO", "DocNo");
    AddKey(t, f.Sp[1], "PSA_MED_NO", "MedNo");
    AddKey(t, f.Sp[2], "PSA_ME3_NO", "Me3No");
    AddKey(t, f.Sp[3], "PSA_ME4_NO", "Me4No");
    AddKey(t, f.Pmt, "PSA_PMT_NO", "PmtNo");
    AddKey(t, f.Org, "PSA_ORG_NO", "OrgNo");
    if (f.Unattached)
        t.Sql += QStringLiteral("\n  and ((PSA_DIV_NO is null) or (PSA_DIV_NO = 0))");
    // Operations without a payment method stay, thanks to coalesce. When Pmt asks for the hidden
    // method while WithHidden is off, the two conditions exclude each other and the list is empty.
    if (!f.WithHidden) {
        t.Sql += QStringLiteral("\n  and (coalesce(PSA_PMT_NO, 0) <> :HiddenPmt)");
        t.Params.insert(QStringLiteral("HiddenPmt"), PsaHiddenPayMethod);
    }
    if (f.MovedOnly)
        t.Sql += QStringLiteral("\n  and (PSA_MOVE = 1)");
    return t;
}

TOpsSql BuildOpsSql(const TDialect& dialect, const TOpsFilter& f, TOpsPage page,
                    const TOpsCurrencies& cur, const TOpsSort& sort)
{
    // The computed columns: divided by the dollar rate for the dollar, products for the base
    // currency, empty for any other.
    const auto calc = [&](const char* sum, const char* rate) {
        const QString product =
            QStringLiteral("%1 * %2").arg(QLatin1String(sum), QLatin1String(rate));
        // Tested before the base currency, so the division also applies where both keys are the
        // same. A sum of 10 at currency rate 50 with dollar rate 100 shows as 10 * 50 / 100 = 5; a
        // dollar rate of 0 or null shows as empty.
        if (cur.UnifyCurNo == cur.UsdCurNo)
            return product + QStringLiteral(" / nullif(PSA_USD_RATE, 0)");
        if (cur.UnifyCurNo == cur.BaseCurNo)
            return product;
        // The cast gives the empty column a numeric type, so the result keeps the same columns
        // whatever the currency.
        return QStringLiteral("cast(null as %1)").arg(dialect.DoubleType());
    };
    TOpsSql t;
    t.Sql = QStringLiteral(
                "select PSA_NO, PSA_DATE, PSA_PAYT_NAME, PSA_SUM_KRE, K.CUR_DENOTE as CUR_DENOTE, "
                "PSA_SUM_DEB, D.CUR_DENOTE as CUR_DENOTE_1, PSA_TEXT, PSA_USD_RATE, "
                "PSA_CUR_RATE_KRE, PSA_CUR_RATE_DEB, PSA_PER_NO, PSA_DOC_NO, PSA_MED_NO, "
                "PSA_ME3_NO, PSA_ME4_NO, PSA_ORD_NO, PSA_PMT_NO, PMT_NAME, PSA_ORG_NO, ORG_NAME, "
                "PER_FULL_NAME, PSA_PAYT_TYPE, PSA_SUR_KRE, PSA_SUR_DEB, PSA_DOCUMENT, PSA_CHECK, "
                "PSA_MOVE, PSA_DIV_NO,\n  ") +
            calc("PSA_SUM_KRE", "PSA_CUR_RATE_KRE") + QStringLiteral(" as KRE_CALC, ") +
            calc("PSA_SUM_DEB", "PSA_CUR_RATE_DEB") + QStringLiteral(" as DEB_CALC, ") +
            calc("PSA_SUR_KRE", "PSA_CUR_RATE_KRE") + QStringLiteral(" as KRE_CALR, ") +
            calc("PSA_SUR_DEB", "PSA_CUR_RATE_DEB") + QStringLiteral(" as DEB_CALR,\n  ") +
            QStringLiteral("case when PSA_CHECK = 1 then '#' else '-' end as CalcCheck, "
                           "case when PSA_MOVE = 1 then '%' else '-' end as CalcMove\n"
                           "from PATSALDO\n"
                           // An operation whose currency rows are missing is left out of the
                           // journal, although the client card's payments list shows it: the
                           // journal lists only what it can convert. Such an operation is found
                           // (and mended) from its client's card.
                           "  join CURRENCY D on (D.CURRENCY_NO = PSA_CUR_NO_DEB)\n"
                           "  join CURRENCY K on (K.CURRENCY_NO = PSA_CUR_NO_KRE)\n"
                           "  left join ORGANIZATIONS on (ORG_NO = PSA_ORG_NO)\n"
                           "  left join PAYMETHODS on (PMT_NO = PSA_PMT_NO)\n"
                           "  left join PERSONS on (PER_NO = PSA_PER_NO)");
    // Decides for the tables here and for the conditions further down together; one without the
    // other would break the statement or join without a condition.
    const bool byDiv = !f.ByBook && !f.Div.IsEmpty();
    if (byDiv)
        t.Sql += f.Div.Tables;
    t.Sql += u'\n';
    const TOpsSql where = OpsConditions(f);
    t.Sql += where.Sql;
    t.Params = where.Params;
    if (f.ByBook)
        AddBook(t, f);
    else if (byDiv)
        AddFilter(t, f.Div);
    // Operations with both kinds of sums appear on both pages. Both adds no condition, so it also
    // lists operations whose sums are all zero.
    if (page == TOpsPage::Income)
        t.Sql += QStringLiteral("\n  and (((PSA_SUM_DEB <> 0) and (PSA_SUM_DEB is not null)) or "
                                "((PSA_SUM_KRE <> 0) and (PSA_SUM_KRE is not null)))");
    else if (page == TOpsPage::Expense)
        t.Sql += QStringLiteral("\n  and (((PSA_SUR_DEB <> 0) and (PSA_SUR_DEB is not null)) or "
                                "((PSA_SUR_KRE <> 0) and (PSA_SUR_KRE is not null)))");
    // Columns that the detailed statement does not offer for sorting. A summary column added to
    // SortColumns has to be named here too, or the detailed list would accept it and order by a
    // name it does not have.
    static const QStringList summaries = {
        QStringLiteral("PER_NO"),  QStringLiteral("PER_STAFF_TARIF"), QStringLiteral("SUMKRE"),
        QStringLiteral("SUMKRE1"), QStringLiteral("SUMDEB"),          QStringLiteral("SUMDEB1"),
        QStringLiteral("SALARY"),  QStringLiteral("SALARY1"),         QStringLiteral("PSA_DAY"),
        QStringLiteral("DIFF1")};
    QStringList allowed;
    for (const TSortEntry& e : SortColumns)
        if (!summaries.contains(QLatin1String(e.Sql)))
            allowed << QLatin1String(e.Sql);
    // The key breaks ties, so that a located row stays where it was.
    t.Sql += OrderBy(sort, allowed, QStringLiteral("PSA_DATE desc")) + QStringLiteral(", PSA_NO");
    return t;
}

// The inner select sums by the key column, the outer one joins the persons and groups again; that
// second grouping folds the unmatched keys into one row. The book fields of the filter are not
// read here, and the division filter applies even when ByBook is set.
TOpsSql BuildSvoSql(const TDialect& dialect, const TOpsFilter& f, TOpsGroup group,
                    const TOpsSort& sort)
{
    Q_UNUSED(dialect);
    // Indexed by the value of TOpsGroup, so the order must follow that enum: Sp1 is 0 and gives
    // PSA_DOC_NO, Client is 4 and gives PSA_PER_NO.
    static const char* const keys[] = {"PSA_DOC_NO", "PSA_MED_NO", "PSA_ME3_NO", "PSA_ME4_NO",
                                       "PSA_PER_NO"};
    // Summed per person's key along the period's operations first, named after: the names join
    // the period's persons, not its operations. Operations of no person, or of a person who is
    // gone, make the one row of no person, as they would joined to the names first.
    TOpsSql t;
    // A missing tariff counts as 0, so the salary is then 0 and not empty; with SUMDEB 1000 and
    // tariff 0.1 it is 100.
    t.Sql = QStringLiteral(
                "select P.PER_NO as PER_NO, P.PER_FULL_NAME as PER_FULL_NAME, "
                "P.PER_STAFF_TARIF as PER_STAFF_TARIF,\n"
                "  SUM(S.SUMKRE) as SUMKRE, SUM(S.SUMKRE1) as SUMKRE1, SUM(S.SUMDEB) as SUMDEB, "
                "SUM(S.SUMDEB1) as SUMDEB1,\n"
                "  SUM(S.SUMDEB) * coalesce(P.PER_STAFF_TARIF, 0) as SALARY, "
                "SUM(S.SUMDEB1) * coalesce(P.PER_STAFF_TARIF, 0) as SALARY1\n"
                "from (select %1 as KEY_NO, ")
                .arg(QLatin1String(keys[static_cast<int>(group)])) +
            SumColumns() + QStringLiteral("\nfrom PATSALDO") + f.Div.Tables + u'\n';
    const TOpsSql where = OpsConditions(f);
    t.Sql += where.Sql;
    t.Params = where.Params;
    // Belongs to the inner select, whose from clause holds f.Div.Tables, and so has to come before
    // its group by.
    AddFilter(t, f.Div);
    t.Sql += QStringLiteral("\ngroup by %1) S\n"
                            "  left join PERSONS P on (P.PER_NO = S.KEY_NO)\n"
                            "group by P.PER_NO, P.PER_FULL_NAME, P.PER_STAFF_TARIF")
                 .arg(QLatin1String(keys[static_cast<int>(group)]));
    t.Sql +=
        OrderBy(sort,
                {QStringLiteral("PER_NO"), QStringLiteral("PER_FULL_NAME"),
                 QStringLiteral("PER_STAFF_TARIF"), QStringLiteral("SUMKRE"),
                 QStringLiteral("SUMKRE1"), QStringLiteral("SUMDEB"), QStringLiteral("SUMDEB1"),
                 QStringLiteral("SALARY"), QStringLiteral("SALARY1")},
                QStringLiteral("PER_FULL_NAME")) +
        QStringLiteral(", PER_NO");
    return t;
}

TOpsSql BuildSvdSql(const TDialect& dialect, const TOpsFilter& f, const TOpsSort& sort)
{
    // The same expression text goes into the select list and the group by, as the database
    // requires of a column that is not summed.
    const QString day = dialect.TruncDay(QStringLiteral("PSA_DATE"));
    TOpsSql t;
    t.Sql =
        QStringLiteral("select %1 as PSA_DAY, ").arg(day) + SumColumns() +
        QStringLiteral(",\n  SUM(PSA_SUM_DEB * PSA_CUR_RATE_DEB / nullif(PSA_USD_RATE, 0)) - "
                       "SUM(PSA_SUM_KRE * PSA_CUR_RATE_KRE / nullif(PSA_USD_RATE, 0)) as DIFF1\n"
                       "from PATSALDO") +
        f.Div.Tables + u'\n';
    const TOpsSql where = OpsConditions(f);
    t.Sql += where.Sql;
    t.Params = where.Params;
    AddFilter(t, f.Div);
    t.Sql += QStringLiteral("\ngroup by ") + day;
    t.Sql +=
        OrderBy(sort,
                {QStringLiteral("PSA_DAY"), QStringLiteral("SUMKRE"), QStringLiteral("SUMKRE1"),
                 QStringLiteral("SUMDEB"), QStringLiteral("SUMDEB1"), QStringLiteral("DIFF1")},
                QStringLiteral("PSA_DAY"));
    return t;
}

QString OpsSumFilterText(const TOpsSumFilter& s, double calcCurNo)
{
    // The filter works on the finished summary rows, so it names the result columns and not the
    // operations' fields.
    const bool roubles = s.CurNo == calcCurNo;
    const QString kre = roubles ? QStringLiteral("SUMKRE") : QStringLiteral("SUMKRE1");
    const QString deb = roubles ? QStringLiteral("SUMDEB") : QStringLiteral("SUMDEB1");
    QStringList parts;
    // Both bounds are included. QString::number writes a decimal point whatever the locale: 0 to
    // 100 on charges gives "(SUMKRE >= 0.00) and (SUMKRE <= 100.00)".
    const auto range = [&](const QString& col, double lo, double hi) {
        parts << QStringLiteral("(%1 >= %2) and (%1 <= %3)")
                     .arg(col, QString::number(lo, 'f', 2), QString::number(hi, 'f', 2));
    };
    if (s.ByKre)
        range(kre, s.KreLow, s.KreHigh);
    if (s.ByDeb)
        range(deb, s.DebLow, s.DebHigh);
    return parts.join(QStringLiteral(" and "));
}

// Both gets the income pair, as Income does; the expense pair has to be asked for with Expense.
QStringList OpsTotalFields(TOpsPage page)
{
    if (page == TOpsPage::Expense)
        return {QStringLiteral("KRE_CALR"), QStringLiteral("DEB_CALR")};
    return {QStringLiteral("KRE_CALC"), QStringLiteral("DEB_CALC")};
}

// The balance is paid minus charged: 1000 charged and 800 paid gives -200.00. Numbers are padded
// on the left to eight characters.
QStringList OpsStatusTexts(TOpsPage page, double charged, double paid)
{
    const QString saldo = page == TOpsPage::Expense ? QStringLiteral("Сальдо расход: ")
                                                    : QStringLiteral("Сальдо доход: ");
    const auto f = [](double v) { return QString::asprintf("%8.2f", v); };
    return {QStringLiteral("Начислено: ") + f(charged), QStringLiteral("Оплачено: ") + f(paid),
            saldo + f(paid - charged)};
}
