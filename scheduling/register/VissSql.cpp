#include "scheduling/register/VissSql.h"

#include "core/db/Dialect.h"
#include "core/db/NumberText.h"

#include <map>

namespace {

// The list's columns, as joined (SQLite) and as looked up (PostgreSQL): the visit, its
// specialist and client, then the names and codes that each visit has at most one of.
const char* const ListHead =
    "select V.VIS_NO, VIS_DATE_PS, VIS_DATE_PF, VIS_DATE_FS, VIS_DATE_FF, VIS_PAT_NAME, "
    "VIS_ORD_NO, VIS_CAB_NO, VIS_BRI_NO, VIS_OBR, VIS_ZAP, VIS_KON, VIS_ORD, VIS_DATE_KOU, "
    "VIS_DATE_KIN, VIS_VTY_NO, VIS_GOAL, VIS_RESULT, VIS_MINUTES, VIS_DOC_NO, VIS_PAT_NO, "
    "VIS_PMT_NO, VIS_DOC_NO_KOU, VIS_DOC_NO_KIN, VIS_MED_NO, VIS_KM, VIS_ALARM, VIS_STA_NO, "
    "VIS_DIA_CODE, VIS_NOTES, VIS_OPE_DATE, VIS_OPE_NO, D.PER_FULL_NAME as DOC_NAME, "
    "P.PER_FULL_NAME as PAT_NAME, %1, P.PER_NO, D.PER_NO as DOC_PER_NO, P.PER_ADDRESS1, "
    "P.PER_PHONE1, P.PER_NO_MED_MAP, P.PER_PASPORT_NUM, %2\n"
    "from VISITS V\n"
    "  join PERSONS D on VIS_DOC_NO = D.PER_NO\n"
    "  join PERSONS P on VIS_PAT_NO = P.PER_NO";

struct TListLookup
{
    const char* Joined; // the column as the joins give it
    const char* Name;   // its name in the list
    const char* Looked; // the subquery that looks it up
    const char* Join;   // the join that gives it (one for several columns of a table)
};

// The entry's author, amid the columns.
const TListLookup ListAuthor = {
    "A.PER_FULL_NAME as AUT_NAME", "AUT_NAME",
    "select A.PER_FULL_NAME from PERSONS A where A.PER_NO = V.VIS_AUT_NO",
    "  left join PERSONS A on VIS_AUT_NO = A.PER_NO"};
// The last columns.
const TListLookup ListLookups[] = {
    {"CAB_CODE", "CAB_CODE", "select CAB_CODE from CABINETS where CAB_NO = V.VIS_CAB_NO",
     "  left join CABINETS on VIS_CAB_NO = CAB_NO"},
    {"VTY_NAME", "VTY_NAME", "select VTY_NAME from VISTYPES where VTY_NO = V.VIS_VTY_NO",
     "  left join VISTYPES on VIS_VTY_NO = VTY_NO"},
    {"STA_NAME", "STA_NAME", "select STA_NAME from STATES where STA_NO = V.VIS_STA_NO",
     "  left join STATES on VIS_STA_NO = STA_NO"},
    {"ORD_TOTAL_PAY", "ORD_TOTAL_PAY", nullptr, "  left join ORDERS on VIS_ORD_NO = ORD_NO"},
    {"ORD_NOTE", "ORD_NOTE", nullptr, nullptr},
    {"ORD_CRN_NO", "ORD_CRN_NO", nullptr, nullptr},
    {"JOB_NAME", "JOB_NAME", "select JOB_NAME from JOBS where JOB_NO = V.VIS_JOB_NO",
     "  left join JOBS on VIS_JOB_NO = JOB_NO"},
};

// The columns of the visit's course (those of ListLookups without a subquery of their own) are
// read from one look-up of the course by key, not one subquery each, each of which read the row.
const char* const CourseLookUp =
    "  left join lateral (select ORD_TOTAL_PAY, ORD_NOTE, ORD_CRN_NO from ORDERS where ORD_NO = "
    "V.VIS_ORD_NO offset 0) O on (1 = 1)";

// The lookups are subqueries on PostgreSQL: it takes some 15-20 ms to plan the list as a join of
// nine tables, more than reading a page of it takes, and a list is planned more than once as it
// opens (its columns, its plan, its page); each subquery is planned apart in a fraction of a
// millisecond and worked out only for the rows read. SQLite plans the joins at once, and orders
// a name by its column's collation only when it comes through a join.
bool LooksUp(TEngine engine)
{
    return engine == TEngine::PostgreSQL;
}

QString ListColumn(const TListLookup& l, bool looked)
{
    if (!looked)
        return QString::fromLatin1(l.Joined);
    if (!l.Looked)
        return QStringLiteral("O.") + QLatin1String(l.Name);
    return QStringLiteral("(%1) as %2").arg(QLatin1String(l.Looked), QLatin1String(l.Name));
}

QString ListSelect(TEngine engine)
{
    const bool looked = LooksUp(engine);
    QStringList tail;
    for (const TListLookup& l : ListLookups)
        tail << ListColumn(l, looked);
    QString text = QString::fromLatin1(ListHead).arg(ListColumn(ListAuthor, looked),
                                                     tail.join(QStringLiteral(", ")));
    if (looked)
        return text + u'\n' + QLatin1String(CourseLookUp);
    text += u'\n' + QLatin1String(ListAuthor.Join);
    for (const TListLookup& l : ListLookups)
        if (l.Join)
            text += u'\n' + QLatin1String(l.Join);
    return text;
}

void Bound(QStringList& lines, QVariantMap& params, bool ticked, double value, const char* column,
           const char* param)
{
    if (!ticked || value == 0)
        return;
    lines << QStringLiteral("and (%1 = :%2)").arg(QLatin1String(column), QLatin1String(param));
    params.insert(QLatin1String(param), value);
}

// A typed number of a ticked box: the row of that number. An empty text is a number no row
// has, so it lists nothing; a text that is no whole number lists nothing and says why (`caption`
// names the filter).
void BoundNumber(QStringList& lines, QVariantMap& params, QString& notANumber, bool ticked,
                 const QString& text, const char* column, const char* param, const char* caption)
{
    if (!ticked)
        return;
    if (text.trimmed().isEmpty()) {
        lines << QStringLiteral("and (1 = 0)");
        return;
    }
    bool ok = false;
    const qlonglong n = text.trimmed().toLongLong(&ok);
    if (!ok) {
        lines << QStringLiteral("and (1 = 0)");
        if (notANumber.isEmpty())
            notANumber =
                QString::fromUtf8(caption) + u' ' + NotANumberMessage(text.trimmed(), true);
        return;
    }
    lines << QStringLiteral("and (%1 = :%2)").arg(QLatin1String(column), QLatin1String(param));
    params.insert(QLatin1String(param), n);
}

// The conditions the list and the summary share (steps 4 and 6 to 11, without the tab and "ID:").
void CommonFilters(QStringList& lines, QVariantMap& params, const TVissFilters& f)
{
    // The bound leaves out the pre-booking placeholders, nearly no row. Written on an expression
    // (+), so that SQLite does not carry it over the join to the clients' key and read the visits
    // client by client in place of the period's index.
    lines << QStringLiteral("where (+VIS_PAT_NO >= :MinPat)");
    params.insert(QStringLiteral("MinPat"), f.WithPreBooking ? 10 : 100);
}

// The conditions on the client's card (alias P) go to `clientLines` when given.
void RestFilters(QStringList& lines, QVariantMap& params, QString& notANumber,
                 const TVissFilters& f, bool withType, QStringList* clientLines = nullptr)
{
    if (withType)
        Bound(lines, params, f.ByVty, f.VtyNo, "VIS_VTY_NO", "FltVty");
    if (f.OwnOnly) {
        lines << QStringLiteral("and (VIS_DOC_NO = :FltDoc)");
        params.insert(QStringLiteral("FltDoc"), f.OwnPerNo);
    } else {
        Bound(lines, params, f.ByDoc, f.DocNo, "VIS_DOC_NO", "FltDoc");
    }
    Bound(lines, params, f.ByPat, f.PatNo, "VIS_PAT_NO", "FltPat");
    QStringList& client = clientLines ? *clientLines : lines;
    Bound(client, params, f.ByAdg, f.AdgNo, "P.PER_ADG_NO", "FltAdg");
    Bound(client, params, f.ByAds, f.AdsNo, "P.PER_ADS_NO", "FltAds");
    Bound(client, params, f.ByOrg, f.OrgNo, "P.PER_ORG_NO", "FltOrg");
    Bound(lines, params, f.ByOpe, f.OpeNo, "VIS_OPE_NO", "FltOpe");
    BoundNumber(lines, params, notANumber, f.ByOrd, f.OrdText, "VIS_ORD_NO", "FltOrd", "По счету:");
}

void TailFilters(QStringList& lines, QVariantMap& params, const TVissFilters& f)
{
    Bound(lines, params, f.ByPmt, f.PmtNo, "VIS_PMT_NO", "FltPmt");
    if (!f.WithHidden)
        lines << QStringLiteral("and ((VIS_PMT_NO is null) or (VIS_PMT_NO <> 121))");
    if (f.ByPeriod && f.DateS.isValid() && f.DateF.isValid()) {
        lines << QStringLiteral("and (VIS_DATE_PS >= :DateS) and (VIS_DATE_PS <= :DateF)");
        params.insert(QStringLiteral("DateS"), QDateTime(f.DateS, QTime(0, 0)));
        params.insert(QStringLiteral("DateF"), QDateTime(f.DateF, QTime(0, 0)));
    }
    // "План" is always ticked: the planned start is set.
    lines << QStringLiteral("and (VIS_DATE_PS > :ZeroDate)");
    params.insert(QStringLiteral("ZeroDate"), QDateTime(QDate(1899, 12, 30), QTime(0, 0)));
    if (f.Fact) {
        lines << QStringLiteral("and (VIS_DATE_FS > :ZeroDateF)");
        params.insert(QStringLiteral("ZeroDateF"), QDateTime(QDate(1899, 12, 30), QTime(0, 0)));
    }
    if (f.CardsOut)
        lines << QStringLiteral("and (VIS_DATE_KOU is not NULL) and (VIS_DATE_KIN is NULL)");
    QStringList boxes;
    const auto& all = VissStatBoxes();
    for (size_t i = 0; i < all.size() && i < f.StatBoxes.size(); ++i)
        if (f.StatBoxes[i])
            boxes << QStringLiteral(" or (%1 = %2)")
                         .arg(QLatin1String(all[i].Column))
                         .arg(all[i].Value);
    if (!boxes.isEmpty())
        lines << QStringLiteral("and ((1=0)") + boxes.join(QString()) + u')';
    // The specialist's staffing: tested once, so that several posts do not repeat a visit.
    if (f.OnlyStaff || !f.Div.IsEmpty()) {
        QStringList sub;
        QVariantMap subParams;
        f.Div.ApplyTo(sub, subParams);
        lines << QStringLiteral("and exists (select 1 from POSPER") + f.Div.Tables +
                     QStringLiteral(" where (PRP_PER_NO = VIS_DOC_NO) ") + sub.join(u' ') + u')';
        params.insert(subParams);
    }
    if (f.ByCab) {
        lines << QStringLiteral("and (VIS_CAB_NO = :FltCab)");
        params.insert(QStringLiteral("FltCab"), f.CabNo);
    }
}

QString TabCondition(const TDialect& dialect, TVissTab tab, bool notDone)
{
    // The detailed and the cards tabs take nearly every visit: without statistics SQLite would
    // read them type by type through the types' index and sort them all, so there the type is
    // tested on an expression (+), and the period's index serves the period and the order.
    const QString type = dialect.Engine() == TEngine::SQLite ? QStringLiteral("+VIS_VTY_NO")
                                                             : QStringLiteral("VIS_VTY_NO");
    switch (tab) {
    case TVissTab::Detailed:
        return QStringLiteral("and ((%1 = 100) or (%1 is null) or (%1 = 0))").arg(type);
    case TVissTab::CallList:
        return notDone ? QStringLiteral("and (VIS_VTY_NO = 104) and (VIS_DATE_KOU is null)")
                       : QStringLiteral("and (VIS_VTY_NO = 104)");
    case TVissTab::HomeCalls:
        return QStringLiteral("and (VIS_VTY_NO = 102)");
    case TVissTab::Emergency:
        return QStringLiteral("and (VIS_VTY_NO = 101)");
    case TVissTab::Cards:
        return QStringLiteral("and ((%1 = 100) or (%1 is null))").arg(type);
    case TVissTab::Summary:
        break;
    }
    return {};
}

QString Fmt(const char* format, double value)
{
    return QString::asprintf(format, value);
}

} // namespace

