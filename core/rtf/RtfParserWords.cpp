// The RTF parser's control words: character and paragraph formatting, the structure of tables,
// pictures, lists and the font and colour tables.
#include "core/rtf/RtfReaderParts.h"

#include "core/rtf/RtfCodec.h"

#include <QCryptographicHash>
#include <QTextList>
#include <QUrl>

namespace RtfReaderParts {

// Applies control words to the parser's state in three stages: words that mean the same
// everywhere, then words that belong to the current destination, then formatting for destinations
// that take it. What is left over in normal text goes to HandleStructureWord, which ends
// paragraphs, cells and rows and builds row definitions. Character and paragraph formatting lives
// in the top group state, while fonts, colours and pictures gather in one pending entry each until
// CommitFont, CommitColor or FinishPicture stores it and resets what it collected.
void Parser::HandleWord(std::string_view name, bool hasParam, int param)
{
    // Text read so far belongs to the formatting before this word, so it is flushed before any
    // state changes.
    FlushText();
    // The star counts for this one word, so it is cleared even when the word itself is skipped.
    const bool starred = std::exchange(starPending_, false);
    if (Skipping())
        return;
    const Keyword* k = FindKeyword(name);
    // A starred word that is unknown, or not read when starred, turns its group into skipped
    // content. An unknown word without the star is merely ignored, and the text after it is still
    // read.
    if (starred && (k == nullptr || !ReadWhenStarred(k->kw))) {
        SetDest(Dest::Skip);
        return;
    }
    if (k == nullptr) {
        skip_ = 0;
        return;
    }
    GroupState& g = Top();
    const Dest dest = g.dest;
    // A switch word without a parameter turns its property on: \b and \b1 give bold, \b0 ends it.
    const bool on = !hasParam || param != 0;
    if (k->kw != Kw::U)
        skip_ = 0;

    // Words that mean the same wherever they stand.
    switch (k->kw) {
    case Kw::U: {
        long long u = param;
        if (u < 0)
            u += 65536;
        skip_ = 0;
        if (hasParam && u >= 0 && u <= 0x10FFFF)
            AppendChar(static_cast<char32_t>(u));
        // Set after AppendChar, so the count applies to the fallback that follows and not to the
        // character just added.
        skip_ = g.uc;
        return;
    }
    case Kw::Uc:
        g.uc = Clamp(param, 0, 16);
        return;
    case Kw::Char:
        AppendChar(static_cast<char32_t>(k->arg));
        return;
    case Kw::FontTable:
        SetDest(Dest::FontTable);
        fontEntry_ = {};
        fontId_ = 0;
        return;
    case Kw::ColorTable:
        SetDest(Dest::ColorTable);
        // A second colour table replaces the first instead of adding to it, so colour numbers
        // again count from its start.
        out_.colors.clear();
        color_ = {};
        return;
    case Kw::SkipDest:
        SetDest(Dest::Skip);
        return;
    case Kw::Pict:
        SetDest(Dest::Pict);
        pict_ = {};
        return;
    case Kw::ShpPict:
        // The picture group inside must find a normal destination around it, because FinishPicture
        // accepts a picture only there.
        SetDest(Dest::Normal);
        return;
    case Kw::ListTable:
        SetDest(Dest::ListTable);
        return;
    case Kw::ListOverrideTable:
        SetDest(Dest::ListOverrideTable);
        return;
    case Kw::ListText:
        SetDest(Dest::ListText);
        cur_.listText.clear();
        return;
    case Kw::Pn:
        SetDest(Dest::Pn);
        return;
    case Kw::Field:
        // A field without an instruction must not inherit the link target of the field before it.
        fieldInst_.clear();
        return;
    case Kw::FldInst:
        SetDest(Dest::FieldInst);
        return;
    // The instruction has to come before the result, since its text supplies the target here. The
    // link is kept as an index into out_.links; past the limit the text stays but gets no link.
    case Kw::FldRslt: {
        SetDest(Dest::Normal);
        const QString target = HyperlinkTarget(fieldInst_);
        if (!target.isEmpty() && out_.links.size() < 100000) {
            g.ch.link = static_cast<int>(out_.links.size());
            out_.links.push_back(target);
        }
        return;
    }
    case Kw::NestTableProps:
        SetDest(Dest::Normal);
        // Makes a \trowd in this group define the row of a nested table instead of the outermost
        // one.
        g.nestProps = true;
        return;
    default:
        break;
    }

    switch (dest) {
    case Dest::FontTable:
        // In the font table \f opens a new entry, so the one before it is stored first, while
        // fontId_ still holds its number.
        if (k->kw == Kw::F) {
            CommitFont();
            fontEntry_ = FontDef{};
            fontId_ = param;
        } else if (k->kw == Kw::FCharset) {
            fontEntry_.charset = param;
        } else if (k->kw == Kw::Cpg) {
            fontEntry_.cpg = param;
        }
        return;
    case Dest::ColorTable:
        if (k->kw == Kw::Red || k->kw == Kw::Green || k->kw == Kw::Blue) {
            const int v = Clamp(param, 0, 255);
            // Tells an entry that names black from an empty one, which CommitColor stores as an
            // invalid colour.
            color_.any = true;
            (k->kw == Kw::Red ? color_.r : k->kw == Kw::Green ? color_.g : color_.b) = v;
        }
        return;
    case Dest::Pict:
        HandlePictWord(k->kw, param);
        return;
    case Dest::ListTable:
        HandleListTableWord(k->kw, param);
        return;
    case Dest::ListOverrideTable:
        // ListStyleFor rebuilds its lookup tables when this is set. The id and number words below
        // fill in the override added last.
        listIndexDirty_ = true;
        if (k->kw == Kw::ListOverrideWord && overrides_.size() < 10000)
            overrides_.push_back({});
        else if (k->kw == Kw::ListId && !overrides_.empty())
            overrides_.back().listId = param;
        else if (k->kw == Kw::Ls && !overrides_.empty())
            overrides_.back().ls = param;
        return;
    case Dest::Pn:
        HandlePnWord(k->kw, k->arg, param);
        return;
    default:
        break;
    }
    if (!TakesFormatting(dest))
        return;

    CharState& ch = g.ch;
    ParaState& pa = g.para;
    switch (k->kw) {
    case Kw::Ansi:
        docCodePage_ = 1252;
        break;
    case Kw::CodePageWord:
        docCodePage_ = k->arg;
        break;
    case Kw::AnsiCpg:
        if (param > 0)
            docCodePage_ = param;
        break;
    case Kw::Deff:
        out_.deff = param;
        break;
    case Kw::F:
        ch.font = param;
        break;
    case Kw::Plain:
        ch = CharState{};
        break;
    case Kw::B:
        ch.bold = on;
        break;
    case Kw::I:
        ch.italic = on;
        break;
    case Kw::Ul:
        ch.underline = on ? QTextCharFormat::SingleUnderline : QTextCharFormat::NoUnderline;
        break;
    case Kw::UlStyle:
        ch.underline = static_cast<quint8>(on ? k->arg : int(QTextCharFormat::NoUnderline));
        break;
    case Kw::Strike:
        ch.strike = on;
        break;
    case Kw::Hidden:
        ch.hidden = on;
        break;
    case Kw::Caps:
        ch.caps = on ? 1 : 0;
        break;
    case Kw::Scaps:
        ch.caps = on ? 2 : 0;
        break;
    case Kw::Fs:
        // Sizes are in half points, so 24, used when no number is given, means 12 points. The
        // lower limit of 2 keeps text at 1 point or more.
        ch.halfPoints = hasParam ? Clamp(param, 2, 3276) : 24;
        break;
    case Kw::Cf:
        ch.fg = std::max(param, 0);
        break;
    case Kw::Cb:
        ch.bg = std::max(param, 0);
        break;
    case Kw::Super:
        ch.vertical = 1;
        break;
    case Kw::Sub:
        ch.vertical = 2;
        break;
    case Kw::NoSuperSub:
        ch.vertical = 0;
        break;
    // Only the direction of the shift is kept, not its distance; a parameter of 0 returns to the
    // baseline.
    case Kw::Up:
        ch.vertical = on ? 1 : 0;
        break;
    case Kw::Dn:
        ch.vertical = on ? 2 : 0;
        break;
    case Kw::Pard:
        // This also drops tab stops, list membership and table depth, so a paragraph in a table
        // has to state \intbl or \itap again after it.
        pa = ParaState{};
        break;
    case Kw::ParaCb:
        pa.cbpat = std::max(param, 0);
        break;
    case Kw::Align:
        pa.align = k->arg;
        break;
    case Kw::Li:
        pa.li = Clamp(param, -kMaxTwips, kMaxTwips);
        break;
    case Kw::Ri:
        pa.ri = Clamp(param, -kMaxTwips, kMaxTwips);
        break;
    case Kw::Fi:
        pa.fi = Clamp(param, -kMaxTwips, kMaxTwips);
        break;
    case Kw::Sb:
        pa.sb = Clamp(param, 0, kMaxTwips);
        break;
    case Kw::Sa:
        pa.sa = Clamp(param, 0, kMaxTwips);
        break;
    case Kw::Sl:
        // The sign is kept because BlockFormat reads it: without \slmult, a positive value is a
        // minimum height and a negative one a fixed height.
        pa.sl = Clamp(param, -kMaxTwips, kMaxTwips);
        break;
    case Kw::SlMult:
        pa.slMult = on;
        break;
    case Kw::TabType:
        pa.pendingTabType = static_cast<quint8>(k->arg);
        break;
    case Kw::Tx:
        if (static_cast<int>(pa.tabs.size()) < kMaxTabStops)
            pa.tabs.push_back({Clamp(param, 0, kMaxTwips), pa.pendingTabType});
        // A tab type holds for one \tx, and is used up even when the list of stops is full.
        pa.pendingTabType = QTextOption::LeftTab;
        break;
    case Kw::Intbl:
        pa.intbl = on;
        break;
    case Kw::Itap:
        // This depth later picks an entry of rowDefs_ and sets the size of open_, so the limit
        // bounds both.
        pa.itap = Clamp(param, 0, kMaxTableDepth);
        break;
    case Kw::Ls:
        pa.ls = param;
        break;
    case Kw::Ilvl:
        pa.ilvl = Clamp(param, 0, kMaxListLevels - 1);
        break;
    case Kw::PageBb:
        pa.pageBreakBefore = on;
        break;
    case Kw::RtlPar:
        pa.rtl = true;
        break;
    case Kw::LtrPar:
        pa.rtl = false;
        break;
    default:
        if (dest == Dest::Normal)
            HandleStructureWord(k->kw, k->arg, hasParam, param);
        break;
    }
}

// Runs only in the normal destination. A row definition is built in order: \trowd starts it, cell
// words collect in cellDef_, and each \cellx completes one cell.
void Parser::HandleStructureWord(Kw kw, int arg, bool hasParam, int param)
{
    GroupState& g = Top();
    const bool on = !hasParam || param != 0;
    switch (kw) {
    case Kw::Par:
        EndParagraph(-1);
        break;
    case Kw::Page:
        if (g.para.intbl || g.para.itap > 0)
            break;
        if (!cur_.runs.empty())
            EndParagraph(-1);
        // Set after EndParagraph, which resets cur_; set earlier, the flag would mark the finished
        // paragraph rather than the next one.
        cur_.pageBreak = true;
        break;
    case Kw::Cell:
        EndCell(1);
        break;
    case Kw::NestCell:
        // A nested cell lies at level 2 or deeper, even if \itap is missing: depth 0 gives 2,
        // depth 3 stays 3.
        EndCell(std::max(2, g.para.itap));
        break;
    case Kw::Row:
        EndRow(1);
        break;
    case Kw::NestRow:
        EndRow(std::max(2, g.para.itap));
        break;
    case Kw::Trowd:
        rowDefLevel_ = g.nestProps ? std::max(2, g.para.itap) : 1;
        rowDefs_[rowDefLevel_] = RowDef{};
        cellDef_ = CellDef{};
        border_ = BorderTarget::None;
        break;
    case Kw::Cellx: {
        RowDef& def = rowDefs_[rowDefLevel_];
        // The parameter is the cell's right edge in twips, not its width: \cellx1440 followed by
        // \cellx4320 describes a second cell 2880 wide.
        cellDef_.right = Clamp(param, -kMaxTwips, 2 * kMaxTwips);
        if (static_cast<int>(def.cells.size()) < kMaxCellsPerRow)
            def.cells.push_back(cellDef_);
        // Reset even when the cell was over the limit, so its merge flags and shading do not pass
        // to the next cell.
        cellDef_ = CellDef{};
        border_ = BorderTarget::None;
        break;
    }
    case Kw::ClMgf:
        cellDef_.hmFirst = true;
        break;
    case Kw::ClMrg:
        cellDef_.hmCont = true;
        break;
    case Kw::ClVmgf:
        cellDef_.vmFirst = true;
        break;
    case Kw::ClVmrg:
        cellDef_.vmCont = true;
        break;
    case Kw::ClCbPat:
        cellDef_.shade = std::max(param, 0);
        break;
    case Kw::ClVertAl:
        cellDef_.valign = arg;
        break;
    case Kw::ClBorder:
        border_ = BorderTarget::Cell;
        break;
    case Kw::TrBorder:
        border_ = BorderTarget::Row;
        break;
    case Kw::ParaBorder:
        // Selecting the paragraph as target keeps its border words from switching on a cell or row
        // border.
        border_ = BorderTarget::Para;
        break;
    case Kw::BorderOn:
        if (!on)
            break;
        if (border_ == BorderTarget::Cell)
            cellDef_.border = true;
        else if (border_ == BorderTarget::Row)
            rowDefs_[rowDefLevel_].border = true;
        break;
    case Kw::TrGaph:
        rowDefs_[rowDefLevel_].gap = Clamp(param, 0, kMaxTwips / 4);
        break;
    case Kw::TrAlign:
        rowDefs_[rowDefLevel_].align = arg;
        break;
    default:
        break;
    }
}

void Parser::HandlePictWord(Kw kw, int param)
{
    switch (kw) {
    case Kw::PngBlip:
        pict_.kind = PictKind::Png;
        break;
    case Kw::JpegBlip:
        pict_.kind = PictKind::Jpeg;
        break;
    case Kw::OtherPict:
        // FinishPicture drops pictures of this kind.
        pict_.kind = PictKind::Other;
        break;
    case Kw::PicW:
        pict_.w = Clamp(param, 0, 4 * kMaxTwips);
        break;
    case Kw::PicH:
        pict_.h = Clamp(param, 0, 4 * kMaxTwips);
        break;
    case Kw::PicWGoal:
        pict_.goalW = Clamp(param, 0, 4 * kMaxTwips);
        break;
    case Kw::PicHGoal:
        pict_.goalH = Clamp(param, 0, 4 * kMaxTwips);
        break;
    case Kw::PicScaleX:
        // Scales are percentages, and the lower limit of 1 keeps a scale from shrinking a picture
        // to nothing.
        pict_.scaleX = Clamp(param, 1, 1000);
        break;
    case Kw::PicScaleY:
        pict_.scaleY = Clamp(param, 1, 1000);
        break;
    default:
        break;
    }
}

// Builds the list definitions from nested words: an id belongs to the list added last, a number
// format to the last level of that list. Words that arrive before their list or level are ignored.
void Parser::HandleListTableWord(Kw kw, int param)
{
    listIndexDirty_ = true;
    switch (kw) {
    case Kw::List:
        if (listDefs_.size() < 10000)
            listDefs_.push_back({});
        break;
    case Kw::ListId:
        if (!listDefs_.empty())
            listDefs_.back().id = param;
        break;
    case Kw::ListLevel:
        if (!listDefs_.empty() && listDefs_.back().levels.size() < kMaxListLevels)
            listDefs_.back().levels.push_back({});
        break;
    case Kw::LevelNfc:
        if (!listDefs_.empty() && !listDefs_.back().levels.empty())
            listDefs_.back().levels.back().nfc = param;
        break;
    case Kw::LevelText:
        SetDest(Dest::LevelText);
        break;
    default:
        break;
    }
}

// Maps the older numbering words to a Qt list style and a level counted from 0. TakeParagraph uses
// them only for paragraphs without \ls.
void Parser::HandlePnWord(Kw kw, int arg, int param)
{
    using L = QTextListFormat;
    ParaState& pa = Top().para;
    switch (kw) {
    case Kw::PnLvlBlt:
        pa.pnStyle = L::ListDisc;
        pa.pnLevel = 0;
        break;
    case Kw::PnLvlBody:
        // A number style chosen earlier is kept; no style, or a bullet, becomes decimal.
        if (pa.pnStyle == L::ListStyleUndefined || pa.pnStyle == L::ListDisc)
            pa.pnStyle = L::ListDecimal;
        pa.pnLevel = 0;
        break;
    case Kw::PnLvlCont:
        pa.pnStyle = L::ListStyleUndefined;
        break;
    // Levels count from 1 in the file and from 0 here, so \pnlvl3 is stored as 2.
    case Kw::PnLvl:
        pa.pnLevel = Clamp(param, 1, kMaxListLevels) - 1; // no "param - 1": it may be INT_MIN
        if (pa.pnStyle == L::ListStyleUndefined)
            pa.pnStyle = L::ListDecimal;
        break;
    case Kw::PnStyle:
        pa.pnStyle = arg;
        break;
    default:
        break;
    }
}

// Flushes first, as part of the name may still be pending. An entry without a name is not stored,
// and clearing the name afterwards keeps a second call from storing the same font again.
void Parser::CommitFont()
{
    FlushText();
    const QString name = fontEntry_.name.trimmed();
    if (!name.isEmpty() && out_.fonts.size() < 10000) {
        FontDef def = fontEntry_;
        def.name = name;
        out_.fonts.insert(fontId_, def);
    }
    fontEntry_.name.clear();
}

void Parser::CommitColor()
{
    // A colour's number is its position in this list, so an empty entry must take a place too. If
    // the table starts with an empty entry followed by red, red is number 1.
    if (out_.colors.size() < 10000)
        out_.colors.push_back(color_.any ? QColor(color_.r, color_.g, color_.b) : QColor());
    color_ = {};
}

void Parser::FinishPicture(const CharState& ch)
{
    const bool blip = pict_.kind == PictKind::Png || pict_.kind == PictKind::Jpeg;
    if (blip && !pict_.data.isEmpty() && Top().dest == Dest::Normal && !Skipping()) {
        ImageItem item;
        const char* format = pict_.kind == PictKind::Png ? "PNG" : "JPEG";
        // If the data does not decode as the declared format, Qt gets a second try at recognising
        // the format from the content.
        if (item.image.loadFromData(pict_.data, format) || item.image.loadFromData(pict_.data)) {
            item.data = pict_.data;
            item.extension = pict_.kind == PictKind::Png ? "png" : "jpg";
            const double sx = pict_.scaleX / 100.0;
            const double sy = pict_.scaleY / 100.0;
            // The goal size wins over the image's own pixel size, and the scale applies to either:
            // a goal of 1440 twips at 50 percent is shown 720 twips wide.
            item.width =
                (pict_.goalW > 0 ? pict_.goalW / kTwipsPerPixel : double(item.image.width())) * sx;
            item.height =
                (pict_.goalH > 0 ? pict_.goalH / kTwipsPerPixel : double(item.image.height())) * sy;
            // Text ahead of the picture has to enter the runs before it, or the two would change
            // places.
            FlushText();
            // The run refers to the image by index, so the size is read before the image is
            // appended.
            cur_.runs.push_back(Run{ch, QString(), static_cast<int>(out_.images.size())});
            out_.images.push_back(std::move(item));
        }
    }
    // Reset for refused pictures too, so that nothing carries over to the next one.
    pict_ = {};
}

} // namespace RtfReaderParts
