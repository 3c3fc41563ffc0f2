#include "core/ui/ModalRunner.h"

#include <QCoreApplication>

#include <stdexcept>

namespace {

class TExecRunner : public IModalRunner
{
public:
    int Run(QDialog* dialog) override { return dialog->exec(); }
};

IModalRunner* Current = nullptr;

} // namespace

IModalRunner& ModalRunner()
{
    static TExecRunner real;
    return Current ? *Current : real;
}

IModalRunner* SetModalRunner(IModalRunner* runner)
{
    IModalRunner* previous = Current;
    Current = runner;
    return previous;
}

TScriptedModalRunner::TScriptedModalRunner() : FPrevious(SetModalRunner(this)) {}

TScriptedModalRunner::~TScriptedModalRunner()
{
    SetModalRunner(FPrevious);
}

void TScriptedModalRunner::QueueResult(int result)
{
    Queue([result](QDialog*) { return result; });
}

int TScriptedModalRunner::Run(QDialog* dialog)
{
    ++FShown;
    FNames << (dialog->objectName().isEmpty()
                   ? QString::fromLatin1(dialog->metaObject()->className())
                   : dialog->objectName());
    if (FScripts.empty())
        throw std::logic_error("no script for the modal dialog " + FNames.last().toStdString());
    TScript script = std::move(FScripts.front());
    FScripts.pop_front();

    dialog->setAttribute(Qt::WA_DontShowOnScreen);
    dialog->setResult(0);
    dialog->show();
    QCoreApplication::processEvents();
    const int scripted = script(dialog);
    if (dialog->isVisible())
        dialog->done(scripted);
    return dialog->result();
}
