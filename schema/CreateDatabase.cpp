#include "CreateDatabase.h"

#include "LotStock.h"
#include "SchemaDef.h"
#include "SchemaSql.h"
#include "core/db/Database.h"
#include "core/db/MonitorRole.h"
#include "core/db/Query.h"
#include "core/shell/PasswordHash.h"

#include <QVariant>

#include <algorithm>

namespace {

// Rows of DATES written by one statement (bound parameters, well under either engine's limit).
constexpr int DaysPerStatement = 500;
// The base currency among the fixed rows of CURRENCY.
constexpr qint64 BaseCurrencyNo = 100;

QVariant CellValue(const TColumnDef& column, const QString& cell)
{
    if (cell.isNull())
        return QVariant();
    if (column.IsWholeNumber())
        return QVariant(cell.toLongLong());
    if (column.IsNumber())
        return QVariant(cell.toDouble());
    return QVariant(cell);
}

QString InsertSql(const QString& table, const QStringList& columns)
{
    QStringList params;
    for (int i = 0; i < columns.size(); ++i)
        params << QStringLiteral(":P%1").arg(i);
    return QStringLiteral("insert into %1 (%2) values (%3)")
        .arg(table, columns.join(QStringLiteral(", ")), params.join(QStringLiteral(", ")));
}

// Inserts one row given as column/value pairs.
void InsertRow(TDatabase& db, const QString& table, const QList<QPair<QString, QVariant>>& values)
{
    QStringList columns;
    for (const auto& v : values)
        columns << v.first;
    TQuery q(&db);
    q.SetSql(InsertSql(table, columns));
    for (int i = 0; i < values.size(); ++i)
        q.SetParam(QStringLiteral("P%1").arg(i), values[i].second);
    q.ExecSql();
}

void InsertRowSet(TDatabase& db, const TTableDef& table, const TRowSetDef& set)
{
    QVector<const TColumnDef*> columns;
    for (const QString& name : set.Columns)
        columns << table.Column(name);
    TQuery q(&db);
    q.SetSql(InsertSql(set.Table, set.Columns));
    for (const QStringList& row : set.Rows) {
        for (int i = 0; i < row.size(); ++i)
            q.SetParam(QStringLiteral("P%1").arg(i), CellValue(*columns[i], row[i]));
        q.ExecSql();
    }
}

// Writes `count` consecutive days from `first` into DATES.
void InsertDays(TDatabase& db, const QDate& first, int count)
{
    for (int done = 0; done < count; done += DaysPerStatement) {
        const int n = std::min(DaysPerStatement, count - done);
        QStringList rows;
        for (int i = 0; i < n; ++i)
            rows << QStringLiteral("(:D%1)").arg(i);
        TQuery q(&db);
        q.SetSql(QStringLiteral("insert into DATES (DAT_DATE) values ") + rows.join(u','));
        for (int i = 0; i < n; ++i)
            q.SetParam(QStringLiteral("D%1").arg(i), first.addDays(done + i));
        q.ExecSql();
    }
}

} // namespace

bool IsRestrictingRight(const QString& functionName)
{
    const QString name = functionName.toUpper();
    // A right that switches something off or hides a page or button restricts as a ban does.
    for (const char* word :
         {"ТОЛЬКО ЧТЕНИЕ", "ЗАПРЕТ", "ТОЛЬКО СВО", "ТОЛЬКО ПРЕДОПЛАТУ", "ОТКЛЮЧИТЬ", "НЕДОСТУПН"})
        if (name.contains(QString::fromUtf8(word)))
            return true;
    return false;
}

