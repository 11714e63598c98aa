// The booklet layout: the pages on each sheet, the last-page table, which
// pages may carry annotations, the lookups of a page's sheet, and copies that
// own what they hold.
#include "printing/BookletLayoutInfo.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>
#include <ostream>
#include <utility>
#include <vector>

using Slots = std::array<std::uint32_t, 4>;
using Lookup = std::array<int, 4>;

struct BookletLayoutInfoTestAccess {
    // The slots of each sheet in list order (generated first when needed).
    static std::vector<Slots> sheets(BookletLayoutInfo& layout) {
        // A layout that already has its sheets is taken as it is. The copies are thereby checked
        // on what they copied and not on a list worked out afresh.
        if (!layout.m_generated) {
            EXPECT_TRUE(layout.GenerateBookletLayoutInfo());
        }
        std::vector<Slots> result;
        for (const auto* sheet = layout.m_firstSheet; sheet != nullptr; sheet = sheet->next) {
            result.push_back({sheet->slots[0], sheet->slots[1], sheet->slots[2], sheet->slots[3]});
        }
        return result;
    }
    // The list walked backwards from its tail, to check the back links.
    static std::vector<Slots> sheetsFromTail(const BookletLayoutInfo& layout) {
        // Inserting at the front restores list order, so the result can be compared with the same
        // expected sheets. Nothing is generated here; sheets() has to run first or the list may
        // still be empty.
        std::vector<Slots> result;
        for (const auto* sheet = layout.m_lastSheet; sheet != nullptr; sheet = sheet->previous) {
            result.insert(result.begin(),
                          {sheet->slots[0], sheet->slots[1], sheet->slots[2], sheet->slots[3]});
        }
        return result;
    }
    // Has the table worked out and then copies one entry per sheet. A negative sheet count is
    // taken as 0, as the end pointer would otherwise lie before the start.
    static std::vector<std::uint32_t> lastPages(BookletLayoutInfo& layout) {
        layout.PopulateLastLogPageInfo();
        const auto* table = layout.m_lastPageTable.get();
        return {table, table + std::max(layout.m_sheetCount, 0)};
    }
    // Reads the pointer without having the table worked out, so a layout that has none shows null.
    static const std::uint32_t* tableAddress(const BookletLayoutInfo& layout) {
        return layout.m_lastPageTable.get();
    }
    static const void* headAddress(const BookletLayoutInfo& layout) { return layout.m_firstSheet; }
    static std::pair<int, Lookup> lookup(BookletLayoutInfo& layout, int page) {
        // Starts with zeros, so the -1 of a failed lookup can be told from values that were not
        // written.
        std::pair<int, Lookup> result{0, {0, 0, 0, 0}};
        layout.RetreiveLayoutForLogPageNo(page, result.first, result.second.data());
        return result;
    }
};

