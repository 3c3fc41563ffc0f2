#include "courses/register/OrvsSql.h"

#include <QDateTime>
#include <QStringList>

#include <map>

namespace {

// The register's persons by role: the alias an order names, the bill's column, the list's field.
struct TNameRole
{
    const char* Alias;
    const char* Column;
    const char* Field;
};
constexpr TNameRole NameRoles[] = {{"P", "ORD_PAT_NO", "PAT_NAME"},
                                   {"D1", "ORD_DOC1_NO", "DOC1_NAME"},
                                   {"D2", "ORD_DOC3_NO", "DOC2_NAME"},
                                   {"D3", "ORD_DOC2_NO", "DOC3_NAME"},
                                   {"D4", "ORD_DOC4_NO", "DOC4_NAME"}};

// The bills list's select and joins. A person's name is looked up by key for the rows read, so
// the engine plans a join of few tables and reads the names of a page alone; the person whose
// name the order sorts by is joined, so that the order reads each bill's name once.
QString ListSelect(const QString& order)
{
    QStringList names;
    QString joins;
    for (const TNameRole& role : NameRoles) {
        const QString alias = QLatin1String(role.Alias);
        const QString column = QLatin1String(role.Column);
        if (order.trimmed().startsWith(alias + QStringLiteral(".PER_FULL_NAME"))) {
            names << QStringLiteral("%1.PER_FULL_NAME as %2").arg(alias, QLatin1String(role.Field));
            joins +=
                QStringLiteral("\n  left join PERSONS %1 on %2 = %1.PER_NO").arg(alias, column);
        } else {
            names << QStringLiteral(
                         "(select N.PER_FULL_NAME from PERSONS N where N.PER_NO = %1) as %2")
                         .arg(column, QLatin1String(role.Field));
        }
    }
    return QStringLiteral(
               "select ORD_NO, ORD_TITLE, ORD_PAT_NO, ORD_DOC1_NO, ORD_DOC3_NO, ORD_DOC2_NO, "
               "ORD_DOC4_NO, ORD_STRT, ORD_FINI, ORD_PAID, ORD_TOTAL_PRICE, ORD_TOTAL_PAY, "
               "ORD_TYPE, ORD_CRN_NO, ORD_PMT_NO, ORD_TOTAL_PRC_ALL, ORD_TOTAL_PAY_ALL, "
               "ORD_DIV_NO, ORD_ORG_NO, ORD_MOVE, ORD_CAB_NO, %1, TRF_NAME, CUR_DENOTE, DIV_NAME, "
               "DIV_COLOR, ORG_NAME, PMT_NAME\n"
               "from ORDERS\n"
               "  join TARIFFS on ORD_TRF_NO = TRF_NO\n"
               "  join CURRENCY on ORD_CRN_NO = CURRENCY_NO\n"
               "  join PAYMETHODS on ORD_PMT_NO = PMT_NO%2\n"
               "  left join DIVISIONS on ORD_DIV_NO = DIV_NO\n"
               "  left join ORGANIZATIONS on ORD_ORG_NO = ORG_NO")
        .arg(names.join(QStringLiteral(", ")), joins);
}

void Bound(QStringList& lines, QVariantMap& params, bool ticked, double value,
           const QString& column, const QString& param)
{
    if (!ticked || value == 0)
        return;
    lines << QStringLiteral("and (%1 = :%2)").arg(column, param);
    params.insert(param, value);
}

// Both days whole: from the first day's midnight up to, not including, the day after the last.
void Period(QStringList& lines, QVariantMap& params, const TOrvsFilters& f, const QString& column)
{
    if (!f.ByPeriod || !f.DateS.isValid() || !f.DateF.isValid())
        return;
    lines << QStringLiteral("and (%1 >= :DateS) and (%1 < :DateF)").arg(column);
    params.insert(QStringLiteral("DateS"), QDateTime(f.DateS, QTime(0, 0)));
    params.insert(QStringLiteral("DateF"), QDateTime(f.DateF.addDays(1), QTime(0, 0)));
}

TOrvsSql Finish(QStringList& lines, QVariantMap& params)
{
    lines.insert(1, QStringLiteral("where (1=1)"));
    return {lines.join(u'\n'), params};
}

} // namespace

