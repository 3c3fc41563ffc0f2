#include "scheduling/accommodation/VhssSql.h"

#include "core/db/Database.h"
#include "core/db/DbError.h"
#include "core/db/Dialect.h"

#include <QVariant>

namespace {

QString StateCondition(TVhssState s)
{
    switch (s) {
    case TVhssState::All:
        return QString();
    case TVhssState::Requests:
        return QStringLiteral("and (VIS_OBR = 1)\n");
    case TVhssState::Bookings:
        return QStringLiteral("and (VIS_ZAP = 1)\n");
    case TVhssState::Stays:
        return QStringLiteral("and (VIS_ORD = 1)\n");
    case TVhssState::CheckedOut:
        return QStringLiteral("and (VIS_ORD = 2)\n");
    case TVhssState::StaysAndCheckedOut:
        return QStringLiteral("and (VIS_ORD > 0)\n");
    case TVhssState::Repairs:
        return QStringLiteral("and (VIS_KON = 1)\n");
    case TVhssState::Unavailable:
        return QStringLiteral("and (VIS_KON = 2)\n");
    }
    return QString();
}

// Room, division and the hidden payment method.
void AddPlaceFilters(TStaySql& sql, const TVhssFilters& f)
{
    if (f.CabNo != 0) {
        sql.Text += QStringLiteral("and (VIS_CAB_NO = :CabNo)\n");
        sql.Params[QStringLiteral("CabNo")] = f.CabNo;
    }
    if (f.DivNo != 0) {
        sql.Text += QStringLiteral("and exists (select 1 from DIVCAB where (DCA_CAB_NO = "
                                   "VIS_CAB_NO) and (DCA_DIV_NO = :DivNo))\n");
        sql.Params[QStringLiteral("DivNo")] = f.DivNo;
    }
    if (!f.WithHidden)
        sql.Text += QStringLiteral("and (VIS_PMT_NO is null or VIS_PMT_NO <> 121)\n");
}

void BindPeriod(TStaySql& sql, const TVhssFilters& f)
{
    sql.Params[QStringLiteral("DateS")] = QDateTime(f.Start, QTime(0, 0));
    sql.Params[QStringLiteral("DateF")] = QDateTime(f.End, QTime(0, 0));
}

// The list's period: a stay is out when all six dates lie before the start or all after the end.
// That is, it is in when one of its dates lies on or after the start and one on or before the end
// (a date left empty counts for neither side): its latest date is not before the start and its
// earliest not after the end. Both are what the stays' span index holds
// (IND_VIS_STAY_SPAN, made by the schema), so the period reads the stays from its start on in the
// index and tests their earliest dates there too: a stay of the months after the end is passed over
// without reading its row. The period stands right after the type, before any test of the row.
QString ListPeriod(TStaySql& sql, const TDialect& d, const TVhssFilters& f)
{
    if (!f.HasPeriod())
        return {};
    BindPeriod(sql, f);
    return QStringLiteral("and (%1 >= :DateS)\nand (%2 <= :DateF)\n")
        .arg(StayLastDateExpr(d), StayFirstDateExpr(d));
}

// The days of the stays that cover each day of the calendar.
TStaySql DayStays(const TDialect& d, const TVhssFilters& f, const QString& columns,
                  const QString& groupBy)
{
    TStaySql sql;
    const QString days = f.HasPeriod() ? QStringLiteral("(DAT_DATE >= VIS_DATE_FS) and (DAT_DATE <= "
                                                        "VIS_DATE_FF) and (DAT_DATE >= :DateS) "
                                                        "and (DAT_DATE <= :DateF)")
                                       : QStringLiteral("(DAT_DATE >= VIS_DATE_FS) and (DAT_DATE <= "
                                                        "VIS_DATE_FF)");
    // The stays first, each with the days it covers. PostgreSQL joins them laterally, a range of
    // the calendar's index a stay: joined plainly, it tests every day of the period against every
    // stay (a hundred days by thousands of stays). SQLite takes that range by itself.
    if (d.Engine() == TEngine::PostgreSQL)
        sql.Text = QStringLiteral("select %1\n"
                                  "from VISITS\n"
                                  "cross join lateral (select DAT_DATE from DATES where %2 "
                                  "offset 0) D\n"
                                  "where (VIS_VTY_NO = 105)\n")
                       .arg(columns, days);
    else
        sql.Text = QStringLiteral("select %1\n"
                                  "from VISITS\n"
                                  "cross join DATES\n"
                                  "where (VIS_VTY_NO = 105)\n"
                                  "and %2\n")
                       .arg(columns, days);
    sql.Text += QStringLiteral("and (VIS_PAT_NO + 0 >= 100)\n");
    if (f.HasPeriod()) {
        sql.Text += QStringLiteral("and (VIS_DATE_FF >= :DateS)\nand (VIS_DATE_FS <= :DateF)\n");
        BindPeriod(sql, f);
    }
    sql.Text += StateCondition(f.State);
    AddPlaceFilters(sql, f);
    sql.Text += QStringLiteral("group by ") + groupBy + u'\n';
    return sql;
}

// A real client is "VIS_PAT_NO + 0 >= 100": the sum keeps the engines on the stays' own indexes
// instead of a range over the clients' one, which holds every visit.
QString DeltaDayExpr(const TDialect& d)
{
    const QString days =
        d.DaysBetweenDays(QStringLiteral("VIS_DATE_FF"), QStringLiteral("VIS_DATE_FS"));
    return QStringLiteral("case when VIS_DATE_FS is null then null when VIS_DATE_FF is null then 1 "
                          "when cast(round(abs(%1)) as integer) = 0 then 1 "
                          "else cast(round(abs(%1)) as integer) end")
        .arg(days);
}

QString NightsExpr(const TDialect& d)
{
    return QStringLiteral("sum(cast(round(%1) as integer))")
        .arg(d.DaysBetweenDays(QStringLiteral("VIS_DATE_FF"), QStringLiteral("VIS_DATE_FS")));
}

TStaySql ListBody(const TDialect& d, const TVhssFilters& f, const QString& columns)
{
    TStaySql sql;
    sql.Text = QStringLiteral("select %1\n"
                              "from VISITS V\n"
                              "join CABINETS on (VIS_CAB_NO = CAB_NO)\n"
                              "join PERSONS P on (VIS_PAT_NO = P.PER_NO)\n"
                              // A stay without its administrator is listed too.
                              "left join PERSONS A on (VIS_OPE_NO = A.PER_NO)\n"
                              "where (VIS_VTY_NO = 105)\n")
                   .arg(columns);
    sql.Text += ListPeriod(sql, d, f) + QStringLiteral("and (VIS_PAT_NO + 0 >= 100)\n");
    sql.Text += StateCondition(f.State);
    AddPlaceFilters(sql, f);
    return sql;
}

// The stays first, each with its person or room.
TStaySql Summary(const TDialect& d, const TVhssFilters& f, const QString& head,
                 const QString& table, const QString& join, const QString& groupBy,
                 const QString& order)
{
    TStaySql sql;
    sql.Text = QStringLiteral("select %1, %2 as SUMDAYS\n"
                              "from VISITS\n"
                              "cross join %3\n"
                              "where %4\n"
                              "and (VIS_VTY_NO = 105)\n")
                   .arg(head, NightsExpr(d), table, join);
    sql.Text += ListPeriod(sql, d, f) +
                QStringLiteral("and (VIS_PAT_NO + 0 >= 100)\n"
                               "and (VIS_ORD > 0)\n");
    AddPlaceFilters(sql, f);
    sql.Text += QStringLiteral("group by ") + groupBy + QStringLiteral("\norder by ") + order;
    return sql;
}

} // namespace

