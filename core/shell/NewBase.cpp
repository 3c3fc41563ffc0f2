/*
 * Asks for the administrator's password twice and reports the outcome through the dialog's result
 * code: 1 for an accepted password, 2 for Cancel. Password() reads the live edit, so the form has
 * to exist while the password is fetched.
 */
#include "core/shell/NewBase.h"

#include "core/lib/Localization.h"
#include "core/ui/DialogButtons.h"
#include "core/ui/Dialogs.h"

#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

TNewBaseForm::TNewBaseForm(const QString& adminName, const QString& fileName, QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("NewBaseForm"));
    setWindowTitle(QStringLiteral("Новая база данных"));
    auto* layout = new QVBoxLayout(this);
    auto* text = new QLabel(QStringLiteral("База данных не найдена и будет создана:\n%1\n\n"
                                           "Задайте пароль администратора системы %2.")
                                .arg(fileName, adminName),
                            this);
    text->setWordWrap(true);
    layout->addWidget(text);
    auto* form = new QFormLayout;
    PasswordE = new QLineEdit(this);
    PasswordE->setObjectName(QStringLiteral("PasswordE"));
    PasswordE->setEchoMode(QLineEdit::Password);
    ConfirmE = new QLineEdit(this);
    ConfirmE->setObjectName(QStringLiteral("ConfirmE"));
    ConfirmE->setEchoMode(QLineEdit::Password);
    form->addRow(QStringLiteral("Пароль:"), PasswordE);
    form->addRow(QStringLiteral("Повторите пароль:"), ConfirmE);
    layout->addLayout(form);
    const TOkCancelButtons buttons = AddOkCancelRow(this, layout);
    OkBtn = buttons.Ok;
    CancelBtn = buttons.Cancel;
    connect(OkBtn, &QPushButton::clicked, this, &TNewBaseForm::OKBtnClick);
    // Escape goes through QDialog::reject and gives 0, so success has to be tested as 1 rather
    // than as "not 2".
    connect(CancelBtn, &QPushButton::clicked, this, [this] { done(2); });
    LocalizeForm(this);
}

QString TNewBaseForm::Password() const
{
    // Only the outer spaces go, so a password of spaces alone counts as empty in OKBtnClick.
    return PasswordE->text().trimmed();
}

void TNewBaseForm::OKBtnClick()
{
    if (Password().isEmpty()) {
        ShowWarning(QStringLiteral("Введите пароль администратора."));
        PasswordE->setFocus();
        return;
    }
    // The raw texts are compared: " abc" against "abc" is a mismatch, while " abc" typed twice
    // passes and Password() returns "abc".
    if (PasswordE->text() != ConfirmE->text()) {
        ShowWarning(QStringLiteral("Пароль и его повтор не совпадают."));
        ConfirmE->clear();
        ConfirmE->setFocus();
        return;
    }
    done(1);
}
