#include "finance/services/OjbsSql.h"

#include "core/ui/DictForm.h"

#include <QDateTime>

#include <algorithm>

namespace {

constexpr double HiddenPayMethod = 121;

const char* const RoleColumns[] = {"OJB_DOC_NO", "OJB_MED_NO", "OJB_ME3_NO", "OJB_ME4_NO"};

const QString SumPrc = QStringLiteral("SUM(OJB_JOB_PRC*OJB_JOB_QNT*OJB_CUR_RATE)");
const QString SumPrk = QStringLiteral("SUM(OJB_JOB_PRC*OJB_JOB_QNT*OJB_JOB_KO*OJB_CUR_RATE)");

struct TBuild
{
    QStringList Lines;
    QVariantMap Params;
    void Add(const QString& line) { Lines << line; }
    void Key(const TOjbKey& k, const QString& column, const QString& param)
    {
        if (!k.Applies())
            return;
        Lines << QStringLiteral("  and (%1 = :%2)").arg(column, param);
        Params.insert(param, *k.No);
    }
    void Filter(const TSqlFilter& f)
    {
        for (const QString& l : f.Lines)
            Lines << QStringLiteral("  ") + l;
        for (auto it = f.Params.begin(); it != f.Params.end(); ++it)
            Params.insert(it.key(), it.value());
    }
    TOjbsSql Done(const QString& order) const
    {
        return {Lines.join(u'\n') + QStringLiteral("\norder by ") + order, Params};
    }
};

// Both days whole: from the first day's midnight up to, not including, the day after the last.
void Period(TBuild& b, const TOjbsFilter& f, const QString& column)
{
    b.Add(QStringLiteral("  and (%1 >= :DateFrom) and (%1 < :DateTo)").arg(column));
    b.Params.insert(QStringLiteral("DateFrom"), QDateTime(f.From, QTime(0, 0)));
    b.Params.insert(QStringLiteral("DateTo"), QDateTime(f.To.addDays(1), QTime(0, 0)));
}

bool PeriodOn(const TOjbsFilter& f)
{
    return f.ByDate && f.From.isValid() && f.To.isValid();
}

void Org(TBuild& b, const TOjbsFilter& f, const QString& cardColumn)
{
    if (!f.Org.Applies())
        return;
    const QString col = f.OrgByCard ? cardColumn : QStringLiteral("ORD_ORG_NO");
    if (*f.Org.No == 0)
        b.Add(QStringLiteral("  and ((%1 = 0) or (%1 is null))").arg(col));
    else
        b.Key(f.Org, col, QStringLiteral("OrgNo"));
}

void Code(TBuild& b, bool on, const QString& text, const char* column, const char* param)
{
    if (!on || text.isEmpty())
        return;
    b.Add(QStringLiteral("  and (%1 like :%2 escape '\\')")
              .arg(QLatin1String(column), QLatin1String(param)));
    b.Params.insert(QLatin1String(param), u'%' + EscapeLike(text) + u'%');
}

void Type(TBuild& b, const TOjbsFilter& f)
{
    if (f.Services == f.Goods)
        return;
    b.Add(QStringLiteral("  and (JOB_TYPE = :JobType)"));
    b.Params.insert(QStringLiteral("JobType"),
                    f.Services ? QStringLiteral("У") : QStringLiteral("Т"));
}

// The filters the lists share after the organisation: type, persons, keys.
void Keys(TBuild& b, const TOjbsFilter& f)
{
    Type(b, f);
    for (int i = 0; i < 4; ++i)
        b.Key(f.Doc[i], QLatin1String(RoleColumns[i]), QStringLiteral("Doc%1").arg(i + 1));
    b.Key(f.Pat, QStringLiteral("OJB_PAT_NO"), QStringLiteral("PatNo"));
    b.Key(f.Dia, QStringLiteral("OJB_DIA_NO"), QStringLiteral("DiaNo"));
    b.Key(f.Job, QStringLiteral("OJB_JOB_NO"), QStringLiteral("JobNo"));
    b.Key(f.Obj, QStringLiteral("OJB_OBJ_NO"), QStringLiteral("ObjNo"));
    b.Key(f.Trf, QStringLiteral("OJB_TRF_NO"), QStringLiteral("TrfNo"));
}

void Payment(TBuild& b, const TOjbsFilter& f)
{
    b.Key(f.Pmt, QStringLiteral("ORD_PMT_NO"), QStringLiteral("PmtNo"));
    if (!f.WithHidden) {
        b.Add(QStringLiteral("  and (ORD_PMT_NO <> :HiddenPmt)"));
        b.Params.insert(QStringLiteral("HiddenPmt"), HiddenPayMethod);
    }
}

QString DivColumn(const TOjbsFilter& f)
{
    switch (f.DivMode) {
    case TOjbDivMode::Specialists:
        return QStringLiteral("PRP_DIV_NO");
    case TOjbDivMode::Services:
        return QStringLiteral("JOB_DIV_NO");
    default:
        return QStringLiteral("ORD_DIV_NO");
    }
}

TSqlFilter Div(const TOjbsFilter& f, const QString& column)
{
    return DivFilter(column, f.DivOn, f.DivNo, f.DivChildren);
}

// The group joins the lines by its members, so that a line counts once per group holding it.
QString GroupJoin(const TOjbsFilter& f, TBuild& b)
{
    if (!f.Jli.Applies())
        return {};
    b.Params.insert(QStringLiteral("JliNo"), *f.Jli.No);
    return QStringLiteral("\n  join JOBLIS on (JIL_JOB_NO = JOB_NO) and (JIL_JLI_NO = :JliNo)");
}

// The main window's division filter splits between a line and its specialist's staffing: the
// specialists' division is read of the staffing rows (StaffCondition), any other of the line.
TSqlFilter LineDiv(const TOjbsFilter& f, const TSqlFilter& div)
{
    return f.DivMode == TOjbDivMode::Specialists ? TSqlFilter{} : div;
}
TSqlFilter StaffDiv(const TOjbsFilter& f, const TSqlFilter& div)
{
    return f.DivMode == TOjbDivMode::Specialists ? div : TSqlFilter{};
}

// The staffing of a line's specialist (`column`) as a condition of the line: with "Только по
// штатным сотрудникам" he has a staffing row, with the specialists' division filter one of that
// division (`staffDiv`). A line counts once however many staffing rows its specialist has: joined
// to the rows, a line of a specialist with two of them counted twice in every list and summary.
void StaffCondition(TBuild& b, const TOjbsFilter& f, const QString& column,
                    const TSqlFilter& staffDiv)
{
    if (!f.StaffOnly && staffDiv.Lines.isEmpty())
        return;
    QString sql =
        QStringLiteral("  and exists (select 1 from POSPER%1 where (PRP_PER_NO = %2)")
            .arg(staffDiv.Tables, column);
    for (const QString& l : staffDiv.Lines)
        sql += u' ' + l;
    b.Add(sql + u')');
    for (auto it = staffDiv.Params.begin(); it != staffDiv.Params.end(); ++it)
        b.Params.insert(it.key(), it.value());
}

struct TSortEntry
{
    const char* Column;
    const char* Sql;
};

// The columns a page's title click sorts by, with the replacements of the name and sum columns.
// Computed columns the window fills (CalcCheck, the converted columns, CURNAME) are not listed.
const TSortEntry DetailSorts[] = {
    {"OJB_NO", "OJB_NO"},
    {"OJB_ORD_NO", "OJB_ORD_NO"},
    {"OJB_DIA_NO", "OJB_DIA_NO"},
    {"OJB_JOB_NO", "OJB_JOB_NO"},
    {"OJB_DATE", "OJB_DATE"},
    {"OBJ_CODE", "OBJ_CODE"},
    {"DIA_CODE", "DIA_CODE"},
    {"DIA_TEXT", "DIA_TEXT"},
    {"JOB_DENOTE", "JOB_DENOTE"},
    {"JOB_NAME", "JOB_NAME"},
    {"OJB_JOB_QNT", "OJB_JOB_QNT"},
    {"OJB_JOB_PRC", "OJB_JOB_PRC"},
    {"CALC_TOT_PRC", "CALC_TOT_PRC"},
    {"CALC_TOT_PRK", "CALC_TOT_PRK"},
    {"CUR_DENOTE", "CUR_DENOTE"},
    {"OJB_USD_RATE", "OJB_USD_RATE"},
    {"OJB_DOC_NO", "OJB_DOC_NO"},
    {"OJB_MED_NO", "OJB_MED_NO"},
    {"OJB_ME3_NO", "OJB_ME3_NO"},
    {"OJB_ME4_NO", "OJB_ME4_NO"},
    {"OJB_PAT_NO", "OJB_PAT_NO"},
    {"PER_PASPORT_NUM", "P.PER_PASPORT_NUM"},
    {"PER_FULL_NAME", "P.PER_FULL_NAME, OJB_DATE, JOB_DENOTE"},
    {"PER_FULL_NAME_1", "PER_FULL_NAME_1, OJB_DATE, JOB_DENOTE"},
    {"PER_FULL_NAME_2", "PER_FULL_NAME_2, OJB_DATE, JOB_DENOTE"},
    {"PER_FULL_NAME_3", "PER_FULL_NAME_3, OJB_DATE, JOB_DENOTE"},
    {"PER_FULL_NAME_4", "PER_FULL_NAME_4, OJB_DATE, JOB_DENOTE"},
};
const TSortEntry ServiceSorts[] = {
    {"OJB_JOB_NO", "OJB_JOB_NO"}, {"JOB_NAME", "JOB_NAME"}, {"JOB_DENOTE", "JOB_DENOTE"},
    {"JOB_UET", "JOB_UET"},       {"SUM_QNT", "SUM_QNT"},   {"SUM_PRC", "SUM_PRC"},
    {"SUM_PRK", "SUM_PRK"},       {"DIA_CODE", "DIA_CODE"},
};
const TSortEntry GroupSorts[] = {
    {"JLI_NO", "JLI_NO"},   {"JLI_CODE", "JLI_CODE"}, {"JLI_NAME", "JLI_NAME"},
    {"SUM_UET", "SUM_UET"}, {"SUM_QNT", "SUM_QNT"},   {"SUM_PRC", "SUM_PRC"},
    {"SUM_PRK", "SUM_PRK"},
};
const TSortEntry SpecialistSorts[] = {
    {"PER_NO", "PER_NO"},        {"PER_FULL_NAME", "PER_FULL_NAME"},
    {"SUM_UET", "SUM_UET"},      {"SUM_QNT", "SUM_QNT"},
    {"SUM_PRC", "SUM_PRC"},      {"SUM_PRK", "SUM_PRK"},
    {"Salary", "PER_FULL_NAME"}, {"PER_STAFF_TARIF", "PER_STAFF_TARIF"},
};
const TSortEntry ClientSorts[] = {
    {"PER_NO", "PER_NO"},     {"PER_FULL_NAME", "PER_FULL_NAME"},
    {"ORG_NAME", "ORG_NAME"}, {"SUM_UET", "SUM_UET"},
    {"SUM_QNT", "SUM_QNT"},   {"SUM_PRC", "SUM_PRC"},
    {"SUM_PRK", "SUM_PRK"},
};

template <size_t N> QString Find(const TSortEntry (&list)[N], const QString& column)
{
    for (const TSortEntry& e : list)
        if (column == QLatin1String(e.Column))
            return QLatin1String(e.Sql);
    return {};
}

// A page's order, the default when the sort names nothing the page sorts by.
QString Order(TOjbPage page, const TOjbSort& sort, bool byDiagnoses, const QString& tie)
{
    QString o = OjbsOrderOf(page, sort, byDiagnoses);
    if (o.isEmpty())
        o = OjbsOrderOf(page, {}, byDiagnoses);
    return o + tie;
}

} // namespace

