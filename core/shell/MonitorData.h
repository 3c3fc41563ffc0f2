#pragma once

// The rules of the SQL monitor, apart from its window: the table catalogue checked against the
// engine (the accounts' tables left out), free SQL with the accounts out of reach, clearing a
// table with its system rows kept, key sequences, and the field-list export. For the
// administrator only: every routine checks it.

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVector>

#include <functional>
#include <optional>

class TDatabase;

// Writes one audit row for an administrative operation (event code 0) into LOG, joining the
// caller's transaction (or in its own). The operator is the logged-in user's person key.
void LogMonitorEvent(const QString& table, const QString& action, double tabNo,
                     const QString& note);

// True for the administrator; otherwise shows "Нет доступа." and returns false.
bool RequireMonitorAdmin();

// A table of TABLESS whose names were found in the engine's catalogue.
struct TCatalogTable
{
    double TabNo = 0;
    QString Name;     // TAB_NAME, an existing table
    QString KeyField; // TAB_KEY1 when it is a column of the table, else empty
    QString Sequence; // TAB_SEQ_ORA when the sequence exists, else empty
};
// Empty (with the reason in `why`) when the row is missing or its table is not in the database.
std::optional<TCatalogTable> CatalogTable(double tabNo, QString* why = nullptr);
// A checked identifier written for the engine (quoted; folded to lower case on PostgreSQL,
// where the schema's names are unquoted).
QString QuoteIdent(const TDatabase& db, const QString& name);
bool ColumnExists(TDatabase& db, const QString& table, const QString& column);

// Free SQL.
struct TFreeSqlResult
{
    enum class TOutcome { Refused, Declined, Rows, Command, Failed };
    TOutcome Outcome = TOutcome::Failed;
    QStringList Columns;
    QVector<QVector<QVariant>> Rows;
    int RowsAffected = 0;
    QString Message; // the refusal or the database's error
};
// Runs one statement. The accounts (USERS, LOGINFAILS) cannot be read or changed in any
// spelling, and the engine is what keeps them out: on SQLite an authorizer on the connection
// refuses any access while the statement is compiled; on PostgreSQL the statement runs alone on
// a connection of its own, in its own transaction, under the monitor's role, which has no right
// on them (core/db/MonitorRole.h), and is refused while this connection has a transaction open.
// Behind that, several statements in one text are refused by reading the text, and on
// PostgreSQL a statement that took a lock on a table named USERS is rolled back. A statement
// that returns rows is shown; any other runs inside a transaction that `confirm` (asked with the
// upper-cased text) commits or rolls back. Every statement is written to the audit log.
TFreeSqlResult RunFreeSql(const QString& text, const std::function<bool(const QString&)>& confirm);
// True when the text holds more than one statement (quotes, comments and dollar quotes read).
bool HasSeveralStatements(const QString& text);

// Clears the catalogue table (after the caller's two questions), keeping the system rows and
// the balances of PATSALDO, and writes the journal row, all in one transaction. Returns false
// (with the error shown) when nothing was changed.
bool ClearCatalogTable(double tabNo);
// The "Перенос сальдо" rows that clearing PATSALDO leaves: per client and paying organisation.
struct TCarriedBalance
{
    double PerNo = 0;
    double OrgNo = 0;
    double Balance = 0;
};
QList<TCarriedBalance> CarriedBalances();

// Sets the table's key sequence to max(max(key) + 1, 100) in one step; returns the value, or -1
// when the table has no usable sequence (with the reason in `why`).
qint64 ResetTableSequence(double tabNo, QString* why = nullptr);
// Draws (and so consumes) the next value of the table's sequence; -1 when it has none.
qint64 NextTableSequenceValue(double tabNo, QString* why = nullptr);

// A module that gives the fields of its tables display labels names them here: the label of a
// table's field, empty when the source has none. The field-list export writes the first label a
// source gives, and the field's name where none does.
using TFieldLabelSource = std::function<QString(const QString& table, const QString& field)>;
void AddFieldLabelSource(TFieldLabelSource source);

// Writes the field lists of the tables (name, type word, label) to a new workbook. False, with
// the error, on failure.
bool ExportTableFields(const QList<double>& tabNos, const QString& fileName, QString* error);
// The title of a table's field list.
QString FieldListTitle(const QString& table, const QString& text);
