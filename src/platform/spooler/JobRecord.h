// A print job as the spooler store keeps it: the JOB_INFO fields the emulated
// spooler has, and whether its document has ended. Its bytes are the spool
// file "<id>.SPL" in the store's spool folder.
#pragma once

#include "platform/WinTypes.h"

#include <cstdint>
#include <string>

namespace win::spooler {

struct JobRecord {
    DWORD id = 0;
    std::u16string printerName; // the printer's name as it was added
    std::u16string machineName; // "\\COMPUTER"
    std::u16string userName;    // the submitting account's name
    std::u16string ownerSid;    // the submitting account's SID text
    std::u16string document;
    std::u16string datatype;
    std::u16string parameters;
    std::int64_t submitted = 0; // FILETIME ticks of the machine's clock
    DWORD status = 0;           // JOB_STATUS_* bits
    DWORD priority = 1;
    DWORD position = 0; // 1 for the first job of the queue; 0 on writes: keep the place
    DWORD size = 0;     // bytes spooled when the document ended
    bool ended = false;
};

// "<id>.SPL", the job's spool file in the store's spool folder.
inline std::string spoolFileName(DWORD id) {
    return std::to_string(id) + ".SPL";
}

} // namespace win::spooler
