/*
 * Runs the course module TOrdsDM on course 500 of the fixture and reads the stored rows back by
 * SQL, so the checks see the database and not only what the module holds. The module keeps its own
 * course row and opened lists: after a direct SQL change a test reopens the course or refreshes
 * the list before a call that relies on them. Methods that act on a current line need a Locate
 * first, and answers to questions are queued before the call that asks them. Tests that leave the
 * stored totals behind the lines declare it with LinesWrittenWithoutTheWindow. The plain TEST
 * cases check calculations, texts and settings without a database.
 */
#include "CoursesFixture.h"

#include "core/db/DbError.h"
#include "core/lib/IniFile.h"
#include "core/lib/Messages.h"
#include "core/ui/EditorForm.h"
#include "finance/fiscal/SparkUnit.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <limits>

// Adds nothing to the fixture; it gives these tests a suite name of their own, which
// KV_INSTANTIATE_ENGINES needs to run them on the engines.
class OrdsDataTest : public TCourseTest
{
};

TEST_P(OrdsDataTest, ChgOrdTrfPricesByTariffAndCurrency)
{
    LinesWrittenWithoutTheWindow();
    // ChgOrdTrf takes the tariff by reference and can write it back, so it needs a variable and
    // not a literal.
    double trf = 1;
    ASSERT_TRUE(Dm->ChgOrdTrf(trf));
    EXPECT_DOUBLE_EQ(Line(1, "OJB_JOB_PRC").toDouble(), 1000);
    EXPECT_DOUBLE_EQ(Line(2, "OJB_JOB_PRC").toDouble(), 900); // 10 dollars at 90
    EXPECT_TRUE(Line(3, "OJB_JOB_PRC").isNull());             // no price in tariff 1
    EXPECT_DOUBLE_EQ(Line(1, "OJB_CUR_RATE").toDouble(), 1);
    EXPECT_DOUBLE_EQ(Line(1, "OJB_USD_RATE").toDouble(), 90);
    EXPECT_DOUBLE_EQ(Line(1, "OJB_TRF_NO").toDouble(), 1);
    // The verified line keeps price and tariff.
    EXPECT_DOUBLE_EQ(Line(4, "OJB_JOB_PRC").toDouble(), 777);
    EXPECT_DOUBLE_EQ(Line(4, "OJB_TRF_NO").toDouble(), 9);
    // 556 for the unpriced line; the verified line counts as priced.
    EXPECT_EQ(Dialogs_.ShownTexts(), QStringList{GetMes(556)});
    EXPECT_EQ(Dm->JobLinesCount, 4);
    EXPECT_DOUBLE_EQ(Dm->PrevTrfNo, 1);
    // Totals: done 1000 + 2700 + 777, KO 0.5; the unpriced planned line adds nothing.
    EXPECT_DOUBLE_EQ(Dm->Totals.TotalPrice, 4477);
    EXPECT_DOUBLE_EQ(Dm->Totals.TotalPay, 2238.5);
    EXPECT_DOUBLE_EQ(Dm->OrdNumber(QStringLiteral("ORD_TOTAL_PAY")), 2238.5);

    // The course in dollars: roubles divided by 90, dollars as they are.
    Dm->SetOrdValue(QStringLiteral("ORD_CRN_NO"), 101);
    Dialogs_.Clear();
    // The tariff is still 1 and only the currency differs: the call reprices the lines even when
    // the tariff stays the same.
    ASSERT_TRUE(Dm->ChgOrdTrf(trf));
    // 1000 / 90 has no finite decimal or binary form, so the stored value is compared with a
    // tolerance.
    EXPECT_NEAR(Line(1, "OJB_JOB_PRC").toDouble(), 1000.0 / 90, 1e-9);
    EXPECT_DOUBLE_EQ(Line(2, "OJB_JOB_PRC").toDouble(), 10);
    EXPECT_DOUBLE_EQ(Line(2, "OJB_CUR_RATE").toDouble(), 90);
}

TEST_P(OrdsDataTest, ChgOrdTrfWithEveryLinePricedSaysNothing)
{
    LinesWrittenWithoutTheWindow();
    Exec("delete from ORDJOB where OJB_NO = 3");
    Dm->OpenCourse(500);
    double trf = 1;
    ASSERT_TRUE(Dm->ChgOrdTrf(trf));
    EXPECT_TRUE(Dialogs_.ShownTexts().isEmpty());
}

