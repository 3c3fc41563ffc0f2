// The room card's stays under the accommodation's read-only right.
#include "StayFixture.h"

#include "core/ui/Dialogs.h"
#include "scheduling/premises/HieCab.h"

#include <QPushButton>
#include <QTableView>

class RoomCardStaysTest : public TStayTest
{
protected:
    void SetUp() override
    {
        TStayTest::SetUp();
        if (HasFatalFailure())
            return;
        ASSERT_NO_FATAL_FAILURE(CreateTables({"NOTES"})); // the room's notes
    }
};

// A user with right 100032 reads a stay from the room card: the stay's editor opens with OK
// disabled, and nothing of it is stored whatever the editor answers.
TEST_P(RoomCardStaysTest, AStayOpensToBeReadUnderTheReadOnlyRight)
{
    const double key = AddStay({.Ord = 1, .FS = M(1), .FF = M(4)});
    GrantRights({StaysReadOnlyRight});
    QStringList shown;
    bool okEnabled = true;
    Runner.Queue([&](QDialog* d) {
        auto* card = qobject_cast<THieCabForm*>(d);
        EXPECT_NE(card, nullptr);
        if (!card)
            return int(QDialog::Rejected);
        card->InitRefreshVis();
        card->VisDBG->setCurrentIndex(card->VisDBG->model()->index(0, 0));
        Runner.Queue([&](QDialog* editor) {
            shown << editor->metaObject()->className();
            if (auto* stay = qobject_cast<TVihForm*>(editor)) {
                okEnabled = stay->OKBtn->isEnabled();
                stay->DonBtn->click(); // checked out, in the dialog only
            }
            return int(QDialog::Accepted);
        });
        card->VisUpdBtnClick();
        return int(QDialog::Rejected);
    });
    UpdateRoom(41);
    EXPECT_EQ(shown, QStringList{QStringLiteral("TVihForm")});
    EXPECT_FALSE(okEnabled);
    EXPECT_TRUE(Dialogs_.ShownTexts().isEmpty()) << Dialogs_.ShownTexts().join(u'|').toStdString();
    EXPECT_EQ(Count("select count(*) from VISITS where VIS_NO = :N and VIS_ORD = 1",
                    {{"N", key}}),
              1);
    EXPECT_FALSE(Db()->InTransaction());
}

KV_INSTANTIATE_ENGINES(RoomCardStaysTest);
