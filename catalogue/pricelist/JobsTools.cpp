/*
 * Applies bulk changes to price list items in JOBS and to their prices in JOBPRICES, driven by
 * lists of keys or by whole tariffs. Each public function calls RequireJobsWritable first, so
 * nothing is read or written before that check. Codes, dates and rounding are then written row by
 * row with no transaction opened here. Making a header item and creating, deleting or multiplying
 * prices run inside a TTransactionScope whose Commit comes last, so an exception on the way leaves
 * the scope uncommitted. Refused arguments come back as a return value, database errors as
 * exceptions.
 */
#include "catalogue/pricelist/JobsTools.h"

#include "catalogue/CatalogueSql.h"
#include "catalogue/pricelist/JobsData.h"
#include "core/db/Database.h"
#include "core/db/DbError.h"
#include "core/db/Query.h"
#include "core/db/TableKeys.h"
#include "core/lib/Messages.h"

#include <cmath>

namespace {

using CatalogueSql::Exec;
using CatalogueSql::Str;
using CatalogueSql::Value;

QVariant RoundedOrNull(const TField& f)
{
    if (f.IsNull())
        return QVariant();
    return std::round(f.AsFloat()); // halves away from zero
}

} // namespace

// The code depends on the position in `jobs`, not on the item: the first key is passed index 0,
// the third index 2. A key that matches no row still uses up its index, and a key listed twice
// ends with the code of its last position.
void RecodeJobs(TDatabase& db, const QList<qint64>& jobs, const QString& groupCode, int step)
{
    RequireJobsWritable();
    int counter = 0;
    for (const qint64 job : jobs)
        Exec(db, QStringLiteral("update JOBS set JOB_DENOTE = :Code where JOB_NO = :JobNo"),
             {{QStringLiteral("Code"), AutoJobCode(groupCode, counter++, step)},
              {QStringLiteral("JobNo"), job}});
}

void ClearJobCodes(TDatabase& db, const QList<qint64>& jobs)
{
    RequireJobsWritable();
    // The database picks the value by the row's own JOB_TYPE, so a list mixing headers and
    // ordinary items needs no read beforehand.
    for (const qint64 job : jobs)
        Exec(db,
             QStringLiteral("update JOBS set JOB_DENOTE = case when JOB_TYPE = :Header then '0' "
                            "else null end where JOB_NO = :JobNo"),
             {{QStringLiteral("Header"), JobKind::Header}, {QStringLiteral("JobNo"), job}});
}

QString AlignJobCodes(TDatabase& db, const QList<qint64>& jobs, int length, const QString& fill,
                      int position)
{
    RequireJobsWritable();
    // Both argument checks come before the loop, so a refused call has changed no code.
    if (!AlignFillValid(fill))
        return Str("Укажите символ, которым дополняются коды.");
    if (length < 1 || position < 1)
        return Str("Длина и позиция должны быть положительными целыми числами.");
    for (const qint64 job : jobs) {
        TQuery q(&db);
        q.SetSql(QStringLiteral("select JOB_DENOTE from JOBS where JOB_NO = :JobNo"));
        q.SetParam(QStringLiteral("JobNo"), job);
        q.Open();
        // A key without a JOBS row is passed over and the rest of the list goes on.
        if (q.Eof())
            continue;
        const QString code = q.Fields(0).AsString();
        const QString aligned = AlignJobCode(code, length, fill, position);
        // Codes that AlignJobCode returns unchanged cause no write. The result is cut to 16
        // characters, so a code padded to 20 is stored as its first 16.
        if (aligned != code)
            Exec(db, QStringLiteral("update JOBS set JOB_DENOTE = :Code where JOB_NO = :JobNo"),
                 {{QStringLiteral("Code"), aligned.left(16)}, {QStringLiteral("JobNo"), job}});
    }
    return {};
}

void SetJobsValidUntil(TDatabase& db, const QList<qint64>& jobs, const QDate& date)
{
    RequireJobsWritable();
    for (const qint64 job : jobs)
        Exec(db, QStringLiteral("update JOBS set JOB_VALID = :Valid where JOB_NO = :JobNo"),
             {{QStringLiteral("Valid"), date}, {QStringLiteral("JobNo"), job}});
}

