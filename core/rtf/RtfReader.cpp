// RTF reader. The parser turns the bytes into a small model of paragraphs and tables (tables in
// RTF are only known once their rows end), and the builder then puts that model into a
// QTextDocument through a QTextCursor.
#include "core/rtf/RtfCodec.h"
#include "core/rtf/RtfReaderParts.h"

#include <QCryptographicHash>
#include <QHash>
#include <QImage>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextList>
#include <QTextTable>
#include <QUrl>

#include <algorithm>
#include <array>
#include <climits>
#include <map>
#include <memory>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

using namespace RtfReaderParts;

namespace {

// ---------------------------------------------------------------------------------------------

// Removes what must not reach a QTextDocument as text: paragraph separators (the cursor would
// split blocks), Qt's own frame markers, object replacement characters without an object,
// control characters and unpaired surrogates.
QString SanitizedText(const QString& text)
{
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        const char16_t u = c.unicode();
        if (c.isHighSurrogate()) {
            if (i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
                out += c;
                // The low half is consumed together with its high half, so the branch for low
                // surrogates below meets only unpaired ones.
                out += text[++i];
            } else {
                out += QChar(QChar::ReplacementCharacter);
            }
        } else if (c.isLowSurrogate()) {
            out += QChar(QChar::ReplacementCharacter);
        } else if (u == '\n' || u == 0x2029) {
            // A line separator breaks the line but stays inside the block, so one run of text
            // cannot add paragraphs.
            out += QChar(QChar::LineSeparator);
        } else if (u == '\t' || (u >= 0x20 && u != 0x7F && u != 0xFFFC && u != 0xFDD0 &&
                                 u != 0xFDD1 && u != 0xFFFE && u != 0xFFFF)) {
            // Characters that fail the test are dropped without a substitute. Tab is the one
            // character below 0x20 that passes unchanged.
            out += c;
        }
    }
    return out;
}

// A cell at its top left place in the grid, with its spans. The definition and the content are
// borrowed from the TableModel, which must outlive the layout; content has several entries when
// merged cells add theirs.
struct PlacedCell
{
    int row = 0;
    int col = 0;
    int rowSpan = 1;
    int colSpan = 1;
    const CellDef* def = nullptr;
    std::vector<const Blocks*> content;
};

struct TableLayout
{
    int rows = 0;
    int cols = 0;
    std::vector<int> widths; // twips
    std::vector<PlacedCell> cells;
    std::vector<const Blocks*> overflow; // content that found no place in the grid
    bool border = false;
    // A negative gap makes EmitTable use a padding of 4.
    int gap = -1;
    int align = 0;
};

// Tells whether blocks hold anything visible: a table, an image or text other than white space.
// LayoutTable asks this for merged cells, so that an empty covered cell does not add a blank
// paragraph to the cell that absorbs it.
bool HasContent(const Blocks& blocks)
{
    for (const Block& b : blocks) {
        if (b.table)
            return true;
        for (const Run& r : b.para.runs) {
            if (r.image >= 0 || !r.text.trimmed().isEmpty())
                return true;
        }
    }
    return false;
}

