/*
 * Runs the statements behind the picker of programme services, and the picker window itself,
 * against a small seeded catalogue. SetUp writes the services, programmes, attachments, standard
 * and groups; a test then builds a statement from its arguments, opens it with OpenBuilt and
 * compares the rows that come back. The window test takes the same data through the grids: a
 * request goes in, services are picked and removed, the result is taken. ProfileCode is shared
 * state that decides captions, so that test saves it and puts it back.
 */
#include "catalogue/JobsFixture.h"

#include "core/lib/BaseLib.h"
#include "courses/invoice/JobsSep.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QTableWidget>

#include <set>

// Programme 80 lists the services 1 to 5 (5 no longer valid), programme 81 the service 4; the
// client 61 is attached to both. Service 1 has prices in both tariffs, the others in tariff 1.
class JobsSepTest : public TJobsTest
{
protected:
    void SetUp() override
    {
        TJobsTest::SetUp();
        // A fatal assertion inside CreateTables leaves only that function; the wrapper is what
        // stops SetUp before the inserts meet missing tables.
        ASSERT_NO_FATAL_FAILURE(
            CreateTables({"ENCLOSURES", "ATTACHMENTS", "DIAGNOSES"}));
        J[1] = AddJob(QStringLiteral("A1"), QStringLiteral("Осмотр"), JobKind::Service,
                      {{1, 100, 100}, {2, 80, 100}});
        // The quote in the code and the percent in the name mean something in SQL: unescaped, the
        // first would end a literal and the second would match every name.
        J[2] = AddJob(QStringLiteral("A'2"), QStringLiteral("Зуб%ной"), JobKind::Service,
                      {{1, 200, 100}});
        // As a LIKE wildcard the underscore stands for one character, so an unescaped search for
        // it would find A1 and B13 too. The name is in lower case for the search that comes in
        // capitals.
        J[3] = AddJob(QStringLiteral("B_3"), QStringLiteral("снимок"), JobKind::Service,
                      {{1, 300, 100}});
        J[4] = AddJob(QStringLiteral("B13"), QStringLiteral("Прочее"), JobKind::Service,
                      {{1, 400, 100}});
        J[5] = AddJob(QStringLiteral("C5"), QStringLiteral("Старая"), JobKind::Service,
                      {{1, 500, 100}});
        // Gets no JOBENC row below, so it can turn up only when the programme is left out of the
        // search.
        J[6] = AddJob(QStringLiteral("D6"), QStringLiteral("Вне программы"), JobKind::Service,
                      {{1, 600, 100}});
        Exec("update JOBS set JOB_VALID = :D where JOB_NO = :No",
             {{"D", QDateTime(QDate(2020, 1, 1), QTime(0, 0))}, {"No", J[5]}});
        // Service 4 alone gets division 5, and it stands in both programmes: the whole price list
        // must still return it once.
        Exec("update JOBS set JOB_DIV_NO = 5 where JOB_NO = :No", {{"No", J[4]}});
        for (int i = 1; i <= 5; ++i)
            Exec("insert into JOBENC (JBE_ENC_NO, JBE_JOB_NO, JBE_JOB_QNT) values (80, :J, 1)",
                 {{"J", J[i]}});
        Exec("insert into JOBENC (JBE_ENC_NO, JBE_JOB_NO, JBE_JOB_QNT) values (81, :J, 1)",
             {{"J", J[4]}});
        // Programme 82 is attached to client 62 only; it would appear in the lists of client 61 if
        // the attachment were not checked.
        Exec("insert into ENCLOSURES (ENC_NO, ENC_NUMBER, ENC_FROM_DATE) values "
             "(80, 'П-80', :D), (81, 'П-81', :D), (82, 'Чужая', :D)",
             {{"D", QDateTime(QDate(2026, 1, 1), QTime(0, 0))}});
        Exec("insert into ATTACHMENTS (ATT_NO, ATT_ENC_NO, ATT_PER_NO) values "
             "(1, 80, 61), (2, 81, 61), (3, 82, 62)");
        Exec("insert into DIAGNOSES (DIA_NO, DIA_CODE, DIA_TEXT) values (301, 'K02', 'Кариес')");
        Exec("insert into JOBDIA (JDI_NO, JDI_DIA_NO, JDI_JOB_NO, JDI_JOB_QNT) values "
             "(1, 301, :J, 1)",
             {{"J", J[1]}});
        Exec("insert into JOBLISTS (JLI_NO, JLI_CODE, JLI_NAME, JLI_JLI_NO, JLI_CHILDS) values "
             "(10, '10', 'Терапия', 0, 1), (11, '11', 'Пломбы', 10, 0)");
        Exec("insert into JOBLIS (JIL_JLI_NO, JIL_JOB_NO) values (10, :J)", {{"J", J[2]}});
    }
    // The multiset keeps repeated rows and forgets their order: a service returned twice is
    // noticed, the sorting is not tested.
    std::multiset<qint64> Run(const TBuiltSql& b)
    {
        TQuery q(Db());
        OpenBuilt(q, b);
        std::multiset<qint64> out;
        for (; !q.Eof(); q.Next())
            out.insert(qint64(q.FieldByName(QStringLiteral("JOB_NO")).AsFloat()));
        return out;
    }
    // Index 0 stays unused, so J[4] is service 4 whatever number AddJob gave it.
    qint64 J[7] = {};
};

