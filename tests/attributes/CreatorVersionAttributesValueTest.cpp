/*
 * Checks how a line such as "V4Driver 1 | QueueSettings 3" is split into numbered components with
 * version text and joined again. The helpers read a value from three sides: components() tells
 * which numbers are present, version() gives the text of one, and line() gives the whole joined
 * form. Components 2, 3 and 5 displace one another when they arrive by parsing, by an explicit
 * version or by a merge, but not when the current version is set, so the order and kind of calls
 * decide what is left.
 */
#include "attributes/CreatorVersionAttributesValue.h"
#include "AttributeBytesTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using attributes_test::u16;

std::u16string line(const CreatorVersionAttributesValue& value) {
    return u16(value.GetCreatorVersionAttributesString());
}

// Probes 0 to 14 in rising order, so expected lists must be ascending whatever the order of
// insertion. The range goes past 12, the catch-all number, so that an entry wrongly kept under 13
// or 14 would show up.
std::vector<int> components(const CreatorVersionAttributesValue& value) {
    std::vector<int> present;
    for (int c = 0; c <= 14; ++c) {
        if (value.ContainsVersionComponent(static_cast<CreatorVersionComponentEnum>(c))) {
            present.push_back(c);
        }
    }
    return present;
}

std::u16string version(const CreatorVersionAttributesValue& value, int component) {
    return u16(value.GetVersionComponent(static_cast<CreatorVersionComponentEnum>(component)));
}

TEST(CreatorVersionAttributesValue, OnlyTheLastApplicationComponentOfALineStays) {
    const CreatorVersionAttributesValue value(
        CXString(u"V4Driver 1 | ModernUI 2 | QueueSettings 3"));
    // Component 3 pushes out 2, which came earlier in the line, while 1 is outside that exclusive
    // group and stays.
    EXPECT_EQ(components(value), (std::vector<int>{1, 3}));
    EXPECT_EQ(version(value, 1), u"1");
    EXPECT_EQ(version(value, 3), u"3");
    EXPECT_EQ(line(value), u"V4Driver 1 | QueueSettings 3");
    // No blanks surround this separator, and components 6 and 9 do not displace each other.
    const CreatorVersionAttributesValue beside(CXString(u"KelvoFilter 9.1|DesktopApp 6.2"));
    EXPECT_EQ(components(beside), (std::vector<int>{6, 9}));
}

TEST(CreatorVersionAttributesValue, UnlabelledPiecesCollectInOther) {
    const CreatorVersionAttributesValue value(CXString(u"foo | bar"));
    EXPECT_EQ(components(value), (std::vector<int>{12}));
    // Pieces without a known label are joined by one blank under component 12, so the "|" between
    // them is not kept.
    EXPECT_EQ(version(value, 12), u"foo bar");
    EXPECT_EQ(line(value), u"Other foo bar");
    // The written form carries the "Other" label, and parsing it again must strip that label
    // instead of collecting it as part of the text.
    const CreatorVersionAttributesValue back(value.GetCreatorVersionAttributesString());
    EXPECT_EQ(version(back, 12), u"foo bar");
    // A piece explicitly labelled "Other" overwrites what was collected so far: "foo" is lost and
    // only "baz" remains.
    CreatorVersionAttributesValue replaced(CXString(u"foo | Other baz"));
    EXPECT_EQ(version(replaced, 12), u"baz");
}

TEST(CreatorVersionAttributesValue, WhiteSpaceAroundPiecesAndVersionsIsDropped) {
    struct Case {
        const char16_t* text;
        int component;
        const char16_t* version;
    };
    // A label needs no blank after it ("V4Driver2.0" gives "2.0"), blanks inside a version survive
    // ("1 b"), and a bare label counts as present with an empty version.
    const Case cases[] = {
        {u"   V4Driver    2.0.1   ", 1, u"2.0.1"},
        {u"V4Driver2.0", 1, u"2.0"},
        {u"ModernUI", 2, u""},
        {u"\tPSAPrint 1 b ", 11, u"1 b"},
    };
    for (const Case& c : cases) {
        const CreatorVersionAttributesValue value{CXString(c.text)};
        EXPECT_TRUE(
            value.ContainsVersionComponent(static_cast<CreatorVersionComponentEnum>(c.component)));
        EXPECT_EQ(version(value, c.component), c.version);
    }
    // The blank between label and version is written even when the version is empty, hence the
    // trailing one here.
    EXPECT_EQ(line(CreatorVersionAttributesValue(CXString(u"ModernUI"))), u"ModernUI ");
}

TEST(CreatorVersionAttributesValue, EmptyLinesChangeNothing) {
    CreatorVersionAttributesValue value(CXString(u"V4Driver 1"));
    // Setting from a line adds to what is stored and does not clear first, so a line with no
    // content leaves component 1 in place.
    value.SetWithCreatorVersionAttributesString(CXString(u""));
    value.SetWithCreatorVersionAttributesString(CXString(u" | |  \t| "));
    EXPECT_EQ(components(value), (std::vector<int>{1}));
    EXPECT_EQ(line(CreatorVersionAttributesValue()), u"");
}

