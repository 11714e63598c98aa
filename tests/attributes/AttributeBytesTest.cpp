/*
 * Tests one attribute, which is an identifier paired with a value, and the bytes it is stored as.
 * Decoding walks a position and a remaining count through a buffer, reading the identifier first
 * and then the value; encoding appends the two in the same order. Many cases cut or alter a known
 * state and look at the error code, at how far the walk came and at what the object or buffer
 * holds afterwards. The rest deal with copying, comparing, displaying and releasing attributes
 * across threads.
 */
#include "attributes/AttributeBytes.h"
#include "AttributeBytesTestSupport.h"
#include "attributes/AttributeBytesBooleanValue.h"
#include "attributes/AttributeBytesCapabilityId.h"
#include "attributes/AttributeBytesDataBlobValue.h"
#include "attributes/AttributeBytesFeatureId.h"
#include "attributes/AttributeBytesIntegerValue.h"
#include "attributes/AttributeBytesListOfValuesItemId.h"
#include "attributes/AttributeBytesNameSpacesId.h"
#include "attributes/AttributeBytesNewFeatureId.h"
#include "attributes/AttributeBytesNewValueId.h"
#include "attributes/AttributeBytesOptionValue.h"
#include "attributes/AttributeBytesStringValue.h"
#include "attributes/AttributeBytesValueId.h"
#include "attributes/NoCoreDllsAttributeBytesDebugDisplayHelper.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

using attributes_test::bytes;
using attributes_test::raisedBy;

// Identifier type 2, the identifier 2 in four bytes with the lowest first, value type 3, the flag
// byte, then the integer 7 in four bytes. That makes 1 + 4 + 1 + 1 + 4 = 11 bytes, with the flag
// at index 6. A flag of 0 means specified.
const ByteBuffer kFeature2Integer7 =
    bytes({0x02, 0x02, 0x00, 0x00, 0x00, 0x03, 0x00, 0x07, 0x00, 0x00, 0x00});

// The caller must know that the value is an integer, since the cast does not check it.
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
        // Whatever non-zero flag was read, 1 is written. The states with 0x02 and 0xFF therefore
        // do not come back byte for byte, and the expected state is adjusted to match.
        state[6] = 1;
        EXPECT_EQ(attribute.GetAttributeBytesState(), state);
    }
}

TEST(AttributeBytes, WalkStopsOnTheFirstTrailingByte) {
    ByteBuffer state = kFeature2Integer7;
    state.push_back(0xAA);
    state.push_back(0xBB);
    const unsigned char* position = state.data();
    // The walk updates both variables in step, so a caller can go on to the next attribute from
    // where this one ended.
    unsigned int remaining = state.getDword();
    const KlvSharedPtr<AttributeBytes> attribute =
        AttributeBytes::WalkBufferToCreateAttributeBytes(position, remaining);
    ASSERT_TRUE(attribute);
    // The caller gets the sole reference to a new attribute.
    EXPECT_EQ(attribute.use_count(), 1u);
    EXPECT_TRUE(attribute.owns_object());
    // The 11 bytes of the attribute are consumed and the two extra ones are left for the caller.
    EXPECT_EQ(position, state.data() + 11);
    EXPECT_EQ(remaining, 2u);
    // The constructor also accepts the longer buffer, but the extra bytes are not kept and do not
    // come out again.
    EXPECT_EQ(AttributeBytes(state).GetAttributeBytesState(), kFeature2Integer7);
}

TEST(AttributeBytes, CutOffStatesRaiseNotEnoughBytesAndMakeNothing) {
    // Sizes 0 to 10 stop in each part of the state in turn: the identifier, the value type, the
    // flag and the integer. None of them may read past the end.
    for (unsigned int size = 0; size < kFeature2Integer7.size(); ++size) {
        const ByteBuffer cut(kFeature2Integer7.data(), size);
        const unsigned char* position = cut.data();
        unsigned int remaining = size;
        const auto raised = raisedBy(
            [&] { (void)AttributeBytes::WalkBufferToCreateAttributeBytes(position, remaining); });
        EXPECT_EQ(raised.code, 8) << "size " << size;
        // How far the walk came before it raised differs with the size. What must hold is that
        // position and remaining moved by the same amount, so that together they still point at
        // the end of the buffer.
        EXPECT_EQ(position + remaining, cut.data() + size);
    }
}

