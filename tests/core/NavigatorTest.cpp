// The navigator: the division closure and the list filters on a small tree of divisions, the
// division and project edits with their counters, checks and refused moves, the refreshes of the
// active list window, the division editor and the division picker. Both engines.
#include "core/shell/Navigator.h"
#include "TestDb.h"
#include "TestUi.h"
#include "core/db/Query.h"
#include "core/db/QueryModel.h"
#include "core/db/SharedQueries.h"
#include "core/lib/BaseLib.h"
#include "core/lib/Lib.h"
#include "core/lib/UdiData.h"
#include "core/shell/DivSel.h"
#include "core/shell/DivTwo.h"
#include "core/shell/FormsRegistry.h"
#include "core/shell/Main.h"
#include "core/shell/MainState.h"
#include "core/shell/NavData.h"
#include "core/shell/UserRights.h"
#include "core/ui/Dialogs.h"
#include "core/ui/ModalRunner.h"
#include "schema/CreateDatabase.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <QTreeWidget>

#include <map>
#include <set>

namespace {

using TPairs = std::set<std::pair<int, int>>;

// Fixture for the tests that need only the database and the scripted dialogs. The navigator keeps
// its filter, the rights and the active window code in process-wide state, so each test starts
// from default values set here. The helpers write rows straight through SQL: they update no
// counters, so a test has to pass child counts that fit the tree it builds.
class NavTest : public TMainDbTest
{
protected:
    // The base set-up comes first, because the schema and the data module below are built on Db().
    void SetUp() override
    {
        TMainDbTest::SetUp();
        TCreateDatabaseOptions options;
        options.AdminPassword = QStringLiteral("x");
        CreateDatabase(*Db(), options);
        // The fixture owns the module, and SetUdiDM receives only a raw pointer to it. That
        // pointer has to be taken back before the object goes, which fixes the order in TearDown.
        Udi = std::make_unique<TUdiDM>(Db(), nullptr);
        SetUdiDM(Udi.get());
        NavigatorState() = TNavigatorState();
        IsAdmin = false;
        SetUserFunctionChecker({});
        MainState() = TMainState();
    }
    void TearDown() override
    {
        // The checker and the two editor hooks are global as well, so they are emptied here to
        // keep a callable installed by one test from answering in the next.
        SetUserFunctionChecker({});
        SetDivisionEditor({});
        SetProjectEditor({});
        // Unregister first, destroy second: the other way round the global pointer would name a
        // dead module for a moment.
        SetUdiDM(nullptr);
        Udi.reset();
        IsAdmin = false;
        NavigatorState() = TNavigatorState();
        TMainDbTest::TearDown();
    }

    // A division row as stored, with its closure rows.
    void Div(int no, int parent, const QString& name, int childs = 0, bool index = true)
    {
        // The code is the number as text, so the small trees sort by code in the same order as by
        // key. DIV_CHILDS is stored exactly as given.
        ExecSqlText(QStringLiteral("insert into DIVISIONS (DIV_NO, DIV_DIV_NO, DIV_CODE, DIV_NAME, "
                                   "DIV_CHILDS) values (:No, :Parent, :Code, :Name, :Childs)"),
                    {{QStringLiteral("No"), no},
                     {QStringLiteral("Parent"), parent},
                     {QStringLiteral("Code"), QString::number(no)},
                     {QStringLiteral("Name"), name},
                     {QStringLiteral("Childs"), childs}});
        // AddDivIndex receives only the key and finds the ancestors in the table, so parents are
        // stored before their children. Passing false stores the row without closure rows, for a
        // test that has to complete the chain first.
        if (index)
            AddDivIndex(no);
    }
    // Three levels and a second top division: 1 > 2 > 3, and 4.
    void SmallTree()
    {
        Div(1, 0, QStringLiteral("Клиника"), 1);
        Div(2, 1, QStringLiteral("Терапия"), 1);
        Div(3, 2, QStringLiteral("Кабинет 3"));
        Div(4, 0, QStringLiteral("Склад"));
    }
    // Reads the closure as (master, detail) pairs. A set makes the comparison independent of row
    // order, and a pair stored twice would count once.
    TPairs Closure()
    {
        TPairs rows;
        TQuery q(Db());
        q.SetSql(QStringLiteral("select DVI_MAS_NO, DVI_DET_NO from DIVINDEX"));
        q.Open();
        for (; !q.Eof(); q.Next())
            rows.insert({q.Fields(0).AsInteger(), q.Fields(1).AsInteger()});
        return rows;
    }
    // The statement must name its only parameter :No. The key is a double because the navigator
    // hands out division and project keys in that type.
    int Int(const QString& sql, double key)
    {
        return SelectInt(sql, {{QStringLiteral("No"), key}});
    }
    // Reads the stored counter, not the number of child rows, so a test sees whether an edit kept
    // DIV_CHILDS in step.
    int DivChilds(double no)
    {
        return Int(QStringLiteral("select DIV_CHILDS from DIVISIONS where DIV_NO = :No"), no);
    }
    int DivParent(double no)
    {
        return Int(QStringLiteral("select DIV_DIV_NO from DIVISIONS where DIV_NO = :No"), no);
    }
    int ConChilds(double no)
    {
        return Int(QStringLiteral("select CNT_CHILDS from CONTRACTS where CNT_NO = :No"), no);
    }
    // Projects share the CONTRACTS table with contracts. Type 2 is what TConList stores for a new
    // project as well, while the reference check further down uses a row of type 1 as a contract.
    void Con(int no, int parent, const QString& name, int childs = 0)
    {
        ExecSqlText(QStringLiteral("insert into CONTRACTS (CNT_NO, CNT_CNT_NO, CNT_CODE, CNT_NAME, "
                                   "CNT_TYPE, CNT_CHILDS) values (:No, :Parent, :Code, :Name, 2, "
                                   ":Childs)"),
                    {{QStringLiteral("No"), no},
                     {QStringLiteral("Parent"), parent},
                     {QStringLiteral("Code"), QString::number(no)},
                     {QStringLiteral("Name"), name},
                     {QStringLiteral("Childs"), childs}});
    }
    // The division editor typing a name and pressing OK.
    static TScriptedModalRunner::TScript NameDivision(const QString& name)
    {
        // The name is captured by value because the script runs later, when the modal runner opens
        // the dialog and the argument is long gone.
        return [name](QDialog* d) {
            auto* form = qobject_cast<TDivTwoForm*>(d);
            EXPECT_NE(form, nullptr);
            // EXPECT_NE does not leave the lambda, so the null case needs its own return before
            // the form is used. The value 2 ends the dialog as a cancel.
            if (!form)
                return 2;
            form->NameE->clear();
            TypeText(form->NameE, name);
            // The click lets the form run its own checks and storing. The script then returns 0,
            // in contrast to the 2 that cancels.
            form->OKBtn->click();
            return 0;
        };
    }

