// Printer: the queue's separator page, its V4 identity in printer data and
// its global default device mode (printer information level 8).
#include "printing/Printer.h"

#include "errors/CPException.h"
#include "logging/DebugLoggingCategories.h"
#include "values/ByteBuffer.h"

#include <cstring>

namespace {

constexpr win::WORD kDummySpecVersion = 0x0401;

} // namespace

// Reads level 2 and tests whether a separator file is named. A failed or short answer counts as
// none selected.
bool Printer::IsMSSeparatorPageSelected() const {
    ByteBuffer block;
    if (!GetPrinterInfo(handle_, 2, block, NO_FAILURE_EXPECTED) ||
        block.size() < sizeof(win::PRINTER_INFO_2W)) {
        return false;
    }
    win::PRINTER_INFO_2W info{};
    std::memcpy(&info, block.data(), sizeof info);
    // Both a null pointer and an empty string mean no separator page, and the null test must come
    // first. The string is read while block is still alive.
    return info.pSepFile != nullptr && info.pSepFile[0] != 0;
}

CXString Printer::GetV4GuidPrinterNameByReverseEngineering(win::HANDLE printer) {
    try {
        // Through a non-owning object: the caller's handle stays open.
        const Printer queue(printer);
        return queue.GetPrinterDataString(GetPrinterDriverDataKeyName(), u"V4_GUID_Printer_Name");
    } catch (const CPException& caught) {
        CPException::reportAndProcessCaughtException(
            caught,
            DebugContextReference(__FILE__, __LINE__,
                                  "Printer::GetV4GuidPrinterNameByReverseEngineering",
                                  KC_UTILDLL | KC_ERR),
            "");
        // A reported exception yields an empty name, so callers have no exception of this type to
        // handle.
        return CXString();
    }
}

bool Printer::IsOemDmPresentInSystemDefaultDevmode() const {
    ByteBuffer block;
    if (!GetPrinterInfo(handle_, 8, block, NO_FAILURE_EXPECTED) ||
        block.size() < sizeof(win::PRINTER_INFO_8W)) {
        return false;
    }
    win::PRINTER_INFO_8W info{};
    std::memcpy(&info, block.data(), sizeof info);
    // dmDriverExtra counts the driver's private bytes that follow the public part of the device
    // mode; 0 means there are none. The pointer is null when the queue has no global default.
    return info.pDevMode != nullptr && info.pDevMode->dmDriverExtra != 0;
}

win::DWORD Printer::GetSizeOfSystemDefaultDevmode() const {
    ByteBuffer block;
    GetPrinterInfo(handle_, 8, block, NO_FAILURE_EXPECTED);
    // This is the length of the whole level 8 block, the leading PRINTER_INFO_8W structure
    // included, and not the device mode's own dmSize plus dmDriverExtra.
    return static_cast<win::DWORD>(block.size());
}

bool Printer::SetDummySystemDefaultDevmode(win::HANDLE printer) {
    // Everything but the version and size stays zero, so dmFields marks no setting as present and
    // dmDriverExtra announces no private data.
    win::DEVMODEW dummy{};
    dummy.dmSpecVersion = kDummySpecVersion;
    dummy.dmSize = sizeof(win::DEVMODEW);
    if (!IsValidHandle(printer)) {
        return false;
    }
    // The structure merely points at the local dummy, which therefore has to live until
    // SetPrinterW returns.
    win::PRINTER_INFO_8W info{&dummy};
    return win::SetPrinterW(printer, 8, reinterpret_cast<win::BYTE*>(&info), 0) != 0;
}
