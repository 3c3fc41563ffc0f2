#pragma once

#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;

// "Новая база данных": on the first start the embedded database is created, and its
// administrator's password is chosen here (typed twice). Nothing is built in.
class TNewBaseForm : public QDialog
{
    Q_OBJECT
public:
    TNewBaseForm(const QString& adminName, const QString& fileName, QWidget* parent = nullptr);

    QLineEdit* PasswordE;
    QLineEdit* ConfirmE;
    QPushButton* OkBtn;
    QPushButton* CancelBtn;
    QString Password() const;

    void OKBtnClick();
};
