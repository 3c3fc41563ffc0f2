/*
 * Keeps the two sides of a stock move in step. A move line is a pair of ORDSTF rows in one
 * document: the leaving row has OSF_ORD_NO null, and the arriving row holds the leaving row's key
 * there, with the quantity's sign reversed. WriteMovePartner derives the arriving row from the
 * stored leaving one, and the change functions use the null test to tell the sides apart when a
 * store or room is replaced. Room changes first pass through CountRoomChange, which may throw.
 * Each function that writes does so in its own savepoint scope, committed as its last step on the
 * database.
 */
#include "warehouse/documents/MovePairs.h"

#include "core/db/Database.h"
#include "core/db/Query.h"
#include "core/db/TableKeys.h"
#include "core/lib/BaseLib.h"
#include "warehouse/documents/StockDocs.h"
#include "warehouse/ledger/StockRoutines.h"

#include <algorithm>
#include <utility>

namespace {

constexpr int StockLinesTable = 143;

double Scalar(TDatabase* db, const QString& sql, const QVariantMap& params)
{
    TQuery q(db);
    q.SetSql(sql);
    for (auto it = params.begin(); it != params.end(); ++it)
        q.SetParam(it.key(), it.value());
    q.Open();
    return q.Eof() ? 0 : q.Fields(0).AsFloat();
}

} // namespace

bool MoveLotPriceMatches(double linePrice, double lineCurNo, double lotPrice, double lotCurNo)
{
    // Currencies must be equal exactly; the price comparison is left to LotPriceMatches.
    return lineCurNo == lotCurNo && LotPriceMatches(linePrice, lotPrice);
}

// Looks only within the leaving row's own document. MIN settles on the lowest key should several
// rows point at the same leaving row; WriteMovePartner takes a result of 0 as no partner yet.
double MovePartnerKey(TDatabase* db, double leavingKey)
{
    return Scalar(db,
                  QStringLiteral("select MIN(OSF_NO) from ORDSTF where OSF_ORD_NO = :No and "
                                 "OSF_OSB_NO = (select OSF_OSB_NO from ORDSTF where OSF_NO = :No)"),
                  {{QStringLiteral("No"), leavingKey}});
}

