/*
 * Counts the clients that each advertising group or source brought, with their income, through one
 * grouped SQL statement. AdvsList picks the client table and key prefix from the list kind,
 * assembles joins, filters and ordering as text, and returns each result line as a row keyed by
 * column name. AdvsColumns names the fields of such rows that a grid shows, and AdvsTotals adds up
 * the same rows, so the field names must agree across the three. Nothing is kept between calls.
 */
#include "finance/statistics/AdvsData.h"

#include "core/db/Query.h"
#include "finance/statistics/SlsCalc.h"

#include <QDateTime>

namespace {

bool IsOrg(TAdvsList list)
{
    return list == TAdvsList::OrgGroups || list == TAdvsList::OrgSources;
}

bool BySource(TAdvsList list)
{
    return list == TAdvsList::PerSources || list == TAdvsList::OrgSources;
}

} // namespace

QList<TSlsRow> AdvsList(TDatabase* db, TAdvsList list, const TAdvsFilter& filter,
                        const QString& sortKey, bool descending)
{
    const bool org = IsOrg(list), src = BySource(list);
    const QString key = org ? QStringLiteral("ORG_NO") : QStringLiteral("PER_NO");
    const QString table = org ? QStringLiteral("ORGANIZATIONS") : QStringLiteral("PERSONS");
    const QString pfx = org ? QStringLiteral("ORG") : QStringLiteral("PER");
    const QString psaKey = org ? QStringLiteral("PSA_ORG_NO") : QStringLiteral("PSA_PER_NO");
    const QString deb = QStringLiteral("PSA_SUM_DEB*PSA_CUR_RATE_DEB*1.0");

    QString cols = QStringLiteral("ADG_NO, ADG_CODE, ADG_NAME");
    if (src)
        cols += QStringLiteral(", ADS_NO, ADS_CODE, ADS_NAME");
    // The join to the client table is an inner one, so a group without clients has no row. On the
    // source lists the source must be the client's own and also belong to the client's group.
    QString from = QStringLiteral("ADVGROUPS join %1 on ADG_NO = %2_ADG_NO").arg(table, pfx);
    if (src)
        from += QStringLiteral(" join ADVSOURCES on ADS_ADG_NO = ADG_NO and ADS_NO = %1_ADS_NO")
                    .arg(pfx);
    // The group lists keep clients without payments (until a period asks for payments in it).
    from += QStringLiteral(" %1 join PATSALDO on %2 = %3")
                .arg(src ? QStringLiteral("inner") : QStringLiteral("left"), psaKey, key);
    // The condition sits in the join, not in the where clause: on a group list a client whose
    // payments are all hidden then still counts, with no income.
    if (!filter.WithHidden)
        from += QStringLiteral(" and coalesce(PSA_PMT_NO, 0) <> %1").arg(SlsHiddenPmtNo);
    QStringList where;
    // If either date is invalid, the period is dropped and payments of any date are taken.
    const bool period = filter.ByDate && filter.From.isValid() && filter.To.isValid();
    if (period)
        where << QStringLiteral("PSA_DATE >= :F") << QStringLiteral("PSA_DATE < :T");

    // The sort key is pasted into the SQL text, so only names from this list may reach it; another
    // key leaves the order by name.
    QStringList allowed = {QStringLiteral("ADG_NO"),   QStringLiteral("ADG_CODE"),
                           QStringLiteral("ADG_NAME"), QStringLiteral("CNT"),
                           QStringLiteral("SUMDEB"),   QStringLiteral("DEBPER")};
    if (src)
        allowed << QStringLiteral("ADS_NO") << QStringLiteral("ADS_CODE")
                << QStringLiteral("ADS_NAME");
    QString order = src ? QStringLiteral("ADG_NAME, ADS_NAME") : QStringLiteral("ADG_NAME");
    if (allowed.contains(sortKey))
        order = sortKey + (descending ? QStringLiteral(" desc") : QString()) + u',' + order;

    TQuery q(db);
    // A client paying 100 and 200 and another paying 300 give CNT 2, SUMDEB 600 and DEBPER 300. A
    // zero dollar rate becomes NULL, and sum skips it instead of failing on the division.
    q.SetSql(QStringLiteral("select %1, count(distinct %2) as CNT, sum(%3) as SUMDEB,"
                            " sum(%3/nullif(PSA_USD_RATE, 0)) as SUMDEB1,"
                            " sum(%3)/count(distinct %2) as DEBPER,"
                            " sum(%3/nullif(PSA_USD_RATE, 0))/count(distinct %2) as DEBPER1"
                            " from %4 %5 group by %1 order by %6")
                 .arg(cols, key, deb, from,
                      where.isEmpty()
                          ? QString()
                          : QStringLiteral("where ") + where.join(QStringLiteral(" and ")),
                      order));
    if (period) {
        // The whole "to" day is in the period: bounded at its midnight, payments made on that
        // day after midnight (a payment's date carries its time) were left out of it.
        q.SetParam(QStringLiteral("F"), QDateTime(filter.From, QTime(0, 0)));
        q.SetParam(QStringLiteral("T"), QDateTime(filter.To.addDays(1), QTime(0, 0)));
    }
    QList<TSlsRow> rows;
    for (q.Open(); !q.Eof(); q.Next()) {
        TSlsRow row;
        // Upper-case keys let the lookups by CNT or SUMDEB work whatever case the driver reports.
        for (int i = 0; i < q.FieldCount(); ++i)
            row.insert(q.FieldName(i).toUpper(), q.Fields(i).Value());
        rows << row;
    }
    return rows;
}

QList<TSlsColumn> AdvsColumns(TAdvsList list)
{
    const QString count = IsOrg(list) ? QStringLiteral("Кол-во Орг") : QStringLiteral("Кол-во Пер");
    auto f = [](const QString& c, const char* field) {
        return TSlsColumn{c, QString::fromLatin1(field), {}};
    };
    QList<TSlsColumn> cols;
    if (list == TAdvsList::OrgSources)
        cols << f(QStringLiteral("Источник"), "ADS_NAME")
             << f(QStringLiteral("Группа"), "ADG_NAME");
    else {
        cols << f(QStringLiteral("Группа"), "ADG_NAME");
        if (list == TAdvsList::PerSources)
            cols << f(QStringLiteral("Источник"), "ADS_NAME");
    }
    // ID and code are those of the source on the source lists, of the group otherwise.
    const bool src = BySource(list);
    cols << f(count, "CNT") << f(QStringLiteral("Доход, р."), "SUMDEB")
         << f(QStringLiteral("Дох / Кл"), "DEBPER")
         << f(QStringLiteral("ID"), src ? "ADS_NO" : "ADG_NO")
         << f(QStringLiteral("Код"), src ? "ADS_CODE" : "ADG_CODE");
    return cols;
}

TAdvsTotals AdvsTotals(const QList<TSlsRow>& rows)
{
    TAdvsTotals t;
    for (const TSlsRow& r : rows) {
        // A group whose clients paid nothing has a NULL SUMDEB, which converts to 0, while its
        // clients still count.
        t.Clients += r.value(QStringLiteral("CNT")).toLongLong();
        t.Income += r.value(QStringLiteral("SUMDEB")).toDouble();
    }
    return t;
}
