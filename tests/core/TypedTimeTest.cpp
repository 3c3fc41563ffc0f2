// Dates and times are typed as a user types them: one click into a part (or Ctrl+A) and digits.
#include "core/ui/TypedTime.h"

#include <QDateEdit>
#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

TEST(TypedTimeTest, EveryDateFieldTakesDigitsAfterAClickOrSelectingAll)
{
    TypeIntoSectionsEverywhere();
    QDateEdit edit(QDate(2026, 3, 4));
    edit.setDisplayFormat(QStringLiteral("dd.MM.yyyy"));
    edit.show();
    auto* text = edit.findChild<QLineEdit*>();
    ASSERT_NE(text, nullptr);
    // One click into the day, then its digits.
    QTest::mouseClick(text, Qt::LeftButton, {}, QPoint(4, text->height() / 2));
    QTest::keyClicks(&edit, QStringLiteral("25"));
    EXPECT_EQ(edit.date(), QDate(2026, 3, 25));
    // Everything selected: the digits fill the date from its first part.
    QTest::keyClick(&edit, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(&edit, QStringLiteral("01022027"));
    EXPECT_EQ(edit.date(), QDate(2027, 2, 1));
}
