/*
 * Drives a panel of template buttons and the printing of RTF template files. A button press first
 * has the shared TemplateContext filled for the current record, then passes the template's path,
 * paper code, copies and orientation to PrintRtfFile. The handler that InstallTemplatePrinting
 * sets for such requests loads the file, has its placeholders filled, builds a TReport and gives
 * the laid-out document to the sink, or to a modal preview when no sink is set. The context
 * therefore has to be set before printing starts, and the handler installed before the first
 * press.
 */
#include "core/report/QuickPrint.h"

#include "core/db/Query.h"
#include "core/db/SharedQueries.h"
#include "core/lib/BaseLib.h"
#include "core/lib/LibData.h"
#include "core/lib/Messages.h"
#include "core/report/PrintLib.h"
#include "core/report/Report.h"
#include "core/shell/FormsRegistry.h"
#include "core/shell/PreData.h"
#include "core/ui/Dialogs.h"
#include "core/ui/ModalRunner.h"

#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QImage>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QPushButton>
#include <QSpinBox>
#include <QTextDocument>
#include <QToolButton>
#include <exception>

#include <map>

namespace {
// The map is built on the first call, so providers may be registered from static initialisers of
// other sources, whatever order those run in.
std::map<int, TPrintContextProvider>& Providers()
{
    static std::map<int, TPrintContextProvider> providers;
    return providers;
}

QString N(const char* text, int n)
{
    return QString::fromUtf8(text).arg(n);
}
} // namespace

void RegisterPrintContextProvider(int slot, TPrintContextProvider provider)
{
    // A second registration for the same slot replaces the first.
    Providers()[slot] = std::move(provider);
}

void SetPrintContext(int activeFormCode)
{
    // The reset comes before both checks: when the form is gone or has no provider, the context
    // ends up empty instead of keeping the record of an earlier print.
    TemplateContext = TTemplateContext();
    if (!FormsRegistry().Created(activeFormCode))
        return;
    const auto it = Providers().find(activeFormCode);
    // An empty std::function may have been registered; calling it would throw
    // std::bad_function_call.
    if (it != Providers().end() && it->second)
        it->second(TemplateContext);
}

TQuickPrintPanel::TQuickPrintPanel(QWidget* parent, TColumns columns)
    : QWidget(parent), FColumns(columns)
{
    setObjectName(QStringLiteral("QuickPrintPanel"));
    auto* grid = new QGridLayout(this);
    for (int n = 1; n <= ButtonCount; ++n) {
        TButton& b = Button(n);
        b.PrintBtn = new QPushButton(QString::number(n), this);
        b.PrintBtn->setObjectName(N("PrintQR%1Btn", n));
        b.PrintBtn->setToolTip(N("Печать документа по шаблону %1", n));
        b.SelBtn = new QToolButton(this);
        b.SelBtn->setText(QStringLiteral("..."));
        b.SelBtn->setObjectName(N("DotSel%1Btn", n));
        b.SelBtn->setToolTip(N("Выбор шаблона документа %1", n));
        b.CopiesE = new QSpinBox(this);
        b.CopiesE->setObjectName(N("SpinE%1", n));
        b.CopiesE->setRange(1, 99);
        b.CopiesE->setValue(1);
        b.CopiesE->setToolTip(N("Количество копий печати документа %1", n));
        grid->addWidget(b.PrintBtn, n - 1, 0);
        grid->addWidget(b.SelBtn, n - 1, 1);
        grid->addWidget(b.CopiesE, n - 1, 2);
        // The button number is captured by value, because the loop variable is gone by the time a
        // click arrives.
        connect(b.PrintBtn, &QPushButton::clicked, this, [this, n] { PrintBtnClick(n); });
        connect(b.SelBtn, &QToolButton::clicked, this, [this, n] { DotSelBtnClick(n); });
    }
    grid->setColumnStretch(0, 1);
    // The buttons fill rows 0 to ButtonCount - 1; this empty row below them takes the spare
    // height, so they stay together at the top.
    grid->setRowStretch(ButtonCount, 1);
}

QString TQuickPrintPanel::Column(const char* pattern, int n) const
{
    // Both markers are replaced in one pass. With n = 3, "OPT_%1_NO%2" becomes OPT_DOT_NO3 for the
    // main window and OPT_DOV_NO3 for the grids. Save passes whole SQL statements through here as
    // well, so a pattern may hold no other percent markers.
    return QString::fromLatin1(pattern).arg(FColumns == TColumns::Grids ? QStringLiteral("DOV")
                                                                        : QStringLiteral("DOT"),
                                            QString::number(n));
}

