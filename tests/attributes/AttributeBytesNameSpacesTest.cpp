/*
 * Checks the set of name spaces, which holds one raw list of attributes per name space identifier,
 * and its encoded state. Groups are put in with SetNameSpaceAttributes and read back by identifier
 * or by position. The state tests build on the bytes of an empty set, which they extend, cut short
 * or alter in place. Calls that fail must raise a given code or message and leave the set, or the
 * caller's output list, as it was.
 */
#include "attributes/AttributeBytesNameSpaces.h"
#include "AttributeBytesTestSupport.h"
#include "attributes/AttributeBytesFeatureId.h"
#include "attributes/AttributeBytesIntegerValue.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using attributes_test::bytes;
using attributes_test::raisedBy;

// The last eight bytes, from offset 12, are the state of an empty indexed list; the tests below
// cut and alter the state at that offset.
const ByteBuffer kEmptySet = bytes({0x41, 0x42, 0x4E, 0x53, 0x08, 0x00, 0x9E, 0x00, 0x00, 0x00,
                                    0x00, 0x00, 0x41, 0x42, 0x49, 0x4C, 0x41, 0x42, 0x52, 0x4C});

// A raw list keeps the given order and any repeats, so two results of this function are equal only
// for the same sequence.
AttributeBytesRawList listOf(std::initializer_list<int> features) {
    AttributeBytesRawList list;
    for (const int feature : features) {
        list.AddAttributeBytes(AttributeBytes(AttributeBytesFeatureId(feature),
                                              AttributeBytesIntegerValue(feature, true)));
    }
    return list;
}

ByteBuffer stateOf(const AttributeBytesNameSpaces& set) {
    ByteBuffer state;
    set.GetAttributeBytesNameSpacesState(state);
    return state;
}

TEST(AttributeBytesNameSpaces, EmptySetAndOneEmptyGroupStates) {
    AttributeBytesNameSpaces set;
    EXPECT_TRUE(set.IsEmpty());
    EXPECT_EQ(stateOf(set), kEmptySet);
    // A group without attributes still counts as a group: it adds 16 bytes to the 20 of the empty
    // set, 36 in all, and leaves those 20 unchanged.
    set.SetNameSpaceAttributes(AttributeBytesNameSpacesId(1), AttributeBytesRawList());
    ByteBuffer expected = kEmptySet;
    expected.append(bytes({0x09, 0x01, 0x00, 0x00, 0x00, 0x0B, 0x00, 0x00, 0x04, 0x00, 0x00, 0x00,
                           0x41, 0x42, 0x52, 0x4C}));
    EXPECT_EQ(stateOf(set), expected);
    EXPECT_EQ(expected.size(), 36u);
}

TEST(AttributeBytesNameSpaces, GroupsAreHeldInAscendingOrderOnePerNameSpace) {
    AttributeBytesNameSpaces set;
    set.SetNameSpaceAttributes(AttributeBytesNameSpacesId(4), listOf({40}));
    set.SetNameSpaceAttributes(AttributeBytesNameSpacesId(1), listOf({10}));
    set.SetNameSpaceAttributes(AttributeBytesNameSpacesId(2), listOf({20}));
    // The second set for name space 2 replaces its group instead of adding to it, so there are
    // three groups and index 1 gives 21 and 22 without the 20.
    set.SetNameSpaceAttributes(AttributeBytesNameSpacesId(2), listOf({21, 22}));
    EXPECT_EQ(set.GetNumberOfNameSpaces(), 3u);
    const std::vector<AttributeBytesRawList> expected = {listOf({10}), listOf({21, 22}),
                                                         listOf({40})};
    for (unsigned int i = 0; i < 3; ++i) {
        AttributeBytesRawList out;
        set.GetNameSpaceByIndex(i, out);
        EXPECT_TRUE(out == expected[i]) << i;
    }
    // A marker list, to show that the failing look-up does not clear or change its output.
    AttributeBytesRawList out = listOf({99});
    const auto raised = raisedBy([&] { set.GetNameSpaceByIndex(3, out); });
    EXPECT_EQ(raised.code, 7);
    EXPECT_EQ(raised.message, "Invalid index (3) supplied! There are only 3 items.");
    EXPECT_TRUE(out == listOf({99}));
    set.DeleteNameSpaceAttributes(AttributeBytesNameSpacesId(2));
    // Deleting an absent name space does nothing and does not raise. Groups 1 and 4 remain, so
    // index 2 is now just past the end.
    set.DeleteNameSpaceAttributes(AttributeBytesNameSpacesId(7));
    EXPECT_EQ(raisedBy([&] { set.GetNameSpaceByIndex(2, out); }).message,
              "Invalid index (2) supplied! There are only 2 items.");
    EXPECT_FALSE(set.Exists(AttributeBytesNameSpacesId(2)));
    EXPECT_EQ(
        raisedBy([&] { set.GetNameSpaceAttributes(AttributeBytesNameSpacesId(2), out); }).code, 24);
    EXPECT_EQ(raisedBy([&] { AttributeBytesNameSpaces().GetNameSpaceByIndex(0, out); }).message,
              "Invalid index (0) supplied! There are only 0 items.");
}

