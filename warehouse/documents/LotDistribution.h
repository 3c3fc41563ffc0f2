#pragma once

// The distribution of stock lines over lots, shared by the requisition-invoice (issue), the
// consumption act and the write-off act. Planning is pure: the lines without lot and the rows of
// the lot list go in, a plan of parts comes out. Applying writes a plan inside one savepoint, so a
// failure leaves no line half split.
//
// One rule for the parts of a split: a part bound to a lot takes the lot's unit price and
// currency, a part left without lot keeps the line's; each part's sums are worked out top-down
// for its own quantity. A lot's availability falls as parts bind within one run, so one run never
// takes the same stock twice.

#include <QList>

class TDatabase;

enum class TDistributionKind {
    Issue,       // OSF_STF_GIV; a part without lot keeps its store
    Consumption, // OSF_STF_KRE; every part takes its lot's store (none without lot)
    WriteOff,    // OSF_STF_GIV = OSF_STF_KRE; a part without lot keeps its store
};

enum class TLotOrder { Fifo, Lifo };

// A line to distribute (its lot is none).
struct TDistLine
{
    double OsfNo = 0;
    double StfNo = 0;
    double Quantity = 0;
    double Prc = 0;
    double CurNo = 0;
};

// A row of the lot list: a lot (ParNo 0: what is held without lot) with its availability.
struct TDistLot
{
    double ParNo = 0;
    double StfNo = 0;
    double Available = 0;
    double Prc = 0;
    double CurNo = 0;
    double DivNo = 0;
};

// One part of a line. The first part of a line rewrites the line itself; the later ones are new
// lines copied from it.
struct TDistPart
{
    double OsfNo = 0; // the line distributed
    bool NewLine = false;
    double ParNo = 0; // 0: none
    double Quantity = 0;
    double Prc = 0;
    double CurNo = 0;
    bool SetStore = false; // the part's store becomes `Store` (0: none)
    double Store = 0;
};

// The plan for `lines` in their order against the lot rows. Within a material the rows are
// walked by lot key, ascending under FIFO and descending under LIFO; the rows held without lot
// come after the lots under FIFO and before them under LIFO. A material without rows is left
// alone (no parts for its lines).
QList<TDistPart> PlanDistribution(const QList<TDistLine>& lines, QList<TDistLot> lots,
                                  TLotOrder order, TDistributionKind kind);

// Writes the plan on `db` in one savepoint (the transaction open, or one of its own): quantities,
// lot, store, price, currency and sums of every part, each new part under a key from the key
// service. Database errors undo the whole plan and pass to the caller.
void ApplyDistribution(TDatabase* db, const QList<TDistPart>& plan, TDistributionKind kind,
                       int roundSetting);
