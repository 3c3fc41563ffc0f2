#include "core/db/Dialect.h"

#include <QFile>

#include <ctime>

namespace {
const QString StorageFormat = QStringLiteral("yyyy-MM-dd HH:mm:ss");
}

QString TDialect::StorageText(const QDateTime& value)
{
    return value.isValid() ? value.toString(StorageFormat) : QString();
}

QString TDialect::StorageText(const QDate& value)
{
    return value.isValid()
               ? value.toString(QStringLiteral("yyyy-MM-dd")) + QStringLiteral(" 00:00:00")
               : QString();
}

bool TDialect::IsStorageText(const QString& text)
{
    // Cheap shape test first: this runs on every text value read from SQLite.
    if (text.size() != 19 || text.at(4) != u'-' || text.at(7) != u'-' || text.at(10) != u' ' ||
        text.at(13) != u':' || text.at(16) != u':')
        return false;
    for (int i : {0, 1, 2, 3, 5, 6, 8, 9, 11, 12, 14, 15, 17, 18})
        if (!text.at(i).isDigit())
            return false;
    return true;
}

QDateTime TDialect::FromStorageText(const QString& text)
{
    if (!IsStorageText(text))
        return {};
    // Read by hand: QDateTime::fromString with a format costs tens of microseconds, and this
    // runs for every date of every row read from SQLite.
    const auto num = [&text](int pos, int len) {
        int v = 0;
        for (int i = pos; i < pos + len; ++i)
            v = v * 10 + text.at(i).digitValue();
        return v;
    };
    const QDate date(num(0, 4), num(5, 2), num(8, 2));
    const QTime time(num(11, 2), num(14, 2), num(17, 2));
    if (!date.isValid() || !time.isValid())
        return {};
    return QDateTime(date, time);
}

QString TDialect::DateTimeLiteral(const QDateTime& value) const
{
    const QString text = StorageText(value);
    if (FEngine == TEngine::PostgreSQL)
        return QStringLiteral("TIMESTAMP '%1'").arg(text);
    return QStringLiteral("'%1'").arg(text);
}

QString TDialect::DateLiteral(const QDate& value) const
{
    return DateTimeLiteral(QDateTime(value, QTime(0, 0)));
}

QString TDialect::TruncDay(const QString& expr) const
{
    if (FEngine == TEngine::PostgreSQL)
        return QStringLiteral("date_trunc('day', %1)").arg(expr);
    return QStringLiteral("datetime(%1, 'start of day')").arg(expr);
}

QString TDialect::DaysBetween(const QString& later, const QString& earlier) const
{
    // A double on both engines, as SQLite's days are: EXTRACT gives PostgreSQL's decimal, which
    // is no more exact for a fraction of a day (a third of one is rounded either way) and costs a
    // month's summary of visits its sums' decimal arithmetic, per client and per visit.
    if (FEngine == TEngine::PostgreSQL)
        return QStringLiteral("(date_part('epoch', (%1) - (%2)) / 86400)").arg(later, earlier);
    return QStringLiteral("(julianday(%1) - julianday(%2))").arg(later, earlier);
}

QString TDialect::DaysBetweenDays(const QString& later, const QString& earlier) const
{
    if (FEngine == TEngine::PostgreSQL)
        return DaysBetween(TruncDay(later), TruncDay(earlier));
    // The day's start read at once, not written out as a text and read again.
    return QStringLiteral("(julianday(%1, 'start of day') - julianday(%2, 'start of day'))")
        .arg(later, earlier);
}

QString TDialect::AddDays(const QString& expr, const QString& days) const
{
    if (FEngine == TEngine::PostgreSQL)
        return QStringLiteral("((%1) + (%2) * INTERVAL '1 day')").arg(expr, days);
    // Whole seconds, as a stored value: go through seconds so fractional days round sensibly.
    return QStringLiteral("datetime(%1, (CAST(round((%2) * 86400) AS INTEGER)) || ' seconds')")
        .arg(expr, days);
}

QString TDialect::Now() const
{
    if (FEngine == TEngine::PostgreSQL)
        return QStringLiteral("LOCALTIMESTAMP(0)");
    return QStringLiteral("datetime('now', 'localtime')");
}

QString TDialect::NextValSql(const QString& sequence) const
{
    // SQLite keeps sequences in a table; TDatabase draws them in code, never by this text.
    return QStringLiteral("SELECT nextval('%1') AS NEXTVAL").arg(sequence.toLower());
}

QString TDialect::BigIntType() const
{
    return FEngine == TEngine::PostgreSQL ? QStringLiteral("BIGINT") : QStringLiteral("INTEGER");
}

QString TDialect::DoubleType() const
{
    return FEngine == TEngine::PostgreSQL ? QStringLiteral("NUMERIC") : QStringLiteral("REAL");
}

QString TDialect::TextType(int length) const
{
    if (FEngine == TEngine::PostgreSQL)
        return QStringLiteral("VARCHAR(%1)").arg(length);
    // Texts sort as Russian is sorted, as the server's Russian collation sorts them (the
    // connection registers the collation).
    return QStringLiteral("TEXT COLLATE RU_RU");
}

QString TDialect::DateTimeType() const
{
    return FEngine == TEngine::PostgreSQL ? QStringLiteral("TIMESTAMP(0)") : QStringLiteral("TEXT");
}

QString TDialect::BlobType() const
{
    return FEngine == TEngine::PostgreSQL ? QStringLiteral("BYTEA") : QStringLiteral("BLOB");
}

QString TDialect::CodePointOrder(const QString& expr) const
{
    return FEngine == TEngine::PostgreSQL ? expr + QStringLiteral(" COLLATE \"C\"") : expr;
}

QString TDialect::PrefixCondition(const QString& expr, const QString& lo, const QString& hi,
                                  const QString& like) const
{
    const QString ordered = CodePointOrder(expr);
    QString cond = QStringLiteral("%1 >= %2").arg(ordered, lo);
    if (!hi.isEmpty())
        cond += QStringLiteral(" and %1 < %2").arg(ordered, hi);
    return cond + QStringLiteral(" and %1 like %2 escape '\\'").arg(expr, like);
}

std::optional<QString> PrefixUpperBound(const QString& prefix)
{
    QList<uint> points = prefix.toUcs4();
    while (!points.isEmpty()) {
        uint last = points.takeLast();
        if (last >= 0x10FFFF)
            continue;
        ++last;
        if (last >= 0xD800 && last <= 0xDFFF)
            last = 0xE000;
        points.append(last);
        return QString::fromUcs4(reinterpret_cast<const char32_t*>(points.constData()),
                                 points.size());
    }
    return std::nullopt;
}

void InitProcessTimeZone()
{
    if (qEnvironmentVariableIsEmpty("TZ") && QFile::exists(QStringLiteral("/etc/localtime")))
        qputenv("TZ", ":/etc/localtime");
    tzset();
}
