#pragma once

// Bulk tools of the price list: codes of a group's items, the valid-until date, rounding, a
// header item made from a group, and the prices of whole tariffs or of selected items. Each runs
// on the rows it is given; the window decides which (every row of a group, or the selection).

#include <QDate>
#include <QList>
#include <QString>

class TDatabase;

// Codes "group code + index × step" in the order given.
void RecodeJobs(TDatabase& db, const QList<qint64>& jobs, const QString& groupCode, int step);
// Empty codes, "0" for headers.
void ClearJobCodes(TDatabase& db, const QList<qint64>& jobs);
// Pads the codes shorter than `length` (see AlignJobCode); refuses an empty fill.
// Returns the refusal, empty when done.
QString AlignJobCodes(TDatabase& db, const QList<qint64>& jobs, int length, const QString& fill,
                      int position);
void SetJobsValidUntil(TDatabase& db, const QList<qint64>& jobs, const QDate& date);
// Rounds the price and the four accruals of the items' prices in one tariff to whole units,
// halves away from zero.
void RoundJobPrices(TDatabase& db, const QList<qint64>& jobs, qint64 tariff);
// A header item ("З") made from a group, with a zero price in the tariff, member of the group.
qint64 HeaderFromGroup(TDatabase& db, qint64 group, qint64 tariff, qint64 currency);

// Prices of tariff 2 = K × prices of tariff 1, in one transaction: an item with a tariff-1 price
// has its tariff-2 price replaced; an item without one keeps the tariff-2 price it has. Returns
// the refusal, empty when done; `written` the prices written, `replaced` how many of the items'
// earlier tariff-2 prices they replaced.
QString CreateTariffPrices(TDatabase& db, qint64 tariff1, qint64 tariff2, double k,
                           int* written = nullptr, int* replaced = nullptr);
void DeleteTariffPrices(TDatabase& db, qint64 tariff);
// For the selected items: a price in `newTariff` made from their price in `fromTariff` × K,
// for the items that have none there yet; returns the number created.
int CreateSelectedPrices(TDatabase& db, const QList<qint64>& jobs, qint64 fromTariff,
                         qint64 newTariff, double k);
// Removes the selected items' prices in the tariff; returns the number removed.
int DeleteSelectedPrices(TDatabase& db, const QList<qint64>& jobs, qint64 tariff);
// Multiplies the price and the accruals of specialists 1 and 2 of the given price rows.
void UpdateSelectedPrices(TDatabase& db, const QList<qint64>& priceRows, double costK, double docK,
                          double medK);
