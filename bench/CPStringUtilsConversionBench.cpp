// CPStringUtils::narrowToStdString (UTF-16 to UTF-8) and widenTo_wstring
// (UTF-8 to UTF-16) beside ICU and glibc's iconv on the same ASCII-heavy and
// mixed texts of 1 KiB and 1 MiB (the size of the UTF-8 form), in the same
// run. Ours hands back a new string of the exact size each time, as its
// callers get it (size query, allocation and conversion all timed), and the
// peers are held to the same rule: ICU measures first (its preflight) and
// converts into a new string of the exact size; iconv, which cannot measure,
// converts into a new string of the largest size and trims it.
#include "BenchTexts.h"
#include "text/CPStringUtils.h"

#include <benchmark/benchmark.h>
#include <iconv.h>
#include <unicode/ustring.h>

#include <string>

namespace {

using namespace corvane::bench;

// The library's conversions are strict; the peers are asked the same.
void onlyStrict(benchmark::internal::Benchmark* benchmark) {
    benchmark->ArgNames({"mixed", "bytes", "strict"});
    for (const int kind : {0, 1}) {
        for (const int size : {1 << 10, 1 << 20}) {
            benchmark->Args({kind, size, 1});
        }
    }
}

// Converts all of input into output (already of the exact size) with a fresh
// conversion state; the units written.
template <class Output, class Input>
std::size_t convertWithIconv(iconv_t converter, const Input& input, Output& output) {
    char* in = reinterpret_cast<char*>(const_cast<typename Input::value_type*>(input.data()));
    std::size_t inLeft = input.size() * sizeof(typename Input::value_type);
    char* out = reinterpret_cast<char*>(output.data());
    std::size_t outLeft = output.size() * sizeof(typename Output::value_type);
    iconv(converter, nullptr, nullptr, nullptr, nullptr);
    iconv(converter, &in, &inLeft, &out, &outLeft);
    return output.size() - outLeft / sizeof(typename Output::value_type);
}

void BM_NarrowToStdString(benchmark::State& state) {
    const std::string text = textOf(state);
    const std::u16string units = CPStringUtils::widenTo_wstring(text);
    for (auto _ : state) {
        benchmark::DoNotOptimize(CPStringUtils::narrowToStdString(units));
    }
    setBytes(state, text.size());
}

void BM_IcuUtf16ToUtf8(benchmark::State& state) {
    const std::string text = textOf(state);
    const std::u16string units = CPStringUtils::widenTo_wstring(text);
    auto convert = [&] {
        UErrorCode error = U_ZERO_ERROR;
        int32_t length = 0;
        u_strToUTF8(nullptr, 0, &length, units.data(), static_cast<int32_t>(units.size()), &error);
        std::string out(static_cast<std::size_t>(length), '\0');
        error = U_ZERO_ERROR;
        u_strToUTF8(out.data(), length, &length, units.data(), static_cast<int32_t>(units.size()),
                    &error);
        return out;
    };
    if (convert() != text) {
        state.SkipWithError("ICU and narrowToStdString disagree");
        return;
    }
    for (auto _ : state) {
        benchmark::DoNotOptimize(convert());
    }
    setBytes(state, text.size());
}

void BM_IconvUtf16ToUtf8(benchmark::State& state) {
    const std::string text = textOf(state);
    const std::u16string units = CPStringUtils::widenTo_wstring(text);
    iconv_t converter = iconv_open("UTF-8", "UTF-16LE");
    auto convert = [&] {
        std::string out(3 * units.size(), '\0');
        out.resize(convertWithIconv(converter, units, out));
        return out;
    };
    if (convert() != text) {
        state.SkipWithError("iconv and narrowToStdString disagree");
    }
    for (auto _ : state) {
        benchmark::DoNotOptimize(convert());
    }
    iconv_close(converter);
    setBytes(state, text.size());
}

void BM_WidenTo_wstring(benchmark::State& state) {
    const std::string text = textOf(state);
    for (auto _ : state) {
        benchmark::DoNotOptimize(CPStringUtils::widenTo_wstring(text));
    }
    setBytes(state, text.size());
}

void BM_IcuUtf8ToUtf16(benchmark::State& state) {
    const std::string text = textOf(state);
    const std::u16string expected = CPStringUtils::widenTo_wstring(text);
    auto convert = [&] {
        UErrorCode error = U_ZERO_ERROR;
        int32_t length = 0;
        u_strFromUTF8(nullptr, 0, &length, text.data(), static_cast<int32_t>(text.size()), &error);
        std::u16string out(static_cast<std::size_t>(length), u'\0');
        error = U_ZERO_ERROR;
        u_strFromUTF8(out.data(), length, &length, text.data(), static_cast<int32_t>(text.size()),
                      &error);
        return out;
    };
    if (convert() != expected) {
        state.SkipWithError("ICU and widenTo_wstring disagree");
        return;
    }
    for (auto _ : state) {
        benchmark::DoNotOptimize(convert());
    }
    setBytes(state, text.size());
}

void BM_IconvUtf8ToUtf16(benchmark::State& state) {
    const std::string text = textOf(state);
    const std::u16string expected = CPStringUtils::widenTo_wstring(text);
    iconv_t converter = iconv_open("UTF-16LE", "UTF-8");
    auto convert = [&] {
        std::u16string out(text.size(), u'\0');
        out.resize(convertWithIconv(converter, text, out));
        return out;
    };
    if (convert() != expected) {
        state.SkipWithError("iconv and widenTo_wstring disagree");
    }
    for (auto _ : state) {
        benchmark::DoNotOptimize(convert());
    }
    iconv_close(converter);
    setBytes(state, text.size());
}

} // namespace

BENCHMARK(BM_NarrowToStdString)->Apply(onlyStrict);
BENCHMARK(BM_IcuUtf16ToUtf8)->Apply(onlyStrict);
BENCHMARK(BM_IconvUtf16ToUtf8)->Apply(onlyStrict);
BENCHMARK(BM_WidenTo_wstring)->Apply(onlyStrict);
BENCHMARK(BM_IcuUtf8ToUtf16)->Apply(onlyStrict);
BENCHMARK(BM_IconvUtf8ToUtf16)->Apply(onlyStrict);

BENCHMARK_MAIN();
