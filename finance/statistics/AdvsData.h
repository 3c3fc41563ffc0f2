#pragma once

// Advertising statistics: how many persons and organisations each advertising group and source
// brought and what they paid (the paid side of their operations in the national currency).

#include "finance/statistics/SlsViews.h"

enum class TAdvsList { PerGroups, PerSources, OrgGroups, OrgSources };

struct TAdvsFilter
{
    bool ByDate = true;
    QDate From, To;          // both days whole
    bool WithHidden = false; // operations of method 121 count (right 100000 only)
};

// Rows with ADG_NO, ADG_CODE, ADG_NAME (and ADS_NO, ADS_CODE, ADS_NAME on the source lists),
// CNT, SUMDEB, SUMDEB1, DEBPER, DEBPER1. Without a period the group lists count every client of
// the group, paying or not; with one, only those who paid in it. The source lists count clients
// with payments only. `sortKey` is one of those names (anything else: the list's name order).
QList<TSlsRow> AdvsList(TDatabase* db, TAdvsList list, const TAdvsFilter& filter,
                        const QString& sortKey = {}, bool descending = false);

QList<TSlsColumn> AdvsColumns(TAdvsList list);

// The client count and income over a list's rows.
struct TAdvsTotals
{
    qint64 Clients = 0;
    double Income = 0;
};
TAdvsTotals AdvsTotals(const QList<TSlsRow>& rows);
