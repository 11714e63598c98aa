/*
 * Answers a single system parameter, the high contrast setting, reading its flags from the current
 * user's registry facts on each call. Other actions fail with ERROR_INVALID_PARAMETER, and the
 * last argument is ignored.
 */
#include "platform/desktop/SystemParameters.h"

#include "platform/WinError.h"
#include "platform/kernel/LastError.h"
#include "platform/machine/FaultInjection.h"
#include "platform/registry/RegistryFacts.h"

#include <string>

namespace win {
namespace {

// The stored flags; a missing or malformed value reads as "available, off".
DWORD highContrastFlags() {
    std::u16string text;
    // Nine digits reach at most 999999999, which fits a DWORD, so the sum below cannot overflow;
    // ten digits could.
    if (!registry::readFactText(registry::FactHive::CurrentUser, registry::kHighContrastKey,
                                u"Flags", text) ||
        text.empty() || text.size() > 9) {
        return HCF_AVAILABLE;
    }
    DWORD flags = 0;
    for (const char16_t digit : text) {
        if (digit < u'0' || digit > u'9') {
            return HCF_AVAILABLE;
        }
        // Decimal, digit by digit: "126" gives 1, 12, 126. A sign or a space makes the whole value
        // malformed.
        flags = flags * 10 + static_cast<DWORD>(digit - u'0');
    }
    return flags;
}

// Static, so the pointer put in the record stays valid after the call; callers share it and must
// not free it.
WCHAR kNoScheme[1] = {u'\0'};

BOOL getHighContrast(UINT uiParam, LPVOID param) {
    auto* record = static_cast<HIGHCONTRASTW*>(param);
    // The size must be given twice, in uiParam and in cbSize, and both must match before the
    // record is written.
    if (record == nullptr || uiParam != sizeof(HIGHCONTRASTW) ||
        record->cbSize != sizeof(HIGHCONTRASTW)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    record->dwFlags = highContrastFlags();
    record->lpszDefaultScheme = kNoScheme;
    return TRUE;
}

} // namespace

BOOL SystemParametersInfoW(UINT action, UINT uiParam, LPVOID param, UINT) noexcept {
    if (machine::failsByInjection(machine::FaultPoint::SystemParametersInfoW)) {
        return FALSE;
    }
    try {
        if (action == SPI_GETHIGHCONTRAST) {
            return getHighContrast(uiParam, param);
        }
    } catch (...) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return FALSE;
    }
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
}

} // namespace win
