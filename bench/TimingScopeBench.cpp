// One KelvoTimingScope (start and end reported, its record kept in a
// PerformanceScopes list) beside its peer: two clock_gettime calls around the
// same empty block. The manager's configuration lives in a machine folder of
// the benchmark's own.
#include "diagnostics/DebugMessageManager.h"
#include "diagnostics/KelvoTimingScope.h"
#include "diagnostics/PerformanceScopes.h"

#include <benchmark/benchmark.h>

#include <time.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

namespace {

struct Machine {
    std::filesystem::path folder;
    Machine() {
        folder = std::filesystem::temp_directory_path() /
                 ("corvane-timing-bench-" + std::to_string(::getpid()));
        std::filesystem::create_directories(folder);
        ::setenv("CORVANE_MACHINE_DIR", folder.c_str(), 1);
    }
    ~Machine() {
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }
};

void TimingScope(benchmark::State& state) {
    const Machine machine;
    DebugMessageManager manager;
    manager.GetDebugMessageConfiguration().SetPerformanceMeasurementEnabled(true);
    PerformanceScopes scopes;
    const std::uint64_t category = 8;
    const std::uint64_t zero = 0;
    const CPString message("printing a page");
    for (auto _ : state) {
        KelvoTimingScope scope;
        benchmark::DoNotOptimize(&scope.InitiateTiming(manager, scopes, __FILE__, __LINE__,
                                                       "TimingScope", 0, category, zero, zero,
                                                       message, false, false));
    }
}

void TwoClockGettimeCalls(benchmark::State& state) {
    for (auto _ : state) {
        timespec start{};
        timespec end{};
        ::clock_gettime(CLOCK_MONOTONIC, &start);
        ::clock_gettime(CLOCK_MONOTONIC, &end);
        benchmark::DoNotOptimize(end.tv_nsec - start.tv_nsec);
    }
}

} // namespace

BENCHMARK(TimingScope);
BENCHMARK(TwoClockGettimeCalls);

BENCHMARK_MAIN();
