/*
 * Applies the register's commands to a single bill with SQL on ORDERS, ORDSTF and PATSALDO. Work
 * that fits one statement goes through Exec; work of several steps opens a savepoint-mode
 * TTransactionScope and calls Commit last, so leaving early undoes the steps before it. Where
 * material lines or their prices change, StoreOrdTotals runs after the change and inside the same
 * scope, so totals and lines are kept or dropped together. The state shared between calls is one
 * card entry deletion callback, which has to be installed before it can be used.
 */
#include "courses/register/OrvsOps.h"
#include "courses/data/OrdsData.h"

#include "core/db/Database.h"
#include "core/db/DbError.h"
#include "core/db/OwnIndexes.h"
#include "core/db/Query.h"
#include "core/lib/Lib.h"
#include "core/shell/UserRights.h"
#include "warehouse/ledger/StockRoutines.h"

#include <QDateTime>

namespace {

// Binds by name, so the key order in which a QVariantMap iterates doesn't matter. Callers that
// report a change test the returned count for being above 0.
int Exec(TDatabase* db, const QString& sql, const QVariantMap& params)
{
    TQuery q(db);
    q.SetSql(sql);
    for (auto it = params.begin(); it != params.end(); ++it)
        q.SetParam(it.key(), it.value());
    return q.ExecSql();
}

// An unticked choice and a ticked one with key 0 both give a NULL that still carries the Double
// type: (true, 12) binds 12, (true, 0) and (false, 12) bind NULL.
QVariant KeyOrNull(bool ticked, double key)
{
    return ticked && key != 0 ? QVariant(key) : QVariant(QMetaType(QMetaType::Double));
}

} // namespace

// In each ORDERS pair the filtered column comes first and ORD_STRT second, so the rows of one key
// already lie in date order. The coalesce expression has to stay the same as in the list's NoDiv
// condition, or the engine can't match the index to it.
bool EnsureBillIndexes(TDatabase* db)
{
    return EnsureOwnIndexes(
        db, QStringLiteral("bills.indexes"),
        {{"IND_ORD_STRT", "ORDERS", "ORD_STRT"},
         // A specialist's, a payment method's and an organisation's bills, and those without a
         // division (in the form of the list's condition), in the list's default order, read
         // from the index in that order with or without the engine's statistics.
         {"IND_ORD_DOC1_STRT", "ORDERS", "ORD_DOC1_NO, ORD_STRT"},
         {"IND_ORD_DOC3_STRT", "ORDERS", "ORD_DOC3_NO, ORD_STRT"},
         {"IND_ORD_DOC2_STRT", "ORDERS", "ORD_DOC2_NO, ORD_STRT"},
         {"IND_ORD_DOC4_STRT", "ORDERS", "ORD_DOC4_NO, ORD_STRT"},
         {"IND_ORD_PMT_STRT", "ORDERS", "ORD_PMT_NO, ORD_STRT"},
         {"IND_ORD_ORG_STRT", "ORDERS", "ORD_ORG_NO, ORD_STRT"},
         {"IND_ORD_NODIV_STRT", "ORDERS", "(coalesce(ORD_DIV_NO, 0)), ORD_STRT"},
         // The list by client name: the clients in the order of their names, each client's
         // bills by the client (the course module's index).
         {"IND_PER_FULL_NAME", "PERSONS", "PER_FULL_NAME"},
         {"IND_ORD_PAT_STRT", "ORDERS", "ORD_PAT_NO, ORD_STRT"},
         {"IND_NOTE_ORD_NO_FROM", "NOTES", "NOTE_ORD_NO_FROM"}});
}

bool ParseStampDate(const QString& text, QDate& date)
{
    const QString t = text.trimmed();
    // Reset first, so that empty text returns true with an invalid date, which StampBillMaterials
    // takes as the bill's own start. "31.02.2024" also leaves the date invalid but returns false.
    date = QDate();
    if (t.isEmpty())
        return true;
    date = QDate::fromString(t, QStringLiteral("dd.MM.yyyy"));
    return date.isValid();
}

