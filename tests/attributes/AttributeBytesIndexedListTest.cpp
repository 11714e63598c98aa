/*
 * Checks the indexed list one behaviour at a time, with small lists whose results can be worked
 * out by hand. Entries are mostly built with the integer() helpers, put in through adds, sets or
 * imports, and read back through iterators, look-ups, typed getters or the encoded state. Failures
 * are caught with raisedBy and compared by code, in places by message too, and several tests then
 * check what the list still holds. Output arguments are often filled with a marker first, to tell
 * a value that was written from one left alone. The tests share no state, so their order does not
 * matter.
 */
#include "attributes/AttributeBytesIndexedList.h"
#include "AttributeBytesTestSupport.h"
#include "attributes/AttributeBytesCapabilityId.h"
#include "attributes/AttributeBytesDataBlobValue.h"
#include "attributes/AttributeBytesFeatureId.h"
#include "attributes/AttributeBytesIntegerValue.h"
#include "attributes/AttributeBytesListOfValuesItemId.h"
#include "attributes/AttributeBytesListValue.h"
#include "attributes/AttributeBytesNameSpacesId.h"
#include "attributes/AttributeBytesNewValueId.h"
#include "attributes/AttributeBytesOptionValue.h"
#include "attributes/AttributeBytesRangeValue.h"
#include "attributes/AttributeBytesRawList.h"
#include "attributes/AttributeBytesStringValue.h"
#include "attributes/AttributeBytesValueId.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

using attributes_test::bytes;
using attributes_test::raisedBy;
using attributes_test::u16;

// Passing false for specified builds an entry that is present but counts as having no value, which
// the typed getters must report as not found.
AttributeBytes integer(const AttributeBytesId& id, int value, bool specified = true) {
    return AttributeBytes(id, AttributeBytesIntegerValue(value, specified));
}

AttributeBytes integer(int feature, int value) {
    return integer(AttributeBytesFeatureId(feature), value);
}

// Reads without moving the iterator. The iterator must be on an entry, since at the end the list
// raises, and the entry must hold an integer because the cast is unchecked.
int integerOfEntry(const AttributeBytesIndexedList& list,
                   const AttributeBytesIndexedListIterator& it) {
    return static_cast<const AttributeBytesIntegerValue&>(
               list.GetAttributeBytesRefFromIndexedListIterator(it).GetAttributeBytesValue())
        .GetValue();
}

// GetNextAttributeBytes returns the current entry and then moves on, so the loop has no increment
// of its own; adding one would skip every second entry.
std::vector<ByteBuffer> identifierStates(const AttributeBytesIndexedList& list) {
    std::vector<ByteBuffer> states;
    const auto it = list.GetIterator();
    while (list.IsValid(*it)) {
        states.push_back(
            list.GetNextAttributeBytes(*it).GetAttributeBytesId().GetTypeAndIdentifierState());
    }
    return states;
}

TEST(AttributeBytesIndexedList, EmptyListState) {
    AttributeBytesIndexedList list;
    EXPECT_TRUE(list.IsEmpty());
    EXPECT_EQ(list.GetNumberOfAttributeBytes(), 0u);
    EXPECT_FALSE(list.IsValid(*list.GetIterator()));
    ByteBuffer state;
    list.GetAttributeBytesIndexedListState(state);
    // An empty list still writes eight bytes: four of its own, then the four that an empty raw
    // list writes.
    EXPECT_EQ(state, bytes({0x41, 0x42, 0x49, 0x4C, 0x41, 0x42, 0x52, 0x4C}));
    // The entry is there to show that an import replaces the content: after reading the empty
    // state the list must be empty again.
    list.AddAttributeBytes(integer(1, 1));
    list.ImportAttributeBytesIndexedListState(state);
    EXPECT_TRUE(list.IsEmpty());
}