    std::unique_ptr<TUdiDM> Udi;
    // Plays the queued scripts in place of waiting for a user. A script must be queued before the
    // call that opens its dialog.
    TScriptedModalRunner Runner;
    // Answers questions from a queue and records the shown texts. The record grows through a test,
    // so a step that compares the whole list calls Clear first, and the others look only at the
    // last text.
    TScriptedDialogs Dialogs_;
};

// --- closure
// ---------------------------------------------------------------------------------------

TEST_P(NavTest, ClosureRowsAfterInsertMoveAndRebuild)
{
    Div(7, 0, QStringLiteral("Семь"), 1);
    Div(9, 7, QStringLiteral("Девять"));
    // A division has one row for itself, one for each ancestor and one under master 0, which
    // stands above the top divisions. So 9 below 7 gives (9,9), (7,9) and (0,9).
    EXPECT_EQ(Closure(), (TPairs{{7, 7}, {0, 7}, {9, 9}, {7, 9}, {0, 9}}));

    // A new division below 9, through the editor: its key is its code, it has no children, the
    // parent's counter grows, and its closure rows are there.
    Runner.Queue(NameDivision(QStringLiteral("Новое")));
    double key = 0;
    ASSERT_TRUE(InsDivRecord(9, &key));
    // The new key comes from the database and cannot be written into the expected rows beforehand,
    // so they are built from k.
    const int k = int(key);
    EXPECT_EQ(SelectStr(QStringLiteral("select DIV_CODE from DIVISIONS where DIV_NO = :No"),
                        {{QStringLiteral("No"), key}}),
              QString::number(k));
    EXPECT_EQ(DivChilds(key), 0);
    EXPECT_EQ(DivParent(key), 9);
    // 9 was stored with a counter of 0, so exactly one has been added.
    EXPECT_EQ(DivChilds(9), 1);
    EXPECT_EQ(NavigatorState().EditedDivName, QStringLiteral("Новое"));
    EXPECT_EQ(NavigatorState().EditedDivNo, key);
    EXPECT_EQ(Closure(),
              (TPairs{{7, 7}, {0, 7}, {9, 9}, {7, 9}, {0, 9}, {k, k}, {9, k}, {7, k}, {0, k}}));
    // The insert touches the division, its parent's counter and the closure. No transaction may
    // stay open after it, or the next edit would start inside this one.
    EXPECT_FALSE(Db()->InTransaction());

    // A cancelled insert leaves counters and closure alone.
    Runner.QueueResult(2);
    EXPECT_FALSE(InsDivRecord(9));
    EXPECT_EQ(DivChilds(9), 1);
    // Two rows for 7, three for 9 and four for the new division make nine.
    EXPECT_EQ(Closure().size(), 9u);

    // 9 (with its child) to the top: both counters follow and the closure is rebuilt.
    ASSERT_TRUE(MoveDiv(9, 0));
    EXPECT_EQ(DivParent(9), 0);
    EXPECT_EQ(DivChilds(7), 0);
    // Only the rows that led through 7 disappear: (7,9) and (7,k). The row (9,k) stays because the
    // child moved along with its parent, which leaves seven of the nine.
    EXPECT_EQ(Closure(), (TPairs{{7, 7}, {0, 7}, {9, 9}, {0, 9}, {k, k}, {9, k}, {0, k}}));
    EXPECT_FALSE(Db()->InTransaction());

    // A full rebuild of a damaged table gives the same rows.
    ExecSqlText(QStringLiteral("delete from DIVINDEX where DVI_MAS_NO = 0"));
    // The delete took (0,7), (0,9) and (0,k). The rebuild derives the rows from the parent links
    // in DIVISIONS, so it needs nothing from the damaged table.
    RebuildDivIndex();
    EXPECT_EQ(Closure(), (TPairs{{7, 7}, {0, 7}, {9, 9}, {0, 9}, {k, k}, {9, k}, {0, k}}));
}

// 5 names 6 as its parent and 6 names 5. Both rows are stored without closure rows, since the loop
// exists only once the second one is there. The walk from 5 writes (5,5) and (6,5), meets 5 again
// and ends, and the row under master 0 is still written. Without that stop the call would never
// return.
TEST_P(NavTest, ClosureWalkStopsOnACircularChain)
{
    Div(5, 6, QStringLiteral("A"), 0, false);
    Div(6, 5, QStringLiteral("B"), 0, false);
    AddDivIndex(5);
    EXPECT_EQ(Closure(), (TPairs{{5, 5}, {6, 5}, {0, 5}}));
}

TEST_P(NavTest, MovesIntoTheOwnSubtreeAreRefused)
{
    SmallTree();
    // Taken before the refused moves, so the later comparison shows that a refusal leaves the
    // closure as it was, not only the parent links.
    const TPairs before = Closure();
    struct Case
    {
        int div;
        int target;
    };
    // The targets are the division itself, its child and its grandchild, then a child of a lower
    // division. Accepting one of them would cut the branch off from the top and make a loop.
    for (const Case& c : {Case{1, 1}, Case{1, 2}, Case{1, 3}, Case{2, 3}}) {
        SCOPED_TRACE(c.target);
        Dialogs_.Clear();
        EXPECT_FALSE(MoveDiv(c.div, c.target));
        EXPECT_EQ(Dialogs_.ShownTexts(), QStringList{MoveIntoOwnSubtreeText});
    }
    EXPECT_EQ(DivParent(1), 0);
    EXPECT_EQ(DivParent(2), 1);
    EXPECT_EQ(DivChilds(1), 1);
    EXPECT_EQ(DivChilds(2), 1);
    EXPECT_EQ(Closure(), before);

    // Beside and below another branch is fine.
    EXPECT_TRUE(MoveDiv(2, 4));
    EXPECT_EQ(DivChilds(1), 0);
    EXPECT_EQ(DivChilds(4), 1);
    // 3 was not moved itself, but it hangs below 2. Its ancestor rows must change too: the chain
    // is now 4 > 2 > 3, so (4,3) exists and (1,3) is gone.
    EXPECT_TRUE(Closure().count({4, 3}));
    EXPECT_FALSE(Closure().count({1, 3}));
}

// --- delete
// ----------------------------------------------------------------------------------------

TEST_P(NavTest, DeleteIsRefusedByEachReferenceCheckInOrder)
{
    struct Case
    {
        const char* insert; // :No is the division
        const char* message;
    };
    // Key 900 can be used again because each case writes to a different table. In DIVISIONS it
    // keeps clear of the tested divisions 51 to 58. The first entry must stay the staffing row,
    // because the loop below uses its message as the one that wins.
    const Case cases[] = {
        {"insert into POSPER (PRP_NO, PRP_DIV_NO) values (900, :No)",
         "Удаление невозможно. На указанную запись ссылается ШТАТНОЕ РАСПИСАНИЕ"},
        {"insert into ORDERS (ORD_NO, ORD_DIV_NO) values (900, :No)",
         "Удаление невозможно. На указанную запись ссылаются СЧЕТА"},
        {"insert into DIALISTS (DLI_NO, DLI_DIV_NO) values (900, :No)",
         "Удаление невозможно. На указанную запись ссылается СПИСОК СТАНДАРТОВ ОБСЛУЖИВАНИЯ / "
         "ДИАГНОЗОВ"},
        {"insert into DIAGNOSES (DIA_NO, DIA_DIP_NO) values (900, :No)",
         "Удаление невозможно. На указанную запись ссылается СТАНДАРТ ОБСЛУЖИВАНИЯ / ДИАГНОЗ"},
        {"insert into JOBLISTS (JLI_NO, JLI_DIS_NO) values (900, :No)",
         "Удаление невозможно. На указанную запись ссылается СПИСОК УСЛУГ"},
        {"insert into JOBS (JOB_NO, JOB_DIV_NO) values (900, :No)",
         "Удаление невозможно. На указанную запись ссылается УСЛУГА"},
        {"insert into STFLISTS (SLI_NO, SLI_DIP_NO) values (900, :No)",
         "Удаление невозможно. На указанную запись ссылается СПИСОК МАТЕРИАЛОВ"},
        {"insert into DIVISIONS (DIV_NO, DIV_DIV_NO, DIV_NAME) values (900, :No, 'Дочернее')",
         "Удаление невозможно. Выделенное подразделение содержит вложенные записи. Чтобы удалить "
         "подразделение сначала удалите все вложенные в него записи."},
    };
    int no = 50;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        // Each case gets a division of its own, so a reference left by an earlier case cannot
        // cause the refusal.
        ++no;
        Div(no, 0, QStringLiteral("Отдел"));
        ExecSqlText(QString::fromUtf8(c.insert), {{QStringLiteral("No"), no}});
        Dialogs_.Clear();
        EXPECT_FALSE(DelDiv(0, no, QStringLiteral("Отдел")));
        // The refusal is the only text shown. The checks therefore run before the question whether
        // to delete, and no answer needs to be queued.
        EXPECT_EQ(Dialogs_.ShownTexts(), QStringList{QString::fromUtf8(c.message)});
        EXPECT_EQ(Int(QStringLiteral("select count(*) from DIVISIONS where DIV_NO = :No"), no), 1);
        // Each check runs after the ones before it: a staffing row wins over any other.
        if (no == 51)
            continue;
        // The division now has two references, the one of its case and a staffing row. The keys
        // 852 to 858 avoid 900, which the first case has already used in POSPER.
        ExecSqlText(QStringLiteral("insert into POSPER (PRP_NO, PRP_DIV_NO) values (:P, :No)"),
                    {{QStringLiteral("P"), 800 + no}, {QStringLiteral("No"), no}});
        Dialogs_.Clear();
        EXPECT_FALSE(CanDelDiv(no));
        // CanDelDiv reports the first check that fails and stops there, so one message appears
        // although two references exist.
        EXPECT_EQ(Dialogs_.ShownTexts(), QStringList{QString::fromUtf8(cases[0].message)});
    }
}