double WriteMovePartner(TDatabase* db, double leavingKey, TMovePlace place)
{
    TTransactionScope scope(db, TTransactionScope::TMode::Savepoint);
    // The key has to be read before the delete, so that the rewritten arriving row keeps the key
    // it had. The delete removes every row pointing at the leaving one, so exactly one partner is
    // put back even if there were several.
    double partner = MovePartnerKey(db, leavingKey);
    ExecSqlTextOn(QStringLiteral("delete from ORDSTF where OSF_ORD_NO = :No and OSF_OSB_NO = "
                                 "(select OSF_OSB_NO from ORDSTF where OSF_NO = :No)"),
                  db, {{QStringLiteral("No"), leavingKey}});
    if (partner == 0)
        partner = double(NewTableKeyOn(*db, StockLinesTable));
    // The insert and select lists pair up by position, so a column added to one needs its match at
    // the same place in the other. The sides are swapped: OSF_DIV_NO_TO becomes the arriving row's
    // store, OSF_WAR_NO its OSF_DIV_NO_FR, and OSF_PAR_NO_TO its lot. A leaving OSF_STF_DEB of -5
    // arrives as 5.
    const QString betweenStores = QStringLiteral(
        "insert into ORDSTF (OSF_NO, OSF_WAR_NO, OSF_PAR_NO, OSF_ORD_NO, OSF_CAB_NO, "
        "OSF_DOC_NO, OSF_PLA_NUM, OSF_DATE, OSF_OJB_NO, OSF_JOB_NO, OSF_STF_NO, OSF_STF_DEB, "
        "OSF_STF_PRC, OSF_STF_CUR_NO, OSF_PMT_NO, OSF_OSB_NO, OSF_UPA, OSF_FAS, OSF_FAL, "
        "OSF_FAS_NO, OSF_DIV_NO_FR) "
        "select :NewNo, OSF_DIV_NO_TO, OSF_PAR_NO_TO, OSF_NO, OSF_CAB_NO, OSF_DOC_NO, "
        "OSF_PLA_NUM, OSF_DATE, OSF_OJB_NO, OSF_JOB_NO, OSF_STF_NO, -OSF_STF_DEB, "
        "OSF_STF_PRC, OSF_STF_CUR_NO, OSF_PMT_NO, OSF_OSB_NO, OSF_UPA, OSF_FAS, OSF_FAL, "
        "OSF_FAS_NO, OSF_WAR_NO from ORDSTF where OSF_NO = :No");
    // Between rooms the lot stays the same and only the rooms change places: OSF_CAB_NO_TO becomes
    // the partner's OSF_CAB_NO, and OSF_CAB_NO its OSF_CAB_NO_FR. The quantity is in OSF_STF_GIV
    // here, not OSF_STF_DEB.
    const QString betweenRooms = QStringLiteral(
        "insert into ORDSTF (OSF_NO, OSF_PAR_NO, OSF_ORD_NO, OSF_CAB_NO, OSF_CAB_NO_FR, "
        "OSF_PLA_NUM, OSF_DATE, OSF_STF_NO, OSF_STF_GIV, OSF_STF_PRC, OSF_STF_CUR_NO, "
        "OSF_PMT_NO, OSF_OSB_NO, OSF_UPA, OSF_FAS, OSF_FAL, OSF_FAS_NO) "
        "select :NewNo, OSF_PAR_NO, OSF_NO, OSF_CAB_NO_TO, OSF_CAB_NO, OSF_PLA_NUM, OSF_DATE, "
        "OSF_STF_NO, -OSF_STF_GIV, OSF_STF_PRC, OSF_STF_CUR_NO, OSF_PMT_NO, OSF_OSB_NO, "
        "OSF_UPA, OSF_FAS, OSF_FAL, OSF_FAS_NO from ORDSTF where OSF_NO = :No");
    // The values are selected from the leaving row, so that row must be stored with its final
    // values before this function is called.
    ExecSqlTextOn(place == TMovePlace::Room ? betweenRooms : betweenStores, db,
                  {{QStringLiteral("NewNo"), partner}, {QStringLiteral("No"), leavingKey}});
    scope.Commit();
    return partner;
}

void DeleteMovePair(TDatabase* db, double osbNo, double leavingKey)
{
    TTransactionScope scope(db, TTransactionScope::TMode::Savepoint);
    // Both deletes also test the document, so a key that belongs to another document removes
    // nothing.
    const QVariantMap p{{QStringLiteral("No"), leavingKey}, {QStringLiteral("OsbNo"), osbNo}};
    ExecSqlTextOn(
        QStringLiteral("delete from ORDSTF where (OSF_ORD_NO = :No) and (OSF_OSB_NO = :OsbNo)"), db,
        p);
    ExecSqlTextOn(
        QStringLiteral("delete from ORDSTF where (OSF_NO = :No) and (OSF_OSB_NO = :OsbNo)"), db, p);
    scope.Commit();
}

void ChangeMoveSourceStore(TDatabase* db, double osbNo, double oldStore, double newStore)
{
    TTransactionScope scope(db, TTransactionScope::TMode::Savepoint);
    ExecSqlTextOn(QStringLiteral("update ORDSTF set OSF_WAR_NO = :New where (OSF_OSB_NO = :OsbNo) "
                                 "and (OSF_WAR_NO = :Old)"),
                  db,
                  {{QStringLiteral("New"), newStore},
                   {QStringLiteral("OsbNo"), osbNo},
                   {QStringLiteral("Old"), oldStore}});
    scope.Commit();
}