TEST(AttributeBytesIndexedList, ShortOrForeignStatesKeepTheList) {
    AttributeBytesIndexedList list;
    list.AddAttributeBytes(integer(1, 1));
    struct Case {
        ByteBuffer state;
        int code;
    };
    // Code 8 stands for too few bytes, 52 for bytes that do not match. The third state is as short
    // as the first but gives 52, so the leading four bytes are compared before the rest is missed.
    // The last one starts correctly and fails on its second four.
    const Case cases[] = {
        {bytes({0x41, 0x42, 0x49, 0x4C}), 8},
        {bytes({0x41, 0x42, 0x49}), 8},
        {bytes({0x41, 0x42, 0x52, 0x4C}), 52},
        {bytes({0x41, 0x42, 0x49, 0x4C, 0x41, 0x42, 0x49, 0x4C}), 52},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(raisedBy([&] { list.ImportAttributeBytesIndexedListState(c.state); }).code,
                  c.code);
        // The entry must survive every failed import, so these checks have to come before the old
        // content is dropped.
        EXPECT_EQ(list.GetNumberOfAttributeBytes(), 1u);
    }
}

TEST(AttributeBytesIndexedList, WalksInAscendingIdentifierOrderWhateverTheAddingOrder) {
    AttributeBytesIndexedList list;
    list.AddAttributeBytes(integer(AttributeBytesNameSpacesId(1), 0));
    list.AddAttributeBytes(integer(AttributeBytesCapabilityId(2, 1), 0));
    list.AddAttributeBytes(integer(30, 0));
    list.AddAttributeBytes(integer(AttributeBytesValueId(1), 0));
    list.AddAttributeBytes(integer(-4, 0));
    // The class of the identifier decides before its number: feature 30 comes before value 1.
    // Within a class the numbers compare as signed, so -4 comes before 30.
    const std::vector<ByteBuffer> expected = {
        AttributeBytesFeatureId(-4).GetTypeAndIdentifierState(),
        AttributeBytesFeatureId(30).GetTypeAndIdentifierState(),
        AttributeBytesValueId(1).GetTypeAndIdentifierState(),
        AttributeBytesCapabilityId(2, 1).GetTypeAndIdentifierState(),
        AttributeBytesNameSpacesId(1).GetTypeAndIdentifierState(),
    };
    EXPECT_EQ(identifierStates(list), expected);
    // The order must also survive a trip through a raw list and one through the encoded state.
    AttributeBytesRawList raw;
    raw.ImportFromIndexedList(list);
    AttributeBytesIndexedList back;
    back.ImportFromRawList(raw);
    EXPECT_EQ(identifierStates(back), expected);
    ByteBuffer state;
    list.GetAttributeBytesIndexedListState(state);
    EXPECT_EQ(identifierStates(AttributeBytesIndexedList(state)), expected);
}

TEST(AttributeBytesIndexedList, DuplicateAddRaisesAndKeepsTheFirstSetReplaces) {
    AttributeBytesIndexedList list;
    list.AddAttributeBytes(integer(6, 1));
    const auto raised = raisedBy([&] { list.AddAttributeBytes(integer(6, 2)); });
    EXPECT_EQ(raised.code, 43);
    // The text quotes the refused entry (value=2), not the stored one, so it has to be built from
    // the attribute being added.
    EXPECT_EQ(raised.message, "An entry already exists in the list for=ID=ABIDE_FEATURE: "
                              "ABIDE_FEATURE: 6 (0x6) value=ABVTE_INTEGER value=2 (0x2)! Insertion "
                              "failed!\r\n");
    EXPECT_EQ(list.GetIntegerValue(AttributeBytesFeatureId(6)), 1);
    // Setting takes the place of the stored value where adding raised; the count stays 1.
    list.SetAttributeBytes(AttributeBytesFeatureId(6), AttributeBytesIntegerValue(3, true));
    EXPECT_EQ(list.GetIntegerValue(AttributeBytesFeatureId(6)), 3);
    EXPECT_EQ(list.GetNumberOfAttributeBytes(), 1u);
}

