/*
 * Turns the text of a schema description into a TSchemaDef and stops at the first fault with an
 * ESchemaError. ParseSchema drives the work: the table files come first, because row files are
 * checked against the columns they define, and the order text comes last, moving the row sets into
 * their final sequence. The parsing helpers share the one TSchemaDef being filled. The lookup
 * methods hand out pointers into its vectors, so such a pointer holds only while the structure
 * stays unchanged. Schema463 runs all this over the program's resources and keeps the result until
 * the program ends.
 */
#include "SchemaDef.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>
#include <QSet>

#include <cstdlib>

namespace {

[[noreturn]] void Fault(const QString& file, int line, const QString& what)
{
    throw ESchemaError(QStringLiteral("%1:%2: %3").arg(file).arg(line).arg(what));
}

QString StripComment(const QString& line, const QString& marker)
{
    const int at = line.indexOf(marker);
    return at < 0 ? line : line.left(at);
}

// Groups: 1 name, 2 type, 3 length, 4 scale, 5 NOT NULL, 7 the default literal, 8 PRIMARY KEY.
// "PRICE NUMBER(12,2) NOT NULL DEFAULT 0" gives PRICE, NUMBER, 12, 2, the NOT NULL text, 0 and an
// empty group 8. The clauses must stand in this order, and a default can only be numeric.
const QRegularExpression& ColumnPattern()
{
    static const QRegularExpression re(QStringLiteral(
        R"(^([A-Z][A-Z0-9_]*)\s+(NUMBER|INTEGER|VARCHAR2|VARCHAR|CHAR|DATE|LONG RAW|LONG))"
        R"((?:\((\d+)(?:,\s*(\d+))?\))?((?:\s+NOT NULL)?)((?:\s+DEFAULT\s+(-?[0-9.]+))?))"
        R"(((?:\s+PRIMARY KEY)?)$)"));
    return re;
}

// An unknown word would come back as the enum's zero value, Number, without an error. So a type
// word added to ColumnPattern needs an entry here too.
TOraType TypeFromWord(const QString& word)
{
    static const QHash<QString, TOraType> types{{QStringLiteral("NUMBER"), TOraType::Number},
                                                {QStringLiteral("INTEGER"), TOraType::Integer},
                                                {QStringLiteral("VARCHAR2"), TOraType::Varchar2},
                                                {QStringLiteral("VARCHAR"), TOraType::Varchar},
                                                {QStringLiteral("CHAR"), TOraType::Char},
                                                {QStringLiteral("DATE"), TOraType::Date},
                                                {QStringLiteral("LONG"), TOraType::Long},
                                                {QStringLiteral("LONG RAW"), TOraType::LongRaw}};
    return types.value(word);
}

// Empty parts are kept on purpose: "A,,B" gives an empty middle name, which the callers' column
// checks then refuse.
QStringList SplitNames(const QString& text)
{
    QStringList names;
    for (const QString& part : text.split(u','))
        names << part.trimmed();
    return names;
}

bool IsName(const QString& text)
{
    static const QRegularExpression re(QStringLiteral("^[A-Z][A-Z0-9_]*$"));
    return re.match(text).hasMatch();
}

// Reads one file line by line and adds to what earlier files left in the schema. An indented line
// belongs to the open table; an unindented one is a TABLE, INDEX or SEQUENCE statement.
void ParseTableFile(const QString& file, const QString& text, TSchemaDef& schema)
{
    static const QRegularExpression tableRe(QStringLiteral(R"(^TABLE\s+([A-Z][A-Z0-9_]*)$)"));
    static const QRegularExpression indexRe(QStringLiteral(
        R"(^(UNIQUE\s+)?INDEX\s+([A-Z][A-Z0-9_]*)\s+ON\s+([A-Z][A-Z0-9_]*)\s*\((.*)\)$)"));
    static const QRegularExpression seqRe(
        QStringLiteral(R"(^SEQUENCE\s+([A-Z][A-Z0-9_]*)\s+START\s+(-?\d+)$)"));
    static const QRegularExpression pkRe(QStringLiteral(R"(^PRIMARY KEY\s*\(([^)]*)\)$)"));

    TTableDef* current = nullptr;
    const QStringList lines = text.split(u'\n');
    for (int i = 0; i < lines.size(); ++i) {
        const int lineNo = i + 1;
        const QString raw = StripComment(lines[i], QStringLiteral("--"));
        // The untrimmed text is kept beside the trimmed one because the leading space decides what
        // kind of line it is. Trimming also drops a carriage return at the line's end.
        const QString line = raw.trimmed();
        // A blank or comment-only line leaves the current table open. Past this check raw has at
        // least one character, so raw.at(0) is within range.
        if (line.isEmpty())
            continue;
        const bool indented = raw.at(0).isSpace();
        if (indented) {
            if (!current)
                Fault(file, lineNo, QStringLiteral("a column outside a table"));
            if (const auto m = pkRe.match(line); m.hasMatch()) {
                if (!current->PrimaryKey.isEmpty())
                    Fault(file, lineNo,
                          QStringLiteral("a second primary key of %1").arg(current->Name));
                // The names are not looked up yet, since the key line may stand above its columns.
                // ParseSchema checks them once all files are read.
                current->PrimaryKey = SplitNames(m.captured(1));
                continue;
            }
            const auto m = ColumnPattern().match(line);
            if (!m.hasMatch())
                Fault(file, lineNo, QStringLiteral("not a column: %1").arg(line));
            TColumnDef col;
            col.Name = m.captured(1);
            col.Type = TypeFromWord(m.captured(2));
            col.Length = m.captured(3).isEmpty() ? 0 : m.captured(3).toInt();
            col.Scale = m.captured(4).isEmpty() ? 0 : m.captured(4).toInt();
            col.NotNull = !m.captured(5).trimmed().isEmpty();
            col.Default = m.captured(7);
            // Group 8 holds the clause with its leading space, or nothing, so text left after
            // trimming means the clause was there.
            col.PrimaryKey = !m.captured(8).trimmed().isEmpty();
            const bool sized = col.Type == TOraType::Varchar || col.Type == TOraType::Char;
            const bool unsized = col.Type == TOraType::Integer || col.Type == TOraType::Date ||
                                 col.Type == TOraType::Long || col.Type == TOraType::LongRaw;
            // VARCHAR and CHAR must have a size; INTEGER, DATE, LONG and LONG RAW take none.
            // VARCHAR2 may go either way, and a scale belongs to NUMBER alone, so VARCHAR2(10,2)
            // is refused.
            if ((sized && col.Length == 0) || (unsized && col.Length != 0) ||
                (col.Type != TOraType::Number && !m.captured(4).isEmpty()))
                Fault(file, lineNo, QStringLiteral("wrong size for the type: %1").arg(line));
            if (current->Column(col.Name))
                Fault(file, lineNo, QStringLiteral("column %1 twice").arg(col.Name));
            if (col.PrimaryKey) {
                if (!current->PrimaryKey.isEmpty())
                    Fault(file, lineNo,
                          QStringLiteral("a second primary key of %1").arg(current->Name));
                // The inline form fills the same list as a PRIMARY KEY line, so either form after
                // the other is caught as a second key.
                current->PrimaryKey = {col.Name};
            }
            current->Columns.append(col);
            continue;
        }
        // Cleared before a new table is appended, because growing the vector can move its elements
        // and leave this pointer dangling.
        current = nullptr;
        if (const auto m = tableRe.match(line); m.hasMatch()) {
            if (schema.Table(m.captured(1)))
                Fault(file, lineNo, QStringLiteral("table %1 twice").arg(m.captured(1)));
            TTableDef table;
            table.Name = m.captured(1);
            table.Source = file;
            schema.Tables.append(table);
            // Points at the stored copy, not the local one, so the columns that follow land in the
            // schema.
            current = &schema.Tables.last();
        } else if (const auto mi = indexRe.match(line); mi.hasMatch()) {
            TIndexDef index;
            index.Unique = !mi.captured(1).isEmpty();
            index.Name = mi.captured(2);
            index.Table = mi.captured(3);
            index.Columns = SplitNames(mi.captured(4));
            // The table must already be known: declared higher up in this file, or in a file whose
            // name sorts earlier.
            const TTableDef* table = schema.Table(index.Table);
            if (!table)
                Fault(file, lineNo,
                      QStringLiteral("index on an unknown table %1").arg(index.Table));
            for (const QString& c : index.Columns) {
                // A column, or the upper-cased column: UPPER(NAME).
                static const QRegularExpression upperRe(
                    QStringLiteral(R"(^UPPER\(([A-Z][A-Z0-9_]*)\)$)"));
                const auto mu = upperRe.match(c);
                // Only the bare column is looked up. For UPPER(NAME) that is NAME, while
                // index.Columns keeps the whole expression as written.
                const QString column = mu.hasMatch() ? mu.captured(1) : c;
                if (!table->Column(column))
                    Fault(file, lineNo, QStringLiteral("index on an unknown column %1").arg(c));
            }
            // Index names must be unique across the whole schema, not just within their table.
            for (const TIndexDef& other : schema.Indexes)
                if (other.Name == index.Name)
                    Fault(file, lineNo, QStringLiteral("index %1 twice").arg(index.Name));
            schema.Indexes.append(index);
        } else if (const auto ms = seqRe.match(line); ms.hasMatch()) {
            if (schema.Sequence(ms.captured(1)))
                Fault(file, lineNo, QStringLiteral("sequence %1 twice").arg(ms.captured(1)));
            TSequenceDef seq;
            seq.Name = ms.captured(1);
            seq.Start = ms.captured(2).toLongLong();
            // The last table read so far, which may come from an earlier file when this one has
            // not declared a table yet. Empty when there is none at all.
            seq.Table = schema.Tables.isEmpty() ? QString() : schema.Tables.last().Name;
            schema.Sequences.append(seq);
        } else {
            Fault(file, lineNo, QStringLiteral("not a statement: %1").arg(line));
        }
        // Indexes and sequences do not end the table above for columns: a column must follow its
        // TABLE line directly, which keeps a table's columns in one place.
    }
}

// "| 1 | | A |" becomes "1", NULL, "A". The caller has already made sure of the leading bar. A bar
// always separates cells, so a value cannot contain one.
QStringList SplitCells(const QString& line)
{
    QString body = line.trimmed();
    body = body.mid(1);
    // Without this the closing bar would add one more NULL cell, and the count would no longer
    // match the header.
    if (body.endsWith(u'|'))
        body.chop(1);
    QStringList cells;
    for (const QString& cell : body.split(u'|')) {
        const QString value = cell.trimmed();
        // An empty cell is turned into a null QString explicitly, because CheckCell and the
        // readers of the rows tell NULL by isNull.
        cells << (value.isEmpty() ? QString() : value);
    }
    return cells;
}

void CheckCell(const QString& file, int lineNo, const TColumnDef& col, const QString& value)
{
    // NULL passes for a column of any type, so a DATE or LONG RAW column may be named in the
    // header as long as its cells are empty. NOT NULL is not looked at here.
    if (value.isNull())
        return;
    if (col.IsNumber()) {
        bool ok = false;
        // For NUMBER(5) "1.5" is refused, as it is no whole number; for NUMBER(5,2) or a plain
        // NUMBER it passes as a double.
        if (col.IsWholeNumber())
            value.toLongLong(&ok);
        else
            value.toDouble(&ok);
        if (!ok)
            Fault(file, lineNo, QStringLiteral("%1 is not a number for %2").arg(value, col.Name));
        // Counts digits without the sign: -12345 fits NUMBER(5), 123456 does not. A 64-bit value
        // has at most 19 digits, so a precision of 19 or more cannot be exceeded.
        if (col.IsWholeNumber() && col.Length > 0 && col.Length < 19 &&
            QString::number(std::abs(value.toLongLong())).size() > col.Length)
            Fault(file, lineNo, QStringLiteral("%1 is too long for %2").arg(value, col.Name));
    } else if (col.IsText()) {
        // Text with no declared size, which includes LONG, is held to 255 characters.
        const int size = col.Length > 0 ? col.Length : 255;
        if (value.size() > size)
            Fault(file, lineNo,
                  QStringLiteral("the text of %1 is longer than %2").arg(col.Name).arg(size));
    } else {
        Fault(file, lineNo,
              QStringLiteral("fixed rows cannot give %1 (%2)").arg(col.Name, col.OracleType()));
    }
}

// The file's base name is the table name. The first line that starts with a bar is the header, and
// each later one is a row with as many cells.
TRowSetDef ParseRowFile(const QString& file, const QString& text, const TSchemaDef& schema)
{
    TRowSetDef set;
    set.Table = QFileInfo(file).completeBaseName();
    const TTableDef* table = schema.Table(set.Table);
    if (!table)
        Fault(file, 1, QStringLiteral("rows of an unknown table %1").arg(set.Table));
    QVector<const TColumnDef*> cols;
    const QStringList lines = text.split(u'\n');
    QSet<QString> keys;
    for (int i = 0; i < lines.size(); ++i) {
        const int lineNo = i + 1;
        const QString line = lines[i].trimmed();
        // A # starts a comment only at the beginning of a line; inside a row it is part of the
        // cell.
        if (line.isEmpty() || line.startsWith(u'#'))
            continue;
        if (!line.startsWith(u'|'))
            Fault(file, lineNo, QStringLiteral("not a row: %1").arg(line));
        const QStringList cells = SplitCells(line);
        if (set.Columns.isEmpty()) {
            for (const QString& name : cells) {
                const TColumnDef* col = table->Column(name);
                if (!col)
                    Fault(file, lineNo, QStringLiteral("%1 has no column %2").arg(set.Table, name));
                if (set.Columns.contains(name))
                    Fault(file, lineNo, QStringLiteral("column %1 twice").arg(name));
                set.Columns << name;
                // Kept in step with set.Columns, so that cell c of a row is checked against
                // cols[c].
                cols << col;
            }
            continue;
        }
        if (cells.size() != set.Columns.size())
            Fault(file, lineNo,
                  QStringLiteral("%1 cells where the header names %2")
                      .arg(cells.size())
                      .arg(set.Columns.size()));
        for (int c = 0; c < cells.size(); ++c)
            CheckCell(file, lineNo, *cols[c], cells[c]);
        // Rows of one file are keyed by their first column where that is the table's key.
        if (table->PrimaryKey == QStringList{set.Columns.first()}) {
            if (keys.contains(cells.first()))
                Fault(file, lineNo, QStringLiteral("key %1 twice").arg(cells.first()));
            keys.insert(cells.first());
        }
        set.Rows.append(cells);
    }
    // A file with a header and no rows is accepted and gives an empty set; one with only comments
    // is not.
    if (set.Columns.isEmpty())
        Fault(file, 1, QStringLiteral("no header line"));
    return set;
}

// Read without text mode, so carriage returns stay in the text; the parsers trim them away line by
// line.
QString ReadResource(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        throw ESchemaError(QStringLiteral("cannot read %1").arg(path));
    return QString::fromUtf8(f.readAll());
}

} // namespace

