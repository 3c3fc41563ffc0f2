// From a template file to paper: an RTF template with placeholders, filled from a course of a
// database of the current schema, printed with the division's invoice header to PDF; and a
// report of two pages with its page footer. Set KV_PRINT_OUT to a folder to keep the PDFs.
#include "OrphanRows.h"
#include "TestDb.h"
#include "core/db/Query.h"
#include "core/db/SharedQueries.h"
#include "core/lib/LibData.h"
#include "core/report/PrintLib.h"
#include "core/report/Report.h"
#include "core/rtf/RtfCodec.h"
#include "schema/CreateDatabase.h"

#include <QDir>
#include <QFile>
#include <QStandardItemModel>
#include <QTextDocument>

namespace {

// The ASSERT in it needs a void function and, when it fails, leaves only this helper: the calling
// test is marked failed but runs on.
void WriteText(const QString& path, const QByteArray& data)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(data);
}

// Counts the page objects by searching the raw bytes. The character after /Page (newline, space,
// slash or >) is part of each pattern, so the /Type /Pages node of the page tree is not counted. A
// file that cannot be opened gives -1, which no expected page count can equal.
int PdfPages(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray pdf = f.readAll();
    return int(pdf.count("/Type /Page\n") + pdf.count("/Type /Page ") + pdf.count("/Type /Page/") +
               pdf.count("/Type /Page>"));
}

// Without KV_PRINT_OUT the result is the path of `tmp`, whose folder is deleted with the object,
// so the caller must keep `tmp` alive until it has finished with the PDF.
QString OutDir(const QTemporaryDir& tmp)
{
    const QString keep = qEnvironmentVariable("KV_PRINT_OUT");
    return keep.isEmpty() ? tmp.path() : keep;
}

class PrintEndToEndTest : public TMainDbTest
{
protected:
    // The order matters: the base class provides Db(), CreateDatabase puts the schema there, the
    // rows need the tables, and Lib is built on the finished database.
    void SetUp() override
    {
        TMainDbTest::SetUp();
        TCreateDatabaseOptions options;
        options.AdminPassword = QStringLiteral("x");
        CreateDatabase(*Db(), options);
        TQuery q(Db());
        // Order 600 refers to person 500 and division 500, so their rows go in first. The
        // division's file names must match the files written below.
        for (const char* sql :
             {"insert into PERSONS (PER_NO, PER_LAS_NAME, PER_FULL_NAME) values (500, 'Иванов', "
              "'Иванов Иван Иванович')",
              "insert into DIVISIONS (DIV_NO, DIV_NAME, DIV_SCHET_HEADER, DIV_SCHET_FOOTER) values "
              "(500, 'Филиал', 'шапка.rtf', 'подвал.rtf')",
              "insert into ORDERS (ORD_NO, ORD_PAT_NO, ORD_DIV_NO, ORD_TOTAL_PAY) values (600, "
              "500, 500, 1234.5)"}) {
            q.SetSql(QString::fromUtf8(sql));
            q.ExecSql();
        }
        Lib = std::make_unique<TLibDM>(Db());
        // The templates folder: the division's header and footer, and the invoice template.
        WriteText(Templates.filePath(QStringLiteral("шапка.rtf")),
                  "{\\rtf1\\ansi\\ansicpg1251{\\fonttbl{\\f0\\fcharset204 Arial;}}\\f0\\qc\\b "
                  "\\'ce\\'ce\\'ce \\'ab\\'ca\\'eb\\'e8\\'ed\\'e8\\'ea\\'e0\\'bb\\par}");
        WriteText(Templates.filePath(QStringLiteral("подвал.rtf")),
                  "{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}\\f0 "
                  "\\u1043?\\u1083?\\u1072?\\u1074?\\u1085?\\u1099?\\u1081? "
                  "\\u1074?\\u1088?\\u1072?\\u1095?\\par}");
        QTextDocument tpl;
        // The ## form turns the stored 1234.5 into words, with the kopecks as "50 коп.". The date
        // differs from run to run, so the test checks only that its placeholder is gone.
        tpl.setPlainText(QStringLiteral(
            "Счет для {PER_FULL_NAME?}\nК оплате: {ORD_TOTAL_PAY##}\nДата: {DATE#D}"));
        WriteText(Templates.filePath(QStringLiteral("счет.rtf")), DocumentToRtf(&tpl));
    }
    void TearDown() override
    {
        // Lib was built on Db(), so it goes before the base class takes the database down.
        Lib.reset();
        TMainDbTest::TearDown();
    }

    QTemporaryDir Templates;
    QTemporaryDir Out;
    std::unique_ptr<TLibDM> Lib;
};

