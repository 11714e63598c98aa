// The spooler's ports for test harnesses: a port joins the spooler store with
// its monitor's name and description, and the registry gets what Windows
// keeps there for it: a key per monitor present under
// "SYSTEM\CurrentControlSet\Control\Print\Monitors" and the port's own
// configuration values under "<monitor>\Ports\<port>" (a standard TCP/IP
// port's "IPAddress", "HostName", "SNMP Community", a WSD port's "Printer
// UUID", ...).
#pragma once

#include "CorvaneExport.h"
#include "platform/WinTypes.h"

#include <string>
#include <utility>
#include <vector>

namespace win::machine {

struct Port {
    std::u16string name{};
    std::u16string monitorName{};
    std::u16string description{};
    // Value name and text (REG_SZ), in the port's configuration key; none
    // given: the port has no such key.
    std::vector<std::pair<std::u16string, std::u16string>> configuration{};
};

// 0, ERROR_ALREADY_EXISTS for a name taken (without regard to case),
// ERROR_INVALID_PARAMETER for an empty name or a configuration without a
// monitor, or the store's or registry's error.
KELVO_API DWORD addPort(const Port& port);

} // namespace win::machine
