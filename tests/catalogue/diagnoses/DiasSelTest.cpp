// The diagnoses picker, modal and adding to a course.

#include "catalogue/diagnoses/DiasSel.h"
#include "DiasFixture.h"
#include "OrphanRows.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>

namespace {

// Drives the diagnosis picker as a modal choice, as an open window that adds to a course, and as
// the answer to library picker requests. SetUp makes two diagnoses and one group that holds only
// Pulp, so narrowing by the group is seen as the count falling from 2 to 1. In the modal tests the
// handler has to be queued on Runner before the picker is called, because the handler works the
// dialog while the call is waiting for it.
class DiasSelTest : public TDiasTest
{
protected:
    void SetUp() override
    {
        TDiasTest::SetUp();
        // A fatal failure in the base SetUp only returns from that function, so without this check
        // the rows below would be added to a half-made fixture.
        if (HasFatalFailure())
            return;
        Caries = AddDia(QStringLiteral("K02"), QStringLiteral("Кариес"));
        Pulp = AddDia(QStringLiteral("K04"), QStringLiteral("Пульпит"));
        Group = AddDli(QStringLiteral("T"), QStringLiteral("Терапия"));
        Join(Group, Pulp);
    }
    qint64 Caries = 0, Pulp = 0, Group = 0;
};

TEST_P(DiasSelTest, ModalPickByGroupAndByMode)
{
    Runner.Queue([](QDialog* d) {
        auto* f = qobject_cast<TDiasSelForm*>(d);
        EXPECT_EQ(f->DiaCount(), 0);   // filled by the first search action
        f->ModeCB->setCurrentIndex(2); // "*": every diagnosis
        EXPECT_EQ(f->DiaCount(), 2);
        f->GroupsGrid->cellClicked(0, 0); // ticks "По группе:"
        EXPECT_TRUE(f->ByGroupChk->isChecked());
        EXPECT_EQ(f->DiaCount(), 1);
        EXPECT_EQ(f->DiasCaptionL->text(), QStringLiteral("Диагнозы - 1"));
        f->DiasGrid->setCurrentCell(0, 1);
        f->DiasGrid->cellClicked(0, 1);
        // The cell click has already made the choice, so the pick succeeds although the handler
        // returns 2. The same 2 without a click, queued below, makes PickDiagnosis return false
        // and leaves the earlier choice in place.
        return 2;
    });
    TDiaChoice choice;
    ASSERT_TRUE(PickDiagnosis(*Db(), nullptr, choice));
    EXPECT_EQ(choice.DiaNo, Pulp);
    EXPECT_EQ(choice.DliNo, Group);
    EXPECT_EQ(choice.DliName, QStringLiteral("Терапия"));

    Runner.QueueResult(2);
    EXPECT_FALSE(PickDiagnosis(*Db(), nullptr, choice));
    EXPECT_EQ(choice.DiaNo, Pulp);
}

TEST_P(DiasSelTest, EachClickAddsACourseDiagnosis)
{
    BreaksInvariant(TInvariant::Parents, "the picker adds to course 500, which the fixture "
                                         "never made: only its diagnoses are looked at");
    TDiaCourse course{500, 600, 700, QDateTime(QDate(2026, 12, 1), QTime(9, 0))};
    QList<qint64> added;
    auto* f = new TDiasSelForm(*Db());
    f->SetCourse(course, [&](qint64 odi) { added << odi; });
    f->show();
    f->SearchE->setText(QStringLiteral("K02"));
    ASSERT_EQ(f->DiaCount(), 1);
    f->DiasGrid->setCurrentCell(0, 0);
    f->DiasGrid->cellClicked(0, 0);
    // The same row is clicked twice on purpose: a repeated diagnosis is not merged but stored
    // again, under its own number.
    f->DiasGrid->cellClicked(0, 0);
    EXPECT_TRUE(f->isVisible()); // stays open for more
    ASSERT_EQ(added.size(), 2);
    EXPECT_NE(added[0], added[1]);
    EXPECT_EQ(Count("select COUNT(*) from ORDDIA where (ODI_ORD_NO = 500) and (ODI_DIA_NO = :D) "
                    "and (ODI_PAT_NO = 600) and (ODI_DOC_NO = 700) and (ODI_OBJ_NO = 0) and "
                    "(ODI_LOC = 0)",
                    {{QStringLiteral("D"), Caries}}),
              2);
    f->close(); // frees itself
}

TEST_P(DiasSelTest, AnswersTheLibraryPickersOfDiagnosesAndGroups)
{
    InstallDiagnosisPicker();
    // One handler serves both requests and never touches a group. For the Dli request the answer
    // is still Group, the group that the chosen K04 belongs to.
    const auto choose = [this](QDialog* d) {
        auto* f = qobject_cast<TDiasSelForm*>(d);
        f->SearchE->setText(QStringLiteral("K04"));
        f->DiasGrid->setCurrentCell(0, 0);
        f->OKBtn->click();
        return 2;
    };
    Runner.Queue(choose);
    const TLibPickResult dia = LibPickers().Pick({TLibPicker::Dia});
    Runner.Queue(choose);
    const TLibPickResult dli = LibPickers().Pick({TLibPicker::Dli});
    Runner.QueueResult(2);
    const TLibPickResult cancelled = LibPickers().Pick({TLibPicker::Dia});
    ASSERT_TRUE(dia.Ok);
    EXPECT_EQ(qint64(dia.Number(QStringLiteral("DIA_NO"))), Pulp);
    EXPECT_EQ(dia.Text(QStringLiteral("DIA_TEXT")), QStringLiteral("Пульпит"));
    ASSERT_TRUE(dli.Ok);
    EXPECT_EQ(qint64(dli.Number(QStringLiteral("DLI_NO"))), Group);
    EXPECT_FALSE(cancelled.Ok);
}

} // namespace

KV_INSTANTIATE_ENGINES(DiasSelTest);
