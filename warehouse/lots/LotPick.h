#pragma once

// The lot pickers behind a small API: a line editor hands in the material and store (or the
// room) and gets back the chosen lot's columns and balances. The real pickers are TParSelForm
// and TParCabSelForm; a test of a caller installs TFakeLotPickers instead.

#include <QDate>
#include <QList>
#include <QString>

#include <functional>

struct TLotPickRequest
{
    double StfNo = 0; // store picker: the material filter (0: none)
    double DivNo = 0; // store picker: the store filter (0: none)
    double CabNo = 0; // room picker: the room
};

struct TLotPick
{
    double ParNo = 0;
    QString Code;
    double StfNo = 0;
    QString StuffName;
    QString Unit;
    double DivNo = 0;
    double Prc = 0;
    double CurNo = 0;
    QString CurDenote;
    double PmtNo = 0;
    double Fas = 0;
    double Fal = 0;
    double FasNo = 0;
    QDate DateEx;
    double SumDeb = 0;
    double SumGiv = 0;
    double SumKre = 0;
    double StoreBalance = 0;  // DEB - GIV (store picker)
    double OnHandBalance = 0; // GIV - KRE (the room's quantity in the room picker)
};

using TLotPicker = std::function<bool(const TLotPickRequest& request, TLotPick& pick)>;

// "Выбор материала из партии на складе": true with `pick` filled on OK; false leaves it.
bool PickStoreLot(const TLotPickRequest& request, TLotPick& pick);
// "Выбор материала в помещении / кабинете".
bool PickRoomLot(const TLotPickRequest& request, TLotPick& pick);
// Replace the pickers (an empty function puts the window back); each returns the previous one.
TLotPicker SetStoreLotPicker(TLotPicker picker);
TLotPicker SetRoomLotPicker(TLotPicker picker);

// For callers' tests: answers each pick with the next queued lot (or a cancel) and records the
// requests.
class TFakeLotPickers
{
public:
    TFakeLotPickers();  // installs itself for both pickers
    ~TFakeLotPickers(); // puts the previous pickers back
    TFakeLotPickers(const TFakeLotPickers&) = delete;
    TFakeLotPickers& operator=(const TFakeLotPickers&) = delete;

    void QueueLot(const TLotPick& pick) { FAnswers << pick; }
    void QueueCancel() { FAnswers << TLotPick{}; }
    const QList<TLotPickRequest>& Requests() const { return FRequests; }
    bool AllUsed() const { return FAnswers.isEmpty(); }

private:
    bool Answer(const TLotPickRequest& request, TLotPick& pick);
    TLotPicker FStore;
    TLotPicker FRoom;
    QList<TLotPick> FAnswers;
    QList<TLotPickRequest> FRequests;
};
