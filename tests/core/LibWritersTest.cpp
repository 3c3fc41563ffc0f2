// The writers of the library data module on a fixture, on both engines.

#include "LibFixture.h"
#include "OrphanRows.h"

#include "core/ui/Dialogs.h"
#include "core/ui/Process.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace {

// Keys of the rows SetUp stores; they are double because the writers take keys as double. The
// three services differ on purpose: 500 has two material norms and a euro price, 501 has a rouble
// price but no norms, and 502 has neither.
constexpr double ServiceWithNorms = 500;
constexpr double ServiceWithout = 501;
constexpr double ServiceUnpriced = 502;
constexpr double Glue = 600;
constexpr double Cotton = 601;
// Used as the contract's key in the lines only. No test here stores a contract under it, which is
// why those tests declare the Parents exception.
constexpr double Contract = 50;
constexpr double NewTariff = 402;
constexpr double Euro = 102;

class LibWriters : public TLibDbTest
{
protected:
    void SetUp() override
    {
        // The base set-up has to come first, because the rows below go into the database it
        // prepares.
        TLibDbTest::SetUp();
        // The rate of 2 makes conversions visible: against a rouble rate of 1, 100 euros become
        // 200 roubles and 30 roubles become 15 euros.
        InsertRow("CURRENCY", {{"CURRENCY_NO", Euro}, {"CUR_DENOTE", "EUR"}, {"CUR_RATE_USD", 2}});
        InsertRow("STUFF", {{"STUFF_NO", Glue},
                            {"STUFF_NAME", "Клей"},
                            {"STUFF_PRICE", 30},
                            {"STUFF_CUR_NO", 100},
                            {"STUFF_UNIT_NO", 0}});
        InsertRow("STUFF", {{"STUFF_NO", Cotton},
                            {"STUFF_NAME", "Вата"},
                            {"STUFF_PRICE", 4},
                            {"STUFF_CUR_NO", Euro},
                            {"STUFF_UNIT_NO", 0}});
        // Norms are per one unit of the service. A line for 3 services therefore needs 3 * 2 = 6
        // of glue, while the writers that take a service without a quantity write 2.
        InsertRow("JOBSTF", {{"JOBSTF_NO", 1},
                             {"JOB_MAS_NO", ServiceWithNorms},
                             {"STF_DET_NO", Glue},
                             {"STF_QNT", 2}});
        InsertRow("JOBSTF", {{"JOBSTF_NO", 2},
                             {"JOB_MAS_NO", ServiceWithNorms},
                             {"STF_DET_NO", Cotton},
                             {"STF_QNT", 0.5}});
        // arg() prints a whole double of this size without a fraction, so 502 gives the name
        // "Услуга 502", which the repricing test looks for in the message.
        for (double job : {ServiceWithNorms, ServiceWithout, ServiceUnpriced})
            InsertRow("JOBS",
                      {{"JOB_NO", job}, {"JOB_NAME", QStringLiteral("Услуга %1").arg(job)}});
        // Priced in euros so that repricing into roubles has to convert. The other price, 10, is
        // already in roubles and must come through unchanged.
        InsertRow("JOBPRICES", {{"JPR_NO", 1},
                                {"JPR_JOB_NO", ServiceWithNorms},
                                {"JPR_TRF_NO", NewTariff},
                                {"JPR_COST", 100},
                                {"JPR_CURRENCY_NO", Euro}});
        InsertRow("JOBPRICES", {{"JPR_NO", 2},
                                {"JPR_JOB_NO", ServiceWithout},
                                {"JPR_TRF_NO", NewTariff},
                                {"JPR_COST", 10},
                                {"JPR_CURRENCY_NO", 100}});
    }

    // One line of the contract in tariff 401, rouble price `price`.
    void ContractLine(double ojbNo, double job, double price, QVariant check = QVariant())
    {
        // Without a `check` argument the column gets a null value. The repricing test passes null,
        // 0 and 1, and only 1 protects the line.
        InsertRow("ORDJOB", {{"OJB_NO", ojbNo},
                             {"OJB_CNT_NO", Contract},
                             {"OJB_JOB_NO", job},
                             {"OJB_JOB_PRC", price},
                             {"OJB_TRF_NO", 401},
                             {"OJB_JOB_CUR_NO", 100},
                             {"OJB_CHECK", check}});
    }
    QVariant Value(const QString& sql) { return SelectStr(sql); }

