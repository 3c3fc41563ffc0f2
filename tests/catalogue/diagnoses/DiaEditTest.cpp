// The diagnosis, group and standard row editors, walked by a scripted modal runner.

#include "catalogue/diagnoses/DiaEdit.h"
#include "DiasFixture.h"
#include "core/lib/Messages.h"

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>

namespace {

// Runs the real editor dialogs without a user. A test queues a callback with Runner and then calls
// EditDia, EditDli or EditJdi; the callback receives the open dialog, fills its fields, presses
// the buttons and returns the result to use if the dialog is still open. The callback has to be
// queued before the editor is called. What the dialog said is then read from Dialogs_, and what
// was stored is read back from the database. The service picker is replaced by a stub that
// NextPick steers and that notes each tariff it was asked for.
class DiaEditTest : public TDiasTest
{
protected:
    void SetUp() override
    {
        TDiasTest::SetUp();
        // A failed ASSERT in the base SetUp only leaves that function, so without this check the
        // code below would run on a half-built fixture.
        if (HasFatalFailure())
            return;
        AddDiasMessages();
        Caries = AddDia(QStringLiteral("K02"), QStringLiteral("Кариес"));
        Crown = AddJob(QStringLiteral("A01"), QStringLiteral("Коронка"));
        // The stub captures this fixture, so the previous picker is kept here and put back in
        // TearDown before the fixture goes away.
        FPrev = RegisterServicePicker([this](double tariff, TServicePick& pick) {
            PickerTariffs << tariff;
            // Zero plays the user who cancels the picker.
            if (NextPick == 0)
                return false;
            pick.JobNo = double(NextPick);
            pick.Name = QStringLiteral("Коронка");
            return true;
        });
    }
    void TearDown() override
    {
        RegisterServicePicker(FPrev);
        TDiasTest::TearDown();
    }

