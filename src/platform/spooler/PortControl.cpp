/*
 * Records a port in the spooler store and then writes its configuration to the registry under its
 * monitor's key. The store comes first, so a port it refuses leaves no trace in the registry. A
 * port without a monitor lives in the store alone.
 */
#include "platform/machine/PortControl.h"

#include "platform/WinError.h"
#include "platform/registry/Registry.h"
#include "platform/security/SecurityTypes.h"
#include "platform/spooler/MonitorKeys.h"
#include "platform/spooler/SpoolerStore.h"

#include <new>

namespace win::machine {
namespace {

constexpr const char16_t* kMonitorsKey = u"SYSTEM\\CurrentControlSet\\Control\\Print\\Monitors\\";

// Opens (making when missing) the key at path under HKEY_LOCAL_MACHINE.
DWORD createKey(const std::u16string& path, HKEY& key) noexcept {
    return static_cast<DWORD>(RegCreateKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, nullptr,
                                              REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr,
                                              &key, nullptr));
}

// For monitor "tcpmon.dll" and port "IP_1" the values go under "Standard TCP/IP Port\Ports\IP_1".
// The monitor's own key is made even when there is no configuration to write.
DWORD writeConfiguration(const Port& port) {
    HKEY key = nullptr;
    const std::u16string monitorPath = kMonitorsKey + spooler::monitorKeyName(port.monitorName);
    if (const DWORD error = createKey(monitorPath, key); error != 0) {
        return error;
    }
    // The same handle variable receives the port's key below, so the first key must be closed
    // before that.
    RegCloseKey(key);
    if (port.configuration.empty()) {
        return 0;
    }
    if (const DWORD error = createKey(monitorPath + u"\\Ports\\" + port.name, key); error != 0) {
        return error;
    }
    DWORD error = 0;
    for (const auto& [name, text] : port.configuration) {
        error = static_cast<DWORD>(RegSetValueExW(
            key, name.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
            static_cast<DWORD>((text.size() + 1) * sizeof(char16_t))));
        if (error != 0) {
            // The first failure ends the loop, and values written before it stay. Leaving by break
            // lets the key be closed below.
            break;
        }
    }
    RegCloseKey(key);
    return error;
}

} // namespace

DWORD addPort(const Port& port) {
    // Configuration is stored under the monitor's key, so without a monitor name it would have no
    // place. A port with neither is accepted.
    if (port.name.empty() || (port.monitorName.empty() && !port.configuration.empty())) {
        return ERROR_INVALID_PARAMETER;
    }
    try {
        const spooler::PortRecord record{port.name, port.monitorName, port.description};
        if (const DWORD error = spooler::SpoolerStore::with(
                [&](spooler::SpoolerStore& store) { return store.addPort(record); });
            error != 0) {
            return error;
        }
        return port.monitorName.empty() ? 0 : writeConfiguration(port);
    } catch (const std::bad_alloc&) {
        return ERROR_NOT_ENOUGH_MEMORY;
    }
}

} // namespace win::machine
