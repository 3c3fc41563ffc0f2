/*
 * Builds the SQL text and the named parameters for the record lists and their value tables;
 * nothing is executed here. RecordLines() and OpaSelectLines() supply the shared beginnings, and
 * the public functions append their conditions and an order before joining the lines. Both
 * beginnings end in a condition that is always true, so each later condition can simply start with
 * "and". Sort columns cannot be bound as parameters, so caller-given orders pass through
 * SafeOrderClause() before entering the text.
 */
#include "records/registry/NotsData.h"

#include "core/db/Database.h"
#include "core/db/DbError.h"
#include "records/ListWindowParts.h"

#include <QDateTime>
#include <QRegularExpression>

#include <optional>

namespace {

void AddPeriod(QStringList& lines, QVariantMap& params, const QString& column, const QDate& from,
               const QDate& to)
{
    // One unreadable date drops both bounds, not just its own; the parameters are then left out
    // too, so text and parameters stay in step.
    if (!from.isValid() || !to.isValid())
        return;
    // Both bounds are the dates at midnight (the end edit starts as tomorrow, so today's rows are
    // listed).
    lines << QStringLiteral("and (%1 >= :DateFrom)").arg(column)
          << QStringLiteral("and (%1 <= :DateTo)").arg(column);
    // With 01.03 to 02.03, a row of 01.03 at 23:59 is listed and one of 02.03 at exactly 00:00 as
    // well, but one of 02.03 at 00:01 is not.
    params.insert(QStringLiteral("DateFrom"), QDateTime(from, QTime(0, 0)));
    params.insert(QStringLiteral("DateTo"), QDateTime(to, QTime(0, 0)));
}

// The lines the registry and the state-vector dialog share: the select, the classes, the period
// and the ID.
QStringList RecordLines(const TNotsFilter& f, QVariantMap& params, QString& notANumber)
{
    // The left joins keep records whose client or doctor number has no match in PERSONS; their
    // names are then null.
    QStringList lines{
        QStringLiteral("select NOTE_NO, NOTE_DATE, NOTE_PER_NO, NOTE_DOC_NO, NOTE_TITLE, "
                       "NOTE_FILE, NOTE_EXT, NOTE_VIEW, NOTE_TYPE, NOTE_PLI_NO, NOTE_PAS_NO,"),
        QStringLiteral("       P.PER_FULL_NAME as PAT_NAME, D.PER_FULL_NAME as DOC_NAME"),
        QStringLiteral("from NOTES"),
        QStringLiteral("left join PERSONS P on (NOTE_PER_NO = P.PER_NO)"),
        QStringLiteral("left join PERSONS D on (NOTE_DOC_NO = D.PER_NO)"),
        QStringLiteral("where (1 = 1)")};
    // With neither flag set there is no condition and records of every type are listed, so setting
    // both is narrower than setting none.
    if (f.ClassZ && f.ClassF)
        lines << QStringLiteral("  and ((NOTE_TYPE='Z') or (NOTE_TYPE='F'))");
    else if (f.ClassZ)
        lines << QStringLiteral("  and (NOTE_TYPE='Z')");
    else if (f.ClassF)
        lines << QStringLiteral("  and (NOTE_TYPE='F')");
    if (f.ByPeriod || !f.ByForm)
        AddPeriod(lines, params, QStringLiteral("NOTE_DATE"), f.From, f.To);
    if (f.ById) {
        const TIdFilter id = IdFilter(f.IdText,
                                      f.IdKind == 1 ? QStringLiteral("and (NOTE_NO = :Id)")
                                                    : QStringLiteral("and (NOTE_PER_NO = :Id)"),
                                      params);
        // An empty Line means there is no condition to add. The reason goes back through
        // notANumber, which the dialog shows beside the ID edit.
        if (!id.Line.isEmpty())
            lines << id.Line;
        notANumber = id.NotANumber;
    }
    return lines;
}

// The list is built once and shared; callers copy it into their own QStringList before appending,
// so it never changes. PARAMETERS is an inner join, so a value without its parameter is left out,
// while a missing PARLIS, PERSONS or UNITS row only gives nulls.
const QStringList& OpaSelectLines()
{
    static const QStringList lines{
        QStringLiteral("select OPA_NO, OPA_CODE, OPA_PAS_TEXT, OPA_PAS_OD, OPA_PAS_OS, "
                       "OPA_VALDATE, PER_FULL_NAME, OPA_PAT_NO, OPA_DOC_NO, OPA_NOTE_NO,"),
        QStringLiteral("       PIL_NO, PIL_ROW, PIL_C1, PIL_C2, PIL_CX, PIL_WORD1, PIL_WORD2,"),
        QStringLiteral("       PAS_NO, PAS_CODE, PAS_NAME, PAS_VALMIN, PAS_VALMAX, PAS_TYPE, "
                       "UNIT_DENOTE"),
        QStringLiteral("from ORDPAS"),
        QStringLiteral("join PARAMETERS on (OPA_PAS_NO = PAS_NO)"),
        QStringLiteral("left join PARLIS on (OPA_PIL_NO = PIL_NO)"),
        QStringLiteral("left join PERSONS on (OPA_PAT_NO = PER_NO)"),
        QStringLiteral("left join UNITS on (PAS_UNIT_NO = UNIT_NO)"),
        QStringLiteral("where (1 = 1)")};
    return lines;
}

} // namespace

