/*
 * Opens stock documents in the editor registered for their type, and computes the totals and lot
 * balances behind them. Both new and stored documents find their window through a registry keyed
 * by type code. The lots a document makes and the lot dates it changes are noted under its number,
 * and removing a cancelled document uses these notes to undo them. Stock checks compare a take
 * with the lot's balance; LockLotStock has to come before such a check if the answer is to hold
 * until the lines are written or removed.
 */
#include "warehouse/documents/StockDocs.h"
#include "warehouse/documents/MovePairs.h"

#include "core/db/Database.h"
#include "core/db/DbLocks.h"
#include "core/db/Query.h"
#include "core/lib/StoreRefusal.h"
#include "core/ui/Dialogs.h"
#include "warehouse/ledger/OsfsData.h"
#include "warehouse/ledger/StockLine.h"
#include "warehouse/ledger/StockState.h"

#include <QHash>

#include <algorithm>
#include <cmath>
#include <map>
#include <tuple>

namespace {

QHash<QString, TStockDocKind>& Registry()
{
    // Built on the first call, so an editor may register at any moment, even while other static
    // objects are still being set up.
    static QHash<QString, TStockDocKind> kinds;
    return kinds;
}

} // namespace

void RegisterStockDocEditor(const QString& type, const QString& caption, TEditorFactory header)
{
    // Registering a type a second time replaces its earlier caption and header factory.
    Registry().insert(type, TStockDocKind{type, caption, std::move(header)});
}

void UnregisterStockDocEditor(const QString& type)
{
    Registry().remove(type);
}

const TStockDocKind* StockDocEditor(const QString& type)
{
    // The result points into the registry itself, so use it at once: a later registration or
    // removal can leave it dangling. An unknown type gives null.
    const auto it = Registry().constFind(type);
    return it == Registry().constEnd() ? nullptr : &it.value();
}

bool NewStockDocument(const QString& type, TQuery* list)
{
    const TStockDocKind* kind = StockDocEditor(type);
    if (!kind) {
        ShowMessage(QStringLiteral("Окно документов этого вида (%1) пока недоступно.").arg(type));
        return false;
    }
    TOsfsDM* dm = EnsureOsfsDM(nullptr);
    // A mode left from opening a move must not reach the window of a new document.
    StockState().StockDocMode.clear();
    return InsertViaForm(dm->UdiOsbQuery(), list, QStringLiteral("OSB_NO_SEQ"),
                         QStringLiteral("OSB_NO"), kind->Header, dm->Database());
}

bool OpenStockDocument(double osbNo, TQuery* list)
{
    TOsfsDM* dm = EnsureOsfsDM(nullptr);
    TQuery q(dm->Database());
    q.SetSql(QStringLiteral("select OSB_TYPE from OSFSBILLS where OSB_NO = :No"));
    q.SetParam(QStringLiteral("No"), osbNo);
    q.Open();
    // A document that is no longer stored gives false without a message, unlike a type with no
    // editor, which is told to the user.
    if (q.Eof())
        return false;
    QString type = q.Fields(0).AsString();
    q.Close();
    StockState().StockDocMode.clear();
    // A move without an editor of its own is shown in the receipt window: StockDocMode keeps "MOV"
    // while the editor is looked up as "INP". Once a MOV editor is registered this branch is
    // skipped and the mode stays empty.
    if (type == QLatin1String("MOV") && !StockDocEditor(type)) {
        StockState().StockDocMode = type;
        type = QStringLiteral("INP");
    }
    const TStockDocKind* kind = StockDocEditor(type);
    if (!kind) {
        ShowMessage(QStringLiteral("Окно документов этого вида (%1) пока недоступно.").arg(type));
        return false;
    }
    const bool stored = UpdateViaFormKey(dm->UdiOsbQuery(), list, dm->Database(),
                                         QStringLiteral("OSB_NO"), kind->Header, osbNo);
    // The mode is meant for this one opening; left set, it would make the next receipt look like a
    // move.
    StockState().StockDocMode.clear();
    return stored;
}

namespace {

// A sum of cents to the cent, the same on both sides of zero (a return's -719.999999999996 is
// -720.00).
double CentsTotal(double sum)
{
    return std::round(sum * 100) / 100;
}

} // namespace

