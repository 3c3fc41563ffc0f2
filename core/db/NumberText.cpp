/*
 * Reads numbers from text with a comma or a point as the decimal mark, and words the message for
 * text that is refused.
 */
#include "core/db/NumberText.h"

#include <cmath>

QString CommaToPoint(const QString& text)
{
    QString s = text;
    const qsizetype i = s.indexOf(u',');
    // Only the first comma changes: "1,234,5" becomes "1.234,5", which TextToFloat then refuses.
    if (i >= 0)
        s[i] = u'.';
    return s;
}

std::optional<double> TextToFloat(const QString& text)
{
    bool ok = false;
    const double d = CommaToPoint(text.trimmed()).toDouble(&ok);
    // "nan" and "inf" read as numbers by the conversion are no amount of anything.
    if (!ok || !std::isfinite(d))
        return std::nullopt;
    return d;
}

std::optional<double> ColumnNumberOfText(const QString& text, bool whole)
{
    const std::optional<double> number = TextToFloat(text);
    // "2,0" passes as 2, "2,5" fails against its floor 2; magnitudes below 1e18 fit a signed
    // 64-bit integer.
    if (number && whole && (*number != std::floor(*number) || std::fabs(*number) >= 1e18))
        return std::nullopt;
    return number;
}

QString NotANumberMessage(const QString& text, bool whole)
{
    return (whole ? QStringLiteral("\"%1\" не является целым числом.")
                  : QStringLiteral("\"%1\" не является числом."))
        .arg(text.trimmed());
}
