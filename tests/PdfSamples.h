#pragma once

// PDF files as they come from outside, written byte by byte: a damaged, a huge or a crafted one.

#include <QByteArray>
#include <QList>

// A PDF of the given objects (numbered from 1, the first the catalogue) with its cross-reference
// table, as a damaged or huge file from outside would be written.
inline QByteArray BuildPdf(const QList<QByteArray>& objects)
{
    QByteArray out("%PDF-1.4\n");
    QList<qsizetype> offsets;
    for (int i = 0; i < objects.size(); ++i) {
        offsets << out.size();
        out += QByteArray::number(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
    }
    const qsizetype xref = out.size();
    out += "xref\n0 " + QByteArray::number(objects.size() + 1) + "\n0000000000 65535 f \n";
    for (qsizetype o : offsets)
        out += QByteArray::number(o).rightJustified(10, '0') + " 00000 n \n";
    out += "trailer\n<< /Size " + QByteArray::number(objects.size() + 1) +
           " /Root 1 0 R >>\nstartxref\n" + QByteArray::number(xref) + "\n%%EOF\n";
    return out;
}

// One page whose compressed content draws a letter three million times: a small file whose page
// text takes the PDF library many seconds and gigabytes to read.
inline QByteArray PdfOfHugePageText()
{
    QByteArray content("BT /F1 1 Tf 10 10 Td\n");
    content.reserve(22000000);
    for (int i = 0; i < 3000000; ++i)
        content += "(a) Tj ";
    content += "\nET";
    const QByteArray zlib = qCompress(content, 9).mid(4); // qCompress puts the length first
    return BuildPdf({"<< /Type /Catalog /Pages 2 0 R >>",
                     "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                     "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Contents 4 0 R "
                     "/Resources << /Font << /F1 << /Type /Font /Subtype /Type1 /BaseFont "
                     "/Helvetica >> >> >> >>",
                     "<< /Length " + QByteArray::number(zlib.size()) +
                         " /Filter /FlateDecode >>\nstream\n" + zlib + "\nendstream"});
}

// One tall page of `lines` short lines ("Line 0" .. ), each shown by its own operator: an ordinary
// long result page, whose text the PDF library reads in seconds, not in an instant.
inline QByteArray PdfOfLongPage(int lines)
{
    const double height = 0.25 * lines + 20;
    QByteArray content("BT /F1 0.2 Tf 10 " + QByteArray::number(height - 10) + " Td 0.25 TL\n");
    for (int i = 0; i < lines; ++i)
        content += "(Line " + QByteArray::number(i) + ") '\n";
    content += "ET";
    const QByteArray zlib = qCompress(content, 9).mid(4);
    return BuildPdf(
        {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
         "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 " + QByteArray::number(height) +
             "] /Contents 4 0 R /Resources << /Font << /F1 << /Type /Font /Subtype "
             "/Type1 /BaseFont /Helvetica >> >> >> >>",
         "<< /Length " + QByteArray::number(zlib.size()) + " /Filter /FlateDecode >>\nstream\n" +
             zlib + "\nendstream"});
}

// A stream object of the content given, compressed, with more entries of its dictionary.
inline QByteArray CompressedStream(const QByteArray& content, const QByteArray& entries = {})
{
    const QByteArray zlib = qCompress(content, 6).mid(4);
    return "<< /Length " + QByteArray::number(zlib.size()) + " /Filter /FlateDecode " + entries +
           ">>\nstream\n" + zlib + "\nendstream";
}

// Page content of `lines` short lines, each shown by its own operator.
inline QByteArray ShortLines(int lines)
{
    QByteArray content("BT /F1 1 Tf 10 10 Td 1.2 TL\n");
    for (int i = 0; i < lines; ++i)
        content += "(Line " + QByteArray::number(i) + ") '\n";
    return content + "ET";
}

inline const QByteArray HelveticaResources =
    "/Font << /F1 << /Type /Font /Subtype /Type1 /BaseFont /Helvetica >> >>";

// One page whose content draws the form /Fm0 `draws` times, the form showing `lines` lines: the
// text sits in the form, not in the page.
inline QByteArray PdfOfTextInAForm(int lines, int draws = 1)
{
    QByteArray page;
    for (int i = 0; i < draws; ++i)
        page += "q /Fm0 Do Q\n";
    return BuildPdf({"<< /Type /Catalog /Pages 2 0 R >>",
                     "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                     "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Contents 4 0 R "
                     "/Resources << /XObject << /Fm0 5 0 R >> >> >>",
                     CompressedStream(page),
                     CompressedStream(ShortLines(lines), "/Type /XObject /Subtype /Form /BBox [0 0 "
                                                         "595 842] /Resources << " +
                                                             HelveticaResources + " >> ")});
}

// One page of `lines` lines; after the end of the file an object of the page content's number
// holds nothing. The PDF library reads the content the cross-reference table names.
inline QByteArray PdfWithAFalseObjectAfterTheEnd(int lines)
{
    return BuildPdf({"<< /Type /Catalog /Pages 2 0 R >>",
                     "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                     "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Contents 4 0 R "
                     "/Resources << " +
                         HelveticaResources + " >> >>",
                     CompressedStream(ShortLines(lines))}) +
           "4 0 obj\n<< /Length 0 >>\nstream\n\nendstream\nendobj\n";
}

// One page that draws a small grey inline image whose data holds "EI (", and `lines` lines after
// it. The PDF library takes the image's data by its size (4 x 4 one-byte samples).
inline QByteArray PdfOfTextAfterAnInlineImage(int lines)
{
    const QByteArray data = QByteArray("EI (") + QByteArray(12, '\x80');
    return BuildPdf({"<< /Type /Catalog /Pages 2 0 R >>",
                     "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                     "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Contents 4 0 R "
                     "/Resources << " +
                         HelveticaResources + " >> >>",
                     CompressedStream("q 40 0 0 40 100 700 cm BI /W 4 /H 4 /BPC 8 /CS /G ID " +
                                      data + "\nEI Q\n" + ShortLines(lines))});
}

// One page of `segments` short strokes (three operators each) and no text.
inline QByteArray PdfOfDrawing(int segments)
{
    QByteArray content("0.5 w\n");
    content.reserve(segments * 24);
    for (int i = 0; i < segments; ++i) {
        const QByteArray x = QByteArray::number(50 + i % 500), y = QByteArray::number(50 + i % 700);
        content += x + ' ' + y + " m " + x + ' ' + y + " l S\n";
    }
    return BuildPdf({"<< /Type /Catalog /Pages 2 0 R >>",
                     "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                     "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Contents 4 0 R >>",
                     CompressedStream(content)});
}

// --- PDFs whose pages the library takes long over, though their files are small ---------------

// One page of `segments` strokes whose content is compressed and then written out in
// hexadecimal: two filters, which the measure of the pages does not read. The strokes are wide
// with round ends, so that each one costs the library a whole area to fill.
inline QByteArray PdfOfDrawingInTwoFilters(int segments)
{
    QByteArray content("40 w 1 J 1 j\n");
    content.reserve(segments * 24);
    for (int i = 0; i < segments; ++i) {
        // A period the compression sees whole: a small file.
        const QByteArray x = QByteArray::number(50 + i % 500);
        const QByteArray y = QByteArray::number(150 + i % 500);
        content += x + ' ' + y + " m " + x + ' ' + y + " l S\n";
    }
    const QByteArray hex = qCompress(content, 9).mid(4).toHex() + '>';
    return BuildPdf({"<< /Type /Catalog /Pages 2 0 R >>",
                     "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                     "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Contents 4 0 R >>",
                     "<< /Length " + QByteArray::number(hex.size()) +
                         " /Filter [/ASCIIHexDecode /FlateDecode] >>\nstream\n" + hex +
                         "\nendstream"});
}

// One page filled with a tiling pattern whose cell (10 strokes) is larger than the page, its cells
// `step` points apart: each cell is drawn by itself, some twenty thousand of them.
inline QByteArray PdfOfTilingPattern(int step = 5)
{
    QByteArray cell("0.1 w\n");
    for (int i = 0; i < 10; ++i)
        cell += QByteArray::number(i * 10) + " 0 m " + QByteArray::number(100 - i * 10) +
                " 100 l S\n";
    const QByteArray s = QByteArray::number(step);
    return BuildPdf({"<< /Type /Catalog /Pages 2 0 R >>",
                     "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                     "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Contents 4 0 R "
                     "/Resources << /Pattern << /P0 5 0 R >> >> >>",
                     CompressedStream("/Pattern cs /P0 scn 0 0 595 842 re f"),
                     CompressedStream(cell, "/Type /Pattern /PatternType 1 /PaintType 1 "
                                            "/TilingType 1 /BBox [0 0 1000 1000] /XStep " +
                                                s + " /YStep " + s + " /Resources << >> ")});
}

// One page of `glyphs` glyphs of a font whose one glyph is drawn by a procedure of `strokes`
// strokes (a coloured glyph, drawn anew each time it is shown).
inline QByteArray PdfOfGlyphProcedures(int strokes = 5000, int glyphs = 2000)
{
    QByteArray glyph("1000 0 d0\n");
    for (int i = 0; i < strokes; ++i)
        glyph += QByteArray::number(i % 1000) + ' ' + QByteArray::number(i * 7 % 1000) + " m " +
                 QByteArray::number(i * 13 % 1000) + ' ' + QByteArray::number(i * 3 % 1000) +
                 " l S\n";
    QByteArray page("BT /T3 12 Tf 20 800 Td 14 TL\n");
    for (int i = 0; i < glyphs / 40; ++i)
        page += '(' + QByteArray(40, 'a') + ") '\n";
    page += "ET";
    return BuildPdf({"<< /Type /Catalog /Pages 2 0 R >>",
                     "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                     "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Contents 4 0 R "
                     "/Resources << /Font << /T3 5 0 R >> >> >>",
                     CompressedStream(page),
                     "<< /Type /Font /Subtype /Type3 /FontBBox [0 0 1000 1000] /FontMatrix "
                     "[0.001 0 0 0.001 0 0] /CharProcs << /a 6 0 R >> /Encoding << /Type "
                     "/Encoding /Differences [97 /a] >> /FirstChar 97 /LastChar 97 /Widths "
                     "[1000] /Resources << >> >>",
                     CompressedStream(glyph)});
}

// One page whose content is split over `streams` streams, each painting the whole page with a
// shading.
inline QByteArray PdfOfManyStreams(int streams)
{
    QList<QByteArray> objects{
        "<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Contents 4 0 R /Resources << "
        "/Shading << /Sh0 << /ShadingType 2 /ColorSpace /DeviceRGB /Coords [0 0 595 842] "
        "/Function << /FunctionType 2 /Domain [0 1] /C0 [1 0 0] /C1 [0 0 1] /N 1 >> /Extend "
        "[true true] >> >> >> >>"};
    QByteArray refs("[");
    for (int i = 0; i < streams; ++i)
        refs += QByteArray::number(i + 5) + " 0 R ";
    objects << refs + ']';
    for (int i = 0; i < streams; ++i)
        objects << "<< /Length 8 >>\nstream\n/Sh0 sh\n\nendstream";
    return BuildPdf(objects);
}
