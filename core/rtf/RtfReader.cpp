// RTF reader. The parser turns the bytes into a small model of paragraphs and tables (tables in
// RTF are only known once their rows end), and the builder then puts that model into a
// QTextDocument through a QTextCursor.
#include "core/rtf/RtfCodec.h"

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

namespace {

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

int Clamp(int v, int lo, int hi)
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

bool TakesText(Dest d)
{
    return d == Dest::Normal || d == Dest::ListText || d == Dest::FieldInst ||
           d == Dest::FontTable || d == Dest::LevelText;
}

bool TakesFormatting(Dest d)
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

const Keyword* FindKeyword(std::string_view name)
{
    using L = QTextListFormat;
    static const std::unordered_map<std::string_view, Keyword> table = [] {
        std::unordered_map<std::string_view, Keyword> t;
        const auto add = [&t](std::string_view n, Kw kw, int arg = 0) { t[n] = {kw, arg}; };
        add("ansi", Kw::Ansi);
        add("mac", Kw::CodePageWord, 10000);
        add("pc", Kw::CodePageWord, 437);
        add("pca", Kw::CodePageWord, 850);
        add("ansicpg", Kw::AnsiCpg);
        add("deff", Kw::Deff);
        add("uc", Kw::Uc);
        add("u", Kw::U);
        add("fonttbl", Kw::FontTable);
        add("colortbl", Kw::ColorTable);
        for (std::string_view n : {"info",
                                   "stylesheet",
                                   "header",
                                   "headerl",
                                   "headerr",
                                   "headerf",
                                   "footer",
                                   "footerl",
                                   "footerr",
                                   "footerf",
                                   "footnote",
                                   "annotation",
                                   "xe",
                                   "tc",
                                   "txe",
                                   "rxe",
                                   "bkmkstart",
                                   "bkmkend",
                                   "template",
                                   "revtbl",
                                   "rsidtbl",
                                   "filetbl",
                                   "pgdsctbl",
                                   "themedata",
                                   "colorschememapping",
                                   "latentstyles",
                                   "datastore",
                                   "xmlnstbl",
                                   "generator",
                                   "mmathPr",
                                   "objdata",
                                   "objclass",
                                   "private",
                                   "userprops",
                                   "docvar",
                                   "atnid",
                                   "atnauthor",
                                   "atnref",
                                   "atndate",
                                   "atrfstart",
                                   "atrfend",
                                   "ftnsep",
                                   "ftnsepc",
                                   "ftncn",
                                   "aftnsep",
                                   "aftnsepc",
                                   "aftncn",
                                   "shpinst",
                                   "sp",
                                   "sn",
                                   "sv",
                                   "do",
                                   "pnseclvl",
                                   "pntxta",
                                   "pntxtb",
                                   "listname",
                                   "levelnumbers",
                                   "falt",
                                   "panose",
                                   "fname",
                                   "keywords",
                                   "comment",
                                   "title",
                                   "subject",
                                   "author",
                                   "operator",
                                   "doccomm",
                                   "company",
                                   "category",
                                   "hlinkbase",
                                   "nonshppict",
                                   "nonesttables",
                                   "ud",
                                   "shptxt",
                                   "fchars",
                                   "lchars",
                                   "pgptbl",
                                   "oleclsid",
                                   "bookmark",
                                   "blipuid",
                                   "picprop",
                                   "wgrffmtfilter",
                                   "passwordhash",
                                   "protusertbl"})
            add(n, Kw::SkipDest);
        add("pict", Kw::Pict);
        add("shppict", Kw::ShpPict);
        add("listtable", Kw::ListTable);
        add("listoverridetable", Kw::ListOverrideTable);
        add("listtext", Kw::ListText);
        add("pntext", Kw::ListText);
        add("pn", Kw::Pn);
        add("leveltext", Kw::LevelText);
        add("field", Kw::Field);
        add("fldinst", Kw::FldInst);
        add("fldrslt", Kw::FldRslt);
        add("nesttableprops", Kw::NestTableProps);
        add("f", Kw::F);
        add("fcharset", Kw::FCharset);
        add("cpg", Kw::Cpg);
        add("red", Kw::Red);
        add("green", Kw::Green);
        add("blue", Kw::Blue);
        add("list", Kw::List);
        add("listid", Kw::ListId);
        add("listlevel", Kw::ListLevel);
        add("levelnfc", Kw::LevelNfc);
        add("levelnfcn", Kw::LevelNfc);
        add("listoverride", Kw::ListOverrideWord);
        add("ls", Kw::Ls);
        add("ilvl", Kw::Ilvl);
        add("pnlvlblt", Kw::PnLvlBlt);
        add("pnlvlbody", Kw::PnLvlBody);
        add("pnlvlcont", Kw::PnLvlCont);
        add("pnlvl", Kw::PnLvl);
        add("pndec", Kw::PnStyle, L::ListDecimal);
        add("pnucrm", Kw::PnStyle, L::ListUpperRoman);
        add("pnlcrm", Kw::PnStyle, L::ListLowerRoman);
        add("pnucltr", Kw::PnStyle, L::ListUpperAlpha);
        add("pnlcltr", Kw::PnStyle, L::ListLowerAlpha);
        add("pngblip", Kw::PngBlip);
        add("jpegblip", Kw::JpegBlip);
        for (std::string_view n :
             {"wmetafile", "emfblip", "macpict", "pmmetafile", "dibitmap", "wbitmap"})
            add(n, Kw::OtherPict);
        add("picw", Kw::PicW);
        add("pich", Kw::PicH);
        add("picwgoal", Kw::PicWGoal);
        add("pichgoal", Kw::PicHGoal);
        add("picscalex", Kw::PicScaleX);
        add("picscaley", Kw::PicScaleY);
        add("plain", Kw::Plain);
        add("b", Kw::B);
        add("i", Kw::I);
        add("ul", Kw::Ul);
        add("ulnone", Kw::UlStyle, QTextCharFormat::NoUnderline);
        for (std::string_view n : {"uldb", "ulth", "ulw", "ulthd"})
            add(n, Kw::UlStyle, QTextCharFormat::SingleUnderline);
        for (std::string_view n : {"uld", "ulthd", "ulhair"})
            add(n, Kw::UlStyle, QTextCharFormat::DotLine);
        for (std::string_view n : {"uldash", "uldashd", "uldashdd", "ulldash", "ulthdash"})
            add(n, Kw::UlStyle, QTextCharFormat::DashUnderline);
        for (std::string_view n : {"ulwave", "ulhwave", "ululdbwave"})
            add(n, Kw::UlStyle, QTextCharFormat::WaveUnderline);
        add("strike", Kw::Strike);
        add("striked", Kw::Strike);
        add("fs", Kw::Fs);
        add("cf", Kw::Cf);
        add("cb", Kw::Cb);
        add("highlight", Kw::Cb);
        add("chcbpat", Kw::Cb);
        add("super", Kw::Super);
        add("sub", Kw::Sub);
        add("nosupersub", Kw::NoSuperSub);
        add("up", Kw::Up);
        add("dn", Kw::Dn);
        add("v", Kw::Hidden);
        add("caps", Kw::Caps);
        add("scaps", Kw::Scaps);
        add("pard", Kw::Pard);
        add("cbpat", Kw::ParaCb);
        add("ql", Kw::Align, 0);
        add("qc", Kw::Align, 1);
        add("qr", Kw::Align, 2);
        add("qj", Kw::Align, 3);
        add("qd", Kw::Align, 3);
        add("li", Kw::Li);
        add("ri", Kw::Ri);
        add("fi", Kw::Fi);
        add("sb", Kw::Sb);
        add("sa", Kw::Sa);
        add("sl", Kw::Sl);
        add("slmult", Kw::SlMult);
        add("tx", Kw::Tx);
        add("tqr", Kw::TabType, QTextOption::RightTab);
        add("tqc", Kw::TabType, QTextOption::CenterTab);
        add("tqdec", Kw::TabType, QTextOption::DelimiterTab);
        add("intbl", Kw::Intbl);
        add("itap", Kw::Itap);
        add("pagebb", Kw::PageBb);
        add("rtlpar", Kw::RtlPar);
        add("ltrpar", Kw::LtrPar);
        add("par", Kw::Par);
        add("sect", Kw::Par);
        add("column", Kw::Par);
        add("page", Kw::Page);
        add("line", Kw::Char, 0x2028);
        add("tab", Kw::Char, '\t');
        add("emdash", Kw::Char, 0x2014);
        add("endash", Kw::Char, 0x2013);
        add("bullet", Kw::Char, 0x2022);
        add("lquote", Kw::Char, 0x2018);
        add("rquote", Kw::Char, 0x2019);
        add("ldblquote", Kw::Char, 0x201C);
        add("rdblquote", Kw::Char, 0x201D);
        add("emspace", Kw::Char, 0x2003);
        add("enspace", Kw::Char, 0x2002);
        add("qmspace", Kw::Char, 0x2005);
        add("zwj", Kw::Char, 0x200D);
        add("zwnj", Kw::Char, 0x200C);
        add("ltrmark", Kw::Char, 0x200E);
        add("rtlmark", Kw::Char, 0x200F);
        add("cell", Kw::Cell);
        add("nestcell", Kw::NestCell);
        add("row", Kw::Row);
        add("nestrow", Kw::NestRow);
        add("trowd", Kw::Trowd);
        add("cellx", Kw::Cellx);
        add("clmgf", Kw::ClMgf);
        add("clmrg", Kw::ClMrg);
        add("clvmgf", Kw::ClVmgf);
        add("clvmrg", Kw::ClVmrg);
        add("clcbpat", Kw::ClCbPat);
        add("clvertalt", Kw::ClVertAl, 0);
        add("clvertalc", Kw::ClVertAl, 1);
        add("clvertalb", Kw::ClVertAl, 2);
        for (std::string_view n : {"clbrdrt", "clbrdrb", "clbrdrl", "clbrdrr"})
            add(n, Kw::ClBorder);
        for (std::string_view n :
             {"trbrdrt", "trbrdrb", "trbrdrl", "trbrdrr", "trbrdrh", "trbrdrv"})
            add(n, Kw::TrBorder);
        for (std::string_view n : {"brdrt", "brdrb", "brdrl", "brdrr", "box", "brdrbtw", "brdrbar"})
            add(n, Kw::ParaBorder);
        for (std::string_view n :
             {"brdrs",       "brdrth",    "brdrsh",     "brdrdb",     "brdrdot",
              "brdrdash",    "brdrhair",  "brdrdashsm", "brdrdashd",  "brdrdashdd",
              "brdrtriple",  "brdrwavy",  "brdrinset",  "brdroutset", "brdremboss",
              "brdrengrave", "brdrframe", "brdrthtnsg", "brdrtnthsg", "brdrtnthtnsg"})
            add(n, Kw::BorderOn);
        add("trgaph", Kw::TrGaph);
        add("trql", Kw::TrAlign, 0);
        add("trqc", Kw::TrAlign, 1);
        add("trqr", Kw::TrAlign, 2);
        return t;
    }();
    const auto it = table.find(name);
    return it == table.end() ? nullptr : &it->second;
}

// Destinations that may follow \* and are still read.
bool ReadWhenStarred(Kw kw)
{
    switch (kw) {
    case Kw::ShpPict:
    case Kw::Pn:
    case Kw::FldInst:
    case Kw::ListTable:
    case Kw::ListOverrideTable:
    case Kw::NestTableProps:
    case Kw::ListText:
    case Kw::Pict:
        return true;
    default:
        return false;
    }
}

int CodePageForCharset(int charset, int docCodePage)
{
    switch (charset) {
    case 0:
    case 2:
        return 1252;
    case 77:
        return 10000;
    case 128:
        return 932;
    case 129:
        return 949;
    case 130:
        return 1361;
    case 134:
        return 936;
    case 136:
        return 950;
    case 161:
        return 1253;
    case 162:
        return 1254;
    case 163:
        return 1258;
    case 177:
        return 1255;
    case 178:
        return 1256;
    case 186:
        return 1257;
    case 204:
        return 1251;
    case 222:
        return 874;
    case 238:
        return 1250;
    case 254:
        return 437;
    case 255:
        return 850;
    default:
        return docCodePage;
    }
}

// HYPERLINK "target" [\l "bookmark"] -> the link target, empty for other fields.
QString HyperlinkTarget(const QString& instruction)
{
    const QString inst = instruction.trimmed();
    if (!inst.startsWith(QLatin1String("HYPERLINK"), Qt::CaseInsensitive))
        return {};
    QStringList tokens;
    const QString rest = inst.mid(9);
    for (qsizetype i = 0; i < rest.size();) {
        if (rest[i].isSpace()) {
            ++i;
            continue;
        }
        QString token;
        if (rest[i] == u'"') {
            // Quoted text; a backslash takes the next character as it is.
            for (++i; i < rest.size() && rest[i] != u'"'; ++i) {
                if (rest[i] == u'\\' && i + 1 < rest.size())
                    ++i;
                token += rest[i];
            }
            ++i;
        } else {
            qsizetype end = i;
            while (end < rest.size() && !rest[end].isSpace())
                ++end;
            token = rest.mid(i, end - i);
            i = end;
        }
        tokens << token;
    }
    QString target;
    QString bookmark;
    for (qsizetype i = 0; i < tokens.size(); ++i) {
        const QString& t = tokens[i];
        if (t.startsWith(u'\\') && t.size() == 2) {
            if (i + 1 < tokens.size() && t != QLatin1String("\\m") && t != QLatin1String("\\n")) {
                if (t == QLatin1String("\\l"))
                    bookmark = tokens[i + 1];
                ++i;
            }
        } else if (target.isEmpty()) {
            target = t;
        }
    }
    if (!bookmark.isEmpty())
        target += u'#' + bookmark;
    return target;
}

int ListStyleForNfc(int nfc, const QString& levelText)
{
    using L = QTextListFormat;
    switch (nfc) {
    case 0:
    case 22:
        return L::ListDecimal;
    case 1:
        return L::ListUpperRoman;
    case 2:
        return L::ListLowerRoman;
    case 3:
        return L::ListUpperAlpha;
    case 4:
        return L::ListLowerAlpha;
    case 23:
    case 255: {
        for (const QChar c : levelText) {
            if (c == u'o' || c == QChar(0x25CB) || c == QChar(0x25E6))
                return L::ListCircle;
            if (c == QChar(0x25AA) || c == QChar(0x25A0) || c == QChar(0xF0A7) || c == u'\xA7')
                return L::ListSquare;
        }
        return L::ListDisc;
    }
    default:
        return L::ListDecimal;
    }
}

// The marker text a writer put into \listtext tells the kind of list when the list table does
// not: "1." is decimal, "a)" lettered, "iv." roman, "o" and the rest bullets.
int ListStyleFromMarker(const QString& marker)
{
    using L = QTextListFormat;
    const QString m = marker.trimmed();
    if (m.isEmpty())
        return L::ListDisc;
    const QChar c = m.front();
    if (c.isDigit())
        return L::ListDecimal;
    if (m == u'o' || c == QChar(0x25CB) || c == QChar(0x25E6))
        return L::ListCircle;
    if (c == QChar(0x25AA) || c == QChar(0x25A0) || c == QChar(0xF0A7) || c == u'\xA7')
        return L::ListSquare;
    if (c > u'z' || !c.isLetter())
        return L::ListDisc;
    qsizetype letters = 0;
    bool roman = true;
    while (letters < m.size() && m[letters].isLetter()) {
        roman = roman && QStringLiteral("ivxlcdmIVXLCDM").contains(m[letters]);
        ++letters;
    }
    if (roman && (c == u'i' || c == u'I' || letters > 1))
        return c.isUpper() ? L::ListUpperRoman : L::ListLowerRoman;
    return c.isUpper() ? L::ListUpperAlpha : L::ListLowerAlpha;
}

// ---------------------------------------------------------------------------------------------

class Parser
{
public:
    explicit Parser(const QByteArray& data) : data_(data) {}

