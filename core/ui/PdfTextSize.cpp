#include "core/ui/PdfTextSize.h"

#include <QHash>
#include <QList>
#include <QMap>
#include <QSet>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>

// A reader of just enough of a PDF to find what the library reads for a page: objects are found
// by the file's cross-reference sections and by their "N G obj" headers (as a damaged file's
// reader does), objects packed into object streams are found there, the page tree is walked from
// the catalogue and the forms from the pages' resources. Everything it meets is bounded: nesting,
// references followed, pages walked, bytes decoded.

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
    void Skip(qsizetype n) { FPos = std::min(FPos + n, FSize); }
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

// One way of reading a file's objects. The PDF library reads a file by its cross-reference
// sections and, where they are damaged, by the object headers it finds; a file may hold more than
// one object of a number (an update appended, or a false header put after the end), and then the
// two ways read different objects. The page is measured both ways.
// Streams decoded once, for both ways, by where their objects begin.
struct TDecoded
{
    std::optional<QByteArray> Data;
    bool TooBig = false;
};
using TDecodedStreams = QHash<qsizetype, TDecoded>;

class TPdfFile
{
public:
    enum class TWay { CrossReference, Headers };

    TPdfFile(const QByteArray& pdf, qsizetype maxDecoded, TWay way, TDecodedStreams& decoded)
        : FPdf(pdf), FMaxDecoded(maxDecoded), FWay(way), FDecoded(decoded)
    {
        IndexObjects();
        if (FWay == TWay::CrossReference)
            FXrefRead = ReadCrossReference();
    }

    // False when this way cannot be taken: the file has no cross-reference the reader can follow.
    bool Usable() const { return FWay == TWay::Headers || FXrefRead; }