namespace {
// Fails a tariff change at its last moment: the hook runs when the lines already have their new
// prices, so the test can tell a rollback from a change that never began.
class TFailingOrdsDM : public TOrdsDM
{
public:
    using TOrdsDM::TOrdsDM;

protected:
    void AfterLinesRepriced() override { throw EDatabaseError(QStringLiteral("сбой")); }
};
} // namespace

TEST_P(OrdsDataTest, ChgOrdTrfFailureLeavesLinesAndCourseAtTheOldTariff)
{
    LinesWrittenWithoutTheWindow();
    double trf = 1;
    ASSERT_TRUE(Dm->ChgOrdTrf(trf));
    // The fixture's module is dropped so that only the failing one holds the course. TearDown
    // resets the pointer again, which does nothing on an empty one.
    Dm.reset();
    TFailingOrdsDM dm(Db());
    dm.OpenCourse(500);
    Dialogs_.Clear();
    double next = 2;
    EXPECT_FALSE(dm.ChgOrdTrf(next));
    EXPECT_EQ(Dialogs_.ShownTexts(), QStringList{GetMes(557)});
    // The caller's variable is put back to the old tariff too, so a control bound to it would not
    // go on showing the refused one.
    EXPECT_DOUBLE_EQ(next, 1);
    EXPECT_DOUBLE_EQ(dm.OrdNumber(QStringLiteral("ORD_TRF_NO")), 1);
    // The lines were repriced to tariff 2 and went back with the failure.
    EXPECT_DOUBLE_EQ(Line(1, "OJB_JOB_PRC").toDouble(), 1000);
    EXPECT_DOUBLE_EQ(Line(1, "OJB_TRF_NO").toDouble(), 1);
    EXPECT_FALSE(Db()->InTransaction());
}

TEST(OrdTotals, FromLineSums)
{
    struct
    {
        // The second number of each sum is the price without KO, the third the price with it, the
        // fourth the quantity. All feeds the two "All" totals, Done the other two and JobsCount.
        TJobSums All, Done;
        double Stfs;
        bool Inc;
        double PrcAll, PayAll, Price, Pay;
    } cases[] = {
        {{}, {}, 0, false, 0, 0, 0, 0},
        {{2, 300, 150, 4}, {1, 100, 50, 3}, 40, false, 300, 150, 100, 50},
        // materials, without coefficient, in all four
        {{2, 300, 150, 4}, {1, 100, 50, 3}, 40, true, 340, 190, 140, 90},
        // an empty KO keeps a line out of the sums with KO only
        {{2, 300, 100, 4}, {2, 300, 100, 4}, 0, false, 300, 100, 300, 100},
    };
    for (const auto& c : cases) {
        TOrdTotals t;
        // The materials' price is an input here: ApplyOrdTotals adds the StfsPrice already in the
        // structure, and only when Inc is set. In the third case 300, 150, 100 and 50 each grow by
        // 40.
        t.StfsPrice = c.Stfs;
        ApplyOrdTotals(t, c.All, c.Done, c.Inc);
        EXPECT_DOUBLE_EQ(t.TotalPrcAll, c.PrcAll);
        EXPECT_DOUBLE_EQ(t.TotalPayAll, c.PayAll);
        EXPECT_DOUBLE_EQ(t.TotalPrice, c.Price);
        EXPECT_DOUBLE_EQ(t.TotalPay, c.Pay);
        EXPECT_DOUBLE_EQ(t.JobsCount, c.Done.Qnt);
    }
}

TEST_P(OrdsDataTest, TotalsOfTheCourseStoredByKey)
{
    double trf = 1;
    ASSERT_TRUE(Dm->ChgOrdTrf(trf));
    Exec("update ORDJOB set OJB_JOB_KO = NULL where OJB_NO = 4");
    Exec("insert into ORDSTF (OSF_NO, OSF_ORD_NO, OSF_STF_NO, OSF_STF_KRE, OSF_STF_PRC) values "
         "(1, 500, 402, 2, 10)");
    Exec("update ORDERS set ORD_INC_STFS = 1 where ORD_NO = 500");
    // The totals are counted from the stored rows by the course key, so the direct SQL changes
    // above count although the module was not reopened.
    const TOrdTotals t = StoreOrdTotals(Db(), 500);
    EXPECT_DOUBLE_EQ(t.JobsCount, 5); // quantities 1 + 3 + 1 of the done lines
    EXPECT_DOUBLE_EQ(t.StfsPrice, 20);
    EXPECT_DOUBLE_EQ(t.TotalPrcAll, 4477 + 20);
    EXPECT_DOUBLE_EQ(t.TotalPay, 1850 + 20); // the verified line's empty KO stays out
    EXPECT_DOUBLE_EQ(Number("select ORD_TOTAL_PAY from ORDERS where ORD_NO = 500"), 1870);
    EXPECT_DOUBLE_EQ(Number("select ORD_JOBS_COUNT from ORDERS where ORD_NO = 500"), 5);
}

