/*
 * Reads SALSTA through queries built here and describes the grid columns that show the results.
 * Each query joins its own condition with PeriodWhere and goes through Select, which binds the
 * period and returns rows as maps keyed by field name. The column lists look values up by the same
 * names, so a field must be spelled alike in the sum lists, the SQL and the columns. Computed
 * figures are worked out from a fetched row when a column is asked for its value, through SlsDiv.
 */
#include "finance/statistics/SlsViews.h"

#include "core/db/Query.h"
#include "core/lib/Messages.h"
#include "finance/statistics/SlsCalc.h"

#include <QDateTime>

#include <cmath>

namespace {

// These lists serve twice: SumList turns them into the select list, and Order accepts them as sort
// fields. A field added here is fetched and sortable at once.
const QStringList OpeSums = {"SLS_POB", "SLS_POR", "SLS_TOB", "SLS_PZA",
                             "SLS_PKO", "SLS_PLE", "SLS_VIS", "SLS_PAT"};
const QStringList DocSums = {"SLS_TLE",     "SLS_PKO",     "SLS_PKR",     "SLS_PLE",
                             "SLS_KRE_RUB", "SLS_KRE_USD", "SLS_DEB_RUB", "SLS_DEB_USD"};

// Each sum keeps its field's name, as in "sum(SLS_PKO) as SLS_PKO", so columns read summed and
// weekly rows alike.
QString SumList(const QStringList& fields)
{
    QStringList out;
    for (const QString& f : fields)
        out << QStringLiteral("sum(%1) as %1").arg(f);
    return out.join(QStringLiteral(", "));
}

// The period's weeks of one pass: a week counts when it lies wholly inside the period.
const QString PeriodWhere =
    QStringLiteral(" SLS_DATE_WS >= :F and SLS_DATE_WF <= :L and SLS_PMT_NO = :P");

// The SQL must contain :F, :L and :P, which PeriodWhere brings in; `params` binds further names.
// The whole result is held in memory, and no match gives an empty list.
QList<TSlsRow> Select(TDatabase* db, const QString& sql, const TSlsPeriod& period,
                      const QVariantMap& params = {})
{
    TQuery q(db);
    q.SetSql(sql);
    q.SetParam(QStringLiteral("F"), QDateTime(period.First, QTime(0, 0)));
    q.SetParam(QStringLiteral("L"), QDateTime(period.Last, QTime(0, 0)));
    q.SetParam(QStringLiteral("P"), period.Hidden ? SlsHiddenPmtNo : 0);
    for (auto it = params.begin(); it != params.end(); ++it)
        q.SetParam(it.key(), it.value());
    QList<TSlsRow> rows;
    for (q.Open(); !q.Eof(); q.Next()) {
        TSlsRow row;
        // Map keys are case-sensitive and the columns ask in capitals, so the names are raised
        // here whatever case the driver reports.
        for (int i = 0; i < q.FieldCount(); ++i)
            row.insert(q.Fields(i).FieldName().toUpper(), q.Fields(i).Value());
        rows << row;
    }
    return rows;
}

// A column name cannot be bound as a parameter and enters the SQL as text, so only names from
// `allowed` get through. "SLS_PLE" gives "SLS_PLE, PER_FULL_NAME", with equal sums ordered by
// name; an empty or unknown name gives "PER_FULL_NAME".
QString Order(const QString& sortField, const QStringList& allowed)
{
    return allowed.contains(sortField) ? sortField + QStringLiteral(", PER_FULL_NAME")
                                       : QStringLiteral("PER_FULL_NAME");
}

TSlsColumn Field(const char* caption, const char* field)
{
    return {QString::fromUtf8(caption), QString::fromLatin1(field), {}};
}

TSlsColumn Calc(const char* caption, std::function<QVariant(const TSlsRow&)> calc)
{
    return {QString::fromUtf8(caption), QString(), std::move(calc)};
}

// The returned function holds its own copies of the field names, since it runs after this call has
// ended. A factor of 100 makes a percentage.
TSlsColumn Ratio(const char* caption, const char* a, const char* b, double factor = 1)
{
    const QString fa = QString::fromLatin1(a), fb = QString::fromLatin1(b);
    return Calc(caption, [fa, fb, factor](const TSlsRow& r) {
        return SlsDiv(r.value(fa), r.value(fb), factor);
    });
}

QList<TSlsColumn> Dates()
{
    return {Field("Дата S", "SLS_DATE_WS"), Field("Дата F", "SLS_DATE_WF")};
}

} // namespace

// An empty dividend counts as 0, unlike an empty divisor: 30 / 120 × 100 is 25, empty / 120 is 0,
// and 30 / 0 is empty.
QVariant SlsDiv(const QVariant& a, const QVariant& b, double factor)
{
    const double d = b.toDouble();
    if (b.isNull() || d == 0)
        return {};
    return a.toDouble() / d * factor;
}

