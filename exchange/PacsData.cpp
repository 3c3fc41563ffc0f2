/*
 * Keeps the list of tables that belong to a package, writes those tables to a file and empties
 * single tables. Membership is a row in PACTAB joining a package number to a table number from
 * TABLESS. PackageTables turns those rows into checked names, and ExportPackageTables walks the
 * same list, so an export holds exactly what it returns. Adding, removing and deleting each run in
 * one TTransactionScope, committed once after the last statement. Refused additions and a refused
 * package deletion come back as return values, while file errors and refused clearing are thrown.
 */
#include "exchange/PacsData.h"

#include "core/db/Database.h"
#include "core/db/DbError.h"
#include "core/db/Query.h"
#include "exchange/PackageFile.h"

#include <QSaveFile>

// The number is written out in the text, apart from the ProtectedPackageNo that DeletePackage
// tests, so a change to one must be carried to the other.
const QString ProtectedPackageText = QStringLiteral("Пакет номер 100 защищен от удаления.");

namespace {

const char* const LoginTables[] = {"PREFERENCES", "OPTIONS",   "USERS",     "LOGINFAILS",
                                   "USEFUNS",     "FUNCTIONS", "OPERATORS", "ARMS",
                                   "ARMFORMS",    "FORMS",     "TABLESS",   "LOG"};

} // namespace

QVector<TPackageTable> PackageTables(TDatabase* db, qint64 pacNo)
{
    TQuery q(db);
    q.SetSql(
        QStringLiteral("SELECT TAB_NO, TAB_NAME FROM PACTAB, TABLESS WHERE PCT_TAB_NO = TAB_NO "
                       "AND PCT_PAC_NO = :PacNo ORDER BY TAB_NAME"));
    q.SetParam(QStringLiteral("PacNo"), pacNo);
    q.Open();
    QVector<TPackageTable> tables;
    for (q.First(); !q.Eof(); q.Next()) {
        const QString name = q.Fields(1).AsString().trimmed().toUpper();
        // ExportPackageTables puts the name straight into its SQL, where a parameter cannot stand
        // for a table, so it must be an identifier and exist. Other entries are dropped silently.
        if (TDatabase::IsIdentifier(name) && db->TableExists(name))
            tables.append({q.Fields(0).AsLargeInt(), name});
    }
    return tables;
}

QString PackageTableList(const QVector<TPackageTable>& tables)
{
    QStringList names;
    for (const TPackageTable& t : tables)
        names << t.Name;
    return u'(' + names.join(QStringLiteral(", ")) + u')';
}

// A table already in the package does not stop the others: it adds a message to the result and the
// loop goes on. A number given twice is inserted once and refused the second time, because the
// count sees the row just inserted.
QStringList AddTablesToPackage(TDatabase* db, qint64 pacNo, const QString& pacName,
                               const QVector<qint64>& tabNos)
{
    QStringList refused;
    TTransactionScope scope(db);
    for (const qint64 tabNo : tabNos) {
        TQuery held(db);
        held.SetSql(QStringLiteral("SELECT COUNT(*) FROM PACTAB WHERE PCT_PAC_NO = :PacNo "
                                   "AND PCT_TAB_NO = :TabNo"));
        held.SetParam(QStringLiteral("PacNo"), pacNo);
        held.SetParam(QStringLiteral("TabNo"), tabNo);
        held.Open();
        if (held.Fields(0).AsLargeInt() > 0) {
            TQuery name(db);
            name.SetSql(QStringLiteral("SELECT TAB_NAME FROM TABLESS WHERE TAB_NO = :TabNo"));
            name.SetParam(QStringLiteral("TabNo"), tabNo);
            name.Open();
            // Without a TABLESS row the message shows the table's number instead of its name.
            refused << QStringLiteral("Таблица <%1> в пакете <%2> уже существует")
                           .arg(name.Eof() ? QString::number(tabNo) : name.Fields(0).AsString(),
                                pacName);
            continue;
        }
        TQuery insert(db);
        insert.SetSql(
            QStringLiteral("INSERT INTO PACTAB (PCT_PAC_NO, PCT_TAB_NO) VALUES (:PacNo, :TabNo)"));
        insert.SetParam(QStringLiteral("PacNo"), pacNo);
        insert.SetParam(QStringLiteral("TabNo"), tabNo);
        insert.ExecSql();
    }
    scope.Commit();
    return refused;
}

