// The contacts page follows the course selected on the card's courses page: "По лечению:" lists
// the course's contacts, the two moves walk the courses and stop at the ends, and a new contact or
// event carries the course and its lead specialist.
#include "OrphanRows.h"
#include "PatCardFixture.h"

#include "clients/card/PatCard.h"
#include "clients/card/PatCardContacts.h"
#include "clients/card/PatCardCourses.h"
#include "core/shell/ModuleNames.h"
#include "core/lib/UdiData.h"
#include "core/shell/MainState.h"
#include "core/shell/RecordOpeners.h"

#include <QAction>
#include <QCheckBox>
#include <QPointer>
#include <QPushButton>
#include <QTabWidget>
#include <QTableView>

namespace {

class CardCourseLinksTest : public TPatCardTest
{
protected:
    void SetUp() override
    {
        TPatCardTest::SetUp();
        if (HasFailure())
            return;
        RegisterCoursesCardTab();
        Udi = std::make_unique<TUdiDM>(Db(), nullptr);
        SetUdiDM(Udi.get());
        Saved = ProfileCode;
        ProfileCode = QStringLiteral("KARVSTAFF");
        AddPerson(20, "Врач Старый");
        AddPerson(21, "Врач Новый");
        Exec("insert into VISTYPES (VTY_NO, VTY_NAME) values (119, 'Контакт')");
        // Two courses of client 11, the newer listed first.
        const auto course = [](int no, int doc, const QDate& start) {
            ExecSqlText(QStringLiteral("insert into ORDERS (ORD_NO, ORD_PAT_NO, ORD_DOC1_NO, "
                                       "ORD_STRT) values (:No, 11, :Doc, :Start)"),
                        {{QStringLiteral("No"), no},
                         {QStringLiteral("Doc"), doc},
                         {QStringLiteral("Start"), QDateTime(start, QTime(9, 0))}});
        };
        course(700, 20, QDate(2026, 1, 10));
        course(701, 21, QDate(2026, 2, 10));
        // A contact of each course and one of none.
        const auto visit = [](int no, int ord) {
            ExecSqlText(QStringLiteral("insert into VISITS (VIS_NO, VIS_PAT_NO, VIS_DOC_NO, "
                                       "VIS_ORD_NO, VIS_VTY_NO, VIS_DATE_PS) values (:No, 11, 20, "
                                       ":Ord, 119, :D)"),
                        {{QStringLiteral("No"), no},
                         {QStringLiteral("Ord"), ord},
                         {QStringLiteral("D"), QDateTime(QDate(2026, 3, no), QTime(10, 0))}});
        };
        visit(1, 700);
        visit(2, 701);
        visit(3, 0);
    }
    void TearDown() override
    {
        ProfileCode = Saved;
        SetUdiDM(nullptr);
        Udi.reset();
        RegisterClientCardTab(CardTab::Courses, nullptr);
        TPatCardTest::TearDown();
    }

    static QList<int> Contacts(TPatCardContacts* page)
    {
        QList<int> keys;
        TQuery& q = page->TabVPQuery();
        for (q.First(); !q.Eof(); q.Next())
            keys << q.FieldByName(QStringLiteral("VIS_NO")).AsInteger();
        std::sort(keys.begin(), keys.end());
        return keys;
    }

