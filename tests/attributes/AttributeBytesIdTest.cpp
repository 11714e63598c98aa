/*
 * Checks how identifiers are written, read, ordered, shown and copied. A state is one type byte
 * and a body of little-endian numbers or, for a name, a 16-bit count followed by that many 16-bit
 * units. Writing goes through the forms of GetTypeAndIdentifierState and reading through
 * WalkBufferToGetTypeAndCreateIdentifier, which advances the caller's pointer and count as it
 * consumes fields. Several tests check that count after a failure too, so the order in which
 * fields are consumed is part of what is fixed here.
 */
#include "AttributeBytesTestSupport.h"
#include "attributes/AttributeBytesCapabilityId.h"
#include "attributes/AttributeBytesFeatureId.h"
#include "attributes/AttributeBytesIdFactory.h"
#include "attributes/AttributeBytesListOfValuesItemId.h"
#include "attributes/AttributeBytesNameSpacesId.h"
#include "attributes/AttributeBytesNewCapabilityId.h"
#include "attributes/AttributeBytesNewFeatureId.h"
#include "attributes/AttributeBytesNewValueId.h"
#include "attributes/AttributeBytesValueId.h"
#include "attributes/NoCoreDllsAttributeBytesDebugDisplayHelper.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using attributes_test::bytes;
using attributes_test::raisedBy;

// Reads one identifier from the front of state and checks that the pointer advanced by as many
// bytes as the count dropped. Through left the caller gets the number of unread bytes.
std::unique_ptr<AttributeBytesId> decode(const ByteBuffer& state, unsigned int* left = nullptr) {
    const unsigned char* position = state.data();
    unsigned int remaining = state.getDword();
    auto id = AttributeBytesId::WalkBufferToGetTypeAndCreateIdentifier(position, remaining);
    EXPECT_EQ(position, state.data() + (state.size() - remaining));
    if (left != nullptr) {
        *left = remaining;
    }
    return id;
}

// The identifier is held by shared_ptr because a vector filled from a braced list copies its
// elements, which a unique_ptr would not allow.
struct StateCase {
    const char* what;
    std::shared_ptr<AttributeBytesId> id;
    ByteBuffer state;
};

TEST(AttributeBytesId, StatesAreExactAndReadBack) {
    // Feature 258 is 0x0102, so type byte 2 is followed by 02 01 00 00. A capability stores its
    // 16-bit type before the feature number, the reverse of the constructor's order.
    const std::vector<StateCase> cases = {
        {"feature 258", std::make_shared<AttributeBytesFeatureId>(258), bytes({2, 2, 1, 0, 0})},
        {"feature -1", std::make_shared<AttributeBytesFeatureId>(-1),
         bytes({2, 0xFF, 0xFF, 0xFF, 0xFF})},
        {"value name abc", std::make_shared<AttributeBytesNewValueId>(CXString("abc")),
         bytes({5, 3, 0, 0x61, 0, 0x62, 0, 0x63, 0})},
        {"capability 2 of 5", std::make_shared<AttributeBytesCapabilityId>(5, 2),
         bytes({7, 2, 0, 5, 0, 0, 0})},
        {"empty feature name", std::make_shared<AttributeBytesNewFeatureId>(CXString("")),
         bytes({3, 0, 0})},
        {"value 7", std::make_shared<AttributeBytesValueId>(7), bytes({4, 7, 0, 0, 0})},
        {"item 1", std::make_shared<AttributeBytesListOfValuesItemId>(1), bytes({6, 1, 0, 0, 0})},
        {"named capability", std::make_shared<AttributeBytesNewCapabilityId>(CXString("A"), 3),
         bytes({8, 3, 0, 1, 0, 0x41, 0})},
        {"name space 1", std::make_shared<AttributeBytesNameSpacesId>(1), bytes({9, 1, 0, 0, 0})},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.id->GetTypeAndIdentifierState(), c.state) << c.what;
        // Starts at a value no case expects, so the zero below must come from decode.
        unsigned int left = 99;
        const auto back = decode(c.state, &left);
        EXPECT_EQ(left, 0u) << c.what;
        EXPECT_TRUE(back->IsEqual(*c.id)) << c.what;
        // Writing the identifier that was read must give the same bytes again, which also covers
        // fields IsEqual might overlook.
        EXPECT_EQ(back->GetTypeAndIdentifierState(), c.state) << c.what;
    }
}