TEST_P(NavTest, DeleteRemovesTheDivisionItsRoomsAndClosureRows)
{
    SmallTree();
    // A row in DIVCAB is no reason to refuse. It belongs to the division and is deleted with it,
    // as the count further down shows.
    ExecSqlText(QStringLiteral("insert into DIVCAB (DCA_DIV_NO, DCA_CAB_NO) values (3, 1)"));
    Dialogs_.QueueAnswer(QMessageBox::No);
    EXPECT_FALSE(DelDiv(2, 3, QStringLiteral("Кабинет 3")));
    // The answer No comes after the reference checks have passed, and it must leave the row in
    // place.
    EXPECT_EQ(Int(QStringLiteral("select count(*) from DIVISIONS where DIV_NO = :No"), 3), 1);

    Dialogs_.QueueAnswer(QMessageBox::Yes);
    EXPECT_TRUE(DelDiv(2, 3, QStringLiteral("Кабинет 3")));
    EXPECT_EQ(Dialogs_.ShownTexts().last(),
              QStringLiteral("Вы хотите удалить структурное подразделение <Кабинет 3>?"));
    EXPECT_EQ(Int(QStringLiteral("select count(*) from DIVISIONS where DIV_NO = :No"), 3), 0);
    EXPECT_EQ(Int(QStringLiteral("select count(*) from DIVCAB where DCA_DIV_NO = :No"), 3), 0);
    EXPECT_EQ(Int(QStringLiteral("select count(*) from DIVINDEX where DVI_DET_NO = :No"), 3), 0);
    // The first argument of DelDiv is the parent, whose counter falls from 1 to 0.
    EXPECT_EQ(DivChilds(2), 0);
    EXPECT_FALSE(Db()->InTransaction());
}

// The name holds a quote and a second statement. As a bound parameter it is stored letter for
// letter and all four divisions survive; pasted into the SQL text it would end the string early. A
// name of blanks alone is refused.
TEST_P(NavTest, RenameBindsTheName)
{
    SmallTree();
    const QString name = QStringLiteral("Д'Артаньян'); delete from DIVISIONS; --");
    EXPECT_TRUE(RenameDiv(3, name));
    EXPECT_EQ(SelectStr(QStringLiteral("select DIV_NAME from DIVISIONS where DIV_NO = 3")), name);
    EXPECT_EQ(Int(QStringLiteral("select count(*) from DIVISIONS where DIV_NO > :No"), 0), 4);
    EXPECT_FALSE(RenameDiv(3, QStringLiteral("  ")));
}

// --- list filters
// ----------------------------------------------------------------------------------

