// The printers the spooler lists or reaches on other machines, packed into
// the PRINTER_INFO records of levels 1, 2, 4, 5 and 8 as EnumPrintersW and
// GetPrinterW of a connection hand them out.
#pragma once

#include "platform/WinTypes.h"
#include "platform/spooler/PrinterHandles.h"
#include "platform/spooler/PrinterInfoPacker.h"
#include "platform/spooler/SpoolerStore.h"

#include <cstddef>
#include <string>

namespace win::spooler {

struct ListedPrinter {
    std::u16string serverName; // "\\srv"; empty: a queue of this machine
    PrinterRecord printer;     // its name in full ("\\srv\q" for another machine's)
    DWORD attributes = 0;      // as reported
};

// The fixed record of a level; 0 for a level the spooler does not report.
std::size_t listedRecordBytes(DWORD level) noexcept;
// The record of the level and what it points to, through packer; the record
// is written only when the packer has a buffer.
void packListed(DWORD level, const ListedPrinter& listed, BYTE* record, PrinterInfoPacker& packer);

} // namespace win::spooler
