/*
 * Answers questions about a column by asking the installed source functions; with none installed,
 * or an empty name, the answer is 0 or None.
 */
#include "core/db/ColumnWidths.h"

namespace {

TColumnWidthSource& Source()
{
    static TColumnWidthSource source;
    return source;
}

TNumericColumnSource& NumericSource()
{
    static TNumericColumnSource source;
    return source;
}

} // namespace

TColumnWidthSource SetColumnWidthSource(TColumnWidthSource source)
{
    // The moved-from slot has an unspecified value until the next line fills it; the caller can
    // use the returned source to restore it.
    TColumnWidthSource previous = std::move(Source());
    Source() = std::move(source);
    return previous;
}

int ColumnTextWidth(const QString& table, const QString& column)
{
    if (!Source() || table.isEmpty() || column.isEmpty())
        return 0;
    // Upper-casing lets the source see one spelling, whatever case the caller used.
    return Source()(table.toUpper(), column.toUpper());
}

QString FitColumnText(const QString& table, const QString& column, const QString& text)
{
    const int width = ColumnTextWidth(table, column);
    // With width 5, "abcdefg" becomes "abcde"; width 0 leaves it whole. Sizes count UTF-16 units,
    // not bytes.
    return width > 0 && text.size() > width ? text.left(width) : text;
}

QString TextTooLongMessage(int width)
{
    return QStringLiteral("Текст слишком длинный: в этом поле не более %1 знаков.").arg(width);
}

TNumericColumnSource SetNumericColumnSource(TNumericColumnSource source)
{
    TNumericColumnSource previous = std::move(NumericSource());
    NumericSource() = std::move(source);
    return previous;
}

TColumnNumber NumericColumn(const QString& table, const QString& column)
{
    if (!NumericSource() || table.isEmpty() || column.isEmpty())
        return TColumnNumber::None;
    return NumericSource()(table.toUpper(), column.toUpper());
}
