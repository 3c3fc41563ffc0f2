// RTF writer: QTextDocument to RTF that Word, WordPad and LibreOffice open.
#include "core/rtf/RtfCodec.h"

#include <QBuffer>
#include <QHash>
#include <QImage>
#include <QImageReader>
#include <QPixmap>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextList>
#include <QTextTable>
#include <QUrl>

#include <algorithm>
#include <cmath>
#include <variant>
#include <vector>

namespace {

// Turns a QTextDocument into RTF bytes. Writer flattens the frame tree into blocks and tables and
// writes them into body_; along the way fonts, colours and lists get their numbers on first use.
// Write then puts the font, colour and list tables in front of that body, since RTF wants them
// before the text that refers to them. Tables recurse: WriteTable hands the content of a cell back
// to WriteItems with a higher level, and the level decides whether a paragraph ends in \par, \cell
// or \nestcell.
constexpr double kTwipsPerPixel = 15.0;
constexpr int kDefaultTableWidth = 9638; // 17 cm, the text width of an A4 page
// Both list measures are in twips. WriteParagraph and WriteListTables share them, so the indents
// in a paragraph agree with those in the list table: 720 to the right for each level, with the
// marker hanging 360 back.
constexpr int kListIndentStep = 720;
constexpr int kListHanging = 360;

// Rounds to the nearest twip and keeps the sign: 10.5 pixels are 157.5 twips and give 158, -20
// pixels give -300.
int Twips(double pixels)
{
    return static_cast<int>(std::lround(pixels * kTwipsPerPixel));
}

// Nothing is written after the number, so the caller must go on with a backslash, a brace, a space
// or another character that can't be read as part of it. A digit coming next would change the
// value.
void AppendNumber(QByteArray& out, const char* word, long long value)
{
    out += word;
    out += QByteArray::number(value);
}

// A frame's content in order: its blocks and tables, with other frames opened up.
using Item = std::variant<QTextBlock, QTextTable*>;

// Tables stay whole here; WriteTable calls this again for the content of each cell. The table test
// has to come first, because a QTextTable is a QTextFrame too and would otherwise be opened up
// like a plain frame, losing its rows and columns.
void CollectItems(QTextFrame::iterator it, std::vector<Item>& items)
{
    for (; !it.atEnd(); ++it) {
        if (QTextFrame* frame = it.currentFrame()) {
            if (auto* table = qobject_cast<QTextTable*>(frame))
                items.emplace_back(table);
            else
                CollectItems(frame->begin(), items);
        } else if (it.currentBlock().isValid()) {
            items.emplace_back(it.currentBlock());
        }
    }
}

// One object makes one file: body_ and the font, colour and list tables only grow, so a second
// Write would repeat the content.
class Writer
{
public:
    // The default family takes index 0 to match \deff0 in the header, which lets CharProperties
    // leave out \f for it. A font sized in pixels has no positive point size, and 12 points stand
    // in.
    explicit Writer(const QTextDocument* doc) : doc_(doc)
    {
        const QFont font = doc->defaultFont();
        defaultFamily_ = font.families().value(0, font.family());
        defaultPointSize_ = font.pointSizeF() > 0 ? font.pointSizeF() : 12.0;
        fonts_.push_back(defaultFamily_);
        fontIndex_.insert(defaultFamily_, 0);
    }

    QByteArray Write()
    {
        // The body must be written before the header is put together. WriteItems fills fonts_,
        // colors_ and listStyles_, and tables written earlier would lack the entries that the body
        // refers to.
        std::vector<Item> items;
        CollectItems(doc_->rootFrame()->begin(), items);
        WriteItems(items, 0);

        QByteArray out = "{\\rtf1\\ansi\\ansicpg1251\\deff0\\uc1\n{\\fonttbl";
        for (size_t i = 0; i < fonts_.size(); ++i) {
            AppendNumber(out, "{\\f", static_cast<long long>(i));
            out += "\\fnil\\fcharset204 ";
            AppendText(out, QString(fonts_[i]).remove(u';')); // ';' ends the entry
            out += ";}";
        }
        // The lone ';' right after \colortbl is the empty entry 0, so the first colour in colors_
        // is entry 1, as ColorIndex counts it.
        out += "}\n{\\colortbl;";
        for (const QColor& c : colors_) {
            AppendNumber(out, "\\red", c.red());
            AppendNumber(out, "\\green", c.green());
            AppendNumber(out, "\\blue", c.blue());
            out += ';';
        }
        out += "}\n";
        WriteListTables(out);
        out += body_;
        out += "}\n";
        return out;
    }

private:
    enum class End { Par, Cell };