// Works out the grid of a table: columns come from the cell edges of all rows together, so
// rows with differently placed edges and cells that span columns both come out right. Merged
// cells (\clmgf/\clmrg across, \clvmgf/\clvmrg down) become spans.
TableLayout LayoutTable(const TableModel& table, int& cellBudget)
{
    TableLayout t;
    std::vector<const RowModel*> rows;
    for (const RowModel& r : table.rows) {
        if (!r.cells.empty())
            rows.push_back(&r);
        // One bordered row or cell is enough to give the whole table a border. Rows without cells
        // count here, though they take no place in the grid.
        t.border = t.border || r.def.border;
        for (const CellDef& c : r.def.cells)
            t.border = t.border || c.border;
    }
    if (rows.empty())
        return t;
    // The document's table has one padding and one alignment, so the first row that has cells
    // decides both.
    t.gap = rows.front()->def.gap;
    t.align = rows.front()->def.align;

    std::vector<std::vector<int>> rights(rows.size());
    std::vector<int> edges;
    size_t widest = 0;
    for (size_t i = 0; i < rows.size(); ++i) {
        const RowModel& row = *rows[i];
        const std::vector<CellDef>& defs = row.def.cells;
        // The width for cells that have no definition: the average of the defined ones, or one
        // inch. Three definitions ending at 4320 give a step of 1440.
        const int step = defs.empty() ? 1440 : std::max(1, defs.back().right / int(defs.size()));
        int prev = 0;
        for (size_t c = 0; c < row.cells.size(); ++c) {
            int right = c < defs.size() ? defs[c].right : prev + step;
            // Edges must rise within a row. A cell that ends at or before the previous edge is
            // made one twip wide, so 1000 after 1000 becomes 1001.
            right = std::max(right, prev + 1);
            rights[i].push_back(right);
            edges.push_back(right);
            prev = right;
        }
        widest = std::max(widest, row.cells.size());
    }
    std::sort(edges.begin(), edges.end());
    std::vector<int> columns;
    for (const int e : edges) {
        // Edges are compared with the last column kept, not with the edge before them, so a chain
        // of small differences cannot merge into one far too wide step.
        if (columns.empty() || e - columns.back() >= kBoundaryTolerance)
            columns.push_back(e);
    }
    // Finds the column whose right edge is nearest. With columns at 1000 and 3000, an edge at 1800
    // gives column 0; one at 2000 is equally far from both and gives column 1. An edge past the
    // end gives the last column.
    const auto columnOf = [&columns](int edge) {
        const auto it = std::lower_bound(columns.begin(), columns.end(), edge);
        if (it == columns.end())
            return int(columns.size()) - 1;
        if (it != columns.begin() && edge - *(it - 1) < *it - edge)
            return int(it - columns.begin()) - 1;
        return int(it - columns.begin());
    };
    // With too many distinct edges, positions are given up: the cells of a row are simply counted
    // from the left and the columns get equal widths.
    const bool byEdges = static_cast<int>(columns.size()) <= kMaxColumns;
    if (byEdges) {
        t.cols = static_cast<int>(columns.size());
        int prev = 0;
        for (const int c : columns) {
            t.widths.push_back(std::max(c - prev, kBoundaryTolerance));
            prev = c;
        }
    } else {
        t.cols = std::min<int>(static_cast<int>(widest), kMaxColumns);
        t.widths.assign(t.cols, 9638 / std::max(t.cols, 1));
    }

    // At least one row is placed even when the budget is too small for it, which can take the
    // budget below zero. With 100 cells left and 30 columns, three rows fit.
    const int maxRows = std::max(1, std::min(kMaxTableCells, cellBudget) / std::max(t.cols, 1));
    t.rows = std::min<int>(static_cast<int>(rows.size()), maxRows);
    // The budget belongs to the caller and is shared by the tables of one build, nested ones
    // included.
    cellBudget -= t.rows * t.cols;
    // For each grid position, the index in t.cells of the cell covering it, or -1 while it is
    // free. This is what keeps spans from overlapping.
    std::vector<int> owner(size_t(t.rows) * t.cols, -1);
    const auto at = [&](int r, int c) -> int& { return owner[size_t(r) * t.cols + c]; };

    for (int r = 0; r < static_cast<int>(rows.size()); ++r) {
        const RowModel& row = *rows[r];
        if (r >= t.rows) {
            // Rows beyond the limit lose their grid but not their content, which EmitTable writes
            // after the table.
            for (const CellModel& cell : row.cells)
                t.overflow.push_back(&cell.blocks);
            continue;
        }
        int next = 0;      // first column not yet used by this row
        int lastCell = -1; // index in t.cells of the cell this row added or extended last
        for (size_t i = 0; i < row.cells.size(); ++i) {
            const Blocks* content = &row.cells[i].blocks;
            const CellDef* def = i < row.def.cells.size() ? &row.def.cells[i] : nullptr;
            int first = int(i);
            int last = int(i);
            if (byEdges) {
                // A cell runs from the column after the previous cell's edge to the column of its
                // own. With columns at 1000, 2000 and 3000, a row with edges 1000 and 3000 gives
                // its second cell columns 1 to 2.
                first = i == 0 ? 0 : columnOf(rights[r][i - 1]) + 1;
                last = columnOf(rights[r][i]);
            }
            // Two close edges may share one column, and then the second cell would start too far
            // left; next pushes it past what this row already uses.
            first = std::max(first, next);
            last = std::min(std::max(last, first), t.cols - 1);
            if (first >= t.cols) {
                // No column is left, so the content joins the row's last cell, or the overflow if
                // the row has none.
                if (lastCell >= 0)
                    t.cells[lastCell].content.push_back(content);
                else
                    t.overflow.push_back(content);
                continue;
            }
            if (def && def->hmCont && lastCell >= 0) {
                PlacedCell& p = t.cells[lastCell];
                int end = p.col + p.colSpan;
                // The cell on the left grows over free positions only. One that already spans
                // several rows is not widened, as the rows above would then no longer match and
                // the span would not be a rectangle.
                while (p.rowSpan == 1 && end <= last && at(r, end) < 0) {
                    at(r, end) = lastCell;
                    ++end;
                }
                p.colSpan = end - p.col;
                if (HasContent(*content))
                    p.content.push_back(content);
                next = std::max(next, end);
                continue;
            }
            if (def && def->vmCont && r > 0 && at(r - 1, first) >= 0) {
                const int index = at(r - 1, first);
                PlacedCell& p = t.cells[index];
                // The cell above can grow only if it starts in the same column and ends in the row
                // just above. A cell from row 0 with a span of 1 passes for row 1, since 0 + 1 =
                // 1; if it has already been extended into this row, it fails.
                bool free = p.col == first && p.row + p.rowSpan == r;
                for (int c = p.col; free && c < p.col + p.colSpan; ++c)
                    free = at(r, c) < 0;
                if (free) {
                    ++p.rowSpan;
                    // The span keeps the upper cell's width, whatever the width of this one, so
                    // that it stays a rectangle. When the positions are not free, the code falls
                    // through and places an ordinary cell.
                    for (int c = p.col; c < p.col + p.colSpan; ++c)
                        at(r, c) = index;
                    if (HasContent(*content))
                        p.content.push_back(content);
                    lastCell = index;
                    next = p.col + p.colSpan;
                    continue;
                }
            }
            // A cell grown from above may have taken these positions, so the search moves right to
            // the first free one.
            while (first < t.cols && at(r, first) >= 0)
                ++first;
            if (first >= t.cols) {
                if (lastCell >= 0)
                    t.cells[lastCell].content.push_back(content);
                else
                    t.overflow.push_back(content);
                continue;
            }
            // The search may have moved first beyond last; the new cell still covers at least one
            // column.
            last = std::max(last, first);
            int end = first;
            while (end <= last && at(r, end) < 0)
                ++end;
            PlacedCell p;
            p.row = r;
            p.col = first;
            p.colSpan = end - first;
            p.def = def;
            p.content.push_back(content);
            // The index the cell will have once it is appended below.
            lastCell = static_cast<int>(t.cells.size());
            for (int c = first; c < end; ++c)
                at(r, c) = lastCell;
            t.cells.push_back(std::move(p));
            next = end;
        }
    }
    return t;
}

