#pragma once

// The document operations of the stock overview without a window: which copy a document offers,
// the deletion of documents with their lines, the administrator's repairs of stock lines, and the
// header lines of the overview's prints.

#include "warehouse/ledger/OsfsData.h"

#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

class TDatabase;

// The copy is offered only for its source type: a receipt to an issue ("INP"), a move's arriving
// lines to an issue ("MOV"), an issue to a consumption act ("GIV").
bool CopyOfferedFor(TStockCopy kind, const QString& sourceType);

struct TDocToDelete
{
    double OsbNo = 0;
    QDate Date;
};
// Deletes the documents with their lines in one transaction. Refused as a whole (said so, nothing
// deleted) when one of them is back-dated for a holder of right 100083, as its editor refuses it,
// or when removing their lines would take a lot or a holder below zero (counted under the lots'
// locks, LinesRemovalRefusal).
// A failure rolls everything back and is shown. True when deleted.
bool DeleteStockDocuments(TDatabase* db, const QList<TDocToDelete>& docs);

// Binds each line without a lot to the lot of its document's store (receipts: the receiving
// store; issues and write-offs: the sending store), found by material and price or made. Lines
// bound already, consumption lines and lines without a store are skipped. One transaction; the
// number of lines bound.
int BindLinesToLots(TDatabase* db, const QList<double>& osfNos);
// Detaches the lines from their lots, in one transaction.
void UnbindLinesFromLots(TDatabase* db, const QList<double>& osfNos);

// What the overview's print header names, one line per active filter.
struct TOsfsCaptionState
{
    bool ByDate = false;
    QString DateSText, DateFText;
    bool ByDiv = false;
    QString DivName;
    bool ByGroup = false;
    QString GroupName;
    bool BySubGroup = false;
    QString SubGroupName;
    bool ByStf = false;
    QString StfText;
    bool ByDoc = false;
    QString DocText;
    bool ByCab = false;
    QString CabText;
    bool ByPla = false;
    QString PlaText;
    bool ByPat = false;
    QString PatText;
    bool ByPar = false;
    QString ParText;
    bool ByPmt = false;
    QString PmtText;
};
QStringList BuildFilterCaption(const TOsfsCaptionState& s);

// The labelled values of the inventory print's title: "-" where the filter is off.
struct TWsfPrintHeader
{
    QString Div, Pmt, Doc, Cab, Pla, DateS, DateF;
};
TWsfPrintHeader WsfPrintHeaderOf(const TOsfsCaptionState& s);
