#include "core/ui/PdfTextSize.h"

#include <QHash>
#include <QList>
#include <QMap>
#include <QSet>

#include <algorithm>
#include <cstring>
#include <functional>
#include <memory>

// A reader of just enough of a PDF to find a page's content streams: objects are found by their
// "N G obj" headers (as a damaged file's reader does, so that the cross-reference table is not
// needed), objects packed into object streams are found there, and the page tree is walked from
// the catalogue. Everything it meets is bounded: nesting, references followed, pages walked.

namespace {

bool IsSpace(char c)
{
    return c == ' ' || c == '\n' || c == '\r' || c == '\t' || c == '\f' || c == '\0';
}

bool IsDelimiter(char c)
{
    return std::strchr("()<>[]{}/%", c) != nullptr && c != '\0';
}

bool IsRegular(char c)
{
    return !IsSpace(c) && !IsDelimiter(c);
}

struct TObj
{
    enum class TKind { None, Number, Ref, Name, String, Array, Dict, Other } Kind = TKind::None;
    double Number = 0;
    int RefNo = 0;
    QByteArray Text; // a name without its slash, or a keyword
    QList<TObj> Items;
    QMap<QByteArray, TObj> Keys;

    const TObj* Get(const char* key) const
    {
        const auto it = Keys.constFind(QByteArray(key));
        return it == Keys.constEnd() ? nullptr : &*it;
    }
};

class TLexer
{
public:
    TLexer(const char* data, qsizetype size, qsizetype pos) : FData(data), FSize(size), FPos(pos) {}

    qsizetype Pos() const { return FPos; }
    bool AtEnd() const { return FPos >= FSize; }
    char Peek(qsizetype ahead = 0) const
    {
        return FPos + ahead < FSize ? FData[FPos + ahead] : '\0';
    }

    void SkipSpace()
    {
        while (FPos < FSize) {
            const char c = FData[FPos];
            if (c == '%') {
                while (FPos < FSize && FData[FPos] != '\n' && FData[FPos] != '\r')
                    ++FPos;
            } else if (IsSpace(c)) {
                ++FPos;
            } else {
                return;
            }
        }
    }

    // A literal string, its nested brackets and escapes, from its "(".
    void SkipLiteral()
    {
        int depth = 0;
        while (FPos < FSize) {
            const char c = FData[FPos++];
            if (c == '\\')
                ++FPos;
            else if (c == '(')
                ++depth;
            else if (c == ')' && --depth == 0)
                return;
        }
    }

    void SkipHex()
    {
        while (FPos < FSize && FData[FPos++] != '>') {
        }
    }

    QByteArray Regular()
    {
        const qsizetype start = FPos;
        SkipRegular();
        return QByteArray(FData + start, FPos - start);
    }

    void SkipRegular()
    {
        while (FPos < FSize && IsRegular(FData[FPos]))
            ++FPos;
    }

    // One object; depth bounds the nesting of arrays and dictionaries.
    TObj Parse(int depth = 0)
    {
        TObj o;
        SkipSpace();
        if (AtEnd() || depth > 32)
            return o;
        const char c = Peek();
        if (c == '<' && Peek(1) == '<') {
            FPos += 2;
            o.Kind = TObj::TKind::Dict;
            for (;;) {
                SkipSpace();
                if (AtEnd())
                    return o;
                if (Peek() == '>' && Peek(1) == '>') {
                    FPos += 2;
                    return o;
                }
                if (Peek() != '/') {
                    // Not a key: a damaged dictionary ends here.
                    ++FPos;
                    return o;
                }
                ++FPos;
                const QByteArray key = Regular();
                o.Keys.insert(key, Parse(depth + 1));
            }
        }
        if (c == '[') {
            ++FPos;
            o.Kind = TObj::TKind::Array;
            for (;;) {
                SkipSpace();
                if (AtEnd())
                    return o;
                if (Peek() == ']') {
                    ++FPos;
                    return o;
                }
                const qsizetype before = FPos;
                o.Items << Parse(depth + 1);
                if (FPos == before)
                    ++FPos; // a stray delimiter
            }
        }
        if (c == '(') {
            SkipLiteral();
            o.Kind = TObj::TKind::String;
            return o;
        }
        if (c == '<') {
            SkipHex();
            o.Kind = TObj::TKind::String;
            return o;
        }
        if (c == '/') {
            ++FPos;
            o.Kind = TObj::TKind::Name;
            o.Text = Regular();
            return o;
        }
        if (!IsRegular(c)) {
            ++FPos;
            return o;
        }
        const QByteArray word = Regular();
        bool number = false;
        const double value = word.toDouble(&number);
        if (!number) {
            o.Kind = TObj::TKind::Other;
            o.Text = word;
            return o;
        }
        o.Kind = TObj::TKind::Number;
        o.Number = value;
        // "N G R": a reference.
        const qsizetype back = FPos;
        SkipSpace();
        const QByteArray gen = Regular();
        bool genNumber = false;
        gen.toInt(&genNumber);
        SkipSpace();
        if (genNumber && Peek() == 'R' && !IsRegular(Peek(1)) && word.toInt() > 0) {
            ++FPos;
            o.Kind = TObj::TKind::Ref;
            o.RefNo = word.toInt();
            return o;
        }
        FPos = back;
        return o;
    }

private:
    const char* FData;
    qsizetype FSize;
    qsizetype FPos;
};

class TPdfFile
{
public:
    TPdfFile(const QByteArray& pdf, qsizetype maxDecoded) : FPdf(pdf), FMaxDecoded(maxDecoded)
    {
        IndexObjects();
    }