TEST_P(OrdsDataTest, StandardLinesCarryTheCourseKoAndArePriced)
{
    LinesWrittenWithoutTheWindow();
    Exec("insert into ORDDIA (ODI_NO, ODI_ORD_NO, ODI_DIA_NO, ODI_OBJ_NO) values (70, 500, 301, "
         "11)");
    // The standard of diagnosis 301 lists services 201 and 202, hence two new lines. Their KO of
    // 0.5 comes from the course, and they are planned, with no date.
    Dm->InsDiaJobs(301, 500, 61, 70, 11);
    EXPECT_EQ(Count("select COUNT(*) from ORDJOB where OJB_ODI_NO = 70"), 2);
    EXPECT_EQ(Count("select COUNT(*) from ORDJOB where OJB_ODI_NO = 70 and OJB_JOB_KO = 0.5 and "
                    "OJB_DOC_KO = 0.5 and OJB_MED_KO = 0.5 and OJB_ME3_KO = 0.5 and OJB_ME4_KO = "
                    "0.5 and OJB_OBJ_NO = 11 and OJB_DIA_NO = 301 and OJB_DATE is null"),
              2);
    EXPECT_DOUBLE_EQ(
        Number("select OJB_JOB_PRC from ORDJOB where OJB_ODI_NO = 70 and OJB_JOB_NO = 202"), 900);
}

TEST_P(OrdsDataTest, ChangedDiagnosisYesReplacesNoKeepsOldServices)
{
    LinesWrittenWithoutTheWindow();
    Exec("insert into ORDDIA (ODI_NO, ODI_ORD_NO, ODI_DIA_NO, ODI_OBJ_NO) values (70, 500, 301, "
         "11)");
    Dm->InsDiaJobs(301, 500, 61, 70, 11);
    Dialogs_.QueueAnswer(QMessageBox::No);
    // The standard of diagnosis 302 has the one service 204. After No it is added to the two old
    // lines, which makes 3; after Yes all three go and one new line takes their place.
    Dm->DiaChanged(70, 302, 11);
    EXPECT_EQ(Count("select COUNT(*) from ORDJOB where OJB_ODI_NO = 70"), 3);
    Dialogs_.QueueAnswer(QMessageBox::Yes);
    Dm->DiaChanged(70, 302, 11);
    EXPECT_EQ(Count("select COUNT(*) from ORDJOB where OJB_ODI_NO = 70"), 1);
    EXPECT_EQ(Count("select COUNT(*) from ORDJOB where OJB_ODI_NO = 70 and OJB_JOB_NO = 204"), 1);
}

TEST_P(OrdsDataTest, DelOdiRemovesItsServicesVerifiedIncludedAndKeepsMaterials)
{
    Exec("insert into ORDDIA (ODI_NO, ODI_ORD_NO, ODI_DIA_NO, ODI_OBJ_NO) values (70, 500, 301, "
         "11)");
    AddLine(9, 201, 1, 0.5, QDate(2026, 3, 2), 1, 100, 70);
    Exec("insert into ORDSTF (OSF_NO, OSF_ORD_NO, OSF_OJB_NO, OSF_STF_NO, OSF_STF_KRE) values "
         "(1, 500, 9, 402, 1)");
    Dm->RefreshLists();
    ASSERT_TRUE(Dm->TabDiaQuery().Locate(QStringLiteral("ODI_NO"), 70));
    Dialogs_.QueueAnswer(QMessageBox::Cancel);
    EXPECT_FALSE(Dm->DelOdi());
    EXPECT_EQ(Count("select COUNT(*) from ORDDIA"), 1);
    Dialogs_.QueueAnswer(QMessageBox::Ok);
    EXPECT_TRUE(Dm->DelOdi());
    EXPECT_EQ(Count("select COUNT(*) from ORDDIA"), 0);
    EXPECT_EQ(Count("select COUNT(*) from ORDJOB where OJB_NO = 9"), 0);
    // The material keeps the key of the deleted service line in OSF_OJB_NO; the delete neither
    // removes the material nor clears the reference.
    EXPECT_EQ(Count("select COUNT(*) from ORDSTF where OSF_OJB_NO = 9"), 1);
    EXPECT_FALSE(Dm->DelOdi()); // no current line
}

