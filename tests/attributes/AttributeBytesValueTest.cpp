/*
 * Checks the value half of an attribute across its types: the exact bytes, the way back from them,
 * ordering, equality, display text and copying. A stored value is a type byte, a flag byte where 0
 * means specified, and a body whose form depends on the type. Most tests encode a value, pass the
 * bytes to decode, which has the factory make an object of the right class and read the body, and
 * compare the result. Bad types, short buffers and oversized texts must raise and leave output
 * buffers untouched.
 */
#include "AttributeBytesTestSupport.h"
#include "attributes/AttributeBytesBooleanValue.h"
#include "attributes/AttributeBytesDataBlobValue.h"
#include "attributes/AttributeBytesDateTimeValue.h"
#include "attributes/AttributeBytesDimensionValue.h"
#include "attributes/AttributeBytesFeatureId.h"
#include "attributes/AttributeBytesIntegerValue.h"
#include "attributes/AttributeBytesListValue.h"
#include "attributes/AttributeBytesOptionValue.h"
#include "attributes/AttributeBytesRangeOfDimensionValue.h"
#include "attributes/AttributeBytesRangeValue.h"
#include "attributes/AttributeBytesResolutionValue.h"
#include "attributes/AttributeBytesStringValue.h"
#include "attributes/AttributeBytesValueFactory.h"
#include "attributes/NoCoreDllsAttributeBytesDebugDisplayHelper.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using attributes_test::bytes;
using attributes_test::raisedBy;

// Decodes one value and checks that the position moved by exactly the bytes taken from remaining.
// Exceptions pass through to the caller, which the tests of refused states depend on. Bytes after
// the value are not an error; their number goes to left when a pointer is given.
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

// Only a shorthand for the unit; the conversion to stored thousandths happens when the value is
// encoded.
Dimension mm(double value) {
    return Dimension(value, Dimension::MILLIMETERS);
}

struct StateCase {
    const char* what;
    std::shared_ptr<AttributeBytesValue> value;
    ByteBuffer state;
};

TEST(AttributeBytesValue, StatesAreExactAndReadBack) {
    // Numbers are stored lowest byte first. A string has a two-byte count of 16-bit characters, so
    // "ab" has count 2 and four bytes of text, while a blob has a four-byte count of bytes. One
    // inch is 25.4 mm, or 25400 thousandths, which is 0x6338. The empty list carries a length of 4
    // for the bare signature of its raw list.
    const std::vector<StateCase> cases = {
        {"integer 5", std::make_shared<AttributeBytesIntegerValue>(5, true),
         bytes({3, 0, 5, 0, 0, 0})},
        {"integer 5 unspecified", std::make_shared<AttributeBytesIntegerValue>(5, false),
         bytes({3, 1, 5, 0, 0, 0})},
        {"empty string", std::make_shared<AttributeBytesStringValue>(CXString(""), true),
         bytes({4, 0, 0, 0})},
        {"string ab", std::make_shared<AttributeBytesStringValue>(CXString("ab"), true),
         bytes({4, 0, 2, 0, 0x61, 0, 0x62, 0})},
        {"true", std::make_shared<AttributeBytesBooleanValue>(true, true), bytes({5, 0, 1})},
        {"range", std::make_shared<AttributeBytesRangeValue>(-1, 2, true),
         bytes({6, 0, 0xFF, 0xFF, 0xFF, 0xFF, 2, 0, 0, 0})},
        {"one inch",
         std::make_shared<AttributeBytesDimensionValue>(Dimension(1.0, Dimension::INCHES), true),
         bytes({8, 0, 0x38, 0x63, 0, 0})},
        {"blob", std::make_shared<AttributeBytesDataBlobValue>(bytes({0xDE, 0xAD}), true),
         bytes({10, 0, 2, 0, 0, 0, 0xDE, 0xAD})},
        {"empty list", std::make_shared<AttributeBytesListValue>(0, AttributeBytesRawList()),
         bytes({11, 0, 0, 4, 0, 0, 0, 0x41, 0x42, 0x52, 0x4C})},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.value->GetTypeAndValueState(), c.state) << c.what;
        // Starts at 99 so that the 0 below must have been written by decode.
        unsigned int left = 99;
        const auto back = decode(c.state, &left);
        EXPECT_EQ(left, 0u) << c.what;
        EXPECT_TRUE(back->IsEqual(*c.value)) << c.what;
        EXPECT_EQ(back->IsSpecified(), c.value->IsSpecified()) << c.what;
        EXPECT_EQ(back->GetTypeAndValueState(), c.state) << c.what;
    }
}

