/*
 * Checks the text form of a thread id: six lower-case hex digits, padded with zeros, and then a
 * blank. An id above 0xFFFFFF needs a seventh digit, so the text stays empty while the id itself
 * is still kept. Inside a unit-test scope that failure also surfaces as a std::runtime_error;
 * outside one, build returns quietly.
 */
#include "hosting/ThreadIdText.h"

#include "support/FreshMachine.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

namespace {

TEST(ThreadIdText, IsSixLowerCaseHexDigitsAndABlank) {
    const struct {
        std::uint32_t id;
        const char* text;
    } cases[] = {{0x2C, "00002c "}, {0xB4, "0000b4 "}, {0, "000000 "}, {0xABCDEF, "abcdef "}};
    for (const auto& c : cases) {
        ThreadIdText text;
        text.build(c.id);
        EXPECT_STREQ(text.text(), c.text) << "id " << c.id;
        EXPECT_EQ(text.threadId(), c.id);
    }
}

TEST(ThreadIdText, AnIdThatNeedsSevenDigitsLeavesTheTextEmpty) {
    {
        corvane::testing::ScopedUnitTestScope scope;
        ThreadIdText text;
        try {
            // The smallest id with seven hex digits; with the blank it gives the length 8 named in
            // the report.
            text.build(0x1000000);
            FAIL() << "no report";
        } catch (const std::runtime_error& report) {
            EXPECT_STREQ(report.what(),
                         "LowLevelUtilities::getThisThreadIdAsStringPlusDelimiter(): "
                         "strcpy_with_size() returned 0. ssThreadIdAsStringPlusDelimiter is "
                         "'1000000 ' with length 8. Expecting width of Thread ID itself (no "
                         "prefix or delimiter) to be 6 characters. May need to assume a larger "
                         "value for kWidthThreadIdHexValueItself on this platform. This error "
                         "will only be shown once.");
        }
        EXPECT_TRUE(text.empty());
        EXPECT_EQ(text.threadId(), 0x1000000u);
    }
    ThreadIdText outsideAScope;
    EXPECT_NO_THROW(outsideAScope.build(0xFFFFFFFF));
    EXPECT_TRUE(outsideAScope.empty());
}

} // namespace
