#include "finance/payroll/OslsSql.h"

#include "core/db/Database.h"
#include "core/db/Dialect.h"
#include "core/db/Query.h"

#include <QDateTime>
#include <QHash>

#include <algorithm>
#include <cmath>
#include <map>

namespace {

constexpr double HiddenPayMethod = 121;
const char* const Codes[] = {"DOC", "MED", "ME3", "ME4"};

QString RoleNo(int role)
{
    return QStringLiteral("OJB_%1_NO").arg(OslsRoleCode(role));
}

// The lines' table of the sums of a period. SQLite's statistics have it read a month's lines
// along the specialist-and-date index, skipping from specialist to specialist, when no specialist
// is chosen: each line is then fetched out of the table's order, and a month's general statement
// took half as long again as along the date index. With the first specialist chosen that index
// is the one to read, and the engine is left to choose.
QString LinesOfPeriod(const TOslsFilter& f)
{
    const bool along = f.Engine == TEngine::SQLite && f.DateIndex && f.ByDate && f.From.isValid() &&
                       f.To.isValid() && !(f.ByDoc[0] && f.DocNo[0] != 0);
    return along ? QStringLiteral("ORDJOB indexed by IND_OJB_DATE") : QStringLiteral("ORDJOB");
}

struct TBuild
{
    QStringList Lines;
    QVariantMap Params;
    void Period(const TOslsFilter& f, const QString& column)
    {
        if (!f.ByDate || !f.From.isValid() || !f.To.isValid())
            return;
        Lines << QStringLiteral("  and (%1 >= :DateFrom) and (%1 < :DateTo)").arg(column);
        Params.insert(QStringLiteral("DateFrom"), QDateTime(f.From, QTime(0, 0)));
        Params.insert(QStringLiteral("DateTo"), QDateTime(f.To.addDays(1), QTime(0, 0)));
    }
    void Doc(const TOslsFilter& f, int role)
    {
        const int i = role - 1;
        if (!f.ByDoc[i] || f.DocNo[i] == 0)
            return;
        Lines << QStringLiteral("  and (%1 = :Doc%2)").arg(RoleNo(role)).arg(role);
        Params.insert(QStringLiteral("Doc%1").arg(role), f.DocNo[i]);
    }
    // The lines of courses of method 121 left out of a list: a semi-join, which the engines plan
    // along the list's order.
    void Hidden(const TOslsFilter& f)
    {
        if (f.SeeHidden)
            return;
        Lines << QStringLiteral("  and not exists (select 1 from ORDERS H where (H.ORD_NO = "
                                "OJB_ORD_NO) and (H.ORD_PMT_NO = :HiddenPmt))");
        Params.insert(QStringLiteral("HiddenPmt"), HiddenPayMethod);
    }
    // The same for a sum of a period's lines: each line's course looked up by its key (HiddenLink)
    // and the line kept when it is of no course of method 121 (HiddenLinkCondition). The lines
    // are read along the date index and each course is looked up by its key, not hashed whole:
    // SQLite never moves the right table of a left join before its left one; PostgreSQL's
    // lateral look-up, kept apart by its offset, is made once a course (it caches the look-ups of
    // a key it has seen, and a course's lines are mostly of one month), and it yields a row for
    // a line that counts, so that the planner expects the period's lines to count, not a few of
    // them (which had it sort them all before summing them). A count subquery ran for every line.
    QString HiddenLink(const TOslsFilter& f)
    {
        if (f.SeeHidden)
            return {};
        Params.insert(QStringLiteral("HiddenPmt"), HiddenPayMethod);
        if (f.Engine == TEngine::PostgreSQL)
            return QStringLiteral("\n  cross join lateral (select 1 as KL_SHOWN where not exists "
                                  "(select 1 from ORDERS H where (H.ORD_NO = OJB_ORD_NO) and "
                                  "(H.ORD_PMT_NO = :HiddenPmt)) offset 0) H");
        return QStringLiteral(
            "\n  left join ORDERS H on (H.ORD_NO = OJB_ORD_NO) and (H.ORD_PMT_NO = :HiddenPmt)");
    }
    void HiddenLinkCondition(const TOslsFilter& f)
    {
        if (!f.SeeHidden && f.Engine != TEngine::PostgreSQL)
            Lines << QStringLiteral("  and (H.ORD_NO is null)");
    }
    void Paid(const TOslsFilter& f)
    {
        if (f.PaidOnly)
            Lines << QStringLiteral("  and (ORDERS.ORD_PAID is not null)");
    }
    TOslsSql Done() const { return {Lines.join(u'\n'), Params}; }
};

// The grouping of the sums per person of a role. On PostgreSQL the few persons' sums are hashed
// as the lines are read, where a sort first holds and orders every line of the period; its
// planner, which costs the look-ups of the lines far above either, takes the two for the same
// price and keeps the sorted lines, and beside the set of all lines (whose row the having clause
// leaves out) it hashes the persons and sums all lines in the same pass. SQLite has no grouping
// sets.
QString GroupPerPerson(const TOslsFilter& f, const QString& key)
{
    if (f.Engine != TEngine::PostgreSQL)
        return QStringLiteral("group by %1").arg(key);
    return QStringLiteral("group by grouping sets ((%1), ()) having grouping(%1) = 0").arg(key);
}

// The course by its table's name: the look-up of method 121 names it H.
const QString PaidJoin = QStringLiteral("\n  join ORDERS on (OJB_ORD_NO = ORDERS.ORD_NO)");

QDateTime Midnight(const QDate& d)
{
    return QDateTime(d, QTime(0, 0));
}

} // namespace

