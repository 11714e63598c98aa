/*
 * Checks the worker that walks a format string, writes literal text and rendered arguments into a
 * buffer, and throws at the first fault. Successful cases run through a helper that returns the
 * finished text. Failing cases write to a buffer owned by the test, so that the text written
 * before the throw can still be compared. The integer tests compute their expectation separately
 * with snprintf from the low 32 bits of the value.
 */
#include "text/format/FormatWorker.h"

#include "errors/ExceptionClasses.h"
#include "logging/DebugLoggingCategories.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

using Buffer = InternalKelvoCP::FormatStringBuffer<1024>;

namespace {

// Takes the arguments by reference so that arrays and literals reach the worker as arrays, with
// their bound intact. An exception from the worker passes through to the test.
template <class... Args>
std::string formatted(const char* format, const Args&... args) {
    Buffer buffer;
    InternalKelvoCP::formatWorkerMayThrow(buffer, format, args...);
    return std::string(buffer.getText());
}

struct WorkerCase {
    const char* label;
    std::function<std::string()> run;
    std::string expected;
};

enum class Compression : std::int32_t { Zlib = 2 };

// The expected "%p" form is 16 upper-case hex digits, zero-filled and without a prefix. In the
// "0x%p" case the prefix comes from the format itself.
std::string windowsPointerText(const void* pointer) {
    char text[32];
    std::snprintf(text, sizeof text, "%016llX",
                  static_cast<unsigned long long>(reinterpret_cast<std::uintptr_t>(pointer)));
    return text;
}

char gTextToPoint[] = "pointed";

// Under "%s" the argument's type picks the form: unsigned char 65 gives "A", char16_t '|' gives
// its number 124, and a double gets six significant digits, so 1234567.0 becomes 1.23457e+06.
// Under "%d" the same unsigned char gives "65". A specifier ends at its conversion character, so
// "%dx" with 3 leaves the x as text: "3x".
std::vector<WorkerCase> renderingCases() {
    // Only the value of this pointer is printed; nothing is read through it.
    const void* address = reinterpret_cast<const void*>(std::uintptr_t{0xABCDEF});
    return {
        {"empty format", [] { return formatted(""); }, ""},
        {"100%%", [] { return formatted("100%%"); }, "100%"},
        {"%%%s", [] { return formatted("%%%s", "x"); }, "%x"},
        {"%d int", [] { return formatted("%d", -5); }, "-5"},
        {"%s int", [] { return formatted("%s", -5); }, "-5"},
        {"%s uint32", [] { return formatted("%s", std::uint32_t{4294967295u}); }, "4294967295"},
        {"%s int64", [] { return formatted("%s", std::int64_t{-1234567890123}); },
         "-1234567890123"},
        {"%s short", [] { return formatted("%s", static_cast<short>(-7)); }, "-7"},
        {"%d enum", [] { return formatted("%d", Compression::Zlib); }, "2"},
        {"%ld enum", [] { return formatted("%ld", Compression::Zlib); }, "2"},
        {"%s enum", [] { return formatted("%s", Compression::Zlib); }, "2"},
        {"%s unsigned char", [] { return formatted("%s", static_cast<unsigned char>(65)); }, "A"},
        {"%d unsigned char", [] { return formatted("%d", static_cast<unsigned char>(65)); }, "65"},
        {"%s char", [] { return formatted("%s", 'z'); }, "z"},
        {"%c char", [] { return formatted("[%c]", 'z'); }, "[z]"},
        {"%s char16_t", [] { return formatted("%s", u'|'); }, "124"},
        {"%c char16_t", [] { return formatted("%c", u'|'); }, "|"},
        {"%s std::string with NUL", [] { return formatted("<%s>", std::string("a\0b", 3)); },
         std::string("<a\0b>", 5)},
        {"%5s std::string", [] { return formatted("%5s", std::string("ab")); }, "   ab"},
        {"%s double 0.1", [] { return formatted("%s", 0.1); }, "0.1"},
        {"%s double 1234567", [] { return formatted("%s", 1234567.0); }, "1.23457e+06"},
        {"%.2f double", [] { return formatted("%.2f", 2.5); }, "2.50"},
        {"%s char*", [] { return formatted("%s", static_cast<char*>(gTextToPoint)); }, "pointed"},
        {"%p char*", [] { return formatted("%p", static_cast<char*>(gTextToPoint)); },
         windowsPointerText(gTextToPoint)},
        {"0x%p pointer", [address] { return formatted("0x%p", address); }, "0x0000000000ABCDEF"},
        {"%s pointer", [address] { return formatted("%s", address); }, "0xabcdef"},
        {"%s null text", [] { return formatted("%s", static_cast<const char*>(nullptr)); },
         "(null)"},
        {"%8s null text", [] { return formatted("%8s", static_cast<const char*>(nullptr)); },
         "  (null)"},
        {"%s literal", [] { return formatted("<%s>", "abc"); }, "<abc>"},
        {"%s array without NUL",
         [] {
             // There is no terminator here, so the length has to come from the array bound. A
             // search for a NUL would read past the end.
             const char raw[3] = {'a', 'b', 'c'};
             return formatted("<%s|%5s>", raw, raw);
         },
         "<abc|  abc>"},
        {"mixed",
         [] { return formatted("%5s %-3d|%x", "ab", 7, static_cast<unsigned short>(255)); },
         "   ab 7  |ff"},
        {"location line",
         [] { return formatted("%s (line %ld) in %s%s", "file.cpp", std::int32_t{12}, "fn", ""); },
         "file.cpp (line 12) in fn"},
        {"%dx leaves the x", [] { return formatted("%dx", 3); }, "3x"},
        {"text longer than the inline room",
         [] { return formatted("[%s]", std::string(3000, 'q')); },
         "[" + std::string(3000, 'q') + "]"},
    };
}

TEST(FormatWorker, RendersEachFamily) {
    for (const WorkerCase& c : renderingCases()) {
        EXPECT_EQ(c.run(), c.expected) << c.label;
    }
}

// What the dialect prints for a bare integer conversion: the value's low 32
// bits, signed under "%d" and "%i", unsigned under "%u" and "%x".
template <class T>
std::string dialectInteger(char conversion, T value) {
    // Widening first sign-extends negative values, then the cast keeps the low half: short -1
    // becomes 0xFFFFFFFF, which prints as -1 under "%d" and 4294967295 under "%u".
    const auto low = static_cast<std::uint32_t>(static_cast<std::uint64_t>(value));
    // The longest result, -2147483648, takes 11 characters and a NUL.
    char text[16];
    if (conversion == 'd' || conversion == 'i') {
        std::snprintf(text, sizeof text, "%d", static_cast<std::int32_t>(low));
    } else {
        std::snprintf(text, sizeof text, conversion == 'u' ? "%u" : "%x", low);
    }
    return text;
}

template <class T>
void expectBareIntegers(std::initializer_list<T> values) {
    for (const T value : values) {
        for (const char conversion : {'d', 'i', 'u', 'x'}) {
            // The format is put together at run time, and a braced list adds no terminator, so the
            // NUL is written out. The angle brackets expose stray or missing characters around the
            // number.
            const char format[] = {'<', '%', conversion, '>', '\0'};
            EXPECT_EQ(formatted(format, value), "<" + dialectInteger(conversion, value) + ">")
                << format << " of " << static_cast<long long>(value);
        }
    }
}

// Every built-in integer type at its limits and around zero.
TEST(FormatWorker, BareIntegerConversionsReadThirtyTwoBits) {
    expectBareIntegers<char>({'\x80', '\xFF', '\0', '7', '\x7F'});
    expectBareIntegers<char16_t>({u'\0', u'\xFF', u'\xFFFF'});
    expectBareIntegers<unsigned char>({0, 200, 255});
    expectBareIntegers<short>({-32768, -1, 0, 32767});
    expectBareIntegers<unsigned short>({0, 65535});
    expectBareIntegers<int>({INT32_MIN, -42, -1, 0, 9, 10, 99, 100, 1048576, INT32_MAX});
    expectBareIntegers<unsigned>({0u, 1u, 0xBEEFu, 4000000000u, UINT32_MAX});
    // The wide values show the cut: 0x1FFFFFFFF prints as -1 under "%d", 0x180000000 as
    // -2147483648, and INT64_MIN as 0 because its low half is empty.
    expectBareIntegers<std::int64_t>({INT64_MIN, -1, 0, 0x1FFFFFFFFll, 0x180000000ll, INT64_MAX});
    expectBareIntegers<std::uint64_t>({0u, 0xFFFFFFFFull, 0x100000000ull, UINT64_MAX});
    expectBareIntegers<long long>({-5LL, 0x7FFFFFFFFLL});
    // The second value needs an unsigned long of more than 32 bits. Its low half 0xFFFFFFF0 prints
    // as -16 under "%d" and 4294967280 under "%u".
    expectBareIntegers<unsigned long>({7UL, 0xFFFFFFFF0UL});
}

// textBefore is what the buffer must hold when the exception arrives, messageEnd the end of its
// message, and function the name of the function that reports the fault.
struct FailureCase {
    const char* label;
    std::function<void(Buffer&)> run;
    std::string textBefore;
    int code;
    std::string messageEnd;
    const char* function;
};

const char* kWorker = "InternalKelvoCP::formatWorkerMayThrow";
const char* kIntegral = "InternalKelvoCP::outputRequestedIntegralFormatArgument";
const char* kParser = "InternalKelvoCP::FormatSpecification::FormatSpecification";

// Arguments are taken and captured by value, so the returned function can run later. Unlike in the
// helper for successful cases, a literal such as "ab" therefore arrives as a const char pointer
// and not as an array.
template <class... Args>
std::function<void(Buffer&)> formatting(const char* format, Args... args) {
    return [=](Buffer& buffer) { InternalKelvoCP::formatWorkerMayThrow(buffer, format, args...); };
}

// The messages quote the format only from where the worker had got to: after "a%%b" just "b" is
// left, and after the first "%s" of "%s %s" the rest is " %s". A lone "%" is reported by the
// worker when there is no argument and by the specification parser when there is one. Text or a
// double under "%d" is written before it is refused, so "<%d>" with "ab" leaves "<ab" and never
// reaches the ">".
std::vector<FailureCase> failureCases() {
    const int tooMany = CPExceptionTooManyArguments::kNumericCode;
    const int invalid = CPExceptionInvalidArgument::kNumericCode;
    return {
        {"empty format, one argument", formatting("", 1), "", tooMany,
         "in the original format string: ", kWorker},
        {"abc, one argument", formatting("abc", 1), "abc", tooMany, "format string: abc", kWorker},
        {"a%%b, one argument", formatting("a%%b", 1), "a%b", tooMany, "format string: b", kWorker},
        {"a %d b, no argument", formatting("a %d b"), "a ", invalid,
         "the current format specifier, a %d b", kWorker},
        {"x%, no argument", formatting("x%"), "x", invalid, "the current format specifier, x%",
         kWorker},
        {"%s %s, one argument", formatting("%s %s", "x"), "x ", invalid,
         "the current format specifier,  %s", kWorker},
        {"x%, one argument", formatting("x%", 1), "x", invalid,
         "No valid format specifier characters in '%'", kParser},
        {"%wd, one argument", formatting("%wd", 1), "", invalid,
         "Invalid character, w, in a format specification, wd", kParser},
        {"%d of text", formatting("%d", std::string("ab")), "ab", invalid, "character: d",
         kIntegral},
        {"%d of a literal", formatting("<%d>", "ab"), "<ab", invalid, "character: d", kIntegral},
        {"%d of a double", formatting("%d", 0.5), "0.5", invalid, "character: d", kIntegral},
        {"null format", formatting(static_cast<const char*>(nullptr), 1), "", invalid,
         "a null pointer was given instead of a format string.", kWorker},
        {"null format, no argument", formatting(static_cast<const char*>(nullptr)), "", invalid,
         "a null pointer was given instead of a format string.", kWorker},
    };
}

TEST(FormatWorker, ThrowsAtTheFirstFaultAndKeepsWhatWasWritten) {
    for (const FailureCase& c : failureCases()) {
        // Declared outside the try block so that its text outlives the throw.
        Buffer buffer;
        try {
            c.run(buffer);
            // Records the failure without leaving the loop, so the text comparison and the
            // remaining cases still run.
            ADD_FAILURE() << "no exception for " << c.label;
        } catch (const CPException& e) {
            EXPECT_EQ(e.getExceptionTypeByNumericCode(), c.code) << c.label;
            const std::string message = e.getExceptionMessage();
            EXPECT_TRUE(message.ends_with(c.messageEnd)) << c.label << ": " << message;
            EXPECT_STREQ(e.getExceptionLocationFunctionName(), c.function) << c.label;
        }
        EXPECT_EQ(buffer.getText(), c.textBefore) << c.label;
    }
}

// Compares one message in full, where the table only looks at the endings, and also checks the
// context of the exception: a last-error value of 0 and KC_UTILDLL as its debug flags.
TEST(FormatWorker, OwnFaultsAreDirectThrows) {
    Buffer buffer;
    try {
        InternalKelvoCP::formatWorkerMayThrow(buffer, "abc", 1);
        FAIL() << "no exception";
    } catch (const CPException& e) {
        EXPECT_EQ(e.getLastErrorValue(), 0u);
        EXPECT_EQ(e.getExceptionDebugContext().flags(), KC_UTILDLL);
        EXPECT_STREQ(e.getExceptionMessage(),
                     "Extra arguments provided to formatWorkerMayThrow(). There's no format "
                     "specifier corresponding to this argument in the original format string: "
                     "abc");
    }
}

} // namespace
