/*
 * Opens handles on printer ports and answers configuration queries on them. openTransceiver splits
 * the name at the ",XcvPort " marker, picks this machine or a print server from the part before
 * it, and puts an object with the port's record into the process handle table. XcvDataW finds that
 * object again and reads the value from the local registry or from the server's stored port,
 * depending on whether the object's server name is empty. Configuration is looked up on each
 * query, not kept in the handle.
 */
#include "platform/spooler/PortTransceiver.h"

#include "platform/WinError.h"
#include "platform/kernel/ComputerName.h"
#include "platform/kernel/HandleTable.h"
#include "platform/kernel/LastError.h"
#include "platform/machine/SpoolerCallLog.h"
#include "platform/registry/Registry.h"
#include "platform/registry/RegistryText.h"
#include "platform/security/SecurityTypes.h"
#include "platform/spooler/SpoolerStore.h"

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace win::spooler {
namespace {

constexpr std::u16string_view kXcvPort = u",XcvPort ";

// What a handle stands for: a copy of the port's record taken at opening. Neither member changes
// after construction, and the server string decides where XcvDataW looks for values.
class PortTransceiverObject final : public HandleObject {
public:
    static constexpr HandleKind kKind = HandleKind::PrinterTransceiver;
    // server: the print server whose port it is; empty for this machine's.
    PortTransceiverObject(PortRecord port, std::u16string server)
        : HandleObject(kKind), port_(std::move(port)), server_(std::move(server)) {}
    const PortRecord& port() const noexcept { return port_; }
    const std::u16string& server() const noexcept { return server_; }

private:
    PortRecord port_;
    std::u16string server_;
};

// Compares both names folded by the registry's own rule, so ports, machines and value names match
// here as key names do.
bool sameFolded(std::u16string_view a, std::u16string_view b) {
    return registry::foldedName(a) == registry::foldedName(b);
}

// The server part before ",XcvPort " names this machine: none, or "\\NAME".
bool namesThisMachine(std::u16string_view server) {
    if (server.empty()) {
        return true;
    }
    if (!server.starts_with(u"\\\\") || server.back() != u'\\') {
        return false;
    }
    char16_t name[64] = {};
    DWORD size = 64;
    if (!GetComputerNameW(name, &size)) {
        return false;
    }
    // Drops the two leading backslashes and the closing one: "\\PC\" has 5 units, so substr(2, 2)
    // gives "PC". For a bare "\\" the count wraps round, but substr stops at the end and gives an
    // empty name. GetComputerNameW has set size to the length without the zero unit.
    return sameFolded(server.substr(2, server.size() - 3), std::u16string_view(name, size));
}

// The port's configuration value, as the monitor keeps it in the registry.
DWORD configurationText(const PortRecord& port, const char16_t* value, std::u16string& text) {
    const std::u16string path = u"SYSTEM\\CurrentControlSet\\Control\\Print\\Monitors\\" +
                                port.monitorName + u"\\Ports\\" + port.name;
    HKEY key = nullptr;
    if (const LONG error = RegOpenKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, KEY_READ, &key);
        error != 0) {
        return static_cast<DWORD>(error);
    }
    DWORD type = 0;
    DWORD size = 0;
    // The first query asks only for the size, and the second fills a buffer of that size. If the
    // first fails, the second is skipped and its error is the one returned.
    LONG error = RegQueryValueExW(key, value, nullptr, &type, nullptr, &size);
    std::vector<BYTE> bytes(size);
    if (error == 0) {
        error = RegQueryValueExW(key, value, nullptr, &type, bytes.data(), &size);
    }
    RegCloseKey(key);
    if (error != 0) {
        return static_cast<DWORD>(error);
    }
    // A value of another type is reported as if it were absent.
    if (type != REG_SZ) {
        return ERROR_FILE_NOT_FOUND;
    }
    text.assign(reinterpret_cast<const char16_t*>(bytes.data()), size / sizeof(char16_t));
    // A REG_SZ value may be stored with or without its zero unit, so the text ends at the first
    // one found. "PC" stored in 6 bytes gives 3 units and is cut to 2.
    if (const std::size_t end = text.find(u'\0'); end != std::u16string::npos) {
        text.resize(end);
    }
    return 0;
}

// The configuration value of a print server's port, as its monitor keeps it
// on that machine.
DWORD serverConfigurationText(const std::u16string& server, const PortRecord& port,
                              const char16_t* value, std::u16string& text) {
    ServerPortRecord found;
    // The handle's record carries no configuration, so the port is fetched anew, and changes since
    // the handle was opened are seen. A port that has gone gives the store's error.
    if (const DWORD error = SpoolerStore::with(
            [&](SpoolerStore& store) { return store.serverPort(server, port.name, found); });
        error != 0) {
        return error;
    }
    for (const auto& [name, stored] : found.configuration) {
        if (sameFolded(name, value)) {
            text = stored;
            return 0;
        }
    }
    return ERROR_FILE_NOT_FOUND;
}

// The server a "\\srv\" part before ",XcvPort " names; empty when it has
// not that form.
std::u16string serverNamed(std::u16string_view part) {
    // Four units is the shortest form, as in "\\A\". A further backslash inside, as in "\\A\B\",
    // also gives the empty result, which the caller takes as an invalid name.
    if (part.size() < 4 || !part.starts_with(u"\\\\") || part.back() != u'\\') {
        return {};
    }
    const std::u16string_view server = part.substr(2, part.size() - 3);
    return server.find(u'\\') == std::u16string_view::npos ? std::u16string(server)
                                                           : std::u16string();
}

// A transceive handle on the port of that name of a print server.
DWORD openServerTransceiver(std::u16string_view serverPart, std::u16string_view portName,
                            HANDLE& handle) {
    const std::u16string server = serverNamed(serverPart);
    if (server.empty()) {
        return ERROR_INVALID_PRINTER_NAME;
    }
    ServerPortRecord port;
    const DWORD error = SpoolerStore::with([&](SpoolerStore& store) {
        return store.serverPort(server, std::u16string(portName), port);
    });
    if (error != 0) {
        // A bad name is reported with the code that openTransceiver uses for its own unknown
        // ports. Other store errors pass through.
        return error == ERROR_INVALID_NAME ? ERROR_INVALID_PRINTER_NAME : error;
    }
    // The server name is not empty here, and that is what later sends XcvDataW to
    // serverConfigurationText.
    handle = HandleTable::process().addAs<HANDLE>(std::make_shared<PortTransceiverObject>(
        PortRecord{port.name, port.monitorName, port.description}, server));
    return handle != nullptr ? 0 : ERROR_NOT_ENOUGH_MEMORY;
}

// Maps the name a caller asks for to the name the value is stored under. The match is exact, case
// included, and null means the monitor does not know the name.
const char16_t* configurationValueFor(std::u16string_view dataName) noexcept {
    if (dataName == u"HostName") {
        return u"HostName";
    }
    if (dataName == u"IPAddress") {
        return u"IPAddress";
    }
    if (dataName == u"DeviceID") {
        return u"Printer UUID";
    }
    return nullptr;
}

} // namespace

