/*
 * Turns query rows into the text of an exchange package and reads that text back line by line. On
 * the way out, ExportDataSet and ExportTableByKeys take column kinds from the schema, turn each
 * field into text and pass the rows to TPackageWriter, which encodes and writes whole lines. On
 * the way in, a caller finds the section, then alternates ReadTableHeader, ReadLine for the
 * columns and ReadLine with ReadWholeRecord for each row. Both directions rely on cp1251 taking
 * one byte per character. TKeyList feeds the keyed export and can be filled by its visitor for
 * later tables.
 */
#include "exchange/PackageFile.h"

#include "core/db/Database.h"
#include "core/db/Query.h"
#include "core/lib/BaseLib.h"
#include "core/rtf/RtfCodec.h"
#include "exchange/BlobText.h"
#include "schema/SchemaDef.h"

#include <QIODevice>
#include <QRegularExpression>

#include <cmath>

const QString PackageRecordTerminator = QStringLiteral(u"</nыЪ>");

namespace {

// Table and column names reach the statements' text: only plain identifiers are taken.
void RequireIdentifier(const QString& name)
{
    // Letters, digits and underscores only, not starting with a digit: ORD_NO passes, while a name
    // qualified with a dot is refused.
    static const QRegularExpression identifier(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]*$"));
    if (!identifier.match(name).hasMatch())
        throw EPackageError(QStringLiteral("Недопустимое имя таблицы или поля: \"%1\"").arg(name));
}

// Every kind of line break ends as CR LF, and text already in that form comes out unchanged, so
// WriteRow can apply it again to values that went through it before.
QString WithCrLf(QString text)
{
    // Everything is first reduced to a bare LF. Expanding LF directly would turn an existing CR LF
    // into CR CR LF.
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(u'\r', u'\n');
    text.replace(QStringLiteral("\n"), QStringLiteral("\r\n"));
    return text;
}

// `kinds` runs parallel to the query's fields; a position beyond its end gives Text, the enum's
// first value, so a short list does not fail.
QStringList RowTexts(TQuery& query, const QVector<TPackageValueKind>& kinds)
{
    QStringList values;
    values.reserve(query.FieldCount());
    for (int i = 0; i < query.FieldCount(); ++i)
        values << PackageValueText(query.Fields(i).Value(), kinds.value(i));
    return values;
}

QStringList FieldNames(const TQuery& query)
{
    QStringList names;
    for (int i = 0; i < query.FieldCount(); ++i)
        names << query.FieldName(i);
    return names;
}

} // namespace

// Gives exactly one byte per UTF-16 unit, "?" included, so the result is as long as the text.
// ReadWholeRecord compares lengths on that basis.
QByteArray ToPackageBytes(const QString& text)
{
    QByteArray bytes;
    bytes.reserve(text.size());
    for (const QChar c : text) {
        const int b = UnicodeToCp1251(c.unicode());
        bytes.append(b < 0 ? '?' : static_cast<char>(b));
    }
    return bytes;
}

QString FromPackageBytes(const QByteArray& bytes)
{
    return DecodeCodePage(bytes, 1251);
}

// The result has one kind per name, in the order of `columns`. Names are upper-cased for the
// lookup only. For a table the schema lacks, every column is Text, and PackageValueText then goes
// by the type of the value itself.
QVector<TPackageValueKind> PackageColumnKinds(const QString& table, const QStringList& columns)
{
    const TTableDef* def = Schema463().Table(table.toUpper());
    QVector<TPackageValueKind> kinds;
    for (const QString& name : columns) {
        const TColumnDef* column = def ? def->Column(name.toUpper()) : nullptr;
        if (!column)
            kinds << TPackageValueKind::Text; // told by its value
        else if (column->IsBlob())
            kinds << TPackageValueKind::Bytes;
        else if (column->Type == TOraType::Long)
            kinds << TPackageValueKind::LongText;
        else if (column->IsDate())
            kinds << TPackageValueKind::Date;
        else if (column->IsNumber())
            kinds << TPackageValueKind::Number;
        else
            kinds << TPackageValueKind::Text;
    }
    return kinds;
}

