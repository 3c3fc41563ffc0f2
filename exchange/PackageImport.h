#pragma once

#include <QString>
#include <QStringList>
#include <QVector>

class QIODevice;
class TDatabase;
class TIniFile;

// One table that packages may write into, with how rows whose key exists are treated.
struct TExchangeTable
{
    QString Name;
    QString Key1;
    QString Key2;       // empty for a one-key table
    bool Update = true; // an existing row may be overwritten
    bool Ask = false;   // ask before overwriting each row
    bool Truncate = false;
};
using TExchangeCatalogue = QVector<TExchangeTable>;

// The tables packages may carry, every one with update on and ask off.
TExchangeCatalogue DefaultExchangeTables();
// karvelin.ini, section "EXCHANGE": T_UPDATE and T_ASKUPD for every table T (1/0, true/false);
// the entry's current flags are the defaults.
void LoadExchangeOptions(TExchangeCatalogue& catalogue, const TIniFile& ini);
// 1-based entry of the table (exact comparison), 0 when packages may not write into it.
int FindExchangeTable(const TExchangeCatalogue& catalogue, const QString& table);

struct TImportOptions
{
    // A table's "truncate" is honoured only in an import the administrator runs by hand, never by
    // the unattended inbox; it then asks first.
    bool MayTruncate = false;
};

// After an import of at least this many rows the engine's statistics are brought up to date.
constexpr int LargeImportRows = 10000;

struct TImportResult
{
    bool Imported = false; // the rows were stored (some may be listed as skipped)
    int RowsStored = 0;
    QStringList Tables;      // the blocks that stored rows, in file order
    QStringList Skipped;     // one line per row not stored, with the reason (the first ones)
    int SkippedUnlisted = 0; // rows not stored beyond those listed
    QString Refusal;         // why the file wrote nothing
};

// The most rows an import lists as not stored; the rest are counted.
constexpr int MaxListedRows = 1000;

// Imports one package into `db` in one transaction of its own; it refuses to run inside a
// transaction someone else holds. A file that names a table outside the catalogue, or a column its
// table lacks or names twice, that has no block, that is cut short (a block without its end, a
// row without its terminator, no closing line of a package after the last block), that holds a
// row longer than the reader's limit, or that cannot be read, writes nothing. Every value is
// checked against its column's type and width and bound; keys must be whole numbers above 0. A
// row that fails, or that would write a system row, is listed and skipped, and so are the rows
// that exist only as its parts (a document's or a course's lines, an examination's values); the
// others are stored, and every "_UNREAD" column of a stored row is set to 2 (arrived by exchange,
// unread). At most 33 blocks are read from a file. The file is read row by row, once, unless a
// record is refused after parts of it were stored: it is then read again from the start (nothing
// asked twice).
TImportResult ImportExchangeFile(TDatabase* db, const TExchangeCatalogue& catalogue,
                                 const QString& section, const QString& fileName,
                                 const TImportOptions& options = {});
// The same from an open device; `fileName` names it in the messages.
TImportResult ImportExchangeFile(TDatabase* db, const TExchangeCatalogue& catalogue,
                                 const QString& section, QIODevice* device,
                                 const QString& fileName, const TImportOptions& options = {});
// The result as the text a window shows after an import.
QString ImportReportText(const TImportResult& result);
// Why an import does not run while a transaction is open on its connection.
QString OpenTransactionRefusal();