    ParsedRtf Parse()
    {
        stack_.push_back(GroupState{}); // what lies outside every group
        const char* d = data_.constData();
        const qsizetype n = data_.size();
        while (pos_ < n && !done_) {
            const char c = d[pos_];
            if (c == '{') {
                FlushText();
                ++pos_;
                skip_ = 0;
                starPending_ = false;
                PushGroup();
            } else if (c == '}') {
                FlushText();
                ++pos_;
                skip_ = 0;
                starPending_ = false;
                PopGroup();
            } else if (c == '\\') {
                ReadControl();
            } else if (c == '\r' || c == '\n') {
                ++pos_;
            } else if (stack_.size() == 1) {
                ++pos_; // nothing lies outside the outermost group
            } else {
                starPending_ = false;
                const qsizetype start = pos_;
                while (pos_ < n && d[pos_] != '{' && d[pos_] != '}' && d[pos_] != '\\' &&
                       d[pos_] != '\r' && d[pos_] != '\n')
                    ++pos_;
                TextSpan(d + start, pos_ - start);
            }
        }
        FlushText();
        Finish();
        return std::move(out_);
    }

private:
    GroupState& Top() { return stack_.back(); }
    bool Skipping() const { return overflow_ > 0 || stack_.back().dest == Dest::Skip; }

