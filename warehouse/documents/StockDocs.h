#pragma once

// Stock documents: a header (OSFSBILLS) and the stock lines that carry its key. The header windows
// of the six types are registered here by OSB_TYPE and opened through the edit protocol on the
// stock module's header row. The header and everything its window writes (lines, lots made for
// them, totals) share one transaction: OK stores them together, Cancel undoes them all.

#include "core/lib/BaseLibEdit.h"

#include <QDate>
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

// Whether a line may be written: its stored date (invalid for a new line) and its new date are
// both checked against the back-dating right of lines.
bool LineDatesWritable(const QDate& storedDate, const QDate& newDate);

// The stock of lots under "Контроль остатков". No lot is held while a document waits for its
// user: the stock is counted under a short lock of the lot (an engine lock on the server, the
// file's write lock on an embedded file), taken when a line is stored and given back at once, and
// taken again when the document is stored, from the count to the commit. Another workstation
// issues from the lot meanwhile; whichever stores second counts what the first stored and is told.
//
// An issue of `quantity` from a lot: its store stock, received less issued over all its lines but
// the line `exceptOsfNo` (the line being changed), as this connection sees it. Empty when the
// issue fits, else the refusal to show.
QString LotIssueRefusal(TDatabase* db, double parNo, double quantity, double exceptOsfNo = 0);
// The lot's lock, until ReleaseLotStock or the end of the open transaction (a wait past the lock
// timeout gives up with ELockBusy saying that the lot's stock is being stored elsewhere).
void LockLotStock(TDatabase* db, double parNo);
void ReleaseLotStock(TDatabase* db, double parNo);
// The lot's lock for one count and one write: given back at the end of the scope (a write that
// began and committed its own transaction has given it back already). No lot: no lock.
class TLotStockHold
{
public:
    TLotStockHold(TDatabase* db, double parNo);
    ~TLotStockHold();
    TLotStockHold(const TLotStockHold&) = delete;
    TLotStockHold& operator=(const TLotStockHold&) = delete;

private:
    TDatabase* FDb;
    double FParNo;
};

// What a document's window noted for its store in the open transaction: the lots it issued from
// under "Контроль остатков" (counted again when the document is stored) and the lots received
// with each line's date (their dates of last receipt, written with the document). Kept by
// connection, document and transaction, so that the window shown again over the same transaction
// after a store that did not go through finds them; a new transaction starts them empty.
struct TDocumentNotes
{
    QList<double> CountedLots;
    QList<QPair<double, QDate>> LotDates;
};
TDocumentNotes& DocumentNotes(TDatabase* db, double osbNo);
// The locks of the noted lots given back (a window shown again waits for its user).
void ReleaseDocumentLots(TDatabase* db, double osbNo);
// The store of document `osbNo`: every noted lot locked (in key order) and its stock counted with
// the document's lines. A lot the document issues from left below zero gives the refusal naming it
// and every lock is given back; else the locks stay to the commit. `refusedLot` receives the lot
// refused.
QString DocumentLotsRefusal(TDatabase* db, double osbNo, double* refusedLot = nullptr);
