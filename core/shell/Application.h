#pragma once

#include <QApplication>

#include <functional>

// The program's application object. An exception that escapes an event handler would otherwise
// leave Qt's event loop by stack unwinding, which Qt does not support, and end the program with
// every open window's work lost. Here it is caught where the event was delivered: the user is
// told, the action that raised it stops, and the program goes on.
class TApplication : public QApplication
{
public:
    TApplication(int& argc, char** argv);
    bool notify(QObject* receiver, QEvent* event) override;
};

// Runs one event delivery. An exception escaping it is written to the log and shown through the
// dialogs service (one message at a time: a failure repeated while the message is open is only
// logged); the event then counts as handled.
bool DeliverReportingExceptions(const std::function<bool()>& deliver);

// The log keeps the program's warnings and errors, not the debug lines libraries write into the
// default category (the multimedia plugin's ">>>> listing codecs" at every start); the program
// writes none of its own there. QT_LOGGING_RULES still turns them on for a diagnosis. The
// application object calls it as it is made.
void QuietLibraryDebugLines();
