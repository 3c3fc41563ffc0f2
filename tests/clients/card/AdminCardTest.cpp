// The administrator of a new database and the client card: his rights take nothing away, so he
// sees and may use every page and field that a user without any right sees.
#include "TestSql.h"

#include "clients/card/PatCard.h"
#include "clients/dicts/Dictionaries.h"
#include "clients/list/PatientsData.h"
#include "core/db/Query.h"
#include "core/lib/BaseLib.h"
#include "core/shell/Rights.h"
#include "core/shell/UserRights.h"
#include "core/ui/Dialogs.h"
#include "core/ui/ModalRunner.h"
#include "schema/CreateDatabase.h"

#include <QGroupBox>
#include <QLineEdit>
#include <QTabWidget>

#include <map>
#include <set>

namespace {

// What the card offers: the visible tabs of every tab widget, the widgets shown and those enabled.
struct TCardView
{
    std::set<QString> Tabs, Shown, Enabled;
};

TCardView ViewOf(TPatientForm* card)
{
    // Every page the card offers is made first.
    QTabWidget* pages = card->PerPageControl;
    for (int i = 0; i < pages->count(); ++i)
        if (pages->isTabVisible(i))
            card->ShowPage(pages->widget(i)->objectName());
    TCardView view;
    for (QTabWidget* tabs : card->findChildren<QTabWidget*>())
        for (int i = 0; i < tabs->count(); ++i)
            if (tabs->isTabVisible(i))
                view.Tabs.insert(tabs->objectName() + u'/' + tabs->tabText(i));
    for (QWidget* w : card->findChildren<QWidget*>()) {
        if (w->objectName().isEmpty() || w->objectName().startsWith(u"qt_"))
            continue;
        if (!w->isHidden())
            view.Shown.insert(w->objectName());
        if (w->isEnabled())
            view.Enabled.insert(w->objectName());
    }
    return view;
}

std::set<QString> Missing(const std::set<QString>& expected, const std::set<QString>& have)
{
    std::set<QString> missing;
    for (const QString& s : expected)
        if (!have.count(s))
            missing.insert(s);
    return missing;
}

std::string Joined(const std::set<QString>& names)
{
    return QStringList(names.begin(), names.end()).join(u", ").toStdString();
}

class AdminCardTest : public TSqlDbTest
{
protected:
    void SetUp() override
    {
        TSqlDbTest::SetUp();
        TCreateDatabaseOptions options;
        options.AdminPassword = QStringLiteral("Пароль администратора");
        options.CreationDay = QDate(2026, 1, 15);
        Created = CreateDatabase(*Db(), options);
        RegisterClientsWindows();
        SavedProfile = ProfileCode;
        ProfileCode = QStringLiteral("KARVELIN"); // the new administrator's profile
    }
    void TearDown() override
    {
        ClearUserRights();
        ProfileCode = SavedProfile;
        TSqlDbTest::TearDown();
    }

    // The card of a new client as the holder of the rights loaded before.
    TCardView NewCardView()
    {
        TPatsDM dm;
        TCardView view;
        Runner.Queue([&](QDialog* d) {
            auto* card = qobject_cast<TPatientForm*>(d);
            EXPECT_NE(card, nullptr);
            if (card)
                view = ViewOf(card);
            return 2;
        });
        double key = 0;
        RunClientCard(dm, nullptr, 0, &key);
        return view;
    }

    TCreatedDatabase Created;
    QString SavedProfile;
    TScriptedModalRunner Runner;
    TScriptedDialogs Dialogs_;
};

TEST_P(AdminCardTest, AdministratorOfANewDatabaseSeesEveryPageAndFieldOfTheCard)
{
    // His rights, listed: none of them restricts.
    TQuery rights(Db());
    rights.SetSql(QStringLiteral("select FUN_NO, FUN_NAME from FUNCTIONS, USEFUNS where "
                                 "USF_FUN_NO = FUN_NO and USF_USE_NO = :U order by FUN_NO"));
    rights.SetParam(QStringLiteral("U"), double(Created.AdminUserNo));
    rights.Open();
    std::set<int> held;
    for (; !rights.Eof(); rights.Next()) {
        held.insert(rights.Fields(0).AsInteger());
        EXPECT_FALSE(IsRestrictingRight(rights.Fields(1).AsString()))
            << rights.Fields(1).AsString().toStdString();
    }
    rights.Close();
    for (const int restricting : {100020, 100027, 100031, 100053, 100054, 100055, 100058, 100092})
        EXPECT_EQ(held.count(restricting), 0u) << restricting;
    EXPECT_EQ(held.count(100000), 1u);

    // The card as a user without any right sees it, and as the administrator.
    ClearUserRights();
    const TCardView plain = NewCardView();
    LoadUserRights(double(Created.AdminUserNo));
    const TCardView admin = NewCardView();
    ASSERT_FALSE(plain.Shown.empty());
    EXPECT_TRUE(admin.Shown.count(QStringLiteral("TelsGB")));
    EXPECT_TRUE(admin.Tabs.count(QStringLiteral("VisPC/События")));
    EXPECT_EQ(Missing(plain.Tabs, admin.Tabs), std::set<QString>()) << Joined(plain.Tabs);
    EXPECT_EQ(Missing(plain.Shown, admin.Shown), std::set<QString>());
    EXPECT_EQ(Missing(plain.Enabled, admin.Enabled), std::set<QString>());
    // The phones and the e-mail are there to be typed into.
    TPatsDM dm;
    Runner.Queue([](QDialog* d) {
        auto* tels = d->findChild<QGroupBox*>(QStringLiteral("TelsGB"));
        EXPECT_NE(tels, nullptr);
        if (tels) {
            const QList<QLineEdit*> edits = tels->findChildren<QLineEdit*>();
            EXPECT_GE(edits.size(), 6);
            for (QLineEdit* e : edits)
                EXPECT_TRUE(e->isVisibleTo(d) && e->isEnabled() && !e->isReadOnly())
                    << e->objectName().toStdString();
        }
        return 2;
    });
    RunClientCard(dm, nullptr, 0);
}

} // namespace

KV_INSTANTIATE_ENGINES(AdminCardTest);