    // Level 0 is the body, 1 a cell of an outer table, 2 a cell of a table inside that. The last
    // paragraph of a cell carries the cell's end in place of \par: two paragraphs in an outer cell
    // end in \par and \cell. A \par before the \cell would add an empty line.
    void WriteItems(const std::vector<Item>& items, int level)
    {
        const bool inCell = level > 0;
        for (size_t i = 0; i < items.size(); ++i) {
            const bool last = i + 1 == items.size();
            if (const auto* table = std::get_if<QTextTable*>(&items[i])) {
                WriteTable(*table, level + 1);
                // A nested table closes its own rows but not the cell around it, so a cell that
                // ends with a table needs one more empty paragraph to carry its end mark.
                if (last && inCell)
                    WriteEmptyCellEnd(level);
                continue;
            }
            // The length of a block counts its separator, so an empty one has length 1. The test
            // of last comes before items[i + 1] is read and keeps that index in range.
            const QTextBlock& block = std::get<QTextBlock>(items[i]);
            // Qt keeps an empty block in front of a table that opens a frame or a cell; it is
            // not content of its own.
            if (i == 0 && !last && block.length() <= 1 &&
                std::holds_alternative<QTextTable*>(items[i + 1]))
                continue;
            WriteParagraph(block, level, last && inCell ? End::Cell : End::Par);
        }
    }

    // Used for a cell without content, for a place covered by a merged cell and after a nested
    // table at a cell's end. \intbl alone means depth 1, so \itap is written from depth 2 on.
    void WriteEmptyCellEnd(int level)
    {
        body_ += "\\pard\\intbl";
        if (level > 1)
            AppendNumber(body_, "\\itap", level);
        body_ += level > 1 ? "\\nestcell\n" : "\\cell\n";
    }