const std::vector<TVisStatBox>& VissStatBoxes()
{
    static const std::vector<TVisStatBox> boxes = {
        {"VIS_OBR", 10}, {"VIS_OBR", 15}, {"VIS_OBR", 20}, {"VIS_OBR", 25},
        {"VIS_ZAP", 10}, {"VIS_KON", 10}, {"VIS_KON", 15}, {"VIS_KON", 20},
        {"VIS_KON", 25}, {"VIS_ORD", 10}, {"VIS_ORD", 5}};
    return boxes;
}

TVissSql BuildVissListSql(const TDialect& dialect, TVissTab tab, const TVissFilters& f,
                          const QString& order, QString* notANumberOut)
{
    QStringList lines{ListSelect(dialect.Engine())};
    QVariantMap params;
    QString notANumber;
    CommonFilters(lines, params, f);
    lines << TabCondition(dialect, tab, f.NotDone);
    RestFilters(lines, params, notANumber, f, false);
    BoundNumber(lines, params, notANumber, f.ByVisNo, f.VisNoText, "V.VIS_NO", "FltVisNo", "ID:");
    TailFilters(lines, params, f);
    lines << QStringLiteral("order by ") + (order.isEmpty() ? VissDefaultOrder : order);
    if (notANumberOut)
        *notANumberOut = notANumber;
    return {lines.join(u'\n'), params};
}

