// The filter store's vocabulary and list: priority texts both ways, CLSID
// texts both ways, the proxy bytes and look-up, groups, action words, and the
// list's add and remove.
#include "FilterStoreTestAccess.h"

#include "stores/FilterStore.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using corvane::testing::clsidOf;
using corvane::testing::narrow;
using corvane::testing::textOf;

// The class fills the high 16 bits and the rank the low 16. Read back this way, 0xFFFFFFFF is
// class 65535 with rank 65535, a class with no name here, so it can stand for "no priority".
constexpr win::DWORD priority(win::DWORD filterClass, win::DWORD rank) {
    return (filterClass << 16) | rank;
}

// The upper-case digits match what CLSIDToString writes, so a converted GUID can be compared with
// this text directly.
constexpr const char16_t* kDomDocument60 = u"{88D96A05-F192-11D4-A65F-0040963251E5}";

// The expected value is compared for failing texts too, where the output must become 0xFFFFFFFF.
struct PriorityCase {
    const char16_t* text;
    bool converts;
    win::DWORD expected;
};

// The class name is matched without regard to case, and the rank is cut to 16 bits: 70000 - 65536
// leaves 4464, 65536 leaves 0 and -1 becomes 65535. A comma in the rank is taken as a decimal sign
// and the value rounded, so 7,5 gives 8. A second dot makes the text fail.
TEST(FilterStorePriority, TextGivesClassAndRankCutTo16Bits) {
    const PriorityCase cases[] = {
        {u"CONTENTADDITION.10", true, priority(2000, 10)},
        {u"contentaddition.10", true, priority(2000, 10)},
        {u"StreamPostProcessing.3", true, priority(13000, 3)},
        {u"PREPROCESSING.0", true, priority(0, 0)},
        {u"PREVIEW.7,5", true, priority(5000, 8)},
        {u"PREVIEW.7.4", false, 0xFFFFFFFF},
        {u"PREVIEW.2.5", false, 0xFFFFFFFF},
        {u"OPTIMIZATION.65536", true, priority(4000, 0)},
        {u"OPTIMIZATION.70000", true, priority(4000, 4464)},
        {u"OPTIMIZATION.-1", true, priority(4000, 65535)},
        {u"CONTENTADDITION", false, 0xFFFFFFFF},
        {u"CONTENTADDITION.1.5", false, 0xFFFFFFFF},
        {u"UNKNOWNCLASS.1", false, 0xFFFFFFFF},
        {u"", false, 0xFFFFFFFF},
    };
    FilterStore store;
    for (const PriorityCase& c : cases) {
        // The start value is one that no case expects, so a conversion that leaves the output
        // untouched is noticed.
        win::DWORD result = 12345;
        EXPECT_EQ(FilterStoreTestAccess::classificationAndRank(store, c.text, &result), c.converts)
            << narrow(c.text);
        EXPECT_EQ(result, c.expected) << narrow(c.text);
    }
    // The text is valid here, so the null output pointer alone causes the refusal.
    EXPECT_FALSE(FilterStoreTestAccess::classificationAndRank(store, u"PREVIEW.1", nullptr));
}

// The class number must match a named class exactly: 2001 gives an empty text instead of falling
// back to class 2000. The rank is written as an unsigned number without grouping, so 65535 does
// not turn into -1 and 1234 has no separator.
TEST(FilterStorePriority, PriorityGivesClassNameAndPlainRank) {
    FilterStore store;
    const std::pair<win::DWORD, const char16_t*> cases[] = {
        {priority(6500, 5), u"DOCTOSTREAMCONVERSION.5"},
        {priority(0, 0), u"PREPROCESSING.0"},
        {priority(13000, 65535), u"STREAMPOSTPROCESSING.65535"},
        {priority(2000, 1234), u"CONTENTADDITION.1234"},
        {priority(2001, 1), u""},
        {0xFFFFFFFF, u""},
    };
    for (const auto& [value, text] : cases) {
        // In hexadecimal the last four digits of a reported value are the rank and those before
        // them the class.
        EXPECT_EQ(textOf(FilterStoreTestAccess::priorityToString(store, value)), text)
            << std::hex << value;
    }
}

