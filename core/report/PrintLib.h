#pragma once

// Printing routines of the general library: preview and print of rich texts through the program's
// one print object and one preview window, the header and footer files of invoices and contracts
// per division, the invoice print forms, opening a stored file in the shell, and the navigator
// that the user's settings may ask for.

#include <QString>
#include <QStringList>
#include <QUrl>

#include "core/lib/Paths.h"

#include <functional>
#include <memory>
#include <vector>

class QPdfDocument;
class QPrinter;
class QTextDocument;
class QTextEdit;

// --- rich text preview and print -----------------------------------------------------------------

// The program's print object: the printer the preview lays its pages out for.
QPrinter& RichPrinter();
// An empty document has no pages; it is neither previewed nor printed.
bool RichHasPages(const QTextDocument* doc);

// The pages in the shared preview window, shown modally from the first page.
void PreviewRichView(QTextDocument* doc);
void PreviewRichEdit(QTextEdit* edit);
// The printer set-up dialog, then one copy, not collated, under the title. True when printed.
bool PrintRichView(QTextDocument* doc, const QString& title);
bool PrintRichEdit(QTextEdit* edit, const QString& title);
// A PDF shown in a viewer, through the same set-up, page by page fitted to the paper, under the
// title. True when printed; a document without pages is not printed.
bool PrintPdfDocument(QPdfDocument* document, const QString& title);

// "Настройка принтера...": the printer set-up dialog over the print object; what is chosen there
// (printer, paper source, output file) is used by the following prints and previews.
bool RichPrinterSetup();
// Copies the choice of the print object's set-up onto a printer of a report or preview.
void ApplyChosenPrinter(QPrinter& printer);

// The printer set-up dialog: true to print. Tests put their own in its place (an empty function
// puts the real dialog back); the previous one is returned.
using TPrintSetupHook = std::function<bool(QPrinter& printer)>;
TPrintSetupHook SetPrintSetupHook(TPrintSetupHook hook);

// --- headers and footers of invoices and contracts -----------------------------------------------

// The header and footer file names of a print kind ("SCHET_A4", "SCHET_A5", "DOGO1", "DOGO2",
// "DOGO3") for a division. When the division lacks either of its two, both come from the
// fallback: for invoices the user's own pair when its header is set, else the general pair; for
// contracts fixed names. Any other kind leaves both untouched.
void GetDivHeaderFooter(const QString& kind, QString& header, QString& footer, double division);

// An RTF file of the templates folder, for a rich-text band of a report. Null when the name is
// empty, the file is missing or not RTF, or the name leads outside the folder. Names stored with
// backslashes are read with the platform's separator.
std::shared_ptr<QTextDocument> LoadTemplateRtf(const QString& templatesDir,
                                               const QString& fileName);

struct THeaderFooterDocs
{
    QString HeaderName;
    QString FooterName;
    std::shared_ptr<QTextDocument> Header; // null when there is no such file
    std::shared_ptr<QTextDocument> Footer;
};
// GetDivHeaderFooter, then both files loaded from the templates folder.
THeaderFooterDocs LoadDivHeaderFooter(const QString& kind, double division,
                                      const QString& templatesDir);

// --- invoice print forms -------------------------------------------------------------------------

// The courses subsystem registers its invoice print forms here: the form prepares the invoice of
// the course (asking which parts to print, reading the header and footer of "SCHET_A4" or
// "SCHET_A5" for the division) and shows its preview.
using TOrderPrinter = std::function<void(double client, double course, double division, bool a5)>;
TOrderPrinter SetOrderPrinter(TOrderPrinter printer); // returns the previous one

// "Счет А4" and "Счет А5" of the client card. With no forms registered a message says so.
void PrintOrderA4(double client, double course, double division);
void PrintOrderA5(double client, double course, double division);

// Stands in for the invoice forms: records what would be printed. Installs itself; the previous
// printer comes back when it goes.
class TRecordingOrderPrinter
{
public:
    struct TCall
    {
        double Client = 0;
        double Course = 0;
        double Division = 0;
        bool A5 = false;
    };

    TRecordingOrderPrinter();
    ~TRecordingOrderPrinter();
    TRecordingOrderPrinter(const TRecordingOrderPrinter&) = delete;
    TRecordingOrderPrinter& operator=(const TRecordingOrderPrinter&) = delete;

    const std::vector<TCall>& Calls() const { return *FCalls; }

private:
    std::shared_ptr<std::vector<TCall>> FCalls;
    TOrderPrinter FPrevious;
};

// --- opening stored files ------------------------------------------------------------------------

// The folders whose files may be opened in the shell: the program's configured folders
// (documents, templates, pictures, ...), set by the settings module.
void SetShellFolders(const QStringList& folders);
QStringList ShellFolders();

// The path of a stored file: the name itself when it already holds the folder, else the folder
// and the name.
QString StoredFilePath(const QString& fileName, const QString& folder);

// Opens the file with the desktop's application for it. A missing file is ignored silently; a
// file outside the allowed folders (or a desktop launcher) is refused with a message. True when
// the file was handed to the desktop.
bool OpenFileInShell(const QString& fileName, const QString& folder);
bool OpenFileInShell(const QString& fileName, const QString& folder,
                     const QStringList& allowedFolders);

// How a file is handed to the desktop; tests put a recorder in its place. Returns the previous.
using TShellOpener = std::function<bool(const QUrl& url)>;
TShellOpener SetShellOpener(TShellOpener opener);

// --- the navigator -------------------------------------------------------------------------------

// The main window's navigator, as the main window registers it.
struct TNavigatorHooks
{
    std::function<bool()> IsOpen;
    std::function<void()> Open;
};
void SetNavigatorHooks(TNavigatorHooks hooks);

// Opens the navigator when the user's OPT_SHOW_NAV is 1 and it is closed.
void ShowNavigatorByOption();
// Opens the navigator when it is closed, whatever the user's option.
void ShowNavigatorWhenHidden();