QString SlsSortField(const QList<TSlsColumn>& columns, int column)
{
    if (column < 0 || column >= columns.size() || columns[column].Calc)
        return {};
    return columns[column].Field;
}

QList<TSlsRow> SlsOpesSummary(TDatabase* db, const TSlsPeriod& period, const QString& sortField)
{
    return Select(db,
                  QStringLiteral("select PER_NO, PER_FULL_NAME, %1 from SALSTA, PERSONS"
                                 " where SLS_OPE_NO = PER_NO and SLS_OPE_NO <> 0 and %2"
                                 " group by PER_NO, PER_FULL_NAME order by %3")
                      .arg(SumList(OpeSums), PeriodWhere,
                           Order(sortField, OpeSums + QStringList{"PER_FULL_NAME"})),
                  period);
}

TSlsRow SlsDocsTotals(TDatabase* db, const TSlsPeriod& period)
{
    const QList<TSlsRow> rows =
        Select(db,
               QStringLiteral("select %1 from SALSTA where SLS_OPE_NO = 0 and SLS_DOC_NO = 0"
                              " and %2")
                   .arg(SumList(DocSums), PeriodWhere),
               period);
    // Sums without grouping give one row even when no week matches, with empty values. The caption
    // is stored as PER_FULL_NAME so that the row fits the first column of SlsDocsColumns.
    TSlsRow row = rows.value(0);
    AddSlsMessages();
    row.insert(QStringLiteral("PER_FULL_NAME"), GetMes(1020));
    return row;
}

// The two conditions on SLS_OPE_NO and SLS_DOC_NO keep out the enterprise rows that SlsDocsTotals
// reads. Both functions sum DocSums, so a specialist can be set against the totals field by field.
QList<TSlsRow> SlsDocsSummary(TDatabase* db, const TSlsPeriod& period, const QString& sortField)
{
    return Select(db,
                  QStringLiteral("select PER_NO, PER_FULL_NAME, %1 from SALSTA, PERSONS"
                                 " where SLS_DOC_NO = PER_NO and SLS_OPE_NO = 0 and SLS_DOC_NO <> 0"
                                 " and %2 group by PER_NO, PER_FULL_NAME order by %3")
                      .arg(SumList(DocSums), PeriodWhere,
                           Order(sortField, DocSums + QStringList{"PER_FULL_NAME"})),
                  period);
}

// Zero is matched as a value and does not mean "any": both numbers take part in the condition. All
// columns are fetched because the weekly lists also show fields outside the sum lists, such as
// SLS_TKO.
QList<TSlsRow> SlsWeeks(TDatabase* db, const TSlsPeriod& period, qint64 doc, qint64 ope)
{
    return Select(db,
                  QStringLiteral("select * from SALSTA where SLS_DOC_NO = :D and SLS_OPE_NO = :O"
                                 " and %1 order by SLS_DATE_WS")
                      .arg(PeriodWhere),
                  period, {{QStringLiteral("D"), doc}, {QStringLiteral("O"), ope}});
}

QList<TSlsColumn> SlsOpesColumns()
{
    return {Field("Регистратор", "PER_FULL_NAME"),
            Field("НПц", "SLS_PAT"),
            Field("ВПр", "SLS_VIS"),
            Field("ПОб", "SLS_POB"),
            Field("ПОр", "SLS_POR"),
            Field("ВОб", "SLS_TOB"),
            Field("ПЗа", "SLS_PZA"),
            Field("ПКо", "SLS_PKO"),
            Field("ПЛе", "SLS_PLE")};
}

// The name column is dropped by position and must stay first in SlsOpesColumns; SlsWeeks does not
// join PERSONS, so it has no name to show.
QList<TSlsColumn> SlsOpeWeekColumns()
{
    QList<TSlsColumn> c = SlsOpesColumns();
    c.removeFirst();
    return Dates() + c;
}

// Over a period the ratios are taken from the sums, not averaged from weekly ratios: 30000 in
// SLS_KRE_RUB over 12 in SLS_TLE shows 2500.
QList<TSlsColumn> SlsDocsColumns()
{
    return {Field("Специалист", "PER_FULL_NAME"),
            Field("Нач, р.", "SLS_KRE_RUB"),
            Field("Нач, $", "SLS_KRE_USD"),
            Field("Опл, р.", "SLS_DEB_RUB"),
            Field("Опл., USD", "SLS_DEB_USD"),
            Ratio("Ср=Нр/ВЛе", "SLS_KRE_RUB", "SLS_TLE"),
            Ratio("Ср$=Н$/ВЛе", "SLS_KRE_USD", "SLS_TLE"),
            Field("ВЛе", "SLS_TLE"),
            Field("ПЛе", "SLS_PLE"),
            Field("ПКо", "SLS_PKO"),
            Field("ПКр", "SLS_PKR"),
            Ratio("ПЛ/ПК", "SLS_PLE", "SLS_PKO", 100),
            Ratio("ПКр/ПЛ", "SLS_PKR", "SLS_PLE", 100),
            Ratio("ВЛ/ПЛ", "SLS_TLE", "SLS_PLE")};
}

