/*
 * Writes chosen tables to a dump file and refills database tables from such a file. DumpService
 * picks the implementation by engine: PostgreSQL works through pg_dump and pg_restore, SQLite
 * through a second database file. Both readers deliver TDumpData with upper-case table and column
 * names, the PostgreSQL one by way of ParseCopyText. ReplaceTablesFromDump then checks the names
 * against the package and the database before it clears and fills the tables under one transaction
 * scope. Exports go to a .part file first, which takes the final name only when it is complete.
 */
#include "exchange/Dump.h"

#include "core/db/DbError.h"
#include "core/db/Query.h"
#include "core/lib/ToolProcess.h"
#include "core/shell/ServiceFunctions.h"
#include "exchange/BlobText.h"
#include "exchange/PackageFile.h"
#include "schema/SchemaDef.h"
#include "schema/SchemaSql.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include <atomic>
#include <cmath>

namespace {

// Holds the service set by SetDumpService. It is returned by reference so that the setter can
// assign to it; null means the choice by engine applies.
IDumpService*& Installed()
{
    static IDumpService* service = nullptr;
    return service;
}

QString NextConnectionName()
{
    // Atomic, so two threads asking at once still get different connection names.
    static std::atomic<int> counter{0};
    return QStringLiteral("KARVELIN_DUMP_%1").arg(++counter);
}

// QFile::rename does not overwrite, so the old file has to go first. Either failure deletes the
// partial file and throws, so no .part file is meant to stay behind.
void ReplaceFile(const QString& partial, const QString& fileName)
{
    if (QFile::exists(fileName) && !QFile::remove(fileName)) {
        QFile::remove(partial);
        throw EPackageError(QStringLiteral("Файл %1 не может быть заменен.").arg(fileName));
    }
    if (!QFile::rename(partial, fileName)) {
        QFile::remove(partial);
        throw EPackageError(QStringLiteral("Файл %1 не может быть записан.").arg(fileName));
    }
}

// Runs a client tool without a shell and waits for it; its output, or EPackageError.
QByteArray RunTool(const QString& tool, const QStringList& args, const QProcessEnvironment& env,
                   const QString& failure)
{
    const QString program = PgToolProgram(tool);
    // Checked before the start, so that a missing tool gets its own message rather than a general
    // start error.
    if (program.isEmpty() || !QFileInfo(program).isExecutable())
        throw EPackageError(failure + QStringLiteral(" Программа %1 не найдена.").arg(tool));
    QProcess process;
    process.setProgram(program);
    process.setArguments(args);
    process.setProcessEnvironment(env);
    process.start();
    if (!process.waitForStarted(30000))
        throw EPackageError(
            failure +
            QStringLiteral(" Программа %1 не запущена: %2").arg(tool, process.errorString()));
    const TToolOutput output = WaitForToolEnd(process);
    const QString errors = QString::fromLocal8Bit(output.Err).trimmed();
    // Success needs both a normal exit and code 0. For the message the tool's own error text comes
    // first; the exit code is used only when that text is blank.
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        throw EPackageError(
            failure + u' ' +
            (errors.isEmpty()
                 ? QStringLiteral("%1 завершился с кодом %2.").arg(tool).arg(process.exitCode())
                 : errors));
    return output.Out;
}

class TPgDumpService : public IDumpService
{
public:
    void Export(TDatabase& db, const QVector<TPackageTable>& tables,
                const QString& fileName) override
    {
        const QString failure = QStringLiteral("Экспорт не выполнен.");
        TQuery q(&db);
        // The schema is asked of the live connection because the --table arguments below name each
        // table with its schema.
        q.SetSql(QStringLiteral("select current_schema()"));
        q.Open();
        const QString schema = q.Fields(0).AsString();
        q.Close();
        const QString partial = fileName + QStringLiteral(".part");
        QStringList args = PgDumpArguments(db.Params(), partial, schema);
        // Only rows are dumped, no table definitions: the import fills tables that already exist.
        args << QStringLiteral("--data-only");
        // PostgreSQL keeps unquoted names in lower case, so PERSONS in the schema public becomes
        // --table=public.persons.
        for (const TPackageTable& t : tables)
            args << QStringLiteral("--table=%1.%2").arg(schema, t.Name.toLower());
        try {
            RunTool(QStringLiteral("pg_dump"), args, PgDumpEnvironment(db.Params()), failure);
        } catch (...) {
            QFile::remove(partial);
            throw;
        }
        // A tool that ends with code 0 but leaves an empty or absent file still counts as a
        // failure. The test stands before ReplaceFile, so an earlier dump under the final name
        // survives it.
        if (QFileInfo(partial).size() <= 0) {
            QFile::remove(partial);
            throw EPackageError(failure + QStringLiteral(" Файл дампа пуст."));
        }
        ReplaceFile(partial, fileName);
    }

