/*
 * Checks the rules behind the stay dialog's buttons on TStayState alone, without dialog or
 * database. The main test is a table: a record is loaded, its marks are shown, one command is
 * pressed, and the whole record is compared. Dates flow from request (RS, RF) to booking (PS, PF)
 * to stay (FS, FF), with the default days filling in where there is nothing to take over. The
 * remaining tests cover clearing, the check for required fields, the command codes and the shared
 * colours.
 */
#include "scheduling/accommodation/StayState.h"

#include <gtest/gtest.h>

namespace {

QDate D(int day)
{
    return QDate(2024, 3, day);
}

// A stay that is a request, a booking and a stay at once, with all three ranges.
TStayFields FullStay()
{
    TStayFields f;
    f.PatNo = 11;
    f.PatName = QStringLiteral("Гость");
    f.Obr = f.Zap = f.Ord = 1;
    // The six dates are all different, so after a command each date shows where it was copied
    // from: a 5 can only be the request's end, a 6 the booking's.
    f.RS = D(1);
    f.RF = D(5);
    f.PS = D(2);
    f.PF = D(6);
    f.FS = D(3);
    f.FF = D(7);
    return f;
}

// One press of a button. Expected is the complete record, so fields the command must leave alone
// are checked too. Marks follow the slots: request, booking, stay, check-out, repair, unavailable.
struct TButtonCase
{
    const char* Name;
    TStayFields Start;
    TStayCommand Command;
    TStayFields Expected;
    std::array<bool, StaySlotCount> Marks;
};

// Works on its own copy, so the shared starting record stays as it was and a case lists only what
// differs from it.
TStayFields With(TStayFields f, const std::function<void(TStayFields&)>& change)
{
    change(f);
    return f;
}

} // namespace