TEST_P(PrintEndToEndTest, FilledTemplateWithDivisionHeaderPrintsToPdf)
{
    BreaksInvariant(TInvariant::Totals, "course 600 is stored with a total to print and no lines: "
                                        "only the template's fields are under test");
    // The template, loaded from its file and filled for the course's client.
    std::shared_ptr<QTextDocument> doc =
        LoadTemplateRtf(Templates.path(), QStringLiteral("счет.rtf"));
    ASSERT_TRUE(doc);
    // FillRETemplate receives only the document; the person and the course reach it through
    // TemplateContext. Starting from an empty context keeps values of an earlier test out.
    TemplateContext = TTemplateContext();
    TemplateContext.PerNo = 500;
    TemplateContext.OrdNo = 600;
    Lib->FillRETemplate(doc.get());
    const QString filled = doc->toPlainText();
    EXPECT_TRUE(filled.contains(QStringLiteral("Счет для Иванов Иван Иванович")))
        << filled.toStdString();
    EXPECT_TRUE(filled.contains(QStringLiteral("Одна тысяча двести тридцать четыре рубля 50 коп.")))
        << filled.toStdString();
    // One brace left over would mean a placeholder that was not filled, the date included.
    EXPECT_FALSE(filled.contains(u'{'));

    // The invoice: the division's header, the filled text, the footer.
    const THeaderFooterDocs hf =
        LoadDivHeaderFooter(QStringLiteral("SCHET_A4"), 500, Templates.path());
    ASSERT_TRUE(hf.Header);
    ASSERT_TRUE(hf.Footer);
    TReport report;
    report.Page().JobTitle(QStringLiteral("Счет"));
    // The header takes 0 to 15 of the title and the filled text starts at 15, directly below it.
    report.Title(15).RichText({0, 0, report.Width(), 15}, hf.Header).Stretch();
    report.Title(15).RichText({0, 15, report.Width(), 40}, doc).Stretch();
    report.Summary(10).RichText({0, 0, report.Width(), 10}, hf.Footer).Stretch();
    const TReportDocument printed = report.Build();
    // Each engine has its own file name, so in a kept folder the second run does not overwrite the
    // first.
    const QString pdf =
        QDir(OutDir(Out))
            .filePath(GetParam() == TEngine::SQLite ? QStringLiteral("invoice-sqlite.pdf")
                                                    : QStringLiteral("invoice-pg.pdf"));
    ASSERT_TRUE(printed.ExportPdf(pdf));
    EXPECT_EQ(PdfPages(pdf), 1);
    // The wording is checked on the built report; the PDF itself is checked only for its page
    // count.
    const QString text = printed.ToText();
    for (const QString& expected :
         {QStringLiteral("ООО «Клиника»"), QStringLiteral("Иванов Иван Иванович"),
          QStringLiteral("Одна тысяча двести тридцать четыре рубля 50 коп."),
          QStringLiteral("Главный врач")})
        EXPECT_TRUE(text.contains(expected)) << expected.toStdString() << "\n"
                                             << text.toStdString();
    TemplateContext = TTemplateContext();
}

KV_INSTANTIATE_ENGINES(PrintEndToEndTest);

TEST(PrintEndToEnd, TwoPageReportNumbersItsPages)
{
    // 70 rows of height 6 need 420, and the title adds 10: too much for one page, but within two.
    QStandardItemModel model(70, 2);
    for (int r = 0; r < 70; ++r) {
        model.setData(model.index(r, 0), QStringLiteral("Услуга %1").arg(r + 1));
        model.setData(model.index(r, 1), 100.0 + r);
    }
    TReport report;
    report.SetModel(&model);
    report.Title(10).Cell(0, report.Width(), QStringLiteral("Список услуг")).Bold().Center();
    report.Detail(6).Field(0, 0, 120);
    report.Detail(6).Field(1, 120, 40).Money().Right();
    // The text contains the total, as in "Стр. 1 из 2", which is known only once all rows are laid
    // out.
    report.PageFooter(6).Cell(0, report.Width(), TValue::PageNumber()).Right();
    const TReportDocument doc = report.Build();
    ASSERT_EQ(doc.PageCount(), 2);
    QTemporaryDir tmp;
    const QString pdf = QDir(OutDir(tmp)).filePath(QStringLiteral("two-pages.pdf"));
    ASSERT_TRUE(doc.ExportPdf(pdf));
    EXPECT_EQ(PdfPages(pdf), 2);
    const QString text = doc.ToText();
    EXPECT_TRUE(text.contains(QStringLiteral("Стр. 1 из 2")));
    EXPECT_TRUE(text.contains(QStringLiteral("Стр. 2 из 2")));
}

} // namespace
