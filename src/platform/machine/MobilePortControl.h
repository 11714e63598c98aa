// The maker's mobile ports for test harnesses: a port of the monitor "Kelvo
// Mobile Port" joins the spooler's ports, and its device's address goes where
// that monitor keeps it, the value "Address" of HKEY_LOCAL_MACHINE
// "Software\Kelvo\MobilePort\Ports\<port>". The keys take HKEY_LOCAL_MACHINE's
// descriptor: standard users read them, administrators write them.
#pragma once

#include "CorvaneExport.h"
#include "platform/WinTypes.h"

#include <string>

namespace win::machine {

struct MobilePort {
    std::u16string name{};
    std::u16string description{};
    std::u16string address{}; // the "Address" value (REG_SZ)
};

// 0, or addPort's errors (ERROR_ALREADY_EXISTS for a name taken,
// ERROR_INVALID_PARAMETER for an empty one), or the registry's.
KELVO_API DWORD addMobilePort(const MobilePort& port);

} // namespace win::machine
