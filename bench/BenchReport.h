#pragma once

// The benchmark programs' common report: the mean milliseconds of each case per iteration, by
// engine and kind ("layer" through the program's own classes, "bare" through plain Qt SQL), each
// layer case beside its target (the speed rules: first rows of a list 50 ms, a keystroke of a
// search 100, a month's summary 150, a grid or a sheet 300, a save 200), and at the end one table
// of every layer case beside its bare one, its target and whether it met it, and a line naming
// the cases over target.

#include "bench/BenchData.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <functional>
#include <map>
#include <string>
#include <vector>

// The targets of the speed rules, in milliseconds.
enum TBenchTarget : int {
    NoTarget = 0,
    FirstRowsTarget = 50,
    KeystrokeTarget = 100,
    SummaryTarget = 150,
    SaveTarget = 200,
    GridTarget = 300,
};

// A program's targets by case name (the `what` of RecordMillis; "prefix*" names every case that
// starts so, the longest prefix first); a case not named has none.
void SetBenchTargets(std::map<std::string, TBenchTarget> targets);
TBenchTarget BenchTargetOf(const std::string& what);

// "engine | case | kind" -> mean milliseconds per iteration.
std::map<std::string, double>& BenchMillis();

// The mean of a case; a layer case with a target is labelled with it, and "OVER" when it missed.
void RecordMillis(benchmark::State& state, TBenchEngine engine, const std::string& what,
                  const std::string& kind, double totalMs);
// The same on the engine of the case's first argument.
void RecordMillis(benchmark::State& state, const std::string& what, const std::string& kind,
                  double totalMs);

// The recorded layer cases ("engine | case") with a target, and those of them over it.
struct TBenchVerdicts
{
    std::vector<std::string> Measured;
    std::vector<std::string> Over;
};
TBenchVerdicts BenchVerdicts();

double Since(std::chrono::steady_clock::time_point start);

// The table, its first column `width` characters wide and titled `title`; then the summary line.
// `extraKind`, when given, adds a column of that kind's figures (e.g. "totals").
void PrintLayerAgainstBare(const char* title, int width, const char* extraKind = nullptr);

// A program's main: the application, `beforeRun` (the targets, what the program registers), the
// benchmarks (through `display` when given), the table, then `beforeClose` (what holds a
// database: modules, caches) and every database closed while Qt SQL still exists.
int RunBenchMain(int argc, char** argv, const char* title, int width,
                 const std::function<void()>& beforeRun = {},
                 const std::function<void()>& beforeClose = {}, const char* extraKind = nullptr,
                 benchmark::BenchmarkReporter* display = nullptr);
