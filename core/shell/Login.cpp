/*
 * Collects the account name and password and, below them, the database connection for one login
 * attempt. The constructor fills the fields from MainState(), and OKBtnClick writes only the
 * connection back there; the account name and password stay in their edits for the caller to read
 * once the dialog has ended. An alias change carries over to the group title and the server user,
 * and the dialog ends with 1 for OK or 2 for Cancel.
 */
#include "core/shell/Login.h"

#include "core/lib/BaseLib.h"
#include "core/lib/Localization.h"
#include "core/shell/MainState.h"
#include "core/ui/DialogButtons.h"

#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

TLoginForm::TLoginForm(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("LoginForm"));
    setWindowTitle(QStringLiteral("Регистрация доступа"));
    auto* layout = new QVBoxLayout(this);

    UserGB = new QGroupBox(this);
    auto* userLayout = new QFormLayout(UserGB);
    UserNameE = new QLineEdit(UserGB);
    UserNameE->setObjectName(QStringLiteral("UserNameE"));
    UserPasswordE = new QLineEdit(UserGB);
    UserPasswordE->setObjectName(QStringLiteral("UserPasswordE"));
    UserPasswordE->setEchoMode(QLineEdit::Password);
    userLayout->addRow(QStringLiteral("Имя пользователя:"), UserNameE);
    userLayout->addRow(QStringLiteral("Пароль:"), UserPasswordE);
    layout->addWidget(UserGB);

    WarningL = new QLabel(QStringLiteral("Введите параметры подключения:"), this);
    WarningL->setObjectName(QStringLiteral("WarningL"));
    WarningL->hide();
    layout->addWidget(WarningL);

    BaseGB = new QGroupBox(QStringLiteral("База данных "), this);
    auto* baseLayout = new QFormLayout(BaseGB);
    ServerAliasNameE = new QComboBox(BaseGB);
    ServerAliasNameE->setObjectName(QStringLiteral("ServerAliasNameE"));
    ServerAliasNameE->setEditable(true);
    ServerAliasNameE->addItems(
        {QStringLiteral("KARVELINO"), QStringLiteral("KARVELINB"), QStringLiteral("KARVELINC")});
    ServerUserNameE = new QLineEdit(BaseGB);
    ServerUserNameE->setObjectName(QStringLiteral("ServerUserNameE"));
    ServerPasswordE = new QLineEdit(BaseGB);
    ServerPasswordE->setObjectName(QStringLiteral("ServerPasswordE"));
    ServerPasswordE->setEchoMode(QLineEdit::Password);
    baseLayout->addRow(QStringLiteral("Alias:"), ServerAliasNameE);
    baseLayout->addRow(QStringLiteral("User:"), ServerUserNameE);
    baseLayout->addRow(QStringLiteral("Password:"), ServerPasswordE);
    layout->addWidget(BaseGB);

    const TOkCancelButtons buttons = AddOkCancelRow(this, layout);
    OkBtn = buttons.Ok;
    OkBtn->setObjectName(QStringLiteral("OkBtn"));
    CancelBtn = buttons.Cancel;
    CancelBtn->setObjectName(QStringLiteral("CancelBtn"));
    resize(360, 329);

    // addItems has already put its first alias into the editable box, so the stored alias is
    // written over it, even when it is empty.
    const TMainState& st = MainState();
    UserNameE->setText(st.UserName);
    ServerAliasNameE->setEditText(st.ServerAliasName);
    ServerUserNameE->setText(st.ServerUserName);
    ServerPasswordE->setText(st.ServerPassword);
    UserGB->setTitle(st.ServerAliasName);

    // Connected only after the fields are filled: otherwise setEditText above would run
    // AliasChanged, which writes the server user too. Picking a list entry may reach the slot
    // through both signals; the second call sets the same texts again.
    connect(ServerAliasNameE, &QComboBox::editTextChanged, this, &TLoginForm::AliasChanged);
    connect(ServerAliasNameE, &QComboBox::textActivated, this, &TLoginForm::AliasChanged);
    connect(OkBtn, &QPushButton::clicked, this, &TLoginForm::OKBtnClick);
    connect(CancelBtn, &QPushButton::clicked, this, &TLoginForm::CancelBtnClick);
    LocalizeForm(this);
}

void TLoginForm::showEvent(QShowEvent* event)
{
    // The warning shows only when the dialog opens without an alias; typing one later does not
    // hide it.
    const QString alias = ServerAliasNameE->currentText();
    WarningL->setVisible(alias.isEmpty());
    UserGB->setTitle(alias);
    UserNameE->setFocus();
    QDialog::showEvent(event);
}

void TLoginForm::AliasChanged(const QString& alias)
{
    UserGB->setTitle(alias);
    // The server user follows the alias: "KARVELINO" gives "KARVELIN", while "KARVELINB" is taken
    // unchanged. This replaces whatever the user field held.
    ServerUserNameE->setText(alias == u"KARVELINO" ? QStringLiteral("KARVELIN") : alias);
}

void TLoginForm::OKBtnClick()
{
    TMainState& st = MainState();
    st.ServerAliasName = ServerAliasNameE->currentText().trimmed();
    st.ServerUserName = ServerUserNameE->text().trimmed();
    // Alias and user lose the blanks around them, but the password is taken exactly as typed.
    st.ServerPassword = ServerPasswordE->text();
    done(1);
}

void TLoginForm::CancelBtnClick()
{
    done(2);
}

void TLoginForm::keyPressEvent(QKeyEvent* event)
{
    // Only keys that the focused child leaves unhandled get here. One event may carry several
    // characters, so they are passed on one by one.
    for (const QChar c : event->text())
        KeyWordTyped(c, QStringLiteral("zorq"));
    QDialog::keyPressEvent(event);
}