QString PackageValueText(const QVariant& value, TPackageValueKind kind)
{
    // Bytes are encoded whatever the column's kind, which is what covers binary columns the schema
    // does not know.
    if (value.typeId() == QMetaType::QByteArray)
        return EncodeBlob(value.toByteArray());
    if (kind == TPackageValueKind::Bytes || kind == TPackageValueKind::LongText) {
        // A long text travels as the bytes the other installations keep: cp1251, CR LF.
        if (value.isNull())
            return EncodeBlob(QByteArray());
        // Line breaks are settled before encoding: once the text is hex, the CR LF pass in
        // WriteRow can no longer reach them.
        return EncodeBlob(ToPackageBytes(WithCrLf(value.toString())));
    }
    if (value.isNull())
        return QString();
    switch (value.typeId()) {
    case QMetaType::Double:
    case QMetaType::Float: {
        const double d = value.toDouble();
        // Whole values below 1e15 are written as plain digits, so 1250.0 gives "1250" and never an
        // exponent. Others keep up to 15 significant digits with a decimal comma: 12.5 gives
        // "12,5".
        if (d == std::floor(d) && std::fabs(d) < 1e15)
            return QString::number(qint64(d));
        return QString::number(d, 'g', 15).replace(u'.', u',');
    }
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::ULongLong:
        return QString::number(value.toLongLong());
    case QMetaType::QDate:
        return value.toDate().toString(QStringLiteral("dd.MM.yyyy"));
    case QMetaType::QDateTime: {
        const QDateTime dt = value.toDateTime();
        // Midnight counts as "no time" and is left out; ParsePackageDateTime reads a bare date
        // back as the start of that day, so nothing is lost. Otherwise the hour has no leading
        // zero: five past nine is "9:05:00".
        if (dt.time() == QTime(0, 0))
            return dt.toString(QStringLiteral("dd.MM.yyyy"));
        return dt.toString(QStringLiteral("dd.MM.yyyy H:mm:ss"));
    }
    default:
        break;
    }
    if (kind == TPackageValueKind::Date) {
        // An engine that hands dates over as text.
        const QDateTime dt = QDateTime::fromString(value.toString(), Qt::ISODate);
        // The second call gets a real QDateTime and ends in the switch above, so it goes no
        // deeper. Text that is not an ISO date falls through and is written as it stands.
        if (dt.isValid())
            return PackageValueText(dt, kind);
    }
    // Numbers handed over as text take the same path as real ones: "12.50" becomes the double 12.5
    // and is written "12,5".
    if (kind == TPackageValueKind::Number) {
        bool ok = false;
        const double d = value.toString().toDouble(&ok);
        if (ok)
            return PackageValueText(d, kind);
    }
    return WithCrLf(value.toString());
}

std::optional<double> ParsePackageNumber(QStringView text)
{
    return TextToFloat(text.toString());
}

std::optional<QDateTime> ParsePackageDateTime(QStringView text)
{
    const QString t = text.trimmed().toString();
    static const QString formats[] = {
        QStringLiteral("dd.MM.yyyy"),         QStringLiteral("d.M.yyyy"),
        QStringLiteral("dd.MM.yyyy H:mm:ss"), QStringLiteral("dd.MM.yyyy H:mm"),
        QStringLiteral("d.M.yyyy H:mm:ss"),   QStringLiteral("d.M.yyyy H:mm"),
    };
    // The first format that fits the whole trimmed text wins. Text that fits none gives nullopt,
    // which the import reports as a bad date.
    for (const QString& format : formats) {
        QDateTime dt = QDateTime::fromString(t, format);
        if (dt.isValid())
            return dt;
        // Lengths 10 and 8 pick out the two formats without a time, "dd.MM.yyyy" and "d.M.yyyy";
        // the others have 13 to 18 characters. A new format with a time must not have either
        // length. startOfDay gives the day's first valid moment where a clock change removes
        // midnight.
        if (format.size() == 10 || format.size() == 8) {
            const QDate d = QDate::fromString(t, format);
            if (d.isValid())
                return d.startOfDay();
        }
    }
    return std::nullopt;
}

// --- key list -----------------------------------------------------------------------------------

bool TKeyList::IsNewKey(double key) const
{
    // One neighbour is enough to decide, as the set is sorted. With 5 stored, 5.05 searches from
    // 4.95, finds 5 and is known; 6 searches from 5.9, finds nothing and is new.
    auto it = FSorted.lower_bound(key - 0.1);
    // The first stored key above key - 0.1; it is the same key unless it lies 0.1 or more above.
    while (it != FSorted.end() && *it <= key - 0.1)
        ++it;
    return it == FSorted.end() || *it - key >= 0.1;
}

