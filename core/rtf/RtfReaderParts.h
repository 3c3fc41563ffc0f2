#pragma once

// What the RTF reader's files share (the model the parser fills, the control words and the
// parser itself); not for other code. RtfParser.cpp reads the bytes, groups and text,
// RtfParserWords.cpp the control words, RtfParserBlocks.cpp ends paragraphs, cells and rows,
// RtfKeywords.cpp holds the table of control words, and RtfReader.cpp builds the document.

#include <QByteArray>
#include <QColor>
#include <QHash>
#include <QImage>
#include <QString>
#include <QTextFormat>
#include <QTextListFormat>

#include <algorithm>
#include <array>
#include <climits>
#include <string_view>
#include <vector>

namespace RtfReaderParts {

// Limits that keep hostile or broken input from costing more than it is worth.
constexpr int kMaxGroupDepth = 300;
constexpr int kMaxTableDepth = 16;
constexpr int kMaxColumns = 64;
constexpr int kMaxCellsPerRow = 256;
constexpr int kMaxTableCells = 100000;
constexpr int kMaxTotalCells = 200000;
constexpr int kMaxTables = 1000; // Qt slows down with the square of the number of frames
constexpr int kMaxTwips = 31680; // 22 inches, the largest measure Word accepts
constexpr int kMaxTabStops = 64;
constexpr int kMaxListLevels = 9;
constexpr qsizetype kMaxPictureBytes = 64 * 1024 * 1024;
constexpr int kBoundaryTolerance = 20;  // twips; cell edges closer than this are one column
constexpr double kTwipsPerPixel = 15.0; // 1440 twips per inch at 96 pixels per inch

inline int Clamp(int v, int lo, int hi)
{
    return std::min(std::max(v, lo), hi);
}

enum class Dest : quint8 {
    Normal,
    Skip,
    FontTable,
    ColorTable,
    Pict,
    ListText,
    FieldInst,
    ListTable,
    LevelText,
    ListOverrideTable,
    Pn,
};

inline bool TakesText(Dest d)
{
    return d == Dest::Normal || d == Dest::ListText || d == Dest::FieldInst ||
           d == Dest::FontTable || d == Dest::LevelText;
}

inline bool TakesFormatting(Dest d)
{
    return d == Dest::Normal || d == Dest::ListText || d == Dest::FieldInst;
}

struct CharState
{
    int font = -1; // -1: the default font (\deff)
    int halfPoints = 24;
    int fg = 0;
    int bg = 0;
    int link = -1;
    quint8 underline = QTextCharFormat::NoUnderline;
    quint8 vertical = 0; // 0 normal, 1 superscript, 2 subscript
    quint8 caps = 0;     // 0 none, 1 all capitals, 2 small capitals
    bool bold = false;
    bool italic = false;
    bool strike = false;
    bool hidden = false;
    bool operator==(const CharState&) const = default;
};

struct TabStop
{
    int pos = 0;
    quint8 type = QTextOption::LeftTab;
};

struct ParaState
{
    int align = 0; // 0 left, 1 centre, 2 right, 3 justify
    int li = 0;
    int ri = 0;
    int fi = 0;
    int sb = 0;
    int sa = 0;
    int sl = 0;
    bool slMult = false;
    std::vector<TabStop> tabs;
    quint8 pendingTabType = QTextOption::LeftTab;
    bool intbl = false;
    int itap = 0;
    int ls = 0;
    int ilvl = 0;
    int pnStyle = QTextListFormat::ListStyleUndefined;
    int pnLevel = 0;
    bool pageBreakBefore = false;
    bool rtl = false;
    int cbpat = 0; // paragraph shading colour, 0 none
};

struct GroupState
{
    Dest dest = Dest::Normal;
    bool nestProps = false;
    int uc = 1;
    CharState ch;
    ParaState para;
};

struct FontDef
{
    QString name;
    int charset = -1;
    int cpg = 0;
};

struct ImageItem
{
    QByteArray data;
    QImage image;
    const char* extension = "png";
    double width = 0; // pixels, 0 when the picture has no size of its own
    double height = 0;
};

struct Run
{
    CharState ch;
    QString text;
    int image = -1;
};

struct Para
{
    std::vector<Run> runs;
    CharState mark;
    ParaState props;
    bool pageBreakBefore = false;
    int listStyle = QTextListFormat::ListStyleUndefined;
    int listKey = 0;
    int listLevel = 0;
};

struct TableModel;

struct Block
{
    Para para;
    std::unique_ptr<TableModel> table;
};
using Blocks = std::vector<Block>;

struct CellDef
{
    int right = 0;
    int shade = 0;
    int valign = 0; // 0 top, 1 centre, 2 bottom
    bool hmFirst = false;
    bool hmCont = false;
    bool vmFirst = false;
    bool vmCont = false;
    bool border = false;
};

struct RowDef
{
    std::vector<CellDef> cells;
    int gap = -1;
    int align = 0;
    bool border = false;
};

struct CellModel
{
    Blocks blocks;
};

struct RowModel
{
    std::vector<CellModel> cells;
    RowDef def;
};

struct TableModel
{
    std::vector<RowModel> rows;
};

struct ListLevelDef
{
    int nfc = 0;
    QString text;
};

struct ListDef
{
    int id = 0;
    std::vector<ListLevelDef> levels;
};

struct ListOverride
{
    int listId = 0;
    int ls = 0;
};

// Everything the parser learned, handed to the builder.
struct ParsedRtf
{
    Blocks body;
    QHash<int, FontDef> fonts;
    int deff = 0;
    std::vector<QColor> colors;
    std::vector<QString> links;
    std::vector<ImageItem> images;
};

// ---------------------------------------------------------------------------------------------
// Control words

enum class Kw : quint8 {
    Ansi,
    CodePageWord,
    AnsiCpg,
    Deff,
    Uc,
    U,
    FontTable,
    ColorTable,
    SkipDest,
    Pict,
    ShpPict,
    ListTable,
    ListOverrideTable,
    ListText,
    Pn,
    LevelText,
    Field,
    FldInst,
    FldRslt,
    NestTableProps,
    F,
    FCharset,
    Cpg,
    Red,
    Green,
    Blue,
    List,
    ListId,
    ListLevel,
    LevelNfc,
    ListOverrideWord,
    Ls,
    Ilvl,
    PnLvlBlt,
    PnLvlBody,
    PnLvlCont,
    PnLvl,
    PnStyle,
    PngBlip,
    JpegBlip,
    OtherPict,
    PicW,
    PicH,
    PicWGoal,
    PicHGoal,
    PicScaleX,
    PicScaleY,
    Plain,
    B,
    I,
    Ul,
    UlStyle,
    Strike,
    Fs,
    Cf,
    Cb,
    Super,
    Sub,
    NoSuperSub,
    Up,
    Dn,
    Hidden,
    Caps,
    Scaps,
    Pard,
    ParaCb,
    Align,
    Li,
    Ri,
    Fi,
    Sb,
    Sa,
    Sl,
    SlMult,
    Tx,
    TabType,
    Intbl,
    Itap,
    PageBb,
    RtlPar,
    LtrPar,
    Par,
    Page,
    Char,
    Cell,
    NestCell,
    Row,
    NestRow,
    Trowd,
    Cellx,
    ClMgf,
    ClMrg,
    ClVmgf,
    ClVmrg,
    ClCbPat,
    ClVertAl,
    ClBorder,
    TrBorder,
    ParaBorder,
    BorderOn,
    TrGaph,
    TrAlign,
};

struct Keyword
{
    Kw kw;
    int arg = 0;
};

const Keyword* FindKeyword(std::string_view name);

// Destinations that may follow \* and are still read.
bool ReadWhenStarred(Kw kw);

int CodePageForCharset(int charset, int docCodePage);

// HYPERLINK "target" [\l "bookmark"] -> the link target, empty for other fields.
QString HyperlinkTarget(const QString& instruction);

int ListStyleForNfc(int nfc, const QString& levelText);

// The marker text a writer put into \listtext tells the kind of list when the list table does
// not: "1." is decimal, "a)" lettered, "iv." roman, "o" and the rest bullets.
int ListStyleFromMarker(const QString& marker);

// ---------------------------------------------------------------------------------------------
// The parser: the bytes in, the model out.

class Parser
{
public:
    explicit Parser(const QByteArray& data) : data_(data) {}