TEST(AttributeBytesNameSpaces, ReadsBackTheWritersVersionAndGroupsWithRepeats) {
    AttributeBytesNameSpaces set;
    set.SetNameSpaceAttributes(AttributeBytesNameSpacesId(1), listOf({5, 3, 5}));
    ByteBuffer state = stateOf(set);
    // The version is four numbers of two bytes, low byte first, at offsets 4, 6, 8 and 10.
    // Changing offsets 4 and 10 alters the first and the last.
    state[4] = 0x02; // another writer: 2.158.0.7
    state[10] = 0x07;
    DriverVersion version;
    AttributeBytesNameSpaces back(state, &version);
    EXPECT_TRUE(version == DriverVersion(2, 158, 0, 7));
    AttributeBytesRawList out;
    back.GetNameSpaceAttributes(AttributeBytesNameSpacesId(1), out);
    EXPECT_TRUE(out == listOf({5, 3, 5}));
    // The version read is handed to the caller and not kept: writing the set again gives the same
    // bytes as the unaltered set.
    EXPECT_EQ(stateOf(back), stateOf(set));
    AttributeBytesNameSpaces other;
    // Group 6 must be gone after the import, which replaces the groups and does not merge them.
    other.SetNameSpaceAttributes(AttributeBytesNameSpacesId(6), listOf({6}));
    (void)other.ImportAttributeBytesNameSpacesState(state);
    EXPECT_FALSE(other.Exists(AttributeBytesNameSpacesId(6)));
    EXPECT_TRUE(other.Exists(AttributeBytesNameSpacesId(1)));
}

TEST(AttributeBytesNameSpaces, BadStatesRaiseAndLeaveTheSet) {
    AttributeBytesNameSpaces set;
    set.SetNameSpaceAttributes(AttributeBytesNameSpacesId(3), listOf({1}));
    const ByteBuffer before = stateOf(set);
    ByteBuffer notAbil = kEmptySet;
    notAbil[12] = 0x58;
    struct Case {
        ByteBuffer state;
        int code;
    };
    // Eleven bytes end one short of the inner list and three end within the leading tag, so both
    // give 8. The third state is the inner list without what belongs before it, and the last has a
    // wrong first byte in the inner list; both give 52.
    const Case cases[] = {
        {ByteBuffer(kEmptySet.data(), 11), 8},
        {ByteBuffer(kEmptySet.data(), 3), 8},
        {ByteBuffer(kEmptySet.data() + 12, 8), 52},
        {notAbil, 52},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(raisedBy([&] { (void)set.ImportAttributeBytesNameSpacesState(c.state); }).code,
                  c.code);
        // Comparing the whole state shows that neither the groups nor their attributes changed.
        EXPECT_EQ(stateOf(set), before);
    }
}

TEST(AttributeBytesNameSpaces, CopiesShareGroupsButSettingOneLeavesTheOther) {
    AttributeBytesNameSpaces set;
    set.SetNameSpaceAttributes(AttributeBytesNameSpacesId(1), listOf({1}));
    AttributeBytesNameSpaces copy(set);
    // Setting must give the copy a new group of its own. Writing into a group that both sets share
    // would change the original as well.
    copy.SetNameSpaceAttributes(AttributeBytesNameSpacesId(1), listOf({2}));
    AttributeBytesRawList out;
    set.GetNameSpaceAttributes(AttributeBytesNameSpacesId(1), out);
    EXPECT_TRUE(out == listOf({1}));
}

} // namespace
