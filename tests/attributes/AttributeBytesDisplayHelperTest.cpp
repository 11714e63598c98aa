/*
 * Checks the exact texts the helper appends for numeric and named identifiers. The helper writes
 * into a Buffer passed by the caller and keeps what is already there, so tests that compare
 * several texts use a new buffer for each call and read it back with textOf.
 */
#include "attributes/NoCoreDllsAttributeBytesDebugDisplayHelper.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using Buffer = IAttributeBytesDebugDisplayHelper::Buffer;

std::string textOf(const Buffer& buffer) {
    return std::string(buffer.getText());
}

TEST(AttributeBytesDisplayHelper, NumbersShowInDecimalAndHexadecimal) {
    const NoCoreDllsAttributeBytesDebugDisplayHelper helper;
    Buffer a, b, c, d;
    helper.PushBackDisplayStringForAttributeBytesFeatureId(a, 12);
    helper.PushBackDisplayStringForAttributeBytesFeatureId(b, 0);
    helper.PushBackDisplayStringForAttributeBytesValueId(c, 255);
    // The feature comes first and the capability type second, in the arguments as in the text.
    helper.PushBackDisplayStringForAttributeBytesCapabilityId(d, 3, 1);
    EXPECT_EQ(textOf(a), "ABIDE_FEATURE: 12 (0xc)");
    EXPECT_EQ(textOf(b), "ABIDE_FEATURE: 0 (0x0)");
    EXPECT_EQ(textOf(c), "ABIDE_VALUE: 255 (0xff)");
    EXPECT_EQ(textOf(d), "ABIDE_CAPABILITY: feature 3 (0x3), type 1 (0x1)");
}

TEST(AttributeBytesDisplayHelper, NamesShowUnchanged) {
    const NoCoreDllsAttributeBytesDebugDisplayHelper helper;
    Buffer a, b;
    // Passing a string instead of a number selects the overload for named identifiers, and the
    // text then begins with the NEW form of the type name.
    helper.PushBackDisplayStringForAttributeBytesCapabilityId(a, CXString("A4"), 2);
    helper.PushBackDisplayStringForAttributeBytesFeatureId(b, CXString("A4"));
    EXPECT_EQ(textOf(a), "ABIDE_NEWCAPABILITY: feature A4, type 2 (0x2)");
    EXPECT_EQ(textOf(b), "ABIDE_NEWFEATURE: A4");
}

TEST(AttributeBytesDisplayHelper, AppendsAfterTextAlreadyInTheBuffer) {
    const NoCoreDllsAttributeBytesDebugDisplayHelper helper;
    Buffer buffer;
    buffer.append("before|", 7);
    // The decimal part is signed, while the hexadecimal part shows the same 32 bits as unsigned.
    helper.PushBackDisplayStringForAttributeBytesValueId(buffer, -1);
    EXPECT_EQ(textOf(buffer), "before|ABIDE_VALUE: -1 (0xffffffff)");
}

TEST(AttributeBytesDisplayHelper, CloneIsTheSameKindAndAppendsTheSameTexts) {
    const NoCoreDllsAttributeBytesDebugDisplayHelper helper;
    const auto copy = helper.clone();
    // The cast gives null for any unrelated kind, and ASSERT ends the test before copy is used
    // below.
    ASSERT_NE(dynamic_cast<NoCoreDllsAttributeBytesDebugDisplayHelper*>(copy.get()), nullptr);
    Buffer a, b;
    helper.PushBackDisplayStringForAttributeBytesCapabilityId(a, CXString("x"), -3);
    copy->PushBackDisplayStringForAttributeBytesCapabilityId(b, CXString("x"), -3);
    EXPECT_EQ(textOf(a), textOf(b));
}

} // namespace
