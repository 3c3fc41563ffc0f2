#pragma once

#include <QString>

#include <optional>

// The one parser of numbers typed by users or found as text (a field, a cell, a stored value):
// the decimal character may be a comma or a point, blanks around are ignored, and "nan" and "inf"
// are not numbers here. The binder, the query's post and every window's number check use it.

// The first "," of the text becomes ".".
QString CommaToPoint(const QString& text);
// A number typed or stored as text ("12,5", " 12.5 "); none when the text is not a finite number.
std::optional<double> TextToFloat(const QString& text);
// A text for a numeric column: its number, and for a column of whole numbers only a whole number
// (a key or a count cannot hold 4,5); none otherwise.
std::optional<double> ColumnNumberOfText(const QString& text, bool whole);
// The message shown when a text typed into a numeric field is no number (no whole number).
QString NotANumberMessage(const QString& text, bool whole = false);
