// Printer: the queue's facts, its PRINTER_INFO blocks of any level.
#include "printing/Printer.h"

#include "errors/ExceptionClasses.h"
#include "platform/WinError.h"
#include "platform/kernel/LastError.h"
#include "values/ByteBuffer.h"

#include <cstring>

namespace {

constexpr win::DWORD kLevel5 = 5;

// The record at the start of a block, copied out (the block's bytes need not
// be aligned for it); false when the block is too short to hold it.
template <class Record>
bool recordOf(const ByteBuffer& block, Record& record) noexcept {
    if (block.size() < sizeof(Record)) {
        return false;
    }
    std::memcpy(&record, block.data(), sizeof record);
    return true;
}

} // namespace

// Fetches a block of the given level, which starts with that level's record and carries the
// strings its pointers lead to. The block is resized here, and its contents count only when the
// result is true. Success also resets the thread's last error to 0.
bool Printer::GetPrinterInfo(win::HANDLE printer, win::DWORD level, ByteBuffer& block,
                             AssertionPolicyEnum /*policy: no behaviour rides on it*/) {
    if (!IsValidHandle(printer)) {
        return false;
    }
    block.clear();
    win::DWORD needed = 0;
    if (!win::GetPrinterW(printer, level, nullptr, 0, &needed) && needed == 0) {
        // Only a spooler that rejects level 5 itself leads to the conversion from level 2; with
        // other errors the call fails and leaves the last error for the caller to read.
        if (level == kLevel5 && win::GetLastError() == win::ERROR_INVALID_LEVEL) {
            return GetPrinterInfo2AndConvertToPrinterInfo5(printer, block);
        }
        return false;
    }
    // The size asked for, then once more when the spooler reports a new one
    // in between.
    for (int attempt = 0; attempt < 2; ++attempt) {
        win::SetLastError(0);
        block.assign(needed, 0);
        const win::DWORD size = needed;
        if (win::GetPrinterW(printer, level, block.data(), size, &needed)) {
            win::SetLastError(0);
            return true;
        }
        // An unchanged size means that the buffer was not the problem, so another try would not
        // help. If 300 bytes were offered and 340 are reported, the second and last round
        // allocates 340.
        if (needed == size) {
            return false;
        }
    }
    return false;
}

bool Printer::GetPrinterInfo(win::DWORD level, ByteBuffer& block) const {
    return GetPrinterInfo(handle_, level, block, NO_FAILURE_EXPECTED);
}

// The temporary Printer lasts until the block is filled; a failure to open the queue becomes false
// instead of an exception.
bool Printer::GetPrinterInfo(const win::WCHAR* queueName, win::DWORD level, ByteBuffer& block) {
    try {
        Printer temporary;
        temporary.CreateHandle(queueName);
        return GetPrinterInfo(temporary.handle_, level, block, NO_FAILURE_EXPECTED);
    } catch (const CPExceptionPrinterFailure&) {
        return false;
    }
}

// Builds a level-5 block from level 2 for a spooler that does not know level 5. Its caller reaches
// it only with a handle that has already been checked.
bool Printer::GetPrinterInfo2AndConvertToPrinterInfo5(win::HANDLE printer, ByteBuffer& block) {
    win::DWORD needed = 0;
    // The size probe normally fails with an error of its own, which is wiped once a size is known.
    // If no size came back the error stays, and the read below fails.
    if (win::GetPrinterW(printer, 2, nullptr, 0, &needed) || needed != 0) {
        win::SetLastError(0);
    }
    block.assign(needed, 0);
    if (!win::GetPrinterW(printer, 2, block.data(), needed, &needed)) {
        return false;
    }
    win::SetLastError(0);
    win::PRINTER_INFO_2W level2{};
    if (!recordOf(block, level2)) {
        return false;
    }
    // Rewritten in place: the strings stay where level 2 put them.
    const win::PRINTER_INFO_5W level5{level2.pPrinterName, level2.pPortName, level2.Attributes, 0,
                                      0};
    // The smaller level-5 record fits over the level-2 one, whose presence recordOf has just
    // confirmed. Its name and port pointers still lead to the strings further on in this same
    // block. The two timeouts, which level 2 does not have, are reported as 0.
    std::memcpy(block.data(), &level5, sizeof level5);
    return true;
}

bool Printer::GetPrinterName(win::HANDLE printer, CXString& name) {
    ByteBuffer block;
    win::PRINTER_INFO_4W info{};
    if (GetPrinterInfo(printer, 4, block, NO_FAILURE_EXPECTED) && recordOf(block, info) &&
        info.pPrinterName != nullptr) {
        name = CXString(info.pPrinterName);
        return true;
    }
    name = CXString();
    return false;
}

bool Printer::GetPrinterName(CXString& name) const {
    return GetPrinterName(handle_, name);
}

// The driver name comes from the level-2 block; a failed read, a short block or a null name
// empties the output, so no earlier value survives a false result.
bool Printer::GetPrintDriverName(win::HANDLE printer, CXString& driverName) {
    ByteBuffer block;
    win::PRINTER_INFO_2W info{};
    if (GetPrinterInfo(printer, 2, block, NO_FAILURE_EXPECTED) && recordOf(block, info) &&
        info.pDriverName != nullptr) {
        driverName = CXString(info.pDriverName);
        return true;
    }
    driverName = CXString();
    return false;
}

bool Printer::GetPrintDriverName(CXString& driverName) const {
    return GetPrintDriverName(handle_, driverName);
}

// An invalid handle is refused before the spooler is called. The block must have the layout that
// level names, as nothing here checks it.
bool Printer::SetPrinterInfo(win::HANDLE printer, win::DWORD level, win::BYTE* block,
                             win::DWORD command) {
    return IsValidHandle(printer) && win::SetPrinterW(printer, level, block, command);
}

bool Printer::SetPrinterInfo(win::DWORD level, win::BYTE* block, win::DWORD command) const {
    return SetPrinterInfo(handle_, level, block, command);
}

bool Printer::SetPrinterInfo(const win::WCHAR* queueName, win::DWORD level, win::BYTE* block,
                             win::DWORD command) {
    try {
        Printer temporary;
        // Changing a queue takes more rights than reading it, hence the all-access handle here
        // where the reading overload uses CreateHandle. If it cannot be had, the result is false.
        temporary.CreateAllAccessHandle(queueName);
        return SetPrinterInfo(temporary.handle_, level, block, command);
    } catch (const CPExceptionPrinterFailure&) {
        return false;
    }
}

// The text is a literal, so the pointer stays valid and must not be freed.
const win::WCHAR* Printer::GetPrinterDriverDataKeyName() noexcept {
    return u"PrinterDriverData";
}