TEST(AttributeBytesIndexedList, SetAcceptsTheStoredIdentifierAndValueThemselves) {
    AttributeBytesIndexedList list;
    list.AddAttributeBytes(integer(6, 1));
    // Both arguments of the next call point into the entry being replaced, so the list must finish
    // using them before it lets the old attribute go. The reference is not used after that call,
    // as the attribute behind it may be gone.
    const AttributeBytes& stored = list.GetAttributeBytesRef(AttributeBytesFeatureId(6));
    list.SetAttributeBytes(stored.GetAttributeBytesId(), stored.GetAttributeBytesValue());
    EXPECT_EQ(list.GetIntegerValue(AttributeBytesFeatureId(6)), 1);
    EXPECT_EQ(list.GetNumberOfAttributeBytes(), 1u);
}

TEST(AttributeBytesIndexedList, ARawListWithARepeatImportsThePrefixThenRaises) {
    AttributeBytesRawList raw;
    raw.AddAttributeBytes(integer(1, 1));
    raw.AddAttributeBytes(integer(2, 2));
    // Entries are taken in order until this repeat of 1 raises. By then 1 and 2 are in, 4 is not
    // reached, and 1 keeps its first value.
    raw.AddAttributeBytes(integer(1, 3));
    raw.AddAttributeBytes(integer(4, 4));
    AttributeBytesIndexedList list;
    list.AddAttributeBytes(integer(9, 9));
    EXPECT_EQ(raisedBy([&] { list.ImportFromRawList(raw); }).code, 43);
    EXPECT_EQ(list.GetNumberOfAttributeBytes(), 2u);
    EXPECT_EQ(list.GetIntegerValue(AttributeBytesFeatureId(1)), 1);
    // The earlier entry 9 is gone although the import failed. Unlike a state with bad leading
    // bytes, a repeat is noticed after the old content was dropped.
    EXPECT_EQ(list.GetAttributeBytesPtr(AttributeBytesFeatureId(9)), nullptr);
    // Puts the four leading bytes of an indexed state before a raw list's state. This makes a
    // well-formed state with a repeat, which an indexed list could not have written itself.
    ByteBuffer state = bytes({0x41, 0x42, 0x49, 0x4C});
    state.append(raw.GetAttributeBytesRawListState());
    AttributeBytesIndexedList fromState;
    EXPECT_EQ(raisedBy([&] { fromState.ImportAttributeBytesIndexedListState(state); }).code, 43);
    EXPECT_EQ(fromState.GetNumberOfAttributeBytes(), 2u);
}

TEST(AttributeBytesIndexedList, MissingReferenceNamesTheIdentifier) {
    const AttributeBytesIndexedList list;
    const auto raised =
        raisedBy([&] { (void)list.GetAttributeBytesRef(AttributeBytesFeatureId(9)); });
    // A missing entry raises through the reference getter, while GetAttributeBytesPtr answers null
    // for the same case.
    EXPECT_EQ(raised.code, 24);
    EXPECT_EQ(raised.message, "Request for a non-existent attribute (ABIDE_FEATURE: ABIDE_FEATURE: "
                              "9 (0x9))! Consider using the 'xxxPtr' method, instead, and check "
                              "the return code.");
}

TEST(AttributeBytesIndexedList, IteratorsAtTheEndOrOfTheOtherClassRaise) {
    AttributeBytesIndexedList list;
    list.AddAttributeBytes(integer(1, 1));
    AttributeBytesIndexedListIterator it = list.GetIndexedListIterator();
    EXPECT_EQ(list.GetAttributeBytesRefFromIndexedListIterator(it)
                  .GetAttributeBytesValue()
                  .GetAttributeBytesValueType(),
              ABVTE_INTEGER);
    (void)list.GetNextAttributeBytesFromIndexedListIterator(it);
    EXPECT_EQ(raisedBy([&] { (void)list.GetNextAttributeBytesFromIndexedListIterator(it); }).code,
              7);
    EXPECT_EQ(raisedBy([&] { (void)list.GetAttributeBytesRefFromIndexedListIterator(it); }).code,
              7);
    const AttributeBytesRawList raw;
    // An iterator of a raw list fits the general iterator parameter, so the mix-up compiles and
    // has to be caught at run time.
    const auto foreign = raw.GetIterator();
    EXPECT_EQ(raisedBy([&] { (void)list.IsValid(*foreign); }).code, 40);
    EXPECT_EQ(raisedBy([&] { list.Increment(*foreign); }).code, 40);
}

