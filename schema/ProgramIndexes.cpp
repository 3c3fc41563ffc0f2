#include "ProgramIndexes.h"

#include "core/db/Database.h"
#include "core/db/DbError.h"
#include "core/db/OwnIndexes.h"
#include "core/db/Query.h"

#include <QSet>

#include <vector>

namespace {

enum class TOn { Both, SQLite, PostgreSQL };
enum class TKind { Plain, Trigram };

struct TIndexEntry
{
    const char* Name;
    const char* Table;
    // The indexed columns or expressions; for a trigram index the one column upper-cased.
    QString Columns;
    TOn On = TOn::Both;
    TKind Kind = TKind::Plain;
    const char* Where = nullptr;
};

bool OnEngine(TOn on, TEngine engine)
{
    return on == TOn::Both || (on == TOn::PostgreSQL) == (engine == TEngine::PostgreSQL);
}

// The latest (or the earliest) of a stay's six dates, in the very form of the accommodation's
// statements (StayLastDateExpr, StayFirstDateExpr): PostgreSQL's greatest and least pass over
// empty values; SQLite's max and min are empty when one value is, so there an empty date stands
// as a text below (or above) every date.
QString StayDateBound(TEngine engine, bool last)
{
    QStringList dates;
    for (const char* date :
         {"VIS_DATE_RS", "VIS_DATE_RF", "VIS_DATE_PS", "VIS_DATE_PF", "VIS_DATE_FS", "VIS_DATE_FF"})
        dates << (engine == TEngine::PostgreSQL
                      ? QString::fromLatin1(date)
                      : QStringLiteral("coalesce(%1, '%2')")
                            .arg(QLatin1String(date), last ? QString() : QStringLiteral("9")));
    const char* fn =
        engine == TEngine::PostgreSQL ? (last ? "greatest" : "least") : (last ? "max" : "min");
    return QStringLiteral("%1(%2)").arg(QLatin1String(fn), dates.join(QStringLiteral(", ")));
}

std::vector<TIndexEntry> Entries(TEngine engine)
{
    const auto S = [](const char* text) { return QString::fromLatin1(text); };
    std::vector<TIndexEntry> all = {
        // Visits: the booking grids' day ranges by specialist, room and client; the register's
        // order (planned, then actual start, the key last) straight from the index however long
        // the period; the busy checks, which read only the visits that end after the new one
        // starts; the registers' type filter and a course's visits.
        {"IND_VIS_DATE_PS", "VISITS", S("VIS_DATE_PS")},
        {"IND_VIS_DATE_PS_FS", "VISITS", S("VIS_DATE_PS, VIS_DATE_FS, VIS_NO")},
        {"IND_VIS_DOC_DATE_PS", "VISITS", S("VIS_DOC_NO, VIS_DATE_PS")},
        {"IND_VIS_CAB_DATE_PS", "VISITS", S("VIS_CAB_NO, VIS_DATE_PS")},
        {"IND_VIS_PAT_DATE_PS", "VISITS", S("VIS_PAT_NO, VIS_DATE_PS")},
        {"IND_VIS_DOC_DATE_PF", "VISITS", S("VIS_DOC_NO, VIS_DATE_PF")},
        {"IND_VIS_CAB_DATE_PF", "VISITS", S("VIS_CAB_NO, VIS_DATE_PF")},
        {"IND_VIS_VTY_NO", "VISITS", S("VIS_VTY_NO")},
        {"IND_VIS_ORD_NO", "VISITS", S("VIS_ORD_NO")},
        // The stays (type 105): by the end of their stay range, by the latest of their dates
        // (the type leads, so that an engine without statistics takes these over the type's own
        // index for a period), and the stays alone by their latest and earliest dates.
        {"IND_VIS_STAY_FF", "VISITS", S("VIS_VTY_NO, VIS_DATE_FF, VIS_DATE_FS")},
        {"IND_VIS_STAY_LAST", "VISITS",
         QStringLiteral("VIS_VTY_NO, %1").arg(StayDateBound(engine, true))},
        {"IND_VIS_STAY_SPAN", "VISITS",
         QStringLiteral("VIS_VTY_NO, %1, %2")
             .arg(StayDateBound(engine, true), StayDateBound(engine, false)),
         TOn::Both, TKind::Plain, "VIS_VTY_NO = 105"},
        // The contacts' search inside "Источник" and "Куда" (on SQLite the table VIS_SEARCH).
        {"IND_VIS_SOURCE_TRGM", "VISITS", S("VIS_SOURCE"), TOn::PostgreSQL, TKind::Trigram},
        {"IND_VIS_PLACETO_TRGM", "VISITS", S("VIS_PLACETO"), TOn::PostgreSQL, TKind::Trigram},
        // The day grid's rows and the working-hours overlap check.
        {"IND_RCP_STA", "RECEPTIONS", S("RCP_STA")},
        {"IND_RCP_DOC_STA", "RECEPTIONS", S("RCP_DOC_NO, RCP_STA")},
        // Clients: the list's own order in the database's collation (on SQLite also the name
        // search from the start); on PostgreSQL the searches from the start of a name compare in
        // code point order whatever the collation; SQLite searches inside the card numbers in
        // their index, PostgreSQL inside names, card numbers and addresses in trigram indexes.
        {"IND_PER_FULL_NAME_UP", "PERSONS", S("UPPER(PER_FULL_NAME), PER_NO")},
        {"IND_PER_FULL_NAME_UPC", "PERSONS", S("(UPPER(PER_FULL_NAME) COLLATE \"C\"), PER_NO"),
         TOn::PostgreSQL},
        {"IND_PER_NO_MED_MAP", "PERSONS", S("PER_NO_MED_MAP"), TOn::SQLite},
        {"IND_PER_FULL_NAME_TRGM", "PERSONS", S("PER_FULL_NAME"), TOn::PostgreSQL, TKind::Trigram},
        {"IND_PER_NO_MED_MAP_TRGM", "PERSONS", S("PER_NO_MED_MAP"), TOn::PostgreSQL,
         TKind::Trigram},
        {"IND_PER_ADDRESS1_TRGM", "PERSONS", S("PER_ADDRESS1"), TOn::PostgreSQL, TKind::Trigram},
        // The bills register's list by client name; the statistics' new clients of a week.
        {"IND_PER_FULL_NAME", "PERSONS", S("PER_FULL_NAME")},
        {"IND_PER_REG_DATE", "PERSONS", S("PER_REG_DATE")},
        // Records: a client's, a specialist's and a form's records by date; a course text
        // transferred before; the attachments of a record; a parameter's values of a period; the
        // storage's "Имя:" search inside a path (on SQLite the table FIL_SEARCH).
        {"IND_NOTE_PER_DATE", "NOTES", S("NOTE_PER_NO, NOTE_DATE")},
        {"IND_NOTE_DOC_DATE", "NOTES", S("NOTE_DOC_NO, NOTE_DATE")},
        {"IND_NOTE_PLI_DATE", "NOTES", S("NOTE_PLI_NO, NOTE_DATE")},
        {"IND_NOTE_ORD_NO_FROM", "NOTES", S("NOTE_ORD_NO_FROM")},
        {"IND_FIN_TAB_NO", "FILINN", S("FIN_TAB_NO")},
        {"IND_OPA_PAS_DATE", "ORDPAS", S("OPA_PAS_NO, OPA_DATE")},
        {"IND_FIL_NAME_LONG_TRGM", "FILES", S("FIL_NAME_LONG"), TOn::PostgreSQL, TKind::Trigram},
        // Payments: a client's and a course's operations; the journal's period and a
        // specialist's operations by date; the books of an operation.
        {"IND_PSA_PER_NO", "PATSALDO", S("PSA_PER_NO")},
        {"IND_PSA_ORD_NO", "PATSALDO", S("PSA_ORD_NO")},
        {"IND_PSA_DATE", "PATSALDO", S("PSA_DATE")},
        {"IND_PSA_DOC_DATE", "PATSALDO", S("PSA_DOC_NO, PSA_DATE")},
        {"IND_PAIL_PSA_NO", "PAYLIS", S("PAIL_PSA_NO")},
        // Courses: the bills register's period and its filters read in the list's default order
        // with or without the engine's statistics (a specialist's, a payment method's, an
        // organisation's bills, those without a division in the form of the list's condition),
        // and each client's bills.
        {"IND_ORD_STRT", "ORDERS", S("ORD_STRT")},
        {"IND_ORD_DOC1_STRT", "ORDERS", S("ORD_DOC1_NO, ORD_STRT")},
        {"IND_ORD_DOC2_STRT", "ORDERS", S("ORD_DOC2_NO, ORD_STRT")},
        {"IND_ORD_DOC3_STRT", "ORDERS", S("ORD_DOC3_NO, ORD_STRT")},
        {"IND_ORD_DOC4_STRT", "ORDERS", S("ORD_DOC4_NO, ORD_STRT")},
        {"IND_ORD_PMT_STRT", "ORDERS", S("ORD_PMT_NO, ORD_STRT")},
        {"IND_ORD_ORG_STRT", "ORDERS", S("ORD_ORG_NO, ORD_STRT")},
        {"IND_ORD_NODIV_STRT", "ORDERS", S("(coalesce(ORD_DIV_NO, 0)), ORD_STRT")},
        {"IND_ORD_PAT_STRT", "ORDERS", S("ORD_PAT_NO, ORD_STRT")},
        // Service lines: a course's and a diagnosis line's services; the services register's
        // periods, a specialist's, a service's and a client's lines; the services done under a
        // diagnosis in a period. A period's summaries and the detailed list's totals read from
        // the index alone, without each line's row. PostgreSQL reads every period of lines from
        // that one (it stands for the plain date index there, see Superseded); SQLite keeps the
        // plain one too, for the statements that read the rows.
        {"IND_OJB_ORD_NO", "ORDJOB", S("OJB_ORD_NO")},
        {"IND_OJB_ODI_NO", "ORDJOB", S("OJB_ODI_NO")},
        {"IND_OJB_DATE", "ORDJOB", S("OJB_DATE"), TOn::SQLite},
        {"IND_OJB_DOC_DATE", "ORDJOB", S("OJB_DOC_NO, OJB_DATE")},
        {"IND_OJB_JOB_NO", "ORDJOB", S("OJB_JOB_NO")},
        {"IND_OJB_PAT_NO", "ORDJOB", S("OJB_PAT_NO")},
        {"IND_OJB_DIA_DATE", "ORDJOB", S("OJB_DIA_NO, OJB_DATE")},
        {"IND_OJB_DATE_SUMS", "ORDJOB",
         S("OJB_DATE, OJB_ORD_NO, OJB_PAT_NO, OJB_DOC_NO, OJB_JOB_NO, OJB_DIA_NO, OJB_JOB_QNT, "
           "OJB_JOB_PRC, OJB_JOB_KO, OJB_CUR_RATE, OJB_JOB_CUR_NO")},
        // Diagnosis lines: a course's, a period's and a standard's.
        {"IND_ODI_ORD_NO", "ORDDIA", S("ODI_ORD_NO")},
        {"IND_ODI_DATE", "ORDDIA", S("ODI_DATE")},
        {"IND_ODI_DIA_NO", "ORDDIA", S("ODI_DIA_NO")},
        // Material lines: a course's and a service line's materials, a material's movements, a
        // store; the room lot picker from the index alone; the holders; lot balances and the
        // stock overview's sums of a period read from the index alone (the payment form for the
        // hidden form's condition).
        {"IND_OSF_ORD_NO", "ORDSTF", S("OSF_ORD_NO")},
        {"IND_OSF_OJB_NO", "ORDSTF", S("OSF_OJB_NO")},
        {"IND_OSF_STF_NO", "ORDSTF", S("OSF_STF_NO, OSF_DATE")},
        {"IND_OSF_DATE", "ORDSTF", S("OSF_DATE")},
        {"IND_OSF_WAR_NO", "ORDSTF", S("OSF_WAR_NO, OSF_STF_NO")},
        {"IND_OSF_DOC_NO", "ORDSTF", S("OSF_DOC_NO")},
        {"IND_OSF_CAB_QNT", "ORDSTF",
         S("OSF_CAB_NO, OSF_PAR_NO, OSF_STF_NO, OSF_STF_CUR_NO, OSF_PMT_NO, OSF_STF_GIV, "
           "OSF_STF_KRE")},
        {"IND_OSF_PLA_NUM", "ORDSTF", S("OSF_PLA_NUM")},
        {"IND_OSF_PAR_QNT", "ORDSTF", S("OSF_PAR_NO, OSF_STF_DEB, OSF_STF_GIV, OSF_STF_KRE")},
        {"IND_OSF_WAR_QNT", "ORDSTF",
         S("OSF_WAR_NO, OSF_STF_NO, OSF_DATE, OSF_STF_DEB, OSF_STF_GIV, OSF_STF_KRE, "
           "OSF_PMT_NO")},
        {"IND_OSF_PAR_DATE_QNT", "ORDSTF",
         S("OSF_PAR_NO, OSF_DATE, OSF_STF_DEB, OSF_STF_GIV, OSF_STF_KRE, OSF_PMT_NO")},
        // The lot lists walk the materials in their name order, each one's lots after.
        {"IND_STUFF_NAME", "STUFF", S("STUFF_NAME")},
        // The price list: a service's price in a tariff, its norms, a diagnosis's standard, a
        // service found by the code typed into a course.
        {"IND_JPR_JOB_TRF", "JOBPRICES", S("JPR_JOB_NO, JPR_TRF_NO")},
        {"IND_JOBSTF_MAS_NO", "JOBSTF", S("JOB_MAS_NO")},
        {"IND_JDI_DIA_NO", "JOBDIA", S("JDI_DIA_NO")},
        {"IND_JOB_DENOTE", "JOBS", S("JOB_DENOTE")},
        // The summaries of a period (SQLite) of the services register (and its detailed list's
        // totals) and of the visits register: each line's client (or specialist) is found to
        // exist in the keys alone, a few hundred pages, instead of in the persons' rows, thousands
        // of pages that a month's lines reach at random.
        {"IND_PER_NO_KEY", "PERSONS", S("PER_NO"), TOn::SQLite},
    };
    std::vector<TIndexEntry> mine;
    for (TIndexEntry& e : all)
        if (OnEngine(e.On, engine))
            mine.push_back(std::move(e));
    return mine;
}

// Indexes an older database has that one of the above now stands for: the upgrade drops each once
// the one that replaces it is there. A planner offered both would go on reading the narrower one
// and then every line's row.
struct TSuperseded
{
    const char* Name;
    const char* By;
    TOn On;
};

const TSuperseded Superseded[] = {
    {"IND_OJB_DATE", "IND_OJB_DATE_SUMS", TOn::PostgreSQL},
};

// SQLite's stand-ins for the trigram indexes: a full-text table (trigram tokenizer) of the texts
// a search compares, kept in step with its table by three triggers. The table and its triggers
// count as one; whatever of them is missing, all of them are made again.
struct TFullText
{
    const char* Name;
    const char* Table;
    std::vector<const char*> Statements; // after the old ones are dropped
};

const std::vector<TFullText>& FullTexts()
{
    static const std::vector<TFullText> all = {
        // The contacts' search inside "Источник" and "Куда".
        {"VIS_SEARCH",
         "VISITS",
         {"create virtual table VIS_SEARCH using fts5(VIS_SOURCE, VIS_PLACETO, tokenize = "
          "'trigram')",
          "insert into VIS_SEARCH (rowid, VIS_SOURCE, VIS_PLACETO) select VIS_NO, VIS_SOURCE, "
          "VIS_PLACETO from VISITS where (VIS_SOURCE is not null) or (VIS_PLACETO is not null)",
          "create trigger VIS_SEARCH_AI after insert on VISITS begin insert into VIS_SEARCH "
          "(rowid, VIS_SOURCE, VIS_PLACETO) values (new.VIS_NO, new.VIS_SOURCE, "
          "new.VIS_PLACETO); end",
          "create trigger VIS_SEARCH_AD after delete on VISITS begin delete from VIS_SEARCH "
          "where rowid = old.VIS_NO; end",
          "create trigger VIS_SEARCH_AU after update of VIS_NO, VIS_SOURCE, VIS_PLACETO on "
          "VISITS begin delete from VIS_SEARCH where rowid = old.VIS_NO; insert into VIS_SEARCH "
          "(rowid, VIS_SOURCE, VIS_PLACETO) values (new.VIS_NO, new.VIS_SOURCE, "
          "new.VIS_PLACETO); end"}},
        // The storage's "Имя:" search inside a path: it holds what the search compares (the
        // program's UPPER of the path), so that every path the search finds is among its
        // candidates.
        {"FIL_SEARCH",
         "FILES",
         {"create virtual table FIL_SEARCH using fts5(FIL_NAME, tokenize = 'trigram')",
          "insert into FIL_SEARCH (rowid, FIL_NAME) select FIL_NO, UPPER(FIL_NAME_LONG) from "
          "FILES where FIL_NAME_LONG is not null",
          "create trigger FIL_SEARCH_AI after insert on FILES begin insert into FIL_SEARCH "
          "(rowid, FIL_NAME) values (new.FIL_NO, UPPER(new.FIL_NAME_LONG)); end",
          "create trigger FIL_SEARCH_AD after delete on FILES begin delete from FIL_SEARCH "
          "where rowid = old.FIL_NO; end",
          "create trigger FIL_SEARCH_AU after update of FIL_NO, FIL_NAME_LONG on FILES begin "
          "delete from FIL_SEARCH where rowid = old.FIL_NO; insert into FIL_SEARCH (rowid, "
          "FIL_NAME) values (new.FIL_NO, UPPER(new.FIL_NAME_LONG)); end"}},
    };
    return all;
}

QStringList FullTextObjects(const TFullText& ft)
{
    const QString name = QLatin1String(ft.Name);
    return {name, name + QStringLiteral("_AI"), name + QStringLiteral("_AD"),
            name + QStringLiteral("_AU")};
}

bool FullTextWhole(const TFullText& ft, const QSet<QString>& have)
{
    for (const QString& object : FullTextObjects(ft))
        if (!have.contains(object))
            return false;
    return true;
}

// The schema holding pg_trgm, empty when it is not installed.
QString TrigramSchema(TDatabase& db)
{
    TQuery q(&db);
    q.SetSql(QStringLiteral("select n.nspname from pg_extension e join pg_namespace n on "
                            "(n.oid = e.extnamespace) where e.extname = 'pg_trgm'"));
    q.Open();
    const QString schema = q.Eof() ? QString() : q.Fields(0).AsString();
    q.Close();
    return schema;
}

QString IndexSql(const TIndexEntry& e, const QString& trigramSchema)
{
    if (e.Kind == TKind::Trigram)
        return QStringLiteral("create index %1 on %2 using gin (UPPER(%3) \"%4\".gin_trgm_ops)")
            .arg(QLatin1String(e.Name), QLatin1String(e.Table), e.Columns, trigramSchema);
    QString sql = QStringLiteral("create index %1 on %2 (%3)")
                      .arg(QLatin1String(e.Name), QLatin1String(e.Table), e.Columns);
    if (e.Where)
        sql += QStringLiteral(" where ") + QLatin1String(e.Where);
    return sql;
}

// Runs `statements` in a savepoint of their own; the error text, empty when they ran.
QString Attempt(TDatabase& db, const QStringList& statements)
{
    try {
        TTransactionScope scope(&db, TTransactionScope::TMode::Savepoint);
        for (const QString& sql : statements)
            db.Exec(sql);
        scope.Commit();
        return {};
    } catch (const EDatabaseError& e) {
        return e.Message.isEmpty() ? QStringLiteral("?") : e.Message;
    }
}

const QString TrigramInstallSql =
    QStringLiteral("create extension if not exists pg_trgm schema public");

} // namespace

