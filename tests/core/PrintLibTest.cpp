// Printing routines of the general library: headers and footers per division, their files for
// report bands, preview and print of rich texts, the invoice forms' registration point, opening
// stored files in the shell and the navigator by the user's option.

#include "TestDb.h"

#include "core/db/SharedQueries.h"
#include "core/lib/BaseLib.h"
#include "core/report/PreviewForm.h"
#include "core/report/PrintLib.h"
#include "core/report/Report.h"
#include "core/rtf/RtfCodec.h"
#include "core/shell/MainState.h"
#include "core/ui/Dialogs.h"
#include "core/ui/ModalRunner.h"
#include "schema/CreateDatabase.h"

#include <QDir>
#include <QFile>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTextCursor>
#include <QTextDocument>

namespace {

// Creates the missing parent folders first, so a test can name a nested file such as
// /2024/Снимок.jpg without preparing its folder.
void WriteFile(const QString& path, const QByteArray& data)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << path.toStdString();
    f.write(data);
}

// Goes through the program's own writer, so files made this way are real RTF and a refusal to load
// one must have another cause than its content.
QByteArray RtfOf(const QString& text)
{
    QTextDocument doc;
    doc.setPlainText(text);
    return DocumentToRtf(&doc);
}

// --- on a database ---------------------------------------------------------------------------

class PrintLibDb : public TMainDbTest
{
protected:
    void SetUp() override
    {
        TMainDbTest::SetUp();
        TCreateDatabaseOptions options;
        options.AdminPassword = QStringLiteral("пароль администратора");
        // The new administrator becomes the current user. The tests find his OPTIONS row by this
        // number, so it has to be set before they change an option.
        MainState().UserNo = double(CreateDatabase(*Db(), options).AdminUserNo);
    }

    // UserNo and the navigator hooks outlive the test. The hooks set in a test hold references to
    // its local variables, so they must not remain for a later one.
    void TearDown() override
    {
        MainState().UserNo = 0;
        SetNavigatorHooks({});
        TMainDbTest::TearDown();
    }

    static void Exec(const QString& sql, const QVariantMap& params = {})
    {
        ExecSqlText(sql, params);
    }
};

KV_INSTANTIATE_ENGINES(PrintLibDb);