    // Records the messages shown during a test and answers questions from a queue, so a test must
    // queue its answer before the call that asks.
    TScriptedDialogs Dialogs_;
};

// Runs three writers with one signature through the same checks. They differ only in which
// quantity column they fill: Out the consumption, Giv the issue, Gio both.
TEST_P(LibWriters, MaterialLinesOfAServicePutTheQuantityInTheirColumns)
{
    BreaksInvariant(TInvariant::Parents, "the writers' lines name a stock document the fixture never stores: only the lines are under test");
    struct TCase
    {
        const char* Name;
        int (TLibDM::*Writer)(const QDateTime&, double, double, double, double, double, double);
        // Issue means OSF_STF_GIV must hold the quantity, Consumption means OSF_STF_KRE must. The
        // column of a false flag must be null, not zero.
        bool Issue;
        bool Consumption;
    };
    const TCase cases[] = {{"Out", &TLibDM::InsOsfOut, false, true},
                           {"Gio", &TLibDM::InsOsfGio, true, true},
                           {"Giv", &TLibDM::InsOsfGiv, true, false}};
    const QDateTime at(QDate(2024, 3, 5), QTime(10, 30));
    for (const TCase& c : cases) {
        // Removes the previous writer's lines, so the count of 2 below belongs to this case alone.
        ExecSqlText(QStringLiteral("delete from ORDSTF"));
        // The writers are called inside a transaction the caller owns. They must leave it open, so
        // that the caller can still roll their lines back with its own work.
        Db()->StartTransaction();
        // The result is the number of lines written, one for each norm of the service. The 70 must
        // end up in OSF_OSB_NO and the 80 in OSF_WAR_NO.
        EXPECT_EQ((Lib.get()->*c.Writer)(at, 70, 80, 1001, 700, 120, ServiceWithNorms), 2);
        EXPECT_TRUE(Db()->InTransaction()) << c.Name; // the caller's transaction, not committed
        Db()->Commit();
        TQuery q(Db());
        // The order makes the first record the glue (600) and the second the cotton (601); the
        // First and Next checks below depend on it.
        q.SetSql(QStringLiteral("select * from ORDSTF order by OSF_STF_NO"));
        q.Open();
        ASSERT_EQ(q.RecordCount(), 2) << c.Name;
        q.First();
        EXPECT_EQ(q.FieldByName(QStringLiteral("OSF_STF_NO")).AsFloat(), Glue);
        EXPECT_EQ(q.FieldByName(QStringLiteral("OSF_STF_GIV")).IsNull(), !c.Issue) << c.Name;
        EXPECT_EQ(q.FieldByName(QStringLiteral("OSF_STF_KRE")).IsNull(), !c.Consumption) << c.Name;
        // Reads the column this writer must fill; for Gio, which fills both, that is the issue
        // column. The value is the norm of 2 as it stands.
        EXPECT_EQ(
            q.FieldByName(c.Issue ? QStringLiteral("OSF_STF_GIV") : QStringLiteral("OSF_STF_KRE"))
                .AsFloat(),
            2);
        // The price comes from the material's own STUFF row, in that material's currency: 30 for
        // glue, with no conversion.
        EXPECT_EQ(q.FieldByName(QStringLiteral("OSF_STF_PRC")).AsFloat(), 30);
        EXPECT_EQ(q.FieldByName(QStringLiteral("OSF_DATE")).AsDateTime(), at);
        EXPECT_EQ(q.FieldByName(QStringLiteral("OSF_OSB_NO")).AsFloat(), 70);
        EXPECT_EQ(q.FieldByName(QStringLiteral("OSF_WAR_NO")).AsFloat(), 80);
        EXPECT_EQ(q.FieldByName(QStringLiteral("OSF_PAT_NO")).AsFloat(), 0);
        EXPECT_EQ(q.FieldByName(QStringLiteral("OSF_JOB_NO")).AsFloat(), ServiceWithNorms);
        q.Next();
        // Each line keeps its material's currency, so the cotton is in euros although the glue
        // before it is in roubles.
        EXPECT_EQ(q.FieldByName(QStringLiteral("OSF_STF_CUR_NO")).AsFloat(), Euro);
        EXPECT_NE(q.FieldByName(QStringLiteral("OSF_NO")).AsFloat(), 0);
    }
    // A service without norms is no error: the result is 0 and nothing is added. The two lines
    // counted next are those the last case, Giv, left behind.
    EXPECT_EQ(Lib->InsOsfOut(at, 70, 80, 1001, 700, 120, ServiceWithout), 0);
    EXPECT_EQ(CountRows(QStringLiteral("ORDSTF")), 2);
}

