#pragma once

// The size of a PDF page's text, read from the file itself before the PDF library lays the page
// out: the number of text-showing operators (Tj, TJ, ' and ") in the page's content streams. The
// library's work on a page's text grows faster than its size (a page of a hundred thousand short
// lines takes it many seconds, one of three million never ends), so a page is judged by this
// count rather than by how long a busy computer takes over it.

#include <QByteArray>

#include <optional>

// A page of more text-showing operators than this cannot be shown.
constexpr qint64 PdfPageTextLimit = 150000;

// The count for page `page` (from 1) of the PDF in `pdf`; empty when the file cannot be read this
// way (an encrypted or damaged file, a filter other than FlateDecode): then only the time limit
// judges it. A content that decodes to more than `maxDecoded` bytes counts as over the limit.
std::optional<qint64> PdfPageTextOperators(const QByteArray& pdf, int page,
                                           qsizetype maxDecoded = 64 * 1024 * 1024);
