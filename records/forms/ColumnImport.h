#pragma once

// The import of parameters from pasted columns: each line number across the columns is one
// parameter. Every line is read and checked first (a line that cannot be written, a bad number or
// a key already taken, is reported in the report's Skipped and the others go on), the questions
// about existing parameters are asked, and only then the lines accepted are written in one
// transaction.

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

// False with the reason only when an offset is no integer, before anything is written.
bool ImportParameterColumns(const TParColumns& columns, const TParImportOptions& options,
                            TColumnImportReport& report, QString* error);

// Forms from pasted columns: the names lead; an empty "ID" draws a key from PLI_NO_SEQ, a given
// one takes the offset. A code some form holds already asks Yes/No/Cancel: only Yes imports the
// line. A key some form holds already is skipped. Kind 0 is stored as none.
struct TFormColumns
{
    QStringList Keys;  // "ID" (PLI_NO)
    QStringList Codes; // "Код"
    QStringList Names; // "Наименование": the leading column
};
bool ImportFormColumns(const TFormColumns& columns, const QString& offset, double kindNo,
                       TColumnImportReport& report, QString* error);

// Template values from pasted columns: the parameters lead; a line without text and number is
// skipped, and so is one whose parameter (key + offset) does not exist.
struct TValueColumns
{
    QStringList Parameters; // "Параметр" (PRV_PAR_NO): the leading column
    QStringList Numbers;    // "Знач. - число"
    QStringList Texts;      // "Знач. - строка"
};
bool ImportValueColumns(const TValueColumns& columns, const QString& parOffset,
                        TColumnImportReport& report, QString* error);

// "Проставить код от:": the form's code + "-" + (start + n) for every name line, appended.
QStringList NumberedCodes(const QString& formCode, int start, int count);
