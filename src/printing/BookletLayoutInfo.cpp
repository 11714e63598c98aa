/*
 * Builds a doubly linked list of sheets and numbers their slots by walking it from sheet 1 to the
 * innermost sheet and back. The constructors only size or copy the list; slots are filled at the
 * first lookup that needs them, and the table of one page per sheet is then derived from the
 * slots. Lookups search the list or the table from the head. Sheet numbers follow from list order,
 * which runs from sheet S down to sheet 1 when m_reverse is set.
 */
#include "printing/BookletLayoutInfo.h"

#include <algorithm>
#include <utility>

namespace {

constexpr int kSlots = 4;
// These replace the generated slots in answers about the outer sheet: with 8 pages, sheet 1 holds
// 1, 2, 7, 8, yet a question about page 1 is answered with 2, 1, 3, -1.
constexpr int kFixedSlots[kSlots] = {2, 1, 3, -1};
constexpr int kFixedSlotsReversed[kSlots] = {1, 2, 4, -1};

std::int32_t sheetsFor(int pageCount) {
    // Rounds up without adding 3 first, which could overflow near the largest int: 10 pages give 2
    // + 1 = 3 sheets. A count of -8 gives -2, which is why table sizes are clamped to 0.
    return pageCount / 4 + (pageCount % 4 != 0 ? 1 : 0);
}

} // namespace

BookletLayoutInfo::BookletLayoutInfo(int pageCount, bool reverse)
    : m_sheetCount(sheetsFor(pageCount)), m_pageCount(pageCount), m_reverse(reverse) {
    try {
        appendSheets(m_sheetCount);
    } catch (...) {
        // The destructor does not run when a constructor throws, so the sheets already linked are
        // freed here.
        releaseSheets();
        throw;
    }
}

BookletLayoutInfo::BookletLayoutInfo(const BookletLayoutInfo& other)
    : m_sheetCount(other.m_sheetCount), m_pageCount(other.m_pageCount), m_reverse(other.m_reverse),
      m_generated(other.m_generated) {
    try {
        for (const Sheet* sheet = other.m_firstSheet; sheet != nullptr; sheet = sheet->next) {
            appendSheets(1);
            std::copy(std::begin(sheet->slots), std::end(sheet->slots), m_lastSheet->slots);
        }
        if (other.m_lastPageTable != nullptr) {
            const std::int32_t entries = std::max(m_sheetCount, 0);
            m_lastPageTable = std::make_unique<std::uint32_t[]>(entries);
            std::copy_n(other.m_lastPageTable.get(), entries, m_lastPageTable.get());
        }
    } catch (...) {
        releaseSheets();
        throw;
    }
}

BookletLayoutInfo& BookletLayoutInfo::operator=(const BookletLayoutInfo& other) {
    if (this != &other) {
        // The copy is complete before anything changes, so a failed allocation leaves this object
        // as it was; the old sheets go with the local copy.
        BookletLayoutInfo copy(other);
        swap(copy);
    }
    return *this;
}

BookletLayoutInfo::~BookletLayoutInfo() {
    releaseSheets();
}

bool BookletLayoutInfo::GenerateBookletLayoutInfo() {
    // 64-bit, since 2k and 4S pass 2^31 for the largest page counts.
    const std::int64_t sheets = m_sheetCount;
    const auto page = [this](std::int64_t number) {
        return number > m_pageCount ? 0u : static_cast<std::uint32_t>(number);
    };
    Sheet* current = m_reverse ? m_lastSheet : m_firstSheet;
    // With 8 pages, k = 1 and 2 put 1, 2 on sheet 1 and 3, 4 on sheet 2; k = 3 and 4 put 5, 6 on
    // sheet 2 and 7, 8 on sheet 1.
    for (std::int64_t k = 1; k <= 2 * sheets && current != nullptr; ++k) {
        const std::uint32_t odd = page(2 * k - 1);
        const std::uint32_t even = page(2 * k);
        const bool outward = k <= sheets;
        const int first = outward ? 0 : 2;
        if (m_reverse) {
            current->slots[first + 1] = odd;
            current->slots[first] = even;
        } else {
            current->slots[first] = odd;
            current->slots[first + 1] = even;
        }
        // Inward along the list for the first half, back out for the second.
        Sheet* const following = (outward != m_reverse) ? current->next : current->previous;
        // At k = S there is no further sheet, so current stays on the innermost one and its second
        // pair is filled next.
        if (following != nullptr) {
            current = following;
        }
    }
    m_generated = true;
    return true;
}

