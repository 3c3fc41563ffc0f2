// A PDF stored in FILES shown in the viewer from its BLOB, from a file, and its page text; PDFs
// the helper refuses or cannot render in time.
// With KARVELIN_SHOT set to a file name, the viewer window is shown and saved there.

#include "LibFixture.h"
#include "PdfSamples.h"
#include "PdfWait.h"
#include "TestUi.h"

#include "core/report/PrintLib.h"
#include "core/ui/Dialogs.h"
#include "core/ui/PdfTextSize.h"
#include "core/ui/PdfView.h"

#include <QApplication>
#include <QBuffer>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPainter>
#include <QPdfWriter>
#include <QPrinter>
#include <QScopeGuard>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <QTextEdit>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <functional>

namespace {

// The window's document is still being loaded by its helper.
bool Loading(TPdfViewForm& form)
{
    return form.Document() && form.Document()->Status() == TPdfDocument::TStatus::Loading;
}

// The window's document is loading, or its page `page` is neither shown nor said not to be.
bool PagePending(TPdfViewForm& form, int page)
{
    if (Loading(form))
        return true;
    const TPdfPageView* viewer = form.Viewer();
    return viewer && form.Document() &&
           form.Document()->Status() == TPdfDocument::TStatus::Ready &&
           !viewer->PageShown(page) && !form.Document()->PageNotShown(page);
}

// A small PDF of two pages written by Qt.
QByteArray MakePdf(const QString& firstPageLine)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    {
        QPdfWriter writer(&buffer);
        writer.setPageSize(QPageSize(QPageSize::A4));
        writer.setResolution(150);
        QPainter painter(&writer);
        QFont font(QStringLiteral("DejaVu Sans"));
        font.setPointSize(24);
        painter.setFont(font);
        painter.drawText(QPointF(100, 200), firstPageLine);
        painter.drawText(QPointF(100, 320), QStringLiteral("Пациент: Иванов Иван"));
        painter.drawRect(QRectF(100, 400, 900, 300));
        writer.newPage();
        painter.drawText(QPointF(100, 200), QStringLiteral("Страница 2"));
    }
    return bytes;
}

class PdfView : public TLibDbTest
{
protected:
    // Writes `pdf` into `file`, stores the file in FILES as the library does and reads its BLOB
    // back (empty when any step failed).
    QByteArray StoredBlob(const QString& file, const QByteArray& pdf)
    {
        {
            QFile f(file);
            EXPECT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(pdf);
        }
        double key = 0;
        EXPECT_TRUE(Lib->SaveFileData(file, key, false));
        TQuery q(Db());
        q.SetSql(QStringLiteral("select FIL_DATA from FILES where FIL_NO = :No"));
        q.SetParam(QStringLiteral("No"), key);
        q.Open();
        return q.Eof() ? QByteArray() : q.FieldByName(QStringLiteral("FIL_DATA")).AsBytes();
    }

    TScriptedDialogs Dialogs_;
};

TEST_P(PdfView, PdfStoredInABlobOpensInTheViewer)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("Заключение.pdf"));
    const QByteArray blob = StoredBlob(file, MakePdf(QStringLiteral("Заключение врача")));
    ASSERT_FALSE(blob.isEmpty());

    TPdfViewForm form;
    form.show();
    ASSERT_TRUE(form.ShowBlob(blob));
    QPointer<TPdfPageView> first = form.Viewer();
    ASSERT_TRUE(first);
    EXPECT_EQ(first->parentWidget(), form.Panel());
    ASSERT_TRUE(WaitPdfLoaded(form.Document()));
    EXPECT_EQ(form.Document()->PageCount(), 2);
    EXPECT_EQ(form.Status()->text(), QStringLiteral("Страниц: 2"));
    EXPECT_DOUBLE_EQ(first->ZoomFactor(), 0.5);
    EXPECT_EQ(first->ZoomMode(), TPdfPageView::TZoomMode::Custom);
    // The first page comes as the helper rendered it: a white page with dark text on it.
    ASSERT_TRUE(WaitPdfPageShown(first, 0));
    const QImage shown = first->viewport()->grab().toImage();
    const QRect page = first->PageRect(0);
    EXPECT_EQ(shown.pixelColor(page.left() + 2, page.top() + 2), QColor(Qt::white));
    int dark = 0;
    for (int y = page.top(); y < std::min(page.bottom(), shown.height()); y += 2)
        for (int x = page.left(); x < std::min(page.right(), shown.width()); x += 2)
            dark += shown.pixelColor(x, y).lightness() < 100;
    EXPECT_GT(dark, 20);
    const QStringList lines = WaitPdfPageText(form.Document(), 1);
    EXPECT_TRUE(lines.join(u' ').contains(QStringLiteral("Заключение врача")))
        << lines.join(u'|').toStdString();
    EXPECT_TRUE(
        WaitPdfPageText(form.Document(), 2).join(u' ').contains(QStringLiteral("Страница 2")));
    EXPECT_TRUE(WaitPdfPageText(form.Document(), 3).isEmpty());
    QTextEdit rich;
    PdfTextToRichEdit(&rich, form.Document());
    EXPECT_TRUE(rich.toPlainText().contains(QStringLiteral("Иванов Иван")));

    if (const QByteArray shot = qgetenv("KARVELIN_SHOT"); !shot.isEmpty()) {
        form.resize(900, 800);
        QTest::qWait(1500);
        form.grab().save(QString::fromLocal8Bit(shot));
        QTest::qWait(qEnvironmentVariableIntValue("KARVELIN_SHOT_WAIT"));
    }

    // An empty BLOB shows nothing and keeps the viewer; so does one that is no PDF.
    EXPECT_FALSE(form.ShowBlob(QByteArray()));
    EXPECT_EQ(form.Viewer(), first.data());
    // A second PDF replaces the viewer; text asked of the first and not yet come is dropped.
    QTextEdit late;
    PdfTextToRichEdit(&late, form.Document()); // page 1 was read: appended at once
    ASSERT_TRUE(form.ShowBlob(MakePdf(QStringLiteral("Второй документ"))));
    EXPECT_FALSE(first);
    ASSERT_TRUE(form.Viewer());
    EXPECT_TRUE(WaitPdfPageText(form.Document(), 1)
                    .join(u' ')
                    .contains(QStringLiteral("Второй документ")));
    EXPECT_FALSE(late.toPlainText().contains(QStringLiteral("Второй документ")));
    EXPECT_FALSE(form.ShowBlob(QByteArray("not a pdf at all")));
    EXPECT_TRUE(WaitPdfPageText(form.Document(), 1).isEmpty());
}