    // The order matters: \pard resets the paragraph properties, then come those that differ from
    // the reset state, then \plain for the characters, the list marker, the runs and the end mark.
    // Zero indents and spacing and left alignment are left out because \pard has already set them.
    void WriteParagraph(const QTextBlock& block, int level, End end)
    {
        const QTextBlockFormat bf = block.blockFormat();
        const bool pageBreaks = level == 0;
        if (pageBreaks && (bf.pageBreakPolicy() & QTextFormat::PageBreak_AlwaysBefore))
            body_ += "\\page\n";
        // An alias, not a copy: WriteLineHeight and WriteRuns append to body_ directly, and their
        // output has to land between the words written through out.
        QByteArray& out = body_;
        out += "\\pard";
        if (level > 0) {
            out += "\\intbl";
            if (level > 1)
                AppendNumber(out, "\\itap", level);
        }
        const Qt::Alignment align = bf.alignment() & Qt::AlignHorizontal_Mask;
        if (align & Qt::AlignHCenter)
            out += "\\qc";
        else if (align & Qt::AlignJustify)
            out += "\\qj";
        else if (align & Qt::AlignRight)
            out += "\\qr";

        QTextList* list = block.textList();
        int left = Twips(bf.leftMargin() + bf.indent() * doc_->indentWidth());
        int first = Twips(bf.textIndent());
        int listId = 0;
        int listLevel = 0;
        // The list's place replaces the block's own first-line indent and adds to its left margin.
        // A list with indent 2 has listLevel 1, so left grows by 1440 and first becomes -360. The
        // clamp keeps the level within the nine that WriteListTables defines.
        if (list != nullptr) {
            listId = ListId(list);
            listLevel = std::clamp(list->format().indent() - 1, 0, 8);
            left += kListIndentStep * (listLevel + 1);
            first = -kListHanging;
        }
        if (left != 0)
            AppendNumber(out, "\\li", left);
        if (const int right = Twips(bf.rightMargin()); right != 0)
            AppendNumber(out, "\\ri", right);
        if (first != 0)
            AppendNumber(out, "\\fi", first);
        if (const int before = Twips(bf.topMargin()); before != 0)
            AppendNumber(out, "\\sb", before);
        if (const int after = Twips(bf.bottomMargin()); after != 0)
            AppendNumber(out, "\\sa", after);
        WriteLineHeight(bf);
        if (bf.hasProperty(QTextFormat::BackgroundBrush) && bf.background().style() != Qt::NoBrush)
            AppendNumber(out, "\\cbpat", ColorIndex(bf.background().color()));
        // The alignment word applies to the \tx that follows it, so it has to come first. A left
        // tab needs no such word.
        for (const QTextOption::Tab& tab : bf.tabPositions()) {
            if (tab.type == QTextOption::RightTab)
                out += "\\tqr";
            else if (tab.type == QTextOption::CenterTab)
                out += "\\tqc";
            else if (tab.type == QTextOption::DelimiterTab)
                out += "\\tqdec";
            AppendNumber(out, "\\tx", Twips(tab.position));
        }
        if (bf.layoutDirection() == Qt::RightToLeft)
            out += "\\rtlpar";
        if (list != nullptr) {
            // The same number is the \ls and the \listid of the list's entries in WriteListTables.
            AppendNumber(out, "\\ls", listId);
            AppendNumber(out, "\\ilvl", listLevel);
        }
        // \plain sets the default font and 24 half-points. CharProperties relies on this when it
        // leaves out font 0 and 12 points.
        out += "\\plain ";
        if (list != nullptr) {
            // Readers that build markers from the list tables pass over this group; others show
            // its text, so the marker survives there too.
            out += "{\\listtext ";
            AppendText(out, ListMarker(list, block));
            out += "\\tab}";
        }
        WriteRuns(block);
        // The format of the paragraph mark comes after the runs, outside their groups. It is what
        // keeps the font and size of an empty paragraph.
        QTextCharFormat mark = block.charFormat();
        if (mark.isTableCellFormat())
            mark.clearBackground(); // the cell's shading, written with the row
        out += CharProperties(mark);
        if (end == End::Cell)
            out += level > 1 ? "\\nestcell\n" : "\\cell\n";
        else
            out += "\\par\n";
        if (pageBreaks && (bf.pageBreakPolicy() & QTextFormat::PageBreak_AlwaysAfter))
            body_ += "\\page\n";
    }

    // The sign of \sl carries the meaning. With \slmult1 the value counts 240ths of a line, so
    // 150% gives 360. With \slmult0 a negative value is an exact height and a positive one a
    // minimum: 20 pixels give -300 when fixed and 300 when minimum. Plain 100% and the other
    // height types write nothing.
    void WriteLineHeight(const QTextBlockFormat& bf)
    {
        const double h = bf.lineHeight();
        switch (bf.lineHeightType()) {
        case QTextBlockFormat::ProportionalHeight:
            if (h > 0 && std::abs(h - 100.0) > 0.01) {
                AppendNumber(body_, "\\sl", std::lround(h * 240.0 / 100.0));
                body_ += "\\slmult1";
            }
            break;
        case QTextBlockFormat::FixedHeight:
            if (h > 0) {
                AppendNumber(body_, "\\sl", -Twips(h));
                body_ += "\\slmult0";
            }
            break;
        case QTextBlockFormat::MinimumHeight:
            if (h > 0) {
                AppendNumber(body_, "\\sl", Twips(h));
                body_ += "\\slmult0";
            }
            break;
        default:
            break;
        }
    }