QString OslsRoleCode(int role)
{
    return QLatin1String(Codes[std::clamp(role, 1, 4) - 1]);
}

QString OslsOrderOf(const QString& field)
{
    // The name columns sort by the names themselves.
    static const QStringList plain = {"PAT_NAME",          "DOC_NAME",
                                      "MED_NAME",          "ME3_NAME",
                                      "ME4_NAME",          "OJB_DATE",
                                      "JOB_DENOTE",        "JOB_NAME",
                                      "OJB_ORD_NO",        "TRF_CODE",
                                      "CALC_JOB_PRC",      "OJB_JOB_QNT",
                                      "CALC_JOB_QNT_PRC",  "CALC_JOB_QNT_PRK",
                                      "CALC_ROLE_PRC",     "CALC_ROLE_PRK",
                                      "CALC_ROLE_QNT_PRC", "CALC_ROLE_QNT_PRK",
                                      "OJB_SAL_NUM",       "OJB_DOC_NO",
                                      "OJB_MED_NO",        "OJB_ME3_NO",
                                      "OJB_ME4_NO",        "OJB_PAT_NO",
                                      "ROLE_KO",           "OJB_NO",
                                      "OJB_JOB_PRC",       "OJB_CHECK",
                                      "TRF_NAME"};
    return plain.contains(field) ? field : QString();
}

