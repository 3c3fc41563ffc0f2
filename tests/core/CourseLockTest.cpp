// The course lock on USERS and the tests run before a payment operation is added or edited:
// which messages each case shows, and that two workstations never both hold one course.

#include "core/lib/CourseLock.h"
#include "TestDb.h"

#include "core/db/Query.h"
#include "core/db/SharedQueries.h"
#include "core/lib/BaseLib.h"
#include "core/shell/LoginData.h"
#include "core/shell/MainState.h"
#include "core/shell/UserRights.h"
#include "core/ui/Dialogs.h"
#include "schema/SchemaDef.h"
#include "schema/SchemaSql.h"

#include <QElapsedTimer>
#include <QSet>
#include <QThread>

#include <atomic>
#include <thread>

namespace {

constexpr double Me = 11; // the logged-in user
constexpr double MyPerson = 501;
constexpr double Other = 12; // another user
constexpr double OtherPerson = 502;
constexpr double OpenCourse = 70;
constexpr double PaidCourse = 71;

const QString MyName = QStringLiteral("Петров Пётр Петрович");
const QString OtherName = QStringLiteral("Сидорова Анна Ивановна");

const QString PaidAddText = QStringLiteral(
    "Счет 71 находится в состоянии \"Закрыт и оплачен\". Проведение по нему новых платежных "
    "операций заблокировано. Если Вы все же хотите открыть счет для редактирования, обратитесь к "
    "администратору системы.");
const QString OwnOnlyText = QStringLiteral(
    "Ограничение доступа: Вы имеете право редактировать только свои записи (#100019)");
const QString PaidEditText = QStringLiteral(
    "Ограничение доступа: Связанный с этой платежной операцией счет <71> находится в состоянии "
    "\"Закрыт и оплачен\". Редактирование связанных с ним платежных операций запрещено. Для "
    "снятия ограничения обратитесь к администратору системы.");
const QString TypeText = QStringLiteral("Ограничение доступа: Вам запрещено редактировать операции "
                                        "типа \"Предоплата\" или \"Залог\".");
const QString BackdatedText =
    QStringLiteral("Ограничение доступа: Вам запрещено редактировать операции задним числом.");

QString LockedText(double course, const QString& name, const QString& reason)
{
    return QStringLiteral("Счет %1 занят пользователем <%2>. %3")
        .arg(KeyText(course), name, reason);
}
const QString AddReason = QStringLiteral("Ввод новых платежных операций по нему заблокирован.");
const QString EditReason =
    QStringLiteral("Редактирование и удаление платежных операций по нему заблокировано.");

void CreateTables(TDatabase& db, const QStringList& tables)
{
    for (const QString& t : tables)
        db.Exec(CreateTableSql(*Schema463().Table(t), db.Engine()));
}

class CourseLockTest : public TMainDbTest
{
protected:
    void SetUp() override
    {
        TMainDbTest::SetUp();
        CreateTables(*Db(), {QStringLiteral("USERS"), QStringLiteral("PERSONS"),
                             QStringLiteral("ORDERS"), QStringLiteral("PATSALDO")});
        for (auto [user, person, name] :
             {std::tuple{Me, MyPerson, MyName}, std::tuple{Other, OtherPerson, OtherName}}) {
            ExecSqlText(
                QStringLiteral("insert into PERSONS (PER_NO, PER_FULL_NAME) values (:P, :N)"),
                {{QStringLiteral("P"), person}, {QStringLiteral("N"), name}});
            ExecSqlText(QStringLiteral("insert into USERS (USE_NO, USE_PER_NO, USE_ORD_NO_RUN) "
                                       "values (:U, :P, 0)"),
                        {{QStringLiteral("U"), user}, {QStringLiteral("P"), person}});
        }
        ExecSqlText(QStringLiteral("insert into ORDERS (ORD_NO) values (:O)"),
                    {{QStringLiteral("O"), OpenCourse}});
        ExecSqlText(QStringLiteral("insert into ORDERS (ORD_NO, ORD_PAID) values (:O, :D)"),
                    {{QStringLiteral("O"), PaidCourse},
                     {QStringLiteral("D"), QDateTime(QDate(2024, 5, 6), QTime(0, 0))}});
        MainState().UserNo = Me;
        MainState().UserPerNo = MyPerson;
        Today = ServerNow().date();
    }

