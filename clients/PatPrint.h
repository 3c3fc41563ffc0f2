#pragma once

// The clients list print: the list as filtered, under a head that names our organisation, the
// window's caption and row count, the search and every filter of the panel ("-" for those not
// ticked). Built from plain values so that it can be laid out without the window.

#include "core/report/Report.h"

#include <QList>
#include <QPair>
#include <QString>

class TPatientsForm;
class TQuery;

struct TPatsPrintHead
{
    QString Title = QStringLiteral("СПИСОК ПАЦИЕНТОВ");
    QString OrgName;
    QString Summary = QStringLiteral("Всего в списке:");
    QString SearchModeText; // printed only with a search text
    QString SearchText;
    // The fixed filter labels in print order, each with its value ("-" when the filter is off).
    QList<QPair<QString, QString>> Filters;
};

// The labels of the filters, in print order.
const QStringList& PatsPrintFilterLabels();
// Our organisation's name (PREFERENCES.PRE_OUR_ORG_NO).
QString OurOrgName();
// The denotation of the base currency of the settings; "руб." when none is set.
QString BaseCurrencyDenote();
// The head as the window shows it now.
TPatsPrintHead PatsPrintHead(TPatientsForm& form);
// The list's rows as they stand (all of them are read; the current row does not move).
TReportDocument BuildPatsReport(TQuery& list, const TPatsPrintHead& head);
