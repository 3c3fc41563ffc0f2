// The service functions of the main window: the backup on each engine for real (the copy opens
// and holds the rows), failures reported, and the full and partial clearing on a fixture.
#include "core/shell/ServiceFunctions.h"
#include "OrphanRows.h"
#include "TestDb.h"
#include "core/db/Query.h"
#include "core/db/SharedQueries.h"
#include "core/lib/BaseLib.h"
#include "core/lib/Paths.h"
#include "core/shell/MainState.h"
#include "core/shell/UpgData.h"
#include "core/ui/Dialogs.h"
#include "core/ui/EnterStr.h"
#include "core/ui/ModalRunner.h"
#include "schema/CreateDatabase.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>

#include <functional>

namespace {

// Creates the administrator in SetUp and is typed back by AnswerPassword, so both sides must use
// this one constant. Being Cyrillic, it also takes the password check through text outside ASCII.
const QString AdminPassword = QStringLiteral("пароль-админа");

// Gives each test a newly created database, an administrator who is logged in, and a temporary
// program folder. Message boxes are answered from Dialogs_ and modal editors from Runner. Both are
// queues, so a test has to queue its answers before it calls the action, in the order in which the
// action will ask.
class ServiceFunctionsTest : public TDbTest
{
protected:
    void SetUp() override
    {
        TDbTest::SetUp();
        TCreateDatabaseOptions options;
        options.AdminPassword = AdminPassword;
        // The number is taken from the creation's result, so the tests don't rely on a fixed key
        // for the administrator.
        Admin = double(CreateDatabase(*Db(), options).AdminUserNo);
        SetMainDatabase(Db());
        // MainState() is shared by the whole test program. Assigning a fresh object drops whatever
        // an earlier test left there, such as Lang and LangOn, before the needed fields are
        // filled.
        MainState() = TMainState();
        MainState().UserNo = Admin;
        MainState().ProgramDir = ProgramDir.path();
        MainState().LoggedIn = true;
        // A global of its own, outside TMainState, so the reset above doesn't reach it. It is set
        // here, cleared in TearDown, and switched off by the tests that expect a refusal.
        IsAdmin = true;
        // Each test starts without backups (the data folder is the test program's own).
        QDir(BackupFolder()).removeRecursively();
    }
    void TearDown() override
    {
        // Undoes the /bin/false that BreakBackup may have set. The setting outlives the fixture
        // object and would make the PostgreSQL backups of later tests fail.
        SetPgDumpProgram(QString());
        IsAdmin = false;
        // The global pointer is dropped before the base class tears down the database it points
        // at.
        SetMainDatabase(nullptr);
        MainState() = TMainState();
        TDbTest::TearDown();
    }

    // No database is passed, so this depends on SetUp having called SetMainDatabase.
    void Exec(const QString& sql) { ExecSqlText(sql); }
    int Count(const QString& sql) { return SelectInt(sql); }

    // The backup of today, where the actions put it.
    QString TodaysBackup()
    {
        // The name holds the date and an ending for the engine: 2 June 2025 gives 250602ka.db on
        // SQLite and 250602ka.dmp on PostgreSQL. It is appended directly, so BackupFolder() has to
        // end with a separator.
        return BackupFolder() + BackupFileName(QDate::currentDate(), Db()->Engine());
    }

    // Makes the next backup fail: pg_dump that fails, or a folder where the SQLite copy goes.
    void BreakBackup()
    {
        // Each engine needs its own obstacle: /bin/false exits with an error at once, while a
        // folder at the target path can't be replaced by a file. The SQLite obstacle blocks
        // TodaysBackup() alone, so a test must back up to exactly that path to see the failure.
        if (GetParam() == TEngine::PostgreSQL)
            SetPgDumpProgram(QStringLiteral("/bin/false"));
        else
            QDir().mkpath(TodaysBackup());
    }

    // Queues a script instead of acting at once: it runs when the action opens its password
    // dialog. The password is captured by value because the script outlives this call.
    void AnswerPassword(const QString& password)
    {
        Runner.Queue([password](QDialog* d) {
            auto* enter = qobject_cast<TEnterStrForm*>(d);
            // EXPECT_NE records the failure but does not stop the script, so the null check after
            // it is what prevents a dialog of another type from being dereferenced.
            EXPECT_NE(enter, nullptr);
            if (!enter)
                return 0;
            // Checked before the text is typed, so a dialog that shows the password in clear fails
            // each test that comes this far.
            EXPECT_EQ(enter->StrE->echoMode(), QLineEdit::Password);
            enter->StrE->setText(password);
            enter->OKBtn->click();
            return 1;
        });
    }

