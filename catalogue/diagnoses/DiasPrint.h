#pragma once

// "Печать справочника диагнозов": the diagnoses as the window lists them, optionally each with its
// treatment standard.

#include "catalogue/diagnoses/DiasData.h"
#include "catalogue/pricelist/JobsPrint.h"

struct TDiasPrintOptions
{
    QString OrgName;
    QString SearchModeText; // shown only with a search text
    QString SearchText;
    bool WithStandard = false; // "Печатать со стандартом"
    bool SmallFont = true;     // "Мелким шрифтом"
};

TReportDocument BuildDiasReport(TDatabase& db, const TDiaFilter& filter,
                                const TDiasPrintOptions& options);
