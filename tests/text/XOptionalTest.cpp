/*
 * Checks an optional value holder: reading it when empty throws a message naming the type, and
 * copying, swapping and resetting keep value and presence flag together.
 */
#include "text/format/XOptional.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

namespace {

// Returns the text of the exception that reading an empty object throws. If nothing is thrown the
// fallback text comes back, so the caller's comparison fails with a readable difference.
template <class T>
std::string messageOfEmptyRead() {
    const XOptional<T> empty;
    try {
        (void)empty.getValue();
    } catch (const std::runtime_error& e) {
        return e.what();
    }
    return "no exception";
}

TEST(XOptional, ReadingAnEmptyValueNamesTheType) {
    EXPECT_EQ(messageOfEmptyRead<std::string>(),
              "Value is not present for this XOptional<std::string>");
    EXPECT_EQ(messageOfEmptyRead<unsigned int>(),
              "Value is not present for this XOptional<unsigned int>");
    EXPECT_EQ(messageOfEmptyRead<signed char>(),
              "Value is not present for this XOptional<signed char>");
    EXPECT_EQ(messageOfEmptyRead<bool>(), "Value is not present for this XOptional<bool>");
}

TEST(XOptional, HoldsAndCopiesAValue) {
    XOptional<unsigned int> value(7u);
    XOptional<unsigned int> copy = value;
    EXPECT_TRUE(copy.isPresent());
    EXPECT_EQ(copy.getValue(), 7u);
    XOptional<unsigned int> later;
    later.setValue(9u);
    EXPECT_EQ(later.getValue(), 9u);
}

// States which side holds a value before the swap. The four combinations of the two flags are all
// run.
struct SwapCase {
    bool leftPresent;
    bool rightPresent;
};

class XOptionalSwap : public ::testing::TestWithParam<SwapCase> {};

TEST_P(XOptionalSwap, MovesTheTextsAndFlags) {
    const SwapCase& c = GetParam();
    XOptional<std::string> left;
    XOptional<std::string> right;
    if (c.leftPresent) {
        left.setValue("left");
    }
    if (c.rightPresent) {
        right.setValue("right");
    }
    left.swap(right);
    // The flags must cross over with the texts: left full and right empty ends as left empty and
    // right full.
    EXPECT_EQ(left.isPresent(), c.rightPresent);
    EXPECT_EQ(right.isPresent(), c.leftPresent);
    // An empty side throws when read, so the text is compared only where one is expected.
    if (c.rightPresent) {
        EXPECT_EQ(left.getValue(), "right");
    }
    if (c.leftPresent) {
        EXPECT_EQ(right.getValue(), "left");
    }
}

INSTANTIATE_TEST_SUITE_P(XOptional, XOptionalSwap,
                         ::testing::Values(SwapCase{true, true}, SwapCase{true, false},
                                           SwapCase{false, true}, SwapCase{false, false}));

TEST(XOptional, SwapWithItselfAndResetKeepItSound) {
    XOptional<std::string> text("kept");
    // Swapping an object with itself must not lose the text on the way.
    text.swap(text);
    EXPECT_EQ(text.getValue(), "kept");
    text.reset();
    EXPECT_FALSE(text.isPresent());
    EXPECT_THROW((void)text.getValue(), std::runtime_error);
    // A second reset finds nothing to remove and must leave the object empty without an error.
    text.reset();
    EXPECT_FALSE(text.isPresent());
}

} // namespace