bool InstallTrigramExtension(TDatabase& db)
{
    if (db.Engine() != TEngine::PostgreSQL)
        return false;
    if (TrigramSchema(db).isEmpty())
        Attempt(db, {TrigramInstallSql});
    // Another connection may have installed it at the same moment.
    return !TrigramSchema(db).isEmpty();
}

QStringList ProgramIndexNames(TEngine engine)
{
    QStringList names;
    for (const TIndexEntry& e : Entries(engine))
        names << QLatin1String(e.Name);
    if (engine == TEngine::SQLite)
        for (const TFullText& ft : FullTexts())
            names << QLatin1String(ft.Name);
    return names;
}

QString ProgramIndexSql(const QString& name, TEngine engine)
{
    for (const TIndexEntry& e : Entries(engine))
        if (name.compare(QLatin1String(e.Name), Qt::CaseInsensitive) == 0)
            return IndexSql(e, QStringLiteral("public"));
    if (engine == TEngine::SQLite)
        for (const TFullText& ft : FullTexts())
            if (name.compare(QLatin1String(ft.Name), Qt::CaseInsensitive) == 0)
                return QLatin1String(ft.Statements.front());
    return {};
}

QStringList MissingProgramIndexes(TDatabase& db)
{
    const QSet<QString> have = OwnCatalogueNames(db);
    const bool trigram = db.Engine() == TEngine::PostgreSQL && !TrigramSchema(db).isEmpty();
    QStringList missing;
    for (const TIndexEntry& e : Entries(db.Engine()))
        if ((e.Kind != TKind::Trigram || trigram) && !have.contains(QLatin1String(e.Name)) &&
            db.TableExists(QLatin1String(e.Table)))
            missing << QLatin1String(e.Name);
    if (db.Engine() == TEngine::SQLite)
        for (const TFullText& ft : FullTexts())
            if (!FullTextWhole(ft, have) && db.TableExists(QLatin1String(ft.Table)))
                missing << QLatin1String(ft.Name);
    // One still standing for its replacement is as much the upgrade's work left.
    for (const TSuperseded& old : Superseded)
        if (OnEngine(old.On, db.Engine()) && have.contains(QLatin1String(old.Name)))
            missing << QLatin1String(old.Name);
    return missing;
}