    ParsedRtf Parse();

private:
    GroupState& Top() { return stack_.back(); }
    bool Skipping() const { return overflow_ > 0 || stack_.back().dest == Dest::Skip; }

    void PushGroup();
    void PopGroup();
    void ReadControl();
    static bool IsLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
    static bool IsDigit(char c) { return c >= '0' && c <= '9'; }
    static int HexValue(char c);
    void HandleSymbol(char c);
    void SymbolChar(char32_t u);
    void TextSpan(const char* p, qsizetype len);
    int CurrentCodePage() const;
    void AddBytes(const char* p, qsizetype len);
    void FlushText();
    void AppendChar(char32_t u);
    void Deliver(const QString& text);
    static void AppendRun(std::vector<Run>& runs, const CharState& ch, const QString& text);
    void SetDest(Dest dest);
    void HandleWord(std::string_view name, bool hasParam, int param);
    void HandleStructureWord(Kw kw, int arg, bool hasParam, int param);
    void HandlePictWord(Kw kw, int param);
    void HandleListTableWord(Kw kw, int param);
    void HandlePnWord(Kw kw, int arg, int param);
    void CommitFont();
    void CommitColor();
    void FinishPicture(const CharState& ch);

    // --- paragraphs and tables --------------------------------------------------------------

    Blocks& Container(int depth) { return depth == 0 ? out_.body : open_[depth - 1].cell.blocks; }

