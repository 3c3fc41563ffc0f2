/*
 * Checks how a reception entry's start, finish, date and status affect one another, first on bare
 * times and then through the edit dialog and the database. The data module's Def fields are the
 * template for a new entry, and a saved entry writes its values back to them. Runner holds a
 * function that works the dialog, so it has to be queued before InsertReception or UpdateReception
 * opens one. After the call the tests read the table to see what was stored.
 */
#include "VisFixture.h"

#include "core/lib/Messages.h"
#include "core/lib/Pickers.h"
#include "scheduling/VisForm.h"
#include "scheduling/schedule/RcpForm.h"
#include "scheduling/schedule/RcpsData.h"

#include <QButtonGroup>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimeEdit>

#include <tuple>

namespace {

// The day can be given because some finishes fall on the next date.
QDateTime At(int h, int m, int day = 10)
{
    return QDateTime(QDate(2023, 1, day), QTime(h, m));
}

} // namespace

TEST(RcpRules, TimeAndStatusRules)
{
    QDateTime s = At(9, 0), f = At(18, 0);
    // 19:00 is past the old finish, so the finish moves to 8 hours after the new start: 03:00 on
    // the 11th.
    MoveReceptionStart(s, f, At(19, 0));
    EXPECT_EQ(f, At(3, 0, 11));
    // A finish before the start pulls the start back to it, which leaves an entry of zero length.
    MoveReceptionFinish(s, f, At(8, 0));
    EXPECT_EQ(s, At(8, 0));
    EXPECT_EQ(f, At(8, 0));

    // The checks above left both times at 08:00, so they are set anew.
    s = At(9, 0);
    f = At(18, 0);
    ApplyReceptionStatus(QStringLiteral("ОТП"), s, f);
    EXPECT_EQ(s, At(0, 0));
    EXPECT_EQ(f, At(0, 0));
    ApplyReceptionStatus(QStringLiteral("ДЕЖ"), s, f); // does not bring the hours back
    EXPECT_EQ(f, At(0, 0));
    for (const char* code : {"БОЛ", "ОТП", "КОМ"})
        EXPECT_TRUE(StatusClearsHours(QString::fromUtf8(code)));
    EXPECT_FALSE(StatusClearsHours(QStringLiteral("ДЕЖ")));
    // The result is in days: 9 hours / 24 = 0.375.
    EXPECT_DOUBLE_EQ(ReceptionDeltaDays(At(9, 0), At(18, 0)), 0.375);

    // A new date moves the whole entry, back or forth: it keeps its 9 hours, a night shift its
    // next morning.
    for (const auto& [from, to, day, wantFrom, wantTo] :
         {std::tuple{At(9, 0, 18), At(18, 0, 18), 16, At(9, 0, 16), At(18, 0, 16)},
          std::tuple{At(9, 0, 10), At(18, 0, 10), 12, At(9, 0, 12), At(18, 0, 12)},
          std::tuple{At(20, 0, 10), At(4, 0, 11), 15, At(20, 0, 15), At(4, 0, 16)}}) {
        s = from;
        f = to;
        // Start and finish shift by the same number of days. The night shift of the 10th moves by
        // 5, so its finish goes from the 11th to the 16th.
        MoveReceptionDate(s, f, QDate(2023, 1, day));
        EXPECT_EQ(s, wantFrom) << day;
        EXPECT_EQ(f, wantTo) << day;
    }
}

// Specialist 20 has room 101 from the base fixture, and specialist 21, added here, has none. Tests
// choose between them through DefDocNo.
class RcpFormTest : public TVisTest
{
protected:
    void SetUp() override
    {
        TVisTest::SetUp();
        ASSERT_NO_FATAL_FAILURE(CreateTables({"POSITIONS"}));
        Exec("insert into PERSONS (PER_NO, PER_FULL_NAME, PER_LAS_NAME) values "
             "(21, 'Сидоров Семен', 'Сидоров')");
        // The clock stands still at 08:00 on the 10th, so that dates taken from it match the ones
        // At() gives.
        SetVisClock([] { return At(8, 0); });
        Rcp = new TRcpsDM(Db());
        Rcp->DefDocNo = 20;
        Rcp->DefSta = At(9, 0);
        Rcp->DefFin = At(12, 0);
    }
    void TearDown() override
    {
        // The data module goes before the base fixture, on whose database it was built.
        FreeRcpsDM();
        // Without this the frozen clock would stay in force for tests that run later in the same
        // process.
        SetVisClock(nullptr);
        TVisTest::TearDown();
    }
    // Writes straight to the table, past the dialog and its overlap question. The room is fixed at
    // 30 and the status stays null.
    void AddReception(double no, double doc, const QDateTime& s, const QDateTime& f)
    {
        Exec("insert into RECEPTIONS (RCP_NO, RCP_DOC_NO, RCP_CAB_NO, RCP_STA, RCP_FIN) values "
             "(:No, :Doc, 30, :S, :F)",
             {{"No", no}, {"Doc", doc}, {"S", s}, {"F", f}});
    }
    // The cast is unchecked, so it holds only for dialogs opened by the reception calls.
    static TRcpForm* Form(QDialog* d) { return static_cast<TRcpForm*>(d); }
    TRcpsDM* Rcp = nullptr;
};