    // Neighbouring fragments with the same target share one field. Opening it leaves three groups
    // open (the field, \fldrslt and the group inside it), which is why "}}}" closes it. The field
    // is closed at the end of the block, so a link that runs over two paragraphs becomes two
    // fields.
    void WriteRuns(const QTextBlock& block)
    {
        QString openLink;
        for (QTextBlock::iterator it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            if (!fragment.isValid())
                continue;
            const QTextCharFormat fmt = fragment.charFormat();
            const QString link = fmt.isAnchor() ? fmt.anchorHref() : QString();
            if (link != openLink) {
                if (!openLink.isEmpty())
                    body_ += "}}}";
                if (!link.isEmpty()) {
                    body_ += "{\\field{\\*\\fldinst{HYPERLINK \"";
                    // The target is escaped twice, here for the field instruction and in
                    // AppendText for RTF, so a single backslash ends up as four in the file.
                    // Backslashes are replaced before quotes; the other way round, the backslash
                    // put before a quote would be doubled as well.
                    QString quoted = link;
                    quoted.replace(u'\\', QLatin1String("\\\\"))
                        .replace(u'"', QLatin1String("\\\""));
                    AppendText(body_, quoted);
                    body_ += "\"}}{\\fldrslt{";
                }
                openLink = link;
            }
            if (fmt.isImageFormat()) {
                const QTextImageFormat image = fmt.toImageFormat();
                // Equal images side by side may form one fragment with one character for each, so
                // the picture is repeated for its length.
                for (qsizetype i = 0; i < fragment.length(); ++i)
                    WritePicture(image);
                continue;
            }
            // The group confines the properties to this run, so each run states its format in full
            // and nothing has to be switched off afterwards.
            body_ += '{';
            const QByteArray props = CharProperties(fmt);
            body_ += props;
            // The space ends the last control word; without it the text "5" after \fs20 would read
            // as \fs205. Without properties the space would count as text, so it is left out.
            if (!props.isEmpty())
                body_ += ' ';
            AppendText(body_, fragment.text());
            body_ += '}';
        }
        if (!openLink.isEmpty())
            body_ += "}}}";
    }

    // Returns only what differs from the state after \plain, possibly nothing. It isn't a pure
    // query: FontIndex and ColorIndex add entries to the header tables.
    QByteArray CharProperties(const QTextCharFormat& fmt)
    {
        QByteArray out;
        const QString family = fmt.fontFamilies().toStringList().value(0);
        if (const int font = FontIndex(family.isEmpty() ? defaultFamily_ : family); font != 0)
            AppendNumber(out, "\\f", font);
        // \fs counts half-points: 10.5 points give \fs21, while 12 points give 24 and are left
        // out. A format without a point size of its own takes the document's.
        const double points = fmt.hasProperty(QTextFormat::FontPointSize) && fmt.fontPointSize() > 0
                                  ? fmt.fontPointSize()
                                  : defaultPointSize_;
        if (const long halfPoints = std::lround(points * 2); halfPoints != 24)
            AppendNumber(out, "\\fs", halfPoints);
        // RTF knows only bold or not bold, so weights from DemiBold up become \b and the rest are
        // written as normal.
        if (fmt.fontWeight() > QFont::Medium)
            out += "\\b";
        if (fmt.fontItalic())
            out += "\\i";
        QTextCharFormat::UnderlineStyle underline = fmt.underlineStyle();
        if (underline == QTextCharFormat::NoUnderline && fmt.fontUnderline())
            underline = QTextCharFormat::SingleUnderline;
        // Styles without a case here, such as SpellCheckUnderline, write nothing.
        switch (underline) {
        case QTextCharFormat::SingleUnderline:
            out += "\\ul";
            break;
        case QTextCharFormat::DashUnderline:
            out += "\\uldash";
            break;
        case QTextCharFormat::DotLine:
            out += "\\uld";
            break;
        case QTextCharFormat::DashDotLine:
            out += "\\uldashd";
            break;
        case QTextCharFormat::DashDotDotLine:
            out += "\\uldashdd";
            break;
        case QTextCharFormat::WaveUnderline:
            out += "\\ulwave";
            break;
        default:
            break;
        }
        if (fmt.fontStrikeOut())
            out += "\\strike";
        if (fmt.fontCapitalization() == QFont::AllUppercase)
            out += "\\caps";
        else if (fmt.fontCapitalization() == QFont::SmallCaps)
            out += "\\scaps";
        if (fmt.foreground().style() != Qt::NoBrush)
            AppendNumber(out, "\\cf", ColorIndex(fmt.foreground().color()));
        if (fmt.background().style() != Qt::NoBrush)
            AppendNumber(out, "\\highlight", ColorIndex(fmt.background().color()));
        if (fmt.verticalAlignment() == QTextCharFormat::AlignSuperScript)
            out += "\\super";
        else if (fmt.verticalAlignment() == QTextCharFormat::AlignSubScript)
            out += "\\sub";
        return out;
    }

