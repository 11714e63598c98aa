/*
 * Tests Base64 encoding and decoding against known texts and against a simple reference encoder.
 * The helpers encode and decode wrap the size protocol of the calls, where size carries the
 * capacity in and the count out, and check that each call succeeds. Random inputs go through both
 * helpers, so the text is compared with the reference and the bytes with the original. Further
 * cases fix the limits: refused arguments, oversized input, stray characters and buffers that are
 * too small.
 */
#include "hosting/utilities/KelvoUtilities.h"

#include "errors/ExceptionClasses.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace {

using KelvoUtilities::kBase64FlagNoCrLf;
using KelvoUtilities::kBase64FlagNoPad;
using Bytes = std::vector<unsigned char>;

// A plain reference: the RFC 4648 text of the bytes, one line, with padding.
std::u16string referenceBase64(const Bytes& bytes) {
    static const char* alphabet =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::u16string text;
    for (std::size_t i = 0; i < bytes.size(); i += 3) {
        // Packs up to three bytes into 24 bits, with absent bytes as zero, and cuts them into four
        // 6-bit indexes. FB FF becomes 0xFBFF00, hence 62, 63, 60 and a pad: "+/8=".
        unsigned value = unsigned{bytes[i]} << 16;
        if (i + 1 < bytes.size()) {
            value |= unsigned{bytes[i + 1]} << 8;
        }
        if (i + 2 < bytes.size()) {
            value |= bytes[i + 2];
        }
        text += static_cast<char16_t>(alphabet[(value >> 18) & 63]);
        text += static_cast<char16_t>(alphabet[(value >> 12) & 63]);
        text += i + 1 < bytes.size() ? static_cast<char16_t>(alphabet[(value >> 6) & 63]) : u'=';
        text += i + 2 < bytes.size() ? static_cast<char16_t>(alphabet[value & 63]) : u'=';
    }
    return text;
}

// What the encoder writes under flags, built from the reference: CR LF after
// every complete 76-character line of whole groups; the tail characters of a
// final 1 or 2 bytes follow without a break of their own.
std::u16string expectedText(const Bytes& bytes, win::DWORD flags) {
    const std::u16string plain = referenceBase64(bytes);
    // Integer division drops the incomplete group: 58 bytes give 19 * 4 = 76 characters, and the
    // rest belongs to the tail.
    const std::size_t wholeGroupCharacters = bytes.size() / 3 * 4;
    std::u16string body = plain.substr(0, wholeGroupCharacters);
    std::u16string tail = plain.substr(wholeGroupCharacters);
    if ((flags & kBase64FlagNoPad) != 0) {
        // With an empty tail the search gives npos, and npos + 1 wraps to 0, so nothing is erased.
        tail.erase(tail.find_last_not_of(u'=') + 1);
    }
    if ((flags & kBase64FlagNoCrLf) != 0) {
        return body + tail;
    }
    std::u16string broken;
    for (std::size_t i = 0; i < body.size(); i += 76) {
        broken += body.substr(i, 76);
        // Only a full line gets a break: a body of 80 characters has one after the first 76 and
        // none after the remaining 4.
        if (i + 76 <= body.size()) {
            broken += u"\r\n";
        }
    }
    return broken + tail;
}

std::u16string encode(const Bytes& bytes, win::DWORD flags) {
    int size = KelvoUtilities::Base64EncodeGetRequiredLength(static_cast<int>(bytes.size()), flags);
    std::u16string text(static_cast<std::size_t>(size), u'#');
    // An empty vector may return a null pointer, which the encoder refuses even for zero bytes, so
    // a real address stands in.
    const unsigned char dummy = 0;
    EXPECT_EQ(KelvoUtilities::Base64Encode(bytes.empty() ? &dummy : bytes.data(),
                                           static_cast<int>(bytes.size()), text.data(), &size,
                                           flags),
              1);
    text.resize(static_cast<std::size_t>(size));
    return text;
}

Bytes decode(const std::u16string& text) {
    // Decoding yields fewer bytes than characters, so this is ample; the extra byte keeps the
    // buffer non-empty for an empty text.
    Bytes bytes(text.size() + 1, 0xEE);
    int size = static_cast<int>(bytes.size());
    EXPECT_EQ(KelvoUtilities::Base64Decode(text.data(), static_cast<int>(text.size()), bytes.data(),
                                           &size),
              1);
    bytes.resize(static_cast<std::size_t>(size));
    return bytes;
}