void ChangeMoveDestinationStore(TDatabase* db, double osbNo, double sourceStore, double oldStore,
                                double newStore)
{
    TTransactionScope scope(db, TTransactionScope::TMode::Savepoint);
    // The destination is stored twice. Leaving rows name it in OSF_DIV_NO_TO and are found by
    // their source store; arriving rows stand in it, so the second update finds them by the old
    // store in OSF_WAR_NO.
    ExecSqlTextOn(QStringLiteral("update ORDSTF set OSF_DIV_NO_TO = :New where (OSF_OSB_NO = "
                                 ":OsbNo) and (OSF_WAR_NO = :Src) and (OSF_ORD_NO is null)"),
                  db,
                  {{QStringLiteral("New"), newStore},
                   {QStringLiteral("OsbNo"), osbNo},
                   {QStringLiteral("Src"), sourceStore}});
    ExecSqlTextOn(QStringLiteral("update ORDSTF set OSF_WAR_NO = :New where (OSF_OSB_NO = :OsbNo) "
                                 "and (OSF_WAR_NO = :Old) and (OSF_ORD_NO is not null)"),
                  db,
                  {{QStringLiteral("New"), newStore},
                   {QStringLiteral("OsbNo"), osbNo},
                   {QStringLiteral("Old"), oldStore}});
    scope.Commit();
}

namespace {

// A room's change moves what the move's lines hold of their lots from one room to another: the
// new source room gives what the leaving lines take, and the old destination room gives back what
// arrived there (a later consumption may have used it). Each such room is counted, under the lots'
// locks (in key order, held to the commit of the change), as every other take from a room is; a
// room that cannot give it refuses the change, said in the error, and nothing is moved.
void CountRoomChange(TDatabase* db, double osbNo, bool leaving, double fromRoom, double room)
{
    TQuery q(db);
    // The placeholder turns the test into "is null" for leaving rows or "is not null" for arriving
    // ones. Lines without lot are left out, and several lines of one lot are summed, so the room
    // is asked once for the total.
    q.SetSql(QStringLiteral("select OSF_PAR_NO, SUM(coalesce(OSF_STF_GIV, 0)) from ORDSTF where "
                            "OSF_OSB_NO = :OsbNo and OSF_CAB_NO = :Room and OSF_ORD_NO is %1null "
                            "and OSF_PAR_NO <> 0 group by OSF_PAR_NO order by OSF_PAR_NO")
                 .arg(leaving ? QString() : QStringLiteral("not ")));
    q.SetParam(QStringLiteral("OsbNo"), osbNo);
    q.SetParam(QStringLiteral("Room"), fromRoom);
    QList<std::pair<double, double>> takes;
    for (q.Open(); !q.Eof(); q.Next()) {
        // Leaving rows carry negative quantities, so a sum of -5 means 5 to be taken from the new
        // room; an arriving sum of 5 means 5 to be taken back from the old one. Totals that take
        // nothing are dropped.
        const double quantity = leaving ? -q.Fields(1).AsFloat() : q.Fields(1).AsFloat();
        if (quantity > 0)
            takes.append({q.Fields(0).AsFloat(), quantity});
    }
    q.Close();
    // All locks are taken before the first check, so no lot is counted while another still waits
    // for its lock. The key order comes from the query and keeps two changes that share lots from
    // each holding what the other waits for.
    for (const auto& [lot, quantity] : std::as_const(takes))
        LockLotStock(db, lot);
    for (const auto& [lot, quantity] : std::as_const(takes)) {
        const QString refusal = LotTakeRefusal(db, TLotTake{lot, quantity, true, true, room});
        if (!refusal.isEmpty()) {
            // The locks are given up before the throw, since the change they were to protect will
            // not be committed.
            ReleaseHeldLots(db);
            throw EDatabaseError(refusal);
        }
    }
}

} // namespace

