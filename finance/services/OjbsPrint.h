#pragma once

// The print forms of the services register: one per page, over the page's own list, with the
// register's filter lines under the title and its status texts as the totals.

#include "core/report/Report.h"
#include "finance/services/OjbsSql.h"

#include <QStringList>

// The texts a print form takes from the register besides the rows.
struct TOjbsPrintText
{
    QString Enterprise;        // the own organisation's name
    QStringList Filters;       // BuildFilterCaption
    QStringList Totals;        // the page's status panels 1..n
    double Sum = 0, SumKo = 0; // the detailed list's converted sums, for the words
    bool ByDiagnoses = false;  // the service summary's breakdown
    bool Stretch = true; // "Печатать содержимое полей полностью ..."
    int Role = 1;        // the specialist summary's role
};

// The form of a page over `model` (the page's list; its columns found by field name through
// `fieldColumn`). The register hands its page's list and texts over (TOjbsForm::PrintReport).
TReport OjbsPrintForm(TOjbPage page, QAbstractItemModel* model,
                      const std::function<int(const QString&)>& fieldColumn,
                      const TOjbsPrintText& text);
// The own organisation's name.
QString OwnOrganisationName();