TEST_P(LibWriters, CourseLineTakesANewKeyAndOneCoefficientEverywhere)
{
    BreaksInvariant(TInvariant::Parents, "the lines name a course and a contract the fixture never stores: only the lines are under test");
    // InsOjb returns the new line's key through its first argument, so both start at 0 to show
    // that the call has set them.
    double first = 0, second = 0;
    Lib->InsOjb(first, 1234, 1000, 11, 12, 13, ServiceWithNorms, 3, 0.8, Contract);
    Lib->InsOjb(second, 1234, 1000, 0, 0, 0, ServiceWithout, 1, 1, 0);
    EXPECT_GT(first, 0);
    // The second key must be greater than the first: keys grow with each line and are not reused.
    EXPECT_GT(second, first);
    TQuery q(Db());
    q.SetSql(QStringLiteral("select * from ORDJOB where OJB_NO = :No"));
    q.SetParam(QStringLiteral("No"), first);
    q.Open();
    ASSERT_FALSE(q.IsEmpty());
    // The single coefficient of 0.8 passed to InsOjb has to reach all five coefficient columns;
    // one left out would show here by its name.
    for (const char* ko : {"OJB_JOB_KO", "OJB_DOC_KO", "OJB_MED_KO", "OJB_ME3_KO", "OJB_ME4_KO"})
        EXPECT_DOUBLE_EQ(q.FieldByName(QLatin1String(ko)).AsFloat(), 0.8) << ko;
    EXPECT_EQ(q.FieldByName(QStringLiteral("OJB_JOB_QNT")).AsFloat(), 3);
    EXPECT_EQ(q.FieldByName(QStringLiteral("OJB_CNT_NO")).AsFloat(), Contract);
    EXPECT_EQ(q.FieldByName(QStringLiteral("OJB_ODI_NO")).AsFloat(), 12);
}

// Four lines cover the choices of the repricing: an ordinary line, a checked one, one whose
// service has no price in the new tariff, and one whose check is 0. Only the first and the last
// may change.
TEST_P(LibWriters, RepricingKeepsCheckedAndUnpricedLinesAndReportsTheUnpriced)
{
    BreaksInvariant(TInvariant::Parents, "the contract's lines are stored without their contract: only the repricing of lines is under test");
    ContractLine(1, ServiceWithNorms, 555);
    ContractLine(2, ServiceWithNorms, 555, 1); // checked: never repriced
    ContractLine(3, ServiceUnpriced, 777);     // no price in the new tariff
    // A check of 0 counts as unchecked, just like null, so this line moves from 5 to the new
    // tariff's 10.
    ContractLine(4, ServiceWithout, 5, 0);
    QList<double> unpriced;
    // A service without a price does not make the repricing fail: the result is still true, and
    // the line left alone is handed back through the list.
    EXPECT_TRUE(Lib->ChgDogPrice(Contract, NewTariff, 100, &unpriced));
    EXPECT_FALSE(Db()->InTransaction());

    const auto line = [](int no, const char* column) {
        return SelectFloat(QStringLiteral("select %1 from ORDJOB where OJB_NO = %2")
                               .arg(QLatin1String(column))
                               .arg(no));
    };
    EXPECT_DOUBLE_EQ(line(1, "OJB_JOB_PRC"), 200); // 100 EUR at 2 into roubles at 1
    EXPECT_EQ(line(1, "OJB_TRF_NO"), NewTariff);
    EXPECT_EQ(line(1, "OJB_CUR_RATE"), 1);
    EXPECT_EQ(line(1, "OJB_USD_RATE"), 1);
    // A skipped line keeps its tariff as well as its price; a new tariff beside an old price would
    // make the line contradict itself.
    EXPECT_EQ(line(2, "OJB_JOB_PRC"), 555);
    EXPECT_EQ(line(2, "OJB_TRF_NO"), 401);
    EXPECT_EQ(line(3, "OJB_JOB_PRC"), 777);
    EXPECT_EQ(line(3, "OJB_TRF_NO"), 401);
    EXPECT_EQ(line(4, "OJB_JOB_PRC"), 10);
    // The list holds keys of contract lines (3), not of services (502). The message to the user
    // names the service instead.
    EXPECT_EQ(unpriced, QList<double>{3});
    ASSERT_EQ(Dialogs_.ShownTexts().size(), 1);
    EXPECT_TRUE(Dialogs_.ShownTexts()[0].contains(QStringLiteral("Услуга 502")));
}

