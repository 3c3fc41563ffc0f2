#pragma once

#include <QWidget>

// The window of a section that this installation does not have yet: the action and its place in
// the workplace work as they will, and the window says what will be there.
class TStandInForm : public QWidget
{
    Q_OBJECT
public:
    TStandInForm(const QString& title, QWidget* parent = nullptr);
};