TEST_P(PrintLibDb, HeaderAndFooterOfEachKindWithTheirFallbacks)
{
    // Division 500 has every pair; 501 only the headers of the A4 invoice and of contract 2.
    Exec("insert into DIVISIONS (DIV_NO, DIV_NAME, DIV_SCHET_HEADER, DIV_SCHET_FOOTER, "
         "DIV_SCHET_HEADER_A5, DIV_SCHET_FOOTER_A5, DIV_DOGO1_HEADER, DIV_DOGO1_FOOTER, "
         "DIV_DOGO2_HEADER, DIV_DOGO2_FOOTER, DIV_DOGO3_HEADER, DIV_DOGO3_FOOTER) values "
         "(500, 'Терапия', 'Т счет шапка.rtf', 'Т счет подвал.rtf', 'Т А5 шапка.rtf', "
         "'Т А5 подвал.rtf', 'Т д1 шапка.rtf', 'Т д1 подвал.rtf', 'Т д2 шапка.rtf', "
         "'Т д2 подвал.rtf', 'Т д3 шапка.rtf', 'Т д3 подвал.rtf')");
    Exec("insert into DIVISIONS (DIV_NO, DIV_NAME, DIV_SCHET_HEADER, DIV_DOGO2_HEADER) values "
         "(501, 'Хирургия', 'Х счет шапка.rtf', 'Х д2 шапка.rtf')");
    // The user's own A4 pair has no footer; his A5 header is empty. The general pairs are full.
    Exec("update OPTIONS set OPT_SCHET_HEADER = 'Мой шапка.rtf', OPT_SCHET_FOOTER = NULL, "
         "OPT_SCHET_HEADER_A5 = NULL, OPT_SCHET_FOOTER_A5 = 'Мой А5 подвал.rtf' "
         "where OPT_USE_NO = :UseNo",
         {{"UseNo", MainState().UserNo}});
    // This update has no condition and so changes every row present. The extra row 99 has to be
    // inserted after it, or its own names would be overwritten.
    Exec("update PREFERENCES set PRE_SCHET_HEADER = 'Общий шапка.rtf', "
         "PRE_SCHET_FOOTER = 'Общий подвал.rtf', PRE_SCHET_HEADER_A5 = 'Общий А5 шапка.rtf', "
         "PRE_SCHET_FOOTER_A5 = 'Общий А5 подвал.rtf'");
    // Another row of PREFERENCES is not the general one.
    Exec("insert into PREFERENCES (PRE_NO, PRE_SCHET_HEADER, PRE_SCHET_FOOTER) values "
         "(99, 'Лишний шапка.rtf', 'Лишний подвал.rtf')");

    struct TCase
    {
        const char* Kind;
        double Division;
        QString Header;
        QString Footer;
    };
    // A division's pair counts only when it is complete: 501 has an A4 header without a footer, so
    // the user's pair is taken, and likewise its lone DOGO2 header gives way to the default pair.
    // For the user the header decides: his A4 header brings its empty footer along, while his A5
    // footer without a header is passed over for the general pair. Contracts go from the division
    // straight to their defaults, as for the unknown division 999.
    const std::vector<TCase> cases{
        {"SCHET_A4", 500, "Т счет шапка.rtf", "Т счет подвал.rtf"},
        {"SCHET_A4", 501, "Мой шапка.rtf", ""}, // the user's footer goes with his header
        {"SCHET_A5", 500, "Т А5 шапка.rtf", "Т А5 подвал.rtf"},
        {"SCHET_A5", 501, "Общий А5 шапка.rtf", "Общий А5 подвал.rtf"},
        {"DOGO1", 500, "Т д1 шапка.rtf", "Т д1 подвал.rtf"},
        {"DOGO1", 501, "Договор шапка.rtf", "Договор подвал.rtf"},
        {"DOGO2", 501, "Договор 2 шапка.rtf", "Договор 2 подвал.rtf"},
        {"DOGO3", 500, "Т д3 шапка.rtf", "Т д3 подвал.rtf"},
        {"DOGO3", 999, "Договор 3 шапка.rtf", "Договор 3 подвал.rtf"},
        // Any other kind leaves the caller's values.
        {"SCHET_A3", 500, "было", "было"},
        {"dogo1", 500, "было", "было"},
    };
    for (const TCase& c : cases) {
        // The preset word tells two results apart: a footer that was set to empty, as for SCHET_A4
        // of 501, and values left untouched, as for an unknown kind or one in lower case.
        QString header = QStringLiteral("было");
        QString footer = QStringLiteral("было");
        GetDivHeaderFooter(QLatin1String(c.Kind), header, footer, c.Division);
        EXPECT_EQ(header, c.Header) << c.Kind << " " << c.Division;
        EXPECT_EQ(footer, c.Footer) << c.Kind << " " << c.Division;
    }

    // Without the user's header, or without a row of his own, the general pair.
    Exec("update OPTIONS set OPT_SCHET_HEADER = NULL, OPT_SCHET_FOOTER = 'Мой подвал.rtf'");
    // The first pass has a user row with a footer but no header, the second a user number without
    // a row. The list is built before the loop starts, so changing UserNo inside does not affect
    // it. Division 501 still lacks an A4 footer, so it does not answer first.
    for (const double user : {MainState().UserNo, 0.0}) {
        MainState().UserNo = user;
        QString header, footer;
        GetDivHeaderFooter(QStringLiteral("SCHET_A4"), header, footer, 501);
        EXPECT_EQ(header, QStringLiteral("Общий шапка.rtf"));
        EXPECT_EQ(footer, QStringLiteral("Общий подвал.rtf"));
    }
}

