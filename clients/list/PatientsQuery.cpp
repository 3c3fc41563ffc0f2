#include "clients/list/PatientsQuery.h"

#include "core/db/NumberText.h"
#include "core/lib/BaseLib.h"
#include "core/lib/Messages.h"
#include "core/ui/DictForm.h"

namespace {

QString Q(const char* text)
{
    return QString::fromUtf8(text);
}

// Parses a whole number typed by the user; false for an empty or unreadable text.
bool ParseInteger(const QString& text, qlonglong& value)
{
    bool ok = false;
    value = text.trimmed().toLongLong(&ok);
    return ok;
}

bool ParseAmount(const QString& text, double& value)
{
    const std::optional<double> amount = TextToFloat(text);
    value = amount.value_or(0);
    return amount.has_value();
}

class TBuilder
{
public:
    explicit TBuilder(TEngine engine) : FEngine(engine) {}

    void Line(const QString& line) { FLines << line; }
    QString Bind(const QVariant& value)
    {
        const QString name = QStringLiteral("P%1").arg(FParams.size() + 1);
        FParams.insert(name, value);
        return u':' + name;
    }

    // The column matched with the text: from its start or anywhere, with or without regard to
    // case.
    void Match(const QString& column, const QString& text, bool fromStart, bool caseSensitive)
    {
        if (caseSensitive) {
            // LIKE of the embedded engine folds case, so a case-sensitive match looks for the
            // text's position instead (the same on both engines).
            const QString pos = FEngine == TEngine::SQLite
                                    ? QStringLiteral("instr(%1, %2)").arg(column, Bind(text))
                                    : QStringLiteral("strpos(%1, %2)").arg(column, Bind(text));
            Line(QStringLiteral("and (%1 %2)").arg(pos, fromStart ? Q("= 1") : Q("> 0")));
            return;
        }
        if (!fromStart && FEngine == TEngine::SQLite && text.toUpper() == text.toLower()) {
            // Nothing to fold (digits, signs): the engine's own search, without a function call
            // per row.
            Line(QStringLiteral("and (instr(%1, %2) > 0)").arg(column, Bind(text)));
            return;
        }
        const QString upper = text.toUpper();
        const QString expr = QStringLiteral("UPPER(%1)").arg(column);
        if (fromStart) {
            // A range on the upper-cased column in code point order is what an index on it
            // serves, whatever the database's collation; LIKE then keeps the match exact.
            const std::optional<QString> hi = PrefixUpperBound(upper);
            Line(QStringLiteral("and (%1)")
                     .arg(TDialect(FEngine).PrefixCondition(expr, Bind(upper),
                                                            hi ? Bind(*hi) : QString(),
                                                            Bind(EscapeLike(upper) + u'%'))));
            return;
        }
        if (FEngine == TEngine::SQLite) {
            // The engine's own instr on the upper-cased column: one function call per row
            // instead of two.
            Line(QStringLiteral("and (instr(%1, %2) > 0)").arg(expr, Bind(upper)));
            return;
        }
        Line(QStringLiteral("and (%1 like %2 escape '\\')")
                 .arg(expr, Bind(u'%' + EscapeLike(upper) + u'%')));
    }

    // The condition of a search inside `column`, for a subquery (its values bound here).
    QString MatchCondition(const QString& column, const QString& text, bool caseSensitive)
    {
        TBuilder inner(FEngine);
        inner.FParams = FParams;
        inner.Match(column, text, false, caseSensitive);
        FParams = inner.FParams;
        return inner.FLines.value(0).mid(4); // without "and "
    }

    // A period on a date column including the whole end day.
    void Period(const QString& column, const QDate& from, const QDate& to)
    {
        if (from.isValid())
            Line(QStringLiteral("and (%1 >= %2)").arg(column, Bind(from)));
        if (to.isValid())
            Line(QStringLiteral("and (%1 < %2)").arg(column, Bind(to.addDays(1))));
    }

    void Key(const TPatKeyFilter& filter, const char* column)
    {
        if (filter.On)
            Line(QStringLiteral("and (%1 = %2)").arg(Q(column), Bind(filter.Key)));
    }

    // A whole number typed by the user: its condition, or none at all for a text that is not
    // one (the message says so, the list stays empty).
    void Number(const QString& condition, const QString& text, const QString& what)
    {
        qlonglong number = 0;
        if (ParseInteger(text, number)) {
            Line(condition.arg(Bind(number)));
            return;
        }
        Line(QStringLiteral("and (1=0)"));
        if (FNotANumber.isEmpty())
            FNotANumber = what + NotANumberMessage(text, true);
    }