QStringList AddProgramIndexes(TDatabase& db, const TIndexLog& log)
{
    const auto note = [&log](const QString& sql, const QString& error) {
        if (log)
            log(sql +
                (error.isEmpty() ? QStringLiteral(" -> OK") : QStringLiteral(" -> ") + error));
    };
    const QSet<QString> have = OwnCatalogueNames(db);
    QSet<QString> tables;
    const auto tableExists = [&db, &tables](const char* table) {
        const QString name = QLatin1String(table);
        if (tables.contains(name))
            return true;
        if (!db.TableExists(name))
            return false;
        tables.insert(name);
        return true;
    };
    std::vector<TIndexEntry> missing;
    bool trigramWanted = false;
    for (TIndexEntry& e : Entries(db.Engine()))
        if (!have.contains(QLatin1String(e.Name)) && tableExists(e.Table)) {
            trigramWanted = trigramWanted || e.Kind == TKind::Trigram;
            missing.push_back(std::move(e));
        }

    // The trigram indexes need the extension, which the server's administrator installs or lets
    // a user install (it is trusted); its objects go to the schema public, which a schema of the
    // program's own may be dropped without.
    QString trigramSchema;
    if (trigramWanted) {
        trigramSchema = TrigramSchema(db);
        if (trigramSchema.isEmpty()) {
            const QString error = Attempt(db, {TrigramInstallSql});
            // Another connection may have installed it at the same moment.
            trigramSchema = TrigramSchema(db);
            note(TrigramInstallSql, trigramSchema.isEmpty() ? error : QString());
        }
    }

    QStringList failed;
    QSet<QString> indexed;
    QSet<QString> present = have;
    for (const TIndexEntry& e : missing) {
        if (e.Kind == TKind::Trigram && trigramSchema.isEmpty())
            continue; // the searches read the rows
        const QString sql = IndexSql(e, trigramSchema);
        const QString error = Attempt(db, {sql});
        note(sql, error);
        if (error.isEmpty()) {
            indexed.insert(QLatin1String(e.Table));
            present.insert(QLatin1String(e.Name));
        } else {
            failed << QLatin1String(e.Name);
        }
    }
    if (db.Engine() == TEngine::SQLite) {
        for (const TFullText& ft : FullTexts()) {
            if (FullTextWhole(ft, have) || !tableExists(ft.Table))
                continue;
            QStringList statements;
            const QStringList objects = FullTextObjects(ft);
            for (int i = 1; i < objects.size(); ++i)
                statements << QStringLiteral("drop trigger if exists ") + objects[i];
            statements << QStringLiteral("drop table if exists ") + objects[0];
            for (const char* sql : ft.Statements)
                statements << QLatin1String(sql);
            const QString error = Attempt(db, statements);
            note(QLatin1String(ft.Statements.front()), error);
            if (!error.isEmpty())
                failed << QLatin1String(ft.Name);
        }
    }
    // What the indexes made stand for goes once they are there; one that stays (its table held
    // by another workstation past the lock timeout) is named like an index not made, and the next
    // run drops it.
    for (const TSuperseded& old : Superseded) {
        if (!OnEngine(old.On, db.Engine()) || !present.contains(QLatin1String(old.Name)) ||
            !present.contains(QLatin1String(old.By)))
            continue;
        const QString sql = QStringLiteral("drop index ") + QLatin1String(old.Name);
        const QString error = Attempt(db, {sql});
        note(sql, error);
        if (!error.isEmpty())
            failed << QLatin1String(old.Name);
    }
    // The planner knows how many rows hold a value of an indexed expression only from the
    // statistics the next analyse gathers: gathered now, for the tables that got an index.
    if (db.Engine() == TEngine::PostgreSQL)
        for (const QString& table : indexed)
            Attempt(db, {QStringLiteral("analyze ") + table});
    ForgetOwnIndexes(db);
    return failed;
}
