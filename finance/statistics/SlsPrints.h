#pragma once

// The print forms of the statistics windows' grids: the registrars' summary, a registrar's weeks,
// the specialists' summary with the clinic's totals, and a specialist's weeks. Each prints the
// clinic's name, the period with the mark of the "+" box, the rows and the legend.

#include "finance/statistics/SlsViews.h"

#include <optional>

class TReportDocument;

struct TSlsPrintForm
{
    QString Title;
    bool Landscape = false;
    QList<TSlsColumn> Columns;
};

TSlsPrintForm SlsOpesPrintForm(); // "СВОДКА ПО РЕГИСТРАТОРАМ"
TSlsPrintForm SlsOpeWeeksPrintForm(const QString& name); // a registrar's weeks
TSlsPrintForm SlsDocsPrintForm(const TSlsRow& totals);   // "СВОДКА ПО ВРАЧАМ"
TSlsPrintForm SlsDocWeeksPrintForm(const QString& name); // a specialist's weeks

// What a window prints: the form, its rows and, on the specialists' summary, the clinic's totals
// as the last line ("Всего по клинике:").
struct TSlsPrintJob
{
    TSlsPrintForm Form;
    QList<TSlsRow> Rows;
    std::optional<TSlsRow> Totals;
};

TReportDocument BuildSlsPrint(const TSlsPrintJob& job, const QString& orgName,
                              const TSlsPeriod& period, bool plus);
