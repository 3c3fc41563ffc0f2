// The bulk operations of the bills register on one bill at a time, both engines: stamping the
// material lines, the norm materials added twice and repriced, the transfer mark on the bill and
// its payments, the division from the lead specialist and the organisation of cashless bills.

#include "courses/register/OrvsOps.h"
#include "TestSql.h"
#include "core/db/DbError.h"
#include "core/lib/LibData.h"
#include "core/shell/UserRights.h"
#include "core/ui/Dialogs.h"

#include <functional>

namespace {

// Start of both bills. Its date, 2 March 2026, is what the stamping cases expect on a line when no
// date is chosen.
const QDateTime Opened(QDate(2026, 3, 2), QTime(10, 0));

// Two bills with one material line each (11 on bill 1, 12 on bill 2) are built anew for each test,
// so a change to one bill can be checked against the other.
class OrvsOpsTest : public TSqlDbTest
{
protected:
    void SetUp() override
    {
        TSqlDbTest::SetUp();
        // A fatal failure inside CreateTables only leaves that function; the wrapper also stops
        // SetUp here, before inserts into tables that were not made.
        ASSERT_NO_FATAL_FAILURE(
            CreateTables({"TABLESS", "ORDERS", "ORDSTF", "ORDJOB", "JOBSTF", "STUFF", "CURRENCY",
                          "PERSONS", "POSPER", "PATSALDO"}));
        Exec("insert into TABLESS (TAB_NO, TAB_KEY1, TAB_NAME, TAB_SEQ_ORA) values "
             "(143, 'OSF_NO', 'ORDSTF', 'OSF_NO_SEQ')");
        // The bills are in currency 100 at rate 1 and the material is priced in 101 at rate 90, so
        // a repriced line has to show a conversion.
        Exec("insert into CURRENCY (CURRENCY_NO, CUR_DENOTE, CUR_RATE_USD) values (100, 'руб', 1), "
             "(101, 'USD', 90)");
        Exec("insert into STUFF (STUFF_NO, STUFF_NAME, STUFF_PRICE, STUFF_CUR_NO) values "
             "(401, 'Бинт', 2, 101)");
        // Client 70 and specialist 61 have different organisations (8 and 7), so the result tells
        // whose was taken.
        Exec("insert into PERSONS (PER_NO, PER_FULL_NAME, PER_ORG_NO) values (61, 'Иванов', 7), "
             "(62, 'Петров', NULL), (70, 'Клиент', 8)");
        // Division 5 differs from the 3 stored on bill 1, and specialist 62 is left without a row
        // to cover the case of no post.
        Exec("insert into POSPER (PRP_NO, PRP_PER_NO, PRP_DIV_NO) values (1, 61, 5)");
        // Bill 1: division 3, specialist 61, cashless; bill 2: no division, specialist 62.
        Exec("insert into ORDERS (ORD_NO, ORD_STRT, ORD_PAT_NO, ORD_DOC1_NO, ORD_PMT_NO, "
             "ORD_CRN_NO, ORD_DIV_NO) values (1, :T, 70, 61, 130, 100, 3), "
             "(2, :T, 70, 62, 120, 100, NULL)",
             {{QStringLiteral("T"), Opened}});
        Exec("insert into ORDSTF (OSF_NO, OSF_ORD_NO, OSF_STF_NO, OSF_DOC_NO, OSF_CAB_NO, "
             "OSF_PLA_NUM, OSF_WAR_NO, OSF_STF_KRE) values (11, 1, 401, 62, 31, 'A', 9, 1), "
             "(12, 2, 401, 62, 31, 'A', 9, 1)");
        // Lib keeps ownership and SetLibDM gets only the raw pointer, so the object has to outlive
        // its registration.
        Lib = std::make_unique<TLibDM>(Db());
        SetLibDM(Lib.get());
    }
    void TearDown() override
    {
        // The registration is dropped before the object is destroyed; in the other order the
        // global pointer would dangle for a moment.
        SetLibDM(nullptr);
        Lib.reset();
        TSqlDbTest::TearDown();
    }
    // A column name cannot be a bound parameter, so it goes into the text, while the key is bound.
    // The line must exist, as the first row is read without a check for an empty result.
    QVariant Line(int no, const char* field)
    {
        TQuery q(Db());
        q.SetSql(
            QStringLiteral("select %1 from ORDSTF where OSF_NO = :No").arg(QLatin1String(field)));
        q.SetParam(QStringLiteral("No"), no);
        q.Open();
        return q.Fields(0).Value();
    }
    std::unique_ptr<TLibDM> Lib;
    TScriptedDialogs Dialogs_;
};

TEST_P(OrvsOpsTest, StampingTheBillsMaterials)
{
    struct TCase
    {
        const char* Name;
        int OrdNo;
        // Empty means that the choices stay as TStampChoices constructs them.
        std::function<void(TStampChoices&)> Set;
        bool Changed;
        // A null value here expects the column to be cleared.
        QVariant Doc, Cab, Pla, War;
        QDate Date;
    };
    const QDate day(2026, 3, 5);
    const std::vector<TCase> cases = {
        {"only На РМ: with empty text: no change", 1,
         [](TStampChoices& c) {
             // The store choice is on by default, as the cases without a Set show; left on, it
             // would be a change of its own and hide that blank text alone stamps nothing.
             c.ByStore = false;
             c.ByPla = true;
             c.PlaNum = QStringLiteral("  ");
         },
         false, 62, 31, QStringLiteral("A"), 9, QDate()},
        {"unticked choices clear their columns; empty date: the bill's", 1, nullptr, true,
         QVariant(), QVariant(), QVariant(), 3, Opened.date()},
        {"store from the bill, a bill without division: 0", 2, nullptr, true, QVariant(),
         QVariant(), QVariant(), 0, Opened.date()},
        {"all chosen", 1,
         [&](TStampChoices& c) {
             c.Date = day;
             c.ByDoc = true;
             c.DocNo = 61;
             c.ByCab = true;
             c.CabNo = 32;
             c.ByPla = true;
             c.PlaNum = QStringLiteral("РМ-2");
             // An explicit store wins over the bill's division: 12 is expected, not 3.
             c.StoreNo = 12;
         },
         true, 61, 32, QStringLiteral("РМ-2"), 12, day},
        {"store unticked keeps the store", 1,
         [](TStampChoices& c) {
             c.ByStore = false;
             c.ByDoc = true;
             c.DocNo = 61;
         },
         true, 61, QVariant(), QVariant(), 9, Opened.date()},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        // Both lines go back to known values before each case, so no case depends on the one
        // before and a kept value (store 9) can be told from a written one.
        Exec("update ORDSTF set OSF_DOC_NO = 62, OSF_CAB_NO = 31, OSF_PLA_NUM = 'A', "
             "OSF_WAR_NO = 9, OSF_DATE = NULL");
        TStampChoices s;
        // Calling an empty std::function would throw.
        if (c.Set)
            c.Set(s);
        const int line = c.OrdNo == 1 ? 11 : 12;
        EXPECT_EQ(StampBillMaterials(Db(), c.OrdNo, s), c.Changed);
        // Nullness is compared first because a null QVariant converts to 0 and would pass for a
        // real number 0.
        EXPECT_EQ(Line(line, "OSF_DOC_NO").isNull(), c.Doc.isNull());
        if (!c.Doc.isNull()) {
            EXPECT_EQ(Line(line, "OSF_DOC_NO").toDouble(), c.Doc.toDouble());
        }
        EXPECT_EQ(Line(line, "OSF_CAB_NO").isNull(), c.Cab.isNull());
        if (!c.Cab.isNull()) {
            EXPECT_EQ(Line(line, "OSF_CAB_NO").toDouble(), c.Cab.toDouble());
        }
        EXPECT_EQ(Line(line, "OSF_PLA_NUM").toString(), c.Pla.toString());
        EXPECT_EQ(Line(line, "OSF_WAR_NO").toDouble(), c.War.toDouble());
        EXPECT_EQ(Line(line, "OSF_DATE").toDate(), c.Date);
    }
    // The line of the other bill is untouched.
    EXPECT_EQ(Line(12, "OSF_WAR_NO").toDouble(), 9);
}

TEST_P(OrvsOpsTest, StampDateText)
{
    QDate d;
    // Empty text is accepted and gives an invalid date, the same value that makes stamping fall
    // back to the bill's date.
    EXPECT_TRUE(ParseStampDate(QString(), d));
    EXPECT_FALSE(d.isValid());
    EXPECT_TRUE(ParseStampDate(QStringLiteral("05.03.2026"), d));
    EXPECT_EQ(d, QDate(2026, 3, 5));
    // The format is right but February has no 31st day, so the text is refused.
    EXPECT_FALSE(ParseStampDate(QStringLiteral("31.02.2026"), d));
    EXPECT_FALSE(ParseStampDate(QStringLiteral("завтра"), d));
}

TEST_P(OrvsOpsTest, NormsAddedTwiceAndRepriced)
{
    // A quantity of 3 services with a norm of 2 gives 6 units for each addition.
    Exec("insert into ORDJOB (OJB_NO, OJB_ORD_NO, OJB_JOB_NO, OJB_JOB_QNT, OJB_DOC_NO) values "
         "(21, 1, 202, 3, 61)");
    Exec("insert into JOBSTF (JOBSTF_NO, JOB_MAS_NO, STF_DET_NO, STF_QNT) values (1, 202, 401, 2)");
    ASSERT_TRUE(AddBillNormMaterials(Db(), 1));
    // The second call adds a line of its own instead of merging or skipping: two lines, 6 + 6 = 12
    // units.
    ASSERT_TRUE(AddBillNormMaterials(Db(), 1));
    EXPECT_EQ(Count("select count(*) from ORDSTF where OSF_ORD_NO = 1 and OSF_OJB_NO = 21"), 2);
    EXPECT_EQ(Number("select sum(OSF_STF_KRE) from ORDSTF where OSF_OJB_NO = 21"), 12);
    // 2 dollars at 90 in roubles, on every line of the bill.
    EXPECT_EQ(Number("select min(OSF_STF_PRC) from ORDSTF where OSF_ORD_NO = 1"), 180);
    EXPECT_EQ(Number("select max(OSF_STF_PRC) from ORDSTF where OSF_ORD_NO = 1"), 180);
    ClearBillMaterials(Db(), 1);
    EXPECT_EQ(Count("select count(*) from ORDSTF where OSF_ORD_NO = 1"), 0);
    EXPECT_EQ(Count("select count(*) from ORDSTF where OSF_ORD_NO = 2"), 1);
}

// Setting and clearing the mark are rights of their own: the routine refuses either without its
// right, whatever the caller checked, and writes nothing then.
TEST_P(OrvsOpsTest, TransferMarkOnTheBillAndItsPaymentsByItsRights)
{
    // Payment 3 belongs to bill 2 and must stay unmarked, so the count of marked payments is 2 or
    // 0, never 3.
    Exec("insert into PATSALDO (PSA_NO, PSA_ORD_NO, PSA_MOVE) values (1, 1, 0), (2, 1, 0), "
         "(3, 2, 0)");
    // The order matters, as the mark carries over from one case to the next: the third sets it,
    // the two refusals after it must leave it at 1, and the last clears it.
    const struct
    {
        int Value;
        int Right;  // the right held
        int Marked; // the bill's mark, and its payments' marks, afterwards
    } cases[] = {
        {1, 0, 0}, {1, OrvClearMoveRight, 0}, {1, OrvSetMoveRight, 1},
        {0, 0, 1}, {0, OrvSetMoveRight, 1},   {0, OrvClearMoveRight, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.Value << " with " << c.Right);
        // The checker is global and holds a reference to the current case, so it is replaced in
        // each round and removed after the loop, before that reference can be used again.
        SetUserFunctionChecker([&c](int right) { return right == c.Right; });
        // Setting needs one right and clearing the other; holding the opposite right must fail
        // just as holding none does.
        if (c.Right == (c.Value ? OrvSetMoveRight : OrvClearMoveRight))
            SetTransferMark(Db(), 1, c.Value);
        else
            EXPECT_THROW(SetTransferMark(Db(), 1, c.Value), EDatabaseError);
        EXPECT_EQ(Number("select ORD_MOVE from ORDERS where ORD_NO = 1"), c.Marked);
        EXPECT_EQ(Count("select count(*) from PATSALDO where PSA_MOVE = 1"), 2 * c.Marked);
    }
    SetUserFunctionChecker(nullptr);
}

TEST_P(OrvsOpsTest, DivisionsOrganisationsAndStores)
{
    // Only empty: bill 1 has division 3 and keeps it; bill 2's specialist has no post: 0.
    EXPECT_FALSE(SetBillDivisionFromDoctor(Db(), 1, true));
    EXPECT_EQ(Number("select ORD_DIV_NO from ORDERS where ORD_NO = 1"), 3);
    // Writing 0 over NULL counts as a change, hence true.
    EXPECT_TRUE(SetBillDivisionFromDoctor(Db(), 2, true));
    EXPECT_EQ(Number("select ORD_DIV_NO from ORDERS where ORD_NO = 2"), 0);
    // All: bill 1 takes its specialist's division.
    EXPECT_TRUE(SetBillDivisionFromDoctor(Db(), 1, false));
    EXPECT_EQ(Number("select ORD_DIV_NO from ORDERS where ORD_NO = 1"), 5);
    // Materials into the bill's store; a bill without division keeps its lines' stores.
    SetBillMaterialsStore(Db(), 1);
    SetBillMaterialsStore(Db(), 2);
    // The store is 5 and not 3 because the bill took its specialist's division just above; these
    // steps depend on their order.
    EXPECT_EQ(Line(11, "OSF_WAR_NO").toDouble(), 5);
    // Bill 2 now holds division 0 rather than NULL, and 0 too counts as no division, so store 9
    // stays.
    EXPECT_EQ(Line(12, "OSF_WAR_NO").toDouble(), 9);
    // Organisation of cashless bills only (method 130), and only where empty.
    EXPECT_TRUE(SetBillOrganisation(Db(), 1, 130));
    // Bill 2 has the same client with organisation 8, so only its payment method, 120, keeps it
    // from being filled.
    EXPECT_FALSE(SetBillOrganisation(Db(), 2, 130));
    EXPECT_EQ(Number("select ORD_ORG_NO from ORDERS where ORD_NO = 1"), 8);
    EXPECT_EQ(Count("select count(*) from ORDERS where ORD_NO = 2 and ORD_ORG_NO is null"), 1);
    // The client's organisation now differs from the one stored, so a second call that overwrote
    // it would show 9 instead of 8.
    Exec("update PERSONS set PER_ORG_NO = 9 where PER_NO = 70");
    EXPECT_FALSE(SetBillOrganisation(Db(), 1, 130)) << "an organisation set stays";
    EXPECT_EQ(Number("select ORD_ORG_NO from ORDERS where ORD_NO = 1"), 8);
}

// Parameterised tests run only once instantiated; this gives the whole suite its engines.
KV_INSTANTIATE_ENGINES(OrvsOpsTest);

} // namespace
