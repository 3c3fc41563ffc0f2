// Date edits with the back-dating ban and the period steps; controls and the "+" box by right;
// the hatch pattern, tagged grid cells and the colours of template and parameter grids.

#include "core/ui/LibWidgets.h"
#include "TestDb.h"

#include "core/lib/BaseLib.h"
#include "core/shell/UserRights.h"
#include "core/ui/Dialogs.h"
#include "core/ui/ModalRunner.h"
#include "core/ui/PickDate.h"

#include <QAction>
#include <QCalendarWidget>
#include <QCheckBox>
#include <QImage>
#include <QLineEdit>
#include <QPixmap>
#include <QPushButton>
#include <QStyleOptionViewItem>
#include <QTableWidget>

namespace {

const QString Format = QStringLiteral("dd.MM.yyyy");
// Compared with the shown message letter by letter, so a change of the program's wording has to be
// made here too.
const QString BanText = QStringLiteral("Запрет редактировать данные задним числом.");

QString DayText(const QDate& d)
{
    return d.toString(Format);
}

class DateEditTest : public TMainDbTest
{
protected:
    void SetUp() override
    {
        TMainDbTest::SetUp();
        // The ban goes by the database server's date, so the tests take today from there and not
        // from the local clock.
        Today = ServerNow().date();
    }
    QDate Today;
    QLineEdit Edit;
};

TEST_P(DateEditTest, BanRefusesABackdatedTextBeforeThePickerOpens)
{
    TScriptedDialogs dialogs;
    TScriptedModalRunner runner;
    Edit.setText(DayText(Today.addDays(-1)));
    // The plain and the data-aware variant are both tried; each shows its own message, hence two
    // texts below.
    EXPECT_FALSE(PickEditDateChecked(&Edit, true));
    EXPECT_FALSE(PickDBEditDate(&Edit, true));
    EXPECT_EQ(dialogs.ShownTexts(), (QStringList{BanText, BanText}));
    EXPECT_EQ(runner.Shown(), 0);
    EXPECT_EQ(Edit.text(), DayText(Today.addDays(-1)));

    // Not a date: the date format's message, and no picker either.
    dialogs.Clear();
    // Has the right shape but names no real day, so a check of the format alone would let it
    // through.
    Edit.setText(QStringLiteral("31.02.2024"));
    EXPECT_FALSE(PickEditDateChecked(&Edit, true));
    EXPECT_EQ(dialogs.ShownTexts(), QStringList{QStringLiteral("Неверный формат даты")});
    EXPECT_EQ(runner.Shown(), 0);
}

TEST_P(DateEditTest, BanOffersOnlyTheServersToday)
{
    TScriptedDialogs dialogs;
    TScriptedModalRunner runner;
    bool calendarEnabled = true;
    runner.Queue([&](QDialog* d) {
        auto* form = static_cast<TPickDateForm*>(d);
        // Becomes false only when both the calendar and the navigation panel are disabled; either
        // one left enabled would let the user leave today.
        calendarEnabled = form->Calendar->isEnabled() || form->NavPanel->isEnabled();
        form->OKBtn->click();
        return int(QDialog::Accepted);
    });
    // A date-and-time text of today (or empty) opens the picker restricted to today.
    Edit.setText(DayText(Today) + QStringLiteral(" 09:30"));
    EXPECT_TRUE(PickDBEditDate(&Edit, true));
    EXPECT_FALSE(calendarEnabled);
    // The picker writes back a plain date, so the " 09:30" is gone.
    EXPECT_EQ(Edit.text(), DayText(Today));
    EXPECT_TRUE(dialogs.ShownTexts().isEmpty());

    // Without the ban a past date is kept as the start and can be confirmed.
    runner.Queue([&](QDialog* d) {
        calendarEnabled = static_cast<TPickDateForm*>(d)->Calendar->isEnabled();
        return int(QDialog::Accepted);
    });
    Edit.setText(QStringLiteral("05.01.2020"));
    EXPECT_TRUE(PickEditDateChecked(&Edit, false));
    EXPECT_TRUE(calendarEnabled);
    EXPECT_EQ(Edit.text(), QStringLiteral("05.01.2020"));

    // Cancel leaves the text.
    runner.QueueResult(QDialog::Rejected);
    Edit.clear();
    EXPECT_FALSE(PickEditDate(&Edit));
    EXPECT_EQ(Edit.text(), QString());

    // A blank masked edit starts at the server's today, under the ban too.
    QLineEdit masked;
    // With this mask the text of a blank edit is still "..", not an empty string, so a check for
    // emptiness alone would take it for a malformed date.
    masked.setInputMask(QStringLiteral("99.99.9999;_"));
    runner.Queue([&](QDialog* d) {
        EXPECT_EQ(static_cast<TPickDateForm*>(d)->GetDate(), Today);
        return int(QDialog::Accepted);
    });
    EXPECT_TRUE(PickEditDateChecked(&masked, true));
    EXPECT_EQ(masked.text(), DayText(Today));
    EXPECT_TRUE(dialogs.ShownTexts().isEmpty());
}

TEST_P(DateEditTest, PeriodSteps)
{
    QLineEdit from;
    QLineEdit to;
    // The period steps use the local date, unlike the pickers above, which start from the
    // server's.
    const QDate local = QDate::currentDate();
    // Blank fields count as the period from today to tomorrow. One step back gives yesterday to
    // today, and one step forward, below, gives tomorrow to the day after.
    PrevDayRange(&from, &to);
    EXPECT_EQ(from.text(), DayText(local.addDays(-1)));
    EXPECT_EQ(to.text(), DayText(local));

    from.clear();
    to.clear();
    NextDayRange(&from, &to);
    EXPECT_EQ(from.text(), DayText(local.addDays(1)));
    EXPECT_EQ(to.text(), DayText(local.addDays(2)));

    from.setText(QStringLiteral("01.03.2024"));
    to.setText(QStringLiteral("10.03.2024"));
    // Both ends move by one day, whatever the length of the period. 2024 is a leap year, so the
    // day before 01.03 is 29.02.
    PrevDayRange(&from, &to);
    EXPECT_EQ(from.text(), QStringLiteral("29.02.2024"));
    EXPECT_EQ(to.text(), QStringLiteral("09.03.2024"));
    NextDayRange(&from, &to);
    NextDayRange(&from, &to);
    EXPECT_EQ(from.text(), QStringLiteral("02.03.2024"));
    EXPECT_EQ(to.text(), QStringLiteral("11.03.2024"));

    TScriptedModalRunner runner;
    runner.Queue([](QDialog* d) {
        auto* form = static_cast<TPickDateForm*>(d);
        EXPECT_EQ(form->GetDate(), QDate(2024, 3, 2));
        form->SetDate(QDate(2024, 12, 31));
        return int(QDialog::Accepted);
    });
    // The picker opens at the start of the period. The choice sets a period of one day and drops
    // the old length: 31.12.2024 gives 01.01.2025 as the end, across the year.
    EXPECT_TRUE(PickDayRange(&from, &to));
    EXPECT_EQ(from.text(), QStringLiteral("31.12.2024"));
    EXPECT_EQ(to.text(), QStringLiteral("01.01.2025"));
}

KV_INSTANTIATE_ENGINES(DateEditTest);

class RightsTest : public ::testing::Test
{
protected:
    // The checker outlives a test, so it is cleared here, also after a failed assertion.
    void TearDown() override { SetUserFunctionChecker({}); }
    // Replaces the checker set before, so exactly one right is held at a time.
    static void Grant(int right)
    {
        SetUserFunctionChecker([right](int no) { return no == right; });
    }
};

TEST_F(RightsTest, ControlsAndThePlusBoxFollowTheRight)
{
    QWidget window;
    QPushButton button(&window);
    QAction item(nullptr);
    auto* box = new QCheckBox(QStringLiteral("+"), &window);
    // isVisible() is true only when the parent window is shown as well; without this the box would
    // count as hidden even with the right.
    window.show();

    Grant(100000);
    EnableByRight(&button, &item, 100000);
    InitBlackCB(box);
    EXPECT_TRUE(button.isEnabled());
    EXPECT_TRUE(item.isEnabled());
    EXPECT_TRUE(box->isVisible());
    EXPECT_TRUE(box->isChecked());

    Grant(100001);
    EnableByRight(&button, &item, 100000);
    // Either control may be null.
    EnableByRight(nullptr, nullptr, 100000);
    InitBlackCB(box);
    EXPECT_FALSE(button.isEnabled());
    EXPECT_FALSE(item.isEnabled());
    EXPECT_FALSE(box->isVisible());
    // The first half left the box checked, so losing the right has to uncheck it and not merely
    // hide it.
    EXPECT_FALSE(box->isChecked());
}

TEST(HatchBrush, DiagonalStripesFourPixelsWide)
{
    const QColor red(Qt::red);
    const QImage pattern = HatchPattern(red);
    ASSERT_EQ(pattern.size(), QSize(8, 8));
    // Row i paints columns (8 - i + j) mod 8, j = 0..3.
    const char* rows[8] = {"RRRR....", "RRR....R", "RR....RR", "R....RRR",
                           "....RRRR", "...RRRR.", "..RRRR..", ".RRRR..."};
    // Row 1 paints columns 7, 0, 1 and 2, which reads "RRR....R": each row moves the stripe one
    // pixel left, and it wraps at the edge so that neighbouring tiles join.
    for (int i = 0; i < 8; ++i) {
        QString painted;
        for (int x = 0; x < 8; ++x)
            painted += pattern.pixelColor(x, i) == red ? u'R' : u'.';
        EXPECT_EQ(painted, QString::fromLatin1(rows[i])) << "row " << i;
    }
    EXPECT_EQ(MakeHatchBrush(red).textureImage().pixelColor(0, 0), red);

    QPixmap bitmap;
    QImage graphic(13, 7, QImage::Format_RGB32);
    graphic.fill(Qt::blue);
    // The target starts as a null pixmap and takes the size of the image; the far corner checked
    // below shows that the whole area was copied.
    CopyGraphicToBitmap(graphic, bitmap);
    EXPECT_EQ(bitmap.size(), QSize(13, 7));
    EXPECT_EQ(bitmap.toImage().pixelColor(12, 6), QColor(Qt::blue));
}

TEST(GridCellTag, ValueBetweenItsTags)
{
    QTableWidget grid(2, 2);
    // One cell carries two values, each between its own pair of tags. The table takes ownership of
    // the item.
    grid.setItem(1, 1, new QTableWidgetItem(QStringLiteral("D<14.03.2025>DW<пятница>W")));
    QString value = QStringLiteral("old");
    GetGridCellTag(1, 1, QStringLiteral("D<"), value, &grid, QStringLiteral(">D"));
    EXPECT_EQ(value, QStringLiteral("14.03.2025"));
    GetGridCellTag(1, 1, QStringLiteral("W<"), value, &grid, QStringLiteral(">W"));
    EXPECT_EQ(value, QStringLiteral("пятница"));
    // This cell has no item at all. The value must become empty, not keep the text of the previous
    // call.
    GetGridCellTag(0, 0, QStringLiteral("W<"), value, &grid, QStringLiteral(">W"));
    EXPECT_EQ(value, QString());

    struct Case
    {
        const char* cell;
        const char* expected;
    };
    const Case cases[] = {
        {"K<12>K", "12"},       {"K<>K", ""}, {"K<12", ""}, // no closing tag
        {">KK<12", ""},      // closing tag only before the opening one
        {"K<1>KK<2>K", "1"}, // the first pair
        {"x K<a b>K y", "a b"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(
            CellTagText(QString::fromUtf8(c.cell), QStringLiteral("K<"), QStringLiteral(">K")),
            QString::fromUtf8(c.expected))
            << c.cell;
}

TEST(GridColouring, TemplateAndParameterRows)
{
    struct Case
    {
        bool parameterGrid;
        int type;
        QColor back; // invalid: the normal look
    };
    // The same type number means different things in the two grids: 0 is an ordinary row in the
    // template grid but a header in the parameter grid, where -1 is the paler header.
    const Case cases[] = {
        {false, 3, GridHeaderBack}, {false, 0, QColor()},           {false, 1, QColor()},
        {true, 0, GridHeaderBack},  {true, -1, GridHeaderPaleBack}, {true, 1, QColor()},
        {true, 2, QColor()},
    };
    for (const Case& c : cases) {
        // A fresh option for each case, so the normal look can be checked as the untouched
        // defaults.
        QStyleOptionViewItem option;
        const QColor normalText = option.palette.color(QPalette::Text);
        if (c.parameterGrid)
            DrawPasGridCell(c.type, option);
        else
            DrawPliGridCell(c.type, option);
        if (c.back.isValid()) {
            EXPECT_EQ(option.backgroundBrush.color(), c.back) << c.type;
            EXPECT_TRUE(option.font.bold()) << c.type;
            EXPECT_EQ(option.palette.color(QPalette::Text), QColor(41, 64, 90)) << c.type;
        } else {
            EXPECT_EQ(option.backgroundBrush.style(), Qt::NoBrush) << c.type;
            EXPECT_FALSE(option.font.bold()) << c.type;
            EXPECT_EQ(option.palette.color(QPalette::Text), normalText) << c.type;
        }
    }
    // The cases above compare with these same constants and would not notice a change of them, so
    // the actual colours are fixed here.
    EXPECT_EQ(GridHeaderBack, QColor(197, 216, 237));
    EXPECT_EQ(GridHeaderPaleBack, QColor(233, 240, 248));
}

} // namespace