// True means the statement ran, even if the bill has no material lines. A date alone is not enough
// to stamp: with nothing else chosen, IsEmpty stops the call.
bool StampBillMaterials(TDatabase* db, double ordNo, const TStampChoices& c)
{
    if (ordNo == 0 || c.IsEmpty())
        return false;
    // Specialist, room and workplace are written on every call, so a choice left unticked clears
    // that column to NULL on the bill's lines.
    QString sql = QStringLiteral(
        "update ORDSTF set OSF_DOC_NO = :Doc, OSF_CAB_NO = :Cab, OSF_PLA_NUM = :Pla");
    QVariantMap p{{QStringLiteral("Doc"), KeyOrNull(c.ByDoc, c.DocNo)},
                  {QStringLiteral("Cab"), KeyOrNull(c.ByCab, c.CabNo)},
                  {QStringLiteral("Pla"), c.ByPla && !c.PlaNum.trimmed().isEmpty()
                                              ? QVariant(c.PlaNum.trimmed())
                                              : QVariant(QMetaType(QMetaType::QString))},
                  {QStringLiteral("OrdNo"), ordNo}};
    if (c.Date.isValid()) {
        sql += QStringLiteral(", OSF_DATE = :Date");
        p.insert(QStringLiteral("Date"), QDateTime(c.Date, QTime(0, 0)));
    } else {
        sql += QStringLiteral(", OSF_DATE = (select ORD_STRT from ORDERS where ORD_NO = :OrdNo2)");
        p.insert(QStringLiteral("OrdNo2"), ordNo);
    }
    // Unlike the three columns above, the store stays out of the statement when unticked, and the
    // lines keep the one they have.
    if (c.ByStore) {
        if (c.StoreNo != 0) {
            sql += QStringLiteral(", OSF_WAR_NO = :Store");
            p.insert(QStringLiteral("Store"), c.StoreNo);
        } else {
            // A bill whose division is NULL gives store 0 here, not NULL.
            sql += QStringLiteral(", OSF_WAR_NO = (select COALESCE(ORD_DIV_NO, 0) from ORDERS "
                                  "where ORD_NO = :OrdNo3)");
            p.insert(QStringLiteral("OrdNo3"), ordNo);
        }
    }
    sql += QStringLiteral(" where ") + CourseStfsWhere();
    Exec(db, sql, p);
    return true;
}

bool AddBillNormMaterials(TDatabase* db, double ordNo)
{
    TQuery q(db);
    q.SetSql(
        QStringLiteral("select ORD_PAT_NO, ORD_PMT_NO, ORD_CRN_NO from ORDERS where ORD_NO = :No"));
    q.SetParam(QStringLiteral("No"), ordNo);
    q.Open();
    if (q.Eof())
        return false;
    const double pat = q.FieldByName(QStringLiteral("ORD_PAT_NO")).AsFloat();
    const double pmt = q.FieldByName(QStringLiteral("ORD_PMT_NO")).AsFloat();
    const double cur = q.FieldByName(QStringLiteral("ORD_CRN_NO")).AsFloat();
    q.Close();
    TTransactionScope tx(db, TTransactionScope::TMode::Savepoint);
    // Norm lines are added before pricing so that the new ones are priced too; if adding fails,
    // pricing is not tried.
    if (!AddOsfNorms(ordNo, pat, pmt) || !ChgStfPrice(ordNo, cur))
        return false; // the scope undoes the bill's half-done work
    StoreOrdTotals(db, ordNo);
    tx.Commit();
    return true;
}

void ClearBillMaterials(TDatabase* db, double ordNo)
{
    if (ordNo == 0)
        return;
    TTransactionScope tx(db, TTransactionScope::TMode::Savepoint);
    // The keys are collected first and the lines then deleted by key; the totals are counted after
    // that, without them.
    DeleteStfsByKeys(db, CourseStfKeys(db, ordNo));
    StoreOrdTotals(db, ordNo);
    tx.Commit();
}

void RepriceBillMaterials(TDatabase* db, double ordNo, double curNo)
{
    if (ordNo == 0)
        return;
    TTransactionScope tx(db, TTransactionScope::TMode::Savepoint);
    // The result doesn't decide what follows: the totals are stored either way, whereas
    // AddBillNormMaterials gives up when pricing fails.
    ChgStfPrice(ordNo, curNo);
    StoreOrdTotals(db, ordNo);
    tx.Commit();
}

