#pragma once

// The benchmark programs' common report: the mean milliseconds of each case per iteration, by
// engine and kind ("layer" through the program's own classes, "bare" through plain Qt SQL), and at
// the end one table of every layer case beside its bare one, with the ratio.

#include "core/db/Database.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <map>
#include <string>

// "engine | case | kind" -> mean milliseconds per iteration.
inline std::map<std::string, double>& BenchMillis()
{
    static std::map<std::string, double> millis;
    return millis;
}

inline void RecordMillis(benchmark::State& state, TEngine engine, const std::string& what,
                         const std::string& kind, double totalMs)
{
    BenchMillis()[std::string(engine == TEngine::SQLite ? "SQLite" : "PostgreSQL") + " | " + what +
                  " | " + kind] = totalMs / double(state.iterations());
}

inline double Since(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
        .count();
}

// The table, its first column `width` characters wide and titled `title`.
inline void PrintLayerAgainstBare(const char* title, int width)
{
    std::map<std::string, double>& millis = BenchMillis();
    std::printf("\n%-*s %10s %10s %8s\n", width, title, "layer ms", "bare ms", "ratio");
    for (const auto& [key, ms] : millis) {
        if (key.size() < 8 || key.compare(key.size() - 8, 8, " | layer") != 0)
            continue;
        const std::string base = key.substr(0, key.size() - 8);
        const auto bare = millis.find(base + " | bare");
        const double bareMs = bare != millis.end() ? bare->second : 0;
        std::printf("%-*s %10.2f %10.2f %8.2f\n", width, base.c_str(), ms, bareMs,
                    bareMs > 0 ? ms / bareMs : 0.0);
    }
    std::fflush(stdout);
}
