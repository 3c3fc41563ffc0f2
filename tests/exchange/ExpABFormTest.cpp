// The transfer window: its buttons follow the list, the base choice and the right; a transfer
// leaves its audit rows; the key word is the administrator's.
#include "exchange/ExpABForm.h"
#include "TestSql.h"
#include "core/lib/LibData.h"
#include "core/shell/UserRights.h"
#include "core/ui/Dialogs.h"
#include "exchange/Transfer.h"
#include "schema/CreateDatabase.h"
#include "schema/SchemaDef.h"
#include "schema/SchemaSql.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

class ExpABFormTest : public TSqlDbTest
{
protected:
    void SetUp() override
    {
        TSqlDbTest::SetUp();
        TCreateDatabaseOptions options;
        options.AdminPassword = QStringLiteral("пароль администратора");
        CreateDatabase(*Db(), options);
        Lib = std::make_unique<TLibDM>(Db());
        SetLibDM(Lib.get());
        B = std::make_unique<TTestDatabase>(GetParam());
        for (const char* t : {"VISITS", "ORDERS", "ORDDIA", "ORDJOB", "ORDSTF", "PATSALDO"})
            B->Db()->Exec(
                CreateTableSql(*Schema463().Table(QString::fromLatin1(t)), B->Db()->Engine()));
        SetUserFunctionChecker([this](int right) { return Allowed && right == TransferRight; });
    }
    void TearDown() override
    {
        SetUserFunctionChecker(nullptr);
        SetLibDM(nullptr);
        Lib.reset();
        B.reset();
        TSqlDbTest::TearDown();
    }
    std::unique_ptr<TLibDM> Lib;
    std::unique_ptr<TTestDatabase> B;
    bool Allowed = true;
};

TEST_P(ExpABFormTest, ButtonsFollowTheListAndATransferIsAudited)
{
    TScriptedDialogs dialogs;
    TExpABForm form;
    // No base B on this workstation: it says so and nothing can be sent.
    EXPECT_EQ(form.AliasBL->text(), QStringLiteral("НЕДОСТУПНА"));
    EXPECT_FALSE(form.TransferABBtn->isEnabled());

    form.SetBaseB(B->Db());
    form.RefreshCourses();
    EXPECT_EQ(form.CoursesP->text(), QStringLiteral("Счета - 0"));
    EXPECT_FALSE(form.TransferABBtn->isEnabled()) << "a period without courses";

    Exec("INSERT INTO ORDERS (ORD_NO, ORD_PAID, ORD_MOVE) VALUES (500, :D, 1)",
         {{QStringLiteral("D"), QDate::currentDate().addDays(-1).startOfDay()}});
    Exec("INSERT INTO ORDERS (ORD_NO, ORD_PAID, ORD_MOVE) VALUES (501, :D, 0)",
         {{QStringLiteral("D"), QDate::currentDate().addDays(-1).startOfDay()}});
    form.RefreshCourses();
    EXPECT_EQ(form.CoursesP->text(), QStringLiteral("Счета - 1"));
    EXPECT_TRUE(form.TransferABBtn->isEnabled());
    EXPECT_TRUE(form.DeleteABtn->isEnabled());
    EXPECT_FALSE(form.CopyBCBtn->isEnabled());

    ASSERT_TRUE(form.Transfer());
    EXPECT_EQ(dialogs.ShownTexts().last(), QStringLiteral("Перенос данных завершен."));
    EXPECT_EQ(Count("SELECT COUNT(*) FROM LOG WHERE LOG_ACTION = 'M'"), 2);
    TQuery q(B->Db());
    q.SetSql(QStringLiteral("SELECT COUNT(*) FROM ORDERS"));
    q.Open();
    EXPECT_EQ(q.Fields(0).AsInteger(), 1);

    // The delete from A: the contacts (the courses declined) and the plain message.
    dialogs.QueueAnswer(QMessageBox::Yes);
    dialogs.QueueAnswer(QMessageBox::No);
    ASSERT_TRUE(form.DeleteFromA());
    EXPECT_TRUE(dialogs.AllAnswersUsed());
    EXPECT_EQ(dialogs.ShownTexts().last(), QStringLiteral("Контакты из базы А удалены."));
    EXPECT_EQ(Count("SELECT COUNT(*) FROM ORDERS"), 2);

    // The key word is the administrator's: for anybody else the box stays locked.
    for (const QChar c : QStringLiteral("varezuro"))
        form.KeyWord(QString(c));
    EXPECT_FALSE(form.MarkedCB->isEnabled());

    // Without the right the buttons go dark.
    Allowed = false;
    form.RefreshCourses();
    EXPECT_FALSE(form.TransferABBtn->isEnabled());
    EXPECT_FALSE(form.DeleteABtn->isEnabled());
}

KV_INSTANTIATE_ENGINES(ExpABFormTest);