void TOjbSort::Toggle(const QString& column)
{
    Column = column;
    Dir = Dir == QLatin1String(" DESC") ? QStringLiteral(" ASC") : QStringLiteral(" DESC");
}

QString OjbsDefaultSort(TOjbPage page)
{
    switch (page) {
    case TOjbPage::Detail:
        // The line's date and then its key: read along the date index, so that the first rows
        // of a list of any length come at once.
        return QStringLiteral("OJB_DATE");
    case TOjbPage::Services:
        return QStringLiteral("JOB_NAME");
    case TOjbPage::Groups:
        return QStringLiteral("JLI_CODE");
    default:
        return QStringLiteral("PER_FULL_NAME");
    }
}

QString OjbsOrderOf(TOjbPage page, const TOjbSort& sort, bool byDiagnoses)
{
    const QString column = sort.Column.isEmpty() ? OjbsDefaultSort(page) : sort.Column;
    QString sql;
    switch (page) {
    case TOjbPage::Detail:
        sql = Find(DetailSorts, column);
        break;
    case TOjbPage::Services:
        sql = Find(ServiceSorts, column);
        if (sql == QLatin1String("JOB_NAME") && byDiagnoses)
            sql = QStringLiteral("JOB_NAME, DIA_CODE");
        if (sql == QLatin1String("DIA_CODE") && !byDiagnoses)
            sql.clear();
        break;
    case TOjbPage::Groups:
        sql = Find(GroupSorts, column);
        break;
    case TOjbPage::Specialists:
        sql = Find(SpecialistSorts, column);
        break;
    case TOjbPage::Clients:
        sql = Find(ClientSorts, column);
        break;
    }
    if (sql.isEmpty())
        return {};
    const QString dir = sort.Dir.trimmed().toUpper();
    // The direction holds for every column of the clause, not the last one alone.
    if (dir == QLatin1String("DESC") || dir == QLatin1String("ASC")) {
        QStringList parts = sql.split(QStringLiteral(", "));
        for (QString& p : parts)
            p += u' ' + dir;
        sql = parts.join(QStringLiteral(", "));
    }
    return sql;
}

