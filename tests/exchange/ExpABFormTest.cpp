// The transfer window: its buttons follow the list, the base choice and the right; a transfer
// leaves its audit rows; the key word is the administrator's.
#include "exchange/ExpABForm.h"
#include "TestSql.h"
#include "core/lib/LibData.h"
#include "core/lib/IniFile.h"
#include "core/shell/MainState.h"
#include "core/shell/UserRights.h"
#include "core/ui/Dialogs.h"
#include "core/ui/Process.h"
#include "exchange/Transfer.h"
#include "schema/CreateDatabase.h"
#include "schema/SchemaDef.h"
#include "schema/SchemaSql.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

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

namespace {

// Scripted answers that also note what the wait window shows when each question or message comes.
class TWaitWindowDialogs : public TScriptedDialogs
{
public:
    QStringList Waiting; // the wait window's text at each question and message ("" without one)

    QMessageBox::StandardButton Question(const QString& text, QMessageBox::StandardButtons buttons,
                                         QMessageBox::StandardButton defaultButton,
                                         QMessageBox::Icon icon) override
    {
        Waiting << WindowText();
        return TScriptedDialogs::Question(text, buttons, defaultButton, icon);
    }
    void Message(const QString& text, QMessageBox::Icon icon) override
    {
        Waiting << WindowText();
        TScriptedDialogs::Message(text, icon);
    }
    static QString WindowText() { return ProcessForm() ? ProcessForm()->Text() : QString(); }
};

} // namespace

// The transfer says each of its steps in the wait window, and the delete of the contacts shows
// its own; the closing messages come after the window has gone.
TEST_P(ExpABFormTest, TheWaitWindowSaysEachStep)
{
    const QDateTime yesterday = QDate::currentDate().addDays(-1).startOfDay();
    Exec("INSERT INTO ORDERS (ORD_NO, ORD_PAID, ORD_MOVE) VALUES (500, :D, 1)",
         {{QStringLiteral("D"), yesterday}});
    Exec("INSERT INTO VISITS (VIS_NO, VIS_DATE_PS, VIS_PMT_NO) VALUES (900, :D, 121)",
         {{QStringLiteral("D"), yesterday}});
    // B holds both already: the settings have each overwrite asked, so each step is seen at its
    // question.
    for (const char* sql : {"INSERT INTO ORDERS (ORD_NO) VALUES (500)",
                            "INSERT INTO VISITS (VIS_NO) VALUES (900)"}) {
        TQuery q(B->Db());
        q.SetSql(QString::fromLatin1(sql));
        q.ExecSql();
    }
    IniFile().Parse(QStringLiteral("[EXCHANGE]\nVISITS_ASKUPD=1\nORDERS_ASKUPD=1\n"));
    TWaitWindowDialogs dialogs;
    TExpABForm form;
    form.SetBaseB(B->Db());
    form.RefreshCourses();
    dialogs.QueueAnswer(QMessageBox::Yes);
    dialogs.QueueAnswer(QMessageBox::Yes);
    ASSERT_TRUE(form.Transfer());
    EXPECT_EQ(dialogs.Waiting, (QStringList{QStringLiteral("Перенос контактов..."),
                                            QStringLiteral("Перенос счетов..."), QString()}));
    EXPECT_EQ(dialogs.ShownTexts().last(), QStringLiteral("Перенос данных завершен."));

    // The delete: the two questions, then the wait window of the contacts' delete.
    dialogs.Waiting.clear();
    QStringList shown;
    QTimer::singleShot(0, [&] { shown << TWaitWindowDialogs::WindowText(); });
    dialogs.QueueAnswer(QMessageBox::Yes);
    dialogs.QueueAnswer(QMessageBox::No);
    ASSERT_TRUE(form.DeleteFromA());
    EXPECT_EQ(shown, QStringList{QStringLiteral("Удаление контактов за период...")});
    EXPECT_EQ(dialogs.Waiting, (QStringList{QString(), QString(), QString()}));
    EXPECT_EQ(dialogs.ShownTexts().last(), QStringLiteral("Контакты из базы А удалены."));
    EXPECT_EQ(ProcessForm(), nullptr);
}

KV_INSTANTIATE_ENGINES(ExpABFormTest);
