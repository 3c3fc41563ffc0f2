// The staff data module: the delete with its reference checks and its one transaction, the
// read-only right over every write, salary groups and flags.

#include "StaffFixture.h"
#include "core/lib/Messages.h"

// Runs the staff write routines on a test database and checks both the rows they leave and the
// dialogs they show. The tests insert rows, queue the answers a routine will need, call it and
// then count what remains. Answers must be queued before the call, because the routine takes them
// while it runs. The delete tests share one helper that fills the member's tables and another that
// counts the same rows, so an intact member gives 7 and a deleted one 0. A table added to one
// helper has to be added to the other, and the expected 7 changed with them.
class StaffDataTest : public TStaffTest
{
protected:
    // A member with a row in each table his delete removes, and a post.
    void MemberWithDetails(int no)
    {
        Person(no, "Удаляемый Сотрудник", "", 1, 1);
        // The member's number doubles as the key of his detail rows, so members 20 and 21 never
        // collide. Other tests rely on this: UpdateWork(20) and DeleteWork(20) name the employment
        // of member 20, and his post is found as PRP_NO = 20.
        Exec("insert into PICTURES (PIC_NO, PIC_PER_NO) values (:No, :No)", {{"No", no}});
        Exec("insert into NOTES (NOTE_NO, NOTE_PER_NO) values (:No, :No)", {{"No", no}});
        Exec("insert into SERVICE_CARDS (SCS_NO, SCS_PER_NO) values (:No, :No)", {{"No", no}});
        Exec("insert into WORKS (WRK_NO, WRK_PER_NO) values (:No, :No)", {{"No", no}});
        Exec("insert into PERLIS (PIL_PLI_NO, PIL_PER_NO) values (1, :No)", {{"No", no}});
        Post(no, 1, no, 7, 0);
    }
    // Adds up one count per table, person row included. A sum of 7 means nothing was lost only
    // because each table starts with exactly one row for the member. The post counts through its
    // holder, so a vacated post drops out of the sum although its row stays.
    int Details(int no)
    {
        return Count("select count(*) from PICTURES where PIC_PER_NO = :No", {{"No", no}}) +
               Count("select count(*) from NOTES where NOTE_PER_NO = :No", {{"No", no}}) +
               Count("select count(*) from SERVICE_CARDS where SCS_PER_NO = :No", {{"No", no}}) +
               Count("select count(*) from WORKS where WRK_PER_NO = :No", {{"No", no}}) +
               Count("select count(*) from PERLIS where PIL_PER_NO = :No", {{"No", no}}) +
               Count("select count(*) from POSPER where PRP_PER_NO = :No", {{"No", no}}) +
               Count("select count(*) from PERSONS where PER_NO = :No", {{"No", no}});
    }
    // A delete that gets past its reference checks asks twice, and both answers must be Yes before
    // it removes anything.
    void AnswerBothQuestions()
    {
        Dialogs_.QueueAnswer(QMessageBox::Yes);
        Dialogs_.QueueAnswer(QMessageBox::Yes);
    }
};

TEST_P(StaffDataTest, DeleteRemovesEverythingOfTheMemberInOneTransaction)
{
    MemberWithDetails(20);
    MemberWithDetails(21);
    AnswerBothQuestions();
    ASSERT_TRUE(DeleteSpecialist(20));
    EXPECT_EQ(Details(20), 0);
    // Details(20) is 0 whether the post was deleted or merely vacated; this count tells the two
    // apart.
    EXPECT_EQ(Count("select count(*) from POSPER where PRP_NO = 20 and PRP_PER_NO is null"), 1)
        << "the post stays, vacant";
    EXPECT_EQ(Details(21), 7) << "nobody else is touched";
    EXPECT_FALSE(Db()->InTransaction());
}

TEST_P(StaffDataTest, FailedDeleteUndoesEveryStep)
{
    // The member has to be complete before POSPER is dropped, because his post is stored in that
    // table.
    MemberWithDetails(20);
    // The update of the posts fails after pictures, notes, documents, works and lists went.
    Db()->Exec(QStringLiteral("drop table POSPER"));
    AnswerBothQuestions();
    EXPECT_FALSE(DeleteSpecialist(20));
    EXPECT_FALSE(Db()->InTransaction());
    // Details() cannot be used here, as it also reads POSPER, which no longer exists. The
    // surviving tables are counted one by one instead.
    EXPECT_EQ(Count("select count(*) from PICTURES where PIC_PER_NO = 20"), 1);
    EXPECT_EQ(Count("select count(*) from WORKS where WRK_PER_NO = 20"), 1);
    EXPECT_EQ(Count("select count(*) from PERLIS where PIL_PER_NO = 20"), 1);
    EXPECT_EQ(Count("select count(*) from PERSONS where PER_NO = 20"), 1);
    // Stops the test if nothing was shown, since back() on an empty list is undefined.
    ASSERT_FALSE(Dialogs_.Shown().empty());
    // Only the beginning is compared, so the text after message 730 may vary.
    EXPECT_TRUE(Dialogs_.Shown().back().Text.startsWith(GetMes(730)));
}