    void PushGroup()
    {
        if (overflow_ > 0 || static_cast<int>(stack_.size()) >= kMaxGroupDepth) {
            ++overflow_;
            return;
        }
        GroupState g = stack_.back();
        stack_.push_back(std::move(g));
    }

    void PopGroup()
    {
        if (overflow_ > 0) {
            --overflow_;
            return;
        }
        if (stack_.size() <= 1)
            return;
        GroupState popped = std::move(stack_.back());
        stack_.pop_back();
        if (stack_.size() == 1)
            done_ = true; // the outermost group has closed: the document ends here
        const Dest parent = Top().dest;
        if (popped.dest == Dest::FontTable)
            CommitFont();
        if (popped.dest == Dest::Pict && parent != Dest::Pict)
            FinishPicture(popped.ch);
        if (popped.dest == Dest::Pn && parent != Dest::Pn) {
            Top().para.pnStyle = popped.para.pnStyle;
            Top().para.pnLevel = popped.para.pnLevel;
        }
    }

    void ReadControl()
    {
        const char* d = data_.constData();
        const qsizetype n = data_.size();
        ++pos_;
        if (pos_ >= n)
            return;
        const char c = d[pos_];
        if (!IsLetter(c)) {
            ++pos_;
            HandleSymbol(c);
            return;
        }
        const qsizetype start = pos_;
        while (pos_ < n && IsLetter(d[pos_]))
            ++pos_;
        const std::string_view name(d + start, std::min<qsizetype>(pos_ - start, 32));
        bool negative = false;
        if (pos_ + 1 < n && d[pos_] == '-' && IsDigit(d[pos_ + 1])) {
            negative = true;
            ++pos_;
        }
        bool hasParam = false;
        long long value = 0;
        while (pos_ < n && IsDigit(d[pos_])) {
            hasParam = true;
            if (value < 10'000'000'000LL)
                value = value * 10 + (d[pos_] - '0');
            ++pos_;
        }
        if (pos_ < n && d[pos_] == ' ')
            ++pos_;
        if (negative)
            value = -value;
        const int param = static_cast<int>(std::clamp<long long>(value, INT_MIN, INT_MAX));

        if (name == "bin") {
            // Binary data follows; it is a picture's when read inside one, else skipped.
            const qsizetype len = std::clamp<long long>(hasParam ? value : 0, 0, n - pos_);
            if (!Skipping() && Top().dest == Dest::Pict &&
                pict_.data.size() + len <= kMaxPictureBytes)
                pict_.data.append(d + pos_, len);
            pos_ += len;
            starPending_ = false;
            skip_ = 0;
            return;
        }
        HandleWord(name, hasParam, param);
    }

    static bool IsLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
    static bool IsDigit(char c) { return c >= '0' && c <= '9'; }
    static int HexValue(char c)
    {
        if (c >= '0' && c <= '9')
            return c - '0';
        if (c >= 'a' && c <= 'f')
            return c - 'a' + 10;
        if (c >= 'A' && c <= 'F')
            return c - 'A' + 10;
        return -1;
    }

    void HandleSymbol(char c)
    {
        if (c == '\'') {
            starPending_ = false;
            int value = 0;
            int digits = 0;
            while (digits < 2 && pos_ < data_.size()) {
                const int h = HexValue(data_[pos_]);
                if (h < 0)
                    break;
                value = value * 16 + h;
                ++digits;
                ++pos_;
            }
            if (digits == 0)
                return;
            if (skip_ > 0) {
                --skip_;
                return;
            }
            if (!Skipping() && TakesText(Top().dest)) {
                const char byte = static_cast<char>(value);
                AddBytes(&byte, 1);
            }
            return;
        }
        FlushText();
        starPending_ = false;
        switch (c) {
        case '*':
            starPending_ = true;
            break;
        case '\\':
        case '{':
        case '}':
            TextSpan(&c, 1);
            break;
        case '~':
            SymbolChar(0x00A0);
            break;
        case '-':
            SymbolChar(0x00AD);
            break;
        case '_':
            SymbolChar(0x2011);
            break;
        case '\r':
        case '\n':
            skip_ = 0;
            if (!Skipping() && Top().dest == Dest::Normal)
                EndParagraph(-1);
            break;
        default:
            break;
        }
    }

    void SymbolChar(char32_t u)
    {
        if (skip_ > 0) {
            --skip_;
            return;
        }
        AppendChar(u);
    }

    void TextSpan(const char* p, qsizetype len)
    {
        if (skip_ > 0) {
            const qsizetype k = std::min<qsizetype>(skip_, len);
            skip_ -= static_cast<int>(k);
            p += k;
            len -= k;
        }
        if (len == 0 || Skipping())
            return;
        switch (Top().dest) {
        case Dest::Pict:
            for (qsizetype i = 0; i < len; ++i) {
                const int h = HexValue(p[i]);
                if (h < 0)
                    continue;
                if (pict_.nibble < 0) {
                    pict_.nibble = h;
                } else {
                    if (pict_.data.size() < kMaxPictureBytes)
                        pict_.data.append(static_cast<char>(pict_.nibble * 16 + h));
                    pict_.nibble = -1;
                }
            }
            break;
        case Dest::ColorTable:
            for (qsizetype i = 0; i < len; ++i) {
                if (p[i] == ';')
                    CommitColor();
            }
            break;
        case Dest::FontTable:
            for (qsizetype i = 0; i < len; ++i) {
                if (p[i] == ';') {
                    FlushText();
                    CommitFont();
                } else {
                    AddBytes(p + i, 1);
                }
            }
            break;
        case Dest::Normal:
        case Dest::ListText:
        case Dest::FieldInst:
        case Dest::LevelText:
            AddBytes(p, len);
            break;
        default:
            break;
        }
    }

    int CurrentCodePage() const
    {
        const GroupState& g = stack_.back();
        if (g.dest == Dest::FontTable)
            return fontEntry_.cpg > 0 ? fontEntry_.cpg
                                      : CodePageForCharset(fontEntry_.charset, docCodePage_);
        const auto it = out_.fonts.constFind(g.ch.font < 0 ? out_.deff : g.ch.font);
        if (it == out_.fonts.constEnd())
            return docCodePage_;
        if (it->cpg > 0)
            return it->cpg;
        return it->charset < 0 ? docCodePage_ : CodePageForCharset(it->charset, docCodePage_);
    }

    // Bytes of text in the current code page; decoded together so that double-byte code pages
    // work too.
    void AddBytes(const char* p, qsizetype len)
    {
        const int cp = CurrentCodePage();
        if (!pendingBytes_.isEmpty() && cp != pendingCodePage_)
            FlushText();
        pendingCodePage_ = cp;
        for (qsizetype i = 0; i < len; ++i) {
            const auto b = static_cast<unsigned char>(p[i]);
            if ((b >= 0x20 && b != 0x7F) || b == '\t')
                pendingBytes_.append(p[i]);
        }
    }

    void FlushText()
    {
        if (pendingBytes_.isEmpty())
            return;
        const QString text = DecodeCodePage(pendingBytes_, pendingCodePage_);
        pendingBytes_.clear();
        Deliver(text);
    }

    void AppendChar(char32_t u)
    {
        FlushText();
        if (Skipping() || !TakesText(Top().dest))
            return;
        if (u > 0xFFFF) {
            const QChar pair[2] = {QChar(QChar::highSurrogate(u)), QChar(QChar::lowSurrogate(u))};
            Deliver(QString(pair, 2));
        } else {
            Deliver(QString(QChar(static_cast<char16_t>(u))));
        }
    }

    void Deliver(const QString& text)
    {
        GroupState& g = Top();
        switch (g.dest) {
        case Dest::Normal:
            if (!g.ch.hidden)
                AppendRun(cur_.runs, g.ch, text);
            break;
        case Dest::ListText:
            AppendRun(cur_.listText, g.ch, text);
            break;
        case Dest::FieldInst:
            if (fieldInst_.size() < 4096)
                fieldInst_ += text;
            break;
        case Dest::FontTable:
            if (fontEntry_.name.size() < 256)
                fontEntry_.name += text;
            break;
        case Dest::LevelText:
            if (!listDefs_.empty() && !listDefs_.back().levels.empty())
                listDefs_.back().levels.back().text += text;
            break;
        default:
            break;
        }
    }

    static void AppendRun(std::vector<Run>& runs, const CharState& ch, const QString& text)
    {
        if (!runs.empty() && runs.back().image < 0 && runs.back().ch == ch)
            runs.back().text += text;
        else
            runs.push_back(Run{ch, text, -1});
    }

    void SetDest(Dest dest)
    {
        FlushText();
        Top().dest = dest;
    }

    void HandleWord(std::string_view name, bool hasParam, int param)
    {
        FlushText();
        const bool starred = std::exchange(starPending_, false);
        if (Skipping())
            return;
        const Keyword* k = FindKeyword(name);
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
            fieldInst_.clear();
            return;
        case Kw::FldInst:
            SetDest(Dest::FieldInst);
            return;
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
            g.nestProps = true;
            return;
        default:
            break;
        }

        switch (dest) {
        case Dest::FontTable:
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
        case Kw::Up:
            ch.vertical = on ? 1 : 0;
            break;
        case Kw::Dn:
            ch.vertical = on ? 2 : 0;
            break;
        case Kw::Pard:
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
            pa.pendingTabType = QTextOption::LeftTab;
            break;
        case Kw::Intbl:
            pa.intbl = on;
            break;
        case Kw::Itap:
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

    void HandleStructureWord(Kw kw, int arg, bool hasParam, int param)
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
            cur_.pageBreak = true;
            break;
        case Kw::Cell:
            EndCell(1);
            break;
        case Kw::NestCell:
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
            cellDef_.right = Clamp(param, -kMaxTwips, 2 * kMaxTwips);
            if (static_cast<int>(def.cells.size()) < kMaxCellsPerRow)
                def.cells.push_back(cellDef_);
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

    void HandlePictWord(Kw kw, int param)
    {
        switch (kw) {
        case Kw::PngBlip:
            pict_.kind = PictKind::Png;
            break;
        case Kw::JpegBlip:
            pict_.kind = PictKind::Jpeg;
            break;
        case Kw::OtherPict:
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
            pict_.scaleX = Clamp(param, 1, 1000);
            break;
        case Kw::PicScaleY:
            pict_.scaleY = Clamp(param, 1, 1000);
            break;
        default:
            break;
        }
    }

    void HandleListTableWord(Kw kw, int param)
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

    void HandlePnWord(Kw kw, int arg, int param)
    {
        using L = QTextListFormat;
        ParaState& pa = Top().para;
        switch (kw) {
        case Kw::PnLvlBlt:
            pa.pnStyle = L::ListDisc;
            pa.pnLevel = 0;
            break;
        case Kw::PnLvlBody:
            if (pa.pnStyle == L::ListStyleUndefined || pa.pnStyle == L::ListDisc)
                pa.pnStyle = L::ListDecimal;
            pa.pnLevel = 0;
            break;
        case Kw::PnLvlCont:
            pa.pnStyle = L::ListStyleUndefined;
            break;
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

    void CommitFont()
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

    void CommitColor()
    {
        if (out_.colors.size() < 10000)
            out_.colors.push_back(color_.any ? QColor(color_.r, color_.g, color_.b) : QColor());
        color_ = {};
    }

    void FinishPicture(const CharState& ch)
    {
        const bool blip = pict_.kind == PictKind::Png || pict_.kind == PictKind::Jpeg;
        if (blip && !pict_.data.isEmpty() && Top().dest == Dest::Normal && !Skipping()) {
            ImageItem item;
            const char* format = pict_.kind == PictKind::Png ? "PNG" : "JPEG";
            if (item.image.loadFromData(pict_.data, format) ||
                item.image.loadFromData(pict_.data)) {
                item.data = pict_.data;
                item.extension = pict_.kind == PictKind::Png ? "png" : "jpg";
                const double sx = pict_.scaleX / 100.0;
                const double sy = pict_.scaleY / 100.0;
                item.width =
                    (pict_.goalW > 0 ? pict_.goalW / kTwipsPerPixel : double(item.image.width())) *
                    sx;
                item.height =
                    (pict_.goalH > 0 ? pict_.goalH / kTwipsPerPixel : double(item.image.height())) *
                    sy;
                FlushText();
                cur_.runs.push_back(Run{ch, QString(), static_cast<int>(out_.images.size())});
                out_.images.push_back(std::move(item));
            }
        }
        pict_ = {};
    }

    // --- paragraphs and tables --------------------------------------------------------------

    Blocks& Container(int depth) { return depth == 0 ? out_.body : open_[depth - 1].cell.blocks; }

    int ListStyleFor(int ls, int ilvl, const QString& marker)
    {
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

    Para TakeParagraph()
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

    int ParagraphDepth() const
    {
        const ParaState& pa = stack_.back().para;
        return pa.itap > 0 ? pa.itap : (pa.intbl ? 1 : 0);
    }

    void SetTableDepth(int depth)
    {
        while (static_cast<int>(open_.size()) > depth)
            CloseTable();
        while (static_cast<int>(open_.size()) < depth)
            open_.emplace_back();
    }

    void EndParagraph(int depth)
    {
        FlushText();
        if (depth < 0)
            depth = ParagraphDepth();
        Para p = TakeParagraph();
        SetTableDepth(depth);
        Container(depth).push_back(Block{std::move(p), nullptr});
    }

    void EndCell(int level)
    {
        EndParagraph(level);
        OpenTable& t = open_[level - 1];
        if (static_cast<int>(t.row.cells.size()) < kMaxCellsPerRow) {
            t.row.cells.push_back(std::move(t.cell));
        } else {
            Blocks& last = t.row.cells.back().blocks;
            std::move(t.cell.blocks.begin(), t.cell.blocks.end(), std::back_inserter(last));
        }
        t.cell = {};
    }

    void EndRow(int level)
    {
        FlushText();
        if (!cur_.runs.empty())
            EndCell(level);
        SetTableDepth(level);
        OpenTable& t = open_[level - 1];
        if (!t.cell.blocks.empty()) {
            t.row.cells.push_back(std::move(t.cell));
            t.cell = {};
        }
        if (!t.row.cells.empty()) {
            t.row.def = rowDefs_[level];
            t.table.rows.push_back(std::move(t.row));
        }
        t.row = {};
    }

    void CloseTable()
    {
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

    void Finish()
    {
        // The mark that ends the last paragraph does not open another one.
        if (!cur_.runs.empty())
            EndParagraph(-1);
        SetTableDepth(0);
    }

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
                out += text[++i];
            } else {
                out += QChar(QChar::ReplacementCharacter);
            }
        } else if (c.isLowSurrogate()) {
            out += QChar(QChar::ReplacementCharacter);
        } else if (u == '\n' || u == 0x2029) {
            out += QChar(QChar::LineSeparator);
        } else if (u == '\t' || (u >= 0x20 && u != 0x7F && u != 0xFFFC && u != 0xFDD0 &&
                                 u != 0xFDD1 && u != 0xFFFE && u != 0xFFFF)) {
            out += c;
        }
    }
    return out;
}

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
    int gap = -1;
    int align = 0;
};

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
        t.border = t.border || r.def.border;
        for (const CellDef& c : r.def.cells)
            t.border = t.border || c.border;
    }
    if (rows.empty())
        return t;
    t.gap = rows.front()->def.gap;
    t.align = rows.front()->def.align;