TEST(FilterStoreClsid, OnlyTheLengthOfTheTextIsChecked) {
    const std::pair<const char16_t*, bool> cases[] = {
        {u"{88D96A05-F192-11D4-A65F-0040963251E5}", true},
        {u"{88D96A05-F192-11D4-A65F-0040963251E}", false},   // 37
        {u"{88D96A05-F192-11D4-A65F-0040963251E5A}", false}, // 39
        {u"", false},
    };
    for (const auto& [text, accepted] : cases) {
        CXString copy(text);
        win::GUID clsid{};
        // A non-zero start value shows that a refused text resets the GUID and does not merely
        // leave it alone.
        clsid.Data1 = 7;
        EXPECT_EQ(FilterStore::StringToCLSID(copy, clsid), accepted) << narrow(text);
        if (!accepted) {
            EXPECT_TRUE(clsid == win::GUID{}) << narrow(text);
        }
    }
}

TEST(FilterStoreClsid, BracesAndDashesCountWhereverTheyStand) {
    // The text has 32 digits and 6 separators, 38 characters in all, so it passes the length
    // check. The separators are dropped wherever they are, and the digits that remain are those of
    // the constant.
    EXPECT_TRUE(clsidOf(u"88D96A05F192-{11D4-A65F-}0040963251E5-") == clsidOf(kDomDocument60));
    // Without separators the digits past the 32nd are not read.
    const win::GUID unseparated = clsidOf(u"0123456789ABCDEF0123456789ABCDEF012345");
    EXPECT_EQ(textOf(FilterStore::CLSIDToString(unseparated)),
              u"{01234567-89AB-CDEF-0123-456789ABCDEF}");
    // More separators than the pattern leaves the last pieces short.
    const win::GUID short_ = clsidOf(u"{12345678------------------------ABCD}");
    EXPECT_EQ(short_.Data1, 0x12345678u);
    EXPECT_EQ(short_.Data2, 0xABCDu);
    EXPECT_EQ(short_.Data3, 0u);
    EXPECT_TRUE(std::all_of(std::begin(short_.Data4), std::end(short_.Data4),
                            [](win::BYTE b) { return b == 0; }));
}

// Data4 holds its bytes in the order they are read in the text, so A65F becomes A6, 5F. Lower-case
// digits are accepted, but the text written back is in upper case.
TEST(FilterStoreClsid, TextRoundTripsWithTheFinalBytesMostSignificantFirst) {
    const win::GUID clsid = clsidOf(kDomDocument60);
    EXPECT_EQ(clsid.Data1, 0x88D96A05u);
    EXPECT_EQ(clsid.Data2, 0xF192u);
    EXPECT_EQ(clsid.Data3, 0x11D4u);
    const win::BYTE last[8] = {0xA6, 0x5F, 0x00, 0x40, 0x96, 0x32, 0x51, 0xE5};
    EXPECT_TRUE(std::equal(std::begin(last), std::end(last), std::begin(clsid.Data4)));
    EXPECT_EQ(textOf(FilterStore::CLSIDToString(clsid)), kDomDocument60);
    EXPECT_EQ(
        textOf(FilterStore::CLSIDToString(clsidOf(u"{88d96a05-f192-11d4-a65f-0040963251e5}"))),
        kDomDocument60);
    EXPECT_EQ(textOf(FilterStore::CLSIDToString(win::GUID{})),
              u"{00000000-0000-0000-0000-000000000000}");
}

// The last group of the text ends in C1, FE and 07, which are Data4[5], Data4[6] and Data4[7]:
// type, group and index in that order. Three different values would expose a swapped pair.
TEST(FilterStoreClsid, ProxyBytesAreTheLastThree) {
    const win::GUID proxy = clsidOf(u"{00000000-0000-0000-0000-000000C1FE07}");
    EXPECT_EQ(FilterStore::GetProxyFilterTypeFromClsid(proxy), 0xC1);
    EXPECT_EQ(FilterStore::GetProxyFilterGroupFromClsid(proxy), 0xFE);
    EXPECT_EQ(FilterStore::GetProxyFilterIndexFromClsid(proxy), 7);
}

