#include "OrphanRows.h"

#include "core/db/Database.h"
#include "core/db/Query.h"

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
    // (A move's arriving line holds its leaving partner's key in OSF_ORD_NO, not a course's.)
    {"ORDSTF", "OSF_ORD_NO", "ORDERS", "ORD_NO",
     "not exists (select 1 from OSFSBILLS where OSB_NO = c.OSF_OSB_NO and OSB_TYPE in ('MOV', "
     "'MOC'))"},
    // A move's arriving line and its leaving partner.
    {"ORDSTF", "OSF_ORD_NO", "ORDSTF", "OSF_NO",
     "exists (select 1 from OSFSBILLS where OSB_NO = c.OSF_OSB_NO and OSB_TYPE in ('MOV', "
     "'MOC'))"},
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
    const char* Sql;
};

const TTotalOf TotalsOf[] = {
    // A stock document's totals (as its windows store them): the lines' sums of a receipt and a
    // requisition-invoice, price x quantity of the acts' lines, and of a move's leaving lines
    // (their quantity is negative).
    {"OSFSBILLS.OSB_SUM",
     "select OSB_NO from OSFSBILLS where OSB_TYPE in ('INP', 'GIV') and abs(coalesce(OSB_SUM, 0) - "
     "(select coalesce(sum(OSF_STF_SUM), 0) from ORDSTF where OSF_OSB_NO = OSB_NO)) > 0.005"},
    {"OSFSBILLS.OSB_SUM_TOT",
     "select OSB_NO from OSFSBILLS where OSB_TYPE in ('INP', 'GIV') and abs(coalesce(OSB_SUM_TOT, "
     "0) - (select coalesce(sum(OSF_STF_TOTALSUM), 0) from ORDSTF where OSF_OSB_NO = OSB_NO)) > "
     "0.005"},
    {"OSFSBILLS.OSB_SUM of an act",
     "select OSB_NO from OSFSBILLS where OSB_TYPE in ('OUT', 'GIO') and abs(coalesce(OSB_SUM, 0) - "
     "(select coalesce(sum(OSF_STF_PRC * case when OSB_TYPE = 'OUT' then OSF_STF_KRE else "
     "OSF_STF_GIV end), 0) from ORDSTF where OSF_OSB_NO = OSB_NO)) > 0.000001"},
    {"OSFSBILLS.OSB_SUM of a move",
     "select OSB_NO from OSFSBILLS where OSB_TYPE in ('MOV', 'MOC') and abs(coalesce(OSB_SUM, 0) - "
     "(select coalesce(sum(-OSF_STF_PRC * case when OSB_TYPE = 'MOV' then OSF_STF_DEB else "
     "OSF_STF_GIV end), 0) from ORDSTF where OSF_OSB_NO = OSB_NO and OSF_ORD_NO is null)) > "
     "0.000001"},
    // A course's totals (as the course module stores them): the material total, and the service
    // lines' sums (all lines, or the done ones; with or without the coefficient), the material
    // total added when the course counts its materials.
    {"ORDERS.ORD_STFS_PRICE",
     "select ORD_NO from ORDERS where abs(coalesce(ORD_STFS_PRICE, 0) - (select "
     "coalesce(sum(OSF_STF_PRC * OSF_STF_KRE), 0) from ORDSTF where OSF_ORD_NO = ORD_NO)) > 0.005"},
    {"ORDERS.ORD_TOTAL_PRC_ALL",
     "select ORD_NO from ORDERS where abs(coalesce(ORD_TOTAL_PRC_ALL, 0) - (select "
     "coalesce(sum(OJB_JOB_PRC * OJB_JOB_QNT), 0) from ORDJOB where OJB_ORD_NO = ORD_NO) - case "
     "when ORD_INC_STFS = 1 then coalesce(ORD_STFS_PRICE, 0) else 0 end) > 0.005"},
    {"ORDERS.ORD_TOTAL_PAY_ALL",
     "select ORD_NO from ORDERS where abs(coalesce(ORD_TOTAL_PAY_ALL, 0) - (select "
     "coalesce(sum(OJB_JOB_PRC * OJB_JOB_QNT * OJB_JOB_KO), 0) from ORDJOB where OJB_ORD_NO = "
     "ORD_NO) - case when ORD_INC_STFS = 1 then coalesce(ORD_STFS_PRICE, 0) else 0 end) > 0.005"},
    {"ORDERS.ORD_TOTAL_PRICE",
     "select ORD_NO from ORDERS where abs(coalesce(ORD_TOTAL_PRICE, 0) - (select "
     "coalesce(sum(OJB_JOB_PRC * OJB_JOB_QNT), 0) from ORDJOB where OJB_ORD_NO = ORD_NO and "
     "OJB_DATE is not null) - case when ORD_INC_STFS = 1 then coalesce(ORD_STFS_PRICE, 0) else 0 "
     "end) > 0.005"},
    {"ORDERS.ORD_TOTAL_PAY",
     "select ORD_NO from ORDERS where abs(coalesce(ORD_TOTAL_PAY, 0) - (select "
     "coalesce(sum(OJB_JOB_PRC * OJB_JOB_QNT * OJB_JOB_KO), 0) from ORDJOB where OJB_ORD_NO = "
     "ORD_NO and OJB_DATE is not null) - case when ORD_INC_STFS = 1 then coalesce(ORD_STFS_PRICE, "
     "0) else 0 end) > 0.005"},
};

int CountOf(TDatabase& db, const QString& sql)
{
    TQuery q(&db);
    q.SetSql(sql);
    q.Open();
    return q.Fields(0).AsInteger();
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

QStringList OrphanRows(TDatabase& db)
{
    QStringList faults;
    for (const TPartOf& p : PartsOf) {
        const QString child = QString::fromLatin1(p.Child);
        const QString parent = QString::fromLatin1(p.Parent);
        if (!db.TableExists(child) || !db.TableExists(parent))
            continue;
        QString sql = QStringLiteral("select count(*) from %1 c where c.%2 is not null and c.%2 "
                                     "<> 0 and not exists (select 1 from %3 p where p.%4 = c.%2)")
                          .arg(child, QString::fromLatin1(p.Column), parent,
                               QString::fromLatin1(p.Key));
        if (*p.Where)
            sql += QStringLiteral(" and ") + QString::fromLatin1(p.Where);
        if (const int n = CountOf(db, sql))
            faults << QStringLiteral("%1.%2 -> %3: %4 row(s)")
                          .arg(child, QString::fromLatin1(p.Column), parent)
                          .arg(n);
    }
    for (const TTotalOf& t : TotalsOf) {
        TQuery q(&db);
        q.SetSql(QString::fromLatin1(t.Sql));
        q.Open();
        QStringList keys;
        for (; !q.Eof(); q.Next())
            keys << q.Fields(0).AsString();
        if (!keys.isEmpty())
            faults << QStringLiteral("%1 differs from its lines: %2")
                          .arg(QString::fromLatin1(t.What), keys.join(QStringLiteral(", ")));
    }
    faults << LotStockFaults(db);
    return faults;
}
