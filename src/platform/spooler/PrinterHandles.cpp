/*
 * Opens and closes printer handles and reads or changes the queue behind them. OpenPrinterW sorts
 * a name into transceiver, connection or stored queue; for a stored queue it puts a
 * PrinterHandleObject with the queue's id and the granted rights into the process's handle table.
 * Later calls find that object, check its rights and go to the SpoolerStore by id, so they see the
 * queue's present state. GetPrinterW packs the record twice, first to measure and then to write,
 * and SetPrinterW lays the caller's fields over the stored record or replaces just the device
 * mode.
 */
#include "platform/spooler/PrinterHandles.h"

#include "platform/WinError.h"
#include "platform/kernel/HandleTable.h"
#include "platform/kernel/LastError.h"
#include "platform/kernel/WindowsPath.h"
#include "platform/machine/FaultInjection.h"
#include "platform/machine/SpoolerCallLog.h"
#include "platform/security/DescriptorBytes.h"
#include "platform/spooler/DriverDevMode.h"
#include "platform/spooler/PortTransceiver.h"
#include "platform/spooler/PrinterConnections.h"
#include "platform/spooler/PrinterDrivers.h"
#include "platform/spooler/PrinterHandleObject.h"
#include "platform/spooler/PrinterInfoPacker.h"
#include "platform/spooler/QueueDevMode.h"
#include "platform/spooler/SpoolerStore.h"

#include <cstddef>
#include <cstring>
#include <limits>
#include <memory>
#include <new>
#include <string>
#include <vector>