    // The object `o` is or refers to, references followed; an object of no kind when there is none.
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
        if (const std::optional<qsizetype> at = Offset(no)) {
            TLexer l(FPdf.constData(), FPdf.size(), *at);
            return l.Parse();
        }
        if (FWay == TWay::CrossReference)
            if (const auto it = FXref.constFind(no); it != FXref.constEnd() && it->InStream > 0)
                return ObjectStream(it->InStream).value(no);
        IndexObjectStreams();
        return FPacked.value(no);
    }

    TObj Root()
    {
        if (FWay == TWay::CrossReference)
            return Resolve(FXrefRoot);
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
        QList<qsizetype> offsets;
        for (const QList<THeader>& found : std::as_const(FHeaders))
            for (const THeader& h : found)
                offsets << h.Body;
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

    // The decoded data of every object of number `no` the library might take for the stream (the
    // one this way reads and any other of that number in the file): a false object put after the
    // end of the file does not hide the real one. Empty when one of them cannot be decoded.
    std::optional<QList<QByteArray>> StreamCandidates(int no, bool* tooBig)
    {
        QList<qsizetype> bodies;
        if (const std::optional<qsizetype> at = Offset(no))
            bodies << *at;
        for (const THeader& h : FHeaders.value(no))
            if (!bodies.contains(h.Body))
                bodies << h.Body;
        QList<QByteArray> out;
        for (qsizetype body : bodies) {
            // An object that is no stream holds no content (a header found inside other data,
            // or a false object that is not one).
            if (!IsStreamAt(body))
                continue;
            const std::optional<QByteArray> data = StreamAt(body, tooBig);
            if (!data)
                return std::nullopt;
            out << *data;
        }
        if (out.isEmpty())
            return std::nullopt;
        return out;
    }

private:
    struct THeader
    {
        qsizetype Body; // just after "obj"
        int Generation;
    };
    struct TXrefEntry
    {
        qsizetype Body = -1; // a plain object: just after its "obj"
        int InStream = 0;    // an object packed in the object stream of this number
    };

    // Where the object `no` this way reads begins; none for one packed in an object stream.
    std::optional<qsizetype> Offset(int no) const
    {
        if (FWay == TWay::CrossReference) {
            if (const auto it = FXref.constFind(no); it != FXref.constEnd()) {
                if (it->Body >= 0)
                    return it->Body;
                if (it->InStream > 0)
                    return std::nullopt;
            }
        }
        // A damaged file's reader keeps, of the headers of one number, the one of the highest
        // generation, the last of them.
        const QList<THeader> found = FHeaders.value(no);
        if (found.isEmpty())
            return std::nullopt;
        const THeader* best = &found.first();
        for (const THeader& h : found)
            if (h.Generation >= best->Generation)
                best = &h;
        return best->Body;
    }

    bool IsStreamAt(qsizetype body) const
    {
        TLexer l(FPdf.constData(), FPdf.size(), body);
        if (l.Parse().Kind != TObj::TKind::Dict)
            return false;
        l.SkipSpace();
        return FPdf.mid(l.Pos(), 6) == "stream";
    }

    // The stream whose dictionary begins at `body`, decoded; empty when it cannot be.
    std::optional<QByteArray> StreamAt(qsizetype body, bool* tooBig)
    {
        auto it = FDecoded.find(body);
        if (it == FDecoded.end()) {
            TDecoded d;
            d.Data = ReadStreamAt(body, &d.TooBig);
            it = FDecoded.insert(body, d);
        }
        if (it->TooBig && tooBig)
            *tooBig = true;
        return it->Data;
    }

    std::optional<QByteArray> ReadStreamAt(qsizetype body, bool* tooBig)
    {
        TLexer l(FPdf.constData(), FPdf.size(), body);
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
        return Decode(dict, FPdf.mid(start, length), tooBig);
    }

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
        int predictor = 1;
        int columns = 1;
        if (const TObj* parms = dict.Get("DecodeParms")) {
            TObj p = Resolve(*parms);
            if (p.Kind == TObj::TKind::Array)
                p = p.Items.isEmpty() ? TObj() : Resolve(p.Items.first());
            if (const TObj* pr = p.Get("Predictor"))
                predictor = int(pr->Number);
            if (const TObj* c = p.Get("Columns"))
                columns = int(c->Number);
            const TObj* colors = p.Get("Colors");
            const TObj* bits = p.Get("BitsPerComponent");
            if ((colors && colors->Number != 1) || (bits && bits->Number != 8))
                return std::nullopt;
        }
        if (predictor > 1 && (predictor < 10 || columns < 1 || columns > 4096))
            return std::nullopt;
        // qUncompress wants the expected size in front of the zlib data; it grows beyond it.
        const quint32 guess = quint32(std::min<qsizetype>(raw.size() * 4 + 64, FMaxDecoded));
        QByteArray framed(4, '\0');
        framed[0] = char(guess >> 24);
        framed[1] = char(guess >> 16);
        framed[2] = char(guess >> 8);
        framed[3] = char(guess);
        framed += raw;
        QByteArray out = qUncompress(framed);
        if (out.isEmpty() && !raw.isEmpty())
            return std::nullopt;
        if (out.size() > FMaxDecoded && tooBig)
            *tooBig = true;
        if (predictor >= 10)
            return UnpredictPng(out, columns);
        return out;
    }

    // The rows of PNG prediction (cross-reference streams are written so), one byte a sample.
    static std::optional<QByteArray> UnpredictPng(const QByteArray& data, int columns)
    {
        QByteArray out;
        QByteArray prior(columns, '\0');
        const auto* d = reinterpret_cast<const uchar*>(data.constData());
        for (qsizetype row = 0; row + columns < data.size(); row += columns + 1) {
            const uchar type = d[row];
            QByteArray line(columns, '\0');
            for (int i = 0; i < columns; ++i) {
                const int x = d[row + 1 + i];
                const int a = i > 0 ? uchar(line[i - 1]) : 0;
                const int b = uchar(prior[i]);
                const int c = i > 0 ? uchar(prior[i - 1]) : 0;
                int v = x;
                switch (type) {
                case 0:
                    break;
                case 1:
                    v = x + a;
                    break;
                case 2:
                    v = x + b;
                    break;
                case 3:
                    v = x + (a + b) / 2;
                    break;
                case 4: {
                    const int p = a + b - c;
                    const int pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
                    v = x + (pa <= pb && pa <= pc ? a : pb <= pc ? b : c);
                    break;
                }
                default:
                    return std::nullopt;
                }
                line[i] = char(v & 0xff);
            }
            out += line;
            prior = line;
        }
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
            if (back(false) > 0) {
                const qsizetype genEnd = p;
                if (back(true) > 0) {
                    const int gen = QByteArray(d + p + 1, genEnd - p).toInt();
                    if (back(false) > 0) {
                        const qsizetype numEnd = p;
                        if (back(true) > 0 && (p < 0 || !IsRegular(d[p]))) {
                            const int no = QByteArray(d + p + 1, numEnd - p).toInt();
                            if (no > 0)
                                FHeaders[no].append({after, gen});
                        }
                    }
                }
            }
            at = after;
        }
    }

    // The body of the object whose header "N G obj" begins at `at`, when there is one.
    std::optional<qsizetype> BodyOfHeaderAt(qsizetype at, int* no = nullptr) const
    {
        TLexer l(FPdf.constData(), FPdf.size(), at);
        l.SkipSpace();
        const QByteArray num = l.Regular();
        l.SkipSpace();
        const QByteArray gen = l.Regular();
        l.SkipSpace();
        const QByteArray word = l.Regular();
        bool numOk = false, genOk = false;
        const int n = num.toInt(&numOk);
        gen.toInt(&genOk);
        if (!numOk || !genOk || word != "obj" || n <= 0)
            return std::nullopt;
        if (no)
            *no = n;
        return l.Pos();
    }

    // The cross-reference sections from the last "startxref", newest first (a newer one's entry
    // stands over an older one's), tables and streams both; false when they cannot be followed.
    bool ReadCrossReference()
    {
        const qsizetype sx = FPdf.lastIndexOf("startxref");
        if (sx < 0)
            return false;
        TLexer start(FPdf.constData(), FPdf.size(), sx + 9);
        const TObj first = start.Parse();
        if (first.Kind != TObj::TKind::Number)
            return false;
        qsizetype at = qsizetype(first.Number);
        QSet<qsizetype> seen;
        bool newest = true;
        while (at >= 0) {
            if (at >= FPdf.size() || seen.contains(at) || seen.size() > 1000)
                return false;
            seen.insert(at);
            TObj trailer;
            TLexer l(FPdf.constData(), FPdf.size(), at);
            l.SkipSpace();
            if (FPdf.mid(l.Pos(), 4) == "xref") {
                l = TLexer(FPdf.constData(), FPdf.size(), l.Pos() + 4);
                if (!ReadTable(l))
                    return false;
                trailer = l.Parse();
                if (const TObj* stm = trailer.Get("XRefStm"))
                    if (stm->Kind == TObj::TKind::Number && !ReadStream(qsizetype(stm->Number)))
                        return false;
            } else {
                if (!ReadStream(at, &trailer))
                    return false;
            }
            if (trailer.Kind != TObj::TKind::Dict)
                return false;
            if (newest) {
                const TObj* root = trailer.Get("Root");
                if (!root)
                    return false;
                FXrefRoot = *root;
                newest = false;
            }
            const TObj* prev = trailer.Get("Prev");
            at = prev && prev->Kind == TObj::TKind::Number ? qsizetype(prev->Number) : -1;
        }
        return true;
    }

    // A table's subsections, up to its "trailer" (the lexer left just after it).
    bool ReadTable(TLexer& l)
    {
        for (;;) {
            l.SkipSpace();
            if (l.AtEnd())
                return false;
            const QByteArray first = l.Regular();
            if (first == "trailer")
                return true;
            bool ok1 = false, ok2 = false;
            const qint64 from = first.toLongLong(&ok1);
            l.SkipSpace();
            const qint64 count = l.Regular().toLongLong(&ok2);
            if (!ok1 || !ok2 || from < 0 || count < 0 || count > 10000000)
                return false;
            for (qint64 i = 0; i < count; ++i) {
                l.SkipSpace();
                bool okOff = false, okGen = false;
                const qint64 offset = l.Regular().toLongLong(&okOff);
                l.SkipSpace();
                l.Regular().toInt(&okGen);
                l.SkipSpace();
                const QByteArray kind = l.Regular();
                if (!okOff || !okGen || (kind != "n" && kind != "f"))
                    return false;
                const int no = int(from + i);
                if (no <= 0 || FXref.contains(no))
                    continue;
                TXrefEntry e;
                if (kind == "n") {
                    int found = 0;
                    const std::optional<qsizetype> body = BodyOfHeaderAt(offset, &found);
                    // An entry that misses its object leaves it to the headers found.
                    if (!body || found != no)
                        continue;
                    e.Body = *body;
                }
                FXref.insert(no, e);
            }
        }
    }

    // A cross-reference stream at `at`: its entries, and its dictionary as the trailer.
    bool ReadStream(qsizetype at, TObj* trailer = nullptr)
    {
        const std::optional<qsizetype> body = BodyOfHeaderAt(at);
        if (!body)
            return false;
        TLexer l(FPdf.constData(), FPdf.size(), *body);
        const TObj dict = l.Parse();
        const TObj* type = dict.Get("Type");
        const TObj* w = dict.Get("W");
        if (!type || type->Text != "XRef" || !w || w->Items.size() != 3)
            return false;
        bool tooBig = false;
        const std::optional<QByteArray> data = StreamAt(*body, &tooBig);
        if (!data || tooBig)
            return false;
        int widths[3];
        for (int i = 0; i < 3; ++i) {
            widths[i] = int(w->Items[i].Number);
            if (widths[i] < 0 || widths[i] > 8)
                return false;
        }
        QList<QPair<qint64, qint64>> ranges;
        if (const TObj* index = dict.Get("Index")) {
            for (qsizetype i = 0; i + 1 < index->Items.size(); i += 2)
                ranges << qMakePair(qint64(index->Items[i].Number),
                                    qint64(index->Items[i + 1].Number));
        } else if (const TObj* size = dict.Get("Size")) {
            ranges << qMakePair(qint64(0), qint64(size->Number));
        }
        const int row = widths[0] + widths[1] + widths[2];
        const auto* d = reinterpret_cast<const uchar*>(data->constData());
        qsizetype pos = 0;
        const auto field = [&](int width, qint64 fallback) {
            if (width == 0)
                return fallback;
            qint64 v = 0;
            for (int k = 0; k < width; ++k)
                v = (v << 8) | d[pos++];
            return v;
        };
        for (const auto& [from, count] : ranges) {
            for (qint64 i = 0; i < count; ++i) {
                if (row == 0 || pos + row > data->size())
                    return true;
                const qint64 kind = field(widths[0], 1);
                const qint64 second = field(widths[1], 0);
                field(widths[2], 0);
                const int no = int(from + i);
                if (no <= 0 || FXref.contains(no))
                    continue;
                TXrefEntry e;
                if (kind == 1) {
                    int found = 0;
                    const std::optional<qsizetype> objBody = BodyOfHeaderAt(second, &found);
                    if (!objBody || found != no)
                        continue;
                    e.Body = *objBody;
                } else if (kind == 2) {
                    e.InStream = int(second);
                } else if (kind != 0) {
                    continue;
                }
                FXref.insert(no, e);
            }
        }
        if (trailer)
            *trailer = dict;
        return true;
    }

    // The objects packed into the object stream `no`.
    QHash<int, TObj> ObjectStream(int no)
    {
        if (const auto it = FStreams.constFind(no); it != FStreams.constEnd())
            return *it;
        QHash<int, TObj>& objects = FStreams[no];
        const std::optional<qsizetype> at = Offset(no);
        if (!at)
            return objects;
        TLexer l(FPdf.constData(), FPdf.size(), *at);
        const TObj dict = l.Parse();
        const TObj* type = dict.Get("Type");
        const TObj* n = dict.Get("N");
        const TObj* first = dict.Get("First");
        if (!type || type->Text != "ObjStm" || !n || !first)
            return objects;
        bool tooBig = false;
        const std::optional<QByteArray> data = StreamAt(*at, &tooBig);
        if (!data || tooBig)
            return objects;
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
            if (objects.contains(objNo))
                continue;
            TLexer body(data->constData(), data->size(), off);
            objects.insert(objNo, body.Parse());
        }
        return objects;
    }

    // The objects packed into object streams and found by no header of their own, on first need.
    void IndexObjectStreams()
    {
        if (FPackedIndexed)
            return;
        FPackedIndexed = true;
        const QList<int> numbers = FHeaders.keys();
        for (int no : numbers) {
            const QHash<int, TObj> objects = ObjectStream(no);
            for (auto it = objects.constBegin(); it != objects.constEnd(); ++it)
                if (!FHeaders.contains(it.key()) && !FPacked.contains(it.key()))
                    FPacked.insert(it.key(), it.value());
        }
    }

    const QByteArray& FPdf;
    qsizetype FMaxDecoded;
    TWay FWay;
    TDecodedStreams& FDecoded;
    QHash<int, QList<THeader>> FHeaders;
    QHash<int, TXrefEntry> FXref;
    bool FXrefRead = false;
    TObj FXrefRoot;
    QHash<int, QHash<int, TObj>> FStreams;
    QHash<int, TObj> FPacked;
    bool FPackedIndexed = false;
};

