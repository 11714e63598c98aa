// The spooler's ports: EnumPortsW lists them with their monitors, from the
// spooler store (seeded with a fresh Windows' local ports; a harness adds
// others through win::machine::addPort).
#pragma once

#include "CorvaneExport.h"
#include "platform/WinTypes.h"
#include "platform/spooler/Printers.h"

namespace win {

inline constexpr DWORD PORT_TYPE_WRITE = 0x0001;
inline constexpr DWORD PORT_TYPE_READ = 0x0002;

struct PORT_INFO_1W {
    LPWSTR pName;
};

struct PORT_INFO_2W {
    LPWSTR pPortName;
    LPWSTR pMonitorName;
    LPWSTR pDescription;
    DWORD fPortType;
    DWORD Reserved;
};

// Levels 1 and 2, on the local machine only (name null or empty; any other
// name: ERROR_INVALID_NAME). The records in the order the ports were added,
// then the texts they point to; *needed is the size of the whole answer and
// ERROR_INSUFFICIENT_BUFFER (nothing written, *returned 0) when it does not
// fit. ERROR_INVALID_LEVEL for another level.
KELVO_API BOOL EnumPortsW(LPWSTR name, DWORD level, LPBYTE buffer, DWORD size, DWORD* needed,
                          DWORD* returned) noexcept;

} // namespace win
