// The RTF parser's paragraphs and tables: the end of a paragraph, a cell and a row, and the
// nesting of tables.
#include "core/rtf/RtfReaderParts.h"

#include "core/rtf/RtfCodec.h"

#include <QCryptographicHash>
#include <QTextList>
#include <QUrl>

namespace RtfReaderParts {

// Files finished paragraphs and tables into the container of their nesting depth. EndParagraph
// flushes pending text, takes the paragraph collected in cur_, and brings open_, the stack of open
// tables, to the wanted depth before it stores the block. EndCell and EndRow build on it to fill
// cells and rows, and CloseTable hands a finished table to the container one level out. Finish
// comes last, since a table still open reaches the output only when it is closed.
int Parser::ListStyleFor(int ls, int ilvl, const QString& marker)
{
    // The lookup tables are rebuilt only after a list word has marked them dirty. Lists without
    // levels are left out, so the size() - 1 below cannot wrap around.
    if (listIndexDirty_) {
        listByLs_.clear();
        listById_.clear();
        for (const ListOverride& o : overrides_)
            listByLs_.insert(o.ls, o.listId);
        for (size_t i = 0; i < listDefs_.size(); ++i) {
            if (!listDefs_[i].levels.empty())
                listById_.insert(listDefs_[i].id, static_cast<int>(i));
        }
        listIndexDirty_ = false;
    }
    const auto id = listByLs_.constFind(ls);
    if (id != listByLs_.constEnd()) {
        const auto def = listById_.constFind(*id);
        if (def != listById_.constEnd()) {
            const std::vector<ListLevelDef>& levels = listDefs_[*def].levels;
            const ListLevelDef& level = levels[std::min<size_t>(ilvl, levels.size() - 1)];
            return ListStyleForNfc(level.nfc, level.text);
        }
    }
    return ListStyleFromMarker(marker);
}

// The formatting is that of the group open when the paragraph ends. Callers flush first, or the
// last text would be missing from cur_.runs.
Para Parser::TakeParagraph()
{
    const GroupState& g = Top();
    Para p;
    p.runs = std::move(cur_.runs);
    p.mark = g.ch;
    p.props = g.para;
    p.pageBreakBefore = cur_.pageBreak || g.para.pageBreakBefore;
    QString marker;
    for (const Run& r : cur_.listText)
        marker += r.text;
    if (g.para.ls != 0) {
        p.listStyle = ListStyleFor(g.para.ls, g.para.ilvl, marker);
        p.listKey = g.para.ls;
        p.listLevel = g.para.ilvl;
    } else if (g.para.pnStyle != QTextListFormat::ListStyleUndefined) {
        p.listStyle = g.para.pnStyle;
        p.listKey = -1;
        p.listLevel = g.para.pnLevel;
    } else if (!cur_.listText.empty()) {
        // A marker without a list: keep it as text rather than lose it.
        p.runs.insert(p.runs.begin(), cur_.listText.begin(), cur_.listText.end());
    }
    cur_ = {};
    return p;
}

int Parser::ParagraphDepth() const
{
    const ParaState& pa = stack_.back().para;
    return pa.itap > 0 ? pa.itap : (pa.intbl ? 1 : 0);
}

void Parser::SetTableDepth(int depth)
{
    while (static_cast<int>(open_.size()) > depth)
        CloseTable();
    while (static_cast<int>(open_.size()) < depth)
        open_.emplace_back();
}

void Parser::EndParagraph(int depth)
{
    FlushText();
    if (depth < 0)
        depth = ParagraphDepth();
    Para p = TakeParagraph();
    // Deeper tables close before this paragraph is stored, so they stand ahead of it in the
    // output.
    SetTableDepth(depth);
    Container(depth).push_back(Block{std::move(p), nullptr});
}

void Parser::EndCell(int level)
{
    EndParagraph(level);
    OpenTable& t = open_[level - 1];
    if (static_cast<int>(t.row.cells.size()) < kMaxCellsPerRow) {
        t.row.cells.push_back(std::move(t.cell));
    } else {
        // A cell past the limit gives its blocks to the last cell, so its text is kept.
        Blocks& last = t.row.cells.back().blocks;
        std::move(t.cell.blocks.begin(), t.cell.blocks.end(), std::back_inserter(last));
    }
    t.cell = {};
}

void Parser::EndRow(int level)
{
    FlushText();
    if (!cur_.runs.empty())
        EndCell(level);
    SetTableDepth(level);
    OpenTable& t = open_[level - 1];
    // Paragraphs ended without a closing \cell still form the row's last cell.
    if (!t.cell.blocks.empty()) {
        t.row.cells.push_back(std::move(t.cell));
        t.cell = {};
    }
    if (!t.row.cells.empty()) {
        // Copied, not moved: a following row without its own \trowd uses the same definition.
        t.row.def = rowDefs_[level];
        t.table.rows.push_back(std::move(t.row));
    }
    t.row = {};
}

void Parser::CloseTable()
{
    // Levels count from 1, so the size before the pop is the level of the closing table.
    const int level = static_cast<int>(open_.size());
    OpenTable t = std::move(open_.back());
    open_.pop_back();
    if (!t.cell.blocks.empty())
        t.row.cells.push_back(std::move(t.cell));
    if (!t.row.cells.empty()) {
        t.row.def = rowDefs_[level];
        t.table.rows.push_back(std::move(t.row));
    }
    if (t.table.rows.empty())
        return;
    Block b;
    b.table = std::make_unique<TableModel>(std::move(t.table));
    Container(level - 1).push_back(std::move(b));
}

void Parser::Finish()
{
    // The mark that ends the last paragraph does not open another one.
    if (!cur_.runs.empty())
        EndParagraph(-1);
    SetTableDepth(0);
}

} // namespace RtfReaderParts
