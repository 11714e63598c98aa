/*
 * Answers which printer drivers a queue uses or the store has installed, and installs staged ones.
 * Both queries fetch DriverRecords from the SpoolerStore and give them to packDrivers, which runs
 * the same packing code twice: once without a buffer to learn the size, once to fill the caller's
 * buffer. The level must have been checked with driverRecordBytes before packing. Installation
 * resolves a driver name, environment and optional INF path to a staged driver's id and installs
 * that; it returns an HRESULT, while the queries return FALSE and set the last error.
 */
#include "platform/spooler/PrinterDrivers.h"

#include "platform/WinError.h"
#include "platform/kernel/LastError.h"
#include "platform/kernel/WindowsPath.h"
#include "platform/machine/FaultInjection.h"
#include "platform/machine/SpoolerCallLog.h"
#include "platform/spooler/FormAdministration.h"
#include "platform/spooler/PrinterHandleObject.h"
#include "platform/spooler/PrinterInfoPacker.h"
#include "platform/spooler/SpoolerStore.h"

#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace win {
namespace {

using spooler::DriverRecord;
using spooler::PrinterHandleObject;
using spooler::PrinterInfoPacker;
using spooler::PrinterRecord;
using spooler::SpoolerStore;

// Lets a BOOL function set the last error and return in one statement.
BOOL failWith(DWORD error) noexcept {
    SetLastError(error);
    return FALSE;
}

// Returns 0 for a level that is not supported, which the callers use as their level check. A level
// added here also needs a case in packDriver, whose default branch packs level 6.
std::size_t driverRecordBytes(DWORD level) noexcept {
    switch (level) {
    case 1:
        return sizeof(DRIVER_INFO_1W);
    case 3:
        return sizeof(DRIVER_INFO_3W);
    case 6:
        return sizeof(DRIVER_INFO_6W);
    default:
        return 0;
    }
}

// A text, or null for an empty one where Windows answers none.
LPWSTR textOrNull(PrinterInfoPacker& packer, const std::u16string& text) {
    return text.empty() ? nullptr : packer.text(text);
}

// Each item ended by a zero, the list by one more; null for an empty list.
LPWSTR multiString(PrinterInfoPacker& packer, const std::vector<std::u16string>& items) {
    if (items.empty()) {
        return nullptr;
    }
    std::u16string joined;
    for (const std::u16string& item : items) {
        joined += item;
        joined += u'\0';
    }
    return packer.text(joined); // text() adds the list's final zero
}

// The fields levels 3 and 6 share, in their order.
template <class Record>
void packLevel3Fields(const DriverRecord& driver, Record& record, PrinterInfoPacker& packer) {
    record.cVersion = driver.version;
    record.pName = packer.text(driver.name);
    record.pEnvironment = packer.text(driver.environment);
    record.pDriverPath = packer.text(driver.driverPath);
    record.pDataFile = packer.text(driver.dataFile);
    record.pConfigFile = packer.text(driver.configFile);
    record.pHelpFile = packer.text(driver.helpFile);
    record.pDependentFiles = multiString(packer, driver.dependentFiles);
    record.pMonitorName = textOrNull(packer, driver.monitorName);
    record.pDefaultDataType = packer.text(driver.defaultDataType);
}

// One record and what it points to, through packer; the record is written
// only when there is a buffer (record not null).
void packDriver(DWORD level, const DriverRecord& driver, BYTE* record, PrinterInfoPacker& packer) {
    switch (level) {
    case 1: {
        const DRIVER_INFO_1W packed{packer.text(driver.name)};
        if (record != nullptr) {
            // The record is built in a local and copied, as the caller's byte buffer need not be
            // aligned for a structure with pointers.
            std::memcpy(record, &packed, sizeof packed);
        }
        return;
    }
    case 3: {
        DRIVER_INFO_3W packed{};
        packLevel3Fields(driver, packed, packer);
        if (record != nullptr) {
            std::memcpy(record, &packed, sizeof packed);
        }
        return;
    }
    // Level 6, the only other level driverRecordBytes accepts.
    default: {
        DRIVER_INFO_6W packed{};
        packLevel3Fields(driver, packed, packer);
        packed.pszzPreviousNames = multiString(packer, driver.previousNames);
        // FILETIME wants the low half first: 0x01DA000012345678 is split into 0x12345678 and
        // 0x01DA0000.
        packed.ftDriverDate = {static_cast<DWORD>(driver.driverDate),
                               static_cast<DWORD>(driver.driverDate >> 32)};
        packed.dwlDriverVersion = driver.driverVersion;
        packed.pszMfgName = packer.text(driver.manufacturer);
        packed.pszOEMUrl = packer.text(driver.oemUrl);
        packed.pszHardwareID = packer.text(driver.hardwareId);
        packed.pszProvider = packer.text(driver.provider);
        if (record != nullptr) {
            std::memcpy(record, &packed, sizeof packed);
        }
        return;
    }
    }
}

// Packs the drivers' records into buffer under the spooler's size protocol;
// 0 or the error to fail with.
DWORD packDrivers(DWORD level, const std::vector<DriverRecord>& drivers, LPBYTE buffer, DWORD size,
                  DWORD& needed) {
    const std::size_t fixed = driverRecordBytes(level);
    // The records form an array at the front of the buffer, with the texts of all drivers behind
    // it. At level 1 with 8-byte pointers, three drivers take 24 bytes of records, and the third
    // record sits at offset 16.
    const std::size_t recordsBytes = fixed * drivers.size();
    PrinterInfoPacker measure(nullptr, recordsBytes);
    for (const DriverRecord& driver : drivers) {
        packDriver(level, driver, nullptr, measure);
    }
    // With no drivers the size is 0 and the call succeeds even with a null buffer.
    const std::size_t total = drivers.empty() ? 0 : measure.used();
    // The size is reported in a DWORD, so a larger total is refused rather than cut short; needed
    // is then left unchanged.
    if (total > std::numeric_limits<DWORD>::max()) {
        return ERROR_NOT_ENOUGH_MEMORY;
    }
    // Set before the buffer is judged, so a caller that gets ERROR_INSUFFICIENT_BUFFER knows how
    // much to allocate for its next try.
    needed = static_cast<DWORD>(total);
    if (total == 0) {
        return 0;
    }
    if (buffer == nullptr || size < total) {
        return ERROR_INSUFFICIENT_BUFFER;
    }
    // Nothing is written until the whole answer is known to fit, so a buffer that is too small
    // stays untouched.
    PrinterInfoPacker packer(buffer, recordsBytes);
    for (std::size_t i = 0; i < drivers.size(); ++i) {
        packDriver(level, drivers[i], buffer + i * fixed, packer);
    }
    return 0;
}

// Null and empty both mean the machine's own environment, so the result is never empty.
// EnumPrinterDriversW relies on that when it uses an empty text for every environment.
std::u16string environmentOrLocal(LPCWSTR environment) {
    return environment != nullptr && *environment != 0 ? std::u16string(environment)
                                                       : std::u16string(kLocalDriverEnvironment);
}

HRESULT installFromPackage(LPCWSTR infPath, LPCWSTR driverName, LPCWSTR environment) {
    std::u16string inf;
    if (infPath != nullptr && *infPath != 0) {
        DWORD error = 0;
        // The path is brought to its full form before the store is asked, so the search does not
        // depend on how the caller wrote it. Without a path, inf stays empty and the driver name
        // and environment alone pick the package.
        inf = WindowsPath::fullForm(infPath, error);
        if (error != 0) {
            return HRESULT_FROM_WIN32(error);
        }
    }
    const std::u16string name = driverName;
    const std::u16string wanted = environmentOrLocal(environment);
    // Finding the staged driver and installing it share one use of the store, and a failed search
    // returns before anything is installed.
    const DWORD error = SpoolerStore::with([&](SpoolerStore& store) -> DWORD {
        std::int64_t id = 0;
        if (const DWORD found = store.stagedDriver(name, wanted, inf, id); found != 0) {
            return found;
        }
        return store.installDriver(id);
    });
    // An error of 0 becomes S_OK.
    return HRESULT_FROM_WIN32(error);
}

} // namespace

