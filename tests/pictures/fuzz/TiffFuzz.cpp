// The TIFF reader against a bounded corpus of mutated small TIFF files: every input is decoded;
// nothing may crash, hang or read out of range. The corpus is made from a fixed seed, so a failure
// repeats; the sanitizer build catches reads and writes out of bounds that a plain build survives.
//
//   tiff_fuzz_sanitized [count] [seed]     defaults: 4000 inputs, seed 20261214
#include "../TiffFiles.h"

#include "pictures/TiffReader.h"

#include <QGuiApplication>

#include <cstdio>
#include <cstdlib>
#include <random>
#include <vector>

namespace {

std::vector<QByteArray> Seeds()
{
    std::vector<QByteArray> seeds;
    QByteArray grey(12 * 10, '\0');
    for (int i = 0; i < grey.size(); ++i)
        grey[i] = char(i * 7);
    QByteArray rgb(12 * 10 * 3, '\0');
    for (int i = 0; i < rgb.size(); ++i)
        rgb[i] = char(i * 13);
    for (int compression : {COMPRESSION_NONE, COMPRESSION_LZW}) {
        TTiffSpec g;
        g.Width = 12;
        g.Height = 10;
        g.RowsPerStrip = 3;
        g.Compression = compression;
        g.Rows = grey;
        seeds.push_back(WriteTiff(g));
        TTiffSpec c = g;
        c.SamplesPerPixel = 3;
        c.Photometric = PHOTOMETRIC_RGB;
        c.Predictor = compression == COMPRESSION_LZW ? 2 : 1;
        c.Rows = rgb;
        seeds.push_back(WriteTiff(c));
        TTiffSpec p = g;
        p.Photometric = PHOTOMETRIC_PALETTE;
        p.ColourMap = QList<quint16>(768, 0x8000);
        seeds.push_back(WriteTiff(p));
        TTiffSpec b = g;
        b.BitsPerSample = 1;
        b.Photometric = PHOTOMETRIC_MINISWHITE;
        b.Rows = grey.left(2 * 10);
        seeds.push_back(WriteTiff(b));
        TTiffSpec q = g;
        q.BitsPerSample = 4;
        q.Rows = grey.left(6 * 10);
        q.SecondPage = q.Rows;
        seeds.push_back(WriteTiff(q));
    }
    return seeds;
}

// Numbers that make directories lie: sizes, counts and offsets at the edges.
const quint32 Numbers[] = {0,   1,    2,     3,     7,          8,           16,         255,
                           256, 4096, 65535, 65536, 0x7FFFFFFF, 0x80000000u, 0xFFFFFFFFu};

class TMutator
{
public:
    TMutator(unsigned seed, std::vector<QByteArray> seeds) : FRandom(seed), FSeeds(std::move(seeds))
    {}

    QByteArray Next()
    {
        QByteArray data = FSeeds[size_t(Below(int(FSeeds.size())))];
        const int steps = 1 + Below(6);
        for (int i = 0; i < steps; ++i)
            Mutate(data);
        return data;
    }

private:
    int Below(int n) { return n <= 0 ? 0 : int(FRandom() % unsigned(n)); }

    void Put32(QByteArray& d, int at, quint32 v)
    {
        for (int i = 0; i < 4 && at + i < d.size(); ++i)
            d[at + i] = char((v >> (8 * i)) & 0xFF);
    }

    void Mutate(QByteArray& d)
    {
        if (d.isEmpty())
            return;
        // The first directory's offset, read wide so that an offset near 4 GiB cannot wrap past
        // the size checks below; a file cut shorter than its header has none.
        const quint64 dir = d.size() < 8
                                ? quint64(d.size())
                                : quint64(quint8(d[4]) | quint8(d[5]) << 8 | quint8(d[6]) << 16 |
                                          quint32(quint8(d[7])) << 24);
        switch (Below(7)) {
        case 0: // a random byte
            d[Below(int(d.size()))] = char(Below(256));
            break;
        case 1: // a directory entry's count or value
            if (dir + 14 < quint64(d.size())) {
                const int entries = quint8(d[int(dir)]);
                const int at = int(dir) + 2 + 12 * Below(std::max(1, entries)) + (Below(2) ? 4 : 8);
                Put32(d, at, Numbers[Below(int(std::size(Numbers)))]);
            }
            break;
        case 2: // the directory offset
            Put32(d, 4, Numbers[Below(int(std::size(Numbers)))]);
            break;
        case 3: // truncate
            d.truncate(Below(int(d.size())));
            break;
        case 4: // a field type
            if (dir + 14 < quint64(d.size())) {
                const int entries = quint8(d[int(dir)]);
                const int at = int(dir) + 2 + 12 * Below(std::max(1, entries)) + 2;
                if (at < d.size())
                    d[at] = char(Below(20));
            }
            break;
        case 5: // the entry count
            if (dir + 1 < quint64(d.size()))
                d[int(dir)] = char(Below(256));
            break;
        default: // a run of random bytes in the strip data
        {
            const int at = 8 + Below(std::max(1, int(d.size()) - 8));
            for (int i = 0; i < 16 && at + i < d.size(); ++i)
                d[at + i] = char(Below(256));
        }
        }
    }

    std::mt19937 FRandom;
    std::vector<QByteArray> FSeeds;
};

} // namespace

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    const int count = argc > 1 ? std::atoi(argv[1]) : 4000;
    const unsigned seed = argc > 2 ? unsigned(std::strtoul(argv[2], nullptr, 10)) : 20261214u;
    const std::vector<QByteArray> seeds = Seeds();
    for (const QByteArray& s : seeds)
        if (!DecodeTiff(s).Ok()) {
            std::fprintf(stderr, "a seed file does not decode\n");
            return 1;
        }
    TMutator mutator(seed, seeds);
    int ok = 0, refused = 0, partial = 0;
    for (int i = 0; i < count; ++i) {
        const TTiffResult r = DecodeTiff(mutator.Next());
        if (r.Ok())
            ++ok;
        else if (r.Status == TTiffResult::TStatus::RowsMissing)
            ++partial;
        else
            ++refused;
        if (!r.Image.isNull() && (r.Image.width() <= 0 || r.Image.height() <= 0))
            return 1;
    }
    std::printf("%d inputs: %d decoded, %d partly, %d refused\n", count, ok, partial, refused);
    return 0;
}