// Writes a parsed document through a cursor. It keeps a reference to the parsed data, which must
// outlive it, and its limits and caches cover one build. Emit walks the blocks, EmitParagraph and
// EmitTable write them, and EmitTable calls Emit again for the content of cells.
class Builder
{
public:
    Builder(const ParsedRtf& parsed, QTextDocument* doc) : in_(parsed), doc_(doc) {}

    // The first paragraph goes into the block where the cursor stands. When applyFirstBlockFormat
    // is false, that block keeps its own format, so that text inserted into an existing paragraph
    // does not restyle it.
    void Build(QTextCursor& cursor, bool applyFirstBlockFormat)
    {
        Context ctx;
        ctx.fresh = true;
        ctx.applyFormat = applyFirstBlockFormat;
        Emit(cursor, in_.body, ctx, 0);
    }

private:
    // State for one flow of blocks: the body, one table cell, or the overflow of a table. Since
    // the lists are kept here, a list in one cell does not continue in the next.
    struct Context
    {
        bool fresh = true;       // the cursor's block holds nothing from this build yet
        bool applyFormat = true; // a fresh block takes the paragraph's format
        std::map<std::pair<int, int>, QTextList*> lists;
    };

    void Emit(QTextCursor& cursor, const Blocks& blocks, Context& ctx, int depth)
    {
        for (const Block& b : blocks) {
            if (b.table) {
                // Past a limit on depth, cells or tables, the table is flattened: its cells are
                // written as ordinary paragraphs, row by row, and no text is lost.
                if (depth < kMaxTableDepth && cellBudget_ > 0 && tablesLeft_ > 0) {
                    --tablesLeft_;
                    EmitTable(cursor, *b.table, depth);
                    // The cursor now stands in the block behind the table, and the next paragraph
                    // uses that block instead of adding one.
                    ctx.fresh = true;
                    ctx.applyFormat = true;
                } else {
                    for (const RowModel& row : b.table->rows) {
                        for (const CellModel& cell : row.cells)
                            Emit(cursor, cell.blocks, ctx, depth);
                    }
                }
                DropPlainLists(ctx);
            } else {
                EmitParagraph(cursor, b.para, ctx);
            }
        }
    }

