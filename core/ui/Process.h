#pragma once

// The wait window of long operations and the stop flag that their loops poll.
//
//     ProcessRunning = true;
//     ShowProcess(QStringLiteral("Идет поиск данных..."), aviFindFile, true);
//     for (...; ProcessContinues(); ...) { SetProcessProgress(done, total); ... }
//     CloseProcess();
//
// A stop control of the calling window (or the wait window's own "Прервать") clears
// ProcessRunning; ProcessContinues lets pending events through first, so such a click is seen.

#include <QDialog>
#include <QString>

class QLabel;
class QProgressBar;
class QPushButton;

// The stop flag of long loops. The caller sets it before the loop; a stop control clears it.
extern bool ProcessRunning;

// The standard busy clips of the shell, as callers name them. Here every clip is shown by the
// same busy indicator; the number is kept for the caller.
enum TCommonAvi {
    aviNone,
    aviFindFolder,
    aviFindFile,
    aviFindComputer,
    aviCopyFiles,
    aviCopyFile,
    aviRecycleFile,
    aviEmptyRecycle,
    aviDeleteFile
};

// Borderless, centred on the screen, shown without being modal.
class TProcessForm : public QDialog
{
    Q_OBJECT
public:
    explicit TProcessForm(QWidget* parent = nullptr);

    void SetText(const QString& text);
    QString Text() const;
    // Restarts the busy indicator with the clip.
    void SetAnimation(int animation);
    int Animation() const { return FAnimation; }
    // A step counter for callers that know how far they are; total <= 0 goes back to the
    // busy indicator.
    void SetProgress(int done, int total);
    // Shows the "Прервать" button, which clears ProcessRunning.
    void SetStopVisible(bool visible);
    void CentreOnScreen();

    QLabel* Label1;
    QProgressBar* Animate1;
    QPushButton* StopBtn;

private:
    int FAnimation = aviCopyFiles;
};

// Creates the wait window (or reuses the open one), shows the text and the clip, and lets
// pending events through so that it paints.
void ShowProcess(const QString& text, int animation = aviCopyFiles, bool withStopButton = false);
// Changes the text and the clip of the open wait window; nothing when none is open.
void UpdateProcess(const QString& text, int animation = aviCopyFiles);
// Shows how far the work is (see TProcessForm::SetProgress); nothing when none is open.
void SetProcessProgress(int done, int total);
// Frees the wait window.
void CloseProcess();
// Lets pending events through, then returns ProcessRunning.
bool ProcessContinues();
// The open wait window, null when none is open.
TProcessForm* ProcessForm();