// A leaf of the page tree, with the resources it has or takes from the nodes above it.
struct TPage
{
    TObj Dict;
    TObj Resources;
    int ResourcesKey = 0; // tells resource dictionaries apart, for the counts kept of forms
};

// The pages under a page-tree node, in order; false for a tree that loops or is too deep.
bool CollectPages(TPdfFile& file, const TObj& node, const TObj& resources, int resourcesKey,
                  int depth, QSet<int>& visited, QList<TPage>& pages)
{
    if (depth > 64 || node.Kind != TObj::TKind::Dict || pages.size() > 2000000)
        return false;
    const TObj* kids = node.Get("Kids");
    if (!kids)
        return false;
    const TObj list = file.Resolve(*kids);
    for (const TObj& kidRef : list.Items) {
        int key = resourcesKey;
        if (kidRef.Kind == TObj::TKind::Ref) {
            if (visited.contains(kidRef.RefNo))
                return false; // a tree that loops
            visited.insert(kidRef.RefNo);
        }
        const TObj kid = file.Resolve(kidRef);
        if (kid.Kind != TObj::TKind::Dict)
            continue;
        TObj own = resources;
        if (const TObj* r = kid.Get("Resources")) {
            own = file.Resolve(*r);
            key = r->Kind == TObj::TKind::Ref ? r->RefNo : -(kidRef.RefNo + 1);
        }
        if (kid.Get("Kids")) {
            if (!CollectPages(file, kid, own, key, depth + 1, visited, pages))
                return false;
            continue;
        }
        pages << TPage{kid, own, key};
    }
    return true;
}