Bytes bytesOfText(const char* text) {
    return Bytes(text, text + std::char_traits<char>::length(text));
}

TEST(Base64Encode, WritesTheKnownTexts) {
    EXPECT_EQ(encode(bytesOfText("abc"), 0), u"YWJj");
    EXPECT_EQ(encode(Bytes{}, 0), u"");
    EXPECT_EQ(encode(Bytes{0x41}, 0), u"QQ==");
    EXPECT_EQ(encode(Bytes{0x41}, kBase64FlagNoPad), u"QQ");
    EXPECT_EQ(encode(Bytes{0xFB, 0xFF}, 0), u"+/8=");

    // 57 bytes are 19 groups, exactly 76 characters, so the break follows at once and makes 78. A
    // 58th byte adds four more characters after the break: 76 + 2 + 4 = 82.
    const Bytes line(57, 'a');
    const std::u16string oneLine = encode(line, 0);
    ASSERT_EQ(oneLine.size(), 78u);
    EXPECT_EQ(oneLine.substr(76), u"\r\n");
    const std::u16string overflowing = encode(Bytes(58, 'a'), 0);
    ASSERT_EQ(overflowing.size(), 82u);
    EXPECT_EQ(overflowing.substr(76, 2), u"\r\n");
    EXPECT_EQ(overflowing.substr(80), u"==");
    EXPECT_EQ(encode(line, kBase64FlagNoCrLf).size(), 76u);
}

TEST(Base64Encode, RequiredLengthsFollowTheFlags) {
    struct Case {
        int bytes;
        win::DWORD flags;
        int required;
    };
    // The required length is an upper bound. 57 bytes ask for 80 although 78 are written, and
    // leaving out the padding doesn't lower the figure: one byte still asks for 4 and uses 2.
    for (const Case& c : std::vector<Case>{{3, 0, 6},
                                           {3, kBase64FlagNoCrLf, 4},
                                           {57, 0, 80},
                                           {57, kBase64FlagNoCrLf, 76},
                                           {1, 0, 6},
                                           {1, kBase64FlagNoPad | kBase64FlagNoCrLf, 4},
                                           {0, 0, 2},
                                           {0, kBase64FlagNoCrLf, 0}}) {
        EXPECT_EQ(KelvoUtilities::Base64EncodeGetRequiredLength(c.bytes, c.flags), c.required)
            << c.bytes << " bytes, flags " << c.flags;
    }
    EXPECT_EQ(KelvoUtilities::Base64DecodeGetRequiredLength(17), 17);
}

TEST(Base64Encode, MatchesTheReferenceOnRandomInput) {
    // The fixed seed makes a failing input come back on every run.
    std::mt19937 random(20240611);
    // Lengths 0 to 399 cover each remainder modulo 3 and reach 532 characters, which is seven full
    // lines.
    for (int n = 0; n < 400; ++n) {
        Bytes bytes(static_cast<std::size_t>(n));
        for (auto& b : bytes) {
            b = static_cast<unsigned char>(random());
        }
        for (win::DWORD flags = 0; flags < 4; ++flags) {
            const std::u16string text = encode(bytes, flags);
            EXPECT_EQ(text, expectedText(bytes, flags)) << n << " bytes, flags " << flags;
            EXPECT_LE(static_cast<int>(text.size()),
                      KelvoUtilities::Base64EncodeGetRequiredLength(n, flags));
            EXPECT_EQ(decode(text), bytes) << n << " bytes, flags " << flags;
        }
    }
}

TEST(Base64Encode, RefusesBadArgumentsWithoutWriting) {
    const Bytes bytes = bytesOfText("abc");
    std::u16string text(10, u'#');
    // "YWJj" itself would fit in 5, but the capacity is held against the required length, so the
    // call is refused and size stays as it was.
    int size = 5; // required is 6
    EXPECT_EQ(KelvoUtilities::Base64Encode(bytes.data(), 3, text.data(), &size, 0), 0);
    EXPECT_EQ(size, 5);
    EXPECT_EQ(text, std::u16string(10, u'#'));
    size = 10;
    EXPECT_EQ(KelvoUtilities::Base64Encode(nullptr, 0, text.data(), &size, 0), 0);
    EXPECT_EQ(KelvoUtilities::Base64Encode(bytes.data(), 3, nullptr, &size, 0), 0);
    EXPECT_EQ(KelvoUtilities::Base64Encode(bytes.data(), 3, text.data(), nullptr, 0), 0);
    EXPECT_EQ(KelvoUtilities::Base64Encode(bytes.data(), -1, text.data(), &size, 0), 0);
    EXPECT_EQ(size, 10);
}