    // Forgets lists with a negative key, which come from the older numbering words and have no
    // identity of their own. The next such paragraph starts a new list, while \ls lists stay known
    // and go on counting after a table or plain text.
    static void DropPlainLists(Context& ctx)
    {
        for (auto it = ctx.lists.begin(); it != ctx.lists.end();) {
            if (it->first.first < 0)
                it = ctx.lists.erase(it);
            else
                ++it;
        }
    }

    void EmitParagraph(QTextCursor& cursor, const Para& p, Context& ctx)
    {
        // Built without shading, since BlockFormat is static and cannot look up the colour table.
        QTextBlockFormat blockFormat = BlockFormat(p);
        if (p.props.cbpat > 0)
            if (const QColor c = Color(p.props.cbpat); c.isValid())
                blockFormat.setBackground(c);
        const QTextCharFormat mark = CharFormat(p.mark);
        if (ctx.fresh) {
            if (ctx.applyFormat) {
                cursor.setBlockFormat(blockFormat);
                // The first block of a table cell or frame has the cell's or frame's own format
                // (which ties it to its table, with spans and shading) as its character format;
                // replacing it would tear the table apart.
                if (cursor.blockCharFormat().objectIndex() >= 0)
                    cursor.mergeBlockCharFormat(mark);
                else
                    cursor.setBlockCharFormat(mark);
            }
            ctx.fresh = false;
        } else {
            cursor.insertBlock(blockFormat, mark);
        }
        if (p.listStyle != QTextListFormat::ListStyleUndefined) {
            const std::pair<int, int> key(p.listKey, p.listLevel);
            const auto it = ctx.lists.find(key);
            if (it != ctx.lists.end()) {
                // Adding the block to the existing list is what continues its numbering. The style
                // was fixed by the list's first paragraph.
                it->second->add(cursor.block());
            } else {
                QTextListFormat lf;
                lf.setStyle(static_cast<QTextListFormat::Style>(p.listStyle));
                // Qt's list indent starts at 1 for the outermost level. BlockFormat takes the same
                // number of half inches off the left margin.
                lf.setIndent(p.listLevel + 1);
                ctx.lists[key] = cursor.createList(lf);
            }
        } else {
            DropPlainLists(ctx);
        }
        for (const Run& r : p.runs) {
            if (r.image >= 0) {
                InsertImage(cursor, r);
                continue;
            }
            const QString text = SanitizedText(r.text);
            if (!text.isEmpty())
                cursor.insertText(text, CharFormat(r.ch));
        }
    }