const std::array<const char*, 4>& OrvsDocColumns()
{
    static const std::array<const char*, 4> columns = {"ORD_DOC1_NO", "ORD_DOC3_NO", "ORD_DOC2_NO",
                                                       "ORD_DOC4_NO"};
    return columns;
}

TOrvsSql BuildOrvsListSql(const TOrvsFilters& f, const QString& order)
{
    const QString ordered = order.isEmpty() ? OrvsDefaultOrder : order;
    QStringList lines{ListSelect(ordered)};
    QVariantMap params;
    if (f.ByNo) {
        bool ok = false;
        const qlonglong n = f.NoText.trimmed().toLongLong(&ok);
        if (ok) {
            lines << QStringLiteral("and (ORD_NO = :FltNo)");
            params.insert(QStringLiteral("FltNo"), n);
        }
    }
    Period(lines, params, f, QStringLiteral("ORD_STRT"));
    Bound(lines, params, f.ByPat, f.PatNo, QStringLiteral("ORD_PAT_NO"), QStringLiteral("FltPat"));
    Bound(lines, params, f.ByOrg, f.OrgNo, QStringLiteral("ORD_ORG_NO"), QStringLiteral("FltOrg"));
    for (int i = 0; i < 4; ++i)
        Bound(lines, params, f.ByDoc[i], f.DocNo[i], QLatin1String(OrvsDocColumns()[i]),
              QStringLiteral("FltDoc%1").arg(i + 1));
    Bound(lines, params, f.ByPmt, f.PmtNo, QStringLiteral("ORD_PMT_NO"), QStringLiteral("FltPmt"));
    if (!f.WithHidden)
        lines << QStringLiteral("and (ORD_PMT_NO <> 121)");
    if (f.NoDiv)
        lines << QStringLiteral("and ((ORD_DIV_NO is null) or (ORD_DIV_NO = 0))");
    if (f.Marked)
        lines << QStringLiteral("and (ORD_MOVE = 1)");
    if (!f.Div.IsEmpty()) {
        lines[0] += f.Div.Tables;
        f.Div.ApplyTo(lines, params);
    }
    TOrvsSql sql = Finish(lines, params);
    sql.Text += QStringLiteral("\norder by ") + ordered;
    return sql;
}

QString OrvsOrderOf(const QString& field)
{
    static const std::map<QString, QString> names = {
        {QStringLiteral("PAT_NAME"), QStringLiteral("P.PER_FULL_NAME")},
        {QStringLiteral("DOC1_NAME"), QStringLiteral("D1.PER_FULL_NAME")},
        {QStringLiteral("DOC2_NAME"), QStringLiteral("D2.PER_FULL_NAME")},
        {QStringLiteral("DOC3_NAME"), QStringLiteral("D3.PER_FULL_NAME")},
        {QStringLiteral("DOC4_NAME"), QStringLiteral("D4.PER_FULL_NAME")},
        {QStringLiteral("MOVE_MARK"), QStringLiteral("ORD_MOVE")},
    };
    static const QStringList plain = {QStringLiteral("ORD_NO"),
                                      QStringLiteral("ORD_STRT"),
                                      QStringLiteral("ORD_PAID"),
                                      QStringLiteral("ORG_NAME"),
                                      QStringLiteral("DIV_NAME"),
                                      QStringLiteral("ORD_TOTAL_PRC_ALL"),
                                      QStringLiteral("ORD_TOTAL_PAY_ALL"),
                                      QStringLiteral("ORD_TOTAL_PRICE"),
                                      QStringLiteral("ORD_TOTAL_PAY"),
                                      QStringLiteral("CUR_DENOTE"),
                                      QStringLiteral("PMT_NAME"),
                                      QStringLiteral("TRF_NAME"),
                                      QStringLiteral("ORD_DIV_NO"),
                                      QStringLiteral("ORD_DOC1_NO"),
                                      QStringLiteral("ORD_DOC3_NO"),
                                      QStringLiteral("ORD_DOC2_NO"),
                                      QStringLiteral("ORD_DOC4_NO"),
                                      QStringLiteral("ORD_TYPE")};
    const auto it = names.find(field);
    if (it != names.end())
        return it->second;
    return plain.contains(field) ? field : QString();
}

