/*
 * Checks the byte layout, reading, ordering and error codes of values that hold an identifier, a
 * pair of lengths, a resolution or a list. The tests write a value with GetTypeAndValueState or
 * spell its bytes out, read them through decode, and compare values, bytes or display text. A
 * state is a type byte, a second byte and then a body with its numbers in little-endian order.
 * Failing input goes through raisedBy, which hands back the code and message for checking.
 */
#include "AttributeBytesTestSupport.h"
#include "attributes/AttributeBytesCapabilityId.h"
#include "attributes/AttributeBytesDateTimeValue.h"
#include "attributes/AttributeBytesFeatureId.h"
#include "attributes/AttributeBytesIntegerValue.h"
#include "attributes/AttributeBytesListOfValuesItemId.h"
#include "attributes/AttributeBytesListValue.h"
#include "attributes/AttributeBytesNewFeatureId.h"
#include "attributes/AttributeBytesOptionValue.h"
#include "attributes/AttributeBytesRangeOfDimensionValue.h"
#include "attributes/AttributeBytesResolutionValue.h"
#include "attributes/AttributeBytesValueId.h"
#include "attributes/NoCoreDllsAttributeBytesDebugDisplayHelper.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

using attributes_test::bytes;
using attributes_test::raisedBy;

// Reads one value from the front of state. The walk moves the pointer and lowers the count
// separately, so the check makes sure both moved by the same number of bytes. Through left a test
// learns how many bytes were not consumed.
std::unique_ptr<AttributeBytesValue> decode(const ByteBuffer& state, unsigned int* left = nullptr) {
    const unsigned char* position = state.data();
    unsigned int remaining = state.getDword();
    auto value = AttributeBytesValue::WalkBufferToGetTypeAndCreateValue(position, remaining);
    EXPECT_EQ(position, state.data() + (state.size() - remaining));
    if (left != nullptr) {
        *left = remaining;
    }
    return value;
}

std::string text(const AttributeBytesValue& value) {
    return value.DisplayStringForAttributeBytesValue(NoCoreDllsAttributeBytesDebugDisplayHelper())
        .utf8StdString();
}

Dimension mm(double value) {
    return Dimension(value, Dimension::MILLIMETERS);
}
Dimension inches(double value) {
    return Dimension(value, Dimension::INCHES);
}

// Skips the type byte and the byte after it, so expected arrays list only what is particular to
// the value type.
ByteBuffer bodyOf(const AttributeBytesValue& value) {
    const ByteBuffer state = value.GetTypeAndValueState();
    return ByteBuffer(state.begin() + 2, state.end());
}

TEST(AttributeBytesOptionValue, DefaultHoldsListItemZero) {
    const AttributeBytesOptionValue option;
    // Identifier type 6 is the list item, followed by its index in four bytes.
    EXPECT_EQ(bodyOf(option), bytes({6, 0, 0, 0, 0}));
    EXPECT_TRUE(option.GetValue().IsEqual(AttributeBytesListOfValuesItemId(0)));
}

TEST(AttributeBytesOptionValue, EmbedsAndReadsBackAWholeIdentifierState) {
    const AttributeBytesOptionValue option(AttributeBytesCapabilityId(5, 2), false);
    const ByteBuffer state = option.GetTypeAndValueState();
    // Value type 2, then 1 because the constructor got false (the text below shows it as
    // <unspecified>), then the identifier's own state: type 7, capability type 2 in two bytes,
    // feature 5 in four.
    EXPECT_EQ(state, bytes({2, 1, 7, 2, 0, 5, 0, 0, 0}));
    const auto back = decode(state);
    EXPECT_TRUE(back->IsEqual(option));
    // The identifier's name appears twice: the identifier puts its type name in front, and the
    // helper's text starts with that name too.
    EXPECT_EQ(text(*back),
              "ABVTE_OPTION <unspecified> value=ABIDE_CAPABILITY: ABIDE_CAPABILITY: feature 5 "
              "(0x5), type 2 (0x2)");
}

