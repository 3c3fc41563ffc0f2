#pragma once

// "СПРАВОЧНИК МАТЕРИАЛОВ": the print of the materials list as the window shows it.

#include "catalogue/materials/StuffData.h"
#include "core/report/Report.h"

#include <QString>

class TDatabase;

struct TStuffPrintOptions
{
    QString OrgName;
    QString SearchModeText; // printed only together with a search text
    QString SearchText;
};

// Builds the print over the materials of the filter (the window's list statement), A4 portrait:
// code, name, price with VAT, currency and unit of each material, and their number at the end.
TReportDocument BuildStuffsReport(TDatabase& db, const TStuffsFilter& filter,
                                  const TStuffPrintOptions& options);
