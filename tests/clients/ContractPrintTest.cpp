// The contract print: the filled header and footer templates around the services of the course,
// and a course without services printing header and footer only.
#include "PatientsFixture.h"

#include "clients/PatPrint.h"
#include "core/lib/LibData.h"
#include "core/report/QuickPrint.h"
#include "core/rtf/RtfCodec.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTextDocument>

// Prints a contract through the real report code and checks the text that comes out. SetUp fills
// the tables, writes two RTF templates to a temporary folder and installs the shared library
// module. Print then sets the global template context, catches the finished report in a sink
// instead of showing it, and returns its text. The tests compare the positions of header, service
// rows and footer in that text.
class ContractPrintTest : public TPatientsTest
{
protected:
    void SetUp() override
    {
        TPatientsTest::SetUp();
        if (HasFailure())
            return;
        const TSchemaDef& schema = Schema463();
        // The placeholders are looked up over the course's and the client's related tables.
        for (const TTableDef& table : schema.Tables)
            if (!Db()->TableExists(table.Name))
                Db()->Exec(CreateTableSql(table, Db()->Engine()));
        AddPerson(21, "Алексеев Андрей");
        // Course 70 gets services below and course 99 gets none.
        Exec("insert into ORDERS (ORD_NO, ORD_PAT_NO) values (70, 21), (99, 21)");
        Exec("insert into CURRENCY (CURRENCY_NO, CUR_DENOTE) values (100, 'руб')");
        Exec("insert into OBJECTS (OBJ_NO, OBJ_CODE) values (1, '11'), (2, '36')");
        Exec("insert into JOBS (JOB_NO, JOB_DENOTE, JOB_NAME) values (1, 'A16', 'Пломба'), "
             "(2, 'B01', 'Осмотр')");
        // The row with object code 36 is inserted before the one with 11, so insertion order
        // cannot pass for the expected order. The third row belongs to course 71 and is not part
        // of either printed course.
        Exec("insert into ORDJOB (OJB_NO, OJB_ORD_NO, OJB_OBJ_NO, OJB_JOB_NO, OJB_JOB_PRC, "
             "OJB_JOB_QNT, OJB_JOB_CUR_NO) values (1, 70, 2, 1, 1500, 2, 100), "
             "(2, 70, 1, 2, 400.5, 1, 100), (3, 71, 1, 2, 1, 1, 100)");
        Write(QStringLiteral("Д1 шапка.rtf"), QStringLiteral("ДОГОВОР с {PER_FULL_NAME?}"));
        Write(QStringLiteral("Д1 подвал.rtf"), QStringLiteral("Подписи сторон"));
        Lib = std::make_unique<TLibDM>(Db());
        SetLibDM(Lib.get());
    }
    void TearDown() override
    {
        // The global pointer is cleared before the module is destroyed, so nothing can reach it
        // through a dangling pointer. The module was built on the database and therefore goes
        // before the base class tears down.
        SetLibDM(nullptr);
        Lib.reset();
        TPatientsTest::TearDown();
    }
    // Returns void because ASSERT_TRUE needs a function without a result.
    void Write(const QString& name, const QString& text)
    {
        QTextDocument doc;
        doc.setPlainText(text);
        QFile f(Templates.filePath(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(DocumentToRtf(&doc));
    }
    // Prints the course and returns the text of the report.
    QString Print(double ordNo)
    {
        // Starts from an empty context, so no value of an earlier print reaches the placeholders.
        TemplateContext = TTemplateContext{};
        TemplateContext.PerNo = 21;
        TemplateContext.OrdNo = ordNo;
        QString text;
        // The lambda writes to the local text, so the previous sink is put back before this
        // function returns. If no report arrives, the result is an empty string.
        const TReportSink previous = SetReportSink([&](const TReportDocument& doc) {
            const QString pdf = Templates.filePath(QStringLiteral("contract.pdf"));
            EXPECT_TRUE(doc.ExportPdf(pdf));
            EXPECT_GT(QFileInfo(pdf).size(), 1000);
            text = doc.ToText();
        });
        PrintContract(Templates.path(), QStringLiteral("Д1 шапка.rtf"),
                      QStringLiteral("Д1 подвал.rtf"));
        SetReportSink(previous);
        return text;
    }
    QTemporaryDir Templates;
    std::unique_ptr<TLibDM> Lib;
};

TEST_P(ContractPrintTest, ServicesBetweenTheFilledHeaderAndFooter)
{
    const QString text = Print(70);
    const QStringList lines = text.split(u'\n');
    // Gives the index of the first line containing the part, or -1 when there is none.
    const auto at = [&lines](const QString& part) {
        for (int i = 0; i < lines.size(); ++i)
            if (lines[i].contains(part))
                return i;
        return -1;
    };
    EXPECT_GE(at(QStringLiteral("ДОГОВОР с Алексеев Андрей")), 0) << text.toStdString();
    EXPECT_LT(at(QStringLiteral("ДОГОВОР")), at(QStringLiteral("Наименование услуги")));
    // Ordered by object code: 11 before 36.
    const int osmotr = at(QStringLiteral("Осмотр"));
    const int plomba = at(QStringLiteral("Пломба"));
    EXPECT_LT(osmotr, plomba);
    // Runs of spaces are collapsed first, so column padding does not matter. The sum is quantity
    // times price, 2 x 1500 = 3000.00.
    EXPECT_TRUE(lines.value(plomba).simplified().contains(
        QStringLiteral("36 A16 Пломба 2 1500.00 3000.00 руб")))
        << lines.value(plomba).toStdString();
    // With a quantity of 1 the price and the sum are equal, so 400.50 appears twice.
    EXPECT_TRUE(lines.value(osmotr).simplified().contains(QStringLiteral("400.50 400.50")));
    EXPECT_GT(at(QStringLiteral("Подписи сторон")), plomba);
}

TEST_P(ContractPrintTest, CourseWithoutServicesPrintsHeaderAndFooterOnly)
{
    const QString text = Print(99);
    EXPECT_TRUE(text.contains(QStringLiteral("ДОГОВОР с Алексеев Андрей")));
    EXPECT_TRUE(text.contains(QStringLiteral("Подписи сторон")));
    // The table heading must be gone as well, not just the rows under it.
    EXPECT_FALSE(text.contains(QStringLiteral("Наименование услуги")));
}

KV_INSTANTIATE_ENGINES(ContractPrintTest);