    std::vector<std::vector<int>> rights(rows.size());
    std::vector<int> edges;
    size_t widest = 0;
    for (size_t i = 0; i < rows.size(); ++i) {
        const RowModel& row = *rows[i];
        const std::vector<CellDef>& defs = row.def.cells;
        const int step = defs.empty() ? 1440 : std::max(1, defs.back().right / int(defs.size()));
        int prev = 0;
        for (size_t c = 0; c < row.cells.size(); ++c) {
            int right = c < defs.size() ? defs[c].right : prev + step;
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
        if (columns.empty() || e - columns.back() >= kBoundaryTolerance)
            columns.push_back(e);
    }
    const auto columnOf = [&columns](int edge) {
        const auto it = std::lower_bound(columns.begin(), columns.end(), edge);
        if (it == columns.end())
            return int(columns.size()) - 1;
        if (it != columns.begin() && edge - *(it - 1) < *it - edge)
            return int(it - columns.begin()) - 1;
        return int(it - columns.begin());
    };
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

    const int maxRows = std::max(1, std::min(kMaxTableCells, cellBudget) / std::max(t.cols, 1));
    t.rows = std::min<int>(static_cast<int>(rows.size()), maxRows);
    cellBudget -= t.rows * t.cols;
    std::vector<int> owner(size_t(t.rows) * t.cols, -1);
    const auto at = [&](int r, int c) -> int& { return owner[size_t(r) * t.cols + c]; };

    for (int r = 0; r < static_cast<int>(rows.size()); ++r) {
        const RowModel& row = *rows[r];
        if (r >= t.rows) {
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
                first = i == 0 ? 0 : columnOf(rights[r][i - 1]) + 1;
                last = columnOf(rights[r][i]);
            }
            first = std::max(first, next);
            last = std::min(std::max(last, first), t.cols - 1);
            if (first >= t.cols) {
                if (lastCell >= 0)
                    t.cells[lastCell].content.push_back(content);
                else
                    t.overflow.push_back(content);
                continue;
            }
            if (def && def->hmCont && lastCell >= 0) {
                PlacedCell& p = t.cells[lastCell];
                int end = p.col + p.colSpan;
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
                bool free = p.col == first && p.row + p.rowSpan == r;
                for (int c = p.col; free && c < p.col + p.colSpan; ++c)
                    free = at(r, c) < 0;
                if (free) {
                    ++p.rowSpan;
                    for (int c = p.col; c < p.col + p.colSpan; ++c)
                        at(r, c) = index;
                    if (HasContent(*content))
                        p.content.push_back(content);
                    lastCell = index;
                    next = p.col + p.colSpan;
                    continue;
                }
            }
            while (first < t.cols && at(r, first) >= 0)
                ++first;
            if (first >= t.cols) {
                if (lastCell >= 0)
                    t.cells[lastCell].content.push_back(content);
                else
                    t.overflow.push_back(content);
                continue;
            }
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
            lastCell = static_cast<int>(t.cells.size());
            for (int c = first; c < end; ++c)
                at(r, c) = lastCell;
            t.cells.push_back(std::move(p));
            next = end;
        }
    }
    return t;
}

class Builder
{
public:
    Builder(const ParsedRtf& parsed, QTextDocument* doc) : in_(parsed), doc_(doc) {}