TEST(AttributeBytesValue, AnyNonZeroFlagOrBooleanByteReadsAsSet) {
    // The flag byte 2 counts as not specified and is written back as 1. Reading and writing a
    // state can therefore change its bytes without changing its meaning.
    const auto unspecified = decode(bytes({3, 2, 5, 0, 0, 0}));
    EXPECT_FALSE(unspecified->IsSpecified());
    EXPECT_EQ(unspecified->GetTypeAndValueState(), bytes({3, 1, 5, 0, 0, 0}));
    // The same goes for the body of a boolean: 2 reads as true and is stored as 1.
    const auto boolean = decode(bytes({5, 0, 2}));
    EXPECT_TRUE(static_cast<AttributeBytesBooleanValue&>(*boolean).GetValue());
    EXPECT_EQ(boolean->GetTypeAndValueState(), bytes({5, 0, 1}));
}

TEST(AttributeBytesValue, FactoryRefusesTypesOutsideTwoToTwelve) {
    struct Case {
        unsigned char type;
        const char* message;
    };
    // These are the neighbours on either side of the accepted types. Type 1 has a name but still
    // cannot be made, since there is no value to hold. The message gives the number in decimal and
    // in hex, so 13 appears as 13/0xd.
    const Case cases[] = {
        {0, "Unhandled AttributeBytesValue syntax, UNKNOWN! (0/0x0)."},
        {1, "Unhandled AttributeBytesValue syntax, ABVTE_UNSPECIFIED (1/0x1)."},
        {13, "Unhandled AttributeBytesValue syntax, UNKNOWN! (13/0xd)."},
    };
    for (const auto& c : cases) {
        const auto raised = raisedBy([&] { decode(bytes({c.type, 0, 0, 0, 0, 0})); });
        EXPECT_EQ(raised.code, 41) << int(c.type);
        EXPECT_EQ(raised.message, c.message);
    }
    const NoCoreDllsAttributeBytesDebugDisplayHelper helper;
    // Values fresh from the factory start as specified, before any flag byte has been read into
    // them.
    for (int type = 2; type <= 12; ++type) {
        const auto value = AttributeBytesValueFactory().CreateAttributeBytesValue(
            static_cast<AttributeBytesValueEnum>(type), helper);
        EXPECT_EQ(value->GetAttributeBytesValueType(), type);
        EXPECT_TRUE(value->IsSpecified());
        EXPECT_EQ(value->IsList(), type == ABVTE_LIST);
    }
}

TEST(AttributeBytesValue, CutStatesRaiseNotEnoughBytes) {
    // Each state ends at another point: nothing at all, a type without a flag, half an integer,
    // one byte of a text that needs four, one byte of the second bound of a range, two blob bytes
    // where three are announced, and three of the eight bytes of a time.
    const ByteBuffer cut[] = {bytes({}),
                              bytes({3}),
                              bytes({3, 0, 5, 0}),
                              bytes({4, 0, 2, 0, 0x61}),
                              bytes({6, 0, 1, 0, 0, 0, 2}),
                              bytes({10, 0, 3, 0, 0, 0, 1, 2}),
                              bytes({12, 0, 1, 2, 3})};
    for (const auto& state : cut) {
        EXPECT_EQ(raisedBy([&] { decode(state); }).code, 8)
            << state.GetDumpDisplayString().utf8StdString();
    }
}

