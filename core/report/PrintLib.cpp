/*
 * Prints and previews documents on the printer owned by the shared preview window, finds and loads
 * the header and footer texts of a print kind, and hands stored files to the desktop after
 * checking them. Printing runs the set-up on that printer first, so a choice made there carries
 * over to later jobs. Header and footer names come from the database or a fixed table and are then
 * read as RTF files from the templates folder. Invoice forms, the navigator, the set-up dialog and
 * the file opener are reached through replaceable callbacks kept in function-local statics, which
 * start empty.
 */
#include "core/report/PrintLib.h"

#include "core/db/Query.h"
#include "core/db/SharedQueries.h"
#include "core/lib/BaseLib.h"
#include "core/report/PreviewForm.h"
#include "core/rtf/RtfCodec.h"
#include "core/shell/MainState.h"
#include "core/ui/Dialogs.h"
#include "core/ui/DialogsParent.h"
#include "core/ui/ModalRunner.h"

#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPainter>
#include <QPdfDocument>
#include <QPrintDialog>
#include <QPrinter>
#include <QTextDocument>
#include <QTextEdit>

#include <algorithm>

namespace {

// The static is built on the first call, so a hook can be registered at any moment of start-up.
// Callers get a reference and replace the value in place; the other slots below work the same way.
TPrintSetupHook& PrintSetupSlot()
{
    static TPrintSetupHook hook;
    return hook;
}

TOrderPrinter& OrderPrinterSlot()
{
    static TOrderPrinter printer;
    return printer;
}

TShellOpener& ShellOpenerSlot()
{
    static TShellOpener opener;
    return opener;
}

QStringList& ShellFolderList()
{
    static QStringList folders;
    return folders;
}

TNavigatorHooks& NavigatorSlot()
{
    static TNavigatorHooks hooks;
    return hooks;
}

bool RunPrintSetup(QPrinter& printer)
{
    // An empty function tests false and lets the real dialog run; a hook that is set decides
    // alone.
    if (const TPrintSetupHook& hook = PrintSetupSlot())
        return hook(printer);
    QPrintDialog dialog(&printer, DialogsParent());
    dialog.setObjectName(QStringLiteral("PrintDialog"));
    return ShowModal(&dialog) == QDialog::Accepted;
}

// Where the header and footer of a print kind come from. The column names are the only names put
// into the statements; the division, user and values are bound.
struct TPrintKind
{
    const char* Kind;
    const char* DivHeader;
    const char* DivFooter;
    // Invoices: the user's pair when its header is set, else the general pair.
    const char* OptHeader;
    const char* OptFooter;
    const char* PreHeader;
    const char* PreFooter;
    // Contracts: fixed names.
    const char* FixedHeader;
    // A row fills either the Opt and Pre columns or the Fixed pair. A null FixedHeader is what
    // sends GetDivHeaderFooter to the OPTIONS and PREFERENCES tables, so a row with neither group
    // would build a statement from null names.
    const char* FixedFooter;
};

const TPrintKind PrintKinds[] = {
    {"SCHET_A4", "DIV_SCHET_HEADER", "DIV_SCHET_FOOTER", "OPT_SCHET_HEADER", "OPT_SCHET_FOOTER",
     "PRE_SCHET_HEADER", "PRE_SCHET_FOOTER", nullptr, nullptr},
    {"SCHET_A5", "DIV_SCHET_HEADER_A5", "DIV_SCHET_FOOTER_A5", "OPT_SCHET_HEADER_A5",
     "OPT_SCHET_FOOTER_A5", "PRE_SCHET_HEADER_A5", "PRE_SCHET_FOOTER_A5", nullptr, nullptr},
    {"DOGO1", "DIV_DOGO1_HEADER", "DIV_DOGO1_FOOTER", nullptr, nullptr, nullptr, nullptr,
     "Договор шапка.rtf", "Договор подвал.rtf"},
    {"DOGO2", "DIV_DOGO2_HEADER", "DIV_DOGO2_FOOTER", nullptr, nullptr, nullptr, nullptr,
     "Договор 2 шапка.rtf", "Договор 2 подвал.rtf"},
    {"DOGO3", "DIV_DOGO3_HEADER", "DIV_DOGO3_FOOTER", nullptr, nullptr, nullptr, nullptr,
     "Договор 3 шапка.rtf", "Договор 3 подвал.rtf"},
};

// The key of the general settings row of PREFERENCES.
constexpr double GeneralSettingsRowNo = 100;

// Two text columns of the first row of a statement; empty texts when there is no row.
std::pair<QString, QString> SelectPair(const QString& statement, const QVariantMap& params = {})
{
    TQuery query(&RequireMainDatabase());
    query.SetSql(statement);
    for (auto it = params.cbegin(); it != params.cend(); ++it)
        query.SetParam(it.key(), it.value());
    query.Open();
    std::pair<QString, QString> pair;
    // The columns are read by position, so the statement must select two of them, header first.
    // Further rows are ignored.
    if (!query.Eof()) {
        pair.first = query.Fields(0).AsString();
        pair.second = query.Fields(1).AsString();
    }
    query.Close();
    return pair;
}

// Names stored by the Windows program use backslashes.
QString PortableName(const QString& name)
{
    // "docs\a.rtf" becomes "docs/a.rtf", a form Qt accepts on Windows as well.
    QString result = name;
    result.replace(u'\\', u'/');
    return result;
}

} // namespace

