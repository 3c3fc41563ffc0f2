/*
 * Turns the pickers' filter structs into SQL text with bound parameters, reads result rows back
 * into TServicePick, and keeps the set picker's selection list. Each builder collects lines in a
 * string list and adds a parameter in the same branch as the condition that names it, so text and
 * parameters stay in step. ReadServicePick depends on the columns chosen in BuildPickJobsSql, so
 * the two must be changed together. TJobSelection stands apart from the database: it holds
 * quantities as typed and converts them only in ToResult.
 */
#include "catalogue/pickers/JobsSelData.h"

#include "catalogue/CatalogueSql.h"
#include "core/db/Query.h"
#include "core/lib/BaseLib.h"
#include "core/lib/Lib.h"
#include "core/lib/Messages.h"
#include "core/ui/DictForm.h"

#include <QMap>
#include <QStringList>

namespace {

using CatalogueSql::Str;

// The escaping belongs with the "escape" clause of the conditions that use it; without the pair, a
// typed % or _ would act as a wildcard. Empty text gives "%%", which matches every value except
// null.
QString Contains(const QString& text)
{
    return QStringLiteral("%") + EscapeLike(text) + QStringLiteral("%");
}

// A column name cannot be bound, so only names from this list reach the text: " job_name " becomes
// JOB_NAME, while "JOB_NAME desc" falls back to JOB_DENOTE. The listed columns occur in both
// select lists of BuildPickJobsSql, as ordering a "select distinct" generally requires.
QString JobsOrder(const QString& order)
{
    static const QStringList allowed{QStringLiteral("JOB_DENOTE"), QStringLiteral("JOB_NAME"),
                                     QStringLiteral("JPR_COST"),   QStringLiteral("JOB_VALID"),
                                     QStringLiteral("CUR_DENOTE"), QStringLiteral("JOB_UET"),
                                     QStringLiteral("JOB_NO")};
    const QString o = order.trimmed().toUpper();
    return allowed.contains(o) ? o : QStringLiteral("JOB_DENOTE");
}

QString GroupsOrder(const QString& order)
{
    static const QStringList allowed{QStringLiteral("JLI_CODE"), QStringLiteral("JLI_NAME"),
                                     QStringLiteral("JLI_CHILDS")};
    const QString o = order.trimmed().toUpper();
    return allowed.contains(o) ? o : QStringLiteral("JLI_CODE");
}

void Apply(const TSqlFilter& f, QStringList& lines, QVariantMap& params)
{
    f.ApplyTo(lines, params);
}

} // namespace

