#pragma once

// The one-value entry "Ввод параметра". The caller sets the label and the value, shows it
// modally and, after an accepted showing, reads StrE's text.

#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;

class TEnterStrForm : public QDialog
{
    Q_OBJECT
public:
    explicit TEnterStrForm(QWidget* parent = nullptr);

    QLabel* StrL;
    QLineEdit* StrE;
    QPushButton* OKBtn;
    QPushButton* CancelBtn;

protected:
    void showEvent(QShowEvent* event) override;
};
