#include "courses/register/OrvsSql.h"
#include "courses/data/OrdsData.h"

#include "core/db/NumberText.h"

#include <QDateTime>
#include <QStringList>

#include <iterator>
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

// The bill's own columns the list reads, and those of its joins.
const char* const BillColumns =
    "ORD_NO, ORD_TITLE, ORD_PAT_NO, ORD_DOC1_NO, ORD_DOC3_NO, ORD_DOC2_NO, ORD_DOC4_NO, ORD_STRT, "
    "ORD_FINI, ORD_PAID, ORD_TOTAL_PRICE, ORD_TOTAL_PAY, ORD_TYPE, ORD_CRN_NO, ORD_PMT_NO, "
    "ORD_TOTAL_PRC_ALL, ORD_TOTAL_PAY_ALL, ORD_DIV_NO, ORD_ORG_NO, ORD_MOVE, ORD_CAB_NO";
const char* const JoinedColumns = "TRF_NAME, CUR_DENOTE, DIV_NAME, DIV_COLOR, ORG_NAME, PMT_NAME";
// A bill without a tariff, currency or payment method row is not listed here, although the client
// card's list of courses shows it: the register lists only the bills it can name whole. Such a
// bill is found (and mended) from its client's card.
const char* const InnerJoins = "\n  join TARIFFS on ORD_TRF_NO = TRF_NO"
                               "\n  join CURRENCY on ORD_CRN_NO = CURRENCY_NO"
                               "\n  join PAYMETHODS on ORD_PMT_NO = PMT_NO";
// Organisation 0 is the row that stands for none: a bill of no organisation shows no name.
const char* const OrgJoin =
    "\n  left join ORGANIZATIONS on (ORD_ORG_NO = ORG_NO) and (ORG_NO <> 0)";
QString OuterJoins()
{
    return QStringLiteral("\n  left join DIVISIONS on ORD_DIV_NO = DIV_NO") +
           QLatin1String(OrgJoin);
}

// An order of the list: a column with its direction; a person's name is the role it names.
struct TListOrder
{
    QString Column;
    bool Desc = false;
    int Role = -1; // index into NameRoles
    QString Direction() const { return Desc ? QStringLiteral(" DESC") : QString(); }
};

TListOrder ParseOrder(const QString& order)
{
    TListOrder o;
    const QString t = order.trimmed();
    o.Column = t.section(u' ', 0, 0);
    o.Desc = t.endsWith(QLatin1String(" DESC"), Qt::CaseInsensitive);
    for (int i = 0; i < int(std::size(NameRoles)); ++i)
        if (o.Column.compare(QLatin1String(NameRoles[i].Alias) + QStringLiteral(".PER_FULL_NAME"),
                             Qt::CaseInsensitive) == 0)
            o.Role = i;
    return o;
}

// The persons' names: each read by key for the rows read, so that the engine plans a join of
// few tables and reads the names of a page alone; the role in `joined` (the one the order sorts
// by) comes from its join, and the client's name is `clientName` when that is given.
QString NameColumns(int joined, const QString& clientName = {})
{
    QStringList names;
    for (int i = 0; i < int(std::size(NameRoles)); ++i) {
        const TNameRole& role = NameRoles[i];
        const QString field = QLatin1String(role.Field);
        if (i == 0 && !clientName.isEmpty())
            names << clientName + QStringLiteral(" as ") + field;
        else if (i == joined)
            names << QStringLiteral("%1.PER_FULL_NAME as %2").arg(QLatin1String(role.Alias), field);
        else
            names << QStringLiteral(
                         "(select N.PER_FULL_NAME from PERSONS N where N.PER_NO = %1) as %2")
                         .arg(QLatin1String(role.Column), field);
    }
    return names.join(QStringLiteral(", "));
}

QString PersonJoin(int role)
{
    if (role < 0)
        return {};
    return QStringLiteral("\n  left join PERSONS %1 on %2 = %1.PER_NO")
        .arg(QLatin1String(NameRoles[role].Alias), QLatin1String(NameRoles[role].Column));
}

// The bills list's select and joins; the person whose name the order sorts by is joined, so
// that the order reads each bill's name once.
QString ListSelect(int sortedRole)
{
    return QStringLiteral("select %1, %2, %3\nfrom ORDERS%4%5%6")
        .arg(QLatin1String(BillColumns), NameColumns(sortedRole), QLatin1String(JoinedColumns),
             QLatin1String(InnerJoins), PersonJoin(sortedRole), OuterJoins());
}