TBuiltSql BuildPickJobsSql(const TPickJobsFilter& f)
{
    TBuiltSql b;
    QStringList s;
    // The single picker also reads the doctor and nurse cost columns, the dollar rate and the
    // type. ReadServicePick tests for these before reading them.
    if (f.Single)
        s << QStringLiteral("select distinct JOB_NO, JOB_NAME, JOB_DENOTE, JOB_UET, JOB_NOTES, "
                            "JPR_COST, JPR_COST_DOC, JPR_COST_MED, CURRENCY_NO, CUR_DENOTE, "
                            "CUR_RATE_USD, JOB_VALID, JOB_TYPE");
    else
        s << QStringLiteral("select distinct JOB_NO, JOB_NAME, JOB_DENOTE, JOB_UET, JOB_NOTES, "
                            "JPR_COST, CURRENCY_NO, CUR_DENOTE, JOB_VALID");
    // The division filter of the set picker applies outside a group only; the single picker has
    // none on its services.
    const bool divOnJobs = !f.Single && !f.ByGroup;
    const TSqlFilter div = divOnJobs ? DivFilter(QStringLiteral("JOB_DIV_NO"), f.ByDiv,
                                                 double(f.DivNo), f.WithChildren)
                                     : TSqlFilter();
    // These are inner joins, so a service without a price row, or whose price has no matching
    // currency, is not listed. Each table added below needs its join condition further down under
    // the same test, or the rows multiply.
    QString from = QStringLiteral("from JOBS, JOBPRICES, CURRENCY");
    if (!f.Single && f.ByStandard)
        from += QStringLiteral(", JOBDIA");
    if (f.ByGroup)
        from += QStringLiteral(", JOBLIS");
    from += div.Tables;
    s << from;
    s << QStringLiteral("where (JPR_JOB_NO = JOB_NO)")
      << QStringLiteral("  and (JPR_CURRENCY_NO = CURRENCY_NO)");
    // A null JOB_VALID counts as no end date and passes.
    if (f.OnlyValid) {
        s << QStringLiteral("and ((JOB_VALID >= :PickNow) or (JOB_VALID is null))");
        b.Params.insert(QStringLiteral("PickNow"),
                        f.Now.isValid() ? f.Now : QDateTime::currentDateTime());
    }
    // Only services linked directly to the group are found, not those of its subgroups. With no
    // current group the key is 0.
    if (f.ByGroup) {
        s << QStringLiteral("and (JIL_JLI_NO = :PickJliNo)")
          << QStringLiteral("and (JIL_JOB_NO = JOB_NO)");
        b.Params.insert(QStringLiteral("PickJliNo"), f.GroupNo);
    }
    if (!f.Single && f.ByStandard) {
        s << QStringLiteral("and (JDI_JOB_NO = JOB_NO)")
          << QStringLiteral("and (JDI_DIA_NO = :PickDiaNo)");
        b.Params.insert(QStringLiteral("PickDiaNo"), f.DiagnosisNo);
    }
    // With no box ticked there is no condition and all types are listed. With only Goods ticked
    // the line becomes "JOB_TYPE in (:PickKindH, :PickKindG)".
    if (f.Single && (f.Services || f.Goods || f.Works)) {
        QStringList kinds{QStringLiteral(":PickKindH")};
        b.Params.insert(QStringLiteral("PickKindH"), JobKind::Header);
        const auto add = [&](bool on, const char* param, const QString& kind) {
            if (!on)
                return;
            kinds << QStringLiteral(":") + QLatin1String(param);
            b.Params.insert(QLatin1String(param), kind);
        };
        add(f.Services, "PickKindS", JobKind::Service);
        add(f.Goods, "PickKindG", JobKind::Goods);
        add(f.Works, "PickKindW", JobKind::Work);
        s << QStringLiteral("and (JOB_TYPE in (%1))").arg(kinds.join(QStringLiteral(", ")));
    }
    // The code is compared as typed, the name with both sides in upper case. In the All mode the
    // text is ignored.
    if (f.Mode == TPickSearchMode::ByCode) {
        s << QStringLiteral("and (JOB_DENOTE like :PickText escape '\\')");
        b.Params.insert(QStringLiteral("PickText"), Contains(f.Text));
    } else if (f.Mode == TPickSearchMode::ByName) {
        s << QStringLiteral("and (UPPER(JOB_NAME) like :PickText escape '\\')");
        b.Params.insert(QStringLiteral("PickText"), Contains(f.Text.toUpper()));
    }
    if (f.TariffNo != 0) {
        s << QStringLiteral("and (JPR_TRF_NO = :PickTrfNo)");
        b.Params.insert(QStringLiteral("PickTrfNo"), f.TariffNo);
    }
    Apply(div, s, b.Params);
    // Inside a group the set picker drops the room filter, as it does the division filter; the
    // single picker applies the room everywhere.
    if (f.Single || !f.ByGroup)
        Apply(CheckedFilter(QStringLiteral("JOB_CAB_NO"), f.ByRoom, f.RoomNo), s, b.Params);
    s << QStringLiteral("order by ") + JobsOrder(f.Order);
    b.Sql = s.join(u'\n');
    return b;
}

TBuiltSql BuildPickGroupsSql(const TPickGroupsFilter& f)
{
    TBuiltSql b;
    QStringList s;
    // Division and room narrow the top level only. Once inside a group, its children are shown
    // whatever their division or room.
    const TSqlFilter div = f.Level == 0 ? DivFilter(QStringLiteral("JLI_DIV_NO"), f.ByDiv,
                                                    double(f.DivNo), f.WithChildren)
                                        : TSqlFilter();
    s << QStringLiteral("select J.*, DIV_COLOR");
    // The left join keeps groups that have no division; they come back with a null colour.
    s << QStringLiteral("from JOBLISTS J left join DIVISIONS on (DIV_NO = J.JLI_DIV_NO)") +
             div.Tables;
    // Always true, so every later condition can start with "and".
    s << QStringLiteral("where (1 = 1)");
    if (f.Level != 0) {
        s << QStringLiteral("and ((J.JLI_JLI_NO = :PickLevel) or (J.JLI_JLI_NO = -1))");
        b.Params.insert(QStringLiteral("PickLevel"), f.Level);
    } else {
        Apply(div, s, b.Params);
        Apply(CheckedFilter(QStringLiteral("JLI_CAB_NO"), f.ByRoom, f.RoomNo), s, b.Params);
        s << QStringLiteral("and (J.JLI_JLI_NO = 0)");
    }
    s << QStringLiteral("order by J.") + GroupsOrder(f.Order);
    b.Sql = s.join(u'\n');
    return b;
}

