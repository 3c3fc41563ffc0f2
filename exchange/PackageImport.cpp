#include "exchange/PackageImport.h"

#include "core/db/ColumnWidths.h"
#include "core/db/Database.h"
#include "core/db/DbError.h"
#include "core/db/Query.h"
#include "core/lib/Amounts.h"
#include "core/lib/IniFile.h"
#include "core/ui/Dialogs.h"
#include "exchange/BlobText.h"
#include "exchange/PackageFile.h"
#include "schema/SchemaDef.h"

#include <QFile>
#include <QHash>
#include <QRegularExpression>
#include <QSet>

#include <cmath>
#include <optional>

namespace {

struct TCatalogueRow
{
    const char* Table;
    const char* Key1;
    const char* Key2;
};

const TCatalogueRow CatalogueRows[] = {
    {"DIAGNOSES", "DIA_NO", ""},
    {"DIALIS", "DIL_DLI_NO", "DIL_DIA_NO"},
    {"DIALISTS", "DLI_NO", ""},
    {"DIVISIONS", "DIV_NO", ""},
    {"DOCTYPES", "DTPS_NO", ""},
    {"JOBS", "JOB_NO", ""},
    {"JOBSTF", "JOBSTF_NO", ""},
    {"JOBDIA", "JDI_NO", ""},
    {"JOBPRICES", "JPR_NO", ""},
    {"LABLISTS", "LLI_NO", ""},
    {"LABORATORY", "LAB_NO", ""},
    {"NOTES", "NOTE_NO", ""},
    {"LOC", "LOC_NO", ""},
    {"MESSAGES", "MES_NO", ""},
    {"ORDERS", "ORD_NO", ""},
    {"ORDDIA", "ODI_NO", ""},
    {"ORDJOB", "OJB_NO", ""},
    {"ORDSTF", "OSF_NO", ""},
    {"ORGANIZATIONS", "ORG_NO", ""},
    {"OSFSBILLS", "OSB_NO", ""},
    {"PARAMETERS", "PAS_NO", ""},
    {"PARLISTS", "PLI_NO", ""},
    {"PARLIS", "PIL_PLI_NO", "PIL_PAS_NO"},
    {"PARVALS", "PRV_NO", ""},
    {"PATSALDO", "PSA_NO", ""},
    {"PERSONS", "PER_NO", ""},
    {"STUFF", "STUFF_NO", ""},
    {"SERVICE_CARDS", "SCS_NO", ""},
    {"TARIFFS", "TRF_NO", ""},
    {"UNITS", "UNIT_NO", ""},
    {"VISITS", "VIS_NO", ""},
    {"VISTYPES", "VTY_NO", ""},
};

bool ReadIniBool(const TIniFile& ini, const QString& key, bool def)
{
    const QString text = ini.ReadString(QStringLiteral("EXCHANGE"), key).trimmed().toLower();
    if (text == u"1" || text == u"true" || text == u"yes")
        return true;
    if (text == u"0" || text == u"false" || text == u"no")
        return false;
    bool ok = false;
    const int n = text.toInt(&ok);
    return ok ? n != 0 : def;
}

std::optional<qint64> ParseKey(const QString& text)
{
    static const QRegularExpression whole(QStringLiteral("^-?[0-9]{1,18}$"));
    const QString t = text.trimmed();
    if (!whole.match(t).hasMatch())
        return std::nullopt;
    return t.toLongLong();
}

// A value converted for its column: a value to bind, or "keep" (an empty picture leaves the
// stored one), or a failure with its reason.
struct TConverted
{
    QVariant Value;
    bool Keep = false;
    QString Error;
};

// A package's number is held to what its own editor and its column's type let the program store,
// never to a narrower range: a course's payment coefficient and every coefficient of a line (the
// line's own and its four specialists', which a line is given together) from 0 to 1, a line's
// quantity from 0 to a million, and every other amount below the money limit (a course total of
// 1e300 would refuse every payment of the course). A line's price may be negative (a discount
// entered as a line), and a currency rate may be 0 (a line of a currency without a rate; every
// division by a rate is guarded) or any size the money columns hold; only a negative rate, which
// no editor stores, is refused. Empty when in range.
QString RangeError(const QString& column, double value, const QString& text)
{
    static const QStringList factors{
        QStringLiteral("ORD_ARGENCY_FACTOR"), QStringLiteral("OJB_JOB_KO"),
        QStringLiteral("OJB_DOC_KO"),         QStringLiteral("OJB_MED_KO"),
        QStringLiteral("OJB_ME3_KO"),         QStringLiteral("OJB_ME4_KO")};
    static const QStringList rates{
        QStringLiteral("ORD_CUR_RATE"),     QStringLiteral("OJB_CUR_RATE"),
        QStringLiteral("OJB_USD_RATE"),     QStringLiteral("PSA_CUR_RATE_KRE"),
        QStringLiteral("PSA_CUR_RATE_DEB"), QStringLiteral("PSA_USD_RATE")};
    if (factors.contains(column))
        return PaymentFactorInRange(value) ? QString() : PaymentFactorRangeText(text);
    if (column == u"OJB_JOB_QNT")
        return CourseQuantityInRange(value) ? QString() : CourseQuantityRangeText(text);
    if (!MoneyInRange(value))
        return MoneyRangeText(text);
    if (rates.contains(column) && value < 0)
        return QStringLiteral("Курс валюты %1 недопустим: курс не может быть отрицательным.")
            .arg(text);
    return QString();
}

TConverted Convert(const QString& table, const QString& text, const TColumnDef* column)
{
    TConverted out;
    const bool blobText = IsBlobText(text);
    if (!column) {
        // A column the schema does not describe: bytes as bytes, anything else as text.
        if (blobText)
            out.Value = DecodeBlob(text);
        else if (!text.isEmpty())
            out.Value = text;
        return out;
    }
    if (column->IsBlob() || column->Type == TOraType::Long) {
        const QByteArray bytes = blobText ? DecodeBlob(text) : ToPackageBytes(text);
        if (bytes.isEmpty()) {
            out.Keep = true;
            return out;
        }
        if (column->IsBlob())
            out.Value = bytes;
        else
            out.Value = FromPackageBytes(bytes);
        return out;
    }
    if (text.isEmpty())
        return out; // null
    if (blobText) {
        out.Error = QStringLiteral("поле %1 не может хранить двоичные данные").arg(column->Name);
        return out;
    }
    if (column->IsDate()) {
        const auto dt = ParsePackageDateTime(text);
        if (!dt)
            out.Error = QStringLiteral("\"%1\" не дата (поле %2)").arg(text, column->Name);
        else
            out.Value = *dt;
        return out;
    }
    if (column->IsNumber()) {
        const auto d = ParsePackageNumber(text);
        if (!d) {
            out.Error = QStringLiteral("\"%1\" не число (поле %2)").arg(text, column->Name);
        } else if (column->IsWholeNumber()) {
            if (*d != std::floor(*d) || std::fabs(*d) >= 1e18)
                out.Error =
                    QStringLiteral("\"%1\" не целое число (поле %2)").arg(text, column->Name);
            else
                out.Value = qint64(*d);
        } else if (const QString range = RangeError(column->Name, *d, text); !range.isEmpty()) {
            out.Error = QStringLiteral("%1 (поле %2)").arg(range, column->Name);
        } else {
            out.Value = *d;
        }
        return out;
    }
    // Refused here on both engines alike: SQLite would store the text whole.
    const int width = ColumnTextWidth(table, column->Name);
    if (width > 0 && text.size() > width) {
        out.Error = QStringLiteral("%1 (поле %2)").arg(TextTooLongMessage(width), column->Name);
        return out;
    }
    out.Value = text;
    return out;
}

// The rows the program installs itself (keys below 100 of the schema's fixed rows: the persons
// 0, 5, 6, 7 and 10, the organisation and the unit 0): a package never writes over them.
bool IsSystemRow(const QString& table, const QString& keyColumn, qint64 key)
{
    if (key >= 100)
        return false;
    const TRowSetDef* rows = Schema463().RowSet(table);
    return rows && rows->Columns.value(0) == keyColumn &&
           rows->FindRow(QString::number(key)) != nullptr;
}

QString RowShown(const QString& line)
{
    // The fields' tabs and empty fields read as single spaces: a row of many empty columns would
    // otherwise stretch the report over more than a screen.
    return line.left(200).simplified() + QStringLiteral("...");
}

// A row that exists only as a part of another record: `Column` of `Child` holds the key of its
// `Parent` row. A package row of such a part whose record the import refused is refused with it:
// stored alone it would be a line of a document that does not exist (stock on hand no receipt
// explains), or a line that changes a record whose own row kept its old totals.
struct TPartOf
{
    const char* Child;
    const char* Column;
    const char* Parent;
    // A row that holds a value here is no part of `Parent`, whatever `Column` holds.
    const char* Unless = nullptr;
};

const TPartOf PartsOf[] = {
    // A stock document's lines.
    {"ORDSTF", "OSF_OSB_NO", "OSFSBILLS"},
    // A course's lines.
    {"ORDDIA", "ODI_ORD_NO", "ORDERS"},
    {"ORDJOB", "OJB_ORD_NO", "ORDERS"},
    // (A stock document's line is none of a course's: a move's arriving line keeps a line's key
    // in OSF_ORD_NO.)
    {"ORDSTF", "OSF_ORD_NO", "ORDERS", "OSF_OSB_NO"},
    // An examination list's examinations and list-level values, an examination's values.
    {"LABORATORY", "LAB_LLI_NO", "LABLISTS"},
    {"NOTES", "NOTE_LLI_NO", "LABLISTS"},
    {"NOTES", "NOTE_LAB_NO", "LABORATORY"},
    // A template form's rows, a parameter's prepared values, a diagnosis group's members.
    {"PARLIS", "PIL_PLI_NO", "PARLISTS"},
    {"PARVALS", "PRV_PAR_NO", "PARAMETERS"},
    {"DIALIS", "DIL_DLI_NO", "DIALISTS"},
};

// What one import knows across its blocks (and across its passes, below).
struct TImportState
{
    // Keys (key 1) of the rows refused, by table.
    QHash<QString, QSet<qint64>> Refused;
    // Keys (key 1) of the rows this pass stored, by table. A key the package lists twice is judged
    // copy by copy: once one copy of a record is stored, the record is imported, and a refused
    // copy of it refuses none of its parts.
    QHash<QString, QSet<qint64>> Stored;
    // What the pass before this one stored: a file read again knows from its start which records
    // are imported, wherever their sound copies stand. Only the last pass counts: a record stored
    // then may be refused now (its own record refused meanwhile), and its parts go with it.
    QHash<QString, QSet<qint64>> StoredBefore;
    // Keys of the records whose parts this pass refused: a copy of such a record stored later in
    // the pass makes the file be read again.
    QHash<QString, QSet<qint64>> PartsRefused;
    // Keys of the records that rows stored in this pass are parts of, by the record's table: such
    // a record refused and not stored in the same pass (a file that holds the parts before their
    // record, as a record package holds an entry before its examination) makes the file be read
    // again, the refused keys known from the start.
    QHash<QString, QSet<qint64>> PartsStored;

