/*
 * Collects the mean time of each benchmark case in one process-wide map and turns it into labels,
 * a table and a summary. RecordMillis writes a mean under "engine | case | kind"; the table and
 * the verdicts later take those keys apart again, so the separators and the kind names must agree
 * between them. Targets live in a second map, which has to be filled before the cases run if their
 * labels are to show them. RunBenchMain holds the order together: application, dialogs, targets,
 * benchmarks, report, then the closing of databases.
 */
#include "bench/BenchReport.h"

#include "core/db/Dialect.h"
#include "core/ui/Dialogs.h"

#include <QApplication>

#include <cstdio>
#include <vector>

namespace {

std::map<std::string, TBenchTarget>& Targets()
{
    static std::map<std::string, TBenchTarget> targets;
    return targets;
}

// Must match what RecordMillis appends for the kind "layer"; with any other spelling the table and
// the verdicts would find no cases.
const std::string LayerTail = " | layer";

// An unattended run shows no window: a message goes to the error output (a case that fails says
// so there too), a question takes its default answer, a file chooser is cancelled.
class TBenchDialogs : public IDialogs
{
public:
    void Message(const QString& text, QMessageBox::Icon) override
    {
        std::fprintf(stderr, "message: %s\n", qPrintable(text));
    }
    QMessageBox::StandardButton Question(const QString& text, QMessageBox::StandardButtons,
                                         QMessageBox::StandardButton defaultButton,
                                         QMessageBox::Icon) override
    {
        std::fprintf(stderr, "question (default answer): %s\n", qPrintable(text));
        return defaultButton;
    }
    QString OpenFileName(const QString&, const QString&, const QString&) override { return {}; }
    QString SaveFileName(const QString&, const QString&, const QString&) override { return {}; }
    QString ExistingDirectory(const QString&, const QString&) override { return {}; }
};

bool EndsWith(const std::string& s, const std::string& tail)
{
    // The size test comes first because the unsigned subtraction would wrap round for a string
    // shorter than the tail.
    return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

} // namespace

void SetBenchTargets(std::map<std::string, TBenchTarget> targets)
{
    // The whole map is replaced, so a second call drops the targets of the first.
    Targets() = std::move(targets);
}

TBenchTarget BenchTargetOf(const std::string& what)
{
    const auto it = Targets().find(what);
    if (it != Targets().end())
        return it->second;
    // "prefix*" names every case that starts so; the longest such prefix holds.
    TBenchTarget found = NoTarget;
    size_t longest = 0;
    // For "filter: client" the entry "filter: *" is compared over its first 8 characters, without
    // the star, and holds. Lengths are compared with the star counted on both sides, so a longer
    // prefix such as "filter: c*" would win whatever the map's order.
    for (const auto& [name, target] : Targets())
        if (!name.empty() && name.back() == '*' && name.size() > longest &&
            what.compare(0, name.size() - 1, name, 0, name.size() - 1) == 0) {
            found = target;
            longest = name.size();
        }
    return found;
}

std::map<std::string, double>& BenchMillis()
{
    static std::map<std::string, double> millis;
    return millis;
}

void RecordMillis(benchmark::State& state, TBenchEngine engine, const std::string& what,
                  const std::string& kind, double totalMs)
{
    // Without an iteration there is no mean, and the division below would be by zero.
    if (state.iterations() == 0)
        return;
    const double ms = totalMs / double(state.iterations());
    // The library may run a case several times with growing iteration counts; each run overwrites
    // the entry, so the last one's mean is reported.
    BenchMillis()[std::string(BenchEngineName(engine)) + " | " + what + " | " + kind] = ms;
    const TBenchTarget target = BenchTargetOf(what);
    if (kind != "layer" || target == NoTarget)
        return;
    char label[160];
    // The comparison uses the unrounded mean: 50.04 ms against 50 prints as "50.0 ms" and still
    // says OVER, while exactly 50 is within.
    std::snprintf(label, sizeof label, "%s: %.1f ms, target %d%s", what.c_str(), ms, int(target),
                  ms > int(target) ? " OVER" : "");
    state.SetLabel(label);
    state.counters["target_ms"] = target;
}

void RecordMillis(benchmark::State& state, const std::string& what, const std::string& kind,
                  double totalMs)
{
    RecordMillis(state, BenchEngineOf(state), what, kind, totalMs);
}

TBenchVerdicts BenchVerdicts()
{
    TBenchVerdicts verdicts;
    for (const auto& [key, ms] : BenchMillis()) {
        if (!EndsWith(key, LayerTail))
            continue;
        const std::string base = key.substr(0, key.size() - LayerTail.size());
        // From "E | filter: client" the search finds the first separator and leaves "filter:
        // client", the name the targets go by. An engine name must therefore not contain " | "
        // itself.
        const TBenchTarget target = BenchTargetOf(base.substr(base.find(" | ") + 3));
        if (target == NoTarget)
            continue;
        verdicts.Measured.push_back(base);
        if (ms > int(target))
            verdicts.Over.push_back(base);
    }
    return verdicts;
}

double Since(std::chrono::steady_clock::time_point start)
{
    // The steady clock is not moved by changes of the system time, so a span can't come out
    // negative.
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
        .count();
}

void PrintLayerAgainstBare(const char* title, int width, const char* extraKind)
{
    std::map<std::string, double>& millis = BenchMillis();
    std::printf("\n%-*s %10s %10s %8s %7s %5s", width, title, "layer ms", "bare ms", "ratio",
                "target", "");
    if (extraKind)
        std::printf(" %10s", (std::string(extraKind) + " ms").c_str());
    std::printf("\n");
    // Only layer entries make a row; a bare or extra figure without its layer entry is not
    // printed. The map is sorted, so rows come grouped by engine and then by case name.
    for (const auto& [key, ms] : millis) {
        if (!EndsWith(key, LayerTail))
            continue;
        const std::string base = key.substr(0, key.size() - LayerTail.size());
        const auto bare = millis.find(base + " | bare");
        // Zero stands for a missing bare figure and makes the ratio print as 0.00 instead of
        // dividing by zero.
        const double bareMs = bare != millis.end() ? bare->second : 0;
        // "engine | case"
        const std::string what = base.substr(base.find(" | ") + 3);
        const TBenchTarget target = BenchTargetOf(what);
        const char* verdict = target == NoTarget ? "" : ms <= int(target) ? "ok" : "OVER";
        std::printf("%-*s %10.2f %10.2f %8.2f ", width, base.c_str(), ms, bareMs,
                    bareMs > 0 ? ms / bareMs : 0.0);
        if (target != NoTarget)
            std::printf("%7d %5s", int(target), verdict);
        else
            std::printf("%7s %5s", "-", "");
        if (extraKind) {
            const auto extra = millis.find(base + " | " + extraKind);
            if (extra != millis.end())
                std::printf(" %10.2f", extra->second);
        }
        std::printf("\n");
    }
    const TBenchVerdicts verdicts = BenchVerdicts();
    if (verdicts.Over.empty()) {
        std::printf("\nSummary: every one of %d cases with a target within it\n",
                    int(verdicts.Measured.size()));
    } else {
        std::printf("\nSummary: %d of %d cases with a target OVER it:", int(verdicts.Over.size()),
                    int(verdicts.Measured.size()));
        for (const std::string& name : verdicts.Over)
            std::printf(" [%s]", name.c_str());
        std::printf("\n");
    }
    std::fflush(stdout);
}

int RunBenchMain(int argc, char** argv, const char* title, int width,
                 const std::function<void()>& beforeRun, const std::function<void()>& beforeClose,
                 const char* extraKind, benchmark::BenchmarkReporter* display)
{
    // Windows measured are built, never shown.
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    InitProcessTimeZone();
    TBenchDialogs dialogs;
    // The dialogs object is local to this function, so the previous one has to be put back before
    // returning, or the program would keep a pointer to a destroyed object.
    IDialogs* const previous = SetDialogs(&dialogs);
    benchmark::Initialize(&argc, argv);
    if (beforeRun)
        beforeRun();
    if (display)
        benchmark::RunSpecifiedBenchmarks(display);
    else
        benchmark::RunSpecifiedBenchmarks();
    // Printed from the recorded means alone, after every case has run.
    PrintLayerAgainstBare(title, width, extraKind);
    if (beforeClose)
        beforeClose();
    // The connections end before Qt SQL does, at the application's end.
    CloseBenchDatabases();
    SetDialogs(previous);
    benchmark::Shutdown();
    return 0;
}
