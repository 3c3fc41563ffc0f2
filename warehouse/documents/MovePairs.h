#pragma once

// The moves keep every line twice: the leaving line entered by the user and its arriving partner
// written from it (OSF_ORD_NO = the leaving key). Between stores the pair works on the received
// quantity (OSF_STF_DEB, negative at store 1, positive at store 2, OSF_DIV_NO_FR = the leaving
// store); between rooms on the issued quantity (OSF_STF_GIV, negative in room 1, positive in room
// 2 on the same lot, OSF_CAB_NO_FR = the leaving room), so the stores do not see a move between
// rooms. These operations keep the pairs whole: each runs in one savepoint of its own, so a
// failure leaves no leaving line without its partner and no orphan partner.

class TDatabase;

enum class TMovePlace {
    Store, // "MOV"
    Room   // "MOC"
};

// Writes the partner of a leaving line from it, replacing any partner it had; the partner keeps
// its old key (a fresh key when there was none). Returns the partner's key.
double WriteMovePartner(TDatabase* db, double leavingKey, TMovePlace place = TMovePlace::Store);
// The key of a leaving line's partner (0 when it has none).
double MovePartnerKey(TDatabase* db, double leavingKey);
// Deletes a leaving line and its partner, nothing else.
void DeleteMovePair(TDatabase* db, double osbNo, double leavingKey);
// Store 1 changed: the lines at the old store follow it.
void ChangeMoveSourceStore(TDatabase* db, double osbNo, double oldStore, double newStore);
// Store 2 changed: the leaving lines' destination and the arriving lines at the old store follow.
void ChangeMoveDestinationStore(TDatabase* db, double osbNo, double sourceStore, double oldStore,
                                double newStore);
// Room 1 changed: the leaving lines and the arriving lines' source room follow. The new room must
// hold what the leaving lines take (counted under the lots' locks, held to the commit); else an
// EDatabaseError says so and nothing moves.
void ChangeMoveSourceRoom(TDatabase* db, double osbNo, double oldRoom, double newRoom);
// Room 2 changed: the arriving lines and the leaving lines' destination follow. The old room must
// still hold what arrived there, counted the same way.
void ChangeMoveDestinationRoom(TDatabase* db, double osbNo, double oldRoom, double newRoom);
// The document's sum: price × moved quantity over the leaving lines only.
double MoveDocumentSum(TDatabase* db, double osbNo, TMovePlace place = TMovePlace::Store);
// How many leaving lines (source side) and arriving lines (destination side) have no lot.
struct TMoveLotGaps
{
    int Leaving = 0;
    int Arriving = 0;
};
TMoveLotGaps MoveLinesWithoutLot(TDatabase* db, double osbNo);
// A destination lot must carry the line's price in the line's currency: the same price in another
// currency would change the value of the stock moved by the rate. Prices match as the receipt
// matches its lots (LotPriceMatches), not by the last bit of a double.
bool MoveLotPriceMatches(double linePrice, double lineCurNo, double lotPrice, double lotCurNo);
// The quantity leaving room 1 is capped by the lot's balance there; the balance itself passes.
struct TCappedQuantity
{
    double Quantity = 0;
    bool Capped = false;
};
inline TCappedQuantity CapRoomQuantity(double typed, double balance)
{
    return typed > balance ? TCappedQuantity{balance, true} : TCappedQuantity{typed, false};
}