TEST(AttributeBytesId, BufferFormReplacesTheContents) {
    // Seven bytes, longer than the five-byte state, so leftovers from the old contents would show.
    ByteBuffer out = bytes({0xAA, 0xBB, 0xCC, 0xDD, 0xEE, 0xFF, 0x11});
    AttributeBytesFeatureId(258).GetTypeAndIdentifierState(out);
    EXPECT_EQ(out, bytes({2, 2, 1, 0, 0}));
}

TEST(AttributeBytesId, ArrayFormNeedsTheWholeState) {
    const AttributeBytesCapabilityId id(5, 2);
    unsigned char exact[7] = {};
    EXPECT_EQ(id.GetTypeAndIdentifierState(exact, 7), 7u);
    EXPECT_EQ(ByteBuffer(exact, 7), bytes({7, 2, 0, 5, 0, 0, 0}));
    // The nines show whether a refused call wrote anything: the size is checked first, so six free
    // bytes against seven needed leave the array as it was.
    unsigned char shortArray[6] = {9, 9, 9, 9, 9, 9};
    const auto raised = raisedBy([&] { id.GetTypeAndIdentifierState(shortArray, 6); });
    EXPECT_EQ(raised.code, 8);
    EXPECT_EQ(raised.message, attributes_test::shortage(6, 7));
    EXPECT_EQ(ByteBuffer(shortArray, 6), bytes({9, 9, 9, 9, 9, 9}));
}

// Type 1 has a display name but is refused like the unnamed 0 and 10, all with code 41.
TEST(AttributeBytesId, FactoryRefusesTypesOutsideTwoToNine) {
    struct Case {
        unsigned char type;
        const char* message;
    };
    const Case cases[] = {
        {1, "Unhandled AttributeBytesId type, ABIDE_UNSPECIFIED (1/0x1)."},
        {10, "Unhandled AttributeBytesId type, UNKNOWN! (10/0xa)."},
        {0, "Unhandled AttributeBytesId type, UNKNOWN! (0/0x0)."},
    };
    for (const auto& c : cases) {
        const ByteBuffer state = bytes({c.type, 1, 0, 0, 0});
        const unsigned char* position = state.data();
        unsigned int remaining = 5;
        const auto raised = raisedBy(
            [&] { AttributeBytesId::WalkBufferToGetTypeAndCreateIdentifier(position, remaining); });
        EXPECT_EQ(raised.code, 41) << int(c.type);
        EXPECT_EQ(raised.message, c.message);
        // The type byte is taken before the factory sees it, so after this error the caller's
        // position is already one byte further on.
        EXPECT_EQ(remaining, 4u) << "the type byte is consumed";
    }
    // Each accepted type must yield an object that reports that same type, which catches two types
    // mixed up in the factory.
    for (int type = 2; type <= 9; ++type) {
        const auto id = AttributeBytesIdFactory().CreateAttributeBytesId(
            static_cast<AttributeBytesIdEnum>(type));
        EXPECT_EQ(id->GetAttributeBytesIdType(), type);
    }
}

// A field is consumed whole or not at all. In {7, 1, 0, 5, 0} the type byte and the 16-bit
// capability type are taken, then the feature needs four bytes and finds two, so two remain.
TEST(AttributeBytesId, CutStatesRaiseAfterWhatWasRead) {
    struct Case {
        ByteBuffer state;
        unsigned int leftAfter;
    };
    const Case cases[] = {
        {bytes({4, 1, 2}), 2},          // value id: only the type byte consumed
        {bytes({2, 1, 2}), 2},          // feature id
        {bytes({7, 1, 0, 5, 0}), 2},    // capability: its type consumed too
        {bytes({5, 2, 0, 0x61, 0}), 2}, // name: its count consumed
        {bytes({8, 1, 0, 1}), 1},       // named capability: the type consumed
        {bytes({}), 0},                 // nothing at all
    };
    for (const auto& c : cases) {
        const unsigned char* position = c.state.data();
        unsigned int remaining = c.state.getDword();
        const auto raised = raisedBy(
            [&] { AttributeBytesId::WalkBufferToGetTypeAndCreateIdentifier(position, remaining); });
        // The dump of the bytes tells which case failed.
        EXPECT_EQ(raised.code, 8) << c.state.GetDumpDisplayString().utf8StdString();
        EXPECT_EQ(remaining, c.leftAfter) << c.state.GetDumpDisplayString().utf8StdString();
    }
}

