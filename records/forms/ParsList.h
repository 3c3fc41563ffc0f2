#pragma once

// The rules of the template forms window that need no window: the statements of its forms and
// parameters lists, and its changes of forms, form rows, parameters and template values.

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantMap>

struct TParsSql
{
    QString Text;
    QVariantMap Params;
};

// The search kinds of the window's combo, in their order.
QStringList ParsSearchKinds();

struct TPliListState
{
    bool ByKind = false;
    double KindNo = 0;
    bool ValidOnly = true;
    QString SearchKind;
    QString SearchText;
    QString Order = QStringLiteral("PLI_CODE ASC");
};
TParsSql BuildPliListSql(const TPliListState& state);

struct TPasListState
{
    bool ByForm = true;
    double PliNo = 0;
    QString SearchKind;
    QString SearchText;
    QString Order = QStringLiteral("PIL_ROW, PAS_CODE, EPA_ROW");
};
TParsSql BuildPasListSql(const TPasListState& state);

// A whole number typed into the step or start field, or a message naming the field.
bool ParseParsNumber(const QString& text, const QString& field, int& value);

// Why the parameter cannot be deleted, checked in the order form, Excel form, card entry or
// course, card record; empty when nothing refers to it.
QString ParameterDeleteRefusal(double pasNo);
// Deletes the parameter with its form rows and Excel cells in one transaction, its template
// values kept; false (the reason shown) when something refers to it.
bool DeleteParameterRow(double pasNo);
// The administrator's deletion without the guard: the parameter's form rows, Excel cells, card
// values, card entries (with their values and file links) and the parameter, in one transaction.
// False when the user is not the administrator.
bool DeleteParameterUnguarded(double pasNo);

// Adds the parameters to the form as rows start + step × i (i counting every parameter, also a
// skipped one); a parameter the form holds already is skipped with `warning` (its key and the
// form's name filled in). Returns the warnings shown.
QStringList AddParametersToForm(double pliNo, const QList<double>& pasNos, int start, int step,
                                bool pasteWarning);
// Renumbers the form rows in the order given: start + k × step as three-digit codes.
void AutoCodeFormRows(const QList<double>& pilNos, int start, int step);
// Each parameter takes its form row's code (three digits) as its own.
void RecodeParameterCodes(const QList<double>& pilNos);
// The template value goes over to another parameter.
void MoveTemplateValue(double prvNo, double pasNo);

// Three-digit code of a number ("5" -> "005").
QString ParsCode(qint64 value);

// The numbered messages of the window.
void AddParsListMessages();