    // The run's character format is merged in first, so that a linked picture keeps its link.
    // Sizes that are not positive are left unset.
    void InsertImage(QTextCursor& cursor, const Run& r)
    {
        const ImageItem& item = in_.images[r.image];
        QTextImageFormat f;
        f.merge(CharFormat(r.ch));
        f.setName(ImageName(r.image));
        if (item.width > 0)
            f.setWidth(item.width);
        if (item.height > 0)
            f.setHeight(item.height);
        cursor.insertImage(f);
    }

    // Names an image by a hash of its bytes, so the same picture used twice shares one resource.
    // The name is remembered by index, which saves hashing and registering it again.
    QString ImageName(int index)
    {
        const auto known = imageNames_.constFind(index);
        if (known != imageNames_.constEnd())
            return *known;
        const ImageItem& item = in_.images[index];
        // The first 20 hex digits of the SHA-1 hash, that is 80 bits, give a name such as
        // rtf-image: followed by the digits and .png.
        const QByteArray hash =
            QCryptographicHash::hash(item.data, QCryptographicHash::Sha1).toHex().left(20);
        const QString file = QStringLiteral("%1.%2").arg(QLatin1String(hash), item.extension);
        const QString name = QStringLiteral("rtf-image:") + file;
        doc_->addResource(QTextDocument::ImageResource, QUrl(name), QVariant(item.image));
        // The original bytes are stored under the same file name with another scheme, so the
        // undecoded picture can be found from the image's name.
        doc_->addResource(QTextDocument::UserResource, QUrl(QStringLiteral("rtf-original:") + file),
                          QVariant(item.data));
        imageNames_.insert(index, name);
        return name;
    }

    // An invalid colour tells callers to leave the property unset. Index 0 normally stands for the
    // automatic colour, but counts as a real one when the first entry of the table has a value.
    QColor Color(int index) const
    {
        if (index <= 0 && (in_.colors.empty() || !in_.colors.front().isValid()))
            return {};
        if (index < 0 || index >= static_cast<int>(in_.colors.size()))
            return {};
        return in_.colors[index];
    }

    QTextCharFormat CharFormat(const CharState& ch)
    {
        // Neighbouring runs often share their formatting, so the last result is kept and reused
        // while the state compares equal.
        if (hasLastFormat_ && ch == lastState_)
            return lastFormat_;
        QTextCharFormat f;
        // A negative number means no font was chosen, so the document's default applies. A number
        // missing from the font table leaves the family unset.
        const auto font = in_.fonts.constFind(ch.font < 0 ? in_.deff : ch.font);
        if (font != in_.fonts.constEnd())
            f.setFontFamilies(QStringList{font->name});
        // Half points to points: 21 gives 10.5.
        f.setFontPointSize(ch.halfPoints / 2.0);
        f.setFontWeight(ch.bold ? QFont::Bold : QFont::Normal);
        f.setFontItalic(ch.italic);
        f.setUnderlineStyle(static_cast<QTextCharFormat::UnderlineStyle>(ch.underline));
        f.setFontStrikeOut(ch.strike);
        if (ch.caps == 1)
            f.setFontCapitalization(QFont::AllUppercase);
        else if (ch.caps == 2)
            f.setFontCapitalization(QFont::SmallCaps);
        if (const QColor c = Color(ch.fg); c.isValid())
            f.setForeground(c);
        if (const QColor c = Color(ch.bg); c.isValid())
            f.setBackground(c);
        if (ch.vertical == 1)
            f.setVerticalAlignment(QTextCharFormat::AlignSuperScript);
        else if (ch.vertical == 2)
            f.setVerticalAlignment(QTextCharFormat::AlignSubScript);
        // The index is checked against the list of links, so a state without a link, marked by a
        // negative index, gets no anchor.
        if (ch.link >= 0 && ch.link < static_cast<int>(in_.links.size())) {
            f.setAnchor(true);
            f.setAnchorHref(in_.links[ch.link]);
        }
        lastState_ = ch;
        lastFormat_ = f;
        hasLastFormat_ = true;
        return f;
    }