namespace {

QVector<qint64> Keys(TDatabase& db, const QString& sql)
{
    QVector<qint64> keys;
    TQuery q(&db);
    q.SetSql(sql);
    q.Open();
    for (q.First(); !q.Eof(); q.Next())
        keys << q.Fields(0).AsLargeInt();
    q.Close();
    return keys;
}

// The administrator: his account, private settings, the workplace holding every form, his place
// in it, and every right and audit switch.
qint64 CreateAdministrator(TDatabase& db, const QString& name, const QString& passwordHash,
                           qint64* workplaceNo)
{
    const QString armName = QString::fromUtf8(AdminWorkplaceName);
    const qint64 armNo = db.NextSequenceValue(QStringLiteral("ARM_NO_SEQ"));
    InsertRow(db, QStringLiteral("ARMS"),
              {{QStringLiteral("ARM_NO"), armNo}, {QStringLiteral("ARM_NAME"), armName}});
    for (const qint64 formNo :
         Keys(db, QStringLiteral("select FORM_NO from FORMS order by FORM_NO")))
        InsertRow(db, QStringLiteral("ARMFORMS"),
                  {{QStringLiteral("ARF_NO"), db.NextSequenceValue(QStringLiteral("ARF_NO_SEQ"))},
                   {QStringLiteral("ARF_ARM_NO"), armNo},
                   {QStringLiteral("ARF_FORM_NO"), formNo}});

    const qint64 useNo = db.NextSequenceValue(QStringLiteral("USE_NO_SEQ"));
    const qint64 opeNo = db.NextSequenceValue(QStringLiteral("OPE_NO_SEQ"));
    InsertRow(db, QStringLiteral("USERS"),
              {{QStringLiteral("USE_NO"), useNo},
               {QStringLiteral("USE_PER_NO"), 0},
               {QStringLiteral("USE_CLINAME"), armName},
               {QStringLiteral("USE_NAME"), name},
               {QStringLiteral("USE_PASSWORD"), passwordHash},
               {QStringLiteral("USE_OPE_NO_LAST"), opeNo},
               {QStringLiteral("USE_ARM_BY"), 0}});
    InsertRow(db, QStringLiteral("OPERATORS"),
              {{QStringLiteral("OPE_NO"), opeNo},
               {QStringLiteral("OPE_USE_NO"), useNo},
               {QStringLiteral("OPE_ARM_NO"), armNo}});
    InsertRow(db, QStringLiteral("OPTIONS"),
              {{QStringLiteral("OPT_NO"), db.NextSequenceValue(QStringLiteral("OPT_NO_SEQ"))},
               {QStringLiteral("OPT_USE_NO"), useNo},
               {QStringLiteral("OPT_PROFILE"), QStringLiteral("KARVELIN")}});
    // Every right, but not the ones that take something away ("Только чтение", "Запретить ...",
    // "только своего отделения", "Отключить ...", "... недоступна"): holding those would leave the
    // administrator read-only or without a page of his own windows.
    TQuery functions(&db);
    functions.SetSql(QStringLiteral("select FUN_NO, FUN_NAME from FUNCTIONS order by FUN_NO"));
    functions.Open();
    QList<qint64> granted;
    for (; !functions.Eof(); functions.Next())
        if (!IsRestrictingRight(functions.FieldByName(QStringLiteral("FUN_NAME")).AsString()))
            granted << functions.FieldByName(QStringLiteral("FUN_NO")).AsLargeInt();
    functions.Close();
    for (const qint64 funNo : granted)
        InsertRow(db, QStringLiteral("USEFUNS"),
                  {{QStringLiteral("USF_NO"), db.NextSequenceValue(QStringLiteral("USF_NO_SEQ"))},
                   {QStringLiteral("USF_USE_NO"), useNo},
                   {QStringLiteral("USF_FUN_NO"), funNo},
                   {QStringLiteral("USF_ACCESS"), QStringLiteral("Да")}});
    *workplaceNo = armNo;
    return useNo;
}

QDate LastCalendarDay(TDatabase& db)
{
    TQuery q(&db);
    q.SetSql(QStringLiteral("select MAX(DAT_DATE) as LAST_DAY from DATES"));
    q.Open();
    const QDate last = q.FieldByName(QStringLiteral("LAST_DAY")).AsDate();
    q.Close();
    return last;
}

} // namespace