TEST_P(OrdsDataTest, NormsTwiceAreDoubledAndTheEditorReplacesThem)
{
    LinesWrittenWithoutTheWindow();
    // The norms of service 202 are 1 of material 401 and 2 of 402 for each unit, so quantity 3
    // gives 3 and 6. A repeated call adds new rows beside the old ones: 4 rows, and 6 + 6 = 12 of
    // 402.
    Dm->InsJobStfs(500, 61, 2, 202, 3);
    Dm->InsJobStfs(500, 61, 2, 202, 3);
    EXPECT_EQ(Count("select COUNT(*) from ORDSTF where OSF_OJB_NO = 2"), 4);
    EXPECT_DOUBLE_EQ(Number("select SUM(OSF_STF_KRE) from ORDSTF where OSF_OJB_NO = 2 and "
                            "OSF_STF_NO = 402"),
                     12);
    // Repriced into the course currency: 2 dollars at 90.
    EXPECT_DOUBLE_EQ(Number("select MAX(OSF_STF_PRC) from ORDSTF where OSF_STF_NO = 401"), 180);
    EXPECT_DOUBLE_EQ(Number("select MAX(OSF_PMT_NO) from ORDSTF"), 120);

    // The editor changes the quantity to 1: with 100090 the norms are made again.
    Rights << CourseRights::AutoNorms;
    // The editors are one static set shared by the modules; TearDown puts an empty set back.
    TOrdsDM::Editors().Job = EditorOf<TEditorForm>();
    TScriptedModalRunner runner;
    // Plays the user in the editor window: it changes the quantity in the query being edited and
    // returns 1, the code of an accepted dialog.
    runner.Queue([this](QDialog*) {
        Dm->UdiJobQuery().FieldByName(QStringLiteral("OJB_JOB_QNT")).SetValue(1.0);
        return 1;
    });
    Dm->RefreshJobs();
    ASSERT_TRUE(Dm->TabJobQuery().Locate(QStringLiteral("OJB_NO"), 2));
    ASSERT_TRUE(Dm->UpdOjb());
    // The four old rows are replaced and not added to: for quantity 1 there is 1 of 401 and 2 of
    // 402, 3 in all.
    EXPECT_EQ(Count("select COUNT(*) from ORDSTF where OSF_OJB_NO = 2"), 2);
    EXPECT_DOUBLE_EQ(Number("select SUM(OSF_STF_KRE) from ORDSTF where OSF_OJB_NO = 2"), 3);
}

TEST_P(OrdsDataTest, DoneAllPassesOverTheVerifiedLine)
{
    Dm->LineDoc1No = 63;
    Dm->LineDoc2No = 62;
    Dm->DoneAllOjbs(QDate(2026, 3, 9));
    EXPECT_EQ(Dialogs_.Shown().size(), 1u);
    EXPECT_TRUE(Dialogs_.ShownTexts().value(0).contains(QStringLiteral("Осмотр/A")));
    EXPECT_EQ(Count("select COUNT(*) from ORDJOB where OJB_DOC_NO = 63 and OJB_MED_NO = 62"), 3);
    EXPECT_EQ(Line(4, "OJB_DATE").toDate(), QDate(2026, 3, 1));
    EXPECT_EQ(Line(3, "OJB_DATE").toDate(), QDate(2026, 3, 9));
    EXPECT_EQ(Dm->JobLinesCount, 4);
}