TEST_P(RcpFormTest, NewEntryTakesTheSpecialistsRoomAndBecomesTheTemplate)
{
    Runner.Queue([](QDialog* d) {
        TRcpForm* f = Form(d);
        EXPECT_EQ(f->CabE->text(), QStringLiteral("101"));
        f->StatusRG->button(0)->click(); // "Дежурный" keeps the hours
        PressOk(d);
        return 2;
    });
    double key = 0;
    ASSERT_TRUE(Rcp->InsertReception(&key));
    EXPECT_GE(key, 10000); // the entries' own sequence
    EXPECT_EQ(Str("select RCP_STATUS from RECEPTIONS"), QStringLiteral("ДЕЖ"));
    EXPECT_EQ(TimeOf("select RCP_FIN from RECEPTIONS"), At(12, 0));
    // SetUp gives the template no room or status; these values come from the entry just saved.
    EXPECT_EQ(Rcp->DefCabNo, 30);
    EXPECT_EQ(Rcp->DefCabCode, QStringLiteral("101"));
    EXPECT_EQ(Rcp->DefStatus, QStringLiteral("ДЕЖ"));
    EXPECT_EQ(Rcp->DefStaTime, QStringLiteral("09:00"));
}

TEST_P(RcpFormTest, NoRoomRefusesAndACancelledPickerKeepsTheValue)
{
    Rcp->DefDocNo = 21; // no room of his own, none in the template
    Runner.Queue([this](QDialog* d) {
        TRcpForm* f = Form(d);
        EXPECT_EQ(f->CabE->text(), QString());
        PressOk(d);
        // A refused OK shows the message and leaves the dialog open, so the user can still choose
        // a room.
        EXPECT_TRUE(d->isVisible());
        EXPECT_EQ(Dialogs_.ShownTexts().value(0), GetMes(1034));
        f->CabSelBtn->click(); // the room picker is not available: counts as cancelled
        return 2;
    });
    EXPECT_FALSE(Rcp->InsertReception());
    EXPECT_EQ(Count("select count(*) from RECEPTIONS"), 0);

    AddReception(501, 20, At(10, 0), At(14, 0));
    // There is a single entry, so the update needs no condition.
    Exec("update RECEPTIONS set RCP_CAC_NO = 30");
    Runner.Queue([](QDialog* d) {
        Form(d)->CacSelBtn->click();
        EXPECT_EQ(Form(d)->CacE->text(), QStringLiteral("101"));
        PressOk(d); // nothing changed
        return 0;
    });
    // An OK without changes counts as no update and returns false.
    EXPECT_FALSE(Rcp->UpdateReception(501));
    EXPECT_EQ(Number("select RCP_CAC_NO from RECEPTIONS"), 30);
}

TEST_P(RcpFormTest, OverlapIsAskedTouchingIsNot)
{
    AddReception(501, 20, At(10, 0), At(14, 0));
    struct TCase
    {
        QDateTime Start, Finish;
        bool Asked;
    };
    // Against the stored 10:00-14:00, the first case overlaps its beginning and the second
    // encloses it. The third starts just at its finish, which is no overlap.
    const TCase cases[] = {
        {At(9, 0), At(12, 0), true}, {At(9, 0), At(15, 0), true}, {At(14, 0), At(16, 0), false}};
    for (const TCase& c : cases) {
        Rcp->DefSta = c.Start;
        Rcp->DefFin = c.Finish;
        // The answer is queued only where the question is due. A question that did not come would
        // leave it unused, which the check after the call reports.
        if (c.Asked)
            Dialogs_.QueueAnswer(QMessageBox::No);
        Runner.Queue([](QDialog* d) {
            PressOk(d);
            return 2;
        });
        EXPECT_EQ(Rcp->InsertReception(), !c.Asked) << c.Start.toString().toStdString();
        EXPECT_TRUE(Dialogs_.AllAnswersUsed()) << Dialogs_.ShownTexts().join(u'|').toStdString();
        // Answers and shown texts would otherwise carry over into the next case.
        Dialogs_.Clear();
    }
    // The stored entry and the touching one; the two answered with No were not saved.
    EXPECT_EQ(Count("select count(*) from RECEPTIONS"), 2);
}