void ChangeMoveSourceRoom(TDatabase* db, double osbNo, double oldRoom, double newRoom)
{
    TTransactionScope scope(db, TTransactionScope::TMode::Savepoint);
    // Must run before the updates: it finds the lines by the old room, which the first update
    // replaces. The quantities are asked of the new room.
    CountRoomChange(db, osbNo, true, oldRoom, newRoom);
    const QVariantMap p{{QStringLiteral("New"), newRoom},
                        {QStringLiteral("OsbNo"), osbNo},
                        {QStringLiteral("Old"), oldRoom}};
    ExecSqlTextOn(QStringLiteral("update ORDSTF set OSF_CAB_NO = :New where (OSF_OSB_NO = :OsbNo) "
                                 "and (OSF_CAB_NO = :Old) and (OSF_ORD_NO is null)"),
                  db, p);
    ExecSqlTextOn(QStringLiteral("update ORDSTF set OSF_CAB_NO_FR = :New where (OSF_OSB_NO = "
                                 ":OsbNo) and (OSF_ORD_NO is not null)"),
                  db, p);
    scope.Commit();
}

void ChangeMoveDestinationRoom(TDatabase* db, double osbNo, double oldRoom, double newRoom)
{
    TTransactionScope scope(db, TTransactionScope::TMode::Savepoint);
    // The old room is passed twice: the arriving lines stand in it, and it is also the room that
    // must give the goods back. If 5 arrived in room 7 and the destination becomes room 9, room 7
    // is asked for 5.
    CountRoomChange(db, osbNo, false, oldRoom, oldRoom);
    const QVariantMap p{{QStringLiteral("New"), newRoom},
                        {QStringLiteral("OsbNo"), osbNo},
                        {QStringLiteral("Old"), oldRoom}};
    ExecSqlTextOn(QStringLiteral("update ORDSTF set OSF_CAB_NO = :New where (OSF_OSB_NO = :OsbNo) "
                                 "and (OSF_CAB_NO = :Old) and (OSF_ORD_NO is not null)"),
                  db, p);
    // Leaving rows only name the destination, in OSF_CAB_NO_TO, so they follow without a count.
    ExecSqlTextOn(QStringLiteral("update ORDSTF set OSF_CAB_NO_TO = :New where (OSF_OSB_NO = "
                                 ":OsbNo) and (OSF_ORD_NO is null)"),
                  db, p);
    scope.Commit();
}

double MoveDocumentSum(TDatabase* db, double osbNo, TMovePlace place)
{
    // Only leaving rows are summed, as the arriving ones would cancel them. A price of 10 with a
    // quantity of -3 gives 30, while its partner with 3 would add -30.
    return Scalar(db,
                  place == TMovePlace::Room
                      ? QStringLiteral("select SUM(-OSF_STF_PRC * OSF_STF_GIV) from ORDSTF where "
                                       "OSF_OSB_NO = :OsbNo and OSF_ORD_NO is null")
                      : QStringLiteral("select SUM(-OSF_STF_PRC * OSF_STF_DEB) from ORDSTF where "
                                       "OSF_OSB_NO = :OsbNo and OSF_ORD_NO is null"),
                  {{QStringLiteral("OsbNo"), osbNo}});
}

TMoveLotGaps MoveLinesWithoutLot(TDatabase* db, double osbNo)
{
    TQuery q(db);
    // A lot that is NULL and one that is 0 both count as missing. Two leaving lines and one
    // arriving line without lot give Leaving 2 and Arriving 1.
    q.SetSql(QStringLiteral(
        "select SUM(case when OSF_ORD_NO is null then 1 else 0 end), "
        "SUM(case when OSF_ORD_NO is null then 0 else 1 end) from ORDSTF where OSF_OSB_NO = "
        ":OsbNo and (OSF_PAR_NO is null or OSF_PAR_NO = 0)"));
    q.SetParam(QStringLiteral("OsbNo"), osbNo);
    q.Open();
    TMoveLotGaps g;
    if (!q.Eof()) {
        g.Leaving = q.Fields(0).AsInteger();
        g.Arriving = q.Fields(1).AsInteger();
    }
    return g;
}