bool TKeyList::AddKey(double key)
{
    if (!IsNewKey(key))
        return false;
    // The list keeps the order of arrival for the export, the set answers the lookups; both must
    // get the same keys.
    FKeys.append(key);
    FSorted.insert(key);
    // Adding a key during a NextChunk loop restarts that loop from the first key.
    FCursor = 0;
    return true;
}

QVector<qint64> TKeyList::NextChunk()
{
    QVector<qint64> chunk;
    // 300 keys come out as 254 and then 46. Rounding to the nearest whole number absorbs the small
    // error a key may carry as a double.
    while (FCursor < FKeys.size() && chunk.size() < ChunkSize)
        chunk.append(qint64(std::llround(FKeys[FCursor++])));
    return chunk;
}

void TKeyList::CollectKeys(TQuery& query, const QString& column)
{
    // Closed first so that a query left open runs afresh with its present parameters.
    query.Close();
    query.Open();
    for (query.First(); !query.Eof(); query.Next())
        AddFieldKey(query, column);
    query.Close();
}

void TKeyList::AddFieldKey(TQuery& query, const QString& column)
{
    const TField field = query.FieldByName(column);
    // An empty field is no reference at all and is told apart before the number is read.
    if (field.AsString().isEmpty())
        return;
    const double key = field.AsFloat();
    if (std::fabs(key) > 1e-10)
        AddKey(key);
}

// --- writer -------------------------------------------------------------------------------------

TPackageWriter::TPackageWriter(QIODevice* device) : FDevice(device) {}

void TPackageWriter::WriteLine(const QString& line)
{
    // The line end is written here as bytes, so the device should be open in binary mode: on
    // Windows, Qt's text mode would add a second CR.
    const QByteArray bytes = ToPackageBytes(line) + "\r\n";
    // A partial write counts as a failure too, since a row cut in the middle would spoil the rest
    // of the package.
    if (FDevice->write(bytes) != bytes.size())
        throw EPackageError(
            QStringLiteral("Ошибка записи файла обмена: %1").arg(FDevice->errorString()));
}

void TPackageWriter::WriteSection(const QString& name)
{
    WriteLine(QStringLiteral("=== SECTION === ") + name);
}

void TPackageWriter::WriteSectionEnd(const QString& name)
{
    WriteLine(QStringLiteral("=== END-OF-SECTION === ") + name);
}

void TPackageWriter::WriteTableHeader(const QString& table, const QStringList& columns)
{
    WriteLine(u'(' + table + u'(');
    WriteLine(columns.join(u'\t'));
}

void TPackageWriter::WriteRow(const QStringList& values)
{
    WriteLine(WithCrLf(values.join(u'\t')) + PackageRecordTerminator);
}

void TPackageWriter::WriteTableEnd()
{
    WriteLine(QStringLiteral("))"));
}

int ExportDataSet(TPackageWriter& writer, const QString& table, TQuery& query)
{
    // The query must already be open. The header waits until a first row is certain, so an empty
    // result leaves no block behind.
    query.First();
    if (query.Eof())
        return 0;
    const QStringList names = FieldNames(query);
    const QVector<TPackageValueKind> kinds = PackageColumnKinds(table, names);
    writer.WriteTableHeader(table, names);
    int rows = 0;
    for (; !query.Eof(); query.Next(), ++rows)
        writer.WriteRow(RowTexts(query, kinds));
    writer.WriteTableEnd();
    return rows;
}

