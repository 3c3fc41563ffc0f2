/*
 * Builds a dialog of a label, a line edit and an OK/Cancel row whose buttons go straight to accept
 * and reject; the text is not checked, so an empty value is accepted too.
 */
#include "core/ui/EnterStr.h"

#include "core/lib/Localization.h"
#include "core/ui/DialogButtons.h"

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
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(StrL);
    layout->addWidget(StrE);
    const TOkCancelButtons buttons = AddOkCancelRow(this, layout, QStringLiteral("OK"));
    OKBtn = buttons.Ok;
    OKBtn->setObjectName(QStringLiteral("OKBtn"));
    CancelBtn = buttons.Cancel;
    CancelBtn->setObjectName(QStringLiteral("CancelBtn"));
    connect(OKBtn, &QPushButton::clicked, this, &QDialog::accept);
    connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);
    setMinimumWidth(320);
    LocalizeForm(this);
}

void TEnterStrForm::showEvent(QShowEvent* event)
{
    // The same form can be shown repeatedly, so the focus is put back on the value at each
    // showing, wherever it was left before.
    QDialog::showEvent(event);
    StrE->setFocus(Qt::OtherFocusReason);
}
