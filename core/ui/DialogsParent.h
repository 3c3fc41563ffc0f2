#pragma once

#include <QPointer>
#include <QString>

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

// The title of the service's messages and questions: the one a TDialogsTitle names while it
// lives, else AppTitle.
QString DialogsTitle();

// While it lives, messages and questions carry this title (a box the system titles itself, such
// as "Поиск закончен.").
class TDialogsTitle
{
public:
    explicit TDialogsTitle(const QString& title);
    ~TDialogsTitle();
    TDialogsTitle(const TDialogsTitle&) = delete;
    TDialogsTitle& operator=(const TDialogsTitle&) = delete;

private:
    QString FPrevious;
};
