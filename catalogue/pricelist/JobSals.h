#pragma once

// Salary deduction norms (JOBSALS): the share of an item's revenue accrued to the specialists of
// one salary group in one tariff, and how payroll turns a norm into an accrual.

#include "catalogue/pricelist/JobsData.h"

#include <QList>
#include <QString>

class TDatabase;

constexpr int JobSalsTableNo = 131;

// Payroll's base for a line of price P paid with coefficient KO: the amount to pay P × KO while
// KO is at least KS, otherwise P × KP.
double SalaryBase(double price, double ko, double ks, double kp);
// The accrual of a percent of the base less the item's material deduction (cost × K), never
// below 0.
double SalaryAccrual(double percent, double base, double stfsCost = 0, double stfsK = 0);

// The norms of an item as the window's tab lists them (all tariffs when byTariff is off).
TBuiltSql BuildJslSql(qint64 job, bool byTariff, qint64 tariff);
// Salary groups (PLI_TYPE 1) without a norm for the item and tariff, for the editor's picker.
TBuiltSql BuildFreeSalaryGroupsSql(qint64 job, qint64 tariff);

struct TSalaryNorm
{
    double PercDoc = 0, PercMed = 0;
    double Ks = 1, Kp = 1;
};

// A norm with each group's defaults for every item that has none in the tariff yet (an item
// with any norm in the tariff is skipped as a whole). Returns the number of items done.
int CreateSalaryNormsAllGroups(TDatabase& db, const QList<qint64>& jobs, qint64 tariff);
void DeleteSalaryNormsAllGroups(TDatabase& db, const QList<qint64>& jobs, qint64 tariff);
// A norm of one group with the values shown in the dialog, for the items without one.
int CreateSalaryNormsForGroup(TDatabase& db, const QList<qint64>& jobs, qint64 tariff, qint64 group,
                              const TSalaryNorm& norm);
void DeleteSalaryNormsForGroup(TDatabase& db, const QList<qint64>& jobs, qint64 tariff,
                               qint64 group);

// One norm as the editor "Норматив отчисления на зарплату" edits it.
struct TJslRecord
{
    qint64 No = 0; // 0 for a new norm
    qint64 JobNo = 0, TrfNo = 0, PliNo = 0;
    double PercDoc = 0, PercMed = 0, PercMe3 = 0, PercMe4 = 0;
    double Ks = 1, Kp = 1;
};
TJslRecord ReadSalaryNorm(TDatabase& db, qint64 jslNo);
// The refusal of a norm that cannot be stored, empty when it can: the item, tariff and group are
// required, and an item keeps one norm per tariff and salary group.
QString SalaryNormRefusal(TDatabase& db, const TJslRecord& r);
// Inserts (No = 0; the key is written back) or updates the norm.
void StoreSalaryNorm(TDatabase& db, TJslRecord& r);
void DeleteSalaryNorm(TDatabase& db, qint64 jslNo);
