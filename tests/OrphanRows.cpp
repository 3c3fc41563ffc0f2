#include "OrphanRows.h"

#include "core/db/Database.h"
#include "core/db/Query.h"
#include "schema/SchemaDef.h"

#include <QSet>

#include <gtest/gtest.h>

namespace {

// A row of `Child` that holds in `Column` the key of a `Parent` row (a key of 0 or null holds
// none); `Where` narrows the child rows (an SQL condition on the child's columns, or empty).
struct TPartOf
{
    const char* Child;
    const char* Column;
    const char* Parent;
    const char* Key;
    const char* Where = "";
    // Further tables that `Where` reads.
    const char* Also = "";
};

// Every kind of row that exists only as a part of another record.
const TPartOf PartsOf[] = {
    // A card entry's values, attachments and scans.
    {"ORDPAS", "OPA_NOTE_NO", "NOTES", "NOTE_NO"},
    {"FILINN", "FIN_TAB_NO", "NOTES", "NOTE_NO", "FIN_TAB_KEY = 'NOTE'"},
    {"FILINN", "FIN_FIL_NO", "FILES", "FIL_NO"},
    // A course's lines.
    {"ORDJOB", "OJB_ORD_NO", "ORDERS", "ORD_NO"},
    {"ORDDIA", "ODI_ORD_NO", "ORDERS", "ORD_NO"},
    // (A move's arriving line holds its leaving partner's key in OSF_ORD_NO, not a course's: the
    // pairs are checked on their own.)
    {"ORDSTF", "OSF_ORD_NO", "ORDERS", "ORD_NO",
     "not exists (select 1 from OSFSBILLS where OSB_NO = c.OSF_OSB_NO and OSB_TYPE in ('MOV', "
     "'MOC'))",
     "OSFSBILLS"},
    // A stock document's lines.
    {"ORDSTF", "OSF_OSB_NO", "OSFSBILLS", "OSB_NO"},
    // A lot that a receipt's distribution made for its lines: no line left takes it (its receipt
    // was cancelled).
    {"PARTY", "PAR_NO", "ORDSTF", "OSF_PAR_NO", "PAR_NOTE = 'Создана автоматически'"},
    // A person's employment rows and salary-group memberships.
    {"WORKS", "WRK_PER_NO", "PERSONS", "PER_NO"},
    {"PERLIS", "PIL_PER_NO", "PERSONS", "PER_NO"},
    // A contract's service lines and programmes; a programme's services and clients.
    {"ORDJOB", "OJB_CNT_NO", "CONTRACTS", "CNT_NO"},
    {"ENCLOSURES", "ENC_CNT_NO", "CONTRACTS", "CNT_NO"},
    {"JOBENC", "JBE_ENC_NO", "ENCLOSURES", "ENC_NO"},
    {"ATTACHMENTS", "ATT_ENC_NO", "ENCLOSURES", "ENC_NO"},
    // An organisation's group memberships.
    {"ORGLIS", "OIL_ORG_NO", "ORGANIZATIONS", "ORG_NO"},
    // An examination list's list-level values and its addressees.
    {"NOTES", "NOTE_LLI_NO", "LABLISTS", "LLI_NO"},
    {"BASDIS", "BDI_TAB_NO", "LABLISTS", "LLI_NO", "BDI_TAB_KEY = 'LLI_NO'"},
};

// A total stored beside lines, as the statement that lists the records whose stored total differs
// from their stored lines' (one row per such record, its key first).
struct TTotalOf
{
    const char* What;
    const char* Tables; // the tables the statement reads, by spaces
    const char* Sql;
};

const TTotalOf TotalsOf[] = {
    // A stock document's totals (as its windows store them): the lines' sums of a receipt and a
    // requisition-invoice, price x quantity of the acts' lines, and of a move's leaving lines
    // (their quantity is negative).
    {"OSFSBILLS.OSB_SUM", "OSFSBILLS ORDSTF",
     "select OSB_NO from OSFSBILLS where OSB_TYPE in ('INP', 'GIV') and abs(coalesce(OSB_SUM, 0) - "
     "(select coalesce(sum(OSF_STF_SUM), 0) from ORDSTF where OSF_OSB_NO = OSB_NO)) > 0.005"},
    {"OSFSBILLS.OSB_SUM_TOT", "OSFSBILLS ORDSTF",
     "select OSB_NO from OSFSBILLS where OSB_TYPE in ('INP', 'GIV') and abs(coalesce(OSB_SUM_TOT, "
     "0) - (select coalesce(sum(OSF_STF_TOTALSUM), 0) from ORDSTF where OSF_OSB_NO = OSB_NO)) > "
     "0.005"},
    {"OSFSBILLS.OSB_SUM of an act", "OSFSBILLS ORDSTF",
     "select OSB_NO from OSFSBILLS where OSB_TYPE in ('OUT', 'GIO') and abs(coalesce(OSB_SUM, 0) - "
     "(select coalesce(sum(OSF_STF_PRC * case when OSB_TYPE = 'OUT' then OSF_STF_KRE else "
     "OSF_STF_GIV end), 0) from ORDSTF where OSF_OSB_NO = OSB_NO)) > 0.000001"},
    {"OSFSBILLS.OSB_SUM of a move", "OSFSBILLS ORDSTF",
     "select OSB_NO from OSFSBILLS where OSB_TYPE in ('MOV', 'MOC') and abs(coalesce(OSB_SUM, 0) - "
     "(select coalesce(sum(-OSF_STF_PRC * case when OSB_TYPE = 'MOV' then OSF_STF_DEB else "
     "OSF_STF_GIV end), 0) from ORDSTF where OSF_OSB_NO = OSB_NO and OSF_ORD_NO is null)) > "
     "0.000001"},
    // A course's totals (as the course module stores them): the material total, and the service
    // lines' sums (all lines, or the done ones; with or without the coefficient), the material
    // total added when the course counts its materials.
    {"ORDERS.ORD_STFS_PRICE", "ORDERS ORDSTF",
     "select ORD_NO from ORDERS where abs(coalesce(ORD_STFS_PRICE, 0) - (select "
     "coalesce(sum(OSF_STF_PRC * OSF_STF_KRE), 0) from ORDSTF where OSF_ORD_NO = ORD_NO)) > 0.005"},
    {"ORDERS.ORD_TOTAL_PRC_ALL", "ORDERS ORDJOB",
     "select ORD_NO from ORDERS where abs(coalesce(ORD_TOTAL_PRC_ALL, 0) - (select "
     "coalesce(sum(OJB_JOB_PRC * OJB_JOB_QNT), 0) from ORDJOB where OJB_ORD_NO = ORD_NO) - case "
     "when ORD_INC_STFS = 1 then coalesce(ORD_STFS_PRICE, 0) else 0 end) > 0.005"},
    {"ORDERS.ORD_TOTAL_PAY_ALL", "ORDERS ORDJOB",
     "select ORD_NO from ORDERS where abs(coalesce(ORD_TOTAL_PAY_ALL, 0) - (select "
     "coalesce(sum(OJB_JOB_PRC * OJB_JOB_QNT * OJB_JOB_KO), 0) from ORDJOB where OJB_ORD_NO = "
     "ORD_NO) - case when ORD_INC_STFS = 1 then coalesce(ORD_STFS_PRICE, 0) else 0 end) > 0.005"},
    {"ORDERS.ORD_TOTAL_PRICE", "ORDERS ORDJOB",
     "select ORD_NO from ORDERS where abs(coalesce(ORD_TOTAL_PRICE, 0) - (select "
     "coalesce(sum(OJB_JOB_PRC * OJB_JOB_QNT), 0) from ORDJOB where OJB_ORD_NO = ORD_NO and "
     "OJB_DATE is not null) - case when ORD_INC_STFS = 1 then coalesce(ORD_STFS_PRICE, 0) else 0 "
     "end) > 0.005"},
    {"ORDERS.ORD_TOTAL_PAY", "ORDERS ORDJOB",
     "select ORD_NO from ORDERS where abs(coalesce(ORD_TOTAL_PAY, 0) - (select "
     "coalesce(sum(OJB_JOB_PRC * OJB_JOB_QNT * OJB_JOB_KO), 0) from ORDJOB where OJB_ORD_NO = "
     "ORD_NO and OJB_DATE is not null) - case when ORD_INC_STFS = 1 then coalesce(ORD_STFS_PRICE, "
     "0) else 0 end) > 0.005"},
};

// A move's lines, as the statement that lists the faulty ones (their key first): a line that
// leaves with no line, or more than one, arriving in its document; an arriving line whose leaving
// line is not in its document; a pair that moves different amounts or materials.
const TTotalOf MovesOf[] = {
    {"a move line that leaves without arriving", "OSFSBILLS ORDSTF",
     "select l.OSF_NO from ORDSTF l join OSFSBILLS b on (b.OSB_NO = l.OSF_OSB_NO) where "
     "b.OSB_TYPE in ('MOV', 'MOC') and coalesce(l.OSF_ORD_NO, 0) = 0 and (select count(*) from "
     "ORDSTF a where a.OSF_ORD_NO = l.OSF_NO and a.OSF_OSB_NO = l.OSF_OSB_NO) <> 1"},
    {"a move line that arrives without leaving", "OSFSBILLS ORDSTF",
     "select a.OSF_NO from ORDSTF a join OSFSBILLS b on (b.OSB_NO = a.OSF_OSB_NO) where "
     "b.OSB_TYPE in ('MOV', 'MOC') and coalesce(a.OSF_ORD_NO, 0) <> 0 and not exists (select 1 "
     "from ORDSTF l where l.OSF_NO = a.OSF_ORD_NO and l.OSF_OSB_NO = a.OSF_OSB_NO and "
     "coalesce(l.OSF_ORD_NO, 0) = 0)"},
    {"a move pair whose sides differ", "OSFSBILLS ORDSTF",
     "select l.OSF_NO from ORDSTF l join ORDSTF a on (a.OSF_ORD_NO = l.OSF_NO and a.OSF_OSB_NO = "
     "l.OSF_OSB_NO) join OSFSBILLS b on (b.OSB_NO = l.OSF_OSB_NO) where b.OSB_TYPE in ('MOV', "
     "'MOC') and coalesce(l.OSF_ORD_NO, 0) = 0 and (abs(coalesce(a.OSF_STF_DEB, 0) + "
     "coalesce(l.OSF_STF_DEB, 0)) > 0.000001 or abs(coalesce(a.OSF_STF_GIV, 0) + "
     "coalesce(l.OSF_STF_GIV, 0)) > 0.000001 or coalesce(a.OSF_STF_NO, 0) <> "
     "coalesce(l.OSF_STF_NO, 0))"},
};

// A lot below zero, as the statement that lists them (the lot, the holder, the balance): what
// lies in the store (received less issued over all the lot's lines), and what a specialist or a
// room holds of it (issued to them less consumed by them).
const TTotalOf StocksOf[] = {
    {"a lot's store stock below zero", "ORDSTF",
     "select OSF_PAR_NO, 0, sum(coalesce(OSF_STF_DEB, 0) - coalesce(OSF_STF_GIV, 0)) from ORDSTF "
     "where coalesce(OSF_PAR_NO, 0) <> 0 group by OSF_PAR_NO having sum(coalesce(OSF_STF_DEB, "
     "0) - coalesce(OSF_STF_GIV, 0)) < -0.000001"},
    {"a specialist's stock of a lot below zero", "ORDSTF",
     "select OSF_PAR_NO, OSF_DOC_NO, sum(coalesce(OSF_STF_GIV, 0) - coalesce(OSF_STF_KRE, 0)) "
     "from ORDSTF where coalesce(OSF_PAR_NO, 0) <> 0 and coalesce(OSF_DOC_NO, 0) <> 0 group by "
     "OSF_PAR_NO, OSF_DOC_NO having sum(coalesce(OSF_STF_GIV, 0) - coalesce(OSF_STF_KRE, 0)) < "
     "-0.000001"},
    {"a room's stock of a lot below zero", "ORDSTF",
     "select OSF_PAR_NO, OSF_CAB_NO, sum(coalesce(OSF_STF_GIV, 0) - coalesce(OSF_STF_KRE, 0)) "
     "from ORDSTF where coalesce(OSF_PAR_NO, 0) <> 0 and coalesce(OSF_CAB_NO, 0) <> 0 group by "
     "OSF_PAR_NO, OSF_CAB_NO having sum(coalesce(OSF_STF_GIV, 0) - coalesce(OSF_STF_KRE, 0)) < "
     "-0.000001"},
};

QStringList Words(const char* text)
{
    return QString::fromLatin1(text).split(u' ', Qt::SkipEmptyParts);
}

// The tables of this database (upper case), and whether it holds the program's schema: a
// database made whole (created or raised to the current version) must hold every table the check
// looks for; one that holds only the tables its test named is checked where its tables allow.
class TTables
{
public:
    explicit TTables(TDatabase& db)
    {
        TQuery q(&db);
        q.SetSql(db.Engine() == TEngine::SQLite
                     ? QStringLiteral("select name from sqlite_master where type = 'table'")
                     : QStringLiteral("select table_name from information_schema.tables where "
                                      "table_schema = current_schema()"));
        for (q.Open(); !q.Eof(); q.Next())
            FPresent.insert(q.Fields(0).AsString().toUpper());
        q.Close();
        if (FPresent.contains(QStringLiteral("PREFERENCES"))) {
            TQuery v(&db);
            v.SetSql(QStringLiteral("select count(*) from PREFERENCES where PRE_VERSION >= 463"));
            v.Open();
            FWhole = v.Fields(0).AsInteger() > 0;
        }
    }
    bool Has(const QStringList& tables) const
    {
        for (const QString& t : tables)
            if (!FPresent.contains(t))
                return false;
        return true;
    }
    bool Whole() const { return FWhole; }

private:
    QSet<QString> FPresent;
    bool FWhole = false;
};

// Every table some rule reads.
QStringList LookedFor()
{
    QStringList tables;
    for (const TPartOf& p : PartsOf)
        tables << QString::fromLatin1(p.Child) << QString::fromLatin1(p.Parent)
               << Words(p.Also);
    for (const TTotalOf& t : TotalsOf)
        tables << Words(t.Tables);
    for (const TTotalOf& t : MovesOf)
        tables << Words(t.Tables);
    for (const TTotalOf& t : StocksOf)
        tables << Words(t.Tables);
    tables.removeDuplicates();
    return tables;
}

QStringList TableFaults(TDatabase& db)
{
    const TTables present(db);
    QStringList faults;
    for (const QString& table : LookedFor()) {
        if (!Schema463().Table(table))
            faults << QStringLiteral("the check looks for table %1, which the schema does not "
                                     "define")
                          .arg(table);
        else if (present.Whole() && !present.Has({table}))
            faults << QStringLiteral("table %1 is missing from a database of the program's schema")
                          .arg(table);
    }
    return faults;
}

QStringList ParentFaults(TDatabase& db)
{
    const TTables present(db);
    QStringList faults;
    for (const TPartOf& p : PartsOf) {
        const QString child = QString::fromLatin1(p.Child);
        const QString parent = QString::fromLatin1(p.Parent);
        if (!present.Has(QStringList{child, parent} + Words(p.Also)))
            continue; // a table its test did not make (TableFaults says so where it must be)
        QString sql = QStringLiteral("select count(*) from %1 c where c.%2 is not null and c.%2 "
                                     "<> 0 and not exists (select 1 from %3 p where p.%4 = c.%2)")
                          .arg(child, QString::fromLatin1(p.Column), parent,
                               QString::fromLatin1(p.Key));
        if (*p.Where)
            sql += QStringLiteral(" and ") + QString::fromLatin1(p.Where);
        TQuery q(&db);
        q.SetSql(sql);
        q.Open();
        if (const int n = q.Fields(0).AsInteger())
            faults << QStringLiteral("%1.%2 -> %3: %4 row(s)")
                          .arg(child, QString::fromLatin1(p.Column), parent)
                          .arg(n);
    }
    return faults;
}

// For each statement of the list whose tables are there: what it lists, as "What<between>a, b"
// (the first `columns` columns of each row, joined by '/').
template <size_t N>
QStringList ListedFaults(TDatabase& db, const TTotalOf (&list)[N], int columns,
                         const QString& between = QStringLiteral(": "))
{
    const TTables present(db);
    QStringList faults;
    for (const TTotalOf& t : list) {
        if (!present.Has(Words(t.Tables)))
            continue;
        TQuery q(&db);
        q.SetSql(QString::fromLatin1(t.Sql));
        q.Open();
        QStringList rows;
        for (; !q.Eof(); q.Next()) {
            QStringList row;
            for (int i = 0; i < columns; ++i)
                row << q.Fields(i).AsString();
            rows << row.join(u'/');
        }
        if (!rows.isEmpty())
            faults << QString::fromLatin1(t.What) + between + rows.join(QStringLiteral(", "));
    }
    return faults;
}

} // namespace

