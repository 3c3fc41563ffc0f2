// The main window's printing and window handling, headless: the quick-print buttons print through
// the route the window installs at start, the printer set-up carries over to the following prints,
// grids take the user's font and the arrangement actions lay windows out.
#include "PdfText.h"
#include "TestDb.h"
#include "TestLogin.h"
#include "TestUi.h"
#include "core/db/Query.h"
#include "core/db/SharedQueries.h"
#include "core/lib/DotParams.h"
#include "core/lib/LibData.h"
#include "core/lib/Paths.h"
#include "core/lib/SheetReader.h"
#include "core/report/ExcelLib.h"
#include "core/report/PrintLib.h"
#include "core/report/QuickPrint.h"
#include "core/report/Report.h"
#include "core/report/ShippedTemplates.h"
#include "core/rtf/RtfCodec.h"
#include "core/shell/FormsRegistry.h"
#include "core/shell/Login.h"
#include "core/shell/LoginData.h"
#include "core/shell/Main.h"
#include "core/shell/MainActions.h"
#include "core/shell/MainState.h"
#include "core/shell/PreData.h"
#include "core/ui/BaseLibWindows.h"
#include "core/ui/Dialogs.h"
#include "core/ui/ModalRunner.h"
#include "schema/CreateDatabase.h"
#include "schema/InstallHooks.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QIcon>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QPushButton>
#include <QSettings>
#include <QSpinBox>
#include <QTableView>
#include <QTemporaryDir>
#include <QTextDocument>
#include <QToolBar>
#include <QUuid>
#include <QVBoxLayout>

namespace {

const QString AdminPassword = QStringLiteral("Пароль-1");

// The text is written as HTML and converted, so a test can state a template in one line. The file
// is closed when the function returns, so its content is on disk before the caller prints it.
void WriteRtf(const QString& path, const QString& html)
{
    QTextDocument doc;
    doc.setHtml(html);
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(DocumentToRtf(&doc));
}

// The window exists from SetUp on, but login is a separate step: some tests first change settings
// that the login reads, and others need no login at all.
class MainPrintTest : public TDbTest
{
protected:
    void SetUp() override
    {
        TDbTest::SetUp();
        PrepareLoginBase(TestDb(), AdminPassword);
        Main = std::make_unique<TMainForm>();
    }
    void TearDown() override
    {
        // The window is destroyed before its database is unregistered and the shared state is
        // cleared.
        Main.reset();
        SetMainDatabase(nullptr);
        MainState() = TMainState();
        // The font style is held outside the window, so it would otherwise carry over from the
        // grid font test into the next one.
        SetGridFontStyle({});
        TDbTest::TearDown();
    }

    // Uses the fixture's own connection, so it also works before the main window has logged in.
    void Exec(const QString& sql)
    {
        TQuery q(Db());
        q.SetSql(sql);
        q.ExecSql();
    }

    void LogIn()
    {
        // Each login consumes one scripted answer, so a test that logs in several times gets a new
        // one queued here every time.
        Runner.Queue(AdminLogin(TestDb().Params(), AdminPassword));
        Main->FormShow();
        ASSERT_TRUE(MainState().LoggedIn) << Dialogs_.ShownTexts().join(u'|').toStdString();
    }

    QAction* Action(const char* name) { return Main->Action(QLatin1String(name)); }