TEST(AttributeBytesValue, ArrayFormNeedsTheWholeState) {
    const AttributeBytesIntegerValue value(5, true);
    // Type byte, flag byte and a four-byte integer. The returned count is the number of bytes
    // written.
    unsigned char exact[6] = {};
    EXPECT_EQ(value.GetTypeAndValueState(exact, 6), 6u);
    EXPECT_EQ(ByteBuffer(exact, 6), bytes({3, 0, 5, 0, 0, 0}));
    // Filled with 7 so that a partial write would show. The space is checked before the first byte
    // is written, and the message names both sizes, 5 and 6.
    unsigned char shortArray[5] = {7, 7, 7, 7, 7};
    const auto raised = raisedBy([&] { value.GetTypeAndValueState(shortArray, 5); });
    EXPECT_EQ(raised.code, 8);
    EXPECT_EQ(raised.message, attributes_test::shortage(5, 6));
    EXPECT_EQ(ByteBuffer(shortArray, 5), bytes({7, 7, 7, 7, 7}));
    // The buffer holds more bytes than the state needs. It ends with 6 and not 8, so this form
    // replaces the whole content and neither appends to it nor leaves old bytes at the end.
    ByteBuffer out = bytes({1, 2, 3, 4, 5, 6, 7, 8});
    value.GetTypeAndValueState(out);
    EXPECT_EQ(out, bytes({3, 0, 5, 0, 0, 0}));
}

// Mended: a text whose 16-bit count would wrap is refused before it is
// written, and the caller's buffer keeps what it held.
TEST(AttributeBytesValue, StringTooLongForItsCountIsRefused) {
    const AttributeBytesStringValue tooLong(CXString(u'q', 65536), true);
    ByteBuffer out = bytes({9});
    EXPECT_EQ(raisedBy([&] { tooLong.GetTypeAndValueState(out); }).code, 8);
    EXPECT_EQ(out, bytes({9}));
    // The largest count that fits in 16 bits. The state is 2 + 2 + 131070 bytes long and must
    // still read back as equal.
    const AttributeBytesStringValue longest(CXString(u'q', 65535), true);
    EXPECT_TRUE(decode(longest.GetTypeAndValueState())->IsEqual(longest));
}

TEST(AttributeBytesValue, DimensionsAreStoredInWholeThousandthsOfAMillimetre) {
    struct Case {
        double millimetres;
        win::LONG stored;
    };
    // Halves round away from zero: 0.0025 mm is 2.5 thousandths and is stored as 3, and -0.0025 as
    // -3. A distance of 1e9 mm would be 1e12 thousandths, far beyond 32 bits, so it is held at the
    // largest or smallest storable number and does not wrap. The smallest is written as a
    // subtraction because 2147483648 does not fit an int.
    const Case cases[] = {{0.0005, 1},       {-0.0005, -1},          {0.00049, 0},
                          {0.0025, 3},       {0.00249999, 2},        {-0.0025, -3},
                          {1e9, 2147483647}, {-1e9, -2147483647 - 1}};
    for (const auto& c : cases) {
        const auto state =
            AttributeBytesDimensionValue(mm(c.millimetres), true).GetTypeAndValueState();
        // Skips the type and the flag, leaving the four bytes of the number.
        const unsigned char* position = state.data() + 2;
        unsigned int remaining = 4;
        EXPECT_EQ(ByteBuffer::WalkBufferToGetLong(position, remaining), c.stored) << c.millimetres;
    }
    const AttributeBytesDimensionValue inch(Dimension(1.0, Dimension::INCHES), true);
    // The unit is not stored, so one inch comes back as 25400 thousandths of a millimetre. It
    // still equals the original, which means that equality looks at the length and not at the
    // unit.
    const auto back = decode(inch.GetTypeAndValueState());
    const Dimension read = static_cast<AttributeBytesDimensionValue&>(*back).GetValue();
    EXPECT_EQ(read.GetUnits(), Dimension::THOUSANDTHS_OF_MILLIMETERS);
    EXPECT_DOUBLE_EQ(read.GetValue().GetDoubleValue(), 25400.0);
    EXPECT_TRUE(back->IsEqual(inch));
}

