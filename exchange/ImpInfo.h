#pragma once

#include <QDateTime>
#include <QDialog>
#include <QStringList>

class QLabel;
class QPlainTextEdit;
class QPushButton;

// The list of exchange packages in the inbox, before the import with the question whether to
// import them, or after it with the time of the import.
class TImpInfoForm : public QDialog
{
    Q_OBJECT
public:
    TImpInfoForm(const QStringList& packages, bool before, const QDateTime& time,
                 QWidget* parent = nullptr);

    QLabel* TopLabel;
    QPlainTextEdit* ImpMemo;
    QLabel* QuestionLabel;
    QPushButton* YesBtn;
    QPushButton* NoBtn;
    QPushButton* CloseBtn;
};

// Shows the window modally; true when the user answered "Да" (before) or closed it (after).
bool ShowImportInfo(const QStringList& packages, bool before, const QDateTime& time);
