/*
 * Turns sheet rows or text lines into STUFF records. The spreadsheet run goes in three stages:
 * ReadSheet fills the cells, PlanStuffImport checks them with select queries alone and lists the
 * rows to write, and WriteStuffImport inserts what the plan holds without repeating those checks,
 * so it should follow the plan directly. The text import checks and inserts line by line inside
 * one transaction. Both paths share ImportUnit for the unit and InsertMaterial for the insert.
 */
#include "catalogue/materials/StuffImport.h"

#include "catalogue/CatalogueSql.h"
#include "catalogue/materials/StuffData.h"
#include "core/db/Database.h"
#include "core/db/Query.h"
#include "core/db/TableKeys.h"
#include "core/lib/SheetReader.h"

#include <QHash>
#include <QSet>

namespace {

using CatalogueSql::Exec;
using CatalogueSql::Str;
using CatalogueSql::Value;

// Passed to NewTableKeyOn to obtain keys for new COUNTRY and ORGANIZATIONS records; materials take
// theirs from STF_NO_SEQ instead.
constexpr int CountryTableNo = 105;
constexpr int OrganizationsTableNo = 144;

QString Skip(int row, const QString& why)
{
    return Str("Строка ") + QString::number(row) + QStringLiteral(": ") + why;
}

// Opens no transaction of its own: the caller's must cover both inserts, so that a material is not
// kept without its STFLIS link. A zero orgNo is stored as NULL, and a zero targetList means no
// link is written.
qint64 InsertMaterial(TDatabase& db, QString code, const QString& name, const QString& fullName,
                      qint64 orgNo, qint64 unitNo, qint64 targetList)
{
    const qint64 no = db.NextSequenceValue(QStringLiteral("STF_NO_SEQ"));
    // The key has to be drawn first because it doubles as the code: key 48213 with an empty code
    // gives the code "48213".
    if (code.isEmpty())
        code = QString::number(no);
    Exec(db,
         QStringLiteral("insert into STUFF (STUFF_NO, STUFF_CODE, STUFF_NAME, STUFF_NAME_FULL, "
                        "STUFF_PRICE, STUFF_ORG_NO, STUFF_UNIT_NO, STUFF_CUR_NO) values (:No, "
                        ":Code, :Name, :Full, 0, :Org, :Unit, 100)"),
         {{QStringLiteral("No"), no},
          {QStringLiteral("Code"), code},
          {QStringLiteral("Name"), name},
          {QStringLiteral("Full"), fullName},
          {QStringLiteral("Org"), orgNo ? QVariant(orgNo) : QVariant()},
          {QStringLiteral("Unit"), unitNo}});
    if (targetList != 0)
        Exec(db, QStringLiteral("insert into STFLIS (SIL_SLI_NO, SIL_STF_NO) values (:S, :No)"),
             {{QStringLiteral("S"), targetList}, {QStringLiteral("No"), no}});
    return no;
}

// The unit of imported materials: 107 when it exists, else the first unit; 0 without any.
qint64 ImportUnit(TDatabase& db)
{
    QVariant unit = Value(db, QStringLiteral("select UNIT_NO from UNITS where UNIT_NO = 107"), {});
    if (!unit.isValid())
        unit = Value(db, QStringLiteral("select MIN(UNIT_NO) from UNITS"), {});
    // MIN over an empty table still returns one row, holding NULL, so a valid QVariant is not
    // enough and isNull is tested too.
    return unit.isValid() && !unit.isNull() ? unit.toLongLong() : 0;
}

} // namespace

TStuffImportPlan PlanStuffImport(TDatabase& db, const TSheetData& sheet,
                                 const TStuffImportOptions& options)
{
    TStuffImportPlan plan;
    QHash<QString, int> seen; // upper-cased full name → sheet row
    for (int row = options.FirstRow; row <= options.LastRow; ++row) {
        if (options.RowShown)
            options.RowShown(row);
        const QString rawCode = sheet.Cell(row, 1).trimmed();
        // Matches in any letter case. The break comes before the count, so the END row is not
        // included in RowsRead, though RowShown has already heard of it.
        if (rawCode.toUpper() == QStringLiteral("END"))
            break;
        // Counted before any check, so empty and skipped rows are included: rows 2 to 1970 without
        // END give 1969.
        ++plan.RowsRead;
        const QString nameCell = sheet.Cell(row, 2).trimmed();
        TStuffImportRow r;
        r.Row = row;
        r.Code = rawCode.left(6);
        // The second trim removes a space left at the end when the cut falls between two words.
        r.Name = nameCell.left(50).trimmed();
        r.FullName = nameCell.left(255).trimmed();
        r.Country = sheet.Cell(row, 3).trimmed().left(30);
        r.Maker = sheet.Cell(row, 4).trimmed().left(128);
        if (rawCode.isEmpty() && nameCell.isEmpty() && r.Country.isEmpty() && r.Maker.isEmpty())
            continue; // an empty row
        if (r.FullName.isEmpty()) {
            plan.Skipped << Skip(row, Str("нет наименования"));
            continue;
        }
        // With TargetList 12, code "345" becomes "12345" and passes; with TargetList 1234 it
        // becomes "1234345", 7 characters, and the row is skipped below.
        if (options.CodePlusGroup && options.TargetList != 0 && !r.Code.isEmpty())
            r.Code = QString::number(options.TargetList) + r.Code;
        if (r.Code.size() > 6) {
            plan.Skipped << Skip(row, Str("код <") + r.Code + Str("> длиннее 6 знаков"));
            continue;
        }
        // Upper case on both sides makes the comparison ignore case, within the sheet and against
        // the catalogue.
        const QString key = r.FullName.toUpper();
        if (seen.contains(key)) {
            plan.Skipped << Skip(row, Str("повторяет строку ") + QString::number(seen.value(key)));
            continue;
        }
        // Recorded before the catalogue lookup, so a later repeat of a name already in the
        // catalogue is reported as repeating this row, without another query.
        seen.insert(key, row);
        if (Value(db,
                  QStringLiteral("select STUFF_NO from STUFF where UPPER(STUFF_NAME_FULL) = :Full"),
                  {{QStringLiteral("Full"), key}})
                .isValid()) {
            plan.Skipped << Skip(row, Str("материал <") + r.FullName + Str("> уже есть"));
            continue;
        }
        plan.Rows << r;
    }
    return plan;
}

