// The template-print pair of the card's lists: choosing prints at once and names the print
// button; printing again uses the chosen template; a cancelled choice keeps it.
#include "clients/card/CardDotPrint.h"
#include "core/lib/DotParams.h"

#include <QPushButton>
#include <QWidget>
#include <gtest/gtest.h>

TEST(CardDotPrint, ChoosePrintsAtOnceAndTheChoiceStays)
{
    int contexts = 0;
    double answer = 7;
    const TDotPicker previous = SetDotPicker([&answer](TDotParams& p) {
        if (answer == 0)
            return 0.0;
        p.Key = answer;
        p.Path = QStringLiteral("/tmp/templates/Счет.rtf");
        p.Name = QStringLiteral("Счет");
        p.PaperCode = 11;
        p.Orientation = 1;
        return answer;
    });
    const TRtfFilePrinter printer = SetRtfFilePrinter({});
    ClearLastRtfPrints();
    QWidget list;
    TCardDotPrint pair(
        &list, "DotSelPsaBtn", "PrintQRPsaBtn", QStringLiteral("Печать"),
        [&contexts] { ++contexts; }, [] { return 2; });
    // Print before any choice chooses first.
    pair.PrintBtn->click();
    ASSERT_EQ(LastRtfPrints().size(), 1);
    EXPECT_EQ(LastRtfPrints()[0].FileName, QStringLiteral("/tmp/templates/Счет.rtf"));
    EXPECT_EQ(LastRtfPrints()[0].Copies, 2);
    EXPECT_EQ(LastRtfPrints()[0].PaperCode, 11);
    EXPECT_EQ(pair.PrintBtn->text(), QStringLiteral("Счет"));
    pair.PrintBtn->click();
    EXPECT_EQ(LastRtfPrints().size(), 2);
    // A cancelled choice prints nothing and keeps the template.
    answer = 0;
    pair.ChooseBtn->click();
    EXPECT_EQ(LastRtfPrints().size(), 2);
    EXPECT_EQ(pair.Chosen().Name, QStringLiteral("Счет"));
    EXPECT_EQ(contexts, 3);
    SetDotPicker(previous);
    SetRtfFilePrinter(printer);
}
