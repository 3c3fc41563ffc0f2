/*
 * Holds the rules and SQL behind the catalogue of services and goods: price conversion, cost and
 * code arithmetic, the list statements, and the writes to items, groups and norms. The list
 * builders turn a filter into a TBuiltSql, which OpenBuilt or ReopenBuilt then binds and opens.
 * Writers first call RequireJobsWritable, and those with several dependent statements wrap them in
 * a TTransactionScope that must reach Commit. JOBLISTS stores a count of subgroups in JLI_CHILDS,
 * so inserting, moving or deleting a group also adjusts its parents through AddToChilds. Refusals
 * that the user should read come back as text, where an empty string means success.
 */
#include "catalogue/pricelist/JobsData.h"

#include "catalogue/CatalogueSql.h"
#include "core/db/Database.h"
#include "core/db/DbError.h"
#include "core/db/Query.h"
#include "core/db/TableKeys.h"
#include "core/lib/Messages.h"
#include "core/shell/UserRights.h"
#include "core/ui/DictForm.h"

#include <QMap>

#include <cmath>

namespace {

using CatalogueSql::Exec;
using CatalogueSql::Str;
using CatalogueSql::Value;

// Keeps a NULL column apart from a real 0, which the cost and price rules treat differently.
std::optional<double> OptFloat(const TField& f)
{
    if (f.IsNull())
        return std::nullopt;
    return f.AsFloat();
}

} // namespace

void RequireJobsWritable()
{
    // The right is a restriction: a user who has it is refused. Throwing here, before any
    // statement runs, stops a writer with nothing changed.
    if (HasUserFunction(JobsReadOnlyRight))
        throw EDatabaseError(Str("Справочник услуг и товаров открыт только для чтения."));
}

// --- pure rules ----------------------------------------------------------------------------------

std::optional<double> ConvertPrice(std::optional<double> cost, std::optional<double> priceRate,
                                   std::optional<double> chosenRate)
{
    // A missing value or a zero chosen rate gives no price instead of a division by zero. The list
    // statement does the same in SQL through NULLIF.
    if (!cost || !priceRate || !chosenRate || *chosenRate == 0)
        return std::nullopt;
    // With equal rates the cost is returned as it is, so multiplying and dividing cannot disturb
    // its last digits. Otherwise a cost of 100 at rate 1, shown in a currency of rate 0.02,
    // becomes 100 × 1 / 0.02 = 5000.
    if (*priceRate == *chosenRate)
        return *cost;
    return *cost * *priceRate / *chosenRate;
}

bool IsJobValid(const QDateTime& validUntil, const QDateTime& now)
{
    // An item without a date never expires, and one whose date equals now is still valid. The
    // OnlyValid condition of BuildJobsSql follows the same rule and should change together with
    // this one.
    return !validUntil.isValid() || validUntil >= now;
}

TJobCost JobCostOf(std::optional<double> jobPrice, std::optional<double> jobsPrice, int matsCount,
                   std::optional<double> stfsSum)
{
    TJobCost cost;
    cost.MatsCount = matsCount;
    // Without norms the material price is absent, not 0, while the total counts absent parts as 0.
    // A price of 300, no jobs price and two norms worth 45.5 give a total of 345.5.
    cost.StfsPrice = matsCount > 0 ? stfsSum : std::nullopt;
    cost.TotalPrice = jobPrice.value_or(0) + jobsPrice.value_or(0) + cost.StfsPrice.value_or(0);
    return cost;
}

TJobCost CalcJobCost(TDatabase& db, qint64 jobNo, std::optional<double> jobPrice,
                     std::optional<double> jobsPrice)
{
    TQuery q(&db);
    q.SetSql(QStringLiteral("select SUM(N.STF_QNT * S.STUFF_PRICE) as SUM_JOB_STFS_PRICE, "
                            "COUNT(*) as SUM_JOB_MATS_COUNT "
                            "from JOBSTF N join STUFF S on (S.STUFF_NO = N.STF_DET_NO) "
                            "where (N.JOB_MAS_NO = :JOB_NO)"));
    q.SetParam(QStringLiteral("JOB_NO"), jobNo);
    q.Open();
    // An aggregate without grouping returns one row even for an item without norms, so no end
    // check is needed: the count is 0 and the sum NULL. The join leaves norms whose material is
    // not in STUFF out of both figures.
    const int count = q.FieldByName(QStringLiteral("SUM_JOB_MATS_COUNT")).AsInteger();
    const std::optional<double> sum = OptFloat(q.FieldByName(QStringLiteral("SUM_JOB_STFS_PRICE")));
    return JobCostOf(jobPrice, jobsPrice, count, sum);
}

