/*
 * Turns registry keys into device records in memory. readDevices walks the subkeys of the device
 * directory and asks readProperty for each known property, which finds the property's key through
 * propertyKeyPath and copies out its text or texts. Failures are absorbed, not reported: a device
 * that cannot be opened is left out, and a property that cannot be read is missing from its
 * record. No result is cached, so a new call reads the registry again.
 */
#include "platform/com/PnpDeviceDirectory.h"

#include "platform/WinError.h"
#include "platform/com/FunctionDiscovery.h"
#include "platform/com/Guids.h"
#include "platform/registry/Registry.h"
#include "platform/security/SecurityTypes.h"

#include <array>

namespace win::pnp {
namespace {

// An open key, closed when it goes.
class OpenKey {
public:
    OpenKey(HKEY parent, const std::u16string& path) noexcept {
        if (RegOpenKeyExW(parent, path.c_str(), 0, KEY_READ, &key_) != 0) {
            key_ = nullptr;
        }
    }
    ~OpenKey() {
        if (key_ != nullptr) {
            RegCloseKey(key_);
        }
    }
    // A copy would close the same key twice.
    OpenKey(const OpenKey&) = delete;
    OpenKey& operator=(const OpenKey&) = delete;
    HKEY get() const noexcept { return key_; }

private:
    HKEY key_ = nullptr;
};

std::vector<std::u16string> subKeyNames(HKEY key) {
    std::vector<std::u16string> names;
    for (DWORD index = 0;; ++index) {
        std::array<WCHAR, 256> name{};
        // The length is reset on each pass because the call uses it both ways: the buffer's
        // capacity going in, the name's length without its terminator coming out.
        DWORD length = name.size();
        // Any failure ends the list, not just running out of subkeys, and the names found so far
        // are kept.
        if (RegEnumKeyExW(key, index, name.data(), &length, nullptr, nullptr, nullptr, nullptr) !=
            0) {
            return names;
        }
        names.emplace_back(name.data(), length);
    }
}

// REG_MULTI_SZ: texts each ended by a zero unit, the list by an empty one.
std::vector<std::u16string> splitTextList(const std::u16string& units) {
    std::vector<std::u16string> texts;
    std::size_t start = 0;
    // For "ab", zero, "cd", zero, zero the start goes 0, 3, 6 and stops on the empty text. A last
    // text without its zero runs to the end of the units, and start then passes the size.
    while (start < units.size() && units[start] != u'\0') {
        std::size_t end = units.find(u'\0', start);
        if (end == std::u16string::npos) {
            end = units.size();
        }
        texts.push_back(units.substr(start, end - start));
        start = end + 1;
    }
    return texts;
}

// The property stored under the device's key; false when it has none, or one
// of another type.
bool readProperty(HKEY device, const PROPERTYKEY& key, DeviceProperty& property) {
    const OpenKey stored(device, propertyKeyPath(key));
    if (stored.get() == nullptr) {
        return false;
    }
    DWORD type = 0;
    DWORD size = 0;
    // The first query fetches only the type and the size in bytes, so the buffer can be made to
    // fit before the second one fills it.
    if (RegQueryValueExW(stored.get(), u"", nullptr, &type, nullptr, &size) != 0 ||
        (type != REG_SZ && type != REG_MULTI_SZ)) {
        return false;
    }
    std::u16string units(size / sizeof(WCHAR), u'\0');
    if (RegQueryValueExW(stored.get(), u"", nullptr, &type, reinterpret_cast<BYTE*>(units.data()),
                         &size) != 0) {
        return false;
    }
    units.resize(size / sizeof(WCHAR));
    property.key = key;
    property.isList = type == REG_MULTI_SZ;
    if (property.isList) {
        property.texts = splitTextList(units);
    } else {
        // Stored text may carry its terminator, so it is cut at the first zero; without one, find
        // gives npos and the whole text is kept.
        property.texts = {units.substr(0, units.find(u'\0'))};
    }
    return true;
}

} // namespace

const std::vector<PROPERTYKEY>& knownProperties() {
    // The transport addresses come before the IP address, so a reader that
    // takes the first address it meets is caught out.
    static const std::vector<PROPERTYKEY> known = {PKEY_PnpDeviceIdentifier, PKEY_PNPX_XAddrs,
                                                   PKEY_PNPX_IpAddress};
    return known;
}

std::u16string propertyKeyPath(const PROPERTYKEY& key) {
    std::array<WCHAR, kGuidStringSize> guid{};
    StringFromGUID2(key.fmtid, guid.data(), guid.size());
    constexpr char16_t kHex[] = u"0123456789ABCDEF";
    std::u16string path = u"Properties\\" + std::u16string(guid.data()) + u"\\";
    // Takes the low 16 bits four at a time from the top, so leading zeros stay: a pid of 10 gives
    // "000A".
    for (int shift = 12; shift >= 0; shift -= 4) {
        path += kHex[(key.pid >> shift) & 0xF];
    }
    return path;
}

std::vector<DeviceRecord> readDevices() {
    std::vector<DeviceRecord> devices;
    const OpenKey directory(HKEY_LOCAL_MACHINE, kWsdDevicesKey);
    if (directory.get() == nullptr) {
        return devices;
    }
    for (const std::u16string& name : subKeyNames(directory.get())) {
        const OpenKey device(directory.get(), name);
        if (device.get() == nullptr) {
            continue;
        }
        DeviceRecord record;
        for (const PROPERTYKEY& key : knownProperties()) {
            if (DeviceProperty property{}; readProperty(device.get(), key, property)) {
                record.properties.push_back(std::move(property));
            }
        }
        // A device with none of the known properties still gets a record, an empty one.
        devices.push_back(std::move(record));
    }
    return devices;
}

} // namespace win::pnp
