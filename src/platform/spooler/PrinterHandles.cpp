#include "platform/spooler/PrinterHandles.h"

#include "platform/WinError.h"
#include "platform/kernel/HandleTable.h"
#include "platform/kernel/LastError.h"
#include "platform/machine/FaultInjection.h"
#include "platform/machine/SpoolerCallLog.h"
#include "platform/registry/RegistryText.h"
#include "platform/spooler/SpoolerStore.h"

#include <cstring>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <vector>

namespace win {

namespace {

using spooler::PrinterRecord;
using spooler::SpoolerStore;

class PrinterHandleObject final : public HandleObject {
public:
    static constexpr HandleKind kKind = HandleKind::Printer;
    explicit PrinterHandleObject(std::string folded)
        : HandleObject(kKind), folded_(std::move(folded)) {}
    const std::string& folded() const noexcept { return folded_; }

private:
    std::string folded_; // the printer's name as the store compares names
};

BOOL failWith(DWORD error) noexcept {
    SetLastError(error);
    return FALSE;
}

// The store's record of the printer whose folded name is given; error says
// why there is none.
std::optional<PrinterRecord> findPrinter(const std::string& folded, DWORD& error) {
    std::vector<PrinterRecord> printers;
    error = SpoolerStore::with([&](SpoolerStore& store) { return store.printers(printers); });
    if (error != 0) {
        return std::nullopt;
    }
    for (PrinterRecord& printer : printers) {
        if (registry::foldedName(printer.name) == folded) {
            return std::move(printer);
        }
    }
    error = ERROR_INVALID_PRINTER_NAME;
    return std::nullopt;
}

DWORD textBytes(const std::u16string& text) noexcept {
    return static_cast<DWORD>((text.size() + 1) * sizeof(WCHAR));
}

} // namespace

BOOL OpenPrinterW(LPWSTR printerName, HANDLE* printer, PRINTER_DEFAULTSW*) noexcept {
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
    try {
        const std::string folded = registry::foldedName(printerName);
        DWORD error = 0;
        if (!findPrinter(folded, error)) {
            return failWith(error);
        }
        *printer =
            HandleTable::process().addAs<HANDLE>(std::make_shared<PrinterHandleObject>(folded));
        return *printer != nullptr ? TRUE : failWith(ERROR_NOT_ENOUGH_MEMORY);
    } catch (const std::bad_alloc&) {
        return failWith(ERROR_NOT_ENOUGH_MEMORY);
    }
}

BOOL ClosePrinter(HANDLE printer) noexcept {
    machine::enterSpoolerCall("ClosePrinter");
    return HandleTable::process().remove<PrinterHandleObject>(printer) != nullptr
               ? TRUE
               : failWith(ERROR_INVALID_HANDLE);
}

BOOL GetPrinterW(HANDLE printer, DWORD level, LPBYTE buffer, DWORD size, DWORD* needed) noexcept {
    machine::enterSpoolerCall("GetPrinterW");
    if (machine::failsByInjection(machine::FaultPoint::GetPrinterW)) {
        return FALSE;
    }
    const std::shared_ptr<PrinterHandleObject> object =
        HandleTable::process().find<PrinterHandleObject>(printer);
    if (object == nullptr) {
        return failWith(ERROR_INVALID_HANDLE);
    }
    if (needed == nullptr) {
        return failWith(ERROR_INVALID_PARAMETER);
    }
    if (level != 4) {
        return failWith(ERROR_INVALID_LEVEL);
    }
    try {
        DWORD error = 0;
        const std::optional<PrinterRecord> found = findPrinter(object->folded(), error);
        if (!found) {
            return failWith(error);
        }
        *needed = static_cast<DWORD>(sizeof(PRINTER_INFO_4W)) + textBytes(found->name);
        if (buffer == nullptr || size < *needed) {
            return failWith(ERROR_INSUFFICIENT_BUFFER);
        }
        auto* name = reinterpret_cast<LPWSTR>(buffer + sizeof(PRINTER_INFO_4W));
        std::memcpy(name, found->name.c_str(), textBytes(found->name));
        PRINTER_INFO_4W record{name, nullptr, found->attributes | PRINTER_ATTRIBUTE_LOCAL};
        std::memcpy(buffer, &record, sizeof record);
        return TRUE;
    } catch (const std::bad_alloc&) {
        return failWith(ERROR_NOT_ENOUGH_MEMORY);
    }
}

} // namespace win
