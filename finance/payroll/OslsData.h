#pragma once

// The payroll fields of a service line and the operations that fill them: the three allocation
// formulas per role, the clearing of a role's fees and the bulk filling of empty prices and fees
// from the price list. Amounts are bound values rounded to 5 decimals; a verified line is never
// changed by a formula or by clearing.

#include <QList>
#include <QString>

#include <functional>

enum class TSalOp { Price = 1, Ko = 2, SalaryGroup = 3, Clear = 0 };

// Whether the operation exists for the role (formulas 2 and 3 only for roles 1 and 2).
bool SalOpAllowed(TSalOp op, int role);
// Formula 3 of one line: the fee for one unit from the price, the role's coefficient, the salary
// norm's percentage, threshold and substitute coefficients and the deducted materials cost; a
// negative or undefined result is 0.
double SalaryGroupFee(double price, double ko, double perc, double ks, double kp, double materials);
// The amount as it is stored: rounded to 5 decimals.
double SalRound(double value);

// Applies the operation of a role to one line; true when the line was written. `onlyZero`
// ("Изменять только нулевые") leaves lines whose role fee is not 0 to the formulas.
bool ApplySalOp(TSalOp op, int role, double ojbNo, bool onlyZero);
// Applies it to each line in one transaction: all lines are written or none. Returns the number
// written.
int RunSalOp(TSalOp op, int role, const QList<double>& ojbNos, bool onlyZero);
// Sets or clears the verification mark of the lines in one transaction.
int SetSalCheck(const QList<double>& ojbNos, int value);
// "Заполнить пустые цены...": the empty prices and the empty fees of the four roles of every line
// from the price list. Verified lines are filled too; the fees with coefficient, the formula mark
// and the course totals are left as they are. The lines are taken in batches of FillBatchKeys
// keys, each one statement committed on its own; `progress` is asked before each batch with the
// keys done of the keys in all, and stops the run by returning false (the batches done stay
// filled). Once a batch is written the table's statistics are taken again when the run ends (on
// SQLite its write-ahead log emptied into the file too). True when every line was seen.
using TFillProgress = std::function<bool(qint64 done, qint64 total)>;
constexpr qint64 FillBatchKeys = 50000;
bool FillEmptyPrices(const TFillProgress& progress = {});
// The statement of one batch (keys :FromNo up to :ToNo, the last one excluded).
QString FillEmptyPricesSql();
