// Test support: the calling thread's user's default printer as
// GetDefaultPrinterW answers it in its two steps (size, then name), or
// "<none>" when the sizing call does not ask for a buffer and "<failed>" when
// the second call fails.
#pragma once

#include "platform/WinError.h"
#include "platform/kernel/LastError.h"
#include "platform/spooler/Printers.h"

#include <string>

namespace corvane::testing {

inline std::u16string defaultPrinterName() {
    win::DWORD size = 0;
    if (win::GetDefaultPrinterW(nullptr, &size) ||
        win::GetLastError() != win::ERROR_INSUFFICIENT_BUFFER) {
        return u"<none>";
    }
    std::u16string name(size, u'\0');
    if (!win::GetDefaultPrinterW(name.data(), &size)) {
        return u"<failed>";
    }
    name.resize(size - 1);
    return name;
}

} // namespace corvane::testing