TEST_P(LibWriters, FailedRepricingIsReportedAndLeavesTheCallersTransactionUsable)
{
    BreaksInvariant(TInvariant::Parents, "the contract's lines are stored without their contract: only the repricing of lines is under test");
    ContractLine(1, ServiceWithNorms, 555);
    // Taking the price table away forces a database error in the middle of the repricing, after
    // the caller's transaction has begun on the next line.
    Db()->Exec(QStringLiteral("ALTER TABLE JOBPRICES RENAME TO JOBPRICES_AWAY"));
    Db()->StartTransaction();
    ExecSqlText(QStringLiteral("update ORDJOB set OJB_NOTES = 'до' where OJB_NO = 1"));
    EXPECT_FALSE(Lib->ChgDogPrice(Contract, NewTariff, 100));
    EXPECT_EQ(Dialogs_.ShownTexts(),
              QStringList{QStringLiteral("Ошибка при пересчете стоимости услуг/товаров.")});
    ASSERT_TRUE(Db()->InTransaction());
    // The second update proves that the transaction still accepts work. On an engine such as
    // PostgreSQL a failed statement blocks the rest of its transaction until a rollback, so the
    // error must have been undone up to a savepoint.
    ExecSqlText(QStringLiteral("update ORDJOB set OJB_NOTES = 'после' where OJB_NO = 1"));
    Db()->Commit();
    EXPECT_EQ(SelectStr(QStringLiteral("select OJB_NOTES from ORDJOB where OJB_NO = 1")),
              QStringLiteral("после"));
    EXPECT_EQ(SelectFloat(QStringLiteral("select OJB_JOB_PRC from ORDJOB where OJB_NO = 1")), 555);
}

TEST_P(LibWriters, MaterialGroupMembership)
{
    // A null database is accepted too, and its row lands in the same database as the row written
    // through Db(): the count below finds both.
    Lib->InsStfLis(nullptr, Glue, 3);
    Lib->InsStfLis(Db(), Cotton, 3);
    EXPECT_EQ(CountRows(QStringLiteral("STFLIS"), QStringLiteral("SIL_SLI_NO = 3")), 2);
    // The delete matches material and group together, so the cotton stays in group 3.
    Lib->DelStfLis(Db(), Glue, 3);
    EXPECT_EQ(CountRows(QStringLiteral("STFLIS"), QStringLiteral("SIL_SLI_NO = 3")), 1);
    EXPECT_EQ(SelectFloat(QStringLiteral("select SIL_STF_NO from STFLIS where SIL_SLI_NO = 3")),
              Cotton);
    EXPECT_FALSE(Db()->InTransaction());
}

// Adds files on disk to the fixture above. The class has its own test suite, so it needs its own
// line among the engine instantiations at the end.
class LibFiles : public LibWriters
{
protected:
    // Returns the full path of a new file. The QFile closes as it goes out of scope, so the
    // content is on disk before the caller reads it. The check is an EXPECT because a fatal gtest
    // assertion cannot be used in a function that returns a value.
    QString MakeFile(const QString& name, const QByteArray& content)
    {
        const QString path = Dir.filePath(name);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(content);
        return path;
    }
    // The directory and the files in it are removed when the fixture is destroyed, at the end of
    // each test.
    QTemporaryDir Dir;
};