// An iterator stays on its entry while entries before and after it are
// added and deleted, and one at the end stays at the end.
TEST(AttributeBytesIndexedList, AnIteratorKeepsItsEntryWhileOthersComeAndGo) {
    AttributeBytesIndexedList list;
    for (int feature : {10, 20, 30}) {
        list.AddAttributeBytes(integer(feature, feature));
    }
    AttributeBytesIndexedListIterator it = list.GetIndexedListIterator();
    list.IncrementIndexedListIterator(it); // on 20
    AttributeBytesIndexedListIterator end = list.GetIndexedListIterator();
    // Three steps pass 10, 20 and 30 and leave this iterator at the end.
    for (int step = 0; step < 3; ++step) {
        list.IncrementIndexedListIterator(end);
    }
    ASSERT_FALSE(list.IsValidIndexedListIterator(end));
    // With 5 and 1 in front, the list runs 1, 5, 10, 20, 25, 30, 40. An iterator that merely kept
    // its old index 1 would now read 5 instead of 20.
    list.AddAttributeBytes(integer(5, 5));
    list.AddAttributeBytes(integer(1, 1));
    list.AddAttributeBytes(integer(25, 25));
    // 40 goes behind the last entry, exactly where an iterator at the end would find it if it held
    // a plain index (3 of 3 entries).
    list.AddAttributeBytes(integer(40, 40));
    EXPECT_FALSE(list.IsValidIndexedListIterator(end));
    ASSERT_TRUE(list.IsValidIndexedListIterator(it));
    EXPECT_EQ(integerOfEntry(list, it), 20);
    // One delete falls before the iterator's entry and one after it. The first must not shift the
    // iterator, and the second must drop 30 from the rest of the walk.
    EXPECT_TRUE(list.DeleteAttributesBytes(AttributeBytesFeatureId(1)));
    EXPECT_TRUE(list.DeleteAttributesBytes(AttributeBytesFeatureId(30)));
    std::vector<int> rest;
    while (list.IsValidIndexedListIterator(it)) {
        rest.push_back(integerOfEntry(list, it));
        list.IncrementIndexedListIterator(it);
    }
    EXPECT_EQ(rest, (std::vector<int>{20, 25, 40}));
    EXPECT_EQ(raisedBy([&] { (void)list.GetNextAttributeBytesFromIndexedListIterator(it); }).code,
              7);
}

// A list decoded from a state keeps the ascending order of the state and
// answers lookups for each of its entries.
TEST(AttributeBytesIndexedList, ADecodedListFindsEveryEntry) {
    AttributeBytesIndexedList list;
    // Adds 897, 894 and so on down to 0, so every add belongs in front of all earlier ones. The
    // values 299 to 0 differ from the identifiers.
    for (int feature = 299; feature >= 0; --feature) {
        list.AddAttributeBytes(integer(feature * 3, feature));
    }
    ByteBuffer state;
    list.GetAttributeBytesIndexedListState(state);
    const AttributeBytesIndexedList decoded(state);
    ASSERT_EQ(decoded.GetNumberOfAttributeBytes(), 300u);
    for (int feature = 0; feature < 300; ++feature) {
        bool found = false;
        EXPECT_EQ(decoded.GetIntegerValue(AttributeBytesFeatureId(feature * 3), &found), feature);
        EXPECT_TRUE(found);
        // The stored identifiers are multiples of three, so one more than any of them is absent:
        // with feature 10, 30 answers 10 and 31 answers null.
        EXPECT_EQ(decoded.GetAttributeBytesPtr(AttributeBytesFeatureId(feature * 3 + 1)), nullptr);
    }
    ByteBuffer again;
    decoded.GetAttributeBytesIndexedListState(again);
    // Encoding the decoded list again must give the same bytes, so nothing is lost or reordered on
    // the way.
    EXPECT_EQ(again, state);
}

