/*
 * Tests the stay dialog through the calls that open it: a test sets the hand-over values in Vis,
 * queues a function that acts as the user, then calls InsertVisitOfType or OpenVisit. The queued
 * function runs while the dialog is open, checks its fields and presses buttons; after the call
 * returns, the test reads VISITS and LOG to see what was stored. DefOrigin selects the command the
 * dialog starts with, and rights granted beforehand decide what it permits. Only the caption test
 * builds the form directly.
 */
#include "StayFixture.h"

#include "core/lib/DotParams.h"
#include "core/lib/LibData.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace {

// An unchecked cast: the queued functions may use it only because the dialogs opened here are stay
// forms.
TVihForm* Form(QDialog* d)
{
    return static_cast<TVihForm*>(d);
}

} // namespace

class VihFormTest : public TStayTest
{
protected:
    // Hands over room 41 and the range from the 12th to the 15th, as a calling window would. Tests
    // that open a stored stay get these values too, and its own dates must win over them.
    void SetUp() override
    {
        TStayTest::SetUp();
        Vis->DefCabNo = 41;
        Vis->DefDateS = QDateTime(M(12), QTime(0, 0));
        Vis->DefDateF = QDateTime(M(15), QTime(0, 0));
    }
};

TEST_P(VihFormTest, NewRepairRecordIsStoredWithClientTenAndTheDefaultRange)
{
    GrantRights({105010});
    Vis->DefOrigin = QStringLiteral("Rem");
    // Queued before the insert, because InsertVisitOfType doesn't return until the dialog is
    // closed.
    Runner.Queue([](QDialog* d) {
        TVihForm* f = Form(d);
        EXPECT_EQ(f->windowTitle(), QStringLiteral("Новая запись о ремонте"));
        EXPECT_EQ(f->PatNameE->text(), QStringLiteral("РЕМОНТ"));
        EXPECT_EQ(f->DateKsE->text(), QStringLiteral("12.03.2024"));
        EXPECT_EQ(f->DateKfE->text(), QStringLiteral("15.03.2024"));
        // The origin "Rem" alone has marked the repair slot; nothing was clicked.
        EXPECT_TRUE(f->State().Marked[size_t(TStaySlot::Repair)]);
        // The mark is painted with the start colour: the grid was never created.
        EXPECT_TRUE(
            f->Marks[size_t(TStaySlot::Repair)]->styleSheet().contains(QColor(213, 0, 0).name()));
        EXPECT_EQ(f->CabE->text(), QStringLiteral("201  Номер люкс"));
        PressOk(d);
        return 0;
    });
    double key = 0;
    ASSERT_TRUE(InsertVisitOfType(105, nullptr, &key));
    EXPECT_EQ(Number("select VIS_PAT_NO from VISITS where VIS_NO = :K", {{"K", key}}), 10);
    // The queries without a key rely on the new record being the one row in VISITS.
    EXPECT_EQ(Number("select VIS_KON from VISITS"), 1);
    EXPECT_EQ(Number("select VIS_DOC_NO from VISITS"), 10);
    EXPECT_EQ(Number("select VIS_OPE_NO from VISITS"), 20);
    EXPECT_EQ(Number("select VIS_PMT_NO from VISITS"), 1);
    EXPECT_EQ(Str("select VIS_PAT_NAME from VISITS"), QStringLiteral("РЕМОНТ"));
    // The handed-over range goes to the dates of the marked slot: for a repair RS and RF, for the
    // booking in the next test PF.
    EXPECT_EQ(TimeOf("select VIS_DATE_RS from VISITS"), QDateTime(M(12), QTime(0, 0)));
    EXPECT_EQ(TimeOf("select VIS_DATE_RF from VISITS"), QDateTime(M(15), QTime(0, 0)));
    EXPECT_EQ(LogRows("I"), 1);
    // The stored record stays known to the windows; the hand-over is gone.
    EXPECT_EQ(Vis->LastVisNo, key);
    EXPECT_EQ(Vis->LastPatNo, 10);
    EXPECT_EQ(Vis->LastCabNo, 41);
    // The hand-over is used up by the insert; if it stayed, the next new record would start with
    // this room and command.
    EXPECT_EQ(Vis->DefCabNo, 0);
    EXPECT_TRUE(Vis->DefOrigin.isEmpty());
}