TEST_P(LibFiles, SaveFileDataStoresTheContentUnderABoundName)
{
    // The length is given because the content has a zero byte, at which a plain C string would
    // end. The comparison with FIL_DATA then shows that the column keeps bytes past the zero.
    const QByteArray content("%PDF-1.4\n\x00\x01\x02 данные", 24);
    // A quote in the name is data, never SQL.
    const QString path = MakeFile(QStringLiteral("O'Брайен анализ.pdf"), content);
    double key = 0;
    ASSERT_TRUE(Lib->SaveFileData(path, key, false));
    EXPECT_GT(key, 0);
    EXPECT_FALSE(Db()->InTransaction());
    TQuery q(Db());
    q.SetSql(QStringLiteral("select * from FILES where FIL_NO = :No"));
    q.SetParam(QStringLiteral("No"), key);
    q.Open();
    ASSERT_FALSE(q.IsEmpty());
    EXPECT_EQ(q.FieldByName(QStringLiteral("FIL_NAME_SHORT")).AsString(),
              QStringLiteral("O'Брайен анализ.pdf"));
    EXPECT_EQ(q.FieldByName(QStringLiteral("FIL_NAME_LONG")).AsString(), path);
    // The extension is stored with its dot and in upper case, though the file is named ".pdf".
    EXPECT_EQ(q.FieldByName(QStringLiteral("FIL_EXT")).AsString(), QStringLiteral(".PDF"));
    EXPECT_EQ(q.FieldByName(QStringLiteral("FIL_TYPE")).AsString(), QStringLiteral("DATA"));
    EXPECT_EQ(q.FieldByName(QStringLiteral("FIL_DATA")).AsBytes(), content);
    EXPECT_TRUE(q.FieldByName(QStringLiteral("FIL_DATE")).AsDateTime().isValid());
}

// One path is stored four times: first as new, then without leave to ask, then with the answers No
// and Yes. Only the first and the last may add a row.
TEST_P(LibFiles, AStoredNameIsStoredAgainOnlyWhenAskedAndConfirmed)
{
    const QString path = MakeFile(QStringLiteral("снимок.jpg"), "jpeg");
    double key = 0;
    ASSERT_TRUE(Lib->SaveFileData(path, key, false));
    const double first = key;
    EXPECT_FALSE(Lib->SaveFileData(path, key, false)); // no question: refused
    // A refused store must leave the caller's key as it was, so it still points to the earlier
    // record.
    EXPECT_EQ(key, first);
    Dialogs_.QueueAnswer(QMessageBox::No);
    EXPECT_FALSE(Lib->SaveFileData(path, key, true));
    Dialogs_.QueueAnswer(QMessageBox::Yes);
    EXPECT_TRUE(Lib->SaveFileData(path, key, true));
    // A confirmed store adds a second record under a new key and does not replace the old one,
    // hence two rows.
    EXPECT_NE(key, first);
    EXPECT_EQ(CountRows(QStringLiteral("FILES")), 2);
    EXPECT_TRUE(Dialogs_.ShownTexts()[0].startsWith(QStringLiteral("Данные с именем <") + path));
}