QString TColumnDef::OracleType() const
{
    static const QHash<TOraType, QString> words{{TOraType::Number, QStringLiteral("NUMBER")},
                                                {TOraType::Integer, QStringLiteral("INTEGER")},
                                                {TOraType::Varchar2, QStringLiteral("VARCHAR2")},
                                                {TOraType::Varchar, QStringLiteral("VARCHAR")},
                                                {TOraType::Char, QStringLiteral("CHAR")},
                                                {TOraType::Date, QStringLiteral("DATE")},
                                                {TOraType::Long, QStringLiteral("LONG")},
                                                {TOraType::LongRaw, QStringLiteral("LONG RAW")}};
    QString text = words.value(Type);
    // A scale of 0 is not printed, so NUMBER(12,0) comes out as "NUMBER(12)".
    if (Length > 0)
        text += Scale > 0 ? QStringLiteral("(%1,%2)").arg(Length).arg(Scale)
                          : QStringLiteral("(%1)").arg(Length);
    return text;
}

bool TColumnDef::IsText() const
{
    return Type == TOraType::Varchar2 || Type == TOraType::Varchar || Type == TOraType::Char ||
           Type == TOraType::Long;
}

// A NUMBER without a precision does not count, since Oracle lets it hold fractions.
bool TColumnDef::IsWholeNumber() const
{
    return Type == TOraType::Integer || (Type == TOraType::Number && Length > 0 && Scale == 0);
}

