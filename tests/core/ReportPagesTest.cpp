// Long documents: stretching bands that continue over pages, repeated group headers, sub-lists
// under the rows of a master list and child bands, printed to PDF and read back page by page.
#include "PdfText.h"
#include "core/report/Report.h"

#include <QRegularExpression>
#include <QStandardItemModel>
#include <QTemporaryDir>
#include <QTextDocument>

#include <gtest/gtest.h>

namespace {

// Each inner list becomes one row of standard items. Values go in as variants under the display
// role, so 500.0 stays a double that a report can add up. The caller owns the model and keeps it
// alive while a report built on its raw pointer still reads it.
std::unique_ptr<QStandardItemModel> MakeModel(const std::vector<QVariantList>& rows)
{
    auto model = std::make_unique<QStandardItemModel>();
    for (const QVariantList& values : rows) {
        QList<QStandardItem*> items;
        for (const QVariant& value : values) {
            auto* item = new QStandardItem;
            item->setData(value, Qt::DisplayRole);
            items << item;
        }
        model->appendRow(items);
    }
    return model;
}

// Writes the document to a PDF and reads its text back, one string per page. The folder is static
// and shared by the calls, so a second export under the same name replaces the first. A failed
// export gives an empty list, which the callers' page count assertions catch.
QStringList PrintedPages(const TReportDocument& document, const QString& name)
{
    static QTemporaryDir dir;
    const QString file = dir.filePath(name);
    if (!document.ExportPdf(file))
        return {};
    return PdfPageTexts(file);
}

// The numbers of the markers ("Пункт 12.") in the order they appear on the page.
std::vector<int> Numbers(const QString& text, const QString& marker)
{
    std::vector<int> numbers;
    // The marker is escaped so that it matches literally, and the dot after the digits is
    // required: "Пункт 12. Исполнитель" gives 12, while "Пункт 12" with no dot gives nothing.
    const QRegularExpression re(QRegularExpression::escape(marker) + QStringLiteral(" (\\d+)\\."));
    for (auto it = re.globalMatch(text); it.hasNext();)
        numbers.push_back(it.next().captured(1).toInt());
    return numbers;
}

// Every page has its page header and "Стр. N из M"; the numbered markers run 1..count over the
// pages in order, each whole and once.
void ExpectContinuousPages(const QStringList& pages, int expectedPages, const QString& header,
                           const QString& marker, int count)
{
    // A failed assertion leaves this helper but not the test that called it.
    ASSERT_EQ(pages.size(), expectedPages);
    // Carries over from page to page, so a clause lost or printed twice at a break shows up. If
    // one page ends with 22, the next has to start with 23; a second 22 would fail there.
    int next = 1;
    for (int page = 0; page < pages.size(); ++page) {
        SCOPED_TRACE(testing::Message() << "page " << page + 1);
        const QString& text = pages[page];
        EXPECT_EQ(text.count(header), 1) << text.toStdString();
        EXPECT_TRUE(text.contains(QStringLiteral("Стр. %1 из %2").arg(page + 1).arg(pages.size())));
        const std::vector<int> numbers = Numbers(text, marker);
        // Without this a page holding just its header and footer would pass, since the loop below
        // would have nothing to compare.
        EXPECT_FALSE(numbers.empty());
        for (int number : numbers)
            EXPECT_EQ(number, next++);
    }
    // Catches a tail that was cut off: with 60 clauses and the last two lost, next stops at 59
    // instead of 61.
    EXPECT_EQ(next, count + 1);
}

TEST(ReportPages, StretchingBandsContinueOverPages)
{
    // A contract of numbered clauses as rich text, and as a plain text cell of a row.
    const auto clauses = [](int count, bool html) {
        QString text;
        for (int i = 1; i <= count; ++i)
            text += (html ? QStringLiteral("<p>Пункт %1. Исполнитель оказывает услуги в срок.</p>")
                          : QStringLiteral("Пункт %1. Исполнитель оказывает услуги в срок.\n"))
                        .arg(i);
        return text;
    };
    struct TCase
    {
        const char* Name;
        int Clauses;
        std::function<void(TReport&, const QString&)> Body;
    };
    // Declared outside the cases because the second body fills it and hands the report a raw
    // pointer; it has to live until Build has run.
    std::unique_ptr<QStandardItemModel> model;
    const TCase cases[] = {
        {"rich text in the title", 60,
         [&](TReport& r, const QString&) {
             r.Title(20).Html({0, 0, r.Width(), 20}, clauses(60, true)).Stretch();
         }},
        {"text cell of a framed row", 110,
         [&](TReport& r, const QString&) {
             model = MakeModel({{clauses(110, false)}});
             r.SetModel(model.get());
             r.ColumnHeader(6).Cell(0, r.Width(), "Условия").Frame().Bold();
             r.Detail(6).Field(0, 0, r.Width()).Frame().Stretch();
         }},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TReport report;
        report.Page().Paper(TPaper::A5).Margins(10);
        report.PageHeader(8).Cell(0, report.Width(), "Договор аренды № 7").Bold();
        report.PageFooter(6).Cell(0, report.Width(), TValue::PageNumber()).Right();
        c.Body(report, QString());
        const TReportDocument document = report.Build();
        ASSERT_EQ(document.PageCount(), 3);
        // Nothing runs over the page footer.
        const double footerTop = 210 - 10 - 6;
        for (const TReportPage& page : document.Pages()) {
            for (const TPlacedBand& band : page.Bands) {
                if (band.Kind != TBandKind::PageFooter) {
                    EXPECT_LE(band.Rect.bottom(), footerTop + 1e-6);
                }
            }
        }
        ExpectContinuousPages(PrintedPages(document, QStringLiteral("long.pdf")), 3,
                              QStringLiteral("Договор аренды № 7"), QStringLiteral("Пункт"),
                              c.Clauses);
        // The exports read the slices too.
        const QStringList textPages = document.ToText().split(QLatin1Char('\f'));
        ASSERT_EQ(textPages.size(), 3);
        // Only the number of markers is compared here; their order has been checked on the PDF.
        EXPECT_EQ(Numbers(textPages.join(QString()), QStringLiteral("Пункт")).size(),
                  size_t(c.Clauses));
    }
}

TEST(ReportPages, GroupHeaderRepeatsWhereItSaysSo)
{
    std::vector<QVariantList> rows;
    // The body runs from 10 to 84 mm. A 6 mm group header and 13 rows of 5 mm take 71 of those 74
    // mm, so the first group of 25 rows has to go on to page 2.
    for (int i = 1; i <= 30; ++i)
        rows.push_back({i <= 25 ? QStringLiteral("Терапия") : QStringLiteral("Хирургия"),
                        QStringLiteral("Прием %1.").arg(i)});
    auto model = MakeModel(rows);
    for (const bool repeat : {true, false}) {
        SCOPED_TRACE(repeat);
        TReport report;
        report.Page().CustomSize(100, 100).Margins(10);
        report.SetModel(model.get());
        TReportBand& header = report.Group(0).Header(6).RepeatOnNewPage(repeat);
        header.Cell(0, 80, TValue::Column(0));
        report.Detail(5).Field(1, 0, 80);
        report.PageFooter(6).Cell(0, 80, TValue::PageNumber());
        const TReportDocument document = report.Build();
        ASSERT_GE(document.PageCount(), 3);
        const QStringList pages = PrintedPages(document, QStringLiteral("groups.pdf"));
        ASSERT_EQ(pages.size(), document.PageCount());
        // Page 2 continues "Терапия" only.
        EXPECT_EQ(pages[1].count(QStringLiteral("Терапия")), repeat ? 1 : 0);
        EXPECT_EQ(pages[0].count(QStringLiteral("Терапия")), 1);
        // One in both runs. With repetition on, the second group's header and five rows need 31 mm
        // and stay together on one page; with it off, the header is not printed again wherever the
        // rows fall.
        EXPECT_EQ(pages.join(QString()).count(QStringLiteral("Хирургия")), 1);
        const auto& second = document.Pages()[1].Bands;
        // The report has no page header, so page 2 opens either with the repeated group header or
        // straight with the next row.
        EXPECT_EQ(second.front().Kind, repeat ? TBandKind::GroupHeader : TBandKind::Detail);
    }
}

TEST(ReportPages, SubListsUnderEachRowWithTheirOwnSums)
{
    // Services of a course, and the material norms of each service.
    auto services = MakeModel({{1, QStringLiteral("Осмотр"), 500.0},
                               {2, QStringLiteral("Пломба"), 2500.0},
                               {3, QStringLiteral("Снимок"), 300.0},
                               {4, QStringLiteral("Чистка"), 1500.0}});
    std::vector<QVariantList> norms;
    const int perService[] = {2, 12, 0, 9}; // the first service's rows are last in the model
    // Services go in from 4 down to 1, the reverse of the master list, so the report has to pick
    // sub-rows by key and cannot rely on the two models running in step.
    for (int service = 4; service >= 1; --service)
        for (int n = 1; n <= perService[service - 1]; ++n)
            norms.push_back(
                {service, QStringLiteral("Материал %1.%2.").arg(service).arg(n), double(n)});
    auto materials = MakeModel(norms);

    TReport report;
    report.Page().CustomSize(120, 150).Margins(10);
    report.SetModel(services.get());
    report.PageHeader(8).Cell(0, 100, "Нормы расхода материалов");
    // Repeated calls to Detail go on with the same band, so the name, the price and the child band
    // all belong to one row.
    report.Detail(7).Field(1, 0, 70).Bold();
    report.Detail(7).Field(2, 70, 30).Money().Right();
    report.Detail(7)
        .Child(5)
        .Cell(0, 100, TValue([](const TReportContext& c) {
                  return QStringLiteral("Примечание к услуге %1.").arg(c.Value(0).toInt());
              }))
        .Italic();
    // The two zeros pair column 0 of the services with column 0 of the materials; both hold the
    // service number.
    TReportSubDetail& sub = report.SubDetail(materials.get(), 0, 0);
    sub.Header(6).Cell(
        5, 95, TValue([](const TReportContext& c) {
            return QStringLiteral("Материалы услуги «%1»").arg(c.MasterValue(1).toString());
        }));
    sub.Detail(5).Field(1, 5, 65);
    sub.Detail(5).Field(2, 70, 30).Number(0).Right();
    // Sum and Count cover the current sub-list alone, while MasterValue reaches the service above
    // it. Service 2 has quantities 1 to 12, so its footer reads 78 over 12 rows.
    sub.Footer(6).Cell(5, 95, TValue([](const TReportContext& c) {
                           return QStringLiteral("Итого по услуге %1: %2 шт, строк %3.")
                               .arg(c.MasterValue(0).toInt())
                               .arg(c.Sum(2))
                               .arg(c.Count());
                       }));
    // Adds up the master rows only: 500 + 2500 + 300 + 1500 = 4800. The quantities in the
    // sub-lists' own column 2 stay out of it.
    report.Summary(6).Sum(2, 70, 30).Money().Right();
    report.PageFooter(6).Cell(0, 100, TValue::PageNumber());
    const TReportDocument document = report.Build();

    const QStringList pages = PrintedPages(document, QStringLiteral("norms.pdf"));
    ASSERT_EQ(pages.size(), 2);
    for (int page = 0; page < 2; ++page) {
        EXPECT_TRUE(pages[page].contains(QStringLiteral("Нормы расхода материалов")));
        EXPECT_TRUE(pages[page].contains(QStringLiteral("Стр. %1 из 2").arg(page + 1)));
    }
    // In reading order: each service, its note, then its materials and their total.
    const QString all = pages.join(QLatin1Char('\n'));
    QStringList expected;
    for (int service = 1; service <= 4; ++service) {
        expected << QStringLiteral("Примечание к услуге %1.").arg(service);
        const int count = perService[service - 1];
        if (count == 0)
            continue;
        for (int n = 1; n <= count; ++n)
            expected << QStringLiteral("Материал %1.%2.").arg(service).arg(n);
        expected << QStringLiteral("Итого по услуге %1: %2 шт, строк %3.")
                        .arg(service)
                        .arg(count * (count + 1) / 2)
                        .arg(count);
    }
    qsizetype at = 0;
    for (const QString& text : expected) {
        // Each search resumes where the last match ended, so a text that is present but printed
        // too early is not found. After a miss the position stays put and the remaining texts can
        // still be checked.
        const qsizetype found = all.indexOf(text, at);
        EXPECT_GE(found, 0) << text.toStdString() << " after " << at;
        if (found >= 0)
            at = found + text.size();
    }
    // Service 3 has no materials, so the heading of its sub-list must not print, though its note
    // does.
    EXPECT_FALSE(all.contains(QStringLiteral("Материалы услуги «Снимок»")));
    EXPECT_TRUE(pages[1].contains(QStringLiteral("4 800.00")) ||
                pages[1].contains(QStringLiteral("4800.00")));
}

} // namespace