TOrvsSql BuildOrvsJobsSql(double ordNo)
{
    TOrvsSql sql;
    sql.Text = QStringLiteral(
        "select OJB_NO, OJB_DATE, OJB_JOB_NO, JOB_DENOTE, JOB_NAME, JOB_NAME_SHORT, OJB_JOB_PRC, "
        "OJB_JOB_QNT, OJB_JOB_PRC*OJB_JOB_QNT as OJB_SUM, OJB_JOB_KO, "
        "OJB_JOB_PRC*OJB_JOB_QNT*OJB_JOB_KO as OJB_SUM_KO, CUR_DENOTE, OJB_CHECK, OJB_TRF_NO, "
        "OJB_DOC_PRC, OJB_MED_PRC, OJB_DOC_KO, OJB_MED_KO, OJB_DOC_PRC*OJB_JOB_QNT as DOC_SUM, "
        "OJB_DOC_PRC*OJB_JOB_QNT*OJB_DOC_KO as DOC_SUM_KO, OJB_MED_PRC*OJB_JOB_QNT as MED_SUM, "
        "OJB_MED_PRC*OJB_JOB_QNT*OJB_MED_KO as MED_SUM_KO, D1.PER_FULL_NAME as DOC1_NAME, "
        "D2.PER_FULL_NAME as DOC2_NAME, D3.PER_FULL_NAME as DOC3_NAME, "
        "D4.PER_FULL_NAME as DOC4_NAME\n"
        "from ORDJOB\n"
        "  join JOBS on OJB_JOB_NO = JOB_NO\n"
        "  left join CURRENCY on OJB_JOB_CUR_NO = CURRENCY_NO\n"
        "  left join PERSONS D1 on OJB_DOC_NO = D1.PER_NO\n"
        "  left join PERSONS D2 on OJB_MED_NO = D2.PER_NO\n"
        "  left join PERSONS D3 on OJB_ME3_NO = D3.PER_NO\n"
        "  left join PERSONS D4 on OJB_ME4_NO = D4.PER_NO\n"
        "where (OJB_ORD_NO = :OrdNo)\n"
        "order by OJB_DATE, OJB_NO");
    sql.Params.insert(QStringLiteral("OrdNo"), ordNo);
    return sql;
}

TOrvsSql BuildOrvsStfsSql(double ordNo, bool byJob, double ojbNo)
{
    const bool job = byJob && ojbNo != 0;
    TOrvsSql sql;
    sql.Text =
        QStringLiteral("select OSF_NO, OSF_DATE, OSF_STF_NO, STUFF_NAME, OSF_STF_GIV, OSF_STF_KRE, "
                       "UNIT_DENOTE, OSF_WAR_NO, OSF_PAR_NO, PER_FULL_NAME, CAB_CODE, OSF_PLA_NUM, "
                       "OSF_STF_PRC, OSF_STF_PRC*OSF_STF_KRE as OSF_SUM, CUR_DENOTE, OSF_OJB_NO, "
                       "OSF_ORD_NO\n"
                       "from ORDSTF\n"
                       "  join STUFF on OSF_STF_NO = STUFF_NO\n"
                       "  join UNITS on STUFF_UNIT_NO = UNIT_NO\n"
                       "  left join CURRENCY on OSF_STF_CUR_NO = CURRENCY_NO\n"
                       "  left join CABINETS on OSF_CAB_NO = CAB_NO\n"
                       "  left join PERSONS on OSF_DOC_NO = PER_NO\n") +
        (job ? QStringLiteral("where (OSF_OJB_NO = :Key)\n")
             : QStringLiteral("where (OSF_ORD_NO = :Key)\n")) +
        QStringLiteral("order by OSF_DATE, STUFF_NAME, OSF_NO");
    sql.Params.insert(QStringLiteral("Key"), job ? ojbNo : ordNo);
    return sql;
}