    qint64 Caries = 0, Crown = 0, NextPick = 0;
    QList<double> PickerTariffs;

private:
    TServicePicker FPrev;
};

TEST_P(DiaEditTest, NewDiagnosisMayNotRepeatACodeOrName)
{
    struct TCase
    {
        const char* Code;
        const char* Text;
        int Message; // 0: stored
    };
    // The storing case comes last, so the refused ones are checked against K02 "Кариес" alone. In
    // the third the code is free and only the name repeats, yet the message is the same as for a
    // repeated code.
    const QList<TCase> cases{{"", "Пульпит", 1460},
                             {"K02", "Пульпит", 1461},
                             {"K04", "Кариес", 1461},
                             {"K04", "Пульпит", 0}};
    for (const TCase& c : cases) {
        Dialogs_.Clear();
        Runner.Queue([&](QDialog* d) {
            auto* f = qobject_cast<TDiaForm*>(d);
            f->CodeE->setText(QString::fromUtf8(c.Code));
            // setText() does not emit textEdited, which only typing does, so the signal is sent by
            // hand.
            f->CodeE->textEdited(f->CodeE->text());
            f->NameE->setPlainText(QString::fromUtf8(c.Text));
            f->OKBtn->click();
            return 2; // when still open: refused
        });
        // A fresh record on every pass, so each case is a new diagnosis and not an edit of the one
        // before.
        TDiaRecord r;
        const bool stored = EditDia(*Db(), nullptr, r);
        EXPECT_EQ(stored, c.Message == 0) << c.Code << c.Text;
        if (c.Message != 0) {
            EXPECT_EQ(Dialogs_.ShownTexts(), QStringList{GetMes(c.Message)}) << c.Code << c.Text;
        }
    }
    // The one from SetUp and the single accepted case.
    EXPECT_EQ(Count("select COUNT(*) from DIAGNOSES"), 2);
}

TEST_P(DiaEditTest, AnEditKeepsItsOwnCodeAndTheReadOnlyRightCannotStore)
{
    TDiaRecord r = ReadDia(*Db(), Caries);
    Runner.Queue([](QDialog* d) {
        auto* f = qobject_cast<TDiaForm*>(d);
        f->NameE->setPlainText(QStringLiteral("Кариес эмали"));
        f->OKBtn->click();
        return 2;
    });
    // The code stays K02, which this very record already holds, so the uniqueness test must leave
    // the record itself out.
    ASSERT_TRUE(EditDia(*Db(), nullptr, r));
    EXPECT_EQ(ReadDia(*Db(), Caries).Text, QStringLiteral("Кариес эмали"));

    Rights << DiasReadOnlyRight;
    bool enabled = true;
    Runner.Queue([&](QDialog* d) {
        auto* f = qobject_cast<TDiaForm*>(d);
        enabled = f->OKBtn->isEnabled();
        f->NameE->setPlainText(QStringLiteral("Другое"));
        // The handler is called directly because click() does nothing on a disabled button; this
        // shows that the refusal does not rest on the button's state.
        f->OKBtnClick();
        return 2;
    });
    EXPECT_FALSE(EditDia(*Db(), nullptr, r));
    EXPECT_FALSE(enabled);
    EXPECT_EQ(ReadDia(*Db(), Caries).Text, QStringLiteral("Кариес эмали"));
}

TEST_P(DiaEditTest, NewGroupTakesThePresetsAndNeedsAName)
{
    Runner.Queue([](QDialog* d) {
        auto* f = qobject_cast<TDiaListForm*>(d);
        // The refusal leaves the dialog open, so the same callback can go on and type a name.
        f->OKBtn->click(); // no name
        f->NameE->setText(QStringLiteral("Терапия"));
        f->NameE->textEdited(f->NameE->text());
        f->OKBtn->click();
        return 2;
    });
    TDliRecord r;
    // The preset 7 has to arrive in the stored group as its division, though the callback never
    // touches it.
    ASSERT_TRUE(EditDli(*Db(), nullptr, r, {7, 0}));
    EXPECT_EQ(Dialogs_.ShownTexts(), QStringList{GetMes(1462)});
    const TDliRecord back = ReadDli(*Db(), r.No);
    EXPECT_EQ(back.Name, QStringLiteral("Терапия"));
    EXPECT_EQ(back.DivNo, 7);
}

TEST_P(DiaEditTest, NewStandardRowOpensThePickerAndRefusesADuplicate)
{
    // Cancelled picker: the name stays empty and OK asks for the service.
    Runner.Queue([](QDialog* d) {
        auto* f = qobject_cast<TJobDiaForm*>(d);
        EXPECT_TRUE(f->NameE->text().isEmpty());
        EXPECT_EQ(f->QntE->value(), 1);
        f->OKBtn->click();
        return 2;
    });
    TJdiRecord r;
    r.DiaNo = Caries;
    EXPECT_FALSE(EditJdi(*Db(), nullptr, r, QStringLiteral("Кариес")));
    EXPECT_EQ(PickerTariffs, QList<double>{0}); // every tariff
    EXPECT_EQ(Dialogs_.ShownTexts(), QStringList{GetMes(1492)});

    // From here on the stub accepts with this service. The refused record r is used again and
    // becomes the stored row.
    NextPick = Crown;
    Runner.Queue([](QDialog* d) {
        auto* f = qobject_cast<TJobDiaForm*>(d);
        f->QntE->setValue(3);
        f->OKBtn->click();
        return 2;
    });
    ASSERT_TRUE(EditJdi(*Db(), nullptr, r, QStringLiteral("Кариес")));
    EXPECT_EQ(ReadJdi(*Db(), r.No).Quantity, 3);

    Dialogs_.Clear();
    // A separate new record for the same diagnosis; the stub picks the same service again, which
    // makes it a duplicate.
    TJdiRecord again;
    again.DiaNo = Caries;
    Runner.Queue([](QDialog* d) {
        qobject_cast<TJobDiaForm*>(d)->OKBtn->click();
        return 2;
    });
    EXPECT_FALSE(EditJdi(*Db(), nullptr, again, QStringLiteral("Кариес")));
    EXPECT_EQ(Dialogs_.ShownTexts(),
              QStringList{QStringLiteral("Эта услуга уже присутствует в стандарте")});

    // Changing the quantity of the stored row is accepted; cancelling a change asks first.
    TJdiRecord stored = ReadJdi(*Db(), r.No);
    Dialogs_.QueueAnswer(QMessageBox::No);
    Runner.Queue([](QDialog* d) {
        auto* f = qobject_cast<TJobDiaForm*>(d);
        f->QntE->setValue(4);
        f->CancelBtn->click(); // "No": stays open
        // A result of 0 shows that the answer "No" did not finish the dialog, so OK can still
        // store the 4.
        EXPECT_EQ(f->result(), 0);
        f->OKBtn->click();
        return 2;
    });
    ASSERT_TRUE(EditJdi(*Db(), nullptr, stored, QStringLiteral("Кариес")));
    EXPECT_EQ(ReadJdi(*Db(), r.No).Quantity, 4);
    EXPECT_EQ(Count("select COUNT(*) from JOBDIA"), 1);
}

} // namespace

// TEST_P bodies run only once their suite is instantiated, so this has to follow the tests.
KV_INSTANTIATE_ENGINES(DiaEditTest);
