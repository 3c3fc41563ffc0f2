/*
 * Puts a catch-all around Qt event delivery. notify hands the base class call to
 * DeliverReportingExceptions, which turns whatever escapes into text for Report, and Report logs
 * it and shows it. ReportingNow is shared by nested deliveries, because the open message keeps
 * delivering events through the same path.
 */
#include "core/shell/Application.h"

#include "core/db/DbError.h"
#include "core/ui/Dialogs.h"

#include <QDebug>
#include <QLoggingCategory>

#include <exception>

namespace {

// The message is modal and runs its own event loop: a handler that keeps failing (a paint event,
// a timer) would otherwise stack message upon message.
bool ReportingNow = false;

void Report(const QString& text, const QString& logged)
{
    // Logging comes before the flag is tested, so a failure raised while a message is open still
    // leaves its trace.
    qWarning().noquote() << "Unhandled exception in an event handler:" << logged;
    if (ReportingNow)
        return;
    ReportingNow = true;
    // An exception leaving here would skip the reset below, and every later failure would then be
    // logged but not shown.
    try {
        ShowError(text);
    } catch (...) {
        qWarning() << "The error message itself failed.";
    }
    ReportingNow = false;
}

} // namespace

TApplication::TApplication(int& argc, char** argv) : QApplication(argc, argv)
{
    QuietLibraryDebugLines();
}

void QuietLibraryDebugLines()
{
    QLoggingCategory::setFilterRules(QStringLiteral("default.debug=false"));
}

bool TApplication::notify(QObject* receiver, QEvent* event)
{
    return DeliverReportingExceptions([&] { return QApplication::notify(receiver, event); });
}

bool DeliverReportingExceptions(const std::function<bool()>& deliver)
{
    // A database error shows the user its message alone; the log also gets the SQL on a second
    // line when there is any.
    try {
        return deliver();
    } catch (const EDatabaseError& e) {
        // The database layer's messages are written for the user already.
        Report(e.Message, e.Message + (e.Sql.isEmpty() ? QString() : QStringLiteral("\n") + e.Sql));
    } catch (const std::exception& e) {
        const QString what = QString::fromUtf8(e.what());
        Report(QStringLiteral("Непредвиденная ошибка: %1\n\nДействие прервано. Если ошибка "
                              "повторится, сохраните работу в открытых окнах и перезапустите "
                              "программу.")
                   .arg(what),
               what);
    } catch (...) {
        Report(QStringLiteral("Непредвиденная ошибка. Действие прервано. Если ошибка повторится, "
                              "сохраните работу в открытых окнах и перезапустите программу."),
               QStringLiteral("(not a std::exception)"));
    }
    return true;
}
