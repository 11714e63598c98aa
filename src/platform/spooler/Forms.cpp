/*
 * Serves the three form calls of the print spooler on top of the shared store. Each call first
 * lets fault injection fail it, then checks the handle and arguments, and only then goes to the
 * store through SpoolerStore::with. Listing reads all forms into a vector, measures them with
 * listBytes and lays them out with writeList. Adding and changing copy the caller's structure into
 * a FormRecord and validate it before the store sees it. Errors travel inside as DWORD codes and
 * become FALSE plus the thread's last error at the edge.
 */
#include "platform/spooler/Forms.h"

#include "platform/WinError.h"
#include "platform/kernel/HandleTable.h"
#include "platform/kernel/LastError.h"
#include "platform/machine/FaultInjection.h"
#include "platform/spooler/FormAdministration.h"
#include "platform/spooler/SpoolerStore.h"

#include <cstring>
#include <new>
#include <string>
#include <vector>

namespace win {

namespace {

using spooler::FormRecord;
using spooler::SpoolerStore;

constexpr LANGID kEnglishUnitedStates = 0x0409;

BOOL failWith(DWORD error) noexcept {
    SetLastError(error);
    return FALSE;
}

BOOL answer(DWORD error) noexcept {
    return error == 0 ? TRUE : failWith(error);
}

// The lookup also compares the kind, so a handle of another kind counts as invalid here.
bool isPrinterHandle(HANDLE printer) noexcept {
    return HandleTable::process().find(printer, HandleKind::Printer) != nullptr;
}

// What AddFormW and SetFormW check before they look at the database.
DWORD formChangeError(HANDLE printer, DWORD level, const BYTE* form) noexcept {
    // The order decides which error a caller sees when several things are wrong: handle, then
    // rights, then level, then pointer. A caller without rights gets ERROR_ACCESS_DENIED even for
    // an unknown level.
    if (!isPrinterHandle(printer)) {
        return ERROR_INVALID_HANDLE;
    }
    if (const DWORD error = spooler::formAdministrationError(printer); error != 0) {
        return error;
    }
    if (level != 1) {
        return ERROR_INVALID_LEVEL;
    }
    return form == nullptr ? ERROR_INVALID_PARAMETER : 0;
}

FormRecord recordOf(const FORM_INFO_1W& form) {
    FormRecord record;
    // A null name leaves record.name empty, which formRecordError later refuses for AddFormW;
    // SetFormW overwrites the name anyway. The keyword is left empty as well.
    if (form.pName != nullptr) {
        record.name = form.pName;
    }
    record.flags = form.Flags;
    record.width = form.Size.cx;
    record.height = form.Size.cy;
    record.left = form.ImageableArea.left;
    record.top = form.ImageableArea.top;
    record.right = form.ImageableArea.right;
    record.bottom = form.ImageableArea.bottom;
    return record;
}

// Counts the terminating NUL: "A4" takes (2 + 1) * 2 = 6 bytes.
std::size_t wideBytes(const std::u16string& text) noexcept {
    return (text.size() + 1) * sizeof(WCHAR);
}

bool hasDisplayName(const FormRecord& form) noexcept {
    return form.flags == FORM_BUILTIN;
}

// The bytes of the level-2 list: the records, then the wide texts (names and
// display names), then the 8-bit keywords, so every wide text stays aligned.
std::size_t listBytes(const std::vector<FormRecord>& forms) noexcept {
    // This sum must agree with what writeList writes, since it is the only bound on the buffer. A
    // built-in form "A4" with keyword "A4" adds 6 bytes for its name, 6 for its display name and 3
    // for its keyword, 15 bytes beyond its record.
    std::size_t bytes = forms.size() * sizeof(FORM_INFO_2W);
    for (const FormRecord& form : forms) {
        bytes += wideBytes(form.name) * (hasDisplayName(form) ? 2 : 1);
        bytes += form.keyword.size() + 1;
    }
    return bytes;
}

void writeList(const std::vector<FormRecord>& forms, BYTE* buffer) noexcept {
    // Three cursors run through the buffer: records from the start, wide texts behind the last
    // record, and keywords behind the last wide text. The wide total has to be known beforehand to
    // find where the keywords begin.
    BYTE* wide = buffer + forms.size() * sizeof(FORM_INFO_2W);
    std::size_t wideTotal = 0;
    for (const FormRecord& form : forms) {
        wideTotal += wideBytes(form.name) * (hasDisplayName(form) ? 2 : 1);
    }
    BYTE* narrow = wide + wideTotal;
    // Captures wide by reference, so each call moves the shared cursor past the text and its NUL
    // and returns where the text was placed.
    const auto putWide = [&wide](const std::u16string& text) {
        auto* placed = reinterpret_cast<LPWSTR>(wide);
        std::memcpy(wide, text.c_str(), wideBytes(text));
        wide += wideBytes(text);
        return placed;
    };
    for (std::size_t i = 0; i < forms.size(); ++i) {
        const FormRecord& form = forms[i];
        // Value-initialised so that the members not set below, such as pMuiDll and dwResourceId,
        // reach the caller as null or zero.
        FORM_INFO_2W record{};
        record.Flags = form.flags;
        record.pName = putWide(form.name);
        record.Size = {form.width, form.height};
        record.ImageableArea = {form.left, form.top, form.right, form.bottom};
        record.pKeyword = reinterpret_cast<LPCSTR>(narrow);
        std::memcpy(narrow, form.keyword.c_str(), form.keyword.size() + 1);
        narrow += form.keyword.size() + 1;
        if (hasDisplayName(form)) {
            record.StringType = STRING_LANGPAIR;
            record.pDisplayName = putWide(form.name);
            record.wLangId = kEnglishUnitedStates;
        } else {
            record.StringType = STRING_NONE;
        }
        // The record is built locally and copied bytewise, so the caller's buffer need not be
        // aligned for FORM_INFO_2W.
        std::memcpy(buffer + i * sizeof(FORM_INFO_2W), &record, sizeof record);
    }
}

} // namespace

BOOL EnumFormsW(HANDLE printer, DWORD level, LPBYTE buffer, DWORD size, DWORD* needed,
                DWORD* returned) noexcept {
    if (machine::failsByInjection(machine::FaultPoint::EnumFormsW)) {
        return FALSE;
    }
    if (!isPrinterHandle(printer)) {
        return failWith(ERROR_INVALID_HANDLE);
    }
    if (needed == nullptr || returned == nullptr) {
        return failWith(ERROR_INVALID_PARAMETER);
    }
    *needed = 0;
    *returned = 0;
    if (level != 2) {
        return failWith(ERROR_INVALID_LEVEL);
    }
    try {
        std::vector<FormRecord> forms;
        const DWORD error =
            SpoolerStore::with([&](SpoolerStore& store) { return store.forms(forms); });
        if (error != 0) {
            return failWith(error);
        }
        const std::size_t bytes = listBytes(forms);
        // The size is reported through a DWORD, so a longer list is refused rather than cut to its
        // low 32 bits.
        if (bytes > 0xFFFFFFFFu) {
            return failWith(ERROR_NOT_ENOUGH_MEMORY);
        }
        *needed = static_cast<DWORD>(bytes);
        // With no forms nothing has to be written, so even a null buffer succeeds, with both
        // counts at 0.
        if (forms.empty()) {
            return TRUE;
        }
        // By now needed holds the full size, so a caller can ask with a null buffer, allocate and
        // call again. Other processes may add forms in between, so the second call can fail this
        // way too.
        if (buffer == nullptr || size < bytes) {
            return failWith(ERROR_INSUFFICIENT_BUFFER);
        }
        writeList(forms, buffer);
        *returned = static_cast<DWORD>(forms.size());
        return TRUE;
    } catch (const std::bad_alloc&) {
        return failWith(ERROR_NOT_ENOUGH_MEMORY);
    }
}

BOOL AddFormW(HANDLE printer, DWORD level, LPBYTE form) noexcept {
    if (machine::failsByInjection(machine::FaultPoint::AddFormW)) {
        return FALSE;
    }
    if (const DWORD error = formChangeError(printer, level, form); error != 0) {
        return failWith(error);
    }
    try {
        FORM_INFO_1W info;
        // Copying the structure out avoids reading it through a BYTE pointer that may not be
        // aligned for it.
        std::memcpy(&info, form, sizeof info);
        FormRecord record = recordOf(info);
        // FORM_BUILTIN and combined bits are refused, so a caller cannot add a form that passes as
        // built-in.
        if (record.flags != FORM_USER && record.flags != FORM_PRINTER) {
            return failWith(ERROR_INVALID_PARAMETER);
        }
        if (const DWORD error = spooler::formRecordError(record); error != 0) {
            return failWith(error);
        }
        record.keyword = spooler::keywordOfName(record.name);
        return answer(
            SpoolerStore::with([&](SpoolerStore& store) { return store.addForm(record); }));
    } catch (const std::bad_alloc&) {
        return failWith(ERROR_NOT_ENOUGH_MEMORY);
    }
}

BOOL SetFormW(HANDLE printer, LPWSTR formName, DWORD level, LPBYTE form) noexcept {
    if (machine::failsByInjection(machine::FaultPoint::SetFormW)) {
        return FALSE;
    }
    if (const DWORD error = formChangeError(printer, level, form); error != 0) {
        return failWith(error);
    }
    // Checked before formName is copied into a string, which a null pointer would not allow.
    if (formName == nullptr || *formName == 0) {
        return failWith(ERROR_INVALID_FORM_NAME);
    }
    try {
        FORM_INFO_1W info;
        std::memcpy(&info, form, sizeof info);
        FormRecord record = recordOf(info);
        // The name of the record is not the one changed; the size rules hold.
        record.name = formName;
        // With the name taken from formName, this mainly guards the measurements. The flags in the
        // caller's structure are not checked here, unlike in AddFormW.
        if (const DWORD error = spooler::formRecordError(record); error != 0) {
            return failWith(error);
        }
        return answer(SpoolerStore::with(
            [&](SpoolerStore& store) { return store.setForm(record.name, record); }));
    } catch (const std::bad_alloc&) {
        return failWith(ERROR_NOT_ENOUGH_MEMORY);
    }
}

} // namespace win
