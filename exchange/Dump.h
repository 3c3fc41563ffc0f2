#pragma once

// Database dumps of an exchange package's tables. On PostgreSQL the dump is pg_dump's custom
// archive of the tables' data; on SQLite a database file holding copies of the tables. A dump is
// received data, never executed: pg_restore only decodes the archive into the text of its data,
// a SQLite dump is opened read-only, and the program itself reads the rows, checks every table
// and column against the database's own and writes them with bound values.

#include "core/db/Database.h"
#include "exchange/PacsData.h"

#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVector>

struct TDumpTable
{
    QString Name;        // upper case
    QStringList Columns; // upper case
    QVector<QVector<QVariant>> Rows;
};
using TDumpData = QVector<TDumpTable>;

class IDumpService
{
public:
    virtual ~IDumpService() = default;
    // Writes the tables' data into the file (replaced only when the new one is complete); throws
    // EPackageError with the reason.
    virtual void Export(TDatabase& db, const QVector<TPackageTable>& tables,
                        const QString& fileName) = 0;
    // Reads every table's rows out of the file; throws EPackageError.
    virtual TDumpData Read(TDatabase& db, const QString& fileName) = 0;
};

// The service for the database's engine; tests put a fake in its place (null: the real ones).
IDumpService& DumpService(TEngine engine);
IDumpService* SetDumpService(IDumpService* service);

// The dump file's extension for the engine, with its dot.
QString DumpExtension(TEngine engine);

// Replaces the package's tables by the dump's rows in one transaction: every package table is
// emptied (PERSONS keeps its rows below 100), then filled. Refused, with nothing changed, when the
// dump holds a table outside the package or a login table, or a column its table lacks.
// Returns the rows written.
int ReplaceTablesFromDump(TDatabase& db, const TDumpData& data,
                          const QVector<TPackageTable>& packageTables);

// Pieces of pg_restore's text, for the reader and its tests: the rows of every COPY block.
TDumpData ParseCopyText(const QByteArray& text);
// One COPY field: "\N" is null; backslash escapes decoded.
QVariant DecodeCopyField(QStringView field, bool* isNull);
