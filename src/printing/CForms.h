// A copy of the forms database of a print queue or print server (the paper
// sizes the spooler knows, with their imageable areas) in records of a fixed
// layout, searched by name, by form number or by position; and adding or
// changing forms through the spooler. Adding or changing a form leaves the
// records as they are: a caller that wants them current enumerates again.
//
// A record (_KLV_FORM_INFO, 292 bytes, little-endian):
//
// | offset | size | content                                                  |
// |--------|------|----------------------------------------------------------|
// | 0      | 2    | form number: its position in the spooler's list, from 1 |
// |        |      | (forms left out still take their number)                |
// | 2      | 2    | zero                                                     |
// | 4      | 4    | spooler flags: 0 user, 1 built-in, 2 printer form        |
// | 8      | 128  | name, UTF-16, at most 63 units and a terminating zero    |
// | 136    | 4    | zero                                                     |
// | 140    | 8    | width, height (signed, thousandths of a millimetre)      |
// | 148    | 16   | imageable area left, top, right, bottom (the same units) |
// | 164    | 128  | keyword, UTF-16 from the spooler's UTF-8, as the name    |
//
// The count and the form numbers are 16-bit: of a database of more than
// 65,535 forms only the first 65,535 of the spooler's list can be kept, so
// reading stops there.
#pragma once

#include "CorvaneExport.h"
#include "platform/WinTypes.h"
#include "platform/spooler/Forms.h"
#include "values/ByteBuffer.h"

#include <cstddef>
#include <cstdint>

class KELVO_API CForms {
public:
    struct _KLV_FORM_INFO {
        std::uint16_t number;
        std::uint16_t reserved0;
        win::DWORD flags;
        win::WCHAR name[64];
        win::DWORD reserved1;
        win::LONG width;
        win::LONG height;
        win::LONG left;
        win::LONG top;
        win::LONG right;
        win::LONG bottom;
        win::WCHAR keyword[64];
    };

    // No forms and no handle.
    CForms() noexcept;
    // Keeps the caller's handle, which it never closes; reads all forms of it
    // when enumerate is set.
    CForms(win::HANDLE printer, bool enumerate);
    // Opens the queue or server of that name (closed with the object) and
    // reads all its forms when enumerate is set. A queue that cannot be opened
    // or read leaves the object without forms.
    CForms(const win::WCHAR* printerName, bool enumerate);
    CForms(const CForms&) = delete;
    CForms& operator=(const CForms&) = delete;
    virtual ~CForms();

    // Reads the forms of printer, leaving out built-in forms or printer forms
    // as the flags say; the number kept. 0 for a null or invalid handle and
    // when the spooler fails (its last error stays). Throws std::bad_alloc.
    win::DWORD EnumPrinterForms(win::HANDLE printer, bool includeBuiltIn, bool includePrinterForms);
    win::DWORD EnumPrinterForms(bool includeBuiltIn, bool includePrinterForms);
    // Drops every record.
    void CleanUp() noexcept;

    win::DWORD GetNumForms() const noexcept { return m_count; }
    ByteBuffer GetPrinterFormsDB() const { return m_records; }
    win::DWORD GetPrinterFormsDBSize() const noexcept {
        return static_cast<win::DWORD>(m_count * sizeof(_KLV_FORM_INFO));
    }

    // The record of that name (compared unit by unit, so case counts), or
    // null; sorts the records by name first. Nothing is read from the spooler.
    _KLV_FORM_INFO* GetFormW(const win::WCHAR* name);
    // The record of that form number, or null; sorts by number first.
    _KLV_FORM_INFO* GetFormW(unsigned short number);
    // The record at that position of the present order, or null.
    _KLV_FORM_INFO* GetFormByIndex(int index) noexcept;

    // Whether a form of that name is known; an object without forms reads
    // those of printer first (when it is neither null nor invalid).
    bool DoesFormExist(win::HANDLE printer, const win::WCHAR* name);
    bool DoesFormExist(const win::WCHAR* name);

    // The spooler's AddFormW at level 1; true only when it succeeds (else its
    // last error stays).
    static bool AddFormW(win::HANDLE printer, win::FORM_INFO_1W* form) noexcept;
    bool AddFormW(win::FORM_INFO_1W* form) noexcept;
    // The spooler's SetFormW at level 1 for the form of that name (the form
    // record's own name when none is given).
    static bool SetFormW(win::HANDLE printer, const win::WCHAR* name,
                         win::FORM_INFO_1W* form) noexcept;
    static bool SetFormW(win::HANDLE printer, win::FORM_INFO_1W* form) noexcept;
    bool SetFormW(win::FORM_INFO_1W* form) noexcept;

private:
    static constexpr std::size_t kMaxForms = 0xFFFF;

    // Fills the next record from a spooler form numbered number.
    void keep(const win::FORM_INFO_2W& form, std::uint16_t number);
    void sortByName();
    void sortByNumber();
    _KLV_FORM_INFO* begin() noexcept { return m_forms; }
    _KLV_FORM_INFO* end() noexcept { return m_forms + m_count; }

    _KLV_FORM_INFO* m_forms = nullptr; // into m_records; null without forms
    win::HANDLE m_printer;
    bool m_ownsPrinter = false;
    std::uint16_t m_count = 0;
    bool m_sortedByName = false;
    bool m_sortedByNumber = false;
    ByteBuffer m_records;
};

static_assert(sizeof(CForms::_KLV_FORM_INFO) == 292);
static_assert(offsetof(CForms::_KLV_FORM_INFO, flags) == 4);
static_assert(offsetof(CForms::_KLV_FORM_INFO, name) == 8);
static_assert(offsetof(CForms::_KLV_FORM_INFO, width) == 140);
static_assert(offsetof(CForms::_KLV_FORM_INFO, left) == 148);
static_assert(offsetof(CForms::_KLV_FORM_INFO, keyword) == 164);
