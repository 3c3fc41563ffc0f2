// A PDF stored in FILES shown in the viewer from its BLOB, from a file, and its page text.
// With KARVELIN_SHOT set to a file name, the viewer window is shown and saved there.

#include "LibFixture.h"
#include "PdfSamples.h"

#include "core/ui/Dialogs.h"
#include "core/ui/PdfView.h"

#include <QApplication>
#include <QBuffer>
#include <QFile>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPainter>
#include <QPdfDocument>
#include <QPdfView>
#include <QPdfWriter>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <QTextEdit>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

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
    TScriptedDialogs Dialogs_;
};

TEST_P(PdfView, PdfStoredInABlobOpensInTheViewer)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("Заключение.pdf"));
    {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(MakePdf(QStringLiteral("Заключение врача")));
    }
    double key = 0;
    ASSERT_TRUE(Lib->SaveFileData(file, key, false));
    TQuery q(Db());
    q.SetSql(QStringLiteral("select FIL_DATA from FILES where FIL_NO = :No"));
    q.SetParam(QStringLiteral("No"), key);
    q.Open();
    const QByteArray blob = q.FieldByName(QStringLiteral("FIL_DATA")).AsBytes();
    q.Close();

    TPdfViewForm form;
    ASSERT_TRUE(form.ShowBlob(blob));
    QPointer<QPdfView> first = form.Viewer();
    ASSERT_TRUE(first);
    EXPECT_EQ(first->parentWidget(), form.Panel());
    EXPECT_EQ(form.Document()->pageCount(), 2);
    EXPECT_DOUBLE_EQ(first->zoomFactor(), 0.5);
    EXPECT_EQ(first->zoomMode(), QPdfView::ZoomMode::Custom);
    const QStringList lines = GetPdfPageText(form.Document(), 1);
    EXPECT_TRUE(lines.join(u' ').contains(QStringLiteral("Заключение врача")))
        << lines.join(u'|').toStdString();
    EXPECT_TRUE(
        GetPdfPageText(form.Document(), 2).join(u' ').contains(QStringLiteral("Страница 2")));
    EXPECT_TRUE(GetPdfPageText(form.Document(), 3).isEmpty());
    QTextEdit rich;
    PdfTextToRichEdit(&rich, form.Document());
    EXPECT_TRUE(rich.toPlainText().contains(QStringLiteral("Иванов Иван")));

    if (const QByteArray shot = qgetenv("KARVELIN_SHOT"); !shot.isEmpty()) {
        form.resize(900, 800);
        form.show();
        QTest::qWait(1500);
        form.grab().save(QString::fromLocal8Bit(shot));
        QTest::qWait(qEnvironmentVariableIntValue("KARVELIN_SHOT_WAIT"));
    }

    // An empty BLOB shows nothing and keeps the viewer; so does one that is no PDF.
    EXPECT_FALSE(form.ShowBlob(QByteArray()));
    EXPECT_EQ(form.Viewer(), first.data());
    // A second PDF replaces the viewer.
    ASSERT_TRUE(form.ShowBlob(MakePdf(QStringLiteral("Второй документ"))));
    QApplication::processEvents();
    EXPECT_FALSE(first);
    ASSERT_TRUE(form.Viewer());
    EXPECT_TRUE(
        GetPdfPageText(form.Document(), 1).join(u' ').contains(QStringLiteral("Второй документ")));
    QPointer<QPdfView> second = form.Viewer();
    EXPECT_FALSE(form.ShowBlob(QByteArray("not a pdf at all")));
    EXPECT_TRUE(GetPdfPageText(form.Document(), 1).isEmpty());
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
    EXPECT_TRUE(GetPdfPageText(form.Document(), 1).join(u' ').contains(QStringLiteral("Из файла")));
    const QString missing = dir.filePath(QStringLiteral("нет.pdf"));
    EXPECT_FALSE(form.ShowFile(missing));
    ASSERT_EQ(Dialogs_.ShownTexts().size(), 1);
    EXPECT_TRUE(Dialogs_.ShownTexts()[0].startsWith(QStringLiteral("Файл ") + missing +
                                                    QStringLiteral(" не найден.")));
    EXPECT_TRUE(GetPdfPageText(nullptr, 1).isEmpty());
}

