/*
 * Asks the Windows spooler about the machine's printers: which one is the default, which ones an
 * enumeration returns, and which one runs on a built-in Microsoft driver. The queries share a
 * two-step pattern, a first call without a buffer to learn the size and a second call to fill one.
 * The first call is therefore expected to fail, and its last error is read straight afterwards.
 * When a query fails, the caller gets an empty name or a count of zero.
 */
#include "printing/Printer.h"

#include "platform/WinError.h"
#include "platform/kernel/LastError.h"
#include "platform/kernel/Module.h"
#include "platform/spooler/Printers.h"
#include "values/ByteBuffer.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <vector>

namespace {

constexpr const win::WCHAR* kBuiltInDriverNames[] = {
    u"Microsoft XPS Document Writer v4",
    u"Microsoft Print To PDF",
};

// The spooler's default-printer query, which winspool.drv exports by ordinal
// 203 only (buffer and in-out count of characters, NUL included).
using GetDefaultPrinterFunction = win::BOOL(win::LPWSTR buffer, win::DWORD* size) noexcept;
constexpr std::uintptr_t kGetDefaultPrinterOrdinal = 203;

// Looked up once: the spooler's client library stays loaded for good.
GetDefaultPrinterFunction* importedGetDefaultPrinter() noexcept {
    static GetDefaultPrinterFunction* const query = win::procAs<GetDefaultPrinterFunction>(
        win::GetProcAddress(win::LoadLibraryW(u"winspool.drv"),
                            reinterpret_cast<win::LPCSTR>(kGetDefaultPrinterOrdinal)));
    return query;
}

// The driver has to match a whole entry of the list, case aside; a record without a driver name
// counts as not built in.
bool isBuiltInDriver(const win::WCHAR* driverName) {
    if (driverName == nullptr) {
        return false;
    }
    const CXString driver(driverName);
    for (const win::WCHAR* builtIn : kBuiltInDriverNames) {
        if (driver.CompareNoCase(builtIn) == 0) {
            return true;
        }
    }
    return false;
}

} // namespace

CXString Printer::GetDefaultPrinterName() {
    CXString name;
    GetDefaultPrinterFunction* const query = importedGetDefaultPrinter();
    win::DWORD size = 0;
    // The order matters: the last error is read right after the size query, before another call
    // can replace it. The upper limit keeps the cast to int below from turning negative.
    if (query == nullptr || query(nullptr, &size) ||
        win::GetLastError() != win::ERROR_INSUFFICIENT_BUFFER || size == 0 ||
        size > static_cast<win::DWORD>(std::numeric_limits<int>::max())) {
        return name;
    }
    win::WCHAR* buffer = name.GetBufferSetLength(static_cast<int>(size));
    std::fill(buffer, buffer + size, u'\0');
    // The second outcome plays no part: a printer removed meanwhile leaves the
    // zeroed buffer, an empty name.
    query(buffer, &size);
    name.ReleaseBuffer(); // up to the first NUL
    return name;
}

int Printer::EnumeratePrinters(win::DWORD flags, win::WCHAR* name, win::DWORD level,
                               ByteBuffer& out) {
    out.clear();
    win::DWORD needed = 0;
    win::DWORD returned = 0;
    win::EnumPrintersW(flags, name, level, nullptr, 0, &needed, &returned);
    // The return value of the probe is ignored. With no printers to list, needed stays 0, and that
    // test ends the call even if the last error is a stale one.
    if (win::GetLastError() != win::ERROR_INSUFFICIENT_BUFFER || needed == 0) {
        return 0;
    }
    out.assign(needed, 0);
    // The records hold pointers into out, so out has to stay unchanged while they are in use. If
    // this call fails, out keeps its zeroed bytes, so only the returned count tells whether there
    // are records.
    if (!win::EnumPrintersW(flags, name, level, out.data(), needed, &needed, &returned)) {
        return 0;
    }
    return static_cast<int>(returned);
}

CXString Printer::GetNameOfABuiltInMicrosoftPrinter() {
    win::DWORD needed = 0;
    win::DWORD returned = 0;
    if (win::EnumPrintersW(win::PRINTER_ENUM_LOCAL, nullptr, 2, nullptr, 0, &needed, &returned) ||
        win::GetLastError() != win::ERROR_INSUFFICIENT_BUFFER || needed == 0) {
        return CXString();
    }
    // Records hold pointers: the buffer is laid out in pointer-aligned words.
    std::vector<std::uint64_t> buffer((needed + sizeof(std::uint64_t) - 1) / sizeof(std::uint64_t));
    // The word count is rounded up: 20 needed bytes give (20 + 7) / 8 = 3 words, or 24 bytes.
    auto* bytes = reinterpret_cast<win::BYTE*>(buffer.data());
    if (!win::EnumPrintersW(win::PRINTER_ENUM_LOCAL, nullptr, 2, bytes, needed, &needed,
                            &returned)) {
        return CXString();
    }
    const auto* records = reinterpret_cast<const win::PRINTER_INFO_2W*>(bytes);
    for (win::DWORD i = 0; i < returned; ++i) {
        // The first match in the spooler's order wins.
        if (isBuiltInDriver(records[i].pDriverName) && records[i].pPrinterName != nullptr) {
            return CXString(records[i].pPrinterName);
        }
    }
    return CXString();
}
