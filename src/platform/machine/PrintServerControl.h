// Other machines' print servers for test harnesses: a server "\\srv" with
// its ports (each with its monitor, description and the configuration the
// monitor keeps for it on that machine) and the queues it shares, and this
// machine's connections to them. EnumPrintersW(PRINTER_ENUM_NAME, "\\srv")
// lists a server's shared queues; a connection "\\srv\share" opens by name
// with OpenPrinterW, is listed under PRINTER_ENUM_CONNECTIONS and answers
// GetPrinterW from the server's queue; "\\srv\,XcvPort <port>" asks the
// server's port monitor. A Windows 2000 style IPP connection
// "\\http://srv\q" (or https) opens by name too, but the spooler knows no
// more of it than its name (GetPrinterW answers level 4 only).
#pragma once

#include "CorvaneExport.h"
#include "platform/WinTypes.h"

#include <string>
#include <utility>
#include <vector>

namespace win::machine {

struct ServerPort {
    std::u16string name{};
    std::u16string monitorName{};
    std::u16string description{};
    // Value name and text, as the port's monitor keeps them ("HostName",
    // "IPAddress", "Printer UUID", ...).
    std::vector<std::pair<std::u16string, std::u16string>> configuration{};
};

struct SharedQueue {
    std::u16string name{};
    std::u16string shareName{};
    std::u16string portName{};
    std::u16string driverName{};
};

struct PrintServer {
    std::u16string name{}; // "srv", without backslashes
    std::vector<ServerPort> ports{};
    std::vector<SharedQueue> queues{};
};

// 0; ERROR_ALREADY_EXISTS for a server name taken or a port or share name
// given twice (without regard to case); ERROR_INVALID_PARAMETER for an empty
// name or one with "\" (a queue needs a name and a share name); or the
// store's error. Nothing is added on failure.
KELVO_API DWORD addPrintServer(const PrintServer& server);

// Connects this machine to "\\srv\share" (a queue the server shares) or to
// "\\http://srv\q" / "\\https://srv\q". 0; ERROR_INVALID_PRINTER_NAME for a
// name of neither form or a share the server does not have;
// ERROR_ALREADY_EXISTS for a connection made already (without regard to
// case); or the store's error.
KELVO_API DWORD addPrinterConnection(const std::u16string& name);

} // namespace win::machine
