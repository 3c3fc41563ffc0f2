// The PDF check the program runs in a process of its own before it shows a PDF: the document
// (the bytes on standard input, or a file named on the command line) is loaded with the same
// library the viewer uses, and the text of one page (the first unless --page=N names another) is
// taken. It prints the page count on the first line, on the second the size of the document's
// largest page (the operators the library reads and draws for it, PdfTextSize.h; "?" when the file
// cannot be read for it), and the page's text after them (UTF-8, cut at PageTextLimit
// characters); it ends with 0 when the document loads, 1 when it is no PDF, and 3 (after the two
// lines) when a page is larger than a page can be shown with: the viewer would draw it, and the
// text of the page asked for could not be read in reasonable time. A document whose loading or
// text never ends is stopped by the program at its time limits; one that takes more memory than
// --memory=MB allows ends here with a crash, so that neither hangs nor exhausts the program itself.
#include <QBuffer>
#include <QCoreApplication>
#include <QFile>
#include <QPdfDocument>
#include <QPdfSelection>

#include "core/ui/PdfTextSize.h"

#include <sys/resource.h>

#include <cstdio>

namespace {

constexpr qsizetype PageTextLimit = 1000000;

// The data the process may take, in megabytes (0: no limit of its own).
void LimitMemory(long megabytes)
{
    if (megabytes <= 0)
        return;
    const rlim_t bytes = rlim_t(megabytes) * 1024 * 1024;
    rlimit limit{bytes, bytes};
    setrlimit(RLIMIT_DATA, &limit);
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QString fileName;
    int page = 1;
    for (const QString& arg : QCoreApplication::arguments().mid(1)) {
        if (arg.startsWith(QLatin1String("--page=")))
            page = arg.mid(7).toInt();
        else if (arg.startsWith(QLatin1String("--memory=")))
            LimitMemory(arg.mid(9).toLong());
        else
            fileName = arg;
    }
    QPdfDocument document;
    QBuffer buffer;
    QFile file;
    QByteArray bytes; // the file's bytes, for the measure of its pages
    if (!fileName.isEmpty()) {
        document.load(fileName);
        file.setFileName(fileName);
        if (file.open(QIODevice::ReadOnly))
            if (uchar* mapped = file.map(0, file.size()))
                bytes = QByteArray::fromRawData(reinterpret_cast<const char*>(mapped),
                                                qsizetype(file.size()));
    } else {
        QFile input;
        if (!input.open(stdin, QIODevice::ReadOnly))
            return 2;
        buffer.setData(input.readAll());
        buffer.open(QIODevice::ReadOnly);
        bytes = buffer.data();
        document.load(&buffer);
    }
    if (document.status() != QPdfDocument::Status::Ready || document.pageCount() <= 0)
        return 1;
    std::printf("%d\n", document.pageCount());
    // Every page is measured, not only the one whose text is taken: the viewer draws any of them.
    const std::optional<qint64> size = PdfLargestPageOperators(bytes);
    if (size)
        std::printf("%lld\n", static_cast<long long>(*size));
    else
        std::printf("?\n");
    std::fflush(stdout);
    if (size && *size > PdfPageOperatorLimit)
        return 3;
    if (page >= 1 && page <= document.pageCount()) {
        const QByteArray text = document.getAllText(page - 1).text().left(PageTextLimit).toUtf8();
        std::fwrite(text.constData(), 1, size_t(text.size()), stdout);
    }
    std::fflush(stdout);
    return 0;
}