// The operators a content stream's reader meets and draws.
class TOperatorCount
{
public:
    TOperatorCount(TPdfFile& file, qsizetype maxDecoded) : FFile(file), FMaxDecoded(maxDecoded) {}

    // The count of a page; empty when it cannot be measured.
    std::optional<qint64> Page(const TPage& page)
    {
        const TObj* contents = page.Dict.Get("Contents");
        if (!contents)
            return 0;
        QList<TObj> parts;
        if (contents->Kind == TObj::TKind::Ref) {
            const TObj target = FFile.Object(contents->RefNo);
            parts = target.Kind == TObj::TKind::Array ? target.Items : QList<TObj>{*contents};
        } else if (contents->Kind == TObj::TKind::Array) {
            parts = contents->Items;
        }
        QByteArray key = QByteArray::number(page.ResourcesKey) + ':';
        for (const TObj& part : parts) {
            if (part.Kind != TObj::TKind::Ref)
                return std::nullopt;
            key += QByteArray::number(part.RefNo) + ',';
        }
        if (const auto it = FPages.constFind(key); it != FPages.constEnd())
            return *it;
        // The streams of a page are read as one (a token may run from one into the next); where a
        // stream has more than one object of its number, the largest count stands.
        // Each stream is appended where the page's content has grown so far, not copied with it
        // (a page of forty thousand streams would be copied forty thousand times); the variants
        // are crossed while there are at most 16 of them, beyond that each takes the longest.
        QList<QByteArray> variants{QByteArray()};
        for (const TObj& part : parts) {
            const std::optional<QList<QByteArray>> data = Data(part.RefNo);
            if (!data)
                return std::nullopt;
            if (parts.size() == 1) {
                variants = *data;
                break;
            }
            if (data->isEmpty())
                continue;
            if (data->size() > 1 && variants.size() * data->size() <= 16) {
                QList<QByteArray> next;
                for (const QByteArray& v : std::as_const(variants))
                    for (const QByteArray& d : *data)
                        next << v + d + '\n';
                variants = next;
                continue;
            }
            const QByteArray& longest = *std::max_element(
                data->begin(), data->end(),
                [](const QByteArray& a, const QByteArray& b) { return a.size() < b.size(); });
            for (QByteArray& v : variants) {
                v += longest;
                v += '\n';
            }
        }
        qint64 count = 0;
        for (const QByteArray& v : std::as_const(variants))
            count = std::max(count, Content(v, page.Resources, page.ResourcesKey, 0));
        if (FUnreadable)
            return std::nullopt;
        if (FTooBig)
            count = std::max(count, PdfPageOperatorLimit + 1);
        FPages.insert(key, count);
        return count;
    }

private:
    // Counting stops a little beyond the limit: what lies past it is refused however much more
    // it holds (and forms drawn again and again cannot make the count overflow).
    static constexpr qint64 Ceiling = PdfPageOperatorLimit * 2;