// Rounds every price row an item has in the tariff, each addressed by its own JPR_NO. All five
// amounts are written back together, including those that were already whole or null.
void RoundJobPrices(TDatabase& db, const QList<qint64>& jobs, qint64 tariff)
{
    RequireJobsWritable();
    for (const qint64 job : jobs) {
        TQuery q(&db);
        q.SetSql(QStringLiteral("select JPR_NO, JPR_COST, JPR_COST_DOC, JPR_COST_MED, "
                                "JPR_COST_ME3, JPR_COST_ME4 from JOBPRICES "
                                "where (JPR_JOB_NO = :JobNo) and (JPR_TRF_NO = :TrfNo)"));
        q.SetParam(QStringLiteral("JobNo"), job);
        q.SetParam(QStringLiteral("TrfNo"), tariff);
        for (q.Open(); !q.Eof(); q.Next())
            Exec(db,
                 QStringLiteral("update JOBPRICES set JPR_COST = :C, JPR_COST_DOC = :D, "
                                "JPR_COST_MED = :M, JPR_COST_ME3 = :M3, JPR_COST_ME4 = :M4 "
                                "where JPR_NO = :JprNo"),
                 {{QStringLiteral("C"), RoundedOrNull(q.FieldByName(QStringLiteral("JPR_COST")))},
                  {QStringLiteral("D"),
                   RoundedOrNull(q.FieldByName(QStringLiteral("JPR_COST_DOC")))},
                  {QStringLiteral("M"),
                   RoundedOrNull(q.FieldByName(QStringLiteral("JPR_COST_MED")))},
                  {QStringLiteral("M3"),
                   RoundedOrNull(q.FieldByName(QStringLiteral("JPR_COST_ME3")))},
                  {QStringLiteral("M4"),
                   RoundedOrNull(q.FieldByName(QStringLiteral("JPR_COST_ME4")))},
                  {QStringLiteral("JprNo"), q.FieldByName(QStringLiteral("JPR_NO")).AsLargeInt()}});
    }
}

// Returns the key of the new item, or 0 when the group gives nothing to build from. The item, its
// price and its group membership are inserted in one transaction, because an item without the
// other two would be missing from the tariff and from the group.
qint64 HeaderFromGroup(TDatabase& db, qint64 group, qint64 tariff, qint64 currency)
{
    RequireJobsWritable();
    TQuery g(&db);
    g.SetSql(QStringLiteral("select JLI_CODE, JLI_NAME from JOBLISTS where JLI_NO = :JliNo"));
    g.SetParam(QStringLiteral("JliNo"), group);
    g.Open();
    // A key of zero or below is refused even if JOBLISTS has a row for it.
    if (g.Eof() || group <= 0)
        return 0;
    const QString code = g.Fields(0).AsString();
    const QString name = g.Fields(1).AsString();
    TTransactionScope tx(&db);
    const qint64 job = NewTableKeyOn(db, JobsTableNo);
    // A group with code "12" and name "Tests" gives the code "012", the short name "=== Tests ==="
    // and the full name "===   TESTS ===". The leading zero counts towards the 16 characters, so a
    // 16-character group code loses its last one.
    Exec(db,
         QStringLiteral("insert into JOBS (JOB_NO, JOB_DENOTE, JOB_TYPE, JOB_NAME_SHORT, JOB_NAME) "
                        "values (:JobNo, :Code, :Type, :Short, :Name)"),
         {{QStringLiteral("JobNo"), job},
          {QStringLiteral("Code"), (QStringLiteral("0") + code).left(16)},
          {QStringLiteral("Type"), JobKind::Header},
          {QStringLiteral("Short"), QStringLiteral("=== ") + name + QStringLiteral(" ===")},
          {QStringLiteral("Name"),
           QStringLiteral("===   ") + name.toUpper() + QStringLiteral(" ===")}});
    // The cost is an explicit 0, not null. The accrual columns are not listed, so they get the
    // table's defaults.
    Exec(db,
         QStringLiteral("insert into JOBPRICES (JPR_NO, JPR_JOB_NO, JPR_TRF_NO, JPR_COST, "
                        "JPR_CURRENCY_NO) values (:JprNo, :JobNo, :TrfNo, 0, :CurNo)"),
         {{QStringLiteral("JprNo"), NewTableKeyOn(db, JobPricesTableNo)},
          {QStringLiteral("JobNo"), job},
          {QStringLiteral("TrfNo"), tariff},
          {QStringLiteral("CurNo"), currency}});
    Exec(db, QStringLiteral("insert into JOBLIS (JIL_JLI_NO, JIL_JOB_NO) values (:JliNo, :JobNo)"),
         {{QStringLiteral("JliNo"), group}, {QStringLiteral("JobNo"), job}});
    tx.Commit();
    return job;
}

namespace {

// Runs a write of the tariff tools; a database error is told with the message `mes` and its reason.
template <typename F>
void WithMessage(int mes, F&& write)
{
    try {
        write();
    } catch (const EDatabaseError& e) {
        // The messages are added before GetMes looks one up, and only on failure. The new
        // exception keeps the SQL and the detail of the first and puts the message on the line
        // above the database's reason. Exceptions of other types pass through unchanged.
        AddJobsMessages();
        throw EDatabaseError(GetMes(mes) + u'\n' + e.Message, e.Sql, e.Detail);
    }
}

} // namespace