int ExportTableByKeys(TPackageWriter& writer, TDatabase* db, const QString& table,
                      const QString& keyColumn, TKeyList& keys, const TRowVisitor& visit)
{
    RequireIdentifier(table);
    RequireIdentifier(keyColumn);
    // The list may have been read before; without this a second export from it would find it at
    // its end and write nothing.
    keys.Rewind();
    bool headerWritten = false;
    QVector<TPackageValueKind> kinds;
    int rows = 0;
    while (!keys.AtEnd()) {
        const QVector<qint64> chunk = keys.NextChunk();
        if (chunk.isEmpty())
            continue;
        // Three keys give "IN (:K0, :K1, :K2)". The statement is built anew for each chunk because
        // the last one may hold fewer keys.
        QStringList marks;
        for (int i = 0; i < chunk.size(); ++i)
            marks << QStringLiteral(":K%1").arg(i);
        TQuery query(db);
        query.SetSql(QStringLiteral("SELECT * FROM %1 WHERE %2 IN (%3)")
                         .arg(table, keyColumn, marks.join(QStringLiteral(", "))));
        for (int i = 0; i < chunk.size(); ++i)
            query.SetParam(QStringLiteral("K%1").arg(i), chunk[i]);
        query.Open();
        for (query.First(); !query.Eof(); query.Next(), ++rows) {
            // The header is written once, at the first row found in whichever chunk. Each chunk
            // selects the same columns, so the kinds worked out here serve the later chunks as
            // well.
            if (!headerWritten) {
                const QStringList names = FieldNames(query);
                kinds = PackageColumnKinds(table, names);
                writer.WriteTableHeader(table, names);
                headerWritten = true;
            }
            writer.WriteRow(RowTexts(query, kinds));
            // The visitor sees the row under the cursor and must leave the cursor there, or rows
            // would be missed. It should collect into other lists: a new key added to `keys`
            // rewinds this loop and writes earlier rows again.
            if (visit)
                visit(query);
        }
        query.Close();
    }
    if (headerWritten)
        writer.WriteTableEnd();
    return rows;
}

QStringList DatabaseColumns(TDatabase* db, const QString& table)
{
    RequireIdentifier(table);
    TQuery q(db);
    // The condition is never true: the statement brings back the column names and no rows.
    q.SetSql(QStringLiteral("SELECT * FROM %1 WHERE 1 = 0").arg(table));
    q.Open();
    QStringList names;
    for (int i = 0; i < q.FieldCount(); ++i)
        names << q.FieldName(i).toUpper();
    return names;
}

// --- reader -------------------------------------------------------------------------------------

QStringList SplitTabFields(const QString& line)
{
    if (line.isEmpty())
        return {QString()};
    QStringList items = line.split(u'\t');
    // Only one trailing empty item goes: "a", TAB, TAB gives "a" and an empty item. A row whose
    // last value is null therefore comes back one item short, and the import leaves that column
    // out of its statement.
    if (items.size() > 1 && items.last().isEmpty())
        items.removeLast();
    return items;
}

TPackageReader::TPackageReader(QIODevice* device, qint64 maxRowBytes)
    : FDevice(device), FMaxRowBytes(maxRowBytes)
{}

void TPackageReader::TooLong() const
{
    throw EPackageError(
        QStringLiteral("Строка %1 файла обмена длиннее %2 байт: файл поврежден и не "
                       "импортирован.")
            .arg(FLineNumber)
            .arg(FMaxRowBytes));
}

bool TPackageReader::ReadBytes(QByteArray& bytes)
{
    if (FDevice->atEnd())
        return false;
    // At most the limit and its line end: a file without line breaks is never read whole. The
    // line is read in pieces into one buffer kept for the whole file: a piece read into a new
    // array allocates (and the system then clears) the piece's whole size for every line however
    // short, which cost more than the reading itself.
    constexpr qint64 Piece = 64 * 1024;
    if (FPiece.size() < Piece + 1)
        FPiece.resize(Piece + 1);
    bytes.clear();
    bool ended = false;
    while (!ended && bytes.size() <= FMaxRowBytes + 2) {
        // readLine stores at most one byte less than the size given and adds a zero byte, hence
        // Piece + 1. A line of 100000 bytes arrives as 65536 and then 34464.
        const qint64 n = FDevice->readLine(FPiece.data(), Piece + 1);
        if (n <= 0) {
            if (!FDevice->atEnd())
                throw EPackageError(
                    QStringLiteral("Ошибка чтения файла обмена: %1").arg(FDevice->errorString()));
            break;
        }
        // Exactly `n` bytes are taken, so a zero byte inside the line does not cut it short.
        bytes.append(FPiece.constData(), n);
        ended = bytes.endsWith('\n');
    }
    ++FLineNumber;
    // The last line of a file may lack its LF and is still accepted.
    if (ended)
        bytes.chop(1);
    if (bytes.endsWith('\r'))
        bytes.chop(1);
    if (bytes.size() > FMaxRowBytes || (!ended && !FDevice->atEnd()))
        TooLong();
    // Kept undecoded for ReadWholeRecord, which continues the row from these bytes.
    FLastBytes = bytes;
    return true;
}

