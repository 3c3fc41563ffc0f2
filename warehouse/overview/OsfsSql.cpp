#include "warehouse/overview/OsfsSql.h"

#include "core/ui/DictForm.h"
#include "warehouse/ledger/OsfsData.h"
#include "warehouse/ledger/StockLine.h"

#include <optional>

namespace {

QDate ParseDate(const QString& text)
{
    return QDate::fromString(text.trimmed(), QStringLiteral("dd.MM.yyyy"));
}

// A whole number typed by the user; none when the text is empty or anything else.
std::optional<qint64> WholeNumber(const QString& text)
{
    bool ok = false;
    const qint64 v = text.trimmed().toLongLong(&ok);
    if (!ok)
        return std::nullopt;
    return v;
}

QString Pattern(const QString& text)
{
    return QStringLiteral("%") + EscapeLike(text.toUpper()) + QStringLiteral("%");
}

// The statement under construction.
struct TBuild
{
    QStringList Lines;
    QVariantMap Params;

    TBuild& operator<<(const QString& line)
    {
        Lines << line;
        return *this;
    }
    void Bind(const QString& name, const QVariant& value) { Params[name] = value; }
    TStockSql Done() const { return {Lines.join(u'\n'), Params}; }
};

// The division condition on a column: the division itself, or with everything below it.
QString DivCond(const TOsfsFilter& f, const QString& column)
{
    if (f.WithChildren)
        return QStringLiteral("(%1 in (select DVI_DET_NO from DIVINDEX where DVI_MAS_NO = "
                              ":DivNo))")
            .arg(column);
    return QStringLiteral("(%1 = :DivNo)").arg(column);
}

// Which conditions of the common filters a list applies to its rows (column names by prefix).
struct TCondSet
{
    QString Prefix; // the columns' prefix: "OSF", "WSF"
    QString Alias;  // "O." for ORDSTF O
    bool Division = true, Holders = true, Client = true, Payment = true;
};

void AddCommonConds(TBuild& b, QStringList& where, const TOsfsFilter& f, const TCondSet& c)
{
    const QString col = c.Alias + c.Prefix;
    if (c.Holders) {
        if (f.ByDoc) {
            where << QStringLiteral("(%1_DOC_NO = :DocNo)").arg(col);
            b.Bind(QStringLiteral("DocNo"), f.DocNo);
        }
        if (f.ByCab) {
            where << QStringLiteral("(%1_CAB_NO = :CabNo)").arg(col);
            b.Bind(QStringLiteral("CabNo"), f.CabNo);
        }
        if (f.ByPla) {
            where << QStringLiteral("(%1_PLA_NUM = :PlaNum)").arg(col);
            b.Bind(QStringLiteral("PlaNum"), f.PlaText.trimmed());
        }
    }
    if (c.Client && f.ByPat) {
        where << QStringLiteral("(%1_PAT_NO = :PatNo)").arg(col);
        b.Bind(QStringLiteral("PatNo"), f.PatNo);
    }
    if (c.Payment) {
        if (f.ByPmt) {
            where << QStringLiteral("(%1_PMT_NO = :PmtNo)").arg(col);
            b.Bind(QStringLiteral("PmtNo"), f.PmtNo);
        }
        if (!f.ShowHidden) {
            where << QStringLiteral("(COALESCE(%1_PMT_NO, 0) <> :HiddenPmt)").arg(col);
            b.Bind(QStringLiteral("HiddenPmt"), StockRights::HiddenPaymentForm);
        }
    }
    if (c.Division && f.ByDiv) {
        where << DivCond(f, col + QStringLiteral("_WAR_NO"));
        b.Bind(QStringLiteral("DivNo"), f.DivNo);
    }
}

// "(OSB_TYPE in (:Type0, ...))" of the ticked types, in the fixed order; empty when none.
QString TypeList(TBuild& b, const TOsfsFilter& f)
{
    QStringList names;
    for (const QString& t : OsfsDocTypes())
        if (f.Types.contains(t)) {
            const QString p = QStringLiteral("Type") + t;
            names << u':' + p;
            b.Bind(p, t);
        }
    if (names.isEmpty())
        return {};
    return QStringLiteral("OSB_TYPE in (%1)").arg(names.join(QStringLiteral(", ")));
}

// A line's document is of a ticked type (lines without a document drop out).
QString LineTypeCond(TBuild& b, const TOsfsFilter& f, const QString& alias = {})
{
    const QString types = TypeList(b, f);
    if (types.isEmpty())
        return {};
    return QStringLiteral("(%1OSF_OSB_NO in (select OSB_NO from OSFSBILLS where %2))")
        .arg(alias, types);
}

QString GroupCond(TBuild& b, const TOsfsFilter& f, const QString& stuffColumn)
{
    if (f.Group == TOsfsGroup::None)
        return {};
    b.Bind(QStringLiteral("SliNo"), f.SliNo);
    return QStringLiteral("(%1 in (select SIL_STF_NO from STFLIS where SIL_SLI_NO = :SliNo))")
        .arg(stuffColumn);
}

void AddWhere(TBuild& b, const QStringList& where)
{
    for (const QString& w : where)
        b << QStringLiteral("and ") + w;
}

// The period on a date column: from the start's day to the end's day inclusive (times included).
void AddPeriod(TBuild& b, QStringList& where, const TOsfsFilter& f, const QString& column)
{
    if (!f.HasPeriod())
        return;
    where << QStringLiteral("(%1 >= :DateS)").arg(column)
          << QStringLiteral("(%1 < :DateAfterF)").arg(column);
    b.Bind(QStringLiteral("DateS"), f.Start());
    b.Bind(QStringLiteral("DateAfterF"), f.End().addDays(1));
}

QString OrderBy(const TOsfsOrder& order, const QString& fallback,
                const QList<QPair<QString, QString>>& known)
{
    QString by = fallback;
    for (const auto& [field, sql] : known)
        if (order.Field == field) {
            by = sql;
            break;
        }
    return QStringLiteral("order by ") + by + (order.Descending ? QStringLiteral(" DESC") : "");
}

QList<QPair<QString, QString>> Plain(const QStringList& fields)
{
    QList<QPair<QString, QString>> out;
    for (const QString& f : fields)
        out << qMakePair(f, f);
    return out;
}

void AddSearch(TBuild& b, QStringList& where, const TOsfsFilter& f, bool lots)
{
    const QString text = f.SearchText.trimmed();
    if (text.isEmpty())
        return;
    switch (f.SearchKind) {
    case TOsfsSearch::StuffName:
        where << QStringLiteral("(UPPER(STUFF_NAME) like :Search escape '\\')");
        b.Bind(QStringLiteral("Search"), Pattern(text));
        break;
    case TOsfsSearch::ParNo:
        if (!lots)
            break;
        if (const auto no = WholeNumber(text)) {
            where << QStringLiteral("(PAR_NO = :SearchParNo)");
            b.Bind(QStringLiteral("SearchParNo"), *no);
        }
        break;
    case TOsfsSearch::ParCode:
        if (!lots)
            break;
        where << QStringLiteral("(UPPER(PAR_CODE) like :Search escape '\\')");
        b.Bind(QStringLiteral("Search"), Pattern(text));
        break;
    case TOsfsSearch::Any:
        break;
    }
}

QString Z(const QString& expr)
{
    return QStringLiteral("COALESCE(%1, 0)").arg(expr);
}

} // namespace