TEST(AttributeBytesId, ReadingStopsAtTheEndOfOneState) {
    // Two five-byte states in a row: the first read must leave the second untouched.
    const ByteBuffer two = bytes({2, 1, 0, 0, 0, 9, 4, 0, 0, 0});
    unsigned int left = 0;
    const auto first = decode(two, &left);
    EXPECT_EQ(left, 5u);
    EXPECT_TRUE(first->IsEqual(AttributeBytesFeatureId(1)));
}

// Mended: a name whose 16-bit count would wrap is refused before anything is
// written, so a state never misreads the fields after it.
TEST(AttributeBytesId, NameTooLongForItsCountIsRefused) {
    // 65536 is 0x10000, whose low 16 bits are zero, so the count would claim an empty name.
    const CXString tooLong(u'x', 65536);
    const AttributeBytesNewFeatureId feature(tooLong);
    const AttributeBytesNewCapabilityId capability(tooLong, 1);
    ByteBuffer out = bytes({1, 2, 3});
    EXPECT_EQ(raisedBy([&] { feature.GetTypeAndIdentifierState(out); }).code, 8);
    EXPECT_EQ(raisedBy([&] { capability.GetTypeAndIdentifierState(out); }).code, 8);
    // The buffer form normally replaces the contents, so the three old bytes show that the refusal
    // came before that.
    EXPECT_EQ(out, bytes({1, 2, 3}));
    // The longest name the count can express: one type byte, two count bytes and two bytes for
    // each unit.
    const CXString longest(u'x', 65535);
    const ByteBuffer state = AttributeBytesNewValueId(longest).GetTypeAndIdentifierState();
    EXPECT_EQ(state.size(), 3u + 2u * 65535u);
    EXPECT_TRUE(decode(state)->IsEqual(AttributeBytesNewValueId(longest)));
}

// Takes base references, so identifiers of different types can be compared in either order.
bool before(const AttributeBytesId& a, const AttributeBytesId& b) {
    return a.LessThan(b);
}

TEST(AttributeBytesId, OrderIsTypeThenBody) {
    const AttributeBytesFeatureId minusOne(-1), zero(0), max(2147483647);
    // Numbers compare as signed: as unsigned, -1 would come last.
    EXPECT_TRUE(before(minusOne, zero));
    EXPECT_TRUE(before(zero, max));
    EXPECT_FALSE(before(max, zero));
    // Type 2 comes before type 3, so even the largest feature number precedes an empty feature
    // name.
    EXPECT_TRUE(before(max, AttributeBytesNewFeatureId(CXString(""))));
    EXPECT_FALSE(before(AttributeBytesNewFeatureId(CXString("")), minusOne));
    const AttributeBytesValueId value4(4);
    const AttributeBytesFeatureId feature4(4);
    // The same number under another type is a different identifier, and the type alone orders the
    // two.
    EXPECT_FALSE(feature4.IsEqual(value4));
    EXPECT_TRUE(before(feature4, value4));
    EXPECT_FALSE(before(value4, feature4));
}

// The feature decides first and the type only breaks ties: (1, 5) comes before (2, 3). Comparing
// the written bytes would give the opposite result, as the type stands before the feature there.
TEST(AttributeBytesId, CapabilitiesOrderByFeatureThenType) {
    const AttributeBytesCapabilityId c15(1, 5), c23(2, 3), c25(2, 5);
    EXPECT_TRUE(before(c15, c23));
    EXPECT_FALSE(before(c23, c15));
    EXPECT_TRUE(before(c23, c25));
    EXPECT_FALSE(c23.IsEqual(c25));
    const AttributeBytesNewCapabilityId a9(CXString("A"), 9), b0(CXString("B"), 0),
        a1(CXString("A"), 1), a2(CXString("A"), 2);
    EXPECT_TRUE(before(a9, b0));
    EXPECT_FALSE(before(b0, a9));
    EXPECT_TRUE(before(a1, a2));
    EXPECT_TRUE(a1.IsEqual(AttributeBytesNewCapabilityId(CXString("A"), 1)));
}

