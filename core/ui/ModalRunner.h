#pragma once

#include <QDialog>

#include <deque>
#include <functional>

// Every modal editor and picker is shown through this runner. Tests put a TScriptedModalRunner in
// its place: the dialog is then shown off screen (so its show-time set-up runs), the next queued
// script works on it ("set these fields and press OK"), and the result is returned without any
// event loop of its own.
class IModalRunner
{
public:
    virtual ~IModalRunner() = default;
    // Shows the dialog modally and returns its result (QDialog::exec's value).
    virtual int Run(QDialog* dialog) = 0;
};

// Makes the dialog fit `available` (a screen's free area; `frame` is the room its window frame
// takes) and places it inside: a dialog whose content needs more room than that scrolls its
// content, its bottom row of buttons staying in sight. The real runner does this for every dialog
// on the screen it opens on.
void FitDialogToScreen(QDialog* dialog, const QRect& available, const QSize& frame = QSize());

// Shows a dialog that stays open beside its window (a picker a course window opens) inside the free
// area of its screen, fitted as the runner fits modal dialogs.
void ShowInsideScreen(QDialog* dialog);

IModalRunner& ModalRunner();
IModalRunner* SetModalRunner(IModalRunner* runner); // null puts the real one back
inline int ShowModal(QDialog* dialog)
{
    return ModalRunner().Run(dialog);
}

class TScriptedModalRunner : public IModalRunner
{
public:
    // A script works on the shown dialog. It may close it itself (press OK, call done()); when
    // the dialog is still open afterwards, the runner closes it with the script's return value.
    using TScript = std::function<int(QDialog*)>;

    TScriptedModalRunner();           // installs itself
    ~TScriptedModalRunner() override; // puts the previous runner back
    TScriptedModalRunner(const TScriptedModalRunner&) = delete;
    TScriptedModalRunner& operator=(const TScriptedModalRunner&) = delete;

    void Queue(TScript script) { FScripts.push_back(std::move(script)); }
    // The next dialog just returns `result`, untouched.
    void QueueResult(int result);
    int Shown() const { return FShown; }
    // Object names (or class names) of the dialogs shown, in order.
    const QStringList& ShownNames() const { return FNames; }
    bool AllUsed() const { return FScripts.empty(); }

    int Run(QDialog* dialog) override;

private:
    IModalRunner* FPrevious;
    std::deque<TScript> FScripts;
    QStringList FNames;
    int FShown = 0;
};