    double Admin = 0;
    // Serves as the program folder and also holds the copies of tests that choose their own path.
    // Qt deletes it with its contents when the fixture object is destroyed.
    QTemporaryDir ProgramDir;
    // gtest builds a new fixture object for each test, so the queued answers and the record of
    // shown texts start empty every time.
    TScriptedDialogs Dialogs_;
    TScriptedModalRunner Runner;
};

// The copy is examined to a different depth on each engine: the SQLite file is opened and queried,
// while the PostgreSQL dump is judged by its first bytes, since reading its rows back would take
// pg_restore.
TEST_P(ServiceFunctionsTest, BackupCopiesTheDatabaseAndTheCopyOpens)
{
    Exec(QStringLiteral(
        "insert into BASES (BAS_NO, BAS_CODE, BAS_NAME) values (7, 'B7', 'Филиал')"));
    // The folder "copy" does not exist yet in the new temporary folder, so the backup has to
    // create it. The name has no ending, which shows that the given path is used as it stands.
    const QString file = ProgramDir.filePath(QStringLiteral("copy/250602ka"));
    const TBackupResult r = BackupDatabase(*Db(), file);
    ASSERT_TRUE(r.Ok) << r.Error.toStdString();
    QFile copy(file);
    ASSERT_TRUE(copy.open(QIODevice::ReadOnly));
    // Sixteen bytes hold the whole SQLite header string, fifteen characters and a closing zero.
    // The PostgreSQL mark needs just the first five.
    const QByteArray head = copy.read(16);
    if (GetParam() == TEngine::SQLite) {
        EXPECT_TRUE(head.startsWith("SQLite format 3"));
        // The copy is a database of its own with the rows.
        TDatabase opened(QStringLiteral("KV_COPY_CHECK"));
        opened.Open(TConnectionParams::SQLiteFile(file));
        TQuery q(&opened);
        q.SetSql(QStringLiteral("select BAS_NAME from BASES where BAS_NO = 7"));
        q.Open();
        EXPECT_EQ(q.Fields(0).AsString(), QStringLiteral("Филиал"));
        // The query is closed before its database, so no statement is still open on the connection
        // when that goes.
        q.Close();
        opened.Close();
    } else {
        EXPECT_TRUE(head.startsWith("PGDMP")); // pg_dump's custom format
    }
    copy.close();
    // An unfinished copy would lie under the .part name. After a success only the final name may
    // remain.
    EXPECT_FALSE(QFile::exists(file + QStringLiteral(".part")));

    // A second backup of the day replaces the first.
    Exec(
        QStringLiteral("insert into BASES (BAS_NO, BAS_CODE, BAS_NAME) values (8, 'B8', 'Склад')"));
    // The target file is already there this time, so the backup has to replace it instead of
    // stopping at it.
    ASSERT_TRUE(BackupDatabase(*Db(), file).Ok);
    EXPECT_TRUE(QFileInfo(file).size() > 0);
    if (GetParam() == TEngine::SQLite) {
        TDatabase opened(QStringLiteral("KV_COPY_CHECK2"));
        opened.Open(TConnectionParams::SQLiteFile(file));
        TQuery q(&opened);
        q.SetSql(QStringLiteral("select count(*) from BASES"));
        q.Open();
        // Bases 7 and 8. The first copy was made before base 8 was inserted, so a file that had
        // not been replaced would give 1.
        EXPECT_EQ(q.Fields(0).AsInteger(), 2);
        q.Close();
        opened.Close();
    }
}

TEST_P(ServiceFunctionsTest, FailedBackupIsReportedAndLeavesNoFile)
{
    BreakBackup();
    // The routine is called directly first, to check the result object itself. The action further
    // down turns the same failure into a message.
    const TBackupResult r = BackupDatabase(*Db(), TodaysBackup());
    EXPECT_FALSE(r.Ok);
    EXPECT_FALSE(r.Error.isEmpty());
    // Only the .part name is checked: on SQLite BreakBackup has put a folder at the target path,
    // and QFile::exists is true for folders as well.
    EXPECT_FALSE(QFile::exists(TodaysBackup() + QStringLiteral(".part")));

    // Through the action: the failure is said, not a success.
    Dialogs_.QueueAnswer(QMessageBox::Yes);
    SaveBaseAction(*Db());
    // The question and the error message. ASSERT is needed because the lines below index the
    // second entry.
    ASSERT_EQ(Dialogs_.Shown().size(), 2u);
    // Just the beginning is compared, because the cause of the failure differs between the
    // engines.
    EXPECT_TRUE(Dialogs_.ShownTexts()[1].startsWith(
        QStringLiteral("Резервная копия базы данных не создана: ")));
    EXPECT_EQ(Dialogs_.Shown()[1].Icon, QMessageBox::Critical);

    // An open transaction is not copied half-way.
    SetPgDumpProgram(QString());
    Db()->StartTransaction();
    // pg_dump is back to its default and x.db is not the path blocked on SQLite, so the open
    // transaction is the one obstacle left.
    EXPECT_FALSE(BackupDatabase(*Db(), ProgramDir.filePath(QStringLiteral("x.db"))).Ok);
    Db()->Rollback();
}

TEST_P(ServiceFunctionsTest, BackupActionAsksAndSaysWhereInEitherLanguage)
{
    // The backups go to the user's data folder, which "Нет" leaves as it was.
    EXPECT_TRUE(BackupFolder().startsWith(UserDataFolder() + QStringLiteral("/_ImpExp")));
    // Remembered before the action runs, because the check that "Нет" creates no folder makes
    // sense only if there was none. SetUp removes the folder, so normally that check does run.
    const bool folderExisted = QFileInfo::exists(BackupFolder());
    Dialogs_.QueueAnswer(QMessageBox::No);
    SaveBaseAction(*Db());
    EXPECT_FALSE(QFile::exists(TodaysBackup()));
    if (!folderExisted) {
        EXPECT_FALSE(QFileInfo::exists(BackupFolder()));
    }
    ASSERT_EQ(Dialogs_.Shown().size(), 1u);
    EXPECT_EQ(Dialogs_.ShownTexts()[0],
              QStringLiteral("Создать резервную копию базы данных в файле ") + TodaysBackup() +
                  QStringLiteral(" ?"));
    EXPECT_TRUE(Dialogs_.ShownTexts()[0].contains(
        QDate::currentDate().toString(QStringLiteral("yyMMdd")) + QStringLiteral("ka")));

    // The English text ends with a space because the path is joined to it directly. The action
    // then adds " ?" itself.
    Exec(QStringLiteral("insert into MESSAGES (MES_NO, MES_RUS, MES_ENG) values "
                        "(104, 'Создать', 'Create a backup in the file ')"));
    Exec(QStringLiteral("insert into MESSAGES (MES_NO, MES_RUS, MES_ENG) values "
                        "(106, 'Завершено', 'Backup finished')"));
    // Both fields are needed: Lang names the language and LangOn switches it on. At the end of the
    // test LangOn alone goes to "No", and that is enough to bring Russian back.
    MainState().Lang = QStringLiteral("English");
    MainState().LangOn = QStringLiteral("Yes");
    // Drops the record of the refused first run, so the comparison below sees the second run
    // alone.
    Dialogs_.Clear();
    Dialogs_.QueueAnswer(QMessageBox::Yes);
    SaveBaseAction(*Db());
    EXPECT_TRUE(QFile::exists(TodaysBackup()));
    // The parentheses around the list are required: the preprocessor does not treat braces as
    // grouping, so the comma inside them would split the macro's arguments.
    EXPECT_EQ(Dialogs_.ShownTexts(),
              (QStringList{QStringLiteral("Create a backup in the file ") + TodaysBackup() +
                               QStringLiteral(" ?"),
                           QStringLiteral("Backup finished: ") + TodaysBackup()}));
    // Switched off, the Russian texts come back.
    MainState().LangOn = QStringLiteral("No");
    // Row 106 has "Завершено" as its Russian text, yet the program's longer text is expected here.
    // The table's Russian is not used for this message, unlike for the clearing's question 107.
    EXPECT_EQ(ServiceText(106), QStringLiteral("Резервное копирование базы данных завершено"));
}

// Clients, a user's person, staff, courses with lines, visits, payments and stock, some of the
// hidden payment method 121.
class ClearingTest : public ServiceFunctionsTest
{
protected:
    // In PERSONS, numbers below 100 come from the creation of the database and the rows added here
    // start at 500. The tests count the two ranges separately to tell what must stay from what
    // must go.
    void SetUp() override
    {
        ServiceFunctionsTest::SetUp();
        // USE_PER_NO ties the user ANNA to person 500. That link is why the full clearing keeps
        // this person and removes 501 and 502.
        Exec(QStringLiteral(
            "insert into USERS (USE_NO, USE_NAME, USE_PER_NO) values (200, 'ANNA', 500)"));
        // Orders 701 and 702 both have method 121, and their lines are spread over ORDJOB, ORDDIA
        // and ORDSTF. A partial clearing that dealt with one order or one table alone would leave
        // lines behind. Order 700, with method 120, is the counterpart that has to stay.
        for (const char* sql : {
                 "insert into PERSONS (PER_NO, PER_FULL_NAME, PER_PMT_NO) values (500, 'Анна', 1)",
                 "insert into PERSONS (PER_NO, PER_FULL_NAME, PER_PMT_NO) values (501, 'Клиент 1', "
                 "120)",
                 "insert into PERSONS (PER_NO, PER_FULL_NAME, PER_PMT_NO) values (502, 'Клиент +', "
                 "121)",
                 "insert into PICTURES (PIC_NO, PIC_PER_NO) values (100, 501)",
                 "insert into PICTURES (PIC_NO, PIC_PER_NO) values (101, 500)",
                 "insert into NOTES (NOTE_NO, NOTE_PER_NO) values (100, 501)",
                 "insert into ORDERS (ORD_NO, ORD_PMT_NO) values (700, 120)",
                 "insert into ORDERS (ORD_NO, ORD_PMT_NO) values (701, 121)",
                 "insert into ORDERS (ORD_NO, ORD_PMT_NO) values (702, 121)",
                 "insert into ORDJOB (OJB_NO, OJB_ORD_NO) values (800, 700)",
                 "insert into ORDJOB (OJB_NO, OJB_ORD_NO) values (801, 701)",
                 "insert into ORDJOB (OJB_NO, OJB_ORD_NO) values (802, 702)",
                 "insert into ORDDIA (ODI_NO, ODI_ORD_NO) values (810, 701)",
                 "insert into ORDDIA (ODI_NO, ODI_ORD_NO) values (811, 700)",
                 "insert into ORDSTF (OSF_NO, OSF_ORD_NO) values (820, 702)",
                 "insert into ORDPAS (OPA_NO, OPA_ORD_NO) values (830, 700)",
                 "insert into VISITS (VIS_NO, VIS_PMT_NO) values (900, 120)",
                 "insert into VISITS (VIS_NO, VIS_PMT_NO) values (901, 121)",
                 "insert into PATSALDO (PSA_NO, PSA_PMT_NO) values (910, 121)",
                 "insert into PATSALDO (PSA_NO, PSA_PMT_NO) values (911, 120)",
                 "insert into JOBS (JOB_NO, JOB_NAME) values (950, 'Осмотр')",
                 "insert into JOBDIA (JDI_NO, JDI_JOB_NO) values (951, 950)",
             })
            Exec(QString::fromUtf8(sql));
        SystemPersons = Count(QStringLiteral("select count(*) from PERSONS where PER_NO < 100"));
        // Guards the later comparison: with no system persons at the start, "they are all still
        // there" would hold for an emptied table too.
        ASSERT_GT(SystemPersons, 0);
    }
    int SystemPersons = 0;
};

TEST_P(ClearingTest, FullClearingKeepsTheSystemAndTheUsersAndTakesWhatBelongsToTheRest)
{
    // The password goes into the Runner's queue and the other answers into that of Dialogs_. Its
    // place among these lines mirrors the order of the conversation, but only the order within
    // each queue counts.
    Dialogs_.QueueAnswer(QMessageBox::Yes); // 107 + 108
    AnswerPassword(AdminPassword);
    Dialogs_.QueueAnswer(QMessageBox::Yes); // 109: a backup first
    Dialogs_.QueueAnswer(QMessageBox::Yes); // 110
    ClearBaseAction(*Db());
    // An answer left over would mean that one of the questions was never asked.
    EXPECT_TRUE(Dialogs_.AllAnswersUsed());
    EXPECT_TRUE(QFile::exists(TodaysBackup())) << "the dump came first";
    EXPECT_EQ(Dialogs_.ShownTexts().last(), QStringLiteral("Очистка базы данных завершена."));

    EXPECT_EQ(Count(QStringLiteral("select count(*) from PERSONS where PER_NO < 100")),
              SystemPersons);
    // Of persons 500, 501 and 502 only ANNA's own, 500, is left.
    EXPECT_EQ(Count(QStringLiteral("select count(*) from PERSONS where PER_NO >= 100")), 1);
    EXPECT_EQ(SelectStr(QStringLiteral("select PER_FULL_NAME from PERSONS where PER_NO = 500")),
              QStringLiteral("Анна"));
    // The rows expected to remain, table by table. PICTURES keeps picture 101 of person 500 and
    // loses 100 of client 501. The statement is printed on failure because the loop checks them
    // all from one line.
    struct TLeft
    {
        const char* Sql;
        int Rows;
    };
    for (const TLeft& t :
         {TLeft{"select count(*) from PICTURES", 1}, // Anna's
          TLeft{"select count(*) from NOTES", 0},
          TLeft{"select count(*) from ORDERS where ORD_NO >= 100", 0},
          TLeft{"select count(*) from ORDJOB", 0}, TLeft{"select count(*) from ORDDIA", 0},
          TLeft{"select count(*) from ORDPAS", 0}, TLeft{"select count(*) from VISITS", 0},
          TLeft{"select count(*) from PATSALDO", 0},
          TLeft{"select count(*) from JOBS where JOB_NO >= 100", 0},
          TLeft{"select count(*) from JOBDIA", 0},
          TLeft{"select count(*) from USERS where USE_NO = 200", 1}})
        EXPECT_EQ(Count(QString::fromUtf8(t.Sql)), t.Rows) << t.Sql;
    // The clearing is in the log, and only its own row is.
    EXPECT_EQ(Count(QStringLiteral("select count(*) from LOG")), 1);
    EXPECT_EQ(SelectStr(QStringLiteral("select LOG_NOTE from LOG")),
              QStringLiteral("Полная очистка базы данных"));
}

TEST_P(ClearingTest, PartialClearingTakesMethod121WithTheLinesOfAllItsCourses)
{
    Dialogs_.QueueAnswer(QMessageBox::Yes);
    AnswerPassword(AdminPassword);
    Dialogs_.QueueAnswer(QMessageBox::No); // no backup wanted, said so
    Dialogs_.QueueAnswer(QMessageBox::Yes);
    ClearBAction(*Db());
    EXPECT_TRUE(Dialogs_.AllAnswersUsed());
    EXPECT_FALSE(QFile::exists(TodaysBackup()));
    struct TLeft
    {
        const char* Sql;
        int Rows;
    };
    for (const TLeft& t :
         {TLeft{"select count(*) from PERSONS where PER_NO >= 500", 2},
          TLeft{"select count(*) from PERSONS where PER_NO = 502", 0},
          TLeft{"select count(*) from ORDERS where ORD_NO >= 700", 1},
          TLeft{"select count(*) from ORDJOB", 1}, // the line of course 700
          TLeft{"select count(*) from ORDJOB where OJB_ORD_NO = 700", 1},
          TLeft{"select count(*) from ORDDIA", 1}, TLeft{"select count(*) from ORDSTF", 0},
          TLeft{"select count(*) from VISITS", 1}, TLeft{"select count(*) from PATSALDO", 1},
          TLeft{"select count(*) from LOG where LOG_NOTE like 'Частичная%'", 1}})
        EXPECT_EQ(Count(QString::fromUtf8(t.Sql)), t.Rows) << t.Sql;
}

// The clearing's questions are the messages table's texts, in Russian too; a message missing
// from the table is the program's own text.
TEST_P(ClearingTest, TheClearingAsksWithTheTextsOfTheMessagesTable)
{
    // Only 107 is put into the table. The second half of the question, message 108, is therefore
    // the program's own text, and the space at the end of 107 separates the two.
    Exec(QStringLiteral("insert into MESSAGES (MES_NO, MES_RUS) values (107, 'Все данные "
                        "клиники будут удалены. ')"));
    // Refusing the first question ends the action, so no password is queued and the three persons
    // stay.
    Dialogs_.QueueAnswer(QMessageBox::No);
    ClearBaseAction(*Db());
    ASSERT_FALSE(Dialogs_.ShownTexts().isEmpty());
    EXPECT_EQ(Dialogs_.ShownTexts().last(),
              QStringLiteral("Все данные клиники будут удалены. Продолжить работу?"));
    EXPECT_EQ(Count(QStringLiteral("select count(*) from PERSONS where PER_NO >= 500")), 3);
}

TEST_P(ClearingTest, ClearingIsRefusedWithoutTheAdministratorOrAfterAFailedDump)
{
    // Three persons (500 to 502) and three orders (700 to 702) are what SetUp inserted. The reason
    // is printed because the same two counts are checked after each refusal.
    const auto untouched = [this](const char* why) {
        EXPECT_EQ(Count(QStringLiteral("select count(*) from PERSONS where PER_NO >= 500")), 3)
            << why;
        EXPECT_EQ(Count(QStringLiteral("select count(*) from ORDERS where ORD_NO >= 700")), 3)
            << why;
    };
    IsAdmin = false;
    ClearBaseAction(*Db());
    ClearBAction(*Db());
    // One message for each of the two actions, and no modal dialog: the refusal has to come before
    // the password is asked for.
    EXPECT_EQ(Dialogs_.ShownTexts().size(), 2);
    EXPECT_EQ(Runner.Shown(), 0);
    untouched("not the administrator");

    IsAdmin = true;
    Dialogs_.QueueAnswer(QMessageBox::Yes);
    // No answers are queued for the backup and the last question, since a wrong password must end
    // the action before either.
    AnswerPassword(QStringLiteral("не тот"));
    ClearBaseAction(*Db());
    EXPECT_EQ(Dialogs_.ShownTexts().last(), QStringLiteral("Неверный пароль."));
    untouched("a wrong password");

    BreakBackup();
    Dialogs_.QueueAnswer(QMessageBox::Yes);
    AnswerPassword(AdminPassword);
    Dialogs_.QueueAnswer(QMessageBox::Yes); // a backup, which fails
    ClearBAction(*Db());
    EXPECT_TRUE(Dialogs_.ShownTexts().last().contains(QStringLiteral("Данные не удалены.")));
    EXPECT_TRUE(Dialogs_.AllAnswersUsed()) << "the last question is never asked";
    untouched("a failed dump");

    // The routines themselves refuse to end somebody else's transaction.
    Db()->StartTransaction();
    // IsAdmin is still true here, so the check for the administrator can't be what throws.
    EXPECT_THROW(ClearBaseFull(*Db()), EDatabaseError);
    Db()->Rollback();
    untouched("an open transaction");
}

// The administrator's routines refuse in the data layer, not only in their menus: an ordinary
// user who is logged in gets none of them to run, however he reaches the call.
TEST_P(ClearingTest, AdministratorRoutinesRefuseAnOrdinaryUser)
{
    // Gives the upgrade a known starting point: the step tried below goes to 463, and the version
    // read afterwards must still be 462.
    Exec(QStringLiteral("update PREFERENCES set PRE_VERSION = 462"));
    IsAdmin = false;
    const QString backup = ProgramDir.filePath(QStringLiteral("copy/250602ka"));
    // Brings the four routines into one shape, so the loop can expect EDatabaseError from each.
    // BackupDatabase reports by its result, so its lambda turns a failure into that exception.
    const struct
    {
        const char* Name;
        std::function<void()> Call;
    } routines[] = {
        {"full clearing", [this] { ClearBaseFull(*Db()); }},
        {"partial clearing", [this] { ClearBasePartial(*Db()); }},
        {"backup",
         [&] {
             const TBackupResult r = BackupDatabase(*Db(), backup);
             if (!r.Ok)
                 throw EDatabaseError(r.Error);
         }},
        {"upgrade",
         [this] {
             // The run is created inside the call, so the refusal may come from the constructor as
             // well as from Step.
             TUpgradeRun run(*Db(), 462);
             run.Step(463);
         }},
    };
    for (const auto& routine : routines) {
        SCOPED_TRACE(routine.Name);
        // ADD_FAILURE is reached only when the routine did not throw. An exception of another type
        // is not caught here and fails the test by itself.
        try {
            routine.Call();
            ADD_FAILURE() << "it ran";
        } catch (const EDatabaseError& e) {
            EXPECT_TRUE(e.Message.contains(QStringLiteral("только администратор"))) << e.what();
        }
        // The refusal has to come before any effect: rows, log and version are as they were, and
        // even the folder for the copy has not been made.
        EXPECT_EQ(Count(QStringLiteral("select count(*) from PERSONS where PER_NO >= 500")), 3);
        EXPECT_EQ(Count(QStringLiteral("select count(*) from ORDERS where ORD_NO >= 700")), 3);
        EXPECT_EQ(Count(QStringLiteral("select count(*) from LOG")), 0);
        EXPECT_EQ(Count(QStringLiteral("select PRE_VERSION from PREFERENCES")), 462);
        EXPECT_FALSE(QFileInfo::exists(QFileInfo(backup).path()));
    }
    // The menu's backup says so and asks nothing.
    SaveBaseAction(*Db());
    // No answer is queued for the usual question. The list holds the refusal alone, so the
    // question was not asked.
    EXPECT_EQ(Dialogs_.ShownTexts(),
              QStringList{QStringLiteral(
                  "Резервное копирование базы данных доступно только администратору системы.")});
    EXPECT_FALSE(QFileInfo::exists(TodaysBackup()));
}

// The backup holds the accounts: like the live database, it is only its owner's.
TEST_P(ServiceFunctionsTest, TheBackupIsOnlyItsOwners)
{
    // Two levels that don't exist yet, "copies" and "today". The backup creates both, and the
    // permissions of both are checked.
    const QString folder = ProgramDir.filePath(QStringLiteral("copies/today"));
    const QString file = folder + QStringLiteral("/250602ka");
    ASSERT_TRUE(BackupDatabase(*Db(), file).Ok);
    ASSERT_TRUE(BackupDatabase(*Db(), file).Ok); // a second one replaces the first
    // Keeps only the owner, group and other bits. On Unix Qt also reports the rights of the
    // current user as separate flags, and an exact comparison would trip over them.
    const auto mode = [](const QString& path) {
        return QFileInfo(path).permissions() &
               (QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup |
                QFile::WriteGroup | QFile::ExeGroup | QFile::ReadOther | QFile::WriteOther |
                QFile::ExeOther);
    };
    EXPECT_EQ(mode(file), QFile::ReadOwner | QFile::WriteOwner);
    // In octal, the file must be 0600 and the folders 0700: a folder needs the execute bit as
    // well, or its owner could not enter it.
    for (const QString& dir : {folder, QFileInfo(folder).path()})
        EXPECT_EQ(mode(dir), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner)
            << dir.toStdString();
    // The backups' own folder too, even where it was made open before.
    QDir().mkpath(BackupFolder());
    // Sets 0705, so the last check passes only if the backup itself narrows an existing folder to
    // 0700.
    QFile::setPermissions(BackupFolder(), QFile::ReadOwner | QFile::WriteOwner |
                                              QFile::ExeOwner | QFile::ReadOther | QFile::ExeOther);
    ASSERT_TRUE(BackupDatabase(*Db(), BackupFolder() + QStringLiteral("250602ka")).Ok);
    EXPECT_EQ(mode(BackupFolder()), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

TEST_P(ClearingTest, AFailingStepUndoesTheWholeClearing)
{
    // A table the clearing reaches late is missing: nothing of what came before stays deleted.
    BreaksInvariant(TInvariant::Tables, "a table is dropped to make the clearing fail late");
    Exec(QStringLiteral("drop table JOBENC"));
    // The routine is called without its menu action, so the exception reaches the test instead of
    // ending in a message box.
    EXPECT_THROW(ClearBaseFull(*Db()), EDatabaseError);
    // Undoing the deletions is not enough, the transaction has to be ended too: with one left
    // open, the next clearing or backup would refuse to start.
    EXPECT_FALSE(Db()->InTransaction());
    EXPECT_EQ(Count(QStringLiteral("select count(*) from PERSONS where PER_NO >= 500")), 3);
    EXPECT_EQ(Count(QStringLiteral("select count(*) from ORDJOB")), 3);
    // The log row must vanish with the rest, or a clearing that failed would be recorded as done.
    EXPECT_EQ(Count(QStringLiteral("select count(*) from LOG")), 0);
}

TEST(ServiceFunctions, PgDumpGetsThePasswordOnlyThroughItsEnvironment)
{
    // Needs no database: the arguments and the environment are computed from these values alone.
    // The space in the base name and the quote in the user name are there to exercise the quoting.
    TConnectionParams p;
    p.Engine = TEngine::PostgreSQL;
    p.Host = QStringLiteral("db.clinic");
    p.Port = 5433;
    p.DatabaseName = QStringLiteral("my base");
    p.UserName = QStringLiteral("o'neil");
    p.Password = QStringLiteral("s3cret pass");
    // Three options with three fates: sslmode is passed on, the second password is dropped, and
    // the search_path supplies the schema for --schema.
    p.Options = QStringLiteral("sslmode=require;password=other;options=-csearch_path=clinic");
    const QStringList args = PgDumpArguments(p, QStringLiteral("/tmp/250602ka.dmp"));
    EXPECT_FALSE(args.join(u' ').contains(QStringLiteral("s3cret")));
    EXPECT_FALSE(args.join(u' ').contains(QStringLiteral("other")));
    EXPECT_TRUE(args.contains(QStringLiteral("--file=/tmp/250602ka.dmp")));
    EXPECT_TRUE(args.contains(QStringLiteral("--no-password")));
    EXPECT_TRUE(args.contains(QStringLiteral("--schema=clinic")));
    // The quoting of a libpq connection string: a value with a space or a quote stands in single
    // quotes, and a quote inside it gets a backslash. The host and the port need none. In the C++
    // literal the backslash is written twice.
    EXPECT_EQ(args.last(), QStringLiteral("--dbname=host=db.clinic port=5433 dbname='my base' "
                                          "user='o\\'neil' sslmode=require "
                                          "options=-csearch_path=clinic"));
    // The schema the session works in decides; the default schema means the whole database.
    EXPECT_TRUE(PgDumpArguments(p, QStringLiteral("f"), QStringLiteral("branch"))
                    .contains(QStringLiteral("--schema=branch")));
    // Takes the search_path away, so "public" is the only schema named and must not appear as
    // --schema.
    p.Options = QStringLiteral("sslmode=require");
    EXPECT_FALSE(PgDumpArguments(p, QStringLiteral("f"), QStringLiteral("public"))
                     .join(u' ')
                     .contains(QStringLiteral("--schema")));
    // libpq reads PGPASSWORD from the environment, so pg_dump gets the password without its being
    // on the command line, where other users could list it.
    EXPECT_EQ(PgDumpEnvironment(p).value(QStringLiteral("PGPASSWORD")), p.Password);
    p.Password.clear();
    EXPECT_FALSE(PgDumpEnvironment(p).contains(QStringLiteral("PGPASSWORD")));
    EXPECT_EQ(BackupFileName(QDate(2025, 6, 2), TEngine::PostgreSQL),
              QStringLiteral("250602ka.dmp"));
    EXPECT_EQ(BackupFileName(QDate(2025, 6, 2), TEngine::SQLite), QStringLiteral("250602ka.db"));
}

TEST(ServiceFunctions, MissingVectorEditorIsSaid)
{
    TScriptedDialogs dialogs;
    QTemporaryDir dir;
    // The new temporary folder is empty, so the editor's program can't be found in it.
    MainState().ProgramDir = dir.path();
    dialogs.QueueAnswer(QMessageBox::Yes);
    FlexEditorAction();
    EXPECT_EQ(dialogs.ShownTexts(),
              QStringList{QStringLiteral("Файл ") + dir.filePath(QStringLiteral("karvFlexEditor")) +
                          QStringLiteral(" не найден")});
    // A plain TEST has no TearDown, so the shared state is reset by hand. ProgramDir would
    // otherwise name a folder that is deleted when dir goes out of scope.
    MainState() = TMainState();
}

KV_INSTANTIATE_ENGINES(ServiceFunctionsTest);
// gtest ties parameters to the name of the suite, not to its base class, so the derived fixture
// needs a line of its own or its tests would not run.
KV_INSTANTIATE_ENGINES(ClearingTest);

} // namespace
