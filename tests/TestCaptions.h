#pragma once

// The captions of a window's labels drawn underlined (the marks of its required fields), without
// their "&" accelerators, in the order the window holds them.

#include <QLabel>
#include <QStringList>
#include <QWidget>

inline QStringList UnderlinedCaptions(const QWidget* window)
{
    QStringList captions;
    for (QLabel* label : window->findChildren<QLabel*>()) {
        label->ensurePolished();
        if (label->font().underline() && !label->isHidden())
            captions << label->text().remove(u'&').trimmed();
    }
    return captions;
}