BOOL GetPrinterDriverW(HANDLE printer, LPWSTR environment, DWORD level, LPBYTE buffer, DWORD size,
                       DWORD* needed) noexcept {
    machine::enterSpoolerCall("GetPrinterDriverW");
    if (machine::failsByInjection(machine::FaultPoint::GetPrinterDriverW)) {
        return FALSE;
    }
    const std::shared_ptr<PrinterHandleObject> object = PrinterHandleObject::of(printer);
    if (object == nullptr) {
        return failWith(ERROR_INVALID_HANDLE);
    }
    if (needed == nullptr) {
        return failWith(ERROR_INVALID_PARAMETER);
    }
    if (driverRecordBytes(level) == 0) {
        return failWith(ERROR_INVALID_LEVEL);
    }
    try {
        const std::u16string wanted = environmentOrLocal(environment);
        // A list of one, so that packDrivers serves this call as well as the enumeration.
        std::vector<DriverRecord> drivers(1);
        if (const DWORD error = SpoolerStore::with([&](SpoolerStore& store) -> DWORD {
                PrinterRecord queue;
                // The handle holds only the queue's id, so the driver name is read anew on each
                // call and follows a change of driver made after the open.
                if (const DWORD read = store.queue(object->queue(), queue); read != 0) {
                    return read;
                }
                return store.installedDriver(queue.driverName, wanted, drivers.front());
            });
            error != 0) {
            return failWith(error);
        }
        // *needed is passed by reference and is filled in even when the buffer turns out too
        // small.
        const DWORD error = packDrivers(level, drivers, buffer, size, *needed);
        return error == 0 ? TRUE : failWith(error);
    } catch (...) {
        return failWith(ERROR_NOT_ENOUGH_MEMORY);
    }
}

