#include "VisFixture.h"
#include "core/shell/ModuleNames.h"

#include "scheduling/VibForm.h"
#include "scheduling/VisForm.h"

#include <QComboBox>
#include <QDateEdit>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>

namespace {

QDateTime At(int h, int m, int day = 10, int month = 1)
{
    return QDateTime(QDate(2023, month, day), QTime(h, m));
}

} // namespace

class VibFormTest : public TVisTest
{
protected:
    void SetUp() override
    {
        TVisTest::SetUp();
        Exec("insert into OPTIONS (OPT_NO, OPT_USE_NO, OPT_PMT_NO) values (1, 1, 1)");
        RegisterVisitEditor(QStringLiteral("TVibForm"), EditorOf<TVibForm>());
        SetVisClock([] { return At(12, 0, 20); });
        Vis->DefPatNo = 11;
        Vis->DefDocNo = 20;
        Vis->DefDateS = At(0, 0);
        Vis->DefDateF = At(0, 0);
    }
    void TearDown() override
    {
        SetVisClock(nullptr);
        RegisterVisitEditor(QStringLiteral("TVibForm"), {});
        TVisTest::TearDown();
    }
    static TVibForm* Form(QDialog* d) { return static_cast<TVibForm*>(d); }
};

TEST_P(VibFormTest, NewEntryMovedHalfAYearAheadOnce)
{
    Runner.Queue([](QDialog* d) {
        TVibForm* f = Form(d);
        EXPECT_EQ(f->DocE->text(), QStringLiteral("Петров Петр"));
        f->MoveBtn->click();
        EXPECT_EQ(f->DatePsE->date(), QDate(2023, 7, 11));
        EXPECT_FALSE(f->MoveBtn->isEnabled());
        f->NowKouBtn->click();
        EXPECT_FALSE(f->NowKouBtn->isEnabled());
        PressOk(d);
        return 2;
    });
    double key = 0;
    ASSERT_TRUE(InsertVisitOfType(104, nullptr, &key));
    EXPECT_EQ(TimeOf("select VIS_DATE_PS from VISITS"), At(0, 0, 11, 7));
    EXPECT_EQ(Number("select VIS_VTY_NO from VISITS"), 104);
    EXPECT_EQ(Number("select VIS_CAB_NO from VISITS"), 30); // the specialist's own room
    EXPECT_EQ(Number("select VIS_KM from VISITS"), 1);      // counted once, from empty
    EXPECT_EQ(TimeOf("select VIS_DATE_KOU from VISITS"), At(0, 0, 20));
    EXPECT_EQ(Vis->CurPatNo, 11);
}

TEST_P(VibFormTest, RequiredFieldsAndAnUnchangedOk)
{
    GrantRights({105011});
    Vis->DefDocNo = 0;
    Runner.Queue([this](QDialog* d) {
        PressOk(d);
        EXPECT_TRUE(d->isVisible());
        EXPECT_TRUE(Dialogs_.ShownTexts().join(u'|').startsWith(QStringLiteral("Введите все")));
        return 2;
    });
    EXPECT_FALSE(InsertVisitOfType(104));

    const double entry = AddVisit(104, 11, At(0, 0), At(0, 0));
    const double booked = AddVisit(100, 11, At(10, 0, 12), At(10, 40, 12));
    Exec("update VISITS set VIS_VIB_NO = :E where VIS_NO = :B", {{"E", entry}, {"B", booked}});
    Runner.Queue([booked](QDialog* d) {
        EXPECT_EQ(Form(d)->VisNoE->text(), QString::number(booked, 'f', 0));
        PressOk(d);
        return 0;
    });
    // Nothing changed: nothing stored, but the update is logged all the same.
    EXPECT_FALSE(OpenVisit(entry));
    EXPECT_EQ(Runner.Shown(), 2);
    EXPECT_EQ(LogRows("U"), 1);
    EXPECT_FALSE(Db()->InTransaction());
    // Cancel logs nothing.
    Runner.Queue([](QDialog* d) {
        PressCancel(d);
        return 0;
    });
    EXPECT_FALSE(OpenVisit(entry));
    EXPECT_EQ(LogRows("U"), 1);
}