TOjbLinks OjbsLinksFor(TEngine engine)
{
    return engine == TEngine::PostgreSQL ? TOjbLinks::PerKey : TOjbLinks::PerLine;
}

bool OjbsNeedsCourse(const TOjbsFilter& f)
{
    return (f.Org.On && !f.OrgByCard) || f.Pmt.On ||
           (f.ByDate && f.DateType == TOjbDateType::Paid) || !f.WithHidden ||
           (f.DivOn && f.DivMode == TOjbDivMode::Course);
}

namespace {
// What the detailed list's FROM and WHERE serve: the list itself (with the names), its key-only
// driver, or the totals of its rows.
enum class TDetailUse { List, Driver, Totals };
void DetailRows(TBuild& b, const TOjbsFilter& f, TDetailUse use);
bool LooksUpLinks(const TOjbsFilter& f, const TSqlFilter& div);
QString LinksOfPeriod(TBuild& b, const TOjbsFilter& f, const TSqlFilter& div, bool course,
                      bool client);

// A sum in the register's currency: by the line's rate to the base currency, and by the dollar
// rate for the dollar; empty for any other currency.
QString Converted(const TOjbCurrency& cur, const QString& value)
{
    if (cur.CurNo != 0 && cur.CurNo == cur.UsdCurNo)
        return QStringLiteral("(%1*OJB_CUR_RATE/nullif(OJB_USD_RATE, 0))").arg(value);
    if (cur.CurNo != 0 && cur.CurNo == cur.BaseCurNo)
        return QStringLiteral("(%1*OJB_CUR_RATE)").arg(value);
    return QStringLiteral("(OJB_JOB_PRC*0 + null)");
}
// The same of an amount already multiplied by the line's rate to the base currency.
QString ConvertedAmount(const TOjbCurrency& cur, const QString& amount)
{
    if (cur.CurNo != 0 && cur.CurNo == cur.UsdCurNo)
        return QStringLiteral("(%1/nullif(OJB_USD_RATE, 0))").arg(amount);
    if (cur.CurNo != 0 && cur.CurNo == cur.BaseCurNo)
        return QStringLiteral("(%1)").arg(amount);
    return QStringLiteral("(%1*0 + null)").arg(amount);
}
} // namespace

TOjbsSql BuildOjbsDetailSql(const TOjbsFilter& f, const TOjbCurrency& cur, const TOjbSort& sort)
{
    TBuild b;
    const auto conv = [&](const QString& value) { return Converted(cur, value); };
    b.Params.insert(QStringLiteral("CurName"), cur.Denote);
    b.Add(QStringLiteral(
              "select OJB_NO, OJB_ORD_NO, OJB_DIA_NO, OJB_JOB_NO, OJB_DATE, OBJ_CODE, DIA_CODE, "
              "DIA_TEXT,\n"
              "  JOB_DENOTE, JOB_NAME, OJB_JOB_QNT, OJB_JOB_PRC, (OJB_JOB_PRC*OJB_JOB_QNT) as "
              "CALC_TOT_PRC, (OJB_JOB_PRC*OJB_JOB_QNT*OJB_JOB_KO) as CALC_TOT_PRK,\n"
              "  CUR_DENOTE, OJB_CUR_RATE, OJB_USD_RATE, OJB_DOC_NO, OJB_MED_NO, OJB_ME3_NO, "
              "OJB_ME4_NO, OJB_CHECK,\n"
              "  (select D.PER_STAFF_CODE from PERSONS D where D.PER_NO = OJB_DOC_NO) as "
              "PER_STAFF_CODE, P.PER_FULL_NAME as PER_FULL_NAME,\n"
              "  (select D.PER_FULL_NAME from PERSONS D where D.PER_NO = OJB_DOC_NO) as "
              "PER_FULL_NAME_1,\n"
              "  (select M.PER_FULL_NAME from PERSONS M where M.PER_NO = OJB_MED_NO) as "
              "PER_FULL_NAME_2,\n"
              "  (select M3.PER_FULL_NAME from PERSONS M3 where M3.PER_NO = OJB_ME3_NO) as "
              "PER_FULL_NAME_3,\n"
              "  (select M4.PER_FULL_NAME from PERSONS M4 where M4.PER_NO = OJB_ME4_NO) as "
              "PER_FULL_NAME_4,\n"
              "P.PER_PASPORT_NUM as PER_PASPORT_NUM, P.PER_ORG_NO as PER_ORG_NO, OJB_PAT_NO,\n"
              "  case when OJB_CHECK = 1 then '#' else '-' end as CalcCheck, ") +
          conv(QStringLiteral("OJB_JOB_PRC")) + QStringLiteral(" as CALC_JOBPRC_CUR, ") +
          conv(QStringLiteral("OJB_JOB_PRC*OJB_JOB_QNT")) +
          QStringLiteral(" as CALC_TOTPRC_CUR, ") +
          conv(QStringLiteral("OJB_JOB_PRC*OJB_JOB_QNT*OJB_JOB_KO")) +
          QStringLiteral(" as CALC_TOTPRK_CUR, cast(:CurName as varchar(20)) as CURNAME"));
    DetailRows(b, f, TDetailUse::List);
    return b.Done(Order(TOjbPage::Detail, sort, false, QStringLiteral(", OJB_NO")));
}

TOjbsSql BuildOjbsDetailTotalRowsSql(const TOjbsFilter& f, const TOjbCurrency& cur)
{
    TBuild b;
    if (f.Links == TOjbLinks::PerKey) {
        // Each line's amount multiplied once, as the summaries' amounts are on PostgreSQL
        // (TAmounts): the amount with the coefficient is the exact product of the same factors.
        b.Add(QStringLiteral("select OJB_JOB_QNT, ") + ConvertedAmount(cur, QStringLiteral("L_PRC")) +
              QStringLiteral(" as CALC_TOTPRC_CUR, ") +
              ConvertedAmount(cur, QStringLiteral("L_PRC*OJB_JOB_KO")) +
              QStringLiteral(" as CALC_TOTPRK_CUR\n"
                             "from (select OJB_JOB_QNT, OJB_JOB_KO, OJB_USD_RATE, "
                             "OJB_JOB_PRC*OJB_JOB_QNT*OJB_CUR_RATE as L_PRC"));
        DetailRows(b, f, TDetailUse::Totals);
        b.Add(QStringLiteral("offset 0) L"));
        return {b.Lines.join(u'\n'), b.Params};
    }
    b.Add(QStringLiteral("select OJB_JOB_QNT, ") +
          Converted(cur, QStringLiteral("OJB_JOB_PRC*OJB_JOB_QNT")) +
          QStringLiteral(" as CALC_TOTPRC_CUR, ") +
          Converted(cur, QStringLiteral("OJB_JOB_PRC*OJB_JOB_QNT*OJB_JOB_KO")) +
          QStringLiteral(" as CALC_TOTPRK_CUR"));
    DetailRows(b, f, TDetailUse::Totals);
    return {b.Lines.join(u'\n'), b.Params};
}

