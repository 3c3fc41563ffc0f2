// The RTF reader's table of control words, and what they tell about code pages, links and
// list kinds.
#include "core/rtf/RtfReaderParts.h"

#include <QTextListFormat>

#include <unordered_map>

namespace RtfReaderParts {

// Looks a control word up by its exact, case-sensitive spelling, without backslash or parameter.
// The table is built on first use and then never changes, so the pointer stays good; an unknown
// word gives null, which callers must check.
const Keyword* FindKeyword(std::string_view name)
{
    using L = QTextListFormat;
    // The keys only point at their text, so names added here must be string literals or otherwise
    // outlive the table.
    static const std::unordered_map<std::string_view, Keyword> table = [] {
        std::unordered_map<std::string_view, Keyword> t;
        // A name added again replaces its earlier entry. The argument is a fixed value that
        // belongs to the word itself; the number written after the word in the RTF comes
        // separately, as param in Parser::ReadControl.
        const auto add = [&t](std::string_view n, Kw kw, int arg = 0) { t[n] = {kw, arg}; };
        add("ansi", Kw::Ansi);
        // These words name a code page without a number of their own, so the argument supplies
        // one; DecoderName turns 437 into IBM437 and 10000 into macintosh.
        add("mac", Kw::CodePageWord, 10000);
        add("pc", Kw::CodePageWord, 437);
        add("pca", Kw::CodePageWord, 850);
        add("ansicpg", Kw::AnsiCpg);
        add("deff", Kw::Deff);
        add("uc", Kw::Uc);
        add("u", Kw::U);
        add("fonttbl", Kw::FontTable);
        add("colortbl", Kw::ColorTable);
        // Destinations whose content is not body text, such as document properties, headers and
        // notes. One kind serves them all, so a further one to leave out needs just its name here.
        // nonshppict holds a second copy of a picture for older readers, and reading it beside
        // shppict would show the picture twice.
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
        // Both words hold the marker already written out as text. Parser::Deliver keeps it in
        // cur_.listText, apart from the paragraph's runs, so that the marker does not show up as
        // typed text.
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
        // Here the argument is a QTextListFormat style already, while levelnfc carries a number
        // that still has to go through ListStyleForNfc.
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
        // Qt has no double, thick or words-only underline, so these come out as a plain single
        // line.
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
        // 0 is left, 1 centre, 2 right and 3 justified; distributed text, qd, is treated as
        // justified. trql, trqc and trqr below number the alignment of table rows the same way.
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
        // Section and column ends are read as plain paragraph ends, while page has a kind of its
        // own.
        add("sect", Kw::Par);
        add("column", Kw::Par);
        add("page", Kw::Page);
        // U+2028 is Qt's line break inside a block, so line does not start a new paragraph.
        add("line", Kw::Char, 0x2028);
        add("tab", Kw::Char, '\t');
        // The argument is a Unicode code point, so these characters do not depend on the code page
        // of the text around them.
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
        // The mgf words mark the first cell of a merged range and the mrg words the cells joined
        // to it; the v forms run down a column instead of along a row.
        add("clmgf", Kw::ClMgf);
        add("clmrg", Kw::ClMrg);
        add("clvmgf", Kw::ClVmgf);
        add("clvmrg", Kw::ClVmrg);
        add("clcbpat", Kw::ClCbPat);
        add("clvertalt", Kw::ClVertAl, 0);
        add("clvertalc", Kw::ClVertAl, 1);
        add("clvertalb", Kw::ClVertAl, 2);
        // The entry does not tell one side from another. Cell, table and paragraph borders still
        // need separate kinds, because in RTF the line style comes after the word that names the
        // border.
        for (std::string_view n : {"clbrdrt", "clbrdrb", "clbrdrl", "clbrdrr"})
            add(n, Kw::ClBorder);
        for (std::string_view n :
             {"trbrdrt", "trbrdrb", "trbrdrl", "trbrdrr", "trbrdrh", "trbrdrv"})
            add(n, Kw::TrBorder);
        for (std::string_view n : {"brdrt", "brdrb", "brdrl", "brdrr", "box", "brdrbtw", "brdrbar"})
            add(n, Kw::ParaBorder);
        // Each line style counts simply as a border that is there, so its pattern is lost.
        // brdrnone and brdrnil have no entry, and FindKeyword gives null for them.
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

// In RTF \* marks a destination that a reader may drop if it does not know it;
// Parser::HandleSymbol notes it in starPending_. The kinds listed here are the ones to read all
// the same, such as the fldinst group with a link's address. Another destination that writers star
// has to be added, as the default is false.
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

// Turns a font's charset into the code page its bytes are in, as DecodeCodePage expects it. A
// listed charset wins over the document: 204 gives 1251 even when the document is in 1252.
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
    // Other charsets, such as 1 (the default charset), say nothing definite about the bytes, so
    // the document's own page applies.
    default:
        return docCodePage;
    }
}

// Works in two passes: it splits the instruction into tokens, then tells switches from the
// address. From HYPERLINK "a.htm" \l "part2" the tokens are a.htm, \l and part2, and the result is
// a.htm#part2. With the \l part alone it is #part2, and another kind of field gives an empty
// string.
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
            // Steps over the closing quote; when it is missing, i passes the end and the loop
            // stops.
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
            // A switch other than \m and \n takes the next token as its value, so the tip text of
            // \o "Tip" is not mistaken for the address.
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

// Picks the Qt list style for a level's number format. levelText, collected by Parser::Deliver,
// matters only for 23 and 255, where the bullet character decides the shape; an unlisted number
// becomes decimal.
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
        // The first character that matches decides; text that is empty or holds only other
        // characters, such as U+2022, gives a disc.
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

// Works out the list style from the start of a written-out marker: "1." is decimal, "b)" lower
// alpha, "iv." lower Roman.
int ListStyleFromMarker(const QString& marker)
{
    using L = QTextListFormat;
    const QString m = marker.trimmed();
    if (m.isEmpty())
        return L::ListDisc;
    const QChar c = m.front();
    if (c.isDigit())
        return L::ListDecimal;
    // The whole marker has to be a lone o; "o)" goes on to the letter tests below.
    if (m == u'o' || c == QChar(0x25CB) || c == QChar(0x25E6))
        return L::ListCircle;
    if (c == QChar(0x25AA) || c == QChar(0x25A0) || c == QChar(0xF0A7) || c == u'\xA7')
        return L::ListSquare;
    // Letters beyond z, Cyrillic ones among them, have no Qt numbering style here and fall back to
    // a disc, as other symbols do.
    if (c > u'z' || !c.isLetter())
        return L::ListDisc;
    qsizetype letters = 0;
    bool roman = true;
    while (letters < m.size() && m[letters].isLetter()) {
        roman = roman && QStringLiteral("ivxlcdmIVXLCDM").contains(m[letters]);
        ++letters;
    }
    // One letter alone is ambiguous: i is taken as Roman, but c, v or x as the alphabet, so "c)"
    // is lower alpha. Two or more letters are Roman when each is a Roman digit, as in "xii.",
    // while "ab." is not.
    if (roman && (c == u'i' || c == u'I' || letters > 1))
        return c.isUpper() ? L::ListUpperRoman : L::ListLowerRoman;
    return c.isUpper() ? L::ListUpperAlpha : L::ListLowerAlpha;
}

} // namespace RtfReaderParts
