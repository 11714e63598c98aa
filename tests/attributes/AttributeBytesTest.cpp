#include "attributes/AttributeBytes.h"
#include "AttributeBytesTestSupport.h"
#include "attributes/AttributeBytesFeatureId.h"
#include "attributes/AttributeBytesIntegerValue.h"
#include "attributes/AttributeBytesNameSpacesId.h"
#include "attributes/AttributeBytesStringValue.h"
#include "attributes/NoCoreDllsAttributeBytesDebugDisplayHelper.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

using attributes_test::bytes;
using attributes_test::raisedBy;

const ByteBuffer kFeature2Integer7 =
    bytes({0x02, 0x02, 0x00, 0x00, 0x00, 0x03, 0x00, 0x07, 0x00, 0x00, 0x00});

int integerOf(const AttributeBytes& attribute) {
    return static_cast<const AttributeBytesIntegerValue&>(attribute.GetAttributeBytesValue())
        .GetValue();
}

TEST(AttributeBytes, DecodesTheFeatureIntegerExampleAndEncodesItBack) {
    const AttributeBytes attribute(kFeature2Integer7);
    EXPECT_TRUE(attribute.GetAttributeBytesId().IsEqual(AttributeBytesFeatureId(2)));
    EXPECT_EQ(attribute.GetAttributeBytesValue().GetAttributeBytesValueType(), ABVTE_INTEGER);
    EXPECT_TRUE(attribute.GetAttributeBytesValue().IsSpecified());
    EXPECT_EQ(integerOf(attribute), 7);
    EXPECT_EQ(attribute.GetAttributeBytesState(), kFeature2Integer7);
}

TEST(AttributeBytes, AnyNonZeroFlagByteReadsNotSpecifiedAndTheBodyStillReads) {
    for (const unsigned char flag : {0x01, 0x02, 0xFF}) {
        ByteBuffer state = kFeature2Integer7;
        state[6] = flag;
        const AttributeBytes attribute(state);
        EXPECT_FALSE(attribute.GetAttributeBytesValue().IsSpecified()) << int(flag);
        EXPECT_EQ(integerOf(attribute), 7);
        state[6] = 1;
        EXPECT_EQ(attribute.GetAttributeBytesState(), state);
    }
}

TEST(AttributeBytes, WalkStopsOnTheFirstTrailingByte) {
    ByteBuffer state = kFeature2Integer7;
    state.push_back(0xAA);
    state.push_back(0xBB);
    const unsigned char* position = state.data();
    unsigned int remaining = state.getDword();
    const KlvSharedPtr<AttributeBytes> attribute =
        AttributeBytes::WalkBufferToCreateAttributeBytes(position, remaining);
    ASSERT_TRUE(attribute);
    EXPECT_EQ(attribute.use_count(), 1u);
    EXPECT_TRUE(attribute.owns_object());
    EXPECT_EQ(position, state.data() + 11);
    EXPECT_EQ(remaining, 2u);
    EXPECT_EQ(AttributeBytes(state).GetAttributeBytesState(), kFeature2Integer7);
}

TEST(AttributeBytes, CutOffStatesRaiseNotEnoughBytesAndMakeNothing) {
    for (unsigned int size = 0; size < kFeature2Integer7.size(); ++size) {
        const ByteBuffer cut(kFeature2Integer7.data(), size);
        const unsigned char* position = cut.data();
        unsigned int remaining = size;
        const auto raised = raisedBy(
            [&] { (void)AttributeBytes::WalkBufferToCreateAttributeBytes(position, remaining); });
        EXPECT_EQ(raised.code, 8) << "size " << size;
        EXPECT_EQ(position + remaining, cut.data() + size);
    }
}

TEST(AttributeBytes, ARefusedValueTypeKeepsTheNewIdentifierWithTheOldValue) {
    AttributeBytes attribute(AttributeBytesFeatureId(5), AttributeBytesIntegerValue(9, true));
    const auto raised = raisedBy([&] {
        attribute.ImportAttributeBytesState(bytes({0x02, 0x03, 0, 0, 0, 0x0D, 0x00}));
    });
    EXPECT_EQ(raised.code, 41);
    EXPECT_TRUE(attribute.GetAttributeBytesId().IsEqual(AttributeBytesFeatureId(3)));
    EXPECT_EQ(integerOf(attribute), 9);
    const auto refusedId = raisedBy([&] { attribute.ImportAttributeBytesState(bytes({0x01})); });
    EXPECT_EQ(refusedId.code, 41);
    EXPECT_TRUE(attribute.GetAttributeBytesId().IsEqual(AttributeBytesFeatureId(3)));
}

TEST(AttributeBytes, OrderLooksAtIdentifiersAloneAndEqualityAtBoth) {
    const AttributeBytes a(AttributeBytesFeatureId(2), AttributeBytesIntegerValue(1, true));
    const AttributeBytes b(AttributeBytesFeatureId(2), AttributeBytesIntegerValue(2, true));
    const AttributeBytes c(AttributeBytesFeatureId(3), AttributeBytesIntegerValue(1, true));
    EXPECT_FALSE(a < b);
    EXPECT_FALSE(b < a);
    EXPECT_FALSE(a == b);
    EXPECT_TRUE(a == AttributeBytes(a));
    EXPECT_TRUE(a < c);
    EXPECT_FALSE(a == c);
}

TEST(AttributeBytes, SettingItsOwnPartsAndSelfAssignmentChangeNothing) {
    AttributeBytes attribute(AttributeBytesFeatureId(4), AttributeBytesStringValue(u"x", true));
    const ByteBuffer before = attribute.GetAttributeBytesState();
    attribute.SetAttributeBytesId(attribute.GetAttributeBytesId());
    attribute.SetAttributeBytesValue(attribute.GetAttributeBytesValue());
    AttributeBytes& self = attribute;
    attribute = self;
    EXPECT_EQ(attribute.GetAttributeBytesState(), before);
    AttributeBytes other(AttributeBytesFeatureId(1), AttributeBytesIntegerValue(3, false));
    other = attribute;
    EXPECT_TRUE(other == attribute);
    attribute.SetAttributeBytesValue(std::make_unique<AttributeBytesIntegerValue>(8, true));
    EXPECT_EQ(integerOf(attribute), 8);
}

TEST(AttributeBytes, DisplaysIdentifierThenValue) {
    const AttributeBytes attribute(AttributeBytesNameSpacesId(1),
                                   AttributeBytesIntegerValue(7, true));
    const std::string text =
        attribute.DisplayStringForAttributeBytes(NoCoreDllsAttributeBytesDebugDisplayHelper())
            .utf8StdString();
    const std::string value =
        attribute.GetAttributeBytesValue()
            .DisplayStringForAttributeBytesValue(NoCoreDllsAttributeBytesDebugDisplayHelper())
            .utf8StdString();
    EXPECT_EQ(text, "ID=ABIDE_NAMESPACE: Namespace 1 value=" + value);
}

} // namespace
