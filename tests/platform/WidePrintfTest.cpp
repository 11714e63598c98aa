/*
 * StringCchVPrintfW is exercised through real variable arguments, with output compared unit by
 * unit. The tests on conversions call fmt, which expects success in a roomy buffer; those on
 * limits and refusals mostly call formatInto, which returns the result code with the buffer. The
 * expected texts follow Windows rules, which differ from the host's C library in the size of long
 * and in the meaning of %s and %S.
 */
#include "platform/text/WidePrintf.h"

#include "platform/WinError.h"

#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdint>
#include <string>

namespace {

struct Formatted {
    win::HRESULT result;
    std::u16string text; // up to the first NUL
    std::u16string raw;  // the whole buffer
};

Formatted formatInto(std::size_t size, const char16_t* format, ...) {
    // One unit more than the function is told about. It must still hold '#' afterwards, which
    // exposes a write just past the end.
    std::u16string buffer(size + 1, u'#');
    std::va_list arguments;
    va_start(arguments, format);
    const win::HRESULT result = win::StringCchVPrintfW(buffer.data(), size, format, arguments);
    va_end(arguments);
    EXPECT_EQ(buffer[size], u'#') << "wrote beyond the buffer";
    const std::u16string text(buffer.c_str());
    return {result, text, buffer};
}

// The arguments pass through C varargs, so char, short and char16_t arrive as int. Their types
// must fit the conversions in the format, as the compiler does not check them here.
template <class... Args>
std::u16string fmt(const char16_t* format, Args... args) {
    const Formatted f = formatInto(512, format, args...);
    EXPECT_EQ(f.result, win::S_OK)
        << std::string(format, format + std::char_traits<char16_t>::length(format));
    return f.text;
}

TEST(WidePrintfIntegers, FollowFlagsWidthPrecisionAndLength) {
    EXPECT_EQ(fmt(u"%5d|%-5d|%05d", 42, 42, 42), u"   42|42   |00042");
    EXPECT_EQ(fmt(u"%+d % d %+d", 5, 5, -5), u"+5  5 -5");
    // A zero value with precision 0 prints nothing, hence the empty field. A precision also
    // cancels the 0 flag, so %05.3d pads with blanks.
    EXPECT_EQ(fmt(u"%.3d|%.0d|%5.3d|%05.3d", 7, 0, 7, 7), u"007||  007|  007");
    EXPECT_EQ(fmt(u"%x %X %#x %#X %#x", 255, 255, 255, 255, 0), u"ff FF 0xff 0XFF 0");
    EXPECT_EQ(fmt(u"%o %#o %#o %#.0o", 8, 8, 0, 0), u"10 010 0 0");
    EXPECT_EQ(fmt(u"%u %i", -1, -7), u"4294967295 -7");
    // long has 32 bits on Windows, so %ld must read an int-sized argument even where the host's
    // long has 64.
    EXPECT_EQ(fmt(u"%ld %lu %lx", -1, 4294967295u, 0xABCDu), u"-1 4294967295 abcd");
    EXPECT_EQ(fmt(u"%lld %I64d %I64u", INT64_MIN, std::int64_t{-2}, UINT64_MAX),
              u"-9223372036854775808 -2 18446744073709551615");
    EXPECT_EQ(fmt(u"%Iu %zu %jd %td %I32d", std::size_t{1} << 40, std::size_t{3}, std::intmax_t{-4},
                  std::ptrdiff_t{5}, -6),
              u"1099511627776 3 -4 5 -6");
    // The value is cut to the named size before printing: 65535 as a signed 16-bit number is -1,
    // and 257 as an unsigned 8-bit number is 1.
    EXPECT_EQ(fmt(u"%hd %hu %hhd %hhu", 65535, -1, 255, 257), u"-1 65535 -1 1");
}

TEST(WidePrintfIntegers, TakeWidthAndPrecisionFromArguments) {
    // A negative width argument means left alignment, so -4 pads 7 on the right to four units. A
    // negative precision counts as none given.
    EXPECT_EQ(fmt(u"%*d|%-*d|%*d", 4, 7, 4, 7, -4, 7), u"   7|7   |7   ");
    EXPECT_EQ(fmt(u"%.*d|%.*d", 3, 7, -1, 7), u"007|7");
}

TEST(WidePrintfText, TakesWideAndNarrowArgumentsInTheWindowsWay) {
    // In a wide format %s takes wide text and %S narrow text; the prefixes l, w and h fix the kind
    // explicitly.
    EXPECT_EQ(fmt(u"%s|%ls|%ws", u"wide", u"wide", u"wide"), u"wide|wide|wide");
    EXPECT_EQ(fmt(u"%S|%hs|%hS", "narrow", "narrow", "narrow"), u"narrow|narrow|narrow");
    EXPECT_EQ(fmt(u"%c%C%lc%hc", u'W', 'n', u'\u20AC', 'x'), u"Wn\u20ACx");
    // Narrow text is decoded as UTF-8: the bytes C3 A9 become the single unit U+00E9, and an
    // invalid byte becomes U+FFFD instead of failing the call.
    EXPECT_EQ(fmt(u"%S", "caf\xC3\xA9"), u"caf\u00E9");
    EXPECT_EQ(fmt(u"%S", "bad \xFF byte"), u"bad \uFFFD byte");
    EXPECT_EQ(
        fmt(u"%s|%S", static_cast<const char16_t*>(nullptr), static_cast<const char*>(nullptr)),
        u"(null)|(null)");
    EXPECT_EQ(fmt(u"%.2s|%5s|%-5s|%.*S", u"abcdef", u"ab", u"ab", 3, "abcdef"),
              u"ab|   ab|ab   |abc");
    EXPECT_EQ(fmt(u"%3c|%-3c|", u'a', u'b'), u"  a|b  |");
    EXPECT_EQ(fmt(u"100%%"), u"100%");
}

TEST(WidePrintfText, PrecisionBoundsTheReadOfAnUnterminatedNarrowArray) {
    const char letters[3] = {'x', 'y', 'z'}; // no terminator
    // The precision must limit the reading as well as the output, since looking for a terminator
    // would run past the array.
    EXPECT_EQ(fmt(u"%.3S", letters), u"xyz");
}

TEST(WidePrintfOther, FormatsPointersAndFloatingPoint) {
    // Pointers print as 16 upper-case digits filled with zeros, whatever the value.
    EXPECT_EQ(fmt(u"%p", reinterpret_cast<void*>(0x1234ABCD)), u"000000001234ABCD");
    EXPECT_EQ(fmt(u"%#p", reinterpret_cast<void*>(0x1)), u"0X0000000000000001");
    EXPECT_EQ(fmt(u"%f|%.2f|%e|%E|%g", 1.5, 2.375, 12345.678, 0.5, 0.0001),
              u"1.500000|2.38|1.234568e+04|5.000000E-01|0.0001");
    EXPECT_EQ(fmt(u"%08.2f|%-8.1f|%+.1f|%8.1e", -1.5, 1.5, 1.0, 100.0),
              u"-0001.50|1.5     |+1.0| 1.0e+02");
    // %Lf also reads a plain double, because long double is no wider than that on Windows.
    EXPECT_EQ(fmt(u"%lf|%Lf", 0.25, 0.5), u"0.250000|0.500000");
    EXPECT_EQ(fmt(u"%a", 1.0), u"0x1p+0");
}

TEST(WidePrintfBounds, CutsWhatDoesNotFitAndSaysSo) {
    // Four units hold three letters and the terminator, so the cut text is still a proper string.
    const Formatted cut = formatInto(4, u"%s", u"abcdef");
    EXPECT_EQ(cut.result, win::STRSAFE_E_INSUFFICIENT_BUFFER);
    EXPECT_EQ(cut.text, u"abc");
    const Formatted exact = formatInto(4, u"abc");
    EXPECT_EQ(exact.result, win::S_OK);
    EXPECT_EQ(exact.text, u"abc");
    // The huge width leaves room only for two blanks and the terminator; the digit itself is cut
    // off.
    const Formatted padded = formatInto(3, u"%2000000000d", 1);
    EXPECT_EQ(padded.result, win::STRSAFE_E_INSUFFICIENT_BUFFER);
    EXPECT_EQ(padded.text, u"  ");
}

TEST(WidePrintfBounds, RefusesBadArgumentsAndFormats) {
    char16_t unit = u'#';
    // With size 0 there is no room even for a terminator, so the unit must stay untouched.
    EXPECT_EQ(win::StringCchVPrintfW(&unit, 0, u"x", nullptr), win::STRSAFE_E_INVALID_PARAMETER);
    EXPECT_EQ(unit, u'#');
    EXPECT_EQ(formatInto(4, nullptr).result, win::STRSAFE_E_INVALID_PARAMETER);

    int target = 12345;
    // A refused format leaves an empty string, even when valid text such as "ab" comes first. The
    // argument is a real pointer, so a %n that was carried out would show as a changed target.
    for (const char16_t* format : {u"ab%n", u"%Z", u"%", u"%5", u"%hf", u"%Ld", u"%q", u"%I64s"}) {
        const Formatted refused = formatInto(16, format, &target);
        EXPECT_EQ(refused.result, win::STRSAFE_E_INVALID_PARAMETER)
            << std::string(format, format + std::char_traits<char16_t>::length(format));
        EXPECT_EQ(refused.text, u"");
    }
    EXPECT_EQ(target, 12345);
}

TEST(WidePrintfBounds, ACharacterArgumentOfZeroIsWritten) {
    const Formatted f = formatInto(8, u"a%cb", 0);
    EXPECT_EQ(f.result, win::S_OK);
    // The zero from %c ends `text` after "a", so the check reads `raw` to see that "b" and the
    // terminator follow.
    EXPECT_EQ(f.raw.substr(0, 4), std::u16string(u"a\0b\0", 4));
}

} // namespace