    bool IsStored(const QString& table, qint64 key) const
    {
        return Stored.value(table).contains(key) || StoredBefore.value(table).contains(key);
    }
    // Whether what this pass stored and refused disagrees with what it assumed: then the pass is
    // rolled back and the file read again.
    bool MustReadAgain() const
    {
        for (auto it = PartsStored.begin(); it != PartsStored.end(); ++it)
            for (const qint64 key : it.value())
                if (Refused.value(it.key()).contains(key) && !Stored.value(it.key()).contains(key))
                    return true;
        for (auto it = PartsRefused.begin(); it != PartsRefused.end(); ++it)
            for (const qint64 key : it.value())
                if (Stored.value(it.key()).contains(key))
                    return true;
        return false;
    }
    // The answers given, by question, and how many of them this pass has used: a file read again
    // asks nothing that was answered already.
    QHash<QString, QList<QMessageBox::StandardButton>> Answers;
    QHash<QString, int> AnswersUsed;

    QMessageBox::StandardButton Ask(const QString& text, QMessageBox::Icon icon)
    {
        QList<QMessageBox::StandardButton>& given = Answers[text];
        const int used = AnswersUsed[text]++;
        if (used < given.size())
            return given[used];
        const QMessageBox::StandardButton answer = Dialogs().Question(
            text, QMessageBox::Yes | QMessageBox::No, QMessageBox::No, icon);
        given << answer;
        return answer;
    }
};

struct TBlock
{
    const TExchangeTable* Entry = nullptr;
    const TTableDef* Def = nullptr;
    QStringList Fields;     // as in the file, upper-cased
    QStringList UnreadCols; // "_UNREAD" columns of the table
    int Key1 = -1;
    int Key2 = -1;
    bool Truncate = false;
    // The parts-of relations the table's rows are in, with the position of their column.
    QVector<QPair<const TPartOf*, int>> PartOf;
    // For each of them, the position of its `Unless` column (-1: none in the file).
    QVector<int> PartUnless;
    int Stored = 0; // rows of the block stored
};

class TRowStore
{
public:
    TRowStore(TDatabase* db, TBlock& block, TImportResult& result, TImportState& state)
        : FDb(db), FBlock(block), FResult(result), FState(state)
    {}

