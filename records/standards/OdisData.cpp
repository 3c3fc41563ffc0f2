/*
 * Builds the statements behind the window of standards: summary, specialists, detail lines and
 * staff, along with the captions of an edition. BuildFilter turns one TOdisFilter into joins,
 * condition lines and bound values for ORDDIA or ORDJOB; the statement functions set these into
 * their own text, gather the values with Merge and return both as a TSqlText. Nothing is run here.
 * Each statement opens its "where" with a condition of its own, so the added lines can start with
 * "and".
 */
#include "records/standards/OdisData.h"

#include "core/db/Database.h"
#include "core/db/DbError.h"
#include "core/lib/CourseLock.h"
#include "core/lib/Lib.h"
#include "core/shell/UserRights.h"
#include "records/registry/NotsData.h"

#include <QDateTime>

namespace {

constexpr int HiddenMethod = 121;

// The filter lines over one table: "ODI" for ORDDIA, "OJB" for ORDJOB. Bound names carry the
// prefix, so the two filters can stand in one statement.
TOdisFilterSql BuildFilter(const TOdisFilter& f, const QString& p)
{
    TOdisFilterSql s;
    const bool hidden = OdisShowsHidden(f);
    const TSqlFilter div =
        f.MainDivision ? MainDivFilter(QStringLiteral("ORD_DIV_NO")) : TSqlFilter();
    // ORDERS is joined once for whichever filter needs it: division, organisation and payment
    // method read its columns.
    const bool course = !div.IsEmpty() || f.ByOrg || f.ByPmt;
    // The bound name in the line and the key in Params are made from the same prefix: "Org" with
    // ODI gives :ODIOrg in both.
    const auto bind = [&](const QString& line, const QString& name, const QVariant& value) {
        s.Lines << line.arg(p + name);
        s.Params.insert(p + name, value);
    };
    if (course)
        s.From += QStringLiteral(" join ORDERS on (%1_ORD_NO = ORD_NO)").arg(p);
    // Hiding method 121 alone looks each line's course up by its key: joined, PostgreSQL reads
    // every course of the clinic for a month's lines. A line whose course is missing drops out,
    // as it does from the join.
    if (!hidden && !course)
        s.Lines << QStringLiteral("and (coalesce((select coalesce(ORD_PMT_NO, 0) from ORDERS "
                                  "where ORD_NO = %1_ORD_NO), %2) <> %2)")
                       .arg(p)
                       .arg(HiddenMethod);
    if (f.ByOrg)
        bind(QStringLiteral("and (ORD_ORG_NO = :%1)"), QStringLiteral("Org"), f.OrgNo);
    if (f.ByGroup) {
        s.From += QStringLiteral(" join DIALIS on (DIL_DIA_NO = %1_DIA_NO)").arg(p);
        bind(QStringLiteral("and (DIL_DLI_NO = :%1)"), QStringLiteral("Group"), f.GroupNo);
    }
    if (f.ByClient)
        bind(QStringLiteral("and (") + p + QStringLiteral("_PAT_NO = :%1)"), QStringLiteral("Pat"),
             f.PerNo);
    if (f.ByDia)
        bind(QStringLiteral("and (") + p + QStringLiteral("_DIA_NO = :%1)"), QStringLiteral("Dia"),
             f.DiaNo);
    if (f.ByObj)
        bind(QStringLiteral("and (") + p + QStringLiteral("_OBJ_NO = :%1)"), QStringLiteral("Obj"),
             f.ObjNo);
    if (f.ByPmt)
        bind(QStringLiteral("and (ORD_PMT_NO = :%1)"), QStringLiteral("Pmt"), f.PmtNo);
    // A course without a payment method counts as 0 and stays in; compared as null it would drop
    // out.
    if (!hidden && course)
        s.Lines << QStringLiteral("and (coalesce(ORD_PMT_NO, 0) <> %1)").arg(HiddenMethod);
    // A period with an invalid start or end is left out as a whole, not on one side.
    if (f.ByPeriod && f.From.isValid() && f.To.isValid()) {
        bind(QStringLiteral("and (") + p + QStringLiteral("_DATE >= :%1)"), QStringLiteral("From"),
             QDateTime(f.From, QTime(0, 0)));
        // The end is the next midnight, exclusive: To = 31.01.2024 gives "< 01.02.2024 00:00",
        // which keeps lines of the 31st at any hour.
        bind(QStringLiteral("and (") + p + QStringLiteral("_DATE < :%1)"), QStringLiteral("To"),
             QDateTime(f.To.addDays(1), QTime(0, 0)));
    }
    // The division's tables come last: they may be added with a comma, and PostgreSQL would tie a
    // join written after it to that table, out of reach of ORDDIA's columns. Its bound names go in
    // without the prefix.
    if (!div.IsEmpty()) {
        s.From += div.Tables;
        s.Lines << div.Lines;
        for (auto it = div.Params.begin(); it != div.Params.end(); ++it)
            s.Params.insert(it.key(), it.value());
    }
    return s;
}

void Merge(TSqlText& t, const TOdisFilterSql& s)
{
    for (auto it = s.Params.begin(); it != s.Params.end(); ++it)
        t.Params.insert(it.key(), it.value());
}

} // namespace