qint64 ParentJobGroup(TDatabase& db, qint64 group)
{
    TQuery q(&db);
    q.SetSql(QStringLiteral("select JLI_JLI_NO from JOBLISTS where JLI_NO = :JliNo"));
    q.SetParam(QStringLiteral("JliNo"), group);
    q.Open();
    // The 0 for an unknown group is the same value that Level uses for the top of the tree.
    return q.Eof() ? 0 : q.Fields(0).AsLargeInt();
}

// Each part brings its own " - ", so services and works together give "Услуги - Работы - ", ready
// for text to follow.
QString PickKindsCaption(bool services, bool goods, bool works)
{
    QString caption;
    if (services)
        caption += Str("Услуги - ");
    if (goods)
        caption += Str("Товары - ");
    if (works)
        caption += Str("Работы - ");
    return caption.isEmpty() ? Str("Услуги / товары - ") : caption;
}

TServicePick ReadServicePick(TQuery& q)
{
    const auto f = [&q](const char* name) { return q.FieldByName(QLatin1String(name)); };
    // The set picker's statement lacks some columns. Those are read only when present, and
    // otherwise the pick keeps its default values.
    const auto has = [&q](const char* name) { return q.HasField(QLatin1String(name)); };
    TServicePick p;
    p.JobNo = f("JOB_NO").AsFloat();
    p.Name = f("JOB_NAME").AsString();
    p.Denote = f("JOB_DENOTE").AsString();
    p.Uet = f("JOB_UET").AsFloat();
    p.Notes = f("JOB_NOTES").AsString();
    p.Valid = f("JOB_VALID").IsNull() ? QDate() : f("JOB_VALID").AsDate();
    p.Cost = f("JPR_COST").AsFloat();
    p.CurrencyNo = f("CURRENCY_NO").AsFloat();
    p.CurDenote = f("CUR_DENOTE").AsString();
    if (has("JOB_TYPE"))
        p.Type = f("JOB_TYPE").AsString();
    if (has("JPR_COST_DOC"))
        p.CostDoc = f("JPR_COST_DOC").AsFloat();
    if (has("JPR_COST_MED"))
        p.CostMed = f("JPR_COST_MED").AsFloat();
    if (has("CUR_RATE_USD"))
        p.CurRateUsd = f("CUR_RATE_USD").AsFloat();
    return p;
}

// --- the selection list
// ---------------------------------------------------------------------------

void TJobSelection::Add(const QString& code, const QString& name, qint64 jobNo)
{
    // A new list holds one blank row: the first Add fills it and Count stays 1, the second appends
    // and Count becomes 2. Adding the same service again makes another row; quantities are not
    // merged.
    if (FRows.isEmpty() || !FRows.last().Name.isEmpty())
        FRows.append(TRow());
    FRows.last() = TRow{code, name, QStringLiteral("1"), jobNo};
}

void TJobSelection::Remove(int index)
{
    if (index < 0 || index >= FRows.size())
        return;
    // The last row is blanked rather than removed, so Add and the grid always have a row to work
    // with.
    if (FRows.size() == 1)
        FRows[0] = TRow();
    else
        FRows.removeAt(index);
}

// Rows are gathered in a local list, so `out` is left untouched when a quantity is rejected.
bool TJobSelection::ToResult(QList<TServiceSetRow>& out, int& badRow) const
{
    QList<TServiceSetRow> rows;
    for (int i = 0; i < FRows.size(); ++i) {
        const TRow& r = FRows[i];
        // Blank rows are skipped but still counted in `badRow`: with a blank first row and "x" as
        // the quantity in the second, it is 2.
        if (r.JobNo == 0 && r.Name.isEmpty())
            continue;
        TServiceSetRow row;
        row.Code = r.Code;
        row.Name = r.Name;
        row.JobNo = double(r.JobNo);
        const QString typed = r.Quantity.trimmed();
        // An empty quantity is accepted as 0, and so is a typed 0.
        if (typed.isEmpty()) {
            row.Quantity = 0;
        } else {
            const std::optional<double> quantity = TextToFloat(typed);
            row.Quantity = quantity.value_or(-1);
            if (!quantity || row.Quantity < 0) {
                badRow = i + 1;
                return false;
            }
        }
        rows << row;
    }
    out = rows;
    return true;
}

// Some keys share a wording, such as 1335 and 1345, so a changed text may have to be changed in
// both places.
void AddJobsPickMessages()
{
    AddBuiltInMessages({{1335, "по коду"},
                        {1336, "по наименованию"},
                        {1341, "Код"},
                        {1342, "Наименование"},
                        {1343, "Кол-во"},
                        {1345, "по коду"},
                        {1346, "по наименованию"}});
}
