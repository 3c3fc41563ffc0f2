#pragma once

// The ranges of the numbers that a user types as amounts, coefficients and quantities. Money
// columns keep fifteen significant digits (a double on either engine): thirteen before the point
// and the kopecks, so an amount is in range when its magnitude stays below 10^13. RoundToCents
// (BaseLib.h) throws EConvertError with MoneyRangeText for an amount out of range: fields refuse
// such an amount before it is rounded (ValidateMoneyEdit).

#include <QString>

class QLineEdit;

constexpr double MoneyLimit = 1e13;
bool MoneyInRange(double amount); // finite and below MoneyLimit in magnitude
QString MoneyRangeText(const QString& typed);
// A money edit whose text is a number out of the money range: warns MoneyRangeText, gives the
// edit the focus back and returns false. An empty text or a text that is no number passes (the
// caller's own check of required numbers tells those).
bool ValidateMoneyEdit(QLineEdit* edit);

// The payment coefficient KO of a course and of its lines: a number from 0 to 1.
bool PaymentFactorInRange(double ko);
QString PaymentFactorRangeText(const QString& typed);
// A course line's quantity: from 0 to CourseQuantityLimit, so that price times quantity stays an
// amount.
constexpr double CourseQuantityLimit = 1e6;
bool CourseQuantityInRange(double quantity);
QString CourseQuantityRangeText(const QString& typed);
