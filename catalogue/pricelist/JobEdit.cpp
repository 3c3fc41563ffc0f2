/*
 * Edits one item of the price list together with its prices and material norms, as a session that
 * is stored or undone as a whole. The constructor opens a savepoint and either inserts a new item
 * or loads an existing one into Fields. Prices and norms are written to the database at once
 * inside the savepoint, while Fields reaches JOBS only in Store. Store checks, writes and commits;
 * Cancel, also run by the destructor, rolls back. FTx tells the state: while it is set the session
 * is open. FMemory outlives the session and carries the last code and tariff to the next one.
 */
#include "catalogue/pricelist/JobEdit.h"

#include "catalogue/CatalogueSql.h"
#include "core/db/ColumnWidths.h"
#include "core/db/Database.h"
#include "core/db/Query.h"
#include "core/db/TableKeys.h"
#include "core/lib/Messages.h"
#include "core/ui/Dialogs.h"

#include <utility>

namespace {

using CatalogueSql::Exec;
using CatalogueSql::Str;

// An absent number is stored as NULL, which keeps "not given" apart from 0. OptOf is the way back.
QVariant Opt(const std::optional<double>& v)
{
    return v ? QVariant(*v) : QVariant();
}

std::optional<double> OptOf(const TField& f)
{
    if (f.IsNull())
        return std::nullopt;
    return f.AsFloat();
}

} // namespace

TJobEditSession::TJobEditSession(TDatabase& db, qint64 jobNo, TJobsMemory& memory, qint64 tariff,
                                 qint64 currency)
    : FDb(db), FMemory(memory)
{
    // The savepoint opens before the first write, so that cancelling also removes the row of a new
    // item.
    FTx = std::make_unique<TTransactionScope>(&db, TTransactionScope::TMode::Savepoint);
    // A new item is inserted straight away, before the user has filled anything in, because prices
    // and norms need its key. The code used last is offered as a start.
    if (jobNo == 0) {
        FNew = true;
        FJobNo = NewTableKeyOn(db, JobsTableNo);
        Fields.Code = memory.LastJobCode;
        Fields.Uet = 0;
        Exec(db,
             QStringLiteral("insert into JOBS (JOB_NO, JOB_TYPE, JOB_DENOTE, JOB_UET) "
                            "values (:JobNo, :Type, :Code, 0)"),
             {{QStringLiteral("JobNo"), FJobNo},
              {QStringLiteral("Type"), Fields.Type},
              {QStringLiteral("Code"), Fields.Code}});
        // The starting price of 0 is valid, since StorePrice refuses only a missing cost. Without
        // a tariff or currency it writes no row; the item then has no price, and Store asks for
        // one.
        TJobPrice first;
        first.Tariff = tariff;
        first.Cost = 0;
        first.Currency = currency;
        StorePrice(first);
        return;
    }
    FJobNo = jobNo;
    TQuery q(&db);
    q.SetSql(QStringLiteral("select * from JOBS where JOB_NO = :JobNo"));
    q.SetParam(QStringLiteral("JobNo"), jobNo);
    q.Open();
    // Throwing here skips the destructor of the unfinished object, but FTx is already built and is
    // destroyed, which ends the savepoint.
    if (q.Eof())
        throw EDatabaseError(Str("Услуга не найдена."));
    // The two readers shorten the loading below: s reads a text, d a number that may be NULL.
    const auto s = [&q](const char* f) { return q.FieldByName(QLatin1String(f)).AsString(); };
    const auto d = [&q](const char* f) { return OptOf(q.FieldByName(QLatin1String(f))); };
    Fields.Name = s("JOB_NAME");
    Fields.Code = s("JOB_DENOTE");
    Fields.Type = s("JOB_TYPE");
    Fields.FullName = s("JOB_NAME_FULL");
    Fields.Notes = s("JOB_NOTES");
    Fields.ShortName = s("JOB_NAME_SHORT");
    Fields.Code1 = s("JOB_CODE1");
    Fields.Code2 = s("JOB_CODE2");
    Fields.Time = d("JOB_TIME");
    Fields.Uet = d("JOB_UET");
    Fields.Price = d("JOB_PRICE");
    Fields.JobsPrice = d("JOB_JOBS_PRICE");
    Fields.StfsK = d("JOB_STFS_K");
    Fields.StfsCost = d("JOB_STFS_COST");
    Fields.Valid = q.FieldByName(QStringLiteral("JOB_VALID")).AsDateTime();
    Fields.DivNo = q.FieldByName(QStringLiteral("JOB_DIV_NO")).AsLargeInt();
    Fields.CabNo = q.FieldByName(QStringLiteral("JOB_CAB_NO")).AsLargeInt();
    Fields.Pic = q.FieldByName(QStringLiteral("JOB_PIC")).Value().toByteArray();
}

