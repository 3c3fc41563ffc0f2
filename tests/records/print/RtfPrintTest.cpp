#include "core/lib/DotParams.h"
#include "core/report/QuickPrint.h"
#include "core/report/Report.h"
#include "core/rtf/RtfCodec.h"

#include "../../core/PdfText.h"

#include <QImage>
#include <QTemporaryDir>
#include <QTextDocument>

#include <gtest/gtest.h>

#include <memory>

namespace {

std::shared_ptr<QTextDocument> Rtf(const char* rtf)
{
    auto doc = std::make_shared<QTextDocument>();
    RtfToDocument(QByteArray(rtf), doc.get());
    return doc;
}

// The print of a template: the Part's margins and paper, the header with the clinic's logo only
// when asked for.
TEST(RtfPrintTest, TemplateWithAndWithoutHeaderAndLogo)
{
    QImage logo(65, 65, QImage::Format_RGB32);
    logo.fill(Qt::darkBlue);
    const TRtfPrintRequest request{QStringLiteral("/t/Справка.rtf"), 11, 1, 1};
    QTemporaryDir dir;
    struct TCase
    {
        const char* Name;
        bool Header;
    } const cases[] = {{"with the header", true}, {"without it", false}};
    for (const TCase& k : cases) {
        SCOPED_TRACE(k.Name);
        const TReportDocument document =
            MakeTemplateReport(request, Rtf("{\\rtf1\\ansi Body of the certificate\\par}"),
                               k.Header ? Rtf("{\\rtf1\\ansi Clinic header\\par}") : nullptr,
                               k.Header ? logo : QImage())
                .Build();
        EXPECT_EQ(document.Setup().MarginsMm(), QMarginsF(30, 10, 10, 10));
        EXPECT_EQ(document.Setup().PaperKind(), TPaper::A5);
        const QString pdf = dir.filePath(QStringLiteral("%1.pdf").arg(k.Header));
        ASSERT_TRUE(document.ExportPdf(pdf));
        const QString text = PdfPageTexts(pdf).join(QLatin1Char('\n'));
        EXPECT_TRUE(text.contains(QStringLiteral("Body of the certificate")));
        EXPECT_EQ(text.contains(QStringLiteral("Clinic header")), k.Header);
    }
}

} // namespace
