/*
 * Turns the state buttons of the stay dialog into flags, date ranges, a state word and painted
 * marks, and supplies the words and colours of the six states. A record comes in through
 * TStayFields::Read, ShowMarks paints it, the Press methods change it and Write puts it back. Each
 * Press method calls its Mark method first, which may wipe flags and dates, and sets its own flags
 * and range afterwards, so that order has to stay. The colours live in one static array that its
 * callers share, indexed by slot number.
 */
#include "scheduling/accommodation/StayState.h"

#include "core/db/Query.h"

#include <QApplication>
#include <QPalette>

namespace {

const std::array<QColor, StaySlotCount> StartColors = {
    QColor(232, 232, 0),   QColor(0, 196, 0), QColor(136, 136, 255),
    QColor(228, 228, 228), QColor(213, 0, 0), QColor(128, 128, 128)};

QDate DateOf(TQuery& record, const char* field)
{
    const TField f = record.FieldByName(QLatin1String(field));
    return f.IsNull() ? QDate() : f.AsDate();
}

// A valid day is stored as midnight of that day and an invalid one as null, the counterpart of
// DateOf, which turns null back into an invalid QDate.
void SetDate(TQuery& record, const char* field, const QDate& day)
{
    record.FieldByName(QLatin1String(field))
        .SetValue(day.isValid() ? QVariant(QDateTime(day, QTime(0, 0))) : QVariant());
}

} // namespace

QString StayStateWord(TStaySlot slot)
{
    static const char* const words[] = {"ЗАЯВКА",  "БРОНЬ",  "ПРОЖИВАНИЕ",
                                        "ВЫПИСАН", "РЕМОНТ", "НЕДОСТУПЕН"};
    return QString::fromUtf8(words[size_t(slot)]);
}

// Returns a reference to the live table, so a change made through it is seen by the next
// StayStateColor call. The table starts as a copy of StartColors, which is what
// ResetStayStateColors can go back to.
std::array<QColor, StaySlotCount>& StayStateColors()
{
    static std::array<QColor, StaySlotCount> colors = StartColors;
    return colors;
}

QColor StayStateColor(TStaySlot slot)
{
    return StayStateColors()[size_t(slot)];
}

void ResetStayStateColors()
{
    StayStateColors() = StartColors;
}

std::array<QColor, StaySlotCount> GridLegendColors()
{
    // The order follows TStaySlot. The fourth entry is read from the application palette at the
    // moment of the call, so a later palette change reaches the table only when
    // ApplyGridLegendColors runs again.
    return {QColor(244, 239, 34),  QColor(120, 203, 114),
            QColor(119, 215, 217), QApplication::palette().color(QPalette::Base),
            QColor(241, 136, 131), QColor(163, 163, 163)};
}

void ApplyGridLegendColors()
{
    StayStateColors() = GridLegendColors();
}

// The comparison is exact and case-sensitive. Unknown text gives None, and Press does nothing for
// None.
TStayCommand StayCommandOf(const QString& origin)
{
    if (origin == u"Pre")
        return TStayCommand::Request;
    if (origin == u"Bro")
        return TStayCommand::Booking;
    if (origin == u"Pro")
        return TStayCommand::Stay;
    if (origin == u"Rem")
        return TStayCommand::Repair;
    if (origin == u"Ned")
        return TStayCommand::Unavailable;
    if (origin == u"Don")
        return TStayCommand::CheckOut;
    return TStayCommand::None;
}

// --- fields -------------------------------------------------------------------------------------

TStayFields TStayFields::Read(TQuery& r)
{
    TStayFields f;
    f.PatNo = r.FieldByName(QStringLiteral("VIS_PAT_NO")).AsFloat();
    f.PatName = r.FieldByName(QStringLiteral("VIS_PAT_NAME")).AsString();
    f.Obr = r.FieldByName(QStringLiteral("VIS_OBR")).AsInteger();
    f.Zap = r.FieldByName(QStringLiteral("VIS_ZAP")).AsInteger();
    f.Ord = r.FieldByName(QStringLiteral("VIS_ORD")).AsInteger();
    f.Kon = r.FieldByName(QStringLiteral("VIS_KON")).AsInteger();
    f.RS = DateOf(r, "VIS_DATE_RS");
    f.RF = DateOf(r, "VIS_DATE_RF");
    f.PS = DateOf(r, "VIS_DATE_PS");
    f.PF = DateOf(r, "VIS_DATE_PF");
    f.FS = DateOf(r, "VIS_DATE_FS");
    f.FF = DateOf(r, "VIS_DATE_FF");
    return f;
}