// The time fields take a time typed digit by digit: each digit is kept (the field is not set again
// under the caret after every stroke), and the finish still follows a start typed past it.
TEST_P(RcpFormTest, TimesAreTypedDigitByDigit)
{
    Runner.Queue([](QDialog* d) {
        TRcpForm* f = Form(d);
        // The start is typed first: 14:30 passes the template's finish of 12:00 and drags it
        // along, and then the finish is typed over that.
        for (const auto& [picker, typed, time] :
             {std::tuple{f->TPickerSta, "1430", QTime(14, 30)},
              std::tuple{f->TPickerFin, "2315", QTime(23, 15)}}) {
            picker->setFocus();
            // Typing has to begin in the hour. The four digits come without a colon, so the field
            // itself must step on to the minutes after two of them.
            picker->setSelectedSection(QDateTimeEdit::HourSection);
            QTest::keyClicks(picker, QLatin1String(typed));
            EXPECT_EQ(picker->time(), time) << typed;
        }
        PressOk(d);
        return 2;
    });
    ASSERT_TRUE(Rcp->InsertReception());
    EXPECT_EQ(TimeOf("select RCP_STA from RECEPTIONS"), At(14, 30));
    EXPECT_EQ(TimeOf("select RCP_FIN from RECEPTIONS"), At(23, 15));
}

// As a user types a time: one click into the hour (or Ctrl+A) and the digits.
TEST_P(RcpFormTest, ATimeIsTypedAfterAClickOrSelectingAll)
{
    Runner.Queue([](QDialog* d) {
        TRcpForm* f = Form(d);
        d->show();
        // The click lands in the field's text, where the hour stands.
        auto* text = f->TPickerSta->findChild<QLineEdit*>();
        // A fatal assertion cannot be used in a function that returns a value, so the null case is
        // left by hand below.
        EXPECT_NE(text, nullptr);
        if (!text)
            return 0;
        // The click is aimed a few pixels from the left edge, at the hour, and at half height so
        // that it does not depend on the font.
        QTest::mouseClick(text, Qt::LeftButton, {}, QPoint(6, text->height() / 2));
        QTest::keyClicks(f->TPickerSta, QStringLiteral("1430"));
        EXPECT_EQ(f->TPickerSta->time(), QTime(14, 30));
        f->TPickerFin->setFocus();
        // Replacing the whole selected text must also start again from the hour.
        QTest::keyClick(f->TPickerFin, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(f->TPickerFin, QStringLiteral("2315"));
        EXPECT_EQ(f->TPickerFin->time(), QTime(23, 15));
        return 0;
    });
    // Only the fields matter here, so the result is not checked.
    Rcp->InsertReception();
}

TEST_P(RcpFormTest, PickersFollowTheTimeRulesAndVacationClearsTheHours)
{
    AddReception(501, 20, At(9, 0), At(18, 0));
    Runner.Queue([](QDialog* d) {
        TRcpForm* f = Form(d);
        // The dialog applies the same rule as MoveReceptionStart: 19:00 passes 18:00, and the
        // finish becomes 03:00 of the next day.
        f->TPickerSta->setTime(QTime(19, 0));
        EXPECT_EQ(f->TPickerFin->time(), QTime(3, 0));
        f->StatusRG->button(2)->click(); // "Отпуск"
        EXPECT_EQ(f->TPickerSta->time(), QTime(0, 0));
        EXPECT_EQ(f->TPickerFin->time(), QTime(0, 0));
        PressOk(d);
        return 2;
    });
    ASSERT_TRUE(Rcp->UpdateReception(501));
    // Both times end at midnight of the 10th, although the finish had already moved to the 11th.
    EXPECT_EQ(TimeOf("select RCP_STA from RECEPTIONS"), At(0, 0));
    EXPECT_EQ(TimeOf("select RCP_FIN from RECEPTIONS"), At(0, 0));
    EXPECT_EQ(Str("select RCP_STATUS from RECEPTIONS"), QStringLiteral("ОТП"));
}

// "Дата:" moves the entry to the chosen day whole: shown as 09:00-18:00, it is stored as 9 hours
// of that day, not from the new day's start to the old day's finish.
TEST_P(RcpFormTest, ANewDateMovesTheFinishWithTheStart)
{
    AddReception(501, 20, At(9, 0, 18), At(18, 0, 18));
    Runner.Queue([](QDialog* d) {
        TRcpForm* f = Form(d);
        // The shown times stay the same, and only the stored dates tell whether the finish moved
        // too.
        f->DateDTP->setDate(QDate(2023, 1, 16));
        EXPECT_EQ(f->TPickerSta->time(), QTime(9, 0));
        EXPECT_EQ(f->TPickerFin->time(), QTime(18, 0));
        PressOk(d);
        return 2;
    });
    ASSERT_TRUE(Rcp->UpdateReception(501));
    EXPECT_EQ(TimeOf("select RCP_STA from RECEPTIONS"), At(9, 0, 16));
    EXPECT_EQ(TimeOf("select RCP_FIN from RECEPTIONS"), At(18, 0, 16));
}

TEST_P(RcpFormTest, ScheduleListOpensWithItsJoins)
{
    AddReception(501, 20, At(9, 0), At(18, 0));
    TQuery& tab = Rcp->TabQuery();
    tab.Open();
    ASSERT_FALSE(tab.Eof());
    // The entry stores only room number 30; the code is read through the join.
    EXPECT_EQ(tab.FieldByName(QStringLiteral("CAB_CODE")).AsString(), QStringLiteral("101"));
}

// Value-parameterized tests run only once they are instantiated, here for the database engines.
KV_INSTANTIATE_ENGINES(RcpFormTest);
