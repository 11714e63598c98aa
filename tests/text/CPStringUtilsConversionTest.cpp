/*
 * Checks the conversions between UTF-8, UTF-16 and UTF-32 against exact bytes, units, exception
 * types and messages. The strict forms raise on malformed or overlong input, while those ending in
 * ForLowLevelUtilities substitute, decode unchecked or return an empty text. Two guards steer the
 * tests: ScopedFailure makes a named Windows call fail so that the fallback runs, and
 * ScopedUnitTestScope makes the strict forms that use Windows report such a failure as
 * std::runtime_error. Both are bound to their block, so a test that needs both behaviours checks
 * the ordinary one first or puts a failure in a block of its own.
 */
#include "errors/Utf8Exceptions.h"
#include "platform/WinError.h"
#include "platform/machine/FaultInjection.h"
#include "text/CPStringUtils.h"
#include "text/format/FormatStringBuffer.h"

#include "support/CaptureException.h"
#include "support/FreshMachine.h"
#include "support/HexBytes.h"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <utility>

namespace {

using corvane::testing::captureException;
using corvane::testing::hexBytes;
using corvane::testing::hexUnits;
using corvane::testing::ScopedUnitTestScope;
using corvane::testing::toHex;
using win::machine::ScopedFailure;
using Buffer = InternalKelvoCP::FormatStringBuffer<1024>;

// Searching backwards from position 0 leaves only the start to compare, so a prefix found later in
// the text does not count and the rest is not scanned.
bool startsWith(const std::string& text, const std::string& prefix) {
    return text.rfind(prefix, 0) == 0;
}

// The units in a block of exactly their size, so that the address sanitizer
// sees any read past them.
std::unique_ptr<char16_t[]> exactUnits(const std::u16string& units) {
    auto block = std::make_unique<char16_t[]>(units.size());
    std::copy(units.begin(), units.end(), block.get());
    return block;
}

// The fallback notices the error at the unit after D800, where a trail surrogate had to follow.
// The exception therefore carries 0x0042, the unit that failed the test, and not the lead
// surrogate before it.
TEST(CPStringUtilsNarrowing, AnUnpairedSurrogateRaisesFromTheFallbackWithTheUnit) {
    const std::u16string units = hexUnits("0041 D800 0042");
    const auto e = captureException<utf8::CPExceptionInvalidUtf16>(
        [&] { CPStringUtils::narrowToStdString(units); });
    ASSERT_TRUE(e);
    EXPECT_STREQ(e->getExceptionMessage(),
                 "Expected this to be a trail surrogate, but is_trail_surrogate() failed.");
    EXPECT_EQ(e->unit(), 0x0042);
    EXPECT_EQ(e->getLastErrorValue(), win::ERROR_NO_UNICODE_TRANSLATION);
    EXPECT_THROW(CPStringUtils::narrowToStdString(units.c_str()), utf8::CPExceptionInvalidUtf16);

    // From here to the end of the test the same input is reported as std::runtime_error, so the
    // checks for the typed exception have to come before this line.
    const ScopedUnitTestScope inUnitTest;
    const auto report =
        captureException<std::runtime_error>([&] { CPStringUtils::narrowToStdString(units); });
    ASSERT_TRUE(report);
    EXPECT_TRUE(startsWith(report->what(), "Error converting wchar_t to char *: "))
        << report->what();
}

TEST(CPStringUtilsNarrowing, TheLenientFormSubstitutesAndNeverRaises) {
    const std::u16string units = hexUnits("0041 D800 0042");
    // EF BF BD is U+FFFD in UTF-8. It stands for the lone D800 only; the B after it is kept.
    EXPECT_EQ(toHex(CPStringUtils::narrowToStdStringForLowLevelUtilities(units)), "41 EF BF BD 42");
    const ScopedUnitTestScope inUnitTest;
    EXPECT_EQ(toHex(CPStringUtils::narrowToStdStringForLowLevelUtilities(units.c_str(), 3)),
              "41 EF BF BD 42");
}

TEST(CPStringUtilsNarrowing, EmptyInputsGiveTheEmptyText) {
    // A zero as the first unit makes the text empty even when a count of 5 is given. A zero
    // further in is kept if a count comes with it, as the last check of this test shows.
    const char16_t startsWithZero[] = {0, u'a', u'b', u'c', u'd', 0};
    EXPECT_EQ(CPStringUtils::narrowToStdString(static_cast<const char16_t*>(nullptr)), "");
    EXPECT_EQ(CPStringUtils::narrowToStdString(u""), "");
    EXPECT_EQ(CPStringUtils::narrowToStdString(startsWithZero, 5), "");
    EXPECT_EQ(CPStringUtils::narrowToStdString(std::u16string()), "");
    EXPECT_EQ(CPStringUtils::narrowToStdStringForLowLevelUtilities(nullptr, 5), "");
    // A count of zero reads nothing, not even the first unit.
    EXPECT_EQ(CPStringUtils::narrowToStdString(u"abc", 0), "");
    EXPECT_EQ(CPStringUtils::narrowToStdString(u"a\u00E9\U0001F600"), "a\xC3\xA9\xF0\x9F\x98\x80");
    EXPECT_EQ(CPStringUtils::narrowToStdString(u"ab\0cd", 5), std::string("ab\0cd", 5));
}

TEST(CPStringUtilsNarrowing, NarrowUsesTheUtf8LayerWithoutWindows) {
    const std::u16string loneTrail = hexUnits("DC00");
    const ScopedUnitTestScope inUnitTest; // a Windows failure would be reported here
    const auto e =
        captureException<utf8::CPExceptionInvalidUtf16>([&] { CPStringUtils::narrow(loneTrail); });
    ASSERT_TRUE(e);
    EXPECT_STREQ(e->getExceptionMessage(), "Found a lone trail surrogate.");
    EXPECT_EQ(e->unit(), 0xDC00);
    EXPECT_THROW(CPStringUtils::narrow(loneTrail.c_str()), utf8::CPExceptionInvalidUtf16);
    // The same input in the same scope gives a different type here, because this form goes through
    // Windows first and narrow does not.
    EXPECT_THROW(CPStringUtils::narrowToStdString(loneTrail), std::runtime_error);
}

TEST(CPStringUtilsNarrowing, Utf32ValuesAreEncodedStrictlyOrUnchecked) {
    EXPECT_EQ(CPStringUtils::narrow(U'\u20AC'), CPString("\xE2\x82\xAC"));
    // A std::u32string brings its length, so the zero in the middle survives; the bare pointer in
    // the next check ends at that zero and gives only "a".
    EXPECT_EQ(CPStringUtils::narrowToStdString(std::u32string(U"a\0b", 3)), std::string("a\0b", 3));
    EXPECT_EQ(CPStringUtils::narrowToStdString(U"a\0b"), "a");
    EXPECT_EQ(CPStringUtils::narrowToStdString(static_cast<const char32_t*>(nullptr)), "");
    const auto e = captureException<utf8::CPExceptionInvalidCodePoint>(
        [] { CPStringUtils::narrowToStdString(char32_t{0xD800}); });
    ASSERT_TRUE(e);
    EXPECT_STREQ(e->getExceptionMessage(), "Code point can't be appended.");
    // Encoded without a check, D800 splits into the bits 1101, 100000 and 000000, which give ED,
    // A0 and 80.
    EXPECT_EQ(toHex(CPStringUtils::narrowToStdStringForLowLevelUtilities(char32_t{0xD800})),
              "ED A0 80");
    EXPECT_EQ(
        CPStringUtils::narrowToStdStringForLowLevelUtilities(static_cast<const char32_t*>(nullptr)),
        "");
}

TEST(CPStringUtilsNarrowing, TooLongTextsRaiseInTheStandardFormsOnly) {
    const char16_t units[] = u"abc";
    // One more than the largest int, 0x7FFFFFFF. The arrays passed with it hold only a few units,
    // so the length has to be refused before anything is read.
    const std::uint64_t tooLong = 0x80000000ull;
    const auto narrowing = captureException<utf8::CPExceptionNotEnoughRoom>(
        [&] { CPStringUtils::narrowToStdString(units, tooLong); });
    ASSERT_TRUE(narrowing);
    EXPECT_STREQ(narrowing->getExceptionMessage(),
                 "Input string too long: size_t-length doesn't fit into int.");
    EXPECT_STREQ(narrowing->getExceptionLocationFunctionName(), "CPStringUtils::narrowToStdString");
    Buffer buffer;
    const auto appending = captureException<utf8::CPExceptionNotEnoughRoom>(
        [&] { CPStringUtils::narrowAndAppend(buffer, units, tooLong); });
    ASSERT_TRUE(appending);
    EXPECT_STREQ(appending->getExceptionLocationFunctionName(), "CPStringUtils::narrowAndAppend");
    const auto widening = captureException<utf8::CPExceptionNotEnoughRoom>(
        [&] { CPStringUtils::widenTo_wstring("abc", tooLong); });
    ASSERT_TRUE(widening);
    EXPECT_STREQ(widening->getExceptionLocationFunctionName(), "CPStringUtils::widenTo_wstring");

    // The lenient forms refuse the same length without raising: they return an empty text or
    // append nothing. The buffer's count of 0 also covers the strict append that raised earlier.
    EXPECT_EQ(CPStringUtils::narrowToStdStringForLowLevelUtilities(units, tooLong), "");
    EXPECT_TRUE(CPStringUtils::widenTo_wstringForLowLevelUtilities("abc", tooLong).empty());
    CPStringUtils::narrowAndAppendForLowLevelUtilities(buffer, units, tooLong);
    EXPECT_EQ(buffer.getUsedCount(), 0u);
}

// When Windows fails, the lenient narrowing converts unit by unit: a lead
// surrogate takes the next unit as its trail, but a lead surrogate at the very
// end stands for itself and nothing after the input is read.
TEST(CPStringUtilsNarrowing, LenientFallbackNeverReadsPastALeadSurrogateAtTheEnd) {
    // The pair D83D DE00 goes through the same sum as the D800 0041 case: D83D x 400 + DE00 =
    // 361D200 in hex, less 35FDC00 gives 1F600, so the unchecked formula is right for a
    // well-formed pair. DC00 is no lead surrogate, so it takes no partner and 0061 is converted on
    // its own.
    const struct {
        const char* units;
        const char* bytes;
    } cases[] = {
        {"0041 D800", "41 ED A0 80"},
        {"D800 0041", "E2 91 81"}, // (D800 x 1024) + 41 - 35FDC00 = 2441
        {"D83D DE00", "F0 9F 98 80"},
        {"DC00 0061", "ED B0 80 61"},
    };
    for (const auto& c : cases) {
        const std::u16string units = hexUnits(c.units);
        const auto exact = exactUnits(units);
        // Armed inside the loop so that each case meets a failing call of its own and takes the
        // unit-by-unit path.
        const ScopedFailure failure("WideCharToMultiByte", win::ERROR_NOT_ENOUGH_MEMORY);
        EXPECT_EQ(
            toHex(CPStringUtils::narrowToStdStringForLowLevelUtilities(exact.get(), units.size())),
            c.bytes)
            << c.units;
    }
}

// Outside the scope the failure stays hidden, because the fallback converts the text and the
// caller gets the right result. Inside it the same failure becomes an exception, even though the
// text is well formed.
TEST(CPStringUtilsNarrowing, AFailedWindowsCallIsReportedInsideAUnitTestScopeOnly) {
    {
        const ScopedFailure failure("WideCharToMultiByte", win::ERROR_ACCESS_DENIED);
        EXPECT_EQ(CPStringUtils::narrowToStdString(u"fine"), "fine");
    }
    const ScopedUnitTestScope inUnitTest;
    // Unlike the next test, this one gives no number of failures. The report narrows the system's
    // message text itself, and the expected string shows that this second conversion succeeds.
    const ScopedFailure failure("WideCharToMultiByte", win::ERROR_ACCESS_DENIED);
    const auto report =
        captureException<std::runtime_error>([] { CPStringUtils::narrowToStdString(u"fine"); });
    ASSERT_TRUE(report);
    EXPECT_STREQ(report->what(), "Error converting wchar_t to char *: GetLastError() = Access is "
                                 "denied.  (5/0x5): failed ::WideCharToMultiByte()");
}

// The report's description narrows the system's message text with the same
// conversion; when that fails as well, the nested report names the call only
// rather than describing again and again.
TEST(CPStringUtilsNarrowing, APersistentFailureIsDescribedOnce) {
    {
        // A count of 100 keeps the call failing through the nested conversions as well, so the
        // result here rests on the fallback alone.
        const ScopedFailure failure("WideCharToMultiByte", win::ERROR_ACCESS_DENIED, 100);
        EXPECT_EQ(CPStringUtils::narrowToStdString(u"fine"), "fine");
    }
    const ScopedUnitTestScope inUnitTest;
    const ScopedFailure failure("WideCharToMultiByte", win::ERROR_ACCESS_DENIED, 100);
    const auto report =
        captureException<std::runtime_error>([] { CPStringUtils::narrowToStdString(u"fine"); });
    ASSERT_TRUE(report);
    // The part with GetLastError() and the system's text is absent, because fetching it would need
    // the very conversion that keeps failing.
    EXPECT_STREQ(report->what(),
                 "Error converting wchar_t to char *: failed ::WideCharToMultiByte()");
}

TEST(CPStringUtilsNarrowAndAppend, AppendsAfterTheTextAlreadyThere) {
    Buffer buffer;
    buffer.append("x=", 2);
    CPStringUtils::narrowAndAppend(buffer, u"\u00E9t\u00E9");
    // The count limits the input to the first of the two units, so "?" is not appended. The null
    // text after it adds nothing, and the buffer ends with 2 + 5 + 1 = 8 bytes.
    CPStringUtils::narrowAndAppend(buffer, u"!?", 1);
    CPStringUtils::narrowAndAppend(buffer, nullptr);
    EXPECT_EQ(std::string(buffer.getText()), "x=\xC3\xA9t\xC3\xA9!");
    EXPECT_FALSE(buffer.isDynamic());
}

// A conversion that exactly fills the inline space once left no byte for the
// terminating zero; now it is offered one byte less and moves to the heap.
TEST(CPStringUtilsNarrowAndAppend, OutputThatWouldFillTheInlineSpaceKeepsRoomForItsTerminator) {
    const struct {
        std::size_t asciiPrefix;
        std::size_t accented; // two bytes each
        bool dynamic;
    } cases[] = {
        {1, 511, false}, // 1023 bytes: the inline array holds them and the zero
        {0, 512, true},  // 1024 bytes: no room for the zero inline
        {2, 1000, true},
    };
    for (const auto& c : cases) {
        const std::u16string units =
            std::u16string(c.asciiPrefix, u'a') + std::u16string(c.accented, u'\u00E9');
        Buffer buffer;
        CPStringUtils::narrowAndAppend(buffer, units.c_str());
        // The accented part is built in a loop because the filling constructor of std::string
        // repeats a single char, and é takes two.
        const std::string expected = std::string(c.asciiPrefix, 'a') + [&] {
            std::string accented;
            for (std::size_t i = 0; i < c.accented; ++i) {
                accented += "\xC3\xA9";
            }
            return accented;
        }();
        EXPECT_EQ(buffer.getUsedCount(), expected.size()) << units.size() << " units";
        EXPECT_TRUE(std::string(buffer.getText()) == expected) << units.size() << " units";
        EXPECT_EQ(buffer.isDynamic(), c.dynamic) << units.size() << " units";
        // The terminating zero lies one past the counted text, so it is looked at directly; the
        // size check above does not cover it.
        EXPECT_EQ(buffer.getText().data()[expected.size()], '\0') << units.size() << " units";
    }
}

// Both appends run on the fallback, the strict one first and then the lenient one. Each has a
// block of its own, so that a new failure is armed for each and the first guard is gone before the
// second is made.
TEST(CPStringUtilsNarrowAndAppend, AFallbackAfterTakenWriteSpaceJoinsTheText) {
    Buffer buffer;
    const std::string before(2000, 'b'); // the buffer is on the heap now
    buffer.append(before);
    {
        const ScopedFailure failure("WideCharToMultiByte", win::ERROR_NOT_ENOUGH_MEMORY);
        CPStringUtils::narrowAndAppend(buffer, u"xyz");
    }
    {
        const ScopedFailure failure("WideCharToMultiByte", win::ERROR_NOT_ENOUGH_MEMORY);
        CPStringUtils::narrowAndAppendForLowLevelUtilities(buffer, u"\u00E9");
    }
    // Five bytes are new: three for xyz and two for é. A larger count would mean that space taken
    // for the failed Windows call had stayed in the text.
    EXPECT_EQ(buffer.getUsedCount(), before.size() + 5);
    EXPECT_TRUE(std::string(buffer.getText()) == before + "xyz\xC3\xA9");
}

TEST(CPStringUtilsNarrowAndAppend, MalformedTextRaisesOrIsSubstituted) {
    const std::u16string units = hexUnits("0041 D800 0042");
    Buffer buffer;
    buffer.append("kept", 4);
    EXPECT_THROW(CPStringUtils::narrowAndAppend(buffer, units.c_str()),
                 utf8::CPExceptionInvalidUtf16);
    // The A before the bad surrogate could have been converted, yet it is not in the buffer: a
    // strict append that raises leaves the earlier text as it was.
    EXPECT_EQ(std::string(buffer.getText()), "kept");
    CPStringUtils::narrowAndAppendForLowLevelUtilities(buffer, units.c_str(), 3);
    EXPECT_EQ(toHex(std::string(buffer.getText())), "6B 65 70 74 41 EF BF BD 42");
    const ScopedUnitTestScope inUnitTest;
    // Needs the scope just above; without it the same call raises CPExceptionInvalidUtf16, as at
    // the start of this test.
    EXPECT_THROW(CPStringUtils::narrowAndAppend(buffer, units.c_str()), std::runtime_error);
}

TEST(CPStringUtilsWidening, MalformedUtf8RaisesOrIsSubstituted) {
    const std::string bytes = hexBytes("61 FF");
    const auto e = captureException<utf8::CPExceptionInvalidUtf8>(
        [&] { CPStringUtils::widenTo_wstring(bytes); });
    ASSERT_TRUE(e);
    // The exception names the offending byte, FF, and not the valid 61 before it.
    EXPECT_EQ(e->octet(), 0xFF);
    EXPECT_THROW(CPStringUtils::widenTo_wstring(CPString(bytes)), utf8::CPExceptionInvalidUtf8);
    EXPECT_EQ(toHex(CPStringUtils::widenTo_wstringForLowLevelUtilities(bytes)), "61 FFFD");
    EXPECT_EQ(toHex(CPStringUtils::widenTo_wstringForLowLevelUtilities(bytes.c_str())), "61 FFFD");
    const ScopedUnitTestScope inUnitTest;
    const auto report =
        captureException<std::runtime_error>([&] { CPStringUtils::widenTo_wstring(bytes); });
    ASSERT_TRUE(report);
    // The number in brackets is the error in decimal and in hex: 0x459 = 1024 + 89 = 1113.
    EXPECT_STREQ(report->what(), "Error converting char to wchar_t *: GetLastError() = No mapping "
                                 "for the Unicode character exists in the target multi-byte code "
                                 "page.  (1113/0x459): failed ::MultiByteToWideChar()");
}

TEST(CPStringUtilsWidening, WellFormedTextAndEmptyInputs) {
    EXPECT_EQ(CPStringUtils::widenTo_wstring("a\xC3\xA9\xF0\x9F\x98\x80"), u"a\u00E9\U0001F600");
    EXPECT_EQ(CPStringUtils::widenTo_wstring(std::string("a\0b", 3)), std::u16string(u"a\0b", 3));
    EXPECT_TRUE(CPStringUtils::widenTo_wstring(static_cast<const char*>(nullptr)).empty());
    // A zero at the very start empties the text although the string's length is 2, while the zero
    // in the middle two checks earlier is kept: the same rule as for narrowing.
    EXPECT_TRUE(CPStringUtils::widenTo_wstring(std::string("\0a", 2)).empty());
    EXPECT_TRUE(CPStringUtils::widenTo_wstring("abc", 0).empty());
    EXPECT_EQ(CPStringUtils::widenTo_u16string("\xF0\x9F\x98\x80"), u"\U0001F600");
    EXPECT_EQ(CPStringUtils::widenTo_u16string(CPString("x")), u"x");
    EXPECT_EQ(CPStringUtils::widenTo_u32string("a\xC3\xA9", 3), U"a\u00E9");
    EXPECT_EQ(CPStringUtils::widenTo_u32string(CPString("\xE2\x82\xAC")), U"\u20AC");
    // A sequence cut off by the end of the input raises CPExceptionNotEnoughRoom. The next check
    // has both of its bytes, but C0 80 is an overlong form of zero, so it counts as invalid UTF-8.
    EXPECT_THROW(CPStringUtils::widenTo_u32string("a\xC3", 2), utf8::CPExceptionNotEnoughRoom);
    EXPECT_THROW(CPStringUtils::widenTo_u16string(std::string("\xC0\x80")),
                 utf8::CPExceptionInvalidUtf8);
    // Unchecked decoding lets a byte that forms no sequence stand for its own value: 80 gives
    // U+0080, and C3 with nothing after it gives U+00C3.
    EXPECT_EQ(CPStringUtils::widenTo_u32stringForLowLevelUtilities("\x80\xC3"), U"\u0080\u00C3");
}

// With the Windows call failing, FF becomes the unit 00FF and not FFFD, since the fallback decodes
// without substituting. A proper sequence still comes out right: C3 A9 gives 3 x 64 + 29 hex = E9.
TEST(CPStringUtilsWidening, LenientFallbackDecodesUnchecked) {
    const ScopedFailure failure("MultiByteToWideChar", win::ERROR_NOT_ENOUGH_MEMORY);
    EXPECT_EQ(toHex(CPStringUtils::widenTo_wstringForLowLevelUtilities(hexBytes("61 FF C3 A9"))),
              "61 FF E9");
}

} // namespace