TEST_P(JobsSepTest, ServicesStatementCases)
{
    struct TCase
    {
        const char* Name;
        // Changes only what differs from the start values in the loop below: programme 80, tariff
        // 1, no text search.
        std::function<void(TPickJobsFilter&, bool&, qint64&)> Set;
        std::vector<int> Expected; // indexes into J
    };
    const std::vector<TCase> cases = {
        {"programme 80", [](auto&, auto&, auto&) {}, {1, 2, 3, 4}},
        {"with the expired", [](auto& f, auto&, auto&) { f.OnlyValid = false; }, {1, 2, 3, 4, 5}},
        {"programme 81", [](auto&, auto&, auto& enc) { enc = 81; }, {4}},
        {"no programme row", [](auto&, auto&, auto& enc) { enc = 0; }, {}},
        {"tariff 2", [](auto& f, auto&, auto&) { f.TariffNo = 2; }, {1}},
        {"tariff 0: once per price",
         [](auto& f, auto&, auto&) { f.TariffNo = 0; },
         {1, 1, 2, 3, 4}},
        {"code with a quote",
         [](auto& f, auto&, auto&) {
             f.Mode = TPickSearchMode::ByCode;
             f.Text = QStringLiteral("'");
         },
         {2}},
        {"code with an underscore",
         [](auto& f, auto&, auto&) {
             f.Mode = TPickSearchMode::ByCode;
             f.Text = QStringLiteral("_");
         },
         {3}},
        {"name with a percent",
         [](auto& f, auto&, auto&) {
             f.Mode = TPickSearchMode::ByName;
             f.Text = QStringLiteral("%");
         },
         {2}},
        {"name in another Cyrillic case",
         [](auto& f, auto&, auto&) {
             // The stored name is "снимок", so the match has to fold Cyrillic letters, not just
             // Latin ones.
             f.Mode = TPickSearchMode::ByName;
             f.Text = QStringLiteral("СНИМ");
         },
         {3}},
        {"standard of K02",
         [](auto& f, auto&, auto&) {
             f.ByStandard = true;
             f.DiagnosisNo = 301;
         },
         {1}},
        {"standard without a diagnosis", [](auto& f, auto&, auto&) { f.ByStandard = true; }, {}},
        {"group",
         [](auto& f, auto&, auto&) {
             f.ByGroup = true;
             f.GroupNo = 10;
         },
         {2}},
        {"division ignored in a programme",
         [](auto& f, auto&, auto&) {
             // byEnc stays true here, so all four valid services are expected although only
             // service 4 is in division 5. The next case turns byEnc off, and the same filter
             // narrows the list to that service.
             f.ByDiv = true;
             f.DivNo = 5;
             f.WithChildren = false;
         },
         {1, 2, 3, 4}},
        {"division without programme and group",
         [](auto& f, auto& byEnc, auto&) {
             byEnc = false;
             f.ByDiv = true;
             f.DivNo = 5;
             f.WithChildren = false;
         },
         {4}},
        {"whole price list", [](auto&, auto& byEnc, auto&) { byEnc = false; }, {1, 2, 3, 4, 6}},
    };
    for (const TCase& c : cases) {
        TPickJobsFilter f;
        f.Mode = TPickSearchMode::All;
        f.TariffNo = 1;
        // A fixed moment keeps the validity check independent of the day the test runs: service 5
        // ended in 2020, before it.
        f.Now = QDateTime(QDate(2026, 3, 1), QTime(0, 0));
        bool byEnc = true;
        qint64 enc = 80;
        c.Set(f, byEnc, enc);
        std::multiset<qint64> expected;
        for (int i : c.Expected)
            expected.insert(J[i]);
        EXPECT_EQ(Run(BuildProgrammeJobsSql(f, byEnc, enc)), expected) << c.Name;
    }
}

