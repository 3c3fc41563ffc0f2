#pragma once

#include "core/lib/DotParams.h"

#include <QWidget>

#include <array>
#include <functional>
#include <memory>

class QPrintPreviewDialog;
#include <QImage>
class QTextDocument;
class TReport;
class TReportDocument;

class QPushButton;
class QSpinBox;
class QToolButton;
class TPreDM;
struct TTemplateContext;

// The four quick-print buttons of the navigator's "Печать" page: each prints its template for the
// record of the active list window; its chooser picks another template and prints it at once.
class TQuickPrintPanel : public QWidget
{
    Q_OBJECT
public:
    static constexpr int ButtonCount = 4;

    // The settings a panel keeps its choices in: the main window's (OPT_DOT_*/PRE_DOT_*) or the
    // booking grids' own (OPT_DOV_*/PRE_DOV_*).
    enum class TColumns { Main, Grids };

    explicit TQuickPrintPanel(QWidget* parent = nullptr, TColumns columns = TColumns::Main);

    struct TButton
    {
        QPushButton* PrintBtn = nullptr; // PrintQR1Btn..
        QToolButton* SelBtn = nullptr;   // DotSel1Btn..
        QSpinBox* CopiesE = nullptr;     // SpinE1..
        TDotParams Dot;
    };
    TButton& Button(int n) { return FButtons[size_t(n - 1)]; }

    // Each button's template and copies: the private value when not 0, else the general one.
    void Load(TPreDM& pre);
    // Stores the choices: the general value only where it is 0, the private value always.
    void Save(TPreDM& pre, double userNo);

    void PrintBtnClick(int n);
    void DotSelBtnClick(int n);

    // Fills the template context before printing (the main window's SetPrintContext).
    std::function<void()> SetPrintContext;
    // The folder the templates' files are in.
    std::function<QString()> TemplatesDir;

private:
    void Print(int n);
    // "OPT_DOT_NO1" and the like for the panel's columns: `pattern` holds %1 for the family
    // and %2 for the button.
    QString Column(const char* pattern, int n) const;
    std::array<TButton, ButtonCount> FButtons;
    TColumns FColumns;
};

// The print context of the active list window. A list window registers how it fills the context
// from its current record; SetPrintContext zeroes every key and asks the provider of the window
// named by the active form code, when that window still exists.
using TPrintContextProvider = std::function<void(TTemplateContext& context)>;
void RegisterPrintContextProvider(int slot, TPrintContextProvider provider);
void SetPrintContext(int activeFormCode);

// --- printing a template file
// ----------------------------------------------------------------------

// The header printed above a template when the user asks for it, from the templates folder.
inline constexpr const char* TemplateHeaderFile = "Заголовок QRT.rtf";

// The report of a filled template: the header (when given) and the document as long rich texts
// that continue over as many pages as they need, "Стр. N из M" at the foot of each page, on the
// request's paper (8 A3, 9 A4, 11 A5; anything else A4) and orientation (1 landscape), with its
// copies, margins of 30 mm on the left and 10 mm elsewhere, and the clinic's logo (when given) at
// the left of the header.
inline constexpr double LogoMm = 65 * 25.4 / 96; // 65 pixels of the screen
TReport MakeTemplateReport(const TRtfPrintRequest& request, std::shared_ptr<QTextDocument> body,
                           std::shared_ptr<QTextDocument> header, const QImage& logo = {});

// Where a prepared report goes: by default its modal print preview, from which the user prints on
// the printer chosen in "Настройка принтера...". Tests put their own printer in its place; the
// previous one is returned (an empty function puts the preview back).
using TReportSink = std::function<void(const TReportDocument& document)>;
TReportSink SetReportSink(TReportSink sink);
// The preview of a report on the chosen printer.
std::unique_ptr<QPrintPreviewDialog> CreateReportPreview(const TReportDocument& document,
                                                         QWidget* parent = nullptr);

// Installs the printing of template files (PrintRtfFile): the file must lie in the templates
// folder; the user is asked "ЗАГОЛОВОК ПЕЧАТАТЬ?"; the file is read, its placeholders filled from
// the template context by the library module, and the report goes to the sink. The main window
// installs it at start.
void InstallTemplatePrinting(std::function<QString()> templatesDir);