KV_INSTANTIATE_ENGINES(PdfView);

} // namespace

namespace {

TEST(PdfControlBar, PagesZoomAndRotation)
{
    QWidget panel;
    QPdfDocument document;
    QPointer<QPdfView> viewer;
    ASSERT_TRUE(ShowPdfFromBlob(MakePdf(QStringLiteral("Первая")), &document, viewer, &panel));
    TPdfControlBar bar(&document);
    bar.SetViewer(viewer);
    EXPECT_EQ(bar.PagesL->text(), QStringLiteral(" из 2"));
    EXPECT_EQ(bar.StatusL->text(), QStringLiteral("Страница 1 из 2"));
    EXPECT_FALSE(bar.PriorBtn->isEnabled());
    EXPECT_TRUE(bar.NextBtn->isEnabled());
    bar.LastBtn->click();
    EXPECT_EQ(bar.Page(), 2);
    EXPECT_FALSE(bar.LastBtn->isEnabled());
    bar.GoToPage(9); // beyond the end: the last page
    EXPECT_EQ(bar.Page(), 2);

    bar.SetZoom(60);
    bar.LargerBtn->click();
    EXPECT_EQ(bar.Zoom(), 75);
    bar.SmallerBtn->click();
    EXPECT_EQ(bar.Zoom(), 50);
    bar.ZoomE->setText(QStringLiteral("0"));
    Q_EMIT bar.ZoomE->editingFinished();
    EXPECT_EQ(bar.Zoom(), 1); // never below 1
    EXPECT_FALSE(bar.SmallerBtn->isEnabled());

    // A rotated page is rendered in the viewer's place; the reset shows the viewer again.
    bar.SetZoom(50);
    bar.RotateBtn->click();
    EXPECT_EQ(bar.Rotation(), 90);
    EXPECT_FALSE(bar.RotatedL->pixmap().isNull());
    EXPECT_GT(bar.RotatedL->pixmap().width(),
              bar.RotatedL->pixmap().height()); // a portrait page lies
    for (int i = 0; i < 3; ++i)
        bar.RotateBtn->click();
    EXPECT_EQ(bar.Rotation(), 0);
    bar.RotateBtn->click();
    bar.ResetRotBtn->click();
    EXPECT_EQ(bar.Rotation(), 0);
    EXPECT_FALSE(viewer->isHidden());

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
    QPdfDocument document;
    QPointer<QPdfView> viewer;
    ASSERT_TRUE(ShowPdfFromBlob(MakePdf(QStringLiteral("Первая")), &document, viewer, panel));
    auto* bar = new TPdfControlBar(&document, &window);
    bar->SetViewer(viewer);
    column->addWidget(bar);
    column->addWidget(panel, 1);
    window.resize(900, 700);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    EXPECT_EQ(bar->ZoomE->text(), QStringLiteral("50"));

    // The page at 100% is as wide as its points at the screen's resolution.
    const double pageWidth = document.pagePointSize(0).width() *
                             QGuiApplication::primaryScreen()->logicalDotsPerInch() / 72.0;
    const auto fitted = [&] {
        const QMargins m = viewer->documentMargins();
        return (viewer->viewport()->width() - m.left() - m.right()) / pageWidth * 100;
    };
    bar->FitWidthBtn->click();
    QApplication::processEvents();
    EXPECT_NEAR(bar->Zoom(), fitted(), 0.5);
    EXPECT_NE(bar->ZoomE->text(), QStringLiteral("50"));
    EXPECT_NEAR(QLocale::c().toDouble(bar->ZoomE->text()), bar->Zoom(), 0.01);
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
    EXPECT_EQ(viewer->zoomMode(), QPdfView::ZoomMode::Custom);
    EXPECT_DOUBLE_EQ(viewer->zoomFactor() * 100, bar->Zoom());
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

class PdfLimits : public ::testing::Test
{
protected:
    void SetUp() override
    {
        FLimit = PdfLoadTimeLimit();
        FMemory = PdfMemoryLimit();
        SetPdfLoadTimeLimit(1500);
    }
    void TearDown() override
    {
        SetPdfLoadTimeLimit(FLimit);
        SetPdfMemoryLimit(FMemory);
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
    EXPECT_EQ(CheckPdfOutside(file), TPdfCheck::TooSlow);

    TPdfViewForm form;
    ASSERT_TRUE(form.ShowBlob(MakePdf(QStringLiteral("Первая"))));
    for (const bool fromFile : {false, true}) {
        SCOPED_TRACE(fromFile ? "a file" : "a BLOB");
        EXPECT_FALSE(fromFile ? form.ShowFile(file) : form.ShowBlob(looping));
        EXPECT_FALSE(form.Viewer());
        ASSERT_TRUE(Failed(form.Panel()));
        EXPECT_FALSE(Failed(form.Panel())->isHidden());
        EXPECT_EQ(Failed(form.Panel())->text(), PdfCannotBeShownText);
        EXPECT_EQ(form.Document()->pageCount(), 0);
        // The next good PDF is shown in its place.
        ASSERT_TRUE(form.ShowBlob(MakePdf(QStringLiteral("Снова"))));
        EXPECT_TRUE(form.Viewer());
        EXPECT_TRUE(Failed(form.Panel())->isHidden());
        EXPECT_TRUE(
            GetPdfPageText(form.Document(), 1).join(u' ').contains(QStringLiteral("Снова")));
    }
    // What is no PDF at all keeps the previous viewer, as before.
    EXPECT_EQ(CheckPdfOutside(QString(), "no pdf"), TPdfCheck::NotPdf);
    EXPECT_FALSE(form.ShowBlob("no pdf"));
    EXPECT_TRUE(form.Viewer());
}

// The page's text is read under the check's limits too: beyond them the PDF cannot be shown, and
// the text of a PDF that can comes from the check.
TEST_F(PdfLimits, APageOfHugeTextCannotBeShownAndItsTextIsNeverReadHere)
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
    // Beyond the time limit, and beyond the memory limit with time to spare.
    for (const bool byMemory : {false, true}) {
        SCOPED_TRACE(byMemory ? "the memory limit" : "the time limit");
        if (byMemory) {
            SetPdfLoadTimeLimit(120000);
            SetPdfMemoryLimit(256);
        }
        TPdfViewForm form;
        ASSERT_TRUE(form.ShowBlob(MakePdf(QStringLiteral("Первая"))));
        for (const bool fromFile : {false, true}) {
            SCOPED_TRACE(fromFile ? "a file" : "a BLOB");
            EXPECT_FALSE(fromFile ? form.ShowFile(file) : form.ShowBlob(huge));
            EXPECT_FALSE(form.Viewer());
            ASSERT_TRUE(Failed(form.Panel()));
            EXPECT_EQ(Failed(form.Panel())->text(), PdfCannotBeShownText);
            QTextEdit rich;
            PdfTextToRichEdit(&rich, form.Document());
            EXPECT_TRUE(rich.toPlainText().isEmpty());
            ASSERT_TRUE(form.ShowBlob(MakePdf(QStringLiteral("Снова"))));
            EXPECT_TRUE(
                GetPdfPageText(form.Document(), 1).join(u' ').contains(QStringLiteral("Снова")));
            EXPECT_TRUE(GetPdfPageText(form.Document(), 2)
                            .join(u' ')
                            .contains(QStringLiteral("Страница 2")));
        }
    }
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
    QPdfDocument document;
    QPointer<QPdfView> viewer;
    ASSERT_TRUE(ShowPdfFile(file, &document, viewer, &panel));
    EXPECT_EQ(document.pageCount(), 100000);
    EXPECT_EQ(viewer->pageMode(), QPdfView::PageMode::SinglePage);
    TPdfControlBar bar(&document);
    bar.SetViewer(viewer);
    panel.resize(800, 600);
    panel.show();
    bar.LastBtn->click();
    EXPECT_EQ(bar.StatusL->text(), QStringLiteral("Страница 100000 из 100000"));

    // A short one is laid out whole, as before.
    ASSERT_TRUE(ShowPdfFromBlob(MakePdf(QStringLiteral("Первая")), &document, viewer, &panel));
    EXPECT_EQ(viewer->pageMode(), QPdfView::PageMode::MultiPage);
}

} // namespace
