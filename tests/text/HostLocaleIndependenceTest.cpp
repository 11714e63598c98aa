// The library's output under a host program that switched its C locale to
// German (decimal comma, Unicode case tables): numbers keep the decimal point
// and case changes follow the stand-in runtime's locale, not the host's.
#include "platform/WinError.h"
#include "platform/text/CrtLocale.h"
#include "platform/text/WideCrt.h"
#include "platform/text/WidePrintf.h"
#include "support/FreshMachine.h"
#include "text/CPString.h"
#include "text/CPStringUtils.h"
#include "text/CXString.h"
#include "text/format/InternalKelvoCP.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdarg>
#include <cstdio>
#include <string>

namespace {

constexpr const char* kHostLocale = "de_DE.UTF-8";

class HostLocaleIndependence : public corvane::testing::FreshMachineTest {
protected:
    void SetUp() override {
        if (std::setlocale(LC_ALL, kHostLocale) == nullptr) {
            GTEST_SKIP() << "the host locale " << kHostLocale
                         << " is not installed (scripts/install-deps generates it)";
        }
    }
    void TearDown() override {
        std::setlocale(LC_ALL, "C");
        win::setlocale(win::CRT_LC_ALL, "C");
    }
};

std::u16string wideFormat(const char16_t* format, double value) {
    CXString text;
    text.Format(format, value);
    return std::u16string(static_cast<const char16_t*>(text), text.GetLength());
}

std::u16string wideRuntimeFormat(const char16_t* format, ...) {
    char16_t buffer[64];
    std::va_list arguments;
    va_start(arguments, format);
    EXPECT_EQ(win::StringCchVPrintfW(buffer, 64, format, arguments), win::S_OK);
    va_end(arguments);
    return buffer;
}

TEST_F(HostLocaleIndependence, TheHostLocaleReallyHasADecimalComma) {
    char text[16];
    std::snprintf(text, sizeof text, "%.2f", 3.75);
    EXPECT_STREQ(text, "3,75");
}

struct NumberCase {
    const char* format;
    const char16_t* wideFormat;
    double value;
    const char* expected;
};

TEST_F(HostLocaleIndependence, FloatingPointNumbersKeepTheDecimalPoint) {
    const NumberCase cases[] = {
        {"%.2f", u"%.2f", 3.75, "3.75"},       {"%f", u"%f", -0.5, "-0.500000"},
        {"%8.3f", u"%8.3f", 3.75, "   3.750"}, {"%e", u"%e", 12345.678, "1.234568e+04"},
        {"%g", u"%g", 0.25, "0.25"},           {"%.3G", u"%.3G", 1.5e-7, "1.5E-07"},
    };
    for (const NumberCase& c : cases) {
        const std::u16string expected(c.expected,
                                      c.expected + std::char_traits<char>::length(c.expected));
        EXPECT_EQ(InternalKelvoCP::formatToCPString(c.format, c.value).utf8StdString(), c.expected)
            << c.format;
        EXPECT_EQ(wideFormat(c.wideFormat, c.value), expected) << c.format;
        EXPECT_EQ(wideRuntimeFormat(c.wideFormat, c.value), expected) << c.format;
    }
    const CXString wide = InternalKelvoCP::formatToCXString("%.2f", 3.75);
    EXPECT_EQ(std::u16string(static_cast<const char16_t*>(wide), wide.GetLength()), u"3.75");
}

// In the runtime's "C" locale only A to Z and a to z change, whatever the host.
TEST_F(HostLocaleIndependence, CaseInTheRuntimesCLocaleChangesOnlyAsciiLetters) {
    EXPECT_EQ(win::towupper(u'\u00E4'), u'\u00E4');
    EXPECT_EQ(win::towlower(u'\u00C4'), u'\u00C4');
    EXPECT_EQ(win::towupper(u'a'), u'A');
    char16_t text[] = u"a\u00E4\u03B1";
    EXPECT_EQ(std::u16string(win::_wcsupr(text)), u"A\u00E4\u03B1");
    EXPECT_EQ(CPStringUtils::toupper_ForLowLevelUtilities("a\xC3\xA4"), "A\xC3\xA4");
    EXPECT_EQ(CPString("A\xC3\x84").toLower().utf8StdString(), "a\xC3\x84");
    EXPECT_NE(CPString("\xC3\xA4").compareNoCase(u"\u00C4"), 0);
    EXPECT_EQ(win::iswspace(u'\u2003'), 0); // as the "C" locale classifies it
}

// A German runtime locale maps the letters of U+0000..U+00FF whose partner is
// in that range too (y with diaeresis has none there) and, for wide text,
// every letter Unicode gives a simple case partner.
TEST_F(HostLocaleIndependence, CaseFollowsTheRuntimesOwnLocale) {
    ASSERT_NE(win::setlocale(win::CRT_LC_ALL, "de-DE"), nullptr);
    EXPECT_EQ(CPStringUtils::toupper_ForLowLevelUtilities("a\xC3\xA4\xC3\xB6 \xC3\x9F \xC3\xBF"),
              "A\xC3\x84\xC3\x96 \xC3\x9F \xC3\xBF");
    EXPECT_EQ(CPStringUtils::tolower_ForLowLevelUtilities("\xC3\x9C\xC3\x96"), "\xC3\xBC\xC3\xB6");
    EXPECT_EQ(CPString("\xC3\x84Z").toLower().utf8StdString(), "\xC3\xA4z");
    EXPECT_EQ(CPString("\xC3\xA4z").toUpper().utf8StdString(), "\xC3\x84Z");
    EXPECT_EQ(CPString("\xC3\xA4").compareNoCase(u"\u00C4"), 0);
    EXPECT_EQ(win::towupper(u'\u00E4'), u'\u00C4');
    EXPECT_EQ(win::towlower(u'\u0391'), u'\u03B1');

    // The same answers once the host is back in its "C" locale: only the
    // runtime's locale counts.
    std::setlocale(LC_ALL, "C");
    EXPECT_EQ(CPStringUtils::toupper_ForLowLevelUtilities("\xC3\xA4"), "\xC3\x84");
    EXPECT_EQ(win::towupper(u'\u00E4'), u'\u00C4');

    ASSERT_NE(win::setlocale(win::CRT_LC_ALL, "C"), nullptr);
    EXPECT_EQ(CPStringUtils::toupper_ForLowLevelUtilities("\xC3\xA4"), "\xC3\xA4");
}

} // namespace
