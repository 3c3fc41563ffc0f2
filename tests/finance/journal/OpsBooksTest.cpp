/*
 * Drives the routines that add, move, delete, rename and fill books of operations, then checks the
 * stored rows directly. The book tree is kept twice, as parent numbers in PAYLISTS and as ancestor
 * pairs in PALINDEX, with a child count beside it, so the helpers rebuild the pairs and counts
 * from the parents and compare them with what was stored. The mark tests install a rights checker
 * first, because the marking routines consult it before they write.
 */
#include "OpsFixture.h"

#include "core/db/DbError.h"
#include "core/lib/BaseLib.h"
#include "core/lib/Lib.h"
#include "core/shell/UserRights.h"
#include "finance/PsaData.h"

#include <map>
#include <random>
#include <set>

class OpsBooksTest : public TOpsTest
{
protected:
    void TearDown() override
    {
        // The checker is set through a free function and not held by the fixture, so it is removed
        // here to keep one test's rights from reaching the next.
        SetUserFunctionChecker(nullptr);
        TOpsTest::TearDown();
    }
    static void SetRights(const QSet<int>& rights)
    {
        // The set is captured by value because the checker is called after this function has
        // returned and its argument may be gone.
        SetUserFunctionChecker([rights](int no) { return rights.contains(no); });
    }
    // Returns the new book's number, which the tests use as the parent of further books; parent 0
    // puts the book at the top level.
    double Book(double parent, const char* name)
    {
        TBookRow r;
        r.ParentNo = parent;
        r.Name = QString::fromUtf8(name);
        return InsertBook(r);
    }
    using TPairs = std::set<std::pair<double, double>>;
    // The closure worked out from PAL_PAL_NO: (B, B), (A, B) for each ancestor A, (0, B).
    TPairs ClosureFromParents()
    {
        std::map<double, double> parent;
        TQuery q(Db());
        q.SetSql("select PAL_NO, PAL_PAL_NO from PAYLISTS");
        q.Open();
        for (; !q.Eof(); q.Next())
            parent[q.Fields(0).AsFloat()] = q.Fields(1).AsFloat();
        TPairs out;
        for (const auto& [book, _] : parent) {
            out.insert({book, book});
            out.insert({0, book});
            // Climbs from the book to the top, where the parent is 0. With book 3 under 2 and 2
            // under 1, book 3 gives (3, 3), (0, 3), (2, 3) and (1, 3). The climb ends only if the
            // parents form no cycle, which is what MoveBook has to guarantee.
            for (double a = parent[book]; a > 0; a = parent[a])
                out.insert({a, book});
        }
        return out;
    }
    TPairs StoredClosure()
    {
        TPairs out;
        TQuery q(Db());
        q.SetSql("select PAI_MAS_NO, PAI_DET_NO from PALINDEX");
        q.Open();
        for (; !q.Eof(); q.Next())
            out.insert({q.Fields(0).AsFloat(), q.Fields(1).AsFloat()});
        return out;
    }
    // Every PAL_CHILDS equals the count of the book's children.
    int WrongChildCounts()
    {
        // A null count is taken as 0, so a book that never had children is not reported as wrong.
        return Count("select COUNT(*) from PAYLISTS B where coalesce(PAL_CHILDS, 0) <> "
                     "(select COUNT(*) from PAYLISTS C where C.PAL_PAL_NO = B.PAL_NO)");
    }
};

TEST_P(OpsBooksTest, RandomAddMoveDeleteKeepsTheClosureAndCounts)
{
    // The fixed seed repeats the same choices on every run, so the step number in a failure
    // message leads back to the same operation.
    std::mt19937 rng(20261214);
    QList<double> books;
    for (int step = 0; step < 60; ++step) {
        // Until three books exist the step is always an addition, which also keeps the modulo by
        // the list's size below from dividing by zero.
        const int kind = books.size() < 3 ? 0 : static_cast<int>(rng() % 3);
        if (kind == 0) {
            const double parent =
                books.isEmpty() || rng() % 3 == 0 ? 0 : books[rng() % books.size()];
            books << Book(parent, "Книга");
        } else if (kind == 1) {
            const double moved = books[rng() % books.size()];
            const double target = rng() % 4 == 0 ? 0 : books[rng() % books.size()];
            const TBookRefusal r = MoveBook(moved, target);
            // The expected answer is asked after the move. A refused move leaves the tree as it
            // was, and a successful one puts the moved book below the target, so the target is
            // still outside its subtree. The target may be the moved book itself, which counts as
            // inside its own subtree.
            EXPECT_EQ(r == TBookRefusal::Cycle, target != 0 && IsPalInSubtree(target, moved));
        } else {
            const double gone = books[rng() % books.size()];
            // A book that still has children is refused and stays in the list, so later steps can
            // pick it again.
            if (DeleteBook(gone) == TBookRefusal::None)
                books.removeAll(gone);
        }
        // Checked after each step and fatal, so the run stops at the first operation that breaks
        // the pairs or the counts.
        ASSERT_EQ(StoredClosure(), ClosureFromParents()) << "step " << step;
        ASSERT_EQ(WrongChildCounts(), 0) << "step " << step;
    }
}