TOrvsSql BuildOrvsNotesSql(const TOrvsFilters& f, bool byOrd, double ordNo, const QString& order)
{
    QStringList lines{QStringLiteral(
        "select NOTE_NO, NOTE_DATE, NOTE_TITLE, NOTE_NOTE, NOTE_ORD_NO, NOTE_ORD_NO_FROM, "
        "NOTE_PER_NO, NOTE_DOC_NO, D.PER_FULL_NAME as DOC_NAME\n"
        "from NOTES\n"
        "  left join PERSONS D on NOTE_DOC_NO = D.PER_NO\n"
        "  left join PERSONS C on NOTE_PER_NO = C.PER_NO")};
    QVariantMap params;
    if (byOrd && ordNo != 0) {
        lines << QStringLiteral("and (NOTE_ORD_NO = :OrdNo)");
        params.insert(QStringLiteral("OrdNo"), ordNo);
    } else {
        Period(lines, params, f, QStringLiteral("NOTE_DATE"));
    }
    Bound(lines, params, f.ByPat, f.PatNo, QStringLiteral("NOTE_PER_NO"), QStringLiteral("FltPat"));
    Bound(lines, params, f.ByDoc[0], f.DocNo[0], QStringLiteral("NOTE_DOC_NO"),
          QStringLiteral("FltDoc"));
    // The organisation of the entry's client.
    Bound(lines, params, f.ByOrg, f.OrgNo, QStringLiteral("C.PER_ORG_NO"),
          QStringLiteral("FltOrg"));
    TOrvsSql sql = Finish(lines, params);
    static const QStringList orders = {QStringLiteral("NOTE_DATE"), QStringLiteral("NOTE_TITLE"),
                                       QStringLiteral("NOTE_NOTE"), QStringLiteral("NOTE_ORD_NO"),
                                       QStringLiteral("DOC_NAME")};
    QString o = order.section(u' ', 0, 0);
    if (o == QLatin1String("DOC_NAME"))
        o = QStringLiteral("D.PER_FULL_NAME");
    else if (!orders.contains(o))
        o = OrvsNotesDefaultOrder;
    const bool desc = order.endsWith(QLatin1String(" DESC"), Qt::CaseInsensitive);
    sql.Text += QStringLiteral("\norder by ") + o + (desc ? QStringLiteral(" DESC") : QString());
    return sql;
}

QString OrvsByJobCaption(bool ticked, const QString& jobName, const QString& jobDenote)
{
    if (!ticked)
        return QStringLiteral("По услуге");
    return QStringLiteral("По услуге: ") + jobName + QStringLiteral(", код ") + jobDenote;
}

QString OrvsMoveMark(const QVariant& move)
{
    if (move.isNull() || !move.isValid() || move.toDouble() == 0)
        return QStringLiteral("-");
    if (move.toDouble() == 1)
        return QStringLiteral("%");
    return {};
}

const QStringList& OrvsSumFields()
{
    static const QStringList fields = {
        QStringLiteral("ORD_TOTAL_PRC_ALL"), QStringLiteral("ORD_TOTAL_PAY_ALL"),
        QStringLiteral("ORD_TOTAL_PRICE"), QStringLiteral("ORD_TOTAL_PAY")};
    return fields;
}

QString OrvsSumText(int panel, double value)
{
    static const char* formats[] = {"Всего: %8.2f", "Всего КО: %8.2f", "К оплате: %8.2f",
                                    "К оплате КО: %8.2f"};
    if (panel < 0 || panel > 3)
        return {};
    return QString::asprintf(formats[panel], value);
}
