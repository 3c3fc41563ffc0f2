#pragma once

// The two prints of the price list: prices in their own currencies, or converted into the chosen
// currency (whose denotation heads the price column, not a fixed "руб."). Both print the item
// list as the window shows it, optionally with the norms of each item.

#include "core/report/Report.h"

#include <QString>

class TDatabase;
class TQuery;

struct TJobsPrintOptions
{
    bool Converted = false;  // "Печать в приведенной валюте"
    QString CurrencyDenote;  // the chosen currency of the converted print
    bool WithNorms = false;  // "Печатать с нормами расхода"
    bool SmallFont = true;   // "Мелким шрифтом"
    bool MatsColumn = true;  // "M+"
    bool TotalColumn = true; // "СБ"
    bool UetColumn = true;   // "УЕТ"
    QString OrgName;
    QString SearchModeText; // shown only with a search text
    QString SearchText;
    QString TariffText = QStringLiteral("-");
    QString DivisionText = QStringLiteral("-");
    QString RoomText = QStringLiteral("-");
};

// The name of the user's own organisation, for the title.
QString OurOrganisationName(TDatabase& db);

// Builds the report over the rows of the window's item list (read as they stand).
TReportDocument BuildJobsReport(TDatabase& db, TQuery& list, const TJobsPrintOptions& options);