TStockDocTotals DocumentTotals(TDatabase* db, double osbNo, const QString& quantityColumn)
{
    static const QStringList allowed{QStringLiteral("OSF_STF_DEB"), QStringLiteral("OSF_STF_GIV"),
                                     QStringLiteral("OSF_STF_KRE")};
    // A column name cannot be bound as a parameter and goes into the SQL text, so only the three
    // quantity columns are accepted. Any other name falls back to OSF_STF_DEB.
    const QString qty = allowed.contains(quantityColumn) ? quantityColumn : allowed.first();
    TQuery q(db);
    q.SetSql(QStringLiteral("select COUNT(*), SUM(%1), SUM(OSF_STF_SUM), SUM(OSF_STF_SUMNDS), "
                            "SUM(OSF_STF_TOTALSUM) from ORDSTF where OSF_OSB_NO = :OsbNo")
                 .arg(qty));
    q.SetParam(QStringLiteral("OsbNo"), osbNo);
    q.Open();
    TStockDocTotals t;
    if (!q.Eof()) {
        t.Count = q.Fields(0).AsInteger();
        t.Quantity = q.Fields(1).AsFloat();
        t.Sum = CentsTotal(q.Fields(2).AsFloat());
        t.SumNds = CentsTotal(q.Fields(3).AsFloat());
        t.Total = CentsTotal(q.Fields(4).AsFloat());
    }
    return t;
}

double PriceTotal(double sum)
{
    // Prices and quantities carry a few decimals each: a millionth is far below what they give.
    return std::round(sum * 1e6) / 1e6;
}

QList<QPair<QString, double>> StoredHeaderTotals(TDatabase* db, double osbNo, const QString& type)
{
    // The returned pairs are header columns with their values, and their number depends on the
    // type. Moves and issues give OSB_SUM alone, so a caller must not expect the VAT and total
    // columns for them; the remaining types give all three from the line sums.
    if (type == QLatin1String("MOV") || type == QLatin1String("MOC"))
        return {{QStringLiteral("OSB_SUM"),
                 PriceTotal(MoveDocumentSum(db, osbNo,
                                            type == QLatin1String("MOC") ? TMovePlace::Room
                                                                         : TMovePlace::Store))}};
    if (type == QLatin1String("OUT") || type == QLatin1String("GIO")) {
        TQuery q(db);
        // The sum is price times quantity over the lines, not the stored OSF_STF_SUM: 3 at 10.50
        // and 2 at 4.25 give 40. OUT counts what was consumed, GIO what was given out.
        q.SetSql(QStringLiteral("select SUM(OSF_STF_PRC * %1) from ORDSTF where OSF_OSB_NO = :Osb")
                     .arg(type == QLatin1String("OUT") ? QStringLiteral("OSF_STF_KRE")
                                                       : QStringLiteral("OSF_STF_GIV")));
        q.SetParam(QStringLiteral("Osb"), osbNo);
        q.Open();
        return {{QStringLiteral("OSB_SUM"), PriceTotal(q.Eof() ? 0 : q.Fields(0).AsFloat())}};
    }
    const TStockDocTotals t = DocumentTotals(db, osbNo, QStringLiteral("OSF_STF_DEB"));
    return {{QStringLiteral("OSB_SUM"), t.Sum},
            {QStringLiteral("OSB_SUM_NDS"), t.SumNds},
            {QStringLiteral("OSB_SUM_TOT"), t.Total}};
}

namespace {

QHash<double, TDocumentWrites>& DocumentWrites()
{
    // One table for the whole process, keyed by document number. Entries stay until
    // TakeDocumentWrites removes them, so whoever finishes a document has to take its notes.
    static QHash<double, TDocumentWrites> writes;
    return writes;
}

void Exec(TDatabase* db, const QString& sql, const QVariantMap& params)
{
    TQuery q(db);
    q.SetSql(sql);
    for (auto it = params.cbegin(); it != params.cend(); ++it)
        q.SetParam(it.key(), it.value());
    q.ExecSql();
}

} // namespace

void NoteLotMade(double osbNo, double parNo)
{
    QList<double>& made = DocumentWrites()[osbNo].LotsMade;
    if (parNo != 0 && !made.contains(parNo))
        made << parNo;
}

// Must be called before the new date is written to PARTY, because the first call for a lot reads
// the stored date as the one to go back to. Later calls change only Written: a lot at 1 March,
// noted for 5 and then 6 March, keeps Before at 1 March and Written at 6 March.
void NoteLotDate(TDatabase* db, double osbNo, double parNo, const QDate& written)
{
    if (parNo == 0)
        return;
    auto& dates = DocumentWrites()[osbNo].LotDates;
    for (auto& d : dates) {
        if (d.first == parNo) {
            d.second.Written = written;
            return;
        }
    }
    TQuery q(db);
    q.SetSql(QStringLiteral("select PAR_DATE_L from PARTY where PAR_NO = :No"));
    q.SetParam(QStringLiteral("No"), parNo);
    q.Open();
    const QVariant before = q.Eof() || q.Fields(0).IsNull() ? QVariant() : q.Fields(0).Value();
    dates.append({parNo, TDocumentWrites::TLotDate{before, written}});
}