TEST_P(JobsSepTest, ProgrammesOfTheClientOrOfTheCourse)
{
    // Unlike Run, this keeps the order of the rows, so П-80 has to come before П-81. An enc of 0
    // means all programmes of the client, another value only that one.
    auto numbers = [this](double per, double enc) {
        QStringList out;
        TQuery q(Db());
        OpenBuilt(q, BuildProgrammesSql(per, enc, QStringLiteral("ENC_NUMBER, ENC_FROM_DATE")));
        for (; !q.Eof(); q.Next())
            out << q.FieldByName(QStringLiteral("ENC_NUMBER")).AsString();
        return out;
    };
    EXPECT_EQ(numbers(61, 0), QStringList({QStringLiteral("П-80"), QStringLiteral("П-81")}));
    EXPECT_EQ(numbers(61, 81), QStringList{QStringLiteral("П-81")});
    EXPECT_EQ(numbers(63, 0), QStringList());
    // An unknown order falls back to the designed one.
    TQuery q(Db());
    EXPECT_NO_THROW(OpenBuilt(q, BuildProgrammesSql(61, 0, QStringLiteral("1; drop table X"))));
}

TEST_P(JobsSepTest, PickerListsTheCoursesProgrammeAndCollectsRows)
{
    const QString profile = ProfileCode;
    ProfileCode = QStringLiteral("KARVDENT");
    {
        TJobsSepForm f(*Db());
        EXPECT_EQ(f.ByStdChk->text(), QStringLiteral("По стандарту лечения (диагнозу):"));
        TProgrammeServicesRequest r;
        r.PerNo = 61;
        r.EncNo = 81;
        r.TariffNo = 1;
        r.TariffName = QStringLiteral("Основной");
        f.SetRequest(r);
        // Lets show() go through its normal handling without a window on the screen; it has to be
        // set before the call.
        f.setAttribute(Qt::WA_DontShowOnScreen);
        f.show();
        EXPECT_EQ(f.EncCaptionL->text(), QStringLiteral("Программы обслуживания - 1"));
        EXPECT_EQ(f.CurrentProgramme(), 81);
        EXPECT_EQ(f.TrfE->text(), QStringLiteral("Основной"));
        // Programme 81 holds service 4 alone, hence the single row with the code B13.
        ASSERT_EQ(f.JobsGrid->rowCount(), 1);
        EXPECT_EQ(f.JobsGrid->item(0, 0)->text(), QStringLiteral("B13"));
        // The same service twice stands twice.
        f.JobsGrid->setCurrentCell(0, 0);
        f.AddSelected();
        f.AddSelected();
        ASSERT_EQ(f.SelGrid->rowCount(), 2);
        f.SelGrid->setCurrentCell(0, 1);
        f.RemoveCurrent();
        ASSERT_EQ(f.SelGrid->rowCount(), 1);
        // Removing the last service blanks its row instead of deleting it: the count goes from 2
        // to 1 and then stays at 1.
        f.RemoveCurrent();
        ASSERT_EQ(f.SelGrid->rowCount(), 1);
        EXPECT_TRUE(f.SelGrid->item(0, 1)->text().isEmpty());
        // Adding after the grid was emptied must give exactly one service, so the blank row may
        // not reach the result as a second one.
        f.AddSelected();
        QList<TServiceSetRow> rows;
        ASSERT_TRUE(f.TakeResult(rows));
        ASSERT_EQ(rows.size(), 1);
        EXPECT_EQ(qint64(rows[0].JobNo), J[4]);
    }
    {
        // Without a course programme the client's programmes are all offered.
        ProfileCode = QStringLiteral("KARVSTAFF");
        TJobsSepForm f(*Db());
        EXPECT_EQ(f.ByStdChk->text(), QStringLiteral("По стандарту обслуживания:"));
        EXPECT_EQ(f.windowTitle(),
                  QStringLiteral("Выбор услуг и товаров по программам обслуживания"));
        TProgrammeServicesRequest r;
        r.PerNo = 61;
        r.TariffNo = 1;
        f.SetRequest(r);
        f.setAttribute(Qt::WA_DontShowOnScreen);
        f.show();
        EXPECT_EQ(f.EncCaptionL->text(), QStringLiteral("Программы обслуживания - 2"));
        // The first row is programme 80: of its five services the expired one is left out. Moving
        // to the second row reloads the grid with the one service of programme 81.
        EXPECT_EQ(f.JobsGrid->rowCount(), 4);
        f.EncGrid->setCurrentCell(1, 0);
        EXPECT_EQ(f.JobsGrid->rowCount(), 1);
        EXPECT_FALSE(f.ByEncChk->isEnabled());
    }
    ProfileCode = profile;
}

// Each side is 80 % of the screen, rounded, but at least 1020 by 750. For 1366 x 768 that is
// 1092.8, so 1093, and 614.4, which is raised to 750.
TEST(JobsSepRules, SizeByScreen)
{
    EXPECT_EQ(JobsSepSize(QSize(1024, 768)), QSize(1020, 750));
    EXPECT_EQ(JobsSepSize(QSize(1920, 1080)), QSize(1536, 864));
    EXPECT_EQ(JobsSepSize(QSize(1366, 768)), QSize(1093, 750));
}

KV_INSTANTIATE_ENGINES(JobsSepTest);