void TQuickPrintPanel::Load(TPreDM& pre)
{
    TQuery& opt = pre.TabOptQuery();
    TQuery& gen = pre.TabPreQuery();
    // A closed query, an empty one and a missing column all read as 0, the same value that stands
    // for "not chosen", so the caller simply moves on to the next source.
    const auto value = [](TQuery& q, const QString& field) {
        return q.Active() && !q.IsEmpty() && q.HasField(field) ? q.FieldByName(field).AsFloat()
                                                               : 0.0;
    };
    for (int n = 1; n <= ButtonCount; ++n) {
        TButton& b = Button(n);
        // Template and copies fall back separately: a private key of 0 with private copies of 2
        // gives the general template printed twice.
        double key = value(opt, Column("OPT_%1_NO%2", n));
        if (key == 0)
            key = value(gen, Column("PRE_%1_NO%2", n));
        double copies = value(opt, Column("OPT_%1_COPIES%2", n));
        if (copies == 0)
            copies = value(gen, Column("PRE_%1_COPIES%2", n));
        // Starts from blank parameters, so nothing of the template loaded before can remain on the
        // button.
        b.Dot = TDotParams();
        GetDotParams(b.Dot, key, pre.TemplatesDir);
        // The spin box also clamps to its range of 1 to 99: a stored 150 shows as 99.
        b.CopiesE->setValue(copies > 0 ? int(copies) : 1);
        b.PrintBtn->setText(b.Dot.Name.isEmpty() ? QString::number(n) : b.Dot.Name);
    }
}

void TQuickPrintPanel::Save(TPreDM& pre, double userNo)
{
    TQuery& gen = pre.TabPreQuery();
    const auto general = [&gen](const QString& field) {
        return gen.Active() && !gen.IsEmpty() ? gen.FieldByName(field).AsFloat() : 0.0;
    };
    // Column names come from this code only; values are bound.
    for (int n = 1; n <= ButtonCount; ++n) {
        const TButton& b = Button(n);
        const QVariantMap values{{QStringLiteral("Key"), b.Dot.Key},
                                 {QStringLiteral("Copies"), b.CopiesE->value()},
                                 {QStringLiteral("UseNo"), userNo}};
        // A general value of 0 is filled from this panel and from then on serves as the fallback
        // in Load for users without a choice of their own. A general value that is already set
        // stays as it is.
        if (general(Column("PRE_%1_NO%2", n)) == 0)
            ExecSqlText(Column("update PREFERENCES set PRE_%1_NO%2 = :Key where PRE_NO = 100", n),
                        values);
        if (general(Column("PRE_%1_COPIES%2", n)) == 0)
            ExecSqlText(
                Column("update PREFERENCES set PRE_%1_COPIES%2 = :Copies where PRE_NO = 100", n),
                values);
        // A button without a template stores its key as it stands; if that is 0, the next Load
        // takes the general template again.
        ExecSqlText(Column("update OPTIONS set OPT_%1_NO%2 = :Key where OPT_USE_NO = :UseNo", n),
                    values);
        ExecSqlText(Column("update OPTIONS set OPT_%1_COPIES%2 = :Copies where OPT_USE_NO = :UseNo", n),
                    values);
    }
}

void TQuickPrintPanel::Print(int n)
{
    const TButton& b = Button(n);
    PrintRtfFile(b.Dot.Path, b.Dot.PaperCode, b.CopiesE->value(), b.Dot.Orientation);
}

void TQuickPrintPanel::PrintBtnClick(int n)
{
    // Inside the class this name means the panel's callback, not the free function
    // SetPrintContext. It runs at the press, so the placeholders describe the record that is
    // current now.
    if (SetPrintContext)
        SetPrintContext();
    // The chooser handler prints by itself, hence the return: going on to Print would print twice.
    if (Button(n).Dot.Path.isEmpty()) {
        DotSelBtnClick(n);
        return;
    }
    Print(n);
}

void TQuickPrintPanel::DotSelBtnClick(int n)
{
    if (SetPrintContext)
        SetPrintContext();
    TButton& b = Button(n);
    // The dialog works on a copy; the button takes over the template and its caption only when the
    // result is not 0.
    TDotParams chosen = b.Dot;
    if (SelectDot(chosen, TemplatesDir ? TemplatesDir() : QString()) != 0) {
        b.Dot = chosen;
        b.PrintBtn->setText(b.Dot.Name);
    }
    Print(n);
}

// --- printing a template file
// ----------------------------------------------------------------------