QString BuildOjbsDetailDriverSql(const TOjbsFilter& f, const TOjbSort& sort)
{
    // Only an order of the line's own columns can be had without the names.
    const QString order = Order(TOjbPage::Detail, sort, false, QStringLiteral(", OJB_NO"));
    for (const QString& part : order.split(QStringLiteral(", ")))
        if (!part.startsWith(QLatin1String("OJB_")))
            return {};
    TBuild b;
    b.Add(QStringLiteral("select OJB_NO"));
    DetailRows(b, f, TDetailUse::Driver);
    return b.Done(order).Sql;
}

namespace {

// The detailed list's FROM and WHERE. The list adds the diagnosis and object, which never change
// the rows (each is looked up by its key). The totals of a period by the lines' date join the
// period's courses and clients that pass (LinksOfPeriod): they read every line of the period, and
// a semi-join over the courses, which serves the list's first rows, makes PostgreSQL read every
// course and client to hash them.
void DetailRows(TBuild& b, const TOjbsFilter& f, TDetailUse use)
{
    const bool course = OjbsNeedsCourse(f);
    const bool staff = f.DivOn && f.DivMode == TOjbDivMode::Specialists;
    const bool divByCourse = f.DivMode == TOjbDivMode::Course;
    const TSqlFilter all = Div(f, DivColumn(f));
    const TSqlFilter div = LineDiv(f, all);
    const bool links =
        use == TDetailUse::Totals && f.Links == TOjbLinks::PerKey && LooksUpLinks(f, div);
    QString from = QStringLiteral("from ORDJOB\n"
                                  "  join JOBS on (OJB_JOB_NO = JOB_NO)\n"
                                  "  join CURRENCY on (OJB_JOB_CUR_NO = CURRENCY_NO)");
    if (links)
        from += LinksOfPeriod(b, f, div, course, true);
    else
        from += QStringLiteral("\n  join PERSONS P on (OJB_PAT_NO = P.PER_NO)");
    if (use == TDetailUse::List)
        from += QStringLiteral("\n  left join DIAGNOSES on (OJB_DIA_NO = DIA_NO)\n"
                               "  left join OBJECTS on (OJB_OBJ_NO = OBJ_NO)");
    from += GroupJoin(f, b);
    if (!divByCourse)
        from += div.Tables;
    b.Add(from);
    b.Add(QStringLiteral("where (1 = 1)"));
    if (f.OrgByCard && !links)
        Org(b, f, QStringLiteral("P.PER_ORG_NO"));
    Keys(b, f);
    Code(b, f.ByCode1, f.Code1, "JOB_CODE1", "Code1");
    Code(b, f.ByCode2, f.Code2, "JOB_CODE2", "Code2");
    if (PeriodOn(f) && f.DateType == TOjbDateType::Done)
        Period(b, f, QStringLiteral("OJB_DATE"));
    if (!divByCourse)
        b.Filter(div);
    if (staff)
        StaffCondition(b, f, QStringLiteral("OJB_DOC_NO"), StaffDiv(f, all));
    if (course && !links) {
        // The course's conditions as a semi-join: the list is then read along the date index and
        // its first rows come without a pass over the courses.
        TBuild c;
        if (!f.OrgByCard)
            Org(c, f, QString());
        Payment(c, f);
        if (PeriodOn(f) && f.DateType == TOjbDateType::Paid)
            Period(c, f, QStringLiteral("ORD_PAID"));
        if (divByCourse)
            c.Filter(div);
        b.Add(QStringLiteral("  and exists (select 1 from ORDERS") +
              (divByCourse ? div.Tables : QString()) +
              QStringLiteral(" where (ORD_NO = OJB_ORD_NO)\n") + c.Lines.join(u'\n') + u')');
        b.Params.insert(c.Params);
    }
}

// Whether a summary looks each line's course and client up by key instead of joining them: when
// its lines are those of a period of their own date, read along the date index, and no division
// table takes part in the course's conditions. Joined, PostgreSQL reads every course and every
// client to hash them for a month's lines.
bool LooksUpLinks(const TOjbsFilter& f, const TSqlFilter& div)
{
    return PeriodOn(f) && f.DateType == TOjbDateType::Done &&
           (f.DivMode != TOjbDivMode::Course || div.Tables.isEmpty());
}

// The conditions of a line's course and of its client, for their look-ups by key.
TBuild CourseConditions(const TOjbsFilter& f, const TSqlFilter& div)
{
    TBuild c;
    if (!f.OrgByCard)
        Org(c, f, QString());
    Payment(c, f);
    if (f.DivMode == TOjbDivMode::Course)
        c.Filter(div);
    return c;
}
TBuild ClientConditions(const TOjbsFilter& f)
{
    TBuild c;
    if (f.OrgByCard)
        Org(c, f, QStringLiteral("P.PER_ORG_NO"));
    return c;
}

// The period's lines joined to their courses (`course`) and clients (`client`) that meet their
// conditions (see LooksUpLinks), each by its key: a lateral join that the engine may not turn into
// a join of every course or client (the offset keeps it apart), so that PostgreSQL reads the
// period's lines once and looks each course and client up by its key, once a key (it caches the
// look-ups of a key it has seen). As a plain join it reads every course and every client to hash
// them for a month's lines; grouped first, it reads the lines again for each of them and expects
// so few lines that the sums no longer fit their sort. The course and the client are looked up in
// one lateral join, cached by the pair (a course's lines are mostly its client's): one look-up in
// the cache a line instead of two. A line of no course or no client matches none, as it matches
// no row looked up.
QString LinksOfPeriod(TBuild& b, const TOjbsFilter& f, const TSqlFilter& div, bool course,
                      bool client)
{
    if (!course && !client)
        return {};
    QStringList tables, keys, conditions;
    const auto link = [&](const QString& table, const QString& key, const TBuild& c) {
        tables << table;
        keys << key;
        conditions << c.Lines;
        b.Params.insert(c.Params);
    };
    if (course)
        link(QStringLiteral("ORDERS"), QStringLiteral("ORD_NO = OJB_ORD_NO"),
             CourseConditions(f, div));
    if (client)
        link(QStringLiteral("PERSONS P"), QStringLiteral("P.PER_NO = OJB_PAT_NO"),
             ClientConditions(f));
    QString joins =
        QStringLiteral("\n  cross join lateral (select 1 as KL_ONE from %1").arg(tables.front());
    if (tables.size() > 1)
        joins += QStringLiteral(" join %1 on (%2)").arg(tables.back(), keys.back());
    joins += QStringLiteral(" where (%1)").arg(keys.front());
    for (const QString& l : conditions)
        joins += QStringLiteral("\n    ") + l;
    return joins + QStringLiteral("\n    offset 0) KL");
}

// The clients summary's courses of a period (see LooksUpLinks), where only the course is looked
// up: a condition that the line's course is one of the period's courses that pass, each of the
// period's courses read and tested once, by its key, and the lines then matched to those by hash.
// Looked up line by line (LinksOfPeriod) the cache of the courses seen costs more than the look-ups
// themselves; joined instead of matched, the plan hashes the period's lines. A line of no course
// matches none.
void CoursesOfPeriod(TBuild& b, const TOjbsFilter& f, const TSqlFilter& div)
{
    b.Add(QStringLiteral("  and (OJB_ORD_NO in (select KD.OJB_ORD_NO from (select distinct "
                         "K.OJB_ORD_NO from ORDJOB K where (1 = 1)"));
    Period(b, f, QStringLiteral("K.OJB_DATE"));
    b.Add(QStringLiteral("  ) KD\n"
                         "    cross join lateral (select 1 as KL_ONE from ORDERS where (ORD_NO = "
                         "KD.OJB_ORD_NO)"));
    const TBuild c = CourseConditions(f, div);
    for (const QString& l : c.Lines)
        b.Add(QStringLiteral("    ") + l);
    b.Params.insert(c.Params);
    b.Add(QStringLiteral("    offset 0) KL offset 0))"));
}

// Each line's course (`course`) and client (`client`) looked up by key with their conditions,
// line by line: cross joined, which SQLite never moves before the tables on its left, so that the
// lines are read first (along the date index) and each course and client by its key, as a
// correlated look-up would, without a subquery run for every line. Each is found by its primary
// key (the conditions, LineLinkConditions), so a line counts once, or not at all when its course
// or client is missing or fails.
QString LineLinks(bool course, bool client)
{
    return (course ? QStringLiteral("\n  cross join ORDERS") : QString()) +
           (client ? QStringLiteral("\n  cross join PERSONS P") : QString());
}
void LineLinkConditions(TBuild& b, const TOjbsFilter& f, const TSqlFilter& div, bool course,
                        bool client)
{
    const auto link = [&](const QString& key, const TBuild& c) {
        b.Add(QStringLiteral("  and (%1)").arg(key));
        for (const QString& l : c.Lines)
            b.Add(l);
        b.Params.insert(c.Params);
    };
    if (course)
        link(QStringLiteral("ORD_NO = OJB_ORD_NO"), CourseConditions(f, div));
    if (client)
        link(QStringLiteral("P.PER_NO = OJB_PAT_NO"), ClientConditions(f));
}

bool PerLine(const TOjbsFilter& f)
{
    return f.Links == TOjbLinks::PerLine;
}

// The conditions the services, specialists and clients summaries share, in their order: keys,
// the client's organisation, the payment method, the codes, the period by the date chosen and
// the division filter. Looking the links up, the course's and the client's conditions are the
// links' (the division's too when it is the course's).
void SummaryConditions(TBuild& b, const TOjbsFilter& f, const TSqlFilter& div, bool lookUp,
                       bool client = true)
{
    b.Add(QStringLiteral("where (1 = 1)"));
    Keys(b, f);
    if (!lookUp) {
        Org(b, f, QStringLiteral("P.PER_ORG_NO"));
        Payment(b, f);
    }
    Code(b, f.ByCode1, f.Code1, "JOB_CODE1", "Code1");
    Code(b, f.ByCode2, f.Code2, "JOB_CODE2", "Code2");
    if (PeriodOn(f))
        Period(b, f,
               f.DateType == TOjbDateType::Done ? QStringLiteral("OJB_DATE")
                                                : QStringLiteral("ORD_PAID"));
    if (!lookUp || f.DivMode != TOjbDivMode::Course)
        b.Filter(div);
    if (lookUp && PerLine(f))
        LineLinkConditions(b, f, div, true, client);
}

// The course and the client of the summaries' lines: joined, looked up line by line (LineLinks)
// or the period's links that pass (LinksOfPeriod).
QString LinkJoins(TBuild& b, const TOjbsFilter& f, const TSqlFilter& div, bool lookUp,
                  bool client = true)
{
    if (lookUp && PerLine(f))
        return LineLinks(true, client);
    if (lookUp)
        return LinksOfPeriod(b, f, div, true, client);
    return QStringLiteral("\n  join PERSONS P on (OJB_PAT_NO = P.PER_NO)\n"
                          "  join ORDERS on (OJB_ORD_NO = ORD_NO)");
}

// The sums of a summary's amounts: the line's price times its quantity and rate, and that with
// the coefficient. On PostgreSQL each line's amount is multiplied once, in a subquery of the lines
// (Open ... Close; its offset keeps the planner from copying the product into both sums), and the
// amount with the coefficient is that amount times the coefficient: NUMERIC products are exact,
// so the value and its scale are those of the four factors in any order, with two products a line
// fewer. SQLite's REAL products are not exact: there each sum multiplies its own factors.
struct TAmounts
{
    bool Once = false;
    QString Prc() const { return Once ? QStringLiteral("SUM(L_PRC)") : SumPrc; }
    QString Prk() const { return Once ? QStringLiteral("SUM(L_PRC*OJB_JOB_KO)") : SumPrk; }
    // The lines' subquery with `columns` for the groups and the other sums (its quantity and
    // coefficient besides), before the FROM of the lines.
    void Open(TBuild& b, const QString& columns) const
    {
        if (Once)
            b.Add(QStringLiteral("from (select %1, OJB_JOB_QNT, OJB_JOB_KO, "
                                 "OJB_JOB_PRC*OJB_JOB_QNT*OJB_CUR_RATE as L_PRC")
                      .arg(columns));
    }
    // After the lines' conditions.
    void Close(TBuild& b) const
    {
        if (Once)
            b.Add(QStringLiteral("offset 0) L"));
    }
};
TAmounts AmountsOf(const TOjbsFilter& f)
{
    return {f.Links == TOjbLinks::PerKey};
}

// The grouping of a summary's sums per key where the keys are few beside the lines (the services,
// the specialists). On PostgreSQL the keys' sums are hashed as the lines are read, so that only the
// groups' sums are held, where a sort first holds and orders every line of the period (the most of
// a month's summary of the specialists, much of it in memory the server maps anew for every run).
// Its planner, which costs the look-ups of the lines far above either, takes hashing and sorting
// for the same price and keeps the sorted lines; beside the set of all lines, whose row the having
// clause leaves out, it hashes the keys and sums all lines in the same pass. It then expects a row
// or two of the having clause, so what joins the sums is to be a look-up by key. SQLite has no
// grouping sets and groups as before.
QString GroupByHashing(const TOjbsFilter& f, const QString& key)
{
    if (f.Links != TOjbLinks::PerKey)
        return QStringLiteral("group by %1").arg(key);
    return QStringLiteral("group by grouping sets ((%1), ()) having grouping(%1) = 0").arg(key);
}

// Whether the summaries' conditions read the line's service: its type, its codes, its group or
// its division.
bool ConditionsReadTheService(const TOjbsFilter& f)
{
    return f.Services != f.Goods || (f.ByCode1 && !f.Code1.isEmpty()) ||
           (f.ByCode2 && !f.Code2.isEmpty()) || f.Jli.Applies() ||
           (f.DivOn && f.DivMode == TOjbDivMode::Services);
}

} // namespace