    void Store(const QString& line)
    {
        FKey.reset();
        const QString& table = FBlock.Entry->Name;
        const QStringList values = SplitTabFields(line);
        if (values.size() > FBlock.Fields.size())
            return Skip(line, QStringLiteral("значений больше, чем полей"));
        const auto key1 = ParseKey(values.value(FBlock.Key1));
        std::optional<qint64> key2;
        if (FBlock.Key2 >= 0)
            key2 = ParseKey(values.value(FBlock.Key2));
        if (!key1 || (FBlock.Key2 >= 0 && !key2))
            return Skip(line, QStringLiteral("ключ не целое число"));
        if (IsSystemRow(table, FBlock.Entry->Key1, *key1))
            return Skip(line, QStringLiteral("системная запись %1 = %2 не изменяется пакетом")
                                  .arg(FBlock.Entry->Key1)
                                  .arg(*key1));
        if (*key1 <= 0 || (key2 && *key2 <= 0))
            return Skip(line, QStringLiteral("ключ 0 или меньше"));
        FKey = key1;
        QVector<QPair<QString, qint64>> records; // the records this row is a part of
        for (qsizetype p = 0; p < FBlock.PartOf.size(); ++p) {
            const auto& [part, at] = FBlock.PartOf[p];
            const auto record = ParseKey(values.value(at));
            if (!record || *record == 0)
                continue;
            if (const int unless = FBlock.PartUnless[p]; unless >= 0) {
                const auto other = ParseKey(values.value(unless));
                if (other && *other != 0)
                    continue;
            }
            const QString parent = QString::fromLatin1(part->Parent);
            if (FState.Refused.value(parent).contains(*record) &&
                !FState.IsStored(parent, *record)) {
                FState.PartsRefused[parent].insert(*record);
                return Skip(line, QStringLiteral("это часть записи таблицы %1 (%2 = %3), "
                                                 "которая не импортирована")
                                      .arg(parent, QString::fromLatin1(part->Column))
                                      .arg(*record));
            }
            records << qMakePair(parent, *record);
        }

        QStringList columns;
        QVector<QVariant> bound;
        for (int i = 0; i < values.size(); ++i) {
            const QString& name = FBlock.Fields[i];
            const TConverted c =
                Convert(table, values[i], FBlock.Def ? FBlock.Def->Column(name) : nullptr);
            if (!c.Error.isEmpty())
                return Skip(line, c.Error);
            if (c.Keep)
                continue;
            columns << name;
            bound << c.Value;
        }
        for (const QString& unread : FBlock.UnreadCols) {
            const qsizetype at = columns.indexOf(unread);
            if (at >= 0)
                bound[at] = 2;
            else {
                columns << unread;
                bound << 2;
            }
        }

        bool exists = false;
        if (!FBlock.Truncate) {
            TQuery q(FDb);
            q.SetSql(QStringLiteral("SELECT COUNT(*) FROM %1 WHERE %2 = :K1%3")
                         .arg(table, FBlock.Entry->Key1,
                              key2 ? QStringLiteral(" AND %1 = :K2").arg(FBlock.Entry->Key2)
                                   : QString()));
            q.SetParam(QStringLiteral("K1"), *key1);
            if (key2)
                q.SetParam(QStringLiteral("K2"), *key2);
            q.Open();
            exists = q.Fields(0).AsLargeInt() > 0;
        }
        if (exists) {
            if (!FBlock.Entry->Update)
                return; // the settings keep existing rows as they are
            if (FBlock.Entry->Ask &&
                FState.Ask(QStringLiteral("The table <%1> already contains record with the "
                                          "unique number of <%2/%3>. Do you want rewrite this "
                                          "record?")
                               .arg(table, QString::number(*key1),
                                    key2 ? QString::number(*key2) : QString()),
                           QMessageBox::Information) != QMessageBox::Yes)
                return Skip(line, QStringLiteral("запись не перезаписана по ответу \"Нет\""));
        }

        TQuery w(FDb);
        QStringList marks;
        for (int i = 0; i < columns.size(); ++i)
            marks << QStringLiteral(":V%1").arg(i);
        if (exists) {
            QStringList sets;
            for (int i = 0; i < columns.size(); ++i)
                sets << QStringLiteral("%1 = :V%2").arg(columns[i]).arg(i);
            w.SetSql(QStringLiteral("UPDATE %1 SET %2 WHERE %3 = :K1%4")
                         .arg(table, sets.join(QStringLiteral(", ")), FBlock.Entry->Key1,
                              key2 ? QStringLiteral(" AND %1 = :K2").arg(FBlock.Entry->Key2)
                                   : QString()));
            w.SetParam(QStringLiteral("K1"), *key1);
            if (key2)
                w.SetParam(QStringLiteral("K2"), *key2);
        } else {
            w.SetSql(QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                         .arg(table, columns.join(QStringLiteral(", ")),
                              marks.join(QStringLiteral(", "))));
        }
        for (int i = 0; i < columns.size(); ++i)
            w.SetParam(QStringLiteral("V%1").arg(i), bound[i]);
        try {
            w.ExecSql();
        } catch (const EDatabaseError& e) {
            return Skip(line, e.Message);
        }
        ++FResult.RowsStored;
        ++FBlock.Stored;
        FState.Stored[table].insert(*key1);
        for (const auto& [parent, record] : records)
            FState.PartsStored[parent].insert(record);
    }

private:
    void Skip(const QString& line, const QString& reason)
    {
        // The row's parts that follow are refused with it, unless another copy of the record is
        // stored; parts stored before it make the file be read again.
        if (FKey)
            FState.Refused[FBlock.Entry->Name].insert(*FKey);
        // A package of a million bad rows lists the first ones, not a million lines.
        if (FResult.Skipped.size() < MaxListedRows)
            FResult.Skipped << QStringLiteral(
                                   "Строка <%1> не была импортирована в таблицу <%2>: %3")
                                   .arg(RowShown(line), FBlock.Entry->Name, reason);
        else
            ++FResult.SkippedUnlisted;
    }