TEST_P(NavTest, FilterBuildersNarrowAListOnBothEngines)
{
    SmallTree();
    // Staff positions in divisions 1..4, one in a division nobody indexed, one without.
    const std::map<int, int> rows = {{11, 1}, {12, 2}, {13, 3}, {14, 4}, {15, 99}, {16, 0}};
    for (const auto& [prp, div] : rows)
        ExecSqlText(QStringLiteral("insert into POSPER (PRP_NO, PRP_DIV_NO) values (:P, :D)"),
                    {{QStringLiteral("P"), prp}, {QStringLiteral("D"), div}});

    struct Case
    {
        bool byDiv;
        bool withChildren;
        // Also set to a real division in the cases with byDiv false, to show that the number alone
        // narrows nothing.
        double divNo;
        QString tables;
        QStringList lines;
        std::set<int> expected;
    };
    // The parameter name is built from the column name without its underscores: PRP_DIV_NO becomes
    // FltPRPDIVNO. Filters on different columns can thus stand in one statement.
    const QString own = QStringLiteral("and (PRP_DIV_NO = :FltPRPDIVNO)");
    // With sub-divisions the list is joined to the closure: the chosen division is the master and
    // the row's division the detail. Since each indexed division has a row for itself, the chosen
    // one is included without an extra condition.
    const QStringList closure = {QStringLiteral("and (DVI_MAS_NO = :FltDviMasNo)"),
                                 QStringLiteral("and (DVI_DET_NO = PRP_DIV_NO)")};
    // Division 0 shows how the two modes differ. Without children it is a plain comparison and
    // finds 16, the row stored with 0. With children it is the master above the indexed divisions
    // and finds 11 to 14. Row 15 drops out because 99 has no closure rows, and row 16 because
    // there is no pair (0,0).
    const Case cases[] = {
        {false, true, 1, {}, {}, {11, 12, 13, 14, 15, 16}},
        {false, false, 2, {}, {}, {11, 12, 13, 14, 15, 16}},
        {true, false, 1, {}, {own}, {11}},
        {true, false, 0, {}, {own}, {16}},
        {true, true, 1, QStringLiteral(", DIVINDEX"), closure, {11, 12, 13}},
        {true, true, 2, QStringLiteral(", DIVINDEX"), closure, {12, 13}},
        {true, true, 3, QStringLiteral(", DIVINDEX"), closure, {13}},
        {true, true, 0, QStringLiteral(", DIVINDEX"), closure, {11, 12, 13, 14}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(QStringLiteral("by %1, children %2, division %3")
                         .arg(c.byDiv)
                         .arg(c.withChildren)
                         .arg(c.divNo)
                         .toStdString());
        // The plain builder and the navigator's state give the same piece.
        NavigatorState().ByDiv = c.byDiv;
        NavigatorState().ByChild = c.withChildren;
        NavigatorState().CurDivNo = c.divNo;
        const TSqlFilter f =
            DivFilter(QStringLiteral("PRP_DIV_NO"), c.byDiv, c.divNo, c.withChildren);
        const TSqlFilter m = MainDivFilter(QStringLiteral("PRP_DIV_NO"));
        EXPECT_EQ(f.Tables, c.tables);
        EXPECT_EQ(f.Lines, c.lines);
        EXPECT_EQ(m.Lines, f.Lines);
        EXPECT_EQ(m.Params, f.Params);
        // There is one parameter in both modes, the chosen division, whether it is compared with
        // the column itself or with the master of the closure.
        if (c.byDiv)
            EXPECT_EQ(f.Params.first().toDouble(), c.divNo);
        else
            EXPECT_TRUE(f.Params.isEmpty());

        QString tables = QStringLiteral("from POSPER");
        // Adds the closure table only when the state asks for sub-divisions. It has to go with
        // AddMainDivFilter under an unchanged state: the filter lines name DIVINDEX columns, and
        // the table without those lines would multiply the rows.
        AddMainDivTable(tables);
        TQuery q(Db());
        q.SetSql(QStringLiteral("select PRP_NO ") + tables);
        // The filter pieces begin with "and", so the statement needs a condition before them even
        // when no filter applies.
        q.AddSql(QStringLiteral("where (1 = 1)"));
        AddMainDivFilter(q, QStringLiteral("PRP_DIV_NO"));
        q.AddSql(QStringLiteral("order by PRP_NO"));
        q.Open();
        std::set<int> got;
        for (; !q.Eof(); q.Next())
            got.insert(q.Fields(0).AsInteger());
        EXPECT_EQ(got, c.expected);
    }

    // A column name is part of the text and must be a plain identifier.
    EXPECT_THROW(DivFilter(QStringLiteral("PRP_DIV_NO) or (1=1"), true, 1, false), EDatabaseError);
    // The text of a column cannot be bound, so a name that is no identifier throws before any SQL
    // is built.
    EXPECT_THROW(CheckedFilter(QStringLiteral("X;drop"), true, 1), EDatabaseError);
    const TSqlFilter checked = CheckedFilter(QStringLiteral("PRP_POS_NO"), true, 5);
    EXPECT_EQ(checked.Lines, QStringList{QStringLiteral("  and (PRP_POS_NO = :FltPRPPOSNO)")});
    // An unticked filter gives an empty piece, so callers can apply the result without testing the
    // flag themselves.
    EXPECT_TRUE(CheckedFilter(QStringLiteral("PRP_POS_NO"), false, 5).IsEmpty());
}

TEST_P(NavTest, BookFilterWithAndWithoutSubBooks)
{
    // The books form 1 > 2 > 3 and a separate 4, the same shape as the small tree of divisions.
    for (const auto& [pal, parent] : std::map<int, int>{{1, 0}, {2, 1}, {3, 2}, {4, 0}}) {
        ExecSqlText(QStringLiteral("insert into PAYLISTS (PAL_NO, PAL_PAL_NO) values (:P, :Up)"),
                    {{QStringLiteral("P"), pal}, {QStringLiteral("Up"), parent}});
    }
    // The books were written by plain SQL, which leaves their closure table untouched. Without
    // this call the cases with sub-books would find nothing.
    RebuildPalIndex();
    struct Case
    {
        bool sub;
        double book;
        std::set<int> expected;
    };
    // Book 0 with sub-books finds all four, since 0 is the master above the top books, just as it
    // is for divisions.
    for (const Case& c : {Case{true, 1, {1, 2, 3}}, Case{false, 1, {1}},
                          Case{true, 0, {1, 2, 3, 4}}, Case{true, 2, {2, 3}}}) {
        SCOPED_TRACE(c.book);
        QString tables = QStringLiteral("from PAYLISTS");
        // The same flag must go to AddPalTable and PalFilter, because the filter's condition on
        // the closure needs the table in the from clause.
        AddPalTable(tables, c.sub);
        TQuery q(Db());
        q.SetSql(QStringLiteral("select PAL_NO ") + tables + QStringLiteral(" where (1 = 1)"));
        PalFilter(c.sub, c.book, QStringLiteral("PAL_NO")).ApplyTo(q);
        q.Open();
        std::set<int> got;
        for (; !q.Eof(); q.Next())
            got.insert(q.Fields(0).AsInteger());
        EXPECT_EQ(got, c.expected);
    }
}

TEST_P(NavTest, AttachAndDetachTheSelectedRows)
{
    SmallTree();
    for (int prp : {21, 22, 23})
        ExecSqlText(QStringLiteral("insert into POSPER (PRP_NO, PRP_DIV_NO) values (:P, 0)"),
                    {{QStringLiteral("P"), prp}});
    TQuery list(Db());
    list.SetSql(QStringLiteral("select PRP_NO, PRP_DIV_NO from POSPER order by PRP_NO"));
    list.Open();
    // Puts the cursor on the middle row. Without a grid the action takes the current row, and a
    // wrong pick of the first or last row would show.
    list.Locate(QStringLiteral("PRP_NO"), 22);
    NavigatorState().CurDivNo = 4;
    NavigatorState().CurDivName = QStringLiteral("Склад");

    Dialogs_.QueueAnswer(QMessageBox::No);
    EXPECT_FALSE(AttachToDivision(nullptr, list, QStringLiteral("POSPER"), QStringLiteral("PRP_NO"),
                                  QStringLiteral("PRP_DIV_NO")));
    EXPECT_EQ(Int(QStringLiteral("select count(*) from POSPER where PRP_DIV_NO = :No"), 4), 0);

    // No rows selected: the current row alone.
    Dialogs_.QueueAnswer(QMessageBox::Yes);
    EXPECT_TRUE(AttachToDivision(nullptr, list, QStringLiteral("POSPER"), QStringLiteral("PRP_NO"),
                                 QStringLiteral("PRP_DIV_NO")));
    EXPECT_EQ(Dialogs_.ShownTexts().last(),
              QStringLiteral("Прикрепить выделенные записи к подразделению <Склад>?"));
    EXPECT_EQ(Int(QStringLiteral("select PRP_DIV_NO from POSPER where PRP_NO = :No"), 22), 4);
    // The count of 1 shows that the neighbours 21 and 23 were not attached along with 22.
    EXPECT_EQ(Int(QStringLiteral("select count(*) from POSPER where PRP_DIV_NO = :No"), 4), 1);

    Dialogs_.QueueAnswer(QMessageBox::Yes);
    EXPECT_TRUE(DetachFromDivision(nullptr, list, QStringLiteral("POSPER"),
                                   QStringLiteral("PRP_NO"), QStringLiteral("PRP_DIV_NO")));
    EXPECT_EQ(Int(QStringLiteral("select PRP_DIV_NO from POSPER where PRP_NO = :No"), 22), 0);

    // Two rows selected by cell (the grid selects cells, not rows): both change.
    list.Close();
    list.Open();
    TQueryModel model(&list);
    QTableView grid;
    model.AttachView(&grid);
    grid.setSelectionBehavior(QAbstractItemView::SelectItems);
    grid.setSelectionMode(QAbstractItemView::ExtendedSelection);
    // Rows 0 and 2 are 21 and 23, each selected through a different column. An action that asked
    // the selection for complete rows would find none here, since no row has all its cells
    // selected.
    grid.selectionModel()->select(model.index(0, 1), QItemSelectionModel::Select);
    grid.selectionModel()->select(model.index(2, 0), QItemSelectionModel::Select);
    Dialogs_.QueueAnswer(QMessageBox::Yes);
    EXPECT_TRUE(AttachToDivision(&grid, list, QStringLiteral("POSPER"), QStringLiteral("PRP_NO"),
                                 QStringLiteral("PRP_DIV_NO")));
    // Two rows and not three: 22 lies between the selected ones and holds the cursor's earlier
    // place, yet it stays detached.
    EXPECT_EQ(Int(QStringLiteral("select count(*) from POSPER where PRP_DIV_NO = :No"), 4), 2);
    EXPECT_EQ(Int(QStringLiteral("select PRP_DIV_NO from POSPER where PRP_NO = :No"), 21), 4);
    EXPECT_EQ(Int(QStringLiteral("select PRP_DIV_NO from POSPER where PRP_NO = :No"), 23), 4);

    // No division chosen in the navigator: attaching would only detach under a question naming
    // "<>", so the user is told what is missing and nothing changes; detaching needs none.
    NavigatorState().CurDivNo = 0;
    NavigatorState().CurDivName.clear();
    Dialogs_.Clear();
    EXPECT_FALSE(AttachToDivision(&grid, list, QStringLiteral("POSPER"), QStringLiteral("PRP_NO"),
                                  QStringLiteral("PRP_DIV_NO")));
    EXPECT_EQ(Dialogs_.ShownTexts(),
              QStringList{QStringLiteral("Подразделение для прикрепления не выбрано. Выберите "
                                         "подразделение в навигаторе.")});
    // Still the two rows from before, so the refusal came ahead of any update.
    EXPECT_EQ(Int(QStringLiteral("select count(*) from POSPER where PRP_DIV_NO = :No"), 4), 2);
    // The selection is made afresh, so the detach does not depend on what the earlier attach left
    // selected in the grid.
    grid.selectionModel()->select(model.index(0, 1), QItemSelectionModel::Select);
    grid.selectionModel()->select(model.index(2, 0), QItemSelectionModel::Select);
    Dialogs_.QueueAnswer(QMessageBox::Yes);
    EXPECT_TRUE(DetachFromDivision(&grid, list, QStringLiteral("POSPER"), QStringLiteral("PRP_NO"),
                                   QStringLiteral("PRP_DIV_NO")));
    EXPECT_EQ(Int(QStringLiteral("select count(*) from POSPER where PRP_DIV_NO = :No"), 4), 0);

    // An empty result has no current row to fall back on. The action must say so and return before
    // it asks its question, so no answer is queued.
    TQuery empty(Db());
    empty.SetSql(QStringLiteral("select PRP_NO from POSPER where PRP_NO < 0"));
    empty.Open();
    Dialogs_.Clear();
    EXPECT_FALSE(AttachToDivision(nullptr, empty, QStringLiteral("POSPER"),
                                  QStringLiteral("PRP_NO"), QStringLiteral("PRP_DIV_NO")));
    EXPECT_EQ(Dialogs_.ShownTexts(),
              QStringList{QStringLiteral("Список для выполнения действия пуст")});
}

TEST_P(NavTest, PresetsFollowTheUsersSettings)
{
    SmallTree();
    QCheckBox box;
    QLineEdit name;
    TFilterOptions opt;
    opt.DocByDiv = 0;
    opt.DivNo = 2;
    double div = 3;
    // div is passed by reference and can be changed by the preset. Here the caller's 3 is kept and
    // its name shown, but the box stays clear because DocByDiv is 0.
    InitDocDivFilter(div, &box, &name, opt);
    EXPECT_FALSE(box.isChecked()); // the setting wins over the caller's division
    EXPECT_EQ(name.text(), QStringLiteral("Кабинет 3"));

    opt.DocByDiv = 1;
    div = 0;
    InitDocDivFilter(div, &box, &name, opt);
    // With no division from the caller, the user's own one from the options is used and written
    // back to the variable: 0 becomes 2.
    EXPECT_EQ(div, 2);
    EXPECT_TRUE(box.isChecked());
    EXPECT_EQ(name.text(), QStringLiteral("Терапия"));

    // Grants exactly one function and denies the others, so the locked box below can come only
    // from this right.
    SetUserFunctionChecker([](int n) { return n == 100020; });
    QCheckBox divBox;
    double jobDiv = 0;
    double cab = 0;
    opt.JobByDiv = 0;
    // The unused widgets are passed as null, so this preset has to cope with a form that lacks
    // them. JobByDiv is 0, yet with the right granted the box is ticked and disabled and the
    // division becomes 2.
    InitJobDivCabFilter(jobDiv, cab, &divBox, nullptr, nullptr, nullptr, opt);
    EXPECT_EQ(jobDiv, 2);
    EXPECT_TRUE(divBox.isChecked());
    EXPECT_FALSE(divBox.isEnabled());
}

// --- projects
// --------------------------------------------------------------------------------------

TEST_P(NavTest, ProjectsWalkTwoLevelsDownAndOneUp)
{
    Con(201, 0, QStringLiteral("Стройка"), 1);
    Con(202, 201, QStringLiteral("Корпус А"), 1);
    Con(203, 202, QStringLiteral("Этаж 1"));
    Con(204, 0, QStringLiteral("Ремонт"));
    TConList con(Db());
    // Lists the level as the user sees it, with the row numbered -1 shown as "..". It runs the
    // query's cursor to the end, so a test that needs a certain row afterwards has to position it
    // again.
    const auto names = [&con] {
        QStringList out;
        TQuery& q = con.TabConQuery();
        for (q.First(); !q.Eof(); q.Next())
            out << (q.FieldByName(QStringLiteral("CNT_NO")).AsInteger() == -1
                        ? QStringLiteral("..")
                        : q.FieldByName(QStringLiteral("CNT_NAME")).AsString());
        return out;
    };
    con.RefreshCon();
    EXPECT_EQ(names(), (QStringList{QStringLiteral("Стройка"), QStringLiteral("Ремонт")}));
    con.Up(); // at the top: nothing
    EXPECT_EQ(con.ConLevel, 0);

    ASSERT_TRUE(con.TabConQuery().Locate(QStringLiteral("CNT_NO"), 201));
    con.Down();
    EXPECT_EQ(names(), (QStringList{QStringLiteral(".."), QStringLiteral("Корпус А")}));
    ASSERT_TRUE(con.TabConQuery().Locate(QStringLiteral("CNT_NO"), 202));
    con.Down();
    // ConLevel is the project whose children are listed and ConPrevLevel the one above it, where
    // Up leads. At the top the level is 0.
    EXPECT_EQ(con.ConLevel, 202);
    EXPECT_EQ(con.ConPrevLevel, 201);
    EXPECT_EQ(names(), (QStringList{QStringLiteral(".."), QStringLiteral("Этаж 1")}));
    con.TabConQuery().First();
    // The path joins the projects walked through and ends with the current row, so the text
    // depends on the cursor as well as on the level.
    EXPECT_EQ(con.PathText(), QStringLiteral(" > Стройка > Корпус А > .."));
    con.Down(); // on the ".." row "down" does nothing
    EXPECT_EQ(con.ConLevel, 202);

    con.Up();
    EXPECT_EQ(con.ConLevel, 201);
    EXPECT_EQ(con.ConPrevLevel, 0);
    EXPECT_EQ(names(), (QStringList{QStringLiteral(".."), QStringLiteral("Корпус А")}));
    // After going up, the project just left is the current row, so the user can step down again
    // from the same place. The path therefore ends with its name.
    EXPECT_EQ(con.CurrentNo(), 202);
    EXPECT_EQ(con.PathText(), QStringLiteral(" > Стройка > Корпус А"));

    // The ".." row's double click goes up as well.
    con.TabConQuery().First();
    con.Step();
    EXPECT_EQ(con.ConLevel, 0);
    EXPECT_TRUE(con.ConPath.isEmpty());
}

TEST_P(NavTest, ProjectsInsertDeleteCutAndPasteKeepTheCounters)
{
    Con(201, 0, QStringLiteral("Стройка"), 1);
    Con(202, 201, QStringLiteral("Корпус А"), 1);
    Con(203, 202, QStringLiteral("Этаж 1"));
    TConList con(Db());
    con.RefreshCon();
    con.TabConQuery().Locate(QStringLiteral("CNT_NO"), 201);
    con.Down();

    // A new project at this level through the plain project editor.
    Runner.Queue([](QDialog* d) {
        // The form is reached by object names only, so the test does not need its class. The names
        // "NameE" and "OKBtn" have to stay as they are.
        auto* name = d->findChild<QLineEdit*>(QStringLiteral("NameE"));
        EXPECT_NE(name, nullptr);
        TypeText(name, QStringLiteral("Корпус Б"));
        d->findChild<QPushButton*>(QStringLiteral("OKBtn"))->click();
        return 0;
    });
    ASSERT_TRUE(con.Insert());
    // Insert reports only success, so the new key is looked up by the name, which no other project
    // here has.
    const double added =
        SelectFloat(QStringLiteral("select CNT_NO from CONTRACTS where CNT_NAME = :N"),
                    {{QStringLiteral("N"), QStringLiteral("Корпус Б")}});
    EXPECT_EQ(Int(QStringLiteral("select CNT_CNT_NO from CONTRACTS where CNT_NO = :No"), added),
              201);
    EXPECT_EQ(Int(QStringLiteral("select CNT_TYPE from CONTRACTS where CNT_NO = :No"), added), 2);
    // 201 was stored with one child and now counts two. The parent of the new project was taken
    // from the current level.
    EXPECT_EQ(ConChilds(201), 2);

    // A project with sub-projects is not deleted; the ".." row is neither.
    con.TabConQuery().Locate(QStringLiteral("CNT_NO"), 202);
    Dialogs_.Clear();
    EXPECT_FALSE(con.Delete());
    EXPECT_EQ(Dialogs_.ShownTexts(),
              QStringList{QStringLiteral("Проект содержит вложенные подпроекты. Чтобы удалить "
                                         "проект, сначала удалите все вложенные в него "
                                         "подпроекты.")});
    con.TabConQuery().First();
    EXPECT_FALSE(con.Delete());

    // Cut 202 and paste it into its own child's level: refused.
    con.TabConQuery().Locate(QStringLiteral("CNT_NO"), 202);
    // Cut only remembers the project. Its parent and both counters change at the paste, so the
    // list can be walked in between.
    ASSERT_TRUE(con.Cut());
    con.Down();
    EXPECT_EQ(con.ConLevel, 202);
    Dialogs_.Clear();
    EXPECT_FALSE(con.Paste());
    // The level is now 202 itself, so the paste would make the project its own parent.
    EXPECT_EQ(Dialogs_.ShownTexts(), QStringList{MoveIntoOwnSubtreeText});
    con.TabConQuery().Locate(QStringLiteral("CNT_NO"), 203);
    con.Down();
    // One level deeper, in 203, the target is a child of the cut project. A check of the direct
    // target alone would let this through, so the chain above it has to be followed. The refusals
    // also keep the cut, which is pasted later.
    EXPECT_FALSE(con.Paste());
    EXPECT_EQ(Int(QStringLiteral("select CNT_CNT_NO from CONTRACTS where CNT_NO = :No"), 202), 201);

    // To the top: both counters follow.
    con.Up();
    // Three steps are needed from 203: to 202, to 201 and to the top.
    con.Up();
    con.Up();
    EXPECT_EQ(con.ConLevel, 0);
    ASSERT_TRUE(con.Paste());
    EXPECT_EQ(Int(QStringLiteral("select CNT_CNT_NO from CONTRACTS where CNT_NO = :No"), 202), 0);
    // Back from 2 to 1: 202 has left, and the project added above remains.
    EXPECT_EQ(ConChilds(201), 1);
    EXPECT_FALSE(con.Paste()); // the cut is forgotten

    // Deleting a sub-project lowers the counter of the level's project.
    con.TabConQuery().Locate(QStringLiteral("CNT_NO"), 202);
    con.Down();
    con.TabConQuery().Locate(QStringLiteral("CNT_NO"), 203);
    Dialogs_.QueueAnswer(QMessageBox::Yes);
    EXPECT_TRUE(con.Delete());
    // The paste left 202 its own child and its counter of 1. Deleting 203 from inside that level
    // brings it to 0.
    EXPECT_EQ(ConChilds(202), 0);
    EXPECT_FALSE(Db()->InTransaction());
}

TEST_P(NavTest, ProjectDeleteIsRefusedByEachReferenceCheck)
{
    struct Case
    {
        const char* insert;
        const char* message;
    };
    // The last case adds a child row of type 1, a contract. The project's own counter stays 0, so
    // the message about sub-projects does not come first and the contracts check is reached.
    const Case cases[] = {
        {"insert into OLICNT (OCN_CNT_NO) values (:No)",
         "Удаление невозможно. На указанный ПРОЕКТ ссылаются ГРУППЫ ОРГАНИЗАЦИЙ"},
        {"insert into PLICNT (PCN_CNT_NO) values (:No)",
         "Удаление невозможно. На указанный ПРОЕКТ ссылаются ГРУППЫ ПЕРСОН"},
        {"insert into ALICNT (ACN_CNT_NO) values (:No)",
         "Удаление невозможно. На указанный ПРОЕКТ ссылаются ГРУППЫ КОНТАКТОВ И ЗАДАЧ"},
        {"insert into DLICNT (DCN_CNT_NO) values (:No)",
         "Удаление невозможно. На указанный ПРОЕКТ ссылаются ПАПКИ ДОКУМЕНТОВ"},
        {"insert into PALCNT (PCN_CNT_NO, PCN_PAL_NO) values (:No, 1)",
         "Удаление невозможно. На указанный ПРОЕКТ ссылаются КНИГИ ПЛАТЕЖНЫХ ОПЕРАЦИЙ (СТАТЬИ "
         "ДОХОДОВ И РАСХОДОВ)"},
        {"insert into CONTRACTS (CNT_NO, CNT_CNT_NO, CNT_TYPE) values (999, :No, 1)",
         "Удаление невозможно. На указанный ПРОЕКТ ссылаются ДОГОВОРЫ"},
    };
    TConList con(Db());
    int no = 300;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        ++no;
        Con(no, 0, QStringLiteral("Проект"));
        ExecSqlText(QString::fromUtf8(c.insert), {{QStringLiteral("No"), no}});
        // The row was inserted behind the list's back, so the query must be read again before
        // Locate can find it.
        con.RefreshCon();
        ASSERT_TRUE(con.TabConQuery().Locate(QStringLiteral("CNT_NO"), no));
        Dialogs_.Clear();
        EXPECT_FALSE(con.Delete());
        EXPECT_EQ(Dialogs_.ShownTexts(), QStringList{QString::fromUtf8(c.message)});
        EXPECT_EQ(Int(QStringLiteral("select count(*) from CONTRACTS where CNT_NO = :No"), no), 1);
    }
}