TDocumentWrites TakeDocumentWrites(double osbNo)
{
    // The notes leave the table with this call, so a second call gets an empty set.
    // KeepDocumentWrites puts them back if they are still needed.
    return DocumentWrites().take(osbNo);
}

void KeepDocumentWrites(double osbNo, const TDocumentWrites& writes)
{
    // Merges instead of replacing, since new notes may have been made after the old ones were
    // taken. A lot already noted keeps its present entry and is not added twice.
    TDocumentWrites& kept = DocumentWrites()[osbNo];
    for (double lot : writes.LotsMade)
        if (!kept.LotsMade.contains(lot))
            kept.LotsMade << lot;
    for (const auto& date : writes.LotDates) {
        bool known = false;
        for (const auto& k : std::as_const(kept.LotDates))
            known = known || k.first == date.first;
        if (!known)
            kept.LotDates << date;
    }
}

bool RemoveCancelledDocument(TDatabase* db, double osbNo, const TDocumentWrites& writes,
                             const TWrittenRows& written)
{
    TWrittenRecord record;
    record.Caption = QStringLiteral("документ ID %1").arg(qint64(osbNo));
    const QVariantMap key{{QStringLiteral("No"), osbNo}};
    // The lines are listed before the header they refer to through OSF_OSB_NO.
    record.Parts = {
        {QStringLiteral("ORDSTF"), QStringLiteral("OSF_NO"),
         QStringLiteral("select OSF_NO from ORDSTF where OSF_OSB_NO = :No"), key},
        {QStringLiteral("OSFSBILLS"), QStringLiteral("OSB_NO"),
         QStringLiteral("select OSB_NO from OSFSBILLS where OSB_NO = :No"), key}};
    // LinesRemovalRefusal returns a sentence without its subject, which is added here. An empty
    // text means no objection and has to stay empty, so the prefix is not put before it.
    record.Check = [](TDatabase& on, const TWrittenRows& removed) {
        QList<double> lines;
        for (const TWrittenRow& row : removed)
            if (row.Table == QLatin1String("ORDSTF"))
                lines << row.Key;
        const QString refusal = LinesRemovalRefusal(&on, lines);
        return refusal.isEmpty() ? refusal : QStringLiteral("удаление строк ") + refusal;
    };
    // The notes are captured by reference, so this record must not be used after the function
    // returns.
    record.PutBack = [&writes](TDatabase& on, const TWrittenRows&) {
        // A lot made by this document may have been used by another one since; it is deleted only
        // when no line refers to it. Lots go before dates, and the date update of a deleted lot
        // simply finds no row.
        for (double lot : writes.LotsMade)
            Exec(&on,
                 QStringLiteral("delete from PARTY where PAR_NO = :No and not exists (select 1 "
                                "from ORDSTF where OSF_PAR_NO = :Used)"),
                 {{QStringLiteral("No"), lot}, {QStringLiteral("Used"), lot}});
        // A lot's date of last receipt is the date of its receipt line stored last; the date
        // before the document only when none is left. (Asking whether the date is still the one
        // this document wrote is no guard: another receipt of the same day wrote the same date.)
        for (const auto& [lot, date] : writes.LotDates) {
            TQuery last(&on);
            last.SetSql(QStringLiteral(
                "select OSF_DATE from ORDSTF where OSF_NO = (select max(OSF_NO) from ORDSTF inner "
                "join OSFSBILLS on (OSB_NO = OSF_OSB_NO) where OSF_PAR_NO = :Lot and OSF_STF_DEB > "
                "0 and OSB_TYPE = 'INP')"));
            last.SetParam(QStringLiteral("Lot"), lot);
            last.Open();
            const QVariant value = last.Eof() || last.Fields(0).IsNull()
                                       ? date.Before
                                       : QVariant(last.Fields(0).AsDate());
            last.Close();
            Exec(&on, QStringLiteral("update PARTY set PAR_DATE_L = :Date where PAR_NO = :No"),
                 {{QStringLiteral("Date"), value}, {QStringLiteral("No"), lot}});
        }
    };
    return RemoveWrittenRecord(*db, written, record);
}

