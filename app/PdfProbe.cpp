// The PDF check the program runs in a process of its own before it shows a PDF: the document
// (a file named on the command line, or the bytes on standard input) is loaded with the same
// library the viewer uses. It prints the page count and ends with 0 when the document loads; 1
// when it is no PDF. A damaged document whose loading never ends is stopped by the program at its
// time limit, so that it never hangs the program itself.
#include <QBuffer>
#include <QCoreApplication>
#include <QFile>
#include <QPdfDocument>

#include <cstdio>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QPdfDocument document;
    QBuffer buffer;
    const QStringList args = QCoreApplication::arguments();
    if (args.size() > 1) {
        document.load(args.at(1));
    } else {
        QFile input;
        if (!input.open(stdin, QIODevice::ReadOnly))
            return 2;
        buffer.setData(input.readAll());
        buffer.open(QIODevice::ReadOnly);
        document.load(&buffer);
    }
    if (document.status() != QPdfDocument::Status::Ready || document.pageCount() <= 0)
        return 1;
    std::printf("%d\n", document.pageCount());
    return 0;
}
