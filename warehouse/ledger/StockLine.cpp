/*
 * Works out the sums of a stock line and builds the SQL text of balances, without touching a
 * database or keeping state. Field texts are parsed, the amounts pass through StockCents, and a
 * TLineSums goes back to the caller, who has to store it. RecalcOnQuantity and ApplyCataloguePrice
 * choose between the same two calculations, but treat an unknown option differently.
 */
#include "warehouse/ledger/StockLine.h"

#include "core/lib/BaseLib.h"

double StockCents(double amount, int roundSetting)
{
    return amount < 0 ? -RoundToCents(-amount, roundSetting) : RoundToCents(amount, roundSetting);
}

// Any value but 1 and 2 counts as Manual, so an unknown setting leaves the typed sums alone when
// the quantity changes.
TNdsRecalc NdsRecalcOf(int optNakNdsType)
{
    switch (optNakNdsType) {
    case 1:
        return TNdsRecalc::TopDown;
    case 2:
        return TNdsRecalc::BottomUp;
    default:
        return TNdsRecalc::Manual;
    }
}

TLineSums ComputeLineSumsTopDown(const QString& priceText, const QString& vatText, double quantity,
                                 int roundSetting)
{
    TLineSums s;
    s.Prc = StrToFloatZero(priceText.trimmed());
    s.Nds = StrToFloatZero(vatText.trimmed());
    // Each step starts from the rounded result before it, so the printed figures add up: price
    // 10.05, quantity 3 and rate 20 give 30.15, then 6.03, then 36.18.
    s.Sum = StockCents(s.Prc * quantity, roundSetting);
    s.SumNds = StockCents(s.Nds * s.Sum / 100, roundSetting);
    s.TotalSum = StockCents(s.Sum + s.SumNds, roundSetting);
    return s;
}

TLineSums ComputeLineSumsBottomUp(const QString& totalText, const QString& vatText, double quantity,
                                  double currentPrice, int roundSetting)
{
    TLineSums s;
    s.TotalSum = StrToFloatZero(totalText.trimmed());
    s.Nds = StrToFloatZero(vatText.trimmed());
    // A rate of -100 would divide by zero: no VAT can be taken out of such a total.
    s.SumNds = s.Nds + 100 == 0 ? 0 : StockCents(s.Nds * s.TotalSum / (s.Nds + 100), roundSetting);
    // Taken by subtraction so that net and VAT give back exactly the total typed. Total 120 at
    // rate 20 splits into 20 and 100; with quantity 3 the price becomes 33.33, which times 3 is
    // 99.99, so the net sum must not be recomputed from it.
    s.Sum = s.TotalSum - s.SumNds;
    s.Prc = quantity != 0 ? StockCents(s.Sum / quantity, roundSetting) : currentPrice;
    return s;
}

TLineSums ApplyCataloguePrice(int optNakNdsType, double cataloguePrice, double quantity,
                              const QString& vatText, double currentPrice, int roundSetting)
{
    if (optNakNdsType == 1) {
        const double prc = StockCents(cataloguePrice, roundSetting);
        return ComputeLineSumsTopDown(QString::number(prc, 'g', 15), vatText, quantity,
                                      roundSetting);
    }
    // Reached for Manual too, unlike in RecalcOnQuantity. The unit price is multiplied unrounded;
    // only the total is rounded.
    const double total = StockCents(cataloguePrice * quantity, roundSetting);
    return ComputeLineSumsBottomUp(QString::number(total, 'g', 15), vatText, quantity, currentPrice,
                                   roundSetting);
}

std::optional<TLineSums> RecalcOnQuantity(int optNakNdsType, const QString& priceText,
                                          const QString& totalText, const QString& vatText,
                                          double quantity, double currentPrice, int roundSetting)
{
    switch (NdsRecalcOf(optNakNdsType)) {
    case TNdsRecalc::TopDown:
        return ComputeLineSumsTopDown(priceText, vatText, quantity, roundSetting);
    case TNdsRecalc::BottomUp:
        return ComputeLineSumsBottomUp(totalText, vatText, quantity, currentPrice, roundSetting);
    case TNdsRecalc::Manual:
        break;
    }
    return std::nullopt;
}

std::optional<double> QuantityFromPacking(const QString& upaText, const QString& fasText,
                                          const QString& falText)
{
    // A blank field means no packing is given, whereas a typed 0 counts as a value and makes the
    // quantity 0.
    if (upaText.trimmed().isEmpty() || fasText.trimmed().isEmpty() || falText.trimmed().isEmpty())
        return std::nullopt;
    return StrToFloatZero(fasText.trimmed()) * StrToFloatZero(upaText.trimmed()) *
           StrToFloatZero(falText.trimmed());
}

namespace StockBalance {

namespace {
QString Side(const QString& alias, const char* column)
{
    return QStringLiteral("COALESCE(SUM(%1%2), 0)").arg(alias, QLatin1String(column));
}
} // namespace

QString Deb(const QString& alias)
{
    return Side(alias, "OSF_STF_DEB");
}
QString Giv(const QString& alias)
{
    return Side(alias, "OSF_STF_GIV");
}
QString Kre(const QString& alias)
{
    return Side(alias, "OSF_STF_KRE");
}
// The difference has no brackets of its own; add them before subtracting or multiplying it in a
// larger expression.
QString Store(const QString& alias)
{
    return Deb(alias) + QStringLiteral(" - ") + Giv(alias);
}
QString OnHand(const QString& alias)
{
    return Giv(alias) + QStringLiteral(" - ") + Kre(alias);
}
QString Total(const QString& alias)
{
    return Deb(alias) + QStringLiteral(" - ") + Kre(alias);
}

QString OfSums(const QString& plus, const QString& minus)
{
    return QStringLiteral("COALESCE(%1, 0) - COALESCE(%2, 0)").arg(plus, minus);
}
// Gives NULL for a lot without lines, which OfSums turns into 0.
QString LotSide(const char* column, const QString& parKey)
{
    return QStringLiteral("(select SUM(%1) from ORDSTF where OSF_PAR_NO = %2)")
        .arg(QLatin1String(column), parKey);
}

} // namespace StockBalance
