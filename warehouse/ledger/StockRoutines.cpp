/*
 * Creates lots, ties receipt lines to them, and runs the copying, norm and repricing statements
 * held by LibDM. The two lot functions accept a database, work in a transaction scope and let
 * errors reach the caller. The others go through Guarded on the main database and turn a database
 * error into a message and false, so their callers must check the result.
 */
#include "warehouse/ledger/StockRoutines.h"

#include "core/db/Database.h"
#include "core/db/DbError.h"
#include "core/db/Query.h"
#include "core/db/SharedQueries.h"
#include "core/db/TableKeys.h"
#include "core/lib/BaseLib.h"
#include "core/lib/LibData.h"
#include "core/ui/Dialogs.h"

#include <cmath>
#include <functional>

namespace {

constexpr int PartyTable = 153;
// How close a lot's price must be to the receipt line's to take it (the five decimals of the
// price as the lots have always been matched).
constexpr double PriceTolerance = 0.000005;

TDatabase* Or(TDatabase* db)
{
    return db ? db : &RequireMainDatabase();
}

// Runs `work` inside a savepoint of the open transaction (or a transaction of its own); a failure
// undoes it alone, shows `message` and gives false.
bool Guarded(const QString& message, const std::function<void()>& work)
{
    // The scope ends before the handler runs, so the work is already undone when the message
    // appears. Errors of other types are undone too but pass on to the caller. True means only
    // that no error was raised, not that a row was changed.
    TDatabase* db = &RequireMainDatabase();
    try {
        TTransactionScope tx(db, TTransactionScope::TMode::Savepoint);
        work();
        tx.Commit();
        return true;
    } catch (const EDatabaseError&) {
        ShowError(message);
        return false;
    }
}

} // namespace

// The limit itself still matches: 10.000004 fits a lot at 10, while 10.00001 does not.
bool LotPriceMatches(double linePrice, double lotPrice)
{
    return std::fabs(linePrice - lotPrice) <= PriceTolerance;
}

// The packing arguments run fasNo, fal, fas, and nearly all arguments are doubles, so a swapped
// pair compiles unnoticed. The insert query is shared, hence every parameter is set on each call,
// zeros included; one left out could keep the value of an earlier lot.
double CreateParty(const QString& note, TDatabase* db, const QDate& lastReceipt, double fasNo,
                   double fal, double fas, double pmtNo, double curNo, double prc, double stfNo,
                   double divNo)
{
    db = Or(db);
    TTransactionScope tx(db);
    const double key = double(NewTableKeyOn(*db, PartyTable));
    TQuery& q = LibDM()->InsParQuery();
    q.SetParam(QStringLiteral("ParNo"), key);
    q.SetParam(QStringLiteral("ParDateL"),
               lastReceipt.isValid() ? QVariant(lastReceipt) : QVariant());
    // The lot's code is its key in digits. The cast to an integer matters: formatted as a double,
    // 1234567 would come out as 1.23457e+06.
    q.SetParam(QStringLiteral("ParCode"), QString::number(qint64(key)));
    q.SetParam(QStringLiteral("ParDivNo"), divNo);
    q.SetParam(QStringLiteral("ParStfNo"), stfNo);
    q.SetParam(QStringLiteral("ParStfPrc"), prc);
    q.SetParam(QStringLiteral("ParCurNo"), curNo);
    q.SetParam(QStringLiteral("ParPmtNo"), pmtNo);
    q.SetParam(QStringLiteral("ParFas"), fas);
    q.SetParam(QStringLiteral("ParFal"), fal);
    q.SetParam(QStringLiteral("ParFasNo"), fasNo);
    q.SetParam(QStringLiteral("ParNote"), note.isEmpty() ? QVariant() : QVariant(note));
    q.ExecSql();
    tx.Commit();
    return key;
}