namespace win {

namespace {

using spooler::PrinterAccess;
using spooler::PrinterHandleObject;
using spooler::PrinterInfoPacker;
using spooler::PrinterRecord;
using spooler::QueueDevMode;
using spooler::SpoolerStore;

BOOL failWith(DWORD error) noexcept {
    SetLastError(error);
    return FALSE;
}

// Fills printer from the store; 0 or the error to fail with.
DWORD readQueue(std::int64_t id, PrinterRecord& printer) {
    return SpoolerStore::with([&](SpoolerStore& store) { return store.queue(id, printer); });
}

// Returns 0 for a level that is not supported. The levels must match the cases of packLevel, whose
// default branch packs level 8.
std::size_t recordBytes(DWORD level) noexcept {
    switch (level) {
    case 2:
        return sizeof(PRINTER_INFO_2W);
    case 4:
        return sizeof(PRINTER_INFO_4W);
    case 5:
        return sizeof(PRINTER_INFO_5W);
    case 8:
        return sizeof(PRINTER_INFO_8W);
    default:
        return 0;
    }
}

// The level's record and what it points to, through packer; the record is
// written only when the packer has a buffer.
void packLevel(DWORD level, const PrinterRecord& printer, bool withSecurity, BYTE* buffer,
               PrinterInfoPacker& packer) {
    // A queue without a stored device mode answers a default one made from its name, so levels 2
    // and 8 have one to pack in either case.
    const std::vector<BYTE> devMode =
        printer.devMode.empty() ? QueueDevMode::defaultFor(printer.name) : printer.devMode;
    // The local bit is added to each answer here, and setLevel2 takes it out again, so reading a
    // record and writing it back does not store it.
    const DWORD attributes = printer.attributes | PRINTER_ATTRIBUTE_LOCAL;
    switch (level) {
    case 2: {
        PRINTER_INFO_2W record{};
        record.pPrinterName = packer.text(printer.name);
        record.pShareName = packer.text(printer.shareName);
        record.pPortName = packer.text(printer.portName);
        record.pDriverName = packer.text(printer.driverName);
        record.pComment = packer.text(printer.comment);
        record.pLocation = packer.text(printer.location);
        record.pDevMode = reinterpret_cast<DEVMODEW*>(packer.bytes(devMode));
        record.pSepFile = packer.text(printer.sepFile);
        record.pPrintProcessor = packer.text(printer.printProcessor);
        record.pDatatype = packer.text(printer.datatype);
        record.pParameters = packer.text(printer.parameters);
        // Without the right to read it, the descriptor pointer stays null and its bytes are not
        // counted in the size either. The measuring and the writing pass must therefore be given
        // the same withSecurity.
        if (withSecurity) {
            record.pSecurityDescriptor = packer.bytes(
                printer.security.empty() ? PrinterAccess::defaultDescriptor() : printer.security);
        }
        record.Attributes = attributes;
        record.Priority = printer.priority;
        record.DefaultPriority = printer.defaultPriority;
        record.StartTime = printer.startTime;
        record.UntilTime = printer.untilTime;
        record.Status = printer.status;
        if (buffer != nullptr) {
            // Copied from a local, since the caller's byte buffer need not be aligned for the
            // structure.
            std::memcpy(buffer, &record, sizeof record);
        }
        return;
    }
    case 4: {
        // The null is the server name, as the queue is on this machine. Braced initialisers are
        // evaluated left to right, so texts are packed in field order.
        const PRINTER_INFO_4W record{packer.text(printer.name), nullptr, attributes};
        if (buffer != nullptr) {
            std::memcpy(buffer, &record, sizeof record);
        }
        return;
    }
    case 5: {
        // The time-outs are those Windows reports for a local queue.
        const PRINTER_INFO_5W record{packer.text(printer.name), packer.text(printer.portName),
                                     attributes, 15000, 45000};
        if (buffer != nullptr) {
            std::memcpy(buffer, &record, sizeof record);
        }
        return;
    }
    // Level 8, the only level left once GetPrinterW has checked it with recordBytes.
    default: {
        const PRINTER_INFO_8W record{reinterpret_cast<DEVMODEW*>(packer.bytes(devMode))};
        if (buffer != nullptr) {
            std::memcpy(buffer, &record, sizeof record);
        }
        return;
    }
    }
}

// The bytes of a caller's device mode, private part included; empty when
// its sizes are not those of a DEVMODEW.
std::vector<BYTE> devModeBytes(const DEVMODEW* devMode) {
    if (devMode == nullptr || !QueueDevMode::hasValidSize(devMode->dmSize)) {
        return {};
    }
    const auto* bytes = reinterpret_cast<const BYTE*>(devMode);
    // The private part follows directly after dmSize bytes: a dmSize of 220 with a dmDriverExtra
    // of 36 gives 256 bytes. The caller must have that many readable behind the pointer.
    return std::vector<BYTE>(bytes, bytes + devMode->dmSize + devMode->dmDriverExtra);
}

// Starts from the stored record, so what info cannot express, or leaves null where null means no
// change, keeps its value. Name, device mode and security descriptor are kept when null; the other
// texts become empty. All checks come before updateQueue, so a refused call leaves the queue as it
// was.
DWORD setLevel2(const PrinterHandleObject& handle, const PRINTER_INFO_2W& info) {
    auto text = [](LPCWSTR value) { return value != nullptr ? std::u16string(value) : u""; };
    PrinterRecord printer;
    if (const DWORD error = readQueue(handle.queue(), printer); error != 0) {
        return error;
    }
    if (info.pPrinterName != nullptr) {
        printer.name = info.pPrinterName;
    }
    printer.shareName = text(info.pShareName);
    printer.portName = text(info.pPortName);
    const std::u16string driverName = text(info.pDriverName);
    // Must be worked out before the next line overwrites the stored name. A change of case alone
    // is not a switch, so "Generic Text" to "GENERIC TEXT" keeps the device mode.
    const bool switchesDriver = !WindowsPath::equalIgnoringCase(driverName, printer.driverName);
    printer.driverName = driverName;
    printer.comment = text(info.pComment);
    printer.location = text(info.pLocation);
    printer.sepFile = text(info.pSepFile);
    printer.printProcessor = text(info.pPrintProcessor);
    printer.datatype = text(info.pDatatype);
    printer.parameters = text(info.pParameters);
    printer.attributes = info.Attributes & ~PRINTER_ATTRIBUTE_LOCAL;
    printer.priority = info.Priority;
    printer.defaultPriority = info.DefaultPriority;
    printer.startTime = info.StartTime;
    printer.untilTime = info.UntilTime;
    // A malformed device mode fails the call even when the driver is switched too, although a
    // well-formed one would then be replaced by the new driver's default.
    if (info.pDevMode != nullptr) {
        printer.devMode = devModeBytes(info.pDevMode);
        if (printer.devMode.empty()) {
            return ERROR_INVALID_PARAMETER;
        }
    }
    if (info.pSecurityDescriptor != nullptr) {
        // Asked for on top of the administer right that SetPrinterW has checked. A caller that
        // read the record and writes it back without WRITE_DAC has to set the descriptor pointer
        // to null first.
        if (!handle.allows(WRITE_DAC)) {
            return ERROR_ACCESS_DENIED;
        }
        const std::optional<DescriptorModel> model =
            DescriptorBytes::parseInMemory(info.pSecurityDescriptor);
        if (!model) {
            return ERROR_INVALID_SECURITY_DESCR;
        }
        // Stored in self-relative form, one block of bytes without pointers into the caller's
        // memory.
        printer.security = DescriptorBytes::buildSelfRelative(*model);
    }
    return SpoolerStore::with([&](SpoolerStore& store) -> DWORD {
        if (switchesDriver) {
            // A queue takes only an installed driver, and with it the driver's
            // default device mode: a device mode of the old driver does not
            // fit the new one.
            spooler::DriverRecord driver;
            if (const DWORD error =
                    store.installedDriver(printer.driverName, kLocalDriverEnvironment, driver);
                error != 0) {
                return error;
            }
            // Replaces whatever device mode was set above, be it the stored one or the caller's.
            printer.devMode = spooler::driverDefaultDevMode(printer.name, driver);
        }
        return store.updateQueue(handle.queue(), printer);
    });
}

// Unlike at level 2, a null device mode is an error here, because there is nothing else to set.
DWORD setLevel8(const PrinterHandleObject& handle, const PRINTER_INFO_8W& info) {
    const std::vector<BYTE> devMode = devModeBytes(info.pDevMode);
    if (devMode.empty()) {
        return ERROR_INVALID_PARAMETER;
    }
    return SpoolerStore::with(
        [&](SpoolerStore& store) { return store.setQueueDevMode(handle.queue(), devMode); });
}

} // namespace

BOOL OpenPrinterW(LPWSTR printerName, HANDLE* printer, PRINTER_DEFAULTSW* defaults) noexcept {
    machine::enterSpoolerCall("OpenPrinterW");
    if (machine::failsByInjection(machine::FaultPoint::OpenPrinterW)) {
        return FALSE;
    }
    if (printer == nullptr) {
        return failWith(ERROR_INVALID_PARAMETER);
    }
    *printer = nullptr;
    if (printerName == nullptr || *printerName == 0) {
        return failWith(ERROR_INVALID_PRINTER_NAME);
    }
    // The special kinds of name are recognised first and never reach the queue lookup. Their
    // handles are not PrinterHandleObjects, which is why ClosePrinter and GetPrinterW have
    // separate paths for them.
    if (spooler::isTransceiveName(printerName)) {
        const DWORD error = spooler::openTransceiver(printerName, *printer);
        return error == 0 ? TRUE : failWith(error);
    }
    if (spooler::isConnectionName(printerName)) {
        const DWORD error = spooler::openConnection(printerName, *printer);
        return error == 0 ? TRUE : failWith(error);
    }
    try {
        std::int64_t queue = 0;
        std::vector<BYTE> security;
        // The id and the security descriptor come from one lookup, so the access check below is
        // made against the very queue the handle will name.
        if (const DWORD error = SpoolerStore::with([&](SpoolerStore& store) {
                return store.queueAccess(printerName, queue, security);
            });
            error != 0) {
            return failWith(error);
        }
        ACCESS_MASK granted = 0;
        const ACCESS_MASK desired = defaults != nullptr ? defaults->DesiredAccess : 0;
        // What is granted here is fixed for the life of the handle; a later change of the queue's
        // security does not alter the rights of handles already open.
        if (const DWORD error = PrinterAccess::check(security, desired, granted); error != 0) {
            return failWith(error);
        }
        *printer = HandleTable::process().addAs<HANDLE>(
            std::make_shared<PrinterHandleObject>(queue, granted));
        // A null value means the handle table took no entry.
        return *printer != nullptr ? TRUE : failWith(ERROR_NOT_ENOUGH_MEMORY);
    } catch (...) {
        return failWith(ERROR_NOT_ENOUGH_MEMORY);
    }
}

BOOL ClosePrinter(HANDLE printer) noexcept {
    machine::enterSpoolerCall("ClosePrinter");
    // Each kind of handle is tried in turn, stopping at the first that knows the value. Removal
    // drops only the table's reference, so a call on another thread that has already found the
    // object can finish with it.
    return HandleTable::process().remove<PrinterHandleObject>(printer) != nullptr ||
                   spooler::closeTransceiver(printer) || spooler::closeConnection(printer)
               ? TRUE
               : failWith(ERROR_INVALID_HANDLE);
}

BOOL GetPrinterW(HANDLE printer, DWORD level, LPBYTE buffer, DWORD size, DWORD* needed) noexcept {
    machine::enterSpoolerCall("GetPrinterW");
    if (machine::failsByInjection(machine::FaultPoint::GetPrinterW)) {
        return FALSE;
    }
    const std::shared_ptr<PrinterHandleObject> object = PrinterHandleObject::of(printer);
    if (object == nullptr) {
        // A connection handle is passed on before needed and level are checked here, so
        // getConnectionPrinter receives both as the caller gave them.
        return spooler::isConnectionHandle(printer)
                   ? spooler::getConnectionPrinter(printer, level, buffer, size, needed)
                   : failWith(ERROR_INVALID_HANDLE);
    }
    if (needed == nullptr) {
        return failWith(ERROR_INVALID_PARAMETER);
    }
    const std::size_t fixed = recordBytes(level);
    if (fixed == 0) {
        return failWith(ERROR_INVALID_LEVEL);
    }
    try {
        PrinterRecord found;
        // Read once and used for both passes, so the measured size still holds if the queue
        // changes in between.
        if (const DWORD error = readQueue(object->queue(), found); error != 0) {
            return failWith(error);
        }
        const bool withSecurity = object->allows(READ_CONTROL);
        // Without a buffer the packer only counts, beginning after the fixed record.
        PrinterInfoPacker measure(nullptr, fixed);
        packLevel(level, found, withSecurity, nullptr, measure);
        if (measure.used() > std::numeric_limits<DWORD>::max()) {
            return failWith(ERROR_NOT_ENOUGH_MEMORY);
        }
        *needed = static_cast<DWORD>(measure.used());
        // *needed is already set, so the caller can allocate and call again. If 600 bytes are
        // needed, a size of 599 fails and 600 succeeds.
        if (buffer == nullptr || size < *needed) {
            return failWith(ERROR_INSUFFICIENT_BUFFER);
        }
        PrinterInfoPacker packer(buffer, fixed);
        packLevel(level, found, withSecurity, buffer, packer);
        return TRUE;
    } catch (...) {
        return failWith(ERROR_NOT_ENOUGH_MEMORY);
    }
}

BOOL SetPrinterW(HANDLE printer, DWORD level, LPBYTE block, DWORD command) noexcept {
    machine::enterSpoolerCall("SetPrinterW");
    if (machine::failsByInjection(machine::FaultPoint::SetPrinterW)) {
        return FALSE;
    }
    const std::shared_ptr<PrinterHandleObject> object = PrinterHandleObject::of(printer);
    if (object == nullptr) {
        return failWith(ERROR_INVALID_HANDLE);
    }
    if (level != 2 && level != 8) {
        return failWith(ERROR_INVALID_LEVEL);
    }
    // Only changes to the queue's settings are taken; a command other than 0 is refused.
    if (command != 0) {
        return failWith(ERROR_INVALID_PRINTER_COMMAND);
    }
    if (block == nullptr) {
        return failWith(ERROR_INVALID_PARAMETER);
    }
    // Covers both levels, so the setters need not ask for this right again.
    if (!object->allows(PRINTER_ACCESS_ADMINISTER)) {
        return failWith(ERROR_ACCESS_DENIED);
    }
    try {
        DWORD error = 0;
        if (level == 2) {
            PRINTER_INFO_2W info;
            // Copied out because block need not be aligned; the pointers inside still refer to the
            // caller's memory, which must stay valid until the call returns.
            std::memcpy(&info, block, sizeof info);
            error = setLevel2(*object, info);
        } else {
            PRINTER_INFO_8W info;
            std::memcpy(&info, block, sizeof info);
            error = setLevel8(*object, info);
        }
        return error == 0 ? TRUE : failWith(error);
    } catch (...) {
        return failWith(ERROR_NOT_ENOUGH_MEMORY);
    }
}

} // namespace win