bool LineDatesWritable(const QDate& storedDate, const QDate& newDate)
{
    // Both days have to be open: checking only the new date would let a line be moved out of a
    // closed day, checking only the stored one would let it be moved into one.
    return StockDateWritable(StockRights::NoBackdatedLines, storedDate) &&
           StockDateWritable(StockRights::NoBackdatedLines, newDate);
}

namespace {

// Taking and releasing must use this same number, or the release would address another lock.
constexpr int LotStockSpace = 0x4B560010;

// Quantities are kept to thousandths.
constexpr double QuantityTolerance = 0.0005;

// The lots each connection locked and may still hold.
std::map<QString, QList<double>>& HeldLots()
{
    static std::map<QString, QList<double>> held;
    return held;
}

} // namespace

void LockLotStock(TDatabase* db, double parNo)
{
    if (parNo == 0)
        return;
    LockInTransactionReleasable(
        *db, LotStockSpace, qint64(parNo),
        QStringLiteral("остаток партии %1 сейчас записывают на другом рабочем месте")
            .arg(qint64(parNo)));
    // Noted only after the lock call has returned, so a lock that failed with an exception is not
    // listed. Locking a lot again adds a second entry, and ReleaseHeldLots makes one release for
    // each entry.
    HeldLots()[db->ConnectionName()].append(parNo);
}

namespace {
// A line's store refused as changed by another user gives its lots back before the refusal is
// told, so that no other workstation's take from them waits on the message.
[[maybe_unused]] const int LotsGivenBackOnRefusal = AddStoreRefusedHook([](TDatabase* db) {
    // ReleaseHeldLots uses the pointer straight away, so a refusal that names no database stops
    // here.
    if (db)
        ReleaseHeldLots(db);
});
} // namespace

void ReleaseHeldLots(TDatabase* db)
{
    // The list is copied and its entry erased before the first release. Whichever way the function
    // ends, no old lots remain to be released in a later transaction of the same connection.
    const QList<double> held = HeldLots()[db->ConnectionName()];
    HeldLots().erase(db->ConnectionName());
    if (!db->InTransaction())
        return; // ended with the transaction
    for (double lot : held) {
        try {
            ReleaseTransactionLock(*db, LotStockSpace, qint64(lot));
        } catch (const EDatabaseError&) {
            return; // the session is failing: its locks end with it
        }
    }
}

QList<double> HeldLots(TDatabase* db)
{
    // Looks up without creating an entry. The list is cleared only by ReleaseHeldLots, so after a
    // transaction has ended it can still name lots whose locks are gone.
    const auto it = HeldLots().find(db->ConnectionName());
    return it == HeldLots().end() ? QList<double>() : it->second;
}

// Gives the lot's balance at the store or in one holder's hand, leaving out line exceptOsfNo so
// that a line being changed does not count against itself. If 10 were received and the edited line
// gives out 4, the balance without it is 10, and raising the line to 9 is possible.
double LotAvailable(TDatabase* db, const TLotTake& take, double exceptOsfNo)
{
    TQuery q(db);
    q.SetSql(QStringLiteral("select %1 STOCK from ORDSTF where (OSF_PAR_NO = :Par) and "
                            "(OSF_NO <> :Except)%2")
                 .arg(take.OnHand ? StockBalance::OnHand() : StockBalance::Store(),
                      !take.OnHand  ? QString()
                      : take.AtRoom ? QStringLiteral(" and (OSF_CAB_NO = :Holder)")
                                    : QStringLiteral(" and (OSF_DOC_NO = :Holder)")));
    q.SetParam(QStringLiteral("Par"), take.ParNo);
    q.SetParam(QStringLiteral("Except"), exceptOsfNo);
    // The Holder placeholder is in the SQL only for a take from a hand, so it is bound under the
    // same condition.
    if (take.OnHand)
        q.SetParam(QStringLiteral("Holder"), take.HolderNo);
    q.Open();
    return q.Eof() ? 0 : q.FieldByName(QStringLiteral("STOCK")).AsFloat();
}