namespace {

// Texts on both sides of the lengths up to which a conversion takes one
// Windows call: each comes back whole, and a malformed piece at its end still
// raises or is substituted.
TEST(CPStringUtilsConversions, TextsAroundTheOneCallLengthsConvertWhole) {
    // One, two and three bytes for a single unit, so that the byte length and the unit length pass
    // a limit at different rows: 1024 units of the euro sign are 3072 bytes when widened back.
    const std::pair<char16_t, const char*> characters[] = {
        {u'a', "a"}, {u'\u00E9', "\xC3\xA9"}, {u'\u20AC', "\xE2\x82\xAC"}};
    for (const std::size_t units : {1023, 1024, 1025, 2047, 2048, 2049}) {
        for (const auto& [unit, bytes] : characters) {
            const std::u16string wide(units, unit);
            std::string utf8;
            for (std::size_t i = 0; i < units; ++i) {
                utf8 += bytes;
            }
            const std::string what =
                std::to_string(units) + " units of " + toHex(utf8.substr(0, 3));
            EXPECT_EQ(CPStringUtils::narrowToStdString(wide), utf8) << what;
            EXPECT_EQ(CPStringUtils::widenTo_wstring(utf8), wide) << what;
            // The lead surrogate comes after the long run, so the error has to be found at the end
            // of the text. The literal is in two parts because b would otherwise be read as
            // another hex digit of the escape.
            EXPECT_THROW(CPStringUtils::narrowToStdString(wide + u"\xD800"
                                                                 u"b"),
                         utf8::CPExceptionInvalidUtf16)
                << what;
            // A lone trail surrogate as the last unit costs exactly one substitute, and the long
            // text before it is neither cut nor repeated.
            EXPECT_EQ(CPStringUtils::narrowToStdStringForLowLevelUtilities(wide + u"\xDC00"),
                      utf8 + "\xEF\xBF\xBD")
                << what;
            EXPECT_THROW(CPStringUtils::widenTo_wstring(utf8 + "\xFF"),
                         utf8::CPExceptionInvalidUtf8)
                << what;
            EXPECT_EQ(CPStringUtils::widenTo_wstringForLowLevelUtilities(utf8 + "\xFF"),
                      wide + u"\uFFFD")
                << what;
        }
    }
}

} // namespace