TEST(AttributeBytesValue, DateTimeIsSecondsSinceTheEpoch) {
    UtcTime when;
    when.SetWithTime64(1000000000); // 2001-09-09 01:46:40 UTC
    const AttributeBytesDateTimeValue value(when, true);
    // 1000000000 is 0x3B9ACA00, stored lowest byte first in eight bytes.
    EXPECT_EQ(value.GetTypeAndValueState(), bytes({12, 0, 0x00, 0xCA, 0x9A, 0x3B, 0, 0, 0, 0}));
    const auto back = decode(value.GetTypeAndValueState());
    const UtcTime read = static_cast<AttributeBytesDateTimeValue&>(*back).GetValue();
    EXPECT_EQ(read.GetAsTime64(), 1000000000);
    EXPECT_EQ(read.GetAsIso8601StringInUTC().Compare(u"2001-09-09T01:46:40Z"), 0);
    // Each variable starts with something other than the expected answer, so the call has to write
    // all three. The stored count has no room for a time zone, which is why the original zone is
    // unknown after decoding.
    bool known = true;
    int offset = 99;
    bool daylight = true;
    read.GetTimeInOriginalTimeZone(known, offset, daylight);
    EXPECT_FALSE(known);
    EXPECT_EQ(offset, 0);
    EXPECT_TRUE(back->IsEqual(value));
}

TEST(AttributeBytesValue, RejectedDateTimeCountKeepsThePreviousTime) {
    // -1 is before the runtime's range: the value read keeps the time it held,
    // here the time at which the factory made it, and the 8 bytes are consumed.
    const ByteBuffer state = bytes({12, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x77});
    // The clock is read before and after decoding, because the exact moment at which the factory
    // made the value cannot be known.
    const std::int64_t before = UtcTime().GetAsTime64();
    unsigned int left = 0;
    const auto rejected = decode(state, &left);
    const std::int64_t after = UtcTime().GetAsTime64();
    // Only the trailing 0x77 is left, so a value that follows could still be read from the right
    // place.
    EXPECT_EQ(left, 1u);
    const std::int64_t kept =
        static_cast<AttributeBytesDateTimeValue&>(*rejected).GetValue().GetAsTime64();
    // A time inside this span can only be the one the object was made with; a count of -1 would
    // lie decades earlier.
    EXPECT_GE(kept, before);
    EXPECT_LE(kept, after);
}

TEST(AttributeBytesValue, OrderIsTypeThenContents) {
    const AttributeBytesIntegerValue five(5, true), fiveUnspecified(5, false), six(6, true);
    const AttributeBytesStringValue empty(CXString(""), true);
    // Type 3 sorts before type 4, so any integer precedes any string and the contents are not
    // looked at.
    EXPECT_TRUE(six.LessThan(empty));
    EXPECT_FALSE(empty.LessThan(six));
    EXPECT_FALSE(six.IsEqual(empty));
    // The flag counts for equality but not for order: these two are unequal, yet neither is less.
    // Code that infers equality from two failed LessThan calls would merge them.
    EXPECT_FALSE(five.IsEqual(fiveUnspecified));
    EXPECT_FALSE(five.LessThan(fiveUnspecified));
    EXPECT_FALSE(fiveUnspecified.LessThan(five));
    EXPECT_TRUE(five.LessThan(six));
    // The comparison is signed. As unsigned numbers, -1 would be the largest of all.
    EXPECT_TRUE(AttributeBytesIntegerValue(-1, true).LessThan(AttributeBytesIntegerValue(0, true)));
    const auto str = [](const char* t) { return AttributeBytesStringValue(CXString(t), true); };
    // Characters compare by their code, so capital Z (0x5A) comes before small a (0x61). When one
    // text begins with the other, the shorter one comes first.
    EXPECT_TRUE(str("Z").LessThan(str("a")));
    EXPECT_TRUE(str("ab").LessThan(str("abc")));
    EXPECT_FALSE(str("abc").LessThan(str("ab")));
    const AttributeBytesBooleanValue no(false, true), yes(true, true);
    EXPECT_TRUE(no.LessThan(yes));
    EXPECT_FALSE(yes.LessThan(no));
    // The first number decides and the second breaks ties, so (2, 0) sorts after (1, 3). A range
    // whose second number is the smaller one is accepted as it is.
    const AttributeBytesRangeValue r12(1, 2, true), r13(1, 3, true), r20(2, 0, true);
    EXPECT_TRUE(r12.LessThan(r13));
    EXPECT_TRUE(r13.LessThan(r20));
    EXPECT_FALSE(r20.LessThan(r12));
    const auto blob = [](std::initializer_list<unsigned char> b) {
        return AttributeBytesDataBlobValue(ByteBuffer(b), true);
    };
    EXPECT_TRUE(blob({1}).LessThan(blob({1, 0})));
    // Bytes compare as unsigned. With signed bytes 0x80 would be -128 and sort first.
    EXPECT_TRUE(blob({0x7F}).LessThan(blob({0x80})));
    EXPECT_FALSE(blob({}).LessThan(blob({})));
    EXPECT_TRUE(blob({}).IsEqual(blob({})));
    // The two differ by a single stored thousandth, 1000 against 1001, which is enough to order
    // them.
    EXPECT_TRUE(AttributeBytesDimensionValue(mm(1), true)
                    .LessThan(AttributeBytesDimensionValue(mm(1.001), true)));
    // One inch and 25.4 mm are equal although their units differ.
    EXPECT_TRUE(AttributeBytesDimensionValue(Dimension(1.0, Dimension::INCHES), true)
                    .IsEqual(AttributeBytesDimensionValue(mm(25.4), true)));
}