void TStayFields::Write(TQuery& r) const
{
    r.FieldByName(QStringLiteral("VIS_PAT_NO")).SetValue(PatNo);
    r.FieldByName(QStringLiteral("VIS_PAT_NAME"))
        .SetValue(PatName.isEmpty() ? QVariant() : QVariant(PatName));
    r.FieldByName(QStringLiteral("VIS_OBR")).SetValue(Obr);
    r.FieldByName(QStringLiteral("VIS_ZAP")).SetValue(Zap);
    r.FieldByName(QStringLiteral("VIS_ORD")).SetValue(Ord);
    r.FieldByName(QStringLiteral("VIS_KON")).SetValue(Kon);
    SetDate(r, "VIS_DATE_RS", RS);
    SetDate(r, "VIS_DATE_RF", RF);
    SetDate(r, "VIS_DATE_PS", PS);
    SetDate(r, "VIS_DATE_PF", PF);
    SetDate(r, "VIS_DATE_FS", FS);
    SetDate(r, "VIS_DATE_FF", FF);
}

// --- marks --------------------------------------------------------------------------------------

void TStayState::ShowMarks()
{
    Marked = {};
    // A shown record keeps its pseudonym: only the marks are painted.
    Paint(TStaySlot::Request, F.Obr == 1);
    Paint(TStaySlot::Booking, F.Zap == 1);
    // VIS_ORD carries two marks: 1 paints the stay alone, while 2 paints both the stay and the
    // checked-out mark.
    Paint(TStaySlot::Stay, F.Ord > 0);
    Paint(TStaySlot::CheckedOut, F.Ord == 2);
    Paint(TStaySlot::Repair, F.Kon == 1);
    Paint(TStaySlot::Unavailable, F.Kon == 2);
}

void TStayState::ClearRepairMarks()
{
    Paint(TStaySlot::Repair, false);
    Paint(TStaySlot::Unavailable, false);
}

void TStayState::MarkRequest(bool mark, bool clearDates)
{
    if (mark) {
        ClearRepairMarks();
        F.PatName = StayStateWord(TStaySlot::Request);
    } else {
        F.Obr = 0;
        // The request range survives unless the caller asks otherwise, because repair and
        // unavailable reuse these two dates as their own range.
        if (clearDates)
            F.RS = F.RF = QDate();
    }
    Paint(TStaySlot::Request, mark);
    Changed = true;
}

void TStayState::MarkBooking(bool mark)
{
    if (mark) {
        ClearRepairMarks();
        F.PatName = StayStateWord(TStaySlot::Booking);
    } else {
        F.PS = F.PF = QDate();
        F.Zap = 0;
    }
    Paint(TStaySlot::Booking, mark);
    Changed = true;
}

void TStayState::MarkStay(bool mark)
{
    if (mark) {
        ClearRepairMarks();
        F.PatName = StayStateWord(TStaySlot::Stay);
    } else {
        F.FS = F.FF = QDate();
        F.Ord = 0;
    }
    Paint(TStaySlot::Stay, mark);
    Changed = true;
}

void TStayState::MarkCheckout(bool mark)
{
    if (mark) {
        ClearRepairMarks();
        F.PatName = StayStateWord(TStaySlot::CheckedOut);
    } else {
        F.FF = QDate();
        F.Ord = 0;
    }
    Paint(TStaySlot::CheckedOut, mark);
    Changed = true;
}

void TStayState::MarkRepair(bool mark)
{
    // The calls with false wipe the booking and stay ranges and their flags but leave the request
    // range. MarkUnavailable(false) skips its own block of this kind, so the two methods do not
    // call each other endlessly. The state word is written last.
    if (mark) {
        MarkRequest(false, false);
        MarkBooking(false);
        MarkStay(false);
        MarkCheckout(false);
        MarkUnavailable(false);
        F.PatName = StayStateWord(TStaySlot::Repair);
    }
    Paint(TStaySlot::Repair, mark);
    Changed = true;
}

