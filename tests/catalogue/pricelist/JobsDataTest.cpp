// Writes of the price list: deleting an item, memberships, the group tree and its counters, the
// prime cost read from the norms.

#include "JobsFixture.h"

namespace {

// Runs the functions that write the price list directly against a test database and judges them by
// reading the tables back with SQL as well as by what they return. AddJob and the query helpers
// come from the base fixture; the two readers added here show a group's stored subgroup counter
// and its parent. Trees are built from the top down, because a new group is given its parent's
// number, and the parent's counter has to follow inserts, moves and deletes. Group number 0 stands
// for the top level, while JliUpRowNo is a special row that takes no items and can be neither
// moved nor deleted.
class JobsDataTest : public TJobsTest
{
protected:
    // Reads the counter kept in the group's own row instead of counting its child rows, so a write
    // that changes the tree but forgets the counter shows up here.
    int Childs(qint64 group)
    {
        return SelectInt(QStringLiteral("select JLI_CHILDS from JOBLISTS where JLI_NO = :G"),
                         {{QStringLiteral("G"), group}});
    }
    // The number comes back as stored; 0 means that the group lies at the top level.
    qint64 Parent(qint64 group)
    {
        return SelectInt(QStringLiteral("select JLI_JLI_NO from JOBLISTS where JLI_NO = :G"),
                         {{QStringLiteral("G"), group}});
    }
};

TEST_P(JobsDataTest, DeleteIsRefusedByTheFirstReference)
{
    const qint64 job = AddJob(QStringLiteral("1"), QStringLiteral("Осмотр"));
    // An empty string means that nothing refers to the item; otherwise the function returns the
    // refusal text itself.
    EXPECT_EQ(JobReferenceMessage(*Db(), job), QString());
    ExecSqlText(QStringLiteral("insert into ORDSTF (OSF_NO, OSF_JOB_NO) values (1, :J)"),
                {{QStringLiteral("J"), job}});
    EXPECT_EQ(
        JobReferenceMessage(*Db(), job),
        QStringLiteral("Удаление невозможно. На указанную УСЛУГУ ссылается РАСХОД МАТЕРИАЛА"));
    // The material row stays in place, so the changed message proves the order of the checks and
    // not merely that a new reference was noticed.
    ExecSqlText(QStringLiteral("insert into ORDJOB (OJB_NO, OJB_JOB_NO) values (1, :J)"),
                {{QStringLiteral("J"), job}});
    // A course line is named first even when material lines refer to the item too.
    EXPECT_EQ(JobReferenceMessage(*Db(), job),
              QStringLiteral("Удаление невозможно. Указанная УСЛУГА используется в СЧЕТЕ"));
}

TEST_P(JobsDataTest, DeleteRemovesNormsPricesAndMembershipsTogether)
{
    // The doomed item gets two prices and the surviving one gets a single price, so a delete that
    // removes one price too few or ignores the item number is caught by the counts below.
    const qint64 job = AddJob(QStringLiteral("1"), QStringLiteral("Осмотр"), JobKind::Service,
                              {{1, 100, 100}, {2, 120, 100}});
    const qint64 other =
        AddJob(QStringLiteral("2"), QStringLiteral("Снимок"), JobKind::Service, {{1, 50, 100}});
    const qint64 group = InsertJobGroup(*Db(), 0, QStringLiteral("01"), QStringLiteral("Г"));
    // Both items share one group, which means the membership must be removed by item and not by
    // group.
    AddJobToGroup(*Db(), group, job);
    AddJobToGroup(*Db(), group, other);
    ExecSqlText(QStringLiteral("insert into JOBSTF (JOBSTF_NO, JOB_MAS_NO, STF_DET_NO, STF_QNT) "
                               "values (1, :J, 7, 2)"),
                {{QStringLiteral("J"), job}});
    // Each statement uses either :J or :O, yet both values are passed every time so that one loop
    // can fill the same three tables for both items.
    for (const char* sql :
         {"insert into JOBSALS (JSL_NO, JSL_JOB_NO) values (1, :J)",
          "insert into JOBDIA (JDI_NO, JDI_DIA_NO, JDI_JOB_NO, JDI_JOB_QNT) values (1, 5, :J, 1)",
          "insert into JOBENC (JBE_ENC_NO, JBE_JOB_NO, JBE_JOB_QNT) values (3, :J, 1)",
          "insert into JOBSALS (JSL_NO, JSL_JOB_NO) values (2, :O)",
          "insert into JOBDIA (JDI_NO, JDI_DIA_NO, JDI_JOB_NO, JDI_JOB_QNT) values (2, 5, :O, 1)",
          "insert into JOBENC (JBE_ENC_NO, JBE_JOB_NO, JBE_JOB_QNT) values (3, :O, 1)"})
        ExecSqlText(QString::fromLatin1(sql),
                    {{QStringLiteral("J"), job}, {QStringLiteral("O"), other}});

    DeleteJobRows(*Db(), job);
    // No transaction was open before the call, so none may be open after it; a leftover one would
    // silently swallow the writes that follow.
    EXPECT_FALSE(Db()->InTransaction());
    const QVariantMap p{{QStringLiteral("J"), job}};
    EXPECT_EQ(Count("select COUNT(*) from JOBS where JOB_NO = :J", p), 0);
    EXPECT_EQ(Count("select COUNT(*) from JOBPRICES where JPR_JOB_NO = :J", p), 0);
    EXPECT_EQ(Count("select COUNT(*) from JOBSTF where JOB_MAS_NO = :J", p), 0);
    EXPECT_EQ(Count("select COUNT(*) from JOBLIS where JIL_JOB_NO = :J", p), 0);
    // Its salary norms, standard rows and programme rows went with it; the other's stay.
    EXPECT_EQ(Count("select COUNT(*) from JOBSALS where JSL_JOB_NO = :J", p), 0);
    EXPECT_EQ(Count("select COUNT(*) from JOBDIA where JDI_JOB_NO = :J", p), 0);
    EXPECT_EQ(Count("select COUNT(*) from JOBENC where JBE_JOB_NO = :J", p), 0);
    // The other item put exactly one row into each of these tables, so a total of 1 means its rows
    // survived. JOBSTF is left out because only the deleted item had a norm there. The temporary
    // byte array lives until the whole expression ends, which keeps the pointer handed to Count
    // valid.
    for (const char* table : {"JOBSALS", "JOBDIA", "JOBENC", "JOBPRICES", "JOBLIS"})
        EXPECT_EQ(Count((QStringLiteral("select COUNT(*) from ") + QLatin1String(table))
                            .toUtf8()
                            .constData()),
                  1)
            << table;
}

TEST_P(JobsDataTest, DeleteInsideACallersTransactionIsUndoneWithIt)
{
    const qint64 job =
        AddJob(QStringLiteral("1"), QStringLiteral("Осмотр"), JobKind::Service, {{1, 100, 100}});
    // With a transaction already open, DeleteJobRows has to work inside it and must not commit; a
    // commit of its own would leave the rollback with nothing to restore.
    Db()->StartTransaction();
    DeleteJobRows(*Db(), job);
    Db()->Rollback();
    EXPECT_EQ(Count("select COUNT(*) from JOBS"), 1);
    EXPECT_EQ(Count("select COUNT(*) from JOBPRICES"), 1);
}

TEST_P(JobsDataTest, MembershipIsAddedOnce)
{
    const qint64 job = AddJob(QStringLiteral("1"), QStringLiteral("Осмотр"));
    const qint64 group = InsertJobGroup(*Db(), 0, QStringLiteral("01"), QStringLiteral("Г"));
    AddJobToGroup(*Db(), group, job);
    // Repeating the same pair is accepted quietly and leaves the single row as it was.
    AddJobToGroup(*Db(), group, job);
    EXPECT_EQ(Count("select COUNT(*) from JOBLIS"), 1);
}

TEST_P(JobsDataTest, CutCopyAndInclude)
{
    const qint64 a = InsertJobGroup(*Db(), 0, QStringLiteral("01"), QStringLiteral("A"));
    const qint64 b = InsertJobGroup(*Db(), 0, QStringLiteral("02"), QStringLiteral("B"));
    const qint64 c = InsertJobGroup(*Db(), 0, QStringLiteral("03"), QStringLiteral("C"));
    const qint64 x = AddJob(QStringLiteral("1"), QStringLiteral("X"));
    const qint64 y = AddJob(QStringLiteral("2"), QStringLiteral("Y"));
    AddJobToGroup(*Db(), a, x);
    AddJobToGroup(*Db(), a, y);
    AddJobToGroup(*Db(), b, y);
    // Lists the codes of the groups an item belongs to, sorted by code, so the comparisons below
    // do not depend on the order in which memberships were written.
    const auto groupsOf = [this](qint64 job) {
        QStringList out;
        TQuery q(Db());
        q.SetSql(QStringLiteral("select L.JLI_CODE from JOBLIS M join JOBLISTS L on (L.JLI_NO = "
                                "M.JIL_JLI_NO) where M.JIL_JOB_NO = :J order by L.JLI_CODE"));
        q.SetParam(QStringLiteral("J"), job);
        for (q.Open(); !q.Eof(); q.Next())
            out << q.Fields(0).AsString();
        return out;
    };

    // Cut from a, include into b: x moves; y, already in b, is warned about and stays.
    ExcludeJobsFromGroup(*Db(), a, {x, y});
    // Before this call x is in no group and y is only in b, since the cut removed both from a.
    // Only y therefore yields a warning, and a warning about one item does not keep the others
    // from being added.
    const QStringList warnings = IncludeJobsInGroup(*Db(), b, QStringLiteral("B"), {x, y});
    EXPECT_EQ(warnings,
              QStringList{QStringLiteral("Услуга <%1> в группе <B> уже существует").arg(y)});
    EXPECT_EQ(groupsOf(x), QStringList{QStringLiteral("02")});
    EXPECT_EQ(groupsOf(y), QStringList{QStringLiteral("02")});

    // Copy: include twice makes the items members of both groups.
    EXPECT_TRUE(IncludeJobsInGroup(*Db(), a, QStringLiteral("A"), {x}).isEmpty());
    // x already belongs to b from the step above, so these two calls bring it to three groups: 01,
    // 02 and 03.
    EXPECT_TRUE(IncludeJobsInGroup(*Db(), c, QStringLiteral("C"), {x}).isEmpty());
    EXPECT_EQ(groupsOf(x),
              (QStringList{QStringLiteral("01"), QStringLiteral("02"), QStringLiteral("03")}));

    // The "[..]" row takes no items.
    EXPECT_EQ(IncludeJobsInGroup(*Db(), JliUpRowNo, QStringLiteral("[..]"), {y}).size(), 1);
    EXPECT_EQ(Count("select COUNT(*) from JOBLIS where JIL_JLI_NO = -1"), 0);
}

TEST_P(JobsDataTest, GroupTreeCountersAndMoves)
{
    const qint64 a = InsertJobGroup(*Db(), 0, QStringLiteral("01"), QStringLiteral("A"));
    const qint64 b = InsertJobGroup(*Db(), a, QStringLiteral("0101"), QStringLiteral("B"));
    const qint64 c = InsertJobGroup(*Db(), b, QStringLiteral("010101"), QStringLiteral("C"));
    // The tree is now a > b > c with d beside a, so a has one direct child: c is counted in b
    // only, as the counter does not cover deeper levels.
    const qint64 d = InsertJobGroup(*Db(), 0, QStringLiteral("02"), QStringLiteral("D"));
    EXPECT_EQ(Childs(a), 1);
    EXPECT_EQ(Childs(b), 1);

    // Refused moves change nothing.
    struct TCase
    {
        // The pairs cover a group moved onto itself, its child and its grandchild, then the "[..]"
        // row as the moved group and as the target, and finally 0 as the moved group. 0 is refused
        // only in that role; as a target it means the top level.
        qint64 group, target;
    } refused[] = {{a, a}, {a, b}, {a, c}, {JliUpRowNo, d}, {b, JliUpRowNo}, {0, d}};
    for (const TCase& r : refused) {
        EXPECT_NE(MoveJobGroup(*Db(), r.group, r.target), QString()) << r.group << "->" << r.target;
    }
    EXPECT_EQ(Parent(a), 0);
    EXPECT_EQ(Parent(b), a);
    EXPECT_EQ(Childs(a), 1);

    // b (with c below it) moves under d: both counters change.
    EXPECT_EQ(MoveJobGroup(*Db(), b, d), QString());
    EXPECT_EQ(Parent(b), d);
    EXPECT_EQ(Childs(a), 0);
    EXPECT_EQ(Childs(d), 1);
    EXPECT_EQ(Parent(c), b);
    // ...and up to the top level.
    EXPECT_EQ(MoveJobGroup(*Db(), c, 0), QString());
    EXPECT_EQ(Childs(b), 0);
    EXPECT_EQ(Parent(c), 0);
}

TEST_P(JobsDataTest, GroupDelete)
{
    const qint64 a = InsertJobGroup(*Db(), 0, QStringLiteral("01"), QStringLiteral("A"));
    const qint64 b = InsertJobGroup(*Db(), a, QStringLiteral("0101"), QStringLiteral("B"));
    const qint64 job = AddJob(QStringLiteral("1"), QStringLiteral("Осмотр"));
    // The item sits in both groups so that deleting b can be seen to remove one membership and
    // keep the other.
    AddJobToGroup(*Db(), b, job);
    AddJobToGroup(*Db(), a, job);

    EXPECT_EQ(DeleteJobGroup(*Db(), a),
              QStringLiteral("Группа содержит вложенные подгруппы. Чтобы удалить группу, сначала "
                             "удалите все вложенные в нее подгруппы."));
    EXPECT_NE(DeleteJobGroup(*Db(), JliUpRowNo), QString());
    EXPECT_EQ(Count("select COUNT(*) from JOBLISTS where JLI_NO = -1"), 1);

    // Deleting the subgroup lowers its parent's counter, and this is what lets the delete of a
    // succeed further down after it was refused above.
    EXPECT_EQ(DeleteJobGroup(*Db(), b), QString());
    EXPECT_EQ(Childs(a), 0);
    EXPECT_EQ(Count("select COUNT(*) from JOBLIS"), 1); // the membership in a stays
    EXPECT_EQ(Count("select COUNT(*) from JOBS"), 1);   // the item stays
    EXPECT_EQ(DeleteJobGroup(*Db(), a), QString());
    EXPECT_EQ(Count("select COUNT(*) from JOBLISTS"), 1); // only "[..]"
}

TEST_P(JobsDataTest, CalcJobCostReadsTheNorms)
{
    const qint64 job = AddJob(QStringLiteral("1"), QStringLiteral("Пломба"));
    // Without norms the material price stays unset instead of becoming 0, and the total is just
    // the price passed in.
    TJobCost none = CalcJobCost(*Db(), job, 300, std::nullopt);
    EXPECT_EQ(none.MatsCount, 0);
    EXPECT_FALSE(none.StfsPrice.has_value());
    EXPECT_DOUBLE_EQ(none.TotalPrice, 300);

    Exec("insert into STUFF (STUFF_NO, STUFF_NAME, STUFF_PRICE) values (1, 'Композит', 12.5), "
         "(2, 'Бонд', 4)");
    ExecSqlText(QStringLiteral("insert into JOBSTF (JOBSTF_NO, JOB_MAS_NO, STF_DET_NO, STF_QNT) "
                               "values (1, :J, 1, 2), (2, :J, 2, 0.5)"),
                {{QStringLiteral("J"), job}});
    // Materials cost 2 × 12.5 + 0.5 × 4 = 27, and the total adds the price and the last argument:
    // 300 + 27 + 10 = 337.
    const TJobCost cost = CalcJobCost(*Db(), job, 300, 10);
    EXPECT_EQ(cost.MatsCount, 2);
    ASSERT_TRUE(cost.StfsPrice.has_value());
    EXPECT_DOUBLE_EQ(*cost.StfsPrice, 27);
    EXPECT_DOUBLE_EQ(cost.TotalPrice, 337);
}

// TEST_P only declares the test bodies; without an instantiation for this suite none of them would
// run.
KV_INSTANTIATE_ENGINES(JobsDataTest);

} // namespace
