#pragma once

// Editing one price-list item with its tariff prices and consumption norms. The session holds
// one transaction from opening to Store or Cancel: the first price row of a new item, and every
// price and norm added, changed or removed meanwhile, are kept only when the item is stored, so
// cancelling a new item leaves no rows behind.

#include "catalogue/materials/StuffData.h"
#include "catalogue/pricelist/JobsData.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>

#include <memory>
#include <optional>

class TDatabase;
class TTransactionScope;

struct TJobFields
{
    QString Name;
    QString Code;
    QString Type = JobKind::Service;
    QString FullName;
    QString Notes;
    QString ShortName;
    QString Code1;
    QString Code2;
    std::optional<double> Time;
    std::optional<double> Uet;
    std::optional<double> Price;     // JOB_PRICE, the cost of work
    std::optional<double> JobsPrice; // JOB_JOBS_PRICE
    std::optional<double> StfsK;
    std::optional<double> StfsCost;
    QDateTime Valid;
    qint64 DivNo = 0; // "Привязка"
    qint64 CabNo = 0;
    QByteArray Pic; // the pictogram, a bitmap
};

struct TJobPrice
{
    qint64 No = 0; // 0 for a new row
    qint64 Tariff = 0;
    std::optional<double> Cost;
    qint64 Currency = 0;
    double Doc = 0, Med = 0, Me3 = 0, Me4 = 0;
};

struct TJobNorm
{
    qint64 No = 0; // 0 for a new row
    qint64 Material = 0;
    QString MaterialName;
    QString Unit;
    std::optional<double> Quantity;
};

class TJobEditSession
{
public:
    // jobNo 0 opens a new item: kind "У", the remembered code, labour units 0 and a zero price in
    // `tariff` and `currency`.
    TJobEditSession(TDatabase& db, qint64 jobNo, TJobsMemory& memory, qint64 tariff,
                    qint64 currency);
    ~TJobEditSession(); // an unfinished session is cancelled

    qint64 JobNo() const { return FJobNo; }
    bool IsNew() const { return FNew; }
    const TJobsMemory& Memory() const { return FMemory; }
    TJobFields Fields; // as read (or the new item's defaults)

    // Prices: refusals as texts, empty when done.
    QString StorePrice(TJobPrice& price);
    void DeletePrice(qint64 priceNo);
    int PriceCount() const;
    // Norms: a material may be listed once per item.
    QString StoreNorm(qint64& normNo, qint64 material, double quantity);
    void DeleteNorm(qint64 normNo);

    // The cost of work from the labour units and the price of one unit.
    void SetLabourUnits(double uet, double unitPrice);

    // Materials stored in their own editors (from the materials picker) while this session was
    // open: a cancelled session stores them again in a transaction of their own, so that they
    // outlive the item's changes.
    void KeepStuffs(const QList<TStoredStuff>& stuffs) { FKeptStuffs << stuffs; }
    // The calculated cost fields from the norms as they stand in this session.
    TJobCost Cost() const;

    // Checks and stores the item with its calculated cost and commits; a refusal keeps the
    // session open.
    QString Store();
    void Cancel();
    bool Finished() const { return !FTx; }

private:
    TDatabase& FDb;
    TJobsMemory& FMemory;
    std::unique_ptr<TTransactionScope> FTx;
    qint64 FJobNo = 0;
    bool FNew = false;
    QList<TStoredStuff> FKeptStuffs;
};
