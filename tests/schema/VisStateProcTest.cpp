// VISSTATEPROC on a table of tasks: which states it sets, in which order, and what it leaves alone.

#include "schema/VisStateProc.h"
#include "TestDb.h"
#include "core/db/Query.h"
#include "schema/SchemaDef.h"
#include "schema/SchemaSql.h"

#include <gtest/gtest.h>

namespace {

// Runs VisStateProc against a database whose VISITS table is created from the schema definition.
// Each test inserts rows with AddVisit, calls the procedure once and reads the results back with
// State, for each engine the suite is instantiated with.
class VisStateProcTest : public TDbTest
{
protected:
    void SetUp() override
    {
        TDbTest::SetUp();
        // The lookup result is dereferenced unchecked, so the name must exist in the schema
        // definition.
        Db()->Exec(CreateTableSql(*Schema463().Table(QStringLiteral("VISITS")), Db()->Engine()));
    }

    // An invalid date is stored as null, which is how a case says that a planned start, planned
    // finish or actual finish is missing. An empty state is likewise passed on as an empty
    // QVariant.
    void AddVisit(int no, const QVariant& state, int type, const QDateTime& ps, const QDateTime& pf,
                  const QDateTime& ff)
    {
        TQuery q(Db());
        q.SetSql(
            QStringLiteral("insert into VISITS (VIS_NO, VIS_STA_NO, VIS_VTY_NO, VIS_DATE_PS, "
                           "VIS_DATE_PF, VIS_DATE_FF) values (:No, :Sta, :Vty, :Ps, :Pf, :Ff)"));
        q.SetParam(QStringLiteral("No"), no);
        q.SetParam(QStringLiteral("Sta"), state);
        q.SetParam(QStringLiteral("Vty"), type);
        q.SetParam(QStringLiteral("Ps"), ps.isValid() ? QVariant(ps) : QVariant());
        q.SetParam(QStringLiteral("Pf"), pf.isValid() ? QVariant(pf) : QVariant());
        q.SetParam(QStringLiteral("Ff"), ff.isValid() ? QVariant(ff) : QVariant());
        q.ExecSql();
    }

    // The row must exist, since the end of the result is not checked. Null comes back as an empty
    // QVariant, so a state never set stays distinct from state 0, which the cases also use.
    QVariant State(int no)
    {
        TQuery q(Db());
        q.SetSql(QStringLiteral("select VIS_STA_NO from VISITS where VIS_NO = :No"));
        q.SetParam(QStringLiteral("No"), no);
        q.Open();
        const QVariant v = q.Fields(0).IsNull() ? QVariant() : QVariant(q.Fields(0).AsInteger());
        q.Close();
        return v;
    }
};

// A moment in March 2024, at 09:00 unless told otherwise, so midnight needs an explicit hour 0, as
// in At(1, 0).
QDateTime At(int day, int hour = 9, int minute = 0)
{
    return QDateTime(QDate(2024, 3, day), QTime(hour, minute));
}

TEST_P(VisStateProcTest, SetsTheStateOfEachTaskInTheRange)
{
    // With now at 10 March 12:00, the two-day window ends on 12 March 12:00. A finish planned for
    // 11 March 11:00 is 23 hours away and gives 23, while 12 March 13:00 is 49 hours away and
    // gives 20.
    const QDateTime now = At(10, 12);
    const QDateTime none;
    const QVariant empty;
    struct TCase
    {
        QVariant State;
        int Type;
        QDateTime Ps, Pf, Ff;
        // Empty means the state must still be null after the call.
        QVariant Expected;
        const char* What;
    };
    const TCase cases[] = {
        {empty, 118, At(5), At(8), At(7), 10, "finished before the planned finish"},
        {20, 118, At(5), At(8), At(8), 10, "finished at the planned finish"},
        {7, 118, At(5), At(8), At(9), 15, "finished late (a state above 5 is recomputed)"},
        {25, 118, At(5), At(8), At(8, 8), 10, "an overdue task finished in time after all"},
        {empty, 118, At(5), At(20), none, 20, "in work, due later"},
        {empty, 118, At(5), At(11, 11), none, 23, "in work, due within two days"},
        {empty, 118, At(5), now, none, 23, "due this very moment"},
        {empty, 118, At(5), At(12, 13), none, 20, "due just over two days ahead"},
        {6, 118, At(5), At(9), none, 25, "overdue"},
        {2, 118, At(5), At(9), none, 2, "done: never changed"},
        {3, 118, At(5), At(9), none, 3, "not done: never changed"},
        {5, 118, At(5), At(9), none, 5, "cancelled: never changed"},
        {0, 118, At(5), At(9), none, 0, "for information: never changed"},
        {empty, 119, At(5), At(9), none, empty, "not a task"},
        {empty, 118, QDateTime(QDate(2024, 2, 29), QTime(23, 59)), At(9), none, empty,
         "planned before the range"},
        {empty, 118, QDateTime(QDate(2024, 4, 1), QTime(0, 0)), At(9), none, empty,
         "planned after the range"},
        {empty, 118, At(1, 0), At(9), none, 25, "planned at the first moment of the range"},
        {empty, 118, At(31, 23, 59), At(9), none, 25, "planned at the last moment of the range"},
        {empty, 118, At(5), none, none, empty, "no planned finish"},
        {15, 118, At(5), none, At(6), 15, "no planned finish, finished"},
        {empty, 118, none, At(9), none, empty, "no planned start"},
    };
    int no = 0;
    // Rows are numbered from 1 in the order of the cases; the checking loop counts the same way,
    // so both must walk the array alike.
    for (const TCase& c : cases)
        AddVisit(++no, c.State, c.Type, c.Ps, c.Pf, c.Ff);

    VisStateProc(*Db(), At(1, 0), At(31, 23, 59), now);

    no = 0;
    for (const TCase& c : cases)
        EXPECT_EQ(State(++no), c.Expected) << c.What;
    // Called outside a transaction, the procedure must leave none open.
    EXPECT_FALSE(Db()->InTransaction());
}

TEST_P(VisStateProcTest, ReadsTheServerClockWhenNoMomentIsGiven)
{
    // The offsets keep hours or days of margin, so a small difference between this clock and the
    // one the procedure reads does not change a state. For instance, 36 hours ahead is half a day
    // inside the two-day window.
    const QDateTime now = QDateTime::currentDateTime();
    AddVisit(1, QVariant(), 118, now.addDays(-20), now.addDays(-10), QDateTime());
    AddVisit(2, QVariant(), 118, now.addDays(-20), now.addDays(30), QDateTime());
    AddVisit(3, QVariant(), 118, now.addDays(-20), now.addSecs(36 * 3600), QDateTime());
    VisStateProc(*Db(), now.addDays(-30), now.addDays(30));
    EXPECT_EQ(State(1), QVariant(25));
    EXPECT_EQ(State(2), QVariant(20));
    EXPECT_EQ(State(3), QVariant(23));
}

TEST_P(VisStateProcTest, JoinsTheCallersTransaction)
{
    AddVisit(1, QVariant(), 118, At(5), At(9), QDateTime());
    ASSERT_TRUE(Db()->StartTransaction());
    VisStateProc(*Db(), At(1, 0), At(31, 23, 59), At(10, 12));
    EXPECT_TRUE(Db()->InTransaction());
    EXPECT_EQ(State(1), QVariant(25));
    // The rollback must bring back the null state, which shows that the procedure did not commit
    // the caller's work.
    Db()->Rollback();
    EXPECT_EQ(State(1), QVariant());
}

KV_INSTANTIATE_ENGINES(VisStateProcTest);

} // namespace
