#include "records/forms/ValueRange.h"

#include "core/lib/BaseLib.h"

#include <QString>

namespace {

// The program's one number reader: "nan" and "inf" are no limits and no values.
std::optional<double> Number(QString text)
{
    text.remove(u' ');
    return TextToFloat(text);
}

} // namespace

TValueRange ParseValueRange(const QString& text)
{
    TValueRange range;
    const QString t = text.trimmed();
    // The separating hyphen is the first one after the first number's own characters: skip a
    // leading minus, then look for a hyphen that follows a digit (blanks between allowed).
    for (int i = 1; i < t.size(); ++i) {
        if (t[i] != u'-')
            continue;
        int j = i - 1;
        while (j >= 0 && t[j].isSpace())
            --j;
        if (j < 0 || !t[j].isDigit())
            continue;
        const std::optional<double> low = Number(t.left(i));
        const std::optional<double> high = Number(t.mid(i + 1));
        if (low && high) {
            range.IsRange = true;
            range.Low = low;
            range.High = high;
            return range;
        }
    }
    range.Low = Number(t);
    return range;
}