const QStringList& OsfsDocTypes()
{
    static const QStringList types{QStringLiteral("INP"), QStringLiteral("GIV"),
                                   QStringLiteral("GIO"), QStringLiteral("MOV"),
                                   QStringLiteral("MOC"), QStringLiteral("OUT")};
    return types;
}

bool TOsfsFilter::HasPeriod() const
{
    return ByDate && ParseDate(DateSText).isValid() && ParseDate(DateFText).isValid();
}

QDate TOsfsFilter::Start() const
{
    return HasPeriod() ? ParseDate(DateSText) : QDate();
}

QDate TOsfsFilter::End() const
{
    return HasPeriod() ? ParseDate(DateFText) : QDate();
}

// --- plain lists --------------------------------------------------------------------------------

TStockSql BuildOsbListSql(const TOsfsFilter& f, const TOsbPageFilter& page, const TOsfsOrder& order)
{
    TBuild b;
    b << QStringLiteral("select OSB_NO, OSB_NUMBER, OSB_DATE, OSB_TYPE, OSB_FR_ORG_NO, "
                        "OSB_FR_DIV_NO, OSB_FR_PER_NO, OSB_FR_PER_NAME,")
      << QStringLiteral("       OSB_TO_ORG_NO, OSB_TO_DIV_NO, OSB_TO_CAB_NO, OSB_TO_PER_NO, "
                        "OSB_TO_PER_NAME, OSB_SUM, OSB_SUM_NDS, OSB_SUM_NSP,")
      << QStringLiteral("       OSB_SUM_TOT, OSB_PMT_NO, F.DIV_CODE DIV_CODE, T.DIV_CODE "
                        "DIV_CODE_1, CAB_CODE, O.ORG_NAME ORG_NAME")
      << QStringLiteral("from OSFSBILLS")
      << QStringLiteral("left join DIVISIONS F on (F.DIV_NO = OSB_FR_DIV_NO)")
      << QStringLiteral("left join DIVISIONS T on (T.DIV_NO = OSB_TO_DIV_NO)")
      << QStringLiteral("left join CABINETS on (CAB_NO = OSB_TO_CAB_NO)")
      << QStringLiteral("left join ORGANIZATIONS O on (O.ORG_NO = OSB_FR_ORG_NO)")
      << QStringLiteral("where (1 = 1)");
    QStringList w;
    // The material and group filters choose documents by their lines; each document once.
    QStringList lineConds;
    if (f.ByStf) {
        lineConds << QStringLiteral("(OSF_STF_NO = :StfNo)");
        b.Bind(QStringLiteral("StfNo"), f.StfNo);
    }
    if (const QString g = GroupCond(b, f, QStringLiteral("OSF_STF_NO")); !g.isEmpty())
        lineConds << g;
    if (!lineConds.isEmpty())
        w << QStringLiteral("(OSB_NO in (select OSF_OSB_NO from ORDSTF where %1))")
                 .arg(lineConds.join(QStringLiteral(" and ")));
    if (f.ByDiv) {
        w << QStringLiteral("(%1 or %2)")
                 .arg(DivCond(f, QStringLiteral("OSB_FR_DIV_NO")),
                      DivCond(f, QStringLiteral("OSB_TO_DIV_NO")));
        b.Bind(QStringLiteral("DivNo"), f.DivNo);
    }
    if (const QString t = TypeList(b, f); !t.isEmpty())
        w << u'(' + t + u')';
    if (f.ByDoc) {
        w << QStringLiteral("(OSB_TO_PER_NO = :DocNo)");
        b.Bind(QStringLiteral("DocNo"), f.DocNo);
    }
    if (f.ByCab) {
        w << QStringLiteral("(OSB_TO_CAB_NO = :CabNo)");
        b.Bind(QStringLiteral("CabNo"), f.CabNo);
    }
    if (page.ByNumber && !page.NumberText.trimmed().isEmpty()) {
        w << QStringLiteral("(UPPER(OSB_NUMBER) like :Number escape '\\')");
        b.Bind(QStringLiteral("Number"), Pattern(page.NumberText.trimmed()));
    }
    if (page.ById)
        if (const auto id = WholeNumber(page.IdText)) {
            w << QStringLiteral("(OSB_NO = :OsbNo)");
            b.Bind(QStringLiteral("OsbNo"), *id);
        }
    const struct
    {
        bool on;
        double key;
        const char* column;
        const char* param;
    } keys[] = {{page.ByOrgFr, page.OrgFrNo, "OSB_FR_ORG_NO", "OrgFrNo"},
                {page.ByOrgTo, page.OrgToNo, "OSB_TO_ORG_NO", "OrgToNo"},
                {page.ByPerFr, page.PerFrNo, "OSB_FR_PER_NO", "PerFrNo"},
                {page.ByPerTo, page.PerToNo, "OSB_TO_PER_NO", "PerToNo"}};
    for (const auto& k : keys)
        if (k.on) {
            w << QStringLiteral("(%1 = :%2)").arg(QLatin1String(k.column), QLatin1String(k.param));
            b.Bind(QLatin1String(k.param), k.key);
        }
    AddPeriod(b, w, f, QStringLiteral("OSB_DATE"));
    if (f.ByPmt) {
        w << QStringLiteral("(OSB_PMT_NO = :PmtNo)");
        b.Bind(QStringLiteral("PmtNo"), f.PmtNo);
    }
    if (!f.ShowHidden) {
        w << QStringLiteral("(COALESCE(OSB_PMT_NO, 0) <> :HiddenPmt)");
        b.Bind(QStringLiteral("HiddenPmt"), StockRights::HiddenPaymentForm);
    }
    AddWhere(b, w);
    b << OrderBy(order, QStringLiteral("OSB_DATE, OSB_NO"),
                 {{QStringLiteral("OSB_DATE"), QStringLiteral("OSB_DATE, OSB_NUMBER")},
                  {QStringLiteral("DIV_CODE"), QStringLiteral("F.DIV_CODE")},
                  {QStringLiteral("DIV_CODE_1"), QStringLiteral("T.DIV_CODE")},
                  {QStringLiteral("OSB_NO"), QStringLiteral("OSB_NO")},
                  {QStringLiteral("OSB_TYPE"), QStringLiteral("OSB_TYPE")},
                  {QStringLiteral("OSB_NUMBER"), QStringLiteral("OSB_NUMBER")},
                  {QStringLiteral("ORG_NAME"), QStringLiteral("O.ORG_NAME")},
                  {QStringLiteral("OSB_SUM"), QStringLiteral("OSB_SUM")},
                  {QStringLiteral("CAB_CODE"), QStringLiteral("CAB_CODE")},
                  {QStringLiteral("OSB_FR_PER_NAME"), QStringLiteral("OSB_FR_PER_NAME")},
                  {QStringLiteral("OSB_TO_PER_NAME"), QStringLiteral("OSB_TO_PER_NAME")}});
    return b.Done();
}

