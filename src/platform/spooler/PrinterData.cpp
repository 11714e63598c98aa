/*
 * Reads, stores and deletes named values of a print queue in the spooler store. Each call logs
 * itself, lets an injected failure end it, turns the handle into its PrinterHandleObject, checks
 * the parameters and only then works in the store by the queue's id. Reading needs just an open
 * printer handle; storing and deleting go through administeringHandle, which also asks for the
 * right to administer. Errors are returned, and the last error is not set here.
 */
#include "platform/spooler/PrinterData.h"

#include "platform/WinError.h"
#include "platform/machine/FaultInjection.h"
#include "platform/machine/SpoolerCallLog.h"
#include "platform/spooler/PrinterAccess.h"
#include "platform/spooler/PrinterHandleObject.h"
#include "platform/spooler/SpoolerStore.h"

#include <memory>

namespace win {
namespace {

using spooler::PrinterHandleObject;
using spooler::SpoolerStore;

// An empty value name passes, since only a null one is refused; the key must be non-null and
// non-empty.
bool isValidName(LPCWSTR keyName, LPCWSTR valueName) noexcept {
    return keyName != nullptr && *keyName != 0 && valueName != nullptr;
}

// The handle's object when it may change the queue's data; error says why not.
std::shared_ptr<PrinterHandleObject> administeringHandle(HANDLE printer, DWORD& error) noexcept {
    std::shared_ptr<PrinterHandleObject> object = PrinterHandleObject::of(printer);
    if (object == nullptr) {
        error = ERROR_INVALID_HANDLE;
    } else if (!object->allows(PRINTER_ACCESS_ADMINISTER)) {
        error = ERROR_ACCESS_DENIED;
        // Callers test only the pointer, so a handle without the right must come back as null,
        // just as an invalid one does.
        object.reset();
    }
    return object;
}

} // namespace

DWORD GetPrinterDataExW(HANDLE printer, LPCWSTR keyName, LPCWSTR valueName, DWORD* type,
                        LPBYTE data, DWORD size, DWORD* needed) noexcept {
    machine::enterSpoolerCall("GetPrinterDataExW");
    if (const DWORD injected = machine::takeInjectedFailure(machine::FaultPoint::GetPrinterDataExW);
        injected != 0) {
        return injected;
    }
    const std::shared_ptr<PrinterHandleObject> object = PrinterHandleObject::of(printer);
    if (object == nullptr) {
        return ERROR_INVALID_HANDLE;
    }
    if (!isValidName(keyName, valueName) || needed == nullptr) {
        return ERROR_INVALID_PARAMETER;
    }
    try {
        DWORD storedType = 0;
        DWORD storedSize = 0;
        const DWORD error = SpoolerStore::with([&](SpoolerStore& store) {
            // Null data counts as no room whatever size says: with size 64 and a stored value of
            // 10 bytes the answer is ERROR_MORE_DATA with *needed 10.
            return store.printerData(object->queue(), keyName, valueName, storedType, data,
                                     data == nullptr ? 0 : size, storedSize);
        });
        // On any other error *needed and *type keep what the caller had in them.
        if (error == 0 || error == ERROR_MORE_DATA) {
            *needed = storedSize;
            if (type != nullptr) {
                *type = storedType;
            }
        }
        return error;
    } catch (...) {
        // The function is noexcept, so an exception that got past this point would end the
        // process.
        return ERROR_NOT_ENOUGH_MEMORY;
    }
}

DWORD SetPrinterDataExW(HANDLE printer, LPCWSTR keyName, LPCWSTR valueName, DWORD type, LPBYTE data,
                        DWORD size) noexcept {
    machine::enterSpoolerCall("SetPrinterDataExW");
    if (const DWORD injected = machine::takeInjectedFailure(machine::FaultPoint::SetPrinterDataExW);
        injected != 0) {
        return injected;
    }
    DWORD error = 0;
    // The handle and its rights are judged before the names, so a null key on a handle without the
    // right answers ERROR_ACCESS_DENIED.
    const std::shared_ptr<PrinterHandleObject> object = administeringHandle(printer, error);
    if (object == nullptr) {
        return error;
    }
    // Null data with size 0 is let through, which is how a value of zero bytes is stored.
    if (!isValidName(keyName, valueName) || (data == nullptr && size != 0)) {
        return ERROR_INVALID_PARAMETER;
    }
    try {
        return SpoolerStore::with([&](SpoolerStore& store) {
            return store.setPrinterData(object->queue(), keyName, valueName, type, data, size);
        });
    } catch (...) {
        return ERROR_NOT_ENOUGH_MEMORY;
    }
}

DWORD DeletePrinterDataExW(HANDLE printer, LPCWSTR keyName, LPCWSTR valueName) noexcept {
    machine::enterSpoolerCall("DeletePrinterDataExW");
    if (const DWORD injected =
            machine::takeInjectedFailure(machine::FaultPoint::DeletePrinterDataExW);
        injected != 0) {
        return injected;
    }
    DWORD error = 0;
    const std::shared_ptr<PrinterHandleObject> object = administeringHandle(printer, error);
    if (object == nullptr) {
        return error;
    }
    if (!isValidName(keyName, valueName)) {
        return ERROR_INVALID_PARAMETER;
    }
    try {
        return SpoolerStore::with([&](SpoolerStore& store) {
            return store.deletePrinterData(object->queue(), keyName, valueName);
        });
    } catch (...) {
        return ERROR_NOT_ENOUGH_MEMORY;
    }
}

} // namespace win
