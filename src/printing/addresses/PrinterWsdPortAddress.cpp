// Printer: a WSD port's device address from what the WSD port monitor and the
// device enumerator keep of it in the registry: the port's "Printer UUID",
// and under that device's entry its "LocationInformation" URL.
#include "printing/Printer.h"

#include "platform/registry/Registry.h"
#include "printing/IPAddressUtility.h"
#include "system/registry/RegistryKey.h"
#include "values/ByteBuffer.h"

#include <cstring>
#include <string>

namespace {

constexpr const win::WCHAR* kWsdPortsKey =
    u"SYSTEM\\CurrentControlSet\\Control\\Print\\Monitors\\WSD Port\\Ports\\";
constexpr const win::WCHAR* kWsdDevicesKey =
    u"SYSTEM\\CurrentControlSet\\Enum\\SWD\\DAFWSDProvider\\urn:uuid:";
constexpr win::DWORD kKeyRead = 0x20019;

// The text of a value under HKEY_LOCAL_MACHINE\keyName: its UTF-16 units,
// without the final zero unit when the data ends with one; empty when the
// key or the value is missing.
CXString machineValueText(const CXString& keyName, const win::WCHAR* valueName) {
    RegistryKey key(nullptr, false);
    if (!RegistryKey::OpenRegistryKey(key, RegistryKey(win::HKEY_LOCAL_MACHINE, false), keyName,
                                      kKeyRead)) {
        return CXString();
    }
    ByteBuffer value;
    if (!key.GetValue(valueName, value, nullptr)) {
        return CXString();
    }
    std::u16string units(value.size() / 2, u'\0');
    if (!units.empty()) {
        std::memcpy(units.data(), value.data(), units.size() * 2);
    }
    if (!units.empty() && units.back() == u'\0') {
        units.pop_back();
    }
    return CXString(units.data(), static_cast<int>(units.size()));
}

} // namespace

CXString Printer::GetPrinterIpOrHostNameFromWsdPortViaReverseEngineering(CXString portName) {
    CXString portKey(kWsdPortsKey);
    portKey += portName;
    const CXString uuid = machineValueText(portKey, u"Printer UUID");
    // The identifier names a key below the enumerator's: one holding a
    // separator would lead the read to another key.
    if (uuid.IsEmpty() || uuid.Find(u'\\') >= 0) {
        return CXString();
    }
    CXString deviceKey(kWsdDevicesKey);
    deviceKey += uuid;
    const CXString location = machineValueText(deviceKey, u"LocationInformation");
    return location.IsEmpty() ? CXString() : IPAddressUtility::GetRawIpOrHostnameFromUrl(location);
}