TEST_P(LibFiles, RefusedAndFailedStoresWriteNothingAndSaySo)
{
    double key = 0;
    // Too long for its column: refused, not cut.
    QString deep = QString(60, u'я');
    // Four parts of 60 letters and three slashes make 243 characters, and "/файл.txt" brings it to
    // 252, so the temporary directory's own path takes it past 254. The length is spread over
    // nested folders because file systems limit a single name.
    for (int i = 0; i < 3; ++i)
        deep += u'/' + QString(60, u'я');
    ASSERT_TRUE(QDir(Dir.path()).mkpath(deep));
    const QString longName = MakeFile(deep + QStringLiteral("/файл.txt"), "x");
    ASSERT_GT(longName.size(), 254);
    EXPECT_FALSE(Lib->SaveFileData(longName, key, false));
    // Missing file.
    EXPECT_FALSE(Lib->SaveFileData(Dir.filePath(QStringLiteral("нет.txt")), key, false));
    // Both refusals leave the table empty, and each shows one message, which makes the two texts
    // counted next.
    EXPECT_EQ(CountRows(QStringLiteral("FILES")), 0);
    EXPECT_EQ(Dialogs_.ShownTexts().size(), 2);

    // A database error inside a caller's transaction undoes the store alone.
    const QString path = MakeFile(QStringLiteral("ok.txt"), "x");
    Db()->StartTransaction();
    // This row stands for the caller's own work and must survive the failed store that follows.
    ExecSqlText(QStringLiteral("insert into STFLIS (SIL_SLI_NO, SIL_STF_NO) values (9, 9)"));
    Db()->Exec(QStringLiteral("ALTER TABLE FILES RENAME TO FILES_AWAY"));
    // Drops the two earlier messages, so the count below concerns the database error only.
    Dialogs_.Clear();
    EXPECT_FALSE(Lib->SaveFileData(path, key, false));
    EXPECT_EQ(Dialogs_.ShownTexts().size(), 1);
    ASSERT_TRUE(Db()->InTransaction());
    // The table gets its name back before the commit, because the last check counts the rows in
    // FILES.
    Db()->Exec(QStringLiteral("ALTER TABLE FILES_AWAY RENAME TO FILES"));
    Db()->Commit();
    EXPECT_EQ(CountRows(QStringLiteral("STFLIS"), QStringLiteral("SIL_SLI_NO = 9")), 1);
    EXPECT_EQ(CountRows(QStringLiteral("FILES")), 0);
}

// A link takes its key, type and extension from the caller and leaves FIL_DATA null, unlike
// SaveFileData, which makes the key and stores the bytes.
TEST_P(LibFiles, SaveFileLinkRegistersWithoutContent)
{
    const QString path = MakeFile(QStringLiteral("рисунок.bmp"), "BM");
    EXPECT_TRUE(Lib->SaveFileLink(path, QStringLiteral("FIZI"), false, nullptr, 4242,
                                  QStringLiteral(".BMP")));
    EXPECT_EQ(SelectStr(QStringLiteral("select FIL_TYPE from FILES where FIL_NO = 4242")),
              QStringLiteral("FIZI"));
    EXPECT_EQ(SelectStr(QStringLiteral("select FIL_EXT from FILES where FIL_NO = 4242")),
              QStringLiteral(".BMP"));
    EXPECT_EQ(CountRows(QStringLiteral("FILES"), QStringLiteral("FIL_DATA is null")), 1);
    // The key 4243 is free, but the file's name is already registered, so the link is refused
    // without a question.
    EXPECT_FALSE(Lib->SaveFileLink(path, QStringLiteral("FIZI"), false, nullptr, 4243,
                                   QStringLiteral(".BMP")));
}

TEST_P(LibWriters, ContractAttachmentWithAndWithoutADate)
{
    InsertRow("PERSONS", {{"PER_NO", 1000},
                          {"PER_FULL_NAME", "Иванов"},
                          {"PER_PASPORT_DATE", QDateTime(QDate(2020, 1, 1), QTime(0, 0))}});
    EXPECT_TRUE(Lib->SetPerOnOff(QStringLiteral("Д-15"), 1000, 200, 401, QDate(2024, 2, 1)));
    EXPECT_EQ(SelectStr(QStringLiteral("select PER_CONTRACT_NO from PERSONS where PER_NO = 1000")),
              QStringLiteral("Д-15"));
    EXPECT_EQ(SelectFloat(QStringLiteral("select PER_ORG_NO from PERSONS where PER_NO = 1000")),
              200);
    EXPECT_EQ(SelectFloat(QStringLiteral("select PER_TRF_NO from PERSONS where PER_NO = 1000")),
              401);
    EXPECT_EQ(CountRows(QStringLiteral("PERSONS"),
                        QStringLiteral("PER_NO = 1000 and PER_PASPORT_DATE is not null")),
              1);
    // An empty number and a null date detach the person: both columns become null, so the passport
    // date stored at the start must be cleared, not kept.
    EXPECT_TRUE(Lib->SetPerOnOff(QString(), 1000, 0, 0, QDate()));
    EXPECT_EQ(
        CountRows(QStringLiteral("PERSONS"),
                  QStringLiteral(
                      "PER_NO = 1000 and PER_PASPORT_DATE is null and PER_CONTRACT_NO is null")),
        1);
    EXPECT_FALSE(Db()->InTransaction());
}

