/*
 * Keeps the per-lot sums of PARSTOCK equal to the lines of ORDSTF by means of database triggers,
 * which take a line's old values off its old lot and add the new ones to its new lot.
 * CreateLotStock makes the table and triggers and then recomputes every row. EnsureLotStock calls
 * it in a savepoint when LotStockKept finds the table or a trigger missing.
 */
#include "LotStock.h"

#include "core/db/Database.h"
#include "core/db/Dialect.h"
#include "core/db/Query.h"

#include <QStringList>

namespace {

// The three sums and the count moved by one line: `row` is NEW or OLD, `sign` "+" or "-".
QString Moved(const char* row, const char* sign)
{
    // COALESCE matters: an empty quantity would turn the whole sum into NULL, which the NOT NULL
    // columns refuse.
    return QStringLiteral("PST_DEB = PST_DEB %2 COALESCE(%1.OSF_STF_DEB, 0), "
                          "PST_GIV = PST_GIV %2 COALESCE(%1.OSF_STF_GIV, 0), "
                          "PST_KRE = PST_KRE %2 COALESCE(%1.OSF_STF_KRE, 0), "
                          "PST_LINES = PST_LINES %2 1")
        .arg(QLatin1String(row), QLatin1String(sign));
}

// The columns whose change moves a lot's stock.
const char* const MovingColumns = "OSF_PAR_NO, OSF_STF_DEB, OSF_STF_GIV, OSF_STF_KRE";

// LotStockKept looks for these very names, so they must match the trigger statements below; a
// mismatch would have EnsureLotStock rebuild the table on every call.
const char* const SqliteTriggers[] = {"PST_OSF_INS", "PST_OSF_DEL", "PST_OSF_UPD"};
const char* const PgTrigger = "PST_OSF_KEEP";

// One trigger for each event. An insert or update first adds a row of zeros when the lot has none,
// then adds the line's values to it. A lot whose last line goes keeps its row, with PST_LINES at
// 0.
QStringList SqliteTriggerSql()
{
    // No conflict is left to a resolution: a statement on ORDSTF with one of its own (INSERT OR
    // REPLACE) would impose it on the statements of the trigger.
    const QString addRow =
        QStringLiteral("INSERT INTO PARSTOCK (PST_PAR_NO) SELECT NEW.OSF_PAR_NO WHERE "
                       "NEW.OSF_PAR_NO <> 0 AND NOT EXISTS (SELECT 1 FROM PARSTOCK WHERE "
                       "PST_PAR_NO = NEW.OSF_PAR_NO);\n");
    // An update that moves a line from lot 7 with 10 received to lot 9 with 4 takes 10 and one
    // line off lot 7, then adds 4 and one line to lot 9. Within the same lot the two steps net to
    // -6 and no change in the line count. An empty lot key fails the <> 0 test, as NULL does.
    return {QStringLiteral("CREATE TRIGGER IF NOT EXISTS PST_OSF_INS AFTER INSERT ON ORDSTF\n"
                           "WHEN NEW.OSF_PAR_NO <> 0 BEGIN\n%1"
                           "UPDATE PARSTOCK SET %2 WHERE PST_PAR_NO = NEW.OSF_PAR_NO;\nEND")
                .arg(addRow, Moved("NEW", "+")),
            QStringLiteral("CREATE TRIGGER IF NOT EXISTS PST_OSF_DEL AFTER DELETE ON ORDSTF\n"
                           "WHEN OLD.OSF_PAR_NO <> 0 BEGIN\n"
                           "UPDATE PARSTOCK SET %1 WHERE PST_PAR_NO = OLD.OSF_PAR_NO;\nEND")
                .arg(Moved("OLD", "-")),
            QStringLiteral("CREATE TRIGGER IF NOT EXISTS PST_OSF_UPD AFTER UPDATE OF %1 ON ORDSTF\n"
                           "BEGIN\n"
                           "UPDATE PARSTOCK SET %2 WHERE PST_PAR_NO = OLD.OSF_PAR_NO AND "
                           "OLD.OSF_PAR_NO <> 0;\n%3"
                           "UPDATE PARSTOCK SET %4 WHERE PST_PAR_NO = NEW.OSF_PAR_NO AND "
                           "NEW.OSF_PAR_NO <> 0;\nEND")
                .arg(QLatin1String(MovingColumns), Moved("OLD", "-"), addRow, Moved("NEW", "+"))};
}

// One function serves all three events. The upsert lets two transactions write the first line of
// the same lot at once: the later one waits and adds to the row instead of failing on the key. The
// trigger is dropped before it is created, so the statements can run again over an earlier set.
QStringList PgTriggerSql()
{
    // OLD of an insert and NEW of a delete are not read: the tests are nested, not joined.
    return {
        QStringLiteral(
            "CREATE OR REPLACE FUNCTION PST_OSF_KEEP() RETURNS trigger LANGUAGE plpgsql AS $$\n"
            "BEGIN\n"
            "  IF TG_OP <> 'INSERT' THEN\n"
            "    IF OLD.OSF_PAR_NO <> 0 THEN\n"
            "      UPDATE PARSTOCK SET %1 WHERE PST_PAR_NO = OLD.OSF_PAR_NO;\n"
            "    END IF;\n"
            "  END IF;\n"
            "  IF TG_OP <> 'DELETE' THEN\n"
            "    IF NEW.OSF_PAR_NO <> 0 THEN\n"
            "      INSERT INTO PARSTOCK AS P (PST_PAR_NO, PST_DEB, PST_GIV, PST_KRE, PST_LINES)\n"
            "      VALUES (NEW.OSF_PAR_NO, COALESCE(NEW.OSF_STF_DEB, 0), "
            "COALESCE(NEW.OSF_STF_GIV, 0), COALESCE(NEW.OSF_STF_KRE, 0), 1)\n"
            "      ON CONFLICT (PST_PAR_NO) DO UPDATE SET PST_DEB = P.PST_DEB + "
            "EXCLUDED.PST_DEB, PST_GIV = P.PST_GIV + EXCLUDED.PST_GIV, PST_KRE = P.PST_KRE + "
            "EXCLUDED.PST_KRE, PST_LINES = P.PST_LINES + 1;\n"
            "    END IF;\n"
            "  END IF;\n"
            "  RETURN NULL;\n"
            "END\n"
            "$$")
            .arg(Moved("OLD", "-")),
        QStringLiteral("DROP TRIGGER IF EXISTS PST_OSF_KEEP ON ORDSTF"),
        QStringLiteral("CREATE TRIGGER PST_OSF_KEEP AFTER INSERT OR DELETE OR UPDATE OF %1 ON "
                       "ORDSTF FOR EACH ROW EXECUTE PROCEDURE PST_OSF_KEEP()")
            .arg(QLatin1String(MovingColumns))};
}

} // namespace