namespace {

TCardEntryDelete& InstalledCardEntryDelete()
{
    // A function-local static is built on first use, so installing works even during another
    // file's static initialisation.
    static TCardEntryDelete del;
    return del;
}

} // namespace

void InstallCardEntryDelete(TCardEntryDelete del)
{
    InstalledCardEntryDelete() = std::move(del);
}

// Empty until something is installed, and calling an empty std::function throws, so test it first.
const TCardEntryDelete& CardEntryDelete()
{
    return InstalledCardEntryDelete();
}

void SetTransferMark(TDatabase* db, double ordNo, int value)
{
    // Any nonzero value asks for the setting right. The check comes before the transaction, so a
    // refusal has nothing to undo.
    if (!HasUserFunction(value ? OrvSetMoveRight : OrvClearMoveRight))
        throw EDatabaseError(value ? QStringLiteral("Ограничение доступа: #100085 Право "
                                                    "установить признак %")
                                   : QStringLiteral("Ограничение доступа: #100086 Право снять "
                                                    "признак %"));
    TTransactionScope tx(db, TTransactionScope::TMode::Savepoint);
    const QVariantMap p{{QStringLiteral("V"), value}, {QStringLiteral("No"), ordNo}};
    Exec(db, QStringLiteral("update ORDERS set ORD_MOVE = :V where ORD_NO = :No"), p);
    Exec(db, QStringLiteral("update PATSALDO set PSA_MOVE = :V where PSA_ORD_NO = :No"), p);
    tx.Commit();
}

bool SetBillDivisionFromDoctor(TDatabase* db, double ordNo, bool onlyEmpty)
{
    if (ordNo == 0)
        return false;
    TQuery q(db);
    q.SetSql(QStringLiteral("select ORD_DOC1_NO, ORD_DIV_NO from ORDERS where ORD_NO = :No"));
    q.SetParam(QStringLiteral("No"), ordNo);
    q.Open();
    if (q.Eof())
        return false;
    // With `onlyEmpty`, a bill that has a division is left alone before the specialist's division
    // is looked up.
    if (onlyEmpty && q.FieldByName(QStringLiteral("ORD_DIV_NO")).AsFloat() != 0)
        return false;
    const double div = GetPersonDivNo(q.FieldByName(QStringLiteral("ORD_DOC1_NO")).AsFloat());
    q.Close();
    return Exec(db, QStringLiteral("update ORDERS set ORD_DIV_NO = :Div where ORD_NO = :No"),
                {{QStringLiteral("Div"), div}, {QStringLiteral("No"), ordNo}}) > 0;
}

void SetBillMaterialsStore(TDatabase* db, double ordNo)
{
    if (ordNo == 0)
        return;
    // The exists test fails for a division of 0 and for NULL, so such a bill's lines keep their
    // store. The bill number is bound under three names, one for each place it is used.
    Exec(db,
         QStringLiteral("update ORDSTF set OSF_WAR_NO = (select ORD_DIV_NO from ORDERS where "
                        "ORD_NO = :No) where ") +
             CourseStfsWhere(QStringLiteral("No2")) +
             QStringLiteral(" and exists (select 1 from ORDERS where ORD_NO = :No3 and "
                            "ORD_DIV_NO <> 0)"),
         {{QStringLiteral("No"), ordNo},
          {QStringLiteral("No2"), ordNo},
          {QStringLiteral("No3"), ordNo}});
}

bool SetBillOrganisation(TDatabase* db, double ordNo, double bnlPmtNo)
{
    if (ordNo == 0)
        return false;
    // The conditions sit in the update itself, so a bill with another payment method, an
    // organisation already set or no client matches no row and gives false.
    return Exec(db,
                QStringLiteral(
                    "update ORDERS set ORD_ORG_NO = (select PER_ORG_NO from PERSONS where PER_NO "
                    "= ORD_PAT_NO) where ORD_NO = :No and (ORD_ORG_NO is null or ORD_ORG_NO = 0) "
                    "and ORD_PMT_NO = :Pmt and ORD_PAT_NO is not null and ORD_PAT_NO <> 0"),
                {{QStringLiteral("No"), ordNo}, {QStringLiteral("Pmt"), bnlPmtNo}}) > 0;
}