    // Text as RTF: cp1251 bytes where the code page has the character, \uN otherwise.
    static void AppendText(QByteArray& out, QStringView text)
    {
        static const char kHex[] = "0123456789abcdef";
        for (const QChar c : text) {
            const char16_t u = c.unicode();
            // In this switch continue goes on to the next character, while break leads to the code
            // page test below. The space after words like \tab and \line ends the word and is not
            // shown.
            switch (u) {
            case '\\':
                out += "\\\\";
                continue;
            case '{':
                out += "\\{";
                continue;
            case '}':
                out += "\\}";
                continue;
            case '\t':
                out += "\\tab ";
                continue;
            case '\n':
            case 0x2028:
            case 0x2029:
                out += "\\line ";
                continue;
            case 0x00A0:
                out += "\\~";
                continue;
            case 0x00AD:
                out += "\\-";
                continue;
            case 0x2011:
                out += "\\_";
                continue;
            // The object replacement character marks the place of an embedded object and has no
            // text to write.
            case 0xFFFC:
                continue;
            default:
                break;
            }
            if (u < 0x20 || u == 0x7F)
                continue;
            if (u < 0x80) {
                out += static_cast<char>(u);
                continue;
            }
            // A negative result means the code page lacks the character. Otherwise the byte is
            // written as two hex digits: U+0430 is 0xE0 in cp1251 and gives \'e0.
            const int b = UnicodeToCp1251(u);
            if (b >= 0) {
                out += "\\'";
                out += kHex[b >> 4];
                out += kHex[b & 15];
            } else {
                AppendNumber(out, "\\u", static_cast<qint16>(u));
                out += '?';
            }
        }
    }

    // Each row writes one \cellx and one cell end for every grid column, merged or not, so
    // definitions and cells stay matched. An outer row puts its definition before the cells; a
    // nested row puts it after them, inside \nesttableprops, where \nestrow ends the row.
    void WriteTable(QTextTable* table, int level)
    {
        const QTextTableFormat tf = table->format();
        const int rows = table->rows();
        const int cols = table->columns();
        if (rows <= 0 || cols <= 0)
            return;
        const std::vector<int> rights = ColumnRights(tf, cols);
        const bool border =
            tf.border() > 0 && tf.borderStyle() != QTextFrameFormat::BorderStyle_None;

        QByteArray rowDef = "\\trowd";
        AppendNumber(rowDef, "\\trgaph", std::max(0, Twips(tf.cellPadding())));
        rowDef += "\\trleft0";
        if (tf.alignment() & Qt::AlignHCenter)
            rowDef += "\\trqc";
        else if (tf.alignment() & Qt::AlignRight)
            rowDef += "\\trqr";

        for (int r = 0; r < rows; ++r) {
            QByteArray def = rowDef;
            for (int c = 0; c < cols; ++c) {
                // cellAt returns the same cell for every place it covers, so comparing its row and
                // column with r and c tells the first place from the rest. For a 2 by 2 cell at
                // the top left, (0,0) gets \clvmgf\clmgf, (0,1) \clvmgf\clmrg, (1,0) \clvmrg\clmgf
                // and (1,1) \clvmrg\clmrg.
                const QTextTableCell cell = table->cellAt(r, c);
                if (cell.row() != r)
                    def += "\\clvmrg";
                else if (cell.rowSpan() > 1)
                    def += "\\clvmgf";
                if (cell.column() != c)
                    def += "\\clmrg";
                else if (cell.columnSpan() > 1)
                    def += "\\clmgf";
                const QTextTableCellFormat cf = cell.format().toTableCellFormat();
                if (cf.background().style() != Qt::NoBrush)
                    AppendNumber(def, "\\clcbpat", ColorIndex(cf.background().color()));
                if (cf.verticalAlignment() == QTextCharFormat::AlignMiddle)
                    def += "\\clvertalc";
                else if (cf.verticalAlignment() == QTextCharFormat::AlignBottom)
                    def += "\\clvertalb";
                // Each side gets a single line of 10 twips, whatever width the table's border has.
                if (border)
                    def += "\\clbrdrt\\brdrs\\brdrw10\\clbrdrl\\brdrs\\brdrw10"
                           "\\clbrdrb\\brdrs\\brdrw10\\clbrdrr\\brdrs\\brdrw10";
                // \cellx closes the definition of one cell, so the merge, shading, alignment and
                // border words must stand before it.
                AppendNumber(def, "\\cellx", rights[c]);
            }
            if (level == 1) {
                body_ += def;
                body_ += '\n';
            }
            for (int c = 0; c < cols; ++c) {
                const QTextTableCell cell = table->cellAt(r, c);
                // The content belongs to the cell's first place. The places it covers still need
                // an end mark, or the later cells of the row would shift to the left.
                if (cell.row() != r || cell.column() != c) {
                    WriteEmptyCellEnd(level);
                    continue;
                }
                std::vector<Item> items;
                CollectItems(cell.begin(), items);
                if (items.empty())
                    WriteEmptyCellEnd(level);
                else
                    WriteItems(items, level);
            }
            if (level == 1) {
                body_ += "\\row\n";
            } else {
                // Readers that don't know nested tables skip the starred group and take the \par
                // from \nonesttables, which at least separates the rows.
                body_ += "{\\*\\nesttableprops";
                body_ += def;
                body_ += "\\nestrow}{\\nonesttables\\par}\n";
            }
        }
    }