// Every identifier class, and values whose bodies are written in place or
// through their state, appended after bytes already there: the result is
// those bytes, the identifier state and the value state, and it decodes back.
TEST(AttributeBytes, AppendingWritesTheIdentifierStateThenTheValueState) {
    // The space and the digit make this more than a plain word; the same text serves as string
    // value, feature name and option name.
    const CXString name(u"Tray 2 letter");
    // The flag alternates between specified and not, and two identifiers are negative, so sign and
    // flag both have to survive the trip.
    const std::vector<std::shared_ptr<AttributeBytes>> attributes = {
        std::make_shared<AttributeBytes>(AttributeBytesFeatureId(-2),
                                         AttributeBytesIntegerValue(0x12345678, true)),
        std::make_shared<AttributeBytes>(AttributeBytesValueId(1001),
                                         AttributeBytesBooleanValue(true, false)),
        std::make_shared<AttributeBytes>(AttributeBytesListOfValuesItemId(3),
                                         AttributeBytesStringValue(name, true)),
        std::make_shared<AttributeBytes>(AttributeBytesNameSpacesId(1),
                                         AttributeBytesStringValue(CXString(), false)),
        std::make_shared<AttributeBytes>(AttributeBytesNewFeatureId(name),
                                         AttributeBytesOptionValue(AttributeBytesValueId(7), true)),
        std::make_shared<AttributeBytes>(
            AttributeBytesCapabilityId(5, 2),
            AttributeBytesOptionValue(AttributeBytesNewValueId(name), false)),
        std::make_shared<AttributeBytes>(
            AttributeBytesFeatureId(9),
            AttributeBytesOptionValue(AttributeBytesFeatureId(-1), true)),
        std::make_shared<AttributeBytes>(AttributeBytesFeatureId(9),
                                         AttributeBytesDataBlobValue(bytes({1, 2, 3}), true)),
    };
    for (const auto& attribute : attributes) {
        // The expected bytes come from the separate exports of identifier and value, which makes
        // this a check that the combined write agrees with them. The leading 0xAA 0xBB would be
        // lost if the call replaced the buffer instead of appending.
        ByteBuffer expected = bytes({0xAA, 0xBB});
        expected.append(attribute->GetAttributeBytesId().GetTypeAndIdentifierState());
        expected.append(attribute->GetAttributeBytesValue().GetTypeAndValueState());
        ByteBuffer out = bytes({0xAA, 0xBB});
        attribute->AppendAttributeBytesState(out);
        EXPECT_EQ(out, expected);
        // Drops the two leading bytes, since decoding has to begin at the identifier type.
        const ByteBuffer state(out.begin() + 2, out.end());
        EXPECT_EQ(AttributeBytes(state), *attribute);
    }
}

// A body that has no stored form (a count that would wrap), in the value or
// in the identifier an option holds, raises and leaves the buffer as it was.
TEST(AttributeBytes, AnAttributeThatCannotBeWrittenLeavesTheBufferAsItWas) {
    // One more than a 16-bit count can hold: 65536 would be stored as 0.
    const CXString tooLong(u'q', 65536);
    const AttributeBytes longText(AttributeBytesFeatureId(1),
                                  AttributeBytesStringValue(tooLong, true));
    const AttributeBytes longOption(
        AttributeBytesFeatureId(1),
        AttributeBytesOptionValue(AttributeBytesNewValueId(tooLong), true));
    const AttributeBytes longName(AttributeBytesNewFeatureId(tooLong),
                                  AttributeBytesIntegerValue(1, true));
    // In the first two the identifier could be written and only the value fails, so a partial
    // write would leave identifier bytes behind the 9 and 8. In the third the identifier itself
    // fails.
    for (const AttributeBytes* attribute : {&longText, &longOption, &longName}) {
        ByteBuffer out = bytes({9, 8});
        EXPECT_EQ(raisedBy([&] { attribute->AppendAttributeBytesState(out); }).code, 8);
        EXPECT_EQ(out, bytes({9, 8}));
    }
}