TEST_P(OrdsDataTest, DoneAllStampsEveryListedLineAcrossBatches)
{
    // 250 more lines of the course (more than one batch of keys), every tenth one verified, and
    // a line of another course that the stamp leaves alone.
    for (int no = 100; no < 350; ++no)
        AddLine(no, 201, 1, 1, QDate(), no % 10 == 0 ? 1 : 0);
    Exec("insert into ORDERS (ORD_NO, ORD_PAT_NO) values (501, 61)");
    Exec("insert into ORDJOB (OJB_NO, OJB_ORD_NO, OJB_PAT_NO, OJB_JOB_NO, OJB_JOB_QNT) values "
         "(999, 501, 61, 201, 1)");
    // DoneAllOjbs works through the listed lines, so the list must hold the new ones first.
    Dm->RefreshJobs();
    Dm->LineDoc1No = 63;
    const QDate day(2026, 3, 9);
    Dm->DoneAllOjbs(day);
    // Of the 250 keys from 100 to 349 the 25 that end in 0 are verified and passed over, which
    // leaves 225.
    EXPECT_EQ(Count("select COUNT(*) from ORDJOB where OJB_NO >= 100 and OJB_NO < 350 and "
                    "OJB_DOC_NO = 63"),
              225);
    EXPECT_EQ(Count("select COUNT(*) from ORDJOB where OJB_NO >= 100 and OJB_NO < 350 and "
                    "OJB_DATE is null"),
              25);
    EXPECT_EQ(Line(349, "OJB_DATE").toDate(), day); // the last line of the last batch
    EXPECT_TRUE(Line(999, "OJB_DATE").isNull());
    EXPECT_FALSE(Db()->InTransaction());
    // An empty list of keys is a valid call that stamps nothing and returns 0.
    EXPECT_EQ(Dm->DoneOjbs(day, {}), 0);
}

TEST(OrdTexts, JoinedByObject)
{
    const QList<QPair<QString, QString>> rows{{QStringLiteral("11"), QStringLiteral("A")},
                                              {QStringLiteral("11"), QStringLiteral("B")},
                                              {QStringLiteral("12"), QStringLiteral("C")}};
    // The last argument picks the form: true names each object once with its texts after it, false
    // repeats the object for every row and ends each with a space.
    EXPECT_EQ(JoinLinesText(QString(), QStringLiteral("Услуги: "), rows, true),
              QStringLiteral("Услуги: #11,A,B#12,C"));
    EXPECT_EQ(JoinLinesText(QStringLiteral("был"), QStringLiteral("Д: "), rows, false),
              QStringLiteral("был Д: #11:A #11:B #12:C "));
    // With no rows the text stays as it was, without even the prefix.
    EXPECT_EQ(JoinLinesText(QStringLiteral("без строк"), QStringLiteral("Д: "), {}, true),
              QStringLiteral("без строк"));
    // The result is cut to 128 characters, the text that was there before included.
    EXPECT_EQ(JoinLinesText(QString(200, QLatin1Char('x')), QStringLiteral("Д"), rows, true).size(),
              128);
}

TEST_P(OrdsDataTest, AuditRowsOnlyWithTheSwitches)
{
    Dm->RefreshLists();
    Dm->UdiJobQuery().SetParam(QStringLiteral("UdiNo"), 1);
    Dm->UdiJobQuery().Open();
    EXPECT_FALSE(Dm->LogOjb(QStringLiteral("I")));
    EXPECT_FALSE(Dm->LogOrderChange(QStringLiteral("I")));
    EXPECT_EQ(Count("select COUNT(*) from LOG"), 0);
    // The audit switches are asked through the same function checker as the rights. Only these two
    // are on, so the later "D" for a line writes nothing.
    Rights << CourseAudit::OjbInsert << CourseAudit::OrdUpdate;
    EXPECT_TRUE(Dm->LogOjb(QStringLiteral("I")));
    Dm->OldOrdText = QStringLiteral("< 1 / с КО: 0.5 >");
    Dm->NewOrdText = QStringLiteral("< 2 / с КО: 1 >");
    EXPECT_TRUE(Dm->LogOrderChange(QStringLiteral("U")));
    EXPECT_FALSE(Dm->LogOjb(QStringLiteral("D")));
    EXPECT_EQ(Count("select COUNT(*) from LOG"), 2);
    EXPECT_TRUE(Str("select LOG_NOTE from LOG where LOG_FUN_NO = 105030")
                    .startsWith(QStringLiteral("Услуга ID: <201 > / ")));
    EXPECT_EQ(Str("select LOG_TABLE from LOG where LOG_FUN_NO = 105016"),
              QStringLiteral("КЛИЕНТ/ СЧЕТ"));
    EXPECT_DOUBLE_EQ(Number("select LOG_ORD_NO from LOG where LOG_FUN_NO = 105030"), 500);
}