TEST(AttributeBytesIndexedList, SharesAttributesAddedThroughAPointerAndItsCopies) {
    KlvSharedPtr<AttributeBytes> mine(new AttributeBytes(integer(2, 20)));
    AttributeBytesIndexedList list;
    list.AddAttributeBytes(mine);
    // The list hands out the very object that was added, not a copy, and a copied list hands out
    // the same one.
    EXPECT_EQ(list.GetAttributeBytesPtr(AttributeBytesFeatureId(2)), mine.get());
    const AttributeBytesIndexedList copy(list);
    EXPECT_EQ(copy.GetAttributeBytesPtr(AttributeBytesFeatureId(2)), mine.get());
    // Three owners: mine, the list and its copy. The delete below drops the list's share and
    // leaves two, so the copy keeps its entry.
    EXPECT_EQ(mine.use_count(), 3u);
    EXPECT_TRUE(list.DeleteAttributesBytes(AttributeBytesFeatureId(2)));
    EXPECT_FALSE(list.DeleteAttributesBytes(AttributeBytesFeatureId(2)));
    EXPECT_EQ(mine.use_count(), 2u);
    AttributeBytesIndexedList target;
    target.ImportFromOtherList(copy);
    EXPECT_EQ(target.GetAttributeBytesPtr(AttributeBytesFeatureId(2)), mine.get());
}

TEST(AttributeBytesIndexedList, TypedGettersAnswerOnlySpecifiedValuesOfTheirType) {
    AttributeBytesIndexedList list;
    list.AddAttributeBytes(
        AttributeBytes(AttributeBytesFeatureId(1), AttributeBytesStringValue(u"s", true)));
    list.AddAttributeBytes(integer(AttributeBytesFeatureId(2), 5, false));
    list.AddAttributeBytes(integer(3, 33));
    // Set to true before each look-up that should fail; a getter that left the flag alone would
    // pass for a hit.
    bool found = true;
    EXPECT_EQ(list.GetIntegerValue(AttributeBytesFeatureId(1), &found), 0);
    EXPECT_FALSE(found);
    found = true;
    // The entry holds 5 but is unspecified, so it answers 0 and not found, as the wrong type did
    // for feature 1.
    EXPECT_EQ(list.GetIntegerValue(AttributeBytesFeatureId(2), &found), 0);
    EXPECT_FALSE(found);
    EXPECT_EQ(list.GetIntegerValue(AttributeBytesFeatureId(3), &found), 33);
    EXPECT_TRUE(found);
    EXPECT_EQ(u16(list.GetStringValue(AttributeBytesFeatureId(1), &found)), std::u16string(u"s"));
    EXPECT_TRUE(found);
    EXPECT_FALSE(list.GetBooleanValue(AttributeBytesFeatureId(3), &found));
    EXPECT_FALSE(found);
}