TEST(AttributeBytesOptionValue, TypedGettersCheckTheIdentifierType) {
    const AttributeBytesOptionValue option(std::make_unique<AttributeBytesFeatureId>(3), true);
    EXPECT_EQ(option.GetFeatureIdValue().GetFeatureId(), 3);
    // The option holds a feature identifier, so asking for a value identifier raises, and the
    // message names the type actually held.
    const auto raised = raisedBy([&] { option.GetValueIdValue(); });
    EXPECT_EQ(raised.code, 40);
    EXPECT_EQ(raised.message, "The AttributeBytesId value is of a different type (ABIDE_FEATURE) "
                              "than expected by this method.");
    const AttributeBytesOptionValue byValue(AttributeBytesValueId(9), true);
    EXPECT_EQ(byValue.GetValueIdValue().GetValueId(), 9);
}

// The identifier type decides before its content: a feature number is type 2 and a feature name
// type 3, so even feature 100 comes before the name "A".
TEST(AttributeBytesOptionValue, OrdersByTheIdentifiersOwnOrder) {
    const AttributeBytesOptionValue feature(AttributeBytesFeatureId(100), true);
    const AttributeBytesOptionValue name(AttributeBytesNewFeatureId(CXString("A")), true);
    EXPECT_TRUE(feature.LessThan(name));
    EXPECT_FALSE(name.LessThan(feature));
    EXPECT_FALSE(feature.IsEqual(name));
}

TEST(AttributeBytesOptionValue, CopiesOwnTheirIdentifierAndEmptyOnesAreIgnored) {
    AttributeBytesOptionValue option(AttributeBytesFeatureId(1), true);
    AttributeBytesOptionValue copy(option);
    // Changing the source must not reach the copy, which has an identifier of its own.
    option.SetValue(AttributeBytesFeatureId(2));
    EXPECT_TRUE(copy.GetValue().IsEqual(AttributeBytesFeatureId(1)));
    copy = option;
    EXPECT_TRUE(copy.GetValue().IsEqual(AttributeBytesFeatureId(2)));
    // Self-assignment has to keep the identifier, which would be lost if the old one were released
    // before it was cloned.
    copy = copy;
    EXPECT_TRUE(copy.GetValue().IsEqual(AttributeBytesFeatureId(2)));
    // A null pointer leaves the present identifier in place; in the constructor below it leaves
    // the default, list item 0.
    copy.SetValue(std::unique_ptr<AttributeBytesId>());
    EXPECT_TRUE(copy.GetValue().IsEqual(AttributeBytesFeatureId(2)));
    const AttributeBytesOptionValue fromEmpty(std::unique_ptr<AttributeBytesId>(), true);
    EXPECT_TRUE(fromEmpty.GetValue().IsEqual(AttributeBytesListOfValuesItemId(0)));
}

// Errors of the embedded identifier come through the option unchanged. Identifier type 1 is
// refused with code 41; type 2 is accepted but needs four bytes and finds two, which gives code 8.
TEST(AttributeBytesOptionValue, RefusedIdentifierTypeInsideTheBodyRaises) {
    EXPECT_EQ(raisedBy([] { decode(bytes({2, 0, 1, 0, 0, 0, 0})); }).code, 41);
    EXPECT_EQ(raisedBy([] { decode(bytes({2, 0, 2, 0, 0})); }).code, 8);
}

TEST(AttributeBytesRangeOfDimensionValue, StoresBothLengthsInThousandthsOfAMillimetre) {
    const AttributeBytesRangeOfDimensionValue range(inches(1), inches(2), true);
    // One inch is 25.4 mm, so 25400 thousandths, or 0x6338, stored as 38 63 00 00. Two inches are
    // 50800, or 0xC670.
    EXPECT_EQ(bodyOf(range), bytes({0x38, 0x63, 0, 0, 0x70, 0xC6, 0, 0}));
    const auto back = decode(range.GetTypeAndValueState());
    Dimension first, second;
    static_cast<AttributeBytesRangeOfDimensionValue&>(*back).GetValue(first, second);
    // The unit of the input isn't stored: inches go in, thousandths of a millimetre come out, and
    // the values still compare equal.
    EXPECT_EQ(first.GetUnits(), Dimension::THOUSANDTHS_OF_MILLIMETERS);
    EXPECT_DOUBLE_EQ(first.GetValue().GetDoubleValue(), 25400.0);
    EXPECT_DOUBLE_EQ(second.GetValue().GetDoubleValue(), 50800.0);
    EXPECT_TRUE(back->IsEqual(range));
}

