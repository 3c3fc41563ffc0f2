// The PDF helper the program runs beside itself: every PDF from outside is loaded, its pages
// rendered and their text read here, never in the program (core/ui/PdfView). The program stops
// it at its time limits and sets its memory limit before it starts, so that a page the library
// cannot finish, or one that takes all the memory it can get, stops only this process.
//
// Standard input: the length of the document in bytes on a line of its own, the document, then
// one request a line:
//   render <page> <width> <height> <rotation>  the page (from 0) as a picture of that size, turned
//                                              by 0, 90, 180 or 270 degrees clockwise
//   text <page>                                the text of the page
// Standard output: first "pages <count> <sized>" and one line "<width> <height>" for each of the
// first <sized> pages (its size in points; at most 500), then one answer per request, in order:
//   image <page> <width> <height>  followed by width * height * 4 bytes (premultiplied ARGB, as
//                                  QImage keeps it in memory)
//   text <page> <length>           followed by that many bytes of UTF-8 (cut at PageTextLimit
//                                  characters)
//   none <page>                    the page could not be rendered (no such page, or no memory)
// It ends with 1 when the document is no PDF, and with 3 when a page is larger than a page can be
// shown with (PdfTextSize.h): the measure refuses such a document at once, before the library
// spends its time on it. At the end of its input it ends with 0.
#include <QByteArray>
#include <QBuffer>
#include <QCoreApplication>
#include <QImage>
#include <QPdfDocument>
#include <QPdfDocumentRenderOptions>
#include <QPdfSelection>

#include "core/ui/PdfTextSize.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

constexpr qsizetype PageTextLimit = 1000000;
// The pages whose sizes are sent at the start (MaxPagesLaidOutTogether in core/ui/PdfView.h).
constexpr int SizedPageLimit = 500;
// No picture is larger than this many pixels (the program asks for less).
constexpr qint64 PixelLimit = 64LL * 1024 * 1024;

bool ReadLine(QByteArray& line)
{
    line.clear();
    char chunk[256];
    while (std::fgets(chunk, sizeof chunk, stdin)) {
        line += chunk;
        if (line.endsWith('\n')) {
            line.chop(1);
            return true;
        }
    }
    return !line.isEmpty();
}

void Write(const QByteArray& bytes)
{
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout);
}

QPdfDocumentRenderOptions::Rotation RotationOf(int degrees)
{
    switch (degrees) {
    case 90:
        return QPdfDocumentRenderOptions::Rotation::Clockwise90;
    case 180:
        return QPdfDocumentRenderOptions::Rotation::Clockwise180;
    case 270:
        return QPdfDocumentRenderOptions::Rotation::Clockwise270;
    default:
        return QPdfDocumentRenderOptions::Rotation::None;
    }
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QByteArray line;
    if (!ReadLine(line))
        return 2;
    bool ok = false;
    const qint64 length = line.trimmed().toLongLong(&ok);
    if (!ok || length < 0)
        return 2;
    QByteArray bytes(qsizetype(length), Qt::Uninitialized);
    if (length > 0 && std::fread(bytes.data(), 1, size_t(length), stdin) != size_t(length))
        return 2;

    // The first refusal: a page measured beyond what a page can be shown with.
    const std::optional<qint64> size = PdfLargestPageOperators(bytes);
    if (size && *size > PdfPageOperatorLimit)
        return 3;

    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    QPdfDocument document;
    document.load(&buffer);
    if (document.status() != QPdfDocument::Status::Ready || document.pageCount() <= 0)
        return 1;
    const int pages = document.pageCount();
    // The sizes of the pages a viewer lays out together (the library takes long over the size of
    // each page of a very long document); a viewer shows the others one at a time.
    const int sized = std::min(pages, SizedPageLimit);
    QByteArray head = "pages " + QByteArray::number(pages) + ' ' + QByteArray::number(sized) + '\n';
    for (int page = 0; page < sized; ++page) {
        const QSizeF points = document.pagePointSize(page);
        head += QByteArray::number(points.width()) + ' ' + QByteArray::number(points.height()) +
                '\n';
    }
    Write(head);
    std::fflush(stdout);

    while (ReadLine(line)) {
        const QList<QByteArray> words = line.simplified().split(' ');
        const int page = words.value(1).toInt();
        if (words.value(0) == "render" && words.size() == 5) {
            const int width = words[2].toInt(), height = words[3].toInt();
            QImage image;
            if (page >= 0 && page < pages && width > 0 && height > 0 &&
                qint64(width) * height <= PixelLimit) {
                QPdfDocumentRenderOptions options;
                options.setRotation(RotationOf(words[4].toInt()));
                image = document.render(page, QSize(width, height), options);
            }
            if (!image.isNull() && image.size() == QSize(width, height))
                image = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
            if (image.isNull() || image.size() != QSize(width, height)) {
                Write("none " + QByteArray::number(page) + '\n');
            } else {
                Write("image " + QByteArray::number(page) + ' ' + QByteArray::number(width) + ' ' +
                      QByteArray::number(height) + '\n');
                for (int y = 0; y < height; ++y)
                    std::fwrite(image.constScanLine(y), 1, size_t(width) * 4, stdout);
            }
        } else if (words.value(0) == "text" && words.size() == 2) {
            QByteArray text;
            if (page >= 0 && page < pages)
                text = document.getAllText(page).text().left(PageTextLimit).toUtf8();
            Write("text " + QByteArray::number(page) + ' ' + QByteArray::number(text.size()) +
                  '\n' + text);
        } else {
            Write("none " + QByteArray::number(page) + '\n');
        }
        std::fflush(stdout);
    }
    return 0;
}