TStaySql ResidentsSql(const TDialect& d, const TVhssFilters& f)
{
    TStaySql sql = DayStays(
        d, f,
        QStringLiteral("DAT_DATE, count(*) as SUMVIS, sum(%1 + 1) / count(*) as STAYLENGTH")
            .arg(d.DaysBetween(QStringLiteral("VIS_DATE_FF"), QStringLiteral("VIS_DATE_FS"))),
        QStringLiteral("DAT_DATE"));
    sql.Text += QStringLiteral("order by DAT_DATE");
    return sql;
}

TStaySql RoomsSoldSql(const TDialect& d, const TVhssFilters& f)
{
    TStaySql inner = DayStays(d, f, QStringLiteral("DAT_DATE, VIS_CAB_NO"),
                              QStringLiteral("DAT_DATE, VIS_CAB_NO"));
    inner.Text = QStringLiteral("select DAT_DATE, count(*) as ROOMS\nfrom (\n") + inner.Text +
                 QStringLiteral(") T\ngroup by DAT_DATE\norder by DAT_DATE");
    return inner;
}

TStaySql StayListSql(const TDialect& d, const TVhssFilters& f, const QString& order)
{
    // The stay's own columns that the list shows, opens and filters by, not all hundred-odd of
    // the visit: its print and export read it whole, and each column read costs.
    TStaySql sql = ListBody(
        d, f,
        QStringLiteral("V.VIS_NO, V.VIS_VTY_NO, V.VIS_PAT_NO, V.VIS_CAB_NO, V.VIS_OPE_NO, "
                       "V.VIS_PAT_NAME, V.VIS_OBR, V.VIS_ZAP, V.VIS_ORD, V.VIS_KON, V.VIS_PMT_NO, "
                       "V.VIS_DATE_RS, V.VIS_DATE_RF, V.VIS_DATE_PS, V.VIS_DATE_PF, V.VIS_DATE_FS, "
                       "V.VIS_DATE_FF, P.PER_FULL_NAME, P.PER_ADDRESS1, A.PER_FULL_NAME as "
                       "PER_FULL_NAME_1, CAB_CODE, CAB_COLOR, %1 as DELTADAY")
            .arg(DeltaDayExpr(d)));
    sql.Text += QStringLiteral("order by ") + order;
    return sql;
}