void RemoveTablesFromPackage(TDatabase* db, qint64 pacNo, const QVector<qint64>& tabNos)
{
    TTransactionScope scope(db);
    for (const qint64 tabNo : tabNos) {
        TQuery q(db);
        q.SetSql(
            QStringLiteral("DELETE FROM PACTAB WHERE PCT_PAC_NO = :PacNo AND PCT_TAB_NO = :TabNo"));
        q.SetParam(QStringLiteral("PacNo"), pacNo);
        q.SetParam(QStringLiteral("TabNo"), tabNo);
        q.ExecSql();
    }
    scope.Commit();
}

// Returns false only for the protected package; a number that matches no package still gives true.
// The PACTAB rows go first, so none is left pointing at a deleted package.
bool DeletePackage(TDatabase* db, qint64 pacNo)
{
    if (pacNo == ProtectedPackageNo)
        return false;
    TTransactionScope scope(db);
    for (const char* sql : {"DELETE FROM PACTAB WHERE PCT_PAC_NO = :PacNo",
                            "DELETE FROM PACKAGES WHERE PAC_NO = :PacNo"}) {
        TQuery q(db);
        q.SetSql(QString::fromLatin1(sql));
        q.SetParam(QStringLiteral("PacNo"), pacNo);
        q.ExecSql();
    }
    scope.Commit();
    return true;
}

int ExportPackageTables(TDatabase* db, qint64 pacNo, const QString& fileName)
{
    // QSaveFile replaces the target only on commit(), so an exception during the export leaves an
    // earlier file of that name as it was.
    QSaveFile file(fileName);
    if (!file.open(QIODevice::WriteOnly))
        throw EPackageError(
            QStringLiteral("Не удалось создать файл %1: %2").arg(fileName, file.errorString()));
    TPackageWriter writer(&file);
    int rows = 0;
    for (const TPackageTable& t : PackageTables(db, pacNo)) {
        TQuery q(db);
        q.SetSql(QStringLiteral("SELECT * FROM %1").arg(t.Name));
        q.Open();
        rows += ExportDataSet(writer, t.Name, q);
    }
    // The closing line tells a whole file from one cut short on the way; readers pass over it.
    writer.WriteLine(QStringLiteral("=== END-OF-FILE ==="));
    // An earlier failed write also surfaces here, since commit() then returns false.
    if (!file.commit())
        throw EPackageError(
            QStringLiteral("Не удалось записать файл %1: %2").arg(fileName, file.errorString()));
    return rows;
}

bool IsLoginTable(const QString& table)
{
    for (const char* t : LoginTables)
        if (table.compare(QLatin1String(t), Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

void ClearPacTable(TDatabase* db, const QString& table)
{
    if (IsLoginTable(table))
        throw EDatabaseError(
            QStringLiteral("Таблица %1 нужна для входа в программу и не очищается.").arg(table));
    if (!TDatabase::IsIdentifier(table) || !db->TableExists(table))
        throw EDatabaseError(QStringLiteral("Таблица %1 не найдена в базе данных.").arg(table));
    TQuery q(db);
    // PERSONS keeps its rows numbered up to 99: PER_NO 99 stays, 100 is deleted. Other tables are
    // emptied completely.
    q.SetSql(table.compare(QStringLiteral("PERSONS"), Qt::CaseInsensitive) == 0
                 ? QStringLiteral("DELETE FROM PERSONS WHERE PER_NO > 99")
                 : QStringLiteral("DELETE FROM %1").arg(table));
    q.ExecSql();
}