// Returns why the lines cannot be removed, or an empty text. It adds up what their removal would
// take from each side of each lot, locks the lots concerned, and compares each take with the
// present balance. The lines must still be stored, since both their quantities and the balance are
// read from ORDSTF. The locks stay held on return, whatever the answer.
QString LinesRemovalRefusal(TDatabase* db, const QList<double>& osfNos)
{
    // What the removal takes, by lot and by side: the store (holder 0) or a holder's hand.
    struct TSide
    {
        double ParNo;
        int Kind; // 0 the store, 1 a specialist, 2 a room
        double Holder;
        bool operator<(const TSide& o) const
        {
            return std::tie(ParNo, Kind, Holder) < std::tie(o.ParNo, o.Kind, o.Holder);
        }
    };
    std::map<TSide, double> takes;
    TQuery q(db);
    q.SetSql(QStringLiteral("select OSF_PAR_NO, OSF_STF_DEB, OSF_STF_GIV, OSF_STF_KRE, OSF_DOC_NO, "
                            "OSF_CAB_NO from ORDSTF where OSF_NO = :No"));
    for (double no : osfNos) {
        q.SetParam(QStringLiteral("No"), no);
        q.Open();
        // Lines already gone and lines without a lot take nothing from any balance.
        if (!q.Eof() && q.Fields(0).AsFloat() != 0) {
            const double lot = q.Fields(0).AsFloat();
            const double deb = q.Fields(1).AsFloat();
            const double giv = q.Fields(2).AsFloat();
            const double kre = q.Fields(3).AsFloat();
            // Removing a line reverses it: the store loses what was received and regains what was
            // given, and the holder loses what was given and regains what was consumed. A receipt
            // of 10 and an issue of 4 from the same lot make a store take of 6 and a hand take of
            // 4. Negative takes return stock and need no check.
            takes[{lot, 0, 0}] += deb - giv;
            if (const double doc = q.Fields(4).AsFloat(); doc != 0)
                takes[{lot, 1, doc}] += giv - kre;
            if (const double cab = q.Fields(5).AsFloat(); cab != 0)
                takes[{lot, 2, cab}] += giv - kre;
        }
        q.Close();
    }
    QList<double> lots;
    for (const auto& [side, quantity] : takes)
        if (quantity > QuantityTolerance && !lots.contains(side.ParNo))
            lots << side.ParNo;
    // Locking in ascending order keeps two workstations that need the same lots from each holding
    // one and waiting for the other.
    std::sort(lots.begin(), lots.end());
    for (double lot : std::as_const(lots))
        LockLotStock(db, lot);
    for (const auto& [side, quantity] : takes) {
        if (quantity <= QuantityTolerance)
            continue;
        const TLotTake take{side.ParNo, quantity, side.Kind != 0, side.Kind == 2, side.Holder};
        // The balance is read only after all the locks are taken and still includes the lines to
        // be removed. With 10 received here and 3 given out elsewhere, 7 are left, so taking away
        // the 10 is refused.
        const double left = LotAvailable(db, take);
        if (quantity <= left + QuantityTolerance)
            continue;
        const QString where = side.Kind == 0   ? QStringLiteral("на складе")
                              : side.Kind == 1 ? QStringLiteral("у специалиста")
                                               : QStringLiteral("в кабинете");
        return QStringLiteral("забрало бы из партии %1 %2 %3, а там осталось %4: остаток ушёл "
                              "бы ниже нуля.")
            .arg(QString::number(qint64(side.ParNo)), where,
                 QString::number(quantity, 'g', 12), QString::number(left, 'g', 12));
    }
    return {};
}

// Returns the message for a take larger than the balance, or an empty text. It does not lock the
// lot itself; the caller has to hold LockLotStock for the answer to stay true until the line is
// stored.
QString LotTakeRefusal(TDatabase* db, const TLotTake& take, double exceptOsfNo)
{
    if (take.ParNo == 0 || take.Quantity <= 0)
        return {};
    const double left = LotAvailable(db, take, exceptOsfNo);
    // The tolerance absorbs rounding below a thousandth: 3 from a balance of 2.9996 passes, while
    // 3.001 from 3 is refused.
    if (take.Quantity <= left + QuantityTolerance)
        return {};
    // Keys are held as doubles; going through qint64 prints 1234567 and not 1.23457e+06. Twelve
    // digits for the quantities below hide binary tails such as 0.30000000000000004.
    const QString number = QString::number(qint64(take.ParNo));
    const QString leftText = QString::number(left, 'g', 12);
    const QString quantity = QString::number(take.Quantity, 'g', 12);
    if (!take.OnHand)
        return QStringLiteral("В партии %1 на складе осталось %2, выдать %3 нельзя (\"Контроль "
                              "остатков\").")
            .arg(number, leftText, quantity);
    return QStringLiteral("Из партии %1 %2 осталось %3, списать %4 нельзя (\"Контроль "
                          "остатков\").")
        .arg(number, take.AtRoom ? QStringLiteral("в кабинете") : QStringLiteral("у специалиста"),
             leftText, quantity);
}
