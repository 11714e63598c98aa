// The filter lists: entries read from XML list files, entries loaded into a
// store of one group, and registry overrides applied to the loaded list.
#include "FilterStoreTestAccess.h"
#include "support/FreshMachine.h"

#include "stores/FilterStore.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>

namespace {

using corvane::testing::clsidOf;
using corvane::testing::FreshMachineTest;
using corvane::testing::textOf;
using corvane::testing::textsOf;
namespace fs = std::filesystem;

// Packs the class into the high 16 bits and the rank into the low 16, so comparing two values
// orders by class first and by rank within a class. For example, class 2000 with rank 5 gives 2000
// * 65536 + 5 = 131072005. The rank must stay below 65536, or its upper bits would be mixed into
// the class.
constexpr win::DWORD priority(win::DWORD filterClass, win::DWORD rank) {
    return (filterClass << 16) | rank;
}

// Names come out in the list's stored order, unsorted, so the tests can also see where an entry
// was put.
std::vector<std::u16string> namesOf(const FilterStore& store) {
    std::vector<std::u16string> names;
    for (const CTargetFilter& filter : FilterStoreTestAccess::targets(store)) {
        names.push_back(textOf(filter.m_name));
    }
    return names;
}

class FilterListFile : public FreshMachineTest {
protected:
    CXString write(const char* name, const std::string& xml) {
        const fs::path folder = machineFolder() / "drive_c" / "Lists";
        fs::create_directories(folder);
        // Binary mode writes the text byte for byte, and the temporary stream closes the file
        // before the path is returned.
        std::ofstream(folder / name, std::ios::binary) << xml;
        // The file name is widened one char at a time, which is right for ASCII names only.
        return CXString((u"C:\\Lists\\" + std::u16string(name, name + std::strlen(name))).c_str());
    }
    std::vector<std::u16string> read(const CXString& path) {
        return textsOf(FilterStoreTestAccess::listFromXml(store, path));
    }
    FilterStore store;
};

// Entries come from the root's direct children that have an attribute spelt exactly "name";
// neither the root's nor the child's element name matters. So the Other element gives an empty
// entry, while the child with "Name" and the one with only "dll" give none. Nested has no such
// attribute itself, and its inner Filter is not reached. The text is returned unparsed, which is
// why "single" is accepted here.
TEST_F(FilterListFile, EachChildWithANameGivesAnEntry) {
    const CXString path = write("Xps-filters.xml", R"(<?xml version="1.0"?>
<AnyRoot other="x">
  <!-- a comment has no attributes -->
  <Filter name="a.dll,{00000001-0000-0000-0000-000000000000},PREVIEW.1" dll="ignored"/>
  <Filter dll="no name"/>
  <Nested><Filter name="not a child of the root"/></Nested>
  <Other name=""/>
  <Filter Name="case matters"/>
  <Filter name="single"/>
</AnyRoot>)");
    EXPECT_EQ(read(path),
              (std::vector<std::u16string>{
                  u"a.dll,{00000001-0000-0000-0000-000000000000},PREVIEW.1", u"", u"single"}));
}

TEST_F(FilterListFile, WhatDoesNotLoadGivesNoEntries) {
    EXPECT_TRUE(read(u"C:\\Lists\\missing.xml").empty());
    // The Filter element is never closed, so the document is not well formed. No partial list is
    // expected, although the name attribute comes before the error.
    EXPECT_TRUE(read(write("broken.xml", "<Root><Filter name=\"a\"></Root>")).empty());
    EXPECT_TRUE(read(write("empty.xml", "")).empty());
    EXPECT_TRUE(read(write("bare.xml", "<Root/>")).empty());
    // A folder that has the list's name exists on disk but cannot be read as a file.
    fs::create_directories(machineFolder() / "drive_c" / "Lists" / "folder.xml");
    EXPECT_TRUE(read(u"C:\\Lists\\folder.xml").empty());
}

TEST(FilterListLoading, EntriesOfTheGroupAreListedAndTheOthersNamed) {
    // The last argument, false, gives the store group 0, which keeps the classes up to 6000.
    FilterStore store(nullptr, DataModelIds::VALUE_NOT_FOUND, false);
    // This entry is there to be thrown away: loading replaces the list, so old.dll must not appear
    // among the names below.
    ASSERT_TRUE(store.AddTargetFilter(
        CTargetFilter(priority(0, 1), clsidOf(u"{00000009-0000-0000-0000-000000000000}"),
                      u"old.dll", u"", CTargetFilter::ACTION_ADD)));
    // Success is expected although only one of the five entries ends up listed. The text without a
    // comma is passed over, the two stream classes belong to other groups, and the second doc.dll
    // repeats the first, differing only in the case of the class name. None of these counts as a
    // failure.
    EXPECT_TRUE(FilterStoreTestAccess::loadList(
        store, {u"doc.dll,{00000001-0000-0000-0000-000000000000},contentaddition.5",
                u"skipped without a comma",
                u"stream.dll,{00000002-0000-0000-0000-000000000000},STREAMCONVERSION.1",
                u"doc.dll,{00000001-0000-0000-0000-000000000000},CONTENTADDITION.5",
                u"conv.dll,{00000003-0000-0000-0000-000000000000},DOCTOSTREAMCONVERSION.0"}));
    EXPECT_EQ(namesOf(store), std::vector<std::u16string>{u"doc.dll"});
    EXPECT_EQ(FilterStoreTestAccess::targets(store)[0].m_priority, priority(2000, 5));
    // The list text carries only a name, a CLSID and a priority, so the path stays empty and the
    // action stays invalid.
    EXPECT_TRUE(FilterStoreTestAccess::targets(store)[0].m_path.IsEmpty());
    EXPECT_EQ(FilterStoreTestAccess::targets(store)[0].m_action, CTargetFilter::ACTION_INVALID);
    // Filters outside the group are kept by file name alone, in the order of the list.
    EXPECT_EQ(textsOf(FilterStoreTestAccess::otherGroupNames(store)),
              (std::vector<std::u16string>{u"stream.dll", u"conv.dll"}));
    // An empty list is a successful load that clears both the filters and the other groups' names.
    EXPECT_TRUE(FilterStoreTestAccess::loadList(store, {}));
    EXPECT_TRUE(store.IsEmpty());
    EXPECT_TRUE(FilterStoreTestAccess::otherGroupNames(store).empty());
}

// The rows break one part each: too few fields, too many, a CLSID of 37 characters, an unknown
// class, a class without a rank, and a lone comma. The comma is what makes text count as an entry:
// text without one is skipped silently, whereas "," is an entry with bad fields and makes the load
// fail.
TEST(FilterListLoading, AMalformedEntryCostsOnlyItself) {
    const char16_t* malformed[] = {
        u"a.dll,{00000001-0000-0000-0000-000000000000}",
        u"a.dll,{00000001-0000-0000-0000-000000000000},PREVIEW.1,extra",
        u"a.dll,{00000001-0000-0000-0000-00000000000},PREVIEW.1",
        u"a.dll,{00000001-0000-0000-0000-000000000000},UNKNOWN.1",
        u"a.dll,{00000001-0000-0000-0000-000000000000},PREVIEW",
        u",",
    };
    for (const char16_t* entry : malformed) {
        // A new store for each row keeps good.dll from being refused or hidden by what an earlier
        // row loaded.
        FilterStore store(nullptr, DataModelIds::VALUE_NOT_FOUND, false);
        EXPECT_FALSE(FilterStoreTestAccess::loadList(
            store, {u"good.dll,{00000005-0000-0000-0000-000000000000},PREVIEW.2", entry}))
            << corvane::testing::narrow(entry);
        EXPECT_EQ(namesOf(store), std::vector<std::u16string>{u"good.dll"})
            << corvane::testing::narrow(entry);
    }
}

// A document store holding a (CONTENTADDITION.1) and b (PREVIEW.1).
class FilterOverrides : public ::testing::Test {
protected:
    // The CLSIDs are what overrides are matched by: kA and kB are listed by SetUp, and kC stays
    // unlisted for the cases that need a miss.
    static constexpr const char16_t* kA = u"{0000000A-0000-0000-0000-000000000000}";
    static constexpr const char16_t* kB = u"{0000000B-0000-0000-0000-000000000000}";
    static constexpr const char16_t* kC = u"{0000000C-0000-0000-0000-000000000000}";

