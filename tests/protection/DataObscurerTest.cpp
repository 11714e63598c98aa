// The self-inverse obscuring rules of bytes, 16-bit characters and texts.
#include "protection/DataObscurer.h"

#include <gtest/gtest.h>

namespace {

TEST(DataObscurer, TheByteRuleSwapsHalvesAddsTheKeyAndSparesZeroAndTheQuote) {
    struct Case {
        unsigned in;
        int key;
        unsigned out;
    };
    // 'A' is 0x41 and swaps to 0x14. Key 3 is then XORed into both halves, as 0x33, which gives
    // 0x27; key 19 does the same because 19 & 15 is 3. With key 1, 0x11 would end as 0x11 ^ 0x11 =
    // 0, so it is left alone.
    const Case cases[] = {
        {'A', 0, 0x14},
        {0x14, 0, 'A'},
        {0x22, 7, 0x22},
        {0x00, 7, 0x00},
        {0x11, 1, 0x11} /* would become 0 */,
        {0x33, 1, 0x33} /* would become 0x22 */,
        {'A', 3, 0x14 ^ 0x33},
        {'A', 19, 0x14 ^ 0x33} /* only the low four bits count */,
        {0xF0, 0, 0x0F},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(static_cast<unsigned char>(
                      DataObscurer::ObscureUnobscureChar(static_cast<char>(c.in), c.key)),
                  c.out)
            << std::hex << c.in << " key " << std::dec << c.key;
    }
    // Tries all 16 keys with all 256 bytes. Keeping a byte that would turn into 0 or 0x22 does not
    // spoil the inverse: under key 1 the one input that would land on 0x11 is 0, which is itself
    // spared.
    for (int key = 0; key < 16; ++key) {
        for (unsigned byte = 0; byte < 256; ++byte) {
            const char once = DataObscurer::ObscureUnobscureChar(static_cast<char>(byte), key);
            ASSERT_TRUE(byte == 0 || byte == 0x22 || (once != 0 && once != '"')) << byte;
            // Plain char may be signed, so without the cast 0x80 could compare as -128 and not as
            // 128.
            ASSERT_EQ(static_cast<unsigned char>(DataObscurer::ObscureUnobscureChar(once, key)),
                      byte);
        }
    }
}

TEST(DataObscurer, TheWideRuleSwapsTheHalvesOfEachByte) {
    // The halves swap within each byte while the bytes keep their places: 0x41 0x42 becomes 0x14
    // 0x24, not 0x2414. A key of 1 is spread over all four halves as 0x1111.
    EXPECT_EQ(DataObscurer::ObscureUnobscureWchar(0x4142, 0), 0x1424);
    EXPECT_EQ(DataObscurer::ObscureUnobscureWchar(0x4142, 1), 0x1424 ^ 0x1111);
    EXPECT_EQ(DataObscurer::ObscureUnobscureWchar(0x1111, 1), 0x1111);
    EXPECT_EQ(DataObscurer::ObscureUnobscureWchar(0x0022, 5), 0x0022);
    // The counter is wider than 16 bits because a char16_t would wrap to 0 and the loop would not
    // end.
    for (unsigned unit = 0; unit < 0x10000; ++unit) {
        const char16_t once = DataObscurer::ObscureUnobscureWchar(static_cast<char16_t>(unit), 9);
        ASSERT_EQ(DataObscurer::ObscureUnobscureWchar(once, 9), unit);
        ASSERT_TRUE(unit == 0 || unit == 0x22 || (once != 0 && once != 0x22)) << unit;
    }
}

TEST(DataObscurer, TextsUseTheKeyOfTheirIndexPlusFive) {
    EXPECT_EQ(DataObscurer::ObscureUnobscureCXString(CXString()).GetLength(), 0);
    // The explicit length keeps the zero at index 12 and the 'B' behind it.
    const CXString text(u"AAAAAAAAAAAA\0B", 14);
    const CXString obscured = DataObscurer::ObscureUnobscureCXString(text);
    ASSERT_EQ(obscured.GetLength(), 14);
    // The key is index + 5 cut to four bits: index 10 gives 15, index 11 gives 16 and so 0, index
    // 13 gives 18 and so 2.
    EXPECT_EQ(obscured[0], DataObscurer::ObscureUnobscureWchar(u'A', 5));
    EXPECT_EQ(obscured[10], DataObscurer::ObscureUnobscureWchar(u'A', 15));
    EXPECT_EQ(obscured[11], DataObscurer::ObscureUnobscureWchar(u'A', 0));
    EXPECT_EQ(obscured[12], 0) << "zeros are part of the text and stay";
    EXPECT_EQ(obscured[13], DataObscurer::ObscureUnobscureWchar(u'B', 2));
    const CXString back = DataObscurer::ObscureUnobscureCXString(obscured);
    EXPECT_EQ(std::u16string(static_cast<const char16_t*>(back), 14),
              std::u16string(static_cast<const char16_t*>(text), 14));
}

} // namespace