TEST_P(PdfView, PdfFromAFileAndAMissingFile)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("Снимок.pdf"));
    {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(MakePdf(QStringLiteral("Из файла")));
    }
    TPdfViewForm form;
    EXPECT_TRUE(form.ShowFile(file));
    EXPECT_TRUE(
        WaitPdfPageText(form.Document(), 1).join(u' ').contains(QStringLiteral("Из файла")));
    const QString missing = dir.filePath(QStringLiteral("нет.pdf"));
    EXPECT_FALSE(form.ShowFile(missing));
    ASSERT_EQ(Dialogs_.ShownTexts().size(), 1);
    EXPECT_TRUE(Dialogs_.ShownTexts()[0].startsWith(QStringLiteral("Файл ") + missing +
                                                    QStringLiteral(" не найден.")));
    EXPECT_TRUE(WaitPdfPageText(nullptr, 1).isEmpty());
}

// Crafted PDFs whose size the measure once missed (the text in a form, or behind a false object
// after the end of the file, or after an inline image holding "EI ("; millions of strokes and no
// text): each is refused by its size, stored in the database and from a file, while the window's
// event loop goes on; the next good PDF is shown after them. The load limit is ample here: the
// refusal is the measure's, not the clock's.
TEST_P(PdfView, CraftedPdfsAreRefusedByTheirSizeWhileTheWindowGoesOn)
{
    const auto restore = qScopeGuard([limit = PdfLoadTimeLimit()] { SetPdfLoadTimeLimit(limit); });
    SetPdfLoadTimeLimit(60000);
    const struct
    {
        const char* Name;
        QByteArray Pdf;
    } cases[] = {
        {"pdf-text-in-a-form", PdfOfTextInAForm(200000)},
        {"pdf-false-object-after-the-end", PdfWithAFalseObjectAfterTheEnd(200000)},
        {"pdf-text-after-an-inline-image", PdfOfTextAfterAnInlineImage(200000)},
        {"pdf-millions-of-strokes", PdfOfDrawing(1000000)},
    };
    QTemporaryDir dir;
    TPdfViewForm form;
    form.show();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        const QString file = dir.filePath(QLatin1String(c.Name) + QStringLiteral(".pdf"));
        const QByteArray blob = StoredBlob(file, c.Pdf);
        ASSERT_EQ(blob, c.Pdf);
        for (const bool fromFile : {false, true}) {
            SCOPED_TRACE(fromFile ? "a file" : "a BLOB");
            ASSERT_TRUE(form.ShowBlob(MakePdf(QStringLiteral("Первая"))));
            ASSERT_TRUE(WaitPdfLoaded(form.Document()));
            const bool turned = TurnedWhile(
                [&] {
                    EXPECT_TRUE(fromFile ? form.ShowFile(file) : form.ShowBlob(blob));
                    WaitPdfLoaded(form.Document());
                },
                [&] { return Loading(form); });
            EXPECT_TRUE(turned) << "the window handled nothing while the helper worked";
            EXPECT_EQ(form.Document()->Status(), TPdfDocument::TStatus::CannotBeShown);
            EXPECT_FALSE(form.Viewer());
            const auto* failed = form.Panel()->findChild<QLabel*>(QStringLiteral("PdfFailedL"));
            EXPECT_TRUE(failed && !failed->isHidden() && failed->text() == PdfCannotBeShownText);
            EXPECT_TRUE(WaitPdfPageText(form.Document(), 1).isEmpty());
            EXPECT_TRUE(Dialogs_.ShownTexts().isEmpty());
            if (fromFile)
                SaveShot(form, c.Name);
        }
    }
    ASSERT_TRUE(form.ShowBlob(MakePdf(QStringLiteral("Снова"))));
    EXPECT_TRUE(WaitPdfPageText(form.Document(), 1).join(u' ').contains(QStringLiteral("Снова")));
}

KV_INSTANTIATE_ENGINES(PdfView);

} // namespace