std::optional<double> AccrualPercent(double accrual, double cost)
{
    // A percent of a zero cost has no meaning, so none is returned. An accrual of 30 on a cost of
    // 200 is 15 percent, and AccrualFromPercent turns that 15 back into 30.
    if (cost == 0)
        return std::nullopt;
    return accrual / cost * 100.0;
}

double AccrualFromPercent(double percent, double cost)
{
    return cost * percent / 100.0;
}

QString AutoJobCode(const QString& groupCode, int index, int step)
{
    // The product is computed in 64 bits so that a large index and step cannot overflow int. With
    // group code "05" and step 5, index 1 gives "0505", index 3 gives "0515" and index 20 gives
    // "05100": only a single digit is padded.
    QString n = QString::number(qint64(index) * step);
    if (n.size() == 1)
        n.prepend(u'0');
    return groupCode + n;
}

bool AlignFillValid(const QString& fill)
{
    // An empty fill would never lengthen the code, and the loop in AlignJobCode would not end.
    return !fill.isEmpty();
}

QString AlignJobCode(const QString& code, int length, const QString& fill, int position)
{
    if (!AlignFillValid(fill))
        return code;
    QString out = code;
    // Positions count from 1, and smaller values are taken as 1. Code "A7" with length 5, fill "0"
    // and position 2 grows through "A07" and "A007" to "A0007".
    const int at = std::max(position, 1) - 1;
    while (out.size() < length)
        out.insert(std::min<int>(at, int(out.size())), fill);
    return out;
}

// --- the item list statement ---------------------------------------------------------------------

namespace {

// A column order cannot be bound as a parameter, so the text joined to the statement is taken from
// this map and never from the caller. Case and outer spaces do not matter; anything not listed,
// such as "JOB_NAME desc", falls back to JOB_DENOTE.
QString JobsOrder(const QString& order)
{
    static const QMap<QString, QString> allowed = {
        {QStringLiteral("JOB_DENOTE"), QStringLiteral("JOB_DENOTE")},
        {QStringLiteral("JOB_DENOTE, JOB_NAME"), QStringLiteral("JOB_DENOTE, JOB_NAME")},
        {QStringLiteral("JOB_NAME"), QStringLiteral("JOB_NAME")},
        {QStringLiteral("JPR_COST"), QStringLiteral("JPR_COST")},
        // Two currencies are joined: the price's is the one shown.
        {QStringLiteral("CUR_DENOTE"), QStringLiteral("CP.CUR_DENOTE")},
        {QStringLiteral("JOB_VALID"), QStringLiteral("JOB_VALID")},
        {QStringLiteral("JOB_TYPE"), QStringLiteral("JOB_TYPE")},
        {QStringLiteral("JOB_MATS_COUNT"), QStringLiteral("JOB_MATS_COUNT")},
        {QStringLiteral("JOB_UET"), QStringLiteral("JOB_UET")},
        {QStringLiteral("JOB_TOTAL_PRICE"), QStringLiteral("JOB_TOTAL_PRICE")},
        {QStringLiteral("JPR_COST_CUR"), QStringLiteral("JPR_COST_CUR")},
        {QStringLiteral("JPR_COST_DOC"), QStringLiteral("JPR_COST_DOC")},
        {QStringLiteral("JPR_COST_MED"), QStringLiteral("JPR_COST_MED")},
        {QStringLiteral("JOB_NO"), QStringLiteral("JOB_NO")},
    };
    return allowed.value(order.trimmed().toUpper(), QStringLiteral("JOB_DENOTE"));
}

// Works like JobsOrder for the group list: only mapped text reaches the statement, and an unknown
// order becomes code, then name.
QString GroupsOrder(const QString& order)
{
    static const QMap<QString, QString> allowed = {
        {QStringLiteral("JLI_CODE, JLI_NAME"), QStringLiteral("J.JLI_CODE, J.JLI_NAME")},
        {QStringLiteral("JLI_CODE"), QStringLiteral("J.JLI_CODE")},
        {QStringLiteral("JLI_NAME"), QStringLiteral("J.JLI_NAME")},
    };
    return allowed.value(order.trimmed().toUpper(), QStringLiteral("J.JLI_CODE, J.JLI_NAME"));
}

// Wraps the escaped text for a match anywhere in the column. The pattern belongs with the escape
// '\' clause that the search conditions here carry.
QString LikeContains(const QString& text)
{
    return QStringLiteral("%") + EscapeLike(text) + QStringLiteral("%");
}

} // namespace

