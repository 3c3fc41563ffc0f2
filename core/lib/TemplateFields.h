#pragma once

// Field sets of medical records from parameter templates, parameter values picked from their
// stored values or from a template of texts, reference tokens selected in a rich edit ("PAS123"),
// and template placeholders inserted into rich documents. Pickers open through LibPickers.h.

#include <QDate>
#include <QString>

class QTextEdit;
class QWidget;

// Replaces the record's field rows (ORDPAS) by one row per line of the template (PARLIS), with
// the client, specialist and date given and OPA_CODE taking the line's PIL_ROW; with the flag
// the record remembers the template (NOTES.NOTE_PLI_NO). All of it or nothing: on any failure
// "Ошибка при попытке добавления полей по образцу." is shown, the record keeps the rows it had,
// and the result is false.
bool FillOrdPasFromTemplate(bool setNoteTemplate, double pliNo, double noteNo, double patNo,
                            double docNo, const QDate& date);

// Lets the user pick a value for a parameter: from the template of texts the parameter names
// (PAS_PLI_NO), else from its stored values. True on OK; on Cancel (and for parameter 0) the text
// stays as it was.
bool PickParamValue(QString& value, double pasNo);
// The same, writing the short value into `valueControl` and the long text (PRV_VALLONG) into
// `longControl`. From a template of texts only a long-text parameter (type 2) is taken, and only
// after the user confirms that the record's content is replaced. Always returns true.
bool FillParamValue(QWidget* valueControl, QTextEdit* longControl, double pasNo);

// Reference tokens: a kind of three letters (PLI, PAS, DLI, DIA, JLI, JOB, SLI, STF) followed by
// a number. The kind is empty and the number 0 when the text starts with no kind; a number that is
// missing or unreadable is 0.
double ParseTemplateRefText(const QString& text, QString& kind);
// The token selected in the edit (nothing selected: empty kind and 0).
double ParseTemplateRef(const QTextEdit* edit, QString& kind);
// Acts on the selected token: a parameter (PAS) opens its value picker and the chosen value
// replaces the selection. The other kinds, and a number of 0, do nothing.
void EditTemplateRef(QTextEdit* edit);

// The template field picker ("Шаблонные поля документа"); OK inserts the chosen placeholder at
// the caret. True when one was inserted.
bool InsertTemplateField(QTextEdit* edit);
