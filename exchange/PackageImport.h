#pragma once

#include <QString>
#include <QStringList>
#include <QVector>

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

struct TImportResult
{
    bool Imported = false; // the rows were stored (some may be listed as skipped)
    int RowsStored = 0;
    QStringList Tables;  // the blocks imported, in file order
    QStringList Skipped; // one line per row not stored, with the reason
    QString Refusal;     // why the file wrote nothing
};

// Imports one package into `db` in one transaction. A file that names a table outside the
// catalogue, or a column its table lacks, or that cannot be read, writes nothing. Every value is
// checked against its column's type and bound; keys must be whole numbers. A row that fails is
// listed and skipped; the others are stored, and every "_UNREAD" column of a stored row is set to
// 2 (arrived by exchange, unread). At most 33 blocks are read from a file.
TImportResult ImportExchangeFile(TDatabase* db, const TExchangeCatalogue& catalogue,
                                 const QString& section, const QString& fileName,
                                 const TImportOptions& options = {});
// The result as the text a window shows after an import.
QString ImportReportText(const TImportResult& result);