// --- the panel
// -------------------------------------------------------------------------------------

// A list window that follows the navigator: counts its refreshes and lists the staff positions of
// the navigator's division.
class TFakeList : public QWidget, public INavigatorFollower
{
public:
    int Refreshes = 0;
    std::set<int> Rows;
    // Builds its statement the way a real list window does, from the navigator's global state. The
    // panel must therefore store the new filter before it calls this, or Rows would show the
    // previous choice.
    void NavigatorRefresh() override
    {
        ++Refreshes;
        QString tables = QStringLiteral("from POSPER");
        AddMainDivTable(tables);
        TQuery q(MainDatabase());
        q.SetSql(QStringLiteral("select PRP_NO ") + tables + QStringLiteral(" where (1 = 1)"));
        AddMainDivFilter(q, QStringLiteral("PRP_DIV_NO"));
        q.Open();
        Rows.clear();
        for (; !q.Eof(); q.Next())
            Rows.insert(q.Fields(0).AsInteger());
    }
};

// Fixture for the panel itself. The panel asks its surroundings through callbacks, and these read
// the fields below at the moment of the call. A test can thus change the rights, the active code
// or the windows after SetUp without wiring the panel again.
class NavPanelTest : public NavTest
{
protected:
    void SetUp() override
    {
        NavTest::SetUp();
        Panel = std::make_unique<TNavigator>();
        Panel->SetDatabase(Db());
        Panel->AllDivisions = [this] { return All; };
        Panel->OwnDivNo = [this] { return Own; };
        Panel->ActiveFormCode = [this] { return Code; };
        Panel->SlotWindow = [this](int slot) -> QWidget* {
            auto it = Windows.find(slot);
            return it == Windows.end() ? nullptr : it->second;
        };
    }
    void TearDown() override
    {
        // The panel goes first, while the database, the data module and the dialogs it works with
        // still exist.
        Panel.reset();
        NavTest::TearDown();
    }
    // Finds only nodes already in the tree. A sub-division has none until its parent has been
    // expanded.
    QTreeWidgetItem* Node(double divNo) { return DivTree::FindNode(Panel->TreeView, divNo); }
    // The user's click on a node, as the mouse gives it.
    void Click(QTreeWidgetItem* node)
    {
        // A mouse click needs a laid-out widget: the item's rectangle is computed from the
        // viewport, so the panel is given a size and shown once.
        if (!Panel->isVisible()) {
            Panel->resize(260, 480);
            Panel->show();
        }
        // An item scrolled out of sight has a rectangle outside the viewport, and the click would
        // miss it.
        Panel->TreeView->scrollToItem(node);
        QTest::mouseClick(Panel->TreeView->viewport(), Qt::LeftButton, {},
                          Panel->TreeView->visualItemRect(node).center());
    }