TOslsSql BuildOslsRoleSql(const TOslsFilter& f, int role, const QString& sortField)
{
    const QString c = OslsRoleCode(role);
    const QString rate = QStringLiteral("OJB_CUR_RATE");
    QStringList names;
    const auto name = [&](const QString& key, const char* alias) {
        names << QStringLiteral("(select N.PER_FULL_NAME from PERSONS N where N.PER_NO = %1) as %2")
                     .arg(key, QLatin1String(alias));
    };
    static const char* const nameAliases[] = {"DOC_NAME", "MED_NAME", "ME3_NAME", "ME4_NAME"};
    for (int r = 1; r <= 4; ++r)
        name(RoleNo(r), nameAliases[r - 1]);
    name(QStringLiteral("OJB_PAT_NO"), "PAT_NAME");
    TBuild b;
    b.Lines << QStringLiteral(
                   "select OJB_DATE, JOB_DENOTE, JOB_NAME, OJB_ORD_NO, TRF_CODE,\n"
                   "  OJB_JOB_PRC*OJB_CUR_RATE as CALC_JOB_PRC, OJB_JOB_QNT,\n"
                   "  OJB_JOB_PRC*OJB_JOB_QNT*OJB_CUR_RATE as CALC_JOB_QNT_PRC,\n"
                   "  OJB_JOB_PRC*OJB_JOB_QNT*OJB_CUR_RATE*OJB_JOB_KO as CALC_JOB_QNT_PRK,\n"
                   "  case when OJB_CHECK = 1 then '#' else '-' end as CalcCheck,\n"
                   "  OJB_%1_PRC*OJB_CUR_RATE as CALC_ROLE_PRC, OJB_%1_PRK*OJB_CUR_RATE as "
                   "CALC_ROLE_PRK,\n"
                   "  OJB_%1_PRC*OJB_JOB_QNT*OJB_CUR_RATE as CALC_ROLE_QNT_PRC,\n"
                   "  OJB_%1_PRK*OJB_JOB_QNT*OJB_CUR_RATE as CALC_ROLE_QNT_PRK,\n"
                   "  %3,\n"
                   "  OJB_SAL_NUM, OJB_DOC_NO, OJB_MED_NO, OJB_ME3_NO, OJB_ME4_NO, OJB_PAT_NO, "
                   "OJB_%1_KO as ROLE_KO,\n"
                   "  OJB_NO, OJB_JOB_NO, OJB_JOB_PRC, OJB_%1_PRC as ROLE_PRC, OJB_%1_PRK as "
                   "ROLE_PRK, OJB_JOB_PRC*%2*OJB_JOB_KO as CALC_JOB_PRK, OJB_CHECK, OJB_TRF_NO, "
                   "OJB_CUR_RATE, OJB_USD_RATE, TRF_NAME, JOB_STFS_COST, JOB_STFS_K")
                   .arg(c, rate, names.join(QStringLiteral(",\n  ")));
    // The role's own person must exist; the names are read by key, which keeps the statement's
    // joins few (PostgreSQL plans many joins slowly).
    QString from = QStringLiteral("from ORDJOB\n"
                                  "  join TARIFFS on (OJB_TRF_NO = TRF_NO)\n"
                                  "  join JOBS on (OJB_JOB_NO = JOB_NO)\n"
                                  "  join PERSONS R on (%1 = R.PER_NO)")
                       .arg(RoleNo(role));
    if (f.PaidOnly)
        from += PaidJoin;
    b.Lines << from << QStringLiteral("where (%1 <> 0)").arg(RoleNo(role));
    b.Paid(f);
    for (int r = 1; r <= 4; ++r)
        b.Doc(f, r);
    b.Period(f, QStringLiteral("OJB_DATE"));
    b.Hidden(f);
    QString order = OslsOrderOf(sortField);
    if (order.isEmpty())
        order = QStringLiteral("OJB_DATE");
    b.Lines << QStringLiteral("order by ") + order + QStringLiteral(", OJB_NO");
    return b.Done();
}

TOslsSql BuildOslsSummarySql(const TOslsFilter& f, int role)
{
    const QString c = OslsRoleCode(role);
    TBuild b;
    // Summed per person's key first, named after: the names join the few sums.
    b.Lines
        << QStringLiteral(
               "select PER_NO, PER_FULL_NAME, S.SUM_JOB as SUM_JOB, S.SUM_JOB_KO as SUM_JOB_KO, "
               "S.SUM_UET as SUM_UET, S.SUM_PAY as SUM_PAY, S.SUM_PAY_KO as SUM_PAY_KO, "
               "S.SUM_QNT as SUM_QNT\n"
               "from (select OJB_%1_NO as KEY_NO,\n"
               "  SUM(OJB_JOB_PRC*OJB_JOB_QNT*OJB_CUR_RATE) as SUM_JOB,\n"
               "  SUM(OJB_JOB_PRC*OJB_JOB_QNT*OJB_JOB_KO*OJB_CUR_RATE) as SUM_JOB_KO,\n"
               "  SUM(JOB_UET) as SUM_UET,\n"
               "  SUM(OJB_%1_PRC*OJB_JOB_QNT*OJB_CUR_RATE) as SUM_PAY,\n"
               "  SUM(OJB_%1_PRK*OJB_JOB_QNT*OJB_CUR_RATE) as SUM_PAY_KO,\n"
               "  SUM(OJB_JOB_QNT) as SUM_QNT\n"
               "from %2\n"
               "  join JOBS on (OJB_JOB_NO = JOB_NO)")
                   .arg(c, LinesOfPeriod(f)) +
               (f.PaidOnly ? PaidJoin : QString()) + b.HiddenLink(f);
    b.Lines << QStringLiteral("where (OJB_%1_NO <> 0)").arg(c);
    b.Paid(f);
    // Roles 1 and 2 take only the filters of specialists 1 and 2.
    for (int r = 1; r <= (role <= 2 ? 2 : 4); ++r)
        b.Doc(f, r);
    b.Period(f, QStringLiteral("OJB_DATE"));
    b.HiddenLinkCondition(f);
    b.Lines << GroupPerPerson(f, QStringLiteral("OJB_%1_NO").arg(c)) + QStringLiteral(") S")
            << QStringLiteral("  join PERSONS on (PER_NO = S.KEY_NO)")
            << QStringLiteral("order by PER_FULL_NAME, PER_NO");
    return b.Done();
}

