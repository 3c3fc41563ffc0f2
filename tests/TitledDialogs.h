#pragma once

// Scripted dialogs that keep the title each question was asked under (a question with a title of
// its own lends it for its showing).

#include "core/ui/Dialogs.h"
#include "core/ui/DialogsParent.h"

struct TTitledDialogs : TScriptedDialogs
{
    QStringList Titles;
    QMessageBox::StandardButton Question(const QString& text, QMessageBox::StandardButtons buttons,
                                         QMessageBox::StandardButton defaultButton,
                                         QMessageBox::Icon icon) override
    {
        Titles << DialogsTitle();
        return TScriptedDialogs::Question(text, buttons, defaultButton, icon);
    }
};
