#pragma once

// The print of a requisition-invoice, the standard form M-11 ("ТРЕБОВАНИЕ-НАКЛАДНАЯ"), A4
// landscape: one row per line in the header window's order, the total and the two signatures.

#include "core/report/Report.h"

#include <QDate>
#include <QList>
#include <QString>

class TDatabase;

// What the header gives the print (the names as the window shows them).
struct TIssuePrintHeader
{
    double OsbNo = 0;
    QString Number;
    QDate Date;
    QString OrgName;
    QString StoreName;
    QString RoomName;
    QString SubAcc;
    QString Per1Name; // "Через кого:"
    QString Per2Name; // "Затребовал:"
    QString Per3Name; // "Разрешил:"
    QString FrPerName;
    QString ToPerName;
    QString Okpo;
    double SumTot = 0;
    QList<double> GridKeys; // the window's line keys in its grid's order
};

TReportDocument BuildIssuePrint(TDatabase* db, const TIssuePrintHeader& header);
