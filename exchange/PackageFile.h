#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QVector>

#include <functional>
#include <optional>
#include <set>
#include <stdexcept>

class QIODevice;
class TDatabase;
class TQuery;

// Exchange packages (".pkg") carry rows of database tables from one installation to another with
// their keys unchanged. A package is text in cp1251, lines ended by CR LF:
//
//   [=== SECTION === name]
//   (TABLE(                     one block per table
//   COL1<TAB>COL2...            the table's columns
//   value<TAB>value...</nыЪ>    one row; a value may span lines, the terminator ends the row
//   ))
//   [=== END-OF-SECTION === name]
//
// Dates are written "dd.mm.yyyy" (with the time when there is one), numbers with the decimal
// comma the other installations' workstations write, raw bytes and long texts as "<BLOB>" hex.
// These functions only write and read the format: what a package holds, and how its rows are
// checked and stored, belongs to the export and import that use them.

// A package could not be written or read (the device's own message).
class EPackageError : public std::runtime_error
{
public:
    explicit EPackageError(const QString& message)
        : std::runtime_error(message.toStdString()), Message(message)
    {}
    QString Message;
};

// The six bytes 3C 2F 6E FB DA 3E that end a row, as text.
extern const QString PackageRecordTerminator;
// The most table blocks an import takes from one file.
constexpr int MaxPackageBlocks = 33;
// The longest row a reader takes, all its lines together, in bytes of the file: room for a
// picture or a long text of some tens of megabytes. A longer one refuses the file.
constexpr qint64 MaxPackageRowBytes = 64 * 1024 * 1024;

// Text in the packages' code page; characters it has no byte for become "?".
QByteArray ToPackageBytes(const QString& text);
QString FromPackageBytes(const QByteArray& bytes);

// How a column's values are written.
enum class TPackageValueKind { Text, Number, Date, Bytes, LongText };

// The kind of each column of a table as the schema describes it; a column the schema does not
// know is told by its value (bytes or text).
QVector<TPackageValueKind> PackageColumnKinds(const QString& table, const QStringList& columns);
// A value as a package writes it; empty for null.
QString PackageValueText(const QVariant& value, TPackageValueKind kind);
// The reverse for numbers and dates: either decimal separator; nullopt when the text is not one.
std::optional<double> ParsePackageNumber(QStringView text);
std::optional<QDateTime> ParsePackageDateTime(QStringView text);

// The ordered, distinct keys of the rows a package takes from a table. Two keys less than 0.1
// apart are one key. The keys are handed out in chunks of at most 254 for the statements that
// read the rows.
class TKeyList
{
public:
    static constexpr int ChunkSize = 254;

    // Appends a new key and starts handing out from the first one again; false when it is known.
    bool AddKey(double key);
    bool IsNewKey(double key) const;
    bool AtEnd() const { return FCursor >= FKeys.size(); }
    void Rewind() { FCursor = 0; }
    // The next keys, as whole numbers, at most ChunkSize of them; empty at the end.
    QVector<qint64> NextChunk();
    // Opens the query and adds the column's value of every row that holds a key other than 0;
    // closes the query.
    void CollectKeys(TQuery& query, const QString& column);
    // Adds the column's value of the query's current row when it holds a key other than 0.
    void AddFieldKey(TQuery& query, const QString& column);
    const QVector<double>& Keys() const { return FKeys; }
    int Count() const { return int(FKeys.size()); }

private:
    QVector<double> FKeys;
    std::set<double> FSorted;
    qsizetype FCursor = 0;
};

class TPackageWriter
{
public:
    explicit TPackageWriter(QIODevice* device);

    void WriteLine(const QString& line);
    void WriteSection(const QString& name);    // "=== SECTION === name"
    void WriteSectionEnd(const QString& name); // "=== END-OF-SECTION === name"
    void WriteTableHeader(const QString& table, const QStringList& columns);
    // The values joined by TAB and ended by the terminator; line breaks inside are written CR LF.
    void WriteRow(const QStringList& values);
    void WriteTableEnd();

private:
    QIODevice* FDevice;
};

// An open query as one block of `table`; nothing at all when it has no row. Returns the rows.
int ExportDataSet(TPackageWriter& writer, const QString& table, TQuery& query);
// The rows of `table` whose `keyColumn` is in the list, read in chunks of bound keys, as one
// block (none when no row is found). Returns the rows written.
// `visit`, when given, sees every row written (a package collects the keys of the next blocks
// from all of them).
using TRowVisitor = std::function<void(TQuery& row)>;
int ExportTableByKeys(TPackageWriter& writer, TDatabase* db, const QString& table,
                      const QString& keyColumn, TKeyList& keys, const TRowVisitor& visit = {});

// The columns of a table as the database has them, upper-cased (the table name is the caller's,
// checked as an identifier).
QStringList DatabaseColumns(TDatabase* db, const QString& table);

// Splits a row at its TABs; the text after the last TAB is an item only when it is not empty.
QStringList SplitTabFields(const QString& line);

// Reads a package line by line, each line once: the time is linear in the file and the memory
// bounded by the longest row. A line or row longer than the limit throws EPackageError.
class TPackageReader
{
public:
    explicit TPackageReader(QIODevice* device, qint64 maxRowBytes = MaxPackageRowBytes);

    // The next line without its line end; false at the end of the file.
    bool ReadLine(QString& line);
    // Reads on to the section line of `name`; true at once for an empty name. When the file ends
    // first, `message` gets "Section <name> not found" (nothing for an empty file).
    bool FindSection(const QString& name, QString* message = nullptr);
    // Reads on to the next table header: the name, and the options with their brackets.
    bool ReadTableHeader(QString& table, QString& options);
    // Completes the row that `line` (the line just read) starts: following lines are joined to it
    // without their line breaks until the terminator, which is cut. False when the file ended
    // before the terminator.
    bool ReadWholeRecord(QString& line);
    int LineNumber() const { return FLineNumber; }
    // True when, since the last table header, ReadTableHeader passed a line that closes a package
    // ("=== END-OF-SECTION ===", "=== END-OF-FILE ===", "[=== END-OF-EXPORT ===]"): a file
    // read to its end without one was cut short.
    bool PackageEndSeen() const { return FEndSeen; }

private:
    bool ReadBytes(QByteArray& bytes);
    [[noreturn]] void TooLong() const;
    QIODevice* FDevice;
    qint64 FMaxRowBytes;
    int FLineNumber = 0;
    bool FEndSeen = false;
    QByteArray FLastBytes; // the last line as the file holds it
    QByteArray FPiece;     // one buffer for every piece read, allocated once
};