TOslsSql BuildOslsStatementSql(const TOslsFilter& f)
{
    // The specialist filters of roles first..last as one condition.
    QVariantMap params;
    const auto docs = [&](int first, int last) {
        QStringList c;
        for (int role = first; role <= last; ++role) {
            if (!f.ByDoc[role - 1] || f.DocNo[role - 1] == 0)
                continue;
            c << QStringLiteral("(%1 = :Doc%2)").arg(RoleNo(role)).arg(role);
            params.insert(QStringLiteral("Doc%1").arg(role), f.DocNo[role - 1]);
        }
        return c.isEmpty() ? QStringLiteral("(1 = 1)") : c.join(QStringLiteral(" and "));
    };
    const QString first = docs(1, 2), other = docs(3, 4);
    // A line counts in the summary of a role with the paid-only filter, and in the summaries of
    // roles 3 and 4 only under the filters of specialists 3 and 4 too; it names its specialists
    // in the statement under all four filters whether paid or not.
    QString sum = QStringLiteral("((X.ROLE_NO <= 2) or (%1))").arg(other);
    if (f.PaidOnly)
        sum += QStringLiteral(" and (L.KL_PAID = 1)");
    const QString person = QStringLiteral("case X.ROLE_NO when 1 then OJB_DOC_NO when 2 then "
                                          "OJB_MED_NO when 3 then OJB_ME3_NO else OJB_ME4_NO end");
    // The period's lines are summed first per their four specialists (and whether the course is
    // paid): all that decides where a line counts. Only then is each group taken once per role,
    // so that the lines themselves are read and summed once, not once per role, and the sums
    // per role and person are grouped over the few groups.
    TBuild l;
    l.Params = params;
    l.Lines << QStringLiteral(
                   "from (select OJB_DOC_NO, OJB_MED_NO, OJB_ME3_NO, OJB_ME4_NO%1,\n"
                   "  SUM(OJB_JOB_PRC*OJB_JOB_QNT*OJB_JOB_KO*OJB_CUR_RATE) as L_JOB_KO,\n"
                   "  SUM(OJB_DOC_PRK*OJB_JOB_QNT*OJB_CUR_RATE) as L_DOC_PAY,\n"
                   "  SUM(OJB_MED_PRK*OJB_JOB_QNT*OJB_CUR_RATE) as L_MED_PAY,\n"
                   "  SUM(OJB_ME3_PRK*OJB_JOB_QNT*OJB_CUR_RATE) as L_ME3_PAY,\n"
                   "  SUM(OJB_ME4_PRK*OJB_JOB_QNT*OJB_CUR_RATE) as L_ME4_PAY,\n"
                   "  COUNT(*) as L_LINES\n"
                   "from %2\n"
                   "  join JOBS on (OJB_JOB_NO = JOB_NO)")
                   .arg(f.PaidOnly ? QStringLiteral(",\n  case when ORDERS.ORD_PAID is not null "
                                                    "then 1 else 0 end as KL_PAID")
                                   : QString(),
                        LinesOfPeriod(f));
    if (f.PaidOnly)
        l.Lines.back() += QStringLiteral("\n  left join ORDERS on (OJB_ORD_NO = ORDERS.ORD_NO)");
    l.Lines.back() += l.HiddenLink(f);
    l.Lines << QStringLiteral("where %1").arg(first);
    l.Period(f, QStringLiteral("OJB_DATE"));
    l.HiddenLinkCondition(f);
    l.Lines << QStringLiteral("group by OJB_DOC_NO, OJB_MED_NO, OJB_ME3_NO, OJB_ME4_NO%1) L")
                   .arg(f.PaidOnly ? QStringLiteral(", case when ORDERS.ORD_PAID is not null "
                                                    "then 1 else 0 end")
                                   : QString());
    TBuild b;
    b.Params = l.Params;
    // Summed per role and person key, named after: the names join the few sums, and the sums
    // are grouped by numbers alone.
    b.Lines << QStringLiteral(
                   "select S.ROLE_NO, PER_NO, PER_FULL_NAME, S.SUM_JOB_KO, S.SUM_PAY_KO, "
                   "S.IN_ROLE, S.IN_LIST\n"
                   "from (select X.ROLE_NO, %3 as KEY_NO,\n"
                   "  SUM(case when %1 then L_JOB_KO end) as SUM_JOB_KO,\n"
                   "  SUM(case when %1 then (case X.ROLE_NO when 1 then L_DOC_PAY when 2 then "
                   "L_MED_PAY when 3 then L_ME3_PAY else L_ME4_PAY end) end) as SUM_PAY_KO,\n"
                   "  SUM(case when %1 then L_LINES else 0 end) as IN_ROLE,\n"
                   "  SUM(case when %2 then L_LINES else 0 end) as IN_LIST")
                   .arg(sum, other, person)
            << l.Lines
            << QStringLiteral("  cross join (select 1 as ROLE_NO union all select 2 union all "
                              "select 3 union all select 4) X")
            << QStringLiteral("where (%1 <> 0)").arg(person)
            << QStringLiteral("group by X.ROLE_NO, %1) S").arg(person)
            << QStringLiteral("  join PERSONS on (PER_NO = S.KEY_NO)")
            << QStringLiteral("order by PER_FULL_NAME, PER_NO, S.ROLE_NO");
    return b.Done();
}