    int ListStyleFor(int ls, int ilvl, const QString& marker);
    Para TakeParagraph();
    int ParagraphDepth() const;
    void SetTableDepth(int depth);
    void EndParagraph(int depth);
    void EndCell(int level);
    void EndRow(int level);
    void CloseTable();
    void Finish();

    enum class PictKind : quint8 { None, Png, Jpeg, Other };
    enum class BorderTarget : quint8 { None, Cell, Row, Para };

    struct PictState
    {
        PictKind kind = PictKind::None;
        int w = 0;
        int h = 0;
        int goalW = 0;
        int goalH = 0;
        int scaleX = 100;
        int scaleY = 100;
        int nibble = -1;
        QByteArray data;
    };

    struct ColorState
    {
        int r = 0;
        int g = 0;
        int b = 0;
        bool any = false;
    };

    struct PendingPara
    {
        std::vector<Run> runs;
        std::vector<Run> listText;
        bool pageBreak = false;
    };

    struct OpenTable
    {
        TableModel table;
        RowModel row;
        CellModel cell;
    };

    const QByteArray& data_;
    qsizetype pos_ = 0;
    bool done_ = false;
    bool starPending_ = false;
    int skip_ = 0;
    int overflow_ = 0;
    std::vector<GroupState> stack_;
    int docCodePage_ = 1252;
    QByteArray pendingBytes_;
    int pendingCodePage_ = 1252;
    FontDef fontEntry_;
    int fontId_ = 0;
    ColorState color_;
    PictState pict_;
    QString fieldInst_;
    std::vector<ListDef> listDefs_;
    std::vector<ListOverride> overrides_;
    QHash<int, int> listByLs_; // \ls -> list id
    QHash<int, int> listById_; // list id -> index in listDefs_
    bool listIndexDirty_ = true;
    PendingPara cur_;
    std::vector<OpenTable> open_;
    std::array<RowDef, kMaxTableDepth + 1> rowDefs_;
    int rowDefLevel_ = 1;
    CellDef cellDef_;
    BorderTarget border_ = BorderTarget::None;
    ParsedRtf out_;
};

} // namespace RtfReaderParts