TStockSql BuildOsfListSql(const TOsfsFilter& f, bool unboundOnly, const TOsfsOrder& order)
{
    TBuild b;
    b << QStringLiteral("select OSF_NO, OSF_DATE, OSF_WAR_NO, OSF_ORD_NO, OSF_STF_NO, OSF_DOC_NO, "
                        "OSF_CAB_NO, OSF_PAT_NO, OSF_OSB_NO, OSF_PAR_NO, OSF_PMT_NO, "
                        "OSF_STF_CUR_NO, CAB_CODE,")
      << QStringLiteral("       OSF_PLA_NUM, STUFF_NAME, OSF_STF_DEB, OSF_STF_GIV, OSF_STF_KRE, "
                        "OSF_STF_PRC,")
      << QStringLiteral("       OSF_UPA, OSF_FAS, UF.UNIT_DENOTE UNIT_DENOTE, OSF_FAL, "
                        "US.UNIT_DENOTE UNIT_DENOTE_1, CUR_DENOTE,")
      << QStringLiteral("       (OSF_STF_PRC*OSF_STF_KRE) PRC_TOT_KRE, (OSF_STF_PRC*OSF_STF_GIV) "
                        "PRC_TOT_GIV, (OSF_STF_PRC*OSF_STF_DEB) PRC_TOT_DEB")
      // The lines lead (SQLite keeps the order of a cross join): read by the date's index, a
      // period's first rows come sorted day by day, not after the whole period.
      << QStringLiteral("from ORDSTF cross join STUFF")
      << QStringLiteral("left join UNITS US on (US.UNIT_NO = STUFF_UNIT_NO)")
      << QStringLiteral("left join UNITS UF on (UF.UNIT_NO = OSF_FAS_NO)")
      << QStringLiteral("left join CURRENCY on (CURRENCY_NO = OSF_STF_CUR_NO)")
      << QStringLiteral("left join CABINETS on (CAB_NO = OSF_CAB_NO)")
      << QStringLiteral("where (STUFF_NO = OSF_STF_NO)");
    QStringList w;
    if (const QString t = LineTypeCond(b, f); !t.isEmpty())
        w << t;
    if (const QString g = GroupCond(b, f, QStringLiteral("OSF_STF_NO")); !g.isEmpty())
        w << g;
    AddCommonConds(b, w, f, {QStringLiteral("OSF"), {}});
    if (f.ByStf) {
        w << QStringLiteral("(OSF_STF_NO = :StfNo)");
        b.Bind(QStringLiteral("StfNo"), f.StfNo);
    }
    if (f.ByPar)
        if (const auto par = WholeNumber(f.ParText)) {
            w << QStringLiteral("(OSF_PAR_NO = :ParNo)");
            b.Bind(QStringLiteral("ParNo"), *par);
        }
    if (unboundOnly)
        w << QStringLiteral("((OSF_PAR_NO = 0) or (OSF_PAR_NO is null))");
    AddPeriod(b, w, f, QStringLiteral("OSF_DATE"));
    AddWhere(b, w);
    QList<QPair<QString, QString>> known = Plain(
        {QStringLiteral("OSF_DATE"), QStringLiteral("STUFF_NAME"), QStringLiteral("OSF_WAR_NO"),
         QStringLiteral("OSF_PAR_NO"), QStringLiteral("OSF_OSB_NO"), QStringLiteral("OSF_ORD_NO"),
         QStringLiteral("OSF_STF_DEB"), QStringLiteral("OSF_STF_GIV"),
         QStringLiteral("OSF_STF_KRE"), QStringLiteral("OSF_DOC_NO"), QStringLiteral("CAB_CODE"),
         QStringLiteral("OSF_PLA_NUM"), QStringLiteral("OSF_STF_PRC"), QStringLiteral("OSF_PAT_NO"),
         QStringLiteral("OSF_NO"), QStringLiteral("PRC_TOT_DEB"), QStringLiteral("PRC_TOT_GIV"),
         QStringLiteral("PRC_TOT_KRE"), QStringLiteral("CUR_DENOTE")});
    known << qMakePair(QStringLiteral("UNIT_DENOTE"), QStringLiteral("UF.UNIT_DENOTE"))
          << qMakePair(QStringLiteral("UNIT_DENOTE_1"), QStringLiteral("US.UNIT_DENOTE"));
    b << OrderBy(order, QStringLiteral("OSF_DATE, STUFF_NAME, OSF_NO"), known);
    return b.Done();
}

TStockSql BuildWsfListSql(const TOsfsFilter& f, const TOsfsOrder& order)
{
    TBuild b;
    b << QStringLiteral("select WSF_NO, WSF_DATE, WSF_WAR_NO, WSF_CAB_NO, WSF_DOC_NO, WSF_PLA_NUM, "
                        "WSF_PMT_NO, WSF_STF_NO, STUFF_NAME,")
      << QStringLiteral("       WSF_DEBGIV, WSF_GIVKRE, WSF_GIVKRE_KIND, UNIT_DENOTE, WSF_STF_PRC, "
                        "CUR_DENOTE,")
      << QStringLiteral("       COALESCE(WSF_DEBGIV, 0) + COALESCE(WSF_GIVKRE, 0) WSF_CALC_SUM")
      << QStringLiteral("from WARSTF") << QStringLiteral("join STUFF on (STUFF_NO = WSF_STF_NO)")
      << QStringLiteral("left join UNITS on (UNIT_NO = STUFF_UNIT_NO)")
      << QStringLiteral("left join CURRENCY on (CURRENCY_NO = WSF_STF_CUR_NO)")
      << QStringLiteral("where (1 = 1)");
    QStringList w;
    if (const QString g = GroupCond(b, f, QStringLiteral("WSF_STF_NO")); !g.isEmpty())
        w << g;
    TCondSet c{QStringLiteral("WSF"), {}};
    c.Client = false;
    AddCommonConds(b, w, f, c);
    if (f.ByStf) {
        w << QStringLiteral("(WSF_STF_NO = :StfNo)");
        b.Bind(QStringLiteral("StfNo"), f.StfNo);
    }
    AddPeriod(b, w, f, QStringLiteral("WSF_DATE"));
    AddWhere(b, w);
    b << OrderBy(order, QStringLiteral("WSF_DATE, STUFF_NAME"),
                 {{QStringLiteral("WSF_DATE"), QStringLiteral("WSF_DATE, STUFF_NAME")},
                  {QStringLiteral("STUFF_NAME"), QStringLiteral("STUFF_NAME, WSF_DATE")},
                  {QStringLiteral("WSF_WAR_NO"), QStringLiteral("WSF_WAR_NO")},
                  {QStringLiteral("WSF_CAB_NO"), QStringLiteral("WSF_CAB_NO")},
                  {QStringLiteral("WSF_DOC_NO"), QStringLiteral("WSF_DOC_NO")},
                  {QStringLiteral("WSF_DEBGIV"), QStringLiteral("WSF_DEBGIV")},
                  {QStringLiteral("WSF_GIVKRE"), QStringLiteral("WSF_GIVKRE")}});
    return b.Done();
}

