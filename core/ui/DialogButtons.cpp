/*
 * Builds the button row of a dialog, with parent owning the buttons and layout the row.
 */
#include "core/ui/DialogButtons.h"

#include <QBoxLayout>
#include <QPushButton>

TOkCancelButtons AddOkCancelRow(QWidget* parent, QBoxLayout* layout, const QString& okText)
{
    auto* row = new QHBoxLayout;
    // The stretch comes first, so it takes the spare width and pushes both buttons right.
    row->addStretch();
    TOkCancelButtons buttons{new QPushButton(okText, parent),
                             new QPushButton(QStringLiteral("О&тмена"), parent)};
    buttons.Ok->setObjectName(QStringLiteral("OKBtn"));
    buttons.Cancel->setObjectName(QStringLiteral("CancelBtn"));
    buttons.Ok->setDefault(true);
    row->addWidget(buttons.Ok);
    row->addWidget(buttons.Cancel);
    layout->addLayout(row);
    return buttons;
}
