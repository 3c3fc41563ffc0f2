/*
 * Builds a plain window holding one centred, wrapped message, which names the section by the same
 * title that the window itself carries.
 */
#include "core/ui/StandInForm.h"

#include <QLabel>
#include <QVBoxLayout>

TStandInForm::TStandInForm(const QString& title, QWidget* parent) : QWidget(parent)
{
    setWindowTitle(title);
    auto* layout = new QVBoxLayout(this);
    auto* label = new QLabel(
        QStringLiteral("Раздел «%1» в этой версии программы еще не доступен.").arg(title), this);
    label->setObjectName(QStringLiteral("StandInL"));
    label->setAlignment(Qt::AlignCenter);
    label->setWordWrap(true);
    layout->addWidget(label);
}