// `written` and `replaced` are set only after the commit, so a refusal or an exception leaves the
// caller's variables as they were. Either pointer may be null.
QString CreateTariffPrices(TDatabase& db, qint64 tariff1, qint64 tariff2, double k, int* written,
                           int* replaced)
{
    RequireJobsWritable();
    // With equal tariffs the delete below would remove the very rows that are to be copied, and
    // the select after it would find none.
    if (tariff1 == tariff2)
        return Str("Тариф 1 и Тариф 2 совпадают. Укажите тариф 2, отличный от Тарифа 1.");
    // Stops NaN and infinity before they are multiplied into every price; zero and negative
    // factors pass.
    if (!std::isfinite(k))
        return Str("Неверный коэффициент.");
    TTransactionScope tx(&db);
    // Only the tariff-2 prices that the new ones replace go: an item without a tariff-1 price
    // keeps its tariff-2 price, which nobody asked to lose. A failure there stops the run with
    // nothing changed, rather than adding the new prices beside the old ones.
    const QVariantMap tariffs{{QStringLiteral("Trf1"), tariff1}, {QStringLiteral("Trf2"), tariff2}};
    // The count and the delete share this text so that they cover the same rows. If items 1 and 2
    // have a price in tariff 1 and items 2 and 3 in tariff 2, with one row each, only item 2 loses
    // its old price: `replaced` is 1 and `written` is 2.
    const QString replacedRows =
        QStringLiteral("from JOBPRICES where (JPR_TRF_NO = :Trf2) and JPR_JOB_NO in (select "
                       "JPR_JOB_NO from JOBPRICES where JPR_TRF_NO = :Trf1)");
    // Has to be counted before the delete, after which the same condition matches nothing.
    const int old = Value(db, QStringLiteral("select count(*) ") + replacedRows, tariffs).toInt();
    WithMessage(1308, [&] { Exec(db, QStringLiteral("delete ") + replacedRows, tariffs); });
    TQuery q(&db);
    q.SetSql(
        QStringLiteral("select JPR_JOB_NO, JPR_COST, JPR_CURRENCY_NO, JPR_COST_DOC, "
                       "JPR_COST_MED from JOBPRICES where JPR_TRF_NO = :TrfNo order by JPR_NO"));
    q.SetParam(QStringLiteral("TrfNo"), tariff1);
    q.Open();
    // Scales an amount and keeps null as null: with k = 1.2 a price of 100 becomes 120.
    const auto times = [k](const TField& f) {
        return f.IsNull() ? QVariant() : QVariant(k * f.AsFloat());
    };
    int count = 0;
    WithMessage(1303, [&] {
        // The inserted rows carry tariff 2, so they do not match the select being walked. An item
        // with two tariff-1 rows gets two new rows, and both are counted. The currency is copied
        // unscaled.
        for (; !q.Eof(); q.Next(), ++count)
            Exec(db,
                 QStringLiteral("insert into JOBPRICES (JPR_NO, JPR_JOB_NO, JPR_TRF_NO, "
                                "JPR_COST, JPR_CURRENCY_NO, JPR_COST_DOC, JPR_COST_MED) values "
                                "(:JprNo, :JobNo, :TrfNo, :Cost, :CurNo, :Doc, :Med)"),
                 {{QStringLiteral("JprNo"), NewTableKeyOn(db, JobPricesTableNo)},
                  {QStringLiteral("JobNo"), q.Fields(0).AsLargeInt()},
                  {QStringLiteral("TrfNo"), tariff2},
                  {QStringLiteral("Cost"), times(q.Fields(1))},
                  {QStringLiteral("CurNo"), q.Fields(2).Value()},
                  {QStringLiteral("Doc"), times(q.Fields(3))},
                  {QStringLiteral("Med"), times(q.Fields(4))}});
    });
    tx.Commit();
    if (written)
        *written = count;
    if (replaced)
        *replaced = old;
    return {};
}

// Removes the prices of every item in the tariff, whichever group it belongs to. A failure is
// reported with the same message number as the delete in CreateTariffPrices.
void DeleteTariffPrices(TDatabase& db, qint64 tariff)
{
    RequireJobsWritable();
    TTransactionScope tx(&db);
    WithMessage(1308, [&] {
        Exec(db, QStringLiteral("delete from JOBPRICES where JPR_TRF_NO = :TrfNo"),
             {{QStringLiteral("TrfNo"), tariff}});
    });
    tx.Commit();
}

