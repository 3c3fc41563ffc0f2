#pragma once

// "КАРТА ВЫЗОВА СКОРОЙ ПОМОЩИ": the paper card of one emergency call (its visit row, patient and
// crew), optionally with the care given (the diagnosis and service lines of the call's course and
// its totals). Without the care part the card keeps to its first block, with a larger notes frame.

#include "core/report/Report.h"

class TDatabase;

class TKVOrder1Form
{
public:
    explicit TKVOrder1Form(TDatabase* db = nullptr);

    // Set by the caller before PrepareReport.
    double PatNo = 0;
    double VisNo = 0;
    double OrdNo = 0;
    bool WithServices = true; // "Печатать карту с услугами"

    TReportDocument PrepareReport();

private:
    TDatabase* FDb;
};

// Prepares the card for a call and shows it in the preview.
void PrintCallCard(double patNo, double visNo, double ordNo, bool withServices);