namespace {

TEST(PdfControlBar, PagesZoomAndRotation)
{
    QWidget panel;
    TPdfDocument document;
    QPointer<TPdfPageView> viewer;
    TPdfControlBar bar(&document);
    ASSERT_TRUE(ShowPdfFromBlob(MakePdf(QStringLiteral("Первая")), &document, viewer, &panel));
    bar.SetViewer(viewer);
    // Nothing to move through before the helper has loaded it.
    EXPECT_EQ(bar.PagesL->text(), QStringLiteral(" из 0"));
    EXPECT_FALSE(bar.NextBtn->isEnabled());
    ASSERT_TRUE(WaitPdfLoaded(&document));
    EXPECT_EQ(bar.PagesL->text(), QStringLiteral(" из 2"));
    EXPECT_EQ(bar.StatusL->text(), QStringLiteral("Страница 1 из 2"));
    EXPECT_FALSE(bar.PriorBtn->isEnabled());
    EXPECT_TRUE(bar.NextBtn->isEnabled());
    bar.LastBtn->click();
    EXPECT_EQ(bar.Page(), 2);
    EXPECT_FALSE(bar.LastBtn->isEnabled());
    bar.GoToPage(9); // beyond the end: the last page
    EXPECT_EQ(bar.Page(), 2);
    EXPECT_EQ(bar.StatusL->text(), QStringLiteral("Страница 2 из 2"));
    bar.FirstBtn->click();
    EXPECT_EQ(bar.Page(), 1);

    bar.SetZoom(60);
    bar.LargerBtn->click();
    EXPECT_EQ(bar.Zoom(), 75);
    bar.SmallerBtn->click();
    EXPECT_EQ(bar.Zoom(), 50);
    bar.ZoomE->setText(QStringLiteral("0"));
    Q_EMIT bar.ZoomE->editingFinished();
    EXPECT_EQ(bar.Zoom(), 1); // never below 1
    EXPECT_FALSE(bar.SmallerBtn->isEnabled());

    // A rotated page is rendered turned: a portrait page lies.
    bar.SetZoom(50);
    panel.resize(900, 900);
    panel.show();
    bar.RotateBtn->click();
    EXPECT_EQ(bar.Rotation(), 90);
    EXPECT_EQ(viewer->Rotation(), 90);
    ASSERT_TRUE(WaitPdfPageShown(viewer, 0));
    EXPECT_GT(viewer->PageRect(0).width(), viewer->PageRect(0).height());
    for (int i = 0; i < 3; ++i)
        bar.RotateBtn->click();
    EXPECT_EQ(bar.Rotation(), 0);
    bar.RotateBtn->click();
    bar.ResetRotBtn->click();
    EXPECT_EQ(bar.Rotation(), 0);
    EXPECT_EQ(viewer->Rotation(), 0);
    EXPECT_LT(viewer->PageRect(0).width(), viewer->PageRect(0).height());

    bar.ActiveBtn->click();
    EXPECT_FALSE(viewer->isEnabled());
    EXPECT_EQ(bar.ActiveBtn->toolTip(), QStringLiteral("Деактивировать"));
    bar.ActiveBtn->click();
    EXPECT_TRUE(viewer->isEnabled());
}

// Fitting the page shows the zoom the viewer applies, and follows the viewer's width; on a narrow
// panel the bar wraps and keeps every control inside it.
TEST(PdfControlBar, FittedZoomShownAndBarWrapsWhenNarrow)
{
    QWidget window;
    auto* column = new QVBoxLayout(&window);
    auto* panel = new QWidget(&window);
    panel->setLayout(new QVBoxLayout);
    TPdfDocument document;
    QPointer<TPdfPageView> viewer;
    ASSERT_TRUE(ShowPdfFromBlob(MakePdf(QStringLiteral("Первая")), &document, viewer, panel));
    auto* bar = new TPdfControlBar(&document, &window);
    bar->SetViewer(viewer);
    column->addWidget(bar);
    column->addWidget(panel, 1);
    window.resize(900, 700);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    EXPECT_EQ(bar->ZoomE->text(), QStringLiteral("50"));
    // Fitted before the pages are known: the fitted zoom comes with them.
    bar->FitWidthBtn->click();
    ASSERT_TRUE(WaitPdfLoaded(&document));

    // The page at 100% is as wide as its points at the screen's resolution.
    const double pageWidth = document.PagePointSize(0).width() *
                             QGuiApplication::primaryScreen()->logicalDotsPerInch() / 72.0;
    const auto fitted = [&] {
        const QMargins m = viewer->DocumentMargins();
        return (viewer->viewport()->width() - m.left() - m.right()) / pageWidth * 100;
    };
    QApplication::processEvents();
    EXPECT_NEAR(bar->Zoom(), fitted(), 0.5);
    EXPECT_NE(bar->ZoomE->text(), QStringLiteral("50"));
    EXPECT_NEAR(QLocale::c().toDouble(bar->ZoomE->text()), bar->Zoom(), 0.01);
    EXPECT_NEAR(viewer->PageRect(0).width(), viewer->viewport()->width() - 12, 2);
    const double wide = bar->Zoom();

    // Narrower: the fitted zoom follows, and the bar takes more rows with every control inside.
    const int oneRow = bar->height();
    window.resize(260, 700);
    QApplication::processEvents();
    EXPECT_LT(bar->Zoom(), wide);
    EXPECT_NEAR(bar->Zoom(), fitted(), 0.5);
    EXPECT_GT(bar->height(), oneRow);
    for (QWidget* w : bar->findChildren<QWidget*>()) {
        if (w->isHidden() || w->parentWidget() != bar)
            continue;
        EXPECT_TRUE(bar->rect().contains(w->geometry())) << w->objectName().toStdString();
    }
    if (const QByteArray shot = qgetenv("KARVELIN_SHOT"); !shot.isEmpty())
        window.grab().save(QString::fromLocal8Bit(shot));

    // The whole page: no wider than the width fit; a zoom of one's own leaves the fitting.
    bar->FitPageBtn->click();
    EXPECT_LE(bar->Zoom(), fitted() + 0.5);
    bar->LargerBtn->click();
    EXPECT_EQ(viewer->ZoomMode(), TPdfPageView::TZoomMode::Custom);
    EXPECT_DOUBLE_EQ(viewer->ZoomFactor() * 100, bar->Zoom());
}

} // namespace