// Bills without a client: an empty key (organisations' bills, call cards). A walk from the
// clients' names never reaches them, so the forms that walk list them in a branch of their own.
// A key that names no client row is not among them: the program refuses to delete a client who
// has bills, and finding such keys would mean reading every bill before the first row.
const char* const WithoutClient =
    "and ((ORD_PAT_NO is null) or (ORD_PAT_NO = 0))\n"
    "and not exists (select 1 from PERSONS N where N.PER_NO = ORD_PAT_NO)";

// The client's name order walked from the clients' name index, each client's bills by the
// bills' client index, so that the first rows come without a sort of all the bills. SQLite: a
// branch over the clients, kept the outer loop of its join, and a branch of the bills without
// a client, merged in the order. PostgreSQL merges the branches of a union only after sorting
// each whole, so there the walk is one join: the clients by name with one more row of no name,
// each with its bills (that row with the bills without a client). There each client's bills of
// the period (`period`, the period's condition, also among `conditions`) are looked up inside the
// join, where the bills' client index with the date after the client serves both.
QString ClientWalk(const QString& tables, const QString& conditions, const QString& period,
                   const TListOrder& order, const TDialect& dialect)
{
    const QString names = QLatin1String(JoinedColumns);
    if (dialect.Engine() == TEngine::PostgreSQL) {
        const QString inner = period.isEmpty() ? QString() : u' ' + period;
        return QStringLiteral(
                   "select %1, %2, %3\n"
                   "from (select PER_NO, PER_FULL_NAME from PERSONS union all select "
                   "null, null) P\n"
                   "  cross join lateral (\n"
                   "    select %1, ORD_TRF_NO from ORDERS where ORD_PAT_NO = P.PER_NO%10\n"
                   "    union all\n"
                   "    select %1, ORD_TRF_NO from ORDERS where P.PER_NO is null\n"
                   "    %4%10) O%5%6%7\n"
                   "where (1=1)\n%8\norder by PAT_NAME%9")
            .arg(QLatin1String(BillColumns), NameColumns(-1, QStringLiteral("P.PER_FULL_NAME")),
                 names,
                 QString(QLatin1String(WithoutClient)).replace(u'\n', QStringLiteral("\n    ")),
                 QLatin1String(InnerJoins), OuterJoins(), tables, conditions, order.Direction(),
                 inner);
    }
    return QStringLiteral("select %1, %2, %3\n"
                          "from PERSONS P cross join ORDERS%4%5%6\n"
                          "where (ORD_PAT_NO = P.PER_NO)\n%7\n"
                          "union all\n"
                          "select %1, %8, %3\n"
                          "from ORDERS%4%5%6\n"
                          "where (1=1)\n%9\n%7\n"
                          "order by PAT_NAME%10")
        .arg(QLatin1String(BillColumns), NameColumns(-1, QStringLiteral("P.PER_FULL_NAME")), names,
             QLatin1String(InnerJoins), OuterJoins(), tables, conditions,
             NameColumns(-1, QStringLiteral("NULL")), QLatin1String(WithoutClient),
             order.Direction());
}

void Bound(QStringList& lines, QVariantMap& params, bool ticked, double value,
           const QString& column, const QString& param)
{
    if (!ticked || value == 0)
        return;
    lines << QStringLiteral("and (%1 = :%2)").arg(column, param);
    params.insert(param, value);
}

