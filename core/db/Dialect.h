#pragma once

#include <QDate>
#include <QDateTime>
#include <QString>

#include <optional>

// The two engines the system runs on.
enum class TEngine { SQLite, PostgreSQL };

// Everything that differs between the engines in SQL text lives here; no other code asks which
// engine it runs on.
//
// How a date and time is stored:
// - PostgreSQL: TIMESTAMP(0) (without time zone), whole seconds.
// - SQLite: TEXT in the one canonical form 'YYYY-MM-DD HH:MM:SS' (always with the time, always
//   with seconds, no 'T', no fraction). A date without a time is stored at 00:00:00. Text in this
//   form sorts and compares like the instant it names, and SQLite's date functions read it, so
//   comparisons, ordering and the day arithmetic below behave as on Oracle, where DATE always
//   carries a time of day.
// Bound QDate/QDateTime values are converted to the canonical text by the query class on both
// engines, so no time zone ever shifts a stored value.
class TDialect
{
public:
    explicit TDialect(TEngine engine) : FEngine(engine) {}
    TEngine Engine() const { return FEngine; }

    // The canonical text of a stored date-time ('2024-12-31 14:05:00').
    static QString StorageText(const QDateTime& value);
    static QString StorageText(const QDate& value);
    // Reads the canonical text back; an invalid QDateTime when the text is not in that form.
    static QDateTime FromStorageText(const QString& text);
    static bool IsStorageText(const QString& text);

    // SQL literals, for the few places where the text itself is required.
    QString DateTimeLiteral(const QDateTime& value) const;
    QString DateLiteral(const QDate& value) const;

    // Oracle's TRUNC(date): the day at 00:00:00.
    QString TruncDay(const QString& expr) const;
    // Days from `earlier` to `later`, fractional, as Oracle's `later - earlier`.
    QString DaysBetween(const QString& later, const QString& earlier) const;
    // Days from the day of `earlier` to the day of `later`, as Oracle's
    // `TRUNC(later) - TRUNC(earlier)`: DaysBetween(TruncDay(later), TruncDay(earlier)).
    QString DaysBetweenDays(const QString& later, const QString& earlier) const;
    // `expr + days` for a date; `days` is an SQL expression (may be fractional or negative).
    QString AddDays(const QString& expr, const QString& days) const;
    // The server's current date and time (Oracle SYSDATE), whole seconds.
    QString Now() const;
    // A statement that returns the next value of a sequence in one column NEXTVAL.
    QString NextValSql(const QString& sequence) const;
    // A text expression in the order of its code points, whatever the database's collation:
    // `expr COLLATE "C"` on PostgreSQL (UTF-8 bytes compare as code points), the expression
    // itself on SQLite (its binary order is that order). Ranges compared so are what an index on
    // the same expression serves.
    QString CodePointOrder(const QString& expr) const;
    // "expr starts with the text": `lo` and `hi` name the bound range of the prefix
    // (PrefixRange), `like` its escaped LIKE pattern that keeps the match exact. An empty `hi`
    // (no text above the prefix) leaves the range open above.
    QString PrefixCondition(const QString& expr, const QString& lo, const QString& hi,
                            const QString& like) const;

    // The SQL type names the schema maps to.
    QString BigIntType() const;
    QString DoubleType() const;
    QString TextType(int length) const;
    QString DateTimeType() const;
    QString BlobType() const;

private:
    TEngine FEngine;
};

// The range of texts that begin with `prefix` in the order of code points: [prefix, *upper) with
// the upper bound the shortest text above every such text (the last code point moved one up,
// past the surrogates; a last U+10FFFF is dropped and the one before it moved). No upper bound
// when there is none (an empty prefix, or only U+10FFFF).
std::optional<QString> PrefixUpperBound(const QString& prefix);

// Call once at the start of the program (before threads): every date read from the database is a
// local wall-clock time, and without TZ set the C library re-reads the zone file for each one.
void InitProcessTimeZone();
