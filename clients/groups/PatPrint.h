#pragma once

// The clients list print: the list as filtered, under a head that names our organisation, the
// window's caption and row count, the search and every filter of the panel ("-" for those not
// ticked). Built from plain values so that it can be laid out without the window.

#include "core/report/Report.h"

#include <QList>
#include <QPair>
#include <QString>

#include <memory>

class QTextDocument;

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

// The contract print: the header template, the services of the course (object, service code and
// name, quantity, unit price, total and currency), then the footer template. The templates are
// files of the templates folder, filled for the template context by the library module; a name
// that leads outside the folder or a file that is not RTF is left out.
TReportDocument BuildContractReport(double ordNo, std::shared_ptr<QTextDocument> header,
                                    std::shared_ptr<QTextDocument> footer);
// Loads, fills and shows the contract of the template context's course.
void PrintContract(const QString& templatesDir, const QString& headerName,
                   const QString& footerName);

// "ЗАПИСИ В КАРТЕ": the client's notes by date under our organisation's name and the client's.
TReportDocument BuildNotesReport(double perNo);
void PrintClientNotes(double perNo);
// One complex examination with its parameter values; titled by its name, or "ОБСЛЕДОВАНИЕ № N".
TReportDocument BuildLabReport(double labNo);
void PrintExamination(double labNo);
// The printed value of a parameter by its type: 1 text, 2 long text, 3 "OD / OS", 4 date.
QString ExaminationValueText(int type, const QVariant& text, const QVariant& longText,
                             const QVariant& od, const QVariant& os, const QVariant& date);
// The value row the examination prints share (this one and the examination list's): the code,
// parameter and value columns of the band's model, framed, the texts stretching the row.
void ExaminationValueRow(TReportBand& line, double width, int code, int name, int value);
