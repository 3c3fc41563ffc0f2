/*
 * Checks the report builder from band layout to saved files. A test describes bands on a TReport,
 * gives it a model by raw pointer and calls Build; the resulting TReportDocument is then examined
 * as placed bands in millimetres, as exported text, HTML or CSV, as rendered pixels, or as a PDF,
 * printer job or preview dialog. The model has to outlive the Build call, and a report can be
 * altered and built again. Most expected positions are worked out by hand from sheet size, margins
 * and band heights, so changing a height in a test means working out its numbers again.
 */
#include "core/report/Report.h"
#include "TestSql.h"
#include "core/shell/PreData.h"
#include "core/ui/Dialogs.h"

#include <QAbstractTableModel>
#include <QAction>
#include <QDate>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QPageSize>
#include <QPrintPreviewDialog>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QRegularExpression>
#include <QScreen>
#include <QStandardItemModel>
#include <QTemporaryDir>
#include <QTextDocument>

#include <gtest/gtest.h>

namespace {

// One item per value, shown through the display role.
std::unique_ptr<QStandardItemModel> MakeModel(const std::vector<QVariantList>& rows)
{
    // Variants are stored as given, so 100.0 stays a number for sums and money formats, while a
    // date written as text stays text.
    auto model = std::make_unique<QStandardItemModel>();
    for (const QVariantList& values : rows) {
        QList<QStandardItem*> items;
        for (const QVariant& value : values) {
            auto* item = new QStandardItem;
            item->setData(value, Qt::DisplayRole);
            items << item;
        }
        // The model takes ownership of the items here, which is why they are created with a plain
        // new.
        model->appendRow(items);
    }
    return model;
}

// Rows numbered 1..count in column 0.
std::unique_ptr<QStandardItemModel> NumberedModel(int count)
{
    // Values start at 1 but report rows count from 0, so the band with Row 2 shows "3".
    std::vector<QVariantList> rows;
    for (int i = 1; i <= count; ++i)
        rows.push_back({i});
    return MakeModel(rows);
}

// Keeps the order in which the items stand in the band and passes over lines and images, so an
// index into the result is not always an index into Items.
QStringList Texts(const TPlacedBand& band)
{
    QStringList texts;
    for (const TPlacedItem& item : band.Items)
        if (const auto* text = std::get_if<TPlacedText>(&item))
            texts << text->Text;
    return texts;
}

// The pointers lead into the page's own band list, so the document has to stay alive while they
// are used. With a temporary document that means within the same full expression.
std::vector<const TPlacedBand*> BandsOf(const TReportPage& page, TBandKind kind)
{
    std::vector<const TPlacedBand*> bands;
    for (const TPlacedBand& band : page.Bands)
        if (band.Kind == kind)
            bands.push_back(&band);
    return bands;
}

// Blank lines are dropped. A quoted CSV field with a line break inside would be cut in two, so
// tests with such fields compare the whole export instead.
QStringList Lines(const QString& text)
{
    return text.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

// Counts page objects by their type entry. The lookahead leaves out "/Type /Pages", the node of
// the page tree, which would otherwise add to the count. Latin-1 turns each byte into one
// character, so binary streams cannot upset the conversion.
int PdfPageCount(const QByteArray& pdf)
{
    static const QRegularExpression page(QStringLiteral("/Type\\s*/Page(?!s)"));
    return static_cast<int>(QString::fromLatin1(pdf).count(page));
}

// A file that cannot be opened reads as empty, so a save that wrote nothing shows up as a mismatch
// with the expected content.
QByteArray ReadFile(const QString& fileName)
{
    QFile file(fileName);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Scripted choosers that note the folder a save chooser opened in, and whether it was there then.
class TChooserDialogs : public TScriptedDialogs
{
public:
    QString SaveFileNameOfType(const QString& caption, const QString& dir, const QString& filter,
                               QString* chosenType) override
    {
        Folder = dir;
        // Looked up during the call itself: a folder created only after the chooser has opened
        // would leave this false.
        FolderWasThere = QFileInfo(dir).isDir();
        // The scripted answer still comes from the base class, so queued names and types work as
        // usual.
        return TScriptedDialogs::SaveFileNameOfType(caption, dir, filter, chosenType);
    }
    QString Folder;
    bool FolderWasThere = false;
};

// A sheet of 100 x 100 mm with 10 mm margins, a 10 mm page header and a 10 mm page footer: the
// body runs from 20 to 80 mm.
class ReportPagination : public ::testing::Test
{
protected:
    // These two follow from the margins and band heights in MakeReport and have to change together
    // with them.
    static constexpr double BodyTop = 20;
    static constexpr double BodyBottom = 80;

    // Tests extend the returned report by calling PageHeader, Detail or PageFooter again: that
    // reaches the same band, and new cells come after the ones set here. The report does not own
    // the model, so the caller keeps it until Build has run.
    TReport MakeReport(QAbstractItemModel* model, double detailHeight)
    {
        TReport report;
        report.Page().CustomSize(100, 100).Margins(10);
        report.SetModel(model);
        report.PageHeader(10).Cell(0, 80, "Журнал");
        report.Detail(detailHeight).Field(0, 0, 20);
        report.PageFooter(10).Cell(0, 80, TValue::PageNumber());
        return report;
    }

    // Every row once and in order, no detail band below the footer's top, and "Стр. N из M" on
    // every page.
    void ExpectSoundPages(const TReportDocument& document, int rows)
    {
        // Runs on across the pages, so a row skipped or repeated at a page break makes the
        // following comparison fail.
        int expected = 0;
        for (int page = 0; page < document.PageCount(); ++page) {
            const TReportPage& sheet = document.Pages()[static_cast<size_t>(page)];
            for (const TPlacedBand* detail : BandsOf(sheet, TBandKind::Detail)) {
                EXPECT_EQ(detail->Row, expected++);
                EXPECT_LE(detail->Rect.bottom(), BodyBottom + 1e-6) << "page " << page + 1;
            }
            const auto footers = BandsOf(sheet, TBandKind::PageFooter);
            // Stops the helper at the first page without exactly one footer; the later pages and
            // the row total then go unchecked.
            ASSERT_EQ(footers.size(), 1u);
            // Compares the whole list of texts, so this helper suits reports whose footer holds
            // nothing but the page number.
            EXPECT_EQ(Texts(*footers[0]),
                      QStringList{
                          QStringLiteral("Стр. %1 из %2").arg(page + 1).arg(document.PageCount())});
            EXPECT_DOUBLE_EQ(footers[0]->Rect.top(), BodyBottom);
        }
        EXPECT_EQ(expected, rows);
    }
};

TEST_F(ReportPagination, RowsFillPagesUpToTheFooter)
{
    struct TCase
    {
        int Rows;
        double DetailHeight;
        int Pages;
    };
    // 60 mm of body: 2 rows of 25 mm or 12 rows of 5 mm per page.
    const TCase cases[] = {{5, 25, 3}, {12, 5, 1}, {13, 5, 2}, {100, 5, 9}};
    for (const TCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.Rows << " rows of " << c.DetailHeight << " mm");
        auto model = NumberedModel(c.Rows);
        const TReportDocument document = MakeReport(model.get(), c.DetailHeight).Build();
        EXPECT_EQ(document.PageCount(), c.Pages);
        ExpectSoundPages(document, c.Rows);
    }
}

TEST_F(ReportPagination, RowThatDoesNotFitMovesToNextPageWhole)
{
    // Two rows of 25 mm end at 70 mm. The third would end at 95 mm, past the body's bottom at 80,
    // so it opens page 2 at the top of the body.
    auto model = NumberedModel(3);
    const TReportDocument document = MakeReport(model.get(), 25).Build();
    ASSERT_EQ(document.PageCount(), 2);
    const auto second = BandsOf(document.Pages()[1], TBandKind::Detail);
    ASSERT_EQ(second.size(), 1u);
    EXPECT_EQ(second[0]->Row, 2);
    EXPECT_DOUBLE_EQ(second[0]->Rect.top(), BodyTop);
    EXPECT_EQ(Texts(*second[0]), QStringList{QStringLiteral("3")});
}

TEST_F(ReportPagination, BandTallerThanThePageTakesAPageOfItsOwn)
{
    // A 70 mm band cannot fit into a 60 mm body on any page. It must still be printed, one to a
    // page, with no empty page before the first. ExpectSoundPages is not used, because a band this
    // tall starting at 20 mm would reach 90 mm.
    auto model = NumberedModel(2);
    const TReportDocument document = MakeReport(model.get(), 70).Build();
    ASSERT_EQ(document.PageCount(), 2);
    for (const TReportPage& page : document.Pages()) {
        const auto details = BandsOf(page, TBandKind::Detail);
        ASSERT_EQ(details.size(), 1u);
        EXPECT_DOUBLE_EQ(details[0]->Rect.top(), BodyTop);
    }
}

TEST_F(ReportPagination, StretchedRowIsMeasuredBeforeItIsPlaced)
{
    // Eleven short rows leave 5 mm: the declared height of the twelfth would fit, its text not.
    std::vector<QVariantList> rows(11, QVariantList{QStringLiteral("коротко")});
    rows.push_back({QStringLiteral("Очень длинное описание услуги, которое займет несколько строк "
                                   "в узкой ячейке и не поместится в остаток страницы")});
    auto model = MakeModel(rows);
    TReport report = MakeReport(model.get(), 5);
    // Adds a second, stretching field to the detail band from MakeReport. It prints the same
    // column in 30 mm of width, and it is the one that makes the last row grow.
    report.Detail(5).Field(0, 0, 30).Stretch();
    const TReportDocument document = report.Build();
    ASSERT_EQ(document.PageCount(), 2);
    const auto moved = BandsOf(document.Pages()[1], TBandKind::Detail);
    ASSERT_EQ(moved.size(), 1u);
    // Rows count from zero, so this is the twelfth. The eleven short ones end at 75 mm on page 1.
    EXPECT_EQ(moved[0]->Row, 11);
    EXPECT_GT(moved[0]->Rect.height(), 10.0);
    ExpectSoundPages(document, 12);
}

TEST_F(ReportPagination, PageBandsSumTheirPageAndCarryTheRestOver)
{
    auto model = NumberedModel(5); // 2 rows a page: 1+2 | 3+4 | 5
    TReport report = MakeReport(model.get(), 25);
    // In a page header RunningSum holds what the earlier pages added up to: 0, then 1 + 2 = 3,
    // then 3 + 3 + 4 = 10.
    report.PageHeader(10).Cell(0, 80, TValue([](const TReportContext& ctx) {
                                   return QStringLiteral("перенос %1").arg(ctx.RunningSum(0));
                               }));
    // In a page footer Sum and Count cover that page's rows alone, so the last page gives 5 over
    // one row and not the grand total of 15.
    report.PageFooter(10).Cell(
        0, 80, TValue([](const TReportContext& ctx) {
            return QStringLiteral("по странице %1 (%2 строк)").arg(ctx.Sum(0)).arg(ctx.Count());
        }));
    const TReportDocument document = report.Build();
    ASSERT_EQ(document.PageCount(), 3);
    const QStringList expected[] = {
        {"перенос 0", "по странице 3 (2 строк)"},
        {"перенос 3", "по странице 7 (2 строк)"},
        {"перенос 10", "по странице 5 (1 строк)"},
    };
    for (int page = 0; page < 3; ++page) {
        const TReportPage& sheet = document.Pages()[static_cast<size_t>(page)];
        // Index 1, because MakeReport has already put a cell of its own into both bands at index
        // 0.
        EXPECT_EQ(Texts(*BandsOf(sheet, TBandKind::PageHeader).at(0)).at(1), expected[page][0]);
        EXPECT_EQ(Texts(*BandsOf(sheet, TBandKind::PageFooter).at(0)).at(1), expected[page][1]);
    }
}

TEST_F(ReportPagination, GroupHeaderGoesAlongWithItsFirstRow)
{
    // Group "А" ends at 75 mm; the 5 mm header of "Б" would fit there, its first row not.
    std::vector<QVariantList> rows(10, QVariantList{QStringLiteral("А")});
    // The first header and ten rows take 55 mm from 20, which gives the 75. The second header
    // would end exactly at 80 mm and its row at 85.
    rows.insert(rows.end(), 2, QVariantList{QStringLiteral("Б")});
    auto model = MakeModel(rows);
    TReport report = MakeReport(model.get(), 5);
    report.Group(0).Header(5).Field(0, 0, 80);
    const TReportDocument document = report.Build();
    ASSERT_EQ(document.PageCount(), 2);
    const auto& first = document.Pages()[0].Bands;
    // The last band is the page footer, so the one before it tells whether a group header was left
    // alone at the foot of the page.
    EXPECT_EQ(first[first.size() - 2].Kind, TBandKind::Detail);
    const auto headers = BandsOf(document.Pages()[1], TBandKind::GroupHeader);
    ASSERT_EQ(headers.size(), 1u);
    EXPECT_EQ(Texts(*headers[0]), QStringList{QStringLiteral("Б")});
    EXPECT_DOUBLE_EQ(headers[0]->Rect.top(), BodyTop);
}

TEST(Report, BandsTakeTheirPlacesOnEachPage)
{
    // The sizes are chosen so that page 3 has no rows. Page 1 has its body from 49 to 191 mm, room
    // for 14 rows of 10 mm; page 2 runs from 29 to 191 mm and takes the other 16, leaving no space
    // for the summary.
    auto model = NumberedModel(30);
    TReport report;
    // The margins go left, top, right, bottom, as the positions checked below show.
    report.Page().Paper(TPaper::A5).Margins(10, 15, 10, 12);
    report.SetModel(model.get());
    report.PageHeader(8).Cell(0, 50, "шапка");
    report.Title(20).Cell(0, 50, "заголовок");
    report.ColumnHeader(6).Cell(0, 50, "колонки");
    report.Detail(10).Field(0, 0, 20);
    report.Summary(10).Cell(0, 50, "итог");
    report.PageFooter(7).Cell(0, 50, "подвал");
    const TReportDocument document = report.Build();
    ASSERT_EQ(document.PageCount(), 3);

    auto kinds = [&](int page) {
        // Rows are left out so that the lists show just the frame of the page, whatever number of
        // details it holds.
        std::vector<TBandKind> result;
        for (const TPlacedBand& band : document.Pages()[static_cast<size_t>(page)].Bands)
            if (band.Kind != TBandKind::Detail)
                result.push_back(band.Kind);
        return result;
    };
    using K = TBandKind;
    EXPECT_EQ(kinds(0), (std::vector{K::PageHeader, K::Title, K::ColumnHeader, K::PageFooter}));
    EXPECT_EQ(kinds(1), (std::vector{K::PageHeader, K::ColumnHeader, K::PageFooter}));
    // The column header is repeated even though only the summary follows it here.
    EXPECT_EQ(kinds(2), (std::vector{K::PageHeader, K::ColumnHeader, K::Summary, K::PageFooter}));

    const auto& first = document.Pages()[0].Bands;
    EXPECT_DOUBLE_EQ(first[0].Rect.top(), 15);               // page header at the top margin
    EXPECT_DOUBLE_EQ(first[1].Rect.top(), 23);               // title under it
    EXPECT_DOUBLE_EQ(first[2].Rect.top(), 43);               // column header under the title
    EXPECT_DOUBLE_EQ(first.back().Rect.top(), 210 - 12 - 7); // footer on the bottom margin
    EXPECT_DOUBLE_EQ(first[0].Rect.left(), 10);
    EXPECT_DOUBLE_EQ(first[0].Rect.width(), 128);

    // The same report is changed and built again. Without the 8 mm header the title moves up to
    // the top margin at 15 mm, and more rows fit on page 1, so the checks take the first and last
    // page rather than fixed numbers.
    report.SetPageHeaderOnFirstPage(false).SetPageFooterOnLastPage(false);
    const TReportDocument trimmed = report.Build();
    EXPECT_EQ(trimmed.Pages().front().Bands.front().Kind, K::Title);
    EXPECT_DOUBLE_EQ(trimmed.Pages().front().Bands.front().Rect.top(), 15);
    EXPECT_NE(trimmed.Pages().back().Bands.back().Kind, K::PageFooter);
}

TEST(Report, ForcedPageBreaks)
{
    auto model = MakeModel({{"А"}, {"А"}, {"Б"}, {"В"}});
    // Gives each block a fresh report, so a page break set in one does not carry into the next.
    // The reports share the model, which they only read.
    auto make = [&] {
        TReport report;
        report.SetModel(model.get());
        report.Title(10).Cell(0, 50, "Карты клиентов");
        report.ColumnHeader(5).Cell(0, 50, "колонки");
        report.Detail(5).Field(0, 0, 20);
        return report;
    };
    {
        SCOPED_TRACE("each group on its own page, the first one under the title");
        TReport report = make();
        report.Group(0).Header(5).NewPageBefore().Field(0, 0, 50);
        const TReportDocument document = report.Build();
        // Three groups give three pages: the break before the first group is not taken, or the
        // title would stand alone and make a fourth.
        ASSERT_EQ(document.PageCount(), 3);
        EXPECT_EQ(BandsOf(document.Pages()[0], TBandKind::Title).size(), 1u);
        for (int page = 0; page < 3; ++page)
            EXPECT_EQ(
                BandsOf(document.Pages()[static_cast<size_t>(page)], TBandKind::GroupHeader).size(),
                1u);
    }
    {
        SCOPED_TRACE("a title on a cover page of its own");
        TReport report = make();
        // Goes on with the title band made above, so page 1 still has one band, now with two
        // cells. The column header waits for page 2, where all four rows follow it.
        report.Title(10).NewPageAfter().Cell(0, 50, "Обложка");
        const TReportDocument document = report.Build();
        ASSERT_EQ(document.PageCount(), 2);
        EXPECT_EQ(document.Pages()[0].Bands.size(), 1u);
        EXPECT_EQ(BandsOf(document.Pages()[1], TBandKind::ColumnHeader).size(), 1u);
        EXPECT_EQ(BandsOf(document.Pages()[1], TBandKind::Detail).size(), 4u);
    }
    {
        SCOPED_TRACE("a break after the last row makes no empty page");
        TReport report = make();
        report.Detail(5).NewPageAfter().Field(0, 0, 20);
        // Four rows with a break after each make four pages, not five.
        EXPECT_EQ(report.Build().PageCount(), 4);
    }
}

TEST(Report, GroupsPrintHeadersFootersAndSums)
{
    auto model = MakeModel({
        {"Иванов", "01.02.2024", 100.0},
        {"Иванов", "01.02.2024", 250.5},
        {"Иванов", "05.02.2024", 40.0},
        {"Петров", "05.02.2024", 9.5},
    });
    TReport report;
    report.SetModel(model.get());
    report.Title(8).Cell(0, 100, "Реестр услуг");
    auto& head = report.ColumnHeader(5);
    head.Cell(0, 40, "Дата");
    head.Cell(100, 30, "Сумма");
    // The groups nest in the order they are added, the client outside and the day inside. On a
    // change of client the day's footer prints first, then the client's.
    auto& client = report.Group(0);
    client.Header(5).Field(0, 0, 100).Bold();
    auto& clientFooter = client.Footer(5);
    // The footer is printed once the group has ended, yet Value(0) must still give the client just
    // finished: "Иванов" and 3 services, not the "Петров" of the following row.
    clientFooter.Cell(0, 100, TValue([](const TReportContext& ctx) {
                          return QStringLiteral("Итого %1, услуг: %2")
                              .arg(ctx.Value(0).toString())
                              .arg(ctx.Count());
                      }));
    // Stands at the same height as the text cell, so both land on one CSV line. The text contains
    // a comma and is therefore quoted in the expected output.
    clientFooter.Sum(2, 100, 30).Money();
    // The inner key is computed: a new client starts a new day even when the date is the same.
    auto& day = report.Group([](const TReportContext& ctx) { return ctx.Value(1); });
    day.Header(5).Field(1, 0, 40);
    day.Footer(5).Sum(2, 100, 30).Money();
    auto& row = report.Detail(5);
    row.Field(2, 100, 30).Money();
    auto& summary = report.Summary(5);
    summary.Cell(0, 100, "Всего");
    summary.Sum(2, 100, 30).Money();

    // The totals can be followed by hand: 100 + 250.5 = 350.50 for the first day, plus 40 gives
    // 390.50 for the client, plus the other client's 9.50 gives 400.00. The date 05.02.2024
    // appears twice because its two rows belong to different clients.
    const QStringList expected = {
        "Реестр услуг",
        "Дата,Сумма",
        "Иванов",
        "01.02.2024",
        "100.00",
        "250.50",
        "350.50",
        "05.02.2024",
        "40.00",
        "40.00",
        "\"Итого Иванов, услуг: 3\",390.50",
        "Петров",
        "05.02.2024",
        "9.50",
        "9.50",
        "\"Итого Петров, услуг: 1\",9.50",
        "Всего,400.00",
    };
    EXPECT_EQ(Lines(report.Build().ToCsv()), expected);
}

TEST(Report, HiddenBandsAreSkipped)
{
    auto model = MakeModel({{"прием", 0.0}, {"анализ", 120.0}, {"скидка", 0.0}});
    TReport report;
    report.SetModel(model.get());
    auto& row = report.Detail(5);
    // Asked for each row. A row that fails leaves no line at all in the export, not an empty one.
    row.PrintIf([](const TReportContext& ctx) { return ctx.Value(1).toDouble() != 0; });
    row.Field(0, 0, 50);
    // The model has three rows, so the condition cannot hold. It is set before the cell is added
    // and stays with the band, since the next call to Summary returns the same one.
    report.Summary(5).PrintIf([](const TReportContext& ctx) { return ctx.Count() > 5; });
    report.Summary(5).Cell(0, 50, "не печатается");
    EXPECT_EQ(Lines(report.Build().ToCsv()), QStringList{"анализ"});
}

TEST(Report, StretchingCellGrowsItsBand)
{
    const QString longText =
        QStringLiteral("Консультация врача-терапевта с повторным осмотром, назначением лечения и "
                       "выдачей справки для работодателя");
    auto model = MakeModel({{longText}, {"кратко"}});
    TReport report;
    report.SetModel(model.get());
    // Items keep the order in which they are added, and the checks below pick them by index from 0
    // to 4.
    auto& row = report.Detail(5);
    row.Field(0, 0, 40).Stretch();
    row.Cell(40, 20, "шт.").Frame();  // ends on the band's bottom: follows it
    row.Text({60, 0, 20, 3}, "верх"); // ends above it: stays
    row.Line(80, 0, 80, 5);           // a column rule down the band
    row.Field(0, 90, 40);             // the same long text, not stretching
    report.Summary(5).Cell(0, 40, "итого");

    const TReportDocument document = report.Build();
    const auto details = BandsOf(document.Pages()[0], TBandKind::Detail);
    ASSERT_EQ(details.size(), 2u);
    const TPlacedBand& tall = *details[0];
    const double height = tall.Rect.height();
    EXPECT_GT(height, 10.0); // at least three lines of 9 pt in 40 mm
    EXPECT_DOUBLE_EQ(std::get<TPlacedText>(tall.Items[0]).Rect.height(), height);
    EXPECT_DOUBLE_EQ(std::get<TPlacedText>(tall.Items[1]).Rect.height(), height);
    EXPECT_DOUBLE_EQ(std::get<TPlacedText>(tall.Items[2]).Rect.height(), 3.0);
    EXPECT_DOUBLE_EQ(std::get<TPlacedLine>(tall.Items[3]).Line.y2(), tall.Rect.bottom());
    // Though this field does not stretch, it was declared as high as the band and so follows the
    // band's bottom.
    EXPECT_DOUBLE_EQ(std::get<TPlacedText>(tall.Items[4]).Rect.height(), height);

    // Growth belongs to the placed band: the next row starts again from the declared 5 mm,
    // directly under the grown one.
    EXPECT_DOUBLE_EQ(details[1]->Rect.height(), 5.0);
    EXPECT_DOUBLE_EQ(details[1]->Rect.top(), tall.Rect.bottom());
    EXPECT_DOUBLE_EQ(BandsOf(document.Pages()[0], TBandKind::Summary).at(0)->Rect.top(),
                     details[1]->Rect.bottom());

    // Twice the text in the same width takes more lines.
    auto longer = MakeModel({{longText + QLatin1Char(' ') + longText}});
    // Replaces the model and keeps the bands, so the only thing that differs in the second build
    // is the text.
    report.SetModel(longer.get());
    const double longerHeight =
        BandsOf(report.Build().Pages()[0], TBandKind::Detail).at(0)->Rect.height();
    EXPECT_GT(longerHeight, height + 5.0);
}

TEST(Report, RichTextSizesItsBand)
{
    auto paragraphs = [](int count) {
        QString html;
        for (int i = 1; i <= count; ++i)
            html += QStringLiteral("<p>Абзац <b>%1</b> условий договора</p>").arg(i);
        return html;
    };
    // Builds a report with nothing but a title, so the first band of the first page is the one
    // being measured.
    auto heightOf = [](const std::function<void(TReportBand&)>& fill) {
        TReport report;
        fill(report.Title(5));
        return report.Build().Pages()[0].Bands.at(0).Rect.height();
    };
    const double three = heightOf([&](TReportBand& b) {
        b.Html({0, 0, 150, 5}, paragraphs(3)).Stretch();
    });
    const double six = heightOf([&](TReportBand& b) {
        b.Html({0, 0, 150, 5}, paragraphs(6)).Stretch();
    });
    // Without Stretch the band keeps its declared height, however much text it is given.
    const double fixed = heightOf([&](TReportBand& b) { b.Html({0, 0, 150, 5}, paragraphs(6)); });
    EXPECT_GT(three, 5.0);
    // Six paragraphs need not measure exactly twice three, so a factor of 1.5 leaves room for
    // spacing.
    EXPECT_GT(six, three * 1.5);
    EXPECT_DOUBLE_EQ(fixed, 5.0);

    // A document from elsewhere (an RTF header of an invoice) is laid out on a copy.
    auto document = std::make_shared<QTextDocument>();
    // Set before the HTML is loaded, so that the text is measured in the report's own font and its
    // height can be compared with the Html case above.
    document->setDefaultFont(TReport().Font());
    document->setHtml(paragraphs(3));
    // Noted before Build: laying out the caller's own document at the item's width would change
    // this value, and the document may be in use elsewhere.
    const double width = document->textWidth();
    TReport report;
    report.Title(5).RichText({0, 0, 150, 5}, document).Stretch();
    const TReportDocument built = report.Build();
    EXPECT_NEAR(built.Pages()[0].Bands[0].Rect.height(), three, 0.5);
    EXPECT_EQ(document->textWidth(), width);
    EXPECT_TRUE(built.ToHtml().contains(
        QStringLiteral("Абзац <span style=\" font-weight:700;\">2</span>")));
    EXPECT_TRUE(built.ToText().contains(QStringLiteral("Абзац 1 условий договора")));
}

TEST(Report, ImageKeepsItsAspect)
{
    QImage wide(40, 20, QImage::Format_RGB32);
    wide.fill(Qt::blue);
    TReport report;
    report.Page().Margins(10);
    auto& title = report.Title(20);
    title.Image({0, 0, 20, 20}, wide);
    title.Image({30, 0, 20, 20}, wide).Align(Qt::AlignLeft | Qt::AlignTop);
    const TReportDocument document = report.Build();
    const auto& items = document.Pages()[0].Bands[0].Items;
    // The 2:1 image shrinks to 20 x 10 mm in its 20 x 20 mm box. By default it is centred, 5 mm
    // down from the margin at 10, so y is 15.
    EXPECT_EQ(std::get<TPlacedImage>(items[0]).Rect, QRectF(10, 15, 20, 10));
    // Left and top alignment removes that offset, so the image starts at the box's corner: 10 + 30
    // across and 10 down.
    EXPECT_EQ(std::get<TPlacedImage>(items[1]).Rect, QRectF(40, 10, 20, 10));
}

TEST(Report, CsvQuotesFieldsAndKeepsCellsInXOrder)
{
    struct TCase
    {
        QString Value;
        QString Field;
    };
    // A comma, a quote, a line feed or a carriage return puts the field in quotes, and quotes
    // inside it are doubled. Plain text stays bare.
    const TCase cases[] = {
        {"простой текст", "простой текст"},
        {"Иванов, Петров", "\"Иванов, Петров\""},
        {"ООО \"Ромашка\"", "\"ООО \"\"Ромашка\"\"\""},
        {"две\nстроки", "\"две\nстроки\""},
        {"возврат\rкаретки", "\"возврат\rкаретки\""},
        {"", ""},
    };
    std::vector<QVariantList> rows;
    QString expected;
    for (const TCase& c : cases) {
        rows.push_back({c.Value, 12.5});
        expected += c.Field + QStringLiteral(",12.50,к\n");
    }
    auto model = MakeModel(rows);
    TReport report;
    report.SetModel(model.get());
    auto& row = report.Detail(5);
    // The cells are added from right to left, at 150, 100 and 0 mm. The export has to order them
    // by position, so the text comes first and "к" last.
    row.Cell(150, 10, "к");
    row.Field(1, 100, 30).Money();
    row.Field(0, 0, 100);
    // Compared as one string, because two of the fields contain line breaks of their own.
    EXPECT_EQ(report.Build().ToCsv(), expected);
}

// A cell that a spreadsheet would run as a formula is written as text; numbers stay numbers.
TEST(Report, CsvCellsThatLookLikeFormulasAreNeutralised)
{
    struct TCase
    {
        QString Value;
        QString Field;
    };
    // A leading =, +, -, @ or tab gets an apostrophe unless the whole text reads as a number:
    // "-cmd" and a lone "-" get one, "-12.50" and "-3e5" do not. An "=" further in changes
    // nothing. The apostrophe goes inside any quotes, and "-1 234,56" is quoted merely for its
    // comma.
    const TCase cases[] = {
        {"=HYPERLINK(\"http://x\")", "\"'=HYPERLINK(\"\"http://x\"\")\""},
        {"=1+2", "'=1+2"},
        {"+7 (999) 123-45-67", "'+7 (999) 123-45-67"},
        {"-cmd", "'-cmd"},
        {"@SUM(A1)", "'@SUM(A1)"},
        {"\tтаб", "'\tтаб"},
        {"-", "'-"},
        {"-12.50", "-12.50"},
        {"+5", "+5"},
        {"-1 234,56", "\"-1 234,56\""},
        {"-3e5", "-3e5"},
        {"Иванов = Петров", "Иванов = Петров"},
    };
    std::vector<QVariantList> rows;
    QStringList expected;
    for (const TCase& c : cases) {
        rows.push_back({c.Value});
        expected << c.Field;
    }
    auto model = MakeModel(rows);
    TReport report;
    report.SetModel(model.get());
    report.Detail(5).Field(0, 0, 100);
    EXPECT_EQ(report.Build().ToCsv(), expected.join(u'\n') + u'\n');
}

TEST(Report, CellsOfATallBandGoToLinesByTheirRows)
{
    TReport report;
    auto& title = report.Title(20);
    // Added out of order on purpose. The tops at 0 and 1 mm count as one line and those at 10 mm
    // as another; within a line the cells go by x.
    title.Text({100, 10, 50, 5}, "Дата: 01.02.2024");
    title.Text({0, 0, 100, 8}, "Счет № 15");
    title.Text({0, 10, 100, 5}, "Плательщик: ООО Ромашка");
    title.Text({120, 1, 50, 5}, "копия");
    EXPECT_EQ(Lines(report.Build().ToCsv()),
              (QStringList{"Счет № 15,копия", "Плательщик: ООО Ромашка,Дата: 01.02.2024"}));
}

TEST(Report, TextAndHtmlExportsCarryCyrillic)
{
    auto model = MakeModel({{"Анализ <крови> & мочи", 150.0}, {"Прием", 1200.0}});
    TReport report;
    report.Page().CustomSize(150, 60).Margins(10).JobTitle("Счет № 15");
    report.SetModel(model.get());
    report.Title(10).Cell(0, 130, "Счет № 15").Bold().Center();
    auto& row = report.Detail(5);
    row.Field(0, 0, 100);
    row.Field(1, 100, 30).Money().Right();
    report.PageFooter(5).Cell(0, 130, TValue::PageNumber());

    const TReportDocument document = report.Build();
    const QString text = document.ToText();
    const QStringList lines = Lines(text);
    // A title, two rows and a footer at the least; the fixed indexes below depend on it.
    ASSERT_GE(lines.size(), 4);
    EXPECT_EQ(lines[0].trimmed(), QStringLiteral("Счет № 15"));
    // Two millimetres a character: the right edge of the sum is at 130 mm, column 65.
    EXPECT_EQ(lines[1], QStringLiteral("Анализ <крови> & мочи").leftJustified(59) + "150.00");
    EXPECT_EQ(lines[2], QStringLiteral("Прием").leftJustified(58) + "1200.00");
    // Form feeds stand between pages and not after the last, hence one fewer than the pages.
    EXPECT_EQ(text.count(QLatin1Char('\f')), document.PageCount() - 1);

    const QString html = document.ToHtml();
    EXPECT_TRUE(html.contains(QStringLiteral("<meta charset=\"utf-8\">")));
    EXPECT_TRUE(html.contains(QStringLiteral("<title>Счет № 15</title>")));
    EXPECT_TRUE(
        html.contains(QStringLiteral("<td style=\"text-align: center\"><b>Счет № 15</b></td>")));
    EXPECT_TRUE(html.contains(QStringLiteral("<td>Анализ &lt;крови&gt; &amp; мочи</td>")));
    EXPECT_TRUE(html.contains(QStringLiteral("<td style=\"text-align: right\">1200.00</td>")));

    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    struct TFile
    {
        QString Name;
        QString Content;
    };
    // SaveAs picks the format by the file name's ending, and the file must hold the same text as
    // the export, in UTF-8. The Cyrillic names show that such paths work too.
    for (const TFile& file :
         {TFile{"счет.txt", text}, TFile{"счет.html", html}, TFile{"счет.csv", document.ToCsv()}}) {
        SCOPED_TRACE(file.Name.toStdString());
        ASSERT_TRUE(document.SaveAs(dir.filePath(file.Name)));
        EXPECT_EQ(QString::fromUtf8(ReadFile(dir.filePath(file.Name))), file.Content);
    }
    // An unknown ending is refused. A missing folder is not created but reported as failure,
    // checked for both a text export and a PDF.
    EXPECT_FALSE(document.SaveAs(dir.filePath("счет.doc")));
    EXPECT_FALSE(document.SaveAs(dir.filePath("нет/такой/папки.csv")));
    EXPECT_FALSE(document.SaveAs(dir.filePath("нет/такой/папки.pdf")));
}

TEST(Report, EmptyModelStillPrintsTitleAndSummary)
{
    auto empty = MakeModel({});
    // A report without a model must behave like one over an empty model. The casts give both
    // entries of the list one pointer type.
    for (QAbstractItemModel* model : {static_cast<QAbstractItemModel*>(empty.get()),
                                      static_cast<QAbstractItemModel*>(nullptr)}) {
        SCOPED_TRACE(model ? "empty model" : "no model");
        TReport report;
        report.SetModel(model);
        report.Title(10).Cell(0, 100, "Остатки на складе");
        report.ColumnHeader(5).Cell(0, 100, "Товар");
        report.Group(0).Header(5).Field(0, 0, 100);
        report.Detail(5).Field(0, 0, 100);
        auto& summary = report.Summary(5);
        summary.Cell(
            0, 50, TValue([](const TReportContext& ctx) {
                // With no rows Count is 0 and Row is -1, and the summary must be able to ask for
                // both.
                return QStringLiteral("Позиций: %1, строка %2").arg(ctx.Count()).arg(ctx.Row());
            }));
        // The model has no column 1 at all; the sum still comes out as 0 and prints as "0.00", not
        // as a blank.
        summary.Sum(1, 150, 30).Money();
        report.PageFooter(5).Cell(0, 100, TValue::PageNumber());
        const TReportDocument document = report.Build();
        EXPECT_EQ(document.PageCount(), 1);
        // The group header is absent because there is no row to open a group, while the column
        // header prints all the same.
        EXPECT_EQ(Lines(document.ToCsv()),
                  (QStringList{"Остатки на складе", "Товар", "\"Позиций: 0, строка -1\",0.00",
                               "Стр. 1 из 1"}));
    }
}

// Hands its rows out ten at a time, like the grid's model over a query.
class TLazyModel : public QAbstractTableModel
{
public:
    explicit TLazyModel(int total) : Total(total) {}
    int rowCount(const QModelIndex& parent = {}) const override
    {
        // Only the rows handed out so far are reported. A reader that trusts the first rowCount
        // sees none, and one that stops asking after the first batch sees ten.
        return parent.isValid() ? 0 : Fetched;
    }
    int columnCount(const QModelIndex& parent = {}) const override
    {
        return parent.isValid() ? 0 : 1;
    }
    QVariant data(const QModelIndex& index, int role) const override
    {
        return role == Qt::DisplayRole ? QVariant(index.row() + 1) : QVariant();
    }
    bool canFetchMore(const QModelIndex& parent) const override
    {
        return !parent.isValid() && Fetched < Total;
    }
    void fetchMore(const QModelIndex& parent) override
    {
        // Clipped to the total: 35 rows arrive as 10, 10, 10 and 5.
        const int next = std::min(Total, Fetched + 10);
        // The last index is inclusive, hence next - 1. The count has to change between the begin
        // and end calls, as Qt's insertion protocol demands.
        beginInsertRows(parent, Fetched, next - 1);
        Fetched = next;
        endInsertRows();
    }

private:
    int Total;
    // Never exceeds Total, since fetchMore clips it.
    int Fetched = 0;
};

TEST(Report, LazyModelIsReadToTheEnd)
{
    // Not a multiple of ten, so the last batch is a short one.
    TLazyModel model(35);
    TReport report;
    report.SetModel(&model);
    report.Detail(5).Field(0, 0, 20);
    report.Summary(5).Sum(0, 0, 20);
    const QStringList lines = Lines(report.Build().ToCsv());
    // Thirty-five rows and the summary line.
    ASSERT_EQ(lines.size(), 36);
    EXPECT_EQ(lines[34], QStringLiteral("35"));
    EXPECT_EQ(lines[35], QStringLiteral("630")); // 1 + ... + 35
}

TEST(Report, Formats)
{
    const QLocale c = QLocale::c();
    // This locale writes a decimal comma and, in the money case, non-breaking spaces between
    // thousands, which is why the expected text is put together from nbsp.
    const QLocale russian(QLocale::Russian);
    const QString nbsp(QChar(0x00a0));
    struct TCase
    {
        const char* Name;
        TFormatFn Format; // the default one when empty
        QVariant Value;
        QLocale Locale;
        QString Text;
    };
    // The number and default formats do not group thousands even in the Russian locale, while
    // money does. An empty value gives empty text, and a word that is no number passes through the
    // money format unchanged. The rounding case lies just above 0.125, so it goes to 0.13
    // whichever way exact halves are rounded.
    const TCase cases[] = {
        {"date", TFormat::Date(), QDate(2024, 2, 1), c, "01.02.2024"},
        {"date of a date-time", TFormat::Date(), QDateTime(QDate(2024, 2, 1), QTime(13, 5)), c,
         "01.02.2024"},
        {"date from ISO text", TFormat::Date(), QStringLiteral("2024-02-01"), c, "01.02.2024"},
        {"date with time", TFormat::Date("dd.MM.yyyy hh:mm"),
         QDateTime(QDate(2024, 2, 1), QTime(13, 5)), c, "01.02.2024 13:05"},
        {"null date", TFormat::Date(), QVariant(QMetaType::fromType<QDate>()), c, ""},
        {"money", TFormat::Money(), 1234.5, c, "1234.50"},
        {"money rounds", TFormat::Money(), 0.125 + 1e-9, c, "0.13"},
        {"money in roubles", TFormat::Money(), 1234567.5, russian,
         "1" + nbsp + "234" + nbsp + "567,50"},
        {"money from text", TFormat::Money(), QStringLiteral("99.9"), c, "99.90"},
        {"money of nothing", TFormat::Money(), QVariant(), c, ""},
        {"money of a word", TFormat::Money(), QStringLiteral("бесплатно"), c, "бесплатно"},
        {"number", TFormat::Number(3), 1234.5, russian, "1234,500"},
        {"default date", {}, QDate(2024, 2, 1), c, "01.02.2024"},
        {"default date-time",
         {},
         QDateTime(QDate(2024, 2, 1), QTime(13, 5)),
         c,
         "01.02.2024 13:05"},
        {"default whole number", {}, 1234567, russian, "1234567"},
        {"default fraction", {}, 2.5, russian, "2,5"},
        {"default large fraction", {}, 12345.25, russian, "12345,25"},
        {"default text", {}, QStringLiteral("Иванов"), c, "Иванов"},
    };
    for (const TCase& t : cases) {
        SCOPED_TRACE(t.Name);
        // An empty function stands for a column with no format of its own and takes
        // TFormat::Default.
        EXPECT_EQ(t.Format ? t.Format(t.Value, t.Locale) : TFormat::Default(t.Value, t.Locale),
                  t.Text);
    }
}

TEST(Report, PageSizes)
{
    struct TCase
    {
        TPaper Paper;
        QSizeF Custom;
        bool Landscape;
        QSizeF Sheet;
    };
    // Landscape swaps the sides of a custom sheet as well: 80 x 200 becomes 200 x 80.
    const TCase cases[] = {
        {TPaper::A3, {}, false, {297, 420}},
        {TPaper::A4, {}, false, {210, 297}},
        {TPaper::A4, {}, true, {297, 210}},
        {TPaper::A5, {}, true, {210, 148}},
        {TPaper::Custom, {80, 200}, false, {80, 200}},
        {TPaper::Custom, {80, 200}, true, {200, 80}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.Sheet.width() << " x " << c.Sheet.height());
        TReport report;
        if (c.Paper == TPaper::Custom)
            report.Page().CustomSize(c.Custom.width(), c.Custom.height());
        else
            report.Page().Paper(c.Paper);
        if (c.Landscape)
            report.Page().Landscape();
        // Four different margins, so a mix-up of sides would show: the usable width loses the left
        // 5 and the right 7, 12 mm in all.
        report.Page().Margins(5, 6, 7, 8);
        EXPECT_EQ(report.Page().PaperSizeMm(), c.Sheet);
        EXPECT_DOUBLE_EQ(report.Width(), c.Sheet.width() - 12);
        const QSizeF layout = report.Page().PageLayout().fullRect(QPageLayout::Millimeter).size();
        // The half millimetre allows for rounding in Qt's page layout.
        EXPECT_NEAR(layout.width(), c.Sheet.width(), 0.5);
        EXPECT_NEAR(layout.height(), c.Sheet.height(), 0.5);
        // 254 dpi: ten pixels a millimetre.
        EXPECT_EQ(report.Build().RenderPage(0, 254).size(),
                  QSize(qRound(c.Sheet.width() * 10), qRound(c.Sheet.height() * 10)));
    }
}

TEST(Report, PaintingLandsOnTheMillimetre)
{
    TReport report;
    report.Page().Margins(20, 15, 10, 10);
    // An empty header still takes its 8 mm, so the title starts at 15 + 8 = 23 mm and the box 5 mm
    // lower, at 28.
    report.PageHeader(8);
    auto& title = report.Title(20);
    title.Box({10, 5, 10, 10}, 0).Fill(Qt::black); // paper: x 30..40, y 28..38
    title.Cell(50, 80, "Счет № 15").Size(20).Bold();
    const QImage page = report.Build().RenderPage(0, 254);
    auto dark = [&](int x, int y) { return qGray(page.pixel(x, y)) < 64; };
    // At ten pixels a millimetre the box covers x 300 to 400 and y 280 to 380. The first three
    // points are its middle and two spots just inside opposite corners; the next four lie about
    // 0.4 mm outside its left, top, right and bottom edges.
    EXPECT_TRUE(dark(350, 330));
    EXPECT_TRUE(dark(302, 282));
    EXPECT_TRUE(dark(397, 377));
    EXPECT_FALSE(dark(296, 330));
    EXPECT_FALSE(dark(350, 276));
    EXPECT_FALSE(dark(404, 330));
    EXPECT_FALSE(dark(350, 384));

    int inked = 0; // the title's text, right of the box
    // Covers the cell's area on paper, 70 to 150 mm across and 23 to 43 mm down, clear of the box
    // that ends at 40 mm.
    for (int y = 230; y < 430; ++y)
        for (int x = 700; x < 1500; ++x)
            inked += dark(x, y);
    // Out of 160000 pixels 500 is a low bar: it proves that text was drawn without depending on
    // the font's shapes.
    EXPECT_GT(inked, 500);
}

TEST(Report, PdfHasEveryPage)
{
    auto model = NumberedModel(60);
    TReport report;
    report.Page().Paper(TPaper::A5).Landscape().Copies(2).JobTitle("Талоны");
    report.SetModel(model.get());
    report.Title(10).Cell(0, 100, "Талоны на прием");
    report.Detail(8).Field(0, 0, 30).Frame();
    report.PageFooter(6).Cell(0, 100, TValue::PageNumber());
    const TReportDocument document = report.Build();
    ASSERT_GT(document.PageCount(), 2);

    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString pdfName = dir.filePath("талоны.pdf");
    ASSERT_TRUE(document.SaveAs(pdfName));
    const QByteArray pdf = ReadFile(pdfName);
    EXPECT_TRUE(pdf.startsWith("%PDF-"));
    // The job asks for two copies, but the saved file holds each page once.
    EXPECT_EQ(PdfPageCount(pdf), document.PageCount());
    const QRegularExpression mediaBox(QStringLiteral("/MediaBox \\[0 0 ([\\d.]+) ([\\d.]+)\\]"));
    const auto box = mediaBox.match(QString::fromLatin1(pdf));
    ASSERT_TRUE(box.hasMatch());
    // 210 mm / 25.4 * 72 is about 595 points, and 148 mm comes to about 420.
    EXPECT_NEAR(box.captured(1).toDouble(), 595, 1); // A5 lying: 210 x 148 mm in points
    EXPECT_NEAR(box.captured(2).toDouble(), 420, 1);

    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(dir.filePath("printer.pdf"));
    // The test gives the printer only a format and a file name. The copies, job name and
    // orientation checked below have to come from the document.
    ASSERT_TRUE(document.Print(printer));
    EXPECT_EQ(printer.copyCount(), 2);
    EXPECT_EQ(printer.docName(), QStringLiteral("Талоны"));
    EXPECT_EQ(printer.pageLayout().orientation(), QPageLayout::Landscape);
    EXPECT_EQ(PdfPageCount(ReadFile(dir.filePath("printer.pdf"))), document.PageCount());
}

TEST(Report, PreviewShowsTheSamePages)
{
    auto model = NumberedModel(40);
    TReport report;
    report.Page().Paper(TPaper::A5).Landscape().Copies(3).JobTitle("Статистика приема");
    report.SetModel(model.get());
    report.Detail(10).Field(0, 0, 30);
    const TReportDocument document = report.Build();
    ASSERT_GT(document.PageCount(), 1);

    const auto dialog = document.CreatePreview();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Статистика приема"));
    EXPECT_EQ(dialog->printer()->copyCount(), 3);
    EXPECT_EQ(dialog->printer()->pageLayout().orientation(), QPageLayout::Landscape);
    EXPECT_EQ(dialog->printer()->pageLayout().pageSize().id(), QPageSize::A5);
    // It opens over the screen's free area, not at the strip its size hint gives.
    EXPECT_EQ(dialog->size(), QGuiApplication::primaryScreen()->availableGeometry().size());
    auto* preview = dialog->findChild<QPrintPreviewWidget*>();
    ASSERT_NE(preview, nullptr);
    // The dialog is never shown, so the preview is told to produce its pages before they are
    // counted.
    preview->updatePreview();
    EXPECT_EQ(preview->pageCount(), document.PageCount());

    // The preview saves the report as text, HTML or CSV by the file's type: a name typed without
    // one takes the chosen type's (text when none is known); a type the report cannot write says
    // so.
    auto* save = dialog->findChild<QAction*>(QStringLiteral("SaveReportAction"));
    ASSERT_NE(save, nullptr);
    QTemporaryDir dir;
    TScriptedDialogs dialogs;
    const struct
    {
        const char* Name;
        const char* Type;
        const char* Written;
        QString Content;
    } cases[] = {{"report.txt", "", "report.txt", document.ToText()},
                 {"report.html", "Текст (*.txt)", "report.html", document.ToHtml()},
                 {"report.csv", "", "report.csv", document.ToCsv()},
                 {"report", "", "report.txt", document.ToText()},
                 {"отчет", "HTML (*.html *.htm)", "отчет.html", document.ToHtml()},
                 {"сводка", "CSV (*.csv)", "сводка.csv", document.ToCsv()}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        // Both answers have to be queued before the action is triggered, because the chooser asks
        // for them while it runs. The file can be read straight after.
        dialogs.QueueFileName(dir.filePath(QString::fromUtf8(c.Name)));
        dialogs.QueueFileType(QString::fromUtf8(c.Type));
        save->trigger();
        EXPECT_EQ(QString::fromUtf8(ReadFile(dir.filePath(QString::fromUtf8(c.Written)))),
                  c.Content);
    }
    dialogs.QueueFileName(dir.filePath(QStringLiteral("итоги")));
    dialogs.QueueFileType(QStringLiteral("PDF (*.pdf)"));
    save->trigger();
    // PDF is accepted as a chosen type as well. Only the signature is checked, not the content.
    EXPECT_TRUE(ReadFile(dir.filePath(QStringLiteral("итоги.pdf"))).startsWith("%PDF"));
    // None of the successful saves may have shown a message; the failing one that follows must
    // show exactly one.
    EXPECT_TRUE(dialogs.Shown().empty());
    dialogs.QueueFileName(dir.filePath(QStringLiteral("report.doc")));
    save->trigger();
    EXPECT_EQ(dialogs.ShownTexts(),
              QStringList{QStringLiteral("Не удалось сохранить отчет в файл ") +
                          dir.filePath(QStringLiteral("report.doc"))});
}

class ReportSaveFolder : public TSqlDbTest
{
protected:
    void SetUp() override
    {
        // The base class sets up first, so that the database is there when the tables are created.
        // If creating them fails, the test body does not run.
        TSqlDbTest::SetUp();
        ASSERT_NO_FATAL_FAILURE(CreateTables({"PREFERENCES", "OPTIONS"}));
    }
};

TEST_P(ReportSaveFolder, ThePreviewsSaveChooserOpensInTheDocumentsFolderMadeFirst)
{
    QTemporaryDir dir;
    TPreDM pre(Db());
    // At this point the folder does not exist inside the temporary directory, so finding it during
    // the chooser's call means that the save action made it.
    pre.DocsDir = dir.filePath(QStringLiteral("Документы")) + u'/';
    // The preferences object is global to the program while pre lives only in this test. The old
    // pointer is kept and put back, or later tests would reach a destroyed object.
    TPreDM* const previous = PreDM();
    SetPreDM(&pre);
    TReport report;
    report.Title(10).Cell(0, 50, "Отчет");
    // The built document is a temporary that ends with this line, while the dialog goes on being
    // used.
    const auto dialog = report.Build().CreatePreview();
    TChooserDialogs dialogs;
    dialogs.QueueFileName(QString()); // cancelled: nothing is written, nothing said
    dialog->findChild<QAction*>(QStringLiteral("SaveReportAction"))->trigger();
    SetPreDM(previous);
    EXPECT_EQ(dialogs.Folder, pre.DocsDir);
    EXPECT_TRUE(dialogs.FolderWasThere);
    EXPECT_TRUE(dialogs.Shown().empty());
}

// Runs the test above once for each database engine the macro supplies.
KV_INSTANTIATE_ENGINES(ReportSaveFolder);

TEST(Report, ListReportPrintsAGrid)
{
    auto model = MakeModel({
        {"Иванов", "Иван", 1500.0},
        {"Петров", "Петр", 250.0},
    });
    // These labels serve as column captions wherever a column is listed without a caption of its
    // own.
    model->setHorizontalHeaderLabels({"Фамилия", "Имя", "Долг"});
    {
        SCOPED_TRACE("chosen columns");
        TReport report =
            MakeListReport(model.get(), "Должники",
                           {{0, {}, 60}, {2, "Сумма долга", 0, Qt::AlignRight, TFormat::Money()}});
        // No count of the rows under them: a print that wants a summary adds its own.
        const QStringList lines = Lines(report.Build().ToCsv());
        // Title, column captions, two rows and the page footer.
        ASSERT_EQ(lines.size(), 5);
        EXPECT_EQ(lines.mid(0, 4), (QStringList{"Должники", "Фамилия,Сумма долга", "Иванов,1500.00",
                                                "Петров,250.00"}));
        // Only the end is compared, because the footer has another cell before the page number.
        EXPECT_TRUE(lines[4].endsWith(QStringLiteral(",Стр. 1 из 1")));
        EXPECT_EQ(report.Page().Title(), QStringLiteral("Должники"));
    }
    {
        SCOPED_TRACE("every column, too wide for the page");
        TReport report =
            MakeListReport(model.get(), "Клиенты", {{0, {}, 150}, {1, {}, 150}, {2, {}, 100}},
                           TPageSetup().Paper(TPaper::A5));
        const TReportDocument document = report.Build();
        const TPlacedBand& row = *BandsOf(document.Pages()[0], TBandKind::Detail).at(0);
        const auto& last = std::get<TPlacedText>(row.Items.back());
        EXPECT_NEAR(last.Rect.right(), 148 - 10, 1e-6);
        // The widths asked for add up to 400 mm, but A5 less two 10 mm margins leaves 128. They
        // shrink in proportion, so 150 becomes 48 mm and the last column ends at the right margin.
        EXPECT_NEAR(std::get<TPlacedText>(row.Items[0]).Rect.width(), 128 * 150.0 / 400, 1e-6);
        EXPECT_EQ(Lines(document.ToCsv()).at(1), QStringLiteral("Фамилия,Имя,Долг"));
    }
    {
        SCOPED_TRACE("no columns given");
        TReport report = MakeListReport(model.get(), "Клиенты");
        // Without a column list all three are printed in the default format, so the sum reads 1500
        // and not 1500.00. Index 2 is the first row, after the title and the captions.
        EXPECT_EQ(Lines(report.Build().ToCsv()).at(2), QStringLiteral("Иванов,Иван,1500"));
    }
}

} // namespace