TEST_P(VibFormTest, ClientCardOpensANewEntryThroughTheOpener)
{
    TUdiDM* udi = UdiDM();
    udi->ClearHandOver();
    udi->NewPerNo = 11;
    udi->NewDocNo = 20;
    udi->NewVtyNo = 104;
    udi->NewCaption = QStringLiteral("Pat");
    Vis->DefPatNo = 0;
    Vis->DefDateS = QDateTime(); // the card hands over no date: the call is planned for today
    Runner.Queue([](QDialog* d) {
        EXPECT_EQ(Form(d)->PatE->text(), QStringLiteral("Иванов Иван Ильич"));
        EXPECT_EQ(Form(d)->DatePsE->date(), QDate(2023, 1, 20));
        PressOk(d);
        return 2;
    });
    ASSERT_TRUE(OpenRecordWindow(RecordForm::Vib, 0));
    EXPECT_EQ(Number("select VIS_PAT_NO from VISITS where VIS_VTY_NO = 104"), 11);
    // An existing entry opens in its own editor by its type.
    const double entry = Number("select VIS_NO from VISITS");
    Runner.Queue([](QDialog* d) {
        EXPECT_EQ(d->objectName(), QStringLiteral("VibForm"));
        return 2;
    });
    EXPECT_FALSE(OpenRecordWindow(RecordForm::Vib, entry));
    EXPECT_EQ(Runner.Shown(), 2);
}

// A read-only user opens an entry to look at it: OK is disabled, and whatever the dialog answers
// nothing is stored or logged. He still cannot add an entry.
TEST_P(VibFormTest, ReadOnlyUserSeesTheEntryAndStoresNothing)
{
    const double entry = AddVisit(104, 11, At(0, 0), At(0, 0));
    GrantRights({VisReadOnlyRight, 105011});
    Runner.Queue([](QDialog* d) {
        TVibForm* f = Form(d);
        EXPECT_FALSE(f->OKBtn->isEnabled());
        EXPECT_EQ(f->PatE->text(), QStringLiteral("Иванов Иван Ильич"));
        f->NowKouBtn->click();
        f->OKBtnClick(); // refused
        EXPECT_TRUE(d->isVisible());
        return 1; // closed as if stored: the visits module still stores nothing
    });
    EXPECT_FALSE(OpenVisit(entry));
    EXPECT_EQ(Runner.Shown(), 1);
    EXPECT_EQ(Count("select count(*) from VISITS where VIS_KM is not null"), 0);
    EXPECT_EQ(LogRows("U"), 0);
    EXPECT_FALSE(Db()->InTransaction());
    EXPECT_FALSE(InsertVisitOfType(104));
    EXPECT_EQ(Runner.Shown(), 1);
}

// A stored entry of the hidden method 121, edited by a user without right 100000: the method shows
// and stays. The register's and the grids' refresh stands still while the dialog is shown.
TEST_P(VibFormTest, HiddenMethodOfAStoredEntryStaysAndTheRefreshWaits)
{
    Exec("insert into PAYMETHODS (PMT_NO, PMT_CODE, PMT_NAME) values (121, 'С', 'Особая')");
    const double entry = AddVisit(104, 11, At(0, 0), At(0, 0));
    Exec("update VISITS set VIS_PMT_NO = 121 where VIS_NO = :N", {{"N", entry}});
    QTimer refresh;
    refresh.setInterval(5000);
    refresh.start();
    RegisterVisitRefreshTimer(&refresh);
    Runner.Queue([&refresh](QDialog* d) {
        TVibForm* f = Form(d);
        EXPECT_FALSE(refresh.isActive());
        EXPECT_EQ(f->PmtDBC->currentText(), QStringLiteral("Особая"));
        f->NotesE->setPlainText(QStringLiteral("Перезвонить"));
        PressOk(d);
        return 0;
    });
    EXPECT_TRUE(OpenVisit(entry));
    EXPECT_TRUE(refresh.isActive());
    EXPECT_EQ(Number("select VIS_PMT_NO from VISITS where VIS_NO = :N", {{"N", entry}}), 121);
    EXPECT_EQ(Count("select count(*) from VISITS where VIS_NOTES = 'Перезвонить'"), 1);
}

KV_INSTANTIATE_ENGINES(VibFormTest);