// An option's identifier is read right after the flag byte: a state cut
// anywhere in it raises, and the walk has consumed what it read.
TEST(AttributeBytes, CutOffOptionStatesRaiseNotEnoughBytes) {
    const ByteBuffer whole =
        AttributeBytes(AttributeBytesFeatureId(4),
                       AttributeBytesOptionValue(AttributeBytesValueId(77), false))
            .GetAttributeBytesState();
    // Feature 4 takes the first five bytes. Then come value type 2, flag 1 for not specified, and
    // the held identifier: its type 4 and the number 77 in four bytes. Sizes 8 to 11 cut into that
    // number.
    EXPECT_EQ(whole, bytes({2, 4, 0, 0, 0, 2, 1, 4, 77, 0, 0, 0}));
    for (unsigned int size = 0; size < whole.size(); ++size) {
        const ByteBuffer cut(whole.data(), size);
        const unsigned char* position = cut.data();
        unsigned int remaining = size;
        EXPECT_EQ(raisedBy([&] {
                      (void)AttributeBytes::WalkBufferToCreateAttributeBytes(position, remaining);
                  }).code,
                  8)
            << "size " << size;
        EXPECT_EQ(position + remaining, cut.data() + size);
    }
    // The uncut state is the counterpart to the loop: the same walk succeeds and uses up all 12
    // bytes.
    const unsigned char* position = whole.data();
    unsigned int remaining = whole.getDword();
    const auto decoded = AttributeBytes::WalkBufferToCreateAttributeBytes(position, remaining);
    EXPECT_EQ(remaining, 0u);
    EXPECT_FALSE(decoded->GetAttributeBytesValue().IsSpecified());
    EXPECT_EQ(static_cast<const AttributeBytesOptionValue&>(decoded->GetAttributeBytesValue())
                  .GetValueIdValue()
                  .GetValueId(),
              77);
}

// Attributes, their identifiers and values made on one thread may be
// released on another, also after the thread that made them has ended, and
// threads that make and release thousands of them end cleanly.
TEST(AttributeBytes, ObjectsMadeOnOneThreadAreReleasedOnAnother) {
    constexpr int kCount = 10000;
    std::vector<std::unique_ptr<AttributeBytes>> made;
    // The maker fills made without a lock. That holds because it is joined before the releaser
    // starts, and the releaser is joined before this thread touches the vectors again.
    std::thread maker([&] {
        // This batch lives and dies on the maker thread. All 10000 are alive together before clear
        // releases them, so the second batch is made after a large release on the same thread.
        std::vector<std::unique_ptr<AttributeBytes>> churn;
        for (int i = 0; i < kCount; ++i) {
            churn.push_back(std::make_unique<AttributeBytes>(
                AttributeBytesFeatureId(i), AttributeBytesStringValue(CXString(u"text"), true)));
        }
        churn.clear();
        for (int i = 0; i < kCount; ++i) {
            made.push_back(std::make_unique<AttributeBytes>(
                AttributeBytesFeatureId(i),
                AttributeBytesOptionValue(AttributeBytesValueId(i), true)));
        }
    });
    maker.join();
    std::vector<std::unique_ptr<AttributeBytes>> kept;
    // The maker has ended by now, so these objects outlive the thread that allocated them. Reading
    // the identifier first shows that they are still intact.
    std::thread releaser([&] {
        for (int i = 0; i < kCount; ++i) {
            EXPECT_EQ(made[i]->GetAttributeBytesId().GetTypeAndIdentifierState(),
                      AttributeBytesFeatureId(i).GetTypeAndIdentifierState());
            // Even entries are released here. Odd ones are copied here, and their originals are
            // released later on the main thread by made.clear.
            if (i % 2 == 0) {
                made[i].reset();
            } else {
                kept.push_back(std::make_unique<AttributeBytes>(*made[i]));
            }
        }
    });
    releaser.join();
    made.clear();
    // ASSERT guards the call to back below. Half of 10000 entries were odd, so 5000 copies are
    // expected.
    ASSERT_EQ(kept.size(), static_cast<std::size_t>(kCount / 2));
    // The last index, 9999, is odd and so was copied. The comparison runs after its original is
    // gone, which shows that the copy shares nothing that was freed with it.
    EXPECT_EQ(*kept.back(),
              AttributeBytes(AttributeBytesFeatureId(kCount - 1),
                             AttributeBytesOptionValue(AttributeBytesValueId(kCount - 1), true)));
}