TEST(AttributeBytesId, NamesOrderUnitByUnitWithoutFolding) {
    const auto name = [](const char* text) { return AttributeBytesNewValueId(CXString(text)); };
    // "Z" is 0x5A and "a" is 0x61, so capitals come first; folding case would reverse this.
    EXPECT_TRUE(before(name("Z"), name("a")));
    // A name that is the beginning of another comes before it.
    EXPECT_TRUE(before(name("ab"), name("abc")));
    EXPECT_FALSE(before(name("abc"), name("ab")));
    EXPECT_TRUE(before(name(""), name("A")));
    EXPECT_FALSE(before(name("ab"), name("ab")));
    EXPECT_TRUE(name("ab").IsEqual(name("ab")));
    // A unit above 0x7FFF sorts after ASCII: the units compare unsigned.
    const win::WCHAR high[] = {0xE000, 0};
    EXPECT_TRUE(before(name("z"), AttributeBytesNewValueId(CXString(high))));
    // Units after an embedded zero unit take no part.
    const win::WCHAR withZero[] = {u'a', 0, u'b'};
    // The explicit length of 3 is what puts the zero and the "b" into the string.
    EXPECT_TRUE(AttributeBytesNewValueId(CXString(withZero, 3)).IsEqual(name("a")));
}

// The type name is doubled where the helper supplies the text, since that text starts with the
// name as well. New value names, list items and name spaces show it once.
TEST(AttributeBytesId, DisplayTexts) {
    const NoCoreDllsAttributeBytesDebugDisplayHelper helper;
    const auto text = [&](const AttributeBytesId& id) {
        return id.DisplayStringForAttributeBytesId(helper).utf8StdString();
    };
    EXPECT_EQ(text(AttributeBytesFeatureId(12)), "ABIDE_FEATURE: ABIDE_FEATURE: 12 (0xc)");
    EXPECT_EQ(text(AttributeBytesCapabilityId(3, 1)),
              "ABIDE_CAPABILITY: ABIDE_CAPABILITY: feature 3 (0x3), type 1 (0x1)");
    EXPECT_EQ(text(AttributeBytesNewValueId(CXString("A4"))), "ABIDE_NEWVALUE: A4");
    EXPECT_EQ(text(AttributeBytesListOfValuesItemId(2)), "ABIDE_LISTOFVALUESITEM: index 2");
    EXPECT_EQ(text(AttributeBytesNameSpacesId(4)), "ABIDE_NAMESPACE: Namespace 4");
    EXPECT_EQ(text(AttributeBytesNewFeatureId(CXString("Duplex"))),
              "ABIDE_NEWFEATURE: ABIDE_NEWFEATURE: Duplex");
    EXPECT_EQ(text(AttributeBytesValueId(255)), "ABIDE_VALUE: ABIDE_VALUE: 255 (0xff)");
    EXPECT_EQ(text(AttributeBytesNewCapabilityId(CXString("A4"), 2)),
              "ABIDE_NEWCAPABILITY: ABIDE_NEWCAPABILITY: feature A4, type 2 (0x2)");
    // An unknown type gets a fixed text instead of an error.
    EXPECT_STREQ(AttributeBytesId::GetTypeDebugDisplayString(static_cast<AttributeBytesIdEnum>(10)),
                 "UNKNOWN!");
}

TEST(AttributeBytesId, CloneIsIndependentOfItsSource) {
    AttributeBytesNewFeatureId source(CXString("one"));
    const auto clone = source.Clone();
    // The clone must keep "one" after its source is renamed.
    source.SetNewFeatureId(CXString("two"));
    EXPECT_TRUE(clone->IsEqual(AttributeBytesNewFeatureId(CXString("one"))));
    AttributeBytesCapabilityId capability(7, 3);
    // Self-assignment must leave both fields as they were.
    capability = capability;
    EXPECT_EQ(capability.GetFeatureId(), 7);
    EXPECT_EQ(capability.GetCapabilityTypeEnum(), 3);
}

} // namespace