// With equal firsts, b (1, 3) comes before a (1, 5). The first length outweighs the second, so c
// (0.5, 9) comes before both.
TEST(AttributeBytesRangeOfDimensionValue, OrdersByFirstThenSecond) {
    const AttributeBytesRangeOfDimensionValue a(mm(1), mm(5), true), b(mm(1), mm(3), true),
        c(mm(0.5), mm(9), true);
    EXPECT_TRUE(b.LessThan(a));
    EXPECT_FALSE(a.LessThan(b));
    EXPECT_TRUE(c.LessThan(a));
    EXPECT_TRUE(c.LessThan(b));
    EXPECT_EQ(text(b), "ABVTE_RANGEOFDIMENSION value=[" +
                           mm(1).GetDumpDisplayString(true).utf8StdString() + ", " +
                           mm(3).GetDumpDisplayString(true).utf8StdString() + "]");
}

TEST(AttributeBytesResolutionValue, WritesFeedFirstAndShowsCrossFeedFirst) {
    const AttributeBytesResolutionValue resolution(600, 1200, 1, true);
    // Feed 1200 is 0x04B0 and comes first, then cross-feed 600, or 0x0258, each in four bytes;
    // units take the last two. The constructor, GetValue and the text use the opposite order, so
    // swapped fields would show here.
    EXPECT_EQ(bodyOf(resolution), bytes({0xB0, 0x04, 0, 0, 0x58, 0x02, 0, 0, 1, 0}));
    EXPECT_EQ(text(resolution), "ABVTE_RESOLUTION Cross-Feed=600, Feed=1200, Units=1");
    const auto back = decode(resolution.GetTypeAndValueState());
    win::LONG crossFeed = 0, feed = 0;
    std::int16_t units = 0;
    static_cast<AttributeBytesResolutionValue&>(*back).GetValue(crossFeed, feed, units);
    EXPECT_EQ(crossFeed, 600);
    EXPECT_EQ(feed, 1200);
    EXPECT_EQ(units, 1);
}

// Two resolutions that differ only in units are unequal, yet neither is less. Code that takes
// "neither is less" to mean equal would merge them.
TEST(AttributeBytesResolutionValue, UnitsTakePartInEqualityButNotInOrder) {
    const AttributeBytesResolutionValue a(600, 600, 1, true), b(600, 600, 2, true);
    EXPECT_FALSE(a.IsEqual(b));
    EXPECT_FALSE(a.LessThan(b));
    EXPECT_FALSE(b.LessThan(a));
    // Feed is compared before cross-feed: 300 against 600 decides, although the cross-feeds are
    // 1200 and 100.
    const AttributeBytesResolutionValue lowFeed(1200, 300, 0, true), highFeed(100, 600, 0, true);
    EXPECT_TRUE(lowFeed.LessThan(highFeed));
}

TEST(AttributeBytesListValue, EmptyListBodyIsKindLengthAndSignature) {
    const AttributeBytesListValue list;
    // One byte for the kind, four for the length, then the signature. The length counts the
    // signature, so an empty list has length 4.
    EXPECT_EQ(bodyOf(list), bytes({0, 4, 0, 0, 0, 0x41, 0x42, 0x52, 0x4C}));
    EXPECT_EQ(text(AttributeBytesListValue(7, AttributeBytesRawList())),
              "ABVTE_LIST list value (of type 7 / 0x7)");
}

