// Long well-formed UTF-8 of sequences of every length in random order, so the
// block decoders meet every pattern of sequence ends (runs of one length, and
// lengths changing at every position of a block and window), beside the
// reference encodings of the same scalar values; then the same text with one
// byte damaged, which must fail the strict conversion.
#include "platform/text/CodePage.h"

#include "support/Utf8Oracle.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

namespace {

std::u16string widen(const std::string& bytes, win::DWORD flags) {
    const int size = win::MultiByteToWideChar(win::CP_UTF8, flags, bytes.data(),
                                              static_cast<int>(bytes.size()), nullptr, 0);
    std::u16string text(static_cast<std::size_t>(size), u'\0');
    if (size != 0) {
        win::MultiByteToWideChar(win::CP_UTF8, flags, bytes.data(), static_cast<int>(bytes.size()),
                                 text.data(), size);
    }
    return text;
}

// A scalar value whose encoding has the given length (1 to 4).
char32_t scalarOfLength(std::mt19937& random, int length) {
    static constexpr char32_t kLow[] = {0, 0x80, 0x800, 0x10000};
    static constexpr char32_t kHigh[] = {0x7F, 0x7FF, 0xFFFF, 0x10FFFF};
    for (;;) {
        const char32_t c = kLow[length - 1] + random() % (kHigh[length - 1] - kLow[length - 1] + 1);
        if (corvane::testing::isScalarValue(c)) {
            return c;
        }
    }
}

TEST(Utf8MixedLengthDecoding, EveryMixOfSequenceLengthsDecodesAsTheReferenceDoes) {
    std::mt19937 random(31);
    for (int round = 0; round < 2000; ++round) {
        // Some texts hold only short sequences, some every length.
        const int longest = 2 + round % 3;
        std::string bytes;
        std::u16string expected;
        const std::size_t size = 36 + random() % 300;
        while (bytes.size() < size) {
            const char32_t c = scalarOfLength(random, 1 + static_cast<int>(random() % longest));
            bytes += corvane::testing::oracleUtf8(c);
            expected += corvane::testing::oracleUtf16(c);
        }
        ASSERT_TRUE(widen(bytes, win::MB_ERR_INVALID_CHARS) == expected) << "round " << round;

        std::string damaged = bytes;
        damaged[random() % damaged.size()] = static_cast<char>(0xFF);
        EXPECT_TRUE(widen(damaged, win::MB_ERR_INVALID_CHARS).empty()) << "round " << round;
    }
}

} // namespace