    void Build(QTextCursor& cursor, bool applyFirstBlockFormat)
    {
        Context ctx;
        ctx.fresh = true;
        ctx.applyFormat = applyFirstBlockFormat;
        Emit(cursor, in_.body, ctx, 0);
    }

private:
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
                if (depth < kMaxTableDepth && cellBudget_ > 0 && tablesLeft_ > 0) {
                    --tablesLeft_;
                    EmitTable(cursor, *b.table, depth);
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
                it->second->add(cursor.block());
            } else {
                QTextListFormat lf;
                lf.setStyle(static_cast<QTextListFormat::Style>(p.listStyle));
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

    QString ImageName(int index)
    {
        const auto known = imageNames_.constFind(index);
        if (known != imageNames_.constEnd())
            return *known;
        const ImageItem& item = in_.images[index];
        const QByteArray hash =
            QCryptographicHash::hash(item.data, QCryptographicHash::Sha1).toHex().left(20);
        const QString file = QStringLiteral("%1.%2").arg(QLatin1String(hash), item.extension);
        const QString name = QStringLiteral("rtf-image:") + file;
        doc_->addResource(QTextDocument::ImageResource, QUrl(name), QVariant(item.image));
        doc_->addResource(QTextDocument::UserResource, QUrl(QStringLiteral("rtf-original:") + file),
                          QVariant(item.data));
        imageNames_.insert(index, name);
        return name;
    }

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
        if (hasLastFormat_ && ch == lastState_)
            return lastFormat_;
        QTextCharFormat f;
        const auto font = in_.fonts.constFind(ch.font < 0 ? in_.deff : ch.font);
        if (font != in_.fonts.constEnd())
            f.setFontFamilies(QStringList{font->name});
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
        f.setAlignment(kAlign[Clamp(s.align, 0, 3)]);
        int left = s.li;
        int indent = s.fi;
        if (p.listStyle != QTextListFormat::ListStyleUndefined) {
            // The list draws its own marker and indent; what the paragraph adds beyond the
            // usual half inch per level is kept as margin.
            left = std::max(0, s.li - 720 * (p.listLevel + 1));
            indent = 0;
        }
        f.setLeftMargin(left / kTwipsPerPixel);
        f.setRightMargin(s.ri / kTwipsPerPixel);
        f.setTextIndent(indent / kTwipsPerPixel);
        f.setTopMargin(s.sb / kTwipsPerPixel);
        f.setBottomMargin(s.sa / kTwipsPerPixel);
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
        for (const PlacedCell& c : layout.cells) {
            if (c.rowSpan > 1 || c.colSpan > 1)
                table->mergeCells(c.row, c.col, c.rowSpan, c.colSpan);
        }
        for (const PlacedCell& c : layout.cells) {
            QTextTableCell cell = table->cellAt(c.row, c.col);
            if (c.def != nullptr && (c.def->shade > 0 || c.def->valign != 0)) {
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
            Context ctx;
            for (const Blocks* blocks : c.content)
                Emit(cellCursor, *blocks, ctx, depth + 1);
        }
        cursor.setPosition(table->lastPosition() + 1);
        if (!layout.overflow.empty()) {
            Context ctx;
            for (const Blocks* blocks : layout.overflow)
                Emit(cursor, *blocks, ctx, depth);
        }
    }

    const ParsedRtf& in_;
    QTextDocument* doc_;
    QHash<int, QString> imageNames_;
    int cellBudget_ = kMaxTotalCells;
    int tablesLeft_ = kMaxTables;
    CharState lastState_;
    QTextCharFormat lastFormat_;
    bool hasLastFormat_ = false;
};

} // namespace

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
    const ParsedRtf parsed = Parser(rtf).Parse();
    const bool undo = doc->isUndoRedoEnabled();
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

void InsertRtfAtCursor(const QByteArray& rtf, QTextCursor& cursor)
{
    if (cursor.isNull())
        return;
    cursor.beginEditBlock();
    if (cursor.hasSelection())
        cursor.removeSelectedText();
    if (LooksLikeRtf(rtf)) {
        const ParsedRtf parsed = Parser(rtf).Parse();
        const bool emptyBlock = cursor.block().length() <= 1;
        Builder(parsed, cursor.document()).Build(cursor, emptyBlock);
    } else {
        cursor.insertText(DecodeLegacyText(rtf));
    }
    cursor.endEditBlock();
}