TStockSql BuildSliListSql(const TOsfsFilter& f)
{
    TBuild b;
    b << QStringLiteral("select SLI_NO, SLI_CODE, SLI_NAME") << QStringLiteral("from STFLISTS")
      << QStringLiteral("where (COALESCE(SLI_SLI_NO, 0) = 0)");
    if (f.ByDiv) {
        b << QStringLiteral("and ") + DivCond(f, QStringLiteral("SLI_DIV_NO"));
        b.Bind(QStringLiteral("DivNo"), f.DivNo);
    }
    b << QStringLiteral("order by SLI_CODE, SLI_NAME");
    return b.Done();
}

TStockSql BuildSubListSql(double groupNo)
{
    TBuild b;
    b << QStringLiteral("select SLI_NO, SLI_SLI_NO, SLI_CODE, SLI_NAME")
      << QStringLiteral("from STFLISTS")
      << QStringLiteral("where (SLI_SLI_NO = :GroupNo) and (SLI_SLI_NO <> 0)")
      << QStringLiteral("order by SLI_CODE, SLI_NAME");
    b.Bind(QStringLiteral("GroupNo"), groupNo);
    return b.Done();
}

// --- turnover sheet
// -------------------------------------------------------------------------------

TStockSql BuildSvoSql(const TOsfsFilter& f, const TSvoOptions& o, const TOsfsOrder& order,
                      const TDialect& dialect)
{
    TBuild b;
    const bool period = f.HasPeriod();
    // An opening exists only under the division or a holder filter, and only with a period:
    // without one, the period's turnover is the whole history and the opening would count it twice.
    const bool opening = period && (f.ByDiv || f.ByHolder());
    const bool inventory = opening && o.UseInventory;
    if (period) {
        b.Bind(QStringLiteral("DateS"), f.Start());
        b.Bind(QStringLiteral("DateAfterF"), f.End().addDays(1));
        b.Bind(QStringLiteral("DateAfterS"), f.Start().addDays(1));
        if (inventory)
            b.Bind(QStringLiteral("DateF"), f.End());
    }

    // Conditions on the material's lines that count (holders, client, payment, division).
    QStringList lineConds;
    AddCommonConds(b, lineConds, f, {QStringLiteral("OSF"), QStringLiteral("O.")});
    const QString typeCond = LineTypeCond(b, f, QStringLiteral("O."));

    // The snapshot of a material (`key`): of the latest date before the end among the snapshots
    // that match the holder, payment and division filters, the first that matches them too. Each
    // read of the snapshots once: the latest date per material, the first row per material and
    // date, then the row itself (W).
    const auto snapshotJoin = [&](const QString& key) {
        auto snapConds = [&](const QString& alias) {
            QStringList c;
            TCondSet set{QStringLiteral("WSF"), alias};
            set.Client = false;
            AddCommonConds(b, c, f, set);
            QString out;
            for (const QString& s : c)
                out += QStringLiteral(" and ") + s;
            return out;
        };
        return QStringLiteral(
                   "left join (select B.WSF_STF_NO SNAP_STF_NO, MAX(B.WSF_DATE) SNAP_LAST from "
                   "WARSTF B where (B.WSF_DATE < :DateF)%2 group by B.WSF_STF_NO) SD on "
                   "(SD.SNAP_STF_NO = %3)\n"
                   "left join (select A.WSF_STF_NO SNAP_STF_NO, A.WSF_DATE SNAP_DATE_A, "
                   "MIN(A.WSF_NO) SNAP_NO from WARSTF A where (A.WSF_DATE < :DateF)%1 group by "
                   "A.WSF_STF_NO, A.WSF_DATE) SA on (SA.SNAP_STF_NO = %3) and (SA.SNAP_DATE_A = "
                   "SD.SNAP_LAST)\n"
                   "left join WARSTF W on (W.WSF_NO = SA.SNAP_NO)")
            .arg(snapConds(QStringLiteral("A.")), snapConds(QStringLiteral("B.")), key);
    };

    // When the opening is taken from lines: up to the start (its day included unless "Включать
    // Дату Н" is ticked); the period after that, up to the end. Without an opening the start day
    // has nowhere else to go: its lines belong to the period whatever the box says, or a receipt
    // of the start date would be counted nowhere and the closing balances would fall short by it.
    const bool startInPeriod = o.PlusDate || !opening;
    const QString openingLine = o.PlusDate ? QStringLiteral("(O.OSF_DATE < :DateS)")
                                           : QStringLiteral("(O.OSF_DATE < :DateAfterS)");
    QString inPeriod;
    if (period) {
        const QString fromStart = startInPeriod ? QStringLiteral("(O.OSF_DATE >= :DateS)")
                                                : QStringLiteral("(O.OSF_DATE >= :DateAfterS)");
        const QString fromSnap = o.PlusDate ? QStringLiteral("(O.OSF_DATE >= W.WSF_DATE)")
                                            : QStringLiteral("(O.OSF_DATE > W.WSF_DATE)");
        inPeriod = inventory
                       ? QStringLiteral("(case when W.WSF_NO is null then (case when %1 then 1 "
                                        "else 0 end) else (case when %2 then 1 else 0 end) "
                                        "end = 1)")
                             .arg(fromStart, fromSnap)
                       : fromStart;
        inPeriod += QStringLiteral(" and (O.OSF_DATE < :DateAfterF)");
    } else {
        inPeriod = QStringLiteral("(1 = 1)");
    }
    if (!typeCond.isEmpty())
        inPeriod += QStringLiteral(" and ") + typeCond;
    const QString openCond = !opening    ? QStringLiteral("(1 = 2)")
                             : inventory ? QStringLiteral("(W.WSF_NO is null) and ") + openingLine
                                         : openingLine;

    auto side = [](const QString& cond, const char* column) {
        return QStringLiteral("SUM(case when %1 then O.%2 end)").arg(cond, QLatin1String(column));
    };

    // The lines are summed by material first (one group per material, read in the order of an
    // index that holds the quantities), then joined to the materials; the material and group
    // filters reach the lines too. PostgreSQL sums each listed material's own lines of a period
    // (a lateral join read from the material's index, the snapshot the material's own), so that
    // the sheet walked in the order of the names shows its first rows after summing only theirs.
    const bool lateral = period && dialect.Engine() == TEngine::PostgreSQL;
    const QString sideSums =
        QStringLiteral("%1 OPEN_DEB, %2 OPEN_GIV, %3 OPEN_KRE, %4 PER_DEB, %5 PER_GIV, %6 PER_KRE")
            .arg(side(openCond, "OSF_STF_DEB"), side(openCond, "OSF_STF_GIV"),
                 side(openCond, "OSF_STF_KRE"), side(inPeriod, "OSF_STF_DEB"),
                 side(inPeriod, "OSF_STF_GIV"), side(inPeriod, "OSF_STF_KRE"));
    // The conditions on a material's lines that count.
    QString lineWhere;
    for (const QString& c : lineConds)
        lineWhere += QStringLiteral(" and ") + c;
    if (f.ByStf) {
        lineWhere += QStringLiteral(" and (O.OSF_STF_NO = :StfNo)");
        b.Bind(QStringLiteral("StfNo"), f.StfNo);
    }
    if (const QString g = GroupCond(b, f, QStringLiteral("O.OSF_STF_NO")); !g.isEmpty())
        lineWhere += QStringLiteral(" and ") + g;
    if (period)
        lineWhere += QStringLiteral(" and (O.OSF_DATE < :DateAfterF)");
    // Without an opening only the period's lines count.
    if (period && !opening)
        lineWhere += QStringLiteral(" and (O.OSF_DATE >= :DateS)");
    // SQLite sums a period's lines without an opening (a month of every store) for each material
    // as the sheet reads it, each sum from the material's index: the first rows come after
    // summing only theirs, where a grouped pass reads every line of the month through the date's
    // index before the first row (and then looks each material's sums up among the groups).
    const bool rowSums = period && !opening && !lateral;
    const auto rowSum = [&](const char* column) {
        return QStringLiteral("(select SUM(case when %1 then O.%2 end) from ORDSTF O where "
                              "(O.OSF_STF_NO = STUFF_NO)%3)")
            .arg(inPeriod, QLatin1String(column), lineWhere);
    };
    QString sums;
    if (lateral) {
        sums = QStringLiteral("select ") + sideSums +
               QStringLiteral(" from ORDSTF O where (O.OSF_STF_NO = STUFF_NO)") + lineWhere;
    } else if (!rowSums) {
        sums = QStringLiteral("select O.OSF_STF_NO SUM_STF_NO, ") + sideSums +
               QStringLiteral(" from ORDSTF O");
        if (inventory)
            sums += u'\n' + snapshotJoin(QStringLiteral("O.OSF_STF_NO")) + u'\n';
        sums += QStringLiteral(" where (O.OSF_STF_NO is not null)") + lineWhere +
                QStringLiteral(" group by O.OSF_STF_NO");
    }

    b << QStringLiteral("select X.*,")
      << QStringLiteral("       %1 + %2 - %3 DIF_DEBGIV,")
             .arg(Z(QStringLiteral("WSF_DEBGIV")), Z(QStringLiteral("SUM_DEB")),
                  Z(QStringLiteral("SUM_GIV")))
      << QStringLiteral("       %1 + %2 - %3 DIF_GIVKRE,")
             .arg(Z(QStringLiteral("WSF_GIVKRE")), Z(QStringLiteral("SUM_GIV")),
                  Z(QStringLiteral("SUM_KRE")))
      << QStringLiteral("       %1 + %2 + %3 - %4 DIF_DEBKRE")
             .arg(Z(QStringLiteral("WSF_DEBGIV")), Z(QStringLiteral("WSF_GIVKRE")),
                  Z(QStringLiteral("SUM_DEB")), Z(QStringLiteral("SUM_KRE")))
      << QStringLiteral("from (")
      << QStringLiteral("select STUFF_NO, STUFF_NAME, STUFF_MIN_DIV, STUFF_MIN_DOC, STUFF_MIN_CAB, "
                        "STUFF_MIN_PLA, UNIT_DENOTE,");
    const QString z = QStringLiteral("COALESCE(S.%1, 0)");
    const QString openStore =
        z.arg(QLatin1String("OPEN_DEB")) + QStringLiteral(" - ") + z.arg(QLatin1String("OPEN_GIV"));
    const QString openOnHand =
        z.arg(QLatin1String("OPEN_GIV")) + QStringLiteral(" - ") + z.arg(QLatin1String("OPEN_KRE"));
    if (inventory)
        b << QStringLiteral("       W.WSF_DATE SNAP_DATE, W.WSF_NO WSF_NO,")
          << QStringLiteral("       case when W.WSF_NO is null then '' else '+' end FLAG_INV,")
          << QStringLiteral("       case when W.WSF_NO is null then %1 else W.WSF_DEBGIV end "
                            "WSF_DEBGIV,")
                 .arg(openStore)
          << QStringLiteral("       case when W.WSF_NO is null then %1 else W.WSF_GIVKRE end "
                            "WSF_GIVKRE,")
                 .arg(openOnHand);
    else if (opening)
        b << QStringLiteral("       CAST(NULL AS DATE) SNAP_DATE, 0 WSF_NO, '' FLAG_INV,")
          << QStringLiteral("       %1 WSF_DEBGIV, %2 WSF_GIVKRE,").arg(openStore, openOnHand);
    else
        b << QStringLiteral(
            "       CAST(NULL AS DATE) SNAP_DATE, 0 WSF_NO, '' FLAG_INV, CAST(NULL AS "
            "NUMERIC) WSF_DEBGIV, CAST(NULL AS NUMERIC) WSF_GIVKRE,");
    if (rowSums)
        b << QStringLiteral("       COALESCE(%1, 0) SUM_DEB, COALESCE(%2, 0) SUM_GIV, "
                            "COALESCE(%3, 0) SUM_KRE")
                 .arg(rowSum("OSF_STF_DEB"), rowSum("OSF_STF_GIV"), rowSum("OSF_STF_KRE"));
    else
        b << QStringLiteral("       %1 SUM_DEB, %2 SUM_GIV, %3 SUM_KRE")
                 .arg(z.arg(QLatin1String("PER_DEB")), z.arg(QLatin1String("PER_GIV")),
                      z.arg(QLatin1String("PER_KRE")));
    b << QStringLiteral("from STUFF")
      << QStringLiteral("left join UNITS on (UNIT_NO = STUFF_UNIT_NO)");
    if (inventory)
        b << snapshotJoin(QStringLiteral("STUFF_NO"));
    if (lateral)
        b << QStringLiteral("cross join lateral (%1) S").arg(sums);
    else if (!rowSums)
        b << QStringLiteral("left join (%1) S on (S.SUM_STF_NO = STUFF_NO)").arg(sums);
    b << QStringLiteral("where (1 = 1)");
    QStringList w;
    if (f.ByStf)
        w << QStringLiteral("(STUFF_NO = :StfNo)");
    if (o.Rows != TSvoRows::All) {
        QString moved =
            QStringLiteral("select OSF_NO from ORDSTF M where (M.OSF_STF_NO = STUFF_NO)");
        if (period)
            moved += QStringLiteral(" and (M.OSF_DATE >= :DateS) and (M.OSF_DATE < :DateAfterF)");
        QStringList kinds;
        if (o.KindDeb)
            kinds << QStringLiteral("(M.OSF_STF_DEB is not null)");
        if (o.KindGiv)
            kinds << QStringLiteral("(M.OSF_STF_GIV is not null)");
        if (o.KindKre)
            kinds << QStringLiteral("(M.OSF_STF_KRE is not null)");
        if (!kinds.isEmpty())
            moved += QStringLiteral(" and (") + kinds.join(QStringLiteral(" or ")) + u')';
        if (o.Rows == TSvoRows::WithMovement && f.ByPar)
            if (const auto par = WholeNumber(f.ParText)) {
                moved += QStringLiteral(" and (M.OSF_PAR_NO = :ParNo)");
                b.Bind(QStringLiteral("ParNo"), *par);
            }
        w << (o.Rows == TSvoRows::WithMovement ? QStringLiteral("exists (%1)")
                                               : QStringLiteral("not exists (%1)"))
                 .arg(moved);
    }
    if (const QString g = GroupCond(b, f, QStringLiteral("STUFF_NO")); !g.isEmpty())
        w << g;
    if (f.SearchKind == TOsfsSearch::StuffName)
        AddSearch(b, w, f, false);
    AddWhere(b, w);
    b << QStringLiteral(") X");
    b << OrderBy(order, QStringLiteral("STUFF_NAME, STUFF_NO"),
                 {{QStringLiteral("STUFF_NAME"), QStringLiteral("STUFF_NAME, STUFF_NO")},
                  {QStringLiteral("STUFF_NO"), QStringLiteral("STUFF_NO")}});
    return b.Done();
}