// The cases test both edges of each range: group 0 keeps classes 0 to 6000, group 1 keeps 6501 to
// 13000, and group 10 keeps 6500 alone. The other groups tried, 2 and -1, keep none of the classes
// tried with them.
TEST(FilterStoreGroups, EachGroupKeepsItsClasses) {
    struct GroupCase {
        int group;
        win::DWORD filterClass;
        bool kept;
    };
    const GroupCase cases[] = {
        {0, 0, true},     {0, 6000, true},  {0, 6001, false},  {0, 6500, false},
        {1, 6500, false}, {1, 6501, true},  {1, 13000, true},  {1, 13001, false},
        {1, 2000, false}, {10, 6500, true}, {10, 6501, false}, {10, 6000, false},
        {2, 2000, false}, {-1, 0, false},   {-1, 6500, false}, {-1, 13000, false},
    };
    for (const GroupCase& c : cases) {
        FilterStore store;
        store.SetFilterGroup(c.group);
        // The rank of 9 matters at the upper edges: 6000 with rank 9 is greater than 6000 with
        // rank 0 as a packed number, yet it must still be kept.
        EXPECT_EQ(store.DoesFilterPriorityMatchCurrentGroup(priority(c.filterClass, 9)), c.kept)
            << "group " << c.group << " class " << c.filterClass;
    }
    // A default store starts with group -1, while the constructor's last argument selects group 1
    // for true and group 0 for false.
    EXPECT_EQ(FilterStoreTestAccess::group(FilterStore()), -1);
    EXPECT_EQ(
        FilterStoreTestAccess::group(FilterStore(nullptr, DataModelIds::VALUE_NOT_FOUND, true)), 1);
    EXPECT_EQ(
        FilterStoreTestAccess::group(FilterStore(nullptr, DataModelIds::VALUE_NOT_FOUND, false)),
        0);
}

// The border runs between classes, not packed numbers of one rank: 6000 with the highest rank is
// still no stream filter, and 6001 with rank 0 already is. Class 6500 counts as a stream filter
// here although group 1 does not keep it.
TEST(FilterStoreGroups, StreamFiltersAreTheClassesAbovePostProcessing) {
    const std::pair<win::DWORD, bool> cases[] = {
        {priority(6000, 0xFFFF), false}, {priority(6500, 0), true}, {priority(6001, 0), true},
        {priority(13000, 1), true},      {priority(0, 0), false},
    };
    for (const auto& [value, stream] : cases) {
        CTargetFilter filter(value, win::GUID{}, u"f.dll", u"", CTargetFilter::ACTION_INVALID);
        EXPECT_EQ(filter.IsStreamFilter(), stream) << std::hex << value;
    }
}

TEST(FilterStoreNames, PdlNamesAndActionWords) {
    const std::pair<int, const char16_t*> pdls[] = {
        {7360, u"Pcl6"}, {7363, u"Ps"}, {7364, u"Xps"}, {7365, u"Pdf"},
        {7366, u"PCLm"}, {5001, u""},   {7361, u""},
    };
    FilterStore store;
    for (const auto& [pdl, name] : pdls) {
        // The cast lets the table also try numbers that have no name, for which an empty text is
        // expected.
        store.SetPdl(static_cast<DataModelIds::tagValueEnum>(pdl));
        EXPECT_EQ(textOf(store.GetPdlName()), name) << pdl;
    }
    // The whole word is compared without regard to case. Blanks are not trimmed, so " add" is as
    // invalid as an unknown word.
    const std::pair<const char16_t*, CTargetFilter::ActionEnum> actions[] = {
        {u"none", CTargetFilter::ACTION_NONE},
        {u"Add", CTargetFilter::ACTION_ADD},
        {u"ADDORREPLACE", CTargetFilter::ACTION_ADD_OR_REPLACE},
        {u"remove", CTargetFilter::ACTION_REMOVE},
        {u"rePlace", CTargetFilter::ACTION_REPLACE},
        {u"delete", CTargetFilter::ACTION_INVALID},
        {u" add", CTargetFilter::ACTION_INVALID},
        {u"", CTargetFilter::ACTION_INVALID},
    };
    for (const auto& [word, action] : actions) {
        EXPECT_EQ(store.GetActionEnumFromString(word), action) << narrow(word);
    }
}