    void SetUp() override {
        const std::u16string a = u"a.dll," + std::u16string(kA) + u",CONTENTADDITION.1";
        const std::u16string b = u"b.dll," + std::u16string(kB) + u",PREVIEW.1";
        ASSERT_TRUE(FilterStoreTestAccess::loadList(store, {a.c_str(), b.c_str()}));
    }
    // The default priority lies in class 4000, inside the store's group, so a case tests its
    // action and not the group check unless it passes a value of its own.
    static CTargetFilter override_(CTargetFilter::ActionEnum action, const char16_t* name,
                                   const char16_t* clsid, win::DWORD value = priority(4000, 2)) {
        return CTargetFilter(value, clsidOf(clsid), name, u"C:\\o\\x.dll", action);
    }

    FilterStore store{nullptr, DataModelIds::VALUE_NOT_FOUND, false};
};

// Removal matches by CLSID alone, so those rows leave the name empty and the priority 0. An
// add-or-replace of a listed filter drops the old entry and appends the new one, which moves it to
// the end: a, b becomes b, a2. The refused add repeats a.dll's name, CLSID and priority, because
// an entry differing in one of them would be accepted. An override for another group's class
// succeeds without changing the list.
TEST_F(FilterOverrides, EachActionChangesTheListAsItSays) {
    using A = CTargetFilter;
    struct Case {
        const char* what;
        CTargetFilter filter;
        bool result;
        std::vector<std::u16string> names;
    };
    const Case cases[] = {
        {"none", override_(A::ACTION_NONE, u"c.dll", kC), true, {u"a.dll", u"b.dll"}},
        {"add", override_(A::ACTION_ADD, u"c.dll", kC), true, {u"a.dll", u"b.dll", u"c.dll"}},
        {"add of a listed filter",
         override_(A::ACTION_ADD, u"a.dll", kA, priority(2000, 1)),
         false,
         {u"a.dll", u"b.dll"}},
        {"addorreplace",
         override_(A::ACTION_ADD_OR_REPLACE, u"a2.dll", kA),
         true,
         {u"b.dll", u"a2.dll"}},
        {"addorreplace of an unlisted",
         override_(A::ACTION_ADD_OR_REPLACE, u"c.dll", kC),
         true,
         {u"a.dll", u"b.dll", u"c.dll"}},
        {"remove", override_(A::ACTION_REMOVE, u"", kB, 0), true, {u"a.dll"}},
        {"remove of an unlisted",
         override_(A::ACTION_REMOVE, u"", kC, 0),
         false,
         {u"a.dll", u"b.dll"}},
        {"replace", override_(A::ACTION_REPLACE, u"b2.dll", kB), true, {u"a.dll", u"b2.dll"}},
        {"replace of an unlisted",
         override_(A::ACTION_REPLACE, u"c.dll", kC),
         false,
         {u"a.dll", u"b.dll"}},
        {"invalid", override_(A::ACTION_INVALID, u"c.dll", kC), false, {u"a.dll", u"b.dll"}},
        {"another group",
         override_(A::ACTION_ADD, u"c.dll", kC, priority(7000, 1)),
         true,
         {u"a.dll", u"b.dll"}},
    };
    for (const Case& c : cases) {
        // Each case works on a copy, so it starts from a and b whatever the case before it did.
        FilterStore copy(store);
        EXPECT_EQ(FilterStoreTestAccess::applyOverrides(copy, {c.filter}), c.result) << c.what;
        EXPECT_EQ(namesOf(copy), c.names) << c.what;
    }
}

TEST_F(FilterOverrides, AFailureDoesNotStopTheLaterOverrides) {
    using A = CTargetFilter;
    // The first override fails because kC is not listed yet. The add and the remove after it still
    // take effect, and the one failure makes the overall result false.
    EXPECT_FALSE(FilterStoreTestAccess::applyOverrides(
        store, {override_(A::ACTION_REMOVE, u"", kC, 0), override_(A::ACTION_ADD, u"c.dll", kC),
                override_(A::ACTION_REMOVE, u"", kA, 0)}));
    EXPECT_EQ(namesOf(store), (std::vector<std::u16string>{u"b.dll", u"c.dll"}));
    EXPECT_TRUE(FilterStoreTestAccess::applyOverrides(store, {}));
}

} // namespace