    // The object `no`, references followed; an object of no kind when there is none.
    TObj Resolve(const TObj& o, int depth = 0)
    {
        if (o.Kind != TObj::TKind::Ref)
            return o;
        if (depth > 16)
            return {};
        return Resolve(Object(o.RefNo), depth + 1);
    }

    TObj Object(int no)
    {
        if (const auto it = FOffsets.constFind(no); it != FOffsets.constEnd()) {
            TLexer l(FPdf.constData(), FPdf.size(), *it);
            return l.Parse();
        }
        IndexObjectStreams();
        if (const auto it = FPacked.constFind(no); it != FPacked.constEnd())
            return *it;
        return {};
    }

    TObj Root()
    {
        // The last trailer that names a catalogue, else the last cross-reference stream's.
        qsizetype at = FPdf.size();
        while ((at = FPdf.lastIndexOf("trailer", at - 1)) >= 0) {
            TLexer l(FPdf.constData(), FPdf.size(), at + 7);
            const TObj t = l.Parse();
            if (const TObj* root = t.Get("Root"))
                return Resolve(*root);
            if (at == 0)
                break;
        }
        QList<qsizetype> offsets = FOffsets.values();
        std::sort(offsets.begin(), offsets.end(), std::greater<>());
        for (qsizetype off : offsets) {
            TLexer l(FPdf.constData(), FPdf.size(), off);
            const TObj o = l.Parse();
            const TObj* type = o.Get("Type");
            if (type && type->Text == "XRef")
                if (const TObj* root = o.Get("Root"))
                    return Resolve(*root);
        }
        return {};
    }