    void TearDown() override
    {
        SetUserFunctionChecker({});
        MainState().ClearUser();
        TMainDbTest::TearDown();
    }

    void GrantRights(QSet<int> rights)
    {
        SetUserFunctionChecker([rights](int no) { return rights.contains(no); });
    }

    void AddPayment(double no, double doc, double course, const QString& type, const QDate& day)
    {
        ExecSqlText(
            QStringLiteral("insert into PATSALDO (PSA_NO, PSA_DOC_NO, PSA_ORD_NO, "
                           "PSA_PAYT_TYPE, PSA_DATE) values (:No, :Doc, :Ord, :Type, :Date)"),
            {{QStringLiteral("No"), no},
             {QStringLiteral("Doc"), doc},
             {QStringLiteral("Ord"), course},
             {QStringLiteral("Type"), type},
             {QStringLiteral("Date"), QDateTime(day, QTime(10, 15))}});
    }

    // The user's workstation (this connection) takes the course, or gives up what it holds.
    void LockBy(double user, double course)
    {
        if (course == 0)
            ReleaseOrderLock(*Db(), user, 0);
        else
            ASSERT_TRUE(TakeOrderLock(*Db(), user, course));
    }

    double Held(double user)
    {
        return SelectFloat(QStringLiteral("select USE_ORD_NO_RUN from USERS where USE_NO = :U"),
                           {{QStringLiteral("U"), user}});
    }