TEST(AttributeBytesValue, DisplayTexts) {
    EXPECT_EQ(text(AttributeBytesIntegerValue(5, true)), "ABVTE_INTEGER value=5 (0x5)");
    // The mark is added after the type name, and the number is still shown, because a value that
    // is not specified keeps its body.
    EXPECT_EQ(text(AttributeBytesIntegerValue(5, false)),
              "ABVTE_INTEGER <unspecified> value=5 (0x5)");
    EXPECT_EQ(text(AttributeBytesStringValue(CXString("abc"), true)), "ABVTE_STRING value='abc'");
    EXPECT_EQ(text(AttributeBytesBooleanValue(true, false)),
              "ABVTE_BOOLEAN <unspecified> value=TRUE");
    EXPECT_EQ(text(AttributeBytesRangeValue(-1, 2, true)), "ABVTE_RANGE value=[-1, 2]");
    // The text of the length itself is left to Dimension, so this line fixes only the prefix.
    EXPECT_EQ(
        text(AttributeBytesDimensionValue(Dimension(21.5, Dimension::MILLIMETERS), true)),
        "ABVTE_DIMENSION value=" +
            Dimension(21.5, Dimension::MILLIMETERS).GetDumpDisplayString(true).utf8StdString());
    UtcTime when;
    when.SetWithTime64(1000000000);
    EXPECT_EQ(text(AttributeBytesDateTimeValue(when, true)),
              "ABVTE_DATETIME value='" + when.GetDumpDisplayString(true).utf8StdString() + "'");
}

TEST(AttributeBytesValue, DataBlobDisplaySwitchesFormAt120Bytes) {
    const auto blobText = [](const ByteBuffer& b) {
        return text(AttributeBytesDataBlobValue(b, true));
    };
    // Up to 119 bytes the blob is also shown as 16-bit text that ends at the first zero character.
    // The bytes 0x41 0x00 make one 'A', a single byte makes no character, and the odd third byte
    // in 0x41 0x00 0x42 is dropped.
    EXPECT_EQ(blobText(bytes({0x41, 0, 0, 0})), "ABVTE_DATABLOB value=4 bytes, 'A'");
    EXPECT_EQ(blobText(bytes({0x41, 0})), "ABVTE_DATABLOB value=2 bytes, 'A'");
    EXPECT_EQ(blobText(bytes({0x41})), "ABVTE_DATABLOB value=1 bytes, ''");
    EXPECT_EQ(blobText(bytes({0x41, 0, 0x42})), "ABVTE_DATABLOB value=3 bytes, 'A'");
    // 119 is the last size that still shows text. Only the start of the result is compared; rfind
    // with position 0 matches nowhere else.
    const std::string shown = blobText(ByteBuffer(119, 0x41));
    EXPECT_EQ(shown.rfind("ABVTE_DATABLOB value=119 bytes, '", 0), 0u) << shown;
    // From 120 bytes on, the size stands alone, without the quoted text.
    EXPECT_EQ(blobText(ByteBuffer(120, 0x41)), "ABVTE_DATABLOB value=120 bytes");
}