bool OdisShowsHidden(const TOdisFilter& f)
{
    // The right is asked again for each statement, so a ticked box alone does not show method 121.
    return f.ShowHidden && HasUserFunction(RightSeeHiddenMethod);
}

TOdisFilterSql BuildDiagnosisFilter(const TOdisFilter& f)
{
    return BuildFilter(f, QStringLiteral("ODI"));
}

TOdisFilterSql BuildServiceFilter(const TOdisFilter& f)
{
    return BuildFilter(f, QStringLiteral("OJB"));
}

// S, J and F are each grouped to one row per diagnosis before they are joined, so that counts and
// sums do not multiply one another. S decides which diagnoses appear; J and F are left joins whose
// missing rows count as 0. A standard with 5 planned services and 3 diagnoses in the period has
// PLAN_QNT 15.
TSqlText OdisSummarySql(const TOdisFilter& f, double docNo, const QString& order)
{
    TSqlText t;
    const TOdisFilterSql d = BuildDiagnosisFilter(f);
    const TOdisFilterSql s = BuildServiceFilter(f);
    Merge(t, d);
    Merge(t, s);
    QStringList lines{
        QStringLiteral("select DIA_NO, DIA_CODE, DIA_TEXT, S.DIA_COUNT, S.CLIENTS, S.DOCS,"),
        QStringLiteral("       coalesce(J.PLAN_ONE, 0) * S.DIA_COUNT as PLAN_QNT, "
                       "coalesce(F.FACT_QNT, 0) as FACT_QNT"),
        QStringLiteral("from (select ODI_DIA_NO, count(*) as DIA_COUNT, count(distinct "
                       "ODI_PAT_NO) as CLIENTS, count(distinct ODI_DOC_NO) as DOCS"),
        QStringLiteral("      from ORDDIA") + d.From,
        QStringLiteral("      where (ODI_DIA_NO is not null)")};
    // The condition goes into S alone, so FACT_QNT still sums the services under these diagnoses
    // whoever the specialist is.
    if (docNo != 0) {
        lines << QStringLiteral("      and (ODI_DOC_NO = :DocNo)");
        t.Params.insert(QStringLiteral("DocNo"), docNo);
    }
    for (const QString& l : d.Lines)
        lines << QStringLiteral("      ") + l;
    // The services done in the period, summed per diagnosis once (the period's lines are read
    // from the lines' date index).
    lines << QStringLiteral("      group by ODI_DIA_NO) S")
          << QStringLiteral("join DIAGNOSES on (DIA_NO = S.ODI_DIA_NO)")
          << QStringLiteral("left join (select JDI_DIA_NO, sum(JDI_JOB_QNT) as PLAN_ONE from "
                            "JOBDIA group by JDI_DIA_NO) J on (J.JDI_DIA_NO = DIA_NO)")
          << QStringLiteral("left join (select OJB_DIA_NO, sum(OJB_JOB_QNT) as FACT_QNT")
          << QStringLiteral("      from ORDJOB") + s.From
          << QStringLiteral("      where (OJB_DIA_NO is not null)");
    for (const QString& l : s.Lines)
        lines << QStringLiteral("      ") + l;
    // DIA_NO closes the order so that equal values keep a settled sequence between readings.
    lines << QStringLiteral("      group by OJB_DIA_NO) F on (F.OJB_DIA_NO = DIA_NO)")
          << QStringLiteral("order by ") + SafeOrderClause(order, QStringLiteral("DIA_TEXT")) +
                 QStringLiteral(", DIA_NO");
    t.Sql = lines.join(u'\n');
    return t;
}

// count(ODI_DIA_NO) passes over lines without a diagnosis, while CLIENTS counts people from those
// lines too.
TSqlText OdisDoctorsSql(const TOdisFilter& f, const QString& order)
{
    TSqlText t;
    const TOdisFilterSql d = BuildDiagnosisFilter(f);
    Merge(t, d);
    QStringList lines{
        QStringLiteral("select PER_NO, PER_FULL_NAME, S.DIA_COUNT, S.CLIENTS"),
        QStringLiteral("from (select ODI_DOC_NO, count(ODI_DIA_NO) as DIA_COUNT, count(distinct "
                       "ODI_PAT_NO) as CLIENTS"),
        QStringLiteral("      from ORDDIA") + d.From,
        QStringLiteral("      where (ODI_DOC_NO is not null)")};
    for (const QString& l : d.Lines)
        lines << QStringLiteral("      ") + l;
    lines << QStringLiteral("      group by ODI_DOC_NO) S")
          << QStringLiteral("join PERSONS on (PER_NO = S.ODI_DOC_NO)")
          << QStringLiteral("order by ") + SafeOrderClause(order, QStringLiteral("PER_FULL_NAME")) +
                 QStringLiteral(", PER_NO");
    t.Sql = lines.join(u'\n');
    return t;
}