    TDumpData Read(TDatabase& db, const QString& fileName) override
    {
        if (!QFileInfo(fileName).isFile())
            throw EPackageError(QStringLiteral("Файл %1 не найден.").arg(fileName));
        // With --file=- and no target database, pg_restore restores nothing: it writes the SQL
        // script to its standard output, where the rows stand in COPY blocks. The connection
        // passed in supplies only the tool's environment.
        const QByteArray text =
            RunTool(QStringLiteral("pg_restore"),
                    {QStringLiteral("--data-only"), QStringLiteral("--file=-"), fileName},
                    PgDumpEnvironment(db.Params()), QStringLiteral("Импорт не выполнен."));
        return ParseCopyText(text);
    }
};

class TSQLiteDumpService : public IDumpService
{
public:
    void Export(TDatabase& db, const QVector<TPackageTable>& tables,
                const QString& fileName) override
    {
        const QString partial = fileName + QStringLiteral(".part");
        // A partial file left by an interrupted export would already hold tables, and creating
        // them again would fail.
        QFile::remove(partial);
        try {
            // Declared inside the try block, so the connection object is already destroyed when a
            // handler below removes its file.
            TDatabase dump(NextConnectionName());
            dump.Open(TConnectionParams::SQLiteFile(partial));
            // One transaction spans all tables; otherwise SQLite would commit each inserted row by
            // itself, which is far slower.
            dump.StartTransaction();
            for (const TPackageTable& t : tables) {
                // The table is created from the program's schema definition, not from the source
                // database, so a table unknown to the schema stops the export.
                const TTableDef* def = Schema463().Table(t.Name);
                if (!def)
                    throw EPackageError(
                        QStringLiteral("Таблица %1 не описана в схеме базы данных.").arg(t.Name));
                dump.Exec(CreateTableSql(*def, TEngine::SQLite));
                TQuery source(&db);
                source.SetSql(QStringLiteral("SELECT * FROM %1").arg(t.Name));
                source.Open();
                QStringList columns, marks;
                // Parameters are named by position, so the column names play no part in them:
                // three columns give ":V0, :V1, :V2".
                for (int i = 0; i < source.FieldCount(); ++i) {
                    columns << source.FieldName(i);
                    marks << QStringLiteral(":V%1").arg(i);
                }
                TQuery insert(&dump);
                insert.SetSql(QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                                  .arg(t.Name, columns.join(QStringLiteral(", ")),
                                       marks.join(QStringLiteral(", "))));
                for (source.First(); !source.Eof(); source.Next()) {
                    for (int i = 0; i < source.FieldCount(); ++i)
                        insert.SetParam(QStringLiteral("V%1").arg(i), source.Fields(i).Value());
                    insert.ExecSql();
                }
            }
            dump.Commit();
            // Closed before ReplaceFile, as an open file cannot be renamed on every platform.
            dump.Close();
        } catch (const EDatabaseError& e) {
            // Database errors are reported as package errors. Others, such as the one for an
            // undescribed table, pass on unchanged once the partial file is gone.
            QFile::remove(partial);
            throw EPackageError(QStringLiteral("Экспорт не выполнен. ") + e.Message);
        } catch (...) {
            QFile::remove(partial);
            throw;
        }
        ReplaceFile(partial, fileName);
    }

