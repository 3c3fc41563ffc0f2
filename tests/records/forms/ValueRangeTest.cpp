/*
 * Runs ParseValueRange over a table of texts, checking when a text counts as a range, that a
 * decimal comma is accepted, and which limits stay empty.
 */
#include "records/forms/ValueRange.h"

#include <QString>

#include <gtest/gtest.h>

TEST(ValueRangeTest, ReadsRangesWithMinusesAndCommas)
{
    struct TCase
    {
        const char* Text;
        bool IsRange;
        std::optional<double> Low;
        std::optional<double> High;
    };
    // A minus is either a sign or the separator: "-10 - -2" gives -10 and -2, while a lone "-5" is
    // one number in Low. One unreadable side, as in "до - 5", empties both limits.
    const TCase cases[] = {
        {"3,5 - 5,0", true, 3.5, 5.0},
        {"-5 - 5", true, -5, 5},
        {"-10 - -2", true, -10, -2},
        {"4.1-6.2", true, 4.1, 6.2},
        {"5", false, 5, std::nullopt},
        {"-5", false, -5, std::nullopt},
        {"", false, std::nullopt, std::nullopt},
        {"норма", false, std::nullopt, std::nullopt},
        {"до - 5", false, std::nullopt, std::nullopt},
        // What the conversion would read as numbers is no limit.
        {"nan", false, std::nullopt, std::nullopt},
        {"inf", false, std::nullopt, std::nullopt},
        {"-inf", false, std::nullopt, std::nullopt},
        {"1 - inf", false, std::nullopt, std::nullopt},
    };
    for (const TCase& c : cases) {
        const TValueRange r = ParseValueRange(QString::fromUtf8(c.Text));
        EXPECT_EQ(r.IsRange, c.IsRange) << c.Text;
        EXPECT_EQ(r.Low, c.Low) << c.Text;
        EXPECT_EQ(r.High, c.High) << c.Text;
    }
}