// ORDSTF must exist already, since the triggers are attached to it. Can be run over a table or
// triggers left from before: what exists is kept or replaced, and the rows are computed afresh.
void CreateLotStock(TDatabase& db)
{
    const TDialect& d = db.Dialect();
    db.Exec(QStringLiteral("CREATE TABLE IF NOT EXISTS PARSTOCK (\n"
                           "  PST_PAR_NO %1 PRIMARY KEY,\n"
                           "  PST_DEB %2 DEFAULT 0 NOT NULL,\n"
                           "  PST_GIV %2 DEFAULT 0 NOT NULL,\n"
                           "  PST_KRE %2 DEFAULT 0 NOT NULL,\n"
                           "  PST_LINES %1 DEFAULT 0 NOT NULL\n"
                           ")")
                .arg(d.BigIntType(), d.DoubleType()));
    // The triggers first: on the server they hold the lines still until the commit, so that the
    // rows computed below miss no line written meanwhile.
    for (const QString& sql :
         db.Engine() == TEngine::PostgreSQL ? PgTriggerSql() : SqliteTriggerSql())
        db.Exec(sql);
    // A table whose triggers were missing may hold outdated sums, and its old rows would clash
    // with the primary key in the insert below.
    db.Exec(QStringLiteral("DELETE FROM PARSTOCK"));
    // Counts just as the triggers do. A lot with two lines, one with 10 received and one with 3
    // consumed, the rest empty, gets 10, 0, 3 and 2 lines; COALESCE gives the 0 where SUM finds no
    // value at all.
    db.Exec(QStringLiteral(
        "INSERT INTO PARSTOCK (PST_PAR_NO, PST_DEB, PST_GIV, PST_KRE, PST_LINES)\n"
        "SELECT OSF_PAR_NO, COALESCE(SUM(OSF_STF_DEB), 0), COALESCE(SUM(OSF_STF_GIV), 0), "
        "COALESCE(SUM(OSF_STF_KRE), 0), COUNT(*)\n"
        "FROM ORDSTF WHERE OSF_PAR_NO <> 0 GROUP BY OSF_PAR_NO"));
}

bool LotStockKept(TDatabase& db)
{
    // The triggers belong to ORDSTF and would outlive a dropped PARSTOCK, so finding them alone is
    // not enough.
    if (!db.TableExists(QStringLiteral("PARSTOCK")))
        return false;
    TQuery q(&db);
    if (db.Engine() == TEngine::PostgreSQL) {
        // Only the current schema counts, as another schema of the same database may have its own
        // ORDSTF. Unquoted names are stored in lower case here, hence upper().
        q.SetSql(QStringLiteral(
            "select count(*) from pg_trigger t join pg_class c on (c.oid = t.tgrelid) "
            "join pg_namespace n on (n.oid = c.relnamespace) where n.nspname = current_schema() "
            "and upper(c.relname) = 'ORDSTF' and upper(t.tgname) = :Name"));
        q.SetParam(QStringLiteral("Name"), QLatin1String(PgTrigger));
        q.Open();
        return q.Fields(0).AsInteger() == 1;
    }
    q.SetSql(QStringLiteral("select count(*) from sqlite_master where type = 'trigger' and "
                            "upper(tbl_name) = 'ORDSTF' and upper(name) in (:A, :B, :C)"));
    q.SetParam(QStringLiteral("A"), QLatin1String(SqliteTriggers[0]));
    q.SetParam(QStringLiteral("B"), QLatin1String(SqliteTriggers[1]));
    q.SetParam(QStringLiteral("C"), QLatin1String(SqliteTriggers[2]));
    q.Open();
    // With two of the three, one kind of change would go uncounted, so a partial set is reported
    // as not kept.
    return q.Fields(0).AsInteger() == 3;
}

void EnsureLotStock(TDatabase& db)
{
    try {
        if (!db.TableExists(QStringLiteral("ORDSTF")) || LotStockKept(db))
            return;
        // The savepoint confines a failure to this step: a transaction the caller has open stays
        // usable, where PostgreSQL would otherwise refuse its further statements.
        TTransactionScope scope(&db, TTransactionScope::TMode::Savepoint);
        CreateLotStock(db);
        scope.Commit();
    } catch (const EDatabaseError&) {
        // Left as it was (another workstation may be adding it at the same moment).
    }
}