// `totals` must cover the same period and pass as the rows, or the shares mean nothing. The
// functions keep a copy, so the columns may outlive the caller's row.
QList<TSlsColumn> SlsRatingColumns(const TSlsRow& totals)
{
    auto share = [totals](const char* field) {
        const QString f = QString::fromLatin1(field);
        return [totals, f](const TSlsRow& r) { return SlsDiv(r.value(f), totals.value(f), 100); };
    };
    // Income share over the share of SLS_PLE. With income 200 of 1000 and SLS_PLE 5 of 50 the
    // shares are 20 and 10, and the rating is 2. A specialist with SLS_PLE 0 has a zero share and
    // therefore an empty rating.
    auto rating = [share](const char* field) {
        auto kre = share(field);
        auto ple = share("SLS_PLE");
        return [kre, ple](const TSlsRow& r) { return SlsDiv(kre(r), ple(r)); };
    };
    return {Field("Специалист", "PER_FULL_NAME"),
            Calc("Рей р.", rating("SLS_KRE_RUB")),
            Calc("Рей $", rating("SLS_KRE_USD")),
            Calc("ПЛ/[ПЛ]", share("SLS_PLE")),
            Calc("Нач/[Н] р.", share("SLS_KRE_RUB")),
            Calc("Нач/[Н] $", share("SLS_KRE_USD")),
            Field("ВЛе", "SLS_TLE"),
            Field("ПЛе", "SLS_PLE"),
            Field("Нач, р.", "SLS_KRE_RUB"),
            Field("Нач, $", "SLS_KRE_USD"),
            Field("Опл, р", "SLS_DEB_RUB"),
            Field("Опл, USD", "SLS_DEB_USD")};
}

// The SLS_RAT_ figures are read as stored with the week, while SlsRatingColumns computes its
// ratings against the period's totals.
QList<TSlsColumn> SlsDocWeekColumns()
{
    return Dates() +
           QList<TSlsColumn>{Field("Ре, р", "SLS_RAT_RUBW"),  Field("Ре, $", "SLS_RAT_USDW"),
                             Field("Ре', р", "SLS_RAT_RUBB"), Field("Ре', $", "SLS_RAT_USDB"),
                             Field("Нач, р.", "SLS_KRE_RUB"), Field("Нач, $", "SLS_KRE_USD"),
                             Field("Опл, р.", "SLS_DEB_RUB"), Field("Опл, $", "SLS_DEB_USD"),
                             Field("ВПр", "SLS_VIS"),         Field("ПКо", "SLS_PKO"),
                             Field("ПКр", "SLS_PKR"),         Field("ПЛе", "SLS_PLE"),
                             Field("ВЛе", "SLS_TLE")};
}

QList<TSlsColumn> SlsTotVisitColumns()
{
    return Dates() + QList<TSlsColumn>{
                         Field("НПц", "SLS_PAT"), Field("ВПр", "SLS_VIS"), Field("ПОб", "SLS_POB"),
                         Field("ПОр", "SLS_POR"), Field("ВОб", "SLS_TOB"), Field("ПЗа", "SLS_PZA"),
                         Field("ПКо", "SLS_PKO"), Field("ПКр", "SLS_PKR"), Field("ВКо", "SLS_TKO"),
                         Field("ПЛе", "SLS_PLE"), Field("ВЛе", "SLS_TLE")};
}

QList<TSlsColumn> SlsTotIncomeColumns()
{
    return Dates() + QList<TSlsColumn>{Field("ВПр", "SLS_VIS"),
                                       Field("ВЛе", "SLS_TLE"),
                                       Field("Нач, р.", "SLS_KRE_RUB"),
                                       Field("Нач, $", "SLS_KRE_USD"),
                                       Field("Опл, р.", "SLS_DEB_RUB"),
                                       Field("Опл, $", "SLS_DEB_USD"),
                                       Ratio("Руб/Счет", "SLS_KRE_RUB", "SLS_TLE"),
                                       Ratio("USD/Счет", "SLS_KRE_USD", "SLS_TLE"),
                                       Ratio("Руб/Пр", "SLS_KRE_RUB", "SLS_VIS"),
                                       Ratio("USD/Пр", "SLS_KRE_USD", "SLS_VIS")};
}

QString SlsLegend()
{
    return QStringLiteral(
        "ПОб - первичных обращений; ПОр - первичных обращений по рекомендации; "
        "ВОб - всего обращений; ПЗа - первичных записей; ПКо - первичных консультаций; "
        "ПКр - первичных консультаций по рекомендации; ПЛе - первичных лечений; "
        "ВЛе - всего лечений; ВПр - всего приемов; НПц - зарегистрировано новых пациентов; "
        "Нач - доход (начислено); Опл - оплачено; Ср. - средний доход с курса лечения; "
        "Рей - рейтинг");
}
