// No window makes an index: on a database made before the program's own indexes, a user who may
// open every window of the administrator's workplace opens them all (and the client card's every
// page, and the statistics' calculation), and the database stays without them. A "create index"
// waits for every open transaction on its table, and every write of the table queues behind it.

#include "LoggedInFixture.h"
#include "ProgramIndexesFixture.h"
#include "core/db/Query.h"
#include "core/db/SharedQueries.h"
#include "core/lib/BaseLib.h"
#include "core/shell/FormsRegistry.h"
#include "core/shell/MainActions.h"
#include "core/shell/ModuleNames.h"
#include "core/shell/PasswordHash.h"
#include "core/shell/RecordOpeners.h"
#include "finance/statistics/SlsCalc.h"

#include <QAction>
#include <QMdiSubWindow>
#include <QMessageBox>
#include <QTabWidget>

#include <iostream>

namespace {

const QString AdminPassword = QStringLiteral("Админ-1");

// Looks at nothing: every modal window is shown and closed as with Cancel.
class TCloseRunner : public TOffscreenRunner
{
protected:
    void Look(QDialog*) override {}
};

class NoWindowMakesAnIndexTest : public TDbTest
{
protected:
    void SetUp() override
    {
        TDbTest::SetUp();
        RegisterModulesOnce();
        PrepareLoginBase(TestDb(), AdminPassword);
        // A user of the administrator's workplace with every right the administrator holds, but
        // not the administrator: his login makes no index either.
        const QVariantMap none;
        const auto exec = [this](const QString& sql, const QVariantMap& params) {
            TQuery q(Db());
            q.SetSql(sql);
            for (auto it = params.begin(); it != params.end(); ++it)
                q.SetParam(it.key(), it.value());
            q.ExecSql();
        };
        exec(QStringLiteral("insert into USERS (USE_NO, USE_NAME, USE_PASSWORD, "
                            "USE_OPE_NO_LAST, USE_CLINAME) values (501, 'X', :Hash, 501, "
                            "'Регистратор')"),
             {{QStringLiteral("Hash"), HashPassword(QStringLiteral("x"))}});
        exec(QStringLiteral("insert into OPERATORS (OPE_NO, OPE_USE_NO, OPE_ARM_NO) select "
                            "501, 501, min(ARM_NO) from ARMS"),
             none);
        exec(QStringLiteral("insert into USEFUNS (USF_NO, USF_USE_NO, USF_FUN_NO, "
                            "USF_ACCESS) select USF_NO + 100000, 501, USF_FUN_NO, "
                            "USF_ACCESS from USEFUNS where USF_USE_NO = (select min(USE_NO) "
                            "from USERS where USE_NAME = 'VAREZURO')"),
             none);
        exec(QStringLiteral("insert into PERSONS (PER_NO, PER_FULL_NAME, PER_LAS_NAME) "
                            "values (20, 'Иванова Анна', 'Иванова')"),
             none);
        Dropped = DropProgramIndexes(*Db());
        Main = std::make_unique<TMainForm>();
        {
            TScriptedModalRunner login;
            login.Queue(LoginAs(QStringLiteral("X"), QStringLiteral("x")));
            Dialogs_.QueueAnswer(QMessageBox::Yes); // no profile yet: the reminder
            Main->FormShow();
        }
        ASSERT_TRUE(MainState().LoggedIn) << Dialogs_.ShownTexts().join(u'|').toStdString();
        Main->setAttribute(Qt::WA_DontShowOnScreen);
        Main->resize(1366, 738);
        Main->show();
        QCoreApplication::processEvents();
    }
    void TearDown() override
    {
        Main.reset();
        FreeVissDM();
        FreeRcpsDM();
        delete OsfsDM();
        SetMainDatabase(nullptr);
        MainState() = TMainState();
        TDbTest::TearDown();
    }

    void Open(const QString& what, const std::function<void()>& open)
    {
        try {
            open();
        } catch (const std::exception& e) {
            std::cout << "not opened: " << what.toStdString() << " (" << e.what() << ")\n";
        }
        QCoreApplication::processEvents();
    }

    QStringList Dropped;
    std::unique_ptr<TMainForm> Main;
    TScriptedDialogs Dialogs_;
};

TEST_P(NoWindowMakesAnIndexTest, OpeningEveryWindowLeavesTheDatabaseWithoutThem)
{
    ASSERT_TRUE(Dropped.contains(QStringLiteral("IND_VIS_DATE_PS")));
    EXPECT_EQ(SortedMissingProgramIndexes(*Db()), Dropped); // the login made none
    TCloseRunner runner;
    int opened = 0;
    for (const TMainActionDef& def : MainActionDefs()) {
        if (def.Slot < 0 || def.Open == TMainActionDef::TOpen::None || !WindowFactory(def.Slot))
            continue;
        QAction* action = Main->Action(QLatin1String(def.Name));
        if (!action || !action->isEnabled())
            continue;
        Open(QLatin1String(def.Name), [&] { action->trigger(); });
        ++opened;
        if (auto* sub = qobject_cast<QMdiSubWindow*>(FormsRegistry().Window(def.Slot)))
            sub->showMinimized();
    }
    EXPECT_GT(opened, 20);
    // The client card with each of its pages (the records and the payments among them).
    TScriptedModalRunner card;
    card.Queue([](QDialog* d) {
        d->setAttribute(Qt::WA_DontShowOnScreen);
        d->show();
        QCoreApplication::processEvents();
        for (auto* tabs : d->findChildren<QTabWidget*>())
            for (int i = 0; i < tabs->count(); ++i) {
                tabs->setCurrentIndex(i);
                QCoreApplication::processEvents();
            }
        return 0;
    });
    Open(RecordForm::Patient, [] { OpenRecordWindow(RecordForm::Patient, 20); });
    EXPECT_TRUE(card.AllUsed());
    // The statistics' weeks read the visits', operations' and clients' dates.
    CalcSls(MainDatabase(), QDate(2026, 3, 2), QDate(2026, 3, 8), TSlsCalcOptions{});

    EXPECT_EQ(SortedMissingProgramIndexes(*Db()), Dropped);
}

KV_INSTANTIATE_ENGINES(NoWindowMakesAnIndexTest);

} // namespace