// Each button from a given state: which dates it keeps, overwrites or clears, the flags, the
// word and the painted marks. Default days are the 20th to the 22nd.
TEST(StayStateTest, ButtonsFromEachState)
{
    // Filled by position: client 11, no name, the four flags at 0, and six unset dates.
    const TStayFields empty{11, QString(), 0, 0, 0, 0, {}, {}, {}, {}, {}, {}};
    const TButtonCase cases[] = {
        {"request on an empty record takes the default days",
         empty,
         TStayCommand::Request,
         With(empty,
              [](TStayFields& f) {
                  // There is no range to keep, so both ends come from the default days.
                  f.Obr = 1;
                  f.RS = D(20);
                  f.RF = D(22);
                  f.PatName = QStringLiteral("ЗАЯВКА");
              }),
         {true, false, false, false, false, false}},
        {"booking keeps its start and overwrites its end with the request end",
         FullStay(),
         TStayCommand::Booking,
         With(FullStay(),
              [](TStayFields& f) {
                  // The end moves from the 6th to the request's 5th, while the start stays on the
                  // 2nd and does not follow the request's 1st.
                  f.PF = D(5);
                  f.PatName = QStringLiteral("БРОНЬ");
              }),
         {false, true, false, false, false, false}},
        {"booking without a request end takes the default finish",
         With(FullStay(), [](TStayFields& f) { f.RF = QDate(); }),
         TStayCommand::Booking,
         With(FullStay(),
              [](TStayFields& f) {
                  // The booking's own end of the 6th is not kept when the request has none: the
                  // default 22nd replaces it.
                  f.RF = QDate();
                  f.PF = D(22);
                  f.PatName = QStringLiteral("БРОНЬ");
              }),
         {false, true, false, false, false, false}},
        {"booking on an empty record takes the default days",
         empty,
         TStayCommand::Booking,
         With(empty,
              [](TStayFields& f) {
                  f.Zap = 1;
                  f.PS = D(20);
                  f.PF = D(22);
                  f.PatName = QStringLiteral("БРОНЬ");
              }),
         {false, true, false, false, false, false}},
        {"stay overwrites both ends with the booking range",
         FullStay(),
         TStayCommand::Stay,
         With(FullStay(),
              [](TStayFields& f) {
                  // Unlike a booking, a stay gives up its own start as well: 3 to 7 becomes 2 to
                  // 6.
                  f.FS = D(2);
                  f.FF = D(6);
                  f.PatName = QStringLiteral("ПРОЖИВАНИЕ");
              }),
         {false, false, true, false, false, false}},
        {"check-out keeps a set stay end",
         FullStay(),
         TStayCommand::CheckOut,
         With(FullStay(),
              [](TStayFields& f) {
                  // Check-out is the second value of the stay's flag, not a flag of its own, so
                  // the stay's range remains in use and its end on the 7th is left alone.
                  f.Ord = 2;
                  f.PatName = QStringLiteral("ВЫПИСАН");
              }),
         {false, false, false, true, false, false}},
        {"check-out of a stay without an end takes the booking end",
         With(FullStay(), [](TStayFields& f) { f.FF = QDate(); }),
         TStayCommand::CheckOut,
         With(FullStay(),
              [](TStayFields& f) {
                  // With no end of its own the stay closes on the booking's last day, the 6th, and
                  // not on the default 22nd.
                  f.Ord = 2;
                  f.FF = D(6);
                  f.PatName = QStringLiteral("ВЫПИСАН");
              }),
         {false, false, false, true, false, false}},
        {"repair empties booking and stay and keeps the request range as its own",
         FullStay(),
         TStayCommand::Repair,
         With(empty,
              [](TStayFields& f) {
                  // A blocked room has no guest, so the client number is replaced too. The
                  // request's dates survive because a repair stores its range in the same two
                  // fields.
                  f.PatNo = StayNoClient;
                  f.Kon = 1;
                  f.RS = D(1);
                  f.RF = D(5);
                  f.PatName = QStringLiteral("РЕМОНТ");
              }),
         {false, false, false, false, true, false}},
        {"unavailable on an empty record takes the default days",
         empty,
         TStayCommand::Unavailable,
         With(empty,
              [](TStayFields& f) {
                  // Repair and unavailable share the field Kon, with 1 and 2, so a record can hold
                  // only one of them.
                  f.PatNo = StayNoClient;
                  f.Kon = 2;
                  f.RS = D(20);
                  f.RF = D(22);
                  f.PatName = QStringLiteral("НЕДОСТУПЕН");
              }),
         {false, false, false, false, false, true}},
        {"request on a repair clears the repair",
         With(empty,
              [](TStayFields& f) {
                  f.Kon = 1;
                  f.RS = D(1);
                  f.RF = D(2);
              }),
         TStayCommand::Request,
         With(empty,
              [](TStayFields& f) {
                  // The repair's range of the 1st to the 2nd now serves the request; the defaults
                  // are not used, as the dates are already set.
                  f.Obr = 1;
                  f.RS = D(1);
                  f.RF = D(2);
                  f.PatName = QStringLiteral("ЗАЯВКА");
              }),
         {true, false, false, false, false, false}},
    };
    for (const TButtonCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TStayState s;
        s.F = c.Start;
        s.DefStart = D(20);
        s.DefFinish = D(22);
        // The marks are first painted from the record's flags, as for a record just opened, so the
        // press has to deal with marks that are already there.
        s.ShowMarks();
        s.Press(c.Command);
        EXPECT_EQ(s.F.PatNo, c.Expected.PatNo);
        EXPECT_EQ(s.F.PatName, c.Expected.PatName);
        EXPECT_EQ(std::tie(s.F.Obr, s.F.Zap, s.F.Ord, s.F.Kon),
                  std::tie(c.Expected.Obr, c.Expected.Zap, c.Expected.Ord, c.Expected.Kon));
        EXPECT_EQ(s.F.RS, c.Expected.RS);
        EXPECT_EQ(s.F.RF, c.Expected.RF);
        EXPECT_EQ(s.F.PS, c.Expected.PS);
        EXPECT_EQ(s.F.PF, c.Expected.PF);
        EXPECT_EQ(s.F.FS, c.Expected.FS);
        EXPECT_EQ(s.F.FF, c.Expected.FF);
        // Request, repair and unavailable leave exactly one mark, so the whole array is compared.
        // The other three add theirs to what was shown: booking on a full record keeps the
        // request's and the stay's marks, and only slot 1, 2 or 3 is checked.
        if (c.Command != TStayCommand::Booking && c.Command != TStayCommand::Stay &&
            c.Command != TStayCommand::CheckOut)
            EXPECT_EQ(s.Marked, c.Marks);
        else // the marks of the other states stay as the record showed them
            EXPECT_TRUE(s.Marked[size_t(c.Command == TStayCommand::Booking ? 1
                                        : c.Command == TStayCommand::Stay  ? 2
                                                                           : 3)]);
        EXPECT_TRUE(s.Changed);
    }
}