    TEngine FEngine;
    QStringList FLines;
    QVariantMap FParams;
    QString FNotANumber;
};

} // namespace

const QStringList& PatSearchModeCaptions()
{
    static const QStringList items = {Q("По имени"),
                                      Q("По PIN"),
                                      Q("По смарт-карте (магнитному коду)"),
                                      Q("По номеру карты"),
                                      Q("По номеру документа"),
                                      Q("По адресу"),
                                      Q("По псевдониму"),
                                      Q("По телефону 1"),
                                      Q("По телефону 2"),
                                      Q("По E-mail"),
                                      Q("*")};
    return items;
}

bool IsPhoneMode(TPatSearchMode mode)
{
    return mode == TPatSearchMode::Phone1 || mode == TPatSearchMode::Phone2;
}

const QStringList& PatDateColumnCaptions()
{
    static const QStringList items = {Q("рождения:"), Q("регистрации:"), Q("снятия с учета:"),
                                      Q("изменения данных:")};
    return items;
}

QString PatDateColumnField(TPatDateColumn column)
{
    switch (column) {
    case TPatDateColumn::Birth:
        return QStringLiteral("PER_BIRTH");
    case TPatDateColumn::Registration:
        return QStringLiteral("PER_REG_DATE");
    case TPatDateColumn::Cancel:
        return QStringLiteral("PER_CAN_DATE");
    case TPatDateColumn::Change:
        return QStringLiteral("PER_CHANGE_DATE");
    }
    return QStringLiteral("PER_BIRTH");
}

QStringList PatAccStateCaptions()
{
    AddBuiltInMessages({{1651, "с открытым счетом"}, {1652, "не обслуживался после:"}});
    return {GetMes(1651), GetMes(1652), Q("первичные за период")};
}

const QStringList& PatListFields()
{
    static const QStringList fields = {
        QStringLiteral("PER_NO"),       QStringLiteral("PER_FULL_NAME"),
        QStringLiteral("PER_BIRTH"),    QStringLiteral("PER_ORG_NO"),
        QStringLiteral("ORG_NAME"),     QStringLiteral("PER_NO_MED_MAP"),
        QStringLiteral("PER_TRF_NO"),   QStringLiteral("PER_ADDRESS1"),
        QStringLiteral("PER_ADDRESS2"), QStringLiteral("PER_PHONE1"),
        QStringLiteral("PER_EMAIL"),    QStringLiteral("PER_SALDO_RUB"),
        QStringLiteral("PER_RATE_PAY"), QStringLiteral("PER_SUM_DEB")};
    return fields;
}

QString MonthDayExpr(const QString& column, TEngine engine)
{
    if (engine == TEngine::SQLite)
        return QStringLiteral("(CAST(strftime('%m', %1) AS INTEGER) * 100 + "
                              "CAST(strftime('%d', %1) AS INTEGER))")
            .arg(column);
    return QStringLiteral("(CAST(EXTRACT(MONTH FROM %1) AS INTEGER) * 100 + "
                          "CAST(EXTRACT(DAY FROM %1) AS INTEGER))")
        .arg(column);
}

