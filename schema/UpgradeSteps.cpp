/*
 * Brings an existing database to the described structure and then walks the numbered steps from
 * 102 to 463. RunUpgradeSteps first has BringStructureTo463 add what the database lacks, then
 * RunBatch hands each number to the TUpgradeRun object, with the body that Steps() holds for it,
 * if there is one. The bodies convert data through the small helpers above them, which take
 * tables, columns and fixed rows from Schema463(). The order matters: bodies write to columns that
 * the structure pass may just have added, and step 463 completes the fixed rows at the end. The
 * program's indexes follow after the last batch.
 */
#include "UpgradeSteps.h"

#include "CreateDatabase.h"
#include "ProgramIndexes.h"
#include "SchemaDef.h"
#include "SchemaSql.h"
#include "core/db/Database.h"
#include "core/db/Query.h"
#include "core/lib/BaseData.h"
#include "core/shell/UpgData.h"

#include <QHash>
#include <QSet>

#include <algorithm>
#include <map>

namespace {

// The batches end after these steps.
constexpr int BatchEnds[] = {106, 115, 149, 168, 188, 223, 255, 299, 361, 412, 455, 463};
// The first batch covers 102 to 106 and the second 107 to 115; each later one starts one past the
// end before it. The last entry of BatchEnds is therefore the highest step that is reached.
constexpr int FirstStep = 102;
// Numbers that no step has: the database goes from 107 to 109 and so on.
constexpr int MissingSteps[] = {108, 114, 121, 385};

// Decodes explicitly as UTF-8, because several statements and log texts of the steps contain
// Cyrillic.
QString U(const char* text)
{
    return QString::fromUtf8(text);
}

bool IsPg(TUpgradeRun& r)
{
    return r.Db().Engine() == TEngine::PostgreSQL;
}

// ---- what the database holds -------------------------------------------------------------

QSet<QString> ColumnsOf(TDatabase& db, const QString& table)
{
    // The set stays empty when the query fails, so a table that cannot be read looks like one
    // without columns: DropColumn then does nothing, while AddColumn goes on to its ALTER.
    QSet<QString> names;
    try {
        TQuery q(&db);
        // The condition is false for each row, so nothing is fetched, yet the result still carries
        // its column list. This works alike on both engines without asking their catalogues. The
        // names are raised to upper case because PostgreSQL folds unquoted names to lower case,
        // while the callers look them up in upper case.
        q.SetSql(QStringLiteral("select * from %1 where 1 = 0").arg(table));
        q.Open();
        for (int i = 0; i < q.FieldCount(); ++i)
            names.insert(q.FieldName(i).toUpper());
        q.Close();
    } catch (const EDatabaseError&) {
        // No such table: no columns.
    }
    return names;
}

// The names come back in upper case, as the description spells them. On PostgreSQL the query is
// limited to the current schema, so an index of the same name in another schema does not count as
// present.
QSet<QString> IndexNames(TDatabase& db)
{
    QSet<QString> names;
    TQuery q(&db);
    q.SetSql(db.Engine() == TEngine::PostgreSQL
                 ? QStringLiteral("select indexname from pg_indexes where schemaname = "
                                  "current_schema()")
                 : QStringLiteral("select name from sqlite_master where type = 'index'"));
    q.Open();
    for (; !q.Eof(); q.Next())
        names.insert(q.Fields(0).AsString().toUpper());
    q.Close();
    return names;
}

// The number a new sequence starts with: the described start, or past the keys its table holds
// already (an older database filled them from triggers or by hand).
qint64 SafeStart(TDatabase& db, const TSequenceDef& seq)
{
    // The name of the sequence gives the key column: PIL_NO_SEQ without its last four characters
    // is PIL_NO.
    QString column = seq.Name;
    column.chop(4); // "_SEQ"
    // Without a table, or without a column of that name in it, there are no keys to stay clear of
    // and the described start is used. The table is tested before the query below, which would
    // fail on a missing one.
    if (seq.Table.isEmpty() || !db.TableExists(seq.Table) ||
        !ColumnsOf(db, seq.Table).contains(column.toUpper()))
        return seq.Start;
    TQuery q(&db);
    q.SetSql(QStringLiteral("select max(%1) from %2").arg(column, seq.Table));
    q.Open();
    const TField f = q.Fields(0);
    // max() over an empty table is null, and then the described start stands. Otherwise the larger
    // value wins: with a described start of 100, a highest key of 250 gives 251, while a highest
    // key of 40 still gives 100.
    const qint64 start = f.IsNull() ? seq.Start : std::max(seq.Start, qint64(f.AsFloat()) + 1);
    q.Close();
    return start;
}

// The counterpart of CreateTableSql for one column of an existing table. It differs in two points:
// a column described as NOT NULL without a default is added as nullable, and the primary key is
// not mentioned.
QString AddColumnSql(const TTableDef& table, const TColumnDef& c, TEngine engine)
{
    QString sql = QStringLiteral("ALTER TABLE %1 ADD %2 %3")
                      .arg(table.Name, c.Name, SqlColumnType(c, engine));
    if (!c.Default.isEmpty())
        sql += QStringLiteral(" DEFAULT ") + c.Default;
    // NOT NULL can only be added with a value for the rows already there.
    if (c.NotNull && !c.Default.isEmpty())
        sql += QStringLiteral(" NOT NULL");
    return sql;
}

// ---- fixed rows ------------------------------------------------------------------------------

QVariant CellValue(const TColumnDef& column, const QString& cell)
{
    // A null cell stands for SQL null. An empty string that is not null remains a value, so the
    // two must not be mixed up in the description.
    if (cell.isNull())
        return QVariant();
    // Tested before IsNumber, so that keys and codes are bound as 64-bit integers and do not pass
    // through a double.
    if (column.IsWholeNumber())
        return QVariant(cell.toLongLong());
    if (column.IsNumber())
        return QVariant(cell.toDouble());
    return QVariant(cell);
}

// The same cell as SQL text, used for the logged form of a statement. The statements that are
// executed bind CellValue instead, so the two functions have to agree on null and on what is a
// number.
QString Literal(const TColumnDef& column, const QString& cell)
{
    if (cell.isNull())
        return QStringLiteral("null");
    if (column.IsNumber())
        return cell;
    // A quote inside the text is doubled, so it's becomes 'it''s' and the logged line remains a
    // valid statement.
    return u'\'' + QString(cell).replace(u'\'', QStringLiteral("''")) + u'\'';
}

// Inserts one described row; logged as the statement it stands for.
bool InsertRow(TUpgradeRun& r, const TRowSetDef& set, const QStringList& row)
{
    // The lookups here are dereferenced directly: a row set has to name a described table and
    // described columns, and each row needs a cell for each column of the set.
    const TTableDef& table = *Schema463().Table(set.Table);
    QStringList params;
    QStringList literals;
    for (int i = 0; i < set.Columns.size(); ++i) {
        // Parameters are named by position, :P0, :P1 and so on. The two lists grow in step, so the
        // logged values stand in the same order as the bound ones.
        params << QStringLiteral(":P%1").arg(i);
        literals << Literal(*table.Column(set.Columns[i]), row[i]);
    }
    const QString cols = set.Columns.join(QStringLiteral(", "));
    // The first argument is the readable statement, the lambda is the work itself. The lambda
    // refers to local variables, so it has to run before this call returns. All pieces go in
    // through one arg call, which keeps a percent sign in a described text from being taken for a
    // placeholder.
    return r.RunUpgradeAction(QStringLiteral("insert into %1 (%2) values (%3)")
                                  .arg(set.Table, cols, literals.join(QStringLiteral(", "))),
                              [&] {
                                  TQuery q(&r.Db());
                                  q.SetSql(QStringLiteral("insert into %1 (%2) values (%3)")
                                               .arg(set.Table, cols, params.join(u',')));
                                  for (int i = 0; i < set.Columns.size(); ++i)
                                      q.SetParam(QStringLiteral("P%1").arg(i),
                                                 CellValue(*table.Column(set.Columns[i]), row[i]));
                                  q.ExecSql();
                              });
}

void InsertRows(TUpgradeRun& r, const QString& tableName, const QStringList& keys)
{
    // Inserts without looking for rows that are already there, so the callers clear them first, as
    // steps 139 and 446 do. The table must have a described row set, and each key must occur in
    // it.
    const TRowSetDef& set = *Schema463().RowSet(tableName);
    for (const QString& key : keys)
        InsertRow(r, set, *set.FindRow(key));
}

// Returns the first field of the first row. Parameter names are passed without the colon that they
// have in the SQL text.
qint64 Count(TDatabase& db, const QString& sql, const QVariantMap& params = {})
{
    TQuery q(&db);
    q.SetSql(sql);
    for (auto it = params.cbegin(); it != params.cend(); ++it)
        q.SetParam(it.key(), it.value());
    q.Open();
    // A result without rows reads as 0, so callers can compare the number without a check of their
    // own.
    const qint64 n = q.Eof() ? 0 : q.Fields(0).AsLargeInt();
    q.Close();
    return n;
}

// Sets the described columns (all but the first) of a row found by `keyColumn`.
bool UpdateRow(TUpgradeRun& r, const TRowSetDef& set, const QStringList& row, int keyColumn)
{
    const TTableDef& table = *Schema463().Table(set.Table);
    QStringList sets;
    QStringList logged;
    for (int i = 0; i < set.Columns.size(); ++i) {
        // The key column stays out of SET. When the row is found by another column, the first one
        // is left out too: a FORMS row matched by FORM_NAME, at index 1, keeps the FORM_NO it has
        // in this database.
        if (i == keyColumn || (keyColumn != 0 && i == 0))
            continue;
        // The number is the column's index in the set, so skipped columns leave a gap: with key
        // column 1 the first placeholder is :P2. The binding loop below relies on the same
        // numbering.
        sets << QStringLiteral("%1 = :P%2").arg(set.Columns[i]).arg(i);
        logged << set.Columns[i] + QStringLiteral(" = ") +
                      Literal(*table.Column(set.Columns[i]), row[i]);
    }
    const QString where = set.Columns[keyColumn] + QStringLiteral(" = ");
    // The log shows the values themselves, while the executed text carries placeholders. Both
    // share the beginning of the condition, which ends in a literal in one and in :K in the other.
    return r.RunUpgradeAction(
        QStringLiteral("update %1 set %2 where %3")
            .arg(set.Table, logged.join(QStringLiteral(", ")),
                 where + Literal(*table.Column(set.Columns[keyColumn]), row[keyColumn])),
        [&] {
            TQuery q(&r.Db());
            q.SetSql(QStringLiteral("update %1 set %2 where %3:K")
                         .arg(set.Table, sets.join(QStringLiteral(", ")), where));
            // Binds just the columns that made it into SET, recognised by rebuilding the text
            // stored in the list. If the format of that text changes above, it has to change here
            // as well, or the values would not be bound.
            for (int i = 0; i < set.Columns.size(); ++i)
                if (sets.contains(QStringLiteral("%1 = :P%2").arg(set.Columns[i]).arg(i)))
                    q.SetParam(QStringLiteral("P%1").arg(i),
                               CellValue(*table.Column(set.Columns[i]), row[i]));
            q.SetParam(QStringLiteral("K"),
                       CellValue(*table.Column(set.Columns[keyColumn]), row[keyColumn]));
            q.ExecSql();
        });
}

// The described rows of a table with their described values (the roots of the trees that a step
// has just given their parent columns).
void RestoreRows(TUpgradeRun& r, const QString& tableName)
{
    // Rows are matched by their first column. A described row that was deleted comes back, one
    // that is present gets its described values again, and rows with other keys are not touched.
    const TRowSetDef& set = *Schema463().RowSet(tableName);
    const TTableDef& table = *Schema463().Table(tableName);
    for (const QStringList& row : set.Rows) {
        const bool present =
            Count(r.Db(),
                  QStringLiteral("select count(*) from %1 where %2 = :K")
                      .arg(set.Table, set.Columns.first()),
                  {{QStringLiteral("K"), CellValue(*table.Column(set.Columns[0]), row[0])}}) > 0;
        if (present)
            UpdateRow(r, set, row, 0);
        else
            InsertRow(r, set, row);
    }
}

// The fixed rows of the description: missing rows are inserted (a form is missing when its name
// is); the system catalogues take the described texts of the rows they hold.
void BringRowsTo463(TUpgradeRun& r)
{
    TDatabase& db = r.Db();
    for (const TRowSetDef& set : Schema463().RowSets) {
        const TTableDef& table = *Schema463().Table(set.Table);
        const bool forms = set.Table == u"FORMS";
        // In these three tables the described texts overwrite what is stored. In the other tables
        // a row that is present is left alone, so values changed by users survive the upgrade.
        const bool catalogue = forms || set.Table == u"TABLESS" || set.Table == u"FUNCTIONS";
        // True when the first described column is the whole primary key. A table with a key of
        // several columns, or with none, has to be matched by the full row.
        const bool keyed = table.PrimaryKey == QStringList{set.Columns.first()};
        for (const QStringList& row : set.Rows) {
            QString where;
            QVariantMap params;
            // This test comes before the key test because a form may have a different number in
            // each database, while its name identifies it.
            if (forms) {
                where = QStringLiteral("FORM_NAME = :K");
                params.insert(QStringLiteral("K"), row[1]);
            } else if (keyed) {
                where = set.Columns.first() + QStringLiteral(" = :K");
                params.insert(QStringLiteral("K"),
                              CellValue(*table.Column(set.Columns[0]), row[0]));
            } else {
                // Rows without a one-column key: found by all their described values.
                QStringList parts;
                for (int i = 0; i < set.Columns.size(); ++i) {
                    // In SQL a comparison with null is never true. Without the separate condition
                    // a row with a null cell would not be found and would be inserted again.
                    if (row[i].isNull()) {
                        parts << set.Columns[i] + QStringLiteral(" is null");
                    } else {
                        // The parameter takes the column's index, so a null cell leaves a gap in
                        // the numbers: cells 0 and 2 filled and cell 1 null give :K0 and :K2.
                        parts << QStringLiteral("%1 = :K%2").arg(set.Columns[i]).arg(i);
                        params.insert(QStringLiteral("K%1").arg(i),
                                      CellValue(*table.Column(set.Columns[i]), row[i]));
                    }
                }
                where = parts.join(QStringLiteral(" and "));
            }
            const bool present =
                Count(db, QStringLiteral("select count(*) from %1 where %2").arg(set.Table, where),
                      params) > 0;
            if (!present) {
                // The name is missing here but its number may be in use. Inserting the row as
                // described would then give two forms the same FORM_NO.
                if (forms && Count(db,
                                   QStringLiteral("select count(*) from FORMS where FORM_NO = "
                                                  ":No"),
                                   {{QStringLiteral("No"), row[0].toLongLong()}}) > 0) {
                    // Another form holds the number in this database: the next free one.
                    QStringList renumbered = row;
                    // Just the number is replaced, in a copy of the row. The name stays as
                    // described, so a later search by FORM_NAME finds the form and it is not
                    // inserted a second time.
                    renumbered[0] =
                        QString::number(db.NextSequenceValue(QStringLiteral("FORM_NO_SEQ")));
                    InsertRow(r, set, renumbered);
                } else {
                    InsertRow(r, set, row);
                }
            } else if (catalogue) {
                // The index has to point at the column by which the row is looked up: FORM_NAME is
                // at 1, the number of the other two catalogues at 0. A form that was given another
                // number keeps it.
                UpdateRow(r, set, row, forms ? 1 : 0);
            }
        }
    }
}

// ---- statements of the steps -----------------------------------------------------------------

void Run(TUpgradeRun& r, std::initializer_list<const char*> statements)
{
    // The statements run in the order given, and some depend on it: step 192 copies OJB_JOB_KO
    // right after it has filled that column.
    for (const char* s : statements)
        r.RunUpgradeStatement(U(s));
}

void DropTrigger(TUpgradeRun& r, const QString& trigger, const QString& table)
{
    // PostgreSQL keeps trigger names per table and demands ON, while SQLite does not accept that
    // clause. IF EXISTS lets the step pass on a database that does not have the trigger.
    r.RunUpgradeStatement(
        IsPg(r) ? QStringLiteral("DROP TRIGGER IF EXISTS %1 ON %2").arg(trigger, table)
                : QStringLiteral("DROP TRIGGER IF EXISTS %1").arg(trigger));
}

void DropTable(TUpgradeRun& r, const QString& table)
{
    // On PostgreSQL a view over the table would keep it; the views named later go with it.
    r.RunUpgradeStatement(IsPg(r) ? QStringLiteral("DROP TABLE IF EXISTS %1 CASCADE").arg(table)
                                  : QStringLiteral("DROP TABLE IF EXISTS %1").arg(table));
}

void DropSequence(TUpgradeRun& r, const QString& name)
{
    // The sequence is dropped through the database object, as SQLite has no DROP SEQUENCE
    // statement. The check makes the action do nothing when the sequence is already gone.
    r.RunUpgradeAction(QStringLiteral("DROP SEQUENCE %1").arg(name), [&] {
        if (r.Db().SequenceExists(name))
            r.Db().DropSequence(name);
    });
}

void DropColumn(TUpgradeRun& r, const QString& table, const QString& column)
{
    // The name must be given in upper case, because that is how ColumnsOf returns names. SQLite
    // has no DROP COLUMN IF EXISTS, so the test is made here; a missing table also ends here,
    // since its set is empty.
    if (!ColumnsOf(r.Db(), table).contains(column))
        return;
    r.RunUpgradeStatement(QStringLiteral("ALTER TABLE %1 DROP COLUMN %2").arg(table, column));
}

void AddColumn(TUpgradeRun& r, const QString& table, const QString& column, const QString& type)
{
    // Lets a step name a column that the structure pass has already brought. FORM_CODE of step 217
    // is described, for example, so it is normally there and no ALTER is issued.
    if (ColumnsOf(r.Db(), table).contains(column))
        return;
    r.RunUpgradeStatement(QStringLiteral("ALTER TABLE %1 ADD %2 %3").arg(table, column, type));
}

void DropView(TUpgradeRun& r, const QString& view)
{
    r.RunUpgradeStatement(QStringLiteral("DROP VIEW IF EXISTS %1").arg(view));
}

// Step 154: the root object.
void RootObject(TUpgradeRun& r)
{
    TDatabase& db = r.Db();
    QString sql = QStringLiteral("select OBJ_NO from OBJECTS where OBJ_NO");
    sql += QStringLiteral(" = 0");
    // The root is its own parent, with 0 in both OBJ_NO and OBJ_OBJ_NO. If number 0 is taken, the
    // existing row is left as it is and a warning is given instead.
    if (Count(db, QStringLiteral("select count(*) from (%1) X").arg(sql)) == 0)
        r.RunUpgradeStatement(QStringLiteral("insert into OBJECTS (OBJ_NO, OBJ_OBJ_NO, OBJ_CODE, "
                                             "OBJ_NAME) values ('0', '0', '=', '=')"));
    else
        r.Warning(U("Запись 0 в таблице OBJECTS уже существует"));
}

// Step 217: the forms get their codes and order; the forms of removed windows go.
void FormsCodes(TUpgradeRun& r)
{
    // The types are taken from the description, so a column added here matches the one that the
    // structure pass would create.
    AddColumn(r, QStringLiteral("FORMS"), QStringLiteral("FORM_CODE"),
              SqlColumnType(
                  *Schema463().Table(QStringLiteral("FORMS"))->Column(QStringLiteral("FORM_CODE")),
                  r.Db().Engine()));
    AddColumn(r, QStringLiteral("FORMS"), QStringLiteral("FORM_IND"),
              SqlColumnType(
                  *Schema463().Table(QStringLiteral("FORMS"))->Column(QStringLiteral("FORM_IND")),
                  r.Db().Engine()));
    for (const char* name :
         {"MainMeansForm", "MeansForm", "HoursForm", "SetMiniForm", "ApplicationForm"})
        r.RunUpgradeStatement(
            QStringLiteral("delete from FORMS where FORM_NAME = '%1'").arg(QLatin1String(name)));
    const TRowSetDef& forms = *Schema463().RowSet(QStringLiteral("FORMS"));
    // Presence is checked by name, as the form may already exist under another number. Where it
    // does, this step changes nothing in it.
    for (const char* key : {"1011", "1012"}) {
        const QStringList& row = *forms.FindRow(QLatin1String(key));
        if (Count(r.Db(), QStringLiteral("select count(*) from FORMS where FORM_NAME = :N"),
                  {{QStringLiteral("N"), row[1]}}) == 0)
            InsertRow(r, forms, row);
    }
    // Rows are found by FORM_NAME, the column at index 1, so a form with a number of its own still
    // receives its code and order. The limit is on the described number; forms above 47 get their
    // described values in step 463.
    for (const QStringList& row : forms.Rows)
        if (row[0].toInt() <= 47)
            UpdateRow(r, forms, row, 1);
}

// Step 226: the calendar, from a year back for ten years.
void Calendar(TUpgradeRun& r)
{
    if (!r.Db().TableExists(QStringLiteral("DATES")))
        r.RunUpgradeStatement(
            CreateTableSql(*Schema463().Table(QStringLiteral("DATES")), r.Db().Engine()));
    // The days are counted from the day of the upgrade. Index 0 is the earliest date, index
    // CalendarDaysBack is today, and the last one is CalendarDays - 1 days after the first,
    // without gaps.
    const QDate first = QDate::currentDate().addDays(-CalendarDaysBack);
    for (int i = 0; i < CalendarDays; ++i)
        r.RunUpgradeStatement(QStringLiteral("insert into DATES (DAT_DATE) values (") +
                              r.Db().Dialect().DateLiteral(first.addDays(i)) + u')');
}

void ReleaseNotes(TUpgradeRun& r, const QDate& date, std::initializer_list<const char*> titles)
{
    for (const char* title : titles)
        r.LogReleaseNote(date, U(title), QStringLiteral("Новое"), QString());
}

// Step 384: the template list rows get keys of their own.
void ParlisKeys(TUpgradeRun& r)
{
    AddColumn(r, QStringLiteral("PARLIS"), QStringLiteral("PIL_NO"),
              SqlColumnType(
                  *Schema463().Table(QStringLiteral("PARLIS"))->Column(QStringLiteral("PIL_NO")),
                  r.Db().Engine()));
    // An existing sequence is kept with the position it has reached, unlike in step 124, which
    // drops its sequence and creates it anew.
    r.RunUpgradeAction(QStringLiteral("CREATE SEQUENCE PIL_NO_SEQ INCREMENT BY 1 START WITH 100"),
                       [&] {
                           if (!r.Db().SequenceExists(QStringLiteral("PIL_NO_SEQ")))
                               r.Db().CreateSequence(QStringLiteral("PIL_NO_SEQ"), 100);
                       });
    // Row 151 of the catalogue now names the new sequence and a single key column, so the second
    // key is cleared. The rows of PARLIS get no numbers here; RunBatch raises UpgFlag385 for that.
    Run(r, {"update TABLESS set TAB_SEQ_ORA = 'PIL_NO_SEQ', TAB_KEY1 = 'PIL_NO', TAB_KEY2 = null "
            "where TAB_NO = 151"});
}

// Step 460: the balance of every person, from his payments.
void PersonBalances(TUpgradeRun& r)
{
    // The order matters: SUM over no rows is null, and the second statement turns that into 0 for
    // persons without payments. Payments tied to an organisation are left out. Two payments of 100
    // at rate 1 and 20 at rate 30 give 100 + 600 = 700.
    for (const char* sql :
         {"update PERSONS set PER_SUM_DEB = (select SUM(PSA_SUM_DEB * PSA_CUR_RATE_DEB) from "
          "PATSALDO where (PSA_PER_NO = PER_NO) and ((PSA_ORG_NO = 0) or (PSA_ORG_NO is null)))",
          "update PERSONS set PER_SUM_DEB = 0 where PER_SUM_DEB is null"}) {
        // These two statements are executed directly, not through the run object, so the log line
        // is written by hand and comes after ExecSql has returned.
        TQuery q(&r.Db());
        q.SetSql(U(sql));
        q.ExecSql();
        r.Log(U(sql) + QStringLiteral(" -> OK"));
    }
}

using TBody = std::function<void(TUpgradeRun&)>;

// Holds the steps that convert data or settings, by number. A number without an entry is still
// passed on by RunBatch, but has no work of its own, since the tables and columns of all versions
// are brought beforehand in one pass. The map is built on the first call and then reused.
const std::map<int, TBody>& Steps()
{
    static const std::map<int, TBody> steps{
        {102,
         [](TUpgradeRun& r) { Run(r, {"update VISITS set VIS_ORD = 5 where VIS_ORD is null"}); }},
        {103,
         [](TUpgradeRun& r) {
             DropTrigger(r, QStringLiteral("SET_PK_NOTES"), QStringLiteral("NOTES"));
         }},
        {113,
         [](TUpgradeRun& r) {
             DropTrigger(r, QStringLiteral("SET_PK_JOBS"), QStringLiteral("JOBS"));
             DropTrigger(r, QStringLiteral("SET_PK_JOBPRICES"), QStringLiteral("JOBPRICES"));
             DropTrigger(r, QStringLiteral("SET_PK_JOBSTF"), QStringLiteral("JOBSTF"));
         }},
        {124,
         [](TUpgradeRun& r) {
             // The old sequence has to go first, because a new one of the same name is created
             // right after it.
             DropSequence(r, QStringLiteral("RCP_NO_SEQ"));
             r.RunUpgradeAction(
                 QStringLiteral("CREATE SEQUENCE RCP_NO_SEQ INCREMENT BY 1 START "
                                "WITH 10000"),
                 [&] {
                     // The start is worked out when the action runs. It is at least the described
                     // one and lies past the highest key in the table, so it can be higher than
                     // the number in the logged text.
                     r.Db().CreateSequence(
                         QStringLiteral("RCP_NO_SEQ"),
                         SafeStart(r.Db(), *Schema463().Sequence(QStringLiteral("RCP_NO_SEQ"))));
                 });
         }},
        {126,
         [](TUpgradeRun& r) {
             // The statement is collected line by line: the start call comes first, then the lines
             // in reading order, then the call that runs the block. A row whose order is not found
             // gets null from the subquery.
             r.StartUpgradeStatement();
             r.AddUpgradeLine(QStringLiteral("update ORDSTF"));
             r.AddUpgradeLine(QStringLiteral(
                 "set OSF_PAT_NO=(select ORD_PAT_NO from ORDERS WHERE ORD_NO=OSF_ORD_NO)"));
             r.RunUpgradeBlock();
         }},
        {139,
         [](TUpgradeRun& r) {
             // The low numbers are cleared first because InsertRows does not check for existing
             // rows. Of the numbers up to 10, this step puts back 5, 6, 7 and 10.
             Run(r, {"delete from PERSONS where PER_NO <= 10"});
             InsertRows(r, QStringLiteral("PERSONS"),
                        {QStringLiteral("5"), QStringLiteral("6"), QStringLiteral("7"),
                         QStringLiteral("10")});
         }},
        {145, [](TUpgradeRun& r) { Run(r, {"update CABINETS set CAB_CTRL = 1"}); }},
        {146,
         [](TUpgradeRun& r) {
             Run(r, {"update CABINETS set CAB_TYPE = 1", "update VISITS set VIS_VTY_NO = 100"});
         }},
        {150,
         [](TUpgradeRun& r) {
             DropTable(r, QStringLiteral("RELATIONS"));
             DropTable(r, QStringLiteral("STUFF_NORMA"));
             DropSequence(r, QStringLiteral("REL_NO_SEQ"));
             DropSequence(r, QStringLiteral("STN_NO_SEQ"));
         }},
        {154, RootObject},
        {161,
         [](TUpgradeRun& r) {
             // Both 0 and null are replaced by 100. They need a statement each, since a comparison
             // with 0 does not match null.
             Run(r, {"update VISITS set VIS_VTY_NO = 100 where VIS_VTY_NO = 0",
                     "update VISITS set VIS_VTY_NO = 100 where VIS_VTY_NO is null"});
         }},
        {173,
         [](TUpgradeRun& r) {
             // The letters compared are Cyrillic and the ones stored are Latin, so the source must
             // stay in UTF-8 for the conditions to match.
             Run(r, {"update NOTES set NOTE_TYPE = 'D' where NOTE_TYPE = 'Д'",
                     "update NOTES set NOTE_TYPE = 'J' where NOTE_TYPE = 'Ж'"});
         }},
        {174,
         [](TUpgradeRun& r) {
             DropTable(r, QStringLiteral("INSURANCES"));
             DropTable(r, QStringLiteral("CARDS"));
             DropSequence(r, QStringLiteral("INS_NO_SEQ"));
             DropSequence(r, QStringLiteral("CARD_NO_SEQ"));
         }},
        {175,
         [](TUpgradeRun& r) {
             // Only a server keeps named constraints; an embedded database never had this one.
             if (IsPg(r))
                 Run(r, {"ALTER TABLE TEMPGROUPS DROP CONSTRAINT IF EXISTS PK_TMG"});
         }},
        {177,
         [](TUpgradeRun& r) {
             // On PostgreSQL these views may already have gone with the tables of step 174, which
             // are dropped with CASCADE. IF EXISTS makes the repeated drop harmless.
             DropView(r, QStringLiteral("PER_INS_CARDS"));
             DropView(r, QStringLiteral("INS_CARDS"));
             // Steps 217 and 463 find forms by name, so a row without one could not be matched
             // there.
             Run(r, {"delete from forms where form_name is null"});
         }},
        {180, [](TUpgradeRun& r) { Run(r, {"update PARAMETERS set PAS_TEXT=''"}); }},
        {183, [](TUpgradeRun& r) { Run(r, {"update PARLISTS set PLI_TYPE = 0"}); }},
        {184,
         [](TUpgradeRun& r) {
             Run(r, {"update MESSAGES set MES_ENG = '' where MES_RUS='MesEng'",
                     "update MESSAGES set MES_ESP = '' where MES_RUS='MesEsp'",
                     "update MESSAGES set MES_GER = '' where MES_RUS='MesGer'"});
         }},
        {192,
         [](TUpgradeRun& r) {
             // Each statement builds on the ones before. The factor of the order goes to its jobs,
             // is copied to the two other coefficients, and then enters the total, to which
             // ORD_STFS_PRICE is added where ORD_INC_STFS is not 0. A price of 100, quantity 2 and
             // factor 1.5 give 300; with 50 added the total is 350.
             Run(r, {"update ORDJOB set OJB_JOB_KO = (select ORD_ARGENCY_FACTOR from ORDERS WHERE "
                     "ORD_NO=OJB_ORD_NO)",
                     "update ORDJOB set OJB_DOC_KO = OJB_JOB_KO",
                     "update ORDJOB set OJB_MED_KO = OJB_JOB_KO",
                     "update ORDERS set ORD_TOTAL_PAY = (select "
                     "SUM(OJB_JOB_PRC*OJB_JOB_QNT*OJB_JOB_KO) "
                     "from ORDJOB where OJB_ORD_NO = ORD_NO)",
                     "update ORDERS set ORD_TOTAL_PAY = ORD_TOTAL_PAY + ORD_STFS_PRICE where "
                     "ORD_INC_STFS <> 0"});
         }},
        {194,
         [](TUpgradeRun& r) {
             Run(r, {"update DIVISIONS set DIV_LEVEL = 1", "update CABINETS set CAB_LEVEL = 2"});
         }},
        {200,
         [](TUpgradeRun& r) {
             DropTrigger(r, QStringLiteral("SET_PK_STUFF"), QStringLiteral("STUFF"));
         }},
        {217, FormsCodes},
        {219,
         [](TUpgradeRun& r) {
             // The visit states procedure is part of the program on both engines (VisStateProc).
             r.Log(QStringLiteral("VissStateProc -> OK"));
             Run(r, {"update VISITS set VIS_STA_NO = 0"});
         }},
        {220,
         [](TUpgradeRun& r) {
             Run(r, {"update PERSONS set PER_FULL_NAME = 'Не определен' where PER_NO = 0"});
         }},
        {222,
         [](TUpgradeRun& r) {
             // A stored procedure of an older server database goes; the program computes the
             // states itself.
             if (IsPg(r))
                 Run(r, {"DROP FUNCTION IF EXISTS VISSSTATEPROC"});
             r.Log(QStringLiteral("VISSTATEPROC -> OK"));
         }},
        {226, Calendar},
        {227,
         [](TUpgradeRun& r) {
             DropTrigger(r, QStringLiteral("SET_PK_ORGANIZATIONS"),
                         QStringLiteral("ORGANIZATIONS"));
         }},
        {235,
         [](TUpgradeRun& r) {
             // The stored value has to match in full, including the part in brackets. In the
             // second pair the name itself changes as well, not just the suffix.
             Run(r, {"update OPTIONS set OPT_PROFILE = 'KARVHOME' where OPT_PROFILE = 'KARVHOME "
                     "(Гостиница)'",
                     "update OPTIONS set OPT_PROFILE = 'KARVFOOD' where OPT_PROFILE = 'KARVREST "
                     "(Ресторан)'",
                     "update OPTIONS set OPT_PROFILE = 'KARVELIN' where OPT_PROFILE = 'KARVELIN "
                     "(Общая медицина)'",
                     "update OPTIONS set OPT_PROFILE = 'KARVDENT' where OPT_PROFILE = 'KARVDENT "
                     "(Стоматология)'"});
         }},
        {237,
         [](TUpgradeRun& r) {
             // The top divisions are moved under parent 0 before the children are counted, so that
             // a row numbered 0 counts them too. The alias B separates the rows being counted from
             // the row being updated.
             Run(r, {"update DIVISIONS set DIV_DIV_NO = 0 where DIV_DIV_NO = -1",
                     "update DIVISIONS set DIV_CHILDS=(select count(*) from DIVISIONS B where "
                     "B.DIV_DIV_NO=DIVISIONS.DIV_NO)"});
         }},
        {239,
         [](TUpgradeRun& r) {
             // These two columns live for one step, as step 240 drops them again. Their types are
             // therefore written out here and not looked up in the description.
             AddColumn(r, QStringLiteral("PARAMETERS"), QStringLiteral("PAR_PAR_NO"),
                       QStringLiteral("NUMERIC"));
             AddColumn(r, QStringLiteral("PARAMETERS"), QStringLiteral("PAR_CHILDS"),
                       QStringLiteral("INTEGER"));
         }},
        {240,
         [](TUpgradeRun& r) {
             DropColumn(r, QStringLiteral("PARAMETERS"), QStringLiteral("PAR_PAR_NO"));
             DropColumn(r, QStringLiteral("PARAMETERS"), QStringLiteral("PAR_CHILDS"));
             Run(r, {"update PARAMETERS set PAS_CHILDS = 0"});
         }},
        {243, [](TUpgradeRun& r) { Run(r, {"update DOCTEMPLETS set DOT_TYPE = 0"}); }},
        {245,
         [](TUpgradeRun& r) {
             TBaseDM::DelRegValue(QStringLiteral("\\Software\\Kelvarnest Vostrel\\Karvelin"),
                                  QStringLiteral("CurrentVersion"));
             // The step runs no SQL, so it writes its log line itself.
             r.Log(U("Обновление, шаг 245 -> OK"));
         }},
        {257,
         [](TUpgradeRun& r) {
             ReleaseNotes(r, QDate(2008, 3, 10),
                          {"Счета: коэффициенты оплаты по специалисту и ассистенту",
                           "Шаблонные формы: дерево параметров"});
         }},
        {259,
         [](TUpgradeRun& r) {
             Run(r, {"update STATES set STA_NAME = 'Отменено' where STA_NO = 5"});
         }},
        {269,
         [](TUpgradeRun& r) {
             ReleaseNotes(r, QDate(2008, 6, 2),
                          {"Карта клиента: договоры и полисы", "Расписание: типы визитов",
                           "Расписание: состояния визитов", "Счета: валюта оплаты",
                           "Счета: шапка и подвал из шаблонов", "Касса: формы оплаты",
                           "Склад: накладные перемещения", "Статистика по специалистам",
                           "Статистика по администраторам", "Аудит работы пользователей"});
         }},
        {275,
         [](TUpgradeRun& r) {
             ReleaseNotes(r, QDate(2008, 9, 15),
                          {"Документы: типы шаблонов", "Шаблонные формы: списки",
                           "Прейскурант: нормы материалов", "Персонал: штатное расписание",
                           "Помещения: план", "Объекты работы: зубная формула",
                           "Обмен данными между филиалами", "Печать: быстрые шаблоны"});
         }},
        {276, [](TUpgradeRun& r) { Run(r, {"update ORDERS set ORD_CUR_RATE  = 1"}); }},
        {278,
         [](TUpgradeRun& r) {
             Run(r, {"update PREFERENCES set PRE_SCHET_HEADER = 'Счет шапка.rtf', "
                     "PRE_SCHET_FOOTER = 'Счет подвал.rtf' where PRE_NO = 100"});
         }},
        {280, [](TUpgradeRun& r) { Run(r, {"update PARAMETERS set PAS_TYPE = 1"}); }},
        {281, [](TUpgradeRun& r) { Run(r, {"update PARLISTS set PLI_PLT_NO = 100"}); }},
        {282, [](TUpgradeRun& r) { Run(r, {"update CONTRACTS set CNT_NAME = CNT_NUMBER"}); }},
        {292,
         [](TUpgradeRun& r) {
             Run(r, {"update PERSONS set PER_DOC_KO = PER_STAFF_TARIF",
                     "update PERSONS set PER_MED_KO = PER_STAFF_TARIF"});
         }},
        {294, [](TUpgradeRun& r) { Run(r, {"update PERLISTS set PLI_TYPE = 0"}); }},
        {321,
         [](TUpgradeRun& r) {
             // Null matches nothing in an equality. With 0 in PSA_PER_NO such payments belong to
             // the person numbered 0, and step 460 can add them up there.
             Run(r, {"update PATSALDO set PSA_PER_NO = 0 where PSA_PER_NO is null",
                     "update PATSALDO set PSA_DOC_NO = 0 where PSA_DOC_NO is null",
                     "update PATSALDO set PSA_MED_NO = 0 where PSA_MED_NO is null"});
         }},
        {325,
         [](TUpgradeRun& r) {
             DropTrigger(r, QStringLiteral("SET_PK_CURRENCY"), QStringLiteral("CURRENCY"));
         }},
        {326, [](TUpgradeRun& r) { Run(r, {"update PICTURES set PIC_TYPE = 0"}); }},
        {329,
         [](TUpgradeRun& r) {
             DropTable(r, QStringLiteral("REQUIREMENTS"));
             DropTable(r, QStringLiteral("SERTYPES"));
             DropSequence(r, QStringLiteral("REQ_NO_SEQ"));
             DropSequence(r, QStringLiteral("SRT_NO_SEQ"));
         }},
        {335, [](TUpgradeRun&) { UpgFlags().UpgFlag335 = true; }},
        {345,
         [](TUpgradeRun& r) {
             Run(r, {"delete from FORMS where FORM_NAME = 'StaffsForm'"});
             // Leaves a mark in the shared flags; none of the step bodies reads it back. Steps
             // 335, 378 and 385 leave theirs in the same way.
             UpgFlags().UpgFlag345 = true;
         }},
        {362,
         [](TUpgradeRun& r) {
             Run(r, {"update DIVISIONS set DIV_TYPE = 0", "update DIALISTS set DLI_TYPE = 0",
                     "update STFLISTS set SLI_TYPE = 0", "update UNITS set UNIT_TYPE = 0"});
         }},
        {369,
         [](TUpgradeRun& r) {
             Run(r, {"update ORDSTF set OSF_STF_CUR_NO = 100 where ((OSF_STF_CUR_NO = 0) or "
                     "(OSF_STF_CUR_NO is null))"});
         }},
        {372,
         [](TUpgradeRun& r) {
             DropTrigger(r, QStringLiteral("SET_PK_UNITS"), QStringLiteral("UNITS"));
         }},
        {374, [](TUpgradeRun& r) { Run(r, {"update JOBS set JOB_TYPE = 'У'"}); }},
        {378,
         [](TUpgradeRun& r) {
             // Each column is checked separately, so a database that has just some of the five
             // loses those and passes over the others.
             for (const char* c :
                  {"ORD_DLI_NO", "ORD_FOR_OBJ", "ORD_FOR_SOS", "ORD_FOR_PAR", "ORD_FOR_ZNA"})
                 DropColumn(r, QStringLiteral("ORDERS"), QLatin1String(c));
             UpgFlags().UpgFlag378 = true;
         }},
        {384, ParlisKeys},
        {391,
         [](TUpgradeRun& r) {
             Run(r, {"update JOBLISTS set JLI_JLI_NO = 0", "update JOBLISTS set JLI_CHILDS = 0"});
             // Has to follow the updates: they make each row a top one without children, which
             // would also wipe the described values of the roots if these were restored earlier.
             RestoreRows(r, QStringLiteral("JOBLISTS"));
         }},
        {393,
         [](TUpgradeRun& r) {
             // Contracts of type 2 are moved to parent 0 and the others keep theirs, whereas the
             // number of children is reset for all of them.
             Run(r, {"update CONTRACTS set CNT_CNT_NO = 0 where CNT_TYPE = 2",
                     "update CONTRACTS set CNT_CHILDS = 0"});
             RestoreRows(r, QStringLiteral("CONTRACTS"));
         }},
        {395,
         [](TUpgradeRun& r) {
             // The first statement must read OSF_STF_GIV before the second clears it: a quantity
             // of 5 on a 'MOV' bill becomes -5 in OSF_STF_DEB. Rows that belong to an order are
             // left out. The pair cannot be repeated, because a second run would copy null over
             // the converted values.
             Run(r, {"update ORDSTF set OSF_STF_DEB = -OSF_STF_GIV where (OSF_OSB_NO in (select "
                     "OSB_NO from OSFSBILLS where OSB_TYPE='MOV')) and (OSF_ORD_NO is null)",
                     "update ORDSTF set OSF_STF_GIV = null where (OSF_OSB_NO in (select OSB_NO "
                     "from OSFSBILLS where OSB_TYPE='MOV')) and (OSF_ORD_NO is null)"});
         }},
        {403, [](TUpgradeRun& r) { Run(r, {"update NOTES set NOTE_VIEW = 1"}); }},
        {406,
         [](TUpgradeRun& r) {
             // A payment whose order is not found, or that has none, gets null here.
             Run(r, {"update PATSALDO set PSA_DIV_NO = (select ORD_DIV_NO from ORDERS WHERE "
                     "ORD_NO=PSA_ORD_NO)"});
         }},
        {408,
         [](TUpgradeRun& r) {
             DropTrigger(r, QStringLiteral("SET_PK_STATUS"), QStringLiteral("STATUS"));
             Run(r, {"update STATUS set STS_STS_NO = 0", "update STATUS set STS_CHILDS = 0"});
             RestoreRows(r, QStringLiteral("STATUS"));
         }},
        {428,
         [](TUpgradeRun& r) {
             Run(r, {"update PERSONS set PER_STAFF = 'Персонал', PER_CLIENT = 'Пациент' where "
                     "PER_NO = 0"});
         }},
        {446,
         [](TUpgradeRun& r) {
             // SQLite has no TRUNCATE. Either way the table is empty afterwards, as InsertRows
             // needs it to be for the three rows that follow.
             r.RunUpgradeStatement(IsPg(r) ? QStringLiteral("TRUNCATE TABLE PLITYPES")
                                           : QStringLiteral("delete from PLITYPES"));
             InsertRows(r, QStringLiteral("PLITYPES"),
                        {QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3")});
             Run(r, {"update PARLISTS set PLI_PLT_NO = 2"});
         }},
        {460, PersonBalances},
        {463, BringRowsTo463},
    };
    return steps;
}

// Both ends belong to the batch. Numbers listed in MissingSteps do not reach r.Step at all.
void RunBatch(TUpgradeRun& r, int from, int to)
{
    for (int n = from; n <= to; ++n) {
        if (std::find(std::begin(MissingSteps), std::end(MissingSteps), n) !=
            std::end(MissingSteps)) {
            // Work of the step that has no number of its own: numbering the template list rows
            // waits for the next connection.
            if (n == 385)
                r.Below(385, [] { UpgFlags().UpgFlag385 = true; });
            continue;
        }
        const auto it = Steps().find(n);
        // A step without a body still goes through r.Step, so the run object is told of its number
        // even though there is nothing to convert.
        if (it == Steps().end()) {
            r.Step(n);
        } else {
            // The body lives in the static map, so the reference stays valid for as long as the
            // lambda may need it.
            const TBody& body = it->second;
            r.Step(n, [&] { body(r); });
        }
    }
}

// What a server database says of the columns of one table: the type and, for text, its size.
struct TServerColumn
{
    QString Type;
    // Remains 0 when the server reports no size, as for numbers or for text without a limit.
    // WiderType reads 0 as no limit and does not widen such a text because of its size.
    int Length = 0;
};

QHash<QString, TServerColumn> ServerColumns(TDatabase& db, const QString& table)
{
    QHash<QString, TServerColumn> cols;
    TQuery q(&db);
    q.SetSql(QStringLiteral("select column_name, data_type, character_maximum_length from "
                            "information_schema.columns where table_schema = current_schema() "
                            "and table_name = :T"));
    // PostgreSQL stores unquoted names in lower case, so the table is looked up that way. The
    // column names are raised to upper case again on the way out, to serve as keys for the names
    // in the description.
    q.SetParam(QStringLiteral("T"), table.toLower());
    q.Open();
    for (; !q.Eof(); q.Next())
        cols.insert(q.Fields(0).AsString().toUpper(),
                    {q.Fields(1).AsString(), q.Fields(2).IsNull() ? 0 : q.Fields(2).AsInteger()});
    q.Close();
    return cols;
}

// The type a server column must be widened to so that it holds what the description allows;
// empty when it does already. Only widening is done: a narrower text, a smaller whole number, a
// text where a long text is described. Nothing that could cut a stored value.
QString WiderType(const TColumnDef& want, const TServerColumn& have)
{
    const QString target = SqlColumnType(want, TEngine::PostgreSQL);
    if (have.Type == u"character varying") {
        // A long text maps to TEXT, which has no limit, so the column is converted whatever its
        // present size is.
        if (want.Type == TOraType::Long)
            return target;
        // Uses the same fallback as SqlColumnType, so the comparison and the new type agree. For a
        // described size of 255, a column of 100 characters is widened and one of 300 is left as
        // it is.
        const int size = want.Length > 0 ? want.Length : DefaultTextSize;
        if (want.IsText() && have.Length > 0 && have.Length < size)
            return target;
        // Ends the check for text columns: one that is large enough, or whose description is not a
        // text, keeps its type.
        return QString();
    }
    // Both smaller whole types grow to BIGINT where the description asks for 64 bits. The next
    // test covers the remaining case, smallint to INTEGER. An integer column described as INTEGER
    // passes both and stays.
    if ((have.Type == u"integer" || have.Type == u"smallint") &&
        target.compare(QStringLiteral("BIGINT"), Qt::CaseInsensitive) == 0)
        return target;
    if (have.Type == u"smallint" &&
        target.compare(QStringLiteral("INTEGER"), Qt::CaseInsensitive) == 0)
        return target;
    // Other server types, such as numeric, text or timestamp, are not converted at all.
    return QString();
}

} // namespace

// Compares the database with the description and issues just what is lacking: tables, columns,
// wider types, sequences and indexes, in that order. It drops nothing, so tables and columns that
// the description does not know remain. The version is needed for one index alone.
void BringStructureTo463(TUpgradeRun& r, int version)
{
    TDatabase& db = r.Db();
    const TSchemaDef& schema = Schema463();
    r.Log(QStringLiteral("Структура базы данных версии %1:").arg(SchemaVersion));
    for (const TTableDef& table : schema.Tables) {
        if (!db.TableExists(table.Name)) {
            // A table created here has its columns with the described types already, so the column
            // checks below are skipped for it.
            r.RunUpgradeStatement(CreateTableSql(table, db.Engine()));
            continue;
        }
        const QSet<QString> have = ColumnsOf(db, table.Name);
        for (const TColumnDef& c : table.Columns)
            if (!have.contains(c.Name))
                r.RunUpgradeStatement(AddColumnSql(table, c, db.Engine()));
        // Columns that older versions made narrower (an embedded database does not keep sizes).
        if (db.Engine() == TEngine::PostgreSQL) {
            // Read after the missing columns have been added, so the catalogue is asked about the
            // table in its extended form.
            const QHash<QString, TServerColumn> server = ServerColumns(db, table.Name);
            for (const TColumnDef& c : table.Columns) {
                const auto it = server.constFind(c.Name);
                if (it == server.cend())
                    continue;
                const QString wider = WiderType(c, *it);
                if (!wider.isEmpty())
                    r.RunUpgradeStatement(QStringLiteral("ALTER TABLE %1 ALTER COLUMN %2 TYPE %3")
                                              .arg(table.Name, c.Name, wider));
            }
        }
    }
    // Sequences come after the tables because SafeStart looks up the highest key in them.
    for (const TSequenceDef& seq : schema.Sequences)
        if (!db.SequenceExists(seq.Name)) {
            // Computed before the action, so that the logged statement and the created sequence
            // use the same number.
            const qint64 start = SafeStart(db, seq);
            r.RunUpgradeAction(QStringLiteral("CREATE SEQUENCE %1 INCREMENT BY 1 START WITH %2")
                                   .arg(seq.Name)
                                   .arg(start),
                               [&] { db.CreateSequence(seq.Name, start); });
        }
    // Indexes come last, when the tables and columns they cover are there. The names are read
    // once, before the loop, and indexes created in the loop are not added to the set.
    const QSet<QString> indexes = IndexNames(db);
    for (const TIndexDef& index : schema.Indexes) {
        if (indexes.contains(index.Name))
            continue;
        // The version is the one the database had before its first step: at 384 the index is
        // passed over, at 385 it is created.
        if (index.Name == u"IND_PIL_NO" && version < 385)
            continue; // created once the rows are numbered
        r.RunUpgradeStatement(CreateIndexSql(index));
    }
}

void RunUpgradeSteps(TUpgradeRun& r)
{
    int from = FirstStep;
    bool first = true;
    for (const int end : BatchEnds) {
        // The structure is brought at most once, ahead of the first batch, and not at all when the
        // database already has the current version. The loop over the batches runs in either case.
        if (first && r.UpgradeVersion < SchemaVersion) {
            // The structure first, in a transaction of its own: the steps below convert data in
            // the tables and columns it brings.
            const int version = r.UpgradeVersion;
            // If the structure pass throws, Commit is not reached and the exception leaves the
            // function before a single step has run.
            TTransactionScope scope(&r.Db());
            BringStructureTo463(r, version);
            scope.Commit();
        }
        first = false;
        RunBatch(r, from, end);
        // Keeps the ranges free of gaps and overlaps, provided that the numbers in BatchEnds are
        // ascending.
        from = end + 1;
    }
    // The program's own indexes, which a new database has too; each in a transaction of its own
    // (one that fails is logged and left for the administrator's next login).
    r.Log(QStringLiteral("Индексы программы:"));
    // Done on each call, whatever the version of the database was. The callback passes the lines
    // reported for these indexes to the same log as the steps.
    AddProgramIndexes(r.Db(), [&r](const QString& line) { r.Log(line); });
}