TEST(AttributeBytesListValue, ReadingStopsAtTheFirstByteAfterTheBody) {
    // A list holding one attribute state (feature 2 = integer 7), then more.
    const ByteBuffer state = bytes({11, 0, 3, 15, 0, 0, 0, 0x41, 0x42, 0x52, 0x4C, 2,
                                    2,  0, 0, 0,  3, 0, 7, 0,    0,    0,    0xEE, 0xEE});
    unsigned int left = 0;
    const auto back = decode(state, &left);
    // The header takes 7 bytes and the body 15, so 22 of the 24 are consumed and the two 0xEE
    // bytes stay for the next reader.
    EXPECT_EQ(left, 2u);
    const AttributeBytesListValue& list = back->GetListValue();
    EXPECT_EQ(list.GetKindOfList(), 3);
    AttributeBytesRawList raw;
    list.GetValue(raw);
    EXPECT_EQ(raw.GetAttributeBytesRawListState(),
              bytes({0x41, 0x42, 0x52, 0x4C, 2, 2, 0, 0, 0, 3, 0, 7, 0, 0, 0}));
    EXPECT_EQ(ByteBuffer(state.begin(), state.end() - 2), back->GetTypeAndValueState());
}

TEST(AttributeBytesListValue, AnnouncedLengthBeyondTheInputRaisesWithoutReadingIt) {
    // The input is copied to a block of exactly its size, so ASan would see a
    // read past it.
    const ByteBuffer state = bytes({11, 0, 0, 0xFF, 0xFF, 0xFF, 0x7F, 0x41, 0x42, 0x52, 0x4C});
    const auto exact = std::make_unique<unsigned char[]>(state.size());
    std::copy(state.begin(), state.end(), exact.get());
    const unsigned char* position = exact.get();
    unsigned int remaining = state.getDword();
    const auto raised = raisedBy(
        [&] { AttributeBytesValue::WalkBufferToGetTypeAndCreateValue(position, remaining); });
    EXPECT_EQ(raised.code, 8);
    // Four bytes follow the length field, against 0x7FFFFFFF announced.
    EXPECT_EQ(raised.message, attributes_test::shortage(4, 0x7FFFFFFF));
    // The largest 32-bit length has to fail the same way; a check that added to it or took it as
    // signed could wrap and let it pass.
    const ByteBuffer wrapping = bytes({11, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0x41});
    EXPECT_EQ(raisedBy([&] { decode(wrapping); }).code, 8);
}

TEST(AttributeBytesListValue, BodyWithoutTheSignatureRaisesTheFormatError) {
    const auto raised = raisedBy([] {
        // The third signature byte is 0x49 instead of 0x52. In the last case the three bytes
        // present do match, but a length of 3 can't hold the signature, so it counts as a shortage
        // with code 8.
        decode(bytes({11, 0, 0, 4, 0, 0, 0, 0x41, 0x42, 0x49, 0x4C}));
    });
    EXPECT_EQ(raised.code, 52);
    EXPECT_EQ(raised.message,
              "Import request ignored. This expected signature is missing or doesn't match.");
    EXPECT_EQ(raisedBy([] { decode(bytes({11, 0, 0, 3, 0, 0, 0, 0x41, 0x42, 0x52})); }).code, 8);
}

// Between two lists LessThan is false both ways, even when their kinds differ and they are
// unequal. Against other value types it still decides: a resolution comes before a list, and a
// list before a date and time.
TEST(AttributeBytesListValue, EqualListsAreEqualAndNeverOrdered) {
    const AttributeBytesRawList raw(bytes({0x41, 0x42, 0x52, 0x4C, 9, 9}));
    const AttributeBytesListValue a(0, raw), b(0, raw), c(1, raw);
    EXPECT_TRUE(a.IsEqual(b));
    EXPECT_FALSE(a.IsEqual(c));
    EXPECT_FALSE(a.LessThan(b));
    EXPECT_FALSE(a.LessThan(c));
    EXPECT_FALSE(c.LessThan(a));
    UtcTime when;
    EXPECT_TRUE(a.LessThan(AttributeBytesDateTimeValue(when, true)));
    EXPECT_FALSE(a.LessThan(AttributeBytesResolutionValue(0, 0, 0, true)));
    EXPECT_TRUE(AttributeBytesResolutionValue(0, 0, 0, true).LessThan(a));
}

} // namespace