// Closing the editor without Store counts as cancelling. The exception is caught because one
// leaving a destructor would end the program.
TJobEditSession::~TJobEditSession()
{
    if (!FTx)
        return;
    try {
        Cancel();
    } catch (const std::exception& e) {
        // Storing the picker's materials again failed: say so rather than lose them silently.
        ShowError(QString::fromStdString(e.what()));
    }
}

// Inserts or updates a price and answers with an empty text on success, otherwise with the message
// to show. A p.No of 0 means a new price.
QString TJobEditSession::StorePrice(TJobPrice& p)
{
    // Cost is optional, so this tests whether a cost was given: 0 passes, an empty one does not.
    if (p.Tariff <= 0 || p.Currency <= 0 || !p.Cost)
        return GetMes(1312);
    // An item may have one price per tariff. The row's own key is left out of the search, so price
    // 7 can be saved again in its tariff, but not moved to a tariff where price 9 already stands.
    TQuery exists(&FDb);
    exists.SetSql(QStringLiteral("select JPR_NO from JOBPRICES where (JPR_JOB_NO = :JobNo) and "
                                 "(JPR_TRF_NO = :TrfNo) and (JPR_NO <> :JprNo)"));
    exists.SetParam(QStringLiteral("JobNo"), FJobNo);
    exists.SetParam(QStringLiteral("TrfNo"), p.Tariff);
    exists.SetParam(QStringLiteral("JprNo"), p.No);
    exists.Open();
    if (!exists.Eof())
        return GetMes(p.No == 0 ? 1313 : 1314);
    const QVariantMap values{
        {QStringLiteral("JobNo"), FJobNo}, {QStringLiteral("TrfNo"), p.Tariff},
        {QStringLiteral("Cost"), *p.Cost}, {QStringLiteral("CurNo"), p.Currency},
        {QStringLiteral("Doc"), p.Doc},    {QStringLiteral("Med"), p.Med},
        {QStringLiteral("Me3"), p.Me3},    {QStringLiteral("Me4"), p.Me4}};
    QVariantMap params = values;
    if (p.No == 0) {
        // The new key goes back to the caller through p, so storing the same price again updates
        // it instead of adding a second one.
        p.No = NewTableKeyOn(FDb, JobPricesTableNo);
        params.insert(QStringLiteral("JprNo"), p.No);
        Exec(FDb,
             QStringLiteral("insert into JOBPRICES (JPR_NO, JPR_JOB_NO, JPR_TRF_NO, JPR_COST, "
                            "JPR_CURRENCY_NO, JPR_COST_DOC, JPR_COST_MED, JPR_COST_ME3, "
                            "JPR_COST_ME4) values (:JprNo, :JobNo, :TrfNo, :Cost, :CurNo, :Doc, "
                            ":Med, :Me3, :Me4)"),
             params);
    } else {
        params.insert(QStringLiteral("JprNo"), p.No);
        Exec(FDb,
             QStringLiteral("update JOBPRICES set JPR_JOB_NO = :JobNo, JPR_TRF_NO = :TrfNo, "
                            "JPR_COST = :Cost, JPR_CURRENCY_NO = :CurNo, JPR_COST_DOC = :Doc, "
                            "JPR_COST_MED = :Med, JPR_COST_ME3 = :Me3, JPR_COST_ME4 = :Me4 "
                            "where JPR_NO = :JprNo"),
             params);
    }
    // The tariff is remembered outside the transaction, so cancelling the session does not take it
    // back.
    FMemory.LastPriceTariff = p.Tariff;
    return {};
}

// The item's key in the condition keeps a price of another item from being deleted. The last price
// may go too; Store then refuses until there is one again.
void TJobEditSession::DeletePrice(qint64 priceNo)
{
    Exec(FDb,
         QStringLiteral("delete from JOBPRICES where (JPR_NO = :JprNo) and (JPR_JOB_NO = :JobNo)"),
         {{QStringLiteral("JprNo"), priceNo}, {QStringLiteral("JobNo"), FJobNo}});
}

