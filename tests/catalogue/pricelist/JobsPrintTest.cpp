// The price-list prints: texts of the report, and a PDF written.

#include "catalogue/pricelist/JobsPrint.h"
#include "JobsFixture.h"

#include <QFileInfo>
#include <QTemporaryDir>

namespace {

// Prints a small seeded price list and searches the text of the resulting report. SetUp provides
// one priced item with two material norms and one item with neither price nor norms. Print takes a
// set of options through the list query, the report document and a PDF export, then returns the
// plain text, so each test differs mainly in its options and in the words it expects or forbids.
class JobsPrintTest : public TJobsTest
{
protected:
    void SetUp() override
    {
        TJobsTest::SetUp();
        if (HasFatalFailure())
            return;
        const qint64 filling = AddJob(QStringLiteral("0101"), QStringLiteral("Пломба световая"),
                                      JobKind::Service, {{1, 20, 101}});
        AddJob(QStringLiteral("0102"), QStringLiteral("Без цены"));
        Exec("insert into UNITS (UNIT_NO, UNIT_DENOTE) values (1, 'г')");
        Exec("insert into STUFF (STUFF_NO, STUFF_NAME, STUFF_PRICE, STUFF_UNIT_NO) values "
             "(1, 'Композит', 12.5, 1), (2, 'Адгезив', 4, 1)");
        ExecSqlText(QStringLiteral("insert into JOBSTF (JOBSTF_NO, JOB_MAS_NO, STF_DET_NO, "
                                   "STF_QNT) values (1, :J, 1, 2), (2, :J, 2, 0.5)"),
                    {{QStringLiteral("J"), filling}});
        // The norms were inserted by plain SQL, so the item's count and total are set by hand to
        // match: 2 × 12.5 + 0.5 × 4 = 27.
        ExecSqlText(QStringLiteral("update JOBS set JOB_MATS_COUNT = 2, JOB_TOTAL_PRICE = 27, "
                                   "JOB_UET = 1.5 where JOB_NO = :J"),
                    {{QStringLiteral("J"), filling}});
    }
    QString Print(const TJobsPrintOptions& o)
    {
        TJobsFilter f;
        // The list is not limited to one tariff, which lets the item without a price into the
        // report. Currency 100 is the target when prices are converted.
        f.ByTariff = false;
        f.CurrencyNo = 100;
        const TBuiltSql b = BuildJobsSql(f);
        TQuery list(Db());
        list.SetSql(b.Sql);
        // The builder returns values apart from the SQL text, and they have to be bound before the
        // query is opened.
        for (auto it = b.Params.begin(); it != b.Params.end(); ++it)
            list.SetParam(it.key(), it.value());
        list.Open();
        const TReportDocument doc = BuildJobsReport(*Db(), list, o);
        // The directory and the PDF in it are removed when Print returns, so the file must be
        // checked here.
        QTemporaryDir dir;
        const QString pdf = dir.filePath(QStringLiteral("jobs.pdf"));
        EXPECT_TRUE(doc.ExportPdf(pdf));
        // A size floor catches a file that was created but left practically empty.
        EXPECT_GT(QFileInfo(pdf).size(), 1000);
        // With the variable set, the first page is also saved as a picture, named by mode so that
        // the two tests do not overwrite each other.
        if (const QByteArray shots = qgetenv("KARVELIN_SHOTS"); !shots.isEmpty())
            doc.RenderPage(0).save(
                QString::fromLocal8Bit(shots) + QStringLiteral("/prices-print-") +
                (o.Converted ? QStringLiteral("converted") : QStringLiteral("entered")) +
                QStringLiteral(".png"));
        return doc.ToText();
    }
};

TEST_P(JobsPrintTest, EnteredCurrencyWithNorms)
{
    TJobsPrintOptions o;
    o.WithNorms = true;
    o.OrgName = QStringLiteral("Клиника «Улыбка»");
    o.TariffText = QStringLiteral("Основной");
    const QString text = Print(o);
    for (const char* expected :
         {"УСЛУГИ", "Клиника «Улыбка»", "По тарифу: Основной", "С нормативами расхода материалов",
          "Пломба световая", "USD", "Расход:", "Адгезив", "Композит", "Стр. 1"})
        EXPECT_TRUE(text.contains(QString::fromUtf8(expected))) << expected;
    // The norms follow their item in material order; the item without norms has none.
    EXPECT_LT(text.indexOf(QStringLiteral("Пломба световая")),
              text.indexOf(QStringLiteral("Адгезив")));
    // Композит comes first both as a material and as a norm, so this order shows sorting by name
    // and not by insertion.
    EXPECT_LT(text.indexOf(QStringLiteral("Адгезив")), text.indexOf(QStringLiteral("Композит")));
    // One heading for two printed items: the item without norms must not get an empty block.
    EXPECT_EQ(text.count(QStringLiteral("Расход:")), 1);
    EXPECT_FALSE(text.contains(QStringLiteral("По наименованию")));
}

TEST_P(JobsPrintTest, ConvertedPriceNamesTheChosenCurrency)
{
    // Makes the expected figure easy to follow: the price of 20 in currency 101 becomes 20 × 90 =
    // 1800 in the chosen currency.
    ExecSqlText(QStringLiteral("update CURRENCY set CUR_RATE_USD = 90 where CURRENCY_NO = 101"));
    TJobsPrintOptions o;
    o.Converted = true;
    o.CurrencyDenote = QStringLiteral("руб");
    o.MatsColumn = false;
    o.SearchModeText = QStringLiteral("по наименованию");
    o.SearchText = QString();
    const QString text = Print(o);
    // The header is "Цена'"; each row names the chosen currency.
    EXPECT_TRUE(text.contains(QStringLiteral("Цена'"))) << text.toStdString();
    EXPECT_FALSE(text.contains(QStringLiteral("Цена',"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("руб"))) << text.toStdString();
    // Thousands and decimal separators may vary, so several spellings of the same amount are
    // accepted.
    EXPECT_TRUE(
        text.contains(QStringLiteral("1800.00")) || text.contains(QStringLiteral("1 800.00")) ||
        text.contains(QStringLiteral("1 800,00")) || text.contains(QStringLiteral("1800,00")))
        << text.toStdString();
    EXPECT_FALSE(text.contains(QStringLiteral("USD")));
    EXPECT_FALSE(text.contains(QStringLiteral("Расход:")));
    // Follows from MatsColumn being switched off above.
    EXPECT_FALSE(text.contains(QStringLiteral("M+")));
}

KV_INSTANTIATE_ENGINES(JobsPrintTest);

} // namespace