// The period's lines are summed per service (and diagnosis) first and the services' names join
// those sums: the names are sorted and grouped for a few thousand rows, not for every line. The
// sums group by the key as an expression (+), so that SQLite does not walk the whole index of
// the key for its order in place of the period's dates when the file has no statistics. Without
// the diagnoses, PostgreSQL hashes the services' sums (GroupByHashing) and names each service by
// its key; a service then has one row of sums, which is its row.
TOjbsSql BuildOjbsServiceSql(const TOjbsFilter& f, bool byDiagnoses, const TOjbSort& sort)
{
    TBuild b;
    const bool hashed = !byDiagnoses && f.Links == TOjbLinks::PerKey;
    if (hashed)
        b.Add(QStringLiteral("select S_JOB_NO as OJB_JOB_NO, JOB_NAME, JOB_DENOTE, JOB_UET, "
                             "S_QNT as SUM_QNT, S_PRC as SUM_PRC, S_PRK as SUM_PRK, "
                             "JOB_UET*S_QNT as SumUET, '' as DIA_CODE"));
    else
        b.Add(QStringLiteral("select S_JOB_NO as OJB_JOB_NO, JOB_NAME, JOB_DENOTE, JOB_UET, "
                             "SUM(S_QNT) as SUM_QNT, SUM(S_PRC) as SUM_PRC, SUM(S_PRK) as SUM_PRK, "
                             "JOB_UET*SUM(S_QNT) as SumUET, ") +
              (byDiagnoses ? QStringLiteral("coalesce(DIA_CODE, '') as DIA_CODE")
                           : QStringLiteral("'' as DIA_CODE")));
    const TAmounts amounts = AmountsOf(f);
    b.Add(QStringLiteral("from (select +OJB_JOB_NO as S_JOB_NO, ") +
          (byDiagnoses ? QStringLiteral("OJB_DIA_NO as S_DIA_NO, ") : QString()) +
          QStringLiteral("SUM(OJB_JOB_QNT) as S_QNT, ") + amounts.Prc() +
          QStringLiteral(" as S_PRC, ") + amounts.Prk() + QStringLiteral(" as S_PRK"));
    amounts.Open(b, byDiagnoses ? QStringLiteral("OJB_JOB_NO, OJB_DIA_NO")
                                : QStringLiteral("OJB_JOB_NO"));
    const TSqlFilter all = Div(f, DivColumn(f));
    const TSqlFilter div = LineDiv(f, all);
    const bool lookUp = LooksUpLinks(f, div);
    QString from = QStringLiteral("from ORDJOB");
    if (ConditionsReadTheService(f))
        from += QStringLiteral("\n  join JOBS on (OJB_JOB_NO = JOB_NO)");
    from += LinkJoins(b, f, div, lookUp);
    from += GroupJoin(f, b);
    from += div.Tables;
    b.Add(from);
    SummaryConditions(b, f, div, lookUp);
    // Specialist 1's staffing.
    StaffCondition(b, f, QStringLiteral("OJB_DOC_NO"), StaffDiv(f, all));
    amounts.Close(b);
    if (hashed) {
        b.Add(GroupByHashing(f, QStringLiteral("+OJB_JOB_NO")) +
              QStringLiteral(") S\n"
                             "  cross join lateral (select JOB_NAME, JOB_DENOTE, JOB_UET from JOBS "
                             "where (JOB_NO = S_JOB_NO) offset 0) J"));
        return b.Done(Order(TOjbPage::Services, sort, false, QStringLiteral(", OJB_JOB_NO")));
    }
    b.Add(QStringLiteral("group by +OJB_JOB_NO") +
          (byDiagnoses ? QStringLiteral(", OJB_DIA_NO") : QString()) +
          QStringLiteral(") S\n"
                         "  join JOBS on (JOB_NO = S_JOB_NO)") +
          (byDiagnoses ? QStringLiteral("\n  left join DIAGNOSES on (DIA_NO = S_DIA_NO)")
                       : QString()));
    b.Add(QStringLiteral("group by S_JOB_NO, JOB_NAME, JOB_DENOTE, JOB_UET") +
          (byDiagnoses ? QStringLiteral(", DIA_CODE") : QString()));
    return b.Done(Order(TOjbPage::Services, sort, byDiagnoses, QStringLiteral(", OJB_JOB_NO")));
}