namespace {

TReportSink& Sink()
{
    static TReportSink sink;
    return sink;
}

void PreviewReport(const TReportDocument& document)
{
    const auto preview = CreateReportPreview(document);
    ShowModal(preview.get());
}

// The clinic's logo: the picture of the settings joined to the clinic's own organisation; a null
// image when there is none or it cannot be read.
QImage ClinicLogo()
{
    try {
        TQuery q(&RequireMainDatabase());
        q.SetSql(QStringLiteral("select ORG_NAME, PRE_PICT from PREFERENCES, ORGANIZATIONS where "
                                "(PRE_OUR_ORG_NO = ORG_NO)"));
        q.Open();
        if (!q.IsEmpty())
            return QImage::fromData(q.FieldByName(QStringLiteral("PRE_PICT")).AsBytes());
    } catch (const std::exception&) {
        // No settings row to read: the header goes without the logo.
    }
    return {};
}

void PrintTemplateFile(const TRtfPrintRequest& request, const QString& templatesDir)
{
    // Only files of the templates folder are printed: the name is read from the database.
    const QString dir = QDir(templatesDir).absolutePath();
    // A relative name is resolved against the process's current directory, not against the
    // templates folder.
    const QString path = QFileInfo(request.FileName).absoluteFilePath();
    const QString name = QDir(dir).relativeFilePath(path);
    // With the folder /t, the file /t/a.rtf gives the name a.rtf and is loaded, while /x/a.rtf
    // gives ../x/a.rtf and is refused. An empty folder setting is refused up front, since QDir
    // would take it for the current directory.
    const std::shared_ptr<QTextDocument> body =
        templatesDir.isEmpty() || name.startsWith(QLatin1String("..")) ? nullptr
                                                                       : LoadTemplateRtf(dir, name);
    if (!body) {
        ShowError(QStringLiteral("Файл шаблона «%1» не найден или не является документом RTF.")
                      .arg(request.FileName));
        return;
    }
    const bool withHeader =
        Dialogs().Question(QStringLiteral("ЗАГОЛОВОК ПЕЧАТАТЬ?"),
                           QMessageBox::Yes | QMessageBox::No, QMessageBox::No) == QMessageBox::Yes;
    std::shared_ptr<QTextDocument> header;
    QImage logo;
    if (withHeader) {
        header = LoadTemplateRtf(dir, QString::fromUtf8(TemplateHeaderFile));
        logo = ClinicLogo();
    }
    // The placeholders have to be filled before Build, which lays out clones of the documents:
    // later changes to them would not reach the pages.
    if (TLibDM* lib = LibDM()) {
        lib->FillRETemplate(body.get());
        if (header)
            lib->FillRETemplate(header.get());
    }
    const TReportDocument document = MakeTemplateReport(request, body, header, logo).Build();
    if (Sink())
        Sink()(document);
    else
        PreviewReport(document);
}

} // namespace

// The report has no model: the whole template is printed by the title band and its child, which
// stretch and continue over the pages. With a header or logo the body goes into the child band, so
// it starts below the header however tall that grows.
TReport MakeTemplateReport(const TRtfPrintRequest& request, std::shared_ptr<QTextDocument> body,
                           std::shared_ptr<QTextDocument> header, const QImage& logo)
{
    TReport report;
    TPageSetup& page = report.Page();
    page.Paper(request.PaperCode == 8    ? TPaper::A3
               : request.PaperCode == 11 ? TPaper::A5
                                         : TPaper::A4);
    if (request.Orientation == 1)
        page.Landscape();
    page.Margins(30, 10, 10, 10)
        .Copies(request.Copies)
        .JobTitle(QFileInfo(request.FileName).completeBaseName());
    // Taken after paper, orientation and margins are set, as these decide the width: an upright A4
    // sheet leaves 210 - 30 - 10 = 170 mm.
    const double width = report.Width();
    TReportBand* band = &report.Title(1);
    if (header || !logo.isNull()) {
        // The logo, 65 by 65 pixels, at the left of the header.
        double left = 0;
        if (!logo.isNull()) {
            band->Image(QRectF(0, 0, LogoMm, LogoMm), logo);
            // The logo is about 17.2 mm wide, so the header text starts 2 mm to its right, at
            // about 19.2 mm.
            left = LogoMm + 2;
        }
        // A band grows with its stretching elements, not with its pictures. Giving the header text
        // at least the logo's height therefore keeps the body clear of the logo even when the
        // header is a single line.
        if (header)
            band->RichText(QRectF(left, 0, width - left, logo.isNull() ? 1 : LogoMm), header)
                .Stretch();
        band = &band->Child(1);
    }
    if (body)
        band->RichText(QRectF(0, 0, width, 1), body).Stretch();
    report.PageFooter(6)
        .Cell(0, width, TValue::PageNumber())
        .Size(8)
        .Align(Qt::AlignRight | Qt::AlignBottom);
    return report;
}

TReportSink SetReportSink(TReportSink sink)
{
    return std::exchange(Sink(), std::move(sink));
}

std::unique_ptr<QPrintPreviewDialog> CreateReportPreview(const TReportDocument& document,
                                                         QWidget* parent)
{
    auto preview = document.CreatePreview(parent);
    preview->setObjectName(QStringLiteral("ReportPreview"));
    ApplyChosenPrinter(*preview->printer());
    return preview;
}

void InstallTemplatePrinting(std::function<QString()> templatesDir)
{
    // The folder is asked for at each print, so a changed setting takes effect without installing
    // again. Without a function the folder is empty and the template is refused.
    SetRtfFilePrinter([templatesDir = std::move(templatesDir)](const TRtfPrintRequest& request) {
        PrintTemplateFile(request, templatesDir ? templatesDir() : QString());
    });
}