TEST_P(PrintLibDb, HeaderFilesComeFromTheTemplatesFolderIntoReportBands)
{
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    // The templates are one level below the root, which leaves room for a file that exists but
    // lies outside them.
    const QString templates = root.filePath(QStringLiteral("_Шаблоны"));
    WriteFile(templates + QStringLiteral("/Счета/Шапка.rtf"),
              RtfOf(QStringLiteral("ООО «Клиника Здоровье», г. Москва")));
    // A valid RTF file, so only its place can be the reason why it is not loaded.
    WriteFile(root.filePath(QStringLiteral("Чужой.rtf")), RtfOf(QStringLiteral("чужой")));
    WriteFile(templates + QStringLiteral("/Простой.rtf"), "not rtf at all");
    // Names stored by the Windows program, one of them leading out of the folder.
    Exec("insert into DIVISIONS (DIV_NO, DIV_NAME, DIV_SCHET_HEADER, DIV_SCHET_FOOTER, "
         "DIV_DOGO1_HEADER, DIV_DOGO1_FOOTER) values (500, 'Терапия', 'Счета\\Шапка.rtf', "
         "'Счета\\Подвал.rtf', '..\\Чужой.rtf', 'Простой.rtf')");

    const THeaderFooterDocs invoice =
        LoadDivHeaderFooter(QStringLiteral("SCHET_A4"), 500, templates);
    // The name is returned as stored, with its backslash, although the file was found under a path
    // with forward slashes.
    EXPECT_EQ(invoice.HeaderName, QStringLiteral("Счета\\Шапка.rtf"));
    ASSERT_TRUE(invoice.Header);
    EXPECT_EQ(invoice.Header->toPlainText().trimmed(),
              QStringLiteral("ООО «Клиника Здоровье», г. Москва"));
    EXPECT_FALSE(invoice.Footer); // missing: the print form's concern

    const THeaderFooterDocs contract = LoadDivHeaderFooter(QStringLiteral("DOGO1"), 500, templates);
    EXPECT_FALSE(contract.Header); // outside the templates folder
    EXPECT_FALSE(contract.Footer); // not RTF
    // An empty name and an absolute path out of the folder both give no document, just like the
    // relative path with two dots above.
    EXPECT_FALSE(LoadTemplateRtf(templates, QString()));
    EXPECT_FALSE(LoadTemplateRtf(templates, root.filePath(QStringLiteral("Чужой.rtf"))));

    TReport report;
    // The loaded document goes into the band as it is; finding its text in the built report shows
    // that the whole way from the stored name to the band works.
    report.Title(20).RichText(QRectF(0, 0, report.Width(), 20), invoice.Header);
    EXPECT_TRUE(report.Build().ToText().contains(QStringLiteral("Клиника Здоровье")));
}

TEST_P(PrintLibDb, NavigatorOpensByTheUsersOption)
{
    int opened = 0;
    bool open = false;
    // The first hook answers whether the navigator is open, the second opens it. Here opening only
    // counts and does not change `open`, so the test sets that itself.
    SetNavigatorHooks({[&open] { return open; }, [&opened] { ++opened; }});
    // Changes only the database row, so the calls below give the expected counts only if the
    // option is read anew each time.
    const auto setOption = [](const QVariant& value) {
        ExecSqlText(QStringLiteral("update OPTIONS set OPT_SHOW_NAV = :V where OPT_USE_NO = :U"),
                    {{QStringLiteral("V"), value}, {QStringLiteral("U"), MainState().UserNo}});
    };

    setOption(1);
    ShowNavigatorByOption();
    EXPECT_EQ(opened, 1);
    open = true; // already open: left alone
    ShowNavigatorByOption();
    EXPECT_EQ(opened, 1);
    open = false;
    // Zero and NULL both mean off. `open` is false again by now, so only the option can keep the
    // count at 1.
    for (const QVariant& off : {QVariant(0), QVariant()}) {
        setOption(off);
        ShowNavigatorByOption();
    }
    EXPECT_EQ(opened, 1);
}

// --- without a database ------------------------------------------------------------------------