// From the first date's midnight up to, not including, the "по:" date's midnight: the default
// (today..tomorrow) and the day commands (which put the next day into "по:") list each day once.
void Period(QStringList& lines, QVariantMap& params, const TOrvsFilters& f, const QString& column)
{
    if (!f.ByPeriod || !f.DateS.isValid() || !f.DateF.isValid())
        return;
    lines << QStringLiteral("and (%1 >= :DateS) and (%1 < :DateF)").arg(column);
    params.insert(QStringLiteral("DateS"), QDateTime(f.DateS, QTime(0, 0)));
    params.insert(QStringLiteral("DateF"), QDateTime(f.DateF, QTime(0, 0)));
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

namespace {

// The list's conditions ("and (...)" lines) with their values, and the tables they add.
struct TListConditions
{
    QStringList Lines;
    QString Tables;
    QVariantMap Params;
    QString Text() const { return Lines.join(u'\n'); }
};

bool HasPeriod(const TOrvsFilters& f)
{
    return f.ByPeriod && f.DateS.isValid() && f.DateF.isValid();
}

TListConditions ListConditions(const TOrvsFilters& f)
{
    TListConditions c;
    if (f.ByNo) {
        bool ok = false;
        const qlonglong n = f.NoText.trimmed().toLongLong(&ok);
        if (ok) {
            c.Lines << QStringLiteral("and (ORD_NO = :FltNo)");
            c.Params.insert(QStringLiteral("FltNo"), n);
        } else if (!f.NoText.trimmed().isEmpty()) {
            // A text that is no whole number lists nothing (OrvsNotANumber says why), where it
            // listed every bill as if the number had been found.
            c.Lines << QStringLiteral("and (1 = 0)");
        }
    }
    Period(c.Lines, c.Params, f, QStringLiteral("ORD_STRT"));
    Bound(c.Lines, c.Params, f.ByPat, f.PatNo, QStringLiteral("ORD_PAT_NO"),
          QStringLiteral("FltPat"));
    Bound(c.Lines, c.Params, f.ByOrg, f.OrgNo, QStringLiteral("ORD_ORG_NO"),
          QStringLiteral("FltOrg"));
    for (int i = 0; i < 4; ++i)
        Bound(c.Lines, c.Params, f.ByDoc[i], f.DocNo[i], QLatin1String(OrvsDocColumns()[i]),
              QStringLiteral("FltDoc%1").arg(i + 1));
    Bound(c.Lines, c.Params, f.ByPmt, f.PmtNo, QStringLiteral("ORD_PMT_NO"),
          QStringLiteral("FltPmt"));
    // In the form of the register's index of it, which serves the default order too.
    if (f.NoDiv)
        c.Lines << QStringLiteral("and (coalesce(ORD_DIV_NO, 0) = 0)");
    if (f.Marked)
        c.Lines << QStringLiteral("and (ORD_MOVE = 1)");
    if (!f.Div.IsEmpty()) {
        c.Tables = f.Div.Tables;
        f.Div.ApplyTo(c.Lines, c.Params);
    }
    return c;
}

// The shortest period whose bills the client's name order walks from the clients' names: a
// month's bills at a large clinic are a good share of its clients, so the first clients by name
// have the first rows (each client's bills of the period read from the bills' client index),
// where sorting them all compares every name of the month. A shorter period's bills are few
// enough to sort.
constexpr qint64 WalkedPeriodDays = 28;

bool ShortPeriod(const TOrvsFilters& f)
{
    return HasPeriod(f) && f.DateS.daysTo(f.DateF) < WalkedPeriodDays;
}

// The client's name order is walked from the clients' names while no condition narrows the
// bills to a few: then the first clients in the order have the first bills. A short period, a
// number, a client, an organisation, a specialist or a payment method leave few bills to sort,
// which a walk through every client would look for.
bool WalksClients(const TOrvsFilters& f, const TListOrder& order)
{
    if (order.Role != 0 || ShortPeriod(f) || (f.ByPat && f.PatNo != 0) ||
        (f.ByOrg && f.OrgNo != 0) || (f.ByPmt && f.PmtNo != 0))
        return false;
    if (f.ByNo && !f.NoText.trimmed().isEmpty())
        return false; // one bill, or none for a text that is no number

    for (int i = 0; i < 4; ++i)
        if (f.ByDoc[size_t(i)] && f.DocNo[size_t(i)] != 0)
            return false;
    return true;
}

} // namespace

QString OrvsNotANumber(const TOrvsFilters& f)
{
    if (!f.ByNo || f.NoText.trimmed().isEmpty())
        return {};
    bool ok = false;
    f.NoText.trimmed().toLongLong(&ok);
    return ok ? QString() : QStringLiteral("ID: ") + NotANumberMessage(f.NoText.trimmed(), true);
}

TOrvsSql BuildOrvsListSql(const TOrvsFilters& f, const QString& order, const TDialect& dialect)
{
    const TListOrder o = ParseOrder(order.isEmpty() ? OrvsDefaultOrder : order);
    const TListConditions c = ListConditions(f);
    if (WalksClients(f, o)) {
        QStringList period;
        QVariantMap values;
        Period(period, values, f, QStringLiteral("ORD_STRT"));
        return {ClientWalk(c.Tables, c.Text(), period.join(u' '), o, dialect), c.Params};
    }
    // A person's name sorts by the list's own column of it.
    const QString orderBy = o.Role >= 0 ? QLatin1String(NameRoles[o.Role].Field) + o.Direction()
                            : order.isEmpty() ? OrvsDefaultOrder
                                              : order.trimmed();
    return {ListSelect(o.Role) + c.Tables + QStringLiteral("\nwhere (1=1)\n") + c.Text() +
                QStringLiteral("\norder by ") + orderBy,
            c.Params};
}

namespace {

// The bill's own columns a list order can name: sorted without any join.
bool BillColumn(const QString& column)
{
    static const QStringList columns = QString::fromLatin1(BillColumns).split(QStringLiteral(", "));
    return columns.contains(column, Qt::CaseInsensitive);
}

} // namespace

TOrvsSql BuildOrvsDriverSql(const TOrvsFilters& f, const QString& order, const TDialect& dialect)
{
    const TListOrder o = ParseOrder(order.isEmpty() ? OrvsDefaultOrder : order);
    if (WalksClients(f, o))
        return {};
    // The join the order needs, and what it sorts by. The default order is read from the date
    // index as it stands.
    QString join;
    QString by = o.Column;
    if (o.Role >= 0 && dialect.Engine() == TEngine::SQLite) {
        join = PersonJoin(o.Role);
        by = QLatin1String(NameRoles[o.Role].Alias) + QStringLiteral(".PER_FULL_NAME");
    } else if (o.Role > 0) {
        // The specialists of the period's bills are few: their names are ranked once (equal
        // names equal ranks) and the bills sort by the rank, where a name looked up and compared
        // for every bill costs PostgreSQL a collation's comparisons of each.
        const QString column = QLatin1String(NameRoles[o.Role].Column);
        QStringList period;
        QVariantMap values;
        Period(period, values, f, QStringLiteral("ORD_STRT"));
        join = QStringLiteral("\n  left join (select PER_NO as NAME_NO, rank() over (order by "
                              "PER_FULL_NAME) as NAME_RANK from PERSONS\n"
                              "    where PER_NO in (select %1 from ORDERS where (1=1) %2)) NR on "
                              "NR.NAME_NO = %1")
                   .arg(column, period.join(u' '));
        by = QStringLiteral("NR.NAME_RANK");
    } else if (o.Role == 0) {
        // PostgreSQL joins the period's bills to their clients by hashing every person; the
        // name looked up by key for each bill of the period reads only theirs.
        by = QStringLiteral("(select N.PER_FULL_NAME from PERSONS N where N.PER_NO = %1)")
                 .arg(QLatin1String(NameRoles[o.Role].Column));
    } else if (o.Column.compare(QLatin1String("ORG_NAME"), Qt::CaseInsensitive) == 0) {
        join = QLatin1String(OrgJoin);
    } else if (o.Column.compare(QLatin1String("DIV_NAME"), Qt::CaseInsensitive) == 0) {
        join = QStringLiteral("\n  left join DIVISIONS on ORD_DIV_NO = DIV_NO");
    } else if (o.Column.compare(OrvsDefaultOrder, Qt::CaseInsensitive) == 0 ||
               (!BillColumn(o.Column) &&
                !QStringList{QStringLiteral("TRF_NAME"), QStringLiteral("CUR_DENOTE"),
                             QStringLiteral("PMT_NAME")}
                     .contains(o.Column, Qt::CaseInsensitive))) {
        return {};
    }
    const TListConditions c = ListConditions(f);
    return {QStringLiteral("select ORD_NO from ORDERS") + QLatin1String(InnerJoins) + join +
                c.Tables + QStringLiteral("\nwhere (1=1)\n") + c.Text() +
                QStringLiteral("\norder by ") + by + o.Direction(),
            c.Params};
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
             : QStringLiteral("where ") + CourseStfsWhere(QStringLiteral("Key")) +
                   QLatin1Char('\n')) +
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