TEST_P(StaffDataTest, ReferencesRefuseTheDelete)
{
    struct TRef
    {
        const char* Insert;
        QString Message;
    };
    // Each insert points at member 20 through one column and is paired with the refusal expected
    // for it. ORDERS appears twice because two of its columns, ORD_DOC4_NO and ORD_DOC2_NO, each
    // block the delete with the same message.
    const std::vector<TRef> refs = {
        {"insert into ORDERS (ORD_NO, ORD_DOC4_NO) values (1, 20)",
         QStringLiteral("Удаление невозможно. На указанную ПЕРСОНУ ссылаются СЧЕТА")},
        {"insert into ORDERS (ORD_NO, ORD_DOC2_NO) values (1, 20)",
         QStringLiteral("Удаление невозможно. На указанную ПЕРСОНУ ссылаются СЧЕТА")},
        {"insert into PATSALDO (PSA_NO, PSA_DOC_NO) values (1, 20)", GetMes(1418)},
        {"insert into ORDDIA (ODI_NO, ODI_DOC_NO) values (1, 20)",
         QStringLiteral("Удаление невозможно. На указанную ПЕРСОНУ ссылается ДИАГНОСТИКА")},
        {"insert into ORDJOB (OJB_NO, OJB_DOC_NO) values (1, 20)", GetMes(1420)},
        {"insert into ORDSTF (OSF_NO, OSF_DOC_NO) values (1, 20)", GetMes(1421)},
        {"insert into VISITS (VIS_NO, VIS_DOC_NO) values (1, 20)",
         QStringLiteral("Удаление невозможно. На указанную ПЕРСОНУ ссылаются КОНТАКТЫ")},
        {"insert into RECEPTIONS (RCP_NO, RCP_DOC_NO) values (1, 20)", GetMes(1423)},
        {"insert into ATTACHMENTS (ATT_NO, ATT_PER_NO) values (1, 20)", GetMes(1424)},
        {"insert into SICKLISTS (SIL_NO, SIL_DOC_NO) values (1, 20)", GetMes(1425)},
    };
    MemberWithDetails(20);
    for (const TRef& ref : refs) {
        Exec(ref.Insert);
        Dialogs_.Clear();
        EXPECT_FALSE(DeleteSpecialist(20)) << ref.Insert;
        // No answer is queued in this test: the refusal must be the sole dialog, which shows that
        // the references are checked before the user is asked to confirm.
        ASSERT_EQ(Dialogs_.Shown().size(), 1u) << ref.Insert;
        EXPECT_EQ(Dialogs_.Shown().front().Text, ref.Message) << ref.Insert;
        EXPECT_EQ(Details(20), 7) << ref.Insert;
        // Takes the third word of the statement as the table name: "insert into ORDERS (ORD_NO,
        // ..." split at spaces gives "ORDERS" at index 2. The inserts must keep this shape.
        const QString table = QString::fromLatin1(ref.Insert).section(u' ', 2, 2);
        // Without this the row would still block the next case and could bring up the wrong
        // message; the second ORDERS insert also reuses ORD_NO 1.
        ExecSqlText(QStringLiteral("delete from ") + table);
    }
}

TEST_P(StaffDataTest, AnyAnswerButYesKeepsTheMember)
{
    MemberWithDetails(20);
    // A No to the first question ends the delete at once, so one answer is enough here. The second
    // attempt below gets past the first question and is stopped at the second.
    Dialogs_.QueueAnswer(QMessageBox::No);
    EXPECT_FALSE(DeleteSpecialist(20));
    Dialogs_.QueueAnswer(QMessageBox::Yes);
    Dialogs_.QueueAnswer(QMessageBox::No);
    EXPECT_FALSE(DeleteSpecialist(20));
    EXPECT_EQ(Details(20), 7);
}