    static qint64 Add(qint64 a, qint64 b) { return std::min(a + b, Ceiling); }

    std::optional<QList<QByteArray>> Data(int no)
    {
        bool tooBig = false;
        const std::optional<QList<QByteArray>> data = FFile.StreamCandidates(no, &tooBig);
        if (!data) {
            FUnreadable = true;
            return std::nullopt;
        }
        for (const QByteArray& d : *data)
            FDecoded += d.size();
        if (tooBig || FDecoded > FMaxDecoded)
            FTooBig = true;
        return data;
    }

    static bool IsNumber(QByteArrayView w)
    {
        const char c = w.isEmpty() ? '\0' : w.front();
        return (c >= '0' && c <= '9') || c == '-' || c == '+' || c == '.';
    }

    // The operators of the standard, for the reading that cannot trust strings (below).
    static bool IsKnownOperator(QByteArrayView w)
    {
        static const QSet<QByteArray> known{
            "b",  "B",  "b*", "B*", "BDC", "BI", "BMC", "BT", "BX", "c",  "cm", "CS",  "cs",
            "d",  "d0", "d1", "Do", "DP",  "EI", "EMC", "ET", "EX", "f",  "F",  "f*",  "G",
            "g",  "gs", "h",  "i",  "ID",  "j",  "J",   "K",  "k",  "l",  "m",  "M",   "MP",
            "n",  "q",  "Q",  "re", "RG",  "rg", "ri",  "s",  "S",  "SC", "sc", "SCN", "scn",
            "sh", "T*", "Tc", "Td", "TD",  "Tf", "Tj",  "TJ", "TL", "Tm", "Tr", "Ts",  "Tw",
            "Tz", "v",  "w",  "W",  "W*",  "y",  "'",   "\""};
        return known.contains(w.toByteArray());
    }