int CreateSelectedPrices(TDatabase& db, const QList<qint64>& jobs, qint64 fromTariff,
                         qint64 newTariff, double k)
{
    RequireJobsWritable();
    // Unlike CreateTariffPrices this gives no text: the caller sees 0, the same as when no item
    // needed a price.
    if (fromTariff == newTariff || !std::isfinite(k))
        return 0;
    int created = 0;
    TTransactionScope tx(&db);
    for (const qint64 job : jobs) {
        // The check runs anew for each key, so an item listed twice gets its price on the first
        // pass and is skipped on the second.
        TQuery exists(&db);
        exists.SetSql(QStringLiteral("select JPR_NO from JOBPRICES "
                                     "where (JPR_JOB_NO = :JobNo) and (JPR_TRF_NO = :TrfNo)"));
        exists.SetParam(QStringLiteral("JobNo"), job);
        exists.SetParam(QStringLiteral("TrfNo"), newTariff);
        exists.Open();
        if (!exists.Eof())
            continue; // at most one price per tariff
        TQuery q(&db);
        q.SetSql(QStringLiteral("select JPR_COST, JPR_CURRENCY_NO, JPR_COST_DOC, JPR_COST_MED, "
                                "JPR_COST_ME3, JPR_COST_ME4 from JOBPRICES "
                                "where (JPR_JOB_NO = :JobNo) and (JPR_TRF_NO = :TrfNo)"));
        q.SetParam(QStringLiteral("JobNo"), job);
        q.SetParam(QStringLiteral("TrfNo"), fromTariff);
        q.Open();
        // An item with no price in the source tariff is left without one in the new tariff and is
        // not counted. Only the first row found is used as the source.
        if (q.Eof())
            continue;
        const auto times = [k](const TField& f) {
            return f.IsNull() ? QVariant() : QVariant(k * f.AsFloat());
        };
        Exec(db,
             QStringLiteral("insert into JOBPRICES (JPR_NO, JPR_JOB_NO, JPR_TRF_NO, JPR_COST, "
                            "JPR_CURRENCY_NO, JPR_COST_DOC, JPR_COST_MED, JPR_COST_ME3, "
                            "JPR_COST_ME4) values (:JprNo, :JobNo, :TrfNo, :Cost, :CurNo, :Doc, "
                            ":Med, :Me3, :Me4)"),
             {{QStringLiteral("JprNo"), NewTableKeyOn(db, JobPricesTableNo)},
              {QStringLiteral("JobNo"), job},
              {QStringLiteral("TrfNo"), newTariff},
              {QStringLiteral("Cost"), times(q.Fields(0))},
              {QStringLiteral("CurNo"), q.Fields(1).Value()},
              {QStringLiteral("Doc"), times(q.Fields(2))},
              {QStringLiteral("Med"), times(q.Fields(3))},
              {QStringLiteral("Me3"), times(q.Fields(4))},
              {QStringLiteral("Me4"), times(q.Fields(5))}});
        ++created;
    }
    tx.Commit();
    return created;
}

// Adds up the row counts that ExecSql returns: an item without a price in the tariff adds 0, one
// with two rows adds 2.
int DeleteSelectedPrices(TDatabase& db, const QList<qint64>& jobs, qint64 tariff)
{
    RequireJobsWritable();
    int removed = 0;
    TTransactionScope tx(&db);
    for (const qint64 job : jobs) {
        TQuery q(&db);
        q.SetSql(QStringLiteral(
            "delete from JOBPRICES where (JPR_JOB_NO = :JobNo) and (JPR_TRF_NO = :TrfNo)"));
        q.SetParam(QStringLiteral("JobNo"), job);
        q.SetParam(QStringLiteral("TrfNo"), tariff);
        removed += q.ExecSql();
    }
    tx.Commit();
    return removed;
}

// Takes JPR_NO keys of price rows, not item keys as the functions above do. The database does the
// multiplication, so null amounts stay null and a factor of 1 leaves its column as it is. A row
// listed twice is multiplied twice: 100 with a factor of 1.1 ends at 121.
void UpdateSelectedPrices(TDatabase& db, const QList<qint64>& priceRows, double costK, double docK,
                          double medK)
{
    RequireJobsWritable();
    TTransactionScope tx(&db);
    for (const qint64 row : priceRows)
        Exec(db,
             QStringLiteral("update JOBPRICES set JPR_COST = JPR_COST * :PrcK, JPR_COST_DOC = "
                            "JPR_COST_DOC * :DocK, JPR_COST_MED = JPR_COST_MED * :MedK "
                            "where JPR_NO = :JprNo"),
             {{QStringLiteral("PrcK"), costK},
              {QStringLiteral("DocK"), docK},
              {QStringLiteral("MedK"), medK},
              {QStringLiteral("JprNo"), row}});
    tx.Commit();
}