TEST(PrintLib, InvoicesGoToTheRegisteredForms)
{
    TScriptedDialogs dialogs;
    {
        // The forms are registered for as long as this object lives. The inner block ends that,
        // and the call after it finds none.
        TRecordingOrderPrinter printer;
        PrintOrderA4(1000, 1234, 500);
        PrintOrderA5(1001, 1235, 0);
        // An ASSERT, because the lines below index the list and must not run if a call is absent.
        ASSERT_EQ(printer.Calls().size(), 2u);
        EXPECT_EQ(printer.Calls()[0].Client, 1000);
        EXPECT_EQ(printer.Calls()[0].Course, 1234);
        EXPECT_EQ(printer.Calls()[0].Division, 500);
        EXPECT_FALSE(printer.Calls()[0].A5);
        EXPECT_EQ(printer.Calls()[1].Course, 1235);
        EXPECT_TRUE(printer.Calls()[1].A5);
    }
    EXPECT_TRUE(dialogs.ShownTexts().isEmpty());
    // None registered: said, not silently dropped.
    PrintOrderA4(1000, 1234, 500);
    // Exactly one message: the two registered calls above showed nothing.
    EXPECT_EQ(dialogs.ShownTexts(), QStringList{QStringLiteral("Печать счетов недоступна")});
}

class PrintLibShell : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(Root.isValid());
        Docs = Root.filePath(QStringLiteral("_Документы"));
        Other = Root.filePath(QStringLiteral("Другое"));
        WriteFile(Docs + QStringLiteral("/Анализ.pdf"), "%PDF");
        WriteFile(Docs + QStringLiteral("/2024/Снимок.jpg"), "jpg");
        WriteFile(Docs + QStringLiteral("/Запуск.desktop"), "[Desktop Entry]");
        WriteFile(Docs + QStringLiteral("/Очистка.sh"), "#!/bin/sh");
        WriteFile(Docs + QStringLiteral("/Программа"), "ELF");
        WriteFile(Other + QStringLiteral("/Чужой.pdf"), "%PDF");
        // The link lies inside the folder but its target does not, so a check of the path as
        // written would let it through.
        QFile::link(Other + QStringLiteral("/Чужой.pdf"), Docs + QStringLiteral("/Ссылка.pdf"));
        // Links inside the folder whose names look like documents but lead to a launcher.
        QFile::link(Docs + QStringLiteral("/Запуск.desktop"), Docs + QStringLiteral("/Отчет.pdf"));
        QFile::link(Docs + QStringLiteral("/Очистка.sh"), Docs + QStringLiteral("/Данные.txt"));
        // A link that is allowed: its target is a document in the same folder, and it is the
        // target's path that gets opened.
        QFile::link(Docs + QStringLiteral("/Анализ.pdf"), Docs + QStringLiteral("/Копия.rtf"));
        // Stands in for the desktop: it records the path and reports success, so no program is
        // started. The previous opener is kept for TearDown.
        FPrevious = SetShellOpener([this](const QUrl& url) {
            Opened << url.toLocalFile();
            return true;
        });
    }
    // Both settings are global, and the opener holds `this`, so neither may outlast the fixture.
    void TearDown() override
    {
        SetShellOpener(FPrevious);
        SetShellFolders({});
    }

    QTemporaryDir Root;
    QString Docs;
    QString Other;
    QStringList Opened;

private:
    TShellOpener FPrevious;
};

