// CPString's search and replaceAll beside a plain std::string on the same
// 64 KiB texts, in the same run: an ASCII-heavy prose text and a mixed one
// (accented letters, CJK, symbols, emoji). The std::string peers are
// std::string::find and a find-and-replace loop that builds its result once,
// as replaceAll does.
#include "text/CPString.h"

#include <benchmark/benchmark.h>

#include <random>
#include <string>

namespace {

constexpr std::size_t kTextSize = 64 * 1024;

enum TextKind { kAsciiHeavy = 0, kMixed = 1 };

// Words drawn at random; the needle "printer" only at the very end, so that a
// find scans the whole text.
std::string sampleText(int kind) {
    static const char* const asciiWords[] = {"the ",   "queue ", "job ",         "driver ",
                                             "paper ", "tray ",  "caf\xC3\xA9 ", "spool "};
    static const char* const mixedWords[] = {"the ",
                                             "\xC3\xA9t\xC3\xA9 ",
                                             "\xE2\x82\xAC ",
                                             "\xE6\x96\x87\xE5\xAD\x97 ",
                                             "\xF0\x9F\x96\xA8 ",
                                             "job "};
    std::mt19937 random(7);
    std::string text;
    while (text.size() < kTextSize) {
        text += kind == kAsciiHeavy ? asciiWords[random() % std::size(asciiWords)]
                                    : mixedWords[random() % std::size(mixedWords)];
    }
    return text + "printer";
}

const char* kindName(int kind) {
    return kind == kAsciiHeavy ? "ascii-heavy" : "mixed";
}

void findStdString(benchmark::State& state) {
    const std::string text = sampleText(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        benchmark::DoNotOptimize(text.find("printer"));
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
    state.SetLabel(kindName(static_cast<int>(state.range(0))));
}

void findUtf8RawBytesCPString(benchmark::State& state) {
    const CPString text(sampleText(static_cast<int>(state.range(0))));
    for (auto _ : state) {
        benchmark::DoNotOptimize(text.findUtf8RawBytes("printer"));
    }
    state.SetBytesProcessed(
        static_cast<std::int64_t>(state.iterations() * text.sizeOfUtf8RawBytes().value()));
    state.SetLabel(kindName(static_cast<int>(state.range(0))));
}

// The code-point flavour also counts the code points before the match.
void findCodePointsCPString(benchmark::State& state) {
    const CPString text(sampleText(static_cast<int>(state.range(0))));
    for (auto _ : state) {
        benchmark::DoNotOptimize(text.find("printer"));
    }
    state.SetBytesProcessed(
        static_cast<std::int64_t>(state.iterations() * text.sizeOfUtf8RawBytes().value()));
    state.SetLabel(kindName(static_cast<int>(state.range(0))));
}

// The peer does what replaceAll does: a copy of the text, then the result
// built once in a new buffer from match to match, taking the copy's place.
void replaceAllStdString(benchmark::State& state) {
    const std::string original = sampleText(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        std::string text = original;
        std::string result;
        result.reserve(text.size());
        std::size_t copied = 0;
        for (std::size_t at = text.find("job"); at != std::string::npos;
             at = text.find("job", copied)) {
            result.append(text, copied, at - copied);
            result.append("task!");
            copied = at + 3;
        }
        result.append(text, copied, std::string::npos);
        text.swap(result);
        benchmark::DoNotOptimize(text.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * original.size()));
    state.SetLabel(kindName(static_cast<int>(state.range(0))));
}

void replaceAllCPString(benchmark::State& state) {
    const CPString original(sampleText(static_cast<int>(state.range(0))));
    for (auto _ : state) {
        CPString text = original;
        text.replaceAll("job", "task!");
        benchmark::DoNotOptimize(text.utf8RawBytes());
    }
    state.SetBytesProcessed(
        static_cast<std::int64_t>(state.iterations() * original.sizeOfUtf8RawBytes().value()));
    state.SetLabel(kindName(static_cast<int>(state.range(0))));
}

} // namespace

BENCHMARK(findStdString)->Arg(kAsciiHeavy)->Arg(kMixed);
BENCHMARK(findUtf8RawBytesCPString)->Arg(kAsciiHeavy)->Arg(kMixed);
BENCHMARK(findCodePointsCPString)->Arg(kAsciiHeavy)->Arg(kMixed);
BENCHMARK(replaceAllStdString)->Arg(kAsciiHeavy)->Arg(kMixed);
BENCHMARK(replaceAllCPString)->Arg(kAsciiHeavy)->Arg(kMixed);

BENCHMARK_MAIN();
