#pragma once

#include <QPointer>

class QWidget;

// The window a message, question or chooser of the dialogs service is parented to: the window a
// TDialogsOver names, else the modal dialog in front (a document, card, course or settings
// dialog), else the main window (SetDialogsParent). Shown over its parent, the dialog keeps that
// window in front of the main window.
QWidget* DialogsParent();

// While it lives, dialogs are shown over the window (a window of its own that stays on top, whose
// own choosers would otherwise open under it).
class TDialogsOver
{
public:
    explicit TDialogsOver(QWidget* window);
    ~TDialogsOver();
    TDialogsOver(const TDialogsOver&) = delete;
    TDialogsOver& operator=(const TDialogsOver&) = delete;

private:
    QPointer<QWidget> FPrevious;
};