// Counts in the database and so includes the prices written during this session.
int TJobEditSession::PriceCount() const
{
    TQuery q(&FDb);
    q.SetSql(QStringLiteral("select COUNT(*) from JOBPRICES where JPR_JOB_NO = :JobNo"));
    q.SetParam(QStringLiteral("JobNo"), FJobNo);
    q.Open();
    return q.Fields(0).AsInteger();
}

// Works like StorePrice: an empty text means success, and normNo is 0 for a new norm and receives
// its key.
QString TJobEditSession::StoreNorm(qint64& normNo, qint64 material, double quantity)
{
    if (material <= 0 || quantity == 0)
        return GetMes(1347);
    // A material may appear only once among the item's norms. The norm being edited does not count
    // against itself.
    TQuery exists(&FDb);
    exists.SetSql(QStringLiteral("select JOBSTF_NO from JOBSTF where (JOB_MAS_NO = :JobNo) and "
                                 "(STF_DET_NO = :StfNo) and (JOBSTF_NO <> :JsfNo)"));
    exists.SetParam(QStringLiteral("JobNo"), FJobNo);
    exists.SetParam(QStringLiteral("StfNo"), material);
    exists.SetParam(QStringLiteral("JsfNo"), normNo);
    exists.Open();
    if (!exists.Eof())
        return GetMes(normNo == 0 ? 1348 : 1349);
    if (normNo == 0) {
        normNo = NewTableKeyOn(FDb, JobStfTableNo);
        Exec(FDb,
             QStringLiteral("insert into JOBSTF (JOBSTF_NO, JOB_MAS_NO, STF_DET_NO, STF_QNT) "
                            "values (:JsfNo, :JobNo, :StfNo, :Qnt)"),
             {{QStringLiteral("JsfNo"), normNo},
              {QStringLiteral("JobNo"), FJobNo},
              {QStringLiteral("StfNo"), material},
              {QStringLiteral("Qnt"), quantity}});
    } else {
        Exec(FDb,
             QStringLiteral("update JOBSTF set STF_DET_NO = :StfNo, STF_QNT = :Qnt "
                            "where (JOBSTF_NO = :JsfNo) and (JOB_MAS_NO = :JobNo)"),
             {{QStringLiteral("JsfNo"), normNo},
              {QStringLiteral("JobNo"), FJobNo},
              {QStringLiteral("StfNo"), material},
              {QStringLiteral("Qnt"), quantity}});
    }
    return {};
}

void TJobEditSession::DeleteNorm(qint64 normNo)
{
    Exec(FDb,
         QStringLiteral("delete from JOBSTF where (JOBSTF_NO = :JsfNo) and (JOB_MAS_NO = :JobNo)"),
         {{QStringLiteral("JsfNo"), normNo}, {QStringLiteral("JobNo"), FJobNo}});
}

// The price follows from the units: 1.5 units at 200 each give 300. Only Fields changes; the
// database gets both values in Store.
void TJobEditSession::SetLabourUnits(double uet, double unitPrice)
{
    Fields.Uet = uet;
    Fields.Price = uet * unitPrice;
}

// Uses the prices as they stand in Fields, so changes not yet stored already count.
TJobCost TJobEditSession::Cost() const
{
    return CalcJobCost(FDb, FJobNo, Fields.Price, Fields.JobsPrice);
}

