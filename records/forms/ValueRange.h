#pragma once

// Reference ranges typed or read from sheets ("3,5 - 5,0", "-10 - -2"): the one reader the Excel
// forms, the column imports and the laboratory import share.

#include <optional>

class QString;

struct TValueRange
{
    bool IsRange = false;       // two numbers around a separating hyphen
    std::optional<double> Low;  // the first number (the only one without a range)
    std::optional<double> High; // the second number
};

// Splits at the hyphen that separates two numbers (a leading minus of either number stays with
// it) and reads each side with a decimal point or comma. A text without a separating hyphen
// gives its single number in Low (none when it is no number); what that means is the caller's
// rule.
TValueRange ParseValueRange(const QString& text);
