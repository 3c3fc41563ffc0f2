// Output of a laid-out report: painting to printers, the preview, PDF and images, and the text,
// HTML and CSV exports.

#include "core/report/Report.h"

#include "core/report/ReportUnits.h"
#include "core/shell/PreData.h"
#include "core/ui/Dialogs.h"

#include <QAction>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QPainter>
#include <QPdfWriter>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QRegularExpression>
#include <QSaveFile>
#include <QScreen>
#include <QTextDocument>
#include <QToolBar>

#include <algorithm>
#include <cmath>

using ReportUnits::ToDots;

namespace {

// ---- Painting, in dots of ReportUnits::Dpi.

QPen Pen(double widthMm, const QColor& color)
{
    QPen pen(color.isValid() ? color : QColor(Qt::black));
    pen.setWidthF(ToDots(widthMm));
    // A square cap reaches half the pen's width past each end, so borders drawn as separate lines
    // close at their corners without a notch.
    pen.setCapStyle(Qt::SquareCap);
    pen.setJoinStyle(Qt::MiterJoin);
    return pen;
}

// Paints the fill, then the text, then the borders, so that the frame stays on top of both. A cell
// with empty text still gets its fill and frame, which keeps the blank cells of a table row
// visible. Borders are black whatever the text colour.
void PaintText(QPainter& painter, const TPlacedText& text)
{
    const QRectF cell = ToDots(text.Rect);
    if (text.Background.isValid())
        painter.fillRect(cell, text.Background);
    if (!text.Text.isEmpty()) {
        const double padding = ToDots(text.Padding);
        // Centred text keeps the whole height so that a tight cell does not clip the glyphs.
        const double vertical = (text.Align & Qt::AlignVCenter) ? 0.0 : padding;
        painter.setFont(ReportUnits::DotFont(text.Font));
        painter.setPen(text.Color.isValid() ? text.Color : QColor(Qt::black));
        // drawText() takes the alignment and the text flags in one integer.
        const int flags = text.Align.toInt() | (text.WordWrap ? Qt::TextWordWrap : 0);
        painter.drawText(cell.adjusted(padding, vertical, -padding, -vertical), flags, text.Text);
    }
    if (text.Borders == TBorder::None || text.BorderWidth <= 0)
        return;
    painter.setPen(Pen(text.BorderWidth, Qt::black));
    if (text.Borders & TBorder::Left)
        painter.drawLine(cell.topLeft(), cell.bottomLeft());
    if (text.Borders & TBorder::Top)
        painter.drawLine(cell.topLeft(), cell.topRight());
    if (text.Borders & TBorder::Right)
        painter.drawLine(cell.topRight(), cell.bottomRight());
    if (text.Borders & TBorder::Bottom)
        painter.drawLine(cell.bottomLeft(), cell.bottomRight());
}

// The branch is chosen at compile time by the type the variant holds. A new type in TPlacedItem
// needs a branch of its own here: without one the code still compiles and the item paints nothing.
void PaintItem(QPainter& painter, const TPlacedItem& item)
{
    std::visit(
        [&painter](const auto& placed) {
            using T = std::decay_t<decltype(placed)>;
            if constexpr (std::is_same_v<T, TPlacedText>) {
                PaintText(painter, placed);
            } else if constexpr (std::is_same_v<T, TPlacedRichText>) {
                if (!placed.Document)
                    return;
                // A slice of the document: its lines from Offset, no further than Length.
                const QRectF rect = ToDots(placed.Rect);
                const double offset = ToDots(placed.Offset);
                // A negative Length means the rest of the document, limited by the rectangle;
                // otherwise the shorter of the two heights counts.
                const double height = placed.Length < 0
                                          ? rect.height()
                                          : std::min(rect.height(), ToDots(placed.Length));
                painter.save();
                // The document is moved up by its offset, and the clip below is given in the
                // document's own coordinates. A slice with Offset 100 mm placed at 20 mm from the
                // top has its origin at -80 mm, so the line at 100 mm lands at 20 mm. The painter
                // is saved around this because the following items need the page's origin back.
                painter.translate(rect.topLeft() - QPointF(0, offset));
                // The layout draws every block the clip touches: a slice keeps a dot off its
                // neighbours' lines, which a PDF would otherwise carry clipped but readable.
                const double inset = placed.Whole() ? 0.0 : 1.0;
                placed.Document->drawContents(
                    &painter, QRectF(0, offset + inset, rect.width(), height - 2 * inset));
                painter.restore();
            } else if constexpr (std::is_same_v<T, TPlacedImage>) {
                if (!placed.Image.isNull() && !placed.Rect.isEmpty())
                    painter.drawImage(ToDots(placed.Rect), placed.Image);
            } else if constexpr (std::is_same_v<T, TPlacedLine>) {
                painter.setPen(Pen(placed.Width, placed.Color));
                const QLineF& line = placed.Line;
                painter.drawLine(QLineF(ToDots(line.x1()), ToDots(line.y1()), ToDots(line.x2()),
                                        ToDots(line.y2())));
            } else if constexpr (std::is_same_v<T, TPlacedBox>) {
                const QRectF rect = ToDots(placed.Rect);
                // The fill goes first: painted after the frame, it would cover the inner half of
                // the line.
                if (placed.Fill.isValid())
                    painter.fillRect(rect, placed.Fill);
                if (placed.Width > 0) {
                    painter.setPen(Pen(placed.Width, placed.Color));
                    // drawRect() also fills with the painter's current brush, so the brush is
                    // cleared and only the outline is drawn here.
                    painter.setBrush(Qt::NoBrush);
                    painter.drawRect(rect);
                }
            }
        },
        item);
}

// ---- Band rows for the exports.

struct TExportCell
{
    // Millimetres on the paper: the top and height group cells into rows, the left edge orders
    // them, and both side edges give ToText() its character columns.
    QRectF Rect;
    // Plain text, for rich text too: ToText() and ToCsv() read it, and BandRows() drops a row when
    // it is empty in all the row's cells.
    QString Text;
    Qt::Alignment Align;
    // Read by ToHtml() alone, for cells whose Html is empty.
    bool Bold = false;
    QString Html; // rich text only
};

using TExportRow = std::vector<TExportCell>;

// toHtml() returns a complete page with its own head, which cannot stand inside a table cell, so
// only what lies between the body tags is kept. If the tags are not found, the escaped plain text
// is used instead.
QString BodyHtml(QTextDocument& document)
{
    const QString html = document.toHtml();
    const qsizetype open = html.indexOf(QLatin1String("<body"));
    // The body tag may carry attributes, so the content starts after the next ">" and not at a
    // fixed distance.
    const qsizetype start = open < 0 ? -1 : html.indexOf(QLatin1Char('>'), open);
    const qsizetype end = html.lastIndexOf(QLatin1String("</body>"));
    if (start < 0 || end < start)
        return document.toPlainText().toHtmlEscaped();
    return html.mid(start + 1, end - start - 1).trimmed();
}

// The texts of a band split into rows: a cell starts a new row when its top lies below the middle
// of the row's first cell. Rows without any text are left out.
std::vector<TExportRow> BandRows(const TPlacedBand& band)
{
    // Only text and rich text give cells; images, lines and boxes do not reach the exports.
    std::vector<TExportCell> cells;
    for (const TPlacedItem& item : band.Items) {
        if (const auto* text = std::get_if<TPlacedText>(&item)) {
            cells.push_back({text->Rect, text->Text, text->Align, text->Font.bold(), {}});
        } else if (const auto* rich = std::get_if<TPlacedRichText>(&item)) {
            // A whole document keeps its formatting in HTML. A slice gives just its own lines as
            // escaped text, so a document continued over several pages is not exported in full on
            // each of them.
            if (rich->Document && rich->Whole())
                cells.push_back({rich->Rect, rich->Document->toPlainText(), Qt::AlignLeft, false,
                                 BodyHtml(*rich->Document)});
            else if (rich->Document)
                cells.push_back({rich->Rect, rich->SliceText(), Qt::AlignLeft, false,
                                 rich->SliceText().toHtmlEscaped().replace(QLatin1Char('\n'),
                                                                           QLatin1String("<br>"))});
        }
    }
    // Rows are formed in one pass, which needs the cells in order of their tops. The stable sort
    // keeps cells of equal top in the order they were placed.
    std::stable_sort(cells.begin(), cells.end(),
                     [](const auto& a, const auto& b) { return a.Rect.top() < b.Rect.top(); });
    std::vector<TExportRow> rows;
    double rowMiddle = 0;
    for (TExportCell& cell : cells) {
        // The middle is taken from the cell that opens the row and does not move as others join.
        // With a first cell at 50 mm, 5 mm high, the middle is 52.5: a cell at 51 joins the row
        // and one at 55 starts the next.
        if (rows.empty() || cell.Rect.top() >= rowMiddle) {
            rows.emplace_back();
            rowMiddle = cell.Rect.top() + cell.Rect.height() / 2;
        }
        rows.back().push_back(std::move(cell));
    }
    // Whole rows are dropped, not single empty cells: an empty cell beside a filled one must stay
    // to hold its column in CSV and HTML.
    std::erase_if(rows, [](const TExportRow& row) {
        return std::all_of(row.begin(), row.end(), [](const auto& c) { return c.Text.isEmpty(); });
    });
    // The first sort went by top alone, so cells with slightly different tops may stand out of
    // reading order until now.
    for (TExportRow& row : rows)
        std::stable_sort(row.begin(), row.end(), [](const auto& a, const auto& b) {
            return a.Rect.left() < b.Rect.left();
        });
    return rows;
}

// The apostrophe must come before the quoting, since CsvNeutral() looks at the first character and
// would find a quote there. The cell =A1,"x" becomes '=A1,"x" and is then written as "'=A1,""x""".
QString CsvField(const QString& cell)
{
    static const QString special = QStringLiteral(",\"\n\r");
    const QString text = CsvNeutral(cell);
    if (std::none_of(text.begin(), text.end(), [](QChar c) { return special.contains(c); }))
        return text;
    QString quoted = text;
    quoted.replace(QLatin1Char('"'), QLatin1String("\"\""));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

// QSaveFile writes to a temporary file and replaces the target in commit(). A failed write is
// remembered and makes commit() return false, so its result covers write() too, and an existing
// file keeps its old content on failure.
bool WriteFile(const QString& fileName, const QString& content)
{
    QSaveFile file(fileName);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    file.write(content.toUtf8());
    return file.commit();
}

// The file the preview's "Сохранить в файл..." writes: a name typed without a suffix takes the
// chosen type's ("HTML (*.html *.htm)" gives ".html"; no type known: text).
QString ReportFileName(const QString& typed, const QString& chosenType)
{
    if (!QFileInfo(typed).suffix().isEmpty())
        return typed;
    // Takes the first pattern of the chosen type, so a type that lists several suffixes gives the
    // first one.
    static const QRegularExpression pattern(QStringLiteral("\\*\\.(\\w+)"));
    const QRegularExpressionMatch m = pattern.match(chosenType);
    return typed + u'.' + (m.hasMatch() ? m.captured(1) : QStringLiteral("txt"));
}

} // namespace

QString CsvNeutral(const QString& text)
{
    static const QString formulaStarts = QStringLiteral("=+-@\t\r");
    if (text.isEmpty() || !formulaStarts.contains(text.at(0)))
        return text;
    // Signed numbers also start with "+" or "-" and must stay numbers. "-1 234,50" matches: a
    // sign, digits grouped by a space or a no-break space, a decimal mark and digits; an exponent
    // or a percent sign may follow. A lone "-" or "+7 (900)" does not match and gets the
    // apostrophe, as does everything that starts with "=" or "@".
    static const QRegularExpression number(
        QStringLiteral(R"(^[+-]?(\d[\d \x{00A0}]*)?[.,]?\d+([eE][+-]?\d+)?%?$)"));
    return number.match(text).hasMatch() ? text : u'\'' + text;
}

// The common painting step of printing, the preview, PDF and images. An index out of range paints
// nothing, and the painter's state is restored, so a caller can start the next page with the same
// painter.
void TReportDocument::PaintPage(QPainter& painter, int index) const
{
    if (index < 0 || index >= PageCount())
        return;
    const QPaintDevice* device = painter.device();
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // Items are painted in dots of ReportUnits::Dpi; this scale turns them into the device's own
    // dots, so a millimetre comes out the same on every device. On a device with twice that DPI
    // the factor is 2.
    painter.scale(device->logicalDpiX() / ReportUnits::Dpi,
                  device->logicalDpiY() / ReportUnits::Dpi);
    // Stored order is painting order: later bands and items cover earlier ones.
    for (const TPlacedBand& band : PageList[static_cast<size_t>(index)].Bands)
        for (const TPlacedItem& item : band.Items)
            PaintItem(painter, item);
    painter.restore();
}

QImage TReportDocument::RenderPage(int index, int dpi) const
{
    const QSizeF sheet = PageSetup.PaperSizeMm();
    // Portrait A4 at 96 dpi gives 793.7 by 1122.5 dots, rounded to 794 by 1123.
    const QSize size(qRound(sheet.width() * dpi / ReportUnits::MmPerInch),
                     qRound(sheet.height() * dpi / ReportUnits::MmPerInch));
    QImage image(size, QImage::Format_RGB32);
    // PaintPage() reads the DPI back from the image, so the resolution must be set before
    // painting. Left at its default, the page would be scaled for another DPI than the one the
    // image size was worked out for.
    const int dotsPerMetre = qRound(dpi / 0.0254);
    image.setDotsPerMeterX(dotsPerMetre);
    image.setDotsPerMeterY(dotsPerMetre);
    // A new QImage holds undefined pixels. White stands for the paper, and it is all that is
    // returned for an index out of range.
    image.fill(Qt::white);
    QPainter painter(&image);
    PaintPage(painter, index);
    return image;
}

void TReportDocument::ApplyPageLayout(QPrinter& printer) const
{
    printer.setPageLayout(PageSetup.PageLayout());
    // Puts the painter's origin at the paper's corner, from which the placed rectangles are
    // measured. Without it the origin would be that of the printable area and the content would
    // shift.
    printer.setFullPage(true);
}

// The caller applies the page layout first, because begin() already opens the first page. For the
// same reason newPage() is called only between pages: a call before the first or after the last
// would add a blank sheet. Returns false as soon as the device refuses to begin or to start a
// page.
bool TReportDocument::PaintAll(QPrinter& printer) const
{
    QPainter painter;
    if (!painter.begin(&printer))
        return false;
    for (int index = 0; index < PageCount(); ++index) {
        if (index > 0 && !printer.newPage())
            return false;
        PaintPage(painter, index);
    }
    return painter.end();
}

bool TReportDocument::Print(QPrinter& printer) const
{
    ApplyPageLayout(printer);
    // Copies are left to the printer; PaintAll() paints each page once. This and the job name must
    // be set before painting begins.
    printer.setCopyCount(PageSetup.CopyCount());
    if (!PageSetup.Title().isEmpty())
        printer.setDocName(PageSetup.Title());
    return PaintAll(printer);
}

// The same page loop as PaintAll(), over a PDF writer. The copy count is not used: the file holds
// each page once.
bool TReportDocument::ExportPdf(const QString& fileName) const
{
    QPdfWriter writer(fileName);
    writer.setPageLayout(PageSetup.PageLayout());
    writer.setTitle(PageSetup.Title());
    writer.setCreator(QStringLiteral("Karvelin"));
    QPainter painter;
    if (!painter.begin(&writer))
        return false;
    for (int index = 0; index < PageCount(); ++index) {
        if (index > 0 && !writer.newPage())
            return false;
        PaintPage(painter, index);
    }
    return painter.end();
}

std::unique_ptr<QPrintPreviewDialog> TReportDocument::CreatePreview(QWidget* parent) const
{
    auto dialog = std::make_unique<QPrintPreviewDialog>(parent);
    if (!PageSetup.Title().isEmpty())
        dialog->setWindowTitle(PageSetup.Title());
    // A preview takes the free area of its screen: at its own size hint a page shows as a strip.
    if (const QScreen* screen = parent ? parent->screen() : QGuiApplication::primaryScreen())
        dialog->resize(screen->availableGeometry().size());
    // The printer belongs to the dialog, which was made without one, so it is set up through a
    // reference and not deleted here.
    QPrinter& printer = *dialog->printer();
    ApplyPageLayout(printer);
    printer.setCopyCount(PageSetup.CopyCount());
    if (!PageSetup.Title().isEmpty())
        printer.setDocName(PageSetup.Title());
    // The form decides its paper: the preview's own orientation buttons do not reflow it.
    auto pages = std::make_shared<const TReportDocument>(*this);
    // The signal comes each time the preview has to draw its pages anew, so the layout is applied
    // on every call and replaces whatever paper settings were changed in the dialog. The shared
    // pointer captured here keeps the pages alive as long as the connection, which ends with the
    // dialog.
    QObject::connect(dialog.get(), &QPrintPreviewDialog::paintRequested, dialog.get(),
                     [pages](QPrinter* target) {
                         pages->ApplyPageLayout(*target);
                         pages->PaintAll(*target);
                     });
    // The report's own exports beside printing: text, HTML and CSV (and PDF), by the file's type.
    if (auto* bar = dialog->findChild<QToolBar*>()) {
        // The toolbar is looked up by type among the dialog's children. If there is none, the
        // preview opens without the save action.
        bar->addSeparator();
        QAction* save = bar->addAction(QIcon::fromTheme(QStringLiteral("document-save-as")),
                                       QStringLiteral("Сохранить в файл..."));
        save->setObjectName(QStringLiteral("SaveReportAction"));
        save->setToolTip(QStringLiteral("Сохранить отчет в файл: текст, HTML, CSV или PDF"));
        // Saves from the laid-out pages and not from the preview's printer, so the dialog's print
        // settings do not affect the file.
        QObject::connect(save, &QAction::triggered, dialog.get(), [pages] {
            // Offered in the documents folder, where the program's exports go.
            const QString folder = PreDM() ? PreDM()->DocsDir : QString();
            // The folder is made first so that the file dialog can open in it. It stays empty when
            // PreDM() gives null or DocsDir is unset, and then nothing is created.
            if (!folder.isEmpty())
                QDir().mkpath(folder);
            QString type;
            const QString name = Dialogs().SaveFileNameOfType(
                QStringLiteral("Сохранить отчет"), folder,
                QStringLiteral("Текст (*.txt);;HTML (*.html *.htm);;CSV (*.csv);;PDF (*.pdf)"),
                &type);
            // Without a name there is nothing to save, and that is not reported as an error.
            if (name.isEmpty())
                return;
            const QString file = ReportFileName(name, type);
            if (!pages->SaveAs(file))
                ShowError(QStringLiteral("Не удалось сохранить отчет в файл ") + file);
        });
    }
    return dialog;
}

int TReportDocument::ShowPreview(QWidget* parent) const
{
    // The temporary pointer lives to the end of the full expression, so the dialog is destroyed
    // only after exec() has returned its result.
    return CreatePreview(parent)->exec();
}

QString TReportDocument::ToText() const
{
    // Cells go to character columns by their x, two millimetres a character.
    constexpr double MmPerChar = 2.0;
    const double left = PageSetup.MarginsMm().left();
    // With a left margin of 10 mm, x = 110 mm falls on column 50. Anything left of the margin goes
    // to column 0.
    auto column = [&](double x) { return std::max(0, qRound((x - left) / MmPerChar)); };
    QString out;
    for (size_t page = 0; page < PageList.size(); ++page) {
        // The form feed separates pages, so there is none after the last one.
        if (page > 0)
            out += QLatin1Char('\f');
        for (const TPlacedBand& band : PageList[page].Bands) {
            for (const TExportRow& row : BandRows(band)) {
                QString line;
                for (const TExportCell& cell : row) {
                    // Line breaks inside a cell become single spaces: a wrapped cell must stay on
                    // one line of the output.
                    QString text = cell.Text.simplified();
                    if (text.isEmpty())
                        continue;
                    const int from = column(cell.Rect.left());
                    const int to = column(cell.Rect.right());
                    int start = from;
                    // For a cell over columns 50 to 65, a text of 8 characters starts at 57 when
                    // aligned right and at 53 when centred. A text longer than its cell starts at
                    // the cell's left edge and runs out to the right.
                    if (cell.Align & Qt::AlignRight)
                        start = std::max(from, to - static_cast<int>(text.size()));
                    else if (cell.Align & Qt::AlignHCenter)
                        start = std::max(from, (from + to - static_cast<int>(text.size())) / 2);
                    // Keeps at least one space between cells when a text has overrun its own. If
                    // the line is already 70 characters long and the next cell should start at 65,
                    // it starts at 71. leftJustified() only pads here and does not cut.
                    const int atLeast = line.isEmpty() ? 0 : static_cast<int>(line.size()) + 1;
                    line = line.leftJustified(std::max(start, atLeast), QLatin1Char(' '));
                    line += text;
                }
                out += line + QLatin1Char('\n');
            }
        }
    }
    return out;
}

QString TReportDocument::ToHtml() const
{
    QString out =
        QStringLiteral(
            "<!DOCTYPE html>\n<html>\n<head>\n<meta charset=\"utf-8\">\n<title>%1</title>\n"
            "<style>\ntable.page { border-collapse: collapse; margin-bottom: 2em; "
            "page-break-after: always; }\ntd { padding: 1px 6px; vertical-align: top; }\n</style>\n"
            "</head>\n<body>\n")
            .arg(PageSetup.Title().toHtmlEscaped());
    // Each page is a table of its own, so column widths settle separately for each page.
    for (const TReportPage& page : PageList) {
        out += QLatin1String("<table class=\"page\">\n");
        for (const TPlacedBand& band : page.Bands) {
            for (const TExportRow& row : BandRows(band)) {
                out += QLatin1String("<tr>");
                for (const TExportCell& cell : row) {
                    QString content = cell.Html;
                    // Rich text brings ready markup and is written as it is. Plain text is escaped
                    // before any tags are added, or the tags would be escaped as well: a<b, a line
                    // break and c give a&lt;b<br>c.
                    if (content.isEmpty()) {
                        content = cell.Text.toHtmlEscaped();
                        content.replace(QLatin1Char('\n'), QLatin1String("<br>"));
                        if (cell.Bold && !content.isEmpty())
                            content = QLatin1String("<b>") + content + QLatin1String("</b>");
                    }
                    if (cell.Align & Qt::AlignRight)
                        out += QLatin1String("<td style=\"text-align: right\">");
                    else if (cell.Align & Qt::AlignHCenter)
                        out += QLatin1String("<td style=\"text-align: center\">");
                    else
                        out += QLatin1String("<td>");
                    out += content + QLatin1String("</td>");
                }
                out += QLatin1String("</tr>\n");
            }
        }
        out += QLatin1String("</table>\n");
    }
    out += QLatin1String("</body>\n</html>\n");
    return out;
}

QString TReportDocument::ToCsv() const
{
    QString out;
    for (const TReportPage& page : PageList) {
        for (const TPlacedBand& band : page.Bands) {
            for (const TExportRow& row : BandRows(band)) {
                // A row has as many fields as its band has cells in it, so a title gives a single
                // field while table rows give one for each column. Column headers appear again for
                // every page they were laid out on.
                QStringList fields;
                for (const TExportCell& cell : row)
                    fields << CsvField(cell.Text);
                out += fields.join(QLatin1Char(',')) + QLatin1Char('\n');
            }
        }
    }
    return out;
}

bool TReportDocument::SaveAs(const QString& fileName) const
{
    // The last suffix decides, in any letter case: "list.v2.CSV" is written as CSV. An unknown or
    // absent suffix returns false and no file is touched.
    const QString suffix = QFileInfo(fileName).suffix().toLower();
    if (suffix == QLatin1String("pdf"))
        return ExportPdf(fileName);
    if (suffix == QLatin1String("txt"))
        return WriteFile(fileName, ToText());
    if (suffix == QLatin1String("html") || suffix == QLatin1String("htm"))
        return WriteFile(fileName, ToHtml());
    if (suffix == QLatin1String("csv"))
        return WriteFile(fileName, ToCsv());
    return false;
}