TEST_F(PrintLibShell, OpensOnlyFilesOfTheConfiguredFolders)
{
    struct TCase
    {
        QString FileName;
        QString Folder;
        QString Opened; // the file handed to the desktop, empty for none
        bool Refused;   // a message says why
    };
    const QString pdf = Docs + QStringLiteral("/Анализ.pdf");
    // Three outcomes are told apart: opened, ignored without a message when the file is missing or
    // the name empty, and refused with one message. The refused files do exist, except for the
    // last: a name of 600 letters is refused aloud and not treated as merely missing. "Чужой.pdf"
    // in Other shows that the folder passed in grants nothing by itself; it has to be among the
    // allowed ones.
    const std::vector<TCase> cases{
        {"Анализ.pdf", Docs, pdf, false},
        {"Анализ.pdf", Docs + "/", pdf, false},
        {"2024/Снимок.jpg", Docs, Docs + "/2024/Снимок.jpg", false},
        {"2024\\Снимок.jpg", Docs, Docs + "/2024/Снимок.jpg", false},
        // The name already holds the folder: it is not put in front a second time.
        {pdf, Docs, pdf, false},
        // Missing: ignored without a word.
        {"Нет такого.pdf", Docs, "", false},
        {"", Docs, "", false},
        // Paths from data that lead elsewhere are refused.
        {"../Другое/Чужой.pdf", Docs, "", true},
        {"Чужой.pdf", Other, "", true},
        {"Ссылка.pdf", Docs, "", true},
        {"Запуск.desktop", Docs, "", true},
        // The kind is that of the file the link leads to.
        {"Отчет.pdf", Docs, "", true},
        {"Данные.txt", Docs, "", true},
        {"Копия.rtf", Docs, pdf, false},
        // Only documents of known kinds: no scripts or programs.
        {"Очистка.sh", Docs, "", true},
        {"Программа", Docs, "", true},
        {QString(600, u'я') + ".pdf", Docs, "", true},
    };
    for (const TCase& c : cases) {
        // A new recorder for each case, so the number of messages starts from zero.
        TScriptedDialogs dialogs;
        Opened.clear();
        const bool result = OpenFileInShell(c.FileName, c.Folder, {Docs});
        // Shortened for the failure message, since one of the names has 600 letters.
        const std::string name = c.FileName.left(40).toStdString();
        // True is returned exactly when a file was handed to the desktop; a missing file and a
        // refused one both give false.
        EXPECT_EQ(result, !c.Opened.isEmpty()) << name;
        EXPECT_EQ(Opened, c.Opened.isEmpty() ? QStringList() : QStringList{c.Opened}) << name;
        EXPECT_EQ(dialogs.ShownTexts().size(), c.Refused ? 1 : 0) << name;
    }

    // The configured folders of the program.
    TScriptedDialogs dialogs;
    Opened.clear();
    // Without the third argument the folders set by SetShellFolders apply. None are set yet, so
    // even a document that opened above is refused.
    EXPECT_FALSE(OpenFileInShell(QStringLiteral("Анализ.pdf"), Docs));
    // Docs comes second on purpose of the check: a match anywhere in the list is enough, not just
    // in its first entry.
    SetShellFolders({Other, Docs});
    EXPECT_TRUE(OpenFileInShell(QStringLiteral("Анализ.pdf"), Docs));
    EXPECT_EQ(Opened, QStringList{pdf});
}

// Prints through the set-up hook into a PDF file.
class PrintLibPrint : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(Dir.isValid());
        Pdf = Dir.filePath(QStringLiteral("печать.pdf"));
        // Takes the place of the set-up dialog. It asks for three collated copies, the opposite of
        // what the printing must end up with, so the test can see that these choices are
        // overridden afterwards. Returning false stands for a cancelled dialog.
        FPrevious = SetPrintSetupHook([this](QPrinter& printer) {
            ++Asked;
            printer.setOutputFormat(QPrinter::PdfFormat);
            printer.setOutputFileName(Pdf);
            printer.setCopyCount(3);
            printer.setCollateCopies(true);
            return Accept;
        });
    }
    // The hook holds `this`, so it must be removed before the fixture is destroyed.
    void TearDown() override { SetPrintSetupHook(FPrevious); }

    // A document of `pages` pages.
    static void Fill(QTextDocument& doc, int pages)
    {
        QTextCursor c(&doc);
        for (int i = 0; i < pages; ++i) {
            // A new document already has one block, which serves as the first page. Only later
            // pages need a block with a break before it: for 3 pages, two breaks.
            if (i > 0) {
                QTextBlockFormat breakBefore;
                breakBefore.setPageBreakPolicy(QTextFormat::PageBreak_AlwaysBefore);
                c.insertBlock(breakBefore);
            }
            c.insertText(QStringLiteral("Страница %1").arg(i + 1));
        }
    }

    // The pattern allows any spacing between the two names and skips /Pages by its look-ahead.
    // Latin-1 turns each byte into one character, so the binary parts of the file do no harm. A
    // missing file gives 0.
    int PdfPages() const
    {
        QFile f(Pdf);
        if (!f.open(QIODevice::ReadOnly))
            return 0;
        const QString text = QString::fromLatin1(f.readAll());
        return int(text.count(QRegularExpression(QStringLiteral("/Type\\s*/Page(?!s)"))));
    }

    QTemporaryDir Dir;
    QString Pdf;
    int Asked = 0;
    bool Accept = true;