// The result has a row per price, not per item: an item priced in three tariffs appears three
// times unless a tariff is chosen, and one without prices appears once with empty price columns.
// Each parameter is added beside the condition that uses it.
TBuiltSql BuildJobsSql(const TJobsFilter& f)
{
    TBuiltSql b;
    QStringList s;
    s << QStringLiteral("select J.JOB_NO, J.JOB_DENOTE, J.JOB_NAME, J.JOB_MATS_COUNT, J.JOB_PRICE, "
                        "J.JOB_TOTAL_PRICE, J.JOB_PIC, J.JOB_NOTES, J.JOB_VALID, J.JOB_TYPE,");
    s << QStringLiteral(
        "       J.JOB_DIV_NO, J.JOB_CAB_NO, J.JOB_UET, P.JPR_NO, P.JPR_COST, P.JPR_COST_DOC, "
        "P.JPR_COST_MED, CP.CUR_DENOTE, "
        "(P.JPR_COST * CP.CUR_RATE_USD / NULLIF(CI.CUR_RATE_USD, 0)) as JPR_COST_CUR");
    s << QStringLiteral("from JOBS J");
    s << QStringLiteral("left join JOBPRICES P on (P.JPR_JOB_NO = J.JOB_NO)");
    s << QStringLiteral("left join CURRENCY CP on (CP.CURRENCY_NO = P.JPR_CURRENCY_NO)");
    // Joined by the chosen currency alone, not by anything in the row, so each price is converted
    // to the same currency. If that currency is not found, the converted price is NULL and the row
    // stays.
    s << QStringLiteral("left join CURRENCY CI on (CI.CURRENCY_NO = :CurNo)");
    b.Params.insert(QStringLiteral("CurNo"), f.CurrencyNo);
    if (f.ByGroup) {
        s << QStringLiteral(
            "join JOBLIS L on (L.JIL_JOB_NO = J.JOB_NO) and (L.JIL_JLI_NO = :JliNo)");
        b.Params.insert(QStringLiteral("JliNo"), f.GroupNo);
    }
    // An always true condition lets every optional filter start with "and", whichever of them is
    // the first.
    s << QStringLiteral("where (1 = 1)");
    if (f.OnlyValid) {
        s << QStringLiteral("and ((J.JOB_VALID >= :Now) or (J.JOB_VALID is null))");
        b.Params.insert(QStringLiteral("Now"),
                        f.Now.isValid() ? f.Now : QDateTime::currentDateTime());
    }
    // With no kind chosen there is no condition and all kinds are listed. Once any is chosen,
    // headers are always included, so Services and Works give (:KindH, :KindS, :KindW). With
    // Headers on, the other kinds are not added and only headers are listed.
    if (f.Services || f.Goods || f.Works || f.Headers) {
        QStringList kinds{QStringLiteral(":KindH")};
        b.Params.insert(QStringLiteral("KindH"), JobKind::Header);
        if (!f.Headers) {
            const auto add = [&](bool on, const char* param, const QString& kind) {
                if (!on)
                    return;
                kinds << QStringLiteral(":") + QLatin1String(param);
                b.Params.insert(QLatin1String(param), kind);
            };
            add(f.Services, "KindS", JobKind::Service);
            add(f.Goods, "KindG", JobKind::Goods);
            add(f.Works, "KindW", JobKind::Work);
        }
        s << QStringLiteral("and (J.JOB_TYPE in (%1))").arg(kinds.join(QStringLiteral(", ")));
    }
    if (f.ByRoom) {
        s << QStringLiteral("and (J.JOB_CAB_NO = :CabNo)");
        b.Params.insert(QStringLiteral("CabNo"), f.RoomNo);
    }
    if (f.NotInGroup)
        s << QStringLiteral("and not exists (select JIL_JOB_NO from JOBLIS "
                            "where (JIL_JOB_NO = J.JOB_NO))");
    // Only the item modes add a condition; with a group mode the text is left to BuildJobListsSql.
    // The name search puts both sides in upper case, while the code is compared as typed.
    if (!f.SearchText.isEmpty()) {
        if (f.SearchMode == TJobSearchMode::ByCode) {
            s << QStringLiteral("and (J.JOB_DENOTE like :SchText escape '\\')");
            b.Params.insert(QStringLiteral("SchText"), LikeContains(f.SearchText));
        } else if (f.SearchMode == TJobSearchMode::ByName) {
            s << QStringLiteral("and (UPPER(J.JOB_NAME) like :SchText escape '\\')");
            b.Params.insert(QStringLiteral("SchText"), LikeContains(f.SearchText.toUpper()));
        }
    }
    // The condition is on the left-joined price, so it also drops items that have no price in the
    // tariff.
    if (f.ByTariff) {
        s << QStringLiteral("and (P.JPR_TRF_NO = :TrfNo)");
        b.Params.insert(QStringLiteral("TrfNo"), f.TariffNo);
    }
    if (f.WithNorms)
        s << QStringLiteral("and (J.JOB_MATS_COUNT <> 0)");
    s << QStringLiteral("order by ") + JobsOrder(f.Order);
    b.Sql = s.join(u'\n');
    return b;
}

