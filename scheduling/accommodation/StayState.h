#pragma once

// A stay: a VISITS row of type 105 that says a room is asked for, booked, lived in, under repair
// or out of use over given days. Request, booking and stay are independent marks, each with its
// range; repair and unavailable exclude them and use the request range as their own. This file
// holds the state model of the stay dialog (the six marks, what each state button does to the
// flags and ranges, the state words) and the six colours the dialog, the accommodation grid and
// the room card share, without any widget.

#include <QColor>
#include <QDate>
#include <QString>

#include <array>

class TQuery;

constexpr int StayReadOnlyRight = 100032; // "ДОСТУП / ИНФОРМАЦИЯ О ЗАСЕЛЕНИИ / Только чтение"
constexpr double StayNoClient = 10; // the system person of repairs and pseudonym records

// The six states, in the order of the colour slots.
enum class TStaySlot { Request, Booking, Stay, CheckedOut, Repair, Unavailable };
constexpr int StaySlotCount = 6;

// The word a mark writes into VIS_PAT_NAME: "ЗАЯВКА", "БРОНЬ", "ПРОЖИВАНИЕ", "ВЫПИСАН",
// "РЕМОНТ", "НЕДОСТУПЕН".
QString StayStateWord(TStaySlot slot);

// The shared colours: fixed start values, replaced by the accommodation grid's legend colours when
// that window is first created (the checked-out slot then takes the window colour).
std::array<QColor, StaySlotCount>& StayStateColors();
QColor StayStateColor(TStaySlot slot);
void ResetStayStateColors();  // the start values
void ApplyGridLegendColors(); // the values of the grid's legend
std::array<QColor, StaySlotCount> GridLegendColors();

// The state command a caller leaves in the visits module before the dialog opens.
enum class TStayCommand { None, Request, Booking, Stay, Repair, Unavailable, CheckOut };
TStayCommand StayCommandOf(const QString& origin); // "Pre", "Bro", "Pro", "Rem", "Ned", "Don"

// The stay columns the dialog's marks work on. Dates are whole days; an invalid date is empty.
struct TStayFields
{
    double PatNo = 0;
    QString PatName;
    int Obr = 0;
    int Zap = 0;
    int Ord = 0;
    int Kon = 0;
    QDate RS, RF, PS, PF, FS, FF;

    // From and into the single-record query of the visit (VIS_... columns).
    static TStayFields Read(TQuery& record);
    void Write(TQuery& record) const;
    bool operator==(const TStayFields&) const = default;
};

// The state model behind the stay dialog: the fields and which of the six marks are painted.
class TStayState
{
public:
    TStayFields F;
    QDate DefStart, DefFinish;                // the caller's default days
    std::array<bool, StaySlotCount> Marked{}; // painted in the state's colour
    bool Changed = false;

    // The marks of a shown record, in the order the flags are read; changes nothing else.
    void ShowMarks();

    // The six marks. With the flag set a mark paints its state (request, booking, stay and
    // checked out first unpaint repair and unavailable) and writes the state word; with it clear
    // it clears the state (request empties its range only with `clearDates`).
    void MarkRequest(bool mark, bool clearDates);
    void MarkBooking(bool mark);
    void MarkStay(bool mark);
    void MarkCheckout(bool mark);
    void MarkRepair(bool mark);
    void MarkUnavailable(bool mark);

    // The state buttons.
    void PressRequest();
    void PressBooking();
    void PressStay();
    void PressCheckout();
    void PressRepair();
    void PressUnavailable();
    void ClearAll(); // "Сбросить все": VIS_KON keeps its value
    void Press(TStayCommand command);

    // The check of OK: a client (or, for client 10, a pseudonym), a room, one of the request,
    // booking or stay starts, and a payment method.
    static bool Complete(const TStayFields& f, const QString& clientText, const QString& roomCode,
                         bool hasPayMethod);

private:
    void Paint(TStaySlot slot, bool on) { Marked[size_t(slot)] = on; }
    void ClearRepairMarks();
};