// A document-group store with three filters added out of priority order.
class FilterStoreList : public ::testing::Test {
protected:
    // Name, CLSID and priority vary from filter to filter, while path and action are the same for
    // all.
    static CTargetFilter filter(const char16_t* name, const char16_t* clsid, win::DWORD value) {
        return CTargetFilter(value, clsidOf(clsid), name, u"C:\\x\\path.dll",
                             CTargetFilter::ACTION_ADD);
    }
    void SetUp() override {
        // The order of these calls is late, early, middle, so a result in priority order can only
        // come from sorting.
        ASSERT_TRUE(store.AddTargetFilter(late));
        ASSERT_TRUE(store.AddTargetFilter(early));
        ASSERT_TRUE(store.AddTargetFilter(middle));
    }
    // The index is the last byte of the GUID, so only values from 0 to 255 survive the cast. The
    // type and group bytes before it are both 1.
    static win::GUID proxyAt(int index) {
        win::GUID proxy = clsidOf(u"{AAAAAAAA-0000-0000-0000-000000010100}");
        proxy.Data4[7] = static_cast<win::BYTE>(index);
        return proxy;
    }

    FilterStore store{nullptr, DataModelIds::VALUE_NOT_FOUND, false};
    CTargetFilter late =
        filter(u"late.dll", u"{00000003-0000-0000-0000-000000000000}", priority(5000, 1));
    CTargetFilter early =
        filter(u"early.dll", u"{00000001-0000-0000-0000-000000000000}", priority(0, 4));
    CTargetFilter middle =
        filter(u"middle.dll", u"{00000002-0000-0000-0000-000000000000}", priority(2000, 10));
};

// Two filters are the same when priority, CLSID and name agree. Changing only the path and the
// action is therefore still a duplicate, while rank 11 instead of 10, or a name in another case,
// makes a new entry. That takes the list from 3 filters to 5.
TEST_F(FilterStoreList, ADuplicateIsRefusedAndAnotherPriorityIsNot) {
    EXPECT_FALSE(store.AddTargetFilter(middle));
    CTargetFilter otherPath = middle;
    otherPath.m_path = u"D:\\elsewhere.dll";
    otherPath.m_action = CTargetFilter::ACTION_REMOVE;
    EXPECT_FALSE(store.AddTargetFilter(otherPath));
    EXPECT_EQ(store.Size(), 3);
    CTargetFilter otherPriority = middle;
    otherPriority.m_priority = priority(2000, 11);
    EXPECT_TRUE(store.AddTargetFilter(otherPriority));
    CTargetFilter otherName = middle;
    otherName.m_name = u"MIDDLE.dll";
    EXPECT_TRUE(store.AddTargetFilter(otherName));
    EXPECT_EQ(store.GetNumFilters(), 5u);
}

// The index is a position after sorting by priority: class 0 is at 0, class 2000 at 1 and class
// 5000 at 2, whatever the order of adding. The look-up does the sorting itself and sets the sorted
// flag. A hit overwrites the whole result, including the path set here beforehand.
TEST_F(FilterStoreList, TheProxyIndexCountsInPriorityOrder) {
    CTargetFilter target;
    target.m_path = u"kept";
    ASSERT_TRUE(store.GetTargetFilterForThisProxy(proxyAt(1), target));
    EXPECT_EQ(textOf(target.m_name), u"middle.dll");
    EXPECT_EQ(target.m_priority, middle.m_priority);
    EXPECT_EQ(textOf(target.m_path), u"C:\\x\\path.dll");
    EXPECT_EQ(target.m_action, CTargetFilter::ACTION_ADD);
    EXPECT_TRUE(FilterStoreTestAccess::sorted(store));
    ASSERT_TRUE(store.GetTargetFilterForThisProxy(proxyAt(0), target));
    EXPECT_EQ(textOf(target.m_name), u"early.dll");
    ASSERT_TRUE(store.GetTargetFilterForThisProxy(proxyAt(2), target));
    EXPECT_EQ(textOf(target.m_name), u"late.dll");
}

