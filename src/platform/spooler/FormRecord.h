// A form of the spooler's forms database as the store keeps it, and the rules
// every form must meet however it arrives (AddFormW, SetFormW, a driver's
// forms, the built-in set).
#pragma once

#include "platform/WinTypes.h"

#include <string>
#include <string_view>

namespace win::spooler {

struct FormRecord {
    std::u16string name;
    DWORD flags = 0; // FORM_USER, FORM_BUILTIN or FORM_PRINTER
    // Thousandths of a millimetre.
    LONG width = 0;
    LONG height = 0;
    LONG left = 0;
    LONG top = 0;
    LONG right = 0;
    LONG bottom = 0;
    std::string keyword; // 8-bit text, UTF-8 by the library's reading
};

// 0, ERROR_INVALID_FORM_NAME for an empty name or one holding a NUL, or ERROR_INVALID_FORM_SIZE
// for a size that is not positive or an imageable area that is empty or
// reaches outside the form.
DWORD formRecordError(const FormRecord& form) noexcept;

// The keyword of a form that came without one: its name in UTF-8, as the
// library reads keywords back (an unpaired surrogate becomes U+FFFD).
std::string keywordOfName(std::u16string_view name);

} // namespace win::spooler
