/*
 * Asks the user for one line of text: the two buttons go straight to accept and reject, so the
 * dialog's result code tells the outcome and the text stays in the edit.
 */
#include "EnterStr.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

TEnterStrForm::TEnterStrForm(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("EnterStrForm"));
    setWindowTitle(QStringLiteral("Ввод параметра"));

    StrL = new QLabel(QStringLiteral("Значение параметра:"), this);
    StrL->setObjectName(QStringLiteral("StrL"));
    StrE = new QLineEdit(this);
    StrE->setObjectName(QStringLiteral("StrE"));
    StrL->setBuddy(StrE);
    OKBtn = new QPushButton(QStringLiteral("OK"), this);
    OKBtn->setObjectName(QStringLiteral("OKBtn"));
    // Makes Enter pressed in the edit act as OK.
    OKBtn->setDefault(true);
    CancelBtn = new QPushButton(QStringLiteral("О&тмена"), this);
    CancelBtn->setObjectName(QStringLiteral("CancelBtn"));
    connect(OKBtn, &QPushButton::clicked, this, &QDialog::accept);
    connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(OKBtn);
    buttons->addWidget(CancelBtn);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(StrL);
    layout->addWidget(StrE);
    layout->addLayout(buttons);
    setMinimumWidth(320);
}

// Focus is set at each showing, not once in the constructor, so a dialog shown again starts in the
// edit and not on the button pressed last.
void TEnterStrForm::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    StrE->setFocus(Qt::OtherFocusReason);
}
