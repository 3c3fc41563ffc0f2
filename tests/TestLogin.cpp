#include "TestLogin.h"

#include "core/shell/Login.h"

#include <QComboBox>
#include <QDialog>
#include <QLineEdit>
#include <QSettings>
#include <gtest/gtest.h>

void UseTestAlias(const TConnectionParams& p)
{
    QSettings reg(QStringLiteral("KV Karvelin"), QStringLiteral("Karvelin"));
    reg.clear();
    reg.setValue(QStringLiteral("ServerAliasName"), QStringLiteral("TESTBASE"));
    reg.setValue(QStringLiteral("Aliases/TESTBASE/Driver"), p.Engine == TEngine::SQLite
                                                                ? QStringLiteral("SQLITE")
                                                                : QStringLiteral("POSTGRESQL"));
    reg.setValue(QStringLiteral("Aliases/TESTBASE/File"), p.FileName);
    reg.setValue(QStringLiteral("Aliases/TESTBASE/Host"), p.Host);
    reg.setValue(QStringLiteral("Aliases/TESTBASE/Port"), p.Port);
    reg.setValue(QStringLiteral("Aliases/TESTBASE/Database"), p.DatabaseName);
    reg.setValue(QStringLiteral("Aliases/TESTBASE/Options"), p.Options);
    reg.sync();
}

TScriptedModalRunner::TScript AdminLogin(const TConnectionParams& p, const QString& adminPassword)
{
    return [p, adminPassword](QDialog* d) {
        auto* form = qobject_cast<TLoginForm*>(d);
        EXPECT_NE(form, nullptr);
        if (!form)
            return 2;
        form->ServerAliasNameE->setEditText(QStringLiteral("TESTBASE"));
        form->ServerUserNameE->setText(p.UserName);
        form->ServerPasswordE->setText(p.Password);
        form->UserNameE->setText(QStringLiteral("VAREZURO"));
        form->UserPasswordE->setText(adminPassword);
        form->OKBtnClick();
        return 0;
    };
}