    // Gives the right edge of each column in twips, counted from the table's left edge. For three
    // columns in the default 9638 with the first fixed at 100 pixels, widths are 1500 and twice
    // (9638 - 1500) / 2 = 4069, so the edges are 1500, 5569 and 9638.
    static std::vector<int> ColumnRights(const QTextTableFormat& tf, int cols)
    {
        int total = kDefaultTableWidth;
        if (tf.width().type() == QTextLength::FixedLength && tf.width().rawValue() > 0)
            total = Twips(tf.width().rawValue());
        else if (tf.width().type() == QTextLength::PercentageLength && tf.width().rawValue() > 0)
            total = static_cast<int>(kDefaultTableWidth * std::min(tf.width().rawValue(), 100.0) /
                                     100.0);
        const QList<QTextLength> constraints = tf.columnWidthConstraints();
        std::vector<int> widths(cols, 0);
        int fixed = 0;
        int variable = 0;
        for (int c = 0; c < cols; ++c) {
            const QTextLength len = c < constraints.size() ? constraints[c] : QTextLength();
            if (len.type() == QTextLength::FixedLength && len.rawValue() > 0)
                widths[c] = Twips(len.rawValue());
            else if (len.type() == QTextLength::PercentageLength && len.rawValue() > 0)
                widths[c] = static_cast<int>(total * len.rawValue() / 100.0);
            if (widths[c] > 0)
                fixed += widths[c];
            else
                ++variable;
        }
        if (variable > 0) {
            // When the set widths use up the total, the remainder is zero or negative; the floor
            // of 300 still gives the other columns room, and the table becomes wider than total.
            const int share = std::max(300, (total - fixed) / variable);
            for (int& w : widths) {
                if (w == 0)
                    w = share;
            }
        }
        std::vector<int> rights(cols);
        int edge = 0;
        for (int c = 0; c < cols; ++c) {
            // At least 20 twips for each column keeps the edges rising. The reader's
            // kBoundaryTolerance is also 20, and it takes only edges closer than that for one
            // column.
            edge += std::max(widths[c], 20);
            rights[c] = edge;
        }
        return rights;
    }

