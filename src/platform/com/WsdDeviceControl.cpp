/*
 * Records a WSD device in the registry and forwards three controls to the pnp functions.
 * addWsdDevice creates the device's key under pnp::kWsdDevicesKey, and writeDevice fills it, using
 * writeProperty for the values stored under a property key. The helpers pass registry errors up as
 * a DWORD, where 0 is success, and the first error ends the work.
 */
#include "platform/machine/WsdDeviceControl.h"

#include "platform/WinError.h"
#include "platform/com/FunctionDiscovery.h"
#include "platform/com/FunctionDiscoveryNotifier.h"
#include "platform/com/PnpDeviceDirectory.h"
#include "platform/com/WsdPropertyStoreFaults.h"
#include "platform/registry/Registry.h"
#include "platform/security/SecurityTypes.h"

#include <new>

namespace win::machine {
namespace {

// Opens (making when missing) the key at path under parent.
DWORD createKey(HKEY parent, const std::u16string& path, HKEY& key, DWORD* disposition = nullptr) {
    return static_cast<DWORD>(RegCreateKeyExW(parent, path.c_str(), 0, nullptr,
                                              REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr,
                                              &key, disposition));
}

// The byte count covers exactly what units holds, so the caller must already have added the
// closing NUL, and the second one for a REG_MULTI_SZ.
DWORD setValue(HKEY key, const char16_t* name, DWORD type, const std::u16string& units) {
    return static_cast<DWORD>(RegSetValueExW(key, name, 0, type,
                                             reinterpret_cast<const BYTE*>(units.data()),
                                             static_cast<DWORD>(units.size() * sizeof(char16_t))));
}

std::u16string upperAscii(std::u16string text) {
    for (char16_t& unit : text) {
        if (unit >= u'a' && unit <= u'z') {
            unit = static_cast<char16_t>(unit - u'a' + u'A');
        }
    }
    return text;
}

DWORD writeProperty(HKEY device, const PROPERTYKEY& key, const WsdDeviceProperty& property) {
    // An absent property gets no key at all, unlike one with an empty text.
    if (property.form == WsdDeviceProperty::Form::Absent) {
        return 0;
    }
    HKEY stored = nullptr;
    if (const DWORD error = createKey(device, pnp::propertyKeyPath(key), stored); error != 0) {
        return error;
    }
    std::u16string units;
    DWORD type = REG_SZ;
    if (property.form == WsdDeviceProperty::Form::Text) {
        // This form stores only the first text; an empty list gives a lone NUL, 2 bytes.
        units = (property.texts.empty() ? std::u16string() : property.texts.front());
        units += u'\0';
    } else {
        type = REG_MULTI_SZ;
        // Each text gets its NUL and the list one more: a and b become a, NUL, b, NUL, NUL, which
        // is 5 units or 10 bytes.
        for (const std::u16string& text : property.texts) {
            units += text;
            units += u'\0';
        }
        units += u'\0';
    }
    const DWORD error = setValue(stored, u"", type, units);
    RegCloseKey(stored);
    return error;
}

DWORD writeDevice(HKEY device, const WsdDevice& wsd, const std::u16string& instanceName) {
    if (!wsd.locationUrl.empty()) {
        if (const DWORD error =
                setValue(device, u"LocationInformation", REG_SZ, wsd.locationUrl + u'\0');
            error != 0) {
            return error;
        }
    }
    // The identifier is in upper case while the key keeps the given spelling: id ab12 gives the
    // key urn:uuid:ab12 and the identifier URN:UUID:AB12.
    if (const DWORD error = writeProperty(device, PKEY_PnpDeviceIdentifier,
                                          WsdDeviceProperty::text(upperAscii(instanceName)));
        error != 0) {
        return error;
    }
    if (const DWORD error = writeProperty(device, PKEY_PNPX_XAddrs, wsd.transportAddresses);
        error != 0) {
        return error;
    }
    return writeProperty(device, PKEY_PNPX_IpAddress, wsd.ipAddress);
}

} // namespace

DWORD addWsdDevice(const WsdDevice& device) {
    // A backslash separates the keys of a registry path, so an id holding one would create nested
    // keys in place of a single device.
    if (device.id.empty() || device.id.find(u'\\') != std::u16string::npos) {
        return ERROR_INVALID_PARAMETER;
    }
    try {
        HKEY directory = nullptr;
        if (const DWORD error = createKey(HKEY_LOCAL_MACHINE, pnp::kWsdDevicesKey, directory);
            error != 0) {
            return error;
        }
        const std::u16string instanceName = u"urn:uuid:" + device.id;
        HKEY key = nullptr;
        DWORD disposition = 0;
        DWORD error = createKey(directory, instanceName, key, &disposition);
        // The new key's handle does not depend on its parent's, so directory is closed before the
        // result is looked at, which serves success and failure alike.
        RegCloseKey(directory);
        if (error != 0) {
            return error;
        }
        // The disposition tells a new key from one already there, so the create call doubles as
        // the duplicate test, and an existing device keeps its values.
        error = disposition == REG_CREATED_NEW_KEY ? writeDevice(key, device, instanceName)
                                                   : ERROR_ALREADY_EXISTS;
        RegCloseKey(key);
        return error;
    } catch (const std::bad_alloc&) {
        return ERROR_NOT_ENOUGH_MEMORY;
    }
}

void failPropertyStoreCallAt(PropertyStoreCall call, DWORD index, HRESULT error) noexcept {
    pnp::setPropertyStoreFault(call, index, error);
}

void holdFunctionDiscoveryNotifications(bool held) noexcept {
    pnp::holdNotifications(held);
}

bool waitForFunctionDiscoveryNotifications(DWORD milliseconds) noexcept {
    return pnp::waitForNotifications(milliseconds);
}

} // namespace win::machine
