/*
 * Runs the operations that administer accounts, rights and workplaces against a newly created
 * database, then reads the tables back with plain SQL to see what was really written. The tests
 * start out logged in as VAREZURO with IsAdmin set, and those about refusals change that state
 * before calling the same operations. A refusal is recognised by a false or zero result together
 * with the message TScriptedDialogs recorded. MainState, IsAdmin and the loaded rights are globals
 * that outlive a test, so the fixture sets them up beforehand and resets them afterwards.
 */
#include "TestDb.h"

#include "core/db/Database.h"
#include "core/db/Query.h"
#include "core/lib/BaseLib.h"
#include "core/shell/LoginData.h"
#include "core/shell/MainState.h"
#include "core/shell/PasswordHash.h"
#include "core/shell/Rights.h"
#include "core/shell/UserRights.h"
#include "core/shell/UsersData.h"
#include "core/ui/Dialogs.h"
#include "schema/CreateDatabase.h"

#include <functional>

namespace {

// Decodes the literal as UTF-8, which keeps Russian text whole; QLatin1String would turn each byte
// of it into a character of its own.
QString U(const char* text)
{
    return QString::fromUtf8(text);
}

// Fixture whose tests are parameterised with TEST_P, so they run only through the instantiation at
// the end of the file. It leaves a logged-in administrator and the two keys most tests build on.
class UsersAdminTest : public TMainDbTest
{
protected:
    // The order matters: the base class has to provide Db() before CreateDatabase can fill it, and
    // the keys read below exist only once the schema and its first rows are there.
    void SetUp() override
    {
        TMainDbTest::SetUp();
        TCreateDatabaseOptions options;
        options.AdminPassword = QStringLiteral("x");
        CreateDatabase(*Db(), options);
        // Starting from a default state keeps out leftovers of an earlier test. The fields set
        // after it imitate a login without going through TLoginDM.
        MainState() = TMainState();
        MainState().LoggedIn = true;
        MainState().UserName = QStringLiteral("VAREZURO");
        AdminNo =
            SelectFloat(QStringLiteral("select USE_NO from USERS where USE_NAME = 'VAREZURO'"));
        MainState().UserNo = AdminNo;
        // This flag is separate from MainState. Tests that switch it off still run under the
        // administrator's name and key, so a refusal there shows that the name alone opens
        // nothing.
        IsAdmin = true;
        // Read before a test adds workplaces of its own, so the smallest key belongs to one that
        // CreateDatabase made. The test of protected workplaces relies on this row being
        // protected.
        AdminArm = SelectFloat(QStringLiteral("select min(ARM_NO) from ARMS"));
    }
    // Undoes SetUp in reverse: the globals are cleared first and the base class, which owns the
    // database side, is torn down last.
    void TearDown() override
    {
        ClearUserRights();
        MainState() = TMainState();
        IsAdmin = false;
        TMainDbTest::TearDown();
    }
    int Count(const QString& sql, const QVariantMap& p = {}) { return SelectInt(sql, p); }
    // Table and column names cannot be bound as SQL parameters, so they are pasted into the text,
    // while the key is bound as :K. CountOf("OPTIONS", "OPT_USE_NO", 7) counts the OPTIONS rows
    // whose OPT_USE_NO is 7. Pass literals for the two names.
    int CountOf(const char* table, const char* column, double key)
    {
        return Count(QStringLiteral("select count(*) from %1 where %2 = :K")
                         .arg(QLatin1String(table), QLatin1String(column)),
                     {{QStringLiteral("K"), key}});
    }
    // Gives the new account's key, or 0 when creation was refused. Later checks count on the
    // password being "secret" to prove that it stopped working or was not copied.
    double NewUser(const QString& name)
    {
        return CreateUser(name, QStringLiteral("secret"), QStringLiteral("secret"));
    }
    // Keys are held as double because that is how SelectFloat and the account operations hand them
    // over; 0 means no row.
    double AdminNo = 0;
    double AdminArm = 0;
};

TEST_P(UsersAdminTest, CreateStoresAHashAndRefusesNamesThatDifferOnlyInCase)
{
    TScriptedDialogs dialogs;
    // The blanks are deliberate: those around the name have to be trimmed away, while the one
    // inside the password has to survive for the check with VerifyPassword to succeed.
    const double ivanov = CreateUser(QStringLiteral(" ivanov "), QStringLiteral("pa ss"),
                                     QStringLiteral("pa ss"), 0, U("Иванов И."));
    ASSERT_GT(ivanov, 0);
    EXPECT_EQ(SelectStr(QStringLiteral("select USE_NAME from USERS where USE_NO = :U"),
                        {{QStringLiteral("U"), ivanov}}),
              QStringLiteral("ivanov"));
    const QString stored =
        SelectStr(QStringLiteral("select USE_PASSWORD from USERS where USE_NO = :U"),
                  {{QStringLiteral("U"), ivanov}});
    // The stored text is not compared with a fixed hash. It is enough that it differs from the
    // password and that VerifyPassword accepts it.
    EXPECT_NE(stored, QStringLiteral("pa ss"));
    EXPECT_TRUE(VerifyPassword(stored, QStringLiteral("pa ss")));
    // Creation also writes the account's OPTIONS row, which the tests of copying and of divisions
    // update without inserting it first.
    EXPECT_EQ(CountOf("OPTIONS", "OPT_USE_NO", ivanov), 1);
    EXPECT_TRUE(dialogs.Shown().empty());

    struct TCase
    {
        const char* Name;
        const char* Password;
        const char* Repeated;
    };
    // Each entry breaks one rule and is otherwise acceptable, so a refusal can be put down to that
    // rule. For the length, eleven letters are refused here while the copy test creates an account
    // with ten.
    const TCase refused[] = {
        {"IVANOV", "a", "a"},      // the same name in another case
        {"Varezuro", "a", "a"},    // the administrator's
        {"petrov", "a", "b"},      // the repeat differs
        {"petrov", "  ", "  "},    // no password
        {"   ", "a", "a"},         // no name
        {"abcdefghijk", "a", "a"}, // longer than the column
    };
    // Counted after ivanov was stored, so the comparison after the loop covers the refused cases
    // alone.
    const int users = Count(QStringLiteral("select count(*) from USERS"));
    for (const TCase& c : refused) {
        // Emptied per case, so the count of one below means exactly one message for this case and
        // not a sum over earlier ones.
        dialogs.Clear();
        EXPECT_EQ(
            CreateUser(QLatin1String(c.Name), QLatin1String(c.Password), QLatin1String(c.Repeated)),
            0)
            << c.Name;
        EXPECT_EQ(dialogs.Shown().size(), 1u) << c.Name;
    }
    EXPECT_EQ(Count(QStringLiteral("select count(*) from USERS")), users);
}

TEST_P(UsersAdminTest, RenameAndPasswordReset)
{
    TScriptedDialogs dialogs;
    const double a = NewUser(QStringLiteral("anna"));
    const double b = NewUser(QStringLiteral("boris"));
    ASSERT_GT(a, 0);
    ASSERT_GT(b, 0);
    // Names are compared without regard to case, but the account's own row is left out of the
    // comparison: "BORIS" collides with boris, whereas "Anna" meets only anna herself.
    EXPECT_FALSE(RenameUser(a, QStringLiteral("BORIS")));
    EXPECT_TRUE(RenameUser(a, QStringLiteral("Anna"))); // her own name in another case
    EXPECT_TRUE(RenameUser(a, QStringLiteral("anya")));
    EXPECT_DOUBLE_EQ(FindUserByName(QStringLiteral("ANYA")), a);
    // The administrator's account keeps its name.
    EXPECT_FALSE(RenameUser(AdminNo, QStringLiteral("boss")));
    EXPECT_DOUBLE_EQ(FindUserByName(QStringLiteral("varezuro")), AdminNo);

    // A differing repeat is refused before the reset that succeeds. Afterwards the new password
    // has to verify and the one given at creation has to fail, which shows that the hash was
    // replaced.
    EXPECT_FALSE(SetUserPassword(b, QStringLiteral("new1"), QStringLiteral("new2")));
    ASSERT_TRUE(SetUserPassword(b, QStringLiteral("new1"), QStringLiteral("new1")));
    const QString hash =
        SelectStr(QStringLiteral("select USE_PASSWORD from USERS where USE_NO = :U"),
                  {{QStringLiteral("U"), b}});
    EXPECT_TRUE(VerifyPassword(hash, QStringLiteral("new1")));
    EXPECT_FALSE(VerifyPassword(hash, QStringLiteral("secret")));
    // Neither the password nor its hash reaches the audit log.
    EXPECT_EQ(Count(QStringLiteral("select count(*) from LOG where LOG_NOTE like '%new1%'")), 0);
}

TEST_P(UsersAdminTest, CopyTakesRightsWorkplacesAndSettingsButNoPassword)
{
    TScriptedDialogs dialogs;
    // Ten characters fill the name column. The copy's name needs an asterisk at both ends, so
    // eight letters of the source remain: 1 + 8 + 1 = 10, giving "*abcdefgh*".
    const double src = NewUser(QStringLiteral("abcdefghij"));
    ASSERT_GT(src, 0);
    const double arm2 = AddArm(QStringLiteral("Регистратура"));
    ASSERT_GT(arm2, 0);
    // This is the key of the OPERATORS row that joins the user to the workplace, not the key of
    // the workplace. USE_OPE_NO_LAST refers to such a row, which is why the copy needs a reference
    // of its own.
    const double ope1 = ConnectWorkplace(src, AdminArm);
    ASSERT_GT(ConnectWorkplace(src, arm2), 0);
    // The current workplace is the first one again.
    ExecSqlText(QStringLiteral("update USERS set USE_OPE_NO_LAST = :O where USE_NO = :U"),
                {{QStringLiteral("O"), ope1}, {QStringLiteral("U"), src}});
    ASSERT_TRUE(GrantRight(src, 100026));
    ASSERT_TRUE(GrantRight(src, 105040));
    // Two different values, read back below as one sum: 5 + 6 = 11. If either were lost in
    // copying, the sum would not come to 11.
    ExecSqlText(QStringLiteral("update OPTIONS set OPT_DIV_NO = 5, OPT_CAB_NO = 6 "
                               "where OPT_USE_NO = :U"),
                {{QStringLiteral("U"), src}});

    const double copy = CopyUser(src);
    ASSERT_GT(copy, 0);
    EXPECT_EQ(SelectStr(QStringLiteral("select USE_NAME from USERS where USE_NO = :U"),
                        {{QStringLiteral("U"), copy}}),
              QStringLiteral("*abcdefgh*"));
    const QString hash =
        SelectStr(QStringLiteral("select USE_PASSWORD from USERS where USE_NO = :U"),
                  {{QStringLiteral("U"), copy}});
    // The copy opens neither with the source's password nor with the text ~^~, so it stays shut
    // until a password is set for it.
    EXPECT_FALSE(VerifyPassword(hash, QStringLiteral("secret")));
    EXPECT_FALSE(VerifyPassword(hash, QStringLiteral("~^~")));
    EXPECT_TRUE(UserHasRight(copy, 100026));
    EXPECT_TRUE(UserHasRight(copy, 105040));
    // The exact counts show that both rights and both workplaces arrived once and that the copy
    // got nothing besides them.
    EXPECT_EQ(CountOf("USEFUNS", "USF_USE_NO", copy), 2);
    EXPECT_EQ(CountOf("OPERATORS", "OPE_USE_NO", copy), 2);
    EXPECT_EQ(SelectInt(QStringLiteral("select OPT_DIV_NO + OPT_CAB_NO from OPTIONS "
                                       "where OPT_USE_NO = :U"),
                        {{QStringLiteral("U"), copy}}),
              11);
    // The copy's current workplace is its own row for the same workplace.
    EXPECT_DOUBLE_EQ(SelectFloat(QStringLiteral("select OPE_ARM_NO from OPERATORS, USERS "
                                                "where USE_NO = :U and OPE_NO = USE_OPE_NO_LAST "
                                                "and OPE_USE_NO = USE_NO"),
                                 {{QStringLiteral("U"), copy}}),
                     AdminArm);
    // The source is untouched; a second copy finds the first name taken and takes another.
    EXPECT_EQ(CountOf("USEFUNS", "USF_USE_NO", src), 2);
    const double second = CopyUser(src);
    ASSERT_GT(second, 0);
    // The search by the first copy's name must not lead to the second copy. Had both been stored
    // under one name, this lookup could not tell them apart.
    EXPECT_NE(FindUserByName(QStringLiteral("*abcdefgh*")), second);
}

// Proves that copying is one transaction: a failure at its last write has to take back the rows
// already written to the other tables.
TEST_P(UsersAdminTest, AFailedCopyLeavesNothingBehind)
{
    TScriptedDialogs dialogs;
    const double src = NewUser(QStringLiteral("olga"));
    ASSERT_GT(ConnectWorkplace(src, AdminArm), 0);
    ASSERT_TRUE(GrantRight(src, 100026));
    // The OPTIONS row, written last, finds its key taken.
    const qint64 next = Db()->PeekSequenceValue(QStringLiteral("OPT_NO_SEQ"));
    // PeekSequenceValue tells which key the next OPTIONS row will get without using it up.
    // Occupying that key here makes the copy's own insert fail as a duplicate. Nothing that
    // creates an account may come between the peek and CopyUser, or the sequence would move past
    // the blocked key.
    ExecSqlText(QStringLiteral("insert into OPTIONS (OPT_NO, OPT_USE_NO) values (:O, 0)"),
                {{QStringLiteral("O"), double(next)}});
    // Taken after the source account is complete, so a row the copy left behind in one of the
    // three tables would show as a difference.
    const int users = Count(QStringLiteral("select count(*) from USERS"));
    const int operators = Count(QStringLiteral("select count(*) from OPERATORS"));
    const int funs = Count(QStringLiteral("select count(*) from USEFUNS"));

    EXPECT_EQ(CopyUser(src), 0);
    // Checked before the counts: inside a transaction left open they would not show what was
    // finally stored.
    EXPECT_FALSE(Db()->InTransaction());
    EXPECT_EQ(Count(QStringLiteral("select count(*) from USERS")), users);
    EXPECT_EQ(Count(QStringLiteral("select count(*) from OPERATORS")), operators);
    EXPECT_EQ(Count(QStringLiteral("select count(*) from USEFUNS")), funs);
    // The name meant for the copy is free again as well, so a later attempt does not run into a
    // half-made account.
    EXPECT_EQ(FindUserByName(QStringLiteral("*olga*")), 0);
}

TEST_P(UsersAdminTest, DeleteTakesEverythingOfTheAccountButNeverTheAdministrator)
{
    TScriptedDialogs dialogs;
    const double u = NewUser(QStringLiteral("temp"));
    ASSERT_GT(ConnectWorkplace(u, AdminArm), 0);
    ASSERT_TRUE(GrantRight(u, 100026));
    ASSERT_TRUE(DeleteUser(u));
    // The first entry spells out std::pair, which fixes the element type of the list; the braced
    // entries after it are converted to that type. The four tables are the account itself and the
    // rows that refer to it by its key.
    for (auto [table, column] : {std::pair{"USERS", "USE_NO"},
                                 {"OPERATORS", "OPE_USE_NO"},
                                 {"OPTIONS", "OPT_USE_NO"},
                                 {"USEFUNS", "USF_USE_NO"}})
        EXPECT_EQ(CountOf(table, column, u), 0) << table;

    dialogs.Clear();
    EXPECT_FALSE(DeleteUser(AdminNo));
    EXPECT_EQ(dialogs.ShownTexts(),
              QStringList{U("Удаление системного пользователя VAREZURO запрещено")});
    EXPECT_EQ(CountOf("USERS", "USE_NO", AdminNo), 1);
    // Nor does he lose his own workplace; a restriction he holds he can take away himself.
    ASSERT_TRUE(GrantRight(AdminNo, 100031));
    // The right was granted just above, so its removal is a real deletion. Protection of the
    // administrator covers his account and his workplace, not the rights he changes himself.
    EXPECT_TRUE(RemoveRight(AdminNo, 100031));
    EXPECT_FALSE(UserHasRight(AdminNo, 100031));
    // Reads one key, which suffices because the administrator has a single workplace row, as the
    // count at the end confirms.
    const double adminOpe =
        SelectFloat(QStringLiteral("select OPE_NO from OPERATORS where OPE_USE_NO = :U"),
                    {{QStringLiteral("U"), AdminNo}});
    EXPECT_FALSE(DisconnectWorkplaces({adminOpe}));
    EXPECT_EQ(CountOf("OPERATORS", "OPE_USE_NO", AdminNo), 1);
}

// Runs the operations with the flag off and expects the same refusal from each, with the tables
// unchanged afterwards.
TEST_P(UsersAdminTest, OnlyTheAdministratorManagesAccounts)
{
    TScriptedDialogs dialogs;
    // The account and the workplace have to be made while IsAdmin is still true; after the switch
    // below these calls would be refused too and there would be nothing to act on.
    const double u = NewUser(QStringLiteral("user1"));
    const double arm = AddArm(QStringLiteral("Касса"));
    ASSERT_GT(u, 0);
    ASSERT_GT(arm, 0);
    IsAdmin = false;
    // Operations returning a key are compared with 0, so the whole table yields bool and one loop
    // can judge it. The lambdas hold u and arm by reference and are called while both are still in
    // scope.
    const std::pair<const char*, std::function<bool()>> ops[] = {
        {"create", [&] { return NewUser(QStringLiteral("user2")) != 0; }},
        {"rename", [&] { return RenameUser(u, QStringLiteral("x")); }},
        {"password", [&] { return SetUserPassword(u, QStringLiteral("p"), QStringLiteral("p")); }},
        {"copy", [&] { return CopyUser(u) != 0; }},
        {"delete", [&] { return DeleteUser(u); }},
        {"grant", [&] { return GrantRight(u, 100026); }},
        {"connect", [&] { return ConnectWorkplace(u, arm) != 0; }},
        {"add arm", [&] { return AddArm(QStringLiteral("Новый")) != 0; }},
        {"rename arm", [&] { return RenameArm(arm, QStringLiteral("Другой")); }},
        {"delete arm", [&] { return DeleteArm(arm); }},
        {"add form", [&] { return AddArmForm(arm, 20); }},
    };
    const int users = Count(QStringLiteral("select count(*) from USERS"));
    for (const auto& [name, op] : ops) {
        dialogs.Clear();
        EXPECT_FALSE(op()) << name;
        // Comparing with a list of one text also rules out a second message: access is decided
        // before the arguments are looked at.
        EXPECT_EQ(dialogs.ShownTexts(), QStringList{U("В доступе отказано.")}) << name;
    }
    EXPECT_EQ(Count(QStringLiteral("select count(*) from USERS")), users);
    EXPECT_EQ(CountOf("USEFUNS", "USF_USE_NO", u), 0);
    EXPECT_EQ(CountOf("ARMS", "ARM_NO", arm), 1);
    EXPECT_EQ(CountOf("ARMFORMS", "ARF_ARM_NO", arm), 0);
}

TEST_P(UsersAdminTest, AHolderOfRight100073ManagesRightsButNeitherAccountsNorTheAdministrator)
{
    TScriptedDialogs dialogs;
    const double u = NewUser(QStringLiteral("user1"));
    ASSERT_GT(u, 0);
    // Noted in advance because the administrator may hold rights from the start; what counts is
    // that the number does not change.
    const int adminRights = CountOf("USEFUNS", "USF_USE_NO", AdminNo);
    IsAdmin = false;
    // Answers the question about rights from this function instead of the loaded ones: 100073 is
    // held and nothing else. It is global, so use only EXPECT until it is reset at the end; a
    // failing ASSERT would leave the test early and the checker in place for the next one.
    SetUserFunctionChecker([](int no) { return no == 100073; });
    EXPECT_TRUE(GrantRight(u, 100026));
    EXPECT_EQ(CountOf("USEFUNS", "USF_USE_NO", u), 1);
    EXPECT_TRUE(RemoveRight(u, 100026));
    EXPECT_EQ(CountOf("USEFUNS", "USF_USE_NO", u), 0);
    EXPECT_TRUE(dialogs.ShownTexts().isEmpty());

    // Two limits of the right are tried: the administrator's own rights may be neither added to
    // nor reduced, and accounts may not be created, deleted or given a password.
    const std::pair<const char*, std::function<bool()>> refused[] = {
        {"grant to the administrator", [&] { return GrantRight(AdminNo, 100026); }},
        {"remove from the administrator", [&] { return RemoveRight(AdminNo, 100073); }},
        {"create", [&] { return NewUser(QStringLiteral("user2")) != 0; }},
        {"password", [&] { return SetUserPassword(u, QStringLiteral("p"), QStringLiteral("p")); }},
        {"delete", [&] { return DeleteUser(u); }},
    };
    for (const auto& [name, op] : refused) {
        dialogs.Clear();
        EXPECT_FALSE(op()) << name;
        EXPECT_EQ(dialogs.ShownTexts(), QStringList{U("В доступе отказано.")}) << name;
    }
    EXPECT_EQ(CountOf("USEFUNS", "USF_USE_NO", AdminNo), adminRights);
    EXPECT_EQ(CountOf("USERS", "USE_NO", u), 1);
    SetUserFunctionChecker(nullptr);
}

TEST_P(UsersAdminTest, ARightTakesEffectAtTheUsersNextCheck)
{
    TScriptedDialogs dialogs;
    const double other = NewUser(QStringLiteral("nina"));
    ASSERT_GT(other, 0);
    // The logged-in user's own change is effective at once.
    LoadUserRights(AdminNo);
    // Goes straight to the table for every user, so the rights already loaded know nothing of it
    // until they are loaded again on the next line.
    ExecSqlText(QStringLiteral("delete from USEFUNS where USF_FUN_NO = 100030"));
    LoadUserRights(AdminNo);
    ASSERT_FALSE(HasUserFunction(100030));
    ASSERT_TRUE(GrantRight(AdminNo, 100030));
    // No reload stands between the grant and this check: GrantRight itself has to bring the loaded
    // rights up to date when the changed user is the one in MainState.
    EXPECT_TRUE(HasUserFunction(100030));

    // Another user's change: his rights as read at his next login.
    ASSERT_TRUE(GrantRight(other, 105040));
    // Loading the other user's rights does what his next login would do, and it replaces the
    // administrator's set for the rest of the test.
    LoadUserRights(other);
    EXPECT_TRUE(HasUserFunction(105040));
    ASSERT_TRUE(RemoveRight(other, 105040));
    LoadUserRights(other);
    EXPECT_FALSE(HasUserFunction(105040));

    // A right held already is refused with the message and not written twice.
    ASSERT_TRUE(GrantRight(other, 100026, U("Доступ ко всем контактам и событиям")));
    dialogs.Clear();
    // The third argument is the caption that the message puts between the angle brackets.
    EXPECT_FALSE(GrantRight(other, 100026, U("Доступ ко всем контактам и событиям")));
    EXPECT_EQ(dialogs.ShownTexts(),
              QStringList{U("Функция <Доступ ко всем контактам и событиям> уже предоставлена "
                            "пользователю <nina>")});
    // One row remains: 105040 was removed above and 100026 was written by the first grant alone.
    EXPECT_EQ(CountOf("USEFUNS", "USF_USE_NO", other), 1);
}

TEST_P(UsersAdminTest, WorkplacesOfAUser)
{
    TScriptedDialogs dialogs;
    const double u = NewUser(QStringLiteral("vera"));
    const double arm = AddArm(QStringLiteral("Касса"));
    const double ope = ConnectWorkplace(u, arm);
    ASSERT_GT(ope, 0);
    // The first workplace connected to an account becomes its current one without a separate step.
    EXPECT_DOUBLE_EQ(
        SelectFloat(QStringLiteral("select USE_OPE_NO_LAST from USERS where USE_NO = :U"),
                    {{QStringLiteral("U"), u}}),
        ope);
    EXPECT_EQ(ConnectWorkplace(u, arm), 0);
    EXPECT_EQ(dialogs.ShownTexts(),
              QStringList{U("Рабочее место <Касса> уже подключено к пользователю <vera>")});
    // An empty selection counts as failure and deletes nothing, as the count after it shows.
    EXPECT_FALSE(DisconnectWorkplaces({}));
    EXPECT_EQ(CountOf("OPERATORS", "OPE_USE_NO", u), 1);
    EXPECT_TRUE(DisconnectWorkplaces({ope}));
    EXPECT_EQ(CountOf("OPERATORS", "OPE_USE_NO", u), 0);
    // The row just deleted was the current workplace, so the account's reference is cleared with
    // it instead of pointing at a missing row.
    EXPECT_EQ(SelectFloat(QStringLiteral("select USE_OPE_NO_LAST from USERS where USE_NO = :U"),
                          {{QStringLiteral("U"), u}}),
              0);
}

TEST_P(UsersAdminTest, ProtectedWorkplacesCanBeNeitherRenamedNorDeleted)
{
    TScriptedDialogs dialogs;
    // Protection goes by name as well: this workplace is new and has no special key, yet it is
    // treated like the one CreateDatabase made. The refusals below quote the Russian name for
    // both.
    const double other = AddArm(QStringLiteral("Administrator of system"));
    ASSERT_GT(other, 0);
    for (const double arm : {AdminArm, other}) {
        dialogs.Clear();
        EXPECT_FALSE(RenameArm(arm, QStringLiteral("X")));
        EXPECT_FALSE(DeleteArm(arm));
        EXPECT_EQ(dialogs.ShownTexts(),
                  (QStringList{U("АРМ \"Администратор системы\" изменять нельзя"),
                               U("АРМ \"Администратор системы\" удалять нельзя")}));
        EXPECT_EQ(CountOf("ARMS", "ARM_NO", arm), 1);
    }
}

TEST_P(UsersAdminTest, WorkplaceNamesAndForms)
{
    TScriptedDialogs dialogs;
    const double a = AddArm(QStringLiteral("Касса"));
    const double b = AddArm(QStringLiteral("Склад"));
    ASSERT_GT(a, 0);
    ASSERT_GT(b, 0);
    // A new workplace with a taken name is discarded; renaming to another's name is accepted.
    EXPECT_EQ(AddArm(QStringLiteral("Касса")), 0);
    EXPECT_EQ(AddArm(QStringLiteral("  ")), 0);
    EXPECT_EQ(dialogs.ShownTexts(), (QStringList{U("АРМ с таким именем уже есть"),
                                                 U("Следует заполнить поле Наименование")}));
    // Leaves two workplaces with the same name, so from here on they can be told apart by key
    // only.
    EXPECT_TRUE(RenameArm(b, QStringLiteral("Касса")));
    EXPECT_FALSE(RenameArm(b, QString()));

    ASSERT_TRUE(AddArmForm(a, 20));
    dialogs.Clear();
    EXPECT_FALSE(AddArmForm(a, 20));
    // An ASSERT, because first() on an empty list is not allowed and the next line calls it.
    ASSERT_EQ(dialogs.ShownTexts().size(), 1);
    EXPECT_EQ(dialogs.ShownTexts().first(),
              U("Форма <Список клиентов уже подключена к рабочему месту <Касса>"));
    EXPECT_EQ(CountOf("ARMFORMS", "ARF_ARM_NO", a), 1);
    EXPECT_FALSE(RemoveArmForm(a, 22)); // not offered: nothing happens
    EXPECT_EQ(CountOf("ARMFORMS", "ARF_ARM_NO", a), 1);
    EXPECT_TRUE(RemoveArmForm(a, 20));
    EXPECT_EQ(CountOf("ARMFORMS", "ARF_ARM_NO", a), 0);
}

TEST_P(UsersAdminTest, DeletingAWorkplaceTakesItsFormsAndLeavesTheGrants)
{
    TScriptedDialogs dialogs;
    const double arm = AddArm(QStringLiteral("Касса"));
    ASSERT_TRUE(AddArmForm(arm, 20));
    ASSERT_TRUE(AddArmForm(arm, 22));
    const double u = NewUser(QStringLiteral("kira"));
    // A second workplace that is not deleted makes the later count of two meaningful: neither
    // grant of this user may disappear.
    ASSERT_GT(ConnectWorkplace(u, AdminArm), 0);
    const double ope = ConnectWorkplace(u, arm);
    ASSERT_GT(ope, 0);
    // Makes the workplace about to be deleted the current one, the case in which DeleteArm could
    // be tempted to change USERS.
    ExecSqlText(QStringLiteral("update USERS set USE_OPE_NO_LAST = :O where USE_NO = :U"),
                {{QStringLiteral("O"), ope}, {QStringLiteral("U"), u}});
    // Forms of a different workplace serve as a control: a deletion not limited by the workplace's
    // key would change this number.
    const int adminForms = CountOf("ARMFORMS", "ARF_ARM_NO", AdminArm);

    ASSERT_TRUE(DeleteArm(arm));
    EXPECT_EQ(CountOf("ARMS", "ARM_NO", arm), 0);
    EXPECT_EQ(CountOf("ARMFORMS", "ARF_ARM_NO", arm), 0);
    // The users' grants of it and the last workplace stay as they were.
    EXPECT_EQ(CountOf("OPERATORS", "OPE_ARM_NO", arm), 1);
    EXPECT_EQ(CountOf("OPERATORS", "OPE_USE_NO", u), 2);
    EXPECT_EQ(SelectFloat(QStringLiteral("select USE_OPE_NO_LAST from USERS where USE_NO = :U"),
                          {{QStringLiteral("U"), u}}),
              ope);
    EXPECT_EQ(CountOf("ARMFORMS", "ARF_ARM_NO", AdminArm), adminForms);
}

TEST_P(UsersAdminTest, DivisionsOfAccounts)
{
    TScriptedDialogs dialogs;
    const double a = NewUser(QStringLiteral("a1"));
    const double b = NewUser(QStringLiteral("b1"));
    const auto div = [](double u) {
        return SelectFloat(QStringLiteral("select OPT_DIV_NO from OPTIONS where OPT_USE_NO = :U"),
                           {{QStringLiteral("U"), u}});
    };
    // An empty list is refused with one message, and no account is touched.
    EXPECT_FALSE(AttachUsersToDivision({}, 7));
    EXPECT_EQ(dialogs.ShownTexts().size(), 1);
    ASSERT_TRUE(AttachUsersToDivision({a, b}, 7));
    EXPECT_EQ(div(a), 7);
    EXPECT_EQ(div(b), 7);
    // Detaching writes 0 for the listed account only; a keeps its 7.
    ASSERT_TRUE(DetachUsersFromDivision({b}));
    EXPECT_EQ(div(a), 7);
    EXPECT_EQ(div(b), 0);

    // By the staffing: the person's first position gives the division and the room.
    ExecSqlText(QStringLiteral("insert into POSPER (PRP_NO, PRP_PER_NO, PRP_DIV_NO, PRP_CAB_NO) "
                               "values (901, 55, 0, 0)"));
    dialogs.Clear();
    // The position exists but names division 0, so the call is refused with a message and a keeps
    // 7 from the step before. Once the position holds 3 and 4, the same call overwrites both the
    // division and the room.
    EXPECT_FALSE(SetDivisionByStaffing(a, 55));
    EXPECT_EQ(dialogs.ShownTexts().size(), 1);
    EXPECT_EQ(div(a), 7);
    ExecSqlText(
        QStringLiteral("update POSPER set PRP_DIV_NO = 3, PRP_CAB_NO = 4 where PRP_NO = 901"));
    ASSERT_TRUE(SetDivisionByStaffing(a, 55));
    EXPECT_EQ(div(a), 3);
    EXPECT_EQ(SelectFloat(QStringLiteral("select OPT_CAB_NO from OPTIONS where OPT_USE_NO = :U"),
                          {{QStringLiteral("U"), a}}),
              4);
}

TEST_P(UsersAdminTest, ANewUserLogsInWithOnlyWhatWasGranted)
{
    TScriptedDialogs dialogs;
    const double arm = AddArm(U("Касса"));
    ASSERT_TRUE(AddArmForm(arm, 20));
    const double u =
        CreateUser(QStringLiteral("kassir"), QStringLiteral("pw 1"), QStringLiteral("pw 1"));
    ASSERT_GT(ConnectWorkplace(u, arm), 0);
    ASSERT_TRUE(GrantRight(u, 100026));
    const double copy = CopyUser(u);
    ASSERT_GT(copy, 0);

    // Failed logins are delayed by a multiple of this unit, and two are provoked below. With 0 the
    // test does not have to wait.
    TLoginDM::SetFailureDelayUnit(0);
    TLoginDM login(Db());
    // A real login this time: CheckUser replaces the state the fixture had set up and loads the
    // rights of kassir, which the next checks read.
    ASSERT_TRUE(login.CheckUser(QStringLiteral("kassir"), QStringLiteral("pw 1")));
    EXPECT_DOUBLE_EQ(MainState().UserNo, u);
    EXPECT_TRUE(HasUserFunction(100026));
    EXPECT_FALSE(HasUserFunction(100073));
    // Joins the user's workplaces to the forms attached to them. One workplace with one form gives
    // 1; a further workplace with forms would raise the number.
    EXPECT_EQ(SelectInt(QStringLiteral("select count(*) from OPERATORS, ARMFORMS "
                                       "where OPE_USE_NO = :U and ARF_ARM_NO = OPE_ARM_NO"),
                        {{QStringLiteral("U"), u}}),
              1);
    // The copy cannot log in until a password is set for it.
    EXPECT_FALSE(login.CheckUser(QStringLiteral("*kassir*"), QString()));
    EXPECT_FALSE(login.CheckUser(QStringLiteral("*kassir*"), QStringLiteral("~^~")));
}

KV_INSTANTIATE_ENGINES(UsersAdminTest);

} // namespace
