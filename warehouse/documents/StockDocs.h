#pragma once

// Stock documents: a header (OSFSBILLS) and the stock lines that carry its key. The header windows
// of the six types are registered here by OSB_TYPE and opened through the edit protocol on the
// stock module's header row. A change of the lines is stored at once, whatever the header does
// next: the header's OK stores its own fields, its Cancel discards them and, for a new document,
// removes the lines it wrote (RemoveCancelledDocument).

#include "core/lib/BaseLibEdit.h"

#include <QDate>
#include <QVariant>
#include <QList>
#include <QPair>
#include <QString>

class TDatabase;
class TQuery;

struct TStockDocKind
{
    QString Type;    // "INP", "GIV", "OUT", "GIO", "MOV", "MOC"
    QString Caption; // the header window's caption
    TEditorFactory Header;
};

// Registers the header window of a type (a later registration of the type replaces it).
void RegisterStockDocEditor(const QString& type, const QString& caption, TEditorFactory header);
// Forgets the window of a type.
void UnregisterStockDocEditor(const QString& type);
// Null when the type has no window yet.
const TStockDocKind* StockDocEditor(const QString& type);

// A new document of the type through its header window; `list` is the documents list to reopen
// (may be null). A type without a window says that it is not available yet.
bool NewStockDocument(const QString& type, TQuery* list);
// The document in its header window (a move opens in the receipt header in move mode).
bool OpenStockDocument(double osbNo, TQuery* list);

// The totals of a document's lines for its quantity column.
struct TStockDocTotals
{
    int Count = 0;
    double Quantity = 0;
    double Sum = 0;
    double SumNds = 0;
    double Total = 0;
};
// The sums are stored to the cent: the lines' sums are cents each, and the engine's sum of them
// can carry binary noise (SQLite: 719.999999999996 for 720).
TStockDocTotals DocumentTotals(TDatabase* db, double osbNo, const QString& quantityColumn);
// A total of price x quantity (the acts, the moves) as stored: what the prices carry beyond the
// cent is kept (0.125 x 3 is 0.375), the engine's binary noise is dropped.
double PriceTotal(double sum);

// What a document's header keeps beside its lines, as its stored lines give it now: the lines'
// sums (receipt, requisition-invoice) or price x quantity (the acts, the moves), by the stored
// type of the document.
QList<QPair<QString, double>> StoredHeaderTotals(TDatabase* db, double osbNo, const QString& type);

// What a document's windows wrote outside its own rows while it was open: the lots made for its
// lines and the dates of last receipt its lines wrote into lots (the date before the first write
// and the one written last). A new document's Cancel removes and puts them back.
struct TDocumentWrites
{
    struct TLotDate
    {
        QVariant Before;
        QVariant Written;
    };
    QList<double> LotsMade;
    QList<QPair<double, TLotDate>> LotDates;
};
void NoteLotMade(double osbNo, double parNo);
// Before a line of the document writes `written` as the lot's date of last receipt.
void NoteLotDate(TDatabase* db, double osbNo, double parNo, const QDate& written);
TDocumentWrites TakeDocumentWrites(double osbNo);
// Gives back what TakeDocumentWrites took (a window shown again after a refused OK goes on with
// what the first showing noted).
void KeepDocumentWrites(double osbNo, const TDocumentWrites& writes);
// A new document cancelled after a child's commit stored part of it: a removal of committed rows
// that other workstations may already see, not a rollback. It removes, by their own keys, the
// header and the lines the window wrote (`written`, as the edit protocol noted them), counting
// what the removal takes from their lots under the lots' locks, as every take is counted; then
// the lots made for them that no other line took since, and puts back each lot's date of last
// receipt as the lot's last stored receipt line gives it (the date before the document only when
// no such line is left). Where another user added or changed a row of the document, or the
// removal would take a lot or a holder below zero, nothing is removed: the document stays whole
// and stored and the user is told once. Runs in the caller's transaction; true when removed.
bool RemoveCancelledDocument(TDatabase* db, double osbNo, const TDocumentWrites& writes,
                             const TWrittenRows& written);

// What removing the stock lines takes from their lots: the store's stock of a lot falls by what
// the lines received less what they issued, what a specialist or a room has on hand of it by what
// the lines issued to them less what they consumed. Every lot and holder whose balance the
// removal lowers is counted under the lot's lock (LockLotStock, in key order; held to the end of
// the transaction). Empty when none would go below zero; else the reason, told as a sentence
// that follows "удаление строк".
QString LinesRemovalRefusal(TDatabase* db, const QList<double>& osfNos);

// Whether a line may be written: its stored date (invalid for a new line) and its new date are
// both checked against the back-dating right of lines.
bool LineDatesWritable(const QDate& storedDate, const QDate& newDate);

// The stock of lots under "Контроль остатков". No lot is held while a document waits for its
// user: a line that takes from a lot with the box ticked is counted under a short lock of the lot
// (an engine lock on the server, the file's write lock on an embedded file), taken when the line
// is stored and held to that store's commit. Every change of a document's lines is stored at once
// (TOsbBaseForm::StoreLineChange), so whichever workstation stores second counts what the first
// stored and is told; the document's own issues made with the box unticked are stored as they
// are and never refuse anything later.
//
// What a line takes from a lot: the store's stock (an issue, a write-off: received less issued
// over all the lot's lines), or what a holder has on hand of it (a consumption: issued less
// consumed, by the specialist or in the room).
struct TLotTake
{
    double ParNo = 0;
    double Quantity = 0;
    bool OnHand = false;
    bool AtRoom = false; // on hand in the room, else with the specialist
    double HolderNo = 0; // the specialist or the room
};
// What the lot still holds for such a take, over all its lines but the line `exceptOsfNo` (the
// line being changed), as this connection sees it.
double LotAvailable(TDatabase* db, const TLotTake& take, double exceptOsfNo = 0);
// Empty when the take fits, else the refusal to show. No lot or no quantity: empty.
QString LotTakeRefusal(TDatabase* db, const TLotTake& take, double exceptOsfNo = 0);
// An issue of `quantity` from the lot's store stock.
inline QString LotIssueRefusal(TDatabase* db, double parNo, double quantity, double exceptOsfNo = 0)
{
    return LotTakeRefusal(db, TLotTake{parNo, quantity}, exceptOsfNo);
}
// The lot's lock, until the open transaction ends (its commit or rollback) or ReleaseHeldLots;
// a wait past the lock timeout gives up with ELockBusy saying that the lot's stock is being
// stored elsewhere. No lot: no lock.
void LockLotStock(TDatabase* db, double parNo);
// Gives back every lot lock this connection took and still holds (a take refused, a line window
// that stayed open or a store that did not go through): nothing is held while a window waits.
void ReleaseHeldLots(TDatabase* db);
// The lots whose locks this connection holds now, in the order taken.
QList<double> HeldLots(TDatabase* db);
