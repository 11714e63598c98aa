// A typical log message (a string, two integers, a double) built by
// InternalKelvoCP::formatToCPString beside snprintf into a std::string and
// std::ostringstream, in the same run. Each peer checks once that it builds
// the same text.
#include "text/format/InternalKelvoCP.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <iomanip>
#include <sstream>
#include <string>

namespace {

const char* const kFormat = "Queue %s finished job %d of %d in %.2f seconds";
const std::string kQueue = "Kelvo Office Colour 7 (copy 2)";
constexpr int kJob = 42;
constexpr int kJobs = 1234;
constexpr double kSeconds = 3.75;
const std::string kExpected = "Queue Kelvo Office Colour 7 (copy 2) finished job 42 of 1234 in "
                              "3.75 seconds";

std::string withFormatToCPString() {
    return InternalKelvoCP::formatToCPString(kFormat, kQueue, kJob, kJobs, kSeconds)
        .utf8StdString();
}

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
std::string withSnprintf() {
    char text[256];
    const int length =
        std::snprintf(text, sizeof text, kFormat, kQueue.c_str(), kJob, kJobs, kSeconds);
    return std::string(text, static_cast<std::size_t>(length));
}
#pragma GCC diagnostic pop

std::string withOstringstream() {
    std::ostringstream out;
    out << "Queue " << kQueue << " finished job " << kJob << " of " << kJobs << " in " << std::fixed
        << std::setprecision(2) << kSeconds << " seconds";
    return out.str();
}

template <std::string (*Build)()>
void checkSameText(benchmark::State& state) {
    if (Build() != kExpected) {
        state.SkipWithError("the text differs from the expected message");
    }
}

void BM_FormatToCPString(benchmark::State& state) {
    checkSameText<withFormatToCPString>(state);
    for (auto _ : state) {
        CPString text = InternalKelvoCP::formatToCPString(kFormat, kQueue, kJob, kJobs, kSeconds);
        benchmark::DoNotOptimize(text);
    }
}

void BM_SnprintfIntoStdString(benchmark::State& state) {
    checkSameText<withSnprintf>(state);
    for (auto _ : state) {
        std::string text = withSnprintf();
        benchmark::DoNotOptimize(text);
    }
}

void BM_Ostringstream(benchmark::State& state) {
    checkSameText<withOstringstream>(state);
    for (auto _ : state) {
        std::string text = withOstringstream();
        benchmark::DoNotOptimize(text);
    }
}

} // namespace

BENCHMARK(BM_FormatToCPString);
BENCHMARK(BM_SnprintfIntoStdString);
BENCHMARK(BM_Ostringstream);

BENCHMARK_MAIN();
