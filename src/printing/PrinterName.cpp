/*
 * Reads a queue's name out of its level-4 block, given a spooler handle. The member overload
 * passes its own handle to the static one, which fetches the block, copies the fixed record from
 * its start and follows the name pointer. If one of these steps fails, the result is false and the
 * name is emptied.
 */
#include "printing/Printer.h"

#include "platform/kernel/LastError.h"
#include "platform/spooler/PrinterHandles.h"
#include "values/ByteBuffer.h"

#include <cstring>

Printer::Printer(win::HANDLE printer) noexcept : handle_(printer) {}

// The level-4 block of the queue: asked for its size, then read; asked once
// more when the spooler reports a new size in between.
bool Printer::GetPrinterInfo4(win::HANDLE printer, ByteBuffer& block) {
    if (printer == nullptr) {
        return false;
    }
    block.clear();
    win::DWORD needed = 0;
    if (!win::GetPrinterW(printer, 4, nullptr, 0, &needed) && needed == 0) {
        return false;
    }
    for (int attempt = 0; attempt < 2; ++attempt) {
        win::SetLastError(0);
        block.assign(needed, 0);
        const win::DWORD size = needed;
        if (win::GetPrinterW(printer, 4, block.data(), size, &needed)) {
            win::SetLastError(0);
            return true;
        }
        // Only a larger size is worth a second try: if 300 bytes were offered and 340 are now
        // needed, the next round allocates 340. Any other failure would just repeat.
        if (needed <= size) {
            return false;
        }
    }
    return false;
}

bool Printer::GetPrinterName(win::HANDLE printer, CXString& name) {
    ByteBuffer block;
    if (GetPrinterInfo4(printer, block) && block.size() >= sizeof(win::PRINTER_INFO_4W)) {
        win::PRINTER_INFO_4W info{};
        std::memcpy(&info, block.data(), sizeof info);
        if (info.pPrinterName != nullptr) {
            name = CXString(info.pPrinterName);
            return true;
        }
    }
    name = CXString();
    return false;
}

bool Printer::GetPrinterName(CXString& name) const {
    return GetPrinterName(handle_, name);
}