    TDumpData Read(TDatabase&, const QString& fileName) override
    {
        if (!QFileInfo(fileName).isFile())
            throw EPackageError(QStringLiteral("Файл %1 не найден.").arg(fileName));
        TDumpData data;
        try {
            TDatabase dump(NextConnectionName());
            TConnectionParams params = TConnectionParams::SQLiteFile(fileName);
            // Reading must not alter the user's file.
            params.Options = QStringLiteral("QSQLITE_OPEN_READONLY");
            dump.Open(params);
            TQuery tables(&dump);
            // Names beginning with "sqlite" belong to SQLite's internal tables, such as
            // sqlite_sequence, and are left out.
            tables.SetSql(QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table' "
                                         "AND name NOT LIKE 'sqlite%' ORDER BY name"));
            tables.Open();
            QStringList names;
            for (tables.First(); !tables.Eof(); tables.Next())
                names << tables.Fields(0).AsString();
            tables.Close();
            for (const QString& name : names) {
                // The name comes from the file and is put straight into the SELECT below, so
                // anything but a plain identifier is refused first.
                if (!TDatabase::IsIdentifier(name))
                    throw EPackageError(
                        QStringLiteral("Файл содержит таблицу с недопустимым именем."));
                TDumpTable table;
                // ReplaceTablesFromDump compares these names with an upper-case list and case
                // matters there.
                table.Name = name.toUpper();
                TQuery rows(&dump);
                rows.SetSql(QStringLiteral("SELECT * FROM %1").arg(name));
                rows.Open();
                for (int i = 0; i < rows.FieldCount(); ++i)
                    table.Columns << rows.FieldName(i).toUpper();
                for (rows.First(); !rows.Eof(); rows.Next()) {
                    QVector<QVariant> row;
                    for (int i = 0; i < rows.FieldCount(); ++i)
                        row << rows.Fields(i).Value();
                    table.Rows << row;
                }
                data << table;
            }
        } catch (const EDatabaseError& e) {
            throw EPackageError(QStringLiteral("Импорт не выполнен. Файл не прочитан: ") +
                                e.Message);
        }
        return data;
    }
};

// A value as the dump's text gives it, converted for its column.
QVariant ForColumn(const QVariant& value, const TColumnDef* column, const QString& table)
{
    // Only text needs converting. Nulls, values that already have a type and values without a
    // known column pass through as they are.
    if (value.isNull() || !column || value.typeId() != QMetaType::QString)
        return value;
    const QString text = value.toString();
    const auto bad = [&] {
        return EPackageError(QStringLiteral("Значение \"%1\" не подходит для поля %2 таблицы %3.")
                                 .arg(text.left(60), column->Name, table));
    };
    // PostgreSQL writes bytea as \x and two digits per byte: \x4142 gives the bytes 41 and 42,
    // "AB".
    if (column->IsBlob()) {
        if (!text.startsWith(QStringLiteral("\\x")))
            throw bad();
        return QByteArray::fromHex(text.mid(2).toLatin1());
    }
    if (column->IsDate()) {
        QString iso = text;
        // PostgreSQL puts a space between date and time; the parser is given the ISO form with T.
        // Text that still fails is tried as a date alone and takes the start of that day.
        iso.replace(u' ', u'T');
        QDateTime dt = QDateTime::fromString(iso, Qt::ISODateWithMs);
        if (!dt.isValid()) {
            const QDate d = QDate::fromString(text, Qt::ISODate);
            if (!d.isValid())
                throw bad();
            dt = d.startOfDay();
        }
        return dt;
    }
    if (column->IsNumber()) {
        bool ok = false;
        const double d = text.toDouble(&ok);
        if (!ok || !std::isfinite(d))
            throw bad();
        // Rounds to the nearest whole number, halves away from zero: 2.5 becomes 3 and -2.5
        // becomes -3.
        if (column->IsWholeNumber())
            return qint64(std::llround(d));
        return d;
    }
    return text;
}

} // namespace

IDumpService& DumpService(TEngine engine)
{
    // An installed service takes the place of both built-in ones, whatever the engine.
    if (Installed())
        return *Installed();
    static TPgDumpService pg;
    static TSQLiteDumpService sqlite;
    if (engine == TEngine::SQLite)
        return sqlite;
    return pg;
}