namespace {

// A page tree whose node lists itself among its kids: the library never finishes loading it.
QByteArray LoopingPdf()
{
    return BuildPdf({"<< /Type /Catalog /Pages 2 0 R >>",
                     "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                     "<< /Type /Pages /Parent 2 0 R /Kids [2 0 R 3 0 R] /Count 1 >>"});
}

QByteArray PdfOfPages(int pages)
{
    QList<QByteArray> objects{"<< /Type /Catalog /Pages 2 0 R >>", QByteArray(),
                              "<< /Length 0 >>\nstream\n\nendstream"};
    QByteArray kids;
    for (int i = 0; i < pages; ++i) {
        kids += QByteArray::number(i + 4) + " 0 R ";
        objects << "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Contents 3 0 R >>";
    }
    objects[1] = "<< /Type /Pages /Kids [" + kids + "] /Count " + QByteArray::number(pages) + " >>";
    return BuildPdf(objects);
}

// A page measured from the file before the PDF library lays it out: the operators of every kind
// the library reads for it, found through the page tree whatever way the file keeps its objects.
TEST(PdfTextSize, ThePagesOperatorsAreCountedFromTheFile)
{
    const auto content = [](const QByteArray& ops) { return CompressedStream(ops); };
    const QByteArray text = "BT (a) Tj [(b) 10 (c)] TJ (d) ' 1 2 (e) \" (not Tj) Tj ET";
    // Pages in a tree of two levels; the second page's content in two streams.
    const QByteArray tree = BuildPdf(
        {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 3 >>",
         "<< /Type /Pages /Parent 2 0 R /Kids [5 0 R] /Count 1 >>",
         "<< /Type /Pages /Parent 2 0 R /Kids [6 0 R 7 0 R] /Count 2 >>",
         "<< /Type /Page /Contents 8 0 R >>", "<< /Type /Page /Contents [8 0 R 9 0 R] >>",
         "<< /Type /Page >>", content("(x) Tj"), content(text)});
    // The catalogue and the pages packed in an object stream, the root named by a
    // cross-reference stream rather than a trailer.
    QByteArray objStm = "<< /Type /Catalog /Pages 3 0 R >>     "
                        "<< /Type /Pages /Kids [4 0 R] /Count 1 >>"
                        "<< /Type /Page /Contents 5 0 R >>";
    objStm = "2 0 3 38 4 79 " + objStm;
    const QByteArray withObjStm =
        "%PDF-1.5\n1 0 obj\n<< /Type /ObjStm /N 3 /First 14 /Length " +
        QByteArray::number(objStm.size()) + " >>\nstream\n" + objStm +
        "\nendstream\nendobj\n5 0 obj\n" + content(text) +
        "\nendobj\n6 0 obj\n<< /Type /XRef /Root 2 0 R /Size 7 /Length 0 >>\nstream\n\n"
        "endstream\nendobj\nstartxref\n0\n%%EOF\n";
    const qint64 over = PdfPageOperatorLimit + 1; // stands for "beyond the limit"
    const struct
    {
        const char* Name;
        QByteArray Pdf;
        int Page;
        std::optional<qint64> Count;
    } cases[] = {
        {"the text bomb", PdfOfHugePageText(), 1, over},
        {"a long page", PdfOfLongPage(60000), 1, 60005}, // its lines, BT, Tf, Td, TL and ET
        {"the first of a tree", tree, 1, 1},
        {"the second, two streams read as one", tree, 2, 8},
        {"a page without content", tree, 3, 0},
        {"no such page", tree, 4, std::nullopt},
        {"objects in an object stream", withObjStm, 1, 7},
        {"a page tree that loops", LoopingPdf(), 1, std::nullopt},
        {"a filter it does not read",
         BuildPdf({"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                   "<< /Type /Page /Contents 4 0 R >>",
                   "<< /Length 4 /Filter /LZWDecode >>\nstream\nabcd\nendstream"}),
         1, std::nullopt},
        {"no PDF", QByteArray("no pdf"), 1, std::nullopt},
        {"millions of strokes and no text", PdfOfDrawing(1000000), 1, over},
    };
    for (const auto& c : cases) {
        const std::optional<qint64> count = PdfPageOperators(c.Pdf, c.Page);
        if (c.Count == over)
            EXPECT_GT(count.value_or(0), PdfPageOperatorLimit) << c.Name;
        else
            EXPECT_EQ(count, c.Count) << c.Name;
    }
    EXPECT_LE(60005, PdfPageOperatorLimit);
    // A content that decodes beyond the bound counts as too much.
    EXPECT_GT(*PdfPageOperators(PdfOfLongPage(2000), 1, 1000), PdfPageOperatorLimit);
    // A PDF written by Qt.
    EXPECT_GT(PdfPageOperators(MakePdf(QStringLiteral("Первая")), 1).value_or(0), 0);
}

// Text the PDF library reads where a page's own content does not show it is counted as if the
// page showed it: in a form drawn by "Do" (once for each drawing, forms inside forms too), in the
// content the cross-reference table names when a false object of its number follows the end of
// the file, and after an inline image whose data holds "EI (".
TEST(PdfTextSize, TextWhereverTheLibraryReadsItIsCounted)
{
    const int lines = 1000;
    // A form drawing a form and itself: the library draws the inner one, not itself again.
    const QByteArray nested = BuildPdf(
        {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
         "<< /Type /Page /Contents 4 0 R /Resources << /XObject << /Outer 5 0 R >> >> >>",
         CompressedStream("/Outer Do /Outer Do"),
         CompressedStream("/Inner Do /Outer Do /Inner Do",
                          "/Subtype /Form /Resources << /XObject << /Inner 6 0 R /Outer 5 0 R >> "
                          ">> "),
         CompressedStream(ShortLines(lines), "/Subtype /Form ")});
    // The false object in a file whose cross-reference is a stream (PNG rows, as writers keep
    // them), the page's object after the end too.
    const auto withXrefStream = [](int n) {
        QByteArray out("%PDF-1.5\n");
        QList<QByteArray> objects{
            "<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
            "<< /Type /Page /Parent 2 0 R /Contents 4 0 R >>", CompressedStream(ShortLines(n))};
        QList<qsizetype> offsets{0};
        for (int i = 0; i < objects.size(); ++i) {
            offsets << out.size();
            out += QByteArray::number(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
        }
        const qsizetype xref = out.size();
        QByteArray rows;
        uchar prior[5] = {0, 0, 0, 0, 0};
        for (int i = 0; i <= objects.size() + 1; ++i) {
            const qint64 off = i == 0 ? 0 : i <= objects.size() ? offsets[i] : xref;
            const uchar row[5] = {uchar(i == 0 ? 0 : 1), uchar(off >> 24), uchar(off >> 16),
                                  uchar(off >> 8), uchar(off)};
            rows += char(2); // each byte the one above plus this
            for (int k = 0; k < 5; ++k)
                rows += char(uchar(row[k] - prior[k]));
            std::copy(row, row + 5, prior);
        }
        out +=
            QByteArray::number(objects.size() + 1) + " 0 obj\n" +
            CompressedStream(rows, "/Type /XRef /Size " + QByteArray::number(objects.size() + 2) +
                                       " /W [1 4 0] /Root 1 0 R /DecodeParms << /Columns 5 "
                                       "/Predictor 12 >> ") +
            "\nendobj\nstartxref\n" + QByteArray::number(xref) + "\n%%EOF\n";
        return out + "3 0 obj\n<< /Type /Page /Contents 9 0 R >>\nendobj\n4 0 obj\n<< /Length 0 "
                     ">>\nstream\n\nendstream\nendobj\n9 0 obj\n<< /Length 0 >>\nstream\n\n"
                     "endstream\nendobj\n";
    };
    // A filtered inline image: its end is known only by decoding it, so what follows it is read
    // word by word.
    const QByteArray filtered =
        BuildPdf({"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                  "<< /Type /Page /Contents 4 0 R >>",
                  CompressedStream("BI /W 4 /H 4 /BPC 8 /CS /G /F /Fl ID " +
                                   qCompress("EI (", 9).mid(4) + "\nEI\n" + ShortLines(lines))});
    const struct
    {
        const char* Name;
        QByteArray Pdf;
        qint64 AtLeast;
    } cases[] = {
        {"text in a form", PdfOfTextInAForm(lines), lines},
        {"a form drawn three times", PdfOfTextInAForm(lines, 3), 3 * lines},
        {"forms in forms, one drawing itself", nested, 4 * lines},
        {"a false object after the end", PdfWithAFalseObjectAfterTheEnd(lines), lines},
        {"a false object after a cross-reference stream", withXrefStream(lines), lines},
        {"text after an inline image holding EI (", PdfOfTextAfterAnInlineImage(lines), lines},
        {"text after a filtered inline image", filtered, lines},
    };
    for (const auto& c : cases) {
        const std::optional<qint64> count = PdfPageOperators(c.Pdf, 1);
        ASSERT_TRUE(count) << c.Name;
        EXPECT_GE(*count, c.AtLeast) << c.Name;
        EXPECT_LT(*count, c.AtLeast + 50) << c.Name; // the count of what is there, not a guess
    }
    // The same at the sizes that kept the window waiting: beyond the limit.
    for (const QByteArray& pdf : {PdfOfTextInAForm(200000), PdfWithAFalseObjectAfterTheEnd(200000),
                                  PdfOfTextAfterAnInlineImage(200000)})
        EXPECT_GT(PdfPageOperators(pdf, 1).value_or(0), PdfPageOperatorLimit);
}

// The viewer draws whichever page is shown: a document is as large as its largest page.
TEST(PdfTextSize, TheLargestPageOfTheDocumentIsItsSize)
{
    const QByteArray pdf = BuildPdf(
        {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 >>",
         "<< /Type /Page /Parent 2 0 R /Contents 5 0 R >>",
         "<< /Type /Page /Parent 2 0 R /Contents 6 0 R >>", CompressedStream("(a) Tj"),
         CompressedStream(ShortLines(200000))});
    EXPECT_EQ(PdfPageOperators(pdf, 1), 1);
    EXPECT_GT(PdfLargestPageOperators(pdf).value_or(0), PdfPageOperatorLimit);
    EXPECT_EQ(PdfLargestPageOperators(PdfOfLongPage(100)), 105);
    EXPECT_EQ(PdfLargestPageOperators(LoopingPdf()), std::nullopt);
}

class PdfLimits : public ::testing::Test
{
protected:
    void SetUp() override
    {
        FLimit = PdfLoadTimeLimit();
        FMemory = PdfMemoryLimit();
        SetPdfLoadTimeLimit(5000);
    }
    void TearDown() override
    {
        SetPdfLoadTimeLimit(FLimit);
        SetPdfPageTimeLimit(0);
        SetPdfMemoryLimit(FMemory);
        SetPdfProbeProgram(QString());
    }
    static QLabel* Failed(QWidget* panel)
    {
        return panel->findChild<QLabel*>(QStringLiteral("PdfFailedL"));
    }
    int FLimit = 0;
    int FMemory = 0;
    TScriptedDialogs Dialogs_;
};

TEST_F(PdfLimits, ALoopingPageTreeCannotBeShownAndTheProgramGoesOn)
{
    const QByteArray looping = LoopingPdf();
    ASSERT_EQ(looping.size(), 335);
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("петля.pdf"));
    {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(looping);
    }
    TPdfViewForm form;
    form.show();
    ASSERT_TRUE(form.ShowBlob(MakePdf(QStringLiteral("Первая"))));
    for (const bool fromFile : {false, true}) {
        SCOPED_TRACE(fromFile ? "a file" : "a BLOB");
        const bool turned = TurnedWhile(
            [&] {
                EXPECT_TRUE(fromFile ? form.ShowFile(file) : form.ShowBlob(looping));
                EXPECT_FALSE(WaitPdfLoaded(form.Document()));
            },
            [&] { return Loading(form); });
        EXPECT_TRUE(turned) << "the window handled nothing while the helper worked";
        EXPECT_FALSE(form.Viewer());
        ASSERT_TRUE(Failed(form.Panel()));
        EXPECT_FALSE(Failed(form.Panel())->isHidden());
        EXPECT_EQ(Failed(form.Panel())->text(), PdfCannotBeShownText);
        EXPECT_EQ(form.Document()->PageCount(), 0);
        // The next good PDF is shown in its place.
        ASSERT_TRUE(form.ShowBlob(MakePdf(QStringLiteral("Снова"))));
        EXPECT_TRUE(form.Viewer());
        EXPECT_TRUE(Failed(form.Panel())->isHidden());
        EXPECT_TRUE(
            WaitPdfPageText(form.Document(), 1).join(u' ').contains(QStringLiteral("Снова")));
    }
    // What is no PDF at all keeps the previous viewer, as before; bytes that begin as a PDF and
    // are none say so in its place.
    EXPECT_FALSE(form.ShowBlob("no pdf"));
    EXPECT_TRUE(form.Viewer());
    ASSERT_TRUE(form.ShowBlob("%PDF-1.4\nno pdf after all"));
    EXPECT_FALSE(WaitPdfLoaded(form.Document()));
    EXPECT_EQ(form.Document()->Status(), TPdfDocument::TStatus::NotPdf);
    EXPECT_FALSE(form.Viewer());
    EXPECT_FALSE(Failed(form.Panel())->isHidden());
}

// A page of more text than a page can be shown with is refused by its size, however much time and
// memory are left, and its text is never read.
TEST_F(PdfLimits, APageOfHugeTextCannotBeShownAndItsTextIsNeverRead)
{
    const QByteArray huge = PdfOfHugePageText();
    ASSERT_LT(huge.size(), 400 * 1024);
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("текст.pdf"));
    {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(huge);
    }
    // Under the test's short time limit, and with time and memory to spare.
    for (const bool spare : {false, true}) {
        SCOPED_TRACE(spare ? "time and memory to spare" : "the short time limit");
        if (spare) {
            SetPdfLoadTimeLimit(120000);
            SetPdfMemoryLimit(4096);
        }
        TPdfViewForm form;
        form.show();
        ASSERT_TRUE(form.ShowBlob(MakePdf(QStringLiteral("Первая"))));
        for (const bool fromFile : {false, true}) {
            SCOPED_TRACE(fromFile ? "a file" : "a BLOB");
            EXPECT_TRUE(fromFile ? form.ShowFile(file) : form.ShowBlob(huge));
            EXPECT_FALSE(WaitPdfLoaded(form.Document()));
            EXPECT_EQ(form.Document()->Status(), TPdfDocument::TStatus::CannotBeShown);
            EXPECT_FALSE(form.Viewer());
            ASSERT_TRUE(Failed(form.Panel()));
            EXPECT_EQ(Failed(form.Panel())->text(), PdfCannotBeShownText);
            QTextEdit rich;
            PdfTextToRichEdit(&rich, form.Document());
            EXPECT_TRUE(rich.toPlainText().isEmpty());
            ASSERT_TRUE(form.ShowBlob(MakePdf(QStringLiteral("Снова"))));
            EXPECT_TRUE(
                WaitPdfPageText(form.Document(), 1).join(u' ').contains(QStringLiteral("Снова")));
            EXPECT_TRUE(WaitPdfPageText(form.Document(), 2)
                            .join(u' ')
                            .contains(QStringLiteral("Страница 2")));
        }
    }
}

// A long page of short lines is shown with its text, however long its text takes to read.
TEST_F(PdfLimits, ALongPageOfShortLinesIsShownWithItsText)
{
    SetPdfLoadTimeLimit(60000);
    TPdfViewForm form;
    form.show();
    ASSERT_TRUE(form.ShowBlob(PdfOfLongPage(20000)));
    ASSERT_TRUE(WaitPdfLoaded(form.Document()));
    EXPECT_TRUE(form.Viewer());
    const QStringList text = WaitPdfPageText(form.Document(), 1);
    ASSERT_FALSE(text.isEmpty());
    EXPECT_TRUE(text.first().startsWith(QStringLiteral("Line 0"))) << text.first().toStdString();
}

// PDFs from outside whose pages pass the measure and keep the PDF library busy for minutes (or take
// all the memory it can get) though their files are small: content behind two filters, a tiling
// pattern, glyphs drawn by procedures, content split over forty thousand streams. The window goes
// on while the helper works on each; the page is said not to be shown; the next PDF is shown with
// its pages and text.
TEST_F(PdfLimits, PagesBeyondTheirLimitsAreSaidAndTheWindowGoesOn)
{
    // A page has 3 s here: an ordinary one takes a fraction of a second, each of these many
    // seconds on any machine.
    SetPdfLoadTimeLimit(5000);
    SetPdfPageTimeLimit(3000);
    const struct
    {
        const char* Name;
        QByteArray Pdf;
    } cases[] = {
        {"pdf-drawing-in-two-filters", PdfOfDrawingInTwoFilters(3000000)},
        {"pdf-tiling-pattern", PdfOfTilingPattern()},
        {"pdf-glyph-procedures", PdfOfGlyphProcedures()},
        {"pdf-forty-thousand-streams", PdfOfManyStreams(40000)},
    };
    TPdfViewForm form;
    form.resize(800, 700);
    form.show();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        ASSERT_LT(c.Pdf.size(), 4 * 1024 * 1024);
        // Not refused by the measure: the limits of the helper are what keeps the window going.
        EXPECT_LE(PdfLargestPageOperators(c.Pdf).value_or(0), PdfPageOperatorLimit);
        const bool turned = TurnedWhile(
            [&] {
                ASSERT_TRUE(form.ShowBlob(c.Pdf));
                ASSERT_TRUE(WaitPdfLoaded(form.Document()));
                ASSERT_TRUE(form.Viewer());
                EXPECT_FALSE(WaitPdfPageShown(form.Viewer(), 0));
            },
            [&] { return PagePending(form, 0); });
        EXPECT_TRUE(turned) << "the window handled nothing while the helper worked";
        ASSERT_TRUE(form.Viewer());
        EXPECT_TRUE(form.Document()->PageNotShown(0));
        const QLabel* notice = form.Viewer()->Notice();
        EXPECT_FALSE(notice->isHidden());
        EXPECT_EQ(notice->text(), PdfPageNotShownText(1));
        SaveShot(form, c.Name);

        // The next PDF is shown with its pages and text.
        ASSERT_TRUE(form.ShowBlob(MakePdf(QStringLiteral("Следующий"))));
        ASSERT_TRUE(WaitPdfLoaded(form.Document()));
        EXPECT_TRUE(WaitPdfPageShown(form.Viewer(), 0));
        EXPECT_TRUE(form.Viewer()->Notice()->isHidden());
        EXPECT_TRUE(WaitPdfPageText(form.Document(), 1)
                        .join(u' ')
                        .contains(QStringLiteral("Следующий")));
    }
}

// A helper standing in for karvelin-pdfprobe: a script that reads the PDF and does as told.
QString ScriptHelper(const QTemporaryDir& dir, const char* name, const QByteArray& script)
{
    const QString path = dir.filePath(QLatin1String(name));
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("#!/bin/sh\n" + script);
    f.close();
    f.setPermissions(f.permissions() | QFileDevice::ExeOwner);
    return path;
}

// A helper of two pages that renders the first (white) and hangs on the second, and reads the
// text of the first; started again after each stop, it says how often it was started.
const QByteArray TwoPagesOneHangs =
    "read n; head -c \"$n\" > /dev/null\n"
    "echo started >> \"$0.starts\"\n"
    "printf 'pages 2 2\\n595 842\\n595 842\\n'\n"
    "while read what page w h r; do\n"
    "  case \"$what $page\" in\n"
    "    'render 0') printf 'image 0 %s %s\\n' \"$w\" \"$h\"; head -c $((w * h * 4)) /dev/zero "
    "| tr '\\000' '\\377';;\n"
    "    'render 1'|'text 1') sleep 60;;\n"
    "    'text 0') printf 'text 0 13\\nLine 0\\nLine 1';;\n"
    "  esac\n"
    "done\n";

// The clock stops a helper still loading at the load limit, and one still on a page (its picture
// or its text) at the page limit; the page is said, the helper is started again for the other
// pages, and what they ask is answered.
TEST_F(PdfLimits, TheClockStopsTheLoadingAndAPagePastTheirTime)
{
    QTemporaryDir dir;
    SetPdfLoadTimeLimit(500);
    ASSERT_EQ(PdfPageTimeLimit(), 1500);
    TPdfViewForm form;
    form.resize(600, 500);
    form.show();

    SetPdfProbeProgram(ScriptHelper(dir, "loading.sh", "sleep 60\n"));
    bool turned = TurnedWhile(
        [&] {
            ASSERT_TRUE(form.ShowBlob(MakePdf(QStringLiteral("Первая"))));
            EXPECT_FALSE(WaitPdfLoaded(form.Document()));
        },
        [&] { return Loading(form); });
    EXPECT_TRUE(turned) << "the window handled nothing while the helper worked";
    EXPECT_EQ(form.Document()->Status(), TPdfDocument::TStatus::CannotBeShown);
    EXPECT_FALSE(Failed(form.Panel())->isHidden());

    const QString helper = ScriptHelper(dir, "hangs.sh", TwoPagesOneHangs);
    SetPdfProbeProgram(helper);
    ASSERT_TRUE(form.ShowBlob(MakePdf(QStringLiteral("Первая"))));
    ASSERT_TRUE(WaitPdfLoaded(form.Document()));
    TPdfPageView* viewer = form.Viewer();
    ASSERT_TRUE(WaitPdfPageShown(viewer, 0));
    turned = TurnedWhile(
        [&] {
            viewer->GoToPage(1);
            EXPECT_FALSE(WaitPdfPageShown(viewer, 1));
        },
        [&] { return PagePending(form, 1); });
    EXPECT_TRUE(turned) << "the window handled nothing while the helper worked";
    EXPECT_TRUE(form.Document()->PageNotShown(1));
    EXPECT_EQ(viewer->Notice()->text(), PdfPageNotShownText(2));
    // Its text is not read either; the first page's is, by a helper started again.
    EXPECT_TRUE(WaitPdfPageText(form.Document(), 2).isEmpty());
    EXPECT_EQ(WaitPdfPageText(form.Document(), 1), (QStringList{"Line 0", "Line 1"}));
    QFile starts(helper + QStringLiteral(".starts"));
    ASSERT_TRUE(starts.open(QIODevice::ReadOnly));
    EXPECT_EQ(starts.readAll().count('\n'), 3); // the load, after the picture, after the text
    // The page not shown is not asked for again, and the first is shown as before.
    viewer->GoToPage(0);
    EXPECT_TRUE(WaitPdfPageShown(viewer, 0));
    SaveShot(form, "pdf-page-not-rendered-in-time");
}

// A file replaced while the helper works on it: the bytes read once are the bytes shown, not
// whatever the file holds by then (the helper here replaces the file before it reads them).
TEST_F(PdfLimits, AFileReplacedWhileShownShowsWhatWasRead)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("результат.pdf"));
    const QString hostile = dir.filePath(QStringLiteral("hostile.pdf"));
    const auto write = [](const QString& name, const QByteArray& bytes) {
        QFile f(name);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    };
    write(file, MakePdf(QStringLiteral("Проверенный")));
    write(hostile, PdfOfHugePageText());
    const QByteArray probe = PdfProbeProgram().toLocal8Bit();
    ASSERT_FALSE(probe.isEmpty());
    SetPdfProbeProgram(ScriptHelper(dir, "replaces.sh",
                                    "cp '" + hostile.toLocal8Bit() + "' '" + file.toLocal8Bit() +
                                        "'\nexec '" + probe + "'\n"));
    TPdfViewForm form;
    form.show();
    ASSERT_TRUE(form.ShowFile(file));
    ASSERT_TRUE(WaitPdfLoaded(form.Document()));
    ASSERT_EQ(QFile(file).size(), QFile(hostile).size()); // the file was replaced meanwhile
    EXPECT_EQ(form.Document()->PageCount(), 2);
    EXPECT_TRUE(
        WaitPdfPageText(form.Document(), 1).join(u' ').contains(QStringLiteral("Проверенный")));
    SaveShot(form, "pdf-file-replaced-while-shown");
}