    static QTextBlockFormat BlockFormat(const Para& p)
    {
        const ParaState& s = p.props;
        QTextBlockFormat f;
        static constexpr Qt::Alignment kAlign[] = {Qt::AlignLeft, Qt::AlignHCenter, Qt::AlignRight,
                                                   Qt::AlignJustify};
        // The table has four entries, and the clamp keeps any other value inside it.
        f.setAlignment(kAlign[Clamp(s.align, 0, 3)]);
        int left = s.li;
        int indent = s.fi;
        if (p.listStyle != QTextListFormat::ListStyleUndefined) {
            // The list draws its own marker and indent; what the paragraph adds beyond the
            // usual half inch per level is kept as margin.
            left = std::max(0, s.li - 720 * (p.listLevel + 1));
            // The first line indent would shift the text against the list's own marker. As for the
            // margin, 1440 twips at level 0 leave 720, and 720 leave none.
            indent = 0;
        }
        f.setLeftMargin(left / kTwipsPerPixel);
        f.setRightMargin(s.ri / kTwipsPerPixel);
        f.setTextIndent(indent / kTwipsPerPixel);
        f.setTopMargin(s.sb / kTwipsPerPixel);
        f.setBottomMargin(s.sa / kTwipsPerPixel);
        // Zero keeps the default height. With \slmult, 240 stands for single spacing, so 360 gives
        // 150 percent; otherwise the sign chooses between a minimum and a fixed height.
        if (s.sl != 0) {
            if (s.slMult)
                f.setLineHeight(std::abs(s.sl) * 100.0 / 240.0,
                                QTextBlockFormat::ProportionalHeight);
            else if (s.sl > 0)
                f.setLineHeight(s.sl / kTwipsPerPixel, QTextBlockFormat::MinimumHeight);
            else
                f.setLineHeight(-s.sl / kTwipsPerPixel, QTextBlockFormat::FixedHeight);
        }
        if (!s.tabs.empty()) {
            QList<QTextOption::Tab> tabs;
            for (const TabStop& t : s.tabs) {
                const auto type = static_cast<QTextOption::TabType>(t.type);
                tabs.append(
                    QTextOption::Tab(t.pos / kTwipsPerPixel, type,
                                     type == QTextOption::DelimiterTab ? QChar(u'.') : QChar()));
            }
            f.setTabPositions(tabs);
        }
        if (p.pageBreakBefore)
            f.setPageBreakPolicy(QTextFormat::PageBreak_AlwaysBefore);
        if (s.rtl)
            f.setLayoutDirection(Qt::RightToLeft);
        return f;
    }

    // Inserts the table in four steps whose order matters: lay out the grid, merge cells, fill
    // them, then move the cursor behind the table. A layout without rows or columns inserts
    // nothing.
    void EmitTable(QTextCursor& cursor, const TableModel& model, int depth)
    {
        const TableLayout layout = LayoutTable(model, cellBudget_);
        if (layout.rows == 0 || layout.cols == 0)
            return;
        QTextTableFormat tf;
        tf.setBorder(layout.border ? 1 : 0);
        tf.setBorderStyle(QTextFrameFormat::BorderStyle_Solid);
        tf.setBorderCollapse(true);
        tf.setCellSpacing(0);
        tf.setCellPadding(layout.gap >= 0 ? layout.gap / kTwipsPerPixel : 4);
        if (layout.align == 1)
            tf.setAlignment(Qt::AlignHCenter);
        else if (layout.align == 2)
            tf.setAlignment(Qt::AlignRight);
        QList<QTextLength> widths;
        for (const int w : layout.widths)
            widths.append(QTextLength(QTextLength::FixedLength, w / kTwipsPerPixel));
        tf.setColumnWidthConstraints(widths);

        QTextTable* table = cursor.insertTable(layout.rows, layout.cols, tf);
        // Merging comes before any filling, while the cells are empty, because mergeCells joins
        // the contents of the cells it merges.
        for (const PlacedCell& c : layout.cells) {
            if (c.rowSpan > 1 || c.colSpan > 1)
                table->mergeCells(c.row, c.col, c.rowSpan, c.colSpan);
        }
        for (const PlacedCell& c : layout.cells) {
            QTextTableCell cell = table->cellAt(c.row, c.col);
            if (c.def != nullptr && (c.def->shade > 0 || c.def->valign != 0)) {
                // Changes a copy of the cell's present format rather than a new one, so the spans
                // set by mergeCells are kept.
                QTextTableCellFormat cf = cell.format().toTableCellFormat();
                if (const QColor color = Color(c.def->shade); c.def->shade > 0 && color.isValid())
                    cf.setBackground(color);
                if (c.def->valign == 1)
                    cf.setVerticalAlignment(QTextCharFormat::AlignMiddle);
                else if (c.def->valign == 2)
                    cf.setVerticalAlignment(QTextCharFormat::AlignBottom);
                cell.setFormat(cf);
            }
            QTextCursor cellCursor = cell.firstCursorPosition();
            // One context for all the content of this cell: the first paragraph uses the block the
            // cell already has, and those from merged cells follow it.
            Context ctx;
            for (const Blocks* blocks : c.content)
                Emit(cellCursor, *blocks, ctx, depth + 1);
        }
        // The position after the last one inside the table; without this step the next blocks
        // would not be written behind it.
        cursor.setPosition(table->lastPosition() + 1);
        if (!layout.overflow.empty()) {
            Context ctx;
            // Written at the table's own depth, since this content now stands outside it.
            for (const Blocks* blocks : layout.overflow)
                Emit(cursor, *blocks, ctx, depth);
        }
    }

