/*
 * Turns the filter structs of the two lot pickers into SQL text with a map of bound values;
 * neither builder runs the query. Each one collects lines in a string list, adds a parameter
 * together with the condition that uses it, and joins the lines at the end. The store picker lists
 * lots and looks up the sums of each, while the room picker reads the ledger lines of one room and
 * groups them by lot. Both share the search pattern and the order term, and a separate date check
 * tells which lots are near expiry.
 */
#include "warehouse/lots/ParSelSql.h"

#include "core/shell/UserRights.h"
#include "core/ui/DictForm.h"
#include "warehouse/ledger/OsfsData.h"
#include "warehouse/ledger/StockLine.h"

#include <QStringList>

namespace {

// Both the request and the right are needed; without the request the right is not even looked up.
bool HiddenShown(bool asked)
{
    return asked && HasUserFunction(StockRights::SeeHiddenPayment);
}

// Upper-cases the text to match the UPPER() on the column side, so "bolt" becomes "%BOLT%" and
// matches anywhere in the value. Escaping comes before the outer percent signs are added,
// otherwise they would be escaped too.
QString Pattern(const QString& text)
{
    return QStringLiteral("%") + EscapeLike(text.toUpper()) + QStringLiteral("%");
}

// An order from the fixed list; anything else sorts by the material's name.
QString OrderOf(const QString& sort, bool descending, const QString& nameOrder,
                const QStringList& plain, const QString& onHand, const QString& store)
{
    // The sort text itself reaches the statement only when it equals an entry of the plain list;
    // the two balances are swapped for the expression the caller passes. An empty store argument
    // means that the list has no store balance, so that sort falls back to the name order.
    QString order = nameOrder;
    if (sort == QLatin1String("SumGivKre") || sort == QLatin1String("SUMGIVKRE"))
        order = onHand;
    else if (!store.isEmpty() &&
             (sort == QLatin1String("SumDebGiv") || sort == QLatin1String("SUMDEBGIV")))
        order = store;
    else if (plain.contains(sort))
        order = sort;
    return order + (descending ? QStringLiteral(" DESC") : QString());
}

// The store picker's columns that sort as they stand.
const QStringList& ParSelPlainOrders()
{
    // These must be output columns of the inner select in BuildParSelSql, in exactly this
    // spelling, as the lookup is case-sensitive.
    static const QStringList plain{
        QStringLiteral("PAR_NO"),      QStringLiteral("PAR_CODE"),    QStringLiteral("PAR_DIV_NO"),
        QStringLiteral("PAR_DATE_EX"), QStringLiteral("PAR_STF_PRC"), QStringLiteral("CUR_DENOTE"),
        QStringLiteral("UNIT_DENOTE"), QStringLiteral("DIV_CODE"),    QStringLiteral("SUMDEB"),
        QStringLiteral("SUMGIV"),      QStringLiteral("SUMKRE")};
    return plain;
}

} // namespace