namespace {

using Access = BookletLayoutInfoTestAccess;

// A 0 in a slot is a blank page. The last pages stand in the same order as the sheets, one for
// each.
struct LayoutCase {
    int pages;
    bool reverse;
    std::vector<Slots> sheets; // list order
    std::vector<std::uint32_t> lastPages;
    // GoogleTest finds this by its name and prints the case in words when a test fails, not as raw
    // bytes.
    friend void PrintTo(const LayoutCase& c, std::ostream* out) {
        *out << c.pages << " pages" << (c.reverse ? " reversed" : "");
    }
};

class BookletSheets : public ::testing::TestWithParam<LayoutCase> {};

TEST_P(BookletSheets, HoldTheirPagesAndLastPages) {
    const LayoutCase& expected = GetParam();
    BookletLayoutInfo layout(expected.pages, expected.reverse);
    // This call comes first because it generates the list that the backward walk then follows. A
    // wrong back link shows as a missing or misplaced sheet.
    EXPECT_EQ(Access::sheets(layout), expected.sheets);
    EXPECT_EQ(Access::sheetsFromTail(layout), expected.sheets);
    EXPECT_EQ(Access::lastPages(layout), expected.lastPages);
}

// Eight pages fill two sheets from the outside in: 1 2 7 8, then 3 4 5 6. Reversed, the inner
// sheet comes first and each pair is swapped: 4 3 6 5, then 2 1 8 7. The last page is the fourth
// slot, or the first slot when the fourth is blank: with 5 pages, 1 2 0 0 gives 1 and 3 4 5 0
// gives 3. A count of -4 gives no sheet, while -1 still gives a blank one.
INSTANTIATE_TEST_SUITE_P(
    Cases, BookletSheets,
    ::testing::Values(LayoutCase{5, false, {{1, 2, 0, 0}, {3, 4, 5, 0}}, {1, 3}},
                      LayoutCase{8, false, {{1, 2, 7, 8}, {3, 4, 5, 6}}, {8, 6}},
                      LayoutCase{8, true, {{4, 3, 6, 5}, {2, 1, 8, 7}}, {5, 7}},
                      LayoutCase{
                          12, false, {{1, 2, 11, 12}, {3, 4, 9, 10}, {5, 6, 7, 8}}, {12, 10, 8}},
                      LayoutCase{3, true, {{2, 1, 0, 3}}, {3}},
                      LayoutCase{5, true, {{4, 3, 0, 5}, {2, 1, 0, 0}}, {5, 2}},
                      LayoutCase{4, false, {{1, 2, 3, 4}}, {4}}, LayoutCase{0, false, {}, {}},
                      LayoutCase{-4, false, {}, {}}, LayoutCase{-1, false, {{0, 0, 0, 0}}, {0}}));

struct AnnotationCase {
    int pages;
    bool reverse;
    int page;
    bool allowed;
    bool first; // meaningful when allowed
    friend void PrintTo(const AnnotationCase& c, std::ostream* out) {
        *out << "page " << c.page << " of " << c.pages << (c.reverse ? " reversed" : "");
    }
};

class BookletAnnotations : public ::testing::TestWithParam<AnnotationCase> {};

TEST_P(BookletAnnotations, PrintOnlyOnTheLastPageOfASheet) {
    const AnnotationCase& expected = GetParam();
    BookletLayoutInfo layout(expected.pages, expected.reverse);
    // Starts as the opposite of the expected value, so a call that leaves the flag alone fails the
    // check.
    bool first = !expected.first;
    EXPECT_EQ(layout.CanPrintAnnotation(expected.page, &first), expected.allowed);
    if (expected.allowed) {
        EXPECT_EQ(first, expected.first);
        // The flag is optional: a null pointer must give the same answer.
        EXPECT_TRUE(layout.CanPrintAnnotation(expected.page, nullptr));
    }
}

// The allowed pages are the entries of the last-page table, and the flag is true for the table's
// first entry. Eight pages reversed have the table 5, 7: page 5 is allowed with true, page 7 with
// false, and page 8 is refused although it is the highest. With no sheets no page is allowed, not
// even 0.
INSTANTIATE_TEST_SUITE_P(
    Cases, BookletAnnotations,
    ::testing::Values(
        AnnotationCase{5, false, 1, true, true}, AnnotationCase{5, false, 3, true, false},
        AnnotationCase{5, false, 5, false, false}, AnnotationCase{8, false, 8, true, true},
        AnnotationCase{8, false, 6, true, false}, AnnotationCase{8, false, 7, false, false},
        AnnotationCase{8, true, 5, true, true}, AnnotationCase{8, true, 7, true, false},
        AnnotationCase{8, true, 8, false, false}, AnnotationCase{0, false, 0, false, false},
        AnnotationCase{0, false, 1, false, false}, AnnotationCase{-8, false, 0, false, false}));

// The sheet number counts from 1, and -1 stands for a page that was not found.
struct LookupCase {
    int pages;
    bool reverse;
    int page;
    int sheet;
    Lookup slots;
    friend void PrintTo(const LookupCase& c, std::ostream* out) {
        *out << "page " << c.page << " of " << c.pages << (c.reverse ? " reversed" : "");
    }
};

class BookletLookups : public ::testing::TestWithParam<LookupCase> {};

TEST_P(BookletLookups, FindTheSheetOfAPage) {
    const LookupCase& expected = GetParam();
    BookletLayoutInfo layout(expected.pages, expected.reverse);
    const auto [sheet, slots] = Access::lookup(layout, expected.page);
    EXPECT_EQ(sheet, expected.sheet) << "page " << expected.page;
    EXPECT_EQ(slots, expected.slots) << "page " << expected.page;
}

// The slots that go with sheet number -1.
constexpr Lookup kNone = {-1, -1, -1, -1};
// What a lookup answers for a numbered page on the first sheet. These are the same values for 12
// pages as for 3 and not that sheet's own pages, which for 12 would be 1 2 11 12.
constexpr Lookup kFixed = {2, 1, 3, -1};
constexpr Lookup kFixedReversed = {1, 2, 4, -1};

// Page 3 of 12 lies on sheet 2, with 3 4 9 10. Reversed layouts keep counting sheets from the
// outermost: page 6 of 12 is on sheet 3, although that sheet comes first in the list. With no
// pages at all, the pages from -1 to 2 still answer sheet 1 with the fixed slots, while -2 and 3
// are not found.
INSTANTIATE_TEST_SUITE_P(
    Cases, BookletLookups,
    ::testing::Values(
        LookupCase{12, false, 3, 2, {3, 4, 9, 10}}, LookupCase{12, false, 7, 3, {5, 6, 7, 8}},
        LookupCase{12, false, 1, 1, kFixed}, LookupCase{12, false, 12, 1, kFixed},
        LookupCase{12, false, 11, 1, kFixed}, LookupCase{12, false, 13, -1, kNone},
        LookupCase{12, true, 3, 2, {4, 3, 10, 9}}, LookupCase{12, true, 6, 3, {6, 5, 8, 7}},
        LookupCase{12, true, 2, 1, kFixedReversed}, LookupCase{3, false, 3, 1, kFixed},
        // Page 0 finds the first sheet with a blank page; pages above the
        // count are blank and so found nowhere.
        LookupCase{10, false, 0, 1, {1, 2, 0, 0}}, LookupCase{10, false, 13, -1, kNone},
        LookupCase{0, false, -1, 1, kFixed}, LookupCase{0, false, 0, 1, kFixed},
        LookupCase{0, false, 1, 1, kFixed}, LookupCase{0, false, 2, 1, kFixed},
        LookupCase{0, false, 3, -1, kNone}, LookupCase{0, false, -2, -1, kNone},
        LookupCase{-1, true, 7, 1, kFixedReversed}));

TEST(BookletLayoutInfoCopies, OwnTheirSheetsAndTable) {
    auto original = std::make_unique<BookletLayoutInfo>(8, false);
    // Asking for an annotation makes the original work out its table, so there is one to copy.
    ASSERT_TRUE(original->CanPrintAnnotation(8, nullptr));
    BookletLayoutInfo copy(*original);
    BookletLayoutInfo assigned(5, true);
    ASSERT_TRUE(assigned.CanPrintAnnotation(5, nullptr)); // a table to release
    assigned = *original;
    EXPECT_NE(Access::headAddress(copy), Access::headAddress(*original));
    EXPECT_NE(Access::tableAddress(copy), Access::tableAddress(*original));
    EXPECT_NE(Access::headAddress(assigned), Access::headAddress(*original));
    EXPECT_NE(Access::tableAddress(assigned), Access::tableAddress(*original));
    // The original goes before the contents are compared. A copy that still shared its sheets or
    // table would now be reading released memory.
    original.reset();
    const std::vector<Slots> sheets = {{1, 2, 7, 8}, {3, 4, 5, 6}};
    const std::vector<std::uint32_t> lastPages = {8, 6};
    for (BookletLayoutInfo* layout : {&copy, &assigned}) {
        EXPECT_EQ(Access::sheets(*layout), sheets);
        EXPECT_EQ(Access::sheetsFromTail(*layout), sheets);
        EXPECT_EQ(Access::lastPages(*layout), lastPages);
        // Page 6 is the last page of the second sheet, so the copied table has to give true for
        // the page and false for the flag.
        bool first = false;
        EXPECT_TRUE(layout->CanPrintAnnotation(6, &first));
        EXPECT_FALSE(first);
    }
    // Assigning the layout to itself must keep the sheets. An assignment that released its own
    // list before copying would have nothing left to copy from.
    const BookletLayoutInfo& alias = assigned;
    assigned = alias;
    EXPECT_EQ(Access::sheets(assigned), sheets);
}

// The original is constant and has not been asked anything, so there is no table to copy. The copy
// must still be able to work out its own: 12 pages reversed give 6 5 8 7, 4 3 10 9 and 2 1 12 11,
// hence the last pages 7, 9 and 11.
TEST(BookletLayoutInfoCopies, OfAnUnworkedLayoutHaveNoTable) {
    const BookletLayoutInfo original(12, true);
    BookletLayoutInfo copy(original);
    EXPECT_EQ(Access::tableAddress(copy), nullptr);
    EXPECT_EQ(Access::lastPages(copy), (std::vector<std::uint32_t>{7, 9, 11}));
}

} // namespace
