/*
 * Sends messages, questions and file choosers to one replaceable service: Dialogs() gives the
 * installed object or, when there is none, the Qt implementation. The Qt dialogs look up their
 * parent window and title at the moment they open, from shared statics. TDialogsOver and
 * TDialogsTitle change those statics for their lifetime and then put the previous value back, so
 * nested ones must end in reverse order of creation. TScriptedDialogs installs itself by the same
 * pattern and answers from queues without opening a window.
 */
#include "core/ui/Dialogs.h"

#include "core/db/DbError.h"
#include "core/lib/BaseLib.h"
#include "core/ui/DialogsParent.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFileDialog>
#include <QPointer>

namespace {

// The system speaks Russian: the standard buttons get Russian words whatever Qt's language.
void RussianButtons(QMessageBox& box)
{
    const std::pair<QMessageBox::StandardButton, const char*> words[] = {
        {QMessageBox::Yes, "&Да"},
        {QMessageBox::No, "&Нет"},
        {QMessageBox::Cancel, "Отмена"},
        {QMessageBox::Ok, "OK"},
    };
    // button() gives null for a button the box does not have, so one table serves every box; a
    // button outside the table, such as Retry, keeps Qt's own text.
    for (const auto& [button, text] : words)
        if (QAbstractButton* b = box.button(button))
            b->setText(QString::fromUtf8(text));
}

// The window set by TDialogsOver. QPointer becomes null when that window is destroyed, and
// DialogsParent then falls through to its next choice.
QPointer<QWidget>& OverWindow()
{
    static QPointer<QWidget> window;
    return window;
}

QString& OwnTitle()
{
    static QString title;
    return title;
}

class TQtDialogs : public IDialogs
{
public:
    QPointer<QWidget> Parent;

    void Message(const QString& text, QMessageBox::Icon icon) override
    {
        QMessageBox box(icon, DialogsTitle(), text, QMessageBox::Ok, DialogsParent());
        RussianButtons(box);
        box.exec();
    }

    QMessageBox::StandardButton Question(const QString& text, QMessageBox::StandardButtons buttons,
                                         QMessageBox::StandardButton defaultButton,
                                         QMessageBox::Icon icon) override
    {
        QMessageBox box(icon, DialogsTitle(), text, buttons, DialogsParent());
        box.setDefaultButton(defaultButton);
        RussianButtons(box);
        return QMessageBox::StandardButton(box.exec());
    }

    QString OpenFileName(const QString& caption, const QString& dir, const QString& filter) override
    {
        return QFileDialog::getOpenFileName(DialogsParent(), caption.isEmpty() ? AppTitle : caption,
                                            dir, filter);
    }

    QString SaveFileName(const QString& caption, const QString& dir, const QString& filter) override
    {
        return QFileDialog::getSaveFileName(DialogsParent(), caption.isEmpty() ? AppTitle : caption,
                                            dir, filter);
    }

    QString SaveFileNameAskedByCaller(const QString& caption, const QString& dir,
                                      const QString& filter) override
    {
        return QFileDialog::getSaveFileName(DialogsParent(), caption.isEmpty() ? AppTitle : caption,
                                            dir, filter, nullptr,
                                            QFileDialog::DontConfirmOverwrite);
    }

    QString SaveFileNameOfType(const QString& caption, const QString& dir, const QString& filter,
                               QString* chosenType) override
    {
        QString chosen;
        const QString name = QFileDialog::getSaveFileName(
            DialogsParent(), caption.isEmpty() ? AppTitle : caption, dir, filter, &chosen);
        if (chosenType)
            *chosenType = chosen;
        return name;
    }

    QString ExistingDirectory(const QString& caption, const QString& dir) override
    {
        return QFileDialog::getExistingDirectory(DialogsParent(),
                                                 caption.isEmpty() ? AppTitle : caption, dir);
    }

    void Beep() override { QApplication::beep(); }
};

TQtDialogs& RealDialogs()
{
    static TQtDialogs dialogs;
    return dialogs;
}

// Null stands for the Qt service. The pointer does not own its object, so an installed service
// must stay alive until another replaces it.
IDialogs* Current = nullptr;

} // namespace

IDialogs& Dialogs()
{
    return Current ? *Current : RealDialogs();
}

IDialogs* SetDialogs(IDialogs* dialogs)
{
    IDialogs* previous = Current;
    Current = dialogs;
    return previous;
}