TCreatedDatabase CreateDatabase(TDatabase& db, const TCreateDatabaseOptions& options)
{
    const QString adminName = options.AdminName.trimmed();
    if (adminName.isEmpty())
        throw EDatabaseError(QStringLiteral("Не задано имя администратора"));
    if (options.AdminPassword.trimmed().isEmpty())
        throw EDatabaseError(QStringLiteral("Не задан пароль администратора"));
    if (db.TableExists(QStringLiteral("PREFERENCES")))
        throw EDatabaseError(QStringLiteral("База данных уже содержит таблицы системы"));

    const TSchemaDef& schema = Schema463();
    // Hashing takes a noticeable moment: do it before the transaction begins.
    const QString passwordHash = HashPassword(options.AdminPassword);
    const QDate creationDay =
        options.CreationDay.isValid() ? options.CreationDay : QDate::currentDate();

    const int total = int(schema.Tables.size() + schema.Indexes.size() + schema.Sequences.size() +
                          schema.RowSets.size()) +
                      3;
    int done = 0;
    auto step = [&](const QString& text) {
        if (options.Progress)
            options.Progress(done, total, text);
        ++done;
    };

    TCreatedDatabase result;
    TTransactionScope scope(&db);
    for (const TTableDef& table : schema.Tables) {
        step(QStringLiteral("Таблица %1").arg(table.Name));
        db.Exec(CreateTableSql(table, db.Engine()));
    }
    for (const TIndexDef& index : schema.Indexes) {
        step(QStringLiteral("Индекс %1").arg(index.Name));
        db.Exec(CreateIndexSql(index));
    }
    // Ours: each lot's stock, kept by the lines' triggers (LotStock.h).
    CreateLotStock(db);
    for (const TSequenceDef& seq : schema.Sequences) {
        step(QStringLiteral("Последовательность %1").arg(seq.Name));
        db.CreateSequence(seq.Name, seq.Start);
    }
    for (const TRowSetDef& set : schema.RowSets) {
        step(QStringLiteral("Данные %1").arg(set.Table));
        InsertRowSet(db, *schema.Table(set.Table), set);
    }

    step(QStringLiteral("Настройки общие"));
    // The one general row takes its key from PRE_NO_SEQ, as the settings window would: 100.
    InsertRow(db, QStringLiteral("PREFERENCES"),
              {{QStringLiteral("PRE_NO"), db.NextSequenceValue(QStringLiteral("PRE_NO_SEQ"))},
               {QStringLiteral("PRE_VERSION"), SchemaVersion},
               // Sums, prices and receipts are kept in the base currency (the rouble, 100) until
               // the administrator names others.
               {QStringLiteral("PRE_BASE_CUR_NO"), BaseCurrencyNo},
               {QStringLiteral("PRE_CALC_CUR_NO"), BaseCurrencyNo},
               // The invoice header and footer that ship with the program (templates/).
               {QStringLiteral("PRE_SCHET_HEADER"), QStringLiteral("Счет шапка.rtf")},
               {QStringLiteral("PRE_SCHET_FOOTER"), QStringLiteral("Счет подвал.rtf")},
               {QStringLiteral("PRE_SCHET_HEADER_A5"), QStringLiteral("Счет шапка.rtf")},
               {QStringLiteral("PRE_SCHET_FOOTER_A5"), QStringLiteral("Счет подвал.rtf")}});

    step(QStringLiteral("Календарь"));
    result.CalendarFirst = creationDay.addDays(-CalendarDaysBack);
    result.CalendarLast = result.CalendarFirst.addDays(CalendarDays - 1);
    InsertDays(db, result.CalendarFirst, CalendarDays);

    step(QStringLiteral("Администратор %1").arg(adminName));
    result.AdminUserNo = CreateAdministrator(db, adminName, passwordHash, &result.AdminWorkplaceNo);
    if (options.Finish)
        options.Finish();

    scope.Commit();
    // The SQL monitor's role comes with the database where this program's role may make roles;
    // elsewhere the monitor says what the database's administrator runs (MonitorRole.h).
    if (db.Engine() == TEngine::PostgreSQL && !db.InTransaction()) {
        try {
            PrepareMonitorRole(db);
        } catch (const EDatabaseError&) {
        }
    }
    if (options.Progress)
        options.Progress(total, total, QString());
    return result;
}

void EnsureSchemaAdditions(TDatabase& db)
{
    const TSchemaDef& schema = Schema463();
    const auto attempt = [&db](const QString& sql) {
        try {
            TTransactionScope scope(&db, TTransactionScope::TMode::Savepoint);
            db.Exec(sql);
            scope.Commit();
        } catch (const EDatabaseError&) {
            // Left as it is; the program works without it.
        }
    };
    const QString table = QStringLiteral("LOGINFAILS");
    if (!db.TableExists(table))
        attempt(CreateTableSql(*schema.Table(table), db.Engine()));
    for (const TIndexDef& index : schema.Indexes)
        if (index.Name == u"IND_USE_NAME_UPPER")
            attempt(CreateIndexSql(index).replace(QStringLiteral("INDEX "),
                                                  QStringLiteral("INDEX IF NOT EXISTS ")));
    // Ours: each lot's stock, its rows computed once (LotStock.h).
    EnsureLotStock(db);
}

int EnsureCalendar(TDatabase& db, const QDate& until)
{
    if (!until.isValid())
        return 0;
    auto attempt = [&]() {
        TTransactionScope scope(&db, TTransactionScope::TMode::Savepoint);
        const QDate last = LastCalendarDay(db);
        QDate first;
        if (last.isValid())
            first = last.addDays(1);
        else
            first = std::min(QDate::currentDate(), until).addDays(-CalendarDaysBack);
        const int count = first <= until ? int(first.daysTo(until)) + 1 : 0;
        if (count > 0)
            InsertDays(db, first, count);
        scope.Commit();
        return count;
    };
    try {
        return attempt();
    } catch (const EDatabaseError&) {
        // Another workstation may have written the same days at the same moment; what matters is
        // that the calendar reaches `until` now.
        const QDate last = LastCalendarDay(db);
        if (last.isValid() && last >= until)
            return 0;
        throw;
    }
}