    TDatabase* FDb;
    TBlock& FBlock;
    TImportResult& FResult;
    TImportState& FState;
    std::optional<qint64> FKey; // the row's key 1 once it is known to be a key
};

// Why a block of a table packages do not carry refuses the file: the table with its caption in the
// tables' catalogue, the tables a package may carry, and how such a table is moved instead.
QString OutsideCatalogueText(TDatabase* db, const TExchangeCatalogue& catalogue,
                             const QString& table)
{
    QString caption;
    // Asked only where the catalogue exists: a failed statement would end the import's
    // transaction on PostgreSQL before its refusal is told.
    if (db->TableExists(QStringLiteral("TABLESS"))) {
        TQuery q(db);
        q.SetSql(QStringLiteral("SELECT TAB_TEXT FROM TABLESS WHERE TAB_NAME = :Name"));
        q.SetParam(QStringLiteral("Name"), table.toUpper());
        q.Open();
        if (!q.Eof() && !q.Fields(0).AsString().trimmed().isEmpty())
            caption = QStringLiteral(" («%1»)").arg(q.Fields(0).AsString().trimmed());
    }
    QStringList carried;
    for (const TExchangeTable& t : catalogue)
        carried << t.Name;
    return QStringLiteral("таблица %1%2 не внесена в список таблиц, которые переносят пакеты "
                          "обмена: %3. Ничего не записано. Таблицы вне этого списка переносятся "
                          "выгрузкой в DMP (\"Экспорт в DMP...\" и \"Импорт из DMP...\" в окне "
                          "\"Обмен данными\").")
        .arg(table, caption, carried.join(QStringLiteral(", ")));
}

// Reads and stores every block; throws EPackageError for what refuses the whole file: a table
// outside the catalogue, a bad header, a row cut off or too long, a file with no block or one that
// does not end as a package ends (cut short on the way).
void ImportBlocks(TDatabase* db, const TExchangeCatalogue& catalogue, TPackageReader& reader,
                  const TImportOptions& options, TImportResult& result, TImportState& state)
{
    int blocks = 0;
    QString table, headerOptions;
    while (reader.ReadTableHeader(table, headerOptions)) {
        if (blocks == MaxPackageBlocks) {
            // The rest is read only to see the file's end.
            result.Skipped << QStringLiteral("В файле больше %1 таблиц: таблица <%2> и "
                                             "следующие не импортированы.")
                                  .arg(MaxPackageBlocks)
                                  .arg(table);
            ++blocks;
            continue;
        }
        if (blocks > MaxPackageBlocks)
            continue;
        ++blocks;
        const int entryNo = FindExchangeTable(catalogue, table);
        if (entryNo == 0)
            throw EPackageError(OutsideCatalogueText(db, catalogue, table));
        TBlock block;
        block.Entry = &catalogue[entryNo - 1];
        block.Def = Schema463().Table(table);
        QString line;
        if (!reader.ReadLine(line))
            throw EPackageError(
                QStringLiteral("Файл обмена оборван после заголовка таблицы %1.").arg(table));
        for (const QString& f : SplitTabFields(line.trimmed()))
            block.Fields << f.trimmed().toUpper();
        const QStringList existing = DatabaseColumns(db, table);
        for (int i = 0; i < block.Fields.size(); ++i) {
            const QString& f = block.Fields[i];
            if (!TDatabase::IsIdentifier(f) || !existing.contains(f))
                throw EPackageError(
                    QStringLiteral("В таблице %1 нет поля \"%2\": файл не импортирован.")
                        .arg(table, f));
            if (block.Fields.indexOf(f) != i)
                throw EPackageError(QStringLiteral("Поле %1 указано в заголовке таблицы %2 "
                                                   "дважды: файл не импортирован.")
                                        .arg(f, table));
        }
        for (const QString& c : existing)
            if (c.contains(QStringLiteral("_UNREAD")))
                block.UnreadCols << c;
        block.Key1 = int(block.Fields.indexOf(block.Entry->Key1));
        block.Key2 =
            block.Entry->Key2.isEmpty() ? -1 : int(block.Fields.indexOf(block.Entry->Key2));
        if (block.Key1 < 0 || (!block.Entry->Key2.isEmpty() && block.Key2 < 0))
            throw EPackageError(
                QStringLiteral("В блоке таблицы %1 нет ключевого поля: файл не импортирован.")
                    .arg(table));
        for (const TPartOf& part : PartsOf)
            if (table == QLatin1String(part.Child))
                if (const qsizetype at = block.Fields.indexOf(QLatin1String(part.Column)); at >= 0) {
                    block.PartOf << qMakePair(&part, int(at));
                    block.PartUnless << (part.Unless ? int(block.Fields.indexOf(
                                                           QLatin1String(part.Unless)))
                                                     : -1);
                }

        bool truncate = block.Entry->Truncate;
        if (headerOptions.contains(QStringLiteral("truncate=yes"), Qt::CaseInsensitive))
            truncate = true;
        if (headerOptions.contains(QStringLiteral("truncate=no"), Qt::CaseInsensitive))
            truncate = false;
        if (truncate && options.MayTruncate &&
            state.Ask(QStringLiteral("Do you want to TRUNCATE TABLE <%1> BEFORE IMPORT? If you "
                                     "answer <YES> then ALL DATA from table <%1> will be DELETED "
                                     "and COMPLETELY REPLACED by the data from exchange file")
                          .arg(table),
                      QMessageBox::Question) == QMessageBox::Yes) {
            TQuery clear(db);
            // The persons below 100 are the program's own and stay.
            clear.SetSql(table == u"PERSONS"
                             ? QStringLiteral("DELETE FROM PERSONS WHERE PER_NO >= 100")
                             : QStringLiteral("DELETE FROM %1").arg(table));
            clear.ExecSql();
            block.Truncate = true;
        }

        TRowStore store(db, block, result, state);
        bool closed = false;
        while (reader.ReadLine(line)) {
            if (line.startsWith(QStringLiteral("))"))) {
                closed = true;
                break;
            }
            if (!reader.ReadWholeRecord(line))
                throw EPackageError(QStringLiteral("Строка <%1> таблицы <%2> не имеет признака "
                                                   "конца записи: файл оборван или поврежден.")
                                        .arg(RowShown(line), table));
            store.Store(line);
        }
        if (!closed)
            throw EPackageError(
                QStringLiteral("Файл обмена оборван в таблице %1: файл не импортирован.")
                    .arg(table));
        // Only a block that stored rows is named among the tables imported.
        if (block.Stored > 0)
            result.Tables << table;
    }
    if (blocks == 0)
        throw EPackageError(QStringLiteral("В файле нет ни одной таблицы: это не пакет обмена."));
    if (!reader.PackageEndSeen())
        throw EPackageError(QStringLiteral("Файл обмена не завершен (нет строки окончания "
                                           "пакета): он оборван или поврежден."));
}

} // namespace