namespace {

// The groups of a period by the lines' dates: the period's lines summed per service first, read
// along the date index with their courses and clients that pass (LinksOfPeriod), and the groups
// joined to the few services' sums (a line counts once per group holding its service). Joined to
// the groups first, SQLite reads every line of each group's services.
TOjbsSql GroupsOfServiceSums(const TOjbsFilter& f, const TOjbSort& sort, const TSqlFilter& div,
                             bool course, bool client)
{
    TBuild s;
    s.Add(QStringLiteral("select OJB_JOB_NO as S_JOB_NO, COUNT(*) as S_LINES, SUM(OJB_JOB_QNT) as "
                         "S_QNT, ") +
          SumPrc + QStringLiteral(" as S_PRC, ") + SumPrk +
          QStringLiteral(" as S_PRK\n"
                         "  from ORDJOB\n"
                         "  join JOBS on (OJB_JOB_NO = JOB_NO)") +
          (PerLine(f) ? LineLinks(course, client) : LinksOfPeriod(s, f, div, course, client)));
    s.Add(QStringLiteral("  where (1 = 1)"));
    Keys(s, f);
    Code(s, f.ByCode1, f.Code1, "JOB_CODE1", "Code1");
    Code(s, f.ByCode2, f.Code2, "JOB_CODE2", "Code2");
    Period(s, f, QStringLiteral("OJB_DATE"));
    if (PerLine(f))
        LineLinkConditions(s, f, div, course, client);
    s.Add(QStringLiteral("  group by OJB_JOB_NO"));
    TBuild b;
    b.Params = s.Params;
    b.Add(QStringLiteral("select JLI_NO, JLI_CODE, JLI_NAME, SUM(JOB_UET*S_LINES) as SUM_UET, "
                         "SUM(S_QNT) as SUM_QNT, SUM(S_PRC) as SUM_PRC, SUM(S_PRK) as SUM_PRK\n"
                         "from (") +
          s.Lines.join(u'\n') +
          // The groups' members are read group by group and each service's sums found by its
          // key; SQLite's statistics would otherwise have it try every group for every service
          // of the period (the member's key as an expression leaves it no index for that).
          QStringLiteral(") S\n"
                         "  join JOBLIS on (+JIL_JOB_NO = S_JOB_NO)\n"
                         "  join JOBLISTS on (JLI_NO = JIL_JLI_NO)\n"
                         "  join JOBS on (JOB_NO = S_JOB_NO)") +
          (f.DivMode == TOjbDivMode::Course ? QString() : div.Tables));
    b.Add(QStringLiteral("where (1 = 1)"));
    b.Key(f.Jli, QStringLiteral("JIL_JLI_NO"), QStringLiteral("JliNo"));
    if (f.DivMode != TOjbDivMode::Course)
        b.Filter(div);
    b.Add(QStringLiteral("group by JLI_NO, JLI_CODE, JLI_NAME"));
    return b.Done(Order(TOjbPage::Groups, sort, false, QStringLiteral(", JLI_NO")));
}

} // namespace

