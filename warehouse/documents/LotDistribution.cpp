/*
 * Splits stock lines over lots in two steps. PlanDistribution sorts its own copy of the lot rows,
 * walks them for one line after another and lists the parts, touching no database; the
 * availability it lowers carries over between lines, so earlier lines have first claim.
 * ApplyDistribution then writes that list in order: a line's first part updates the stored row,
 * later ones go to copies under fresh keys. It relies on the parts of a line standing together,
 * first part first, as the planner leaves them.
 */
#include "warehouse/documents/LotDistribution.h"

#include "core/db/Database.h"
#include "core/db/Query.h"
#include "core/db/SharedQueries.h"
#include "core/db/TableKeys.h"
#include "core/lib/LibData.h"
#include "warehouse/ledger/StockLine.h"

#include <algorithm>

namespace {

constexpr int OrdStfTable = 143;

// FIFO: lots by ascending key, the row without lot last; LIFO: the row without lot first, then
// lots by descending key. Materials keep the order in which they first appear.
void SortRows(QList<TDistLot>& lots, TLotOrder order)
{
    QList<double> materials;
    for (const TDistLot& l : lots)
        if (!materials.contains(l.StfNo))
            materials << l.StfNo;
    std::stable_sort(lots.begin(), lots.end(), [&](const TDistLot& a, const TDistLot& b) {
        if (a.StfNo != b.StfNo)
            return materials.indexOf(a.StfNo) < materials.indexOf(b.StfNo);
        // Reached with one row held without lot and the other a lot. With a.ParNo 0 and b.ParNo 7
        // this is true under LIFO and false under FIFO.
        if ((a.ParNo == 0) != (b.ParNo == 0))
            return (a.ParNo == 0) == (order == TLotOrder::Lifo);
        return order == TLotOrder::Fifo ? a.ParNo < b.ParNo : a.ParNo > b.ParNo;
    });
}

QVariant KeyOrNull(double key)
{
    return key == 0 ? QVariant() : QVariant(key);
}

} // namespace

QList<TDistPart> PlanDistribution(const QList<TDistLine>& lines, QList<TDistLot> lots,
                                  TLotOrder order, TDistributionKind kind)
{
    SortRows(lots, order);
    const bool storeAlways = kind == TDistributionKind::Consumption;
    QList<TDistPart> plan;
    for (const TDistLine& line : lines) {
        qsizetype row = 0;
        while (row < lots.size() && lots[row].StfNo != line.StfNo)
            ++row;
        // No row for the material: the line gets no part, so applying the plan leaves it as
        // stored.
        if (row == lots.size())
            continue;
        bool split = false;
        auto add = [&](const TDistLot* lot, double quantity) {
            TDistPart p;
            p.OsfNo = line.OsfNo;
            p.NewLine = split;
            p.ParNo = lot ? lot->ParNo : 0;
            p.Quantity = quantity;
            // A row with ParNo 0 counts as unbound although a row is passed in, so its part keeps
            // the line's own price and currency.
            const bool bound = p.ParNo != 0;
            p.Prc = bound ? lot->Prc : line.Prc;
            p.CurNo = bound ? lot->CurNo : line.CurNo;
            p.SetStore = bound || storeAlways;
            p.Store = bound ? lot->DivNo : 0;
            plan << p;
            split = true;
        };
        double rest = line.Quantity;
        // For a quantity of 10 against lots holding 4 and 3, the parts are 4 (the line itself), 3
        // (a new line) and 3 without lot (a new line). A quantity of zero or less gives no parts.
        while (rest > 0) {
            TDistLot& lot = lots[row];
            if (rest <= lot.Available) {
                lot.Available -= rest;
                add(&lot, rest);
                break;
            }
            if (lot.Available > 0) {
                rest -= lot.Available;
                add(&lot, lot.Available);
                lot.Available = 0;
            }
            ++row;
            // Stepping onto a row without lot ends the walk as running out of rows does: the whole
            // rest becomes one unbound part, whatever that row holds. Under LIFO such a row comes
            // first, so the walk starts on it and uses its availability before going on to the
            // lots.
            if (row == lots.size() || lots[row].StfNo != line.StfNo || lots[row].ParNo == 0) {
                add(nullptr, rest);
                break;
            }
        }
    }
    return plan;
}

void ApplyDistribution(TDatabase* db, const QList<TDistPart>& plan, TDistributionKind kind,
                       int roundSetting)
{
    db = db ? db : &RequireMainDatabase();
    TTransactionScope tx(db, TTransactionScope::TMode::Savepoint);
    const QString quantities = kind == TDistributionKind::Issue ? QStringLiteral("OSF_STF_GIV = :Q")
                               : kind == TDistributionKind::Consumption
                                   ? QStringLiteral("OSF_STF_KRE = :Q")
                                   : QStringLiteral("OSF_STF_GIV = :Q, OSF_STF_KRE = :Q");
    // The line's VAT rate and its store before the walk: a part left without lot keeps the
    // store the line had, also when it is a copy of a part that went to a lot elsewhere.
    TQuery line(db);
    line.SetSql(QStringLiteral("select OSF_STF_NDS, OSF_WAR_NO from ORDSTF where OSF_NO = :No"));
    QString rate;
    QVariant store;
    for (const TDistPart& p : plan) {
        // Read at the first part only, because the update below overwrites OSF_WAR_NO of this very
        // row; later parts of the line reuse the values kept here.
        if (!p.NewLine) {
            line.SetParam(QStringLiteral("No"), p.OsfNo);
            line.Open();
            rate = line.Eof() ? QString() : line.Fields(0).AsString();
            store = line.Eof() ? QVariant() : line.Fields(1).Value();
            line.Close();
        }
        double key = p.OsfNo;
        if (p.NewLine) {
            key = double(NewTableKeyOn(*db, OrdStfTable));
            if (kind == TDistributionKind::Issue)
                LibDM()->CopyGiv(p.OsfNo, key, p.ParNo, 0);
            else if (kind == TDistributionKind::Consumption)
                LibDM()->CopyOut(p.OsfNo, key, p.ParNo, 0);
            else
                LibDM()->CopyGio(p.OsfNo, key, p.ParNo, 0);
        }
        // The price goes in as text with 15 significant digits; the sums come from this part's
        // quantity, not the whole line's.
        const TLineSums s =
            ComputeLineSumsTopDown(QString::number(p.Prc, 'g', 15), rate, p.Quantity, roundSetting);
        TQuery q(db);
        q.SetSql(
            QStringLiteral(
                "update ORDSTF set %1, OSF_PAR_NO = :Par, OSF_WAR_NO = :War, OSF_STF_PRC = :Prc, "
                "OSF_STF_CUR_NO = :Cur, OSF_STF_SUM = :Sum, OSF_STF_SUMNDS = "
                ":SumNds, OSF_STF_TOTALSUM = :Total where OSF_NO = :No")
                .arg(quantities));
        q.SetParam(QStringLiteral("Q"), p.Quantity);
        q.SetParam(QStringLiteral("Par"), KeyOrNull(p.ParNo));
        q.SetParam(QStringLiteral("War"), p.SetStore ? KeyOrNull(p.Store) : store);
        q.SetParam(QStringLiteral("Prc"), p.Prc);
        q.SetParam(QStringLiteral("Cur"), KeyOrNull(p.CurNo));
        q.SetParam(QStringLiteral("Sum"), s.Sum);
        q.SetParam(QStringLiteral("SumNds"), s.SumNds);
        q.SetParam(QStringLiteral("Total"), s.TotalSum);
        q.SetParam(QStringLiteral("No"), key);
        q.ExecSql();
    }
    tx.Commit();
}
