#pragma once

// The print of the consumption act ("АКТ РАСХОДА") and of the write-off act ("АКТ СПИСАНИЯ"), A4
// landscape: one row per line in the header window's order, where each line went, the amount of
// price x quantity, the total and the signature of the one who issued.

#include "core/report/Report.h"

#include <QDate>
#include <QList>
#include <QString>

class TDatabase;

struct TActPrintHeader
{
    bool WriteOff = false; // the write-off act: issued and written off; else packing and consumed
    double OsbNo = 0;
    QString Number;
    QDate Date;
    QString OrgName;
    QString ToPerName;
    QString RoomName;
    QString StoreName;
    QString SubAcc;
    QString FrPerName;
    double Sum = 0;
    QList<double> GridKeys; // the window's line keys in its grid's order
};

TReportDocument BuildActPrint(TDatabase* db, const TActPrintHeader& header);