TOslsSql BuildOslsHourlySql(const TOslsFilter& f)
{
    TBuild lines;
    lines.Lines << QStringLiteral("select OJB_NO from ORDJOB where (((OJB_DOC_NO = PER_NO) and "
                                  "(OJB_DOC_NO <> 0)) or ((OJB_MED_NO = PER_NO) and (OJB_MED_NO "
                                  "<> 0)))");
    lines.Period(f, QStringLiteral("OJB_DATE"));
    lines.Hidden(f);
    TBuild b;
    b.Lines << QStringLiteral("select PER_NO, PER_FULL_NAME from PERSONS\n"
                              "  join RECEPTIONS on (RCP_DOC_NO = PER_NO)\n"
                              "where not exists (") +
                   lines.Lines.join(QStringLiteral(" ")) + u')';
    b.Params = lines.Params;
    if (f.ByDate && f.From.isValid() && f.To.isValid()) {
        b.Lines << QStringLiteral("  and (RCP_STA >= :DateFrom) and (RCP_FIN <= :DateTo)");
        b.Params.insert(QStringLiteral("DateFrom"), Midnight(f.From));
        b.Params.insert(QStringLiteral("DateTo"), Midnight(f.To.addDays(1)));
    }
    b.Lines << QStringLiteral("group by PER_NO, PER_FULL_NAME")
            << QStringLiteral("order by PER_FULL_NAME, PER_NO");
    return b.Done();
}

TOslsSql BuildOslsHoursSql(const TDialect& dialect, const QDate& from, const QDate& to)
{
    return {QStringLiteral("select RCP_DOC_NO, SUM(%1)*24 as HOURS from RECEPTIONS\n"
                           "where (RCP_STA >= :HoursFrom) and (RCP_FIN <= :HoursTo)\n"
                           "group by RCP_DOC_NO")
                .arg(dialect.DaysBetween(QStringLiteral("RCP_FIN"), QStringLiteral("RCP_STA"))),
            {{QStringLiteral("HoursFrom"), Midnight(from)},
             {QStringLiteral("HoursTo"), Midnight(to.addDays(1))}}};
}

TOslsSql BuildOslsRatesSql()
{
    return {QStringLiteral("select PRP_PER_NO, PRP_PRC_HOUR from POSPER R\n"
                           "where PRP_NO = (select MIN(F.PRP_NO) from POSPER F where F.PRP_PER_NO "
                           "= R.PRP_PER_NO)"),
            {}};
}

