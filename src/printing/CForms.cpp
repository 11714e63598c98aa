/*
 * Reads a spooler form list into one block of fixed-size records and searches that block in
 * memory. EnumPrinterForms replaces the whole block, and the lookups sort it in place on demand,
 * with two flags telling which order it is in. A record pointer is therefore good only until the
 * next enumeration, CleanUp or lookup that sorts.
 */
#include "printing/CForms.h"

#include "platform/WinError.h"
#include "platform/kernel/LastError.h"
#include "platform/spooler/PrinterHandles.h"
#include "text/CXString.h"

#include <algorithm>
#include <cstring>
#include <string_view>

namespace {

using FormInfo = CForms::_KLV_FORM_INFO;

// A form list can grow between the size question and the reading; a few
// more tries follow it.
constexpr int kListAttempts = 4;

bool isUsable(win::HANDLE printer) noexcept {
    return printer != nullptr && printer != win::INVALID_HANDLE_VALUE;
}

// Copies at most 63 units of text and a terminating zero; a surrogate pair
// the limit would split is left out whole rather than halved.
void copyCut(const win::WCHAR* text, std::size_t length, win::WCHAR (&target)[64]) {
    std::size_t kept = std::min<std::size_t>(length, 63);
    // A high surrogate as the last kept unit has lost its partner: with 70 units and one at index
    // 62, only 62 units are kept.
    if (kept < length && kept > 0 && text[kept - 1] >= 0xD800 && text[kept - 1] < 0xDC00) {
        --kept;
    }
    std::copy_n(text, kept, target);
    std::fill(target + kept, std::end(target), u'\0');
}

std::u16string_view nameOf(const FormInfo& form) {
    return std::u16string_view(form.name);
}

// The spooler's level-2 list of printer's forms in block; false when the
// spooler fails (its last error stays).
bool readFormList(win::HANDLE printer, ByteBuffer& block, win::DWORD& count) {
    win::DWORD needed = 0;
    count = 0;
    for (int attempt = 0; attempt < kListAttempts; ++attempt) {
        if (win::EnumFormsW(printer, 2, block.data(), static_cast<win::DWORD>(block.size()),
                            &needed, &count) != win::FALSE) {
            return true;
        }
        // The first call, with an empty block, normally fails here and reports the size. If needed
        // does not exceed what was offered, another try would gain nothing.
        if (win::GetLastError() != win::ERROR_INSUFFICIENT_BUFFER || needed <= block.size()) {
            return false;
        }
        block.assign(needed, 0);
    }
    return false;
}

} // namespace

CForms::CForms() noexcept : m_printer(win::INVALID_HANDLE_VALUE) {}

CForms::CForms(win::HANDLE printer, bool enumerate) : m_printer(printer) {
    if (enumerate) {
        EnumPrinterForms(true, true);
    }
}

CForms::CForms(const win::WCHAR* printerName, bool enumerate)
    : m_printer(win::INVALID_HANDLE_VALUE) {
    win::HANDLE opened = nullptr;
    if (win::OpenPrinterW(const_cast<win::LPWSTR>(printerName), &opened, nullptr) == win::FALSE) {
        return;
    }
    m_printer = opened;
    m_ownsPrinter = true;
    if (enumerate) {
        try {
            EnumPrinterForms(true, true);
        } catch (...) {
            // Letting the exception out would skip the destructor and leave the printer handle
            // open; the object is kept without records instead.
            CleanUp();
        }
    }
}

CForms::~CForms() {
    if (m_ownsPrinter) {
        win::ClosePrinter(m_printer);
    }
}

win::DWORD CForms::EnumPrinterForms(bool includeBuiltIn, bool includePrinterForms) {
    return EnumPrinterForms(m_printer, includeBuiltIn, includePrinterForms);
}

win::DWORD CForms::EnumPrinterForms(win::HANDLE printer, bool includeBuiltIn,
                                    bool includePrinterForms) {
    // Emptied first, so each early return below leaves no records of an earlier printer.
    CleanUp();
    if (!isUsable(printer)) {
        return 0;
    }
    ByteBuffer block;
    win::DWORD returned = 0;
    if (!readFormList(printer, block, returned) || returned == 0) {
        return 0;
    }
    // Positions past the 16-bit numbers cannot be told apart: not kept.
    const std::size_t listed = std::min<std::size_t>(returned, kMaxForms);
    // Sized for every listed form up front, because keep writes through m_forms and a reallocation
    // would leave that pointer dangling.
    m_records.assign(listed * sizeof(_KLV_FORM_INFO), 0);
    m_forms = reinterpret_cast<_KLV_FORM_INFO*>(m_records.data());
    for (std::size_t i = 0; i < listed; ++i) {
        win::FORM_INFO_2W form;
        // The entries are copied out of the byte block, but their string pointers still point into
        // it, so block must outlive the loop.
        std::memcpy(&form, block.data() + i * sizeof form, sizeof form);
        const bool left = (form.Flags == win::FORM_BUILTIN && !includeBuiltIn) ||
                          (form.Flags == win::FORM_PRINTER && !includePrinterForms);
        if (!left) {
            // The number comes from the list position, not from m_count: if the second of three
            // forms is left out, the records are numbered 1 and 3.
            keep(form, static_cast<std::uint16_t>(i + 1));
        }
    }
    m_records.resize(m_count * sizeof(_KLV_FORM_INFO));
    m_records.shrink_to_fit();
    // Shrinking may move the storage, so the pointer is taken again.
    m_forms = m_count == 0 ? nullptr : reinterpret_cast<_KLV_FORM_INFO*>(m_records.data());
    // Forms were kept in list order, so the numbers already ascend and no sort is due.
    m_sortedByNumber = true;
    m_sortedByName = false;
    return m_count;
}