// Joins the chosen kinds in a fixed order, so Services and Works give "Услуги - Работы - ".
// Nothing chosen gives an empty prefix.
QString JobKindsPrefix(const TJobsFilter& f)
{
    QString prefix;
    if (f.Services)
        prefix += Str("Услуги - ");
    if (f.Goods)
        prefix += Str("Товары - ");
    if (f.Works)
        prefix += Str("Работы - ");
    if (f.Headers)
        prefix += Str("Заголовки - ");
    return prefix;
}

TBuiltSql BuildJobListsSql(qint64 level, TJobSearchMode mode, const QString& searchText,
                           const QString& order, const TSqlFilter& topFilter)
{
    TBuiltSql b;
    QStringList s;
    // PLUS_CALC marks the rows that lead somewhere: down into subgroups, or up ("[..]").
    s << QStringLiteral("select J.*, D.DIV_COLOR, case when J.JLI_NO = -1 then '%1' when "
                        "COALESCE(J.JLI_CHILDS, 0) <> 0 then '%2' else '' end as PLUS_CALC")
             .arg(QChar(0x25B2), QChar(0x25B6));
    // The extra tables of the top filter are joined only at level 0, where its conditions are
    // applied too. One without the other would break the statement or multiply its rows.
    s << QStringLiteral("from JOBLISTS J left join DIVISIONS D on (D.DIV_NO = J.JLI_DIV_NO)") +
             (level == 0 ? topFilter.Tables : QString());
    s << QStringLiteral("where (1 = 1)");
    if (level != 0) {
        // Inside a group the rows with parent -1 are listed beside its subgroups; this is how the
        // "[..]" row for going up gets into every level but the top.
        s << QStringLiteral("and ((J.JLI_JLI_NO = :Level) or (J.JLI_JLI_NO = -1))");
        b.Params.insert(QStringLiteral("Level"), level);
    } else {
        topFilter.ApplyTo(s, b.Params);
        s << QStringLiteral("and (J.JLI_JLI_NO = 0)");
    }
    if (!searchText.isEmpty()) {
        if (mode == TJobSearchMode::ByGroupCode) {
            s << QStringLiteral("and (J.JLI_CODE like :SchText escape '\\')");
            b.Params.insert(QStringLiteral("SchText"), LikeContains(searchText));
        } else if (mode == TJobSearchMode::ByGroupName) {
            s << QStringLiteral("and (UPPER(J.JLI_NAME) like :SchText escape '\\')");
            b.Params.insert(QStringLiteral("SchText"), LikeContains(searchText.toUpper()));
        }
    }
    s << QStringLiteral("order by ") + GroupsOrder(order);
    b.Sql = s.join(u'\n');
    return b;
}

// --- writes --------------------------------------------------------------------------------------

namespace {

// Answers by whether the first fetch found a row. Inside an open transaction scope on the same
// connection it also sees rows written there earlier, which IncludeJobsInGroup relies on for
// repeated items.
bool Exists(TDatabase& db, const QString& sql, const QVariantMap& params)
{
    TQuery q(&db);
    q.SetSql(sql);
    for (auto it = params.begin(); it != params.end(); ++it)
        q.SetParam(it.key(), it.value());
    q.Open();
    return !q.Eof();
}

void AddToChilds(TDatabase& db, qint64 group, int delta)
{
    // The top level (0) and the "[..]" row (-1) are not groups with a counter, so callers can pass
    // any parent without testing it.
    if (group <= 0)
        return;
    // The database adds the delta itself, so no earlier read value is written back, and a NULL
    // count starts from 0. Call it in the same transaction as the change of the group row.
    Exec(db,
         QStringLiteral("update JOBLISTS set JLI_CHILDS = COALESCE(JLI_CHILDS, 0) + :Delta "
                        "where JLI_NO = :JliNo"),
         {{QStringLiteral("Delta"), delta}, {QStringLiteral("JliNo"), group}});
}

} // namespace