// --- rich text preview and print -----------------------------------------------------------------

QPrinter& RichPrinter()
{
    // The first call creates the preview window, so the application object must already exist. The
    // reference is good only as long as that window lives.
    return *frmPreview()->Printer();
}

bool RichHasPages(const QTextDocument* doc)
{
    return doc && !doc->isEmpty();
}

void PreviewRichView(QTextDocument* doc)
{
    if (!RichHasPages(doc))
        return;
    TfrmPreview* preview = frmPreview();
    preview->SetDocument(doc); // laid out again, first page shown
    ShowModal(preview);
    // The window outlives this call but does not own the document, so it lets go of it before the
    // caller may delete it.
    preview->SetDocument(nullptr);
}

void PreviewRichEdit(QTextEdit* edit)
{
    PreviewRichView(edit->document());
}

// False means either a cancelled set-up or an empty document. The set-up comes first, so what was
// chosen there stays on the shared printer even when nothing is printed.
bool PrintRichView(QTextDocument* doc, const QString& title)
{
    QPrinter& printer = RichPrinter();
    if (!RunPrintSetup(printer))
        return false;
    if (!RichHasPages(doc))
        return false;
    printer.setDocName(title);
    // Set after the dialog, these two override a number of copies or a collation chosen there.
    printer.setCopyCount(1);
    printer.setCollateCopies(false);
    doc->print(&printer);
    return true;
}

bool PrintRichEdit(QTextEdit* edit, const QString& title)
{
    return PrintRichView(edit->document(), title);
}

bool PrintPdfDocument(QPdfDocument* document, const QString& title)
{
    // Checked before the set-up, so no dialog appears for a document that is still loading, failed
    // to load or has no pages.
    if (!document || document->status() != QPdfDocument::Status::Ready ||
        document->pageCount() <= 0)
        return false;
    QPrinter& printer = RichPrinter();
    if (!RunPrintSetup(printer))
        return false;
    printer.setDocName(title);
    printer.setCopyCount(1);
    printer.setCollateCopies(false);
    QPainter painter;
    // Painting cannot start when, for example, the output file cannot be written; no page is drawn
    // then.
    if (!painter.begin(&printer))
        return false;
    const QRect area = painter.viewport();
    for (int page = 0; page < document->pageCount(); ++page) {
        // begin() has already opened the first sheet; a call for page 0 would leave a blank one in
        // front.
        if (page > 0)
            printer.newPage();
        // The page fitted into the printable area, rendered at no more than 300 dpi.
        const QSizeF points = document->pagePointSize(page);
        // PDF sizes are in points, 72 to the inch: a page of 595 by 842 points at 600 dpi gives
        // 4958 by 7017 pixels. The next line grows or shrinks that to the largest size with the
        // same proportions that fits the printable area.
        QSize target = (points * printer.resolution() / 72.0).toSize();
        target.scale(area.size(), Qt::KeepAspectRatio);
        const double dpi = std::min(300, printer.resolution());
        QSize rendered = (points * dpi / 72.0).toSize();
        rendered.scale(target, Qt::KeepAspectRatio);
        painter.drawImage(QRect(QPoint(0, 0), target), document->render(page, rendered));
    }
    painter.end();
    return true;
}