TEST_P(LibWriters, TaskStatesRunTheProcedureForThePeriod)
{
    QDateTime seenStart, seenFinish;
    bool inTransaction = false;
    // Puts a lambda in place of the procedure and keeps the previous one. The lambda only records
    // what it was given, and whether it ran in a transaction.
    const TVisStateProc previous =
        SetVisStateProc([&](TDatabase& db, const QDateTime& start, const QDateTime& finish) {
            seenStart = start;
            seenFinish = finish;
            inTransaction = db.InTransaction();
        });
    const QDateTime start(QDate(2024, 3, 1), QTime(0, 0)),
        finish(QDate(2024, 3, 31), QTime(23, 59));
    Lib->CalcVisStates(Db(), start, finish);
    // The previous procedure must be put back before the test ends, because the lambda refers to
    // local variables that are gone afterwards.
    SetVisStateProc(previous);
    EXPECT_EQ(seenStart, start);
    EXPECT_EQ(seenFinish, finish);
    // CalcVisStates opens a transaction around the procedure and has closed it by the time it
    // returns, though the caller never started one.
    EXPECT_TRUE(inTransaction);
    EXPECT_FALSE(Db()->InTransaction());
    EXPECT_EQ(ProcessForm(), nullptr);
}

TEST_P(LibWriters, WarehouseStatementsAddAndCopyMovements)
{
    BreaksInvariant(TInvariant::Parents,
                    "the lines name a course the fixture never stores: only the lines are under test");
    BreaksInvariant(TInvariant::Stock, "the copies issue and consume from lot 77, which the fixture "
                                       "never receives: only the copies' columns are under test");
    // A course with a line of 3 services of the norms above.
    InsertRow("ORDJOB", {{"OJB_NO", 10},
                         {"OJB_ORD_NO", 1234},
                         {"OJB_JOB_NO", ServiceWithNorms},
                         {"OJB_JOB_QNT", 3},
                         {"OJB_DOC_NO", 1001}});
    // Norms are multiplied by the course line's quantity: 3 * 2 = 6 of glue. Each new movement
    // also keeps the key of the course line it came from, 10.
    EXPECT_EQ(Lib->AddOsf(1234, 1000, 120), 2);
    EXPECT_EQ(SelectFloat(QStringLiteral("select OSF_STF_KRE from ORDSTF where OSF_STF_NO = 600")),
              6);
    EXPECT_EQ(SelectFloat(QStringLiteral("select OSF_OJB_NO from ORDSTF where OSF_STF_NO = 601")),
              10);

    // The query takes its target currency and course as parameters, which must be set before
    // ExecSql. The glue's 30 roubles at rate 1 become 30 / 2 = 15 euros.
    Lib->ChgStfPriceQuery().SetParam(QStringLiteral("OrdCurNo"), Euro);
    Lib->ChgStfPriceQuery().SetParam(QStringLiteral("OrdNo"), 1234);
    Lib->ChgStfPriceQuery().ExecSql();
    EXPECT_DOUBLE_EQ(
        SelectFloat(QStringLiteral("select OSF_STF_PRC from ORDSTF where OSF_STF_NO = 600")), 15);

    // The lot's price of 12.5 differs from both 30 and 15, so the check on the copy shows that its
    // price comes from the lot and not from the source line.
    InsertRow("PARTY", {{"PAR_NO", 77}, {"PAR_STF_NO", Glue}, {"PAR_STF_PRC", 12.5}});
    // Read before the copies are made: they are glue lines too, and the query would then match
    // more than one row.
    const double source =
        SelectFloat(QStringLiteral("select OSF_NO from ORDSTF where OSF_STF_NO = 600"));
    // Gio writes its quantity as both issue and consumption, while Out below writes consumption
    // only. The course and the patient are carried over from the source.
    Lib->CopyGio(source, 9001, 77, 1.5);
    Lib->CopyOut(source, 9002, 77, 0.5);
    TQuery q(Db());
    q.SetSql(QStringLiteral("select * from ORDSTF where OSF_NO = 9001"));
    q.Open();
    ASSERT_FALSE(q.IsEmpty());
    EXPECT_EQ(q.FieldByName(QStringLiteral("OSF_PAR_NO")).AsFloat(), 77);
    EXPECT_EQ(q.FieldByName(QStringLiteral("OSF_STF_PRC")).AsFloat(), 12.5);
    EXPECT_EQ(q.FieldByName(QStringLiteral("OSF_STF_GIV")).AsFloat(), 1.5);
    EXPECT_EQ(q.FieldByName(QStringLiteral("OSF_STF_KRE")).AsFloat(), 1.5);
    EXPECT_EQ(q.FieldByName(QStringLiteral("OSF_ORD_NO")).AsFloat(), 1234);
    EXPECT_EQ(q.FieldByName(QStringLiteral("OSF_PAT_NO")).AsFloat(), 1000);
    q.Close();
    EXPECT_EQ(
        CountRows(QStringLiteral("ORDSTF"),
                  QStringLiteral("OSF_NO = 9002 and OSF_STF_GIV is null and OSF_STF_KRE = 0.5")),
        1);
}