TEST_P(OpsBooksTest, MovesOntoItselfOrBelowItsDescendantsAreRefused)
{
    const double a = Book(0, "Доходы");
    const double b = Book(a, "Услуги");
    const double c = Book(b, "Терапия");
    EXPECT_EQ(MoveBook(a, a), TBookRefusal::Cycle);
    EXPECT_EQ(MoveBook(a, c), TBookRefusal::Cycle);
    EXPECT_EQ(MoveBook(b, c), TBookRefusal::Cycle);
    EXPECT_EQ(Number("select PAL_PAL_NO from PAYLISTS where PAL_NO = :N", {{"N", a}}), 0);
    // Up the tree is fine: c to the top level.
    EXPECT_EQ(MoveBook(c, 0), TBookRefusal::None);
    EXPECT_EQ(StoredClosure(), ClosureFromParents());
    // Moving c away must also lower the count of its former parent b, from 1 to 0.
    EXPECT_EQ(Number("select PAL_CHILDS from PAYLISTS where PAL_NO = :N", {{"N", b}}), 0);
}

TEST_P(OpsBooksTest, DeleteTakesTheLinksAlongButNotTheOperations)
{
    AddOp({1, At(10, 10), 0, 100, {}});
    const double a = Book(0, "Доходы");
    const double b = Book(a, "Услуги");
    ASSERT_EQ(FileOperation(b, 1), TFileResult::Filed);
    Exec("insert into PALCNT (PCN_CNT_NO, PCN_PAL_NO) values (9, :B)", {{"B", b}});
    // The order matters: a is refused while b is below it, and the same call succeeds at the end,
    // once deleting b has brought its child count to 0.
    EXPECT_EQ(DeleteBook(a), TBookRefusal::HasChildren);
    EXPECT_EQ(DeleteBook(0), TBookRefusal::NoBook);
    EXPECT_EQ(DeleteBook(b), TBookRefusal::None);
    EXPECT_EQ(Count("select COUNT(*) from PAYLIS"), 0);
    EXPECT_EQ(Count("select COUNT(*) from PALCNT"), 0);
    EXPECT_EQ(Count("select COUNT(*) from PALINDEX where PAI_DET_NO = :B", {{"B", b}}), 0);
    EXPECT_EQ(Count("select COUNT(*) from PATSALDO"), 1);
    EXPECT_EQ(Number("select PAL_CHILDS from PAYLISTS where PAL_NO = :N", {{"N", a}}), 0);
    EXPECT_EQ(DeleteBook(a), TBookRefusal::None);
}

TEST_P(OpsBooksTest, FilingTwiceIsRefusedAndRenameStoresTheNameAsTyped)
{
    AddOp({1, At(10, 10), 0, 100, {}});
    const double a = Book(0, "Доходы");
    EXPECT_EQ(FileOperation(a, 1), TFileResult::Filed);
    EXPECT_EQ(FileOperation(a, 1), TFileResult::Duplicate);
    EXPECT_EQ(FileOperation(0, 1), TFileResult::NoBook);
    EXPECT_EQ(Count("select COUNT(*) from PAYLIS"), 1);
    RenameBook(a, QStringLiteral("Доходы O'Брайена'); delete from PAYLIS; --"));
    EXPECT_EQ(ReadBook(a).Name, QStringLiteral("Доходы O'Брайена'); delete from PAYLIS; --"));
    // The first removal succeeds only if the filed row is still there, so it also shows that the
    // SQL text inside the new name was stored and not run. The second finds nothing to remove.
    EXPECT_TRUE(UnfileOperation(a, 1));
    EXPECT_FALSE(UnfileOperation(a, 1));
}

TEST_P(OpsBooksTest, ProjectsAndDivisionsTakeTopLevelBooksOnly)
{
    const double top = Book(0, "Доходы");
    const double child = Book(top, "Услуги");
    EXPECT_EQ(AddBookToProject(top, 7), TProjectResult::Added);
    EXPECT_EQ(AddBookToProject(top, 7), TProjectResult::Duplicate);
    EXPECT_EQ(AddBookToProject(top, 8), TProjectResult::Added);
    EXPECT_EQ(AddBookToProject(child, 7), TProjectResult::NotTopLevel);
    EXPECT_EQ(AddBookToProject(top, 0), TProjectResult::NoProject);
    EXPECT_EQ(AddBookToProject(0, 7), TProjectResult::NoBook);
    EXPECT_EQ(Count("select COUNT(*) from PALCNT"), 2);
    EXPECT_TRUE(RemoveBookFromProject(top, 7));
    EXPECT_FALSE(RemoveBookFromProject(top, 7));
    EXPECT_EQ(Count("select COUNT(*) from PALCNT where PCN_CNT_NO = 8"), 1);
    SetBookDivision(top, 3);
    EXPECT_EQ(ReadBook(top).DivNo, 3);
    SetBookDivision(top, 0);
    // Division 0 is stored as null. Both books are counted: top, just reset, and child, which was
    // never given a division.
    EXPECT_EQ(Count("select COUNT(*) from PAYLISTS where PAL_DIV_NO is null"), 2);
}