TEST(AttributeBytesValue, GetListValueOnlyForLists) {
    AttributeBytesListValue list;
    // The call goes through the base class and must give back the very same object and not a copy.
    AttributeBytesValue& asValue = list;
    EXPECT_EQ(&asValue.GetListValue(), &list);
    const AttributeBytesIntegerValue integer(1, true);
    // Any other type raises code 40, and the message names the type that could not be converted.
    const auto raised = raisedBy([&] { integer.GetListValue(); });
    EXPECT_EQ(raised.code, 40);
    EXPECT_EQ(raised.message,
              "Can't convert a 'ABVTE_INTEGER' object to an AttributeBytesListValue!");
}

TEST(AttributeBytesValue, AccessorsLeaveTheFlagAndClonesAreDeep) {
    AttributeBytesDataBlobValue blob(bytes({1, 2}), false);
    // Giving the blob new content does not mark it as specified; the flag has to be set
    // separately.
    blob.SetValue(bytes({3}));
    EXPECT_FALSE(blob.IsSpecified());
    const auto clone = blob.Clone();
    // Changing the original after cloning must not reach the clone, which goes on holding 3.
    blob.SetValue(bytes({4}));
    // The two old bytes must be gone afterwards, since GetValue replaces what the buffer held.
    ByteBuffer out = bytes({9, 9});
    static_cast<AttributeBytesDataBlobValue&>(*clone).GetValue(out);
    EXPECT_EQ(out, bytes({3}));
    EXPECT_FALSE(clone->IsSpecified());
    AttributeBytesIntegerValue integer(1, true);
    integer = integer;
    EXPECT_EQ(integer.GetValue(), 1);
}

// == of a value class answers as IsEqual: the specified flag takes part.
template <class Value>
void expectEqualityAsIsEqual(const Value& specified, const char* label) {
    SCOPED_TRACE(label);
    // The copy differs from the argument in the flag alone, so an inequality can have no other
    // cause. The argument must itself be specified, or the two would be equal and the checks below
    // would fail.
    Value unspecified(specified);
    unspecified.SetIsSpecified(false);
    const Value sameAgain(specified);
    EXPECT_TRUE(specified == sameAgain);
    EXPECT_TRUE(specified.IsEqual(sameAgain));
    EXPECT_FALSE(specified == unspecified);
    EXPECT_FALSE(unspecified == specified);
    EXPECT_FALSE(specified.IsEqual(unspecified));
    // Two values that are both not specified are equal when their contents are.
    EXPECT_TRUE(unspecified == Value(unspecified));
}

TEST(AttributeBytesValue, EqualityOfEachClassTakesTheSpecifiedFlag) {
    expectEqualityAsIsEqual(AttributeBytesIntegerValue(5, true), "integer");
    expectEqualityAsIsEqual(AttributeBytesBooleanValue(true, true), "boolean");
    expectEqualityAsIsEqual(AttributeBytesDataBlobValue(bytes({1, 2, 3}), true), "data blob");
    // The clock is read once here and the helper works on copies, so two readings can never
    // differ.
    expectEqualityAsIsEqual(AttributeBytesDateTimeValue(UtcTime(), true), "date-time");
    expectEqualityAsIsEqual(AttributeBytesDimensionValue(Dimension(), true), "dimension");
    expectEqualityAsIsEqual(AttributeBytesRangeValue(1, 9, true), "range");
    expectEqualityAsIsEqual(AttributeBytesStringValue(CXString(u"Letter"), true), "string");
    expectEqualityAsIsEqual(AttributeBytesOptionValue(AttributeBytesFeatureId(3), true), "option");
    // The last three are default-constructed, so this also requires that their default
    // constructors leave them specified.
    expectEqualityAsIsEqual(AttributeBytesRangeOfDimensionValue(), "range of dimension");
    expectEqualityAsIsEqual(AttributeBytesResolutionValue(), "resolution");
    expectEqualityAsIsEqual(AttributeBytesListValue(), "list");
}

} // namespace
