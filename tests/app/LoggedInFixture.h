#pragma once

// The start of the tests that open windows as the program does: every module registered as the
// program registers them, and the main window logged in as the administrator over the test
// database.

#include "RegisterModulesOnce.h"
#include "TestDb.h"
#include "TestLogin.h"

#include "app/Modules.h"
#include "core/db/SharedQueries.h"
#include "core/lib/BaseLib.h"
#include "core/shell/Main.h"
#include "core/shell/MainState.h"
#include "core/ui/Dialogs.h"
#include "core/ui/ModalRunner.h"
#include "scheduling/VisData.h"
#include "scheduling/schedule/RcpsData.h"
#include "warehouse/ledger/OsfsData.h"

#include <QCoreApplication>
#include <QDialog>

#include <memory>

// A dialog's object name, or its class name when it has none.
inline QString NameOf(const QWidget* w)
{
    return w->objectName().isEmpty() ? QString::fromLatin1(w->metaObject()->className())
                                     : w->objectName();
}

// Runs every modal dialog offscreen as the program's runner shows it: the test looks at it once it
// is shown, and a dialog the look left open is closed as with Cancel. The dialogs' names are kept
// in the order shown.
class TOffscreenRunner : public IModalRunner
{
public:
    TOffscreenRunner() : FPrevious(SetModalRunner(this)) {}
    ~TOffscreenRunner() override { SetModalRunner(FPrevious); }
    TOffscreenRunner(const TOffscreenRunner&) = delete;
    TOffscreenRunner& operator=(const TOffscreenRunner&) = delete;

    int Run(QDialog* d) override
    {
        Names << NameOf(d);
        d->setAttribute(Qt::WA_DontShowOnScreen);
        BeforeShow(d);
        d->show();
        QCoreApplication::processEvents();
        Look(d);
        if (d->isVisible())
            d->done(0);
        return 0;
    }

    QStringList Names;

protected:
    virtual void BeforeShow(QDialog*) {}
    virtual void Look(QDialog* d) = 0;

private:
    IModalRunner* FPrevious;
};

class TLoggedInTest : public TDbTest
{
protected:
    void SetUp() override
    {
        TDbTest::SetUp();
        RegisterModulesOnce();
        const QString password = QStringLiteral("Экран-1");
        PrepareLoginBase(TestDb(), password);
        Main = std::make_unique<TMainForm>();
        {
            TScriptedModalRunner login;
            login.Queue(LoginAs(QStringLiteral("VAREZURO"), password));
            Main->FormShow();
        }
        ASSERT_TRUE(MainState().LoggedIn) << Dialogs_.ShownTexts().join(u'|').toStdString();
    }
    void TearDown() override
    {
        Main.reset();
        // The data modules the program makes once keep the database they were made on.
        FreeVissDM();
        FreeRcpsDM();
        delete OsfsDM();
        SetMainDatabase(nullptr);
        MainState() = TMainState();
        TDbTest::TearDown();
    }

    std::unique_ptr<TMainForm> Main;
    TScriptedDialogs Dialogs_;
};
