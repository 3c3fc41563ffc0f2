/*
 * Declares the login dialog, whose public fields let the caller preset the account name before
 * showing it and read the name and password afterwards; OK stores the connection in the shared
 * state.
 */
#pragma once

#include <QDialog>

class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;

// "Регистрация доступа": the user's name and password and, when needed, the database connection.
class TLoginForm : public QDialog
{
    Q_OBJECT
public:
    explicit TLoginForm(QWidget* parent = nullptr);

    QGroupBox* UserGB;
    QLineEdit* UserNameE;
    QLineEdit* UserPasswordE;
    QLabel* WarningL;
    QGroupBox* BaseGB;
    QComboBox* ServerAliasNameE;
    QLineEdit* ServerUserNameE;
    QLineEdit* ServerPasswordE;
    QPushButton* OkBtn;
    QPushButton* CancelBtn;

    void OKBtnClick();
    void CancelBtnClick();

protected:
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    // Runs on typing as well as on choosing an alias.
    void AliasChanged(const QString& alias);
};