bool RichPrinterSetup()
{
    return RunPrintSetup(RichPrinter());
}

// Copies where and how to print, not the page: margins, paper size and number of copies are not
// transferred here.
void ApplyChosenPrinter(QPrinter& printer)
{
    const QPrinter& chosen = RichPrinter();
    printer.setOutputFormat(chosen.outputFormat());
    // Giving QPrinter a valid printer name switches it back to native output, which would undo a
    // PDF format set just above.
    if (chosen.outputFormat() == QPrinter::NativeFormat)
        printer.setPrinterName(chosen.printerName());
    // An empty name turns printing to a file off, so a file name left from earlier does not
    // survive.
    printer.setOutputFileName(chosen.outputFileName());
    printer.setDuplex(chosen.duplex());
    printer.setColorMode(chosen.colorMode());
    printer.setPaperSource(chosen.paperSource());
}

TPrintSetupHook SetPrintSetupHook(TPrintSetupHook hook)
{
    // The old hook is returned so that the caller can put it back later.
    return std::exchange(PrintSetupSlot(), std::move(hook));
}

// --- headers and footers -------------------------------------------------------------------------

void GetDivHeaderFooter(const QString& kind, QString& header, QString& footer, double division)
{
    const TPrintKind* found = nullptr;
    for (const TPrintKind& k : PrintKinds)
        if (kind == QLatin1String(k.Kind))
            found = &k;
    // Leaving here keeps an unknown kind away from the database and the caller's strings as they
    // were.
    if (!found)
        return;

    // Column names cannot be bound as parameters, so they come from the constant table; the
    // caller's kind is only compared and never becomes part of the statement.
    auto pair =
        SelectPair(QStringLiteral("select %1, %2 from DIVISIONS where DIV_NO = :DivNo")
                       .arg(QLatin1String(found->DivHeader), QLatin1String(found->DivFooter)),
                   {{QStringLiteral("DivNo"), division}});
    // The pair is taken whole or not at all: a division with header "a.rtf" and no footer loses
    // its header too, so texts from two sources are not mixed.
    if (pair.first.isEmpty() || pair.second.isEmpty()) {
        if (found->FixedHeader) {
            pair = {QString::fromUtf8(found->FixedHeader), QString::fromUtf8(found->FixedFooter)};
        } else {
            pair = SelectPair(
                QStringLiteral("select %1, %2 from OPTIONS where OPT_USE_NO = :UseNo")
                    .arg(QLatin1String(found->OptHeader), QLatin1String(found->OptFooter)),
                {{QStringLiteral("UseNo"), MainState().UserNo}});
            // The general settings are the PREFERENCES row with key 100.
            if (pair.first.isEmpty())
                pair = SelectPair(
                    QStringLiteral("select %1, %2 from PREFERENCES where PRE_NO = :PreNo")
                        .arg(QLatin1String(found->PreHeader), QLatin1String(found->PreFooter)),
                    {{QStringLiteral("PreNo"), GeneralSettingsRowNo}});
        }
    }
    // Both may still be empty when no source has a row; LoadTemplateRtf answers an empty name with
    // null.
    header = pair.first;
    footer = pair.second;
}