// Returns the previous service so that the caller can put it back; null brings back the choice by
// engine. The pointer is only stored, never deleted here, so the service must outlive its use.
IDumpService* SetDumpService(IDumpService* service)
{
    IDumpService* previous = Installed();
    Installed() = service;
    return previous;
}

QString DumpExtension(TEngine engine)
{
    return engine == TEngine::SQLite ? QStringLiteral(".db") : QStringLiteral(".dmp");
}

// Returns the number of rows inserted; skipped rows are not counted. Names are checked in a first
// pass, while values are converted only during the inserts.
int ReplaceTablesFromDump(TDatabase& db, const TDumpData& data,
                          const QVector<TPackageTable>& packageTables)
{
    QStringList allowed;
    for (const TPackageTable& t : packageTables)
        allowed << t.Name.toUpper();
    // Everything is checked before anything changes.
    for (const TDumpTable& t : data) {
        if (!allowed.contains(t.Name))
            throw EPackageError(
                QStringLiteral(
                    "Файл содержит таблицу %1, которой нет в пакете: импорт не выполнен.")
                    .arg(t.Name));
        if (IsLoginTable(t.Name))
            throw EPackageError(QStringLiteral("Таблица %1 нужна для входа в программу и не "
                                               "заменяется: импорт не выполнен.")
                                    .arg(t.Name));
        // Column names go into the INSERT text, so each must be a plain identifier and exist in
        // the database's own table.
        const QStringList columns = DatabaseColumns(&db, t.Name);
        for (const QString& c : t.Columns)
            if (!TDatabase::IsIdentifier(c) || !columns.contains(c))
                throw EPackageError(
                    QStringLiteral("В таблице %1 нет поля \"%2\": импорт не выполнен.")
                        .arg(t.Name, c));
    }
    int rows = 0;
    TTransactionScope scope(&db);
    // Runs over the whole package, not just the tables in the file: a table the file lacks is
    // cleared too and gets no rows back.
    for (const QString& table : allowed)
        ClearPacTable(&db, table);
    for (const TDumpTable& t : data) {
        const TTableDef* def = Schema463().Table(t.Name);
        QStringList marks;
        for (int i = 0; i < t.Columns.size(); ++i)
            marks << QStringLiteral(":V%1").arg(i);
        // Stays -1 for other tables, and also when the file's PERSONS has no PER_NO column; the
        // filter below is then off.
        const int perNo =
            t.Name == u"PERSONS" ? int(t.Columns.indexOf(QStringLiteral("PER_NO"))) : -1;
        TQuery insert(&db);
        insert.SetSql(QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                          .arg(t.Name, t.Columns.join(QStringLiteral(", ")),
                               marks.join(QStringLiteral(", "))));
        for (const QVector<QVariant>& row : t.Rows) {
            // The program's own persons stayed in place.
            if (perNo >= 0 && row.value(perNo).toDouble() < 100)
                continue;
            // An unsuitable value throws from ForColumn here, after the clearing but before
            // scope.Commit.
            for (int i = 0; i < t.Columns.size(); ++i)
                insert.SetParam(
                    QStringLiteral("V%1").arg(i),
                    ForColumn(row.value(i), def ? def->Column(t.Columns[i]) : nullptr, t.Name));
            insert.ExecSql();
            ++rows;
        }
    }
    scope.Commit();
    return rows;
}