// --- each lot's stored stock ---------------------------------------------------------------------

QStringList LotStockFaults(TDatabase& db)
{
    if (!db.TableExists(QStringLiteral("PARSTOCK")) || !db.TableExists(QStringLiteral("ORDSTF")))
        return {};
    // The stored rows against their lines (sums and count), and lots of lines without a row.
    const char* const sql[] = {
        "select PST_PAR_NO from PARSTOCK left join (select OSF_PAR_NO, "
        "coalesce(sum(OSF_STF_DEB), 0) L_DEB, coalesce(sum(OSF_STF_GIV), 0) L_GIV, "
        "coalesce(sum(OSF_STF_KRE), 0) L_KRE, count(*) L_LINES from ORDSTF where OSF_PAR_NO <> 0 "
        "group by OSF_PAR_NO) L on (L.OSF_PAR_NO = PST_PAR_NO) where PST_LINES <> "
        "coalesce(L_LINES, 0) or abs(PST_DEB - coalesce(L_DEB, 0)) > 0.000001 or abs(PST_GIV - "
        "coalesce(L_GIV, 0)) > 0.000001 or abs(PST_KRE - coalesce(L_KRE, 0)) > 0.000001 "
        "order by PST_PAR_NO",
        "select distinct OSF_PAR_NO from ORDSTF where OSF_PAR_NO <> 0 and not exists (select 1 "
        "from PARSTOCK where PST_PAR_NO = OSF_PAR_NO) order by OSF_PAR_NO"};
    QStringList keys;
    for (const char* text : sql) {
        TQuery q(&db);
        q.SetSql(QString::fromLatin1(text));
        for (q.Open(); !q.Eof(); q.Next())
            keys << q.Fields(0).AsString();
    }
    if (keys.isEmpty())
        return {};
    return {QStringLiteral("PARSTOCK differs from the lots' lines: %1")
                .arg(keys.join(QStringLiteral(", ")))};
}