    std::unique_ptr<TNavigator> Panel;
    bool All = true;
    double Own = 0;
    // The default names no entry in Windows, so SlotWindow gives null and the panel has nothing to
    // refresh until a test sets another code.
    int Code = 27;
    // Maps an active form code to its window. The pointers are not owned: the tests fill in
    // windows they create themselves.
    std::map<int, QWidget*> Windows;
};

TEST_P(NavPanelTest, OneRefreshPerFilterChange)
{
    SmallTree();
    TFakeList divisions; // code 10: division changes only
    TFakeList both;      // code 13: division and project changes
    TFakeList projects;  // code 42: project changes only
    Windows = {{10, &divisions}, {13, &both}, {42, &projects}};
    Panel->AfterLogin();
    // Switched off so that the click on a node in the table changes the division alone and does
    // not tick the filter too.
    Panel->AutoFilterItem->setChecked(false);

    struct Case
    {
        const char* what;
        int code;
        std::function<void()> act;
        TFakeList* window;
        int refreshes;
    };
    QCheckBox* byDiv = Panel->ByDivCB;
    QCheckBox* byChild = Panel->ByChildCB;
    QCheckBox* byCnt = Panel->ByCntCB;
    // The steps build on each other, so their order matters: each starts with the boxes as the one
    // before left them. Several clicks change two boxes at once, such as "by project" clearing "by
    // division", and a refresh for each box would run the window's query twice.
    const Case cases[] = {
        {"tick by division, (+) ticked", 10, [&] { byDiv->click(); }, &divisions, 1},
        {"untick by division, (+) follows", 10, [&] { byDiv->click(); }, &divisions, 1},
        {"tick by division, (+) was cleared", 10, [&] { byDiv->click(); }, &divisions, 1},
        {"(+) alone", 10, [&] { byChild->click(); }, &divisions, 1},
        {"a division node clicked", 10, [&] { Click(Node(4)); }, &divisions, 1},
        {"by project clears by division: one refresh of a window of both", 13,
         [&] { byCnt->click(); }, &both, 1},
        {"by division clears by project", 13, [&] { byDiv->click(); }, &both, 1},
        {"a division change is nothing to a projects-only window", 42, [&] { byChild->click(); },
         &projects, 0},
        {"by project for a projects-only window", 42, [&] { byCnt->click(); }, &projects, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Code = c.code;
        // The windows are shared by several steps, so the difference is checked and not the
        // running total.
        const int before = c.window->Refreshes;
        c.act();
        EXPECT_EQ(c.window->Refreshes - before, c.refreshes);
    }
    EXPECT_FALSE(byDiv->isChecked() && byCnt->isChecked());

    // The active code can name a window that is gone: nothing happens.
    Windows.erase(10);
    Code = 10;
    byChild->click();
    Panel->RefreshActiveForm();
}

TEST_P(NavPanelTest, AListNarrowsToTheChosenDivision)
{
    SmallTree();
    for (const auto& [prp, div] : std::map<int, int>{{11, 1}, {12, 2}, {13, 3}, {14, 4}})
        ExecSqlText(QStringLiteral("insert into POSPER (PRP_NO, PRP_DIV_NO) values (:P, :D)"),
                    {{QStringLiteral("P"), prp}, {QStringLiteral("D"), div}});
    TFakeList list;
    Windows = {{10, &list}};
    Code = 10;
    Panel->AfterLogin();
    ASSERT_EQ(Panel->TreeView->topLevelItemCount(), 2);
    // Children load once, when their parent is first expanded.
    QTreeWidgetItem* clinic = Node(1);
    ASSERT_EQ(clinic->childCount(), 1);
    // The parent carries one dummy child, which lets it be expanded before its real children have
    // been read.
    EXPECT_TRUE(DivTree::IsPlaceholder(clinic->child(0)));
    clinic->setExpanded(true);
    clinic->setExpanded(false);
    clinic->setExpanded(true);
    // Still one child after a second expansion: the real node replaced the dummy, and opening the
    // branch again did not append it twice.
    ASSERT_EQ(clinic->childCount(), 1);
    EXPECT_EQ(clinic->child(0)->text(0), QStringLiteral("Терапия"));

    // The auto-filter ticks "По подразделению" on a click; "(+)" brings the sub-divisions.
    EXPECT_FALSE(Panel->ByDivCB->isChecked());
    Click(Node(4));
    EXPECT_TRUE(Panel->ByDivCB->isChecked());
    EXPECT_EQ(list.Rows, (std::set<int>{14}));
    Panel->TreeView->setCurrentItem(clinic);
    // The filter is on by now, so a change of the current node is enough. Division 1 with its
    // branch 2 and 3 gives 11, 12 and 13.
    EXPECT_EQ(list.Rows, (std::set<int>{11, 12, 13}));
    Panel->ByChildCB->click();
    EXPECT_EQ(list.Rows, (std::set<int>{11}));
    Panel->TreeView->setCurrentItem(Node(4));
    EXPECT_EQ(list.Rows, (std::set<int>{14}));

    // Move the branch "Терапия" below "Склад" through the panel: the list follows.
    Panel->TreeView->setCurrentItem(Node(2));
    // Like the projects' cut, this only marks the division. The target is whatever node is current
    // at the paste.
    Panel->CutDiv();
    Panel->TreeView->setCurrentItem(Node(4));
    Dialogs_.QueueAnswer(QMessageBox::Yes);
    Panel->PasteDiv(true);
    EXPECT_EQ(DivParent(2), 4);
    Panel->ByChildCB->click();
    Panel->TreeView->setCurrentItem(Node(4));
    // The box was unticked before, so the click brings the sub-divisions back. The branch is now 4
    // > 2 > 3, and rows 14, 12 and 13 follow from the rewritten closure.
    EXPECT_EQ(list.Rows, (std::set<int>{12, 13, 14}));
}

// Only the user's click sets the filter by itself: a node made current by the keys or by the
// program (the tree shown or reloaded) moves the current division, and the list follows it only
// while the filter is on.
TEST_P(NavPanelTest, OnlyAClickTicksTheFilterByItself)
{
    SmallTree();
    TFakeList list;
    Windows = {{10, &list}};
    Code = 10;
    Panel->AfterLogin();
    struct TCase
    {
        const char* What;
        std::function<void()> Act;
        double CurDivNo;
        bool Ticked;
        int Refreshes;
    };
    // One continuing session: each entry expects the state that the earlier ones led to. The key
    // moves from 4 to 1 because the branch of 1 is closed and the two top nodes are neighbours.
    // The user's click changes the division and ticks the box, yet causes a single refresh.
    const TCase cases[] = {
        {"made current by the program", [&] { Panel->TreeView->setCurrentItem(Node(4)); }, 4, false,
         0},
        {"the tree shown",
         [&] {
             Panel->resize(260, 480);
             Panel->show();
         },
         4, false, 0},
        {"a key moves up", [&] { QTest::keyClick(Panel->TreeView, Qt::Key_Up); }, 1, false, 0},
        {"the tree reloaded", [&] { Panel->RefreshDivTree(); }, 1, false, 0},
        {"a click", [&] { Click(Node(4)); }, 4, true, 1},
        {"a key moves up while ticked", [&] { QTest::keyClick(Panel->TreeView, Qt::Key_Up); }, 1,
         true, 1},
        {"unticked by the user", [&] { Panel->ByDivCB->click(); }, 1, false, 1},
        {"a click without the auto-filter",
         [&] {
             Panel->AutoFilterItem->setChecked(false);
             Click(Node(4));
         },
         4, false, 0},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.What);
        const int before = list.Refreshes;
        c.Act();
        EXPECT_EQ(NavigatorState().CurDivNo, c.CurDivNo);
        EXPECT_EQ(Panel->ByDivCB->isChecked(), c.Ticked);
        // The box and the global state must agree, as the list windows read only the state.
        EXPECT_EQ(NavigatorState().ByDiv, c.Ticked);
        EXPECT_EQ(list.Refreshes - before, c.Refreshes);
    }
}

