// Messages built by InternalKelvoCP::formatToCPString beside snprintf into a
// std::string, fmt::format and std::ostringstream, in the same run: the
// typical message (a string, two integers, a double), an integer-only, a
// string-only and a longer log line. Each peer checks once that it builds the
// same text.
#include "text/format/InternalKelvoCP.h"

#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include <cstdio>
#include <iomanip>
#include <sstream>
#include <string>

namespace {

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
// The message must fit in 255 characters plus the terminator: snprintf returns the full length
// even when it truncates, and that length is used to copy from the array. The longest message
// here, the log line, has 76 characters.
template <class... Args>
std::string snprintfText(const char* format, const Args&... args) {
    char text[256];
    const int length = std::snprintf(text, sizeof text, format, args...);
    return std::string(text, static_cast<std::size_t>(length));
}
#pragma GCC diagnostic pop

// The typical message.
const char* const kTypical = "%s: %d of %d at %.2f";
const std::string kTypicalExpected = "queue: 17 of 42 at 3.14";

// Used only for the check before timing. The conversion to a UTF-8 std::string makes the result
// comparable with the expected text and stays out of the timed loop.
std::string typicalOurs() {
    return InternalKelvoCP::formatToCPString(kTypical, "queue", 17, 42, 3.14159).utf8StdString();
}
std::string typicalSnprintf() {
    return snprintfText(kTypical, "queue", 17, 42, 3.14159);
}
// The brace format is written out separately from kTypical, so a change to one must be made in the
// other; the comparison in run catches a difference.
std::string typicalFmt() {
    return fmt::format("{}: {} of {} at {:.2f}", "queue", 17, 42, 3.14159);
}

// Integers only.
const char* const kIntegers = "job %d of %d: %u bytes, flags %x";
// 0xBEEF comes out as "beef": %x, like {:x}, writes lower-case digits and no 0x prefix.
const std::string kIntegersExpected = "job 17 of 42: 1048576 bytes, flags beef";

std::string integersOurs() {
    return InternalKelvoCP::formatToCPString(kIntegers, 17, 42, 1048576u, 0xBEEFu).utf8StdString();
}
std::string integersSnprintf() {
    return snprintfText(kIntegers, 17, 42, 1048576u, 0xBEEFu);
}
std::string integersFmt() {
    return fmt::format("job {} of {}: {} bytes, flags {:x}", 17, 42, 1048576u, 0xBEEFu);
}

// Strings only.
const char* const kStrings = "%s failed for %s: %s";
const std::string kStringsExpected = "OpenPrinterW failed for Kelvo Office: access denied";

std::string stringsOurs() {
    return InternalKelvoCP::formatToCPString(kStrings, "OpenPrinterW", "Kelvo Office",
                                             "access denied")
        .utf8StdString();
}
std::string stringsSnprintf() {
    return snprintfText(kStrings, "OpenPrinterW", "Kelvo Office", "access denied");
}
std::string stringsFmt() {
    return fmt::format("{} failed for {}: {}", "OpenPrinterW", "Kelvo Office", "access denied");
}

// A longer log line with a std::string argument.
const char* const kLogLine = "Queue %s finished job %d of %d in %.2f seconds";
const std::string kQueue = "Kelvo Office Colour 7 (copy 2)";
const std::string kLogLineExpected =
    "Queue Kelvo Office Colour 7 (copy 2) finished job 42 of 1234 in 3.75 seconds";

std::string logLineOurs() {
    return InternalKelvoCP::formatToCPString(kLogLine, kQueue, 42, 1234, 3.75).utf8StdString();
}
// snprintf takes C variadic arguments, which cannot carry a std::string for %s, so the queue name
// goes in as c_str(). The other builders take kQueue itself.
std::string logLineSnprintf() {
    return snprintfText(kLogLine, kQueue.c_str(), 42, 1234, 3.75);
}
std::string logLineFmt() {
    return fmt::format("Queue {} finished job {} of {} in {:.2f} seconds", kQueue, 42, 1234, 3.75);
}
std::string logLineOstringstream() {
    std::ostringstream out;
    // Without std::fixed a precision of 2 would mean two significant digits, and 3.75 would print
    // as 3.8. Both manipulators affect floating-point output only, so the integers before them are
    // unchanged.
    out << "Queue " << kQueue << " finished job " << 42 << " of " << 1234 << " in " << std::fixed
        << std::setprecision(2) << 3.75 << " seconds";
    return out.str();
}

// Ours hands back a CPString, the peers a std::string: each builds its own
// kind of text, as a caller would use it.
template <class Build>
void run(benchmark::State& state, Build build, const std::string& expected) {
    // One untimed build is compared first, so a peer that produces other text reports an error
    // instead of a time.
    if (std::string(build()) != expected) {
        state.SkipWithError("the text differs from the expected message");
        return;
    }
    // The text is built and destroyed inside each iteration, so the timing covers its release as
    // well as its formatting.
    for (auto _ : state) {
        auto text = build();
        benchmark::DoNotOptimize(text);
    }
}

// The timed counterpart of the ...Ours functions: it stops at the CPString, without the conversion
// to std::string.
template <class... Args>
CPString oursText(const char* format, const Args&... args) {
    return InternalKelvoCP::formatToCPString(format, args...);
}

// Does not go through run, because the check needs a std::string while the loop times the CPString
// alone. The arguments in the loop must stay the same as those in typicalOurs, since only that
// function's text is compared.
void BM_Typical_FormatToCPString(benchmark::State& s) {
    if (typicalOurs() != kTypicalExpected) {
        s.SkipWithError("the text differs from the expected message");
        return;
    }
    for (auto _ : s) {
        CPString text = oursText(kTypical, "queue", 17, 42, 3.14159);
        benchmark::DoNotOptimize(text);
    }
}
void BM_Typical_Snprintf(benchmark::State& s) {
    run(s, typicalSnprintf, kTypicalExpected);
}
void BM_Typical_FmtFormat(benchmark::State& s) {
    run(s, typicalFmt, kTypicalExpected);
}

// The check covers integersOurs, so its four values are repeated unchanged in the loop.
void BM_Integers_FormatToCPString(benchmark::State& s) {
    if (integersOurs() != kIntegersExpected) {
        s.SkipWithError("the text differs from the expected message");
        return;
    }
    for (auto _ : s) {
        CPString text = oursText(kIntegers, 17, 42, 1048576u, 0xBEEFu);
        benchmark::DoNotOptimize(text);
    }
}
void BM_Integers_Snprintf(benchmark::State& s) {
    run(s, integersSnprintf, kIntegersExpected);
}
void BM_Integers_FmtFormat(benchmark::State& s) {
    run(s, integersFmt, kIntegersExpected);
}

void BM_Strings_FormatToCPString(benchmark::State& s) {
    if (stringsOurs() != kStringsExpected) {
        s.SkipWithError("the text differs from the expected message");
        return;
    }
    for (auto _ : s) {
        CPString text = oursText(kStrings, "OpenPrinterW", "Kelvo Office", "access denied");
        benchmark::DoNotOptimize(text);
    }
}
void BM_Strings_Snprintf(benchmark::State& s) {
    run(s, stringsSnprintf, kStringsExpected);
}
void BM_Strings_FmtFormat(benchmark::State& s) {
    run(s, stringsFmt, kStringsExpected);
}

// kQueue is passed as a std::string in both the check and the loop, so handling that argument type
// is part of the measured cost.
void BM_LogLine_FormatToCPString(benchmark::State& s) {
    if (logLineOurs() != kLogLineExpected) {
        s.SkipWithError("the text differs from the expected message");
        return;
    }
    for (auto _ : s) {
        CPString text = oursText(kLogLine, kQueue, 42, 1234, 3.75);
        benchmark::DoNotOptimize(text);
    }
}
void BM_LogLine_Snprintf(benchmark::State& s) {
    run(s, logLineSnprintf, kLogLineExpected);
}
void BM_LogLine_FmtFormat(benchmark::State& s) {
    run(s, logLineFmt, kLogLineExpected);
}
// The stream is constructed anew for each message inside logLineOstringstream, so its setup and
// the copy made by str() are both timed.
void BM_LogLine_Ostringstream(benchmark::State& s) {
    run(s, logLineOstringstream, kLogLineExpected);
}

} // namespace

// Registered message by message with ours first, which keeps the peers for one text next to each
// other in the report. The stream peer exists for the log line only.
BENCHMARK(BM_Typical_FormatToCPString);
BENCHMARK(BM_Typical_Snprintf);
BENCHMARK(BM_Typical_FmtFormat);
BENCHMARK(BM_Integers_FormatToCPString);
BENCHMARK(BM_Integers_Snprintf);
BENCHMARK(BM_Integers_FmtFormat);
BENCHMARK(BM_Strings_FormatToCPString);
BENCHMARK(BM_Strings_Snprintf);
BENCHMARK(BM_Strings_FmtFormat);
BENCHMARK(BM_LogLine_FormatToCPString);
BENCHMARK(BM_LogLine_Snprintf);
BENCHMARK(BM_LogLine_FmtFormat);
BENCHMARK(BM_LogLine_Ostringstream);

BENCHMARK_MAIN();
