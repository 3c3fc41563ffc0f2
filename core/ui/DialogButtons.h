#pragma once

#include <QString>

class QBoxLayout;
class QPushButton;
class QWidget;

// The row of OK and "О&тмена" buttons at the bottom right of a dialog; OK is the default button.
// The buttons are named "OKBtn" and "CancelBtn"; the caller connects them.
struct TOkCancelButtons
{
    QPushButton* Ok;
    QPushButton* Cancel;
};
TOkCancelButtons AddOkCancelRow(QWidget* parent, QBoxLayout* layout,
                                const QString& okText = QStringLiteral("&OK"));