// Returns the first reason found, accounts before material expenses, or an empty text.
// DeleteJobRows does not ask this itself, so the caller must do so before deleting.
QString JobReferenceMessage(TDatabase& db, qint64 jobNo)
{
    const QVariantMap p{{QStringLiteral("JobNo"), jobNo}};
    if (Exists(db, QStringLiteral("select OJB_NO from ORDJOB where OJB_JOB_NO = :JobNo"), p))
        return Str("Удаление невозможно. Указанная УСЛУГА используется в СЧЕТЕ");
    if (Exists(db, QStringLiteral("select OSF_NO from ORDSTF where OSF_JOB_NO = :JobNo"), p))
        return Str("Удаление невозможно. На указанную УСЛУГУ ссылается РАСХОД МАТЕРИАЛА");
    return {};
}

void DeleteJobRows(TDatabase& db, qint64 jobNo)
{
    RequireJobsWritable();
    const QVariantMap p{{QStringLiteral("JobNo"), jobNo}};
    // Dependent rows go first and the item last, all in one transaction, so a failure part way
    // does not commit an item stripped of its prices or norms.
    TTransactionScope tx(&db);
    Exec(db, QStringLiteral("delete from JOBSTF where JOB_MAS_NO = :JobNo"), p);
    Exec(db, QStringLiteral("delete from JOBPRICES where JPR_JOB_NO = :JobNo"), p);
    Exec(db, QStringLiteral("delete from JOBLIS where JIL_JOB_NO = :JobNo"), p);
    // Its salary norms, treatment-standard rows and programme rows go with it: left behind, a
    // standard or a programme would show a row without a service.
    Exec(db, QStringLiteral("delete from JOBSALS where JSL_JOB_NO = :JobNo"), p);
    Exec(db, QStringLiteral("delete from JOBDIA where JDI_JOB_NO = :JobNo"), p);
    Exec(db, QStringLiteral("delete from JOBENC where JBE_JOB_NO = :JobNo"), p);
    Exec(db, QStringLiteral("delete from JOBS where JOB_NO = :JobNo"), p);
    tx.Commit();
}

void AddJobToGroup(TDatabase& db, qint64 groupNo, qint64 jobNo)
{
    RequireJobsWritable();
    const QVariantMap p{{QStringLiteral("JliNo"), groupNo}, {QStringLiteral("JobNo"), jobNo}};
    TTransactionScope tx(&db);
    // An item already in the group is accepted silently and not inserted twice. IncludeJobsInGroup
    // reports the same case to the user.
    if (!Exists(db,
                QStringLiteral("select JIL_JOB_NO from JOBLIS "
                               "where (JIL_JLI_NO = :JliNo) and (JIL_JOB_NO = :JobNo)"),
                p))
        Exec(db,
             QStringLiteral("insert into JOBLIS (JIL_JLI_NO, JIL_JOB_NO) values (:JliNo, :JobNo)"),
             p);
    tx.Commit();
}

void ExcludeJobsFromGroup(TDatabase& db, qint64 groupNo, const QList<qint64>& jobs)
{
    RequireJobsWritable();
    // Without a real group there is no membership to remove. Only the JOBLIS links are deleted;
    // the items and their other groups stay.
    if (groupNo <= 0)
        return;
    TTransactionScope tx(&db);
    for (const qint64 job : jobs)
        Exec(db,
             QStringLiteral(
                 "delete from JOBLIS where (JIL_JLI_NO = :JliNo) and (JIL_JOB_NO = :JobNo)"),
             {{QStringLiteral("JliNo"), groupNo}, {QStringLiteral("JobNo"), job}});
    tx.Commit();
}