TStockSql BuildParSelSql(const TParSelFilter& f)
{
    // Each lot's sums are read by lot key from the index of the quantities, so the list costs one
    // index range per lot listed, not a grouping of the whole ledger. In the material's name
    // order (the default) the materials are walked by their name index and each one's lots by
    // theirs, so the sums are worked out as the rows are read, not for every lot before the sort
    // gives its first rows; SQLite keeps the tables in the order written after a CROSS JOIN.
    // A lot is listed with its material, as every lot has one.
    bool numberOk = false;
    // " 42 " gives 42, while empty text, "42a" or a number too large for 64 bits leaves numberOk
    // false, and the list is then not limited by number.
    const qint64 parNo = f.ParNoText.trimmed().toLongLong(&numberOk);
    const QString order =
        OrderOf(f.Sort, f.Descending, QStringLiteral("STUFF_NAME, PAR_NO"), ParSelPlainOrders(),
                QStringLiteral("SUMGIVKRE"), QStringLiteral("SUMDEBGIV"));
    // With a lot number given, the statement starts from PARTY instead, so one lot is looked up
    // without walking all materials first.
    const bool byName = !numberOk && order.startsWith(QLatin1String("STUFF_NAME"));
    TStockSql out;
    QStringList s;
    // The inner select names the three sums and the outer one works out the balances from those
    // names, since a select list cannot refer to its own aliases.
    s << QStringLiteral("select L.*, %1 SUMDEBGIV, %2 SUMGIVKRE, %3 SUMDEBKRE from (")
             .arg(StockBalance::OfSums(QStringLiteral("SUMDEB"), QStringLiteral("SUMGIV")),
                  StockBalance::OfSums(QStringLiteral("SUMGIV"), QStringLiteral("SUMKRE")),
                  StockBalance::OfSums(QStringLiteral("SUMDEB"), QStringLiteral("SUMKRE")))
      << QStringLiteral("select PAR_NO, PAR_CODE, PAR_STF_NO, PAR_FAS, PAR_FAL, PAR_FAS_NO, "
                        "PAR_DIV_NO, PAR_DATE_EX, PAR_DATE_L, PAR_STF_PRC, PAR_CUR_NO, PAR_PMT_NO, "
                        "STUFF_NAME, STUFF_CODE, UNIT_DENOTE, CUR_DENOTE, DIV_CODE, DIV_COLOR, "
                        "%1 SUMDEB, %2 SUMGIV, %3 SUMKRE")
             .arg(StockBalance::LotSide("OSF_STF_DEB", QStringLiteral("PAR_NO")),
                  StockBalance::LotSide("OSF_STF_GIV", QStringLiteral("PAR_NO")),
                  StockBalance::LotSide("OSF_STF_KRE", QStringLiteral("PAR_NO")))
      << (byName ? QStringLiteral("from STUFF cross join PARTY")
                 : QStringLiteral("from PARTY join STUFF on (STUFF_NO = PAR_STF_NO)"))
      << QStringLiteral("left join UNITS on (UNIT_NO = STUFF_UNIT_NO)")
      << QStringLiteral("left join CURRENCY on (CURRENCY_NO = PAR_CUR_NO)")
      << QStringLiteral("left join DIVISIONS on (DIV_NO = PAR_DIV_NO)");
    // Group and subgroup are treated alike: SliNo alone decides which one the inner join keeps.
    if (f.GroupMode != TLotGroupMode::All) {
        s << QStringLiteral("join STFLIS on (SIL_STF_NO = PAR_STF_NO) and (SIL_SLI_NO = :SliNo)");
        out.Params[QStringLiteral("SliNo")] = f.SliNo;
    }
    // The cross join has no ON clause, so its link between material and lot stands here. The other
    // form needs only a true condition, so that each filter below can begin with "and".
    s << (byName ? QStringLiteral("where (STUFF_NO = PAR_STF_NO)")
                 : QStringLiteral("where (1 = 1)"));
    // A ticked box with no store chosen (0) does not limit the list; the material below follows
    // the same rule.
    if (f.ByDiv && f.DivNo != 0) {
        s << QStringLiteral("and (PAR_DIV_NO = :DivNo)");
        out.Params[QStringLiteral("DivNo")] = f.DivNo;
    }
    if (f.ByStf && f.StfNo != 0) {
        s << QStringLiteral("and (PAR_STF_NO = :StfNo)");
        out.Params[QStringLiteral("StfNo")] = f.StfNo;
    }
    if (numberOk) {
        s << QStringLiteral("and (PAR_NO = :ParNo)");
        out.Params[QStringLiteral("ParNo")] = parNo;
    }
    // COALESCE keeps lots without a payment form: NULL <> 121 is not true in SQL and would drop
    // them.
    if (!HiddenShown(f.ShowHidden))
        s << QStringLiteral("and (COALESCE(PAR_PMT_NO, 0) <> 121)");
    if (!f.SearchText.isEmpty() && f.SearchMode != TLotSearchMode::Any) {
        s << (f.SearchMode == TLotSearchMode::Code
                  ? QStringLiteral("and (UPPER(STUFF_CODE) like :Search escape '\\')")
                  : QStringLiteral("and (UPPER(STUFF_NAME) like :Search escape '\\')"));
        out.Params[QStringLiteral("Search")] = Pattern(f.SearchText);
    }
    s << QStringLiteral(") L");
    // Stands outside the subquery, where the balance aliases can be sorted by. Sort "SumDebGiv"
    // with Descending gives "order by SUMDEBGIV DESC, PAR_NO"; the lot number settles ties.
    s << QStringLiteral("order by ") + order + QStringLiteral(", PAR_NO");
    out.Sql = s.join(u'\n');
    return out;
}

