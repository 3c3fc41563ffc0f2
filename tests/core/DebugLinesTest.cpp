// The program's log: a library's debug line in the default category is not written.
#include "core/shell/Application.h"

#include <QDebug>
#include <QLoggingCategory>
#include <QStringList>

#include <gtest/gtest.h>

namespace {

QStringList Logged;

void Keep(QtMsgType, const QMessageLogContext&, const QString& text)
{
    Logged << text;
}

} // namespace

TEST(DebugLines, ALibrarysDebugLineIsLeftOutAndWarningsStay)
{
    Logged.clear();
    // The handler goes in before the first line is written, so Keep also sees the line from before
    // the quieting call. Only the same line written after that call has to be absent.
    const QtMessageHandler previous = qInstallMessageHandler(Keep);
    qDebug() << ">>>> listing codecs (before)";
    QuietLibraryDebugLines();
    qDebug() << ">>>> listing codecs";
    qWarning() << "a warning";
    qInstallMessageHandler(previous);
    // Filter rules hold for the whole process.
    QLoggingCategory::setFilterRules(QString());
    EXPECT_EQ(Logged, (QStringList{QStringLiteral(">>>> listing codecs (before)"),
                                   QStringLiteral("a warning")}));
}