TOjbsSql BuildOjbsGroupSql(const TOjbsFilter& filter, const TOjbSort& sort)
{
    // The groups leave payment method 121 out only together with a payment-method filter:
    // without one, "+" unticked still counts the lines of every method (and of no course).
    TOjbsFilter f = filter;
    if (!f.Pmt.Applies())
        f.WithHidden = true;
    TBuild b;
    b.Add(QStringLiteral("select JLI_NO, JLI_CODE, JLI_NAME, SUM(JOB_UET) as SUM_UET, "
                         "SUM(OJB_JOB_QNT) as SUM_QNT, ") +
          SumPrc + QStringLiteral(" as SUM_PRC, ") + SumPrk + QStringLiteral(" as SUM_PRK"));
    const bool byCard = f.Org.On && f.OrgByCard;
    const bool course = (f.Org.On && !f.OrgByCard) || f.Pmt.Applies() ||
                        (f.DivOn && f.DivMode == TOjbDivMode::Course);
    TSqlFilter div;
    if (f.DivMode == TOjbDivMode::Services)
        div = Div(f, QStringLiteral("JLI_DIV_NO"));
    else if (f.DivMode == TOjbDivMode::Course)
        div = Div(f, QStringLiteral("ORD_DIV_NO"));
    const bool lookUp = LooksUpLinks(f, div);
    if (lookUp)
        return GroupsOfServiceSums(f, sort, div, course, byCard);
    QString from = QStringLiteral("from JOBLISTS\n"
                                  "  join JOBLIS on (JLI_NO = JIL_JLI_NO)\n"
                                  "  join ORDJOB on (JIL_JOB_NO = OJB_JOB_NO)\n"
                                  "  join JOBS on (OJB_JOB_NO = JOB_NO)");
    if (byCard)
        from += QStringLiteral("\n  join PERSONS P on (OJB_PAT_NO = P.PER_NO)");
    if (course)
        from += QStringLiteral("\n  join ORDERS on (OJB_ORD_NO = ORD_NO)");
    from += div.Tables;
    b.Add(from);
    b.Add(QStringLiteral("where (1 = 1)"));
    b.Key(f.Jli, QStringLiteral("JIL_JLI_NO"), QStringLiteral("JliNo"));
    Keys(b, f);
    Org(b, f, QStringLiteral("P.PER_ORG_NO"));
    if (course)
        Payment(b, f);
    Code(b, f.ByCode1, f.Code1, "JOB_CODE1", "Code1");
    Code(b, f.ByCode2, f.Code2, "JOB_CODE2", "Code2");
    if (PeriodOn(f) && f.DateType == TOjbDateType::Done)
        Period(b, f, QStringLiteral("OJB_DATE"));
    b.Filter(div);
    b.Add(QStringLiteral("group by JLI_NO, JLI_CODE, JLI_NAME"));
    return b.Done(Order(TOjbPage::Groups, sort, false, QStringLiteral(", JLI_NO")));
}

// Summed per specialist's key first, named after: the names join the period's specialists, not
// its lines. The key groups as an expression (+), as the services' key does. A specialist has
// one row, each of his lines counted once: the colour of his staffing rows' divisions, which the
// summary shows nowhere, splits no specialist into rows of the same name.
TOjbsSql BuildOjbsSpecialistSql(const TOjbsFilter& f, int role, const TOjbSort& sort)
{
    const QString column = QLatin1String(RoleColumns[std::clamp(role, 1, 4) - 1]);
    TBuild b;
    b.Add(QStringLiteral("select D.PER_NO as PER_NO, coalesce(D.PER_FULL_NAME, '') as "
                         "PER_FULL_NAME, D.PER_STAFF_TARIF as PER_STAFF_TARIF, S_UET as SUM_UET, "
                         "S_QNT as SUM_QNT, S_PRC as SUM_PRC, S_PRK as SUM_PRK, "
                         "coalesce(D.PER_STAFF_TARIF, 0)*S_PRC as Salary"));
    const TAmounts amounts = AmountsOf(f);
    b.Add(QStringLiteral("from (select +%1 as S_PER_NO, SUM(JOB_UET) as S_UET, "
                         "SUM(OJB_JOB_QNT) as S_QNT, ")
              .arg(column) +
          amounts.Prc() + QStringLiteral(" as S_PRC, ") + amounts.Prk() +
          QStringLiteral(" as S_PRK"));
    amounts.Open(b, column + QStringLiteral(", JOB_UET"));
    const TSqlFilter all = Div(f, DivColumn(f));
    const TSqlFilter div = LineDiv(f, all);
    const bool lookUp = LooksUpLinks(f, div);
    QString from = QStringLiteral("from ORDJOB\n"
                                  "  join JOBS on (OJB_JOB_NO = JOB_NO)") +
                   LinkJoins(b, f, div, lookUp);
    from += GroupJoin(f, b);
    from += div.Tables;
    b.Add(from);
    SummaryConditions(b, f, div, lookUp);
    // The staffing of the chosen role's person.
    StaffCondition(b, f, column, StaffDiv(f, all));
    amounts.Close(b);
    b.Add(GroupByHashing(f, u'+' + column) +
          QStringLiteral(") S\n"
                         "  left join PERSONS D on (D.PER_NO = S_PER_NO)"));
    return b.Done(Order(TOjbPage::Specialists, sort, false, QStringLiteral(", PER_NO")));
}

