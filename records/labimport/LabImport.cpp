/*
 * Imports laboratory results from a sheet into client records. Sheet rows are first gathered into
 * blocks of neighbouring rows with the same names and history number; then each block is matched
 * to a person, asking the user about namesakes; only then does writing begin. Each block becomes
 * one NOTES record with an ORDPAS row per value, and unknown clients, parameters and units are
 * made on the way. Nested savepoints confine a failure to its row or block, and the report
 * collects counts and complaints that LabImportMessage turns into text.
 */
#include "records/labimport/LabImport.h"

#include "core/db/ColumnWidths.h"
#include "core/db/Database.h"
#include "core/db/Query.h"
#include "core/db/SharedQueries.h"
#include "core/db/TableKeys.h"
#include "core/lib/BaseLib.h"
#include "core/lib/Lookups.h"
#include "core/lib/SheetReader.h"
#include "core/ui/Dialogs.h"
#include "core/ui/SelectExistPat.h"
#include "records/forms/ValueRange.h"

#include <QDateTime>
#include <QFileInfo>
#include <QHash>

#include <vector>

namespace {

// Passed to NewTableKey to get a key for a new row, so each number must stay paired with the table
// its key is inserted into.
constexpr int PersonsTable = 162;
constexpr int NotesTable = 135;
constexpr int UnitsTable = 186;
constexpr int ParametersTable = 150;
constexpr int ParlisTable = 151;
constexpr int OrdpasTable = 142;

// Changes one occurrence at most, which is why CleanNumberText calls it twice to remove two
// asterisks. The text is taken by value, so the caller's string stays as it was.
QString ReplaceFirst(QString text, QChar what, QChar by)
{
    const qsizetype at = text.indexOf(what);
    if (at >= 0)
        text[at] = by;
    return text;
}

// A date cell: "dd.mm.yyyy" with "/" or "."; the sheet reader gives date cells as ISO, or as the
// day's serial number when the cell's style does not mark it a date.
QDate CellDate(const QString& text)
{
    const QString t = text.trimmed();
    bool serial = false;
    const double days = t.toDouble(&serial);
    // Serial days count from 30.12.1899, so 45000 gives 15.03.2023; the upper limit keeps the
    // result no later than 31.12.9999. The cast drops a fraction, which is the time of day. A
    // plain number outside the limits goes on to the text readings below.
    if (serial && days >= 1 && days < 2958466)
        return QDate(1899, 12, 30).addDays(qint64(days));
    // The first ten characters are enough for the day, so an ISO date with a time after it is read
    // too.
    const QDate iso = QDate::fromString(t.left(10), Qt::ISODate);
    if (t.size() >= 10 && iso.isValid())
        return iso;
    return ParseDateText(QString(t).replace(u'/', u'.'));
}

// One sheet row as read. Row is its number in the sheet, used in messages and stored as OPA_CODE.
// Value is the one text kept untrimmed, since it is cleaned later.
struct TRow
{
    int Row = 0;
    QString Hist, Last, First, Second, Name, Value, Unit, Range;
    QDate Date;
};

// A run of rows that becomes one NOTES record, dated by its first row. After the matching step it
// is in one of three states: NewPerson of 0 or more means a client to create, a PerNo other than 0
// an existing one, and neither means that the block is skipped.
struct TBlock
{
    QString Hist, Last, First, Second;
    QDate Date;
    std::vector<TRow> Rows;
    double PerNo = 0;
    int NewPerson = -1; // index into the persons to create
};

// The line breaks keep neighbouring fields from running together, so "Ab" + "c" differs from "A" +
// "bc". The date is not part of the key, so rows of different days can share a record.
QString BlockKey(const TRow& r)
{
    return r.Last + u'\n' + r.First + u'\n' + r.Second + u'\n' + r.Hist;
}

// One row's value: its parameter (made with its unit when the name is new) and its ORDPAS row.
// True when a parameter was made; `notNumber` tells of a value kept as text.
bool ImportLabRow(const TLabImportSettings& s, const TRow& r, double noteNo, double perNo,
                  QString& notNumber)
{
    bool newParameter = false;
    // Looked up by the name as it is stored: a name longer than the column is kept
    // cut, and the next row of that name finds the parameter made for the first.
    const QString parName =
        FitColumnText(QStringLiteral("PARAMETERS"), QStringLiteral("PAS_NAME"), r.Name);
    // When several parameters share the name, the lowest key is taken. Type 3 is both searched for
    // here and written by the insert below, which lets later rows find a parameter made by this
    // import.
    double pasNo =
        SelectFloat(QStringLiteral("select min(PAS_NO) from PARAMETERS where "
                                   "(PAS_TYPE = 3) and (UPPER(PAS_NAME) = "
                                   "UPPER(:Name))"),
                    {{QStringLiteral("Name"), parName}});
    // The sheet's range and unit serve only to make a new parameter; one that already exists keeps
    // its own limits and unit.
    if (pasNo == 0) {
        const TValueRange range = ParseValueRange(r.Range);
        double min = 0, max = 0;
        // "3,5 - 5,0" gives the limits 3.5 and 5. An empty range or a single number is no range
        // and leaves both at 0.
        if (range.IsRange) {
            min = range.Low.value_or(0);
            max = range.High.value_or(0);
        }
        // Stays null when the sheet gives no unit, so the parameter is stored without one.
        QVariant unitNo;
        if (!r.Unit.isEmpty()) {
            double unit = SelectFloat(QStringLiteral("select min(UNIT_NO) from UNITS "
                                                     "where (UNIT_DENOTE = :U)"),
                                      {{QStringLiteral("U"), r.Unit}});
            if (unit == 0) {
                unit = NewTableKey(UnitsTable);
                // The sheet has just one text for the unit, so it serves as both denotation and
                // name, each cut to its own column.
                ExecSqlText(QStringLiteral("insert into UNITS (UNIT_NO, UNIT_DENOTE, "
                                           "UNIT_NAME) values (:No, :D, :N)"),
                            {{QStringLiteral("No"), unit},
                             {QStringLiteral("D"),
                              FitColumnText(QStringLiteral("UNITS"),
                                            QStringLiteral("UNIT_DENOTE"), r.Unit)},
                             {QStringLiteral("N"),
                              FitColumnText(QStringLiteral("UNITS"),
                                            QStringLiteral("UNIT_NAME"), r.Unit)}});
            }
            unitNo = unit;
        }
        pasNo = NewTableKey(ParametersTable);
        ExecSqlText(QStringLiteral("insert into PARAMETERS (PAS_NO, PAS_NAME, "
                                   "PAS_VALMIN, PAS_VALMAX, PAS_TYPE, PAS_UNIT_NO) "
                                   "values (:No, :Name, :Min, :Max, 3, :Unit)"),
                    {{QStringLiteral("No"), pasNo},
                     {QStringLiteral("Name"), parName},
                     {QStringLiteral("Min"), min},
                     {QStringLiteral("Max"), max},
                     {QStringLiteral("Unit"), unitNo}});
        // With a form set, a parameter made here also joins that form; parameters found by name
        // are not added to it.
        if (s.PliNo != 0)
            ExecSqlText(QStringLiteral("insert into PARLIS (PIL_NO, PIL_PLI_NO, "
                                       "PIL_PAS_NO) values (:No, :Pli, :Pas)"),
                        {{QStringLiteral("No"), NewTableKey(ParlisTable)},
                         {QStringLiteral("Pli"), s.PliNo},
                         {QStringLiteral("Pas"), pasNo}});
        newParameter = true;
    }
    bool isNumber = false;
    const QString value = CleanNumberText(r.Value, &isNumber);
    QVariant od, text;
    // A number goes to OPA_PAS_OD and other text to OPA_PAS_TEXT, with the unused one left null. A
    // blank value leaves both null and is still stored as a row, without a note in the report.
    if (isNumber) {
        // Can be dereferenced because isNumber is true only if TextToFloat gave a value for this
        // same cleaned text.
        od = *TextToFloat(value);
    } else if (!r.Value.trimmed().isEmpty()) {
        text = FitColumnText(QStringLiteral("ORDPAS"), QStringLiteral("OPA_PAS_TEXT"),
                             r.Value.trimmed());
        // The name and the value go in through one arg call, so a "%3" inside a name is not taken
        // for a placeholder.
        notNumber = QStringLiteral("Строка %1: %2 = \"%3\" - не число, сохранено как текст")
                        .arg(r.Row)
                        .arg(r.Name, r.Value.trimmed());
    }
    // The date is the row's own, which may differ from the date of the record it belongs to.
    ExecSqlText(QStringLiteral("insert into ORDPAS (OPA_NO, OPA_CODE, OPA_DATE, "
                               "OPA_NOTE_NO, OPA_PAT_NO, OPA_PAS_NO, OPA_PAS_OD, "
                               "OPA_PAS_TEXT) values (:No, :Code, :Date, :Note, "
                               ":Per, :Pas, :Od, :Text)"),
                {{QStringLiteral("No"), NewTableKey(OrdpasTable)},
                 {QStringLiteral("Code"), QString::number(r.Row)},
                 {QStringLiteral("Date"), QDateTime(r.Date, QTime(0, 0))},
                 {QStringLiteral("Note"), noteNo},
                 {QStringLiteral("Per"), perNo},
                 {QStringLiteral("Pas"), pasNo},
                 {QStringLiteral("Od"), od},
                 {QStringLiteral("Text"), text}});
    return newParameter;
}

// A client made for a block of rows whose names match nobody.
double InsertLabPerson(const TBlock& b)
{
    const double perNo = NewTableKey(PersonsTable);
    // Trimming removes the blank left at either end when the last or the second name is missing.
    const QString full = (b.Last + u' ' + b.First + u' ' + b.Second).trimmed();
    ExecSqlText(
        QStringLiteral("insert into PERSONS (PER_NO, PER_FULL_NAME, PER_LAS_NAME, PER_FIR_NAME, "
                       "PER_SEC_NAME, PER_CLIENT, PER_STAFF_CODE) values (:No, :Full, :Last, "
                       ":First, :Second, 'Пациент', :Hist)"),
        {{QStringLiteral("No"), perNo},
         {QStringLiteral("Full"),
          FitColumnText(QStringLiteral("PERSONS"), QStringLiteral("PER_FULL_NAME"), full)},
         {QStringLiteral("Last"),
          FitColumnText(QStringLiteral("PERSONS"), QStringLiteral("PER_LAS_NAME"), b.Last)},
         {QStringLiteral("First"),
          FitColumnText(QStringLiteral("PERSONS"), QStringLiteral("PER_FIR_NAME"), b.First)},
         {QStringLiteral("Second"),
          FitColumnText(QStringLiteral("PERSONS"), QStringLiteral("PER_SEC_NAME"), b.Second)},
         {QStringLiteral("Hist"),
          FitColumnText(QStringLiteral("PERSONS"), QStringLiteral("PER_STAFF_CODE"), b.Hist)}});
    return perNo;
}

} // namespace

