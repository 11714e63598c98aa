/*
 * Checks that UTF-16 arguments, given as CXString or as char16_t pointers, come out of the
 * formatter as UTF-8 under both "%s" and "%S". Table cases cover plain text, padding and null
 * pointers, and single tests cover long text and failures. A failure does not leave
 * formatToCPString as an exception: its description is appended to the text written so far, so the
 * tests examine the returned string.
 */
#include "text/format/InternalKelvoCP.h"

#include "platform/kernel/LastError.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

using InternalKelvoCP::formatToCPString;

namespace {

std::string text(const CPString& value) {
    return value.utf8StdString();
}

// "Ä€" in UTF-16 and in UTF-8.
const char16_t kWideUnits[] = u"\u00C4\u20AC";
const std::string kUtf8 = "\xC3\x84\xE2\x82\xAC";

struct WideCase {
    const char* label;
    std::function<std::string()> run;
    std::string expected;
};

std::vector<WideCase> wideCases() {
    // The lambdas capture this by value because they run after the function has returned.
    const CXString wide(kWideUnits);
    return {
        {"%s CXString", [wide] { return text(formatToCPString("<%s>", wide)); }, "<" + kUtf8 + ">"},
        {"%S CXString", [wide] { return text(formatToCPString("<%S>", wide)); }, "<" + kUtf8 + ">"},
        {"%5s empty CXString", [] { return text(formatToCPString("[%5s]", CXString())); },
         "[     ]"},
        {"%-6S CXString", [] { return text(formatToCPString("[%-6S]", CXString(u"ab"))); },
         "[ab    ]"},
        {"%s char16_t pointer",
         [] { return text(formatToCPString("<%s>", static_cast<const char16_t*>(kWideUnits))); },
         "<" + kUtf8 + ">"},
        {"%s wide literal", [] { return text(formatToCPString("<%s>", u"wide")); }, "<wide>"},
        {"%7s wide literal", [] { return text(formatToCPString("<%7s>", u"wide")); }, "<   wide>"},
        {"%s null wide pointer",
         [] { return text(formatToCPString("<%s>", static_cast<const char16_t*>(nullptr))); },
         "<(null)>"},
        {"%8s null wide pointer",
         [] { return text(formatToCPString("<%8s>", static_cast<const char16_t*>(nullptr))); },
         "<  (null)>"},
        {"mixed narrow and wide",
         [wide] { return text(formatToCPString("%s=%S (%d)", "k", wide, 3)); },
         "k=" + kUtf8 + " (3)"},
    };
}

TEST(FormatWideText, IsNarrowedToUtf8) {
    for (const WideCase& c : wideCases()) {
        EXPECT_EQ(c.run(), c.expected) << c.label;
    }
}

TEST(FormatWideText, LongerThanTheInlineRoomComesBackWhole) {
    // 3000 units become 6000 bytes, since U+00E9 takes two in UTF-8. Pointer and CXString are both
    // tried.
    const std::u16string units(3000, u'\u00E9');
    std::string expected;
    for (int i = 0; i < 3000; ++i) {
        expected += "\xC3\xA9";
    }
    EXPECT_EQ(text(formatToCPString("%s", units.c_str())), expected);
    EXPECT_EQ(text(formatToCPString("%s", CXString(units.c_str()))), expected);
}

TEST(FormatWideText, UnderDecimalItIsWrittenThenRefused) {
    // The argument's text goes out before the conversion character is checked, so "ab" stands in
    // front of the failure text.
    const std::string result = text(formatToCPString("%d", CXString(u"ab")));
    EXPECT_TRUE(result.starts_with("abCaught CPExceptionInvalidArgument")) << result;
    EXPECT_NE(result.find("character: d"), std::string::npos) << result;
}

// A lone surrogate cannot be narrowed: the conversion's failure becomes the
// failure text, and the thread's last-error value survives the failed
// Windows conversion inside.
TEST(FormatWideText, UnconvertibleTextGivesTheConversionFailure) {
    // 0xD800 opens a surrogate pair, but 'b' cannot close it. Only the "x" of the format precedes
    // the failure text: the valid 'a' is not written either, with or without a width.
    const char16_t lone[] = {u'a', 0xD800, u'b', 0};
    for (const auto& format : {"x%s", "x%5s"}) {
        win::SetLastError(1234);
        const std::string result =
            text(formatToCPString(format, static_cast<const char16_t*>(lone)));
        EXPECT_TRUE(result.starts_with("xCaught utf8::CPExceptionInvalidUtf16")) << result;
        EXPECT_EQ(win::GetLastError(), 1234u) << format;
    }
    win::SetLastError(1234);
    // The length 3 leaves out the terminator that the pointer cases above rely on.
    const std::string fromCXString =
        text(InternalKelvoCP::formatToCPStringKeepingLastError("x%s", CXString(lone, 3)));
    EXPECT_TRUE(fromCXString.starts_with("xCaught utf8::CPExceptionInvalidUtf16")) << fromCXString;
    EXPECT_EQ(win::GetLastError(), 1234u);
}

} // namespace