const TColumnDef* TTableDef::Column(const QString& name) const
{
    for (const TColumnDef& c : Columns)
        if (c.Name.compare(name, Qt::CaseInsensitive) == 0)
            return &c;
    return nullptr;
}

// Compares exactly, case included, unlike the lookups by name. value(0) gives a null string for a
// row without cells instead of reading out of range.
const QStringList* TRowSetDef::FindRow(const QString& key) const
{
    for (const QStringList& row : Rows)
        if (row.value(0) == key)
            return &row;
    return nullptr;
}

const TTableDef* TSchemaDef::Table(const QString& name) const
{
    for (const TTableDef& t : Tables)
        if (t.Name.compare(name, Qt::CaseInsensitive) == 0)
            return &t;
    return nullptr;
}

const TSequenceDef* TSchemaDef::Sequence(const QString& name) const
{
    for (const TSequenceDef& s : Sequences)
        if (s.Name.compare(name, Qt::CaseInsensitive) == 0)
            return &s;
    return nullptr;
}

const TRowSetDef* TSchemaDef::RowSet(const QString& table) const
{
    for (const TRowSetDef& r : RowSets)
        if (r.Table.compare(table, Qt::CaseInsensitive) == 0)
            return &r;
    return nullptr;
}

TSchemaDef ParseSchema(const QMap<QString, QString>& tableFiles,
                       const QMap<QString, QString>& rowFiles, const QString& orderText)
{
    TSchemaDef schema;
    for (auto it = tableFiles.cbegin(); it != tableFiles.cend(); ++it)
        ParseTableFile(it.key(), it.value(), schema);
    // Waits until all table files are read, when each table has its full list of columns. An empty
    // name from "PRIMARY KEY ()" is caught here as an unknown column.
    for (const TTableDef& t : schema.Tables) {
        if (t.Columns.isEmpty())
            Fault(t.Source, 0, QStringLiteral("table %1 has no columns").arg(t.Name));
        for (const QString& c : t.PrimaryKey)
            if (!t.Column(c))
                Fault(t.Source, 0,
                      QStringLiteral("primary key of %1 on an unknown column %2").arg(t.Name, c));
    }

    QMap<QString, TRowSetDef> sets;
    for (auto it = rowFiles.cbegin(); it != rowFiles.cend(); ++it) {
        TRowSetDef set = ParseRowFile(it.key(), it.value(), schema);
        sets.insert(set.Table, set);
    }
    const QString orderFile = QStringLiteral("order.txt");
    const QStringList orderLines = orderText.split(u'\n');
    for (int i = 0; i < orderLines.size(); ++i) {
        const QString name = StripComment(orderLines[i], QStringLiteral("#")).trimmed();
        if (name.isEmpty())
            continue;
        if (!IsName(name) || !sets.contains(name))
            Fault(orderFile, i + 1, QStringLiteral("no row file for %1").arg(name));
        // take removes the set from the map. A table listed twice therefore fails at its second
        // line, and whatever remains after the loop was never listed.
        schema.RowSets.append(sets.take(name));
    }
    if (!sets.isEmpty())
        Fault(orderFile, 0,
              QStringLiteral("row files not in the order: %1").arg(sets.keys().join(u',')));
    return schema;
}

const TSchemaDef& Schema463()
{
    // A local static is initialized once, even when several threads call at the same time. If
    // parsing throws, it stays uninitialized and the next call tries again.
    static const TSchemaDef schema = [] {
        QMap<QString, QString> tableFiles;
        QMap<QString, QString> rowFiles;
        const QDir defDir(QStringLiteral(":/schema/def"));
        for (const QString& name :
             defDir.entryList({QStringLiteral("*.tbl")}, QDir::Files, QDir::Name))
            tableFiles.insert(name, ReadResource(defDir.filePath(name)));
        const QDir rowDir(QStringLiteral(":/schema/rows"));
        for (const QString& name :
             rowDir.entryList({QStringLiteral("*.rows")}, QDir::Files, QDir::Name))
            rowFiles.insert(name, ReadResource(rowDir.filePath(name)));
        // Checked first so that a program built without these resources says so plainly, before
        // the read of order.txt can fail with a less telling message.
        if (tableFiles.isEmpty())
            throw ESchemaError(
                QStringLiteral("the schema description is not built into the program"));
        return ParseSchema(tableFiles, rowFiles,
                           ReadResource(rowDir.filePath(QStringLiteral("order.txt"))));
    }();
    return schema;
}
