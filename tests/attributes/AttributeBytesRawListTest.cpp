/*
 * Exercises a list that keeps its attributes as one run of bytes behind a signature and decodes
 * them only as an iterator moves over them. Attributes go in through the add and import calls, and
 * most tests read them back with walk, which loops on IsValid and GetNextAttributeBytes and
 * collects the integers. Because nothing is decoded on import, damaged bytes surface on the walk,
 * or when the length is asked for. An iterator belongs to its own class of list, and one from the
 * indexed list is refused.
 */
#include "attributes/AttributeBytesRawList.h"
#include "AttributeBytesTestSupport.h"
#include "attributes/AttributeBytesFeatureId.h"
#include "attributes/AttributeBytesIndexedList.h"
#include "attributes/AttributeBytesIntegerValue.h"
#include "attributes/AttributeBytesStringValue.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using attributes_test::bytes;
using attributes_test::raisedBy;

AttributeBytes integer(int feature, int value) {
    return AttributeBytes(AttributeBytesFeatureId(feature),
                          AttributeBytesIntegerValue(value, true));
}

// The cast is unchecked, so the attribute must hold an integer value; the lists walked in these
// tests hold nothing else.
int valueOf(const AttributeBytes& attribute) {
    return static_cast<const AttributeBytesIntegerValue&>(attribute.GetAttributeBytesValue())
        .GetValue();
}

// IsValid has to be asked before each read, since reading at the end raises code 7. The base class
// reference lets the same loop serve any list class.
std::vector<int> walk(const AttributeBytesList& list) {
    std::vector<int> values;
    const auto it = list.GetIterator();
    while (list.IsValid(*it)) {
        values.push_back(valueOf(list.GetNextAttributeBytes(*it)));
    }
    return values;
}

TEST(AttributeBytesRawList, EmptyListWalksNothingAndRaisesAtTheEnd) {
    const AttributeBytesRawList list;
    EXPECT_TRUE(list.IsEmpty());
    EXPECT_FALSE(list.LengthIsExactlyOne());
    const auto it = list.GetIterator();
    EXPECT_FALSE(list.IsValid(*it));
    // The read at the end raises instead of handing back an empty pointer, so callers cannot use
    // the result as their loop test.
    const auto raised = raisedBy([&] { (void)list.GetNextAttributeBytes(*it); });
    EXPECT_EQ(raised.code, 7);
    EXPECT_EQ(raised.message, "Invalid iterator supplied!");
}

TEST(AttributeBytesRawList, KeepsRepeatedIdentifiersInAddingOrder) {
    AttributeBytesRawList list;
    list.AddAttributeBytes(integer(5, 1));
    // This goes through the overload that takes a shared pointer; the other two adds pass the
    // attribute itself. Both must append in the same way.
    list.AddAttributeBytes(KlvSharedPtr<AttributeBytes>(new AttributeBytes(integer(2, 2))));
    list.AddAttributeBytes(integer(5, 3));
    EXPECT_EQ(walk(list), (std::vector<int>{1, 2, 3}));
    EXPECT_FALSE(list.LengthIsExactlyOne());
    // The state is the signature followed by each attribute's own state, with no count and no
    // separators. Feature 5 therefore appears twice, with values 1 and 3, on either side of
    // feature 2.
    ByteBuffer expected = bytes({0x41, 0x42, 0x52, 0x4C});
    for (const AttributeBytes& a : {integer(5, 1), integer(2, 2), integer(5, 3)}) {
        expected.append(a.GetAttributeBytesState());
    }
    EXPECT_EQ(list.GetAttributeBytesRawListState(), expected);
}

TEST(AttributeBytesRawList, AfterTheLastAttributeTheIteratorIsAtTheEnd) {
    AttributeBytesRawList list;
    list.AddAttributeBytes(integer(1, 10));
    AttributeBytesRawListIterator it = list.GetRawListIterator();
    // The iterator is passed by reference and moves past the attribute that was read.
    const KlvSharedPtr<AttributeBytes> first = list.GetNextAttributeBytesFromRawListIterator(it);
    EXPECT_EQ(valueOf(*first), 10);
    // The end shows as soon as the last attribute has been read; no further read is needed to find
    // it.
    EXPECT_FALSE(list.IsValidRawListIterator(it));
    EXPECT_EQ(raisedBy([&] { (void)list.GetNextAttributeBytesFromRawListIterator(it); }).code, 7);
}