BOOL EnumPrinterDriversW(LPWSTR name, LPWSTR environment, DWORD level, LPBYTE buffer, DWORD size,
                         DWORD* needed, DWORD* returned) noexcept {
    machine::enterSpoolerCall("EnumPrinterDriversW");
    if (machine::failsByInjection(machine::FaultPoint::EnumPrinterDriversW)) {
        return FALSE;
    }
    if (needed == nullptr || returned == nullptr) {
        return failWith(ERROR_INVALID_PARAMETER);
    }
    *returned = 0;
    if (name != nullptr && *name != 0) {
        return failWith(ERROR_INVALID_NAME); // no print servers on the emulated machine
    }
    if (driverRecordBytes(level) == 0) {
        return failWith(ERROR_INVALID_LEVEL);
    }
    try {
        std::u16string wanted = environmentOrLocal(environment);
        if (WindowsPath::equalIgnoringCase(wanted, u"all")) {
            // An empty environment asks installedDrivers for the drivers of all environments;
            // "ALL" and "all" are the same here.
            wanted.clear();
        }
        std::vector<DriverRecord> drivers;
        if (const DWORD error = SpoolerStore::with(
                [&](SpoolerStore& store) { return store.installedDrivers(wanted, drivers); });
            error != 0) {
            return failWith(error);
        }
        // On failure *returned stays at the 0 set above, while *needed may already hold the size
        // to allocate.
        if (const DWORD error = packDrivers(level, drivers, buffer, size, *needed); error != 0) {
            return failWith(error);
        }
        *returned = static_cast<DWORD>(drivers.size());
        return TRUE;
    } catch (...) {
        return failWith(ERROR_NOT_ENOUGH_MEMORY);
    }
}

HRESULT InstallPrinterDriverFromPackageW(LPCWSTR server, LPCWSTR infPath, LPCWSTR driverName,
                                         LPCWSTR environment, DWORD flags) noexcept {
    machine::enterSpoolerCall("InstallPrinterDriverFromPackageW");
    if (const DWORD injected =
            machine::takeInjectedFailure(machine::FaultPoint::InstallPrinterDriverFromPackageW);
        injected != 0) {
        return HRESULT_FROM_WIN32(injected);
    }
    // Flags 0 and 1 pass; 2 or 3 are refused because a bit other than IPDFP_COPY_ALL_FILES is set.
    if (driverName == nullptr || *driverName == 0 || (flags & ~IPDFP_COPY_ALL_FILES) != 0) {
        return E_INVALIDARG;
    }
    if (server != nullptr && *server != 0) {
        return HRESULT_FROM_WIN32(ERROR_INVALID_NAME);
    }
    // Installing a driver is for those who administer the print server, as
    // changing its forms is.
    if (const DWORD refused = spooler::formAdministrationError(nullptr); refused != 0) {
        return HRESULT_FROM_WIN32(refused);
    }
    try {
        return installFromPackage(infPath, driverName, environment);
    } catch (...) {
        return E_OUTOFMEMORY;
    }
}

} // namespace win
