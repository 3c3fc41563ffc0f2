#pragma once

// The arithmetic of one stock line, without a screen: the VAT sums worked out from the net price
// ("сверху вниз") or from the total ("снизу вверх"), a catalogue price put into a line, and the
// quantity from the packing. Money passes through the user's cent rounding (RoundToCents); the
// texts are those of the editor's fields, read by the program's one number parser (an empty text
// is 0, anything but a finite number throws EConvertError).
//
// The balances of the ledger are sums over stock lines; their SQL expressions live here too, so
// that every list, picker and report sums them alike.

#include <QString>

#include <optional>

// The money columns of a line (OSF_STF_PRC, OSF_STF_NDS, OSF_STF_SUM, OSF_STF_SUMNDS,
// OSF_STF_TOTALSUM).
struct TLineSums
{
    double Prc = 0;
    double Nds = 0;
    double Sum = 0;
    double SumNds = 0;
    double TotalSum = 0;
};

// The user's cent rounding of a stock line's money, alike on both sides of zero: half a kopeck
// rounds away from zero (-1.235 is -1.24 as 1.235 is 1.24), so that a return and the receipt it
// undoes carry the same sums. RoundToCents alone cuts a negative amount toward zero (-1.23), a
// kopeck apart from its receipt. With the option at 1 the amount is returned unchanged.
double StockCents(double amount, int roundSetting);

// The user's option OPT_NAK_NDS_TYPE: how a line follows a change of its quantity.
enum class TNdsRecalc { Manual = 0, TopDown = 1, BottomUp = 2 };
TNdsRecalc NdsRecalcOf(int optNakNdsType);

// From the net price: sum = R(price x quantity), VAT = R(rate x sum / 100), total = R(sum + VAT).
TLineSums ComputeLineSumsTopDown(const QString& priceText, const QString& vatText, double quantity,
                                 int roundSetting);
// From the total: VAT = R(rate x total / (rate + 100)), sum = total - VAT (not rounded); the price
// = R(sum / quantity), and with quantity 0 it stays `currentPrice`.
TLineSums ComputeLineSumsBottomUp(const QString& totalText, const QString& vatText, double quantity,
                                  double currentPrice, int roundSetting);
// A catalogue price picked into a line: under option 1 it is the net price (then top-down), under
// any other option the gross unit price (total = R(price x quantity), then bottom-up).
TLineSums ApplyCataloguePrice(int optNakNdsType, double cataloguePrice, double quantity,
                              const QString& vatText, double currentPrice, int roundSetting);
// What a change of the quantity does to the sums under the option; none under "Вручную".
std::optional<TLineSums> RecalcOnQuantity(int optNakNdsType, const QString& priceText,
                                          const QString& totalText, const QString& vatText,
                                          double quantity, double currentPrice, int roundSetting);
// Packages x units per package x volume when all three texts are filled; none otherwise.
std::optional<double> QuantityFromPacking(const QString& upaText, const QString& fasText,
                                          const QString& falText);

// --- balances -------------------------------------------------------------------------------
// Each side is summed with COALESCE, so a side without any value counts as 0: a lot received and
// never issued keeps its stock. `alias` prefixes the columns ("S." for "ORDSTF S").
namespace StockBalance {
QString Deb(const QString& alias = {}); // COALESCE(SUM(OSF_STF_DEB), 0)
QString Giv(const QString& alias = {});
QString Kre(const QString& alias = {});
QString Store(const QString& alias = {});  // DEB - GIV: what lies in the store
QString OnHand(const QString& alias = {}); // GIV - KRE: what holders have and did not consume
QString Total(const QString& alias = {});  // DEB - KRE
// The same balance of sums taken already (columns that may be empty): COALESCE(a, 0) -
// COALESCE(b, 0).
QString OfSums(const QString& plus, const QString& minus);
// One side of one lot as a correlated sum by the lot key column `parKey`, read from the index of
// the lot's quantities alone.
QString LotSide(const char* column, const QString& parKey);
} // namespace StockBalance