TEST(AttributeBytesRawList, AnIndexedIteratorIsTheWrongType) {
    AttributeBytesRawList raw;
    raw.AddAttributeBytes(integer(1, 1));
    const AttributeBytesIndexedList indexed;
    // The indexed list is empty, so this iterator has nothing left to read either. Code 40 and not
    // 7 shows that the type of the iterator is what gets reported.
    const auto foreign = indexed.GetIterator();
    const auto raised = raisedBy([&] { (void)raw.IsValid(*foreign); });
    EXPECT_EQ(raised.code, 40);
    EXPECT_EQ(raised.message,
              "Incoming AttributeBytesListIterator is the wrong type for this class!");
    EXPECT_EQ(raisedBy([&] { (void)raw.GetNextAttributeBytes(*foreign); }).code, 40);
}

TEST(AttributeBytesRawList, DamageImportsAndShowsOnTheWalkWithTheIteratorInPlace) {
    // After the signature comes identifier type 2, which needs four more bytes, but only 0x01 and
    // 0x00 follow. The import accepts this because it looks no further than the signature.
    const AttributeBytesRawList list(bytes({0x41, 0x42, 0x52, 0x4C, 0x02, 0x01, 0x00}));
    EXPECT_FALSE(list.IsEmpty());
    AttributeBytesRawListIterator it = list.GetRawListIterator();
    EXPECT_EQ(raisedBy([&] { (void)list.GetNextAttributeBytesFromRawListIterator(it); }).code, 8);
    // The failed read leaves the iterator where it was, so it still counts as valid. A loop that
    // swallowed the exception and went on would meet the same bytes forever.
    EXPECT_TRUE(list.IsValidRawListIterator(it));
    // Telling whether there is exactly one attribute means decoding, so the damage shows here too.
    EXPECT_EQ(raisedBy([&] { (void)list.LengthIsExactlyOne(); }).code, 8);
}

TEST(AttributeBytesRawList, FailedImportsKeepTheOldContents) {
    AttributeBytesRawList list;
    list.AddAttributeBytes(integer(3, 3));
    const ByteBuffer before = list.GetAttributeBytesRawListState();
    EXPECT_EQ(raisedBy([&] {
                  list.ImportAttributeBytesRawListState(bytes({0x41, 0x42, 0x52}));
              }).code,
              8);
    EXPECT_EQ(raisedBy([&] {
                  list.ImportAttributeBytesRawListState(bytes({0x41, 0x42, 0x49, 0x4C}));
              }).code,
              52);
    EXPECT_EQ(list.GetAttributeBytesRawListState(), before);
    // Beyond the equal bytes, the old attribute can still be decoded after both failures.
    EXPECT_EQ(walk(list), (std::vector<int>{3}));
}

TEST(AttributeBytesRawList, ComparesBytesSoOrderMatters) {
    AttributeBytesRawList ab;
    ab.AddAttributeBytes(integer(1, 1));
    ab.AddAttributeBytes(integer(2, 2));
    AttributeBytesRawList ba;
    ba.AddAttributeBytes(integer(2, 2));
    ba.AddAttributeBytes(integer(1, 1));
    // Both lists hold the same two attributes, but one state begins with feature 1 and the other
    // with feature 2.
    EXPECT_FALSE(ab == ba);
    EXPECT_TRUE(ab == AttributeBytesRawList(ab.GetAttributeBytesRawListState()));
    AttributeBytesRawList copy;
    copy = ab;
    EXPECT_TRUE(copy == ab);
}

TEST(AttributeBytesRawList, FromAOneEntryIndexedListHasExactlyOne) {
    AttributeBytesIndexedList indexed;
    indexed.AddAttributeBytes(integer(7, 70));
    AttributeBytesRawList raw;
    // This entry must be gone after the import, which replaces the contents and does not append to
    // them. Had feature 9 stayed, the list would hold two attributes and the next check would
    // fail.
    raw.AddAttributeBytes(integer(9, 9));
    raw.ImportFromIndexedList(indexed);
    EXPECT_TRUE(raw.LengthIsExactlyOne());
    raw.AddAttributeBytes(integer(8, 80));
    EXPECT_FALSE(raw.LengthIsExactlyOne());
    EXPECT_EQ(walk(raw), (std::vector<int>{70, 80}));
}

TEST(AttributeBytesRawList, ImportFromOtherListCopiesEitherClass) {
    AttributeBytesIndexedList indexed;
    indexed.AddAttributeBytes(integer(4, 4));
    indexed.AddAttributeBytes(integer(1, 1));
    AttributeBytesRawList raw;
    raw.ImportFromOtherList(indexed);
    // The indexed list was filled with 4 and then 1 but hands its attributes over in identifier
    // order. Only a raw list keeps the order of adding.
    EXPECT_EQ(walk(raw), (std::vector<int>{1, 4}));
    AttributeBytesRawList second;
    second.ImportFromOtherList(raw);
    EXPECT_TRUE(second == raw);
    // Source and target are the same object, so clearing the target before reading the source
    // would lose everything.
    second.ImportFromOtherList(second);
    EXPECT_TRUE(second == raw);
}

} // namespace