// The inner joins let a line through only with a diagnosis, a specialist and a client that exist,
// so this list can be shorter than the counts of the summary.
TSqlText OdisDetailSql(const TOdisFilter& f, double docNo, const QString& order)
{
    TSqlText t;
    const TOdisFilterSql d = BuildDiagnosisFilter(f);
    Merge(t, d);
    QStringList lines{
        QStringLiteral("select ODI_NO, ODI_DATE, ODI_ORD_NO, ODI_PAT_NO, ODI_DOC_NO, DIA_NO, "
                       "DIA_CODE, DIA_TEXT,"),
        QStringLiteral("       P.PER_FULL_NAME as PAT_NAME, D.PER_FULL_NAME as DOC_NAME"),
        // ORDDIA leads (SQLite keeps the order of a cross join): its period is read from
        // IND_ODI_DATE, never all lines of every diagnosis through IND_ODI_DIA_NO.
        QStringLiteral("from ORDDIA"), QStringLiteral("cross join DIAGNOSES"),
        QStringLiteral("join PERSONS D on (ODI_DOC_NO = D.PER_NO)"),
        QStringLiteral("join PERSONS P on (ODI_PAT_NO = P.PER_NO)") + d.From,
        QStringLiteral("where (ODI_DIA_NO = DIA_NO)")};
    if (docNo != 0) {
        lines << QStringLiteral("and (ODI_DOC_NO = :DocNo)");
        t.Params.insert(QStringLiteral("DocNo"), docNo);
    }
    lines << d.Lines
          << QStringLiteral("order by ") +
                 SafeOrderClause(order, QStringLiteral("ODI_DATE, DIA_TEXT")) +
                 QStringLiteral(", ODI_NO");
    t.Sql = lines.join(u'\n');
    return t;
}

// The left join keeps a person without a POSPER row, before the division's lines apply, with empty
// position and division. A person with two such rows gives two lines in either mode.
TSqlText OdisStaffSql(bool staffOnly, const QString& order)
{
    TSqlText t;
    const TSqlFilter div = MainDivFilter(QStringLiteral("PRP_DIV_NO"));
    QStringList lines{
        QStringLiteral("select PER_NO, PER_FULL_NAME, PER_LAS_NAME, PER_FIR_NAME, PER_SEC_NAME, "
                       "PER_STAFF_CODE, DIV_NAME, DIV_COLOR, POS_NAME"),
        QStringLiteral("from PERSONS"),
        staffOnly ? QStringLiteral("join POSPER on (PER_NO = PRP_PER_NO)")
                  : QStringLiteral("left join POSPER on (PER_NO = PRP_PER_NO)"),
        QStringLiteral("left join POSITIONS on (PRP_POS_NO = POS_NO)"),
        QStringLiteral("left join DIVISIONS on (PRP_DIV_NO = DIV_NO)") + div.Tables,
        QStringLiteral("where (PER_STAFF = 'Персонал')")};
    // The division's lines have to be in place before "order by" is added, as they belong to the
    // "where".
    div.ApplyTo(lines, t.Params);
    lines << QStringLiteral("order by ") + SafeOrderClause(order, QStringLiteral("PER_FULL_NAME")) +
                 QStringLiteral(", PER_NO");
    t.Sql = lines.join(u'\n');
    return t;
}

// A code not named here keeps the default window and first tab captions and leaves Summary and
// Detail empty.
TOdisCaptions OdisEditionCaptions(const QString& code)
{
    TOdisCaptions c;
    if (code == QLatin1String("KARVHOME") || code == QLatin1String("KARVSALE") ||
        code == QLatin1String("KARVSTAFF") || code == QLatin1String("KARVWARE")) {
        c.Summary = QStringLiteral("Сводка по стандартам");
        c.Detail = QStringLiteral("Дорожные карты");
    } else if (code == QLatin1String("KARVFOOD")) {
        c.Summary = QStringLiteral("Сводка по стандартам");
        c.Detail = QStringLiteral("Детальный перечень стандартов");
    } else if (code == QLatin1String("KARVELIN") || code == QLatin1String("KARVDENT")) {
        c.Window = QStringLiteral("Общий учет диагнозов и контроль соблюдения стандартов");
        c.FirstTab = QStringLiteral("Сводка по диагнозам и стандартам");
        c.Summary = c.FirstTab;
        c.Detail = QStringLiteral("Детальный перечень");
    }
    return c;
}