TVissSql BuildVissSvoSql(const TDialect& dialect, TVissSvoBy by, const TVissFilters& f,
                         const QString& order, QString* notANumberOut)
{
    // The visits are counted and summed by the person's key first, and each group's person is
    // joined after: the test that the person exists and the name are read once per group, not
    // once per visit. The person of the other kind (the client of a specialist's visit and the
    // other way round) is tested for each visit, as it differs from visit to visit; filters on
    // the client's card test it there too, unless the summary is by client. By registrar the
    // visits are grouped by the registrar's key as stored and grouped again by the person it
    // names, so that the visits without one and those whose registrar is gone make one row.
    // SQLite walks the period's index (the key written as an expression), not the specialists'
    // index with each specialist's visits read apart from the rest of the period's.
    const bool sqlite = dialect.Engine() == TEngine::SQLite;
    const QString key = by == TVissSvoBy::Doc   ? QStringLiteral("VIS_DOC_NO")
                        : by == TVissSvoBy::Pat ? QStringLiteral("VIS_PAT_NO")
                                                : QStringLiteral("VIS_OPE_NO");
    const QString grouped = sqlite ? u'+' + key : key;
    const QString plan =
        dialect.DaysBetween(QStringLiteral("VIS_DATE_PF"), QStringLiteral("VIS_DATE_PS"));
    const QString fact =
        dialect.DaysBetween(QStringLiteral("VIS_DATE_FF"), QStringLiteral("VIS_DATE_FS"));
    QStringList lines;
    lines << QStringLiteral(
                 "select %1 as SVO_KEY, COUNT(VIS_NO) as SVO_COUNT, SUM(%2) as SVO_PLAN, "
                 "SUM(%3) as SVO_FACT")
                 .arg(grouped, plan, fact)
          << QStringLiteral("from VISITS");
    if (by != TVissSvoBy::Doc)
        lines << QStringLiteral("  join PERSONS D on VIS_DOC_NO = D.PER_NO");
    QStringList clientLines;
    QVariantMap params;
    QString notANumber;
    QStringList where;
    CommonFilters(where, params, f);
    RestFilters(where, params, notANumber, f, true, &clientLines);
    TailFilters(where, params, f);
    if (by != TVissSvoBy::Pat)
        lines << QStringLiteral("  join PERSONS P on VIS_PAT_NO = P.PER_NO");
    lines << where;
    if (by != TVissSvoBy::Pat)
        lines << clientLines;
    lines << QStringLiteral("group by %1").arg(grouped);
    // PostgreSQL's hash of a client's sums would outgrow its working memory with a group for
    // nearly every visit and spill to disk; sorted by the key they are summed in one pass.
    if (!sqlite && by == TVissSvoBy::Pat)
        lines << QStringLiteral("order by %1").arg(grouped);
    const QString visits = lines.join(u'\n');

    QString text;
    if (by == TVissSvoBy::Ope) {
        // COUNT is a whole number on both engines, its sum on PostgreSQL a decimal.
        text = QStringLiteral(
                   "select R.PER_NO as PER_NO, (select N.PER_FULL_NAME from PERSONS N "
                   "where N.PER_NO = R.PER_NO) as PER_FULL_NAME, CAST(SUM(SVO_COUNT) AS BIGINT) as "
                   "VIS_COUNT, SUM(SVO_PLAN)*24.0 as HOURS_PLAN, SUM(SVO_FACT)*24.0 as "
                   "HOURS_FACT, SUM(SVO_PLAN)*24.0/SUM(SVO_COUNT) as MEAN_PLAN, "
                   "SUM(SVO_FACT)*24.0/SUM(SVO_COUNT) as MEAN_FACT\n"
                   "from (%1) V\n"
                   "  left join PERSONS R on R.PER_NO = V.SVO_KEY\n"
                   "group by R.PER_NO")
                   .arg(visits);
    } else {
        // The name comes with the person's join, on PostgreSQL a look-up by key for each group
        // (its plans hashed the whole persons' table by their decimal keys for the clients'
        // thousands of groups). A name looked up by a subquery, as the summary's names were,
        // sorts in code point order on SQLite, not in its column's collation, and so does this.
        const QString alias = by == TVissSvoBy::Doc ? QStringLiteral("D") : QStringLiteral("P");
        QString on = QStringLiteral("(%1.PER_NO = V.SVO_KEY)").arg(alias);
        if (by == TVissSvoBy::Pat && !clientLines.isEmpty())
            on += u' ' + clientLines.join(u' ');
        QStringList outer;
        outer << QStringLiteral(
                     "select V.SVO_KEY as PER_NO, %1.PER_FULL_NAME%2 as PER_FULL_NAME, "
                     "SVO_COUNT as VIS_COUNT, SVO_PLAN*24.0 as HOURS_PLAN, "
                     "SVO_FACT*24.0 as HOURS_FACT, SVO_PLAN*24.0/SVO_COUNT as MEAN_PLAN, "
                     "SVO_FACT*24.0/SVO_COUNT as MEAN_FACT")
                     .arg(alias, sqlite ? QStringLiteral(" COLLATE BINARY") : QString())
              << QStringLiteral("from (%1) V").arg(visits)
              << (sqlite ? QStringLiteral("  join PERSONS %1 on %2").arg(alias, on)
                         : QStringLiteral("  cross join lateral (select PER_FULL_NAME from "
                                          "PERSONS %1 where %2 offset 0) %1")
                               .arg(alias, on));
        text = outer.join(u'\n');
    }
    text += QStringLiteral("\norder by ") + (order.isEmpty() ? VissSvoDefaultOrder : order);
    if (notANumberOut)
        *notANumberOut = notANumber;
    return {text, params};
}

