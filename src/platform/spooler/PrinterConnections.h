// This machine's connections to queues of other machines' print servers:
// "\\srv\share", a queue the server shares, and "\\http://srv\q" (or https),
// a Windows 2000 style IPP connection. OpenPrinterW opens a connection by
// its name; GetPrinterW answers a share connection from the server's queue
// at levels 2, 4, 5 and 8, with pServerName "\\srv" at levels 2 and 4. The
// spooler cannot reach an IPP connection's server for its queue's details:
// such a connection answers level 4 (pServerName "\\http://srv") and fails
// the other levels with ERROR_INVALID_PRINTER_NAME, as Windows does.
#pragma once

#include "platform/WinTypes.h"
#include "platform/spooler/PrinterListing.h"
#include "platform/spooler/SpoolerStore.h"

#include <string>
#include <string_view>
#include <vector>

namespace win::spooler {

// The parts of a connection's name; kind None for a name of no connection.
struct ConnectionName {
    enum class Kind { None, Share, Ipp };
    Kind kind = Kind::None;
    std::u16string server; // "srv" of a share, "http://srv" of an IPP connection
    std::u16string queue;  // the share, or the IPP queue's name
    static ConnectionName parse(std::u16string_view name);
};

// Whether OpenPrinterW takes the name for a connection (it begins with "\\").
bool isConnectionName(std::u16string_view name) noexcept;
// 0 with the handle, or ERROR_INVALID_PRINTER_NAME for a connection this
// machine does not have.
DWORD openConnection(std::u16string_view name, HANDLE& handle) noexcept;
bool closeConnection(HANDLE handle) noexcept;
bool isConnectionHandle(HANDLE handle) noexcept;
// GetPrinterW of a connection handle.
BOOL getConnectionPrinter(HANDLE handle, DWORD level, LPBYTE buffer, DWORD size,
                          DWORD* needed) noexcept;

// What the connection of that name stands for, read under the store's lock;
// reachable is false for an IPP connection (only its name is known).
DWORD describeConnection(SpoolerStore& store, const std::u16string& name, ListedPrinter& listed,
                         bool& reachable);
// The connections, for PRINTER_ENUM_CONNECTIONS.
DWORD listConnections(std::vector<ListedPrinter>& listed);
// The shared queues of the server "\\srv", for PRINTER_ENUM_NAME;
// ERROR_INVALID_NAME for a name that is no known server.
DWORD listServerQueues(std::u16string_view serverName, std::vector<ListedPrinter>& listed);

} // namespace win::spooler
