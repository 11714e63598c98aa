// Feeds arbitrary bytes to the fast UTF-8 conversions of the code page (at
// every vector level the processor runs) and to the one-character-at-a-time
// reference, as UTF-8 and, pair by pair, as UTF-16, strict and lenient, as a
// size query, into the exact size and into a short buffer: the outcomes, the
// counts and the units written must be the same, and nothing may be written
// past the buffer.
#include "platform/text/CodePageUtf8.h"
#include "platform/text/CodePageUtf8Simple.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace {

using namespace win::codepage;

void check(bool condition) {
    if (!condition) {
        __builtin_trap();
    }
}

template <class Unit, class Fast, class Simple>
void compare(Fast fast, Simple simple, int exact) {
    for (const int capacity : {0, exact, exact / 2, exact + 17}) {
        std::vector<Unit> fastOut(static_cast<std::size_t>(capacity) + 1, Unit{0x23});
        std::vector<Unit> simpleOut(fastOut);
        const ConversionResult a = fast(capacity == 0 ? nullptr : fastOut.data(), capacity);
        const ConversionResult b = simple(capacity == 0 ? nullptr : simpleOut.data(), capacity);
        check(a.outcome == b.outcome);
        check(fastOut.back() == Unit{0x23});
        if (a.outcome == ConversionOutcome::InvalidInput) {
            continue; // neither the count nor the units of a refusal reach a caller
        }
        check(a.count == b.count);
        for (std::int64_t i = 0; capacity > 0 && i < a.count; ++i) {
            check(fastOut[static_cast<std::size_t>(i)] == simpleOut[static_cast<std::size_t>(i)]);
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto* text = reinterpret_cast<const char*>(data);
    std::vector<char16_t> units(size / 2);
    for (std::size_t i = 0; i < units.size(); ++i) {
        units[i] = static_cast<char16_t>(data[2 * i] | (data[2 * i + 1] << 8));
    }
    const int wideExact =
        static_cast<int>(Utf8SimpleCodePage::toWide(text, size, false, nullptr, 0).count);
    const int narrowExact = static_cast<int>(
        Utf8SimpleCodePage::fromWide(units.data(), units.size(), false, nullptr, 0).count);
    for (const AsciiLevel level : supportedAsciiLevels()) {
        for (const bool strict : {false, true}) {
            compare<char16_t>(
                [&](char16_t* out, int capacity) {
                    return Utf8CodePage::toWideAtLevel(level, text, size, strict, out, capacity);
                },
                [&](char16_t* out, int capacity) {
                    return Utf8SimpleCodePage::toWide(text, size, strict, out, capacity);
                },
                wideExact);
            compare<char>(
                [&](char* out, int capacity) {
                    return Utf8CodePage::fromWideAtLevel(level, units.data(), units.size(), strict,
                                                         out, capacity);
                },
                [&](char* out, int capacity) {
                    return Utf8SimpleCodePage::fromWide(units.data(), units.size(), strict, out,
                                                        capacity);
                },
                narrowExact);
        }
    }
    return 0;
}