    // The document may hold the picture as a QImage, a QPixmap or encoded bytes. If none of these
    // gives an image, nothing is written and the text goes on without it.
    void WritePicture(const QTextImageFormat& format)
    {
        const QUrl url(format.name());
        QImage image;
        const QVariant resource = doc_->resource(QTextDocument::ImageResource, url);
        if (resource.userType() == QMetaType::QImage)
            image = resource.value<QImage>();
        else if (resource.userType() == QMetaType::QPixmap)
            image = resource.value<QPixmap>().toImage();
        else if (resource.userType() == QMetaType::QByteArray)
            image.loadFromData(resource.toByteArray());
        if (image.isNull())
            return;

        // The bytes the picture came with, unless the image under that name has changed since.
        QByteArray bytes;
        if (url.scheme() == QLatin1String("rtf-image")) {
            const QUrl original(QStringLiteral("rtf-original:") + url.path());
            bytes = doc_->resource(QTextDocument::UserResource, original).toByteArray();
        }
        const char* blip = "\\pngblip";
        if (!bytes.isEmpty()) {
            QBuffer buffer(&bytes);
            QImageReader reader(&buffer);
            const QByteArray kind = reader.format();
            // The stored bytes are used only if they are PNG or JPEG, the formats written here,
            // and have the pixel size of the current image. Otherwise they are emptied, and the
            // step below encodes the image as PNG.
            if (reader.size() != image.size() || (kind != "png" && kind != "jpeg"))
                bytes.clear();
            else if (kind == "jpeg")
                blip = "\\jpegblip";
        }
        if (bytes.isEmpty()) {
            QBuffer buffer(&bytes);
            buffer.open(QIODevice::WriteOnly);
            image.save(&buffer, "PNG");
        }
        if (bytes.isEmpty())
            return;

        // The format's size wins over the image's. If only one side is set, the other follows the
        // proportions: a 200 by 100 image with width 50 gets height 25, so the goals are 750 and
        // 375 twips.
        double w = format.width() > 0 ? format.width() : 0;
        double h = format.height() > 0 ? format.height() : 0;
        if (w <= 0 && h <= 0) {
            w = image.width();
            h = image.height();
        } else if (w <= 0) {
            w = h * image.width() / std::max(1, image.height());
        } else if (h <= 0) {
            h = w * image.height() / std::max(1, image.width());
        }
        body_ += "{\\pict";
        body_ += blip;
        AppendNumber(body_, "\\picw", image.width());
        AppendNumber(body_, "\\pich", image.height());
        AppendNumber(body_, "\\picwgoal", Twips(w));
        AppendNumber(body_, "\\pichgoal", Twips(h));
        // The line break ends the number of \pichgoal; without it, leading hex digits of the
        // picture would be read as part of it. Breaks within the data, one after every 64 bytes,
        // are ignored by readers.
        body_ += '\n';
        const QByteArray hex = bytes.toHex();
        for (qsizetype i = 0; i < hex.size(); i += 128) {
            body_ += hex.mid(i, 128);
            body_ += '\n';
        }
        body_ += '}';
    }

    // Looks up the family or adds it at the end. The index is the position in fonts_, which Write
    // uses as the \fN number, so entries must never be moved or removed.
    int FontIndex(const QString& family)
    {
        const auto it = fontIndex_.constFind(family);
        if (it != fontIndex_.constEnd())
            return *it;
        const int index = static_cast<int>(fonts_.size());
        fonts_.push_back(family);
        fontIndex_.insert(family, index);
        return index;
    }

    int ColorIndex(const QColor& color)
    {
        // The key leaves out the alpha, so colours that differ only in transparency share one
        // entry.
        const QRgb rgb = color.rgb();
        const auto it = colorIndex_.constFind(rgb);
        if (it != colorIndex_.constEnd())
            return *it;
        colors_.push_back(QColor::fromRgb(rgb));
        const int index = static_cast<int>(colors_.size()); // entry 0 is "auto"
        colorIndex_.insert(rgb, index);
        return index;
    }

    // Numbers lists from 1 in the order they are first met; the style of list id is listStyles_[id
    // - 1]. The key is the list object, so two lists of the same style keep separate ids and are
    // numbered apart.
    int ListId(const QTextList* list)
    {
        const auto it = listIds_.constFind(list);
        if (it != listIds_.constEnd())
            return *it;
        listStyles_.push_back(list->format().style());
        const int id = static_cast<int>(listStyles_.size());
        listIds_.insert(list, id);
        return id;
    }