TSvoMinimum SvoMinimumOf(const TOsfsFilter& f)
{
    TSvoMinimum m;
    if (f.ByDiv)
        m = {QStringLiteral("STUFF_MIN_DIV"), QStringLiteral("DIF_DEBGIV"), 1220};
    if (f.ByDoc)
        m = {QStringLiteral("STUFF_MIN_DOC"), QStringLiteral("DIF_GIVKRE"), 1221};
    if (f.ByCab)
        m = {QStringLiteral("STUFF_MIN_CAB"), QStringLiteral("DIF_GIVKRE"), 1222};
    if (f.ByPla)
        m = {QStringLiteral("STUFF_MIN_PLA"), QStringLiteral("DIF_GIVKRE"), 1223};
    return m;
}

TSvoPrintMarks SvoPrintMarksOf(const TOsfsFilter& f, const TSvoRowValues& v)
{
    TSvoPrintMarks m;
    m.Store = f.ByDiv && SvoBelowMinimum(v.MinDiv, v.StoreClose, true);
    m.OnHand = (f.ByDoc && SvoBelowMinimum(v.MinDoc, v.OnHandClose, true)) ||
               (f.ByCab && SvoBelowMinimum(v.MinCab, v.OnHandClose, true)) ||
               (f.ByPla && SvoBelowMinimum(v.MinPla, v.OnHandClose, true));
    return m;
}