// Turns up to two asterisks into blanks and the first comma into a point, then trims: "*5,2*"
// becomes "5.2". A lone separator counts as empty, and empty text is no number. The cleaned text
// is returned either way, and number may be null when the caller does not need the answer.
QString CleanNumberText(const QString& text, bool* number)
{
    QString t = ReplaceFirst(ReplaceFirst(text, u'*', u' '), u'*', u' ');
    t = ReplaceFirst(t, u',', u'.').trimmed();
    if (t == QLatin1String(".") || t == QLatin1String(","))
        t.clear();
    if (number)
        *number = !t.isEmpty() && TextToFloat(t).has_value();
    return t;
}

// Works in three passes: rows into blocks, blocks to persons, then the writes. The picker is
// called for namesakes with the query that found them and returns the chosen PER_NO, or 0 for
// none. Failures while writing come back in the report instead of being thrown.
TLabImportReport ImportLabResults(const TSheetData& sheet, const QString& fileName,
                                  const TLabImportSettings& s, const TNamesakePicker& picker)
{
    TLabImportReport report;
    report.FirstRow = s.FirstRow;
    // Every row first.
    std::vector<TBlock> blocks;
    QString previous;
    // Reading starts at row 1 at the earliest, even when the setting is lower.
    int row = std::max(1, s.FirstRow);
    // The first row without a parameter name ends the import, so rows below a gap are not read.
    // Rows that are passed over still advance the counter.
    for (; !sheet.Cell(row, s.NameColumn).trimmed().isEmpty(); ++row) {
        TRow r;
        r.Row = row;
        r.Hist = sheet.Cell(row, s.HistColumn).trimmed();
        r.Last = sheet.Cell(row, s.LastNameColumn).trimmed();
        r.First = sheet.Cell(row, s.FirstNameColumn).trimmed();
        r.Second = sheet.Cell(row, s.SecondNameColumn).trimmed();
        r.Name = sheet.Cell(row, s.NameColumn).trimmed();
        r.Value = sheet.Cell(row, s.ValueColumn);
        r.Unit = sheet.Cell(row, s.UnitColumn).trimmed();
        r.Range = sheet.Cell(row, s.RangeColumn).trimmed();
        r.Date = CellDate(sheet.Cell(row, s.DateColumn));
        if (!r.Date.isValid()) {
            report.Skipped << QStringLiteral("Строка %1: дата \"%2\" не распознана")
                                  .arg(row)
                                  .arg(sheet.Cell(row, s.DateColumn).trimmed());
            continue;
        }
        // Either the last or the first name is enough; the second name and the history number may
        // be blank.
        if (r.Last.isEmpty() && r.First.isEmpty()) {
            report.Skipped << QStringLiteral("Строка %1: не указаны фамилия и имя").arg(row);
            continue;
        }
        // A new block whenever any of the names or the case-history number changes.
        const QString key = BlockKey(r);
        // Only neighbouring rows are joined: a person who comes up again after somebody else gets
        // a second record. A rejected row does not touch the previous key, so the rows after it
        // carry on in the same block.
        if (blocks.empty() || key != previous) {
            TBlock b;
            b.Hist = r.Hist;
            b.Last = r.Last;
            b.First = r.First;
            b.Second = r.Second;
            b.Date = r.Date;
            blocks.push_back(b);
            previous = key;
        }
        blocks.back().Rows.push_back(r);
    }
    // The first row not read: with names in rows 2 to 11 it is 12.
    report.StopRow = row;

    // The persons, asked before anything is written; a person met again is not asked again.
    TDatabase* db = &RequireMainDatabase();
    // Both maps go by names without the history number, so blocks that differ just in that number
    // share one person, though each makes its own record.
    QHash<QString, double> known; // names -> person found or chosen
    QHash<QString, int> planned;  // names -> person to create
    // Points into blocks, so blocks must not grow or be reordered from here on.
    std::vector<const TBlock*> newPersons;
    for (TBlock& b : blocks) {
        const QString names = b.Last + u'\n' + b.First + u'\n' + b.Second;
        if (known.contains(names)) {
            b.PerNo = known.value(names);
        } else if (planned.contains(names)) {
            b.NewPerson = planned.value(names);
        } else {
            TQuery persons(db);
            const int n = CountSamePersons(persons, b.Last, b.First, b.Second);
            if (n == 0) {
                // The index is taken before the push, which makes it the position of the entry
                // added next.
                b.NewPerson = int(newPersons.size());
                newPersons.push_back(&b);
                planned.insert(names, b.NewPerson);
            } else if (n == 1) {
                // With a single match the query already stands on that person's row.
                b.PerNo = persons.FieldByName(QStringLiteral("PER_NO")).AsFloat();
            } else {
                // Without a picker, namesakes cannot be told apart and the block is skipped.
                b.PerNo = picker ? picker(persons) : 0;
            }
            // A 0 is remembered too, so a declined choice is not asked again for later blocks with
            // the same names.
            if (b.NewPerson < 0)
                known.insert(names, b.PerNo);
        }
        if (b.NewPerson < 0 && b.PerNo == 0)
            for (const TRow& r : b.Rows)
                report.Skipped << QStringLiteral("Строка %1: не выбрана карта клиента %2 %3 %4")
                                      .arg(r.Row)
                                      .arg(b.Last, b.First, b.Second);
    }

    // Then the writes, in one transaction. Each person's record is written with its values under
    // a savepoint of its own: a record none of whose rows could be written is undone whole (its
    // new client with it), so that no empty "Исследование N" and no client without his results
    // stays; a file none of whose rows could be written stores nothing at all.
    try {
        // Leaving this scope without Commit, by return or exception, undoes all the writes below.
        TTransactionScope tx(db);
        // Keys of the clients created so far, parallel to newPersons; 0 means not created yet.
        std::vector<double> created(newPersons.size(), 0);
        const QString note =
            FitColumnText(QStringLiteral("NOTES"), QStringLiteral("NOTE_NOTE"),
                          QStringLiteral("Импорт ") + QFileInfo(fileName).fileName());
        // A row that fails is reported and the next one goes on: what the row began is undone
        // alone (its savepoint), what was written before it stays.
        const auto rowFailed = [&](int failed) {
            report.Skipped << QStringLiteral("Ошибка при импорте данных. Файл <%1>. Строка: %2")
                                  .arg(fileName)
                                  .arg(failed);
        };
        for (const TBlock& b : blocks) {
            // The rows of such a block were already put into Skipped in the matching step.
            if (b.NewPerson < 0 && b.PerNo == 0)
                continue;
            // Counted locally and added to the report after the block is committed, so work that
            // is undone is never counted.
            int values = 0, newParameters = 0;
            QStringList notNumbers;
            bool personMade = false;
            double perNo = b.PerNo;
            try {
                TTransactionScope blockTx(db, TTransactionScope::TMode::Savepoint);
                if (b.NewPerson >= 0) {
                    perNo = created[size_t(b.NewPerson)];
                    // Still 0 when an earlier block of the same person was undone; the client is
                    // then inserted again. The data come from the first block with those names,
                    // including its history number.
                    if (perNo == 0) {
                        perNo = InsertLabPerson(*newPersons[size_t(b.NewPerson)]);
                        personMade = true;
                    }
                }
                // The key is needed before the insert because the title carries it: key 57 gives
                // "Исследование 57".
                const double noteNo = NewTableKey(NotesTable);
                ExecSqlText(
                    QStringLiteral("insert into NOTES (NOTE_NO, NOTE_DATE, NOTE_PER_NO, "
                                   "NOTE_DOC_NO, NOTE_VIEW, NOTE_TYPE, NOTE_TITLE, NOTE_NOTE) "
                                   "values (:No, :Date, :Per, 0, 2, 'Z', :Title, :Note)"),
                    {{QStringLiteral("No"), noteNo},
                     {QStringLiteral("Date"), QDateTime(b.Date, QTime(0, 0))},
                     {QStringLiteral("Per"), perNo},
                     {QStringLiteral("Title"),
                      QStringLiteral("Исследование ") + QString::number(qlonglong(noteNo))},
                     {QStringLiteral("Note"), note}});
                for (const TRow& r : b.Rows) {
                    bool newParameter = false;
                    QString notNumber;
                    try {
                        TTransactionScope rowTx(db, TTransactionScope::TMode::Savepoint);
                        // Runs inside the row's savepoint, so a parameter or unit made for a
                        // failed row goes with it. The count and the note on text values are taken
                        // up after the commit, which a failed row does not reach.
                        newParameter = ImportLabRow(s, r, noteNo, perNo, notNumber);
                        rowTx.Commit();
                    } catch (const std::exception&) {
                        rowFailed(r.Row);
                        continue;
                    }
                    newParameters += newParameter ? 1 : 0;
                    if (!notNumber.isEmpty())
                        notNumbers << notNumber;
                    ++values;
                }
                if (values == 0)
                    continue; // the record and its new client are undone with the savepoint
                blockTx.Commit();
            } catch (const std::exception&) {
                // The record itself (or its client) could not be written: none of its rows is.
                for (const TRow& r : b.Rows)
                    rowFailed(r.Row);
                continue;
            }
            // The key is published only once the block is committed; otherwise a later block could
            // refer to a client that was undone.
            if (personMade) {
                created[size_t(b.NewPerson)] = perNo;
                ++report.NewPersons;
            }
            ++report.Records;
            report.Values += values;
            report.NewParameters += newParameters;
            report.NotNumbers << notNumbers;
        }
        // Skipped is kept, so the message can still say why nothing was stored.
        if (report.Values == 0) {
            report.NewPersons = report.Records = report.NewParameters = 0;
            report.NotNumbers.clear();
            return report; // nothing written: the transaction is undone
        }
        tx.Commit();
        // Set after the commit, so a commit that throws is reported as an error and not as a
        // finished import.
        report.Written = true;
    } catch (const std::exception& e) {
        // The counts and lists describe work that was undone, so the report starts afresh with
        // just the row range and the error text.
        const int first = report.FirstRow, stop = report.StopRow;
        report = TLabImportReport();
        report.FirstRow = first;
        report.StopRow = stop;
        report.Error = QString::fromUtf8(e.what());
    }
    return report;
}

