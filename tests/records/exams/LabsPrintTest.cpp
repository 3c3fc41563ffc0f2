/*
 * Checks the printed examination reports by exporting them to PDF and reading the text back page
 * by page. The tests add ORDPAS rows to the fixture's data, build a report with BuildLabsReport or
 * BuildLabReport, and look for expected and forbidden strings in the page texts. Database changes
 * come before the build whose output they should affect. The last test also opens a record window
 * and checks that a print preview dialog appears.
 */
#include "ExamsFixture.h"

#include "../../core/PdfText.h"
#include "clients/groups/PatPrint.h"
#include "core/shell/ModuleNames.h"
#include "core/report/Report.h"
#include "core/rtf/RtfCodec.h"
#include "core/shell/RecordOpeners.h"
#include "records/exams/LabsPrint.h"

#include <QPrintPreviewDialog>
#include <QTextDocument>

namespace {

class LabsPrintTest : public TExamsTest
{
protected:
    // Callers pass just the columns they care about, keyed by placeholder name. The rest are bound
    // as null variants, so the insert has a value for each of its seven placeholders.
    void AddOpa(double opaNo, double labNo, double pasNo, const QVariantMap& values)
    {
        QVariantMap p = values;
        p.insert(QStringLiteral("No"), opaNo);
        p.insert(QStringLiteral("Lab"), labNo);
        p.insert(QStringLiteral("Pas"), pasNo);
        for (const char* k : {"Text", "Od", "Os", "Date"})
            if (!p.contains(QLatin1String(k)))
                p.insert(QLatin1String(k), QVariant());
        Exec("insert into ORDPAS (OPA_NO, OPA_LAB_NO, OPA_PAS_NO, OPA_PAS_TEXT, OPA_PAS_OD, "
             "OPA_PAS_OS, OPA_VALDATE) values (:No, :Lab, :Pas, :Text, :Od, :Os, :Date)",
             p);
    }
    // Repeated calls reuse one file name, so compare the returned texts, not the file. The export
    // is checked with EXPECT because gtest's ASSERT macros need a function returning void.
    QStringList Pages(const TReportDocument& doc)
    {
        const QString file = DocsPath(QStringLiteral("print.pdf"));
        EXPECT_TRUE(doc.ExportPdf(file));
        return PdfPageTexts(file);
    }
};

TEST_P(LabsPrintTest, ListPrintWithAPagePerPerson)
{
    QTextDocument header;
    header.setPlainText(QStringLiteral("Заключение медосмотра завода"));
    Exec("update LABLISTS set LLI_HEADER = :H where LLI_NO = 70",
         {{QStringLiteral("H"), DocumentToRtf(&header)}});
    // Od 1.5 and Os 2 without a text should print as "1.5 / 2".
    AddOpa(1, 701, 13, {{QStringLiteral("Od"), 1.5}, {QStringLiteral("Os"), 2}});
    AddOpa(2, 701, 10, {{QStringLiteral("Text"), QStringLiteral("жалоб нет")}});
    AddOpa(3, 702, 15, {{QStringLiteral("Date"), QDateTime(QDate(2026, 3, 9), {})}});
    // Values the examinations window enters are NOTES rows: the print does not show them.
    AddValue(801, 702, 0, 10, "введено в окне");

    const QStringList pages = Pages(BuildLabsReport(70, true));
    // ASSERT stops the test here, before pages[1] could be read out of range.
    ASSERT_EQ(pages.size(), 2);
    EXPECT_TRUE(pages[0].contains(QStringLiteral("Заключение медосмотра завода")));
    EXPECT_TRUE(pages[0].contains(QStringLiteral("Д'Артаньян Шарль")));
    // The dated row belongs to record 702, yet is expected on the first page, so pages do not
    // follow record number or insertion order.
    EXPECT_TRUE(pages[0].contains(QStringLiteral("09.03.2026")));
    EXPECT_FALSE(pages[0].contains(QStringLiteral("введено в окне")));
    EXPECT_TRUE(pages[1].contains(QStringLiteral("Смирнов Иван")));
    EXPECT_TRUE(pages[1].contains(QStringLiteral("1.5 / 2"))) << pages[1].toStdString();
    EXPECT_TRUE(pages[1].contains(QStringLiteral("жалоб нет")));
    EXPECT_TRUE(pages[1].contains(QStringLiteral("2.")));

    EXPECT_EQ(Pages(BuildLabsReport(70, false)).size(), 1) << "both persons on one page";
}

TEST_P(LabsPrintTest, RecordPrintOfTheClientCard)
{
    Exec("update LABORATORY set LAB_DOC1_NO = 2 where LAB_NO = 701");
    AddOpa(1, 701, 13, {{QStringLiteral("Od"), 1.5}, {QStringLiteral("Os"), 2}});
    // This row hangs on record 711, so its text must stay out of the print of 701.
    AddOpa(2, 711, 10, {{QStringLiteral("Text"), QStringLiteral("другой список")}});
    QStringList pages = Pages(BuildLabReport(701));
    ASSERT_EQ(pages.size(), 1);
    EXPECT_TRUE(pages[0].contains(QStringLiteral("ОБСЛЕДОВАНИЕ № 701")));
    EXPECT_TRUE(pages[0].contains(QStringLiteral("Клиент: Смирнов Иван")));
    EXPECT_TRUE(pages[0].contains(QStringLiteral("Специалист 1: Доктор Айболит")));
    EXPECT_TRUE(pages[0].contains(QStringLiteral("1.5 / 2")));
    EXPECT_FALSE(pages[0].contains(QStringLiteral("другой список")));

    Exec("update LABORATORY set LAB_NAME = 'Профосмотр' where LAB_NO = 701");
    pages = Pages(BuildLabReport(701));
    // Once LAB_NAME is filled, it takes the place of ОБСЛЕДОВАНИЕ in the heading.
    EXPECT_TRUE(pages[0].contains(QStringLiteral("Профосмотр № 701")));

    // The card's print button prints that record.
    TScriptedModalRunner runner;
    bool shown = false;
    // Queued before the window opens, so the handler is ready when the dialog runs. The cast gives
    // null for another dialog type, leaving shown false.
    runner.Queue([&](QDialog* d) {
        shown = qobject_cast<QPrintPreviewDialog*>(d) != nullptr;
        return 0;
    });
    EXPECT_TRUE(OpenRecordWindow(RecordForm::LabQR, 701));
    EXPECT_TRUE(shown);
}

KV_INSTANTIATE_ENGINES(LabsPrintTest);

} // namespace