// Checks everything first and writes afterwards, so a refusal changes nothing and leaves the
// session open for another try. An empty answer means success, and is also given when the session
// is already closed.
QString TJobEditSession::Store()
{
    if (!FTx)
        return {};
    // Spaces alone do not count as a name or code.
    if (Fields.Name.trimmed().isEmpty() || Fields.Code.trimmed().isEmpty())
        return GetMes(1309);
    if (PriceCount() == 0)
        return Str("Цена не задана. Укажите хотя бы одну тарифную цену услуги / товара");
    // A text longer than its column is refused here, with the session still open, rather than by
    // the database.
    struct TText
    {
        const char* Column;
        const char* Caption;
        QString Value;
    };
    // Name and code are measured trimmed, as they will be written; the other texts are measured
    // and written unchanged.
    const TText texts[] = {{"JOB_NAME", "Наименование", Fields.Name.trimmed()},
                           {"JOB_DENOTE", "Код", Fields.Code.trimmed()},
                           {"JOB_NAME_FULL", "Полное наименование", Fields.FullName},
                           {"JOB_NOTES", "Описание", Fields.Notes},
                           {"JOB_NAME_SHORT", "Краткое наименование", Fields.ShortName},
                           {"JOB_CODE1", "Код 1", Fields.Code1},
                           {"JOB_CODE2", "Код 2", Fields.Code2}};
    for (const TText& t : texts) {
        const int width = ColumnTextWidth(QStringLiteral("JOBS"), QLatin1String(t.Column));
        // A width of 0 or less means no limit is checked. With a width of 100, a text of 100
        // characters passes and one of 101 is refused.
        if (width > 0 && t.Value.size() > width)
            return Str(t.Caption) + QStringLiteral(": ") + TextTooLongMessage(width);
    }
    // Worked out just before writing, so the totals kept in JOBS agree with the prices and norms
    // of this session.
    const TJobCost cost = Cost();
    // Missing numbers, an invalid date and a division or cabinet key of 0 are written as NULL. An
    // empty picture is a NULL that still carries the byte array type, so the parameter keeps its
    // type.
    Exec(FDb,
         QStringLiteral("update JOBS set JOB_NAME = :Name, JOB_DENOTE = :Code, JOB_TYPE = :Type, "
                        "JOB_NAME_FULL = :FullName, JOB_NOTES = :Notes, JOB_NAME_SHORT = :Short, "
                        "JOB_CODE1 = :Code1, JOB_CODE2 = :Code2, JOB_TIME = :Time, JOB_UET = :Uet, "
                        "JOB_PRICE = :Price, JOB_STFS_K = :StfsK, JOB_STFS_COST = :StfsCost, "
                        "JOB_VALID = :Valid, JOB_MATS_COUNT = :Mats, JOB_STFS_PRICE = :StfsPrice, "
                        "JOB_TOTAL_PRICE = :Total, JOB_DIV_NO = :DivNo, JOB_CAB_NO = :CabNo, "
                        "JOB_PIC = :Pic where JOB_NO = :JobNo"),
         {{QStringLiteral("Name"), Fields.Name.trimmed()},
          {QStringLiteral("Code"), Fields.Code.trimmed()},
          {QStringLiteral("Type"), Fields.Type},
          {QStringLiteral("FullName"), Fields.FullName},
          {QStringLiteral("Notes"), Fields.Notes},
          {QStringLiteral("Short"), Fields.ShortName},
          {QStringLiteral("Code1"), Fields.Code1},
          {QStringLiteral("Code2"), Fields.Code2},
          {QStringLiteral("Time"), Opt(Fields.Time)},
          {QStringLiteral("Uet"), Opt(Fields.Uet)},
          {QStringLiteral("Price"), Opt(Fields.Price)},
          {QStringLiteral("StfsK"), Opt(Fields.StfsK)},
          {QStringLiteral("StfsCost"), Opt(Fields.StfsCost)},
          {QStringLiteral("Valid"), Fields.Valid.isValid() ? QVariant(Fields.Valid) : QVariant()},
          {QStringLiteral("Mats"), cost.MatsCount},
          {QStringLiteral("StfsPrice"), Opt(cost.StfsPrice)},
          {QStringLiteral("Total"), cost.TotalPrice},
          {QStringLiteral("DivNo"), Fields.DivNo != 0 ? QVariant(Fields.DivNo) : QVariant()},
          {QStringLiteral("CabNo"), Fields.CabNo != 0 ? QVariant(Fields.CabNo) : QVariant()},
          {QStringLiteral("Pic"), Fields.Pic.isEmpty() ? QVariant(QMetaType::fromType<QByteArray>())
                                                       : QVariant(Fields.Pic)},
          {QStringLiteral("JobNo"), FJobNo}});
    // The commit must precede the reset, because resetting an uncommitted scope rolls it back. The
    // empty FTx then marks the session as closed, and the destructor does nothing more.
    FTx->Commit();
    FTx.reset();
    FKeptStuffs.clear(); // stored with the item
    // Remembered only after the commit, so a failed store does not change the code offered for the
    // next new item.
    FMemory.LastJobCode = Fields.Code.trimmed();
    return {};
}

void TJobEditSession::Cancel()
{
    if (!FTx)
        return;  // stored or cancelled already
    FTx.reset(); // rolls back what the session began
    // The rollback has to come first, or the materials stored again would be undone with the
    // session. The list is emptied before they are stored, so they cannot be stored twice.
    const QList<TStoredStuff> kept = std::exchange(FKeptStuffs, {});
    if (!kept.isEmpty())
        StoreStuffsAgain(FDb, kept);
}
