// The throw sites of the UTF-8 layer, CPStringUtils and CPString as the
// exception facility's host sees them: the class-name text it is given as the
// title, and the message and function text the exception carries. The title
// of CPStringUtils' own raise names the utf8 namespace; the UTF-8 layer's do
// not.
#include "errors/ExceptionClasses.h"
#include "errors/MockExceptionFacilityHost.h"
#include "errors/Utf8Exceptions.h"
#include "text/CPString.h"
#include "text/CPStringUtils.h"
#include "text/format/FormatStringBuffer.h"
#include "text/format/InternalKelvoCP.h"
#include "text/utf8/Checked.h"
#include "text/utf8/Iterator.h"

#include "support/HexBytes.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <iterator>
#include <string>

namespace {

using corvane::testing::hexBytes;
using corvane::testing::hexUnits;
using corvane::testing::MockExceptionFacilityHost;
using corvane::testing::ScopedGlobalExceptionFacilityHost;
using ::testing::HasSubstr;
using ::testing::Return;
using ::testing::StrEq;
using ::testing::StrictMock;

// One row: a call that must throw, and what the host and the exception should then report.
struct ThrowSiteCase {
    const char* what;
    std::function<void()> raise;
    const char* classNameText;
    int code; // of the class thrown
    const char* function;
    // Matched as a part of the text the host receives, but compared in full with the exception's
    // own message.
    std::string message;
};

// Decodes a single code point from the start of the bytes, which is enough to reach the fault in
// each row.
void next(const char* hex) {
    const std::string bytes = hexBytes(hex);
    const char* position = bytes.data();
    utf8::next(position, bytes.data() + bytes.size());
}

// Starts at the end and steps back once, with the first byte as the limit. For an empty string
// both pointers are equal, which gives the "already at the beginning" case.
void prior(const char* hex) {
    const std::string bytes = hexBytes(hex);
    const char* position = bytes.data() + bytes.size();
    utf8::prior(position, bytes.data());
}

void utf16to8(const char* units) {
    const std::u16string text = hexUnits(units);
    std::string bytes;
    utf8::utf16to8(text.begin(), text.end(), std::back_inserter(bytes));
}

// Invalid sequences would be replaced by '?', but a sequence cut off by the end of the input
// throws instead, as the row with 61 E2 82 shows.
void repair(const char* hex) {
    const std::string bytes = hexBytes(hex);
    std::string repaired;
    bool status = true;
    utf8::replace_invalid_and_status(bytes.begin(), bytes.end(), std::back_inserter(repaired), U'?',
                                     status);
}

// One more than 2147483647, the largest 32-bit int. The rows pass it with a one-character text, so
// the length must be refused before any of the text is read.
constexpr std::uint64_t kTooLong = 0x80000000ull;
constexpr const char* kTooLongMessage =
    "Input string too long: size_t-length doesn't fit into int.";

TEST(TextThrowSites, TheHostSeesTheClassNameTextAndTheExceptionItsFunctionAndMessage) {
    std::string range = "ab";
    char* const first = range.data();
    char* const last = first + range.size();
    // Holds the same characters at another address, so iterators over the two strings have equal
    // contents but different ranges.
    std::string copy = range;
    // Three code points in four bytes, since C3 A9 encodes a single character; code point and byte
    // positions therefore differ after it.
    const CPString accented(hexBytes("61 C3 A9 62"));
    InternalKelvoCP::FormatStringBuffer<1024> buffer;

    // The byte rows each break one UTF-8 rule: C0 80 is an overlong form, ED A0 80 encodes the
    // surrogate D800, E2 82 is a three-byte sequence without its last byte, and 80 80 has
    // continuation bytes with no lead. The UTF-16 rows cover a lead surrogate at the end, one
    // followed by an ordinary unit, and a trail surrogate alone. Messages that contain addresses
    // are formatted while the table is built, before a mock host is installed.
    const ThrowSiteCase cases[] = {
        {"next C0 80", [] { next("C0 80"); }, "CPExceptionInvalidUtf8", 1002, "utf8::next",
         "validate_next() reported UTF-8 error code."},
        {"next ED A0 80", [] { next("ED A0 80"); }, "CPExceptionInvalidCodePoint", 1001,
         "utf8::next", "validate_next() reported INVALID_CODE_POINT."},
        {"next E2 82", [] { next("E2 82"); }, "CPExceptionNotEnoughRoom", 1004, "utf8::next",
         "validate_next() reported NOT_ENOUGH_ROOM."},
        {"prior at the start", [] { prior(""); }, "CPExceptionNotEnoughRoom", 1004, "utf8::prior",
         "Already at the beginning."},
        {"prior 80 80", [] { prior("80 80"); }, "CPExceptionInvalidUtf8", 1002, "utf8::prior",
         "No lead byte in the sequence."},
        {"append D800",
         [] {
             // D800 is a surrogate, which has no valid UTF-8 encoding, so nothing can be appended
             // for it.
             std::string bytes;
             utf8::append(char32_t{0xD800}, std::back_inserter(bytes));
         },
         "CPExceptionInvalidCodePoint", 1001, "utf8::append", "Code point can't be appended."},
        {"utf16to8 D800", [] { utf16to8("D800"); }, "CPExceptionInvalidUtf16", 1003,
         "utf8::utf16to8", "Reached the end of the character sequence. No trail surrogate."},
        {"utf16to8 D800 0041", [] { utf16to8("D800 0041"); }, "CPExceptionInvalidUtf16", 1003,
         "utf8::utf16to8",
         "Expected this to be a trail surrogate, but is_trail_surrogate() failed."},
        {"utf16to8 DC00", [] { utf16to8("DC00"); }, "CPExceptionInvalidUtf16", 1003,
         "utf8::utf16to8", "Found a lone trail surrogate."},
        {"replace_invalid_and_status 61 E2 82", [] { repair("61 E2 82"); },
         "CPExceptionNotEnoughRoom", 1004, "utf8::replace_invalid_and_status",
         "validate_next() reported NOT_ENOUGH_ROOM."},
        {"iterator past its range", [&] { utf8::iterator<char*>(last + 1, first, last); },
         "CPExceptionOutOfRange", 4, "utf8::iterator<char *>::iterator",
         InternalKelvoCP::formatToCPString(
             "Invalid utf-8 iterator position. it (0x%p) not in range (0x%p - 0x%p)",
             static_cast<const void*>(last + 1), static_cast<const void*>(first),
             static_cast<const void*>(last))
             .utf8StdString()},
        {"iterators of two ranges",
         [&] {
             // Only the throw matters, so the cast discards the comparison's result.
             static_cast<void>(utf8::iterator<char*>(first, first, last) ==
                               utf8::iterator<char*>(copy.data(), copy.data(), copy.data() + 2));
         },
         "CPExceptionOutOfRange", 4, "utf8::iterator<char *>::operator ==",
         InternalKelvoCP::formatToCPString(
             "Comparing utf-8 iterators defined with different ranges (0x%p - 0x%p) (0x%p - "
             "0x%p)",
             static_cast<const void*>(first), static_cast<const void*>(last),
             static_cast<const void*>(copy.data()), static_cast<const void*>(copy.data() + 2))
             .utf8StdString()},
        {"narrowToStdString too long", [] { CPStringUtils::narrowToStdString(u"a", kTooLong); },
         "utf8::CPExceptionNotEnoughRoom", 1004, "CPStringUtils::narrowToStdString",
         kTooLongMessage},
        {"narrowAndAppend too long",
         [&] { CPStringUtils::narrowAndAppend(buffer, u"a", kTooLong); },
         "utf8::CPExceptionNotEnoughRoom", 1004, "CPStringUtils::narrowAndAppend", kTooLongMessage},
        {"widenTo_wstring too long", [] { CPStringUtils::widenTo_wstring("a", kTooLong); },
         "utf8::CPExceptionNotEnoughRoom", 1004, "CPStringUtils::widenTo_wstring", kTooLongMessage},
        {"erase by code points",
         [&] {
             // Works on a copy, which leaves accented intact for the later rows. Code points are
             // numbered 0 to 2, so 3 is just past the last. The expected literal is split before
             // "b" because the hex escape would otherwise take that letter as another digit.
             CPString text = accented;
             text.erase(SizeCodePoints32(3), SizeCodePoints32(1));
         },
         "CPExceptionOutOfRange", 4, "CPString::erase",
         "invalid string position, 3! There are 3 code points in this string: a\xC3\xA9"
         "b"},
        {"erase by raw bytes",
         [&] {
             CPString text = accented;
             // Byte 3 exists, but two bytes from there would reach 5 in a string of 4, so the
             // message names the count as well as the position.
             text.erase(SizeRawBytes32(3), SizeRawBytes32(2));
         },
         "CPExceptionOutOfRange", 4, "CPString::erase",
         "invalid byte index string position, 3, and count, 2! There are 4 raw bytes in this "
         "string: a\xC3\xA9"
         "b"},
        {"insert by code points",
         [&] {
             CPString text = accented;
             // The string ends at code point position 3, so 4 lies beyond the end, although it
             // would be the end if counted in bytes.
             text.insert(SizeCodePoints32(4), "x");
         },
         "CPExceptionOutOfRange", 4, "CPString::insert",
         "invalid string position, 4! There are 3 code points in this string: a\xC3\xA9"
         "b"},
        {"insert by raw bytes",
         [&] {
             CPString text = accented;
             // The end in bytes is 4, so 5 is the first position beyond it.
             text.insert(SizeRawBytes32(5), "x");
         },
         "CPExceptionOutOfRange", 4, "CPString::insert",
         "invalid byte index string position, 5! There are 4 raw bytes in this string: a\xC3\xA9"
         "b"},
    };
    for (const ThrowSiteCase& c : cases) {
        // A fresh strict mock for each row makes any host call other than the expected one a
        // failure. It is declared before useHost, which is destroyed first and so never outlives
        // the host it was given.
        StrictMock<MockExceptionFacilityHost> host;
        const ScopedGlobalExceptionFacilityHost useHost(host);
        // Exactly one call is expected. The check at the end of the loop body settles it within
        // the row, so a missing call is not blamed on a later one.
        EXPECT_CALL(host, allowForExceptionDebugOnThrow(StrEq(c.classNameText),
                                                        HasSubstr(c.message.c_str())))
            .WillOnce(Return(false));
        try {
            c.raise();
            // Records the failure without leaving the test, so the remaining rows still run.
            ADD_FAILURE() << "no exception: " << c.what;
        } catch (const CPException& e) {
            // The handler catches the common base class, so the numeric code is what tells the
            // thrown classes apart.
            EXPECT_EQ(e.getExceptionTypeByNumericCode(), c.code) << c.what;
            EXPECT_EQ(e.getExceptionMessage(), c.message) << c.what;
            EXPECT_STREQ(e.getExceptionLocationFunctionName(), c.function) << c.what;
        }
        ::testing::Mock::VerifyAndClearExpectations(&host);
    }
}

} // namespace
