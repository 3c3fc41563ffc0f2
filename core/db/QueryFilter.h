#pragma once

#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVector>

#include <memory>

// The client-side filter of a query: a condition on the fields of each row, in the form the
// lists of the system write it:
//   PMT_NO<>'121'
//   (SUMKRE >= 100) and (SUMKRE <= 500.5)
//   not (ORG_NAME = 'Страх*') or ORG_TEXT is null
// Field names (plain, or in [brackets] or "quotes" when they hold other characters), texts in
// single quotes ('' for a quote inside), numbers (a point or a comma before the decimals) and
// NULL; the comparisons = <> != < > <= >=, IS [NOT] NULL, AND, OR, NOT and brackets; words without
// regard to case. A text with '*' compared by = or <> matches any run of characters in its place
// ('Страх*' is every name that begins so).
//
// A field compares with a number by value (a text field that holds no number compares as text),
// with a date or time by the value a text gives in the forms the system writes dates in
// ("dd.MM.yyyy [HH:mm[:ss]]" or "yyyy-MM-dd[ HH:mm:ss]"), and otherwise as text, with regard to
// case. A comparison with an empty field is false; "= NULL" and "<> NULL" mean IS NULL and IS
// NOT NULL.
class TQueryFilter
{
public:
    // Parses the text; throws EDatabaseError naming the place of a mistake.
    static TQueryFilter Parse(const QString& text);
    TQueryFilter();
    TQueryFilter(const TQueryFilter&);
    TQueryFilter& operator=(const TQueryFilter&);
    TQueryFilter(TQueryFilter&&) noexcept;
    TQueryFilter& operator=(TQueryFilter&&) noexcept;
    ~TQueryFilter();

    QString Text() const { return FText; }
    // The field names the condition reads, upper-cased.
    QStringList FieldNames() const;
    // Ties the names to the columns of a result; throws EDatabaseError for a name not among them.
    void Bind(const QStringList& fieldNames);
    // Whether a row of the bound columns passes.
    bool Accept(const QVector<QVariant>& row) const;

    struct TNode;

private:
    QString FText;
    std::shared_ptr<TNode> FRoot;
    QStringList FNames;    // upper-cased, one per field reference
    QVector<int> FColumns; // by reference, after Bind
};
