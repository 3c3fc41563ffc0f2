/*
 * Turns the sum a client has paid into a payment coefficient. Calc adds up the payments anew on
 * each call, then walks the discount bands, whose query stays open between calls and so serves as
 * their cache until CloseBands closes it. CalcAccumDiscount keeps one calculator for the process
 * and replaces it when the main database becomes another object.
 */
#include "core/lib/AccumDiscount.h"

#include "core/db/Database.h"
#include "core/db/Query.h"
#include "core/db/SharedQueries.h"
#include "core/lib/BaseLib.h"

#include <QCoreApplication>
#include <QPointer>

TAccumDiscount::TAccumDiscount(TDatabase* db)
    : FDb(db ? db : &RequireMainDatabase()), FTabDisc(std::make_unique<TQuery>(FDb)),
      FPsaSumNal(std::make_unique<TQuery>(FDb))
{
    FTabDisc->AddSql(QStringLiteral("select PAS_NO, PAS_NAME, PAS_VALMIN, PAS_VALMAX, PRV_VALNUM, "
                                    "PRV_CODE"));
    FTabDisc->AddSql(QStringLiteral("from PARAMETERS, PARVALS, PARLIS"));
    FTabDisc->AddSql(QStringLiteral("where (PIL_PLI_NO = :PliNo)"));
    FTabDisc->AddSql(QStringLiteral("  and (PIL_PAS_NO = PAS_NO)"));
    FTabDisc->AddSql(QStringLiteral("  and (PRV_PAR_NO = PAS_NO)"));
    FTabDisc->AddSql(QStringLiteral("order by PAS_CODE"));

    // Rows without an organisation count, and 0 and null both mean none. Calc reads SUM_RUB alone.
    FPsaSumNal->AddSql(
        QStringLiteral("select SUM(PSA_SUM_DEB * PSA_CUR_RATE_DEB) SUM_RUB, "
                       "SUM(PSA_SUM_DEB * PSA_CUR_RATE_DEB / PSA_USD_RATE) SUM_USD"));
    FPsaSumNal->AddSql(QStringLiteral("from PATSALDO"));
    FPsaSumNal->AddSql(QStringLiteral("where (PSA_PER_NO = :PerNo)"));
    FPsaSumNal->AddSql(QStringLiteral("  and ((PSA_ORG_NO = 0) or (PSA_ORG_NO is null))"));
}

TAccumDiscount::~TAccumDiscount() = default;

void TAccumDiscount::CloseBands()
{
    FTabDisc->Close();
}

double TAccumDiscount::Calc(double perNo)
{
    FPsaSumNal->Close();
    FPsaSumNal->SetParam(QStringLiteral("PerNo"), perNo);
    FPsaSumNal->Open();
    const double paid =
        FPsaSumNal->Eof() ? 0 : FPsaSumNal->FieldByName(QStringLiteral("SUM_RUB")).AsFloat();
    FPsaSumNal->Close();

    // An open query means the bands are loaded, so the template number is looked up only on the
    // first call or after CloseBands. Without settings row 100 it becomes 0.
    if (!FTabDisc->Active()) {
        TQuery pre(FDb);
        pre.SetSql(QStringLiteral("select PRE_DIS_PLI_NO from PREFERENCES where PRE_NO = 100"));
        pre.Open();
        FTabDisc->SetParam(QStringLiteral("PliNo"), pre.Eof() ? 0.0 : pre.Fields(0).AsFloat());
        FTabDisc->Open();
    }
    // First rewinds the query, because the previous call may have returned in the middle of it.
    for (FTabDisc->First(); !FTabDisc->Eof(); FTabDisc->Next()) {
        const double low = FTabDisc->FieldByName(QStringLiteral("PAS_VALMIN")).AsFloat();
        const double high = FTabDisc->FieldByName(QStringLiteral("PAS_VALMAX")).AsFloat();
        // The upper bound is excluded: with bands 0 to 1000 and 1000 to 5000, a sum of 1000 falls
        // in the second.
        if (low <= paid && paid < high) {
            const double figure = FTabDisc->FieldByName(QStringLiteral("PRV_VALNUM")).AsFloat();
            // A figure of 5 with "%" gives 0.95.
            if (FTabDisc->FieldByName(QStringLiteral("PRV_CODE")).AsString() == u"%")
                return (100 - figure) / 100;
            return figure;
        }
    }
    return -1;
}

double CalcAccumDiscount(double perNo)
{
    static TAccumDiscount* calculator = nullptr;
    // Becomes null when the database object is destroyed, so a new database at the same address
    // still gets a new calculator.
    static QPointer<TDatabase> database;
    static const bool cleanUp = [] {
        // Freed with the application's other objects, not after it.
        qAddPostRoutine([] {
            delete calculator;
            calculator = nullptr;
        });
        return true;
    }();
    Q_UNUSED(cleanUp);
    TDatabase* db = &RequireMainDatabase();
    if (!calculator || database != db) {
        delete calculator;
        calculator = new TAccumDiscount(db);
        database = db;
    }
    return calculator->Calc(perNo);
}