bool isTransceiveName(std::u16string_view name) noexcept {
    return name.find(kXcvPort) != std::u16string_view::npos;
}

// The name must hold the marker, so isTransceiveName has to be asked first. The handle is assigned
// only once a port has been found.
DWORD openTransceiver(std::u16string_view name, HANDLE& handle) noexcept {
    try {
        const std::size_t at = name.find(kXcvPort);
        // In "\\PC\,XcvPort IP_1" the marker starts at 5 and is 9 units long, so the port name
        // starts at 14 and the server part is the first 5 units.
        const std::u16string_view portName = name.substr(at + kXcvPort.size());
        if (portName.empty()) {
            return ERROR_INVALID_PRINTER_NAME;
        }
        if (!namesThisMachine(name.substr(0, at))) {
            return openServerTransceiver(name.substr(0, at), portName, handle);
        }
        std::vector<PortRecord> ports;
        if (const DWORD error =
                SpoolerStore::with([&](SpoolerStore& store) { return store.ports(ports); });
            error != 0) {
            return error;
        }
        for (const PortRecord& port : ports) {
            if (sameFolded(port.name, portName)) {
                handle = HandleTable::process().addAs<HANDLE>(
                    std::make_shared<PortTransceiverObject>(port, std::u16string()));
                return handle != nullptr ? 0 : ERROR_NOT_ENOUGH_MEMORY;
            }
        }
        return ERROR_INVALID_PRINTER_NAME;
    } catch (...) {
        return ERROR_NOT_ENOUGH_MEMORY;
    }
}

bool closeTransceiver(HANDLE handle) noexcept {
    return HandleTable::process().remove<PortTransceiverObject>(handle) != nullptr;
}

} // namespace win::spooler

namespace win {

// Errors go two ways: a bad handle, null arguments or an exception make the call return FALSE with
// the last error set, while the monitor's own refusals return TRUE with the code in *status. A
// caller must check both.
BOOL XcvDataW(HANDLE xcv, LPCWSTR dataName, BYTE* /*input*/, DWORD /*inputSize*/, BYTE* output,
              DWORD outputSize, DWORD* needed, DWORD* status) noexcept {
    machine::enterSpoolerCall("XcvDataW");
    const auto object = HandleTable::process().find<spooler::PortTransceiverObject>(xcv);
    if (object == nullptr) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    if (dataName == nullptr || needed == nullptr || status == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    *needed = 0;
    const char16_t* value = spooler::configurationValueFor(dataName);
    if (value == nullptr) {
        *status = ERROR_INVALID_PARAMETER;
        return TRUE;
    }
    try {
        std::u16string text;
        const DWORD error =
            object->server().empty()
                ? spooler::configurationText(object->port(), value, text)
                : spooler::serverConfigurationText(object->server(), object->port(), value, text);
        if (error != 0) {
            *status = error;
            return TRUE;
        }
        // The size is in bytes with the zero unit: "PC" needs (2 + 1) * 2 = 6.
        const DWORD size = static_cast<DWORD>((text.size() + 1) * sizeof(char16_t));
        *needed = size;
        // A null output counts as too small, so a caller can ask for the size first and call again
        // with a buffer.
        if (output == nullptr || outputSize < size) {
            *status = ERROR_INSUFFICIENT_BUFFER;
            return TRUE;
        }
        std::memcpy(output, text.c_str(), size);
        *status = 0;
        return TRUE;
    } catch (...) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return FALSE;
    }
}

} // namespace win