std::shared_ptr<QTextDocument> LoadTemplateRtf(const QString& templatesDir, const QString& fileName)
{
    if (fileName.trimmed().isEmpty() || templatesDir.isEmpty())
        return nullptr;
    // filePath returns an absolute name unchanged and keeps any "..", so the result can point
    // outside templatesDir. That is why the folder is checked before the file is opened.
    const QString path = QDir(templatesDir).filePath(PortableName(fileName));
    if (!QFileInfo::exists(path) || !PathInsideFolders(path, {templatesDir}))
        return nullptr;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return nullptr;
    auto doc = std::make_shared<QTextDocument>();
    // When the conversion fails, the document is dropped with whatever it had received, so a
    // caller gets a converted text or null.
    if (!RtfToDocument(file.readAll(), doc.get()))
        return nullptr;
    return doc;
}

THeaderFooterDocs LoadDivHeaderFooter(const QString& kind, double division,
                                      const QString& templatesDir)
{
    THeaderFooterDocs docs;
    // The names in the new struct start empty, so an unknown kind ends with empty names and two
    // null documents.
    GetDivHeaderFooter(kind, docs.HeaderName, docs.FooterName, division);
    docs.Header = LoadTemplateRtf(templatesDir, docs.HeaderName);
    docs.Footer = LoadTemplateRtf(templatesDir, docs.FooterName);
    return docs;
}

// --- invoice print forms -------------------------------------------------------------------------

TOrderPrinter SetOrderPrinter(TOrderPrinter printer)
{
    return std::exchange(OrderPrinterSlot(), std::move(printer));
}

namespace {

void PrintOrder(double client, double course, double division, bool a5)
{
    const TOrderPrinter& printer = OrderPrinterSlot();
    if (!printer) {
        ShowWarning(QStringLiteral("Печать счетов недоступна"));
        return;
    }
    printer(client, course, division, a5);
}

} // namespace

void PrintOrderA4(double client, double course, double division)
{
    PrintOrder(client, course, division, false);
}

void PrintOrderA5(double client, double course, double division)
{
    PrintOrder(client, course, division, true);
}

// The installed function holds its own share of the call list instead of a pointer to this object,
// so a copy of it kept elsewhere can still record after the recorder is gone.
TRecordingOrderPrinter::TRecordingOrderPrinter() : FCalls(std::make_shared<std::vector<TCall>>())
{
    FPrevious =
        SetOrderPrinter([calls = FCalls](double client, double course, double division, bool a5) {
            calls->push_back({client, course, division, a5});
        });
}

// Recorders must go in the reverse order of their creation. If A is made before B but goes first,
// B's destructor puts A's recording function back in place.
TRecordingOrderPrinter::~TRecordingOrderPrinter()
{
    SetOrderPrinter(std::move(FPrevious));
}

// --- opening stored files ------------------------------------------------------------------------

void SetShellFolders(const QStringList& folders)
{
    // The new list replaces the old one whole; folders are not added to it.
    ShellFolderList() = folders;
}

QStringList ShellFolders()
{
    return ShellFolderList();
}

QString StoredFilePath(const QString& fileName, const QString& folder)
{
    const QString name = PortableName(fileName);
    const QString dir = PortableName(folder);
    // With folder "docs", the name "docs\a.rtf" already holds it and gives "docs/a.rtf", while
    // "a.rtf" gets the folder in front and gives the same. The search is case-sensitive and runs
    // after both have been converted, so mixed separators do not matter.
    if (dir.isEmpty() || name.contains(dir))
        return name;
    return dir.endsWith(u'/') ? dir + name : dir + u'/' + name;
}

TShellOpener SetShellOpener(TShellOpener opener)
{
    return std::exchange(ShellOpenerSlot(), std::move(opener));
}

bool OpenFileInShell(const QString& fileName, const QString& folder)
{
    return OpenFileInShell(fileName, folder, ShellFolders());
}