TEST(AttributeBytesIndexedList, OptionGettersTellValueIdsFromNames) {
    AttributeBytesIndexedList list;
    list.AddAttributeBytes(AttributeBytes(
        AttributeBytesFeatureId(1), AttributeBytesOptionValue(AttributeBytesValueId(42), true)));
    list.AddAttributeBytes(
        AttributeBytes(AttributeBytesFeatureId(2),
                       AttributeBytesOptionValue(AttributeBytesNewValueId(u"Tray9"), true)));
    list.AddAttributeBytes(AttributeBytes(
        AttributeBytesFeatureId(3), AttributeBytesOptionValue(AttributeBytesValueId(43), false)));
    bool found = false;
    EXPECT_EQ(list.GetOptionValue(AttributeBytesFeatureId(1), &found), 42);
    EXPECT_TRUE(found);
    // A named option has no number to give and answers 5001 with found set. Features 3
    // (unspecified) and 4 (absent) answer 5001 too, so the flag alone tells these cases apart.
    EXPECT_EQ(list.GetOptionValue(AttributeBytesFeatureId(2), &found), 5001);
    EXPECT_TRUE(found);
    CXString name(u"untouched");
    // For an option held by name the result is 11539 and the name is written to the second
    // argument.
    EXPECT_EQ(list.GetOptionValueOrNewIdByAnyId(AttributeBytesFeatureId(2), name, &found), 11539);
    EXPECT_EQ(u16(name), std::u16string(u"Tray9"));
    EXPECT_EQ(u16(list.GetNewOptionValueId(AttributeBytesFeatureId(2), &found)),
              std::u16string(u"Tray9"));
    // The reverse case: an option with a number gives an empty name but still counts as found.
    EXPECT_EQ(u16(list.GetNewOptionValueId(AttributeBytesFeatureId(1), &found)), std::u16string());
    EXPECT_TRUE(found);
    name = CXString(u"untouched");
    EXPECT_EQ(list.GetOptionValueOrNewId(AttributeBytesFeatureId(1), name, &found), 42);
    // With a numeric option the name argument is left as it was, so callers must look at the
    // returned number before they use the name.
    EXPECT_EQ(u16(name), std::u16string(u"untouched"));
    EXPECT_EQ(list.GetOptionValue(AttributeBytesFeatureId(3), &found), 5001);
    EXPECT_FALSE(found);
    EXPECT_EQ(list.GetOptionValue(AttributeBytesFeatureId(4), &found), 5001);
    EXPECT_FALSE(found);
}

TEST(AttributeBytesIndexedList, MissingRangeBlobDimensionAndTimeGiveTheirDefaults) {
    AttributeBytesIndexedList list;
    list.AddAttributeBytes(
        AttributeBytes(AttributeBytesListOfValuesItemId(0), AttributeBytesRangeValue(-2, 9, true)));
    list.AddAttributeBytes(AttributeBytes(AttributeBytesFeatureId(5),
                                          AttributeBytesDataBlobValue(bytes({1, 2}), true)));
    // Starts at 7 to show that a missing range writes 0 to both ends instead of leaving them.
    win::LONG low = 7;
    win::LONG high = 7;
    bool found = true;
    list.GetRangeOfIntegerValue(AttributeBytesFeatureId(1), low, high, &found);
    EXPECT_EQ(low, 0);
    EXPECT_EQ(high, 0);
    EXPECT_FALSE(found);
    // Index 0 reaches the entry stored under list item identifier 0.
    list.GetRangeOfIntegerValueByIndex(0, low, high, &found);
    EXPECT_EQ(low, -2);
    EXPECT_EQ(high, 9);
    EXPECT_TRUE(found);
    ByteBuffer blob = bytes({9});
    list.GetDataBlobValue(AttributeBytesFeatureId(6), blob, &found);
    // A missing blob leaves the caller's buffer alone, unlike the range above, which is reset.
    // Callers must check the flag, or they would go on with old bytes.
    EXPECT_EQ(blob, bytes({9}));
    EXPECT_FALSE(found);
    list.GetDataBlobValue(AttributeBytesFeatureId(5), blob, &found);
    EXPECT_EQ(blob, bytes({1, 2}));
    EXPECT_TRUE(list.GetDimensionValue(AttributeBytesFeatureId(6), &found) == Dimension());
    // A missing time answers with the current time, which cannot be compared exactly; readings
    // before and after the call enclose it.
    const std::int64_t before = UtcTime().GetAsTime64();
    const std::int64_t answered =
        list.GetDateTimeValue(AttributeBytesFeatureId(6), &found).GetAsTime64();
    EXPECT_FALSE(found);
    EXPECT_GE(answered, before);
    EXPECT_LE(answered, UtcTime().GetAsTime64());
}

