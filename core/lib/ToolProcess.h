#pragma once

// Waiting for an outside tool (pg_dump, pg_restore) that the program runs without a shell.

#include <QByteArray>
#include <QProcess>

struct TToolOutput
{
    QByteArray Out; // everything the tool wrote to its standard output
    QByteArray Err; // and to its standard error
};

// Waits until a started process has ended, whether it ends during the wait or had already ended
// (and its end was already handled by the event loop) before it. The program's windows keep
// painting meanwhile; the standard output and error are read as they come, so a tool that
// writes much never stalls on a full pipe.
TToolOutput WaitForToolEnd(QProcess& process);
