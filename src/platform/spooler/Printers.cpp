#include "platform/spooler/Printers.h"

#include "platform/WinError.h"
#include "platform/kernel/LastError.h"
#include "platform/machine/FaultInjection.h"
#include "platform/machine/SpoolerCallLog.h"
#include "platform/security/ThreadIdentity.h"
#include "platform/spooler/SpoolerStore.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <vector>

namespace win {
namespace {

using spooler::PrinterRecord;
using spooler::SpoolerStore;

// The local machine: no name, an empty one, or PRINTER_ENUM_NAME without one.
DWORD checkEnumerationScope(DWORD flags, LPCWSTR name) noexcept {
    constexpr DWORD kKnown = PRINTER_ENUM_LOCAL | PRINTER_ENUM_CONNECTIONS | PRINTER_ENUM_NAME;
    if ((flags & ~kKnown) != 0 || flags == 0) {
        return ERROR_INVALID_FLAGS;
    }
    if (name != nullptr && name[0] != u'\0') {
        return ERROR_INVALID_NAME; // no print servers on the emulated machine
    }
    return 0;
}

std::size_t textBytes(const std::u16string& text) noexcept {
    return (text.size() + 1) * sizeof(WCHAR);
}

std::size_t recordTextBytes(const PrinterRecord& printer) noexcept {
    return textBytes(printer.name) + textBytes(printer.shareName) + textBytes(printer.portName) +
           textBytes(printer.driverName) + textBytes(printer.comment) +
           textBytes(printer.location) + textBytes(printer.sepFile) +
           textBytes(printer.printProcessor) + textBytes(printer.datatype) +
           textBytes(printer.parameters);
}

// Writes texts one after another from a start address, each with its NUL.
class TextPacker {
public:
    explicit TextPacker(BYTE* next) noexcept : next_(next) {}
    LPWSTR put(const std::u16string& text) noexcept {
        auto* placed = reinterpret_cast<LPWSTR>(next_);
        std::memcpy(next_, text.c_str(), textBytes(text));
        next_ += textBytes(text);
        return placed;
    }

private:
    BYTE* next_;
};

void fillRecord(const PrinterRecord& printer, PRINTER_INFO_2W& record, TextPacker& texts) {
    record = PRINTER_INFO_2W{};
    record.pPrinterName = texts.put(printer.name);
    record.pShareName = texts.put(printer.shareName);
    record.pPortName = texts.put(printer.portName);
    record.pDriverName = texts.put(printer.driverName);
    record.pComment = texts.put(printer.comment);
    record.pLocation = texts.put(printer.location);
    record.pSepFile = texts.put(printer.sepFile);
    record.pPrintProcessor = texts.put(printer.printProcessor);
    record.pDatatype = texts.put(printer.datatype);
    record.pParameters = texts.put(printer.parameters);
    record.Attributes = printer.attributes | PRINTER_ATTRIBUTE_LOCAL;
    record.Priority = printer.priority;
    record.DefaultPriority = printer.defaultPriority;
    record.StartTime = printer.startTime;
    record.UntilTime = printer.untilTime;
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
    if (const DWORD error = checkEnumerationScope(flags, name); error != 0) {
        return failWith(error);
    }
    if (level != 2) {
        return failWith(ERROR_INVALID_LEVEL);
    }
    try {
        std::vector<PrinterRecord> printers;
        // Connections are other machines' printers: the local list has them all.
        if ((flags & (PRINTER_ENUM_LOCAL | PRINTER_ENUM_NAME)) != 0) {
            if (const DWORD error = SpoolerStore::with(
                    [&](SpoolerStore& store) { return store.printers(printers); });
                error != 0) {
                return failWith(error);
            }
        }
        std::size_t total = printers.size() * sizeof(PRINTER_INFO_2W);
        for (const PrinterRecord& printer : printers) {
            total += recordTextBytes(printer);
        }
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
        auto* records = reinterpret_cast<PRINTER_INFO_2W*>(buffer);
        TextPacker texts(buffer + printers.size() * sizeof(PRINTER_INFO_2W));
        for (std::size_t i = 0; i < printers.size(); ++i) {
            fillRecord(printers[i], records[i], texts);
        }
        *returned = static_cast<DWORD>(printers.size());
        return TRUE;
    } catch (...) {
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
            if (lookup != ERROR_FILE_NOT_FOUND) {
                return lookup; // kept as it is (or the store failed)
            }
            std::vector<PrinterRecord> printers;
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