TPatSql BuildPatientsSql(const TPatListState& s, TEngine engine)
{
    TBuilder b(engine);
    const QString text = SearchText(s.SearchText);
    const bool account = s.AnyAccountFilter();

    // The select list; without the right to see phones the column stays but holds nothing.
    QStringList fields;
    for (const QString& f : PatListFields())
        fields << (f == u"PER_PHONE1" && s.PhonesHidden
                       ? QStringLiteral("CAST(NULL AS VARCHAR(20)) as PER_PHONE1")
                       : f);
    b.Line(QStringLiteral("select ") + (account ? Q("distinct ") : QString()) +
           fields.join(QStringLiteral(", ")));
    b.Line(QStringLiteral("from PERSONS"));
    // Organisation 0 is the row that stands for none: a client without one shows no name.
    b.Line(
        s.OrgIsWorkplace
            ? QStringLiteral(
                  "left join ORGANIZATIONS on (ORG_NO = PER_OWN_ORG_NO) and (ORG_NO <> 0)")
            : QStringLiteral("left join ORGANIZATIONS on (ORG_NO = PER_ORG_NO) and (ORG_NO <> 0)"));
    if (account)
        b.Line(QStringLiteral("inner join ORDERS on (ORD_PAT_NO = PER_NO)"));
    if (s.ByGroup)
        b.Line(QStringLiteral("inner join PERLIS on (PIL_PER_NO = PER_NO)"));
    b.Line(QStringLiteral("where (1=1)"));

    if (!s.IncludeSystem)
        b.Line(QStringLiteral("and (PER_NO > 10)"));
    if (s.ByGroup)
        b.Line(QStringLiteral("and (PIL_PLI_NO = %1)").arg(b.Bind(s.GroupNo)));
    if (s.SexOn)
        b.Line(QStringLiteral("and (UPPER(PER_SEX) = %1)").arg(b.Bind(s.Sex.trimmed().toUpper())));

    if (s.DateOn && s.DateFrom.isValid() && s.DateTo.isValid()) {
        const QString column = PatDateColumnField(s.DateColumn);
        if (s.DayMonth) {
            // Day and month together, so that 25.12 to 05.01 spans the new year.
            const int from = s.DateFrom.month() * 100 + s.DateFrom.day();
            const int to = s.DateTo.month() * 100 + s.DateTo.day();
            const QString md = MonthDayExpr(column, engine);
            if (from <= to)
                b.Line(
                    QStringLiteral("and (%1 between %2 and %3)").arg(md, b.Bind(from), b.Bind(to)));
            else
                b.Line(QStringLiteral("and ((%1 >= %2) or (%1 <= %3))")
                           .arg(md, b.Bind(from), b.Bind(to)));
        } else {
            b.Period(column, s.DateFrom, s.DateTo);
        }
    }

    if (s.NotInCallList)
        b.Line(QStringLiteral("and NOT EXISTS (select VIS_NO from VISITS where (VIS_PAT_NO = "
                              "PER_NO) and (VIS_VTY_NO = 104))"));

    if (s.AccNumberOn && !s.AccNumber.trimmed().isEmpty())
        b.Number(QStringLiteral("and (ORD_NO = %1)"), s.AccNumber, Q("Номер счета: "));
    if (s.AccDatesOn)
        b.Period(s.AccDatesByClose ? QStringLiteral("ORD_FINI") : QStringLiteral("ORD_STRT"),
                 s.AccFrom, s.AccTo);
    if (s.AccStateOn) {
        const QDate today = s.Today.isValid() ? s.Today : QDate::currentDate();
        switch (s.AccState) {
        case TPatAccState::Open:
            b.Line(QStringLiteral("and (ORD_STRT is not NULL) and (ORD_FINI is NULL)"));
            break;
        case TPatAccState::NotServedSince:
            if (s.StateFrom.isValid())
                b.Line(QStringLiteral("and NOT EXISTS (select O2.ORD_NO from ORDERS O2 where "
                                      "(O2.ORD_PAT_NO = PER_NO) and (O2.ORD_STRT >= %1) and "
                                      "(O2.ORD_STRT < %2))")
                           .arg(b.Bind(s.StateFrom), b.Bind(today.addDays(1))));
            break;
        case TPatAccState::FirstInPeriod:
            if (s.StateFrom.isValid() && s.StateTo.isValid()) {
                const QString from = b.Bind(s.StateFrom);
                b.Line(QStringLiteral("and EXISTS (select OJB_NO from ORDJOB where (OJB_PAT_NO = "
                                      "PER_NO) and (OJB_DATE >= %1) and (OJB_DATE < %2))")
                           .arg(from, b.Bind(s.StateTo.addDays(1))));
                b.Line(QStringLiteral("and NOT EXISTS (select OJB_NO from ORDJOB where "
                                      "(OJB_PAT_NO = PER_NO) and (OJB_DATE < %1))")
                           .arg(from));
            }
            break;
        }
    }

    // The search line.
    if (!text.isEmpty()) {
        switch (s.Mode) {
        case TPatSearchMode::Name:
            b.Match(QStringLiteral("PER_FULL_NAME"), text, s.FromWordStart, s.CaseSensitive);
            break;
        case TPatSearchMode::Pin:
        case TPatSearchMode::SmartCard:
            b.Number(QStringLiteral("and (PER_NO = %1)"), text, QString());
            break;
        case TPatSearchMode::MedCard:
            if (engine == TEngine::SQLite) {
                // Searched in the card numbers' index (a few bytes a client) rather than in the
                // clients' wide rows; the clients found are then read by their keys.
                b.Line(QStringLiteral("and PER_NO in (select C.PER_NO from PERSONS C where %1)")
                           .arg(b.MatchCondition(QStringLiteral("C.PER_NO_MED_MAP"), text,
                                                 s.CaseSensitive)));
            } else {
                b.Match(QStringLiteral("PER_NO_MED_MAP"), text, false, s.CaseSensitive);
            }
            break;
        case TPatSearchMode::Document: {
            // Listed once however many of his documents match.
            b.Line(QStringLiteral("and EXISTS (select SCS_NO from SERVICE_CARDS where "
                                  "(SCS_PER_NO = PER_NO) and %1)")
                       .arg(b.MatchCondition(QStringLiteral("SCS_NUMBER"), text, s.CaseSensitive)));
            break;
        }
        case TPatSearchMode::Address:
            b.Match(QStringLiteral("PER_ADDRESS1"), text, false, s.CaseSensitive);
            break;
        case TPatSearchMode::Alias:
            b.Match(QStringLiteral("PER_ADDRESS2"), text, false, s.CaseSensitive);
            break;
        case TPatSearchMode::Phone1:
        case TPatSearchMode::Phone2:
            if (!s.PhonesHidden)
                b.Line(
                    QStringLiteral("and (%1 like %2 escape '\\')")
                        .arg(s.Mode == TPatSearchMode::Phone1 ? Q("PER_PHONE1") : Q("PER_PHONE2"),
                             b.Bind(u'%' + EscapeLike(text) + u'%')));
            break;
        case TPatSearchMode::Email:
            b.Line(QStringLiteral("and (UPPER(PER_EMAIL) like %1 escape '\\')")
                       .arg(b.Bind(u'%' + EscapeLike(text.toUpper()) + u'%')));
            break;
        case TPatSearchMode::All:
            break;
        }
    }

    b.Key(s.Org, "PER_ORG_NO");
    b.Key(s.WorkOrg, "PER_OWN_ORG_NO");
    b.Key(s.Category, "PER_STATUS_NO");
    b.Key(s.Street, "PER_STRT_NO");
    b.Key(s.City, "PER_SETT_NO");
    b.Key(s.District, "PER_DIST_NO");
    b.Key(s.Territory, "PER_TERR_NO");
    b.Key(s.Country, "PER_COUNTRY_NO");
    b.Key(s.Operator, "PER_REG_NO");
    if (s.LeadOn) {
        if (s.LeadDefined)
            b.Line(QStringLiteral("and (PER_DOC_NO_MAIN <> 0) and (PER_DOC_NO_MAIN is not null)"));
        else if (s.LeadKey != 0)
            b.Line(QStringLiteral("and (PER_DOC_NO_MAIN = %1)").arg(b.Bind(s.LeadKey)));
        else
            b.Line(QStringLiteral("and ((PER_DOC_NO_MAIN = 0) or (PER_DOC_NO_MAIN is null))"));
    }
    b.Key(s.AdvGroup, "PER_ADG_NO");
    b.Key(s.AdvSource, "PER_ADS_NO");
    if (s.SaldoOn) {
        double amount = 0;
        if (ParseAmount(s.SaldoAmount, amount))
            b.Line(s.SaldoGreater
                       ? QStringLiteral("and (PER_SALDO_RUB > %1)").arg(b.Bind(amount))
                       : QStringLiteral("and (PER_SALDO_RUB < %1)").arg(b.Bind(-amount)));
    }
    b.Key(s.PayMethod, "PER_PMT_NO");
    // Clients without a payment method stay listed.
    if (!s.ShowPayMethod121)
        b.Line(QStringLiteral("and ((PER_PMT_NO is null) or (PER_PMT_NO <> 121))"));

    // The order: a field of the list only, and one of the two directions.
    const QString order = PatListFields().contains(s.Order, Qt::CaseInsensitive)
                              ? s.Order.toUpper()
                              : QStringLiteral("PER_FULL_NAME");
    const QString dir = s.Direction.trimmed().toUpper();
    // Names sort without regard to case, on the same upper-case index that serves the name
    // search (a distinct list must order by its own columns).
    QString orderExpr =
        order == u"PER_FULL_NAME" && !account ? QStringLiteral("UPPER(PER_FULL_NAME)") : order;
    // A search inside a card, document or address column finds few rows: the embedded engine
    // should scan and sort them rather than walk the whole order index (it cannot tell how
    // selective the search is). A name fragment matches many names, found early on the index.
    const bool inside = !text.isEmpty() && s.Mode != TPatSearchMode::Pin &&
                        s.Mode != TPatSearchMode::SmartCard && s.Mode != TPatSearchMode::All &&
                        s.Mode != TPatSearchMode::Name;
    if (inside && engine == TEngine::SQLite)
        orderExpr.prepend(u'+');
    const QString direction = dir == u"DESC" ? Q(" DESC") : dir == u"ASC" ? Q(" ASC") : QString();
    b.Line(QStringLiteral("order by ") + orderExpr + direction +
           (order == u"PER_NO" ? QString() : QStringLiteral(", PER_NO") + direction));

    return {b.FLines.join(u'\n'), b.FParams, b.FNotANumber};
}
