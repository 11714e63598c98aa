// CPStringUtils::narrowToStdString (UTF-16 to UTF-8) and widenTo_wstring
// (UTF-8 to UTF-16) beside glibc's iconv on the same ASCII and mixed texts of
// 1 KiB and 1 MiB (the size of the UTF-8 form), in the same run. Each side
// hands back a new string holding the result.
#include "text/CPStringUtils.h"

#include <benchmark/benchmark.h>
#include <iconv.h>

#include <random>
#include <string>

namespace {

enum class TextKind { Ascii, Mixed };

std::string sampleText(TextKind kind, std::size_t size) {
    static const char* const mixed[] = {
        "a", " ", "e", "\xC3\xA9", "\xC3\x9F", "\xE2\x82\xAC", "\xE6\x96\x87", "\xF0\x9F\x96\xA8"};
    std::mt19937 random(3);
    std::string text;
    while (text.size() < size) {
        const std::string piece = kind == TextKind::Ascii
                                      ? std::string(1, static_cast<char>('a' + random() % 26))
                                      : mixed[random() % std::size(mixed)];
        if (text.size() + piece.size() > size) {
            text.append(size - text.size(), 'x');
        } else {
            text += piece;
        }
    }
    return text;
}

TextKind kindOf(const benchmark::State& state) {
    return static_cast<TextKind>(state.range(0));
}
std::size_t sizeOf(const benchmark::State& state) {
    return static_cast<std::size_t>(state.range(1));
}

// Converts all of input with a fresh conversion state into a result of at
// most capacity units.
template <class Result, class Input>
Result convertWithIconv(iconv_t converter, const Input& input, std::size_t capacity) {
    Result result(capacity, typename Result::value_type{});
    char* in = reinterpret_cast<char*>(const_cast<typename Input::value_type*>(input.data()));
    std::size_t inLeft = input.size() * sizeof(typename Input::value_type);
    char* out = reinterpret_cast<char*>(result.data());
    std::size_t outLeft = capacity * sizeof(typename Result::value_type);
    iconv(converter, nullptr, nullptr, nullptr, nullptr);
    iconv(converter, &in, &inLeft, &out, &outLeft);
    result.resize(capacity - outLeft / sizeof(typename Result::value_type));
    return result;
}

void BM_NarrowToStdString(benchmark::State& state) {
    const std::string text = sampleText(kindOf(state), sizeOf(state));
    const std::u16string units = CPStringUtils::widenTo_wstring(text);
    for (auto _ : state) {
        benchmark::DoNotOptimize(CPStringUtils::narrowToStdString(units));
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}

void BM_IconvUtf16ToUtf8(benchmark::State& state) {
    const std::string text = sampleText(kindOf(state), sizeOf(state));
    const std::u16string units = CPStringUtils::widenTo_wstring(text);
    iconv_t converter = iconv_open("UTF-8", "UTF-16LE");
    if (convertWithIconv<std::string>(converter, units, 3 * units.size()) != text) {
        state.SkipWithError("iconv and narrowToStdString disagree");
    }
    for (auto _ : state) {
        benchmark::DoNotOptimize(convertWithIconv<std::string>(converter, units, 3 * units.size()));
    }
    iconv_close(converter);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}

void BM_WidenTo_wstring(benchmark::State& state) {
    const std::string text = sampleText(kindOf(state), sizeOf(state));
    for (auto _ : state) {
        benchmark::DoNotOptimize(CPStringUtils::widenTo_wstring(text));
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}

void BM_IconvUtf8ToUtf16(benchmark::State& state) {
    const std::string text = sampleText(kindOf(state), sizeOf(state));
    iconv_t converter = iconv_open("UTF-16LE", "UTF-8");
    if (convertWithIconv<std::u16string>(converter, text, text.size()) !=
        CPStringUtils::widenTo_wstring(text)) {
        state.SkipWithError("iconv and widenTo_wstring disagree");
    }
    for (auto _ : state) {
        benchmark::DoNotOptimize(convertWithIconv<std::u16string>(converter, text, text.size()));
    }
    iconv_close(converter);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}

// range(0): 0 ASCII, 1 mixed; range(1): the size of the UTF-8 text in bytes.
void textArguments(benchmark::internal::Benchmark* benchmark) {
    benchmark->ArgNames({"mixed", "bytes"});
    for (const int kind : {0, 1}) {
        for (const int size : {1 << 10, 1 << 20}) {
            benchmark->Args({kind, size});
        }
    }
}

} // namespace

BENCHMARK(BM_NarrowToStdString)->Apply(textArguments);
BENCHMARK(BM_IconvUtf16ToUtf8)->Apply(textArguments);
BENCHMARK(BM_WidenTo_wstring)->Apply(textArguments);
BENCHMARK(BM_IconvUtf8ToUtf16)->Apply(textArguments);

BENCHMARK_MAIN();
