#pragma once

// Reading and writing RTF for QTextDocument.
//
// The reader understands what word processors (Word, WordPad, LibreOffice) put into the
// documents and templates of the clinic: code pages and \u escapes, fonts and colours,
// character and paragraph formatting, bullets and numbering, tables with merged cells, page
// breaks and PNG/JPEG pictures. Whatever it does not understand it skips; it never fails on
// malformed input, it only reads less of it.
//
// The writer produces RTF with \ansicpg1251 that Word, WordPad and LibreOffice open: Cyrillic is
// written as \'hh in cp1251, everything else outside it as \uN.

#include <QByteArray>
#include <QString>

class QTextCursor;
class QTextDocument;

// True when the data starts (after a UTF-8 BOM or whitespace, if any) with "{\rtf".
bool LooksLikeRtf(const QByteArray& data);

// Pictures read from RTF become image resources of the document named "rtf-image:<hash>.png"
// (or .jpg), holding a QImage. The bytes they came in are kept as a QByteArray resource named
// "rtf-original:<hash>.png", so that writing the document back does not re-encode them.

// Replaces the content of the document with the RTF. Returns false, leaves the document as it
// was and describes the reason in *error when the data is not RTF at all; damaged RTF is read as
// far as it goes and counts as success.
bool RtfToDocument(const QByteArray& rtf, QTextDocument* doc, QString* error = nullptr);

// Pastes an RTF fragment at the cursor (replacing its selection) as one undo step; the cursor
// ends up after the pasted content. The first paragraph joins the block the cursor is in, and the
// paragraph mark that ends the fragment does not open a new empty paragraph. Data that is not RTF
// is pasted as plain text.
void InsertRtfAtCursor(const QByteArray& rtf, QTextCursor& cursor);

// Writes the whole document as RTF.
QByteArray DocumentToRtf(const QTextDocument* doc);

// Rich text kept in database BLOBs. New values are RTF; older values may be plain text, either
// UTF-8 or cp1251, and still load.
QByteArray RichTextToBlob(const QTextDocument* doc);
bool BlobToRichText(const QByteArray& blob, QTextDocument* doc);

// Text of unknown origin: UTF-8 when it is valid UTF-8 (a BOM is dropped), cp1251 otherwise.
QString DecodeLegacyText(const QByteArray& bytes);

// Decodes bytes in a Windows code page (1251, 1252, 1250, 1253, 1257, 932, ... or 65001).
// cp1251 and cp1252 never depend on ICU; pages that Qt cannot decode are read as cp1252.
QString DecodeCodePage(const QByteArray& bytes, int codePage);

// The cp1251 byte of a UTF-16 code unit, or -1 when cp1251 has no such character.
int UnicodeToCp1251(char16_t ch);