bool OpenFileInShell(const QString& fileName, const QString& folder,
                     const QStringList& allowedFolders)
{
    // An empty name joined to the folder would give the path of the folder itself.
    if (fileName.isEmpty())
        return false;
    const QString path = StoredFilePath(fileName, folder);
    // A path of 512 characters passes and one of 513 is refused; the message is cut to the same
    // length.
    if (path.size() > 512) {
        ShowWarning(QStringLiteral("Слишком длинный путь к файлу:\n%1").arg(path.left(512)));
        return false;
    }
    const QFileInfo info(path);
    // A directory fails here too. This comes before the folder test, so a missing file outside the
    // allowed folders gives no message.
    if (!info.exists() || !info.isFile())
        return false;
    // Names come from stored rows: only files of the program's own folders are opened, and never
    // a desktop launcher, which would run a command.
    if (!PathInsideFolders(path, allowedFolders)) {
        ShowWarning(
            QStringLiteral("Файл не открыт: он находится вне папок программы.\n%1").arg(path));
        return false;
    }
    // Only documents of known kinds go to the desktop: never a program, script or launcher.
    static const QStringList documentSuffixes = {
        QStringLiteral("txt"),  QStringLiteral("rtf"),  QStringLiteral("doc"),
        QStringLiteral("docx"), QStringLiteral("odt"),  QStringLiteral("xls"),
        QStringLiteral("xlsx"), QStringLiteral("ods"),  QStringLiteral("csv"),
        QStringLiteral("pdf"),  QStringLiteral("htm"),  QStringLiteral("html"),
        QStringLiteral("xml"),  QStringLiteral("jpg"),  QStringLiteral("jpeg"),
        QStringLiteral("png"),  QStringLiteral("bmp"),  QStringLiteral("gif"),
        QStringLiteral("tif"),  QStringLiteral("tiff"), QStringLiteral("svg"),
        QStringLiteral("dxf"),  QStringLiteral("zip"),  QStringLiteral("wav"),
        QStringLiteral("mp3"),  QStringLiteral("mp4"),  QStringLiteral("avi")};
    // The kind is that of the file that opens: a link named "x.pdf" may lead to a launcher.
    const QFileInfo target(info.canonicalFilePath());
    // The suffix is what follows the last dot, in any case: "Plan.PDF" passes, and a name without
    // a dot has an empty suffix and is refused. Both names must pass, so a link "x.pdf" leading to
    // "x.desktop" stops at the second test.
    if (!documentSuffixes.contains(info.suffix(), Qt::CaseInsensitive) ||
        !documentSuffixes.contains(target.suffix(), Qt::CaseInsensitive)) {
        ShowWarning(QStringLiteral("Файлы этого типа программа не открывает.\n%1").arg(path));
        return false;
    }
    // The resolved path is handed over, not the link, so the file that opens is the one whose
    // suffix was tested. fromLocalFile also takes care of characters such as "#" that have a
    // meaning in a URL.
    const QUrl url = QUrl::fromLocalFile(target.filePath());
    // A registered opener takes the place of the desktop, and its answer becomes the result.
    if (const TShellOpener& opener = ShellOpenerSlot())
        return opener(url);
    return QDesktopServices::openUrl(url);
}

// --- the navigator -------------------------------------------------------------------------------

void SetNavigatorHooks(TNavigatorHooks hooks)
{
    NavigatorSlot() = std::move(hooks);
}

void ShowNavigatorByOption()
{
    const TNavigatorHooks& hooks = NavigatorSlot();
    // With no navigator registered the settings are not even queried.
    if (!hooks.Open)
        return;
    const double show =
        SelectFloat(QStringLiteral("select OPT_SHOW_NAV from OPTIONS where OPT_USE_NO = :UseNo"),
                    {{QStringLiteral("UseNo"), MainState().UserNo}});
    // A missing IsOpen counts as closed, so Open is then called each time the option is 1.
    if (show == 1 && !(hooks.IsOpen && hooks.IsOpen()))
        hooks.Open();
}

void ShowNavigatorWhenHidden()
{
    const TNavigatorHooks& hooks = NavigatorSlot();
    // The same test for a closed navigator as above, without the database query.
    if (hooks.Open && !(hooks.IsOpen && hooks.IsOpen()))
        hooks.Open();
}