void SetDialogsParent(QWidget* parent)
{
    // Goes to the Qt service even while another one is installed, so the parent is already set
    // when the Qt service comes back.
    RealDialogs().Parent = parent;
}

QWidget* DialogsParent()
{
    // The order matters: a window named by TDialogsOver wins, then the active modal window, then
    // the general parent. With a modal form open over the main window, a warning belongs to the
    // form and does not open behind it.
    if (OverWindow())
        return OverWindow();
    if (QWidget* modal = QApplication::activeModalWidget())
        return modal;
    return RealDialogs().Parent;
}

TDialogsOver::TDialogsOver(QWidget* window) : FPrevious(OverWindow())
{
    OverWindow() = window;
}

TDialogsOver::~TDialogsOver()
{
    OverWindow() = FPrevious;
}

QString DialogsTitle()
{
    // An empty title counts as none, so a TDialogsTitle with an empty text brings AppTitle back
    // for its lifetime, even inside another titled scope.
    return OwnTitle().isEmpty() ? AppTitle : OwnTitle();
}

TDialogsTitle::TDialogsTitle(const QString& title) : FPrevious(OwnTitle())
{
    OwnTitle() = title;
}

TDialogsTitle::~TDialogsTitle()
{
    OwnTitle() = FPrevious;
}

void ShowMessage(const QString& text)
{
    Dialogs().Message(text, QMessageBox::Information);
}

void ShowWarning(const QString& text)
{
    Dialogs().Message(text, QMessageBox::Warning);
}

void ShowError(const QString& text)
{
    Dialogs().Message(text, QMessageBox::Critical);
}

// --- scripted -----------------------------------------------------------------------------------

TScriptedDialogs::TScriptedDialogs() : FPrevious(SetDialogs(this)) {}

TScriptedDialogs::~TScriptedDialogs()
{
    // Puts back the service found at construction. Of two nested scripts the inner must go first,
    // or its destructor would reinstall the one already destroyed.
    SetDialogs(FPrevious);
}

QStringList TScriptedDialogs::ShownTexts() const
{
    QStringList texts;
    for (const TShown& s : FShown)
        texts << s.Text;
    return texts;
}

void TScriptedDialogs::Message(const QString& text, QMessageBox::Icon icon)
{
    FShown.push_back({text, icon, false});
}

QMessageBox::StandardButton TScriptedDialogs::Question(const QString& text,
                                                       QMessageBox::StandardButtons buttons,
                                                       QMessageBox::StandardButton,
                                                       QMessageBox::Icon icon)
{
    // Recorded before the answer is looked up, so the text is among ShownTexts even when the
    // question throws.
    FShown.push_back({text, icon, true});
    if (FAnswers.empty())
        throw std::logic_error("no scripted answer for the question: " + text.toStdString());
    const auto answer = FAnswers.front();
    FAnswers.pop_front();
    // The answer has left the queue by now: a queued Cancel for a Yes/No question throws and is
    // not offered to the next question.
    if (!(buttons & answer))
        throw std::logic_error("scripted answer is not a button of the question: " +
                               text.toStdString());
    return answer;
}

QString TScriptedDialogs::NextFileName()
{
    // Open, save and folder choosers draw on this one queue, so names must be queued in the order
    // the choosers will be called. A queued empty name plays a cancelled chooser.
    if (FFileNames.empty())
        throw std::logic_error("no scripted file name");
    QString name = FFileNames.front();
    FFileNames.pop_front();
    return name;
}

QString TScriptedDialogs::OpenFileName(const QString&, const QString&, const QString&)
{
    return NextFileName();
}

// SaveFileNameOfType and the base class's SaveFileNameAskedByCaller both end here, so a derived
// class that overrides this method sees every save request.
QString TScriptedDialogs::SaveFileName(const QString&, const QString&, const QString&)
{
    return NextFileName();
}

QString TScriptedDialogs::ExistingDirectory(const QString&, const QString&)
{
    return NextFileName();
}

QString TScriptedDialogs::SaveFileNameOfType(const QString& caption, const QString& dir,
                                             const QString& filter, QString* chosenType)
{
    QString type;
    // Unlike a file name, a type may be missing: the caller then gets an empty one and nothing is
    // thrown.
    if (!FFileTypes.empty()) {
        type = FFileTypes.front();
        FFileTypes.pop_front();
    }
    if (chosenType)
        *chosenType = type;
    // Through SaveFileName, so that a test's dialogs that record what was asked see it.
    return SaveFileName(caption, dir, filter);
}