TEST_P(OrdsDataTest, LineWritesRefusedByRightsAndOnAClosedCourse)
{
    Rights << CourseRights::ReadOnly;
    EXPECT_EQ(Dm->InsOjbLine(201, 1, 1, QDate()), 0);
    Rights.clear();
    Exec("update ORDERS set ORD_PAID = :D where ORD_NO = 500",
         {{QStringLiteral("D"), QDate(2026, 3, 3)}});
    // The payment date closes the course, but the module holds the row it read before, so it has
    // to open the course again to see it.
    Dm->OpenCourse(500);
    EXPECT_EQ(Dm->InsOjbLine(201, 1, 1, QDate()), 0);
    EXPECT_FALSE(Dm->CanWriteLines(true));
    Rights << CourseRights::StfsInClosed;
    // The true argument asks about materials, which StfsInClosed opens on a closed course; other
    // lines stay shut.
    EXPECT_TRUE(Dm->CanWriteLines(true));
    EXPECT_FALSE(Dm->CanWriteLines(false));
    EXPECT_EQ(Count("select COUNT(*) from ORDJOB"), 4);
    Rights.clear();

    // A window's allowance opens its kinds of lines of this course only, and never under 100035.
    TPaidLineAllowance dias;
    dias.Dias = true;
    Dm->AllowPaidLines(499, dias);
    EXPECT_FALSE(Dm->CanWriteLines(TOrdLineKind::Dias)); // another course's
    Dm->AllowPaidLines(500, dias);
    EXPECT_TRUE(Dm->CanWriteLines(TOrdLineKind::Dias));
    EXPECT_FALSE(Dm->CanWriteLines(TOrdLineKind::Jobs));
    EXPECT_FALSE(Dm->CanWriteLines(TOrdLineKind::Stfs));
    EXPECT_FALSE(Dm->CanWriteLines(TOrdLineKind::Other));
    EXPECT_EQ(Dm->InsOjbLine(201, 1, 1, QDate()), 0);
    // A diagnosis line with services goes only where services may change too.
    Exec("update ORDJOB set OJB_ODI_NO = 7 where OJB_NO = 1");
    EXPECT_TRUE(Dm->CanDeleteLines(TOrdLineKind::Dias, {8}));
    EXPECT_FALSE(Dm->CanDeleteLines(TOrdLineKind::Dias, {8, 7}));
    Rights << CourseRights::ReadOnly;
    EXPECT_FALSE(Dm->CanWriteLines(TOrdLineKind::Dias));
    Rights.clear();
    // Opening a course again clears it.
    Dm->OpenCourse(500);
    EXPECT_FALSE(Dm->CanWriteLines(TOrdLineKind::Dias));
}

// A service line takes a payment coefficient from 0 to 1 and a quantity from 0 up to a million;
// anything else is refused with a message before a line is written, by any inserter.
TEST_P(OrdsDataTest, LineCoefficientAndQuantityOutOfRangeAreRefused)
{
    struct Case
    {
        double Quantity, Ko;
        bool Stored;
    };
    const double inf = std::numeric_limits<double>::infinity();
    // The ends of both ranges, KO 0 and 1 and quantity 0 and 1e6, are accepted. The infinite KO is
    // refused like any value above 1.
    const Case cases[] = {
        {1, 0, true},   {1, 1, true},    {2, 0.5, true},  {0, 1, true},      {1e6, 1, true},
        {1, -1, false}, {1, 5, false},   {1, 1e300, false}, {1, inf, false}, {-1, 1, false},
        {-1e6, 1, false}, {1e7, 1, false},
    };
    for (const Case& c : cases) {
        // Counted anew for each case, because the accepted cases leave their lines in the course.
        const int before = Count("select COUNT(*) from ORDJOB");
        Dialogs_.Clear();
        const double key = Dm->InsOjbLine(201, c.Quantity, c.Ko, QDate());
        EXPECT_EQ(key != 0, c.Stored) << c.Quantity << " x " << c.Ko;
        EXPECT_EQ(Count("select COUNT(*) from ORDJOB"), before + (c.Stored ? 1 : 0));
        // InsOjbLine turns a refusal into key 0 and one message, while the shared insert below
        // throws, so a caller of that one has to catch.
        EXPECT_EQ(Dialogs_.ShownTexts().size(), c.Stored ? 0 : 1) << c.Quantity << " x " << c.Ko;
        // The shared line insert refuses the same on its own.
        if (!c.Stored) {
            double other = 0;
            EXPECT_THROW(LibDM()->InsOjb(other, 500, 0, 0, 0, 0, 201, c.Quantity, c.Ko, 0),
                         EDatabaseError);
        }
    }
    EXPECT_EQ(Count("select COUNT(*) from ORDJOB where (OJB_JOB_KO < 0) or (OJB_JOB_KO > 1) or "
                    "(OJB_JOB_QNT < 0)"),
              0);
}