TEST_F(PdfLimits, AHundredThousandPagesAreShownAPageAtATime)
{
    SetPdfLoadTimeLimit(30000);
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("big.pdf"));
    {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(PdfOfPages(100000));
    }
    QWidget panel;
    TPdfDocument document;
    QPointer<TPdfPageView> viewer;
    TPdfControlBar bar(&document);
    ASSERT_TRUE(ShowPdfFile(file, &document, viewer, &panel));
    bar.SetViewer(viewer);
    panel.resize(800, 600);
    panel.show();
    ASSERT_TRUE(WaitPdfLoaded(&document));
    EXPECT_EQ(document.PageCount(), 100000);
    EXPECT_EQ(viewer->PageMode(), TPdfPageView::TPageMode::SinglePage);
    bar.LastBtn->click();
    EXPECT_EQ(bar.StatusL->text(), QStringLiteral("Страница 100000 из 100000"));
    EXPECT_TRUE(WaitPdfPageShown(viewer, 99999));

    // A short one is laid out whole, as before.
    ASSERT_TRUE(ShowPdfFromBlob(MakePdf(QStringLiteral("Первая")), &document, viewer, &panel));
    ASSERT_TRUE(WaitPdfLoaded(&document));
    EXPECT_EQ(viewer->PageMode(), TPdfPageView::TPageMode::MultiPage);
}