QString VissOrderOf(const TDialect& dialect, const QString& field)
{
    static const std::map<QString, QString> fixed = {
        {QStringLiteral("DatePS"), QStringLiteral("VIS_DATE_PS")},
        {QStringLiteral("DateFS"), QStringLiteral("VIS_DATE_FS")},
        {QStringLiteral("DOC_NAME"), QStringLiteral("D.PER_FULL_NAME, VIS_DATE_PS")},
        {QStringLiteral("PAT_NAME"), QStringLiteral("P.PER_FULL_NAME, VIS_DATE_PS")},
        {QStringLiteral("AUT_NAME"), QStringLiteral("A.PER_FULL_NAME, VIS_DATE_PS")},
        {QStringLiteral("PER_NO"), QStringLiteral("P.PER_NO")},
        {QStringLiteral("VIS_NO"), QStringLiteral("V.VIS_NO")},
        {QStringLiteral("VisObr"), QStringLiteral("VIS_OBR")},
        {QStringLiteral("VisZap"), QStringLiteral("VIS_ZAP")},
        {QStringLiteral("VisKon"), QStringLiteral("VIS_KON")},
        {QStringLiteral("VisOrd"), QStringLiteral("VIS_ORD")},
        {QStringLiteral("ChkObr"), QStringLiteral("VIS_OBR")},
        {QStringLiteral("ChkZap"), QStringLiteral("VIS_ZAP")},
        {QStringLiteral("ChkKon"), QStringLiteral("VIS_KON")},
        {QStringLiteral("ChkOrd"), QStringLiteral("VIS_ORD")},
        {QStringLiteral("Alarm"), QStringLiteral("VIS_ALARM")},
    };
    // Where the author is looked up, the list orders by its column's name.
    if (field == QLatin1String(ListAuthor.Name) && LooksUp(dialect.Engine()))
        return QStringLiteral("AUT_NAME, VIS_DATE_PS");
    if (auto it = fixed.find(field); it != fixed.end())
        return it->second;
    if (field == QLatin1String("DeltaP"))
        return dialect.DaysBetween(QStringLiteral("VIS_DATE_PF"), QStringLiteral("VIS_DATE_PS"));
    if (field == QLatin1String("DeltaF"))
        return dialect.DaysBetween(QStringLiteral("VIS_DATE_FF"), QStringLiteral("VIS_DATE_FS"));
    // The list's own columns sort by themselves.
    static const QStringList own = ListSelect(TEngine::SQLite)
                                       .section(QStringLiteral("\nfrom"), 0, 0)
                                       .mid(7)
                                       .split(QStringLiteral(", "));
    for (const QString& item : own) {
        const QString name = item.section(QStringLiteral(" as "), -1).trimmed();
        if (name == field)
            return item.section(QStringLiteral(" as "), 0, 0).trimmed();
    }
    return {};
}