// Accepts comma-separated column names, each with an optional table prefix and ASC or DESC, in any
// letter case: "P.PER_FULL_NAME desc, NOTE_NO" passes. Only the form is checked, not whether the
// column exists, and the fallback is returned unchecked, so it must be a fixed text.
QString SafeOrderClause(const QString& order, const QString& fallback)
{
    static const QRegularExpression item(
        QStringLiteral(
            "^\\s*([A-Za-z][A-Za-z0-9_]*\\.)?[A-Za-z][A-Za-z0-9_]*(\\s+(ASC|DESC))?\\s*$"),
        QRegularExpression::CaseInsensitiveOption);
    const QStringList parts = order.split(u',');
    if (order.trimmed().isEmpty())
        return fallback;
    // One bad part discards the whole order, not just that part: "PAS_CODE, 2" gives the fallback
    // because 2 does not start with a letter, and so does "NOTE_NO," because of its empty last
    // part.
    for (const QString& part : parts)
        if (!item.match(part).hasMatch())
            return fallback;
    return order.trimmed();
}

TSqlText NotsListSql(const TNotsFilter& f)
{
    TSqlText t;
    QStringList lines = RecordLines(f, t.Params, t.NotANumber);
    if (f.ByType) {
        lines << QStringLiteral("and (NOTE_PLI_NO = :PliNo)");
        t.Params.insert(QStringLiteral("PliNo"), f.PliNo);
    }
    // This can apply together with a client ID from RecordLines(); the names :PerNo and :Id
    // differ, so neither value overwrites the other.
    if (f.ByClient) {
        lines << QStringLiteral("and (NOTE_PER_NO = :PerNo)");
        t.Params.insert(QStringLiteral("PerNo"), f.PerNo);
    }
    if (f.ByDoc) {
        lines << QStringLiteral("and (NOTE_DOC_NO = :DocNo)");
        t.Params.insert(QStringLiteral("DocNo"), f.DocNo);
    }
    // The list is read in pages with NOTE_NO as its key, which makes the order total.
    lines << QStringLiteral("order by ") +
                 SafeOrderClause(f.Order, QStringLiteral("NOTE_DATE DESC"));
    t.Sql = lines.join(u'\n');
    return t;
}

