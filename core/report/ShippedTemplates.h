#pragma once

#include <QString>
#include <QStringList>

// The RTF templates that ship with the program: the client card ("Карта клиента.rtf"), the header
// printed above a template ("Заголовок QRT.rtf"), the headers and footers of the three contract
// variants and of the invoice ("Счет шапка.rtf", "Счет подвал.rtf"), the patient's and the stay's
// slips ("Талон пациента.rtf", "Талон поселения.rtf") and the medical card's title and inlay
// sheets. A new database lists them in its template catalogue (DOCTEMPLETS). Beside them ship the
// workbooks the exports fill: the invoice's ("Счет Excel.xls"), the general report's ("Отчет
// Excel.xls", "Отчет Excel 1.xls"), the timesheet ("Табель.xls"), the contacts ("Контакты и
// события.xls") and the services, payment and payroll statistics ("Статистика по ... .xls"), each
// a sheet "Sheet1" titled in its first row.

// Their file names, as they lie in the templates folder.
QStringList ShippedTemplateFiles();

// Makes the templates folder with the shipped templates in it when the folder does not exist yet
// and lies in the user's data folder (the default folder, or a relative one of the settings). An
// existing folder, or one elsewhere (a clinic's shared folder), is left as it is. False when the
// folder had to be made and could not be.
bool PrepareTemplatesFolder(const QString& folder);
