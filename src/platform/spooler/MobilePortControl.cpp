/*
 * Adds a port with its monitor name to the spooler through addPort, then writes the device address
 * under a vendor key in HKEY_LOCAL_MACHINE\Software. The two steps run in that order, so a port
 * the spooler refuses gets no registry key.
 */
#include "platform/machine/MobilePortControl.h"

#include "platform/WinError.h"
#include "platform/machine/PortControl.h"
#include "platform/registry/Registry.h"
#include "platform/security/SecurityTypes.h"

#include <new>

namespace win::machine {

DWORD addMobilePort(const MobilePort& port) {
    try {
        if (const DWORD error = addPort({port.name, u"Kelvo Mobile Port", port.description, {}});
            error != 0) {
            return error;
        }
        const std::u16string path = u"Software\\Kelvo\\MobilePort\\Ports\\" + port.name;
        HKEY key = nullptr;
        if (const LONG error =
                RegCreateKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, nullptr,
                                REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr, &key, nullptr);
            error != 0) {
            return static_cast<DWORD>(error);
        }
        // REG_SZ data is counted in bytes with its zero unit: a 4-character address gives (4 + 1)
        // * 2 = 10. The result is kept rather than returned at once, so the key is closed on
        // failure too.
        const LONG error = RegSetValueExW(
            key, u"Address", 0, REG_SZ, reinterpret_cast<const BYTE*>(port.address.c_str()),
            static_cast<DWORD>((port.address.size() + 1) * sizeof(char16_t)));
        RegCloseKey(key);
        return static_cast<DWORD>(error);
    } catch (const std::bad_alloc&) {
        return ERROR_NOT_ENOUGH_MEMORY;
    }
}

} // namespace win::machine
