// Where the logical pages of a document fall on the folded sheets of a
// booklet: four pages to a sheet, the sheets nested, the outermost sheet
// (sheet 1) carrying the first two and the last two pages. The driver
// family's modules ask on which sheet a page lands and whether an annotation
// may print on a page (only on the last page of each sheet).
//
// Each sheet holds four logical page numbers, its slots 0 to 3 (0 a blank
// page). For sheet s of S, with numbers above the page count blank:
//
// | mode    | slot 0 | slot 1 | slot 2       | slot 3       |
// |---------|--------|--------|--------------|--------------|
// | normal  | 2s - 1 | 2s     | 4S - 2s + 1  | 4S - 2s + 2  |
// | reverse | 2s     | 2s - 1 | 4S - 2s + 2  | 4S - 2s + 1  |
//
// The sheets are kept in a list from sheet 1 to sheet S, or from sheet S to
// sheet 1 with the reverse flag. The slots and the table of each sheet's last
// page are worked out at the first question that needs them and kept.
#pragma once

#include "CorvaneExport.h"

#include <cstdint>
#include <memory>

class KELVO_API BookletLayoutInfo {
public:
    // S = pageCount / 4 (truncated toward zero), one more when pageCount is
    // not a multiple of 4; no sheets when S < 1. Throws std::bad_alloc when
    // the sheets do not fit in memory.
    BookletLayoutInfo(int pageCount, bool reverse);
    // Copies own sheets and a last-page table of their own.
    BookletLayoutInfo(const BookletLayoutInfo& other);
    BookletLayoutInfo& operator=(const BookletLayoutInfo& other);
    virtual ~BookletLayoutInfo();

    // True when page is the last page of a sheet (slot 3, or slot 0 when
    // slot 3 is blank); firstEntry, when given, then says whether it is the
    // last page of the head sheet. False without sheets.
    bool CanPrintAnnotation(int page, bool* firstEntry);

private:
    friend struct BookletLayoutInfoTestAccess;

    struct Sheet {
        Sheet* next = nullptr;
        Sheet* previous = nullptr;
        std::uint32_t slots[4] = {0, 0, 0, 0};
    };

    // Fills the slots of every sheet and marks the layout generated; always
    // true.
    bool GenerateBookletLayoutInfo();
    // The sheet number of page and its four slots (slots receives 4 values);
    // -1 and -1s when no sheet holds it. Sheet 1 with the fixed slots 2, 1, 3,
    // -1 (1, 2, 4, -1 reversed) for a one-sheet booklet and for the pages of
    // the outer sheet's two pairs, as the family's modules expect.
    void RetreiveLayoutForLogPageNo(int page, int& sheet, int* slots);
    void PopulateLastLogPageInfo();

    // Appends count zeroed sheets to the list.
    void appendSheets(std::int64_t count);
    // Frees the list one sheet at a time (no recursion, however long).
    void releaseSheets() noexcept;
    void swap(BookletLayoutInfo& other) noexcept;

    Sheet* m_firstSheet = nullptr;
    Sheet* m_lastSheet = nullptr;
    std::int32_t m_sheetCount = 0;
    std::int32_t m_pageCount = 0;
    bool m_reverse = false;
    bool m_generated = false;
    // One entry per sheet in list order; null until first needed.
    std::unique_ptr<std::uint32_t[]> m_lastPageTable;
};
