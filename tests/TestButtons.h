#pragma once

// Pressing a dialog's buttons from tests.

#include <QDialog>
#include <QPushButton>

// Presses a dialog's OK or cancel button ("OKBtn", "CancelBtn").
inline void PressOk(QDialog* d)
{
    d->findChild<QPushButton*>(QStringLiteral("OKBtn"))->click();
}
inline void PressCancel(QDialog* d)
{
    d->findChild<QPushButton*>(QStringLiteral("CancelBtn"))->click();
}
