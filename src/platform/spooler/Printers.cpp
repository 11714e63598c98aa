#include "platform/spooler/Printers.h"

#include "platform/WinError.h"
#include "platform/kernel/LastError.h"
#include "platform/machine/FaultInjection.h"
#include "platform/machine/SpoolerCallLog.h"
#include "platform/security/ThreadIdentity.h"
#include "platform/spooler/PrinterHandles.h"
#include "platform/spooler/PrinterInfoPacker.h"
#include "platform/spooler/QueueDevMode.h"
#include "platform/spooler/SpoolerStore.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <vector>

namespace win {
namespace {

using spooler::PrinterInfoPacker;
using spooler::PrinterRecord;
using spooler::QueueDevMode;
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

// One record and what it points to, through packer; the record is written
// only when there is a buffer.
void packRecord(const PrinterRecord& printer, PRINTER_INFO_2W* record, PrinterInfoPacker& packer) {
    const std::vector<BYTE> devMode =
        printer.devMode.empty() ? QueueDevMode::defaultFor(printer.name) : printer.devMode;
    PRINTER_INFO_2W packed{};
    packed.pPrinterName = packer.text(printer.name);
    packed.pShareName = packer.text(printer.shareName);
    packed.pPortName = packer.text(printer.portName);
    packed.pDriverName = packer.text(printer.driverName);
    packed.pComment = packer.text(printer.comment);
    packed.pLocation = packer.text(printer.location);
    packed.pDevMode = reinterpret_cast<DEVMODEW*>(packer.bytes(devMode));
    packed.pSepFile = packer.text(printer.sepFile);
    packed.pPrintProcessor = packer.text(printer.printProcessor);
    packed.pDatatype = packer.text(printer.datatype);
    packed.pParameters = packer.text(printer.parameters);
    packed.Attributes = printer.attributes | PRINTER_ATTRIBUTE_LOCAL;
    packed.Priority = printer.priority;
    packed.DefaultPriority = printer.defaultPriority;
    packed.StartTime = printer.startTime;
    packed.UntilTime = printer.untilTime;
    packed.Status = printer.status;
    if (record != nullptr) {
        std::memcpy(record, &packed, sizeof packed);
    }
}

// The level-4 record of a local printer: its name, no server.
void packRecord(const PrinterRecord& printer, PRINTER_INFO_4W* record, PrinterInfoPacker& packer) {
    const PRINTER_INFO_4W packed{packer.text(printer.name), nullptr,
                                 printer.attributes | PRINTER_ATTRIBUTE_LOCAL};
    if (record != nullptr) {
        std::memcpy(record, &packed, sizeof packed);
    }
}

BOOL failWith(DWORD error) noexcept {
    SetLastError(error);
    return FALSE;
}

// The records of Record for the printers into buffer, by EnumPrintersW's
// size protocol.
template <class Record>
BOOL packPrinters(const std::vector<PrinterRecord>& printers, LPBYTE buffer, DWORD size,
                  DWORD* needed, DWORD* returned) {
    const std::size_t recordBytes = printers.size() * sizeof(Record);
    PrinterInfoPacker measure(nullptr, recordBytes);
    for (const PrinterRecord& printer : printers) {
        packRecord(printer, static_cast<Record*>(nullptr), measure);
    }
    const std::size_t total = printers.empty() ? 0 : measure.used();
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
    auto* records = reinterpret_cast<Record*>(buffer);
    PrinterInfoPacker packer(buffer, recordBytes);
    for (std::size_t i = 0; i < printers.size(); ++i) {
        packRecord(printers[i], records + i, packer);
    }
    *returned = static_cast<DWORD>(printers.size());
    return TRUE;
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
    if (level != 2 && level != 4) {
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
        return level == 2 ? packPrinters<PRINTER_INFO_2W>(printers, buffer, size, needed, returned)
                          : packPrinters<PRINTER_INFO_4W>(printers, buffer, size, needed, returned);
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