TOjbsSql BuildOjbsClientSql(const TOjbsFilter& f, const TOjbSort& sort)
{
    TBuild b;
    // Each line's amount multiplied once (TAmounts) is no faster here: the sort of the month's
    // lines by client, which holds them all, is most of the summary either way.
    const QString sums = QStringLiteral("SUM(JOB_UET) as SUM_UET, SUM(OJB_JOB_QNT) as SUM_QNT, ") +
                         SumPrc + QStringLiteral(" as SUM_PRC, ") + SumPrk +
                         QStringLiteral(" as SUM_PRK");
    const TSqlFilter all = Div(f, DivColumn(f));
    const TSqlFilter div = LineDiv(f, all);
    const bool byCourseOrg = f.Org.On && !f.OrgByCard;
    // Summed per client's key first, named after: the names and organisations join the month's
    // clients, not its lines. The course's organisation names a row of its own, so with that
    // filter the course stays joined.
    const bool lookUp = LooksUpLinks(f, div) && !byCourseOrg;
    const bool periodCourses = lookUp && !PerLine(f);
    QString from = QStringLiteral("from ORDJOB\n"
                                  "  join JOBS on (OJB_JOB_NO = JOB_NO)") +
                   (periodCourses ? QString() : LinkJoins(b, f, div, lookUp, false));
    if (!lookUp) {
        b.Add(QStringLiteral("select P.PER_NO as PER_NO, P.PER_FULL_NAME as PER_FULL_NAME, "
                             "ORG_NAME, ") +
              sums);
        if (byCourseOrg)
            from += QStringLiteral("\n  join ORGANIZATIONS on (ORD_ORG_NO = ORG_NO)");
        else
            from += QStringLiteral("\n  left join ORGANIZATIONS on (P.PER_ORG_NO = ORG_NO)");
    } else {
        b.Add(QStringLiteral("select P.PER_NO as PER_NO, P.PER_FULL_NAME as PER_FULL_NAME, "
                             "ORG_NAME, S.SUM_UET as SUM_UET, S.SUM_QNT as SUM_QNT, S.SUM_PRC as "
                             "SUM_PRC, S.SUM_PRK as SUM_PRK\n"
                             "from (select OJB_PAT_NO as KEY_NO, ") +
              sums);
    }
    from += GroupJoin(f, b);
    from += div.Tables;
    b.Add(from);
    SummaryConditions(b, f, div, lookUp, false);
    if (periodCourses)
        CoursesOfPeriod(b, f, div);
    if (f.DivMode == TOjbDivMode::Specialists)
        StaffCondition(b, f, QStringLiteral("OJB_DOC_NO"), all);
    if (!lookUp) {
        b.Add(QStringLiteral("group by P.PER_NO, P.PER_FULL_NAME, ORG_NAME"));
    } else {
        // The month's clients named by key; on PostgreSQL laterally, as their links are, which
        // it would otherwise do by hashing every client.
        b.Add(QStringLiteral("group by OJB_PAT_NO) S\n") +
              (PerLine(f)
                   ? QStringLiteral("  join PERSONS P on (P.PER_NO = S.KEY_NO)\n")
                   : QStringLiteral("  cross join lateral (select P.PER_NO, P.PER_FULL_NAME, "
                                    "P.PER_ORG_NO from PERSONS P where (P.PER_NO = "
                                    "S.KEY_NO) offset 0) P\n")) +
              QStringLiteral("  left join ORGANIZATIONS on (P.PER_ORG_NO = ORG_NO)\n"
                             "where (1 = 1)"));
        // The card's organisation is the client's: one for all the client's lines.
        if (f.OrgByCard)
            Org(b, f, QStringLiteral("P.PER_ORG_NO"));
    }
    return b.Done(Order(TOjbPage::Clients, sort, false, QStringLiteral(", PER_NO")));
}

QStringList OjbsTotalFields(TOjbPage page)
{
    switch (page) {
    case TOjbPage::Detail:
        return {QStringLiteral("OJB_JOB_QNT"), QStringLiteral("CALC_TOTPRC_CUR"),
                QStringLiteral("CALC_TOTPRK_CUR")};
    case TOjbPage::Services:
        return {QStringLiteral("SUM_QNT"), QStringLiteral("SUM_PRC"), QStringLiteral("SUM_PRK"),
                QStringLiteral("SumUET")};
    default:
        return {QStringLiteral("SUM_QNT"), QStringLiteral("SUM_PRC"), QStringLiteral("SUM_PRK"),
                QStringLiteral("SUM_UET")};
    }
}

QStringList OjbsStatusTexts(TOjbPage page, const TOjbTotals& t, const QString& denote)
{
    const double diff = t.Sum - t.SumKo;
    // An empty list has no percentage to show: 0.
    const double perc = t.Sum != 0 ? diff / t.Sum * 100 : 0;
    const QString difference =
        QString::asprintf("Разность: %8.2f (%5.2f", diff, perc) + QStringLiteral("%)");
    if (page == TOjbPage::Detail)
        return {QString::asprintf("Кол-во услуг: %8.2f", t.Qnt),
                QString::asprintf("Сумма: %10.2f ", t.Sum) + denote,
                QString::asprintf("Сумма КО: %10.2f ", t.SumKo) + denote, difference};
    return {QString::asprintf("Кол-во: %8.2f", t.Qnt), QString::asprintf("Сумма: %10.2f", t.Sum),
            page == TOjbPage::Services ? QString::asprintf("Сумма с КО: %10.2f", t.SumKo)
                                       : QString::asprintf("Сумма КО: %10.2f", t.SumKo),
            difference, QString::asprintf("УЕТ: %10.2f", t.Uet)};
}

QString OjbsHeader(TOjbPage page, const TOjbsFilter& f, int rows)
{
    const QString n = QString::number(rows);
    const bool onlyServices = f.Services && !f.Goods, onlyGoods = f.Goods && !f.Services;
    switch (page) {
    case TOjbPage::Detail:
        return (onlyServices ? QStringLiteral("Услуги - детальный перечень - ")
                : onlyGoods ? QStringLiteral("Товары - детальный перечень - ")
                            : QStringLiteral("Услуги и товары - детальный перечень - ")) +
               n;
    case TOjbPage::Services:
        return (onlyServices ? QStringLiteral("Сводка по услугам - ")
                : onlyGoods  ? QStringLiteral("Сводка по товарам - ")
                            : QStringLiteral("Сводка по услугам и товарам - ")) +
               n;
    case TOjbPage::Groups:
        return QStringLiteral("Сводка по группам услуг и товаров - ") + n;
    case TOjbPage::Specialists:
        return QStringLiteral("Сводка по специалистам - ") + n;
    case TOjbPage::Clients:
        return QStringLiteral("Сводка по клиентам - ") + n;
    }
    return n;
}
