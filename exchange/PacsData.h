#pragma once

#include <QString>
#include <QStringList>
#include <QVector>

class TDatabase;

// Exchange package definitions: named sets of tables carried whole between installations
// (PACKAGES, with their tables in PACTAB by the table catalogue TABLESS).

// Package 100, the common dictionaries, is the program's own.
constexpr qint64 ProtectedPackageNo = 100;
extern const QString ProtectedPackageText;

struct TPackageTable
{
    qint64 TabNo = 0;
    QString Name; // TAB_NAME: the database table
};

// The package's tables in list order (by name). Only names the database has as tables are
// returned: a catalogue row naming anything else never reaches a statement.
QVector<TPackageTable> PackageTables(TDatabase* db, qint64 pacNo);
// "(" + the names joined by ", " + ")".
QString PackageTableList(const QVector<TPackageTable>& tables);

// Adds the tables to the package; a table it holds already is left and its refusal message
// returned ("Таблица <T> в пакете <P> уже существует"), the others are added.
QStringList AddTablesToPackage(TDatabase* db, qint64 pacNo, const QString& pacName,
                               const QVector<qint64>& tabNos);
void RemoveTablesFromPackage(TDatabase* db, qint64 pacNo, const QVector<qint64>& tabNos);
// Deletes the package with its table list in one transaction; false for package 100.
bool DeletePackage(TDatabase* db, qint64 pacNo);

// Writes every table of the package whole as a package text file; returns the rows written.
int ExportPackageTables(TDatabase* db, qint64 pacNo, const QString& fileName);

// Tables no package may empty or replace: without them nobody could log in again.
bool IsLoginTable(const QString& table);
// Empties one table (PERSONS keeps its rows below 100); throws EDatabaseError for a login table.
void ClearPacTable(TDatabase* db, const QString& table);