TEST_P(OrdsDataTest, NewLineWithAutoDoneAndNorms)
{
    LinesWrittenWithoutTheWindow();
    Rights << CourseRights::AutoDone << CourseRights::AutoNorms;
    Dm->LineDoc1No = 62;
    // With both rights on, one call writes the line, its done date and the norms of service 202,
    // which are two material rows.
    const double key = Dm->InsOjbLine(202, 2, 0.5, QDate(2026, 3, 4));
    ASSERT_GT(key, 0);
    EXPECT_EQ(Line(int(key), "OJB_DATE").toDate(), QDate(2026, 3, 4));
    EXPECT_DOUBLE_EQ(Line(int(key), "OJB_ME4_KO").toDouble(), 0.5);
    EXPECT_EQ(
        Count("select COUNT(*) from ORDSTF where OSF_OJB_NO = :K", {{QStringLiteral("K"), key}}),
        2);
}

TEST_P(OrdsDataTest, ReceiptSendsDoneLinesAndAddsUp)
{
    LinesWrittenWithoutTheWindow();
    double trf = 1;
    ASSERT_TRUE(Dm->ChgOrdTrf(trf));
    // Only a view of the driver: the factory hands ownership to its caller, so the recorded calls
    // are read before SparkRelease.
    TRecordingFiscalDriver* reg = nullptr;
    SetFiscalDriverFactory([&reg] {
        auto d = std::make_unique<TRecordingFiscalDriver>();
        reg = d.get();
        return d;
    });
    SparkRelease();
    SparkInit();
    SparkClerk() = QStringLiteral("Кассир К.К.");
    ASSERT_TRUE(Dm->PrintOrdCheck());
    // Done lines: 777 x1 (verified, 1 March), 1000 x1, 900 x3; the planned line is not sent.
    const QStringList expected{QStringLiteral("StartDocument(1, 1, 500, Кассир К.К.)"),
                               QStringLiteral("TextLine()"),
                               QStringLiteral("Item(1000, 77700, Осм, 0)"),
                               QStringLiteral("Item(1000, 100000, Осм, 0)"),
                               QStringLiteral("Item(3000, 90000, Плом, 0)"),
                               QStringLiteral("AbsoluteCorrectionText(-223850, /*СКИДКА)"),
                               QStringLiteral("Tender2(223850, 8, , )"),
                               QStringLiteral("EndDocument()")};
    EXPECT_EQ(reg->Calls, expected);

    // A refused item is told and still ends the open document.
    reg->Calls.clear();
    // A nonzero result stands for a refusal by the device. The receipt is already open by then, so
    // EndDocument must still follow.
    reg->Results[QStringLiteral("Item")] = 3;
    Dialogs_.Clear();
    EXPECT_FALSE(Dm->PrintOrdCheck());
    EXPECT_EQ(reg->Calls.last(), QStringLiteral("EndDocument()"));
    EXPECT_EQ(Dialogs_.Shown().size(), 1u);
    SparkRelease();
    // The factory holds a reference to the local reg, so it must be taken away before the test
    // returns.
    SetFiscalDriverFactory({});
    SparkClerk().clear();
}

