#pragma once

#include <QMessageBox>
#include <QString>
#include <QStringList>

#include <deque>
#include <memory>

class QWidget;

// Every message box, question and file chooser of the program goes through this service, titled
// with AppTitle. Tests put a TScriptedDialogs in its place and answer from a script.
class IDialogs
{
public:
    virtual ~IDialogs() = default;

    // A message with an OK button.
    virtual void Message(const QString& text, QMessageBox::Icon icon) = 0;
    // A question; returns the button pressed (QMessageBox::Yes, No, Cancel, ...).
    virtual QMessageBox::StandardButton
    Question(const QString& text, QMessageBox::StandardButtons buttons,
             QMessageBox::StandardButton defaultButton,
             QMessageBox::Icon icon = QMessageBox::Question) = 0;
    // File and folder choosers; an empty text when cancelled.
    virtual QString OpenFileName(const QString& caption, const QString& dir,
                                 const QString& filter) = 0;
    virtual QString SaveFileName(const QString& caption, const QString& dir,
                                 const QString& filter) = 0;
    virtual QString ExistingDirectory(const QString& caption, const QString& dir) = 0;
    // A save chooser that also tells which of the filter's types the user chose (`chosenType`:
    // that type's part of `filter`, empty when unknown).
    virtual QString SaveFileNameOfType(const QString& caption, const QString& dir,
                                       const QString& filter, QString* chosenType)
    {
        if (chosenType)
            chosenType->clear();
        return SaveFileName(caption, dir, filter);
    }
    // A save chooser for a caller that asks its own question before it replaces a file: the
    // chooser does not ask too.
    virtual QString SaveFileNameAskedByCaller(const QString& caption, const QString& dir,
                                              const QString& filter)
    {
        return SaveFileName(caption, dir, filter);
    }
    // A short beep where the system signals bad input.
    virtual void Beep() {}
};

// The dialogs service in force. Never null: the real one is used until a test replaces it.
IDialogs& Dialogs();
// Replaces the service (tests); null puts the real one back. Returns the previous one.
IDialogs* SetDialogs(IDialogs* dialogs);
// The window dialogs are shown over (the main window once it exists).
void SetDialogsParent(QWidget* parent);

// Convenience wrappers.
void ShowMessage(const QString& text); // information
void ShowWarning(const QString& text); // warning
void ShowError(const QString& text);   // error

// Scripted answers for tests: each question takes the next answer queued (a test fails loudly
// when none is queued); every text shown is recorded.
class TScriptedDialogs : public IDialogs
{
public:
    struct TShown
    {
        QString Text;
        QMessageBox::Icon Icon;
        bool IsQuestion;
    };

    TScriptedDialogs();           // installs itself
    ~TScriptedDialogs() override; // puts the previous service back
    TScriptedDialogs(const TScriptedDialogs&) = delete;
    TScriptedDialogs& operator=(const TScriptedDialogs&) = delete;

    void QueueAnswer(QMessageBox::StandardButton answer) { FAnswers.push_back(answer); }
    void QueueFileName(const QString& name) { FFileNames.push_back(name); }
    // The type the next SaveFileNameOfType reports as chosen (none queued: empty).
    void QueueFileType(const QString& type) { FFileTypes.push_back(type); }
    const std::deque<TShown>& Shown() const { return FShown; }
    QStringList ShownTexts() const;
    bool AllAnswersUsed() const { return FAnswers.empty() && FFileNames.empty(); }
    int Beeps() const { return FBeeps; }
    void Clear() { FShown.clear(); }

    void Message(const QString& text, QMessageBox::Icon icon) override;
    QMessageBox::StandardButton Question(const QString& text, QMessageBox::StandardButtons buttons,
                                         QMessageBox::StandardButton defaultButton,
                                         QMessageBox::Icon icon) override;
    QString OpenFileName(const QString& caption, const QString& dir,
                         const QString& filter) override;
    QString SaveFileName(const QString& caption, const QString& dir,
                         const QString& filter) override;
    QString ExistingDirectory(const QString& caption, const QString& dir) override;
    QString SaveFileNameOfType(const QString& caption, const QString& dir, const QString& filter,
                               QString* chosenType) override;
    void Beep() override { ++FBeeps; }

private:
    QString NextFileName();
    IDialogs* FPrevious;
    std::deque<QMessageBox::StandardButton> FAnswers;
    std::deque<QString> FFileNames;
    std::deque<QString> FFileTypes;
    std::deque<TShown> FShown;
    int FBeeps = 0;
};