TEST_P(StaffDataTest, ReadOnlyRightRefusesEveryWrite)
{
    MemberWithDetails(20);
    // Gives the photo case something to lose; with PER_PIC already null, a wrongly allowed clear
    // would leave the snapshot unchanged.
    Exec("update PERSONS set PER_PIC = :Pic where PER_NO = 20", {{"Pic", QByteArray("photo")}});
    // Flattens the columns the writes could change into one list of strings. The fixed row order
    // in each query makes two snapshots comparable with a plain ==.
    const auto snapshot = [this] {
        QStringList rows;
        for (const char* sql :
             {"select PER_NO, PER_PLI_NO, PER_INCL_STAT, PER_INCL_STAR, PER_INCL_VIS, "
              "PER_PIC from PERSONS order by PER_NO",
              "select PLI_NO, PLI_NAME from PERLISTS order by PLI_NO",
              "select WRK_NO from WORKS order by WRK_NO",
              "select PRP_NO, PRP_PER_NO, PRP_DIV_NO from POSPER order by PRP_NO"}) {
            TQuery q(Db());
            q.SetSql(QString::fromLatin1(sql));
            q.Open();
            for (q.First(); !q.Eof(); q.Next())
                for (int c = 0; c < q.FieldCount(); ++c)
                    rows << q.Fields(c).AsString();
        }
        return rows;
    };
    // Taken after the setup and before the right is narrowed, so any later difference comes from
    // the writes under test.
    const QStringList before = snapshot();
    Rights = {StaffReadOnlyRight};
    // Wraps every routine as a bool so one loop can check them all. The two inserts return a
    // number, where 0 means nothing was added, hence the != 0.
    const std::vector<std::pair<const char*, std::function<bool()>>> writes = {
        {"statistics flag", [] { return SetSpecialistFlag("PER_INCL_STAT", 20, 0); }},
        {"registrars flag", [] { return SetSpecialistFlag("PER_INCL_STAR", 20, 1); }},
        {"receiving flag", [] { return SetSpecialistFlag("PER_INCL_VIS", 20, 0); }},
        {"into a group",
         [] {
             return SetSpecialistsGroup({11, 20}, 1);
         }},
        {"out of a group", [] { return SetSpecialistsGroup({20}, 0); }},
        {"photo", [] { return ClearSpecialistPhoto(20); }},
        {"delete", [] { return DeleteSpecialist(20); }},
        {"new member", [] { return InsertSpecialistCard(nullptr) != 0; }},
        {"new group", [] { return InsertSalaryGroup(nullptr) != 0; }},
        {"change group", [] { return UpdateSalaryGroup(1, nullptr); }},
        {"delete group", [] { return DeleteSalaryGroup(1, nullptr); }},
        {"new employment", [] { return InsertWork(20, nullptr); }},
        {"change employment", [] { return UpdateWork(20, nullptr); }},
        {"delete employment", [] { return DeleteWork(20, nullptr); }},
    };
    for (const auto& [name, write] : writes) {
        // Dialogs from the previous write must go, or the count of exactly one below would fail
        // from the second case on.
        Dialogs_.Clear();
        EXPECT_FALSE(write()) << name;
        // Refused at once: no question, no editor; the user is told.
        ASSERT_EQ(Dialogs_.Shown().size(), 1u) << name;
        EXPECT_FALSE(Dialogs_.Shown().front().IsQuestion) << name;
    }
    EXPECT_EQ(Runner.Shown(), 0);
    EXPECT_EQ(snapshot(), before);
}

TEST_P(StaffDataTest, FlagsGroupsAndPhoto)
{
    ASSERT_TRUE(SetSpecialistFlag(QStringLiteral("PER_INCL_STAR"), 12, 1));
    // Count returns the selected value itself, so here it reads the flag and not a number of rows.
    EXPECT_EQ(Count("select PER_INCL_STAR from PERSONS where PER_NO = 12"), 1);
    // A column that is not one of the flags raises an exception instead of returning false, which
    // keeps a caller's mistake apart from a refusal.
    EXPECT_THROW(SetSpecialistFlag(QStringLiteral("PER_NO"), 12, 1), std::invalid_argument);
    // Member 11 is listed twice to show that a repeated number does no harm. Member 12 is in group
    // 1 from the start, so the total is 11, 12 and 13, which makes 3.
    ASSERT_TRUE(SetSpecialistsGroup({11, 13, 11}, 1));
    EXPECT_EQ(Count("select count(*) from PERSONS where PER_PLI_NO = 1"), 3);
    // Deleting the group only takes the members out of it.
    Dialogs_.QueueAnswer(QMessageBox::Yes);
    ASSERT_TRUE(DeleteSalaryGroup(1, nullptr));
    EXPECT_EQ(Count("select count(*) from PERSONS where PER_PLI_NO = 1"), 0);
    EXPECT_EQ(Count("select count(*) from PERSONS where PER_STAFF = 'Персонал'"), 5);
    EXPECT_EQ(Count("select count(*) from PERLISTS"), 0);

    Exec("update PERSONS set PER_PIC = :Pic where PER_NO = 12", {{"Pic", QByteArray("photo")}});
    // A No keeps the photo: the count of null pictures stays 0, and turns 1 only after the Yes
    // below.
    Dialogs_.QueueAnswer(QMessageBox::No);
    EXPECT_FALSE(ClearSpecialistPhoto(12));
    EXPECT_EQ(Count("select count(*) from PERSONS where PER_PIC is null and PER_NO = 12"), 0);
    Dialogs_.QueueAnswer(QMessageBox::Yes);
    EXPECT_TRUE(ClearSpecialistPhoto(12));
    EXPECT_EQ(Count("select count(*) from PERSONS where PER_PIC is null and PER_NO = 12"), 1);
}

// TEST_P bodies run only for an instantiated suite, so without this line none of the tests above
// would execute.
KV_INSTANTIATE_ENGINES(StaffDataTest);