TEST_P(OrdsDataTest, ListsByModeAndOrderWhitelist)
{
    // The order column is matched without regard to case and written in its own spelling. A
    // diagnosis key other than 0 adds the filter.
    const TOrdSql s = JobListSql(500, 70, QStringLiteral("job_name"), true);
    EXPECT_TRUE(s.Text.contains(QStringLiteral("(OJB_ODI_NO = :OdiNo)")));
    EXPECT_TRUE(s.Text.endsWith(QStringLiteral("order by JOB_NAME desc")));
    EXPECT_EQ(s.Params.value(QStringLiteral("OdiNo")).toDouble(), 70);
    // Text that is not a known column does not reach the statement; the default order is used
    // instead. A zero service line key adds no filter, so the whole course is listed.
    const TOrdSql bad = StfListSql(500, 0, QStringLiteral("1; drop table ORDSTF"));
    EXPECT_TRUE(bad.Text.endsWith(QStringLiteral("order by OSF_DATE, STUFF_NAME, OSF_NO")));
    EXPECT_FALSE(bad.Text.contains(QStringLiteral("OSF_OJB_NO = :OjbNo")));
    Dm->RefreshLists();
    EXPECT_EQ(Dm->TabJobQuery().RecordCount(), 4);
    Dm->JobOrder = QStringLiteral("JOB_NAME");
    Dm->RefreshJobs();
    Dm->TabJobQuery().First();
    EXPECT_EQ(Dm->TabJobQuery().FieldByName(QStringLiteral("JOB_NAME")).AsString(),
              QStringLiteral("Консультация"));
}

TEST_P(OrdsDataTest, CopiesCarryTheCourseKo)
{
    Exec("update ORDJOB set OJB_JOB_KO = 1 where OJB_NO = 1");
    const double key = Dm->CopyOjb(1, 12, QStringLiteral("Зуб 12"));
    EXPECT_DOUBLE_EQ(Line(int(key), "OJB_JOB_KO").toDouble(), 0.5);
    EXPECT_DOUBLE_EQ(Line(int(key), "OJB_OBJ_NO").toDouble(), 12);
    EXPECT_EQ(Line(int(key), "OJB_OBJECT").toString(), QStringLiteral("Зуб 12"));
}

// Googletest instantiates a suite's parameterised tests wherever they stand, so the TEST_P below
// runs on the engines as well.
KV_INSTANTIATE_ENGINES(OrdsDataTest);

TEST_P(OrdsDataTest, MaterialStampsOfALineAndOfAServiceLine)
{
    Exec("insert into ORDSTF (OSF_NO, OSF_ORD_NO, OSF_OJB_NO, OSF_STF_NO, OSF_STF_KRE) values "
         "(1, 500, 2, 401, 2), (2, 500, 2, 402, 4), (3, 500, 1, 402, 1)");
    Dm->RefreshStfs();
    ASSERT_TRUE(Dm->TabStfQuery().Locate(QStringLiteral("OSF_NO"), 3));
    // GiveOsf works on the current material line, hence the Locate. The patient, 61, is not passed
    // in but comes from the course.
    Dm->GiveOsf(11);
    EXPECT_DOUBLE_EQ(Number("select OSF_STF_GIV from ORDSTF where OSF_NO = 3"), 1);
    EXPECT_DOUBLE_EQ(Number("select OSF_WAR_NO from ORDSTF where OSF_NO = 3"), 11);
    EXPECT_DOUBLE_EQ(Number("select OSF_PAT_NO from ORDSTF where OSF_NO = 3"), 61);
    // Specialist and place by their flags, the room not.
    Dm->DoneOjbOsfs(true, false, QDate(2026, 3, 8), 120, QStringLiteral("РМ-1"), 12, 31, 62, true,
                    2);
    EXPECT_EQ(Count("select COUNT(*) from ORDSTF where OSF_OJB_NO = 2 and OSF_DOC_NO = 62 and "
                    "OSF_CAB_NO = 0 and OSF_PLA_NUM = 'РМ-1' and OSF_WAR_NO = 12"),
              2);
    EXPECT_EQ(Count("select COUNT(*) from ORDSTF where OSF_NO = 3 and OSF_DATE is null"), 1);
}

TEST(OrdsSettings, ReadFromTheCoursesSection)
{
    TIniFile ini;
    // "Нет" and "нет" are both read as no. A key that is absent, like the one behind ShowJobsTab,
    // keeps its default, and without an ini file the defaults are used too.
    ini.Parse(QStringLiteral("[ЛЕЧЕНИЯ]\nВставлять услуги по диагнозам автоматически=Нет\n"
                             "Видимость закладки Материалы=нет\n"
                             "Порядковый индекс закладки Услуги=2\n"));
    const TOrdsSettings s = TOrdsSettings::Read(&ini);
    EXPECT_FALSE(s.AutoDiaJobs);
    EXPECT_FALSE(s.ShowStfsTab);
    EXPECT_TRUE(s.ShowJobsTab);
    EXPECT_EQ(s.JobsTabIndex, 2);
    EXPECT_TRUE(TOrdsSettings::Read(nullptr).AutoDiaJobs);
}