    // The operators of `content` drawn with `resources`. Reading `fromInlineImage` on, strings
    // are not trusted: the content after an inline image whose end is not known from its size
    // (a filtered one) is read word by word, so that no data of the image can open a string that
    // hides what follows it.
    qint64 Content(const QByteArray& content, const TObj& resources, int resourcesKey, int depth)
    {
        TLexer l(content.constData(), content.size(), 0);
        qint64 count = 0;
        QByteArray lastName;
        bool distrust = false;
        for (;;) {
            l.SkipSpace();
            if (l.AtEnd() || count >= Ceiling)
                return count;
            const char c = l.Peek();
            if (c == '/') {
                l.Skip(1);
                lastName = l.Regular();
                continue;
            }
            if (!IsRegular(c)) {
                if (distrust)
                    l.Skip(1);
                else if (c == '(')
                    l.SkipLiteral();
                else if (c == '<' && l.Peek(1) != '<')
                    l.SkipHex();
                else if (c == '<')
                    l.Parse(); // a dictionary of a marked content
                else
                    l.Skip(1); // an array's bracket, or a stray delimiter
                continue;
            }
            const qsizetype start = l.Pos();
            l.SkipRegular();
            const QByteArrayView word(content.constData() + start, l.Pos() - start);
            if (IsNumber(word) || word == "true" || word == "false" || word == "null")
                continue;
            if (distrust && !IsKnownOperator(word))
                continue;
            ++count;
            if (word == "Do") {
                count = Add(count, Form(lastName, resources, resourcesKey, depth));
            } else if (word == "BI" && !distrust) {
                if (!SkipInlineImage(l, content))
                    distrust = true;
            }
        }
    }

