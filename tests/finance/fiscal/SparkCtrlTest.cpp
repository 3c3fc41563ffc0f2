// The fiscal register panel over the recording driver: session buttons by the register's state,
// the device initialisation with its options and clerk, its failure, and the missing clerk.
#include "PsaFixture.h"

#include "finance/fiscal/SparkCtrl.h"

#include <QRadioButton>

class SparkCtrlTest : public TPsaTest
{
protected:
    void SetUp() override
    {
        TPsaTest::SetUp();
        Exec("update PERSONS set PER_LAS_NAME = 'Кассиров', PER_FIR_NAME = 'Карп', PER_SEC_NAME "
             "= 'Карлович' where PER_NO = 20");
        SparkClerk().clear();
    }
};

TEST_P(SparkCtrlTest, SessionButtonsFollowTheRegistersState)
{
    Driver->DeviceInfo[4] = 1;
    TSparkForm form;
    form.show();
    EXPECT_FALSE(form.StartSessionBtn->isEnabled());
    EXPECT_TRUE(form.EndSessionBtn->isEnabled());
    form.EndSessionBtn->click();
    EXPECT_TRUE(form.StartSessionBtn->isEnabled());
    EXPECT_FALSE(form.EndSessionBtn->isEnabled());
    EXPECT_FALSE(form.Z2Btn->isEnabled());
    EXPECT_EQ(form.PasswordE->echoMode(), QLineEdit::Password);
}

// After a login that starts the register by the user's option, and before the device's
// initialisation, there is no cashier (nor the previous login's): the session does not open.
TEST_P(SparkCtrlTest, SessionBeforeInitialisationSaysTheClerkIsMissing)
{
    Exec("insert into OPTIONS (OPT_NO, OPT_USE_NO, OPT_SPARK) values (1, :U, 1)",
         {{"U", MainState().UserNo}});
    Pre->LoadOpt();
    SparkClerk() = QStringLiteral("Прежний П.П.");
    SparkStartByLogin();
    EXPECT_NE(SparkDriver(), nullptr);
    EXPECT_TRUE(SparkClerk().isEmpty());
    TSparkForm form;
    form.show();
    form.StartSessionBtn->click();
    EXPECT_TRUE(Dialogs_.ShownTexts().last().startsWith(QStringLiteral("Кассир не указан.")));
    EXPECT_FALSE(Driver->Calls.join(u'|').contains(QStringLiteral("StartSession")));
}

TEST_P(SparkCtrlTest, InitialisationSendsKeyPortOptionsAndClerk)
{
    TSparkForm form;
    form.show();
    form.FiscalRB->setChecked(true);
    form.PortE->setText(QStringLiteral("3"));
    form.BarcodeCB->setChecked(true);
    form.InitSparkBtn->click();
    EXPECT_EQ(Driver->Calls,
              (QStringList{QStringLiteral("SetAccessKey(%1)").arg(SparkAccessKey(true)),
                           "SetDeviceOpt(1, 3)", "InitDevice()", "SetDeviceOpt(2, 0)",
                           "SetDeviceOpt(39, 2)", "SetClerk(Кассиров К.К.)"}));
    EXPECT_EQ(form.ClerkE->text(), QStringLiteral("Кассиров К.К."));
    EXPECT_EQ(SparkClerk(), QStringLiteral("Кассиров К.К."));
    Driver->Calls.clear();
    form.SetOptionsBtn->click();
    EXPECT_EQ(Driver->Calls,
              (QStringList{"SetDeviceOpt(2, 0)", "SetDeviceOpt(38, 1)", "SetDeviceOpt(39, 2)"}));
    // The session opens with the clerk and the cash desk.
    Driver->Calls.clear();
    form.StartSessionBtn->click();
    EXPECT_EQ(Driver->Calls.first(), QStringLiteral("StartSession(Кассиров К.К., 1)"));
    EXPECT_TRUE(form.EndSessionBtn->isEnabled());
    // The test sale goes out as a receipt.
    Driver->Calls.clear();
    form.Test2Btn->click();
    EXPECT_EQ(Driver->Calls.size(), 4);
}

TEST_P(SparkCtrlTest, FailedInitialisationShowsTheCommentAndSetsNoClerk)
{
    Driver->Results[QStringLiteral("InitDevice")] = 12;
    TSparkForm form;
    form.show();
    form.InitSparkBtn->click();
    EXPECT_EQ(Dialogs_.ShownTexts().last(),
              QStringLiteral("Инициализация устройства не прошла. Ошибка 12: ошибка 12"));
    EXPECT_EQ(form.ClerkE->text(), QStringLiteral("Кассир не указан"));
    EXPECT_TRUE(SparkClerk().isEmpty());
    EXPECT_EQ(form.LastError(), 12);
    EXPECT_EQ(SparkAccessKey(false), QStringLiteral("375942"));
    // Deinitialisation releases the driver; the panel then says so instead of calling it.
    form.DeinitSparkBtn->click();
    EXPECT_EQ(SparkDriver(), nullptr);
    Driver = nullptr;
    form.X1Btn->click();
    EXPECT_TRUE(Dialogs_.ShownTexts().last().startsWith(QStringLiteral("Драйвер фискального")));
}

KV_INSTANTIATE_ENGINES(SparkCtrlTest);
