#pragma once

// The bills register's work on one bill at a time, without a window: the norm materials added and
// repriced, the material lines stamped, cleared and put in the bill's store, the transfer mark,
// the division from the lead specialist and the organisation of cashless bills. Every value is
// bound; each routine is one transaction. A bill's material lines are its own lines (those of no
// stock document), and what changes them stores the bill's totals with them.

#include <QDate>
#include <QString>

#include <functional>

class TDatabase;

constexpr int OrvSetMoveRight = 100085; // "ДОСТУП / СЧЕТА / Право установить признак %"
constexpr int OrvClearMoveRight = 100086; // "ДОСТУП / СЧЕТА / Право снять признак %"

// The choices of the write-off page ("Списать МПС").
struct TStampChoices
{
    QDate Date; // "На дату:"; invalid: the bill's own ORD_STRT
    bool ByDoc = false;
    double DocNo = 0;
    bool ByCab = false;
    double CabNo = 0;
    bool ByPla = false;
    QString PlaNum;
    bool ByStore = true;
    double StoreNo = 0; // 0: the bill's division

    // Nothing to stamp: no specialist, room or store ticked and no workplace text.
    bool IsEmpty() const
    {
        return !ByDoc && !ByCab && !ByStore && (!ByPla || PlaNum.trimmed().isEmpty());
    }
};

// The register's own indexes, made when it opens if they are missing: ORDERS by start, by each
// specialist role and start, by payment method and by client and start, PERSONS by name, NOTES by
// the course a text came from.
bool EnsureBillIndexes(TDatabase* db);

// "На дату:": empty is no date (the bill's own); a text that is no date gives false.
bool ParseStampDate(const QString& text, QDate& date);

// Stamps every material line of the bill in one statement; false when there was nothing to do.
bool StampBillMaterials(TDatabase* db, double ordNo, const TStampChoices& c);
// The norm materials of the bill's services, then the bill's materials repriced into its
// currency, together or not at all, with the bill's totals; false (the step's message shown) when
// either failed.
bool AddBillNormMaterials(TDatabase* db, double ordNo);
// Deletes every material line of the bill (its own lines, by their keys) and stores its totals.
void ClearBillMaterials(TDatabase* db, double ordNo);
// The bill's materials repriced into its currency `curNo` (a failure is shown) and the bill's
// totals counted from its lines, together.
void RepriceBillMaterials(TDatabase* db, double ordNo, double curNo);
// A card entry with its values and attachment links, as the card deletes one. Installed by the
// subsystem that keeps the card's entries; without it the register deletes none (and says so).
using TCardEntryDelete = std::function<void(double noteNo)>;
void InstallCardEntryDelete(TCardEntryDelete del);
const TCardEntryDelete& CardEntryDelete();
// The bill's ORD_MOVE and the PSA_MOVE of its payment operations, together. Setting the mark
// (1) needs right OrvSetMoveRight, clearing it (0) OrvClearMoveRight: without it nothing is
// written and EDatabaseError says which right is missing.
void SetTransferMark(TDatabase* db, double ordNo, int value);
// ORD_DIV_NO from the first post of the bill's specialist 1 (0 when he has none); with
// `onlyEmpty` only a bill without a division changes. True when the bill changed.
bool SetBillDivisionFromDoctor(TDatabase* db, double ordNo, bool onlyEmpty);
// OSF_WAR_NO of the bill's material lines := the bill's division (a bill without one: nothing).
void SetBillMaterialsStore(TDatabase* db, double ordNo);
// A cashless bill (method `bnlPmtNo`) without an organisation takes its client's paying
// organisation. True when the bill changed.
bool SetBillOrganisation(TDatabase* db, double ordNo, double bnlPmtNo);