// A lot matches by division, material and price alone. The date, payment form and currency are
// used only when a new lot is made, so a lot found keeps its own.
double FindOrCreateReceiptLot(TDatabase* db, const QDate& date, double pmtNo, double curNo,
                              double prc, double stfNo, double divNo, double osfNo, bool* made)
{
    db = Or(db);
    TTransactionScope tx(db);
    TQuery find(db);
    find.SetSql(QStringLiteral(
        "select PAR_NO from PARTY where (PAR_DIV_NO = :DivNo) and (PAR_STF_NO = :StfNo) and "
        "(PAR_STF_PRC between :PrcLow and :PrcHigh) order by PAR_NO"));
    find.SetParam(QStringLiteral("DivNo"), divNo);
    find.SetParam(QStringLiteral("StfNo"), stfNo);
    // The same tolerance as in LotPriceMatches, both ends included: price 12.5 looks from
    // 12.499995 to 12.500005. Change the two together.
    find.SetParam(QStringLiteral("PrcLow"), prc - PriceTolerance);
    find.SetParam(QStringLiteral("PrcHigh"), prc + PriceTolerance);
    find.Open();
    // Of several matches the lowest key wins; 0 stands for none found.
    double lot = find.Eof() ? 0 : find.Fields(0).AsFloat();
    find.Close();
    // Set before the writes below, so the flag counts only when the function returns normally.
    if (made)
        *made = lot == 0;
    if (lot == 0)
        lot = CreateParty(QStringLiteral("Создана автоматически"), db, date, 0, 0, 0, pmtNo, curNo,
                          prc, stfNo, divNo);
    ExecSqlTextOn(QStringLiteral("update ORDSTF set OSF_PAR_NO = :ParNo where OSF_NO = :OsfNo"), db,
                  {{QStringLiteral("ParNo"), lot}, {QStringLiteral("OsfNo"), osfNo}});
    // The line takes its store from the lot just bound, so the lot's row must exist by now. Both
    // updates share the scope: a line is not left bound to a lot but with its old store.
    ExecSqlTextOn(QStringLiteral("update ORDSTF set OSF_WAR_NO = (select PAR_DIV_NO from PARTY "
                                 "where PAR_NO = :ParNo) where OSF_NO = :OsfNo"),
                  db, {{QStringLiteral("ParNo"), lot}, {QStringLiteral("OsfNo"), osfNo}});
    tx.Commit();
    return lot;
}

// The caller supplies the key of the new line. It comes last here but second in the LibDM call,
// and all four are doubles, so mind the order in this and the next two functions.
bool CopyStockLineGio(double osfNo, double parNo, double quantity, double newOsfNo)
{
    return Guarded(QStringLiteral("Ошибка при копировании выдачи и расхода материала."),
                   [&] { LibDM()->CopyGio(osfNo, newOsfNo, parNo, quantity); });
}

bool CopyStockLineGiv(double osfNo, double parNo, double quantity, double newOsfNo)
{
    return Guarded(QStringLiteral("Ошибка при копировании выдачи материала."),
                   [&] { LibDM()->CopyGiv(osfNo, newOsfNo, parNo, quantity); });
}

bool CopyStockLineOut(double osfNo, double parNo, double quantity, double newOsfNo)
{
    return Guarded(QStringLiteral("Ошибка при копировании расхода материала."),
                   [&] { LibDM()->CopyOut(osfNo, newOsfNo, parNo, quantity); });
}

bool AddOsfNorms(double ordNo, double patNo, double pmtNo)
{
    return Guarded(QStringLiteral("Ошибка при добавлении норматива расхода материалов по счету."),
                   [&] { LibDM()->AddOsf(ordNo, patNo, pmtNo); });
}

// The number of rows repriced is not looked at, so an order without matching lines also gives
// true.
bool ChgStfPrice(double ordNo, double ordCurNo)
{
    return Guarded(QStringLiteral("Ошибка при пересчете цены материалов."), [&] {
        TQuery& q = LibDM()->ChgStfPriceQuery();
        q.SetParam(QStringLiteral("OrdCurNo"), ordCurNo);
        q.SetParam(QStringLiteral("OrdNo"), ordNo);
        q.ExecSql();
    });
}
