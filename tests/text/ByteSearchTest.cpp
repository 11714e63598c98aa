// CPString's byte search beside std::string::find on seeded random texts of a
// two-letter alphabet, so first and last bytes match at nearly every position
// and needles straddle every block boundary and the tail after the last block.
#include "text/CPString.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

namespace {

constexpr unsigned kNone = 0xFFFFFFFFu;

std::string randomText(std::mt19937& random, std::size_t size) {
    std::string text(size, 'a');
    for (char& byte : text) {
        byte = (random() % 4 == 0) ? 'b' : 'a';
    }
    return text;
}

TEST(ByteSearch, FindsWhatStdStringFindsFromEveryStart) {
    std::mt19937 random(11);
    for (int round = 0; round < 3000; ++round) {
        const std::string text = randomText(random, random() % 140);
        const std::string needle = randomText(random, 1 + random() % 40);
        const CPString haystack(text);
        const std::size_t start = random() % (text.size() + 2);
        const std::size_t expected = text.find(needle, start);
        const unsigned found =
            haystack.findUtf8RawBytes(needle.c_str(), SizeRawBytes32(static_cast<unsigned>(start)))
                .value();
        ASSERT_EQ(found, expected == std::string::npos ? kNone : expected)
            << "text " << text << ", needle " << needle << ", start " << start;
    }
}

TEST(ByteSearch, ANeedleAtTheVeryEndOrJustPastABlockIsFound) {
    for (const std::size_t size : {31u, 32u, 33u, 47u, 64u, 65u, 200u}) {
        for (const std::string needle : {"printer", "pr", "p\xC3\xA9r"}) {
            if (needle.size() > size) {
                continue;
            }
            std::string text(size - needle.size(), 'p');
            text += needle;
            EXPECT_EQ(CPString(text).findUtf8RawBytes(needle.c_str()).value(), size - needle.size())
                << "size " << size << ", needle " << needle;
            text.back() = 'x';
            EXPECT_EQ(CPString(text).findUtf8RawBytes(needle.c_str()).value(), kNone)
                << "size " << size << ", needle " << needle;
        }
    }
}

} // namespace
