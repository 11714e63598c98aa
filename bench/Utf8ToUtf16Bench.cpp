// UTF-8 to UTF-16 through the stand-in's MultiByteToWideChar beside glibc's
// iconv, on the same ASCII-heavy and mixed texts of 1 KiB and 1 MiB, in the
// same run. Both convert into a buffer allocated once; the "TwoCalls" variant
// adds the size query the library makes before every conversion.
#include "platform/text/CodePage.h"

#include <benchmark/benchmark.h>
#include <iconv.h>

#include <cstring>
#include <random>
#include <string>

namespace {

enum class TextKind { AsciiHeavy, Mixed };

// ASCII-heavy: prose with one accented letter in about twenty characters.
// Mixed: Latin letters, accented letters, CJK and symbols, and emoji.
std::string sampleText(TextKind kind, std::size_t size) {
    static const char* const asciiHeavy[] = {"a", "b", "c", "e", "i", "o",       "t",
                                             " ", "s", "n", "r", "l", "d",       "u",
                                             ".", "m", "p", "h", "g", "\xC3\xA9"};
    static const char* const mixed[] = {"a",
                                        " ",
                                        "\xC3\xA9",
                                        "\xC3\x9F",
                                        "\xE2\x82\xAC",
                                        "\xE6\x96\x87",
                                        "\xE5\xAD\x97",
                                        "\xF0\x9F\x96\xA8"};
    std::mt19937 random(1);
    std::string text;
    while (text.size() < size) {
        const std::string piece = kind == TextKind::AsciiHeavy
                                      ? asciiHeavy[random() % std::size(asciiHeavy)]
                                      : mixed[random() % std::size(mixed)];
        if (text.size() + piece.size() > size) {
            text.append(size - text.size(), 'x');
        } else {
            text += piece;
        }
    }
    return text;
}

std::u16string viaIconv(iconv_t converter, const std::string& text) {
    std::u16string out(text.size(), u'\0');
    char* in = const_cast<char*>(text.data());
    std::size_t inLeft = text.size();
    char* target = reinterpret_cast<char*>(out.data());
    std::size_t outLeft = out.size() * sizeof(char16_t);
    iconv(converter, &in, &inLeft, &target, &outLeft);
    out.resize(out.size() - outLeft / sizeof(char16_t));
    return out;
}

std::u16string viaStandIn(const std::string& text) {
    std::u16string out(text.size(), u'\0');
    out.resize(static_cast<std::size_t>(
        win::MultiByteToWideChar(win::CP_UTF8, 0, text.data(), static_cast<int>(text.size()),
                                 out.data(), static_cast<int>(out.size()))));
    return out;
}

void setCounters(benchmark::State& state, std::size_t bytes) {
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
}

void BM_MultiByteToWideChar(benchmark::State& state) {
    const std::string text =
        sampleText(static_cast<TextKind>(state.range(0)), static_cast<std::size_t>(state.range(1)));
    std::u16string out(text.size(), u'\0');
    for (auto _ : state) {
        const int written =
            win::MultiByteToWideChar(win::CP_UTF8, 0, text.data(), static_cast<int>(text.size()),
                                     out.data(), static_cast<int>(out.size()));
        benchmark::DoNotOptimize(written);
        benchmark::ClobberMemory();
    }
    setCounters(state, text.size());
}

void BM_MultiByteToWideCharTwoCalls(benchmark::State& state) {
    const std::string text =
        sampleText(static_cast<TextKind>(state.range(0)), static_cast<std::size_t>(state.range(1)));
    std::u16string out(text.size(), u'\0');
    for (auto _ : state) {
        const int size = win::MultiByteToWideChar(win::CP_UTF8, 0, text.data(),
                                                  static_cast<int>(text.size()), nullptr, 0);
        const int written = win::MultiByteToWideChar(
            win::CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), size);
        benchmark::DoNotOptimize(written);
        benchmark::ClobberMemory();
    }
    setCounters(state, text.size());
}

void BM_Iconv(benchmark::State& state) {
    const std::string text =
        sampleText(static_cast<TextKind>(state.range(0)), static_cast<std::size_t>(state.range(1)));
    std::u16string out(text.size(), u'\0');
    iconv_t converter = iconv_open("UTF-16LE", "UTF-8");
    if (converter == reinterpret_cast<iconv_t>(-1)) {
        state.SkipWithError("iconv_open failed");
        return;
    }
    if (viaIconv(converter, text) != viaStandIn(text)) {
        state.SkipWithError("iconv and MultiByteToWideChar disagree");
    }
    for (auto _ : state) {
        char* in = const_cast<char*>(text.data());
        std::size_t inLeft = text.size();
        char* target = reinterpret_cast<char*>(out.data());
        std::size_t outLeft = out.size() * sizeof(char16_t);
        iconv(converter, nullptr, nullptr, nullptr, nullptr);
        const std::size_t result = iconv(converter, &in, &inLeft, &target, &outLeft);
        benchmark::DoNotOptimize(result);
        benchmark::ClobberMemory();
    }
    iconv_close(converter);
    setCounters(state, text.size());
}

// range(0): the text kind (0 ASCII-heavy, 1 mixed); range(1): its size in bytes.
void textArguments(benchmark::internal::Benchmark* benchmark) {
    benchmark->ArgNames({"mixed", "bytes"});
    for (const int kind : {0, 1}) {
        for (const int size : {1 << 10, 1 << 20}) {
            benchmark->Args({kind, size});
        }
    }
}

} // namespace

BENCHMARK(BM_MultiByteToWideChar)->Apply(textArguments);
BENCHMARK(BM_MultiByteToWideCharTwoCalls)->Apply(textArguments);
BENCHMARK(BM_Iconv)->Apply(textArguments);

BENCHMARK_MAIN();