TEST(AttributeBytesIndexedList, ListOfValuesHasOnePairPerItem) {
    AttributeBytesIndexedList list;
    list.AddAttributeBytes(
        AttributeBytes(AttributeBytesListOfValuesItemId(0),
                       AttributeBytesOptionValue(AttributeBytesValueId(12), true)));
    list.AddAttributeBytes(
        AttributeBytes(AttributeBytesListOfValuesItemId(2),
                       AttributeBytesOptionValue(AttributeBytesNewValueId(u"N"), true)));
    list.AddAttributeBytes(AttributeBytes(
        AttributeBytesFeatureId(77), AttributeBytesOptionValue(AttributeBytesFeatureId(8), true)));
    // Item 0 gives 12 with an empty name, item 1 has no entry and gives 5001, and item 2 gives
    // 11539 with the name N. The option under feature 77 does not appear with its 8.
    const auto values = list.GetListOfValues();
    ASSERT_EQ(values.size(), 3u);
    EXPECT_EQ(values[0].first, 12);
    EXPECT_EQ(u16(values[0].second), std::u16string());
    EXPECT_EQ(values[1].first, 5001);
    EXPECT_EQ(u16(values[1].second), std::u16string());
    EXPECT_EQ(values[2].first, 11539);
    EXPECT_EQ(u16(values[2].second), std::u16string(u"N"));
    // Feature 77 does hold a feature option, but it is not stored under a list item identifier, so
    // it is left out.
    EXPECT_TRUE(list.GetListOfFeatures().empty());
    AttributeBytesIndexedList features;
    features.AddAttributeBytes(
        AttributeBytes(AttributeBytesListOfValuesItemId(1),
                       AttributeBytesOptionValue(AttributeBytesFeatureId(8), true)));
    features.AddAttributeBytes(
        AttributeBytes(AttributeBytesListOfValuesItemId(0),
                       AttributeBytesOptionValue(AttributeBytesValueId(3), true)));
    // Item 0 holds a value identifier and is skipped without leaving a gap, so the result has a
    // single element.
    EXPECT_EQ(features.GetListOfFeatures(), (std::vector<DataModelIds::tagFeatureEnum>{
                                                static_cast<DataModelIds::tagFeatureEnum>(8)}));
}

TEST(AttributeBytesIndexedList, CollectionsComeFromSpecifiedListValues) {
    AttributeBytesRawList nested;
    // Added as 2 and then 1: a raw list takes any order, and the collection read from it must
    // still find both.
    nested.AddAttributeBytes(integer(2, 22));
    nested.AddAttributeBytes(integer(1, 11));
    AttributeBytesIndexedList list;
    list.AddAttributeBytes(
        AttributeBytes(AttributeBytesFeatureId(1), AttributeBytesListValue(3, nested)));
    AttributeBytesListValue unspecified(0, nested);
    unspecified.SetIsSpecified(false);
    list.AddAttributeBytes(AttributeBytes(AttributeBytesFeatureId(2), unspecified));
    list.AddAttributeBytes(integer(3, 3));
    AttributeBytesIndexedList out;
    // A marker entry: the three failing calls below (unspecified, not a list, absent) must leave
    // it in place, and the successful one must replace it.
    out.AddAttributeBytes(integer(50, 50));
    EXPECT_FALSE(list.GetCollection(AttributeBytesFeatureId(2), out));
    EXPECT_FALSE(list.GetCollection(AttributeBytesFeatureId(3), out));
    EXPECT_FALSE(list.GetCollection(AttributeBytesFeatureId(4), out));
    EXPECT_EQ(out.GetNumberOfAttributeBytes(), 1u);
    ASSERT_TRUE(list.GetCollection(AttributeBytesFeatureId(1), out));
    EXPECT_EQ(out.GetNumberOfAttributeBytes(), 2u);
    EXPECT_EQ(out.GetIntegerValue(AttributeBytesFeatureId(1)), 11);
    // The nested raw list now has 2 twice. Storing it as a list value is allowed; the repeat
    // raises when it is read out into an indexed list.
    nested.AddAttributeBytes(integer(2, 23));
    // No entry has this identifier yet, so the set works as an insert.
    list.SetAttributeBytes(AttributeBytesListOfValuesItemId(0), AttributeBytesListValue(0, nested));
    EXPECT_EQ(raisedBy([&] { (void)list.GetCollectionByIndex(0, out); }).code, 43);
}

} // namespace