TEST_P(VihFormTest, RequiredFieldsThenAPseudonymBooking)
{
    Vis->DefOrigin = QStringLiteral("Bro");
    Runner.Queue([this](QDialog* d) {
        TVihForm* f = Form(d);
        EXPECT_TRUE(f->PatE->text().isEmpty()); // no client is taken from the caller
        // Without a client OK only shows the message and the dialog stays open, so the same
        // function can go on and correct the input.
        PressOk(d);
        EXPECT_TRUE(d->isVisible());
        EXPECT_TRUE(Dialogs_.ShownTexts().join(u'|').startsWith(
            QStringLiteral("Введите все подчеркнутые поля")));
        f->SetPreBtn->click();
        EXPECT_EQ(f->PatE->text(), QStringLiteral("Предзапись - введите псевдоним:"));
        f->PatNameE->clear();
        // QLineEdit sends textEdited only for typing, not for clear() or setText(), so the test
        // sends it by hand to let the form react as it would to a user.
        Q_EMIT f->PatNameE->textEdited(QString());
        PressOk(d); // a pseudonym record needs its pseudonym
        EXPECT_TRUE(d->isVisible());
        f->PatNameE->setText(QStringLiteral("Смирнов"));
        Q_EMIT f->PatNameE->textEdited(QStringLiteral("Смирнов"));
        PressOk(d);
        return 0;
    });
    ASSERT_TRUE(InsertVisitOfType(105));
    EXPECT_EQ(Str("select VIS_PAT_NAME from VISITS"), QStringLiteral("Смирнов"));
    EXPECT_EQ(Number("select VIS_ZAP from VISITS"), 1);
    EXPECT_EQ(TimeOf("select VIS_DATE_PF from VISITS"), QDateTime(M(15), QTime(0, 0)));
}

TEST_P(VihFormTest, CheckOutCommandMarksAStoredStay)
{
    GrantRights({105011});
    // A stay that is checked in but not checked out (Ord 1), with its own booking and stay dates.
    const double key =
        AddStay({.Obr = 0, .Zap = 1, .Ord = 1, .PS = M(1), .PF = M(5), .FS = M(1), .FF = M(4)});
    Vis->DefOrigin = QStringLiteral("Don");
    Runner.Queue([](QDialog* d) {
        TVihForm* f = Form(d);
        EXPECT_TRUE(f->State().Marked[size_t(TStaySlot::Stay)]);
        // The origin "Don" adds the check-out mark while the mark of the stay itself remains.
        EXPECT_TRUE(f->State().Marked[size_t(TStaySlot::CheckedOut)]);
        EXPECT_EQ(f->PatE->text(), QStringLiteral("Сидоров Семен"));
        PressOk(d);
        return 0;
    });
    ASSERT_TRUE(OpenVisit(key));
    EXPECT_EQ(Number("select VIS_ORD from VISITS"), 2);
    // The stay keeps its own end, the 4th, although SetUp handed over the 15th.
    EXPECT_EQ(TimeOf("select VIS_DATE_FF from VISITS"), QDateTime(M(4), QTime(0, 0)));
    EXPECT_EQ(LogRows("U"), 1);
    // The log row describes the booking start before and after.
    EXPECT_TRUE(Str("select LOG_NOTE from LOG").contains(QStringLiteral("01.03.2024")));
}

TEST_P(VihFormTest, HiddenMethodStaysNamedAndTheTicketPrints)
{
    const double key = AddStay({.Ord = 1, .FS = M(1), .FF = M(4), .Pmt = 121});
    Vis->DefOrigin.clear();
    // The list of prints outlives a test, so it is emptied here for the count of 1 below to mean
    // this ticket alone.
    ClearLastRtfPrints();
    Runner.Queue([key](QDialog* d) {
        TVihForm* f = Form(d);
        EXPECT_EQ(f->PmtDBC->currentText(), QStringLiteral("Черная"));
        EXPECT_EQ(f->PmtDBC->count(), 2); // "Наличные" and the record's own method
        f->RichPrintBtn->click();
        // The click hands the template the open record and its client, and the ticket prints
        // although the dialog is then cancelled.
        EXPECT_EQ(TemplateContext.VisNo, key);
        EXPECT_EQ(TemplateContext.PerNo, 101);
        PressCancel(d);
        return 2;
    });
    EXPECT_FALSE(OpenVisit(key));
    // ASSERT stops the test here if nothing was printed, as front() on an empty list is undefined.
    ASSERT_EQ(LastRtfPrints().size(), 1);
    EXPECT_TRUE(LastRtfPrints().front().FileName.endsWith(QStringLiteral("Талон поселения.rtf")));
    EXPECT_EQ(LastRtfPrints().front().PaperCode, 11);
    // A new record for a user without right 100000 never offers the hidden method.
    Runner.Queue([](QDialog* d) {
        // The combo box stores its keys as doubles, hence 121.0; findData returns -1 for a missing
        // key.
        EXPECT_LT(Form(d)->PmtDBC->findData(121.0), 0);
        return 2;
    });
    EXPECT_FALSE(InsertVisitOfType(105));
}