    // From just after "BI": the image's dictionary, its data and its "EI"; false when the data's
    // size is not known from the dictionary (the lexer is then just after "ID").
    static bool SkipInlineImage(TLexer& l, const QByteArray& content)
    {
        QMap<QByteArray, TObj> keys;
        for (;;) {
            l.SkipSpace();
            if (l.AtEnd())
                return true;
            if (l.Peek() == '/') {
                l.Skip(1);
                const QByteArray key = l.Regular();
                keys.insert(key, l.Parse());
                continue;
            }
            const qsizetype before = l.Pos();
            const QByteArray word = l.Regular();
            if (word == "ID")
                break;
            if (l.Pos() == before)
                l.Skip(1);
        }
        const auto get = [&keys](const char* shortKey, const char* longKey) {
            const auto it = keys.constFind(shortKey);
            return it != keys.constEnd() ? *it : keys.value(longKey);
        };
        if (get("F", "Filter").Kind != TObj::TKind::None)
            return false;
        const TObj w = get("W", "Width");
        const TObj h = get("H", "Height");
        const bool mask = get("IM", "ImageMask").Text == "true";
        int components = 1;
        int bits = mask ? 1 : int(get("BPC", "BitsPerComponent").Number);
        if (!mask) {
            TObj cs = get("CS", "ColorSpace");
            if (cs.Kind == TObj::TKind::Array && !cs.Items.isEmpty())
                cs = cs.Items.first();
            static const QMap<QByteArray, int> spaces{
                {"G", 1},       {"DeviceGray", 1}, {"CalGray", 1},   {"I", 1},
                {"Indexed", 1}, {"RGB", 3},        {"DeviceRGB", 3}, {"CalRGB", 3},
                {"Lab", 3},     {"CMYK", 4},       {"DeviceCMYK", 4}};
            components = spaces.value(cs.Text, 0);
        }
        if (w.Kind != TObj::TKind::Number || h.Kind != TObj::TKind::Number || w.Number < 0 ||
            h.Number < 0 || components == 0 || bits <= 0 || bits > 16 || w.Number > 1e8 ||
            h.Number > 1e8)
            return false;
        const double rowBytes = std::floor((w.Number * components * bits + 7) / 8);
        const double size = rowBytes * h.Number;
        // One white-space after "ID", the data, then whatever stands before "EI".
        const double end = double(l.Pos()) + 1 + size;
        if (end >= double(content.size())) {
            l.Skip(content.size() - l.Pos());
            return true;
        }
        l.Skip(qsizetype(end) - l.Pos());
        for (;;) {
            l.SkipSpace();
            if (l.AtEnd())
                return true;
            const char c = l.Peek();
            if (c == '(') {
                l.SkipLiteral();
            } else if (c == '<' && l.Peek(1) != '<') {
                l.SkipHex();
            } else if (!IsRegular(c)) {
                l.Parse();
            } else if (l.Regular() == "EI") {
                return true;
            }
        }
    }