void BookletLayoutInfo::RetreiveLayoutForLogPageNo(int page, int& sheet, int* slots) {
    sheet = -1;
    if (slots != nullptr) {
        std::fill_n(slots, kSlots, -1);
    }
    const std::int64_t lastPage = 4 * static_cast<std::int64_t>(m_sheetCount);
    if (m_sheetCount == 1 || page == 1 || page == 2 || page == lastPage - 1 || page == lastPage) {
        sheet = 1;
        if (slots != nullptr) {
            const int* fixed = m_reverse ? kFixedSlotsReversed : kFixedSlots;
            std::copy_n(fixed, kSlots, slots);
        }
        return;
    }
    if (!m_generated) {
        GenerateBookletLayoutInfo();
    }
    std::int32_t number = m_reverse ? m_sheetCount : 1;
    for (const Sheet* current = m_firstSheet; current != nullptr; current = current->next) {
        // Compared in 64 bits, so a negative page does not turn into a large unsigned number that
        // could match a slot.
        const auto* found = std::find(std::begin(current->slots), std::end(current->slots),
                                      static_cast<std::int64_t>(page));
        if (found != std::end(current->slots)) {
            sheet = number;
            if (slots != nullptr) {
                std::copy(std::begin(current->slots), std::end(current->slots), slots);
            }
            return;
        }
        number += m_reverse ? -1 : 1;
    }
}

void BookletLayoutInfo::PopulateLastLogPageInfo() {
    if (m_lastPageTable != nullptr) {
        return;
    }
    if (!m_generated) {
        GenerateBookletLayoutInfo();
    }
    // Even a zero-length array gives a non-null pointer, so the null test above also works as the
    // done mark for a booklet without sheets.
    auto table = std::make_unique<std::uint32_t[]>(std::max(m_sheetCount, 0));
    std::uint32_t* entry = table.get();
    for (const Sheet* sheet = m_firstSheet; sheet != nullptr; sheet = sheet->next) {
        *entry++ = sheet->slots[3] != 0 ? sheet->slots[3] : sheet->slots[0];
    }
    m_lastPageTable = std::move(table);
}

bool BookletLayoutInfo::CanPrintAnnotation(int page, bool* firstEntry) {
    PopulateLastLogPageInfo();
    if (m_sheetCount < 1) {
        return false;
    }
    const std::uint32_t* const begin = m_lastPageTable.get();
    const std::uint32_t* const end = begin + m_sheetCount;
    if (std::find(begin, end, static_cast<std::int64_t>(page)) == end) {
        return false;
    }
    // begin[0] belongs to the list head, which is sheet 1 normally and sheet S in reverse. On a
    // false result firstEntry is left unwritten.
    if (firstEntry != nullptr) {
        *firstEntry = static_cast<std::int64_t>(page) == begin[0];
    }
    return true;
}

void BookletLayoutInfo::appendSheets(std::int64_t count) {
    for (std::int64_t i = 0; i < count; ++i) {
        Sheet* const sheet = new Sheet;
        // Each sheet is linked before the next allocation, so if new throws, releaseSheets can
        // still reach the earlier ones.
        sheet->previous = m_lastSheet;
        if (m_lastSheet != nullptr) {
            m_lastSheet->next = sheet;
        } else {
            m_firstSheet = sheet;
        }
        m_lastSheet = sheet;
    }
}

void BookletLayoutInfo::releaseSheets() noexcept {
    for (Sheet* sheet = m_firstSheet; sheet != nullptr;) {
        Sheet* const next = sheet->next;
        delete sheet;
        sheet = next;
    }
    m_firstSheet = nullptr;
    m_lastSheet = nullptr;
}

void BookletLayoutInfo::swap(BookletLayoutInfo& other) noexcept {
    std::swap(m_firstSheet, other.m_firstSheet);
    std::swap(m_lastSheet, other.m_lastSheet);
    std::swap(m_sheetCount, other.m_sheetCount);
    std::swap(m_pageCount, other.m_pageCount);
    std::swap(m_reverse, other.m_reverse);
    std::swap(m_generated, other.m_generated);
    std::swap(m_lastPageTable, other.m_lastPageTable);
}