TEST_P(LibWriters, ExaminationRowsFromAParameterList)
{
    BreaksInvariant(TInvariant::Parents, "the rows name an examination list the fixture never "
                                         "stores: only the rows are under test");
    InsertRow("PARAMETERS", {{"PAS_NO", 31},
                             {"PAS_CODE", "HB"},
                             {"PAS_NAME", "Гемоглобин"},
                             {"PAS_TYPEZ", "N"},
                             {"PAS_VIEW", 2}});
    // Type and view are left out here, and the parameter must still give a row.
    InsertRow("PARAMETERS", {{"PAS_NO", 32}, {"PAS_CODE", "ESR"}, {"PAS_NAME", "СОЭ"}});
    InsertRow("PARAMETERS", {{"PAS_NO", 33}, {"PAS_CODE", "X"}, {"PAS_NAME", "Другой список"}});
    InsertRow("PARLIS", {{"PIL_PLI_NO", 5}, {"PIL_PAS_NO", 31}});
    InsertRow("PARLIS", {{"PIL_PLI_NO", 5}, {"PIL_PAS_NO", 32}});
    // Parameter 33 belongs to list 6, so asking for list 5 must give two rows, not three.
    InsertRow("PARLIS", {{"PIL_PLI_NO", 6}, {"PIL_PAS_NO", 33}});
    EXPECT_EQ(Lib->InsNots(1234, 1000, 1001, 7, 8, 5), 2);
    EXPECT_EQ(
        CountRows(QStringLiteral("NOTES"),
                  QStringLiteral("NOTE_ORD_NO = 1234 and NOTE_PER_NO = 1000 and NOTE_LLI_NO = 8")),
        2);
    EXPECT_EQ(SelectStr(QStringLiteral("select NOTE_TITLE from NOTES where NOTE_PAS_NO = 31")),
              QStringLiteral("Гемоглобин"));
    EXPECT_EQ(SelectFloat(QStringLiteral("select NOTE_VIEW from NOTES where NOTE_PAS_NO = 31")), 2);
    // Every row needs a key of its own; two rows sharing one would make this count 1.
    EXPECT_EQ(SelectInt(QStringLiteral("select count(distinct NOTE_NO) from NOTES")), 2);
}

TEST_P(LibWriters, OpeningBalancesOnePerPerson)
{
    // Counted first and compared with the result, so the test does not depend on how many persons
    // the base set-up stores.
    const int persons = CountRows(QStringLiteral("PERSONS"));
    EXPECT_EQ(Lib->InsPsaSaldo(), persons);
    EXPECT_EQ(
        CountRows(QStringLiteral("PATSALDO"), QStringLiteral("PSA_PAYT_NAME = 'Перенос сальдо'")),
        persons);
}

// Parameterised tests run only once their suite is instantiated. The tests of LibWriters are not
// repeated for the derived LibFiles, since each test belongs to the suite it names.
KV_INSTANTIATE_ENGINES(LibWriters);
KV_INSTANTIATE_ENGINES(LibFiles);

} // namespace