    QDate Today;
};

TEST_P(CourseLockTest, AddPaymentShowsEveryReasonItFinds)
{
    struct Case
    {
        const char* what;
        double course;
        double holder; // 0: nobody holds the course
        bool allowed;
        QStringList texts;
    };
    const Case cases[] = {
        {"no course", 0, Other, true, {}},
        {"open course", OpenCourse, 0, true, {}},
        {"paid course", PaidCourse, 0, false, {PaidAddText}},
        {"open course held by another",
         OpenCourse,
         Other,
         false,
         {LockedText(OpenCourse, OtherName, AddReason)}},
        {"paid course held by another: both messages",
         PaidCourse,
         Other,
         false,
         {PaidAddText, LockedText(PaidCourse, OtherName, AddReason)}},
        {"own stale lock names the user himself",
         OpenCourse,
         Me,
         false,
         {LockedText(OpenCourse, MyName, AddReason)}},
    };
    for (const Case& c : cases) {
        LockBy(Me, 0);
        LockBy(Other, 0);
        if (c.holder != 0)
            LockBy(c.holder, c.course);
        TScriptedDialogs dialogs;
        EXPECT_EQ(CanAddPayment(c.course), c.allowed) << c.what;
        EXPECT_EQ(dialogs.ShownTexts(), c.texts) << c.what;
    }
}

TEST_P(CourseLockTest, EditPaymentRunsEveryTestAndShowsEachMessage)
{
    const QDate yesterday = Today.addDays(-1);
    struct Case
    {
        const char* what;
        QSet<int> rights;
        double doc;
        double course;
        QString type;
        QDate day;
        bool courseHeld;
        bool allowed;
        QStringList texts;
    };
    const QSet<int> all{RightOwnPaymentsOnly, RightEditBackdated, RightEditPrepayDeposit};
    const QSet<int> free{RightEditBackdated, RightEditPrepayDeposit};
    const Case cases[] = {
        {"plain operation of today", {}, OtherPerson, 0, "P", Today, false, true, {}},
        {"another person's without the restriction",
         free,
         OtherPerson,
         OpenCourse,
         "P",
         Today,
         false,
         true,
         {}},
        {"another person's with the restriction",
         all,
         OtherPerson,
         OpenCourse,
         "P",
         Today,
         false,
         false,
         {OwnOnlyText}},
        {"own with the restriction", all, MyPerson, OpenCourse, "P", Today, false, true, {}},
        {"paid course", free, OtherPerson, PaidCourse, "P", Today, false, false, {PaidEditText}},
        {"prepayment without the right",
         {RightEditBackdated},
         OtherPerson,
         0,
         "R",
         Today,
         false,
         false,
         {TypeText}},
        {"deposit without the right",
         {RightEditBackdated},
         OtherPerson,
         0,
         "Z",
         Today,
         false,
         false,
         {TypeText}},
        {"deposit with the right", free, OtherPerson, 0, "Z", Today, false, true, {}},
        {"yesterday without the right",
         {},
         OtherPerson,
         0,
         "P",
         yesterday,
         false,
         false,
         {BackdatedText}},
        {"yesterday with the right",
         {RightEditBackdated},
         OtherPerson,
         0,
         "P",
         yesterday,
         false,
         true,
         {}},
        {"course held by another",
         free,
         OtherPerson,
         OpenCourse,
         "P",
         Today,
         true,
         false,
         {LockedText(OpenCourse, OtherName, EditReason)}},
        {"everything at once",
         {RightOwnPaymentsOnly},
         OtherPerson,
         PaidCourse,
         "R",
         yesterday,
         true,
         false,
         {OwnOnlyText, PaidEditText, TypeText, BackdatedText,
          LockedText(PaidCourse, OtherName, EditReason)}},
    };
    double no = 900;
    for (const Case& c : cases) {
        ++no;
        AddPayment(no, c.doc, c.course, c.type, c.day);
        LockBy(Other, c.courseHeld ? c.course : 0);
        GrantRights(c.rights);
        TScriptedDialogs dialogs;
        EXPECT_EQ(CanEditPayment(no), c.allowed) << c.what;
        EXPECT_EQ(dialogs.ShownTexts(), c.texts) << c.what;
    }
}

TEST_P(CourseLockTest, LockIsTakenOnceAndReleasedByItsHolder)
{
    EXPECT_TRUE(SetOrderLock(true, OpenCourse));
    EXPECT_EQ(Held(Me), OpenCourse);
    EXPECT_TRUE(SetOrderLock(true, OpenCourse)) << "taking it again keeps it";
    // Another workstation on its own connection cannot take it while it is held.
    auto second = TestDb().OpenSecond(QStringLiteral("second"));
    EXPECT_FALSE(TakeOrderLock(*second, Other, OpenCourse));
    EXPECT_EQ(OrderLockHolder(*second, OpenCourse), Me);
    EXPECT_EQ(Held(Other), 0);
    // Opening another course moves the user's one lock; closing the first window then leaves
    // the second course locked.
    EXPECT_TRUE(SetOrderLock(true, PaidCourse));
    EXPECT_TRUE(TakeOrderLock(*second, Other, OpenCourse));
    EXPECT_TRUE(SetOrderLock(false, OpenCourse));
    EXPECT_EQ(Held(Me), PaidCourse);
    EXPECT_TRUE(SetOrderLock(false, PaidCourse));
    EXPECT_EQ(Held(Me), 0);
    EXPECT_EQ(OrderLockHolder(*Db(), OpenCourse), Other);
}

TEST_P(CourseLockTest, OwnStaleLockNamesTheUserUntilCleared)
{
    LockBy(Me, OpenCourse);
    LockBy(Other, PaidCourse);
    {
        TScriptedDialogs dialogs;
        EXPECT_TRUE(IsOrderLocked(EditReason, OpenCourse));
        EXPECT_EQ(dialogs.ShownTexts(), QStringList{LockedText(OpenCourse, MyName, EditReason)});
    }
    ClearUserOrderLock(*Db(), Me);
    TScriptedDialogs dialogs;
    EXPECT_FALSE(IsOrderLocked(EditReason, OpenCourse));
    EXPECT_FALSE(IsOrderLocked(EditReason, 0));
    EXPECT_TRUE(dialogs.ShownTexts().isEmpty());
    EXPECT_EQ(Held(Other), PaidCourse) << "other users' locks stay";
}

TEST_P(CourseLockTest, LoginReleasesTheUsersLeftoverLock)
{
    CreateTables(*Db(), {QStringLiteral("USEFUNS")});
    ExecSqlText(QStringLiteral("update USERS set USE_NAME = 'PETROV', USE_PASSWORD = 'секрет' "
                               "where USE_NO = :U"),
                {{QStringLiteral("U"), Me}});
    LockBy(Me, OpenCourse);
    LockBy(Other, PaidCourse);
    TLoginDM::SetFailureDelayUnit(0);
    TLoginDM login(Db());
    EXPECT_FALSE(login.CheckUser(QStringLiteral("PETROV"), QStringLiteral("неверно")));
    EXPECT_EQ(Held(Me), OpenCourse) << "a failed login changes nothing";
    EXPECT_TRUE(login.CheckUser(QStringLiteral("PETROV"), QStringLiteral("секрет")));
    EXPECT_EQ(Held(Me), 0);
    EXPECT_EQ(Held(Other), PaidCourse);
}

// A course opened from inside another editor's transaction (a payment editor's organisation card
// opening one of its invoices): the mark is taken in the caller's transaction, the course's window
// may store that transaction with its OK (CommitAndContinue), and the mark is released before the
// caller ends with OK or Cancel. Whatever the caller does, the course is free afterwards, and a
// release with no commit before it leaves the caller's own work to the caller.
TEST_P(CourseLockTest, AMarkTakenInACallersTransactionIsFreeWhateverTheCallerEndsWith)
{
    const struct
    {
        const char* What;
        bool CourseCommits; // the course's OK stored the caller's transaction
        bool CallerCommits;
    } cases[] = {{"course OK, caller Cancel", true, false},
                 {"course OK, caller OK", true, true},
                 {"course Cancel, caller Cancel", false, false},
                 {"course Cancel, caller OK", false, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.What);
        ExecSqlText(QStringLiteral("delete from ORDERS where ORD_NO = 72"));
        ASSERT_TRUE(Db()->StartTransaction());
        // The caller's own work before the course opens.
        ExecSqlText(QStringLiteral("insert into ORDERS (ORD_NO) values (72)"));
        ASSERT_TRUE(TakeOrderLock(*Db(), Me, OpenCourse));
        if (c.CourseCommits)
            Db()->CommitAndContinue();
        ReleaseOrderLock(*Db(), Me, OpenCourse);
        ASSERT_TRUE(Db()->InTransaction()) << "the caller's transaction goes on";
        if (c.CallerCommits)
            Db()->Commit();
        else
            Db()->Rollback();
        EXPECT_EQ(Held(Me), 0);
        EXPECT_EQ(OrderLockHolder(*Db(), OpenCourse), 0);
        {
            TScriptedDialogs dialogs;
            EXPECT_FALSE(IsOrderLocked(EditReason, OpenCourse));
        }
        // The caller's row is stored only by a commit: the course's or the caller's own.
        EXPECT_EQ(SelectInt(QStringLiteral("select COUNT(*) from ORDERS where ORD_NO = 72")),
                  c.CourseCommits || c.CallerCommits ? 1 : 0);
    }
}

// A login on a second workstation leaves the lock that the user's first workstation, still
// connected, holds; once that workstation is gone, the next login releases it.
TEST_P(CourseLockTest, LoginKeepsTheLockOfAWorkstationStillConnected)
{
    auto first = TestDb().OpenSecond(QStringLiteral("first"));
    ASSERT_TRUE(TakeOrderLock(*first, Me, OpenCourse));
    auto second = TestDb().OpenSecond(QStringLiteral("second"));
    if (Db()->Engine() == TEngine::PostgreSQL) { // an embedded file serves one program
        ClearUserOrderLock(*second, Me);
        EXPECT_EQ(Held(Me), OpenCourse);
        EXPECT_FALSE(TakeOrderLock(*second, Other, OpenCourse));
    }
    first->Close();
    // The server ends the first session a moment after the workstation has left it.
    QElapsedTimer waited;
    waited.start();
    do
        ClearUserOrderLock(*second, Me);
    while (Held(Me) != 0 && waited.elapsed() < 5000 && (QThread::msleep(20), true));
    EXPECT_EQ(Held(Me), 0);
    EXPECT_TRUE(TakeOrderLock(*second, Other, OpenCourse));
}

// A workstation killed while holding a course leaves its stored lock behind: the lock is free as
// soon as the workstation's session is gone, not only at that user's next login.
TEST_P(CourseLockTest, LockOfAWorkstationThatIsGoneIsFree)
{
    // As a program killed on an embedded file leaves it: the stored lock and no workstation.
    ExecSqlText(QStringLiteral("update USERS set USE_ORD_NO_RUN = :O where USE_NO = :U"),
                {{QStringLiteral("O"), PaidCourse}, {QStringLiteral("U"), Other}});
    {
        TScriptedDialogs dialogs;
        EXPECT_FALSE(IsOrderLocked(EditReason, PaidCourse));
        EXPECT_TRUE(dialogs.ShownTexts().isEmpty());
    }
    EXPECT_TRUE(TakeOrderLock(*Db(), Me, PaidCourse));
    EXPECT_EQ(Held(Other), 0) << "the left-over lock is cleared by the next taker";
    EXPECT_EQ(OrderLockHolder(*Db(), PaidCourse), Me);
    if (Db()->Engine() != TEngine::PostgreSQL)
        return; // one program per file: its connections live and die together
    // A workstation on a server: its lock counts while its session lives.
    auto other = TestDb().OpenSecond(QStringLiteral("other"));
    ASSERT_TRUE(TakeOrderLock(*other, Other, OpenCourse));
    EXPECT_EQ(OrderLockHolder(*Db(), OpenCourse), Other);
    EXPECT_FALSE(TakeOrderLock(*Db(), Me, OpenCourse));
    other->Close();
    QElapsedTimer waited;
    waited.start();
    while (OrderLockHolder(*Db(), OpenCourse) != 0 && waited.elapsed() < 5000)
        QThread::msleep(20);
    EXPECT_EQ(OrderLockHolder(*Db(), OpenCourse), 0);
    EXPECT_TRUE(TakeOrderLock(*Db(), Me, OpenCourse));
}

// Workstations racing for one course, each on its own connection in its own thread: exactly one
// takes it in every round, whether the course's row is stored yet or not.
TEST_P(CourseLockTest, RacingWorkstationsNeverBothTakeTheCourse)
{
    constexpr int Workers = 4;
    constexpr int Rounds = 30;
    for (int u = 0; u < Workers; ++u)
        ExecSqlText(QStringLiteral("insert into USERS (USE_NO, USE_ORD_NO_RUN) values (:U, 0)"),
                    {{QStringLiteral("U"), 100 + u}});
    const TConnectionParams params = TestDb().Params();
    for (int round = 0; round < Rounds; ++round) {
        const double course = 1000 + round;
        if (round % 2 == 0) // odd rounds race for a course not stored yet
            ExecSqlText(QStringLiteral("insert into ORDERS (ORD_NO) values (:O)"),
                        {{QStringLiteral("O"), course}});
        std::atomic<int> taken{0};
        std::atomic<int> failed{0};
        std::atomic<int> ready{0};
        std::atomic<int> tried{0};
        std::vector<std::thread> threads;
        for (int u = 0; u < Workers; ++u)
            threads.emplace_back([&, u] {
                bool counted = false;
                try {
                    TDatabase db(QStringLiteral("race_%1_%2").arg(round).arg(u));
                    db.Open(params);
                    ++ready;
                    while (ready < Workers)
                        std::this_thread::yield();
                    if (TakeOrderLock(db, 100 + u, course))
                        ++taken;
                    // Every workstation stays connected until all have tried: the lock of one
                    // that has left is free.
                    ++tried;
                    counted = true;
                    while (tried < Workers)
                        std::this_thread::yield();
                    db.Close();
                } catch (...) {
                    ++failed;
                    if (!counted)
                        ++tried;
                }
            });
        for (auto& t : threads)
            t.join();
        EXPECT_EQ(failed, 0) << "round " << round;
        EXPECT_EQ(taken, 1) << "round " << round;
        EXPECT_EQ(SelectInt(QStringLiteral("select count(*) from USERS where USE_ORD_NO_RUN = :O"),
                            {{QStringLiteral("O"), course}}),
                  1);
    }
}

KV_INSTANTIATE_ENGINES(CourseLockTest);

} // namespace