TEST(AttributeBytes, ARefusedValueTypeKeepsTheNewIdentifierWithTheOldValue) {
    AttributeBytes attribute(AttributeBytesFeatureId(5), AttributeBytesIntegerValue(9, true));
    // The identifier, feature 3, can be read and is stored before the value is looked at. Value
    // type 0x0D is then refused with code 41, so the attribute ends as feature 3 with its old
    // integer 9. A caller that needs all or nothing must import into a separate attribute first.
    const auto raised = raisedBy([&] {
        attribute.ImportAttributeBytesState(bytes({0x02, 0x03, 0, 0, 0, 0x0D, 0x00}));
    });
    EXPECT_EQ(raised.code, 41);
    EXPECT_TRUE(attribute.GetAttributeBytesId().IsEqual(AttributeBytesFeatureId(3)));
    EXPECT_EQ(integerOf(attribute), 9);
    // Here identifier type 1 is already refused, so there is nothing new to store and feature 3
    // stays.
    const auto refusedId = raisedBy([&] { attribute.ImportAttributeBytesState(bytes({0x01})); });
    EXPECT_EQ(refusedId.code, 41);
    EXPECT_TRUE(attribute.GetAttributeBytesId().IsEqual(AttributeBytesFeatureId(3)));
}

TEST(AttributeBytes, OrderLooksAtIdentifiersAloneAndEqualityAtBoth) {
    const AttributeBytes a(AttributeBytesFeatureId(2), AttributeBytesIntegerValue(1, true));
    const AttributeBytes b(AttributeBytesFeatureId(2), AttributeBytesIntegerValue(2, true));
    const AttributeBytes c(AttributeBytesFeatureId(3), AttributeBytesIntegerValue(1, true));
    // Neither is less than the other although they are not equal. Ordering by < thus treats two
    // attributes with one identifier as equivalent, whatever their values.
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
    // The argument is the attribute's own value, so freeing the old value before copying the new
    // one would read released memory.
    attribute.SetAttributeBytesValue(attribute.GetAttributeBytesValue());
    // The alias makes source and target the same object in the assignment below.
    AttributeBytes& self = attribute;
    attribute = self;
    EXPECT_EQ(attribute.GetAttributeBytesState(), before);
    // Differs from the source in identifier, value type and flag, so the assignment has to replace
    // all three.
    AttributeBytes other(AttributeBytesFeatureId(1), AttributeBytesIntegerValue(3, false));
    other = attribute;
    EXPECT_TRUE(other == attribute);
    // This overload takes a value that the caller hands over for good. It also changes the type of
    // the value from string to integer.
    attribute.SetAttributeBytesValue(std::make_unique<AttributeBytesIntegerValue>(8, true));
    EXPECT_EQ(integerOf(attribute), 8);
}

TEST(AttributeBytes, DisplaysIdentifierThenValue) {
    const AttributeBytes attribute(AttributeBytesNameSpacesId(1),
                                   AttributeBytesIntegerValue(7, true));
    const std::string text =
        attribute.DisplayStringForAttributeBytes(NoCoreDllsAttributeBytesDebugDisplayHelper())
            .utf8StdString();
    // The value's own text is taken as given, so this test fixes only the identifier part and the
    // words that join the two. How values are displayed is tested with the values.
    const std::string value =
        attribute.GetAttributeBytesValue()
            .DisplayStringForAttributeBytesValue(NoCoreDllsAttributeBytesDebugDisplayHelper())
            .utf8StdString();
    EXPECT_EQ(text, "ID=ABIDE_NAMESPACE: Namespace 1 value=" + value);
}

} // namespace