    // The bytes of a stream object, decoded; empty when they cannot be.
    std::optional<QByteArray> StreamData(int no, bool* tooBig)
    {
        const auto it = FOffsets.constFind(no);
        if (it == FOffsets.constEnd())
            return std::nullopt;
        TLexer l(FPdf.constData(), FPdf.size(), *it);
        const TObj dict = l.Parse();
        if (dict.Kind != TObj::TKind::Dict)
            return std::nullopt;
        l.SkipSpace();
        qsizetype start = l.Pos();
        if (FPdf.mid(start, 6) != "stream")
            return std::nullopt;
        start += 6;
        if (start < FPdf.size() && FPdf[start] == '\r')
            ++start;
        if (start < FPdf.size() && FPdf[start] == '\n')
            ++start;
        qsizetype length = -1;
        if (const TObj* len = dict.Get("Length")) {
            const TObj n = Resolve(*len);
            if (n.Kind == TObj::TKind::Number && n.Number >= 0 &&
                start + qsizetype(n.Number) <= FPdf.size())
                length = qsizetype(n.Number);
        }
        // A length that does not end at "endstream" is not believed: the data run up to it.
        const qsizetype end = length >= 0 ? FPdf.indexOf("endstream", start + length) : -1;
        if (end < 0 || end > start + length + 4) {
            const qsizetype found = FPdf.indexOf("endstream", start);
            if (found < 0)
                return std::nullopt;
            length = found - start;
            while (length > 0 &&
                   (FPdf[start + length - 1] == '\n' || FPdf[start + length - 1] == '\r'))
                --length;
        }
        const QByteArray raw = FPdf.mid(start, length);
        return Decode(dict, raw, tooBig);
    }

private:
    std::optional<QByteArray> Decode(const TObj& dict, const QByteArray& raw, bool* tooBig)
    {
        const TObj* filter = dict.Get("Filter");
        if (!filter)
            return raw;
        const TObj f = Resolve(*filter);
        QList<TObj> filters = f.Kind == TObj::TKind::Array ? f.Items : QList<TObj>{f};
        if (filters.isEmpty())
            return raw;
        if (filters.size() != 1 || filters[0].Text != "FlateDecode")
            return std::nullopt;
        if (const TObj* parms = dict.Get("DecodeParms")) {
            const TObj p = Resolve(*parms);
            const TObj* predictor = p.Get("Predictor");
            if (predictor && predictor->Number > 1)
                return std::nullopt;
        }
        // qUncompress wants the expected size in front of the zlib data; it grows beyond it.
        const quint32 guess = quint32(std::min<qsizetype>(raw.size() * 4 + 64, FMaxDecoded));
        QByteArray framed(4, '\0');
        framed[0] = char(guess >> 24);
        framed[1] = char(guess >> 16);
        framed[2] = char(guess >> 8);
        framed[3] = char(guess);
        framed += raw;
        const QByteArray out = qUncompress(framed);
        if (out.isEmpty() && !raw.isEmpty())
            return std::nullopt;
        if (out.size() > FMaxDecoded && tooBig)
            *tooBig = true;
        return out;
    }

    void IndexObjects()
    {
        const char* d = FPdf.constData();
        qsizetype at = 0;
        while ((at = FPdf.indexOf("obj", at)) >= 0) {
            const qsizetype after = at + 3;
            if (after < FPdf.size() && IsRegular(d[after])) {
                at = after;
                continue;
            }
            // Back over " G " and "N".
            qsizetype p = at - 1;
            const auto back = [&](bool digits) {
                const qsizetype end = p;
                while (p >= 0 && (digits ? (d[p] >= '0' && d[p] <= '9') : IsSpace(d[p])))
                    --p;
                return end - p;
            };
            if (back(false) > 0 && back(true) > 0 && back(false) > 0) {
                const qsizetype numEnd = p;
                if (back(true) > 0 && (p < 0 || !IsRegular(d[p]))) {
                    const int no = QByteArray(d + p + 1, numEnd - p).toInt();
                    if (no > 0)
                        FOffsets.insert(no, after);
                }
            }
            at = after;
        }
    }

    // The objects packed into object streams, on first need.
    void IndexObjectStreams()
    {
        if (FPackedIndexed)
            return;
        FPackedIndexed = true;
        const QList<int> numbers = FOffsets.keys();
        for (int no : numbers) {
            TLexer l(FPdf.constData(), FPdf.size(), FOffsets.value(no));
            const TObj dict = l.Parse();
            const TObj* type = dict.Get("Type");
            if (!type || type->Text != "ObjStm")
                continue;
            bool tooBig = false;
            const std::optional<QByteArray> data = StreamData(no, &tooBig);
            const TObj* n = dict.Get("N");
            const TObj* first = dict.Get("First");
            if (!data || tooBig || !n || !first)
                continue;
            TLexer head(data->constData(), data->size(), 0);
            QList<QPair<int, qsizetype>> entries;
            for (int i = 0; i < int(n->Number) && i < 1000000; ++i) {
                const TObj objNo = head.Parse();
                const TObj off = head.Parse();
                if (objNo.Kind != TObj::TKind::Number || off.Kind != TObj::TKind::Number)
                    break;
                entries << qMakePair(int(objNo.Number), qsizetype(first->Number + off.Number));
            }
            for (const auto& [objNo, off] : entries) {
                if (FOffsets.contains(objNo) || FPacked.contains(objNo))
                    continue;
                TLexer body(data->constData(), data->size(), off);
                FPacked.insert(objNo, body.Parse());
            }
        }
    }