void TStayState::MarkUnavailable(bool mark)
{
    if (mark) {
        MarkRequest(false, false);
        MarkBooking(false);
        MarkStay(false);
        MarkCheckout(false);
        MarkRepair(false);
        F.PatName = StayStateWord(TStaySlot::Unavailable);
    }
    Paint(TStaySlot::Unavailable, mark);
    Changed = true;
}

void TStayState::PressRequest()
{
    MarkRequest(true, false);
    if (!F.RS.isValid())
        F.RS = DefStart;
    if (!F.RF.isValid())
        F.RF = DefFinish;
    F.Obr = 1;
    F.Kon = 0;
}

void TStayState::PressBooking()
{
    MarkBooking(true);
    // A booking start already entered is kept, but the end is always taken anew from the request.
    // With a request of 3 to 8 May and a booking start of 5 May, the booking becomes 5 to 8 May.
    if (!F.PS.isValid())
        F.PS = F.RS.isValid() ? F.RS : DefStart;
    F.PF = F.RF.isValid() ? F.RF : DefFinish;
    F.Zap = 1;
    F.Kon = 0;
}

void TStayState::PressStay()
{
    MarkStay(true);
    // Both ends are overwritten, whatever they held: each comes from the booking range, or from
    // the default day where the booking has none.
    F.FS = F.PS.isValid() ? F.PS : DefStart;
    F.FF = F.PF.isValid() ? F.PF : DefFinish;
    F.Ord = 1;
    F.Kon = 0;
}

void TStayState::PressCheckout()
{
    MarkCheckout(true);
    if (!F.FF.isValid())
        F.FF = F.PF.isValid() ? F.PF : DefFinish;
    F.Ord = 2;
    F.Kon = 0;
}

void TStayState::PressRepair()
{
    // MarkRepair has to run before the flags are set. It keeps RS and RF, so days already entered
    // for a request become the repair days, and the defaults fill only an empty end.
    MarkRepair(true);
    F.PatNo = StayNoClient;
    F.Kon = 1;
    F.Obr = F.Zap = F.Ord = 0;
    if (!F.RS.isValid())
        F.RS = DefStart;
    if (!F.RF.isValid())
        F.RF = DefFinish;
}

void TStayState::PressUnavailable()
{
    MarkUnavailable(true);
    F.PatNo = StayNoClient;
    F.Kon = 2;
    F.Obr = F.Zap = F.Ord = 0;
    if (!F.RS.isValid())
        F.RS = DefStart;
    if (!F.RF.isValid())
        F.RF = DefFinish;
}

void TStayState::ClearAll()
{
    MarkRequest(false, true);
    MarkBooking(false);
    MarkStay(false);
    MarkCheckout(false);
    // The four calls above leave the repair and unavailable marks painted; this line takes those
    // off too. The name in PatName is not touched.
    Marked = {};
    Changed = true;
}

void TStayState::Press(TStayCommand command)
{
    switch (command) {
    case TStayCommand::Request:
        PressRequest();
        break;
    case TStayCommand::Booking:
        PressBooking();
        break;
    case TStayCommand::Stay:
        PressStay();
        break;
    case TStayCommand::Repair:
        PressRepair();
        break;
    case TStayCommand::Unavailable:
        PressUnavailable();
        break;
    case TStayCommand::CheckOut:
        PressCheckout();
        break;
    case TStayCommand::None:
        break;
    }
}

bool TStayState::Complete(const TStayFields& f, const QString& clientText, const QString& roomCode,
                          bool hasPayMethod)
{
    // The name that must be filled depends on the person. Client 10 needs a pseudonym in PatName,
    // any other number needs the client text, and blanks alone count as empty in both cases.
    if (f.PatNo != StayNoClient ? clientText.trimmed().isEmpty() : f.PatName.trimmed().isEmpty())
        return false;
    if (roomCode.trimmed().isEmpty())
        return false;
    if (!f.RS.isValid() && !f.PS.isValid() && !f.FS.isValid())
        return false;
    return hasPayMethod;
}