    // The bullets are the same characters that WriteListTables puts into \leveltext, where U+2022
    // appears as 8226 and U+25AA as 9642. Change them in both places.
    static QString ListMarker(const QTextList* list, const QTextBlock& block)
    {
        switch (list->format().style()) {
        case QTextListFormat::ListDisc:
            return QStringLiteral("\u2022");
        case QTextListFormat::ListCircle:
            return QStringLiteral("o");
        case QTextListFormat::ListSquare:
            return QStringLiteral("\u25AA");
        default:
            return list->itemText(block);
        }
    }

    // The values are RTF's \levelnfc codes. A style without a case here, bullets included, becomes
    // 23, and WriteListTables tests for that value.
    static int NumberFormat(int style)
    {
        switch (style) {
        case QTextListFormat::ListDecimal:
            return 0;
        case QTextListFormat::ListUpperRoman:
            return 1;
        case QTextListFormat::ListLowerRoman:
            return 2;
        case QTextListFormat::ListUpperAlpha:
            return 3;
        case QTextListFormat::ListLowerAlpha:
            return 4;
        default:
            return 23; // bullet
        }
    }

    void WriteListTables(QByteArray& out) const
    {
        if (listStyles_.empty())
            return;
        out += "{\\*\\listtable\n";
        for (size_t i = 0; i < listStyles_.size(); ++i) {
            const int id = static_cast<int>(i) + 1;
            const int style = listStyles_[i];
            const int nfc = NumberFormat(style);
            AppendNumber(out, "{\\list\\listtemplateid", 1000 + id);
            // A list has one style in Qt, so all nine levels repeat it and differ only in indent
            // and level number. Any \ilvl that WriteParagraph writes therefore finds its level.
            for (int level = 0; level < 9; ++level) {
                out += "{\\listlevel";
                AppendNumber(out, "\\levelnfc", nfc);
                AppendNumber(out, "\\levelnfcn", nfc);
                out += "\\leveljc0\\leveljcn0\\levelfollow0\\levelstartat1";
                if (nfc != 23) {
                    // The first byte of \leveltext is its length, the second stands for the number
                    // of the level. Level 2 gives \'02\'02 and a full stop: two characters, the
                    // number and the stop. \levelnumbers says that the number is at position 1.
                    out += "{\\leveltext\\'02\\'0";
                    out += static_cast<char>('0' + level);
                    out += ".;}{\\levelnumbers\\'01;}";
                } else if (style == QTextListFormat::ListCircle) {
                    out += "{\\leveltext\\'01o;}{\\levelnumbers;}";
                } else if (style == QTextListFormat::ListSquare) {
                    out += "{\\leveltext\\'01\\u9642 ?;}{\\levelnumbers;}";
                } else {
                    out += "{\\leveltext\\'01\\u8226 ?;}{\\levelnumbers;}";
                }
                AppendNumber(out, "\\fi", -kListHanging);
                AppendNumber(out, "\\li", kListIndentStep * (level + 1));
                out += "}";
            }
            AppendNumber(out, "{\\listname ;}\\listid", id);
            out += "}\n";
        }
        out += "}\n{\\*\\listoverridetable";
        // Paragraphs point to a list through an override, so each list gets one, with \ls equal to
        // \listid.
        for (size_t i = 0; i < listStyles_.size(); ++i) {
            const long long id = static_cast<long long>(i) + 1;
            AppendNumber(out, "{\\listoverride\\listid", id);
            AppendNumber(out, "\\listoverridecount0\\ls", id);
            out += '}';
        }
        out += "}\n";
    }

    // Not owned; the document has to outlive the Writer and stay unchanged while it works, since
    // listIds_ is keyed by pointers to its lists.
    const QTextDocument* doc_;
    QString defaultFamily_;
    double defaultPointSize_ = 12.0;
    QByteArray body_;
    std::vector<QString> fonts_;
    QHash<QString, int> fontIndex_;
    std::vector<QColor> colors_;
    QHash<QRgb, int> colorIndex_;
    QHash<const QTextList*, int> listIds_;
    std::vector<int> listStyles_;
};

} // namespace

// A null document gives a valid RTF file without content, not an empty array.
QByteArray DocumentToRtf(const QTextDocument* doc)
{
    if (doc == nullptr)
        return QByteArray("{\\rtf1\\ansi\\ansicpg1251\\deff0\n}\n");
    return Writer(doc).Write();
}