namespace {

void Open(TQuery& q, const TOslsSql& sql)
{
    q.SetSql(sql.Sql);
    for (auto it = sql.Params.begin(); it != sql.Params.end(); ++it)
        q.SetParam(it.key(), it.value());
    q.Open();
}

QHash<qint64, double> Values(TDatabase* db, const TOslsSql& sql)
{
    QHash<qint64, double> out;
    TQuery q(db);
    Open(q, sql);
    for (; !q.Eof(); q.Next())
        out.insert(qint64(q.Fields(0).AsFloat()), q.Fields(1).AsFloat());
    return out;
}

// Hours and rates of every person at once, filled into the rows.
void AddHours(TDatabase* db, const TOslsFilter& f, QList<TOslsRow>& rows)
{
    // The period edits count whether or not the period box is ticked.
    const QHash<qint64, double> hours =
        f.From.isValid() && f.To.isValid()
            ? Values(db, BuildOslsHoursSql(db->Dialect(), f.From, f.To))
            : QHash<qint64, double>();
    const QHash<qint64, double> rates = Values(db, BuildOslsRatesSql());
    for (TOslsRow& r : rows) {
        // To the second: the engines' day fractions are not exact.
        r.Hours = std::round(hours.value(qint64(r.PerNo)) * 3600) / 3600;
        r.HourPrc = rates.value(qint64(r.PerNo));
        r.SumRcps = r.HourPrc * r.Hours;
    }
}

QList<TOslsRow> Persons(TDatabase* db, const TOslsSql& sql)
{
    QList<TOslsRow> rows;
    TQuery q(db);
    Open(q, sql);
    for (; !q.Eof(); q.Next()) {
        TOslsRow r;
        r.PerNo = q.Fields(0).AsFloat();
        r.Name = q.Fields(1).AsString();
        rows << r;
    }
    return rows;
}

} // namespace

QList<TOslsRow> OslsGeneralStatement(TDatabase* db, const TOslsFilter& filter)
{
    TOslsFilter f = filter;
    f.Engine = db->Engine();
    QList<TOslsRow> rows;
    TQuery q(db);
    Open(q, BuildOslsStatementSql(f));
    TOslsRow row;
    bool listed = false;
    for (bool first = true;; first = false) {
        const bool end = q.Eof();
        const double perNo = end ? 0 : q.Fields(1).AsFloat();
        if (!first && (end || perNo != row.PerNo)) {
            if (listed)
                rows << row;
            row = {};
            listed = false;
        }
        if (end)
            break;
        row.PerNo = perNo;
        row.Name = q.Fields(2).AsString();
        const int i = std::clamp(q.Fields(0).AsInteger(), 1, 4) - 1;
        if (q.Fields(5).AsInteger() > 0) {
            row.Job[i] = q.Fields(3).AsFloat();
            row.Pay[i] = q.Fields(4).AsFloat();
            row.InRole[i] = true;
        }
        listed = listed || q.Fields(6).AsInteger() > 0;
        q.Next();
    }
    AddHours(db, f, rows);
    for (TOslsRow& r : rows)
        r.Total = r.SumRcps + r.Pay[0] + r.Pay[1] + r.Pay[2] + r.Pay[3];
    return rows;
}

QList<TOslsRow> OslsHourlyOnly(TDatabase* db, const TOslsFilter& f)
{
    QList<TOslsRow> rows = Persons(db, BuildOslsHourlySql(f));
    AddHours(db, f, rows);
    return rows;
}

QStringList OslsStatementTexts(const QList<TOslsRow>& rows)
{
    std::array<double, 4> job{}, pay{};
    double rcps = 0, total = 0;
    for (const TOslsRow& r : rows) {
        for (int i = 0; i < 4; ++i) {
            job[i] += r.Job[i];
            pay[i] += r.Pay[i];
        }
        rcps += r.SumRcps;
        total += r.Total;
    }
    QStringList out{QStringLiteral("Спец: %1").arg(rows.size())};
    for (int i = 0; i < 4; ++i)
        out << QString::asprintf("ВРБ %d: %8.2f", i + 1, job[i]);
    for (int i = 0; i < 4; ++i)
        out << QString::asprintf("ЗП %d: %8.2f", i + 1, pay[i]);
    out << QString::asprintf("ЗП ПЧС: %8.2f", rcps) << QString::asprintf("Итого: %8.2f", total);
    return out;
}

QStringList OslsHourlyTexts(const QList<TOslsRow>& rows)
{
    double hours = 0, rates = 0, rcps = 0;
    for (const TOslsRow& r : rows) {
        hours += r.Hours;
        rates += r.HourPrc;
        rcps += r.SumRcps;
    }
    // No rows: no average to take, 0.
    const double avg = rows.isEmpty() ? 0 : rates / rows.size();
    return {QStringLiteral("Специалистов: %1").arg(rows.size()),
            QString::asprintf("Всего часов: %8.2f", hours),
            QString::asprintf("Ср. р/час.: %8.2f", avg),
            QString::asprintf("Итого ЗП ПЧС:: %8.2f", rcps)};
}