void CForms::keep(const win::FORM_INFO_2W& form, std::uint16_t number) {
    _KLV_FORM_INFO& record = m_forms[m_count++];
    record.number = number;
    record.flags = form.Flags;
    // A null name is stored as an empty one. The reserved fields keep the zeros from the assign in
    // EnumPrinterForms.
    const win::WCHAR* name = form.pName != nullptr ? form.pName : u"";
    copyCut(name, std::char_traits<char16_t>::length(name), record.name);
    record.width = form.Size.cx;
    record.height = form.Size.cy;
    record.left = form.ImageableArea.left;
    record.top = form.ImageableArea.top;
    record.right = form.ImageableArea.right;
    record.bottom = form.ImageableArea.bottom;
    const CXString keyword(form.pKeyword != nullptr ? form.pKeyword : "");
    copyCut(keyword, static_cast<std::size_t>(keyword.GetLength()), record.keyword);
}

void CForms::CleanUp() noexcept {
    m_records.clear();
    m_records.shrink_to_fit();
    m_forms = nullptr;
    m_count = 0;
    m_sortedByName = false;
    m_sortedByNumber = false;
}

void CForms::sortByName() {
    // Moves the records themselves, so a pointer or index taken earlier may now refer to another
    // form. Equal names keep their relative order.
    std::stable_sort(begin(), end(), [](const _KLV_FORM_INFO& a, const _KLV_FORM_INFO& b) {
        return nameOf(a) < nameOf(b);
    });
    m_sortedByName = true;
    m_sortedByNumber = false;
}

void CForms::sortByNumber() {
    std::stable_sort(begin(), end(), [](const _KLV_FORM_INFO& a, const _KLV_FORM_INFO& b) {
        return a.number < b.number;
    });
    m_sortedByNumber = true;
    m_sortedByName = false;
}

CForms::_KLV_FORM_INFO* CForms::GetFormW(const win::WCHAR* name) {
    if (name == nullptr || m_count == 0) {
        return nullptr;
    }
    if (!m_sortedByName) {
        sortByName();
    }
    const std::u16string_view wanted(name);
    _KLV_FORM_INFO* found = std::lower_bound(
        begin(), end(), wanted,
        [](const _KLV_FORM_INFO& form, std::u16string_view key) { return nameOf(form) < key; });
    // The search yields the first record not below the wanted name, which need not be equal to it;
    // of several equal names the first is returned.
    return found != end() && nameOf(*found) == wanted ? found : nullptr;
}

CForms::_KLV_FORM_INFO* CForms::GetFormW(unsigned short number) {
    if (m_count == 0) {
        return nullptr;
    }
    if (!m_sortedByNumber) {
        sortByNumber();
    }
    _KLV_FORM_INFO* found = std::lower_bound(
        begin(), end(), number,
        [](const _KLV_FORM_INFO& form, unsigned short key) { return form.number < key; });
    // With records 1 and 3, asking for 2 lands on 3, and the equality test turns that into null.
    return found != end() && found->number == number ? found : nullptr;
}

CForms::_KLV_FORM_INFO* CForms::GetFormByIndex(int index) noexcept {
    if (m_forms == nullptr || index < 0 || index >= static_cast<int>(m_count)) {
        return nullptr;
    }
    return m_forms + index;
}

bool CForms::DoesFormExist(win::HANDLE printer, const win::WCHAR* name) {
    // The printer is read only when no records are held; otherwise the records at hand decide,
    // whichever printer they came from.
    if (m_count == 0 && isUsable(printer)) {
        EnumPrinterForms(printer, true, true);
    }
    return GetFormW(name) != nullptr;
}

bool CForms::DoesFormExist(const win::WCHAR* name) {
    return DoesFormExist(m_printer, name);
}

bool CForms::AddFormW(win::HANDLE printer, win::FORM_INFO_1W* form) noexcept {
    return win::AddFormW(printer, 1, reinterpret_cast<win::LPBYTE>(form)) != win::FALSE;
}

bool CForms::AddFormW(win::FORM_INFO_1W* form) noexcept {
    return AddFormW(m_printer, form);
}

bool CForms::SetFormW(win::HANDLE printer, const win::WCHAR* name,
                      win::FORM_INFO_1W* form) noexcept {
    return win::SetFormW(printer, const_cast<win::LPWSTR>(name), 1,
                         reinterpret_cast<win::LPBYTE>(form)) != win::FALSE;
}

bool CForms::SetFormW(win::HANDLE printer, win::FORM_INFO_1W* form) noexcept {
    // A null form must not be dereferenced for its name, so both arguments go on as null.
    return SetFormW(printer, form != nullptr ? form->pName : nullptr, form);
}

bool CForms::SetFormW(win::FORM_INFO_1W* form) noexcept {
    return SetFormW(m_printer, form);
}
