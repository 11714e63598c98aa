// UTF-8 to UTF-16 through the stand-in's MultiByteToWideChar beside ICU's
// u_strFromUTF8 (strict) and u_strFromUTF8WithSub (lenient, U+FFFD) and
// glibc's iconv, on the same ASCII-heavy and mixed texts of 1 KiB and 1 MiB,
// in the same run. Every side writes into an output of the exact size,
// allocated once outside the timed loop. "TwoCalls" adds the size query, as
// the library makes it before every conversion; ICU's two calls are its
// preflight and the conversion.
#include "BenchTexts.h"
#include "platform/text/CodePage.h"

#include <benchmark/benchmark.h>
#include <iconv.h>
#include <unicode/ustring.h>

#include <string>

namespace {

using namespace corvane::bench;

win::DWORD flagsOf(const benchmark::State& state) {
    return isStrict(state) ? win::MB_ERR_INVALID_CHARS : 0;
}

int oursSize(const std::string& text, win::DWORD flags) {
    return win::MultiByteToWideChar(win::CP_UTF8, flags, text.data(), static_cast<int>(text.size()),
                                    nullptr, 0);
}

int oursConvert(const std::string& text, win::DWORD flags, std::u16string& out) {
    return win::MultiByteToWideChar(win::CP_UTF8, flags, text.data(), static_cast<int>(text.size()),
                                    out.data(), static_cast<int>(out.size()));
}

int32_t icuConvert(const std::string& text, bool strict, char16_t* out, int32_t capacity) {
    UErrorCode error = U_ZERO_ERROR;
    int32_t length = 0;
    const auto size = static_cast<int32_t>(text.size());
    if (strict) {
        u_strFromUTF8(out, capacity, &length, text.data(), size, &error);
    } else {
        int32_t substitutions = 0;
        u_strFromUTF8WithSub(out, capacity, &length, text.data(), size, 0xFFFD, &substitutions,
                             &error);
    }
    return U_SUCCESS(error) || error == U_BUFFER_OVERFLOW_ERROR ? length : -1;
}

// The exact-size output of the text, filled once by our side.
std::u16string exactOutput(const std::string& text) {
    std::u16string out(static_cast<std::size_t>(oursSize(text, 0)), u'\0');
    oursConvert(text, 0, out);
    return out;
}

void BM_MultiByteToWideChar_TwoCalls(benchmark::State& state) {
    const std::string text = textOf(state);
    const win::DWORD flags = flagsOf(state);
    std::u16string out = exactOutput(text);
    for (auto _ : state) {
        const int size = oursSize(text, flags);
        const int written = win::MultiByteToWideChar(
            win::CP_UTF8, flags, text.data(), static_cast<int>(text.size()), out.data(), size);
        benchmark::DoNotOptimize(written);
        benchmark::ClobberMemory();
    }
    setBytes(state, text.size());
}

void BM_MultiByteToWideChar_OneCall(benchmark::State& state) {
    const std::string text = textOf(state);
    const win::DWORD flags = flagsOf(state);
    std::u16string out = exactOutput(text);
    for (auto _ : state) {
        benchmark::DoNotOptimize(oursConvert(text, flags, out));
        benchmark::ClobberMemory();
    }
    setBytes(state, text.size());
}

void BM_Icu_OneCall(benchmark::State& state) {
    const std::string text = textOf(state);
    const std::u16string expected = exactOutput(text);
    std::u16string out(expected.size(), u'\0');
    const auto capacity = static_cast<int32_t>(out.size());
    if (icuConvert(text, isStrict(state), out.data(), capacity) != capacity || out != expected) {
        state.SkipWithError("ICU and MultiByteToWideChar disagree");
        return;
    }
    for (auto _ : state) {
        benchmark::DoNotOptimize(icuConvert(text, isStrict(state), out.data(), capacity));
        benchmark::ClobberMemory();
    }
    setBytes(state, text.size());
}

void BM_Icu_TwoCalls(benchmark::State& state) {
    const std::string text = textOf(state);
    std::u16string out = exactOutput(text);
    for (auto _ : state) {
        const int32_t size = icuConvert(text, isStrict(state), nullptr, 0);
        benchmark::DoNotOptimize(icuConvert(text, isStrict(state), out.data(), size));
        benchmark::ClobberMemory();
    }
    setBytes(state, text.size());
}

// iconv fails on malformed input whatever it is asked, so it runs once per
// size and kind (as strict).
void BM_Iconv(benchmark::State& state) {
    if (!isStrict(state)) {
        state.SkipWithError("iconv has no lenient mode");
        return;
    }
    const std::string text = textOf(state);
    const std::u16string expected = exactOutput(text);
    std::u16string out(expected.size(), u'\0');
    iconv_t converter = iconv_open("UTF-16LE", "UTF-8");
    if (converter == reinterpret_cast<iconv_t>(-1)) {
        state.SkipWithError("iconv_open failed");
        return;
    }
    auto convert = [&] {
        char* in = const_cast<char*>(text.data());
        std::size_t inLeft = text.size();
        char* target = reinterpret_cast<char*>(out.data());
        std::size_t outLeft = out.size() * sizeof(char16_t);
        iconv(converter, nullptr, nullptr, nullptr, nullptr);
        return iconv(converter, &in, &inLeft, &target, &outLeft);
    };
    if (convert() != 0 || out != expected) {
        state.SkipWithError("iconv and MultiByteToWideChar disagree");
    }
    for (auto _ : state) {
        benchmark::DoNotOptimize(convert());
        benchmark::ClobberMemory();
    }
    iconv_close(converter);
    setBytes(state, text.size());
}

} // namespace

BENCHMARK(BM_MultiByteToWideChar_TwoCalls)->Apply(textArguments);
BENCHMARK(BM_MultiByteToWideChar_OneCall)->Apply(textArguments);
BENCHMARK(BM_Icu_OneCall)->Apply(textArguments);
BENCHMARK(BM_Icu_TwoCalls)->Apply(textArguments);
BENCHMARK(BM_Iconv)->Apply(textArguments);

BENCHMARK_MAIN();