TExchangeCatalogue DefaultExchangeTables()
{
    TExchangeCatalogue catalogue;
    for (const TCatalogueRow& row : CatalogueRows) {
        TExchangeTable t;
        t.Name = QString::fromLatin1(row.Table);
        t.Key1 = QString::fromLatin1(row.Key1);
        t.Key2 = QString::fromLatin1(row.Key2);
        catalogue << t;
    }
    return catalogue;
}

void LoadExchangeOptions(TExchangeCatalogue& catalogue, const TIniFile& ini)
{
    for (int i = 0; i < catalogue.size() && i < MaxPackageBlocks; ++i) {
        TExchangeTable& t = catalogue[i];
        if (t.Name.isEmpty())
            break;
        t.Update = ReadIniBool(ini, t.Name + QStringLiteral("_UPDATE"), t.Update);
        t.Ask = ReadIniBool(ini, t.Name + QStringLiteral("_ASKUPD"), t.Ask);
    }
}

int FindExchangeTable(const TExchangeCatalogue& catalogue, const QString& table)
{
    for (int i = 0; i < catalogue.size(); ++i)
        if (catalogue[i].Name == table)
            return i + 1;
    return 0;
}

TImportResult ImportExchangeFile(TDatabase* db, const TExchangeCatalogue& catalogue,
                                 const QString& section, const QString& fileName,
                                 const TImportOptions& options)
{
    QFile file(fileName);
    if (!db->InTransaction() && !file.open(QIODevice::ReadOnly)) {
        TImportResult result;
        result.Refusal =
            QStringLiteral("Не удалось открыть файл %1: %2").arg(fileName, file.errorString());
        return result;
    }
    return ImportExchangeFile(db, catalogue, section, &file, fileName, options);
}

