// The transfer of a period's contacts and closed courses from one database into another, and the
// delete from the first of what the second holds.
#include "exchange/Transfer.h"
#include "OrphanRows.h"
#include "TestDb.h"
#include "core/db/Query.h"
#include "core/shell/UserRights.h"
#include "exchange/PackageFile.h"
#include "schema/SchemaDef.h"
#include "schema/SchemaSql.h"

namespace {

// Moves data between two databases of the same engine: A, the fixture's Db(), and B, made in SetUp
// with the same tables but no rows. SetUp fills A with contacts and courses placed on both sides
// of the limits for date, method and mark, and Options holds the period 1 to 10 November 2026. The
// tests check which keys are selected, what arrives in B on a first and a repeated transfer, and
// what a delete takes from A once B holds it. The right to transfer is answered by a checker that
// reads the fixture's Allowed flag.
const char* const Tables[] = {"VISITS", "ORDERS", "ORDDIA", "ORDJOB", "ORDSTF", "PATSALDO"};

void Create(TDatabase* db)
{
    for (const char* t : Tables)
        db->Exec(CreateTableSql(*Schema463().Table(QString::fromLatin1(t)), db->Engine()));
}

void Exec(TDatabase* db, const QString& sql, const QVariantMap& params = {})
{
    TQuery q(db);
    q.SetSql(sql);
    for (auto it = params.begin(); it != params.end(); ++it)
        q.SetParam(it.key(), it.value());
    q.ExecSql();
}

// No row gives an empty QVariant, whose isNull() is true; the delete test uses this to see that a
// row is gone.
QVariant Value(TDatabase* db, const QString& sql)
{
    TQuery q(db);
    q.SetSql(sql);
    q.Open();
    return q.Eof() ? QVariant() : q.Fields(0).Value();
}

// The table name is joined into the text because SQL takes no parameter in that place; callers
// pass fixed names.
int Count(TDatabase* db, const QString& table)
{
    return Value(db, QStringLiteral("SELECT COUNT(*) FROM ") + table).toInt();
}

QDateTime At(int day, int hour = 10)
{
    return QDateTime(QDate(2026, 11, day), QTime(hour, 0));
}

} // namespace

class TransferTest : public TDbTest
{
protected:
    void SetUp() override
    {
        TDbTest::SetUp();
        B = std::make_unique<TTestDatabase>(GetParam());
        Create(Db());
        Create(B->Db());
        // The checker reads Allowed at every call, so a test can take the right away halfway
        // through. Any right other than TransferRight is denied.
        SetUserFunctionChecker([this](int right) { return Allowed && right == TransferRight; });
        // Contacts: two of method 121 in the period (the second on its last day), one of another
        // method, one after the period.
        const struct
        {
            int No;
            QDateTime Start;
            int Pmt;
        } visits[] = {{1, At(1), 121}, {2, At(10, 23), 121}, {3, At(5), 101}, {4, At(11, 0), 121}};
        for (const auto& v : visits)
            Exec(Db(),
                 QStringLiteral("INSERT INTO VISITS (VIS_NO, VIS_DATE_PS, VIS_PMT_NO) "
                                "VALUES (:No, :D, :P)"),
                 {{"No", v.No}, {"D", v.Start}, {"P", v.Pmt}});
        // Courses: 10 paid and marked, 11 paid but not marked, 12 paid after the period.
        const struct
        {
            int No;
            QDateTime Paid;
            int Move;
        } courses[] = {{10, At(3), 1}, {11, At(4), 0}, {12, At(20), 1}};
        for (const auto& c : courses) {
            Exec(Db(),
                 QStringLiteral("INSERT INTO ORDERS (ORD_NO, ORD_PAID, ORD_MOVE, ORD_TITLE) "
                                "VALUES (:No, :D, :M, 'Счет')"),
                 {{"No", c.No}, {"D", c.Paid}, {"M", c.Move}});
            // The line keys are derived from the course number: course 10 gets PATSALDO row 110
            // and ORDJOB row 210.
            Exec(Db(), QStringLiteral("INSERT INTO PATSALDO (PSA_NO, PSA_ORD_NO) VALUES (:P, :O)"),
                 {{"P", 100 + c.No}, {"O", c.No}});
            Exec(Db(), QStringLiteral("INSERT INTO ORDJOB (OJB_NO, OJB_ORD_NO) VALUES (:J, :O)"),
                 {{"J", 200 + c.No}, {"O", c.No}});
        }
        Options.Start = QDate(2026, 11, 1);
        // The last day counts in full: contact 2 at 23:00 on the 10th is inside the period,
        // contact 4 at 00:00 on the 11th is outside.
        Options.End = QDate(2026, 11, 10);
    }
    void TearDown() override
    {
        // The checker holds a pointer to this fixture, so it must be removed before the fixture is
        // destroyed.
        SetUserFunctionChecker(nullptr);
        B.reset();
        TDbTest::TearDown();
    }

