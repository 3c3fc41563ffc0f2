#pragma once

// Stock documents: a header (OSFSBILLS) and the stock lines that carry its key. The header windows
// of the six types are registered here by OSB_TYPE and opened through the edit protocol on the
// stock module's header row. The header and everything its window writes (lines, lots made for
// them, totals) share one transaction: OK stores them together, Cancel undoes them all.

#include "core/lib/BaseLibEdit.h"

#include <QDate>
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
TStockDocTotals DocumentTotals(TDatabase* db, double osbNo, const QString& quantityColumn);

// Whether a line may be written: its stored date (invalid for a new line) and its new date are
// both checked against the back-dating right of lines.
bool LineDatesWritable(const QDate& storedDate, const QDate& newDate);

// An issue of `quantity` from a lot's store stock under "Контроль остатков": the lot's row is
// locked to the end of the open transaction (the issue is written under the same lock, so two
// workstations never both take its last units) and its stock is read again: received less issued
// over all its lines but the line `exceptOsfNo` (the line being changed). Empty when the issue
// fits, else the refusal to show.
QString LotIssueRefusal(TDatabase* db, double parNo, double quantity, double exceptOsfNo = 0);
