// The RTF reader against a bounded corpus of mutated documents: every input is read, written back
// and read again; nothing may crash, hang or throw. The corpus is made from a fixed seed, so a
// failure repeats; the sanitizer build of this program (KARVELIN_RTF_FUZZ_SANITIZED) also catches
// reads out of bounds and undefined arithmetic that a plain build survives.
//
//   rtf_fuzz [count] [seed]     defaults: 3000 inputs, seed 20261214
#include "tests/rtf/RtfWords.h"

#include "core/rtf/RtfCodec.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QTextDocument>

#include <cstdio>
#include <cstdlib>
#include <random>
#include <vector>

namespace {

// Small documents that between them use every part of the reader.
const char* const Seeds[] = {
    R"({\rtf1\ansi\ansicpg1251\deff0{\fonttbl{\f0\fswiss\fcharset204 Arial;}{\f1\fnil\fcharset2 Symbol;}}
{\colortbl ;\red255\green0\blue0;\red0\green0\blue255;}
\viewkind4\uc1\pard\lang1049\f0\fs20 \'cf\'f0\'e8\'e2\'e5\'f2 \b bold\b0  \i it\i0  \ul u\ulnone\cf1 red\cf0\par
{\pntext\f1\'B7\tab}{\*\pn\pnlvlblt\pnf1\pnindent0{\pntxtb\'B7}}\fi-200\li200 item\par
\pard\qc centred\par\page next\par})",
    R"({\rtf1{\*\listtable{\list\listtemplateid1{\listlevel\levelnfc0\levelstartat1{\leveltext\'02\'00.;}{\levelnumbers\'01;}}{\listlevel\levelnfc23{\leveltext\'01\u8226 ?;}}\listid7}}
{\*\listoverridetable{\listoverride\listid7\listoverridecount0\ls1}}
\pard\ls1\ilvl0 one\par\pard\ls1\ilvl1 two\par\pard\plain three\par})",
    R"({\rtf1\trowd\trgaph108\clmgf\cellx1000\clmrg\cellx2000\clvmgf\cellx3000\intbl a\cell\cell b\cell\row
\trowd\cellx1000\clvmrg\cellx3000\intbl c\cell d\cell\row
\pard\intbl\itap2 x\nestcell{\*\nesttableprops\trowd\cellx500\nestrow}\cell\row\pard end\par})",
    R"({\rtf1 {\pict\pngblip\picw10\pich10\picwgoal150\pichgoal150 89504e470d0a1a0a0000000d4948445200000001000000010806000000}
{\field{\*\fldinst HYPERLINK "http://x"}{\fldrslt link}} \u1055?\u-3913 ? \uc2\u1056 xy z\tab\line\emdash\~\_\-\sect})",
    R"({\rtf1\fs99999\li-2147483648\fi2147483647\sl-240\slmult1\tx720\highlight2\super s\nosupersub\sub t\v hidden\v0
{\*\pn\pnlvl3\pnlvlbody\pndec{\pntxta .}}{\*\pn\pnlvlcont}\pnlvl10 n\par})",
};

// Numbers the mutations give to control words, the ends of the integer range included.
const long long Numbers[] = {0,
                             1,
                             -1,
                             2,
                             9,
                             10,
                             255,
                             256,
                             65535,
                             -65536,
                             2147483647,
                             -2147483647,
                             -2147483648LL,
                             2147483648LL,
                             99999999999LL,
                             -99999999999LL};

class TMutator
{
public:
    explicit TMutator(unsigned seed) : FRandom(seed) {}

    QByteArray Next()
    {
        QByteArray data = Seed();
        const int steps = 1 + Below(8);
        for (int i = 0; i < steps; ++i)
            Mutate(data);
        if (data.size() > 64 * 1024)
            data.truncate(64 * 1024);
        return data;
    }

private:
    int Below(int n) { return int(FRandom() % unsigned(n)); }
    QByteArray Seed() { return QByteArray(Seeds[Below(int(std::size(Seeds)))]); }

    QByteArray Token()
    {
        QByteArray t = QByteArray("\\") + RtfTestWords[Below(int(std::size(RtfTestWords)))];
        if (Below(3) != 0)
            t += QByteArray::number(Numbers[Below(int(std::size(Numbers)))]);
        if (Below(2) == 0)
            t += ' ';
        return t;
    }

    void Mutate(QByteArray& data)
    {
        const int at = data.isEmpty() ? 0 : Below(int(data.size()));
        const int length = std::min<int>(int(data.size()) - at, 1 + Below(32));
        switch (Below(8)) {
        case 0: // a byte flipped
            if (!data.isEmpty())
                data[at] = char(data[at] ^ (1 << Below(8)));
            break;
        case 1: // a random byte
            if (!data.isEmpty())
                data[at] = char(Below(256));
            break;
        case 2: // a range removed
            data.remove(at, length);
            break;
        case 3: // a range repeated
            data.insert(at, data.mid(at, length).repeated(1 + Below(4)));
            break;
        case 4: // a control word with a number
            data.insert(at, Token());
            break;
        case 5: // braces opened or closed
            data.insert(at, QByteArray(1 + Below(40), Below(2) ? '{' : '}'));
            break;
        case 6: // a piece of another document
        {
            const QByteArray other = Seed();
            const int from = Below(int(other.size()));
            data.insert(at, other.mid(from, 1 + Below(200)));
            break;
        }
        default: // a number replaced by an extreme one
            for (int i = at; i < data.size(); ++i)
                if (data[i] >= '0' && data[i] <= '9') {
                    int end = i;
                    while (end < data.size() && data[end] >= '0' && data[end] <= '9')
                        ++end;
                    data.replace(i, end - i,
                                 QByteArray::number(Numbers[Below(int(std::size(Numbers)))]));
                    break;
                }
            break;
        }
    }

    std::mt19937 FRandom;
};

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    // Broken pictures are expected by the thousand: their warnings say nothing here.
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});
    const int count = argc > 1 ? std::atoi(argv[1]) : 3000;
    const unsigned seed = argc > 2 ? unsigned(std::strtoul(argv[2], nullptr, 10)) : 20261214u;
    TMutator mutator(seed);
    QElapsedTimer timer;
    timer.start();
    int failed = 0;
    for (int i = 0; i < count; ++i) {
        const QByteArray input = mutator.Next();
        try {
            QTextDocument doc;
            RtfToDocument(input, &doc);
            QTextDocument again;
            RtfToDocument(DocumentToRtf(&doc), &again);
        } catch (const std::exception& e) {
            ++failed;
            std::fprintf(stderr, "input %d (seed %u) threw: %s\n", i, seed, e.what());
        }
    }
    std::printf("%d passed, %d failed\n", count - failed, failed);
    std::fprintf(stderr, "%d inputs in %lld ms\n", count, static_cast<long long>(timer.elapsed()));
    return failed == 0 ? 0 : 1;
}
