// The template-print pair of the card's lists: choosing prints at once and names the print
// button; printing again uses the chosen template; a cancelled choice keeps it.
#include "clients/card/CardDotPrint.h"
#include "TestSql.h"
#include "clients/list/PatientsData.h"
#include "core/lib/DotParams.h"

#include <QPushButton>
#include <QWidget>
#include <gtest/gtest.h>

#include <memory>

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

// A template with a long name leaves the print button a button's width, so that the list's row of
// buttons keeps to the card; the hint names it whole.
TEST(CardDotPrint, ALongTemplateNameKeepsThePrintButtonNarrow)
{
    const QString name = QStringLiteral("Информированное добровольное согласие на медицинское "
                                        "вмешательство с приложениями");
    const TDotPicker previous = SetDotPicker([&name](TDotParams& p) {
        p.Key = 9;
        p.Path = QStringLiteral("/tmp/templates/ИДС.rtf");
        p.Name = name;
        return 9.0;
    });
    const TRtfFilePrinter printer = SetRtfFilePrinter({});
    QWidget list;
    TCardDotPrint pair(&list, "DotSelOrdBtn", "PrintQROrdBtn", QStringLiteral("Ш"), [] {});
    pair.ChooseBtn->click();
    EXPECT_EQ(pair.Chosen().Name, name);
    EXPECT_EQ(pair.PrintBtn->toolTip(), name);
    EXPECT_TRUE(pair.PrintBtn->text().endsWith(QChar(0x2026)));
    EXPECT_LT(pair.PrintBtn->minimumSizeHint().width(),
              pair.PrintBtn->fontMetrics().horizontalAdvance(name) / 2);
    SetDotPicker(previous);
    SetRtfFilePrinter(printer);
}

// The choice of each list lives with the client data module: a card opened again prints the
// same template, and a new module starts without one.
class CardDotPrintModule : public TSqlDbTest
{
protected:
    void SetUp() override
    {
        TSqlDbTest::SetUp();
        ASSERT_NO_FATAL_FAILURE(CreateTables({"PERSONS"}));
    }
};

TEST_P(CardDotPrintModule, ChoiceOutlivesTheCardWhileTheModuleLives)
{
    double answer = 7;
    const TDotPicker previous = SetDotPicker([&answer](TDotParams& p) {
        if (answer == 0)
            return 0.0;
        p.Key = answer;
        p.Path = QStringLiteral("/tmp/templates/Направление.rtf");
        p.Name = QStringLiteral("Направление");
        return answer;
    });
    const TRtfFilePrinter printer = SetRtfFilePrinter({});
    ClearLastRtfPrints();
    const auto pairOn = [](QWidget* list, const char* choose) {
        return std::make_unique<TCardDotPrint>(list, choose, "PrintBtn", QStringLiteral("Печать"),
                                               [] {});
    };
    {
        TPatsDM module;
        {
            QWidget card;
            pairOn(&card, "DotSelVisBtn")->ChooseBtn->click();
        }
        QWidget again;
        const auto contacts = pairOn(&again, "DotSelVisBtn");
        EXPECT_EQ(contacts->PrintBtn->text(), QStringLiteral("Направление"));
        answer = 0; // no choice is offered: the print uses the one kept
        contacts->PrintBtn->click();
        ASSERT_EQ(LastRtfPrints().size(), 2);
        EXPECT_EQ(LastRtfPrints().back().FileName,
                  QStringLiteral("/tmp/templates/Направление.rtf"));
        // Another list keeps a choice of its own.
        EXPECT_TRUE(pairOn(&again, "DotSelPsaBtn")->Chosen().Path.isEmpty());
    }
    TPatsDM fresh;
    QWidget card;
    EXPECT_TRUE(pairOn(&card, "DotSelVisBtn")->Chosen().Path.isEmpty());
    SetDotPicker(previous);
    SetRtfFilePrinter(printer);
}

KV_INSTANTIATE_ENGINES(CardDotPrintModule);
