#pragma once

// The accumulative discount: the client's payment coefficient from the discount scale of the
// general settings (PREFERENCES.PRE_DIS_PLI_NO, a parameter template whose parameters are the
// bands), by the sum the client has paid himself.

#include <memory>

class TDatabase;
class TQuery;

class TAccumDiscount
{
public:
    // `db` null: the main database.
    explicit TAccumDiscount(TDatabase* db = nullptr);
    ~TAccumDiscount();

    // The band whose [PAS_VALMIN, PAS_VALMAX) holds the client's paid sum decides, the first in
    // PAS_CODE order: with PRV_CODE "%" the coefficient is (100 - PRV_VALNUM) / 100, otherwise
    // PRV_VALNUM itself. -1 when no band holds the sum (callers then leave PER_RATE_PAY alone).
    double Calc(double perNo);

    // The bands are read once; a later change of the scale is seen after this.
    void CloseBands();

    TQuery& TabDiscQuery() { return *FTabDisc; }     // :PliNo
    TQuery& PsaSumNalQuery() { return *FPsaSumNal; } // :PerNo; SUM_RUB, SUM_USD

private:
    TDatabase* FDb;
    std::unique_ptr<TQuery> FTabDisc;
    std::unique_ptr<TQuery> FPsaSumNal;
};

// The run's calculator on the main database (bands read once per run, or until the main database
// changes).
double CalcAccumDiscount(double perNo);