bool SvoBelowMinimum(double minimum, double closing, bool forPrint)
{
    if (!forPrint && minimum == 0)
        return false;
    return minimum >= closing;
}

TSvoView SvoViewOf(const TOsfsFilter& f, bool view2)
{
    TSvoView v;
    if (!view2)
        return v;
    v.StoreOpen = v.OnHandOpen = false;
    const int holders = int(f.ByDoc) + int(f.ByCab) + int(f.ByPla);
    if (f.ByDiv && holders == 0) {
        v.StoreOpen = true;
        v.Kre = false;
    } else if (!f.ByDiv && holders == 1) {
        v.OnHandOpen = true;
        v.Deb = false;
    }
    return v;
}

// --- stock by lots
// --------------------------------------------------------------------------------

const QStringList& NotNullRelations()
{
    static const QStringList r{QStringLiteral("> 0"),  QStringLiteral("<> 0"),
                               QStringLiteral("< 0"),  QStringLiteral("= 0"),
                               QStringLiteral("<= 0"), QStringLiteral(">= 0")};
    return r;
}

TStockSql BuildSclSql(const TOsfsFilter& f, const TSclOptions& o, const TOsfsOrder& order,
                      const TDialect& dialect)
{
    TBuild b;
    const bool period = f.HasPeriod();
    if (period) {
        b.Bind(QStringLiteral("DateS"), f.Start());
        b.Bind(QStringLiteral("DateAfterF"), f.End().addDays(1));
    }
    QStringList lineConds;
    TCondSet set{QStringLiteral("OSF"), QStringLiteral("O.")};
    // The store side of the lot only: opening, receipts, issues and closing are receipts less
    // issues. A course's material consumed without an issue (its consumption alone) is taken from
    // what the holders have on hand, not from the store: it leaves this list as it was and shows
    // in the lot turnover's "Выд - Расх" and "Прих - Расх"; a course's material given out of the
    // store is an issue and lowers it.
    set.Division = set.Holders = set.Client = false;
    AddCommonConds(b, lineConds, f, set);
    const QString typeCond = LineTypeCond(b, f, QStringLiteral("O."));
    const QString before =
        period ? QStringLiteral("(O.OSF_DATE < :DateS)") : QStringLiteral("(1 = 2)");
    QString inPeriod = period
                           ? QStringLiteral("(O.OSF_DATE >= :DateS) and (O.OSF_DATE < :DateAfterF)")
                           : QStringLiteral("(1 = 1)");
    if (!typeCond.isEmpty())
        inPeriod += QStringLiteral(" and ") + typeCond;
    auto side = [](const QString& cond, const char* column) {
        return QStringLiteral("SUM(case when %1 then O.%2 end)").arg(cond, QLatin1String(column));
    };
    // The lines are summed by lot first (one small group per lot), then joined to the lots; the
    // store and material filters reach the lines through the lots they choose.
    QStringList lotConds;
    if (f.ByDiv) {
        lotConds << DivCond(f, QStringLiteral("L.PAR_DIV_NO"));
        b.Bind(QStringLiteral("DivNo"), f.DivNo);
    }
    if (f.ByStf) {
        lotConds << QStringLiteral("(L.PAR_STF_NO = :StfNo)");
        b.Bind(QStringLiteral("StfNo"), f.StfNo);
    }
    const QString sideSums = QStringLiteral("%1 OPEN_DEB, %2 OPEN_GIV, %3 PER_DEB, %4 PER_GIV")
                                 .arg(side(before, "OSF_STF_DEB"), side(before, "OSF_STF_GIV"),
                                      side(inPeriod, "OSF_STF_DEB"), side(inPeriod, "OSF_STF_GIV"));
    // PostgreSQL sums each listed lot's own lines (a lateral join read from the lot's index), so
    // that a list walked in the order of the materials' names or the lots' keys shows its first
    // rows after summing only theirs; a grouped pass over every line of all lots would come
    // before the first row. All lots in another order are read whole anyway: grouped once.
    const bool walked =
        order.Field.isEmpty() || order.Field == u"STUFF_NAME" || order.Field == u"PAR_NO";
    const bool lateral = dialect.Engine() == TEngine::PostgreSQL && (walked || !lotConds.isEmpty());
    // SQLite sums all lots walked in such an order lot by lot as the list reads them (each sum
    // from the lot's index, the opening as one difference), for the same reason: a grouped pass
    // over every line of every lot comes before the first row, and the list's count runs the
    // statement once more.
    const bool rowSums = !lateral && lotConds.isEmpty() && walked;
    QString lineWhere;
    for (const QString& c : lineConds)
        lineWhere += QStringLiteral(" and ") + c;
    const auto lotSum = [&](const QString& value, const QString& cond) {
        return QStringLiteral("(select SUM(%1) from ORDSTF O where (O.OSF_PAR_NO = PAR_NO) and "
                              "%2%3)")
            .arg(value, cond, lineWhere);
    };
    QString sums;
    if (lateral) {
        sums = QStringLiteral("select ") + sideSums +
               QStringLiteral(" from ORDSTF O where (O.OSF_PAR_NO = PAR_NO)");
    } else {
        // The chosen lots are joined in, so that each lot's lines are read by the lot's key.
        sums = QStringLiteral("select O.OSF_PAR_NO SUM_PAR_NO, ") + sideSums +
               QStringLiteral(" from ");
        // Lots have positive keys; a line bound to none holds null or 0.
        if (lotConds.isEmpty())
            sums += QStringLiteral("ORDSTF O where (O.OSF_PAR_NO > 0)");
        else
            sums += QStringLiteral("PARTY L join ORDSTF O on (O.OSF_PAR_NO = L.PAR_NO) where ") +
                    lotConds.join(QStringLiteral(" and "));
    }
    sums += lineWhere;
    // The sums' own conditions leave out the lines after the end. A store's lots read each lot's
    // lines up to the end; all lots read the whole index in order, since nearly every line is
    // before the end (a date range there would let SQLite skip through the lots one by one).
    if (period && (lateral || !lotConds.isEmpty()))
        sums += QStringLiteral(" and (O.OSF_DATE < :DateAfterF)");
    if (!lateral)
        sums += QStringLiteral(" group by O.OSF_PAR_NO");

    QString lotSums = QStringLiteral("       %1 - %2 SUMDEBGIV1, %3 SUMDEB, %4 SUMGIV")
                          .arg(Z(QStringLiteral("S.OPEN_DEB")), Z(QStringLiteral("S.OPEN_GIV")),
                               Z(QStringLiteral("S.PER_DEB")), Z(QStringLiteral("S.PER_GIV")));
    // Summed lot by lot, the rows come in the list's order only when the engine walks the names'
    // index (or the lots' keys) from the first table: a sort would sum every lot first. SQLite
    // keeps the tables of a cross join in their written order.
    QString lotTables = QStringLiteral("from PARTY join STUFF on (STUFF_NO = PAR_STF_NO)");
    if (rowSums) {
        const QString open = period ? Z(lotSum(QStringLiteral("COALESCE(O.OSF_STF_DEB, 0) - "
                                                              "COALESCE(O.OSF_STF_GIV, 0)"),
                                               before))
                                    : QStringLiteral("0");
        lotSums = QStringLiteral("       %1 SUMDEBGIV1, %2 SUMDEB, %3 SUMGIV")
                      .arg(open, Z(lotSum(QStringLiteral("O.OSF_STF_DEB"), u'(' + inPeriod + u')')),
                           Z(lotSum(QStringLiteral("O.OSF_STF_GIV"), u'(' + inPeriod + u')')));
        lotTables = order.Field == u"PAR_NO" ? QStringLiteral("from PARTY cross join STUFF")
                                             : QStringLiteral("from STUFF cross join PARTY");
    }
    b << QStringLiteral("select X.*, SUMDEBGIV1 + SUMDEB - SUMGIV SUMDEBGIV2 from (")
      << QStringLiteral("select PAR_NO, PAR_CODE, PAR_DIV_NO, PAR_STF_NO, PAR_STF_PRC, STUFF_NO, "
                        "STUFF_NAME, UNIT_DENOTE, CURRENCY_NO, CUR_DENOTE,")
      << lotSums << lotTables << QStringLiteral("left join UNITS on (UNIT_NO = STUFF_UNIT_NO)")
      << QStringLiteral("left join CURRENCY on (CURRENCY_NO = PAR_CUR_NO)");
    if (lateral)
        b << QStringLiteral("cross join lateral (%1) S").arg(sums);
    else if (!rowSums)
        b << QStringLiteral("left join (%1) S on (S.SUM_PAR_NO = PAR_NO)").arg(sums);
    b << QStringLiteral("where (1 = 1)");
    QStringList w;
    if (rowSums)
        w << QStringLiteral("(STUFF_NO = PAR_STF_NO)");
    if (f.ByStf) {
        w << QStringLiteral("(STUFF_NO = :StfNo)");
        b.Bind(QStringLiteral("StfNo"), f.StfNo);
    }
    if (f.ByPar)
        if (const auto par = WholeNumber(f.ParText)) {
            w << QStringLiteral("(PAR_NO = :ParNo)");
            b.Bind(QStringLiteral("ParNo"), *par);
        }
    if (o.Rows != TLotRows::All) {
        QString moved = QStringLiteral("select OSF_NO from ORDSTF M where (M.OSF_PAR_NO = PAR_NO)");
        if (period)
            moved += QStringLiteral(" and (M.OSF_DATE >= :DateS) and (M.OSF_DATE < :DateAfterF)");
        if (o.Rows == TLotRows::WithMovement)
            w << QStringLiteral("exists (%1 and ((M.OSF_STF_DEB <> 0) or (M.OSF_STF_GIV <> 0)))")
                     .arg(moved);
        else
            w << QStringLiteral("not exists (%1 and ((M.OSF_STF_DEB is not null) or "
                                "(M.OSF_STF_GIV is not null)))")
                     .arg(moved);
    }
    if (f.ByDiv) {
        w << DivCond(f, QStringLiteral("PAR_DIV_NO"));
        b.Bind(QStringLiteral("DivNo"), f.DivNo);
    }
    AddSearch(b, w, f, true);
    if (const QString g = GroupCond(b, f, QStringLiteral("STUFF_NO")); !g.isEmpty())
        w << g;
    AddWhere(b, w);
    b << QStringLiteral(") X");
    if (o.OnlyWithBalance) {
        const QString rel = o.Relation.trimmed();
        if (NotNullRelations().contains(rel))
            b << QStringLiteral("where (SUMDEBGIV1 + SUMDEB - SUMGIV %1)").arg(rel);
        else
            b << QStringLiteral("where (1 = 2)");
    }
    b << OrderBy(order, QStringLiteral("STUFF_NAME, PAR_NO"),
                 Plain({QStringLiteral("PAR_DIV_NO"), QStringLiteral("PAR_NO"),
                        QStringLiteral("STUFF_NAME"), QStringLiteral("PAR_STF_PRC"),
                        QStringLiteral("CUR_DENOTE"), QStringLiteral("UNIT_DENOTE")}));
    return b.Done();
}