const char* InvariantName(TInvariant invariant)
{
    switch (invariant) {
    case TInvariant::Parents:
        return "no row whose parent is missing";
    case TInvariant::Totals:
        return "stored totals equal their stored lines";
    case TInvariant::MovePairs:
        return "every move line paired with its other side";
    case TInvariant::Stock:
        return "no lot or holder below zero";
    case TInvariant::Tables:
        return "every table the check looks for is there";
    case TInvariant::LotStock:
        return "each lot's stored stock equals its lines";
    }
    return "?";
}

QStringList InvariantFaults(TDatabase& db, TInvariant invariant)
{
    switch (invariant) {
    case TInvariant::Parents:
        return ParentFaults(db);
    case TInvariant::Totals:
        return ListedFaults(db, TotalsOf, 1, QStringLiteral(" differs from its lines: "));
    case TInvariant::MovePairs:
        return ListedFaults(db, MovesOf, 1);
    case TInvariant::Stock:
        return ListedFaults(db, StocksOf, 3);
    case TInvariant::Tables:
        return TableFaults(db);
    case TInvariant::LotStock:
        return LotStockFaults(db);
    }
    return {};
}

namespace {
std::map<TInvariant, std::string>& BrokenOnPurpose()
{
    static std::map<TInvariant, std::string> invariants;
    return invariants;
}
} // namespace

void BreaksInvariant(TInvariant invariant, const char* why)
{
    ASSERT_TRUE(why && *why) << "say why the test breaks \"" << InvariantName(invariant) << '"';
    BrokenOnPurpose()[invariant] = why;
}

const std::map<TInvariant, std::string>& InvariantsBrokenOnPurpose()
{
    return BrokenOnPurpose();
}

void ForgetInvariantsBrokenOnPurpose()
{
    BrokenOnPurpose().clear();
}

QStringList OrphanRows(TDatabase& db)
{
    QStringList faults;
    for (const TInvariant invariant : AllInvariants)
        faults << InvariantFaults(db, invariant);
    return faults;
}
