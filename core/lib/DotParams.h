#pragma once

#include <QString>

#include <functional>

// A document template (DOCTEMPLETS row) as the print buttons and pickers use it.
struct TDotParams
{
    double Key = 0;
    QString Path;        // templates folder + DOT_FILENAME
    QString Name;        // DOT_NAME
    int PaperCode = 9;   // 8 A3, 9 A4, 11 A5
    int Orientation = 0; // 0 portrait, 1 landscape
};

// Reads a template's parameters; false (and `params` unchanged but for the key) when the template
// has no file. Paper and orientation stay as they were when the row holds other words.
bool GetDotParams(TDotParams& params, double key, const QString& templatesDir);

// Printing an RTF template file through the report layer, and the template picker, are reached
// through these hooks, which the documents subsystem installs. Without them, printing records what
// would be printed (LastRtfPrints) and the picker is a plain list of DOCTEMPLETS.
struct TRtfPrintRequest
{
    QString FileName;
    int PaperCode;
    int Copies;
    int Orientation;
};
using TRtfFilePrinter = std::function<void(const TRtfPrintRequest& request)>;
TRtfFilePrinter SetRtfFilePrinter(TRtfFilePrinter printer);
// Prints a template file; an empty name shows message 742 and prints nothing.
void PrintRtfFile(const QString& fileName, int paperCode, int copies, int orientation);
const QList<TRtfPrintRequest>& LastRtfPrints();
void ClearLastRtfPrints();

// Shows the template picker; returns the chosen template's key (0: nothing chosen, or a template
// without a file) and fills `params` from it.
using TDotPicker = std::function<double(TDotParams& params)>;
TDotPicker SetDotPicker(TDotPicker picker);
double SelectDot(TDotParams& params, const QString& templatesDir);
// A picker's chosen DOCTEMPLETS row as the parameters (orientation words of messages 740 and 741);
// false for a row without a file or with a name leading out of the templates folder.
class TQuery;
bool DotPickerParams(TQuery& row, TDotParams& params, const QString& templatesDir);