private:
    TPrintSetupHook FPrevious;
};

TEST_F(PrintLibPrint, PrintsOneUncollatedCopyUnderTheTitleAfterTheSetUp)
{
    QTextDocument doc;
    Fill(doc, 3);
    EXPECT_TRUE(PrintRichView(&doc, QStringLiteral("Договор № 15")));
    EXPECT_EQ(Asked, 1);
    EXPECT_EQ(PdfPages(), 3);
    // RichPrinter() keeps its settings after the job, so what was really used can be read here.
    // The hook had set 3 copies and collation; 1 and false show that they were replaced after it
    // ran.
    EXPECT_EQ(RichPrinter().docName(), QStringLiteral("Договор № 15"));
    EXPECT_EQ(RichPrinter().copyCount(), 1);
    EXPECT_FALSE(RichPrinter().collateCopies());
}

TEST_F(PrintLibPrint, CancelledSetUpOrEmptyDocumentPrintsNothing)
{
    QTextDocument doc;
    Fill(doc, 1);
    // The document has a page to print, so only the refusal in the set-up can stop it.
    Accept = false;
    EXPECT_FALSE(PrintRichView(&doc, QStringLiteral("Счет")));
    EXPECT_FALSE(QFile::exists(Pdf));

    // Accepting again leaves the empty document as the only reason for printing nothing.
    Accept = true;
    QTextDocument empty;
    EXPECT_FALSE(PrintRichView(&empty, QStringLiteral("Счет")));
    EXPECT_FALSE(QFile::exists(Pdf));
}

TEST(PrintLib, PreviewShowsTheDocumentFromItsFirstPageAndNothingWhenEmpty)
{
    // Runs dialogs without a screen loop of their own and counts them. Nothing is queued for the
    // empty document, as no dialog may appear for it.
    TScriptedModalRunner runner;
    QTextDocument empty;
    PreviewRichView(&empty);
    EXPECT_EQ(runner.Shown(), 0);

    QTextDocument doc;
    QTextCursor c(&doc);
    // 200 lines are enough to pass the end of the first page; with a single page, starting on page
    // 1 would prove nothing.
    for (int i = 0; i < 200; ++i)
        c.insertText(QStringLiteral("Строка договора %1\n").arg(i));
    int pages = 0;
    int current = 0;
    // The checks run while the dialog is up, because the form lets go of the document when the
    // preview ends. The page numbers are therefore copied out for the checks below.
    runner.Queue([&](QDialog* dialog) {
        auto* preview = qobject_cast<TfrmPreview*>(dialog);
        EXPECT_NE(preview, nullptr);
        if (preview) {
            // The same object, not a copy of it.
            EXPECT_EQ(preview->Document(), &doc);
            pages = preview->Preview->pageCount();
            current = preview->Preview->currentPage();
        }
        return 0;
    });
    PreviewRichView(&doc);
    EXPECT_EQ(runner.Shown(), 1);
    EXPECT_GT(pages, 1);
    // Pages are counted from 1, so this is the first one.
    EXPECT_EQ(current, 1);
    // The form can still be reached after the call, while `doc` is a local of this test: a pointer
    // kept in the form would outlive its document.
    EXPECT_EQ(frmPreview()->Document(), nullptr); // not held after the preview
}

} // namespace