TEST_P(NavPanelTest, InsertNodesAtTheSameLevelAndBelow)
{
    Panel->AfterLogin();
    ASSERT_EQ(Panel->TreeView->topLevelItemCount(), 0);
    // An empty tree takes a top division.
    Runner.Queue(NameDivision(QStringLiteral("Клиника")));
    // With no node to stand beside, the parent is 0. Without that special case the first division
    // could never be entered here.
    Panel->InsDiv(false);
    ASSERT_EQ(Panel->TreeView->topLevelItemCount(), 1);
    const double top = DivTree::Rec(Panel->TreeView->topLevelItem(0)).DivNo;
    EXPECT_EQ(DivParent(top), 0);

    Runner.Queue(NameDivision(QStringLiteral("Терапия")));
    // True inserts below the current node, false beside it. The new node becomes current, which is
    // why the next insert with true lands one level deeper.
    Panel->InsDiv(true);
    QTreeWidgetItem* therapy = Panel->TreeView->currentItem();
    ASSERT_NE(therapy, nullptr);
    EXPECT_EQ(therapy->text(0), QStringLiteral("Терапия"));
    EXPECT_EQ(therapy->parent(), Panel->TreeView->topLevelItem(0));
    EXPECT_EQ(DivChilds(top), 1);

    Runner.Queue(NameDivision(QStringLiteral("Кабинет")));
    Panel->InsDiv(true);
    const double cabinet = NavigatorState().CurDivNo;
    // The cabinet lies two levels below the top division, so this pair shows that the closure rows
    // reach beyond the direct parent.
    EXPECT_EQ(Closure().count({top, int(cabinet)}), 1u);
    Runner.Queue(NameDivision(QStringLiteral("Процедурная")));
    Panel->InsDiv(false);
    // The current node was the cabinet, so "beside it" means the same parent, the therapy
    // division.
    EXPECT_EQ(DivParent(NavigatorState().CurDivNo), DivTree::Rec(therapy).DivNo);
    EXPECT_EQ(therapy->childCount(), 2);
    // Neither the inserts nor an edit touch the filters: only the user does.
    Runner.Queue(NameDivision(QStringLiteral("Процедурная 2")));
    Panel->UpdDiv();
    EXPECT_FALSE(Panel->ByDivCB->isChecked());
    EXPECT_FALSE(NavigatorState().ByDiv);

    // Nothing selected on a tree with rows: the user is told to choose.
    Panel->TreeView->setCurrentItem(nullptr);
    Dialogs_.Clear();
    Panel->InsDiv(false);
    EXPECT_EQ(Dialogs_.ShownTexts(),
              QStringList{QStringLiteral("Сначала выделите любую запись на том уровне иерархии, "
                                         "куда вы хотите добавить новое подразделение.")});
    Panel->UpdDiv();
    EXPECT_EQ(Dialogs_.ShownTexts().last(),
              QStringLiteral("Запись для редактирования не выделена."));
}

// A new division stands among its siblings by code at once, as the next reload lists it.
TEST_P(NavPanelTest, NewDivisionTakesItsPlaceByCode)
{
    SmallTree();
    Panel->AfterLogin();
    // Unlike NameDivision this also types a code, since the code decides the place among the
    // siblings.
    const auto named = [](const QString& code, const QString& name) {
        return [code, name](QDialog* d) {
            auto* form = qobject_cast<TDivTwoForm*>(d);
            EXPECT_NE(form, nullptr);
            if (!form)
                return 2;
            form->CodeE->clear();
            TypeText(form->CodeE, code);
            form->NameE->clear();
            TypeText(form->NameE, name);
            form->OKBtn->click();
            return 0;
        };
    };
    const auto topTexts = [](QTreeWidget* tree) {
        QStringList out;
        for (int i = 0; i < tree->topLevelItemCount(); ++i)
            out << tree->topLevelItem(i)->text(0);
        return out;
    };
    const auto childTexts = [](QTreeWidgetItem* parent) {
        QStringList out;
        for (int i = 0; i < parent->childCount(); ++i)
            out << parent->child(i)->text(0);
        return out;
    };
    // The same level as "Клиника" (1), code 5: after "Склад" (4), not before the selected node.
    Panel->TreeView->setCurrentItem(Node(1));
    Runner.Queue(named(QStringLiteral("5"), QStringLiteral("Аптека")));
    Panel->InsDiv(false);
    EXPECT_EQ(topTexts(Panel->TreeView),
              (QStringList{QStringLiteral("Клиника"), QStringLiteral("Склад"),
                           QStringLiteral("Аптека")}));
    EXPECT_EQ(Panel->TreeView->currentItem()->text(0), QStringLiteral("Аптека"));
    // Below "Клиника", code 3: after "Терапия" (2), not as the first child.
    QTreeWidgetItem* clinic = Node(1);
    // Loads the real children first, so that the new node is placed among them and not next to the
    // dummy child.
    clinic->setExpanded(true);
    Panel->TreeView->setCurrentItem(clinic);
    Runner.Queue(named(QStringLiteral("3"), QStringLiteral("Хирургия")));
    Panel->InsDiv(true);
    EXPECT_EQ(childTexts(clinic),
              (QStringList{QStringLiteral("Терапия"), QStringLiteral("Хирургия")}));
    EXPECT_EQ(NavigatorState().CurDivName, QStringLiteral("Хирургия"));
}