QStringList IncludeJobsInGroup(TDatabase& db, qint64 groupNo, const QString& groupName,
                               const QList<qint64>& jobs)
{
    RequireJobsWritable();
    QStringList warnings;
    if (groupNo <= 0) {
        warnings << Str("Выберите группу, в которую включаются услуги.");
        return warnings;
    }
    TTransactionScope tx(&db);
    for (const qint64 job : jobs) {
        const QVariantMap p{{QStringLiteral("JliNo"), groupNo}, {QStringLiteral("JobNo"), job}};
        // An item already in the group adds a warning and the rest go on. An item repeated in the
        // list is inserted the first time and gives a warning the second time.
        if (Exists(db,
                   QStringLiteral("select JIL_JOB_NO from JOBLIS "
                                  "where (JIL_JLI_NO = :JliNo) and (JIL_JOB_NO = :JobNo)"),
                   p)) {
            warnings << Str("Услуга <%1> в группе <%2> уже существует").arg(job).arg(groupName);
            continue;
        }
        Exec(db,
             QStringLiteral("insert into JOBLIS (JIL_JLI_NO, JIL_JOB_NO) values (:JliNo, :JobNo)"),
             p);
    }
    tx.Commit();
    return warnings;
}

TJobBinding JobBindingPreset(bool byDiv, qint64 divNo, bool byRoom, qint64 roomNo)
{
    // A filter that is switched off gives 0 even when it still holds a number, and KeyOrNull later
    // stores that 0 as NULL.
    return {byDiv ? divNo : 0, byRoom ? roomNo : 0};
}

namespace {

QVariant KeyOrNull(qint64 key)
{
    // A key of 0 stands for "not bound" in the code, and the column gets NULL for it, not a
    // reference to a row 0.
    return key != 0 ? QVariant(key) : QVariant();
}

} // namespace

qint64 InsertJobGroup(TDatabase& db, qint64 parent, const QString& code, const QString& name,
                      const TJobBinding& binding)
{
    RequireJobsWritable();
    // The new row and its parent's count are committed together, since the list draws its "has
    // subgroups" mark from the count. A parent of 0 creates a top group and leaves no count to
    // change.
    TTransactionScope tx(&db);
    const qint64 key = NewTableKeyOn(db, JobListsTableNo);
    Exec(db,
         QStringLiteral("insert into JOBLISTS (JLI_NO, JLI_JLI_NO, JLI_CODE, JLI_NAME, JLI_CHILDS, "
                        "JLI_DIV_NO, JLI_CAB_NO) values (:JliNo, :Parent, :Code, :Name, 0, "
                        ":DivNo, :CabNo)"),
         {{QStringLiteral("JliNo"), key},
          {QStringLiteral("Parent"), parent},
          {QStringLiteral("Code"), code},
          {QStringLiteral("Name"), name},
          {QStringLiteral("DivNo"), KeyOrNull(binding.DivNo)},
          {QStringLiteral("CabNo"), KeyOrNull(binding.CabNo)}});
    AddToChilds(db, parent, +1);
    tx.Commit();
    return key;
}

void UpdateJobGroup(TDatabase& db, qint64 group, const QString& code, const QString& name,
                    const std::optional<TJobBinding>& binding)
{
    RequireJobsWritable();
    if (group <= 0)
        return;
    QVariantMap params{{QStringLiteral("JliNo"), group},
                       {QStringLiteral("Code"), code},
                       {QStringLiteral("Name"), name}};
    QString sql = QStringLiteral("update JOBLISTS set JLI_CODE = :Code, JLI_NAME = :Name");
    // Without a binding the division and room columns are not mentioned and keep their values. A
    // binding holding zeros is different: it clears both to NULL.
    if (binding) {
        sql += QStringLiteral(", JLI_DIV_NO = :DivNo, JLI_CAB_NO = :CabNo");
        params.insert(QStringLiteral("DivNo"), KeyOrNull(binding->DivNo));
        params.insert(QStringLiteral("CabNo"), KeyOrNull(binding->CabNo));
    }
    Exec(db, sql + QStringLiteral(" where JLI_NO = :JliNo"), params);
}

void SetJobGroupsDivision(TDatabase& db, const QList<qint64>& groups, qint64 divNo)
{
    RequireJobsWritable();
    TTransactionScope tx(&db);
    for (const qint64 group : groups)
        if (group > 0)
            Exec(db,
                 QStringLiteral("update JOBLISTS set JLI_DIV_NO = :DivNo where JLI_NO = :JliNo"),
                 {{QStringLiteral("DivNo"), divNo}, {QStringLiteral("JliNo"), group}});
    tx.Commit();
}