TImportResult ImportExchangeFile(TDatabase* db, const TExchangeCatalogue& catalogue,
                                 const QString& section, QIODevice* device,
                                 const QString& fileName, const TImportOptions& options)
{
    TImportResult result;
    // Rows written into a transaction someone else holds (an editor's) would go with its
    // Cancel while the file counts as imported: the import waits until it is closed.
    if (db->InTransaction()) {
        result.Refusal = OpenTransactionRefusal();
        return result;
    }
    const qint64 start = device->pos();
    TImportState state;
    // Each pass refuses more records or stores fewer than the one before; records of a file that
    // depend on each other in a circle could go back and forth, and such a file is refused.
    constexpr int MaxPasses = 16;
    for (int pass = 1;; ++pass) {
        result = TImportResult();
        TPackageReader reader(device);
        try {
            QString message;
            if (!reader.FindSection(section.toUpper(), &message)) {
                result.Refusal =
                    message.isEmpty() ? QStringLiteral("Файл %1 пуст.").arg(fileName) : message;
                return result;
            }
        } catch (const EPackageError& e) {
            result.Refusal = e.Message;
            return result;
        }
        state.Stored.clear();
        state.PartsStored.clear();
        state.PartsRefused.clear();
        state.AnswersUsed.clear();
        db->StartTransaction();
        try {
            ImportBlocks(db, catalogue, reader, options, result, state);
            if (state.MustReadAgain()) {
                // Parts of a record refused further on were stored, or parts of a record stored
                // further on refused: read the file again knowing what this pass found.
                db->Rollback();
                if (device->isSequential() || !device->seek(start))
                    throw EPackageError(QStringLiteral(
                        "Запись, частью которой являются строки, записанные выше в файле, не "
                        "импортирована, а файл нельзя прочитать заново: файл не импортирован."));
                if (pass == MaxPasses)
                    throw EPackageError(QStringLiteral(
                        "Записи файла ссылаются друг на друга по кругу: файл не импортирован."));
                state.StoredBefore = state.Stored;
                continue;
            }
            db->Commit();
            result.Imported = true;
            // A large package changes what the plans should assume of the tables it filled.
            if (result.RowsStored >= LargeImportRows)
                db->RefreshStatistics();
        } catch (const EPackageError& e) {
            if (db->InTransaction())
                db->Rollback();
            result.Refusal = e.Message;
        } catch (const EDatabaseError& e) {
            if (db->InTransaction())
                db->Rollback();
            result.Refusal = e.Message;
        }
        break;
    }
    if (!result.Imported) {
        result.RowsStored = 0;
        result.Tables.clear();
        result.Skipped.clear();
        result.SkippedUnlisted = 0;
    }
    return result;
}

QString ImportReportText(const TImportResult& result)
{
    if (!result.Imported)
        return QStringLiteral("Файл не импортирован: %1").arg(result.Refusal);
    QString text = QStringLiteral("Импортировано записей: %1").arg(result.RowsStored);
    if (!result.Tables.isEmpty())
        text += QStringLiteral(" (%1)").arg(result.Tables.join(QStringLiteral(", ")));
    text += u'.';
    if (!result.Skipped.isEmpty())
        text += QStringLiteral("\n\nНе импортировано: %1\n")
                    .arg(result.Skipped.size() + result.SkippedUnlisted) +
                result.Skipped.join(u'\n');
    if (result.SkippedUnlisted > 0)
        text += QStringLiteral("\n... и еще %1").arg(result.SkippedUnlisted);
    return text;
}

QString OpenTransactionRefusal()
{
    return QStringLiteral("Открыто окно, которое редактирует данные (его изменения еще не "
                          "сохранены): импорт выполняется после его закрытия.");
}