TEST_P(OpsBooksTest, MarksCoverTheSelectionAndTheTransferMarkTheAccounts)
{
    AddOp({1, At(10, 10), 0, 100, {{"PSA_ORD_NO", 500}}});
    AddOp({2, At(10, 11), 0, 100, {{"PSA_ORD_NO", 500}}}); // same account, not selected
    AddOp({3, At(10, 12), 0, 100, {}});                    // no account
    AddOp({4, At(10, 13), 0, 100, {{"PSA_ORD_NO", 0}}});   // account 0 is none
    AddOp({5, At(10, 14), 0, 100, {{"PSA_ORD_NO", 501}}}); // another account, not selected
    // All four rights are granted because this test sets and clears both kinds of mark, and each
    // write is refused without its own right.
    SetRights({PsaRight::Verify, PsaRight::Unverify, OpsSetMoveRight, OpsClearMoveRight});
    SetMoveMarks({3, 4}, 1);
    EXPECT_EQ(Count("select COUNT(*) from PATSALDO where PSA_MOVE = 1"), 2);
    EXPECT_EQ(Count("select COUNT(*) from ORDERS where ORD_MOVE = 1"), 0);
    SetMoveMarks({1}, 1);
    // Operations 3 and 4 are marked already; marking 1 reaches account 500 and through it
    // operation 2, which makes 4.
    EXPECT_EQ(Count("select COUNT(*) from PATSALDO where PSA_MOVE = 1"), 4);
    EXPECT_EQ(Number("select ORD_MOVE from ORDERS where ORD_NO = 500"), 1);
    EXPECT_EQ(Number("select ORD_MOVE from ORDERS where ORD_NO = 501"), 0);
    SetMoveMarks({2}, 0); // cleared through the account for every operation of it
    EXPECT_EQ(Count("select COUNT(*) from PATSALDO where PSA_MOVE = 1"), 2);

    SetCheckMarks({1, 3}, 1);
    // Verification stays with the selected operations: operation 2 shares the account of operation
    // 1 but is not counted.
    EXPECT_EQ(Count("select COUNT(*) from PATSALDO where PSA_CHECK = 1"), 2);
    SetCheckMarks({1}, 0);
    EXPECT_EQ(Count("select COUNT(*) from PATSALDO where PSA_CHECK = 1"), 1);
}

// Each mark, set or taken off, is written only by a holder of its own right: the routines refuse
// any other user, whatever the window checked, and leave the marks as they were.
TEST_P(OpsBooksTest, EachMarkIsWrittenOnlyWithItsRight)
{
    AddOp({1, At(10, 10), 0, 100, {{"PSA_ORD_NO", 500}}});
    const struct
    {
        const char* Name;
        void (*Write)(const QList<double>&, int);
        int SetRight, ClearRight;
        const char* Sql; // the marks of operation 1 (and of its account), added up
        int Marks;       // how many marks the statement adds up
    } marks[] = {
        {"verification", SetCheckMarks, PsaRight::Verify, PsaRight::Unverify,
         "select PSA_CHECK from PATSALDO where PSA_NO = 1", 1},
        {"transfer", SetMoveMarks, OpsSetMoveRight, OpsClearMoveRight,
         "select PSA_MOVE + ORD_MOVE from PATSALDO join ORDERS on (ORD_NO = PSA_ORD_NO) where "
         "PSA_NO = 1",
         2},
    };
    // Setting runs before clearing, so the refused attempts to clear meet marks that are really
    // set. For the transfer the sum goes 0, 2, 2 while setting and 2, 2, 0 while clearing; a write
    // that reached only the operation or only its account would give 1.
    for (const auto& m : marks)
        for (const int value : {1, 0})
            for (const int held : {0, m.SetRight, m.ClearRight}) {
                SCOPED_TRACE(testing::Message() << m.Name << " " << value << " by " << held);
                const int own = value ? m.SetRight : m.ClearRight;
                // Read before the attempt, so a refusal is compared with the state left by the
                // previous round and not with a fixed value.
                const double before = Number(m.Sql);
                SetRights({held});
                if (held == own) {
                    m.Write({1}, value);
                    EXPECT_EQ(Number(m.Sql), value * m.Marks);
                } else {
                    EXPECT_THROW(m.Write({1}, value), EDatabaseError);
                    EXPECT_EQ(Number(m.Sql), before);
                }
            }
}

KV_INSTANTIATE_ENGINES(OpsBooksTest);
