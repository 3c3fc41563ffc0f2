// Waiting for an outside tool: it ends whether it finished before the wait began (its end already
// handled by the event loop, as on a busy machine) or during it, and its output arrives whole.
#include "core/lib/ToolProcess.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

namespace {

struct TToolCase
{
    const char* Name;
    const char* Script;
    bool EndHandledBeforeWait; // the event loop saw the end before the wait was called
    qsizetype OutSize;
    int ExitCode;
};

class ToolProcessTest : public ::testing::TestWithParam<TToolCase>
{
};

TEST_P(ToolProcessTest, TheWaitEndsWithTheWholeOutput)
{
    const TToolCase& c = GetParam();
    QProcess process;
    process.setProgram(QStringLiteral("/bin/sh"));
    process.setArguments({QStringLiteral("-c"), QString::fromLatin1(c.Script)});
    process.start();
    ASSERT_TRUE(process.waitForStarted(10000));
    if (c.EndHandledBeforeWait) {
        QSignalSpy finished(&process, &QProcess::finished);
        ASSERT_TRUE(finished.wait(10000));
        ASSERT_EQ(process.state(), QProcess::NotRunning);
    }
    const TToolOutput out = WaitForToolEnd(process);
    EXPECT_EQ(process.state(), QProcess::NotRunning);
    EXPECT_EQ(process.exitCode(), c.ExitCode);
    EXPECT_EQ(out.Out.size(), c.OutSize);
    EXPECT_TRUE(out.Out.startsWith(c.OutSize ? "x" : ""));
    EXPECT_EQ(out.Err.trimmed(), QByteArray("done"));
}

INSTANTIATE_TEST_SUITE_P(
    Tools, ToolProcessTest,
    ::testing::Values(
        TToolCase{"EndsAtOnceHandledByTheEventLoop", "printf x; echo done >&2", true, 1, 0},
        TToolCase{"FailsAtOnceHandledByTheEventLoop", "echo done >&2; exit 3", true, 0, 3},
        TToolCase{"EndsAtOnce", "printf x; echo done >&2", false, 1, 0},
        // More output than a pipe holds, written after a while: read as it comes.
        TToolCase{"EndsLaterWithMuchOutput",
                  "sleep 0.3; head -c 1000000 /dev/zero | tr '\\000' x; echo done >&2", false,
                  1000000, 0}),
    [](const auto& param) { return std::string(param.param.Name); });

} // namespace