// Under right 100032 a stay opens to be looked at (OK disabled) and nothing of it is stored; an
// insert and a delete stay refused.
TEST_P(VihFormTest, ReadOnlyRightShowsTheStayAndRefusesEveryWrite)
{
    const double key = AddStay({.Ord = 1, .FS = M(1), .FF = M(4)});
    // Granted together with 105011, the right the other tests use to change a stay, to show that
    // the read-only right outweighs it.
    GrantRights({StayReadOnlyRight, 105011});
    EXPECT_FALSE(InsertVisitOfType(105));
    EXPECT_FALSE(Vis->DeleteVisit(key));
    // Both calls are refused before a dialog opens, so no function is queued for them.
    EXPECT_EQ(Runner.Shown(), 0);
    Runner.Queue([](QDialog* d) {
        TVihForm* f = Form(d);
        EXPECT_FALSE(f->OKBtn->isEnabled());
        f->DonBtn->click(); // checked out, in the dialog only
        return 1;           // closed as if stored: the visits module still stores nothing
    });
    EXPECT_FALSE(OpenVisit(key));
    EXPECT_EQ(Runner.Shown(), 1);
    // The stay still has Ord 1, so the check-out clicked in the dialog didn't reach the database.
    EXPECT_EQ(Count("select count(*) from VISITS where VIS_ORD = 1"), 1);
    EXPECT_EQ(LogRows("U"), 0);
    // The refused write must not leave a transaction open, which would hold up later work on the
    // connection.
    EXPECT_FALSE(Db()->InTransaction());
}

// OK on a stay that nothing changed stores nothing but still writes the "U" row.
TEST_P(VihFormTest, UnchangedOkStillLogsTheUpdate)
{
    const double key = AddStay({.Ord = 1, .FS = M(1), .FF = M(4)});
    GrantRights({105011});
    Vis->DefOrigin.clear();
    Runner.Queue([](QDialog* d) {
        PressOk(d);
        return 0;
    });
    // False although OK was pressed: the result tells whether the stay was changed, not how the
    // dialog was closed.
    EXPECT_FALSE(OpenVisit(key));
    EXPECT_EQ(LogRows("U"), 1);
    EXPECT_FALSE(Db()->InTransaction());
}

TEST_P(VihFormTest, EditionCaptions)
{
    // Code, window title, button text and client label. The empty code stands for any edition
    // without its own wording and mixes the others: the title of KARVHOME with the button text of
    // KARVSALE.
    const std::tuple<const char*, const char*, const char*, const char*> cases[] = {
        {"KARVHOME", "Запись о проживании", "Проживание", "Клиент:"},
        {"KARVELIN", "Запись о размещении в стационаре", "Размещение", "Пациент:"},
        {"KARVSALE", "Запись о размещении", "Размещение", "Клиент:"},
        {"", "Запись о проживании", "Размещение", "Клиент:"}};
    for (const auto& [code, caption, stay, client] : cases) {
        ProfileCode = QString::fromUtf8(code);
        // A new form for each case, built after ProfileCode is set, since the captions are
        // expected right after construction.
        TVihForm form;
        EXPECT_EQ(form.windowTitle(), QString::fromUtf8(caption)) << code;
        EXPECT_EQ(form.ProBtn->text(), QString::fromUtf8(stay)) << code;
        EXPECT_EQ(form.PatL->text(), QString::fromUtf8(client)) << code;
    }
}

KV_INSTANTIATE_ENGINES(VihFormTest);
