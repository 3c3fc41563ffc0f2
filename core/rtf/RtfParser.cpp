// The RTF parser's reading of the bytes: groups, control words and symbols, and text in the
// code page of its font.
#include "core/rtf/RtfReaderParts.h"

#include "core/rtf/RtfCodec.h"

#include <QCryptographicHash>
#include <QTextList>
#include <QUrl>

namespace RtfReaderParts {

// Walks the bytes once and moves the result out, so a Parser serves for one call. Input that stops
// inside open groups still ends with FlushText and then Finish, so that the last text is not lost.
ParsedRtf Parser::Parse()
{
    stack_.push_back(GroupState{}); // what lies outside every group
    const char* d = data_.constData();
    const qsizetype n = data_.size();
    while (pos_ < n && !done_) {
        const char c = d[pos_];
        if (c == '{') {
            // Pending bytes belong to the state before the brace; flushed later, they would be
            // delivered to the wrong group.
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

// The child starts as a copy of its parent, destination included. Past kMaxGroupDepth, groups are
// only counted: three extra opening braces set overflow_ to 3, and their three closing ones bring
// it back to 0 before a real state is popped.
void Parser::PushGroup()
{
    if (overflow_ > 0 || static_cast<int>(stack_.size()) >= kMaxGroupDepth) {
        ++overflow_;
        return;
    }
    GroupState g = stack_.back();
    stack_.push_back(std::move(g));
}

void Parser::PopGroup()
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
    // Nested groups inherit the destination, so a differing parent shows that this brace closes
    // the picture itself and not a group inside it.
    if (popped.dest == Dest::Pict && parent != Dest::Pict)
        FinishPicture(popped.ch);
    // What was read inside the pn group would vanish with its state, so it is handed to the
    // enclosing paragraph.
    if (popped.dest == Dest::Pn && parent != Dest::Pn) {
        Top().para.pnStyle = popped.para.pnStyle;
        Top().para.pnLevel = popped.para.pnLevel;
    }
}

void Parser::ReadControl()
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
        // Keeps the value below 10^11, so a long row of digits cannot overflow it; the extra
        // digits are still consumed.
        if (value < 10'000'000'000LL)
            value = value * 10 + (d[pos_] - '0');
        ++pos_;
    }
    // One space belongs to the control word; a second one is text.
    if (pos_ < n && d[pos_] == ' ')
        ++pos_;
    if (negative)
        value = -value;
    const int param = static_cast<int>(std::clamp<long long>(value, INT_MIN, INT_MAX));

    // Taken here because raw bytes may contain braces and backslashes that Parse would act on. The
    // length is cut to what is left in the data, and pos_ moves on even when the block is not
    // kept.
    if (name == "bin") {
        // Binary data follows; it is a picture's when read inside one, else skipped.
        const qsizetype len = std::clamp<long long>(hasParam ? value : 0, 0, n - pos_);
        if (!Skipping() && Top().dest == Dest::Pict && pict_.data.size() + len <= kMaxPictureBytes)
            pict_.data.append(d + pos_, len);
        pos_ += len;
        starPending_ = false;
        skip_ = 0;
        return;
    }
    HandleWord(name, hasParam, param);
}

int Parser::HexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

void Parser::HandleSymbol(char c)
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
            // Added without a flush, so that neighbouring bytes decode together: \'82\'a0 in page
            // 932 is one character.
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

void Parser::SymbolChar(char32_t u)
{
    if (skip_ > 0) {
        --skip_;
        return;
    }
    AppendChar(u);
}

void Parser::TextSpan(const char* p, qsizetype len)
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
            // The first half of a byte waits in nibble, even across spans, since line breaks cut
            // the hex data into several. 4 and then F give 0x4F.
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
                // The name must be in fontEntry_ before CommitFont takes it.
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

// In the font table the entry being read decides, elsewhere the current font, or deff when none is
// chosen. An explicit cpg goes before the charset, and the document's page comes last.
int Parser::CurrentCodePage() const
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
void Parser::AddBytes(const char* p, qsizetype len)
{
    const int cp = CurrentCodePage();
    // A mixed run could not be decoded in one page. Changes of formatting need their own
    // FlushText, because Deliver reads the state in force at that moment.
    if (!pendingBytes_.isEmpty() && cp != pendingCodePage_)
        FlushText();
    pendingCodePage_ = cp;
    for (qsizetype i = 0; i < len; ++i) {
        const auto b = static_cast<unsigned char>(p[i]);
        // Drops control bytes, such as the length byte \'01 that can open a leveltext.
        if ((b >= 0x20 && b != 0x7F) || b == '\t')
            pendingBytes_.append(p[i]);
    }
}

void Parser::FlushText()
{
    if (pendingBytes_.isEmpty())
        return;
    const QString text = DecodeCodePage(pendingBytes_, pendingCodePage_);
    pendingBytes_.clear();
    Deliver(text);
}

void Parser::AppendChar(char32_t u)
{
    FlushText();
    if (Skipping() || !TakesText(Top().dest))
        return;
    // Code points above 0xFFFF need a surrogate pair: 0x1F600 becomes 0xD83D 0xDE00.
    if (u > 0xFFFF) {
        const QChar pair[2] = {QChar(QChar::highSurrogate(u)), QChar(QChar::lowSurrogate(u))};
        Deliver(QString(pair, 2));
    } else {
        Deliver(QString(QChar(static_cast<char16_t>(u))));
    }
}

// Hidden text is dropped only in the body. The size limits are tested before adding, so one last
// piece may pass them.
void Parser::Deliver(const QString& text)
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
        // The text joins the level opened last; with no level yet, it is dropped.
        if (!listDefs_.empty() && !listDefs_.back().levels.empty())
            listDefs_.back().levels.back().text += text;
        break;
    default:
        break;
    }
}

void Parser::AppendRun(std::vector<Run>& runs, const CharState& ch, const QString& text)
{
    // Text with equal formatting extends the last run, unless that run is a picture (image of 0 or
    // more).
    if (!runs.empty() && runs.back().image < 0 && runs.back().ch == ch)
        runs.back().text += text;
    else
        runs.push_back(Run{ch, text, -1});
}

void Parser::SetDest(Dest dest)
{
    // Comes before the change, so that waiting text still goes to the old destination.
    FlushText();
    Top().dest = dest;
}

} // namespace RtfReaderParts
