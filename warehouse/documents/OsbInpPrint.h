#pragma once

// The print of a receipt order, the standard form M-4 ("ПРИХОДНЫЙ ОРДЕР"), A4 landscape: one row
// per line in the header window's order, totals and the two signatures.

#include "core/report/Report.h"

#include <QDate>
#include <QList>
#include <QString>

class TDatabase;

// What the header gives the print (the names as the window shows them; the header may not be
// stored yet).
struct TReceiptPrintHeader
{
    double OsbNo = 0;
    QString Number;
    QDate Date;
    QString OrgName;
    QString PodName;
    QString StoreName;
    QString SupplierName;
    QString SubAcc;
    QString DocSopro;
    QString DocPlate;
    QString ToPerName;
    QString FrPerName;
    QString Okpo;
    double Sum = 0;
    double SumNds = 0;
    double SumTot = 0;
    QList<double> GridKeys; // the window's line keys in its grid's order
};

TReportDocument BuildReceiptPrint(TDatabase* db, const TReceiptPrintHeader& header);
