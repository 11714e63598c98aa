#include "errors/ExceptionClasses.h"
#include "errors/ReportedThrow.h"
#include "platform/LastError.h"

#include <gtest/gtest.h>

namespace {

[[noreturn]] void throwOutOfRange(int index) {
    kelvoThrow<CPExceptionOutOfRange>(
        KELVO_THROW_SITE("CPExceptionOutOfRange", "ThrowSequenceTest::throwOutOfRange"),
        "Index %d is out of range", index);
}

TEST(ReportedThrow, CatcherSeesTheLastErrorOfTheSiteAndKcErr) {
    win::SetLastError(5);
    try {
        throwOutOfRange(7);
        FAIL() << "no exception";
    } catch (const CPExceptionOutOfRange& e) {
        EXPECT_EQ(win::GetLastError(), 5u);
        EXPECT_EQ(e.getLastErrorValue(), 5u);
        EXPECT_STREQ(e.getExceptionMessage(), "Index 7 is out of range");
        EXPECT_STREQ(e.getExceptionLocationFunctionName(), "ThrowSequenceTest::throwOutOfRange");
        EXPECT_EQ(e.getExceptionDebugContext().flags(), KC_UTILDLL | KC_ERR);
        EXPECT_EQ(e.getExceptionTypeByNumericCode(), 4);
    }
}

TEST(DirectThrow, HasNoLastErrorAndOnlyTheLibraryCategory) {
    win::SetLastError(9);
    try {
        kelvoThrowDirect<CPExceptionTooManyArguments>(__FILE__, __LINE__, "fmt", "too many");
    } catch (const CPException& e) {
        EXPECT_EQ(e.getLastErrorValue(), 0u);
        EXPECT_EQ(e.getExceptionDebugContext().flags(), KC_UTILDLL);
        EXPECT_EQ(e.getExceptionTypeByNumericCode(), 99);
    }
}

} // namespace
