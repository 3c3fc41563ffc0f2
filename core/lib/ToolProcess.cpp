#include "core/lib/ToolProcess.h"

#include <QCoreApplication>

TToolOutput WaitForToolEnd(QProcess& process)
{
    TToolOutput r;
    const auto drain = [&] {
        r.Out += process.readAllStandardOutput();
        r.Err += process.readAllStandardError();
    };
    // waitForFinished answers false at once for a process that has already ended, so the loop
    // asks the process's state, not the wait's answer.
    while (process.state() != QProcess::NotRunning) {
        process.waitForFinished(100);
        drain();
        QCoreApplication::processEvents();
    }
    drain();
    return r;
}