TEST(CreatorVersionAttributesValue, CurrentVersionsKeepOtherApplicationComponents) {
    CreatorVersionAttributesValue value;
    EXPECT_EQ(u16(CreatorVersionAttributesValue::GetCurrentVersionText()),
              u"8.158.0.0V 2025.01.30");
    // Setting the current version skips the displacement, so 2 and 3 can coexist here although
    // parsing both from one line would keep only the later.
    value.SetCurrentVersionForComponent(E_CREATOR_VERSION_COMPONENT_MODERN_UI_APP);
    value.SetCurrentVersionForComponent(E_CREATOR_VERSION_COMPONENT_QUEUE_SETTINGS_MGR);
    EXPECT_EQ(components(value), (std::vector<int>{2, 3}));
    EXPECT_EQ(version(value, 2), u"8.158.0.0V 2025.01.30");
    // An explicit version does displace: storing 5 removes both 2 and 3.
    value.SetVersionComponent(E_CREATOR_VERSION_COMPONENT_JOB_TRACKER, CXString(u"5"));
    EXPECT_EQ(components(value), (std::vector<int>{5}));
    // These overloads take a creator id and map it first: 8858 becomes component 1, and the
    // unlisted 9999 becomes 12.
    value.SetCurrentVersionForComponent(static_cast<DataModelIds::tagValueEnum>(8858));
    value.SetVersionComponent(static_cast<DataModelIds::tagValueEnum>(9999), CXString(u"x"));
    // Output follows component numbers, not the order of the calls: 5 was set first but is written
    // after 1.
    EXPECT_EQ(line(value), u"V4Driver 8.158.0.0V 2025.01.30 | JobTracker 5 | Other x");
    value.RemoveVersionForComponent(static_cast<DataModelIds::tagValueEnum>(8838));
    // Component 9 was not set, so removing it changes nothing.
    value.RemoveVersionForComponent(E_CREATOR_VERSION_COMPONENT_FILTER);
    EXPECT_EQ(components(value), (std::vector<int>{1, 12}));
}

TEST(CreatorVersionAttributesValue, ComponentsOutsideTheTableAreStoredAsOther) {
    CreatorVersionAttributesValue value;
    // A number beyond the known components is redirected to 12 rather than rejected.
    value.SetVersionComponent(static_cast<CreatorVersionComponentEnum>(14), CXString(u"z"));
    EXPECT_EQ(line(value), u"Other z");
    EXPECT_EQ(CreatorVersionAttributesValue::GetDebugDisplayString(
                  static_cast<CreatorVersionComponentEnum>(13))
                  .utf8StdString(),
              "UNKNOWN!");
    EXPECT_EQ(CreatorVersionAttributesValue::GetDebugDisplayString(
                  E_CREATOR_VERSION_COMPONENT_WSDA_QUEUE_MGR)
                  .utf8StdString(),
              "E_CREATOR_VERSION_COMPONENT_WSDA_QUEUE_MGR");
}

TEST(CreatorVersionAttributesValue, CreatorIdsMapOntoComponents) {
    // The mapping is many to one: 8825, 8830, 8839 and 8858 all give 1. Ids without an entry of
    // their own, such as 0 and 9999, fall back to 12.
    const struct {
        int creator;
        int component;
    } cases[] = {{8822, 9}, {8823, 9},  {8824, 2},  {8825, 1},  {8830, 1},  {8831, 6},
                 {8832, 3}, {8833, 12}, {8834, 4},  {8838, 5},  {8839, 1},  {8855, 7},
                 {8856, 8}, {8858, 1},  {8859, 10}, {8860, 11}, {9999, 12}, {0, 12}};
    for (const auto& c : cases) {
        EXPECT_EQ(CreatorVersionAttributesValue::
                      GetCreatorVersionComponentEnumFromCreatorNameAttributesValue(
                          static_cast<DataModelIds::tagValueEnum>(c.creator)),
                  c.component)
            << c.creator;
    }
}

TEST(CreatorVersionAttributesValue, MergeOverwritesWithTheOthersEntries) {
    CreatorVersionAttributesValue target(CXString(u"QueueSettings 3 | KelvoFilter old"));
    const CreatorVersionAttributesValue other(CXString(u"ModernUI 2 | KelvoFilter new"));
    target.MergeAndOverwriteWith(other);
    // The merge obeys the displacement too: the incoming 2 removes the target's 3, and 9 takes the
    // incoming text "new".
    EXPECT_EQ(components(target), (std::vector<int>{2, 9}));
    EXPECT_EQ(version(target, 9), u"new");
    CreatorVersionAttributesValue copy;
    copy = target;
    // Merging a value into itself must leave it unchanged, even though source and target are the
    // same object.
    copy.MergeAndOverwriteWith(copy);
    EXPECT_EQ(line(copy), line(target));
}

} // namespace