TEST_F(FilterStoreList, AProxyOutsideTheListFailsWithTheResultReset) {
    CTargetFilter target = middle;
    // This call has to come before any other look-up, because a look-up that gets as far as the
    // list would set the sorted flag checked below.
    EXPECT_FALSE(store.GetTargetFilterForThisProxy(win::GUID{}, target));
    EXPECT_TRUE(target.m_name.IsEmpty());
    EXPECT_FALSE(FilterStoreTestAccess::sorted(store)) << "an all-zero proxy fails at once";

    target = middle;
    // With three filters the valid indexes are 0 to 2, so 3 is the first one outside. Priority,
    // CLSID and name are reset, but the path keeps its earlier value, so callers must go by the
    // return value and not by the path.
    EXPECT_FALSE(store.GetTargetFilterForThisProxy(proxyAt(3), target));
    EXPECT_EQ(target.m_priority, 0xFFFFFFFFu);
    EXPECT_TRUE(target.m_clsid == win::GUID{});
    EXPECT_TRUE(target.m_name.IsEmpty());
    EXPECT_EQ(textOf(target.m_path), u"C:\\x\\path.dll");
    EXPECT_TRUE(FilterStoreTestAccess::sorted(store));

    FilterStore empty;
    target = middle;
    EXPECT_FALSE(empty.GetTargetFilterForThisProxy(proxyAt(0), target));
    EXPECT_EQ(target.m_priority, 0xFFFFFFFFu);
}

TEST_F(FilterStoreList, RemoveTakesTheFirstOfTheClsidAndClearKeepsTheSettings) {
    // The twin shares middle's CLSID but not its priority, so the store accepts it and one CLSID
    // is listed twice.
    CTargetFilter twin = middle;
    twin.m_priority = priority(3000, 1);
    ASSERT_TRUE(store.AddTargetFilter(twin));
    // The list is late, early, middle, twin. Removing the first match takes out middle, and twin
    // moves up to position 2, where the next check expects it.
    EXPECT_TRUE(store.RemoveTargetFilter(middle.m_clsid));
    ASSERT_EQ(store.Size(), 3);
    EXPECT_EQ(FilterStoreTestAccess::targets(store)[2].m_priority, twin.m_priority);
    EXPECT_TRUE(store.RemoveTargetFilter(middle.m_clsid));
    EXPECT_FALSE(store.RemoveTargetFilter(middle.m_clsid));
    // No look-up has run yet, so the list is still in the order of adding and late.dll comes
    // first.
    EXPECT_EQ(textOf(FilterStoreTestAccess::targets(store)[0].m_name), u"late.dll");

    // The copy is made before Clear and keeps the two remaining filters and the filled flag; the
    // assignment further down brings both back.
    FilterStore copy(store);
    store.Clear();
    EXPECT_TRUE(store.IsEmpty());
    EXPECT_FALSE(FilterStoreTestAccess::filled(store));
    EXPECT_EQ(FilterStoreTestAccess::group(store), 0);
    EXPECT_EQ(copy.Size(), 2) << "copies are independent";
    CTargetFilter target;
    EXPECT_FALSE(store.GetTargetFilterForThisProxy(proxyAt(0), target));
    store = copy;
    // Assigning a store to itself must not empty its list, which the size check after it confirms.
    store = store;
    EXPECT_EQ(store.Size(), 2);
    EXPECT_TRUE(FilterStoreTestAccess::filled(store));
}

// The classes tried cover the ranges of groups 0, 1 and 10, and a default store matches none of
// them until a group is set. A default filter has the same priority, 0xFFFFFFFF, that a failed
// look-up leaves in its result.
TEST(FilterStoreDefaults, ADefaultStoreKeepsNoClassAndNoFilter) {
    FilterStore store;
    for (const auto& filterClass : {0u, 2000u, 6000u, 6500u, 6501u, 13000u}) {
        EXPECT_FALSE(store.DoesFilterPriorityMatchCurrentGroup(priority(filterClass, 0)));
    }
    EXPECT_TRUE(store.IsEmpty());
    EXPECT_EQ(store.GetNumFilters(), 0u);
    EXPECT_TRUE(store.GetPdlName().IsEmpty());
    const CTargetFilter none;
    EXPECT_EQ(none.m_priority, 0xFFFFFFFFu);
    EXPECT_TRUE(none.m_clsid == win::GUID{});
    EXPECT_EQ(none.m_action, CTargetFilter::ACTION_INVALID);
}

} // namespace
