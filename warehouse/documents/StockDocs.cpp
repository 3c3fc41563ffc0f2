#include "warehouse/documents/StockDocs.h"

#include "core/db/Database.h"
#include "core/db/DbLocks.h"
#include "core/db/Query.h"
#include "core/ui/Dialogs.h"
#include "warehouse/ledger/OsfsData.h"
#include "warehouse/ledger/StockLine.h"
#include "warehouse/ledger/StockState.h"

#include <QHash>

#include <algorithm>
#include <cmath>
#include <map>

namespace {

QHash<QString, TStockDocKind>& Registry()
{
    static QHash<QString, TStockDocKind> kinds;
    return kinds;
}

} // namespace

void RegisterStockDocEditor(const QString& type, const QString& caption, TEditorFactory header)
{
    Registry().insert(type, TStockDocKind{type, caption, std::move(header)});
}

void UnregisterStockDocEditor(const QString& type)
{
    Registry().remove(type);
}

const TStockDocKind* StockDocEditor(const QString& type)
{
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
    if (q.Eof())
        return false;
    QString type = q.Fields(0).AsString();
    q.Close();
    StockState().StockDocMode.clear();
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

bool LineDatesWritable(const QDate& storedDate, const QDate& newDate)
{
    return StockDateWritable(StockRights::NoBackdatedLines, storedDate) &&
           StockDateWritable(StockRights::NoBackdatedLines, newDate);
}

namespace {

constexpr int LotStockSpace = 0x4B560010;

// Quantities are kept to thousandths.
constexpr double QuantityTolerance = 0.0005;

QString IssueRefusalText(double parNo, double left, double quantity)
{
    return QStringLiteral("В партии %1 на складе осталось %2, выдать %3 нельзя (\"Контроль "
                          "остатков\").")
        .arg(qint64(parNo))
        .arg(QString::number(left, 'g', 12), QString::number(quantity, 'g', 12));
}

} // namespace

void LockLotStock(TDatabase* db, double parNo)
{
    LockInTransactionReleasable(
        *db, LotStockSpace, qint64(parNo),
        QStringLiteral("остаток партии %1 сейчас записывают на другом рабочем месте")
            .arg(qint64(parNo)));
}

void ReleaseLotStock(TDatabase* db, double parNo)
{
    if (db->InTransaction())
        ReleaseTransactionLock(*db, LotStockSpace, qint64(parNo));
}

TLotStockHold::TLotStockHold(TDatabase* db, double parNo) : FDb(db), FParNo(parNo)
{
    if (FParNo != 0)
        LockLotStock(FDb, FParNo);
}

TLotStockHold::~TLotStockHold()
{
    if (FParNo == 0)
        return;
    try {
        ReleaseLotStock(FDb, FParNo);
    } catch (const EDatabaseError&) {
        // The session is failing: its locks end with it.
    }
}

namespace {

struct TNotesEntry
{
    quint64 Transaction = 0;
    double OsbNo = 0;
    TDocumentNotes Notes;
};

// By connection: one document window at a time waits for its user on a connection.
std::map<QString, TNotesEntry>& NotesByConnection()
{
    static std::map<QString, TNotesEntry> notes;
    return notes;
}

} // namespace

TDocumentNotes& DocumentNotes(TDatabase* db, double osbNo)
{
    TNotesEntry& e = NotesByConnection()[db->ConnectionName()];
    const quint64 tx = db->InTransaction() ? db->TransactionSerial() : 0;
    if (e.Transaction != tx || e.OsbNo != osbNo)
        e = {tx, osbNo, {}};
    return e.Notes;
}

void ReleaseDocumentLots(TDatabase* db, double osbNo)
{
    for (double lot : DocumentNotes(db, osbNo).CountedLots)
        ReleaseLotStock(db, lot);
}

QString LotIssueRefusal(TDatabase* db, double parNo, double quantity, double exceptOsfNo)
{
    if (parNo == 0 || quantity <= 0)
        return {};
    TQuery q(db);
    q.SetSql(QStringLiteral("select %1 STOCK from ORDSTF where (OSF_PAR_NO = :Par) and "
                            "(OSF_NO <> :Except)")
                 .arg(StockBalance::Store()));
    q.SetParam(QStringLiteral("Par"), parNo);
    q.SetParam(QStringLiteral("Except"), exceptOsfNo);
    q.Open();
    const double stock = q.Eof() ? 0 : q.FieldByName(QStringLiteral("STOCK")).AsFloat();
    q.Close();
    if (quantity <= stock + QuantityTolerance)
        return {};
    return IssueRefusalText(parNo, stock, quantity);
}

QString DocumentLotsRefusal(TDatabase* db, double osbNo, double* refusedLot)
{
    QList<double> sorted;
    for (double lot : DocumentNotes(db, osbNo).CountedLots)
        if (lot != 0 && !sorted.contains(lot))
            sorted << lot;
    std::sort(sorted.begin(), sorted.end());
    QList<double> locked;
    auto giveBack = [&] {
        for (double lot : locked)
            ReleaseLotStock(db, lot);
    };
    try {
        for (double lot : sorted) {
            LockLotStock(db, lot);
            locked << lot;
            TQuery q(db);
            q.SetSql(QStringLiteral("select %1 STOCK, SUM(case when OSF_OSB_NO = :Osb then "
                                    "COALESCE(OSF_STF_GIV, 0) else 0 end) DOC_GIV from ORDSTF "
                                    "where (OSF_PAR_NO = :Par)")
                         .arg(StockBalance::Store()));
            q.SetParam(QStringLiteral("Osb"), osbNo);
            q.SetParam(QStringLiteral("Par"), lot);
            q.Open();
            const double stock = q.Eof() ? 0 : q.FieldByName(QStringLiteral("STOCK")).AsFloat();
            const double issued = q.Eof() ? 0 : q.FieldByName(QStringLiteral("DOC_GIV")).AsFloat();
            q.Close();
            // A lot the document no longer issues from (its line deleted) is left as it is.
            if (stock >= -QuantityTolerance || issued <= QuantityTolerance)
                continue;
            giveBack();
            if (refusedLot)
                *refusedLot = lot;
            return IssueRefusalText(lot, stock + issued, issued) +
                   QStringLiteral(" Исправьте выдачу из этой партии и сохраните документ снова.");
        }
    } catch (...) {
        giveBack();
        throw;
    }
    return {};
}
