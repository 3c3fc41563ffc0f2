#pragma once

// "Книга учета доходов и расходов" of a book of operations: section I over each of its child
// books, the operations numbered across the whole print, each book's total paid in the base
// currency and the running total of these totals, and the 010-041 block under it.

#include <QDateTime>
#include <QList>
#include <QString>

class TReport;
class QStandardItemModel;

struct TBookPrintLine
{
    int No = 0;
    QDateTime Date;
    QString Document, Name;
    double Deb = 0; // PSA_SUM_DEB as stored
};
struct TBookPrintSection
{
    double PalNo = 0;
    QString Name, TotStr1, TotStr2;
    QList<TBookPrintLine> Lines;
    double Total = 0;   // SUM(PSA_SUM_DEB * PSA_CUR_RATE_DEB)
    double Running = 0; // the totals of this book and the ones before it
};
struct TBookPrint
{
    QList<TBookPrintSection> Sections;
    double Total = 0; // line 010
};

// The child books of `palNo` by PAL_CODE and their operations by date; method 121 only with
// `withHidden`.
TBookPrint ReadBookPrint(double palNo, bool withHidden);
// The report over the data (the model holds one row per line, one empty row per book without
// lines, and must outlive the report).
TReport BookPrintReport(const TBookPrint& data, QStandardItemModel& model);