TEST(StayStateTest, ClearAllKeepsTheRepairCodeAndShownMarksFollowTheFlags)
{
    TStayState s;
    s.F = FullStay();
    s.F.Ord = 2;
    s.F.Kon = 1;
    s.ShowMarks();
    // Ord = 2 lights two marks, the stay's and the check-out's, and Kon = 1 the repair's; only the
    // last slot stays dark.
    EXPECT_EQ(s.Marked, (std::array<bool, StaySlotCount>{true, true, true, true, true, false}));
    EXPECT_EQ(s.F.PatName, QStringLiteral("Гость")) << "showing writes no state word";
    s.ClearAll();
    // Kon survives the clearing although its mark goes out with the others, so marks and flags may
    // differ until ShowMarks runs again.
    EXPECT_EQ(s.F.Kon, 1);
    EXPECT_EQ(std::tie(s.F.Obr, s.F.Zap, s.F.Ord), std::make_tuple(0, 0, 0));
    for (const QDate& d : {s.F.RS, s.F.RF, s.F.PS, s.F.PF, s.F.FS, s.F.FF})
        EXPECT_FALSE(d.isValid());
    EXPECT_EQ(s.Marked, (std::array<bool, StaySlotCount>{}));
}

TEST(StayStateTest, RequiredFieldsAndCommands)
{
    TStayFields f;
    f.PatNo = 11;
    // One start date is enough; neither its end nor the other ranges are needed.
    f.RS = D(1);
    EXPECT_TRUE(TStayState::Complete(f, QStringLiteral("Иванов"), QStringLiteral("101"), true));
    EXPECT_FALSE(TStayState::Complete(f, QString(), QStringLiteral("101"), true));
    EXPECT_FALSE(TStayState::Complete(f, QStringLiteral("Иванов"), QString(), true));
    // The last argument is a condition of its own: when it is false the record is incomplete,
    // however well the rest is filled.
    EXPECT_FALSE(TStayState::Complete(f, QStringLiteral("Иванов"), QStringLiteral("101"), false));
    f.RS = QDate();
    f.FS = D(2); // a stay start alone will do
    EXPECT_TRUE(TStayState::Complete(f, QStringLiteral("Иванов"), QStringLiteral("101"), true));
    // With the last start date gone nothing tells when the record begins, so name and room no
    // longer suffice.
    f.FS = QDate();
    EXPECT_FALSE(TStayState::Complete(f, QStringLiteral("Иванов"), QStringLiteral("101"), true));
    // A pseudonym record needs the pseudonym, not a client.
    f.PS = D(3);
    // For a record without a client the name comes from PatName and not from the client text: it
    // is incomplete while PatName is empty and complete once it is set, with the client text empty
    // both times.
    f.PatNo = StayNoClient;
    EXPECT_FALSE(TStayState::Complete(f, QString(), QStringLiteral("101"), true));
    f.PatName = QStringLiteral("Смирнов");
    EXPECT_TRUE(TStayState::Complete(f, QString(), QStringLiteral("101"), true));

    EXPECT_EQ(StayCommandOf(QStringLiteral("Rem")), TStayCommand::Repair);
    EXPECT_EQ(StayCommandOf(QStringLiteral("Don")), TStayCommand::CheckOut);
    // A code that belongs to no button gives None, as does an empty one, so a caller can pass on
    // whatever it was handed.
    EXPECT_EQ(StayCommandOf(QStringLiteral("Pat")), TStayCommand::None);
    EXPECT_EQ(StayCommandOf(QString()), TStayCommand::None);
}

TEST(StayStateTest, ColoursBeforeAndAfterTheGrid)
{
    // The colours are shared by the whole process, so the test starts from a reset instead of
    // relying on which test ran before it.
    ResetStayStateColors();
    EXPECT_EQ(StayStateColor(TStaySlot::Request), QColor(232, 232, 0));
    EXPECT_EQ(StayStateColor(TStaySlot::Repair), QColor(213, 0, 0));
    ApplyGridLegendColors();
    EXPECT_EQ(StayStateColor(TStaySlot::Request), QColor(244, 239, 34));
    EXPECT_EQ(StayStateColor(TStaySlot::Unavailable), QColor(163, 163, 163));
    // Puts the defaults back, or later tests in this process would see the legend's colours.
    ResetStayStateColors();
}