    const QByteArray& FPdf;
    qsizetype FMaxDecoded;
    QHash<int, qsizetype> FOffsets;
    QHash<int, TObj> FPacked;
    bool FPackedIndexed = false;
};

// The page `index` (from 0) under a page-tree node.
std::optional<TObj> FindPage(TPdfFile& file, const TObj& node, int index, int depth,
                             QSet<int>& visited)
{
    if (depth > 64 || node.Kind != TObj::TKind::Dict)
        return std::nullopt;
    const TObj* kids = node.Get("Kids");
    if (!kids)
        return index == 0 ? std::optional<TObj>(node) : std::nullopt;
    const TObj list = file.Resolve(*kids);
    for (const TObj& kidRef : list.Items) {
        if (kidRef.Kind == TObj::TKind::Ref) {
            if (visited.contains(kidRef.RefNo))
                return std::nullopt; // a tree that loops
            visited.insert(kidRef.RefNo);
        }
        const TObj kid = file.Resolve(kidRef);
        if (kid.Get("Kids")) {
            const TObj* count = kid.Get("Count");
            const int pages = count ? int(file.Resolve(*count).Number) : -1;
            if (pages >= 0 && index >= pages) {
                index -= pages;
                continue;
            }
            return FindPage(file, kid, index, depth + 1, visited);
        }
        if (index == 0)
            return kid;
        --index;
    }
    return std::nullopt;
}

// The text-showing operators of a content stream.
qint64 CountTextOperators(const QByteArray& content)
{
    TLexer l(content.constData(), content.size(), 0);
    qint64 count = 0;
    for (;;) {
        l.SkipSpace();
        if (l.AtEnd())
            return count;
        const char c = l.Peek();
        if (c == '(') {
            l.SkipLiteral();
        } else if (c == '<' && l.Peek(1) != '<') {
            l.SkipHex();
        } else if (c == '/') {
            l.Parse(); // a name
        } else if (!IsRegular(c)) {
            l.Parse(); // a delimiter, or a dictionary of a marked content
        } else {
            const qsizetype start = l.Pos();
            l.SkipRegular();
            const qsizetype n = l.Pos() - start;
            const char* w = content.constData() + start;
            const bool two = n == 2 && w[0] == 'T' && (w[1] == 'j' || w[1] == 'J');
            const bool one = n == 1 && (w[0] == '\'' || w[0] == '"');
            if (two || one) {
                ++count;
            } else if (n == 2 && w[0] == 'I' && w[1] == 'D') {
                // An inline image's data, up to its "EI".
                const qsizetype end = content.indexOf("EI", l.Pos());
                if (end < 0)
                    return count;
                l = TLexer(content.constData(), content.size(), end + 2);
            }
        }
    }
}

} // namespace

std::optional<qint64> PdfPageTextOperators(const QByteArray& pdf, int page, qsizetype maxDecoded)
{
    if (page < 1 || !pdf.startsWith("%PDF"))
        return std::nullopt;
    TPdfFile file(pdf, maxDecoded);
    const TObj root = file.Root();
    const TObj* pagesRef = root.Get("Pages");
    if (!pagesRef)
        return std::nullopt;
    QSet<int> visited;
    const std::optional<TObj> leaf = FindPage(file, file.Resolve(*pagesRef), page - 1, 0, visited);
    if (!leaf)
        return std::nullopt;
    const TObj* contents = leaf->Get("Contents");
    if (!contents)
        return 0;
    QList<TObj> parts;
    if (contents->Kind == TObj::TKind::Ref) {
        const TObj target = file.Object(contents->RefNo);
        if (target.Kind == TObj::TKind::Array)
            parts = target.Items;
        else
            parts = {*contents};
    } else if (contents->Kind == TObj::TKind::Array) {
        parts = contents->Items;
    }
    qint64 count = 0;
    qsizetype decoded = 0;
    for (const TObj& part : parts) {
        if (part.Kind != TObj::TKind::Ref)
            return std::nullopt;
        bool tooBig = false;
        const std::optional<QByteArray> data = file.StreamData(part.RefNo, &tooBig);
        if (!data)
            return std::nullopt;
        decoded += data->size();
        if (tooBig || decoded > maxDecoded)
            return PdfPageTextLimit + 1;
        count += CountTextOperators(*data);
    }
    return count;
}