int CopyJobNorms(TDatabase& db, qint64 fromJob, qint64 toJob)
{
    RequireJobsWritable();
    // Copying an item onto itself would add rows to the very set being read. The -1 tells this
    // refusal apart from 0, which means the source had no norms.
    if (fromJob == toJob)
        return -1;
    TQuery src(&db);
    src.SetSql(QStringLiteral("select STF_DET_NO, STF_QNT, STF_TOT_PRC from JOBSTF where "
                              "JOB_MAS_NO = :JobNo order by JOBSTF_NO"));
    src.SetParam(QStringLiteral("JobNo"), fromJob);
    TTransactionScope tx(&db);
    int copied = 0;
    // Norms are added to those the target already has; nothing is replaced or merged. Each copy
    // gets a new key, and its values pass through unconverted.
    for (src.Open(); !src.Eof(); src.Next()) {
        Exec(db,
             QStringLiteral("insert into JOBSTF (JOBSTF_NO, JOB_MAS_NO, STF_DET_NO, STF_QNT, "
                            "STF_TOT_PRC) values (:JstNo, :JobNo, :StfNo, :Qnt, :Tot)"),
             {{QStringLiteral("JstNo"), NewTableKeyOn(db, JobStfTableNo)},
              {QStringLiteral("JobNo"), toJob},
              {QStringLiteral("StfNo"), src.Fields(0).Value()},
              {QStringLiteral("Qnt"), src.Fields(1).Value()},
              {QStringLiteral("Tot"), src.Fields(2).Value()}});
        ++copied;
    }
    // The list shows the count and cost of norms: keep them true at once.
    TQuery job(&db);
    job.SetSql(QStringLiteral("select JOB_PRICE, JOB_JOBS_PRICE from JOBS where JOB_NO = :JobNo"));
    job.SetParam(QStringLiteral("JobNo"), toJob);
    job.Open();
    if (!job.Eof()) {
        // The cost is taken over all norms of the target, not just the copied ones: with 2 before
        // and 3 copied the count becomes 5, provided their materials are in STUFF. It runs inside
        // the transaction, after the inserts, so it sees them.
        const TJobCost cost =
            CalcJobCost(db, toJob, OptFloat(job.Fields(0)), OptFloat(job.Fields(1)));
        Exec(db,
             QStringLiteral("update JOBS set JOB_MATS_COUNT = :Count, JOB_STFS_PRICE = :Stfs, "
                            "JOB_TOTAL_PRICE = :Total where JOB_NO = :JobNo"),
             {{QStringLiteral("Count"), cost.MatsCount},
              {QStringLiteral("Stfs"), cost.StfsPrice ? QVariant(*cost.StfsPrice) : QVariant()},
              {QStringLiteral("Total"), cost.TotalPrice},
              {QStringLiteral("JobNo"), toJob}});
    }
    tx.Commit();
    return copied;
}

bool IsInJobSubtree(TDatabase& db, qint64 group, qint64 node)
{
    // Climbs from the node through its parents until it meets the group or the top. With 12 under
    // 7 under 3, asking for group 3 and node 12 visits 12, 7, 3 and answers true; a node equal to
    // the group is true at once. The guard ends the climb if parents form a loop.
    qint64 cur = node;
    for (int guard = 0; guard < 10000 && cur > 0; ++guard) {
        if (cur == group)
            return true;
        const QVariant parent =
            Value(db, QStringLiteral("select JLI_JLI_NO from JOBLISTS where JLI_NO = :JliNo"),
                  {{QStringLiteral("JliNo"), cur}});
        if (!parent.isValid() || parent.isNull())
            return false;
        cur = parent.toLongLong();
    }
    return false;
}

QString JobGroupMoveRefusal(TDatabase& db, qint64 group, qint64 newParent)
{
    if (group <= 0)
        return Str("Группа для переноса не выделена.");
    // A parent of 0 is allowed and moves the group to the top level; only negative numbers, such
    // as the "[..]" row, are refused here.
    if (newParent < 0)
        return Str("Группу нельзя перенести на строку \"[..]\".");
    // Hanging a group below itself would cut the whole branch off from the top level, where no
    // list could reach it.
    if (IsInJobSubtree(db, group, newParent))
        return Str("Группу нельзя перенести в саму себя или в ее подгруппу.");
    return {};
}

