#pragma once

#include <QString>

#include <functional>

// The width of every text column, as the schema's description gives it. Core knows no schema of
// its own: the schema library installs the source at start-up (InstallColumnWidths). Every text
// field of an editor takes its maximum length from here, a value the program puts into a column
// itself is cut to it (FitColumnText), and a record is never posted with a text longer than its
// column (TQuery::Post refuses it before anything is written), so a store never fails on a length
// on either engine.

// Characters a text column holds; 0 when the column is not text, has no limit (LONG) or is unknown.
using TColumnWidthSource = std::function<int(const QString& table, const QString& column)>;
// Installs the source; returns the previous one.
TColumnWidthSource SetColumnWidthSource(TColumnWidthSource source);
int ColumnTextWidth(const QString& table, const QString& column);

// `text` cut to the column's width (unchanged when it fits or the width is unknown).
QString FitColumnText(const QString& table, const QString& column, const QString& text);

// The message shown when a text does not fit its column.
QString TextTooLongMessage(int width);

// Whether a column holds numbers, as the schema's description gives it: whole numbers (INTEGER,
// NUMBER(p)) or any (NUMBER, NUMBER(p,s)); the same start-up installs the source. A numeric
// column is written only as a number: the binder parses what is typed into a text field bound to
// one, and TQuery::Post a text put into one by the program, both with the one number parser
// (NumberText.h: ParseColumnNumber), or refuse it.
enum class TColumnNumber { None, Number, Whole };
using TNumericColumnSource =
    std::function<TColumnNumber(const QString& table, const QString& column)>;
TNumericColumnSource SetNumericColumnSource(TNumericColumnSource source);
TColumnNumber NumericColumn(const QString& table, const QString& column);
