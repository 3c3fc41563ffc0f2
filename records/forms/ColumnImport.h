#pragma once

// The import of parameters from pasted columns: each line number across the columns is one
// parameter. Every line is read and checked first, the questions about existing parameters are
// asked, and only then everything is written in one transaction.

#include <QString>
#include <QStringList>

struct TParColumns
{
    QStringList Forms;   // "Форма" (PIL_PLI_NO), used when no form is given
    QStringList Codes;   // "Код"
    QStringList Names;   // "Наименование": the leading column
    QStringList Keys;    // "PAS_NO"
    QStringList Parents; // "Родитель"
    QStringList Ranges;  // "Min - Max"
    QStringList Units;   // "Ед." (denotations)
};

struct TParImportOptions
{
    QString FormOffset = QStringLiteral("0");
    QString ParOffset = QStringLiteral("0");
    bool AttachToForm = true; // every parameter to FormNo
    double FormNo = 0;
    bool ByName = true; // existence by name, else by code
    int Type = 3;       // 1, 2 or 3
};

struct TColumnImportReport
{
    int Lines = 0;
    int Written = 0;
    QStringList Skipped; // why lines were left out
};

// False with the reason (a key, offset or form that is no integer, named) before anything is
// written.
bool ImportParameterColumns(const TParColumns& columns, const TParImportOptions& options,
                            TColumnImportReport& report, QString* error);

// "Проставить код от:": the form's code + "-" + (start + n) for every name line, appended.
QStringList NumberedCodes(const QString& formCode, int start, int count);
