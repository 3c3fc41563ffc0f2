#pragma once

// Totals of a list window (the row count of its caption and the sums of its status bar), worked
// out by the database over the list's own statement and values, so that a list of any length
// shows them without fetching its rows into the grid.

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantMap>

class TDatabase;

struct TListTotals
{
    int Rows = 0;
    QList<double> Sums; // one per field named, 0 for no rows
};

// `sql` is the list statement as it is opened (an order clause on its last line is left out);
// the sum fields must be columns of its select list.
TListTotals ListTotals(TDatabase* db, const QString& sql, const QVariantMap& params,
                       const QStringList& sumFields);
// The statement ListTotals runs: the count and the sums over the list's statement, with the list's
// parameters.
QString ListTotalsSql(const QString& sql, const QStringList& sumFields);