    // The operators of the form `name` of the resources, drawn once; 0 for an image, a missing
    // form or one drawn inside itself (the library does not draw it there either).
    qint64 Form(const QByteArray& name, const TObj& resources, int resourcesKey, int depth)
    {
        if (depth > 64 || FUnreadable)
            return 0;
        const TObj* xobjects = resources.Get("XObject");
        if (!xobjects)
            return 0;
        const TObj dict = FFile.Resolve(*xobjects);
        const TObj* entry = dict.Get(name.constData());
        if (!entry || entry->Kind != TObj::TKind::Ref || FDrawing.contains(entry->RefNo))
            return 0;
        const int no = entry->RefNo;
        const TObj form = FFile.Object(no);
        const TObj* subtype = form.Get("Subtype");
        if (!subtype || subtype->Text != "Form")
            return 0;
        TObj own = resources;
        int key = resourcesKey;
        if (const TObj* r = form.Get("Resources")) {
            own = FFile.Resolve(*r);
            key = r->Kind == TObj::TKind::Ref ? r->RefNo : -(no + 1);
        }
        const QPair<int, int> memo(no, key);
        if (const auto it = FForms.constFind(memo); it != FForms.constEnd())
            return *it;
        const std::optional<QList<QByteArray>> data = Data(no);
        if (!data)
            return 0;
        FDrawing.insert(no);
        qint64 count = 0;
        for (const QByteArray& d : *data)
            count = std::max(count, Content(d, own, key, depth + 1));
        FDrawing.remove(no);
        FForms.insert(memo, count);
        return count;
    }

    TPdfFile& FFile;
    qsizetype FMaxDecoded;
    qsizetype FDecoded = 0;
    bool FTooBig = false;
    bool FUnreadable = false;
    QSet<int> FDrawing;
    QHash<QPair<int, int>, qint64> FForms;
    QHash<QByteArray, qint64> FPages;
};

// The counts of the pages (all of them, or the one of index `only`), read one way; empty when
// they cannot be.
std::optional<QList<qint64>> Measure(const QByteArray& pdf, qsizetype maxDecoded,
                                     TPdfFile::TWay way, int only, TDecodedStreams& decoded)
{
    TPdfFile file(pdf, maxDecoded, way, decoded);
    if (!file.Usable())
        return QList<qint64>();
    const TObj root = file.Root();
    const TObj* pagesRef = root.Get("Pages");
    if (!pagesRef)
        return std::nullopt;
    QSet<int> visited;
    QList<TPage> pages;
    const TObj top = file.Resolve(*pagesRef);
    TObj resources;
    int key = 0;
    if (const TObj* r = top.Get("Resources")) {
        resources = file.Resolve(*r);
        key = r->Kind == TObj::TKind::Ref ? r->RefNo : -1;
    }
    if (!CollectPages(file, top, resources, key, 0, visited, pages))
        return std::nullopt;
    if (only >= pages.size())
        return std::nullopt;
    TOperatorCount counter(file, maxDecoded);
    QList<qint64> counts;
    for (int i = only >= 0 ? only : 0; i < (only >= 0 ? only + 1 : pages.size()); ++i) {
        const std::optional<qint64> count = counter.Page(pages[i]);
        if (!count)
            return std::nullopt;
        counts << *count;
    }
    return counts;
}

// The largest count of the pages, read both ways.
std::optional<qint64> Largest(const QByteArray& pdf, qsizetype maxDecoded, int only)
{
    if (!pdf.startsWith("%PDF"))
        return std::nullopt;
    std::optional<qint64> largest;
    TDecodedStreams decoded;
    for (const TPdfFile::TWay way : {TPdfFile::TWay::CrossReference, TPdfFile::TWay::Headers}) {
        const std::optional<QList<qint64>> counts = Measure(pdf, maxDecoded, way, only, decoded);
        if (!counts)
            return std::nullopt;
        for (qint64 c : *counts)
            largest = std::max(largest.value_or(0), c);
    }
    return largest;
}

} // namespace

std::optional<qint64> PdfPageOperators(const QByteArray& pdf, int page, qsizetype maxDecoded)
{
    if (page < 1)
        return std::nullopt;
    return Largest(pdf, maxDecoded, page - 1);
}

std::optional<qint64> PdfLargestPageOperators(const QByteArray& pdf, qsizetype maxDecoded)
{
    return Largest(pdf, maxDecoded, -1);
}