// Decodes one field of COPY text. Only a field that is exactly \N is null; an empty field gives an
// empty string.
QVariant DecodeCopyField(QStringView field, bool* isNull)
{
    if (isNull)
        *isNull = field == u"\\N";
    if (field == u"\\N")
        return QVariant();
    QString out;
    out.reserve(field.size());
    // Escapes decode to bytes of the text's encoding (UTF-8).
    QByteArray pending;
    const auto flush = [&] {
        if (!pending.isEmpty()) {
            out += QString::fromUtf8(pending);
            pending.clear();
        }
    };
    for (qsizetype i = 0; i < field.size(); ++i) {
        const QChar c = field[i];
        // A backslash at the very end has nothing to escape and is kept as it stands.
        if (c != u'\\' || i + 1 >= field.size()) {
            flush();
            out += c;
            continue;
        }
        const QChar e = field[++i];
        switch (e.unicode()) {
        case u'b':
            flush();
            out += u'\b';
            break;
        case u'f':
            flush();
            out += u'\f';
            break;
        case u'n':
            flush();
            out += u'\n';
            break;
        case u'r':
            flush();
            out += u'\r';
            break;
        case u't':
            flush();
            out += u'\t';
            break;
        case u'v':
            flush();
            out += u'\v';
            break;
        case u'x': {
            int value = 0, digits = 0;
            // Takes at most two digits: \x41 gives 4 * 16 + 1 = 65, "A". With no digit after it,
            // the x stands for itself.
            while (digits < 2 && i + 1 < field.size()) {
                const int d = HexDigitValue(field[i + 1]);
                if (d < 0)
                    break;
                value = value * 16 + d;
                ++digits;
                ++i;
            }
            if (digits == 0) {
                flush();
                out += u'x';
            } else {
                pending.append(char(value));
            }
            break;
        }
        default:
            // Up to three octal digits: \101 runs 1, 8, 65 and gives "A". Larger values keep only
            // their low byte.
            if (e >= u'0' && e <= u'7') {
                int value = e.unicode() - u'0';
                for (int k = 0;
                     k < 2 && i + 1 < field.size() && field[i + 1] >= u'0' && field[i + 1] <= u'7';
                     ++k)
                    value = value * 8 + (field[++i].unicode() - u'0');
                pending.append(char(value));
            } else {
                flush();
                out += e; // "\\" and any other escaped character stand for themselves
            }
        }
    }
    flush();
    return out;
}

// Walks the script line by line in two states: with current null it looks for a COPY header,
// otherwise each line is a row of that table. Splitting at line breaks works because COPY writes a
// break inside a value as \n.
TDumpData ParseCopyText(const QByteArray& text)
{
    TDumpData data;
    TDumpTable* current = nullptr;
    for (const QByteArray& raw : text.split('\n')) {
        QByteArray bytes = raw;
        // A carriage return within a value is escaped as \r, so a raw one here belongs to the line
        // ending.
        if (bytes.endsWith('\r'))
            bytes.chop(1);
        const QString line = QString::fromUtf8(bytes);
        if (!current) {
            if (!line.startsWith(QStringLiteral("COPY ")) || !line.endsWith(u';'))
                continue; // settings and comments of the script
            const qsizetype open = line.indexOf(u'(');
            const qsizetype close = line.indexOf(u')', open);
            if (open < 0 || close < 0)
                throw EPackageError(QStringLiteral("Файл дампа поврежден: %1").arg(line.left(80)));
            // "COPY public.persons (per_no) FROM stdin;" gives "public.persons", then the part
            // after the last dot, PERSONS.
            QString name = line.mid(5, open - 5).trimmed();
            name = name.section(u'.', -1).remove(u'"').toUpper();
            TDumpTable table;
            table.Name = name;
            for (const QString& c : line.mid(open + 1, close - open - 1).split(u','))
                table.Columns << QString(c).remove(u'"').trimmed().toUpper();
            data << table;
            // Points into data, so it holds only until the next append. That comes after \. has
            // reset it to null.
            current = &data.last();
            continue;
        }
        if (line == u"\\.") {
            current = nullptr;
            continue;
        }
        // Split before decoding: a tab inside a value is still written as \t, so each raw tab
        // separates two fields. An empty line counts as one empty field.
        const QStringList fields = line.split(u'\t');
        if (fields.size() != current->Columns.size())
            throw EPackageError(QStringLiteral("Файл дампа поврежден: строка таблицы %1 не "
                                               "совпадает с ее полями.")
                                    .arg(current->Name));
        QVector<QVariant> row;
        for (const QString& f : fields)
            row << DecodeCopyField(f, nullptr);
        current->Rows << row;
    }
    // The text ended without the closing \. line, so rows may be lacking and the whole dump is
    // refused.
    if (current)
        throw EPackageError(
            QStringLiteral("Файл дампа оборван в данных таблицы %1.").arg(current->Name));
    return data;
}