TStuffImportResult WriteStuffImport(TDatabase& db, const TStuffImportPlan& plan,
                                    const TStuffImportOptions& options)
{
    if (StuffReadOnly())
        throw EStuffReadOnly();
    TStuffImportResult result;
    const qint64 unit = ImportUnit(db);
    TTransactionScope tx(&db);
    for (const TStuffImportRow& r : plan.Rows) {
        if (options.RowShown)
            options.RowShown(r.Row);
        // The country is stored only with a newly created maker; the material itself does not hold
        // it. 0 stands for an empty cell.
        qint64 country = 0;
        if (!r.Country.isEmpty()) {
            const QVariant found = Value(
                db, QStringLiteral("select CTRY_NO from COUNTRY where UPPER(CTRY_NAME) = :Name"),
                {{QStringLiteral("Name"), r.Country.toUpper()}});
            if (found.isValid()) {
                country = found.toLongLong();
            } else {
                // Later rows find this record by the lookup above, so three rows naming the same
                // new country add one record and count once.
                country = NewTableKeyOn(db, CountryTableNo);
                Exec(db,
                     QStringLiteral("insert into COUNTRY (CTRY_NO, CTRY_NAME) values (:No, :Name)"),
                     {{QStringLiteral("No"), country}, {QStringLiteral("Name"), r.Country}});
                ++result.Countries;
            }
        }
        qint64 maker = 0;
        if (!r.Maker.isEmpty()) {
            const QVariant found = Value(
                db,
                QStringLiteral("select ORG_NO from ORGANIZATIONS where UPPER(ORG_NAME) = :Name"),
                {{QStringLiteral("Name"), r.Maker.toUpper()}});
            // An existing maker is used as it is: the row's country does not change its record.
            if (found.isValid()) {
                maker = found.toLongLong();
            } else {
                maker = NewTableKeyOn(db, OrganizationsTableNo);
                Exec(db,
                     QStringLiteral("insert into ORGANIZATIONS (ORG_NO, ORG_TYPE, ORG_COUNTRY_NO, "
                                    "ORG_NAME) values (:No, 'ORG', :Country, :Name)"),
                     {{QStringLiteral("No"), maker},
                      {QStringLiteral("Country"), country ? QVariant(country) : QVariant()},
                      {QStringLiteral("Name"), r.Maker}});
                ++result.Makers;
            }
        }
        InsertMaterial(db, r.Code, r.Name, r.FullName, maker, unit, options.TargetList);
        ++result.Materials;
    }
    tx.Commit();
    return result;
}

QString RunStuffImport(TDatabase& db, const QString& fileName, const QString& sheet,
                       const TStuffImportOptions& options)
{
    TSheetData data;
    QString error;
    TSheetReading reading;
    reading.Progress = SheetReadingProgress(fileName);
    if (!ReadSheet(fileName, sheet, data, &error, reading))
        return error;
    const TStuffImportPlan plan = PlanStuffImport(db, data, options);
    const TStuffImportResult result = WriteStuffImport(db, plan, options);
    // The two numbers can differ: 10 rows read, 1 of them empty and 2 skipped, give 10 processed
    // and 7 added.
    QString text = Str("Обработано ") + QString::number(plan.RowsRead) + Str(" записей");
    text += Str(", добавлено материалов: ") + QString::number(result.Materials);
    if (!plan.Skipped.isEmpty())
        text += Str(".\nПропущены строки:\n") + plan.Skipped.join(u'\n');
    return text;
}

QString ImportStuffText(TDatabase& db, const QStringList& lines, qint64 targetList,
                        TStuffImportResult* result)
{
    QStringList names;
    for (const QString& line : lines)
        if (!line.trimmed().isEmpty())
            names << line;
    if (names.isEmpty())
        return Str("Список для импорта пуст.");
    if (StuffReadOnly())
        throw EStuffReadOnly();
    const qint64 unit = ImportUnit(db);
    if (unit == 0)
        return Str("В справочнике нет ни одной единицы измерения: импорт невозможен.");
    TStuffImportResult r;
    QSet<QString> seen;
    TTransactionScope tx(&db);
    for (const QString& line : names) {
        // The cut precedes the trim, so leading spaces use up the limit: three of them leave at
        // most 47 characters of the name.
        const QString name = line.left(50).trimmed();
        const QString full = line.left(255).trimmed();
        // Unlike the spreadsheet import, this comparison respects case, so "Сталь" and "СТАЛЬ"
        // count as two materials. Repeats are passed over without a message.
        if (seen.contains(full))
            continue;
        seen.insert(full);
        if (Value(db, QStringLiteral("select STUFF_NO from STUFF where STUFF_NAME_FULL = :Full"),
                  {{QStringLiteral("Full"), full}})
                .isValid())
            continue;
        InsertMaterial(db, QString(), name, full, 0, unit, targetList);
        ++r.Materials;
    }
    tx.Commit();
    // Filled only after the commit; the early returns above leave the caller's result untouched.
    if (result)
        *result = r;
    // Counts the non-empty lines, including those passed over as duplicates; the number actually
    // added is in result.
    return Str("Обработано ") + QString::number(names.size()) + Str(" записей");
}