QString MoveJobGroup(TDatabase& db, qint64 group, qint64 newParent)
{
    RequireJobsWritable();
    const QString refusal = JobGroupMoveRefusal(db, group, newParent);
    if (!refusal.isEmpty())
        return refusal;
    TTransactionScope tx(&db);
    const QVariant old =
        Value(db, QStringLiteral("select JLI_JLI_NO from JOBLISTS where JLI_NO = :JliNo"),
              {{QStringLiteral("JliNo"), group}});
    if (!old.isValid())
        return Str("Группа для переноса не выделена.");
    const qint64 oldParent = old.toLongLong();
    // A move to the present parent succeeds with nothing written.
    if (oldParent == newParent)
        return {};
    // The old parent's count, the link and the new parent's count change in one transaction.
    // Moving group 12 from 7 to the top takes one from group 7 and adds nothing, as the top has no
    // count.
    AddToChilds(db, oldParent, -1);
    Exec(db, QStringLiteral("update JOBLISTS set JLI_JLI_NO = :Parent where JLI_NO = :JliNo"),
         {{QStringLiteral("Parent"), newParent}, {QStringLiteral("JliNo"), group}});
    AddToChilds(db, newParent, +1);
    tx.Commit();
    return {};
}

QString DeleteJobGroup(TDatabase& db, qint64 group)
{
    RequireJobsWritable();
    if (group <= 0)
        return Str("Группа не выделена.");
    const QVariantMap p{{QStringLiteral("JliNo"), group}};
    const QVariant childs =
        Value(db, QStringLiteral("select JLI_CHILDS from JOBLISTS where JLI_NO = :JliNo"), p);
    // An invalid value means that the group row was not found, while a count that is merely NULL
    // passes and is read as 0 below.
    if (!childs.isValid())
        return Str("Группа не выделена.");
    // Both the stored count and the real rows are checked, and either one is enough to refuse, so
    // a count that has drifted to 0 cannot leave subgroups without a parent.
    if (childs.toLongLong() != 0 ||
        Exists(db, QStringLiteral("select JLI_NO from JOBLISTS where JLI_JLI_NO = :JliNo"), p))
        return Str("Группа содержит вложенные подгруппы. Чтобы удалить группу, сначала удалите "
                   "все вложенные в нее подгруппы.");
    TTransactionScope tx(&db);
    // The parent must be read before the row is deleted, because its count is lowered afterwards.
    // The items of the group stay in JOBS; only their links to it go.
    const qint64 parent =
        Value(db, QStringLiteral("select JLI_JLI_NO from JOBLISTS where JLI_NO = :JliNo"), p)
            .toLongLong();
    Exec(db, QStringLiteral("delete from JOBLIS where JIL_JLI_NO = :JliNo"), p);
    Exec(db, QStringLiteral("delete from JOBLISTS where JLI_NO = :JliNo"), p);
    AddToChilds(db, parent, -1);
    tx.Commit();
    return {};
}

void AddJobsMessages()
{
    // Texts are registered by number. Some are halves to be put around a name: 1304, the tariff
    // name and 1305 together make one sentence.
    AddBuiltInMessages({
        {1303, "Не удалось создать новые цены."},
        {1304, "Цены по тарифу <"},
        {1305, "> созданы."},
        {1306, "Цены по тарифу <"},
        {1307, "> удалены."},
        {1308, "Не удалось удалить цены."},
        {1309, "Введите наименование и код услуги."},
        {1312, "Укажите тариф, валюту и цену."},
        {1313, "Цена услуги по этому тарифу уже есть."},
        {1314, "Цена услуги по этому тарифу уже есть."},
        {1347, "Укажите материал и количество."},
        {1348, "Норматив расхода этого материала по услуге уже есть."},
        {1349, "Норматив расхода этого материала по услуге уже есть."},
        {1321, "Скопировать в услугу <"},
        {1322, "> нормы расхода услуги <"},
        {1323, "Удалить услугу?"},
        {1326, "Удалить цену по тарифу?"},
        {1328, "УЕТ"},
        {1329, "СБ"},
        {1330, "С нормативами расхода материалов"},
    });
}

// Sets the text before binding, then opens. It does not clear earlier parameters, so a query that
// is used again should go through ReopenBuilt.
void OpenBuilt(TQuery& q, const TBuiltSql& b)
{
    q.SetSql(b.Sql);
    for (auto it = b.Params.begin(); it != b.Params.end(); ++it)
        q.SetParam(it.key(), it.value());
    q.Open();
}

void ReopenBuilt(TQuery& q, const TBuiltSql& b, const QString& keyField, qint64 keep)
{
    q.Close();
    // A rebuilt statement may have fewer parameters than the last one, for instance no TrfNo once
    // the tariff filter is off, so the old ones are cleared before binding.
    q.ClearParams();
    OpenBuilt(q, b);
    // Returns to the row the user was on; 0 means there is none to restore. The row may have
    // dropped out under the new filter, and the result of the search is not reported.
    if (keep != 0)
        q.Locate(keyField, keep);
}
