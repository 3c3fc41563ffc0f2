#pragma once

// Working the client card from a test: typing into its edits by their names, as a user would, and
// pressing its OK.

#include "core/ui/ModalRunner.h"

#include <QApplication>
#include <QDialog>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>

#include <map>

// Types the text at the end of the edit, key by key (Cyrillic included).
inline void CardKeys(QLineEdit* edit, const QString& text)
{
    edit->end(false);
    for (const QChar c : text) {
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
        QApplication::sendEvent(edit, &press);
        QKeyEvent release(QEvent::KeyRelease, 0, Qt::NoModifier, QString(c));
        QApplication::sendEvent(edit, &release);
    }
}

// Types into the card's edits by object name ("PerFirstNameDBE" ...).
inline void CardType(QDialog* card, const std::map<QString, QString>& edits)
{
    for (const auto& [name, text] : edits) {
        auto* edit = card->findChild<QLineEdit*>(name);
        if (!edit) {
            ADD_FAILURE() << "no edit " << name.toStdString();
            continue;
        }
        CardKeys(edit, text);
    }
}

inline QString CardText(QDialog* card, const QString& name)
{
    auto* edit = card->findChild<QLineEdit*>(name);
    return edit ? edit->text() : QStringLiteral("<none>");
}

inline TScriptedModalRunner::TScript CardTypeAndOk(std::map<QString, QString> edits)
{
    return [edits](QDialog* card) {
        CardType(card, edits);
        card->findChild<QPushButton*>(QStringLiteral("OKBtn"))->click();
        return 0;
    };
}
