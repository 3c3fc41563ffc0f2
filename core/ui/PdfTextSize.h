#pragma once

// The size of a PDF page, read from the file itself before the PDF library lays the page out: the
// number of operators the library will read and draw for it, of every kind (text, paths, images,
// graphics state), in the page's content streams and in every form drawn from them by "Do" (a
// form counted again each time it is drawn, forms inside forms too). The library's work on a
// page grows with them, its text work faster than their number (a page of a hundred thousand
// short lines takes it many seconds, one of three million never ends; a page of millions of
// strokes takes it minutes and a gigabyte to draw), so a page is judged by this count rather than
// by how long a busy computer takes over it.
//
// The count reads what the library reads, wherever it sits: the objects named by the file's
// cross-reference sections as well as those found by their "N G obj" headers (a damaged file's
// reader takes these), the largest count where the two differ; the data of an inline image by its
// size, not up to the first "EI" inside it.

#include <QByteArray>

#include <optional>

// A page of more operators than this cannot be shown.
constexpr qint64 PdfPageOperatorLimit = 150000;

// The count for page `page` (from 1) of the PDF in `pdf`; empty when the file cannot be read this
// way (an encrypted or damaged file, a filter other than FlateDecode, a page tree that loops):
// then only the time limit judges it. Counting stops a little beyond the limit (what lies beyond it
// is refused however much more it holds); content that decodes to more than `maxDecoded` bytes
// counts as over the limit.
std::optional<qint64> PdfPageOperators(const QByteArray& pdf, int page,
                                       qsizetype maxDecoded = 64 * 1024 * 1024);
// The largest count of any page of the document (the viewer draws whichever page is shown);
// empty when any page cannot be measured.
std::optional<qint64> PdfLargestPageOperators(const QByteArray& pdf,
                                              qsizetype maxDecoded = 64 * 1024 * 1024);
