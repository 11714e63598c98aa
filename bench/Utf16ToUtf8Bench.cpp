// UTF-16 to UTF-8 through the stand-in's WideCharToMultiByte beside ICU's
// u_strToUTF8 (strict) and u_strToUTF8WithSub (lenient, U+FFFD) and glibc's
// iconv, on the UTF-16 forms of the same ASCII-heavy and mixed texts of 1 KiB
// and 1 MiB (the size of the UTF-8 form), in the same run. Every side writes
// into an output of the exact size, allocated once outside the timed loop.
// "TwoCalls" adds the size query, as the library makes it before every
// conversion; ICU's two calls are its preflight and the conversion.
#include "BenchTexts.h"
#include "platform/text/CodePage.h"

#include <benchmark/benchmark.h>
#include <iconv.h>
#include <unicode/ustring.h>

#include <string>

namespace {

using namespace corvane::bench;

// With the flag, malformed UTF-16 makes the conversion fail; with 0 it is replaced by U+FFFD,
// which is what the lenient ICU call is told to do.
win::DWORD flagsOf(const benchmark::State& state) {
    return isStrict(state) ? win::WC_ERR_INVALID_CHARS : 0;
}

std::u16string unitsOf(const std::string& text) {
    // The byte count is a sufficient upper bound, since no UTF-8 byte yields more than one UTF-16
    // unit: a two-byte letter gives one unit, a four-byte character two. The result is then cut to
    // the count returned.
    std::u16string units(text.size(), u'\0');
    units.resize(static_cast<std::size_t>(
        win::MultiByteToWideChar(win::CP_UTF8, 0, text.data(), static_cast<int>(text.size()),
                                 units.data(), static_cast<int>(units.size()))));
    return units;
}

// A null out with capacity 0 turns the call into a size query. The explicit length keeps a
// terminating null out of the count, and the last two arguments must be null for UTF-8.
int oursConvert(const std::u16string& units, win::DWORD flags, char* out, int capacity) {
    return win::WideCharToMultiByte(win::CP_UTF8, flags, units.data(),
                                    static_cast<int>(units.size()), out, capacity, nullptr,
                                    nullptr);
}

int32_t icuConvert(const std::u16string& units, bool strict, char* out, int32_t capacity) {
    UErrorCode error = U_ZERO_ERROR;
    int32_t length = 0;
    const auto size = static_cast<int32_t>(units.size());
    if (strict) {
        u_strToUTF8(out, capacity, &length, units.data(), size, &error);
    } else {
        int32_t substitutions = 0;
        u_strToUTF8WithSub(out, capacity, &length, units.data(), size, 0xFFFD, &substitutions,
                           &error);
    }
    // Overflow counts as success because the preflight, with capacity 0, reports it while length
    // holds the size needed. Other errors give -1. An exactly filled output without a terminating
    // null is only a warning in ICU.
    return U_SUCCESS(error) || error == U_BUFFER_OVERFLOW_ERROR ? length : -1;
}

void BM_WideCharToMultiByte_TwoCalls(benchmark::State& state) {
    const std::string text = textOf(state);
    const std::u16string units = unitsOf(text);
    const win::DWORD flags = flagsOf(state);
    // The UTF-8 text the units came from gives the exact output size.
    std::string out(text.size(), '\0');
    for (auto _ : state) {
        // Passes over the whole input once just to count, so this benchmark shows what the query
        // adds to the one-call form.
        const int size = oursConvert(units, flags, nullptr, 0);
        benchmark::DoNotOptimize(oursConvert(units, flags, out.data(), size));
        // Makes the compiler treat the output bytes as read, so the writes cannot be left out.
        benchmark::ClobberMemory();
    }
    setBytes(state, text.size());
}

void BM_WideCharToMultiByte_OneCall(benchmark::State& state) {
    const std::string text = textOf(state);
    const std::u16string units = unitsOf(text);
    const win::DWORD flags = flagsOf(state);
    std::string out(text.size(), '\0');
    for (auto _ : state) {
        // The capacity is already known from the text, so no query is made.
        benchmark::DoNotOptimize(
            oursConvert(units, flags, out.data(), static_cast<int>(out.size())));
        benchmark::ClobberMemory();
    }
    setBytes(state, text.size());
}

void BM_Icu_OneCall(benchmark::State& state) {
    const std::string text = textOf(state);
    const std::u16string units = unitsOf(text);
    std::string out(text.size(), '\0');
    const auto capacity = static_cast<int32_t>(out.size());
    // Checked once before timing: the length and the bytes must both give back the original text,
    // or the figures would compare different work.
    if (icuConvert(units, isStrict(state), out.data(), capacity) != capacity || out != text) {
        state.SkipWithError("ICU and the text disagree");
        return;
    }
    for (auto _ : state) {
        benchmark::DoNotOptimize(icuConvert(units, isStrict(state), out.data(), capacity));
        benchmark::ClobberMemory();
    }
    setBytes(state, text.size());
}

void BM_Icu_TwoCalls(benchmark::State& state) {
    const std::string text = textOf(state);
    const std::u16string units = unitsOf(text);
    std::string out(text.size(), '\0');
    for (auto _ : state) {
        // The preflight returns the length although ICU reports an overflow; icuConvert lets that
        // through.
        const int32_t size = icuConvert(units, isStrict(state), nullptr, 0);
        benchmark::DoNotOptimize(icuConvert(units, isStrict(state), out.data(), size));
        benchmark::ClobberMemory();
    }
    setBytes(state, text.size());
}

// iconv fails on malformed input whatever it is asked: it runs as strict only.
void BM_Iconv(benchmark::State& state) {
    if (!isStrict(state)) {
        state.SkipWithError("iconv has no lenient mode");
        return;
    }
    const std::string text = textOf(state);
    const std::u16string units = unitsOf(text);
    std::string out(text.size(), '\0');
    // Naming the byte order keeps iconv from looking for a byte order mark; it fits char16_t as
    // stored on a little-endian machine.
    iconv_t converter = iconv_open("UTF-8", "UTF-16LE");
    if (converter == reinterpret_cast<iconv_t>(-1)) {
        state.SkipWithError("iconv_open failed");
        return;
    }
    // Sets up fresh pointers and counts on each call, because iconv moves them forward as it
    // converts; reusing them would leave the second round with no input.
    auto convert = [&] {
        // iconv's signature wants a non-const pointer, though it only reads the input.
        char* in = reinterpret_cast<char*>(const_cast<char16_t*>(units.data()));
        std::size_t inLeft = units.size() * sizeof(char16_t);
        char* target = out.data();
        std::size_t outLeft = out.size();
        // A call with null buffers puts the converter back in its initial state before the next
        // text.
        iconv(converter, nullptr, nullptr, nullptr, nullptr);
        return iconv(converter, &in, &inLeft, &target, &outLeft);
    };
    // iconv returns the number of irreversible conversions, or -1 on failure, so 0 is the only
    // result accepted.
    if (convert() != 0 || out != text) {
        // No return here: after SkipWithError the timed loop does not run, and control still
        // reaches iconv_close.
        state.SkipWithError("iconv and the text disagree");
    }
    for (auto _ : state) {
        benchmark::DoNotOptimize(convert());
        benchmark::ClobberMemory();
    }
    iconv_close(converter);
    setBytes(state, text.size());
}

} // namespace

// All five take the same arguments, so every text, size and mode can be compared across them.
BENCHMARK(BM_WideCharToMultiByte_TwoCalls)->Apply(textArguments);
BENCHMARK(BM_WideCharToMultiByte_OneCall)->Apply(textArguments);
BENCHMARK(BM_Icu_OneCall)->Apply(textArguments);
BENCHMARK(BM_Icu_TwoCalls)->Apply(textArguments);
BENCHMARK(BM_Iconv)->Apply(textArguments);

BENCHMARK_MAIN();