TEST_P(NavPanelTest, InPlaceRenameStoresTheNameOrPutsTheOldOneBack)
{
    SmallTree();
    Panel->AfterLogin();
    QTreeWidgetItem* store = Node(4);
    // Changing an item's text emits the tree's itemChanged signal, as finishing an in-place edit
    // does, so the rename can be driven without opening an editor.
    store->setText(0, QStringLiteral("Склад 'Б'"));
    EXPECT_EQ(SelectStr(QStringLiteral("select DIV_NAME from DIVISIONS where DIV_NO = 4")),
              QStringLiteral("Склад 'Б'"));
    EXPECT_EQ(DivTree::Rec(store).Name, QStringLiteral("Склад 'Б'"));
    // An empty name is refused. The node must get its stored name back, or tree and table would
    // differ until the next reload.
    store->setText(0, QString());
    EXPECT_EQ(store->text(0), QStringLiteral("Склад 'Б'"));
    EXPECT_EQ(SelectStr(QStringLiteral("select DIV_NAME from DIVISIONS where DIV_NO = 4")),
              QStringLiteral("Склад 'Б'"));
}

TEST_P(NavPanelTest, AUserWithoutTheRightFirstSeesHisOwnDivision)
{
    SmallTree();
    // The panel asks for these at login, so they have to be set before AfterLogin.
    All = false;
    Own = 2;
    Panel->AfterLogin();
    ASSERT_EQ(Panel->TreeView->topLevelItemCount(), 1);
    EXPECT_EQ(Panel->TreeView->topLevelItem(0)->text(0), QStringLiteral("Терапия"));
    // Later reloads show the divisions under his division's parent.
    Panel->RefreshDivTree();
    // The two loads choose their rows differently, but here they agree: the parent of 2 is 1, and
    // 2 is its only child.
    ASSERT_EQ(Panel->TreeView->topLevelItemCount(), 1);
    EXPECT_EQ(Panel->TreeView->topLevelItem(0)->text(0), QStringLiteral("Терапия"));
}

// --- the division editor and picker
// ------------------------------------------------------------------

TEST_P(NavTest, KeyWordUnlocksTheParentOnlyForTheAdministrator)
{
    SmallTree();
    for (bool admin : {false, true}) {
        SCOPED_TRACE(admin);
        IsAdmin = admin;
        // Starts as the opposite of what is expected, so a script that never ran fails the test.
        bool unlocked = !admin;
        Runner.Queue([&unlocked](QDialog* d) {
            auto* form = qobject_cast<TDivTwoForm*>(d);
            TypeText(form->NameE, QStringLiteral("=VAREZURO"));
            unlocked = form->ParentUnlocked();
            // Cancels the dialog, so the typed text is never stored as the division's name and the
            // second pass starts from the same row.
            return 2;
        });
        UpdDivRecord(3);
        EXPECT_EQ(unlocked, admin);
    }
}

TEST_P(NavTest, EditorRefusesMissingFieldsAndStoresNothingUnchanged)
{
    SmallTree();
    // OK without a change: nothing to store.
    Runner.Queue([](QDialog* d) {
        static_cast<TDivTwoForm*>(d)->OKBtn->click();
        return 0;
    });
    // False means that nothing was stored, even though the user pressed OK.
    EXPECT_FALSE(UpdDivRecord(3));
    // An empty name keeps the dialog open with the message.
    int stillOpen = -1;
    Runner.Queue([&stillOpen](QDialog* d) {
        auto* form = static_cast<TDivTwoForm*>(d);
        form->NameE->clear();
        // QLineEdit::clear() does not emit textEdited, which Qt keeps for changes made by the
        // user. The signal is sent by hand so that the editor counts the field as changed;
        // otherwise OK could pass as "nothing to store", as in the first part.
        Q_EMIT form->NameE->textEdited(QString());
        form->OKBtn->click();
        stillOpen = form->isVisible();
        return 2;
    });
    UpdDivRecord(3);
    // The value tells three cases apart: 1 for a dialog still open, 0 for a closed one and -1 for
    // a script that never ran.
    EXPECT_EQ(stillOpen, 1);
    EXPECT_TRUE(Dialogs_.ShownTexts().contains(
        QStringLiteral("Введите все подчеркнутые поля. Для отказа от ввода нажмите \"Отмена\"")));
    EXPECT_EQ(SelectStr(QStringLiteral("select DIV_NAME from DIVISIONS where DIV_NO = 3")),
              QStringLiteral("Кабинет 3"));
}

TEST_P(NavTest, PickerHonoursTheRightAndCancelKeepsTheName)
{
    SmallTree();
    QLineEdit name;
    name.setText(QStringLiteral("прежнее"));

    // With right 100022: the top divisions, children on expanding.
    SetUserFunctionChecker([](int n) { return n == 100022; });
    Runner.Queue([](QDialog* d) {
        auto* form = static_cast<TDivSelForm*>(d);
        EXPECT_EQ(form->TreeView->topLevelItemCount(), 2);
        QTreeWidgetItem* clinic = DivTree::FindNode(form->TreeView, 1);
        // Expanding must come before child(0) is used, because until then that child is not the
        // real division.
        clinic->setExpanded(true);
        form->TreeView->setCurrentItem(clinic->child(0));
        form->findChild<QPushButton*>(QStringLiteral("OKBtn"))->click();
        return 0;
    });
    int ok = -1;
    // Returns the key of the picked division, reports OK through the second argument and writes
    // the name into the edit.
    EXPECT_EQ(PickDivision(&name, ok), 2);
    EXPECT_EQ(ok, 1);
    EXPECT_EQ(name.text(), QStringLiteral("Терапия"));

    // Without it: his own division alone; a cancel leaves the name.
    SetUserFunctionChecker({});
    Runner.Queue([](QDialog* d) {
        auto* form = static_cast<TDivSelForm*>(d);
        EXPECT_EQ(form->TreeView->topLevelItemCount(), 0); // no settings module: no division
        return 2;
    });
    // A cancel gives 0 for both the key and ok. The edit keeps the name from the first pick, so
    // callers have to look at ok before they take the key.
    EXPECT_EQ(PickDivision(&name, ok), 0);
    EXPECT_EQ(ok, 0);
    EXPECT_EQ(name.text(), QStringLiteral("Терапия"));
}

// The main window asks the active list window only while that window exists: the active code
// stays as it was when a workplace frees its windows.
TEST_P(NavTest, MainWindowRefreshesOnlyAnExistingWindow)
{
    struct TCounting : QWidget, INavigatorFollower
    {
        int Refreshes = 0;
        void NavigatorRefresh() override { ++Refreshes; }
    };
    TMainForm main;
    auto* list = new TCounting;
    // The window is created on the heap because the test deletes it later while it is still
    // attached to slot 13.
    FormsRegistry().AttachWindow(13, list);
    MainState().ActiveFormCode = 13;
    main.RefreshActiveForm();
    main.RefreshForProject();
    // One refresh from each of the two calls: this window is served by the general one and by the
    // one for a project change.
    EXPECT_EQ(list->Refreshes, 2);
    MainState().ActiveFormCode = 9; // a window that was never created
    main.RefreshActiveForm();
    EXPECT_EQ(list->Refreshes, 2);
    delete list;
    // The code again names the slot whose window was just deleted. The registry has to notice the
    // deletion itself, as nothing detaches the window; a pointer kept there would be called after
    // its object is gone.
    MainState().ActiveFormCode = 13;
    main.RefreshActiveForm(); // gone: nothing happens
    main.RefreshForProject();
    EXPECT_FALSE(FormsRegistry().Created(13));
}

// Parameterised tests run only through an instantiation. Each fixture needs its own, since the one
// for NavTest does not cover the tests declared on NavPanelTest.
KV_INSTANTIATE_ENGINES(NavTest);
KV_INSTANTIATE_ENGINES(NavPanelTest);

} // namespace