    const ParsedRtf& in_;
    QTextDocument* doc_;
    // From the index in in_.images to the resource name.
    QHash<int, QString> imageNames_;
    // LayoutTable lowers this for each table, nested ones too, so many small tables cannot exceed
    // the total.
    int cellBudget_ = kMaxTotalCells;
    int tablesLeft_ = kMaxTables;
    CharState lastState_;
    QTextCharFormat lastFormat_;
    bool hasLastFormat_ = false;
};

} // namespace

// Replaces the document's content. Both failures are found before the document is touched, so it
// keeps its content when false is returned. The error text, if asked for, is cleared first and
// stays empty on success.
bool RtfToDocument(const QByteArray& rtf, QTextDocument* doc, QString* error)
{
    if (error != nullptr)
        error->clear();
    if (doc == nullptr) {
        if (error != nullptr)
            *error = QStringLiteral("No document to read into");
        return false;
    }
    if (!LooksLikeRtf(rtf)) {
        if (error != nullptr)
            *error = QStringLiteral("The data is not RTF: it does not start with {\\rtf");
        return false;
    }
    // A named value, not a temporary, because the Builder refers to it while it writes.
    const ParsedRtf parsed = Parser(rtf).Parse();
    const bool undo = doc->isUndoRedoEnabled();
    // Undo is off during the load, and switching it off also discards the old history, so the user
    // cannot undo into the previous document.
    doc->setUndoRedoEnabled(false);
    doc->clear();
    QTextCursor cursor(doc);
    // One edit block, so that a view lays the document out once rather than after every step.
    cursor.beginEditBlock();
    Builder(parsed, doc).Build(cursor, true);
    cursor.endEditBlock();
    doc->setUndoRedoEnabled(undo);
    return true;
}

// Inserts at the cursor in place of any selection. The edit block makes the removal and the
// insertion a single undo step; a null cursor is left alone.
void InsertRtfAtCursor(const QByteArray& rtf, QTextCursor& cursor)
{
    if (cursor.isNull())
        return;
    cursor.beginEditBlock();
    if (cursor.hasSelection())
        cursor.removeSelectedText();
    if (LooksLikeRtf(rtf)) {
        const ParsedRtf parsed = Parser(rtf).Parse();
        // A block's length includes its separator, so 1 means empty. This is measured after the
        // selection is gone, and only an empty block takes over the format of the first inserted
        // paragraph.
        const bool emptyBlock = cursor.block().length() <= 1;
        Builder(parsed, cursor.document()).Build(cursor, emptyBlock);
    } else {
        // Data that is not RTF is decoded as plain text and takes the formatting at the cursor.
        cursor.insertText(DecodeLegacyText(rtf));
    }
    cursor.endEditBlock();
}
