// The stock module and the lot routines on both engines: inventory conversion, receipt lots,
// deletes, the payment form of a document, document copies, course routines, back-dating.
#include "OrphanRows.h"
#include "StockFixture.h"
#include "core/db/Database.h"
#include "core/lib/BaseLibEdit.h"
#include "core/lib/Messages.h"
#include "warehouse/ledger/StockRoutines.h"

namespace {

// Runs the stock routines on a test database and reads the results back with SQL, so a test judges
// the rows written and not just the return value. A test builds its materials, lots and lines with
// the fixture's helpers, calls a routine through Dm or as a free function, then queries tables
// such as PARTY, ORDSTF and OSFSBILLS. Several tests open a transaction first, to show that a
// routine joins it and leaves its end to the caller. Dialogs_ supplies queued answers and keeps
// the texts that were shown. BreaksInvariant names a data rule which a test's raw rows break on
// purpose, with the reason.
class TOsfsData : public TStockTest
{
protected:
    // The store 11, price 7.5, currency 101 and payment form 122 are fixed here, and the
    // conversion test looks for 11, 7.5 and 101 in the lot and its line. Changing them in the
    // statement means changing those expectations too.
    void AddInventoryRow(qint64 no, qint64 stf, double deb, double giv)
    {
        ExecSqlText(
            QStringLiteral("insert into WARSTF (WSF_NO, WSF_DATE, WSF_STF_NO, "
                           "WSF_GIVKRE_KIND, WSF_WAR_NO, WSF_DEBGIV, WSF_GIVKRE, "
                           "WSF_STF_PRC, WSF_STF_CUR_NO, WSF_PMT_NO) values (:No, :D, :Stf, "
                           "'И', 11, :Deb, :Giv, 7.5, 101, 122)"),
            {{QStringLiteral("No"), no},
             {QStringLiteral("D"), QDate(2026, 1, 10)},
             {QStringLiteral("Stf"), stf},
             {QStringLiteral("Deb"), deb},
             {QStringLiteral("Giv"), giv}});
    }
};

TEST_P(TOsfsData, InventoryRowBecomesALotOnceAndRow12IsNotTakenForRow123)
{
    const qint64 stf = AddStuff(QStringLiteral("Шприц"));
    // The numbers are chosen so that 12 is the beginning of 123. The lot's note carries the row
    // number as text, so a search that matched only the start of the number would confuse the two
    // rows.
    AddInventoryRow(12, stf, 40, 5);
    AddInventoryRow(123, stf, 7, 0);

    // Row 123 has to be converted first. Only then is there a note containing 123 which a loose
    // search for 12 could find, and which would make the next call refuse row 12.
    const double lot123 = Dm->ConvertInventoryToLots(Db(), 123);
    ASSERT_GT(lot123, 0);
    const double lot12 = Dm->ConvertInventoryToLots(Db(), 12);
    ASSERT_GT(lot12, 0) << "row 12 refused because row 123 was converted";
    // No dialog may have appeared so far, otherwise the count of one after the repeated conversion
    // below would not prove that the repeat caused the warning.
    EXPECT_TRUE(Dialogs_.ShownTexts().isEmpty());

    // The lot takes the row's material, price, currency and payment form, and no store.
    EXPECT_EQ(Str("select PAR_NOTE from PARTY where PAR_NO = :P", Key("P", lot12)),
              GetMes(1215) + QStringLiteral("12") + GetMes(1216) + QString::number(qint64(lot12)));
    EXPECT_DOUBLE_EQ(Number("select PAR_STF_PRC from PARTY where PAR_NO = :P", Key("P", lot12)),
                     7.5);
    EXPECT_EQ(Count("select PAR_CUR_NO from PARTY where PAR_NO = :P", Key("P", lot12)), 101);
    EXPECT_EQ(Count("select count(*) from PARTY where PAR_NO = :P and PAR_DIV_NO is null",
                    Key("P", lot12)),
              1);
    // The opening line: the store quantity received, the on-hand quantity issued.
    EXPECT_DOUBLE_EQ(
        Number("select OSF_STF_DEB from ORDSTF where OSF_PAR_NO = :P", Key("P", lot12)), 40);
    EXPECT_DOUBLE_EQ(
        Number("select OSF_STF_GIV from ORDSTF where OSF_PAR_NO = :P", Key("P", lot12)), 5);
    EXPECT_EQ(Count("select OSF_WAR_NO from ORDSTF where OSF_PAR_NO = :P", Key("P", lot12)), 11);

    // Twice: a warning naming the row, nothing written.
    EXPECT_EQ(Dm->ConvertInventoryToLots(Db(), 12), 0);
    // This has to be an ASSERT, because the next line takes the first element of the list, which
    // must not be empty.
    ASSERT_EQ(Dialogs_.ShownTexts().size(), 1);
    EXPECT_TRUE(Dialogs_.ShownTexts().first().contains(QStringLiteral("12")));
    // Two converted rows give two lots and two opening lines. A third of either would mean that
    // the refused call had written something before it stopped.
    EXPECT_EQ(Count("select count(*) from PARTY"), 2);
    EXPECT_EQ(Count("select count(*) from ORDSTF"), 2);
}

TEST_P(TOsfsData, ConversionJoinsTheCallersTransaction)
{
    const qint64 stf = AddStuff(QStringLiteral("Шприц"));
    AddInventoryRow(5, stf, 1, 0);
    Db()->StartTransaction();
    EXPECT_GT(Dm->ConvertInventoryToLots(Db(), 5), 0);
    // If the routine committed on its own, the transaction would be closed here and the rollback
    // below could no longer remove the lot and its line.
    EXPECT_TRUE(Db()->InTransaction());
    Db()->Rollback();
    EXPECT_EQ(Count("select count(*) from PARTY"), 0);
    EXPECT_EQ(Count("select count(*) from ORDSTF"), 0);
}

TEST_P(TOsfsData, ReceiptLotIsReusedByPriceWithinTolerance)
{
    const qint64 stf = AddStuff(QStringLiteral("Перчатки"));
    // An existing lot in the store, another currency and payment form than the receipt's.
    const qint64 lot = AddLot(stf, 11, 10, 122, 102);
    // The first two lines start in store 12 while the lot is in store 11, so the later check for
    // 11 shows that the line was really moved. The third is in store 11 from the start.
    const qint64 l1 = AddLine(stf, 0, 5, QVariant(), QVariant(), 12);
    const qint64 l2 = AddLine(stf, 0, 5, QVariant(), QVariant(), 12);
    // This line is received on 6 March, a day after the second one, and still lands in the second
    // one's lot, so a different receipt date does not prevent reuse.
    const qint64 l3 = AddLine(stf, 0, 5, QVariant(), QVariant(), 11);

    // The lot's price is 10. A difference of 0.000004 still counts as the same price, while the
    // 0.00001 used for the second line does not, so the two calls enclose the tolerance from both
    // sides.
    EXPECT_EQ(FindOrCreateReceiptLot(Db(), QDate(2026, 3, 5), 120, 100, 10.000004, stf, 11, l1),
              lot);
    // The lot keeps its own currency and payment form; the line takes the lot's store.
    EXPECT_EQ(Count("select PAR_CUR_NO from PARTY where PAR_NO = :P", Key("P", lot)), 102);
    EXPECT_EQ(Count("select PAR_PMT_NO from PARTY where PAR_NO = :P", Key("P", lot)), 122);
    EXPECT_EQ(Count("select OSF_WAR_NO from ORDSTF where OSF_NO = :N", Key("N", l1)), 11);
    EXPECT_EQ(Count("select OSF_PAR_NO from ORDSTF where OSF_NO = :N", Key("N", l1)), lot);

    // Another price: a new lot of the receipt, noted as made automatically.
    const double other =
        FindOrCreateReceiptLot(Db(), QDate(2026, 3, 5), 120, 100, 10.00001, stf, 11, l2);
    EXPECT_NE(other, lot);
    EXPECT_EQ(Str("select PAR_NOTE from PARTY where PAR_NO = :P", Key("P", other)),
              QStringLiteral("Создана автоматически"));
    // A new lot's code is its own number written as text, so it can be filled in only once the
    // number is known.
    EXPECT_EQ(Str("select PAR_CODE from PARTY where PAR_NO = :P", Key("P", other)),
              QString::number(qint64(other)));
    EXPECT_EQ(Count("select count(*) from PARTY where PAR_NO = :P and PAR_DATE_L is not null",
                    Key("P", other)),
              1);
    // The third line at the new lot's price lands in it.
    EXPECT_EQ(FindOrCreateReceiptLot(Db(), QDate(2026, 3, 6), 120, 100, 10.00001, stf, 11, l3),
              other);
}

TEST_P(TOsfsData, LotWithLinesIsNotDeleted)
{
    const qint64 stf = AddStuff(QStringLiteral("Вата"));
    const qint64 used = AddLot(stf, 11, 1);
    const qint64 unused = AddLot(stf, 11, 1);
    // A single line is enough to keep a lot. The refusal must return false and also leave the
    // PARTY row in place.
    AddLine(stf, used, 3, QVariant(), QVariant());
    EXPECT_FALSE(Dm->DeleteLotByKey(used));
    EXPECT_EQ(Count("select count(*) from PARTY where PAR_NO = :P", Key("P", used)), 1);
    // The answer must be queued before the call, since the question is asked while DeleteLotByKey
    // is running.
    Dialogs_.QueueAnswer(QMessageBox::Ok);
    EXPECT_TRUE(Dm->DeleteLotByKey(unused));
    EXPECT_EQ(Count("select count(*) from PARTY where PAR_NO = :P", Key("P", unused)), 0);
}

TEST_P(TOsfsData, PaymentFormOfADocumentSharesTheOpenTransaction)
{
    const qint64 stf = AddStuff(QStringLiteral("Вата"));
    AddLine(stf, 0, 1, QVariant(), QVariant(), 11, 0, 500);
    AddLine(stf, 0, 1, QVariant(), QVariant(), 11, 0, 500);
    // The line of document 501 is the control: a statement that missed the document condition
    // would change three lines, and the count of 2 would fail.
    AddLine(stf, 0, 1, QVariant(), QVariant(), 11, 0, 501);
    BreaksInvariant(TInvariant::Parents, "the lines name documents 500 and 501, which the fixture "
                                         "never stores: only the lines' payment form is under test");
    Db()->StartTransaction();
    Dm->SetDocumentPaymentForm(Db(), 122, 500);
    EXPECT_EQ(Count("select count(*) from ORDSTF where OSF_PMT_NO = 122"), 2);
    // The rollback brings the count back to 0, which shows that the first call did not commit. It
    // also makes the 2 at the end the result of the second call alone.
    Db()->Rollback();
    EXPECT_EQ(Count("select count(*) from ORDSTF where OSF_PMT_NO = 122"), 0);
    // With no transaction open, the routine has to finish its own work: none may be left open
    // afterwards, and the change must be in the table.
    Dm->SetDocumentPaymentForm(Db(), 122, 500);
    EXPECT_FALSE(Db()->InTransaction());
    EXPECT_EQ(Count("select count(*) from ORDSTF where OSF_PMT_NO = 122"), 2);
}

TEST_P(TOsfsData, CopiesOfDocuments)
{
    const qint64 stf = AddStuff(QStringLiteral("Вата"));
    Exec("insert into OSFSBILLS (OSB_NO, OSB_TYPE, OSB_NUMBER, OSB_TO_ORG_NO, OSB_TO_DIV_NO, "
         "OSB_TO_PER_NO, OSB_TO_PER_NAME, OSB_FR_DIV_NO) values (700, 'MOV', '7', 51, 12, 61, "
         "'Иванов', 11)");
    AddLine(stf, 0, -4, QVariant(), QVariant(), 11, 0, 700); // leaving
    AddLine(stf, 0, 4, QVariant(), QVariant(), 12, 0, 700);  // arriving
    BreaksInvariant(TInvariant::MovePairs, "the move's two raw lines are not paired: only the "
                                           "copies of the document are under test");
    // One of the move's two lines is carried over, and its quantity changes column: the copy has 4
    // issued and 0 received. Copying both lines would give a count of 2.
    const double copy = Dm->CopyDocument(TStockCopy::MovToGiv, 700, 12);
    EXPECT_EQ(Str("select OSB_TYPE from OSFSBILLS where OSB_NO = :N", Key("N", copy)),
              QStringLiteral("GIV"));
    // The source side takes the old destination, which stays the destination.
    EXPECT_EQ(Count("select OSB_FR_DIV_NO from OSFSBILLS where OSB_NO = :N", Key("N", copy)), 12);
    EXPECT_EQ(Count("select OSB_TO_DIV_NO from OSFSBILLS where OSB_NO = :N", Key("N", copy)), 12);
    EXPECT_EQ(Str("select OSB_FR_PER_NAME from OSFSBILLS where OSB_NO = :N", Key("N", copy)),
              QStringLiteral("Иванов"));
    EXPECT_EQ(Count("select count(*) from ORDSTF where OSF_OSB_NO = :N", Key("N", copy)), 1);
    EXPECT_DOUBLE_EQ(Number("select OSF_STF_GIV from ORDSTF where OSF_OSB_NO = :N", Key("N", copy)),
                     4);
    EXPECT_DOUBLE_EQ(Number("select OSF_STF_DEB from ORDSTF where OSF_OSB_NO = :N", Key("N", copy)),
                     0);

    // The source is the copy made above, not document 700, so this step depends on the first. Its
    // 4 issued become 4 consumed in a document of type OUT.
    const double kre = Dm->CopyDocument(TStockCopy::GivToKre, copy);
    EXPECT_EQ(Str("select OSB_TYPE from OSFSBILLS where OSB_NO = :N", Key("N", kre)),
              QStringLiteral("OUT"));
    EXPECT_DOUBLE_EQ(Number("select OSF_STF_KRE from ORDSTF where OSF_OSB_NO = :N", Key("N", kre)),
                     4);
}

TEST_P(TOsfsData, CourseRoutinesReportFailuresAndJoinTheTransaction)
{
    CreateTables({"ORDERS"});
    BreaksInvariant(TInvariant::Parents, "the routines write lines of course 900, which the "
                                         "fixture never stores: only the routines are under test");
    BreaksInvariant(TInvariant::Stock, "the copied issue takes from a lot the fixture never "
                                       "received");
    const qint64 stf = AddStuff(QStringLiteral("Игла"), 9, 101); // priced in dollars
    const qint64 same = AddStuff(QStringLiteral("Ампула"), 3, 100);
    // Course 900 has job 70 twice, and the norm below gives 1.5 of the first material for each, so
    // the line written must consume 2 * 1.5 = 3.
    Exec("insert into ORDJOB (OJB_NO, OJB_ORD_NO, OJB_JOB_NO, OJB_JOB_QNT, OJB_DOC_NO) values (1, "
         "900, 70, 2, 61)");
    Exec("insert into JOBSTF (JOBSTF_NO, JOB_MAS_NO, STF_DET_NO, STF_QNT) values (1, 70, :S, 1.5), "
         "(2, 70, :T, 1)",
         {{QStringLiteral("S"), stf}, {QStringLiteral("T"), same}});
    Db()->StartTransaction();
    // The norms come first because they create the course's lines. ChgStfPrice then works on the
    // prices of those lines, and would have nothing to change if it ran earlier.
    EXPECT_TRUE(AddOsfNorms(900, 77, 120));
    EXPECT_TRUE(ChgStfPrice(900, 100));
    EXPECT_TRUE(Db()->InTransaction());
    Db()->Commit();
    EXPECT_DOUBLE_EQ(Number("select OSF_STF_KRE from ORDSTF where OSF_STF_NO = :S", Key("S", stf)),
                     3);
    // The price of 9 in currency 101 becomes 810 in currency 100, a factor of 90. The second
    // material is already in currency 100, so its price of 3 must stay as it is.
    EXPECT_DOUBLE_EQ(Number("select OSF_STF_PRC from ORDSTF where OSF_STF_NO = :S", Key("S", stf)),
                     810);
    EXPECT_DOUBLE_EQ(Number("select OSF_STF_PRC from ORDSTF where OSF_STF_NO = :S", Key("S", same)),
                     3);

    // A copy into a key that exists fails: the message, false, and the open transaction goes on.
    const qint64 lot = AddLot(stf, 11, 4);
    const qint64 line = AddLine(stf, lot, QVariant(), 5, QVariant());
    Db()->StartTransaction();
    // The last argument is the key of the new line. Passing the source line's own key forces a
    // duplicate, and so a failure inside the open transaction.
    EXPECT_FALSE(CopyStockLineGiv(line, lot, 2, line));
    EXPECT_TRUE(
        Dialogs_.ShownTexts().contains(QStringLiteral("Ошибка при копировании выдачи материала.")));
    EXPECT_TRUE(CopyStockLineGiv(line, lot, 2, 5555));
    Db()->Commit();
    // The copy takes the quantity passed in, 2, and not the 5 of its source line. Its price is the
    // lot's 4, not the material's catalogue price of 9.
    EXPECT_DOUBLE_EQ(Number("select OSF_STF_GIV from ORDSTF where OSF_NO = 5555"), 2);
    EXPECT_DOUBLE_EQ(Number("select OSF_STF_PRC from ORDSTF where OSF_NO = 5555"), 4);
}

// These rights are restrictions: holding one takes away the freedom to write into the past, and a
// user without it may use an earlier date.
TEST_P(TOsfsData, BackdatedWritesAreRefusedForHoldersOfTheRights)
{
    // The date is taken from the server's clock and not from the local one, so that the two cannot
    // disagree about which day is today.
    const QDate today = ServerNow().date();
    struct TCase
    {
        // The single code put into Rights for the case. 0 stands for holding neither of the two
        // rights.
        int Held;
        int Right;
        QDate Date;
        bool Writable;
    };
    // The cases cover a right not held, a right held for yesterday and for today, and each right's
    // independence: holding the one for lines does not block a document dated 30 days back.
    const TCase cases[] = {
        {0, StockRights::NoBackdatedDocuments, today.addDays(-1), true},
        {StockRights::NoBackdatedDocuments, StockRights::NoBackdatedDocuments, today.addDays(-1),
         false},
        {StockRights::NoBackdatedDocuments, StockRights::NoBackdatedDocuments, today, true},
        {StockRights::NoBackdatedLines, StockRights::NoBackdatedLines, today.addDays(-30), false},
        {StockRights::NoBackdatedLines, StockRights::NoBackdatedDocuments, today.addDays(-30),
         true},
    };
    for (const TCase& c : cases) {
        Rights = {c.Held};
        EXPECT_EQ(StockDateWritable(c.Right, c.Date), c.Writable) << c.Held << " " << c.Right;
    }
    Rights = {StockRights::NoBackdatedLines};
    // For a holder of the right an old date is replaced by today rather than refused. Without the
    // right it comes back unchanged, as the last check shows.
    EXPECT_EQ(NewLineDate(QDate(2020, 1, 1)), today);
    Rights.clear();
    EXPECT_EQ(NewLineDate(QDate(2020, 1, 1)), QDate(2020, 1, 1));
}

// Tests written with TEST_P run only when their suite is instantiated, which happens here once per
// engine.
KV_INSTANTIATE_ENGINES(TOsfsData);

} // namespace