    std::unique_ptr<TMainForm> Main;
    TScriptedModalRunner Runner;
    TScriptedDialogs Dialogs_;
};

TEST_P(MainPrintTest, QuickPrintButtonPrintsTheFilledTemplateWithItsHeader)
{
    QTemporaryDir templates;
    QString clauses;
    // The 150 paragraphs make the document at least three A5 pages long, which the page numbering
    // check and the search for the last paragraph rely on.
    for (int i = 1; i <= 150; ++i)
        clauses += QStringLiteral("<p>Пункт %1. Пациент ознакомлен с планом лечения.</p>").arg(i);
    // The placeholder must come out as today's date, for example "Справка от 02.06.2025" on 2 June
    // 2025.
    WriteRtf(templates.filePath(QStringLiteral("spr.rtf")),
             QStringLiteral("<p>Справка от {DATE#D}</p>") + clauses);
    // The header is a separate template under a fixed name in the same folder. It is printed only
    // when the question about it is answered with Yes.
    WriteRtf(templates.filePath(QString::fromUtf8(TemplateHeaderFile)),
             QStringLiteral("<p><b>ООО «Клиника»</b></p>"));
    // Puts template 201 with two copies on the first quick-print button. This is done before the
    // login, which loads the settings.
    Exec(QStringLiteral("update PREFERENCES set PRE_DIR_TEMS = '%1/', PRE_DOT_NO1 = 201, "
                        "PRE_DOT_COPIES1 = 2 where PRE_NO = 100")
             .arg(templates.path()));
    // The option row names no template and no copies of its own, so the two copies expected below
    // come from the PREFERENCES row.
    Exec(QStringLiteral("update OPTIONS set OPT_DOT_NO1 = 0, OPT_DOT_COPIES1 = 0"));
    Exec(QStringLiteral("insert into DOCTEMPLETS (DOT_NO, DOT_NAME, DOT_FILENAME, DOT_PAPSIZE) "
                        "values (201, 'Справка', 'spr.rtf', 'A5')"));
    LogIn();

    // The printer of the test stands where the preview would open; the route is the window's.
    std::vector<TReportDocument> printed;
    // The sink writes to a local vector, so the previous one is put back as soon as the clicks are
    // done; otherwise a later print would reach a vector that is gone.
    const TReportSink previous =
        SetReportSink([&](const TReportDocument& document) { printed.push_back(document); });
    // Each click asks once whether to print the header. The answers therefore give printed[0] with
    // the header and printed[1] without it.
    for (const auto answer : {QMessageBox::Yes, QMessageBox::No}) {
        Dialogs_.QueueAnswer(answer);
        Main->QuickPrint->Button(1).PrintBtn->click();
    }
    SetReportSink(previous);
    EXPECT_TRUE(Dialogs_.AllAnswersUsed());
    // Fatal, because the loop below would pass without checking anything if nothing had been
    // printed.
    ASSERT_EQ(printed.size(), 2u) << Dialogs_.ShownTexts().join(u'|').toStdString();

    QTemporaryDir out;
    for (size_t i = 0; i < printed.size(); ++i) {
        SCOPED_TRACE(i == 0 ? "with the header" : "without it");
        const TReportDocument& document = printed[i];
        EXPECT_EQ(document.Setup().PaperKind(), TPaper::A5);
        EXPECT_EQ(document.Setup().CopyCount(), 2);
        // QMarginsF takes left, top, right, bottom: 30 mm at the left edge and 10 mm on the other
        // three.
        EXPECT_EQ(document.Setup().MarginsMm(), QMarginsF(30, 10, 10, 10));
        const QString pdf = out.filePath(QStringLiteral("spr%1.pdf").arg(i));
        ASSERT_TRUE(document.ExportPdf(pdf));
        const QStringList pages = PdfPageTexts(pdf);
        // Fatal, because the first and last pages are accessed directly below.
        ASSERT_GE(pages.size(), 3);
        // One comparison covers both documents: the header must be there for i = 0 and must be
        // absent for i = 1.
        EXPECT_EQ(pages[0].contains(QStringLiteral("ООО «Клиника»")), i == 0);
        EXPECT_TRUE(pages[0].contains(QStringLiteral("Справка от ") +
                                      QDate::currentDate().toString(u"dd.MM.yyyy")));
        // The index starts at 0 and the printed number at 1, so in a document of three pages index
        // 0 must carry "Стр. 1 из 3".
        for (int page = 0; page < pages.size(); ++page)
            EXPECT_TRUE(pages[page].contains(
                QStringLiteral("Стр. %1 из %2").arg(page + 1).arg(pages.size())));
        EXPECT_TRUE(pages.back().contains(QStringLiteral("Пункт 150.")));
        // A brace left in the text would mean a placeholder that was not filled.
        EXPECT_FALSE(pages.join(QString()).contains(u'{'));
    }

    // A template outside the templates folder is refused before anything is asked.
    Dialogs_.Clear();
    SetRtfFilePrinter(nullptr); // the route stays the window's: reinstalled below
    PrintRtfFile(QStringLiteral("/etc/passwd"), 9, 1, 0);
    // With no printer function set, the call ends without any dialog, so the single message
    // counted below comes from the route installed next.
    EXPECT_TRUE(Dialogs_.Shown().empty());
    InstallTemplatePrinting([] { return QStringLiteral("/nonexistent-templates"); });
    PrintRtfFile(QStringLiteral("/etc/passwd"), 9, 1, 0);
    ASSERT_EQ(Dialogs_.Shown().size(), 1u);
    // The one dialog is a message and not a question, which shows that the refusal comes before
    // the question about the header.
    EXPECT_FALSE(Dialogs_.Shown().front().IsQuestion);
}

TEST_P(MainPrintTest, NewInstallationListsTheShippedTemplatesAndPrintsTheClientCardFromThem)
{
    // The templates folder of the settings, given relative: it lies in the user's data folder and
    // is not there before the first login.
    const QString relative =
        QStringLiteral("Шаблоны-") + QUuid::createUuid().toString(QUuid::Id128).left(8);
    // Eight random characters make the folder name new for each run, so the check that it does not
    // exist yet holds even if an earlier run left its folder behind. The closing slash matters:
    // file names are appended directly to this string.
    const QString folder = UserDataFolder() + u'/' + relative + u'/';
    // Removes the folder however the test ends. A failed ASSERT returns early, and a removal on
    // the last line would then be skipped.
    struct TRemove
    {
        QString Dir;
        ~TRemove() { QDir(Dir).removeRecursively(); }
    } remove{folder};
    ASSERT_FALSE(QFileInfo::exists(folder));
    // Only the relative name is stored, without a slash. The login must turn it into the full path
    // with a closing slash, which the check after it compares.
    Exec(QStringLiteral("update PREFERENCES set PRE_DIR_TEMS = '%1' where PRE_NO = 100")
             .arg(relative));
    LogIn();
    ASSERT_EQ(Main->PreModule()->TemplatesDir, folder);

    // The folder is made with the shipped templates, and the catalogue lists each of them.
    const QStringList files = QDir(folder).entryList(QDir::Files, QDir::Name);
    // The comparison is sensitive to order, so ShippedTemplateFiles() has to give its names in the
    // same order as the directory listing sorted by name.
    EXPECT_EQ(files, ShippedTemplateFiles());
    // The names are also spelled out because the comparison above would still hold if a template
    // disappeared from the shipped list and the folder alike.
    for (const char* name : {"Карта клиента.rtf",
                             "Заголовок QRT.rtf",
                             "Договор шапка.rtf",
                             "Договор 3 подвал.rtf",
                             "Счет шапка.rtf",
                             "Счет подвал.rtf",
                             "Талон пациента.rtf",
                             "Талон поселения.rtf",
                             "Медицинская карта (титульный лист).rtf",
                             "Медицинская карта (вкладной лист).rtf",
                             "Счет Excel.xls",
                             "Отчет Excel.xls",
                             "Отчет Excel 1.xls",
                             "Табель.xls",
                             "Контакты и события.xls",
                             "Статистика по оплате - детальный перечень.xls",
                             "Статистика по оплате - сводка по персонам.xls",
                             "Статистика по оплате - сводка по дням.xls",
                             "Статистика по услугам - детальный перечень.xls",
                             "Статистика по услугам - сводка по услугам.xls",
                             "Статистика по услугам - сводка по специалистам.xls",
                             "Статистика по услугам - сводка по клиентам.xls",
                             "Статистика по зарплате - детальный перечень по специалистам 1.xls",
                             "Статистика по зарплате - детальный перечень по специалистам 2.xls",
                             "Статистика по зарплате - сводка по специалистам 1.xls",
                             "Статистика по зарплате - сводка по специалистам 2.xls",
                             "Статистика по зарплате - общая ведомость.xls"})
        EXPECT_TRUE(files.contains(QString::fromUtf8(name))) << name;
    QStringList listed;
    TQuery q(Db());
    // Rows of type 0 are expected to be exactly the .rtf documents; the workbooks must not turn up
    // among them.
    q.SetSql(QStringLiteral("select DOT_FILENAME from DOCTEMPLETS where DOT_TYPE = 0"));
    for (q.Open(); !q.Eof(); q.Next())
        listed << q.Fields(0).AsString();
    q.Close();
    // The query sets no order, so the names are sorted before they are compared with the files,
    // which are already in name order. A template listed twice would make the list longer and fail
    // the comparison.
    listed.sort();
    QStringList documents;
    for (const QString& file : files)
        if (file.endsWith(QStringLiteral(".rtf")))
            documents << file;
    EXPECT_EQ(listed, documents);
    // The invoice's workbook is one the spreadsheet layer reads.
    TSheetData invoice;
    QString error;
    EXPECT_TRUE(ReadSheet(folder + QStringLiteral("Счет Excel.xls"), QStringLiteral("Sheet1"),
                          invoice, &error))
        << error.toStdString();
    EXPECT_EQ(invoice.Cell(1, 1), QStringLiteral("СЧЕТ"));
    // Every shipped workbook is one the spreadsheet layer reads, its sheet "Sheet1" titled, and
    // the exports find it by the name they ask for.
    for (const QString& file : files) {
        if (!file.endsWith(QStringLiteral(".xls")))
            continue;
        // A fresh object for each workbook, so that a cell left from the previous one cannot
        // satisfy the check of the title.
        TSheetData data;
        EXPECT_TRUE(ReadSheet(folder + file, QStringLiteral("Sheet1"), data, &error))
            << file.toStdString() << ": " << error.toStdString();
        EXPECT_FALSE(data.Cell(1, 1).isEmpty()) << file.toStdString();
        EXPECT_EQ(ExcelTemplatePath(file), folder + file);
    }

    // The template picker offers the client card, on its A5 paper.
    Runner.Queue([](QDialog* d) {
        // Every cell is searched, so the test does not depend on which column holds the name. If
        // no grid or no such row is found, nothing is selected here and the checks on the picked
        // template catch it.
        auto* grid = d->findChild<QTableView*>();
        for (int row = 0; grid && row < grid->model()->rowCount(); ++row)
            for (int col = 0; col < grid->model()->columnCount(); ++col)
                if (grid->model()->index(row, col).data().toString() == u"Карта клиента")
                    grid->setCurrentIndex(grid->model()->index(row, col));
        // 1 is QDialog::Accepted, so the picker sees its selection confirmed.
        return 1;
    });
    TDotParams card;
    ASSERT_NE(SelectDot(card, folder), 0);
    EXPECT_EQ(card.Path, folder + QStringLiteral("Карта клиента.rtf"));
    // The picker passes the paper on as a code. The print further down shows that code 11 ends up
    // as TPaper::A5.
    EXPECT_EQ(card.PaperCode, 11);

    // Printed for a client, with the shipped header: every placeholder filled.
    Exec(QStringLiteral(
        "insert into PERSONS (PER_NO, PER_FULL_NAME, PER_CLIENT, PER_BIRTH, PER_PHONE1, "
        "PER_EMAIL, PER_NO_MED_MAP) values (600, 'Соловьёв Игорь Петрович', 'Пациент', "
        "'1980-03-12 00:00:00', '+7 900 111-22-33', 'igor@example.org', 'МК-17')"));
    // The context is shared by all template prints, so it is cleared first and then carries only
    // the client. It is cleared again after the print so that client 600 does not slip into
    // another document.
    TemplateContext = TTemplateContext();
    TemplateContext.PerNo = 600;
    std::vector<TReportDocument> printed;
    const TReportSink previous =
        SetReportSink([&](const TReportDocument& document) { printed.push_back(document); });
    Dialogs_.QueueAnswer(QMessageBox::Yes); // "ЗАГОЛОВОК ПЕЧАТАТЬ?"
    PrintRtfFile(card.Path, card.PaperCode, 1, card.Orientation);
    SetReportSink(previous);
    TemplateContext = TTemplateContext();
    // Fatal, because the first document is accessed right after this.
    ASSERT_EQ(printed.size(), 1u) << Dialogs_.ShownTexts().join(u'|').toStdString();
    EXPECT_EQ(printed[0].Setup().PaperKind(), TPaper::A5);
    QTemporaryDir out;
    const QString pdf = out.filePath(QStringLiteral("card.pdf"));
    ASSERT_TRUE(printed[0].ExportPdf(pdf));
    const QString text = PdfPageTexts(pdf).join(u'\n');
    // "PIN: 600" is made from the person's number, so it also proves that the context reached the
    // template and that the right row was read.
    for (const char* shown :
         {"МЕДИЦИНСКИЙ ЦЕНТР", "КАРТА КЛИЕНТА", "Соловьёв Игорь Петрович", "12.03.1980",
          "+7 900 111-22-33", "igor@example.org", "МК-17", "PIN: 600"})
        EXPECT_TRUE(text.contains(QString::fromUtf8(shown))) << shown << "\n" << text.toStdString();
    EXPECT_FALSE(text.contains(u'{')) << text.toStdString();

    // The booking grid's "Талон 2" prints the shipped patient's slip the same way.
    printed.clear();
    // The client has to be set again, because the context was cleared after the card.
    TemplateContext.PerNo = 600;
    SetReportSink([&](const TReportDocument& document) { printed.push_back(document); });
    Dialogs_.QueueAnswer(QMessageBox::Yes);
    PrintRtfFile(folder + QStringLiteral("Талон пациента.rtf"), 11, 1, 0);
    // This is still the sink that was in place before the card was printed, so the capturing
    // function is gone once the test ends.
    SetReportSink(previous);
    TemplateContext = TTemplateContext();
    ASSERT_EQ(printed.size(), 1u) << Dialogs_.ShownTexts().join(u'|').toStdString();
    const QString slip = out.filePath(QStringLiteral("slip.pdf"));
    ASSERT_TRUE(printed[0].ExportPdf(slip));
    const QString slipText = PdfPageTexts(slip).join(u'\n');
    for (const char* shown : {"ТАЛОН ПАЦИЕНТА", "Соловьёв Игорь Петрович", "МК-17", "PIN: 600"})
        EXPECT_TRUE(slipText.contains(QString::fromUtf8(shown))) << shown;
    EXPECT_FALSE(slipText.contains(u'{')) << slipText.toStdString();
}

TEST_P(MainPrintTest, PrinterSetUpChoiceIsUsedByTheFollowingPrints)
{
    QTemporaryDir out;
    const QString chosen = out.filePath(QStringLiteral("chosen.pdf"));
    int asked = 0;
    // The hook takes the place of the set-up dialog and changes the printer it is given directly.
    // A PDF file as the target makes the choice easy to recognise later and needs no real printer.
    const TPrintSetupHook previous = SetPrintSetupHook([&](QPrinter& printer) {
        ++asked;
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(chosen);
        return true;
    });
    Action("PrintSetupAction")->trigger();
    SetPrintSetupHook(previous);
    // One trigger of the action must ask exactly once.
    EXPECT_EQ(asked, 1);
    EXPECT_TRUE(Dialogs_.Shown().empty()); // no "not available yet" message

    TReport report;
    // A report with a single cell is enough, since only the printer behind the preview is
    // examined. It must have both the output format and the file name chosen in the hook.
    report.Title(10).Cell(0, 50, "Талон");
    const auto preview = CreateReportPreview(report.Build());
    EXPECT_EQ(preview->printer()->outputFormat(), QPrinter::PdfFormat);
    EXPECT_EQ(preview->printer()->outputFileName(), chosen);

    // The print object's margins: 20 mm left, 15 mm right, 20 mm top and bottom.
    const QMarginsF margins = RichPrinter().pageLayout().margins(QPageLayout::Millimeter);
    EXPECT_NEAR(margins.left(), 20, 0.1);
    EXPECT_NEAR(margins.right(), 15, 0.1);
    EXPECT_NEAR(margins.top(), 20, 0.1);
    EXPECT_NEAR(margins.bottom(), 20, 0.1);
}

TEST_P(MainPrintTest, GridsOfListWindowsTakeTheUsersFont)
{
    // The staff categories window stands for every list window: a grid in a page.
    RegisterWindowFactory(54, [](QWidget* owner) {
        // The owner becomes the parent, so the page and the grid in it are deleted together with
        // their window.
        auto* page = new QWidget(owner);
        auto* layout = new QVBoxLayout(page);
        layout->addWidget(new QTableView(page));
        return page;
    });
    // "Обычный" must give a plain font and "Жирный" a bold one.
    const struct
    {
        const char* Choice;
        bool Bold;
    } cases[] = {{"Обычный", false}, {"", true}, {"Жирный", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Choice);
        Exec(QStringLiteral("update OPTIONS set OPT_GRIDFONT_BOLD = '%1'")
                 .arg(QString::fromUtf8(c.Choice)));
        // The option is changed while the previous window is still logged in, so each case gets a
        // new window and a new login to read it. This also rules out a grid left from the case
        // before.
        Main = std::make_unique<TMainForm>();
        LogIn();
        Action("StaffStatusAction")->trigger();
        QWidget* window = FormsRegistry().Window(54);
        ASSERT_NE(window, nullptr);
        auto* grid = window->findChild<QTableView*>();
        ASSERT_NE(grid, nullptr);
        EXPECT_EQ(grid->font().bold(), c.Bold);
    }
    // The registration lives outside the window. Without this line later tests would also get the
    // page made here.
    RegisterWindowFactory(54, nullptr);
}

TEST_P(MainPrintTest, TilesLieSideBySideOrOneAboveTheOtherAndIconsAlongTheBottom)
{
    LogIn();
    // The tiles are measured against real geometry, so the window gets a fixed size and is shown
    // even though the test runs headless.
    Main->resize(1000, 700);
    Main->show();
    for (const char* name : {"OrgsAction", "DocsAction", "ConsAction"})
        Action(name)->trigger();
    // Lets the pending show and layout events run before positions are read.
    QApplication::processEvents();
    QList<QMdiSubWindow*> windows;
    // Minimised windows are left out, because the tiles are expected to share the area only among
    // the others.
    for (QMdiSubWindow* w : Main->MdiArea->subWindowList())
        if (!w->isMinimized())
            windows << w;
    ASSERT_GE(windows.size(), 3); // and the clients window of the workplace
    const int n = int(windows.size());
    // Subwindow geometry is relative to the viewport of the MDI area, so the viewport's rectangle
    // can be compared with it directly.
    const QRect area = Main->MdiArea->viewport()->rect();

    // Reads the geometry afresh at each call and orders it by position, so the checks do not
    // assume which window gets which tile.
    const auto sorted = [&](bool byX) {
        QList<QRect> rects;
        for (QMdiSubWindow* w : windows)
            rects << w->geometry();
        std::sort(rects.begin(), rects.end(), [byX](const QRect& a, const QRect& b) {
            return byX ? a.left() < b.left() : a.top() < b.top();
        });
        return rects;
    };
    // Side by side: full height, widths sharing the area edge to edge.
    Action("TileVerAction")->trigger();
    QList<QRect> tiles = sorted(true);
    for (int i = 0; i < n; ++i) {
        EXPECT_EQ(tiles[i].top(), area.top());
        EXPECT_EQ(tiles[i].height(), area.height());
        // The division drops the remainder, hence the tolerance of one pixel. An area 1000 pixels
        // wide with 3 windows gives 333, and one tile may take the pixel left over.
        EXPECT_NEAR(tiles[i].width(), area.width() / n, 1);
        // QRect::right() is the last pixel inside the rectangle. A tile at 0 with width 333 ends
        // at 332, so its neighbour must start at 333, with neither gap nor overlap.
        EXPECT_EQ(tiles[i].left(), i == 0 ? area.left() : tiles[i - 1].right() + 1);
    }
    // One above the other: full width, heights sharing the area.
    Action("TileHorAction")->trigger();
    tiles = sorted(false);
    for (int i = 0; i < n; ++i) {
        EXPECT_EQ(tiles[i].left(), area.left());
        EXPECT_EQ(tiles[i].width(), area.width());
        EXPECT_NEAR(tiles[i].height(), area.height() / n, 1);
        // The same holds for bottom(): the next tile starts one pixel below it.
        EXPECT_EQ(tiles[i].top(), i == 0 ? area.top() : tiles[i - 1].bottom() + 1);
    }
    // Minimised: a row along the bottom, left to right.
    Action("MinimizeAllAction")->trigger();
    QApplication::processEvents();
    int x = area.left();
    // The row must follow the order of subWindowList(). x holds the place where the next icon has
    // to begin, directly after the one before it.
    for (QMdiSubWindow* w : Main->MdiArea->subWindowList()) {
        // Hidden subwindows take no place in the row.
        if (!w->isVisible())
            continue;
        EXPECT_TRUE(w->isMinimized());
        EXPECT_EQ(w->geometry().bottom(), area.bottom());
        EXPECT_EQ(w->geometry().left(), x);
        x = w->geometry().right() + 1;
    }
}

TEST_P(MainPrintTest, EveryActionHasAnIconAndToolBarsShowIcons)
{
    // Runs over the table of definitions instead of a list of its own, so an action added there is
    // covered without touching this test. The trace names the action that fails.
    for (const TMainActionDef& d : MainActionDefs()) {
        SCOPED_TRACE(d.Name);
        QAction* a = Action(d.Name);
        EXPECT_FALSE(a->icon().isNull());
        EXPECT_FALSE(a->toolTip().isEmpty());
        EXPECT_FALSE(a->statusTip().isEmpty());
    }
    for (QToolBar* bar : {Main->ToolBar1, Main->ToolBar2})
        EXPECT_EQ(bar->toolButtonStyle(), Qt::ToolButtonIconOnly);
}

KV_INSTANTIATE_ENGINES(MainPrintTest);

} // namespace