TEST(Base64Encode, RefusesMoreThanAQuarterOfIntMax) {
    // 536870911 is INT_MAX / 4 rounded down, the largest length accepted. It makes 178956971
    // groups, the last one incomplete, and so 715827884 characters.
    EXPECT_EQ(KelvoUtilities::Base64EncodeGetRequiredLength(536870911, kBase64FlagNoCrLf),
              715827884);
    try {
        KelvoUtilities::Base64EncodeGetRequiredLength(536870912, 0);
        FAIL() << "no exception";
    } catch (const CPExceptionInvalidArgument& e) {
        EXPECT_STREQ(e.getExceptionMessage(), "nCbSrcLen exceeded INT_MAX/4");
        EXPECT_STREQ(e.getExceptionLocationFunctionName(),
                     "KelvoUtilities::Base64EncodeGetRequiredLength");
    }
    const unsigned char byte = 0;
    char16_t text[4];
    int size = 4;
    // The source is a single byte, so the length has to be rejected before any input is read.
    EXPECT_THROW(KelvoUtilities::Base64Encode(&byte, 536870912, text, &size, 0),
                 CPExceptionInvalidArgument);
    // A negative length throws here, whereas Base64Encode answers it with 0.
    EXPECT_THROW(KelvoUtilities::Base64EncodeGetRequiredLength(-1, 0), CPExceptionInvalidArgument);
}

TEST(Base64Decode, IsLenientAboutPaddingBreaksAndStrayCharacters) {
    const Bytes abc = bytesOfText("abc");
    // Each text holds the same four letters. Blanks, breaks, padding and characters outside the
    // alphabet are skipped, even in the middle of a group.
    for (const std::u16string& text : {std::u16string(u"YWJj"), std::u16string(u"YW Jj\r\n=="),
                                       std::u16string(u"Y.W-J*j"), std::u16string(u"YWJj\u00E9")}) {
        EXPECT_EQ(decode(text), abc);
    }
    // Two characters carry 12 bits, enough for one byte, so missing padding does no harm.
    EXPECT_EQ(decode(u"QQ"), Bytes{0x41});
    EXPECT_EQ(decode(u"YWJjZ"), abc); // a lone character after whole groups adds no byte
    EXPECT_EQ(decode(u""), Bytes{});
    EXPECT_EQ(decode(std::u16string(u"YWJj\0ZGVm", 9)), abc); // NUL at a group start ends
    EXPECT_EQ(decode(std::u16string(u"YW\0Jj", 5)), abc);     // NUL inside a group is skipped
}

// When the bytes don't fit, the call returns 0 but still counts to the end and leaves the full
// size needed in size. A caller can therefore ask with a null buffer first and allocate
// afterwards.
TEST(Base64Decode, ReportsTheSizeWhenTheBytesDoNotFit) {
    const std::u16string text = u"YW Jj\r\n==";
    Bytes bytes(2, 0xEE);
    int size = 2;
    EXPECT_EQ(KelvoUtilities::Base64Decode(text.data(), static_cast<int>(text.size()), bytes.data(),
                                           &size),
              0);
    EXPECT_EQ(size, 3);
    EXPECT_EQ(bytes, (Bytes{0xEE, 0xEE})); // a group is written whole or not at all

    size = 0;
    EXPECT_EQ(
        KelvoUtilities::Base64Decode(text.data(), static_cast<int>(text.size()), nullptr, &size),
        0);
    EXPECT_EQ(size, 3);

    const std::u16string twoGroups = u"YWJjZGVm";
    bytes.assign(4, 0xEE);
    // Room for the first group only: its three bytes are written, the fourth place keeps its
    // filler, and size still reports all 6.
    size = 4;
    EXPECT_EQ(KelvoUtilities::Base64Decode(twoGroups.data(), 8, bytes.data(), &size), 0);
    EXPECT_EQ(size, 6);
    EXPECT_EQ(bytes, (Bytes{'a', 'b', 'c', 0xEE}));

    EXPECT_EQ(KelvoUtilities::Base64Decode(nullptr, 4, bytes.data(), &size), 0);
    EXPECT_EQ(KelvoUtilities::Base64Decode(text.data(), 4, bytes.data(), nullptr), 0);
}

} // namespace