QString VissSvoOrderOf(const QString& field)
{
    static const QStringList fields = {"PER_NO",     "PER_FULL_NAME", "VIS_COUNT", "HOURS_PLAN",
                                       "HOURS_FACT", "MEAN_PLAN",     "MEAN_FACT"};
    return fields.contains(field) ? field : QString();
}

bool VissIsOneDay(const TVissFilters& f)
{
    return f.DateS.isValid() && f.DateF.isValid() && f.DateS.daysTo(f.DateF) == 1;
}

// --- counters -----------------------------------------------------------------------------------

QString TVissCounters::WorkOffText() const
{
    if (SumKon == 0)
        return {};
    return Fmt("%6.2f", double(SumOrd) / SumKon * 100.0);
}

TVissCounters CountVisits(const std::vector<TVissRow>& rows)
{
    TVissCounters c;
    c.Rows = int(rows.size());
    QVariant firstCrn;
    for (size_t i = 0; i < rows.size(); ++i) {
        const TVissRow& r = rows[i];
        const int obr = r.Obr.toInt(), zap = r.Zap.toInt(), kon = r.Kon.toInt(),
                  ord = r.Ord.toInt();
        c.ObrFirst += obr == 10;
        c.ObrRecom += obr == 15;
        c.ObrAdv += obr == 20;
        c.ZapFirst += zap == 10;
        c.KonFirst += kon == 10;
        c.KonRecom += kon == 15;
        c.KonAdv += kon == 20;
        c.OrdFirst += ord == 10;
        c.OrdRepeat += ord == 5;
        c.CardsOut += r.CardOut;
        c.CardsIn += r.CardIn;
        c.SumKm += r.Km.toInt();
        c.SumObr += obr;
        c.SumZap += zap;
        c.SumKon += kon;
        c.SumOrd += ord;
        c.Minutes += r.Minutes.toDouble();
        c.TotalPay += r.TotalPay.toDouble();
        if (i == 0)
            firstCrn = r.CrnNo;
        else if (r.CrnNo.isNull() != firstCrn.isNull() || r.CrnNo.toDouble() != firstCrn.toDouble())
            c.MixedCurrencies = true;
    }
    c.ObrTotal = c.ObrFirst + c.ObrRecom + c.ObrAdv;
    c.KonTotal = c.KonFirst + c.KonRecom + c.KonAdv;
    c.OrdTotal = c.OrdFirst + c.OrdRepeat;
    return c;
}