bool TPackageReader::ReadLine(QString& line)
{
    QByteArray bytes;
    if (!ReadBytes(bytes))
        return false;
    line = FromPackageBytes(bytes);
    return true;
}

bool TPackageReader::FindSection(const QString& name, QString* message)
{
    // Nothing is read in this case, so the first line is still there for ReadTableHeader.
    if (name.isEmpty())
        return true;
    bool anyLine = false;
    QString line;
    while (ReadLine(line)) {
        anyLine = true;
        if (!line.startsWith(QStringLiteral("===")))
            continue;
        QStringView rest(line);
        while (!rest.isEmpty() && (rest.front() == u' ' || rest.front() == u'='))
            rest = rest.mid(1);
        // An end line has "END-OF-SECTION" here and so does not match.
        if (!rest.startsWith(u"SECTION"))
            continue;
        rest = rest.mid(7);
        while (!rest.isEmpty() && (rest.front() == u' ' || rest.front() == u'='))
            rest = rest.mid(1);
        // The name is compared case-sensitively and as a beginning, so text after it on the line
        // does not matter.
        if (rest.startsWith(name))
            return true;
    }
    // For a file without a line `message` stays untouched; ImportExchangeFile takes the empty
    // message as its sign to report an empty file.
    if (anyLine && message)
        *message = QStringLiteral("Section %1 not found").arg(name);
    return false;
}

bool TPackageReader::ReadTableHeader(QString& table, QString& options)
{
    QString line;
    // Every line that is not a header is passed over, including the rows of a block the caller
    // chose not to read.
    while (ReadLine(line)) {
        const QString t = line.trimmed();
        if (t.startsWith(QStringLiteral("=== END-OF-")) ||
            t.startsWith(QStringLiteral("[=== END-OF-EXPORT")))
            FEndSeen = true;
        // A lone "(" both starts and ends with the bracket; the length test keeps it from being
        // taken as a header.
        if (t.size() < 2 || !t.startsWith(u'(') || !t.endsWith(u'('))
            continue;
        FEndSeen = false;
        const QString inner = t.mid(1, t.size() - 2);
        // "(JOBS[truncate=yes](" gives the table JOBS and the options "[truncate=yes]". Without a
        // closing bracket the options run to the end.
        const qsizetype open = inner.indexOf(u'[');
        if (open < 0) {
            table = inner.trimmed();
            options.clear();
        } else {
            table = inner.left(open).trimmed();
            const qsizetype close = inner.indexOf(u']', open);
            options = close < 0 ? inner.mid(open) : inner.mid(open, close - open + 1);
        }
        return true;
    }
    return false;
}

bool TPackageReader::ReadWholeRecord(QString& line)
{
    // Gathered as the file's bytes and decoded once: each line is searched once for the
    // terminator, which holds no line break and so never spans two lines. The lines of a row are
    // joined without their line breaks, as every installation reads them (a long text, whose
    // line breaks matter, travels encoded and so on one line).
    static const QByteArray terminator = ToPackageBytes(PackageRecordTerminator);
    // Equal lengths are taken to mean that `line` is the line just read, so the caller must not
    // pass another one. Using the stored bytes also spares encoding the text again.
    QByteArray row = line.size() == FLastBytes.size() ? FLastBytes : ToPackageBytes(line);
    qsizetype at = row.indexOf(terminator);
    QByteArray next;
    while (at < 0) {
        // `line` still holds the row's beginning here, which ImportBlocks shows in its message.
        if (!ReadBytes(next))
            return false;
        // ReadBytes limits single lines only; this holds the joined row to the same limit, before
        // it is copied.
        if (row.size() + next.size() > FMaxRowBytes)
            TooLong();
        const qsizetype from = row.size();
        // Grown by doubling, so a row of many lines is copied a bounded number of times.
        if (row.size() + next.size() > row.capacity())
            row.reserve(2 * (row.size() + next.size()));
        row += next;
        at = row.indexOf(terminator, from);
    }
    // Whatever follows the terminator on its line is dropped with it.
    row.truncate(at);
    line = FromPackageBytes(row);
    return true;
}
