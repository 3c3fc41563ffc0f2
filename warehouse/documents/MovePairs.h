#pragma once

// The move between stores keeps every line twice: the leaving line at store 1 (negative
// OSF_STF_DEB, entered by the user) and its arriving partner at the destination store (the same
// quantity positive, OSF_ORD_NO = the leaving key, OSF_DIV_NO_FR = the leaving store). These
// operations keep the pairs whole: each runs in one savepoint of its own, so a failure leaves no
// leaving line without its partner and no orphan partner.

class TDatabase;

// Writes the partner of a leaving line from it, replacing any partner it had; the partner keeps
// its old key (a fresh key when there was none). Returns the partner's key.
double WriteMovePartner(TDatabase* db, double leavingKey);
// The key of a leaving line's partner (0 when it has none).
double MovePartnerKey(TDatabase* db, double leavingKey);
// Deletes a leaving line and its partner, nothing else.
void DeleteMovePair(TDatabase* db, double osbNo, double leavingKey);
// Store 1 changed: the lines at the old store follow it.
void ChangeMoveSourceStore(TDatabase* db, double osbNo, double oldStore, double newStore);
// Store 2 changed: the leaving lines' destination and the arriving lines at the old store follow.
void ChangeMoveDestinationStore(TDatabase* db, double osbNo, double sourceStore, double oldStore,
                                double newStore);
// The document's sum: price × moved quantity over the leaving lines only.
double MoveDocumentSum(TDatabase* db, double osbNo);
// How many leaving lines (source side) and arriving lines (destination side) have no lot.
struct TMoveLotGaps
{
    int Leaving = 0;
    int Arriving = 0;
};
TMoveLotGaps MoveLinesWithoutLot(TDatabase* db, double osbNo);
// A destination lot must carry exactly the line's price (its currency may differ).
inline bool MoveLotPriceMatches(double linePrice, double lotPrice)
{
    return linePrice == lotPrice;
}