QString TVissSvoTotals::CountText() const
{
    return Fmt("Кол-во: %10.0f", Count);
}
QString TVissSvoTotals::PlanText() const
{
    return Fmt("%12.4f", Plan);
}
QString TVissSvoTotals::FactText() const
{
    return Fmt("%12.4f", Fact);
}
QString TVissSvoTotals::MeanPlanText() const
{
    return Count == 0 ? QStringLiteral("-") : Fmt("%12.4f", Plan / Count);
}
QString TVissSvoTotals::MeanFactText() const
{
    return Count == 0 ? QStringLiteral("-") : Fmt("%12.4f", Fact / Count);
}

QString VissExportTitle(TVissTab tab)
{
    switch (tab) {
    case TVissTab::Summary:
        return QStringLiteral("СВОДКА");
    case TVissTab::Detailed:
        return QStringLiteral("ПРИЕМЫ");
    case TVissTab::CallList:
        return QStringLiteral("ВЫЗОВЫ НА ПРИЕМ");
    case TVissTab::HomeCalls:
        return QStringLiteral("ВЫЗОВЫ НА ДОМ");
    case TVissTab::Emergency:
        return QStringLiteral("СКОРАЯ ПОМОЩЬ");
    case TVissTab::Cards:
        return QStringLiteral("ДВИЖЕНИЕ КАРТ");
    }
    return {};
}