TSqlText NotsOpaSql(const TNotsFilter& f, double noteNo)
{
    TSqlText t;
    QStringList lines = OpaSelectLines();
    // ByForm ties the table to one record and ignores period, client and doctor; otherwise those
    // filters apply and noteNo is not used. The parameter filter further down works in both cases.
    if (f.ByForm) {
        lines << QStringLiteral("and (OPA_NOTE_NO = :NoteNo)");
        t.Params.insert(QStringLiteral("NoteNo"), noteNo);
    } else {
        if (f.ByPeriod)
            AddPeriod(lines, t.Params, QStringLiteral("OPA_DATE"), f.From, f.To);
        if (f.ByClient) {
            lines << QStringLiteral("and (OPA_PAT_NO = :PerNo)");
            t.Params.insert(QStringLiteral("PerNo"), f.PerNo);
        }
        if (f.ByDoc) {
            lines << QStringLiteral("and (OPA_DOC_NO = :DocNo)");
            t.Params.insert(QStringLiteral("DocNo"), f.DocNo);
        }
    }
    if (f.ByParameter) {
        lines << QStringLiteral("and (OPA_PAS_NO = :PasNo)");
        t.Params.insert(QStringLiteral("PasNo"), f.PasNo);
    }
    // OPA_NO comes last to settle ties, for instance when one parameter has several values with
    // the same PIL_ROW and PAS_CODE.
    lines << QStringLiteral("order by ") +
                 SafeOrderClause(f.OpaOrder, QStringLiteral("PIL_ROW, PAS_CODE")) +
                 QStringLiteral(", OPA_NO");
    t.Sql = lines.join(u'\n');
    return t;
}

// Gives the same statement as NotsOpaSql() with ByForm set, no parameter filter and the same
// order.
TSqlText StateQuerySql(double noteNo, const QString& order)
{
    TSqlText t;
    QStringList lines = OpaSelectLines();
    lines << QStringLiteral("and (OPA_NOTE_NO = :NoteNo)")
          << QStringLiteral("order by ") +
                 SafeOrderClause(order, QStringLiteral("PIL_ROW, PAS_CODE")) +
                 QStringLiteral(", OPA_NO");
    t.Params.insert(QStringLiteral("NoteNo"), noteNo);
    t.Sql = lines.join(u'\n');
    return t;
}

// Uses only the class, period and ID parts of the filter; type, client, doctor and f.Order have no
// effect, as the order comes in separately.
TSqlText NotOpaSelListSql(const TNotsFilter& f, const QString& order)
{
    TSqlText t;
    QStringList lines = RecordLines(f, t.Params, t.NotANumber);
    lines << QStringLiteral("order by ") + SafeOrderClause(order, QStringLiteral("NOTE_NO"));
    t.Sql = lines.join(u'\n');
    return t;
}

TSqlText NotOpaSelValuesSql(double noteNo)
{
    TSqlText t;
    // The dialog matches the opening "select OPA_NO," literally to add its own columns, so a
    // change to it has to be made in InitRefreshOpa() too.
    t.Sql = QStringLiteral(
        "select OPA_NO, OPA_EPA_NO, OPA_PAS_TEXT, OPA_PAS_OD, OPA_PAS_OS, OPA_VALDATE,\n"
        "       PAS_NO, PAS_CODE, PAS_NAME, PAS_VALMIN, PAS_VALMAX, PAS_TYPE,\n"
        "       PIL_NO, PIL_ROW, PIL_C1, PIL_C2, PIL_CX, EPA_ROW, EPA_COL, UNIT_DENOTE\n"
        "from ORDPAS\n"
        "join PARAMETERS on (OPA_PAS_NO = PAS_NO)\n"
        "left join PARLIS on (OPA_PIL_NO = PIL_NO)\n"
        "left join EREPAR on (OPA_EPA_NO = EPA_NO)\n"
        "left join UNITS on (PAS_UNIT_NO = UNIT_NO)\n"
        "where (OPA_NOTE_NO = :NoteNo)\n"
        "order by PAS_CODE, PIL_ROW, EPA_ROW, OPA_NO");
    t.Params.insert(QStringLiteral("NoteNo"), noteNo);
    return t;
}

// Client "A", 5 March 2024 and title "T" read as "A/05.03.2024/T" in the question; an invalid date
// becomes empty text and leaves "A//T".
QString DeleteRecordQuestion(const QString& client, const QDateTime& date, const QString& title)
{
    return QStringLiteral("Вы хотите удалить полностью запись ") + client + u'/' +
           date.toString(QStringLiteral("dd.MM.yyyy")) + u'/' + title +
           QStringLiteral(" и все ее содержимое?");
}