    std::unique_ptr<TTestDatabase> B;
    TTransferOptions Options;
    bool Allowed = true;
};

TEST_P(TransferTest, APeriodGoesOverOnceAndIsUpdatedTheSecondTime)
{
    EXPECT_EQ(TransferContactKeys(*Db(), Options), (QVector<qint64>{1, 2}));
    // Without the flag being touched, course 11 is left out for ORD_MOVE = 0, so marked courses
    // are the default. Switching the flag off adds 11, while 12 stays out because it was paid on
    // the 20th.
    EXPECT_EQ(TransferCourseKeys(*Db(), Options), QVector<qint64>{10});
    Options.OnlyMarked = false;
    EXPECT_EQ(TransferCourseKeys(*Db(), Options), (QVector<qint64>{10, 11}));
    Options.OnlyMarked = true;

    TTransferResult r = TransferData(*Db(), *B->Db(), DefaultExchangeTables(), Options);
    EXPECT_EQ(r.Contacts, 2);
    EXPECT_EQ(r.Courses, 1);
    // The two lines are rows 110 and 210 of course 10; the other line tables are empty.
    EXPECT_EQ(r.Lines, 2);
    EXPECT_EQ(Count(B->Db(), "VISITS"), 2);
    EXPECT_EQ(Count(B->Db(), "ORDERS"), 1);
    // NULLs stay NULL: no zero date, no zero key.
    EXPECT_TRUE(Value(B->Db(), "SELECT ORD_FINI FROM ORDERS WHERE ORD_NO = 10").isNull());
    EXPECT_TRUE(Value(B->Db(), "SELECT ORD_PAT_NO FROM ORDERS WHERE ORD_NO = 10").isNull());

    // Sent again after a change in A: updated, not doubled.
    Exec(Db(), QStringLiteral("UPDATE ORDERS SET ORD_TITLE = 'Изменен' WHERE ORD_NO = 10"));
    // The second run finds the keys already in B, so the counts stay at one and the new title
    // replaces the old.
    r = TransferData(*Db(), *B->Db(), DefaultExchangeTables(), Options);
    EXPECT_EQ(Count(B->Db(), "ORDERS"), 1);
    EXPECT_EQ(Count(B->Db(), "PATSALDO"), 1);
    EXPECT_EQ(Value(B->Db(), "SELECT ORD_TITLE FROM ORDERS WHERE ORD_NO = 10"),
              QStringLiteral("Изменен"));

    // Without the right nothing moves.
    Allowed = false;
    EXPECT_THROW(TransferData(*Db(), *B->Db(), DefaultExchangeTables(), Options), EPackageError);
}

TEST_P(TransferTest, TheDeleteFromASparesWhatBLacksAndTheLines)
{
    // Makes course 11 a candidate too, so that it survives because B lacks it and not because it
    // is unmarked.
    Options.OnlyMarked = false;
    BreaksInvariant(TInvariant::Parents, "deleting what was transferred removes the course from A "
                                         "and leaves its service lines, as the transfer does");
    // B holds contact 1 and course 10 only.
    Exec(B->Db(), QStringLiteral("INSERT INTO VISITS (VIS_NO, VIS_PMT_NO) VALUES (1, 121)"));
    // B gets the number and nothing else, so course 10 counts as held there by its key alone,
    // without a paid date or a mark.
    Exec(B->Db(), QStringLiteral("INSERT INTO ORDERS (ORD_NO) VALUES (10)"));
    const TTransferResult r = DeleteTransferred(*Db(), *B->Db(), Options);
    EXPECT_EQ(r.Contacts, 1);
    EXPECT_EQ(r.Courses, 1);
    // Four contacts less contact 1. Contact 2 is in the period but not in B, and contacts 3 and 4
    // were never selected.
    EXPECT_EQ(Count(Db(), "VISITS"), 3);
    EXPECT_TRUE(Value(Db(), "SELECT VIS_NO FROM VISITS WHERE VIS_NO = 1").isNull());
    EXPECT_TRUE(Value(Db(), "SELECT ORD_NO FROM ORDERS WHERE ORD_NO = 10").isNull());
    EXPECT_FALSE(Value(Db(), "SELECT ORD_NO FROM ORDERS WHERE ORD_NO = 11").isNull());
    // The PATSALDO row goes together with its course, unlike the ORDJOB row checked below.
    EXPECT_TRUE(Value(Db(), "SELECT PSA_NO FROM PATSALDO WHERE PSA_ORD_NO = 10").isNull());
    // The course's service lines stay, as they always have.
    EXPECT_FALSE(Value(Db(), "SELECT OJB_NO FROM ORDJOB WHERE OJB_ORD_NO = 10").isNull());
}

KV_INSTANTIATE_ENGINES(TransferTest);