// --- lot turnover
// ---------------------------------------------------------------------------------

TStockSql BuildParTurnoverSql(const TOsfsFilter& f, TParRows rows, const TOsfsOrder& order)
{
    TBuild b;
    QStringList lineConds;
    TCondSet set{QStringLiteral("OSF"), QStringLiteral("O.")};
    set.Division = set.Payment = false; // the lot's store and payment form choose the lots
    AddCommonConds(b, lineConds, f, set);
    if (const QString t = LineTypeCond(b, f, QStringLiteral("O.")); !t.isEmpty())
        lineConds << t;
    if (rows == TParRows::WithMovement)
        AddPeriod(b, lineConds, f, QStringLiteral("O.OSF_DATE"));

    b << QStringLiteral("select PAR_NO, PAR_DATE_EX, PAR_DATE_L, PAR_CODE, PAR_DIV_NO, PAR_STF_NO, "
                        "PAR_STF_PRC, PAR_PMT_NO, PAR_CUR_NO, STUFF_NAME, UNIT_DENOTE, CUR_DENOTE, "
                        "DIV_COLOR,")
      << QStringLiteral("       %1 SUMDEB, %2 SUMGIV, %3 SUMKRE,")
             .arg(StockBalance::Deb(QStringLiteral("O.")), StockBalance::Giv(QStringLiteral("O.")),
                  StockBalance::Kre(QStringLiteral("O.")))
      << QStringLiteral("       %1 SUMDEBGIV, %2 SUMGIVKRE, %3 SUMDEBKRE")
             .arg(StockBalance::Store(QStringLiteral("O.")),
                  StockBalance::OnHand(QStringLiteral("O.")),
                  StockBalance::Total(QStringLiteral("O.")))
      << QStringLiteral("from PARTY") << QStringLiteral("join STUFF on (STUFF_NO = PAR_STF_NO)")
      << QStringLiteral("left join UNITS on (UNIT_NO = STUFF_UNIT_NO)")
      << QStringLiteral("left join CURRENCY on (CURRENCY_NO = PAR_CUR_NO)")
      << QStringLiteral("left join DIVISIONS on (DIV_NO = PAR_DIV_NO)");
    {
        QString join = QStringLiteral("%1 ORDSTF O on (O.OSF_PAR_NO = PAR_NO)")
                           .arg(rows == TParRows::WithMovement ? QStringLiteral("join")
                                                               : QStringLiteral("left join"));
        for (const QString& c : lineConds)
            join += QStringLiteral(" and ") + c;
        b << join;
    }
    b << QStringLiteral("where (1 = 1)");
    QStringList w;
    if (rows == TParRows::Empty)
        w << QStringLiteral(
            "not exists (select OSF_NO from ORDSTF E where (E.OSF_PAR_NO = PAR_NO))");
    if (f.ByStf) {
        w << QStringLiteral("(PAR_STF_NO = :StfNo)");
        b.Bind(QStringLiteral("StfNo"), f.StfNo);
    }
    if (f.ByPar)
        if (const auto par = WholeNumber(f.ParText)) {
            w << QStringLiteral("(PAR_NO = :ParNo)");
            b.Bind(QStringLiteral("ParNo"), *par);
        }
    if (const QString g = GroupCond(b, f, QStringLiteral("PAR_STF_NO")); !g.isEmpty())
        w << g;
    if (f.ByDiv) {
        w << DivCond(f, QStringLiteral("PAR_DIV_NO"));
        b.Bind(QStringLiteral("DivNo"), f.DivNo);
    }
    AddSearch(b, w, f, true);
    if (f.ByPmt) {
        w << QStringLiteral("(PAR_PMT_NO = :PmtNo)");
        b.Bind(QStringLiteral("PmtNo"), f.PmtNo);
    }
    if (!f.ShowHidden) {
        w << QStringLiteral("(COALESCE(PAR_PMT_NO, 0) <> :HiddenPmt)");
        b.Bind(QStringLiteral("HiddenPmt"), StockRights::HiddenPaymentForm);
    }
    AddWhere(b, w);
    b << QStringLiteral(
        "group by PAR_NO, PAR_DATE_EX, PAR_DATE_L, PAR_CODE, PAR_DIV_NO, PAR_STF_NO, "
        "PAR_STF_PRC, PAR_PMT_NO, PAR_CUR_NO, STUFF_NAME, UNIT_DENOTE, CUR_DENOTE, "
        "DIV_COLOR");
    b << OrderBy(order, QStringLiteral("STUFF_NAME, PAR_NO"),
                 {{QStringLiteral("STUFF_NAME"), QStringLiteral("STUFF_NAME, PAR_NO")},
                  {QStringLiteral("PAR_NO"), QStringLiteral("PAR_NO")},
                  {QStringLiteral("PAR_DIV_NO"), QStringLiteral("PAR_DIV_NO")},
                  {QStringLiteral("PAR_STF_PRC"), QStringLiteral("PAR_STF_PRC")},
                  {QStringLiteral("PAR_DATE_EX"), QStringLiteral("PAR_DATE_EX")},
                  {QStringLiteral("SUMDEB"), QStringLiteral("SUMDEB")},
                  {QStringLiteral("SUMGIV"), QStringLiteral("SUMGIV")},
                  {QStringLiteral("SUMKRE"), QStringLiteral("SUMKRE")},
                  {QStringLiteral("SUMDEBGIV"), QStringLiteral("SUMDEBGIV")},
                  {QStringLiteral("SUMGIVKRE"), QStringLiteral("SUMGIVKRE")},
                  {QStringLiteral("SUMDEBKRE"), QStringLiteral("SUMDEBKRE")}});
    return b.Done();
}

// --- movement totals -----------------------------------------------------------------------------

TOsfTotals ComputeOsfTotals(const QList<TOsfTotalsLine>& lines, const TOsfsFilter& f,
                            double storeOpen, double onHandOpen)
{
    TOsfTotals t;
    const bool quantities = f.ByStf || f.ByPar;
    QString currency;
    for (const TOsfTotalsLine& l : lines) {
        if (quantities) {
            t.Deb += l.Deb;
            t.Giv += l.Giv;
            t.Kre += l.Kre;
        }
        t.SumDeb += l.SumDeb;
        t.SumGiv += l.SumGiv;
        t.SumKre += l.SumKre;
        if (!l.Currency.isEmpty()) {
            if (!currency.isEmpty() && l.Currency != currency)
                t.MixedCurrencies = true;
            currency = l.Currency;
        }
    }
    t.StoreClose = storeOpen + t.Deb - t.Giv;
    t.OnHandClose = onHandOpen + t.Giv - t.Kre;
    return t;
}