    std::unique_ptr<TUdiDM> Udi;
    QString Saved;
};

TEST_P(CardCourseLinksTest, ContactsFollowTheSelectedCourse)
{
    Runner.Queue([](QDialog* d) {
        auto* card = qobject_cast<TPatientForm*>(d);
        card->ShowPage(QStringLiteral("PerVisTS"));
        TPatCardContacts* vis = card->Contacts;
        EXPECT_NE(vis, nullptr);
        if (!vis)
            return 2;
        EXPECT_EQ(Contacts(vis), (QList<int>{1, 2, 3}));
        EXPECT_FALSE(vis->OrdVisUpBtn->isHidden());
        EXPECT_FALSE(vis->OrdVisDnBtn->isHidden());
        // Ticked without the courses page ever shown: the newest course, whose number the
        // page's caption carries.
        vis->ByOrdVisCB->click();
        EXPECT_EQ(Contacts(vis), QList<int>{2});
        EXPECT_EQ(card->PerPageControl->tabText(card->PerPageControl->currentIndex()),
                  QStringLiteral("Контакты по счету 701"));
        EXPECT_EQ(card->PerPageControl->currentWidget(), card->Page(QStringLiteral("PerVisTS")));
        // "Следующее лечение" twice: the older course, and there it stays.
        vis->OrdVisDnBtn->click();
        EXPECT_EQ(Contacts(vis), QList<int>{1});
        vis->ByOrdVisCB->setChecked(false);
        vis->OrdVisDnBtn->click();
        EXPECT_TRUE(vis->ByOrdVisCB->isChecked());
        EXPECT_EQ(Contacts(vis), QList<int>{1});
        EXPECT_EQ(card->CurrentCourse(), 700);
        // "Предыдущее лечение": back to the newer one.
        vis->OrdVisUpBtn->click();
        EXPECT_EQ(Contacts(vis), QList<int>{2});
        // Unticked, every contact again.
        vis->ByOrdVisCB->click();
        EXPECT_EQ(Contacts(vis), (QList<int>{1, 2, 3}));
        return 2;
    });
    EXPECT_FALSE(OpenClientCard(11));
    EXPECT_TRUE(Runner.AllUsed());
}

TEST_P(CardCourseLinksTest, NewContactAndEventCarryTheCourseAndItsSpecialist)
{
    struct THandOver
    {
        double OrdNo = -1, DocNo = -1;
        int VtyNo = -1;
    };
    QList<THandOver> seen;
    const auto record = [&seen](double) {
        THandOver h;
        h.OrdNo = UdiDM()->NewOrdNo;
        h.DocNo = UdiDM()->NewDocNo;
        h.VtyNo = int(UdiDM()->NewVtyNo);
        seen << h;
        return false;
    };
    const TRecordOpener previous = RegisterRecordOpener(RecordForm::Contact, record);
    Runner.Queue([](QDialog* d) {
        auto* card = qobject_cast<TPatientForm*>(d);
        card->ShowPage(QStringLiteral("PerVisTS"));
        TPatCardContacts* vis = card->Contacts;
        if (!vis)
            return 2;
        // Without the course filter: no course.
        vis->VisInsertItemClick();
        // With it, on the older course: that course and its lead specialist.
        vis->ByOrdVisCB->click();
        vis->OrdVisDnBtn->click();
        vis->VisInsertItemClick();
        const auto& kinds = EventKinds();
        const auto bar = std::find_if(kinds.begin(), kinds.end(),
                                      [](const TEventKind& k) { return k.VtyNo == 114; });
        vis->InsEveBtnClick(*bar);
        return 2;
    });
    OpenClientCard(11);
    RegisterRecordOpener(RecordForm::Contact, previous);
    ASSERT_EQ(seen.size(), 3);
    EXPECT_EQ(seen[0].OrdNo, 0);
    EXPECT_EQ(seen[0].DocNo, 0);
    EXPECT_EQ(seen[1].OrdNo, 700);
    EXPECT_EQ(seen[1].DocNo, 20);
    EXPECT_EQ(seen[1].VtyNo, 119);
    EXPECT_EQ(seen[2].OrdNo, 700);
    EXPECT_EQ(seen[2].DocNo, 20);
    EXPECT_EQ(seen[2].VtyNo, 114);
}

// A page of a later subsystem (the records page) asks the card for the selected course.
TEST_P(CardCourseLinksTest, PagesOfLaterSubsystemsReadTheSelectedCourse)
{
    QPointer<QWidget> records;
    RegisterClientCardTab(CardTab::Records, [&records](double, bool, QWidget* parent) {
        records = new QWidget(parent);
        return records.data();
    });
    Runner.Queue([&records](QDialog* d) {
        auto* card = qobject_cast<TPatientForm*>(d);
        card->ShowPage(QStringLiteral("PerLabTS"));
        EXPECT_EQ(CardCurrentCourse(records), 701);
        card->MoveCourse(1);
        EXPECT_EQ(CardCurrentCourse(records), 700);
        EXPECT_EQ(card->CurrentCourseDoc(), 20);
        return 2;
    });
    OpenClientCard(11);
    RegisterClientCardTab(CardTab::Records, nullptr);
    EXPECT_TRUE(Runner.AllUsed());
    // Outside a card there is no course.
    QWidget alone;
    EXPECT_EQ(CardCurrentCourse(&alone), 0);
}

// The staff edition hides the contracts page: the courses page makes the client's contract
// ("Договор", and "Новый до&говор..." of its menu), with the room of the contact selected on the
// contacts page and the sum to pay of the course selected.
TEST_P(CardCourseLinksTest, TheCoursesPageMakesTheClientsContract)
{
    BreaksInvariant(TInvariant::Totals, "a course's sum to pay without lines: only what the "
                                        "contract is handed is under test");
    Exec("update ORDERS set ORD_TOTAL_PAY = 750 where ORD_NO = 701");
    Exec("update VISITS set VIS_CAB_NO = 7 where VIS_NO = 3");
    struct TContext
    {
        double PerNo, CabNo, SumPay;
    };
    QList<TContext> seen;
    const TRecordOpener previous = RegisterRecordOpener(RecordForm::Dog, [&seen](double key) {
        EXPECT_EQ(key, 0);
        seen << TContext{UdiDM()->NewPerNo, UdiDM()->NewCabNo, UdiDM()->NewSumPay};
        return false;
    });
    Runner.Queue([](QDialog* d) {
        auto* card = qobject_cast<TPatientForm*>(d);
        QTabWidget* tabs = card->PerPageControl;
        EXPECT_FALSE(tabs->isTabVisible(tabs->indexOf(card->Page(QStringLiteral("PerConTS")))));
        card->ShowPage(QStringLiteral("PerOrdTS"));
        auto* courses = card->Page(QStringLiteral("PerOrdTS"))->findChild<TPatCardCourses*>();
        EXPECT_NE(courses, nullptr);
        if (!courses)
            return 2;
        EXPECT_EQ(courses->InsConBtn->text(), QStringLiteral("Договор"));
        courses->InsConBtn->click(); // the contacts never shown: no room
        card->ShowPage(QStringLiteral("PerVisTS"));
        auto* item = courses->OrdsDBG->findChild<QAction*>(QStringLiteral("InsConItem"));
        EXPECT_NE(item, nullptr);
        if (item) {
            EXPECT_EQ(item->text(), QStringLiteral("Новый до&говор..."));
            item->trigger();
        }
        return 2;
    });
    OpenClientCard(11);
    RegisterRecordOpener(RecordForm::Dog, previous);
    ASSERT_EQ(seen.size(), 2);
    EXPECT_EQ(seen[0].PerNo, 11);
    EXPECT_EQ(seen[0].CabNo, 0);
    EXPECT_EQ(seen[0].SumPay, 750);
    EXPECT_EQ(seen[1].CabNo, 7);
    EXPECT_EQ(seen[1].SumPay, 750);
}

KV_INSTANTIATE_ENGINES(CardCourseLinksTest);

} // namespace
