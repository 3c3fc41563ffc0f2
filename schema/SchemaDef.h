#pragma once

#include <QMap>
#include <QString>
#include <QStringList>
#include <QVector>

#include <stdexcept>

// The schema as described in schema/def/*.tbl and schema/rows/*.rows (format in schema/README.md),
// parsed into plain structures. Everything that creates or checks a database reads it from here.

// A fault in the description itself: the file and line, and what is wrong there.
class ESchemaError : public std::runtime_error
{
public:
    explicit ESchemaError(const QString& message)
        : std::runtime_error(message.toStdString()), Message(message)
    {}
    QString Message;
};

enum class TOraType { Number, Integer, Varchar2, Varchar, Char, Date, Long, LongRaw };

struct TColumnDef
{
    QString Name;
    TOraType Type = TOraType::Number;
    int Length = 0; // NUMBER precision or text size; 0 when none is given
    int Scale = 0;  // NUMBER(p,s)
    bool NotNull = false;
    QString Default; // the literal as written, empty when none
    bool PrimaryKey = false;

    // The Oracle type as the description writes it ("NUMBER(12)", "VARCHAR2", "LONG RAW").
    QString OracleType() const;
    bool IsText() const;
    bool IsDate() const { return Type == TOraType::Date; }
    bool IsBlob() const { return Type == TOraType::LongRaw; }
    // Whole numbers: INTEGER and NUMBER(p) without a scale.
    bool IsWholeNumber() const;
    bool IsNumber() const { return Type == TOraType::Number || Type == TOraType::Integer; }
};

struct TTableDef
{
    QString Name;
    QString Source; // "core.tbl", where a reader finds it
    QVector<TColumnDef> Columns;
    QStringList PrimaryKey; // declared primary key columns, empty when none

    const TColumnDef* Column(const QString& name) const;
};

struct TIndexDef
{
    QString Name;
    QString Table;
    QStringList Columns;
    bool Unique = false;
};

struct TSequenceDef
{
    QString Name;
    qint64 Start = 100;
    QString Table; // the table it stands beside in the description
};

// Fixed rows of one table. A null QString in a row is NULL.
struct TRowSetDef
{
    QString Table;
    QStringList Columns;
    QVector<QStringList> Rows;

    int ColumnIndex(const QString& column) const { return Columns.indexOf(column); }
    // The row whose first column holds `key`, or nullptr.
    const QStringList* FindRow(const QString& key) const;
};

struct TSchemaDef
{
    QVector<TTableDef> Tables;
    QVector<TIndexDef> Indexes;
    QVector<TSequenceDef> Sequences;
    QVector<TRowSetDef> RowSets; // in the order they are written

    const TTableDef* Table(const QString& name) const;
    const TSequenceDef* Sequence(const QString& name) const;
    const TRowSetDef* RowSet(const QString& table) const;
};

// Parses the description. `tableFiles` and `rowFiles` map a file name to its text; `orderText`
// lists the row files' tables in the order they are written (every row file must be listed).
// Checks what can be checked without a database (names, references between the parts, cell
// counts, numbers, text sizes) and throws ESchemaError naming the file and line of a fault.
TSchemaDef ParseSchema(const QMap<QString, QString>& tableFiles,
                       const QMap<QString, QString>& rowFiles, const QString& orderText);

// The description of version 463, read once from the program's resources.
const TSchemaDef& Schema463();