TStaySql StayCountersSql(const TDialect& d, const TVhssFilters& f)
{
    return ListBody(d, f,
                    QStringLiteral("count(*), sum(case when VIS_OBR = 1 then 1 else 0 end), "
                                   "sum(case when VIS_ZAP = 1 then 1 else 0 end), "
                                   "sum(case when VIS_ORD > 0 then 1 else 0 end), "
                                   "sum(case when VIS_ORD = 2 then 1 else 0 end), "
                                   "sum(case when VIS_KON = 1 then 1 else 0 end), "
                                   "sum(case when VIS_KON = 2 then 1 else 0 end), sum(%1)")
                        .arg(DeltaDayExpr(d)));
}

TStaySql PersonDaysSql(const TDialect& d, const TVhssFilters& f, const QString& order)
{
    return Summary(d, f, QStringLiteral("PER_NO, PER_FULL_NAME"), QStringLiteral("PERSONS"),
                   QStringLiteral("(VIS_PAT_NO = PER_NO)"), QStringLiteral("PER_NO, PER_FULL_NAME"),
                   order);
}

TStaySql RoomDaysSql(const TDialect& d, const TVhssFilters& f, const QString& order)
{
    return Summary(d, f, QStringLiteral("CAB_NO, CAB_CODE, CAB_NAME"), QStringLiteral("CABINETS"),
                   QStringLiteral("(VIS_CAB_NO = CAB_NO)"),
                   QStringLiteral("CAB_NO, CAB_CODE, CAB_NAME"), order);
}

QString StayListOrderOf(const QString& field)
{
    static const std::pair<const char*, const char*> map[] = {
        {"DELTADAY", "VIS_DATE_FS, VIS_DATE_PS, VIS_DATE_RS"},
        {"VIS_DATE_FS", "VIS_DATE_FS, VIS_DATE_PS, VIS_DATE_RS, CAB_CODE"},
        {"VIS_DATE_PS", "VIS_DATE_PS, VIS_DATE_FS, CAB_CODE"},
        {"VIS_DATE_RS", "VIS_DATE_RS, VIS_DATE_PS, VIS_DATE_FS, CAB_CODE"},
        {"CAB_CODE", "CAB_CODE, VIS_DATE_RS, VIS_DATE_PS, VIS_DATE_FS"},
        {"PER_FULL_NAME", "P.PER_FULL_NAME"},
        {"PER_FULL_NAME_1", "A.PER_FULL_NAME"}};
    const QString f = field.toUpper();
    for (const auto& [from, to] : map)
        if (f == QLatin1String(from))
            return QLatin1String(to);
    // Any other column of the list orders by itself; a name that is no column name orders nothing.
    for (const QChar c : f)
        if (!(c.isLetterOrNumber() || c == u'_') || c.unicode() > 127)
            return QString();
    return f;
}