TStockSql BuildParCabSelSql(const TParCabSelFilter& f)
{
    TStockSql out;
    // Used for both the select list and the group by, so the two cannot drift apart. The currency
    // comes from the ledger line, so a lot with lines in two currencies gives two rows.
    const QString groupCols = QStringLiteral(
        "PAR_NO, PAR_CODE, PAR_STF_NO, PAR_STF_PRC, PAR_FAS, PAR_FAL, PAR_FAS_NO, PAR_CUR_NO, "
        "PAR_DIV_NO, OSF_CAB_NO, STUFF_NO, STUFF_NAME, UNIT_DENOTE, CURRENCY_NO, CUR_DENOTE");
    QStringList s;
    s << QStringLiteral("select %1, SUM(OSF_STF_GIV) SUM_GIV, SUM(OSF_STF_KRE) SUM_KRE, "
                        "%2 SUMGIVKRE")
             .arg(groupCols, StockBalance::OnHand())
      << QStringLiteral("from ORDSTF") << QStringLiteral("left join PARTY on (PAR_NO = OSF_PAR_NO)")
      << QStringLiteral("join STUFF on (STUFF_NO = OSF_STF_NO)")
      << QStringLiteral("left join UNITS on (UNIT_NO = STUFF_UNIT_NO)")
      << QStringLiteral("left join CURRENCY on (CURRENCY_NO = OSF_STF_CUR_NO)");
    if (f.ByGroup) {
        s << QStringLiteral("join STFLIS on (SIL_STF_NO = STUFF_NO) and (SIL_SLI_NO = :SliNo)");
        out.Params[QStringLiteral("SliNo")] = f.SliNo;
    }
    s << QStringLiteral("where (OSF_CAB_NO = :CabNo)");
    out.Params[QStringLiteral("CabNo")] = f.CabNo;
    // Tests the payment form of the ledger line, not of the lot, and does so before grouping, so
    // left-out lines do not count in the sums either.
    if (!HasUserFunction(StockRights::SeeHiddenPayment))
        s << QStringLiteral("and (COALESCE(OSF_PMT_NO, 0) <> 121)");
    if (!f.SearchText.isEmpty()) {
        if (f.SearchMode == TCabSearchMode::Name) {
            s << QStringLiteral("and (UPPER(STUFF_NAME) like :Search escape '\\')");
            out.Params[QStringLiteral("Search")] = Pattern(f.SearchText);
        } else if (f.SearchMode == TCabSearchMode::ParNo) {
            bool ok = false;
            const qint64 parNo = f.SearchText.trimmed().toLongLong(&ok);
            if (ok) {
                s << QStringLiteral("and (PAR_NO = :ParNo)");
                out.Params[QStringLiteral("ParNo")] = parNo;
            }
        }
    }
    s << QStringLiteral("group by ") + groupCols;
    // The balance is an aggregate, so it can only be tested after grouping, in having and not in
    // where.
    if (f.PositiveOnly)
        s << QStringLiteral("having (%1 > 0)").arg(StockBalance::OnHand());
    static const QStringList plain{QStringLiteral("PAR_NO"),     QStringLiteral("PAR_STF_PRC"),
                                   QStringLiteral("CUR_DENOTE"), QStringLiteral("UNIT_DENOTE"),
                                   QStringLiteral("SUM_GIV"),    QStringLiteral("SUM_KRE")};
    s << QStringLiteral("order by ") +
             OrderOf(f.Sort, f.Descending, QStringLiteral("STUFF_NAME, PAR_STF_PRC"), plain,
                     StockBalance::OnHand(), QString()) +
             QStringLiteral(", PAR_NO");
    out.Sql = s.join(u'\n');
    return out;
}

// An expiry of 20 June with 10 days is highlighted from 10 June on, and stays so after it has
// passed. A lot without a valid date is not highlighted.
bool ExpiryHighlighted(const QDate& expiry, const QDate& today, int days)
{
    return expiry.isValid() && expiry.addDays(-days) <= today;
}