// Tells three outcomes apart, in this order: an error that undid everything, nothing stored, and a
// finished import. The last two list the skipped rows; values kept as text are listed for a
// finished import alone.
QString LabImportMessage(const QString& fileName, const TLabImportReport& r)
{
    if (!r.Error.isEmpty())
        return QStringLiteral("Ошибка при импорте данных. Файл <") + fileName +
               QStringLiteral(">. Данные не сохранены: ") + r.Error;
    if (!r.Written) {
        QString text = QStringLiteral("Данные из файла <") + fileName +
                       QStringLiteral("> не сохранены: ") +
                       (r.StopRow <= r.FirstRow
                            ? QStringLiteral("в файле нет строк с наименованием параметра, "
                                             "начиная со строки %1.")
                                  .arg(r.FirstRow)
                            : QStringLiteral("ни одно значение строк с %1 по %2 не удалось "
                                             "записать.")
                                  .arg(r.FirstRow)
                                  .arg(r.StopRow - 1));
        if (!r.Skipped.isEmpty())
            text += QStringLiteral("\nПропущены строки:\n") + r.Skipped.join(u'\n');
        return text;
    }
    QString text = QStringLiteral("Импорт данных из файла <") + fileName +
                   QStringLiteral("> завершен. Обработаны строки с: ") +
                   QString::number(r.FirstRow) + QStringLiteral(" по: ") +
                   QString::number(r.StopRow);
    text += QStringLiteral("\nЗаписей: %1, значений: %2, новых клиентов: %3, новых параметров: %4.")
                .arg(r.Records)
                .arg(r.Values)
                .arg(r.NewPersons)
                .arg(r.NewParameters);
    if (!r.Skipped.isEmpty())
        text += QStringLiteral("\nПропущены строки:\n") + r.Skipped.join(u'\n');
    if (!r.NotNumbers.isEmpty())
        text += QStringLiteral("\nНе числа:\n") + r.NotNumbers.join(u'\n');
    return text;
}

