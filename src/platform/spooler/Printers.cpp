/*
 * Answers the printer listing and default printer calls from the spooler store, and takes
 * connections and print servers' queues from their own listing functions. Each entry point
 * announces the call, lets fault injection fail it before the arguments are looked at, and then
 * turns DWORD errors from its helpers, where 0 is success, into FALSE plus the last error. A
 * listing is collected once per call, measured with a bufferless packer and then packed into the
 * caller's memory.
 */
#include "platform/spooler/Printers.h"

#include "platform/WinError.h"
#include "platform/kernel/LastError.h"
#include "platform/machine/FaultInjection.h"
#include "platform/machine/SpoolerCallLog.h"
#include "platform/security/ThreadIdentity.h"
#include "platform/spooler/PrinterConnections.h"
#include "platform/spooler/PrinterInfoPacker.h"
#include "platform/spooler/PrinterListing.h"
#include "platform/spooler/SpoolerStore.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <vector>

namespace win {
namespace {

using spooler::ListedPrinter;
using spooler::PrinterInfoPacker;
using spooler::PrinterRecord;
using spooler::SpoolerStore;

// PRINTER_ENUM_DEFAULT is not among the known bits, so flags of 1 are refused just as 0 is; 6,
// local plus connections, passes.
DWORD checkEnumerationFlags(DWORD flags) noexcept {
    constexpr DWORD kKnown = PRINTER_ENUM_LOCAL | PRINTER_ENUM_CONNECTIONS | PRINTER_ENUM_NAME;
    return (flags & ~kKnown) != 0 || flags == 0 ? ERROR_INVALID_FLAGS : 0;
}

// The printers the flags and name ask for: a print server's shared queues
// for PRINTER_ENUM_NAME with "\\srv"; else this machine's queues (for
// PRINTER_ENUM_LOCAL, or PRINTER_ENUM_NAME without a name), then its
// connections (for PRINTER_ENUM_CONNECTIONS).
DWORD listPrinters(DWORD flags, LPCWSTR name, std::vector<ListedPrinter>& listed) {
    const bool named = name != nullptr && name[0] != u'\0';
    if (named) {
        if ((flags & PRINTER_ENUM_NAME) == 0) {
            return ERROR_INVALID_NAME;
        }
        // A server name decides the whole listing: local and connection bits set beside
        // PRINTER_ENUM_NAME have no effect.
        return spooler::listServerQueues(name, listed);
    }
    if ((flags & (PRINTER_ENUM_LOCAL | PRINTER_ENUM_NAME)) != 0) {
        std::vector<PrinterRecord> printers;
        if (const DWORD error =
                SpoolerStore::with([&](SpoolerStore& store) { return store.printers(printers); });
            error != 0) {
            return error;
        }
        for (PrinterRecord& printer : printers) {
            const DWORD attributes = printer.attributes | PRINTER_ATTRIBUTE_LOCAL;
            listed.push_back({u"", std::move(printer), attributes});
        }
    }
    if ((flags & PRINTER_ENUM_CONNECTIONS) != 0) {
        // An error here also drops the local queues gathered above, since the caller packs nothing
        // on failure.
        return spooler::listConnections(listed);
    }
    return 0;
}

BOOL failWith(DWORD error) noexcept {
    SetLastError(error);
    return FALSE;
}

} // namespace

BOOL EnumPrintersW(DWORD flags, LPWSTR name, DWORD level, LPBYTE buffer, DWORD size, DWORD* needed,
                   DWORD* returned) noexcept {
    machine::enterSpoolerCall("EnumPrintersW");
    if (machine::failsByInjection(machine::FaultPoint::EnumPrintersW)) {
        return FALSE;
    }
    if (needed == nullptr || returned == nullptr) {
        return failWith(ERROR_INVALID_PARAMETER);
    }
    *returned = 0;
    if (const DWORD error = checkEnumerationFlags(flags); error != 0) {
        return failWith(error);
    }
    // listedRecordBytes also knows levels 5 and 8; the test narrows it to the levels enumeration
    // offers, with 0 standing for a refused one.
    const std::size_t fixed =
        level == 1 || level == 2 || level == 4 ? spooler::listedRecordBytes(level) : 0;
    if (fixed == 0) {
        return failWith(ERROR_INVALID_LEVEL);
    }
    try {
        std::vector<ListedPrinter> listed;
        if (const DWORD error = listPrinters(flags, name, listed); error != 0) {
            return failWith(error);
        }
        const std::size_t recordBytes = listed.size() * fixed;
        // Counting starts behind the record area: with 8-byte pointers, three level 4 records of
        // 24 bytes put the first text at offset 72.
        PrinterInfoPacker measure(nullptr, recordBytes);
        for (const ListedPrinter& printer : listed) {
            spooler::packListed(level, printer, nullptr, measure);
        }
        const std::size_t total = listed.empty() ? 0 : measure.used();
        // Must come before the cast, which would wrap a larger total and report too small a size.
        if (total > std::numeric_limits<DWORD>::max()) {
            return failWith(ERROR_NOT_ENOUGH_MEMORY);
        }
        *needed = static_cast<DWORD>(total);
        if (total == 0) {
            return TRUE;
        }
        if (buffer == nullptr || size < total) {
            return failWith(ERROR_INSUFFICIENT_BUFFER);
        }
        // Packs the same snapshot that was measured, so total still holds. A caller that retries
        // with a bigger buffer gets a fresh listing, which may need a different size.
        PrinterInfoPacker packer(buffer, recordBytes);
        for (std::size_t i = 0; i < listed.size(); ++i) {
            spooler::packListed(level, listed[i], buffer + i * fixed, packer);
        }
        *returned = static_cast<DWORD>(listed.size());
        return TRUE;
    } catch (...) {
        // An exception leaving a noexcept function would end the process, so whatever is thrown is
        // reported as this error.
        return failWith(ERROR_NOT_ENOUGH_MEMORY);
    }
}

BOOL GetDefaultPrinterW(LPWSTR buffer, DWORD* size) noexcept {
    machine::enterSpoolerCall("GetDefaultPrinterW");
    if (machine::failsByInjection(machine::FaultPoint::GetDefaultPrinterW)) {
        return FALSE;
    }
    if (size == nullptr) {
        return failWith(ERROR_INVALID_PARAMETER);
    }
    try {
        const std::u16string user = ThreadIdentity::currentUserSidText();
        std::u16string printer;
        if (const DWORD error = SpoolerStore::with(
                [&](SpoolerStore& store) { return store.defaultPrinter(user, printer); });
            error != 0) {
            return failWith(error);
        }
        const DWORD needed = static_cast<DWORD>(printer.size() + 1);
        // The capacity is read before *size is overwritten. For "Lab" needed is 4: a caller
        // passing 3 gets 4 back and the error, whereas comparing after the write would let 4 pass
        // against 4 and overrun the buffer.
        const DWORD capacity = *size;
        *size = needed;
        if (buffer == nullptr || capacity < needed) {
            return failWith(ERROR_INSUFFICIENT_BUFFER);
        }
        std::copy(printer.begin(), printer.end(), buffer);
        buffer[printer.size()] = u'\0';
        return TRUE;
    } catch (...) {
        return failWith(ERROR_NOT_ENOUGH_MEMORY);
    }
}

BOOL SetDefaultPrinterW(LPCWSTR printerName) noexcept {
    machine::enterSpoolerCall("SetDefaultPrinterW");
    if (machine::failsByInjection(machine::FaultPoint::SetDefaultPrinterW)) {
        return FALSE;
    }
    try {
        const std::u16string user = ThreadIdentity::currentUserSidText();
        const std::u16string wanted = printerName != nullptr ? printerName : u"";
        const DWORD error = SpoolerStore::with([&](SpoolerStore& store) -> DWORD {
            if (!wanted.empty()) {
                return store.setDefaultPrinter(user, wanted);
            }
            std::u16string current;
            const DWORD lookup = store.defaultPrinter(user, current);
            // A lookup of 0 means a default exists and ends in success with nothing changed; only
            // ERROR_FILE_NOT_FOUND goes on to choose one.
            if (lookup != ERROR_FILE_NOT_FOUND) {
                return lookup; // kept as it is (or the store failed)
            }
            std::vector<PrinterRecord> printers;
            // Without printers listed is 0, so the call succeeds and sets no default.
            if (const DWORD listed = store.printers(printers); listed != 0 || printers.empty()) {
                return listed;
            }
            return store.setDefaultPrinter(user, printers.front().name);
        });
        return error == 0 ? TRUE : failWith(error);
    } catch (...) {
        return failWith(ERROR_NOT_ENOUGH_MEMORY);
    }
}

} // namespace win