// Printing asks the helper for each page in turn; the window goes on meanwhile.
TEST_F(PdfLimits, APrintedPdfIsRenderedByTheHelper)
{
    QTemporaryDir dir;
    const QString printed = dir.filePath(QStringLiteral("printed.pdf"));
    const TPrintSetupHook previous = SetPrintSetupHook([&](QPrinter& printer) {
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(printed);
        return true;
    });
    const auto restore = qScopeGuard([&] { SetPrintSetupHook(previous); });
    TPdfDocument document;
    EXPECT_FALSE(PrintPdf(&document, QStringLiteral("пусто")));
    document.Load(MakePdf(QStringLiteral("На печать")));
    ASSERT_TRUE(WaitPdfLoaded(&document));
    ASSERT_TRUE(PrintPdf(&document, QStringLiteral("Заключение.pdf")));
    EXPECT_TRUE(PdfPrinting(&document));
    WaitPdfPrinted(&document);
    EXPECT_EQ(RichPrinter().docName(), QStringLiteral("Заключение.pdf"));
    // What was printed holds the two pages, as pictures of them.
    TPdfDocument check;
    QFile f(printed);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    check.Load(f.readAll());
    ASSERT_TRUE(WaitPdfLoaded(&check));
    EXPECT_EQ(check.PageCount(), 2);
}

} // namespace