// Checks the file, reads its sheet "Sheet1" and imports it, showing the user the outcome. True
// means that something was stored, even if some rows were skipped.
bool ImportLabResultsFromExcel(const QString& fileName, const TLabImportSettings& settings)
{
    // A folder, a missing file and a file that cannot be read all get the same message, before the
    // sheet reader is started.
    if (!QFileInfo(fileName).isFile() || !QFileInfo(fileName).isReadable()) {
        ShowMessage(QStringLiteral("Файл ") + fileName +
                    QStringLiteral(" не найден. Проверьте путь к директории для хранения данных "
                                   "в общих / частных настройках."));
        return false;
    }
    TSheetData sheet;
    QString error;
    TSheetReading how;
    how.Progress = SheetReadingProgress(fileName);
    if (!ReadSheet(fileName, QStringLiteral("Sheet1"), sheet, &error, how)) {
        ShowError(error);
        return false;
    }
    // The namesake question is handed in as a function, which keeps ImportLabResults itself free
    // of that dialog.
    const TLabImportReport report = ImportLabResults(
        sheet, fileName, settings, [](TQuery& persons) { return SelectExistingPerson(persons); });
    // Skipped rows alone do not make it an error; the error dialog is for an import that stored
    // nothing.
    if (report.Written)
        ShowMessage(LabImportMessage(fileName, report));
    else
        ShowError(LabImportMessage(fileName, report));
    return report.Written;
}
