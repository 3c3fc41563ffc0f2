/*
 * Points the per-user settings at a test database and builds scripts that fill in and confirm the
 * login dialog. UseTestAlias writes the connection without its user name and password, which it
 * keeps in a function-local static for LoginAs. Both script makers go through Answer, which types
 * that server account into the dialog beside the program's user.
 */
#include "TestLogin.h"

#include "core/shell/Login.h"

#include <QComboBox>
#include <QDialog>
#include <QLineEdit>
#include <QSettings>
#include <gtest/gtest.h>

namespace {

// The server account of the database last given to UseTestAlias.
TConnectionParams& AliasServer()
{
    static TConnectionParams server;
    return server;
}

TScriptedModalRunner::TScript Answer(const QString& alias, const QString& serverUser,
                                     const QString& serverPassword, const QString& user,
                                     const QString& password)
{
    // Captures by value, since the script runs after the caller's strings may be gone.
    return [=](QDialog* d) {
        auto* form = qobject_cast<TLoginForm*>(d);
        EXPECT_NE(form, nullptr);
        if (!form)
            return 2;
        form->ServerAliasNameE->setEditText(alias);
        form->ServerUserNameE->setText(serverUser);
        form->ServerPasswordE->setText(serverPassword);
        form->UserNameE->setText(user);
        form->UserPasswordE->setText(password);
        form->OKBtnClick();
        return 0;
    };
}

} // namespace

void UseTestAlias(const TConnectionParams& p)
{
    AliasServer() = p;
    QSettings reg(QStringLiteral("KV Karvelin"), QStringLiteral("Karvelin"));
    // Drops whatever an earlier test left, other aliases included.
    reg.clear();
    reg.setValue(QStringLiteral("ServerAliasName"), QStringLiteral("TESTBASE"));
    reg.setValue(QStringLiteral("Aliases/TESTBASE/Driver"), p.Engine == TEngine::SQLite
                                                                ? QStringLiteral("SQLITE")
                                                                : QStringLiteral("POSTGRESQL"));
    reg.setValue(QStringLiteral("Aliases/TESTBASE/File"), p.FileName);
    reg.setValue(QStringLiteral("Aliases/TESTBASE/Host"), p.Host);
    reg.setValue(QStringLiteral("Aliases/TESTBASE/Port"), p.Port);
    reg.setValue(QStringLiteral("Aliases/TESTBASE/Database"), p.DatabaseName);
    // On PostgreSQL the options of a TTestDatabase carry its search_path; without them a login
    // would miss the test's own schema.
    reg.setValue(QStringLiteral("Aliases/TESTBASE/Options"), p.Options);
    reg.sync();
}

TScriptedModalRunner::TScript AdminLogin(const TConnectionParams& p, const QString& adminPassword)
{
    return Answer(QStringLiteral("TESTBASE"), p.UserName, p.Password, QStringLiteral("VAREZURO"),
                  adminPassword);
}

TScriptedModalRunner::TScript LoginAs(const QString& user, const QString& password,
                                      const QString& alias)
{
    // Read when the script is built, not when the dialog opens, so UseTestAlias must come before
    // this call.
    const TConnectionParams& server = AliasServer();
    return Answer(alias, server.UserName, server.Password, user, password);
}
