// The conversions the format engine renders itself, compared with the C
// runtime path on seeded random conversion directives and values: every
// conversion DirectConversion takes must come out byte for byte as the
// runtime path writes it, and must end where the runtime path's parse ends.
#include "text/format/DirectConversion.h"

#include "text/format/FormatSpecification.h"
#include "text/format/UseCrtToProcessFormatSpecification.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <string>

namespace {

using InternalKelvoCP::CrtArgument;
using InternalKelvoCP::DirectConversion;
using InternalKelvoCP::FormatSpecification;
using InternalKelvoCP::FormatStringBuffer;

// Builds the part behind the percent sign in the order the syntax demands: flags, width,
// precision, size, conversion. Flags may repeat, and sizes are paired with conversions they do not
// belong to, so refusals are exercised as well.
std::string randomDirective(std::mt19937& random) {
    // The empty size is listed three times so that directives without a size come up more often.
    static const char* const sizes[] = {"",    "",  "",  "l", "ll", "h", "hh", "I64",
                                        "I32", "I", "z", "t", "j",  "L", "q"};
    static const char conversions[] = "diuoxXfFeEgGpcsaA";
    std::string text;
    const char flags[] = "-+ #0";
    for (int i = static_cast<int>(random() % 4); i > 0; --i) {
        text += flags[random() % 5];
    }
    if (random() % 2 == 0) {
        // One draw in eight allows widths up to 199, the others stay below 25, so long padding
        // occurs without dominating.
        text += std::to_string(random() % (random() % 8 == 0 ? 200 : 25));
    }
    if (random() % 2 == 0) {
        text += '.';
        // One precision in four is a bare dot, which printf reads as precision zero.
        if (random() % 4 != 0) {
            text += std::to_string(random() % (random() % 8 == 0 ? 200 : 25));
        }
    }
    text += sizes[random() % std::size(sizes)];
    // sizeof counts the terminating NUL, so one is taken off to keep it from being drawn as a
    // conversion.
    text += conversions[random() % (sizeof conversions - 1)];
    return text;
}

// The argument kind is drawn without regard to the directive, so an integer may meet "f" or a
// double may meet "d".
CrtArgument randomArgument(std::mt19937_64& random) {
    static const std::int64_t edges[] = {0,
                                         1,
                                         -1,
                                         7,
                                         255,
                                         -128,
                                         65535,
                                         -32768,
                                         std::numeric_limits<std::int32_t>::min(),
                                         std::numeric_limits<std::int32_t>::max(),
                                         std::numeric_limits<std::int64_t>::min(),
                                         std::numeric_limits<std::int64_t>::max()};
    static const double doubles[] = {0.0,    -0.0,   0.5,      1.5,  2.5,      0.125,   3.14159,
                                     1e300,  1e-300, 4.9e-324, 1e16, 123456.5, -0.005,  0.045,
                                     1.0e22, 9.5,    99.95,    1e-5, 0.0001,   HUGE_VAL};
    // The random shift of 0 to 63 bits spreads the magnitudes; unshifted values would nearly all
    // have 18 or 19 digits. A third of the draws come from the edge table.
    const std::int64_t value = random() % 3 == 0
                                   ? edges[random() % std::size(edges)]
                                   : static_cast<std::int64_t>(random()) >> (random() % 64);
    switch (random() % 6) {
    case 0:
        return CrtArgument::signed32(static_cast<std::int32_t>(value));
    case 1:
        return CrtArgument::unsigned32(static_cast<std::uint32_t>(value));
    case 2:
        return CrtArgument::signed64(value);
    case 3:
        return CrtArgument::unsigned64(static_cast<std::uint64_t>(value));
    case 4: {
        if (random() % 2 == 0) {
            return CrtArgument::floatingPoint(doubles[random() % std::size(doubles)]);
        }
        // Random bits reach the whole exponent range, including subnormals. Infinities and NaNs
        // among them become 1.0, so infinity comes in through HUGE_VAL in the table alone.
        const auto bits = static_cast<std::uint64_t>(random());
        double d = 0;
        std::memcpy(&d, &bits, sizeof d);
        return CrtArgument::floatingPoint(std::isfinite(d) ? d : 1.0);
    }
    default:
        return CrtArgument::pointer(
            reinterpret_cast<const void*>(static_cast<std::uintptr_t>(value)));
    }
}

// The runtime path's text, or empty optional-like flag when it throws.
bool runtimeText(const std::string& directiveText, const CrtArgument& argument, std::string& text,
                 const char*& end) {
    FormatStringBuffer<1024> buffer;
    try {
        // The parser starts behind the percent sign, as the directive text has none. The end it
        // reports points into directiveText, so it stays valid for the caller after this
        // function's objects are gone.
        FormatSpecification directive =
            FormatSpecification::parseAfterFirstPercentCharacter(directiveText.c_str());
        end = directive.getEndOfFormatSpecificationInOriginalString();
        InternalKelvoCP::processFormatSpecificationWithCrt(buffer, directive, argument);
    } catch (...) {
        return false;
    }
    text = std::string(buffer.getText());
    return true;
}

TEST(DirectConversion, MatchesTheRuntimePathOnRandomDirectives) {
    // Fixed seeds make a failure repeatable, and separate generators keep the values independent
    // of how many draws a directive takes.
    std::mt19937 random(20250301);
    std::mt19937_64 values(77);
    int rendered = 0;
    for (int i = 0; i < 200000; ++i) {
        // The bar gives both parsers a character to stop at, so reading one too many shows up in
        // the end pointer.
        const std::string directiveText = randomDirective(random) + "|";
        const CrtArgument argument = randomArgument(values);
        FormatStringBuffer<1024> buffer;
        const char* directEnd =
            DirectConversion::tryRender(buffer, directiveText.c_str(), argument);
        if (directEnd == nullptr) {
            // A refusal must leave the buffer untouched; otherwise the runtime path would add its
            // text behind a partial one.
            EXPECT_EQ(buffer.getUsedCount(), 0u) << "%" << directiveText;
            continue;
        }
        ++rendered;
        std::string expected;
        const char* runtimeEnd = nullptr;
        ASSERT_TRUE(runtimeText(directiveText, argument, expected, runtimeEnd))
            << "the runtime path refuses %" << directiveText;
        ASSERT_EQ(std::string(buffer.getText()), expected)
            << "%" << directiveText << " kind " << static_cast<int>(argument.kind) << " bits "
            << argument.bits << " value " << argument.floating;
        // Both pointers lead into the same string, so equality means both paths consumed the same
        // number of characters.
        ASSERT_EQ(directEnd, runtimeEnd) << "%" << directiveText;
    }
    // Without this floor, a tryRender that refused each directive would pass the loop above.
    EXPECT_GT(rendered, 20000); // a good share is taken, not left to the runtime
}

TEST(DirectConversion, LeavesWhatItDoesNotRenderToTheRuntime) {
    FormatStringBuffer<1024> buffer;
    const CrtArgument number = CrtArgument::signed32(5);
    for (const char* directiveText : {"*d", "Ld", "s", "c", "n", "500d", "w", "-p", "lp"}) {
        // The buffer is shared by the calls in this test, so the final count of zero shows that
        // none of the refusals wrote to it.
        EXPECT_EQ(DirectConversion::tryRender(buffer, directiveText, number), nullptr)
            << directiveText;
    }
    EXPECT_EQ(DirectConversion::tryRender(buffer, "f", CrtArgument::floatingPoint(INFINITY)),
              nullptr);
    EXPECT_EQ(DirectConversion::tryRender(buffer, "5.1f", CrtArgument::floatingPoint(1.0)),
              nullptr);
    // The same "f" is refused because of its argument: number holds an integer, so the decision
    // depends on directive and kind together.
    EXPECT_EQ(DirectConversion::tryRender(buffer, "f", number), nullptr);
    EXPECT_EQ(buffer.getUsedCount(), 0u);
}

} // namespace
